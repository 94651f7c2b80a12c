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
GXColor GXEfbUnpackColor(GXEfbFormat format, u32 word);
/// Packs 8-bit channels by truncation (the dither is applied before packing).
u32 GXEfbPackColor(GXEfbFormat format, GXColor color);
/// A 24-bit depth to the stored word and back (16-bit words widen by repeating their top bits).
u32 GXEfbPackDepth(GXEfbFormat format, u32 z24);
u32 GXEfbUnpackDepth(GXEfbFormat format, u32 word);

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
