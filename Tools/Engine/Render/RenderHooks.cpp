/*
 * Holds the hook tables and forwards each ActiveRenderer call through its pointer, falling back to
 * a fixed answer, or to doing nothing, while that pointer is null.
 */
#include "Tools/Engine/Render/RenderHooks.h"

#include "Tools/Engine/Core/IViewport.h"

RenderHooks g_RenderHooks;
BanIconHooks g_BanIconHooks;

namespace ActiveRenderer
{
int GetCurrentFrameNumber()
{
    return g_RenderHooks.m_pGetCurrentFrameNumber ? g_RenderHooks.m_pGetCurrentFrameNumber() : 0;
}

void GetBackBufferRect(ShortRect* pRect)
{
    if (g_RenderHooks.m_pGetBackBufferRect)
    {
        g_RenderHooks.m_pGetBackBufferRect(pRect);
        return;
    }
    // Without a hook, the whole rectangle is still filled in.
    pRect->m_Top = 0;
    pRect->m_Left = 0;
    pRect->m_Right = 640;
    pRect->m_Bottom = 456;
}

void SetLevelEditorMode(int enable)
{
    if (g_RenderHooks.m_pSetLevelEditorMode)
        g_RenderHooks.m_pSetLevelEditorMode(enable);
}
} // namespace ActiveRenderer
