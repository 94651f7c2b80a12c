#pragma once
// The "DefaultIcon" shader: draws icons and bitmap-font text (an `IconSurface`) in icon space,
// normalised screen space (-1..1, y up), scaled, offset and lowered by the icon parameters and
// coloured by the icon colour through channel 0's material colour.
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Render/WiiBaseShader.h"

class WiiDefaultIconShader : public WiiBaseShader
{
public:
    WiiDefaultIconShader();
    /// Keeps the world matrix; the icon-space matrices are built from it and the icon parameters,
    /// again at Draw, since icons set their parameters after their matrices.
    void SetMatrices(const Matrix* pWorldMatrix) override;
    void Draw(ShaderSurface* pSurface, int cullSubSurfaces) override;
    /// Draws made since start-up, for tests.
    int GetDrawCount() const { return m_DrawCount; }
    const char* GetName() const override { return "DefaultIcon"; }
    /// "g_IconColor", "g_IconScale", "g_IconOffset" (a Vector each) and "g_IconDepth" (a float);
    /// any other name asserts.
    void SetParameter(const char* pName, const void* pValue, unsigned int size) override;

    const Vector& GetIconScale() const { return m_IconScale; }
    const Vector& GetIconOffset() const { return m_IconOffset; }
    GXColor GetIconColor() const { return m_IconColor; }
    float GetIconDepth() const { return m_IconDepth; }

private:
    void SubmitIconMatrices();

    Vector m_IconScale;
    Vector m_IconOffset;
    GXColor m_IconColor;
    float m_IconDepth;
    int m_DrawCount = 0;
    Matrix m_World;
};
