/*
 * Checks how a gate made of two side volumes acts as one trigger and reports through which side an
 * entity came or went. MakeGate builds the gate data, and MakeGateComponent puts a component with
 * callbacks on the owner entity. Walkers are then placed around the gate plane; Tick or Flush
 * returns the events queued on the owner's channel, while the callbacks write to s_Calls. In the
 * gate's own space positive z is side A and negative z is side B.
 */
#include "tests/Engine/Core/ObjectDataFixture.h"
#include "tests/Engine/Physics/TriggerTestSupport.h"

#include "Tools/Engine/Core/ObjectSerializer.h"

namespace
{
// Filled by the four callbacks, which are plain functions and have no test object to write to. It
// outlives each test, so SetUp has to clear it.
std::vector<std::string> s_Calls;

void Record(const char* pSide, ResourceHandle* pEntity)
{
    s_Calls.push_back(std::string(pSide) + ":" + EventLog::Name(pEntity));
}
void EnteredA(TriggerGateComponent*, ResourceHandle* pEntity, void*)
{
    Record("enteredA", pEntity);
}
void ExitedA(TriggerGateComponent*, ResourceHandle* pEntity, void*)
{
    Record("exitedA", pEntity);
}
void EnteredB(TriggerGateComponent*, ResourceHandle* pEntity, void*)
{
    Record("enteredB", pEntity);
}
void ExitedB(TriggerGateComponent*, ResourceHandle* pEntity, void*)
{
    Record("exitedB", pEntity);
}

// aMatrix gives side A a matrix of its own. Side B gets an offset of 7 on each axis, so a result
// that took it into account would be clearly displaced.
Gate MakeGate(const Matrix& gateMatrix, const Volume& a, const Volume& b, const Matrix& aMatrix = Math::IdentityMatrix)
{
    Gate gate;
    gate.m_Matrix = gateMatrix;
    gate.m_TriggerA.SetVolume(a);
    gate.m_TriggerA.SetMatrix(aMatrix);
    gate.m_TriggerB.SetVolume(b);
    // Side B's placement is never used.
    gate.m_TriggerB.SetMatrix(Matrix(Vector(7.0f, 7.0f, 7.0f)));
    return gate;
}

class TriggerGateComponentTest : public TriggerTest
{
protected:
    void SetUp() override
    {
        TriggerTest::SetUp();
        s_Calls.clear();
    }

    /// Owned by the owner entity, placed at the owner (identity) and in the world.
    TriggerGateComponent* MakeGateComponent(const Gate& gate, bool sideA = true)
    {
        TriggerGateComponent* pGate = new TriggerGateComponent;
        pGate->Init(gate, m_pOwner, TriggerComponent::PlayerFilterType_None, "None");
        m_pOwner->AddComponent(pGate);
        // With sideA false both callbacks of side A are null, while side B keeps both of its own.
        pGate->SetCallbacks(sideA ? &EnteredA : nullptr, sideA ? &ExitedA : nullptr, &EnteredB, &ExitedB,
                            Handle(m_pOwner));
        pGate->Bind();
        pGate->SetWorldMatrix(&Math::IdentityMatrix);
        pGate->StateChanged();
        return pGate;
    }

    // The two z values of 0.5 join to 1.0, so walkers at z 0.3 and -0.3 stand inside and one at z
    // -5 is well outside.
    static Gate ThinGate(const Matrix& gateMatrix = Math::IdentityMatrix)
    {
        return MakeGate(gateMatrix, MakeVolume(ShapeType_Box, 2.0f, 3.0f, 0.5f),
                        MakeVolume(ShapeType_Box, 2.0f, 3.0f, 0.5f));
    }
};

TEST_F(TriggerGateComponentTest, SidesAreJoinedIntoOneTriggerCentredOnTheGate)
{
    struct Case
    {
        const char* m_pName;
        Volume m_A;
        Volume m_B;
        // Boxes add up along z: 0.5 + 0.5 = 1.0. Cylinders add up along y: 3 + 2 = 5, and keep
        // side A's z of 1 rather than side B's 4.
        Vector m_Expected;
    } cases[] = {
        {"boxes", MakeVolume(ShapeType_Box, 2.0f, 3.0f, 0.5f), MakeVolume(ShapeType_Box, 2.0f, 3.0f, 0.5f),
         Vector(2.0f, 3.0f, 1.0f)},
        {"cylinders", MakeVolume(ShapeType_Cylinder, 1.0f, 3.0f, 1.0f),
         MakeVolume(ShapeType_Cylinder, 1.0f, 2.0f, 4.0f), Vector(1.0f, 5.0f, 1.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        TriggerGateComponent gate;
        // Side A's translation is dropped.
        gate.Init(MakeGate(Matrix(Vector(1.0f, 0.0f, 0.0f)), c.m_A, c.m_B, Matrix(Vector(0.0f, 0.0f, 3.0f))), m_pOwner,
                  TriggerComponent::PlayerFilterType_None, "None");
        EXPECT_STREQ("TriggerGate", gate.GetName());
        EXPECT_STREQ("Trigger", gate.GetTrigger().GetName());
        EXPECT_TRUE(c.m_Expected == gate.GetTrigger().GetVolume().GetDimensions());
        // The owner's (0, 2, 0) and the gate's (1, 0, 0) combine to (1, 2, 0); the z of 3 given to
        // side A must not show up.
        Matrix owner(Vector(0.0f, 2.0f, 0.0f));
        gate.SetWorldMatrix(&owner);
        Matrix placed;
        gate.GetTrigger().GetWorldMatrix(&placed);
        EXPECT_TRUE(Vector(1.0f, 2.0f, 0.0f) == placed.GetTranslation());
        // Init had set a local translation of x 1; Uninit must bring the identity back.
        gate.Uninit();
        Matrix local;
        gate.GetLocalMatrix(&local);
        EXPECT_TRUE(Math::IdentityMatrix == local);
    }
}

TEST_F(TriggerGateComponentTest, EachSideEventComesJustBeforeTheTriggersOwn)
{
    TriggerGateComponent* pGate = MakeGateComponent(ThinGate());
    Walker* pA = MakeWalker("A", 0.0f, 0.0f, 0.3f);
    EXPECT_EQ(Tick(pGate), (Events{"EnteredA(Owner,A)", "Entered(Owner,A)"}));
    // Leaving through the far side.
    MoveWalker(pA, 0.0f, 0.0f, -5.0f);
    // On the gate plane counts as side A.
    Walker* pOn = MakeWalker("On", 0.5f, 0.0f, 0.0f);
    // Entries come before exits within one tick. A came in on side A but now stands at z -5, so
    // its exit belongs to side B: the side is worked out afresh, not remembered from the entry.
    EXPECT_EQ(Tick(pGate), (Events{"EnteredA(Owner,On)", "Entered(Owner,On)", "ExitedB(Owner,A)", "Exited(Owner,A)"}));
    // The callbacks follow the order of the side events; the trigger's own Entered and Exited do
    // not reach them.
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"enteredA:A", "enteredA:On", "exitedB:A"}));
    (void)pOn;
}

TEST_F(TriggerGateComponentTest, OnlyTheSetSidesReport)
{
    TriggerGateComponent* pGate = MakeGateComponent(ThinGate(), false);
    MakeWalker("A", 0.0f, 0.0f, 0.3f);
    // Without side A's callbacks the EnteredA event is missing too, not just the call.
    EXPECT_EQ(Tick(pGate), (Events{"Entered(Owner,A)"}));
    EXPECT_TRUE(s_Calls.empty());
}

TEST_F(TriggerGateComponentTest, DisablingTheOwnerExitsOnTheSideWhereTheEntityStands)
{
    TriggerGateComponent* pGate = MakeGateComponent(ThinGate());
    Walker* pA = MakeWalker("A", 0.0f, 0.0f, -0.3f);
    EXPECT_EQ(Tick(pGate), (Events{"EnteredB(Owner,A)", "Entered(Owner,A)"}));
    MoveWalker(pA, 0.0f, 0.0f, 0.2f);
    // Disabling queues the exits by itself, so Flush is enough and no tick is needed. The walker
    // came in at z -0.3 on side B but stands at 0.2, hence ExitedA.
    m_pOwner->Enable(false);
    EXPECT_EQ(Flush(), (Events{"ExitedA(Owner,A)", "Exited(Owner,A)"}));
}

TEST_F(TriggerGateComponentTest, RotatedSideADecidesByTheGatesOwnAxis)
{
    // A quarter turn of side A about y, with the gate moved off the owner's origin.
    Matrix quarter(Vector(0.0f, 1.0f, 0.0f), 1.5707964f);
    Gate gate = MakeGate(Matrix(Vector(5.0f, 0.0f, 0.0f)), MakeVolume(ShapeType_Box, 2.0f, 3.0f, 0.5f),
                         MakeVolume(ShapeType_Box, 2.0f, 3.0f, 0.5f), quarter);
    TriggerGateComponent* pGate = MakeGateComponent(gate);
    Matrix placed;
    pGate->GetWorldMatrix(&placed);
    EXPECT_NEAR(5.0f, placed.GetTranslation().vector.x, 1e-5f);
    EXPECT_NEAR(0.0f, placed.GetTranslation().vector.z, 1e-5f);
    // The look axis still points along z, so the quarter turn has not reached the gate's
    // placement.
    EXPECT_NEAR(1.0f, placed.GetLook().vector.z, 1e-5f);

    // Both walkers share the gate's x of 5 and differ only in the sign of z. Measured along side
    // A's turned axis, which lies along x, both would be on the plane and could not be told apart.
    MakeWalker("Front", 5.0f, 0.0f, 0.3f);
    MakeWalker("Back", 5.0f, 0.0f, -0.3f);
    EXPECT_EQ(Tick(pGate),
              (Events{"EnteredA(Owner,Front)", "Entered(Owner,Front)", "EnteredB(Owner,Back)", "Entered(Owner,Back)"}));
}

TEST_F(TriggerGateComponentTest, LevelDataBuildsTheGateAndItsFilters)
{
    FixtureStream fixture("TriggerGateComponent.bxml");
    ASSERT_FALSE(fixture.IsEmpty());
    ObjectSerializer serializer;
    ASSERT_TRUE(serializer.Load(fixture.Get()));
    TriggerGateComponent gate;
    {
        // The inner braces end the scope object as soon as Init has read the data, before the
        // checks begin.
        SerializerScope scope("QN.Data.Level.TriggerGateComponentData", &serializer);
        gate.Init(&serializer, m_pOwner);
    }
    EXPECT_STREQ("Door", gate.GetName());
    Matrix local;
    gate.GetLocalMatrix(&local);
    EXPECT_TRUE(Matrix(Vector(0.0f, 0.0f, 4.0f)) == local);
    EXPECT_TRUE(Vector(2.0f, 3.0f, 1.25f) == gate.GetTrigger().GetVolume().GetDimensions());
    EXPECT_EQ(TriggerComponent::PlayerFilterType_AI, gate.GetTrigger().GetPlayerFilterType());
    EXPECT_STREQ("Walker", gate.GetTrigger().GetEntityFilterType().ToString());
    gate.Uninit();
}
} // namespace
