/*
 * Runs collision and trigger entities, loaded from level data, through a real physics world and
 * checks how an entity's matrix and its body keep in step. SetUp registers and binds five
 * entities, and tests fetch them by name. Movement follows the order PostTick, world step,
 * Resolve, and several tests stop between those calls to show when a change takes effect. Two
 * entities lack a component or a body on purpose, so their asserts are already expected in SetUp.
 * Events are queued on an entity's channel and reach the log when the queue is flushed.
 */
#include "tests/Engine/Core/ObjectDataFixture.h"
#include "tests/Engine/Physics/TriggerTestSupport.h"

#include "Platform/Havok/Physics/hkpCollisionListener.h"
#include "Tools/Engine/Core/DebugCollisionListener.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Physics/CollisionEntity.h"
#include "Tools/Engine/Physics/PhysicsBase.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "Tools/Engine/Physics/ShapeBodies.h"
#include "Tools/Engine/Physics/TriggerEntity.h"

#include <map>

/// The game's traversal plane, as far as collision entities see it.
class TraversalPlane : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
};
// The registered type name is "TraversalPlaneEntity", which differs from the class name, and its
// parent is "Entity". A test has to call Register before it makes a plane.
VQ_DEFINE_RESOURCE_TYPE(TraversalPlane, "TraversalPlaneEntity", "Entity", nullptr)

namespace
{
constexpr float kStep = 1.0f / 60.0f;

/// Records "OnCollisionDetected" with its nine arguments.
struct CollisionLog
{
    // The argument positions are the contract with listeners: both handles, the component's name,
    // position, normal, w, velocity, then the two indices. A wrong argument count leaves the
    // function at the assertion, so m_Count goes up for complete events and not for malformed
    // ones.
    void OnEvent(const ArgList& list)
    {
        ASSERT_EQ(9, list.GetCount());
        m_pSelf = list.GetResourceHandle(0);
        m_pOther = list.GetResourceHandle(1);
        m_Name = list.GetString(2);
        list.GetVector(3, &m_Position);
        list.GetVector(4, &m_Normal);
        m_W = list.GetFloat(5);
        m_Velocity = list.GetFloat(6);
        m_Index = list.GetInt(7);
        m_OtherIndex = list.GetInt(8);
        ++m_Count;
    }
    /// The signature the debug collision listener reads.
    static ArgSig Sig() { return DebugCollisionListener::GetSignature(); }

    int m_Count = 0;
    ResourceHandle* m_pSelf = nullptr;
    ResourceHandle* m_pOther = nullptr;
    std::string m_Name;
    Vector m_Position, m_Normal;
    // The w value arrives as an argument of its own, next to the normal.
    float m_W = 0.0f, m_Velocity = 0.0f;
    int m_Index = 0, m_OtherIndex = 0;
};

// Compares the translation alone; rotation is not looked at. The default tolerance suits positions
// that were set directly, while a position reached by a simulated step needs a wider one.
void ExpectTranslation(const Vector& expected, const Matrix& matrix, float tolerance = 1e-5f)
{
    const Vector t = matrix.GetTranslation();
    EXPECT_NEAR(expected.vector.x, t.vector.x, tolerance);
    EXPECT_NEAR(expected.vector.y, t.vector.y, tolerance);
    EXPECT_NEAR(expected.vector.z, t.vector.z, tolerance);
}

class PhysicsEntitiesTest : public TriggerTest
{
protected:
    void SetUp() override
    {
        TriggerTest::SetUp();
        // The types have to be known before LoadEntities creates objects from their names in the
        // data.
        PhysicsComponent::Register();
        CollisionEntity::Register();
        TriggerEntity::Register();
        FixtureStream fixture("PhysicsEntities.bxml");
        ASSERT_FALSE(fixture.IsEmpty());
        ObjectSerializer serializer;
        ASSERT_TRUE(serializer.Load(fixture.Get()));
        Entity* entities[5] = {};
        // The exact count is fatal because the loop below dereferences all five slots; with fewer
        // entities loaded some would still be null.
        ASSERT_EQ(5, Entity::LoadEntities(&serializer, entities, 5));
        for (Entity* pEntity : entities)
        {
            // The map owns the entities until TearDown. One pass registers, prebinds and binds
            // each entity in turn, so an entity is bound before the later ones are registered.
            m_Entities[pEntity->GetName()] = pEntity;
            ResourceSystem::Instance()->AddResource(pEntity);
            pEntity->Prebind();
            pEntity->Bind();
        }
        // The entity without its "PhysicsComponent" (and so without a body) is a level-data error.
        ExpectAssert("CollisionEntity::Init - Bare has no PhysicsComponent");
        // A component that built no body (no asset, no volume) asserts at bind.
        ExpectAssert("CollisionEntity::Bind - Hollow does not have physics");
    }

    void TearDown() override
    {
        for (auto& entry : m_Entities)
        {
            // Unbind comes first, while the entity can still be reached through its handle; then
            // it leaves the resource system, and Uninit and delete follow. The base TearDown waits
            // until the bodies are gone.
            entry.second->Unbind();
            ResourceSystem::Instance()->RemoveResource(entry.second);
            entry.second->Uninit();
            delete entry.second;
        }
        TriggerTest::TearDown();
    }

    // An unknown name throws from at(), while a known entity of another class gives null.
    CollisionEntity* Collision(const char* pName) { return dynamic_cast<CollisionEntity*>(m_Entities.at(pName)); }
    TriggerEntity* Zone() { return dynamic_cast<TriggerEntity*>(m_Entities.at("Zone")); }

    /// Post-tick, one step, resolve: the main loop's order.
    static void Frame(CollisionEntity* pEntity)
    {
        // PostTick prepares the frame's movement, the step carries keyframed and falling bodies,
        // and Resolve brings entity and body together again. Resolving before the step would leave
        // the entity one step behind its body.
        pEntity->PostTick(kStep);
        PhysicsSystem::Instance()->StepWorld(kStep);
        pEntity->Resolve();
    }

    std::map<std::string, Entity*> m_Entities;
};

// An impulse here acts as a displacement: 1 and 2 along x add up to a single move of 3, from (0,
// 10, 0) to (3, 10, 0).
TEST_F(PhysicsEntitiesTest, ImpulsesOfAFrameMoveTheEntityOnceByTheirSum)
{
    CollisionEntity* pBlock = Collision("Block");
    PhysicsBase* pBody = pBlock->GetPhysicsBase();
    ASSERT_NE(nullptr, pBody);
    ExpectTranslation(Vector(0.0f, 10.0f, 0.0f), pBody->GetPhysicsMatrix());

    pBlock->AddImpulse(Impulse(Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f)));
    pBlock->AddImpulse(Impulse(Vector(2.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f)));
    pBlock->PostTick(kStep);
    // PostTick has taken the impulses, but the entity stays where it was until Resolve.
    ExpectTranslation(Vector(0.0f, 10.0f, 0.0f), *pBlock->GetWorldMatrix());
    // Resolved without a world step, so gravity has no part in the result and the height stays at
    // 10.
    pBlock->Resolve();
    ExpectTranslation(Vector(3.0f, 10.0f, 0.0f), *pBlock->GetWorldMatrix());
    ExpectTranslation(Vector(3.0f, 10.0f, 0.0f), pBody->GetPhysicsMatrix());
    // The sum is used up by the move. If it stayed, the entity would shift by another 3 in the
    // next frame.
    EXPECT_TRUE(Vector(0.0f, 0.0f, 0.0f) == pBlock->GetImpulses().linear);

    // Without impulses it follows its body, which falls.
    Frame(pBlock);
    Frame(pBlock);
    EXPECT_LT(pBlock->GetWorldMatrix()->GetTranslation().vector.y, 10.0f);
    EXPECT_TRUE(pBody->GetPhysicsMatrix() == *pBlock->GetWorldMatrix());
    // Still exactly 3 after two more frames: the fall changes y alone, and the old impulses are
    // not applied again.
    EXPECT_EQ(3.0f, pBlock->GetWorldMatrix()->GetTranslation().vector.x);
}

// A keyframed body is not placed by Resolve but driven to its target by the step. Covering 0.5 in
// one step of 1/60 s takes a speed of 30 units per second.
TEST_F(PhysicsEntitiesTest, KeyframedEntityIsDrivenThereDuringTheStep)
{
    CollisionEntity* pBlock = Collision("Block");
    PhysicsBase* pBody = pBlock->GetPhysicsBase();
    pBody->SetKeyframedMotion(true);
    pBlock->AddImpulse(Impulse(Vector(0.0f, 0.0f, 0.5f), Vector(0.0f, 0.0f, 0.0f)));
    pBlock->PostTick(kStep);
    // Nothing moves before the step carries it.
    ExpectTranslation(Vector(0.0f, 10.0f, 0.0f), pBody->GetPhysicsMatrix());
    PhysicsSystem::Instance()->StepWorld(kStep);
    pBlock->Resolve();
    // The wider tolerance allows for the rounding of a position reached through a velocity. The
    // entity then takes the body's matrix, so the two are equal bit for bit below.
    ExpectTranslation(Vector(0.0f, 10.0f, 0.5f), *pBlock->GetWorldMatrix(), 1e-3f);
    EXPECT_TRUE(pBody->GetPhysicsMatrix() == *pBlock->GetWorldMatrix());
}

TEST_F(PhysicsEntitiesTest, ResetWorldMatrixStopsAMovingBodyDead)
{
    CollisionEntity* pBlock = Collision("Block");
    PhysicsBase* pBody = pBlock->GetPhysicsBase();
    pBody->SetLinearVelocity(Vector(5.0f, 0.0f, 0.0f));
    pBody->SetAngularVelocity(Vector(0.0f, 3.0f, 0.0f));
    // One full frame lets the body really move and turn before the reset, so the zero velocities
    // below are the work of the reset.
    Frame(pBlock);
    const Matrix target(Vector(0.0f, 20.0f, 0.0f));
    pBlock->ResetWorldMatrix(target);
    EXPECT_TRUE(target == *pBlock->GetWorldMatrix());
    ExpectTranslation(Vector(0.0f, 20.0f, 0.0f), pBody->GetPhysicsMatrix());
    Vector linear, angular;
    pBody->GetLinearVelocity(&linear);
    pBody->GetAngularVelocity(&angular);
    // A velocity left over would carry the body away from the target in the next step, and the
    // entity would follow it.
    EXPECT_TRUE(Vector(0.0f, 0.0f, 0.0f) == linear);
    EXPECT_TRUE(Vector(0.0f, 0.0f, 0.0f) == angular);
}

TEST_F(PhysicsEntitiesTest, OnlyManifoldContactsAreReportedWithNineArguments)
{
    CollisionEntity* pBlock = Collision("Block");
    CollisionEntity* pGhost = Collision("Ghost");
    CollisionLog log;
    pBlock->GetChannel()->AddEventListener(EventMap<CollisionLog>(CollisionLog::Sig(), &log, &CollisionLog::OnEvent));
    // The event below keeps a pointer to this contact, so it has to stay alive through both calls.
    hkContactPoint contact;
    hkVector4 v;
    v.set(1.0f, 2.0f, 3.0f);
    contact.setPosition(v);
    hkpContactPointConfirmedEvent event;
    event.m_contactPoint = &contact;
    event.m_projectedVelocity = 4.5f;
    event.m_type = hkpContactPointEventBase::TYPE_TOI;
    const Vector normal(0.0f, 1.0f, 0.0f, -0.25f);
    pBlock->FireCollisionDetectedEvent(Handle(pGhost), pGhost->GetPhysicsComponent(), &event, 2, 7, normal, -0.25f);
    // Flushed before counting, because an event still waiting in the queue would also leave the
    // count at 0.
    Flush();
    EXPECT_EQ(0, log.m_Count);

    event.m_type = hkpContactPointEventBase::TYPE_MANIFOLD;
    pBlock->FireCollisionDetectedEvent(Handle(pGhost), pGhost->GetPhysicsComponent(), &event, 2, 7, normal, -0.25f);
    // The manifold contact has been queued but not delivered: the count stays 0 until the flush.
    EXPECT_EQ(0, log.m_Count);
    Flush();
    ASSERT_EQ(1, log.m_Count);
    EXPECT_EQ(Handle(pBlock), log.m_pSelf);
    EXPECT_EQ(Handle(pGhost), log.m_pOther);
    EXPECT_EQ("PhysicsComponent", log.m_Name);
    EXPECT_TRUE(Vector(1.0f, 2.0f, 3.0f) == log.m_Position);
    EXPECT_EQ(1.0f, log.m_Normal.vector.y);
    EXPECT_EQ(-0.25f, log.m_W);
    EXPECT_EQ(4.5f, log.m_Velocity);
    // The two indices, 2 and 7, differ so that swapped arguments would be noticed.
    EXPECT_EQ(2, log.m_Index);
    EXPECT_EQ(7, log.m_OtherIndex);
    // The log is a local of this test while the entity lives until TearDown, so the listener is
    // taken off before its target disappears. It is named by a map with the same signature, object
    // and method as the one that was added.
    pBlock->GetChannel()->RemoveEventListener(
        EventMap<CollisionLog>(CollisionLog::Sig(), &log, &CollisionLog::OnEvent));
}

// Resizing changes the dimensions of the shape and leaves the rest alone: still a box, still in
// the world, enabled and at the same place.
TEST_F(PhysicsEntitiesTest, ResizedCollisionStaysInTheWorldWithItsNewBox)
{
    CollisionEntity* pBlock = Collision("Block");
    ShapeRigidBody* pBody = pBlock->GetPhysicsComponent()->GetShapeRigidBody();
    Vector dimensions(2.0f, 1.0f, 3.0f);
    pBlock->ResizePhysics(dimensions);
    EXPECT_TRUE(dimensions == pBody->GetVolume().GetDimensions());
    EXPECT_EQ(ShapeType_Box, pBody->GetVolume().GetShape());
    EXPECT_EQ(GetWorld(), pBody->GetRootRigidBody()->getWorld());
    EXPECT_TRUE(pBlock->GetPhysicsComponent()->GetState().IsEnabled());
    ExpectTranslation(Vector(0.0f, 10.0f, 0.0f), pBody->GetPhysicsMatrix());

    // A phantom is no shape rigid body: nothing changes.
    CollisionEntity* pGhost = Collision("Ghost");
    // The state is copied before the call so that its bits can be compared afterwards. An attempt
    // refused with an assert must not leave the component disabled.
    const ObjectState state = pGhost->GetPhysicsComponent()->GetState();
    pGhost->ResizePhysics(dimensions);
    ExpectAssert("CollisionEntity::ResizePhysics - Ghost has no shape rigid body to resize");
    EXPECT_EQ(state.GetBits(), pGhost->GetPhysicsComponent()->GetState().GetBits());
}

// Covers both ways an entity can end up without a body: Bare has no component, Hollow has one that
// built nothing. Impulses, a whole frame and a reset must pass without reaching for the null body,
// and the entity stays at identity although an impulse was added.
TEST_F(PhysicsEntitiesTest, EntityWithoutItsPhysicsComponentOrBodySkipsItsWork)
{
    for (const char* pName : {"Bare", "Hollow"})
    {
        SCOPED_TRACE(pName);
        CollisionEntity* pEntity = Collision(pName);
        EXPECT_EQ(nullptr, pEntity->GetPhysicsBase());
        pEntity->AddImpulse(Impulse(Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f)));
        Frame(pEntity);
        pEntity->ResetWorldMatrix(Math::IdentityMatrix);
        EXPECT_EQ(0.0f, pEntity->GetSurfaceDamage());
        EXPECT_TRUE(Math::IdentityMatrix == *pEntity->GetWorldMatrix());
    }
    EXPECT_EQ(nullptr, Collision("Bare")->GetPhysicsComponent());
    Vector dimensions(1.0f, 1.0f, 1.0f);
    Collision("Bare")->ResizePhysics(dimensions);
}

TEST_F(PhysicsEntitiesTest, PinnedEntityIsAlignedByTheGamesHookOnlyToATraversalPlane)
{
    TraversalPlane::Register();
    // Lives on the stack, so it has to leave the resource system and the entity's reference before
    // the test returns.
    TraversalPlane plane;
    plane.Init("Plane", false);
    ResourceSystem::Instance()->AddResource(&plane);
    // The plane z = 0, as the game's hook would align to it.
    CollisionEntity::SetAlignToPlaneHook(
        [](Entity*, Matrix* pAligned, const Matrix& matrix)
        {
            *pAligned = matrix;
            // Keeps the rotation, x and y and sets z to 0, so (1, 10, 4) becomes (1, 10, 0).
            Vector t = matrix.GetTranslation();
            t.vector.z = 0.0f;
            pAligned->SetTranslation(t);
        });
    CollisionEntity* pBlock = Collision("Block");
    pBlock->ResetWorldMatrix(Matrix(Vector(1.0f, 10.0f, 4.0f)));
    pBlock->SetTraversalPlane(Handle(&plane));
    EXPECT_EQ(Handle(&plane), pBlock->GetTraversalPlane());
    // Resolve performs the alignment without a world step and moves the body along with the
    // entity.
    pBlock->Resolve();
    ExpectTranslation(Vector(1.0f, 10.0f, 0.0f), *pBlock->GetWorldMatrix());
    ExpectTranslation(Vector(1.0f, 10.0f, 0.0f), pBlock->GetPhysicsBase()->GetPhysicsMatrix());

    // Anything else asserts and leaves the matrix alone.
    Walker* pWalker = MakeWalker("NotAPlane", 50.0f, 0.0f, 0.0f);
    pBlock->ResetWorldMatrix(Matrix(Vector(1.0f, 10.0f, 4.0f)));
    pBlock->SetTraversalPlane(Handle(pWalker));
    // Called directly instead of through Resolve, so the unchanged z of 4 can be put down to the
    // failed cast alone.
    pBlock->SnapToTraversalPlane();
    ExpectAssert("Resource cast does not match");
    ExpectTranslation(Vector(1.0f, 10.0f, 4.0f), *pBlock->GetWorldMatrix());
    // The entity outlives both resources used here, and the hook is shared by the whole class, so
    // it would carry over into later tests. Both are reset before the plane goes.
    pBlock->SetTraversalPlane(nullptr);
    CollisionEntity::SetAlignToPlaneHook(nullptr);
    ResourceSystem::Instance()->RemoveResource(&plane);
    plane.Uninit();
}

TEST_F(PhysicsEntitiesTest, TriggerEntityDrawsRedThenGreenWhileOccupied)
{
    SetRegistryBool("Entity\\Trigger", "RenderHelpers", true);
    DebugGraphics* pGraphics = DebugGraphics::Instance();
    pGraphics->Init();
    // A reference to the buffer now being filled, so it shows what later ticks add. Vertices are
    // appended at m_CurrentVertexIndex, which makes the entry before it the last one drawn.
    const DebugGraphics::Graphics& drawn = pGraphics->GetGraphics(pGraphics->GetCurrentGraphicsIndex());
    TriggerEntity* pZone = Zone();
    pZone->Tick(kStep);
    // Proves that something was drawn, and keeps the index minus 1 below from going negative.
    ASSERT_GT(drawn.m_CurrentVertexIndex, 0);
    EXPECT_EQ(Color::MakeARGB(255, 255, 0, 0), drawn.m_pVertices[drawn.m_CurrentVertexIndex - 1].color);

    // The walker is made at (5, 0, 0), the centre of the zone, so the next tick finds the zone
    // occupied and draws it in green.
    MakeWalker("Visitor", 5.0f, 0.0f, 0.0f);
    pZone->Tick(kStep);
    EXPECT_EQ(Color::MakeARGB(255, 0, 255, 0), drawn.m_pVertices[drawn.m_CurrentVertexIndex - 1].color);
    pGraphics->Uninit();
}

// The trigger's volume has to stay with its entity: resizing must not drop it back to the origin,
// and a reset of the entity's matrix must take it along.
TEST_F(PhysicsEntitiesTest, TriggerEntityKeepsItsVolumeAtItsWorldMatrix)
{
    TriggerEntity* pZone = Zone();
    TriggerComponent* pTrigger = pZone->GetTriggerComponent();
    ASSERT_NE(nullptr, pTrigger);
    Matrix placed;
    pTrigger->GetWorldMatrix(&placed);
    ExpectTranslation(Vector(5.0f, 0.0f, 0.0f), placed);

    Vector dimensions(4.0f, 4.0f, 4.0f);
    pZone->ResizeTrigger(dimensions);
    pTrigger->GetWorldMatrix(&placed);
    // Still at x = 5, where the level data put the zone, with the new dimensions in place.
    ExpectTranslation(Vector(5.0f, 0.0f, 0.0f), placed);
    EXPECT_TRUE(dimensions == pTrigger->GetVolume().GetDimensions());

    pZone->ResetWorldMatrix(Matrix(Vector(0.0f, 3.0f, 0.0f)));
    pTrigger->GetWorldMatrix(&placed);
    ExpectTranslation(Vector(0.0f, 3.0f, 0.0f), placed);
}
} // namespace
