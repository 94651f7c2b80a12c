// The sample course's parallax layers, booted as VQ_LEVEL=SampleCourse starts it, in a process of its
// own: the course's parallax entity installs its render system with the three sets filed in their
// layers, each layer fogged by its set's fog entity, and the pictures at two places of the main
// camera show each layer moved by its weight (near hills by half, far hills by a fifth, the sky not
// at all) against their golden pictures. The shadow pass is off for the pictures: drawn in the
// picture's last layer, it wipes the layers drawn before it. So are the debug pages.
#include "Platform/Console/GX/GXCapture.h"
#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Camera/CameraBehaviorEntity.h"
#include "Tools/Engine/Core/IViewport.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Render/RenderableSearch.h"
#include "VorpGame/ParallaxEntity.h"
#include "VorpGame/ParallaxRenderSystem.h"
#include "tests/Platform/Console/GX/GXCaptureGolden.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/EngineBoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kWidth = 640;
constexpr int kHeight = 456;
constexpr int kPlaces = 2;
const float kPlaceX[kPlaces] = {-4.0f, 4.0f};

/// What the child reports; plain data.
struct ParallaxRun
{
    int m_Failures;
    int m_Installed;
    /// The engine shut down with the parallax system installed, the default one active again after.
    int m_ShutDown;
    int m_LayerRenderables[ParallaxRenderSystem::Layer_Count];
    int m_FogType[ParallaxRenderSystem::Layer_Count];
    float m_MainX[kPlaces];
    float m_LayerX[kPlaces][ParallaxRenderSystem::Layer_Count];
    unsigned char m_Pixels[kPlaces][kWidth * kHeight * 4];
};

/// The newest picture in the capture folder.
bool ReadNewestFrame(const std::string& folder, unsigned char* pPixels)
{
    std::string newest;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder))
        newest = std::max(newest, entry.path().string());
    std::vector<u8> rgba;
    u32 w = 0, h = 0;
    if (newest.empty() || !GXCaptureReadPng(newest.c_str(), &rgba, &w, &h) || w != kWidth || h != kHeight)
        return false;
    std::memcpy(pPixels, rgba.data(), rgba.size());
    return true;
}

void BootAndLook(ParallaxRun* pRun)
{
    char folder[] = "/tmp/vq-parallax-XXXXXX";
    if (!mkdtemp(folder))
    {
        pRun->m_Failures = 1;
        return;
    }
    setenv("VQ_CAPTURE", folder, 1);
    setenv("VQ_LEVEL", "SampleCourse", 1);
    Engine* pEngine = BootEngineOnDiscToLevel(VQ_TEST_DISC);
    VorpGame* pGame = dynamic_cast<VorpGame*>(GameSystem::Instance());
    if (!pEngine || !pGame || !pGame->GetCameraBehaviorEntity())
    {
        pRun->m_Failures = 1;
        return;
    }
    // The entity installs its system in the first render-safe update after the course is bound.
    TickGameFrame(pEngine);
    ParallaxRenderSystem* pSystem = dynamic_cast<ParallaxRenderSystem*>(RenderSystem::Instance());
    pRun->m_Installed = pSystem != nullptr && ParallaxEntity::GetInstance() &&
                        ParallaxEntity::GetInstance()->GetParallaxRenderSystem() == pSystem;
    if (!pSystem)
        return;
    TickGameFrame(pEngine);
    for (int layer = 0; layer < ParallaxRenderSystem::Layer_Count; ++layer)
    {
        const ParallaxRenderSystem::Layer which = static_cast<ParallaxRenderSystem::Layer>(layer);
        ContainerList<Renderable*> renderables(64);
        pSystem->GetLayerSearch(which)->GetRenderables(&renderables);
        pRun->m_LayerRenderables[layer] = renderables.GetSize();
        pRun->m_FogType[layer] = layer == ParallaxRenderSystem::Layer_Main ? 0 : pSystem->GetLayerFog(which).type;
    }

    // The camera is placed by hand: its behaviours stop.
    pGame->GetCameraBehaviorEntity()->Enable(false);
    RegistryBool shadows("Renderer", "RenderStage_ShadowLights", true);
    shadows.SetValue(false);
    // The debug pages would show the stopped behaviours' last lines.
    RegistryBool pages("Debug", "ShowDebugPages", false);
    pages.SetValue(false);
    Camera* pMain = pSystem->GetViewport("MainViewport")->GetCamera();
    for (int place = 0; place < kPlaces; ++place)
    {
        Matrix world = pMain->GetWorldMatrix();
        world.SetTranslation(Vector(kPlaceX[place], 0.0f, -10.0f));
        pMain->SetWorldMatrix(world);
        // The captured picture lags the drawn one by a frame or two.
        for (int frame = 0; frame < 4; ++frame)
            TickGameFrame(pEngine);
        pRun->m_MainX[place] = pMain->GetWorldMatrix().GetTranslation().GetX();
        for (int layer = 0; layer < ParallaxRenderSystem::Layer_Main; ++layer)
            pRun->m_LayerX[place][layer] = pSystem->GetLayerCamera(static_cast<ParallaxRenderSystem::Layer>(layer))
                                               ->GetWorldMatrix()
                                               .GetTranslation()
                                               .GetX();
        if (!ReadNewestFrame(folder, pRun->m_Pixels[place]))
            pRun->m_Failures += 1;
    }
    unsetenv("VQ_CAPTURE");
    // The level unloads inside the engine's shutdown and gives the default system back there.
    pEngine->Uninit();
    pRun->m_ShutDown = RenderSystem::Instance() == nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

class ParallaxCourseTest : public AssertCaptureTest
{
};
} // namespace

TEST_F(ParallaxCourseTest, TheCoursesLayersMoveByTheirWeightsBetweenTwoCameraPlaces)
{
    std::unique_ptr<ParallaxRun> run(new ParallaxRun());
    ASSERT_TRUE(RunInChildProcess(run.get(), sizeof(ParallaxRun),
                                  [](void* pRecord)
                                  {
                                      ParallaxRun* pRun = static_cast<ParallaxRun*>(pRecord);
                                      BootAndLook(pRun);
                                      pRun->m_Failures += ::testing::Test::HasFailure() ? 1 : 0;
                                  }));
    EXPECT_EQ(0, run->m_Failures);
    ASSERT_EQ(1, run->m_Installed) << "the course's parallax render system was not installed";
    EXPECT_EQ(1, run->m_ShutDown);
    // The sky slab, the three far hills and the two near hills; the rest of the course is the main
    // layer's.
    EXPECT_EQ(1, run->m_LayerRenderables[ParallaxRenderSystem::Layer_Sky]);
    EXPECT_EQ(3, run->m_LayerRenderables[ParallaxRenderSystem::Layer_Bg2]);
    EXPECT_EQ(2, run->m_LayerRenderables[ParallaxRenderSystem::Layer_Bg1]);
    EXPECT_GT(run->m_LayerRenderables[ParallaxRenderSystem::Layer_Main], 10);
    for (int layer = 0; layer < ParallaxRenderSystem::Layer_Main; ++layer)
    {
        SCOPED_TRACE(layer);
        EXPECT_EQ(FogComponent::Type_Linear, run->m_FogType[layer]);
    }
    // Weights 0, 0.2 and 0.5 (sky, background 2, background 1) of "Weight" 100, 80 and 50.
    const float weights[ParallaxRenderSystem::Layer_Main] = {0.0f, 0.2f, 0.5f};
    const char* goldens[kPlaces] = {"CourseParallaxLeft", "CourseParallaxRight"};
    for (int place = 0; place < kPlaces; ++place)
    {
        SCOPED_TRACE(goldens[place]);
        EXPECT_EQ(kPlaceX[place], run->m_MainX[place]);
        for (int layer = 0; layer < ParallaxRenderSystem::Layer_Main; ++layer)
            EXPECT_NEAR(kPlaceX[place] * weights[layer], run->m_LayerX[place][layer], 1e-5f) << "layer " << layer;
        std::vector<u8> picture(run->m_Pixels[place], run->m_Pixels[place] + sizeof(run->m_Pixels[place]));
        EXPECT_TRUE(GXMatchesGolden(goldens[place], picture, kWidth, kHeight));
    }
}
