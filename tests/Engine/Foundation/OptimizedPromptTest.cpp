// Linked against the optimised configuration of the foundation.
#include "Tools/Engine/Foundation/DebugHooks.h"
#include "Tools/Engine/Foundation/DebugMessageWindow.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string s_Prompt;

void RecordPrompt(const DebugMessageWindow& window)
{
    // The prompt is read from the last file-info line, and the copy in s_Prompt lets the test
    // check it after the drawing is over.
    s_Prompt = window.GetFileInfoText(DebugMessageWindow::kFileInfoLines - 1);
}

AssertAction AnswerContinue()
{
    return AssertAction_Continue;
}
} // namespace

TEST(OptimizedPromptTest, PromptHasNoBreakChoice)
{
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    // Both hooks must be set before WaitForAssertAction, which needs one to capture the drawn text
    // and the other to answer without a user.
    g_DebugHooks.m_pDrawWindow = &RecordPrompt;
    g_DebugHooks.m_pUnattendedAnswer = &AnswerContinue;
    ProfilerProbes::Instance().Init();
    DebugMessageWindow& window = DebugMessageWindow::Instance();
    window.Init();
    DebugMessage* message = window.GetFreeDebugMessage();
    message->SetFileInfo(DefaultDebugInputCallback, 1, "Func", "file.cpp", "cond", "Assert");
    message->SetMessage("text");
    WaitForAssertAction(message);
    EXPECT_EQ(message->GetAction(), AssertAction_Continue);
    EXPECT_EQ(s_Prompt, "(A) Continue (2) Skip");
    window.FreeDebugMessage(message);
    window.Uninit();
    // The hooks are global, so the defaults go back in to keep later tests in this process from
    // using these two functions.
    g_DebugHooks = DebugHooks();
}
