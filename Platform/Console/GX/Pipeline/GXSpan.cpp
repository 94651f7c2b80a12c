/*
 * Resolves the pipeline state into a span shader, then fills rows for the set-ups where each pixel
 * of a primitive gets one colour and one depth. GXSpanResolve tries the single-stage pass-through
 * form first, then a stage program, and leaves `ok` false when neither fits. The resolved shader
 * keeps pointers to the pixel state, fog, textures and stage program, so these must outlive it,
 * while the frame-buffer view is copied. Fills and per-pixel shading gather their counts in a
 * GXSpanCounts, which GXSpanFlushCounts later adds to the shared counters.
 */
#include "Platform/Console/GX/Pipeline/GXSpan.h"

#include "Platform/Console/GX/Pipeline/GXVector.h"

void GXSpanResolve(const GXPixelState& pixel, const GXTevState& tev, const GXFogState& fog, const GXTextureUnits& units,
                   const GXEfbView* view, GXTevSpanProgram* stages, GXSpanShader* shader)
{
    *shader = GXSpanShader{};
    // The shader was cleared just above, so returning here leaves `ok` false and the caller takes
    // the general path.
    if (!view || !view->pColor || !view->pDepth || pixel.zTexOp != GX_ZT_DISABLE)
        return;
    GXSpanShader& sh = *shader;
    GXTevPassThrough pass{};
    // Only level-0 textures: a level of detail would need the coordinates' derivatives.
    bool single = fog.type == GX_FOG_NONE && GXTevResolvePassThrough(tev, units, &pass) &&
                  (!pass.readsTex || GXTextureSamplesLevel0Only(*pass.pTex, &sh.texLinear));
    if (single)
    {
        sh.colorB = pass.colorB;
        sh.colorC = pass.colorC;
        sh.alphaB = pass.alphaB;
        sh.alphaC = pass.alphaC;
        sh.konst = pass.konst;
        sh.needsTex = pass.readsTex;
        sh.texCoord = pass.texCoord;
        sh.pTex = pass.pTex;
        sh.pTlut = pass.pTlut;
        sh.rgba8Linear = sh.needsTex && sh.texLinear && sh.pTex->format == GX_TF_RGBA8;
        // Raster inputs are settled here once: with a channel the fragment must supply the raster
        // colour, without one the input becomes a constant zero. This rewriting lets a stage
        // without a raster channel still qualify as a constant fill further down.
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
        // Channel 0 stands in when there is no raster channel; needsRas is false then, so the
        // index goes unused.
        sh.rasChannel = pass.rasChannel < 2 ? pass.rasChannel : 0;
    }
    else if (stages && GXTevResolveSpanProgram(tev, units, stages))
    {
        sh.pStages = stages;
        sh.pFog = fog.type != GX_FOG_NONE ? &fog : nullptr;
    }
    else
    {
        return;
    }

    sh.early = pixel.zCompBeforeTex != 0;
    sh.zEnable = pixel.zEnable != 0;
    sh.zUpdate = pixel.zUpdate != 0;
    sh.zFunc = pixel.zFunc;
    sh.zIdentity = pixel.zScale == 1.0f && pixel.zOffset == 0.0f;
    // Two passing compares combine to a pass under every operation but XOR, where true with true
    // gives false, so XOR still has to run the alpha test.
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
    // The RGBA6 word keeps colour in its upper 18 bits and alpha in the low 6. With colour updates
    // on and alpha updates off the mask is 0xFFFFC0, so a write leaves the low 6 bits as they
    // were. For the other formats alpha adds nothing to the mask.
    u32 colorMask = view->format == GXEfbFormat_RGBA6_Z24 ? 0xFFFFC0u : 0xFFFFFFu;
    u32 alphaMask = view->format == GXEfbFormat_RGBA6_Z24 ? 0x00003Fu : 0u;
    sh.writeMask = (pixel.colorUpdate ? colorMask : 0u) | (pixel.alphaUpdate ? alphaMask : 0u);
    sh.pPixel = &pixel;
    sh.view = *view;
    // A stage program leaves the pass-through inputs cleared, so it must return before the tests
    // below, which would read those fields as a real set-up.
    if (sh.pStages)
    {
        sh.kind = GXSpanKind_Stages;
        sh.ok = true;
        return;
    }
    // Each condition matches something GXSpanShade hard-codes for the fixed kinds, so loosening
    // one here needs the same change there. The depth compare and depth update are absent because
    // the fixed kinds still read them from the shader.
    bool texRgb8 = sh.needsTex && sh.rgba8Linear && !sh.needsRas && sh.colorB == GXTevInput_TexColor &&
                   sh.colorC == GXTevInput_One && sh.alphaB == GXTevInput_TexAlpha && sh.alphaC == GXTevInput_One &&
                   view->format == GXEfbFormat_RGB8_Z24 && sh.early && sh.zIdentity && sh.alphaAlways &&
                   !sh.dstAlphaEnable && sh.writeMask == 0xFFFFFFu;
    // A general blend has no fixed kind and falls back to GXSpanKind_Any even when everything else
    // matches.
    sh.kind = !texRgb8 ? GXSpanKind_Any
                       : (sh.blend == GXSpanBlend_None
                              ? GXSpanKind_TexRgb8
                              : (sh.blend == GXSpanBlend_SrcAlpha ? GXSpanKind_TexRgb8SrcAlpha : GXSpanKind_Any));
    if (!sh.needsTex && !sh.needsRas && sh.blend == GXSpanBlend_None)
    {
        // Every input is a constant: the colour, the alpha test and the packed word per dither position are too.
        GXColor src = GXSpanCombine(sh.konst, sh.colorB, sh.colorC, sh.alphaB, sh.alphaC, GXColor{0, 0, 0, 0},
                                    GXColor{0, 0, 0, 0});
        // The alpha test must see the combined alpha, before the destination alpha replaces it, in
        // the same order as GXSpanShade.
        sh.fillAlphaPass = sh.alphaAlways || GXPixelAlphaTest(pixel, src.a);
        if (sh.dstAlphaEnable)
            src.a = sh.dstAlpha;
        sh.fillDither = sh.dither;
        // The words are masked in advance, so a fill can OR them straight onto the bits it keeps.
        for (s32 y = 0; y < 4; ++y)
            for (s32 x = 0; x < 4; ++x)
                sh.fillWords[y][x] =
                    GXEfbPackColor(view->format, sh.dither ? GXPixelDither(view->format, x, y, src) : src) &
                    sh.writeMask;
        sh.kind = GXSpanKind_ConstFill;
    }
    sh.ok = true;
}

namespace
{
// One row of a constant fill with depth compare `Func`: four pixels at a time where the compiler has vector
// types, then one at a time, giving the same words either way. Answers how many pixels passed the depth test.
template <u32 Func>
u64 FillRowWith(u32* color, u32* depth, u32 n, GXEfbFormat format, u32 compared, u32 zWord, bool update, bool write,
                u32 keep, const u32* words)
{
    auto pass = [](u32 value, u32 reference) { return GXPixelCompare(Func, value, reference); };
    const bool wide = format != GXEfbFormat_RGB565_Z16;
    u64 passed = 0;
    u32 i = 0;
#if GX_HAS_VECTOR
    // Just these three compares have a vector form; for the others the scalar loop below handles
    // the whole row.
    if constexpr (Func == GX_ALWAYS || Func == GX_LEQUAL || Func == GX_LESS)
    {
        // The vector loop moves i in steps of four from zero, so lane k lines up with words[k]
        // each time.
        const GXU32x4 vWords = {words[0], words[1], words[2], words[3]};
        const GXU32x4 vKeep = GXSplat4(keep);
        const GXU32x4 vCompared = GXSplat4(compared);
        const GXU32x4 vZ = GXSplat4(zWord);
        GXS32x4 vPassed = {0, 0, 0, 0};
        for (; i + 4 <= n; i += 4)
        {
            GXU32x4 d = GXLoad4(depth + i);
            // Depth is compared as a 24-bit value. A 16-bit word is widened by repeating its high
            // byte at the bottom: 0xABCD becomes 0xABCDAB, which must agree with what
            // GXEfbUnpackDepth gives the scalar loop.
            GXU32x4 stored = d & 0xFFFFFFu;
            if (!wide)
                stored = ((d & 0xFFFFu) << 8) | ((d & 0xFFFFu) >> 8);
            GXS32x4 ok = {-1, -1, -1, -1};
            if constexpr (Func == GX_LESS)
                ok = (GXS32x4)(vCompared < stored);
            else if constexpr (Func == GX_LEQUAL)
                ok = (GXS32x4)(vCompared <= stored);
            GXU32x4 okU = (GXU32x4)ok;
            // The mask is all ones in lanes that pass and zero in the others, so failing pixels
            // are stored back with their old word.
            if (update)
                GXStore4(depth + i, (vZ & okU) | (d & ~okU));
            // A passing lane holds -1, so subtracting the mask adds one to that lane's count.
            vPassed -= ok;
            if (write)
            {
                GXU32x4 c = GXLoad4(color + i);
                GXU32x4 filled = (c & vKeep) | vWords;
                GXStore4(color + i, (filled & okU) | (c & ~okU));
            }
        }
        passed = (u64)(vPassed[0] + vPassed[1] + vPassed[2] + vPassed[3]);
    }
#endif
    for (; i < n; ++i)
    {
        u32 stored = GXEfbUnpackDepth(format, depth[i]);
        if (!pass(compared, stored))
            continue;
        ++passed;
        // Depth is updated even when `write` is false: with the early test, a pixel that passes
        // depth but fails alpha still stores its depth and counts as passed.
        if (update)
            depth[i] = zWord;
        if (write)
            color[i] = (color[i] & keep) | words[i & 3];
    }
    return passed;
}
} // namespace

void GXSpanFillRow(const GXSpanShader& sh, s32 y, s32 x0, s32 x1, u32 z, GXSpanCounts& counts)
{
    const GXEfbView& view = sh.view;
    const bool early = sh.early;
    // A late depth test comes after the alpha test: a fill whose alpha fails reaches neither.
    if (y < 0 || static_cast<u32>(y) >= view.height || (!early && !sh.fillAlphaPass))
        return;
    x0 = x0 < 0 ? 0 : x0;
    x1 = static_cast<u32>(x1) > view.width ? static_cast<s32>(view.width) : x1;
    if (x0 >= x1)
        return;
    u32 n = static_cast<u32>(x1 - x0);
    // Packing and unpacking brings the new depth to the precision the buffer can hold, so the
    // compare sees both sides alike.
    z = sh.zIdentity ? (z & 0xFFFFFF) : GXPixelScaleDepth(*sh.pPixel, z);
    u32 zWord = GXEfbPackDepth(view.format, z);
    u32 compared = GXEfbUnpackDepth(view.format, zWord);
    // With the depth test off each pixel passes, and `update` below stays false, so the depth
    // buffer is left alone.
    u32 func = sh.zEnable ? sh.zFunc : static_cast<u32>(GX_ALWAYS);
    bool update = sh.zEnable && sh.zUpdate;
    bool write = sh.fillAlphaPass;
    u32 keep = ~sh.writeMask & 0xFFFFFFu;
    // The words in pixel order from x0, so the row's index i reads words[i & 3].
    const u32* row = sh.fillWords[y & 3];
    // For x0 = 6 this gives row[2], row[3], row[0], row[1]; pixel 7 is index 1 and reads row[3],
    // its own dither column.
    u32 words[4] = {row[x0 & 3], row[(x0 + 1) & 3], row[(x0 + 2) & 3], row[(x0 + 3) & 3]};
    u32 index = static_cast<u32>(y) * view.stride + static_cast<u32>(x0);
    u32* color = view.pColor + index;
    u32* depth = view.pDepth + index;
    typedef u64 (*FillRow)(u32*, u32*, u32, GXEfbFormat, u32, u32, bool, bool, u32, const u32*);
    // Indexed by the compare value itself, so the entries must stay in the numeric order of the GX
    // compare constants.
    static const FillRow s_Rows[8] = {&FillRowWith<GX_NEVER>,  &FillRowWith<GX_LESS>,    &FillRowWith<GX_EQUAL>,
                                      &FillRowWith<GX_LEQUAL>, &FillRowWith<GX_GREATER>, &FillRowWith<GX_NEQUAL>,
                                      &FillRowWith<GX_GEQUAL>, &FillRowWith<GX_ALWAYS>};
    // Any other compare value passes, as GXPixelCompare has it.
    u64 passed = s_Rows[func < 8 ? func : static_cast<u32>(GX_ALWAYS)](color, depth, n, view.format, compared, zWord,
                                                                       update, write, keep, words);
    // Each pixel left after clipping counts as entering the depth test, passing or not.
    counts.pixelsIn += n;
    counts.pixelsOut += passed;
}

namespace
{
// Splits a 64-bit amount into the 32-bit steps GXSyncCount takes. An amount of 0x100000004 is
// added as 0xFFFFFFFF and then 5; zero adds nothing.
void Count(GXSyncCounter counter, u64 amount)
{
    for (; amount > 0xFFFFFFFFu; amount -= 0xFFFFFFFFu)
        GXSyncCount(counter, 0xFFFFFFFFu);
    if (amount)
        GXSyncCount(counter, static_cast<u32>(amount));
}
} // namespace

// The shader decides whether the pixels go to the top (early depth) or bottom (late depth)
// counters, so counts must be flushed with a shader of the same depth order as the one that
// gathered them. They are zeroed afterwards, so a second flush adds nothing.
void GXSpanFlushCounts(const GXSpanShader& shader, GXSpanCounts* counts)
{
    Count(shader.early ? GXSyncCounter_TopPixelsIn : GXSyncCounter_BottomPixelsIn, counts->pixelsIn);
    Count(shader.early ? GXSyncCounter_TopPixelsOut : GXSyncCounter_BottomPixelsOut, counts->pixelsOut);
    Count(GXSyncCounter_Texels, counts->texels);
    *counts = GXSpanCounts{};
}
