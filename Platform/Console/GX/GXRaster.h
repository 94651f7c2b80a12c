#pragma once
// Primitive assembly, clipping hand-off, triangle/line/point set-up and rasterisation with
// 1/16-pixel screen coordinates and a top-left fill rule. Primitives of one draw call are queued
// and drawn at its end; with several raster threads each thread owns a band of EFB rows and draws
// every primitive in order, so each pixel is touched by one thread in primitive order.
#include "Platform/Console/GX/GXTransform.h"

/// One pixel leaving the rasteriser, as the test hook sees it: EFB position, 24-bit depth,
/// interpolated channel colours and texture coordinates (s/q, t/q) of the enabled generators with
/// their screen derivatives (d/dx s, d/dx t, d/dy s, d/dy t per pixel; zero for lines and points).
/// Band threads hand each one to the texture environment and pixel pipeline
/// (GXPixelProcessFragment) with the bound EFB, touching only its own pixel.
struct GXFragment
{
    s32 x, y;
    u32 z;
    GXColor color[2];
    u32 numTexCoords;
    f32 tex[GX_MAX_TEXCOORD][2];
    f32 dtex[GX_MAX_TEXCOORD][4];
};

/// Assembles `n` transformed vertices of primitive `prim` (GX_QUADS..GX_POINTS) and queues them.
void GXRasterPrimitive(u32 prim, const GXVertexOut* v, u32 n);
/// False when VQ_GX_RASTER is 0 or a test turned the raster off (GXTestSetRasterEnabled): commands
/// are decoded and checked, but primitives are dropped and copies write nothing, so the EFB and every
/// copy's destination keep what they held. Any thread.
bool GXRasterIsEnabled();
/// Draws everything queued. Every call that reads or changes the EFB flushes first.
void GXRasterFlush();
/// Ends a draw call: with one raster thread its primitives are drawn now; with several they stay queued with a
/// copy of the pipeline state until the next flush (graphics thread only).
void GXRasterEndDraw();

/// Primitives queued by one geometry thread, appended to the batch in order afterwards so the
/// result does not depend on how the work was split.
struct GXRasterQueue;
/// Queue `index`, owned by the raster stage for the life of the program (graphics thread only).
GXRasterQueue* GXRasterGetQueue(u32 index);
/// Primitives the calling thread assembles go to `queue` (null: the shared batch).
void GXRasterSetThreadQueue(GXRasterQueue* queue);
/// Puts the queue's primitives at the end of the batch without copying them; the queue is
/// emptied by the next flush (graphics thread only).
void GXRasterAppendQueue(GXRasterQueue* queue);

/// Runs job(i, ctx) for i in [0, threads) on the raster threads, the caller taking job 0, and
/// returns when all are done.
typedef void (*GXParallelJob)(u32 index, void* ctx);
void GXRasterParallel(u32 threads, GXParallelJob job, void* ctx);

/// Runs job(begin, end, ctx) over rows [0, count) split into bands on the raster threads (as many bands as
/// threads, and more of at least `minRows` rows when there are enough; one call over all of them with one thread
/// or fewer rows than threads), returning when all are done. Bands are disjoint, so
/// work that writes only its own rows gives the same bytes at any thread count. Graphics thread only.
typedef void (*GXRowJob)(u32 begin, u32 end, void* ctx);
void GXRasterParallelRows(u32 count, u32 minRows, GXRowJob job, void* ctx);

/// Counts the time spent inside it toward GXTestGetRasterNanoseconds; nested scopes count once.
/// Graphics thread only.
class GXRasterTimeScope
{
public:
    GXRasterTimeScope();
    ~GXRasterTimeScope();
    GXRasterTimeScope(const GXRasterTimeScope&) = delete;
    GXRasterTimeScope& operator=(const GXRasterTimeScope&) = delete;

private:
    u64 m_Start;
};

/// Test control: every fragment is also handed to `hook` after shading. Runs on the raster
/// threads: tests that set it keep to one thread.
typedef void (*GXTestFragmentHook)(const GXFragment& frag);
void GXTestSetFragmentHook(GXTestFragmentHook hook);
