#include "Platform/Console/GX/GXRaster.h"

#include "Platform/Console/GX/GXClip.h"
#include "Platform/Console/GX/GXEfb.h"
#include "Platform/Console/GX/Pipeline/GXPixel.h"
#include "Platform/Console/GX/Pipeline/GXSpan.h"
#include "Platform/Console/HostAllocator.h"
#include "Platform/Console/HostSettings.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
enum PrimKind : u8
{
    PrimKind_Triangle,
    PrimKind_Line,
    PrimKind_Point,
};

// Screen-space vertex after the viewport: 1/16-pixel position, window depth, 1/w, and the
// attributes (colours 0..255, texture s, t, q), read with perspective-correct weights.
struct ScreenVertex
{
    s32 x, y;
    f32 fx, fy;
    f64 z;
    f32 iw;
    u8 color[8];
    f32 tc[GX_MAX_TEXCOORD][3];
};

struct RasterPrim
{
    PrimKind kind;
    u8 numTex;
    // Colour bytes in use: four per lit channel (the others are zero).
    u8 numColors;
    // Scissor in screen pixels [x0, x1) x [y0, y1), already limited to the EFB.
    s32 sx0, sy0, sx1, sy1;
    s32 offX, offY;
    ScreenVertex v[3];
};

// EFB rows each queued primitive may touch [first, last], so a band skips the others without
// reading the (large) primitive records.
struct RowSpan
{
    s32 first, last;
};
} // namespace

// Filled by the geometry threads too: host memory (see HostAllocator.h).
struct GXRasterQueue
{
    HostVector<RasterPrim> prims;
    HostVector<RowSpan> rows;
};

namespace
{
// The batch: what the graphics thread queued, then the queues geometry threads filled, in order.
GXRasterQueue s_Main;
std::vector<GXRasterQueue*> s_Segments;
// With several raster threads a draw's primitives stay queued when it ends, with a copy of the pipeline state it
// ended with, so the threads are handed work and joined only where something needs the frame buffer (a copy,
// a read-back, a wait for the drawing to finish) instead of once per draw. `end`: the main queue's primitives
// up to here are the draw's.
struct DrawState
{
    GXPixelState pixel;
    GXTevState tev;
    GXFogState fog;
    GXTextureUnits units;
    GXEfbView view;
    bool hasView;
    size_t end;
};
HostVector<DrawState> s_Draws;
const size_t kMaxDraws = 512;
thread_local GXRasterQueue* t_pQueue = nullptr;
std::atomic<u64> s_FragmentCount{0};
GXTestFragmentHook s_FragmentHook = nullptr;
thread_local u64 t_BandFragments = 0;
u32 s_Threads = 0;
// -1 until VQ_GX_RASTER is read; geometry threads read it as they assemble.
std::atomic<int> s_RasterEnabled{-1};
bool s_SpanShading = true;
const size_t kMaxBatch = 1u << 16;

// 1/16-pixel screen coordinate of a position ToScreen already limited to +-2^22 pixels.
inline s32 Snap(f32 v)
{
    return (s32)std::floor(v * 16.0f + 0.5f);
}

u32 DepthFromClip(f32 z, f32 iw)
{
    f64 ndc = (f64)z * (f64)iw;
    f64 z01 = (f64)g_GX.vpFar + ndc * ((f64)g_GX.vpFar - (f64)g_GX.vpNear);
    if (!(z01 > 0.0))
        return 0;
    if (z01 >= 1.0)
        return GX_MAX_Z24;
    return (u32)(z01 * 16777215.0 + 0.5);
}

// False when the position is not a finite number (damaged vertex data): the primitive is dropped.
bool ToScreen(const GXClipVertex& c, u32 numTex, ScreenVertex* s)
{
    f32 iw = 1.0f / c.clip[3];
    f32 hw = g_GX.vpWidth * 0.5f;
    f32 hh = g_GX.vpHeight * 0.5f;
    s->fx = g_GX.vpLeft + hw + c.clip[0] * iw * hw;
    s->fy = g_GX.vpTop + hh - c.clip[1] * iw * hh;
    if (!std::isfinite(s->fx) || !std::isfinite(s->fy))
        return false;
    const f32 limit = 4194304.0f;
    s->fx = std::min(std::max(s->fx, -limit), limit);
    s->fy = std::min(std::max(s->fy, -limit), limit);
    s->x = Snap(s->fx);
    s->y = Snap(s->fy);
    s->z = (f64)DepthFromClip(c.clip[2], iw);
    s->iw = iw;
    for (u32 i = 0; i < 8; ++i)
    {
        f32 v = c.color[i] + 0.5f;
        s->color[i] = v <= 0.0f ? 0 : (v >= 255.0f ? 255 : (u8)v);
    }
    for (u32 k = 0; k < numTex; ++k)
    {
        for (u32 i = 0; i < 3; ++i)
            s->tc[k][i] = c.tc[k][i];
    }
    return true;
}

void FillScissor(RasterPrim* p)
{
    // 64-bit sums: the scissor and offset are caller values and may be anything.
    s64 x0 = g_GX.scLeft, y0 = g_GX.scTop;
    s64 x1 = x0 + g_GX.scWidth, y1 = y0 + g_GX.scHeight;
    s64 offX = g_GX.scOffX, offY = g_GX.scOffY;
    p->numColors = (u8)(g_GX.numChans * 4);
    p->offX = (s32)offX;
    p->offY = (s32)offY;
    s64 sx1 = std::min(x1, offX + GX_EFB_WIDTH), sy1 = std::min(y1, offY + GX_EFB_HEIGHT);
    p->sx1 = (s32)sx1;
    p->sy1 = (s32)sy1;
    // An empty rectangle stays empty (sx0 >= sx1) without leaving 32 bits.
    p->sx0 = (s32)std::min(std::max(x0, offX), sx1);
    p->sy0 = (s32)std::min(std::max(y0, offY), sy1);
}

void Push(const RasterPrim& p, u32 vertices)
{
    GXRasterQueue* q = t_pQueue;
    s32 lo = p.v[0].y, hi = p.v[0].y;
    for (u32 i = 1; i < vertices; ++i)
    {
        lo = std::min(lo, p.v[i].y);
        hi = std::max(hi, p.v[i].y);
    }
    // One pixel of margin around the 1/16-pixel bounds covers lines and points.
    RowSpan rows{(lo >> 4) - 1 - p.offY, (hi >> 4) + 1 - p.offY};
    if (q)
    {
        q->rows.push_back(rows);
        q->prims.push_back(p);
        return;
    }
    // Appended queues come after everything already in the main queue: draw them first.
    if (!s_Segments.empty())
        GXRasterFlush();
    s_Main.rows.push_back(rows);
    s_Main.prims.push_back(p);
    if (s_Main.prims.size() >= kMaxBatch)
        GXRasterFlush();
}

void QueueTriangle(const GXClipVertex& a, const GXClipVertex& b, const GXClipVertex& c, u32 numTex)
{
    RasterPrim p;
    p.kind = PrimKind_Triangle;
    p.numTex = (u8)numTex;
    FillScissor(&p);
    if (p.sx0 >= p.sx1 || p.sy0 >= p.sy1)
        return;
    if (!ToScreen(a, numTex, &p.v[0]) || !ToScreen(b, numTex, &p.v[1]) || !ToScreen(c, numTex, &p.v[2]))
        return;
    Push(p, 3);
}

// Signed doubled area on screen of a clipped polygon: positive when clockwise (y down).
f32 ScreenArea(const GXClipVertex* v, u32 n)
{
    f32 hw = g_GX.vpWidth * 0.5f;
    f32 hh = g_GX.vpHeight * 0.5f;
    f32 area = 0.0f;
    for (u32 i = 0; i < n; ++i)
    {
        const GXClipVertex& a = v[i];
        const GXClipVertex& b = v[(i + 1) % n];
        f32 ax = a.clip[0] / a.clip[3] * hw, ay = -a.clip[1] / a.clip[3] * hh;
        f32 bx = b.clip[0] / b.clip[3] * hw, by = -b.clip[1] / b.clip[3] * hh;
        area += ax * by - bx * ay;
    }
    return area;
}

void DrawTriangle(const GXVertexOut& a, const GXVertexOut& b, const GXVertexOut& c)
{
    if (g_GX.cullMode == GX_CULL_ALL)
        return;
    u32 numTex = g_GX.numTexGens;
    GXClipVertex in[3];
    GXClipVertexFrom(a, numTex, &in[0]);
    GXClipVertexFrom(b, numTex, &in[1]);
    GXClipVertexFrom(c, numTex, &in[2]);
    GXClipVertex poly[GX_CLIP_MAX_VERTS];
    u32 n = 3;
    if (GXClipInside(in[0]) && GXClipInside(in[1]) && GXClipInside(in[2]))
        std::memcpy(poly, in, sizeof(in));
    else
        n = GXClipPolygon(in, 3, numTex, poly);
    GXSyncCount(GXSyncCounter_Triangles, 1);
    if (n < 3)
        return;
    f32 area = ScreenArea(poly, n);
    bool front = area > 0.0f;
    if (area == 0.0f || (g_GX.cullMode == GX_CULL_BACK && !front) || (g_GX.cullMode == GX_CULL_FRONT && front))
    {
        GXSyncCount(GXSyncCounter_TrianglesCulled, 1);
        return;
    }
    GXSyncCount(GXSyncCounter_TrianglesPassed, 1);
    for (u32 i = 1; i + 1 < n; ++i)
        QueueTriangle(poly[0], poly[i], poly[i + 1], numTex);
}

void DrawLine(const GXVertexOut& a, const GXVertexOut& b)
{
    u32 numTex = g_GX.numTexGens;
    GXClipVertex ca, cb;
    GXClipVertexFrom(a, numTex, &ca);
    GXClipVertexFrom(b, numTex, &cb);
    if (!GXClipLine(ca, cb, numTex))
        return;
    RasterPrim p;
    p.kind = PrimKind_Line;
    p.numTex = (u8)numTex;
    FillScissor(&p);
    if (p.sx0 >= p.sx1 || p.sy0 >= p.sy1)
        return;
    if (!ToScreen(ca, numTex, &p.v[0]) || !ToScreen(cb, numTex, &p.v[1]))
        return;
    Push(p, 2);
}

void DrawPoint(const GXVertexOut& a)
{
    u32 numTex = g_GX.numTexGens;
    GXClipVertex ca;
    GXClipVertexFrom(a, numTex, &ca);
    if (!GXClipInside(ca))
        return;
    RasterPrim p;
    p.kind = PrimKind_Point;
    p.numTex = (u8)numTex;
    FillScissor(&p);
    if (p.sx0 >= p.sx1 || p.sy0 >= p.sy1)
        return;
    if (!ToScreen(ca, numTex, &p.v[0]))
        return;
    Push(p, 1);
}

// Screen gradients (d/dx, d/dy) of the homogeneous s, t and q of one generator, each weighted by
// 1/w: the numerators and denominator of s/q and t/q are affine on screen, so their derivatives
// per pixel follow from these and the pixel's q and 1/w.
struct TexGradient
{
    f32 sx, sy, tx, ty, qx, qy;
};

// The band thread's fragment record. Coordinates from `numTex` on must read 0; only those a
// previous primitive wrote are cleared, instead of the whole record per primitive.
// The pipeline state a band draws its batch with, looked up once per band: state cannot change
// while a batch draws. A null view (no frame buffer bound) drops every fragment.
struct BandPipeline
{
    const GXPixelState* pPixel;
    const GXTevState* pTev;
    const GXFogState* pFog;
    const GXTextureUnits* pUnits;
    const GXEfbView* pView;
};
thread_local BandPipeline t_Pipeline{};
// The band's span shader (resolved with the pipeline) and its counts, added once per band.
thread_local GXSpanShader t_Span{};
thread_local GXSpanCounts t_SpanCounts{};
// The stage program a GXSpanKind_Stages shader reads.
thread_local GXTevSpanProgram t_SpanStages{};
// The band's texture-environment stages, compiled on the first fragment the general path shades (with span
// shading on: without it every fragment takes the reference look-ups the tests compare against).
thread_local GXTevProgram t_Tev{};
thread_local bool t_TevCompiled = false;
// The general path's event counts, added once per band like the span shader's.
thread_local GXSyncCounts t_PixelCounts{};

thread_local GXPixelFragment t_Fragment{};
thread_local u32 t_FragmentTexCoords = 0;

GXPixelFragment& ScratchFragment(u32 numTex)
{
    GXPixelFragment& f = t_Fragment;
    for (u32 k = numTex; k < t_FragmentTexCoords; ++k)
        f.s[k] = f.t[k] = f.dsdx[k] = f.dtdx[k] = f.dsdy[k] = f.dtdy[k] = 0.0f;
    t_FragmentTexCoords = numTex;
    return f;
}

// Colour weights in 16.16 fixed point of the perspective-correct weights pw1 and pw2 (vertex 0 takes the rest),
// so the same weights always give the same bytes.
struct ColorWeights
{
    s32 w0, w1, w2;
};

inline ColorWeights FixedWeights(f32 pw1, f32 pw2)
{
    s32 w1 = (s32)(pw1 * 65536.0f + 0.5f);
    s32 w2 = (s32)(pw2 * 65536.0f + 0.5f);
    if (w1 < 0)
        w1 = 0;
    if (w2 < 0)
        w2 = 0;
    if (w1 + w2 > 65536)
        w2 = 65536 - w1;
    return ColorWeights{65536 - w1 - w2, w1, w2};
}

// Colour bytes [first, first + n) of the primitive at those weights.
inline void InterpolateColors(const RasterPrim& p, const ColorWeights& w, u32 first, u32 n, u8* out)
{
    for (u32 i = 0; i < n; ++i)
        out[i] = (u8)((p.v[0].color[first + i] * w.w0 + p.v[1].color[first + i] * w.w1 +
                       p.v[2].color[first + i] * w.w2 + 32768) >>
                      16);
}

// Texture coordinate k at the weights (vertex 0 takes the rest): s and t divided by q, and q.
inline f32 InterpolateTexCoord(const RasterPrim& p, u32 k, f32 pw1, f32 pw2, f32* u, f32* v)
{
    f32 pw0 = 1.0f - pw1 - pw2;
    const f32* t0 = p.v[0].tc[k];
    const f32* t1 = p.v[1].tc[k];
    const f32* t2 = p.v[2].tc[k];
    f32 s = pw0 * t0[0] + pw1 * t1[0] + pw2 * t2[0];
    f32 t = pw0 * t0[1] + pw1 * t1[1] + pw2 * t2[1];
    f32 q = pw0 * t0[2] + pw1 * t1[2] + pw2 * t2[2];
    // Affine coordinates (q exactly 1, the usual case) need no divide: 1/1 is exact.
    f32 iq = q == 1.0f ? 1.0f : (q != 0.0f ? 1.0f / q : 0.0f);
    *u = s * iq;
    *v = t * iq;
    return q;
}

// Screen derivatives ds/dx, dt/dx, ds/dy, dt/dy at (u, v) of a coordinate whose q times the pixel's 1/w is `b`.
inline void TexDerivatives(const TexGradient& g, f32 u, f32 v, f32 b, f32* dsdx, f32* dtdx, f32* dsdy, f32* dtdy)
{
    if (b == 0.0f)
    {
        *dsdx = *dtdx = *dsdy = *dtdy = 0.0f;
        return;
    }
    f32 ib = b == 1.0f ? 1.0f : 1.0f / b;
    *dsdx = (g.sx - u * g.qx) * ib;
    *dtdx = (g.tx - v * g.qx) * ib;
    *dsdy = (g.sy - u * g.qy) * ib;
    *dtdy = (g.ty - v * g.qy) * ib;
}

// Emits one fragment at screen pixel (px, py) with perspective-correct weights w1, w2 of
// vertices 1 and 2 (vertex 0 takes the rest) and window depth z. `grad` (null for lines and
// points) gives texture derivatives, with `iw` the pixel's interpolated 1/w. `frag` is the
// primitive's scratch fragment: coordinates past the enabled generators stay 0 from its set-up.
inline void EmitFragment(const RasterPrim& p, s32 px, s32 py, f32 pw1, f32 pw2, f64 z, GXPixelFragment& frag,
                         const TexGradient* grad = nullptr, f32 iw = 0.0f)
{
    ++t_BandFragments;
    frag.x = px - p.offX;
    frag.y = py - p.offY;
    frag.z = z <= 0.0 ? 0 : (z >= 16777215.0 ? (u32)GX_MAX_Z24 : (u32)(z + 0.5));
    u8 colors[8] = {};
    InterpolateColors(p, FixedWeights(pw1, pw2), 0, p.numColors < 8 ? p.numColors : 8u, colors);
    std::memcpy(&frag.channel[0], colors, 4);
    std::memcpy(&frag.channel[1], colors + 4, 4);
    for (u32 k = 0; k < p.numTex; ++k)
    {
        f32 q = InterpolateTexCoord(p, k, pw1, pw2, &frag.s[k], &frag.t[k]);
        if (grad)
            TexDerivatives(grad[k], frag.s[k], frag.t[k], q * iw, &frag.dsdx[k], &frag.dtdx[k], &frag.dsdy[k],
                           &frag.dtdy[k]);
        else
            frag.dsdx[k] = frag.dtdx[k] = frag.dsdy[k] = frag.dtdy[k] = 0.0f;
    }
    const BandPipeline& pipe = t_Pipeline;
    if (pipe.pView)
    {
        if (s_SpanShading && !t_TevCompiled)
        {
            GXTevCompile(*pipe.pTev, *pipe.pUnits, &t_Tev);
            t_TevCompiled = true;
        }
        GXPixelProcessFragment(*pipe.pPixel, *pipe.pTev, *pipe.pFog, *pipe.pUnits, *pipe.pView, frag,
                               s_SpanShading ? &t_Tev : nullptr, s_SpanShading ? &t_PixelCounts : nullptr);
    }
    if (s_FragmentHook)
    {
        GXFragment hooked;
        hooked.x = frag.x;
        hooked.y = frag.y;
        hooked.z = frag.z;
        hooked.color[0] = frag.channel[0];
        hooked.color[1] = frag.channel[1];
        hooked.numTexCoords = p.numTex;
        for (u32 k = 0; k < GX_MAX_TEXCOORD; ++k)
        {
            hooked.tex[k][0] = frag.s[k];
            hooked.tex[k][1] = frag.t[k];
            hooked.dtex[k][0] = frag.dsdx[k];
            hooked.dtex[k][1] = frag.dtdx[k];
            hooked.dtex[k][2] = frag.dsdy[k];
            hooked.dtex[k][3] = frag.dtdy[k];
        }
        s_FragmentHook(hooked);
    }
}

// The covered pixels of a triangle through the band's span shader: the same coverage, weights, depth,
// colours and coordinates as EmitFragment works out, computed the same way so the bytes are the same,
// without the fragment record and the per-fragment look-ups of the general pipeline.
template <GXSpanKind Kind>
void ShadeSpans(const RasterPrim& p, s32 px0, s32 px1, s32 py0, s32 py1, s64* rowE, const s64* stepX, const s64* stepY,
                const s64* bias, f32 invArea, bool swapped, bool flatW, const TexGradient* grad)
{
    constexpr bool kFixed = Kind == GXSpanKind_TexRgb8 || Kind == GXSpanKind_TexRgb8SrcAlpha;
    constexpr bool kFill = Kind == GXSpanKind_ConstFill;
    constexpr bool kStages = Kind == GXSpanKind_Stages;
    // Local copies: the compiler can keep them in registers, as the frame-buffer stores cannot reach them.
    const GXSpanShader span = t_Span;
    GXSpanCounts counts{};
    const bool needsTex = kFixed || span.needsTex;
    const bool needsRas = !kFixed && span.needsRas;
    const ScreenVertex& o0 = p.v[0];
    const ScreenVertex& o1 = p.v[1];
    const ScreenVertex& o2 = p.v[2];
    f64 z0 = o0.z, dz1 = o1.z - z0, dz2 = o2.z - z0;
    f32 iw0 = o0.iw, diw1 = o1.iw - iw0, diw2 = o2.iw - iw0;
    u32 k = span.texCoord;
    f32 texW = needsTex ? (f32)span.pTex->width : 0.0f;
    f32 texH = needsTex ? (f32)span.pTex->height : 0.0f;
    // Colour bytes of the channel read; those past the primitive's lit channels read zero.
    u32 c0 = span.rasChannel * 4u;
    u32 colorBytes = p.numColors > c0 ? std::min<u32>(p.numColors - c0, 4u) : 0u;
    // GXSpanKind_Stages: the channels and coordinates the stages read (coordinates past the primitive's read
    // zero, as the general path's fragment record holds them).
    const u32 rasMask = kStages ? span.pStages->rasMask : 0u;
    const u32 coordMask = kStages ? span.pStages->texCoordMask & ((1u << p.numTex) - 1u) : 0u;
    const bool derivatives = kStages && span.pStages->needsDerivatives;
    GXTevSpanCoord coords[GX_MAX_TEXCOORD] = {};
    u64 fragments = 0;
    for (s32 py = py0; py < py1; ++py, rowE[0] += stepY[0], rowE[1] += stepY[1], rowE[2] += stepY[2])
    {
        // The row's covered pixels, [xs, xe): each edge holds (>= 0) on one side of a point, so they
        // are found by division instead of by testing the pixels before them.
        s64 xs = px0, xe = px1;
        for (u32 i = 0; i < 3; ++i)
        {
            s64 e = rowE[i], step = stepX[i];
            if (step > 0)
            {
                if (e < 0)
                    xs = std::max(xs, px0 + (-e + step - 1) / step);
            }
            else if (e < 0)
            {
                xe = xs;
            }
            else if (step < 0)
            {
                xe = std::min(xe, px0 + e / -step + 1);
            }
        }
        if (xs >= xe)
            continue;
        if constexpr (kFill)
        {
            // Flat depth: every pixel of the row gets the depth the per-pixel weights would give.
            fragments += (u64)(xe - xs);
            u32 zi = z0 <= 0.0 ? 0 : (z0 >= 16777215.0 ? (u32)GX_MAX_Z24 : (u32)(z0 + 0.5));
            GXSpanFillRow(span, py - p.offY, (s32)xs - p.offX, (s32)xe - p.offX, zi, counts);
            continue;
        }
        s64 e1 = rowE[1] + stepX[1] * (xs - px0), e2 = rowE[2] + stepX[2] * (xs - px0);
        for (s32 px = (s32)xs; px < (s32)xe; ++px, e1 += stepX[1], e2 += stepX[2])
        {
            {
                ++fragments;
                f32 bA = (f32)(e1 + bias[1]) * invArea;
                f32 bB = (f32)(e2 + bias[2]) * invArea;
                f32 b1 = swapped ? bB : bA;
                f32 b2 = swapped ? bA : bB;
                f64 z = z0 + (f64)b1 * dz1 + (f64)b2 * dz2;
                f32 pw1 = b1, pw2 = b2;
                // The pixel's 1/w, which the derivatives are divided by (the first vertex's when w is flat).
                f32 iwPixel = iw0;
                if (!flatW)
                {
                    f32 iw = iw0 + b1 * diw1 + b2 * diw2;
                    f32 rw = 1.0f / iw;
                    pw1 = b1 * o1.iw * rw;
                    pw2 = b2 * o2.iw * rw;
                    iwPixel = iw;
                }
                u32 zi = z <= 0.0 ? 0 : (z >= 16777215.0 ? (u32)GX_MAX_Z24 : (u32)(z + 0.5));
                if constexpr (kStages)
                {
                    GXColor rasPair[2] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
                    if (rasMask)
                    {
                        ColorWeights w = FixedWeights(pw1, pw2);
                        for (u32 ch = 0; ch < 2; ++ch)
                        {
                            u32 first = ch * 4u;
                            if ((rasMask & (1u << ch)) && p.numColors > first)
                                InterpolateColors(p, w, first, std::min<u32>(p.numColors - first, 4u), &rasPair[ch].r);
                        }
                    }
                    for (u32 c = 0; coordMask >> c; ++c)
                    {
                        if (!(coordMask & (1u << c)))
                            continue;
                        GXTevSpanCoord& out = coords[c];
                        f32 q = InterpolateTexCoord(p, c, pw1, pw2, &out.s, &out.t);
                        // Only a mipmapped or two-filter texture reads the derivatives.
                        if (derivatives)
                            TexDerivatives(grad[c], out.s, out.t, q * iwPixel, &out.dsdx, &out.dtdx, &out.dsdy,
                                           &out.dtdy);
                    }
                    GXSpanShade<Kind>(span, px - p.offX, py - p.offY, zi, GXColor{0, 0, 0, 0}, 0, 0, counts, rasPair,
                                      coords);
                    continue;
                }
                GXColor ras{0, 0, 0, 0};
                if (needsRas)
                    InterpolateColors(p, FixedWeights(pw1, pw2), c0, colorBytes, &ras.r);
                s64 u = 0, v = 0;
                if (needsTex)
                {
                    f32 s, t;
                    InterpolateTexCoord(p, k, pw1, pw2, &s, &t);
                    u = GXTextureToFixed(s, (u32)texW);
                    v = GXTextureToFixed(t, (u32)texH);
                }
                GXSpanShade<Kind>(span, px - p.offX, py - p.offY, zi, ras, u, v, counts);
            }
        }
    }
    t_BandFragments += fragments;
    t_SpanCounts.pixelsIn += counts.pixelsIn;
    t_SpanCounts.pixelsOut += counts.pixelsOut;
    t_SpanCounts.texels += counts.texels;
}

void RasterTriangle(const RasterPrim& p, s32 bandY0, s32 bandY1)
{
    const ScreenVertex* v0 = &p.v[0];
    const ScreenVertex* v1 = &p.v[1];
    const ScreenVertex* v2 = &p.v[2];
    s64 area = (s64)(v1->x - v0->x) * (v2->y - v0->y) - (s64)(v1->y - v0->y) * (v2->x - v0->x);
    if (area == 0)
        return;
    bool swapped = area < 0;
    if (swapped)
    {
        const ScreenVertex* t = v1;
        v1 = v2;
        v2 = t;
        area = -area;
    }
    s32 minX = std::min(v0->x, std::min(v1->x, v2->x));
    s32 maxX = std::max(v0->x, std::max(v1->x, v2->x));
    s32 minY = std::min(v0->y, std::min(v1->y, v2->y));
    s32 maxY = std::max(v0->y, std::max(v1->y, v2->y));
    s32 px0 = std::max(minX >> 4, p.sx0);
    s32 px1 = std::min((maxX >> 4) + 1, p.sx1);
    s32 py0 = std::max(std::max(minY >> 4, p.sy0), bandY0 + p.offY);
    s32 py1 = std::min(std::min((maxY >> 4) + 1, p.sy1), bandY1 + p.offY);
    if (px0 >= px1 || py0 >= py1)
        return;

    // Edge e runs from vertex a to b; E(p) = dx (py - ay) - dy (px - ax) is positive inside.
    const ScreenVertex* ea[3] = {v1, v2, v0};
    const ScreenVertex* eb[3] = {v2, v0, v1};
    s64 rowE[3], stepX[3], stepY[3], bias[3];
    s32 cx = px0 * 16 + 8, cy = py0 * 16 + 8;
    for (u32 e = 0; e < 3; ++e)
    {
        s64 dx = eb[e]->x - ea[e]->x;
        s64 dy = eb[e]->y - ea[e]->y;
        bool topLeft = dy < 0 || (dy == 0 && dx > 0);
        bias[e] = topLeft ? 0 : 1;
        rowE[e] = dx * (cy - ea[e]->y) - dy * (cx - ea[e]->x) - bias[e];
        stepX[e] = -dy * 16;
        stepY[e] = dx * 16;
    }
    f32 invArea = 1.0f / (f32)area;
    // Index of the original vertices 1 and 2 after a possible swap, for the weights.
    const ScreenVertex& o1 = p.v[1];
    const ScreenVertex& o2 = p.v[2];
    f64 z0 = p.v[0].z, dz1 = o1.z - z0, dz2 = o2.z - z0;
    f32 iw0 = p.v[0].iw, diw1 = o1.iw - iw0, diw2 = o2.iw - iw0;
    // Equal w everywhere (orthographic): screen weights are already perspective-correct.
    bool flatW = diw1 == 0.0f && diw2 == 0.0f;
    TexGradient grad[GX_MAX_TEXCOORD];
    if (p.numTex)
    {
        // Screen weights of vertices 1 and 2 change by the edge steps over the area per pixel.
        f32 dAx = (f32)stepX[1] * invArea, dAy = (f32)stepY[1] * invArea;
        f32 dBx = (f32)stepX[2] * invArea, dBy = (f32)stepY[2] * invArea;
        f32 d1x = swapped ? dBx : dAx, d1y = swapped ? dBy : dAy;
        f32 d2x = swapped ? dAx : dBx, d2y = swapped ? dAy : dBy;
        const ScreenVertex& o0 = p.v[0];
        for (u32 k = 0; k < p.numTex; ++k)
        {
            f32 h[3][3];
            for (u32 i = 0; i < 3; ++i)
            {
                h[0][i] = o0.tc[k][i] * o0.iw;
                h[1][i] = o1.tc[k][i] * o1.iw - h[0][i];
                h[2][i] = o2.tc[k][i] * o2.iw - h[0][i];
            }
            grad[k].sx = d1x * h[1][0] + d2x * h[2][0];
            grad[k].sy = d1y * h[1][0] + d2y * h[2][0];
            grad[k].tx = d1x * h[1][1] + d2x * h[2][1];
            grad[k].ty = d1y * h[1][1] + d2y * h[2][1];
            grad[k].qx = d1x * h[1][2] + d2x * h[2][2];
            grad[k].qy = d1y * h[1][2] + d2y * h[2][2];
        }
    }
    const GXSpanShader& span = t_Span;
    if (span.ok && (!span.needsTex || span.texCoord < p.numTex))
    {
        switch (span.kind)
        {
        case GXSpanKind_TexRgb8:
            ShadeSpans<GXSpanKind_TexRgb8>(p, px0, px1, py0, py1, rowE, stepX, stepY, bias, invArea, swapped, flatW,
                                           grad);
            break;
        case GXSpanKind_TexRgb8SrcAlpha:
            ShadeSpans<GXSpanKind_TexRgb8SrcAlpha>(p, px0, px1, py0, py1, rowE, stepX, stepY, bias, invArea, swapped,
                                                   flatW, grad);
            break;
        case GXSpanKind_Stages:
            ShadeSpans<GXSpanKind_Stages>(p, px0, px1, py0, py1, rowE, stepX, stepY, bias, invArea, swapped, flatW,
                                          grad);
            break;
        case GXSpanKind_ConstFill:
            if (dz1 == 0.0 && dz2 == 0.0)
            {
                ShadeSpans<GXSpanKind_ConstFill>(p, px0, px1, py0, py1, rowE, stepX, stepY, bias, invArea, swapped,
                                                 flatW, grad);
                break;
            }
            ShadeSpans<GXSpanKind_Any>(p, px0, px1, py0, py1, rowE, stepX, stepY, bias, invArea, swapped, flatW, grad);
            break;
        default:
            ShadeSpans<GXSpanKind_Any>(p, px0, px1, py0, py1, rowE, stepX, stepY, bias, invArea, swapped, flatW, grad);
            break;
        }
        return;
    }
    GXPixelFragment& frag = ScratchFragment(p.numTex);
    for (s32 py = py0; py < py1; ++py)
    {
        s64 e0 = rowE[0], e1 = rowE[1], e2 = rowE[2];
        bool entered = false;
        for (s32 px = px0; px < px1; ++px)
        {
            if ((e0 | e1 | e2) < 0)
            {
                // A triangle's pixels on one row are contiguous: once left, the row is done.
                if (entered)
                    break;
            }
            else
            {
                entered = true;
                // Without the tie bias, edges 1 and 2 weigh vertices v1 and v2.
                f32 bA = (f32)(e1 + bias[1]) * invArea;
                f32 bB = (f32)(e2 + bias[2]) * invArea;
                f32 b1 = swapped ? bB : bA;
                f32 b2 = swapped ? bA : bB;
                f64 z = z0 + (f64)b1 * dz1 + (f64)b2 * dz2;
                if (flatW)
                {
                    EmitFragment(p, px, py, b1, b2, z, frag, grad, iw0);
                }
                else
                {
                    f32 iw = iw0 + b1 * diw1 + b2 * diw2;
                    f32 rw = 1.0f / iw;
                    EmitFragment(p, px, py, b1 * o1.iw * rw, b2 * o2.iw * rw, z, frag, grad, iw);
                }
            }
            e0 += stepX[0];
            e1 += stepX[1];
            e2 += stepX[2];
        }
        rowE[0] += stepY[0];
        rowE[1] += stepY[1];
        rowE[2] += stepY[2];
    }
}

void RasterLine(const RasterPrim& p, s32 bandY0, s32 bandY1)
{
    const ScreenVertex& a = p.v[0];
    const ScreenVertex& b = p.v[1];
    f32 dx = b.fx - a.fx, dy = b.fy - a.fy;
    bool xMajor = std::fabs(dx) >= std::fabs(dy);
    f32 major0 = xMajor ? a.fx : a.fy;
    f32 major1 = xMajor ? b.fx : b.fy;
    f32 dMajor = xMajor ? dx : dy;
    f32 dMinor = xMajor ? dy : dx;
    if (dMajor == 0.0f)
        return;
    f32 lo = major0 < major1 ? major0 : major1;
    f32 hi = major0 < major1 ? major1 : major0;
    // Pixels whose centre lies in [lo, hi): a shared end point is drawn by one line only.
    // Limited to the scissor along the major axis, so a line of any length costs at most a row.
    f32 mLo = (f32)(xMajor ? p.sx0 : p.sy0), mHi = (f32)(xMajor ? p.sx1 : p.sy1);
    s32 m0 = (s32)std::min(std::max(std::ceil(lo - 0.5f), mLo), mHi);
    s32 m1 = (s32)std::min(std::max(std::ceil(hi - 0.5f), mLo), mHi);
    GXPixelFragment& frag = ScratchFragment(p.numTex);
    RasterPrim q = p;
    q.v[2] = q.v[0];
    for (s32 m = m0; m < m1; ++m)
    {
        f32 t = ((f32)m + 0.5f - major0) / dMajor;
        f32 minor = (xMajor ? a.fy : a.fx) + t * dMinor;
        s32 n = (s32)std::floor(minor);
        s32 px = xMajor ? m : n;
        s32 py = xMajor ? n : m;
        if (px < p.sx0 || px >= p.sx1 || py < p.sy0 || py >= p.sy1)
            continue;
        if (py - p.offY < bandY0 || py - p.offY >= bandY1)
            continue;
        f64 z = a.z + (f64)t * (b.z - a.z);
        f32 iw = a.iw + t * (b.iw - a.iw);
        f32 pw1 = t * b.iw / iw;
        EmitFragment(q, px, py, pw1, 0.0f, z, frag);
    }
}

void RasterPoint(const RasterPrim& p, s32 bandY0, s32 bandY1)
{
    const ScreenVertex& a = p.v[0];
    s32 px = (s32)std::floor(a.fx);
    s32 py = (s32)std::floor(a.fy);
    if (px < p.sx0 || px >= p.sx1 || py < p.sy0 || py >= p.sy1)
        return;
    if (py - p.offY < bandY0 || py - p.offY >= bandY1)
        return;
    RasterPrim q = p;
    q.v[1] = q.v[2] = q.v[0];
    GXPixelFragment& frag = ScratchFragment(p.numTex);
    EmitFragment(q, px, py, 0.0f, 0.0f, a.z, frag);
}

void RasterQueue(const GXRasterQueue& q, s32 y0, s32 y1, size_t begin = 0, size_t end = ~size_t(0))
{
    end = std::min(end, q.prims.size());
    for (size_t i = begin; i < end; ++i)
    {
        if (q.rows[i].last < y0 || q.rows[i].first >= y1)
            continue;
        const RasterPrim& p = q.prims[i];
        switch (p.kind)
        {
        case PrimKind_Triangle:
            RasterTriangle(p, y0, y1);
            break;
        case PrimKind_Line:
            RasterLine(p, y0, y1);
            break;
        default:
            RasterPoint(p, y0, y1);
            break;
        }
    }
}

bool QueueTouches(const GXRasterQueue& q, s32 y0, s32 y1, size_t begin, size_t end)
{
    end = std::min(end, q.rows.size());
    for (size_t i = begin; i < end; ++i)
        if (q.rows[i].last >= y0 && q.rows[i].first < y1)
            return true;
    return false;
}

// The band draws with `pipe` from here on; its span shader is resolved once for it.
void UsePipeline(const BandPipeline& pipe)
{
    t_Pipeline = pipe;
    t_TevCompiled = false;
    t_Span = GXSpanShader{};
    // A fragment hook sees every fragment's record, which only the general path fills.
    if (s_SpanShading && !s_FragmentHook)
        GXSpanResolve(*pipe.pPixel, *pipe.pTev, *pipe.pFog, *pipe.pUnits, pipe.pView, &t_SpanStages, &t_Span);
}

void RasterBand(s32 y0, s32 y1)
{
    t_BandFragments = 0;
    // Draws that ended before the flush, each with the state it ended with, then the rest with the current state.
    size_t done = 0;
    for (const DrawState& d : s_Draws)
    {
        // A draw with nothing on the band's rows is not resolved for it: with many bands and draws that is most.
        if (QueueTouches(s_Main, y0, y1, done, d.end))
        {
            UsePipeline(BandPipeline{&d.pixel, &d.tev, &d.fog, &d.units, d.hasView ? &d.view : nullptr});
            RasterQueue(s_Main, y0, y1, done, d.end);
            GXSpanFlushCounts(t_Span, &t_SpanCounts);
        }
        done = d.end;
    }
    UsePipeline(
        BandPipeline{&GXPixelGetState(), &GXTevGetState(), &GXFogGetState(), &GXTextureGetUnits(), GXPixelGetEfb()});
    RasterQueue(s_Main, y0, y1, done);
    for (const GXRasterQueue* q : s_Segments)
        RasterQueue(*q, y0, y1);
    GXSpanFlushCounts(t_Span, &t_SpanCounts);
    GXSyncAddCounts(&t_PixelCounts);
    s_FragmentCount.fetch_add(t_BandFragments, std::memory_order_relaxed);
}

// Worker threads. A fixed round hands job i to thread i (the caller runs job 0) and waits for all. A shared round
// runs a job that takes work until none is left on the caller and on the workers that start before the caller has
// finished it: the caller then closes the round and waits only for those, so a worker the system has not run yet
// (every core busy with other work) holds nothing up, and skips the round when it does run.
// Threads are woken down a binary tree (the caller wakes workers 1 and 2, worker n wakes 2n + 1 and 2n + 2), each
// through its own slot: the caller pays two wake-ups instead of one for every worker, and no woken worker queues
// behind the others for a shared lock.
class WorkerPool
{
public:
    ~WorkerPool() { Stop(); }

    void Run(u32 threads, GXParallelJob job, void* ctx)
    {
        Prepare(threads);
        m_Pending.store(threads - 1);
        u64 round = ++m_Round;
        WakeChildren(0, Task{round, job, ctx, false});
        job(0, ctx);
        WaitUntilZero(m_Pending);
    }

    void RunShared(u32 threads, GXParallelJob job, void* ctx)
    {
        Prepare(threads);
        u64 round = ++m_Round;
        m_OpenRound.store(round);
        WakeChildren(0, Task{round, job, ctx, true});
        job(0, ctx);
        // Workers that join from here on see the round closed and leave without touching `ctx`.
        m_OpenRound.store(0);
        WaitUntilZero(m_Joined);
    }

private:
    struct Task
    {
        u64 round;
        GXParallelJob job;
        void* ctx;
        bool shared;
    };
    struct Slot
    {
        std::mutex mutex;
        std::condition_variable wake;
        Task task{};
        bool quit = false;
    };

    void Prepare(u32 threads)
    {
        if (m_Workers.size() == threads - 1)
            return;
        Stop();
        m_Slots.clear();
        for (u32 i = 0; i < threads; ++i)
            m_Slots.push_back(std::make_unique<Slot>());
        for (u32 i = 1; i < threads; ++i)
            m_Workers.emplace_back([this, i] { Work(i); });
    }

    // Hands `task` to thread `index`'s slot unless it already holds that round or a later one (a worker waking its
    // children late must not take back a newer round).
    void Wake(u32 index, const Task& task)
    {
        if (index >= m_Slots.size())
            return;
        Slot& slot = *m_Slots[index];
        {
            std::lock_guard<std::mutex> lock(slot.mutex);
            if (slot.task.round >= task.round)
                return;
            slot.task = task;
        }
        slot.wake.notify_one();
    }

    void WakeChildren(u32 index, const Task& task)
    {
        Wake(2 * index + 1, task);
        Wake(2 * index + 2, task);
    }

    void WaitUntilZero(std::atomic<u32>& count)
    {
        std::unique_lock<std::mutex> lock(m_DoneMutex);
        m_Done.wait(lock, [&] { return count.load() == 0; });
    }

    void Leave(std::atomic<u32>& count)
    {
        if (count.fetch_sub(1) == 1)
        {
            // Taken so the caller cannot miss the wake-up between its test and its wait.
            std::lock_guard<std::mutex> lock(m_DoneMutex);
            m_Done.notify_one();
        }
    }

    void Work(u32 index)
    {
        Slot& slot = *m_Slots[index];
        u64 seen = 0;
        for (;;)
        {
            Task task;
            {
                std::unique_lock<std::mutex> lock(slot.mutex);
                slot.wake.wait(lock, [&] { return slot.quit || slot.task.round != seen; });
                if (slot.quit)
                    return;
                task = slot.task;
                seen = task.round;
            }
            WakeChildren(index, task);
            if (!task.shared)
            {
                task.job(index, task.ctx);
                Leave(m_Pending);
                continue;
            }
            // Joined before testing, so the caller either sees this worker inside or this worker sees the round
            // closed (or a later one open).
            m_Joined.fetch_add(1);
            if (m_OpenRound.load() == task.round)
                task.job(index, task.ctx);
            Leave(m_Joined);
        }
    }

    void Stop()
    {
        for (u32 i = 1; i < m_Slots.size(); ++i)
        {
            Slot& slot = *m_Slots[i];
            {
                std::lock_guard<std::mutex> lock(slot.mutex);
                slot.quit = true;
            }
            slot.wake.notify_one();
        }
        for (std::thread& t : m_Workers)
            t.join();
        m_Workers.clear();
    }

    std::vector<std::unique_ptr<Slot>> m_Slots;
    std::vector<std::thread> m_Workers;
    u64 m_Round = 0;
    std::atomic<u64> m_OpenRound{0};
    // Workers still to finish a fixed round; workers inside a shared round's job.
    std::atomic<u32> m_Pending{0};
    std::atomic<u32> m_Joined{0};
    std::mutex m_DoneMutex;
    std::condition_variable m_Done;
};

WorkerPool& Pool()
{
    static WorkerPool s_Pool;
    return s_Pool;
}

// The rows split into bands, more than there are threads: each thread takes the next band left until none
// is, so a thread the system runs late (or one with the busier rows) holds up the batch by one small band
// instead of a thread's share. Bands own disjoint rows and draw the batch in order, so any split gives the
// same bytes.
// Bands per thread, and the fewest rows a band is given when there are few rows.
const u32 kBandsPerThread = 4;
const u32 kMinBandRows = 8;
} // namespace

GXRasterQueue* GXRasterGetQueue(u32 index)
{
    // Stable addresses: queues are only ever added.
    static std::vector<std::unique_ptr<GXRasterQueue>> s_Queues;
    while (s_Queues.size() <= index)
        s_Queues.push_back(std::make_unique<GXRasterQueue>());
    return s_Queues[index].get();
}

void GXRasterSetThreadQueue(GXRasterQueue* queue)
{
    t_pQueue = queue;
}

void GXRasterAppendQueue(GXRasterQueue* queue)
{
    s_Segments.push_back(queue);
}

void GXRasterParallel(u32 threads, GXParallelJob job, void* ctx)
{
    if (threads <= 1)
        job(0, ctx);
    else
        Pool().Run(threads, job, ctx);
}

namespace
{
struct RowBands
{
    u32 count, bands;
    GXRowJob job;
    void* ctx;
    std::atomic<u32> next{0};
};

void RunRowBands(u32, void* ctx)
{
    RowBands& b = *(RowBands*)ctx;
    for (u32 index = b.next.fetch_add(1, std::memory_order_relaxed); index < b.bands;
         index = b.next.fetch_add(1, std::memory_order_relaxed))
        b.job((u32)(((u64)b.count * index) / b.bands), (u32)(((u64)b.count * (index + 1)) / b.bands), b.ctx);
}
} // namespace

void GXRasterParallelRows(u32 count, u32 minRows, GXRowJob job, void* ctx)
{
    u32 threads = GXTestGetRasterThreads();
    if (threads <= 1 || count < threads)
    {
        if (count)
            job(0, count, ctx);
        return;
    }
    // Every thread gets a band even when there are few rows, as a thread left out would idle.
    RowBands b;
    b.count = count;
    b.bands = std::max(threads, std::min(threads * kBandsPerThread, count / (minRows ? minRows : 1)));
    b.job = job;
    b.ctx = ctx;
    // Always the pool's full size: a different count would restart its threads. Any thread may draw any band.
    Pool().RunShared(threads, &RunRowBands, &b);
}

void GXTestSetRasterThreads(u32 count)
{
    GXRasterFlush();
    s_Threads = count > 64 ? 64 : count;
}

void GXTestSetRasterEnabled(bool enable)
{
    GXRasterFlush();
    s_RasterEnabled.store(enable ? 1 : 0, std::memory_order_relaxed);
}

bool GXRasterIsEnabled()
{
    int enabled = s_RasterEnabled.load(std::memory_order_relaxed);
    if (enabled < 0)
    {
        enabled = VQHostSettingU64("VQ_GX_RASTER", 1) != 0 ? 1 : 0;
        s_RasterEnabled.store(enabled, std::memory_order_relaxed);
    }
    return enabled != 0;
}

void GXTestSetSpanShading(bool enable)
{
    GXRasterFlush();
    s_SpanShading = enable;
}

void GXTestSetFragmentHook(GXTestFragmentHook hook)
{
    GXRasterFlush();
    s_FragmentHook = hook;
}

namespace
{
std::atomic<u64> s_RasterNanoseconds{0};
thread_local int t_RasterTimeDepth = 0;

u64 NowNanoseconds()
{
    return (u64)std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

GXRasterTimeScope::GXRasterTimeScope() : m_Start(0)
{
    if (t_RasterTimeDepth++ == 0)
        m_Start = NowNanoseconds();
}

GXRasterTimeScope::~GXRasterTimeScope()
{
    if (--t_RasterTimeDepth == 0)
        s_RasterNanoseconds.fetch_add(NowNanoseconds() - m_Start, std::memory_order_relaxed);
}

u64 GXTestGetRasterNanoseconds()
{
    return s_RasterNanoseconds.load(std::memory_order_relaxed);
}

u64 GXTestGetFragmentCount()
{
    GXRasterFlush();
    return s_FragmentCount.load(std::memory_order_relaxed);
}

u32 GXTestGetRasterThreads()
{
    if (s_Threads == 0)
    {
        u64 n = VQHostSettingU64("VQ_GX_THREADS", 1);
        s_Threads = n == 0 ? 1 : (n > 64 ? 64 : (u32)n);
    }
    return s_Threads;
}

void GXRasterPrimitive(u32 prim, const GXVertexOut* v, u32 n)
{
    // Without the raster a known primitive ends here, its vertices decoded and checked; an unknown one
    // still warns below. The codes step by 8 from GX_QUADS to GX_POINTS, and 0x88 is none.
    if (!GXRasterIsEnabled() && prim >= GX_QUADS && prim <= GX_POINTS && prim % 8 == 0 && prim != GX_QUADS + 8)
        return;
    switch (prim)
    {
    case GX_QUADS:
        for (u32 i = 0; i + 3 < n; i += 4)
        {
            DrawTriangle(v[i], v[i + 1], v[i + 2]);
            DrawTriangle(v[i], v[i + 2], v[i + 3]);
        }
        break;
    case GX_TRIANGLES:
        for (u32 i = 0; i + 2 < n; i += 3)
            DrawTriangle(v[i], v[i + 1], v[i + 2]);
        break;
    case GX_TRIANGLESTRIP:
        // Every other triangle is reversed so the whole strip keeps the first one's winding.
        for (u32 i = 0; i + 2 < n; ++i)
        {
            if (i & 1)
                DrawTriangle(v[i + 1], v[i], v[i + 2]);
            else
                DrawTriangle(v[i], v[i + 1], v[i + 2]);
        }
        break;
    case GX_TRIANGLEFAN:
        for (u32 i = 1; i + 1 < n; ++i)
            DrawTriangle(v[0], v[i], v[i + 1]);
        break;
    case GX_LINES:
        for (u32 i = 0; i + 1 < n; i += 2)
            DrawLine(v[i], v[i + 1]);
        break;
    case GX_LINESTRIP:
        for (u32 i = 0; i + 1 < n; ++i)
            DrawLine(v[i], v[i + 1]);
        break;
    case GX_POINTS:
        for (u32 i = 0; i < n; ++i)
            DrawPoint(v[i]);
        break;
    default:
        GXWarn(50, "unknown primitive 0x%02X", prim);
        break;
    }
}

void GXRasterEndDraw()
{
    size_t queued = s_Draws.empty() ? 0 : s_Draws.back().end;
    if (s_Main.prims.size() == queued)
        return;
    if (GXTestGetRasterThreads() <= 1 || s_FragmentHook || !s_Segments.empty())
    {
        GXRasterFlush();
        return;
    }
    s_Draws.emplace_back();
    DrawState& d = s_Draws.back();
    d.pixel = GXPixelGetState();
    d.tev = GXTevGetState();
    d.fog = GXFogGetState();
    d.units = GXTextureGetUnits();
    const GXEfbView* view = GXPixelGetEfb();
    d.hasView = view != nullptr;
    d.view = view ? *view : GXEfbView{};
    d.end = s_Main.prims.size();
    if (s_Draws.size() >= kMaxDraws || s_Main.prims.size() >= kMaxBatch)
        GXRasterFlush();
}

void GXRasterFlush()
{
    if (s_Main.prims.empty() && s_Segments.empty())
    {
        s_Draws.clear();
        return;
    }
    GXRasterTimeScope time;
    // Bands share out only the rows the batch reaches, so no thread idles on empty rows.
    s32 first = GX_EFB_HEIGHT, last = 0;
    auto reach = [&](const GXRasterQueue& q)
    {
        for (const RowSpan& r : q.rows)
        {
            first = std::min(first, r.first);
            last = std::max(last, r.last + 1);
        }
    };
    reach(s_Main);
    for (const GXRasterQueue* q : s_Segments)
        reach(*q);
    first = std::max(first, 0);
    last = std::min(last, (s32)GX_EFB_HEIGHT);
    if (first < last)
        GXRasterParallelRows((u32)(last - first), kMinBandRows,
                             [](u32 begin, u32 end, void* ctx)
                             {
                                 s32 top = *static_cast<const s32*>(ctx);
                                 RasterBand(top + (s32)begin, top + (s32)end);
                             },
                             &first);
    s_Main.prims.clear();
    s_Main.rows.clear();
    s_Draws.clear();
    for (GXRasterQueue* q : s_Segments)
    {
        q->prims.clear();
        q->rows.clear();
    }
    s_Segments.clear();
}
