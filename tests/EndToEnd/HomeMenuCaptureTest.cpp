// The documented Home flow on the sample disc, looked at in its captured frames: the script presses
// Home on frame 20 and B on frame 40. Behind the menu's items the game's last picture shows, dimmed
// by the menu's black at 160/255; once back, the game shows undimmed.
#include "Platform/Console/GX/GXCapture.h"
#include "tests/Support/GameRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
struct Picture
{
    std::vector<u8> rgba;
    u32 width = 0, height = 0;
};

Picture Frame(const std::filesystem::path& folder, int frame)
{
    char name[32];
    std::snprintf(name, sizeof(name), "frame_%06d.png", frame);
    Picture picture;
    EXPECT_TRUE(GXCaptureReadPng((folder / name).string().c_str(), &picture.rgba, &picture.width, &picture.height))
        << name;
    return picture;
}

/// The most any colour channel of `shown` differs from `game`'s scaled by `scale`, over the columns
/// left and right of the menu's items (x < 160 and x >= 480) below the debug overlay's text (the camera
/// page's four lines end above y = 80) and above the sample's own menu and heads-up display (y < 272),
/// whose sharp edges the frame buffer's 4:2:2 colour blurs by more than the scene.
float WorstDifference(const Picture& shown, const Picture& game, float scale)
{
    float worst = 0;
    for (u32 y = 80; y < game.height && y < 272; ++y)
        for (u32 x = 0; x < game.width; x = x == 159 ? 480 : x + 1)
            for (u32 c = 0; c < 3; ++c)
            {
                const size_t at = (size_t(y) * game.width + x) * 4 + c;
                const float difference = float(shown.rgba[at]) - float(game.rgba[at]) * scale;
                worst = std::max(worst, difference < 0 ? -difference : difference);
            }
    return worst;
}

TEST(HomeMenuCaptureTest, TheMenuShowsTheGameDimmedBehindItsItemsAndTheGameComesBackUndimmed)
{
    char pattern[] = "/tmp/vqhomeXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::filesystem::path work(pattern), capture = work / "capture";
    const GameRun run =
        RunGame(VQ_GAME,
                "VQ_FRAMES=60 VQ_ASSERT=abort VQ_REMOTES=1 VQ_DISC='" VQ_TEST_DISC "' VQ_NAND='" +
                    (work / "nand").string() + "' VQ_INPUT='" VQ_HOME_INPUT "' VQ_CAPTURE='" + capture.string() + "'",
                work);
    const std::string all = run.out + run.err;
    ASSERT_EQ(0, run.exitCode) << all;
    EXPECT_NE(std::string::npos, all.find(" asserts=0\n")) << all;

    // Frame 20 is the last game frame captured before the menu; frames 21 to 38 show the menu. The
    // frame buffer's 4:2:2 colour gives neighbouring pixels a few levels of play.
    const Picture game = Frame(capture, 20), menu = Frame(capture, 30), back = Frame(capture, 45);
    ASSERT_EQ(640u, game.width);
    ASSERT_EQ(456u, game.height);
    for (const Picture* pPicture : {&menu, &back})
    {
        ASSERT_EQ(game.width, pPicture->width);
        ASSERT_EQ(game.height, pPicture->height);
    }
    EXPECT_LE(WorstDifference(menu, game, 95.0f / 255.0f), 6.0f) << "the menu's backdrop";
    EXPECT_LE(WorstDifference(back, game, 1.0f), 6.0f) << "the game after the menu";

    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
}
} // namespace
