#pragma once
// The render system the engine creates at start-up: one renderer, one visibility search over the
// world box, lights in a table keyed by address (enumerated in the order they were added) and
// viewports in one keyed by their own name.
#include "Tools/Engine/Foundation/ContainerHashTable.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/ViewportTable.h"

class DefaultRenderSystem : public RenderSystem
{
public:
    static void Register();
    static ResourceType* StaticType();
    ResourceType* GetResourceType() const override;

    DefaultRenderSystem();
    ~DefaultRenderSystem() override;

    using RenderSystem::Init;
    /// Joins the resource system, creates the renderer (video set-up) and the visibility search.
    void Init() override;
    void Uninit() override;

    void AddRenderable(Renderable* pRenderable) override;
    void RemoveRenderable(Renderable* pRenderable) override;
    void RemoveAllRenderables() override;
    void GetRenderables(ContainerList<Renderable*>* pList) override;
    /// A light already present is ignored.
    void AddLight(LightComponent* pLight) override;
    void RemoveLight(LightComponent* pLight) override;
    void RemoveAllLights() override;
    void GetLights(ContainerList<LightComponent*>* pList) override;
    RenderableSearch* GetSearchHierarchy() override { return m_pRenderableSearch; }
    /// A name in use asserts; the new viewport then replaces the old one, which is deleted.
    IViewport* AddViewport(const char* pName) override;
    void RemoveViewport(const char* pName) override;
    IViewport* GetViewport(const char* pName) override;
    void GetViewports(ContainerList<IViewport*>* pList) override;
    Renderer* GetRenderer() override { return m_pRenderer; }
    void SetupFrame(Camera* pCamera, bool isLastCamera) override;
    /// Draws as the first and last camera of the picture.
    void StartFrame() override;
    /// Presents the picture.
    void FinishFrame() override;

private:
    static unsigned long KeyOf(const LightComponent* pLight) { return reinterpret_cast<unsigned long>(pLight); }

    ContainerHashTable<unsigned long, LightComponent*, StandardHash<unsigned long>> m_LightHash;
    // The same lights in the order they were added, which decides the order they are prepared and
    // drawn in: the address-keyed table's order would depend on where the heaps placed them.
    ContainerList<LightComponent*> m_LightOrder;
    ViewportTable m_ViewportHash;
    Renderer* m_pRenderer;
    RenderableSearch* m_pRenderableSearch;
    bool m_Added;
};
