#pragma once
// Which registered renderables a camera (or a sphere) sees. Static renderables live in a loose octree
// over a fixed world box, dynamic ones in a list tested one by one, always-visible ones in a list
// that is never culled. Frustum results pass through the occlusion planes. Results go by callback to
// the caller's result object, so a query allocates nothing.
#include "Tools/Engine/Foundation/ContainerHashTable.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Render/Octree.h"

class Camera;
class OcclusionPlaneComponent;
class Renderable;

class RenderableSearchResult
{
public:
    virtual ~RenderableSearchResult() {}
    /// `fullyVisible`: 1 wholly inside the frustum, 0 intersecting (and always 0 for sphere queries
    /// and always-visible renderables).
    virtual void ProcessResult(Renderable* pRenderable, int fullyVisible) = 0;
};

class RenderableSearch
{
public:
    /// Drops what the current planes hide and passes the rest on.
    class OcclusionPlaneSearch : public SearchableSearchResult
    {
    public:
        OcclusionPlaneSearch() : m_pChildSearchResult(nullptr) {}
        void Init() { m_Planes.Init(16); }
        void Uninit() { m_Planes.UnInit(); }
        /// Empties the plane list; results go to `pChild` from now on.
        void Reset(RenderableSearchResult* pChild);
        void AddPlane(OcclusionPlaneComponent* pPlane) { m_Planes.Add(pPlane); }
        void ProcessResult(Searchable* pSearchable, int fullyVisible) override;

    private:
        ContainerList<OcclusionPlaneComponent*> m_Planes;
        RenderableSearchResult* m_pChildSearchResult;
    };

    /// Hands the octree's searchables on as renderables.
    class SearchableResult : public SearchableSearchResult
    {
    public:
        explicit SearchableResult(RenderableSearchResult* pResultIn) : pResult(pResultIn) {}
        void ProcessResult(Searchable* pSearchable, int fullyVisible) override;
        RenderableSearchResult* pResult;
    };

    RenderableSearch();
    ~RenderableSearch();

    /// The octree's root covers `center` +- `extents`, 64 objects per leaf.
    void Init(unsigned short startRenderableCount, const Vector& center, const Vector& extents);
    void Uninit();

    /// Files it by its render type; a second add is ignored. A static renderable the octree has no
    /// record left for asserts and stays unregistered.
    void AddRenderable(Renderable* pRenderable);
    /// An unregistered renderable is ignored.
    void RemoveRenderable(Renderable* pRenderable);
    void RemoveAllRenderables();
    /// Appends every registered renderable, in table order.
    void GetRenderables(ContainerList<Renderable*>* pList);
    bool IsRegistered(Renderable* pRenderable) const;

    /// What the camera sees, through the occlusion planes; always-visible renderables come last.
    /// `renderOccluders` draws the planes used and the search camera's frustum.
    void Process(const Camera* pCamera, RenderableSearchResult* pResult, int renderOccluders);
    /// What the sphere meets (touching counts); no occlusion.
    void Process(const Vector& position, float radius, RenderableSearchResult* pResult);

    /// Occlusion planes take part in frustum queries while added; not owned.
    void AddOcclusionPlane(OcclusionPlaneComponent* pPlane);
    void RemoveOcclusionPlane(OcclusionPlaneComponent* pPlane);
    /// While frozen, frustum queries keep the camera of the last unfrozen one.
    void SetFrozen(int frozen) { m_IsFrozen = frozen; }
    int IsFrozen() const { return m_IsFrozen; }

    Octree* GetOctree() const { return m_pOctree; }
    const Camera* GetCamera() const { return m_pCamera; }

private:
    static unsigned long KeyOf(const Renderable* pRenderable) { return reinterpret_cast<unsigned long>(pRenderable); }

    ContainerList<Renderable*> m_DynamicList;
    ContainerList<Renderable*> m_AlwaysVisibleList;
    ContainerHashTable<unsigned long, Renderable*, StandardHash<unsigned long>> m_RenderableHash;
    // The same renderables in the order they were added: enumerating the address-keyed table would
    // make the drawing order (and so the picture) depend on where the heaps placed them.
    ContainerList<Renderable*> m_RenderableOrder;
    ContainerList<OcclusionPlaneComponent*> m_OcclusionPlanes;
    OcclusionPlaneSearch m_OcclusionPlaneSearch;
    Octree* m_pOctree;
    Camera* m_pCamera;
    int m_IsFrozen;
};
