#include "Tools/Engine/Render/DebugDisplayRenderer.h"

#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/DebugDisplayHooks.h"
#include "Tools/Engine/Foundation/DebugOverlay.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Model/MaterialAsset.h"
#include "Tools/Engine/Render/DebugGraphicsSurface.h"
#include "Tools/Engine/Render/FontAsset.h"
#include "Tools/Engine/Render/RenderHooks.h"
#include "Tools/Engine/Render/TextIcon.h"
#include "Tools/Engine/Render/WiiVertexManager.h"

#include <cstring>

namespace
{
DebugGraphicsSurface s_LineSurface;

struct TextSlot
{
    TextIcon* pIcon;
    char materialId[DebugTextIcon::MAX_MATERIAL_ID];
};
TextSlot s_TextSlots[DebugDisplayRenderer::MaxTextLines];
int s_TextSlotsUsed = 0;
int s_TextFrame = -1;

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
} // namespace

namespace DebugDisplayRenderer
{
void InstallHooks(bool active)
{
    g_DebugDisplayHooks.m_pGetResourceHandle = active ? &GetResourceHandle : nullptr;
    g_DebugDisplayHooks.m_pReleaseResourceHandle = active ? &ReleaseResourceHandle : nullptr;
    g_DebugDisplayHooks.m_pDrawLineList = active ? &DrawLineList : nullptr;
    g_DebugDisplayHooks.m_pDrawText = active ? &DrawText : nullptr;
    g_DebugDisplayHooks.m_pGetTextHeight = active ? &GetTextHeight : nullptr;
}

void Shutdown()
{
    for (TextSlot& slot : s_TextSlots)
    {
        delete slot.pIcon;
        slot.pIcon = nullptr;
        slot.materialId[0] = '\0';
    }
    s_TextSlotsUsed = 0;
    s_TextFrame = -1;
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
    const char* pMaterialId = text.GetFontMaterialId();
    if (!pMaterialId[0])
        return;
    // A new frame reuses the icons from the first.
    int frame = ActiveRenderer::GetCurrentFrameNumber();
    if (frame != s_TextFrame)
    {
        s_TextFrame = frame;
        s_TextSlotsUsed = 0;
    }
    if (s_TextSlotsUsed >= MaxTextLines)
        return;
    TextSlot& slot = s_TextSlots[s_TextSlotsUsed];
    if (!slot.pIcon)
    {
        AllocationScope scope("Debug", "DebugDisplayRenderer::DrawText");
        VQSetMemoryInfo(__FILE__, __LINE__);
        slot.pIcon = new TextIcon;
        slot.materialId[0] = '\0';
    }
    TextIcon* pIcon = slot.pIcon;
    if (std::strcmp(slot.materialId, pMaterialId) != 0)
    {
        AllocationScope scope("Debug", "DebugDisplayRenderer::DrawText");
        ResourceHandle* pMaterial = GetResourceHandle(pMaterialId);
        pIcon->Create(pMaterial, DebugTextIcon::MAX_TEXT_LENGTH + 1, text.GetKerning());
        pMaterial->Release();
        String::Copy(slot.materialId, pMaterialId, sizeof(slot.materialId));
    }
    if (!IsLoaded(pIcon->GetFontHandle()) || !IsLoaded(pIcon->GetMaterialResourceHandle()))
        return;
    ++s_TextSlotsUsed;
    pIcon->SetText(text.GetText());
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
} // namespace DebugDisplayRenderer
