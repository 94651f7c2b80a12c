#include "Platform/Console/GX/GXEfb.h"
#include "Platform/Console/GX/GXRaster.h"

#include <cstring>

void GXShadeFragment(const GXFragment& frag)
{
    GXPixelFragment out;
    out.x = frag.x;
    out.y = frag.y;
    out.z = frag.z;
    out.channel[0] = frag.color[0];
    out.channel[1] = frag.color[1];
    u32 n = frag.numTexCoords;
    // Coordinates past the enabled generators read 0, as on the console.
    for (u32 k = 0; k < n; ++k)
    {
        out.s[k] = frag.tex[k][0];
        out.t[k] = frag.tex[k][1];
        out.dsdx[k] = frag.dtex[k][0];
        out.dtdx[k] = frag.dtex[k][1];
        out.dsdy[k] = frag.dtex[k][2];
        out.dtdy[k] = frag.dtex[k][3];
    }
    for (u32 k = n; k < GXPixelFragment_MaxTexCoords; ++k)
        out.s[k] = out.t[k] = out.dsdx[k] = out.dtdx[k] = out.dsdy[k] = out.dtdy[k] = 0.0f;
    GXPixelProcessFragment(out);
}
