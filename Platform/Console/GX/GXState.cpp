/*
 * Holds the shared graphics state g_GX, the setters that write the viewport, scissor, clip, cull
 * and pixel format part of it, and the table of video modes. Setters that change state first offer
 * the call to the recorder and then store the values; they draw nothing themselves. GXInit flushes
 * the rasteriser, resets the state and the frame buffer to match it, and only then lets a
 * recording begin. Bad enum values are reported through GXWarn and leave the old state in place.
 */
#include "Platform/Console/GX/GXState.h"
#include "Platform/Console/GX/GXRecord.h"
#include "Platform/Console/GX/Pipeline/GXSync.h"

#include "Platform/Console/GX/GXEfb.h"
#include "Platform/Console/GX/GXRaster.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

// GXStateReset clears this with memset, so it must stay plain data: no members with constructors
// or owned memory.
GXContext g_GX;

namespace
{
GXFifoObj s_Fifo;

// Writes a 3x4 identity into rows first to first + 2; the caller must make sure all three rows
// exist.
void IdentityRows(f32 (*rows)[4], u32 first)
{
    for (u32 r = 0; r < 3; ++r)
    {
        for (u32 c = 0; c < 4; ++c)
            rows[first + r][c] = r == c ? 1.0f : 0.0f;
    }
}
} // namespace

void GXWarn(u32 id, const char* fmt, ...)
{
    // Geometry may run on the raster threads: one report at a time.
    static std::mutex s_Mutex;
    // The lock is held through GXSyncWarn and std::mutex is not recursive, so nothing reached from
    // there may call GXWarn again on the same thread.
    std::lock_guard<std::mutex> lock(s_Mutex);
    char text[256];
    va_list args;
    va_start(args, fmt);
    // Longer messages are cut to 255 characters plus the terminator.
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    GXSyncWarn(GX_WARN_SEVERE, id, text);
}

void GXStateReset()
{
    // Must come first: the code below sets mainly the non-zero defaults and relies on zeros
    // elsewhere, such as proj[1] and proj[3].
    std::memset(&g_GX, 0, sizeof(g_GX));
    for (u32 r = 0; r < 64; r += 3)
    {
        // A matrix takes three rows, so r = 60 fills rows 60 to 62, while r = 63 would run past
        // the end; row 63 stays zero.
        if (r + 2 < 64)
        {
            IdentityRows(g_GX.posTexMem, r);
            IdentityRows(g_GX.postMem, r);
        }
    }
    // Ten 3x3 identities, the last at r = 27; rows 30 and 31 stay zero.
    for (u32 r = 0; r + 2 < 32; r += 3)
    {
        for (u32 i = 0; i < 3; ++i)
        {
            for (u32 j = 0; j < 3; ++j)
                g_GX.nrmMem[r + i][j] = i == j ? 1.0f : 0.0f;
        }
    }
    g_GX.currentPosMtx = GX_PNMTX0;
    for (u32 i = 0; i < GX_MAX_TEXCOORD; ++i)
    {
        // Coordinate i takes texture input i, which relies on the GX_TG_TEX enumerators being
        // consecutive.
        g_GX.texGen[i] = GXTexGen{GX_TG_MTX2x4, (u8)(GX_TG_TEX0 + i), 0, GX_IDENTITY, GX_PTIDENTITY};
    }
    g_GX.projType = GX_ORTHOGRAPHIC;
    g_GX.proj[0] = 1.0f;
    g_GX.proj[2] = 1.0f;
    g_GX.proj[4] = -1.0f;
    g_GX.proj[5] = -1.0f;
    g_GX.numChans = 0;
    for (u32 c = 0; c < 4; ++c)
        g_GX.chan[c] = GXChanCtrl{0, GX_SRC_REG, GX_SRC_VTX, GX_DF_NONE, GX_AF_NONE, 0};
    g_GX.ambColor[0] = g_GX.ambColor[1] = GXColor{0, 0, 0, 0};
    g_GX.matColor[0] = g_GX.matColor[1] = GXColor{255, 255, 255, 255};
    g_GX.vpWidth = 640.0f;
    g_GX.vpHeight = 480.0f;
    g_GX.vpFar = 1.0f;
    g_GX.scWidth = 640;
    g_GX.scHeight = 480;
    g_GX.clipMode = GX_CLIP_ENABLE;
    g_GX.cullMode = GX_CULL_BACK;
    g_GX.pixelFmt = GX_PF_RGB8_Z24;
    g_GX.dispSrcWidth = 640;
    g_GX.dispSrcHeight = 480;
    g_GX.dispDstWidth = 640;
    g_GX.dispDstHeight = 480;
    g_GX.dispYScaleStep = 256;
    g_GX.gamma = GX_GM_1_0;
}

// Both arguments are ignored, and the returned object is the same static one on every call.
GXFifoObj* GXInit(void*, u32)
{
    GXRasterFlush();
    GXStateReset();
    GXPixelResetAll();
    // The view's format mirrors g_GX.pixelFmt, so it is copied after the reset has chosen the
    // default.
    GXEfbGetView()->format = (GXEfbFormat)g_GX.pixelFmt;
    GXPixelBindEfb(GXEfbGetView());
    GXEfbFill(0, 0, GX_EFB_WIDTH, GX_EFB_HEIGHT, GXColor{0, 0, 0, 0}, GX_MAX_Z24);
    // Severe problems are reported from the start; the callback stays what the caller installed.
    GXSetVerifyLevel(GX_WARN_SEVERE);
    GXSetCurrentGXThread();
    // Last, so the recording starts from the freshly initialised state, which is also what a
    // replay after GXInit starts from.
    GXRecordStartFromSetting();
    return &s_Fifo;
}

void GXInvalidateVtxCache()
{
    GXTraceCall("GXInvalidateVtxCache");
}

void GXSetViewport(f32 left, f32 top, f32 wd, f32 ht, f32 nearZ, f32 farZ)
{
    GXTraceCall("GXSetViewport");
    // The macro declares a scope object that lives until the function returns, so use it once per
    // function and at function level, not under a condition.
    GX_RECORD(GXSetViewport, left, top, wd, ht, nearZ, farZ);
    g_GX.vpLeft = left;
    g_GX.vpTop = top;
    g_GX.vpWidth = wd;
    g_GX.vpHeight = ht;
    g_GX.vpNear = nearZ;
    g_GX.vpFar = farZ;
}

void GXSetViewportJitter(f32 left, f32 top, f32 wd, f32 ht, f32 nearZ, f32 farZ, u32 field)
{
    GXTraceCall("GXSetViewportJitter");
    // Records the top as passed in, before the shift. For field 0 and top 10 the file holds 10 and
    // the viewport gets 9.5; recording after the shift would make a replay give 9. The nested
    // GXSetViewport is not the outer scope, so it adds no second command.
    GX_RECORD(GXSetViewportJitter, left, top, wd, ht, nearZ, farZ, field);
    if (field == 0)
        top -= 0.5f;
    GXSetViewport(left, top, wd, ht, nearZ, farZ);
}

void GXSetScissor(u32 left, u32 top, u32 wd, u32 ht)
{
    GXTraceCall("GXSetScissor");
    GX_RECORD(GXSetScissor, left, top, wd, ht);
    g_GX.scLeft = left;
    g_GX.scTop = top;
    g_GX.scWidth = wd;
    g_GX.scHeight = ht;
}

void GXGetScissor(u32* left, u32* top, u32* wd, u32* ht)
{
    *left = g_GX.scLeft;
    *top = g_GX.scTop;
    *wd = g_GX.scWidth;
    *ht = g_GX.scHeight;
}

void GXSetScissorBoxOffset(s32 xoff, s32 yoff)
{
    GXTraceCall("GXSetScissorBoxOffset");
    GX_RECORD(GXSetScissorBoxOffset, xoff, yoff);
    g_GX.scOffX = xoff;
    g_GX.scOffY = yoff;
}

void GXSetClipMode(GXClipMode mode)
{
    GXTraceCall("GXSetClipMode");
    GX_RECORD(GXSetClipMode, mode);
    // The call has already been recorded here, so a rejected mode still enters the recording.
    if (GXEnumWord(mode) > GX_CLIP_DISABLE)
    {
        GXWarn(2, "GXSetClipMode: unknown clip mode %u", GXEnumWord(mode));
        return;
    }
    g_GX.clipMode = mode;
}

void GXSetCullMode(GXCullMode mode)
{
    GXTraceCall("GXSetCullMode");
    GX_RECORD(GXSetCullMode, mode);
    if (GXEnumWord(mode) > GX_CULL_ALL)
    {
        GXWarn(3, "GXSetCullMode: unknown cull mode %u", GXEnumWord(mode));
        return;
    }
    g_GX.cullMode = mode;
}

// Lines and points are one pixel wide whatever the size asked for.
void GXSetLineWidth(u8, u32)
{
    GXTraceCall("GXSetLineWidth");
}
void GXSetPointSize(u8, u32)
{
    GXTraceCall("GXSetPointSize");
}
void GXEnableTexOffsets(GXTexCoordID, BOOL, BOOL)
{
    GXTraceCall("GXEnableTexOffsets");
}

void GXSetPixelFmt(GXPixelFmt pixFmt, GXZFmt16 zFmt)
{
    GXTraceCall("GXSetPixelFmt");
    GX_RECORD(GXSetPixelFmt, pixFmt, zFmt);
    // The flush comes before any change because the format is shared with the EFB view; it happens
    // even when the arguments are then rejected.
    GXRasterFlush();
    if (GXEnumWord(pixFmt) > GX_PF_Z24 || GXEnumWord(zFmt) > GX_ZC_FAR)
    {
        GXWarn(1, "GXSetPixelFmt: unknown pixel format %u or depth format %u", GXEnumWord(pixFmt),
               GXEnumWord(zFmt));
        return;
    }
    // GX_PF_Z24 is stored as GX_PF_RGB8_Z24, so readers of pixelFmt do not see GX_PF_Z24 from this
    // call.
    g_GX.pixelFmt = pixFmt == GX_PF_Z24 ? GX_PF_RGB8_Z24 : pixFmt;
    GXEfbGetView()->format = (GXEfbFormat)g_GX.pixelFmt;
    g_GX.zFmt = zFmt;
}

void GXSetFieldMode(BOOL fieldMode, BOOL halfAspectRatio)
{
    GX_RECORD(GXSetFieldMode, fieldMode, halfAspectRatio);
    // Any non-zero BOOL becomes 1; halfAspectRatio is recorded but not stored.
    g_GX.fieldMode = fieldMode ? 1 : 0;
}

void GXSetCoPlanar(BOOL)
{
    GXTraceCall("GXSetCoPlanar");
}

namespace
{
// Builds one mode entry; fields not set here are zero. The filter is taken as a reference to
// exactly seven weights, so an array of another length does not compile.
GXRenderModeObj MakeMode(VITVMode tv, u16 efbHeight, u16 xfbHeight, u16 viY, u16 viHeight, VIXFBMode xfb, u8 field,
                         const u8 (&vf)[7])
{
    GXRenderModeObj m{};
    m.viTVmode = tv;
    m.fbWidth = 640;
    m.efbHeight = efbHeight;
    m.xfbHeight = xfbHeight;
    m.viXOrigin = 40;
    m.viYOrigin = viY;
    m.viWidth = 640;
    m.viHeight = viHeight;
    m.xFBmode = xfb;
    m.field_rendering = field;
    m.aa = 0;
    for (u32 i = 0; i < 12; ++i)
        m.sample_pattern[i][0] = m.sample_pattern[i][1] = 6;
    for (u32 i = 0; i < 7; ++i)
        m.vfilter[i] = vf[i];
    return m;
}

// Vertical copy filters of the mode table: interlaced modes soften across lines against flicker.
const u8 kFlickerFilter[7] = {8, 8, 10, 12, 10, 8, 8};
// The weights add up to 64, as in the other two filters; the zero outer weights leave just the
// middle three in effect.
const u8 kSharpFilter[7] = {0, 0, 21, 22, 21, 0, 0};
const u8 kSoftFilter[7] = {4, 8, 12, 16, 12, 8, 4};
} // namespace

// These entries are filled by MakeMode during static initialisation, so static initialisers in
// other source files must not read them.
GXRenderModeObj GXNtsc480IntDf = MakeMode(VI_TVMODE_NTSC_INT, 480, 480, 0, 480, VI_XFBMODE_DF, 0, kFlickerFilter);
GXRenderModeObj GXNtsc480Int = MakeMode(VI_TVMODE_NTSC_INT, 480, 480, 0, 480, VI_XFBMODE_DF, 0, kSharpFilter);
GXRenderModeObj GXNtsc480Prog = MakeMode(VI_TVMODE_NTSC_PROG, 480, 480, 0, 480, VI_XFBMODE_SF, 0, kSharpFilter);
GXRenderModeObj GXNtsc480ProgSoft = MakeMode(VI_TVMODE_NTSC_PROG, 480, 480, 0, 480, VI_XFBMODE_SF, 0, kSoftFilter);
GXRenderModeObj GXMpal480IntDf = MakeMode(VI_TVMODE_MPAL_INT, 480, 480, 0, 480, VI_XFBMODE_DF, 0, kFlickerFilter);
GXRenderModeObj GXMpal480Prog = MakeMode(VI_TVMODE_MPAL_PROG, 480, 480, 0, 480, VI_XFBMODE_SF, 0, kSharpFilter);
GXRenderModeObj GXEurgb60Hz480IntDf =
    MakeMode(VI_TVMODE_EURGB60_INT, 480, 480, 0, 480, VI_XFBMODE_DF, 0, kFlickerFilter);
GXRenderModeObj GXEurgb60Hz480Prog = MakeMode(VI_TVMODE_EURGB60_PROG, 480, 480, 0, 480, VI_XFBMODE_SF, 0, kSharpFilter);
// The origin of 23 leaves equal margins around 528 lines in a 574-line picture: 23 + 528 + 23.
GXRenderModeObj GXPal528IntDf = MakeMode(VI_TVMODE_PAL_INT, 528, 528, 23, 528, VI_XFBMODE_DF, 0, kFlickerFilter);
