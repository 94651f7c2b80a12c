#pragma once
// The frame the benchmarks' llvmpipe peers draw into, through Mesa's OSMesa.
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

/// Makes a `width` x `height` RGBA frame with a 24-bit depth buffer current on llvmpipe, labels
/// `state` with the renderer and sets a pixel-space camera (y down, depth `zNear`..`zFar` in eye
/// units). One context per process: LP_NUM_THREADS (default 1) counts when the first call makes it.
/// False, with the run marked skipped, when OSMesa cannot.
inline bool MakeLlvmpipeFrame(benchmark::State& state, int width, int height, double zNear, double zFar)
{
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    setenv("LP_NUM_THREADS", "1", 0);
    static std::vector<unsigned char> s_Frame;
    static OSMesaContext s_Context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    s_Frame.resize(static_cast<size_t>(width) * height * 4);
    if (!s_Context || !OSMesaMakeCurrent(s_Context, s_Frame.data(), GL_UNSIGNED_BYTE, width, height))
    {
        state.SkipWithError("OSMesa could not make a context");
        return false;
    }
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    state.SetLabel(renderer ? renderer : "?");
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, height, 0, zNear, zFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    return true;
}
