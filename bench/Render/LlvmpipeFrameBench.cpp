// The sample frame's passes drawn by Mesa's llvmpipe through OSMesa, the peer of BM_SampleFrameRaster
// in EngineBench (which runs this program once per thread count and prints the ratios). A frame on
// the 640 x 456 buffer: clear, a flat full-screen layer depth-tested at the far value (the back
// colour), a tilted grid of triangles with two modulated, mipmapped textures, vertex colours, linear
// fog and the depth test with depth writes (about 131,000 fragments, as the scene's lit passes), then
// a second full-screen layer that resets depth and alpha only (the cursor pass). llvmpipe's threads
// come from LP_NUM_THREADS (default 1 here). It is its own program because llvmpipe's code generator
// allocates through the global operator new, which the engine programs route to the console heaps.
#include "bench/LlvmpipeFrame.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
const int kW = 640;
const int kH = 456;
// The grid: 2,048 triangles over 512 x 256 pixels, 128 pixels a cell pair.
const int kCellsX = 64;
const int kCellsY = 16;
const float kGridLeft = 64.0f;
const float kGridTop = 100.0f;
const float kCellW = 8.0f;
const float kCellH = 16.0f;
const int kTex = 128;

struct Vertex
{
    float x, y, z;
    uint8_t r, g, b, a;
    float s0, t0, s1, t1;
};

std::vector<Vertex> GridTriangles()
{
    std::vector<Vertex> v;
    auto corner = [](int cx, int cy)
    {
        Vertex p;
        p.x = kGridLeft + (float)cx * kCellW;
        p.y = kGridTop + (float)cy * kCellH;
        // Tilted away from the viewer: the fog and depth vary over the grid.
        p.z = -0.2f - 0.6f * (float)cy / (float)kCellsY;
        p.r = (uint8_t)(128 + cx);
        p.g = (uint8_t)(200 - cy * 4);
        p.b = 180;
        p.a = 255;
        p.s0 = (float)cx / 8.0f;
        p.t0 = (float)cy / 4.0f;
        p.s1 = (float)cx / 32.0f;
        p.t1 = (float)cy / 16.0f;
        return p;
    };
    for (int y = 0; y < kCellsY; ++y)
        for (int x = 0; x < kCellsX; ++x)
        {
            const Vertex a = corner(x, y), b = corner(x + 1, y), c = corner(x + 1, y + 1), d = corner(x, y + 1);
            v.insert(v.end(), {a, b, c, a, c, d});
        }
    return v;
}

void LoadTexture(GLuint name, int seed)
{
    glBindTexture(GL_TEXTURE_2D, name);
    std::vector<uint8_t> texels;
    for (int level = 0, size = kTex; size >= 1; ++level, size /= 2)
    {
        texels.assign((size_t)size * size * 4, 0);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                uint8_t* p = &texels[((size_t)y * size + x) * 4];
                p[0] = (uint8_t)(x * seed);
                p[1] = (uint8_t)(y * 3 + seed);
                p[2] = (uint8_t)((x ^ y) * 2);
                p[3] = 255;
            }
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void FlatLayer(float z)
{
    glBegin(GL_QUADS);
    glVertex3f(0.0f, 0.0f, z);
    glVertex3f((float)kW, 0.0f, z);
    glVertex3f((float)kW, (float)kH, z);
    glVertex3f(0.0f, (float)kH, z);
    glEnd();
}

void DrawFrame(const std::vector<Vertex>& grid, const GLuint* textures)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // The back colour at the far value.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glColor4ub(40, 60, 90, 0);
    FlatLayer(-1.0f);

    glEnable(GL_FOG);
    for (int unit = 0; unit < 2; ++unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, textures[unit]);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &grid[0].x);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), &grid[0].r);
    for (int unit = 0; unit < 2; ++unit)
    {
        glClientActiveTexture(GL_TEXTURE0 + unit);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), unit == 0 ? &grid[0].s0 : &grid[0].s1);
    }
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)grid.size());
    for (int unit = 1; unit >= 0; --unit)
    {
        glClientActiveTexture(GL_TEXTURE0 + unit);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glActiveTexture(GL_TEXTURE0 + unit);
        glDisable(GL_TEXTURE_2D);
    }
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_FOG);

    // Depth back to the far value and alpha to 0, colour untouched.
    glDepthFunc(GL_ALWAYS);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glColor4ub(0, 0, 0, 0);
    FlatLayer(-1.0f);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glFinish();
}

void BM_LlvmpipeSampleFrame(benchmark::State& state)
{
    if (!MakeLlvmpipeFrame(state, kW, kH, 0.0, 1.0))
        return;
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 0.3f);
    glFogf(GL_FOG_END, 0.9f);
    const GLfloat fogColor[4] = {0.5f, 0.6f, 0.7f, 1.0f};
    glFogfv(GL_FOG_COLOR, fogColor);
    GLuint textures[2] = {0, 0};
    glGenTextures(2, textures);
    for (int unit = 0; unit < 2; ++unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        LoadTexture(textures[unit], 3 + unit * 4);
    }
    const std::vector<Vertex> grid = GridTriangles();
    // The first frame compiles llvmpipe's shaders: it is not timed.
    DrawFrame(grid, textures);
    for (auto _ : state)
        DrawFrame(grid, textures);
    glDeleteTextures(2, textures);
}
// At least 2 s a repetition, so no single slow frame decides the figure.
BENCHMARK(BM_LlvmpipeSampleFrame)->MinTime(2.0)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    MedianReporter reporter;
    if (!RunBenchmarks(argc, argv, reporter))
        return 1;
    const double median = reporter.MedianSeconds("BM_LlvmpipeSampleFrame");
    if (median <= 0.0)
        return 1;
    // EngineBench reads this line.
    std::printf("llvmpipe_frame_ms=%.4f threads=%s\n", median * 1e3, std::getenv("LP_NUM_THREADS"));
    return 0;
}
