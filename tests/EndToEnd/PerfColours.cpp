// Counts the pixels of a captured frame near each colour given ("RRGGBB"), within a tolerance per
// channel that covers the display copy's colour conversion. Prints "RRGGBB N" per colour.
#include "Platform/Console/GX/GXCapture.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: PerfColours FRAME.png RRGGBB...\n");
        return 2;
    }
    std::vector<u8> rgba;
    u32 width = 0;
    u32 height = 0;
    if (!GXCaptureReadPng(argv[1], &rgba, &width, &height))
    {
        std::fprintf(stderr, "PerfColours: cannot read %s\n", argv[1]);
        return 2;
    }
    const int kTolerance = 20;
    for (int a = 2; a < argc; ++a)
    {
        const long colour = std::strtol(argv[a], nullptr, 16);
        const int want[3] = {int((colour >> 16) & 0xFF), int((colour >> 8) & 0xFF), int(colour & 0xFF)};
        unsigned count = 0;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        {
            bool near = true;
            for (int c = 0; c < 3; ++c)
                near = near && std::abs(int(rgba[i + c]) - want[c]) <= kTolerance;
            count += near ? 1 : 0;
        }
        std::printf("%s %u\n", argv[a], count);
    }
    return 0;
}
