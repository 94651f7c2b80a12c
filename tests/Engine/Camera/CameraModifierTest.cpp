/*
 * Checks how a screen shake displaces a camera tick by tick, when it ends, and what a stop or
 * restart leaves behind. The tests start a shake, put the camera back at a known place, call
 * Update and measure what changed in the world matrix. Place has to run before a measured tick, so
 * that the offset read is that of a single Update. Two values drive the shake: a timer that fades
 * and ends it, and a phase that feeds the sine of the offset.
 */
#include "Tools/Engine/Camera/CameraModifier.h"

#include "Tools/Engine/Camera/Camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
const Vector kScale(2.0f, 1.0f, 0.5f);
const Vector kSpeed(1.0f, 2.0f, 3.0f);
const Vector kStart(5.0f, 6.0f, 7.0f);

class CameraModifierTest : public ::testing::Test
{
protected:
    void SetUp() override { Place(); }
    /// Where a behaviour would put the camera each tick.
    void Place()
    {
        m_Camera.SetWorldMatrix(Math::IdentityMatrix);
        m_Camera.SetPosition(kStart);
    }
    Vector Offset() const { return m_Camera.GetWorldMatrix().GetTranslation() - kStart; }
    // Compares the whole matrix exactly, so a turn counts as a move just as an offset does.
    bool Unmoved() const
    {
        Matrix expected(kStart);
        return m_Camera.GetWorldMatrix() == expected;
    }

    Camera m_Camera;
    ScreenCameraShake m_Shake{"ScreenShake"};
};

TEST_F(CameraModifierTest, TheLastTickHasNoAmountAndResetsThePhase)
{
    m_Shake.Shake(kScale, kSpeed, 100.0f, 0.5f);
    // The tick fades by the timer as it stood before the call, here 0, so the amount is a full 1.
    // The phase has already advanced, otherwise the sine of zero would give no offset.
    m_Shake.Update(0.25f, &m_Camera);
    EXPECT_GT(Math::Magnitude(Offset()), 0.1f);
    EXPECT_EQ(0.25f, m_Shake.GetShakeTimer());
    Place();
    m_Shake.Update(0.25f, &m_Camera);
    EXPECT_TRUE(m_Shake.IsShaking());

    // The timer equals the duration: amount 0, no turn or offset, and the shake ends.
    Place();
    m_Shake.Update(0.25f, &m_Camera);
    Vector offset = Offset();
    EXPECT_NEAR(0.0f, Math::Magnitude(offset), 1e-6f);
    EXPECT_FALSE(m_Shake.IsShaking());
    EXPECT_EQ(Math::ZeroVector, m_Shake.GetTimer());

    Place();
    m_Shake.Update(0.25f, &m_Camera);
    EXPECT_TRUE(Unmoved());
}

TEST_F(CameraModifierTest, NoFarDistanceGivesAShakeThatMovesButNeverTurns)
{
    for (float farDistance : {0.0f, -10.0f, std::nanf("")})
    {
        SCOPED_TRACE(farDistance);
        // Stop keeps the phase, so the three rounds sample different points of the sine.
        m_Shake.Stop();
        m_Shake.Shake(kScale, kSpeed, farDistance, 1.0f);
        Place();
        m_Shake.Update(0.25f, &m_Camera);
        const Matrix& world = m_Camera.GetWorldMatrix();
        EXPECT_TRUE(world.GetLook().IsApproximatelyEqualTo(Math::ZVector, 1e-6f));
        EXPECT_TRUE(world.GetUp().IsApproximatelyEqualTo(Math::YVector, 1e-6f));
        EXPECT_GT(Math::Magnitude(Offset()), 0.1f);
    }
}

TEST_F(CameraModifierTest, ARestartKeepsThePhaseAndAZeroSpeedHoldsAFadingOffset)
{
    m_Shake.Shake(kScale, kSpeed, 100.0f, 1.0f);
    m_Shake.Update(0.25f, &m_Camera);
    Vector phase = m_Shake.GetTimer();
    // With 0.25 s the phase is about (7.5, 15, 22.5).
    EXPECT_EQ(kSpeed * 30.000002f * 0.25f, phase);

    m_Shake.Shake(kScale, Math::ZeroVector, 1e9f, 1.0f);
    EXPECT_EQ(0.0f, m_Shake.GetShakeTimer());
    EXPECT_EQ(phase, m_Shake.GetTimer());

    // With no speed the phase stays put: the offset is scale x sin(phase), faded by 1 - t^2.
    Vector s;
    Math::Sin(&s, phase);
    // The timer is 0, 0.25 and 0.5 at the three ticks, which gives 1, 0.9375 and 0.75.
    const float amounts[] = {1.0f, 1.0f - 0.25f * 0.25f, 1.0f - 0.5f * 0.5f};
    for (float amount : amounts)
    {
        SCOPED_TRACE(amount);
        Place();
        m_Shake.Update(0.25f, &m_Camera);
        EXPECT_EQ(phase, m_Shake.GetTimer());
        Vector expected = (kScale * amount) * s;
        Vector offset = Offset();
        EXPECT_NEAR(expected.GetX(), offset.GetX(), 1e-4f);
        EXPECT_NEAR(expected.GetY(), offset.GetY(), 1e-4f);
        EXPECT_NEAR(expected.GetZ(), offset.GetZ(), 1e-4f);
    }
}

TEST_F(CameraModifierTest, StopEndsTheShakeAndKeepsThePhase)
{
    m_Shake.Shake(kScale, kSpeed, 100.0f, 1.0f);
    m_Shake.Update(0.1f, &m_Camera);
    Vector phase = m_Shake.GetTimer();
    m_Shake.Stop();
    Place();
    m_Shake.Update(0.1f, &m_Camera);
    EXPECT_TRUE(Unmoved());
    EXPECT_EQ(phase, m_Shake.GetTimer());
}

TEST_F(CameraModifierTest, AShakeOfNoTimeStartsNothing)
{
    // NAN fails every ordered comparison, so it covers a duration check written the wrong way
    // round.
    const float times[] = {0.0f, -1.0f, NAN};
    for (float time : times)
    {
        SCOPED_TRACE(time);
        m_Shake.Shake(kScale, kSpeed, 100.0f, time);
        EXPECT_FALSE(m_Shake.IsShaking());
        Place();
        m_Shake.Update(0.1f, &m_Camera);
        EXPECT_TRUE(Unmoved());
    }
}

TEST_F(CameraModifierTest, TheNoiseShakeNeverMovesTheCameraAndNamesAreCut)
{
    PerlinCameraShake perlin("PerlinShake with a name longer than thirty-one");
    EXPECT_EQ(31u, std::strlen(perlin.GetName()));
    // No shake was started here, and a Stop between the two ticks must change nothing either.
    perlin.Update(0.1f, &m_Camera);
    perlin.Stop();
    perlin.Update(0.1f, &m_Camera);
    EXPECT_TRUE(Unmoved());
    EXPECT_STREQ("ScreenShake", m_Shake.GetName());
}
} // namespace
