/*
 * Drives a QATest object through its channels and compares the console lines it sends with the
 * expected text. SetUp starts the resource and preview systems, puts RecordLine in the console
 * hook and then initialises the object, so the start-up line is already in s_Log when a test body
 * begins. TakeLog empties that log as it hands it over, which lets a test judge one step at a
 * time.
 */
#include "VorpGame/QA/QATest.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/DebugHooks.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/ToolsLink/NetworkMessage.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewResource.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewSystem.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/ResourceSystemReset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> s_Log;

void RecordLine(const char* pText)
{
    s_Log.push_back(pText);
}

class QATestTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        Thread::SetMainThreadId(Thread::GetCurrentThreadId());
        ProfilerProbes::Instance().Init();
        ResourceSystem::Instance()->Init();
        RealtimePreviewResource::Register();
        RealtimePreviewSystem::Instance()->Init();
        m_SavedHook = g_DebugHooks.m_pSendConsoleMessage;
        // The hook has to be in place before m_QA.Init, or the "QATest:Init\n" line would miss the
        // log.
        g_DebugHooks.m_pSendConsoleMessage = &RecordLine;
        s_Log.clear();
        // The resource system's channel stands in for the game system's.
        m_QA.Init(GameChannel());
    }
    void TearDown() override
    {
        // The object lets go while the channels it listens to are still running.
        m_QA.Uninit();
        g_DebugHooks.m_pSendConsoleMessage = m_SavedHook;
        RealtimePreviewSystem::Instance()->Uninit();
        StopResourceSystem();
        AssertCaptureTest::TearDown();
    }
    static Channel* GameChannel() { return ResourceSystem::Instance()->GetChannel(); }
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> log;
        log.swap(s_Log);
        return log;
    }

    QATest m_QA;
    void (*m_SavedHook)(const char*) = nullptr;
};

TEST_F(QATestTest, InitLogsOnceAndALevelLoadIsLogged)
{
    EXPECT_EQ(std::vector<std::string>({"QATest:Init\n"}), TakeLog());
    GameChannel()->SendEvent(ArgList("LevelLoaded"));
    // This event adds no line: the check below finds the level's line alone.
    GameChannel()->SendEvent(ArgList("PackageLoaded", "Level1", "Level1"));
    EXPECT_EQ(std::vector<std::string>({"Level Loaded!\n"}), TakeLog());
}

TEST_F(QATestTest, SkipAssertsLogsTheSkipLineOnlyForOne)
{
    TakeLog();
    struct Case
    {
        int m_Value;
        std::vector<std::string> m_Lines;
    };
    // The row with 2 shows that the skip line depends on the value being exactly one, not on its
    // being non-zero.
    const Case cases[] = {
        {0, {"Sent message from tools to game.\n"}},
        {1, {"QATest:Asserts will be skipped.\n", "Sent message from tools to game.\n"}},
        {2, {"Sent message from tools to game.\n"}},
    };
    Channel* pLink = RealtimePreviewSystem::Instance()->GetChannel();
    ASSERT_NE(nullptr, pLink);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Value);
        NetworkMessage message(16);
        message.SetName("SkipAsserts");
        message.Add(c.m_Value);
        pLink->SendEvent(ArgList("SkipAsserts", &message));
        EXPECT_EQ(c.m_Lines, TakeLog());
    }
}

TEST_F(QATestTest, AfterUninitNothingIsHeard)
{
    TakeLog();
    // TearDown calls Uninit again after this, so a second call has to be harmless.
    m_QA.Uninit();
    GameChannel()->SendEvent(ArgList("LevelLoaded"));
    EXPECT_TRUE(TakeLog().empty());
}
} // namespace
