/*
 * Copies a rectangle of the embedded frame buffer into a tiled texture and can clear that
 * rectangle afterwards. GXSetTexCopySrc and GXSetTexCopyDst fill one shared state, which GXCopyTex
 * reads, so they have to come first. GXCopyEncodeTexture clips the rectangle, picks the EncodeRows
 * instance for the format and hands it bands of tile rows in parallel. Each texel is read directly
 * or through SampleAt, then written by Encode.
 */
#include "Platform/Console/GX/Pipeline/GXCopyEncode.h"
#include "Platform/Console/GX/GXRecord.h"

#include "Platform/Console/GX/GXRaster.h"
#include "Platform/Console/GX/Pipeline/GXPixel.h"
#include "Platform/Console/GX/Pipeline/GXSync.h"
#include "Platform/Console/GX/Pipeline/GXTexture.h"
#include "Platform/Console/GX/Pipeline/GXVector.h"

namespace
{

// Colour as r, g, b, a in 0 to 255 and a 24-bit depth, held in wide integers so that sums need no
// conversion.
struct Sample
{
    u32 c[4];
    u32 z;
};

// One source pixel after the vertical filter; rows outside the source rectangle repeat its edge.
Sample ReadFiltered(const GXCopyState& state, const GXEfbView& view, u32 x, u32 y, u32 top, u32 bottom, bool filter)
{
    Sample result{};
    // Depth is taken from row y alone; the filter applies only to colour.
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
    // Seven taps fold into three rows: two for the row above, three for row y, two for the row
    // below. The weights are in 64ths, so 0, 0, 21, 22, 21, 0, 0 becomes 0, 64, 0 and changes
    // nothing.
    u32 weights[3] = {u32(vf[0]) + vf[1], u32(vf[2]) + vf[3] + vf[4], u32(vf[5]) + vf[6]};
    // Expects top <= y < bottom. On the first row the row above is the row itself.
    u32 rows[3] = {y > top ? y - 1 : top, y, y + 1 < bottom ? y + 1 : bottom - 1};
    // Starting at 32, half of 64, makes the shift below round to nearest: 64 * 200 + 32 = 12832,
    // and 12832 >> 6 = 200.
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
        // Weights that add up to more than 64 can push a bright channel past 255.
        result.c[i] = v > 255 ? 255 : v;
    }
    return result;
}

// Texture words are big-endian, whatever the host order.
void Put16(u8* p, u32 v)
{
    p[0] = static_cast<u8>(v >> 8);
    p[1] = static_cast<u8>(v);
}

// One texel at (px, py) of its tile.
template <u32 Format> inline void Encode(u8* tile, u32 px, u32 py, const Sample& s)
{
    u32 r = s.c[0], g = s.c[1], b = s.c[2], a = s.c[3], z = s.z;
    // Format is a template constant, so each instance is left with a single case and no test per
    // texel.
    switch (Format)
    {
    case GX_TF_RGBA8:
    {
        // A 64-byte tile holds alpha and red for its 4 x 4 texels in the first 32 bytes, green and
        // blue in the second. Texel (1, 2) has offset 18: its alpha is at 18, red at 19, green at
        // 50 and blue at 51.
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
        // Same split as GX_TF_RGBA8, with the unused byte set to 0xFF where alpha would be.
        xz[0] = 0xFF;
        xz[1] = static_cast<u8>(z >> 16);
        xz[32] = static_cast<u8>(z >> 8);
        xz[33] = static_cast<u8>(z);
        break;
    }
    case GX_TF_RGB565:
        // Keeps the top 5, 6 and 5 bits: (255, 128, 0) becomes 0xFC00.
        Put16(tile + (py * 4 + px) * 2, ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        break;
    case GX_TF_RGB5A3:
        // The top bit chooses the layout. From 0xE0 up, alpha would round down to the full 3-bit
        // value 7 anyway, so the texel is stored opaque with 5 bits a channel. Below that it gets
        // 3 bits of alpha and 4 a channel: alpha 0x80 is stored as 4.
        if (a >= 0xE0)
            Put16(tile + (py * 4 + px) * 2, 0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
        else
            Put16(tile + (py * 4 + px) * 2, ((a >> 5) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
        break;
    case GX_TF_Z16:
        // The upper 16 bits of the depth: 0x123456 is stored as 0x1234, while GX_CTF_Z16L stores
        // 0x3456.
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
        // One-byte formats use tiles 8 texels wide. Depth 0x123456 gives 0x12 here, 0x34 in
        // GX_CTF_Z8M and 0x56 in GX_CTF_Z8L.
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

// Decides both which word EncodeRows reads and whether the vertical filter can apply, so a new
// depth format must be added here too.
constexpr bool IsDepthFormat(u32 format)
{
    return format == GX_TF_Z24X8 || format == GX_TF_Z16 || format == GX_TF_Z8 || format == GX_CTF_Z8M ||
           format == GX_CTF_Z8L || format == GX_CTF_Z16L;
}

// Shared by the bands, which only read it. It borrows the state and view, so both must outlive the
// copy.
struct CopyJob
{
    const GXCopyState* pState;
    const GXEfbView* pView;
    u8* pOut;
    // The clipped source rectangle; right and bottom are exclusive.
    u32 left, top, right, bottom;
    bool filter;
    u32 tw, th, tileBytes, tilesPerRow;
};

// The destination texel (dx, dy): the average of its 2 x 2 block with the box filter, else its one source pixel.
Sample SampleAt(const CopyJob& job, u32 dx, u32 dy)
{
    const GXCopyState& state = *job.pState;
    u32 scale = state.boxFilter ? 2 : 1;
    Sample s{};
    u32 sum[5] = {};
    for (u32 by = 0; by < scale; ++by)
    {
        for (u32 bx = 0; bx < scale; ++bx)
        {
            u32 x = job.left + dx * scale + bx;
            u32 y = job.top + dy * scale + by;
            // Texels that fall outside the source repeat its last column and row: with right at
            // 640, x = 640 reads 639. A destination larger than the source is filled this way.
            x = x < job.right ? x : job.right - 1;
            y = y < job.bottom ? y : job.bottom - 1;
            Sample one = ReadFiltered(state, *job.pView, x, y, job.top, job.bottom, job.filter);
            for (u32 i = 0; i < 4; ++i)
                sum[i] += one.c[i];
            sum[4] += one.z;
        }
    }
    u32 count = scale * scale;
    // Rounds to nearest: a sum of 10 over 4 pixels gives (10 + 2) / 4 = 3. With one pixel, count /
    // 2 is 0 and the value passes unchanged.
    for (u32 i = 0; i < 4; ++i)
        s.c[i] = (sum[i] + count / 2) / count;
    s.z = (sum[4] + count / 2) / count;
    return s;
}

// Destination rows [dy0, dy1), whole rows of tiles, in format `Format`. An unfiltered copy of one source pixel
// per texel reads only the word (colour or depth) the format stores.
template <u32 Format> void EncodeRows(u32 dy0, u32 dy1, void* ctx)
{
    const CopyJob& job = *static_cast<const CopyJob*>(ctx);
    const GXCopyState& state = *job.pState;
    const GXEfbView& view = *job.pView;
    const bool direct = !job.filter;
    const u32 scale = state.boxFilter ? 2 : 1;
    constexpr bool kDepth = IsDepthFormat(Format);
    for (u32 dy = dy0; dy < dy1; ++dy)
    {
        u8* tileRow = job.pOut + (dy / job.th) * job.tilesPerRow * job.tileBytes;
        u32 py = dy % job.th;
        u32 y = job.top + dy * scale;
        // The shortcuts below do no clamping, so they need all source rows of the texel inside the
        // rectangle; the column is tested for each texel.
        bool rowDirect = direct && y + scale <= job.bottom;
        for (u32 dx = 0; dx < state.dstWidth; ++dx)
        {
            u8* tile = tileRow + (dx / job.tw) * job.tileBytes;
            u32 x = job.left + dx * scale;
            Sample s{};
            if (rowDirect && scale == 2 && x + 2 <= job.right)
            {
                // A whole 2 x 2 block inside the source: its average, rounded as SampleAt rounds it.
                if (kDepth)
                {
                    // Four 24-bit depths add up to less than 2^26, so the sum cannot overflow.
                    u32 z = GXEfbViewReadDepth(view, x, y) + GXEfbViewReadDepth(view, x + 1, y) +
                            GXEfbViewReadDepth(view, x, y + 1) + GXEfbViewReadDepth(view, x + 1, y + 1);
                    s.z = (z + 2) / 4;
                }
                else
                {
                    GXColor c[4] = {GXEfbViewReadColor(view, x, y), GXEfbViewReadColor(view, x + 1, y),
                                    GXEfbViewReadColor(view, x, y + 1), GXEfbViewReadColor(view, x + 1, y + 1)};
                    s.c[0] = (u32(c[0].r) + c[1].r + c[2].r + c[3].r + 2) / 4;
                    s.c[1] = (u32(c[0].g) + c[1].g + c[2].g + c[3].g + 2) / 4;
                    s.c[2] = (u32(c[0].b) + c[1].b + c[2].b + c[3].b + 2) / 4;
                    s.c[3] = (u32(c[0].a) + c[1].a + c[2].a + c[3].a + 2) / 4;
                }
            }
            else if (rowDirect && scale == 1 && x < job.right)
            {
                if (kDepth)
                {
                    s.z = GXEfbViewReadDepth(view, x, y);
                }
                else
                {
                    GXColor c = GXEfbViewReadColor(view, x, y);
                    s.c[0] = c.r;
                    s.c[1] = c.g;
                    s.c[2] = c.b;
                    s.c[3] = c.a;
                }
            }
            else
            {
                // The general path covers the vertical filter and texels at or past the source
                // edge.
                s = SampleAt(job, dx, dy);
            }
            Encode<Format>(tile, dx % job.tw, py, s);
        }
    }
}

// Must list the same formats as GXCopyEncodeIsSupported: GXCopyEncodeTexture calls the result
// without a null test, relying on that earlier check.
GXRowJob RowsFor(u32 format)
{
    switch (format)
    {
    case GX_TF_RGBA8:
        return &EncodeRows<GX_TF_RGBA8>;
    case GX_TF_Z24X8:
        return &EncodeRows<GX_TF_Z24X8>;
    case GX_TF_RGB565:
        return &EncodeRows<GX_TF_RGB565>;
    case GX_TF_RGB5A3:
        return &EncodeRows<GX_TF_RGB5A3>;
    case GX_TF_Z16:
        return &EncodeRows<GX_TF_Z16>;
    case GX_CTF_Z16L:
        return &EncodeRows<GX_CTF_Z16L>;
    case GX_CTF_RG8:
        return &EncodeRows<GX_CTF_RG8>;
    case GX_CTF_GB8:
        return &EncodeRows<GX_CTF_GB8>;
    case GX_TF_Z8:
        return &EncodeRows<GX_TF_Z8>;
    case GX_CTF_Z8M:
        return &EncodeRows<GX_CTF_Z8M>;
    case GX_CTF_Z8L:
        return &EncodeRows<GX_CTF_Z8L>;
    case GX_CTF_A8:
        return &EncodeRows<GX_CTF_A8>;
    case GX_CTF_R8:
        return &EncodeRows<GX_CTF_R8>;
    case GX_CTF_G8:
        return &EncodeRows<GX_CTF_G8>;
    case GX_CTF_B8:
        return &EncodeRows<GX_CTF_B8>;
    default:
        return nullptr;
    }
}

// Values packed once for the whole clear. keep marks the bits of the old colour word that stay,
// and colorWord has those bits already cleared so the two can be joined with OR.
struct ClearJob
{
    const GXEfbView* pView;
    u32 left, right, top;
    u32 keep, colorWord, depthWord;
    bool depth;
};

// y0 and y1 count from the top of the rectangle, not of the frame buffer.
void ClearRows(u32 y0, u32 y1, void* ctx)
{
    const ClearJob& job = *static_cast<const ClearJob*>(ctx);
    const GXEfbView& view = *job.pView;
    u32 n = job.right - job.left;
    for (u32 y = job.top + y0; y < job.top + y1; ++y)
    {
        u32* color = view.pColor + y * view.stride + job.left;
        u32* depth = view.pDepth + y * view.stride + job.left;
        u32 i = 0;
#if GX_HAS_VECTOR
        const GXU32x4 keep = GXSplat4(job.keep), word = GXSplat4(job.colorWord), z = GXSplat4(job.depthWord);
        for (; i + 4 <= n; i += 4)
        {
            GXStore4(color + i, (GXLoad4(color + i) & keep) | word);
            if (job.depth)
                GXStore4(depth + i, z);
        }
#endif
        // Finishes what the groups of four leave over: a width of 10 takes two groups and two
        // single pixels. Without vector support it does the whole row.
        for (; i < n; ++i)
        {
            color[i] = (color[i] & job.keep) | job.colorWord;
            if (job.depth)
                depth[i] = job.depthWord;
        }
    }
}
} // namespace

void GXCopyEncodeResetState(GXCopyState* state)
{
    *state = GXCopyState{};
    state->dstFormat = GX_TF_RGBA8;
    state->clearColor = GXColor{0, 0, 0, 0};
    // The largest 24-bit depth.
    state->clearDepth = 0xFFFFFF;
    for (u32 i = 0; i < 12; ++i)
    {
        state->samplePattern[i][0] = 6;
        state->samplePattern[i][1] = 6;
    }
    // The middle three taps add up to 64 and all belong to row y, so the filter passes colours
    // through. GXCopyEncodeTexture compares against the same seven values.
    static const u8 s_Identity[7] = {0, 0, 21, 22, 21, 0, 0};
    for (u32 i = 0; i < 7; ++i)
        state->verticalFilter[i] = s_Identity[i];
}

// The one copy state, built on first use. Callers get a reference, so the setters change it in
// place.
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

// Also called on its own by GXCopyTex when the raster is off, so a bad copy still warns.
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
    // An origin outside the buffer is moved to its last pixel: srcTop 600 in a buffer 528 high
    // becomes 527, leaving at most one row to copy.
    u32 top = state.srcTop < view.height ? state.srcTop : view.height - 1;
    u32 right = left + state.srcWidth;
    u32 bottom = top + state.srcHeight;
    if (right > view.width)
        right = view.width;
    if (bottom > view.height)
        bottom = view.height;
    // An empty source rectangle ends the call here, so the clear is skipped as well.
    if (right <= left || bottom <= top)
        return;

    static const u8 s_Identity[7] = {0, 0, 21, 22, 21, 0, 0};
    // The filter is switched on only when it would change something. Identity weights give the
    // same colours, and leaving it off keeps the direct path in EncodeRows open.
    bool filter = false;
    if (state.verticalFilterEnable && !IsDepthFormat(state.dstFormat))
        for (u32 i = 0; i < 7; ++i)
            filter = filter || state.verticalFilter[i] != s_Identity[i];

    CopyJob job{&state, &view, static_cast<u8*>(dest), left, top, right, bottom, filter, 0, 0, 0, 0};
    GXTextureGetTileInfo(state.dstFormat, &job.tw, &job.th, &job.tileBytes);
    // Rounds up to whole tiles: 10 texels in tiles 4 wide take 3. This sets the distance between
    // tile rows in the output.
    job.tilesPerRow = (state.dstWidth + job.tw - 1) / job.tw;
    // Bands of whole tile rows, so no two threads write one tile.
    struct Tiles
    {
        // The row callback captures nothing, so the job and the chosen function travel through its
        // context pointer.
        const CopyJob* pJob;
        GXRowJob rows;
    } tiles{&job, RowsFor(state.dstFormat)};
    u32 tileRows = (state.dstHeight + job.th - 1) / job.th;
    GXRasterParallelRows(
        tileRows, 2,
        [](u32 begin, u32 end, void* ctx)
        {
            const Tiles& t = *static_cast<const Tiles*>(ctx);
            // Bands are counted in tile rows and turned into texel rows here. With height 10 and
            // tiles 4 high, the last band would end at 12 and is cut to 10, so the spare rows of
            // the last tiles are not written.
            u32 last = end * t.pJob->th;
            t.rows(begin * t.pJob->th, last < t.pJob->pState->dstHeight ? last : t.pJob->pState->dstHeight,
                   const_cast<CopyJob*>(t.pJob));
        },
        &tiles);
    GXSyncCount(GXSyncCounter_CopyClocks, static_cast<u32>(state.dstWidth) * state.dstHeight);

    // Comes after the encoding because it overwrites the pixels just read. It gets the clipped
    // rectangle.
    if (clear)
        GXCopyEncodeClear(state, view, left, top, right, bottom);
}

// Does no clipping: the rectangle must already lie inside the view, with left <= right and top <=
// bottom.
void GXCopyEncodeClear(const GXCopyState& state, const GXEfbView& view, u32 left, u32 top, u32 right, u32 bottom)
{
    // Packed once in the current pixel format; the clear bypasses blending and dither but keeps the colour, alpha
    // and depth update masks, which is why a resolve turns alpha and depth update on around its copy.
    const GXPixelState& pixel = GXPixelGetState();
    u32 colorWord = GXEfbPackColor(view.format, state.clearColor);
    // In RGBA6 the low 6 bits of the 24-bit word are alpha and the upper 18 are colour. Other
    // formats have no alpha bits to protect.
    u32 colorMask = view.format == GXEfbFormat_RGBA6_Z24 ? 0xFFFFC0u : 0xFFFFFFu;
    u32 alphaMask = view.format == GXEfbFormat_RGBA6_Z24 ? 0x00003Fu : 0u;
    // RGBA6 with colour update on and alpha update off gives 0xFFFFC0, so ClearRows keeps 0x00003F
    // of each old word.
    u32 writeMask = (pixel.colorUpdate ? colorMask : 0u) | (pixel.alphaUpdate ? alphaMask : 0u);
    ClearJob job{&view,
                 left,
                 right,
                 top,
                 ~writeMask & 0xFFFFFFu,
                 colorWord & writeMask,
                 GXEfbPackDepth(view.format, state.clearDepth),
                 pixel.zUpdate != 0};
    GXRasterParallelRows(bottom - top, 8, &ClearRows, &job);
    GXSyncCount(GXSyncCounter_ClearPixelsIn, (right - left) * (bottom - top));
}

void GXSetTexCopySrc(u16 left, u16 top, u16 width, u16 height)
{
    GXTraceCall("GXSetTexCopySrc");
    GX_RECORD(GXSetTexCopySrc, left, top, width, height);
    // Stored unchecked; the rectangle is clipped when a copy runs, against the frame buffer bound
    // then.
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
    // Only warns: the format is stored anyway, and GXCopyEncodeCheckTexture refuses it at each
    // copy until another is set.
    if (!GXCopyEncodeIsSupported(format))
        GXSyncWarn(GX_WARN_SEVERE, 41, "GXSetTexCopyDst: unsupported copy format");
}

void GXCopyTex(void* dest, u8 clear)
{
    GX_RECORD(GXCopyTex, dest, clear);
    GXRasterTimeScope time;
    GXTraceCall("GXCopyTex");
    GXRasterFlush();
    const GXEfbView* view = GXPixelGetEfb();
    // With no frame buffer bound the destination stays untouched, and no clear takes place.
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
