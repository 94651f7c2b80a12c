#include "Platform/Console/GX/GXEfb.h"

#include "Platform/Console/GX/GXState.h"

namespace
{
u32 s_Color[GX_EFB_WIDTH * GX_EFB_HEIGHT];
u32 s_Depth[GX_EFB_WIDTH * GX_EFB_HEIGHT];
GXEfbView s_View = {s_Color, s_Depth, GX_EFB_WIDTH, GX_EFB_HEIGHT, GX_EFB_WIDTH, GXEfbFormat_RGB8_Z24};
} // namespace

GXEfbView* GXEfbGetView()
{
    return &s_View;
}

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

// One packing for the whole library: the pixel pipeline's view defines the stored words.
u32 GXEfbEncodeColor(GXPixelFmt fmt, GXColor c)
{
    return GXEfbPackColor((GXEfbFormat)fmt, c);
}

GXColor GXEfbDecodeColor(GXPixelFmt fmt, u32 w)
{
    return GXEfbUnpackColor((GXEfbFormat)fmt, w);
}

u32 GXEfbEncodeDepth(GXPixelFmt fmt, u32 z24)
{
    return GXEfbPackDepth((GXEfbFormat)fmt, z24);
}

u32 GXEfbDecodeDepth(GXPixelFmt fmt, u32 word)
{
    return GXEfbUnpackDepth((GXEfbFormat)fmt, word);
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
            GXColor c =
                (ex < (u32)GX_EFB_WIDTH && ey < (u32)GX_EFB_HEIGHT) ? GXEfbReadColor(ex, ey) : GXColor{0, 0, 0, 0};
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
}
