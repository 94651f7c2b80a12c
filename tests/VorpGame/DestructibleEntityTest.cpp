// The destructible loaded from level text over a running world, its contacts reported as the
// physics system's contact handling does: who marks it, the delay, the two methods that break it at
// once while it is enabled, the events of a break and a second break once enabled again.
#include "VorpGame/DestructibleEntity.h"
#include "Platform/Havok/Physics/hkpCollisionListener.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Physics/PhysicsBase.h"
#include "VorpGame/ProjectileEntity.h"
#include "tests/Support/AssertCapture.h"
#include "tests/VorpGame/LevelEntityTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace LevelText;

namespace
{
const char kCrateId[] = "00000000-0000-0000-0000-000000000c01";

/// The crate's events in the order heard: "SetCollectionFlags", "Destroyed", "OnCollisionDetected".
struct CrateLog
{
    // One handler serves the three maps and keeps just the event's name, so the order between
    // different events can be compared as one list.
    void OnEvent(const ArgList& list) { m_Names.push_back(list.GetArgSig().GetName()); }
    // Compares by content and adds each result as 0 or 1; a name never heard gives 0.
    int Count(const char* pName) const
    {
        int count = 0;
        for (const std::string& name : m_Names)
            count += name == pName;
        return count;
    }
    std::vector<std::string> m_Names;
};

// "SetCollectionFlags" and "Destroyed" share this shape, a single handle, and differ in name
// alone.
ArgSig HandleSig(const char* pName)
{
    ArgSig sig(pName);
    sig.AddResourceHandle();
    return sig;
}

// Nine arguments in order: two handles, a string, two vectors, two floats and two ints. The
// constructor takes the first five and the calls below append the rest, so their order matters.
ArgSig CollisionSig()
{
    ArgSig sig("OnCollisionDetected", typeid(ResourceHandle*), typeid(ResourceHandle*), typeid(const char*),
               typeid(Vector), typeid(Vector));
    sig.AddFloat();
    sig.AddFloat();
    sig.AddInt();
    sig.AddInt();
    return sig;
}

std::string ShotText(const char* pId, const char* pName, const char* pTypeName)
{
    return EntityText("ProjectileEntityData", pId, pName,
                      BodyText("PhysicsComponent", "Projectiles", 1.0f, "RigidBody", "Sphere", "0.2 0.2 0.2"),
                      Field("BaseMuzzleVelocity", "System.Single", "12") +
                          Field("TypeName", "System.String", pTypeName) +
                          Field("SimulationType", "System.Enum", "Linear"));
}

class DestructibleEntityTest : public LevelWorldTest
{
protected:
    // The values index m_Loaded, so they must keep the order in which LoadCrate joins the entity
    // texts: 0 is the hero, 1 the NPC, 2 the "Penshot" and 3 the "penshot".
    enum Toucher
    {
        Hero,
        NPC,
        Penshot,
        OtherShot,
        Count,
    };

    void SetUp() override
    {
        LevelWorldTest::SetUp();
        ProjectileEntity::Register();
        DestructibleEntity::Register();
    }

    void TearDown() override
    {
        // The tests that load several crates remove the listeners themselves and clear m_pCrate,
        // so a null here means there is nothing left to detach.
        if (m_pCrate)
            for (const EventMap<CrateLog>& map : m_Maps)
                m_pCrate->GetChannel()->RemoveEventListener(map);
        LevelWorldTest::TearDown();
    }

    // Loads the four possible touchers and then a crate at height 2 with the given delay, and
    // listens on the crate's channel. Returns null, with no listener added, when the loaded entity
    // is not a destructible; callers assert on that before they use m_pCrate.
    DestructibleEntity* LoadCrate(float delay)
    {
        const std::string crate = EntityText("DestructibleEntityData", kCrateId, "Crate",
                                             ModelText() + BodyText("PhysicsComponent", "EnvironmentMovable", 1.0f),
                                             MatrixField("WorldMatrix", "1 0 0  0 1 0  0 0 1  0 2 0") +
                                                 Field("Delay", "System.Single", std::to_string(delay)));
        // The crate stands last in the text and Load's result is cast to it. The two shots differ
        // in the case of their type name alone, "Penshot" and "penshot".
        m_pCrate = dynamic_cast<DestructibleEntity*>(
            Load(FarCharacterText("00000000-0000-0000-0000-000000000c02", "Hero", "Human") +
                 FarCharacterText("00000000-0000-0000-0000-000000000c03", "NPC", "AI") +
                 ShotText("00000000-0000-0000-0000-000000000c04", "Pen", "Penshot") +
                 ShotText("00000000-0000-0000-0000-000000000c05", "Spit", "penshot") + crate));
        if (m_pCrate)
            for (const EventMap<CrateLog>& map : m_Maps)
                m_pCrate->GetChannel()->AddEventListener(map);
        return m_pCrate;
    }

    /// A confirmed manifold contact with `who`, as the contact listener reports it.
    void Touch(Toucher who)
    {
        // The contact is made by hand and passed straight to the crate, so no body has to move and
        // the world need not be stepped. Both the point and the event live on the stack and are
        // valid for this one call.
        hkContactPoint contact;
        hkVector4 at;
        at.set(0.0f, 1.5f, 0.0f);
        contact.setPosition(at);
        hkpContactPointConfirmedEvent event;
        event.m_contactPoint = &contact;
        event.m_projectedVelocity = 1.0f;
        event.m_type = hkpContactPointEventBase::TYPE_MANIFOLD;
        // Keeps a handle to the toucher for the length of the call.
        ResourceHandleScope other(m_Loaded[who]);
        m_pCrate->FireCollisionDetectedEvent(other.GetHandle(), nullptr, &event, 0, 0, Vector(0.0f, 1.0f, 0.0f), 0.0f);
    }

    // Flushes after the tick, so events the crate queued during it are in the log when the test
    // looks.
    void Tick(float dt)
    {
        m_pCrate->Tick(dt);
        ResourceSystem::Instance()->FlushChannelQueue();
    }

    void Execute(const char* pMethod)
    {
        // A typed variable makes the argument a ResourceHandle pointer; a bare nullptr would have
        // a type of its own.
        ResourceHandle* pSelf = nullptr;
        m_pCrate->GetChannel()->ExecuteMethod(ArgList(pMethod, pSelf));
        ResourceSystem::Instance()->FlushChannelQueue();
    }

    DestructibleEntity* m_pCrate = nullptr;
    CrateLog m_Log;
    // Built once and used for both adding and removing. They hold the address of m_Log, which is
    // declared before them.
    const EventMap<CrateLog> m_Maps[3] = {
        {HandleSig("SetCollectionFlags"), &m_Log, &CrateLog::OnEvent},
        {HandleSig("Destroyed"), &m_Log, &CrateLog::OnEvent},
        {CollisionSig(), &m_Log, &CrateLog::OnEvent},
    };
};

TEST_F(DestructibleEntityTest, TheHerosTouchBreaksItHalfASecondLaterAndDisablesIt)
{
    ASSERT_NE(nullptr, LoadCrate(0.5f));
    EXPECT_EQ(Vector(0.0f, 2.0f, 0.0f), m_pCrate->GetWorldMatrix()->GetTranslation());
    // The contact marks the crate and reports itself, but breaks nothing yet: the log holds the
    // collision alone.
    Touch(Hero);
    ResourceSystem::Instance()->FlushChannelQueue();
    EXPECT_TRUE(m_pCrate->IsMarked());
    EXPECT_EQ(std::vector<std::string>{"OnCollisionDetected"}, m_Log.m_Names);
    // Marked, it hears no further contacts.
    Touch(Hero);
    Touch(NPC);
    ResourceSystem::Instance()->FlushChannelQueue();
    EXPECT_EQ(1u, m_Log.m_Names.size());
    // Frames of 1/8 s: the timer reaches 0 after the fourth and falls below it at the fifth.
    for (int frame = 1; frame <= 4; ++frame)
    {
        SCOPED_TRACE(frame);
        // 0.5 less four times 0.125 is exactly 0, since these values have no rounding error in
        // binary, and at 0 the crate is still whole.
        Tick(0.125f);
        EXPECT_TRUE(m_pCrate->IsEnabled());
    }
    // The timer now passes to -0.125, which breaks the crate: the flags event comes first, then
    // "Destroyed".
    Tick(0.125f);
    EXPECT_EQ((std::vector<std::string>{"OnCollisionDetected", "SetCollectionFlags", "Destroyed"}), m_Log.m_Names);
    EXPECT_FALSE(m_pCrate->IsEnabled());
    EXPECT_FALSE(m_pCrate->IsMarked());
    // The break also puts the timer back to the full delay, ready for a later Enable.
    EXPECT_EQ(0.5f, m_pCrate->GetTimer());
    // Disabled, the stomp does nothing.
    Execute("RolyPolyStompImpact");
    EXPECT_FALSE(m_pCrate->IsMarked());
    Tick(0.125f);
    EXPECT_EQ(1, m_Log.Count("Destroyed"));
}

TEST_F(DestructibleEntityTest, OnlyTheHeroAndPenshotsMarkItAndEveryUnmarkedContactIsReported)
{
    struct Case
    {
        Toucher m_Who;
        bool m_Marks;
    };
    // OtherShot carries the type name "penshot", so its row shows that the name is compared with
    // its case.
    const Case cases[] = {{NPC, false}, {OtherShot, false}, {Penshot, true}, {Hero, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Who);
        ASSERT_NE(nullptr, LoadCrate(0.5f));
        Touch(c.m_Who);
        ResourceSystem::Instance()->FlushChannelQueue();
        EXPECT_EQ(c.m_Marks, m_pCrate->IsMarked());
        EXPECT_EQ(std::vector<std::string>{"OnCollisionDetected"}, m_Log.m_Names);
        // Eight frames make 1 s, twice the delay, so a mark that was wrongly set would have time
        // to show as a break.
        for (int frame = 0; frame < 8; ++frame)
            Tick(0.125f);
        EXPECT_EQ(c.m_Marks ? 1 : 0, m_Log.Count("Destroyed"));
        EXPECT_EQ(!c.m_Marks, m_pCrate->IsEnabled());
        // The next pass loads a new crate and adds the maps to it. Detaching here, and clearing
        // the pointer before the entities go, keeps TearDown from reaching a crate that no longer
        // exists.
        for (const EventMap<CrateLog>& map : m_Maps)
            m_pCrate->GetChannel()->RemoveEventListener(map);
        m_pCrate = nullptr;
        m_Log.m_Names.clear();
        TearDownEntities();
    }
}

TEST_F(DestructibleEntityTest, AProcessedContactOfTheHeroMarksItSilently)
{
    ASSERT_NE(nullptr, LoadCrate(0.5f));
    // The NPC goes first, while the crate is unmarked, so the check after it shows that a
    // processed contact is also filtered by who made it.
    ResourceHandleScope npc(m_Loaded[NPC]);
    m_pCrate->FireCollisionProcessedEvent(npc.GetHandle(), nullptr, nullptr, 0, 0, Vector(0.0f, 0.0f, 0.0f),
                                          Vector(0.0f, 1.0f, 0.0f), 0.0f);
    EXPECT_FALSE(m_pCrate->IsMarked());
    ResourceHandleScope hero(m_Loaded[Hero]);
    m_pCrate->FireCollisionProcessedEvent(hero.GetHandle(), nullptr, nullptr, 0, 0, Vector(0.0f, 0.0f, 0.0f),
                                          Vector(0.0f, 1.0f, 0.0f), 0.0f);
    // Delivers whatever may be queued; without it the empty log would prove nothing.
    ResourceSystem::Instance()->FlushChannelQueue();
    EXPECT_TRUE(m_pCrate->IsMarked());
    EXPECT_TRUE(m_Log.m_Names.empty());
}

TEST_F(DestructibleEntityTest, TheMethodsBreakAnEnabledOneOnTheNextTickAndItCanBreakAgain)
{
    for (const char* pMethod : {"Destroy", "RolyPolyStompImpact"})
    {
        SCOPED_TRACE(pMethod);
        // A delay far longer than the test: only the methods can break it this soon.
        ASSERT_NE(nullptr, LoadCrate(100.0f));
        // The log stays empty although Execute flushes: the method alone sends nothing, and the
        // break waits for the next Tick.
        Execute(pMethod);
        EXPECT_TRUE(m_Log.m_Names.empty());
        Tick(kStep);
        EXPECT_EQ((std::vector<std::string>{"SetCollectionFlags", "Destroyed"}), m_Log.m_Names);
        EXPECT_FALSE(m_pCrate->IsEnabled());
        // Enabled again it is whole, with its delay, and breaks again.
        m_pCrate->Enable(true);
        EXPECT_FALSE(m_pCrate->IsMarked());
        EXPECT_EQ(100.0f, m_pCrate->GetTimer());
        // The touch marks the crate with 100 s to run, so one step leaves it enabled. The method
        // must then cut short a countdown already under way.
        Touch(Hero);
        Tick(kStep);
        EXPECT_TRUE(m_pCrate->IsEnabled());
        Execute(pMethod);
        Tick(kStep);
        // The log has not been cleared since the load, so it counts both breaks.
        EXPECT_EQ(2, m_Log.Count("Destroyed"));
        EXPECT_FALSE(m_pCrate->IsEnabled());
        for (const EventMap<CrateLog>& map : m_Maps)
            m_pCrate->GetChannel()->RemoveEventListener(map);
        m_pCrate = nullptr;
        m_Log.m_Names.clear();
        TearDownEntities();
    }
}

TEST_F(DestructibleEntityTest, AResetPlacesTheModelAndStopsTheBody)
{
    ASSERT_NE(nullptr, LoadCrate(0.5f));
    const Matrix moved(Vector(3.0f, 4.0f, 0.0f));
    // The crate was loaded at (0, 2, 0), so the new place differs on both axes. The body is read
    // from the physics component at once, before Resolve, and the entity's own matrix after it.
    m_pCrate->ResetWorldMatrix(moved);
    Matrix body;
    m_pCrate->GetPhysicsComponent()->GetPhysicsBase()->GetPhysicsMatrix(&body);
    EXPECT_EQ(moved.GetTranslation(), body.GetTranslation());
    m_pCrate->Resolve();
    EXPECT_EQ(moved, *m_pCrate->GetWorldMatrix());
}
} // namespace
