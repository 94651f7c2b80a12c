/*
 * Checks the default sizes of the two memory arenas, their place in one address span, and that
 * moved bounds return to their defaults on a reset. The bounds outlive a test, so each test resets
 * them before reading them.
 */
#include "Platform/Console/OS.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(OSArena, DefaultBanksHaveTheConsoleSizesInOneSpan)
{
    OSTestResetArenas();
    u8* lo1 = static_cast<u8*>(OSGetMEM1ArenaLo());
    u8* hi1 = static_cast<u8*>(OSGetMEM1ArenaHi());
    u8* lo2 = static_cast<u8*>(OSGetMEM2ArenaLo());
    u8* hi2 = static_cast<u8*>(OSGetMEM2ArenaHi());
    EXPECT_EQ(hi1 - lo1, 24 << 20);
    EXPECT_EQ(hi2 - lo2, 128 << 20);
    EXPECT_GT(lo2, hi1);
    EXPECT_LT(static_cast<u64>(hi2 - lo1), 1ull << 32) << "32-bit offsets from the base reach both banks";
    // Both banks are usable memory.
    std::memset(lo1, 0xAB, 4096);
    // Writing the last 4096 bytes shows that the second bank is backed by memory up to its very
    // end.
    std::memset(hi2 - 4096, 0xCD, 4096);
    EXPECT_EQ(lo1[100], 0xAB);
}

TEST(OSArena, BoundsCanBeMovedAndReset)
{
    OSTestResetArenas();
    u8* lo1 = static_cast<u8*>(OSGetMEM1ArenaLo());
    OSSetMEM1ArenaLo(lo1 + 1024);
    EXPECT_EQ(OSGetMEM1ArenaLo(), lo1 + 1024);
    u8* lo2 = static_cast<u8*>(OSGetMEM2ArenaLo());
    OSSetMEM2ArenaLo(lo2 + 64);
    EXPECT_EQ(OSGetMEM2ArenaLo(), lo2 + 64);
    OSTestResetArenas();
    EXPECT_EQ(OSGetMEM1ArenaLo(), lo1);
    EXPECT_EQ(OSGetMEM2ArenaLo(), lo2);
}
