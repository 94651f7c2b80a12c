/*
 * Turns a fragment's 24-bit depth and screen column into a fog weight and mixes the fog colour in
 * by that weight. The setters write one static state, while the factor and blend functions work
 * only from the state passed to them. The range-adjust table is built separately into the caller's
 * memory and takes effect once it is handed to the range-adjust setter.
 */
#include "Platform/Console/GX/Pipeline/GXFog.h"
#include "Platform/Console/GX/GXRecord.h"

#include "Platform/Console/GX/Pipeline/GXSync.h"

#include <cmath>

namespace
{

// Built on first use by a thread-safe static, since band threads of the rasteriser may be the first readers.
GXFogState& Mutable()
{
    static GXFogState s_State = []
    {
        GXFogState state{};
        GXFogResetState(&state);
        return state;
    }();
    return s_State;
}
} // namespace

// A table of 256s means a scale of 1.0, so switching range adjust on before any table is set
// leaves distances unchanged.
void GXFogResetState(GXFogState* state)
{
    *state = GXFogState{};
    state->type = GX_FOG_NONE;
    state->nearZ = 0.1f;
    state->farZ = 1.0f;
    for (u16& r : state->table.r)
        r = 256;
}

GXFogState& GXFogGetState()
{
    return Mutable();
}

u32 GXFogFactor(const GXFogState& fog, u32 z, s32 x)
{
    // The low three bits choose the curve and bit 3 chooses the orthographic depth mapping.
    u32 curve = fog.type & 7;
    // Curves 0, 1 and 3 have no formula below; without this return they would reach the default
    // case and be fogged.
    if (fog.type == GX_FOG_NONE || curve < 2 || curve == 3)
        return 0;
    f32 depth = static_cast<f32>(z & 0xFFFFFF) / 16777215.0f;
    f32 n = fog.nearZ, f = fog.farZ;
    f32 eye;
    if (fog.type & 8)
    {
        eye = n + depth * (f - n);
    }
    else
    {
        // Inverts the perspective depth mapping: depth 0 gives n and depth 1 gives f. With n = 1
        // and f = 100, depth 0.5 gives 100 / 50.5, about 1.98. A denominator that is not positive
        // falls back to the far plane.
        f32 denominator = f - depth * (f - n);
        eye = denominator > 0.0f ? (n * f) / denominator : f;
    }
    if (fog.rangeAdjust)
    {
        s32 dx = x - static_cast<s32>(fog.rangeCenter);
        if (dx < 0)
            dx = -dx;
        // Steps of 32 pixels without interpolation: 100 pixels from the centre uses entry 3, and
        // 288 or more uses entry 9.
        u32 index = static_cast<u32>(dx / 32);
        if (index > 9)
            index = 9;
        eye = eye * static_cast<f32>(fog.table.r[index]) / 256.0f;
    }
    f32 t;
    // An end not beyond the start becomes a hard step at the start, which also avoids dividing by
    // zero.
    if (fog.endZ > fog.startZ)
        t = (eye - fog.startZ) / (fog.endZ - fog.startZ);
    else
        t = eye >= fog.startZ ? 1.0f : 0.0f;
    // Written as a negated test so that a NaN also becomes 0 before the integer conversion below.
    if (!(t > 0.0f))
        t = 0.0f;
    if (t > 1.0f)
        t = 1.0f;
    f32 factor;
    switch (curve)
    {
    case 2:
        factor = t;
        break;
    case 4:
        // At t = 0.5 this is 1 - 1/16, a factor of 240; at t = 1 it reaches 255, not 256.
        factor = 1.0f - std::exp2(-8.0f * t);
        break;
    case 5:
        factor = 1.0f - std::exp2(-8.0f * t * t);
        break;
    case 6:
        // The reverse curves start at 1/256 rather than 0, so fragments nearer than the start
        // still get a factor of 1.
        factor = std::exp2(-8.0f * (1.0f - t));
        break;
    default:
        factor = std::exp2(-8.0f * (1.0f - t) * (1.0f - t));
        break;
    }
    s32 fixed = static_cast<s32>(factor * 256.0f + 0.5f);
    return static_cast<u32>(fixed < 0 ? 0 : (fixed > 256 ? 256 : fixed));
}

GXColor GXFogApply(const GXFogState& fog, GXColor color, u32 z, s32 x)
{
    u32 f = GXFogFactor(fog, z, x);
    if (f == 0)
        return color;
    // The weights sum to 256 and 128 rounds the shift. For c = 100, k = 200 and f = 64 the sum is
    // 32128, which gives 125.
    auto mix = [f](u32 c, u32 k) { return static_cast<u8>((c * (256 - f) + k * f + 128) >> 8); };
    return GXColor{mix(color.r, fog.color.r), mix(color.g, fog.color.g), mix(color.b, fog.color.b), color.a};
}

void GXSetFog(GXFogType type, f32 startZ, f32 endZ, f32 nearZ, f32 farZ, GXColor color)
{
    GXTraceCall("GXSetFog");
    GX_RECORD(GXSetFog, type, startZ, endZ, nearZ, farZ, color);
    u32 t = GXEnumWord(type);
    // Refuses values past the last type, curve 1, and curve 0 with the orthographic bit set. The
    // earlier fog state then stays whole.
    if (t > GX_FOG_ORTHO_REVEXP2 || (t & 7) == 1 || (t != GX_FOG_NONE && (t & 7) == 0))
    {
        GXSyncWarn(GX_WARN_SEVERE, 21, "GXSetFog: unknown fog type");
        return;
    }
    GXFogState& s = Mutable();
    s.type = static_cast<u8>(type);
    s.startZ = startZ;
    s.endZ = endZ;
    s.nearZ = nearZ;
    s.farZ = farZ;
    s.color = color;
    // Only a warning: the planes are already stored and will be used.
    if (type != GX_FOG_NONE && !(farZ > nearZ))
        GXSyncWarn(GX_WARN_MEDIUM, 20, "GXSetFog: far plane not beyond near plane");
}

void GXSetFogColor(GXColor color)
{
    GXTraceCall("GXSetFogColor");
    GX_RECORD(GXSetFogColor, color);
    Mutable().color = color;
}

// Each entry is the length of the view ray relative to its depth, sqrt(1 + slope squared). With
// width 640 and scale 1.0, entry 9 has slope 288 / 320 = 0.9 and becomes 344. A zero width or zero
// scale gives 256 throughout, and a null projection counts as scale 1.0.
void GXInitFogAdjTable(GXFogAdjTable* table, u16 width, const f32 projection[4][4])
{
    GXTraceCall("GXInitFogAdjTable");
    if (!table)
        return;
    f32 xScale = projection ? projection[0][0] : 1.0f;
    for (u32 i = 0; i < 10; ++i)
    {
        f32 ndc = width > 0 ? static_cast<f32>(i * 32) / (static_cast<f32>(width) * 0.5f) : 0.0f;
        f32 slope = xScale != 0.0f ? ndc / xScale : 0.0f;
        f32 factor = std::sqrt(1.0f + slope * slope);
        s32 fixed = static_cast<s32>(factor * 256.0f + 0.5f);
        table->r[i] = static_cast<u16>(fixed > 0xFFFF ? 0xFFFF : fixed);
    }
}

void GXSetFogRangeAdj(u8 enable, u16 center, const GXFogAdjTable* table)
{
    GXTraceCall("GXSetFogRangeAdj");
    GX_RECORD(GXSetFogRangeAdj, enable, center, table);
    GXFogState& s = Mutable();
    s.rangeAdjust = enable ? 1 : 0;
    s.rangeCenter = center;
    // A null table keeps the one already stored, so the centre or the switch can change alone.
    if (table)
        s.table = *table;
}
