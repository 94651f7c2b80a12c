/*
 * Checks the octree from outside, by adding boxes and then inspecting its nodes, its records and
 * what its queries report. Each test starts with an empty tree whose root is centred on (150, 150,
 * 150), reaches 5000 units each way and splits a leaf that would hold more than 64 objects.
 * Queries deliver their hits to a CountingResult, so a test can tell a missing object from one
 * reported twice. The tests cover splitting, straddling boxes, visibility, record reuse, and the
 * limits on depth, query count and capacity.
 */
#include "Tools/Engine/Render/Octree.h"

#include "tests/Engine/Render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
class CountingResult : public SearchableSearchResult
{
public:
    void ProcessResult(Searchable* pSearchable, int fullyVisible) override
    {
        // A new key starts at 0, so the first report makes 1 and a duplicate report shows as 2.
        ++m_Counts[pSearchable];
        m_FullyVisible[pSearchable] = fullyVisible;
    }
    int CountOf(Searchable* p) const
    {
        // Uses find, not [], so asking about an unreported object adds no entry and
        // m_Counts.size() stays the number of distinct objects reported.
        auto it = m_Counts.find(p);
        return it == m_Counts.end() ? 0 : it->second;
    }
    std::map<Searchable*, int> m_Counts;
    // Reading an absent key with [] gives 0, the same as partly visible, so check m_Counts too
    // when expecting 0.
    std::map<Searchable*, int> m_FullyVisible;
};

/// Leaves under the node, with their depth below it.
void CollectLeaves(const OctreeNode* pNode, int depth, std::vector<std::pair<const OctreeNode*, int>>* pLeaves)
{
    if (pNode->IsLeaf())
    {
        pLeaves->push_back({pNode, depth});
        return;
    }
    // An inner node has all eight children, so none is checked for null.
    for (int i = 0; i < 8; ++i)
        CollectLeaves(pNode->GetChild(i), depth + 1, pLeaves);
}

class OctreeTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        // The render system's world box.
        m_Octree.Create(1024, Vector(150.0f, 150.0f, 150.0f), Vector(5000.0f, 5000.0f, 5000.0f), 64);
    }

    TestRenderable* Make(const Vector& position, const Vector& extents = Vector(1.0f, 1.0f, 1.0f))
    {
        // The vector owns the renderables. When it grows only the unique_ptrs move, so pointers
        // handed out earlier stay valid.
        m_Renderables.push_back(std::make_unique<TestRenderable>(position, extents));
        return m_Renderables.back().get();
    }

    Octree m_Octree;
    std::vector<std::unique_ptr<TestRenderable>> m_Renderables;
};
} // namespace

TEST_F(OctreeTest, RootCoversTheWorldBoxWithRoomForAThousandRecords)
{
    const OctreeNode* pRoot = m_Octree.GetRoot();
    Vector low = pRoot->GetCenter() - pRoot->GetHalf();
    Vector high = pRoot->GetCenter() + pRoot->GetHalf();
    // On each axis 150 - 5000 = -4850 and 150 + 5000 = 5150.
    EXPECT_EQ(Vector(-4850.0f, -4850.0f, -4850.0f), low);
    EXPECT_EQ(Vector(5150.0f, 5150.0f, 5150.0f), high);
    EXPECT_EQ(1024, m_Octree.GetMaxObjectCount());
    EXPECT_TRUE(pRoot->IsLeaf());
}

TEST_F(OctreeTest, SixtyFifthObjectInALeafSplitsItIntoEightHalves)
{
    // Small boxes in the (+, +, +) octant of the root, off every split plane.
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(m_Octree.Add(Make(Vector(1000.0f + 10.0f * i, 2000.0f, 3000.0f))));
    const OctreeNode* pRoot = m_Octree.GetRoot();
    EXPECT_TRUE(pRoot->IsLeaf());
    EXPECT_EQ(64u, pRoot->GetNumSearchables());

    // The 65th object. Its x of -1000 lies below the split plane at 150, while y and z lie above
    // theirs.
    ASSERT_TRUE(m_Octree.Add(Make(Vector(-1000.0f, 2500.0f, 3000.0f))));
    ASSERT_FALSE(pRoot->IsLeaf());
    // The inner node's list is empty but its count stays at 64, so the count says what a node
    // holds only while it is a leaf.
    EXPECT_EQ(64u, pRoot->GetNumSearchables());
    EXPECT_EQ(nullptr, pRoot->GetObjects());
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        const OctreeNode* pChild = pRoot->GetChild(i);
        EXPECT_EQ(Vector(2500.0f, 2500.0f, 2500.0f), pChild->GetHalf());
        Vector offset = pChild->GetCenter() - pRoot->GetCenter();
        // Child centres lie at 150 - 2500 = -2350 or 150 + 2500 = 2650.
        EXPECT_EQ(2500.0f, Math::Abs(offset.GetX()));
        EXPECT_EQ(2500.0f, Math::Abs(offset.GetZ()));
        // The first 64 went to the (+, +, +) child, the last to the (-, +, +) one.
        bool upper = offset.GetY() > 0.0f && offset.GetZ() > 0.0f;
        // 64 + 1 + six zeros = 65: no box touches a split plane, so none is counted in two
        // children.
        unsigned int expected = upper ? (offset.GetX() > 0.0f ? 64u : 1u) : 0u;
        EXPECT_EQ(expected, pChild->GetNumSearchables());
        EXPECT_TRUE(pChild->IsLeaf());
    }
}

TEST_F(OctreeTest, StraddlingObjectIsReportedOncePerQuery)
{
    // Fill the root so it splits, half in each of two opposite octants; the last object straddles
    // all three split planes.
    for (int i = 0; i < 32; ++i)
    {
        m_Octree.Add(Make(Vector(-1000.0f - 10.0f * i, -1000.0f, -1000.0f)));
        m_Octree.Add(Make(Vector(1000.0f + 10.0f * i, 1000.0f, 1000.0f)));
    }
    // Spans 140 to 160 on each axis, across the planes at 150, so it belongs in all eight
    // children.
    TestRenderable* pStraddler = Make(Vector(150.0f, 150.0f, 150.0f), Vector(10.0f, 10.0f, 10.0f));
    m_Octree.Add(pStraddler);
    ASSERT_FALSE(m_Octree.GetRoot()->IsLeaf());
    int leavesHolding = 0;
    // Leaves list record indices, not objects, so one record can stand in several leaves. Each
    // match adds 1.
    for (int i = 0; i < 8; ++i)
        for (const OctreeIndexPointer* p = m_Octree.GetRoot()->GetChild(i)->GetObjects(); p; p = p->pNext)
            leavesHolding += m_Octree.GetObject(p->index).pSearchable == pStraddler;
    EXPECT_EQ(8, leavesHolding);

    Camera camera;
    RenderTest::MakeCamera(&camera, Vector(150.0f, 150.0f, 0.0f), Math::ZVector);
    // Repeated so that marks left by one query, which prevent double reports, are shown not to
    // hide the object from the next.
    for (int query = 0; query < 3; ++query)
    {
        CountingResult frustum, sphere;
        m_Octree.Process(&camera, &frustum, 0);
        m_Octree.Process(Vector(150.0f, 150.0f, 150.0f), 1.0f, &sphere);
        EXPECT_EQ(1, frustum.CountOf(pStraddler));
        EXPECT_EQ(1, frustum.m_FullyVisible[pStraddler]);
        EXPECT_EQ(1, sphere.CountOf(pStraddler));
        // The other boxes are at least 850 units away on each axis, far outside the radius of 1.
        EXPECT_EQ(1u, sphere.m_Counts.size());
    }
}

TEST_F(OctreeTest, FrustumQueryReportsWhatTheCameraSeesWithItsVisibility)
{
    TestRenderable* pInside = Make(Vector(0.0f, 0.0f, 100.0f));
    // Its centre is 45 degrees off the view axis and the box spans x from 95 to 105, so a side
    // plane of the view cuts through it.
    TestRenderable* pEdge = Make(Vector(100.0f, 0.0f, 100.0f), Vector(5.0f, 5.0f, 5.0f));
    TestRenderable* pBehind = Make(Vector(0.0f, 0.0f, -100.0f));
    for (TestRenderable* p : {pInside, pEdge, pBehind})
        m_Octree.Add(p);
    Camera camera;
    RenderTest::MakeCamera(&camera, Math::ZeroVector, Math::ZVector);
    CountingResult result;
    m_Octree.Process(&camera, &result, 0);
    EXPECT_EQ(2u, result.m_Counts.size());
    EXPECT_EQ(1, result.m_FullyVisible[pInside]);
    EXPECT_EQ(0, result.m_FullyVisible[pEdge]);
    EXPECT_EQ(0, result.CountOf(pBehind));
    // The tree's own counters agree with the callbacks: one full and one partial hit make the two
    // reports above.
    EXPECT_EQ(1, m_Octree.GetFullyVisibleCount());
    EXPECT_EQ(1, m_Octree.GetPartiallyVisibleCount());
}

TEST_F(OctreeTest, RemovedRecordsAreReusedLowestFirstAndUnknownRemovalsAssert)
{
    TestRenderable* pA = Make(Vector(10.0f, 0.0f, 0.0f));
    TestRenderable* pB = Make(Vector(20.0f, 0.0f, 0.0f));
    TestRenderable* pC = Make(Vector(30.0f, 0.0f, 0.0f));
    for (TestRenderable* p : {pA, pB, pC})
        m_Octree.Add(p);
    m_Octree.Remove(pB);
    m_Octree.Remove(pA);
    EXPECT_EQ(1u, m_Octree.GetRoot()->GetNumSearchables());
    CountingResult result;
    // The radius of 100 takes in all three positions, so A is absent because it was removed, not
    // because it is out of reach.
    m_Octree.Process(Math::ZeroVector, 100.0f, &result);
    EXPECT_EQ(0, result.CountOf(pA));
    EXPECT_EQ(1, result.CountOf(pC));

    TestRenderable* pD = Make(Vector(40.0f, 0.0f, 0.0f));
    m_Octree.Add(pD);
    // B was removed before A, so reuse in order of removal would have given D record 1 instead of
    // 0.
    EXPECT_EQ(pD, m_Octree.GetObject(0).pSearchable);

    m_Octree.Remove(pB);
    ExpectAssert("Octree: trying to remove an object which doesn't exist");
    // C and D remain; the failed removal did not lower the count.
    EXPECT_EQ(2u, m_Octree.GetRoot()->GetNumSearchables());
}

TEST_F(OctreeTest, ObjectOutsideTheRootAssertsAndIsNeverFound)
{
    TestRenderable* pOutside = Make(Vector(9000.0f, 0.0f, 0.0f));
    // x = 9000 is beyond the root's edge at 5150. Add still returns true because the object got a
    // record, even though no leaf holds it.
    EXPECT_TRUE(m_Octree.Add(pOutside));
    ExpectAssert("Item could not be added to Octree");
    CountingResult result;
    m_Octree.Process(Vector(9000.0f, 0.0f, 0.0f), 10.0f, &result);
    EXPECT_TRUE(result.m_Counts.empty());
    // It keeps its record, so removing it is quiet.
    m_Octree.Remove(pOutside);
}

TEST_F(OctreeTest, PiledUpObjectsStopSplittingEightLevelsDown)
{
    // Identical boxes can't be separated by splitting, so without a depth limit the 65th would
    // cause splits without end.
    for (int i = 0; i < 200; ++i)
        m_Octree.Add(Make(Vector(1234.5f, 2345.5f, 3456.5f), Vector(0.1f, 0.1f, 0.1f)));
    std::vector<std::pair<const OctreeNode*, int>> leaves;
    CollectLeaves(m_Octree.GetRoot(), 0, &leaves);
    int deepest = 0;
    unsigned int mostHeld = 0;
    for (const auto& leaf : leaves)
    {
        deepest = std::max(deepest, leaf.second);
        mostHeld = std::max(mostHeld, leaf.first->GetNumSearchables());
    }
    EXPECT_EQ(Octree::MAX_DEPTH, deepest);
    // At the depth limit a leaf takes more than 64 objects: the whole pile ends up together.
    EXPECT_EQ(200u, mostHeld);
    CountingResult result;
    m_Octree.Process(Vector(1234.5f, 2345.5f, 3456.5f), 1.0f, &result);
    EXPECT_EQ(200u, result.m_Counts.size());
}

TEST_F(OctreeTest, QueryStampsSurviveTheCounterWrapping)
{
    TestRenderable* pObject = Make(Vector(10.0f, 0.0f, 0.0f));
    m_Octree.Add(pObject);
    CountingResult first;
    m_Octree.Process(Vector(10.0f, 0.0f, 0.0f), 1.0f, &first);
    EXPECT_EQ(1, first.CountOf(pObject));
    EXPECT_EQ(1, m_Octree.GetProcessCount());
    // 65,535 queries that miss it bring the 16-bit count round again; the first object's stamp
    // would then equal a live one and the object would be skipped.
    CountingResult miss;
    for (int i = 0; i < 65535; ++i)
    {
        m_Octree.Process(Vector(-3000.0f, 0.0f, 0.0f), 1.0f, &miss);
        ASSERT_NE(0, m_Octree.GetProcessCount());
    }
    EXPECT_TRUE(miss.m_Counts.empty());
    // The count was 1 after the first query and 65,535 after 65,534 misses; the last miss steps
    // over 0 and lands on 1.
    EXPECT_EQ(1, m_Octree.GetProcessCount());
    CountingResult again;
    m_Octree.Process(Vector(10.0f, 0.0f, 0.0f), 1.0f, &again);
    EXPECT_EQ(1, again.CountOf(pObject));
}

TEST_F(OctreeTest, RecordsGrowBySixtyFourUpToTheIndexLimit)
{
    // Four megabytes of records: more than the test's engine heap holds.
    AllocationScope scope("Debug", "OctreeTest");
    // Replaces the tree from SetUp with one that starts a single growth step of 64 below the
    // limit: 65,472 - 64 = 65,408 records.
    m_Octree.Create(Octree::MAX_OBJECTS - 64, Vector(150.0f, 150.0f, 150.0f), Vector(5000.0f, 5000.0f, 5000.0f), 64);
    // One renderable is added again and again; each Add uses up a record of its own, so the
    // records fill without making thousands of objects.
    TestRenderable piled(Vector(1234.5f, 2345.5f, 3456.5f), Vector(0.1f, 0.1f, 0.1f));
    for (int i = 0; i < Octree::MAX_OBJECTS - 64; ++i)
        ASSERT_TRUE(m_Octree.Add(&piled));
    EXPECT_EQ(Octree::MAX_OBJECTS - 64, m_Octree.GetMaxObjectCount());
    // The first of these finds all 65,408 records taken and makes the store grow; the rest fill
    // the new ones.
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(m_Octree.Add(&piled));
    EXPECT_EQ(Octree::MAX_OBJECTS, m_Octree.GetMaxObjectCount());
    // Shows that growing was quiet, so the assert expected below can come only from the refused
    // Add.
    ExpectNoAssert();
    // With no record left Add returns false, unlike for an object outside the root, and the
    // capacity stays as it was.
    EXPECT_FALSE(m_Octree.Add(&piled));
    ExpectAssert("all 65472 object records are in use");
    EXPECT_EQ(Octree::MAX_OBJECTS, m_Octree.GetMaxObjectCount());
}
