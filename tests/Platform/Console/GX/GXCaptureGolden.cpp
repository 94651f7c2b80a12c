/*
 * Compares an RGBA picture with a stored PNG of the same name, or rewrites that PNG when
 * VQ_UPDATE_GOLDEN is nonzero. The match is exact, with no tolerance in any channel. The caller
 * must pass w * h * 4 bytes.
 */
#include "tests/Platform/Console/GX/GXCaptureGolden.h"

#include "Platform/Console/GX/GXCapture.h"
#include "Platform/Console/HostSettings.h"

#include <string>

::testing::AssertionResult GXMatchesGolden(const char* name, const std::vector<u8>& rgba, u32 w, u32 h)
{
    std::string path = std::string(VQ_GX_GOLDEN_DIR) + "/" + name + ".png";
    if (VQHostSettingU64("VQ_UPDATE_GOLDEN", 0) != 0)
    {
        if (!GXCaptureWritePng(path.c_str(), rgba.data(), w, h, 4))
            return ::testing::AssertionFailure() << "cannot write " << path;
        return ::testing::AssertionSuccess();
    }
    std::vector<u8> golden;
    u32 gw = 0, gh = 0;
    if (!GXCaptureReadPng(path.c_str(), &golden, &gw, &gh))
        return ::testing::AssertionFailure() << "no golden image " << path << " (VQ_UPDATE_GOLDEN=1 writes it)";
    // Sizes are compared first, because the loop below indexes both buffers with the caller's w
    // and h.
    if (gw != w || gh != h)
        return ::testing::AssertionFailure() << path << " is " << gw << "x" << gh << ", picture is " << w << "x" << h;
    u32 differing = 0, first = 0;
    for (u32 i = 0; i < w * h; ++i)
    {
        for (u32 c = 0; c < 4; ++c)
        {
            if (golden[i * 4 + c] != rgba[i * 4 + c])
            {
                if (differing++ == 0)
                    first = i;
                // Leaving at the first unequal channel counts each pixel once, however many
                // channels differ.
                break;
            }
        }
    }
    if (differing)
    {
        // The rejected picture goes to the working directory, leaving the golden image untouched.
        // With w = 640, a first index of 650 is reported as (10, 1).
        std::string actual = std::string(name) + ".actual.png";
        GXCaptureWritePng(actual.c_str(), rgba.data(), w, h, 4);
        return ::testing::AssertionFailure() << differing << " pixels differ from " << path << ", first at ("
                                             << first % w << ", " << first / w << "); picture written to " << actual;
    }
    return ::testing::AssertionSuccess();
}
