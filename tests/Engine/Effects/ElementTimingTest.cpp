/*
 * Runs an element's clock by hand and checks the start delay, the change between play and rest,
 * the play count and the matrices it keeps. Most tests fill in time ranges through Use, which
 * initializes the element, then call Tick with fixed steps and read the state after each. A range
 * with equal ends gives an exact time; the others draw from the shared generator, which SetUp
 * seeds so that runs repeat.
 */
#include "Tools/Engine/Effects/Effects_Element.h"

#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Effects/EffectElementData.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "tests/Support/AssertCapture.h"

#include <gtest/gtest.h>

using namespace Effects;

namespace
{
/// The timing alone: no particles, nothing drawn.
class TimedElement : public Element
{
public:
    TimedElement() : Element(nullptr) {}
    void PerformRenderEvent(ResourceHandle*) override {}
    void Uninitialize() override {}
    float GetDuration() override { return 0.0f; }
    // Sets the element's own placement directly, so the matrix test needs no element data.
    void SetLocalMatrix(const Matrix& local) { m_Matrix = local; }
};

// The tests fill this by position, so the order of the fields matters: start delay, duration,
// rest, then play count. A play count of 0 stands for a billion plays.
struct Timing
{
    float startMin, startMax;
    float durationMin, durationMax;
    float restMin, restMax;
    int playCount;
};

class ElementTimingTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        Thread::SetMainThreadId(Thread::GetCurrentThreadId());
        // Elements are taken apart inside the render-safe block.
        Engine::Instance()->TestSetInRenderSafeBlock(true);
        Math::VQRand.m_Seed = 2024;
    }
    void TearDown() override
    {
        // The engine object outlives the test, so the flag has to be cleared or it would carry
        // over into the tests that follow.
        Engine::Instance()->TestSetInRenderSafeBlock(false);
        AssertCaptureTest::TearDown();
    }

    // Can be called again on the same element: Initialize draws new times and starts the clock
    // over, which the turn-off cases rely on.
    void Use(const Timing& timing)
    {
        m_Data.m_StartTimeMin = timing.startMin;
        m_Data.m_StartTimeMax = timing.startMax;
        m_Data.m_DurationMin = timing.durationMin;
        m_Data.m_DurationMax = timing.durationMax;
        m_Data.m_RestMin = timing.restMin;
        m_Data.m_RestMax = timing.restMax;
        m_Data.m_PlayCount = timing.playCount;
        EXPECT_EQ(m_Element.Initialize(&m_Data, nullptr), 1);
    }

    // Declared before the element and therefore destroyed after it, so the data outlasts the
    // element that was initialized with it.
    ElementData m_Data;
    TimedElement m_Element;
};

/// What changed on one tick: the return value and the state after it.
struct Step
{
    int result;
    bool playing;
    int playCount;
};
} // namespace

TEST_F(ElementTimingTest, TheStartDelayHoldsTheFirstTicks)
{
    Use({0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1});
    // Tick returns 0 while the delay holds: 0.5 falls to 0.3 here and to 0.1 on the next tick.
    EXPECT_EQ(m_Element.Tick(0.2f), 0);
    EXPECT_EQ(m_Element.Tick(0.2f), 0);
    // At 0.6 s the delay is -0.1.
    EXPECT_EQ(m_Element.Tick(0.2f), 1);
    EXPECT_LT(m_Element.GetCurrentStartDelay(), 0.0f);
    // It keeps falling; only its sign matters.
    EXPECT_EQ(m_Element.Tick(0.2f), 1);
    // Four ticks of 0.2 s bring it to about -0.3; the limit of -0.29 leaves room for rounding.
    EXPECT_LT(m_Element.GetCurrentStartDelay(), -0.29f);
}

TEST_F(ElementTimingTest, PlaysAndRestsAlternateUntilThePlayCountIsUsed)
{
    Use({0.0f, 0.0f, 1.0f, 1.0f, 2.0f, 2.0f, 3});
    EXPECT_EQ(m_Element.GetPlayCount(), 3);
    EXPECT_TRUE(m_Element.IsPlaying());
    // Ticks of 0.25 s: each switch comes on the first tick whose remaining time is below 0, so a
    // play of 1 s covers five ticks and a rest of 2 s nine.
    std::vector<Step> steps;
    // The three plays and two rests take 5 + 9 + 5 + 9 + 5 = 33 ticks, so 40 also show what
    // follows the last play.
    for (int i = 0; i < 40; ++i)
    {
        const int result = m_Element.Tick(0.25f);
        steps.push_back({result, m_Element.IsPlaying(), m_Element.GetPlayCount()});
    }
    // Ticks count from 1, so steps[tick - 1] is the state after that tick and steps[tick - 2] the
    // state before it. The tick must be at least 2.
    auto expectSwitch = [&](int tick, bool playing, int playCount)
    {
        SCOPED_TRACE(tick);
        EXPECT_EQ(steps[tick - 2].playing, !playing);
        EXPECT_EQ(steps[tick - 1].playing, playing);
        EXPECT_EQ(steps[tick - 1].playCount, playCount);
    };
    // The count drops when a play ends, not when a rest does: 3 becomes 2 at tick 5 and stays 2
    // when the rest ends at tick 14.
    expectSwitch(5, false, 2);
    expectSwitch(14, true, 2);
    expectSwitch(19, false, 1);
    expectSwitch(28, true, 1);
    for (int i = 28; i < 40; ++i)
    {
        EXPECT_EQ(steps[i].result, 1);
        EXPECT_TRUE(steps[i].playing) << i;
        EXPECT_EQ(steps[i].playCount, 1);
    }
    // The last play ran out at tick 33 and its duration keeps falling below 0.
    EXPECT_EQ(steps[32].playCount, 1);
    // The last play began at tick 28 with 1 s. Twelve more ticks take off 3 s, which leaves -2.
    // Steps of 0.25 are exact in a float, so the values can be compared for equality.
    EXPECT_EQ(m_Element.GetCurrentDuration(), -2.0f);
}

TEST_F(ElementTimingTest, PlayCountZeroRepeatsForABillionPlays)
{
    Use({0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0});
    EXPECT_EQ(m_Element.GetPlayCount(), 1000000000);
    for (int i = 0; i < 6; ++i)
        m_Element.Tick(0.375f);
    // At 0.375 s a tick, 0.5 s runs out on every second tick. Plays end at ticks 2 and 6 with a
    // rest between them, so two are used up.
    EXPECT_EQ(m_Element.GetPlayCount(), 1000000000 - 2);
    m_Element.Reset();
    EXPECT_EQ(m_Element.GetPlayCount(), 1000000000);
    // The sixth tick left the element resting, so this shows that Reset also returns it to a play.
    EXPECT_TRUE(m_Element.IsPlaying());
}

TEST_F(ElementTimingTest, DrawsComeFromTheSharedGeneratorInOrder)
{
    // A copy taken before Use starts from the same seed and gives the same numbers, as long as
    // both sides draw in the same order.
    Random expected = Math::VQRand;
    Use({0.25f, 0.75f, 2.0f, 4.0f, 1.0f, 3.0f, 2});
    // Each time is the minimum plus the width of the range times a draw, here 0.25 + (0.75 - 0.25)
    // * draw. The start delay is drawn before the duration.
    const float startDelay = 0.25f + 0.5f * expected.frand();
    const float duration = 2.0f + 2.0f * expected.frand();
    EXPECT_EQ(m_Element.GetCurrentStartDelay(), startDelay);
    EXPECT_EQ(m_Element.GetCurrentDuration(), duration);

    // The rest is drawn when the first play runs out, the next duration when the rest does.
    while (m_Element.IsPlaying())
        m_Element.Tick(0.5f);
    // The loop stops on the tick that draws the rest, before any time is taken off it, so the full
    // value can be compared.
    EXPECT_EQ(m_Element.GetCurrentRest(), 1.0f + 2.0f * expected.frand());
    while (!m_Element.IsPlaying())
        m_Element.Tick(0.5f);
    EXPECT_EQ(m_Element.GetCurrentDuration(), 2.0f + 2.0f * expected.frand());

    m_Element.Reset();
    EXPECT_EQ(m_Element.GetCurrentStartDelay(), 0.25f + 0.5f * expected.frand());
    EXPECT_EQ(m_Element.GetCurrentDuration(), 2.0f + 2.0f * expected.frand());
    // Equal seeds at the end show that the element made no draws beyond the ones matched here.
    EXPECT_EQ(Math::VQRand.m_Seed, expected.m_Seed);
}

TEST_F(ElementTimingTest, TurningOffEndsTheRunningPlayWithinTheGivenTime)
{
    struct Case
    {
        float turnOff;
        float remaining;
        int ticksToEnd; // of 0.25 s, until the duration is below 0
    };
    // The given time can shorten a play but not lengthen it: 0.5 cuts the 3 s to 0.5, while 10
    // leaves 3. The first falls below 0 on tick 3, the second on tick 13.
    const Case cases[] = {{0.5f, 0.5f, 3}, {10.0f, 3.0f, 13}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.turnOff);
        Use({0.5f, 0.5f, 3.0f, 3.0f, 1.0f, 1.0f, 4});
        // During the start delay too: the delay ends at once.
        m_Element.TurnOff(c.turnOff);
        EXPECT_EQ(m_Element.GetCurrentStartDelay(), 0.0f);
        EXPECT_EQ(m_Element.GetCurrentDuration(), c.remaining);
        EXPECT_EQ(m_Element.GetPlayCount(), 1);
        // The eight extra ticks cover 2 s, twice the rest time, so a rest that wrongly followed
        // would be seen.
        for (int i = 1; i <= c.ticksToEnd + 8; ++i)
        {
            EXPECT_EQ(m_Element.Tick(0.25f), 1);
            EXPECT_EQ(m_Element.GetCurrentDuration() < 0.0f, i >= c.ticksToEnd) << i;
            EXPECT_TRUE(m_Element.IsPlaying()) << "no rest follows the last play";
        }
    }
}

TEST_F(ElementTimingTest, TurningOffDuringARestPlaysOnceMore)
{
    Use({0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 3});
    // Five ticks of 0.25 s use up the play of 1 s and leave the element in its first rest.
    for (int i = 0; i < 5; ++i)
        m_Element.Tick(0.25f);
    ASSERT_FALSE(m_Element.IsPlaying());
    m_Element.TurnOff(0.0f);
    EXPECT_EQ(m_Element.GetPlayCount(), 1);
    int plays = 0;
    for (int i = 0; i < 30; ++i)
    {
        const bool wasPlaying = m_Element.IsPlaying();
        m_Element.Tick(0.25f);
        // Counts the changes from rest to play, so the play that is still running at the end adds
        // nothing more.
        plays += !wasPlaying && m_Element.IsPlaying();
    }
    EXPECT_EQ(plays, 1);
    EXPECT_TRUE(m_Element.IsPlaying());
    EXPECT_LT(m_Element.GetCurrentDuration(), 0.0f);
}

TEST_F(ElementTimingTest, TheFirstMatrixAlsoBecomesThePreviousOne)
{
    // The element's own placement applies first, then the effect's.
    const Matrix local(Vector(1.0f, 0.0f, 0.0f));
    m_Element.SetLocalMatrix(local);
    Matrix first(Vector(1.0f, 2.0f, 3.0f));
    Matrix second(Math::ZVector, 1.5707964f);
    second.SetTranslation(Vector(-4.0f, 0.0f, 8.0f));
    Matrix firstWorld, secondWorld;
    Math::Multiply(&firstWorld, local, first);
    Math::Multiply(&secondWorld, local, second);
    // The local step of 1 along X is turned by a quarter about Z into 1 along Y, then moved by
    // (-4, 0, 8), which gives Y = 1. In the other order X would be -3 and Y 0.
    EXPECT_NEAR(secondWorld.GetTranslation().GetX(), -4.0f, 1e-6f);
    EXPECT_NEAR(secondWorld.GetTranslation().GetY(), 1.0f, 1e-6f);

    m_Element.SetMatrix(&first);
    EXPECT_EQ(m_Element.GetCurrentMatrix(), firstWorld);
    // The first call has no earlier place to keep, so the element starts without a jump from the
    // identity matrix.
    EXPECT_EQ(m_Element.GetPreviousCurrentMatrix(), firstWorld);
    m_Element.SetMatrix(&second);
    EXPECT_EQ(m_Element.GetCurrentMatrix(), secondWorld);
    EXPECT_EQ(m_Element.GetPreviousCurrentMatrix(), firstWorld);
    // The same matrix twice moves without a trail.
    m_Element.SetMatrix(&second);
    EXPECT_EQ(m_Element.GetPreviousCurrentMatrix(), secondWorld);
    EXPECT_EQ(*m_Element.GetWorldMatrix(), secondWorld);
}

TEST_F(ElementTimingTest, ANewElementWaitsUnpausedWithTheBaseDefaults)
{
    EXPECT_EQ(m_Element.GetMatrix(), Math::IdentityMatrix);
    EXPECT_EQ(m_Element.GetCurrentMatrix(), Math::IdentityMatrix);
    EXPECT_EQ(m_Element.GetCurrentStartDelay(), 0.0f);
    EXPECT_EQ(m_Element.GetCurrentDuration(), 0.0f);
    EXPECT_EQ(m_Element.IsPaused(), 0);
    EXPECT_EQ(m_Element.GetEffect(), nullptr);
    EXPECT_EQ(m_Element.GetParentResource(), nullptr);

    // Only kept, never called through.
    alignas(16) static char s_Effect[16];
    Effect* pEffect = reinterpret_cast<Effect*>(s_Effect);
    EXPECT_EQ(m_Element.PostInitialize(pEffect), 1);
    EXPECT_EQ(m_Element.GetEffect(), pEffect);
    m_Element.Pause(1);
    EXPECT_EQ(m_Element.IsPaused(), 1);
    m_Element.Pause(0);
    EXPECT_EQ(m_Element.IsPaused(), 0);
    EXPECT_EQ(m_Element.UsesAsset(nullptr), 0);
    EXPECT_EQ(m_Element.Validate(), 1);
    ContainerList<Renderable*> renderables(4, -1, 16);
    m_Element.GetRenderables(&renderables);
    EXPECT_EQ(renderables.GetSize(), 0);
    // Nothing is checked after these two calls; it is enough that the base versions return while
    // the effect pointer leads to no real effect.
    m_Element.Restart();
    m_Element.SetViewAlways();
}
