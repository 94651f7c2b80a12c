// The pointer cursor over a running physics world: its volume catches projectiles of the kind
// "Gumball" only, spelled exactly, once a projectile however many of its bodies touch it, and the
// first live cursor is the instance. Placement under the pointer, the plane point and the looks are
// checked on the booted course (PointerAndPopupBootTest).
#include "VorpGame/CursorEntity.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceType.h"
#include "VorpGame/ProjectileEntity.h"
#include "tests/VorpGame/LevelEntityTestSupport.h"

#include <string>
#include <vector>

using namespace LevelText;

namespace
{
/// "type name:layer" of each "ProjectileCollision" heard on the projectile type's channel.
struct CollisionLog
{
    // The indices follow the order in which Map builds the signature: 0 a handle, 1 the
    // projectile's type name, 2 the cursor's handle, 3 the layer name, then two vectors. A change
    // there must be made here too.
    void OnCollision(const ArgList& list)
    {
        m_Heard.push_back(std::string(list.GetString(1)) + ":" + list.GetString(3));
        m_Cursors.push_back(list.GetResourceHandle(2));
    }
    // SetUp and TearDown each build a map of their own from here, so the one given for removal has
    // the same signature, object and method as the one added.
    static EventMap<CollisionLog> Map(CollisionLog* pLog)
    {
        ArgSig sig("ProjectileCollision");
        sig.AddResourceHandle();
        sig.AddString();
        sig.AddResourceHandle();
        sig.AddString();
        sig.AddVector();
        sig.AddVector();
        return EventMap<CollisionLog>(sig, pLog, &CollisionLog::OnCollision);
    }
    std::vector<std::string> m_Heard;
    // Plain pointers, compared for identity while the cursor they belong to is still loaded.
    std::vector<ResourceHandle*> m_Cursors;
};

// The last two hex digits come from the low byte of `n`: 1 ends in "0d01", and 257 would give the
// same id again. The text is 36 characters long, so it fits the buffer with its terminator.
std::string Id(int n)
{
    char id[48];
    std::snprintf(id, sizeof(id), "00000000-0000-0000-0000-000000000d%02x", n & 0xff);
    return id;
}

/// A cursor whose only component is a phantom sphere on the cursor layer at the origin.
std::string CursorText(int n, const char* pName)
{
    return EntityText("CursorEntityData", Id(n).c_str(), pName,
                      BodyText("PhysicsComponent", "Cursor", 0.0f, "Phantom", "Sphere", "1 1 1"), "");
}

/// A projectile of `pTypeName` at the origin, with `bodies` bodies.
std::string ShotText(int n, const char* pTypeName, int bodies)
{
    std::string components = BodyText("PhysicsComponent", "Projectiles", 1.0f, "RigidBody", "Sphere", "0.2 0.2 0.2");
    // The count is a switch, not a loop: any number above 1 adds one second body, and 0 or 1 gives
    // the single body.
    if (bodies > 1)
        components += BodyText("PhysicsComponent2", "Projectiles", 1.0f, "RigidBody", "Sphere", "0.3 0.3 0.3");
    // The limits of 1000 and 100 and the view kill switched off are there so that nothing but the
    // contact can matter in a test of one step.
    const std::string fields =
        Field("BaseMuzzleVelocity", "System.Single", "12") + Field("TypeName", "System.String", pTypeName) +
        Field("SimulationType", "System.Enum", "Linear") + Field("MaxTravelDistance", "System.Single", "1000") +
        Field("MaxLifetime", "System.Single", "100") + Field("TimeScale", "System.Single", "1") +
        Field("KillWhenLeavingView", "System.Boolean", "false");
    return EntityText("ProjectileEntityData", Id(n).c_str(), ("Shot" + std::to_string(n)).c_str(), components, fields);
}

class CursorEntityTest : public LevelWorldTest
{
protected:
    void SetUp() override
    {
        LevelWorldTest::SetUp();
        CursorEntity::Register();
        ProjectileEntity::Register();
        m_pProjectiles = ResourceSystem::Instance()->GetResourceTypeChannel(*ProjectileEntity::StaticType());
        m_pProjectiles->AddEventListener(CollisionLog::Map(&m_Log));
    }
    void TearDown() override
    {
        // The map holds the address of m_Log, a member of this fixture, so it must leave the
        // channel before the fixture goes.
        m_pProjectiles->RemoveEventListener(CollisionLog::Map(&m_Log));
        LevelWorldTest::TearDown();
    }

    Channel* m_pProjectiles = nullptr;
    CollisionLog m_Log;
};
} // namespace

TEST_F(CursorEntityTest, OnlyAGumballSpelledExactlyRaisesOneEventHoweverManyOfItsBodiesTouch)
{
    struct Case
    {
        // Null picks a plain model with a body in place of a projectile.
        const char* m_pTouching;
        int m_Bodies;
        std::vector<std::string> m_Heard;
    };
    // Two bodies still expect one entry. The two other spellings show that case counts, "Gumball2"
    // that a matching start is not enough, and the null row that a body without a projectile
    // raises nothing.
    const Case cases[] = {
        {"Gumball", 1, {"Gumball:Cursor"}},
        {"Gumball", 2, {"Gumball:Cursor"}},
        {"gumball", 1, {}},
        {"GUMBALL", 1, {}},
        {"Gumball2", 1, {}},
        {nullptr, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pTouching ? c.m_pTouching : "a model with a body");
        SCOPED_TRACE(c.m_Bodies);
        m_Log.m_Heard.clear();
        m_Log.m_Cursors.clear();
        const std::string touching =
            c.m_pTouching ? ShotText(2, c.m_pTouching, c.m_Bodies)
                          : EntityText("ModelEntityData", Id(3).c_str(), "Block",
                                       ModelText() + BodyText("PhysicsComponent", "EnvironmentFixed", 0.0f),
                                       MatrixField("WorldMatrix", "1 0 0  0 1 0  0 0 1  0 0 0"));
        const std::vector<Entity*> loaded = LoadAll(CursorText(1, "Cursor") + touching, 2);
        ASSERT_EQ(loaded.size(), 2u);
        CursorEntity* pCursor = dynamic_cast<CursorEntity*>(loaded[0]);
        ASSERT_NE(pCursor, nullptr);
        // PostTick only puts the event on the channel queue; the flush below delivers it, hence
        // the empty log in between.
        pCursor->PostTick(kStep);
        EXPECT_TRUE(m_Log.m_Heard.empty()) << "queued, not sent";
        ResourceSystem::Instance()->FlushChannelQueue();
        EXPECT_EQ(m_Log.m_Heard, c.m_Heard);
        ResourceHandleScope self(pCursor);
        for (ResourceHandle* pHeard : m_Log.m_Cursors)
            EXPECT_EQ(pHeard, self.GetHandle());
        // The next case loads the same ids again, so this one's entities must be gone first.
        TearDownEntities();
    }
}

TEST_F(CursorEntityTest, TheFirstLiveCursorIsTheInstanceUntilItsUnbind)
{
    EXPECT_EQ(CursorEntity::GetInstance(), nullptr);
    const std::vector<Entity*> loaded = LoadAll(CursorText(1, "First") + CursorText(2, "Second"), 2);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(CursorEntity::GetInstance(), loaded[0]) << "a second cursor does not take the role";
    // The role is given up, not handed on: the second cursor is still loaded, yet the instance
    // becomes null.
    loaded[0]->Unbind();
    EXPECT_EQ(CursorEntity::GetInstance(), nullptr);
    // Bound again so that the teardown meets the entity in the state in which it was loaded.
    loaded[0]->Bind();
    TearDownEntities();
    EXPECT_EQ(CursorEntity::GetInstance(), nullptr);
}
