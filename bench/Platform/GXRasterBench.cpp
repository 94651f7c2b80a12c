// Fill rate of the software graphics processor: fragments per second for a full-screen textured
// quad and for a lit, indexed mesh of 20,000 triangles drawn from a display list, on one thread and
// on all cores (row bands).
#include "Platform/Console/GX/GX.h"
#include "Platform/Console/GX/GXEfb.h"
#include "Platform/Console/GX/GXState.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// Measures the whole path from vertices to pixels, once with immediate vertices and once with
// indexed vertices replayed from a display list. Each benchmark starts with SetUpScreen, which
// initialises GX again and sets the thread count from the benchmark's argument, then loads its
// matrices, vertex layout and colour channel state. The fragment counter is read just before the
// timed loop and handed to Report, so setup does not enter the rate.
const u32 kW = 640;
const u32 kH = 456;

void SetUpScreen(u32 threads)
{
    GXInit(nullptr, 0);
    GXTestSetRasterThreads(threads);
    GXSetViewport(0, 0, kW, kH, 0.0f, 1.0f);
    GXSetScissor(0, 0, kW, kH);
    GXSetCullMode(GX_CULL_NONE);
}

// Maps one unit to one pixel with y pointing down, so vertices can be given in screen coordinates.
// The camera looks along negative z, so a vertex at z = -0.5 lies midway between the planes at 0
// and 1.
void PixelOrtho()
{
    Mtx44 p;
    C_MTXOrtho(p, 0.0f, (f32)kH, 0.0f, (f32)kW, 0.0f, 1.0f);
    GXSetProjection(p, GX_ORTHOGRAPHIC);
    Mtx id;
    C_MTXIdentity(id);
    GXLoadPosMtxImm(id, GX_PNMTX0);
}

void Report(benchmark::State& state, u64 before)
{
    state.counters["fragments/s"] =
        benchmark::Counter((double)(GXTestGetFragmentCount() - before), benchmark::Counter::kIsRate);
}

void BM_FullScreenTexturedQuad(benchmark::State& state)
{
    SetUpScreen((u32)state.range(0));
    PixelOrtho();
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, FALSE, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    u64 before = GXTestGetFragmentCount();
    for (auto _ : state)
    {
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        GXPosition3f32(0, 0, -0.5f);
        GXTexCoord2f32(0, 0);
        GXPosition3f32((f32)kW, 0, -0.5f);
        GXTexCoord2f32(1, 0);
        GXPosition3f32((f32)kW, (f32)kH, -0.5f);
        GXTexCoord2f32(1, 1);
        GXPosition3f32(0, (f32)kH, -0.5f);
        GXTexCoord2f32(0, 1);
        GXEnd();
    }
    Report(state, before);
}

// A 100 x 100 grid of quads (20,000 triangles) rolling in depth, lit by one point light.
void BM_LitIndexedMeshDisplayList(benchmark::State& state)
{
    SetUpScreen((u32)state.range(0));
    Mtx44 p;
    C_MTXPerspective(p, 60.0f, (f32)kW / (f32)kH, 0.5f, 100.0f);
    GXSetProjection(p, GX_PERSPECTIVE);
    Mtx view;
    C_MTXIdentity(view);
    // Moves the mesh 12 units in front of the camera. Its z runs between -1 and 1, so its depth
    // stays between 11 and 13, well inside the clip range of 0.5 to 100.
    view[2][3] = -12.0f;
    GXLoadPosMtxImm(view, GX_PNMTX0);
    GXLoadNrmMtxImm(view, GX_PNMTX0);

    const u32 n = 101;
    // Static because GXSetArray is given their addresses, which must stay valid while GX may still
    // read them. They are filled completely before that call, since growth can move the storage.
    static std::vector<f32> positions, normals;
    positions.clear();
    normals.clear();
    for (u32 j = 0; j < n; ++j)
    {
        for (u32 i = 0; i < n; ++i)
        {
            f32 x = ((f32)i / (f32)(n - 1) - 0.5f) * 16.0f;
            f32 y = ((f32)j / (f32)(n - 1) - 0.5f) * 12.0f;
            f32 z = std::sin(x * 0.7f) * std::cos(y * 0.5f);
            positions.insert(positions.end(), {x, y, z});
            // The normal of z = f(x, y) is (-df/dx, -df/dy, 1). The fixed 1 keeps the length at 1
            // or more, so the division below cannot be by zero.
            f32 nx = -0.7f * std::cos(x * 0.7f) * std::cos(y * 0.5f),
                ny = 0.5f * std::sin(x * 0.7f) * std::sin(y * 0.5f);
            f32 len = std::sqrt(nx * nx + ny * ny + 1.0f);
            normals.insert(normals.end(), {nx / len, ny / len, 1.0f / len});
        }
    }
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
    GXSetVtxDesc(GX_VA_NRM, GX_INDEX16);
    GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
    GXSetArray(GX_VA_POS, positions.data(), 12);
    GXSetArray(GX_VA_NRM, normals.data(), 12);
    std::vector<u8> list;
    auto put16 = [&](u32 v) { list.insert(list.end(), {(u8)(v >> 8), (u8)v}); };
    for (u32 j = 0; j + 1 < n; ++j)
    {
        list.push_back((u8)(GX_TRIANGLES | GX_VTXFMT1));
        // One primitive per row of quads, its vertex count high byte first: 600 is written as
        // 0x02, 0x58.
        put16((n - 1) * 6);
        for (u32 i = 0; i + 1 < n; ++i)
        {
            // For the first quad a, b, c, d are 0, 1, 101, 102, giving triangles 0-1-102 and
            // 0-102-101. Each index is written twice, for the position and then the normal.
            u32 a = j * n + i, b = a + 1, c = a + n, d = c + 1;
            for (u32 v : {a, b, d, a, d, c})
            {
                put16(v);
                put16(v);
            }
        }
    }
    // Display list sizes are multiples of 32 bytes, and zero bytes are no-operation commands:
    // 240,300 bytes grow to 240,320.
    list.resize((list.size() + 31) & ~31u, 0);

    GXLightObj light;
    GXInitLightPos(&light, 4.0f, 4.0f, 0.0f);
    GXInitLightDir(&light, 0.0f, 0.0f, -1.0f);
    GXInitLightColor(&light, GXColor{255, 255, 255, 255});
    GXInitLightAttn(&light, 1.0f, 0.0f, 0.0f, 1.0f, 0.02f, 0.0f);
    GXLoadLightObjImm(&light, GX_LIGHT0);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0, GX_DF_CLAMP, GX_AF_SPOT);
    GXSetChanMatColor(GX_COLOR0A0, GXColor{200, 180, 160, 255});
    GXSetChanAmbColor(GX_COLOR0A0, GXColor{30, 30, 40, 255});
    u64 before = GXTestGetFragmentCount();
    for (auto _ : state)
    {
        GXCallDisplayList(list.data(), (u32)list.size());
        // Depth cleared between passes so every pass draws the same fragments.
        GXEfbFill(0, 0, kW, kH, GXColor{0, 0, 0, 0}, GX_MAX_Z24);
    }
    Report(state, before);
}

u32 AllCores()
{
    // The library may return 0 when it cannot tell the core count.
    u32 n = std::thread::hardware_concurrency();
    return n ? n : 1;
}
} // namespace

BENCHMARK(BM_FullScreenTexturedQuad)->Arg(1)->Arg(4)->Arg(AllCores())->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LitIndexedMeshDisplayList)->Arg(1)->Arg(4)->Arg(AllCores())->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
