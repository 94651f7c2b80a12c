/*
 * Decodes tiled, big-endian texture images into 8-bit RGBA colours and samples them with wrapping,
 * bilinear filtering and mipmaps. Callers describe an image in a texture object, and loading
 * copies that description into one shared set of slots, while the pixels stay in the caller's
 * memory and are read again at every sample. A sample takes positions in 1/256 texel, chooses a
 * level of detail and a filter, then goes through SampleLevel, which locates the level and fetches
 * one or four texels, wrapped and decoded from their tile. Object set-up must come before loading,
 * since later changes to an object do not reach its slot.
 */
#include "Platform/Console/GX/Pipeline/GXTexture.h"
#include "Platform/Console/GX/GXRecord.h"

#include "Platform/Console/GX/GXRaster.h"
#include "Platform/Console/GX/Pipeline/GXSync.h"

#include <cmath>

namespace
{
// The slots that GXLoadTexObj and GXLoadTlut fill. The samplers here never read them: they take
// the texture object and palette as arguments.
GXTextureUnits s_Units;

// Texture memory is big-endian. Reading byte by byte gives the same value on any host and needs no
// alignment.
u16 ReadBE16(const u8* p)
{
    return static_cast<u16>((p[0] << 8) | p[1]);
}

// Repeats the three bits downwards so that 0 maps to 0 and 7 to 255: 5 (101) gives 160 + 20 + 2 =
// 182 (10110110).
u8 Expand3(u32 c)
{
    return static_cast<u8>((c << 5) | (c << 2) | (c >> 1));
}
// Multiplying by 17 repeats the nibble: 0xA becomes 0xAA.
u8 Expand4(u32 c)
{
    return static_cast<u8>(c * 17);
}
// The top bits fill the gap below, so 31 gives 248 + 7 = 255 where a plain shift would stop at
// 248.
u8 Expand5(u32 c)
{
    return static_cast<u8>((c << 3) | (c >> 2));
}
u8 Expand6(u32 c)
{
    return static_cast<u8>((c << 2) | (c >> 4));
}

GXColor FromRGB565(u16 v)
{
    return GXColor{Expand5(v >> 11), Expand6((v >> 5) & 0x3F), Expand5(v & 0x1F), 255};
}

// The top bit picks the layout for each texel: set, five bits a channel and opaque; clear, three
// bits of alpha and four a channel. 0x3F00 has alpha 3 and red 15, which gives red 255 and alpha
// 96 + 12 + 1 = 109.
GXColor FromRGB5A3(u16 v)
{
    if (v & 0x8000)
        return GXColor{Expand5((v >> 10) & 0x1F), Expand5((v >> 5) & 0x1F), Expand5(v & 0x1F), 255};
    return GXColor{Expand4((v >> 8) & 0xF), Expand4((v >> 4) & 0xF), Expand4(v & 0xF), Expand3((v >> 12) & 7)};
}

// Alpha is in the high byte and intensity in the low one.
GXColor FromIA8(u16 v)
{
    u8 i = static_cast<u8>(v & 0xFF);
    return GXColor{i, i, i, static_cast<u8>(v >> 8)};
}

// Intensity goes into alpha as well, so an intensity texture can also serve as a mask.
GXColor Gray(u8 i)
{
    return GXColor{i, i, i, i};
}

// Indices come from image data and may exceed the palette, so the bound is tested before the entry
// is read. A missing palette or an index past its end gives transparent black.
GXColor FromPalette(const GXTlutObj* tlut, u32 index)
{
    if (!tlut || !tlut->pLut || index >= tlut->numEntries)
        return GXColor{0, 0, 0, 0};
    u16 entry = ReadBE16(static_cast<const u8*>(tlut->pLut) + index * 2);
    switch (tlut->format)
    {
    case GX_TL_IA8:
        return FromIA8(entry);
    case GX_TL_RGB565:
        return FromRGB565(entry);
    case GX_TL_RGB5A3:
        return FromRGB5A3(entry);
    }
    return GXColor{0, 0, 0, 0};
}

// Mixes in weightB parts of b out of divisor, rounding down: 0 and 255 with weight 1 of 3 give 85.
// weightB must not exceed divisor, or the unsigned subtraction wraps.
u8 Lerp3(u32 a, u32 b, u32 weightB, u32 divisor)
{
    return static_cast<u8>((a * (divisor - weightB) + b * weightB) / divisor);
}

// Decodes one texel of an 8-byte block of 4x4: two RGB565 end colours, then one byte of 2-bit
// indices per row. px and py are positions inside the block, 0..3.
GXColor CmprTexel(const u8* block, u32 px, u32 py)
{
    u16 c0 = ReadBE16(block);
    u16 c1 = ReadBE16(block + 2);
    // The leftmost texel is in the top two bits, so px 0 shifts by 6 and px 3 by 0.
    u32 index = (block[4 + py] >> (6 - 2 * px)) & 3;
    GXColor k0 = FromRGB565(c0);
    GXColor k1 = FromRGB565(c1);
    switch (index)
    {
    case 0:
        return k0;
    case 1:
        return k1;
    case 2:
        // The order of the two end colours, compared as raw 16-bit values, selects the mode. With
        // c0 greater, indices 2 and 3 are the two blends at thirds; otherwise, equality included,
        // 2 is the midpoint and 3 is transparent.
        if (c0 > c1)
            return GXColor{Lerp3(k0.r, k1.r, 1, 3), Lerp3(k0.g, k1.g, 1, 3), Lerp3(k0.b, k1.b, 1, 3), 255};
        return GXColor{Lerp3(k0.r, k1.r, 1, 2), Lerp3(k0.g, k1.g, 1, 2), Lerp3(k0.b, k1.b, 1, 2), 255};
    default:
        if (c0 > c1)
            return GXColor{Lerp3(k0.r, k1.r, 2, 3), Lerp3(k0.g, k1.g, 2, 3), Lerp3(k0.b, k1.b, 2, 3), 255};
        return GXColor{0, 0, 0, 0};
    }
}

// Tile geometry of one level, worked out once per sample instead of once per texel.
struct TileGeometry
{
    // Base-two logarithms of the tile size, 2 or 3, so positions can be split by shifts and masks.
    u32 widthShift;
    u32 heightShift;
    u32 tileBytes;
    // Counts a partly used last tile as a whole one, as the image stores it.
    u32 tilesPerRow;
};

// Returns false for an unknown format and then leaves g as it was. A width of 10 with 4-texel
// tiles gives (10 + 3) >> 2 = 3 tiles a row.
bool MakeGeometry(u32 format, u32 width, TileGeometry* g)
{
    u32 tw = 0, th = 0, bytes = 0;
    if (!GXTextureGetTileInfo(format, &tw, &th, &bytes))
        return false;
    g->widthShift = tw == 8 ? 3 : 2;
    g->heightShift = th == 8 ? 3 : 2;
    g->tileBytes = bytes;
    // Tiles are 4 or 8 texels wide: a shift, not a divide, per sample.
    g->tilesPerRow = (width + tw - 1) >> g->widthShift;
    return true;
}

// Byte offset of the tile holding (x, y) and the texel's position inside it.
u32 TileOffset(const TileGeometry& g, u32 x, u32 y, u32* px, u32* py)
{
    *px = x & ((1u << g.widthShift) - 1);
    *py = y & ((1u << g.heightShift) - 1);
    // x and y must already lie inside the level. With 4x4 tiles of 32 bytes, three a row, (9, 5)
    // is in tile (2, 1): (1 x 3 + 2) x 32 = 160, at position (1, 1) inside it.
    return ((y >> g.heightShift) * g.tilesPerRow + (x >> g.widthShift)) * g.tileBytes;
}

// Declared ahead for Fetch. The definition is in the second unnamed namespace further down, which
// is the same namespace within this source file.
GXColor DecodeInTile(const u8* image, GXTexFmt format, const TileGeometry& g, u32 x, u32 y, const GXTlutObj* tlut);

// Counts the levels down to 1x1 from the size alone: 8x4, 4x2, 2x1 and 1x1 make four. A side that
// reaches 1 stays there while the other goes on halving.
u32 LevelCount(const GXTexObj& obj)
{
    u32 levels = 1;
    u32 w = obj.width, h = obj.height;
    while (w > 1 || h > 1)
    {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        ++levels;
    }
    return levels;
}

// Both sides are rounded up to whole tiles, so even a 1x1 level takes a full tile. An unknown
// format gives 0.
u32 LevelSize(u32 format, u32 width, u32 height)
{
    u32 tw = 0, th = 0, bytes = 0;
    if (!GXTextureGetTileInfo(format, &tw, &th, &bytes))
        return 0;
    return ((width + tw - 1) / tw) * ((height + th - 1) / th) * bytes;
}

struct Level
{
    const u8* pImage;
    u32 width;
    u32 height;
    TileGeometry geometry;
};

// Levels lie one after another, largest first, so a level's address is found by adding up the
// sizes before it. For 16x8 RGB565, level 1 starts after 4 x 2 tiles of 32 bytes, at byte 256, and
// is 8x4.
Level GetLevel(const GXTexObj& obj, u32 level)
{
    const u8* image = static_cast<const u8*>(obj.pImage);
    u32 w = obj.width, h = obj.height;
    for (u32 i = 0; i < level; ++i)
    {
        image += LevelSize(obj.format, w, h);
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    Level result{image, w, h, {}};
    // An unknown format leaves the geometry zeroed; tile offsets are then 0 and DecodeInTile
    // returns transparent black.
    MakeGeometry(obj.format, w, &result.geometry);
    return result;
}

// Maps any texel index into 0..size-1. The size must not be zero, since repeat and mirror divide
// by it.
s64 Wrap(s64 c, u32 size, GXTexWrapMode mode)
{
    s64 n = size;
    switch (mode)
    {
    case GX_REPEAT:
    {
        // The remainder of a negative number is negative in C++, so it is moved up by one period:
        // -1 with size 8 becomes 7.
        s64 m = c % n;
        return m < 0 ? m + n : m;
    }
    case GX_MIRROR:
    {
        // A mirrored texture repeats every two sizes, the second half running backwards. With size
        // 4, 5 maps to 8 - 1 - 5 = 2, and -1 becomes 7 and then 0, so the edge texel appears
        // twice.
        s64 m = c % (2 * n);
        if (m < 0)
            m += 2 * n;
        return m >= n ? 2 * n - 1 - m : m;
    }
    default:
        return c < 0 ? 0 : (c >= n ? n - 1 : c);
    }
}

GXColor Fetch(const GXTexObj& obj, const GXTlutObj* tlut, const Level& level, s64 x, s64 y)
{
    // Positions already inside skip Wrap and its division.
    u32 wx = x >= 0 && x < level.width ? static_cast<u32>(x) : static_cast<u32>(Wrap(x, level.width, obj.wrapS));
    u32 wy = y >= 0 && y < level.height ? static_cast<u32>(y) : static_cast<u32>(Wrap(y, level.height, obj.wrapT));
    if (obj.format == GX_TF_RGBA8)
    {
        // The most common colour format, decoded here without the general format switch.
        u32 px = 0, py = 0;
        const u8* ar = level.pImage + TileOffset(level.geometry, wx, wy, &px, &py) + (py * 4 + px) * 2;
        // A 64-byte tile holds 32 bytes of alpha and red pairs followed by 32 bytes of green and
        // blue pairs, so the rest of a texel is 32 bytes further on.
        return GXColor{ar[1], ar[32], ar[33], ar[0]};
    }
    return DecodeInTile(level.pImage, obj.format, level.geometry, wx, wy, tlut);
}

// Floor division by 2^shift that also works for negative coordinates.
s64 ShiftDown(s64 v, u32 shift)
{
    // Plain division rounds towards zero and would put -1 in texel 0. Here, with shift 8, -1 and
    // -256 give -1, and -257 gives -2.
    return v >= 0 ? (v >> shift) : -((-v + (s64(1) << shift) - 1) >> shift);
}

// Bilinear blend of four texels with 1/256 weights fx (towards c10, c11) and fy (towards c01, c11).
inline GXColor Bilinear(GXColor c00, GXColor c10, GXColor c01, GXColor c11, u32 fx, u32 fy)
{
    // The four weights add up to 65536, so equal texels come out unchanged; 32768 rounds to
    // nearest. The largest sum still fits 32 bits.
    auto mix = [fx, fy](u32 a, u32 b, u32 c, u32 d)
    {
        u32 top = a * (256 - fx) + b * fx;
        u32 bottom = c * (256 - fx) + d * fx;
        return static_cast<u8>((top * (256 - fy) + bottom * fy + 32768) >> 16);
    };
    return GXColor{mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g), mix(c00.b, c10.b, c01.b, c11.b),
                   mix(c00.a, c10.a, c01.a, c11.a)};
}

// Samples a single level; u and v are always given in level 0 units, whatever levelIndex is.
GXColor SampleLevel(const GXTexObj& obj, const GXTlutObj* tlut, u32 levelIndex, s64 u, s64 v, bool linear)
{
    GXColor inside;
    // A shortcut for the common case. When it returns false, the general path below does the work.
    if (levelIndex == 0 && linear && obj.format == GX_TF_RGBA8 && GXTextureBilinearRgba8Inside(obj, u, v, &inside))
        return inside;
    Level level = GetLevel(obj, levelIndex);
    // Positions are in 1/256 texel of level 0; each level halves them.
    s64 lu = ShiftDown(u, levelIndex);
    s64 lv = ShiftDown(v, levelIndex);
    if (!linear)
        return Fetch(obj, tlut, level, ShiftDown(lu, 8), ShiftDown(lv, 8));

    // Texel centres lie at 128 within each 256, so half a texel is taken off to find the left and
    // upper neighbours. At u 384, the centre of texel 1, x0 is 1 and fx 0; at u 256, x0 is 0 and
    // fx 128, an even blend of texels 0 and 1.
    lu -= 128;
    lv -= 128;
    s64 x0 = ShiftDown(lu, 8);
    s64 y0 = ShiftDown(lv, 8);
    // Because ShiftDown rounds down, the remainder is 0..255 for negative positions too.
    u32 fx = static_cast<u32>(lu - x0 * 256);
    u32 fy = static_cast<u32>(lv - y0 * 256);
    GXColor c00, c10, c01, c11;
    if (obj.format == GX_TF_RGBA8 && x0 >= 0 && y0 >= 0 && x0 + 1 < level.width && y0 + 1 < level.height)
    {
        // All four texels inside the level: no wrapping, and tile offsets straight from the position.
        auto at = [&level](u32 x, u32 y)
        {
            u32 px = 0, py = 0;
            const u8* ar = level.pImage + TileOffset(level.geometry, x, y, &px, &py) + (py * 4 + px) * 2;
            return GXColor{ar[1], ar[32], ar[33], ar[0]};
        };
        u32 x = static_cast<u32>(x0), y = static_cast<u32>(y0);
        c00 = at(x, y);
        c10 = at(x + 1, y);
        c01 = at(x, y + 1);
        c11 = at(x + 1, y + 1);
    }
    else
    {
        // Neighbours can fall at -1 or one past the edge. Each is wrapped on its own, so a
        // repeating texture blends its last column with its first.
        c00 = Fetch(obj, tlut, level, x0, y0);
        c10 = Fetch(obj, tlut, level, x0 + 1, y0);
        c01 = Fetch(obj, tlut, level, x0, y0 + 1);
        c11 = Fetch(obj, tlut, level, x0 + 1, y0 + 1);
    }
    return Bilinear(c00, c10, c01, c11, fx, fy);
}

// weightB is in 1/256 steps; 0 returns a exactly.
GXColor MixColor(GXColor a, GXColor b, u32 weightB)
{
    auto mix = [weightB](u32 x, u32 y) { return static_cast<u8>((x * (256 - weightB) + y * weightB + 128) >> 8); };
    return GXColor{mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}
} // namespace

// An unknown format or wrap mode leaves the object untouched. Otherwise it is reset as a whole
// before the fields are set, so a reused object keeps nothing from its earlier use.
void GXInitTexObj(GXTexObj* obj, void* image, u16 width, u16 height, GXTexFmt format, GXTexWrapMode wrapS,
                  GXTexWrapMode wrapT, u8 mipmap)
{
    GXTraceCall("GXInitTexObj");
    if (!obj)
        return;
    u32 tileWidth, tileHeight, tileBytes;
    if (!GXTextureGetTileInfo(GXEnumWord(format), &tileWidth, &tileHeight, &tileBytes) ||
        GXEnumWord(wrapS) >= GX_MAX_TEXWRAPMODE || GXEnumWord(wrapT) >= GX_MAX_TEXWRAPMODE)
    {
        GXSyncWarn(GX_WARN_SEVERE, 5, "GXInitTexObj: unknown format or wrap mode");
        return;
    }
    *obj = GXTexObj{};
    obj->pImage = image;
    obj->width = width;
    obj->height = height;
    obj->format = format;
    obj->wrapS = wrapS;
    obj->wrapT = wrapT;
    obj->mipmap = mipmap ? 1 : 0;
    obj->minFilter = mipmap ? GX_LIN_MIP_LIN : GX_LINEAR;
    obj->magFilter = GX_LINEAR;
    obj->minLod = 0.0f;
    // Level 10 is the last one of a 1024-texel side; smaller textures are limited to their own
    // last level when sampled.
    obj->maxLod = mipmap ? 10.0f : 0.0f;
    obj->lodBias = 0.0f;
    obj->maxAniso = GX_ANISO_1;
    obj->edgeLod = 1;
    // A size out of range only warns, and the object is still filled in. The general sampler tests
    // for a zero size itself.
    if (width == 0 || height == 0 || width > 1024 || height > 1024)
        GXSyncWarn(GX_WARN_SEVERE, 1, "GXInitTexObj: texture size outside 1..1024");
}

void GXInitTexObjCI(GXTexObj* obj, void* image, u16 width, u16 height, GXTexFmt format, GXTexWrapMode wrapS,
                    GXTexWrapMode wrapT, u8 mipmap, u32 tlutName)
{
    GXInitTexObj(obj, image, width, height, format, wrapS, wrapT, mipmap);
    if (!obj)
        return;
    // These must follow GXInitTexObj, which resets the whole object and would clear them.
    obj->isColorIndex = 1;
    obj->tlutName = tlutName;
}

void GXInitTexObjLOD(GXTexObj* obj, GXTexFilter minFilter, GXTexFilter magFilter, f32 minLod, f32 maxLod, f32 lodBias,
                     u8 biasClamp, u8 edgeLod, GXAnisotropy maxAniso)
{
    GXTraceCall("GXInitTexObjLOD");
    if (!obj)
        return;
    // All arguments are tested before the first write, so a refused call changes nothing.
    if (GXEnumWord(minFilter) > GX_LIN_MIP_LIN || GXEnumWord(magFilter) > GX_LINEAR ||
        GXEnumWord(maxAniso) >= GX_MAX_ANISOTROPY)
    {
        GXSyncWarn(GX_WARN_SEVERE, 6, "GXInitTexObjLOD: unknown filter or anisotropy");
        return;
    }
    obj->minFilter = minFilter;
    obj->magFilter = magFilter;
    obj->minLod = minLod;
    obj->maxLod = maxLod;
    obj->lodBias = lodBias;
    obj->biasClamp = biasClamp;
    obj->edgeLod = edgeLod;
    obj->maxAniso = maxAniso;
}

// Size and format are kept, so the new image must have the same layout. A slot already loaded
// keeps its old pointer until the object is loaded again.
void GXInitTexObjData(GXTexObj* obj, void* image)
{
    if (obj)
        obj->pImage = image;
}

void GXInitTexObjWrapMode(GXTexObj* obj, GXTexWrapMode wrapS, GXTexWrapMode wrapT)
{
    if (!obj)
        return;
    if (GXEnumWord(wrapS) >= GX_MAX_TEXWRAPMODE || GXEnumWord(wrapT) >= GX_MAX_TEXWRAPMODE)
    {
        GXSyncWarn(GX_WARN_SEVERE, 7, "GXInitTexObjWrapMode: unknown wrap mode");
        return;
    }
    obj->wrapS = wrapS;
    obj->wrapT = wrapT;
}

// A mipmap filter does not turn mipmapping on: without the mipmap flag, GX_LIN_MIP_LIN samples
// level 0 just as GX_LINEAR does.
void GXInitTexObjFilter(GXTexObj* obj, GXTexFilter minFilter, GXTexFilter magFilter)
{
    if (!obj)
        return;
    if (GXEnumWord(minFilter) > GX_LIN_MIP_LIN || GXEnumWord(magFilter) > GX_LINEAR)
    {
        GXSyncWarn(GX_WARN_SEVERE, 8, "GXInitTexObjFilter: unknown filter");
        return;
    }
    obj->minFilter = minFilter;
    obj->magFilter = magFilter;
}

void GXInitTexObjLODBias(GXTexObj* obj, f32 lodBias)
{
    if (obj)
        obj->lodBias = lodBias;
}

void GXInitTexObjTlut(GXTexObj* obj, u32 tlutName)
{
    if (obj)
        obj->tlutName = tlutName;
}

// Unlike the setters, these getters need a non-null object.
u16 GXGetTexObjWidth(const GXTexObj* obj)
{
    return obj->width;
}
u16 GXGetTexObjHeight(const GXTexObj* obj)
{
    return obj->height;
}
GXTexFmt GXGetTexObjFmt(const GXTexObj* obj)
{
    return obj->format;
}
void* GXGetTexObjData(const GXTexObj* obj)
{
    return const_cast<void*>(obj->pImage);
}
GXTexWrapMode GXGetTexObjWrapS(const GXTexObj* obj)
{
    return obj->wrapS;
}
GXTexWrapMode GXGetTexObjWrapT(const GXTexObj* obj)
{
    return obj->wrapT;
}
u8 GXGetTexObjMipMap(const GXTexObj* obj)
{
    return obj->mipmap;
}
u32 GXGetTexObjTlut(const GXTexObj* obj)
{
    return obj->tlutName;
}

// Keeps the pointer, not the entries, so the palette memory must stay valid while textures use it.
void GXInitTlutObj(GXTlutObj* tlut, void* lut, GXTlutFmt format, u16 numEntries)
{
    GXTraceCall("GXInitTlutObj");
    if (!tlut)
        return;
    if (GXEnumWord(format) > GX_TL_RGB5A3)
    {
        GXSyncWarn(GX_WARN_SEVERE, 9, "GXInitTlutObj: unknown palette format");
        return;
    }
    tlut->pLut = lut;
    tlut->format = format;
    tlut->numEntries = numEntries;
}

void GXLoadTexObj(const GXTexObj* obj, GXTexMapID map)
{
    GXTraceCall("GXLoadTexObj");
    GX_RECORD(GXLoadTexObj, obj, map);
    if (!obj || GXEnumWord(map) >= GX_MAX_TEXMAP)
    {
        GXSyncWarn(GX_WARN_SEVERE, 2, "GXLoadTexObj: invalid texture map");
        return;
    }
    // The slot gets its own copy of the description, but the copy still points to the caller's
    // image.
    s_Units.maps[map] = *obj;
    s_Units.mapLoaded[map] = true;
}

void GXLoadTlut(const GXTlutObj* tlut, u32 tlutName)
{
    GXTraceCall("GXLoadTlut");
    GX_RECORD(GXLoadTlut, tlut, tlutName);
    if (!tlut || tlutName >= GX_MAX_TLUT)
    {
        GXSyncWarn(GX_WARN_SEVERE, 3, "GXLoadTlut: invalid palette slot");
        return;
    }
    s_Units.tluts[tlutName] = *tlut;
    s_Units.tlutLoaded[tlutName] = true;
}

void GXInvalidateTexAll()
{
    GXTraceCall("GXInvalidateTexAll");
    GX_RECORD0(GXInvalidateTexAll);
    // Texture memory is about to change: queued draws read it as it was.
    GXRasterFlush();
}

// Any output pointer may be null, and none is written for an unknown format. Tiles take 32 bytes
// whatever their shape, except 64 for the two 32-bit formats.
bool GXTextureGetTileInfo(u32 format, u32* tileWidth, u32* tileHeight, u32* tileBytes)
{
    u32 tw = 0, th = 0, bytes = 32;
    switch (format)
    {
    case GX_TF_I4:
    case GX_TF_C4:
    case GX_TF_CMPR:
    case GX_CTF_R4:
    case GX_CTF_Z4:
        tw = 8;
        th = 8;
        break;
    case GX_TF_I8:
    case GX_TF_IA4:
    case GX_TF_C8:
    case GX_TF_Z8:
    case GX_CTF_RA4:
    case GX_CTF_A8:
    case GX_CTF_R8:
    case GX_CTF_G8:
    case GX_CTF_B8:
    case GX_CTF_Z8M:
    case GX_CTF_Z8L:
        tw = 8;
        th = 4;
        break;
    case GX_TF_IA8:
    case GX_TF_RGB565:
    case GX_TF_RGB5A3:
    case GX_TF_C14X2:
    case GX_TF_Z16:
    case GX_CTF_RA8:
    case GX_CTF_RG8:
    case GX_CTF_GB8:
    case GX_CTF_Z16L:
        tw = 4;
        th = 4;
        break;
    case GX_TF_RGBA8:
    case GX_TF_Z24X8:
        tw = 4;
        th = 4;
        bytes = 64;
        break;
    default:
        return false;
    }
    if (tileWidth)
        *tileWidth = tw;
    if (tileHeight)
        *tileHeight = th;
    if (tileBytes)
        *tileBytes = bytes;
    return true;
}

u32 GXGetTexBufferSize(u16 width, u16 height, u32 format, u8 mipmap, u8 maxLod)
{
    if (!GXTextureGetTileInfo(format, nullptr, nullptr, nullptr))
    {
        GXSyncWarn(GX_WARN_SEVERE, 4, "GXGetTexBufferSize: unknown format");
        return 0;
    }
    // With mipmaps, maxLod is used as a number of levels, 0 counting as one. An 8x8 I8 texture
    // with three levels takes 64 + 32 + 32 = 128 bytes.
    u32 levels = mipmap ? (maxLod > 0 ? maxLod : 1) : 1;
    u32 w = width, h = height, total = 0;
    for (u32 i = 0; i < levels; ++i)
    {
        total += LevelSize(format, w, h);
        // No level follows 1x1, so a larger count adds nothing more.
        if (w == 1 && h == 1)
            break;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return total;
}

// Hands out the live slots, so writes through the reference skip the checks of the load functions.
GXTextureUnits& GXTextureGetUnits()
{
    return s_Units;
}

void GXTextureResetUnits()
{
    s_Units = GXTextureUnits{};
}

// Does no wrapping: x and y must lie inside the image. The width is needed to find the length of a
// row of tiles.
GXColor GXTextureDecodeTexel(const u8* image, GXTexFmt format, u32 width, u32 x, u32 y, const GXTlutObj* tlut)
{
    TileGeometry g{};
    if (!image || !MakeGeometry(format, width, &g))
        return GXColor{0, 0, 0, 0};
    return DecodeInTile(image, format, g, x, y, tlut);
}

namespace
{
GXColor DecodeInTile(const u8* image, GXTexFmt format, const TileGeometry& g, u32 x, u32 y, const GXTlutObj* tlut)
{
    u32 px = 0, py = 0;
    const u8* tile = image + TileOffset(g, x, y, &px, &py);
    switch (format)
    {
    case GX_TF_I4:
    {
        // Two texels share a byte, the left one in the high nibble.
        u8 b = tile[(py * 8 + px) / 2];
        return Gray(Expand4((px & 1) ? (b & 0xF) : (b >> 4)));
    }
    case GX_TF_I8:
    case GX_TF_Z8:
        return Gray(tile[py * 8 + px]);
    case GX_TF_IA4:
    {
        u8 b = tile[py * 8 + px];
        u8 i = Expand4(b & 0xF);
        return GXColor{i, i, i, Expand4(b >> 4)};
    }
    case GX_TF_IA8:
        return FromIA8(ReadBE16(tile + (py * 4 + px) * 2));
    case GX_TF_RGB565:
        return FromRGB565(ReadBE16(tile + (py * 4 + px) * 2));
    case GX_TF_RGB5A3:
        return FromRGB5A3(ReadBE16(tile + (py * 4 + px) * 2));
    case GX_TF_RGBA8:
    {
        const u8* ar = tile + (py * 4 + px) * 2;
        const u8* gb = ar + 32;
        return GXColor{ar[1], gb[0], gb[1], ar[0]};
    }
    case GX_TF_Z16:
        // Only the high byte shows as a colour; GXTextureDecodeDepth returns all 16 bits.
        return Gray(tile[(py * 4 + px) * 2]);
    case GX_TF_Z24X8:
    {
        const u8* xz = tile + (py * 4 + px) * 2;
        const u8* zz = xz + 32;
        return GXColor{xz[1], zz[0], zz[1], xz[0]};
    }
    case GX_TF_C4:
    {
        u8 b = tile[(py * 8 + px) / 2];
        return FromPalette(tlut, (px & 1) ? (b & 0xF) : (b >> 4));
    }
    case GX_TF_C8:
        return FromPalette(tlut, tile[py * 8 + px]);
    case GX_TF_C14X2:
        // The index is 14 bits wide, so the top two bits are masked off.
        return FromPalette(tlut, ReadBE16(tile + (py * 4 + px) * 2) & 0x3FFF);
    case GX_TF_CMPR:
        // An 8x8 tile holds four 4x4 blocks of 8 bytes, row by row. Position (5, 2) is in block 1,
        // at byte 8, as texel (1, 2) of it.
        return CmprTexel(tile + ((py / 4) * 2 + (px / 4)) * 8, px % 4, py % 4);
    // The copy formats (GX_CTF_...) end here: they have a tile size but no decoding to colour.
    default:
        return GXColor{0, 0, 0, 0};
    }
}

} // namespace

// Returns 24-bit depth with shorter formats placed in the top bits, so all share one range: Z8
// 0x80 gives 0x800000 and Z16 0x1234 gives 0x123400. Other formats give 0.
u32 GXTextureDecodeDepth(const u8* image, GXTexFmt format, u32 width, u32 x, u32 y)
{
    TileGeometry g{};
    if (!image || !MakeGeometry(format, width, &g))
        return 0;
    u32 px = 0, py = 0;
    switch (format)
    {
    case GX_TF_Z8:
    {
        const u8* tile = image + TileOffset(g, x, y, &px, &py);
        return static_cast<u32>(tile[py * 8 + px]) << 16;
    }
    case GX_TF_Z16:
    {
        const u8* tile = image + TileOffset(g, x, y, &px, &py);
        return static_cast<u32>(ReadBE16(tile + (py * 4 + px) * 2)) << 8;
    }
    case GX_TF_Z24X8:
    {
        const u8* tile = image + TileOffset(g, x, y, &px, &py);
        const u8* xz = tile + (py * 4 + px) * 2;
        const u8* zz = xz + 32;
        return (static_cast<u32>(xz[1]) << 16) | (static_cast<u32>(zz[0]) << 8) | zz[1];
    }
    default:
        return 0;
    }
}

// out must hold width x height colours, which are written row by row without tiles.
void GXTextureDecodeImage(const u8* image, GXTexFmt format, u32 width, u32 height, const GXTlutObj* tlut, GXColor* out)
{
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x)
            out[y * width + x] = GXTextureDecodeTexel(image, format, width, x, y, tlut);
}

// Scales the coordinate changes per pixel to texels and takes the longer of the two screen steps.
// Four texels a pixel give a squared length of 16, and half its logarithm is level 2.
f32 GXTextureComputeLod(const GXTexObj& obj, f32 dsdx, f32 dtdx, f32 dsdy, f32 dtdy)
{
    f32 w = static_cast<f32>(obj.width);
    f32 h = static_cast<f32>(obj.height);
    f32 ux = dsdx * w, vx = dtdx * h, uy = dsdy * w, vy = dtdy * h;
    f32 lx = ux * ux + vx * vx;
    f32 ly = uy * uy + vy * vy;
    f32 l = lx > ly ? lx : ly;
    // Zero has no logarithm, and the negated test also catches NaN. -16 counts as magnification
    // for any bias up to 16.
    if (!(l > 0.0f))
        return -16.0f;
    // log2(sqrt(l)) without the square root.
    return 0.5f * std::log2(l);
}

// Counts one per sample, even when filtering reads several texels.
GXColor GXTextureSampleFixed(const GXTexObj& obj, const GXTlutObj* tlut, s64 u, s64 v, f32 lod)
{
    GXSyncCount(GXSyncCounter_Texels, 1);
    return GXTextureSampleFixedUncounted(obj, tlut, u, v, lod);
}

GXColor GXTextureSampleFixedDerivatives(const GXTexObj& obj, const GXTlutObj* tlut, s64 u, s64 v, f32 dsdx, f32 dtdx,
                                        f32 dsdy, f32 dtdy)
{
    // The same squared footprint GXTextureComputeLod takes the logarithm of.
    f32 w = static_cast<f32>(obj.width);
    f32 h = static_cast<f32>(obj.height);
    f32 ux = dsdx * w, vx = dtdx * h, uy = dsdy * w, vy = dtdy * h;
    f32 lx = ux * ux + vx * vx;
    f32 ly = uy * uy + vy * vy;
    f32 l = lx > ly ? lx : ly;
    bool needLod = true;
    // A bias would move the point where magnification ends, so biased textures take the full path,
    // as do objects without an image or size, which give transparent black there.
    if (obj.lodBias == 0.0f && obj.pImage && obj.width != 0 && obj.height != 0)
    {
        // Without a bias the level of detail is at most 0 exactly when the footprint is at most one texel
        // (log2 is 0 only at 1), and a level is only chosen by the mipmap filters.
        bool magnify = !(l > 1.0f);
        GXTexFilter filter = obj.minFilter;
        needLod = !magnify && obj.mipmap && filter != GX_NEAR && filter != GX_LINEAR;
        if (!needLod)
        {
            // This choice of filter must match the one in GXTextureSampleFixedUncounted, or the
            // shortcut would change the picture.
            bool linear = magnify ? obj.magFilter != GX_NEAR
                                  : (filter == GX_LINEAR || filter == GX_LIN_MIP_NEAR || filter == GX_LIN_MIP_LIN);
            return SampleLevel(obj, tlut, 0, u, v, linear);
        }
    }
    return GXTextureSampleFixedUncounted(obj, tlut, u, v, GXTextureComputeLod(obj, dsdx, dtdx, dsdy, dtdy));
}

GXColor GXTextureSampleFixedUncounted(const GXTexObj& obj, const GXTlutObj* tlut, s64 u, s64 v, f32 lod)
{
    if (!obj.pImage || obj.width == 0 || obj.height == 0)
        return GXColor{0, 0, 0, 0};
    // Magnification is decided before the range clamp, so a texture without mipmaps (range 0..0) still
    // minifies with its minification filter.
    lod += obj.lodBias;
    if (lod <= 0.0f)
        return SampleLevel(obj, tlut, 0, u, v, obj.magFilter != GX_NEAR);
    // The range applies to minification only. The maximum is applied last, so it wins if the two
    // limits cross.
    if (lod < obj.minLod)
        lod = obj.minLod;
    if (lod > obj.maxLod)
        lod = obj.maxLod;

    GXTexFilter filter = obj.minFilter;
    bool linear = filter == GX_LINEAR || filter == GX_LIN_MIP_NEAR || filter == GX_LIN_MIP_LIN;
    if (!obj.mipmap || filter == GX_NEAR || filter == GX_LINEAR)
        return SampleLevel(obj, tlut, 0, u, v, linear);

    u32 maxLevel = LevelCount(obj) - 1;
    // Level of detail in 1/256 steps so the level blend is integer.
    s32 fixedLod = static_cast<s32>(lod * 256.0f);
    // maxLod may exceed the levels the size allows: a 64x64 texture ends at level 6, or 1536 in
    // these units.
    s32 maxFixed = static_cast<s32>(maxLevel) * 256;
    if (fixedLod > maxFixed)
        fixedLod = maxFixed;
    if (filter == GX_NEAR_MIP_NEAR || filter == GX_LIN_MIP_NEAR)
    {
        // Adding half a level rounds to the nearest one: 1.5 is 384, and (384 + 128) >> 8 is level
        // 2.
        u32 level = static_cast<u32>((fixedLod + 128) >> 8);
        if (level > maxLevel)
            level = maxLevel;
        return SampleLevel(obj, tlut, level, u, v, linear);
    }
    // Blends two neighbouring levels: 2.25 is 576, which gives level 2 and fraction 64, so level 3
    // counts for a quarter.
    u32 level = static_cast<u32>(fixedLod >> 8);
    u32 fraction = static_cast<u32>(fixedLod & 0xFF);
    GXColor c0 = SampleLevel(obj, tlut, level, u, v, linear);
    // An exact level needs no second sample, and the last level has no successor to blend with.
    if (fraction == 0 || level >= maxLevel)
        return c0;
    GXColor c1 = SampleLevel(obj, tlut, level + 1, u, v, linear);
    return MixColor(c0, c1, fraction);
}

// Tests nothing and counts nothing: the object must have an image and a non-zero size.
GXColor GXTextureSampleLevel0(const GXTexObj& obj, const GXTlutObj* tlut, s64 u, s64 v, bool linear)
{
    return SampleLevel(obj, tlut, 0, u, v, linear);
}

GXColor GXTextureSample(const GXTexObj& obj, const GXTlutObj* tlut, f32 s, f32 t, f32 lod)
{
    s64 u = GXTextureToFixed(s, obj.width);
    s64 v = GXTextureToFixed(t, obj.height);
    return GXTextureSampleFixed(obj, tlut, u, v, lod);
}

u32 GXTextureSampleDepthFixed(const GXTexObj& obj, s64 u, s64 v)
{
    if (!obj.pImage || obj.width == 0 || obj.height == 0)
        return 0;
    // Reads the nearest level 0 texel and ignores the filters. Rounding down before wrapping keeps
    // negative positions in the right texel.
    u32 x = static_cast<u32>(Wrap(ShiftDown(u, 8), obj.width, obj.wrapS));
    u32 y = static_cast<u32>(Wrap(ShiftDown(v, 8), obj.height, obj.wrapT));
    return GXTextureDecodeDepth(static_cast<const u8*>(obj.pImage), obj.format, obj.width, x, y);
}
