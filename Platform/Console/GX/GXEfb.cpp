/*
 * Holds EFB colour and depth as two row-major arrays of 32-bit words and converts between them and
 * 8-bit colours or 24-bit depths. The word functions move stored bits, the encode and decode
 * functions convert for a given format, and the pixel functions join both using g_GX.pixelFmt as
 * it is at the call. Only the fill and the rectangle read check coordinates.
 */
#include "Platform/Console/GX/GXEfb.h"

#include "Platform/Console/GX/GXState.h"

namespace
{
u32 s_Color[GX_EFB_WIDTH * GX_EFB_HEIGHT];
u32 s_Depth[GX_EFB_WIDTH * GX_EFB_HEIGHT];

// Repeating the top bits makes the range reach both ends: 0 stays 0 and 63 becomes 252 | 3 = 255.
inline u32 Expand6(u32 v)
{
    return (v << 2) | (v >> 4);
}
inline u32 Expand5(u32 v)
{
    return (v << 3) | (v >> 2);
}
} // namespace

// Hands out the live array. Words stored through the pointer bypass the 24-bit mask of
// GXEfbWriteColorWord.
u32* GXEfbColorData()
{
    return s_Color;
}

u32* GXEfbDepthData()
{
    return s_Depth;
}

u32 GXEfbReadColorWord(u32 x, u32 y)
{
    return s_Color[y * GX_EFB_WIDTH + x];
}

void GXEfbWriteColorWord(u32 x, u32 y, u32 word)
{
    s_Color[y * GX_EFB_WIDTH + x] = word & 0xFFFFFF;
}

u32 GXEfbReadDepthWord(u32 x, u32 y)
{
    return s_Depth[y * GX_EFB_WIDTH + x];
}

void GXEfbWriteDepthWord(u32 x, u32 y, u32 word)
{
    s_Depth[y * GX_EFB_WIDTH + x] = word & 0xFFFFFF;
}

GXPixelFmt GXEfbGetPixelFmt()
{
    return g_GX.pixelFmt;
}

u32 GXEfbEncodeColor(GXPixelFmt fmt, GXColor c)
{
    switch (fmt)
    {
    case GX_PF_RGBA6_Z24:
        // The low two bits of each channel are dropped, so 200 is stored as 50 and reads back as
        // 203.
        return ((u32)(c.r >> 2) << 18) | ((u32)(c.g >> 2) << 12) | ((u32)(c.b >> 2) << 6) | (u32)(c.a >> 2);
    case GX_PF_RGB565_Z16:
        return ((u32)(c.r >> 3) << 11) | ((u32)(c.g >> 2) << 5) | (u32)(c.b >> 3);
    default:
        return ((u32)c.r << 16) | ((u32)c.g << 8) | (u32)c.b;
    }
}

GXColor GXEfbDecodeColor(GXPixelFmt fmt, u32 w)
{
    switch (fmt)
    {
    case GX_PF_RGBA6_Z24:
        return GXColor{(u8)Expand6((w >> 18) & 63), (u8)Expand6((w >> 12) & 63), (u8)Expand6((w >> 6) & 63),
                       (u8)Expand6(w & 63)};
    case GX_PF_RGB565_Z16:
        return GXColor{(u8)Expand5((w >> 11) & 31), (u8)Expand6((w >> 5) & 63), (u8)Expand5(w & 31), 255};
    default:
        return GXColor{(u8)(w >> 16), (u8)(w >> 8), (u8)w, 255};
    }
}

u32 GXEfbEncodeDepth(GXPixelFmt fmt, u32 z24)
{
    return fmt == GX_PF_RGB565_Z16 ? (z24 >> 8) & 0xFFFF : z24 & 0xFFFFFF;
}

u32 GXEfbDecodeDepth(GXPixelFmt fmt, u32 word)
{
    if (fmt == GX_PF_RGB565_Z16)
    {
        u32 z16 = word & 0xFFFF;
        // The high byte refills the low one, so 0xFFFF returns to the full 0xFFFFFF and 0x8000
        // becomes 0x800080.
        return (z16 << 8) | (z16 >> 8);
    }
    return word & 0xFFFFFF;
}

GXColor GXEfbReadColor(u32 x, u32 y)
{
    return GXEfbDecodeColor(g_GX.pixelFmt, GXEfbReadColorWord(x, y));
}

void GXEfbWriteColor(u32 x, u32 y, GXColor color)
{
    GXEfbWriteColorWord(x, y, GXEfbEncodeColor(g_GX.pixelFmt, color));
}

u32 GXEfbReadDepth(u32 x, u32 y)
{
    return GXEfbDecodeDepth(g_GX.pixelFmt, GXEfbReadDepthWord(x, y));
}

void GXEfbWriteDepth(u32 x, u32 y, u32 z24)
{
    GXEfbWriteDepthWord(x, y, GXEfbEncodeDepth(g_GX.pixelFmt, z24));
}

void GXEfbFill(u32 left, u32 top, u32 wd, u32 ht, GXColor color, u32 z24)
{
    // Only the right and bottom edges need limiting; a left or top beyond the EFB leaves the loops
    // empty.
    u32 right = left + wd > (u32)GX_EFB_WIDTH ? (u32)GX_EFB_WIDTH : left + wd;
    u32 bottom = top + ht > (u32)GX_EFB_HEIGHT ? (u32)GX_EFB_HEIGHT : top + ht;
    u32 cw = GXEfbEncodeColor(g_GX.pixelFmt, color);
    u32 zw = GXEfbEncodeDepth(g_GX.pixelFmt, z24);
    for (u32 y = top; y < bottom; ++y)
    {
        for (u32 x = left; x < right; ++x)
        {
            s_Color[y * GX_EFB_WIDTH + x] = cw;
            s_Depth[y * GX_EFB_WIDTH + x] = zw;
        }
    }
}

void GXEfbReadRgba(u32 left, u32 top, u32 wd, u32 ht, u8* out)
{
    for (u32 y = 0; y < ht; ++y)
    {
        for (u32 x = 0; x < wd; ++x)
        {
            u8* p = out + ((size_t)y * wd + x) * 4;
            u32 ex = left + x;
            u32 ey = top + y;
            // Pixels outside the EFB come out as zeros, alpha included, so `out` is always filled
            // with wd * ht * 4 bytes.
            GXColor c =
                (ex < (u32)GX_EFB_WIDTH && ey < (u32)GX_EFB_HEIGHT) ? GXEfbReadColor(ex, ey) : GXColor{0, 0, 0, 0};
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
}
