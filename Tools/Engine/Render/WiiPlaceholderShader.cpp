/*
 * Counts each draw, then has the vertex manager reset its per-draw state.
 */
#include "Tools/Engine/Render/WiiPlaceholderShader.h"

#include "Tools/Engine/Render/WiiVertexManager.h"

void WiiPlaceholderShader::Draw(ShaderSurface*, int)
{
    ++m_DrawCount;
    WiiVertexManager::Instance()->Done();
}
