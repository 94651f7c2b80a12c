#pragma once
// What the "DebugGraphics" shader draws the collected debug lines from: one position (16 bytes)
// and one colour (red, green, blue, alpha bytes) per vertex, vertices 2k and 2k + 1 forming line k,
// both arrays addressed with 16-bit indices. The arrays belong to the debug graphics back end.
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Model/ShaderSurface.h"

class DebugGraphicsSurface : public ShaderSurface
{
public:
    DebugGraphicsSurface();

    void GetPositions(const VertexDesc** ppDesc, const void** ppData) const override;
    void GetColor0(const VertexDesc** ppDesc, const void** ppData) const override;

    /// Vertices to draw.
    u16 m_VertexCount;
    VertexDesc m_PositionDesc;
    VertexDesc m_ColorDesc;
    /// Not owned.
    const Vector* m_pPositions;
    /// Not owned.
    const GXColor* m_pColors;
};
