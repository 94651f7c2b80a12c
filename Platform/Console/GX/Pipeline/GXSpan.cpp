#include "Platform/Console/GX/Pipeline/GXSpan.h"

void GXSpanResolve(const GXPixelState& pixel, const GXTevState& tev, const GXFogState& fog,
                   const GXTextureUnits& units, const GXEfbView* view, GXSpanShader* shader)
{
    *shader = GXSpanShader{};
    if (!view || !view->pColor || !view->pDepth || fog.type != GX_FOG_NONE || pixel.zTexOp != GX_ZT_DISABLE)
        return;
    GXTevPassThrough pass{};
    if (!GXTevResolvePassThrough(tev, units, &pass))
        return;
    GXSpanShader& sh = *shader;
    sh.colorB = pass.colorB;
    sh.colorC = pass.colorC;
    sh.alphaB = pass.alphaB;
    sh.alphaC = pass.alphaC;
    sh.needsTex = pass.readsTex;
    sh.texCoord = pass.texCoord;
    sh.pTex = pass.pTex;
    sh.pTlut = pass.pTlut;
    // Only level-0 textures: a level of detail would need the coordinates' derivatives.
    if (sh.needsTex && !GXTextureSamplesLevel0Only(*sh.pTex, &sh.texLinear))
        return;
    sh.rgba8Linear = sh.needsTex && sh.texLinear && sh.pTex->format == GX_TF_RGBA8;
    GXTevInput* inputs[4] = {&sh.colorB, &sh.colorC, &sh.alphaB, &sh.alphaC};
    for (GXTevInput* input : inputs)
    {
        if (*input != GXTevInput_RasColor && *input != GXTevInput_RasAlpha)
            continue;
        // Without a colour channel the raster colour reads zero.
        if (pass.rasChannel < 2)
            sh.needsRas = true;
        else
            *input = GXTevInput_Zero;
    }
    sh.rasChannel = pass.rasChannel < 2 ? pass.rasChannel : 0;

    sh.early = pixel.zCompBeforeTex != 0;
    sh.zEnable = pixel.zEnable != 0;
    sh.zUpdate = pixel.zUpdate != 0;
    sh.zFunc = pixel.zFunc;
    sh.zIdentity = pixel.zScale == 1.0f && pixel.zOffset == 0.0f;
    sh.alphaAlways = pixel.alphaComp0 == GX_ALWAYS && pixel.alphaComp1 == GX_ALWAYS && pixel.alphaOp != GX_AOP_XOR;
    sh.wideDepth = view->format != GXEfbFormat_RGB565_Z16;
    switch (pixel.blendMode)
    {
    case GX_BM_BLEND:
        sh.blend = pixel.blendSrc == GX_BL_SRCALPHA && pixel.blendDst == GX_BL_INVSRCALPHA ? GXSpanBlend_SrcAlpha
                                                                                            : GXSpanBlend_General;
        break;
    case GX_BM_LOGIC:
    case GX_BM_SUBTRACT:
        sh.blend = GXSpanBlend_General;
        break;
    default:
        sh.blend = GXSpanBlend_None;
        break;
    }
    sh.dstAlphaEnable = pixel.dstAlphaEnable != 0;
    sh.dstAlpha = pixel.dstAlpha;
    // 8-bit channels drop no bits, so only the narrower formats dither.
    sh.dither = pixel.dither && view->format != GXEfbFormat_RGB8_Z24;
    u32 colorMask = view->format == GXEfbFormat_RGBA6_Z24 ? 0xFFFFC0u : 0xFFFFFFu;
    u32 alphaMask = view->format == GXEfbFormat_RGBA6_Z24 ? 0x00003Fu : 0u;
    sh.writeMask = (pixel.colorUpdate ? colorMask : 0u) | (pixel.alphaUpdate ? alphaMask : 0u);
    sh.pPixel = &pixel;
    sh.view = *view;
    bool texRgb8 = sh.needsTex && sh.rgba8Linear && !sh.needsRas && sh.colorB == GXTevInput_TexColor &&
                   sh.colorC == GXTevInput_One && sh.alphaB == GXTevInput_TexAlpha && sh.alphaC == GXTevInput_One &&
                   view->format == GXEfbFormat_RGB8_Z24 && sh.early && sh.zIdentity && sh.alphaAlways &&
                   !sh.dstAlphaEnable && sh.writeMask == 0xFFFFFFu;
    sh.kind = !texRgb8 ? GXSpanKind_Any
                       : (sh.blend == GXSpanBlend_None
                              ? GXSpanKind_TexRgb8
                              : (sh.blend == GXSpanBlend_SrcAlpha ? GXSpanKind_TexRgb8SrcAlpha : GXSpanKind_Any));
    sh.ok = true;
}

namespace
{
void Count(GXSyncCounter counter, u64 amount)
{
    for (; amount > 0xFFFFFFFFu; amount -= 0xFFFFFFFFu)
        GXSyncCount(counter, 0xFFFFFFFFu);
    if (amount)
        GXSyncCount(counter, static_cast<u32>(amount));
}
} // namespace

void GXSpanFlushCounts(const GXSpanShader& shader, GXSpanCounts* counts)
{
    Count(shader.early ? GXSyncCounter_TopPixelsIn : GXSyncCounter_BottomPixelsIn, counts->pixelsIn);
    Count(shader.early ? GXSyncCounter_TopPixelsOut : GXSyncCounter_BottomPixelsOut, counts->pixelsOut);
    Count(GXSyncCounter_Texels, counts->texels);
    *counts = GXSpanCounts{};
}
