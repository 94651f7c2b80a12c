#pragma once
// A renderable with a settable box and placement, a result that records what a search reports, and
// a fixture that stands inside the render-safe block with a renderer whose frame number it sets.
#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Render/RenderHooks.h"
#include "Tools/Engine/Render/Renderable.h"
#include "Tools/Engine/Render/RenderableSearch.h"
#include "tests/Support/AssertCapture.h"

#include <map>

class TestRenderable : public Renderable
{
public:
    explicit TestRenderable(const Vector& position = Math::ZeroVector, const Vector& extents = Vector(1.0f, 1.0f, 1.0f),
                            RenderType type = RenderType_Static)
        : Renderable(nullptr), m_Center(Math::ZeroVector), m_Extents(extents), m_World(Math::IdentityMatrix),
          m_Radius(Math::Magnitude(extents))
    {
        m_World.SetTranslation(position);
        SetRenderType(type);
    }
    using Renderable::GetWorldMatrix;
    const Matrix* GetWorldMatrix() override { return &m_World; }
    float GetBoundingBox(const Vector** ppCenter, const Vector** ppExtents) override
    {
        *ppCenter = &m_Center;
        *ppExtents = &m_Extents;
        return m_Radius;
    }

    Vector m_Center;
    Vector m_Extents;
    Matrix m_World;
    float m_Radius;
};

/// Every report, with how often each renderable came and its last visibility flag.
class RecordingResult : public RenderableSearchResult
{
public:
    void ProcessResult(Renderable* pRenderable, int fullyVisible) override
    {
        ++m_Counts[pRenderable];
        m_FullyVisible[pRenderable] = fullyVisible;
        ++m_Total;
    }
    int CountOf(Renderable* pRenderable) const
    {
        auto it = m_Counts.find(pRenderable);
        return it == m_Counts.end() ? 0 : it->second;
    }
    void Clear()
    {
        m_Counts.clear();
        m_FullyVisible.clear();
        m_Total = 0;
    }

    std::map<Renderable*, int> m_Counts;
    std::map<Renderable*, int> m_FullyVisible;
    int m_Total = 0;
};

class RenderTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        Thread::SetMainThreadId(Thread::GetCurrentThreadId());
        Engine::Instance()->TestSetInRenderSafeBlock(true);
        g_CameraHooks.m_pGetAspectRatio = [] { return 1.0f; };
        s_FrameNumber = 0;
        g_RenderHooks.m_pGetCurrentFrameNumber = [] { return s_FrameNumber; };
        Renderable::ResetObjectIds();
    }
    void TearDown() override
    {
        g_RenderHooks = RenderHooks();
        g_CameraHooks.m_pGetAspectRatio = nullptr;
        Engine::Instance()->TestSetInRenderSafeBlock(false);
        AssertCaptureTest::TearDown();
    }

    /// A perspective camera at `position` looking along `look`, 90 degrees wide, square picture.
    static void MakeCamera(Camera* pCamera, const Vector& position, const Vector& look, float farClip = 1000.0f)
    {
        pCamera->SetMode(Camera::Mode_Perspective);
        pCamera->SetAspectRatio(1.0f);
        pCamera->SetZClipPlanes(1.0f, farClip);
        pCamera->SetOrientation(look, Math::YVector);
        pCamera->SetPosition(position);
    }

    inline static int s_FrameNumber = 0;
};
