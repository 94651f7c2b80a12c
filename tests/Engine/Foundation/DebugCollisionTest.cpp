/*
 * Checks how collision markers are recorded, aged, drawn and removed. The fixture replaces the
 * display hooks with functions that read the variables below, so a test controls the switches and
 * the frame time. Frame then runs one render pass and counts arrows in the debug graphics buffer.
 * DebugGraphics and the hooks are global, so each test sets them up before drawing and resets them
 * afterwards.
 */
#include "tests/Support/AssertCapture.h"

#include "Tools/Engine/Foundation/DebugCollision.h"
#include "Tools/Engine/Foundation/DebugDisplayHooks.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"

#include <cstring>

namespace
{
// The hooks capture nothing, so they reach their test values through these variables. SetUp
// restores them all, because a test may leave them changed.
bool s_RenderContactPoints = true;
bool s_RenderCollision = false;
float s_DeltaSeconds = 0.0f;
int s_CollisionShapeCalls = 0;

bool GetRegistryBool(const char* key, const char* value, bool defaultValue)
{
    // Checks the key on each lookup, and an unknown value name fails the test instead of quietly
    // returning the default.
    EXPECT_STREQ(key, "Debug\\Collision");
    if (std::strcmp(value, "RenderContactPoints") == 0)
        return s_RenderContactPoints;
    if (std::strcmp(value, "RenderCollision") == 0)
        return s_RenderCollision;
    ADD_FAILURE() << "unexpected registry value " << value;
    return defaultValue;
}
} // namespace

class DebugCollisionTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        s_RenderContactPoints = true;
        s_RenderCollision = false;
        s_DeltaSeconds = 0.0f;
        s_CollisionShapeCalls = 0;
        g_DebugDisplayHooks.m_pGetRegistryBool = GetRegistryBool;
        g_DebugDisplayHooks.m_pGetDeltaSeconds = [] { return s_DeltaSeconds; };
        g_DebugDisplayHooks.m_pRenderCollisionShapes = [] { ++s_CollisionShapeCalls; };
        DebugGraphics::Instance()->Init();
    }
    void TearDown() override
    {
        DebugGraphics::Instance()->Uninit();
        // The hook table is global, so the default one goes back in before another test can run
        // with these functions.
        g_DebugDisplayHooks = DebugDisplayHooks();
        AssertCaptureTest::TearDown();
    }

    /// One frame: a fresh debug-graphics buffer, then the markers' pass; returns the arrows drawn.
    int Frame(float dt)
    {
        s_DeltaSeconds = dt;
        DebugGraphics* pGraphics = DebugGraphics::Instance();
        pGraphics->SetupRenderEvent();
        m_Markers.Render();
        const DebugGraphics::Graphics& buffer = pGraphics->GetGraphics(pGraphics->GetCurrentGraphicsIndex());
        // An arrow is five segments of two vertices, so 10 vertices count as one arrow and 250 as
        // 25.
        return buffer.m_CurrentVertexIndex / (2 * 5);
    }

    // A member of the fixture and not the shared instance, so each test starts with an empty
    // marker list.
    DebugCollision m_Markers;
};

TEST_F(DebugCollisionTest, NothingIsRecordedWhileTheSwitchIsOff)
{
    s_RenderContactPoints = false;
    m_Markers.Add(Math::ZeroVector, Math::YVector, 1.0f, 0xFFFFFFFF);
    m_Markers.OnCollisionDetected(Math::ZeroVector, Math::YVector);
    EXPECT_EQ(m_Markers.GetNumMarkers(), 0);
}

TEST_F(DebugCollisionTest, CollisionEventGivesARedMarkerForOneSecond)
{
    m_Markers.OnCollisionDetected(Vector(1, 2, 3), Vector(0, 0, 1));
    ASSERT_EQ(m_Markers.GetNumMarkers(), 1);
    const DebugCollision::CollisionMarker& marker = m_Markers.GetMarker(0);
    EXPECT_EQ(marker.mark, Vector(1, 2, 3));
    EXPECT_EQ(marker.normal, Vector(0, 0, 1));
    EXPECT_EQ(marker.time, 1.0f);
    EXPECT_EQ(marker.color, 0xFFFF0000u);

    // Drawn as a unit arrow along the normal in the marker's colour.
    ASSERT_EQ(Frame(0.25f), 1);
    const DebugGraphics* pGraphics = DebugGraphics::Instance();
    const DebugGraphicsVertex* pVertices = pGraphics->GetGraphics(pGraphics->GetCurrentGraphicsIndex()).m_pVertices;
    EXPECT_TRUE(pVertices[0].position.IsApproximatelyEqualTo(Vector(1, 2, 3), 1e-5f));
    // The tip is the contact point plus the normal: (1, 2, 3) + (0, 0, 1) = (1, 2, 4).
    EXPECT_TRUE(pVertices[1].position.IsApproximatelyEqualTo(Vector(1, 2, 4), 1e-5f));
    EXPECT_EQ(pVertices[0].color, 0xFFFF0000u);
}

TEST_F(DebugCollisionTest, MarkerIsDrawnUntilItsTimeRunsOut)
{
    m_Markers.Add(Math::ZeroVector, Math::YVector, 1.0f, 0xFF00FF00);
    // The time left goes 0.75, 0.5, 0.25, 0. The fourth frame brings it to zero and removes the
    // marker before drawing, so a marker of one second shows in three frames. Quarters are exact
    // in binary, so no rounding shifts the end.
    const int drawn[] = {1, 1, 1, 0, 0};
    for (int frame = 0; frame < 5; ++frame)
    {
        SCOPED_TRACE(frame);
        EXPECT_EQ(Frame(0.25f), drawn[frame]);
        EXPECT_EQ(m_Markers.GetNumMarkers(), drawn[frame]);
    }
}

TEST_F(DebugCollisionTest, MarkersExpiringTogetherAreRemovedInOnePass)
{
    m_Markers.Add(Vector(0, 0, 0), Math::YVector, 0.5f, 1);
    m_Markers.Add(Vector(1, 0, 0), Math::YVector, 1.0f, 2);
    // The last marker moves into the freed slot 0 and expires there in the same pass.
    m_Markers.Add(Vector(2, 0, 0), Math::YVector, 0.5f, 3);
    // Marker 1 expires and marker 3 takes slot 0; it expires too and marker 2 moves in, with 1.0 -
    // 0.5 left. A pass that stepped on after a removal would skip the marker just moved in. The
    // colours 1 to 3 only tell the markers apart.
    EXPECT_EQ(Frame(0.5f), 1);
    ASSERT_EQ(m_Markers.GetNumMarkers(), 1);
    EXPECT_EQ(m_Markers.GetMarker(0).color, 2u);
    EXPECT_EQ(m_Markers.GetMarker(0).time, 0.5f);
}

TEST_F(DebugCollisionTest, ZeroFrameTimeKeepsMarkersDrawn)
{
    m_Markers.Add(Math::ZeroVector, Math::YVector, 1.0f, 1);
    for (int frame = 0; frame < 100; ++frame)
        ASSERT_EQ(Frame(0.0f), 1);
    EXPECT_EQ(m_Markers.GetMarker(0).time, 1.0f);
}

TEST_F(DebugCollisionTest, SwitchingOffFreezesTheMarkers)
{
    m_Markers.Add(Math::ZeroVector, Math::YVector, 1.0f, 1);
    EXPECT_EQ(Frame(0.5f), 1);
    s_RenderContactPoints = false;
    // While the switch is off the markers are neither drawn nor aged, so even a frame of five
    // seconds leaves the 0.5 untouched.
    EXPECT_EQ(Frame(0.5f), 0);
    EXPECT_EQ(Frame(5.0f), 0);
    ASSERT_EQ(m_Markers.GetNumMarkers(), 1);
    EXPECT_EQ(m_Markers.GetMarker(0).time, 0.5f);
    s_RenderContactPoints = true;
    EXPECT_EQ(Frame(0.25f), 1);
    EXPECT_EQ(Frame(0.25f), 0);
    EXPECT_EQ(m_Markers.GetNumMarkers(), 0);
}

TEST_F(DebugCollisionTest, ListGrowsPastItsFirstCapacity)
{
    EXPECT_EQ(m_Markers.GetMarkers().GetCapacity(), 10);
    for (int i = 0; i < 25; ++i)
    {
        // The expected capacity comes from integer division: i = 9 gives 10, i = 10 gives 20 and i
        // = 24 gives 30.
        m_Markers.Add(Vector((float)i, 0, 0), Math::YVector, 1.0f, (unsigned int)i);
        // Grows by ten at a time.
        EXPECT_EQ(m_Markers.GetMarkers().GetCapacity(), 10 * (i / 10 + 1));
    }
    ASSERT_EQ(m_Markers.GetNumMarkers(), 25);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(m_Markers.GetMarker(i).color, (unsigned int)i);
    EXPECT_EQ(Frame(0.5f), 25);
}

TEST_F(DebugCollisionTest, CollisionShapesFollowTheirSwitch)
{
    s_CollisionShapeCalls = 0;
    Frame(0.1f);
    EXPECT_EQ(s_CollisionShapeCalls, 0);
    s_RenderCollision = true;
    // Contact points are off here, so the shapes must be drawn on their own switch alone.
    s_RenderContactPoints = false;
    Frame(0.1f);
    EXPECT_EQ(s_CollisionShapeCalls, 1);
}

TEST_F(DebugCollisionTest, InstanceIsOneObject)
{
    EXPECT_EQ(DebugCollision::Instance(), DebugCollision::Instance());
}
