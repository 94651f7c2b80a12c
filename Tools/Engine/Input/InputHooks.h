#pragma once
// What the input system, the remote device and the players need of the systems above them: the game
// system's channel, the home-button menu, the tools link and the Lua system. The engine fills the
// fields at start-up; a null field does nothing (no game methods, the menu closed, the tools link not
// connected, no script run, no sound to pause), or takes the default its comment names.
#include "Platform/Console/GX/GXTypes.h"

class LuaContext;
class LuaScriptComponent;

/// One diagnostic input message as the tools link sends it: values in the order added, big-endian,
/// at most 1024 bytes (values past the end are dropped).
class InputDataMessage
{
public:
    enum
    {
        Capacity = 1024,
    };
    void Clear() { m_Size = 0; }
    void Add(int value);
    void Add(float value);
    int GetSize() const { return m_Size; }
    const unsigned char* GetData() const { return m_Data; }

private:
    unsigned char m_Data[Capacity] = {};
    int m_Size = 0;
};

struct InputHooks
{
    /// Executes the argument-less channel method `name` on the game system's channel (main thread).
    void (*m_pExecuteGameMethod)(const char* name);
    /// True while the home-button menu is open; read from any thread.
    bool (*m_pIsHBMActive)();
    /// Tools link: names the message "InputData" and queues it while connected.
    void (*m_pSendInputData)(const InputDataMessage& message);
    void (*m_pSendInputDataPolled)();
    void (*m_pSendInputDataUsed)();
    void (*m_pSendInputDataStart)();
    /// The Lua system's calling context (`LuaSystem::PushLuaContext`, `PopLuaContext`), around a
    /// player's command interpreter call.
    void (*m_pPushLuaContext)(LuaContext* pContext);
    void (*m_pPopLuaContext)();
    /// `LuaScriptComponent::ExecuteLuaFunction`: calls the script's function with the argument
    /// signature.
    bool (*m_pExecuteLuaFunction)(LuaScriptComponent* pScript, const char* pFunction, const char* pSignature);
    /// The sound system, which the home-button menu pauses while it is open.
    bool (*m_pGetPauseSoundState)();
    void (*m_pPauseAllSounds)(bool pause, float fadeSeconds, bool);
    /// The active renderer, around the home-button menu's own frames: its render mode (null, or no
    /// renderer: the host's NTSC mode), `RestoreViewport`, its front buffer (null: the menu's own)
    /// and `WaitForGX` (null: the processor's draw-done wait).
    const GXRenderModeObj* (*m_pGetRenderMode)();
    void (*m_pRestoreViewport)();
    void* (*m_pGetFrontBuffer)();
    void (*m_pWaitForGX)();
};

/// Filled on the main thread during start-up, before the remote library starts.
extern InputHooks g_InputHooks;
