#include "Tools/Engine/Render/CartoonOutlining.h"

#include "Platform/Console/GX/GX.h"
#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "Tools/Engine/Render/GXUtility.h"
#include "Tools/Engine/Render/GpuValidate.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/Render/ScreenQuad.h"
#include "Tools/Engine/Render/WiiVertexManager.h"

int CartoonOutlining::m_UseCartoonOutlining = 0;
Vector CartoonOutlining::m_CartoonOutliningColor(0.0f, 0.0f, 0.0f, 0.0f);
int CartoonOutlining::m_ParticleOutlineId = 1;

namespace
{
RegistryBool s_OutlineDebugEnabled("Cartoon", "OutlineDebugEnabled", false);
RegistryBool s_OutlineAntialiased("Cartoon", "OutlineAntialiased", true);
RegistryBool s_OutlineDoubleThick("Cartoon", "OutlineDoubleThick", true);

// Neighbours in pixel steps: right, below, left, above; then the four diagonals.
const ScreenQuad::Offset kPixel = {0.0f, 0.0f};
const ScreenQuad::Offset kAxisNeighbours[4] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}, {0.0f, -1.0f}};
const ScreenQuad::Offset kDiagonalNeighbours[4] = {{1.0f, 1.0f}, {-1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}};

/// What every outline pass shares: `texGens` coordinates, the nth from vertex coordinate n through the identity.
void SetPassState(int texGens)
{
    for (int i = 0; i < texGens; ++i)
        GXSetTexCoordGen(static_cast<GXTexCoordID>(GX_TEXCOORD0 + i), GX_TG_MTX2x4,
                         static_cast<GXTexGenSrc>(GX_TG_TEX0 + i), GX_IDENTITY);
    GXSetNumTexGens(static_cast<u8>(texGens));
    GXSetNumChans(0);
    GXSetCullMode(GX_CULL_NONE);
    GXSetZMode(FALSE, GX_ALWAYS, FALSE);
    GXSetZCompLoc(FALSE);
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetClipMode(GX_CLIP_DISABLE);
    GXSetDither(FALSE);
    GXSetDstAlpha(FALSE, 0);
    GXSetTevSwapModeTable(GX_TEV_SWAP0, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA);
}

/// Stage 0 keeps the pixel's id in REG0's alpha; stages 1 to `neighbours` compare one neighbour's id
/// with it each. Chained, a match keeps the previous result (all must match, each worth `match`);
/// otherwise each match adds `match`.
void SetIdStages(int neighbours, GXTevKAlphaSel match, bool chained)
{
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
    GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP0);
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO);
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVREG0);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVREG0);
    for (int n = 1; n <= neighbours; ++n)
    {
        GXTevStageID stage = static_cast<GXTevStageID>(GX_TEVSTAGE0 + n);
        GXSetTevOrder(stage, static_cast<GXTexCoordID>(GX_TEXCOORD0 + n), GX_TEXMAP0, GX_COLOR_NULL);
        GXSetTevSwapMode(stage, GX_TEV_SWAP0, GX_TEV_SWAP0);
        GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO);
        GXSetTevColorOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
        GXTevAlphaArg c = chained && n > 1 ? GX_CA_APREV : GX_CA_KONST;
        GXTevAlphaArg d = !chained && n > 1 ? GX_CA_APREV : GX_CA_ZERO;
        GXSetTevAlphaIn(stage, GX_CA_TEXA, GX_CA_A0, c, d);
        GXSetTevAlphaOp(stage, GX_TEV_COMP_A8_EQ, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
        GXSetTevKAlphaSel(stage, match);
    }
}

/// One stage whose colour is the outline colour (constant colour 0) and whose alpha is 0, with colour
/// channel 0 unlit from its registers.
void SetOutlineColourStage()
{
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, FALSE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP0);
    GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_K0);
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST);
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO);
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
}
} // namespace

void CartoonOutlining::Render(ResourceHandle* pColorTexture)
{
    RenderSystem* pSystem = RenderSystem::Instance();
    Renderer* pRenderer = pSystem ? pSystem->GetRenderer() : nullptr;
    TextureAsset* pTexture =
        pColorTexture && pColorTexture->m_pResource ? dynamic_cast<TextureAsset*>(pColorTexture->m_pResource) : nullptr;
    if (!pRenderer || !pTexture)
        return;

    ScreenQuad::SetProjection();
    // No fog for the outline passes; the entry stays until the next frame's set-up empties the stack.
    FogComponent::Desc noFog;
    noFog.color = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    noFog.type = FogComponent::Type_None;
    noFog.startDistance = 0.0f;
    noFog.endDistance = pRenderer->GetFrameCamera() ? pRenderer->GetFrameCamera()->GetFarClipPlane() : 0.0f;
    pRenderer->PushFog(noFog);
    GXColor outline;
    GXUtility::GXColorFromVector(&outline, m_CartoonOutliningColor);
    GXSetTevKColor(GX_KCOLOR0, outline);
    // A copy of the texture object, so the target's own stays as it is.
    GXTexObj texture = *pTexture->GetTexture();
    GXLoadTexObj(&texture, GX_TEXMAP0);

    if (s_OutlineAntialiased)
        RenderAntialiased();
    else
        RenderNonAntialiased();
    pRenderer->RestoreViewport(true);

    if (s_OutlineDebugEnabled)
    {
        // The ids as grey levels in the top-left corner.
        GXSetTevSwapModeTable(GX_TEV_SWAP0, GX_CH_ALPHA, GX_CH_ALPHA, GX_CH_ALPHA, GX_CH_ALPHA);
        GXUtility::RenderQuad(16, 16, ScreenQuad::FrameWidth() / 4, ScreenQuad::FrameHeight() / 4,
                              GXColor{255, 255, 255, 255}, 0, pColorTexture, 0, 0, 0);
        GXSetTevSwapModeTable(GX_TEV_SWAP0, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA);
    }
    WiiVertexManager::Instance()->InvalidateMaterial();
}

void CartoonOutlining::RenderNonAntialiased()
{
    bool doubleThick = s_OutlineDoubleThick;
    int neighbours = doubleThick ? 4 : 2;
    ScreenQuad::Offset offsets[5] = {kPixel};
    for (int i = 0; i < neighbours; ++i)
        offsets[i + 1] = kAxisNeighbours[i];

    SetPassState(neighbours + 1);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    GXSetColorUpdate(TRUE);
    GXSetAlphaUpdate(FALSE);
    GXSetNumTevStages(static_cast<u8>(neighbours + 2));
    SetIdStages(neighbours, GX_TEV_KASEL_8_8, true);
    // Last stage: the outline colour, with alpha (1 - all neighbours matched) x the outline's alpha.
    GXTevStageID last = static_cast<GXTevStageID>(GX_TEVSTAGE0 + neighbours + 1);
    GXSetTevOrder(last, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
    GXSetTevSwapMode(last, GX_TEV_SWAP0, GX_TEV_SWAP0);
    GXSetTevKColorSel(last, GX_TEV_KCSEL_K0);
    GXSetTevColorIn(last, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST);
    GXSetTevColorOp(last, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
    GXSetTevKAlphaSel(last, GX_TEV_KASEL_K0_A);
    GXSetTevAlphaIn(last, GX_CA_KONST, GX_CA_ZERO, GX_CA_APREV, GX_CA_ZERO);
    GXSetTevAlphaOp(last, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);

    GpuValidateScope validate("RenderNonAntialiased");
    ScreenQuad::Draw(offsets, neighbours + 1);
}

void CartoonOutlining::ClearAlpha()
{
    SetPassState(0);
    SetOutlineColourStage();
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
    GXSetColorUpdate(FALSE);
    GXSetAlphaUpdate(TRUE);
    GpuValidateScope validate("ClearAlpha");
    ScreenQuad::Draw(nullptr, 0);
}

void CartoonOutlining::RenderAntialiased()
{
    ClearAlpha();

    GpuValidateScope validate("RenderAntialiased");
    // Two passes of the same stages sum into the frame buffer's alpha the fraction of the eight
    // neighbours that carry the pixel's id, an eighth each: the axis neighbours, then the diagonals.
    SetPassState(5);
    GXSetNumTevStages(5);
    SetIdStages(4, GX_TEV_KASEL_1_8, false);
    GXSetColorUpdate(FALSE);
    GXSetAlphaUpdate(TRUE);
    const ScreenQuad::Offset* const passes[2] = {kAxisNeighbours, kDiagonalNeighbours};
    for (int pass = 0; pass < 2; ++pass)
    {
        ScreenQuad::Offset offsets[5] = {kPixel};
        for (int i = 0; i < 4; ++i)
            offsets[i + 1] = passes[pass][i];
        GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, pass == 0 ? GX_BL_ZERO : GX_BL_ONE, GX_LO_CLEAR);
        ScreenQuad::Draw(offsets, 5);
    }

    // Composite: outline colour x (1 - coverage) + frame x coverage.
    SetPassState(0);
    SetOutlineColourStage();
    GXSetBlendMode(GX_BM_BLEND, GX_BL_INVDSTALPHA, GX_BL_DSTALPHA, GX_LO_CLEAR);
    GXSetColorUpdate(TRUE);
    GXSetAlphaUpdate(FALSE);
    ScreenQuad::Draw(nullptr, 0);
}
