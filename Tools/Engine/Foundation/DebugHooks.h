#pragma once
// What the assert window and the log need of the subsystems above the foundation. Each owner
// fills its own fields when it starts; a null field keeps the host default: no remote button
// pressed, no frame being drawn, the window only printed to stderr (it is printed there once in
// any case), no Lua debugger, no tools link,
// registry values at their defaults, and the VQ_ASSERT policy answering unattended.
#include "Tools/Engine/Foundation/Assert.h"

class DebugMessageWindow;

/// The buttons of remote 0 the assert window answers to.
enum DebugButton
{
    DebugButton_A, // Continue
    DebugButton_1, // Break
    DebugButton_2, // Skip
};

struct DebugHooks
{
    /// Polls the remotes; the two queries below are about the latest poll.
    void (*m_pTickInput)(float seconds);
    bool (*m_pWasAnyKeyPressed)();
    bool (*m_pWasButtonPressed)(DebugButton button);

    /// Main thread only: true while a started frame has not been finished.
    bool (*m_pIsFrameRendering)();
    /// Draws one frame of the window on the graphics processor, outside the render system, and
    /// waits until it is shown.
    void (*m_pDrawWindow)(const DebugMessageWindow& window);

    /// Hands a breakpoint to an attached Lua debugger; does nothing when none is attached.
    void (*m_pExternalBreakpoint)(const char* file, int line, const char* text);

    void (*m_pTickToolsLink)(float seconds);
    /// Must not block: the log calls it from any thread.
    void (*m_pSendConsoleMessage)(const char* text);

    /// `AutoSkipAssert` under `Debug` (default false).
    bool (*m_pGetAutoSkipAssert)();
    /// `Font` under `Debug\Console` (default empty).
    const char* (*m_pGetConsoleFont)();

    /// The answer of an unattended run once no button gave one; AssertAction_Invalid keeps the
    /// window polling. Null: the VQ_ASSERT policy.
    AssertAction (*m_pUnattendedAnswer)();
};

/// Filled on the main thread during start-up, before other engine threads run; read from any thread.
extern DebugHooks g_DebugHooks;
