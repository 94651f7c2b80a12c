#pragma once
// For the few tests that look at what happens first in a process (the first allocation, the first
// use of a lazily built table): run whole, their program has done it long before. Such a test runs
// the program again with only itself and checks there:
//
//     if (!InFreshProcess())
//     {
//         EXPECT_TRUE(PassesInAFreshProcess("Suite.Test"));
//         return;
//     }
//     ... the checks ...
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

/// Whether this process was started by PassesInAFreshProcess.
inline bool InFreshProcess()
{
    return std::getenv("VQ_FRESH_PROCESS") != nullptr;
}

/// Runs this program again with only the test `pName` ("Suite.Test"); success when it passed there.
inline ::testing::AssertionResult PassesInAFreshProcess(const char* pName)
{
    const std::string command =
        "VQ_FRESH_PROCESS=1 /proc/" + std::to_string(getpid()) + "/exe --gtest_filter=" + pName + " 2>&1";
    std::fflush(stdout);
    FILE* pPipe = popen(command.c_str(), "r");
    if (!pPipe)
        return ::testing::AssertionFailure() << "could not start " << command;
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), pPipe))
        output += buffer;
    const int status = pclose(pPipe);
    if (status != 0 || output.find("[  PASSED  ] 1 test.") == std::string::npos)
        return ::testing::AssertionFailure() << pName << " failed in a fresh process:\n" << output;
    return ::testing::AssertionSuccess();
}

/// For fixtures whose test needs a process of its own (one that starts the engine, which starts once
/// a process): outside such a process, runs the current test again in a fresh one, fails when it
/// failed there, and returns true; the test's body then has nothing left to check.
inline bool RanCurrentTestInAFreshProcess()
{
    if (InFreshProcess())
        return false;
    const ::testing::TestInfo* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(pInfo->test_suite_name()) + "." + pInfo->name();
    EXPECT_TRUE(PassesInAFreshProcess(name.c_str()));
    return true;
}
