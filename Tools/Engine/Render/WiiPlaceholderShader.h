#pragma once
// The shader of a manager slot whose own class has not landed yet: it answers to that slot's name
// (so materials resolve as they will) and draws nothing. Each goes when its shader lands.
#include "Tools/Engine/Render/WiiBaseShader.h"

class WiiPlaceholderShader : public WiiBaseShader
{
public:
    explicit WiiPlaceholderShader(const char* pName) : m_pName(pName) {}
    void SetMatrices(const Matrix*) override {}
    /// Draws nothing; ends the draw like a shader does (the vertex manager's pair is released).
    void Draw(ShaderSurface* pSurface, int cullSubSurfaces) override;
    const char* GetName() const override { return m_pName; }
    /// Draws made since start-up, for tests.
    int GetDrawCount() const { return m_DrawCount; }

private:
    const char* m_pName;
    int m_DrawCount = 0;
};
