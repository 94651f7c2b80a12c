/*
 * These tests drive the debug message window from raise to answer and check its text, its answers,
 * its queue, its heap and its halts. The fixture points the global debug hooks at fakes that read
 * and record into one FakeEngine, so a test scripts remote polls beforehand and compares screen,
 * console and tick counts afterwards. Raises on the main thread are answered on the spot, while
 * those from other threads or during frame drawing wait for FlushQueue. Fatal stops become C++
 * exceptions, except in the death tests, where a child process really exits. Hooks and the fake
 * must be in place before the window's Init.
 */
#include "Tools/Engine/Foundation/DebugMessageWindow.h"
#include "Platform/Console/OS.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/DebugHooks.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "tests/Support/FreshProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// One input poll of remote 0, applied at each input tick.
struct Poll
{
    // True while some key is down. It is kept apart from the buttons because the window first
    // waits for a poll with no key down and then looks at the buttons.
    bool m_Any;
    bool m_A;
    bool m_One;
    bool m_Two;
};
const Poll kNone = {false, false, false, false};
const Poll kA = {true, true, false, false};
const Poll kOne = {true, false, true, false};
const Poll kTwo = {true, false, false, true};

// The engine around the window: a scripted remote, a recording screen, Lua debugger and tools link.
struct FakeEngine
{
    std::vector<Poll> m_Polls;
    // Index of the next script entry. A test that loads a second script must set it back to 0, or
    // the new script starts part way through.
    size_t m_NextPoll = 0;
    Poll m_Current = kNone;
    int m_InputTicks = 0;
    int m_ToolsTicks = 0;
    bool m_AutoSkip = false;
    bool m_FrameRendering = false;
    // What the unattended hook returns. Invalid means no answer, so the window goes on polling;
    // another value closes it even when the script has run out.
    AssertAction m_Unattended = AssertAction_Invalid;
    // Runs inside an input tick, which lets a test act while a window is still waiting. It is a
    // plain function pointer, so a lambda stored here cannot capture.
    void (*m_pOnInputTick)(int tick) = nullptr;
    int m_Draws = 0;
    // Index 0 is the title, 1 to 15 the message lines and 16 to 20 the info lines.
    std::vector<std::string> m_Screen; // title, 15 message lines, 5 info lines of the last frame
    std::vector<std::string> m_Breakpoints;
    std::vector<std::string> m_Console;
};
// The hooks are free functions without a context argument, so they reach the running test's state
// through this pointer, which is valid between SetUp and TearDown.
FakeEngine* s_pFake = nullptr;

void FakeTickInput(float seconds)
{
    EXPECT_EQ(seconds, 0.1f);
    FakeEngine& fake = *s_pFake;
    // A script that has run out acts as a remote nobody touches. With {kNone, kA}, tick 1 sees
    // released keys, tick 2 sees A, and tick 3 onward sees kNone.
    fake.m_Current = fake.m_NextPoll < fake.m_Polls.size() ? fake.m_Polls[fake.m_NextPoll++] : kNone;
    ++fake.m_InputTicks;
    // Called after the poll and the counter are updated, so the callback sees the new poll as
    // current and gets a tick number that starts at 1.
    if (fake.m_pOnInputTick)
        fake.m_pOnInputTick(fake.m_InputTicks);
}

bool FakeWasAnyKeyPressed()
{
    return s_pFake->m_Current.m_Any;
}

bool FakeWasButtonPressed(DebugButton button)
{
    const Poll& poll = s_pFake->m_Current;
    // Any button other than A and 1 is read as button 2, so a new DebugButton value needs its own
    // branch here.
    return button == DebugButton_A ? poll.m_A : button == DebugButton_1 ? poll.m_One : poll.m_Two;
}

bool FakeIsFrameRendering()
{
    return s_pFake->m_FrameRendering;
}

void FakeDrawWindow(const DebugMessageWindow& window)
{
    FakeEngine& fake = *s_pFake;
    ++fake.m_Draws;
    // The recording holds one frame, so a test sees the last window drawn and uses m_Draws to tell
    // whether anything new was drawn.
    fake.m_Screen.clear();
    fake.m_Screen.push_back(window.GetTitleText());
    for (int i = 0; i < DebugMessageWindow::kMessageLines; ++i)
        fake.m_Screen.push_back(window.GetMessageText(i));
    for (int i = 0; i < DebugMessageWindow::kFileInfoLines; ++i)
        fake.m_Screen.push_back(window.GetFileInfoText(i));
}

void FakeExternalBreakpoint(const char* file, int line, const char* text)
{
    // Recorded as file:line:text, the form the tests rebuild from __FILE__ and s_CheckLine.
    s_pFake->m_Breakpoints.push_back(std::string(file) + ":" + std::to_string(line) + ":" + text);
}

void FakeTickToolsLink(float seconds)
{
    EXPECT_EQ(seconds, 1.0f);
    ++s_pFake->m_ToolsTicks;
}

// Threads log too; only the main thread's lines are kept, so the recorder needs no lock.
void FakeSendConsoleMessage(const char* text)
{
    if (Thread::IsMainThread())
        s_pFake->m_Console.push_back(text);
}

bool FakeGetAutoSkipAssert()
{
    return s_pFake->m_AutoSkip;
}

const char* FakeGetConsoleFont()
{
    return "Fonts\\DebugConsole";
}

AssertAction FakeUnattendedAnswer()
{
    // A script that never answers would hang the test: fail it instead.
    if (s_pFake->m_InputTicks > 10000)
    {
        ADD_FAILURE() << "the window was never answered";
        return AssertAction_Continue;
    }
    return s_pFake->m_Unattended;
}

// Thrown in place of halting the process. It owns a copy of the text, which therefore outlives the
// buffer the message was built in while the stack unwinds.
struct FatalStop
{
    std::string m_Text;
};

void ThrowFatalStop(const char* msg)
{
    throw FatalStop{msg};
}

// Runs the statement and passes if it ends in a fatal stop with exactly this text. The throw
// abandons the rest of the statement, so a ShowMessage that halts does not reach its
// FreeDebugMessage. The do/while wrapper makes the macro a single statement, usable in an unbraced
// if.
#define EXPECT_FATAL_STOP(statement, text)                                                                             \
    do                                                                                                                 \
    {                                                                                                                  \
        try                                                                                                            \
        {                                                                                                              \
            statement;                                                                                                 \
            ADD_FAILURE() << "no fatal stop";                                                                          \
        }                                                                                                              \
        catch (const FatalStop& stop)                                                                                  \
        {                                                                                                              \
            EXPECT_EQ(stop.m_Text, text);                                                                              \
        }                                                                                                              \
    } while (0)

// One instance per test keeps each test's sites its own when the tests share a process.
int s_CheckLine = 0;
template <int Test> void CheckPositive(int value)
{
    // Records the line number of the assert below, which tests compare with the window's "Line:"
    // text. The VQASSERT must stay on the very next line, or those comparisons fail.
    s_CheckLine = __LINE__ + 1;
    VQASSERT(value > 0, "value %d is not positive", value);
}

template <int Test> void CheckInner(int value)
{
    VQASSERT(value > 0, "inner %d", value);
}

// Unlike CheckPositive it writes no shared variable of its own, so several threads can call it at
// once.
template <int Test> void CheckFromThread(int value)
{
    VQASSERT(value > 0, "thread value %d", value);
}

// The window's line holds 71 characters of "File: %s".
std::string FileLine()
{
    // The prefix "File: " takes 6 of the 71 characters, so a path longer than 65 characters loses
    // its end.
    return (std::string("File: ") + __FILE__).substr(0, DebugMessageWindow::kLineLength);
}

int CountPrefix(const std::vector<std::string>& lines, const char* prefix)
{
    int count = 0;
    // Searching backwards from position 0 can match at the start of the line and nowhere else,
    // which makes this a starts-with test.
    for (const std::string& line : lines)
        count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}

// Compares whole entries, so the expected text must include the newlines that were sent with it.
bool Contains(const std::vector<std::string>& lines, const char* text)
{
    for (const std::string& line : lines)
        if (line == text)
            return true;
    return false;
}

class DebugMessageWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the hooks are used, since most fakes dereference it.
        s_pFake = &m_Fake;
        // The thread that runs the test becomes the main thread. Without this its raises would not
        // count as main-thread raises, and the console fake would drop its lines.
        Thread::SetMainThreadId(Thread::GetCurrentThreadId());
        g_DebugHooks.m_pTickInput = &FakeTickInput;
        g_DebugHooks.m_pWasAnyKeyPressed = &FakeWasAnyKeyPressed;
        g_DebugHooks.m_pWasButtonPressed = &FakeWasButtonPressed;
        g_DebugHooks.m_pIsFrameRendering = &FakeIsFrameRendering;
        g_DebugHooks.m_pDrawWindow = &FakeDrawWindow;
        g_DebugHooks.m_pExternalBreakpoint = &FakeExternalBreakpoint;
        g_DebugHooks.m_pTickToolsLink = &FakeTickToolsLink;
        g_DebugHooks.m_pSendConsoleMessage = &FakeSendConsoleMessage;
        g_DebugHooks.m_pGetAutoSkipAssert = &FakeGetAutoSkipAssert;
        g_DebugHooks.m_pGetConsoleFont = &FakeGetConsoleFont;
        g_DebugHooks.m_pUnattendedAnswer = &FakeUnattendedAnswer;
        OSTestSetFatalHandler(&ThrowFatalStop);
        ProfilerProbes::Instance().Init();
        // Last, because Init reads the console font through the hook and would miss the fake if it
        // ran earlier.
        Window().Init();
    }

    void TearDown() override
    {
        // Uninit runs while the hooks, the fatal handler and the fake are still in place; they are
        // taken down after it, the fake's pointer last.
        Window().Uninit();
        OSTestSetFatalHandler(nullptr);
        g_DebugHooks = DebugHooks();
        Thread::SetMainThreadId(0);
        s_pFake = nullptr;
    }

    // A line of the last frame drawn; empty when nothing was drawn.
    std::string ScreenLine(size_t index) const
    {
        return index < m_Fake.m_Screen.size() ? m_Fake.m_Screen[index] : std::string();
    }

    static DebugMessageWindow& Window() { return DebugMessageWindow::Instance(); }

    // Raises a message through the window the way an assert site does, without its trap.
    static AssertAction ShowMessage(int line, const char* text)
    {
        DebugMessage* message = Window().GetFreeDebugMessage();
        message->SetFileInfo(DefaultDebugInputCallback, line, "Caller", __FILE__, "cond", "Assert");
        message->SetMessage("%s", text);
        WaitForAssertAction(message);
        // Read before the message is freed, as the pool may hand it out again afterwards.
        const AssertAction action = message->GetAction();
        Window().FreeDebugMessage(message);
        return action;
    }

    // GoogleTest builds a new fixture object for each test, so script, counters and recordings
    // start from their defaults.
    FakeEngine m_Fake;
};
} // namespace

TEST_F(DebugMessageWindowTest, MessageTextIsWrappedAt70Columns)
{
    std::string words; // 17 words of 8 letters and a space, cut to 150 characters
    for (int i = 0; i < 17; ++i)
        words += std::string(8, char('a' + i)) + " ";
    // 17 words of 9 characters make 153, so the cut leaves 6 letters of the last word, the six q's
    // in the expected text.
    words.resize(150);
    auto joinWords = [](int first, int count)
    {
        std::string line;
        for (int i = first; i < first + count; ++i)
            line += (i == first ? "" : " ") + std::string(8, char('a' + i));
        return line;
    };
    std::string newlineEvery50;
    for (int i = 0; i < 12; ++i)
        newlineEvery50 += std::string(49, char('a' + i)) + "\n";

    const struct
    {
        const char* m_pName;
        std::string m_Text;
        std::string m_Wrapped;
    } cases[] = {
        {"150 characters of words break at the last space before column 70, twice", words,
         joinWords(0, 7) + "\n" + joinWords(7, 7) + "\n" + joinWords(14, 2) + " " + std::string(6, 'q')},
        {"a 100-character word breaks hard after its 70th character", std::string(100, 'w'),
         std::string(70, 'w') + "\n" + std::string(30, 'w')},
        {"a newline restarts the column", std::string(60, 'x') + "\n" + std::string(69, 'y'),
         std::string(60, 'x') + "\n" + std::string(69, 'y')},
        {"600 characters keep 511", newlineEvery50 + std::string(600 - newlineEvery50.size(), 'z'),
         newlineEvery50.substr(0, 511)},
        {"hard breaks stop at 512 bytes written", std::string(600, 'h'),
         []
         {
             // Seven rows of 70 letters plus a newline take 497 bytes. 14 more letters make 511,
             // and the terminator fills byte 512, so the inserted newlines count against the
             // buffer too.
             std::string wrapped;
             for (int i = 0; i < 7; ++i)
                 wrapped += std::string(70, 'h') + "\n";
             return wrapped + std::string(14, 'h');
         }()},
        {"a space that starts a line does not count", " " + std::string(80, 'k'),
         " " + std::string(69, 'k') + "\n" + std::string(11, 'k')},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        DebugMessage message;
        message.SetFileInfo(DefaultDebugInputCallback, 1, "F", "file.cpp", "c", "Assert");
        message.SetMessage("%s", c.m_Text.c_str());
        EXPECT_EQ(std::string(message.GetMessage()), c.m_Wrapped);
    }
}

TEST_F(DebugMessageWindowTest, TitleIsCopiedAndActionReset)
{
    DebugMessage message;
    message.SetFileInfo(DefaultDebugInputCallback, 1, "F", "f", "c", nullptr);
    EXPECT_STREQ(message.GetTitle(), "NULL");
    message.SetFileInfo(DefaultDebugInputCallback, 1, "F", "f", "c",
                        "A title that is longer than thirty-one characters");
    // Exactly 31 characters are kept, which shows the title is cut rather than rejected.
    EXPECT_STREQ(message.GetTitle(), "A title that is longer than thi");
    EXPECT_EQ(message.GetAction(), AssertAction_Invalid);
}

TEST_F(DebugMessageWindowTest, AssertSiteShowsTheWindowAndSkipSilencesIt)
{
    // Its site is answered Skip, which silences it for the rest of the process.
    if (!InFreshProcess())
    {
        // The string repeats this test's own full name, so renaming the test means changing it
        // here as well.
        EXPECT_TRUE(PassesInAFreshProcess("DebugMessageWindowTest.AssertSiteShowsTheWindowAndSkipSilencesIt"));
        return;
    }
    // The first poll satisfies the wait for released keys and the second answers Skip, which gives
    // the two input ticks checked below.
    m_Fake.m_Polls = {kNone, kTwo};
    CheckPositive<3>(-1);
    EXPECT_EQ(m_Fake.m_InputTicks, 2);
    ASSERT_GE(m_Fake.m_Draws, 1);
    const std::vector<std::string> expected = {"Assert",
                                               "value -1 is not positive",
                                               "",
                                               "",
                                               "",
                                               "",
                                               "",
                                               "",
                                               "",
                                               "",
                                               "",
                                               "",
                                               "",
                                               "",
                                               "",
                                               "",
                                               FileLine(),
                                               "Line: " + std::to_string(s_CheckLine),
                                               "Func: CheckPositive",
                                               "Cond: value > 0",
                                               "(A) Continue (1) Break (2) Skip"};
    EXPECT_EQ(m_Fake.m_Screen, expected);
    ASSERT_EQ(m_Fake.m_Breakpoints.size(), 1u);
    EXPECT_EQ(m_Fake.m_Breakpoints[0],
              std::string(__FILE__) + ":" + std::to_string(s_CheckLine) + ":Assert\nvalue -1 is not positive");
    EXPECT_GE(m_Fake.m_ToolsTicks, 1) << "the tools link stays connected while the window waits";
    EXPECT_TRUE(Contains(m_Fake.m_Console, "\n\n----------  New Debug Message: 0  ----------\n"));
    EXPECT_TRUE(Contains(m_Fake.m_Console, "\n\n----------  Assert: 0  ----------\n"));
    EXPECT_TRUE(Contains(m_Fake.m_Console, "Cond: value > 0\n"));

    // The second raise uses the same template instance and so the same site. It must return
    // without drawing or polling, which leaves the tick count at 2.
    const int draws = m_Fake.m_Draws;
    CheckPositive<3>(-2);
    EXPECT_EQ(m_Fake.m_Draws, draws) << "the skipped site is silent";
    EXPECT_EQ(m_Fake.m_InputTicks, 2);

    DebugMessage* message = Window().GetFreeDebugMessage();
    EXPECT_EQ(message->GetIndex(), 0) << "the site gave its message back";
    Window().FreeDebugMessage(message);
}

TEST_F(DebugMessageWindowTest, ContinueKeepsTheSiteReporting)
{
    m_Fake.m_Polls = {kNone, kA, kNone, kA};
    CheckPositive<4>(-1);
    CheckPositive<4>(-2);
    EXPECT_EQ(m_Fake.m_InputTicks, 4);
    EXPECT_EQ(ScreenLine(1), "value -2 is not positive");
}

TEST_F(DebugMessageWindowTest, RemoteAnswersOnlyAfterHeldKeysAreReleased)
{
    const struct
    {
        const char* m_pName;
        std::vector<Poll> m_Polls;
        bool m_AutoSkip;
        AssertAction m_Action;
        int m_Ticks;
    } cases[] = {
        {"A released then pressed continues", {kNone, kA}, false, AssertAction_Continue, 2},
        {"1 breaks", {kNone, kOne}, false, AssertAction_Break, 2},
        {"2 skips", {kNone, kTwo}, false, AssertAction_Skip, 2},
        {"A held when the assert fires does not continue", {kA, kA, kNone, kTwo}, false, AssertAction_Skip, 4},
        {"the window waits for a button", {kNone, kNone, kNone, kNone, kA}, false, AssertAction_Continue, 5},
        {"AutoSkipAssert skips at the first poll after release", {kTwo, kNone, kNone}, true, AssertAction_Skip, 3},
        {"A in that poll wins over AutoSkipAssert", {kNone, kA}, true, AssertAction_Continue, 2},
        {"1 in that poll wins over AutoSkipAssert", {kNone, kOne}, true, AssertAction_Break, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        // All cases share one fixture, so the script, its position and the tick count are reset
        // for each of them.
        m_Fake.m_Polls = c.m_Polls;
        m_Fake.m_NextPoll = 0;
        m_Fake.m_InputTicks = 0;
        m_Fake.m_AutoSkip = c.m_AutoSkip;
        EXPECT_EQ(ShowMessage(10, "answer me"), c.m_Action);
        EXPECT_EQ(m_Fake.m_InputTicks, c.m_Ticks);
    }
}

TEST_F(DebugMessageWindowTest, LongMessageShowsItsFirst15Lines)
{
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "line " + std::to_string(i) + "\n";
    // No polls are scripted, so this is what closes the window.
    m_Fake.m_Unattended = AssertAction_Continue;
    ShowMessage(10, text.c_str());
    for (int i = 0; i < DebugMessageWindow::kMessageLines; ++i)
        EXPECT_EQ(ScreenLine(1 + i), "line " + std::to_string(i));
    EXPECT_TRUE(Contains(m_Fake.m_Console, (text + "\n").c_str())) << "the log has all of it";
}

TEST_F(DebugMessageWindowTest, RecursiveAssertIsSkipped)
{
    // Its site is answered Skip, which silences it for the rest of the process.
    if (!InFreshProcess())
    {
        EXPECT_TRUE(PassesInAFreshProcess("DebugMessageWindowTest.RecursiveAssertIsSkipped"));
        return;
    }
    // Tick 1 is the release, tick 2 raises the inner assert from within the outer window's poll,
    // and tick 3 answers the outer one. A total of 3 shows that the inner assert polled nothing.
    m_Fake.m_Polls = {kNone, kNone, kA};
    m_Fake.m_pOnInputTick = [](int tick)
    {
        if (tick == 2)
            CheckInner<7>(-1);
    };
    CheckPositive<7>(-1);
    EXPECT_EQ(m_Fake.m_InputTicks, 3) << "the outer window was answered by its own poll";
    EXPECT_TRUE(Contains(m_Fake.m_Console, "Assert is recursive - skipping\n"));
    // Index 1, because the outer assert still holds message 0 when the inner one takes its own.
    EXPECT_TRUE(Contains(m_Fake.m_Console, "\n\n----------  New Debug Message: 1  ----------\n"));
    EXPECT_EQ(m_Fake.m_Breakpoints.size(), 1u) << "only the one outstanding assert goes to the Lua debugger";

    m_Fake.m_pOnInputTick = nullptr;
    const int draws = m_Fake.m_Draws;
    CheckInner<7>(-1);
    EXPECT_EQ(m_Fake.m_Draws, draws) << "the recursive site was silenced";
}

TEST_F(DebugMessageWindowTest, ThreadedAssertIsQueuedOnceAndShownByFlush)
{
    // Its site is answered Skip, which silences it for the rest of the process.
    if (!InFreshProcess())
    {
        EXPECT_TRUE(PassesInAFreshProcess("DebugMessageWindowTest.ThreadedAssertIsQueuedOnceAndShownByFlush"));
        return;
    }
    std::thread loader(
        []
        {
            for (int i = 0; i < 2; ++i)
                CheckFromThread<8>(-5);
        });
    // Joined before the checks, so the queue and the recordings are read after the thread has
    // finished with them.
    loader.join();
    EXPECT_EQ(m_Fake.m_Draws, 0);
    EXPECT_EQ(m_Fake.m_InputTicks, 0) << "answered Skip at once";
    ASSERT_EQ(Window().GetNumQueuedMessages(), 1u) << "the second raise was silenced by the first Skip";
    EXPECT_STREQ(Window().GetQueuedMessage(0).GetMessage(), "thread value -5");

    // The queued message was already answered Skip on its thread. The Continue given during the
    // flush closes the window but does not bring the site back, as the next raise shows.
    m_Fake.m_Polls = {kNone, kA};
    Window().FlushQueue();
    EXPECT_EQ(m_Fake.m_InputTicks, 2);
    EXPECT_EQ(ScreenLine(1), "thread value -5");
    EXPECT_EQ(Window().GetNumQueuedMessages(), 0u);

    const int draws = m_Fake.m_Draws;
    CheckFromThread<8>(-5);
    EXPECT_EQ(m_Fake.m_Draws, draws) << "the queued site stays silenced on every thread";
    Window().FlushQueue();
    EXPECT_EQ(m_Fake.m_Draws, draws);
}

TEST_F(DebugMessageWindowTest, ThreadedQueueHolds16)
{
    std::vector<AssertAction> actions;
    std::thread loader(
        [&actions]
        {
            for (int i = 0; i < 17; ++i)
                actions.push_back(ShowMessage(100 + i, ("queued " + std::to_string(i)).c_str()));
            actions.push_back(ShowMessage(100, "same site again"));
        });
    loader.join();
    EXPECT_EQ(actions, std::vector<AssertAction>(18, AssertAction_Skip));
    ASSERT_EQ(Window().GetNumQueuedMessages(), 16u);
    EXPECT_STREQ(Window().GetQueuedMessage(15).GetMessage(), "queued 15");

    m_Fake.m_Unattended = AssertAction_Continue;
    // Cleared so that the count below covers the flush alone.
    m_Fake.m_Console.clear();
    Window().FlushQueue();
    EXPECT_EQ(CountPrefix(m_Fake.m_Console, "\n\n----------  Assert:"), 16);
    // The last window drawn is the last message queued, so the flush shows them in the order they
    // were raised.
    EXPECT_EQ(ScreenLine(1), "queued 15");
    EXPECT_EQ(Window().GetNumQueuedMessages(), 0u);
}

TEST_F(DebugMessageWindowTest, AssertDuringFrameDrawingIsQueued)
{
    // Its site is answered Skip, which silences it for the rest of the process.
    if (!InFreshProcess())
    {
        EXPECT_TRUE(PassesInAFreshProcess("DebugMessageWindowTest.AssertDuringFrameDrawingIsQueued"));
        return;
    }
    // This raise comes from the main thread, so the drawing state alone is what sends it to the
    // queue.
    m_Fake.m_FrameRendering = true;
    CheckPositive<10>(-1);
    EXPECT_EQ(m_Fake.m_Draws, 0);
    EXPECT_EQ(Window().GetNumQueuedMessages(), 1u);
    EXPECT_TRUE(Contains(m_Fake.m_Console, "message was queued\n"));

    m_Fake.m_FrameRendering = false;
    m_Fake.m_Unattended = AssertAction_Continue;
    Window().FlushQueue();
    EXPECT_EQ(ScreenLine(1), "value -1 is not positive");
}

TEST_F(DebugMessageWindowTest, ThreadedCallersShareOneSite)
{
    // Its site is answered Skip, which silences it for the rest of the process.
    if (!InFreshProcess())
    {
        EXPECT_TRUE(PassesInAFreshProcess("DebugMessageWindowTest.ThreadedCallersShareOneSite"));
        return;
    }
    // 200 raises from four threads must leave one queued message, so silencing the site has to
    // hold when threads reach it together.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            []
            {
                for (int i = 0; i < 50; ++i)
                    CheckFromThread<11>(-1);
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(Window().GetNumQueuedMessages(), 1u);
}

TEST_F(DebugMessageWindowTest, SixteenOutstandingMessagesThenFatalStop)
{
    DebugMessage* messages[DebugMessageWindow::kPoolSize];
    for (int i = 0; i < DebugMessageWindow::kPoolSize; ++i)
    {
        messages[i] = Window().GetFreeDebugMessage();
        EXPECT_EQ(messages[i]->GetIndex(), i);
    }
    // Started before the stop so that the printed text is caught as well; it is the stop text with
    // one more newline.
    testing::internal::CaptureStdout();
    EXPECT_FATAL_STOP(Window().GetFreeDebugMessage(),
                      "No free debug messages left - halting\n.  Func: , File: , Line: 0");
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "No free debug messages left - halting\n.  Func: , File: , Line: 0\n"),
              std::string::npos);

    // With all other messages still out, the freed one is the single candidate, so the pool must
    // return that same pointer.
    Window().FreeDebugMessage(messages[5]);
    EXPECT_EQ(Window().GetFreeDebugMessage(), messages[5]);
}

TEST_F(DebugMessageWindowTest, ShowAfterUninitHalts)
{
    Window().Uninit();
    // The stop carries the message's own text, so taking and filling a message still works after
    // Uninit and the halt comes from the wait. TearDown then calls Uninit a second time, which
    // must stay allowed.
    EXPECT_FATAL_STOP(ShowMessage(10, "too late"), "too late");
    EXPECT_TRUE(Contains(m_Fake.m_Console, "DebugMesageWindow was not initialized, program will halt\n"));
}

TEST_F(DebugMessageWindowTest, FontMaterialIdComesFromTheRegistryFont)
{
    EXPECT_STREQ(Window().GetFontMaterialId(), "Fonts\\DebugConsole.material");
    g_DebugHooks.m_pGetConsoleFont = [] { return "Fonts\\AVeryLongConsoleFontNameIndeed"; };
    // The id is built during Init, so the new font shows up after a second Init. The font name
    // alone has 36 characters, which fills the limit and leaves no room for ".material".
    Window().Init();
    EXPECT_EQ(std::string(Window().GetFontMaterialId()),
              std::string("Fonts\\AVeryLongConsoleFontNameIndeed.material").substr(0, 36));
}

// The heap an allocation made at that moment comes from.
std::string HeapOfAnAllocation()
{
    void* p = VQmalloc(48, __FILE__, __LINE__);
    Heap* pHeap = MemoryManager::Instance().FindHeap(p);
    // The name is copied before the block is freed; it is empty when no heap claims the pointer.
    std::string name = pHeap ? pHeap->GetName() : "";
    VQfree(p);
    return name;
}

std::string s_CallbackHeap;

// Stands in for the default input callback and answers on its first call, after noting which heap
// was current while the window was asking.
bool AllocatingCallback(AssertAction& action)
{
    s_CallbackHeap = HeapOfAnAllocation();
    action = AssertAction_Continue;
    return true;
}

TEST_F(DebugMessageWindowTest, WindowAndInputPollAllocateFromTheDebugHeap)
{
    // Makes "Engine" the current heap, so that a "Debug" result below can only come from a switch
    // made by the window code.
    AllocationScope engine("Engine", "Test");
    ASSERT_EQ(HeapOfAnAllocation(), "Engine");

    m_Fake.m_Polls = {kNone, kA};
    DebugMessage* message = Window().GetFreeDebugMessage();
    message->SetFileInfo(AllocatingCallback, 10, "Caller", __FILE__, "cond", "Assert");
    message->SetMessage("allocate");
    WaitForAssertAction(message);
    Window().FreeDebugMessage(message);
    EXPECT_EQ(s_CallbackHeap, "Debug");

    std::string tickHeap;
    // The hook takes a lambda without captures, so the local string is reached through a static
    // pointer.
    static std::string* s_pTickHeap;
    s_pTickHeap = &tickHeap;
    m_Fake.m_pOnInputTick = [](int) { *s_pTickHeap = HeapOfAnAllocation(); };
    m_Fake.m_Polls = {kA};
    m_Fake.m_NextPoll = 0;
    AssertAction action = AssertAction_Invalid;
    // One poll with A down is enough here, so waiting for released keys is not part of this
    // callback but of the code that calls it.
    EXPECT_TRUE(DefaultDebugInputCallback(action));
    EXPECT_EQ(tickHeap, "Debug");
    EXPECT_EQ(HeapOfAnAllocation(), "Engine") << "the caller's heap is current again";
}

TEST_F(DebugMessageWindowTest, HostPolicyAnswersUnattended)
{
    // With no unattended hook, the answer comes from the VQ_ASSERT environment variable instead.
    g_DebugHooks.m_pUnattendedAnswer = nullptr;
    const struct
    {
        const char* m_pPolicy;
        AssertAction m_Action;
    } cases[] = {
        {"skip", AssertAction_Skip},
        {"continue", AssertAction_Continue},
        {"break", AssertAction_Break},
        {"", AssertAction_Skip},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pPolicy);
        setenv("VQ_ASSERT", c.m_pPolicy, 1);
        m_Fake.m_InputTicks = 0;
        EXPECT_EQ(ShowMessage(10, "policy"), c.m_Action);
        EXPECT_EQ(m_Fake.m_InputTicks, 2) << "answered at the first poll after the key check";
    }
    setenv("VQ_ASSERT", "abort", 1);
    EXPECT_FATAL_STOP(ShowMessage(10, "policy"), "assert answered by VQ_ASSERT=abort");
    // The environment belongs to the whole process, so the variable must not be left at "abort"
    // for the tests that follow.
    setenv("VQ_ASSERT", "continue", 1);
}

TEST_F(DebugMessageWindowTest, HostWindowPrintsItsLinesOnceWithoutHooks)
{
    // Drops all the fakes, so the window falls back to its host output on stderr and closes
    // through VQ_ASSERT.
    g_DebugHooks = DebugHooks();
    setenv("VQ_ASSERT", "continue", 1);
    testing::internal::CaptureStderr();
    CheckPositive<16>(-1);
    CheckPositive<16>(-1);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string window = "\nAssert\n\nvalue -1 is not positive\n\n" + FileLine() +
                               "\nLine: " + std::to_string(s_CheckLine) +
                               "\nFunc: CheckPositive\nCond: value > 0\n\n(A) Continue (1) Break (2) Skip\n";
    EXPECT_EQ(err, window + window) << "continued, so shown twice, each printed once";
}

// Uses no fixture, because its SetUp would initialise the window. The main thread id is set inside
// the statement since that is what runs in the child process.
TEST(DebugMessageWindowDeathTest, AssertBeforeInitHalts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process: the window was never initialised
    EXPECT_EXIT(
        {
            Thread::SetMainThreadId(Thread::GetCurrentThreadId());
            CheckPositive<17>(-1);
        },
        testing::ExitedWithCode(OS_EXIT_FATAL),
        // The fatal screen shows the assert once and nothing follows it, not even the pool's own halt.
        "^\n==== FATAL [^\n]*====\nAssert before the assert window starts - halting\nvalue -1 is not positive\n"
        "File: [^\n]*DebugMessageWindowTest.cpp\nLine: [0-9]+\nFunc: CheckPositive\nCond: value > 0\n=+\n$");
}

TEST(DebugMessageWindowDeathTest, CriticalMessageHaltsWithTheRecordedSite)
{
    // No fatal handler is installed here, so the halt really ends the child, and the exit code can
    // be checked along with the text.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ShowCriticalMessage("disc %s gone (%d)", "A", 7), testing::ExitedWithCode(OS_EXIT_FATAL),
                "disc A gone \\(7\\)\\.  Func: , File: , Line: 0");
}

TEST(ShowCriticalMessageTest, TextIsCutToTheFixedBuffer)
{
    // Installed and removed by hand, as this test has no fixture to do it.
    OSTestSetFatalHandler(&ThrowFatalStop);
    const std::string text(600, 'c');
    testing::internal::CaptureStdout();
    // The 600 characters fill the buffer at 511, so the "Func, File, Line" ending that shorter
    // messages get has no room left.
    EXPECT_FATAL_STOP(ShowCriticalMessage("%s", text.c_str()), text.substr(0, 511));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), text.substr(0, 511) + "\n");
    OSTestSetFatalHandler(nullptr);
}
