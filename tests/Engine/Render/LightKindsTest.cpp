/*
 * Checks the directional, rim and point lights as they are loaded from a level file. MakeLight
 * reads one named object from the file into a component on an entity of the same name. Prepare
 * then fills a FrameLight record and hands it to the renderables the light reaches, and IsLitBy
 * tells whether a renderable has that record. The last test runs the same path through whole
 * frames, where the render system's lights are first tested against the camera.
 */
#include "Tools/Engine/Render/DirectionalLightComponent.h"

#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Render/FrameLight.h"
#include "Tools/Engine/Render/LightContainer.h"
#include "Tools/Engine/Render/PointLightComponent.h"
#include "Tools/Engine/Render/RenderTarget.h"
#include "Tools/Engine/Render/RimLightComponent.h"
#include "tests/Engine/Render/ModelTestSupport.h"

#include <cmath>
#include <cstring>

namespace
{
/// The lights of "Lights.bxml" on entities, and renderables registered with the render system.
class LightKindsTest : public ModelTest
{
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        // The component types are registered before the level is loaded and lights are made from
        // it.
        DirectionalLightComponent::Register();
        RimLightComponent::Register();
        PointLightComponent::Register();
        m_LightLevel = ReadFixture("Lights.bxml");
        // The stream is built on m_LightLevel, so both are members and last as long as the
        // serializer needs them.
        m_pLightStream.reset(new BytesStream(m_LightLevel));
        ASSERT_TRUE(m_LightSerializer.Load(m_pLightStream->Get()));
    }
    void TearDown() override
    {
        for (LightComponent* pLight : m_LightComponents)
        {
            pLight->Uninit();
            delete pLight;
        }
        // The render system was given plain pointers. They have to be taken out here, because the
        // renderables are destroyed only later, together with the fixture.
        for (auto& pRenderable : m_Renderables)
            m_pSystem->RemoveRenderable(pRenderable.get());
        ModelTest::TearDown();
    }

    template <class T> T* MakeLight(const char* pObject)
    {
        T* pLight = new T;
        // Init reads fields from the scope that is open, so the object is opened first and closed
        // again afterwards. A scope left open would make the next object be looked up inside this
        // one.
        m_LightSerializer.PushScope(pObject);
        pLight->Init(&m_LightSerializer, MakeEntity(pObject));
        m_LightSerializer.PopScope();
        m_LightComponents.push_back(pLight);
        return pLight;
    }
    LitRenderable* AddRenderable(const Vector& position, int receiveLight = 1)
    {
        // The vector holds pointers, so the address returned to the test stays good when the
        // vector grows.
        m_Renderables.emplace_back(new LitRenderable(position));
        m_Renderables.back()->SetReceiveLight(receiveLight);
        m_pSystem->AddRenderable(m_Renderables.back().get());
        return m_Renderables.back().get();
    }

    ObjectSerializer m_LightSerializer;
    std::vector<char> m_LightLevel;
    std::unique_ptr<BytesStream> m_pLightStream;
    std::vector<LightComponent*> m_LightComponents;
    std::vector<std::unique_ptr<LitRenderable>> m_Renderables;
};

TEST_F(LightKindsTest, ADirectionalLightReadsItsFieldsAndPlacesItsCameraInItsOwner)
{
    DirectionalLightComponent* pSun = MakeLight<DirectionalLightComponent>("Sun");
    Vector color;
    pSun->GetColorAndIntensity(&color);
    EXPECT_NEAR(1.0f, color.GetX(), 1e-6f);
    // The color is held as fractions of 255, so a byte of 128 becomes about 0.502. The fourth
    // component carries the intensity.
    EXPECT_NEAR(128.0f / 255.0f, color.GetY(), 1e-6f);
    EXPECT_EQ(0.75f, color.GetW());
    EXPECT_EQ(0.5f, pSun->GetShadowIntensity());
    EXPECT_EQ(1, pSun->GetCastShadow());
    EXPECT_EQ(1, pSun->GetLightReceiverList()->affectsParticles);
    Camera* pCamera = pSun->GetCamera();
    ASSERT_NE(nullptr, pCamera);
    EXPECT_TRUE(pCamera->IsOrthographic());

    // The light shines along its local look, carried by the owner's world matrix.
    Matrix owner(Vector(0.0f, 0.0f, 1.0f), static_cast<float>(M_PI / 2));
    // A quarter turn together with a move, so that a camera that took only one of them from the
    // owner would not match.
    owner.SetTranslation(Vector(5.0f, 0.0f, 0.0f));
    pSun->SetParentMatrix(owner);
    Matrix expected;
    // The local matrix comes first and the owner's second. With a turn and a move involved, the
    // order of the two matters.
    Math::Multiply(&expected, pSun->GetLocalMatrixValue(), owner);
    EXPECT_EQ(expected, pCamera->GetWorldMatrix());

    // With shadows the shadow-map target exists from Bind to Unbind.
    pSun->Bind();
    // Must stop the test if it fails, as the next lines use the target.
    ASSERT_NE(nullptr, pSun->GetRenderTarget());
    EXPECT_EQ(GX_TF_I8, pSun->GetRenderTarget()->GetFormat());
    EXPECT_NE(nullptr, pSun->GetRenderTarget()->GetTextureResourceHandle());
    pSun->Unbind();
    EXPECT_EQ(nullptr, pSun->GetRenderTarget());

    // A shadow receiver list of only an empty set switches shadows off for good: no target.
    DirectionalLightComponent* pOdd = MakeLight<DirectionalLightComponent>("NoReceivers");
    EXPECT_EQ(0, pOdd->GetCastShadow());
    pOdd->Bind();
    EXPECT_EQ(nullptr, pOdd->GetRenderTarget());
    pOdd->Unbind();
}

TEST_F(LightKindsTest, ADirectionalLightReachesEveryRenderableThatCanBeLitOrNoneForAnUnknownSearch)
{
    LitRenderable* pNear = AddRenderable(Vector(0.0f, 0.0f, 0.0f));
    // Almost 7000 units from the origin: a directional light has no radius, so distance must not
    // matter.
    LitRenderable* pFar = AddRenderable(Vector(4000.0f, -4000.0f, 4000.0f));
    LitRenderable* pUnlit = AddRenderable(Vector(1.0f, 0.0f, 0.0f), 0);
    DirectionalLightComponent* pSun = MakeLight<DirectionalLightComponent>("Sun");
    EXPECT_TRUE(pSun->IsVisibleOnScreen(m_pRenderer->GetFrameCamera()));
    FrameLight record;
    pSun->Prepare(&record);
    EXPECT_TRUE(IsLitBy(pNear, &record));
    EXPECT_TRUE(IsLitBy(pFar, &record));
    EXPECT_FALSE(IsLitBy(pUnlit, &record));
    EXPECT_STREQ("DirectionalLightComponent", record.type.ToString());
    EXPECT_EQ(0.5f, record.shadowIntensity);
    EXPECT_EQ(pSun->GetCamera()->GetWorldMatrix(), record.camera.GetWorldMatrix());

    DirectionalLightComponent* pOdd = MakeLight<DirectionalLightComponent>("NoReceivers");
    // The renderables still hold the Sun's record, as nothing clears their lists here. A second
    // record at another address keeps the two lights apart.
    FrameLight other;
    pOdd->Prepare(&other);
    for (auto& pRenderable : m_Renderables)
        EXPECT_FALSE(IsLitBy(pRenderable.get(), &other));
}

TEST_F(LightKindsTest, ARimLightsRecordCarriesItsOwnType)
{
    AddRenderable(Vector(0.0f, 0.0f, 0.0f));
    RimLightComponent* pRim = MakeLight<RimLightComponent>("Rim");
    EXPECT_STREQ("RimLightComponent", pRim->GetComponentType().ToString());
    // The base type is LightComponent itself, so a rim light does not count as a kind of
    // directional light.
    EXPECT_STREQ("LightComponent", pRim->GetComponentType().GetBaseType()->ToString());
    EXPECT_NEAR(M_PI / 2, pRim->GetRadiansX(), 1e-6);
    EXPECT_NEAR(-M_PI / 4, pRim->GetRadiansY(), 1e-6);
    FrameLight record;
    pRim->Prepare(&record);
    // The type in the record has to be the light's own.
    EXPECT_STREQ("RimLightComponent", record.type.ToString());
    EXPECT_TRUE(IsLitBy(m_Renderables[0].get(), &record));
    Vector color;
    pRim->GetColorAndIntensity(&color);
    EXPECT_EQ(color, record.colorAndIntensity);
}

TEST_F(LightKindsTest, APointLightStandsAtItsOffsetFromItsOwnerAndLightsWhatItsSphereReaches)
{
    PointLightComponent* pBulb = MakeLight<PointLightComponent>("Bulb");
    Matrix owner(Vector(0.0f, 0.0f, 1.0f), static_cast<float>(M_PI / 2));
    owner.SetTranslation(Vector(5.0f, 0.0f, 0.0f));
    pBulb->SetWorldMatrix(owner);
    Vector position;
    pBulb->GetPosition(&position);
    // The owner stands at (5, 0, 0), which leaves (0, 1, 0) for the offset after the quarter turn.
    // An offset that was added without turning would end up elsewhere.
    EXPECT_EQ(Vector(5.0f, 1.0f, 0.0f), position);
    EXPECT_EQ(3.0f, pBulb->GetRadius());
    EXPECT_EQ(2.0f, pBulb->GetFalloffExponent());

    // One unit from the bulb at (5, 1, 0) and so well within its radius of 3. The other renderable
    // is about 55 units away.
    LitRenderable* pInside = AddRenderable(Vector(5.0f, 2.0f, 0.0f));
    LitRenderable* pOutside = AddRenderable(Vector(-50.0f, 0.0f, 0.0f));
    FrameLight record;
    pBulb->Prepare(&record);
    EXPECT_TRUE(IsLitBy(pInside, &record));
    EXPECT_FALSE(IsLitBy(pOutside, &record));
    EXPECT_STREQ("PointLightComponent", record.type.ToString());
    EXPECT_EQ(position, record.position);
    EXPECT_EQ(3.0f, record.radius);
    EXPECT_EQ(2.0f, record.falloffExponent);

    // Seen from a camera looking away, the light's cube is off screen.
    Camera camera;
    camera.SetMode(Camera::Mode_Perspective);
    camera.SetPosition(Vector(5.0f, 1.0f, -10.0f));
    // The bulb is 10 units in front of a camera that still has its first orientation.
    EXPECT_TRUE(pBulb->IsVisibleOnScreen(&camera));
    // Turned around, the camera has the bulb 10 units behind it. With a radius of 3, no part of
    // the light reaches past the camera.
    camera.SetOrientation(Vector(0.0f, 0.0f, -1.0f), Math::YVector);
    EXPECT_FALSE(pBulb->IsVisibleOnScreen(&camera));
}
} // namespace

namespace
{
TEST_F(LightKindsTest, EachFrameALightTheCameraSeesLightsWhatItReachesAndOthersNothing)
{
    LitRenderable* pNear = AddRenderable(Vector(0.0f, 1.0f, 0.0f));
    PointLightComponent* pBulb = MakeLight<PointLightComponent>("Bulb");
    // With an identity owner the bulb is one unit from the origin, so it is at most 2 units from
    // pNear and inside its radius of 3.
    pBulb->SetWorldMatrix(Math::IdentityMatrix);
    Camera camera;
    camera.SetMode(Camera::Mode_Perspective);
    camera.SetPosition(Vector(0.0f, 1.0f, -10.0f));
    struct Case
    {
        const char* name;
        bool registered;
        Vector look;
        bool lit;
    } cases[] = {{"seen", true, Vector(0.0f, 0.0f, 1.0f), true},
                 {"behind the camera", true, Vector(0.0f, 0.0f, -1.0f), false},
                 {"not registered", false, Vector(0.0f, 0.0f, 1.0f), false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The second row adds a light that the first row has already added. One removal in the
        // third row must still be enough to take it out.
        if (c.registered)
            m_pSystem->AddLight(pBulb);
        else
            m_pSystem->RemoveLight(pBulb);
        camera.SetOrientation(c.look, Math::YVector);
        // Choosing the visible lights and filling the renderables' lists happens here, before the
        // frame is started.
        m_pRenderer->SetupFrame(&camera, true);
        FrameLightList* pList = pNear->GetLightContainer()->GetLightList();
        // The second row expects 0 although the first row put a light in this list, so the lists
        // have to start empty in each frame.
        ASSERT_EQ(c.lit ? 1u : 0u, pList->GetNumLights());
        if (c.lit) {
            EXPECT_STREQ("PointLightComponent", pList->GetLight(0)->type.ToString());
        }
        // The frame is carried through to its end, so the next row sets up a new one from a
        // finished state.
        m_pRenderer->StartFrame(true, true);
        m_pRenderer->FinishFrame(true);
    }
    // The last row has removed the light already. This keeps the bulb out of the system even if
    // the rows change order, since TearDown deletes it.
    m_pSystem->RemoveLight(pBulb);
}
} // namespace
