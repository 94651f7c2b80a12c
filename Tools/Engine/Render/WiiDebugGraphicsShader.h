#pragma once
// The "DebugGraphics" shader: draws the debug graphics back end's line list (a `DebugGraphicsSurface`)
// as indexed lines coloured by their vertices, with the material's stages and channel controls.
#include "Tools/Engine/Render/WiiBaseShader.h"

class WiiDebugGraphicsShader : public WiiBaseShader
{
public:
    /// World × frame camera view, z negated, and the camera's projection.
    void SetMatrices(const Matrix* pWorldMatrix) override;
    /// One GX_LINES primitive of the surface's vertex count; vertex i sends index i for position and colour.
    void Draw(ShaderSurface* pSurface, int cullSubSurfaces) override;
    /// Draws made since start-up, for tests.
    int GetDrawCount() const { return m_DrawCount; }
    const char* GetName() const override { return "DebugGraphics"; }

private:
    int m_DrawCount = 0;
};
