/*
 * Works out a fragment's colour by running the texture-environment stages in software. The GXSet
 * calls check their arguments and write one shared state, which starts as GXTevResetState leaves
 * it. GXTevEvaluate reads everything from a state, GXTevEvaluateProgram uses look-ups made once by
 * GXTevCompile, and GXTevEvaluateSpanProgram runs a flat table from GXTevResolveSpanProgram, which
 * refuses stages it cannot express. GXTevResolvePassThrough instead describes a single stage as
 * products of two inputs. The prepared forms hold pointers and copies taken from the state and
 * texture units, so they must be built again after either changes.
 */
#include "Platform/Console/GX/Pipeline/GXTev.h"
#include "Platform/Console/GX/GXRecord.h"

#include "Platform/Console/GX/Pipeline/GXSync.h"

#include <cmath>
#include <cstring>

namespace
{

// Channels in the order red, green, blue, alpha, so index 3 is alpha throughout. They are signed
// and wide because a register may hold -1024..1023 and must reach the d input with its sign.
struct Rgba
{
    s32 c[4];
};

s32 KonstFraction(u32 sel)
{
    // 8/8 .. 1/8 of 256, with 8/8 held as 255.
    static const s32 s_Fractions[8] = {255, 224, 192, 160, 128, 96, 64, 32};
    // Selection n stands for (8 - n)/8: 3 gives 160, which is 5/8 of 256. The mask keeps the index
    // inside the table; callers pass 0..7.
    return s_Fractions[sel & 7];
}

// `sel` counts from the first single-channel selection: its low two bits pick the konst colour and
// the next two the channel. For 6 (binary 0110) that is konst[2] and channel 1, green.
s32 KonstChannel(const GXColor* konst, u32 sel)
{
    const GXColor& k = konst[sel & 3];
    switch ((sel >> 2) & 3)
    {
    case 0:
        return k.r;
    case 1:
        return k.g;
    case 2:
        return k.b;
    default:
        return k.a;
    }
}

// Fractions and single-channel selections are spread over all four channels, while K0..K3 return
// the colour whole. Stages take only the first three channels from here; their alpha comes from
// KonstAlpha.
Rgba KonstColor(const GXTevState& state, u32 sel)
{
    if (sel < 8)
    {
        s32 f = KonstFraction(sel);
        return Rgba{{f, f, f, f}};
    }
    if (sel >= GX_TEV_KCSEL_K0 && sel <= GX_TEV_KCSEL_K3)
    {
        const GXColor& k = state.konst[sel - GX_TEV_KCSEL_K0];
        return Rgba{{k.r, k.g, k.b, k.a}};
    }
    if (sel >= GX_TEV_KCSEL_K0_R && sel <= GX_TEV_KCSEL_K3_A)
    {
        s32 v = KonstChannel(state.konst, sel - GX_TEV_KCSEL_K0_R);
        return Rgba{{v, v, v, v}};
    }
    // Ids between the fractions and K0 select nothing and read zero. GXSetTevKColorSel refuses
    // them, so they can only come from a state filled in another way.
    return Rgba{{0, 0, 0, 0}};
}

// Alpha has no whole-colour selections, so every id between the fractions and K0_R reads zero,
// including those that KonstColor takes as K0..K3.
s32 KonstAlpha(const GXTevState& state, u32 sel)
{
    if (sel < 8)
        return KonstFraction(sel);
    if (sel >= GX_TEV_KASEL_K0_R && sel <= GX_TEV_KASEL_K3_A)
        return KonstChannel(state.konst, sel - GX_TEV_KASEL_K0_R);
    return 0;
}

// Output channel i takes the input channel that table[i] names: the table {2, 1, 0, 3} exchanges
// red and blue.
inline Rgba Swap(const Rgba& in, const u8* table)
{
    // The identity table (the usual one) leaves the channels in place.
    u32 packed;
    std::memcpy(&packed, table, 4);
    // 0x03020100 is the table {0, 1, 2, 3} as a little-endian host loads it. The mask drops the
    // same upper bits as the indexing below, so both ways agree on what counts as identity.
    if ((packed & 0x03030303u) == 0x03020100u)
        return in;
    return Rgba{{in.c[table[0] & 3], in.c[table[1] & 3], in.c[table[2] & 3], in.c[table[3] & 3]}};
}

Rgba FromColor(GXColor c)
{
    return Rgba{{c.r, c.g, c.b, c.a}};
}

s32 Clamp(s32 v, s32 lo, s32 hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// A colour input's three channels; a, b and c use 8 bits, d keeps 11 signed bits.
__attribute__((always_inline)) inline Rgba ColorInput(u32 arg, const Rgba* regs, const Rgba& tex, const Rgba& ras,
                                                      const Rgba& konst)
{
    // An alpha argument used as a colour input feeds the same value to red, green and blue.
    auto splat = [](s32 v) { return Rgba{{v, v, v, v}}; };
    // regs[0] is the previous-result register and regs[1] to regs[3] are C0 to C2, the numbering
    // that colorReg and alphaReg use when a stage writes its result.
    switch (arg)
    {
    case GX_CC_CPREV:
        return regs[0];
    case GX_CC_APREV:
        return splat(regs[0].c[3]);
    case GX_CC_C0:
        return regs[1];
    case GX_CC_A0:
        return splat(regs[1].c[3]);
    case GX_CC_C1:
        return regs[2];
    case GX_CC_A1:
        return splat(regs[2].c[3]);
    case GX_CC_C2:
        return regs[3];
    case GX_CC_A2:
        return splat(regs[3].c[3]);
    case GX_CC_TEXC:
        return tex;
    case GX_CC_TEXA:
        return splat(tex.c[3]);
    case GX_CC_RASC:
        return ras;
    case GX_CC_RASA:
        return splat(ras.c[3]);
    case GX_CC_ONE:
        return splat(255);
    case GX_CC_HALF:
        return splat(128);
    case GX_CC_KONST:
        return konst;
    default:
        return splat(0);
    }
}

// Decides whether a stage's texel is fetched and counted. The reference path, GXTevCompile and
// GXTevResolveSpanProgram all ask here, which keeps their texel counts equal. Alpha inputs can
// only read the texture's alpha, hence the single test for them.
bool UsesTexture(const GXTevStage& stage)
{
    for (u32 i = 0; i < 4; ++i)
        if (stage.colorIn[i] == GX_CC_TEXC || stage.colorIn[i] == GX_CC_TEXA || stage.alphaIn[i] == GX_CA_TEXA)
            return true;
    return false;
}

// Alpha counterpart of ColorInput. `konst` is the stage's own alpha selection, not the fourth
// channel of its konst colour. GX_CA_ZERO and unknown ids read zero.
s32 AlphaArg(u32 arg, const Rgba* regs, const Rgba& tex, const Rgba& ras, s32 konst)
{
    switch (arg)
    {
    case GX_CA_APREV:
        return regs[0].c[3];
    case GX_CA_A0:
        return regs[1].c[3];
    case GX_CA_A1:
        return regs[2].c[3];
    case GX_CA_A2:
        return regs[3].c[3];
    case GX_CA_TEXA:
        return tex.c[3];
    case GX_CA_RASA:
        return ras.c[3];
    case GX_CA_KONST:
        return konst;
    default:
        return 0;
    }
}

// Inlined: it runs for every channel of every general-path stage.
__attribute__((always_inline)) inline s32 Lerp(s32 d, s32 a, s32 b, s32 c, u32 op, u32 bias, u32 scale, bool clamp)
{
    // Only the low 8 bits of a, b and c take part: a register holding 256 enters as 0 and one
    // holding -1 as 255. d is left alone and keeps its signed range.
    a &= 0xFF;
    b &= 0xFF;
    c &= 0xFF;
    // 255 stands for 1.0 so that a konst or texel of 255 passes b unchanged; other values are c / 256.
    s32 weight = c == 255 ? 256 : c;
    // From here values carry 8 fraction bits. With d = 10, a = 0, b = 200, c = 128 and addition,
    // lerp is 128 * 200 = 25600, value is 2560 + 25600 = 28160, and the rounding at the end gives
    // 110.
    s32 lerp = (256 - weight) * a + weight * b;
    s32 value = d * 256 + (op == GX_TEV_SUB ? -lerp : lerp);
    if (bias == GX_TB_ADDHALF)
        value += 128 * 256;
    else if (bias == GX_TB_SUBHALF)
        value -= 128 * 256;
    // Scaling comes before rounding, so halving keeps its fraction: 3 is held as 768, halves to
    // 384, and (384 + 128) >> 8 gives 2. The largest value times 4 still fits easily in 32 bits.
    switch (scale)
    {
    case GX_CS_SCALE_2:
        value *= 2;
        break;
    case GX_CS_SCALE_4:
        value *= 4;
        break;
    case GX_CS_DIVIDE_2:
        value >>= 1;
        break;
    default:
        break;
    }
    // Adding half a unit before the shift rounds to nearest with halves upwards; the arithmetic
    // shift makes -384 (-1.5) become -1.
    value = (value + 128) >> 8;
    // Without the clamp flag the result is still held to the 11 signed bits of a register, so
    // later stages can rely on -1024..1023.
    return clamp ? Clamp(value, 0, 255) : Clamp(value, -1024, 1023);
}

// The first channel goes into the lowest byte, so the last one weighs most: {1, 2, 3} packs over
// two channels to 0x0201, which is 513.
u32 Packed(const s32* v, u32 channels)
{
    u32 result = 0;
    for (u32 i = 0; i < channels; ++i)
        result |= static_cast<u32>(v[i] & 0xFF) << (8 * i);
    return result;
}

// Packed comparisons treat several channels as one number. For GR16, a with red 255 and green 1 is
// 511 and b with red 0 and green 2 is 512, so a is not greater although its red is. `channel`
// matters only in the default case, which compares channel by channel.
bool Compare(u32 op, const s32* a, const s32* b, u32 channel)
{
    // Relies on the numbering of the operations: each greater-than id is even and its equality
    // partner is the odd id after it.
    bool greater = (op & 1) == 0;
    u32 va = 0, vb = 0;
    switch (op)
    {
    case GX_TEV_COMP_R8_GT:
    case GX_TEV_COMP_R8_EQ:
        va = Packed(a, 1);
        vb = Packed(b, 1);
        break;
    case GX_TEV_COMP_GR16_GT:
    case GX_TEV_COMP_GR16_EQ:
        va = Packed(a, 2);
        vb = Packed(b, 2);
        break;
    case GX_TEV_COMP_BGR24_GT:
    case GX_TEV_COMP_BGR24_EQ:
        va = Packed(a, 3);
        vb = Packed(b, 3);
        break;
    default:
        va = static_cast<u32>(a[channel] & 0xFF);
        vb = static_cast<u32>(b[channel] & 0xFF);
        break;
    }
    return greater ? va > vb : va == vb;
}

bool IsCompare(u32 op)
{
    return op >= GX_TEV_COMP_R8_GT;
}

// A lerp stage whose a, b and c inputs are zero, with no bias and unit scale, gives d exactly.
bool IsPassD(u32 op, const u8* in, u32 zero, u32 bias, u32 scale)
{
    // Subtraction qualifies as well as addition: with a, b and c zero the lerp is 0, and negating
    // it changes nothing. `zero` is passed in because the colour and alpha inputs use different
    // ids for it.
    return !IsCompare(op) && in[0] == zero && in[1] == zero && in[2] == zero && bias == GX_TB_ZERO &&
           scale == GX_CS_SCALE_1;
}

// 0 or 1, or 2 for a stage without a colour channel (reads zero).
u8 RasChannelOf(u32 channel)
{
    // The colour, alpha and combined ids of a channel share one index because the fragment stores
    // each channel as a single RGBA colour. Callers must test for 2 before indexing the fragment.
    switch (channel)
    {
    case GXTevChannel_Color0:
    case GXTevChannel_Alpha0:
    case GXTevChannel_Color0A0:
        return 0;
    case GXTevChannel_Color1:
    case GXTevChannel_Alpha1:
    case GXTevChannel_Color1A1:
        return 1;
    default:
        return 2;
    }
}

Rgba RasColor(const GXPixelFragment& fragment, u32 channel)
{
    u8 index = RasChannelOf(channel);
    return index < 2 ? FromColor(fragment.channel[index]) : Rgba{{0, 0, 0, 0}};
}

// Returns null for a map id out of range, which covers the null map, and for a map that is not
// loaded. The pointer leads into `units`, so programs that keep it depend on `units` staying
// alive.
const GXTexObj* MapObject(const GXTextureUnits& units, u32 map)
{
    if (map >= GX_MAX_TEXMAP || !units.mapLoaded[map])
        return nullptr;
    return &units.maps[map];
}

// Null when the texture is not colour-indexed, or when the palette it names is out of range or not
// loaded. The result goes straight to the samplers as their palette argument.
const GXTlutObj* MapTlut(const GXTextureUnits& units, const GXTexObj& obj)
{
    if (!obj.isColorIndex || obj.tlutName >= GX_MAX_TLUT || !units.tlutLoaded[obj.tlutName])
        return nullptr;
    return &units.tluts[obj.tlutName];
}

f32 FragmentLod(const GXTexObj& obj, const GXPixelFragment& fragment, u32 coord)
{
    if (coord >= GXPixelFragment_MaxTexCoords)
        return 0.0f;
    return GXTextureComputeLod(obj, fragment.dsdx[coord], fragment.dtdx[coord], fragment.dsdy[coord],
                               fragment.dtdy[coord]);
}

// Indirect offset of one stage in 1/256 texel, from its indirect stage's texel.
void IndirectOffset(const GXTevState& state, const GXTevStage& stage, const GXPixelFragment& fragment,
                    const GXTextureUnits& units, s64* du, s64* dv)
{
    *du = 0;
    *dv = 0;
    // A stage whose indirect stage is not enabled, or whose matrix is not one of the three static
    // ones, keeps the zero offset set above. The same test is written out in SinglePassDApplies,
    // GXTevResolvePassThrough, GXTevCompile and GXTevResolveSpanProgram; a change here must be
    // made there too, or the paths disagree about which stages are indirect.
    if (stage.indStage >= state.numIndStages || stage.indMtx < GX_ITM_0 || stage.indMtx > GX_ITM_2)
        return;
    const GXIndStage& ind = state.indStages[stage.indStage];
    const GXTexObj* obj = MapObject(units, ind.texMap);
    if (!obj || ind.texCoord >= GXPixelFragment_MaxTexCoords)
        return;
    // The scales are shift counts that shrink the coordinate before the indirect texture is read:
    // GX_ITS_1 is 0 and leaves it alone, while a stored 2 divides it by 4.
    s64 u = GXTextureToFixed(fragment.s[ind.texCoord], obj->width) >> ind.scaleS;
    s64 v = GXTextureToFixed(fragment.t[ind.texCoord], obj->height) >> ind.scaleT;
    GXColor texel = GXTextureSampleFixed(*obj, MapTlut(units, *obj), u, v, FragmentLod(*obj, fragment, ind.texCoord));
    // The indirect texel's s, t and u components come from alpha, blue and green.
    static const u32 s_Bits[4] = {8, 5, 4, 3};
    // Narrower formats use the low bits of each component: 5 bits give the mask 31, so a texel
    // byte of 0xE3 contributes 3.
    u32 bits = s_Bits[stage.indFormat & 3];
    s32 mask = (1 << bits) - 1;
    s32 comp[3] = {texel.a & mask, texel.b & mask, texel.g & mask};
    // Each bit of indBias biases one component, so 5 touches the first and third. The 8-bit format
    // is centred by -128, turning 200 into 72, while the narrower formats get +1.
    for (u32 i = 0; i < 3; ++i)
        if (stage.indBias & (1u << i))
            comp[i] += stage.indFormat == GX_ITF_8 ? -128 : 1;
    const GXIndMtx& m = state.indMtx[stage.indMtx - GX_ITM_0];
    s64 acc[2];
    for (u32 row = 0; row < 2; ++row)
    {
        // The products are summed in 64 bits because the exponent below can enlarge them well past
        // 32.
        acc[row] = static_cast<s64>(m.m[row][0]) * comp[0] + static_cast<s64>(m.m[row][1]) * comp[1] +
                   static_cast<s64>(m.m[row][2]) * comp[2];
        // A positive exponent multiplies instead of shifting, since the sum may be negative and a
        // left shift of a negative value was undefined in older C++. Example: element 0.5 is
        // stored as 512; with component 64 the sum is 32768, exponent 1 makes it 65536, and the
        // final shift by 2 leaves 16384, which is 64 texels.
        acc[row] = m.scaleExp >= 0 ? acc[row] * (s64(1) << m.scaleExp) : acc[row] >> -m.scaleExp;
        // 1/1024 matrix steps to 1/256 texel.
        acc[row] >>= 2;
    }
    *du = acc[0];
    *dv = acc[1];
}

// Wraps a coordinate given in 1/256 texel to the period chosen by `wrap`; the table holds the
// periods in texels. The offset of an indirect stage is added after this by the caller, so it is
// not wrapped.
s64 IndirectWrap(s64 coord, u32 wrap)
{
    static const s64 s_Sizes[7] = {0, 256, 128, 64, 32, 16, 0};
    if (wrap == GX_ITW_OFF || wrap >= GX_MAX_ITWRAP)
        return coord;
    // Must come before the remainder below: the table entry for this mode is 0, and dividing by a
    // zero period is undefined.
    if (wrap == GX_ITW_0)
        return 0;
    s64 period = s_Sizes[wrap] * 256;
    // The remainder takes the sign of the coordinate, so negative results are moved up by one
    // period. With a 16-texel wrap the period is 4096, and -256 becomes 3840.
    s64 m = coord % period;
    return m < 0 ? m + period : m;
}

// The start wiring of stage `index`. Stage 0 passes the raster colour and later stages pass the
// previous result, so raising the stage count alone does not change the picture. Stages beyond the
// last texture map get the null map.
GXTevStage DefaultStage(u32 index)
{
    GXTevStage stage{};
    stage.texCoord = static_cast<u8>(index);
    stage.texMap = static_cast<u16>(index < GX_MAX_TEXMAP ? index : u32(GX_TEXMAP_NULL));
    stage.channel = GXTevChannel_Color0A0;
    stage.colorIn[0] = GX_CC_ZERO;
    stage.colorIn[1] = GX_CC_ZERO;
    stage.colorIn[2] = GX_CC_ZERO;
    stage.colorIn[3] = index == 0 ? GX_CC_RASC : GX_CC_CPREV;
    stage.alphaIn[0] = GX_CA_ZERO;
    stage.alphaIn[1] = GX_CA_ZERO;
    stage.alphaIn[2] = GX_CA_ZERO;
    stage.alphaIn[3] = index == 0 ? GX_CA_RASA : GX_CA_APREV;
    stage.colorOp = stage.alphaOp = GX_TEV_ADD;
    stage.colorBias = stage.alphaBias = GX_TB_ZERO;
    stage.colorScale = stage.alphaScale = GX_CS_SCALE_1;
    stage.colorClamp = stage.alphaClamp = 1;
    stage.colorReg = stage.alphaReg = GX_TEVPREV;
    // These selections take effect only once an input asks for konst: a quarter (64) for colour
    // and full (255) for alpha.
    stage.kColorSel = GX_TEV_KCSEL_1_4;
    stage.kAlphaSel = GX_TEV_KASEL_1;
    stage.indStage = GX_INDTEXSTAGE0;
    stage.indMtx = GX_ITM_OFF;
    return stage;
}

// Built on first use by a thread-safe static, since band threads of the rasteriser may be the first readers.
GXTevState& Mutable()
{
    // The static protects the construction only. Later writes take no lock, so setters must not
    // run while another thread is evaluating with this state.
    static GXTevState s_State = []
    {
        GXTevState state{};
        GXTevResetState(&state);
        return state;
    }();
    return s_State;
}

// Compares the stage as an unsigned word, so negative values fail as well. On false the warning
// has been raised and the caller must return before indexing `stages`.
bool ValidStage(GXTevStageID stage, const char* call)
{
    if (GXEnumWord(stage) < GX_MAX_TEVSTAGE)
        return true;
    GXSyncWarn(GX_WARN_SEVERE, 10, call);
    return false;
}

/// Refuses a call whose other arguments lie outside their enums (`valid` false) with its warning.
bool ValidArguments(bool valid, const char* call)
{
    // Setters chain this after ValidStage with a short-circuit, so a bad stage gives one warning
    // and the other arguments are not tested.
    if (!valid)
        GXSyncWarn(GX_WARN_SEVERE, 15, call);
    return valid;
}

// The ids between subtraction and the first comparison name no operation and are refused; without
// this gap test IsCompare and Lerp would treat them as plain addition.
bool IsTevOp(u32 op)
{
    return op <= GX_TEV_SUB || (op >= GX_TEV_COMP_R8_GT && op <= GX_TEV_COMP_RGB8_EQ);
}

bool IsTevReg(u32 reg)
{
    return reg <= GX_TEVREG2;
}
} // namespace

// Works on whatever state it is given, not just the shared one. Everything not set below stays
// zero: registers, konst colours and the number of indirect stages, which by itself switches
// indirect offsets off.
void GXTevResetState(GXTevState* state)
{
    *state = GXTevState{};
    state->numStages = 1;
    for (u32 i = 0; i < GX_MAX_TEVSTAGE; ++i)
        state->stages[i] = DefaultStage(i);
    // All swap tables start as the identity, the case Swap returns from early and the one
    // GXTevResolvePassThrough insists on.
    for (u32 t = 0; t < GX_MAX_TEVSWAP; ++t)
        for (u32 c = 0; c < 4; ++c)
            state->swapTable[t][c] = static_cast<u8>(c);
    for (u32 i = 0; i < GX_MAX_INDTEXSTAGE; ++i)
        state->indStages[i] = GXIndStage{static_cast<u8>(i), static_cast<u8>(i), GX_ITS_1, GX_ITS_1};
}

// Hands out the live state. Writes through this reference skip the argument checks, the trace and
// the recording that the setters do.
GXTevState& GXTevGetState()
{
    return Mutable();
}

namespace
{
// The common one-stage set-ups (raster colour, or a texture replacing it) pass one input of the
// texture or raster colour straight through: those inputs are 0..255, so neither clamp can change
// them and the registers are never read. Returns false when the stage needs the general path.
bool SinglePassDApplies(const GXTevState& state)
{
    // A count of 0 is let through because the general path also runs one stage for it.
    if (state.numStages > 1)
        return false;
    const GXTevStage& stage = state.stages[0];
    u32 cd = stage.colorIn[3], ad = stage.alphaIn[3];
    if (!IsPassD(stage.colorOp, stage.colorIn, GX_CC_ZERO, stage.colorBias, stage.colorScale) ||
        !IsPassD(stage.alphaOp, stage.alphaIn, GX_CA_ZERO, stage.alphaBias, stage.alphaScale))
        return false;
    // The ids below GX_CC_TEXC are the registers, whose values may lie outside 0..255. With konst
    // refused too, the colour can only be a texture or raster input, one, half or zero, which are
    // the cases the switch in EvaluateSinglePassD handles.
    if (cd < GX_CC_TEXC || cd == GX_CC_KONST || (ad != GX_CA_TEXA && ad != GX_CA_RASA && ad != GX_CA_ZERO))
        return false;
    // An indirect stage offsets the coordinates; the general path works that out.
    return stage.indStage >= state.numIndStages || stage.indMtx < GX_ITM_0 || stage.indMtx > GX_ITM_2;
}

// Fills `result` and returns true when the shortcut applies; otherwise it returns false with
// nothing written or counted, so Evaluate can start afresh. It must give the same colour, last
// coordinates and texel count as the general path.
bool EvaluateSinglePassD(const GXTevState& state, const GXPixelFragment& fragment, const GXTextureUnits& units,
                         GXTevResult* result, GXSyncCounts* counts)
{
    if (!SinglePassDApplies(state))
        return false;
    const GXTevStage& stage = state.stages[0];
    u32 cd = stage.colorIn[3], ad = stage.alphaIn[3];

    result->lastTexMap = GX_TEXMAP_NULL;
    result->lastU = result->lastV = 0;
    Rgba tex{{0, 0, 0, 0}};
    // The low byte is the map id; the GX_TEX_DISABLE flag lies above it and is tested separately
    // on the next line.
    u32 map = stage.texMap & 0xFF;
    const GXTexObj* obj = (stage.texMap & GX_TEX_DISABLE) ? nullptr : MapObject(units, map);
    if (obj && stage.texCoord < GXPixelFragment_MaxTexCoords)
    {
        u32 k = stage.texCoord;
        s64 u = IndirectWrap(GXTextureToFixed(fragment.s[k], obj->width), stage.indWrapS);
        s64 v = IndirectWrap(GXTextureToFixed(fragment.t[k], obj->height), stage.indWrapT);
        // Matches UsesTexture for a stage whose a, b and c are zero: when neither d reads the
        // texture, nothing is fetched and no texel is counted.
        if (cd == GX_CC_TEXC || cd == GX_CC_TEXA || ad == GX_CA_TEXA)
        {
            GXSyncCountOne(counts, GXSyncCounter_Texels);
            GXColor texel = GXTextureSampleFixedDerivatives(*obj, MapTlut(units, *obj), u, v, fragment.dsdx[k],
                                                            fragment.dtdx[k], fragment.dsdy[k], fragment.dtdy[k]);
            tex = Swap(FromColor(texel), state.swapTable[stage.texSwap & 3]);
        }
        // Recorded even when no texel was fetched, as in the general path. The coordinates are in
        // 1/256 texel, after wrapping.
        result->lastTexMap = static_cast<u16>(map);
        result->lastU = u;
        result->lastV = v;
    }
    Rgba ras = Swap(RasColor(fragment, stage.channel), state.swapTable[stage.rasSwap & 3]);
    Rgba out;
    switch (cd)
    {
    case GX_CC_TEXC:
        out = tex;
        break;
    case GX_CC_TEXA:
        out = Rgba{{tex.c[3], tex.c[3], tex.c[3], 0}};
        break;
    case GX_CC_RASC:
        out = ras;
        break;
    case GX_CC_RASA:
        out = Rgba{{ras.c[3], ras.c[3], ras.c[3], 0}};
        break;
    case GX_CC_ONE:
        out = Rgba{{255, 255, 255, 0}};
        break;
    case GX_CC_HALF:
        out = Rgba{{128, 128, 128, 0}};
        break;
    default:
        out = Rgba{{0, 0, 0, 0}};
        break;
    }
    // Alpha is chosen apart from colour, so this has to follow the switch, which leaves either the
    // source's own alpha or a 0 in this slot.
    out.c[3] = ad == GX_CA_TEXA ? tex.c[3] : (ad == GX_CA_RASA ? ras.c[3] : 0);
    // The narrowing loses nothing, since every input admitted by SinglePassDApplies lies in
    // 0..255.
    result->color = GXColor{static_cast<u8>(out.c[0]), static_cast<u8>(out.c[1]), static_cast<u8>(out.c[2]),
                            static_cast<u8>(out.c[3])};
    return true;
}
} // namespace

namespace
{
// Translates a colour argument for ResolveProduct. Register arguments return false and leave
// `input` untouched, which makes GXTevResolvePassThrough refuse the state.
bool ColorInputOf(u32 arg, GXTevInput* input)
{
    switch (arg)
    {
    case GX_CC_TEXC:
        *input = GXTevInput_TexColor;
        return true;
    case GX_CC_TEXA:
        *input = GXTevInput_TexAlpha;
        return true;
    case GX_CC_RASC:
        *input = GXTevInput_RasColor;
        return true;
    case GX_CC_RASA:
        *input = GXTevInput_RasAlpha;
        return true;
    case GX_CC_ONE:
        *input = GXTevInput_One;
        return true;
    case GX_CC_HALF:
        *input = GXTevInput_Half;
        return true;
    case GX_CC_ZERO:
        *input = GXTevInput_Zero;
        return true;
    case GX_CC_KONST:
        *input = GXTevInput_Konst;
        return true;
    default:
        return false;
    }
}

// Has the same signature as ColorInputOf so that ResolveProduct can take either through its
// function pointer. Registers are refused here as well.
bool AlphaInputOf(u32 arg, GXTevInput* input)
{
    switch (arg)
    {
    case GX_CA_TEXA:
        *input = GXTevInput_TexAlpha;
        return true;
    case GX_CA_RASA:
        *input = GXTevInput_RasAlpha;
        return true;
    case GX_CA_ZERO:
        *input = GXTevInput_Zero;
        return true;
    case GX_CA_KONST:
        *input = GXTevInput_Konst;
        return true;
    default:
        return false;
    }
}

// d passed through (a, b and c zero), or b x c (a and d zero, added, no bias or scale): then the lerp's
// 8-bit inputs give 0..255 and neither clamp changes them.
bool ResolveProduct(u32 op, const u8* in, u32 zero, u32 bias, u32 scale, bool (*inputOf)(u32, GXTevInput*),
                    GXTevInput* b, GXTevInput* c)
{
    // Passing d is written as d times one. This is exact because a c of 255 gets the full weight
    // of 256 in the lerp, so the other factor comes out unchanged.
    if (IsPassD(op, in, zero, bias, scale))
    {
        *c = GXTevInput_One;
        return inputOf(in[3], b);
    }
    // Subtraction is refused here, unlike in the pass-d case, because it would negate the product.
    // With a and d zero the lerp is b * c / 256 rounded: 200 and 128 give (25600 + 128) >> 8 =
    // 100.
    if (op != GX_TEV_ADD || in[0] != zero || in[3] != zero || bias != GX_TB_ZERO || scale != GX_CS_SCALE_1)
        return false;
    return inputOf(in[1], b) && inputOf(in[2], c);
}
} // namespace

// Describes a one-stage state as colour = b x c and alpha = b x c, with the texture, palette and
// konst colour resolved. A false return can come after some fields were written, so `out` must not
// be used then. On success it holds pointers into `units`.
bool GXTevResolvePassThrough(const GXTevState& state, const GXTextureUnits& units, GXTevPassThrough* out)
{
    if (state.numStages > 1)
        return false;
    const GXTevStage& stage = state.stages[0];
    if (!ResolveProduct(stage.colorOp, stage.colorIn, GX_CC_ZERO, stage.colorBias, stage.colorScale, &ColorInputOf,
                        &out->colorB, &out->colorC) ||
        !ResolveProduct(stage.alphaOp, stage.alphaIn, GX_CA_ZERO, stage.alphaBias, stage.alphaScale, &AlphaInputOf,
                        &out->alphaB, &out->alphaC))
        return false;
    if (!(stage.indStage >= state.numIndStages || stage.indMtx < GX_ITM_0 || stage.indMtx > GX_ITM_2))
        return false;
    // The description has no field for a coordinate wrap, so a stage with one cannot be expressed,
    // even though SinglePassDApplies accepts it.
    if (stage.indWrapS != GX_ITW_OFF || stage.indWrapT != GX_ITW_OFF)
        return false;
    // Compares the low two bits only, as Swap does, so a table is identity here exactly when Swap
    // would leave the channels in place.
    auto isIdentity = [](const u8* table)
    { return (table[0] & 3) == 0 && (table[1] & 3) == 1 && (table[2] & 3) == 2 && (table[3] & 3) == 3; };
    if (!isIdentity(state.swapTable[stage.texSwap & 3]) || !isIdentity(state.swapTable[stage.rasSwap & 3]))
        return false;
    out->texCoord = stage.texCoord;
    // Filled in whether or not an input reads konst. Fractions, konst channels and the zero
    // fallback all lie in 0..255, so the narrowing is exact.
    Rgba kc = KonstColor(state, stage.kColorSel);
    out->konst = GXColor{static_cast<u8>(kc.c[0]), static_cast<u8>(kc.c[1]), static_cast<u8>(kc.c[2]),
                         static_cast<u8>(KonstAlpha(state, stage.kAlphaSel))};
    out->rasChannel = RasChannelOf(stage.channel);
    auto isTex = [](GXTevInput i) { return i == GXTevInput_TexColor || i == GXTevInput_TexAlpha; };
    // Checked after all four factors are known: only a state that reads the texture needs one
    // loaded, so a raster-only stage succeeds with a null pTex.
    out->readsTex = isTex(out->colorB) || isTex(out->colorC) || isTex(out->alphaB) || isTex(out->alphaC);
    u32 map = stage.texMap & 0xFF;
    out->pTex = (stage.texMap & GX_TEX_DISABLE) ? nullptr : MapObject(units, map);
    out->pTlut = out->pTex ? MapTlut(units, *out->pTex) : nullptr;
    // A texel read from no texture reads zero: left to the general path.
    return !out->readsTex || (out->pTex && stage.texCoord < GXPixelFragment_MaxTexCoords);
}

namespace
{
bool ReadsKonstColor(const GXTevStage& stage)
{
    return stage.colorIn[0] == GX_CC_KONST || stage.colorIn[1] == GX_CC_KONST || stage.colorIn[2] == GX_CC_KONST ||
           stage.colorIn[3] == GX_CC_KONST;
}

bool ReadsKonstAlpha(const GXTevStage& stage)
{
    return stage.alphaIn[0] == GX_CA_KONST || stage.alphaIn[1] == GX_CA_KONST || stage.alphaIn[2] == GX_CA_KONST ||
           stage.alphaIn[3] == GX_CA_KONST;
}

// Colour and alpha must both reduce to d, because the shortcut that follows handles the two
// together and then skips the rest of the stage.
bool PassesD(const GXTevStage& stage)
{
    return IsPassD(stage.colorOp, stage.colorIn, GX_CC_ZERO, stage.colorBias, stage.colorScale) &&
           IsPassD(stage.alphaOp, stage.alphaIn, GX_CA_ZERO, stage.alphaBias, stage.alphaScale);
}

// The stage's konst selections, left zero where no input reads them.
void StageKonst(const GXTevState& state, const GXTevStage& stage, s32* color, s32* alpha)
{
    // Writes nothing when konst is not read, so callers must pass zeroed storage. GXTevCompile and
    // GXTevResolveSpanProgram both clear their stage entries beforehand.
    if (ReadsKonstColor(stage))
    {
        Rgba kc = KonstColor(state, stage.kColorSel);
        for (u32 c = 0; c < 4; ++c)
            color[c] = kc.c[c];
    }
    if (ReadsKonstAlpha(stage))
        *alpha = KonstAlpha(state, stage.kAlphaSel);
}

// The stages for one fragment. `program` (when given) holds what depends on the state alone, looked up once;
// without it every look-up is made here, which is the reference the program must match.
template <bool Compiled>
GXTevResult Evaluate(const GXTevState& state, const GXTevProgram* program, const GXPixelFragment& fragment,
                     const GXTextureUnits& units, GXSyncCounts* counts)
{
    GXTevResult fast{};
    // A program that is known not to qualify skips the test altogether. When the flag is set,
    // EvaluateSinglePassD still repeats the test before it takes the shortcut.
    if ((!Compiled || program->singlePassD) && EvaluateSinglePassD(state, fragment, units, &fast, counts))
        return fast;
    // Stage results go into this local copy. The state's registers are only start values, so one
    // fragment's results do not leak into the next and several threads can evaluate from one
    // state.
    Rgba regs[GX_MAX_TEVREG];
    for (u32 r = 0; r < GX_MAX_TEVREG; ++r)
        regs[r] = Rgba{{state.regs[r].r, state.regs[r].g, state.regs[r].b, state.regs[r].a}};

    GXTevResult result{};
    result.lastTexMap = GX_TEXMAP_NULL;
    Rgba out{{0, 0, 0, 0}};
    s64 prevDu = 0, prevDv = 0;
    // Zero counts as one stage and anything above the maximum is cut, which keeps stages[i] in
    // bounds for states not filled through GXSetNumTevStages.
    u32 count = state.numStages == 0 ? 1 : (state.numStages > GX_MAX_TEVSTAGE ? u32(GX_MAX_TEVSTAGE) : state.numStages);
    for (u32 i = 0; i < count; ++i)
    {
        const GXTevStage& stage = state.stages[i];
        const GXTevProgramStage* ps = Compiled ? &program->stages[i] : nullptr;
        Rgba tex{{0, 0, 0, 0}};
        u32 map = stage.texMap & 0xFF;
        // GXTevCompile has already nulled pTex for a coordinate the fragment does not carry, so
        // the range test below matters for the reference path.
        const GXTexObj* obj = Compiled ? ps->pTex : ((stage.texMap & GX_TEX_DISABLE) ? nullptr : MapObject(units, map));
        if (obj && stage.texCoord < GXPixelFragment_MaxTexCoords)
        {
            s64 du = 0, dv = 0;
            if (!Compiled || ps->indirect)
                IndirectOffset(state, stage, fragment, units, &du, &dv);
            // The running sum is what gets stored, so three stages in a row that add the previous
            // offset accumulate all three. A textured stage without the flag starts the sum anew,
            // and a stage without a usable texture leaves it as it was.
            if (stage.indAddPrev)
            {
                du += prevDu;
                dv += prevDv;
            }
            prevDu = du;
            prevDv = dv;
            // The wrap applies to the plain coordinate and the offset is added afterwards, so the
            // sum may leave the wrap period. The sampler gets it as it is.
            s64 u = IndirectWrap(GXTextureToFixed(fragment.s[stage.texCoord], obj->width), stage.indWrapS) + du;
            s64 v = IndirectWrap(GXTextureToFixed(fragment.t[stage.texCoord], obj->height), stage.indWrapT) + dv;
            // A texel no input reads cannot change the result, so it is not fetched.
            if (Compiled ? ps->fetch : UsesTexture(stage))
            {
                GXSyncCountOne(counts, GXSyncCounter_Texels);
                u32 k = stage.texCoord;
                const GXTlutObj* tlut = Compiled ? ps->pTlut : MapTlut(units, *obj);
                GXColor texel = GXTextureSampleFixedDerivatives(*obj, tlut, u, v, fragment.dsdx[k], fragment.dtdx[k],
                                                                fragment.dsdy[k], fragment.dtdy[k]);
                tex = Swap(FromColor(texel), state.swapTable[stage.texSwap & 3]);
            }
            result.lastTexMap = static_cast<u16>(map);
            result.lastU = u;
            result.lastV = v;
        }
        Rgba rasIn{{0, 0, 0, 0}};
        if (!Compiled)
            rasIn = RasColor(fragment, stage.channel);
        else if (ps->rasChannel < 2)
            rasIn = FromColor(fragment.channel[ps->rasChannel]);
        // A stage without a raster channel swaps zeros, which stay zero under any table, so both
        // variants agree.
        Rgba ras = Swap(rasIn, state.swapTable[stage.rasSwap & 3]);
        // Konst selections are only looked up by stages that read them.
        Rgba kc{{0, 0, 0, 0}};
        s32 ka = 0;
        if (Compiled)
        {
            // Unread selections were left zero at compile time, which equals the zeros the
            // reference path starts from.
            kc = Rgba{{ps->konstColor[0], ps->konstColor[1], ps->konstColor[2], ps->konstColor[3]}};
            ka = ps->konstAlpha;
        }
        else
        {
            if (ReadsKonstColor(stage))
                kc = KonstColor(state, stage.kColorSel);
            if (ReadsKonstAlpha(stage))
                ka = KonstAlpha(state, stage.kAlphaSel);
        }

        // This branch ends in `continue`, so it must write the registers itself; anything added to
        // the register write at the end of the loop is needed here too.
        if (Compiled ? ps->passD : PassesD(stage))
        {
            // Only d is read (a, b and c are zero): the lerp reduces to d, clamped as the stage says.
            Rgba inD = ColorInput(stage.colorIn[3], regs, tex, ras, kc);
            s32 ad = AlphaArg(stage.alphaIn[3], regs, tex, ras, ka);
            // No rounding is needed: (d * 256 + 128) >> 8 is d again, so clamping alone gives the
            // value Lerp would.
            for (u32 ch = 0; ch < 3; ++ch)
                out.c[ch] = stage.colorClamp ? Clamp(inD.c[ch], 0, 255) : Clamp(inD.c[ch], -1024, 1023);
            out.c[3] = stage.alphaClamp ? Clamp(ad, 0, 255) : Clamp(ad, -1024, 1023);
            Rgba& passReg = regs[stage.colorReg & 3];
            passReg.c[0] = out.c[0];
            passReg.c[1] = out.c[1];
            passReg.c[2] = out.c[2];
            regs[stage.alphaReg & 3].c[3] = out.c[3];
            continue;
        }
        // All inputs are copied before a register is written. A stage that reads and writes the
        // same register thus sees its old value, and the alpha half does not see the colour half's
        // new result.
        Rgba inA = ColorInput(stage.colorIn[0], regs, tex, ras, kc);
        Rgba inB = ColorInput(stage.colorIn[1], regs, tex, ras, kc);
        Rgba inC = ColorInput(stage.colorIn[2], regs, tex, ras, kc);
        Rgba inD = ColorInput(stage.colorIn[3], regs, tex, ras, kc);
        const s32* ca = inA.c;
        const s32* cb = inB.c;
        const s32* cc = inC.c;
        const s32* cd = inD.c;
        s32 aa = AlphaArg(stage.alphaIn[0], regs, tex, ras, ka);
        s32 ab = AlphaArg(stage.alphaIn[1], regs, tex, ras, ka);
        s32 ac = AlphaArg(stage.alphaIn[2], regs, tex, ras, ka);
        s32 ad = AlphaArg(stage.alphaIn[3], regs, tex, ras, ka);

        if (IsCompare(stage.colorOp))
        {
            for (u32 ch = 0; ch < 3; ++ch)
            {
                // A comparison adds c to d when it holds and adds 0 otherwise; the bias and scale
                // settings are not applied. With d = 10 and c = 200 the result is 210 or 10.
                s32 v = cd[ch] + (Compare(stage.colorOp, ca, cb, ch) ? (cc[ch] & 0xFF) : 0);
                out.c[ch] = stage.colorClamp ? Clamp(v, 0, 255) : Clamp(v, -1024, 1023);
            }
        }
        else
        {
            for (u32 ch = 0; ch < 3; ++ch)
                out.c[ch] = Lerp(cd[ch], ca[ch], cb[ch], cc[ch], stage.colorOp, stage.colorBias, stage.colorScale,
                                 stage.colorClamp != 0);
        }
        if (IsCompare(stage.alphaOp))
        {
            bool pass;
            // The A8 ids share their numbers with the RGB8 ones, so on the alpha side the top pair
            // means comparing the two alpha inputs. They are wrapped in one-element arrays so that
            // Compare can read them as channel 0.
            if (stage.alphaOp >= GX_TEV_COMP_A8_GT)
            {
                s32 a1[1] = {aa}, b1[1] = {ab};
                pass = Compare(stage.alphaOp, a1, b1, 0);
            }
            else
            {
                // The packed comparisons look at the stage's colour inputs.
                pass = Compare(stage.alphaOp, ca, cb, 0);
            }
            s32 v = ad + (pass ? (ac & 0xFF) : 0);
            out.c[3] = stage.alphaClamp ? Clamp(v, 0, 255) : Clamp(v, -1024, 1023);
        }
        else
        {
            out.c[3] = Lerp(ad, aa, ab, ac, stage.alphaOp, stage.alphaBias, stage.alphaScale, stage.alphaClamp != 0);
        }
        // Colour and alpha may go to different registers, so each write touches only its own
        // channels and leaves the rest of that register alone.
        Rgba& colorReg = regs[stage.colorReg & 3];
        colorReg.c[0] = out.c[0];
        colorReg.c[1] = out.c[1];
        colorReg.c[2] = out.c[2];
        regs[stage.alphaReg & 3].c[3] = out.c[3];
    }
    // The output is the last stage's result, whichever register it went to. A stage without the
    // clamp flag can leave -1024..1023, so 300 becomes 255 and -5 becomes 0 before the narrowing.
    result.color = GXColor{static_cast<u8>(Clamp(out.c[0], 0, 255)), static_cast<u8>(Clamp(out.c[1], 0, 255)),
                           static_cast<u8>(Clamp(out.c[2], 0, 255)), static_cast<u8>(Clamp(out.c[3], 0, 255))};
    return result;
}
} // namespace

// The reference path, with every look-up made for this fragment. Without a gathering structure,
// each texel is counted at once through GXSyncCount.
GXTevResult GXTevEvaluate(const GXTevState& state, const GXPixelFragment& fragment, const GXTextureUnits& units)
{
    return Evaluate<false>(state, nullptr, fragment, units, nullptr);
}

// Looks up once what depends on the state and the loaded textures. The program stores the address
// of `state` and pointers into `units`, so both must outlive it and stay unchanged while it is in
// use.
void GXTevCompile(const GXTevState& state, const GXTextureUnits& units, GXTevProgram* program)
{
    program->pState = &state;
    program->singlePassD = SinglePassDApplies(state);
    // All stages are filled, whatever the stage count is, because Evaluate takes the count from
    // the state and indexes the program with it.
    for (u32 i = 0; i < GX_MAX_TEVSTAGE; ++i)
    {
        const GXTevStage& stage = state.stages[i];
        GXTevProgramStage& ps = program->stages[i];
        ps = GXTevProgramStage{};
        const GXTexObj* obj = (stage.texMap & GX_TEX_DISABLE) ? nullptr : MapObject(units, stage.texMap & 0xFF);
        ps.pTex = obj && stage.texCoord < GXPixelFragment_MaxTexCoords ? obj : nullptr;
        ps.pTlut = ps.pTex ? MapTlut(units, *ps.pTex) : nullptr;
        ps.fetch = UsesTexture(stage);
        ps.indirect = !(stage.indStage >= state.numIndStages || stage.indMtx < GX_ITM_0 || stage.indMtx > GX_ITM_2);
        ps.passD = PassesD(stage);
        ps.rasChannel = RasChannelOf(stage.channel);
        StageKonst(state, stage, ps.konstColor, &ps.konstAlpha);
    }
}

// `units` must be the units the program was compiled with: indirect stages and the single-stage
// shortcut still look textures up in it. With `counts` given, a raster thread gathers its texels
// there instead of updating the shared counters for each one.
GXTevResult GXTevEvaluateProgram(const GXTevProgram& program, const GXPixelFragment& fragment,
                                 const GXTextureUnits& units, GXSyncCounts* counts)
{
    return Evaluate<true>(*program.pState, &program, fragment, units, counts);
}

namespace
{
// The value an alpha input reads is the alpha of the colour input with this id.
const u8 s_AlphaSlot[8] = {GX_CC_CPREV, GX_CC_C0, GX_CC_C1, GX_CC_C2, GX_CC_TEXC, GX_CC_RASC, GX_CC_KONST, GX_CC_ZERO};

bool ReadsRas(const GXTevStage& stage)
{
    for (u32 i = 0; i < 4; ++i)
        if (stage.colorIn[i] == GX_CC_RASC || stage.colorIn[i] == GX_CC_RASA || stage.alphaIn[i] == GX_CA_RASA)
            return true;
    return false;
}
} // namespace

// Flattens the state into tables for GXTevEvaluateSpanProgram. False means a stage needs the
// general path, and `out` is then only partly filled. Registers and konst values are copied, while
// textures and palettes remain pointers into `units`.
bool GXTevResolveSpanProgram(const GXTevState& state, const GXTextureUnits& units, GXTevSpanProgram* out)
{
    *out = GXTevSpanProgram{};
    u32 count = state.numStages == 0 ? 1 : (state.numStages > GX_MAX_TEVSTAGE ? u32(GX_MAX_TEVSTAGE) : state.numStages);
    out->numStages = static_cast<u8>(count);
    // Indexed by colour-input id: a register at 2 x its number, its alpha repeated after it.
    auto set = [out](u32 id, s32 r, s32 g, s32 b, s32 a)
    {
        out->initial[id][0] = r;
        out->initial[id][1] = g;
        out->initial[id][2] = b;
        out->initial[id][3] = a;
    };
    // Register r takes ids 2r and 2r + 1, matching the order of the colour arguments: r = 2 fills
    // C1 at 4 and A1 at 5. The second entry repeats the alpha in all channels, as `splat` does in
    // ColorInput.
    for (u32 r = 0; r < GX_MAX_TEVREG; ++r)
    {
        const GXColorS10& reg = state.regs[r];
        set(2 * r, reg.r, reg.g, reg.b, reg.a);
        set(2 * r + 1, reg.a, reg.a, reg.a, reg.a);
    }
    set(GX_CC_ONE, 255, 255, 255, 255);
    set(GX_CC_HALF, 128, 128, 128, 128);
    // Turns the branches of Lerp into numbers: a sign, a bias in 1/256 units, a factor, a shift
    // and the clamp limits. Halving is factor 1 with shift 1, and the add-half bias is 128 * 256 =
    // 32768. A new operation or scale must be added in both places.
    auto op = [](u32 tevOp, u32 bias, u32 scale, u8 clamp)
    {
        GXTevSpanOp o{};
        o.sign = tevOp == GX_TEV_SUB ? -1 : 1;
        o.bias = bias == GX_TB_ADDHALF ? 128 * 256 : (bias == GX_TB_SUBHALF ? -128 * 256 : 0);
        o.mul = scale == GX_CS_SCALE_2 ? 2 : (scale == GX_CS_SCALE_4 ? 4 : 1);
        o.shift = scale == GX_CS_DIVIDE_2 ? 1 : 0;
        o.lo = clamp ? 0 : -1024;
        o.hi = clamp ? 255 : 1023;
        return o;
    };
    for (u32 i = 0; i < count; ++i)
    {
        const GXTevStage& stage = state.stages[i];
        GXTevSpanStage& ss = out->stages[i];
        // Indirect offsets (which also make a later stage's added offset non-zero) and comparisons go the general
        // way.
        if (IsCompare(stage.colorOp) || IsCompare(stage.alphaOp) ||
            !(stage.indStage >= state.numIndStages || stage.indMtx < GX_ITM_0 || stage.indMtx > GX_ITM_2))
            return false;
        ss.readsTex = UsesTexture(stage);
        const GXTexObj* obj = (stage.texMap & GX_TEX_DISABLE) ? nullptr : MapObject(units, stage.texMap & 0xFF);
        // A stage that reads a texture it does not have keeps pTex null, and the evaluator then
        // supplies zeros. Wrap modes matter only when a texel is really fetched, so the refusal
        // sits inside this branch.
        if (ss.readsTex && obj && stage.texCoord < GXPixelFragment_MaxTexCoords)
        {
            if (stage.indWrapS != GX_ITW_OFF || stage.indWrapT != GX_ITW_OFF)
                return false;
            ss.pTex = obj;
            ss.pTlut = MapTlut(units, *obj);
            ss.texCoord = stage.texCoord;
            // This call also sets texLinear, so it has to precede the two lines below, which use
            // both results to pick a specialised sampler.
            ss.texLevel0 = GXTextureSamplesLevel0Only(*obj, &ss.texLinear);
            ss.texRgba8Linear = ss.texLevel0 && ss.texLinear && obj->format == GX_TF_RGBA8;
            ss.texI8Nearest = ss.texLevel0 && !ss.texLinear && obj->format == GX_TF_I8;
            // One bit for each texture coordinate that is sampled: stages using coordinates 0 and
            // 2 give 5. It tells the caller which entries of `coords` will be read.
            out->texCoordMask = static_cast<u8>(out->texCoordMask | (1u << stage.texCoord));
            // One stage that may leave level 0 is enough to need derivatives; otherwise the
            // evaluator never reads those fields.
            out->needsDerivatives = out->needsDerivatives || !ss.texLevel0;
        }
        ss.readsRas = ReadsRas(stage);
        ss.rasChannel = RasChannelOf(stage.channel);
        if (ss.readsRas && ss.rasChannel < 2)
            out->rasMask = static_cast<u8>(out->rasMask | (1u << ss.rasChannel));
        std::memcpy(ss.texSwap, state.swapTable[stage.texSwap & 3], 4);
        std::memcpy(ss.rasSwap, state.swapTable[stage.rasSwap & 3], 4);
        for (u32 k = 0; k < 4; ++k)
        {
            ss.colorIn[k] = static_cast<u8>(stage.colorIn[k] & 15);
            // Alpha inputs are stored as colour-input ids, so the evaluator finds their value in
            // channel 3 of the same table: GX_CA_A1 turns into the id of C1.
            ss.alphaIn[k] = s_AlphaSlot[stage.alphaIn[k] & 7];
        }
        ss.passD = PassesD(stage);
        ss.colorOp = op(stage.colorOp, stage.colorBias, stage.colorScale, stage.colorClamp);
        ss.alphaOp = op(stage.alphaOp, stage.alphaBias, stage.alphaScale, stage.alphaClamp);
        ss.colorReg = static_cast<u8>(stage.colorReg & 3);
        ss.alphaReg = static_cast<u8>(stage.alphaReg & 3);
        StageKonst(state, stage, ss.konstColor, &ss.konstAlpha);
    }
    return true;
}

// `values` holds one colour for each colour-input id, so choosing an input is an index instead of
// a switch. `ras` is indexed by raster channel and `coords` by texture coordinate; the entries
// marked in rasMask and texCoordMask must be valid. `texels` is added to, not reset.
GXColor GXTevEvaluateSpanProgram(const GXTevSpanProgram& program, const GXColor* ras, const GXTevSpanCoord* coords,
                                 u64* texels)
{
    auto splat = [](s32 v) { return Rgba{{v, v, v, v}}; };
    // The same steps as Lerp, with the stage's choices as numbers.
    auto apply = [](const GXTevSpanOp& op, s32 d, s32 a, s32 b, s32 c)
    {
        a &= 0xFF;
        b &= 0xFF;
        c &= 0xFF;
        s32 weight = c == 255 ? 256 : c;
        s32 value = d * 256 + op.sign * ((256 - weight) * a + weight * b) + op.bias;
        // Scale first, then round, in the same order as Lerp; rounding earlier would change halved
        // results in the last bit.
        value = ((value * op.mul) >> op.shift) + 128;
        value >>= 8;
        return value < op.lo ? op.lo : (value > op.hi ? op.hi : value);
    };
    Rgba values[16];
    static_assert(sizeof(values) == sizeof(program.initial), "one value per colour-input id");
    // Each fragment works on its own copy, so the program stays constant and the register writes
    // below end with this fragment.
    std::memcpy(values, program.initial, sizeof(values));
    Rgba out{{0, 0, 0, 0}};
    for (u32 i = 0; i < program.numStages; ++i)
    {
        const GXTevSpanStage& st = program.stages[i];
        if (st.readsTex)
        {
            Rgba tex{{0, 0, 0, 0}};
            if (st.pTex)
            {
                const GXTevSpanCoord& c = coords[st.texCoord];
                s64 u = GXTextureToFixed(c.s, st.pTex->width);
                s64 v = GXTextureToFixed(c.t, st.pTex->height);
                GXColor texel;
                // Textures that may leave level 0 need the derivatives. The others try their
                // specialised sampler first, which returns false when it did not produce the
                // texel; the general level-0 sampler then handles it, as it does for formats
                // without a special one.
                if (!st.texLevel0)
                    texel = GXTextureSampleFixedDerivatives(*st.pTex, st.pTlut, u, v, c.dsdx, c.dtdx, c.dsdy, c.dtdy);
                else if (st.texI8Nearest
                             ? !GXTextureNearestI8Inside(*st.pTex, u, v, &texel)
                             : (!st.texRgba8Linear || !GXTextureBilinearRgba8Inside(*st.pTex, u, v, &texel)))
                    texel = GXTextureSampleLevel0(*st.pTex, st.pTlut, u, v, st.texLinear);
                // Counted only when a texture was sampled, so a stage that reads a missing texture
                // adds nothing, as in Evaluate.
                ++*texels;
                tex = Swap(FromColor(texel), st.texSwap);
            }
            values[GX_CC_TEXC] = tex;
            // The alpha id has a slot of its own and must follow the texel. A stage that does not
            // read the texture leaves both slots stale, which is harmless because it does not look
            // at them.
            values[GX_CC_TEXA] = splat(tex.c[3]);
        }
        if (st.readsRas)
        {
            Rgba r = Swap(st.rasChannel < 2 ? FromColor(ras[st.rasChannel]) : splat(0), st.rasSwap);
            values[GX_CC_RASC] = r;
            values[GX_CC_RASA] = splat(r.c[3]);
        }
        // The colour selection fills three channels and the separate alpha selection the fourth,
        // which is where an alpha input mapped to GX_CC_KONST looks. It is rewritten for each
        // stage because the selections belong to the stage.
        values[GX_CC_KONST] = Rgba{{st.konstColor[0], st.konstColor[1], st.konstColor[2], st.konstAlpha}};
        // A reference into `values`, so the registers may only be written once this stage's colour
        // and alpha results are both complete.
        const Rgba& cd = values[st.colorIn[3]];
        s32 ad = values[st.alphaIn[3]].c[3];
        if (st.passD)
        {
            for (u32 ch = 0; ch < 3; ++ch)
                out.c[ch] = Clamp(cd.c[ch], st.colorOp.lo, st.colorOp.hi);
            out.c[3] = Clamp(ad, st.alphaOp.lo, st.alphaOp.hi);
        }
        else
        {
            const Rgba& ca = values[st.colorIn[0]];
            const Rgba& cb = values[st.colorIn[1]];
            const Rgba& cc = values[st.colorIn[2]];
            for (u32 ch = 0; ch < 3; ++ch)
                out.c[ch] = apply(st.colorOp, cd.c[ch], ca.c[ch], cb.c[ch], cc.c[ch]);
            out.c[3] = apply(st.alphaOp, ad, values[st.alphaIn[0]].c[3], values[st.alphaIn[1]].c[3],
                             values[st.alphaIn[2]].c[3]);
        }
        Rgba& colorReg = values[2 * st.colorReg];
        colorReg.c[0] = out.c[0];
        colorReg.c[1] = out.c[1];
        colorReg.c[2] = out.c[2];
        values[2 * st.alphaReg].c[3] = out.c[3];
        // Keeps the register's repeated-alpha slot in step with its new alpha. Without this, a
        // later stage reading A0, for example, would get the value from before the draw.
        values[2 * st.alphaReg + 1] = splat(out.c[3]);
    }
    return GXColor{static_cast<u8>(Clamp(out.c[0], 0, 255)), static_cast<u8>(Clamp(out.c[1], 0, 255)),
                   static_cast<u8>(Clamp(out.c[2], 0, 255)), static_cast<u8>(Clamp(out.c[3], 0, 255))};
}

// As in the other setters, the call is traced and handed to GX_RECORD before the checks, so
// refused calls are noted too. A count outside the range leaves the earlier one in force.
void GXSetNumTevStages(u8 count)
{
    GXTraceCall("GXSetNumTevStages");
    GX_RECORD(GXSetNumTevStages, count);
    if (count < 1 || count > GX_MAX_TEVSTAGE)
    {
        GXSyncWarn(GX_WARN_SEVERE, 11, "GXSetNumTevStages: count outside 1..16");
        return;
    }
    Mutable().numStages = count;
}

void GXSetTevOrder(GXTevStageID stage, u32 texCoord, u32 map, u32 channel)
{
    GXTraceCall("GXSetTevOrder");
    GX_RECORD(GXSetTevOrder, stage, texCoord, map, channel);
    // Texture coordinates 0..7 and channels up to GX_ALPHA_BUMPN (8) of the graphics library, or null (0xFF);
    // a map may carry GX_TEX_DISABLE.
    u32 mapId = map & ~u32(GX_TEX_DISABLE);
    if (!ValidStage(stage, "GXSetTevOrder: invalid stage") ||
        !ValidArguments((texCoord < 8 || texCoord == 0xFF) && (mapId < GX_MAX_TEXMAP || mapId == GX_TEXMAP_NULL) &&
                            (channel <= 8 || channel == 0xFF),
                        "GXSetTevOrder: invalid coordinate, map or channel"))
        return;
    GXTevStage& s = Mutable().stages[stage];
    s.texCoord = static_cast<u8>(texCoord);
    // Stored with GX_TEX_DISABLE still in place, because the evaluators test that flag themselves;
    // this is why the field is wider than a byte. Only the range check strips it.
    s.texMap = static_cast<u16>(map);
    s.channel = static_cast<u8>(channel);
}

void GXSetTevColorIn(GXTevStageID stage, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d)
{
    GXTraceCall("GXSetTevColorIn");
    GX_RECORD(GXSetTevColorIn, stage, a, b, c, d);
    // GX_CC_ZERO is the highest argument id, so this bound keeps every stored id within the 16
    // slots of the span evaluator's table.
    if (!ValidStage(stage, "GXSetTevColorIn: invalid stage") ||
        !ValidArguments(GXEnumWord(a) <= GX_CC_ZERO && GXEnumWord(b) <= GX_CC_ZERO && GXEnumWord(c) <= GX_CC_ZERO &&
                            GXEnumWord(d) <= GX_CC_ZERO,
                        "GXSetTevColorIn: invalid input"))
        return;
    // Stored in the order a, b, c, d. The evaluators rely on it: index 3 is the added term, and
    // IsPassD looks at indices 0 to 2.
    u8* in = Mutable().stages[stage].colorIn;
    in[0] = static_cast<u8>(a);
    in[1] = static_cast<u8>(b);
    in[2] = static_cast<u8>(c);
    in[3] = static_cast<u8>(d);
}

void GXSetTevAlphaIn(GXTevStageID stage, GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c, GXTevAlphaArg d)
{
    GXTraceCall("GXSetTevAlphaIn");
    GX_RECORD(GXSetTevAlphaIn, stage, a, b, c, d);
    if (!ValidStage(stage, "GXSetTevAlphaIn: invalid stage") ||
        !ValidArguments(GXEnumWord(a) <= GX_CA_ZERO && GXEnumWord(b) <= GX_CA_ZERO && GXEnumWord(c) <= GX_CA_ZERO &&
                            GXEnumWord(d) <= GX_CA_ZERO,
                        "GXSetTevAlphaIn: invalid input"))
        return;
    // The same a, b, c, d order as the colour inputs, but the ids belong to the alpha set, where
    // zero has a different number.
    u8* in = Mutable().stages[stage].alphaIn;
    in[0] = static_cast<u8>(a);
    in[1] = static_cast<u8>(b);
    in[2] = static_cast<u8>(c);
    in[3] = static_cast<u8>(d);
}

void GXSetTevColorOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, u8 clamp, GXTevRegID reg)
{
    GXTraceCall("GXSetTevColorOp");
    GX_RECORD(GXSetTevColorOp, stage, op, bias, scale, clamp, reg);
    if (!ValidStage(stage, "GXSetTevColorOp: invalid stage") ||
        !ValidArguments(IsTevOp(GXEnumWord(op)) && GXEnumWord(bias) <= GX_TB_SUBHALF &&
                            GXEnumWord(scale) <= GX_CS_DIVIDE_2 && IsTevReg(GXEnumWord(reg)),
                        "GXSetTevColorOp: invalid operation, bias, scale or register"))
        return;
    GXTevStage& s = Mutable().stages[stage];
    s.colorOp = static_cast<u8>(op);
    s.colorBias = static_cast<u8>(bias);
    s.colorScale = static_cast<u8>(scale);
    // Any non-zero flag becomes 1. When it is off, results are still limited to the signed
    // register range.
    s.colorClamp = clamp ? 1 : 0;
    s.colorReg = static_cast<u8>(reg & 3);
}

// Alpha has its own operation, bias, scale, clamp and target register, so it may compare while
// colour lerps, or write elsewhere.
void GXSetTevAlphaOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, u8 clamp, GXTevRegID reg)
{
    GXTraceCall("GXSetTevAlphaOp");
    GX_RECORD(GXSetTevAlphaOp, stage, op, bias, scale, clamp, reg);
    if (!ValidStage(stage, "GXSetTevAlphaOp: invalid stage") ||
        !ValidArguments(IsTevOp(GXEnumWord(op)) && GXEnumWord(bias) <= GX_TB_SUBHALF &&
                            GXEnumWord(scale) <= GX_CS_DIVIDE_2 && IsTevReg(GXEnumWord(reg)),
                        "GXSetTevAlphaOp: invalid operation, bias, scale or register"))
        return;
    GXTevStage& s = Mutable().stages[stage];
    s.alphaOp = static_cast<u8>(op);
    s.alphaBias = static_cast<u8>(bias);
    s.alphaScale = static_cast<u8>(scale);
    s.alphaClamp = clamp ? 1 : 0;
    s.alphaReg = static_cast<u8>(reg & 3);
}

void GXSetTevColor(GXTevRegID reg, GXColor color)
{
    GXTraceCall("GXSetTevColor");
    GX_RECORD(GXSetTevColor, reg, color);
    if (!ValidArguments(IsTevReg(GXEnumWord(reg)), "GXSetTevColor: invalid register"))
        return;
    // Widens 0..255 into the signed register. The value is the start value for every fragment
    // drawn with this state, not just the next one.
    Mutable().regs[reg & 3] = GXColorS10{color.r, color.g, color.b, color.a};
}

void GXSetTevColorS10(GXTevRegID reg, GXColorS10 color)
{
    GXTraceCall("GXSetTevColorS10");
    GX_RECORD(GXSetTevColorS10, reg, color);
    if (!ValidArguments(IsTevReg(GXEnumWord(reg)), "GXSetTevColorS10: invalid register"))
        return;
    // Holds each channel to 11 signed bits, so 2000 is stored as 1023. Register values rely on
    // this range when they reach the d input.
    auto clamp = [](s16 v) { return static_cast<s16>(v < -1024 ? -1024 : (v > 1023 ? 1023 : v)); };
    Mutable().regs[reg & 3] = GXColorS10{clamp(color.r), clamp(color.g), clamp(color.b), clamp(color.a)};
}

void GXSetTevKColor(GXTevKColorID id, GXColor color)
{
    GXTraceCall("GXSetTevKColor");
    GX_RECORD(GXSetTevKColor, id, color);
    if (GXEnumWord(id) >= GX_MAX_KCOLOR)
    {
        GXSyncWarn(GX_WARN_SEVERE, 12, "GXSetTevKColor: invalid konst colour");
        return;
    }
    // The konst colours are shared by all stages; a stage only picks among them through its
    // selections.
    Mutable().konst[id] = color;
}

void GXSetTevKColorSel(GXTevStageID stage, GXTevKColorSel sel)
{
    GXTraceCall("GXSetTevKColorSel");
    GX_RECORD(GXSetTevKColorSel, stage, sel);
    u32 s = GXEnumWord(sel);
    // Two ranges are accepted, the fractions and K0 onwards; the ids between them have no meaning
    // in KonstColor and are refused.
    if (ValidStage(stage, "GXSetTevKColorSel: invalid stage") &&
        ValidArguments(s <= GX_TEV_KCSEL_1_8 || (s >= GX_TEV_KCSEL_K0 && s <= GX_TEV_KCSEL_K3_A),
                       "GXSetTevKColorSel: invalid selection"))
        Mutable().stages[stage].kColorSel = static_cast<u8>(sel);
}

void GXSetTevKAlphaSel(GXTevStageID stage, GXTevKAlphaSel sel)
{
    GXTraceCall("GXSetTevKAlphaSel");
    GX_RECORD(GXSetTevKAlphaSel, stage, sel);
    u32 s = GXEnumWord(sel);
    // The second range starts at K0_R, not K0, because an alpha selection cannot name a whole
    // colour.
    if (ValidStage(stage, "GXSetTevKAlphaSel: invalid stage") &&
        ValidArguments(s <= GX_TEV_KASEL_1_8 || (s >= GX_TEV_KASEL_K0_R && s <= GX_TEV_KASEL_K3_A),
                       "GXSetTevKAlphaSel: invalid selection"))
        Mutable().stages[stage].kAlphaSel = static_cast<u8>(sel);
}

void GXSetTevSwapMode(GXTevStageID stage, GXTevSwapSel rasSel, GXTevSwapSel texSel)
{
    GXTraceCall("GXSetTevSwapMode");
    GX_RECORD(GXSetTevSwapMode, stage, rasSel, texSel);
    if (!ValidStage(stage, "GXSetTevSwapMode: invalid stage") ||
        !ValidArguments(GXEnumWord(rasSel) < GX_MAX_TEVSWAP && GXEnumWord(texSel) < GX_MAX_TEVSWAP,
                        "GXSetTevSwapMode: invalid swap table"))
        return;
    // These are indices into the shared swap tables, so a later GXSetTevSwapModeTable on the same
    // table changes this stage as well.
    Mutable().stages[stage].rasSwap = static_cast<u8>(rasSel & 3);
    Mutable().stages[stage].texSwap = static_cast<u8>(texSel & 3);
}

void GXSetTevSwapModeTable(GXTevSwapSel table, GXTevColorChan red, GXTevColorChan green, GXTevColorChan blue,
                           GXTevColorChan alpha)
{
    GXTraceCall("GXSetTevSwapModeTable");
    GX_RECORD(GXSetTevSwapModeTable, table, red, green, blue, alpha);
    if (!ValidArguments(GXEnumWord(table) < GX_MAX_TEVSWAP && GXEnumWord(red) <= GX_CH_ALPHA &&
                            GXEnumWord(green) <= GX_CH_ALPHA && GXEnumWord(blue) <= GX_CH_ALPHA &&
                            GXEnumWord(alpha) <= GX_CH_ALPHA,
                        "GXSetTevSwapModeTable: invalid table or channel"))
        return;
    // Entry i names the input channel that supplies output channel i. Passing GX_CH_BLUE as `red`
    // stores 2 in t[0], so red is then taken from blue.
    u8* t = Mutable().swapTable[table & 3];
    t[0] = static_cast<u8>(red & 3);
    t[1] = static_cast<u8>(green & 3);
    t[2] = static_cast<u8>(blue & 3);
    t[3] = static_cast<u8>(alpha & 3);
}

void GXSetNumIndStages(u8 count)
{
    GXTraceCall("GXSetNumIndStages");
    GX_RECORD(GXSetNumIndStages, count);
    // A count that is too large is cut to the maximum without a warning, whereas GXSetNumTevStages
    // refuses one. Zero switches every indirect offset off, whatever the stages' matrices say.
    Mutable().numIndStages = static_cast<u8>(count > GX_MAX_INDTEXSTAGE ? u32(GX_MAX_INDTEXSTAGE) : count);
}

void GXSetIndTexOrder(GXIndTexStageID indStage, u32 texCoord, GXTexMapID map)
{
    GXTraceCall("GXSetIndTexOrder");
    GX_RECORD(GXSetIndTexOrder, indStage, texCoord, map);
    if (!ValidArguments(GXEnumWord(indStage) < GX_MAX_INDTEXSTAGE && GXEnumWord(map) < GX_MAX_TEXMAP,
                        "GXSetIndTexOrder: invalid stage or map"))
        return;
    GXIndStage& s = Mutable().indStages[indStage & 3];
    // The coordinate is not part of the check above; IndirectOffset tests its range and gives no
    // offset for one that fragments do not carry.
    s.texCoord = static_cast<u8>(texCoord);
    s.texMap = static_cast<u8>(map);
}

void GXSetIndTexCoordScale(GXIndTexStageID indStage, GXIndTexScale scaleS, GXIndTexScale scaleT)
{
    GXTraceCall("GXSetIndTexCoordScale");
    GX_RECORD(GXSetIndTexCoordScale, indStage, scaleS, scaleT);
    if (!ValidArguments(GXEnumWord(indStage) < GX_MAX_INDTEXSTAGE && GXEnumWord(scaleS) < GX_MAX_ITSCALE &&
                            GXEnumWord(scaleT) < GX_MAX_ITSCALE,
                        "GXSetIndTexCoordScale: invalid stage or scale"))
        return;
    // The scale is kept as the shift count that IndirectOffset applies to the coordinate.
    GXIndStage& s = Mutable().indStages[indStage & 3];
    s.scaleS = static_cast<u8>(scaleS < GX_MAX_ITSCALE ? scaleS : GX_ITS_1);
    s.scaleT = static_cast<u8>(scaleT < GX_MAX_ITSCALE ? scaleT : GX_ITS_1);
}

void GXSetIndTexMtx(GXIndTexMtxID id, const f32 offset[2][3], s8 scaleExp)
{
    GXTraceCall("GXSetIndTexMtx");
    // The recorded form is a 3x3 array, so the two given rows are copied and the third is left
    // zero.
    f32 recordedOffset[3][3] = {
        {offset[0][0], offset[0][1], offset[0][2]}, {offset[1][0], offset[1][1], offset[1][2]}, {}};
    GX_RECORD(GXSetIndTexMtx, id, recordedOffset, scaleExp);
    if (GXEnumWord(id) < GX_ITM_0 || GXEnumWord(id) > GX_ITM_2)
    {
        GXSyncWarn(GX_WARN_SEVERE, 13, "GXSetIndTexMtx: only the static matrices 0..2 are supported");
        return;
    }
    GXIndMtx& m = Mutable().indMtx[id - GX_ITM_0];
    for (u32 r = 0; r < 2; ++r)
        for (u32 c = 0; c < 3; ++c)
            m.m[r][c] = static_cast<s32>(std::lround(offset[r][c] * 1024.0f));
    m.scaleExp = scaleExp;
}

void GXSetTevIndirect(GXTevStageID stage, GXIndTexStageID indStage, GXIndTexFormat format, GXIndTexBiasSel biasSel,
                      GXIndTexMtxID matrix, GXIndTexWrap wrapS, GXIndTexWrap wrapT, u8 addPrev, u8 utcLod,
                      GXIndTexAlphaSel alphaSel)
{
    GXTraceCall("GXSetTevIndirect");
    GX_RECORD(GXSetTevIndirect, stage, indStage, format, biasSel, matrix, wrapS, wrapT, addPrev, utcLod, alphaSel);
    // Matrix ids come in groups of three whose low two bits are 1 to 3, so ids such as 4 and 8
    // name no matrix and are refused. GX_ITM_OFF is let through by its own test.
    u32 m = GXEnumWord(matrix);
    if (!ValidStage(stage, "GXSetTevIndirect: invalid stage") ||
        !ValidArguments(GXEnumWord(indStage) < GX_MAX_INDTEXSTAGE && GXEnumWord(format) <= GX_ITF_3 &&
                            GXEnumWord(biasSel) < GX_MAX_ITBIAS &&
                            (m == GX_ITM_OFF || (m <= GX_ITM_T2 && (m & 3) != 0)),
                        "GXSetTevIndirect: invalid stage, format, bias or matrix") ||
        !ValidArguments(GXEnumWord(wrapS) < GX_MAX_ITWRAP && GXEnumWord(wrapT) < GX_MAX_ITWRAP &&
                            GXEnumWord(alphaSel) < GX_MAX_ITBALPHA,
                        "GXSetTevIndirect: invalid wrap or alpha selection"))
        return;
    // Dynamic matrices are valid arguments, so they bring a milder warning and are still stored.
    // IndirectOffset then gives zero, because it accepts the static matrices only.
    if (matrix != GX_ITM_OFF && (matrix < GX_ITM_0 || matrix > GX_ITM_2))
        GXSyncWarn(GX_WARN_MEDIUM, 14, "GXSetTevIndirect: dynamic indirect matrices give no offset here");
    GXTevStage& s = Mutable().stages[stage];
    s.indStage = static_cast<u8>(indStage & 3);
    s.indFormat = static_cast<u8>(format & 3);
    s.indBias = static_cast<u8>(biasSel & 7);
    s.indMtx = static_cast<u8>(matrix);
    s.indWrapS = static_cast<u8>(wrapS);
    s.indWrapT = static_cast<u8>(wrapT);
    s.indAddPrev = addPrev ? 1 : 0;
    s.indUtcLod = utcLod ? 1 : 0;
    s.indAlpha = static_cast<u8>(alphaSel);
}

void GXSetTevDirect(GXTevStageID stage)
{
    GXTraceCall("GXSetTevDirect");
    GX_RECORD(GXSetTevDirect, stage);
    if (!ValidStage(stage, "GXSetTevDirect: invalid stage"))
        return;
    GXTevStage& s = Mutable().stages[stage];
    s.indStage = 0;
    s.indFormat = 0;
    s.indBias = 0;
    // This alone stops the stage's own offset. Clearing indAddPrev below also matters: otherwise
    // the stage would go on adding the offset of the stages before it.
    s.indMtx = GX_ITM_OFF;
    s.indWrapS = GX_ITW_OFF;
    s.indWrapT = GX_ITW_OFF;
    s.indAddPrev = 0;
    s.indUtcLod = 0;
    s.indAlpha = GX_ITBA_OFF;
}

// Presets built from the four setters below, which check the stage, trace and record for
// themselves; that is why only the trace call appears here. An invalid stage therefore raises one
// warning from each setter.
void GXSetTevOp(GXTevStageID stage, GXTevMode mode)
{
    GXTraceCall("GXSetTevOp");
    // Stage 0 has no previous stage: the rasterised colour stands in for it.
    const GXTevColorArg carg = stage == GX_TEVSTAGE0 ? GX_CC_RASC : GX_CC_CPREV;
    const GXTevAlphaArg aarg = stage == GX_TEVSTAGE0 ? GX_CA_RASA : GX_CA_APREV;
    switch (mode)
    {
    // b x c, the texture times the incoming colour: 200 and 128 give 100. Alpha is multiplied in
    // the same way.
    case GX_MODULATE:
        GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_TEXC, carg, GX_CC_ZERO);
        GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_TEXA, aarg, GX_CA_ZERO);
        break;
    // Blends from the incoming colour to the texture by the texture's alpha, while the incoming
    // alpha passes through unchanged.
    case GX_DECAL:
        GXSetTevColorIn(stage, carg, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO);
        GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, aarg);
        break;
    // Blends from the incoming colour towards white, channel by channel, using the texture colour
    // as the weight; alpha is a product as in GX_MODULATE.
    case GX_BLEND:
        GXSetTevColorIn(stage, carg, GX_CC_ONE, GX_CC_TEXC, GX_CC_ZERO);
        GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_TEXA, aarg, GX_CA_ZERO);
        break;
    case GX_REPLACE:
        GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
        GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
        break;
    case GX_PASSCLR:
    default:
        GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, carg);
        GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, aarg);
        break;
    }
    // The inputs above assume plain addition without bias or scale, so these calls also undo
    // whatever operation the stage had before. Both results go to the previous-result register,
    // where the next stage's preset looks for them.
    GXSetTevColorOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
    GXSetTevAlphaOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
}
