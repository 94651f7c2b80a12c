#pragma once
// The stand-in's internal state: what the calls set and the execution stages read. Main thread
// (the graphics thread) only; the rasteriser's band threads read it while a batch draws.
#include "Platform/Console/GX/GX.h"

struct GXAttrFmt
{
    u8 cnt;
    u8 type;
    u8 frac;
};

struct GXArray
{
    const u8* base;
    u32 stride;
    /// Bytes readable from `base`; 0 when unknown (the caller's memory, as GXSetArray gives it).
    size_t size;
};

struct GXTexGen
{
    u8 func;
    u8 src;
    u8 normalize;
    u32 mtx;
    u32 postMtx;
};

struct GXChanCtrl
{
    u8 enable;
    u8 ambSrc;
    u8 matSrc;
    u8 diffFn;
    u8 attnFn;
    u32 lightMask;
};

struct GXContext
{
    GXAttrType desc[GX_VA_MAX_ATTR];
    GXAttrFmt fmt[GX_MAX_VTXFMT][GX_VA_MAX_ATTR];
    GXArray arrays[GX_VA_MAX_ATTR];

    // Matrix memories, row-major rows of four (normals three).
    f32 posTexMem[64][4];
    f32 nrmMem[32][3];
    f32 postMem[64][4];
    u32 currentPosMtx;

    GXProjectionType projType;
    f32 proj[6];

    u8 numTexGens;
    GXTexGen texGen[GX_MAX_TEXCOORD];

    u8 numChans;
    GXChanCtrl chan[4];
    GXColor ambColor[2];
    GXColor matColor[2];
    GXLightObj lights[8];

    f32 vpLeft, vpTop, vpWidth, vpHeight, vpNear, vpFar;
    u32 scLeft, scTop, scWidth, scHeight;
    s32 scOffX, scOffY;
    GXClipMode clipMode;
    GXCullMode cullMode;
    GXPixelFmt pixelFmt;
    GXZFmt16 zFmt;

    u16 dispSrcLeft, dispSrcTop, dispSrcWidth, dispSrcHeight;
    u16 dispDstWidth, dispDstHeight;
    u32 dispYScaleStep;
    GXGamma gamma;
    u8 fieldMode;
};

extern GXContext g_GX;

/// Reports a problem with an argument or a command stream as a severe warning (GXSyncWarn). Safe
/// from the raster and geometry threads: one report at a time.
void GXWarn(u32 id, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

/// Bounds the array GXSetArray last set for `attr` to `size` bytes (replayed recordings): reads past
/// it are warned about and stop the primitive.
void GXSetArraySize(GXAttr attr, size_t size);

/// Puts the state back to what GXInit sets (tests call GXInit between cases instead).
void GXStateReset();

u32* GXEfbColorData();
u32* GXEfbDepthData();
/// The EFB as the pixel pipeline sees it; GXInit binds it (GXPixelBindEfb) and GXSetPixelFmt
/// keeps its format.
GXEfbView* GXEfbGetView();

/// Test control: rasteriser threads (row bands); 0 takes VQ_GX_THREADS (default 1).
void GXTestSetRasterThreads(u32 count);
u32 GXTestGetRasterThreads();
/// Test control: rasterise and copy (true) or only decode and check every command (false, as
/// VQ_GX_RASTER=0): read-backs then give what the untouched EFB holds. Flushes first.
void GXTestSetRasterEnabled(bool enable);
/// Test control: shade the set-ups the span shader covers through it (the default) or, when false,
/// every fragment through the general pipeline, which must give the same bytes.
void GXTestSetSpanShading(bool enable);
/// Fragments rasterised since start (for benchmarks).
u64 GXTestGetFragmentCount();
/// Test control: wall time in nanoseconds the graphics thread spent drawing queued primitives (on
/// all raster threads, as it waits for them) and copying the frame buffer out, since start (for
/// benchmarks).
u64 GXTestGetRasterNanoseconds();
