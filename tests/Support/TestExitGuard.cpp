// Linked into every test program: the console's power-off, restart and return paths end the process
// at once with their own exit code (0 for power-off), before GoogleTest prints its summary. A check
// that failed before such an end must still fail the run.
#include "Platform/Console/OS.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
bool AnyCheckFailed()
{
    const ::testing::UnitTest* pUnitTest = ::testing::UnitTest::GetInstance();
    if (pUnitTest->failed_test_count() > 0 || pUnitTest->ad_hoc_test_result().Failed())
        return true;
    const ::testing::TestInfo* pCurrent = pUnitTest->current_test_info();
    return pCurrent && pCurrent->result()->Failed();
}

int RefuseSuccessAfterFailure(int exitCode)
{
    // A death test's child ends as its statement says; failures of earlier tests are the parent's.
    if (!GTEST_FLAG_GET(internal_run_death_test).empty())
        return exitCode;
    if (exitCode != 0 || !AnyCheckFailed())
        return exitCode;
    std::fprintf(stderr, "The process ends early after a failed check: exit code 1, not 0.\n");
    std::fflush(stderr);
    return 1;
}

const bool s_Installed = (OSTestSetExitCodeFilter(RefuseSuccessAfterFailure), true);
} // namespace
