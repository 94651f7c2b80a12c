/*
 * Drives single camera behaviours by hand, without an entity, and checks how a blend carries the
 * camera from where it was to where the behaviour wants it. SwitchOn sets the kind and rate of the
 * blend; each Tick then puts the target into the camera, and the base class replaces it with a mix
 * of start and target. The step times are mostly chosen so that the blend amount comes out as a
 * round number. The fixture's camera and behaviour are shared by the blend tests, so SwitchOn has
 * to come before the ticks it is meant to govern.
 */
#include "Tools/Engine/Camera/CameraBehavior.h"

#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Camera/CameraModifier.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/DebugOverlay.h"
#include "Tools/Engine/Foundation/Filter.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/ResourceSystemReset.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
/// Places the camera at its target each tick, then runs the base's modifiers and blend.
class PlacingBehavior : public CameraBehavior
{
public:
    void Tick(float deltaSeconds) override
    {
        m_pCamera->SetWorldMatrix(m_Target);
        // The mode decides which target is written, because setting a field of view on an
        // orthographic camera asserts.
        if (m_pCamera->IsOrthographic())
            m_pCamera->SetOrthographicDimensions(m_TargetWidth, m_TargetHeight);
        else
            m_pCamera->SetFOV(m_TargetFov);
        CameraBehavior::Tick(deltaSeconds);
    }
    Matrix m_Target = Math::IdentityMatrix;
    float m_TargetWidth = 8.0f;
    float m_TargetHeight = 4.5f;
    float m_TargetFov = 1.0f;
};

// Counts its updates and leaves the camera alone, so it can be attached without disturbing the
// blend values under test.
class CountingModifier : public CameraModifier
{
public:
    CountingModifier() : CameraModifier("Counting") {}
    void Update(float, Camera*) override { ++m_Updates; }
    void Stop() override {}
    int m_Updates = 0;
};

class CameraBehaviorTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        Thread::SetMainThreadId(Thread::GetCurrentThreadId());
        ResourceSystem::Instance()->Init();
        CameraBehavior::Register();
        // A fixed 16:9 aspect ratio, so the camera needs no render system. The hook is global and
        // has to be cleared again in TearDown, or it would leak into other tests.
        g_CameraHooks.m_pGetAspectRatio = [] { return 16.0f / 9.0f; };
        m_Camera.SetMode(Camera::Mode_Perspective);
        m_Camera.SetPosition(Vector(0.0f, 0.0f, -10.0f));
        ASSERT_TRUE(m_Behavior.Init(&m_Camera, "Placing"));
        // Only x is set away from zero, but the camera starts at z = -10, so a blend moves it on
        // two axes: x from 0 to 10 and z from -10 to 0.
        m_Behavior.m_Target.SetTranslation(Vector(10.0f, 0.0f, 0.0f));
    }
    void TearDown() override
    {
        // The behaviour is released while the resource system is still running; stopping the
        // system comes last.
        m_Behavior.Uninit();
        g_CameraHooks.m_pGetAspectRatio = nullptr;
        AssertCaptureTest::TearDown();
        StopResourceSystem();
    }

    float CameraX() const { return m_Camera.GetWorldMatrix().GetTranslation().GetX(); }

    Camera m_Camera;
    PlacingBehavior m_Behavior;
};

TEST_F(CameraBehaviorTest, FilteredBlendEndsOnTheFirstTickPastTheThreshold)
{
    const float dt = 1.0f / 60.0f;
    m_Behavior.SwitchOn(0, BlendType_Filtered, 0.3f);
    m_Behavior.Tick(dt);
    EXPECT_FLOAT_EQ(dt / 0.3f, m_Behavior.GetLastBlendAmount());

    // The same one-pole filter, run by hand, tells which tick passes 0.99999.
    float expected = dt / 0.3f;
    int expectedTicks = 1;
    // A step closes dt / 0.3, here 1/18, of the remaining gap, so the amount creeps towards 1
    // without landing on it; passing the threshold takes about 200 ticks. A value equal to the
    // threshold does not yet count as past it.
    while (!(expected > 0.99999f))
    {
        expected = expected + (dt / 0.3f) * (1.0f - expected);
        ++expectedTicks;
    }
    int ticks = 1;
    // The limit of 10000 turns a blend that never ends into a failed check instead of a hanging
    // test.
    while (m_Behavior.GetLastBlendAmount() < 1.0f && ticks < 10000)
    {
        m_Behavior.Tick(dt);
        ++ticks;
    }
    EXPECT_EQ(expectedTicks, ticks);
    // Past the threshold the amount and the filter are set to exactly 1, which is why the camera
    // can be compared with its target without a tolerance.
    EXPECT_EQ(1.0f, m_Behavior.GetLastBlendAmount());
    EXPECT_EQ(1.0f, m_Behavior.GetSwitchFilter()->GetValue());
    EXPECT_EQ(10.0f, CameraX());
}

TEST_F(CameraBehaviorTest, LinearBlendPassesItsMidpointAtAQuarterSecond)
{
    // Read before the blend starts, because afterwards the camera holds the mixed value.
    float startFov = 0.0f;
    m_Camera.GetFOV(&startFov);
    m_Behavior.m_TargetFov = 0.5f;
    m_Behavior.SwitchOn(0, BlendType_Linear, 2.0f);
    m_Behavior.Tick(0.125f);
    m_Behavior.Tick(0.125f);
    // For a linear blend the rate is the amount gained per second: 2 * 0.125 = 0.25 a tick, so 0.5
    // after two. That puts x halfway from 0 to 10 and z halfway from -10 to 0.
    EXPECT_EQ(0.5f, m_Behavior.GetLastBlendAmount());
    Vector position;
    m_Camera.GetPosition(&position);
    EXPECT_FLOAT_EQ(5.0f, position.GetX());
    EXPECT_FLOAT_EQ(-5.0f, position.GetZ());
    float fov = 0.0f;
    m_Camera.GetFOV(&fov);
    EXPECT_FLOAT_EQ(0.5f * (startFov + 0.5f), fov);

    m_Behavior.Tick(0.25f);
    EXPECT_EQ(1.0f, m_Behavior.GetLastBlendAmount());
    EXPECT_EQ(10.0f, CameraX());
    m_Camera.GetFOV(&fov);
    EXPECT_EQ(0.5f, fov);
}

TEST_F(CameraBehaviorTest, RateZeroFiltersWithATenthOfASecondAndNonePlacesAtOnce)
{
    m_Behavior.SwitchOn(0, BlendType_Filtered, 0.0f);
    // A time constant of zero would mean dividing the step by zero, so 0.1 takes its place. The
    // tick of 0.05 below then gives 0.05 / 0.1 = 0.5.
    EXPECT_EQ(0.1f, m_Behavior.GetSwitchFilter()->GetTimeConstant());
    EXPECT_EQ(0.0f, m_Behavior.GetSwitchFilter()->GetValue());
    m_Behavior.Tick(0.05f);
    EXPECT_FLOAT_EQ(0.5f, m_Behavior.GetLastBlendAmount());

    // Without a blend the rate of 0.3 has no effect: even a tick of 0.01 puts the camera right on
    // its target with an amount of 1.
    m_Behavior.SwitchOn(0, BlendType_None, 0.3f);
    m_Behavior.m_Target.SetTranslation(Vector(-3.0f, 0.0f, 0.0f));
    m_Behavior.Tick(0.01f);
    EXPECT_EQ(-3.0f, CameraX());
    EXPECT_EQ(1.0f, m_Behavior.GetLastBlendAmount());
    EXPECT_EQ(m_Camera.GetWorldMatrix(), m_Behavior.GetLastCalculatedCamera());
}

TEST_F(CameraBehaviorTest, APausedGameHoldsTheModifiersButNotTheBlend)
{
    CountingModifier modifier;
    m_Behavior.AddModifier(&modifier);
    m_Behavior.AddModifier(&modifier);
    // Adding the same modifier again is ignored; if it were listed twice, one tick would update it
    // twice.
    EXPECT_EQ(1, m_Behavior.GetModifiers().GetSize());
    m_Behavior.SwitchOn(0, BlendType_Linear, 2.0f);
    m_Behavior.Tick(0.125f);
    EXPECT_EQ(1, modifier.m_Updates);

    ResourceSystem::Instance()->Pause(true);
    m_Behavior.PauseTick(0.125f);
    EXPECT_EQ(1, modifier.m_Updates);
    // 0.25 from the tick and 0.25 from the pause tick: a switch made just before a pause still
    // runs to its end, while the modifier count stays at 1.
    EXPECT_EQ(0.5f, m_Behavior.GetLastBlendAmount());
    ResourceSystem::Instance()->Pause(false);
    m_Behavior.Tick(0.125f);
    EXPECT_EQ(2, modifier.m_Updates);
}

TEST_F(CameraBehaviorTest, OrthographicCamerasBlendTheirSizeNotTheirFieldOfView)
{
    m_Camera.SetMode(Camera::Mode_Orthographic);
    m_Camera.SetOrthographicDimensions(16.0f, 9.0f);
    m_Behavior.SwitchOn(0, BlendType_Linear, 2.0f);
    m_Behavior.Tick(0.25f);
    float width = 0.0f, height = 0.0f;
    m_Camera.GetDimensions(&width, &height);
    // The amount is 2 * 0.25 = 0.5, so the width is halfway from 16 to 8 and the height halfway
    // from 9 to 4.5.
    EXPECT_EQ(12.0f, width);
    EXPECT_EQ(6.75f, height);
    // Reading or setting a field of view here would have asserted.
    m_Behavior.Tick(0.25f);
    m_Camera.GetDimensions(&width, &height);
    EXPECT_EQ(8.0f, width);

    // A perspective camera keeps its orthographic size while its field of view blends.
    m_Camera.SetMode(Camera::Mode_Perspective);
    m_Behavior.SwitchOn(0, BlendType_Linear, 2.0f);
    m_Behavior.m_TargetFov = 0.25f;
    m_Behavior.Tick(0.25f);
    EXPECT_EQ(4.5f, m_Camera.GetOrthographicHeight());
}

TEST_F(CameraBehaviorTest, WarpMovesTheBlendStartWithTheWorld)
{
    m_Behavior.SwitchOn(0, BlendType_Linear, 2.0f);
    // One tick with an amount of 0.25 separates the two matrices: the start stays at (0, 0, -10),
    // while the camera was last placed at (2.5, 0, -7.5). The warp has to move both.
    m_Behavior.Tick(0.125f);
    // The first matrix is the inverse of the old frame, which stood at x = 1, and the second is
    // the new frame. Together they shift by (-1, 0, 100), so the start goes to (-1, 0, 90).
    Matrix fromInverse(Vector(-1.0f, 0.0f, 0.0f));
    Matrix to(Vector(0.0f, 0.0f, 100.0f));
    Vector lastStart = m_Behavior.GetLastCameraMatrix().GetTranslation();
    Vector lastPlaced = m_Behavior.GetLastCalculatedCamera().GetTranslation();
    m_Behavior.WarpCamera(fromInverse, to);
    EXPECT_EQ(lastStart + Vector(-1.0f, 0.0f, 100.0f), m_Behavior.GetLastCameraMatrix().GetTranslation());
    EXPECT_EQ(lastPlaced + Vector(-1.0f, 0.0f, 100.0f), m_Behavior.GetLastCalculatedCamera().GetTranslation());
}

TEST_F(CameraBehaviorTest, InitNeedsACameraAndTheInfoPageIsAddedOnce)
{
    PlacingBehavior second;
    EXPECT_FALSE(second.Init(nullptr, "A name longer than thirty-one characters"));
    // The name is stored, cut to 31 characters, even though Init fails for want of a camera.
    EXPECT_EQ(31u, std::strlen(second.GetBehaviorName()));
    second.Uninit();
    int pages = 0;
    DebugOverlay* pOverlay = DebugOverlay::Instance();
    for (int i = 0; i < pOverlay->GetNumPages(); ++i)
        pages += std::strcmp(pOverlay->GetPage(i)->GetName(), "CameraInfo") == 0;
    // Register and two Init calls have run by now, one of them failing, and the page must still be
    // there just once.
    EXPECT_EQ(1, pages);
}

TEST(FilterBlendHelpers, LinearlyInterpolateHoldsTheEnds)
{
    // The amount is held between 0 and 1. Unclamped, -0.5 would give 1 and 1.5 would give 5, both
    // outside the range from 2 to 4.
    EXPECT_EQ(2.0f, CameraBehavior::LinearlyInterpolate(-0.5f, 2.0f, 4.0f));
    EXPECT_EQ(3.0f, CameraBehavior::LinearlyInterpolate(0.5f, 2.0f, 4.0f));
    EXPECT_EQ(4.0f, CameraBehavior::LinearlyInterpolate(1.5f, 2.0f, 4.0f));
}
} // namespace
