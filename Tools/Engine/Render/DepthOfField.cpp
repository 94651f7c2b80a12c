/*
 * Blurs the parts of the frame that lie outside a range of focus. SetDesc stores the distances,
 * and the next Render turns them into a focal texture of sharpness values over that range. Render
 * then draws the scene's depth through a linear fog ramp into the frame buffer's alpha bits,
 * copies them into a half-size mask, and blends a blurred colour copy over the frame by the
 * sharpness the mask looks up. Ramp and focal texture must span the same distances. Init and
 * Uninit are counted, and the textures exist only between them.
 */
#include "Tools/Engine/Render/DepthOfField.h"

#include "Platform/Console/OSFastCast.h"
#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "Tools/Engine/Render/GXUtility.h"
#include "Tools/Engine/Render/GpuValidate.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/RenderTarget.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/Render/ScreenQuad.h"
#include "Tools/Engine/Render/WiiVertexManager.h"

namespace
{
// Debug views: with one of these set, a single picture replaces the composite. When several are
// set the depth buffer wins, then the focal texture, then the blur texture, and the mask comes
// last.
RegistryBool s_RenderMask("DepthOfField", "RenderMask", false);
RegistryBool s_RenderFocalTexture("DepthOfField", "RenderFocalTexture", false);
RegistryBool s_RenderDepthBuffer("DepthOfField", "RenderDepthBuffer", false);
RegistryBool s_RenderBlurTexture("DepthOfField", "RenderBlurTexture", false);

// One byte per texel. The I8 format stores tiles of 8 x 4 texels, so this size is enough only
// while the width is a multiple of 8 and the height a multiple of 4.
const u32 kFocalBytes = DepthOfField::FocalWidth * DepthOfField::FocalHeight;
const ScreenQuad::Offset kBase = {0.0f, 0.0f};

Renderer* ActiveRendererOrNull()
{
    RenderSystem* pSystem = RenderSystem::Instance();
    return pSystem ? pSystem->GetRenderer() : nullptr;
}

TextureAsset* TextureOf(ResourceHandle* pHandle)
{
    // A resource that is not loaded or is of another type gives null, and Render then draws
    // nothing.
    return pHandle && pHandle->m_pResource ? dynamic_cast<TextureAsset*>(pHandle->m_pResource) : nullptr;
}

/// Loads a copy of the texture's object, so the asset's own stays as it is.
void LoadTexture(TextureAsset* pTexture, GXTexMapID map)
{
    GXTexObj texture = *pTexture->GetTexture();
    GXLoadTexObj(&texture, map);
}

/// The focal-texture column of a fraction of the focal range, truncated. A zero range makes the
/// fractions infinite or NaN, whose conversion to int is undefined: they are held to a finite span
/// far outside the texture first.
int ColumnOf(float fraction)
{
    const float kSpan = 1048576.0f;
    float column = static_cast<float>(DepthOfField::FocalWidth) * fraction;
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // at -kSpan.
    if (!(column > -kSpan))
        column = -kSpan;
    if (column > kSpan)
        column = kSpan;
    return static_cast<int>(column);
}

int LimitColumn(int column)
{
    // FocalWidth itself is let through because the results serve as exclusive loop ends as well as
    // first columns.
    return column < 0 ? 0 : (column > DepthOfField::FocalWidth ? DepthOfField::FocalWidth : column);
}

/// The full-screen quad's mask lookup: indirect stage 0 reads the mask at the pixel's own position
/// (coordinate `maskCoord`, map `maskMap`), and `stage` samples at the offset it gives, scaled by
/// 0.5 x 2^3 = 4 texels per mask step, so mask m selects focal column 4m.
void SetMaskLookup(GXTevStageID stage, GXTexCoordID maskCoord, GXTexMapID maskMap)
{
    // The lookup stays active after the draw: the caller has to set the number of indirect stages
    // back to 0 and make the stage direct again.
    GXSetNumIndStages(1);
    GXSetIndTexOrder(GX_INDTEXSTAGE0, maskCoord, maskMap);
    GXSetIndTexCoordScale(GX_INDTEXSTAGE0, GX_ITS_1, GX_ITS_1);
    const f32 scale[2][3] = {{0.5f, 0.0f, 0.0f}, {0.0f, 0.5f, 0.0f}};
    GXSetIndTexMtx(GX_ITM_0, scale, 3);
    GXSetTevIndirect(stage, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_NONE, GX_ITM_0, GX_ITW_OFF, GX_ITW_OFF, FALSE, FALSE,
                     GX_ITBA_OFF);
}

/// A 2 x 4 texture matrix: the identity translated by (x, y).
void LoadTranslation(u32 id, float x, float y)
{
    Mtx m = {{1.0f, 0.0f, 0.0f, x}, {0.0f, 1.0f, 0.0f, y}, {0.0f, 0.0f, 1.0f, 0.0f}};
    GXLoadTexMtxImm(m, id, GX_MTX2x4);
}

void LoadZeroMatrix(u32 id)
{
    // Every vertex gets coordinate (0, 0), so in a stage with the mask lookup the indirect offset
    // alone decides which texel is read.
    Mtx m = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
    GXLoadTexMtxImm(m, id, GX_MTX2x4);
}

/// The state the composite and its debug views share.
void SetScreenState()
{
    // Blending, texture coordinates and TEV stages are left to the caller. Depth is neither tested
    // nor written, and alpha is not written.
    ScreenQuad::SetProjection();
    GXSetCullMode(GX_CULL_NONE);
    GXSetZMode(FALSE, GX_ALWAYS, FALSE);
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetZCompLoc(TRUE);
    GXSetAlphaUpdate(FALSE);
    GXSetClipMode(GX_CLIP_DISABLE);
    GXSetColorUpdate(TRUE);
    GXSetNumChans(0);
    GXSetTevSwapModeTable(GX_TEV_SWAP0, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA);
}
} // namespace

DepthOfField::DepthOfField()
    : m_Desc(), m_InitCount(0), m_pDepthTarget(nullptr), m_pFocalTexture(nullptr), m_pTextureData(nullptr)
{
}

DepthOfField* DepthOfField::Instance()
{
    static DepthOfField s_Instance;
    return &s_Instance;
}

void DepthOfField::Init()
{
    // Happens on every call, also on one that only raises the count, so a description has to be
    // set after Init. Render does not test the flag; that is up to its caller.
    m_Desc.enable = 0;
    if (m_InitCount++ > 0)
        return;
    VQSetMemoryInfo(__FILE__, __LINE__);
    // The texels are allocated apart from the texture object, and Uninit frees them itself.
    m_pTextureData = VQmalloc(kFocalBytes, __FILE__, __LINE__);
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pFocalTexture = new TextureAsset;
    m_pFocalTexture->Init(FocalWidth, FocalHeight, GX_TF_I8, m_pTextureData, false);
    m_pFocalTexture->Clear(0);
    m_pFocalTexture->Flush();

    u16 width = ScreenQuad::FrameWidth();
    u16 height = ScreenQuad::FrameHeight();
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pDepthTarget = new RenderTarget;
    m_pDepthTarget->Init(width, height, static_cast<u16>(width / 2), static_cast<u16>(height / 2), 0, 0,
                         RenderTarget::Alpha8Bit, 1, "DepthTarget");
}

void DepthOfField::Uninit()
{
    // An Uninit without a matching Init is ignored, and only the call that brings the count to 0
    // frees anything.
    if (m_InitCount == 0 || --m_InitCount > 0)
        return;
    if (m_pDepthTarget)
        m_pDepthTarget->Uninit();
    // The texture is shut down before the memory its texels lie in is freed.
    if (m_pFocalTexture)
        m_pFocalTexture->Uninit();
    VQfree(m_pTextureData);
    m_pTextureData = nullptr;
    delete m_pFocalTexture;
    m_pFocalTexture = nullptr;
    delete m_pDepthTarget;
    m_pDepthTarget = nullptr;
}

void DepthOfField::SetDesc(const Desc& desc)
{
    m_Desc = desc;
    // Set after the copy, so the focal texture is rebuilt whatever the caller's own isDirty says.
    m_Desc.isDirty = true;
}

void DepthOfField::WriteColumn(int column, u8 value)
{
    // The value depends on distance alone, so all rows of a column are equal.
    for (int row = 0; row < FocalHeight; ++row)
        m_pFocalTexture->Write(column, row, value);
}

void DepthOfField::BuildFocalTexture()
{
    if (!m_pFocalTexture)
        return;
    // Columns stand for fractions of this range. With the distances 10, 20, 40 and 50 the range is
    // 40, b is 0.25 and c is 0.75: the first quarter rises, the middle half is 255 and the last
    // quarter falls.
    float range = m_Desc.exitFocalEnd - m_Desc.enterFocalStart;
    float b = (m_Desc.enterFocalEnd - m_Desc.enterFocalStart) / range;
    float c = (m_Desc.exitFocalStart - m_Desc.enterFocalStart) / range;
    m_pFocalTexture->Clear(0);

    // Entering ramp over [0, b): (k / n)^2. A ramp one texel wide or less writes its first value
    // without dividing.
    int from = ColumnOf(0.0f);
    int to = ColumnOf(b);
    // One less than the ramp's width, so that its last column reaches exactly 1. A ramp of five
    // columns has n = 4 and t = 0, 0.25, 0.5, 0.75, 1; the middle one stores about 64. When
    // enterFocalEnd equals enterFocalStart there is no ramp, column 0 holds 255 and everything
    // nearer stays sharp.
    int n = to - from - 1;
    int inFocus = LimitColumn(to);
    for (int column = LimitColumn(from); column < inFocus; ++column)
    {
        float t = n > 0 ? static_cast<float>(column - LimitColumn(from)) / static_cast<float>(n) : 0.0f;
        WriteColumn(column, OSf32tou8(t * t * 255.0f));
    }

    int leaving = LimitColumn(ColumnOf(c));
    // Runs zero times when c lies below b; the leaving ramp then overwrites the end of the
    // entering one.
    for (int column = inFocus; column < leaving; ++column)
        WriteColumn(column, 255);

    // Leaving ramp over [c, 1): (1 - k / n)^2.
    from = ColumnOf(c);
    to = ColumnOf(1.0f);
    n = to - from - 1;
    for (int column = leaving; column < LimitColumn(to); ++column)
    {
        float t = n > 0 ? static_cast<float>(column - leaving) / static_cast<float>(n) : 0.0f;
        // Starts at 1 and reaches 0 in the last column, so the ramp joins the 255 of the focused
        // part. A ramp one column wide stays at 255.
        float s = 1.0f - t;
        WriteColumn(column, OSf32tou8(s * s * 255.0f));
    }
    m_pFocalTexture->Flush();
}

void DepthOfField::Render(ResourceHandle* pColorTexture, ResourceHandle* pDepthTexture)
{
    // The target and the focal texture are made together in Init, so the check of the target
    // covers both. An early return leaves isDirty set, and the rebuild happens in a later call.
    Renderer* pRenderer = ActiveRendererOrNull();
    if (!pRenderer || !m_pDepthTarget || !TextureOf(pColorTexture) || !TextureOf(pDepthTexture))
        return;
    if (m_Desc.isDirty)
    {
        BuildFocalTexture();
        // The processor has just written the texels, and the composite below reads them in the
        // same frame.
        WiiVertexManager::Instance()->NeedsPPCSync();
        m_Desc.isDirty = false;
    }
    // The depth factor is ORed into the alpha bits: they start at 0.
    GXUtility::RenderQuad(0, 0, ScreenQuad::FrameWidth(), ScreenQuad::FrameHeight(), GXColor{255, 255, 255, 0}, 0,
                          nullptr, 0, 0, 1);
    // Has to come before either of the two passes below, since both read the mask it resolves.
    RenderDepthQuad(pDepthTexture);
    if (s_RenderMask || s_RenderFocalTexture || s_RenderDepthBuffer || s_RenderBlurTexture)
        RenderDepthOfFieldMask(pColorTexture);
    else
        RenderDepthOfField(pColorTexture);
}

void DepthOfField::RenderDepthQuad(ResourceHandle* pDepthTexture)
{
    Renderer* pRenderer = ActiveRendererOrNull();
    Camera* pCamera = pRenderer->GetFrameCamera();
    // Eight bits of blue are the six alpha bits of the RGBA6 format plus two of its blue.
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    m_pDepthTarget->SetRenderTarget();

    FogComponent::Desc stackFog;
    stackFog.color = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    stackFog.type = FogComponent::Type_Exponential;
    stackFog.startDistance = 0.0f;
    stackFog.endDistance = pCamera->GetFarClipPlane();
    // Comes before the direct GXSetFog call, so that the ramp set there is the one in force when
    // the quad is drawn. PopFog below takes this entry off again.
    pRenderer->PushFog(stackFog);
    // The ramp itself: linear from the start of focus to its end, toward blue 63.
    GXSetFog(GX_FOG_PERSP_LIN, m_Desc.enterFocalStart, m_Desc.exitFocalEnd, pCamera->GetNearClipPlane(),
             pCamera->GetFarClipPlane(), GXColor{0, 0, 63, 0});

    GXSetCullMode(GX_CULL_NONE);
    GXSetZMode(TRUE, GX_ALWAYS, FALSE);
    // The depth comparison has to come after texturing, because the pixel's depth is known only
    // once the depth texture has been read.
    GXSetZCompLoc(FALSE);
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetAlphaUpdate(FALSE);
    GXSetClipMode(GX_CLIP_DISABLE);
    GXSetColorUpdate(TRUE);
    // The fogged colour has no red or green and at most 63 in blue, which fits the six low bits.
    // ORing it in therefore changes only the bits that serve as alpha in the RGBA6 format and
    // leaves the scene's colour as it was.
    GXSetBlendMode(GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, GX_LO_OR);
    GXSetTevSwapModeTable(GX_TEV_SWAP0, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA);
    GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP0);

    LoadTexture(TextureOf(pDepthTexture), GX_TEXMAP0);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetNumChans(0);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
    // The stage puts out black, so the fog alone makes the colour: a pixel halfway along the ramp
    // gets half of blue 63, about 31. The texture is bound only to supply the depth.
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO);
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO);
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
    // Each pixel's depth becomes the scene's, so the fog factor is the scene's at that pixel.
    GXSetZTexture(GX_ZT_REPLACE, GX_TF_Z24X8, 0);
    GXSetDither(FALSE);
    ScreenQuad::SetProjection();

    {
        GpuValidateScope validate("RenderDepthQuad");
        ScreenQuad::Draw(&kBase, 1);
    }

    pRenderer->PopFog();
    // Left on, it would replace the depth of whatever is drawn next.
    GXSetZTexture(GX_ZT_DISABLE, GX_TF_Z24X8, 0);
    // Back to the format with alpha before the copy, so that the bits just written as blue are
    // read as alpha by Resolve.
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    m_pDepthTarget->Resolve(0, 1);
    pRenderer->RestoreViewport(true);
}

void DepthOfField::RenderDepthOfField(ResourceHandle* pColorTexture)
{
    SetScreenState();
    // The sharp scene is still in the frame buffer; the blur covers it by the alpha that stage 4
    // computes.
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    LoadTexture(TextureOf(pColorTexture), GX_TEXMAP0);
    LoadTexture(m_pDepthTarget->GetTexture(), GX_TEXMAP1);
    LoadTexture(m_pFocalTexture, GX_TEXMAP2);
    GXSetNumTexGens(6);
    GXSetNumTevStages(5);

    // Four blur taps around the pixel, a quarter each.
    const float taps[4][2] = {{m_Desc.stepX, 0.0f}, {-m_Desc.stepX, 0.0f}, {0.0f, m_Desc.stepY}, {0.0f, -m_Desc.stepY}};
    for (int i = 0; i < 4; ++i)
    {
        // Matrix ids are more than one apart, so the step is taken from two neighbouring ids: i =
        // 2 gives GX_TEXMTX2.
        u32 matrix = GX_TEXMTX0 + static_cast<u32>(i) * (GX_TEXMTX1 - GX_TEXMTX0);
        LoadTranslation(matrix, taps[i][0], taps[i][1]);
        GXTexCoordID coord = static_cast<GXTexCoordID>(GX_TEXCOORD0 + i);
        GXSetTexCoordGen(coord, GX_TG_MTX2x4, GX_TG_TEX0, matrix);
        GXTevStageID stage = static_cast<GXTevStageID>(GX_TEVSTAGE0 + i);
        GXSetTevOrder(stage, coord, GX_TEXMAP0, GX_COLOR_NULL);
        GXSetTevSwapMode(stage, GX_TEV_SWAP0, GX_TEV_SWAP0);
        GXSetTevKColorSel(stage, GX_TEV_KCSEL_1_4);
        // Each stage adds a quarter of its tap to the sum so far, and the first starts from zero.
        // Taps of 200, 100, 100 and 0 give 50 + 25 + 25 + 0 = 100. The pixel's own texel is not
        // among them.
        GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, i == 0 ? GX_CC_ZERO : GX_CC_CPREV);
        GXSetTevColorOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
        GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO);
        GXSetTevAlphaOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
    }

    // Stage 4: the blur, with alpha 1 - the focal value the mask selects.
    LoadZeroMatrix(GX_TEXMTX4);
    // A constant zero coordinate: the mask's offset alone picks the focal column, so mask 10 reads
    // column 40.
    GXSetTexCoordGen(GX_TEXCOORD4, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX4);
    GXSetTexCoordGen(GX_TEXCOORD5, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    SetMaskLookup(GX_TEVSTAGE4, GX_TEXCOORD5, GX_TEXMAP1);
    GXSetTevOrder(GX_TEVSTAGE4, GX_TEXCOORD4, GX_TEXMAP2, GX_COLOR_NULL);
    GXSetTevSwapMode(GX_TEVSTAGE4, GX_TEV_SWAP0, GX_TEV_SWAP0);
    // Passes the finished blur through unchanged; this stage contributes only the alpha.
    GXSetTevColorIn(GX_TEVSTAGE4, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
    GXSetTevColorOp(GX_TEVSTAGE4, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
    GXSetTevKAlphaSel(GX_TEVSTAGE4, GX_TEV_KASEL_8_8);
    // Computes 1 x (1 - focal value). A focal value of 255 gives alpha 0 and keeps the sharp
    // pixel, 0 gives alpha 1 and shows only the blur, and 64 gives about three quarters blur.
    GXSetTevAlphaIn(GX_TEVSTAGE4, GX_CA_KONST, GX_CA_ZERO, GX_CA_TEXA, GX_CA_ZERO);
    GXSetTevAlphaOp(GX_TEVSTAGE4, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);

    {
        GpuValidateScope validate("RenderDepthOfField");
        ScreenQuad::Draw(&kBase, 1);
    }
    // Without this, later draws that use stage 4 would still have their texture coordinates
    // shifted by the mask.
    GXSetNumIndStages(0);
    GXSetTevDirect(GX_TEVSTAGE4);
}

void DepthOfField::RenderDepthOfFieldMask(ResourceHandle* pColorTexture)
{
    SetScreenState();
    // The view overwrites the frame instead of being mixed with it.
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
    LoadTexture(m_pDepthTarget->GetTexture(), GX_TEXMAP0);
    LoadTexture(m_pFocalTexture, GX_TEXMAP1);
    LoadTexture(TextureOf(pColorTexture), GX_TEXMAP2);
    LoadZeroMatrix(GX_TEXMTX4);
    GXSetNumTexGens(2);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX4);
    GXSetTexCoordGen(GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetNumTevStages(1);
    GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP0);
    // One stage shows the chosen texture's colour as it is; the order set below decides which
    // texture that is.
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO);
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
    // This view shows the half-size ramp mask, not the depth texture itself. The blur view further
    // down shows the colour copy with a single sample, without the four taps.
    if (s_RenderDepthBuffer)
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD1, GX_TEXMAP0, GX_COLOR_NULL);
    else if (s_RenderFocalTexture)
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD1, GX_TEXMAP1, GX_COLOR_NULL);
    else if (s_RenderBlurTexture)
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD1, GX_TEXMAP2, GX_COLOR_NULL);
    else
    {
        // The focal value each pixel's mask selects.
        SetMaskLookup(GX_TEVSTAGE0, GX_TEXCOORD1, GX_TEXMAP0);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP1, GX_COLOR_NULL);
    }
    {
        GpuValidateScope validate("RenderDepthOfFieldMask");
        ScreenQuad::Draw(&kBase, 1);
    }
    // Undoes the mask lookup; for the three plain views, which never set it, this changes nothing
    // they rely on.
    GXSetNumIndStages(0);
    GXSetTevDirect(GX_TEVSTAGE0);
}
