/*
 * Checks the scalar Filter and the three-axis VectorFilter: an update moves the value towards its
 * target by the fraction dt / timeConstant, at most the whole way. The expected numbers are exact
 * in binary, so plain equality is enough.
 */
#include "Tools/Engine/Foundation/Filter.h"

#include "tests/Support/AssertCapture.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace
{
TEST_F(AssertCaptureTest, FilterMovesByTheStepOverTheTimeConstantAndLandsOnLongSteps)
{
    const struct
    {
        float timeConstant;
        float dt;
        float expected;
    } cases[] = {
        {0.5f, 0.25f, 5.0f},   // half way
        {0.5f, 2.0f, 10.0f},   // a step past the constant lands
        {0.0f, 0.01f, 10.0f},  // no smoothing rather than a divide by zero
        {-1.0f, 0.01f, 10.0f}, // likewise
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.timeConstant);
        // FLT_MAX as the difference clamp leaves the step unlimited. With constant 0.5 and dt
        // 0.25, half the distance from 0 to 10 gives 5.
        Filter filter(0.0f, c.timeConstant, FLT_MAX);
        EXPECT_EQ(c.expected, filter.Update(10.0f, c.dt));
        EXPECT_EQ(c.expected, filter.GetValue());
    }
}

TEST_F(AssertCaptureTest, FilterResetKeepsWhatIsGivenAsFloatMaxAndAssertsOnZero)
{
    Filter filter(1.0f, 0.3f, 5.0f);
    filter.Reset(2.0f, FLT_MAX, FLT_MAX);
    EXPECT_EQ(2.0f, filter.GetValue());
    EXPECT_EQ(0.3f, filter.GetTimeConstant());
    EXPECT_EQ(5.0f, filter.GetDiffClamp());
    filter.Reset(0.0f, 0.0f, 1.0f);
    ExpectAssert("Illegal timeConstant for filter class!");
    // The assert does not reject the zero; it is stored all the same.
    EXPECT_EQ(0.0f, filter.GetTimeConstant());
    EXPECT_EQ(1.0f, filter.GetDiffClamp());
}

TEST(VectorFilterTest, AxesFilterApartAndMixedConstantsReadAsMinusOne)
{
    VectorFilter common(Math::ZeroVector, 0.5f, FLT_MAX);
    EXPECT_EQ(0.5f, common.GetTimeConstant());
    VectorFilter mixed(Math::ZeroVector, Vector(0.5f, 1.0f, 0.25f), Vector(FLT_MAX, FLT_MAX, FLT_MAX));
    EXPECT_EQ(-1.0f, mixed.GetTimeConstant());
    // Each axis uses its own constant: 0.25 / 0.5, 0.25 / 1 and 0.25 / 0.25 of the way to 4 give
    // 2, 1 and 4.
    EXPECT_EQ(Vector(2.0f, 1.0f, 4.0f), mixed.Update(Vector(4.0f, 4.0f, 4.0f), 0.25f));
    mixed.SetTimeConstant(2.0f);
    EXPECT_EQ(2.0f, mixed.GetTimeConstant());
    mixed.SetTimeConstant(Vector(1.0f, 1.0f, 3.0f));
    // One differing axis is enough for -1.
    EXPECT_EQ(-1.0f, mixed.GetTimeConstant());
    mixed.Reset(Vector(1.0f, 2.0f, 3.0f), 1.0f, FLT_MAX);
    EXPECT_EQ(1.0f, mixed.GetTimeConstant());
    EXPECT_EQ(3.0f, mixed.ZFilter.GetValue());
}
} // namespace
