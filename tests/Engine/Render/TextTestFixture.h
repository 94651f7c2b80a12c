/*
 * Gives each test a running render system with one font and one material in the resource system,
 * and takes it all down afterwards. SetUp starts the resource system first, then registers the
 * classes, then creates the render system and loads the assets. TearDown lets go of the assets
 * while both systems still exist.
 */
#pragma once
// The font "Test.font" and its material "Test.material" (both made by MkData's font command)
// loaded into the resource system, with the default render system active.
#include "Platform/Console/GX/VI.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Model/MaterialAsset.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "Tools/Engine/Render/DefaultRenderSystem.h"
#include "tests/Engine/Render/FontTestSupport.h"
#include "tests/Engine/Render/RenderTestSupport.h"

class TextFixtureTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        g_RenderHooks = RenderHooks();
        ResourceSystem::Instance()->Init();
        // Base classes are registered ahead of the classes built on them.
        Asset::Register();
        FontAsset::Register();
        MaterialAsset::Register();
        TextureAsset::Register();
        RenderSystem::Register();
        DefaultRenderSystem::Register();
        VITestReset();
        m_pSystem = new DefaultRenderSystem;
        RenderSystem::SetActiveRenderSystem(m_pSystem);
        m_pSystem->Init();

        LoadFont(&m_Font, "Test.font", "Test.font");
        ResourceSystem::Instance()->AddResource(&m_Font);
        std::vector<char> bytes = ReadFixture("Test.material");
        BytesStream stream(bytes);
        m_Material.Resource::Init(ResourceID("Test.material"), "Test.material", false);
        m_Material.Load(stream.Get());
        ResourceSystem::Instance()->AddResource(&m_Material);
        m_pMaterialHandle = m_Material.GetHandle();
    }
    void TearDown() override
    {
        // The handle is given back while its resource is still registered. Both assets are fixture
        // members whose addresses the resource system was given, so they must be removed before
        // the fixture is destroyed.
        m_pMaterialHandle->Release();
        ResourceSystem::Instance()->RemoveResource(&m_Material);
        ResourceSystem::Instance()->RemoveResource(&m_Font);
        m_Material.Uninit();
        m_Font.Uninit();
        m_pSystem->RemoveAllRenderables();
        m_pSystem->Uninit();
        delete m_pSystem;
        ResourceSystem::Instance()->Uninit();
        RenderTest::TearDown();
    }

    // Counts the events queued for the UI stage.
    int UIEvents() const { return m_pSystem->GetRenderer()->GetRenderList(Renderer::RenderStage_UI).GetSize(); }

    DefaultRenderSystem* m_pSystem = nullptr;
    FontAsset m_Font;
    MaterialAsset m_Material;
    ResourceHandle* m_pMaterialHandle = nullptr;
};
