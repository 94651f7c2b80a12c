/*
 * Reads, checks and builds texture files made of a big-endian header, a table of entries and tiled
 * texel data. TPLGetPalette loads a file into one aligned block and has TPLBind check every entry
 * and mark the block as bound; the lookups by id refuse a block without that mark. They hand out
 * pointers into the block, which stay valid until TPLReleasePalette frees it. TPLMake writes the
 * same layout, unbound, from plain RGBA images.
 */
#include "Platform/Console/TPL.h"

#include "Platform/Console/DVD.h"

#include <cstdlib>
#include <cstring>

namespace
{
const u8 kMagic[4] = {'V', 'Q', 'T', 'P'};

// Built from single bytes, so neither the host's byte order nor the alignment of p matters.
u32 ReadU32(const u8* p)
{
    return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]);
}

u16 ReadU16(const u8* p)
{
    return static_cast<u16>((p[0] << 8) | p[1]);
}

void PutU32(u8* p, u32 v)
{
    p[0] = static_cast<u8>(v >> 24);
    p[1] = static_cast<u8>(v >> 16);
    p[2] = static_cast<u8>(v >> 8);
    p[3] = static_cast<u8>(v);
}

void PutU16(u8* p, u32 v)
{
    p[0] = static_cast<u8>(v >> 8);
    p[1] = static_cast<u8>(v);
}

struct Entry
{
    u32 format, width, height, offset, size;
};

// Does not check id: callers compare it with the stored count first.
Entry ReadEntry(const u8* file, u32 id)
{
    const u8* p = file + TPL_HEADER_BYTES + id * TPL_ENTRY_BYTES;
    return Entry{ReadU32(p), ReadU16(p + 4), ReadU16(p + 6), ReadU32(p + 8), ReadU32(p + 12)};
}
} // namespace

// Sizes are rounded up to whole tiles: a 5 x 5 image takes 2 x 2 tiles, 256 bytes, as RGBA8, and 1
// x 2 tiles, 64 bytes, as I8. An unknown format gives 0, which TPLBind rejects.
u32 TPLGetTextureBytes(u32 format, u32 width, u32 height)
{
    switch (format)
    {
    case GX_TF_RGBA8:
        return ((width + 3) / 4) * ((height + 3) / 4) * 64;
    case GX_TF_RGB5A3:
        return ((width + 3) / 4) * ((height + 3) / 4) * 32;
    case GX_TF_I8:
        return ((width + 7) / 8) * ((height + 3) / 4) * 32;
    default:
        return 0;
    }
}

// Returns the size the header claims, not a verified one; callers compare it with the bytes they
// hold.
u32 TPLGetFileSize(const void* pal, u32 size)
{
    const u8* file = static_cast<const u8*>(pal);
    if (!file || size < TPL_HEADER_BYTES || std::memcmp(file, kMagic, 4) != 0)
        return 0;
    return ReadU32(file + 8);
}

// Takes no buffer length, so the caller must already know that the stored file size fits the
// buffer, as TPLGetPalette checks before calling.
BOOL TPLBind(TPLPalette* pal)
{
    u8* file = reinterpret_cast<u8*>(pal);
    if (!file || std::memcmp(file, kMagic, 4) != 0)
        return FALSE;
    const u32 count = ReadU32(file + 4);
    const u32 fileSize = ReadU32(file + 8);
    // Sizes in 64 bits: a damaged count must not wrap past the check.
    if (fileSize < TPL_HEADER_BYTES || u64(TPL_HEADER_BYTES) + u64(count) * TPL_ENTRY_BYTES > fileSize)
        return FALSE;
    for (u32 i = 0; i < count; ++i)
    {
        const Entry e = ReadEntry(file, i);
        const u32 need = TPLGetTextureBytes(e.format, e.width, e.height);
        // The sum is made in 64 bits so that a huge offset cannot wrap past the check. Offsets
        // must be multiples of 32 because GX takes texture data at 32-byte boundaries.
        if (need == 0 || e.width == 0 || e.height == 0 || e.size < need || u64(e.offset) + e.size > fileSize ||
            e.offset % 32 != 0)
            return FALSE;
    }
    // Written only after every entry has passed; the lookups require this 1.
    PutU32(file + 12, 1);
    return TRUE;
}

BOOL TPLGetGXTexObjFromPalette(TPLPalette* pal, GXTexObj* obj, u32 id)
{
    // Cleared before the checks, so a refused id leaves a zeroed object rather than an old
    // texture.
    std::memset(obj, 0, sizeof(*obj));
    u8* file = reinterpret_cast<u8*>(pal);
    if (!file || ReadU32(file + 12) != 1 || id >= ReadU32(file + 4))
        return FALSE;
    const Entry e = ReadEntry(file, id);
    GXInitTexObj(obj, file + e.offset, static_cast<u16>(e.width), static_cast<u16>(e.height),
                 static_cast<GXTexFmt>(e.format), GX_CLAMP, GX_CLAMP, FALSE);
    return TRUE;
}

const void* TPLGetImageData(TPLPalette* pal, u32 id, u32* size)
{
    *size = 0;
    u8* file = reinterpret_cast<u8*>(pal);
    if (!file || ReadU32(file + 12) != 1 || id >= ReadU32(file + 4))
        return nullptr;
    const Entry e = ReadEntry(file, id);
    *size = e.size;
    return file + e.offset;
}

void TPLGetPalette(TPLPalette** pal, const char* path)
{
    *pal = nullptr;
    DVDFileInfo info;
    if (!DVDFastOpen(DVDConvertPathToEntrynum(path), &info))
        return;
    // A 100-byte file is read as 128 bytes. A length near the 32-bit limit would wrap to a small
    // value, which the rounded >= length test catches.
    const u32 length = info.length;
    // Rounded up to whole 32-byte units, as the console's disc reads are.
    const u32 rounded = (length + 31) & ~31u;
    void* file = length >= TPL_HEADER_BYTES && rounded >= length ? std::aligned_alloc(32, rounded) : nullptr;
    // The padding need not be filled, but a read shorter than the file itself is a failure.
    bool ok = file && DVDReadPrio(&info, file, static_cast<s32>(rounded), 0, 2) >= static_cast<s32>(length);
    DVDClose(&info);
    const u32 claimed = ok ? TPLGetFileSize(file, length) : 0;
    // The claimed size is compared with the real length before TPLBind runs, because TPLBind
    // relies on it. On failure the block is freed and *pal stays null.
    if (!ok || claimed == 0 || claimed > length || !TPLBind(static_cast<TPLPalette*>(file)))
    {
        std::free(file);
        return;
    }
    *pal = static_cast<TPLPalette*>(file);
}

// Clearing the caller's pointer makes a second release do nothing. Texture objects set up from the
// palette must not be used afterwards.
void TPLReleasePalette(TPLPalette** pal)
{
    if (!pal || !*pal)
        return;
    std::free(*pal);
    *pal = nullptr;
}

namespace
{
// 4 x 4 texel tiles of 64 bytes: 16 alpha-red pairs, then 16 green-blue pairs.
void PutRGBA8(u8* data, const TPLImage& image)
{
    const u32 tilesX = (image.width + 3) / 4;
    for (u32 y = 0; y < image.height; ++y)
    {
        for (u32 x = 0; x < image.width; ++x)
        {
            const u8* px = image.rgba + (size_t(y) * image.width + x) * 4;
            u8* tile = data + (size_t(y / 4) * tilesX + x / 4) * 64;
            // In an 8-wide image, texel (5, 2) falls in tile 1 with k = 9: alpha and red go to
            // bytes 18 and 19, green and blue to 50 and 51.
            const u32 k = (y % 4) * 4 + x % 4;
            tile[k * 2] = px[3];
            tile[k * 2 + 1] = px[0];
            tile[32 + k * 2] = px[1];
            tile[32 + k * 2 + 1] = px[2];
        }
    }
}

// 4 x 4 texel tiles of 32 bytes, one 16-bit texel each: an opaque texel keeps 5 bits of each
// colour (top bit set), any other 3 bits of alpha and 4 of each colour.
void PutRGB5A3(u8* data, const TPLImage& image)
{
    const u32 tilesX = (image.width + 3) / 4;
    for (u32 y = 0; y < image.height; ++y)
    {
        for (u32 x = 0; x < image.width; ++x)
        {
            const u8* px = image.rgba + (size_t(y) * image.width + x) * 4;
            u32 texel;
            // From 0xE0 up, alpha would fill its 3 bits anyway, so the texel is stored as opaque
            // with finer colour. Alpha 0x80 with pure red instead gives 0x4F00, top bit clear.
            if (px[3] >= 0xE0)
                texel = 0x8000u | (u32(px[0] >> 3) << 10) | (u32(px[1] >> 3) << 5) | u32(px[2] >> 3);
            else
                texel = (u32(px[3] >> 5) << 12) | (u32(px[0] >> 4) << 8) | (u32(px[1] >> 4) << 4) | u32(px[2] >> 4);
            u8* tile = data + (size_t(y / 4) * tilesX + x / 4) * 32;
            PutU16(tile + ((y % 4) * 4 + x % 4) * 2, texel);
        }
    }
}
} // namespace

std::vector<u8> TPLMake(u32 format, const TPLImage* images, u32 count)
{
    if ((format != GX_TF_RGBA8 && format != GX_TF_RGB5A3) || count == 0)
        return {};
    // The first image starts on a 32-byte boundary, and texture sizes are multiples of 32, so the
    // later ones do too.
    u32 offset = (TPL_HEADER_BYTES + count * TPL_ENTRY_BYTES + 31) & ~31u;
    std::vector<u32> offsets;
    for (u32 i = 0; i < count; ++i)
    {
        offsets.push_back(offset);
        offset += TPLGetTextureBytes(format, images[i].width, images[i].height);
    }
    // Zero filling leaves the bound mark unset and gives tile texels beyond the image's edges a
    // defined value.
    std::vector<u8> out(offset, 0);
    std::memcpy(out.data(), kMagic, 4);
    PutU32(&out[4], count);
    PutU32(&out[8], static_cast<u32>(out.size()));
    for (u32 i = 0; i < count; ++i)
    {
        u8* entry = &out[TPL_HEADER_BYTES + i * TPL_ENTRY_BYTES];
        PutU32(entry, format);
        PutU16(entry + 4, images[i].width);
        PutU16(entry + 6, images[i].height);
        PutU32(entry + 8, offsets[i]);
        PutU32(entry + 12, TPLGetTextureBytes(format, images[i].width, images[i].height));
        if (format == GX_TF_RGBA8)
            PutRGBA8(&out[offsets[i]], images[i]);
        else
            PutRGB5A3(&out[offsets[i]], images[i]);
    }
    return out;
}

// rgba must hold width * height * 4 bytes, row by row without padding; the result is a copy.
std::vector<u8> TPLMakeRGBA8(const u8* rgba, u32 width, u32 height)
{
    const TPLImage image = {rgba, width, height};
    return TPLMake(GX_TF_RGBA8, &image, 1);
}
