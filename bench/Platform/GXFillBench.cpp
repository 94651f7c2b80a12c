// Fill rate against a real software rasteriser: one frame is ten full-screen (640 x 528) quads, each a
// 256 x 256 RGBA texture magnified bilinearly, replacing the colour and alpha-blended over the frame
// (source alpha, one minus source alpha) with a depth test that passes and does not write. The same
// fragments are drawn by our graphics processor on one and on sixteen threads and by Mesa's llvmpipe
// through OSMesa on one thread (LP_NUM_THREADS, default 1); once more on one thread through the general
// pipeline alone. Every figure, the peer's too, is three repetitions of at least 2 s, so no single
// slow frame decides a ratio; the summary after the runs gives the medians and their ratios. Built
// without OSMesa, the llvmpipe run is skipped and said so.
#include "Platform/Console/GX/GX.h"
#include "Platform/Console/GX/GXState.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#if VQ_HAVE_OSMESA
#include "bench/LlvmpipeFrame.h"
#endif

namespace
{
const u32 kW = 640;
const u32 kH = 528;
const u32 kTex = 256;
const u32 kQuads = 10;
const u64 kFragmentsPerFrame = (u64)kW * kH * kQuads;

// Linear RGBA texels: colour ramps with an alpha that varies across the texture.
const std::vector<u8>& LinearTexels()
{
    static std::vector<u8> texels = []
    {
        std::vector<u8> t(kTex * kTex * 4);
        for (u32 y = 0; y < kTex; ++y)
            for (u32 x = 0; x < kTex; ++x)
            {
                u8* p = &t[(y * kTex + x) * 4];
                p[0] = (u8)x;
                p[1] = (u8)y;
                p[2] = (u8)(x ^ y);
                p[3] = (u8)(64 + ((x + y) >> 2));
            }
        return t;
    }();
    return texels;
}

// The same texels in the console's tiled RGBA8 layout: 4 x 4 tiles of an AR block then a GB block.
std::vector<u8> TiledTexels()
{
    const std::vector<u8>& linear = LinearTexels();
    std::vector<u8> tiled(GXGetTexBufferSize(kTex, kTex, GX_TF_RGBA8, 0, 0));
    for (u32 y = 0; y < kTex; ++y)
        for (u32 x = 0; x < kTex; ++x)
        {
            const u8* p = &linear[(y * kTex + x) * 4];
            u8* ar = &tiled[((y / 4) * (kTex / 4) + x / 4) * 64 + ((y & 3) * 4 + (x & 3)) * 2];
            ar[0] = p[3];
            ar[1] = p[0];
            ar[32] = p[1];
            ar[33] = p[2];
        }
    return tiled;
}

template <typename DrawFrame>
void TimeFrames(benchmark::State& state, DrawFrame draw)
{
    for (auto _ : state)
        draw();
    state.counters["fragments/s"] =
        benchmark::Counter((double)kFragmentsPerFrame, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_GXBlendedQuads(benchmark::State& state)
{
    u32 threads = (u32)state.range(0);
    bool spans = state.range(1) != 0;
    GXInit(nullptr, 0);
    GXTestSetRasterThreads(threads);
    GXTestSetSpanShading(spans);
    GXSetViewport(0, 0, kW, kH, 0.0f, 1.0f);
    GXSetScissor(0, 0, kW, kH);
    GXSetCullMode(GX_CULL_NONE);
    Mtx44 p;
    C_MTXOrtho(p, 0.0f, (f32)kH, 0.0f, (f32)kW, 0.0f, 1.0f);
    GXSetProjection(p, GX_ORTHOGRAPHIC);
    Mtx id;
    C_MTXIdentity(id);
    GXLoadPosMtxImm(id, GX_PNMTX0);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXSetNumChans(1);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    static std::vector<u8> texels = TiledTexels();
    GXTexObj tex;
    GXInitTexObj(&tex, texels.data(), kTex, kTex, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, 0);
    GXInitTexObjLOD(&tex, GX_LINEAR, GX_LINEAR, 0.0f, 0.0f, 0.0f, 0, 0, GX_ANISO_1);
    GXLoadTexObj(&tex, GX_TEXMAP0);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    GXSetZMode(1, GX_LEQUAL, 0);
    TimeFrames(state,
               []
               {
                   GXBegin(GX_QUADS, GX_VTXFMT0, 4 * kQuads);
                   for (u32 q = 0; q < kQuads; ++q)
                   {
                       GXPosition3f32(0, 0, -0.5f);
                       GXTexCoord2f32(0, 0);
                       GXPosition3f32((f32)kW, 0, -0.5f);
                       GXTexCoord2f32(1, 0);
                       GXPosition3f32((f32)kW, (f32)kH, -0.5f);
                       GXTexCoord2f32(1, 1);
                       GXPosition3f32(0, (f32)kH, -0.5f);
                       GXTexCoord2f32(0, 1);
                   }
                   GXEnd();
               });
    GXTestSetRasterThreads(1);
    GXTestSetSpanShading(true);
}
// Arguments: threads, and 1 for span shading or 0 for every fragment through the general pipeline.
BENCHMARK(BM_GXBlendedQuads)
    ->Args({1, 1})
    ->Args({16, 1})
    ->Args({1, 0})
    ->MinTime(2.0)
    ->Repetitions(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

#if VQ_HAVE_OSMESA
void BM_LlvmpipeBlendedQuads(benchmark::State& state)
{
    if (!MakeLlvmpipeFrame(state, (int)kW, (int)kH, -1.0, 1.0))
        return;
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTex, kTex, 0, GL_RGBA, GL_UNSIGNED_BYTE, LinearTexels().data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The first frame compiles llvmpipe's shaders: it is drawn before the timing starts.
    auto drawFrame = []
    {
        glBegin(GL_QUADS);
        for (u32 q = 0; q < kQuads; ++q)
        {
            glTexCoord2f(0, 0);
            glVertex3f(0, 0, 0.5f);
            glTexCoord2f(1, 0);
            glVertex3f((f32)kW, 0, 0.5f);
            glTexCoord2f(1, 1);
            glVertex3f((f32)kW, (f32)kH, 0.5f);
            glTexCoord2f(0, 1);
            glVertex3f(0, (f32)kH, 0.5f);
        }
        glEnd();
        glFinish();
    };
    drawFrame();
    TimeFrames(state, drawFrame);
    glDeleteTextures(1, &tex);
}
BENCHMARK(BM_LlvmpipeBlendedQuads)->MinTime(2.0)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

// Fragments per second of the median frame of `prefix`'s repetitions; 0 when it did not run.
double MedianRate(const MedianReporter& reporter, const char* prefix)
{
    const double seconds = reporter.MedianSeconds(prefix);
    return seconds > 0.0 ? (double)kFragmentsPerFrame / seconds : 0.0;
}

void PrintSummary(const MedianReporter& reporter)
{
    double one = MedianRate(reporter, "BM_GXBlendedQuads/1/1/"), all = MedianRate(reporter, "BM_GXBlendedQuads/16/1/");
    std::printf("\nFill rate, medians (million fragments per second):\n");
    std::printf("  GX 1 thread    %8.1f   (goal 30)\n", one / 1e6);
    if (one > 0.0)
        std::printf("  GX 16 threads  %8.1f   = %.1f x one thread (goal 8)\n", all / 1e6, all / one);
    double general = MedianRate(reporter, "BM_GXBlendedQuads/1/0/");
    if (general > 0.0)
        std::printf("  GX 1 thread, general pipeline only %8.1f   (span shading gives %.1f x)\n", general / 1e6,
                    one / general);
#if VQ_HAVE_OSMESA
    double lp = MedianRate(reporter, "BM_LlvmpipeBlendedQuads/");
    const char* lpThreads = std::getenv("LP_NUM_THREADS");
    if (lp > 0.0)
    {
        std::printf("  llvmpipe, LP_NUM_THREADS=%s %8.1f\n", lpThreads ? lpThreads : "?", lp / 1e6);
        std::printf("  GX 1 thread / llvmpipe = %.3f (aim 0.5)\n", one / lp);
    }
#else
    std::printf("  llvmpipe: skipped (built without OSMesa; install libosmesa6-dev)\n");
#endif
}
} // namespace

int main(int argc, char** argv)
{
    MedianReporter reporter;
    if (!RunBenchmarks(argc, argv, reporter))
        return 1;
    PrintSummary(reporter);
    return 0;
}
