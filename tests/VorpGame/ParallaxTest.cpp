// The parallax layers over a real renderer: which layer each renderable and light is filed in, how
// the layer cameras follow the main camera, what each layer asks of the renderer, and the parallax
// entity's install, restore and fog following. Probes record the frames the renderer sets them up
// in; the renderer counts a frame at every FinishFrame, presented or not.
#include "Platform/Console/GX/Pipeline/GXSync.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/IViewport.h"
#include "Tools/Engine/Core/ResourceSet.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/PerlinNoise.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Render/DirectionalLightComponent.h"
#include "Tools/Engine/Render/FogComponent.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewResource.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewSystem.h"
#include "VorpGame/FogEntity.h"
#include "VorpGame/LevelMarkerEntities.h"
#include "VorpGame/ParallaxEntity.h"
#include "VorpGame/ParallaxRenderSystem.h"
#include "tests/Engine/Render/RenderSystemFixture.h"
#include "tests/Support/RasterOff.h"
#include "tests/VorpGame/LevelEntityTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The ids tie the scene text together. An entity or set is written with its id, and the parallax
// groups and the sets' member lists name it by the same string. A changed or doubled id therefore
// alters which layer a member is filed in, not just a label.
const char kNearSetId[] = "00000000-0000-0000-0000-0000000007a1";
const char kFarSetId[] = "00000000-0000-0000-0000-0000000007a2";
const char kSkySetId[] = "00000000-0000-0000-0000-0000000007a3";
const char kParallaxId[] = "00000000-0000-0000-0000-0000000007a0";
const char kNearHillId[] = "00000000-0000-0000-0000-0000000007b1";
const char kFarHillId[] = "00000000-0000-0000-0000-0000000007b2";
const char kCloudId[] = "00000000-0000-0000-0000-0000000007b3";
/// A member of both background sets.
const char kSharedId[] = "00000000-0000-0000-0000-0000000007b4";
/// A member of no set.
const char kGroundId[] = "00000000-0000-0000-0000-0000000007b5";
const char kNearFogId[] = "00000000-0000-0000-0000-0000000007c1";

/// An always-visible renderable of one parent that records each set-up: the renderer's frame
/// number and the frame camera's position, and whether the renderer drew it as the picture's last
/// camera (only the last draws the UI stage) and then as its first too (the first keeps its colour
/// writes on when it restores the viewport after the UI).
class LayerProbe : public Renderable
{
public:
    struct Visit
    {
        int m_Frame;
        Vector m_Camera;
        bool m_Last;
        bool m_First;
    };

    // Bound to its parent for good. The parent decides the layer, so a probe for another layer
    // needs another parent. The always-visible type keeps a layer camera's position from deciding
    // whether the probe is set up.
    explicit LayerProbe(Resource* pParent) : Renderable(pParent), m_World(Math::IdentityMatrix), m_Mark(0)
    {
        SetRenderType(RenderType_AlwaysVisible);
    }
    using Renderable::GetWorldMatrix;
    const Matrix* GetWorldMatrix() override { return &m_World; }
    // The extents are handed out by pointer, so they are static and outlive the call.
    float GetBoundingBox(const Vector** ppCenter, const Vector** ppExtents) override
    {
        static const Vector s_Center(0.0f, 0.0f, 0.0f);
        static const Vector s_Extents(1.0f, 1.0f, 1.0f);
        *ppCenter = &s_Center;
        *ppExtents = &s_Extents;
        return 2.0f;
    }
    // Runs once for each layer camera that draws the probe, so the visits count the passes the
    // probe took part in. The two flags start false because neither is known yet:
    // PerformRenderEvent settles the first and ReadFirst the second.
    void SetupRenderEvent() override
    {
        Renderable::SetupRenderEvent();
        Renderer* pRenderer = RenderSystem::Instance()->GetRenderer();
        m_Visits.push_back({pRenderer->GetCurrentFrameNumber(),
                            pRenderer->GetFrameCamera()->GetWorldMatrix().GetTranslation(), false, false});
        // Queues the probe in the UI stage on every set-up. That event comes back through
        // PerformRenderEvent only for the camera whose UI stage is drawn, which is how the probe
        // learns that its layer was the last.
        pRenderer->Insert(Renderer::RenderStage_UI, Renderer::RenderEventDesc(this, nullptr, 0.0f));
    }
    // Relies on SetupRenderEvent having run earlier in the same frame, since it marks the newest
    // visit and would read an empty vector otherwise. The trace count taken here is where
    // ReadFirst starts its search, past the calls made before the UI stage.
    void PerformRenderEvent(ResourceHandle*) override
    {
        m_Visits.back().m_Last = true;
        m_Mark = GXTraceGetCount();
    }
    /// After the frame: whether the viewport restore that followed the UI stage kept colour writes on.
    void ReadFirst()
    {
        // A probe whose UI event never ran has no mark from this frame, so its first flag stays
        // false and says nothing. Tests read that flag only when the last flag is set.
        if (m_Visits.empty() || !m_Visits.back().m_Last)
            return;
        bool colourOff = false;
        // Only the calls between the mark and the next GXSetCopyClear belong to the restore, so
        // the search ends there. A GXSetColorUpdate in that stretch means colour writes were
        // switched, whatever its argument, because only the call's name is compared.
        for (u32 i = m_Mark; i < GXTraceGetCount(); ++i)
        {
            if (std::strcmp(GXTraceGetCall(i), "GXSetCopyClear") == 0)
                break;
            colourOff = colourOff || std::strcmp(GXTraceGetCall(i), "GXSetColorUpdate") == 0;
        }
        m_Visits.back().m_First = !colourOff;
    }

    Matrix m_World;
    std::vector<Visit> m_Visits;
    // Index into the GX trace, valid until Frame clears the trace for the next picture.
    u32 m_Mark;
};

// One camera group of the parallax entity. The weight is the percentage held back, not the share
// followed: "80" gives a layer that moves by 0.2 of the main camera. The shake defaults to an
// amount of zero, so tests of pure movement can compare positions exactly.
std::string CameraGroup(const char* pName, const char* pWeight, const char* pSet, const char* pAmount = "0 0 0",
                        const char* pSpeed = "0 0 0")
{
    return std::string("<_Object name=\"") + pName + "\" type=\"QN.Data.Level.ParallaxCameraData\">\n" +
           LevelText::Field("Weight", "System.Single", pWeight) + LevelText::Field("SearchSet", "System.Guid", pSet) +
           LevelText::Field("ShakeAmount", "Microsoft.DirectX.Vector3", pAmount) +
           LevelText::Field("ShakeSpeed", "Microsoft.DirectX.Vector3", pSpeed) + "</_Object>\n";
}

std::string ParallaxText(const std::string& groups, const char* pId = kParallaxId, const char* pName = "Parallax")
{
    return LevelText::EntityText("ParallaxEntityData", pId, pName, "", groups);
}

/// The three layers on the three sets, weights 50, 80 and 100 percent held back.
std::string DefaultParallaxText()
{
    return ParallaxText(CameraGroup("Bg1Camera", "50", kNearSetId) + CameraGroup("Bg2Camera", "80", kFarSetId) +
                        CameraGroup("SkyCamera", "100", kSkySetId));
}

std::string MarkerText(const char* pId, const char* pName)
{
    return LevelText::EntityText("MarkerEntityData", pId, pName, "", "");
}

// The distances pass through std::to_string, which writes six decimals, so values such as 10 and
// 40 come back exactly and can be compared with EXPECT_EQ.
std::string FogText(const char* pId, const char* pName, float start, float end)
{
    return LevelText::EntityText("FogEntityData", pId, pName,
                                 LevelText::ComponentHead("FogComponentData", "FogComponent") +
                                     LevelText::Field("StartDistance", "System.Single", std::to_string(start)) +
                                     LevelText::Field("EndDistance", "System.Single", std::to_string(end)) +
                                     LevelText::Field("Color", "System.Drawing.Color", "-16711936") +
                                     LevelText::Field("FogType", "System.Enum", "Linear") + "</_Object>\n",
                                 "");
}

// The set stores only its members' ids, so it can name an entity that is loaded later or not at
// all. The fog tests depend on this.
std::string SetText(const char* pId, const char* pName, std::initializer_list<const char*> members)
{
    std::string text = "<_Object name=\"Set\" type=\"QN.Data.Level.SetEntityData\">\n"
                       "<_Object name=\"EntityData\" type=\"QN.Data.Level.EntityData\">\n"
                       "<_Object name=\"ResourceData\" type=\"System.Byte[]\"><id>" +
                       std::string(pId) + "</id><string>" + pName +
                       "</string><int>1</int><float>1000</float></_Object>\n"
                       "<_Object name=\"Data\" type=\"System.Byte[]\"><int>1</int></_Object>\n</_Object>\n"
                       "<_Object name=\"SetNodeGuids\" type=\"System.Collections.ArrayList\">\n";
    for (const char* pMember : members)
        text += LevelText::Field("Guid", "System.Guid", pMember);
    return text + "</_Object>\n</_Object>\n";
}

/// The sets of the default layers: the near set holds its hill, the shared member and its fog.
std::string DefaultSetsText()
{
    return SetText(kNearSetId, "NearSet", {kNearHillId, kSharedId, kNearFogId}) +
           SetText(kFarSetId, "FarSet", {kFarHillId, kSharedId}) + SetText(kSkySetId, "SkySet", {kCloudId});
}

class ParallaxTest : public RenderSystemTest
{
protected:
    // The types are registered before any scene is loaded, because Load creates entities from the
    // type names in the text. The main viewport is added to the default system here, so that the
    // parallax system has one to take over when it is installed.
    void SetUp() override
    {
        RenderSystemTest::SetUp();
        ProfilerProbes::Instance().Init();
        Entity::Register();
        Component::Register();
        ResourceSet::Register();
        FogComponent::Register();
        FogEntity::Register();
        MarkerEntity::Register();
        LightComponent::Register();
        DirectionalLightComponent::Register();
        ParallaxEntity::Register();
        ParallaxRenderSystem::Register();
        // A fixed step makes the shake clock predictable: each drawn frame adds 0.1 s. TearDown
        // puts the step back to zero.
        Engine::Instance()->TestSetDeltaSeconds(0.1f);
        m_pSystem->AddViewport("MainViewport");
    }

    // Probes and lights go first, while their parent entities still exist. They are removed
    // through RenderSystem::Instance(), not m_pSystem, since a test may end with the parallax
    // system still installed. Unloading the entities then unbinds the parallax entity, which gives
    // the default system back before the base fixture is torn down.
    void TearDown() override
    {
        for (auto& pProbe : m_Probes)
            RenderSystem::Instance()->RemoveRenderable(pProbe.get());
        for (auto& pLight : m_Lights)
        {
            RenderSystem::Instance()->RemoveLight(pLight.get());
            pLight->Uninit();
        }
        Unload(m_Entities);
        Unload(m_Sets);
        m_Probes.clear();
        m_Lights.clear();
        // The switches are registry values found by name, so a layer turned off by one test would
        // stay off in the next.
        for (RegistryBool* pSwitch : {&m_RenderMain, &m_RenderBg1, &m_RenderBg2, &m_RenderSky})
            pSwitch->SetValue(true);
        // Only the fog arrival test starts the preview system, and it sets this flag so that the
        // others do not shut down something they never started.
        if (m_UsesToolsLink)
            RealtimePreviewSystem::Instance()->Uninit();
        Engine::Instance()->TestSetDeltaSeconds(0.0f);
        RenderSystemTest::TearDown();
    }

    /// Entities, then sets, of one scene: each added and bound (sets only added).
    void Load(const std::string& entities, const std::string& sets = "")
    {
        // Entities and sets go into one scene object, read by one serializer. The text is turned
        // into object data uncompressed and served from memory. The byte vector and the stream
        // must live until the sets are read as well, so all of it stays in this function.
        const std::string text = "<_Object name=\"Scene\" type=\"QN.Data.Level.SceneData\">\n"
                                 "<_Object name=\"Entities\" type=\"System.Collections.ArrayList\">\n" +
                                 entities +
                                 "</_Object>\n<_Object name=\"Sets\" type=\"System.Collections.ArrayList\">\n" + sets +
                                 "</_Object>\n</_Object>\n";
        const std::string data = MkData::MakeObjectData(text, "scene", ICompression::COMPLEVEL_NONE);
        std::vector<char> bytes(data.begin(), data.end());
        MemoryInputStream stream;
        stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
        ObjectSerializer serializer;
        // An ASSERT in a helper leaves only the helper. After a failed load the test runs on with
        // whatever was loaded before, which is why callers check the pointers they get.
        ASSERT_TRUE(serializer.Load(&stream));
        // At most eight entities and four sets can be read from one scene. The default scene uses
        // seven and three: the parallax entity, five markers and a fog, with the near, far and sky
        // sets.
        Entity* loaded[8] = {};
        const int count = Entity::LoadEntities(&serializer, loaded, 8);
        // Each entity is fully bound before the next is added, in the order of the text. The
        // parallax entity stands first in the default scene, so it is bound before its hills, its
        // fog and its sets are there, and has to find them later through handles.
        for (int i = 0; i < count; ++i)
        {
            ResourceSystem::Instance()->AddResource(loaded[i]);
            loaded[i]->Prebind();
            loaded[i]->Bind();
            m_Entities.push_back(loaded[i]);
        }
        ResourceSet* pSets[4] = {};
        // Without set text the set loader is not called. Loading only entities into a running
        // scene, as the fog test does, leaves m_Sets as it was.
        const int numSets = sets.empty() ? 0 : ResourceSet::LoadResourceSets(&serializer, pSets, 4);
        for (int i = 0; i < numSets; ++i)
        {
            ResourceSystem::Instance()->AddResource(pSets[i]);
            m_Sets.push_back(pSets[i]);
        }
    }

    /// The default parallax entity, its sets and the members named in them.
    ParallaxEntity* LoadDefault()
    {
        Load(DefaultParallaxText() + MarkerText(kNearHillId, "NearHill") + MarkerText(kFarHillId, "FarHill") +
                 MarkerText(kCloudId, "Cloud") + MarkerText(kSharedId, "Shared") + MarkerText(kGroundId, "Ground") +
                 FogText(kNearFogId, "NearFog", 10.0f, 40.0f),
             DefaultSetsText());
        return ParallaxEntity::GetInstance();
    }

    // Searches only what Load added and has not been unloaded, and returns null for an unknown
    // name. A null parent is a valid case for a probe, so a misspelt name would file the probe in
    // the main layer instead of failing.
    Entity* Named(const char* pName)
    {
        for (Entity* pEntity : m_Entities)
            if (std::strcmp(pEntity->GetName(), pName) == 0)
                return pEntity;
        return nullptr;
    }

    /// Unbinds (entities), removes, uninitialises and deletes, last first.
    static void Unload(std::vector<Entity*>& entities)
    {
        // Last first, so an entity goes before those it was loaded after. The parallax entity,
        // first in the default scene, is thus unbound after its members are gone, and must cope
        // with handles to nothing.
        for (auto it = entities.rbegin(); it != entities.rend(); ++it)
        {
            // Load adds sets without binding them, so they must not be unbound here.
            if (!dynamic_cast<ResourceSet*>(*it))
                (*it)->Unbind();
            ResourceSystem::Instance()->RemoveResource(*it);
            (*it)->Uninit();
            delete *it;
        }
        entities.clear();
    }
    static void Unload(std::vector<ResourceSet*>& sets)
    {
        // The shared loop works on a copy of the pointers and clears only that copy, so the member
        // list is cleared separately. Left uncleared, it would hold deleted sets for TearDown to
        // delete again.
        std::vector<Entity*> entities(sets.begin(), sets.end());
        Unload(entities);
        sets.clear();
    }

    // The probe goes to whichever render system is active. Added before Install, it is filed when
    // everything moves over; added after, it is filed at once. Tests also index m_Probes by the
    // order of these calls.
    LayerProbe* AddProbe(Resource* pParent)
    {
        m_Probes.emplace_back(new LayerProbe(pParent));
        RenderSystem::Instance()->AddRenderable(m_Probes.back().get());
        return m_Probes.back().get();
    }

    // The light is initialised and kept alive here, but the caller passes it to the render system
    // it wants to test.
    LightComponent* AddLight(Resource* pParent)
    {
        m_Lights.emplace_back(new DirectionalLightComponent);
        m_Lights.back()->Init("Light", pParent, true);
        return m_Lights.back().get();
    }

    /// The parallax system installed over the default one.
    ParallaxRenderSystem* Install(ParallaxEntity* pEntity)
    {
        pEntity->RenderSafeUpdate();
        return pEntity->GetParallaxRenderSystem();
    }

    // Looked up at every call, because installing and unbinding change the active render system
    // and with it the owner of the viewport. It needs the main viewport to exist.
    static Camera* MainCamera() { return RenderSystem::Instance()->GetViewport("MainViewport")->GetCamera(); }

    /// One frame as the engine draws it, with the GX calls traced for the probes.
    void Frame()
    {
        GXTraceClear();
        GXTraceEnable(true);
        RenderSystem::Instance()->SetupFrame(MainCamera(), true);
        RenderSystem::Instance()->StartFrame();
        GXTraceEnable(false);
        for (auto& pProbe : m_Probes)
            pProbe->ReadFirst();
        RenderSystem::Instance()->FinishFrame();
    }

    static bool Holds(RenderableSearch* pSearch, Renderable* pRenderable) { return pSearch->IsRegistered(pRenderable); }

    // No test in this fixture looks at pixels; they read positions, counts and traced calls.
    GXRasterOffScope m_RasterOff;
    std::vector<Entity*> m_Entities;
    std::vector<ResourceSet*> m_Sets;
    std::vector<std::unique_ptr<LayerProbe>> m_Probes;
    std::vector<std::unique_ptr<DirectionalLightComponent>> m_Lights;
    RegistryBool m_RenderMain{"ParallaxRenderer", "RenderMain", true};
    RegistryBool m_RenderBg1{"ParallaxRenderer", "RenderBg1", true};
    RegistryBool m_RenderBg2{"ParallaxRenderer", "RenderBg2", true};
    RegistryBool m_RenderSky{"ParallaxRenderer", "RenderSky", true};
    bool m_UsesToolsLink = false;
};
} // namespace

TEST_F(ParallaxTest, WeightPercentagesHeldBackBecomeMovementWeights)
{
    struct Case
    {
        const char* m_pWeight;
        float m_Expected;
    };
    // The weight is one minus the percentage over a hundred. All three results are exact in
    // binary, so equality can be tested.
    const Case cases[] = {{"100", 0.0f}, {"0", 1.0f}, {"50", 0.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pWeight);
        Load(ParallaxText(CameraGroup("Bg1Camera", c.m_pWeight, kNearSetId, "0.5 0.25 0", "3 5 0") +
                          CameraGroup("Bg2Camera", c.m_pWeight, "00000000-0000-0000-0000-000000000000")));
        ParallaxEntity* pEntity = ParallaxEntity::GetInstance();
        ASSERT_NE(nullptr, pEntity);
        EXPECT_EQ(c.m_Expected, pEntity->GetBg1CameraData()->m_MovementWeight);
        EXPECT_EQ(c.m_Expected, pEntity->GetBg2CameraData()->m_MovementWeight);
        // The set itself is not loaded here, yet the handle exists: it stands for the id and can
        // be filled later.
        EXPECT_NE(nullptr, pEntity->GetBg1CameraData()->m_pSetHandle);
        EXPECT_EQ(0.5f, pEntity->GetBg1CameraData()->m_ShakeAmount.GetX());
        EXPECT_EQ(5.0f, pEntity->GetBg1CameraData()->m_ShakeSpeed.GetY());
        // An empty id names no set; a missing group follows the main camera.
        EXPECT_EQ(nullptr, pEntity->GetBg2CameraData()->m_pSetHandle);
        EXPECT_EQ(1.0f, pEntity->GetSkyCameraData()->m_MovementWeight);
        EXPECT_EQ(nullptr, pEntity->GetSkyCameraData()->m_pSetHandle);
        // Needed in every round. With the previous entity still bound, the next one would raise
        // the assertion about multiple parallax entities.
        Unload(m_Entities);
        EXPECT_EQ(nullptr, ParallaxEntity::GetInstance());
    }
}

TEST_F(ParallaxTest, ASecondParallaxEntityAssertsAndTakesOver)
{
    LoadDefault();
    ParallaxEntity* pFirst = ParallaxEntity::GetInstance();
    Load(ParallaxText(CameraGroup("Bg1Camera", "0", kNearSetId), "00000000-0000-0000-0000-0000000007af",
                      "SecondParallax"));
    ExpectAssert("Attempting to initialize multiple ParallaxEntities!");
    EXPECT_NE(pFirst, ParallaxEntity::GetInstance());
    // The first entity holds 50 percent back and would give 0.5; 1 proves that the second one's
    // data is in use.
    EXPECT_EQ(1.0f, ParallaxEntity::GetInstance()->GetBg1CameraData()->m_MovementWeight);
}

TEST_F(ParallaxTest, RenderablesAndLightsAreFiledByTheFirstSetHoldingThemAndTheCursorAlsoInTheSky)
{
    ParallaxEntity* pEntity = LoadDefault();
    ParallaxRenderSystem* pSystem = Install(pEntity);
    ASSERT_NE(nullptr, pSystem);
    Entity cursor;
    // The cursor is in no set, so only its own rule can put it in the sky as well as in the main
    // layer. It lives on the stack, outside m_Entities, and needs its own Uninit at the end.
    cursor.Init("Cursor", false);
    struct Case
    {
        const char* m_pLabel;
        Resource* m_pParent;
        bool m_InLayer[ParallaxRenderSystem::Layer_Count];
    };
    // In drawing order: sky, background 2, background 1, main.
    const Case cases[] = {
        {"near hill", Named("NearHill"), {false, false, true, false}},
        {"far hill", Named("FarHill"), {false, true, false, false}},
        {"cloud", Named("Cloud"), {true, false, false, false}},
        {"member of both backgrounds", Named("Shared"), {false, false, true, false}},
        {"member of no set", Named("Ground"), {false, false, false, true}},
        {"no parent", nullptr, {false, false, false, true}},
        {"the cursor", &cursor, {true, false, false, true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pLabel);
        LayerProbe* pProbe = AddProbe(c.m_pParent);
        for (int layer = 0; layer < ParallaxRenderSystem::Layer_Count; ++layer)
            EXPECT_EQ(c.m_InLayer[layer],
                      Holds(pSystem->GetLayerSearch(static_cast<ParallaxRenderSystem::Layer>(layer)), pProbe))
                << "layer " << layer;
        if (!c.m_pParent || c.m_pParent == &cursor)
            continue;
        LightComponent* pLight = AddLight(c.m_pParent);
        // Added twice on purpose: a light already filed must not get a second entry, or it would
        // be counted twice in its layer. The loop below expects exactly one entry in the right
        // layer and none elsewhere.
        pSystem->AddLight(pLight);
        pSystem->AddLight(pLight);
        for (int layer = 0; layer < ParallaxRenderSystem::Layer_Count; ++layer)
        {
            ContainerList<LightComponent*> lights(8);
            pSystem->GetLayerLights(static_cast<ParallaxRenderSystem::Layer>(layer), &lights);
            int entries = 0;
            for (int i = 0; i < lights.GetSize(); ++i)
                entries += lights[i] == pLight ? 1 : 0;
            EXPECT_EQ(c.m_InLayer[layer] ? 1 : 0, entries) << "lights of layer " << layer;
        }
    }
    // Every layer's, background 1 first and the main layer last.
    ContainerList<LightComponent*> all(8);
    pSystem->GetAllLights(&all);
    // Seven cases less the cursor and the parentless one leave five lights: near hill and shared
    // in background 1, then far hill, cloud and ground.
    ASSERT_EQ(5, all.GetSize());
    EXPECT_EQ(Named("NearHill"), all[0]->GetParentResource());
    EXPECT_EQ(Named("Ground"), all[4]->GetParentResource());
    ContainerList<Renderable*> renderables(16);
    pSystem->GetAllRenderables(&renderables);
    // Seven probes give eight entries, because the cursor's is listed in both the sky and the main
    // layer.
    EXPECT_EQ(8, renderables.GetSize());

    // A set gone before its members leaves nothing behind when they are removed.
    LayerProbe* pCloud = m_Probes[2].get();
    // With the set gone, the layer can no longer be worked out from membership, so removal has to
    // find the probe where it was filed. A leftover entry would point at a deleted renderable.
    Unload(m_Sets);
    pSystem->RemoveRenderable(pCloud);
    EXPECT_FALSE(Holds(pSystem->GetLayerSearch(ParallaxRenderSystem::Layer_Sky), pCloud));
    // The cursor's probe must leave the system before its parent is uninitialised and goes out of
    // scope.
    for (auto& pProbe : m_Probes)
        pSystem->RemoveRenderable(pProbe.get());
    cursor.Uninit();
}

TEST_F(ParallaxTest, LayerCamerasFollowTheMainCameraByTheirWeightInXAndYAndTakeItsProjection)
{
    ParallaxEntity* pEntity = LoadDefault();
    ASSERT_NE(nullptr, Install(pEntity));
    ParallaxRenderSystem* pSystem = pEntity->GetParallaxRenderSystem();
    struct Case
    {
        float m_Weight;
        bool m_Orthographic;
    };
    const Case cases[] = {{1.0f, true}, {0.0f, true}, {0.5f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Weight);
        // Written into the entity's data after installation: the system must read the weight anew
        // for each frame, not keep a copy from when it was installed.
        pEntity->GetBg1CameraData()->m_MovementWeight = c.m_Weight;
        Camera* pMain = MainCamera();
        pMain->SetMode(c.m_Orthographic ? Camera::Mode_Orthographic : Camera::Mode_Perspective);
        if (c.m_Orthographic)
            pMain->SetOrthographicDimensions(12.0f, 9.0f);
        else
            pMain->SetFOV(0.7f);
        Matrix world = Math::IdentityMatrix;
        world.SetTranslation(Vector(4.0f, -2.0f, -10.0f));
        pMain->SetWorldMatrix(world);
        Frame();
        Camera* pLayer = pSystem->GetLayerCamera(ParallaxRenderSystem::Layer_Bg1);
        const Vector position = pLayer->GetWorldMatrix().GetTranslation();
        // Only x and y are scaled. At weight 0.5 the main camera's (4, -2, -10) becomes (2, -1,
        // -10). Scaling z too would change the layer's distance and, in perspective, its size.
        EXPECT_EQ(4.0f * c.m_Weight, position.GetX());
        EXPECT_EQ(-2.0f * c.m_Weight, position.GetY());
        EXPECT_EQ(-10.0f, position.GetZ());
        EXPECT_EQ(c.m_Orthographic, pLayer->IsOrthographic());
        if (c.m_Orthographic)
        {
            float width = 0.0f, height = 0.0f;
            pLayer->GetDimensions(&width, &height);
            EXPECT_EQ(12.0f, width);
            EXPECT_EQ(9.0f, height);
        }
        else
        {
            float fov = 0.0f;
            pLayer->GetFOV(&fov);
            EXPECT_EQ(0.7f, fov);
        }
    }
}

TEST_F(ParallaxTest, TheShakeFollowsTheNoiseClockAndIsNoneAtAmountZero)
{
    ParallaxEntity* pEntity = LoadDefault();
    ParallaxRenderSystem* pSystem = Install(pEntity);
    ASSERT_NE(nullptr, pSystem);
    // Weight 1 on both, so the layer camera is the main camera's place plus the shake.
    ParallaxCameraData* pNear = pEntity->GetBg1CameraData();
    ParallaxCameraData* pFar = pEntity->GetBg2CameraData();
    pNear->m_MovementWeight = pFar->m_MovementWeight = 1.0f;
    pNear->m_ShakeAmount = Vector(0.5f, 0.25f, 0.0f);
    pNear->m_ShakeSpeed = pFar->m_ShakeSpeed = Vector(3.0f, 5.0f, 0.0f);
    pFar->m_ShakeAmount = Math::ZeroVector;
    Frame();
    Frame();
    // Two frames of 0.1 s on the shake clock.
    const float t = 0.1f + 0.1f;
    EXPECT_EQ(t, pSystem->GetElapsedNoiseTime());
    // Perlin noise is zero at whole numbers. This makes sure that the sample at 0.2 * 3 = 0.6 is
    // not, since a zero would let the x check pass with no shake at all.
    ASSERT_NE(0.0f, noise1(t * 3.0f));
    const Vector near = pSystem->GetLayerCamera(ParallaxRenderSystem::Layer_Bg1)->GetWorldMatrix().GetTranslation();
    EXPECT_EQ(0.5f * noise1(t * 3.0f), near.GetX());
    EXPECT_EQ(0.25f * noise1(t * 5.0f), near.GetY());
    const Vector far = pSystem->GetLayerCamera(ParallaxRenderSystem::Layer_Bg2)->GetWorldMatrix().GetTranslation();
    // The far layer has the same speed as the near one, so only its zero amount can keep it still.
    EXPECT_EQ(0.0f, far.GetX());
    EXPECT_EQ(0.0f, far.GetY());
}

TEST_F(ParallaxTest, EnabledLayersAreDrawnBackToFrontAndAllButTheLastEndWithAnInnerFinish)
{
    ParallaxEntity* pEntity = LoadDefault();
    LayerProbe* pSky = AddProbe(Named("Cloud"));
    LayerProbe* pFar = AddProbe(Named("FarHill"));
    LayerProbe* pNear = AddProbe(Named("NearHill"));
    LayerProbe* pMain = AddProbe(Named("Ground"));
    // Filed by layer as they move onto the parallax system.
    ASSERT_NE(nullptr, Install(pEntity));
    // Indexed by layer, from the sky at the back to the main layer in front, as are the arrays in
    // the cases below.
    const LayerProbe* probes[ParallaxRenderSystem::Layer_Count] = {pSky, pFar, pNear, pMain};
    Matrix world = Math::IdentityMatrix;
    world.SetTranslation(Vector(10.0f, 0.0f, -10.0f));
    MainCamera()->SetWorldMatrix(world);

    struct Case
    {
        const char* m_pLabel;
        bool m_Enabled[ParallaxRenderSystem::Layer_Count];
        /// Drawing position of each layer (-1: not drawn) and the last one drawn.
        int m_Order[ParallaxRenderSystem::Layer_Count];
        int m_Last;
    };
    const Case cases[] = {
        {"all four", {true, true, true, true}, {0, 1, 2, 3}, ParallaxRenderSystem::Layer_Main},
        {"background 1 alone", {false, false, true, false}, {-1, -1, 0, -1}, ParallaxRenderSystem::Layer_Bg1},
        {"sky and background 2", {true, true, false, false}, {0, 1, -1, -1}, ParallaxRenderSystem::Layer_Bg2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pLabel);
        m_RenderSky.SetValue(c.m_Enabled[0]);
        m_RenderBg2.SetValue(c.m_Enabled[1]);
        m_RenderBg1.SetValue(c.m_Enabled[2]);
        m_RenderMain.SetValue(c.m_Enabled[3]);
        for (auto& pProbe : m_Probes)
            pProbe->m_Visits.clear();
        // Taken before drawing, so that each layer's recorded frame number gives its place in the
        // order. With all four on, the sky is seen at start and the main layer at start + 3.
        const int start = m_pRenderer->GetCurrentFrameNumber();
        Frame();
        int drawn = 0;
        for (int layer = 0; layer < ParallaxRenderSystem::Layer_Count; ++layer)
        {
            SCOPED_TRACE(layer);
            const LayerProbe* pProbe = probes[layer];
            if (c.m_Order[layer] < 0)
            {
                EXPECT_TRUE(pProbe->m_Visits.empty());
                continue;
            }
            ++drawn;
            ASSERT_EQ(1u, pProbe->m_Visits.size());
            const LayerProbe::Visit& visit = pProbe->m_Visits[0];
            // Each layer drawn before the last is finished without presenting, which counts a frame.
            EXPECT_EQ(start + c.m_Order[layer], visit.m_Frame);
            EXPECT_EQ(layer == c.m_Last, visit.m_Last);
            if (visit.m_Last)
            {
                // Only the last layer's probe can tell. Background 1 drawn alone is both first and
                // last and keeps colour writes on; in the other two cases the last layer comes
                // after others and must not.
                EXPECT_EQ(c.m_Order[layer] == 0, visit.m_First);
            }
            // Each layer is searched and drawn with its own camera: weights 0.5, 0.2, 0 and 1.
            const float expectedX[ParallaxRenderSystem::Layer_Count] = {0.0f, 2.0f, 5.0f, 10.0f};
            // With the main camera at x = 10, background 2 stands at 10 * 0.2 = 2. That weight is
            // not exact in binary, hence the tolerant comparison.
            EXPECT_FLOAT_EQ(expectedX[layer], visit.m_Camera.GetX());
        }
        // The engine's finish presents the picture.
        EXPECT_EQ(start + drawn, m_pRenderer->GetCurrentFrameNumber());
    }
}

TEST_F(ParallaxTest, WithoutAViewportNothingIsDrawn)
{
    ParallaxEntity* pEntity = LoadDefault();
    LayerProbe* pMain = AddProbe(Named("Ground"));
    ParallaxRenderSystem* pSystem = Install(pEntity);
    ASSERT_NE(nullptr, pSystem);
    pSystem->RemoveViewport("MainViewport");
    const int start = m_pRenderer->GetCurrentFrameNumber();
    // Called directly, because Frame takes the camera from the viewport that was just removed. The
    // early return must also leave the frame count and the shake clock untouched.
    pSystem->StartFrame();
    EXPECT_TRUE(pMain->m_Visits.empty());
    EXPECT_EQ(start, m_pRenderer->GetCurrentFrameNumber());
    EXPECT_EQ(0.0f, pSystem->GetElapsedNoiseTime());
}

TEST_F(ParallaxTest, InstallingMovesEverythingOverAndUnbindGivesItAllBack)
{
    ParallaxEntity* pEntity = LoadDefault();
    for (const char* pName : {"NearHill", "FarHill", "Cloud", "Ground"})
    {
        AddProbe(Named(pName));
        // Everything is registered with the default system before the install, so the checks below
        // test the move and not the filing of new arrivals.
        m_pSystem->AddLight(AddLight(Named(pName)));
    }
    ContainerList<Renderable*> renderables(8);
    ContainerList<LightComponent*> lights(8);
    EXPECT_EQ(nullptr, pEntity->GetParallaxRenderSystem());
    // The camera behaviours move with the main viewport: its camera is taken over where it stands.
    Matrix world = Math::IdentityMatrix;
    world.SetTranslation(Vector(3.0f, 1.0f, -10.0f));
    MainCamera()->SetWorldMatrix(world);

    ParallaxRenderSystem* pSystem = Install(pEntity);
    ASSERT_NE(nullptr, pSystem);
    EXPECT_EQ(pSystem, RenderSystem::Instance());
    EXPECT_EQ(m_pSystem, pEntity->GetOldRenderSystem());
    EXPECT_EQ(m_pRenderer, pSystem->GetRenderer());
    EXPECT_NE(nullptr, pSystem->GetViewport("MainViewport"));
    EXPECT_EQ(3.0f, MainCamera()->GetWorldMatrix().GetTranslation().GetX());
    // A second viewport of the same name must be refused with an assertion and leave the moved one
    // alone, so the count below stays at one.
    pSystem->AddViewport("MainViewport");
    ExpectAssert("Viewport MainViewport already exists in ParallaxRenderSystem");
    ContainerList<IViewport*> viewports(4);
    pSystem->GetViewports(&viewports);
    EXPECT_EQ(1, viewports.GetSize());
    m_pSystem->GetRenderables(&renderables);
    m_pSystem->GetLights(&lights);
    // Moved, not copied: nothing may remain with the default system while the parallax one is
    // active.
    EXPECT_EQ(0, renderables.GetSize());
    EXPECT_EQ(0, lights.GetSize());
    EXPECT_TRUE(Holds(pSystem->GetLayerSearch(ParallaxRenderSystem::Layer_Bg1), m_Probes[0].get()));
    EXPECT_TRUE(Holds(pSystem->GetLayerSearch(ParallaxRenderSystem::Layer_Main), m_Probes[3].get()));
    pSystem->GetAllLights(&lights);
    EXPECT_EQ(4, lights.GetSize());
    // The list still holds the four lights read from the layers. Emptied here, it lets the count
    // after Unbind speak for the default system alone.
    lights.Clear();
    // A later update installs nothing more.
    pEntity->RenderSafeUpdate();
    EXPECT_EQ(pSystem, pEntity->GetParallaxRenderSystem());

    // Moved again while the parallax system owns the viewport, so that -2 after Unbind can only
    // come from the camera being carried back, not from the old place at 3.
    world.SetTranslation(Vector(-2.0f, 1.0f, -10.0f));
    MainCamera()->SetWorldMatrix(world);
    pEntity->Unbind();
    EXPECT_EQ(m_pSystem, RenderSystem::Instance());
    EXPECT_EQ(-2.0f, MainCamera()->GetWorldMatrix().GetTranslation().GetX());
    EXPECT_EQ(nullptr, pEntity->GetParallaxRenderSystem());
    m_pSystem->GetRenderables(&renderables);
    m_pSystem->GetLights(&lights);
    EXPECT_EQ(4, renderables.GetSize());
    ASSERT_EQ(4, lights.GetSize());
    // The lights come back layer by layer, background 1 first and the main layer last, the same
    // order GetAllLights gives.
    EXPECT_EQ(Named("NearHill"), lights[0]->GetParentResource());
    EXPECT_EQ(Named("Ground"), lights[3]->GetParentResource());
    // TearDown unbinds every entity in m_Entities, so the Unbind above is paired with a new Bind.
    pEntity->Bind();
}

TEST_F(ParallaxTest, ALayersFogFollowsItsFogEntityAndOneThatArrivesLaterIsPickedUp)
{
    // The two announcements that make the entity look for fogs again. They are sent on different
    // channels, so each gets a round with a fresh scene.
    enum Arrival
    {
        Arrival_PackageLoaded,
        Arrival_EntityReloaded,
    };
    RealtimePreviewResource::Register();
    RealtimePreviewSystem::Instance()->Init();
    m_UsesToolsLink = true;
    for (Arrival arrival : {Arrival_PackageLoaded, Arrival_EntityReloaded})
    {
        SCOPED_TRACE(arrival == Arrival_PackageLoaded ? "PackageLoaded" : "EntityReloaded");
        // The near set names a fog that is not loaded yet.
        Load(DefaultParallaxText() + MarkerText(kNearHillId, "NearHill"), DefaultSetsText());
        ParallaxEntity* pEntity = ParallaxEntity::GetInstance();
        ParallaxRenderSystem* pSystem = Install(pEntity);
        ASSERT_NE(nullptr, pSystem);
        pEntity->RenderSafeUpdate();
        const float farClip = pSystem->GetLayerCamera(ParallaxRenderSystem::Layer_Bg1)->GetFarClipPlane();
        EXPECT_EQ(FogComponent::Type_None, pSystem->GetLayerFog(ParallaxRenderSystem::Layer_Bg1).type);
        // An unfogged layer still has a usable description: no fog type, and an end distance at
        // the layer camera's far plane.
        EXPECT_EQ(farClip, pSystem->GetLayerFog(ParallaxRenderSystem::Layer_Bg1).endDistance);

        Load(FogText(kNearFogId, "NearFog", 10.0f, 40.0f));
        pEntity->RenderSafeUpdate();
        // Unheard, the layer keeps no fog.
        EXPECT_EQ(FogComponent::Type_None, pSystem->GetLayerFog(ParallaxRenderSystem::Layer_Bg1).type);
        if (arrival == Arrival_PackageLoaded)
            ResourceSystem::Instance()->GetChannel()->SendEvent(ArgList("PackageLoaded", "SampleCourse", "G"));
        else
        {
            // The event carries a handle, not the entity. The scope holds a reference to it while
            // the event is sent.
            ResourceHandleScope fog(Named("NearFog"));
            RealtimePreviewSystem::Instance()->GetChannel()->SendEvent(ArgList("EntityReloaded", fog.GetHandle()));
        }
        // The event does not change the layer by itself; the fog is looked up in the render-safe
        // update that follows it.
        pEntity->RenderSafeUpdate();
        const FogComponent::Desc& fog = pSystem->GetLayerFog(ParallaxRenderSystem::Layer_Bg1);
        EXPECT_EQ(FogComponent::Type_Linear, fog.type);
        EXPECT_EQ(10.0f, fog.startDistance);
        EXPECT_EQ(40.0f, fog.endDistance);
        // The other layers' sets hold no fog.
        EXPECT_EQ(FogComponent::Type_None, pSystem->GetLayerFog(ParallaxRenderSystem::Layer_Sky).type);

        // A fade shows in the layer at the next update.
        FogEntity* pFog = dynamic_cast<FogEntity*>(Named("NearFog"));
        pFog->Interpolate(0.0f, 0, 0, 255, 5.0f, 20.0f);
        // The fade takes hold in the fog entity's own Tick, and the parallax entity then copies
        // the result into the layer. Without the Tick the layer would have no new end distance to
        // pick up.
        pFog->Tick(0.1f);
        pEntity->RenderSafeUpdate();
        EXPECT_EQ(20.0f, pSystem->GetLayerFog(ParallaxRenderSystem::Layer_Bg1).endDistance);
        // The second round loads the same ids again, so nothing of this round may remain. Entities
        // go first, as in TearDown.
        Unload(m_Entities);
        Unload(m_Sets);
    }
}

TEST_F(ParallaxTest, ASetsPackageUnloadedBeforeTheNextUpdateLeavesTheLayerUnfogged)
{
    ParallaxEntity* pEntity = LoadDefault();
    ParallaxRenderSystem* pSystem = Install(pEntity);
    ASSERT_NE(nullptr, pSystem);
    pEntity->RenderSafeUpdate();
    ASSERT_EQ(FogComponent::Type_Linear, pSystem->GetLayerFog(ParallaxRenderSystem::Layer_Bg1).type);
    // Kept as a raw pointer with no reference of its own, so that the count checked below is not
    // raised by the test.
    ResourceHandle* pFogHandle = pEntity->GetBg1CameraData()->m_pFogHandle;
    ASSERT_NE(nullptr, pFogHandle);

    // The near set's package goes: the set and its fog entity, between two updates.
    Entity* pFog = Named("NearFog");
    for (std::vector<ResourceSet*>::iterator it = m_Sets.begin(); it != m_Sets.end(); ++it)
        if (std::strcmp((*it)->GetName(), "NearSet") == 0)
        {
            // The same steps as Unload, for one set. It is also erased from m_Sets, so TearDown
            // does not delete it twice, and the loop stops there because erasing invalidates the
            // iterator.
            ResourceSystem::Instance()->RemoveResource(*it);
            (*it)->Uninit();
            delete *it;
            m_Sets.erase(it);
            break;
        }
    pFog->Unbind();
    ResourceSystem::Instance()->RemoveResource(pFog);
    pFog->Uninit();
    delete pFog;
    // Taken off the list for the same reason: TearDown would otherwise unbind and delete the fog
    // again.
    m_Entities.erase(std::find(m_Entities.begin(), m_Entities.end(), pFog));

    // The entity's own reference keeps the handle, now of nothing.
    EXPECT_EQ(1u, pFogHandle->GetRefCount());
    EXPECT_EQ(nullptr, pFogHandle->m_pResource);
    // No event announces the loss, so the update itself has to notice that the handle is empty and
    // reset the layer, instead of reading fog values from a deleted entity.
    pEntity->RenderSafeUpdate();
    EXPECT_EQ(FogComponent::Type_None, pSystem->GetLayerFog(ParallaxRenderSystem::Layer_Bg1).type);
}
