/*
 * Pins down what a 2D particle element derives for drawing: colour, size, flip-book frame, ribbon
 * texture coordinates, velocity shape, renderer setup and bounding box. A test fills element data
 * through the fixture, hands it to Make, and then either ticks the element or emits a particle by
 * hand and calls one setter on it. Changes to the data go in before Make, because rates and
 * capacities can be read from the element straight after it. Expected values lean on the fixture's
 * defaults, such as 10 particles a second and a life of 10 s, so changing those shifts numbers
 * here.
 */
#include "Tools/Engine/Effects/ParticleSystemElement2D.h"

#include "Tools/Engine/Render/ParticleSystem2DRenderer.h"
#include "tests/Engine/Effects/ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

using namespace Effects;

namespace
{
// The two outer keys are fully transparent and the two middle ones are not, so a particle fades in
// from nothing and out to nothing. The middle alphas differ, 1 and 0.8, so mixing the wrong pair
// shows in W too.
const Vector kColor1(1.0f, 0.0f, 0.0f, 0.0f);
const Vector kColor2(0.0f, 1.0f, 0.0f, 1.0f);
const Vector kColor3(0.0f, 0.0f, 1.0f, 0.8f);
const Vector kColor4(1.0f, 1.0f, 1.0f, 0.0f);

class ParticleSystemElement2DTest : public ParticleTest
{
protected:
    // The fades are shares of the particle's life, not seconds: with a life of 10 s, 0.2 and 0.3
    // mean 2 s of fade-in and 3 s of fade-out.
    ParticleSystem2DElementData* ColoredData(float fadeIn, float fadeOut)
    {
        ParticleSystem2DElementData* pData = NewData();
        pData->m_FadeIn = fadeIn;
        pData->m_FadeOut = fadeOut;
        pData->m_Color1 = kColor1;
        pData->m_Color2 = kColor2;
        pData->m_Color3 = kColor3;
        pData->m_Color4 = kColor4;
        return pData;
    }

    /// A ribbon of 10 particles a second living 1 s.
    ParticleSystem2DElementData* RibbonData(RibbonUVMapType mapType)
    {
        ParticleSystem2DElementData* pData = NewData();
        pData->m_RenderMode = eRenderMode_Ribbon;
        pData->m_RibbonUVMapType = mapType;
        pData->m_RibbonSubdivisions = 2;
        // A flip book would replace the strip's texture coordinate.
        pData->m_FrameSet = m_Asset.GetFrameSet(OneFrame)->GetFrameSetID();
        pData->m_LifeSpanMin = pData->m_LifeSpanMax = 1.0f;
        pData->m_EmissionSpeedMin = pData->m_EmissionSpeedMax = 1.0f;
        return pData;
    }

    static void ExpectColor(const Vector& actual, const Vector& expected)
    {
        EXPECT_TRUE(actual.IsApproximatelyEqualTo(expected, 1e-5f))
            << actual.GetX() << " " << actual.GetY() << " " << actual.GetZ() << " " << actual.GetW();
        EXPECT_NEAR(actual.GetW(), expected.GetW(), 1e-5f);
    }
};
} // namespace

TEST_F(ParticleSystemElement2DTest, ColourFollowsTheFourKeysOverLife)
{
    TestParticleElement* pElement = Make(ColoredData(0.2f, 0.3f));
    auto* pParticle = static_cast<Particle2D*>(pElement->EmitParticle());
    ExpectColor(pParticle->m_Color, kColor1);
    struct Case
    {
        // Seconds left to live, so the rows run from birth at 10 to death at 0. The halves lie
        // midway through each stretch: 9 is 1 s into the 2 s fade-in, 5.5 is midway between 8 and
        // 3, and 1.5 is half of the 3 s fade-out.
        float left;
        Vector expected;
    };
    // Life 10: the fade-in ends 2 s in, the fade-out starts with 3 s left.
    const Case cases[] = {
        {10.0f, kColor1}, {9.0f, kColor1 + (kColor2 - kColor1) * 0.5f},
        {8.0f, kColor2},  {5.5f, kColor3 + (kColor2 - kColor3) * 0.5f},
        {3.0f, kColor3},  {1.5f, kColor4 + (kColor3 - kColor4) * 0.5f},
        {0.0f, kColor4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.left);
        pParticle->m_CurrentLife = c.left;
        pElement->SetParticleColor(pParticle);
        ExpectColor(pParticle->m_Color, c.expected);
    }
}

TEST_F(ParticleSystemElement2DTest, OverlappingFadesOnlyEverLowerTheAlpha)
{
    TestParticleElement* pElement = Make(ColoredData(0.6f, 0.6f));
    auto* pParticle = static_cast<Particle2D*>(pElement->EmitParticle());
    // The fade-in ends with 4 s left, the fade-out starts with 6 s left: 5 s left is in both.
    pParticle->m_CurrentLife = 5.0f;
    // With 5 s left of a 6 s fade-out, 5/6 of the third key remains, an alpha of 0.8 * 5/6 or
    // about 0.667. The fade-in would give about 0.833 at the same moment, so the fade-out is the
    // fainter one.
    const Vector fadingOut = kColor4 + (kColor3 - kColor4) * (5.0f / 6.0f);
    pParticle->m_Color = Vector(0.5f, 0.5f, 0.5f, 1.0f);
    pElement->SetParticleColor(pParticle);
    ExpectColor(pParticle->m_Color, fadingOut);
    // An alpha of 0.1 is below what either fade gives, so the whole colour has to stay as it was,
    // not just W.
    const Vector faint(0.5f, 0.5f, 0.5f, 0.1f);
    pParticle->m_Color = faint;
    pElement->SetParticleColor(pParticle);
    ExpectColor(pParticle->m_Color, faint);
}

TEST_F(ParticleSystemElement2DTest, SizeRampsThroughTheMidMarker)
{
    struct Case
    {
        // The share of life at which the middle size is reached. Markers 0 and 1 are the edges:
        // one of the two ramps has no length there, and dividing by that length would be a
        // division by zero.
        float marker;
        float atBirth;
        float halfway;
        float nearDeath;
    };
    // Start 1, mid 3, end 2, life 10.
    const Case cases[] = {
        // Mid size at birth, then to the end size.
        {0.0f, 3.0f, 2.5f, 2.0f},
        // Start to mid over the whole life.
        {1.0f, 1.0f, 2.0f, 3.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.marker);
        ParticleSystem2DElementData* pData = NewData();
        pData->m_SizeMidMin = pData->m_SizeMidMax = 3.0f;
        pData->m_SizeEndMin = pData->m_SizeEndMax = 2.0f;
        pData->m_SizeMidRatioMarker = c.marker;
        pData->m_AspectRatio = 2.0f;
        TestParticleElement* pElement = Make(pData);
        // A tick sets the shape factors (1 without velocity shaping).
        pElement->Tick(0.1f);
        auto* pParticle = static_cast<Particle2D*>(pElement->EmitParticle());
        // Just before death: at 0 left the end size takes over whatever the marker.
        const float lefts[] = {10.0f, 5.0f, 0.0001f};
        const float sizes[] = {c.atBirth, c.halfway, c.nearDeath};
        // At 0.0001 s left of 10 s the ramp is short of its end by 1/100000 of its span, at most
        // 0.00002 in X and 0.00004 in Y, which the tolerance of 0.0001 absorbs.
        for (int i = 0; i < 3; ++i)
        {
            pParticle->m_CurrentLife = lefts[i];
            pElement->SetParticleSize(pParticle);
            EXPECT_NEAR(pParticle->m_SizeX, sizes[i], 1e-4f);
            EXPECT_NEAR(pParticle->m_SizeY, 2.0f * sizes[i], 1e-4f);
        }
    }
}

TEST_F(ParticleSystemElement2DTest, AspectRatioMakesQuadsTaller)
{
    ParticleSystem2DElementData* pData = NewData();
    pData->m_SizeStartMin = pData->m_SizeStartMax = 3.0f;
    pData->m_SizeMidMin = pData->m_SizeMidMax = 3.0f;
    pData->m_SizeEndMin = pData->m_SizeEndMax = 3.0f;
    pData->m_AspectRatio = 2.0f;
    TestParticleElement* pElement = Make(pData);
    // The first tick owes exactly one particle and emits none; the next two emit one each, so the
    // loop below has two particles to look at.
    for (int i = 0; i < 3; ++i)
        pElement->Tick(0.1f);
    for (int i = 0; i < pElement->ActiveCount(); ++i)
    {
        EXPECT_EQ(pElement->Active(i)->m_SizeX, 3.0f);
        EXPECT_EQ(pElement->Active(i)->m_SizeY, 6.0f);
    }
}

TEST_F(ParticleSystemElement2DTest, TheFlipBookAdvancesAtMostOneFrameATickAndLoops)
{
    struct Case
    {
        int frameSet;
        int expectedChanges;
        // The fewest ticks allowed between two changes. The slow book makes 20 changes in 2 s, or
        // one in three ticks, but rounding can bring a change one tick early, hence 2.
        int shortestGap;
    };
    // 60 ticks of 1/30 s after the particle's birth.
    const Case cases[] = {
        // About every third tick.
        {FourFramesAt10, 20, 2},
        // Exactly once a tick.
        {FourFramesAt100, 60, 1},
        {OneFrame, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frameSet);
        ParticleSystem2DElementData* pData = NewData();
        pData->m_FrameSet = m_Asset.GetFrameSet(c.frameSet)->GetFrameSetID();
        // With a pool of one, index 0 stays the same particle for the whole run; its 10 s of life
        // outlast the 2 s of ticks.
        pData->m_MaxParticles = 1;
        TestParticleElement* pElement = Make(pData);
        while (pElement->ActiveCount() == 0)
            pElement->Tick(1.0f / 30.0f);
        Particle2D* pParticle = pElement->Active(0);
        EXPECT_EQ(pParticle->m_U0, 0.25f * pParticle->m_FrameIndex);
        int changes = 0;
        // Starting 100 ticks back gives the first change a gap of at least 100, which cannot lower
        // the minimum; only gaps between two real changes do.
        int lastChange = -100;
        int shortestGap = 100;
        int expectedIndex = pParticle->m_FrameIndex;
        for (int tick = 0; tick < 60; ++tick)
        {
            pElement->Tick(1.0f / 30.0f);
            if (pParticle->m_FrameIndex == expectedIndex)
                continue;
            // Modulo 4 lets frame 0 follow frame 3. The assertion after it ends the test at a
            // skipped frame, because the expected index would be out of step from then on.
            expectedIndex = (expectedIndex + 1) % 4;
            ASSERT_EQ(pParticle->m_FrameIndex, expectedIndex);
            EXPECT_EQ(pParticle->m_U0, 0.25f * expectedIndex);
            EXPECT_EQ(pParticle->m_U1, 0.25f * expectedIndex + 0.25f);
            ++changes;
            shortestGap = Math::Min(shortestGap, tick - lastChange);
            lastChange = tick;
        }
        EXPECT_NEAR(changes, c.expectedChanges, 1);
        if (changes > 1)
        {
            EXPECT_GE(shortestGap, c.shortestGap);
        }
    }
}

TEST_F(ParticleSystemElement2DTest, TileFollowLiftsEveryUWhenTheBaseRunsLow)
{
    ParticleSystem2DElementData* pData = RibbonData(eUVMapType_TileFollow);
    // A long texture makes the base fall fast: the delta is -10000 / 1 s, and an emission shifts
    // the base by (-10000 - 10000) / 10 = -2000, so the floor of -5000 is reached within a few
    // emissions.
    pData->m_RibbonUVLength = 10000.0f;
    TestParticleElement* pElement = Make(pData);
    // -10000 a second, the base -2000 an emission.
    EXPECT_EQ(pElement->GetRibbonUVDelta(), -10000.0f);
    EXPECT_EQ(pElement->GetRibbonBaseUChangePerEmit(), -2000.0f);
    bool lifted = false;
    for (int tick = 0; tick < 20; ++tick)
    {
        const float base = pElement->GetRibbonBaseU();
        // Keyed by unique ID, because births and deaths during the tick shift the indices of the
        // active list.
        std::map<int, float> before;
        for (int i = 0; i < pElement->ActiveCount(); ++i)
            before[pElement->Active(i)->m_UniqueID] = pElement->Active(i)->m_U0;
        pElement->Tick(0.1f);
        EXPECT_GE(pElement->GetRibbonBaseU(), -5000.0f);
        if (pElement->GetRibbonBaseU() <= base)
            continue;
        lifted = true;
        // The lift comes on top of the usual step: a base of -4000 would go to -6000, below the
        // floor, and end at -1000.
        EXPECT_EQ(pElement->GetRibbonBaseU(), base - 2000.0f + 5000.0f);
        int survivors = 0;
        for (int i = 0; i < pElement->ActiveCount(); ++i)
        {
            auto it = before.find(pElement->Active(i)->m_UniqueID);
            if (it == before.end())
                continue;
            ++survivors;
            // Survivors get their normal drift of -1000 for the tick and the same 5000 as the
            // base, so the strip shifts as a whole and keeps its spacing.
            EXPECT_EQ(pElement->Active(i)->m_U0, it->second + -10000.0f * 0.1f + 5000.0f);
        }
        EXPECT_GT(survivors, 0);
    }
    EXPECT_TRUE(lifted);
}

TEST_F(ParticleSystemElement2DTest, RibbonRatesWithoutLifeOrEmissionGiveNoTextureMotion)
{
    struct Case
    {
        RibbonUVMapType mapType;
        float lifeSpanMax;
        float rateMax;
        float delta;
        float perEmit;
    };
    // With a life of 0 the length over life drops out and the follow speed remains: -1 a second
    // and -1 / 10 = -0.1 an emission. With a rate of 0 the shift per emission is 0, while the
    // drift of -3 goes on.
    const Case cases[] = {
        {eUVMapType_Stretch, 2.0f, 10.0f, 0.5f, 0.0f},
        {eUVMapType_Stretch, 0.0f, 10.0f, 0.0f, 0.0f},
        {eUVMapType_Tile, 2.0f, 10.0f, 10.0f, 0.0f},
        // Length 4, follow 1: -4 / 2 - 1 = -3; (-3 - 2) / 10.
        {eUVMapType_TileFollow, 2.0f, 10.0f, -3.0f, -0.5f},
        {eUVMapType_TileFollow, 0.0f, 10.0f, -1.0f, -0.1f},
        {eUVMapType_TileFollow, 2.0f, 0.0f, -3.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mapType * 100 + c.lifeSpanMax * 10 + c.rateMax);
        ParticleSystem2DElementData* pData = RibbonData(c.mapType);
        // The minima are 0, so the expected figures have to come from the maxima: averages would
        // mean a life of 1 s and a rate of 5.
        pData->m_LifeSpanMin = 0.0f;
        pData->m_LifeSpanMax = c.lifeSpanMax;
        pData->m_EmissionRateMin = 0.0f;
        pData->m_EmissionRateMax = c.rateMax;
        pData->m_RibbonUVLength = 4.0f;
        pData->m_RibbonFollowSpeed = 1.0f;
        TestParticleElement* pElement = Make(pData);
        EXPECT_EQ(pElement->GetRibbonUVDelta(), c.delta);
        EXPECT_EQ(pElement->GetRibbonBaseUChangePerEmit(), c.perEmit);
        if (c.rateMax == 0.0f)
        {
            EXPECT_EQ(pElement->GetEmissionPeriod(), std::numeric_limits<float>::infinity());
        }
    }
}

TEST_F(ParticleSystemElement2DTest, TheRibbonHeadSlidesTowardsTheNewestSpot)
{
    ParticleSystem2DElementData* pData = RibbonData(eUVMapType_Stretch);
    pData->m_EmitterVolume = Vector(4.0f, 0.0f, 0.0f);
    TestParticleElement* pElement = Make(pData);
    for (int i = 0; i < 3; ++i)
        pElement->Tick(0.05f);
    ASSERT_GT(pElement->ActiveCount(), 0);
    // An emission every 0.1 s on average: the head covers a spot's distance in that time.
    EXPECT_EQ(pElement->GetEmissionPeriod(), 0.1f);
    const Vector head = pElement->GetCurrentEmitterPos();
    const Vector delta = pElement->GetEmitterPosDelta();
    const int count = pElement->ActiveCount();
    pElement->Tick(0.05f);
    // An emission in this tick would pick a new spot and change the course, so the straight-line
    // prediction is checked only when the count stayed the same. The delta is per second: 0.05 s
    // covers half of one 0.1 s period.
    if (pElement->ActiveCount() == count)
    {
        EXPECT_TRUE(pElement->GetCurrentEmitterPos().IsApproximatelyEqualTo(head + delta * 0.05f, 1e-5f));
    }
    // Emission order is kept for the strip.
    for (int i = 1; i < pElement->ActiveCount(); ++i)
        EXPECT_LT(pElement->Active(i - 1)->m_UniqueID, pElement->Active(i)->m_UniqueID);
}

TEST_F(ParticleSystemElement2DTest, VelocityShapeFollowsTheEmittersSpeed)
{
    struct Case
    {
        // Units the emitter moves between the two placements. A speed of 3.5 is halfway from 1 to
        // 6 and gives half of each effect: offset 0.375, squash 1 - 0.2 = 0.8, stretch 1 + 0.4 =
        // 1.4. At rest the shape is neutral, and above 6 it stays at the full values.
        float moved;
        float offset;
        float squash;
        float stretch;
    };
    // Speeds 1 to 6 units a tick.
    const Case cases[] = {
        {0.0f, 0.0f, 1.0f, 1.0f},
        {3.5f, 0.375f, 0.8f, 1.4f},
        {6.0f, 0.75f, 0.6f, 1.8f},
        {10.0f, 0.75f, 0.6f, 1.8f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.moved);
        ParticleSystem2DElementData* pData = NewData();
        pData->m_InLocalSpace = true;
        pData->m_VelocityShapeModEnable = true;
        pData->m_VelocityShapeModSpeedMin = 1.0f;
        pData->m_VelocityShapeModSpeedMax = 6.0f;
        pData->m_VelocityShapeModOffset = 0.75f;
        pData->m_VelocityShapeModSquashScale = 0.6f;
        pData->m_VelocityShapeModStretchScale = 1.8f;
        TestParticleElement* pElement = Make(pData);
        Place(pElement, Math::ZeroVector);
        Place(pElement, Vector(c.moved, 0.0f, 0.0f));
        pElement->Tick(0.1f);
        pElement->Tick(0.1f);
        EXPECT_NEAR(pElement->GetVelocityShapeModOffset(), c.offset, 1e-5f);
        EXPECT_NEAR(pElement->GetVelocityShapeModSquashScale(), c.squash, 1e-5f);
        EXPECT_NEAR(pElement->GetVelocityShapeModStretchScale(), c.stretch, 1e-5f);
        ASSERT_EQ(pElement->ActiveCount(), 1);
        // The particle sits at the offset ahead of the emitter, along its motion.
        EXPECT_NEAR(Math::Magnitude(pElement->Active(0)->m_Pos), c.offset, 1e-5f);
        EXPECT_EQ(pElement->Active(0)->m_RotationAngle, pElement->GetRotationAngle());
    }
}

TEST_F(ParticleSystemElement2DTest, VelocityShapeAssertsOnceWhereItIsNotSupported)
{
    struct Case
    {
        bool ribbon;
        const char* m_pAssert;
    };
    const Case cases[] = {
        {true, "Velocity Shape Modification is NOT supported for ribbons!"},
        {false, "Velocity Shape Modification is only supported with particles in local space"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ribbon);
        ParticleSystem2DElementData* pData = c.ribbon ? RibbonData(eUVMapType_Stretch) : NewData();
        pData->m_VelocityShapeModEnable = true;
        // A top speed of 1 against a move of 10 asks for the full effect, so a ribbon whose squash
        // stays at 1 owes that to the refusal and not to a slow emitter.
        pData->m_VelocityShapeModSpeedMax = 1.0f;
        pData->m_VelocityShapeModOffset = 0.75f;
        pData->m_VelocityShapeModSquashScale = 0.6f;
        TestParticleElement* pElement = Make(pData);
        Place(pElement, Math::ZeroVector);
        Place(pElement, Vector(10.0f, 0.0f, 0.0f));
        // Five ticks give the message four chances to repeat; once the first is consumed, none may
        // be left.
        for (int i = 0; i < 5; ++i)
            pElement->Tick(0.1f);
        ExpectAssert(c.m_pAssert);
        ExpectNoAssert();
        if (c.ribbon)
        {
            EXPECT_EQ(pElement->GetVelocityShapeModSquashScale(), 1.0f);
        }
    }
}

TEST_F(ParticleSystemElement2DTest, AnElementWithoutFramesOrRoomIsRefused)
{
    struct Case
    {
        int frameSet;
        Particle2DRenderMode mode;
        int subdivisions;
        // Whether the refusal writes a log line: an unusable frame set does, too many vertices
        // does not. The last row asks for 2 * 100 * 41 + 2 = 8202 vertices.
        bool logged;
    };
    const Case cases[] = {
        {-1, eRenderMode_Particle, 1, true},
        {NoFrames, eRenderMode_Particle, 1, true},
        // 2 x 100 particles x 41 subdivisions + 2 vertices: past what one system may draw.
        {FourFramesAt10, eRenderMode_Ribbon, 41, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frameSet);
        Log().clear();
        ParticleSystem2DElementData* pData = NewData();
        if (c.frameSet >= 0)
            pData->m_FrameSet = m_Asset.GetFrameSet(c.frameSet)->GetFrameSetID();
        else
            pData->m_FrameSet = ResourceID();
        pData->m_RenderMode = c.mode;
        pData->m_RibbonSubdivisions = c.subdivisions;
        TestParticleElement* pElement = new TestParticleElement;
        // Listed with the fixture before the first assertion, because a failing ASSERT returns at
        // once and the raw pointer would be lost.
        m_Elements.push_back(pElement);
        ASSERT_EQ(pElement->Initialize(pData, &m_Asset), 1);
        EXPECT_EQ(pElement->PostInitialize(m_pEffect.get()), 0);
        ASSERT_EQ(Log().size(), c.logged ? 1u : 0u);
        if (c.logged)
        {
            EXPECT_NE(Log()[0].find("has no frame set with frames"), std::string::npos);
        }
    }
}

TEST_F(ParticleSystemElement2DTest, TheRendererGetsTheCapacitiesAndTheMaterial)
{
    ParticleSystem2DElementData* pData = RibbonData(eUVMapType_Tile);
    pData->m_MaxParticles = 12;
    pData->m_RibbonSubdivisions = 3;
    TestParticleElement* pElement = Make(pData);
    ParticleSystem2DRenderer* pRenderer = pElement->GetRenderer();
    ASSERT_NE(pRenderer, nullptr);
    EXPECT_EQ(pRenderer->GetMaxParticles(), 12);
    EXPECT_EQ(pRenderer->GetRenderMode(), eRenderMode_Ribbon);
    EXPECT_EQ(pRenderer->GetSubdivisions(), 3);
    EXPECT_EQ(pRenderer->GetMaterialResourceHandle(), m_Asset.GetFrameSet(OneFrame)->GetMaterial());
    // The pool in memory order: the last particle in memory is emitted first.
    ContainerList<Particle*>* pDead = pElement->GetDeadParticles();
    ASSERT_EQ(pDead->GetSize(), 12);
    // Both sides are cast to Particle2D before 11 is added, because pointer arithmetic on Particle
    // would step by the size of the base class and miss the real element.
    EXPECT_EQ(static_cast<Particle2D*>((*pDead)[11]), static_cast<Particle2D*>((*pDead)[0]) + 11);
    Particle* pLast = (*pDead)[11];
    EXPECT_EQ(pElement->EmitParticle(), pLast);
}

TEST_F(ParticleSystemElement2DTest, TheBoxGrowsIsPaddedAndRestsUntilMoved)
{
    ParticleSystem2DElementData* pData = NewData();
    // 0.1 s at 100 a second owes ten particles, more than the pool of 8, so the whole pool is
    // alive after one tick and no later emission can alter the box during the test.
    pData->m_EmissionRateMin = pData->m_EmissionRateMax = 100.0f;
    pData->m_MaxParticles = 8;
    pData->m_EmitterVolume = Vector(4.0f, 2.0f, 0.0f);
    pData->m_SizeMidMax = 1.5f;
    TestParticleElement* pElement = Make(pData);
    Place(pElement, Math::ZeroVector);
    // The first tick has nothing alive before its emission: the box only moves to the element.
    pElement->Tick(0.1f);
    EXPECT_FALSE(pElement->BoundingBoxUpdated());
    ASSERT_EQ(pElement->ActiveCount(), 8);
    pElement->Tick(0.1f);
    ASSERT_TRUE(pElement->BoundingBoxUpdated());

    float low = 0.0f;
    float high = 0.0f;
    for (int i = 0; i < 8; ++i)
    {
        low = Math::Min(low, pElement->Active(i)->m_WorldPos.GetX());
        high = Math::Max(high, pElement->Active(i)->m_WorldPos.GetX());
    }
    // The particles' box with a 50 % margin, merged with the point box at the element, plus the
    // largest size (1.5).
    const float center = (high + low) * 0.5f;
    // 0.75 is half the width times 1.5. With particles from -1 to 2 the centre is 0.5 and the half
    // width 2.25, so the box runs from -1.75 to 2.75; the element's point at 0 lies inside, and
    // the size brings the half extent to 2.25 + 1.5 = 3.75.
    const float half = (high - low) * 0.75f;
    const float mergedLow = Math::Min(center - half, 0.0f);
    const float mergedHigh = Math::Max(center + half, 0.0f);
    EXPECT_NEAR(pElement->GetBoundingCenter().GetX(), (mergedHigh + mergedLow) * 0.5f, 1e-5f);
    EXPECT_NEAR(pElement->GetBoundingHalfExtent().GetX(), (mergedHigh - mergedLow) * 0.5f + 1.5f, 1e-5f);
    EXPECT_NEAR(pElement->GetBoundingHalfExtent().GetZ(), 1.5f, 1e-6f);
    EXPECT_NEAR(pElement->GetBoundingRadius(), Math::Magnitude(pElement->GetBoundingHalfExtent()), 1e-5f);
    const Vector* pCenter = nullptr;
    const Vector* pExtents = nullptr;
    EXPECT_EQ(pElement->GetBoundingBox(&pCenter, &pExtents), pElement->GetBoundingRadius());
    EXPECT_EQ(pCenter, &pElement->GetBoundingCenter());
    EXPECT_EQ(*pElement->GetWorldMatrix(), Math::IdentityMatrix);

    // Every sixth tick a recomputation that does not grow; five of them and it rests.
    int recomputations = 0;
    // The particles rest and live 10 s, so the box cannot grow in these 6 s. Five recomputations,
    // one every sixth tick, take about 30 ticks, and the other half of the loop shows that no more
    // follow.
    for (int tick = 0; tick < 60; ++tick)
    {
        const int before = pElement->GetBoundingCheckCount();
        pElement->Tick(0.1f);
        EXPECT_FALSE(pElement->BoundingBoxUpdated());
        if (pElement->GetBoundingCheckCount() != before)
            ++recomputations;
    }
    EXPECT_EQ(recomputations, 5);
    EXPECT_EQ(pElement->GetBoundingCheckCount(), 5);
    // Placing resets the count even at the same spot, and the next tick recomputes at once instead
    // of waiting for the sixth.
    Place(pElement, Math::ZeroVector);
    EXPECT_EQ(pElement->GetBoundingCheckCount(), 0);
    pElement->Tick(0.1f);
    EXPECT_EQ(pElement->GetBoundingCheckCount(), 1);
}
