/*
 * Checks the text that OSPanic hands to an installed handler, its printed form and exit code
 * without one, and that a second OSInit keeps moved arena bounds.
 */
#include "Platform/Console/OS.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct PanicThrown
{
    std::string m_Text;
};
} // namespace

TEST(OSPanic, FatalHandlerGetsTheFormattedMessage)
{
    // Throwing is what brings control back to the test, as OSPanic is not expected to return.
    OSTestSetFatalHandler([](const char* msg) { throw PanicThrown{msg}; });
    try
    {
        OSPanic("Heap.cpp", 12, "heap %s lost %d bytes\n", "MEM2", 64);
        ADD_FAILURE() << "OSPanic returned";
    }
    catch (const PanicThrown& panic)
    {
        EXPECT_EQ(panic.m_Text, "heap MEM2 lost 64 bytes\n");
    }
    // The death test below needs the handler gone to reach the real exit.
    OSTestSetFatalHandler(nullptr);
}

TEST(OSPanicDeathTest, PrintsFileLineAndMessageAndEndsFatally)
{
    EXPECT_EXIT(OSPanic("Kellomat.cpp", 42, "MEM2 heap allocation error.\n"), ::testing::ExitedWithCode(OS_EXIT_FATAL),
                "\"Kellomat.cpp\" on line 42:\nMEM2 heap allocation error\\.\n");
}

TEST(OSInit, KeepsArenaBoundsACallerMoved)
{
    OSInit();
    u8* hi = static_cast<u8*>(OSGetMEM2ArenaHi());
    OSSetMEM2ArenaLo(hi - 4096);
    OSInit();
    EXPECT_EQ(OSGetMEM2ArenaLo(), hi - 4096);
    OSTestResetArenas();
}
