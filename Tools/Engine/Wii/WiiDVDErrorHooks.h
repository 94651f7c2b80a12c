#pragma once
// What the disc-error screen needs of the renderer, the input system and the sound system. Each
// owner fills its own fields when it starts; a null field does nothing (the screen's text is
// printed to stderr either way).

struct DVDErrorHooks
{
    /// True inside the engine's render-safe block (between finishing a frame and starting the next).
    bool (*m_pIsInRenderSafeBlock)();
    /// The renderer's FinishFrame(true): ends the frame in progress before the screen takes over.
    void (*m_pFinishFrame)();
    /// The renderer's SetupFrame(no camera, true), then StartFrame(true, true).
    void (*m_pSetupAndStartFrame)();
    /// The input system's StopAllForceEffects and ProcessCallbacks.
    void (*m_pStopAllForceEffects)();
    void (*m_pProcessCallbacks)();
    /// The sound system's PauseAllSounds(pause, 0.0, false).
    void (*m_pPauseAllSounds)(bool pause);
    /// Draws one frame of the error screen; the text is also printed to stderr, once.
    void (*m_pShowError)(const char* text);
};

/// Filled on the main thread during start-up; read by the thread that shows the screen.
extern DVDErrorHooks g_DVDErrorHooks;
