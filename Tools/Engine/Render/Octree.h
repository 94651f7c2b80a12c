#pragma once
// The loose octree the visibility search keeps static renderables in: a fixed world box split into
// eight wherever a leaf holds too many objects. An object sits in every leaf its world box overlaps,
// and a per-query stamp reports it once however many leaves it spans.
#include "Platform/Console/Types.h"
#include "Tools/Engine/Foundation/ContainerPool.h"
#include "Tools/Engine/Foundation/VQMath.h"

class Camera;
class Searchable;
struct ViewFrustum;

/// Receives what a search finds. `fullyVisible` is 1 when the thing lies wholly inside the frustum,
/// 0 when it only intersects it (always 0 for sphere queries).
class SearchableSearchResult
{
public:
    virtual ~SearchableSearchResult() {}
    virtual void ProcessResult(Searchable* pSearchable, int fullyVisible) = 0;
};

class SearchHierarchy
{
public:
    virtual ~SearchHierarchy() {}
    /// What the camera's frustum sees; `renderOctree` draws the visited nodes.
    virtual void Process(const Camera* pCamera, SearchableSearchResult* pResult, int renderOctree) = 0;
    /// What the sphere meets (touching counts).
    virtual void Process(const Vector& center, float radius, SearchableSearchResult* pResult) = 0;
};

/// One stored searchable: its world-space axis-aligned box, taken when it was added. The records
/// form one 16-byte aligned array, so each record is a multiple of 16 bytes.
struct alignas(16) OctreeObject
{
    Vector center;
    Vector half;
    float radius;
    /// Null when the record is free.
    Searchable* pSearchable;
    /// The query that last reported it; 0 is never a query's stamp.
    u16 processId;
    u8 pad[6];
};
static_assert(sizeof(OctreeObject) % 16 == 0, "Octree records must keep the array 16-byte aligned");

/// One cell of a leaf's list of object indices.
struct OctreeIndexPointer
{
    u16 index;
    OctreeIndexPointer* pNext;
};

class Octree;

class alignas(16) OctreeNode
{
public:
    void Init(const Vector& center, const Vector& half, Octree* pOctree);
    /// Whether this node (or its subtree) took the object: false when the boxes do not overlap.
    bool AddObject(u16 index, int depth);
    /// From every leaf below that holds it.
    void RemoveObject(u16 index);
    void ProcessFrustum(const ViewFrustum* pFrustum, int fullyVisible, SearchableSearchResult* pResult,
                        int renderOctree);
    void ProcessSphere(const Vector& center, float radius, SearchableSearchResult* pResult);

    bool IsLeaf() const { return m_pChildNodes[0] == nullptr; }
    OctreeNode* GetChild(int i) const { return m_pChildNodes[i]; }
    const Vector& GetCenter() const { return m_Center; }
    const Vector& GetHalf() const { return m_Half; }
    float GetRadius() const { return m_Radius; }
    /// A node with children keeps the count it had when it split.
    unsigned int GetNumSearchables() const { return m_NumSearchables; }
    /// The indices of a leaf's list, newest first.
    const OctreeIndexPointer* GetObjects() const { return m_pObjects; }

private:
    void Split(int depth);
    /// Into every child that overlaps it; asserts when none does.
    void AddToChildren(u16 index, int depth);
    void ReportObject(u16 index, int fullyVisible, SearchableSearchResult* pResult, bool testBox);

    Vector m_Center;
    Vector m_Half;
    float m_Radius;
    unsigned int m_NumSearchables;
    OctreeIndexPointer* m_pObjects;
    Octree* m_pOctree;
    OctreeNode* m_pChildNodes[8];
};

class Octree : public SearchHierarchy
{
public:
    enum : u16
    {
        /// No object.
        NullObject = 0xFFFF,
    };
    enum
    {
        /// The record array grows by this many records.
        GROW_OBJECTS = 64,
        /// Indices are 16-bit with 0xFFFF reserved: the array stops growing here.
        MAX_OBJECTS = 65472,
        /// A leaf this many levels below the root takes further objects without splitting, so objects
        /// piled on one spot cannot split without end.
        MAX_DEPTH = 8,
    };

    Octree();
    ~Octree() override;

    /// The root covers `center` +- `half`; `numSearchables` records to start with.
    void Create(unsigned short numSearchables, const Vector& center, const Vector& half,
                unsigned short maxSearchablesPerNode);
    /// Records the searchable's world box (taken now: moving it later needs a remove and an add) and
    /// files it. False, asserting, only when every record is in use and the array cannot grow; a box
    /// outside the root asserts but keeps its record (found by no query).
    bool Add(Searchable* pSearchable);
    /// A searchable it does not hold asserts and changes nothing.
    void Remove(Searchable* pSearchable);
    void Process(const Camera* pCamera, SearchableSearchResult* pResult, int renderOctree) override;
    void Process(const Vector& center, float radius, SearchableSearchResult* pResult) override;

    const OctreeNode* GetRoot() const { return m_pParentNode; }
    unsigned short GetMaxObjectCount() const { return m_MaxObjectCount; }
    unsigned short GetMaxObjectsPerNode() const { return m_MaxObjectsPerNode; }
    unsigned short GetProcessCount() const { return m_ProcessCount; }
    /// Counts of the last frustum query.
    unsigned short GetFullyVisibleCount() const { return m_FullyVisible; }
    unsigned short GetPartiallyVisibleCount() const { return m_PartiallyVisible; }
    const OctreeObject& GetObject(u16 index) const { return m_pOctreeObjects[index]; }

private:
    friend class OctreeNode;

    void Destroy();
    /// The next query's stamp. When the count wraps every record's stamp is cleared first, so a stale
    /// stamp never equals a live one.
    void BeginQuery();
    OctreeNode* AllocNode(const Vector& center, const Vector& half);
    OctreeIndexPointer* AllocCell() { return m_ObjectIndices.Alloc(); }
    void FreeCell(OctreeIndexPointer* pCell) { m_ObjectIndices.Free(pCell); }
    /// Counts a report and stamps the record.
    void Report(u16 index, int fullyVisible, SearchableSearchResult* pResult);

    ContainerPool<OctreeIndexPointer> m_ObjectIndices;
    ContainerPool<OctreeNode> m_OctreeNodes;
    OctreeNode* m_pParentNode;
    OctreeObject* m_pOctreeObjects;
    unsigned short m_MaxObjectsPerNode;
    unsigned short m_MaxObjectCount;
    unsigned short m_ProcessCount;
    unsigned short m_FullyVisible;
    unsigned short m_PartiallyVisible;
    /// No record below this index is free; keeps adds from rescanning the used front of the array.
    unsigned short m_FirstFreeHint;
};
