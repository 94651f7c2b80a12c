/*
 * Exercises the formatted status printer, which drops a line unless both its user mask and its
 * importance are accepted and sends the rest to stdout and to the console hook. The fixture points
 * the global hook at a recorder, and the tests compare both outputs.
 */
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/DebugHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// At file level because the hook is a plain function pointer and cannot carry a fixture with it.
std::vector<std::string> s_ConsoleMessages;

void RecordConsoleMessage(const char* text)
{
    s_ConsoleMessages.push_back(text);
}

class StatusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_ConsoleMessages.clear();
        g_DebugHooks.m_pSendConsoleMessage = &RecordConsoleMessage;
    }
    // The hooks are global, so the defaults are put back before other tests run.
    void TearDown() override { g_DebugHooks = DebugHooks(); }
};
} // namespace

TEST_F(StatusTest, LinesAreFilteredByUsersAndImportance)
{
    const struct
    {
        int m_Users;
        // The values 4 and -1 must be dropped even for an accepted user.
        int m_Importance;
        bool m_Printed;
    } cases[] = {
        {SU_Engine, SI_Info, true},    {SU_Engine, SI_CriticalInfo, true},
        {SU_Engine, SI_Warning, true}, {SU_All, SI_Error, true},
        {0x2, SI_Error, false},        {0, SI_Info, false},
        {SU_Engine, 4, false},         {SU_Engine, -1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("users " + std::to_string(c.m_Users) + " importance " + std::to_string(c.m_Importance));
        // Cleared for each case, since the size is compared with exactly 0 or 1.
        s_ConsoleMessages.clear();
        testing::internal::CaptureStdout();
        StatusPrintf(c.m_Users, c.m_Importance, "line %d\n", 7);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, c.m_Printed ? "line 7\n" : "");
        EXPECT_EQ(s_ConsoleMessages.size(), c.m_Printed ? 1u : 0u);
    }
}

TEST_F(StatusTest, FormattedTextIsWrittenAsItIs)
{
    testing::internal::CaptureStdout();
    // The percent signs arrive as an argument, so neither output may treat the finished text as a
    // format again.
    StatusPrintf(SU_Engine, SI_Info, "%s", "100% done %d %s\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "100% done %d %s\n");
    ASSERT_EQ(s_ConsoleMessages.size(), 1u);
    EXPECT_EQ(s_ConsoleMessages[0], "100% done %d %s\n");
}

TEST_F(StatusTest, LongLineKeeps2047Characters)
{
    const std::string text(3000, 'q');
    testing::internal::CaptureStdout();
    // Of 3000 characters the first 2047 are kept, with no newline or mark added at the cut.
    StatusPrintf(SU_Engine, SI_Error, "%s", text.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), text.substr(0, 2047));
}
