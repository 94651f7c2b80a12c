/*
 * Checks how a viewport keeps its rectangle, name, camera and enabled flag, and how the editor
 * camera borrows a game camera's projection and gives it back. The viewport tests set up a local
 * Viewport and read its rectangle back through GetRect. The editor camera tests share a fixture
 * that hands one Camera to an EditorCamera, so a test drives the editor and then looks at m_Camera
 * for the effect.
 */
#include "Tools/Engine/Render/Viewport.h"

#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Render/EditorCamera.h"
#include "tests/Engine/Render/RenderTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Compares by field name because ShortRect's aggregate order is not left, top, right, bottom: {10,
// 20, 30, 40} reads back as left 30, top 10, right 40, bottom 20.
void ExpectRect(const ShortRect& rect, int left, int top, int right, int bottom)
{
    EXPECT_EQ(left, rect.m_Left);
    EXPECT_EQ(top, rect.m_Top);
    EXPECT_EQ(right, rect.m_Right);
    EXPECT_EQ(bottom, rect.m_Bottom);
}
} // namespace

using ViewportTest = RenderTest;

TEST_F(ViewportTest, NewViewportCoversTheWholeWindowWithoutACamera)
{
    Viewport viewport;
    ShortRect rect;
    viewport.GetRect(&rect);
    ExpectRect(rect, 0, 0, -32768, -32768);
    EXPECT_EQ(1, viewport.IsEntireWindow());
    EXPECT_EQ(nullptr, viewport.GetCamera());
    EXPECT_STREQ("", viewport.GetName());
    EXPECT_EQ(0x00808080u, viewport.GetColor());
    EXPECT_EQ(0, viewport.IsEnabled());
}

TEST_F(ViewportTest, WithoutARectangleItReportsTheBackBuffer)
{
    Viewport viewport;
    viewport.Init(nullptr, "A name of more than thirty-six characters in all");
    ShortRect rect;
    viewport.GetRect(&rect);
    ExpectRect(rect, 0, 0, 640, 456);
    EXPECT_EQ(1, viewport.IsEntireWindow());
    // The stored name keeps 36 characters, so the text stops inside its last long word.
    EXPECT_STREQ("A name of more than thirty-six chara", viewport.GetName());
    ASSERT_NE(nullptr, viewport.GetCamera());
    viewport.Uninit();
    EXPECT_EQ(nullptr, viewport.GetCamera());

    // The active renderer's back buffer, when there is one.
    g_RenderHooks.m_pGetBackBufferRect = [](ShortRect* pRect) { *pRect = ShortRect{0, 456, 0, 640}; };
    Viewport main;
    main.Init(nullptr, "MainViewport");
    main.GetRect(&rect);
    ExpectRect(rect, 0, 0, 640, 456);
}

TEST_F(ViewportTest, InvalidRectanglesAssertAndAreStoredAnyway)
{
    struct Case
    {
        ShortRect rect;
        bool valid;
    };
    // Values run top, bottom, left, right. The second row has top equal to bottom, the third has
    // top 20 past bottom 10, and the fourth has left 40 past right 30, so an empty height is as
    // invalid as a reversed one.
    const Case cases[] = {
        {{10, 20, 30, 40}, true},
        {{10, 10, 30, 40}, false},
        {{20, 10, 30, 40}, false},
        {{10, 20, 40, 30}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rect.m_Left << " " << c.rect.m_Top);
        Viewport viewport;
        viewport.Init(&c.rect, "Inset");
        if (!c.valid)
            ExpectAssert("Invalid rect.");
        ShortRect rect;
        viewport.GetRect(&rect);
        ExpectRect(rect, c.rect.m_Left, c.rect.m_Top, c.rect.m_Right, c.rect.m_Bottom);
        EXPECT_EQ(0, viewport.IsEntireWindow());
    }
}

TEST_F(ViewportTest, SettingNoRectangleCoversTheWindowAndKeepsTheStoredOne)
{
    Viewport viewport;
    const ShortRect inset = {10, 20, 30, 40};
    viewport.Init(&inset, "Inset");
    viewport.SetRect(nullptr);
    EXPECT_EQ(1, viewport.IsEntireWindow());
    ShortRect rect;
    viewport.GetRect(&rect);
    // The old inset still comes back although IsEntireWindow is now 1, so the rectangle alone does
    // not tell whether the viewport covers the window. Init without a rectangle reports the back
    // buffer instead.
    ExpectRect(rect, 30, 10, 40, 20);
    viewport.Enable(1);
    EXPECT_EQ(1, viewport.IsEnabled());
    viewport.Disable();
    EXPECT_EQ(0, viewport.IsEnabled());
}

namespace
{
class EditorCameraTest : public RenderTest
{
protected:
    // The resource system and the two types are ready before the editor camera, itself a typed
    // resource, is created. A failed Init is a fatal assertion: gtest then skips the test body but
    // still runs TearDown.
    void SetUp() override
    {
        RenderTest::SetUp();
        ResourceSystem::Instance()->Init();
        CameraBehavior::Register();
        EditorCamera::Register();
        // -1 is neither value the tests expect, so a hook that was not called cannot pass for 0 or
        // 1.
        s_LevelEditorMode = -1;
        g_RenderHooks.m_pSetLevelEditorMode = [](int enable) { s_LevelEditorMode = enable; };
        // The game camera as a behaviour left it: perspective, near plane 2.
        m_Camera.SetMode(Camera::Mode_Perspective);
        m_Camera.SetNearClipPlane(2.0f);
        m_pEditor = new EditorCamera;
        ASSERT_TRUE(m_pEditor->Init(&m_Camera, "Editor"));
    }
    void TearDown() override
    {
        m_pEditor->Uninit();
        delete m_pEditor;
        ResourceSystem::Instance()->Uninit();
        RenderTest::TearDown();
    }

    Camera m_Camera;
    EditorCamera* m_pEditor = nullptr;
    // Static so that the captureless lambda installed as the hook can write to it.
    inline static int s_LevelEditorMode = -1;
};
} // namespace

TEST_F(EditorCameraTest, IsTheInstanceUntilDestroyed)
{
    EXPECT_EQ(m_pEditor, EditorCamera::Instance());
    EXPECT_STREQ("EditorCamera", m_pEditor->GetResourceType()->ToString());
    // The newest camera takes over the instance pointer, and deleting it leaves null rather than
    // going back to m_pEditor. TearDown therefore works through m_pEditor, not Instance().
    EditorCamera* pOther = new EditorCamera;
    EXPECT_EQ(pOther, EditorCamera::Instance());
    delete pOther;
    EXPECT_EQ(nullptr, EditorCamera::Instance());
}

TEST_F(EditorCameraTest, EnablingTwiceKeepsTheFirstSavedProjectionAndDisablingRestoresIt)
{
    m_pEditor->SetOrthographicMode();
    m_pEditor->Enable(true);
    EXPECT_TRUE(m_pEditor->IsEnabled());
    EXPECT_TRUE(m_Camera.IsOrthographic());
    EXPECT_EQ(0.1f, m_Camera.GetNearClipPlane());
    EXPECT_EQ(1, s_LevelEditorMode);

    // The camera is now orthographic with near plane 0.1. If this second call saved that state,
    // the disable below would restore 0.1 instead of 2.
    m_pEditor->Enable(true);
    m_pEditor->Enable(false);
    EXPECT_FALSE(m_pEditor->IsEnabled());
    EXPECT_TRUE(m_Camera.IsPerspective());
    EXPECT_EQ(2.0f, m_Camera.GetNearClipPlane());
    EXPECT_EQ(0, s_LevelEditorMode);

    // Switching it off again has nothing saved to put back.
    m_Camera.SetNearClipPlane(3.0f);
    m_pEditor->Enable(false);
    EXPECT_TRUE(m_Camera.IsPerspective());
    EXPECT_EQ(3.0f, m_Camera.GetNearClipPlane());
}

TEST_F(EditorCameraTest, ProjectionChangesReachTheCameraOnlyWhileEnabled)
{
    // The near plane shows whose projection is in force: 2 is the game's, 1 the editor's
    // perspective and 0.1 its orthographic one.
    m_pEditor->SetOrthographicMode();
    EXPECT_TRUE(m_Camera.IsPerspective());
    EXPECT_EQ(2.0f, m_Camera.GetNearClipPlane());
    m_pEditor->Enable(true);
    m_pEditor->SetPerspectiveMode();
    EXPECT_TRUE(m_Camera.IsPerspective());
    EXPECT_EQ(1.0f, m_Camera.GetNearClipPlane());
    m_pEditor->SetOrthographicMode();
    EXPECT_TRUE(m_Camera.IsOrthographic());
    EXPECT_EQ(0.1f, m_Camera.GetNearClipPlane());
}

TEST_F(EditorCameraTest, TickPlacesTheCameraAtTheToolsMatrix)
{
    Matrix world(Vector(5.0f, 6.0f, 7.0f));
    m_pEditor->SetWorldMatrix(world);
    m_pEditor->Tick(1.0f / 60.0f);
    EXPECT_EQ(world, m_Camera.GetWorldMatrix());
}
