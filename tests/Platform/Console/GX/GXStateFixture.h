#pragma once
// A freshly initialised graphics stand-in with a pixel-space orthographic camera, and a record of
// every warning the stand-in reports.
#include "Platform/Console/GX/GX.h"
#include "Platform/Console/GX/GXCapture.h"
#include "Platform/Console/GX/GXEfb.h"
#include "Platform/Console/GX/GXRaster.h"
#include "Platform/Console/GX/GXState.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

class GXStateFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// Viewport, scissor and an orthographic projection mapping (x, y) to pixels, z 0..-1 to depth 0..1.
    void SetPixelCamera(u32 width, u32 height);
    /// Position xyz f32 and colour RGBA8, both direct, in format slot 0; one unlit channel.
    void SetColorFormat();
    /// Clears the whole EFB to `color` and the largest depth.
    void ClearEfb(GXColor color);
    /// True when a warning containing `text` was reported (and removes it).
    bool TakeWarning(const char* text);

    /// Every colour word, then every depth word, of the whole EFB (flushes queued drawing).
    static std::vector<u32> EfbWords();
    std::vector<u8> Efb(u32 w, u32 h) { return GXCaptureEfbRgba(0, 0, w, h); }
    /// A display list of 40 `GX_TRIANGLES` commands of 30 overlapping triangles each, scattered over
    /// 640 × 480 at seven depths (position xyz f32, colour RGBA8 direct, format slot 0): long
    /// enough for its geometry to be split across threads.
    static std::vector<u8> ScatteredTriangleList();
    /// Every colour word, then every depth word, of the whole EFB, and the pixel, triangle and texel
    /// metrics after `draw`.
    static std::vector<u32> EfbWordsAfter(void (*draw)(void*), void* ctx);
    /// Draws `draw` from the same starting frame buffer through the span shader and through the
    /// general pipeline only, and expects the same words and metrics.
    static void ExpectSameBytesWithoutSpans(void (*draw)(void*), void* ctx);
    template <typename F>
    static void ExpectSameBytesWithoutSpans(F& draw)
    {
        ExpectSameBytesWithoutSpans([](void* c) { (*static_cast<F*>(c))(); }, &draw);
    }

    static std::vector<std::string> s_Warnings;

private:
    static void OnWarning(GXWarningLevel level, u32 id, const char* msg);
};

inline bool operator==(const GXColor& a, const GXColor& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

inline std::ostream& operator<<(std::ostream& os, const GXColor& c)
{
    return os << "(" << (int)c.r << "," << (int)c.g << "," << (int)c.b << "," << (int)c.a << ")";
}
