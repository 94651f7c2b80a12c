#pragma once
// The pixel pipeline after the texture environment: depth scale and offset, early or late depth compare, alpha
// compare, depth texture, fog, blend, logic and subtract modes, destination alpha, dither and the update masks.
// `GXPixelProcessFragment` is the seam the rasteriser calls for every covered pixel.
#include "Platform/Console/GX/GXPixelEnums.h"
#include "Platform/Console/GX/GXTexEnums.h"
#include "Platform/Console/GX/Pipeline/GXFog.h"
#include "Platform/Console/GX/Pipeline/GXPixelTypes.h"
#include "Platform/Console/GX/Pipeline/GXTev.h"
#include "Platform/Console/GX/Pipeline/GXTexture.h"
#include "Platform/Console/Types.h"

struct GXPixelState
{
    u8 alphaComp0, alphaRef0, alphaOp, alphaComp1, alphaRef1;
    u8 zEnable, zFunc, zUpdate, zCompBeforeTex;
    u8 blendMode, blendSrc, blendDst, logicOp;
    u8 colorUpdate, alphaUpdate;
    u8 dstAlphaEnable, dstAlpha;
    u8 dither;
    f32 zScale, zOffset;
    u8 zTexOp;
    u32 zTexFormat;
    u32 zTexBias;
};

void GXPixelResetState(GXPixelState* state);
GXPixelState& GXPixelGetState();

inline bool GXPixelCompare(u32 func, u32 value, u32 reference)
{
    switch (func)
    {
    case GX_NEVER:
        return false;
    case GX_LESS:
        return value < reference;
    case GX_EQUAL:
        return value == reference;
    case GX_LEQUAL:
        return value <= reference;
    case GX_GREATER:
        return value > reference;
    case GX_NEQUAL:
        return value != reference;
    case GX_GEQUAL:
        return value >= reference;
    default:
        return true;
    }
}
/// Both alpha comparisons joined by the alpha op.
bool GXPixelAlphaTest(const GXPixelState& state, u8 alpha);
/// z x scale + offset x 0xFFFFFF, rounded and limited to 24 bits.
u32 GXPixelScaleDepth(const GXPixelState& state, u32 z);
/// Blend, logic or subtract of a source colour over the destination (mode none gives the source).
GXColor GXPixelBlend(const GXPixelState& state, GXColor src, GXColor dst);
u8 GXPixelLogicOp(u32 op, u8 src, u8 dst);
/// Adds the fixed 4 x 4 ordered threshold for the bits the format drops (RGBA6 two, RGB565 three for red and
/// blue, two for green).
GXColor GXPixelDither(GXEfbFormat format, s32 x, s32 y, GXColor color);
/// Blends, applies destination alpha, dither and the update masks, and stores the colour word.
void GXPixelWriteColor(const GXPixelState& state, const GXEfbView& view, s32 x, s32 y, GXColor src);

/// Runs one fragment through texture environment and pixel pipeline into `view`; with `program` (compiled from
/// `tev` and `units`) the stages skip their per-fragment look-ups, with the same result. Events are counted into
/// `counts` when given (for the caller to add once), else into the counters at once.
void GXPixelProcessFragment(const GXPixelState& pixel, const GXTevState& tev, const GXFogState& fog,
                            const GXTextureUnits& units, const GXEfbView& view, const GXPixelFragment& fragment,
                            const GXTevProgram* program = nullptr, GXSyncCounts* counts = nullptr);
/// The same with the global state and the bound frame buffer.
void GXPixelProcessFragment(const GXPixelFragment& fragment);

/// Binds the frame buffer that fragments and copies use (the frame-buffer module calls this; null unbinds). The
/// view is kept by address and must stay valid while bound, so a pixel-format change in it applies at once.
void GXPixelBindEfb(const GXEfbView* view);
const GXEfbView* GXPixelGetEfb();
/// The state `GXInit` leaves in every unit of the pipeline (texture slots, stages, pixel, fog and copy state).
void GXPixelResetAll();

void GXSetAlphaCompare(GXCompare comp0, u8 ref0, GXAlphaOp op, GXCompare comp1, u8 ref1);
void GXSetZMode(u8 compareEnable, GXCompare func, u8 updateEnable);
void GXSetZCompLoc(u8 beforeTex);
void GXSetBlendMode(GXBlendMode mode, GXBlendFactor srcFactor, GXBlendFactor dstFactor, GXLogicOp op);
void GXSetColorUpdate(u8 enable);
void GXSetAlphaUpdate(u8 enable);
void GXSetDstAlpha(u8 enable, u8 alpha);
void GXSetDither(u8 enable);
void GXSetZScaleOffset(f32 scale, f32 offset);
/// The fragment's depth is replaced by, or offset by, the depth texel the last stage samples, plus `bias`.
void GXSetZTexture(GXZTexOp op, GXTexFmt format, u32 bias);
