/*
 * Draws shadow casters into a light's image, then draws receivers with that image projected onto
 * them. Each caster goes through SetMatrices and then Draw, and the nearest depth builds up until
 * ClearDepthInformation. For receivers SetupLight runs once per light, then SetLights, SetMatrices
 * and Draw in that order for each surface, since each step reads members stored by an earlier one.
 * Both shaders keep state between calls and share the vertex manager, whose material, skin and
 * matrices are reset by Done after each draw.
 */
#include "Tools/Engine/Render/WiiShadowShaders.h"

#include "Platform/Console/OSCache.h"
#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Model/GpuSurfaceSkin.h"
#include "Tools/Engine/Model/ShaderSurface.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "Tools/Engine/Render/FrameLight.h"
#include "Tools/Engine/Render/GXUtility.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/RenderTarget.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/Render/WiiCamera.h"
#include "Tools/Engine/Render/WiiVertexManager.h"

#include <cfloat>
#include <cstring>

namespace
{
Renderer* CurrentRenderer()
{
    RenderSystem* pSystem = RenderSystem::Instance();
    return pSystem ? pSystem->GetRenderer() : nullptr;
}

/// A texture handle's object with clamp wrapping and nearest filtering in that slot.
void LoadFalloff(ResourceHandle* pHandle, GXTexMapID map)
{
    TextureAsset* pTexture = pHandle && pHandle->m_pResource ? dynamic_cast<TextureAsset*>(pHandle->m_pResource) : nullptr;
    // Without a texture the slot keeps whatever was loaded before.
    if (!pTexture)
        return;
    GXTexObj* pObj = pTexture->GetTexture();
    // The object must be changed before GXLoadTexObj, which sends its current settings to the
    // hardware; later changes would not reach this slot.
    GXInitTexObjWrapMode(pObj, GX_CLAMP, GX_CLAMP);
    GXInitTexObjFilter(pObj, GX_NEAR, GX_NEAR);
    GXLoadTexObj(pObj, map);
}

/// Both colour channels off: the stages read no rasterised colour.
void DisableChannels()
{
    GXSetChanCtrl(GX_COLOR0A0, FALSE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_CLAMP, GX_AF_NONE);
    GXSetChanCtrl(GX_COLOR1A1, FALSE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_CLAMP, GX_AF_NONE);
}

/// The surface's arrays, in the default shader's order; answers the normal description.
const ShaderSurface::VertexDesc* SetArrays(ShaderSurface* pSurface)
{
    // Member-function pointers let one loop serve the six attributes. Index 1 must stay
    // GetNormals, because its description is what the caller gets back.
    typedef void (ShaderSurface::*Getter)(const ShaderSurface::VertexDesc**, const void**) const;
    const Getter getters[] = {&ShaderSurface::GetPositions, &ShaderSurface::GetNormals, &ShaderSurface::GetColor0,
                              &ShaderSurface::GetColor1,    &ShaderSurface::GetUV0s,    &ShaderSurface::GetUV1s};
    const ShaderSurface::VertexDesc* pNormalDesc = nullptr;
    for (int i = 0; i < 6; ++i)
    {
        const ShaderSurface::VertexDesc* pDesc = nullptr;
        const void* pData = nullptr;
        (pSurface->*getters[i])(&pDesc, &pData);
        if (pDesc)
            GXSetArray(pDesc->attr, pData, static_cast<u8>(pDesc->stride));
        if (i == 1)
            pNormalDesc = pDesc;
    }
    return pNormalDesc;
}

/// One bone matrix per GPU bone for the graphics processor: zeroed by cache line, filled, flushed
/// without waiting, then one processor sync before the draw.
template <class Fill> void FillTexMatrices(GpuSurfaceSkin* pSkin, Fill fill)
{
    // DCZeroRange makes zeroed cache lines without reading memory first, which works because fill
    // overwrites each whole matrix. It acts on whole 32-byte lines, so the array must own its last
    // line: three 48-byte matrices are 144 bytes but clear 160.
    DCZeroRange(pSkin->pGpuTexMatrices, pSkin->numGpuBones * sizeof(Matrix));
    DCTouchRange(pSkin->pGpuPosMatrices, pSkin->numGpuBones * sizeof(Matrix));
    for (u16 i = 0; i < pSkin->numGpuBones; ++i)
        fill(&pSkin->pGpuTexMatrices[i], pSkin->pGpuPosMatrices[i]);
    // The graphics processor reads main memory, not the cache, so the new matrices have to be
    // flushed before the draw.
    DCFlushRangeNoSync(pSkin->pGpuTexMatrices, pSkin->numGpuBones * sizeof(Matrix));
    WiiVertexManager::Instance()->NeedsPPCSync();
}

/// One stage's inputs and results; every operation adds, colours are clamped, colour bias 0 and
/// scale 1.
struct Stage
{
    GXTevSwapSel swap;
    GXTexCoordID coord;
    GXTexMapID map;
    // Arguments a, b, c and d of the combiner: the result is d + (1 - c) * a + c * b, then bias
    // and scale.
    GXTevColorArg color[4];
    GXTevRegID colorReg;
    GXTevAlphaArg alpha[4];
    GXTevBias alphaBias;
    GXTevScale alphaScale;
    u8 alphaClamp;
    GXTevRegID alphaReg;
};

void SetStage(GXTevStageID id, const Stage& s)
{
    GXSetTevSwapMode(id, s.swap, s.swap);
    GXSetTevOrder(id, s.coord, s.map, GX_COLOR_NULL);
    GXSetTevColorIn(id, s.color[0], s.color[1], s.color[2], s.color[3]);
    GXSetTevColorOp(id, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, s.colorReg);
    GXSetTevAlphaIn(id, s.alpha[0], s.alpha[1], s.alpha[2], s.alpha[3]);
    GXSetTevAlphaOp(id, GX_TEV_ADD, s.alphaBias, s.alphaScale, s.alphaClamp, s.alphaReg);
}

const GXTevColorArg kNoColor[4] = {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO};
} // namespace

// ---------------------------------------------------------------------------------------------
// Shadow caster

WiiShadowCasterShader* WiiShadowCasterShader::Instance()
{
    static WiiShadowCasterShader s_Instance;
    return &s_Instance;
}

WiiShadowCasterShader::WiiShadowCasterShader()
    : m_LightWVPMatrix(Math::IdentityMatrix), m_LightProjectionMatrix(Math::IdentityMatrix), m_Intensity{0, 0, 0, 0},
      m_MinimumDepthFromCaster(FLT_MAX), m_ModulatedAlpha(255)
{
}

// Truncates, so 0.5 gives 127 (from 127.5). The mask keeps the low eight bits instead of
// saturating, so the intensity must stay within 0 to 1: 1.5 gives 382, which is stored as 126.
void WiiShadowCasterShader::SetIntensity(float intensity)
{
    const u8 value = static_cast<u8>(static_cast<int>(intensity * 255.0f) & 0xFF);
    m_Intensity = GXColor{value, value, value, value};
}

// FLT_MAX makes the first caster's depth the smaller one, so it is taken; it also remains as the
// result when no caster is drawn.
void WiiShadowCasterShader::ClearDepthInformation()
{
    m_MinimumDepthFromCaster = FLT_MAX;
}

// Called by SubmitMaterial for each parameter of the material; other names are ignored. The fourth
// component, the alpha, becomes a byte by truncation, so 0.5 gives 127. A whole Vector is copied,
// so pValue must point to that many bytes.
void WiiShadowCasterShader::SetParameter(const char* pName, const void* pValue, unsigned int)
{
    if (!pName || !pValue || std::strcmp(pName, "g_ModColor") != 0)
        return;
    Vector color;
    std::memcpy(&color, pValue, sizeof(Vector));
    m_ModulatedAlpha = static_cast<u8>(static_cast<int>(color.GetW() * 255.0f) & 0xFF);
}

// Builds two results from one world-view matrix: the light projection for the falloff lookup,
// taken before z is negated, and the negated view for the vertex transform. Must run before Draw
// for each caster; without a frame camera nothing changes and the previous matrices stay.
void WiiShadowCasterShader::SetMatrices(const Matrix* pWorldMatrix)
{
    Renderer* pRenderer = CurrentRenderer();
    Camera* pCamera = pRenderer ? pRenderer->GetFrameCamera() : nullptr;
    if (!pCamera)
        return;
    Matrix view;
    pCamera->GetViewMatrix(&view);
    Matrix worldView;
    Math::Multiply(&worldView, *pWorldMatrix, view);
    Matrix4x4 projection;
    pCamera->GetProjectionMatrix(&projection);
    if (pCamera->IsPerspective())
        Math::ComputePerspectiveLightProjectionMatrix(&m_LightProjectionMatrix, projection);
    else
        Math::ComputeOrthoLightProjectionMatrix(&m_LightProjectionMatrix, projection);
    Math::Multiply(&m_LightWVPMatrix, worldView, m_LightProjectionMatrix);
    worldView.NegateZ();
    // Negating again recovers the view depth: an origin 12 units in front has z -12 here and depth
    // 12. Only the origin counts, not the caster's extent.
    const float depth = -worldView.GetTranslation().GetZ();
    if (depth < m_MinimumDepthFromCaster)
        m_MinimumDepthFromCaster = depth;
    Matrix4x4 gpuProjection;
    WiiCamera::GetWiiGPUProjectionMatrix(*pCamera, &gpuProjection);
    WiiVertexManager::Instance()->SetMatrices(*pWorldMatrix, worldView, worldView, gpuProjection,
                                              pCamera->IsPerspective() ? GX_PERSPECTIVE : GX_ORTHOGRAPHIC);
}

// Rigid casters have no skin and use m_LightWVPMatrix alone. For a skinned one each bone matrix is
// multiplied by m_LightProjectionMatrix, so SetMatrices must have run for this caster first.
void WiiShadowCasterShader::CalculateRadialMatrices()
{
    GpuSurfaceSkin* pSkin = WiiVertexManager::Instance()->GetSkinning();
    if (!pSkin)
        return;
    const Matrix projection = m_LightProjectionMatrix;
    FillTexMatrices(pSkin, [&projection](Matrix* pOut, const Matrix& bone) { Math::Multiply(pOut, bone, projection); });
}

// Sends the material for its render states, then replaces its stages with two or three of its own.
// SubmitMaterial also sets the stage counts, the constant colours and, through SetParameter, the
// fade, so the steps that follow it must not move above it.
void WiiShadowCasterShader::Draw(ShaderSurface* pSurface, int cullSubSurfaces)
{
    WiiVertexManager* pManager = WiiVertexManager::Instance();
    SetArrays(pSurface);
    Renderer* pRenderer = CurrentRenderer();
    if (pRenderer)
        LoadFalloff(pRenderer->GetShadowRadialFalloffTexture(), GX_TEXMAP0);
    pManager->SubmitMaterial(this);
    CalculateRadialMatrices();
    pManager->InvalidateMaterial();

    GXSetNumTevStages(2);
    GXSetNumTexGens(1);
    GXSetNumChans(1);
    GXSetTevKColor(GX_KCOLOR0, m_Intensity);
    GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_K0);
    DisableChannels();
    // Rigid vertices take texture coordinate 0 from this matrix. For skinned ones the vertex
    // manager loads bone matrices from the same slot upwards, and the attribute passed to Draw
    // lets each vertex pick its own.
    GXLoadTexMtxImm(m_LightWVPMatrix.matrix, GX_TEXMTX0, GX_MTX3x4);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX0);

    // Stage 0: the intensity; alpha 0 + 0.5, doubled, is 1. Stage 1: shaped by the radial falloff
    // projected from the light.
    SetStage(GX_TEVSTAGE0, Stage{GX_TEV_SWAP0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL,
                                 {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST}, GX_TEVPREV,
                                 {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO}, GX_TB_ADDHALF, GX_CS_SCALE_2, TRUE,
                                 GX_TEVPREV});
    // The colour is falloff times the previous colour: intensity 127 and a falloff of one half
    // give about 64.
    SetStage(GX_TEVSTAGE1, Stage{GX_TEV_SWAP0, GX_TEXCOORD0, GX_TEXMAP0,
                                 {GX_CC_ZERO, GX_CC_TEXC, GX_CC_CPREV, GX_CC_ZERO}, GX_TEVPREV,
                                 {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO}, GX_TB_ADDHALF, GX_CS_SCALE_2, TRUE,
                                 GX_TEVPREV});
    if (m_ModulatedAlpha < 255)
    {
        // Stage 2: a fading caster darkens its part of the image less.
        const u8 fade = m_ModulatedAlpha;
        GXSetNumTevStages(3);
        GXSetTevKColor(GX_KCOLOR3, GXColor{fade, fade, fade, fade});
        GXSetTevKColorSel(GX_TEVSTAGE2, GX_TEV_KCSEL_K3);
        SetStage(GX_TEVSTAGE2, Stage{GX_TEV_SWAP0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL,
                                     {GX_CC_ZERO, GX_CC_KONST, GX_CC_CPREV, GX_CC_ZERO}, GX_TEVPREV,
                                     {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV}, GX_TB_ZERO, GX_CS_SCALE_1,
                                     TRUE, GX_TEVPREV});
    }
    pManager->Draw(pSurface, GX_VA_TEX0MTXIDX, cullSubSurfaces);
    pManager->Done();
    // The fade holds for one draw; without this reset a later caster whose material has no
    // g_ModColor would inherit it.
    m_ModulatedAlpha = 255;
}

// ---------------------------------------------------------------------------------------------
// Shadow receiver

float WiiShadowReceiverShader::bias = 1.0f;

WiiShadowReceiverShader* WiiShadowReceiverShader::Instance()
{
    static WiiShadowReceiverShader s_Instance;
    return &s_Instance;
}

// The light matrices start as identities so that a first light of an unknown type draws with
// defined matrices after its assert.
WiiShadowReceiverShader::WiiShadowReceiverShader()
    : m_FalloffMap(GX_TEXMAP0), m_RadialMap(GX_TEXMAP1), m_pFrameLight(nullptr), m_LightPMatrix(Math::IdentityMatrix),
      m_LightVMatrix(Math::IdentityMatrix), m_LightWVPMatrix(Math::IdentityMatrix),
      m_LightMWVPMatrix(Math::IdentityMatrix), m_LightWVTMatrix(Math::IdentityMatrix),
      m_ObjectWorldMatrix(Math::IdentityMatrix), m_pShadowMap(nullptr), m_NumShadowLights(0)
{
}

// Keeps the pointer, not a copy, so the light must outlive its receivers; SetMatrices reads it
// again for each.
void WiiShadowReceiverShader::SetupLight(FrameLight* pFrameLight)
{
    m_pFrameLight = pFrameLight;
    WiiVertexManager* pManager = WiiVertexManager::Instance();
    Renderer* pRenderer = CurrentRenderer();
    // The receiver material's render states and blend stay; the stages below replace its own.
    pManager->SetMaterial(nullptr, pRenderer ? pRenderer->GetShadowReceiverMaterial() : nullptr);
    // Runs before the falloff textures and the shadow colour are set, because it loads the
    // material's own samplers and constant colours and would replace them.
    pManager->SubmitMaterial(this);
    pManager->InvalidateMaterial();
    m_FalloffMap = GX_TEXMAP0;
    m_RadialMap = GX_TEXMAP1;
    if (pRenderer)
    {
        LoadFalloff(pRenderer->GetShadowDepthFalloffTexture(), m_FalloffMap);
        LoadFalloff(pRenderer->GetShadowRadialFalloffTexture(), m_RadialMap);
    }
    DisableChannels();
    GXColor shadowColor;
    GXUtility::GXColorFromVector(&shadowColor, pFrameLight->shadowColor);
    GXSetTevKColor(GX_KCOLOR0, shadowColor);

    const char* pType = pFrameLight->type.ToString();
    const bool directional = std::strcmp(pType, "DirectionalLightComponent") == 0;
    const bool spot = std::strcmp(pType, "SpotLightComponent") == 0;
    // For an unknown type the matrices of the previous light stay in use.
    if (!directional && !spot)
    {
        VQASSERT(FALSE, "Unrecognized shadow light type: %d", 0);
    }
    else
    {
        const Camera& camera = pFrameLight->camera;
        camera.GetViewMatrix(&m_LightVMatrix);
        Matrix4x4 projection;
        camera.GetProjectionMatrix(&projection);
        if (directional)
            Math::ComputeOrthoLightProjectionMatrix(&m_LightPMatrix, projection);
        else
            Math::ComputePerspectiveLightProjectionMatrix(&m_LightPMatrix, projection);
    }
    m_pShadowMap = pFrameLight->pRenderTarget;
}

void WiiShadowReceiverShader::SetLights(LightContainer*, const Matrix* pWorldMatrix)
{
    if (pWorldMatrix)
        m_ObjectWorldMatrix = *pWorldMatrix;
}

// The light-space work uses the matrix SetLights stored, so SetLights must come first, or the
// previous receiver's matrix is used. Before any SetupLight the light matrices stay identities.
void WiiShadowReceiverShader::SetMatrices(const Matrix* pWorldMatrix)
{
    SubmitFrameCameraMatrices(*pWorldMatrix);
    if (m_pFrameLight)
        SetupShadowLight(m_pFrameLight);
}

void WiiShadowReceiverShader::SetupShadowLight(FrameLight* pFrameLight)
{
    Matrix worldView;
    Math::Multiply(&worldView, m_ObjectWorldMatrix, m_LightVMatrix);
    Math::Multiply(&m_LightWVPMatrix, worldView, m_LightPMatrix);
    // s = x / 2db and t = z / 2db: t is 0.5 exactly at the nearest caster's depth.
    const float scale = 2.0f * pFrameLight->minimumShadowDepth * bias;
    // Turns a light-view point (x, y, z) into (x, z, 2db), and the hardware divides the first two
    // by the third. With a nearest depth of 10 and bias 1 the third is 20: z 10 gives t 0.5 and z
    // 15 gives 0.75.
    const Matrix depthLookup(Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 1.0f, 0.0f),
                             Vector(0.0f, 0.0f, scale));
    Math::Multiply(&m_LightMWVPMatrix, worldView, depthLookup);
    Matrix rotation = worldView;
    // Normals are directions, so the translation must go.
    rotation.SetTranslation(Math::ZeroVector);
    Math::Multiply(&m_LightWVTMatrix, rotation, Math::TextureMatrix);
}

void WiiShadowReceiverShader::CalculateAntiStreakingMatrices()
{
    GpuSurfaceSkin* pSkin = WiiVertexManager::Instance()->GetSkinning();
    if (!pSkin)
        return;
    FillTexMatrices(pSkin, [](Matrix* pOut, const Matrix& bone) {
        Matrix rotation = bone;
        rotation.SetTranslation(Math::ZeroVector);
        Math::Multiply(pOut, rotation, Math::TextureMatrix);
    });
}

// Multiplies up to three lookups into one alpha: the shadow image, the angle to the light when
// there are normals, and the depth. A shadow of 0.8, an angle factor of 0.5 and a depth factor of
// 1 leave 0.4. The render states come from SetupLight, so only matrices are sent here.
void WiiShadowReceiverShader::Draw(ShaderSurface* pSurface, int cullSubSurfaces)
{
    WiiVertexManager* pManager = WiiVertexManager::Instance();
    const ShaderSurface::VertexDesc* pNormalDesc = SetArrays(pSurface);
    const bool hasNormals = pNormalDesc && pNormalDesc->stride != 0;
    pManager->SubmitMatrices();
    if (hasNormals)
        CalculateAntiStreakingMatrices();

    GXLoadTexMtxImm(m_LightWVPMatrix.matrix, GX_TEXMTX0, GX_MTX3x4);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX0);
    GXLoadTexMtxImm(m_LightMWVPMatrix.matrix, GX_TEXMTX1, GX_MTX3x4);
    GXSetTexCoordGen(GX_TEXCOORD1, GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX1);
    // Coordinate 2 is the optional one, so without normals a count of 2 still covers coordinates 0
    // and 1.
    if (hasNormals)
    {
        GXLoadTexMtxImm(m_LightWVTMatrix.matrix, GX_TEXMTX2, GX_MTX3x4);
        GXSetTexCoordGen(GX_TEXCOORD2, GX_TG_MTX3x4, GX_TG_NRM, GX_TEXMTX2);
    }
    TextureAsset* pShadow = m_pShadowMap ? m_pShadowMap->GetTexture() : nullptr;
    if (pShadow)
    {
        GXTexObj* pObj = pShadow->GetTexture();
        GXInitTexObjLOD(pObj, GX_LINEAR, GX_LINEAR, 0.0f, 0.0f, 0.0f, FALSE, FALSE, GX_ANISO_1);
        GXLoadTexObj(pObj, GX_TEXMAP3);
    }

    // Swap table 2 reads each texture's green channel as its alpha.
    int stage = 0;
    SetStage(m_GxTevStage[stage++], Stage{GX_TEV_SWAP2, GX_TEXCOORD0, GX_TEXMAP3,
                                          {kNoColor[0], kNoColor[1], kNoColor[2], kNoColor[3]}, GX_TEVREG0,
                                          {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA}, GX_TB_ZERO, GX_CS_SCALE_1,
                                          FALSE, GX_TEVREG0});
    if (hasNormals)
    {
        // Surfaces facing away from the light's axis lose the shadow that streaks along them.
        SetStage(m_GxTevStage[stage++], Stage{GX_TEV_SWAP2, GX_TEXCOORD2, m_RadialMap,
                                              {kNoColor[0], kNoColor[1], kNoColor[2], kNoColor[3]}, GX_TEVREG0,
                                              {GX_CA_ZERO, GX_CA_A0, GX_CA_TEXA, GX_CA_ZERO}, GX_TB_ZERO,
                                              GX_CS_SCALE_1, FALSE, GX_TEVREG0});
    }
    // Must stay above the next statement, which advances stage; both have to address the same one.
    GXSetTevKColorSel(m_GxTevStage[stage], GX_TEV_KCSEL_K0);
    // The hardware takes the pixel from GX_TEVPREV, so the last stage writes there rather than to
    // register 0.
    SetStage(m_GxTevStage[stage++], Stage{GX_TEV_SWAP2, GX_TEXCOORD1, m_FalloffMap,
                                          {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST}, GX_TEVPREV,
                                          {GX_CA_ZERO, GX_CA_A0, GX_CA_TEXA, GX_CA_ZERO}, GX_TB_ZERO, GX_CS_SCALE_1,
                                          FALSE, GX_TEVPREV});

    GXSetNumTevStages(static_cast<u8>(stage));
    GXSetNumTexGens(static_cast<u8>(hasNormals ? 3 : 2));
    GXSetNumChans(0);
    pManager->Draw(pSurface, GX_VA_TEX0MTXIDX, cullSubSurfaces);
    pManager->Done();
}
