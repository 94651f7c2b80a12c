#pragma once
// The input system on the remote library's stand-in: each test runs in a process of its own, so the
// singleton and the library start once per test, on the retrace clock and the input test clock.
#include "Platform/Console/GX/VI.h"
#include "Platform/Console/KPAD.h"
#include "Platform/FMOD/FMODWiiController.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/DebugHooks.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Input/InputHooks.h"
#include "Tools/Engine/Input/InputSystem.h"
#include "Tools/Engine/Wii/WiiJoystickInputDevice.h"
#include "tests/Engine/Input/InputTestSupport.h"
#include "tests/Support/TestHeaps.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

extern RegistryBool g_SupportMotionPlus;
extern RegistryBool g_Input_OverridePointer;
extern RegistryInt g_DrawpadMaxX;
extern RegistryInt g_DrawpadHoverPressure;
extern RegistryBool g_Input_SendInputStream;
extern RegistryBool g_DebugShowInput;
extern RegistryBool g_Input_Tablet_Enabled;
extern RegistryInt g_Input_Tablet_X;
extern RegistryInt g_Input_Tablet_Y;
extern RegistryInt g_Input_Tablet_Z;
extern RegistryInt g_Input_Tablet_B1;
extern RegistryInt g_Input_Tablet_B1_Last;

class InputSystemTest : public InputTest
{
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        static const MemoryRegistryValue kController[] = {
            {"Size", 256 << 10, nullptr}, {"Alignment", 32, nullptr}, {"Bank", 2, nullptr}};
        // "HBM" holds the home-button menu's files and blocks.
        static const MemoryRegistryValue kHBM[] = {
            {"Size", 2 << 20, nullptr}, {"Alignment", 32, nullptr}, {"Bank", 2, nullptr}};
        static const MemoryRegistryHeap kHeaps[] = {{"Controller", kController, 3}, {"HBM", kHBM, 3}};
        UseTestHeaps(kHeaps, 2);
        s_Log.clear();
        s_Methods.clear();
        s_HBMOpen = false;
        // The log line may come from the library's thread while the main thread waits for it.
        g_DebugHooks.m_pSendConsoleMessage = [](const char* line) { s_Log.push_back(line); };
        g_InputHooks = InputHooks();
        g_InputHooks.m_pExecuteGameMethod = [](const char* name) { s_Methods.push_back(name); };
        g_InputHooks.m_pIsHBMActive = []() { return s_HBMOpen; };
        unsetenv("VQ_INPUT");
        VITestReset();
        FMODWiiControllerTestReset();
        // Settings some tests change: back to their defaults.
        g_SupportMotionPlus = false;
        g_Input_SendInputStream = false;
        g_DebugShowInput = false;
        g_Input_Tablet_Enabled = false;
        g_Input_OverridePointer = false;
        g_DrawpadMaxX = 1900;
        g_DrawpadHoverPressure = 512;
        for (RegistryInt* pValue :
             {&g_Input_Tablet_X, &g_Input_Tablet_Y, &g_Input_Tablet_Z, &g_Input_Tablet_B1, &g_Input_Tablet_B1_Last})
            *pValue = 0;
    }
    void TearDown() override
    {
        g_DebugHooks.m_pSendConsoleMessage = nullptr;
        InputTest::TearDown();
    }

    /// Starts the library with `remotes` connected and the script, and makes the input system.
    void Start(const char* remotes, const char* script = nullptr)
    {
        setenv("VQ_REMOTES", remotes, 1);
        WPADTestReset();
        if (script)
        {
            char error[256] = {};
            ASSERT_TRUE(WPADTestLoadScript(script, error, sizeof(error))) << error;
        }
        m_pInput = InputSystem::Instance();
        m_pDevice = m_pInput->GetJoystick(0);
    }

    /// One frame: a retrace (the remotes' sample, the callbacks due), then the input tick.
    void Frame(float seconds = 1.0f / 60.0f)
    {
        VITestAdvanceRetrace(1);
        Tick(seconds);
    }
    void Tick(float seconds)
    {
        m_Clock += seconds;
        InputTestSetTimestamp(m_Clock);
        m_pInput->Tick(seconds);
    }

    static int CountLog(const char* text)
    {
        return static_cast<int>(std::count_if(s_Log.begin(), s_Log.end(),
                                              [text](const std::string& line)
                                              { return line.find(text) != std::string::npos; }));
    }
    static int CountMethod(const char* name)
    {
        return static_cast<int>(std::count(s_Methods.begin(), s_Methods.end(), std::string(name)));
    }
    static int CountCalls(const char* call)
    {
        int count = 0;
        for (u32 i = 0; i < WPADTestGetCallCount(); ++i)
            count += std::string(WPADTestGetCall(i)) == call ? 1 : 0;
        return count;
    }

    bool Down(VIInput input) { return m_pInput->IsKeyDown(VIDevice_Joystick, 0, input); }
    bool Pressed(VIInput input) { return m_pInput->WasKeyPressed(VIDevice_Joystick, 0, input); }
    bool Released(VIInput input) { return m_pInput->WasKeyReleased(VIDevice_Joystick, 0, input); }

    InputSystem* m_pInput = nullptr;
    WiiJoystickInputDevice* m_pDevice = nullptr;
    float m_Clock = 10.0f;
    static std::vector<std::string> s_Log;
    static std::vector<std::string> s_Methods;
    static bool s_HBMOpen;
};
