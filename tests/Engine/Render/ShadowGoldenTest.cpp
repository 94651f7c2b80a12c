// Whole frames of a crate held over a floor, shadowed by a spot light and by a directional light,
// through the renderer's frame set-up and drawing, against their golden pictures.
#include "Platform/Console/GX/GXCapture.h"
#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Render/DirectionalLightComponent.h"
#include "Tools/Engine/Render/SpotLightComponent.h"
#include "tests/Engine/Render/ModelTestSupport.h"
#include "tests/Platform/Console/GX/GXCaptureGolden.h"

#include <memory>

namespace
{
class ShadowGoldenTest : public ModelTest
{
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        SpotLightComponent::Register();
        DirectionalLightComponent::Register();
        // A lit slab and crate, drawn with the sample disc's floor material; the renderer draws
        // casters and receivers with the disc's shadow materials and fall-off textures.
        AddAsset(new MaterialAsset, "Floor.material", "Floor.material");
        AddAsset(new ModelAsset, "Slab.model", "Slab.model");
        AddAsset(new TextureAsset, "Falloff2x2.texture", "Falloff2x2.texture")->Bind();
        AddAsset(new TextureAsset, "RadialFalloff.texture", "RadialFalloff.texture")->Bind();
        AddAsset(new MaterialAsset, "ShadowCaster.material", "ShadowCaster.material");
        AddAsset(new MaterialAsset, "ShadowReceiver.material", "ShadowReceiver.material");
        m_pRenderer->LoadMaterials();
    }

    /// The named light of the fixture file on its own entity, placed at `position` shining along
    /// `direction`, bound and handed to the render system.
    template <class T> std::unique_ptr<T> MakeLight(const char* pFixture, const char* pObject, const Vector& position,
                                                    const Vector& direction)
    {
        m_LightLevel = ReadFixture(pFixture);
        m_pLightStream.reset(new BytesStream(m_LightLevel));
        EXPECT_TRUE(m_LightSerializer.Load(m_pLightStream->Get()));
        std::unique_ptr<T> pLight(new T);
        m_LightSerializer.PushScope(pObject);
        pLight->Init(&m_LightSerializer, MakeEntity(pObject));
        m_LightSerializer.PopScope();
        Camera placing;
        MakeCamera(&placing, position, direction);
        pLight->SetParentMatrix(placing.GetWorldMatrix());
        pLight->Bind();
        m_pSystem->AddLight(pLight.get());
        return pLight;
    }

    /// Draws one frame of the crate over the slab, seen from above and in front, with the light's
    /// shadow map shown in the top left corner.
    std::vector<u8> RenderScene()
    {
        // Placed by their own matrices, their entities standing at the origin.
        MakeModel(MakeEntity("Floor"), "ShadowFloor")->SetWorldMatrix(Math::IdentityMatrix);
        MakeModel(MakeEntity("Caster"), "ShadowCaster")->SetWorldMatrix(Math::IdentityMatrix);
        Camera camera;
        MakeCamera(&camera, Vector(0.0f, 9.0f, -14.0f), Vector(0.0f, -0.55f, 1.0f));
        camera.SetAspectRatio(640.0f / 456.0f);
        // A fresh frame buffer: far depth everywhere, as a copy with clear leaves it each frame.
        GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
        GXEfbFill(0, 0, 640, 456, GXColor{0, 0, 0, 255}, 0xFFFFFF);
        RegistryBool showMaps("Renderer", "RenderShadowMaps", false);
        showMaps.SetValue(true);
        m_pRenderer->SetupFrame(&camera, true);
        m_pRenderer->StartFrame(true, true);
        showMaps.SetValue(false);

        std::vector<u8> picture = GXCaptureEfbRgba(0, 0, 640, 456);
        // The frame's pixel format keeps no alpha: opaque, so the picture can be looked at.
        for (size_t i = 3; i < picture.size(); i += 4)
            picture[i] = 255;
        m_pRenderer->FinishFrame(false);
        return picture;
    }

    ObjectSerializer m_LightSerializer;
    std::vector<char> m_LightLevel;
    std::unique_ptr<BytesStream> m_pLightStream;
};

TEST_F(ShadowGoldenTest, ASpotLightsShadowOfTheCrateFallsOnTheFloor)
{
    std::unique_ptr<SpotLightComponent> pLamp =
        MakeLight<SpotLightComponent>("SpotLights.bxml", "Lamp", Vector(0.5f, 12.0f, 0.5f), Vector(-0.05f, -1.0f, -0.05f));
    EXPECT_TRUE(GXMatchesGolden("SpotLightShadow", RenderScene(), 640, 456));
    m_pSystem->RemoveLight(pLamp.get());
    pLamp->Unbind();
    pLamp->Uninit();
}

TEST_F(ShadowGoldenTest, ADirectionalLightsShadowOfTheCrateFallsOnTheFloor)
{
    std::unique_ptr<DirectionalLightComponent> pSun = MakeLight<DirectionalLightComponent>(
        "Lights.bxml", "ShadowSun", Vector(-6.0f, 16.0f, 2.0f), Vector(0.4f, -1.0f, 0.0f));
    EXPECT_TRUE(GXMatchesGolden("DirectionalLightShadow", RenderScene(), 640, 456));
    m_pSystem->RemoveLight(pSun.get());
    pSun->Unbind();
    pSun->Uninit();
}
} // namespace
