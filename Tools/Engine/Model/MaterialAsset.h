#pragma once
// How the graphics processor draws one surface: blend and depth states, texture-coordinate
// generation, colour channels, texture-environment stages, samplers with their textures, animated
// texture-coordinate modifiers, named shader parameters and the render stage. The file is parsed
// field by field into the host records below; the sizes checked are the file's, never sizeof. The
// material names its shader, resolved at load, and forwards every drawing call to it.
#include "Platform/Console/GX/GX.h"
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Render/Renderer.h"

class IInputStream;
class LightContainer;
class Matrix;
class ShaderSurface;
class Vector;
class WiiBaseShader;
struct GpuSurfaceSkin;

class MaterialAsset : public Asset
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    /// Sizes and limits of the file format.
    enum
    {
        FileId = 0x30,
        FileVersion = 17,
        HeaderSize = 80,
        MaterialBlendSize = 352,
        RenderStatesSize = 28,
        ParameterDescSize = 48,
        BlendSize = 108,
        ChannelDescSize = 24,
        TexCoordGenSize = 20,
        SamplerStatesSize = 88,
        UVModifierSize = 60,
        NumUVModifierSlots = 8,
        UVModifiersBytes = NumUVModifierSlots * UVModifierSize,
        MaxTexGens = 8,
        MaxBlends = 16,
        MaxChans = 2,
        MaxSamplers = 8,
        ShaderNameSize = 64,
        TextureNameSize = 64,
        ParameterNameSize = 32,
        /// "%s.texture" ids are cut to 36 characters.
        TextureIdSize = 37,
    };

    struct RenderStates
    {
        u32 sourceBlend;
        u32 destinationBlend;
        u32 cullMode;
        u32 zFunction;
        u32 alphaTest;
        u32 alphaBlend;
        u8 zWriteEnable;
        u8 zEnable;
        u8 alphaRef;
    };
    struct TexCoordGen
    {
        u32 texCoord;
        u32 texGenType;
        u32 sourceTexCoord;
        u32 texMatrix;
        u32 texPtMatrix;
    };
    struct ChannelDesc
    {
        u8 enable;
        u32 ambSrc;
        u32 matSrc;
        /// 0 no lights, 1 the diffuse mask, 2 the specular mask.
        u8 lights;
        u32 diffFn;
        u32 attnFn;
    };
    struct SamplerStates
    {
        u32 addressU;
        u32 addressV;
        u32 magFilter;
        u32 minFilter;
        u32 texMap;
        float mipMapLodBias;
        /// The file's name without extension.
        char textureName[TextureNameSize];
        /// Referenced for the material's life; exists even before the texture loads.
        ResourceHandle* pTextureHandle;
    };
    struct Blend
    {
        u32 tevStage;
        u32 rasterSwap;
        u32 textureSwap;
        u32 texCoord;
        u32 texMap;
        u32 texMatrix;
        u32 texPtMatrix;
        u32 channel;
        u32 color[4];
        u32 colorOp;
        u32 outputReg;
        u32 alpha[4];
        u32 alphaOp;
        u32 alphaOutputReg;
        u32 kColor;
        u32 kAlpha;
        u8 colorClamp;
        u8 alphaClamp;
        u32 colorTevBias;
        u32 colorTevScale;
        u32 alphaTevBias;
        u32 alphaTevScale;
    };
    struct UVModifier
    {
        enum Type : u32
        {
            PingPong = 0,
            Loop = 1,
            Flipbook = 2,
        };
        float uTileMin, vTileMin, uTileMax, vTileMax;
        float uTileSpeed, vTileSpeed;
        float uSpeed, vSpeed, wSpeed;
        /// Running state, written back by every evaluation.
        float uTileInc, vTileInc;
        s32 uTileDirection, vTileDirection;
        u32 tileSpeedType;
        u32 texPtMatrix;
    };
    struct ParameterDesc
    {
        float value[4];
        char name[ParameterNameSize];
    };
    struct MaterialBlend
    {
        RenderStates renderStates;
        TexCoordGen texCoordGen[MaxTexGens];
        ChannelDesc color0, alpha0, color1, alpha1;
        SamplerStates* pSamplerStates;
        ParameterDesc* pParameterDescs;
        Blend* pBlends;
        /// Always eight, whatever numUVModifiers says.
        UVModifier* pUVModifiers;
        u32 rimLightMatrix;
        u32 rimLightAttr;
        u32 rimLightColorIndex;
        float normalScale;
        float shininess;
        GXColor kColor[4];
        u32 requiredNormal;
        u8 numTexGens, numChans, numBlends, numParameterDescs, numSamplers, numUVModifiers;
        u8 needLights, wantSpecular, wantTextureLighting, textureLightingRampIndex, globalTextureLightingSamplerId;
    };

    MaterialAsset();
    ~MaterialAsset() override;

    void Init(ObjectSerializer* pSerializer) override;
    using Asset::Init;
    /// Reads a material file from the stream. A file whose counts or sizes do not fit asserts and
    /// leaves the material without a block (it still forwards to its shader).
    void Load(IInputStream* pStream);
    void Uninit() override;
    void Bind() override {}
    void Unbind() override {}
    /// True only when every sampler's texture is loaded.
    bool HasAllDependencies() override;

    // Forwarded to the shader.
    void SetStates(ResourceHandle* pModelHandle, ResourceHandle* pMaterialHandle);
    void SetSkinning(GpuSurfaceSkin* pSkin);
    void SetMatrices(const Matrix* pWorldMatrix);
    void SetLights(LightContainer* pLights, const Matrix* pWorldMatrix);
    void SetObjectId(int id);
    void SetParameter(const char* pName, const void* pValue, unsigned int size);
    void Draw(ShaderSurface* pSurface, int cullSubSurfaces);

    /// Null for a refused file.
    MaterialBlend* GetMaterialBlend() const { return m_pMaterialBlend; }
    WiiBaseShader* GetShader() const { return m_pShader; }
    Renderer::RenderStage GetRenderStage() const { return m_RenderStage; }
    float GetRenderPosition() const { return m_RenderPosition; }
    void SetRenderOrder(Renderer::RenderStage stage, float position)
    {
        m_RenderStage = stage;
        m_RenderPosition = position;
    }
    bool IsSemiTransparent() const;

    /// This frame's matrix of modifier `index` and the slot it goes to (engine time).
    void GetUVModifier(Matrix* pMatrix, GXPTTexMtx* pSlot, unsigned int index);
    /// The same at time `t` after a frame of `dt` seconds.
    void GetUVModifierAt(Matrix* pMatrix, GXPTTexMtx* pSlot, unsigned int index, float t, float dt);

    // Script tunings; an index not below numUVModifiers changes and reads nothing.
    void SetUVModifierTileSpeed(unsigned int index, float u, float v);
    void GetUVModifierTileSpeed(unsigned int index, Vector* pOut) const;
    void SetUVModifierTileInc(unsigned int index, float u, float v);
    void GetUVModifierTileInc(unsigned int index, Vector* pOut) const;
    void SetUVModifierScrollSpeed(unsigned int index, float u, float v, float w);
    void GetUVModifierScrollSpeed(unsigned int index, Vector* pOut) const;

    /// The file's data size for these counts.
    static u32 ExpectedDataSize(u32 numSamplers, u32 numBlends, u32 numParameterDescs)
    {
        return MaterialBlendSize + SamplerStatesSize * numSamplers + BlendSize * numBlends + UVModifiersBytes +
               ParameterDescSize * numParameterDescs;
    }

private:
    UVModifier* GetModifier(unsigned int index) const;
    /// Parses the file block into the host block; false when its counts do not fit.
    bool ParseBlock(const u8* pData, u32 size);
    void ReleaseBlock();
    /// Asserts on every enumerated word the graphics processor has no value for, naming the file and
    /// the field, and puts the field's default in its place.
    void CheckEnumFields(MaterialBlend* pBlend);

    Renderer::RenderStage m_RenderStage;
    float m_RenderPosition;
    /// The host records: the blend, then its samplers, blends, eight modifiers and parameters.
    void* m_pDataBlock;
    MaterialBlend* m_pMaterialBlend;
    WiiBaseShader* m_pShader;
};
