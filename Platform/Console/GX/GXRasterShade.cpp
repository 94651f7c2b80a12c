#include "Platform/Console/GX/GXEfb.h"
#include "Platform/Console/GX/GXRaster.h"

void GXShadeFragment(const GXFragment& frag)
{
    u32 x = (u32)frag.x, y = (u32)frag.y;
    GXPixelFmt fmt = g_GX.pixelFmt;
    u32 stored = GXEfbDecodeDepth(fmt, GXEfbReadDepthWord(x, y));
    u32 z = GXEfbDecodeDepth(fmt, GXEfbEncodeDepth(fmt, frag.z));
    if (z > stored)
        return;
    GXEfbWriteDepthWord(x, y, GXEfbEncodeDepth(fmt, frag.z));
    GXEfbWriteColorWord(x, y, GXEfbEncodeColor(fmt, frag.color[0]));
}
