// The character entity and the two non-player characters loaded from level text over a running
// physics world: the AI-only keys and their asserts, death and revival, the once-a-frame entity
// search and the view cone, the forwarded channel methods, the start checkpoint, a frame of no time,
// and a capsule proxy driven by impulses that lands on a floor and rides a platform.
#include "VorpGame/CharacterEntity.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Input/InputHooks.h"
#include "Tools/Engine/Input/Player.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "Tools/Engine/Physics/PhysicsBase.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "Tools/Engine/Physics/PhysicsSystem.h"
#include "Tools/Engine/Physics/SplineComponent.h"
#include "Tools/Engine/Physics/TriggerComponent.h"
#include "Tools/Engine/Script/LuaAsset.h"
#include "Tools/Engine/Script/LuaScriptComponent.h"
#include "Tools/Engine/Script/LuaSystem.h"
#include "Tools/Engine/Script/SMachineAsset.h"
#include "Tools/Engine/Script/StateMachine.h"
#include "VorpGame/ModelEntity.h"
#include "VorpGame/MovingPlatformToyEntity.h"
#include "VorpGame/NPCEntities.h"
#include "VorpGame/TraversalPlaneEntity.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/LuaHarness.h"
#include "tests/VorpGame/LevelEntityTestSupport.h"

#include <gtest/gtest.h>
#include <lua.h>

#include <cmath>
#include <string>
#include <vector>

using namespace LevelText;

namespace
{
// Taken from the level fixture so impulses here and world steps there use the same frame length.
// The expected distances below, such as 30 frames at 2 units a second making 1 unit, hold for a
// step of a sixtieth of a second.
constexpr float kStep = LevelWorldTest::kStep;
// One id serves each character and NPC loaded below, so a test that loads several in a loop has to
// tear the entities down between rounds.
const char kCharacterId[] = "00000000-0000-0000-0000-0000000007a1";
const char kPlaneId[] = "00000000-0000-0000-0000-0000000007a0";

/// A plane along x at z = 0.
std::string PlaneText()
{
    // The plane is a straight two-point spline with an unrotated, untranslated matrix. Its id is
    // the one CharacterFields writes when onPlane is set, so a scene with such a character needs
    // this text too.
    return EntityText("TraversalPlaneEntityData", kPlaneId, "Plane",
                      SplineText({Vector(-50.0f, 0.0f, 0.0f), Vector(50.0f, 0.0f, 0.0f)}),
                      MatrixField("WorldMatrix", "1 0 0  0 1 0  0 0 1  0 0 0"));
}

std::string Translation(const Vector& at)
{
    // Nine numbers of an unrotated basis, then the position. std::to_string keeps six decimals:
    // 0.0005 survives as 0.000500, but an offset below a millionth would be written as zero.
    return "1 0 0  0 1 0  0 0 1  " + std::to_string(at.GetX()) + " " + std::to_string(at.GetY()) + " " +
           std::to_string(at.GetZ());
}

/// A model entity without a body at `at`: found by the entity search's centre pass only.
std::string PropText(const char* pId, const char* pName, const Vector& at)
{
    return EntityText("ModelEntityData", pId, pName, ModelText(), MatrixField("WorldMatrix", Translation(at).c_str()));
}

/// The character part of level data: `pType` "Human" or "AI", then any further keys.
std::string CharacterFields(const char* pType, const Vector& at, const std::string& more, bool onPlane = false)
{
    // The prefix, MaxHP and StunnedTime written here are compared literally in the first test, so
    // change both together. `more` goes last and carries the keys a single test wants, such as
    // those of AIKeys.
    return Field("CharacterPrefix", "System.String", "Hero") + Field("MaxHP", "System.Single", "3") +
           Field("TraversalPlane", "System.Guid", onPlane ? kPlaneId : "00000000-0000-0000-0000-000000000000") +
           MatrixField("WorldMatrix", Translation(at).c_str()) + Field("PlayerType", "System.Enum", pType) +
           Field("StunnedTime", "System.Single", "1.5") + more;
}

/// A capsule 1 unit tall around its centre with radius 0.25 (half height 0.75 to its ends).
std::string ProxyText()
{
    return BodyText("PhysicsComponent", "CharacterProxy", 1.0f, "CharacterProxy", "Capsule", "0.5 1 0.5");
}

/// Records an event's name each time it is heard.
struct EventLog
{
    // Only the name is kept, not the arguments, so two overloads of one method leave identical
    // entries and only their count and order tell them apart.
    void OnEvent(const ArgList& list) { m_Names.push_back(list.GetArgSig().GetName()); }
    std::vector<std::string> m_Names;
};

// Builds level text for one character, loads it through LevelWorldTest and hands back the typed
// entity. Frame then drives it through the engine's passes. The later fixtures add props, ground,
// scripts or a state machine on top of these helpers.
class CharacterEntityTest : public LevelWorldTest
{
protected:
    // `scene` is placed ahead of the character's own text, so a plane, floor or props are read
    // first. The cast gives null when nothing was loaded or when the result is another type, which
    // is why callers assert on the pointer before using it.
    CharacterEntity* LoadCharacter(const std::string& scene, const char* pType, const Vector& at,
                                   const std::string& more = "", const std::string& components = "",
                                   bool onPlane = false)
    {
        return dynamic_cast<CharacterEntity*>(
            Load(scene + EntityText("CharacterEntityData", kCharacterId, "Character", components,
                                    CharacterFields(pType, at, more, onPlane))));
    }

    /// An NPC of `pType` ("DefensiveNPCEntityData", "OffensiveNPCEntityData") holding the
    /// character block of its own, then `fields`.
    Entity* LoadNPC(const char* pType, const std::string& characterMore, const std::string& fields,
                    const std::string& components = "")
    {
        // Starts as an ordinary stand-alone character, so the NPC tests share CharacterFields with
        // the rest. The player type is fixed to "AI" and the position to the origin.
        std::string character = EntityText("CharacterEntityData", kCharacterId, "NPC", components,
                                           CharacterFields("AI", Vector(0.0f, 0.0f, 0.0f), characterMore));
        // Swaps only the first line, the opening tag, and keeps its newline. The character thereby
        // becomes a member object named CharacterEntityData inside the NPC, while its fields and
        // closing tag stay as EntityText wrote them.
        character.replace(0, character.find('\n'),
                          "<_Object name=\"CharacterEntityData\" type=\"QN.Data.Level.CharacterEntityData\">");
        // `fields` follows the closed character block, so these keys belong to the NPC object
        // itself. Keys meant for the character must come in through characterMore instead.
        return Load(std::string("<_Object name=\"Entity\" type=\"QN.Data.Level.") + pType + "\">\n" + character +
                    fields + "</_Object>\n");
    }

    /// One frame as the engine runs it: the passes over every loaded resource around the step.
    void Frame(float dt = kStep)
    {
        // Tick and PostTick run before the physics step, Resolve and PostResolve after it, and
        // queued channel traffic goes out last. The script tests compare their logs against this
        // order, so moving a pass changes their expected strings.
        ResourceSystem* pSystem = ResourceSystem::Instance();
        pSystem->Tick(dt);
        pSystem->PostTick(dt);
        PhysicsSystem::Instance()->StepWorld(dt);
        pSystem->Resolve();
        pSystem->PostResolve();
        pSystem->FlushChannelQueue();
    }
};

std::string AIKeys(const char* pMovement)
{
    // The distance of 20 is read back as 10, since the character keeps half of it; the respawn
    // time of 4 comes back unchanged.
    std::string keys = Field("ActivationDistance", "System.Single", "20") + Field("RespawnTime", "System.Single", "4") +
                       Field("RespawnEnabled", "System.Boolean", "true");
    // A null pMovement leaves the key out altogether, which is a different case from a key with an
    // unknown value and raises a different assert.
    if (pMovement)
        keys += Field("RoamPathMovementType", "System.Enum", pMovement);
    return keys;
}

TEST_F(CharacterEntityTest, AICharactersReadHalfTheActivationDistanceAndTheirRoamPathType)
{
    // A null m_pMovement means the key is missing from the level text; a null m_pAssert means the
    // load has to stay silent.
    struct Case
    {
        const char* m_pMovement;
        SplineMovementType m_Expected;
        const char* m_pAssert;
    };
    // "PlayOnce" and the missing key both end as Looping, but with their own messages. Checking
    // the value alone could not tell these fallbacks from a correctly read "Looping".
    const Case cases[] = {
        {"Looping", Looping, nullptr},
        {"PingPong", PingPong, nullptr},
        {"PlayOnce", Looping, "Invalid spline movement style PlayOnce, defaulting to Looping"},
        {nullptr, Looping, "Null NPC roam path movement type! Need to re-export level"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pMovement ? c.m_pMovement : "(missing)");
        CharacterEntity* pCharacter = LoadCharacter("", "AI", Vector(0.0f, 0.0f, 0.0f), AIKeys(c.m_pMovement));
        ASSERT_NE(nullptr, pCharacter);
        if (c.m_pAssert)
            ExpectAssert(c.m_pAssert);
        // Runs after the expected message has been taken, so it also proves that the fallback
        // cases raised that one assert and nothing further.
        ExpectNoAssert();
        EXPECT_EQ(10.0f, pCharacter->GetActivationDistance());
        EXPECT_EQ(4.0f, pCharacter->GetRespawnTime());
        EXPECT_TRUE(pCharacter->GetRespawnEnabled());
        EXPECT_EQ(c.m_Expected, pCharacter->GetRoamPathMovementType());
        EXPECT_EQ(PlayerAI, pCharacter->GetPlayer()->GetPlayerType());
        EXPECT_EQ(1.5f, pCharacter->GetStunnedTime());
        EXPECT_EQ(3.0f, pCharacter->GetMaxHP());
        EXPECT_STREQ("Hero", pCharacter->GetCharacterPrefix());
        // -1 marks a character that has not died; Revive puts the same value back, as the death
        // test checks.
        EXPECT_EQ(-1.0f, pCharacter->GetDeathTimestamp());
        // Needed inside the loop because the next round loads a character with the same id.
        TearDownEntities();
    }
}

TEST_F(CharacterEntityTest, AHumanIgnoresTheAIKeys)
{
    // For an AI, an unknown movement such as "Bogus" raises an assert. Silence here therefore
    // shows that a human does not even parse the key, and the distance and respawn time stay 0
    // although the text holds 20 and 4.
    CharacterEntity* pHuman = LoadCharacter("", "Human", Vector(0.0f, 0.0f, 0.0f), AIKeys("Bogus"));
    ASSERT_NE(nullptr, pHuman);
    ExpectNoAssert();
    EXPECT_EQ(0.0f, pHuman->GetRespawnTime());
    EXPECT_EQ(0.0f, pHuman->GetActivationDistance());
    EXPECT_EQ(Looping, pHuman->GetRoamPathMovementType());
    EXPECT_EQ(PlayerHuman, pHuman->GetPlayer()->GetTruePlayerType());
    EXPECT_TRUE(pHuman->IsEnabled());
}

TEST_F(CharacterEntityTest, ADeadNPCIgnoresEnableUntilRevived)
{
    CharacterEntity* pNPC = LoadCharacter("", "AI", Vector(0.0f, 0.0f, 0.0f), AIKeys("Looping"));
    ASSERT_NE(nullptr, pNPC);
    ASSERT_TRUE(pNPC->IsEnabled());
    pNPC->Kill();
    EXPECT_FALSE(pNPC->IsEnabled());
    EXPECT_TRUE(pNPC->IsDead());
    // An exact comparison works because no frame runs between Kill and this line, so the engine's
    // timestamp has not moved on.
    EXPECT_EQ(Engine::Instance()->GetTimestamp(), pNPC->GetDeathTimestamp());
    // Being dead outranks Enable: the call leaves the entity disabled, and Revive below is what
    // clears the dead state and enables it again.
    pNPC->Enable(true);
    EXPECT_FALSE(pNPC->IsEnabled());
    pNPC->Revive();
    EXPECT_TRUE(pNPC->IsEnabled());
    EXPECT_FALSE(pNPC->IsDead());
    EXPECT_EQ(-1.0f, pNPC->GetDeathTimestamp());

    // The "Die" event kills as Kill does.
    pNPC->GetChannel()->SendEvent(ArgList("Die"));
    // No queue is flushed in between, so the event has to be handled inside SendEvent. It also
    // shows that a revived NPC can die a second time.
    EXPECT_TRUE(pNPC->IsDead());
    EXPECT_FALSE(pNPC->IsEnabled());
}

TEST_F(CharacterEntityTest, TheSixMethodsComeBackAsEventsAndThePlayerIsAProperty)
{
    CharacterEntity* pCharacter = LoadCharacter("", "Human", Vector(0.0f, 0.0f, 0.0f));
    ASSERT_NE(nullptr, pCharacter);
    Channel* pChannel = pCharacter->GetChannel();
    // The arguments are typed variables because a signature depends on argument types. A bare
    // nullptr has a type of its own and would not stand for a ResourceHandle pointer.
    ResourceHandle* pNone = nullptr;
    const char* pTree = "Run";
    // Six calls but five names: PlayAnimtree appears with and without its trailing bool, and each
    // form has its own signature. The argument types here must match the registered methods
    // exactly.
    const std::vector<ArgList> calls = {
        ArgList("PlayAnimtree", pNone, pTree, pNone, true),
        ArgList("PlayAnimtree", pNone, pTree, pNone),
        ArgList("Kill", pNone),
        ArgList("BeginScriptedMode", pNone, true, false, pNone, true),
        ArgList("EndScriptedMode", pNone),
        ArgList("WarpToMarker", pNone, pNone),
    };
    EventLog log;
    // Listeners are registered per signature, so both forms of PlayAnimtree need one. If either
    // form were forwarded under the other's signature, the log would not show one entry for each
    // call.
    for (const ArgList& call : calls)
        pChannel->AddEventListener(EventMap<EventLog>(call.GetArgSig(), &log, &EventLog::OnEvent));
    for (const ArgList& call : calls)
        pChannel->ExecuteMethod(call);
    EXPECT_EQ((std::vector<std::string>{"PlayAnimtree", "PlayAnimtree", "Kill", "BeginScriptedMode", "EndScriptedMode",
                                        "WarpToMarker"}),
              log.m_Names);
    // The log is a local, while the character and its channel live until the fixture is torn down.
    // Left registered, the listeners would point at a dead object.
    for (const ArgList& call : calls)
        pChannel->RemoveEventListener(EventMap<EventLog>(call.GetArgSig(), &log, &EventLog::OnEvent));
    // "Kill" is only re-sent: the scripts decide.
    EXPECT_FALSE(pCharacter->IsDead());

    // The property is returned through the address passed in, so the null start value shows
    // whether the channel wrote anything.
    Player* pPlayer = nullptr;
    pChannel->GetProperty(ArgList("Player", &pPlayer));
    EXPECT_EQ(pCharacter->GetPlayer(), pPlayer);
}

/// A character at the origin looking along +z with props around it.
class NearbyEntityTest : public CharacterEntityTest
{
protected:
    // Loads the named props ahead of a human character at the origin and runs one Tick, so the
    // test's first search is made in a fresh frame. Returns null if the load failed, leaving the
    // assert to the caller.
    CharacterEntity* Scene(const std::vector<std::pair<const char*, Vector>>& props)
    {
        std::string scene;
        int index = 0;
        for (const auto& prop : props)
        {
            char id[48];
            // Props are numbered upward from b0 in two hex digits: the first ends in 07b0, the
            // second in 07b1. That leaves room for 80 props before the byte wraps, and the 36
            // characters plus terminator fit the buffer.
            std::snprintf(id, sizeof(id), "00000000-0000-0000-0000-0000000007%02x",
                          static_cast<unsigned char>(0xb0 + index++));
            scene += PropText(id, prop.first, prop.second);
        }
        m_pCharacter = LoadCharacter(scene, "Human", Vector(0.0f, 0.0f, 0.0f));
        if (m_pCharacter)
            m_pCharacter->Tick(kStep);
        return m_pCharacter;
    }

    // Gives the name of the entity picked, or an empty string when there is none, so a miss can be
    // compared like any other result. Needs Scene to have run first.
    const char* Found(float radius, float viewAngle)
    {
        // The last argument admits disabled entities; the tie test passes false there to leave
        // them out.
        ResourceHandle* pFound = m_pCharacter->FindNearbyEntity(radius, viewAngle, "ModelEntity", true, true);
        return pFound && pFound->m_pResource ? pFound->m_pResource->GetName() : "";
    }

    CharacterEntity* m_pCharacter = nullptr;
};

TEST_F(NearbyEntityTest, OneSearchAFrameAnswersEveryCallOfThatFrame)
{
    // The props stand 2 and 6 units away. A radius of 3 holds only the first and a radius of 10
    // holds both, so the list size tells which radius the search really used.
    ASSERT_NE(nullptr, Scene({{"Near", Vector(0.0f, 0.0f, 2.0f)}, {"Far", Vector(0.0f, 0.0f, 6.0f)}}));
    EXPECT_STREQ("Near", Found(3.0f, 360.0f));
    EXPECT_EQ(1, m_pCharacter->FindNearbyEntities(3.0f, 360.0f, "ModelEntity", true, true).GetSize());
    // A larger radius later in the frame still reads the first search's list.
    EXPECT_EQ(1, m_pCharacter->FindNearbyEntities(10.0f, 360.0f, "ModelEntity", true, true).GetSize());
    // Tick is what allows a new search. With the same radius of 10 as the call before it, the list
    // now grows from 1 to 2.
    m_pCharacter->Tick(kStep);
    EXPECT_EQ(2, m_pCharacter->FindNearbyEntities(10.0f, 360.0f, "ModelEntity", true, true).GetSize());
}

TEST_F(NearbyEntityTest, AnEntityOnThePositionIsNeverAddedByTheCentrePass)
{
    // "OnTop" is half a thousandth of a unit from the character, too near for a direction between
    // the two to mean much, and is left out even though it lies well within the radius.
    ASSERT_NE(nullptr, Scene({{"OnTop", Vector(0.0005f, 0.0f, 0.0f)}, {"Beside", Vector(1.0f, 0.0f, 0.0f)}}));
    const ContainerList<ClosestEntityPoint>& list =
        m_pCharacter->FindNearbyEntities(5.0f, 360.0f, "ModelEntity", true, true);
    ASSERT_EQ(1, list.GetSize());
    EXPECT_STREQ("Beside", list[0].m_pResourceHandle->m_pResource->GetName());
    EXPECT_NEAR(1.0f, list[0].m_Distance, 1e-6f);
    // The normal points from the entity towards the character: from x = 1 back to x = 0 gives -1.
    EXPECT_NEAR(-1.0f, list[0].m_Normal.GetX(), 1e-6f);
}

TEST_F(NearbyEntityTest, TheViewConeDecidesWhatIsBehind)
{
    ASSERT_NE(nullptr, Scene({{"Behind", Vector(0.0f, 0.0f, -2.0f)}}));
    struct Case
    {
        float m_ViewAngle;
        const char* m_pExpected;
    };
    // The prop is directly behind, 180 degrees off the view direction. A full 360 reaches 180 to
    // each side and includes it; 180 and 90 reach only 90 and 45. No Tick separates the cases, so
    // the list from the first one still holds the prop and the cone must be applied for each call.
    // The 360 case has to stay first for that to be tested.
    for (const Case& c : {Case{360.0f, "Behind"}, Case{180.0f, ""}, Case{90.0f, ""}})
    {
        SCOPED_TRACE(c.m_ViewAngle);
        EXPECT_STREQ(c.m_pExpected, Found(5.0f, c.m_ViewAngle));
    }
}

TEST_F(NearbyEntityTest, ALaterEntryAtAnEqualDistanceWins)
{
    // Both props are the square root of 5, about 2.236, from the origin, so distance alone cannot
    // choose between them.
    ASSERT_NE(nullptr, Scene({{"Left", Vector(-2.0f, 0.0f, 1.0f)}, {"Right", Vector(2.0f, 0.0f, 1.0f)}}));
    const ContainerList<ClosestEntityPoint>& list =
        m_pCharacter->FindNearbyEntities(5.0f, 360.0f, "ModelEntity", true, true);
    ASSERT_EQ(2, list.GetSize());
    // Compared with the list's second entry and not with "Left" or "Right", so the test does not
    // depend on the order in which the search meets the props.
    EXPECT_STREQ(list[1].m_pResourceHandle->m_pResource->GetName(), Found(5.0f, 360.0f));
    // Disabled entities only when asked for.
    Entity* pLast = static_cast<Entity*>(list[1].m_pResourceHandle->m_pResource);
    // No Tick follows, so the list still has both entries. The disabled one is passed over when
    // the answer is picked, and the choice falls back to the first entry.
    pLast->Enable(false);
    EXPECT_STREQ(list[0].m_pResourceHandle->m_pResource->GetName(),
                 m_pCharacter->FindNearbyEntity(5.0f, 360.0f, "ModelEntity", true, false)->m_pResource->GetName());
    // The props are of another type, and the searching character, though it is a CharacterEntity,
    // does not find itself.
    EXPECT_EQ(nullptr, m_pCharacter->FindNearbyEntity(5.0f, 360.0f, "CharacterEntity", true, true));
}

TEST_F(CharacterEntityTest, AStartCheckpointNoResourceHoldsLeavesTheCharacterWhereTheLevelPutIt)
{
    // Has to be set before the load, because the assert expected below is raised while the
    // character is being loaded.
    Registry::Instance()->AllocHandle("Startup", "Checkpoint")->SetValue("Start");
    CharacterEntity* pHuman = LoadCharacter("", "Human", Vector(3.0f, 4.0f, 0.0f));
    ASSERT_NE(nullptr, pHuman);
    ExpectAssert("Resource Handle is NULL");
    // The position is deliberately not the origin, so a failed lookup that reset the matrix would
    // show.
    EXPECT_EQ(Vector(3.0f, 4.0f, 0.0f), pHuman->GetWorldMatrix()->GetTranslation());
    EXPECT_TRUE(pHuman->IsEnabled());
}

TEST_F(CharacterEntityTest, AFrameOfNoTimeMovesNothing)
{
    CharacterEntity* pCharacter = LoadCharacter("", "AI", Vector(0.0f, 2.0f, 0.0f), AIKeys("Looping"), ProxyText());
    ASSERT_NE(nullptr, pCharacter);
    // An impulse is a movement for one frame. Turning it into a velocity by dividing by a frame
    // time of zero would give infinity, so one is queued here to make the empty frame exercise
    // that path.
    pCharacter->AddImpulse(Impulse(Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f)));
    Frame(0.0f);
    const Vector at = pCharacter->GetWorldMatrix()->GetTranslation();
    EXPECT_TRUE(std::isfinite(at.GetX()) && std::isfinite(at.GetY()));
    EXPECT_EQ(Vector(0.0f, 2.0f, 0.0f), at);
    // Velocity is checked apart from position: a step of zero length could leave the position
    // intact while an infinite velocity waits to ruin the next frame.
    Vector velocity;
    pCharacter->GetPhysicsComponent()->GetPhysicsBase()->GetLinearVelocity(&velocity);
    EXPECT_TRUE(std::isfinite(velocity.GetX()));
}

/// A floor slab from x -10 to 10 with its top at y = 0, a platform box moving along x.
class CharacterOnGroundTest : public CharacterEntityTest
{
protected:
    std::string FloorText()
    {
        // A box 1 unit high centred at y = -0.5 puts the top at 0. In z it spans -2 to 2, which
        // leaves room around the plane at z = 0.
        return EntityText("ModelEntityData", "00000000-0000-0000-0000-0000000007c1", "Floor",
                          ModelText() +
                              BodyText("PhysicsComponent", "EnvironmentFixed", 0.0f, "RigidBody", "Box", "20 1 4"),
                          MatrixField("WorldMatrix", "1 0 0  0 1 0  0 0 1  0 -0.5 0"));
    }

    /// Falls for a second by impulses of the scripts' kind (a fall speed of 5 units a second).
    void Fall(CharacterEntity* pCharacter, int frames = 60)
    {
        // Each impulse lasts one frame, so it is added again before every Frame. At 5 units a
        // second a frame drops about 0.083 units; the fall from y = 2 to rest at 0.85 takes some
        // 14 frames, and the remaining ones press the character onto the floor.
        for (int i = 0; i < frames; ++i)
        {
            pCharacter->AddImpulse(Impulse(Vector(0.0f, -5.0f * kStep, 0.0f), Vector(0.0f, 0.0f, 0.0f)));
            Frame();
        }
    }
};

TEST_F(CharacterOnGroundTest, ImpulsesLandItOnTheFloorAndWalkItAlongThePlane)
{
    // Starts 0.3 off the plane on purpose, so that the z check below can only pass if loading
    // moves the character onto it.
    CharacterEntity* pCharacter =
        LoadCharacter(PlaneText() + FloorText(), "Human", Vector(0.0f, 2.0f, 0.3f), "", ProxyText(), true);
    ASSERT_NE(nullptr, pCharacter);
    // Held on the plane from the start.
    EXPECT_NEAR(0.0f, pCharacter->GetWorldMatrix()->GetTranslation().GetZ(), 1e-5f);
    Fall(pCharacter);
    // Its foot (0.75 below the centre) rests on the floor with the proxy's gap between them.
    const Vector landed = pCharacter->GetWorldMatrix()->GetTranslation();
    // 0.75 from centre to foot plus a gap of about 0.1.
    EXPECT_NEAR(0.85f, landed.GetY(), 0.01f);
    EXPECT_EQ(0.0f, landed.GetX());
    // The probe at the centre reaches no floor.
    EXPECT_EQ(nullptr, pCharacter->GetWalkingSurface());
    // Walking scripts let go of the standing grip first.
    pCharacter->SetStaticFriction(0.0f);
    // Thirty frames at 2 units a second add up to 1 unit in x. The sideways 0.5 would drift 0.25
    // units off the plane over the same time, so the final z of 0 shows that this part is removed.
    // The downward part keeps the character on the floor.
    for (int i = 0; i < 30; ++i)
    {
        pCharacter->AddImpulse(Impulse(Vector(2.0f * kStep, -5.0f * kStep, 0.5f * kStep), Vector(0.0f, 0.0f, 0.0f)));
        Frame();
    }
    const Vector walked = pCharacter->GetWorldMatrix()->GetTranslation();
    EXPECT_NEAR(1.0f, walked.GetX(), 0.01f);
    EXPECT_NEAR(0.85f, walked.GetY(), 0.01f);
    EXPECT_NEAR(0.0f, walked.GetZ(), 1e-5f);
}

TEST_F(CharacterOnGroundTest, TheGroundSearchNamesTheFloorAndAPlatformCarriesTheCharacter)
{
    // The probe reaches just below the capsule's foot.
    const std::string offset = MatrixField("GroundSearchOffsetMatrix", "1 0 0  0 1 0  0 0 1  0 -0.8 0");
    // Loaded by its own call before the character, and used later both as the surface to stand on
    // and as the reference for how far the carry should go.
    MovingPlatformToyEntity* pPlatform = LoadPlatform("PingPong", 1.0f, 0.0f, 0.0f, 0.0f, 10.0f, true);
    ASSERT_NE(nullptr, pPlatform);
    // At rest the centre is at about 0.85, so the offset of -0.8 brings the probe to about 0.05
    // above the floor. In the previous test it stayed at the centre and found nothing.
    CharacterEntity* pCharacter =
        LoadCharacter(FloorText(), "AI", Vector(-5.0f, 2.0f, 0.0f), AIKeys("Looping") + offset, ProxyText());
    ASSERT_NE(nullptr, pCharacter);
    Fall(pCharacter);
    ASSERT_NE(nullptr, pCharacter->GetWalkingSurface());
    EXPECT_STREQ("Floor", pCharacter->GetWalkingSurface()->GetName());

    // Onto the platform's box (top at y = 0.5) ahead of it: it carries the character along.
    pCharacter->ResetWorldMatrix(Matrix(pPlatform->GetWorldMatrix()->GetTranslation() + Vector(0.0f, 1.3f, 0.0f)));
    // Twenty frames allow up to 1.67 units of fall, more than the short drop onto the box, and
    // give the ground search time to find the platform before measuring starts.
    Fall(pCharacter, 20);
    ASSERT_NE(nullptr, pCharacter->GetWalkingSurface());
    EXPECT_EQ(pPlatform, pCharacter->GetWalkingSurface());
    // Both start positions are taken at the same moment and both differences cover the same 30
    // frames. Fall adds no x impulse, so any sideways movement of the character comes from the
    // platform.
    const float before = pCharacter->GetWorldMatrix()->GetTranslation().GetX();
    const float platformBefore = pPlatform->GetWorldMatrix()->GetTranslation().GetX();
    Fall(pCharacter, 30);
    const float carried = pCharacter->GetWorldMatrix()->GetTranslation().GetX() - before;
    const float moved = pPlatform->GetWorldMatrix()->GetTranslation().GetX() - platformBefore;
    // Without this, a platform that stood still would let the comparison below pass with both
    // distances at zero.
    EXPECT_GT(moved, 0.2f);
    EXPECT_NEAR(moved, carried, 0.05f);

    // Taken off the platform: the next ground search stops the carry.
    pCharacter->ResetWorldMatrix(Matrix(Vector(-5.0f, 0.75f, 0.0f)));
    // The character was set down with its foot level with the floor's top, at x = -5. With no x
    // impulse in these frames, a leftover carry would show up as a drift away from -5.
    Fall(pCharacter, 30);
    EXPECT_STREQ("Floor", pCharacter->GetWalkingSurface()->GetName());
    EXPECT_NEAR(-5.0f, pCharacter->GetWorldMatrix()->GetTranslation().GetX(), 0.01f);
}

TEST_F(CharacterEntityTest, TheCamerasBoneReaderGivesTheBonesWorldMatrix)
{
    // The animation tree component finds its model by component name, so the target string must
    // match the name ModelText gives the model.
    const std::string components = ModelText() + ComponentHead("AnimTreeComponentData", "AnimTreeComponent") +
                                   Field("TargetComponentName", "System.String", "ModelComponent") + "</_Object>\n";
    CharacterEntity* pCharacter = LoadCharacter("", "AI", Vector(3.0f, 0.0f, 1.0f), AIKeys("Looping"), components);
    ASSERT_NE(nullptr, pCharacter);
    Matrix bone;
    // The model's chain stands one unit a bone up y from the character's origin.
    EXPECT_TRUE(CharacterEntity::ReadBoneMatrix(pCharacter, "Bone2", &bone));
    // The character stands at (3, 0, 1) and Bone2 is two units up the chain, giving (3, 2, 1). A
    // matrix left in model space would read (0, 2, 0).
    EXPECT_EQ(Vector(3.0f, 2.0f, 1.0f), bone.GetTranslation());
}

TEST_F(CharacterEntityTest, NPCsReadTheirTuningValues)
{
    // These keys go into the outer NPC object, while AIKeys goes into the nested character block.
    // The getters checked below draw on both, so a mistake in either level of nesting shows.
    const std::string offensive =
        Field("Offensive", "System.Boolean", "true") + Field("LaunchBone", "System.String", "Bone2") +
        Field("MinMuzzleVelocity", "System.Single", "3") + Field("MaxLaunchAngle", "System.Single", "90") +
        Field("MinLaunchAngle", "System.Single", "45");
    OffensiveNPCEntity* pOffensive =
        dynamic_cast<OffensiveNPCEntity*>(LoadNPC("OffensiveNPCEntityData", AIKeys("PingPong"), offensive));
    ASSERT_NE(nullptr, pOffensive);
    // Launch angles are written in degrees and kept in radians: 90 becomes 1.5708 and 45 becomes
    // 0.7854.
    EXPECT_NEAR(1.5708f, pOffensive->GetMaxLaunchAngle(), 1e-4f);
    EXPECT_NEAR(0.7854f, pOffensive->GetMinLaunchAngle(), 1e-4f);
    EXPECT_TRUE(pOffensive->GetOffensive());
    EXPECT_STREQ("Bone2", pOffensive->GetLaunchBone());
    EXPECT_EQ(3.0f, pOffensive->GetMinMuzzleVelocity());
    EXPECT_EQ(PingPong, pOffensive->GetRoamPathMovementType());
    EXPECT_EQ(10.0f, pOffensive->GetActivationDistance());
    ExpectNoAssert();
}

TEST_F(CharacterEntityTest, DefensiveNPCsParseTheirModeExactlyAndAlwaysTickTheirShield)
{
    struct Case
    {
        const char* m_pMode;
        DefensiveType m_Expected;
        const char* m_pAssert;
    };
    // "closethreshold" differs from a valid mode only in letter case, and still falls back to
    // Timed with an assert: the comparison is exact. A missing key gives the same mode with its
    // own message.
    const Case cases[] = {
        {"Timed", Timed, nullptr},
        {"CloseThreshold", CloseThreshold, nullptr},
        {"FarThreshold", FarThreshold, nullptr},
        {"closethreshold", Timed, "Invalid defensive mode type closethreshold, defaulting to Timed"},
        {nullptr, Timed, "Null NPC defensive mode type! Need to re-export level"},
    };
    // Passed as one of the character's components, since the shield trigger is looked up there
    // under this name.
    const std::string shield = ComponentHead("TriggerComponentData", "ShieldTriggerComponent") + "</_Object>\n";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pMode ? c.m_pMode : "(missing)");
        std::string fields =
            Field("Defensive", "System.Boolean", "false") + Field("ShieldThreshold", "System.Single", "2.5");
        if (c.m_pMode)
            fields += Field("DefensiveModeType", "System.Enum", c.m_pMode);
        DefensiveNPCEntity* pNPC =
            dynamic_cast<DefensiveNPCEntity*>(LoadNPC("DefensiveNPCEntityData", AIKeys("Looping"), fields, shield));
        ASSERT_NE(nullptr, pNPC);
        if (c.m_pAssert)
            ExpectAssert(c.m_pAssert);
        ExpectNoAssert();
        EXPECT_EQ(c.m_Expected, pNPC->GetDefensiveModeType());
        EXPECT_FALSE(pNPC->GetDefensive());
        EXPECT_EQ(2.5f, pNPC->GetShieldThreshold());
        ASSERT_NE(nullptr, pNPC->GetShieldTrigger());
        // Defensive is false in this level text, yet the trigger can tick: the shield's ticking
        // does not depend on that flag.
        EXPECT_TRUE(pNPC->GetShieldTrigger()->GetState().CanTick());
        TearDownEntities();
    }
    // Has a valid mode but no components, so the assert below can come only from the absent
    // trigger. The NPC still loads.
    DefensiveNPCEntity* pBare = dynamic_cast<DefensiveNPCEntity*>(
        LoadNPC("DefensiveNPCEntityData", AIKeys("Looping"), Field("DefensiveModeType", "System.Enum", "Timed")));
    ASSERT_NE(nullptr, pBare);
    ExpectAssert("No ShieldTriggerComponent... Try re-exporting the level.");
}
} // namespace

namespace
{
// Notes each frame call with the component's argument ("character" or "command").
const char kProbe[] = R"(
calls = calls or ''
Probe = {}
function Probe:New() local o = {}; setmetatable(o, {__index = Probe}); return o end
function Probe:Bind(argument) self.name = argument end
function Probe:Unbind() end
function Probe:Enable(on) end
function Probe:Tick(seconds) calls = calls .. self.name .. '.Tick:' .. seconds .. ';' end
function Probe:PostTick(seconds) calls = calls .. self.name .. '.PostTick:' .. seconds .. ';' end
function Probe:Resolve() calls = calls .. self.name .. '.Resolve;' end
function Probe:PostResolve() calls = calls .. self.name .. '.PostResolve;' end
)";

// pName is the component's name and decides which role the script plays. pArgument reaches
// Probe:Bind, which keeps it as the prefix of each logged call, so one script can serve both
// components and still be told apart.
std::string ScriptText(const char* pName, const char* pArgument)
{
    // The asset name must match the id SetUp gives the probe asset.
    return ComponentHead("LuaScriptComponentData", pName) +
           "<_Object name=\"LuaAsset\" type=\"QN.Utility.Util.IntermediateAsset\">Probe.lua</_Object>\n" +
           Field("LuaArgumentString", "System.String", pArgument) + "</_Object>\n";
}

/// Characters with both script components over a running Lua system.
class CharacterScriptTest : public CharacterEntityTest
{
protected:
    // The order matters: types are registered and the Lua system initialised before the script is
    // loaded, and the asset joins the resource system before a test loads a character that refers
    // to it.
    void SetUp() override
    {
        CharacterEntityTest::SetUp();
        LuaSystem::Register();
        LuaAsset::Register();
        LuaScriptComponent::Register();
        LuaSystem::GetInstance()->Init();
        m_pProbe = new LuaAsset;
        // The qualified call selects the base class's Init, which sets the id and name, and not an
        // Init the asset class may declare itself.
        m_pProbe->Resource::Init(ResourceID("Probe.lua"), "Probe.lua", false);
        m_pProbe->SetPackageID(1, nullptr);
        LoadLuaStoredForm(m_pProbe, LuaStoredForm(kProbe));
        ResourceSystem::Instance()->AddResource(m_pProbe);
    }

    // Undoes SetUp backwards. The entities go first because their script components still use the
    // asset and the Lua state.
    void TearDown() override
    {
        TearDownEntities();
        // Comes before the delete, so the resource system is not left holding a pointer to freed
        // memory.
        ResourceSystem::Instance()->RemoveResource(m_pProbe);
        m_pProbe->Uninit();
        delete m_pProbe;
        LuaSystem::GetInstance()->Uninit();
        CharacterEntityTest::TearDown();
    }

    // Returns what the scripts have logged since the previous call and empties the log. Tests call
    // it once before their frame to throw away anything logged during loading. Each push is
    // matched by a pop or by lua_setfield, so the Lua stack ends as it began.
    static std::string TakeCalls()
    {
        lua_State* pState = LuaSystem::GetInstance()->GetLuaState();
        lua_getfield(pState, LUA_GLOBALSINDEX, "calls");
        // The characters belong to Lua, so they are copied into a std::string before the value is
        // popped. A global that was never set is nil and reads as an empty log.
        std::string calls = lua_isstring(pState, -1) ? lua_tostring(pState, -1) : "";
        lua_pop(pState, 1);
        // An empty string and not nil, because the scripts append with `..`, which raises an error
        // on nil.
        lua_pushstring(pState, "");
        lua_setfield(pState, LUA_GLOBALSINDEX, "calls");
        return calls;
    }

    LuaAsset* m_pProbe = nullptr;
};

TEST_F(CharacterScriptTest, WithoutAStateMachineTheScriptsHearEveryPassButTick)
{
    CharacterEntity* pCharacter = LoadCharacter("", "AI", Vector(0.0f, 0.0f, 0.0f), AIKeys("Looping"),
                                                ScriptText("CharacterScriptComponent", "character") +
                                                    ScriptText("CommandScriptComponent", "command"));
    ASSERT_NE(nullptr, pCharacter);
    ASSERT_EQ(nullptr, pCharacter->GetStateMachine());
    TakeCalls();
    // A queued command gives the frame something to interpret; that it is still there afterwards
    // shows that no interpretation took place.
    pCharacter->GetPlayer()->EnqueueCommand("Jump");
    // 0.0625 is a sixteenth, exact in binary, so Lua prints it as written. A sixtieth would be
    // logged as a long rounded fraction.
    Frame(0.0625f);
    // In each pass the character script is called before the command script, and both finish a
    // pass before the next begins. No Tick entry appears for either.
    EXPECT_EQ("character.PostTick:0.0625;command.PostTick:0.0625;character.Resolve;command.Resolve;"
              "character.PostResolve;command.PostResolve;",
              TakeCalls());
    // No command interpretation either: the queue is as the scripts left it.
    EXPECT_EQ(1, pCharacter->GetPlayer()->GetNumCommands());
    ExpectNoAssert();
}
} // namespace

namespace
{
// One entry state, "Idle", whose script notes its ticks; the command script interprets commands in
// a function named after the state.
const char kIdleState[] = R"(
IdleState = {}
function IdleState:New() local o = {}; setmetatable(o, {__index = IdleState}); return o end
function IdleState:Bind() end
function IdleState:Unbind() end
function IdleState:OnEnter() end
function IdleState:OnExit() end
function IdleState:Tick(seconds) calls = calls .. 'Idle.Tick:' .. seconds .. ';' end
function Probe:Idle() calls = calls .. self.name .. '.Idle;' end
)";

// A single entry state without links, so the machine starts in Idle and has nowhere to go. The
// script name must match the asset made in SetUp, and the state's name is also the function called
// on the command script, Probe:Idle.
const char kMachine[] = R"(<_Object name="StateMachine" type="QN.Data.StateMachine.StateMachineData">
  <_Object name="States" type="System.Collections.ArrayList">
    <_Object name="State" type="QN.Data.StateMachine.StateData">
      <_Object name="Name" type="System.String" value="Idle"/>
      <_Object name="Guid" type="System.Guid">00000000-0000-0000-0000-0000000007e1</_Object>
      <_Object name="IsEntryState" type="System.Boolean">true</_Object>
      <_Object name="ScriptAsset" type="QN.Utility.Util.IntermediateAsset" value="IdleState.lua"/>
      <_Object name="OutgoingLinks" type="System.Collections.ArrayList">
      </_Object>
    </_Object>
  </_Object>
  <_Object name="Links" type="System.Collections.ArrayList">
  </_Object>
</_Object>
)";

/// The same characters with a state machine, the player's command hooks as the engine installs them.
class CharacterMachineTest : public CharacterScriptTest
{
protected:
    // The base SetUp has to come first: the idle script adds a function to the Probe table, which
    // the probe script defines.
    void SetUp() override
    {
        CharacterScriptTest::SetUp();
        SMachineAsset::Register();
        StateMachineComponent::Register();
        // The hooks are global, so the whole set is saved here and put back in TearDown to keep
        // the replacements from reaching other tests.
        m_SavedHooks = g_InputHooks;
        // These lambdas capture nothing, so they convert to plain function pointers. They connect
        // the player's command interpretation to the real Lua system; "command.Idle" in the
        // expected log depends on them.
        g_InputHooks.m_pPushLuaContext = [](LuaContext* pContext)
        { LuaSystem::GetInstance()->PushLuaContext(pContext); };
        g_InputHooks.m_pPopLuaContext = []() { LuaSystem::GetInstance()->PopLuaContext(); };
        g_InputHooks.m_pExecuteLuaFunction =
            [](LuaScriptComponent* pScript, const char* pFunction, const char* pSignature)
        { return pScript->ExecuteLuaFunction(pFunction, pSignature); };
        m_pIdle = new LuaAsset;
        m_pIdle->Resource::Init(ResourceID("IdleState.lua"), "IdleState.lua", false);
        m_pIdle->SetPackageID(1, nullptr);
        LoadLuaStoredForm(m_pIdle, LuaStoredForm(kIdleState));
        ResourceSystem::Instance()->AddResource(m_pIdle);

        // The machine text is converted to uncompressed object data. The bytes are held in a
        // member, so they remain in place for as long as the machine made from them.
        m_MachineBytes = MkData::MakeObjectData(kMachine, "machine", ICompression::COMPLEVEL_NONE);
        MemoryInputStream stream;
        stream.Initialize(m_MachineBytes.data(), static_cast<int>(m_MachineBytes.size()));
        ObjectSerializer serializer;
        serializer.Wrap(&stream);
        m_pMachine = new SMachineAsset;
        // Identity first through the base Init, then the states and links from the serializer.
        // Only the finished machine is added to the resource system, so a component does not find
        // it half read.
        m_pMachine->Resource::Init(ResourceID("Idle.smachine"), "Idle.smachine", false);
        m_pMachine->Init(&serializer);
        ResourceSystem::Instance()->AddResource(m_pMachine);
    }

    void TearDown() override
    {
        TearDownEntities();
        // The machine goes before the idle script that its state refers to, and the entities using
        // both are already gone. The casts give the list one element type.
        for (Resource* pAsset : {static_cast<Resource*>(m_pMachine), static_cast<Resource*>(m_pIdle)})
        {
            ResourceSystem::Instance()->RemoveResource(pAsset);
            pAsset->Uninit();
            delete pAsset;
        }
        g_InputHooks = m_SavedHooks;
        CharacterScriptTest::TearDown();
    }

    InputHooks m_SavedHooks;
    LuaAsset* m_pIdle = nullptr;
    SMachineAsset* m_pMachine = nullptr;
    std::string m_MachineBytes;
};

TEST_F(CharacterMachineTest, TheFramePassesCallTheScriptsInOrder)
{
    const std::string machine =
        ComponentHead("StateMachineComponentData", "StateMachineComponent") +
        "<_Object name=\"StateMachineAsset\" type=\"QN.Utility.Util.IntermediateAsset\">Idle.smachine</_Object>\n"
        "</_Object>\n";
    CharacterEntity* pCharacter = LoadCharacter("", "AI", Vector(0.0f, 0.0f, 0.0f), AIKeys("Looping"),
                                                ScriptText("CharacterScriptComponent", "character") +
                                                    ScriptText("CommandScriptComponent", "command") + machine);
    ASSERT_NE(nullptr, pCharacter);
    ASSERT_NE(nullptr, pCharacter->GetStateMachine());
    // The entry state is already current after loading, before any frame has run, so the frame
    // below starts with Idle active.
    ASSERT_NE(nullptr, pCharacter->GetStateMachine()->GetCurrentState());
    TakeCalls();
    Frame(0.0625f);
    // The command script interprets commands first, through the function named after the current
    // state. The state's own Tick follows, then the two scripts' Tick, so a state acts on commands
    // interpreted in the same frame. From PostTick on, the log equals the one without a state
    // machine.
    EXPECT_EQ("command.Idle;Idle.Tick:0.0625;character.Tick:0.0625;command.Tick:0.0625;"
              "character.PostTick:0.0625;command.PostTick:0.0625;character.Resolve;command.Resolve;"
              "character.PostResolve;command.PostResolve;",
              TakeCalls());
    ExpectNoAssert();
}
} // namespace
