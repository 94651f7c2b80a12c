#pragma once
// Fails every test of a program that makes the GPU stand-in raise a warning it did not expect: the
// verify callback's reports (misuse such as an out-of-range state or a null descriptor) otherwise
// pass unseen. A test that provokes warnings on purpose wraps the step in ExpectGXWarnings.
#include "Platform/Console/GX/GX.h"

#include <gtest/gtest.h>

#include <string>

class GXWarningCheck : public ::testing::EmptyTestEventListener
{
public:
    /// Appends the check to the program's listeners; call once, from a static initialiser.
    static bool Install()
    {
        ::testing::UnitTest::GetInstance()->listeners().Append(new GXWarningCheck);
        return true;
    }

    /// Warnings raised inside an ExpectGXWarnings scope since the last check, which it leaves out.
    inline static u32 s_Excused = 0;

private:
    // Warnings between tests come from a suite's set-up (reported on the suite's first test) or
    // tear-down (reported on the suite): boot tests start the engine once per suite.
    void OnTestStart(const ::testing::TestInfo&) override { Check("before this test, in its suite's set-up"); }
    void OnTestEnd(const ::testing::TestInfo&) override { Check("in this test"); }
    void OnTestSuiteEnd(const ::testing::TestSuite& suite) override
    {
        Check((std::string("in the tear-down of ") + suite.name()).c_str());
    }

    void Check(const char* pWhere)
    {
        const u32 count = GXTestGetWarningCount();
        const u32 raised = count - m_Checked - s_Excused;
        m_Checked = count;
        s_Excused = 0;
        if (raised == 0)
            return;
        char last[256];
        GXTestGetLastWarning(last, sizeof(last));
        ADD_FAILURE() << "the GPU stand-in raised " << raised << " unexpected warning(s) " << pWhere
                      << ", the last: " << last;
    }

    u32 m_Checked = 0;
};

/// Expects the steps within its life to raise at least one GPU warning, and excuses them.
class ExpectGXWarnings
{
public:
    ExpectGXWarnings() : m_Start(GXTestGetWarningCount()) {}
    ~ExpectGXWarnings()
    {
        u32 raised = GXTestGetWarningCount() - m_Start;
        EXPECT_GT(raised, 0u) << "expected a GPU warning";
        GXWarningCheck::s_Excused += raised;
    }
    ExpectGXWarnings(const ExpectGXWarnings&) = delete;
    ExpectGXWarnings& operator=(const ExpectGXWarnings&) = delete;

private:
    u32 m_Start;
};
