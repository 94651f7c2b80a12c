#include "Platform/Console/GX/GXEfb.h"
#include "Platform/Console/GX/GXRaster.h"

void GXShadeFragment(const GXFragment& frag)
{
    size_t at = (size_t)frag.y * GX_EFB_WIDTH + (size_t)frag.x;
    GXPixelFmt fmt = g_GX.pixelFmt;
    u32* depth = GXEfbDepthData() + at;
    // Compared in the stored format, so a 16-bit depth buffer tests at 16-bit precision.
    u32 z = GXEfbEncodeDepth(fmt, frag.z);
    if (z > *depth)
        return;
    *depth = z;
    GXEfbColorData()[at] = GXEfbEncodeColor(fmt, frag.color[0]);
}
