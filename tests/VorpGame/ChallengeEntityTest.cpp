// The challenge entity loaded from level text under a game object whose current level database
// names the challenge: its kind and letter, the countdown's events, the points that count between
// the start and the end, the time bonus, the stars against the thresholds and what reaches the save
// data when the level is left; and scripts reaching the level's challenge through the module.
#include "VorpGame/ChallengeEntity.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "Tools/Engine/Physics/TriggerComponent.h"
#include "VorpGame/CharacterEntity.h"
#include "VorpGame/CollectibleEntity.h"
#include "VorpGame/NPCEntities.h"
#include "VorpGame/VorpGame.h"
#include "VorpGame/VorpLuaEngineModule.h"
#include "tests/Support/AssertCapture.h"
#include "tests/VorpGame/LevelEntityTestSupport.h"
#include "tests/VorpGame/Wii/LuaBindingTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace LevelText;

namespace
{
// One frame at 60 ticks a second. The frame-by-frame tests compare against sums of this same
// float, so they use it for both the tick and the expected value.
constexpr float kStep = 1.0f / 60.0f;
const char kChallengeId[] = "00000000-0000-0000-0000-000000000f01";
// These keys spell out the kind and letter that the level names "Bouncy_A" and "Challenge_Plib_A"
// resolve to. A test under a level name of another kind or letter would have to fill in its own
// keys.
const char kGameKey[] = "GameData\\Bouncy\\A";
const char kSaveKey[] = "SaveData\\Bouncy\\A";
const char kStarsKey[] = "SaveData\\Shared\\Stars";

/// The challenge's events in order, with the frame they came in and their float and int values.
struct ChallengeLog
{
    struct Event
    {
        std::string m_Name;
        int m_Frame;
        // Stays 0 for an event without a float, so a zero here does not prove that one was sent.
        float m_Float;
        std::vector<int> m_Ints;
    };
    void OnEvent(const ArgList& list)
    {
        // The name and current frame are stamped first, then the arguments are sorted by their
        // type. The loop starts at 1 because argument 0 is the sender's handle in the signatures
        // below.
        Event event{list.GetName(), m_Frame, 0.0f, {}};
        for (int i = 1; i < list.GetCount(); ++i)
        {
            if (*list.GetArgSig().GetType(i) == typeid(float))
                event.m_Float = list.GetFloat(i);
            else if (*list.GetArgSig().GetType(i) == typeid(int))
                event.m_Ints.push_back(list.GetInt(i));
        }
        m_Events.push_back(event);
    }
    // One signature per event, with the argument types in sending order. "Ended" carries the time
    // and then six ints: bonus, NPC points, collectible points, stars, NPCs and collectibles.
    // OnEvent keeps the ints in that order, so a test can compare m_Ints as a whole.
    static std::vector<ArgSig> Sigs()
    {
        std::vector<ArgSig> sigs;
        sigs.emplace_back("CountdownStarted", typeid(ResourceHandle*), typeid(float));
        sigs.emplace_back("321Started", typeid(ResourceHandle*));
        sigs.emplace_back("Started", typeid(ResourceHandle*));
        sigs.emplace_back("Ended", typeid(ResourceHandle*), typeid(float), typeid(int), typeid(int), typeid(int),
                          typeid(int), typeid(int), typeid(int));
        return sigs;
    }
    // Adds or removes the log for the four events. No map is kept between the two calls, so both
    // branches must build it from the same signature, object and method.
    void Listen(Channel* pChannel, bool on)
    {
        for (const ArgSig& sig : Sigs())
        {
            if (on)
                pChannel->AddEventListener(EventMap<ChallengeLog>(sig, this, &ChallengeLog::OnEvent));
            else
                pChannel->RemoveEventListener(EventMap<ChallengeLog>(sig, this, &ChallengeLog::OnEvent));
        }
    }
    int Count(const char* pName) const
    {
        int count = 0;
        for (const Event& event : m_Events)
            count += event.m_Name == pName ? 1 : 0;
        return count;
    }
    // Gives the first event of that name, or null if there was none. The pointer goes into
    // m_Events, so it must not be used after another event arrives or the list is cleared.
    const Event* Find(const char* pName) const
    {
        for (const Event& event : m_Events)
            if (event.m_Name == pName)
                return &event;
        return nullptr;
    }
    std::vector<Event> m_Events;
    // Set by the test before each tick whose frame matters; the log does not advance it by itself.
    int m_Frame = 0;
};

// Fills the registry with point values, thresholds and blank save data, then lets each test load a
// challenge and drive it by ticks and by events sent on other entities' channels. A test creates
// its ScopedLevelGame before loading, since the challenge takes its kind and letter, and so its
// registry keys, from the level name.
class ChallengeEntityTest : public LevelEntityTest
{
protected:
    void SetUp() override
    {
        LevelEntityTest::SetUp();
        InitWorld();
        Engine::Instance()->TestSetInRenderSafeBlock(true);
        // The entity and component types are registered before a test loads level text that names
        // them.
        ModelComponent::Register();
        PhysicsComponent::Register();
        TriggerComponent::Register();
        CharacterEntity::Register();
        DefensiveNPCEntity::Register();
        OffensiveNPCEntity::Register();
        CollectibleEntity::Register();
        ChallengeEntity::Register();
        const char* const kNPCs[] = {"Fodder",          "FodderFlying", "Defensive",
                                     "DefensiveFlying", "Offensive",    "OffensiveFlying"};
        // Gives the kinds distinct values in list order: Fodder 10, FodderFlying 20, Defensive 30,
        // DefensiveFlying 40, Offensive 50, OffensiveFlying 60. An NPC counted as the wrong kind
        // therefore shows up in the point total.
        for (int i = 0; i < 6; ++i)
            SetInt("GameData\\Shared\\NPCPointValues", kNPCs[i], 10 * (i + 1));
        // The full bonus equals the third threshold, so a run that ends with its timer at 0 earns
        // three stars without any coin or kill.
        SetInt(kGameKey, "MaxBonusPoints", 5000);
        SetInt(kGameKey, "StarThreshold_1", 1000);
        SetInt(kGameKey, "StarThreshold_2", 3000);
        SetInt(kGameKey, "StarThreshold_3", 5000);
        SetInt(kSaveKey, "StarsEarned", 0);
        SetInt(kSaveKey, "HighScore", 0);
        Registry::Instance()->AllocHandle(kSaveKey, "LevelCompleted")->SetValue(false);
        // Starts above 0 so that a test can tell stars added to the total from a total that was
        // overwritten.
        SetInt(kStarsKey, "TotalCollected", 4);
        SetInt("GameData\\Shared\\Collectibles\\Coin", "PointValue", 100);
    }

    void TearDown() override
    {
        // The entities go first, while the engine flag and the world set up for them are still in
        // place.
        TakeDown();
        Engine::Instance()->TestSetInRenderSafeBlock(false);
        LevelEntityTest::TearDown();
    }

    /// The log stops listening before the challenge's channel goes with it.
    void TakeDown()
    {
        // The null check lets a test call TakeDown itself and have TearDown call it again. It also
        // covers tests that never loaded a challenge.
        if (m_pChannel)
            m_Log.Listen(m_pChannel, false);
        m_pChannel = nullptr;
        TearDownEntities();
    }

    static void SetInt(const char* pKey, const char* pValue, int value)
    {
        // Also used to overwrite a value SetUp has already stored, as when a test changes
        // StarsEarned from 0 to 2.
        Registry::Instance()->AllocHandle(pKey, pValue)->SetValue(value);
    }
    static int GetInt(const char* pKey, const char* pValue)
    {
        // A missing value reads as -1, which keeps it apart from a saved 0.
        int value = -1;
        if (RegistryHandle* pHandle = Registry::Instance()->GetHandle(pKey, pValue, false))
            pHandle->GetValue(&value);
        return value;
    }

    // The challenge stands last in the text, after the entities in `more`, and the result is null
    // if the cast fails, so callers assert on it. The log starts listening after the load, which
    // is early enough for "CountdownStarted" because that comes with the first tick.
    // std::to_string writes six decimals, so 0.5 becomes "0.500000".
    ChallengeEntity* LoadChallenge(float countdown, const std::string& more = "")
    {
        ChallengeEntity* pChallenge = dynamic_cast<ChallengeEntity*>(
            Load(more + EntityText("ChallengeEntityData", kChallengeId, "Challenge", "",
                                   Field("CountdownTime", "System.Single", std::to_string(countdown)))));
        if (pChallenge)
        {
            m_pChannel = pChallenge->GetChannel();
            m_Log.Listen(m_pChannel, true);
        }
        return pChallenge;
    }

    /// Ticks until the countdown has run out.
    void Start(ChallengeEntity* pChallenge)
    {
        // Half-second steps end a countdown of 1 s in two ticks and one of 0.5 s in a single tick.
        // The starting tick leaves the timer at 0, so the full bonus is still there afterwards.
        // The limit of 1000 ends the loop for a countdown that never starts, such as one of 0.
        for (int i = 0; i < 1000 && !pChallenge->HasChallengeStarted(); ++i)
            pChallenge->Tick(0.5f);
    }

    /// "Die" from the character, as its script sends it.
    static void Die(Entity* pCharacter, const char* pState = "Die")
    {
        // The scope holds the handle while the event is sent. The tests read the challenge's
        // counters right after this call, without a tick or a queue flush in between.
        ResourceHandleScope scope(pCharacter);
        pCharacter->GetChannel()->SendEvent(ArgList("CharacterStateChanged", scope.GetHandle(), "Idle", pState));
    }

    static void Collect(Entity* pCoin)
    {
        ResourceHandleScope scope(pCoin);
        pCoin->GetChannel()->SendEvent(ArgList("CollectibleCollected", scope.GetHandle()));
    }

    ChallengeLog m_Log;
    Channel* m_pChannel = nullptr;
};

std::string CoinText(const char* pId)
{
    // The type "Coin" matches the Collectibles\Coin key, whose PointValue SetUp makes 100. The id
    // doubles as the entity's name.
    return EntityText("CollectibleEntityData", pId, pId, "", Field("CollectibleType", "System.String", "Coin"));
}

std::string CharacterBlock(const char* pName)
{
    return Field("CharacterPrefix", "System.String", "NPC") + Field("MaxHP", "System.Single", "1") +
           Field("TraversalPlane", "System.Guid", "00000000-0000-0000-0000-000000000000") +
           MatrixField("WorldMatrix", "1 0 0  0 1 0  0 0 1  0 0 0") + Field("PlayerType", "System.Enum", "AI") +
           Field("ActivationDistance", "System.Single", "20") + Field("RoamPathMovementType", "System.Enum", "Looping");
}

/// An NPC of `pType` ("DefensiveNPCEntityData", "OffensiveNPCEntityData") with `fields` of its own; a
/// defensive one has its shield trigger and mode.
std::string NPCText(const char* pType, const char* pId, std::string fields)
{
    // The shield trigger goes into the nested character's components, while the mode is a field of
    // the NPC itself.
    const bool defensive = std::string(pType) == "DefensiveNPCEntityData";
    const std::string components =
        defensive ? ComponentHead("TriggerComponentData", "ShieldTriggerComponent") + "</_Object>\n" : "";
    if (defensive)
        fields += Field("DefensiveModeType", "System.Enum", "Timed");
    std::string character = EntityText("CharacterEntityData", pId, pId, components, CharacterBlock(pId));
    // The character is written as a complete entity and then given a new opening tag, which turns
    // it into the nested base object of the NPC. This relies on EntityText putting its opening tag
    // alone on the first line. The newline stays, since the replaced count stops just before it.
    character.replace(0, character.find('\n'),
                      "<_Object name=\"CharacterEntityData\" type=\"QN.Data.Level.CharacterEntityData\">");
    return std::string("<_Object name=\"Entity\" type=\"QN.Data.Level.") + pType + "\">\n" + character + fields +
           "</_Object>\n";
}
TEST_F(ChallengeEntityTest, ScriptsReachTheLevelsChallengeThroughTheModuleAndNothingOutsideIt)
{
    ScopedLevelGame game(GameSystem::Instance(), "Bouncy_A");
    LuaBindingState lua;
    const char* const kQuery = "local handle = Engine.GetChallengeEntityHandle()\n"
                               "return Engine.GetChallengeEntity(), handle";
    // The query runs before the load and again after TakeDown. Both times the script has to get
    // nil for the entity and for the handle, not a stale object.
    EXPECT_EQ("nil,nil", lua.Run(kQuery));
    ChallengeEntity* pChallenge = LoadChallenge(5.0f);
    ASSERT_NE(nullptr, pChallenge);
    EXPECT_EQ(pChallenge, VorpLuaEngineModule::GetChallengeEntity());
    EXPECT_EQ("_p_ChallengeEntity,Challenge,Challenge,_p_ChallengeEntity",
              lua.Run("local handle = Engine.GetChallengeEntityHandle()\n"
                      "return swig_type(Engine.GetChallengeEntity()), Engine.GetResourceName(handle),\n"
                      "    Engine.Entity_GetName(Engine.GetChallengeEntity()),\n"
                      "    swig_type(Engine.CastToChallengeEntity(handle))"));
    // Comes before TakeDown, so the script state is collected while the challenge still exists.
    lua.Collect();
    TakeDown();
    EXPECT_EQ("nil,nil", lua.Run(kQuery));
}

TEST_F(ChallengeEntityTest, ScriptsReadTheLetterAsOneCharacterAndAnNPCAnswersItsBasesMethods)
{
    ScopedLevelGame game(GameSystem::Instance(), "Bouncy_A");
    const char kGuardId[] = "00000000-0000-0000-0000-000000000f21";
    const std::vector<Entity*> loaded = LoadAll(
        NPCText("DefensiveNPCEntityData", kGuardId,
                Field("Defensive", "System.Boolean", "true") + Field("Flying", "System.Boolean", "true") +
                    Field("ShieldBone", "System.String", "Shield") + Field("ShieldThreshold", "System.Single", "2.5")),
        1);
    ASSERT_EQ(1u, loaded.size());
    ASSERT_NE(nullptr, LoadChallenge(5.0f));
    LuaBindingState lua;
    // `#letter` is 1, so the char reaches Lua as a string of one character, not as a number. The
    // final 2 is the number behind ChallengeType_Bouncy, and renumbering the enum would change
    // what scripts see.
    EXPECT_EQ("A,1,Bouncy,2", lua.Run("local challenge = Engine.GetChallengeEntity()\n"
                                      "local letter = challenge:GetCurrentChallengeLetter()\n"
                                      "return letter, #letter, challenge:GetCurrentChallengeTypeString(),\n"
                                      "    Engine.ChallengeEntity_GetCurrentChallengeType(challenge)"));
    ResourceHandleScope guard{ResourceID(kGuardId)};
    // Becomes the script's `...`, and the trailing 1 passed to Run matches this one pushed value.
    // The handle is pushed again for the second run, and the scope above keeps it held through
    // both.
    lua.Push(guard.GetHandle(), "_p_ResourceHandle");
    // The flags, bone and threshold come from the NPC's own fields in the level text; the final 0
    // is the number that the mode "Timed" turns into.
    EXPECT_EQ("_p_DefensiveNPCEntity,true,true,Shield,2.5,0",
              lua.Run("local guard = Engine.CastToDefensiveNPCEntity(...)\n"
                      "return swig_type(guard), guard:GetDefensive(), guard:GetFlying(), guard:GetShieldBone(),\n"
                      "    guard:GetShieldThreshold(), guard:GetDefensiveModeType()",
                      1));
    // Its bases' methods: the character's hit points and the entity's name, also as flat commands.
    lua.Push(guard.GetHandle(), "_p_ResourceHandle");
    // The name equals the id because NPCText passes the id for both. The hit points are the MaxHP
    // of 1 from CharacterBlock, read once as a method and once as a flat command.
    EXPECT_EQ(std::string("1,") + kGuardId + ",1,true",
              lua.Run("local guard = Engine.CastToDefensiveNPCEntity(...)\n"
                      "return guard:GetMaxHP(), guard:GetName(), Engine.CharacterEntity_GetMaxHP(guard),\n"
                      "    Engine.Entity_IsEnabled(guard)",
                      1));
    lua.Collect();
}

} // namespace

TEST(ChallengeNamesTest, TheKindIsTheFirstNameFoundInOrderAndTheLetterTheNamesLast)
{
    struct Case
    {
        const char* m_pName;
        ChallengeType m_Type;
        char m_Letter;
    };
    // "Bubble_Balloon_B" is a Balloon because that name is looked for before "Bubble", whatever
    // their places in the string. "balloon_F" shows that the search minds case. The letter is
    // simply the last character, so "SampleCourse" gives 'e', and an empty or null name gives
    // '\0'.
    const Case cases[] = {
        {"Plib_A", ChallengeType_Bouncy, 'A'},
        {"Bouncy_C", ChallengeType_Bouncy, 'C'},
        {"Bubble_Balloon_B", ChallengeType_Balloon, 'B'},
        {"Bubble_D", ChallengeType_Bubble, 'D'},
        {"RolyPoly_E", ChallengeType_RolyPoly, 'E'},
        {"balloon_F", ChallengeType_Undefined, 'F'},
        {"SampleCourse", ChallengeType_Undefined, 'e'},
        {"", ChallengeType_Undefined, '\0'},
        {nullptr, ChallengeType_Undefined, '\0'},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pName ? c.m_pName : "(null)");
        EXPECT_EQ(c.m_Type, GetChallengeTypeFromDBName(c.m_pName));
        EXPECT_EQ(c.m_Letter, GetChallengeLetterFromDBName(c.m_pName));
    }
}

TEST_F(ChallengeEntityTest, EachKindHasItsNameAndAnyOtherValueAssertsAndGivesTheInvalidName)
{
    EXPECT_STREQ("Balloon", GetChallengeTypeName(ChallengeType_Balloon));
    EXPECT_STREQ("Bouncy", GetChallengeTypeName(ChallengeType_Bouncy));
    EXPECT_STREQ("Bubble", GetChallengeTypeName(ChallengeType_Bubble));
    EXPECT_STREQ("RolyPoly", GetChallengeTypeName(ChallengeType_RolyPoly));
    // These are the values on either side of the valid kinds. The assert message ends in the
    // number, 0 in the case of ChallengeType_Undefined.
    for (ChallengeType type : {ChallengeType_Undefined, NumChallengeTypes})
    {
        SCOPED_TRACE(static_cast<int>(type));
        EXPECT_STREQ("INVALID CHALLENGE NAME", GetChallengeTypeName(type));
        ExpectAssert((std::string("GetChallengeTypeName() - Can't get name for challenge type ") +
                      std::to_string(static_cast<int>(type)))
                         .c_str());
    }
}

TEST_F(ChallengeEntityTest, TheCountdownSendsItsEventsOnceAndTheTimerMovesFromTheTickAfterTheStart)
{
    // "Plib" stands for the Bouncy kind here, so this level reads the same registry keys as
    // "Bouncy_A".
    ScopedLevelGame game(GameSystem::Instance(), "Challenge_Plib_A");
    ChallengeEntity* pChallenge = LoadChallenge(5.0f);
    ASSERT_NE(nullptr, pChallenge);
    ExpectNoAssert();
    EXPECT_EQ(ChallengeEntity::GetInstance(), pChallenge);
    EXPECT_EQ(ChallengeType_Bouncy, pChallenge->GetCurrentChallengeType());
    EXPECT_EQ('A', pChallenge->GetCurrentChallengeLetter());
    EXPECT_STREQ("Bouncy", pChallenge->GetCurrentChallengeTypeString());

    // The ticks on which the countdown of single-precision steps crosses 3 and reaches 0.
    int crossing = -1, zero = -1;
    // Repeats the subtraction in floats instead of dividing. Exact arithmetic would cross 3 on
    // frame 119 and reach 0 on frame 299, counted from 0, but the rounding of 1/60 adds up over
    // the steps and can move either by a frame.
    float countdown = 5.0f;
    for (int frame = 0; zero < 0; ++frame)
    {
        const float old = countdown;
        countdown -= kStep;
        if (old >= 3.0f && countdown <= 3.0f)
            crossing = frame;
        if (countdown <= 0.0f)
            zero = frame;
    }
    // Runs one frame past the start: the timer must read 0 on the starting tick and exactly one
    // step on the next. Time left over when the countdown passes 0 is not carried into the timer.
    for (int frame = 0; frame <= zero + 1; ++frame)
    {
        m_Log.m_Frame = frame;
        pChallenge->Tick(kStep);
        if (frame == zero)
        {
            EXPECT_EQ(0.0f, pChallenge->GetChallengeTimer());
        }
    }
    ASSERT_EQ(3u, m_Log.m_Events.size());
    EXPECT_EQ("CountdownStarted", m_Log.m_Events[0].m_Name);
    EXPECT_EQ(0, m_Log.m_Events[0].m_Frame);
    // The event carries the whole countdown, not what is left after the first tick's step.
    EXPECT_EQ(5.0f, m_Log.m_Events[0].m_Float);
    EXPECT_EQ("321Started", m_Log.m_Events[1].m_Name);
    EXPECT_EQ(crossing, m_Log.m_Events[1].m_Frame);
    EXPECT_EQ("Started", m_Log.m_Events[2].m_Name);
    EXPECT_EQ(zero, m_Log.m_Events[2].m_Frame);
    EXPECT_TRUE(pChallenge->HasChallengeStarted());
    EXPECT_EQ(kStep, pChallenge->GetChallengeTimer());

    // Stopped, the timer stays; "Restart" changes nothing.
    pChallenge->StopChallengeTimer();
    pChallenge->Tick(kStep);
    EXPECT_EQ(kStep, pChallenge->GetChallengeTimer());
    ResourceHandleScope self(pChallenge);
    m_pChannel->ExecuteMethod(ArgList("Restart", self.GetHandle()));
    EXPECT_TRUE(pChallenge->HasChallengeStarted());
    EXPECT_EQ(3u, m_Log.m_Events.size());
}

// "321Started" needs a countdown that passes 3 from above, and one of 2 begins below it. The 200
// ticks cover about 3.3 s, enough to run out 2 s and to show that nothing is sent twice.
TEST_F(ChallengeEntityTest, ACountdownFromTwoNeverSendsThe321AndOfNoneNeverStarts)
{
    ScopedLevelGame game(GameSystem::Instance(), "Bouncy_A");
    ChallengeEntity* pChallenge = LoadChallenge(2.0f);
    ASSERT_NE(nullptr, pChallenge);
    for (int i = 0; i < 200; ++i)
        pChallenge->Tick(kStep);
    EXPECT_EQ(0, m_Log.Count("321Started"));
    EXPECT_EQ(1, m_Log.Count("CountdownStarted"));
    EXPECT_EQ(1, m_Log.Count("Started"));
    TakeDown();
    // TakeDown ends the listening but keeps the recorded events, so they are cleared before the
    // second challenge.
    m_Log.m_Events.clear();

    pChallenge = LoadChallenge(0.0f);
    ASSERT_NE(nullptr, pChallenge);
    for (int i = 0; i < 10; ++i)
        pChallenge->Tick(kStep);
    EXPECT_FALSE(pChallenge->HasChallengeStarted());
    EXPECT_TRUE(m_Log.m_Events.empty());
}

TEST_F(ChallengeEntityTest, PointsCountOnlyBetweenTheStartAndTheEndByTheCharactersKind)
{
    ScopedLevelGame game(GameSystem::Instance(), "Bouncy_A");
    const char kCoin[] = "00000000-0000-0000-0000-000000000f10";
    // The order in this text gives the indices used below: 0 is the coin, 1 to 4 the NPCs and 5 a
    // plain character.
    const std::vector<Entity*> loaded =
        LoadAll(CoinText(kCoin) +
                    NPCText("DefensiveNPCEntityData", "00000000-0000-0000-0000-000000000f11",
                            Field("Defensive", "System.Boolean", "true") + Field("Flying", "System.Boolean", "true")) +
                    NPCText("DefensiveNPCEntityData", "00000000-0000-0000-0000-000000000f12",
                            Field("Defensive", "System.Boolean", "false")) +
                    NPCText("OffensiveNPCEntityData", "00000000-0000-0000-0000-000000000f13",
                            Field("Offensive", "System.Boolean", "true")) +
                    NPCText("OffensiveNPCEntityData", "00000000-0000-0000-0000-000000000f14",
                            Field("Offensive", "System.Boolean", "false") + Field("Flying", "System.Boolean", "true")) +
                    EntityText("CharacterEntityData", "00000000-0000-0000-0000-000000000f15", "Plain", "",
                               CharacterBlock("Plain")),
                6);
    ASSERT_EQ(6u, loaded.size());
    ChallengeEntity* pChallenge = LoadChallenge(1.0f);
    ASSERT_NE(nullptr, pChallenge);
    ExpectNoAssert();
    // Four of the five characters count, since the plain one is no NPC. NonKillableNPCs is taken
    // off when the getter is called, so setting it after the load already lowers the result to 3.
    EXPECT_EQ(4, pChallenge->GetMaxNPCs());
    SetInt(kGameKey, "NonKillableNPCs", 1);
    EXPECT_EQ(3, pChallenge->GetMaxNPCs());
    EXPECT_EQ(1, pChallenge->GetMaxCoins());

    struct Case
    {
        int m_Index;
        NPCType m_Type;
    };
    // The flags decide the kind, not the class alone: a defensive entity with Defensive false is
    // Fodder, and an offensive one with Offensive false and Flying true is FodderFlying. A
    // character of neither class gives NPCType_Invalid.
    const Case kinds[] = {{1, NPCType_DefensiveFlying},
                          {2, NPCType_Fodder},
                          {3, NPCType_Offensive},
                          {4, NPCType_FodderFlying},
                          {5, NPCType_Invalid}};
    for (const Case& c : kinds)
        EXPECT_EQ(c.m_Type, ChallengeEntity::ClassifyCharacter(loaded[c.m_Index])) << c.m_Index;

    // During the countdown nothing counts.
    Collect(loaded[0]);
    Die(loaded[1]);
    EXPECT_EQ(0, pChallenge->GetCurrentNumCoins());
    EXPECT_EQ(0, pChallenge->GetCurrentNumNPCs());

    Start(pChallenge);
    Collect(loaded[0]);
    for (int i = 1; i <= 5; ++i)
        Die(loaded[i]);
    // Only "Die" counts.
    Die(loaded[1], "die");
    // Points per kind: FodderFlying 20, Fodder 10, DefensiveFlying 40, Offensive 50; a plain character
    // is counted for nothing.
    EXPECT_EQ(1, pChallenge->GetCurrentNumCoins());
    EXPECT_EQ(100, pChallenge->GetCoinPoints());
    EXPECT_EQ(5, pChallenge->GetCurrentNumNPCs());
    EXPECT_EQ(40 + 10 + 50 + 20, pChallenge->GetNPCPoints());

    // From here neither the events nor a direct AddCoinPoints call changes the totals, which stay
    // at 100 and 120.
    pChallenge->EndChallenge();
    Collect(loaded[0]);
    Die(loaded[3]);
    pChallenge->AddCoinPoints(7);
    EXPECT_EQ(100, pChallenge->GetCoinPoints());
    EXPECT_EQ(120, pChallenge->GetNPCPoints());
    const ChallengeLog::Event* pEnded = m_Log.Find("Ended");
    ASSERT_NE(nullptr, pEnded);
    // bonus, NPC points, collectible points, stars, NPCs, collectibles.
    const int bonus = pChallenge->GetCurrentBonus();
    EXPECT_EQ((std::vector<int>{bonus, 120, 100, pChallenge->GetNumStars(bonus + 220), 5, 1}), pEnded->m_Ints);
    EXPECT_EQ(pChallenge->GetChallengeTimer(), pEnded->m_Float);
}

TEST_F(ChallengeEntityTest, TheBonusLosesAPointEachHundredthAndTheStarsTakeTheirThresholds)
{
    ScopedLevelGame game(GameSystem::Instance(), "Bouncy_A");
    ChallengeEntity* pChallenge = LoadChallenge(0.5f);
    ASSERT_NE(nullptr, pChallenge);
    EXPECT_EQ(5000, pChallenge->GetMaxBonus());
    Start(pChallenge);
    EXPECT_EQ(5000, pChallenge->GetCurrentBonus());
    pChallenge->Tick(12.345f);
    // 12.345 s is 1234.5 hundredths, and the half is not charged: 5000 - 1234 = 3766.
    EXPECT_EQ(3766, pChallenge->GetCurrentBonus());
    // Brings the timer to 50 s, where 5000 hundredths use up the bonus. The next 10 s must leave
    // it at 0 and not take it below.
    pChallenge->Tick(50.0f - 12.345f);
    EXPECT_EQ(0, pChallenge->GetCurrentBonus());
    pChallenge->Tick(10.0f);
    EXPECT_EQ(0, pChallenge->GetCurrentBonus());

    // Reaching a threshold is enough for its star: 1000 gives one and 999 none. Scores far above
    // the last threshold stay at three.
    const int scores[][2] = {{999, 0}, {1000, 1}, {2999, 1}, {3000, 2}, {4999, 2}, {5000, 3}, {90000, 3}};
    for (const auto& score : scores)
        EXPECT_EQ(score[1], pChallenge->GetNumStars(score[0])) << score[0];
    // The index counts from 0 while the registry names count from 1, so index 1 reads
    // StarThreshold_2. Valid indices are 0 to 2, and those on either side assert and give 0.
    EXPECT_EQ(3000, pChallenge->GetStarPointThreshold(1));
    for (int index : {3, -1})
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(0, pChallenge->GetStarPointThreshold(index));
        ExpectAssert("ChallengeEntity::GetStarPointThreshold - Invalid star index.");
    }
}

TEST_F(ChallengeEntityTest, LeavingAFinishedRunSavesABetterScoreAndOnlyTheStarsGained)
{
    ScopedLevelGame game(GameSystem::Instance(), "Bouncy_A");
    // Replaces the blank save with an earlier result of two stars. The first run then scores 5000
    // + 2 * 100 = 5200 for three stars, and the total grows by the one star gained, from 4 to 5.
    // The second scores 5000, so neither the high score nor the total may change.
    SetInt(kSaveKey, "StarsEarned", 2);
    SetInt(kSaveKey, "HighScore", 3500);
    struct Run
    {
        int m_Coins;
        int m_Stars;
        int m_HighScore;
        int m_Total;
    };
    // 5000 bonus at time 0 plus the coins: three stars, then a lower rerun.
    const Run runs[] = {{2, 3, 5200, 5}, {0, 3, 5200, 5}};
    for (const Run& run : runs)
    {
        SCOPED_TRACE(run.m_Coins);
        ChallengeEntity* pChallenge = LoadChallenge(0.5f);
        ASSERT_NE(nullptr, pChallenge);
        Start(pChallenge);
        // Holds the timer at 0, which keeps the bonus at its full 5000 and the expected scores
        // exact.
        pChallenge->StopChallengeTimer();
        pChallenge->Tick(0.0f);
        for (int i = 0; i < run.m_Coins; ++i)
            pChallenge->AddCoinPoints(100);
        pChallenge->EndChallenge();
        // The save data is checked after this, since leaving the level is what is being tested.
        TakeDown();
        EXPECT_EQ(nullptr, ChallengeEntity::GetInstance());
        EXPECT_EQ(run.m_Stars, GetInt(kSaveKey, "StarsEarned"));
        EXPECT_EQ(run.m_HighScore, GetInt(kSaveKey, "HighScore"));
        EXPECT_EQ(run.m_Total, GetInt(kStarsKey, "TotalCollected"));
        bool completed = false;
        Registry::Instance()->GetHandle(kSaveKey, "LevelCompleted", false)->GetValue(&completed);
        EXPECT_TRUE(completed);
    }
    // Saved stars: no level is unlocked.
    EXPECT_EQ(0, game.GetNumUnlockRequests());
}

TEST_F(ChallengeEntityTest, AFirstFinishUnlocksTheNextLevelOfItsKindAndAnUnfinishedRunSavesNothing)
{
    ScopedLevelGame game(GameSystem::Instance(), "Bouncy_A");
    ChallengeEntity* pChallenge = LoadChallenge(0.5f);
    ASSERT_NE(nullptr, pChallenge);
    Start(pChallenge);
    pChallenge->EndChallenge();
    // StarsEarned is still 0 from SetUp, which makes this a first finish. The request is already
    // there after EndChallenge, before the challenge is taken down.
    EXPECT_EQ(1, game.GetNumUnlockRequests());
    EXPECT_STREQ("Bouncy", game.GetLastUnlockedPrefix());
    TakeDown();
    EXPECT_EQ(3, GetInt(kSaveKey, "StarsEarned"));

    // Back to 0, so that the three stars of the first run cannot hide what the second one does.
    // The second run has its full bonus, worth three stars, but without EndChallenge none of it
    // may be saved.
    SetInt(kSaveKey, "StarsEarned", 0);
    pChallenge = LoadChallenge(0.5f);
    ASSERT_NE(nullptr, pChallenge);
    Start(pChallenge);
    TakeDown();
    EXPECT_EQ(0, GetInt(kSaveKey, "StarsEarned"));
}

TEST_F(ChallengeEntityTest, TheProgressionOrderNamesTheLevelIgnoringCaseAndTheOverallStarsAreTheTotal)
{
    ScopedLevelGame game(GameSystem::Instance(), "Bouncy_A");
    const char kOrder[] = "GameData\\Bouncy\\Progression_Order";
    // The entries are named by number up to MaximumLevel, and the number of the matching entry is
    // the result. "bouncy_a" at 2 matches "Bouncy_A". Once that entry is changed no entry matches
    // and the result is 0, so the list is read again on each call.
    SetInt(kOrder, "MaximumLevel", 2);
    Registry::Instance()->AllocHandle(kOrder, "1")->SetValue("Bouncy_B");
    Registry::Instance()->AllocHandle(kOrder, "2")->SetValue("bouncy_a");
    ChallengeEntity* pChallenge = LoadChallenge(1.0f);
    ASSERT_NE(nullptr, pChallenge);
    EXPECT_EQ(2, pChallenge->GetCurrentChallengeProgressionOrder());
    Registry::Instance()->GetHandle(kOrder, "2", false)->SetValue("Bouncy_C");
    EXPECT_EQ(0, pChallenge->GetCurrentChallengeProgressionOrder());
    EXPECT_EQ(4, pChallenge->GetOverallStarCount());
}

TEST_F(ChallengeEntityTest, WithoutALevelDatabaseNameTheKindIsUndefinedAndTheLetterEmpty)
{
    for (bool withGame : {false, true})
    {
        SCOPED_TRACE(withGame);
        // A game object with no request names an empty database.
        std::unique_ptr<ScopedLevelGame> pGame(withGame ? new ScopedLevelGame(GameSystem::Instance()) : nullptr);
        ChallengeEntity* pChallenge = LoadChallenge(1.0f);
        ASSERT_NE(nullptr, pChallenge);
        ExpectAssert("GetChallengeTypeName() - Can't get name for challenge type 0");
        // Its registry values under the invalid name are missing, each with its assert.
        EXPECT_TRUE(m_Asserts.Consume("RegistryHandle does not exist"));
        // Several values are missing and one assert was consumed above, so the rest are dropped
        // before the getters are checked.
        m_Asserts.Clear();
        EXPECT_EQ(ChallengeType_Undefined, pChallenge->GetCurrentChallengeType());
        EXPECT_EQ('\0', pChallenge->GetCurrentChallengeLetter());
        // The entity keeps the first 15 characters of the 22 in "INVALID CHALLENGE NAME", while
        // GetChallengeTypeName itself returns the whole name.
        EXPECT_STREQ("INVALID CHALLEN", pChallenge->GetCurrentChallengeTypeString());
        EXPECT_EQ(0, pChallenge->GetMaxBonus());
        TakeDown();
        m_Log.m_Events.clear();
    }
}

TEST_F(ChallengeEntityTest, ASecondChallengeAssertsAndReplacesTheFirst)
{
    ScopedLevelGame game(GameSystem::Instance(), "Bouncy_A");
    ChallengeEntity* pFirst = LoadChallenge(1.0f);
    ASSERT_NE(nullptr, pFirst);
    // Loaded without LoadChallenge, which would point m_pChannel at the second challenge and leave
    // the log's listeners on the first one's channel when TakeDown runs.
    ChallengeEntity* pSecond = dynamic_cast<ChallengeEntity*>(
        Load(EntityText("ChallengeEntityData", "00000000-0000-0000-0000-000000000f02", "Second", "", "")));
    ASSERT_NE(nullptr, pSecond);
    ExpectAssert("Attempting to initialize multiple ChallengeEntities!");
    EXPECT_EQ(pSecond, ChallengeEntity::GetInstance());
    // Taken down, the second leaves no instance; the first's end clears it again.
    m_Loaded.back()->Unbind();
    ResourceSystem::Instance()->RemoveResource(m_Loaded.back());
    m_Loaded.back()->Uninit();
    delete m_Loaded.back();
    m_Loaded.pop_back();
    EXPECT_EQ(nullptr, ChallengeEntity::GetInstance());
}
