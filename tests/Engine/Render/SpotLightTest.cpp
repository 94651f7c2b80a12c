/*
 * Checks how a spot light turns its serialized settings into a camera, a shadow target and a
 * per-frame light record. Lights are read from a level fixture that SetUp loads once. A light has
 * its camera after Init, gains a shadow target in Bind if it casts shadows, and fills a FrameLight
 * with its caster and receiver lists in Prepare. What Prepare collects also depends on the
 * renderer's frame camera, which the tests turn to put the light on or off screen. The last test
 * checks the target's lifetime for directional lights as well.
 */
#include "Tools/Engine/Render/SpotLightComponent.h"

#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Render/DirectionalLightComponent.h"
#include "Tools/Engine/Render/FrameLight.h"
#include "Tools/Engine/Render/LightContainer.h"
#include "Tools/Engine/Render/RenderTarget.h"
#include "tests/Engine/Render/ModelTestSupport.h"

#include <cmath>

namespace
{
/// The spot lights of "SpotLights.bxml" on entities, renderables registered with the render system
/// and a frame camera behind the lamp looking the way it does.
class SpotLightTest : public ModelTest
{
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        SpotLightComponent::Register();
        m_LightLevel = ReadFixture("SpotLights.bxml");
        // The level bytes and the stream are members because MakeLight goes on reading from the
        // serializer after SetUp has returned.
        m_pLightStream.reset(new BytesStream(m_LightLevel));
        ASSERT_TRUE(m_LightSerializer.Load(m_pLightStream->Get()));
        Camera* pFrame = m_pRenderer->GetFrameCamera();
        pFrame->SetMode(Camera::Mode_Perspective);
        // From z = -30 looking along +z, the lamp at the origin is 30 away and the test objects,
        // at z from -10 to 40, are 20 to 70 away, all between the clip planes.
        pFrame->SetZClipPlanes(1.0f, 1000.0f);
        pFrame->SetPosition(Vector(0.0f, 0.0f, -30.0f));
        pFrame->SetOrientation(Math::ZVector, Math::YVector);
    }
    void TearDown() override
    {
        for (SpotLightComponent* pLight : m_Lights)
        {
            // Unbind has to accept a light that was never bound, as in the cone test, and one that
            // is already unbound, as in the shadow target test.
            pLight->Unbind();
            pLight->Uninit();
            delete pLight;
        }
        // The render system lets go of the renderables here, while they still exist; the
        // unique_ptrs free them when the fixture is destroyed.
        for (auto& pRenderable : m_Renderables)
            m_pSystem->RemoveRenderable(pRenderable.get());
        ModelTest::TearDown();
    }

    // Reads the named object of the level onto a new entity of the same name. The light is
    // returned unbound, so a test that needs the shadow target calls Bind itself. The fixture
    // keeps ownership.
    SpotLightComponent* MakeLight(const char* pObject)
    {
        SpotLightComponent* pLight = new SpotLightComponent;
        // Init reads its values inside this scope. The matching PopScope takes the serializer back
        // to where it was, so the next light can be looked up by name in the same way.
        m_LightSerializer.PushScope(pObject);
        pLight->Init(&m_LightSerializer, MakeEntity(pObject));
        m_LightSerializer.PopScope();
        m_Lights.push_back(pLight);
        return pLight;
    }
    LitRenderable* AddRenderable(const Vector& position)
    {
        // The returned pointer stays valid when the vector grows, because the renderable lives on
        // the heap and only its unique_ptr moves.
        m_Renderables.emplace_back(new LitRenderable(position));
        m_pSystem->AddRenderable(m_Renderables.back().get());
        return m_Renderables.back().get();
    }
    // Looks for the same object by address, not for an equal one.
    static bool Holds(const ContainerList<Renderable*>& list, Renderable* pRenderable)
    {
        for (int i = 0; i < list.GetSize(); ++i)
            if (list[i] == pRenderable)
                return true;
        return false;
    }

    ObjectSerializer m_LightSerializer;
    std::vector<char> m_LightLevel;
    std::unique_ptr<BytesStream> m_pLightStream;
    // Owning pointers, deleted in TearDown.
    std::vector<SpotLightComponent*> m_Lights;
    std::vector<std::unique_ptr<LitRenderable>> m_Renderables;
};

// The light is never bound here, so these values must be ready after Init.
TEST_F(SpotLightTest, TheConeAnglesAndAttenuationShapeTheLightsCamera)
{
    SpotLightComponent* pLamp = MakeLight("Lamp");
    EXPECT_STREQ("LightComponent", pLamp->GetComponentType().GetBaseType()->ToString());
    EXPECT_NEAR(std::cos(15.0 * M_PI / 180.0), pLamp->GetHotspotCosine(), 1e-6);
    EXPECT_NEAR(std::cos(30.0 * M_PI / 180.0), pLamp->GetFalloffCosine(), 1e-6);
    Camera* pCamera = pLamp->GetCamera();
    ASSERT_NE(nullptr, pCamera);
    EXPECT_TRUE(pCamera->IsPerspective());
    float fov = 0.0f;
    pCamera->GetFOV(&fov);
    // The field of view is twice the falloff angle: 2 * 30 degrees = 60 degrees = pi / 3. The
    // camera therefore spans the whole cone and not just the 15-degree hotspot.
    EXPECT_NEAR(M_PI / 3.0, fov, 1e-6);
    // A near attenuation of 0 or less would put the near plane on the light.
    EXPECT_FLOAT_EQ(0.001f, pCamera->GetNearClipPlane());
    EXPECT_FLOAT_EQ(20.0f, pCamera->GetFarClipPlane());
    // Not using the projected texture leaves the named asset unread.
    EXPECT_EQ(nullptr, pLamp->GetProjectedTexture());

    // A quarter turn about y plus a move, so that the comparison covers both rotation and
    // position.
    Matrix owner(Vector(0.0f, 1.0f, 0.0f), static_cast<float>(M_PI / 2));
    owner.SetTranslation(Vector(3.0f, 4.0f, 5.0f));
    pLamp->SetParentMatrix(owner);
    EXPECT_EQ(owner, pCamera->GetWorldMatrix());
}

// Compares a light that casts shadows with one that does not, through Bind, Prepare and Unbind.
TEST_F(SpotLightTest, TheShadowTargetLivesFromBindToUnbindOnlyForALightThatCastsShadows)
{
    SpotLightComponent* pLamp = MakeLight("Lamp");
    SpotLightComponent* pNoCasters = MakeLight("NoCasters");
    EXPECT_TRUE(pLamp->GetCastShadow());
    EXPECT_FALSE(pNoCasters->GetCastShadow());
    pLamp->Bind();
    pNoCasters->Bind();
    ASSERT_NE(nullptr, pLamp->GetRenderTarget());
    ASSERT_NE(nullptr, pLamp->GetRenderTarget()->GetTexture());
    EXPECT_EQ(GX_TF_I8, pLamp->GetRenderTarget()->GetFormat());
    EXPECT_EQ(nullptr, pNoCasters->GetRenderTarget());

    FrameLight record;
    LightComponent::ShadowCasterSearch casters;
    LightComponent::ShadowReceiverSearch receivers;
    record.pShadowCasters = &casters;
    record.pShadowReceivers = &receivers;
    // Starts at null, so the check after the first Prepare shows that the lamp wrote its target.
    record.pRenderTarget = nullptr;
    pLamp->Prepare(&record);
    EXPECT_EQ(pLamp->GetRenderTarget(), record.pRenderTarget);
    // The same record is used again on purpose. It still holds the lamp's target, so a light
    // without one has to write null and not leave the field alone.
    pNoCasters->Prepare(&record);
    EXPECT_EQ(nullptr, record.pRenderTarget);

    pLamp->Unbind();
    EXPECT_EQ(nullptr, pLamp->GetRenderTarget());
}

// Three objects stand inside the cone and differ in their shadow flags; two stand outside it. At z
// = 10 a sideways step of 1 is about 6 degrees off the axis, within the 15-degree hotspot, so the
// flags alone explain the differences between the three.
TEST_F(SpotLightTest, PrepareLightsTheConeAndCollectsCastersAndReceivers)
{
    LitRenderable* pInCone = AddRenderable(Vector(0.0f, 0.0f, 10.0f));
    LitRenderable* pNoCast = AddRenderable(Vector(1.0f, 0.0f, 10.0f));
    pNoCast->SetCastShadow(0);
    LitRenderable* pNoReceive = AddRenderable(Vector(-1.0f, 0.0f, 10.0f));
    pNoReceive->SetReceiveShadow(0);
    LitRenderable* pBehind = AddRenderable(Vector(0.0f, 0.0f, -10.0f));
    // At 40 this is twice the light's far distance of 20.
    LitRenderable* pBeyond = AddRenderable(Vector(0.0f, 0.0f, 40.0f));
    SpotLightComponent* pLamp = MakeLight("Lamp");
    pLamp->Bind();

    FrameLight record;
    LightComponent::ShadowCasterSearch casters;
    LightComponent::ShadowReceiverSearch receivers;
    record.pShadowCasters = &casters;
    record.pShadowReceivers = &receivers;
    pLamp->Prepare(&record);
    EXPECT_TRUE(IsLitBy(pInCone, &record));
    // Being lit does not depend on casting: the object that casts no shadow is still lit and is
    // still listed as a receiver below.
    EXPECT_TRUE(IsLitBy(pNoCast, &record));
    EXPECT_FALSE(IsLitBy(pBehind, &record));
    EXPECT_FALSE(IsLitBy(pBeyond, &record));
    EXPECT_TRUE(Holds(casters.list, pInCone));
    EXPECT_FALSE(Holds(casters.list, pNoCast));
    EXPECT_TRUE(Holds(casters.list, pNoReceive));
    EXPECT_FALSE(Holds(casters.list, pBehind));
    EXPECT_TRUE(Holds(receivers.list, pNoCast));
    EXPECT_FALSE(Holds(receivers.list, pNoReceive));

    EXPECT_STREQ("SpotLightComponent", record.type.ToString());
    EXPECT_FLOAT_EQ(0.001f, record.nearClip);
    EXPECT_FLOAT_EQ(20.0f, record.farClip);
    EXPECT_EQ(pLamp->GetFalloffCosine(), record.falloffCosine);
    EXPECT_EQ(pLamp->GetHotspotCosine(), record.hotspotCosine);
    EXPECT_EQ(0.5f, record.shadowIntensity);
    EXPECT_EQ(nullptr, record.pProjectedTexture);
    EXPECT_EQ(pLamp->GetCamera()->GetWorldMatrix(), record.camera.GetWorldMatrix());

    // A shadow volume off the frame camera's screen collects nothing.
    casters.list.Clear();
    // Both lists are emptied by hand, so entries from the first Prepare cannot be mistaken for new
    // ones.
    receivers.list.Clear();
    // The camera stays at z = -30 and turns to face -z, which puts the lamp and its reach behind
    // it. The lamp and the objects do not move.
    m_pRenderer->GetFrameCamera()->SetOrientation(Vector(0.0f, 0.0f, -1.0f), Math::YVector);
    pLamp->Prepare(&record);
    EXPECT_EQ(0, casters.list.GetSize());
    EXPECT_EQ(0, receivers.list.GetSize());
}

TEST_F(SpotLightTest, ALightWhoseReachIsOffScreenIsNotVisible)
{
    SpotLightComponent* pLamp = MakeLight("Lamp");
    Camera* pFrame = m_pRenderer->GetFrameCamera();
    EXPECT_TRUE(pLamp->IsVisibleOnScreen(pFrame));
    // The cube reaches 20 either way from the lamp: behind a camera 30 away looking off, unseen.
    pFrame->SetOrientation(Vector(0.0f, 0.0f, -1.0f), Math::YVector);
    EXPECT_FALSE(pLamp->IsVisibleOnScreen(pFrame));
    // Still facing -z, but now inside the cube, which spans z from -20 to 20, so part of the reach
    // lies ahead of the camera.
    pFrame->SetPosition(Vector(0.0f, 0.0f, 15.0f));
    EXPECT_TRUE(pLamp->IsVisibleOnScreen(pFrame));
}
TEST_F(SpotLightTest, ADirectionalLightAlsoKeepsItsShadowTargetOnlyWithShadows)
{
    DirectionalLightComponent::Register();
    std::vector<char> level = ReadFixture("Lights.bxml");
    BytesStream stream(level);
    // A separate serializer, because the fixture's own one holds the spot light level.
    ObjectSerializer serializer;
    ASSERT_TRUE(serializer.Load(stream.Get()));
    std::vector<DirectionalLightComponent*> lights;
    // The order of the names fixes the indices used below: lights[0] is "Sun" and lights[1] is
    // "NoReceivers".
    for (const char* pName : {"Sun", "NoReceivers"})
    {
        DirectionalLightComponent* pLight = new DirectionalLightComponent;
        serializer.PushScope(pName);
        pLight->Init(&serializer, MakeEntity(pName));
        serializer.PopScope();
        pLight->Bind();
        lights.push_back(pLight);
    }
    EXPECT_NE(nullptr, lights[0]->GetRenderTarget());
    EXPECT_EQ(nullptr, lights[1]->GetRenderTarget());
    // These lights are not in m_Lights, so they are released here. The checks above are EXPECTs,
    // which do not end the test, so this loop runs even when one of them fails.
    for (DirectionalLightComponent* pLight : lights)
    {
        pLight->Unbind();
        EXPECT_EQ(nullptr, pLight->GetRenderTarget());
        pLight->Uninit();
        delete pLight;
    }
}
} // namespace
