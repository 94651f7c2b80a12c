#pragma once
// The shader of every model surface: around the material's own graphics state (sent by the vertex
// manager) it adds what depends on the object drawn: up to six hardware lights with their
// specular forms, the lighting-channel controls, a lighting-ramp texture or a rim light driven by
// the normals, a colour-modulation stage and the object id in destination alpha. A material that
// needs vertex data the model lacks is drawn with "pink.material" instead. Main thread only.
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Model/MaterialAsset.h"
#include "Tools/Engine/Model/ShaderSurface.h"
#include "Tools/Engine/Render/LightContainer.h"
#include "Tools/Engine/Render/WiiBaseShader.h"

class WiiDefaultShader : public WiiBaseShader
{
public:
    static WiiDefaultShader* Instance();

    WiiDefaultShader();
    void SetMatrices(const Matrix* pWorldMatrix) override;
    void Draw(ShaderSurface* pSurface, int cullSubSurfaces) override;
    const char* GetName() const override { return "Default"; }
    /// Copies the container; the world matrix is not used.
    void SetLights(LightContainer* pLights, const Matrix* pWorldMatrix) override;
    /// Writes the id's low eight bits as destination alpha.
    void SetObjectId(int id) override;
    /// Only "g_ModColor" (a Vector) is recognised.
    void SetParameter(const char* pName, const void* pValue, unsigned int size) override;

    /// Loads the lights of the current light list into hardware slots: diffuse first (point,
    /// directional and spot lights only, at most six considered), then specular forms while a slot
    /// below 7 is free; a mask left empty gets a black light so a lit channel shows its ambient term.
    void SetLightRegisters(ResourceHandle* pMaterialHandle, u32* pDiffuseMask, u32* pSpecularMask);
    /// The texture-light matrix for ramp row `rampIndex` / 255: a direction n maps to
    /// s = 0.5 + 0.5 (n . d), t = the row.
    static void GetTextureLight(Matrix* pOut, const Vector& direction, u8 rampIndex);
    /// The first rim light's colour (black without one) and the view-space rim matrix.
    void GetRimLight(Vector* pColor, Matrix* pMatrix) const;

    LightContainer* GetLightContainer() { return &m_LightContainer; }
    int GetUseModulatedColor() const { return m_UseModulatedColor; }

private:
    /// False when the material cannot be drawn on this model; swaps in "pink.material" then, or
    /// always while ForceSimpleMaterials is set.
    void ValidateMaterial(const ShaderSurface::VertexDesc* pColor1, const ShaderSurface::VertexDesc* pNormal);
    void SetTextureLight(const MaterialAsset::MaterialBlend* pBlend);
    void SetRimLight(const MaterialAsset::MaterialBlend* pBlend);
    void BlendModulatedColor(const MaterialAsset::MaterialBlend* pBlend);

    LightContainer m_LightContainer;
    Matrix m_WorldMatrix;
    Vector m_ModulatedColor;
    int m_UseModulatedColor;
};
