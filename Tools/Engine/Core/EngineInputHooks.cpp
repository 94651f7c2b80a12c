/*
 * Connects lower-level code to the input system and to systems above it by storing small functions
 * in global hook tables. Installing only stores the pointers; each system is looked up when a hook
 * is called, which is why installation can come before the input system is made. The hooks that
 * deal with devices ask for the input system only if it exists, and otherwise answer false or zero
 * or do nothing. ReadTimingControls stands apart from the tables: its caller passes a structure,
 * which it resets and then fills from the attached remotes, the button actions and a registry
 * setting.
 */
#include "Tools/Engine/Core/EngineInputHooks.h"

#include "Tools/Engine/Audio/SoundSystem.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/EngineStandIns.h"
#include "Tools/Engine/Core/GameSystem.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Foundation/DebugDisplayHooks.h"
#include "Tools/Engine/Foundation/DebugHooks.h"
#include "Tools/Engine/Input/CoreActionMaps.h"
#include "Tools/Engine/Input/InputHooks.h"
#include "Tools/Engine/Input/InputSystem.h"
#include "Tools/Engine/Input/KeyMappings.h"
#include "Tools/Engine/Render/RenderHooks.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/Script/LuaScriptComponent.h"
#include "Tools/Engine/Script/LuaSystem.h"
#include "Tools/Engine/Wii/WiiDVDErrorHooks.h"
#include "Tools/Engine/Wii/WiiHBMManager.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewSystem.h"

#include "Platform/Console/GX/GX.h"

namespace
{
// Null when there is no render system, and otherwise whatever GetRenderer returns, so each hook
// tests the result before using it.
Renderer* ActiveRendererForMenu()
{
    RenderSystem* pRender = RenderSystem::Instance();
    return pRender ? pRender->GetRenderer() : nullptr;
}

// The hooks may run before the input system exists (an early assert): they never start it.
bool WasButtonPressed(DebugButton button)
{
    InputSystem* pInput = InputSystem::GetIfCreated();
    if (!pInput)
        return false;
    // DebugButton_A reads Button1 and DebugButton_1 reads Button3; every other value falls through
    // to Button4, so a new DebugButton needs its own case here.
    VIInput input = button == DebugButton_A ? VIJoystick_Button1
                                            : (button == DebugButton_1 ? VIJoystick_Button3 : VIJoystick_Button4);
    return pInput->WasKeyPressed(VIDevice_Joystick, 0, input);
}

// The debug tools ask actions by name, of any device, for device index 0.
bool WasActionPressed(const char* pAction)
{
    // The name is looked up again on each call, and a null key map counts as not pressed.
    KeyMap* pKeyMap = KeyMappings::Instance()->FindKeyMapAction(pAction);
    return pKeyMap && pKeyMap->WasKeyPressed(VIDevice_Any, 0);
}

// Reads the held state, where WasActionPressed reads the press.
bool IsActionDown(const char* pAction)
{
    KeyMap* pKeyMap = KeyMappings::Instance()->FindKeyMapAction(pAction);
    return pKeyMap && pKeyMap->IsKeyDown(VIDevice_Any, 0);
}
} // namespace

// The reset comes first, so an early return leaves defaults in place of the previous call's
// values. With no joystick attached, m_RemoteAttached is the only field written after it.
void ReadTimingControls(TimingControlInputs* pInputs)
{
    *pInputs = TimingControlInputs();
    InputSystem* pInput = InputSystem::GetIfCreated();
    pInputs->m_RemoteAttached = pInput && pInput->GetNumAttachedDevices(VIDevice_Joystick) > 0;
    if (!pInputs->m_RemoteAttached)
        return;
    // Both buttons must be down in the same call; the order in which they went down does not
    // matter.
    pInputs->m_ChordHeld = g_KeyMap_TestButton_1_Button.IsKeyDown(VIDevice_Any, 0) &&
                           g_KeyMap_TestButton_2_Button.IsKeyDown(VIDevice_Any, 0);
    // The setting counts only when the handle exists and holds a Bool. Otherwise m_CheatEnabled
    // keeps its value from the reset.
    RegistryHandle* pCheat = Registry::Instance()->GetHandle("\\Cheats\\Enable_TimingControls", false);
    if (pCheat && pCheat->GetDataType() == RegistryHandle::DataType_Bool)
        pCheat->GetValue(&pInputs->m_CheatEnabled);
    // Pause and step read the press, while slow motion and fast forward read the held state and so
    // last as long as the button is down. All four are filled even when the chord is not held or
    // the cheat is off, so the caller has to combine them with those two fields.
    pInputs->m_PauseTogglePressed = g_KeyMap_TestButton_DPadUp_Button.WasKeyPressed(VIDevice_Any, 0);
    pInputs->m_StepPressed = g_KeyMap_TestButton_DPadDown_Button.WasKeyPressed(VIDevice_Any, 0);
    pInputs->m_SlowMotionHeld = g_KeyMap_TestButton_DPadLeft_Button.IsKeyDown(VIDevice_Any, 0);
    pInputs->m_FastForwardHeld = g_KeyMap_TestButton_DPadRight_Button.IsKeyDown(VIDevice_Any, 0);
}

// None of the lambdas captures anything, so whatever a hook needs must come from its arguments or
// from a global or singleton at the time of the call.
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
    g_DebugDisplayHooks.m_pWasActionPressed = &WasActionPressed;
    g_DebugDisplayHooks.m_pIsActionDown = &IsActionDown;
    g_DebugDisplayHooks.m_pGetNumAttachedJoysticks = []()
    {
        InputSystem* pInput = InputSystem::GetIfCreated();
        return pInput ? pInput->GetNumAttachedDevices(VIDevice_Joystick) : 0;
    };
    // If a disc error comes up before the input system is made, this hook and the next do nothing
    // instead of creating it.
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
    // Runs a method by name on the game system's channel, with the name as the only entry given to
    // the argument list. Without a game system the request is dropped and the caller is not told.
    g_InputHooks.m_pExecuteGameMethod = [](const char* pName)
    {
        if (GameSystem* pGame = GameSystem::Instance())
            pGame->GetChannel()->ExecuteMethod(ArgList(pName));
    };
    g_InputHooks.m_pSendInputData = [](const InputDataMessage& message)
    {
        RealtimePreviewSystem* pLink = RealtimePreviewSystem::Instance();
        // The packet is a local, made for the message's size and filled with that many bytes. It
        // is destroyed when the hook returns, so the link must not keep the pointer.
        NetworkMessage packet(static_cast<unsigned int>(message.GetSize()));
        packet.Add(message.GetData(), static_cast<unsigned long>(message.GetSize()));
        pLink->SendInputData(&packet);
    };
    g_InputHooks.m_pSendInputDataPolled = []() { RealtimePreviewSystem::Instance()->SendInputDataPolled(); };
    g_InputHooks.m_pSendInputDataUsed = []() { RealtimePreviewSystem::Instance()->SendInputDataUsed(); };
    g_InputHooks.m_pSendInputDataStart = []() { RealtimePreviewSystem::Instance()->SendInputDataStart(); };
    g_InputHooks.m_pIsHBMActive = []() { return WiiHBMManager::Instance.IsHBMActive(); };
    // The home-button menu pauses sound and draws its own frames through the active renderer.
    g_InputHooks.m_pGetPauseSoundState = []() { return SoundSystem::Instance()->GetPauseSoundState(); };
    g_InputHooks.m_pPauseAllSounds = [](bool pause, float fadeSeconds, bool flag)
    { SoundSystem::Instance()->PauseAllSounds(pause, fadeSeconds, flag); };
    // Hands out the address of the mode the renderer refers to, not a copy. The caller must also
    // accept null, when there is no renderer.
    g_InputHooks.m_pGetRenderMode = []() -> const GXRenderModeObj*
    {
        Renderer* pRenderer = ActiveRendererForMenu();
        return pRenderer ? &pRenderer->GetRenderMode() : nullptr;
    };
    g_InputHooks.m_pRestoreViewport = []()
    {
        if (Renderer* pRenderer = ActiveRendererForMenu())
            pRenderer->RestoreViewport(true);
    };
    g_InputHooks.m_pGetFrontBuffer = []() -> void*
    {
        Renderer* pRenderer = ActiveRendererForMenu();
        return pRenderer ? pRenderer->GetFrontBuffer() : nullptr;
    };
    // Without a renderer the wait goes straight to GXDrawDone, which blocks until the graphics
    // processor has finished the commands sent so far.
    g_InputHooks.m_pWaitForGX = []()
    {
        if (Renderer* pRenderer = ActiveRendererForMenu())
            pRenderer->WaitForGX();
        else
            GXDrawDone();
    };
    g_BanIconHooks.m_pTickBanIcon = []() { WiiHBMManager::Instance.TickBanIcon(); };
    // A player's queued commands run in its script, under the player's Lua context.
    g_InputHooks.m_pPushLuaContext = [](LuaContext* pContext) { LuaSystem::GetInstance()->PushLuaContext(pContext); };
    // The pop names no context, so callers must match each push with one pop, in nested order.
    g_InputHooks.m_pPopLuaContext = []() { LuaSystem::GetInstance()->PopLuaContext(); };
    g_InputHooks.m_pExecuteLuaFunction = [](LuaScriptComponent* pScript, const char* pFunction, const char* pSignature)
    { return pScript->ExecuteLuaFunction(pFunction, pSignature); };
}
