/*
 * Checks the base renderable's defaults, name parsing, object ids, destruction rule, matrices, far
 * clip and bounding box drawing. The tests drive TestRenderable objects directly, without a
 * renderer running frames. Dynamic and static ids come from running counters shared between
 * objects, so a test that expects 1 or 32 relies on no earlier id of that kind having been handed
 * out in the frame. An expected assert is checked right after the call that raises it.
 */
#include "Tools/Engine/Render/Renderable.h"

#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "tests/Engine/Render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using RenderableTest = RenderTest;

TEST_F(RenderableTest, NewRenderableIsStaticLitAndShadowedWithoutCustomFarClip)
{
    TestRenderable renderable;
    EXPECT_EQ(Renderable::RenderType_Static, renderable.GetRenderType());
    EXPECT_EQ(1, renderable.ReceiveShadow());
    EXPECT_EQ(1, renderable.CastShadow());
    EXPECT_EQ(-1.0f, renderable.GetCustomFarClip());
    EXPECT_EQ(nullptr, renderable.GetLightContainer());
    // The id is handed out by the set-up call; 32 is the first id of the static range.
    renderable.SetupRenderEvent();
    EXPECT_EQ(32, renderable.GetObjectId());
}

TEST_F(RenderableTest, TypeNamesAreExactAndCaseSensitive)
{
    struct Case
    {
        const char* pName;
        int expected;
        const char* pAssert;
    };
    // Names must match in full. A lower-case first letter, a trailing space or an empty name
    // raises an assert and falls back to Static.
    const Case renderTypes[] = {
        {"Static", Renderable::RenderType_Static, nullptr},
        {"Dynamic", Renderable::RenderType_Dynamic, nullptr},
        {"AlwaysVisible", Renderable::RenderType_AlwaysVisible, nullptr},
        {"dynamic", Renderable::RenderType_Static, "No render type enum for dynamic"},
        {"Dynamic ", Renderable::RenderType_Static, "No render type enum for Dynamic "},
        {"", Renderable::RenderType_Static, "No render type enum for "},
    };
    for (const Case& c : renderTypes)
    {
        SCOPED_TRACE(c.pName);
        EXPECT_EQ(c.expected, Renderable::RenderTypeFromString(c.pName));
        // ExpectAssert uses up the recorded assert, so the check after it holds for bad names too
        // and would catch a second one.
        if (c.pAssert)
            ExpectAssert(c.pAssert);
        ExpectNoAssert();
    }
    const Case idTypes[] = {
        {"Background", Renderable::ObjectIdType_Background, nullptr},
        {"Dynamic", Renderable::ObjectIdType_Dynamic, nullptr},
        {"Static", Renderable::ObjectIdType_Static, nullptr},
        {"Custom", Renderable::ObjectIdType_Custom, nullptr},
        {"custom", Renderable::ObjectIdType_Static, "No object id type enum for custom"},
    };
    for (const Case& c : idTypes)
    {
        SCOPED_TRACE(c.pName);
        EXPECT_EQ(c.expected, Renderable::ObjectIdTypeFromString(c.pName));
        if (c.pAssert)
            ExpectAssert(c.pAssert);
        ExpectNoAssert();
    }
}

TEST_F(RenderableTest, ObjectIdsRunThroughTheirRangesAndWrapWithinAFrame)
{
    // One object more than each range holds: dynamic ids run from 1 to 31 and static ids from 32
    // to 63, so the last object of each list shows the wrap.
    std::vector<TestRenderable> dynamics(32), statics(33);
    for (TestRenderable& r : dynamics)
    {
        r.SetObjectIdType(Renderable::ObjectIdType_Dynamic);
        r.SetupRenderEvent();
    }
    for (TestRenderable& r : statics)
        r.SetupRenderEvent();
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(i + 1, dynamics[i].GetObjectId());
    EXPECT_EQ(1, dynamics[31].GetObjectId());
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(32 + i, statics[i].GetObjectId());
    EXPECT_EQ(32, statics[32].GetObjectId());

    // The next frame assigns from the start again.
    Renderable::ResetObjectIds();
    // These two held 37 and 8 before the reset. An id follows the order of the set-up calls, not
    // the object, so they now get the first of each range.
    statics[5].SetupRenderEvent();
    dynamics[7].SetupRenderEvent();
    EXPECT_EQ(32, statics[5].GetObjectId());
    EXPECT_EQ(1, dynamics[7].GetObjectId());
}

TEST_F(RenderableTest, CustomAndBackgroundIdsHoldEveryFrameAndTheFrameIsStamped)
{
    TestRenderable custom, background;
    // 5 lies inside the dynamic range, which shows that a custom id is kept as given and not moved
    // to a range of its own.
    custom.SetObjectIdType(Renderable::ObjectIdType_Custom, 5);
    background.SetObjectIdType(Renderable::ObjectIdType_Background);
    for (int frame = 3; frame < 6; ++frame)
    {
        s_FrameNumber = frame;
        custom.SetupRenderEvent();
        background.SetupRenderEvent();
        EXPECT_EQ(5, custom.GetObjectId());
        EXPECT_EQ(0, background.GetObjectId());
        EXPECT_EQ(frame, custom.GetCurrentFrameNumber());
    }
    // Neither takes a number from the static or dynamic runs.
    TestRenderable next;
    next.SetupRenderEvent();
    EXPECT_EQ(32, next.GetObjectId());
}

TEST_F(RenderableTest, DestroyingOutsideTheRenderSafeBlockAsserts)
{
    {
        // Dies at the end of this scope with the fixture's setting still in force, which is the
        // silent case.
        TestRenderable inside;
    }
    ExpectNoAssert();
    TestRenderable* pRenderable = new TestRenderable;
    Engine::Instance()->TestSetInRenderSafeBlock(false);
    delete pRenderable;
    ExpectAssert("Multithreaded Rendering Bug: Function should never be deleted while the renderer is running");
}

TEST_F(RenderableTest, BasePerformRenderEventAssertsAndDrawsNothing)
{
    TestRenderable renderable;
    renderable.PerformRenderEvent(nullptr);
    ExpectAssert("This function should have been implemented in a derrived class");
}

TEST_F(RenderableTest, RenderMatrixFollowsTheWorldMatrixOnlyWhenCopied)
{
    TestRenderable renderable(Vector(1.0f, 2.0f, 3.0f));
    // The render matrix is a separate copy that starts as identity, so the position given above
    // does not show until it is copied across.
    EXPECT_EQ(Math::IdentityMatrix, renderable.GetRenderMatrix());
    renderable.CopyToRenderMatrix();
    EXPECT_EQ(renderable.m_World, renderable.GetRenderMatrix());
    Matrix copy;
    renderable.GetWorldMatrix(&copy);
    EXPECT_EQ(renderable.m_World, copy);
}

TEST_F(RenderableTest, CustomFarClipStandsInForTheCamerasFarPlane)
{
    Camera camera;
    MakeCamera(&camera, Math::ZeroVector, Math::ZVector, 100.0f);
    struct Case
    {
        float z;
        float customFarClip;
        int visible;
    };
    // The camera's plane is at 100. A positive custom distance replaces it both ways: 200 lets z
    // 150 in and 20 shuts z 50 out. Both -1 and 0 leave the camera's plane in force.
    const Case cases[] = {
        {50.0f, -1.0f, 1}, {150.0f, -1.0f, 0}, {150.0f, 200.0f, 1}, {50.0f, 20.0f, 0}, {50.0f, 0.0f, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "z " << c.z << " far clip " << c.customFarClip);
        TestRenderable renderable(Vector(0.0f, 0.0f, c.z));
        renderable.SetCustomFarClip(c.customFarClip);
        int fullyVisible = -1;
        EXPECT_EQ(c.visible, RenderableInFrustum(&renderable, &camera, &fullyVisible));
        // The output is written only for a visible object; otherwise it keeps the -1 set above.
        EXPECT_EQ(c.visible ? 1 : -1, fullyVisible);
        // The custom distance must not leak into the camera, which the next cases use again.
        EXPECT_EQ(100.0f, camera.GetFarClipPlane());
    }
}

TEST_F(RenderableTest, BoundingBoxIsDrawnInCyanWhereTheWorldMatrixPlacesIt)
{
    DebugGraphics* pGraphics = DebugGraphics::Instance();
    pGraphics->Init();
    TestRenderable renderable(Vector(100.0f, 0.0f, 0.0f), Vector(1.0f, 2.0f, 3.0f));
    renderable.DrawBoundingBoxes();
    const DebugGraphics::Graphics& graphics = pGraphics->GetGraphics(pGraphics->GetCurrentGraphicsIndex());
    // A box has 12 edges, each drawn as a line with two vertices.
    ASSERT_EQ(24, graphics.m_CurrentVertexIndex);
    for (int i = 0; i < graphics.m_CurrentVertexIndex; ++i)
    {
        const DebugGraphicsVertex& vertex = graphics.m_pVertices[i];
        EXPECT_EQ(0xFF00FFFFu, vertex.color);
        // The size vector holds half extents: x is 99 or 101 and z is -3 or 3.
        EXPECT_EQ(1.0f, Math::Abs(vertex.position.GetX() - 100.0f));
        EXPECT_EQ(3.0f, Math::Abs(vertex.position.GetZ()));
    }
    pGraphics->Uninit();
}
