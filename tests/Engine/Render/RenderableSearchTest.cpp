/*
 * Checks which renderables a RenderableSearch reports for a camera or a sphere, and which ones
 * occlusion planes take away. Objects are placed mostly around the z axis, Process is run, and
 * RecordingResult counts the reports. Counts add up over calls, so a test clears the result
 * between runs unless it wants the sum. The occluder tests move the camera from one side of the
 * plane to the other, because the side decides whether a one-sided plane hides things.
 */
#include "Tools/Engine/Render/RenderableSearch.h"

#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Render/OcclusionPlaneComponent.h"
#include "tests/Engine/Render/RenderTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class RenderableSearchTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        m_Search.Init(1024, Vector(150.0f, 150.0f, 150.0f), Vector(5000.0f, 5000.0f, 5000.0f));
        // The view is 90 degrees wide and square, so at z = 50 it reaches 50 to each side; the
        // clip planes lie at 1 and 1000.
        MakeCamera(&m_Camera, Math::ZeroVector, Math::ZVector);
    }
    void TearDown() override
    {
        m_Search.Uninit();
        RenderTest::TearDown();
    }

    RenderableSearch m_Search;
    Camera m_Camera;
    RecordingResult m_Result;
};

/// An occluder at z = 0 facing +z, 20 wide and high.
void PlaceOccluder(OcclusionPlaneComponent* pPlane, int bidirectional)
{
    // Extents are half sizes, and the identity placement gives the +z look axis.
    pPlane->SetPlacement(Math::IdentityMatrix, Vector(10.0f, 10.0f, 0.0f), bidirectional);
}
} // namespace

TEST_F(RenderableSearchTest, EachRenderTypeIsFiledOnceAndRemovedQuietly)
{
    TestRenderable fixed(Vector(0.0f, 0.0f, 50.0f));
    TestRenderable moving(Vector(5.0f, 0.0f, 50.0f), Vector(1.0f, 1.0f, 1.0f), Renderable::RenderType_Dynamic);
    TestRenderable overlay(Vector(0.0f, 0.0f, -50.0f), Vector(1.0f, 1.0f, 1.0f), Renderable::RenderType_AlwaysVisible);
    // Adding the same three a second time must not file them again, so the list and the search
    // both still give 3.
    for (int twice = 0; twice < 2; ++twice)
        for (TestRenderable* p : {&fixed, &moving, &overlay})
            m_Search.AddRenderable(p);
    ContainerList<Renderable*> all(8);
    m_Search.GetRenderables(&all);
    EXPECT_EQ(3, all.GetSize());
    m_Search.Process(&m_Camera, &m_Result, 0);
    EXPECT_EQ(3, m_Result.m_Total);

    TestRenderable stranger;
    m_Search.RemoveRenderable(&stranger);
    m_Search.RemoveRenderable(&moving);
    m_Search.RemoveRenderable(&moving);
    m_Result.Clear();
    m_Search.Process(&m_Camera, &m_Result, 0);
    EXPECT_EQ(2, m_Result.m_Total);
    EXPECT_EQ(0, m_Result.CountOf(&moving));

    m_Search.RemoveAllRenderables();
    m_Result.Clear();
    m_Search.Process(&m_Camera, &m_Result, 0);
    EXPECT_EQ(0, m_Result.m_Total);
    EXPECT_FALSE(m_Search.IsRegistered(&fixed));
}

TEST_F(RenderableSearchTest, AlwaysVisibleIsReportedBehindTheCameraAndTheOthersAreCulled)
{
    TestRenderable fixed(Vector(0.0f, 0.0f, -50.0f));
    TestRenderable moving(Vector(0.0f, 0.0f, -50.0f), Vector(1.0f, 1.0f, 1.0f), Renderable::RenderType_Dynamic);
    TestRenderable overlay(Vector(0.0f, 0.0f, -50.0f), Vector(1.0f, 1.0f, 1.0f), Renderable::RenderType_AlwaysVisible);
    TestRenderable seen(Vector(0.0f, 0.0f, 50.0f), Vector(1.0f, 1.0f, 1.0f), Renderable::RenderType_Dynamic);
    for (TestRenderable* p : {&fixed, &moving, &overlay, &seen})
        m_Search.AddRenderable(p);
    m_Search.Process(&m_Camera, &m_Result, 0);
    EXPECT_EQ(0, m_Result.CountOf(&fixed));
    EXPECT_EQ(0, m_Result.CountOf(&moving));
    EXPECT_EQ(1, m_Result.CountOf(&overlay));
    // Reading with [] makes a missing entry of 0, so the count above is what proves that the
    // report came; this line then shows that it carried flag 0.
    EXPECT_EQ(0, m_Result.m_FullyVisible[&overlay]);
    EXPECT_EQ(1, m_Result.m_FullyVisible[&seen]);
}

TEST_F(RenderableSearchTest, SphereQueryMeetsTouchingSpheres)
{
    // Spheres of radius 6 (the boxes' extents give the radius) against a query of radius 4 at x = 10.
    const Vector extents(6.0f, 0.0f, 0.0f);
    TestRenderable touching(Math::ZeroVector, extents);
    // Touching counts as meeting: from x = 10 to x = 0 is exactly 6 + 4. This one is 10.01 away
    // and just misses.
    TestRenderable apart(Vector(-0.01f, 0.0f, 0.0f), extents, Renderable::RenderType_Dynamic);
    TestRenderable touchingDynamic(Vector(20.0f, 0.0f, 0.0f), extents, Renderable::RenderType_Dynamic);
    // Lies 490 from the query's centre, yet is reported all the same because of its type.
    TestRenderable overlay(Vector(500.0f, 0.0f, 0.0f), extents, Renderable::RenderType_AlwaysVisible);
    for (TestRenderable* p : {&touching, &apart, &touchingDynamic, &overlay})
        m_Search.AddRenderable(p);
    m_Search.Process(Vector(10.0f, 0.0f, 0.0f), 4.0f, &m_Result);
    EXPECT_EQ(1, m_Result.CountOf(&touching));
    EXPECT_EQ(0, m_Result.CountOf(&apart));
    EXPECT_EQ(1, m_Result.CountOf(&touchingDynamic));
    EXPECT_EQ(1, m_Result.CountOf(&overlay));
    for (const auto& entry : m_Result.m_FullyVisible)
        EXPECT_EQ(0, entry.second);
}

TEST_F(RenderableSearchTest, UnknownRenderTypeAssertsAndIsFiledNowhere)
{
    TestRenderable odd;
    odd.SetRenderType(static_cast<Renderable::RenderType>(7));
    m_Search.AddRenderable(&odd);
    ExpectAssert("Unrecognized render type 7");
    // The renderable is entered as registered though the search does not report it, so it still
    // has to be removed; the removal meets the same unknown type and asserts again.
    EXPECT_TRUE(m_Search.IsRegistered(&odd));
    m_Search.Process(&m_Camera, &m_Result, 0);
    EXPECT_EQ(0, m_Result.m_Total);
    m_Search.RemoveRenderable(&odd);
    ExpectAssert("Unrecognized render type 7");
}

TEST_F(RenderableSearchTest, FrozenSearchKeepsTheLastUnfrozenCamera)
{
    TestRenderable ahead(Vector(0.0f, 0.0f, 50.0f));
    m_Search.AddRenderable(&ahead);
    m_Search.Process(&m_Camera, &m_Result, 0);
    m_Search.SetFrozen(1);
    Camera turned;
    MakeCamera(&turned, Math::ZeroVector, Vector(0.0f, 0.0f, -1.0f));
    m_Search.Process(&turned, &m_Result, 0);
    // The result is not cleared: one report came before freezing and one more from the kept
    // camera, although the camera passed in looks away.
    EXPECT_EQ(2, m_Result.CountOf(&ahead));
    m_Search.SetFrozen(0);
    m_Search.Process(&turned, &m_Result, 0);
    // Unfrozen, the turned camera takes effect; the object is behind it and the sum stays at 2.
    EXPECT_EQ(2, m_Result.CountOf(&ahead));
}

TEST_F(RenderableSearchTest, OneSidedOccluderHidesOnlyFromBehindItsLookAxis)
{
    OcclusionPlaneComponent occluder;
    PlaceOccluder(&occluder, 0);
    m_Search.AddOcclusionPlane(&occluder);
    // Seen from z = -50, the plane's half width of 10 widens to 10 x 70 / 50 = 14 at z = 20, so
    // this box and the next, which ends at x = 3, lie wholly in its shadow.
    TestRenderable beyond(Vector(0.0f, 0.0f, 20.0f), Vector(1.0f, 1.0f, 1.0f));
    TestRenderable beyondDynamic(Vector(2.0f, 0.0f, 20.0f), Vector(1.0f, 1.0f, 1.0f), Renderable::RenderType_Dynamic);
    // The shadow at z = 20 reaches x = 14: this one sticks out of it.
    TestRenderable peeking(Vector(14.0f, 0.0f, 20.0f), Vector(1.0f, 1.0f, 1.0f));
    TestRenderable before(Vector(0.0f, 0.0f, -20.0f), Vector(1.0f, 1.0f, 1.0f));
    for (TestRenderable* p : {&beyond, &beyondDynamic, &peeking, &before})
        m_Search.AddRenderable(p);

    struct Case
    {
        float cameraZ;
        float lookZ;
        int beyondShown;
        int beforeShown;
    };
    const Case cases[] = {
        // Behind the plane (opposite its look axis): what lies beyond it is hidden.
        {-50.0f, 1.0f, 0, 1},
        // On its look side, or in its plane: it hides nothing.
        {50.0f, -1.0f, 1, 1},
        {0.0f, 1.0f, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cameraZ);
        MakeCamera(&m_Camera, Vector(0.0f, 0.0f, c.cameraZ), Vector(0.0f, 0.0f, c.lookZ));
        m_Result.Clear();
        m_Search.Process(&m_Camera, &m_Result, 0);
        EXPECT_EQ(c.beyondShown, m_Result.CountOf(&beyond));
        EXPECT_EQ(c.beyondShown, m_Result.CountOf(&beyondDynamic));
        // In the last case this one is missing because it lies behind the camera at the origin,
        // not because the plane hides it.
        EXPECT_EQ(c.beforeShown, m_Result.CountOf(&before));
        // The shadow that this one sticks out of exists just for the camera behind the plane.
        if (c.cameraZ < 0.0f)
        {
            EXPECT_EQ(1, m_Result.CountOf(&peeking));
        }
    }
}

TEST_F(RenderableSearchTest, BidirectionalOccluderHidesFromBothSides)
{
    OcclusionPlaneComponent occluder;
    PlaceOccluder(&occluder, 1);
    m_Search.AddOcclusionPlane(&occluder);
    TestRenderable positive(Vector(0.0f, 0.0f, 20.0f));
    TestRenderable negative(Vector(0.0f, 0.0f, -20.0f));
    m_Search.AddRenderable(&positive);
    m_Search.AddRenderable(&negative);
    // At side -1 the camera is at z = -50 looking along +z and loses the object at 20; at side 1
    // the picture is mirrored.
    for (float side : {-1.0f, 1.0f})
    {
        SCOPED_TRACE(side);
        MakeCamera(&m_Camera, Vector(0.0f, 0.0f, 50.0f * side), Vector(0.0f, 0.0f, -side));
        m_Result.Clear();
        m_Search.Process(&m_Camera, &m_Result, 0);
        EXPECT_EQ(side < 0.0f ? 0 : 1, m_Result.CountOf(&positive));
        EXPECT_EQ(side < 0.0f ? 1 : 0, m_Result.CountOf(&negative));
    }
    // Removed, it hides nothing.
    m_Search.RemoveOcclusionPlane(&occluder);
    // The camera is still the one from the last round, at z = 50, from which the negative object
    // was hidden.
    m_Result.Clear();
    m_Search.Process(&m_Camera, &m_Result, 0);
    EXPECT_EQ(1, m_Result.CountOf(&negative));
}

TEST_F(RenderableSearchTest, CustomFarClipBoundsHowFarBehindAnOccluderThingsHide)
{
    OcclusionPlaneComponent occluder;
    PlaceOccluder(&occluder, 0);
    MakeCamera(&m_Camera, Vector(0.0f, 0.0f, -50.0f), Math::ZVector);
    // The planes depend on the camera, so they are worked out again after a camera change, before
    // the occluder is questioned.
    occluder.CalculatePlanes(&m_Camera);
    ASSERT_TRUE(occluder.IsValid());
    TestRenderable distant(Vector(0.0f, 0.0f, 500.0f), Vector(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(1, occluder.OccludesRenderable(&distant));
    distant.SetCustomFarClip(100.0f);
    // The object is 550 from the camera, inside its far clip of 1000 but past the custom 100, so
    // it falls outside the hidden volume.
    EXPECT_EQ(0, occluder.OccludesRenderable(&distant));
    // The far plane is put back for the next renderable.
    distant.SetCustomFarClip(-1.0f);
    EXPECT_EQ(1, occluder.OccludesRenderable(&distant));
    // Beyond the camera's own far clip nothing is hidden.
    TestRenderable past(Vector(0.0f, 0.0f, 2000.0f), Vector(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(0, occluder.OccludesRenderable(&past));

    MakeCamera(&m_Camera, Vector(0.0f, 0.0f, 50.0f), Vector(0.0f, 0.0f, -1.0f));
    // The camera is now on the look side of a one-sided plane, which makes the plane invalid; a
    // query then asserts and answers 0.
    occluder.CalculatePlanes(&m_Camera);
    EXPECT_FALSE(occluder.IsValid());
    EXPECT_EQ(0, occluder.OccludesRenderable(&distant));
    ExpectAssert("OccludesRenderable was called on an invalid OcclusionPlane.");
}

TEST_F(RenderableSearchTest, DrawingOccludersAndTheOctreeAddsDebugLines)
{
    DebugGraphics* pGraphics = DebugGraphics::Instance();
    pGraphics->Init();
    OcclusionPlaneComponent occluder;
    PlaceOccluder(&occluder, 0);
    m_Search.AddOcclusionPlane(&occluder);
    MakeCamera(&m_Camera, Vector(0.0f, 0.0f, -50.0f), Math::ZVector);
    // The vertex index grows as lines are added, so comparing it before and after shows that
    // something was drawn without looking at the lines themselves.
    int before = pGraphics->GetGraphics(pGraphics->GetCurrentGraphicsIndex()).m_CurrentVertexIndex;
    m_Search.Process(&m_Camera, &m_Result, 1);
    int afterOccluders = pGraphics->GetGraphics(pGraphics->GetCurrentGraphicsIndex()).m_CurrentVertexIndex;
    EXPECT_GT(afterOccluders, before);
    RecordingResult ignored;
    // The octree takes a SearchableResult, so the recorder is wrapped; its reports are not checked
    // here, just the lines drawn.
    RenderableSearch::SearchableResult adapter(&ignored);
    m_Search.GetOctree()->Process(&m_Camera, &adapter, 1);
    EXPECT_GT(pGraphics->GetGraphics(pGraphics->GetCurrentGraphicsIndex()).m_CurrentVertexIndex, afterOccluders);
    pGraphics->Uninit();
}

TEST_F(RenderableSearchTest, RenderablesAreListedInTheOrderTheyWereAddedWhereverTheyLie)
{
    // Added from the highest address down and interleaved, so neither address order nor the
    // address-keyed table's bucket order matches the order of adding.
    TestRenderable pool[6];
    const int order[] = {5, 1, 4, 0, 3, 2};
    for (int index : order)
        m_Search.AddRenderable(&pool[index]);
    // Removal from the middle must close the gap without reordering: moving the last entry into it
    // would give 5, 1, 2, 0, 3.
    m_Search.RemoveRenderable(&pool[4]);
    ContainerList<Renderable*> listed(8);
    m_Search.GetRenderables(&listed);
    const int expected[] = {5, 1, 0, 3, 2};
    ASSERT_EQ(5, listed.GetSize());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(&pool[expected[i]], listed[i]) << i;
    m_Search.RemoveAllRenderables();
    for (TestRenderable& renderable : pool)
        EXPECT_FALSE(m_Search.IsRegistered(&renderable));
}
