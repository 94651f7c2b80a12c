// The sample menu's choice end to end: on a copy of the sample disc whose registry turns the UI's
// debug output on, a scripted remote presses the d-pad down and then A. The log holds the external
// interface's trace of the menu's call and the sample script's line for the UI event; the frame
// after the press shows the menu's panel (highlight on "OPTIONS", its chosen line) and the heads-up
// display's confirmation, which must equal their golden pictures whatever the scene behind draws.
#include "Platform/Console/GX/GXCapture.h"
#include "tests/Platform/Console/GX/GXCaptureGolden.h"
#include "tests/Support/GameRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
/// The pixels of (x, y, w, h) of an RGBA picture `width` wide.
std::vector<u8> Crop(const std::vector<u8>& rgba, u32 width, u32 x, u32 y, u32 w, u32 h)
{
    std::vector<u8> part;
    for (u32 row = y; row < y + h; ++row)
        part.insert(part.end(), rgba.begin() + (size_t(row) * width + x) * 4,
                    rgba.begin() + (size_t(row) * width + x + w) * 4);
    return part;
}

TEST(SampleMenuCaptureTest, ChoosingOptionsTracesTheCallReachesTheScriptAndShowsTheConfirmation)
{
    char pattern[] = "/tmp/vqmenuXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    namespace fs = std::filesystem;
    const fs::path work(pattern), disc = work / "disc", capture = work / "capture";
    fs::copy(VQ_TEST_DISC, disc, fs::copy_options::recursive);
    std::ifstream in(VQ_ENGINE_REG);
    std::string reg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string quiet = "ShowDebugOutput = bool false";
    ASSERT_NE(std::string::npos, reg.find(quiet));
    reg.replace(reg.find(quiet), quiet.size(), "ShowDebugOutput = bool true");
    std::ofstream(work / "Engine.reg") << reg;
    const std::string make = std::string("'") + VQ_MKDATA + "' registry '" + (work / "Engine.reg").string() + "' '" +
                             (disc / "Engine.registry").string() + "' >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(make.c_str()));

    const GameRun run = RunGame(VQ_GAME,
                                "VQ_FRAMES=64 VQ_COUNT_FROM=SampleLevel VQ_ASSERT=abort VQ_REMOTES=1 VQ_DISC='" +
                                    disc.string() + "' VQ_NAND='" + (work / "nand").string() +
                                    "' VQ_INPUT='" VQ_MENU_INPUT "' VQ_CAPTURE='" + capture.string() + "'",
                                work);
    const std::string all = run.out + run.err;
    ASSERT_EQ(0, run.exitCode) << all;
    EXPECT_NE(std::string::npos, all.find(" asserts=0\n")) << all;
    EXPECT_NE(std::string::npos, all.find("SWF Callback: [Action] 'SampleMenu' calling 'UIEvent'    [Result] \n"))
        << all;
    EXPECT_NE(std::string::npos, all.find("SampleScript: menu chose Options\n")) << all;

    // The script counts from the level's arrival: its frame 60, after A at 50, shows the choice.
    const int levelFrame = CountFromFrame(run, "SampleLevel");
    ASSERT_GE(levelFrame, 0) << all;
    char name[32];
    std::snprintf(name, sizeof(name), "frame_%06d.png", 60 + levelFrame);
    std::vector<u8> rgba;
    u32 width = 0, height = 0;
    ASSERT_TRUE(GXCaptureReadPng((capture / name).string().c_str(), &rgba, &width, &height)) << name;
    ASSERT_EQ(640u, width);
    ASSERT_EQ(456u, height);
    // Inside the menu's rounded corners, and the heads-up display's two bars.
    EXPECT_TRUE(GXMatchesGolden("SampleMenuChosen", Crop(rgba, width, 422, 292, 196, 142), 196, 142));
    EXPECT_TRUE(GXMatchesGolden("SampleHUDConfirmed", Crop(rgba, width, 24, 352, 260, 36), 260, 36));
    EXPECT_TRUE(GXMatchesGolden("SampleHUDLine", Crop(rgba, width, 24, 396, 260, 36), 260, 36));

    std::error_code ignored;
    fs::remove_all(work, ignored);
}
} // namespace
