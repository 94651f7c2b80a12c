/*
 * Evaluates a cubic Bezier curve at chosen values of t and compares the point and the unit tangent
 * with results worked out by hand. The curve is a symmetric arch whose ends and middle have simple
 * values; a second curve checks the W component.
 */
#include "Tools/Engine/Render/Particle.h"

#include "tests/Support/AssertCapture.h"

#include <gtest/gtest.h>

using Effects::CubicBezierSolver;

namespace
{
class CubicBezierSolverTest : public AssertCaptureTest
{
};

void ExpectNear(const Vector& actual, const Vector& expected)
{
    EXPECT_TRUE(actual.IsApproximatelyEqualTo(expected, 1e-6f))
        << actual.GetX() << ", " << actual.GetY() << ", " << actual.GetZ();
}
} // namespace

TEST_F(CubicBezierSolverTest, EndsAndMiddleOfTheCurve)
{
    const Vector p0(0.0f, 0.0f, 0.0f);
    const Vector p1(0.0f, 1.0f, 0.0f);
    const Vector p2(1.0f, 1.0f, 0.0f);
    Vector p3(1.0f, 0.0f, 0.0f);
    struct Case
    {
        float t;
        Vector point;
        Vector tangent;
    };
    // At t 0.5 the weights are 1/8, 3/8, 3/8, 1/8, so x = 3/8 + 1/8 = 0.5 and y = 3/8 + 3/8 =
    // 0.75. The slope there is (1.5, 0, 0), which has length 1 after normalising.
    const Case cases[] = {
        // The ends, leaving along P1 - P0 and arriving along P3 - P2.
        {0.0f, p0, Vector(0.0f, 1.0f, 0.0f)},
        {1.0f, p3, Vector(0.0f, -1.0f, 0.0f)},
        {0.5f, Vector(0.5f, 0.75f, 0.0f), Vector(1.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.t);
        // The start values match no expected result, so an output left unwritten fails.
        Vector point(9.0f, 9.0f, 9.0f);
        Vector tangent(9.0f, 9.0f, 9.0f);
        CubicBezierSolver(c.t, p0, p1, p2, p3, &point, &tangent);
        ExpectNear(point, c.point);
        ExpectNear(tangent, c.tangent);
        EXPECT_NEAR(Math::Magnitude(tangent), 1.0f, 1e-6f);
    }
    // The end point is read, not changed.
    EXPECT_EQ(p3, Vector(1.0f, 0.0f, 0.0f));
}

TEST_F(CubicBezierSolverTest, TheFourthComponentIsInterpolatedToo)
{
    Vector p3(3.0f, 0.0f, 0.0f, 8.0f);
    Vector point;
    Vector tangent;
    CubicBezierSolver(0.5f, Vector(0.0f, 0.0f, 0.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f, 0.0f),
                      Vector(2.0f, 0.0f, 0.0f, 0.0f), p3, &point, &tangent);
    // X is 3/8 + 6/8 + 3/8 = 1.5 and W is 8/8 = 1. Eighths are exact in a float, so exact
    // comparison works.
    EXPECT_EQ(point.GetX(), 1.5f);
    EXPECT_EQ(point.GetW(), 1.0f);
}
