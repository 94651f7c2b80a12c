#pragma once
// The texture-environment unit: up to sixteen stages, each computing for colour and alpha
// out = (d +/- ((1 - c) a + c b) + bias) x scale, or d + (a compare b ? c : 0), into one of four registers; konst
// colours and selectors, swap tables, and indirect texture offsets for the stages that use them.
#include "Platform/Console/GX/GXTevEnums.h"
#include "Platform/Console/GX/GXTexEnums.h"
#include "Platform/Console/GX/Pipeline/GXPixelTypes.h"
#include "Platform/Console/GX/Pipeline/GXSync.h"
#include "Platform/Console/GX/Pipeline/GXTexture.h"
#include "Platform/Console/Types.h"

/// A register value: signed, 11 bits used (-1024..1023).
struct GXColorS10
{
    s16 r, g, b, a;
};

/// Colour-channel ids the stage order takes (the values of `GX_COLOR0A0` and its siblings).
enum GXTevChannel
{
    GXTevChannel_Color0 = 0,
    GXTevChannel_Color1 = 1,
    GXTevChannel_Alpha0 = 2,
    GXTevChannel_Alpha1 = 3,
    GXTevChannel_Color0A0 = 4,
    GXTevChannel_Color1A1 = 5,
    GXTevChannel_Zero = 6,
    GXTevChannel_Null = 0xFF
};

struct GXTevStage
{
    u8 texCoord;
    u16 texMap;
    u8 channel;
    u8 colorIn[4];
    u8 alphaIn[4];
    u8 colorOp, colorBias, colorScale, colorClamp, colorReg;
    u8 alphaOp, alphaBias, alphaScale, alphaClamp, alphaReg;
    u8 kColorSel, kAlphaSel;
    u8 rasSwap, texSwap;
    u8 indStage, indFormat, indBias, indMtx, indWrapS, indWrapT, indAddPrev, indUtcLod, indAlpha;
};

struct GXIndStage
{
    u8 texCoord;
    u8 texMap;
    u8 scaleS;
    u8 scaleT;
};

/// Indirect matrix in 1/1024 steps with its power-of-two exponent, as the hardware holds it.
struct GXIndMtx
{
    s32 m[2][3];
    s8 scaleExp;
};

struct GXTevState
{
    u8 numStages;
    GXTevStage stages[GX_MAX_TEVSTAGE];
    GXColorS10 regs[GX_MAX_TEVREG];
    GXColor konst[GX_MAX_KCOLOR];
    u8 swapTable[GX_MAX_TEVSWAP][4];
    u8 numIndStages;
    GXIndStage indStages[GX_MAX_INDTEXSTAGE];
    GXIndMtx indMtx[3];
};

/// What the stages give the pixel pipeline: the last stage's result, and where its texture was sampled (the depth
/// texture reads there).
struct GXTevResult
{
    GXColor color;
    u16 lastTexMap;
    s64 lastU;
    s64 lastV;
};

/// The state `GXInit` leaves: one stage passing the rasterised colour, identity swap tables.
void GXTevResetState(GXTevState* state);
GXTevState& GXTevGetState();

/// Runs the stages for one fragment; the registers start from the state's values for every fragment.
GXTevResult GXTevEvaluate(const GXTevState& state, const GXPixelFragment& fragment, const GXTextureUnits& units);

/// What one stage of a batch needs that depends on the state alone, looked up once.
struct GXTevProgramStage
{
    // The stage's texture and palette (null without one, or with a coordinate past the fragment's).
    const GXTexObj* pTex;
    const GXTlutObj* pTlut;
    // A texel is fetched (an input reads it); an indirect offset is worked out.
    bool fetch;
    bool indirect;
    // Colour and alpha both pass d.
    bool passD;
    // 0 or 1, or 2 for a stage without a colour channel (reads zero).
    u8 rasChannel;
    // The konst selections (zero where no input reads them).
    s32 konstColor[4];
    s32 konstAlpha;
};

/// The stages of a batch resolved once, for `GXTevEvaluateProgram`; `pState` must not change while it is used.
struct GXTevProgram
{
    const GXTevState* pState;
    bool singlePassD;
    GXTevProgramStage stages[GX_MAX_TEVSTAGE];
};

void GXTevCompile(const GXTevState& state, const GXTextureUnits& units, GXTevProgram* program);
/// `GXTevEvaluate`'s result for the program's state and `units`, without the per-fragment look-ups; texels
/// fetched are counted into `counts` (null: into the counters at once).
GXTevResult GXTevEvaluateProgram(const GXTevProgram& program, const GXPixelFragment& fragment,
                                 const GXTextureUnits& units, GXSyncCounts* counts);

/// An input of a one-stage set-up the span shader covers.
enum GXTevInput : u8
{
    GXTevInput_Zero,
    GXTevInput_TexColor,
    GXTevInput_TexAlpha,
    GXTevInput_RasColor,
    GXTevInput_RasAlpha,
    GXTevInput_One,
    GXTevInput_Half,
    // The stage's konst selection: its colour for colour inputs, its alpha selection for alpha inputs.
    GXTevInput_Konst
};

/// A one-stage set-up whose colour and alpha are each (b x c + 128) >> 8 of two inputs (c of 255 counting as
/// 256), which covers passing one input straight through (b, with c one) and modulating one by another.
struct GXTevPassThrough
{
    GXTevInput colorB, colorC, alphaB, alphaC;
    u8 texCoord;
    // 0 or 1, or 2 for a stage without a colour channel (reads zero).
    u8 rasChannel;
    bool readsTex;
    const GXTexObj* pTex;
    const GXTlutObj* pTlut;
    // What GXTevInput_Konst reads: the konst colour selection in r, g, b, the konst alpha selection in a.
    GXColor konst;
};
/// True when the stages are such a set-up with identity swap tables and no indirect texturing, and a texel
/// they read comes from a loaded texture.
bool GXTevResolvePassThrough(const GXTevState& state, const GXTextureUnits& units, GXTevPassThrough* out);

/// A stage's operation on colour or alpha, as numbers (see GXTevSpanStage).
struct GXTevSpanOp
{
    s32 sign, bias, mul, shift, lo, hi;
};

/// One stage of a batch resolved for span shading: its inputs index the values a pixel's stages read (the
/// colour-input ids: registers and their alphas, texel, raster colour, one, half, konst, zero).
struct GXTevSpanStage
{
    // The texture sampled (null: the stage fetches no texel), its palette and coordinate.
    const GXTexObj* pTex;
    const GXTlutObj* pTlut;
    u8 texCoord;
    // Every sample reads level 0 with one filter (`texLinear`), so no level of detail is worked out.
    bool texLevel0;
    bool texLinear;
    bool texRgba8Linear;
    bool texI8Nearest;
    // Reads the raster colour: channel 0 or 1, or 2 (reads zero).
    bool readsTex;
    bool readsRas;
    u8 rasChannel;
    // The stage's swap tables, copied.
    u8 texSwap[4];
    u8 rasSwap[4];
    // Colour inputs a, b, c, d as colour-input ids; alpha inputs as the ids whose alpha they read.
    u8 colorIn[4];
    u8 alphaIn[4];
    bool passD;
    // Colour and alpha: d x 256 + sign x lerp + bias, times mul and shifted down by shift, rounded, limited to
    // [lo, hi]; the registers they write.
    GXTevSpanOp colorOp, alphaOp;
    u8 colorReg, alphaReg;
    // The konst selections (zero where no input reads them); colour inputs read the first three.
    s32 konstColor[4];
    s32 konstAlpha;
};

/// A batch's stages for span shading, resolved from the state once (nothing in it points into the state).
struct GXTevSpanProgram
{
    u8 numStages;
    // Texture coordinates any stage samples, and whether one needs its screen derivatives.
    u8 texCoordMask;
    bool needsDerivatives;
    // Raster channels read (bit 0 and 1).
    u8 rasMask;
    // The values the first stage reads, by colour-input id (registers and their alphas, one, half, zero).
    s32 initial[16][4];
    GXTevSpanStage stages[GX_MAX_TEVSTAGE];
};

/// A pixel's texture coordinate for span shading: s and t (divided by q), and their screen derivatives.
struct GXTevSpanCoord
{
    f32 s, t, dsdx, dtdx, dsdy, dtdy;
};

/// True when the stages can be span shaded: lerp stages (added or subtracted, any bias, scale and clamp) of any
/// inputs, swap tables and textures, without indirect texturing or comparison stages.
bool GXTevResolveSpanProgram(const GXTevState& state, const GXTextureUnits& units, GXTevSpanProgram* out);
/// The colour the stages give a pixel with raster colours `ras` (two channels) and coordinates `coords`; each
/// texel fetched adds one to `*texels`. The same as `GXTevEvaluate` of the state the program was resolved from.
GXColor GXTevEvaluateSpanProgram(const GXTevSpanProgram& program, const GXColor* ras, const GXTevSpanCoord* coords,
                                 u64* texels);

void GXSetNumTevStages(u8 count);
/// `texCoord` and `channel` take the `GX_TEXCOORDn` and `GX_COLORn...` ids; `map` may be `GX_TEXMAP_NULL` or carry
/// `GX_TEX_DISABLE`.
void GXSetTevOrder(GXTevStageID stage, u32 texCoord, u32 map, u32 channel);
void GXSetTevColorIn(GXTevStageID stage, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d);
void GXSetTevAlphaIn(GXTevStageID stage, GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c, GXTevAlphaArg d);
void GXSetTevColorOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, u8 clamp, GXTevRegID reg);
void GXSetTevAlphaOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, u8 clamp, GXTevRegID reg);
void GXSetTevColor(GXTevRegID reg, GXColor color);
void GXSetTevColorS10(GXTevRegID reg, GXColorS10 color);
void GXSetTevKColor(GXTevKColorID id, GXColor color);
void GXSetTevKColorSel(GXTevStageID stage, GXTevKColorSel sel);
void GXSetTevKAlphaSel(GXTevStageID stage, GXTevKAlphaSel sel);
void GXSetTevSwapMode(GXTevStageID stage, GXTevSwapSel rasSel, GXTevSwapSel texSel);
void GXSetTevSwapModeTable(GXTevSwapSel table, GXTevColorChan red, GXTevColorChan green, GXTevColorChan blue,
                           GXTevColorChan alpha);

void GXSetNumIndStages(u8 count);
void GXSetIndTexOrder(GXIndTexStageID indStage, u32 texCoord, GXTexMapID map);
void GXSetIndTexCoordScale(GXIndTexStageID indStage, GXIndTexScale scaleS, GXIndTexScale scaleT);
/// Entries are rounded to 1/1024; the offset is the matrix times the indirect texel, times 2^scaleExp, in texels.
void GXSetIndTexMtx(GXIndTexMtxID id, const f32 offset[2][3], s8 scaleExp);
void GXSetTevIndirect(GXTevStageID stage, GXIndTexStageID indStage, GXIndTexFormat format, GXIndTexBiasSel biasSel,
                      GXIndTexMtxID matrix, GXIndTexWrap wrapS, GXIndTexWrap wrapT, u8 addPrev, u8 utcLod,
                      GXIndTexAlphaSel alphaSel);
void GXSetTevDirect(GXTevStageID stage);

/// The SDK's preset stage operations, made of the colour and alpha inputs and a plain add into
/// the previous register.
enum GXTevMode
{
    GX_MODULATE = 0,
    GX_DECAL = 1,
    GX_BLEND = 2,
    GX_REPLACE = 3,
    GX_PASSCLR = 4,
};
void GXSetTevOp(GXTevStageID stage, GXTevMode mode);
