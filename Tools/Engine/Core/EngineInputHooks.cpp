#include "Tools/Engine/Core/EngineInputHooks.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/EngineStandIns.h"
#include "Tools/Engine/Core/GameSystem.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Foundation/DebugDisplayHooks.h"
#include "Tools/Engine/Foundation/DebugHooks.h"
#include "Tools/Engine/Input/InputHooks.h"
#include "Tools/Engine/Input/InputSystem.h"
#include "Tools/Engine/Wii/WiiDVDErrorHooks.h"

namespace
{
// The hooks may run before the input system exists (an early assert): they never start it.
bool WasButtonPressed(DebugButton button)
{
    InputSystem* pInput = InputSystem::GetIfCreated();
    if (!pInput)
        return false;
    VIInput input = button == DebugButton_A ? VIJoystick_Button1
                                            : (button == DebugButton_1 ? VIJoystick_Button3 : VIJoystick_Button4);
    return pInput->WasKeyPressed(VIDevice_Joystick, 0, input);
}
} // namespace

void InstallInputHooks()
{
    g_DebugHooks.m_pTickInput = [](float seconds)
    {
        if (InputSystem* pInput = InputSystem::GetIfCreated())
            pInput->Tick(seconds);
    };
    g_DebugHooks.m_pWasAnyKeyPressed = []()
    {
        InputSystem* pInput = InputSystem::GetIfCreated();
        return pInput && pInput->WasAnyKeyPressed();
    };
    g_DebugHooks.m_pWasButtonPressed = &WasButtonPressed;
    g_DebugDisplayHooks.m_pGetNumAttachedJoysticks = []()
    {
        InputSystem* pInput = InputSystem::GetIfCreated();
        return pInput ? pInput->GetNumAttachedDevices(VIDevice_Joystick) : 0;
    };
    g_DVDErrorHooks.m_pStopAllForceEffects = []()
    {
        if (InputSystem* pInput = InputSystem::GetIfCreated())
            pInput->StopAllForceEffects();
    };
    g_DVDErrorHooks.m_pProcessCallbacks = []()
    {
        if (InputSystem* pInput = InputSystem::GetIfCreated())
            pInput->ProcessCallbacks();
    };
    g_InputHooks.m_pExecuteGameMethod = [](const char* pName)
    {
        if (GameSystem* pGame = GameSystem::Instance())
            pGame->GetChannel()->ExecuteMethod(ArgList(pName));
    };
    g_InputHooks.m_pIsHBMActive = []() { return WiiHBMManager::IsHBMActive(); };
}
