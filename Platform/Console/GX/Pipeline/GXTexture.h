#pragma once
// Texture and palette objects, texture-map and palette slots, texel decoding of every format in its tiled layout,
// and sampling with wrap, filter and level-of-detail. Slots hold the objects, and the objects hold only addresses:
// texels and palette entries are read from memory when a fragment samples them, so CPU writes made before a draw
// (painting) are seen by that draw.
#include "Platform/Console/GX/GXTexEnums.h"
#include "Platform/Console/Types.h"

/// A texture description; texel memory is the caller's and must outlive every draw that samples it.
struct GXTexObj
{
    const void* pImage;
    u16 width;
    u16 height;
    GXTexFmt format;
    GXTexWrapMode wrapS;
    GXTexWrapMode wrapT;
    u8 mipmap;
    u8 isColorIndex;
    u8 biasClamp;
    u8 edgeLod;
    GXTexFilter minFilter;
    GXTexFilter magFilter;
    f32 minLod;
    f32 maxLod;
    f32 lodBias;
    GXAnisotropy maxAniso;
    u32 tlutName;
};

/// A palette: `numEntries` big-endian 16-bit entries at `pLut`, in memory owned by the caller.
struct GXTlutObj
{
    const void* pLut;
    GXTlutFmt format;
    u16 numEntries;
};

void GXInitTexObj(GXTexObj* obj, void* image, u16 width, u16 height, GXTexFmt format, GXTexWrapMode wrapS,
                  GXTexWrapMode wrapT, u8 mipmap);
void GXInitTexObjCI(GXTexObj* obj, void* image, u16 width, u16 height, GXTexFmt format, GXTexWrapMode wrapS,
                    GXTexWrapMode wrapT, u8 mipmap, u32 tlutName);
void GXInitTexObjLOD(GXTexObj* obj, GXTexFilter minFilter, GXTexFilter magFilter, f32 minLod, f32 maxLod, f32 lodBias,
                     u8 biasClamp, u8 edgeLod, GXAnisotropy maxAniso);
void GXInitTexObjData(GXTexObj* obj, void* image);
void GXInitTexObjWrapMode(GXTexObj* obj, GXTexWrapMode wrapS, GXTexWrapMode wrapT);
void GXInitTexObjFilter(GXTexObj* obj, GXTexFilter minFilter, GXTexFilter magFilter);
void GXInitTexObjTlut(GXTexObj* obj, u32 tlutName);
void GXInitTexObjLODBias(GXTexObj* obj, f32 lodBias);
u16 GXGetTexObjWidth(const GXTexObj* obj);
u16 GXGetTexObjHeight(const GXTexObj* obj);
GXTexFmt GXGetTexObjFmt(const GXTexObj* obj);
void* GXGetTexObjData(const GXTexObj* obj);
GXTexWrapMode GXGetTexObjWrapS(const GXTexObj* obj);
GXTexWrapMode GXGetTexObjWrapT(const GXTexObj* obj);
u8 GXGetTexObjMipMap(const GXTexObj* obj);
u32 GXGetTexObjTlut(const GXTexObj* obj);

void GXInitTlutObj(GXTlutObj* tlut, void* lut, GXTlutFmt format, u16 numEntries);
/// Copies the object into a texture-map slot; a slot outside 0..7 is reported through the verify callback.
void GXLoadTexObj(const GXTexObj* obj, GXTexMapID map);
/// Copies the palette object into palette slot `tlutName` (0..15).
void GXLoadTlut(const GXTlutObj* tlut, u32 tlutName);
/// Nothing is cached between draws here, so this only counts for the trace.
void GXInvalidateTexAll();

/// Bytes of a texture of the given size and format (also the copy-only formats): each level rounded up to whole
/// tiles; with `mipmap`, `maxLod` levels (at least one), stopping after the 1 x 1 level.
u32 GXGetTexBufferSize(u16 width, u16 height, u32 format, u8 mipmap, u8 maxLod);

/// Tile geometry of a texture or copy format; false for an unknown format.
bool GXTextureGetTileInfo(u32 format, u32* tileWidth, u32* tileHeight, u32* tileBytes);

/// The texture-map and palette slots the pipeline samples through.
struct GXTextureUnits
{
    GXTexObj maps[GX_MAX_TEXMAP];
    bool mapLoaded[GX_MAX_TEXMAP];
    GXTlutObj tluts[GX_MAX_TLUT];
    bool tlutLoaded[GX_MAX_TLUT];
};

GXTextureUnits& GXTextureGetUnits();
void GXTextureResetUnits();

/// Decodes texel (x, y) of one level image `width` texels wide; colour-index formats look up `tlut` (an index past
/// its entries, or no palette, reads transparent black).
GXColor GXTextureDecodeTexel(const u8* image, GXTexFmt format, u32 width, u32 x, u32 y, const GXTlutObj* tlut);
/// The 24-bit depth a depth-format texel stands for (Z8 and Z16 fill the high bits); colour formats give 0.
u32 GXTextureDecodeDepth(const u8* image, GXTexFmt format, u32 width, u32 x, u32 y);
/// Decodes a whole level into `width` x `height` linear colours.
void GXTextureDecodeImage(const u8* image, GXTexFmt format, u32 width, u32 height, const GXTlutObj* tlut, GXColor* out);

/// Level of detail (log2 of texels per pixel) from texture-space derivatives per screen pixel.
f32 GXTextureComputeLod(const GXTexObj& obj, f32 dsdx, f32 dtdx, f32 dsdy, f32 dtdy);

/// Samples at a texel position given in 1/256 texel of level 0 (so indirect offsets add in whole texels), after
/// bias and clamping of `lod`; filtering is integer so results are exact across hosts.
GXColor GXTextureSampleFixed(const GXTexObj& obj, const GXTlutObj* tlut, s64 u, s64 v, f32 lod);
/// The same without counting the texel: callers that sample many count them in one go.
GXColor GXTextureSampleFixedUncounted(const GXTexObj& obj, const GXTlutObj* tlut, s64 u, s64 v, f32 lod);
/// Uncounted sample with the level of detail of the screen derivatives (as GXTextureComputeLod), which is
/// only worked out when the filter needs it.
GXColor GXTextureSampleFixedDerivatives(const GXTexObj& obj, const GXTlutObj* tlut, s64 u, s64 v, f32 dsdx, f32 dtdx,
                                        f32 dsdy, f32 dtdy);
/// The usual magnified RGBA8 sample at (u, v) in 1/256 texel: false unless all four bilinear texels lie inside
/// level 0, where its 4 x 4 tiles of 64 bytes (AR block then GB block) are addressed directly. Integer
/// weights, the same as every other bilinear sample.
__attribute__((always_inline)) inline bool GXTextureBilinearRgba8Inside(const GXTexObj& obj, s64 u, s64 v, GXColor* out)
{
    s64 lu = u - 128, lv = v - 128;
    if (lu < 0 || lv < 0)
        return false;
    s64 x0 = lu >> 8, y0 = lv >> 8;
    if (x0 + 1 >= obj.width || y0 + 1 >= obj.height)
        return false;
    // Channels in 16-bit lanes (r, g, b, a from the low end): the horizontal blend fits a lane, the vertical
    // one is done in 32-bit lanes, two channels at a time.
    const u8* image = static_cast<const u8*>(obj.pImage);
    u32 tilesPerRow = (obj.width + 3u) / 4u;
    u32 x = static_cast<u32>(x0), y = static_cast<u32>(y0);
    // The right neighbour is two bytes on inside a tile, else at the start of the next tile's row; the lower
    // one a row of four texels on inside a tile, else in the tile below.
    const u8* p00 = image + ((y >> 2) * tilesPerRow + (x >> 2)) * 64u + ((y & 3u) * 4u + (x & 3u)) * 2u;
    u32 right = (x & 3u) != 3u ? 2u : 64u - 6u;
    u32 down = (y & 3u) != 3u ? 8u : tilesPerRow * 64u - 24u;
    auto at = [](const u8* ar) -> u64
    { return u64(ar[1]) | (u64(ar[32]) << 16) | (u64(ar[33]) << 32) | (u64(ar[0]) << 48); };
    u64 fx = static_cast<u64>(lu & 255), fy = static_cast<u64>(lv & 255);
    u64 top = at(p00) * (256 - fx) + at(p00 + right) * fx;
    u64 bottom = at(p00 + down) * (256 - fx) + at(p00 + down + right) * fx;
    const u64 even = 0x0000FFFF0000FFFFull, round = 0x0000800000008000ull, bytes = 0x000000FF000000FFull;
    u64 rb = (((top & even) * (256 - fy) + (bottom & even) * fy + round) >> 16) & bytes;
    u64 ga = ((((top >> 16) & even) * (256 - fy) + ((bottom >> 16) & even) * fy + round) >> 16) & bytes;
    *out = GXColor{static_cast<u8>(rb), static_cast<u8>(ga), static_cast<u8>(rb >> 32), static_cast<u8>(ga >> 32)};
    return true;
}
/// The nearest level-0 texel of an I8 texture at (u, v) in 1/256 texel (the shadow maps' sample): false unless it
/// lies inside level 0, where its 8 x 4 tiles of 32 bytes are addressed directly.
__attribute__((always_inline)) inline bool GXTextureNearestI8Inside(const GXTexObj& obj, s64 u, s64 v, GXColor* out)
{
    if (u < 0 || v < 0)
        return false;
    s64 x0 = u >> 8, y0 = v >> 8;
    if (x0 >= obj.width || y0 >= obj.height)
        return false;
    u32 x = static_cast<u32>(x0), y = static_cast<u32>(y0);
    u32 tilesPerRow = (obj.width + 7u) / 8u;
    u8 i = static_cast<const u8*>(obj.pImage)[((y >> 2) * tilesPerRow + (x >> 3)) * 32u + (y & 3u) * 8u + (x & 7u)];
    *out = GXColor{i, i, i, i};
    return true;
}
/// Uncounted sample of level 0, bilinear or nearest, without a level-of-detail decision: what every sample of
/// a texture gives when its filters cannot pick another level or filter (see GXTextureSamplesLevel0Only).
GXColor GXTextureSampleLevel0(const GXTexObj& obj, const GXTlutObj* tlut, s64 u, s64 v, bool linear);
/// True when every sample of `obj`, whatever its level of detail or bias, reads level 0 with one filter:
/// no mipmap filter applies and both filters agree on bilinear or nearest. `*linear` gives that filter.
inline bool GXTextureSamplesLevel0Only(const GXTexObj& obj, bool* linear)
{
    GXTexFilter f = obj.minFilter;
    bool minLinear = f == GX_LINEAR || f == GX_LIN_MIP_NEAR || f == GX_LIN_MIP_LIN;
    bool magLinear = obj.magFilter != GX_NEAR;
    *linear = magLinear;
    return obj.pImage && obj.width != 0 && obj.height != 0 && minLinear == magLinear &&
           (!obj.mipmap || f == GX_NEAR || f == GX_LINEAR);
}
/// A texture-space coordinate in 1/256 texel of a level `size` texels long, limited so that it cannot overflow.
inline s64 GXTextureToFixed(f32 coordinate, u32 size)
{
    f32 scaled = coordinate * static_cast<f32>(size) * 256.0f;
    // Far-off, infinite or NaN coordinates must not overflow the conversion; the limit is a whole number of
    // periods of every texture size, so repeat and mirror still land on the same texel. Floats at the limit
    // are whole numbers, so testing before the floor gives the same result as after.
    const f32 limit = 1099511627776.0f;
    if (!(scaled > -limit))
        return -static_cast<s64>(limit);
    if (!(scaled < limit))
        return static_cast<s64>(limit);
    // Floor without the library call: truncation is exact here and only negative fractions step down.
    s64 whole = static_cast<s64>(scaled);
    return static_cast<f32>(whole) > scaled ? whole - 1 : whole;
}
/// Samples at texture-space coordinates (1.0 spans the texture).
GXColor GXTextureSample(const GXTexObj& obj, const GXTlutObj* tlut, f32 s, f32 t, f32 lod);
/// The nearest level-0 texel's depth value (for depth textures used by `GXSetZTexture`).
u32 GXTextureSampleDepthFixed(const GXTexObj& obj, s64 u, s64 v);
