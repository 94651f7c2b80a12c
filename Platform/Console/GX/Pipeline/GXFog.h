#pragma once
// Fog: the eye distance of a fragment from its screen depth (perspective or orthographic), optionally lengthened
// toward the screen's sides by the range-adjust table, turned into a factor by the fog type's curve and blended
// toward the fog colour.
#include "Platform/Console/GX/GXPixelEnums.h"
#include "Platform/Console/Types.h"

/// Range-adjust factors for screen-x distances 0, 32, ..., 288 pixels from the centre, in 1/256.
struct GXFogAdjTable
{
    u16 r[10];
};

struct GXFogState
{
    u8 type;
    f32 startZ;
    f32 endZ;
    f32 nearZ;
    f32 farZ;
    GXColor color;
    u8 rangeAdjust;
    u16 rangeCenter;
    GXFogAdjTable table;
};

void GXFogResetState(GXFogState* state);
GXFogState& GXFogGetState();

/// Fog factor in 1/256 (0: no fog, 256: all fog colour) of a fragment at screen column `x` with 24-bit depth `z`.
u32 GXFogFactor(const GXFogState& fog, u32 z, s32 x);
/// Blends the colour's red, green and blue toward the fog colour; alpha is kept.
GXColor GXFogApply(const GXFogState& fog, GXColor color, u32 z, s32 x);

void GXSetFog(GXFogType type, f32 startZ, f32 endZ, f32 nearZ, f32 farZ, GXColor color);
void GXSetFogColor(GXColor color);
/// Fills the table for a viewport `width` pixels wide from the projection's horizontal scale.
void GXInitFogAdjTable(GXFogAdjTable* table, u16 width, const f32 projection[4][4]);
void GXSetFogRangeAdj(u8 enable, u16 center, const GXFogAdjTable* table);
