// The side-scrolling, fly and debug orthographic cameras, the last two driven by a scripted remote.
#include "tests/Engine/Camera/CameraBehaviorsTestSupport.h"

#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Foundation/Filter.h"
#include "Tools/Engine/Input/CoreActionMaps.h"

namespace
{
// Camera behaviours advance in fixed steps of 1/60 s, and the results are compared with values
// worked out from the step length and each filter's time constant. The side-scrolling tests need
// no input: they place the camera, switch or reset behaviours and read the blend. The fly and
// debug tests load a remote script first, then follow every input frame with a camera tick, so the
// camera acts on that frame's keys. The fly camera is ticked directly; the debug camera runs
// through the behaviour entity, which must exist before a switch.
const float kDt = 1.0f / 60.0f;

using SideScrollingCameraTest = CameraBehaviorsTest;

TEST_F(SideScrollingCameraTest, AFilteredSwitchStartsFromZeroThoughResetEndedTheBlend)
{
    MakeEntity();
    // A loaded focal entity is what lets a reset end the blend. "Fly" serves only because its
    // handle has a resource behind it.
    m_pEntity->SetFocalEntity(m_pEntity->GetBehavior("Fly"), "SideScrolling", "Spine");
    // MakeEntity leaves "SideScrolling" current, so the test leaves it first to make the later
    // switch a real change.
    m_pEntity->SetCurrentBehavior("DebugOrtho");
    m_Camera.SetPosition(Vector(0.0f, 0.0f, -10.0f));
    ASSERT_TRUE(m_pEntity->SetCurrentBehavior("SideScrolling", 1, BlendType_Filtered, 0.5f));
    // The scripts place the camera; the blend starts from where it was.
    m_Camera.SetPosition(Vector(10.0f, 0.0f, -10.0f));
    m_pSideScrolling->Tick(kDt);
    // One step of a 0.5 s filter is (1/60) / 0.5 = 0.0333, so the camera has gone from x = 0 to 10
    // * 0.0333 = 0.333. Had the filter kept a value of 1, it would already stand at 10.
    EXPECT_FLOAT_EQ(kDt / 0.5f, m_pSideScrolling->GetLastBlendAmount());
    EXPECT_FLOAT_EQ(10.0f * kDt / 0.5f, CameraPosition().GetX());
}

TEST_F(SideScrollingCameraTest, ANullBoneClearsTheBone)
{
    MakeEntity();
    ResourceHandle* pHero = m_pEntity->GetBehavior("Fly");
    m_pSideScrolling->SetFocalEntity(pHero, "A_bone_name_longer_than_thirty_one_characters");
    // The name is cut to its first 31 characters.
    EXPECT_STREQ("A_bone_name_longer_than_thirty_", m_pSideScrolling->GetFocalBone());
    m_pSideScrolling->SetFocalEntity(pHero, nullptr);
    EXPECT_EQ(pHero, m_pSideScrolling->GetFocalEntity());
    EXPECT_STREQ("", m_pSideScrolling->GetFocalBone());
}

TEST_F(SideScrollingCameraTest, ResetBehaviorsEndsTheBlendOnlyWithALoadedFocalEntity)
{
    MakeEntity();
    m_pEntity->SetCurrentBehavior("DebugOrtho");
    m_pEntity->SetCurrentBehavior("SideScrolling", 1, BlendType_Filtered, 0.5f);
    // The handle exists although nothing is loaded under this ID, which gives the middle case
    // below.
    ResourceHandle* pAbsent = ResourceSystem::Instance()->GetHandle(ResourceID("NotLoadedHero"));

    struct Case
    {
        const char* pName;
        ResourceHandle* pFocus;
        float filterValue;
    };
    // The loaded case comes last because it leaves the filter at 1, and nothing in the loop starts
    // another blend.
    const Case cases[] = {
        {"no focus", nullptr, 0.0f},
        {"focus not loaded", pAbsent, 0.0f},
        {"focus loaded", m_pEntity->GetBehavior("Fly"), 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        m_pSideScrolling->SetFocalEntity(c.pFocus, nullptr);
        m_pEntity->ResetBehaviors();
        EXPECT_EQ(c.filterValue, m_pSideScrolling->GetSwitchFilter()->GetValue());
    }
    m_pSideScrolling->SetFocalEntity(nullptr, nullptr);
    // GetHandle gave the test a reference of its own to release.
    pAbsent->Release();
}

// Runs a fly camera of its own on the shared test camera, with no behaviour entity. Start has to
// come before Frame, since it creates the input that Frame advances.
class FlyCameraTest : public CameraBehaviorsTest
{
protected:
    void SetUp() override
    {
        CameraBehaviorsTest::SetUp();
        m_Camera.SetMode(Camera::Mode_Perspective);
    }
    void TearDown() override
    {
        // Goes before the base class's TearDown, which destroys the input system and stops the
        // resource system.
        m_Fly.Uninit();
        CameraBehaviorsTest::TearDown();
    }
    void Start(const char* script)
    {
        StartInput(script);
        ASSERT_TRUE(m_Fly.Init(&m_Camera, "Fly"));
        m_Fly.SwitchOn(1, BlendType_None, 0.3f);
    }
    void Frame()
    {
        InputFrame(kDt);
        m_Fly.Tick(kDt);
    }
    // Holds the script's input for 300 frames, or 5 s, so the pitch has time to reach its limit. A
    // positive pitch looks down: at 0.499 pi the view's y is about -0.999995.
    void ExpectPitchStops(const char* script, float pitch)
    {
        Start(script);
        for (int frame = 0; frame < 300; ++frame)
            Frame();
        EXPECT_EQ(pitch, m_Fly.GetPitch());
        Vector look;
        m_Camera.GetDirection(&look);
        EXPECT_NEAR(-Math::Sin(pitch), look.GetY(), 1e-5f);
    }
    FlyCamera m_Fly;
};

TEST_F(FlyCameraTest, WithoutARemoteItKeepsItsLastInputs)
{
    Start("0 0 extension nunchuk\n0 0 - stick=0,1\n10 0 disconnect\n");
    // Zero is not where the target starts, so the first difference is no true step. The checks use
    // steps 5 and 19, on either side of the disconnect at 10.
    float lastZ = 0.0f;
    std::vector<float> steps;
    for (int frame = 0; frame < 20; ++frame)
    {
        Frame();
        steps.push_back(m_Fly.GetCurrentTargetPosition().GetZ() - lastZ);
        lastZ = m_Fly.GetCurrentTargetPosition().GetZ();
    }
    // Shows that the remote really went, so the later steps ran without one.
    EXPECT_EQ(0, m_pInput->GetNumAttachedDevices(VIDevice_Joystick));
    // Forward along +z at a steady step, before and after the remote went.
    ASSERT_GT(steps[5], 0.0f);
    EXPECT_NEAR(steps[5], steps.back(), 1e-4f);
    EXPECT_EQ(0.0f, m_Fly.GetCurrentTargetPosition().GetX());
}

TEST_F(FlyCameraTest, ZoomStopsAtFortyDegreesAndTheViewFollowsAtOnce)
{
    Start("0 0 plus\n");
    float fov = 0.0f;
    for (int frame = 0; frame < 180; ++frame)
    {
        Frame();
        // A frame is longer than the 0.01 s time constant, so the view lands on the target.
        m_Camera.GetFOV(&fov);
        ASSERT_EQ(m_Fly.GetNewFOV(), fov) << frame;
    }
    EXPECT_EQ(Math::DegreesToRadians(40.0f), m_Fly.GetNewFOV());
}

// B enables the look; the pointer at the bottom edge looks down, at the top up.
TEST_F(FlyCameraTest, PitchStopsShortOfStraightDown)
{
    // 0.499 pi is 89.82 degrees, 0.18 short of vertical.
    ExpectPitchStops("0 0 b ptr=0,1\n", 0.499f * Math::PI);
}

TEST_F(FlyCameraTest, PitchStopsShortOfStraightUp)
{
    ExpectPitchStops("0 0 b ptr=0,-1\n", -0.499f * Math::PI);
}

TEST_F(FlyCameraTest, LookingStraightDownItMovesTowardTheTopOfTheView)
{
    // With the view along -y, forward has no horizontal part. The view's up vector, +z, is then
    // the direction the stick should move the target.
    m_Camera.SetOrientation(Vector(0.0f, -1.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f));
    Start("0 0 extension nunchuk\n0 0 - stick=0,1\n");
    const Vector start = m_Fly.GetCurrentTargetPosition();
    // Ends at the first movement, with ten frames allowed for the input to arrive. The orientation
    // is set again each time so that every tick starts from straight down.
    for (int frame = 0; frame < 10 && m_Fly.GetCurrentTargetPosition().GetZ() == start.GetZ(); ++frame)
    {
        m_Camera.SetOrientation(Vector(0.0f, -1.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f));
        Frame();
    }
    EXPECT_GT(m_Fly.GetCurrentTargetPosition().GetZ(), start.GetZ());
    EXPECT_EQ(start.GetX(), m_Fly.GetCurrentTargetPosition().GetX());
    EXPECT_EQ(start.GetY(), m_Fly.GetCurrentTargetPosition().GetY());
}

using DebugOrthoCameraTest = CameraBehaviorsTest;

TEST_F(DebugOrthoCameraTest, TheDPadPansAndBDoublesTheStep)
{
    StartInput("0 0 dp_right\n20 0 dp_right+b\n40 0 dp_up\n");
    MakeEntity();
    ASSERT_TRUE(m_pEntity->SetCurrentBehavior("DebugOrtho"));
    std::vector<Vector> moves;
    Vector last = CameraPosition();
    for (int frame = 0; frame < 50; ++frame)
    {
        InputFrame(kDt);
        m_pEntity->Tick(kDt);
        moves.push_back(CameraPosition() - last);
        last = CameraPosition();
    }
    // The target moves a world unit a tick (two with B); the camera follows it through its filter.
    const float k = kDt / 0.1f;
    // k is (1/60) / 0.1 = 0.1667, so a one-unit step moves the camera 0.1667 and a two-unit step
    // 0.3333. Ticks 10, 30 and 48 each lie well inside one stretch of the script.
    EXPECT_NEAR(k, moves[10].GetX(), 1e-5f);
    EXPECT_EQ(0.0f, moves[10].GetY());
    EXPECT_NEAR(2.0f * k, moves[30].GetX(), 1e-5f);
    EXPECT_NEAR(k, moves[48].GetY(), 1e-5f);
    // Exactly zero: no sideways lag from the earlier pan is left over.
    EXPECT_EQ(0.0f, moves[48].GetX());
    EXPECT_STREQ("DebugOrtho", m_pEntity->GetCurrentBehaviorName());
}

// A joins 1 and 2 at frame 10, is let go at 15 and returns at 20. The first press enters the debug
// camera and must not leave it; the gap allows the second press to do so, hence the expected 2. A
// result of 1 would mean an immediate return, and -1 no return at all.
TEST_F(DebugOrthoCameraTest, TheExitCombinationWorksOnlyAfterATickWithoutIt)
{
    StartInput("0 0 1+2\n10 0 1+2+a\n15 0 1+2\n20 0 1+2+a\n");
    MakeEntity();
    int presses = 0;
    int restoredAt = -1;
    for (int frame = 0; frame < 30 && restoredAt < 0; ++frame)
    {
        InputFrame(kDt);
        if (g_KeyMap_TestButton_A_Button.WasKeyPressed(VIDevice_Any, 0))
        {
            // Switched to on the tick the keys are pressed: they must not switch straight back.
            if (++presses == 1)
            {
                ASSERT_TRUE(m_pEntity->SetCurrentBehavior("DebugOrtho"));
            }
        }
        m_pEntity->Tick(kDt);
        // The entity starts in "SideScrolling", so the name counts as a return only after the
        // first press.
        if (presses > 0 && std::string("SideScrolling") == m_pEntity->GetCurrentBehaviorName())
            restoredAt = presses;
    }
    EXPECT_EQ(2, restoredAt);
    EXPECT_STREQ("DebugOrtho", m_pEntity->GetPreviousBehaviorName());
}
} // namespace
