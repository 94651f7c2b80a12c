/*
 * Follows a particle element from its ticks to the renderer's event list and on to the draw.
 * SetupFrame makes the renderer collect events and hands the live particles to the element's own
 * particle renderer; FinishFrame then carries out the draw. The tests look between these two steps
 * to tell what was prepared from what was drawn. The fixture owns the render system, the camera
 * and a material registered by hand, and each frame that is set up is finished before the next.
 */
#include "Tools/Engine/Effects/ParticleSystemElement2D.h"

#include "Platform/Console/GX/VI.h"
#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Model/MaterialAsset.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "Tools/Engine/Render/DefaultRenderSystem.h"
#include "Tools/Engine/Render/ParticleSystem2DRenderer.h"
#include "Tools/Engine/Render/Renderer.h"
#include "tests/Engine/Effects/ParticleTestSupport.h"

#include <gtest/gtest.h>

using namespace Effects;

namespace
{
/// A renderer with a camera at (0, 0, -10) looking along +Z, and the fixture's "particle.material"
/// loaded with no textures to wait for.
class ParticleRenderEventTest : public ParticleTest
{
protected:
    void SetUp() override
    {
        // The base fixture has to come first, because the types registered below and the render
        // system's Init build on what it sets up.
        ParticleTest::SetUp();
        // The renderer makes its render targets' textures at Init.
        TextureAsset::Register();
        RenderSystem::Register();
        DefaultRenderSystem::Register();
        MaterialAsset::Register();
        VITestReset();
        m_pSystem = new DefaultRenderSystem;
        // The system is made the active one before its Init runs, and the renderer is fetched
        // after that.
        RenderSystem::SetActiveRenderSystem(m_pSystem);
        m_pSystem->Init();
        m_pRenderer = m_pSystem->GetRenderer();
        m_Camera.SetMode(Camera::Mode_Perspective);
        m_Camera.SetAspectRatio(1.0f);
        m_Camera.SetZClipPlanes(1.0f, 1000.0f);
        m_Camera.SetOrientation(Vector(0.0f, 0.0f, 1.0f), Math::YVector);
        m_Camera.SetPosition(Vector(0.0f, 0.0f, -10.0f));
        // Registered under this id by hand, so looking the material up finds this member without
        // loading a file.
        m_Material.Resource::Init(ResourceID("particle.material"), "particle", false);
        ResourceSystem::Instance()->AddResource(&m_Material);
    }
    void TearDown() override
    {
        // The elements leave the scene before the system is shut down and deleted. The material is
        // a member of the fixture, so it must also leave the resource system before the fixture is
        // destroyed.
        m_pSystem->RemoveAllRenderables();
        m_pSystem->Uninit();
        delete m_pSystem;
        RenderSystem::SetActiveRenderSystem(nullptr);
        ResourceSystem::Instance()->RemoveResource(&m_Material);
        m_Material.Uninit();
        ParticleTest::TearDown();
    }

    TestParticleElement* MakeDrawn(ParticleSystem2DElementData* pData)
    {
        TestParticleElement* pElement = Make(pData);
        // Keeps the view test from leaving the element out, so a missing event has to come from
        // its material.
        pElement->SetViewAlways();
        m_pSystem->AddRenderable(pElement);
        return pElement;
    }

    /// Sets up a frame; the element's event in that stage, or null.
    const Renderer::RenderEventDesc* SetupFrame(Renderer::RenderStage stage, Renderable* pRenderable)
    {
        m_pRenderer->SetupFrame(&m_Camera, true);
        // The result points into the renderer's own list, so it should be read before FinishFrame
        // and not kept for another frame.
        const ContainerList<Renderer::RenderEventDesc>& list = m_pRenderer->GetRenderList(stage);
        for (int i = 0; i < list.GetSize(); ++i)
            if (list[i].pRenderable == pRenderable)
                return &list[i];
        return nullptr;
    }
    // Ends the frame that SetupFrame began. The events are drawn in here, which is why the render
    // counts change after this call.
    void FinishFrame()
    {
        m_pRenderer->StartFrame(true, true);
        m_pRenderer->FinishFrame(true);
    }

    DefaultRenderSystem* m_pSystem = nullptr;
    Renderer* m_pRenderer = nullptr;
    Camera m_Camera;
    MaterialAsset m_Material;
};
} // namespace

TEST_F(ParticleRenderEventTest, EventsGoToTheMaterialsStageWithTheViewDepth)
{
    struct Case
    {
        Renderer::RenderStage stage;
        float expectedSort;
    };
    // The box centre sits at the element, 15 units in front of the camera.
    const Case cases[] = {
        {Renderer::RenderStage_Opaque, 15.0f},
        {Renderer::RenderStage_Transparency, 15.0f},
        {Renderer::RenderStage_UI, 15.0f},
        {Renderer::RenderStage_PostScreenEffects, 15.0f},
        // Other stages keep the material's fixed position.
        {Renderer::RenderStage_Custom2, 7.0f},
        {Renderer::RenderStage_UIForeground, 7.0f},
    };
    TestParticleElement* pElement = MakeDrawn(NewData());
    // The camera stands at z = -10 and the element at z = 5, which gives the depth of 15 in the
    // table.
    Place(pElement, Vector(0.0f, 0.0f, 5.0f));
    pElement->Tick(0.1f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stage);
        // The fixed position is 7 in every case, so a depth of 15 can't have come from the
        // material.
        m_Material.SetRenderOrder(c.stage, 7.0f);
        const Renderer::RenderEventDesc* pEvent = SetupFrame(c.stage, pElement);
        ASSERT_NE(pEvent, nullptr);
        EXPECT_EQ(pEvent->depth, c.expectedSort);
        // The event carries no material of its own, even though the material chose its stage.
        EXPECT_EQ(pEvent->pMaterial, nullptr);
        FinishFrame();
    }
}

TEST_F(ParticleRenderEventTest, SpritesHandOverTheirLiveParticlesAndDrawInTheEvent)
{
    m_Material.SetRenderOrder(Renderer::RenderStage_Opaque, 0.0f);
    ParticleSystem2DElementData* pData = NewData();
    pData->m_FaceCamera = true;
    TestParticleElement* pElement = MakeDrawn(pData);
    // Four ticks with the fixture's data leave three live particles, the number handed over below.
    for (int i = 0; i < 4; ++i)
        pElement->Tick(0.1f);
    ASSERT_NE(SetupFrame(Renderer::RenderStage_Opaque, pElement), nullptr);
    ParticleSystem2DRenderer* pRenderer = pElement->GetRenderer();
    // The lights the renderer's light step gives the element are the ones the particles are lit by.
    ASSERT_NE(pElement->GetLightContainer(), nullptr);
    EXPECT_EQ(pRenderer->GetLightContainer(), pElement->GetLightContainer());
    // The particles were handed over once, during the setup of the frame and before any drawing.
    EXPECT_EQ(pRenderer->GetUpdateCount(), 1);
    EXPECT_EQ(pRenderer->GetLastParticleCount(), 3);
    EXPECT_FALSE(pRenderer->HadHead());
    // Facing the camera: the view frame is the camera's.
    EXPECT_EQ(pRenderer->GetLastSystemMatrix(), m_Camera.GetWorldMatrix());
    EXPECT_EQ(pRenderer->GetBoundingCenter(), pElement->GetBoundingCenter());
    EXPECT_EQ(pRenderer->GetRenderCount(), 0);
    FinishFrame();
    EXPECT_EQ(pRenderer->GetRenderCount(), 1);
}

TEST_F(ParticleRenderEventTest, AMaterialNotReadyGetsNoEventButTheRendererIsStillFilled)
{
    TestParticleElement* pElement = MakeDrawn(NewData());
    ResourceSystem::Instance()->RemoveResource(&m_Material);
    pElement->Tick(0.1f);
    EXPECT_EQ(SetupFrame(Renderer::RenderStage_Opaque, pElement), nullptr);
    // The particles are handed over even without an event, so the update count rises while the
    // render count stays at 0.
    EXPECT_EQ(pElement->GetRenderer()->GetUpdateCount(), 1);
    FinishFrame();
    EXPECT_EQ(pElement->GetRenderer()->GetRenderCount(), 0);
    // Puts the material back, because TearDown takes it out again.
    ResourceSystem::Instance()->AddResource(&m_Material);
}

TEST_F(ParticleRenderEventTest, ARibbonHasAHeadOnlyWhileItEmits)
{
    m_Material.SetRenderOrder(Renderer::RenderStage_Transparency, 0.0f);
    ParticleSystem2DElementData* pData = NewData();
    pData->m_RenderMode = eRenderMode_Ribbon;
    pData->m_RibbonUVMapType = eUVMapType_TileFollow;
    pData->m_RibbonSubdivisions = 2;
    pData->m_RibbonUVLength = 1.0f;
    // Three ticks of 0.1 s leave 0.05 s of play, so the ribbon still emits. The two ticks further
    // down take the time below 0.
    pData->m_DurationMin = pData->m_DurationMax = 0.35f;
    pData->m_EmissionSpeedMin = pData->m_EmissionSpeedMax = 1.0f;
    pData->m_SizeStartMin = pData->m_SizeStartMax = 2.0f;
    pData->m_AspectRatio = 0.5f;
    // The two colours differ in every part, so the check on the head shows which one it takes.
    pData->m_Color1 = Vector(0.25f, 0.5f, 0.75f, 1.0f);
    pData->m_Color2 = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    TestParticleElement* pElement = MakeDrawn(pData);
    // Away from the origin, so a head position left in the element's own space would not match.
    Place(pElement, Vector(1.0f, 2.0f, 3.0f));
    for (int i = 0; i < 3; ++i)
        pElement->Tick(0.1f);
    ASSERT_EQ(pElement->ActiveCount(), 2);
    ParticleSystem2DRenderer* pRenderer = pElement->GetRenderer();
    SetupFrame(Renderer::RenderStage_Transparency, pElement);
    ASSERT_TRUE(pRenderer->HadHead());
    const Particle2D& head = pRenderer->GetLastHead();
    // The head shares the id of the last of the two active particles.
    EXPECT_EQ(head.m_UniqueID, pElement->Active(1)->m_UniqueID);
    EXPECT_EQ(head.m_Color, pData->m_Color1);
    EXPECT_EQ(head.m_SizeX, 2.0f);
    // The height is the size times the aspect ratio: 2 * 0.5 = 1.
    EXPECT_EQ(head.m_SizeY, 1.0f);
    EXPECT_EQ(head.m_U0, pElement->GetRibbonBaseU());
    Vector expected(0.0f, 0.0f, 0.0f);
    // The expected place is worked out here from the emitter's current position and the emission
    // matrix, so the strip must reach up to the emitter itself.
    Math::Transform(&expected, pElement->GetCurrentEmitterPos(), pElement->GetEmissionMatrix());
    EXPECT_EQ(head.m_WorldPos, expected);
    FinishFrame();

    // The play is over: the strip ends at its last particle.
    for (int i = 0; i < 2; ++i)
        pElement->Tick(0.1f);
    ASSERT_EQ(pElement->IsEmitting(), 0);
    // Particles must still be alive here; with none left, a missing head would say nothing about
    // the end of the play.
    ASSERT_GT(pElement->ActiveCount(), 0);
    SetupFrame(Renderer::RenderStage_Transparency, pElement);
    EXPECT_FALSE(pRenderer->HadHead());
    EXPECT_EQ(pRenderer->GetLastParticleCount(), pElement->ActiveCount());
    FinishFrame();
}
