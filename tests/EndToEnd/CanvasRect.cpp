// Compares one rectangle of two captured frames pixel for pixel: exit 0 when equal, 1 with the first
// difference printed, 2 when a frame cannot be read or the rectangle leaves it.
#include "Platform/Console/GX/GXCapture.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

// Loads both images completely, checks the rectangle against their sizes, then scans it row by row
// and stops at the first differing byte. No pixel is indexed until the sizes are known to agree
// and to hold the rectangle.
int main(int argc, char** argv)
{
    if (argc != 7)
    {
        std::fprintf(stderr, "usage: CanvasRect A.png B.png X Y WIDTH HEIGHT\n");
        return 2;
    }
    std::vector<u8> pixels[2];
    u32 width[2] = {};
    u32 height[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        if (!GXCaptureReadPng(argv[1 + i], &pixels[i], &width[i], &height[i]))
        {
            std::fprintf(stderr, "CanvasRect: cannot read %s\n", argv[1 + i]);
            return 2;
        }
    }
    const long x0 = std::strtol(argv[3], nullptr, 10);
    const long y0 = std::strtol(argv[4], nullptr, 10);
    const long w = std::strtol(argv[5], nullptr, 10);
    const long h = std::strtol(argv[6], nullptr, 10);
    // The right and bottom edges are exclusive: X 600 with width 40 just fits a 640-wide frame.
    if (x0 < 0 || y0 < 0 || w <= 0 || h <= 0 || width[0] != width[1] || height[0] != height[1] ||
        x0 + w > long(width[0]) || y0 + h > long(height[0]))
    {
        std::fprintf(stderr, "CanvasRect: the rectangle leaves the frames (%ux%u, %ux%u)\n", width[0], height[0],
                     width[1], height[1]);
        return 2;
    }
    for (long y = y0; y < y0 + h; ++y)
        for (long x = x0; x < x0 + w; ++x)
        {
            // Four bytes a pixel, rows in sequence: x 10, y 2 at width 640 gives (2 * 640 + 10) *
            // 4 = 5160. Equal widths let one offset serve both frames.
            const size_t at = (size_t(y) * width[0] + size_t(x)) * 4;
            for (int c = 0; c < 4; ++c)
                if (pixels[0][at + c] != pixels[1][at + c])
                {
                    std::printf("differ at %ld,%ld\n", x, y);
                    return 1;
                }
        }
    std::printf("equal\n");
    return 0;
}
