#pragma once
// The pipeline's view of the embedded frame buffer (EFB) and the fragment the rasteriser hands over. The EFB itself
// belongs to the frame-buffer module; it adapts to this view by pointing it at its word arrays.
#include "Platform/Console/Types.h"

/// Pixel formats the view packs and unpacks; the values are those of the matching `GX_PF_...` formats.
enum GXEfbFormat
{
    GXEfbFormat_RGB8_Z24 = 0,
    GXEfbFormat_RGBA6_Z24 = 1,
    GXEfbFormat_RGB565_Z16 = 2
};

/// One colour word and one depth word per pixel, rows of `stride` words. Colour words hold 24 bits:
/// RGB8 as r << 16 | g << 8 | b, RGBA6 as r6 << 18 | g6 << 12 | b6 << 6 | a6, RGB565 as r5 << 11 | g6 << 5 | b5.
/// Depth words hold the 24-bit depth, except under RGB565 where they hold its top 16 bits. The format only changes
/// how words are read and written, so a word written under one format can be read under another.
struct GXEfbView
{
    u32* pColor;
    u32* pDepth;
    u32 width;
    u32 height;
    u32 stride;
    GXEfbFormat format;
};

/// Unpacks a colour word to 8-bit channels (formats without alpha read alpha 255).
inline GXColor GXEfbUnpackColor(GXEfbFormat format, u32 word)
{
    switch (format)
    {
    case GXEfbFormat_RGBA6_Z24:
    {
        auto e6 = [](u32 c) { return static_cast<u8>((c << 2) | (c >> 4)); };
        return GXColor{e6((word >> 18) & 0x3F), e6((word >> 12) & 0x3F), e6((word >> 6) & 0x3F), e6(word & 0x3F)};
    }
    case GXEfbFormat_RGB565_Z16:
    {
        u32 r = (word >> 11) & 0x1F, g = (word >> 5) & 0x3F, b = word & 0x1F;
        return GXColor{static_cast<u8>((r << 3) | (r >> 2)), static_cast<u8>((g << 2) | (g >> 4)),
                       static_cast<u8>((b << 3) | (b >> 2)), 255};
    }
    default:
        return GXColor{static_cast<u8>(word >> 16), static_cast<u8>(word >> 8), static_cast<u8>(word), 255};
    }
}

/// Packs 8-bit channels by truncation (the dither is applied before packing).
inline u32 GXEfbPackColor(GXEfbFormat format, GXColor c)
{
    switch (format)
    {
    case GXEfbFormat_RGBA6_Z24:
        return (u32(c.r >> 2) << 18) | (u32(c.g >> 2) << 12) | (u32(c.b >> 2) << 6) | u32(c.a >> 2);
    case GXEfbFormat_RGB565_Z16:
        return (u32(c.r >> 3) << 11) | (u32(c.g >> 2) << 5) | u32(c.b >> 3);
    default:
        return (u32(c.r) << 16) | (u32(c.g) << 8) | c.b;
    }
}

/// A 24-bit depth to the stored word and back (16-bit words widen by repeating their top bits).
inline u32 GXEfbPackDepth(GXEfbFormat format, u32 z24)
{
    return format == GXEfbFormat_RGB565_Z16 ? (z24 >> 8) & 0xFFFF : z24 & 0xFFFFFF;
}

inline u32 GXEfbUnpackDepth(GXEfbFormat format, u32 word)
{
    if (format == GXEfbFormat_RGB565_Z16)
    {
        u32 z16 = word & 0xFFFF;
        return (z16 << 8) | (z16 >> 8);
    }
    return word & 0xFFFFFF;
}

inline GXColor GXEfbViewReadColor(const GXEfbView& view, u32 x, u32 y)
{
    return GXEfbUnpackColor(view.format, view.pColor[y * view.stride + x]);
}
inline u32 GXEfbViewReadDepth(const GXEfbView& view, u32 x, u32 y)
{
    return GXEfbUnpackDepth(view.format, view.pDepth[y * view.stride + x]);
}
inline void GXEfbViewWriteDepth(const GXEfbView& view, u32 x, u32 y, u32 z24)
{
    view.pDepth[y * view.stride + x] = GXEfbPackDepth(view.format, z24);
}

enum
{
    GXPixelFragment_MaxTexCoords = 8,
    GXPixelFragment_MaxChannels = 2
};

/// One fragment after rasterisation (the rasteriser's own fragment converts to this at the shading seam): the pixel,
/// its 24-bit depth, the two lit colour channels and the texture coordinates in texture-space units (1.0 spans a
/// texture) with their screen-space derivatives, from which sampling picks the level of detail.
struct GXPixelFragment
{
    s32 x;
    s32 y;
    u32 z;
    GXColor channel[GXPixelFragment_MaxChannels];
    f32 s[GXPixelFragment_MaxTexCoords];
    f32 t[GXPixelFragment_MaxTexCoords];
    f32 dsdx[GXPixelFragment_MaxTexCoords];
    f32 dtdx[GXPixelFragment_MaxTexCoords];
    f32 dsdy[GXPixelFragment_MaxTexCoords];
    f32 dtdy[GXPixelFragment_MaxTexCoords];
};
