// Boots the sample disc with a scripted remote and checks, frame by frame, what the game's actions
// answer: the key-binding file, the actions, the input system and the remote stand-in together.
#include "Platform/Console/OS.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/EngineInputHooks.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/DebugOverlay.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Input/CoreActionMaps.h"
#include "Tools/Engine/Input/InputSystem.h"
#include "tests/Engine/Core/EngineTestGameSystem.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/FreshProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
EngineTestGameSystem g_Game;

/// What the game sees of the accept action in one frame.
struct AcceptFrame
{
    bool m_Pressed;
    bool m_Down;
    bool m_Held;
    bool m_Released;
    float m_DownTime;
};

class EngineInputTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        // The engine starts once a process: run whole or repeated, the test boots it in a process of its own.
        m_RanElsewhere = RanCurrentTestInAFreshProcess();
        if (m_RanElsewhere)
            return;
        // One file a process: ctest runs this program's tests side by side, and a script truncated by
        // another test's set-up would read as no input at all.
        m_ScriptPath = std::string(VQ_TEST_OUTPUT) + "/EngineInput-" + std::to_string(getpid()) + ".txt";
        FILE* pFile = std::fopen(m_ScriptPath.c_str(), "w");
        ASSERT_NE(nullptr, pFile);
        // A pressed from retrace 10 to 40; 1 and 2 held, then the d-pad's right pressed and
        // released; the remote unplugged at 80 while A is held.
        std::fputs("0 0 -\n10 0 a\n40 0 -\n50 0 1+2\n55 0 1+2+dp_right\n60 0 -\n75 0 a\n80 0 disconnect\n", pFile);
        std::fclose(pFile);
        setenv("VQ_INPUT", m_ScriptPath.c_str(), 1);
        setenv("VQ_DISC", VQ_TEST_DISC, 1);
        Thread::SetMainThreadId(Thread::GetCurrentThreadId());
        OSTestSetManualClock(TRUE);
        m_pEngine = Engine::Instance();
        ASSERT_TRUE(m_pEngine->Init("Engine"));
    }

    /// One frame of 1/60 s.
    void Frame()
    {
        OSTestAdvanceTime(static_cast<OSTime>(OS_TIMER_CLOCK / 60));
        m_pEngine->Tick();
    }

    static AcceptFrame Accept()
    {
        return AcceptFrame{g_KeyMap_UI_Accept.WasKeyPressed(VIDevice_Any, 0),
                           g_KeyMap_UI_Accept.IsKeyDown(VIDevice_Any, 0), g_KeyMap_UI_Accept.IsKeyHeld(VIDevice_Any, 0),
                           g_KeyMap_UI_Accept.WasKeyReleased(VIDevice_Any, 0),
                           g_KeyMap_UI_Accept.GetKeyDownTime(VIDevice_Any, 0)};
    }

    Engine* m_pEngine = nullptr;
    ~EngineInputTest() override
    {
        if (!m_ScriptPath.empty())
            std::remove(m_ScriptPath.c_str());
    }

    std::string m_ScriptPath;
    /// Set when this process only ran the test in a fresh one: the body has nothing to check.
    bool m_RanElsewhere = false;
};

TEST_F(EngineInputTest, TheGameSeesTheScriptedRemoteThroughItsActions)
{
    if (m_RanElsewhere)
        return;
    // The sample disc binds the accept action to A on every remote, the pointer actions to the
    // pointer, the sticks to the Nunchuk's.
    EXPECT_EQ(VIJoystick_Button1, g_KeyMap_UI_Accept.GetDeviceData(3).m_Input);
    EXPECT_EQ(VIJoystick_Pointer, g_KeyMap_UI_Pointer.GetDeviceData(0).m_Input);
    EXPECT_EQ(VIJoystick_LeftStick_N, g_KeyMap_FlyCamera_Move.GetDeviceData(0).m_Input);
    EXPECT_EQ(VIJoystick_Button7, g_KeyMap_TestButton_Home_Button.GetDeviceData(0).m_Input);

    DebugOverlay* pOverlay = DebugOverlay::Instance();
    pOverlay->AddPage("EngineInputTest A");
    pOverlay->AddPage("EngineInputTest B");
    const int startPage = pOverlay->GetNextActivePage();

    std::vector<AcceptFrame> frames;
    int pageTurns = 0;
    int pageTurnFrame = -1;
    int lastConnected = -1;
    std::vector<TimingControlInputs> timing;
    for (int frame = 0; frame < 100; ++frame)
    {
        int before = pOverlay->GetNextActivePage();
        Frame();
        frames.push_back(Accept());
        timing.emplace_back();
        ReadTimingControls(&timing.back());
        if (pOverlay->GetNextActivePage() != before)
        {
            ++pageTurns;
            pageTurnFrame = frame;
        }
        if (InputSystem::Instance()->GetNumAttachedDevices(VIDevice_Joystick) > 0)
            lastConnected = frame;
    }

    // Pressed only on the frame A goes down, held from 0.15 s, released once on the release.
    int down = -1, up = -1;
    for (int i = 0; i < static_cast<int>(frames.size()) && up < 0; ++i)
    {
        if (down < 0 && frames[i].m_Down)
            down = i;
        else if (down >= 0 && !frames[i].m_Down)
            up = i;
    }
    ASSERT_GT(down, 0);
    ASSERT_GT(up, down);
    EXPECT_EQ(30, up - down);
    for (int i = 0; i <= up; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(i == down, frames[i].m_Pressed);
        EXPECT_EQ(i == up, frames[i].m_Released);
        EXPECT_EQ(frames[i].m_Down && frames[i].m_DownTime >= 0.15f, frames[i].m_Held);
    }
    EXPECT_FALSE(frames[down + 7].m_Held);
    EXPECT_TRUE(frames[down + 10].m_Held);

    // 1 and 2 held turn the d-pad into the overlay's page keys: one press, one page.
    EXPECT_EQ(1, pageTurns);
    EXPECT_EQ((startPage + 1) % pOverlay->GetNumPages(), pOverlay->GetNextActivePage());
    EXPECT_GT(pageTurnFrame, up);
    // The same chord drives the resource system's timing controls: the d-pad's right fast-forwards.
    EXPECT_TRUE(timing[pageTurnFrame].m_ChordHeld);
    EXPECT_TRUE(timing[pageTurnFrame].m_FastForwardHeld);
    EXPECT_FALSE(timing[pageTurnFrame].m_PauseTogglePressed);
    EXPECT_FALSE(timing[down].m_ChordHeld);

    // Unplugged, the remote answers nothing, though A was held when it went.
    ASSERT_GT(lastConnected, pageTurnFrame);
    ASSERT_LT(lastConnected, 99);
    EXPECT_TRUE(frames[lastConnected].m_Down);
    for (int i = lastConnected + 1; i < static_cast<int>(frames.size()); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FALSE(frames[i].m_Down);
        EXPECT_FALSE(frames[i].m_Pressed);
        EXPECT_FALSE(frames[i].m_Held);
    }
    EXPECT_TRUE(timing[lastConnected].m_RemoteAttached);
    EXPECT_FALSE(timing.back().m_RemoteAttached);
}
} // namespace
