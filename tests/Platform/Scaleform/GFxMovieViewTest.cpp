/*
 * Drives movie views through loading, advancing, input, variables and engine calls, and checks
 * what comes out on two sides. Calls that the movie makes to the engine pile up in a
 * RecordingInterface, and TakeCalls empties it, so a check sees only the calls since the last
 * take. Variables are read back from the view as text. A view starts outside its first frame, so
 * the tests advance by 0 seconds before they rely on anything that the frame's actions or
 * placements create. Most tests play the Timeline fixture; the one on failing actions writes its
 * own movies.
 */
#include "tests/Platform/Scaleform/ScaleformTestKit.h"

#include <cmath>

namespace
{
// The Timeline fixture with an engine interface and a translator on its loader.
struct TimelineKit : MovieKit
{
    // Both helpers go onto the loader before Play, so they are in place before the movie runs any
    // action. The kit keeps its own references to read the recorded calls and requests.
    TimelineKit()
    {
        pInterface = new RecordingInterface;
        pTranslator = new MapTranslator;
        loader.SetExternalInterface(pInterface);
        loader.SetTranslator(pTranslator);
        pView = Play("Timeline.gfx");
        // EXPECT and not ASSERT, because the fatal macros return from the enclosing function and
        // do not compile in a constructor.
        EXPECT_NE(nullptr, pView.GetPtr());
    }
    // Keeps two cases apart: "missing" means the path does not resolve, while "undefined" means
    // the variable exists without a value. Strings come back in quotes, so the text 5 reads as
    // "\"5\"" and the number as "5".
    std::string Get(const char* pPath)
    {
        GFxValue value;
        return pView->GetVariable(&value, pPath) ? Describe(value) : "missing";
    }
    GPtr<RecordingInterface> pInterface;
    GPtr<MapTranslator> pTranslator;
    GPtr<GFxMovieView> pView;
};

// Builds the text that RecordingInterface records for the frame calls: Entered({5, 6}) gives
// "Entered(5)" and "Entered(6)". These numbers count from 1, while GetCurrentFrame counts from 0.
std::vector<std::string> Entered(std::initializer_list<int> frames)
{
    std::vector<std::string> calls;
    for (int frame : frames)
        calls.push_back("Entered(" + std::to_string(frame) + ")");
    return calls;
}

// A movie made in code: one timeline of frames with the given action lines.
std::vector<UByte> ActionMovie(std::vector<std::vector<const char*>> frames, std::vector<const char*> labels = {},
                               std::vector<std::pair<const char*, const char*>> functions = {})
{
    GFxMovieData movie;
    movie.Width = movie.Height = 100;
    movie.FrameRate = 30.0f;
    movie.Root.Frames.resize(frames.size());
    for (size_t f = 0; f < frames.size(); ++f)
        for (const char* pLine : frames[f])
            movie.Root.Frames[f].Actions.push_back(GString(pLine));
    // A label belongs to the frame at its own position in the list, from 0: with {"one", "two",
    // "three"}, "three" names the third frame. There may be fewer labels than frames.
    for (size_t f = 0; f < labels.size(); ++f)
        movie.Root.Labels.push_back({GString(labels[f]), UInt16(f)});
    // Each pair is a function's name and its single action line.
    for (const auto& function : functions)
    {
        movie.Functions.emplace_back();
        movie.Functions.back().Name = function.first;
        movie.Functions.back().Actions.push_back(GString(function.second));
    }
    const char* pError = nullptr;
    std::vector<UByte> file = GFxMovieFormat::Write(movie, 0, &pError);
    // The message is streamed only when the expectation fails, so a pError that is still null
    // after a good write is not printed.
    EXPECT_FALSE(file.empty()) << pError;
    return file;
}
// "e = Echo(Echo(...))" with `depth` calls.
std::string NestedCalls(int depth)
{
    std::string line = "e = ";
    for (int i = 0; i < depth; ++i)
        line += "Echo(";
    return line + "1" + std::string(size_t(depth), ')');
}
} // namespace

using GFxMovieViewTest = ScaleformTest;

TEST_F(GFxMovieViewTest, FramesAdvanceAtTheMovieRateWithCatchUpAndTheFirstAdvanceEntersFrameOne)
{
    TimelineKit kit;
    EXPECT_EQ(10u, kit.pView->GetFrameCount());
    // Creating the view has run no actions yet: neither the variable nor a call to the engine
    // exists.
    EXPECT_EQ("missing", kit.Get("entered"));
    EXPECT_TRUE(kit.pInterface->TakeCalls().empty());

    // No time passes here, yet the first frame is entered; that first entry does not wait for a
    // frame's duration.
    kit.pView->Advance(0.0f, 0);
    EXPECT_EQ("1", kit.Get("entered"));
    EXPECT_EQ(Entered({1}), kit.pInterface->TakeCalls());

    // 30 frames a second advanced by 1/60 s: a frame on every other call.
    std::vector<size_t> enteredPerCall;
    for (int call = 0; call < 6; ++call)
    {
        kit.pView->Advance(1.0f / 60.0f, 0);
        enteredPerCall.push_back(kit.pInterface->TakeCalls().size());
    }
    // Two calls of 1/60 s add up to one frame of 1/30 s, so time left over from a call must carry
    // to the next. Calls 2, 4 and 6 complete a frame.
    EXPECT_EQ((std::vector<size_t>{0, 1, 0, 1, 0, 1}), enteredPerCall);
    // Three frames after index 0 gives index 3, the frame that reports itself as 4.
    EXPECT_EQ(3u, kit.pView->GetCurrentFrame());

    // A long time with two catch-up frames runs three; the rest is dropped.
    kit.pView->Advance(1.0f, 2);
    // One second is worth 30 frames at this rate, but a call enters at most one frame plus the
    // catch-up count, here 1 + 2.
    EXPECT_EQ(Entered({5, 6, 7}), kit.pInterface->TakeCalls());
    // Had the unused time been kept, this call of zero seconds would enter more frames. The return
    // value is the time left until the next frame, above zero and at most one frame long.
    float untilNext = kit.pView->Advance(0.0f, 2);
    EXPECT_TRUE(kit.pInterface->TakeCalls().empty());
    EXPECT_GT(untilNext, 0.0f);
    EXPECT_LE(untilNext, 1.0f / 30.0f);
    kit.pView->Advance(1.0f / 30.0f, 2);
    EXPECT_EQ(Entered({8}), kit.pInterface->TakeCalls());

    // The timeline loops back to its first frame.
    kit.pView->Advance(3.0f / 30.0f, 2);
    EXPECT_EQ(Entered({9, 10, 1}), kit.pInterface->TakeCalls());

    // A new instance made with its first frame entered does not enter it again.
    GPtr<GFxMovieView> pEntered = kit.pView->GetMovieDef()->CreateInstance(GFxMovieDef::MemoryParams(), true);
    // The second instance comes from the same definition and reports to the same interface, so its
    // call shows up in this kit's list.
    EXPECT_EQ(Entered({1}), kit.pInterface->TakeCalls());
    pEntered->Advance(0.0f, 0);
    EXPECT_TRUE(kit.pInterface->TakeCalls().empty());

    kit.pView->Advance(std::nanf(""), 0);
    kit.pView->Advance(-1.0f, 0);
    EXPECT_TRUE(kit.pInterface->TakeCalls().empty());
    // One warning each for the NaN and the negative time. No messages were taken earlier, so the
    // count also shows that the rest of the test gave no warning.
    EXPECT_EQ(2u, TakeMessages(GDebug::Message_Warning).size());
}

TEST_F(GFxMovieViewTest, RestartKeepsOnlyStickyVariablesAndEntersFrameOneAgain)
{
    TimelineKit kit;
    kit.pView->Advance(0.0f, 0);
    // Moves on from the first frame, so that Restart has a position to undo.
    kit.pView->Advance(4.0f / 30.0f, 4);
    kit.pInterface->TakeCalls();
    EXPECT_TRUE(kit.pView->SetVariable("kept", GFxValue(5.0), GFxMovieView::SV_Sticky));
    EXPECT_TRUE(kit.pView->SetVariable("dropped", GFxValue(6.0), GFxMovieView::SV_Normal));
    EXPECT_TRUE(kit.pView->SetVariable("panel.title.text", GFxValue("sticky text"), GFxMovieView::SV_Sticky));
    int values[] = {1, 2};
    EXPECT_TRUE(kit.pView->SetVariableArray(GFxMovieView::SA_Int, "list", 0, values, 2, GFxMovieView::SV_Sticky));

    // Everything up to the next Advance looks at the state between the restart and the first
    // frame. Sticky root variables and arrays are back at once, while "entered" and the panel's
    // text need the frame to run first.
    kit.pView->Restart();
    EXPECT_EQ(0u, kit.pView->GetCurrentFrame());
    EXPECT_EQ("5", kit.Get("kept"));
    EXPECT_EQ("missing", kit.Get("dropped"));
    EXPECT_EQ("missing", kit.Get("entered"));
    EXPECT_EQ("missing", kit.Get("panel.title.text"));
    EXPECT_EQ(2u, kit.pView->GetVariableArraySize("list"));

    kit.pView->Advance(0.0f, 0);
    EXPECT_EQ(Entered({1}), kit.pInterface->TakeCalls());
    EXPECT_EQ("1", kit.Get("entered"));
    // A sticky value whose path exists only once the frame is entered lands then.
    EXPECT_EQ("\"sticky text\"", kit.Get("panel.title.text"));
    EXPECT_EQ("5", kit.Get("kept"));
}

TEST_F(GFxMovieViewTest, AButtonAnswersOnlyWhileTheCursorCountIsAboveZero)
{
    TimelineKit kit;
    kit.pView->Advance(0.0f, 0);
    kit.pInterface->TakeCalls();
    EXPECT_EQ(1u, kit.pView->GetMouseCursorCount());
    // Moves to the point before pressing, and returns only the answer to the release; the answers
    // to the move and the press are dropped.
    auto click = [&](float x, float y)
    {
        kit.pView->HandleEvent(GFxMouseEvent(GFxEvent::MouseMove, 0, x, y));
        kit.pView->HandleEvent(GFxMouseEvent(GFxEvent::MouseDown, 0, x, y));
        return kit.pView->HandleEvent(GFxMouseEvent(GFxEvent::MouseUp, 0, x, y));
    };

    kit.pView->SetMouseCursorCount(0);
    EXPECT_EQ(GFxMovieView::HE_NotHandled, click(15.0f, 15.0f));
    EXPECT_TRUE(kit.pInterface->TakeCalls().empty());
    // The variable is still absent, so the ignored move left no trace in the movie either.
    EXPECT_EQ("missing", kit.Get("hover"));

    kit.pView->SetMouseCursorCount(4);
    // With cursors present, a click beside the button is still not handled, which shows that the
    // answer depends on the point too.
    EXPECT_EQ(GFxMovieView::HE_NotHandled, click(90.0f, 90.0f));
    EXPECT_TRUE(kit.pInterface->TakeCalls().empty());
    EXPECT_EQ(GFxMovieView::HE_Handled, click(15.0f, 15.0f));
    EXPECT_EQ((std::vector<std::string>{"Pressed()", "Released(\"over\")"}), kit.pInterface->TakeCalls());

    // Pressed on the button and released away from it: no release.
    kit.pView->HandleEvent(GFxMouseEvent(GFxEvent::MouseDown, 0, 15.0f, 15.0f));
    kit.pView->HandleEvent(GFxMouseEvent(GFxEvent::MouseMove, 0, 90.0f, 90.0f));
    kit.pView->HandleEvent(GFxMouseEvent(GFxEvent::MouseUp, 0, 90.0f, 90.0f));
    // The press is recorded as usual; only the release is left out, since the cursor had moved off
    // the button by then.
    EXPECT_EQ(std::vector<std::string>{"Pressed()"}, kit.pInterface->TakeCalls());

    EXPECT_TRUE(kit.pView->HitTest(15.0f, 15.0f, GFxMovieView::HitTest_ButtonEvents));
    EXPECT_TRUE(kit.pView->HitTest(29.0f, 29.0f, GFxMovieView::HitTest_Shapes));
    // The shape reaches x = 29 but not x = 31, so these two points enclose its right edge.
    EXPECT_FALSE(kit.pView->HitTest(31.0f, 15.0f, GFxMovieView::HitTest_Shapes));
    EXPECT_FALSE(kit.pView->HitTest(90.0f, 90.0f, GFxMovieView::HitTest_Bounds));
    // The text field's box counts for shapes, not for buttons.
    EXPECT_TRUE(kit.pView->HitTest(5.0f, 65.0f, GFxMovieView::HitTest_Shapes));
    EXPECT_FALSE(kit.pView->HitTest(5.0f, 65.0f, GFxMovieView::HitTest_ButtonEvents));
}

TEST_F(GFxMovieViewTest, AnEngineCallReachesTheInterfaceWithItsValuesAndItsResultLandsInTheMovie)
{
    TimelineKit kit;
    // Must be set before the first advance, since that is when the text field asks for its
    // translation; the engine call below then passes "Menu".
    kit.pTranslator->m_Texts["$TITLE"] = "Menu";
    kit.pView->Advance(0.0f, 0);
    kit.pInterface->TakeCalls();

    GFxValue args[] = {GFxValue("colour")};
    GFxValue result;
    ASSERT_TRUE(kit.pView->Invoke("Ask", &result, args, 1));
    // One Invoke leads to two engine calls. The interface answers "Ask" while it is being called
    // and leaves "Silent" without an answer.
    EXPECT_EQ((std::vector<std::string>{"Ask(\"colour\", 2.5, true, \"Menu\")", "Silent()"}),
              kit.pInterface->TakeCalls());
    // The answer arrives in two places: as the result of Invoke and in the movie's own variable.
    EXPECT_EQ("\"yes\"", Describe(result));
    EXPECT_EQ("\"yes\"", kit.Get("answer"));
    // A call the engine does not answer is undefined.
    EXPECT_EQ("undefined", kit.Get("silent"));

    ASSERT_TRUE(kit.pView->Invoke("Echo", &result, args, 1));
    EXPECT_EQ("\"colour\"", Describe(result));
    EXPECT_EQ("\"colour\"", kit.Get("copy"));
    // A parameter that gets no argument is undefined, and the call still succeeds.
    ASSERT_TRUE(kit.pView->Invoke("Echo", &result, nullptr, 0));
    EXPECT_EQ("undefined", Describe(result));
    EXPECT_FALSE(kit.pView->Invoke("NoSuchFunction", &result, args, 1));

    // Without an interface on the loader the call warns and gives undefined.
    kit.loader.SetExternalInterface(nullptr);
    // The view was created while the interface was set, so this shows that a change on the loader
    // reaches a running instance. Invoke still returns true, because the movie's function itself
    // exists and runs.
    ASSERT_TRUE(kit.pView->Invoke("Ask", &result, args, 1));
    EXPECT_EQ("undefined", Describe(result));
    EXPECT_FALSE(TakeMessages(GDebug::Message_Warning).empty());
}

TEST_F(GFxMovieViewTest, VariablesFollowDottedPathsTextFieldsTranslateAndArraysAreCopied)
{
    TimelineKit kit;
    kit.pTranslator->m_Texts["$TITLE"] = "Menu";
    kit.pTranslator->m_Texts["$SCORE"] = "Punkte";
    kit.pView->Advance(0.0f, 0);
    // One request for the one field, with the name of the instance that shows it.
    EXPECT_EQ(std::vector<std::string>{"$TITLE@title"}, kit.pTranslator->m_Requests);
    EXPECT_EQ("\"Menu\"", kit.Get("panel.title.text"));
    EXPECT_EQ("\"Menu\"", kit.Get("_root.panel.title.text"));
    EXPECT_TRUE(kit.pView->SetVariable("panel.title.text", GFxValue("$SCORE"), GFxMovieView::SV_Normal));
    // Text set from the engine goes through the translator as well: the key goes in and its
    // translation reads back.
    EXPECT_EQ("\"Punkte\"", kit.Get("panel.title.text"));
    EXPECT_TRUE(kit.pView->SetVariable("panel.title.text", GFxValue(L"plain \u00e9"), GFxMovieView::SV_Normal));
    EXPECT_EQ("\"plain \xc3\xa9\"", kit.Get("panel.title.text"));

    EXPECT_TRUE(kit.pView->SetVariable("panel.count", GFxValue(16777217.0), GFxMovieView::SV_Normal));
    GFxValue value;
    ASSERT_TRUE(kit.pView->GetVariable(&value, "panel.count"));
    // Numbers are held as floats: 16777217 is 2^24 + 1, which a float cannot hold, and it rounds
    // to 2^24.
    EXPECT_EQ(16777216.0f, value.GetNumber());
    // A path fails when its parent does not exist, and also when it names a member that a text
    // field does not have.
    EXPECT_FALSE(kit.pView->SetVariable("nobody.count", GFxValue(1.0), GFxMovieView::SV_Normal));
    EXPECT_FALSE(kit.pView->SetVariable("panel.title.colour", GFxValue(1.0), GFxMovieView::SV_Normal));
    EXPECT_EQ("missing", kit.Get("panel.missing"));

    std::string text = "copied";
    EXPECT_TRUE(kit.pView->SetVariable("word", GFxValue(text.c_str()), GFxMovieView::SV_Normal));
    text = "changed";
    EXPECT_EQ("\"copied\"", kit.Get("word"));

    int ints[] = {3, -4, 5};
    float floats[] = {0.5f, 1.5f};
    EXPECT_TRUE(kit.pView->SetVariableArray(GFxMovieView::SA_Int, "ints", 0, ints, 3, GFxMovieView::SV_Normal));
    EXPECT_TRUE(
        kit.pView->SetVariableArray(GFxMovieView::SA_Float, "panel.floats", 0, floats, 2, GFxMovieView::SV_Normal));
    // Changes the caller's arrays after the set; the reads below must still find 3 and 1.5.
    ints[0] = 99;
    floats[1] = 99.0f;
    EXPECT_EQ(3u, kit.pView->GetVariableArraySize("ints"));
    int readInts[3] = {};
    ASSERT_TRUE(kit.pView->GetVariableArray(GFxMovieView::SA_Int, "ints", 0, readInts, 3));
    EXPECT_EQ(3, readInts[0]);
    EXPECT_EQ(-4, readInts[1]);
    float readFloats[2] = {};
    ASSERT_TRUE(kit.pView->GetVariableArray(GFxMovieView::SA_Float, "panel.floats", 0, readFloats, 2));
    EXPECT_EQ(1.5f, readFloats[1]);
    // Elements 2 and 3 are asked for, but the array ends at index 2, so the read fails as a whole.
    EXPECT_FALSE(kit.pView->GetVariableArray(GFxMovieView::SA_Int, "ints", 2, readInts, 2));
    // Setting past the end grows the array.
    EXPECT_TRUE(kit.pView->SetVariableArray(GFxMovieView::SA_Int, "ints", 4, ints, 1, GFxMovieView::SV_Normal));
    // One element written at index 4 of an array of 3 makes it 5 long.
    EXPECT_EQ(5u, kit.pView->GetVariableArraySize("ints"));
    // A variable that is not an array has size 0.
    EXPECT_EQ(0u, kit.pView->GetVariableArraySize("word"));

    kit.pView->ForceCollectGarbage();
    kit.pView->ForceCollectGarbage();
    EXPECT_EQ(2u, kit.pView->GetForceCollectCount());
}

TEST_F(GFxMovieViewTest, KeyHandlersRunOnTheRootAndGoToLabels)
{
    TimelineKit kit;
    kit.pView->Advance(0.0f, 0);
    kit.pInterface->TakeCalls();
    // The handler is bound to one key and one direction: another key going down, or W going up,
    // finds nothing to run.
    EXPECT_EQ(GFxMovieView::HE_NotHandled, kit.pView->HandleEvent(GFxKeyEvent(GFxEvent::KeyDown, GFxKey::S, 's')));
    EXPECT_EQ(GFxMovieView::HE_NotHandled, kit.pView->HandleEvent(GFxKeyEvent(GFxEvent::KeyUp, GFxKey::W, 'w')));
    EXPECT_EQ(GFxMovieView::HE_Handled, kit.pView->HandleEvent(GFxKeyEvent(GFxEvent::KeyDown, GFxKey::W, 'w')));
    EXPECT_EQ("\"w\"", kit.Get("key"));
    // Index 4 is the fifth frame, the one that reports 5 below.
    EXPECT_EQ(4u, kit.pView->GetCurrentFrame());
    EXPECT_EQ(Entered({5}), kit.pInterface->TakeCalls());
    // gotoAndStop stopped the timeline.
    kit.pView->Advance(1.0f, 2);
    // A playing timeline would have entered three frames in that call.
    EXPECT_TRUE(kit.pInterface->TakeCalls().empty());
    // Keys count also while the cursor count is 0.
    kit.pView->SetMouseCursorCount(0);
    EXPECT_EQ(GFxMovieView::HE_Handled, kit.pView->HandleEvent(GFxKeyEvent(GFxEvent::KeyDown, GFxKey::W, 'w')));
}

TEST_F(GFxMovieViewTest, ActionsTheLayerCannotRunWarnOnceAndEndlessJumpsOrCallsStop)
{
    MovieKit kit;
    // Ten lines, of which seven fail; "stop()", "a = 1" and "d = 2" are good. Echo is defined here
    // so that the nested line fails for its depth and not for an unknown name. The temporary
    // string of NestedCalls lives until the end of this statement, by which time ActionMovie has
    // turned it into file bytes.
    kit.pOpener->m_Files["Actions.gfx"] =
        ActionMovie({{"stop()", "a = 1", "eval(x)", "b = ", "c = \"open", "gotoAndPlay(\"nowhere\")", "gotoAndStop(12)",
                      "Missing()", NestedCalls(17).c_str(), "d = 2"}},
                    {}, {{"Recurse", "Recurse()"}, {"Echo", "return 1"}});
    kit.pOpener->m_Files["Loop.gfx"] = ActionMovie(
        {{"gotoAndPlay(\"three\")"}, {"gotoAndPlay(\"three\")"}, {"gotoAndPlay(\"two\")"}}, {"one", "two", "three"});
    GPtr<GFxMovieView> pView = kit.Play("Actions.gfx");
    ASSERT_NE(nullptr, pView.GetPtr());
    pView->Advance(0.0f, 0);
    GFxValue value;
    EXPECT_TRUE(pView->GetVariable(&value, "a"));
    // "d = 2" is the last line, so reading it shows that a failing line does not stop those after
    // it.
    ASSERT_TRUE(pView->GetVariable(&value, "d"));
    EXPECT_EQ(2.0f, value.GetNumber());
    EXPECT_FALSE(pView->GetVariable(&value, "b"));
    std::vector<std::string> warnings = TakeMessages(GDebug::Message_Warning);
    // Fatal, because the next check reads element 6. Warnings come in line order, so the nested
    // calls, the last failing line, are at the end.
    ASSERT_EQ(7u, warnings.size());
    EXPECT_NE(std::string::npos, warnings[6].find("calls nest too deep")) << warnings[6];
    // The same lines again warn no more.
    pView->Restart();
    pView->Advance(0.0f, 0);
    // The restart ran all the lines again, so what has been warned about is remembered across
    // restarts.
    EXPECT_TRUE(TakeMessages(GDebug::Message_Warning).empty());

    // A function calling itself stops at the call depth.
    GFxValue result;
    // Being cut off is not a failure of Invoke: it returns true, with a single warning for the
    // whole chain of calls.
    EXPECT_TRUE(pView->Invoke("Recurse", &result, nullptr, 0));
    EXPECT_EQ(1u, TakeMessages(GDebug::Message_Warning).size());

    // Frames two and three jump to each other for ever: the advance ends with a warning.
    GPtr<GFxMovieView> pLoop = kit.Play("Loop.gfx");
    ASSERT_NE(nullptr, pLoop.GetPtr());
    pLoop->Advance(0.0f, 0);
    warnings = TakeMessages(GDebug::Message_Warning);
    // However many jumps were made before the advance gave up, they are reported once.
    ASSERT_EQ(1u, warnings.size());
    EXPECT_NE(std::string::npos, warnings[0].find("keeps going to frames")) << warnings[0];
    pLoop->Advance(1.0f / 30.0f, 0);
    // Unlike the failing lines above, an endless jump warns again on the next advance.
    EXPECT_EQ(1u, TakeMessages(GDebug::Message_Warning).size());
}
