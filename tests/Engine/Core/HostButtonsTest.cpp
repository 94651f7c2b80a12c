#include "Platform/Console/OS.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Wii/WiiDVDReader.h"
#include "Tools/Engine/Wii/WiiHostButtons.h"
#include "tests/Support/AssertCapture.h"

#include <atomic>

namespace
{
struct ExitCalled
{
    int m_Code;
};

void ThrowOnExit(int code)
{
    throw ExitCalled{code};
}

// While a disc-error screen is up the main loop does not run: only the disc reader's own button
// check can act on the host's power and reset signals, so the host's callbacks must reach it.
TEST(HostButtonsTest, TheHostsButtonsEndTheLoopAndStillReachTheDiscReader)
{
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    OSTestSetExitHandler(ThrowOnExit);
    WiiDVDReader::Instance();
    std::atomic<bool> power{false};
    std::atomic<bool> reset{false};
    WiiInstallHostButtons(&power, &reset);
    // A second installation chains to the disc reader still, not to itself.
    WiiInstallHostButtons(&power, &reset);
    EXPECT_FALSE(HandleHardwareButtons(false));

    OSTestPressResetButton();
    EXPECT_TRUE(reset.load());
    EXPECT_FALSE(power.load());
    EXPECT_TRUE(HandleHardwareButtons(false));

    OSTestPressPowerButton();
    EXPECT_TRUE(power.load());
    int code = -1;
    try
    {
        HandleHardwareButtons(false);
    }
    catch (const ExitCalled& exit)
    {
        code = exit.m_Code;
    }
    EXPECT_EQ(code, OS_EXIT_SHUTDOWN);
    OSTestSetExitHandler(nullptr);
    // The flags live on this stack, and the disc reader would power off at its next button check.
    WiiInstallHostButtons(nullptr, nullptr);
    WiiDVDReader::Instance().TestReset();
}
} // namespace
