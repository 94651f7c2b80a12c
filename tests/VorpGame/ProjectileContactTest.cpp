// Projectiles, their manager and the character contact rules over a running physics world: pools by
// type name, recycling, the three flights measured against their formulas, rays and contacts that
// never meet the owner, the impact placement on a plane, a shooter unloaded in flight and a step of
// no time; then the proxy collector's decisions fed with contact points of real bodies (characters,
// NPCs, shots, environment, camera-only and trigger bodies), the crush feed and the queued events.
#include "Platform/Havok/Physics/hkpCollisionListener.h"
#include "Platform/Havok/Physics/hkpShapePhantom.h"
#include "Platform/Havok/Physics/hkpWorldObject.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceType.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "Tools/Engine/Physics/PhysicsBase.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "Tools/Engine/Physics/PhysicsSystem.h"
#include "Tools/Engine/Physics/SplineComponent.h"
#include "Tools/Engine/Physics/TriggerComponent.h"
#include "VorpGame/CharacterEntity.h"
#include "VorpGame/ModelEntity.h"
#include "VorpGame/NPCEntities.h"
#include "VorpGame/ProjectileEntity.h"
#include "VorpGame/ProjectileManagerEntity.h"
#include "VorpGame/TraversalPlaneEntity.h"
#include "tests/Support/AssertCapture.h"
#include "tests/VorpGame/LevelEntityTestSupport.h"
#include "tests/VorpGame/Wii/LuaBindingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace LevelText;

namespace
{
// One simulated frame. The flight tests below count sixty of these steps as one second.
constexpr float kStep = LevelWorldTest::kStep;
// PlaneText gives this id to the plane and Fire builds a handle from it, so the two meet without a
// lookup by name. Id(0xa0) would produce the same text, so 0xa0 must stay out of the numbers
// handed to Id.
const char kPlaneId[] = "00000000-0000-0000-0000-0000000009a0";

// Writes three identity rows and then the position, the order MatrixField's text is given in
// throughout these tests. std::to_string keeps six decimals, which is ample for the positions used
// here.
std::string Translation(const Vector& at)
{
    return "1 0 0  0 1 0  0 0 1  " + std::to_string(at.GetX()) + " " + std::to_string(at.GetY()) + " " +
           std::to_string(at.GetZ());
}

// Just the low byte of n goes into the id, so numbers 256 apart collide. Within one load,
// characters take 1 to 3, shots 0x10 + n and blocks 0x40 upwards, which keeps them apart.
std::string Id(int n)
{
    char id[48];
    std::snprintf(id, sizeof(id), "00000000-0000-0000-0000-0000000009%02x", n & 0xff);
    return id;
}

/// The entity disabled, as pooled projectiles wait.
std::string Disabled(std::string text)
{
    const std::string enabled = "<_Object name=\"Data\" type=\"System.Byte[]\"><int>1</int></_Object>";
    const size_t at = text.find(enabled);
    // The match must be exact, spacing included. If EntityText writes the flag differently, the
    // text comes back unchanged and the entity loads enabled, with no error raised here.
    if (at != std::string::npos)
        text.replace(at, enabled.size(), "<_Object name=\"Data\" type=\"System.Byte[]\"><int>0</int></_Object>");
    return text;
}

/// A body with surface damage; "SurfaceDamage" goes inside the component block.
std::string DamagingBody(const char* pName, const char* pLayer, float mass, float damage, const char* pVolumeType,
                         const char* pShape, const char* pDimensions)
{
    std::string body = BodyText(pName, pLayer, mass, pVolumeType, pShape, pDimensions);
    // The last closing tag ends the component block, so inserting in front of it makes the damage
    // a field of that component. Text without such a tag would make insert throw
    // std::out_of_range.
    const size_t end = body.rfind("</_Object>");
    body.insert(end, Field("SurfaceDamage", "System.Single", std::to_string(damage)));
    return body;
}

/// A model entity with a fixed box body of `pDimensions` on `pLayer`, at `pAt` ("x y z").
std::string BlockText(int n, const char* pName, const char* pLayer, float damage, const char* pDimensions,
                      const char* pAt)
{
    // The mass of 0 goes with the fixed body, and the matrix text gets an identity rotation with
    // pAt as its translation, so blocks stay aligned with the axes.
    return EntityText("ModelEntityData", Id(n).c_str(), pName,
                      ModelText() +
                          DamagingBody("PhysicsComponent", pLayer, 0.0f, damage, "RigidBody", "Box", pDimensions),
                      MatrixField("WorldMatrix", (std::string("1 0 0  0 1 0  0 0 1  ") + pAt).c_str()));
}

/// A human character read as a `CrushableCharacter`.
std::string CrushableHeroText(const Vector& at);

// Shots with the same pTypeName share a pool, while the entity name "Shot" + n stays unique so
// that Shot(n) can find each one. The default range and lifetime are large enough that a test has
// to lower them to see a shot retire by itself.
std::string ProjectileText(int n, const char* pTypeName, const char* pSimulation, float maxTravel = 1000.0f,
                           float lifetime = 100.0f, float damage = 2.0f)
{
    // The base velocity of 12 is what a test expects when it fires without a speed of its own.
    // Leaving the view is switched off as a reason to retire, so no camera has to be set up.
    std::string fields =
        Field("BaseMuzzleVelocity", "System.Single", "12") + Field("TypeName", "System.String", pTypeName) +
        Field("SimulationType", "System.Enum", pSimulation) +
        Field("MaxTravelDistance", "System.Single", std::to_string(maxTravel)) +
        Field("MaxLifetime", "System.Single", std::to_string(lifetime)) + Field("TimeScale", "System.Single", "1") +
        Field("KillWhenLeavingView", "System.Boolean", "false");
    const std::string body =
        DamagingBody("PhysicsComponent", "Projectiles", 1.0f, damage, "RigidBody", "Sphere", "0.2 0.2 0.2");
    return Disabled(
        EntityText("ProjectileEntityData", Id(0x10 + n).c_str(), ("Shot" + std::to_string(n)).c_str(), body, fields));
}

// The spline runs along x at y = 0 and z = 0, so its tangent is (1, 0, 0). The impact placement
// test depends on both facts.
std::string PlaneText()
{
    return EntityText("TraversalPlaneEntityData", kPlaneId, "Plane",
                      SplineText({Vector(-50.0f, 0.0f, 0.0f), Vector(50.0f, 0.0f, 0.0f)}),
                      MatrixField("WorldMatrix", "1 0 0  0 1 0  0 0 1  0 0 0"));
}

/// A character of `pEntityType` ("CharacterEntityData" or an NPC type) with a capsule proxy.
std::string CharacterText(const char* pEntityType, int n, const char* pName, const Vector& at, bool human,
                          bool ignoreCollisions = false, float damage = 0.0f)
{
    // NPC proxies go on a layer of their own. The damage sits on the proxy body, which is where a
    // contact with an NPC gets the amount the hero hears.
    const std::string proxy = DamagingBody("PhysicsComponent", human ? "CharacterProxy" : "CharacterProxyNPC", 1.0f,
                                           damage, "CharacterProxy", "Capsule", "0.5 1 0.5");
    std::string fields = Field("CharacterPrefix", "System.String", pName) +
                         Field("IgnoreCollisions", "System.Boolean", ignoreCollisions ? "true" : "false") +
                         MatrixField("WorldMatrix", Translation(at).c_str()) +
                         Field("PlayerType", "System.Enum", human ? "Human" : "AI");
    if (!human)
        fields += Field("RoamPathMovementType", "System.Enum", "Looping");
    // A defensive NPC also gets a trigger component named ShieldTriggerComponent, while the other
    // kinds load without one.
    const bool defensive = std::string(pEntityType) == "DefensiveNPCEntityData";
    const std::string shield =
        defensive ? ComponentHead("TriggerComponentData", "ShieldTriggerComponent") + "</_Object>\n" : "";
    // The text is first written as a plain character, which is already the final result for
    // CharacterEntityData. For an NPC it becomes the inner block of a larger entity.
    std::string character = EntityText("CharacterEntityData", Id(n).c_str(), pName, proxy + shield, fields);
    if (std::string(pEntityType) == "CharacterEntityData")
        return character;
    // Swaps the opening tag, which must be the whole first line of EntityText's output, for one
    // named CharacterEntityData. The block can then be nested as the base part of the NPC entity.
    // Without a newline in the text, find would return npos and the replace would wipe out
    // everything.
    character.replace(0, character.find('\n'),
                      "<_Object name=\"CharacterEntityData\" type=\"QN.Data.Level.CharacterEntityData\">");
    // The fields of the NPC type itself follow the nested character block, inside the outer
    // entity's tag.
    std::string own =
        defensive ? Field("DefensiveModeType", "System.Enum", "Timed") : Field("Offensive", "System.Boolean", "true");
    return std::string("<_Object name=\"Entity\" type=\"QN.Data.Level.") + pEntityType + "\">\n" + character + own +
           "</_Object>\n";
}

// Builds the usual hero and changes just the type name, so the loader makes a CrushableCharacter
// from otherwise identical data. The id is fixed at 2, so no other entity numbered 2 can be loaded
// beside it.
std::string CrushableHeroText(const Vector& at)
{
    std::string hero = CharacterText("CharacterEntityData", 2, "Hero", at, true);
    const char kType[] = "QN.Data.Level.CharacterEntityData";
    // sizeof counts the terminating zero of the array, hence the minus one. The new name has to
    // equal the one s_Serializer is constructed with, or the hero will not load as a
    // CrushableCharacter.
    hero.replace(hero.find(kType), sizeof(kType) - 1, "QN.Data.Level.CrushableCharacterData");
    return hero;
}

/// Records each event heard with its first handle and float arguments where it has them.
struct EventLog
{
    // One shape serves events with different arguments. A handler fills what its event carries and
    // leaves null, an empty string, 0 or a default vector in the rest.
    struct Entry
    {
        std::string m_Name;
        // Stored as a raw pointer with no reference taken, so it may be read only while something
        // else keeps the handle alive.
        ResourceHandle* m_pFirst;
        std::string m_Text;
        float m_Damage;
        Vector m_Normal;
    };
    // For events laid out as handle, float, vector, vector. Arguments are indexed by their place
    // in the whole list, so the second vector, the normal, is number 3.
    void OnHandleFloat(const ArgList& list)
    {
        Vector normal;
        list.GetVector(3, &normal);
        m_Entries.push_back({list.GetName(), list.GetResourceHandle(0), "", list.GetFloat(1), normal});
    }
    // For events with no float: handle, vector, vector. The normal is therefore number 2 here, and
    // the damage is recorded as 0.
    void OnHandleVectors(const ArgList& list)
    {
        Vector normal;
        list.GetVector(2, &normal);
        m_Entries.push_back({list.GetName(), list.GetResourceHandle(0), "", 0.0f, normal});
    }
    // The signature is the one from CollisionSig. The handle kept is number 2, the thing that was
    // hit, and not number 0, so m_pFirst means the target in these entries. The text is the type
    // name of the shot.
    void OnCollision(const ArgList& list)
    {
        m_Entries.push_back({list.GetName(), list.GetResourceHandle(2), list.GetString(1), 0.0f, Vector()});
    }
    // Reads no arguments, so it can be bound to a signature of any length when a test cares only
    // that the event arrived.
    void OnName(const ArgList& list) { m_Entries.push_back({list.GetName(), nullptr, "", 0.0f, Vector()}); }
    int Count(const char* pName) const
    {
        int n = 0;
        for (const Entry& e : m_Entries)
            n += e.m_Name == pName ? 1 : 0;
        return n;
    }
    // Returns the earliest match, or null if there is none. The pointer goes into m_Entries, so
    // the next recorded event may invalidate it.
    const Entry* Find(const char* pName) const
    {
        for (const Entry& e : m_Entries)
            if (e.m_Name == pName)
                return &e;
        return nullptr;
    }
    std::vector<Entry> m_Entries;
};

// A reference can be kept because type_info objects live until the program ends.
const std::type_info& kHandle = typeid(ResourceHandle*);
const std::type_info& kVector = typeid(Vector);

/// The listeners of one log on a character's channel, added and removed together.
class CharacterListener
{
public:
    // The channel is fetched once, here, and used again in the destructor, so the entity and the
    // log must both outlive this object. Tests declare the log first for that reason.
    CharacterListener(Entity* pEntity, EventLog* pLog) : m_pChannel(pEntity->GetChannel()), m_pLog(pLog) { Each(true); }
    ~CharacterListener() { Each(false); }

private:
    // Adding and removing run through the same code, so the two lists of signatures cannot drift
    // apart. Each call builds new maps, which means a removal has to match on signature, object
    // and method and not on the address of the map.
    void Each(bool add)
    {
        // These five share one signature: handle, float and two vectors. An event with other
        // arguments needs a map of its own, as NPCCollision has below.
        const char* kDamage[] = {"CharHitDetected", "EnvHitDetected", "EnvHeadHitDetected", "ProjectileHitDetected",
                                 "ProjectileHeadHitDetected"};
        for (const char* pName : kDamage)
        {
            EventMap<EventLog> map(ArgSig(pName, kHandle, typeid(float), kVector, kVector), m_pLog,
                                   &EventLog::OnHandleFloat);
            add ? m_pChannel->AddEventListener(map) : m_pChannel->RemoveEventListener(map);
        }
        EventMap<EventLog> npc(ArgSig("NPCCollision", kHandle, kVector, kVector), m_pLog, &EventLog::OnHandleVectors);
        add ? m_pChannel->AddEventListener(npc) : m_pChannel->RemoveEventListener(npc);
    }

    Channel* m_pChannel;
    EventLog* m_pLog;
};

// The order is handle, type name, handle, string, then two vectors. EventLog::OnCollision relies
// on these positions.
ArgSig CollisionSig()
{
    return ArgSig("ProjectileCollision", kHandle, typeid(const char*), kHandle, typeid(const char*), kVector, kVector);
}

/// A character whose crush state a test sets and whose crush feed it reads.
class CrushableCharacter : public CharacterEntity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<CrushableCharacter> s_Serializer;
    bool IsBeingCrushed() override { return m_Crushed; }
    bool IsInvulnerable() override { return m_Invulnerable; }
    // Records the call and does not pass it on to the base class, so the base crush logic does not
    // run in these tests. Each touched resource is kept in order, but only the last normal and
    // distance.
    void AddToCrushDetection(const Vector& normal, const Vector&, const Vector&, float distance,
                             const Resource* pTouched) override
    {
        m_Feed.push_back(pTouched);
        m_LastNormal = normal;
        m_LastDistance = distance;
    }
    // Tests set this flag and the next directly. The game code sees them through the two overrides
    // above, so no real crush or invulnerable period has to be staged.
    bool m_Crushed = false;
    bool m_Invulnerable = false;
    std::vector<const Resource*> m_Feed;
    Vector m_LastNormal;
    float m_LastDistance = 0.0f;
};
// Ties the type name found in level text to this class. CrushableHeroText writes exactly this
// string.
CharacterEntity::DefaultSerializer<CrushableCharacter>
    CrushableCharacter::s_Serializer("QN.Data.Level.CrushableCharacterData");

VQ_DEFINE_RESOURCE_TYPE(CrushableCharacter, "CrushableCharacter", "CharacterEntity", &CrushableCharacter::s_Serializer)

class ProjectileTest : public LevelWorldTest
{
protected:
    // The types are registered once the base fixture is up and before a test's first Load, because
    // the level text refers to them by name.
    void SetUp() override
    {
        LevelWorldTest::SetUp();
        CrushableCharacter::Register();
        ProjectileEntity::Register();
        ProjectileManagerEntity::Register();
    }

    // The manager goes first, while the world and the loaded entities still exist. If the test has
    // stopped it already, StopManager returns at once.
    void TearDown() override
    {
        StopManager();
        LevelWorldTest::TearDown();
    }

    // The recycling choice is made before the manager joins the resource system and is bound.
    // Tests load their projectiles before calling this, so the shots exist when the pools are
    // looked at.
    ProjectileManagerEntity* StartManager(bool recycling = true)
    {
        m_pManager = new ProjectileManagerEntity;
        m_pManager->Init();
        m_pManager->SetAllowRecycling(recycling);
        ResourceSystem::Instance()->AddResource(m_pManager);
        m_pManager->Bind();
        return m_pManager;
    }

    // Undoes StartManager in reverse order. Clearing the pointer makes a second call do nothing,
    // which matters because TearDown calls this after tests that have stopped the manager
    // themselves.
    void StopManager()
    {
        if (!m_pManager)
            return;
        m_pManager->Unbind();
        ResourceSystem::Instance()->RemoveResource(m_pManager);
        m_pManager->Uninit();
        delete m_pManager;
        m_pManager = nullptr;
    }

    // Searches only m_Loaded, so an entity taken off that list cannot be found even while it
    // exists. The first match wins, and null comes back if there is none.
    Entity* Named(const char* pName)
    {
        for (Entity* pEntity : m_Loaded)
            if (std::strcmp(pEntity->GetName(), pName) == 0)
                return pEntity;
        return nullptr;
    }

    // A missing name and an entity of another type both give null, since dynamic_cast passes a
    // null pointer through.
    ProjectileEntity* Shot(int n)
    {
        return dynamic_cast<ProjectileEntity*>(Named(("Shot" + std::to_string(n)).c_str()));
    }

    // One frame in a fixed order: the resources tick, then the physics world steps, then the
    // results are resolved. Positions read after this call include that step. A dt of 0 runs the
    // same path with no time passing.
    void Frame(float dt = kStep)
    {
        ResourceSystem* pSystem = ResourceSystem::Instance();
        pSystem->Tick(dt);
        pSystem->PostTick(dt);
        PhysicsSystem::Instance()->StepWorld(dt);
        pSystem->Resolve();
        pSystem->PostResolve();
    }

    // A false result does not mean that nothing was fired. It is also returned when a busy shot
    // was recycled, so tests check the shot itself where the difference matters.
    bool Fire(const char* pType, const Vector& from, const Vector& direction, float speed, Entity* pOwner = nullptr,
              bool onPlane = false)
    {
        Vector at = from, dir = direction, up(0.0f, 1.0f, 0.0f);
        // An up vector nearly parallel to the direction cannot span a frame with it. A shot fired
        // along (0, 1, 0) therefore uses (0, 0, 1) as up, while one along (1, 0, 0) keeps (0, 1,
        // 0).
        if (std::fabs(direction.GetY()) > 0.9f)
            up = Vector(0.0f, 0.0f, 1.0f);
        // This scope and the next hold their handles just for the call. A fired shot keeps a
        // reference of its own to its owner.
        ResourceHandleScope owner(pOwner);
        // The braces are needed. With parentheses this line would declare a function taking a
        // ResourceID parameter named kPlaneId.
        ResourceHandleScope plane{ResourceID(kPlaneId)};
        return m_pManager->FireProjectile(pType, &at, &dir, &up, owner.GetHandle(),
                                          onPlane ? plane.GetHandle() : nullptr, speed);
    }

    /// A contact point of the character's proxy with `pOther`'s body named `pComponent`.
    bool Touch(CharacterEntity* pSelf, Entity* pOther, const Vector& normal,
               const char* pComponent = "PhysicsComponent", EventLog* pLog = nullptr)
    {
        // The named component may be a physics body or a trigger. Both casts are tried and the
        // collidable comes from whichever fits: the root world object of a body, or the shape
        // phantom of a trigger.
        PhysicsComponent* pPhysics = dynamic_cast<PhysicsComponent*>(pOther->GetComponent(pComponent));
        TriggerComponent* pTrigger = dynamic_cast<TriggerComponent*>(pOther->GetComponent(pComponent));
        const hkpCollidable* pB =
            pPhysics && pPhysics->GetPhysicsBase() ? pPhysics->GetPhysicsBase()->GetRootWorldObject()->getCollidable()
            : pTrigger && pTrigger->GetShapePhantom() ? pTrigger->GetShapePhantom()->getCollidable()
                                                      : nullptr;
        const hkpCollidable* pA = pSelf->GetPhysicsComponent()->GetPhysicsBase()->GetRootWorldObject()->getCollidable();
        // Without a collidable there is no contact to feed, so the test is marked as failed here
        // and no null pointer gets dereferenced below.
        if (!pB)
        {
            ADD_FAILURE() << "no body";
            return false;
        }
        ResourceHandleScope self(pSelf);
        // A new collector for each call, so hasHit answers for this one contact and nothing is
        // left over from an earlier one.
        CharacterEntityProxyPointCollector collector(self.GetHandle());
        hkContactPoint contact;
        contact.setPosition(hkVector4{{1.0f, 2.0f, 3.0f, 0.0f}});
        // The fourth component is the distance between the surfaces, here a gap of 0.01. Callers
        // supply a unit normal, or one very close to it.
        contact.setSeparatingNormal(hkVector4{{normal.GetX(), normal.GetY(), normal.GetZ(), 0.01f}});
        // The proxy is always body A and the thing touched is body B. Events are fired during this
        // call, and the result then says whether the contact was kept as one that blocks the
        // proxy.
        collector.addCdPoint(hkpCdPoint(*pA, *pB, contact));
        (void)pLog;
        return collector.hasHit();
    }

    // Null until StartManager and again after StopManager. Fire uses it unchecked, so a manager
    // has to be running.
    ProjectileManagerEntity* m_pManager = nullptr;
};

// Shots 1 and 3 share the name "Shot", shot 2 is "shot" and shot 4 is "Bomb", which makes three
// pools, the first holding two shots. Pools are told apart by case but the lookup is not, so
// "SHOT" finds the earliest match, index 0, although pool 1 would match as well.
TEST_F(ProjectileTest, PoolsMatchTypeNamesExactlyAndFiringIgnoresCase)
{
    Load(ProjectileText(1, "Shot", "Linear") + ProjectileText(2, "shot", "Linear") +
         ProjectileText(3, "Shot", "Simulated") + ProjectileText(4, "Bomb", "Parabolic"));
    StartManager();
    ASSERT_EQ(3, m_pManager->GetNumPools());
    EXPECT_EQ(2, m_pManager->GetPool(0)->GetSize());
    EXPECT_EQ(1, m_pManager->GetPool(1)->GetSize());
    EXPECT_EQ(0, m_pManager->GetProjectileTypeIndex("SHOT"));
    EXPECT_EQ(2, m_pManager->GetProjectileTypeIndex("bomb"));
    // The body settings: simulated ones fly free, the others are keyframed; all have the limits.
    EXPECT_FALSE(Shot(3)->GetBody()->GetKeyframedMotion());
    EXPECT_TRUE(Shot(1)->GetBody()->GetKeyframedMotion());
    EXPECT_EQ(2000.0f, Shot(4)->GetBody()->GetMaxLinearVelocity());
    EXPECT_EQ(7.5f, Shot(4)->GetBody()->GetMaxAngularVelocity());
    // Checks that nothing has been asserted so far, so that the assert expected below can only
    // come from firing the unknown type.
    ExpectNoAssert();
    EXPECT_FALSE(Fire("Arrow", Vector(0.0f, 0.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f), 1.0f));
    ExpectAssert("Couldn't find projectile type 'Arrow' in ProjectileManager!");
    // The failed request must not fall back on another pool: the shot stays disabled.
    EXPECT_FALSE(Shot(1)->IsEnabled());
}

TEST_F(ProjectileTest, OnlyOneManagerAtATime)
{
    StartManager();
    ProjectileManagerEntity second;
    // The second manager is initialised but neither added to the resource system nor bound, which
    // shows that Init alone raises the assert.
    second.Init();
    ExpectAssert("Attempting to initialize multiple ProjectileManagerEntities!");
    second.Uninit();
    EXPECT_EQ(&second, ProjectileManagerEntity::GetInstance());
    StopManager();
    EXPECT_EQ(nullptr, ProjectileManagerEntity::GetInstance());
}

TEST_F(ProjectileTest, SpeedMinusOneUsesTheBaseMuzzleVelocity)
{
    Load(ProjectileText(1, "Shot", "Linear") + ProjectileText(2, "Shot", "Linear"));
    StartManager();
    // The value -1 asks for the shot's own base velocity, 12 in ProjectileText. The second shot
    // below is given 7 and must use that instead.
    EXPECT_TRUE(Fire("Shot", Vector(0.0f, 5.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f), -1.0f));
    EXPECT_EQ(12.0f, Shot(1)->GetMuzzleVelocity());
    EXPECT_TRUE(Fire("Shot", Vector(0.0f, 5.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f), 7.0f));
    EXPECT_EQ(7.0f, Shot(2)->GetMuzzleVelocity());
}

TEST_F(ProjectileTest, AFourthRequestForThreeBusyShotsRecyclesOnlyWhenAllowed)
{
    // The same scenario runs under both settings. Each pass loads its entities and starts its
    // manager anew.
    for (bool recycling : {false, true})
    {
        SCOPED_TRACE(recycling ? "recycling" : "no recycling");
        Load(ProjectileText(1, "Shot", "Linear") + ProjectileText(2, "Shot", "Linear") +
             ProjectileText(3, "Shot", "Linear"));
        StartManager(recycling);
        // Apart, so that no shot's ray meets another.
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(Fire("Shot", Vector(0.0f, 5.0f + 3.0f * i, 0.0f), Vector(1.0f, 0.0f, 0.0f), 1.0f + i));
        const ResourceHandleList& pool = *m_pManager->GetPool(0);
        // Most recently fired first.
        ASSERT_EQ(3, pool.GetSize());
        EXPECT_EQ(Shot(3), pool[0]->m_pResource);
        EXPECT_EQ(Shot(1), pool[2]->m_pResource);
        // A few frames give the shots some active time, so an unchanged time in the check below
        // proves that the oldest shot was left alone.
        for (int i = 0; i < 5; ++i)
            Frame();
        const float before = Shot(1)->GetActiveTime();
        // The result is false under both settings, because no idle shot was found. What happened
        // to the oldest shot tells the two cases apart.
        EXPECT_FALSE(Fire("Shot", Vector(0.0f, 20.0f, 0.0f), Vector(-1.0f, 0.0f, 0.0f), 9.0f));
        if (!recycling)
        {
            EXPECT_EQ(Shot(1), pool[2]->m_pResource);
            EXPECT_EQ(before, Shot(1)->GetActiveTime());
            EXPECT_EQ(1.0f, Shot(1)->GetMuzzleVelocity());
        }
        else
        {
            // The recycled shot moves to the front and the others keep their order: 3, 2, 1
            // becomes 1, 3, 2. The last place therefore holds the shot fired longest ago, which is
            // the next to be reused.
            EXPECT_EQ(Shot(1), pool[0]->m_pResource);
            EXPECT_EQ(Shot(3), pool[1]->m_pResource);
            EXPECT_EQ(Shot(2), pool[2]->m_pResource);
            EXPECT_TRUE(Shot(1)->IsEnabled());
            EXPECT_EQ(9.0f, Shot(1)->GetMuzzleVelocity());
            EXPECT_EQ(-1.0f, Shot(1)->GetLaunchDirection().GetX());
        }
        StopManager();
        // The next pass loads entities with the same ids, so these have to go first, and the
        // manager before them.
        TearDownEntities();
    }
}

// At 100 units a second each step covers 100/60, about 1.67 units, so the sixty steps of the first
// second end at x = 100.
TEST_F(ProjectileTest, ALinearShotIsItsSpeedOutAfterASecondAndRetiresAtItsRange)
{
    Load(ProjectileText(1, "Shot", "Linear", 150.0f));
    StartManager();
    const Vector from(0.0f, 50.0f, 0.0f);
    ASSERT_TRUE(Fire("Shot", from, Vector(1.0f, 0.0f, 0.0f), 100.0f));
    // The shot's first step ran when it was fired: 59 more frames make the second.
    for (int i = 0; i < 59; ++i)
        Frame();
    const Vector at = Shot(1)->GetWorldMatrix()->GetTranslation();
    EXPECT_NEAR(100.0f, at.GetX(), 0.01f);
    EXPECT_NEAR(50.0f, at.GetY(), 1e-4f);
    EXPECT_TRUE(Shot(1)->IsEnabled());
    // The remaining 50 units take 30 frames and one more retires the shot, which gives the 31
    // expected below.
    int frames = 0;
    // The limit of 100 frames turns a shot that fails to retire into a failed check instead of an
    // endless loop.
    while (Shot(1)->IsEnabled() && frames < 100)
    {
        Frame();
        ++frames;
    }
    EXPECT_FALSE(Shot(1)->IsEnabled());
    // Retired by the step after the one that took it to 150 (float time may take one more).
    EXPECT_NEAR(31, frames, 1);
    EXPECT_GE(Shot(1)->GetWorldMatrix()->GetTranslation().GetX() + 0.01f, 150.0f);
}

// The start height of 1000 leaves room for the whole fall, and the speed along x must stay at 10
// throughout.
TEST_F(ProjectileTest, AParabolicShotFiredLevelFalls490AndAHalfInASecond)
{
    Load(ProjectileText(1, "Shot", "Parabolic"));
    StartManager();
    ASSERT_TRUE(Fire("Shot", Vector(0.0f, 1000.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f), 10.0f));
    for (int i = 0; i < 59; ++i)
        Frame();
    const Vector at = Shot(1)->GetWorldMatrix()->GetTranslation();
    EXPECT_NEAR(10.0f, at.GetX(), 0.01f);
    // The drop is half the acceleration times the time squared: 0.5 * 981 * 1 = 490.5. By then the
    // shot falls at about 981 a second against 10 along x, so its look points almost straight
    // down.
    EXPECT_NEAR(1000.0f - 490.5f, at.GetY(), 0.05f);
    // Its look follows its path: steeply down by now.
    EXPECT_LT(Shot(1)->GetWorldMatrix()->GetLook().GetY(), -0.9f);
}

TEST_F(ProjectileTest, RaysAndContactsNeverMeetTheOwner)
{
    Load(CharacterText("OffensiveNPCEntityData", 1, "Shooter", Vector(0.0f, 1.0f, 0.0f), false) +
         CharacterText("CharacterEntityData", 2, "Hero", Vector(4.0f, 1.0f, 0.0f), true) +
         ProjectileText(1, "Shot", "Linear"));
    StartManager();
    CharacterEntity* pShooter = dynamic_cast<CharacterEntity*>(Named("Shooter"));
    CharacterEntity* pHero = dynamic_cast<CharacterEntity*>(Named("Hero"));
    ASSERT_TRUE(pShooter && pHero);
    EventLog shooterLog, heroLog, typeLog;
    CharacterListener shooterListener(pShooter, &shooterLog), heroListener(pHero, &heroLog);
    // The queued collision event is sent on the channel of the projectile type, not on the channel
    // of one shot, so a listener here hears of every shot.
    Channel* pType = ProjectileEntity::StaticType()->GetChannel();
    const EventMap<EventLog> collision(CollisionSig(), &typeLog, &EventLog::OnCollision);
    pType->AddEventListener(collision);

    // Fired from inside the shooter: its ray starts in the shooter's proxy, which does not stop it.
    ASSERT_TRUE(Fire("Shot", Vector(0.0f, 1.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f), 6.0f, pShooter));
    EXPECT_TRUE(Shot(1)->IsEnabled());
    // The shooter's own proxy passes through its shot without a word.
    EXPECT_FALSE(Touch(pShooter, Shot(1), Vector(1.0f, 0.0f, 0.0f)));
    EXPECT_EQ(0u, shooterLog.m_Entries.size());
    int frames = 0;
    // At speed 6 the shot moves 0.1 a frame and has 3.75 to go, so it arrives after about 38
    // frames, well inside the limit of 60.
    while (Shot(1)->IsEnabled() && frames < 60)
    {
        Frame();
        ++frames;
    }
    EXPECT_FALSE(Shot(1)->IsEnabled()) << "the shot never reached the hero";
    // Exactly one hit: the shot is disabled by its impact and cannot report the same contact again
    // in a later frame.
    ASSERT_EQ(1, heroLog.Count("ProjectileHitDetected"));
    // The amount is the surface damage on the shot's own body, 2 by default in ProjectileText.
    EXPECT_EQ(2.0f, heroLog.Find("ProjectileHitDetected")->m_Damage);
    EXPECT_EQ(0u, shooterLog.m_Entries.size());
    // Stopped at the hero's capsule (radius 0.25 about x = 4) facing the shot.
    EXPECT_NEAR(3.75f, Shot(1)->GetWorldMatrix()->GetTranslation().GetX(), 0.02f);
    // Queued: heard after the resource system's tick.
    ResourceSystem::Instance()->Tick(kStep);
    ASSERT_EQ(1, typeLog.Count("ProjectileCollision"));
    EXPECT_EQ("Shot", typeLog.m_Entries[0].m_Text);
    // The log is local to this test, so its listener must leave the type's channel before the test
    // ends.
    pType->RemoveEventListener(collision);
}

TEST_F(ProjectileTest, HitPlacesTheShotOnTheSplinesTangentAndThePlane)
{
    Load(PlaneText() + ProjectileText(1, "Shot", "Linear"));
    StartManager();
    ASSERT_TRUE(Fire("Shot", Vector(0.0f, 5.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f), 1.0f, nullptr, true));
    ProjectileEntity* pShot = Shot(1);
    // Calls the impact directly with no handles, so the result depends only on the point, the
    // normal and the plane given at firing. The point lies 0.5 off the plane on purpose.
    pShot->Hit(nullptr, "Shot", nullptr, "", Vector(3.0f, 1.0f, 0.5f), Vector(0.0f, 1.0f, 0.0f));
    EXPECT_FALSE(pShot->IsEnabled());
    const Matrix& placed = *pShot->GetProposedWorldMatrix();
    // On the plane at z = 0; up the normal; look along normal x tangent.
    EXPECT_NEAR(3.0f, placed.GetTranslation().GetX(), 1e-4f);
    EXPECT_NEAR(1.0f, placed.GetTranslation().GetY(), 1e-4f);
    EXPECT_NEAR(0.0f, placed.GetTranslation().GetZ(), 1e-4f);
    EXPECT_NEAR(1.0f, placed.GetUp().GetY(), 1e-5f);
    // The normal (0, 1, 0) crossed with the tangent (1, 0, 0) is (0, 0, -1). Swapping the operands
    // would turn the shot round to face +z.
    EXPECT_NEAR(-1.0f, placed.GetLook().GetZ(), 1e-5f);
    // The placement reaches the real world matrix within Hit itself, since no frame has run since
    // then.
    EXPECT_NEAR(3.0f, pShot->GetWorldMatrix()->GetTranslation().GetX(), 1e-4f);
}

TEST_F(ProjectileTest, AShooterUnloadedInFlightLeavesItsShotHarmless)
{
    Load(CharacterText("CharacterEntityData", 2, "Hero", Vector(20.0f, 1.0f, 0.0f), true) +
         ProjectileText(1, "Shot", "Linear"));
    // The shooter is loaded on its own, to go before the others.
    std::vector<Entity*> kept = m_Loaded;
    // The list is emptied so that the next Load leaves the shooter as its sole entry, which is how
    // pShooter is picked out.
    m_Loaded.clear();
    Load(CharacterText("OffensiveNPCEntityData", 1, "Shooter", Vector(0.0f, 1.0f, 0.0f), false));
    Entity* pShooter = m_Loaded[0];
    // The shooter is left off the restored list, because this test deletes it by hand and the list
    // must not hold a dangling pointer.
    m_Loaded = kept;
    StartManager();
    CharacterEntity* pHero = dynamic_cast<CharacterEntity*>(Named("Hero"));
    ASSERT_TRUE(Fire("Shot", Vector(0.0f, 1.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f), 2.0f, pShooter));
    ResourceHandle* pOwner = Shot(1)->GetOwner();
    ASSERT_NE(nullptr, pOwner);
    // The same sequence as in StopManager: unbind, leave the resource system, uninitialise, then
    // delete.
    pShooter->Unbind();
    ResourceSystem::Instance()->RemoveResource(pShooter);
    pShooter->Uninit();
    delete pShooter;
    // The shot's reference keeps the handle; its resource is gone.
    EXPECT_EQ(pOwner, Shot(1)->GetOwner());
    // Anything that asks for the shot's owner has to test the resource as well as the handle: a
    // handle that is not null may lead to nothing.
    EXPECT_EQ(nullptr, pOwner->m_pResource);
    EventLog log;
    CharacterListener listener(pHero, &log);
    // A shot whose owner is gone counts as ownerless. It neither blocks the hero nor tells it
    // anything.
    EXPECT_FALSE(Touch(pHero, Shot(1), Vector(-1.0f, 0.0f, 0.0f)));
    EXPECT_EQ(0u, log.m_Entries.size());
    // Steps the flight once with the dead owner. The shot is still far from the hero at x = 20, so
    // it has to stay enabled.
    Frame();
    EXPECT_TRUE(Shot(1)->IsEnabled());
    // The next shot lets go of it.
    ASSERT_TRUE(Fire("Shot", Vector(0.0f, 1.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f), 2.0f) == false);
    // The single shot was busy, so firing it again recycled it and returned false. The new flight
    // has no owner, and the old handle was let go.
    EXPECT_EQ(nullptr, Shot(1)->GetOwner());
}

TEST_F(ProjectileTest, AStepOfNoTimeMovesNothingAndCastsNoRay)
{
    Load(ProjectileText(1, "Shot", "Linear") + ProjectileText(2, "Bomb", "Parabolic"));
    StartManager();
    for (const char* pType : {"Shot", "Bomb"})
    {
        SCOPED_TRACE(pType);
        // The pool name and the entity name differ here: the shot in the "Bomb" pool is the entity
        // called Shot2.
        ProjectileEntity* pShot = std::strcmp(pType, "Shot") == 0 ? Shot(1) : Shot(2);
        ASSERT_TRUE(Fire(pType, Vector(0.0f, 5.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f), 10.0f));
        const Vector before = pShot->GetWorldMatrix()->GetTranslation();
        const float time = pShot->GetActiveTime();
        // The whole frame runs with dt = 0. A velocity worked out as distance over time would
        // divide by zero here, which is why the checks below ask for finite numbers.
        Frame(0.0f);
        const Vector after = pShot->GetWorldMatrix()->GetTranslation();
        EXPECT_TRUE(std::isfinite(after.GetX()) && std::isfinite(after.GetY()));
        EXPECT_EQ(before, after);
        EXPECT_EQ(time, pShot->GetActiveTime());
        Vector velocity;
        pShot->GetBody()->GetLinearVelocity(&velocity);
        EXPECT_TRUE(std::isfinite(velocity.GetX()));
        EXPECT_TRUE(pShot->IsEnabled());
    }
}

TEST_F(ProjectileTest, ContactsWithTheOwnerOtherShotsAndInvulnerableCharactersAreRejected)
{
    Load(CharacterText("OffensiveNPCEntityData", 1, "Shooter", Vector(0.0f, 1.0f, 0.0f), false) +
         CrushableHeroText(Vector(10.0f, 1.0f, 0.0f)) + ProjectileText(1, "Shot", "Simulated") +
         ProjectileText(2, "Shot", "Simulated"));
    StartManager();
    Entity* pShooter = Named("Shooter");
    CrushableCharacter* pHero = dynamic_cast<CrushableCharacter*>(Named("Hero"));
    ASSERT_TRUE(Fire("Shot", Vector(0.0f, 30.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f), 1.0f, pShooter));
    // The most recently fired shot is at the front of its pool, so the test need not assume which
    // of the two was chosen.
    ProjectileEntity* pShot = dynamic_cast<ProjectileEntity*>(m_pManager->GetPool(0)->Get(0)->m_pResource);
    const hkpCollidable* pBody = pShot->GetBody()->GetRootWorldObject()->getCollidable();
    struct Case
    {
        const char* m_pName;
        Entity* m_pOther;
        bool m_Invulnerable;
        bool m_Rejected;
    };
    // The other shot is whichever of the pair was not fired.
    ProjectileEntity* pOtherShot = pShot == Shot(1) ? Shot(2) : Shot(1);
    const Case cases[] = {
        {"owner", pShooter, false, true},
        {"another shot", pOtherShot, false, true},
        {"the hero", pHero, false, false},
        {"the invulnerable hero", pHero, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        // Set in each case, so that the value from one case does not carry over into the next.
        pHero->m_Invulnerable = c.m_Invulnerable;
        // Both sides name the shot's own body. The cases differ only in the handle passed with the
        // event, so that handle is what decides. A new event per case also means a rejection
        // cannot leak into the next one.
        hkpContactPointAddedEvent event(*pBody, *pBody);
        ResourceHandleScope other(c.m_pOther);
        pShot->FireCollisionTestedEvent(other.GetHandle(), &event);
        EXPECT_EQ(c.m_Rejected, event.m_status == HK_CONTACT_POINT_REJECT);
    }
}

// A simulated shot has a free body that the physics world moves, so its launch velocity can be
// read from the body at once. The tolerance of 0.1 in the final position is a little more than one
// step, 5/60 or about 0.083.
TEST_F(ProjectileTest, ASimulatedShotFliesFreeAtItsLaunchVelocity)
{
    Load(ProjectileText(1, "Shot", "Simulated"));
    StartManager();
    ASSERT_TRUE(Fire("Shot", Vector(0.0f, 50.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f), 5.0f));
    Vector velocity;
    Shot(1)->GetBody()->GetLinearVelocity(&velocity);
    EXPECT_NEAR(5.0f, velocity.GetX(), 1e-4f);
    for (int i = 0; i < 60; ++i)
        Frame();
    EXPECT_NEAR(5.0f, Shot(1)->GetWorldMatrix()->GetTranslation().GetX(), 0.1f);
    EXPECT_TRUE(Shot(1)->IsEnabled());
}

// Adds nothing to the fixture. It gives the tests of the contact rules a suite name of their own.
class ContactTest : public ProjectileTest
{
};

// Ignoring collisions silences only the character that has the flag. The other one still hears of
// the contact, whichever of the two proxies reports it.
TEST_F(ContactTest, TwoNPCsTellEachOtherUnlessOneIgnoresCollisions)
{
    Load(CharacterText("OffensiveNPCEntityData", 1, "Deaf", Vector(0.0f, 1.0f, 0.0f), false, true) +
         CharacterText("DefensiveNPCEntityData", 2, "Other", Vector(0.4f, 1.0f, 0.0f), false));
    CharacterEntity* pDeaf = dynamic_cast<CharacterEntity*>(Named("Deaf"));
    CharacterEntity* pOther = dynamic_cast<CharacterEntity*>(Named("Other"));
    ASSERT_TRUE(pDeaf && pOther);
    EXPECT_TRUE(pDeaf->IsNPC());
    EventLog deafLog, otherLog;
    CharacterListener a(pDeaf, &deafLog), b(pOther, &otherLog);
    // Two NPCs do not block each other, so the result is false even though an event is sent.
    EXPECT_FALSE(Touch(pDeaf, pOther, Vector(-1.0f, 0.0f, 0.0f)));
    EXPECT_EQ(0u, deafLog.m_Entries.size());
    ASSERT_EQ(1u, otherLog.m_Entries.size());
    EXPECT_EQ("NPCCollision", otherLog.m_Entries[0].m_Name);
    // The handle in the event is the other party of the contact, not the listener.
    EXPECT_EQ(pDeaf, otherLog.m_Entries[0].m_pFirst->m_pResource);
    EXPECT_EQ(-1.0f, otherLog.m_Entries[0].m_Normal.GetX());
    // From the other side the deaf one still hears nothing; the other hears the negated normal.
    otherLog.m_Entries.clear();
    EXPECT_FALSE(Touch(pOther, pDeaf, Vector(1.0f, 0.0f, 0.0f)));
    ASSERT_EQ(1u, otherLog.m_Entries.size());
    // The contact was reported with +1 by the listener's own proxy and arrives as -1. The listener
    // therefore gets the same direction as in the first half, regardless of which side found the
    // contact.
    EXPECT_EQ(-1.0f, otherLog.m_Entries[0].m_Normal.GetX());
    EXPECT_EQ(0u, deafLog.m_Entries.size());
}

TEST_F(ContactTest, TheHeroTouchingAnNPCHearsItsDamageAndPassesThrough)
{
    Load(CharacterText("OffensiveNPCEntityData", 1, "NPC", Vector(0.0f, 1.0f, 0.0f), false, false, 3.0f) +
         CharacterText("CharacterEntityData", 2, "Hero", Vector(0.4f, 1.0f, 0.0f), true));
    CharacterEntity* pNPC = dynamic_cast<CharacterEntity*>(Named("NPC"));
    CharacterEntity* pHero = dynamic_cast<CharacterEntity*>(Named("Hero"));
    EventLog npcLog, heroLog;
    CharacterListener a(pNPC, &npcLog), b(pHero, &heroLog);
    // Either proxy's integration gives the hero the event, never the NPC.
    EXPECT_FALSE(Touch(pHero, pNPC, Vector(1.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(Touch(pNPC, pHero, Vector(-1.0f, 0.0f, 0.0f)));
    // One event for each of the two Touch calls. Both carry the NPC's damage of 3 and the NPC's
    // handle, even when the NPC's proxy made the report.
    ASSERT_EQ(2, heroLog.Count("CharHitDetected"));
    for (const EventLog::Entry& e : heroLog.m_Entries)
    {
        EXPECT_EQ(3.0f, e.m_Damage);
        EXPECT_EQ(pNPC, e.m_pFirst->m_pResource);
    }
    EXPECT_EQ(0u, npcLog.m_Entries.size());
}

TEST_F(ContactTest, OwnOwnerlessAndEnemyShots)
{
    Load(CharacterText("OffensiveNPCEntityData", 1, "Shooter", Vector(0.0f, 1.0f, 0.0f), false) +
         CharacterText("DefensiveNPCEntityData", 3, "Bystander", Vector(-5.0f, 1.0f, 0.0f), false) +
         CharacterText("CharacterEntityData", 2, "Hero", Vector(5.0f, 1.0f, 0.0f), true) +
         ProjectileText(1, "Shot", "Linear"));
    StartManager();
    CharacterEntity* pShooter = dynamic_cast<CharacterEntity*>(Named("Shooter"));
    CharacterEntity* pBystander = dynamic_cast<CharacterEntity*>(Named("Bystander"));
    CharacterEntity* pHero = dynamic_cast<CharacterEntity*>(Named("Hero"));
    // Straight up and slowly: it meets nothing by itself.
    struct Case
    {
        const char* m_pName;
        Entity* m_pOwner;
        CharacterEntity* m_pTouching;
        bool m_Blocks;
        int m_Events;
    };
    // A character's own shot and a shot with no owner are ignored. An enemy shot tells both kinds
    // of character, but it blocks only the hero; another NPC hears the hit and is not stopped.
    const Case cases[] = {
        {"own shot", pShooter, pShooter, false, 0},
        {"ownerless shot", nullptr, pHero, false, 0},
        {"enemy shot on the hero", pShooter, pHero, true, 1},
        {"enemy shot on another NPC", pShooter, pBystander, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        // There is one shot for all the cases, so after the first it is recycled and Fire returns
        // false. That is why the result is not checked.
        Fire("Shot", Vector(0.0f, 30.0f, 0.0f), Vector(0.0f, 1.0f, 0.0f), 0.5f, c.m_pOwner);
        EventLog log, typeLog;
        Channel* pType = ProjectileEntity::StaticType()->GetChannel();
        const EventMap<EventLog> collision(CollisionSig(), &typeLog, &EventLog::OnCollision);
        pType->AddEventListener(collision);
        {
            CharacterListener listener(c.m_pTouching, &log);
            // The normal is of unit length, since 0.81 + 0.19 = 1, and its y of -0.9 lies below
            // the head limit of -0.8.
            EXPECT_EQ(c.m_Blocks, Touch(c.m_pTouching, Shot(1), Vector(0.0f, -0.9f, 0.43589f)));
            EXPECT_EQ(c.m_Events, log.Count("ProjectileHitDetected"));
            // From above: a head hit too.
            EXPECT_EQ(c.m_Events, log.Count("ProjectileHeadHitDetected"));
        }
        // The character hears its hit during the contact itself, but the event on the type's
        // channel waits in the queue until the flush below.
        EXPECT_EQ(0u, typeLog.m_Entries.size());
        ResourceSystem::Instance()->FlushChannelQueue();
        EXPECT_EQ(static_cast<size_t>(c.m_Events), typeLog.m_Entries.size());
        if (c.m_Events)
        {
            // Number 2 in the arguments is the character that was touched, which OnCollision
            // stores as m_pFirst.
            EXPECT_EQ(c.m_pTouching, typeLog.m_Entries[0].m_pFirst->m_pResource);
        }
        pType->RemoveEventListener(collision);
    }
}

TEST_F(ContactTest, EnvironmentContactsHitTheHeadBelowMinusPointEightAndNotWhileCrushed)
{
    // The three blocks separate the rules: the ceiling has no damage, the spikes have 4, and the
    // camera wall has the same 4 on a layer that must not hurt.
    const std::string ceiling = BlockText(0x40, "Ceiling", "EnvironmentFixed", 0.0f, "4 1 4", "0 5 0");
    const std::string spikes = BlockText(0x41, "Spikes", "EnvironmentFixed", 4.0f, "4 1 4", "0 -5 0");
    const std::string camera = BlockText(0x42, "CameraWall", "CameraOnly", 4.0f, "1 4 4", "5 0 0");
    const std::string hero = CrushableHeroText(Vector(0.0f, 1.0f, 0.0f));
    Load(ceiling + spikes + camera + hero);
    CrushableCharacter* pHero = dynamic_cast<CrushableCharacter*>(Named("Hero"));
    ASSERT_NE(nullptr, pHero);
    EventLog log;
    CharacterListener listener(pHero, &log);
    struct Case
    {
        const char* m_pOther;
        float m_NormalY;
        bool m_Crushed;
        int m_Hits, m_HeadHits;
    };
    // A head hit needs no damage but does need a normal strictly below -0.8, so -0.8 itself gives
    // none. Damage under the feet is an ordinary hit. While the hero is being crushed, and for the
    // camera wall, neither event is sent.
    const Case cases[] = {
        {"Ceiling", -0.9f, false, 0, 1}, {"Ceiling", -0.8f, false, 0, 0},    {"Spikes", 0.9f, false, 1, 0},
        {"Spikes", -0.9f, true, 0, 0},   {"CameraWall", -0.9f, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.m_pOther) + " " + std::to_string(c.m_NormalY));
        log.m_Entries.clear();
        pHero->m_Crushed = c.m_Crushed;
        // Fills in x so that the normal keeps unit length: y = -0.8 gives 0.6 and y = 0.9 gives
        // about 0.436.
        const float side = std::sqrt(1.0f - c.m_NormalY * c.m_NormalY);
        // Every one of these blocks the proxy.
        EXPECT_TRUE(Touch(pHero, Named(c.m_pOther), Vector(side, c.m_NormalY, 0.0f)));
        EXPECT_EQ(c.m_Hits, log.Count("EnvHitDetected"));
        EXPECT_EQ(c.m_HeadHits, log.Count("EnvHeadHitDetected"));
        if (const EventLog::Entry* pHit = log.Find("EnvHitDetected"))
        {
            EXPECT_EQ(4.0f, pHit->m_Damage);
        }
    }
}

TEST_F(ContactTest, ATriggerHearsOfTheCharacterAndLetsItThrough)
{
    const std::string trigger =
        EntityText("ModelEntityData", Id(0x43).c_str(), "Zone",
                   ModelText() + ComponentHead("TriggerComponentData", "TriggerComponent") + "</_Object>\n",
                   MatrixField("WorldMatrix", "1 0 0  0 1 0  0 0 1  0 1 0"));
    Load(trigger + CharacterText("CharacterEntityData", 2, "Hero", Vector(0.0f, 1.0f, 0.0f), true));
    Entity* pZone = Named("Zone");
    TriggerComponent* pTrigger = dynamic_cast<TriggerComponent*>(pZone->GetComponent("TriggerComponent"));
    ASSERT_NE(nullptr, pTrigger);
    // The zone has no physics body, so Touch uses the trigger's phantom. The contact is noted for
    // the trigger and does not stop the proxy.
    EXPECT_FALSE(
        Touch(dynamic_cast<CharacterEntity*>(Named("Hero")), pZone, Vector(0.0f, 1.0f, 0.0f), "TriggerComponent"));
    // The count is read after a tick of the trigger, which takes in the contact noted above.
    pTrigger->Tick(kStep);
    EXPECT_EQ(1, pTrigger->GetNumIntersecting());
}

TEST_F(ContactTest, TheListenerFeedsTheCrushTestWithLevelGeometryOnly)
{
    const std::string floor = BlockText(0x44, "Floor", "EnvironmentFixed", 0.0f, "4 1 4", "0 -0.5 0");
    const std::string border = BlockText(0x45, "Border", "ScreenBorders", 0.0f, "1 4 4", "3 0 0");
    const std::string hero = CrushableHeroText(Vector(0.0f, 0.8f, 0.0f));
    Load(floor + border + hero + CharacterText("OffensiveNPCEntityData", 1, "NPC", Vector(1.0f, 0.8f, 0.0f), false));
    CrushableCharacter* pHero = dynamic_cast<CrushableCharacter*>(Named("Hero"));
    ASSERT_NE(nullptr, pHero);
    hkArray<hkpRootCdPoint> manifold;
    // The NPC stands between the two level bodies on purpose: if it were let through, it would
    // show up as the middle entry of the feed.
    for (const char* pName : {"Floor", "NPC", "Border"})
    {
        PhysicsComponent* pPhysics = dynamic_cast<PhysicsComponent*>(Named(pName)->GetComponent("PhysicsComponent"));
        hkpRootCdPoint point = {};
        point.m_contact.setSeparatingNormal(hkVector4{{0.0f, 1.0f, 0.0f, 0.05f}});
        // Only side B is filled in. It is the body the proxy touches, and the feed is expected to
        // name that body's entity.
        point.m_rootCollidableB = pPhysics->GetPhysicsBase()->GetRootWorldObject()->getCollidable();
        manifold.pushBack(point);
    }
    hkpSimplexSolverInput input;
    CharacterProxyListener listener;
    // The character must be set before the callback runs, because it is the one that receives the
    // feed.
    listener.SetCharacter(pHero);
    listener.processConstraintsCallback(manifold, input);
    ASSERT_EQ(2u, pHero->m_Feed.size());
    EXPECT_EQ(Named("Floor"), pHero->m_Feed[0]);
    EXPECT_EQ(Named("Border"), pHero->m_Feed[1]);
    // The distance is the fourth component of the contact's normal, passed on unchanged.
    EXPECT_EQ(0.05f, pHero->m_LastDistance);

    // A rigid-body contact: the feed, and "OnCollisionDetected" queued for the scripts.
    pHero->m_Feed.clear();
    EventLog log;
    // The signature has to list the arguments in the order they are sent: two handles, a string,
    // two vectors, two floats and two integers.
    ArgSig sig("OnCollisionDetected");
    sig.AddResourceHandle();
    sig.AddResourceHandle();
    sig.AddString();
    sig.AddVector<Vector>();
    sig.AddVector<Vector>();
    sig.AddFloat();
    sig.AddFloat();
    sig.AddInt();
    sig.AddInt();
    const EventMap<EventLog> map(sig, &log, &EventLog::OnName);
    pHero->GetChannel()->AddEventListener(map);
    ResourceHandleScope floorHandle(Named("Floor"));
    // The crush feed is filled during this call, while the event for the scripts appears only
    // after the queue is flushed.
    pHero->FireCollisionDetectedEvent(floorHandle.GetHandle(), nullptr, nullptr, 0, 0, Vector(0.0f, 1.0f, 0.0f), 0.1f);
    EXPECT_EQ(1u, pHero->m_Feed.size());
    EXPECT_EQ(0u, log.m_Entries.size());
    ResourceSystem::Instance()->FlushChannelQueue();
    EXPECT_EQ(1u, log.m_Entries.size());
    pHero->GetChannel()->RemoveEventListener(map);
}
} // namespace

namespace
{
TEST_F(ProjectileTest, ScriptsFireWithTheDefaultsOrAllSevenArgumentsAndAnOwnerTheyAssignIsReleasedOnce)
{
    Load(PlaneText() + CharacterText("OffensiveNPCEntityData", 1, "Shooter", Vector(0.0f, 1.0f, 0.0f), false) +
         ProjectileText(1, "Shot", "Linear"));
    StartManager();
    ProjectileEntity* pShot = Shot(1);
    ASSERT_NE(nullptr, pShot);
    // The two scopes hold references until the end of the test, so the counts below can be
    // compared and the handles cannot disappear in between.
    ResourceHandleScope shooter(Named("Shooter"));
    ResourceHandleScope plane{ResourceID(kPlaneId)};
    LuaBindingState lua;
    lua.Push(m_pManager, "_p_ProjectileManagerEntity");
    lua.Push(pShot, "_p_ProjectileEntity");
    lua.Push(shooter.GetHandle(), "_p_ResourceHandle");
    lua.Push(plane.GetHandle(), "_p_ResourceHandle");
    // The four pushed values reach the chunk as its arguments. They are stored in globals, with no
    // local keyword, so the later chunks can use them.
    EXPECT_EQ("", lua.Run("manager, shot, shooter, plane = ...\n"
                          "at, look, up = Engine.Vector(0, 5, 0), Engine.Vector(1, 0, 0), Engine.Vector(0, 1, 0)",
                          4));
    // Both counts are taken after the values were handed to Lua, so they already include whatever
    // the script side holds. Changes from here on come from the shot.
    const unsigned int shooterReferences = shooter.GetHandle()->GetRefCount();
    const unsigned int planeReferences = plane.GetHandle()->GetRefCount();

    // The type and three vectors only: no shooter, no plane, the shot's own muzzle velocity.
    EXPECT_EQ("true,Shot,12,nil,nil",
              lua.Run("return manager:FireProjectile('Shot', at, look, up), shot:GetTypeName(),\n"
                      "    shot.m_MuzzleVelocity, shot.m_pOwner, shot:GetTraversalPlane()"));
    EXPECT_EQ(nullptr, pShot->GetOwner());
    EXPECT_EQ(nullptr, pShot->GetTraversalPlane());
    // All seven: the pool's one shot is recycled (fired, though no idle one was: false) with the given
    // owner, plane and velocity.
    EXPECT_EQ("false,true,true,3.5",
              lua.Run("return Engine.ProjectileManagerEntity_FireProjectile(manager, 'Shot', at, look, up, shooter, "
                      "plane, 3.5),\n"
                      "    swig_equals(shot.m_pOwner, shooter), swig_equals(shot:GetTraversalPlane(), plane),\n"
                      "    shot.m_MuzzleVelocity"));
    EXPECT_EQ(shooter.GetHandle(), pShot->GetOwner());
    // The shot holds exactly one reference to its owner.
    EXPECT_EQ(shooterReferences + 1, shooter.GetHandle()->GetRefCount());

    // An owner assigned by a script is held like Fire's, so the next shot's release balances.
    EXPECT_EQ("", lua.Run("shot.m_pOwner = shooter shot.m_pOwner = plane shot.m_MuzzleVelocity = 7"));
    EXPECT_EQ(plane.GetHandle(), pShot->GetOwner());
    EXPECT_EQ(7.0f, pShot->GetMuzzleVelocity());
    // Assigning the shooter again and then the plane must release each previous owner once. The
    // shooter is back at its starting count, with no reference left over from the repeated
    // assignment.
    EXPECT_EQ(shooterReferences, shooter.GetHandle()->GetRefCount());
    // Firing with the defaults recycles the shot and drops the owner set by the script as well as
    // the old traversal plane, so both counts return to where they began.
    EXPECT_EQ("false", lua.Run("return manager:FireProjectile('Shot', at, look, up)"));
    EXPECT_EQ(shooterReferences, shooter.GetHandle()->GetRefCount());
    EXPECT_EQ(planeReferences, plane.GetHandle()->GetRefCount());
    EXPECT_EQ("error: Error in ProjectileEntity_m_pOwner_set, expected a ResourceHandle * at argument number 2\n",
              lua.Run("shot.m_pOwner = 5"));
    // The rejected assignment stops with an error before it changes anything, so the owner is
    // still the null left by the last shot.
    EXPECT_EQ(nullptr, pShot->GetOwner());
    ExpectNoAssert();
    // The globals are cleared before the collection, so Lua can drop its values while the handles,
    // the shot and the manager still exist.
    EXPECT_EQ("", lua.Run("manager, shot, shooter, plane = nil"));
    lua.Collect();
}
} // namespace
