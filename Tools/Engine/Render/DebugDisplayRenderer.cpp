#include "Tools/Engine/Render/DebugDisplayRenderer.h"

#include "Platform/Console/GX/VI.h"
#include "Tools/Engine/Core/IViewport.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/DebugDisplayHooks.h"
#include "Tools/Engine/Foundation/DebugHooks.h"
#include "Tools/Engine/Foundation/DebugMessageWindow.h"
#include "Tools/Engine/Foundation/DebugOverlay.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Model/MaterialAsset.h"
#include "Tools/Engine/Render/DebugGraphicsSurface.h"
#include "Tools/Engine/Render/FontAsset.h"
#include "Tools/Engine/Render/RenderHooks.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/Render/TextIcon.h"
#include "Tools/Engine/Render/WiiVertexManager.h"
#include "Tools/Engine/Wii/WiiDVDErrorHooks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
DebugGraphicsSurface s_LineSurface;

/// A text icon kept between frames, made again only when its font changes.
struct TextSlot
{
    TextIcon* pIcon;
    char materialId[DebugTextIcon::MAX_MATERIAL_ID];
};
TextSlot s_TextSlots[DebugDisplayRenderer::MaxTextLines];
int s_TextSlotsUsed = 0;
int s_TextFrame = -1;

enum
{
    /// The assert window's title, message lines and information lines.
    WindowIcons = 1 + DebugMessageWindow::kMessageLines + DebugMessageWindow::kFileInfoLines,
    /// Lines of a disc-error text drawn.
    ErrorLines = 8,
    ErrorTextX = 120,
    ErrorTextY = 240,
    MaxErrorLineLength = 128,
};
TextSlot s_ScreenSlots[WindowIcons];
TextSlot s_ErrorSlots[ErrorLines];
/// Icons drawn by the last screen, in order.
TextIcon* s_pScreenIcons[WindowIcons];
int s_ScreenIconsDrawn = 0;
const GXColor kWindowColor = {0x05, 0x05, 0x64, 0xFF};
const GXColor kErrorColor = {0x00, 0x00, 0x00, 0xFF};

ResourceHandle* GetResourceHandle(const char* pId)
{
    return ResourceSystem::Instance()->GetHandle(ResourceID(pId));
}

void ReleaseResourceHandle(ResourceHandle* pHandle)
{
    if (pHandle)
        pHandle->Release();
}

bool IsLoaded(ResourceHandle* pHandle)
{
    return pHandle && pHandle->m_pResource;
}

/// The slot's icon with the text in that font material, or null while font or material is not loaded.
TextIcon* PrepareIcon(TextSlot* pSlot, const char* pMaterialId, int maxTextLength, float kerning, const char* pText)
{
    if (!pMaterialId || !pMaterialId[0])
        return nullptr;
    AllocationScope scope("Debug", "DebugDisplayRenderer");
    if (!pSlot->pIcon)
    {
        VQSetMemoryInfo(__FILE__, __LINE__);
        pSlot->pIcon = new TextIcon;
        pSlot->materialId[0] = '\0';
    }
    TextIcon* pIcon = pSlot->pIcon;
    if (std::strcmp(pSlot->materialId, pMaterialId) != 0)
    {
        ResourceHandle* pMaterial = GetResourceHandle(pMaterialId);
        pIcon->Create(pMaterial, maxTextLength, kerning);
        pMaterial->Release();
        String::Copy(pSlot->materialId, pMaterialId, sizeof(pSlot->materialId));
    }
    if (!IsLoaded(pIcon->GetFontHandle()) || !IsLoaded(pIcon->GetMaterialResourceHandle()))
        return nullptr;
    pIcon->SetText(pText);
    return pIcon;
}

void DeleteSlots(TextSlot* pSlots, int count)
{
    for (int i = 0; i < count; ++i)
    {
        delete pSlots[i].pIcon;
        pSlots[i].pIcon = nullptr;
        pSlots[i].materialId[0] = '\0';
    }
}

/// The active renderer when a screen may be drawn now: on the main thread, outside frame drawing.
Renderer* ScreenRenderer()
{
    RenderSystem* pRenderSystem = RenderSystem::Instance();
    Renderer* pRenderer = pRenderSystem ? pRenderSystem->GetRenderer() : nullptr;
    if (!pRenderer || !Thread::IsMainThread() || pRenderer->IsFrameRendering())
        return nullptr;
    return pRenderer;
}

/// Takes the graphics processor over for a 2-D pass over the whole back buffer on `color`.
void BeginScreen(Renderer* pRenderer, GXColor color)
{
    GXSetCurrentGXThread();
    GXSetFog(GX_FOG_NONE, 0.0f, 0.0f, 0.0f, 0.0f, color);
    GXInvalidateVtxCache();
    GXInvalidateTexAll();
    ShortRect rect;
    pRenderer->GetBackBufferRect(&rect);
    GXSetViewport(0.0f, 0.0f, static_cast<f32>(rect.m_Right - rect.m_Left), static_cast<f32>(rect.m_Bottom - rect.m_Top),
                  0.0f, 1.0f);
    GXSetScissor(0, 0, static_cast<u32>(rect.m_Right - rect.m_Left), static_cast<u32>(rect.m_Bottom - rect.m_Top));
    GXSetCopyClear(color, 0xFFFFFF);
    // The frame buffer still holds the game's picture: a first copy clears it to the screen's colour.
    pRenderer->PrepareDisplayCopy();
    GXCopyDisp(pRenderer->GetFrontBuffer(), TRUE);
    s_ScreenIconsDrawn = 0;
}

void DrawScreenIcon(TextIcon* pIcon, float x, float y)
{
    if (!pIcon || !pIcon->GetText()[0])
        return;
    pIcon->SetPosition(x, y);
    pIcon->Update();
    pIcon->PerformRenderEvent(nullptr);
    s_pScreenIcons[s_ScreenIconsDrawn++] = pIcon;
}

/// Copies the screen to the display buffer the video interface shows and waits for the drawing.
void EndScreen(Renderer* pRenderer)
{
    pRenderer->PrepareDisplayCopy();
    GXCopyDisp(pRenderer->GetFrontBuffer(), TRUE);
    pRenderer->WaitForGX();
    pRenderer->PixModeSync();
    // The screen was drawn outside the frame: the next frame sends every vertex format again.
    WiiVertexManager::Instance()->InvalidateVertexFormats();
}

/// The height of one line of the icon's font.
float LineHeight(TextIcon* pIcon)
{
    FontAsset* pFont = pIcon ? GetResourceAs<FontAsset>(pIcon->GetFontHandle(), __FILE__, __LINE__) : nullptr;
    return pFont ? pFont->GetMaximumHeight() : 0.0f;
}
} // namespace

namespace DebugDisplayRenderer
{
namespace
{
/// A process that ends without shutting the engine down (a test program) may still assert from
/// its static destructors, when the renderer's memory is gone: from then on nothing is drawn.
void ForgetHooksAtExit()
{
    InstallHooks(false);
}
} // namespace

void InstallHooks(bool active)
{
    // Registered after every static object is made, so it runs before any of them is destroyed.
    static bool s_AtExitRegistered = false;
    if (active && !s_AtExitRegistered)
        s_AtExitRegistered = std::atexit(&ForgetHooksAtExit) == 0;
    g_DebugDisplayHooks.m_pGetResourceHandle = active ? &GetResourceHandle : nullptr;
    g_DebugDisplayHooks.m_pReleaseResourceHandle = active ? &ReleaseResourceHandle : nullptr;
    g_DebugDisplayHooks.m_pDrawLineList = active ? &DrawLineList : nullptr;
    g_DebugDisplayHooks.m_pDrawText = active ? &DrawText : nullptr;
    g_DebugDisplayHooks.m_pGetTextHeight = active ? &GetTextHeight : nullptr;
    g_DebugHooks.m_pDrawWindow = active ? &DrawWindow : nullptr;
    g_DVDErrorHooks.m_pShowError = active ? &ShowError : nullptr;
}

void Shutdown()
{
    DeleteSlots(s_TextSlots, MaxTextLines);
    DeleteSlots(s_ScreenSlots, WindowIcons);
    DeleteSlots(s_ErrorSlots, ErrorLines);
    s_TextSlotsUsed = 0;
    s_TextFrame = -1;
    s_ScreenIconsDrawn = 0;
}

void DrawLineList(ResourceHandle* pMaterialHandle, const Vector* pPositions, const unsigned char* pColors, int count)
{
    if (count <= 0 || !pPositions || !pColors)
        return;
    MaterialAsset* pMaterial = GetResourceAs<MaterialAsset>(pMaterialHandle, __FILE__, __LINE__);
    if (!pMaterial)
        return;
    pMaterial->SetMatrices(&Math::IdentityMatrix);
    pMaterial->SetStates(nullptr, pMaterialHandle);
    s_LineSurface.m_VertexCount = static_cast<u16>(count);
    s_LineSurface.m_pPositions = pPositions;
    s_LineSurface.m_pColors = reinterpret_cast<const GXColor*>(pColors);
    // The arrays were just written by the processor.
    WiiVertexManager::Instance()->NeedsPPCSync();
    pMaterial->Draw(&s_LineSurface, 1);
}

const DebugGraphicsSurface& GetLineSurface()
{
    return s_LineSurface;
}

void DrawText(const DebugTextIcon& text)
{
    // A new frame reuses the icons from the first.
    int frame = ActiveRenderer::GetCurrentFrameNumber();
    if (frame != s_TextFrame)
    {
        s_TextFrame = frame;
        s_TextSlotsUsed = 0;
    }
    if (s_TextSlotsUsed >= MaxTextLines)
        return;
    TextIcon* pIcon = PrepareIcon(&s_TextSlots[s_TextSlotsUsed], text.GetFontMaterialId(),
                                  DebugTextIcon::MAX_TEXT_LENGTH + 1, text.GetKerning(), text.GetText());
    if (!pIcon)
        return;
    ++s_TextSlotsUsed;
    pIcon->SetPosition(text.GetX(), text.GetY());
    pIcon->SetScale(text.GetScale());
    pIcon->SetDepth(text.GetDepth());
    pIcon->SetColor(text.GetColor());
    pIcon->SetRenderOrder(text.GetRenderOrder());
    pIcon->SetupRenderEvent();
}

float GetTextHeight(const DebugTextIcon& text)
{
    char stem[DebugTextIcon::MAX_MATERIAL_ID];
    String::Copy(stem, text.GetFontMaterialId(), sizeof(stem));
    if (char* pDot = std::strrchr(stem, '.'))
        *pDot = '\0';
    char fontId[ResourceID::GuidSize];
    String::Format(fontId, sizeof(fontId), "%s.font", stem);
    ResourceHandleScope font{ResourceID(fontId)};
    if (!font.IsLoaded())
        return 0.0f;
    FontAsset* pFont = GetResourceAs<FontAsset>(font.GetHandle(), __FILE__, __LINE__);
    return pFont ? pFont->GetMaximumHeight() : 0.0f;
}

TextIcon* GetTextIcon(int index)
{
    return index >= 0 && index < s_TextSlotsUsed ? s_TextSlots[index].pIcon : nullptr;
}

void DrawWindow(const DebugMessageWindow& window)
{
    Renderer* pRenderer = ScreenRenderer();
    if (!pRenderer)
        return;
    BeginScreen(pRenderer, kWindowColor);
    ShortRect rect;
    pRenderer->GetBackBufferRect(&rect);
    float width = static_cast<float>(rect.m_Right - rect.m_Left);
    float height = static_cast<float>(rect.m_Bottom - rect.m_Top);
    const char* pFont = window.GetFontMaterialId();
    const int length = DebugMessageWindow::kLineLength;
    float x = 0.07f * width;

    TextIcon* pTitle = PrepareIcon(&s_ScreenSlots[0], pFont, length, 0.0f, window.GetTitleText());
    float line = LineHeight(pTitle);
    float titleY = 0.1f * height;
    DrawScreenIcon(pTitle, x, titleY);
    // The message starts two title heights lower, one line under another.
    for (int i = 0; i < DebugMessageWindow::kMessageLines; ++i)
        DrawScreenIcon(PrepareIcon(&s_ScreenSlots[1 + i], pFont, length, 0.0f, window.GetMessageText(i)), x,
                       titleY + 2.0f * line + static_cast<float>(i) * line);
    // File, line, function and condition from 0.7 of the height; the prompt after an empty line.
    for (int i = 0; i < DebugMessageWindow::kFileInfoLines; ++i)
    {
        int row = i < DebugMessageWindow::kFileInfoLines - 1 ? i : i + 1;
        DrawScreenIcon(PrepareIcon(&s_ScreenSlots[1 + DebugMessageWindow::kMessageLines + i], pFont, length, 0.0f,
                                   window.GetFileInfoText(i)),
                       x, 0.7f * height + static_cast<float>(row) * line);
    }
    EndScreen(pRenderer);
    // The window is shown at the next retrace.
    VIWaitForRetrace();
}

void ShowError(const char* text)
{
    Renderer* pRenderer = ScreenRenderer();
    if (!pRenderer)
        return;
    BeginScreen(pRenderer, kErrorColor);
    const char* pConsoleFont = g_DebugHooks.m_pGetConsoleFont ? g_DebugHooks.m_pGetConsoleFont() : "";
    char font[DebugTextIcon::MAX_MATERIAL_ID] = "";
    if (pConsoleFont && pConsoleFont[0])
        String::Format(font, sizeof(font), "%s.material", pConsoleFont);
    // Line by line from (120, 240): a line feed moves one line down, a carriage return only back.
    const char* p = text ? text : "";
    float y = static_cast<float>(ErrorTextY);
    for (int i = 0; i < ErrorLines && *p; ++i)
    {
        size_t length = std::strcspn(p, "\n");
        char lineText[MaxErrorLineLength + 1];
        String::Copy(lineText, p, std::min<size_t>(length, MaxErrorLineLength) + 1);
        TextIcon* pIcon = PrepareIcon(&s_ErrorSlots[i], font, MaxErrorLineLength + 1, 0.0f, lineText);
        DrawScreenIcon(pIcon, static_cast<float>(ErrorTextX), y);
        y += LineHeight(pIcon);
        p += length;
        if (*p == '\n')
            ++p;
    }
    EndScreen(pRenderer);
}

TextIcon* GetScreenIcon(int index)
{
    return index >= 0 && index < s_ScreenIconsDrawn ? s_pScreenIcons[index] : nullptr;
}
} // namespace DebugDisplayRenderer
