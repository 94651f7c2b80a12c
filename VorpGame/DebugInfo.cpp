/*
 * Looks up the console font once and sets up two text lines, then refills and submits both each
 * frame; Tick changes only the text, so Init has to run first to give the icons their material,
 * place and scale.
 */
#include "VorpGame/DebugInfo.h"

#include "Tools/Engine/Core/IViewport.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/Renderer.h"

#include <cstdio>

void DebugInfo::Init()
{
    const char* pFont = "";
    RegistryHandle* pHandle = Registry::Instance()->GetHandle("Debug\\Console", "Font", false);
    // A value of another type is not read, so the empty default stays and the icons get an empty
    // material name.
    if (pHandle && pHandle->GetDataType() == RegistryHandle::DataType_String)
        pHandle->GetValue(&pFont);
    char material[DebugTextIcon::MAX_MATERIAL_ID] = {};
    if (pFont && pFont[0])
        std::snprintf(material, sizeof(material), "%s.%s", pFont, "material");
    float left = 0.0f;
    RenderSystem* pRenderSystem = RenderSystem::Instance();
    if (Renderer* pRenderer = pRenderSystem ? pRenderSystem->GetRenderer() : nullptr)
    {
        ShortRect rect;
        pRenderer->GetBackBufferRect(&rect);
        left = static_cast<float>(rect.m_Left);
    }
    // Both arrays are indexed together: with a left edge of 0 the lines sit at (32, 10) and (32,
    // 24).
    DebugTextIcon* const icons[] = {&m_FpsIcon, &m_MsIcon};
    const float rows[] = {10.0f, 24.0f};
    for (int i = 0; i < 2; ++i)
    {
        icons[i]->Create(material, 256, 0.0f);
        icons[i]->SetPosition(left + 32.0f, rows[i]);
        icons[i]->SetScale(1.0f);
        icons[i]->SetRenderOrder(0);
    }
}

void DebugInfo::Tick(float deltaSeconds)
{
    char text[64];
    // The zero test avoids a division by zero. A frame of 0.02 s gives "Fps: 50.00" and " ms:
    // 20.00".
    std::snprintf(text, sizeof(text), "Fps: %.2f", deltaSeconds > 0.0f ? 1.0f / deltaSeconds : 0.0f);
    m_FpsIcon.SetText(text);
    std::snprintf(text, sizeof(text), " ms: %.2f", 1000.0f * deltaSeconds);
    m_MsIcon.SetText(text);
    m_FpsIcon.SetupRenderEvent();
    m_MsIcon.SetupRenderEvent();
}
