// The level's progress entities loaded from level text over a running physics world: collectibles on
// their shared spin clock and their pickup, collections counting members' bits in the registry, and
// checkpoints reporting entries and answering the tools' "LoadCheckpoint". Characters reach the
// triggers through the trigger's queue, as a character proxy reports them.
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceType.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Foundation/DebugHooks.h"
#include "Tools/Engine/Model/Model.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "Tools/Engine/Physics/PhysicsSystem.h"
#include "Tools/Engine/Physics/TriggerComponent.h"
#include "Tools/Engine/ToolsLink/NetworkMessage.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewResource.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewSystem.h"
#include "VorpGame/CharacterEntity.h"
#include "VorpGame/CheckPointEntity.h"
#include "VorpGame/CollectibleEntity.h"
#include "VorpGame/CollectionEntity.h"
#include "VorpGame/ModelEntity.h"
#include "VorpGame/VorpGame.h"
#include "tests/Support/AssertCapture.h"
#include "tests/VorpGame/LevelEntityTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

using namespace LevelText;

namespace
{
// Used both as the engine's frame time in SetUp and as the default for Frame, so sixty frames make
// one second on the spin clock.
constexpr float kStep = 1.0f / 60.0f;
// The fixed ids end in e01 to e33, below the range of Id(n), which begins at e100, so entities of
// both kinds can be loaded together.
const char kHeroId[] = "00000000-0000-0000-0000-000000000e01";
const char kPropId[] = "00000000-0000-0000-0000-000000000e02";
const char kCoinId[] = "00000000-0000-0000-0000-000000000e10";
const char kCollectionId[] = "00000000-0000-0000-0000-000000000e20";

// n is added to 0xe100 and printed in hexadecimal: Id(32) ends in "e120". The text is 36
// characters plus the terminator, which fits the 40.
std::string Id(int n)
{
    char id[40];
    std::snprintf(id, sizeof(id), "00000000-0000-0000-0000-%012x", 0xe100 + n);
    return id;
}

// A box volume of 1 1 1. The two closing tags at the end belong to the volume and to the element
// that ComponentHead opened.
std::string TriggerText()
{
    return ComponentHead("TriggerComponentData", "TriggerComponent") +
           "<_Object name=\"Volume\" type=\"QN.Data.Common.Volume\">\n"
           "<_Object name=\"Shape\" type=\"System.Enum\">Box</_Object>\n"
           "<_Object name=\"Dimensions\" type=\"Microsoft.DirectX.Vector3\">1 1 1</_Object>\n</_Object>\n"
           "</_Object>\n";
}

// The name uses the last six digits of the id, so Id(0) gives "Coin00e100" and 200 coins get
// different names. The last three numbers of the default matrix are the position, which kCoinWorld
// repeats, so the two must change together.
std::string CoinText(const std::string& id, const char* pWorld = "1 0 0  0 1 0  0 0 1  2 1 0")
{
    return EntityText("CollectibleEntityData", id.c_str(), ("Coin" + id.substr(30)).c_str(),
                      TriggerText() + ModelText(),
                      MatrixField("WorldMatrix", pWorld) + Field("CollectibleType", "System.String", "Coin"));
}

/// A collection over `members`; `pGoal` "Partial" reads `total`.
std::string CollectionText(const char* pId, const std::vector<std::string>& members, const char* pGoal = "All",
                           int total = 0, const std::string& more = "")
{
    // The order of the members matters: a member's place in this list decides its bit, and the
    // tests below count on that.
    std::string nodes = "<_Object name=\"Nodes\" type=\"System.Collections.ArrayList\">\n";
    for (const std::string& member : members)
        nodes += "<_Object name=\"Item\" type=\"System.Guid\">" + member + "</_Object>\n";
    nodes += "</_Object>\n";
    std::string fields = nodes + Field("Description", "System.String", "Coins") +
                         Field("GoalPoints", "System.Int32", "250") + Field("CollectionType", "System.Enum", "Coins") +
                         more;
    // A null goal leaves the field out altogether, for the test of a missing goal type. The total
    // is written in either case, so that test can also show it being ignored.
    if (pGoal)
        fields += Field("GoalRequired", "System.Enum", pGoal);
    fields += Field("GoalRequiredTotal", "System.Int32", std::to_string(total));
    return EntityText("CollectionEntityData", pId, (std::string("Collection") + std::string(pId).substr(30)).c_str(),
                      "", fields);
}

// Consecutive ids in rising order, so in a collection made from Ids(0, n) the member Id(i) has
// place i.
std::vector<std::string> Ids(int first, int count)
{
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(Id(first + i));
    return ids;
}

/// Every event of the listened names heard on a channel, with its handle and int arguments.
struct Recorder
{
    struct Event
    {
        std::string m_Name;
        // A bare pointer with no reference taken, so the entity behind it has to stay loaded until
        // the test has looked at it.
        ResourceHandle* m_pHandle;
        std::vector<int> m_Ints;
        std::string m_Text;
        bool m_Bool;
    };
    void OnEvent(const ArgList& list)
    {
        // Argument 0 is read as a handle without a check, so every signature listened to must
        // begin with one. Sig builds them that way.
        Event event{list.GetName(), list.GetResourceHandle(0), {}, "", false};
        for (int i = 1; i < list.GetCount(); ++i)
        {
            // The signature tells the argument types apart. "Updated" with a handle, "Coins", 1, 3
            // and 250 is stored as text "Coins" and ints {1, 3, 250}. A second string or bool
            // would replace the first.
            const std::type_info& type = *list.GetArgSig().GetType(i);
            if (type == typeid(int))
                event.m_Ints.push_back(list.GetInt(i));
            else if (type == typeid(const char*))
                event.m_Text = list.GetString(i);
            else if (type == typeid(bool))
                event.m_Bool = list.GetBool(i);
        }
        m_Events.push_back(event);
    }
    // The channel and signature are remembered because removing the listener later takes an equal
    // map. Listening starts with the call, so events sent while loading are not recorded.
    void Listen(Channel* pChannel, const ArgSig& sig)
    {
        pChannel->AddEventListener(EventMap<Recorder>(sig, this, &Recorder::OnEvent));
        m_Listened.push_back({pChannel, sig});
    }
    // Has to run while the channels still exist, since they are held by bare pointer. TearDown
    // therefore calls it before the entities go.
    void StopListening()
    {
        for (auto& entry : m_Listened)
            entry.first->RemoveEventListener(EventMap<Recorder>(entry.second, this, &Recorder::OnEvent));
        m_Listened.clear();
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const Event& event : m_Events)
            names.push_back(event.m_Name);
        return names;
    }
    std::vector<Event> m_Events;
    std::vector<std::pair<Channel*, ArgSig>> m_Listened;
};

// Puts the leading handle in front, so a call names only the types that follow it. With none
// given, the signature is the handle alone.
ArgSig Sig(const char* pName, std::initializer_list<const std::type_info*> rest = {})
{
    ArgSig sig(pName);
    sig.AddResourceHandle();
    for (const std::type_info* pType : rest)
        sig.AddType(*pType);
    return sig;
}

// Global because the console hook is a plain function pointer and cannot carry an object. The test
// that uses it clears it first.
std::vector<std::string> s_LogLines;
/// The collections' key lines only.
void RecordLine(const char* pText)
{
    // Other console output is dropped, so the test can compare the complete list of lines and
    // their order.
    if (std::strstr(pText, " Key: "))
        s_LogLines.push_back(pText);
}

class ProgressEntityTest : public LevelEntityTest
{
protected:
    void SetUp() override
    {
        LevelEntityTest::SetUp();
        InitWorld();
        // These two settings belong to the engine and would reach later tests, so TearDown puts
        // them back to false and 0.
        Engine::Instance()->TestSetInRenderSafeBlock(true);
        Engine::Instance()->TestSetDeltaSeconds(kStep);
        // Registered before a test loads any text that names these classes.
        ModelComponent::Register();
        PhysicsComponent::Register();
        TriggerComponent::Register();
        ModelEntity::Register();
        CharacterEntity::Register();
        CollectibleEntity::Register();
        CollectionEntity::Register();
        CheckPointEntity::Register();
        // The clock is static and shared by all collectibles, so without this a test would start
        // from wherever the previous one left it.
        CollectibleEntity::TestSetElapsedTime(0.0f);
    }

    void TearDown() override
    {
        // First the listeners, then the entities whose channels they sit on, then the tools link,
        // and the base fixture last.
        m_Recorder.StopListening();
        TearDownEntities();
        if (m_UsesToolsLink)
            RealtimePreviewSystem::Instance()->Uninit();
        Engine::Instance()->TestSetDeltaSeconds(0.0f);
        Engine::Instance()->TestSetInRenderSafeBlock(false);
        LevelEntityTest::TearDown();
    }

    // Placed at x = 20, away from the coin at (2, 1, 0) and the checkpoint at x = 4, so it enters
    // a trigger only when a test calls Touch.
    CharacterEntity* LoadHero()
    {
        const std::string fields =
            Field("CharacterPrefix", "System.String", "Hero") + Field("MaxHP", "System.Single", "3") +
            Field("TraversalPlane", "System.Guid", "00000000-0000-0000-0000-000000000000") +
            MatrixField("WorldMatrix", "1 0 0  0 1 0  0 0 1  20 0 0") + Field("PlayerType", "System.Enum", "Human");
        return dynamic_cast<CharacterEntity*>(Load(EntityText("CharacterEntityData", kHeroId, "Hero", "", fields)));
    }

    // An entity that is not a character, for the cases where a trigger is entered but nothing may
    // happen.
    Entity* LoadProp()
    {
        return Load(EntityText("ModelEntityData", kPropId, "Prop", ModelText(),
                               MatrixField("WorldMatrix", "1 0 0  0 1 0  0 0 1  30 0 0")));
    }

    static void Frame(float dt = kStep) { LevelEntityTest::Frame(dt); }

    /// The entity enters `pTrigger` on the next frame, as a character proxy reports it.
    static void Touch(TriggerComponent* pTrigger, Entity* pEntity)
    {
        // An entry lasts for the next frame only. To stay inside, the entity has to be queued
        // again before each frame; a frame without a call counts as leaving.
        ResourceHandleScope scope(pEntity);
        pTrigger->AddToIntersectingQueue(scope.GetHandle());
    }

    static Channel* EntityTypeChannel() { return ResourceSystem::Instance()->GetResourceType("Entity")->GetChannel(); }

    /// "SetCollectionFlags" from the member, as the entity would send it.
    static void ReportMember(const std::string& id)
    {
        // The handle is made from the id alone, so the member does not have to be loaded, and in
        // these tests the coins of a collection are not. The event goes out on the channel of the
        // Entity type, where it reaches every collection that listens.
        ResourceHandleScope member{ResourceID(id.c_str())};
        EntityTypeChannel()->SendEvent(ArgList("SetCollectionFlags", member.GetHandle()));
    }

    static unsigned int Bits(const CollectionEntity* pCollection, const char* pWord)
    {
        // A missing value returns 0xDEAD and not 0, so a word that was never created cannot pass
        // for one without any bits set.
        RegistryHandle* pHandle = Registry::Instance()->GetHandle(pCollection->GetKeyName(), pWord, false);
        unsigned int bits = 0;
        if (pHandle)
            pHandle->GetValue(&bits);
        return pHandle ? bits : 0xDEADu;
    }

    // The overloads exist for float and bool only. An int or double argument would convert to
    // either equally well and fail to compile as ambiguous.
    static void SetRegistry(const char* pKey, const char* pValue, float value)
    {
        Registry::Instance()->AllocHandle(pKey, pValue)->SetValue(value);
    }
    static void SetRegistry(const char* pKey, const char* pValue, bool value)
    {
        Registry::Instance()->AllocHandle(pKey, pValue)->SetValue(value);
    }

    /// The model's matrix expected after `seconds` of spin at `speed` turns a second.
    static Matrix Spun(float seconds, float speed, const Matrix& world)
    {
        // Seconds times speed is the number of turns: 1 second at 0.5 is half a turn, or pi
        // radians. The order in the product matters, because the placement lies off the y axis and
        // swapping the factors gives a different matrix.
        Matrix spin, placed;
        Math::RotationY(&spin, seconds * 6.28318530718f * speed);
        Math::Multiply(&placed, spin, world);
        return placed;
    }

    static void ExpectMatrixNear(const Matrix& expected, const Matrix& actual, float tolerance = 1e-4f)
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(expected.matrix[r][c], actual.matrix[r][c], tolerance) << r << "," << c;
    }

    // This is the drawn model's matrix, which carries the spin, and not the entity's, which does
    // not. The reference is to the live matrix, so its value changes with the next frame.
    static const Matrix& ModelMatrix(Entity* pCoin)
    {
        ModelComponent* pModel = dynamic_cast<ModelComponent*>(pCoin->GetComponent("ModelComponent"));
        return *pModel->GetModel()->GetWorldMatrix();
    }

    void StartToolsLink()
    {
        RealtimePreviewResource::Register();
        RealtimePreviewSystem::Instance()->Init();
        // Tells TearDown to shut the link down again; tests that never call this leave the system
        // alone.
        m_UsesToolsLink = true;
    }

    Recorder m_Recorder;
    bool m_UsesToolsLink = false;
};

const Matrix kCoinWorld(Vector(2.0f, 1.0f, 0.0f));
} // namespace

// The 200 coins make a clock advanced by each of them obvious: one frame would then add 200 / 60,
// or 3.33 seconds, instead of 1/60.
TEST_F(ProgressEntityTest, CollectiblesTurnHalfATurnASecondInStepOnAClockThatAdvancesOnceAFrame)
{
    std::string coins;
    for (int i = 0; i < 200; ++i)
        coins += CoinText(Id(i));
    const std::vector<Entity*> loaded = LoadAll(coins, 200);
    ASSERT_EQ(200u, loaded.size());
    ExpectNoAssert();

    // Whatever the number of collectibles, one frame's time a frame.
    Frame(kStep);
    // Exact, since a single step is added to 0. After sixty additions rounding has built up, so
    // the later check allows a tolerance.
    EXPECT_EQ(kStep, CollectibleEntity::GetElapsedTime());
    for (int i = 1; i < 60; ++i)
        Frame(kStep);
    EXPECT_NEAR(1.0f, CollectibleEntity::GetElapsedTime(), 1e-5f);
    // Half a turn after a second, the same for every collectible.
    ExpectMatrixNear(Spun(1.0f, 0.5f, kCoinWorld), ModelMatrix(loaded[0]));
    // Exact equality between the first and last coin, which holds only if all of them read the
    // same clock value within a frame.
    EXPECT_TRUE(ModelMatrix(loaded[0]) == ModelMatrix(loaded[199]));
    // The placement stays the unspun one.
    EXPECT_TRUE(kCoinWorld == *loaded[0]->GetWorldMatrix());
}

TEST_F(ProgressEntityTest, TheClockWrapsAt600SecondsWithoutAJumpOnlyForSpeedsOfWholeTurns)
{
    struct Case
    {
        float m_Speed;
        bool m_Jumps;
    };
    // 600 x 0.5 is 300 whole turns; 600 x 0.123 is 73.8.
    const Case cases[] = {{0.5f, false}, {0.123f, true}};
    // One coin serves both speeds. The registry value is changed while it is loaded, so the test
    // also depends on the speed being picked up afterwards.
    Entity* pCoin = LoadAll(CoinText(Id(0)), 1)[0];
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Speed);
        SetRegistry("GameData\\Shared\\Coins", "RotateSpeed", c.m_Speed);
        // 599.95 + 0.1 passes 600 and leaves 0.05 on the clock, so a single frame crosses the
        // wrap.
        CollectibleEntity::TestSetElapsedTime(599.95f);
        Frame(0.1f);
        // Just above 0 again.
        EXPECT_NEAR(0.05f, CollectibleEntity::GetElapsedTime(), 1e-3f);
        ExpectMatrixNear(Spun(CollectibleEntity::GetElapsedTime(), c.m_Speed, kCoinWorld), ModelMatrix(pCoin));
        // Where the coin would be at 600.05 if the clock had simply run on; the distance from the
        // actual matrix is the visible jump.
        const Matrix unwrapped = Spun(600.0f + CollectibleEntity::GetElapsedTime(), c.m_Speed, kCoinWorld);
        // Two entries that hold the cosine and sine of the turn. At 0.123 turns a second the wrap
        // drops a fraction of 0.8 turn and they differ by about 1.6 in total. At 0.5 only float
        // rounding remains, on an angle near 1885 radians.
        const float jump = std::fabs(unwrapped.matrix[0][0] - ModelMatrix(pCoin).matrix[0][0]) +
                           std::fabs(unwrapped.matrix[0][2] - ModelMatrix(pCoin).matrix[0][2]);
        if (c.m_Jumps)
            EXPECT_GT(jump, 0.1f);
        else
            EXPECT_LT(jump, 1e-2f);
    }
}

TEST_F(ProgressEntityTest, RandomizeAddsEachCollectiblesFixedPhaseOfWholeMilliseconds)
{
    // The same seed is used twice: once to draw the expected phases here, once for the load. This
    // works only while each coin draws one number, in load order, and nothing else calls rand in
    // between.
    std::srand(103);
    // The cast from double to float is written out because the phases are compared for exact
    // equality below. The values run from 0.000 to 0.999.
    const float first = static_cast<float>((std::rand() % 1000) / 1000.0);
    const float second = static_cast<float>((std::rand() % 1000) / 1000.0);
    std::srand(103);
    const std::vector<Entity*> coins = LoadAll(CoinText(Id(0)) + CoinText(Id(1)), 2);
    ASSERT_EQ(2u, coins.size());
    CollectibleEntity* pA = static_cast<CollectibleEntity*>(coins[0]);
    CollectibleEntity* pB = static_cast<CollectibleEntity*>(coins[1]);
    EXPECT_EQ(first, pA->GetElapsedTimeOffset());
    EXPECT_EQ(second, pB->GetElapsedTimeOffset());
    // With equal phases the two coins would match even when randomised, and the last check of the
    // loop would fail for the wrong reason.
    ASSERT_NE(first, second);
    for (bool randomize : {false, true})
    {
        SCOPED_TRACE(randomize);
        SetRegistry("GameData\\Shared\\Coins", "Randomize", randomize);
        // Set back to 2 for each pass, so both read the clock at 2.25. With the setting on, the
        // first coin stands at 2.25 + first and the second at 2.25 + second.
        CollectibleEntity::TestSetElapsedTime(2.0f);
        Frame(0.25f);
        const float clock = CollectibleEntity::GetElapsedTime();
        ExpectMatrixNear(Spun(randomize ? clock + first : clock, 0.5f, kCoinWorld), ModelMatrix(pA));
        ExpectMatrixNear(Spun(randomize ? clock + second : clock, 0.5f, kCoinWorld), ModelMatrix(pB));
        EXPECT_EQ(!randomize, ModelMatrix(pA) == ModelMatrix(pB));
    }
}

TEST_F(ProgressEntityTest, ACharacterPicksTheCollectibleUpOnceAndItStaysOffWhileOtherEntitiesDoNothing)
{
    CharacterEntity* pHero = LoadHero();
    Entity* pProp = LoadProp();
    CollectibleEntity* pCoin = dynamic_cast<CollectibleEntity*>(Load(CoinText(kCoinId)));
    ASSERT_NE(nullptr, pHero);
    ASSERT_NE(nullptr, pProp);
    ASSERT_NE(nullptr, pCoin);
    ExpectNoAssert();
    Channel* pChannel = pCoin->GetChannel();
    // All three are heard on the coin's own channel and in one recorder, so that their relative
    // order can be checked as well as their number.
    m_Recorder.Listen(pChannel, Sig("SetCollectionFlags"));
    m_Recorder.Listen(pChannel, Sig("CollectibleCollected"));
    m_Recorder.Listen(pChannel, Sig("CollectibleCollected2", {&typeid(const char*)}));
    TriggerComponent* pTrigger = dynamic_cast<TriggerComponent*>(pCoin->GetComponent("TriggerComponent"));
    ASSERT_NE(nullptr, pTrigger);

    // The trigger receives the prop just as it receives the hero below, so the difference in
    // outcome comes from the collectible's own test of the entity.
    Touch(pTrigger, pProp);
    Frame();
    EXPECT_TRUE(m_Recorder.m_Events.empty());
    EXPECT_TRUE(pCoin->IsEnabled());
    EXPECT_FALSE(pCoin->IsCollected());

    Touch(pTrigger, pHero);
    Frame();
    // The collection is told first, before the two announcements of the pickup. The order is part
    // of the check.
    ASSERT_EQ((std::vector<std::string>{"SetCollectionFlags", "CollectibleCollected", "CollectibleCollected2"}),
              m_Recorder.Names());
    for (const Recorder::Event& event : m_Recorder.m_Events)
        EXPECT_EQ(pCoin, event.m_pHandle->m_pResource) << event.m_Name;
    EXPECT_EQ("Coin", m_Recorder.m_Events[2].m_Text);
    EXPECT_TRUE(pCoin->IsCollected());
    EXPECT_FALSE(pCoin->IsEnabled());

    // A script's "Enable" with true leaves it off, and it ticks no trigger to be picked up again.
    ResourceHandle* pNone = nullptr;
    // Tried both through the channel, as a script would call it, and directly, because either
    // route could bring the coin back.
    pChannel->ExecuteMethod(ArgList("Enable", pNone, true));
    pCoin->Enable(true);
    EXPECT_FALSE(pCoin->IsEnabled());
    Touch(pTrigger, pHero);
    Frame();
    // Still the three events of the first pickup, although the hero was queued again.
    EXPECT_EQ(3u, m_Recorder.m_Events.size());
    // Disabling still works.
    pCoin->Enable(false);
    EXPECT_FALSE(pCoin->IsEnabled());
}

// Each registry word holds 32 members, so 33 need two. Member m has bit m % 32 of word m / 32:
// member 32 is bit 0 of Data1, and member 1 is bit 1 of Data0, which reads as 2.
TEST_F(ProgressEntityTest, ThirtyThreeMembersTakeTwoWordsAndMember32IsBitZeroOfTheSecond)
{
    CollectionEntity* pCollection = dynamic_cast<CollectionEntity*>(Load(CollectionText(kCollectionId, Ids(0, 33))));
    ASSERT_NE(nullptr, pCollection);
    ExpectNoAssert();
    EXPECT_EQ(2, pCollection->GetNumKeys());
    EXPECT_EQ(33, pCollection->GetTotal());
    // No game object: the level part of the key is empty.
    EXPECT_EQ(std::string("GameData\\\\Collections\\") + kCollectionId, pCollection->GetKeyName());
    EXPECT_EQ(0u, Bits(pCollection, "Data0"));
    EXPECT_EQ(0u, Bits(pCollection, "Data1"));
    ReportMember(Id(32));
    EXPECT_EQ(0u, Bits(pCollection, "Data0"));
    EXPECT_EQ(1u, Bits(pCollection, "Data1"));
    ReportMember(Id(1));
    EXPECT_EQ(2u, Bits(pCollection, "Data0"));
    EXPECT_EQ(2, pCollection->GetCurrent());
}

// Three of five members reach the goal. The fourth and fifth still set their bits, giving 0x1F,
// but the count stays at 3 and no further event is sent.
TEST_F(ProgressEntityTest, APartialGoalCompletesWithItsThirdMemberAndThenRecordsSilently)
{
    CollectionEntity* pCollection =
        dynamic_cast<CollectionEntity*>(Load(CollectionText(kCollectionId, Ids(0, 5), "Partial", 3)));
    ASSERT_NE(nullptr, pCollection);
    Channel* pChannel = pCollection->GetChannel();
    // After the handle come the description, the current count, the goal and the points, which
    // gives the ints {1, 3, 250} for the first member.
    const std::initializer_list<const std::type_info*> kUpdated = {&typeid(const char*), &typeid(int), &typeid(int),
                                                                   &typeid(int)};
    m_Recorder.Listen(pChannel, Sig("Updated", kUpdated));
    m_Recorder.Listen(pChannel, Sig("Completed", {&typeid(const char*), &typeid(int)}));
    m_Recorder.Listen(pChannel, Sig("SetCollectionFlags"));
    for (int i = 0; i < 5; ++i)
        ReportMember(Id(i));
    // A second report of a member changes nothing.
    ReportMember(Id(0));
    // Six reports make only three updates. The closing "SetCollectionFlags" is the collection's
    // own, sent so that it can itself count as a member elsewhere.
    ASSERT_EQ((std::vector<std::string>{"Updated", "Updated", "Updated", "Completed", "SetCollectionFlags"}),
              m_Recorder.Names());
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ((std::vector<int>{i + 1, 3, 250}), m_Recorder.m_Events[i].m_Ints);
        EXPECT_EQ("Coins", m_Recorder.m_Events[i].m_Text);
    }
    EXPECT_EQ((std::vector<int>{250}), m_Recorder.m_Events[3].m_Ints);
    EXPECT_EQ(pCollection, m_Recorder.m_Events[4].m_pHandle->m_pResource);
    EXPECT_EQ(0x1Fu, Bits(pCollection, "Data0"));
    EXPECT_TRUE(pCollection->GetCompleted());
    EXPECT_EQ(3, pCollection->GetCurrent());
}

TEST_F(ProgressEntityTest, AGoalOfNoneOrMoreThanTheMembersOrNotPartialNeedsEveryMember)
{
    struct Case
    {
        const char* m_pGoal;
        int m_Total;
        int m_Expected;
    };
    // There are five members. Totals of 0, -2 and 6 fall back to 5, while 4 is used as given.
    // "partial" with 2 counts as well, so case makes no difference, and "All" ignores its total.
    const Case cases[] = {{"Partial", 0, 5}, {"Partial", -2, 5}, {"Partial", 6, 5},
                          {"Partial", 4, 4}, {"partial", 2, 2},  {"All", 2, 5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.m_pGoal) + " " + std::to_string(c.m_Total));
        CollectionEntity* pCollection =
            dynamic_cast<CollectionEntity*>(Load(CollectionText(kCollectionId, Ids(0, 5), c.m_pGoal, c.m_Total)));
        ASSERT_NE(nullptr, pCollection);
        EXPECT_EQ(c.m_Expected, pCollection->GetTotal());
        // Every case loads the same id, so the previous collection has to be gone before the next
        // is loaded.
        TearDownEntities();
    }
}

TEST_F(ProgressEntityTest, ACompletedCollectionSetsItsBitInTheCollectionListingIt)
{
    const char kParentId[] = "00000000-0000-0000-0000-000000000e21";
    // The parent lists Id(9) first and the child collection second, so the child's completion is
    // bit 1 and Id(9) is bit 0.
    const std::vector<Entity*> loaded =
        LoadAll(CollectionText(kCollectionId, Ids(0, 2)) + CollectionText(kParentId, {Id(9), kCollectionId}), 2);
    ASSERT_EQ(2u, loaded.size());
    CollectionEntity* pParent = static_cast<CollectionEntity*>(loaded[1]);
    m_Recorder.Listen(pParent->GetChannel(), Sig("Completed", {&typeid(const char*), &typeid(int)}));
    ReportMember(Id(0));
    // With one of its two members reported, the child is not complete and the parent must not have
    // changed.
    EXPECT_EQ(0u, Bits(pParent, "Data0"));
    ReportMember(Id(1));
    EXPECT_EQ(2u, Bits(pParent, "Data0"));
    ReportMember(Id(9));
    EXPECT_EQ(3u, Bits(pParent, "Data0"));
    // Only the parent's channel is listened to, so the child's own "Completed" does not appear
    // here.
    EXPECT_EQ((std::vector<std::string>{"Completed"}), m_Recorder.Names());
}

TEST_F(ProgressEntityTest, StoredBitsAreNotRecountedUntilANewBitAndThenCompleteAgain)
{
    // A previous run stored three of five under the save data: the goal was reached then.
    const std::string key = std::string("SaveData\\Shared\\Collections\\") + kCollectionId;
    // Written before the load, so the collection finds bits 0 to 2 already set under its key
    // instead of starting a new word.
    Registry::Instance()->AllocHandle(key.c_str(), "Data0")->SetValue(0x7u);
    CollectionEntity* pCollection = dynamic_cast<CollectionEntity*>(
        Load(CollectionText(kCollectionId, Ids(0, 5), "Partial", 3,
                            Field("Stored", "System.Boolean", "true") + Field("Shared", "System.Boolean", "true"))));
    ASSERT_NE(nullptr, pCollection);
    EXPECT_EQ(key, pCollection->GetKeyName());
    Channel* pChannel = pCollection->GetChannel();
    m_Recorder.Listen(pChannel,
                      Sig("Status", {&typeid(const char*), &typeid(int), &typeid(int), &typeid(int), &typeid(bool)}));
    m_Recorder.Listen(pChannel, Sig("Updated", {&typeid(const char*), &typeid(int), &typeid(int), &typeid(int)}));
    m_Recorder.Listen(pChannel, Sig("Completed", {&typeid(const char*), &typeid(int)}));
    m_Recorder.Listen(pChannel, Sig("SetCollectionFlags"));

    ResourceHandleScope self(pCollection);
    pChannel->ExecuteMethod(ArgList("RequestStatus", self.GetHandle()));
    ASSERT_EQ(1u, m_Recorder.m_Events.size());
    // None of the three stored members is counted yet, so the status gives 0 of 3 and not
    // completed, even though the bits already reach the goal.
    EXPECT_EQ((std::vector<int>{0, 3, 250}), m_Recorder.m_Events[0].m_Ints);
    EXPECT_FALSE(m_Recorder.m_Events[0].m_Bool);

    ReportMember(Id(4));
    EXPECT_EQ((std::vector<std::string>{"Status", "Updated", "Completed", "SetCollectionFlags"}), m_Recorder.Names());
    // The new bit makes the collection count its word: 0x7 with bit 4 added is 0x17, which has
    // four bits, but the count is reported as 3, the goal.
    EXPECT_EQ((std::vector<int>{3, 3, 250}), m_Recorder.m_Events[1].m_Ints);
    EXPECT_EQ(0x17u, Bits(pCollection, "Data0"));

    pChannel->ExecuteMethod(ArgList("RequestStatus", self.GetHandle()));
    EXPECT_EQ((std::vector<int>{3, 3, 250}), m_Recorder.m_Events.back().m_Ints);
    EXPECT_TRUE(m_Recorder.m_Events.back().m_Bool);

    // A handle of nothing loaded gets no answer.
    ResourceHandleScope nobody{ResourceID(Id(40).c_str())};
    pChannel->ExecuteMethod(ArgList("RequestStatus", nobody.GetHandle()));
    // The five are two status answers and the update, completion and flags event between them; the
    // last request added nothing.
    EXPECT_EQ(5u, m_Recorder.m_Events.size());
}

TEST_F(ProgressEntityTest, TheKeyFollowsStoredSharedAndTheLevelPrefixAndNamesAreLoggedWhenAsked)
{
    ScopedLevelGame game(GameSystem::Instance());
    game.SetLevelPrefix("L01");
    // Set before the load, since the names and the log lines checked below come from loading.
    SetRegistry("GameData", "CreateCollectionNames", true);
    // The whole set of hooks is saved and put back before the first ASSERT, so a failure there
    // cannot leave RecordLine installed.
    DebugHooks saved = g_DebugHooks;
    g_DebugHooks.m_pSendConsoleMessage = &RecordLine;
    s_LogLines.clear();
    CollectionEntity* pCollection = dynamic_cast<CollectionEntity*>(Load(CollectionText(kCollectionId, Ids(0, 40))));
    // Loaded twice on purpose. The registry outlives the entity, so the first load logs its keys
    // as created and the second logs the same ones as found. The first pointer is no longer valid
    // after this line.
    TearDownEntities();
    pCollection = dynamic_cast<CollectionEntity*>(Load(CollectionText(kCollectionId, Ids(0, 40))));
    g_DebugHooks = saved;
    ASSERT_NE(nullptr, pCollection);
    const std::string key = std::string("GameData\\L01\\Collections\\") + kCollectionId;
    EXPECT_EQ(key, pCollection->GetKeyName());
    RegistryHandle* pName = Registry::Instance()->GetHandle(key.c_str(), "_Name", false);
    ASSERT_NE(nullptr, pName);
    const char* pText = nullptr;
    pName->GetValue(&pText);
    EXPECT_STREQ(pCollection->GetName(), pText);
    std::vector<std::string> expected;
    // The 40 members need two words, so each load logs three lines: the name first, then Data0 and
    // Data1. A line reads like Created Key: "\GameData\L01\Collections\...\Data0" - type:
    // DataType_UInt.
    for (const char* pWhat : {"Created", "Found"})
        for (const char* pValue : {"_Name", "Data0", "Data1"})
            expected.push_back(std::string(pWhat) + " Key: \"\\" + key + "\\" + pValue +
                               "\" - type: " + (pValue[0] == '_' ? "DataType_String" : "DataType_UInt") + "\n");
    EXPECT_EQ(expected, s_LogLines);

    struct Case
    {
        bool m_Stored, m_Shared;
        const char* m_pRoot;
    };
    // The two combinations not covered elsewhere. Neither flag gives GameData\L01, checked above,
    // and both give SaveData\Shared, checked in the test of stored bits.
    const Case cases[] = {{false, true, "GameData\\Shared"}, {true, false, "SaveData\\L01"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pRoot);
        TearDownEntities();
        pCollection = dynamic_cast<CollectionEntity*>(
            Load(CollectionText(kCollectionId, Ids(0, 1), "All", 0,
                                Field("Stored", "System.Boolean", c.m_Stored ? "true" : "false") +
                                    Field("Shared", "System.Boolean", c.m_Shared ? "true" : "false"))));
        ASSERT_NE(nullptr, pCollection);
        EXPECT_EQ(std::string(c.m_pRoot) + "\\Collections\\" + kCollectionId, pCollection->GetKeyName());
    }
}

TEST_F(ProgressEntityTest, AMissingGoalTypeAssertsAndTheCollectionStillNeedsEveryMember)
{
    // The total of 2 is given without a goal type, so the 3 expected below shows that it is not
    // used.
    CollectionEntity* pCollection =
        dynamic_cast<CollectionEntity*>(Load(CollectionText(kCollectionId, Ids(0, 3), nullptr, 2)));
    ExpectAssert("An entity has no Goal Type, the level must be reexported");
    // Nothing else may have asserted besides the missing goal type.
    ExpectNoAssert();
    ASSERT_NE(nullptr, pCollection);
    EXPECT_EQ(3, pCollection->GetTotal());
}

TEST_F(ProgressEntityTest, CompletedMembersAreHandedBackOrReactivatedOnceComplete)
{
    for (bool reactivate : {false, true})
    {
        SCOPED_TRACE(reactivate);
        CollectionEntity* pCollection = dynamic_cast<CollectionEntity*>(
            Load(CollectionText(kCollectionId, Ids(0, 3), "Partial", 2,
                                Field("ReactivateIfComplete", "System.Boolean", reactivate ? "true" : "false"))));
        ASSERT_NE(nullptr, pCollection);
        // Members 0 and 2 reach the goal of 2. Member 1 is never reported and so belongs in
        // neither list.
        ReportMember(Id(0));
        ReportMember(Id(2));
        ContainerList<ResourceID> completed(8), reactivated(8);
        // Another collection's answer already named member 2 as completed.
        completed.Add(ResourceID(Id(2).c_str()));
        pCollection->GetCompletedEntities(&completed, &reactivated);
        if (reactivate)
        {
            // Member 2 is taken out of the completed list even though another collection put it
            // there, and both members appear in the other list in member order.
            EXPECT_EQ(0, completed.GetSize());
            ASSERT_EQ(2, reactivated.GetSize());
            EXPECT_TRUE(ResourceID(Id(0).c_str()) == reactivated[0]);
            EXPECT_TRUE(ResourceID(Id(2).c_str()) == reactivated[1]);
        }
        else
        {
            // The one added beforehand plus both members reported here: member 2 is in the list
            // twice, as duplicates are not filtered out.
            EXPECT_EQ(3, completed.GetSize());
            EXPECT_EQ(0, reactivated.GetSize());
        }
        TearDownEntities();
    }
}

namespace
{
// Without the trigger the component is left out of the text entirely. The checkpoint stands at x =
// 4.
std::string CheckpointText(const char* pId, const char* pName, bool withTrigger, const std::string& more = "")
{
    return EntityText("CheckPointEntityData", pId, pName, withTrigger ? TriggerText() : "",
                      MatrixField("WorldMatrix", "1 0 0  0 1 0  0 0 1  4 0 0") + more);
}

const char kCheckpointIds[3][40] = {"00000000-0000-0000-0000-000000000e31", "00000000-0000-0000-0000-000000000e32",
                                    "00000000-0000-0000-0000-000000000e33"};
} // namespace

TEST_F(ProgressEntityTest, ACharacterEnteringTheCheckpointQueuesOneEnteredPerEntry)
{
    CharacterEntity* pHero = LoadHero();
    Entity* pProp = LoadProp();
    CheckPointEntity* pCheckpoint = dynamic_cast<CheckPointEntity*>(
        Load(CheckpointText(kCheckpointIds[0], "CP", true, Field("LevelEnd", "System.Boolean", "true"))));
    ASSERT_NE(nullptr, pCheckpoint);
    ExpectNoAssert();
    EXPECT_TRUE(pCheckpoint->IsLevelEnd());
    EXPECT_EQ(nullptr, pCheckpoint->GetEffectComponent());
    EXPECT_TRUE(Matrix(Vector(4.0f, 0.0f, 0.0f)) == *pCheckpoint->GetWorldMatrix());
    // The trigger's own two-handle "Entered" is not the checkpoint's.
    m_Recorder.Listen(pCheckpoint->GetChannel(), Sig("Entered"));
    TriggerComponent* pTrigger = pCheckpoint->GetTriggerComponent();
    ASSERT_NE(nullptr, pTrigger);

    Touch(pTrigger, pProp);
    // Ticked and flushed separately here, where Frame would do the whole step, so that the moment
    // between them can be looked at.
    ResourceSystem::Instance()->Tick(kStep);
    // Queued: heard with the end of the resource system's tick.
    EXPECT_TRUE(m_Recorder.m_Events.empty());
    ResourceSystem::Instance()->FlushChannelQueue();
    EXPECT_TRUE(m_Recorder.m_Events.empty());

    for (int entry = 1; entry <= 2; ++entry)
    {
        SCOPED_TRACE(entry);
        // Inside for two frames, then out for one.
        Touch(pTrigger, pHero);
        // The hero is queued for two frames and then left out of a third. Without that empty
        // frame, the second round would continue the same stay and bring no new event.
        Frame();
        Touch(pTrigger, pHero);
        Frame();
        Frame();
        ASSERT_EQ(static_cast<size_t>(entry), m_Recorder.m_Events.size());
        EXPECT_EQ(pHero, m_Recorder.m_Events.back().m_pHandle->m_pResource);
    }
}

TEST_F(ProgressEntityTest, EveryCheckpointQueuesOneCheckpointLoadPerToolsPacketNamingALoadedTarget)
{
    StartToolsLink();
    std::string text;
    // The middle checkpoint has no trigger, so the three answers expected below also show that
    // answering does not depend on one.
    for (int i = 0; i < 3; ++i)
        text += CheckpointText(kCheckpointIds[i], ("CP" + std::to_string(i)).c_str(), i != 1);
    const std::vector<Entity*> checkpoints = LoadAll(text, 3);
    ASSERT_EQ(3u, checkpoints.size());
    ExpectNoAssert();
    for (Entity* pCheckpoint : checkpoints)
        m_Recorder.Listen(pCheckpoint->GetChannel(), Sig("CheckpointLoad"));
    Channel* pTools = RealtimePreviewSystem::Instance()->GetChannel();
    ASSERT_NE(nullptr, pTools);

    struct Case
    {
        const char* m_pWhat;
        std::string m_Payload;
        int m_Expected;
    };
    const std::string target(kCheckpointIds[2]);
    // The id must be followed by a zero byte: 37 bytes are accepted, the 36 without it are not,
    // and whatever comes after the zero is ignored. An id that no loaded entity has gets no answer
    // either.
    const Case cases[] = {
        {"the target", target + std::string(1, '\0'), 3},
        {"an id and more", target + std::string(1, '\0') + "tail", 3},
        {"36 id bytes", target, 0},
        {"an id nothing holds", Id(77) + std::string(1, '\0'), 0},
        {"nothing", "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pWhat);
        m_Recorder.m_Events.clear();
        NetworkMessage built(64);
        built.SetName("LoadCheckpoint");
        // The length is passed along because the payload contains zero bytes, where a plain string
        // would end early.
        built.Add(static_cast<const void*>(c.m_Payload.data()), static_cast<unsigned long>(c.m_Payload.size()));
        // Rebuilt from the bytes of the first message, so the checkpoints read it as they would
        // one that arrived over the link.
        NetworkMessage received(built.GetStream().GetBytes());
        NetworkMessage* pReceived = &received;
        pTools->SendEvent(ArgList("LoadCheckpoint", pReceived));
        // The answers are queued and not sent at once, so nothing would be recorded before this.
        ResourceSystem::Instance()->FlushChannelQueue();
        ASSERT_EQ(static_cast<size_t>(c.m_Expected), m_Recorder.m_Events.size());
        for (size_t i = 0; i < m_Recorder.m_Events.size(); ++i)
            EXPECT_EQ(checkpoints[2], m_Recorder.m_Events[i].m_pHandle->m_pResource);
    }
}

TEST_F(ProgressEntityTest, ACheckpointHoldsItsSectorsUntilUnbindAndNeedsNeitherEffectNorTrigger)
{
    const std::string primary = Id(50), secondary = Id(51);
    CheckPointEntity* pCheckpoint = dynamic_cast<CheckPointEntity*>(
        Load(CheckpointText(kCheckpointIds[0], "CP", false,
                            Field("PrimarySector", "System.Guid", primary) +
                                Field("SecondarySector", "System.Guid", "00000000-0000-0000-0000-000000000000"))));
    ASSERT_NE(nullptr, pCheckpoint);
    ExpectNoAssert();
    ASSERT_NE(nullptr, pCheckpoint->GetPrimarySector());
    EXPECT_TRUE(ResourceID(primary.c_str()) == pCheckpoint->GetPrimarySector()->GetResourceID());
    EXPECT_EQ(nullptr, pCheckpoint->GetSecondarySector());
    ResourceHandle* pSector = pCheckpoint->GetPrimarySector();
    // The test's own reference keeps the handle alive, so that its count can still be read after
    // the checkpoint lets go.
    pSector->AddRef();
    const unsigned int held = pSector->GetRefCount();
    // One frame runs without effect or trigger, which the checkpoint has to get through before it
    // is unbound.
    Frame();
    pCheckpoint->Unbind();
    // Exactly one fewer: the checkpoint held a single reference and gave it back once.
    EXPECT_EQ(held - 1, pSector->GetRefCount());
    EXPECT_EQ(nullptr, pCheckpoint->GetPrimarySector());
    pSector->Release();
    // Bound again, so that the fixture's teardown meets the entity in the state in which the load
    // left it.
    pCheckpoint->Bind();
}
