#pragma once
// How the rendering library reaches the active renderer while the render system above it is still a
// stand-in of the engine loop: the active render system fills these when it becomes active.
struct ShortRect;

struct RenderHooks
{
    /// The active renderer's count of finished frames; null: no renderer, frame 0.
    int (*m_pGetCurrentFrameNumber)() = nullptr;
    /// The active renderer's back-buffer rectangle; null: no renderer, (0, 0) to (640, 456).
    void (*m_pGetBackBufferRect)(ShortRect* pRect) = nullptr;
    /// Sets the active renderer's level-editor mode; null: nothing to tell.
    void (*m_pSetLevelEditorMode)(int enable) = nullptr;
};
extern RenderHooks g_RenderHooks;

/// The home-button menu's ban icon lives in the input library, which rendering does not link: the
/// engine fills this at start-up; null draws nothing.
struct BanIconHooks
{
    /// Fades and draws the icon; called near the end of every frame's drawing.
    void (*m_pTickBanIcon)() = nullptr;
};
extern BanIconHooks g_BanIconHooks;

namespace ActiveRenderer
{
int GetCurrentFrameNumber();
/// The back buffer is 640 x 456 on every video mode.
void GetBackBufferRect(ShortRect* pRect);
void SetLevelEditorMode(int enable);
} // namespace ActiveRenderer
