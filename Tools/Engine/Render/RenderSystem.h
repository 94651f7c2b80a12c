#pragma once
// The engine's one entry point for drawing: a system resource that owns the renderer and the
// visibility search, keeps the lights and the named viewports, and carries out the frame cycle
// (SetupFrame, StartFrame, FinishFrame). Exactly one render system is active at a time; the game may
// replace the default one for a level and give it back later. All operations are main-thread only.
#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Foundation/ContainerList.h"

class Camera;
class IViewport;
class LightComponent;
class Renderable;
class RenderableSearch;
class Renderer;

class RenderSystem : public SystemResource
{
public:
    static void Register();
    /// Looked up by name on every call: the resource system may have been started again since.
    static ResourceType* StaticType();
    ResourceType* GetResourceType() const override;

    /// The active render system; null until the first SetActiveRenderSystem.
    static RenderSystem* Instance() { return m_pActiveRenderSystem; }
    /// Makes it active and sends "RenderSystemChanged" on the "RenderSystem" type's channel. The
    /// lower libraries' hooks into the renderer follow the active system (null clears them).
    static void SetActiveRenderSystem(RenderSystem* pRenderSystem);

    using Resource::Init;
    /// Initialises the resource as "RenderSystem" (not in the name lookup) in the heap "Engine".
    virtual void Init();
    /// Also stops being the active system, without an event, so nothing reaches it once it is gone.
    void Uninit() override;

    virtual void AddRenderable(Renderable* pRenderable) = 0;
    virtual void RemoveRenderable(Renderable* pRenderable) = 0;
    virtual void RemoveAllRenderables() = 0;
    /// Appends every registered renderable (the list is not cleared first).
    virtual void GetRenderables(ContainerList<Renderable*>* pList) = 0;
    virtual void AddLight(LightComponent* pLight) = 0;
    virtual void RemoveLight(LightComponent* pLight) = 0;
    virtual void RemoveAllLights() = 0;
    /// Appends every registered light (the list is not cleared first).
    virtual void GetLights(ContainerList<LightComponent*>* pList) = 0;
    virtual RenderableSearch* GetSearchHierarchy() = 0;
    virtual IViewport* AddViewport(const char* pName) = 0;
    virtual void RemoveViewport(const char* pName) = 0;
    virtual IViewport* GetViewport(const char* pName) = 0;
    /// Appends every viewport; the engine frames the picture with the first.
    virtual void GetViewports(ContainerList<IViewport*>* pList) = 0;
    virtual Renderer* GetRenderer() = 0;
    /// No camera: the previous frame's. `isLastCamera`: the last camera of the picture.
    virtual void SetupFrame(Camera* pCamera, bool isLastCamera) = 0;
    virtual void StartFrame() = 0;
    virtual void FinishFrame() = 0;

    /// Inside a render-safe update: initialises the new system (made with new), gives it the
    /// viewport "MainViewport", makes it active and moves every renderable and light of the active
    /// one onto it. Returns the previous system, which is left empty.
    static RenderSystem* Replace(RenderSystem* pNewSystem);
    /// Makes `pPrevious` active again, moves everything back, then uninitialises and deletes the
    /// replacing system.
    static void GiveBack(RenderSystem* pPrevious);
    /// Moves every renderable and light from one system to the other.
    static void MoveContents(RenderSystem* pFrom, RenderSystem* pTo);

    static RenderSystem* m_pActiveRenderSystem;
};
