// The sample disc's spark fountain in the captured frames: the game boots the engine package in a
// process of its own, runs a fixed number of frames on the manual clock and keeps the last displayed
// frame, once as shipped and once with "Disable Effects" under "Effects".
#include "Platform/Console/GX/GXCapture.h"
#include "Platform/Console/OS.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Effects/Effect.h"
#include "Tools/Engine/Effects/EffectsSystem.h"
#include "Tools/Engine/Effects/ParticleSystemElement.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/Render/WiiCamera.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/EngineBoot.h"
#include "tests/Support/ChildProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kFrames = 90;
constexpr int kWidth = 640;
constexpr int kHeight = 456;

struct RunResult
{
    int m_Failures;
    /// The effects' screen rectangle in pixels (left, top, right, bottom); empty without effects.
    int m_Rect[4];
    int m_Width, m_Height;
    unsigned char m_Pixels[kWidth * kHeight * 4];
};

/// The box of every particle element of every playing effect, projected by the frame camera.
void EffectRectangle(int* pRect)
{
    pRect[0] = pRect[1] = 1 << 20;
    pRect[2] = pRect[3] = -(1 << 20);
    RenderSystem* pSystem = RenderSystem::Instance();
    const Camera* pCamera = pSystem ? pSystem->GetRenderer()->GetFrameCamera() : nullptr;
    if (!pCamera)
        return;
    Matrix view;
    pCamera->GetViewMatrix(&view);
    view.NegateZ();
    Matrix4x4 projection, viewProjection;
    WiiCamera::GetWiiGPUProjectionMatrix(*pCamera, &projection);
    Math::Multiply(&viewProjection, view, projection);
    Effects::EffectsSystem* pEffects = Effects::EffectsSystem::Instance();
    for (int e = 0; e < pEffects->GetEffectCount(); ++e)
    {
        Effects::Effect* pEffect = pEffects->GetEffect(e);
        for (int i = 0; i < pEffect->GetElementCount(); ++i)
        {
            auto* pElement = dynamic_cast<Effects::ParticleSystemElement*>(pEffect->GetElement(i));
            if (!pElement)
                continue;
            const Vector& c = pElement->GetBoundingCenter();
            const Vector& h = pElement->GetBoundingHalfExtent();
            for (int k = 0; k < 8; ++k)
            {
                Vector corner(c.GetX() + ((k & 1) ? h.GetX() : -h.GetX()), c.GetY() + ((k & 2) ? h.GetY() : -h.GetY()),
                              c.GetZ() + ((k & 4) ? h.GetZ() : -h.GetZ()));
                float x = 0.0f, y = 0.0f;
                Math::Project(&x, &y, corner, viewProjection);
                int px = static_cast<int>((x * 0.5f + 0.5f) * kWidth);
                int py = static_cast<int>((0.5f - y * 0.5f) * kHeight);
                pRect[0] = px < pRect[0] ? px : pRect[0];
                pRect[1] = py < pRect[1] ? py : pRect[1];
                pRect[2] = px > pRect[2] ? px : pRect[2];
                pRect[3] = py > pRect[3] ? py : pRect[3];
            }
        }
    }
}

/// Boots the engine on the disc and runs it, in this (child) process.
void BootAndRun(bool disableEffects, RunResult* pResult)
{
    char folder[] = "/tmp/vq-effects-boot-XXXXXX";
    if (!mkdtemp(folder))
    {
        pResult->m_Failures = 1;
        return;
    }
    setenv("VQ_CAPTURE", folder, 1);
    // The fountain is the sample level's: the frames count from its arrival.
    Engine* pEngine = BootEngineOnDiscToLevel(VQ_TEST_DISC);
    if (!pEngine)
    {
        pResult->m_Failures = 1;
        return;
    }
    {
        RegistryBool disable("Effects", "Disable Effects", false);
        disable = disableEffects;
        for (int frame = 0; frame < kFrames; ++frame)
            TickGameFrame(pEngine);
        EffectRectangle(pResult->m_Rect);
    }
    // The last frame written.
    std::string last;
    for (int i = kFrames + 8; i > 0 && last.empty(); --i)
    {
        char path[256];
        std::snprintf(path, sizeof(path), "%s/frame_%06d.png", folder, i);
        if (access(path, R_OK) == 0)
            last = path;
    }
    std::vector<u8> rgba;
    u32 w = 0, h = 0;
    if (last.empty() || !GXCaptureReadPng(last.c_str(), &rgba, &w, &h) || w != kWidth || h != kHeight)
        pResult->m_Failures += 1;
    else
        std::memcpy(pResult->m_Pixels, rgba.data(), rgba.size());
    pResult->m_Width = static_cast<int>(w);
    pResult->m_Height = static_cast<int>(h);
    std::string clean = std::string("rm -rf ") + folder;
    if (std::system(clean.c_str()) != 0)
        pResult->m_Failures += 1;
}

/// One run in a child process; false when it could not report.
bool RunInChild(bool disableEffects, RunResult* pResult)
{
    return RunInChildProcess(pResult, sizeof(*pResult),
                             [disableEffects](void* pRecord)
                             {
                                 RunResult* pRun = static_cast<RunResult*>(pRecord);
                                 BootAndRun(disableEffects, pRun);
                                 pRun->m_Failures += ::testing::Test::HasFailure() ? 1 : 0;
                             });
}

class EffectsBootTest : public AssertCaptureTest
{
};

TEST_F(EffectsBootTest, TheSparksShowInsideTheirRectangleAndRunsRepeatByteForByte)
{
    std::unique_ptr<RunResult> shown(new RunResult()), again(new RunResult()), disabled(new RunResult());
    ASSERT_TRUE(RunInChild(false, shown.get()));
    ASSERT_TRUE(RunInChild(false, again.get()));
    ASSERT_TRUE(RunInChild(true, disabled.get()));
    EXPECT_EQ(0, shown->m_Failures) << "the boot raised an assert or failed";
    EXPECT_EQ(0, disabled->m_Failures) << "the boot raised an assert or failed";
    EXPECT_EQ(0, std::memcmp(shown->m_Pixels, again->m_Pixels, sizeof(shown->m_Pixels)));

    const int* r = shown->m_Rect;
    ASSERT_LT(r[0], r[2]) << "no particle element was playing";
    // The box is the simulation's; a pixel of margin covers the sprites' rasterised edges.
    const int margin = 2;
    int inside = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const size_t at = (static_cast<size_t>(y) * kWidth + x) * 4;
            if (std::memcmp(shown->m_Pixels + at, disabled->m_Pixels + at, 3) == 0)
                continue;
            const bool in = x >= r[0] - margin && x <= r[2] + margin && y >= r[1] - margin && y <= r[3] + margin;
            (in ? inside : outside) += 1;
        }
    // The box bounds the particles' centres, not the ribbon's curved, blended edges, which may reach a
    // few pixels past it over the lit barrel: the change must lie mostly inside.
    EXPECT_GT(inside, 0);
    EXPECT_GT(inside, 10 * outside) << "rectangle " << r[0] << ", " << r[1] << " to " << r[2] << ", " << r[3];
}
} // namespace
