#pragma once
// Particle elements against the "Particles" fixture (child elements and frame sets), with an
// effect that lends them the fixture's data and records the children queued for rendering, element
// data built in code and the render-safe block held so elements can be taken apart.
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Effects/Effect.h"
#include "Tools/Engine/Effects/EffectElementData.h"
#include "Tools/Engine/Effects/ParticleSystemElement2D.h"
#include "tests/Engine/Effects/EffectsTestSupport.h"

#include <memory>

/// Reaches the protected state a test needs to stage a case.
class TestParticleElement : public Effects::ParticleSystemElement2D
{
public:
    TestParticleElement() : ParticleSystemElement2D(nullptr) {}
    /// Takes idle children out of the pool (as if busy elsewhere) until GiveBackChildren.
    void TakeIdleChildren(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Taken.Add(m_pDeadChildElements->Remove(m_pDeadChildElements->GetSize() - 1));
    }
    void GiveBackChildren()
    {
        for (int i = 0; i < m_Taken.GetSize(); ++i)
            m_pDeadChildElements->Add(m_Taken[i]);
        m_Taken.Clear();
    }
    Effects::Particle2D* Active(int index) const
    {
        return static_cast<Effects::Particle2D*>((*m_pActiveParticles)[index]);
    }
    int ActiveCount() const { return m_pActiveParticles->GetSize(); }

private:
    ContainerList<Effects::Element*> m_Taken{16};
};

/// An effect built by hand: the fixture's data (not owned) stands in for its copy, its render lists
/// exist as in a built effect, and its name is that of the given resource.
class TestEffect : public Effects::Effect
{
public:
    TestEffect(Effects::EffectAssetData* pData, ResourceHandle* pNamed)
    {
        m_pEffectAssetDataCopy = pData;
        m_EffectDesc.m_pHandle = pNamed;
        CreateRenderLists();
    }
    ~TestEffect() override { m_pEffectAssetDataCopy = nullptr; }
};

class ParticleTest : public EffectsTest
{
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        // Renderables are taken apart inside the render-safe block.
        Engine::Instance()->TestSetInRenderSafeBlock(true);
        Math::VQRand.m_Seed = 77;
        LoadFixture("Particles.bxml", &m_Asset);
        m_Named.Resource::Init(ResourceID("TestEffect"), "TestEffect", false);
        ResourceSystem::Instance()->AddResource(&m_Named);
        m_pEffect.reset(new TestEffect(&m_Asset, m_Named.GetHandle()));
    }
    void TearDown() override
    {
        for (TestParticleElement* pElement : m_Elements)
        {
            pElement->GiveBackChildren();
            pElement->Uninitialize();
            delete pElement;
        }
        m_Elements.clear();
        m_pEffect.reset();
        ResourceSystem::Instance()->RemoveResource(&m_Named);
        m_Named.Uninit();
        m_Asset.Uninit();
        Engine::Instance()->TestSetInRenderSafeBlock(false);
        EffectsTest::TearDown();
    }

    /// Frame sets of the fixture, by position.
    enum
    {
        FourFramesAt10 = 0,
        FourFramesAt100 = 1,
        OneFrame = 2,
        NoFrames = 3,
    };

    /// One play of 100 s from the start, 10 particles a second living 10 s, at most 100, at rest,
    /// unit sizes, white, in world space, drawn with the 10 frames-per-second set.
    Effects::ParticleSystem2DElementData* NewData()
    {
        m_Data.emplace_back(new Effects::ParticleSystem2DElementData);
        Effects::ParticleSystem2DElementData* pData = m_Data.back().get();
        pData->m_PlayCount = 1;
        pData->m_DurationMin = pData->m_DurationMax = 100.0f;
        pData->m_EmissionRateMin = pData->m_EmissionRateMax = 10.0f;
        pData->m_LifeSpanMin = pData->m_LifeSpanMax = 10.0f;
        pData->m_MaxParticles = 100;
        pData->m_SizeStartMin = pData->m_SizeStartMax = 1.0f;
        pData->m_SizeMidMin = pData->m_SizeMidMax = 1.0f;
        pData->m_SizeEndMin = pData->m_SizeEndMax = 1.0f;
        pData->m_AspectRatio = 1.0f;
        pData->m_FrameSet = m_Asset.GetFrameSet(FourFramesAt10)->GetFrameSetID();
        return pData;
    }

    /// Initialize and PostInitialize; the element is taken apart at TearDown.
    TestParticleElement* Make(Effects::ParticleSystem2DElementData* pData)
    {
        TestParticleElement* pElement = new TestParticleElement;
        m_Elements.push_back(pElement);
        EXPECT_EQ(pElement->Initialize(pData, &m_Asset), 1);
        EXPECT_EQ(pElement->PostInitialize(m_pEffect.get()), 1);
        return pElement;
    }

    static void Place(Effects::Element* pElement, const Vector& position)
    {
        const Matrix matrix(position);
        pElement->SetMatrix(&matrix);
    }

    Effects::EffectAssetData m_Asset;
    /// Gives the effect its name.
    Asset m_Named;
    std::unique_ptr<TestEffect> m_pEffect;
    std::vector<std::unique_ptr<Effects::ParticleSystem2DElementData>> m_Data;
    std::vector<TestParticleElement*> m_Elements;
};
