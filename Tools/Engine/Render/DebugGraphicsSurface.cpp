/*
 * Hands the debug lines' position and colour arrays to the drawing code as indexed vertex streams,
 * each with its format and stride; the array pointers are null until the caller sets them.
 */
#include "Tools/Engine/Render/DebugGraphicsSurface.h"

DebugGraphicsSurface::DebugGraphicsSurface()
    : m_VertexCount(0), m_PositionDesc{0, GX_VA_POS, GX_INDEX16, 0, GX_F32, 16},
      m_ColorDesc{0, GX_VA_CLR0, GX_INDEX16, 0, GX_RGBA8, 4}, m_pPositions(nullptr), m_pColors(nullptr)
{
}

void DebugGraphicsSurface::GetPositions(const VertexDesc** ppDesc, const void** ppData) const
{
    *ppDesc = &m_PositionDesc;
    *ppData = m_pPositions;
}

void DebugGraphicsSurface::GetColor0(const VertexDesc** ppDesc, const void** ppData) const
{
    *ppDesc = &m_ColorDesc;
    *ppData = m_pColors;
}
