/*
 * These tests drive a SWFPlayer directly and read the outcome from variables in its movie.
 * Initialize makes the movie, Tick turns the input state in m_Input into mouse and key events,
 * Invoke and NotifyEvent pass values into script, and SetupRenderEvent queues the player for
 * drawing. Most checks first set a variable to "none", so that an event that was not sent can be
 * told from an old one. The player must also cope with calls made after UnInitialize, when it has
 * no movie.
 */
#include "Tools/Engine/UI/SWFPlayer.h"

#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Input/CoreActionMaps.h"
#include "tests/Engine/UI/FlashTestSupport.h"

#include <cstdarg>

namespace
{
// Runs the player without the component that normally sits around it. The player is initialised on
// the fixture's owner and asset, with a depth and stage that the tests later read back.
class SWFPlayerTest : public FlashTest
{
protected:
    void SetUp() override
    {
        FlashTest::SetUp();
        m_pPlayer.reset(new SWFPlayer(nullptr));
        m_pPlayer->Initialize(m_pOwnerHandle, m_pAssetHandle, 1.5f, Renderer::RenderStage_UIForeground);
        // Nearly every test reads the movie at once, so a failed start is reported here and not as
        // a null pointer later.
        ASSERT_NE(nullptr, m_pPlayer->GetGFxMovieView());
    }
    void TearDown() override
    {
        // The player goes first, while the asset and system its movie was made from still exist.
        m_pPlayer.reset();
        FlashTest::TearDown();
    }

    GFxMovieView* Movie() { return m_pPlayer->GetGFxMovieView(); }
    std::string Var(const char* pPath) { return Text(Movie(), pPath); }
    // Overwrites a variable with a marker the events never write. Reading "none" afterwards means
    // that nothing arrived since.
    void Clear(const char* pPath)
    {
        GFxValue none("none");
        m_pPlayer->SetVariable(pPath, none);
    }
    /// One tick of a thirtieth of a second with the pointer sampled now at the stage's middle.
    void PointerTick(float pressure)
    {
        // No sample time is given, which makes the sample count as fresh. Only a fresh sample may
        // send mouse events.
        m_Input.Point(0.5f, 0.5f);
        m_Input.m_Pressure = pressure;
        m_pPlayer->Tick(1.0f / 30.0f);
    }
    // Stands in for a variadic caller, because the player's Invoke takes a va_list. As in any
    // variadic call a float arrives as a double, while results are passed as pointers.
    void Invoke(const char* pFunction, const char* pSignature, ...)
    {
        va_list args;
        va_start(args, pSignature);
        m_pPlayer->Invoke(pFunction, pSignature, args);
        va_end(args);
    }

    std::unique_ptr<SWFPlayer> m_pPlayer;
};

TEST_F(SWFPlayerTest, InitializeMakesTheMovieForTheOwnerStretchedOnWideScreensAndCentredOnStandardOnes)
{
    EXPECT_EQ(m_pOwnerHandle, Movie()->GetUserData());
    EXPECT_TRUE(Entered(Movie())) << "an enabled owner's movie enters its first frame at once";
    EXPECT_EQ(Renderer::RenderStage_UIForeground, m_pPlayer->GetRenderStage());
    EXPECT_EQ(1.5f, m_pPlayer->GetRenderDepth());
    GViewport viewport;
    Movie()->GetViewport(&viewport);
    EXPECT_EQ(640, viewport.BufferWidth);
    EXPECT_EQ(456, viewport.BufferHeight);
    EXPECT_EQ(640, viewport.Width);
    EXPECT_EQ(456, viewport.Height);
    EXPECT_EQ(GFxMovieView::SM_ExactFit, Movie()->GetViewScaleMode());

    // On a 4:3 screen the movie keeps its size and is centred. The player is initialised a second
    // time without an UnInitialize, so Initialize has to replace the earlier movie.
    StartRenderSystem(SC_ASPECT_RATIO_4x3);
    m_pOwner->Enable(false);
    m_pPlayer->Initialize(m_pOwnerHandle, m_pAssetHandle, 0.0f, Renderer::RenderStage_UI);
    EXPECT_EQ(GFxMovieView::SM_NoScale, Movie()->GetViewScaleMode());
    EXPECT_EQ(GFxMovieView::Align_Center, Movie()->GetViewAlignment());
    EXPECT_FALSE(Entered(Movie())) << "a disabled owner's movie waits for its first tick";

    m_pPlayer->UnInitialize();
    EXPECT_EQ(nullptr, Movie());
    // A tick without a movie must do nothing; a component may outlive its movie.
    m_pPlayer->Tick(1.0f);
    m_pPlayer->Initialize(nullptr, nullptr, 0.0f, Renderer::RenderStage_UI);
    ExpectAssert("Attempting to initialize a SWFPlayer with an invalid asset");
    EXPECT_EQ(nullptr, Movie());
}

TEST_F(SWFPlayerTest, APointerSampleOfAnEarlierFrameMovesTheCursorAndSendsNothing)
{
    Clear("mouse");
    // The sample is a sixtieth of a second old, so it only places the cursor: 0.5 of 640 is 320
    // and 0.25 of 456 is 114.
    m_Input.Point(0.5f, 0.25f, 1.0f / 60.0f);
    // This much pressure would count as a press in a fresh sample, as the last step of the test
    // shows. The silence here is therefore due to the sample's age alone.
    m_Input.m_Pressure = 0.5f;
    m_pPlayer->Tick(1.0f / 30.0f);
    EXPECT_EQ(320.0f, m_pPlayer->GetCursorXPos());
    EXPECT_EQ(114.0f, m_pPlayer->GetCursorYPos());
    EXPECT_EQ("none", Var("mouse"));
    // The pressure of an old sample is not passed on either, so the movie has no _zmouse yet.
    EXPECT_EQ("(missing)", Var("_zmouse"));
    // The hit test asks at the cursor: over the pad that covers the stage.
    EXPECT_TRUE(m_pPlayer->HitTest(GFxMovieView::HitTest_ButtonEvents));
    // 1.5 puts the cursor at 960, beyond the stage's 640, so the hit test finds nothing under it.
    m_Input.Point(1.5f, 0.25f, 1.0f / 60.0f);
    m_pPlayer->Tick(1.0f / 30.0f);
    EXPECT_FALSE(m_pPlayer->HitTest(GFxMovieView::HitTest_ButtonEvents));
    EXPECT_EQ("none", Var("mouse"));

    m_Input.Point(0.5f, 0.25f);
    m_pPlayer->Tick(1.0f / 30.0f);
    EXPECT_EQ("down", Var("mouse"));
    EXPECT_EQ(std::to_string(0.5f), Var("_zmouse"));
}

TEST_F(SWFPlayerTest, PressureCrossingTheClickSensitivityPressesAndReleasesButtonZero)
{
    struct Case
    {
        float m_From, m_To;
        const char* m_pMouse;
        const char* m_pButton;
    };
    // The click threshold lies between 0.05 and 0.2. Rising past it presses and falling below it
    // releases, while 0.2 to 0.3 stays above it and is sent as a plain move with no button event.
    const Case cases[] = {
        {0.05f, 0.2f, "down", "down"},
        {0.2f, 0.05f, "up", "up"},
        {0.2f, 0.3f, "move", "none"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.m_From) + " then " + std::to_string(c.m_To));
        // From no pressure, so the first pressure is the change under test's starting point.
        PointerTick(0.0f);
        PointerTick(c.m_From);
        // The tick to the starting pressure may itself send a press, so both variables are cleared
        // just before the tick under test.
        Clear("mouse");
        Clear("button0");
        PointerTick(c.m_To);
        EXPECT_EQ(c.m_pMouse, Var("mouse"));
        EXPECT_EQ(c.m_pButton, Var("button0"));
        EXPECT_EQ(std::to_string(c.m_To), Var("_zmouse"));
        // Letting go releases a button still held from this case, so the next one does not begin
        // pressed.
        PointerTick(0.0f);
    }
}

TEST_F(SWFPlayerTest, AHeldPrimaryButtonSendsADownOnEveryFreshFrameAndTheRightClickIsButtonOne)
{
    m_Input.m_PrimaryDown = true;
    for (int frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        // Without clearing on every pass, the "down" of the first frame would satisfy the check
        // for all three.
        Clear("mouse");
        PointerTick(0.0f);
        EXPECT_EQ("down", Var("mouse"));
    }
    m_Input.m_PrimaryDown = false;
    // The release is a flag of its own in the input, set for the single frame in which the button
    // comes up.
    m_Input.m_PrimaryReleased = true;
    Clear("button0");
    PointerTick(0.0f);
    EXPECT_EQ("up", Var("button0"));
    m_Input.m_PrimaryReleased = false;

    // Button 1 reaches the movie's own handlers, never the button.
    m_Input.m_RightClick = true;
    Clear("mouse");
    Clear("button0");
    PointerTick(0.0f);
    EXPECT_EQ("down", Var("mouse"));
    EXPECT_EQ("none", Var("button0"));
    // The right click has no release flag. The player has to notice that it was set in the last
    // tick and is not now, and sends the up itself.
    m_Input.m_RightClick = false;
    PointerTick(0.0f);
    EXPECT_EQ("up", Var("mouse"));
    EXPECT_EQ("none", Var("button0"));
}

TEST_F(SWFPlayerTest, UIActionsArriveAsTheirKeysAndAPressAndReleaseInOneFrameOnlyAsTheDown)
{
    m_Input.m_Pressed = {&g_KeyMap_UI_Accept};
    // Pressed and released in the same tick, the key sends only its down. Sending both at once
    // could let the movie miss the press.
    m_Input.m_Released = {&g_KeyMap_UI_Accept};
    m_pPlayer->Tick(1.0f / 30.0f);
    EXPECT_EQ("v", Var("keyDown"));
    EXPECT_EQ("(missing)", Var("keyUp"));

    // Only the pressed list is set here, yet the up of Accept's "v" arrives in this tick beside
    // the down of "s". The release held back above is late, not lost.
    m_Input.m_Pressed = {&g_KeyMap_UI_Down};
    m_pPlayer->Tick(1.0f / 30.0f);
    EXPECT_EQ("s", Var("keyDown"));
    EXPECT_EQ("v", Var("keyUp"));

    SWFInputMap* pMap = SWFInputMap::Instance();
    ASSERT_EQ(13, pMap->GetNumEntries());
    EXPECT_EQ(&g_KeyMap_TestButton_Home_Button, pMap->GetKeyMap(12).m_pEngineKey);
    EXPECT_EQ('h', pMap->GetKeyMap(12).m_AsciiCode);
    EXPECT_EQ(GFxKey::H, pMap->GetKeyMap(12).m_ScaleformKey);
    // The thirteen entries are numbered 0 to 12. Asking for 13 asserts and returns the entry for
    // UI_Up, so a caller still gets a usable entry.
    EXPECT_EQ(&g_KeyMap_UI_Up, pMap->GetKeyMap(13).m_pEngineKey);
    ExpectAssert("SWFInputMap - Attempt to index outside of map array");
}

TEST_F(SWFPlayerTest, InvokeConvertsTheSignaturesArgumentsAndReturnsTheResultItAsksFor)
{
    const char* pText = nullptr;
    // Letters before ">" describe the arguments and the one after it the result; the comma and
    // blanks between them are skipped.
    Invoke("Describe", "f, i s>s", 1.5, 7, "seven", &pText);
    ASSERT_NE(nullptr, pText);
    EXPECT_STREQ("described", pText);
    EXPECT_EQ(std::to_string(1.5f), Var("gotF"));
    // The integer 7 reads back as "7.000000", since the script keeps its numbers as floating
    // point.
    EXPECT_EQ(std::to_string(7.0f), Var("gotI"));
    EXPECT_EQ("seven", Var("gotS"));

    float number = 0.0f;
    int whole = 0;
    bool flag = true;
    // Count returns 7.75, which is read three ways: whole as a float, cut to 7 as an int, and not
    // at all as a bool, because a number is not converted to one.
    Invoke("Count", ">f", &number);
    Invoke("Count", ">i", &whole);
    Invoke("Count", ">b", &flag);
    EXPECT_EQ(7.75f, number);
    EXPECT_EQ(7, whole);
    EXPECT_TRUE(flag) << "a result of the wrong kind leaves the value as it was";

    // An unknown letter is skipped; the function still runs.
    Invoke("Ping", "q");
    EXPECT_EQ("true", Var("pinged"));
    Invoke("Missing", ">i", &whole);
    // No function ran, so the 7 left by Count is still there: a failed call does not reset the
    // caller's variable.
    EXPECT_EQ(7, whole);
}

TEST_F(SWFPlayerTest, InvokeWithNineLettersConvertsAllNineAfterItsAssertAndFindsTheResultAfterThem)
{
    int result = 0;
    // The result pointer is the tenth variadic argument. If conversion stopped after eight, the 9
    // would be taken for the pointer, so each letter must consume its argument even after the
    // assert.
    Invoke("Nine", "iiiiiiiii>i", 1, 2, 3, 4, 5, 6, 7, 8, 9, &result);
    ExpectAssert("Currently only 8 arguments are supported when invoking actionscript functions");
    EXPECT_EQ(9, result);
    EXPECT_EQ(std::to_string(1.0f), Var("first"));
    EXPECT_EQ(std::to_string(9.0f), Var("ninth"));
}

TEST_F(SWFPlayerTest, TheListFormPassesPlainValuesAndNotifyEventWritesTypedStrings)
{
    // The list's name serves as the function's name and its stored types replace the signature
    // string.
    m_pPlayer->Invoke(ArgList("Describe", 2.5f, 4, "four"));
    EXPECT_EQ(std::to_string(2.5f), Var("gotF"));
    EXPECT_EQ(std::to_string(4.0f), Var("gotI"));
    EXPECT_EQ("four", Var("gotS"));

    // The matrix is written row by row as twelve numbers, three axes and then the position, so 4,
    // 5, 6 come last in the text.
    const Matrix placed(Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 1.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f),
                        Vector(4.0f, 5.0f, 6.0f));
    // A typed null is needed, since the list records an argument's type; it then goes out as "r:"
    // with no name after it.
    ResourceHandle* pNone = nullptr;
    m_pPlayer->NotifyEvent(
        "Hero", ArgList("Hit", 1.5f, 3, "text", true, Vector(1.0f, 2.0f, 3.0f), m_pAssetHandle, pNone, placed));
    EXPECT_EQ("Hero", Var("notifiedSource"));
    EXPECT_EQ("Hit", Var("notifiedName"));
    EXPECT_EQ("f:1.500000", Var("notified1"));
    EXPECT_EQ("i:3", Var("notified2"));
    EXPECT_EQ("s:text", Var("notified3"));
    EXPECT_EQ("b:true", Var("notified4"));
    EXPECT_EQ("v:1.000000,2.000000,3.000000", Var("notified5"));
    // A handle is written by its resource's name, and the text keeps the argument's place even
    // when there is none.
    EXPECT_EQ("r:Player.swf", Var("notified6"));
    EXPECT_EQ("r:", Var("notified7"));
    EXPECT_EQ("m:1.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,1.000000,4.000000,"
              "5.000000,6.000000",
              Var("notified8"));

    // A type with no typed form goes as an undefined value.
    m_pPlayer->NotifyEvent("Hero", ArgList("Odd", 7u));
    // The earlier event left "f:1.500000" in this variable, so reading undefined shows that the
    // argument was passed on and not skipped.
    EXPECT_EQ("(undefined)", Var("notified1"));
}

TEST_F(SWFPlayerTest, TheRenderEventGoesIntoTheStageAtTheDepthAndDisplaysTheMovie)
{
    Renderer* pRenderer = m_pRenderSystem->GetRenderer();
    // Empties the lists first, so that the single entry counted below can only be the player's.
    pRenderer->ClearRenderLists();
    m_pPlayer->SetupRenderEvent();
    const ContainerList<Renderer::RenderEventDesc>& list = pRenderer->GetRenderList(Renderer::RenderStage_UIForeground);
    ASSERT_EQ(1, list.GetSize());
    // The player queues itself as the thing to draw and gives no material. Stage and depth are the
    // values handed to Initialize in SetUp.
    EXPECT_EQ(m_pPlayer.get(), list[0].pRenderable);
    EXPECT_EQ(nullptr, list[0].pMaterial);
    EXPECT_EQ(1.5f, list[0].depth);
    pRenderer->ClearRenderLists();

    m_pPlayer->UnInitialize();
    // Without a movie nothing is queued, and a render event that still arrives afterwards must
    // return without touching one.
    m_pPlayer->SetupRenderEvent();
    EXPECT_EQ(0, pRenderer->GetRenderList(Renderer::RenderStage_UIForeground).GetSize());
    m_pPlayer->PerformRenderEvent(nullptr);
}
} // namespace
