#pragma once
// Span shading: the pipeline state a batch draws with, resolved once per band into a shader for the
// common set-ups, so the rasteriser shades its pixels without re-reading the state for each one: one
// texture-environment stage passing a texture or raster input through or modulating one by another with a
// level-0 texture and no fog, and, through a resolved stage program (`GXTevSpanProgram`), any number of lerp
// stages with konst colours, swap tables, mipmapped textures and fog. It gives exactly the bytes, depth and
// counts of `GXPixelProcessFragment`; set-ups it does not cover (depth textures, indirect texturing, comparison
// stages) leave `GXSpanShader::ok` false and go the general way.
#include "Platform/Console/GX/Pipeline/GXPixel.h"
#include "Platform/Console/GX/Pipeline/GXSync.h"

enum GXSpanBlend : u8
{
    GXSpanBlend_None,
    // Source alpha over one minus source alpha, the usual transparency.
    GXSpanBlend_SrcAlpha,
    // Anything else the blend unit does, through `GXPixelBlend`.
    GXSpanBlend_General
};

/// The set-up a span shader compiles its pixel code for: any (every choice read from the shader), or one
/// bilinear RGBA8 texture replacing colour and alpha into an RGB8 frame buffer with the early depth test,
/// no depth scale, alpha test, dither or destination alpha, unblended or blended by source alpha.
enum GXSpanKind : u8
{
    GXSpanKind_Any,
    GXSpanKind_TexRgb8,
    GXSpanKind_TexRgb8SrcAlpha,
    // No texture and no raster colour, unblended: every pixel of a flat-depth primitive gets the same colour
    // (up to the dither pattern) and depth, so its rows are filled as stores (`GXSpanFillRow`).
    GXSpanKind_ConstFill,
    // Several stages (or one the pass-through form does not cover), through `pStages`, and fog: the fragment
    // needs both raster channels and every coordinate the stages sample, with its derivatives.
    GXSpanKind_Stages
};

struct GXSpanShader
{
    bool ok;
    GXSpanKind kind;
    // What the fragment needs: a texture coordinate (and which) and the raster colour (and which channel).
    bool needsTex;
    bool needsRas;
    u8 texCoord;
    u8 rasChannel;
    // Colour and alpha are each (b x c + 128) >> 8 of two inputs, c of 255 counting as 256.
    GXTevInput colorB, colorC, alphaB, alphaC;
    GXColor konst;
    const GXTexObj* pTex;
    const GXTlutObj* pTlut;
    bool texLinear;
    bool rgba8Linear;
    // Pixel state.
    bool early;
    bool zEnable, zUpdate;
    u8 zFunc;
    bool zIdentity;
    bool alphaAlways;
    bool wideDepth;
    GXSpanBlend blend;
    bool dstAlphaEnable;
    u8 dstAlpha;
    bool dither;
    u32 writeMask;
    const GXPixelState* pPixel;
    GXEfbView view;
    // GXSpanKind_Stages: the stage program, and the fog when it applies.
    const GXTevSpanProgram* pStages;
    const GXFogState* pFog;
    // GXSpanKind_ConstFill: whether the alpha test passes, and the packed colour word per dither position
    // [y & 3][x & 3] (all sixteen equal without dither).
    bool fillAlphaPass;
    bool fillDither;
    u32 fillWords[4][4];
};

/// Event counts of a band's span-shaded pixels, added to the counters once.
struct GXSpanCounts
{
    u64 pixelsIn, pixelsOut, texels;
};

/// Fills pixels [x0, x1) of frame-buffer row `y` under a GXSpanKind_ConstFill shader at the 24-bit window
/// depth `z` (before the depth scale): the bytes, depth and counts GXSpanShade gives each of them.
void GXSpanFillRow(const GXSpanShader& shader, s32 y, s32 x0, s32 x1, u32 z, GXSpanCounts& counts);

/// Resolves the shader for the current state (`ok` false when the general path must shade); `stages` holds the
/// stage program of a GXSpanKind_Stages shader and must outlive it.
void GXSpanResolve(const GXPixelState& pixel, const GXTevState& tev, const GXFogState& fog, const GXTextureUnits& units,
                   const GXEfbView* view, GXTevSpanProgram* stages, GXSpanShader* shader);
/// Adds a band's counts to the counters, as the general path counts its fragments one by one.
void GXSpanFlushCounts(const GXSpanShader& shader, GXSpanCounts* counts);

/// The stage's colour and alpha from its inputs: each (b x c + 128) >> 8, c of 255 counting as 256.
__attribute__((always_inline)) inline GXColor GXSpanCombine(GXColor konst, GXTevInput colorB, GXTevInput colorC,
                                                            GXTevInput alphaB, GXTevInput alphaC, GXColor tex,
                                                            GXColor ras)
{
    auto pick = [&](GXTevInput input, u32 channel) -> u32
    {
        switch (input)
        {
        case GXTevInput_TexColor:
            return (&tex.r)[channel];
        case GXTevInput_TexAlpha:
            return tex.a;
        case GXTevInput_RasColor:
            return (&ras.r)[channel];
        case GXTevInput_RasAlpha:
            return ras.a;
        case GXTevInput_One:
            return 255;
        case GXTevInput_Half:
            return 128;
        case GXTevInput_Konst:
            return (&konst.r)[channel];
        default:
            return 0;
        }
    };
    auto product = [&](GXTevInput b, GXTevInput c, u32 channel) -> u8
    {
        if (c == GXTevInput_One)
            return static_cast<u8>(pick(b, channel));
        u32 weight = pick(c, channel);
        return static_cast<u8>((pick(b, channel) * (weight == 255 ? 256 : weight) + 128) >> 8);
    };
    return GXColor{product(colorB, colorC, 0), product(colorB, colorC, 1), product(colorB, colorC, 2),
                   product(alphaB, alphaC, 3)};
}

/// Shades one pixel of a span: (x, y) in frame-buffer pixels, 24-bit window depth `z`, raster colour
/// `ras` (when needed), texel position (u, v) in 1/256 texel (when needed); for GXSpanKind_Stages both raster
/// channels `rasPair` and the coordinates `coords` instead.
/// `Kind` other than GXSpanKind_Any fixes the choices it stands for at compile time.
template <GXSpanKind Kind>
__attribute__((always_inline)) inline void GXSpanShade(const GXSpanShader& sh, s32 x, s32 y, u32 z, GXColor ras, s64 u,
                                                       s64 v, GXSpanCounts& counts, const GXColor* rasPair = nullptr,
                                                       const GXTevSpanCoord* coords = nullptr)
{
    constexpr bool kStages = Kind == GXSpanKind_Stages;
    constexpr bool kFixed = Kind == GXSpanKind_TexRgb8 || Kind == GXSpanKind_TexRgb8SrcAlpha;
    const GXEfbView& view = sh.view;
    const GXEfbFormat format = kFixed ? GXEfbFormat_RGB8_Z24 : view.format;
    const bool early = kFixed || sh.early;
    const bool wideDepth = kFixed || sh.wideDepth;
    const bool needsTex = kFixed || (!kStages && sh.needsTex);
    const GXTevInput colorB = kFixed ? GXTevInput_TexColor : sh.colorB;
    const GXTevInput colorC = kFixed ? GXTevInput_One : sh.colorC;
    const GXTevInput alphaB = kFixed ? GXTevInput_TexAlpha : sh.alphaB;
    const GXTevInput alphaC = kFixed ? GXTevInput_One : sh.alphaC;
    const GXSpanBlend blend = Kind == GXSpanKind_TexRgb8           ? GXSpanBlend_None
                              : Kind == GXSpanKind_TexRgb8SrcAlpha ? GXSpanBlend_SrcAlpha
                                                                   : sh.blend;
    if (x < 0 || y < 0 || static_cast<u32>(x) >= view.width || static_cast<u32>(y) >= view.height)
        return;
    u32 index = static_cast<u32>(y) * view.stride + static_cast<u32>(x);
    u32& depthWord = view.pDepth[index];
    if (!kFixed && !sh.zIdentity)
        z = GXPixelScaleDepth(*sh.pPixel, z);
    else
        z &= 0xFFFFFF;
    // Compared at the buffer's precision, as stored.
    u32 stored = wideDepth ? (depthWord & 0xFFFFFF) : GXEfbUnpackDepth(format, depthWord);
    u32 compared = wideDepth ? z : GXEfbUnpackDepth(format, GXEfbPackDepth(format, z));
    if (early)
    {
        ++counts.pixelsIn;
        if (sh.zEnable)
        {
            if (!GXPixelCompare(sh.zFunc, compared, stored))
                return;
            if (sh.zUpdate)
                depthWord = GXEfbPackDepth(format, z);
        }
        ++counts.pixelsOut;
    }

    GXColor tex{0, 0, 0, 0};
    if (needsTex)
    {
        ++counts.texels;
        if (!(kFixed || sh.rgba8Linear) || !GXTextureBilinearRgba8Inside(*sh.pTex, u, v, &tex))
            tex = GXTextureSampleLevel0(*sh.pTex, sh.pTlut, u, v, sh.texLinear);
    }
    GXColor src;
    if constexpr (kStages)
        src = GXTevEvaluateSpanProgram(*sh.pStages, rasPair, coords, &counts.texels);
    else
        src = GXSpanCombine(sh.konst, colorB, colorC, alphaB, alphaC, tex, ras);
    if (!kFixed && !sh.alphaAlways && !GXPixelAlphaTest(*sh.pPixel, src.a))
        return;

    if (!early)
    {
        ++counts.pixelsIn;
        if (sh.zEnable)
        {
            if (!GXPixelCompare(sh.zFunc, compared, stored))
                return;
            if (sh.zUpdate)
                depthWord = GXEfbPackDepth(format, z);
        }
        ++counts.pixelsOut;
    }

    if (kStages && sh.pFog)
        src = GXFogApply(*sh.pFog, src, z, x);
    u32& word = view.pColor[index];
    GXColor out = src;
    if (blend == GXSpanBlend_SrcAlpha)
    {
        GXColor dst = GXEfbUnpackColor(format, word);
        u32 sf = src.a, df = 255u - src.a;
        auto mix = [sf, df](u32 s, u32 d)
        {
            u32 r = (s * sf + d * df + 127) / 255;
            return static_cast<u8>(r > 255 ? 255 : r);
        };
        // An RGB8 word keeps no alpha, so the fixed kinds leave it unblended.
        out = GXColor{mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b), kFixed ? src.a : mix(src.a, dst.a)};
    }
    else if (blend == GXSpanBlend_General)
    {
        out = GXPixelBlend(*sh.pPixel, src, GXEfbUnpackColor(format, word));
    }
    if (!kFixed && sh.dstAlphaEnable)
        out.a = sh.dstAlpha;
    if (!kFixed && sh.dither)
        out = GXPixelDither(format, x, y, out);
    u32 packed = GXEfbPackColor(format, out);
    const u32 mask = kFixed ? 0xFFFFFFu : sh.writeMask;
    word = (word & ~mask & 0xFFFFFF) | (packed & mask);
}
