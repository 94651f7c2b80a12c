#pragma once
// How the rendering library reaches the active renderer while the render system above it is still a
// stand-in of the engine loop: the active render system fills these when it becomes active.
class IViewport;
struct ShortRect;

struct RenderHooks
{
    /// The active renderer's count of finished frames; null: no renderer, frame 0.
    int (*m_pGetCurrentFrameNumber)() = nullptr;
    /// The active renderer's back-buffer rectangle; null: no renderer, (0, 0) to (640, 456).
    void (*m_pGetBackBufferRect)(ShortRect* pRect) = nullptr;
    /// Sets the active renderer's level-editor mode; null: nothing to tell.
    void (*m_pSetLevelEditorMode)(int enable) = nullptr;
    /// The active render system's viewport of that name; null: no render system, no viewport.
    IViewport* (*m_pGetViewport)(const char* pName) = nullptr;
};
extern RenderHooks g_RenderHooks;

namespace ActiveRenderer
{
int GetCurrentFrameNumber();
/// The back buffer is 640 x 456 on every video mode.
void GetBackBufferRect(ShortRect* pRect);
void SetLevelEditorMode(int enable);
/// Null when there is no active render system or no viewport of that name.
IViewport* GetViewport(const char* pName);
} // namespace ActiveRenderer
