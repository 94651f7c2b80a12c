/*
 * Carries a rasterised fragment through depth test, shading, alpha test and fog to a masked write
 * into the frame-buffer view. The setters validate and store into one static pixel state. The long
 * form of the fragment function takes its states and view as arguments, while the short form
 * supplies the global ones and the bound view. The depth compare runs either before or after
 * shading, and that choice decides whether a fragment rejected by the alpha test can still leave
 * its depth behind.
 */
#include "Platform/Console/GX/Pipeline/GXPixel.h"
#include "Platform/Console/GX/GXRecord.h"

#include "Platform/Console/GX/Pipeline/GXCopyEncode.h"
#include "Platform/Console/GX/Pipeline/GXSync.h"

#include <cmath>

namespace
{
// Null until a view is bound; the short fragment function then drops its fragments.
const GXEfbView* s_pEfb = nullptr;

// Built on first use by a thread-safe static, since band threads of the rasteriser may be the first readers.
GXPixelState& Mutable()
{
    static GXPixelState s_State = []
    {
        GXPixelState state{};
        GXPixelResetState(&state);
        return state;
    }();
    return s_State;
}

// Gives one channel's blend weight, with 255 standing for 1.0.
u8 Factor(u32 factor, bool sourceSide, GXColor src, GXColor dst, u32 channel)
{
    // Indexes the channels as an array, so GXColor must keep r, g, b, a as four consecutive bytes.
    const u8* s = &src.r;
    const u8* d = &dst.r;
    switch (factor)
    {
    case GX_BL_ZERO:
        return 0;
    case GX_BL_ONE:
        return 255;
    case GX_BL_SRCCLR:
        // One enum value serves both sides: each operand is weighted by the other operand's
        // colour.
        return sourceSide ? d[channel] : s[channel];
    case GX_BL_INVSRCCLR:
        return static_cast<u8>(255 - (sourceSide ? d[channel] : s[channel]));
    case GX_BL_SRCALPHA:
        return src.a;
    case GX_BL_INVSRCALPHA:
        return static_cast<u8>(255 - src.a);
    // Formats without alpha unpack it as 255, so this weight is then 1.0 and its inverse 0.
    case GX_BL_DSTALPHA:
        return dst.a;
    default:
        return static_cast<u8>(255 - dst.a);
    }
}

// Holds each value from 0 to 15 once, so the thresholds are spread evenly over a 4 x 4 block.
const u8 s_Bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Scales the threshold to the dropped bits: 0 to 3 for two bits, 0 to 7 for three. With c = 101
// and two bits dropped, only thresholds 12 to 15 lift it to 104, so a quarter of the pixels store
// 26 and the rest 25. The limit stops 255 + 3 from wrapping to 2.
u8 DitherChannel(u8 c, u32 dropped, u32 threshold)
{
    u32 v = c + (threshold >> (4 - dropped));
    return static_cast<u8>(v > 255 ? 255 : v);
}

// Callers add in 64 bits first, so 0xFFFFF0 + 0x20 saturates at 0xFFFFFF instead of wrapping.
u32 ClampDepth(s64 z)
{
    return static_cast<u32>(z < 0 ? 0 : (z > 0xFFFFFF ? 0xFFFFFF : z));
}
} // namespace

// Fields not named below are zero, among them the alpha references, destination alpha and
// depth-texture bias. The result draws with a less-or-equal depth test and no blending.
void GXPixelResetState(GXPixelState* state)
{
    *state = GXPixelState{};
    state->alphaComp0 = GX_ALWAYS;
    state->alphaOp = GX_AOP_AND;
    state->alphaComp1 = GX_ALWAYS;
    state->zEnable = 1;
    state->zFunc = GX_LEQUAL;
    state->zUpdate = 1;
    state->zCompBeforeTex = 1;
    state->blendMode = GX_BM_NONE;
    state->blendSrc = GX_BL_ONE;
    state->blendDst = GX_BL_ZERO;
    state->logicOp = GX_LO_CLEAR;
    state->colorUpdate = 1;
    state->alphaUpdate = 1;
    state->dither = 1;
    state->zScale = 1.0f;
    state->zOffset = 0.0f;
    state->zTexOp = GX_ZT_DISABLE;
    state->zTexFormat = GX_TF_Z24X8;
}

// Returns the live state, so writes through it bypass the setters' range checks.
GXPixelState& GXPixelGetState()
{
    return Mutable();
}

bool GXPixelAlphaTest(const GXPixelState& state, u8 alpha)
{
    // The usual set-up: both comparisons always pass, so only XOR (true != true) rejects.
    if (state.alphaComp0 == GX_ALWAYS && state.alphaComp1 == GX_ALWAYS)
        return state.alphaOp != GX_AOP_XOR;
    // The fragment's alpha is the left operand: GX_GREATER with reference 128 passes 129 but not
    // 128.
    bool a = GXPixelCompare(state.alphaComp0, alpha, state.alphaRef0);
    bool b = GXPixelCompare(state.alphaComp1, alpha, state.alphaRef1);
    switch (state.alphaOp)
    {
    case GX_AOP_AND:
        return a && b;
    case GX_AOP_OR:
        return a || b;
    case GX_AOP_XOR:
        return a != b;
    default:
        return a == b;
    }
}

u32 GXPixelScaleDepth(const GXPixelState& state, u32 z)
{
    // Identity values must bypass the float path: from 2^23 upward a float has no bit left for the
    // added 0.5, and rounding could shift the depth.
    if (state.zScale == 1.0f && state.zOffset == 0.0f)
        return z & 0xFFFFFF;
    f32 scaled = static_cast<f32>(z & 0xFFFFFF) * state.zScale + state.zOffset * 16777215.0f;
    // Both limits are applied before the integer conversion, which is undefined for out-of-range
    // floats. The negated test sends NaN to 0 as well.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 16777215.0f)
        return 0xFFFFFF;
    return ClampDepth(static_cast<s64>(scaled + 0.5f));
}

u8 GXPixelLogicOp(u32 op, u8 src, u8 dst)
{
    u32 s = src, d = dst, r;
    switch (op)
    {
    case GX_LO_CLEAR:
        r = 0;
        break;
    case GX_LO_AND:
        r = s & d;
        break;
    case GX_LO_REVAND:
        r = s & ~d;
        break;
    case GX_LO_COPY:
        r = s;
        break;
    case GX_LO_INVAND:
        r = ~s & d;
        break;
    case GX_LO_NOOP:
        r = d;
        break;
    case GX_LO_XOR:
        r = s ^ d;
        break;
    case GX_LO_OR:
        r = s | d;
        break;
    case GX_LO_NOR:
        r = ~(s | d);
        break;
    case GX_LO_EQUIV:
        r = ~(s ^ d);
        break;
    case GX_LO_INV:
        r = ~d;
        break;
    case GX_LO_REVOR:
        r = s | ~d;
        break;
    case GX_LO_INVCOPY:
        r = ~s;
        break;
    case GX_LO_INVOR:
        r = ~s | d;
        break;
    case GX_LO_NAND:
        r = ~(s & d);
        break;
    default:
        r = 0xFF;
        break;
    }
    // The inverting operations also set the upper 24 bits of the word, which are dropped here.
    return static_cast<u8>(r & 0xFF);
}

// Alpha goes through the same operation as the colour channels, in every mode.
GXColor GXPixelBlend(const GXPixelState& state, GXColor src, GXColor dst)
{
    u8 out[4];
    const u8* s = &src.r;
    const u8* d = &dst.r;
    switch (state.blendMode)
    {
    case GX_BM_BLEND:
        for (u32 i = 0; i < 4; ++i)
        {
            u32 sf = Factor(state.blendSrc, true, src, dst, i);
            u32 df = Factor(state.blendDst, false, src, dst, i);
            // Adding 127 rounds to nearest. Source 200 at weight 128 over destination 100 at
            // weight 127 gives 38427 / 255 = 150. Two weights of 255 can pass the range, as 200 +
            // 100 = 300 does, hence the limit.
            u32 v = (s[i] * sf + d[i] * df + 127) / 255;
            out[i] = static_cast<u8>(v > 255 ? 255 : v);
        }
        break;
    case GX_BM_LOGIC:
        for (u32 i = 0; i < 4; ++i)
            out[i] = GXPixelLogicOp(state.logicOp, s[i], d[i]);
        break;
    case GX_BM_SUBTRACT:
        // Takes the source from the destination and stops at 0; the blend factors play no part.
        for (u32 i = 0; i < 4; ++i)
            out[i] = static_cast<u8>(d[i] > s[i] ? d[i] - s[i] : 0);
        break;
    default:
        return src;
    }
    return GXColor{out[0], out[1], out[2], out[3]};
}

GXColor GXPixelDither(GXEfbFormat format, s32 x, s32 y, GXColor c)
{
    // The low two bits of each coordinate repeat the pattern every four pixels.
    u32 threshold = s_Bayer[y & 3][x & 3];
    switch (format)
    {
    case GXEfbFormat_RGBA6_Z24:
        return GXColor{DitherChannel(c.r, 2, threshold), DitherChannel(c.g, 2, threshold),
                       DitherChannel(c.b, 2, threshold), DitherChannel(c.a, 2, threshold)};
    case GXEfbFormat_RGB565_Z16:
        return GXColor{DitherChannel(c.r, 3, threshold), DitherChannel(c.g, 2, threshold),
                       DitherChannel(c.b, 3, threshold), c.a};
    default:
        return c;
    }
}

void GXPixelWriteColor(const GXPixelState& state, const GXEfbView& view, s32 x, s32 y, GXColor src)
{
    // Needed here too, since this function can be called directly, without the fragment function's
    // own bounds check.
    if (x < 0 || y < 0 || static_cast<u32>(x) >= view.width || static_cast<u32>(y) >= view.height)
        return;
    u32& word = view.pColor[static_cast<u32>(y) * view.stride + static_cast<u32>(x)];
    // Only the blend modes read the destination colour.
    GXColor out = src;
    if (state.blendMode == GX_BM_BLEND || state.blendMode == GX_BM_LOGIC || state.blendMode == GX_BM_SUBTRACT)
        out = GXPixelBlend(state, src, GXEfbUnpackColor(view.format, word));
    // Comes after blending, so the blend factors have already used the fragment's own alpha.
    if (state.dstAlphaEnable)
        out.a = state.dstAlpha;
    // 8-bit channels drop no bits, so only the narrower formats dither.
    if (state.dither && view.format != GXEfbFormat_RGB8_Z24)
        out = GXPixelDither(view.format, x, y, out);
    u32 packed = GXEfbPackColor(view.format, out);
    // RGBA6 keeps colour in the upper 18 bits and alpha in the lower 6. The other formats store no
    // alpha, so the alpha update switch has no effect on them.
    u32 colorMask = view.format == GXEfbFormat_RGBA6_Z24 ? 0xFFFFC0u : 0xFFFFFFu;
    u32 alphaMask = view.format == GXEfbFormat_RGBA6_Z24 ? 0x00003Fu : 0u;
    u32 writeMask = (state.colorUpdate ? colorMask : 0u) | (state.alphaUpdate ? alphaMask : 0u);
    // Bits outside the mask keep their old value. Under RGBA6 with only alpha enabled, old
    // 0xABCDC5 and packed 0x12345A give 0xABCDDA.
    word = (word & ~writeMask & 0xFFFFFF) | (packed & writeMask);
}

void GXPixelProcessFragment(const GXPixelState& pixel, const GXTevState& tev, const GXFogState& fog,
                            const GXTextureUnits& units, const GXEfbView& view, const GXPixelFragment& fragment,
                            const GXTevProgram* program, GXSyncCounts* counts)
{
    s32 x = fragment.x, y = fragment.y;
    // Leaves before any counter is touched, so fragments outside the view are not counted.
    if (!view.pColor || !view.pDepth || x < 0 || y < 0 || static_cast<u32>(x) >= view.width ||
        static_cast<u32>(y) >= view.height)
        return;
    u32 px = static_cast<u32>(x), py = static_cast<u32>(y);
    // Compared at the buffer's precision, as stored, so a 16-bit depth buffer sees its own rounding.
    u32 stored = GXEfbViewReadDepth(view, px, py);
    u32 z = GXPixelScaleDepth(pixel, fragment.z);

    // A depth texture changes z after texturing, so it forces the late compare.
    bool early = pixel.zCompBeforeTex && pixel.zTexOp == GX_ZT_DISABLE;
    if (early)
    {
        GXSyncCountOne(counts, GXSyncCounter_TopPixelsIn);
        if (pixel.zEnable)
        {
            // Packing and unpacking gives z the same rounding as the stored depth. Under RGB565,
            // 0x123456 becomes 0x123412 on both sides, so redrawing the same surface passes
            // GX_LEQUAL; the raw value would fail.
            if (!GXPixelCompare(pixel.zFunc, GXEfbUnpackDepth(view.format, GXEfbPackDepth(view.format, z)), stored))
                return;
            // Written before shading, so a fragment the alpha test rejects later has already
            // changed the depth buffer.
            if (pixel.zUpdate)
                GXEfbViewWriteDepth(view, px, py, z);
        }
        // Also reached with the compare disabled, so such fragments count as both in and out.
        GXSyncCountOne(counts, GXSyncCounter_TopPixelsOut);
    }

    GXTevResult shaded =
        program ? GXTevEvaluateProgram(*program, fragment, units, counts) : GXTevEvaluate(tev, fragment, units);
    // Rejection here comes before the late compare, which then neither counts the fragment nor
    // writes its depth.
    if (!GXPixelAlphaTest(pixel, shaded.color.a))
        return;

    // Without a loaded map behind the last lookup, z stays as it was. The range test must come
    // first because it guards the array index.
    if (pixel.zTexOp != GX_ZT_DISABLE && shaded.lastTexMap < GX_MAX_TEXMAP && units.mapLoaded[shaded.lastTexMap])
    {
        // Works on a copy, so overriding the format leaves the loaded texture slot unchanged.
        GXTexObj depthTexture = units.maps[shaded.lastTexMap];
        depthTexture.format = static_cast<GXTexFmt>(pixel.zTexFormat);
        s64 texel = GXTextureSampleDepthFixed(depthTexture, shaded.lastU, shaded.lastV);
        // With z 0x1000, texel 0x200 and bias 0x10, replacing gives 0x210 and adding gives 0x1210.
        z = pixel.zTexOp == GX_ZT_REPLACE ? ClampDepth(texel + pixel.zTexBias)
                                          : ClampDepth(static_cast<s64>(z) + texel + pixel.zTexBias);
    }

    if (!early)
    {
        GXSyncCountOne(counts, GXSyncCounter_BottomPixelsIn);
        if (pixel.zEnable)
        {
            // The depth read at the top still serves, because this call has not written depth on
            // the late path.
            if (!GXPixelCompare(pixel.zFunc, GXEfbUnpackDepth(view.format, GXEfbPackDepth(view.format, z)), stored))
                return;
            if (pixel.zUpdate)
                GXEfbViewWriteDepth(view, px, py, z);
        }
        GXSyncCountOne(counts, GXSyncCounter_BottomPixelsOut);
    }

    // Fog sees the depth after scaling and any depth texture, not the rasteriser's raw value.
    GXColor color = fog.type == GX_FOG_NONE ? shaded.color : GXFogApply(fog, shaded.color, z, x);
    GXPixelWriteColor(pixel, view, x, y, color);
}

void GXPixelProcessFragment(const GXPixelFragment& fragment)
{
    if (!s_pEfb)
        return;
    // Passes no compiled program, so the stages are evaluated directly from the global state.
    GXPixelProcessFragment(Mutable(), GXTevGetState(), GXFogGetState(), GXTextureGetUnits(), *s_pEfb, fragment);
}

void GXPixelBindEfb(const GXEfbView* view)
{
    s_pEfb = view;
}

const GXEfbView* GXPixelGetEfb()
{
    return s_pEfb;
}

// Resets the live global states in place; the frame-buffer binding is left as it is.
void GXPixelResetAll()
{
    GXPixelResetState(&Mutable());
    GXTevResetState(&GXTevGetState());
    GXFogResetState(&GXFogGetState());
    GXCopyEncodeResetState(&GXCopyEncodeGetState());
    GXTextureResetUnits();
}

void GXSetAlphaCompare(GXCompare comp0, u8 ref0, GXAlphaOp op, GXCompare comp1, u8 ref1)
{
    GXTraceCall("GXSetAlphaCompare");
    GX_RECORD(GXSetAlphaCompare, comp0, ref0, op, comp1, ref1);
    // Checked before narrowing to u8, where a value such as 0x107 would pass for 7. A refused call
    // changes nothing.
    if (GXEnumWord(comp0) > GX_ALWAYS || GXEnumWord(comp1) > GX_ALWAYS || GXEnumWord(op) >= GX_MAX_ALPHAOP)
    {
        GXSyncWarn(GX_WARN_SEVERE, 32, "GXSetAlphaCompare: invalid comparison or operation");
        return;
    }
    GXPixelState& s = Mutable();
    s.alphaComp0 = static_cast<u8>(comp0);
    s.alphaRef0 = ref0;
    s.alphaOp = static_cast<u8>(op);
    s.alphaComp1 = static_cast<u8>(comp1);
    s.alphaRef1 = ref1;
}

void GXSetZMode(u8 compareEnable, GXCompare func, u8 updateEnable)
{
    GXTraceCall("GXSetZMode");
    GX_RECORD(GXSetZMode, compareEnable, func, updateEnable);
    if (GXEnumWord(func) > GX_ALWAYS)
    {
        GXSyncWarn(GX_WARN_SEVERE, 33, "GXSetZMode: invalid depth comparison");
        return;
    }
    GXPixelState& s = Mutable();
    s.zEnable = compareEnable ? 1 : 0;
    s.zFunc = static_cast<u8>(func);
    // The update flag matters only while the compare is enabled: with it off, fragments write no
    // depth at all.
    s.zUpdate = updateEnable ? 1 : 0;
}

void GXSetZCompLoc(u8 beforeTex)
{
    GXTraceCall("GXSetZCompLoc");
    GX_RECORD(GXSetZCompLoc, beforeTex);
    // Takes effect only without a depth texture, which forces the late compare whatever is stored
    // here.
    Mutable().zCompBeforeTex = beforeTex ? 1 : 0;
}

void GXSetBlendMode(GXBlendMode mode, GXBlendFactor srcFactor, GXBlendFactor dstFactor, GXLogicOp op)
{
    GXTraceCall("GXSetBlendMode");
    GX_RECORD(GXSetBlendMode, mode, srcFactor, dstFactor, op);
    // All four arguments must be valid, even those the chosen mode does not read.
    if (GXEnumWord(mode) >= GX_MAX_BLENDMODE || GXEnumWord(srcFactor) > GX_BL_INVDSTALPHA ||
        GXEnumWord(dstFactor) > GX_BL_INVDSTALPHA || GXEnumWord(op) > GX_LO_SET)
    {
        GXSyncWarn(GX_WARN_SEVERE, 30, "GXSetBlendMode: invalid blend mode, factor or logic operation");
        return;
    }
    GXPixelState& s = Mutable();
    s.blendMode = static_cast<u8>(mode);
    s.blendSrc = static_cast<u8>(srcFactor);
    s.blendDst = static_cast<u8>(dstFactor);
    s.logicOp = static_cast<u8>(op);
}

void GXSetColorUpdate(u8 enable)
{
    GXTraceCall("GXSetColorUpdate");
    GX_RECORD(GXSetColorUpdate, enable);
    Mutable().colorUpdate = enable ? 1 : 0;
}

void GXSetAlphaUpdate(u8 enable)
{
    GXTraceCall("GXSetAlphaUpdate");
    GX_RECORD(GXSetAlphaUpdate, enable);
    Mutable().alphaUpdate = enable ? 1 : 0;
}

void GXSetDstAlpha(u8 enable, u8 alpha)
{
    GXTraceCall("GXSetDstAlpha");
    GX_RECORD(GXSetDstAlpha, enable, alpha);
    Mutable().dstAlphaEnable = enable ? 1 : 0;
    // Stored even when disabled, though it is applied only while the enable flag is set.
    Mutable().dstAlpha = alpha;
}

void GXSetDither(u8 enable)
{
    GXTraceCall("GXSetDither");
    GX_RECORD(GXSetDither, enable);
    Mutable().dither = enable ? 1 : 0;
}

// Any values are accepted, since GXPixelScaleDepth limits the result; 1 and 0 bring back its exact
// path.
void GXSetZScaleOffset(f32 scale, f32 offset)
{
    GXTraceCall("GXSetZScaleOffset");
    GX_RECORD(GXSetZScaleOffset, scale, offset);
    Mutable().zScale = scale;
    Mutable().zOffset = offset;
}

void GXSetZTexture(GXZTexOp op, GXTexFmt format, u32 bias)
{
    GXTraceCall("GXSetZTexture");
    GX_RECORD(GXSetZTexture, op, format, bias);
    if (GXEnumWord(op) > GX_ZT_REPLACE)
    {
        GXSyncWarn(GX_WARN_SEVERE, 34, "GXSetZTexture: invalid operation");
        return;
    }
    // The format matters only when the operation is enabled, so switching the depth texture off
    // accepts any format.
    if (op != GX_ZT_DISABLE && format != GX_TF_Z8 && format != GX_TF_Z16 && format != GX_TF_Z24X8)
    {
        GXSyncWarn(GX_WARN_SEVERE, 31, "GXSetZTexture: format is not a depth format");
        return;
    }
    Mutable().zTexOp = static_cast<u8>(op);
    Mutable().zTexFormat = format;
    // Keeps the low 24 bits, so 0x01000010 is stored as 0x10.
    Mutable().zTexBias = bias & 0xFFFFFF;
}
