#pragma once
// Anything the renderer draws. A renderable registers with the active render system, is found each
// frame by the visibility search and, when visible, turns itself into render events. It carries the
// per-frame object id that the frame's alpha channel receives, from which outlines are found.
#include "Tools/Engine/Core/EngineServices.h"
#include "Tools/Engine/Foundation/VQMath.h"

class Camera;
class LightContainer;
class Resource;
class ResourceHandle;

class Renderable : public Searchable
{
public:
    /// Where the visibility search keeps it; must not change while registered. A fixed underlying
    /// type, so that a value outside the list reaches the search's assert instead of being undefined.
    enum RenderType : int
    {
        RenderType_Static = 0,
        RenderType_Dynamic = 1,
        RenderType_AlwaysVisible = 2,
    };

    /// Dynamic ids run 1 to 31, static ones 32 to 63, background is 0.
    enum ObjectIdType : int
    {
        ObjectIdType_Background = 0,
        ObjectIdType_Dynamic = 1,
        ObjectIdType_Static = 2,
        ObjectIdType_Custom = 3,
    };

    /// Static, static ids, lit, receiving and casting shadows, no custom far clip.
    explicit Renderable(Resource* pParentResource);
    /// Only inside the engine's render-safe block: the frame being drawn may still reference it.
    ~Renderable() override;

    /// Stamps the frame number and assigns this frame's object id; subclasses call it first, then
    /// insert their events.
    virtual void SetupRenderEvent();
    /// Null: not lit.
    virtual LightContainer* GetLightContainer() { return nullptr; }
    virtual void SetupShadowMapRenderEvent() {}
    virtual void SetupShadowReceiverRenderEvent() {}
    /// Draws with the given material (null for renderables that bring their own state). The base
    /// asserts and draws nothing.
    virtual void PerformRenderEvent(ResourceHandle* pMaterial);

    using Searchable::GetWorldMatrix;
    void GetWorldMatrix(Matrix* pOut) { *pOut = *GetWorldMatrix(); }
    void CopyToRenderMatrix() { m_RenderMatrix = *GetWorldMatrix(); }
    const Matrix& GetRenderMatrix() const { return m_RenderMatrix; }
    Resource* GetParentResource() const { return m_pParentResource; }
    RenderType GetRenderType() const { return m_RenderType; }
    void SetRenderType(RenderType renderType) { m_RenderType = renderType; }
    /// This frame's id.
    int GetObjectId() const { return m_CurrentFrameObjectId; }
    /// `customObjectId` is used with `ObjectIdType_Custom` only.
    void SetObjectIdType(ObjectIdType type, int customObjectId = 0)
    {
        m_ObjectIdType = type;
        m_CustomObjectId = customObjectId;
    }
    /// The renderer's frame number at the last SetupRenderEvent: equal to the current one when the
    /// visibility search found it this frame; -1 until it is first found.
    int GetCurrentFrameNumber() const { return m_CurrentFrameNumber; }
    int ReceiveShadow() const { return m_CanReceiveShadow; }
    void SetReceiveShadow(int receive) { m_CanReceiveShadow = receive; }
    int CastShadow() const { return m_CanCastShadow; }
    void SetCastShadow(int cast) { m_CanCastShadow = cast; }
    int ReceiveLight() const { return m_CanReceiveLight; }
    void SetReceiveLight(int receive) { m_CanReceiveLight = receive; }
    /// World units; -1 (or anything not above 0): none.
    float GetCustomFarClip() const { return m_CustomFarClip; }
    void SetCustomFarClip(float farClip) { m_CustomFarClip = farClip; }

    /// Level-data names, exact and case-sensitive; another text asserts and gives Static.
    static RenderType RenderTypeFromString(const char* pName);
    static ObjectIdType ObjectIdTypeFromString(const char* pName);
    /// Next dynamic id 1, next static id 32: called as every frame starts drawing.
    static void ResetObjectIds();

    static int m_NextDynamicObjectId;
    static int m_NextStaticObjectId;

protected:
    Matrix m_RenderMatrix;
    Resource* m_pParentResource;
    RenderType m_RenderType;
    ObjectIdType m_ObjectIdType;
    int m_CustomObjectId;
    int m_CurrentFrameObjectId;
    int m_CurrentFrameNumber;
    int m_CanReceiveLight;
    int m_CanReceiveShadow;
    int m_CanCastShadow;
    float m_CustomFarClip;
};

/// The renderable's box (its own space, placed by its world matrix) against the camera's frustum, as
/// BoxInFrustum. A custom far clip above 0 stands in for the camera's far plane during the test; the
/// camera's caches are then left stale.
int RenderableInFrustum(Renderable* pRenderable, Camera* pCamera, int* pCompletelyInside);
