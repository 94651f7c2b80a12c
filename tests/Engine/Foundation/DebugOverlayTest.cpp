/*
 * Drives the debug page overlay with hooks in place of engine services: registry switch, back
 * buffer, text measuring, drawing and input all answer from file-level variables that the tests
 * set. A test prints lines to a page, requests a render event and reads back the texts handed to
 * the draw hook. The cycle is: Tick reads the keys and picks the next page, printing fills slots
 * from a per-page line counter, and the render event draws the counted lines, restarts the counter
 * at 0 and applies the page switch. A new page's counter starts at 1, so before its first render
 * printing begins at slot 1.
 */
#include "tests/Support/AssertCapture.h"

#include "Tools/Engine/Foundation/DebugHooks.h"
#include "Tools/Engine/Foundation/DebugOverlay.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
bool s_ShowPages = true;
int s_Joysticks = 0;
// With the default text height of 20 this gives 480 / 20 - 1 = 23 line slots per page, the number
// the scrolling test counts on.
int s_BackBufferHeight = 480;
float s_TextHeight = 20.0f;
const char* s_Font = "Console";
std::set<std::string> s_Pressed;
std::set<std::string> s_Down;
std::vector<std::string> s_Drawn;
// Kept in the order of registration; the remove hook accepts only the newest entry.
std::vector<IDebugRenderable*> s_Renderables;

// Puts the variables back to their defaults before setting the hooks, since they outlive a single
// test. The lambdas capture nothing and read the variables at each call, so a test changes what
// the overlay sees by assigning a variable, without installing anything again.
void InstallHooks()
{
    s_ShowPages = true;
    s_Joysticks = 0;
    s_BackBufferHeight = 480;
    s_TextHeight = 20.0f;
    s_Font = "Console";
    s_Pressed.clear();
    s_Down.clear();
    s_Drawn.clear();
    s_Renderables.clear();
    g_DebugHooks.m_pGetConsoleFont = [] { return s_Font; };
    g_DebugDisplayHooks.m_pGetRegistryBool = [](const char* key, const char* value, bool)
    {
        EXPECT_STREQ(key, "Debug");
        EXPECT_STREQ(value, "ShowDebugPages");
        return s_ShowPages;
    };
    g_DebugDisplayHooks.m_pGetBackBufferHeight = [] { return s_BackBufferHeight; };
    g_DebugDisplayHooks.m_pGetTextHeight = [](const DebugTextIcon& icon)
    {
        // The overlay has to build the material name from the console font's name: "Console"
        // becomes "Console.material".
        EXPECT_STREQ(icon.GetFontMaterialId(), "Console.material");
        return s_TextHeight;
    };
    g_DebugDisplayHooks.m_pDrawText = [](const DebugTextIcon& icon) { s_Drawn.push_back(icon.GetText()); };
    g_DebugDisplayHooks.m_pAddRenderable = [](IDebugRenderable* p) { s_Renderables.push_back(p); };
    g_DebugDisplayHooks.m_pRemoveRenderable = [](IDebugRenderable* p)
    {
        // The fatal form leaves the lambda here when the list is empty; going on would call back()
        // and pop_back() on an empty vector.
        ASSERT_FALSE(s_Renderables.empty());
        EXPECT_EQ(s_Renderables.back(), p);
        s_Renderables.pop_back();
    };
    g_DebugDisplayHooks.m_pGetNumAttachedJoysticks = [] { return s_Joysticks; };
    g_DebugDisplayHooks.m_pWasActionPressed = [](const char* action) { return s_Pressed.count(action) > 0; };
    g_DebugDisplayHooks.m_pIsActionDown = [](const char* action) { return s_Down.count(action) > 0; };
}
} // namespace

// Fixture with an overlay of its own, so pages, scrolling and the active page never carry over
// between tests. The helpers split a frame into its parts: Press for input, Print for a producer's
// output, Render for drawing. Tests call them in that order when a key press should affect the
// lines printed in the same frame.
class DebugOverlayTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        // The hooks must be in place before Init, which registers the overlay's renderable through
        // them.
        InstallHooks();
        m_Overlay.Init();
    }
    void TearDown() override
    {
        // Uninit unregisters through the remove hook, so it has to run while the hooks are still
        // set. Only then can the list be checked for leftovers and both hook tables be returned to
        // their default state.
        m_Overlay.Uninit();
        EXPECT_TRUE(s_Renderables.empty());
        g_DebugDisplayHooks = DebugDisplayHooks();
        g_DebugHooks = DebugHooks();
        AssertCaptureTest::TearDown();
    }

    /// The render system's request for this frame; returns the texts queued, title first.
    std::vector<std::string> Render()
    {
        // Emptied first so that the result holds this event's texts alone. An empty result means
        // that not even a title was drawn.
        s_Drawn.clear();
        m_Overlay.GetRenderable()->SetupRenderEvent();
        return s_Drawn;
    }
    /// A tick with these actions pressed for this frame only.
    void Press(std::set<std::string> actions, float dt = 0.1f)
    {
        // Sets only the pressed actions. Actions held down live in s_Down, which stays as it is
        // until a test assigns it again.
        s_Pressed = actions;
        m_Overlay.Tick(dt);
        s_Pressed.clear();
    }
    /// A producer's frame: selects its page and prints the lines.
    void Print(const char* page, const std::vector<std::string>& lines)
    {
        // Selecting a page does not show it: lines for a page other than the active one are
        // dropped. With an empty list this call only selects.
        m_Overlay.SetPage(page);
        for (const std::string& line : lines)
            m_Overlay.PrintLine(line.c_str(), 0xFFFFFFFF);
    }
    static std::vector<std::string> Lines(int first, int count)
    {
        std::vector<std::string> lines;
        for (int i = first; i < first + count; ++i)
            lines.push_back("line " + std::to_string(i));
        return lines;
    }

    DebugOverlay m_Overlay;
};

TEST_F(DebugOverlayTest, PageLayout)
{
    // Init alone registers the renderable, before there is any page.
    ASSERT_EQ(s_Renderables.size(), 1u);
    EXPECT_EQ(s_Renderables[0], m_Overlay.GetRenderable());

    m_Overlay.AddPage("Stats");
    const DebugOverlayPage* pPage = m_Overlay.GetPage(0);
    EXPECT_STREQ(pPage->GetName(), "Stats");
    EXPECT_STREQ(pPage->GetTitle().GetText(), "Stats");
    EXPECT_FLOAT_EQ(pPage->GetTitle().GetX(), 110.0f);
    EXPECT_FLOAT_EQ(pPage->GetTitle().GetY(), 18.0f);
    EXPECT_FLOAT_EQ(pPage->GetTitle().GetScale(), 1.15f);
    EXPECT_EQ(pPage->GetTitle().GetRenderOrder(), -100);
    ASSERT_EQ(pPage->GetNumLines(), 480 / 20 - 1);
    const DebugTextIcon& first = pPage->GetLine(0);
    EXPECT_FLOAT_EQ(first.GetX(), 110.0f);
    // The first slot lies two text heights under the title, at 18 + 2 * 20 = 58, which leaves one
    // row blank between them.
    EXPECT_FLOAT_EQ(first.GetY(), 18.0f + 2 * 20.0f);
    EXPECT_FLOAT_EQ(first.GetScale(), 1.0f);
    EXPECT_EQ(first.GetRenderOrder(), -100);
    EXPECT_STREQ(first.GetFontMaterialId(), "Console.material");
    // Slot i sits at 18 + (i + 2) * 20, so slot 22, the last of 23, is at 498.
    EXPECT_FLOAT_EQ(pPage->GetLine(22).GetY(), 18.0f + 24 * 20.0f);
    EXPECT_STREQ(pPage->GetLine(22).GetText(), "");
}

TEST_F(DebugOverlayTest, LineSlotsFitTheBackBuffer)
{
    struct Case
    {
        int m_BackBufferHeight;
        float m_TextHeight;
        const char* m_Font;
        int m_Lines;
    };
    // The slot count is the number of whole text rows that fit, less one, and not below zero. 456
    // / 20 = 22.8 gives 22 rows and 21 slots. 528 / 16.5 = 32 gives 31; cutting the text height to
    // 16 before dividing would give 32. A text height of zero yields no slots rather than a
    // division by zero.
    const Case cases[] = {
        {480, 20.0f, "Console", 23}, {456, 20.0f, "Console", 21}, {528, 16.5f, "Console", 31},
        {10, 20.0f, "Console", 0},   {480, 0.0f, "Console", 0},   {480, 20.0f, "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_BackBufferHeight);
        s_BackBufferHeight = c.m_BackBufferHeight;
        s_TextHeight = c.m_TextHeight;
        s_Font = c.m_Font;
        // The page is built after the variables are set because it sizes itself from the hooks; no
        // overlay is involved.
        DebugOverlayPage page("P");
        EXPECT_EQ(page.GetNumLines(), c.m_Lines);
        // A page without slots still counts its lines.
        page.WriteToPage("x", 0xFFFFFFFF);
        // The counter starts at 1, so a single write brings it to 2 whatever the number of slots.
        EXPECT_EQ(page.GetCurrentLine(), 2);
    }
}

TEST_F(DebugOverlayTest, FrameShowsTheLinesPrintedDuringIt)
{
    m_Overlay.AddPage("A");
    Print("A", {"first frame"});
    // This frame's output is left unchecked, as its line went to slot 1. The render restarts the
    // counter at 0, and from then on each frame fills the slots from the top.
    Render();
    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        Print("A", {"one", "two"});
        EXPECT_EQ(Render(), (std::vector<std::string>{"A (1/1)", "one", "two"}));
    }
    // A frame that prints fewer lines draws only those.
    Print("A", {"solo"});
    // Slot 1 still holds "two" from the frame before; the line counter, not the slot's text,
    // decides how much is drawn.
    EXPECT_EQ(Render(), (std::vector<std::string>{"A (1/1)", "solo"}));

    // The formatting overload takes the colour first, the plain one takes it last. The previous
    // render restarted the counter, so these three prints fill slots 0, 1 and 2.
    m_Overlay.PrintLine(0xFF00FF00, "x=%d %s", 5, "ok");
    const DebugTextIcon& line = m_Overlay.GetPage(0)->GetLine(0);
    EXPECT_STREQ(line.GetText(), "x=5 ok");
    EXPECT_EQ(line.GetColor(), 0xFF00FF00u);
    m_Overlay.PrintLine(std::string(300, 'w').c_str(), 0xFFFFFFFF);
    // Longer text is cut to 128 characters and not refused.
    EXPECT_EQ(std::strlen(m_Overlay.GetPage(0)->GetLine(1).GetText()), 128u);
    m_Overlay.PrintLine(nullptr, 0xFFFFFFFF);
    EXPECT_STREQ(m_Overlay.GetPage(0)->GetLine(2).GetText(), "");
}

TEST_F(DebugOverlayTest, SwitchedOffOverlayDrawsAndWritesNothingButKeysStillPage)
{
    m_Overlay.AddPage("A");
    m_Overlay.AddPage("B");
    s_ShowPages = false;
    Print("A", {"hidden"});
    // Slot 1 is where a new page's first line would go. The counter still being 1 shows that the
    // line was not counted either.
    EXPECT_STREQ(m_Overlay.GetPage(0)->GetLine(1).GetText(), "");
    EXPECT_EQ(m_Overlay.GetPage(0)->GetCurrentLine(), 1);
    EXPECT_TRUE(Render().empty());
    Press({"NextDebugPage"});
    EXPECT_EQ(m_Overlay.GetNextActivePage(), 1);
    // The switch takes effect only through render events, which are off.
    Render();
    EXPECT_EQ(m_Overlay.GetActivePage(), 0);
}

TEST_F(DebugOverlayTest, OnlyTheShownPageReceivesLines)
{
    m_Overlay.AddPage("A");
    m_Overlay.AddPage("B");
    EXPECT_TRUE(m_Overlay.IsPageDisplayed("A"));
    EXPECT_FALSE(m_Overlay.IsPageDisplayed("B"));
    // Page names are compared with regard to case.
    EXPECT_FALSE(m_Overlay.IsPageDisplayed("a"));
    Print("B", {"unseen"});
    EXPECT_EQ(m_Overlay.GetCurrentPage(), 1);
    // B was selected but A is shown, so B's counter keeps its starting value of 1.
    EXPECT_EQ(m_Overlay.GetPage(1)->GetCurrentLine(), 1);

    m_Overlay.SetPage("Nope");
    ExpectAssert("DebugOverlayPage (Nope) not found");
    // An unknown name raises the assert and leaves the earlier selection in place.
    EXPECT_EQ(m_Overlay.GetCurrentPage(), 1);
}

TEST_F(DebugOverlayTest, DuplicateNamesSelectTheFirstPage)
{
    m_Overlay.AddPage("X");
    m_Overlay.AddPage("X");
    Press({"NextDebugPage"});
    Render();
    ASSERT_EQ(m_Overlay.GetActivePage(), 1);
    // The check compares names, not indices: page 1 is active and is also called "X".
    EXPECT_TRUE(m_Overlay.IsPageDisplayed("X"));
    Print("X", {"to the first"});
    EXPECT_EQ(m_Overlay.GetCurrentPage(), 0);
    // The print selected page 0, which is not shown, so its line was dropped. Page 1 has never
    // been rendered and its counter is still 1, which draws one blank line.
    EXPECT_EQ(Render(), (std::vector<std::string>{"X (2/2)", ""}));
}

TEST_F(DebugOverlayTest, PageKeysWrapAndApplyFromTheNextFrame)
{
    m_Overlay.AddPage("A");
    m_Overlay.AddPage("B");
    m_Overlay.AddPage("C");
    struct Step
    {
        std::set<std::string> m_Keys;
        int m_NextActive;
        const char* m_TitleThisFrame;
    };
    // From page 0 of 3, previous wraps to 2, but the frame still draws "A (1/3)", because the
    // render event applies the switch after drawing. Next from 2 wraps to 0 in the same way. Both
    // keys together cancel out.
    const Step steps[] = {
        {{"PrevDebugPage"}, 2, "A (1/3)"}, {{}, 2, "C (3/3)"},
        {{"NextDebugPage"}, 0, "C (3/3)"}, {{"NextDebugPage", "PrevDebugPage"}, 0, "A (1/3)"},
        {{"NextDebugPage"}, 1, "A (1/3)"}, {{}, 1, "B (2/3)"},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.m_TitleThisFrame);
        Press(step.m_Keys);
        EXPECT_EQ(m_Overlay.GetNextActivePage(), step.m_NextActive);
        std::vector<std::string> drawn = Render();
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn[0], step.m_TitleThisFrame);
        EXPECT_EQ(m_Overlay.GetActivePage(), step.m_NextActive);
    }
}

TEST_F(DebugOverlayTest, RemoteButtonCombinations)
{
    m_Overlay.AddPage("A");
    m_Overlay.AddPage("B");
    const std::set<std::string> both = {"TestButton_1_Button", "TestButton_2_Button"};
    struct Case
    {
        const char* m_Name;
        int m_Joysticks;
        std::set<std::string> m_Down;
        std::set<std::string> m_Pressed;
        int m_NextActive;
    };
    // The pad pages only with a joystick attached and both buttons held. With two pages, left from
    // page 0 wraps to 1, the same result as right. Right together with the previous key adds up to
    // no move.
    const Case cases[] = {
        {"no remote", 0, both, {"TestButton_DPadRight_Button"}, 0},
        {"one button held", 1, {"TestButton_1_Button"}, {"TestButton_DPadRight_Button"}, 0},
        {"right", 1, both, {"TestButton_DPadRight_Button"}, 1},
        {"left", 1, both, {"TestButton_DPadLeft_Button"}, 1},
        {"right and key previous", 1, both, {"TestButton_DPadRight_Button", "PrevDebugPage"}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // A fresh start puts every case back on page 0; otherwise a case would begin where the
        // last one left off.
        m_Overlay.Uninit();
        m_Overlay.Init();
        m_Overlay.AddPage("A");
        m_Overlay.AddPage("B");
        s_Joysticks = c.m_Joysticks;
        s_Down = c.m_Down;
        Press(c.m_Pressed);
        EXPECT_EQ(m_Overlay.GetNextActivePage(), c.m_NextActive);
    }

    // Up and down scroll while held: 10 lines per second.
    s_Joysticks = 1;
    s_Down = both;
    s_Down.insert("TestButton_DPadDown_Button");
    m_Overlay.Tick(0.5f);
    m_Overlay.Tick(0.25f);
    // 10 * (0.5 + 0.25) = 7.5 lines down. Nothing was printed, yet the value stands: a tick alone
    // does not apply the lower limit. Up for 0.5 seconds then adds 5, giving -2.5.
    EXPECT_FLOAT_EQ(m_Overlay.GetPage(0)->GetScrollValue(), -7.5f);
    s_Down = both;
    s_Down.insert("TestButton_DPadUp_Button");
    m_Overlay.Tick(0.5f);
    EXPECT_FLOAT_EQ(m_Overlay.GetPage(0)->GetScrollValue(), -2.5f);
}

TEST_F(DebugOverlayTest, ScrollingShowsLaterLinesWithinWhatWasWritten)
{
    m_Overlay.AddPage("A");
    Print("A", {});
    Render();

    // 30 lines on 23 slots: the extra lines are counted, not shown.
    Print("A", Lines(0, 30));
    const DebugOverlayPage* pPage = m_Overlay.GetPage(0);
    EXPECT_EQ(pPage->GetCurrentLine(), 30);
    EXPECT_STREQ(pPage->GetLine(22).GetText(), "line 22");
    std::vector<std::string> drawn = Render();
    ASSERT_EQ(drawn.size(), 1u + 23u);
    EXPECT_EQ(drawn.back(), "line 22");

    // Down by 5 lines: slot 0 shows line 5.
    Press({"DebugPageDown"}, 0.5f);
    EXPECT_FLOAT_EQ(pPage->GetScrollValue(), -5.0f);
    Print("A", Lines(0, 30));
    EXPECT_STREQ(pPage->GetLine(0).GetText(), "line 5");
    EXPECT_STREQ(pPage->GetLine(22).GetText(), "line 27");
    drawn = Render();
    EXPECT_EQ(drawn.size(), 1u + 23u);
    EXPECT_EQ(drawn[1], "line 5");

    // Down is clamped at minus the lines written in the last frame.
    Press({"DebugPageDown"}, 100.0f);
    Print("A", Lines(0, 30));
    Render();
    // 100 seconds ask for 1000 lines down. The value is read after the render because that is
    // where the limit of 30 printed lines is applied.
    EXPECT_FLOAT_EQ(pPage->GetScrollValue(), -30.0f);
    Print("A", Lines(0, 30));
    EXPECT_TRUE(Render() == std::vector<std::string>{"A (1/1)"});

    // Up is clamped at 0.
    Press({"DebugPageUp"}, 100.0f);
    // The upper limit already holds after the tick, with no render in between.
    EXPECT_FLOAT_EQ(pPage->GetScrollValue(), 0.0f);
    Print("A", Lines(0, 2));
    EXPECT_EQ(Render(), (std::vector<std::string>{"A (1/1)", "line 0", "line 1"}));
}

TEST_F(DebugOverlayTest, PageListHasRoomForFiveAndGrowsByOne)
{
    EXPECT_EQ(m_Overlay.GetPages().GetCapacity(), 5);
    for (int i = 0; i < 7; ++i)
        m_Overlay.AddPage(("P" + std::to_string(i)).c_str());
    EXPECT_EQ(m_Overlay.GetNumPages(), 7);
    // The sixth and seventh page each add one place, where doubling would have given 10.
    EXPECT_EQ(m_Overlay.GetPages().GetCapacity(), 7);
    EXPECT_STREQ(m_Overlay.GetPage(6)->GetName(), "P6");

    // Uninit releases the list; a later Init makes it again.
    m_Overlay.Uninit();
    EXPECT_EQ(m_Overlay.GetPages().GetCapacity(), 0);
    EXPECT_EQ(m_Overlay.GetNumPages(), 0);
    // A page added in between is not kept (nor leaked).
    m_Overlay.AddPage("Late");
    ExpectAssert("List is uninitialized");
    EXPECT_EQ(m_Overlay.GetNumPages(), 0);
    m_Overlay.Init();
    EXPECT_EQ(m_Overlay.GetPages().GetCapacity(), 5);
    m_Overlay.AddPage("A");
    EXPECT_STREQ(m_Overlay.GetPage(0)->GetName(), "A");
}

TEST_F(DebugOverlayTest, PagesFromSixtyFourOnAreNeverWritten)
{
    for (int i = 0; i < 65; ++i)
        m_Overlay.AddPage(("P" + std::to_string(i)).c_str());
    // Each render makes the page chosen by the key active, so 64 rounds from index 0 end on index
    // 64, the last of 65.
    for (int i = 0; i < 64; ++i)
    {
        Press({"NextDebugPage"});
        Render();
    }
    ASSERT_EQ(m_Overlay.GetActivePage(), 64);
    Print("P64", {"never"});
    EXPECT_STREQ(m_Overlay.GetPage(64)->GetLine(0).GetText(), "");
    EXPECT_EQ(Render()[0], "P64 (65/65)");
}

TEST_F(DebugOverlayTest, BeforeAnyPage)
{
    // Printing and the name check both look up the active page, index 0, which an empty list does
    // not have.
    m_Overlay.PrintLine("x", 0xFFFFFFFF);
    ExpectAssert("index out of range");
    EXPECT_FALSE(m_Overlay.IsPageDisplayed("x"));
    ExpectAssert("index out of range");
    // Neither the keys nor the render events touch the empty page list.
    s_Pressed = {"NextDebugPage"};
    m_Overlay.Tick(0.1f);
    EXPECT_EQ(m_Overlay.GetNextActivePage(), 0);
    EXPECT_TRUE(Render().empty());
    // With the overlay off, printing does not reach the list at all.
    s_ShowPages = false;
    m_Overlay.PrintLine("x", 0xFFFFFFFF);
}

TEST_F(DebugOverlayTest, InstanceIsOneObject)
{
    // The fixture's overlay is a separate object; this test only compares the results of two
    // calls.
    EXPECT_EQ(DebugOverlay::Instance(), DebugOverlay::Instance());
}
