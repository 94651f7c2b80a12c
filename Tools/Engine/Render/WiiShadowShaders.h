#pragma once
// The two shaders of projected shadows. The caster shader draws a light's casters from the light's
// camera into its shadow image: a constant intensity shaped by the radial falloff texture, and the
// nearest caster depth seen from the light. The receiver shader draws each receiver again from the
// frame camera with that image projected onto it, removing the shadow in front of the nearest
// caster and where the surface faces away from the light's axis.
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Render/WiiBaseShader.h"

class RenderTarget;
struct FrameLight;

class WiiShadowCasterShader : public WiiBaseShader
{
public:
    static WiiShadowCasterShader* Instance();
    WiiShadowCasterShader();

    /// All four channels of the caster colour: the intensity × 255, truncated.
    void SetIntensity(float intensity);
    /// Forgets the nearest caster depth before a light's casters are drawn.
    void ClearDepthInformation();
    /// The nearest caster origin's depth in front of the light since the last clear.
    float GetMinimumDepth() const { return m_MinimumDepthFromCaster; }

    /// Only "g_ModColor": its alpha fades the next caster drawn.
    void SetParameter(const char* pName, const void* pValue, unsigned int size) override;
    /// The frame camera is the light's camera during the shadow-map pass.
    void SetMatrices(const Matrix* pWorldMatrix) override;
    void Draw(ShaderSurface* pSurface, int cullSubSurfaces) override;
    const char* GetName() const override { return "ShadowCaster"; }

    GXColor GetIntensity() const { return m_Intensity; }
    u8 GetModulatedAlpha() const { return m_ModulatedAlpha; }

private:
    /// Skinned casters: each bone's view-space position matrix into the light's texture space.
    void CalculateRadialMatrices();

    Matrix m_LightWVPMatrix;
    Matrix m_LightProjectionMatrix;
    GXColor m_Intensity;
    float m_MinimumDepthFromCaster;
    u8 m_ModulatedAlpha;
};

class WiiShadowReceiverShader : public WiiBaseShader
{
public:
    static WiiShadowReceiverShader* Instance();
    WiiShadowReceiverShader();

    /// Once per shadow light before its receivers: the receiver material's states, the falloff
    /// textures, the shadow colour and the light's view and projection.
    void SetupLight(FrameLight* pFrameLight);
    /// Takes the receiver's world matrix; the lights are not used.
    void SetLights(LightContainer* pLights, const Matrix* pWorldMatrix) override;
    void SetMatrices(const Matrix* pWorldMatrix) override;
    /// The receiver's light matrices from its world matrix and the light.
    virtual void SetupShadowLight(FrameLight* pFrameLight);
    void Draw(ShaderSurface* pSurface, int cullSubSurfaces) override;
    const char* GetName() const override { return "ShadowReceiver"; }

    const Matrix& GetLightWVPMatrix() const { return m_LightWVPMatrix; }
    const Matrix& GetLightMWVPMatrix() const { return m_LightMWVPMatrix; }
    const Matrix& GetLightWVTMatrix() const { return m_LightWVTMatrix; }

    /// Scales the nearest caster depth of the depth lookup.
    static float bias;

private:
    /// Skinned receivers with normals: each bone's rotation into the radial texture's space.
    void CalculateAntiStreakingMatrices();

    GXTexMapID m_FalloffMap;
    GXTexMapID m_RadialMap;
    FrameLight* m_pFrameLight;
    Matrix m_LightPMatrix;
    Matrix m_LightVMatrix;
    Matrix m_LightWVPMatrix;
    Matrix m_LightMWVPMatrix;
    Matrix m_LightWVTMatrix;
    Matrix m_ObjectWorldMatrix;
    RenderTarget* m_pShadowMap;
    u32 m_NumShadowLights;
};
