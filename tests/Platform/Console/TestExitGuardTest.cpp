#include "Platform/Console/OS.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace
{
// Runs `end` in a forked child of this test program, after a failed check when `failFirst`;
// returns the child's exit code (-1 when it did not exit).
int ExitCodeOfChild(bool failFirst, void (*end)())
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0)
    {
        // The child's failure report would read as this test's own.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        if (failFirst)
            ADD_FAILURE() << "a check fails before the console's power-off";
        end();
        _exit(99);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The guard every test program links (tests/Support/TestExitGuard.cpp).
TEST(TestExitGuardTest, AFailedCheckBeforeAPowerOffEndsTheProgramWithAFailure)
{
    EXPECT_EQ(ExitCodeOfChild(false, OSShutdownSystem), OS_EXIT_SHUTDOWN);
    EXPECT_EQ(ExitCodeOfChild(true, OSShutdownSystem), 1);
    EXPECT_EQ(ExitCodeOfChild(true, OSReturnToMenu), OS_EXIT_RETURN_TO_MENU);
    EXPECT_EQ(ExitCodeOfChild(true, [] { OSRestart(0); }), OS_EXIT_RESTART);
}
} // namespace
