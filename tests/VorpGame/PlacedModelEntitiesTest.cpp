// The model entity, its dual-body form and the moving platform loaded from level text over a
// running physics world and the anim-tree tests' three-bone model: colour fades, when the world
// matrix is re-read, the movement lock, the traversal plane, masses, contacts, and the platform's
// step along its spline (ends, easing, ramps, resets, a spline of length 0).
#include "Platform/Havok/Physics/hkpCollisionListener.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Foundation/Spline.h"
#include "Tools/Engine/Model/Model.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "Tools/Engine/Physics/PhysicsBase.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "Tools/Engine/Physics/SplineComponent.h"
#include "Tools/MkData/DataCommands.h"
#include "VorpGame/ModelEntity.h"
#include "VorpGame/MovingPlatformToyEntity.h"
#include "VorpGame/TraversalPlaneEntity.h"
#include "tests/VorpGame/LevelEntityTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace LevelText;

namespace
{
// One frame at 60 Hz, the step handed to the physics world.
constexpr float kStep = 1.0f / 60.0f;

// Shared by PlaneText and by the TraversalPlane field that LoadModel writes, so the model's
// reference finds the plane. Change it in one place only.
const char kPlaneId[] = "00000000-0000-0000-0000-0000000006a0";

/// A plane along x at z = -1.
std::string PlaneText()
{
    // The spline runs along local x through the origin, and the last three matrix numbers move it
    // to z = -1. A model bound to this plane keeps its x and y and has its z pulled to -1.
    return EntityText("TraversalPlaneEntityData", kPlaneId, "Plane",
                      SplineText({Vector(-50.0f, 0.0f, 0.0f), Vector(50.0f, 0.0f, 0.0f)}),
                      MatrixField("WorldMatrix", "1 0 0  0 1 0  0 0 1  0 0 -1"));
}

// Keeps the values of the latest event and counts how many arrived. A test has to read m_Count as
// well, since the zeros here could also be real values.
struct CollisionLog
{
    void OnEvent(const ArgList& list)
    {
        // A failed ASSERT returns from this handler only, so an event of the wrong shape leaves
        // m_Count as it was and the test body runs on.
        ASSERT_EQ(9, list.GetCount());
        // Arguments count from 0: five typed ones at 0 to 4, floats at 5 and 6, ints at 7 and 8.
        // So 6 is the second float and 7 the first int.
        m_Velocity = list.GetFloat(6);
        m_Index = list.GetInt(7);
        ++m_Count;
    }
    static ArgSig Sig()
    {
        // The constructor takes the first five types and the four Add calls supply the rest,
        // giving the nine arguments that OnEvent expects. The order of the Add calls fixes the
        // indices read there.
        ArgSig sig("OnCollisionDetected", typeid(ResourceHandle*), typeid(ResourceHandle*), typeid(const char*),
                   typeid(Vector), typeid(Vector));
        sig.AddFloat();
        sig.AddFloat();
        sig.AddInt();
        sig.AddInt();
        return sig;
    }
    int m_Count = 0;
    float m_Velocity = 0.0f;
    int m_Index = 0;
};

// Keeps one flag per event in order of arrival, so a test can compare both how many ends were
// reached and which: true for the start of the spline, false for its far end.
struct EndLog
{
    void OnEvent(const ArgList& list) { m_AtStart.push_back(list.GetBool(1)); }
    static ArgSig Sig() { return ArgSig("EndOfSpline", typeid(ResourceHandle*), typeid(bool)); }
    std::vector<bool> m_AtStart;
};

class PlacedModelEntitiesTest : public LevelWorldTest
{
protected:
    // The base fixture is set up first. The dual-body type is registered here because some tests
    // load level text that names ModelDualPhysicsEntityData.
    void SetUp() override
    {
        LevelWorldTest::SetUp();
        ModelDualPhysicsEntity::Register();
    }

    // Builds the level text for one model, with the plane's text ahead of it when onPlane is set,
    // and loads it. The cast yields null if the loaded object is not a ModelEntity, so callers
    // check the result before using it.
    ModelEntity* LoadModel(const std::string& components, const char* pMatrix, bool onPlane = false,
                           const char* pType = "ModelEntityData")
    {
        std::string fields = MatrixField("WorldMatrix", pMatrix);
        // The all-zero id stands for no plane; the field is written in both cases.
        fields += Field("TraversalPlane", "System.Guid", onPlane ? kPlaneId : "00000000-0000-0000-0000-000000000000");
        std::string scene = onPlane ? PlaneText() : "";
        std::string entity =
            EntityText("ModelEntityData", "00000000-0000-0000-0000-0000000006a1", "Prop", components, fields);
        // A derived type holds the model entity's part as a block of its own.
        if (std::string(pType) != "ModelEntityData")
        {
            // Swaps the first line, the opening tag from EntityText, for one that marks the block
            // as the base part; the block's own closing tag stays. This relies on EntityText
            // ending its opening tag with a newline.
            entity.replace(0, entity.find('\n'),
                           "<_Object name=\"ModelEntityData\" type=\"QN.Data.Level.ModelEntityData\">");
            // The outer object carries the derived type and wraps the base block, which still
            // holds the id, components and fields.
            entity = std::string("<_Object name=\"Entity\" type=\"QN.Data.Level.") + pType + "\">\n" + entity +
                     "</_Object>\n";
        }
        scene += entity;
        return dynamic_cast<ModelEntity*>(Load(scene));
    }

    static Model* ModelOf(ModelEntity* pEntity) { return pEntity->GetModelComponent()->GetModel(); }

    static void ExecuteModulate(ModelEntity* pEntity, float time, int r, int g, int b, int a)
    {
        // A typed variable rather than a bare nullptr, so the argument list receives a
        // ResourceHandle* in the first place, ahead of the method's own arguments.
        ResourceHandle* pSelf = nullptr;
        pEntity->GetChannel()->ExecuteMethod(ArgList("ModulateColor", pSelf, time, r, g, b, a));
    }
};

// Compares x, y and z but not w, so a test that cares about w, such as the alpha of a colour, must
// check it separately.
void ExpectNear(const Vector& expected, const Vector& actual, float tolerance = 1e-4f)
{
    EXPECT_NEAR(expected.GetX(), actual.GetX(), tolerance);
    EXPECT_NEAR(expected.GetY(), actual.GetY(), tolerance);
    EXPECT_NEAR(expected.GetZ(), actual.GetZ(), tolerance);
}

TEST_F(PlacedModelEntitiesTest, ColourFadesStartFromTheColourShownNow)
{
    ModelEntity* pProp = LoadModel(ModelText(), "1 0 0  0 1 0  0 0 1  0 0 0");
    ASSERT_NE(nullptr, pProp);
    // No engine tick happens in this test, so the timestamp stays the same and the start time can
    // be compared exactly.
    const float now = Engine::Instance()->GetTimestamp();
    ExecuteModulate(pProp, 0.0f, 255, 0, 0, 255);
    Model::ModulatedColor color = ModelOf(pProp)->GetModulatedColor();
    // A fade time of 0 is stored as 0.001, so the interpolation time is never 0 after this call.
    EXPECT_EQ(0.001f, color.interpolateTime);
    EXPECT_EQ(1, color.enable);
    EXPECT_EQ(now, color.startTime);
    // No colour was active before, so the fade starts from white. The 0 to 255 arguments arrive as
    // 0 to 1: 255, 0, 0 becomes 1, 0, 0.
    ExpectNear(Vector(1.0f, 1.0f, 1.0f), color.start);
    ExpectNear(Vector(1.0f, 0.0f, 0.0f), color.end);

    // A fade of 2 s begun 1 s ago from white to black is grey now: the next starts there.
    color.start = Vector(1.0f, 1.0f, 1.0f, 1.0f);
    color.end = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    color.interpolateTime = 2.0f;
    color.startTime = now - 1.0f;
    ModelOf(pProp)->SetModulatedColor(color);
    ExecuteModulate(pProp, 4.0f, 0, 0, 255, 0);
    color = ModelOf(pProp)->GetModulatedColor();
    ExpectNear(Vector(0.5f, 0.5f, 0.5f), color.start);
    // Alpha fades along with the colour: 1 + (0 - 1) * 1/2 = 0.5. ExpectNear leaves w out, hence
    // the extra check.
    EXPECT_NEAR(0.5f, color.start.GetW(), 1e-6f);
    EXPECT_EQ(4.0f, color.interpolateTime);

    ResourceHandle* pSelf = nullptr;
    pProp->GetChannel()->ExecuteMethod(ArgList("ClearModulatedColor", pSelf));
    EXPECT_EQ(0, ModelOf(pProp)->GetModulatedColor().enable);
    // The cleared fade stood at grey. Starting from white here shows that a disabled colour is
    // ignored, not picked up again.
    ExecuteModulate(pProp, 1.0f, 0, 255, 0, 255);
    ExpectNear(Vector(1.0f, 1.0f, 1.0f), ModelOf(pProp)->GetModulatedColor().start);
}

TEST_F(PlacedModelEntitiesTest, AFixedBodyIsReadOnceUntilItsMatrixIsReset)
{
    ModelEntity* pProp =
        LoadModel(ModelText() + BodyText("PhysicsComponent", "EnvironmentFixed", 0.0f), "1 0 0  0 1 0  0 0 1  1 2 3");
    ASSERT_NE(nullptr, pProp);
    PhysicsBase* pBody = pProp->GetPhysicsComponent()->GetPhysicsBase();
    ASSERT_NE(nullptr, pBody);
    // The first Resolve takes the matrix from the body and lowers the flag; for a fixed body later
    // calls then skip the read.
    pProp->Resolve();
    EXPECT_FALSE(pProp->GetWorldMatrixCouldHaveChanged());
    ExpectNear(Vector(1.0f, 2.0f, 3.0f), pProp->GetWorldMatrix()->GetTranslation());
    // Moved behind the entity's back: not read again.
    pBody->SnapRootToMatrix(Matrix(Vector(5.0f, 5.0f, 5.0f)));
    pProp->Resolve();
    ExpectNear(Vector(1.0f, 2.0f, 3.0f), pProp->GetWorldMatrix()->GetTranslation());
    pProp->ResetWorldMatrix(Matrix(Vector(7.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(pProp->GetWorldMatrixCouldHaveChanged());
    // The body is put at 8 after the entity was reset to 7, so finding 8 below proves that Resolve
    // read the body again and did not just keep the matrix given to the reset.
    pBody->SnapRootToMatrix(Matrix(Vector(8.0f, 0.0f, 0.0f)));
    pProp->Resolve();
    ExpectNear(Vector(8.0f, 0.0f, 0.0f), pProp->GetWorldMatrix()->GetTranslation());
    ExpectNear(Vector(8.0f, 0.0f, 0.0f), ModelOf(pProp)->GetWorldMatrix()->GetTranslation());
}

TEST_F(PlacedModelEntitiesTest, TheMovementLockHoldsTheLastMatrixWhileTheBodyFalls)
{
    ModelEntity* pProp = LoadModel(ModelText() + BodyText("PhysicsComponent", "EnvironmentMovable", 5.0f),
                                   "1 0 0  0 1 0  0 0 1  0 10 0");
    ASSERT_NE(nullptr, pProp);
    PhysicsBase* pBody = pProp->GetPhysicsComponent()->GetPhysicsBase();
    ASSERT_NE(nullptr, pBody);
    pProp->Resolve();
    // A copy, because GetWorldMatrix returns a pointer to the entity's current matrix and
    // comparing that with itself would prove nothing.
    const Matrix last = *pProp->GetWorldMatrix();
    pProp->SetMovementLocked(true);
    for (int frame = 0; frame < 10; ++frame)
    {
        PhysicsSystem::Instance()->StepWorld(kStep);
        pProp->Resolve();
        // Compared exactly, without a tolerance: a locked entity must not drift at all, and
        // neither must its model.
        EXPECT_TRUE(last == *pProp->GetWorldMatrix());
        EXPECT_TRUE(last == *ModelOf(pProp)->GetWorldMatrix());
    }
    // Shows that the body did fall from y = 10 meanwhile. Without this the loop would also pass
    // for a body that never moved.
    EXPECT_LT(pBody->GetPhysicsMatrix().GetTranslation().GetY(), 10.0f);
    // Freed, the entity follows its body again once something may have changed.
    pProp->SetMovementLocked(false);
    // A zero impulse adds no speed but still marks the matrix as possibly changed, which makes the
    // next Resolve read the body.
    pProp->AddImpulse(Impulse(Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f)));
    pProp->Resolve();
    EXPECT_TRUE(pBody->GetPhysicsMatrix() == *pProp->GetWorldMatrix());
}

TEST_F(PlacedModelEntitiesTest, ABodilessModelStaysOnItsPlaneUntilAnImpulseMovesIt)
{
    // Placed 2 in front of the plane at z = -1.
    ModelEntity* pProp = LoadModel(ModelText(), "1 0 0  0 1 0  0 0 1  3 1 1", true);
    ASSERT_NE(nullptr, pProp);
    // Loading alone puts the model on the plane: z goes from 1 to -1 with no Resolve. The last
    // matrix agrees, so the correction does not show up as movement.
    ExpectNear(Vector(3.0f, 1.0f, -1.0f), pProp->GetWorldMatrix()->GetTranslation());
    ExpectNear(Vector(3.0f, 1.0f, -1.0f), pProp->GetLastWorldMatrix().GetTranslation());
    pProp->ResetWorldMatrix(Matrix(Vector(4.0f, 1.0f, 5.0f)));
    pProp->Resolve();
    ExpectNear(Vector(4.0f, 1.0f, -1.0f), pProp->GetWorldMatrix()->GetTranslation());
    // Without a body, a plain Resolve leaves the flag raised; it is the impulse below that ends
    // the resolving.
    EXPECT_TRUE(pProp->GetWorldMatrixCouldHaveChanged());

    // An impulse off the plane moves it once, back onto the plane, and ends the resolving.
    pProp->AddImpulse(Impulse(Vector(1.0f, 0.0f, 3.0f), Vector(0.0f, 0.0f, 0.0f)));
    // With no body to push, the impulse acts as a shift: x goes from 4 to 5, while z goes from -1
    // to 2 and is pulled back to -1.
    pProp->Resolve();
    EXPECT_FALSE(pProp->GetWorldMatrixCouldHaveChanged());
    ExpectNear(Vector(5.0f, 1.0f, -1.0f), pProp->GetWorldMatrix()->GetTranslation());
    ExpectNear(Vector(5.0f, 1.0f, -1.0f), ModelOf(pProp)->GetWorldMatrix()->GetTranslation());
    // A reset raises the flag again, so an entity that had settled can still be placed anew.
    pProp->ResetWorldMatrix(Matrix(Vector(0.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(pProp->GetWorldMatrixCouldHaveChanged());
    EXPECT_EQ(0.0f, pProp->GetMass());
}

TEST_F(PlacedModelEntitiesTest, DualMassesAddUpAndAnEntityWithNeitherComponentStillWorks)
{
    // Each row gives the dual entity a different set of bodies. Bodies that are absent count as 0
    // in the mass.
    struct Case
    {
        const char* m_pWhat;
        std::string m_Components;
        float m_Mass;
    };
    const Case cases[] = {
        {"both bodies",
         BodyText("PhysicsComponent", "EnvironmentMovable", 2.0f) +
             BodyText("PhysicsComponent2", "EnvironmentMovable", 3.0f),
         5.0f},
        {"body 2 only", ModelText() + BodyText("PhysicsComponent2", "EnvironmentMovable", 3.0f), 3.0f},
        // Only a spline, as lights and fog ride on model entities.
        {"neither component", SplineText({Vector(0.0f, 0.0f, 0.0f)}), 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pWhat);
        ModelEntity* pProp =
            LoadModel(c.m_Components, "1 0 0  0 1 0  0 0 1  0 4 0", false, "ModelDualPhysicsEntityData");
        // This also catches a failed load, since a dynamic_cast of null gives null.
        ASSERT_NE(nullptr, dynamic_cast<ModelDualPhysicsEntity*>(pProp));
        EXPECT_NEAR(c.m_Mass, pProp->GetMass(), 1e-5f);
        // From here on the calls run in each case, including those where one or both components
        // are absent, so none of them may assume that a body exists.
        pProp->AddImpulse(Impulse(Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f)));
        PhysicsSystem::Instance()->StepWorld(kStep);
        pProp->Resolve();
        pProp->ResetWorldMatrix(Matrix(Vector(1.0f, 4.0f, 0.0f)));
        // Starts at 9 so that a getter which writes nothing fails the check. The expected 0 comes
        // after the reset, although a movable body falls during the step before it.
        Vector velocity(9.0f, 9.0f, 9.0f);
        pProp->GetLinearVelocity(&velocity);
        ExpectNear(Vector(0.0f, 0.0f, 0.0f), velocity);
        // Each round loads the same entity id, so the previous entity has to go first.
        TearDownEntities();
    }
}

TEST_F(PlacedModelEntitiesTest, EachImpulseReachesEachBodyOnce)
{
    ModelEntity* pProp = LoadModel(BodyText("PhysicsComponent", "EnvironmentMovable", 2.0f) +
                                       BodyText("PhysicsComponent2", "EnvironmentMovable", 4.0f),
                                   "1 0 0  0 1 0  0 0 1  0 4 0", false, "ModelDualPhysicsEntityData");
    ModelDualPhysicsEntity* pDual = dynamic_cast<ModelDualPhysicsEntity*>(pProp);
    ASSERT_NE(nullptr, pDual);
    PhysicsBase* pBody = pDual->GetPhysicsComponent()->GetPhysicsBase();
    PhysicsBase* pBody2 = pDual->GetPhysicsComponent2()->GetPhysicsBase();
    ASSERT_TRUE(pBody && pBody2);
    // The same impulse goes to both bodies in full and is not shared out: 4 / 2 gives 2 for the
    // first, 4 / 4 gives 1 for the second.
    const Impulse push(Vector(4.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f));
    // The second call catches an impulse kept and applied again. The first body must reach 4 after
    // two pushes; a leftover first push would make it 6.
    for (int call = 1; call <= 2; ++call)
    {
        SCOPED_TRACE(call);
        pDual->AddImpulse(push);
        Vector velocity, velocity2;
        pBody->GetLinearVelocity(&velocity);
        pBody2->GetLinearVelocity(&velocity2);
        EXPECT_NEAR(2.0f * call, velocity.GetX(), 1e-5f);
        EXPECT_NEAR(1.0f * call, velocity2.GetX(), 1e-5f);
        // With a body nothing waits for the next resolve.
        EXPECT_EQ(0.0f, pDual->GetImpulses().linear.GetX());
        // The bodies now have new speeds, so the entity has to stay marked for reading at the next
        // Resolve.
        EXPECT_TRUE(pDual->GetWorldMatrixCouldHaveChanged());
    }
}

TEST_F(PlacedModelEntitiesTest, OnlyManifoldContactsRaiseOnCollisionDetected)
{
    ModelEntity* pProp = LoadModel(ModelText(), "1 0 0  0 1 0  0 0 1  0 0 0");
    ASSERT_NE(nullptr, pProp);
    CollisionLog log;
    const EventMap<CollisionLog> map(CollisionLog::Sig(), &log, &CollisionLog::OnEvent);
    pProp->GetChannel()->AddEventListener(map);
    hkContactPoint contact;
    hkVector4 at;
    at.set(1.0f, 2.0f, 3.0f);
    contact.setPosition(at);
    hkpContactPointConfirmedEvent event;
    // The event holds just the address of the contact, so the contact must live until both calls
    // below are done.
    event.m_contactPoint = &contact;
    event.m_projectedVelocity = 2.5f;
    event.m_type = hkpContactPointEventBase::TYPE_TOI;
    pProp->FireCollisionDetectedEvent(nullptr, nullptr, &event, 4, 0, Vector(0.0f, 1.0f, 0.0f, -0.1f), -0.1f);
    // Flushed before the count is checked, so a 0 means that no event was raised, not that one is
    // still waiting.
    ResourceSystem::Instance()->FlushChannelQueue();
    EXPECT_EQ(0, log.m_Count);
    event.m_type = hkpContactPointEventBase::TYPE_MANIFOLD;
    pProp->FireCollisionDetectedEvent(nullptr, nullptr, &event, 4, 0, Vector(0.0f, 1.0f, 0.0f, -0.1f), -0.1f);
    // Still 0 here: the event is queued and reaches the listener when the channel queue is
    // flushed.
    EXPECT_EQ(0, log.m_Count);
    ResourceSystem::Instance()->FlushChannelQueue();
    EXPECT_EQ(1, log.m_Count);
    // The velocity comes from the contact event's projected velocity and the index from the 4
    // passed in the call.
    EXPECT_EQ(2.5f, log.m_Velocity);
    EXPECT_EQ(4, log.m_Index);
    // The map and the log are locals of this test, so the listener has to be removed before they
    // go out of scope.
    pProp->GetChannel()->RemoveEventListener(map);
}

/// A platform's steps with its "EndOfSpline" events heard.
class PlatformStepTest : public PlacedModelEntitiesTest
{
protected:
    // Loads the platform, keeps it in m_pPlatform for the other helpers and starts listening.
    // Returns null if the load failed. The default spline is 10 units long, so t = 0.1 is one unit
    // along x.
    MovingPlatformToyEntity* Platform(const char* pStyle, float speed, float start, float easeBuffer = 0.0f,
                                      float easeFactor = 0.0f, float length = 10.0f)
    {
        m_pPlatform = LoadPlatform(pStyle, speed, start, easeBuffer, easeFactor, length);
        if (m_pPlatform)
            m_pPlatform->GetChannel()->AddEventListener(m_Map);
        return m_pPlatform;
    }

    void TearDown() override
    {
        // Detached before the base fixture tears the entities down, while the platform's channel
        // still exists. The null check covers tests whose load failed or that already let go of
        // the platform.
        if (m_pPlatform)
            m_pPlatform->GetChannel()->RemoveEventListener(m_Map);
        PlacedModelEntitiesTest::TearDown();
    }

    /// One step, its events delivered.
    void Step(float dt)
    {
        // The order matters: StepPlatform works out the new t and the delta, Resolve applies that
        // delta to the world matrix, and the flush delivers any end event raised on the way.
        m_pPlatform->StepPlatform(dt);
        m_pPlatform->Resolve();
        ResourceSystem::Instance()->FlushChannelQueue();
    }

    void Execute(const ArgList& list) { m_pPlatform->GetChannel()->ExecuteMethod(list); }

    MovingPlatformToyEntity* m_pPlatform = nullptr;
    // Declared before m_Map, which is built with its address and is destroyed first.
    EndLog m_Ends;
    EventMap<EndLog> m_Map{EndLog::Sig(), &m_Ends, &EndLog::OnEvent};
    ResourceHandle* m_pSelf = nullptr;
};

TEST_F(PlatformStepTest, LoopingWrapsToTheStartAndMeasuresTheDeltaFromThere)
{
    struct Case
    {
        float m_Dt;
        float m_T;
        bool m_Ended;
        float m_DeltaX;
    };
    // 10 units at 5 units a second from t = 0.9 (x = 9).
    const Case cases[] = {{0.1f, 0.95f, false, 0.5f}, {0.3f, 0.05f, true, 0.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Dt);
        ASSERT_NE(nullptr, Platform("Looping", 5.0f, 0.9f));
        ExpectNear(Vector(9.0f, 0.0f, 0.0f), m_pPlatform->GetWorldMatrix()->GetTranslation());
        // Calls StepPlatform directly instead of Step, so that the state between the step and
        // Resolve can be checked.
        m_pPlatform->StepPlatform(c.m_Dt);
        EXPECT_NEAR(c.m_T, m_pPlatform->GetSplineTPosition(), 1e-5f);
        EXPECT_NEAR(c.m_DeltaX, m_pPlatform->GetPositionDelta().GetX(), 1e-4f);
        // The jump happens at once; the step's travel only at Resolve.
        EXPECT_NEAR(c.m_Ended ? 0.0f : 9.0f, m_pPlatform->GetWorldMatrix()->GetTranslation().GetX(), 1e-4f);
        m_pPlatform->Resolve();
        EXPECT_NEAR(10.0f * c.m_T, m_pPlatform->GetWorldMatrix()->GetTranslation().GetX(), 1e-4f);
        ResourceSystem::Instance()->FlushChannelQueue();
        // Wrapping reports the far end once, as false, and a step that does not wrap reports
        // nothing.
        EXPECT_EQ(c.m_Ended ? std::vector<bool>{false} : std::vector<bool>{}, m_Ends.m_AtStart);
        m_pPlatform->GetChannel()->RemoveEventListener(m_Map);
        // Cleared after the listener is removed and before the entity goes, so that neither
        // TearDown nor a failed load in the next round touches a platform that no longer exists.
        m_pPlatform = nullptr;
        m_Ends.m_AtStart.clear();
        TearDownEntities();
    }
}

TEST_F(PlatformStepTest, PingPongTurnsAtBothEndsAndReportsWhichOne)
{
    ASSERT_NE(nullptr, Platform("PingPong", 5.0f, 0.98f));
    // 0.98 + 0.05 = 1.03, and the excess of 0.03 is reflected to 0.97. The speed changes sign, so
    // the direction of travel is held in the speed itself.
    Step(0.1f);
    EXPECT_NEAR(0.97f, m_pPlatform->GetSplineTPosition(), 1e-5f);
    EXPECT_EQ(-5.0f, m_pPlatform->GetSplineSpeed());
    EXPECT_EQ(std::vector<bool>{false}, m_Ends.m_AtStart);
    // At 0.05 a step, the way back from 0.97 passes 0 on the 20th step (0.97 - 1.0 = -0.03), so
    // the limit of 20 is just enough. A slower speed or shorter step would need a higher one.
    for (int i = 0; i < 20 && m_Ends.m_AtStart.size() < 2; ++i)
        Step(0.1f);
    EXPECT_EQ((std::vector<bool>{false, true}), m_Ends.m_AtStart);
    EXPECT_EQ(5.0f, m_pPlatform->GetSplineSpeed());
    EXPECT_GE(m_pPlatform->GetSplineTPosition(), 0.0f);
}

TEST_F(PlatformStepTest, PingPongEasesWithinTheBufferOfEitherEnd)
{
    // A buffer of 2 on 10 units is 0.2 of the length; half the speed goes at the very end.
    ASSERT_NE(nullptr, Platform("PingPong", 5.0f, 0.0f, 2.0f, 0.5f));
    EXPECT_NEAR(0.2f, m_pPlatform->GetEaseBuffer(), 1e-6f);
    Step(0.1f);
    // At t = 0 the ease factor of 0.5 halves the step: 0.05 * 0.5 = 0.025.
    EXPECT_NEAR(0.025f, m_pPlatform->GetSplineTPosition(), 1e-6f);
    struct Case
    {
        float m_From;
        float m_Expected;
    };
    // For t = 0.1, halfway into the buffer of 0.2. The speed share is 0.5 + 0.5 * sin(45 degrees),
    // about 0.854; the formula holds half of that, as it is multiplied by 0.1 below where the full
    // step is 0.05. The result is about 0.1427.
    const float midEase = 0.25f + 0.25f * std::sin(1.57079632679f * 0.5f);
    // The first three rows start at or outside the edge of a buffer and travel the full 0.05.
    const Case cases[] = {{0.2f, 0.25f}, {0.5f, 0.55f}, {0.75f, 0.8f}, {0.1f, 0.1f + 0.1f * midEase}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_From);
        Execute(ArgList("SetSplinePosition", m_pSelf, c.m_From));
        // No Resolve is needed, since t is already updated by the step and the world matrix is not
        // checked.
        m_pPlatform->StepPlatform(0.1f);
        EXPECT_NEAR(c.m_Expected, m_pPlatform->GetSplineTPosition(), 1e-5f);
    }
}

TEST_F(PlatformStepTest, PlayOnceStopsAtTheEndAndReportsItAgainOnResume)
{
    ASSERT_NE(nullptr, Platform("PlayOnce", 5.0f, 0.95f));
    Step(0.2f);
    // 0.95 + 0.1 would be 1.05; t is held at exactly 1, with no wrapping or reflecting, and the
    // platform pauses itself.
    EXPECT_EQ(1.0f, m_pPlatform->GetSplineTPosition());
    EXPECT_TRUE(m_pPlatform->IsPlatformPaused());
    // A step while paused must not report the end a second time.
    Step(0.2f);
    EXPECT_EQ(std::vector<bool>{false}, m_Ends.m_AtStart);
    // Resuming at the end with forward speed leaves no way to travel, so the next step reports the
    // end again and pauses again.
    Execute(ArgList("PausePlatform", m_pSelf, false));
    Step(0.1f);
    EXPECT_EQ((std::vector<bool>{false, false}), m_Ends.m_AtStart);
    EXPECT_TRUE(m_pPlatform->IsPlatformPaused());
    // Reversed, it leaves the end instead.
    Execute(ArgList("SetSplineSpeed", m_pSelf, -5.0f, 0.0f));
    Execute(ArgList("PausePlatform", m_pSelf, false));
    Step(0.1f);
    // With a ramp time of 0 the new speed applies at once: 1 - 0.05 = 0.95, and no third event is
    // raised.
    EXPECT_NEAR(0.95f, m_pPlatform->GetSplineTPosition(), 1e-5f);
    EXPECT_EQ(2u, m_Ends.m_AtStart.size());
}

TEST_F(PlatformStepTest, SpeedRampsAdvanceOnlyWhileTravelling)
{
    // A spline of 1000 units keeps the platform far from the end, so no wrap gets mixed up with
    // the ramp.
    ASSERT_NE(nullptr, Platform("Looping", 2.0f, 0.0f, 0.0f, 0.0f, 1000.0f));
    // The last argument is the ramp time: from 2 to 4 in 2 s adds 1 a second.
    Execute(ArgList("SetSplineSpeed", m_pSelf, 4.0f, 2.0f));
    Execute(ArgList("PausePlatform", m_pSelf, true));
    Step(1.0f);
    // A whole second passes while paused, yet the ramp has not begun and t has not moved.
    EXPECT_EQ(2.0f, m_pPlatform->GetSplineSpeed());
    EXPECT_EQ(0.0f, m_pPlatform->GetSplineTPosition());
    Execute(ArgList("PausePlatform", m_pSelf, false));
    for (int i = 0; i < 4; ++i)
        Step(0.25f);
    // One second of travel gives 2 + 1 = 3, halfway up the ramp.
    EXPECT_NEAR(3.0f, m_pPlatform->GetSplineSpeed(), 1e-5f);
    for (int i = 0; i < 4; ++i)
        Step(0.25f);
    // Compared exactly: the ramp finishes on the target speed itself, without rounding left over.
    EXPECT_EQ(4.0f, m_pPlatform->GetSplineSpeed());
}

TEST_F(PlatformStepTest, APositiveRampOnAReturnLegTurnsThePlatform)
{
    ASSERT_NE(nullptr, Platform("PingPong", 5.0f, 0.5f, 0.0f, 0.0f, 100.0f));
    Execute(ArgList("SetSplineSpeed", m_pSelf, -5.0f, 0.0f));
    // From -5 to 5 in 2 s is 5 a second, so the platform goes on backwards for about the first
    // second, then turns. The 20 steps of 0.1 s cover the whole ramp.
    Execute(ArgList("SetSplineSpeed", m_pSelf, 5.0f, 2.0f));
    float lowest = 1.0f;
    for (int i = 0; i < 20; ++i)
    {
        Step(0.1f);
        lowest = std::min(lowest, m_pPlatform->GetSplineTPosition());
    }
    EXPECT_EQ(5.0f, m_pPlatform->GetSplineSpeed());
    // Proves the backward part: about 2.5 of 100 units, so t dips to roughly 0.475 before it rises
    // again.
    EXPECT_LT(lowest, 0.5f);
    const float t = m_pPlatform->GetSplineTPosition();
    Step(0.1f);
    EXPECT_GT(m_pPlatform->GetSplineTPosition(), t);
    // The turn comes from the speed passing through 0, not from reaching an end, so no event may
    // be raised.
    EXPECT_TRUE(m_Ends.m_AtStart.empty());
}

TEST_F(PlatformStepTest, AResetWaitsForTheEnabledPlatform)
{
    ASSERT_NE(nullptr, Platform("Looping", 5.0f, 0.25f));
    Step(0.5f);
    ASSERT_NEAR(0.5f, m_pPlatform->GetSplineTPosition(), 1e-5f);
    m_pPlatform->Enable(false);
    // Reset only marks the platform; the move back to the start is done by a later PostTick, and
    // one made while disabled leaves the mark in place.
    Execute(ArgList("Reset", m_pSelf));
    m_pPlatform->PostTick(0.1f);
    EXPECT_TRUE(m_pPlatform->NeedsResetting());
    EXPECT_NEAR(0.5f, m_pPlatform->GetSplineTPosition(), 1e-5f);
    m_pPlatform->Enable(true);
    // A time of 0 adds no travel, so t must be exactly the starting 0.25. The world matrix is at x
    // = 2.5 without a Resolve.
    m_pPlatform->PostTick(0.0f);
    EXPECT_FALSE(m_pPlatform->NeedsResetting());
    EXPECT_NEAR(0.25f, m_pPlatform->GetSplineTPosition(), 1e-5f);
    ExpectNear(Vector(2.5f, 0.0f, 0.0f), m_pPlatform->GetWorldMatrix()->GetTranslation());
}

TEST_F(PlatformStepTest, ASplineOfLengthZeroStaysPut)
{
    ASSERT_NE(nullptr, Platform("PingPong", 5.0f, 0.5f, 2.0f, 0.5f, 0.0f));
    // A buffer of 2 cannot be expressed as a share of length 0, so it comes out as 0 instead of
    // infinity.
    EXPECT_EQ(0.0f, m_pPlatform->GetEaseBuffer());
    for (int i = 0; i < 3; ++i)
        Step(0.1f);
    // t keeps its loaded value exactly. Speed over length has no meaning here, so a step neither
    // moves the platform nor reaches an end.
    EXPECT_EQ(0.5f, m_pPlatform->GetSplineTPosition());
    ExpectNear(Vector(0.0f, 0.0f, 0.0f), m_pPlatform->GetPositionDelta());
    EXPECT_TRUE(m_Ends.m_AtStart.empty());
}

TEST_F(PlatformStepTest, TreesPlayAndStopOnThePlatformsModel)
{
    LoadNamedTree("Walk");
    // Speed 0 rules out travel along the spline, so movement seen below has to come from the
    // animation.
    ASSERT_NE(nullptr, Platform("Looping", 0.0f, 0.0f));
    Execute(ArgList("PlayAnimtree", m_pSelf, Handle("Walk.animtree")));
    EXPECT_STREQ("Walk", m_pPlatform->GetAnimTreeName());
    EXPECT_TRUE(m_pPlatform->IsAnimTreePlaying());
    // The walk's root motion moves the platform, which does not travel at speed 0.
    m_pPlatform->PostTick(0.25f);
    m_pPlatform->Resolve();
    EXPECT_GT(m_pPlatform->GetWorldMatrix()->GetTranslation().GetX(), 0.1f);
    Execute(ArgList("StopAnimtree", m_pSelf));
    EXPECT_STREQ("", m_pPlatform->GetAnimTreeName());
    EXPECT_FALSE(m_pPlatform->IsAnimTreePlaying());
}

// Needs no level or physics world, just the base fixture that captures the assert raised for a bad
// name.
class SplineMovementTypeTest : public AssertCaptureTest
{
};

TEST_F(SplineMovementTypeTest, NamesParseExactlyAndAnythingElseLoops)
{
    EXPECT_EQ(Looping, MovingPlatformToyEntity::SplineMovementStyleFromString("Looping"));
    EXPECT_EQ(PingPong, MovingPlatformToyEntity::SplineMovementStyleFromString("PingPong"));
    EXPECT_EQ(PlayOnce, MovingPlatformToyEntity::SplineMovementStyleFromString("PlayOnce"));
    // Parsing is case sensitive: the lower-case name is not taken for PingPong but falls back to
    // Looping and raises the assert checked next.
    EXPECT_EQ(Looping, MovingPlatformToyEntity::SplineMovementStyleFromString("pingpong"));
    ExpectAssert("Invalid spline movement style pingpong, defaulting to Looping");
}
} // namespace
