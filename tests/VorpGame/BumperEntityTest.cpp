// The bumper loaded from level text over the anim-tree tests' three-bone model: who counts as a hit
// (contacts fed to its trigger's queue), the light's flash and its timing, the spring's tree, the
// channel methods, the kind names and the asserts of a spring without a skeleton.
#include "VorpGame/BumperEntity.h"
#include "Tools/Engine/Anim/AnimTreeComponent.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Physics/TriggerComponent.h"
#include "VorpGame/CharacterEntity.h"
#include "tests/Support/AssertCapture.h"
#include "tests/VorpGame/LevelEntityTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace LevelText;

namespace
{
const char kBumperId[] = "00000000-0000-0000-0000-000000000b01";
const char kLightId[] = "00000000-0000-0000-0000-000000000b02";
const char kHeroId[] = "00000000-0000-0000-0000-000000000b03";
const char kNPCId[] = "00000000-0000-0000-0000-000000000b04";
const char kPropId[] = "00000000-0000-0000-0000-000000000b05";
const char kNoLight[] = "00000000-0000-0000-0000-000000000000";

/// "BumperHit" heard on the bumper's channel.
struct HitLog
{
    struct Hit
    {
        std::string m_Kind;
        int m_Velocity;
    };
    static ArgSig Sig()
    {
        ArgSig sig("BumperHit");
        sig.AddResourceHandle();
        sig.AddString();
        sig.AddInt();
        return sig;
    }
    void OnEvent(const ArgList& list) { m_Hits.push_back({list.GetString(1), list.GetInt(2)}); }
    std::vector<Hit> m_Hits;
};

class BumperEntityTest : public LevelWorldTest
{
protected:
    void SetUp() override
    {
        LevelWorldTest::SetUp();
        BumperEntity::Register();
    }

    void TearDown() override
    {
        if (m_pBumper)
            m_pBumper->GetChannel()->RemoveEventListener(m_Map);
        LevelWorldTest::TearDown();
    }

    /// A hero, an NPC, a bodiless prop standing in for the light, then the bumper of `pKind`.
    BumperEntity* LoadBumper(const char* pKind, const char* pLightId, const char* pTree = "",
                             bool beginAnimated = false)
    {
        std::string components = ModelText() + ComponentHead("AnimTreeComponentData", "AnimTreeComponent") +
                                 "</_Object>\n" + ComponentHead("TriggerComponentData", "TriggerComponent") +
                                 "</_Object>\n";
        std::string fields = Field("BeginAnimated", "System.Boolean", beginAnimated ? "true" : "false");
        if (pTree[0])
            fields += "<_Object name=\"AnimTreeAsset\" type=\"QN.Utility.Util.IntermediateAsset\">" +
                      std::string(pTree) + "</_Object>\n";
        fields += Field("BType", "System.Enum", pKind) + Field("PointLight", "System.Guid", pLightId) +
                  Field("Velocity", "System.Int32", "12") + MatrixField("WorldMatrix", "1 0 0  0 1 0  0 0 1  0 0 0");
        const std::string scene = FarCharacterText(kHeroId, "Hero", "Human") + FarCharacterText(kNPCId, "NPC", "AI") +
                                  EntityText("ModelEntityData", kPropId, "Lamp", "",
                                             MatrixField("WorldMatrix", "1 0 0  0 1 0  0 0 1  0 0 0")) +
                                  EntityText("BumperEntityData", kBumperId, "Bumper", components, fields);
        m_pBumper = dynamic_cast<BumperEntity*>(Load(scene));
        if (m_pBumper)
            m_pBumper->GetChannel()->AddEventListener(m_Map);
        m_pLamp = m_Loaded.size() > 2 ? m_Loaded[2] : nullptr;
        if (m_pLamp)
            m_pLamp->Enable(false);
        return m_pBumper;
    }

    TriggerComponent* Trigger() { return dynamic_cast<TriggerComponent*>(m_pBumper->GetComponent("TriggerComponent")); }

    /// One tick of `dt` with the loaded entity `index` touching the bumper (none: -1), events delivered.
    void Tick(float dt, int toucher = -1)
    {
        if (toucher >= 0)
        {
            ResourceHandleScope handle(m_Loaded[toucher]);
            Trigger()->AddToIntersectingQueue(handle.GetHandle());
        }
        m_pBumper->Tick(dt);
        ResourceSystem::Instance()->FlushChannelQueue();
    }

    static constexpr int kHero = 0;
    static constexpr int kNPC = 1;
    static constexpr int kLamp = 2;

    BumperEntity* m_pBumper = nullptr;
    Entity* m_pLamp = nullptr;
    HitLog m_Log;
    EventMap<HitLog> m_Map{HitLog::Sig(), &m_Log, &HitLog::OnEvent};
    ResourceHandle* m_pSelf = nullptr;
};

TEST_F(BumperEntityTest, OnlyAHumanCharacterHitsAndEveryHitIsQueued)
{
    ASSERT_NE(nullptr, LoadBumper("Bumper", kNoLight));
    EXPECT_EQ(Bumper, m_pBumper->GetBumperType());
    EXPECT_EQ(nullptr, m_pBumper->GetPointLightHandle());
    // An NPC and a plain entity (as a projectile is) pass through unheard.
    Tick(kStep, kNPC);
    Tick(kStep);
    Tick(kStep, kLamp);
    Tick(kStep);
    EXPECT_TRUE(m_Log.m_Hits.empty());
    EXPECT_FALSE(m_pBumper->IsFlashing());
    // Without a light each entry of the hero is still a hit.
    for (int i = 0; i < 3; ++i)
    {
        Tick(kStep, kHero);
        Tick(kStep);
    }
    ASSERT_EQ(3u, m_Log.m_Hits.size());
    // The flash of a bumper without a light never needs ending.
    for (const HitLog::Hit& hit : m_Log.m_Hits)
    {
        EXPECT_EQ("Bumper", hit.m_Kind);
        EXPECT_EQ(12, hit.m_Velocity);
    }
    EXPECT_TRUE(m_pBumper->IsFlashing());
}

TEST_F(BumperEntityTest, TwoHitsATenthApartKeepTheLightOnUntilAFlashAfterTheSecond)
{
    ASSERT_NE(nullptr, LoadBumper("Bumper", kPropId));
    ASSERT_NE(nullptr, m_pBumper->GetPointLightHandle());
    const float dt = 0.025f;
    Tick(dt, kHero);
    EXPECT_TRUE(m_pLamp->IsEnabled());
    // The hero leaves and comes back 0.1 s after the first hit.
    for (int frame = 1; frame < 4; ++frame)
        Tick(dt);
    Tick(dt, kHero);
    ASSERT_EQ(2u, m_Log.m_Hits.size());
    // On through 0.125 s after the second hit (past 0.15 s after the first)...
    for (int frame = 1; frame <= 5; ++frame)
    {
        SCOPED_TRACE(frame);
        Tick(dt);
        EXPECT_TRUE(m_pLamp->IsEnabled());
    }
    // ...and off within one frame of 0.15 s.
    Tick(dt);
    Tick(dt);
    EXPECT_FALSE(m_pLamp->IsEnabled());
    EXPECT_FALSE(m_pBumper->IsFlashing());
}

TEST_F(BumperEntityTest, ALightThatIsNotLoadedIsSkippedAndTheHitStillCounts)
{
    // Point lights are no level type, so an id naming one never loads.
    ASSERT_NE(nullptr, LoadBumper("Bumper", "00000000-0000-0000-0000-000000000bff"));
    ASSERT_NE(nullptr, m_pBumper->GetPointLightHandle());
    Tick(kStep, kHero);
    EXPECT_TRUE(m_pBumper->IsFlashing());
    for (int frame = 0; frame < 12; ++frame)
        Tick(kStep);
    EXPECT_FALSE(m_pBumper->IsFlashing());
    ASSERT_EQ(1u, m_Log.m_Hits.size());
}

TEST_F(BumperEntityTest, ASpringReplaysItsTreeOnEachHitAndTheMethodsDriveIt)
{
    LoadNamedTree("Walk");
    LoadNamedTree("Stroll");
    ASSERT_NE(nullptr, LoadBumper("Spring", kNoLight, "Walk.animtree"));
    AnimTreeComponent* pTrees = m_pBumper->GetAnimTreeComponent();
    ASSERT_NE(nullptr, pTrees);
    EXPECT_STREQ("Walk", m_pBumper->GetAnimTreeName());
    EXPECT_FALSE(pTrees->IsAnimTreePlaying());
    Tick(kStep, kHero);
    ASSERT_EQ(1u, m_Log.m_Hits.size());
    EXPECT_EQ("Spring", m_Log.m_Hits[0].m_Kind);
    EXPECT_EQ(12, m_Log.m_Hits[0].m_Velocity);
    EXPECT_FALSE(m_pBumper->IsFlashing());
    EXPECT_TRUE(pTrees->IsAnimTreePlaying("Walk"));
    m_pBumper->PostTick(0.25f);
    EXPECT_FLOAT_EQ(0.25f, pTrees->GetAnimTreeCurrentTime("Walk"));
    // The next entry starts the tree again from its beginning.
    Tick(kStep);
    Tick(kStep, kHero);
    EXPECT_EQ(2u, m_Log.m_Hits.size());
    m_pBumper->PostTick(0.0f);
    EXPECT_FLOAT_EQ(0.0f, pTrees->GetAnimTreeCurrentTime("Walk"));

    Channel* pChannel = m_pBumper->GetChannel();
    pChannel->ExecuteMethod(ArgList("Stop", m_pSelf));
    EXPECT_FALSE(pTrees->IsAnimTreePlaying());
    ResourceHandle* pStroll = Handle("Stroll.animtree");
    pChannel->ExecuteMethod(ArgList("PlayAnimtree", m_pSelf, pStroll));
    EXPECT_EQ(pStroll, m_pBumper->GetAnimTreeResourceHandle());
    EXPECT_TRUE(pTrees->IsAnimTreePlaying("Stroll"));
    pChannel->ExecuteMethod(ArgList("Play", m_pSelf));
    EXPECT_TRUE(pTrees->IsAnimTreePlaying("Stroll"));
    // A null tree stops the current one and leaves none.
    ResourceHandle* pNone = nullptr;
    pChannel->ExecuteMethod(ArgList("PlayAnimtree", m_pSelf, pNone));
    EXPECT_EQ(nullptr, m_pBumper->GetAnimTreeResourceHandle());
    EXPECT_FALSE(pTrees->IsAnimTreePlaying());
    pChannel->ExecuteMethod(ArgList("Play", m_pSelf));
    EXPECT_FALSE(pTrees->IsAnimTreePlaying());
}

TEST_F(BumperEntityTest, BeginAnimatedShowsTheTreesFirstPoseAtBind)
{
    LoadNamedTree("Walk");
    ASSERT_NE(nullptr, LoadBumper("Spring", kNoLight, "Walk.animtree", true));
    EXPECT_TRUE(m_pBumper->GetAnimTreeComponent()->IsAnimTreePlaying("Walk"));
    // The tree's root motion moves the spring as it resolves.
    m_pBumper->PostTick(0.25f);
    m_pBumper->Resolve();
    EXPECT_GT(m_pBumper->GetWorldMatrix()->GetTranslation().GetX(), 0.1f);
}

TEST_F(BumperEntityTest, ASpringWithoutASkeletonAssertsAtBindAndPlaysNothing)
{
    LoadNamedTree("Walk");
    LoadModel(0);
    ASSERT_NE(nullptr, LoadBumper("Spring", kNoLight, "Walk.animtree"));
    ExpectAssert("does not have a valid skeleton - can't be used as an animated model.");
    Tick(kStep, kHero);
    ExpectAssert("which does not have a skeleton.");
    EXPECT_FALSE(m_pBumper->GetAnimTreeComponent()->IsAnimTreePlaying());
    // The hit still reaches the scripts.
    EXPECT_EQ(1u, m_Log.m_Hits.size());
}

class BumperTypeTest : public AssertCaptureTest
{
};

TEST_F(BumperTypeTest, KindNamesParseExactlyAndAnythingElseIsABumper)
{
    EXPECT_EQ(Bumper, BumperEntity::BumperTypeFromString("Bumper"));
    EXPECT_EQ(Spring, BumperEntity::BumperTypeFromString("Spring"));
    EXPECT_EQ(Bumper, BumperEntity::BumperTypeFromString("spring"));
    ExpectAssert("Invalid Bumper Type spring, defaulting to Bumper");
    EXPECT_EQ(Bumper, BumperEntity::BumperTypeFromString(nullptr));
    ExpectAssert("Invalid Bumper Type");
}
} // namespace
