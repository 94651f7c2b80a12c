/*
 * Exercises a path of control points with handles, read in three ways: by length along the
 * straight chords, as a Catmull-Rom curve through the control points, and as Bezier segments
 * shaped by the handles. The reverse lookups, from a position to a length fraction, vertex or
 * segment, are checked against the same path. Build writes the raw vectors and then computes the
 * distances on which the length fractions depend; moving the points later leaves these stale until
 * they are computed again. Most tests share a path with chords of 4, 4 and 8, so expected values
 * can be worked out by hand.
 */
#include "tests/Support/AssertCapture.h"

#include "Tools/Engine/Foundation/Spline.h"

#include <cmath>
#include <vector>

namespace
{
// Compares w as well, so callers must give the expected w. A tolerance of 0 asks for exact
// equality.
void ExpectVectorNear(const Vector& actual, const Vector& expected, float tolerance)
{
    EXPECT_NEAR(actual.GetX(), expected.GetX(), tolerance);
    EXPECT_NEAR(actual.GetY(), expected.GetY(), tolerance);
    EXPECT_NEAR(actual.GetZ(), expected.GetZ(), tolerance);
    EXPECT_NEAR(actual.GetW(), expected.GetW(), tolerance);
}

// Control points as the editor exports them: each with an incoming and an outgoing handle, here
// offset along y so that a Bezier segment differs from the chord.
void Build(Spline* spline, const std::vector<Vector>& points, float handle = 1.0f)
{
    // The size is in raw vectors, three to a control point: 4 points need 12.
    spline->Initialize((int)points.size() * 3);
    Vector* entries = spline->GetWritableVertexData();
    for (size_t k = 0; k < points.size(); ++k)
    {
        // Control point k owns entries 3k to 3k + 2: incoming handle, the point itself, outgoing
        // handle. Point 1 is thus entry 4, with its handles at 3 and 5.
        entries[3 * k] = points[k] - Vector(0.0f, handle, 0.0f);
        entries[3 * k + 1] = points[k];
        entries[3 * k + 2] = points[k] + Vector(0.0f, handle, 0.0f);
    }
    // Must come after the loop, because the distances are derived from the points just written.
    spline->CalculateDistances();
}

// Chords of 4, 4 and 8: every control point sits on an exact length fraction.
const std::vector<Vector> kPath = {Vector(0.0f, 0.0f, 0.0f, 1.0f), Vector(4.0f, 0.0f, 0.0f, 1.0f),
                                   Vector(4.0f, 4.0f, 0.0f, 1.0f), Vector(4.0f, 4.0f, 8.0f, 1.0f)};
} // namespace

class SplineTest : public AssertCaptureTest
{
protected:
    void SetUp() override { Build(&m_Path, kPath); }
    Spline m_Path;
};

TEST_F(SplineTest, DistancesFollowTheChords)
{
    // Vertices are control points, while the data size counts raw vectors with the handles. The
    // length is the chord sum 4 + 4 + 8, which the handles do not affect.
    EXPECT_EQ(m_Path.GetNumVertices(), 4);
    EXPECT_EQ(m_Path.GetVertexDataSize(), 12);
    EXPECT_EQ(m_Path.GetSplineLength(), 16.0f);
    EXPECT_EQ(m_Path.GetVertex(2), kPath[2]);
    Vector out;
    m_Path.GetVertex(3, &out);
    EXPECT_EQ(out, kPath[3]);

    Spline two;
    // The chord is (3, 4, 0), so its length is 5.
    Build(&two, {Vector(1.0f, 1.0f, 1.0f), Vector(4.0f, 5.0f, 1.0f)});
    EXPECT_FLOAT_EQ(two.GetSplineLength(), 5.0f);
    EXPECT_EQ(two.GetTValue(Vector(4.0f, 5.0f, 1.0f)), 1.0f);
}

TEST_F(SplineTest, PointAtLengthFraction)
{
    struct Case
    {
        // Fraction of the whole length of 16, not of the number of segments. For 0.375 the
        // distance is 6: past the first chord of 4 and 2 into the second, giving (4, 2, 0). For
        // 0.75 it is 12, which is 4 into the last chord.
        float u;
        Vector expected;
    };
    const Case cases[] = {
        {0.0f, kPath[0]},
        {0.125f, Vector(2.0f, 0.0f, 0.0f, 1.0f)},
        {0.25f, kPath[1]},
        {0.375f, Vector(4.0f, 2.0f, 0.0f, 1.0f)},
        {0.5f, kPath[2]},
        {0.75f, Vector(4.0f, 4.0f, 4.0f, 1.0f)},
        {1.0f, kPath[3]},
        // Outside [0, 1] the fraction is clamped.
        {-0.5f, kPath[0]},
        {1.5f, kPath[3]},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.u);
        // Nines in every component, w included, so that one left unwritten shows up.
        Vector out(9.0f, 9.0f, 9.0f, 9.0f);
        m_Path.GetPointSpline(c.u, &out);
        ExpectVectorNear(out, c.expected, 0.0f);
        // The Catmull-Rom curve passes through the control points too.
        if (c.u == 0.25f || c.u == 0.5f || c.u == 1.0f || c.u == 0.0f)
        {
            m_Path.InterpolatePointSpline(c.u, &out);
            ExpectVectorNear(out, c.expected, 1e-6f);
        }
    }
}

TEST_F(SplineTest, CatmullRomThroughControlPoints)
{
    // The curve runs from p1 at t = 0 to p2 at t = 1; p0 and p3 only shape it.
    const Vector p0(0.0f, 0.0f, 0.0f), p1(1.0f, 0.0f, 0.0f), p2(2.0f, 1.0f, 0.0f), p3(2.0f, 3.0f, 0.0f);
    struct Case
    {
        float t;
        Vector expected;
    };
    // At t = 0.5 the weights are -1/16, 9/16, 9/16 and -1/16. That gives x = (9 + 18 - 2) / 16 =
    // 1.5625 and y = (9 - 3) / 16 = 0.375.
    const Case cases[] = {{0.0f, p1}, {1.0f, p2}, {0.5f, Vector(1.5625f, 0.375f, 0.0f)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.t);
        ExpectVectorNear(Spline::SplineInterpolatePoint(c.t, p0, p1, p2, p3), c.expected, 1e-6f);
    }

    // Collinear, evenly spaced points with reflected ends give the straight chord.
    Spline line;
    // The missing neighbours are mirrored to x = -4 and x = 8, so the four points are evenly
    // spaced and a fraction of 0.25 lands on x = 1.
    Build(&line, {Vector(0.0f, 0.0f, 0.0f), Vector(4.0f, 0.0f, 0.0f)});
    for (float u : {0.25f, 0.5f, 0.8f})
    {
        Vector out;
        line.InterpolatePointSpline(u, &out);
        ExpectVectorNear(out, Vector(4.0f * u, 0.0f, 0.0f), 1e-6f);
    }

    // On the middle segment the neighbours bend the curve off the chord, towards the outside.
    Vector middle;
    // Distance 6 is the middle of segment 1, so the same weights apply to all four control points:
    // x = (36 + 36 - 4) / 16 = 4.25, y = (36 - 4) / 16 = 2 and z = -8 / 16 = -0.5.
    m_Path.InterpolatePointSpline(0.375f, &middle);
    EXPECT_NEAR(middle.GetY(), 2.0f, 1e-6f);
    EXPECT_GT(middle.GetX(), 4.0f);
    EXPECT_LT(middle.GetZ(), 0.0f);
}

TEST_F(SplineTest, BezierSegmentUsesTheHandles)
{
    struct Case
    {
        // Position within the segment, from 0 to 1. At 0.25 the y values 0, 1, 3 and 4 are
        // weighted 27/64, 27/64, 9/64 and 1/64, which gives 58/64 = 0.90625, where the chord would
        // give 1.
        float t;
        Vector expected;
    };
    // Segment 1: (4,0,0) out-handle (4,1,0), in-handle (4,3,0), (4,4,0).
    const Case cases[] = {{0.0f, Vector(4.0f, 0.0f, 0.0f, 7.0f)},
                          {1.0f, Vector(4.0f, 4.0f, 0.0f, 7.0f)},
                          {0.5f, Vector(4.0f, 2.0f, 0.0f, 7.0f)},
                          {0.25f, Vector(4.0f, 0.90625f, 0.0f, 7.0f)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.t);
        // The 7 in w must survive: the call writes x, y and z and leaves w to the caller.
        Vector out(0.0f, 0.0f, 0.0f, 7.0f);
        m_Path.InterpolatePointSegment(1, c.t, &out);
        ExpectVectorNear(out, c.expected, 1e-6f);
    }
    // Segment 0 leaves along its outgoing handle (+y) and arrives along the next incoming one (-y).
    Vector out(0.0f, 0.0f, 0.0f, 0.0f);
    // The y values are 0, 1, -1 and 0, so y = 27/64 - 9/64 = 0.28125; x = 4 * (9/64 + 1/64) =
    // 0.625.
    m_Path.InterpolatePointSegment(0, 0.25f, &out);
    ExpectVectorNear(out, Vector(0.625f, 0.28125f, 0.0f, 0.0f), 1e-6f);
    // Halfway along, the opposite handle offsets cancel out, so the result is the middle of the
    // chord.
    m_Path.InterpolatePointSegment(2, 0.5f, &out);
    ExpectVectorNear(out, Vector(4.0f, 4.0f, 4.0f, 0.0f), 1e-6f);

    // Four control points make segments 0 to 2. Index 3 asserts and leaves the previous result in
    // place.
    m_Path.InterpolatePointSegment(3, 0.5f, &out);
    ExpectAssert("out of range");
    ExpectVectorNear(out, Vector(4.0f, 4.0f, 4.0f, 0.0f), 0.0f);
}

TEST_F(SplineTest, TValueInvertsThePointLookup)
{
    struct Case
    {
        // The point is projected onto the nearest chord, and the distance up to there is divided
        // by 16. (7, 1, 0) meets the second chord at y = 1, so (4 + 1) / 16 = 0.3125. Points
        // beyond either end give 0 or 1.
        Vector p;
        float expected;
    };
    const Case cases[] = {
        {kPath[0], 0.0f},
        {kPath[1], 0.25f},
        {kPath[2], 0.5f},
        {kPath[3], 1.0f},
        {Vector(2.0f, -3.0f, 0.0f), 0.125f},
        {Vector(4.0f, 4.0f, 20.0f), 1.0f},
        {Vector(-5.0f, 0.0f, 0.0f), 0.0f},
        {Vector(7.0f, 1.0f, 0.0f), 0.3125f},
        {Vector(4.0f, 4.0f, 2.0f), 0.625f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        EXPECT_NEAR(m_Path.GetTValue(c.p), c.expected, 1e-6f);
    }
    // The round trip holds because the chords of this path touch only at shared ends. On a path
    // that crosses itself one position would have two fractions.
    for (float u : {0.1f, 0.3f, 0.55f, 0.9f})
    {
        Vector point;
        m_Path.GetPointSpline(u, &point);
        EXPECT_NEAR(m_Path.GetTValue(point), u, 1e-6f) << u;
    }
}

TEST_F(SplineTest, ClosestVertexAndSegment)
{
    struct Case
    {
        Vector p;
        // Nearest vertex and nearest segment are separate answers: (5, 3, 0) is closest to control
        // point 2, but its closest segment is 1, the one ending there.
        int vertex;
        int segment;
        Vector point;
        // Squared, so (5, -1, 0) against (4, 0, 0) gives 1 + 1 = 2.
        float distanceSquared;
    };
    const Case cases[] = {
        {Vector(1.0f, -1.0f, 0.0f), 0, 0, Vector(1.0f, 0.0f, 0.0f, 1.0f), 1.0f},
        {Vector(5.0f, 3.0f, 0.0f), 2, 1, Vector(4.0f, 3.0f, 0.0f, 1.0f), 1.0f},
        {Vector(4.0f, 4.0f, 7.0f), 3, 2, Vector(4.0f, 4.0f, 7.0f, 1.0f), 0.0f},
        // Equidistant from control points 0 and 1: the first wins.
        {Vector(2.0f, 0.0f, 0.0f), 0, 0, Vector(2.0f, 0.0f, 0.0f, 1.0f), 0.0f},
        // Equidistant from segments 0 and 1 (their shared end): the earlier wins.
        {Vector(5.0f, -1.0f, 0.0f), 1, 0, Vector(4.0f, 0.0f, 0.0f, 1.0f), 2.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.p.GetX());
        EXPECT_EQ(m_Path.GetClosestVertexIndex(c.p), c.vertex);
        Vector point;
        int segment = -1;
        float distanceSquared = -1.0f;
        m_Path.GetClosestSegment(c.p, &point, &segment, &distanceSquared);
        EXPECT_EQ(segment, c.segment);
        ExpectVectorNear(point, c.point, 1e-6f);
        EXPECT_NEAR(distanceSquared, c.distanceSquared, 1e-5f);
        Vector closest;
        // The last output may be null when the caller has no use for it. The point has to equal
        // the one from GetClosestSegment exactly.
        m_Path.GetClosestPoint(c.p, &closest, nullptr);
        EXPECT_EQ(closest, point);
    }
}

TEST_F(SplineTest, AssignmentReusesLargeEnoughStorage)
{
    Spline small;
    Build(&small, {Vector(1.0f, 0.0f, 0.0f), Vector(1.0f, 2.0f, 0.0f)});
    BoundingVolume bounds;
    bounds.SetShape(ShapeType_Sphere);
    bounds.m_Center = Vector(1.0f, 1.0f, 0.0f);
    // Set so that the assignments below can show that the bounds travel with the points.
    small.SetBoundingVolume(bounds);

    // From a smaller spline: same storage, the other's count.
    Spline copy;
    copy = m_Path;
    // Room for 12 vectors by now. Assigning 6 must keep this address, while the reported size
    // drops to 6.
    const Vector* storage = copy.GetWritableVertexData();
    copy = small;
    EXPECT_EQ(copy.GetWritableVertexData(), storage);
    EXPECT_EQ(copy.GetVertexDataSize(), 6);
    EXPECT_EQ(copy.GetNumVertices(), 2);
    EXPECT_EQ(copy.GetSplineLength(), 2.0f);
    EXPECT_EQ(copy.GetBoundingVolume().GetShape(), ShapeType_Sphere);
    EXPECT_EQ(copy.GetBoundingVolume().m_Center, Vector(1.0f, 1.0f, 0.0f));
    // Halfway along a path of length 2, which comes out right only if the distances were copied
    // too.
    EXPECT_NEAR(copy.GetTValue(Vector(1.0f, 1.0f, 0.0f)), 0.5f, 1e-6f);

    // From a larger spline: grows and copies everything.
    copy = m_Path;
    EXPECT_EQ(copy.GetVertexDataSize(), 12);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(copy.GetVertex(k), m_Path.GetVertex(k));
    EXPECT_NEAR(copy.GetTValue(kPath[2]), 0.5f, 1e-6f);

    Spline copied(small);
    EXPECT_EQ(copied.GetVertex(1), small.GetVertex(1));
    Spline& self = copied;
    // Self-assignment has to keep the points; releasing or clearing the storage before copying
    // would lose them.
    copied = self;
    EXPECT_EQ(copied.GetVertex(1), small.GetVertex(1));
}

TEST_F(SplineTest, TransformMovesHandlesAndKeepsDistances)
{
    Matrix m;
    Math::Scale(&m, Vector(2.0f, 2.0f, 2.0f));
    m.SetTranslation(Vector(0.0f, 0.0f, 10.0f));
    Spline world;
    world = m_Path;
    // Applies to all raw vectors: entry 5, the outgoing handle of point 1, goes from (4, 1, 0) to
    // (8, 2, 10). The stored distances are not touched, so after a scaling the caller has to run
    // CalculateDistances, which here doubles 16 to 32.
    world.Transform(m);
    EXPECT_EQ(world.GetVertex(1), Vector(8.0f, 0.0f, 10.0f, 1.0f));
    EXPECT_EQ(world.GetWritableVertexData()[5], Vector(8.0f, 2.0f, 10.0f, 1.0f));
    EXPECT_EQ(world.GetSplineLength(), 16.0f);
    world.CalculateDistances();
    EXPECT_EQ(world.GetSplineLength(), 32.0f);
}

TEST_F(SplineTest, DegenerateSplinesHaveDefinedResults)
{
    Spline empty;
    Vector out(9.0f, 9.0f, 9.0f, 9.0f);
    // With no points both lookups leave the output as it was, so a caller must give it a usable
    // value beforehand.
    empty.GetPointSpline(0.5f, &out);
    empty.InterpolatePointSpline(0.5f, &out);
    EXPECT_EQ(out, Vector(9.0f, 9.0f, 9.0f, 9.0f));
    // Index 0 is returned even though there is no vertex 0, so it does not prove that one exists.
    EXPECT_EQ(empty.GetClosestVertexIndex(Vector(1.0f, 1.0f, 1.0f)), 0);
    EXPECT_EQ(empty.GetTValue(Vector(1.0f, 1.0f, 1.0f)), 0.0f);
    int segment = 5;
    float distanceSquared = 0.0f;
    empty.GetClosestSegment(Vector(1.0f, 1.0f, 1.0f), &out, &segment, &distanceSquared);
    EXPECT_EQ(segment, 0);
    // The largest float stands for no segment found; the segment index is set to 0 all the same.
    EXPECT_EQ(distanceSquared, 3.40282347e38f);
    EXPECT_EQ(out, Vector(9.0f, 9.0f, 9.0f, 9.0f));

    Spline single;
    // One point has no chord and length 0, so any fraction gives the point itself.
    Build(&single, {Vector(3.0f, 2.0f, 1.0f)});
    EXPECT_EQ(single.GetSplineLength(), 0.0f);
    single.GetPointSpline(0.7f, &out);
    EXPECT_EQ(out, Vector(3.0f, 2.0f, 1.0f));
    single.InterpolatePointSpline(0.7f, &out);
    EXPECT_EQ(out, Vector(3.0f, 2.0f, 1.0f));

    // Coincident control points make chords of length 0: no division by it.
    Spline stacked;
    Build(&stacked, {Vector(1.0f, 1.0f, 1.0f), Vector(1.0f, 1.0f, 1.0f), Vector(1.0f, 1.0f, 1.0f)});
    stacked.GetPointSpline(0.5f, &out);
    EXPECT_EQ(out, Vector(1.0f, 1.0f, 1.0f));
    stacked.InterpolatePointSpline(0.5f, &out);
    EXPECT_EQ(out, Vector(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(stacked.GetTValue(Vector(0.0f, 0.0f, 0.0f)), 0.0f);

    // One past the last index, 3: asserts and returns the zero vector.
    EXPECT_EQ(m_Path.GetVertex(4), Math::ZeroVector);
    ExpectAssert("out of range");
}
