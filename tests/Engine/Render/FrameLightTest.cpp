// The light step of the renderer's frame set-up: frame lights for the lights the camera sees, and
// the shadow events of their casters and receivers taken out of the Custom1 list.
#include "Tools/Engine/Render/FrameLight.h"
#include "Tools/Engine/Render/LightComponent.h"
#include "Tools/Engine/Render/LightContainer.h"
#include "Tools/Engine/Render/RenderTarget.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "tests/Engine/Render/RenderSystemFixture.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
/// Depths that tell the events apart.
const float kSceneDepth = 1.0f;
// The depths serve as tags: CountCustom1 compares them exactly, so they must stay distinct and be
// inserted unchanged.
const float kCasterDepth = 2.0f;
const float kReceiverDepth = 3.0f;

/// Puts one event in Custom1 for the scene, as a caster and as a receiver.
class ShadowRenderable : public TestRenderable
{
public:
    // With false the object adds nothing to the scene's Custom1 list, so its events there can only
    // come from being collected as a caster or receiver.
    explicit ShadowRenderable(bool sceneEvent) : m_SceneEvent(sceneEvent) {}
    LightContainer* GetLightContainer() override { return &m_Lights; }
    void SetupRenderEvent() override
    {
        TestRenderable::SetupRenderEvent();
        if (m_SceneEvent)
            Insert(kSceneDepth);
    }
    // Caster and receiver events enter the same stage as the scene's, so a depth of 2 or 3 still
    // listed after the set-up means that the event was not moved to its light.
    void SetupShadowMapRenderEvent() override { Insert(kCasterDepth); }
    // One counter serves whichever pass draws the object, so a test gives each object a single
    // role.
    void PerformRenderEvent(ResourceHandle*) override { ++m_Draws; }
    void SetupShadowReceiverRenderEvent() override { Insert(kReceiverDepth); }
    void Insert(float depth)
    {
        RenderSystem::Instance()->GetRenderer()->Insert(Renderer::RenderStage_Custom1,
                                                        Renderer::RenderEventDesc(this, nullptr, depth));
    }

    LightContainer m_Lights;
    bool m_SceneEvent;
    int m_Draws = 0;
};

/// A light that hands the renderer the casters and receivers it is given.
class StubLight : public LightComponent
{
public:
    // Stands in for a real light's search: each listed object goes through the frame light's
    // collectors, which decide whether it is accepted. The target, type and shadow intensity are
    // filled in as well, and the call is counted.
    void Prepare(FrameLight* pFrameLight) override
    {
        for (Renderable* pCaster : m_Casters)
            pFrameLight->pShadowCasters->ProcessResult(pCaster, 1);
        for (Renderable* pReceiver : m_Receivers)
            pFrameLight->pShadowReceivers->ProcessResult(pReceiver, 1);
        pFrameLight->pRenderTarget = m_pTarget;
        pFrameLight->type = ComponentType("SpotLightComponent", nullptr);
        pFrameLight->shadowIntensity = 0.5f;
        ++m_Prepared;
        // The order is recorded only for lights that were given a list.
        if (m_pOrder)
            m_pOrder->push_back(this);
    }
    bool IsVisibleOnScreen(Camera*) override { return m_Visible; }

    // These pointers are borrowed; the fixture's m_Renderables owns the objects, which must
    // outlive the frames set up with them.
    std::vector<Renderable*> m_Casters;
    std::vector<Renderable*> m_Receivers;
    bool m_Visible = true;
    int m_Prepared = 0;
    RenderTarget* m_pTarget = nullptr;
    std::vector<StubLight*>* m_pOrder = nullptr;
};

// Owns the test objects and registers plain pointers to them with the render system, so each
// object must be taken out of the system before it is freed.
class FrameLightTest : public RenderSystemTest
{
protected:
    void SetUp() override
    {
        RenderSystemTest::SetUp();
        m_Camera.SetMode(Camera::Mode_Perspective);
        m_Camera.SetPosition(Vector(0.0f, 0.0f, -10.0f));
    }
    void TearDown() override
    {
        // Objects leave the system while it still exists, and their memory goes only later, with
        // the fixture. A light that a test has already taken out is passed to RemoveLight again
        // here.
        for (auto& pLight : m_LightObjects)
            m_pSystem->RemoveLight(pLight.get());
        for (auto& pRenderable : m_Renderables)
            m_pSystem->RemoveRenderable(pRenderable.get());
        RenderSystemTest::TearDown();
    }
    ShadowRenderable* AddRenderable(bool sceneEvent)
    {
        // The vector holds pointers, so the address returned stays valid when later additions make
        // the vector grow.
        m_Renderables.emplace_back(new ShadowRenderable(sceneEvent));
        m_pSystem->AddRenderable(m_Renderables.back().get());
        return m_Renderables.back().get();
    }
    StubLight* AddLight()
    {
        m_LightObjects.emplace_back(new StubLight);
        m_pSystem->AddLight(m_LightObjects.back().get());
        return m_LightObjects.back().get();
    }
    int CountCustom1(float depth) const
    {
        const ContainerList<Renderer::RenderEventDesc>& list = m_pRenderer->GetRenderList(Renderer::RenderStage_Custom1);
        int count = 0;
        for (int i = 0; i < list.GetSize(); ++i)
            count += list[i].depth == depth ? 1 : 0;
        return count;
    }

    Camera m_Camera;
    std::vector<std::unique_ptr<ShadowRenderable>> m_Renderables;
    std::vector<std::unique_ptr<StubLight>> m_LightObjects;
};

TEST_F(FrameLightTest, TheScenesCustom1EventsStayWhileTheCastersAndReceiversEventsGoToTheLight)
{
    AddRenderable(true);
    ShadowRenderable* pCaster = AddRenderable(false);
    ShadowRenderable* pReceiver = AddRenderable(false);

    // A frame without lights gives the baseline that the lit frame is compared with.
    m_pRenderer->SetupFrame(&m_Camera, true);
    EXPECT_EQ(1, CountCustom1(kSceneDepth));

    StubLight* pLight = AddLight();
    pLight->m_Casters = {pCaster};
    pLight->m_Receivers = {pReceiver};
    m_pRenderer->SetupFrame(&m_Camera, true);
    // Still one rather than two: the list is built anew for the frame, and moving the shadow
    // events out leaves the scene's own in place.
    EXPECT_EQ(1, CountCustom1(kSceneDepth));
    EXPECT_EQ(0, CountCustom1(kCasterDepth));
    EXPECT_EQ(0, CountCustom1(kReceiverDepth));
    FrameLightList* pShadowLights = pReceiver->m_Lights.GetLightShadowList();
    // This stops the test before GetLight(0) reads an entry that is not there.
    ASSERT_EQ(1u, pShadowLights->GetNumLights());
    FrameLight* pFrameLight = pShadowLights->GetLight(0);
    ASSERT_EQ(1, pFrameLight->casters.GetSize());
    EXPECT_EQ(pCaster, pFrameLight->casters[0].pRenderable);
    EXPECT_EQ(kCasterDepth, pFrameLight->casters[0].depth);
    ASSERT_EQ(1, pFrameLight->receivers.GetSize());
    EXPECT_EQ(pReceiver, pFrameLight->receivers[0].pRenderable);
    // Only receivers list the light; casting a shadow does not put it in the caster's own list.
    EXPECT_EQ(0u, pCaster->m_Lights.GetLightShadowList()->GetNumLights());

    // A caster that does not cast shadows is never collected; the next frame starts afresh.
    pCaster->SetCastShadow(0);
    m_pRenderer->SetupFrame(&m_Camera, true);
    // The list belongs to the receiver and can be read again, but its frame light is fetched anew
    // because the set-up has run since.
    ASSERT_EQ(1u, pShadowLights->GetNumLights());
    EXPECT_EQ(0, pShadowLights->GetLight(0)->casters.GetSize());
    EXPECT_EQ(1, pShadowLights->GetLight(0)->receivers.GetSize());
}

TEST_F(FrameLightTest, NineLightsLeaveTheLastEightInTheShadowListAndAHiddenLightGetsNone)
{
    ShadowRenderable* pReceiver = AddRenderable(false);
    StubLight* pHidden = AddLight();
    // Hidden from the first frame on, this light stays registered through the second one too, so
    // the nine added later are the only visible lights.
    pHidden->m_Visible = false;
    pHidden->m_Receivers = {pReceiver};
    m_pRenderer->SetupFrame(&m_Camera, true);
    // Visibility is tested before Prepare, so a hidden light never gets to name its receivers.
    EXPECT_EQ(0, pHidden->m_Prepared);
    EXPECT_EQ(0u, pReceiver->m_Lights.GetLightShadowList()->GetNumLights());

    std::vector<StubLight*> lights;
    for (int i = 0; i < 9; ++i)
    {
        lights.push_back(AddLight());
        lights.back()->m_Receivers = {pReceiver};
    }
    m_pRenderer->SetupFrame(&m_Camera, true);
    FrameLightList* pShadowLights = pReceiver->m_Lights.GetLightShadowList();
    // Nine visible lights name the receiver, but its list holds eight.
    ASSERT_EQ(8u, pShadowLights->GetNumLights());
    // The ninth took the oldest entry's place: eight different frame lights, each holding the
    // receiver's event.
    std::vector<FrameLight*> seen;
    for (unsigned int i = 0; i < 8; ++i)
    {
        FrameLight* pFrameLight = pShadowLights->GetLight(i);
        EXPECT_EQ(1, pFrameLight->receivers.GetSize());
        // A pointer met twice would mean that one light fills two places.
        EXPECT_EQ(seen.end(), std::find(seen.begin(), seen.end(), pFrameLight));
        seen.push_back(pFrameLight);
    }
    // All nine receiver events have left the scene's list, including the one of the light that
    // lost its place.
    EXPECT_EQ(0, CountCustom1(kReceiverDepth));
}
TEST_F(FrameLightTest, ALightsCastersAndReceiversAreDrawnOnlyWhenItHasCasterEvents)
{
    RenderTarget target;
    // The target is a local that the light only points to, so it must last through the three
    // frames below.
    target.Init(640, 480, 320, 240, 2, 2, RenderTarget::Intensity8Bit, 1, "FrameLightTestShadow");
    ShadowRenderable* pCaster = AddRenderable(false);
    ShadowRenderable* pReceiver = AddRenderable(false);
    StubLight* pLight = AddLight();
    pLight->m_pTarget = &target;
    pLight->m_Receivers = {pReceiver};

    // No caster events: the receivers are not drawn.
    m_pRenderer->SetupFrame(&m_Camera, true);
    m_pRenderer->StartFrame(true, true);
    m_pRenderer->FinishFrame(false);
    EXPECT_EQ(0, pReceiver->m_Draws);

    pLight->m_Casters = {pCaster};
    m_pRenderer->SetupFrame(&m_Camera, true);
    m_pRenderer->StartFrame(true, true);
    m_pRenderer->FinishFrame(false);
    // One draw each in total: the earlier frame without casters added none.
    EXPECT_EQ(1, pCaster->m_Draws);
    EXPECT_EQ(1, pReceiver->m_Draws);

    // With the passes off the light is still prepared, but nothing of its shadow is drawn.
    RegistryBool shadowLights("Renderer", "RenderStage_ShadowLights", true);
    // The setting is put back after the frame, so that code running later finds the shadow passes
    // on.
    shadowLights.SetValue(false);
    m_pRenderer->SetupFrame(&m_Camera, true);
    m_pRenderer->StartFrame(true, true);
    m_pRenderer->FinishFrame(false);
    shadowLights.SetValue(true);
    // Once for each of the three SetupFrame calls, including the one with the passes off.
    EXPECT_EQ(3, pLight->m_Prepared);
    EXPECT_EQ(1, pCaster->m_Draws);
    EXPECT_EQ(1, pReceiver->m_Draws);
    target.Uninit();
}

TEST_F(FrameLightTest, ShadowMapTilesFillTheFirstRowThenWrap)
{
    int x = 0;
    int y = 0;
    // Tiles step by 128 over a width of 640: after x = 512 the next would start at 640, so x
    // returns to 0 and y moves to 128.
    const int expected[6][2] = {{0, 0}, {128, 0}, {256, 0}, {384, 0}, {512, 0}, {0, 128}};
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i][0], x);
        EXPECT_EQ(expected[i][1], y);
        Renderer::NextShadowMapTile(&x, &y);
    }
}
} // namespace

TEST_F(FrameLightTest, LightsAreListedInTheOrderTheyWereAddedWhereverTheyLie)
{
    // The order lights are prepared in decides how their shadows blend, so it must not follow
    // where the heaps placed them.
    std::vector<StubLight*> lights;
    for (int i = 0; i < 5; ++i)
        lights.push_back(AddLight());
    // This order differs from the order of creation, so a list sorted by address or by age would
    // not match it.
    std::vector<StubLight*> added = {lights[3], lights[0], lights[4], lights[1], lights[2]};
    // The system forgets the lights, but m_LightObjects still owns them, so they can be added
    // again.
    m_pSystem->RemoveAllLights();
    for (StubLight* pLight : added)
        m_pSystem->AddLight(pLight);
    // Adding a light that is already listed must neither repeat it nor move it to the end.
    m_pSystem->AddLight(lights[3]);
    m_pSystem->RemoveLight(lights[4]);
    // Index 2 is lights[4], the one just removed, which leaves 3, 0, 1, 2.
    added.erase(added.begin() + 2);
    ContainerList<LightComponent*> listed(8);
    m_pSystem->GetLights(&listed);
    ASSERT_EQ(4, listed.GetSize());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(added[i], listed[i]) << i;
}

TEST_F(FrameLightTest, LightsArePreparedInTheOrderTheyWereAddedWhereverTheyLie)
{
    // Which lights a receiver keeps, and so its shadows, follows this order: it must not follow the
    // lights' addresses.
    std::vector<StubLight*> prepared;
    std::vector<StubLight*> added;
    for (int i = 0; i < 5; ++i)
    {
        added.push_back(AddLight());
        added.back()->m_pOrder = &prepared;
    }
    // A light added after one was taken out comes last, even in the taken one's memory.
    m_pSystem->RemoveLight(added[1]);
    // This frees the light, so it must follow RemoveLight, or the system would keep a pointer to
    // freed memory. The next AddLight may then be given the same address.
    m_LightObjects.erase(m_LightObjects.begin() + 1);
    added.erase(added.begin() + 1);
    added.push_back(AddLight());
    added.back()->m_pOrder = &prepared;
    m_pRenderer->SetupFrame(&m_Camera, true);
    // Comparing the vectors checks both the order and that each light was prepared once: the
    // first, third, fourth and fifth, then the new one.
    EXPECT_EQ(prepared, added);
}
