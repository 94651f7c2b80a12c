/*
 * Runs the renderer, the default render system, the video set-up and the fog component on a
 * testable GX and VI layer, then reads back state, pixels and retrace counts. A frame goes through
 * SetupFrame, which takes the render lock and collects events from the renderables, StartFrame,
 * which draws them stage by stage, and FinishFrame, which copies the picture out and gives the
 * lock back. EventRenderable feeds tagged events in and records the tags that come out, so the
 * order of drawing can be compared as a list of numbers. Registry values, hooks and video settings
 * outlive a single test, so scopes and TearDown put many of them back.
 */
#include "Tools/Engine/Render/Renderer.h"
#include "Platform/Console/GX/GX.h"
#include "Platform/Console/GX/GXCapture.h"
#include "Platform/Console/GX/GXEfb.h"
#include "Platform/Console/GX/GXState.h"
#include "Platform/Console/GX/VI.h"
#include "Platform/Console/SC.h"
#include "Tools/Engine/Core/IViewport.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/PerfEvents.h"
#include "Tools/Engine/Render/PerfGraph.h"
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/DebugDisplayHooks.h"
#include "Tools/Engine/Foundation/DebugHooks.h"
#include "Tools/Engine/Render/DefaultRenderSystem.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Wii/WiiDVDErrorHooks.h"
#include "tests/Engine/Core/ObjectDataFixture.h"
#include "tests/Engine/Render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
/// A stand-in material: the renderer hands it back untouched, so it can carry a tag.
ResourceHandle* Tag(int value)
{
    // The number itself becomes the pointer, so the result must never be dereferenced. Tag(0) is a
    // null pointer, and the stage test relies on that reaching the draw call like the others.
    return reinterpret_cast<ResourceHandle*>(static_cast<uintptr_t>(value));
}

int TagOf(ResourceHandle* pMaterial)
{
    return static_cast<int>(reinterpret_cast<uintptr_t>(pMaterial));
}

/// Always visible; inserts its planned events each frame and records each draw by tag.
class EventRenderable : public TestRenderable
{
public:
    // One event to insert: where it is drawn, the depth it is sorted by and the number that
    // identifies it in m_Drawn.
    struct Planned
    {
        Renderer::RenderStage m_Stage;
        float m_Depth;
        int m_Tag;
    };

    // Being always visible keeps the frustum test from dropping it, so tests need not place it in
    // front of the camera.
    EventRenderable() : TestRenderable(Math::ZeroVector, Vector(1.0f, 1.0f, 1.0f), RenderType_AlwaysVisible) {}
    void SetupRenderEvent() override
    {
        Renderable::SetupRenderEvent();
        // The plan is inserted again at each set-up, so it stays in force over several frames
        // until a test clears it.
        for (const Planned& p : m_Planned)
            RenderSystem::Instance()->GetRenderer()->Insert(p.m_Stage,
                                                            Renderer::RenderEventDesc(this, Tag(p.m_Tag), p.m_Depth));
    }
    void PerformRenderEvent(ResourceHandle* pMaterial) override
    {
        m_Drawn.push_back(TagOf(pMaterial));
        if (m_pOnDraw)
            m_pOnDraw();
    }

    std::vector<Planned> m_Planned;
    std::vector<int> m_Drawn;
    // Called from inside StartFrame. A plain function pointer takes only lambdas without captures,
    // which is why the tests pass state to it through static variables.
    void (*m_pOnDraw)() = nullptr;
};

/// Sets a registry switch for the test's span and puts the default back.
class ScopedSwitch
{
public:
    // Declaring the registry value sets it to its default, so the wanted value has to be written
    // afterwards. Switches that are normally off must pass false as the default, or the destructor
    // would leave them on.
    ScopedSwitch(const char* pName, bool value, bool defaultValue = true)
        : m_Value("Renderer", pName, defaultValue), m_Default(defaultValue)
    {
        m_Value.SetValue(value);
    }
    // Writes the default, not the value found on entry, so two nested scopes on the same name
    // would not stack.
    ~ScopedSwitch() { m_Value.SetValue(m_Default); }

private:
    RegistryBool m_Value;
    bool m_Default;
};

// Counts the change events it hears. One test also uses its address as a light pointer that is
// stored and compared but never followed.
class ChangeListener
{
public:
    void OnChanged(const ArgList&) { ++m_Count; }
    int m_Count = 0;
};

/// A renderer registry value as it stands (declaring one would reset it to its default).
bool ReadRendererBool(const char* pValueName)
{
    std::string key = std::string("Renderer\\") + pValueName;
    RegistryHandle* pHandle = Registry::Instance()->GetHandle(key.c_str(), false);
    bool value = false;
    // A value with no handle reads as false, the same as one that is set to false.
    if (pHandle)
        pHandle->GetValue(&value);
    return value;
}

// Installed as the fatal handler. Throwing leaves Renderer::Init without returning into it and
// carries the message to the test's catch block.
[[noreturn]] void ThrowFatal(const char* pMessage)
{
    throw std::runtime_error(pMessage);
}

// Gives each test an active render system with one EventRenderable in it. The fixture owns both,
// and m_pRenderer belongs to the system, so it is valid only while the system is.
class RendererTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        g_CameraHooks.m_pGetAspectRatio = nullptr;
        // The hook table is global, so it is emptied before the system is brought up.
        g_RenderHooks = RenderHooks();
        // The resource system and the types must be in place before the render system's Init,
        // because the renderer registers textures for its render targets.
        ResourceSystem::Instance()->Init();
        Asset::Register();
        TextureAsset::Register();
        RenderSystem::Register();
        DefaultRenderSystem::Register();
        VITestReset();
        m_pSystem = new DefaultRenderSystem;
        // EventRenderable finds the renderer through RenderSystem::Instance(), so the system under
        // test must be the active one.
        RenderSystem::SetActiveRenderSystem(m_pSystem);
        m_pSystem->Init();
        m_pRenderer = m_pSystem->GetRenderer();
        m_pEvents = new EventRenderable;
        m_pSystem->AddRenderable(m_pEvents);
    }
    void TearDown() override
    {
        // Null when a test has already shut the system down and deleted it.
        if (m_pSystem)
        {
            // The system holds plain pointers to the renderables, so they are taken out before
            // m_pEvents is deleted below.
            m_pSystem->RemoveAllRenderables();
            m_pSystem->Uninit();
            delete m_pSystem;
        }
        delete m_pEvents;
        ResourceSystem::Instance()->Uninit();
        RenderTest::TearDown();
    }

    // Runs one whole frame. The last-camera flag goes to both set-up and start, while present goes
    // to the finish; an inner camera that shows nothing is Frame(false, false).
    void Frame(bool isLastCamera = true, bool present = true)
    {
        m_pRenderer->SetupFrame(&m_Camera, isLastCamera);
        m_pRenderer->StartFrame(true, isLastCamera);
        m_pRenderer->FinishFrame(present);
    }

    /// Whether another thread can take the render lock now.
    bool LockIsFree()
    {
        // The try is made from a second thread so that the answer does not depend on how the lock
        // treats the thread that may already hold it. The lock is given straight back, so asking
        // changes nothing.
        bool taken = false;
        std::thread other(
            [&]
            {
                taken = m_pRenderer->GetRenderLock().TryAcquire();
                if (taken)
                    m_pRenderer->GetRenderLock().Release();
            });
        // Joining first means the other thread has finished writing the plain bool before it is
        // read.
        other.join();
        return taken;
    }

    DefaultRenderSystem* m_pSystem = nullptr;
    Renderer* m_pRenderer = nullptr;
    EventRenderable* m_pEvents = nullptr;
    Camera m_Camera;
};

TEST_F(RendererTest, StagesAreDrawnInTheFrameOrderAndInnerCamerasSkipTheLastCameraStages)
{
    // Each event's tag is its stage number, so the recorded draws can be compared directly with a
    // list of stages.
    for (int stage = 0; stage < Renderer::RenderStage_Count; ++stage)
        m_pEvents->m_Planned.push_back({static_cast<Renderer::RenderStage>(stage), 0.0f, stage});
    using R = Renderer;
    struct Case
    {
        bool m_IsLastCamera;
        std::vector<int> m_Expected;
    } cases[] = {
        {true,
         {R::RenderStage_Custom1, R::RenderStage_Opaque, R::RenderStage_Custom2, R::RenderStage_Transparency,
          R::RenderStage_Custom3, R::RenderStage_Custom4, R::RenderStage_UI, R::RenderStage_Custom5,
          R::RenderStage_UIForeground, R::RenderStage_Cursors, R::RenderStage_Custom6}},
        // No UI, foreground UI or cursors; post-screen effects are never drawn.
        {false,
         {R::RenderStage_Custom1, R::RenderStage_Opaque, R::RenderStage_Custom2, R::RenderStage_Transparency,
          R::RenderStage_Custom3, R::RenderStage_Custom4, R::RenderStage_Custom5, R::RenderStage_Custom6}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_IsLastCamera);
        m_pEvents->m_Drawn.clear();
        Frame(c.m_IsLastCamera);
        EXPECT_EQ(c.m_Expected, m_pEvents->m_Drawn);
    }
    // Post-screen effects stay collected until the next frame is set up.
    EXPECT_EQ(1, m_pRenderer->GetRenderList(R::RenderStage_PostScreenEffects).GetSize());
    // With the plan still in place the next set-up would insert the event again, and a size of 1
    // would not show whether the old list had been emptied.
    m_pEvents->m_Planned.clear();
    m_pRenderer->SetupFrame(&m_Camera, true);
    EXPECT_EQ(0, m_pRenderer->GetRenderList(R::RenderStage_PostScreenEffects).GetSize());
    // The frame is completed so that the lock taken by the set-up is given back before TearDown.
    m_pRenderer->StartFrame(true, true);
    m_pRenderer->FinishFrame(true);
}

TEST_F(RendererTest, OpaqueSortsNearToFarTransparencyFarToNearWithinAThousandth)
{
    // The depths go in as 1, 3, 2, which is neither wanted order. Opaque tags equal the depth and
    // transparent ones add 10, so 13, 12, 11 means far to near.
    for (float depth : {1.0f, 3.0f, 2.0f})
    {
        m_pEvents->m_Planned.push_back({Renderer::RenderStage_Opaque, depth, static_cast<int>(depth)});
        m_pEvents->m_Planned.push_back({Renderer::RenderStage_Transparency, depth, 10 + static_cast<int>(depth)});
    }
    Frame();
    EXPECT_EQ((std::vector<int>{1, 2, 3, 13, 12, 11}), m_pEvents->m_Drawn);

    // The first two differ by 0.0005. The third is 0.002 and 0.0015 away from them, so it sorts
    // last whichever way the close pair falls.
    Renderer::RenderEventDesc a(nullptr, nullptr, 1.0f), b(nullptr, nullptr, 1.0005f), c(nullptr, nullptr, 1.002f);
    ContainerList<Renderer::RenderEventDesc> list(4);
    list.Add(c);
    list.Add(b);
    list.Add(a);
    // Passing false asks for near to far, as for the opaque stage.
    Renderer::SortRenderList(&list, false);
    // 1.0 and 1.0005 compare equal, so they keep no defined order but both come before 1.002.
    EXPECT_EQ(1.002f, list[2].depth);
}

TEST_F(RendererTest, AStageOutsideTheTwelveAssertsAndIsDropped)
{
    m_pRenderer->SetupFrame(&m_Camera, true);
    // -1 and 12 are the values just outside the valid range of 0 to 11.
    for (int stage : {-1, 12, 99})
    {
        SCOPED_TRACE(stage);
        m_pRenderer->Insert(static_cast<Renderer::RenderStage>(stage),
                            Renderer::RenderEventDesc(m_pEvents, Tag(7), 0.0f));
        ExpectAssert("is not one of the twelve stages");
    }
    // The frame is run to its end to show that none of the refused events was filed under another
    // stage and drawn.
    m_pRenderer->StartFrame(true, true);
    m_pRenderer->FinishFrame(true);
    EXPECT_TRUE(m_pEvents->m_Drawn.empty());
}

TEST_F(RendererTest, TurningTheUIStageOffSkipsTheWhiteMaterialColoursAndTheViewportRestoration)
{
    // Off in both rounds, so that a difference between them can come only from the UI stage.
    ScopedSwitch cursors("RenderStage_Cursors", false);
    // The shadow-map step restores the viewport too.
    ScopedSwitch shadowLights("RenderStage_ShadowLights", false);
    for (bool ui : {true, false})
    {
        SCOPED_TRACE(ui);
        ScopedSwitch uiSwitch("RenderStage_UI", ui);
        m_pRenderer->SetupFrame(&m_Camera, true);
        // Written after the set-up as a marker. If red still reads 1 after StartFrame, nothing set
        // the material colour; 255 means the UI stage made it white.
        GXSetChanMatColor(GX_COLOR0A0, GXColor{1, 2, 3, 4});
        GXTraceClear();
        // The trace covers StartFrame alone, so calls made by the set-up or the finish are not
        // counted.
        GXTraceEnable(true);
        m_pRenderer->StartFrame(true, true);
        GXTraceEnable(false);
        int clears = 0;
        // A GXSetCopyClear call serves as the sign that the viewport was restored.
        for (u32 i = 0; i < GXTraceGetCount(); ++i)
            clears += std::strcmp(GXTraceGetCall(i), "GXSetCopyClear") == 0 ? 1 : 0;
        EXPECT_EQ(ui ? 1 : 0, clears);
        EXPECT_EQ(ui ? 255 : 1, g_GX.matColor[0].r);
        m_pRenderer->FinishFrame(true);
    }
}

TEST_F(RendererTest, FrameRenderingIsTrueOnlyWhileStartFrameDraws)
{
    // Static because the draw callback cannot capture. Both are assigned again below, since
    // statics keep their values if the test is repeated in one run.
    static Renderer* s_pRenderer = nullptr;
    static bool s_SeenRendering = false;
    s_pRenderer = m_pRenderer;
    s_SeenRendering = false;
    m_pEvents->m_Planned.push_back({Renderer::RenderStage_Opaque, 0.0f, 1});
    // True only if the renderer and the debug hook both report a frame while the draw is going on.
    m_pEvents->m_pOnDraw = []
    { s_SeenRendering = s_pRenderer->IsFrameRendering() && g_DebugHooks.m_pIsFrameRendering(); };
    m_pRenderer->SetupFrame(&m_Camera, true);
    EXPECT_FALSE(m_pRenderer->IsFrameRendering());
    m_pRenderer->StartFrame(true, true);
    EXPECT_TRUE(s_SeenRendering);
    EXPECT_FALSE(m_pRenderer->IsFrameRendering());
    EXPECT_FALSE(g_DebugHooks.m_pIsFrameRendering());
    m_pRenderer->FinishFrame(true);
}

TEST_F(RendererTest, TheDisplayCopyClearsThePictureEvenWhenTheLastPassLeftColourWritesOff)
{
    // The next frame's first shadow map is drawn over whatever the copy left behind.
    m_pRenderer->SetupFrame(&m_Camera, true);
    m_pRenderer->StartFrame(true, true);
    const GXRenderModeObj* pMode = &m_pRenderer->GetRenderMode();
    // Fills the whole 640 by 456 picture with a lit colour, so a missing clear would show up in
    // the pixels read back.
    GXEfbFill(0, 0, pMode->fbWidth, pMode->efbHeight, GXColor{200, 100, 50, 255}, 0x123456);
    // The clear made by a display copy obeys the colour write mask. FinishFrame therefore has to
    // turn colour writes on again before it copies, or the fill would survive.
    GXSetColorUpdate(FALSE);
    m_pRenderer->FinishFrame(true);
    const std::vector<u8> picture = GXCaptureEfbRgba(0, 0, pMode->fbWidth, pMode->efbHeight);
    size_t lit = 0;
    // Four bytes make a pixel. The alpha byte is left out, since only red, green and blue make the
    // picture lit.
    for (size_t i = 0; i < picture.size(); i += 4)
        lit += picture[i] != 0 || picture[i + 1] != 0 || picture[i + 2] != 0;
    EXPECT_EQ(0u, lit);
}

TEST_F(RendererTest, AFrameWithoutACameraKeepsThePreviousOneAndThePerformanceEventsBracketTheCalls)
{
    // The distinct z of 5 identifies this camera when a later frame is set up without one.
    m_Camera.SetPosition(Vector(1.0f, 2.0f, 5.0f));
    Frame();
    static std::vector<std::pair<int, bool>> s_Events;
    s_Events.clear();
    PerfSetEventHook([](int eventNumber, bool started) { s_Events.push_back({eventNumber, started}); });
    m_pRenderer->SetupFrame(nullptr, true);
    m_pRenderer->StartFrame(true, true);
    m_pRenderer->FinishFrame(true);
    // The hook is removed before the checks so that later frames add nothing to the static list.
    PerfSetEventHook(nullptr);
    Vector position;
    m_pRenderer->GetFrameCamera()->GetPosition(&position);
    EXPECT_EQ(5.0f, position.GetZ());
    // Each start is closed before the next one opens, so the two spans follow one another and do
    // not nest.
    EXPECT_EQ((std::vector<std::pair<int, bool>>{{3, true}, {3, false}, {4, true}, {4, false}}), s_Events);
}

TEST_F(RendererTest, TheRenderLockIsHeldFromSetupToFinishAndReleasedExactlyAsTaken)
{
    m_pRenderer->SetupFrame(&m_Camera, true);
    EXPECT_FALSE(LockIsFree());
    m_pRenderer->StartFrame(true, true);
    m_pRenderer->FinishFrame(true);
    EXPECT_TRUE(LockIsFree());

    // A set-up while a frame is drawing is refused and keeps no lock of its own.
    static Renderer* s_pRenderer = nullptr;
    s_pRenderer = m_pRenderer;
    m_pEvents->m_Planned.push_back({Renderer::RenderStage_Opaque, 0.0f, 1});
    // Runs in the middle of StartFrame, on the thread that already holds the lock for the frame.
    m_pEvents->m_pOnDraw = [] { s_pRenderer->SetupFrame(nullptr, true); };
    m_pRenderer->SetupFrame(&m_Camera, true);
    m_pRenderer->StartFrame(true, true);
    ExpectAssert("Multithreaded Rendering Bug: Something locked the renderer - but the renderer needs to render");
    m_pRenderer->FinishFrame(true);
    // One finish must be enough. Had the refused set-up kept a lock, the other thread would still
    // be shut out here.
    EXPECT_TRUE(LockIsFree());
    m_pEvents->m_pOnDraw = nullptr;

    // Held by another thread: the set-up is refused and the finish releases nothing it did not take.
    std::atomic<int> step{0};
    // The two threads take turns through step: 1 means the holder has the lock, 2 tells it to let
    // go. The lock is thus held for the whole of the refused frame.
    std::thread holder(
        [&]
        {
            m_pRenderer->GetRenderLock().Acquire();
            step = 1;
            while (step.load() != 2)
                std::this_thread::yield();
            m_pRenderer->GetRenderLock().Release();
        });
    // Without this wait the set-up below could get the lock first and would not be refused.
    while (step.load() != 1)
        std::this_thread::yield();
    const int frame = m_pRenderer->GetCurrentFrameNumber();
    m_pRenderer->SetupFrame(&m_Camera, true);
    ExpectAssert("Multithreaded Rendering Bug");
    m_pRenderer->StartFrame(true, true);
    m_pRenderer->FinishFrame(true);
    // The frame number still advances by one although the set-up was refused.
    EXPECT_EQ(frame + 1, m_pRenderer->GetCurrentFrameNumber());
    // The holder releases only now, so its own Release would go wrong if the finish had already
    // given its lock away.
    step = 2;
    holder.join();
    EXPECT_TRUE(LockIsFree());
}

TEST_F(RendererTest, ALateFinishMissesTheSyncAndAnEarlyOneWaitsForTheTargetRetrace)
{
    Frame();
    // A finish is late once the retraces passed reach the interval; otherwise it waits for the
    // rest. With interval 2 and one retrace passed it waits 2 - 1 = 1, while with interval 1 and
    // one passed it has missed and waits for none.
    struct Case
    {
        unsigned long m_SwapInterval;
        u32 m_RetracesPassed;
        bool m_Missed;
        /// Retraces waited for inside the finish.
        u32 m_Waited;
    } cases[] = {
        {1, 0, false, 1}, {1, 1, true, 0}, {1, 5, true, 0}, {2, 1, false, 1}, {2, 0, false, 2}, {2, 2, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_SwapInterval << " " << c.m_RetracesPassed);
        // Set before the frame below, because that frame's copy fixes the target with the interval
        // then in force.
        m_pRenderer->SetSwapInterval(static_cast<int>(c.m_SwapInterval));
        // The previous picture was copied at this count; its successor may go at count + interval.
        Frame();
        const u32 copiedAt = VIGetRetraceCount();
        EXPECT_EQ(copiedAt + c.m_SwapInterval, m_pRenderer->GetRetraceTarget());
        m_pRenderer->SetupFrame(&m_Camera, true);
        m_pRenderer->StartFrame(true, true);
        // Plays the part of a slow frame by letting retraces go by between the start and the
        // finish.
        VITestAdvanceRetrace(c.m_RetracesPassed);
        m_pRenderer->FinishFrame(true);
        EXPECT_EQ(c.m_Missed, m_pRenderer->MissedVerticalSync());
        EXPECT_EQ(copiedAt + c.m_RetracesPassed + c.m_Waited, VIGetRetraceCount());
    }
    m_pRenderer->SetSwapInterval(1);
}

TEST_F(RendererTest, AnInnerCameraCopiesNothingYetCountsTheFrameAndUnlocks)
{
    Frame();
    // Four retraces exceed the interval of 1, so the next frame is late and leaves the missed flag
    // true. That gives the inner camera a value it could wrongly overwrite.
    VITestAdvanceRetrace(4);
    Frame();
    ASSERT_TRUE(m_pRenderer->MissedVerticalSync());
    const unsigned int copies = PerfTestGetEndFrameCount();
    const u32 retraces = VIGetRetraceCount();
    const int frame = m_pRenderer->GetCurrentFrameNumber();
    Frame(false, false);
    EXPECT_EQ(copies, PerfTestGetEndFrameCount());
    EXPECT_EQ(retraces, VIGetRetraceCount());
    // No copy was made, so the flag still describes the last frame that was shown.
    EXPECT_TRUE(m_pRenderer->MissedVerticalSync());
    EXPECT_EQ(frame + 1, m_pRenderer->GetCurrentFrameNumber());
    EXPECT_TRUE(LockIsFree());
}

TEST_F(RendererTest, FogTypesFollowTheCameraProjection)
{
    using F = FogComponent;
    // GX has separate fog types for the two projections, so one engine type maps to two constants;
    // None is the same for both.
    struct Case
    {
        F::Type m_Type;
        GXFogType m_Perspective;
        GXFogType m_Orthographic;
    } cases[] = {
        {F::Type_None, GX_FOG_NONE, GX_FOG_NONE},
        {F::Type_Linear, GX_FOG_PERSP_LIN, GX_FOG_ORTHO_LIN},
        {F::Type_Exponential, GX_FOG_PERSP_EXP, GX_FOG_ORTHO_EXP},
        {F::Type_ExponentialSquared, GX_FOG_PERSP_EXP2, GX_FOG_ORTHO_EXP2},
        {F::Type_InverseExponential, GX_FOG_PERSP_REVEXP, GX_FOG_ORTHO_REVEXP},
        {F::Type_InverseExponentialSquared, GX_FOG_PERSP_REVEXP2, GX_FOG_ORTHO_REVEXP2},
    };
    Camera perspective;
    perspective.SetMode(Camera::Mode_Perspective);
    for (Camera* pCamera : {&m_Camera, &perspective})
    {
        // A pushed fog is converted with the frame's camera, so the set-up has to come before the
        // pushes.
        m_pRenderer->SetupFrame(pCamera, true);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.m_Type);
            F::Desc desc;
            // 2.0 saturates to 255, -1.0 to 0, and 0.5 x 255 = 127.5 is cut down to 127.
            desc.color = Vector(2.0f, -1.0f, 0.5f, 1.0f);
            desc.type = c.m_Type;
            desc.startDistance = 10.0f;
            desc.endDistance = 20.0f;
            m_pRenderer->PushFog(desc);
            const Renderer::GXFogDesc& top = m_pRenderer->GetTopFog();
            EXPECT_EQ(pCamera->IsOrthographic() ? c.m_Orthographic : c.m_Perspective, top.gxFogType);
            // Saturated colour components.
            EXPECT_EQ(255, top.gxColor.r);
            EXPECT_EQ(0, top.gxColor.g);
            EXPECT_EQ(127, top.gxColor.b);
            // A push also loads GX at once, so the state there must agree with the top of the
            // stack.
            EXPECT_EQ(top.gxFogType, GXFogGetState().type);
            m_pRenderer->PopFog();
        }
        // The frame's default entry is never popped.
        EXPECT_EQ(1, m_pRenderer->GetFogStackSize());
        // By now the pushes and pops have cancelled out and only the default entry is left;
        // popping it asserts and leaves the stack at one entry.
        m_pRenderer->PopFog();
        ExpectAssert("popping the frame's default fog");
        EXPECT_EQ(1, m_pRenderer->GetFogStackSize());
        m_pRenderer->StartFrame(true, true);
        m_pRenderer->FinishFrame(true);
    }
}

TEST_F(RendererTest, FogWithNearEqualToFarEndsATenthBeyondAndDisableFogLeavesItAlone)
{
    Camera flat;
    flat.SetMode(Camera::Mode_Perspective);
    // Equal planes would leave the fog a depth range of zero. The far end is moved by 0.1, giving
    // 800.1, and the near end stays at 800.
    flat.SetZClipPlanes(800.0f, 800.0f);
    m_pRenderer->SetupFrame(&flat, true);
    FogComponent::Desc desc = m_pRenderer->GetDefaultFog();
    desc.type = FogComponent::Type_Linear;
    m_pRenderer->PushFog(desc);
    EXPECT_FLOAT_EQ(800.1f, GXFogGetState().farZ);
    EXPECT_EQ(800.0f, GXFogGetState().nearZ);
    m_pRenderer->PopFog();

    ScopedSwitch disable("DisableFog", true, false);
    // A recognisable state written by hand. It differs from the linear perspective fog pushed
    // next, so any write to GX would be noticed.
    GXSetFog(GX_FOG_ORTHO_EXP, 1.0f, 2.0f, 3.0f, 4.0f, GXColor{9, 8, 7, 6});
    m_pRenderer->PushFog(desc);
    EXPECT_EQ(GX_FOG_ORTHO_EXP, GXFogGetState().type);
    EXPECT_EQ(4.0f, GXFogGetState().farZ);
    // The stack still follows the pushes.
    EXPECT_EQ(GX_FOG_PERSP_LIN, m_pRenderer->GetTopFog().gxFogType);
    m_pRenderer->PopFog();
    m_pRenderer->StartFrame(true, true);
    m_pRenderer->FinishFrame(true);
}

TEST_F(RendererTest, ColoursSaturateAndANullLightingTextureKeepsThePreviousOne)
{
    // 1.5 saturates to 255, -0.25 to 0, and 0.5 x 255 = 127.5 truncates to 127.
    m_pRenderer->SetBackColor(Vector(1.5f, 0.5f, -0.25f, 1.0f), 1);
    const GXColor& c = m_pRenderer->GetBackColor().gxColor;
    EXPECT_EQ((std::vector<int>{255, 127, 0, 255}), (std::vector<int>{c.r, c.g, c.b, c.a}));
    EXPECT_EQ(1, m_pRenderer->GetBackColor().enable);
    m_pRenderer->SetGlobalLightingTexture(Tag(5));
    // A null texture is ignored, so the tag from the call before stays.
    m_pRenderer->SetGlobalLightingTexture(nullptr);
    EXPECT_EQ(Tag(5), m_pRenderer->GetGlobalLightingTexture());
}

TEST_F(RendererTest, StartUpStateAndGammaAppliedWhenItChanges)
{
    // Sky-blue back colour enabled, black ambient, the back buffer as the viewport.
    const GXColor& back = m_pRenderer->GetBackColor().gxColor;
    // 0.8078431 x 255 lies just below 206 and the conversion truncates.
    EXPECT_EQ((std::vector<int>{135, 205, 250, 255}), (std::vector<int>{back.r, back.g, back.b, back.a}));
    EXPECT_EQ(1.0f, m_pRenderer->GetAmbientColor().GetW());
    EXPECT_EQ(640, m_pRenderer->GetCurrentViewport().width);
    EXPECT_EQ(456, m_pRenderer->GetCurrentViewport().height);
    EXPECT_EQ(FogComponent::Type_None, m_pRenderer->GetDefaultFog().type);
    EXPECT_EQ(6000.0f, m_pRenderer->GetDefaultFog().endDistance);

    // Declaring the value sets it to 10. The renderer picks up a change while running a frame, so
    // a frame is needed before each check.
    RegistryInt gamma("Renderer", "GammaCorrection", 10);
    gamma.SetValue(17);
    Frame();
    EXPECT_EQ(17u, VITestGetGamma());
    // Going back to 10 shows that a change works in both directions and leaves the default for
    // later tests.
    gamma.SetValue(10);
    Frame();
    EXPECT_EQ(10u, VITestGetGamma());
}

TEST_F(RendererTest, ReportErrorsLogsGraphicsWarnings)
{
    {
        // The switch is read by SetupFrame, so the verify level can be checked before anything is
        // drawn.
        ScopedSwitch report("ReportErrors", true, false);
        m_pRenderer->SetupFrame(&m_Camera, true);
        EXPECT_EQ(GX_WARN_MEDIUM, GXGetVerifyLevel());
        // GXSetVerifyCallback returns the callback it replaces, so installing the same one again
        // reads it without changing it.
        EXPECT_EQ(&Renderer::VerifyCallback, GXSetVerifyCallback(&Renderer::VerifyCallback));
        m_pRenderer->StartFrame(true, true);
        m_pRenderer->FinishFrame(true);
    }
    // The scope has put the switch back to false, and this set-up must turn the checking off
    // again.
    m_pRenderer->SetupFrame(&m_Camera, true);
    EXPECT_EQ(GX_WARN_NONE, GXGetVerifyLevel());
    m_pRenderer->StartFrame(true, true);
    m_pRenderer->FinishFrame(true);
    // The callback is global GX state, so it is removed before the test ends.
    GXSetVerifyCallback(nullptr);
}

TEST_F(RendererTest, ValidationTokensCountFromOneAndWrapAfter255)
{
    GpuValidateThread* pThread = m_pRenderer->GetGpuValidateThread();
    // The watchdog thread is not running here, so the table it would publish is opened by hand.
    pThread->OpenTable();
    const GpuValidate* table = pThread->GetTable();
    ASSERT_NE(nullptr, table);
    unsigned int expected = pThread->GetNextToken();
    // 300 scopes exceed the 256 values a token can take, so the count wraps whatever token it
    // started from.
    for (int i = 0; i < 300; ++i)
    {
        GpuValidateScope scope("Draw");
        ASSERT_EQ(expected, scope.GetToken());
        expected = (expected + 1) & 0xFF;
    }
    // The last scope's draw sync reached the (software) processor.
    EXPECT_EQ(0xDF00 | ((expected - 1) & 0xFF), GXReadDrawSync());
    EXPECT_EQ((expected - 1) & 0xFF, pThread->GetLastSubmittedToken());
    // The token is also the index of its table entry, which names the drawing it marked.
    EXPECT_STREQ("Draw", table[(expected - 1) & 0xFF].pName.load());
    pThread->CloseTable();
    EXPECT_EQ(nullptr, pThread->GetTable());

    // No table is opened for this one, yet tokens are still counted. A takes 1, the 253 Bs take 2
    // to 254, C takes 255 and D wraps to 0.
    GpuValidateThread fresh;
    EXPECT_EQ(1, fresh.BeginValidateGpu("A"));
    for (int i = 0; i < 253; ++i)
        fresh.BeginValidateGpu("B");
    EXPECT_EQ(255, fresh.BeginValidateGpu("C"));
    EXPECT_EQ(0, fresh.BeginValidateGpu("D"));
}

TEST_F(RendererTest, DebugGpuHangsStartsTheWatchdogThreadAtLowPriorityAndTurningItOffStopsIt)
{
    GpuValidateThread* pThread = m_pRenderer->GetGpuValidateThread();
    EXPECT_TRUE(pThread->IsDone());
    {
        ScopedSwitch hangs("DebugGpuHangs", true, false);
        // Changing the switch does nothing by itself; a frame has to run for the renderer to see
        // it and start the thread.
        Frame();
        ASSERT_FALSE(pThread->IsDone());
        EXPECT_EQ(Thread::VQTHREAD_PRIORITY_LOW, pThread->GetPriority());
        // The run publishes its table once it has started.
        while (!pThread->GetTable())
            Thread::YieldCurrentThread();
        Frame();
        EXPECT_FALSE(pThread->IsDone());
    }
    // This frame sees the switch off and asks the thread to stop. The run ends in its own time,
    // hence the wait before the table is checked.
    Frame();
    pThread->WaitForShutdown();
    EXPECT_EQ(nullptr, pThread->GetTable());
    // Drawing goes on without a table; the renderer's shutdown frees it after the run has ended.
    Frame();
}

TEST_F(RendererTest, ReplacingTheRenderSystemMovesEverythingAndIsHeardBothWays)
{
    ChangeListener listener;
    Channel* pChannel = ResourceSystem::Instance()->GetResourceTypeChannel(*RenderSystem::StaticType());
    ASSERT_NE(nullptr, pChannel);
    pChannel->AddEventListener(
        EventMap<ChangeListener>(ArgSig("RenderSystemChanged"), &listener, &ChangeListener::OnChanged));
    TestRenderable dynamic(Math::ZeroVector, Vector(1.0f, 1.0f, 1.0f), Renderable::RenderType_Dynamic);
    m_pSystem->AddRenderable(&dynamic);
    // Not a light at all: the systems store, compare and move the pointer without looking behind
    // it. No frame may be drawn in this test while it is registered.
    LightComponent* pLight = reinterpret_cast<LightComponent*>(&listener);
    m_pSystem->AddLight(pLight);
    // Adding the same light again has no effect, so a count of 1 is expected further down.
    m_pSystem->AddLight(pLight);

    DefaultRenderSystem* pReplacing = new DefaultRenderSystem;
    // Replace returns the system that was active. It stays alive but is emptied, and the new one
    // becomes active with its main viewport already made.
    RenderSystem* pPrevious = RenderSystem::Replace(pReplacing);
    EXPECT_EQ(m_pSystem, pPrevious);
    EXPECT_EQ(pReplacing, RenderSystem::Instance());
    EXPECT_EQ(1, listener.m_Count);
    EXPECT_NE(nullptr, pReplacing->GetViewport("MainViewport"));
    ContainerList<Renderable*> renderables(4);
    ContainerList<LightComponent*> lights(4);
    m_pSystem->GetRenderables(&renderables);
    m_pSystem->GetLights(&lights);
    EXPECT_EQ(0, renderables.GetSize());
    EXPECT_EQ(0, lights.GetSize());
    pReplacing->GetRenderables(&renderables);
    pReplacing->GetLights(&lights);
    // The two are the fixture's m_pEvents and the dynamic one added above.
    EXPECT_EQ(2, renderables.GetSize());
    EXPECT_EQ(1, lights.GetSize());
    // The lists are appended to, not cleared.
    pReplacing->GetLights(&lights);
    EXPECT_EQ(2, lights.GetSize());

    // Giving back runs the same move the other way and raises a second change event.
    RenderSystem::GiveBack(pPrevious);
    EXPECT_EQ(m_pSystem, RenderSystem::Instance());
    EXPECT_EQ(2, listener.m_Count);
    // Needed because the getters append; the old entries would otherwise be counted again.
    renderables.Clear();
    lights.Clear();
    m_pSystem->GetRenderables(&renderables);
    m_pSystem->GetLights(&lights);
    EXPECT_EQ(2, renderables.GetSize());
    EXPECT_EQ(1, lights.GetSize());
    // The renderable and the listener are locals, so they must be taken out of the system and off
    // the channel before the test returns.
    m_pSystem->RemoveRenderable(&dynamic);
    m_pSystem->RemoveLight(pLight);
    pChannel->RemoveEventListener(
        EventMap<ChangeListener>(ArgSig("RenderSystemChanged"), &listener, &ChangeListener::OnChanged));
}

TEST_F(RendererTest, DebugDisplaysAndTheDiscErrorScreenReachTheActiveRenderer)
{
    struct Display : IDebugRenderable
    {
        void SetupRenderEvent() override { ++m_Frames; }
        int m_Frames = 0;
    } display;
    g_DebugDisplayHooks.m_pAddRenderable(&display);
    // A second add of the same display is ignored: one frame raises the count to 1, not 2.
    g_DebugDisplayHooks.m_pAddRenderable(&display);
    Frame();
    EXPECT_EQ(1, display.m_Frames);
    // One removal is enough even after two adds, so the next frame leaves the count at 1.
    g_DebugDisplayHooks.m_pRemoveRenderable(&display);
    Frame();
    EXPECT_EQ(1, display.m_Frames);
    EXPECT_EQ(456, g_DebugDisplayHooks.m_pGetBackBufferHeight());

    // The disc-error screen ends the frame in flight and later starts a new one.
    m_pRenderer->SetupFrame(&m_Camera, true);
    m_pRenderer->StartFrame(true, true);
    const int frame = m_pRenderer->GetCurrentFrameNumber();
    g_DVDErrorHooks.m_pFinishFrame();
    EXPECT_EQ(frame + 1, m_pRenderer->GetCurrentFrameNumber());
    EXPECT_TRUE(LockIsFree());
    // Takes the lock again for the new frame, so the test has to finish that frame itself.
    g_DVDErrorHooks.m_pSetupAndStartFrame();
    EXPECT_FALSE(LockIsFree());
    m_pRenderer->FinishFrame(true);

    // With no render system the hooks fall back to their defaults.
    m_pSystem->Uninit();
    EXPECT_EQ(nullptr, RenderSystem::Instance());
    EXPECT_EQ(nullptr, g_DebugDisplayHooks.m_pAddRenderable);
    EXPECT_EQ(nullptr, g_DVDErrorHooks.m_pFinishFrame);
    EXPECT_EQ(nullptr, g_DebugHooks.m_pIsFrameRendering);
    delete m_pSystem;
    // Tells TearDown that the system is gone, so it is not shut down and deleted twice.
    m_pSystem = nullptr;
}

TEST_F(RendererTest, ASecondViewportOfANameAssertsAndReplacesTheFirst)
{
    IViewport* pFirst = m_pSystem->AddViewport("MainViewport");
    // The system now holds the second viewport under this name. From here pFirst is only compared
    // as an address, not used.
    IViewport* pSecond = m_pSystem->AddViewport("MainViewport");
    ExpectAssert("Viewport MainViewport already exists in DefaultRenderSystem");
    EXPECT_NE(pFirst, pSecond);
    EXPECT_EQ(pSecond, m_pSystem->GetViewport("MainViewport"));
    ContainerList<IViewport*> viewports(4);
    m_pSystem->GetViewports(&viewports);
    EXPECT_EQ(1, viewports.GetSize());
    m_pSystem->RemoveViewport("MainViewport");
    // Removing a name that is no longer there leaves the lookup returning null.
    m_pSystem->RemoveViewport("MainViewport");
    EXPECT_EQ(nullptr, m_pSystem->GetViewport("MainViewport"));
}

// Brings up no render system. Each test makes its own Renderer, so that the TV format and aspect
// are in place before Init reads them.
class VideoSetUpTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        // The renderer registers its render targets' textures.
        ResourceSystem::Instance()->Init();
        Asset::Register();
        TextureAsset::Register();
    }
    void TearDown() override
    {
        ResourceSystem::Instance()->Uninit();
        VITestReset();
        SCTestSetAspectRatio(-1);
        // Declaring a registry value writes its default, so these temporaries are enough to undo
        // what the renderer stored.
        RegistryBool("Renderer", "TVisPAL", false);
        RegistryBool("Renderer", "IsWidescreen", true);
        OSTestSetFatalHandler(nullptr);
        RenderTest::TearDown();
    }
};

TEST_F(VideoSetUpTest, GeometryFollowsTheTvFormatAndAspect)
{
    // The origins centre the picture on the screen. Across 720 pixels, (720 - 686) / 2 = 17 and
    // (720 - 666) / 2 = 27; down 480 lines, (480 - 456) / 2 = 12; and down the 574 lines of PAL,
    // (574 - 542) / 2 = 16.
    struct Case
    {
        u32 m_Format;
        u32 m_Scan;
        s32 m_Aspect;
        VITVMode m_Mode;
        u16 m_Width, m_Height, m_XOrigin, m_YOrigin;
        bool m_PAL;
    } cases[] = {
        {VI_NTSC, VI_INTERLACE, SC_ASPECT_RATIO_16x9, VI_TVMODE_NTSC_INT, 686, 456, 17, 12, false},
        {VI_NTSC, VI_PROGRESSIVE, SC_ASPECT_RATIO_4x3, VI_TVMODE_NTSC_PROG, 670, 456, 25, 12, false},
        {VI_EURGB60, VI_PROGRESSIVE, SC_ASPECT_RATIO_16x9, VI_TVMODE_EURGB60_PROG, 686, 456, 17, 12, false},
        {VI_EURGB60, VI_INTERLACE, SC_ASPECT_RATIO_16x9, VI_TVMODE_EURGB60_INT, 686, 456, 17, 12, false},
        {VI_MPAL, VI_INTERLACE, SC_ASPECT_RATIO_4x3, VI_TVMODE_MPAL_INT, 670, 456, 25, 12, false},
        {VI_PAL, VI_INTERLACE, SC_ASPECT_RATIO_4x3, VI_TVMODE_PAL_INT, 666, 542, 27, 16, true},
        {VI_PAL, VI_INTERLACE, SC_ASPECT_RATIO_16x9, VI_TVMODE_PAL_INT, 682, 542, 19, 16, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_Format << " " << c.m_Scan << " " << c.m_Aspect);
        VITestSetTvFormat(c.m_Format, c.m_Scan);
        SCTestSetAspectRatio(c.m_Aspect);
        // Sets the value to false before each Init, so that an earlier PAL round cannot pass for
        // this one's result.
        RegistryBool("Renderer", "TVisPAL", false);
        Renderer renderer;
        renderer.Init();
        const GXRenderModeObj& mode = renderer.GetRenderMode();
        EXPECT_EQ(c.m_Mode, mode.viTVmode);
        EXPECT_EQ(c.m_Width, mode.viWidth);
        EXPECT_EQ(c.m_Height, mode.viHeight);
        EXPECT_EQ(c.m_Height, mode.xfbHeight);
        // The drawing buffer is 640 by 456 for all these formats; the wider picture and the taller
        // PAL one are scaled from it.
        EXPECT_EQ(640, mode.fbWidth);
        EXPECT_EQ(456, mode.efbHeight);
        EXPECT_EQ(c.m_XOrigin, mode.viXOrigin);
        EXPECT_EQ(c.m_YOrigin, mode.viYOrigin);
        EXPECT_EQ(c.m_PAL, ReadRendererBool("TVisPAL"));
        EXPECT_EQ(c.m_Aspect == SC_ASPECT_RATIO_16x9, ReadRendererBool("IsWidescreen"));
        EXPECT_FLOAT_EQ(c.m_Aspect == SC_ASPECT_RATIO_16x9 ? 16.0f / 9.0f : 4.0f / 3.0f, renderer.GetAspectRatio());
        // One external frame buffer right after the 128 KiB FIFO, 640 pixels of two bytes a line.
        EXPECT_EQ(c.m_PAL ? 693760u : 583680u, renderer.GetExternalFrameBufferSize());
        EXPECT_EQ(static_cast<const u8*>(renderer.GetFifoBuffer()) + 128 * 1024, renderer.GetFrontBuffer());
        // The hardware needs frame buffers on 32-byte boundaries.
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(renderer.GetFrontBuffer()) % 32);
        EXPECT_EQ(renderer.GetFrontBuffer(), VIGetNextFrameBuffer());
        // Video settings take effect at a retrace, so one must pass before the screen can be seen
        // to have left black.
        VITestAdvanceRetrace(1);
        EXPECT_FALSE(VITestIsBlack());
        ShortRect rect;
        renderer.GetBackBufferRect(&rect);
        EXPECT_EQ(640, rect.m_Right);
        EXPECT_EQ(456, rect.m_Bottom);
        renderer.Uninit();
    }
}

TEST_F(VideoSetUpTest, ProgressivePalAndUnknownFormatsStopTheProgram)
{
    OSTestSetFatalHandler(&ThrowFatal);
    struct Case
    {
        u32 m_Format;
        u32 m_Scan;
    } cases[] = {{VI_PAL, VI_PROGRESSIVE}, {VI_DEBUG, VI_INTERLACE}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Format);
        VITestSetTvFormat(c.m_Format, c.m_Scan);
        // Init is cut short by the exception, so this renderer is destroyed without an Uninit.
        Renderer renderer;
        std::string message;
        try
        {
            renderer.Init();
        }
        catch (const std::runtime_error& e)
        {
            message = e.what();
        }
        // If Init returned normally the message would be empty and the search would fail, so this
        // also proves that the handler was called.
        EXPECT_NE(std::string::npos, message.find("VIGetTvFormat() - Invalid TV format!"));
    }
}

TEST(FogComponentTest, FogTypeNamesAreExactAndOthersGiveExponential)
{
    // These tests use no fixture, so they have to capture asserts themselves.
    AssertCapture capture;
    // Unknown names, including one that differs only in case, fall back to Exponential and not to
    // None, with an assert that quotes the name.
    struct Case
    {
        const char* m_pName;
        FogComponent::Type m_Type;
        bool m_Asserts;
    } cases[] = {
        {"None", FogComponent::Type_None, false},
        {"Linear", FogComponent::Type_Linear, false},
        {"Exponential", FogComponent::Type_Exponential, false},
        {"ExponentialSquared", FogComponent::Type_ExponentialSquared, false},
        {"InverseExponential", FogComponent::Type_InverseExponential, false},
        {"InverseExponentialSquared", FogComponent::Type_InverseExponentialSquared, false},
        {"Fog", FogComponent::Type_Exponential, true},
        {"linear", FogComponent::Type_Exponential, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        EXPECT_EQ(c.m_Type, FogComponent::FogTypeFromString(c.m_pName));
        if (c.m_Asserts)
            ExpectAssert((std::string(c.m_pName) + " is not a recognized fog type, defaulting to Exponential").c_str());
    }
    // One check after the loop is enough: each expected assert has been used up, so an unexpected
    // one from a valid name would still be there.
    ExpectNoAssert();

    FogComponent fog;
    FogComponent::Desc desc;
    desc.color = Vector(0.1f, 0.2f, 0.3f, 0.4f);
    desc.type = FogComponent::Type_ExponentialSquared;
    desc.startDistance = 5.0f;
    desc.endDistance = 50.0f;
    fog.SetDesc(desc);
    EXPECT_EQ(0.3f, fog.GetDesc().color.GetZ());
    EXPECT_EQ(FogComponent::Type_ExponentialSquared, fog.GetDesc().type);
    EXPECT_EQ(5.0f, fog.GetDesc().startDistance);
    EXPECT_EQ(50.0f, fog.GetDesc().endDistance);
}
TEST(FogComponentTest, ReadsItsDescriptionAfterTheComponentData)
{
    AssertCapture capture;
    FixtureStream fixture("Fog.bxml");
    ASSERT_FALSE(fixture.IsEmpty());
    ObjectSerializer serializer;
    ASSERT_TRUE(serializer.Load(fixture.Get()));
    // Init reads from the serializer's current scope, so the component's data must be entered
    // first and left again afterwards.
    serializer.PushScope("QN.Data.Level.FogComponentData");
    FogComponent fog;
    fog.Init(&serializer, nullptr);
    serializer.PopScope();
    // The name is part of the general component data, so it shows that this was read before the
    // fog's own values.
    EXPECT_STREQ("Fog", fog.GetName());
    EXPECT_EQ(10.0f, fog.GetDesc().startDistance);
    EXPECT_EQ(200.0f, fog.GetDesc().endDistance);
    EXPECT_EQ(FogComponent::Type_ExponentialSquared, fog.GetDesc().type);
    // ARGB 0xFF00FF00: opaque green.
    EXPECT_EQ(0.0f, fog.GetDesc().color.GetX());
    // Each colour byte is scaled to the range 0 to 1, so 0xFF becomes 1.0, and alpha ends up in W.
    EXPECT_EQ(1.0f, fog.GetDesc().color.GetY());
    EXPECT_EQ(1.0f, fog.GetDesc().color.GetW());
    ExpectNoAssert();
}
} // namespace
