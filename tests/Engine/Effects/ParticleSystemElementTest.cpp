/*
 * Checks the life cycle of a particle element: how many particles a tick emits, how they start,
 * move and retire, when the element itself ends, and how child elements are pooled and started. A
 * test adjusts the fixture's data before Make, then drives time by calling Tick with a fixed step
 * and reads counts and particle fields back. The count of owed particles links many of the
 * numbers: an emitting tick adds rate times step, and a particle goes out only while more than one
 * is owed. At the default rate of 10 with steps of 0.1 s, the first particle therefore appears in
 * the second tick.
 */
#include "Tools/Engine/Effects/ParticleSystemElement.h"

#include "tests/Engine/Effects/ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Effects;

namespace
{
class ParticleSystemElementTest : public ParticleTest
{
};

/// A draw of the engine's generator, in the same order as the element.
float Draw(Random* pRandom, float a, float b)
{
    // A number is drawn even when a equals b, so the copied generator stays in step with the
    // element's for ranges of no width.
    return a + (b - a) * pRandom->frand();
}
} // namespace

TEST_F(ParticleSystemElementTest, EmissionCarriesTheFractionAndNeedsMoreThanOneOwed)
{
    TestParticleElement* pElement = Make(NewData());
    EXPECT_EQ(pElement->Tick(0.1f), 1);
    // Exactly one owed, and the test is strictly greater.
    EXPECT_EQ(pElement->GetParticleEmitCount(), 1.0f);
    EXPECT_EQ(pElement->ActiveCount(), 0);
    for (int tick = 1; tick <= 3; ++tick)
    {
        // The tick adds one to the one left over, making two, and emits one; the other waits for
        // the next tick.
        pElement->Tick(0.1f);
        EXPECT_EQ(pElement->ActiveCount(), tick);
        EXPECT_EQ(pElement->GetParticleEmitCount(), 1.0f);
    }
}

TEST_F(ParticleSystemElementTest, APlayEndingInsideATickOwesItsShareAndEmitsNothing)
{
    ParticleSystem2DElementData* pData = NewData();
    pData->m_DurationMin = pData->m_DurationMax = 0.15f;
    TestParticleElement* pElement = Make(pData);
    pElement->Tick(0.1f);
    EXPECT_EQ(pElement->GetParticleEmitCount(), 1.0f);
    // 0.05 s of the play were left: 0.5 more is owed, and the play is now over.
    pElement->Tick(0.1f);
    EXPECT_NEAR(pElement->GetParticleEmitCount(), 1.5f, 1e-5f);
    // More than one is owed now, yet nothing is emitted because the play ended inside this tick.
    // IsEmitting still answers 1 and changes only in the next tick, which adds nothing to the
    // count.
    EXPECT_EQ(pElement->ActiveCount(), 0);
    EXPECT_EQ(pElement->IsEmitting(), 1);
    pElement->Tick(0.1f);
    EXPECT_EQ(pElement->IsEmitting(), 0);
    EXPECT_NEAR(pElement->GetParticleEmitCount(), 1.5f, 1e-5f);
}

TEST_F(ParticleSystemElementTest, StartSpeedsAndDirections)
{
    struct Case
    {
        float speedMin, speedMax;
        Vector direction;
        float cone;
        Vector expectedDirection;
    };
    const Case cases[] = {
        // A minimum at rest gives rest, whatever the maximum.
        {0.0f, 5.0f, Vector(1.0f, 0.0f, 0.0f), 0.0f, Vector(0.0f, 0.0f, 0.0f)},
        {1.0f, 5.0f, Vector(0.0f, 0.0f, 2.0f), 0.0f, Vector(0.0f, 0.0f, 1.0f)},
        // A cone this narrow is the axis itself.
        {1.0f, 5.0f, Vector(1.0f, 0.0f, 0.0f), 0.0001f, Vector(1.0f, 0.0f, 0.0f)},
        // No direction: straight up.
        {1.0f, 5.0f, Vector(0.0f, 0.0f, 0.0f), 0.0f, Vector(0.0f, 1.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.speedMin);
        ParticleSystem2DElementData* pData = NewData();
        pData->m_EmissionSpeedMin = c.speedMin;
        pData->m_EmissionSpeedMax = c.speedMax;
        // The range is stored beside the two limits and has to agree with them, because the speed
        // is drawn as the minimum plus the range times a random number.
        pData->m_EmissionSpeedRange = c.speedMax - c.speedMin;
        pData->m_EmissionDirection = c.direction;
        pData->m_EmissionCone = c.cone;
        TestParticleElement* pElement = Make(pData);
        for (int i = 0; i < 20; ++i)
        {
            Particle* pParticle = pElement->EmitParticle();
            const float speed = Math::Magnitude(pParticle->m_Vel);
            if (c.speedMin == 0.0f)
            {
                EXPECT_EQ(speed, 0.0f);
                continue;
            }
            EXPECT_GE(speed, 1.0f);
            EXPECT_LE(speed, 5.0f);
            Vector unit(0.0f, 0.0f, 0.0f);
            Math::Normalize(&unit, pParticle->m_Vel);
            EXPECT_TRUE(unit.IsApproximatelyEqualTo(c.expectedDirection, 1e-6f));
        }
    }
}

TEST_F(ParticleSystemElementTest, AWideConeSpreadsWithinItsAngle)
{
    ParticleSystem2DElementData* pData = NewData();
    pData->m_EmissionSpeedMin = pData->m_EmissionSpeedMax = 1.0f;
    pData->m_EmissionDirection = Vector(0.0f, 0.0f, 1.0f);
    pData->m_EmissionCone = 0.5f;
    TestParticleElement* pElement = Make(pData);
    float widest = 0.0f;
    for (int i = 0; i < 50; ++i)
    {
        const Vector& velocity = pElement->EmitParticle()->m_Vel;
        // With a speed of 1 and the axis along Z, the Z velocity is the cosine of the angle to the
        // axis. Rounding can take it just past 1, where acos gives NaN, hence the clamp.
        const float angle = std::acos(Math::Clamp(velocity.GetZ(), -1.0f, 1.0f));
        EXPECT_LE(angle, 0.5f + 1e-4f);
        widest = Math::Max(widest, angle);
    }
    // A cone collapsed to its axis would pass the upper limit too; one angle past half the cone
    // shows that the directions do spread.
    EXPECT_GT(widest, 0.25f);
}

TEST_F(ParticleSystemElementTest, RandomDrawsFollowTheEmissionOrder)
{
    struct Case
    {
        float rotationSpeed;
        bool randomAngle;
    };
    // Below 0.0001 a particle does not turn: it starts at angle 0.
    const Case cases[] = {{0.00005f, false}, {0.5f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rotationSpeed);
        ParticleSystem2DElementData* pData = NewData();
        pData->m_LifeSpanMin = 2.0f;
        pData->m_EmitterVolume = Vector(2.0f, 4.0f, 6.0f);
        pData->m_EmissionSpeedMin = 1.0f;
        pData->m_EmissionSpeedMax = 3.0f;
        pData->m_EmissionSpeedRange = 2.0f;
        pData->m_SizeStartMin = 0.5f;
        pData->m_SizeMidMax = 3.0f;
        pData->m_SizeEndMin = 0.25f;
        pData->m_RotationSpeedMin = pData->m_RotationSpeedMax = c.rotationSpeed;
        pData->m_ChildStartTime = 0.25f;
        TestParticleElement* pElement = Make(pData);

        // The generator is copied after Make and before the emission, so the copy starts from the
        // state the element draws from. The draws below have to keep the element's order, since
        // one extra or missing call shifts the values after it.
        Random expected = Math::VQRand;
        Particle* pParticle = pElement->EmitParticle();
        const float life = Draw(&expected, 2.0f, 10.0f);
        EXPECT_EQ(pParticle->m_LifeTime, life);
        EXPECT_EQ(pParticle->m_CurrentLife, life);
        // The trigger is a remaining life, not an age: a life of 8 s with a share of 0.25 starts
        // the child with 6 s left.
        EXPECT_EQ(pParticle->m_ChildTriggerTime, life - life * 0.25f);
        // Three separate statements, because C++ does not fix the order in which function
        // arguments are evaluated. Subtracting 0.5 centres the volume on the emitter: for a width
        // of 2, X lies between -1 and 1.
        const float x = 2.0f * (expected.frand() - 0.5f);
        const float y = 4.0f * (expected.frand() - 0.5f);
        const float z = 6.0f * (expected.frand() - 0.5f);
        EXPECT_EQ(pParticle->m_Pos, Vector(x, y, z, 1.0f));
        EXPECT_EQ(pParticle->m_Vel.GetY(), 1.0f + 2.0f * expected.frand());
        EXPECT_EQ(pParticle->m_SizeStart, Draw(&expected, 0.5f, 1.0f));
        EXPECT_EQ(pParticle->m_SizeMid, Draw(&expected, 1.0f, 3.0f));
        EXPECT_EQ(pParticle->m_SizeEnd, Draw(&expected, 0.25f, 1.0f));
        EXPECT_EQ(pParticle->m_RotationSpeed, Draw(&expected, c.rotationSpeed, c.rotationSpeed));
        // The conditional draws only when the particle turns; a draw in both cases would break the
        // seed comparison that follows.
        EXPECT_EQ(pParticle->m_RotationAngle, c.randomAngle ? Math::TwoPI * expected.frand() : 0.0f);
        EXPECT_EQ(Math::VQRand.m_Seed, expected.m_Seed);
        EXPECT_EQ(pParticle->m_ChildState, eWaiting);
    }
}

TEST_F(ParticleSystemElementTest, AMovingWorldEmitterLaysItsParticlesAlongItsPath)
{
    ParticleSystem2DElementData* pData = NewData();
    // 0.1 s at 45 a second owes 4.5. Emitting while more than one is owed counts down 4.5, 3.5,
    // 2.5, 1.5 and stops at 0.5, hence four particles and the remainder checked below.
    pData->m_EmissionRateMin = pData->m_EmissionRateMax = 45.0f;
    // At rest, but falling at one unit per second squared: a particle's speed tells its age.
    pData->m_ForceGravity = Vector(0.0f, -1.0f, 0.0f);
    TestParticleElement* pElement = Make(pData);
    Place(pElement, Math::ZeroVector);
    Place(pElement, Vector(10.0f, 0.0f, 0.0f));
    pElement->Tick(0.1f);

    ASSERT_EQ(pElement->ActiveCount(), 4);
    // Emissions are 1 / 4.5 of the tick apart: 10 / 4.5 = 2.2222 units along the path and 0.1 /
    // 4.5 = 0.0222 s in age. The first starts at the old position and has already lived the whole
    // tick.
    const float along[] = {0.0f, 2.2222f, 4.4444f, 6.6667f};
    const float age[] = {0.1f, 0.0778f, 0.0556f, 0.0333f};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(pElement->Active(i)->m_WorldPos.GetX(), along[i], 1e-3f);
        EXPECT_NEAR(-pElement->Active(i)->m_Vel.GetY(), age[i], 1e-4f);
    }
    EXPECT_NEAR(pElement->GetParticleEmitCount(), 0.5f, 1e-5f);

    // Placed again where it stands, the emitter lays no path.
    Place(pElement, Vector(10.0f, 0.0f, 0.0f));
    pElement->Tick(0.1f);
    // The 0.5 left over plus 4.5 makes 5, and four more go out before exactly one is left.
    ASSERT_EQ(pElement->ActiveCount(), 8);
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(pElement->Active(i)->m_WorldPos.GetX(), 10.0f);
}

TEST_F(ParticleSystemElementTest, LocalParticlesFollowTheElement)
{
    ParticleSystem2DElementData* pData = NewData();
    pData->m_InLocalSpace = true;
    // The particle's own speed points up along Y while the element is moved along Z, so the two
    // motions can be read off separate axes.
    pData->m_EmissionSpeedMin = pData->m_EmissionSpeedMax = 1.0f;
    TestParticleElement* pElement = Make(pData);
    Place(pElement, Math::ZeroVector);
    pElement->Tick(0.1f);
    pElement->Tick(0.1f);
    ASSERT_EQ(pElement->ActiveCount(), 1);
    const Vector before = pElement->Active(0)->m_WorldPos;
    Place(pElement, Vector(0.0f, 0.0f, 5.0f));
    pElement->Tick(0.1f);
    // Moved with the element and by its own speed.
    EXPECT_NEAR(pElement->Active(0)->m_WorldPos.GetZ(), before.GetZ() + 5.0f, 1e-5f);
    EXPECT_NEAR(pElement->Active(0)->m_WorldPos.GetY(), before.GetY() + 0.1f, 1e-5f);
}

TEST_F(ParticleSystemElementTest, EulerStepsUseTheVelocityFromBeforeTheStep)
{
    ParticleSystem2DElementData* pData = NewData();
    pData->m_EmissionSpeedMin = pData->m_EmissionSpeedMax = 2.0f;
    pData->m_ForceGravity = Vector(0.0f, -10.0f, 0.0f);
    pData->m_ForceDrag = 0.5f;
    pData->m_RotationSpeedMin = pData->m_RotationSpeedMax = 0.5f;
    pData->m_RotationDrag = 1.0f;
    TestParticleElement* pElement = Make(pData);
    pElement->Tick(0.1f);
    pElement->Tick(0.1f);
    Particle2D* pParticle = pElement->Active(0);
    // The state is copied before the step, because the position has to advance by the old
    // velocity, and drag is worked out from that same velocity.
    const Vector position = pParticle->m_WorldPos;
    const Vector velocity = pParticle->m_Vel;
    const float spin = pParticle->m_RotationSpeed;
    const float angle = pParticle->m_RotationAngle;
    pElement->Tick(0.1f);
    EXPECT_EQ(pParticle->m_WorldPos, position + velocity * 0.1f);
    EXPECT_EQ(pParticle->m_Vel, velocity + (velocity * -0.5f + Vector(0.0f, -10.0f, 0.0f)) * 0.1f);
    // Drag takes 0.1 * 1.0 of the spin, so 0.5 would become 0.45. The angle then uses this reduced
    // spin, whereas the position uses the velocity from before the step.
    const float newSpin = spin - 0.1f * spin * 1.0f;
    EXPECT_EQ(pParticle->m_RotationSpeed, newSpin);
    // The angle turns by the speed once a tick, not scaled by the step.
    EXPECT_EQ(pParticle->m_RotationAngle, angle + newSpin);
}

TEST_F(ParticleSystemElementTest, ParticlesRetireAndTheElementEndsAfterItsLastPlay)
{
    ParticleSystem2DElementData* pData = NewData();
    pData->m_DurationMin = pData->m_DurationMax = 0.5f;
    pData->m_LifeSpanMin = pData->m_LifeSpanMax = 1.0f;
    TestParticleElement* pElement = Make(pData);
    int ticks = 0;
    // The limit of 100 stops the loop if the element fails to end. The tick that returns 0 is not
    // counted, so 14 ticks keep the element alive and the fifteenth ends it.
    while (pElement->Tick(0.1f) && ticks < 100)
        ++ticks;
    // Four emitted by 0.5 s, the last at 0.5 s, dead once its life drops below 0.
    EXPECT_EQ(ticks, 14);
    EXPECT_EQ(pElement->ActiveCount(), 0);
    EXPECT_EQ(pElement->GetDeadParticles()->GetSize(), pElement->GetMaxParticles());
}

TEST_F(ParticleSystemElementTest, APausedElementMovesAndAgesButNeitherEmitsNorEnds)
{
    ParticleSystem2DElementData* pData = NewData();
    pData->m_DurationMin = pData->m_DurationMax = 0.35f;
    pData->m_LifeSpanMin = pData->m_LifeSpanMax = 0.5f;
    pData->m_EmissionSpeedMin = pData->m_EmissionSpeedMax = 1.0f;
    TestParticleElement* pElement = Make(pData);
    pElement->Tick(0.1f);
    pElement->Tick(0.1f);
    ASSERT_EQ(pElement->ActiveCount(), 1);
    pElement->Pause(1);
    const float height = pElement->Active(0)->m_WorldPos.GetY();
    pElement->Tick(0.1f);
    EXPECT_EQ(pElement->ActiveCount(), 1);
    EXPECT_GT(pElement->Active(0)->m_WorldPos.GetY(), height);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(pElement->Tick(0.1f), 1);
    EXPECT_EQ(pElement->ActiveCount(), 0);

    pElement->Pause(0);
    // Play time ran on during the pause: only 0.2 s of 0.35 s had passed before it, so with a
    // stopped clock there would still be time left after this tick.
    EXPECT_EQ(pElement->Tick(0.1f), 0);
}

TEST_F(ParticleSystemElementTest, ResumedEmissionStartsAgain)
{
    TestParticleElement* pElement = Make(NewData());
    pElement->Pause(1);
    for (int i = 0; i < 5; ++i)
        pElement->Tick(0.1f);
    EXPECT_EQ(pElement->ActiveCount(), 0);
    pElement->Pause(0);
    // Had the paused 0.5 s been counted as owed, several particles would come out now. Instead the
    // count starts from nothing: one owed after this tick, two in the next, one emitted.
    pElement->Tick(0.1f);
    pElement->Tick(0.1f);
    EXPECT_EQ(pElement->ActiveCount(), 1);
}

TEST_F(ParticleSystemElementTest, AChildStartsAtItsShareOfTheParticlesLife)
{
    ParticleSystem2DElementData* pData = NewData();
    pData->m_EmissionRateMin = pData->m_EmissionRateMax = 4.0f;
    pData->m_LifeSpanMin = pData->m_LifeSpanMax = 4.0f;
    pData->m_MaxParticles = 1;
    pData->m_ChildStartTime = 0.25f;
    std::strcpy(pData->m_ChildElementName, "Child");
    TestParticleElement* pElement = Make(pData);
    ASSERT_NE(pElement->GetChildElementData(), nullptr);
    // One particle, plus the child's 1.5 s (its play and its particles' life) at 4 a second, plus one.
    EXPECT_EQ(pElement->GetIdleChildCount(), 1 + 6 + 1);

    // Emitted in the second tick with 4 s to live; 3 s left after four more ticks is not below 3.
    for (int i = 0; i < 6; ++i)
        pElement->Tick(0.25f);
    // The trigger sits at 4 - 4 * 0.25 = 3 s left and the test is strictly below, so at exactly 3
    // nothing starts yet. Steps of 0.25 s are exact in binary, which allows the equality check.
    EXPECT_EQ(pElement->Active(0)->m_CurrentLife, 3.0f);
    EXPECT_EQ(pElement->GetActiveChildCount(), 0);
    pElement->Tick(0.25f);
    EXPECT_EQ(pElement->GetActiveChildCount(), 1);
    EXPECT_EQ(pElement->Active(0)->m_ChildState, ePlaying);
    Element* pChild = pElement->FindChild(pElement->Active(0)->m_UniqueID);
    ASSERT_NE(pChild, nullptr);
    EXPECT_EQ(m_pEffect->GetRenderAddList()->GetSize(), 1);
    EXPECT_EQ((*m_pEffect->GetRenderAddList())[0], pChild);
    const Vector& at = pElement->Active(0)->m_WorldPos;
    EXPECT_EQ(pChild->GetCurrentMatrix().GetTranslation(), Vector(at.GetX(), at.GetY(), at.GetZ()));

    ContainerList<Renderable*> renderables(4);
    pElement->GetRenderables(&renderables);
    ASSERT_EQ(renderables.GetSize(), 2);
    EXPECT_EQ(renderables[0], pChild);
    EXPECT_EQ(renderables[1], pElement);

    // The particle dies, its child is turned off, dies out and goes back to the pool.
    for (int i = 0; i < 20 && pElement->GetActiveChildCount() > 0; ++i)
        pElement->Tick(0.25f);
    EXPECT_EQ(pElement->GetActiveChildCount(), 0);
    // All eight are idle again: a child that has died out returns for reuse and is not lost with
    // its particle.
    EXPECT_EQ(pElement->GetIdleChildCount(), 8);
    EXPECT_EQ(m_pEffect->GetRenderRemoveList()->GetSize(), 1);
}

TEST_F(ParticleSystemElementTest, ParticlesBeyondTheIdleChildrenGetNone)
{
    ParticleSystem2DElementData* pData = NewData();
    pData->m_EmissionRateMin = pData->m_EmissionRateMax = 200.0f;
    pData->m_LifeSpanMin = pData->m_LifeSpanMax = 1.0f;
    pData->m_MaxParticles = 16;
    pData->m_ChildStartTime = 0.5f;
    std::strcpy(pData->m_ChildElementName, "Child");
    TestParticleElement* pElement = Make(pData);
    // The pool is cut down to 12 for 16 particles, so four of them reach their trigger and find it
    // empty.
    pElement->TakeIdleChildren(pElement->GetIdleChildCount() - 12);
    for (int i = 0; i < 4; ++i)
        pElement->Tick(0.25f);
    ASSERT_EQ(pElement->ActiveCount(), 16);
    EXPECT_EQ(pElement->GetActiveChildCount(), 12);
    EXPECT_EQ(pElement->GetIdleChildCount(), 0);
    int without = 0;
    for (int i = 0; i < 16; ++i)
        without += pElement->Active(i)->m_ChildState == eEnded ? 1 : 0;
    EXPECT_EQ(without, 4);
}

TEST_F(ParticleSystemElementTest, AChildNamingItselfOrAnAncestorGetsNoChildren)
{
    struct Case
    {
        const char* m_pChild;
        const char* m_pAssert;
        // 17 is 1 particle, 10 * 1.5 = 15 for the child's play and life, and 1 more. The nested
        // elements refuse, not the top one, so the messages multiply with the levels: 17 * 3 = 51
        // for the pair.
        int m_Asserts;
    };
    // A top element of 1 particle at 10 a second keeps 17 children of these (1.5 s each).
    const Case cases[] = {
        // Every "Loop" child refuses its own children.
        {"Loop", "Child element Loop of Loop names itself or an element it rides on", 17},
        // "PingA" children keep 3 "PingB" children each, which refuse theirs.
        {"PingA", "Child element PingA of PingB names itself or an element it rides on", 17 * 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pChild);
        ParticleSystem2DElementData* pData = NewData();
        pData->m_MaxParticles = 1;
        std::strcpy(pData->m_ChildElementName, c.m_pChild);
        TestParticleElement* pElement = Make(pData);
        EXPECT_EQ(pElement->GetIdleChildCount(), 17);
        int asserts = 0;
        // A successful Consume takes one matching message, so the loop counts how often it was
        // raised.
        while (m_Asserts.Consume(c.m_pAssert))
            ++asserts;
        EXPECT_EQ(asserts, c.m_Asserts);
    }
}

TEST_F(ParticleSystemElementTest, AChildPoolBeyondTheHeapIsRefusedWhole)
{
    // 1.5 s of child at these rates asks for more elements than any heap holds (and, for the
    // largest, more than an int counts); infinity times a zero duration never arises here.
    for (float rate : {1.0e9f, 3.0e38f})
    {
        SCOPED_TRACE(rate);
        ParticleSystem2DElementData* pData = NewData();
        // 1.5 s at 1.0e9 asks for 1.5e9 children, which still fits a 32-bit int; at 3.0e38 the
        // product, 4.5e38, is beyond even the largest float. Both have to end in the same refusal.
        pData->m_EmissionRateMin = pData->m_EmissionRateMax = rate;
        pData->m_MaxParticles = 1;
        std::strcpy(pData->m_ChildElementName, "Child");
        TestParticleElement* pElement = Make(pData);
        EXPECT_TRUE(m_Asserts.Consume("child elements of Child; the effects heap holds at most"));
        // The refusal leaves no child data either, so the element acts as one without children
        // instead of holding part of a pool.
        EXPECT_EQ(pElement->GetChildElementData(), nullptr);
        EXPECT_EQ(pElement->GetIdleChildCount(), 0);
        // Without children the element still emits.
        pElement->Tick(0.25f);
        EXPECT_EQ(pElement->ActiveCount(), 1);
    }
}

TEST_F(ParticleSystemElementTest, LegitimateNestingKeepsEveryLevel)
{
    ParticleSystem2DElementData* pData = NewData();
    pData->m_MaxParticles = 1;
    std::strcpy(pData->m_ChildElementName, "Deep1");
    TestParticleElement* pElement = Make(pData);
    // The levels are pooled during Make, before any tick: 17 children with 3 each, and 3 more
    // below each of those, make 17 * 3 * 3 = 153 at the lowest level. The counts are asserted
    // before GetIdleChild(0), since an empty pool has no first entry.
    ASSERT_EQ(pElement->GetIdleChildCount(), 17);
    auto* pDeep1 = static_cast<ParticleSystemElement*>(pElement->GetIdleChild(0));
    ASSERT_EQ(pDeep1->GetIdleChildCount(), 3);
    auto* pDeep2 = static_cast<ParticleSystemElement*>(pDeep1->GetIdleChild(0));
    ASSERT_EQ(pDeep2->GetIdleChildCount(), 3);
    auto* pDeep3 = static_cast<ParticleSystemElement*>(pDeep2->GetIdleChild(0));
    EXPECT_STREQ(pDeep3->GetElementData()->GetName(), "Deep3");
    EXPECT_EQ(pDeep3->GetChildElementData(), nullptr);
    EXPECT_EQ(pDeep3->GetIdleChildCount(), 0);
}

TEST_F(ParticleSystemElementTest, ZeroSpeedDropsVelocityAlignedRotationWithAnAssert)
{
    ParticleSystem2DElementData* pData = NewData();
    pData->m_RotationSpeedSpaceFollow = true;
    pData->m_RotationSpeedSpaceStart = true;
    // Make writes to the data it is given: the two flags are turned off in pData itself, since a
    // speed of zero leaves no direction to align to.
    Make(pData);
    ExpectAssert("Speed Space Follow or Start on particlesystem with zero speed.(TestEffect)");
    EXPECT_FALSE(pData->m_RotationSpeedSpaceFollow);
    EXPECT_FALSE(pData->m_RotationSpeedSpaceStart);
}

TEST_F(ParticleSystemElementTest, ThePoolRunsOutAndKeepsWhatIsOwed)
{
    ParticleSystem2DElementData* pData = NewData();
    pData->m_EmissionRateMin = pData->m_EmissionRateMax = 100.0f;
    pData->m_MaxParticles = 3;
    TestParticleElement* pElement = Make(pData);
    pElement->Tick(0.1f);
    EXPECT_EQ(pElement->ActiveCount(), 3);
    // Ten owed, three emitted, one taken for the refused fourth.
    EXPECT_NEAR(pElement->GetParticleEmitCount(), 6.0f, 1e-5f);
    // With no dead particle left the result is null, so a caller has to check it before use.
    EXPECT_EQ(pElement->EmitParticle(), nullptr);
}

TEST_F(ParticleSystemElementTest, GetDurationCountsEveryPlayWithTheLongestLife)
{
    ParticleSystem2DElementData* pData = NewData();
    pData->m_PlayCount = 2;
    pData->m_DurationMin = pData->m_DurationMax = 3.0f;
    pData->m_StartTimeMin = pData->m_StartTimeMax = 1.0f;
    TestParticleElement* pElement = Make(pData);
    // That is 2 * 14 = 28 s: the start delay counts for each play, and the 10 is the longest life
    // in the data.
    EXPECT_EQ(pElement->GetDuration(), 2.0f * (3.0f + 1.0f + 10.0f));
}
