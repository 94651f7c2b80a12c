/*
 * Finds the objects that a camera frustum or a sphere touches, by sorting their world boxes into a
 * tree of cubically split nodes. Object records sit in one array, and leaves hold linked cells
 * with indices into it; an object that overlaps several leaves has a cell in each. Every query
 * takes a new stamp and marks the records it reports, so an object met again in another leaf is
 * passed on once. Create has to come before Add, and nodes and cells come from pools that the tree
 * releases as a whole.
 */
#include "Tools/Engine/Render/Octree.h"

#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/EngineServices.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Foundation/ProfilerTimer.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <cstdint>
#include <cstring>

namespace
{
bool IsAligned16(const void* pMemory)
{
    return 0 == (reinterpret_cast<uintptr_t>(pMemory) % 16);
}
} // namespace

void OctreeNode::Init(const Vector& center, const Vector& half, Octree* pOctree)
{
    m_Center = center;
    m_Half = half;
    // Half the box's diagonal, so the sphere encloses the node: half sizes (3, 4, 12) give 13.
    m_Radius = Math::Magnitude(half);
    m_NumSearchables = 0;
    m_pObjects = nullptr;
    m_pOctree = pOctree;
    for (OctreeNode*& pChild : m_pChildNodes)
        pChild = nullptr;
}

bool OctreeNode::AddObject(u16 index, int depth)
{
    const OctreeObject& object = m_pOctree->m_pOctreeObjects[index];
    // Both boxes are already aligned to the world axes, hence the identity matrix.
    if (!BasicCollision::OBBOverlapTest(object.center, object.half, m_Center, m_Half, Math::IdentityMatrix))
        return false;
    // A leaf takes objects up to the limit, and beyond it at the greatest depth, where splitting
    // has to stop. Without that second case, objects lying on the same spot would split nodes for
    // ever.
    if (m_NumSearchables < m_pOctree->m_MaxObjectsPerNode || (IsLeaf() && depth >= Octree::MAX_DEPTH))
    {
        OctreeIndexPointer* pCell = m_pOctree->AllocCell();
        pCell->index = index;
        pCell->pNext = m_pObjects;
        m_pObjects = pCell;
        ++m_NumSearchables;
        return true;
    }
    if (IsLeaf())
        Split(depth);
    AddToChildren(index, depth);
    return true;
}

void OctreeNode::Split(int depth)
{
    // The bits of i choose the octant: for a node at the origin with half size 8, child 5 has half
    // size 4 and its centre at (4, -4, 4).
    Vector half = m_Half * 0.5f;
    for (int i = 0; i < 8; ++i)
    {
        Vector center(m_Center.GetX() + ((i & 1) ? half.GetX() : -half.GetX()),
                      m_Center.GetY() + ((i & 2) ? half.GetY() : -half.GetY()),
                      m_Center.GetZ() + ((i & 4) ? half.GetZ() : -half.GetZ()));
        m_pChildNodes[i] = m_pOctree->AllocNode(center, half);
    }
    // The count stays at the limit, so this node never stores an object again.
    OctreeIndexPointer* pCell = m_pObjects;
    m_pObjects = nullptr;
    while (pCell)
    {
        // Read before the cell goes back to the pool. Each child receives at most the limit's
        // number of objects here, so none splits during the move; the object that caused the split
        // is added afterwards by AddObject and may split a child.
        OctreeIndexPointer* pNext = pCell->pNext;
        AddToChildren(pCell->index, depth);
        m_pOctree->FreeCell(pCell);
        pCell = pNext;
    }
}

void OctreeNode::AddToChildren(u16 index, int depth)
{
    bool itemAdded = false;
    // Each child must be tried, because an object across a boundary belongs in all the children it
    // overlaps. The |= always makes the call, where a short-circuiting || would stop at the first
    // success.
    for (OctreeNode* pChild : m_pChildNodes)
        itemAdded |= pChild->AddObject(index, depth + 1);
    VQASSERT(itemAdded, "Child Octree nodes could not add this item");
}

void OctreeNode::RemoveObject(u16 index)
{
    if (!IsLeaf())
    {
        // Goes to all the children without a box test, as the object may have cells in several
        // leaves. Emptied children are not merged back, so a split node stays split until Destroy.
        for (OctreeNode* pChild : m_pChildNodes)
            pChild->RemoveObject(index);
        return;
    }
    for (OctreeIndexPointer** ppLink = &m_pObjects; *ppLink; ppLink = &(*ppLink)->pNext)
    {
        OctreeIndexPointer* pCell = *ppLink;
        if (pCell->index != index)
            continue;
        *ppLink = pCell->pNext;
        m_pOctree->FreeCell(pCell);
        --m_NumSearchables;
        // A leaf holds an index at most once, so the first match is enough.
        return;
    }
}

// Once a node is wholly inside the frustum, everything below it is accepted without further plane
// tests. Otherwise each child, and finally each object, is tested by its own box.
void OctreeNode::ProcessFrustum(const ViewFrustum* pFrustum, int fullyVisible, SearchableSearchResult* pResult,
                                int renderOctree)
{
    if (renderOctree)
    {
        DebugGraphics::Instance()->SetColor(Color::MakeARGB(255, 255, 0, 0));
        DebugGraphics::Instance()->RenderBox(m_Center, m_Half, nullptr);
    }
    if (!IsLeaf())
    {
        for (OctreeNode* pChild : m_pChildNodes)
        {
            int childFullyVisible = 1;
            if (fullyVisible || AxisAlignedBoxInFrustum(pChild->m_Center, pChild->m_Half, pFrustum, &childFullyVisible))
                pChild->ProcessFrustum(pFrustum, fullyVisible ? 1 : childFullyVisible, pResult, renderOctree);
        }
        return;
    }
    const u16 stamp = m_pOctree->m_ProcessCount;
    for (const OctreeIndexPointer* pCell = m_pObjects; pCell; pCell = pCell->pNext)
    {
        const OctreeObject& object = m_pOctree->m_pOctreeObjects[pCell->index];
        // Already reported by this query from another leaf. An object that failed the frustum test
        // is not stamped and may be tested again in the next leaf that holds it.
        if (object.processId == stamp)
            continue;
        int objectFullyVisible = 1;
        if (fullyVisible || AxisAlignedBoxInFrustum(object.center, object.half, pFrustum, &objectFullyVisible))
            m_pOctree->Report(pCell->index, fullyVisible ? 1 : objectFullyVisible, pResult);
    }
}

// Nodes are compared by their enclosing spheres, which are larger than their boxes: some leaves
// are visited needlessly, but none that the search sphere touches is missed. The visibility
// counters are left alone and the result always gets 0 as its flag.
void OctreeNode::ProcessSphere(const Vector& center, float radius, SearchableSearchResult* pResult)
{
    if (!IsLeaf())
    {
        for (OctreeNode* pChild : m_pChildNodes)
            if (BasicCollision::SphereVsSphere(pChild->m_Center, pChild->m_Radius, center, radius))
                pChild->ProcessSphere(center, radius, pResult);
        return;
    }
    const u16 stamp = m_pOctree->m_ProcessCount;
    for (const OctreeIndexPointer* pCell = m_pObjects; pCell; pCell = pCell->pNext)
    {
        OctreeObject& object = m_pOctree->m_pOctreeObjects[pCell->index];
        if (object.processId == stamp || !BasicCollision::SphereVsSphere(object.center, object.radius, center, radius))
            continue;
        object.processId = stamp;
        pResult->ProcessResult(object.pSearchable, 0);
    }
}

Octree::Octree()
    : m_pParentNode(nullptr), m_pOctreeObjects(nullptr), m_MaxObjectsPerNode(0), m_MaxObjectCount(0), m_ProcessCount(0),
      m_FullyVisible(0), m_PartiallyVisible(0), m_FirstFreeHint(0)
{
}

Octree::~Octree()
{
    Destroy();
}

void Octree::Destroy()
{
    // The searchables themselves are not deleted; the tree only points to them.
    m_ObjectIndices.UnInit();
    m_OctreeNodes.UnInit();
    VQfree(m_pOctreeObjects);
    m_pOctreeObjects = nullptr;
    m_pParentNode = nullptr;
    m_MaxObjectCount = 0;
    m_FirstFreeHint = 0;
}

// Any earlier tree is discarded first, with all its objects. Counts out of range are still brought
// into range after the assertion.
void Octree::Create(unsigned short numSearchables, const Vector& center, const Vector& half,
                    unsigned short maxSearchablesPerNode)
{
    Destroy();
    VQASSERT(numSearchables > 0 && numSearchables <= MAX_OBJECTS, "Octree: %d records asked for, 1 to %d allowed",
             numSearchables, MAX_OBJECTS);
    if (numSearchables == 0)
        numSearchables = GROW_OBJECTS;
    if (numSearchables > MAX_OBJECTS)
        numSearchables = MAX_OBJECTS;
    // With a limit of 0 no leaf above the greatest depth could store anything, and the first
    // object would split the tree all the way down.
    if (maxSearchablesPerNode == 0)
        maxSearchablesPerNode = 1;
    m_MaxObjectCount = numSearchables;
    m_MaxObjectsPerNode = maxSearchablesPerNode;
    m_ObjectIndices.Init(maxSearchablesPerNode, maxSearchablesPerNode);
    m_OctreeNodes.Init(numSearchables, 64);
    m_pParentNode = AllocNode(center, half);
    VQASSERT(IsAligned16(m_pParentNode), "Octree node must be allocated on a 16 byte boundary");
    size_t bytes = sizeof(OctreeObject) * numSearchables;
    m_pOctreeObjects = static_cast<OctreeObject*>(VQmalloc(bytes, __FILE__, __LINE__));
    if (!m_pOctreeObjects)
        ShowCriticalMessage("OUT OF MEMORY");
    VQASSERT(IsAligned16(m_pOctreeObjects), "Octree object must be allocated on a 16 byte boundary");
    // Zero is the starting state the rest relies on: a null pSearchable marks a free record and
    // stamp 0 means not yet reported.
    std::memset(static_cast<void*>(m_pOctreeObjects), 0, bytes);
    m_ProcessCount = 0;
    m_FullyVisible = 0;
    m_PartiallyVisible = 0;
    m_FirstFreeHint = 0;
}

OctreeNode* Octree::AllocNode(const Vector& center, const Vector& half)
{
    OctreeNode* pNode = m_OctreeNodes.Alloc();
    pNode->Init(center, half, this);
    return pNode;
}

// The world box is taken here, so an object that moves must be removed and added again. Adding one
// twice uses two records. False means that there is no tree or no room for more records.
bool Octree::Add(Searchable* pSearchable)
{
    if (!m_pParentNode)
        return false;
    u16 index = NullObject;
    // Every record below the hint is in use, so the search may start there.
    for (unsigned int i = m_FirstFreeHint; i < m_MaxObjectCount; ++i)
    {
        if (!m_pOctreeObjects[i].pSearchable)
        {
            index = static_cast<u16>(i);
            break;
        }
    }
    if (index == NullObject)
    {
        if (m_MaxObjectCount + GROW_OBJECTS > MAX_OBJECTS)
        {
            VQASSERT(FALSE, "Octree: all %d object records are in use; the object is left out", m_MaxObjectCount);
            return false;
        }
        size_t oldBytes = sizeof(OctreeObject) * m_MaxObjectCount;
        size_t newBytes = oldBytes + sizeof(OctreeObject) * GROW_OBJECTS;
        // Growing may move the array, which is why cells keep indices rather than pointers and why
        // the reference to the record is taken only after this block.
        void* pGrown = VQrealloc(m_pOctreeObjects, newBytes, __FILE__, __LINE__);
        if (!pGrown)
            ShowCriticalMessage("OUT OF MEMORY");
        m_pOctreeObjects = static_cast<OctreeObject*>(pGrown);
        VQASSERT(IsAligned16(m_pOctreeObjects), "Octree object must be allocated on a 16 byte boundary");
        // Only the new part is cleared; the first new record is the one handed out.
        std::memset(static_cast<char*>(pGrown) + oldBytes, 0, newBytes - oldBytes);
        index = m_MaxObjectCount;
        m_MaxObjectCount = static_cast<unsigned short>(m_MaxObjectCount + GROW_OBJECTS);
    }
    m_FirstFreeHint = static_cast<unsigned short>(index + 1);

    OctreeObject& object = m_pOctreeObjects[index];
    object.pSearchable = pSearchable;
    object.processId = 0;
    const Vector* pCenter = nullptr;
    const Vector* pExtents = nullptr;
    object.radius = pSearchable->GetBoundingBox(&pCenter, &pExtents);
    BasicCollision::TransformAndAlignBoundingBox(&object.center, &object.half, *pCenter, *pExtents,
                                                 *pSearchable->GetWorldMatrix());
    bool result = m_pParentNode->AddObject(index, 0);
    VQASSERT(result, "Item could not be added to Octree");
    return true;
}

void Octree::Remove(Searchable* pSearchable)
{
    u16 index = NullObject;
    // The null check matters: a null argument would otherwise match the first free record.
    for (unsigned int i = 0; i < m_MaxObjectCount && pSearchable; ++i)
    {
        if (m_pOctreeObjects[i].pSearchable == pSearchable)
        {
            index = static_cast<u16>(i);
            break;
        }
    }
    VQASSERT(index != NullObject, "Octree: trying to remove an object which doesn't exist");
    if (index == NullObject)
        return;
    m_pOctreeObjects[index].pSearchable = nullptr;
    m_pParentNode->RemoveObject(index);
    // Keeps the hint at or below the lowest free record: with the hint at 10, removing record 3
    // moves it to 3, and the next Add reuses that record.
    if (index < m_FirstFreeHint)
        m_FirstFreeHint = index;
}

// Starts a query by taking the next stamp. ProcessResult must not query, add to or remove from the
// same tree: a nested query changes the stamp in use, and the other two alter cells or records
// while they are being walked.
void Octree::BeginQuery()
{
    if (++m_ProcessCount != 0)
        return;
    // The counter has wrapped to 0. Old stamps are wiped, or a record last reported under stamp 5
    // would be skipped when the count came round to 5 again; 0 itself stays reserved for
    // unreported records.
    for (unsigned int i = 0; i < m_MaxObjectCount; ++i)
        m_pOctreeObjects[i].processId = 0;
    m_ProcessCount = 1;
}

void Octree::Report(u16 index, int fullyVisible, SearchableSearchResult* pResult)
{
    OctreeObject& object = m_pOctreeObjects[index];
    object.processId = m_ProcessCount;
    if (fullyVisible)
        ++m_FullyVisible;
    else
        ++m_PartiallyVisible;
    pResult->ProcessResult(object.pSearchable, fullyVisible);
}

// The counters start afresh with each camera query, so after a sphere query they still describe
// the last camera query.
void Octree::Process(const Camera* pCamera, SearchableSearchResult* pResult, int renderOctree)
{
    ProfilerTimer_Scope timer("Octree");
    BeginQuery();
    m_FullyVisible = 0;
    m_PartiallyVisible = 0;
    if (!m_pParentNode)
        return;
    const ViewFrustum* pFrustum = pCamera->GetFrustum();
    int fullyVisible = 0;
    // The root is tested here because ProcessFrustum tests only the children of the node it is
    // called on.
    if (AxisAlignedBoxInFrustum(m_pParentNode->GetCenter(), m_pParentNode->GetHalf(), pFrustum, &fullyVisible))
        m_pParentNode->ProcessFrustum(pFrustum, fullyVisible, pResult, renderOctree);
}

void Octree::Process(const Vector& center, float radius, SearchableSearchResult* pResult)
{
    ProfilerTimer_Scope timer("Octree");
    BeginQuery();
    if (m_pParentNode &&
        BasicCollision::SphereVsSphere(m_pParentNode->GetCenter(), m_pParentNode->GetRadius(), center, radius))
        m_pParentNode->ProcessSphere(center, radius, pResult);
}
