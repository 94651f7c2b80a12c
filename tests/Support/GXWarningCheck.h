#pragma once
// Fails every test of a program that makes the GPU stand-in raise a warning it did not expect: the
// verify callback's reports (misuse such as an out-of-range state or a null descriptor) otherwise
// pass unseen. A test that provokes warnings on purpose wraps the step in ExpectGXWarnings.
#include "Platform/Console/GX/GX.h"

#include <gtest/gtest.h>

class GXWarningCheck : public ::testing::EmptyTestEventListener
{
public:
    /// Appends the check to the program's listeners; call once, from a static initialiser.
    static bool Install()
    {
        ::testing::UnitTest::GetInstance()->listeners().Append(new GXWarningCheck);
        return true;
    }

    /// Warnings raised inside an ExpectGXWarnings scope, which the check leaves out.
    inline static u32 s_Excused = 0;

private:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        m_Start = GXTestGetWarningCount();
        s_Excused = 0;
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        u32 raised = GXTestGetWarningCount() - m_Start - s_Excused;
        if (raised == 0)
            return;
        char last[256];
        GXTestGetLastWarning(last, sizeof(last));
        ADD_FAILURE() << "the GPU stand-in raised " << raised << " unexpected warning(s), the last: " << last;
    }

    u32 m_Start = 0;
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
