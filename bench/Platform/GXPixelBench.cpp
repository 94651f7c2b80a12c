// Full-screen passes through the software pixel pipeline: a flat one-stage pass and the depth-of-field blur's
// four textured stages with blending, per 640 x 456 frame.
#include "Platform/Console/GX/Pipeline/GXPixel.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Times the pixel stage alone by handing it ready-made fragments, with no vertices or triangles
// involved. Each benchmark builds a Frame, lets Reset clear the shared pipeline state and bind the
// frame's buffers, sets any further state and then calls DrawFrame once per iteration. The view is
// bound by address, so each benchmark unbinds it before its Frame goes out of scope.
const u32 s_Width = 640;
const u32 s_Height = 456;

struct Frame
{
    std::vector<u32> color = std::vector<u32>(s_Width * s_Height, 0);
    std::vector<u32> depth = std::vector<u32>(s_Width * s_Height, 0xFFFFFF);
    std::vector<u8> texels = std::vector<u8>(s_Width * s_Height * 4, 0x80);
    // Declared last because its initialiser takes the addresses of the buffers above; a copy of
    // the Frame would still point into the original's buffers.
    GXEfbView view{color.data(), depth.data(), s_Width, s_Height, s_Width, GXEfbFormat_RGBA6_Z24};
};

void DrawFrame(Frame& frame)
{
    GXPixelFragment f{};
    f.channel[0] = GXColor{10, 20, 30, 255};
    for (u32 y = 0; y < s_Height; ++y)
        for (u32 x = 0; x < s_Width; ++x)
        {
            f.x = static_cast<s32>(x);
            f.y = static_cast<s32>(y);
            for (u32 c = 0; c < 4; ++c)
            {
                // The half puts the sample at the pixel's centre: x = 0 gives 0.5 / 640 and x =
                // 639 gives 639.5 / 640, so the coordinates stay inside 0 to 1.
                f.s[c] = (static_cast<f32>(x) + 0.5f) / s_Width;
                f.t[c] = (static_cast<f32>(y) + 0.5f) / s_Height;
            }
            GXPixelProcessFragment(f);
        }
    benchmark::DoNotOptimize(frame.color.data());
}

void Reset(Frame& frame)
{
    GXPixelResetState(&GXPixelGetState());
    GXTevResetState(&GXTevGetState());
    GXFogResetState(&GXFogGetState());
    GXTextureResetUnits();
    GXPixelBindEfb(&frame.view);
    GXSetZMode(0, GX_ALWAYS, 0);
}
} // namespace

static void BM_FlatPass(benchmark::State& state)
{
    Frame frame;
    Reset(frame);
    for (auto _ : state)
        DrawFrame(frame);
    state.SetItemsProcessed(state.iterations() * s_Width * s_Height);
    GXPixelBindEfb(nullptr);
}
BENCHMARK(BM_FlatPass)->Unit(benchmark::kMillisecond);

static void BM_FourTapBlurPass(benchmark::State& state)
{
    Frame frame;
    Reset(frame);
    GXTexObj obj{};
    GXInitTexObj(&obj, frame.texels.data(), s_Width, s_Height, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, 0);
    GXInitTexObjLOD(&obj, GX_LINEAR, GX_LINEAR, 0.0f, 0.0f, 0.0f, 0, 0, GX_ANISO_1);
    GXLoadTexObj(&obj, GX_TEXMAP0);
    GXSetNumTevStages(4);
    for (u32 i = 0; i < 4; ++i)
    {
        GXTevStageID stage = static_cast<GXTevStageID>(i);
        GXSetTevOrder(stage, i, GX_TEXMAP0, GXTevChannel_Null);
        // Each stage adds a quarter of the texel to the previous stage's result, the first
        // starting from zero: texels of 128 build up as 32, 64, 96, 128.
        GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, i == 0 ? GX_CC_ZERO : GX_CC_CPREV);
        GXSetTevKColorSel(stage, GX_TEV_KCSEL_1_4);
    }
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    for (auto _ : state)
        DrawFrame(frame);
    state.SetItemsProcessed(state.iterations() * s_Width * s_Height);
    GXPixelBindEfb(nullptr);
}
BENCHMARK(BM_FourTapBlurPass)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
