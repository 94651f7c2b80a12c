// The game's progress line on a clock the test sets: nothing before 5 s have passed since the last
// line, then one line with the frames done and their rate over the time since that line.
#include "Tools/Engine/Wii/ProgressLine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

TEST(ProgressLineTest, ALineEveryFiveSecondsGivesTheFramesAndTheirRateSinceTheLast)
{
    const struct
    {
        unsigned int frame;
        double seconds;
        const char* pLine; // null: nothing printed
    } ticks[] = {
        {1, 0.0, nullptr},
        {40, 4.999, nullptr},
        {50, 5.0, "progress: frames=50 fps=10.0\n"},
        {70, 9.9, nullptr},
        // 8 s after the last line: 30 frames at 3.75 a second.
        {80, 13.0, "progress: frames=80 fps=3.8\n"},
        {80, 18.0, "progress: frames=80 fps=0.0\n"},
    };
    ProgressLine progress;
    for (const auto& tick : ticks)
    {
        SCOPED_TRACE(tick.seconds);
        char text[128] = {};
        FILE* pOut = fmemopen(text, sizeof(text), "w");
        ASSERT_NE(nullptr, pOut);
        EXPECT_EQ(tick.pLine != nullptr, progress.Tick(tick.frame, tick.seconds, pOut));
        std::fclose(pOut);
        EXPECT_EQ(std::string(tick.pLine ? tick.pLine : ""), text);
    }
}
