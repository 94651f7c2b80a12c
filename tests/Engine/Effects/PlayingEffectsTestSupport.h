#pragma once
// Playing effects: a running effects system over a render system whose "MainViewport" camera the
// tests place, effect assets loaded from the "Play" fixture variants, entities with a world matrix
// and a stand-in for the anim-tree component's bone lookup.
#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/IViewport.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Effects/Effect.h"
#include "Tools/Engine/Effects/EffectsSystem.h"
#include "Tools/Engine/Model/MaterialAsset.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "Tools/Engine/Render/DefaultRenderSystem.h"
#include "tests/Engine/Effects/EffectsTestSupport.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>

/// An entity at a matrix the test sets.
class PlacedEntity : public Entity
{
public:
    const Matrix* GetWorldMatrix() override { return &m_World; }
    using Entity::GetWorldMatrix;
    Matrix m_World = Math::IdentityMatrix;
};

/// The anim-tree component's bone lookup as the effects see it: bones by entity and name.
struct TestBones
{
    static std::map<std::pair<Entity*, std::string>, Matrix>& Bones()
    {
        static std::map<std::pair<Entity*, std::string>, Matrix> s_Bones;
        return s_Bones;
    }
    static bool Find(Entity* pEntity, const char* pName, Matrix* pBone)
    {
        auto it = Bones().find({pEntity, pName});
        if (it == Bones().end())
            return false;
        *pBone = it->second;
        return true;
    }
};

class PlayingEffectsTest : public EffectsTest
{
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        Math::VQRand.m_Seed = 11;
        // The renderer makes its render targets' textures at Init.
        TextureAsset::Register();
        MaterialAsset::Register();
        RenderSystem::Register();
        DefaultRenderSystem::Register();
        Entity::Register();
        Effects::EffectsSystem::Register();
        m_pRender = new DefaultRenderSystem;
        RenderSystem::SetActiveRenderSystem(m_pRender);
        m_pRender->Init();
        IViewport* pViewport = m_pRender->AddViewport("MainViewport");
        pViewport->Init(nullptr, "MainViewport");
        m_pCamera = pViewport->GetCamera();
        PlaceCamera(Vector(0.0f, 0.0f, -50.0f));
        Effects::g_BoneTrackingHooks.m_pFindBone = &TestBones::Find;
        System()->Init();
    }
    void TearDown() override
    {
        System()->Uninit();
        RenderSafeUpdate();
        Effects::g_BoneTrackingHooks.m_pFindBone = &Effects::FindAnimTreeBone;
        TestBones::Bones().clear();
        SetRegistry("Disable Effects", false);
        for (auto& entry : m_Assets)
        {
            ResourceSystem::Instance()->RemoveResource(entry.second.get());
            entry.second->Uninit();
        }
        m_Assets.clear();
        for (auto& pEntity : m_Entities)
        {
            ResourceSystem::Instance()->RemoveResource(pEntity.get());
            pEntity->Uninit();
        }
        m_Entities.clear();
        m_pRender->RemoveAllRenderables();
        m_pRender->Uninit();
        delete m_pRender;
        RenderSystem::SetActiveRenderSystem(nullptr);
        EffectsTest::TearDown();
    }

    static Effects::EffectsSystem* System() { return Effects::EffectsSystem::Instance(); }
    static void SetRegistry(const char* pName, bool value) { RegistryBool("Effects", pName, false).SetValue(value); }

    void PlaceCamera(const Vector& position)
    {
        m_pCamera->SetOrientation(Vector(0.0f, 0.0f, 1.0f), Math::YVector);
        m_pCamera->SetPosition(position);
    }

    /// The asset of a "Play" variant ("Play", "Far", "Near", "Frameless", "StartUp1".."StartUp4"),
    /// loaded once per test.
    ResourceHandle* Asset(const char* pVariant)
    {
        std::unique_ptr<Effects::EffectAsset>& pAsset = m_Assets[pVariant];
        if (!pAsset)
        {
            pAsset.reset(new Effects::EffectAsset);
            const std::string id = std::string(pVariant) + ".effect";
            pAsset->Resource::Init(ResourceID(id.c_str()), pVariant, false);
            FixtureStream fixture((std::string(pVariant) + ".bxml").c_str());
            EXPECT_FALSE(fixture.IsEmpty()) << pVariant;
            ObjectSerializer serializer;
            serializer.Wrap(fixture.Get());
            pAsset->Init(&serializer);
            ResourceSystem::Instance()->AddResource(pAsset.get());
        }
        return Handle(pAsset.get());
    }

    /// The resource's handle; the resource keeps its own reference, the test holds none.
    static ResourceHandle* Handle(Resource* pResource)
    {
        ResourceHandle* pHandle = pResource->GetHandle();
        pHandle->Release();
        return pHandle;
    }

    PlacedEntity* MakeEntity(const char* pName, const Vector& position)
    {
        m_Entities.emplace_back(new PlacedEntity);
        PlacedEntity* pEntity = m_Entities.back().get();
        pEntity->Init(pName, false);
        pEntity->SetState(ObjectState::Activate());
        pEntity->m_World = Matrix(position);
        ResourceSystem::Instance()->AddResource(pEntity);
        return pEntity;
    }

    /// One frame of the effects system: its tick, post-resolve and render-safe update.
    void Frame(float seconds)
    {
        Engine::Instance()->TestSetDeltaSeconds(seconds);
        System()->Tick(seconds);
        System()->PostResolve();
        RenderSafeUpdate();
    }
    static void RenderSafeUpdate()
    {
        Engine::Instance()->TestSetInRenderSafeBlock(true);
        System()->RenderSafeUpdate();
        Engine::Instance()->TestSetInRenderSafeBlock(false);
    }

    static Effects::Effect* Find(unsigned int id) { return System()->FindByID(id); }

    DefaultRenderSystem* m_pRender = nullptr;
    Camera* m_pCamera = nullptr;
    std::map<std::string, std::unique_ptr<Effects::EffectAsset>> m_Assets;
    std::vector<std::unique_ptr<PlacedEntity>> m_Entities;
};
