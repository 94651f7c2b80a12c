/*
 * Copies a rectangle of the EFB to an external buffer as YUV 4:2:2, with vertical scaling, an
 * optional vertical filter and gamma. The setters mostly just store state in g_GX; GXCopyDisp
 * checks it, gathers it into one job and has bands of lines converted. Queued drawing is flushed
 * before the copy, and the source is cleared only after it has been read. The scale queries use
 * the same step arithmetic as the copy, so their line counts agree with it before the destination
 * height limits them.
 */
#include "Platform/Console/GX/GXEfb.h"
#include "Platform/Console/GX/GXRecord.h"
#include "Platform/Console/GX/GXRaster.h"
#include "Platform/Console/GX/Pipeline/GXPixel.h"
#include "Platform/Console/GX/VI.h"

#include <cmath>
#include <cstring>

namespace
{
// Lines of the external buffer for `efbHeight` source lines at a step of `step`/256 source lines
// per external line (the copy unit's 8.8 fixed-point vertical scale).
u32 LinesForStep(u32 efbHeight, u32 step)
{
    if (efbHeight == 0 || step == 0)
        return 0;
    // Counts the lines j whose position j * step does not pass the start of the last source row:
    // 480 rows give 480 lines at step 256 and 479 * 256 / 128 + 1 = 959 at step 128.
    return ((efbHeight - 1) * 256) / step + 1;
}

u32 StepForScale(f32 yScale)
{
    // Scales below 1 and NaN both end up here as no scaling, since the copy never shrinks
    // vertically.
    if (!(yScale >= 1.0f))
        return 256;
    u32 step = (u32)std::floor(256.0f / yScale + 0.5f);
    // A scale of 1000 would round to step 0, which LinesForStep treats as no lines at all; the
    // lower bound keeps it at 1.
    return step < 1 ? 1 : (step > 256 ? 256 : step);
}

u8 s_GammaTable[3][256];
bool s_GammaReady = false;

void BuildGamma()
{
    const f32 exponents[3] = {1.0f, 1.0f / 1.7f, 1.0f / 2.2f};
    for (u32 g = 0; g < 3; ++g)
    {
        for (u32 i = 0; i < 256; ++i)
        {
            f32 v = std::pow((f32)i / 255.0f, exponents[g]) * 255.0f + 0.5f;
            // Row 0 is stored as an exact identity instead of going through the float result. In
            // row 2 an input of 128 becomes 186.
            s_GammaTable[g][i] = g == 0 ? (u8)i : (u8)(v >= 255.0f ? 255 : (u32)v);
        }
    }
    s_GammaReady = true;
}

// One copy's settings, only read by the bands that share it. `stride` is the destination line
// length in pixels, `width` the number of pixels converted per line.
struct DisplayLines
{
    const GXEfbView* pView;
    GXEfbFormat format;
    u8* pOut;
    u32 left, top, srcW, srcH, stride, width, step;
    const u8* gamma;
    bool filter;
    u32 weightUp, weightMid, weightDown;
};

// External-buffer lines [j0, j1): each reads the source rows around its own, so bands of lines are independent.
void CopyLines(u32 j0, u32 j1, void* ctx)
{
    const DisplayLines& job = *static_cast<const DisplayLines*>(ctx);
    const GXEfbView& view = *job.pView;
    const u32 width = job.width, srcH = job.srcH;
    static thread_local u8 s_Line[GX_EFB_WIDTH][3];
    // Each source row is decoded once into a small cache: the filter's seven taps fall on three rows
    // (above, at, below), so their weights add per row and the sums stay exactly the same.
    static thread_local GXColor s_Rows[3][GX_EFB_WIDTH];
    // The row cache outlives this call and may hold pixels of an earlier copy, so each band starts
    // with no row marked as present.
    s32 rowIndex[3] = {-1, -1, -1};
    auto row = [&](s32 ly) -> const GXColor*
    {
        // Rows beyond the rectangle repeat its edge: the filter reads row 0 in place of row -1.
        ly = ly < 0 ? 0 : (ly >= (s32)srcH ? (s32)srcH - 1 : ly);
        for (u32 i = 0; i < 3; ++i)
            if (rowIndex[i] == ly)
                return s_Rows[i];
        // Replace the row furthest from this one: rows are asked for in increasing order.
        u32 slot = 0;
        for (u32 i = 1; i < 3; ++i)
            if (rowIndex[i] < rowIndex[slot])
                slot = i;
        rowIndex[slot] = ly;
        const u32* words = view.pColor + (size_t)(job.top + (u32)ly) * view.stride + job.left;
        for (u32 x = 0; x < width; ++x)
            s_Rows[slot][x] = GXEfbUnpackColor(job.format, words[x]);
        return s_Rows[slot];
    };
    const u8* gamma = job.gamma;
    const u32 weightUp = job.weightUp, weightMid = job.weightMid, weightDown = job.weightDown;
    for (u32 j = j0; j < j1; ++j)
    {
        u32 sy = (j * job.step) >> 8;
        if (job.filter)
        {
            // All three pointers must stay valid together. Asked for in rising order, a miss
            // replaces the lowest row held, so loading `down` leaves `up` and `mid` alone.
            const GXColor* up = row((s32)sy - 1);
            const GXColor* mid = row((s32)sy);
            const GXColor* down = row((s32)sy + 1);
            for (u32 x = 0; x < width; ++x)
            {
                u32 acc[3] = {up[x].r * weightUp + mid[x].r * weightMid + down[x].r * weightDown,
                              up[x].g * weightUp + mid[x].g * weightMid + down[x].g * weightDown,
                              up[x].b * weightUp + mid[x].b * weightMid + down[x].b * weightDown};
                for (u32 i = 0; i < 3; ++i)
                {
                    // Weights count in 64ths, with 32 added to round: a flat 200 under weights
                    // summing to 64 gives (12800 + 32) >> 6 = 200. Larger sums can pass 255, hence
                    // the cap before the table lookup.
                    acc[i] = (acc[i] + 32) >> 6;
                    s_Line[x][i] = gamma[acc[i] > 255 ? 255 : acc[i]];
                }
            }
        }
        else
        {
            const GXColor* mid = row((s32)sy);
            for (u32 x = 0; x < width; ++x)
            {
                s_Line[x][0] = gamma[mid[x].r];
                s_Line[x][1] = gamma[mid[x].g];
                s_Line[x][2] = gamma[mid[x].b];
            }
        }
        u8* dst = job.pOut + (size_t)j * job.stride * 2;
        for (u32 x = 0; x < width; x += 2)
        {
            const u8* a = s_Line[x];
            // An odd last pixel is paired with itself. Only its Y and U are written, so the line
            // never runs past `width` pixels.
            const u8* b = x + 1 < width ? s_Line[x + 1] : s_Line[x];
            s32 r = (a[0] + b[0] + 1) >> 1, g = (a[1] + b[1] + 1) >> 1, bl = (a[2] + b[2] + 1) >> 1;
            // BT.601 studio range; the offsets keep every intermediate positive before the shift.
            dst[x * 2 + 0] = (u8)(((66 * a[0] + 129 * a[1] + 25 * a[2] + 128) >> 8) + 16);
            // The chroma weights cancel for grey (-38 - 74 + 112 = 0), leaving the neutral value
            // 128.
            dst[x * 2 + 1] = (u8)(((-38 * r - 74 * g + 112 * bl + 128 + (128 << 8)) >> 8));
            if (x + 1 < width)
            {
                dst[x * 2 + 2] = (u8)(((66 * b[0] + 129 * b[1] + 25 * b[2] + 128) >> 8) + 16);
                dst[x * 2 + 3] = (u8)(((112 * r - 94 * g - 18 * bl + 128 + (128 << 8)) >> 8));
            }
        }
    }
}
} // namespace

void GXSetDispCopySrc(u16 left, u16 top, u16 wd, u16 ht)
{
    GX_RECORD(GXSetDispCopySrc, left, top, wd, ht);
    g_GX.dispSrcLeft = left;
    g_GX.dispSrcTop = top;
    g_GX.dispSrcWidth = wd;
    g_GX.dispSrcHeight = ht;
}

void GXSetDispCopyDst(u16 wd, u16 ht)
{
    GX_RECORD(GXSetDispCopyDst, wd, ht);
    g_GX.dispDstWidth = wd;
    g_GX.dispDstHeight = ht;
}

void GXSetDispCopyFrame2Field(u32) {}

void GXSetDispCopyGamma(GXGamma gamma)
{
    GX_RECORD(GXSetDispCopyGamma, gamma);
    // The value later picks a row of the three-row gamma table, so an unknown one is refused and
    // the previous setting stays.
    if (GXEnumWord(gamma) > GX_GM_2_2)
    {
        GXWarn(62, "GXSetDispCopyGamma: unknown gamma %u", GXEnumWord(gamma));
        return;
    }
    g_GX.gamma = gamma;
}

u32 GXSetDispCopyYScale(f32 vscale)
{
    GX_RECORD(GXSetDispCopyYScale, vscale);
    g_GX.dispYScaleStep = StepForScale(vscale);
    // The count uses the source height stored at this moment, so GXSetDispCopySrc has to come
    // first for the result to match the copy.
    return LinesForStep(g_GX.dispSrcHeight, g_GX.dispYScaleStep);
}

f32 GXGetYScaleFactor(u16 efbHeight, u16 xfbHeight)
{
    if (efbHeight == 0 || xfbHeight <= efbHeight)
        return 1.0f;
    // The largest step that still reaches the wanted line count.
    for (u32 step = 256; step >= 1; --step)
    {
        // For 448 rows and 480 wanted lines, step 239 gives 479 and step 238 gives 481, so the
        // scale returned is 256 / 238. StepForScale turns that back into 238.
        if (LinesForStep(efbHeight, step) >= xfbHeight)
            return 256.0f / (f32)step;
    }
    return 256.0f;
}

u16 GXGetNumXfbLines(u16 efbHeight, f32 yScale)
{
    return (u16)LinesForStep(efbHeight, StepForScale(yScale));
}

void GXCopyDisp(void* dest, BOOL clear)
{
    GX_RECORD(GXCopyDisp, dest, clear);
    GXRasterTimeScope time;
    GXRasterFlush();
    if (!s_GammaReady)
        BuildGamma();
    u32 srcW = g_GX.dispSrcWidth;
    u32 srcH = g_GX.dispSrcHeight;
    u32 left = g_GX.dispSrcLeft, top = g_GX.dispSrcTop;
    // The 16-bit settings were widened first, so these sums cannot wrap. A refused copy neither
    // clears the EFB nor notifies the video interface.
    if (left + srcW > (u32)GX_EFB_WIDTH || top + srcH > (u32)GX_EFB_HEIGHT)
    {
        GXWarn(60, "GXCopyDisp: source %u,%u %ux%u leaves the EFB", left, top, srcW, srcH);
        return;
    }
    if (!dest)
    {
        GXWarn(61, "GXCopyDisp: null destination");
        return;
    }
    u32 stride = g_GX.dispDstWidth;
    u32 lines = LinesForStep(srcH, g_GX.dispYScaleStep);
    // A destination height of 0 sets no limit.
    if (g_GX.dispDstHeight && lines > g_GX.dispDstHeight)
        lines = g_GX.dispDstHeight;
    // Without the raster the copy is only checked: the frame buffer and the EFB keep what they held,
    // and the video interface still sees a frame.
    if (!GXRasterIsEnabled())
    {
        VINoteFrameBufferWrite(dest, stride, lines);
        return;
    }
    const GXCopyState& copy = GXCopyEncodeGetState();
    // The initialisers must follow the field order of DisplayLines. The smaller of source width
    // and stride keeps a line from spilling into the next, and the seven filter taps fold into 2 +
    // 3 + 2 for the rows above, at and below.
    DisplayLines job{GXEfbGetView(),
                     (GXEfbFormat)g_GX.pixelFmt,
                     (u8*)dest,
                     left,
                     top,
                     srcW,
                     srcH,
                     stride,
                     srcW < stride ? srcW : stride,
                     g_GX.dispYScaleStep,
                     s_GammaTable[g_GX.gamma],
                     copy.verticalFilterEnable != 0,
                     (u32)copy.verticalFilter[0] + copy.verticalFilter[1],
                     (u32)copy.verticalFilter[2] + copy.verticalFilter[3] + copy.verticalFilter[4],
                     (u32)copy.verticalFilter[5] + copy.verticalFilter[6]};
    GXRasterParallelRows(lines, 8, &CopyLines, &job);
    // Clearing any earlier would wipe pixels that the lines still have to read.
    if (clear)
        GXCopyEncodeClear(copy, *GXEfbGetView(), left, top, left + srcW, top + srcH);
    VINoteFrameBufferWrite(dest, stride, lines);
}
