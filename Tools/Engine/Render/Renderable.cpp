/*
 * Gives each renderable its object id for the frame, turns level-data names into enum values and
 * tests a renderable's box against a camera. The id counters are shared by all renderables, so an
 * id depends on the order in which SetupRenderEvent is called after ResetObjectIds. The frustum
 * test stands apart from this state and works only on the renderable and camera passed in.
 */
#include "Tools/Engine/Render/Renderable.h"

#include "Platform/Console/Types.h"
#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Render/RenderHooks.h"

#include <cstring>

int Renderable::m_NextDynamicObjectId = 1;
int Renderable::m_NextStaticObjectId = 32;

namespace
{
// Both tables are in enum order, because the index found is cast straight to the enum; a new name
// must go in at its enum value.
const char* const kRenderTypeNames[] = {"Static", "Dynamic", "AlwaysVisible"};
const char* const kObjectIdTypeNames[] = {"Background", "Dynamic", "Static", "Custom"};

/// The index of the name in the table, or -1.
template <int N> int FindName(const char* const (&names)[N], const char* pName)
{
    // A null name matches no entry and ends in -1, so the callers' fallback covers it too.
    for (int i = 0; i < N; ++i)
        if (pName && std::strcmp(names[i], pName) == 0)
            return i;
    return -1;
}
} // namespace

Renderable::Renderable(Resource* pParentResource)
    : m_RenderMatrix(Math::IdentityMatrix), m_pParentResource(pParentResource), m_RenderType(RenderType_Static),
      m_ObjectIdType(ObjectIdType_Static), m_CustomObjectId(0), m_CurrentFrameObjectId(0), m_CurrentFrameNumber(-1),
      m_CanReceiveLight(1), m_CanReceiveShadow(1), m_CanCastShadow(1), m_CustomFarClip(-1.0f)
{
}

Renderable::~Renderable()
{
    VQASSERT(TRUE == Engine::Instance()->InRenderSafeBlock(),
             "Multithreaded Rendering Bug: Function should never be deleted while the renderer is running");
}

void Renderable::SetupRenderEvent()
{
    // Each call takes a fresh id from the counter, so a second call in the same frame would change
    // the renderable's id.
    m_CurrentFrameNumber = ActiveRenderer::GetCurrentFrameNumber();
    switch (m_ObjectIdType)
    {
    case ObjectIdType_Background:
        m_CurrentFrameObjectId = 0;
        break;
    case ObjectIdType_Dynamic:
        m_CurrentFrameObjectId = m_NextDynamicObjectId;
        // There are 31 dynamic ids, so the 32nd dynamic renderable after a reset gets 1 again and
        // shares it with the first.
        m_NextDynamicObjectId = m_NextDynamicObjectId >= 31 ? 1 : m_NextDynamicObjectId + 1;
        break;
    case ObjectIdType_Static:
        m_CurrentFrameObjectId = m_NextStaticObjectId;
        // The static range holds 32 ids: after 63 comes 32, never 0, which stays with the
        // background.
        m_NextStaticObjectId = m_NextStaticObjectId >= 63 ? 32 : m_NextStaticObjectId + 1;
        break;
    case ObjectIdType_Custom:
        // Taken as given, without moving either counter, so the caller chooses which range it
        // falls in.
        m_CurrentFrameObjectId = m_CustomObjectId;
        break;
    }
}

void Renderable::PerformRenderEvent(ResourceHandle*)
{
    VQASSERT(FALSE, "This function should have been implemented in a derrived class");
}

Renderable::RenderType Renderable::RenderTypeFromString(const char* pName)
{
    int index = FindName(kRenderTypeNames, pName);
    if (index >= 0)
        return static_cast<RenderType>(index);
    VQASSERT(FALSE, "No render type enum for %s", pName ? pName : "(null)");
    return RenderType_Static;
}

Renderable::ObjectIdType Renderable::ObjectIdTypeFromString(const char* pName)
{
    int index = FindName(kObjectIdTypeNames, pName);
    if (index >= 0)
        return static_cast<ObjectIdType>(index);
    VQASSERT(FALSE, "No object id type enum for %s", pName ? pName : "(null)");
    return ObjectIdType_Static;
}

void Renderable::ResetObjectIds()
{
    m_NextDynamicObjectId = 1;
    m_NextStaticObjectId = 32;
}

int RenderableInFrustum(Renderable* pRenderable, Camera* pCamera, int* pCompletelyInside)
{
    const ViewFrustum* pFrustum = nullptr;
    ViewFrustum customFrustum;
    float customFarClip = pRenderable->GetCustomFarClip();
    float farClip = pCamera->GetFarClipPlane();
    // With a camera far plane of 1000 and a custom one of 200, the box is tested against 200 and
    // the camera is then set back to 1000. An equal value needs no rebuilt frustum and takes the
    // other branch.
    if (customFarClip > 0.0f && customFarClip != farClip)
    {
        pCamera->SetFarClipPlane(customFarClip);
        // Copied by value while the custom distance is in force, so that the test below does not
        // depend on the camera once its own far plane is back.
        customFrustum = *pCamera->GetFrustum();
        pCamera->SetFarClipPlane(farClip);
        pFrustum = &customFrustum;
    }
    else
    {
        pFrustum = pCamera->GetFrustum();
    }
    const Vector* pCenter = nullptr;
    const Vector* pExtents = nullptr;
    // Every GetBoundingBox override has to set both pointers, since they are dereferenced straight
    // away.
    pRenderable->GetBoundingBox(&pCenter, &pExtents);
    return BoxInFrustum(*pCenter, *pExtents, pRenderable->GetWorldMatrix(), pFrustum, pCompletelyInside);
}
