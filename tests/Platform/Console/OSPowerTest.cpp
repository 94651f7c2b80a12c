/*
 * Checks that host signals and the test button reach the power and reset callbacks, that the ways
 * to end the program differ in exit code, and that the font loads into a caller's buffer.
 */
#include "Platform/Console/OS.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>

namespace
{
std::atomic<int> s_Power{0};
std::atomic<int> s_Reset{0};

TEST(OSPowerTest, SignalsPressTheButtons)
{
    s_Power = 0;
    s_Reset = 0;
    OSSetPowerCallback([] { ++s_Power; });
    OSSetResetCallback([] { ++s_Reset; });
    raise(SIGTERM);
    raise(SIGINT);
    raise(SIGINT);
    // raise returns only after a handler on this thread has run, so the counts can be read at
    // once: one SIGTERM for power, two SIGINTs for reset.
    EXPECT_EQ(s_Power.load(), 1);
    EXPECT_EQ(s_Reset.load(), 2);
    OSTestPressPowerButton();
    EXPECT_EQ(s_Power.load(), 2);
}

TEST(OSPowerTest, EndsOfTheProgramHaveDistinctExitCodes)
{
    EXPECT_EXIT(OSShutdownSystem(), ::testing::ExitedWithCode(OS_EXIT_SHUTDOWN), "OSShutdownSystem");
    EXPECT_EXIT(OSRestart(0), ::testing::ExitedWithCode(OS_EXIT_RESTART), "OSRestart");
    EXPECT_EXIT(OSReturnToMenu(), ::testing::ExitedWithCode(OS_EXIT_RETURN_TO_MENU), "OSReturnToMenu");
}

TEST(OSPowerTest, RomFontLoadsIntoTheCallersBuffer)
{
    static u8 s_Font[OS_FONT_SIZE_ANSI];
    EXPECT_FALSE(OSInitFont(nullptr));
    OSFontHeader* pFont = reinterpret_cast<OSFontHeader*>(s_Font);
    ASSERT_TRUE(OSInitFont(pFont));
    EXPECT_EQ(pFont->fontType, OS_FONT_ENCODE_ANSI);
    EXPECT_GT(pFont->cellHeight, 0);
}
} // namespace
