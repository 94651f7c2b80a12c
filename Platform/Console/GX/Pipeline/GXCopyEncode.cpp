#include "Platform/Console/GX/Pipeline/GXCopyEncode.h"
#include "Platform/Console/GX/GXRecord.h"

#include "Platform/Console/GX/GXRaster.h"
#include "Platform/Console/GX/Pipeline/GXPixel.h"
#include "Platform/Console/GX/Pipeline/GXSync.h"
#include "Platform/Console/GX/Pipeline/GXTexture.h"

namespace
{

struct Sample
{
    u32 c[4];
    u32 z;
};

// One source pixel after the vertical filter; rows outside the source rectangle repeat its edge.
Sample ReadFiltered(const GXCopyState& state, const GXEfbView& view, u32 x, u32 y, u32 top, u32 bottom, bool filter)
{
    Sample result{};
    result.z = GXEfbViewReadDepth(view, x, y);
    if (!filter)
    {
        GXColor c = GXEfbViewReadColor(view, x, y);
        result.c[0] = c.r;
        result.c[1] = c.g;
        result.c[2] = c.b;
        result.c[3] = c.a;
        return result;
    }
    const u8* vf = state.verticalFilter;
    u32 weights[3] = {u32(vf[0]) + vf[1], u32(vf[2]) + vf[3] + vf[4], u32(vf[5]) + vf[6]};
    u32 rows[3] = {y > top ? y - 1 : top, y, y + 1 < bottom ? y + 1 : bottom - 1};
    u32 sum[4] = {32, 32, 32, 32};
    for (u32 i = 0; i < 3; ++i)
    {
        GXColor c = GXEfbViewReadColor(view, x, rows[i]);
        sum[0] += weights[i] * c.r;
        sum[1] += weights[i] * c.g;
        sum[2] += weights[i] * c.b;
        sum[3] += weights[i] * c.a;
    }
    for (u32 i = 0; i < 4; ++i)
    {
        u32 v = sum[i] >> 6;
        result.c[i] = v > 255 ? 255 : v;
    }
    return result;
}

void Put16(u8* p, u32 v)
{
    p[0] = static_cast<u8>(v >> 8);
    p[1] = static_cast<u8>(v);
}

void Encode(u8* dest, u32 format, u32 width, u32 x, u32 y, const Sample& s)
{
    u32 tw = 0, th = 0, bytes = 0;
    GXTextureGetTileInfo(format, &tw, &th, &bytes);
    u32 tilesPerRow = (width + tw - 1) / tw;
    u8* tile = dest + ((y / th) * tilesPerRow + x / tw) * bytes;
    u32 px = x % tw, py = y % th;
    u32 r = s.c[0], g = s.c[1], b = s.c[2], a = s.c[3], z = s.z;
    switch (format)
    {
    case GX_TF_RGBA8:
    {
        u8* ar = tile + (py * 4 + px) * 2;
        ar[0] = static_cast<u8>(a);
        ar[1] = static_cast<u8>(r);
        ar[32] = static_cast<u8>(g);
        ar[33] = static_cast<u8>(b);
        break;
    }
    case GX_TF_Z24X8:
    {
        u8* xz = tile + (py * 4 + px) * 2;
        xz[0] = 0xFF;
        xz[1] = static_cast<u8>(z >> 16);
        xz[32] = static_cast<u8>(z >> 8);
        xz[33] = static_cast<u8>(z);
        break;
    }
    case GX_TF_RGB565:
        Put16(tile + (py * 4 + px) * 2, ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        break;
    case GX_TF_RGB5A3:
        if (a >= 0xE0)
            Put16(tile + (py * 4 + px) * 2, 0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
        else
            Put16(tile + (py * 4 + px) * 2, ((a >> 5) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
        break;
    case GX_TF_Z16:
        Put16(tile + (py * 4 + px) * 2, z >> 8);
        break;
    case GX_CTF_Z16L:
        Put16(tile + (py * 4 + px) * 2, z & 0xFFFF);
        break;
    case GX_CTF_RG8:
        tile[(py * 4 + px) * 2] = static_cast<u8>(r);
        tile[(py * 4 + px) * 2 + 1] = static_cast<u8>(g);
        break;
    case GX_CTF_GB8:
        tile[(py * 4 + px) * 2] = static_cast<u8>(g);
        tile[(py * 4 + px) * 2 + 1] = static_cast<u8>(b);
        break;
    case GX_TF_Z8:
        tile[py * 8 + px] = static_cast<u8>(z >> 16);
        break;
    case GX_CTF_Z8M:
        tile[py * 8 + px] = static_cast<u8>(z >> 8);
        break;
    case GX_CTF_Z8L:
        tile[py * 8 + px] = static_cast<u8>(z);
        break;
    case GX_CTF_A8:
        tile[py * 8 + px] = static_cast<u8>(a);
        break;
    case GX_CTF_R8:
        tile[py * 8 + px] = static_cast<u8>(r);
        break;
    case GX_CTF_G8:
        tile[py * 8 + px] = static_cast<u8>(g);
        break;
    case GX_CTF_B8:
        tile[py * 8 + px] = static_cast<u8>(b);
        break;
    default:
        break;
    }
}

bool IsDepthFormat(u32 format)
{
    return format == GX_TF_Z24X8 || format == GX_TF_Z16 || format == GX_TF_Z8 || format == GX_CTF_Z8M ||
           format == GX_CTF_Z8L || format == GX_CTF_Z16L;
}
} // namespace

void GXCopyEncodeResetState(GXCopyState* state)
{
    *state = GXCopyState{};
    state->dstFormat = GX_TF_RGBA8;
    state->clearColor = GXColor{0, 0, 0, 0};
    state->clearDepth = 0xFFFFFF;
    for (u32 i = 0; i < 12; ++i)
    {
        state->samplePattern[i][0] = 6;
        state->samplePattern[i][1] = 6;
    }
    static const u8 s_Identity[7] = {0, 0, 21, 22, 21, 0, 0};
    for (u32 i = 0; i < 7; ++i)
        state->verticalFilter[i] = s_Identity[i];
}

GXCopyState& GXCopyEncodeGetState()
{
    static GXCopyState s_State = []
    {
        GXCopyState state{};
        GXCopyEncodeResetState(&state);
        return state;
    }();
    return s_State;
}

bool GXCopyEncodeIsSupported(u32 format)
{
    switch (format)
    {
    case GX_TF_RGBA8:
    case GX_TF_RGB565:
    case GX_TF_RGB5A3:
    case GX_TF_Z24X8:
    case GX_TF_Z16:
    case GX_TF_Z8:
    case GX_CTF_A8:
    case GX_CTF_R8:
    case GX_CTF_G8:
    case GX_CTF_B8:
    case GX_CTF_RG8:
    case GX_CTF_GB8:
    case GX_CTF_Z8M:
    case GX_CTF_Z8L:
    case GX_CTF_Z16L:
        return true;
    default:
        return false;
    }
}

bool GXCopyEncodeCheckTexture(const GXCopyState& state, const void* dest)
{
    if (dest && GXCopyEncodeIsSupported(state.dstFormat))
        return true;
    GXSyncWarn(GX_WARN_SEVERE, 40, "GXCopyTex: no destination or unsupported copy format");
    return false;
}

void GXCopyEncodeTexture(const GXCopyState& state, const GXEfbView& view, void* dest, bool clear)
{
    if (!GXCopyEncodeCheckTexture(state, dest))
        return;
    if (!view.pColor || !view.pDepth || view.width == 0 || view.height == 0)
        return;
    // The source rectangle is limited to the frame buffer so a bad rectangle cannot read outside it.
    u32 left = state.srcLeft < view.width ? state.srcLeft : view.width - 1;
    u32 top = state.srcTop < view.height ? state.srcTop : view.height - 1;
    u32 right = left + state.srcWidth;
    u32 bottom = top + state.srcHeight;
    if (right > view.width)
        right = view.width;
    if (bottom > view.height)
        bottom = view.height;
    if (right <= left || bottom <= top)
        return;

    static const u8 s_Identity[7] = {0, 0, 21, 22, 21, 0, 0};
    bool filter = false;
    if (state.verticalFilterEnable && !IsDepthFormat(state.dstFormat))
        for (u32 i = 0; i < 7; ++i)
            filter = filter || state.verticalFilter[i] != s_Identity[i];

    u8* out = static_cast<u8*>(dest);
    u32 scale = state.boxFilter ? 2 : 1;
    for (u32 dy = 0; dy < state.dstHeight; ++dy)
    {
        for (u32 dx = 0; dx < state.dstWidth; ++dx)
        {
            Sample s{};
            u32 sum[5] = {};
            for (u32 by = 0; by < scale; ++by)
            {
                for (u32 bx = 0; bx < scale; ++bx)
                {
                    u32 x = left + dx * scale + bx;
                    u32 y = top + dy * scale + by;
                    x = x < right ? x : right - 1;
                    y = y < bottom ? y : bottom - 1;
                    Sample one = ReadFiltered(state, view, x, y, top, bottom, filter);
                    for (u32 i = 0; i < 4; ++i)
                        sum[i] += one.c[i];
                    sum[4] += one.z;
                }
            }
            u32 count = scale * scale;
            for (u32 i = 0; i < 4; ++i)
                s.c[i] = (sum[i] + count / 2) / count;
            s.z = (sum[4] + count / 2) / count;
            Encode(out, state.dstFormat, state.dstWidth, dx, dy, s);
        }
    }
    GXSyncCount(GXSyncCounter_CopyClocks, static_cast<u32>(state.dstWidth) * state.dstHeight);

    if (clear)
        GXCopyEncodeClear(state, view, left, top, right, bottom);
}

void GXCopyEncodeClear(const GXCopyState& state, const GXEfbView& view, u32 left, u32 top, u32 right, u32 bottom)
{
    // Packed once in the current pixel format; the clear bypasses blending and dither but keeps the colour, alpha
    // and depth update masks, which is why a resolve turns alpha and depth update on around its copy.
    const GXPixelState& pixel = GXPixelGetState();
    u32 colorWord = GXEfbPackColor(view.format, state.clearColor);
    u32 colorMask = view.format == GXEfbFormat_RGBA6_Z24 ? 0xFFFFC0u : 0xFFFFFFu;
    u32 alphaMask = view.format == GXEfbFormat_RGBA6_Z24 ? 0x00003Fu : 0u;
    u32 writeMask = (pixel.colorUpdate ? colorMask : 0u) | (pixel.alphaUpdate ? alphaMask : 0u);
    for (u32 y = top; y < bottom; ++y)
    {
        for (u32 x = left; x < right; ++x)
        {
            u32& word = view.pColor[y * view.stride + x];
            word = (word & ~writeMask & 0xFFFFFFu) | (colorWord & writeMask);
            if (pixel.zUpdate)
                GXEfbViewWriteDepth(view, x, y, state.clearDepth);
        }
    }
    GXSyncCount(GXSyncCounter_ClearPixelsIn, (right - left) * (bottom - top));
}

void GXSetTexCopySrc(u16 left, u16 top, u16 width, u16 height)
{
    GXTraceCall("GXSetTexCopySrc");
    GX_RECORD(GXSetTexCopySrc, left, top, width, height);
    GXCopyState& s = GXCopyEncodeGetState();
    s.srcLeft = left;
    s.srcTop = top;
    s.srcWidth = width;
    s.srcHeight = height;
}

void GXSetTexCopyDst(u16 width, u16 height, GXTexFmt format, u8 boxFilter)
{
    GXTraceCall("GXSetTexCopyDst");
    GX_RECORD(GXSetTexCopyDst, width, height, format, boxFilter);
    GXCopyState& s = GXCopyEncodeGetState();
    s.dstWidth = width;
    s.dstHeight = height;
    s.dstFormat = format;
    s.boxFilter = boxFilter ? 1 : 0;
    if (!GXCopyEncodeIsSupported(format))
        GXSyncWarn(GX_WARN_SEVERE, 41, "GXSetTexCopyDst: unsupported copy format");
}

void GXCopyTex(void* dest, u8 clear)
{
    GX_RECORD(GXCopyTex, dest, clear);
    GXRasterTimeScope time;
    GXTraceCall("GXCopyTex");
    const GXEfbView* view = GXPixelGetEfb();
    if (!view)
    {
        GXSyncWarn(GX_WARN_SEVERE, 42, "GXCopyTex: no frame buffer bound");
        return;
    }
    // Without the raster the copy is only checked: the destination and the EFB keep what they held.
    if (!GXRasterIsEnabled())
    {
        GXCopyEncodeCheckTexture(GXCopyEncodeGetState(), dest);
        return;
    }
    GXCopyEncodeTexture(GXCopyEncodeGetState(), *view, dest, clear != 0);
}
