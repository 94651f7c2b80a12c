/*
 * Finds the renderables that a camera can see or that lie near a point, and passes each to a
 * RenderableSearchResult. Static ones are kept in an octree, dynamic ones in a list tested one by
 * one, and always-visible ones in a list that is reported untested. A hash answers whether a
 * renderable is registered, while a second list keeps the order; both must hold the same set. In a
 * camera query, octree and dynamic hits pass through the occlusion filter before they reach the
 * caller's result. Init must come before any query.
 */
#include "Tools/Engine/Render/RenderableSearch.h"

#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Foundation/ProfilerTimer.h"
#include "Tools/Engine/Render/OcclusionPlaneComponent.h"
#include "Tools/Engine/Render/Renderable.h"

// The planes belong to one query only, so each camera query starts here, before any plane is
// added. The child result is only borrowed and must last until the query ends.
void RenderableSearch::OcclusionPlaneSearch::Reset(RenderableSearchResult* pChild)
{
    m_Planes.Clear();
    m_pChildSearchResult = pChild;
}

void RenderableSearch::OcclusionPlaneSearch::ProcessResult(Searchable* pSearchable, int fullyVisible)
{
    Renderable* pRenderable = static_cast<Renderable*>(pSearchable);
    // One plane that hides the renderable is enough to drop it; with no planes everything passes
    // through.
    for (int i = 0; i < m_Planes.GetSize(); ++i)
        if (m_Planes[i]->OccludesRenderable(pRenderable))
            return;
    m_pChildSearchResult->ProcessResult(pRenderable, fullyVisible);
}

void RenderableSearch::SearchableResult::ProcessResult(Searchable* pSearchable, int fullyVisible)
{
    // The downcast holds because AddRenderable puts nothing but renderables into the octree.
    pResult->ProcessResult(static_cast<Renderable*>(pSearchable), fullyVisible);
}

RenderableSearch::RenderableSearch() : m_pOctree(nullptr), m_pCamera(nullptr), m_IsFrozen(0) {}

RenderableSearch::~RenderableSearch()
{
    Uninit();
}

void RenderableSearch::Init(unsigned short startRenderableCount, const Vector& center, const Vector& extents)
{
    // Releases the octree and camera of an earlier Init, which also forgets everything registered
    // with it.
    Uninit();
    m_DynamicList.Init(64);
    m_AlwaysVisibleList.Init(64);
    m_RenderableHash.Init(1024, -1, 1.0f);
    m_RenderableOrder.Init(1024);
    m_OcclusionPlanes.Init(16);
    m_OcclusionPlaneSearch.Init();
    m_pOctree = new Octree;
    m_pOctree->Create(startRenderableCount, center, extents, 64);
    m_pCamera = new Camera;
    m_IsFrozen = 0;
}

void RenderableSearch::Uninit()
{
    // Only the camera and octree are owned here; renderables and occlusion planes are merely
    // referenced and are left alone. Clearing the pointers lets Uninit run again from Init or the
    // destructor.
    delete m_pCamera;
    m_pCamera = nullptr;
    delete m_pOctree;
    m_pOctree = nullptr;
    m_DynamicList.UnInit();
    m_AlwaysVisibleList.UnInit();
    m_RenderableHash.UnInit();
    m_RenderableOrder.UnInit();
    m_OcclusionPlanes.UnInit();
    m_OcclusionPlaneSearch.Uninit();
}

bool RenderableSearch::IsRegistered(Renderable* pRenderable) const
{
    // A hash without capacity counts as holding nothing, so removing a renderable in that state
    // returns early instead of searching it.
    return m_RenderableHash.GetCapacity() > 0 && m_RenderableHash.Exists(KeyOf(pRenderable));
}

void RenderableSearch::AddRenderable(Renderable* pRenderable)
{
    // A second add of the same renderable is ignored, so one removal is always enough.
    if (IsRegistered(pRenderable))
        return;
    m_RenderableHash.Add(KeyOf(pRenderable), pRenderable);
    m_RenderableOrder.Add(pRenderable);
    switch (pRenderable->GetRenderType())
    {
    case Renderable::RenderType_Static:
        // When the octree refuses the renderable, both records made above are undone and it counts
        // as unregistered. Its order entry was just appended, so it is the last one.
        if (!m_pOctree->Add(pRenderable))
        {
            m_RenderableHash.Remove(KeyOf(pRenderable));
            m_RenderableOrder.RemoveSorted(m_RenderableOrder.GetSize() - 1);
        }
        break;
    case Renderable::RenderType_Dynamic:
        m_DynamicList.AddUnique(pRenderable);
        break;
    case Renderable::RenderType_AlwaysVisible:
        m_AlwaysVisibleList.AddUnique(pRenderable);
        break;
    default:
        VQASSERT(FALSE, "Unrecognized render type %d", static_cast<int>(pRenderable->GetRenderType()));
        break;
    }
}

void RenderableSearch::RemoveRenderable(Renderable* pRenderable)
{
    if (!IsRegistered(pRenderable))
        return;
    m_RenderableHash.Remove(KeyOf(pRenderable));
    int index = m_RenderableOrder.GetIndex(pRenderable);
    if (index != -1)
        m_RenderableOrder.RemoveSorted(index);
    // The current render type picks the container to remove from. Had it changed since the add,
    // the old container would keep a pointer to a renderable that is no longer registered.
    switch (pRenderable->GetRenderType())
    {
    case Renderable::RenderType_Static:
        m_pOctree->Remove(pRenderable);
        break;
    case Renderable::RenderType_Dynamic:
        m_DynamicList.RemoveItem(pRenderable);
        break;
    case Renderable::RenderType_AlwaysVisible:
        m_AlwaysVisibleList.RemoveItem(pRenderable);
        break;
    default:
        VQASSERT(FALSE, "Unrecognized render type %d", static_cast<int>(pRenderable->GetRenderType()));
        break;
    }
}

void RenderableSearch::RemoveAllRenderables()
{
    if (m_RenderableHash.GetCapacity() == 0)
        return;
    // Newest first, so each removal takes the list's last item.
    while (m_RenderableOrder.GetSize() > 0)
        RemoveRenderable(m_RenderableOrder[m_RenderableOrder.GetSize() - 1]);
    m_RenderableHash.Clear();
}

void RenderableSearch::GetRenderables(ContainerList<Renderable*>* pList)
{
    // Walks the order list and not the hash, so the result follows the order of registration.
    for (int i = 0; i < m_RenderableOrder.GetSize(); ++i)
        pList->Add(m_RenderableOrder[i]);
}

void RenderableSearch::AddOcclusionPlane(OcclusionPlaneComponent* pPlane)
{
    m_OcclusionPlanes.AddUnique(pPlane);
}

void RenderableSearch::RemoveOcclusionPlane(OcclusionPlaneComponent* pPlane)
{
    m_OcclusionPlanes.RemoveItem(pPlane);
}

void RenderableSearch::Process(const Camera* pCamera, RenderableSearchResult* pResult, int renderOccluders)
{
    ProfilerTimer_Scope timer("RenderableSearch");
    // While frozen, the search goes on using the last camera copied, whatever camera is passed in,
    // so the visible set can be looked at from elsewhere.
    if (!m_IsFrozen)
        m_pCamera->Copy(*pCamera);
    m_OcclusionPlaneSearch.Reset(pResult);
    const ViewFrustum* pFrustum = m_pCamera->GetFrustum();
    for (int i = 0; i < m_OcclusionPlanes.GetSize(); ++i)
    {
        OcclusionPlaneComponent* pPlane = m_OcclusionPlanes[i];
        // The plane's box is centred on its own origin and placed by its world matrix; a plane
        // outside the view is left out of this query.
        if (BoxInFrustum(Math::ZeroVector, pPlane->GetExtents(), pPlane->GetWorldMatrix(), pFrustum, nullptr) != 1)
            continue;
        // The planes depend on the camera position, so they are worked out anew for this query
        // before IsValid is asked.
        pPlane->CalculatePlanes(m_pCamera);
        if (!pPlane->IsValid())
            continue;
        m_OcclusionPlaneSearch.AddPlane(pPlane);
        if (renderOccluders)
            pPlane->Render(m_pCamera);
    }
    if (renderOccluders)
        m_pCamera->RenderFrustum();

    // Runs after the loop above because the filter tests each hit against the planes gathered so
    // far; a plane added later would miss the earlier hits.
    m_pOctree->Process(m_pCamera, &m_OcclusionPlaneSearch, 0);
    for (int i = 0; i < m_DynamicList.GetSize(); ++i)
    {
        Renderable* pRenderable = m_DynamicList[i];
        int fullyVisible = 0;
        if (RenderableInFrustum(pRenderable, m_pCamera, &fullyVisible))
            m_OcclusionPlaneSearch.ProcessResult(pRenderable, fullyVisible);
    }
    // These go straight to the caller's result, past both frustum and occlusion planes. They are
    // reported as not fully visible, since nothing was tested.
    for (int i = 0; i < m_AlwaysVisibleList.GetSize(); ++i)
        pResult->ProcessResult(m_AlwaysVisibleList[i], 0);
}

void RenderableSearch::Process(const Vector& position, float radius, RenderableSearchResult* pResult)
{
    ProfilerTimer_Scope timer("RenderableSearch");
    // Forwards octree hits without occlusion, because a query around a point has no camera to hide
    // anything from.
    SearchableResult adapter(pResult);
    m_pOctree->Process(position, radius, &adapter);
    for (int i = 0; i < m_DynamicList.GetSize(); ++i)
    {
        Renderable* pRenderable = m_DynamicList[i];
        const Vector* pCenter = nullptr;
        const Vector* pExtents = nullptr;
        float sphereRadius = pRenderable->GetBoundingBox(&pCenter, &pExtents);
        Vector center;
        // The box centre is in the renderable's own space and has to be moved into world space
        // before it is compared with the position.
        Math::Transform(&center, *pCenter, *pRenderable->GetWorldMatrix());
        // Two spheres meet when their centres are no farther apart than the sum of the radii: with
        // radii 5 and 8, a renderable 12 away is reported and one 14 away is not.
        if (BasicCollision::SphereVsSphere(center, sphereRadius, position, radius))
            pResult->ProcessResult(pRenderable, 0);
    }
    // Reported whatever their distance, so a caller that needs only near renderables must check
    // these itself.
    for (int i = 0; i < m_AlwaysVisibleList.GetSize(); ++i)
        pResult->ProcessResult(m_AlwaysVisibleList[i], 0);
}
