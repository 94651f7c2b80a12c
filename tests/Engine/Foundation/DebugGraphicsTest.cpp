/*
 * Checks the debug line renderer by reading the vertices and images it stores, mostly without
 * drawing them. Shape calls append line segments of two vertices each to the current one of two
 * buffers, and whatever does not fit is dropped. SetupRenderEvent flips to the other buffer and
 * empties it, which the tests also use to start a new case from zero. PerformRenderEvent hands the
 * closed buffer to the display hooks, which the later tests replace with recording ones. The
 * renderer is a shared instance, so the fixture runs Init and Uninit around each test.
 */
#include "tests/Support/AssertCapture.h"

#include "Tools/Engine/Foundation/BoundingVolume.h"
#include "Tools/Engine/Foundation/DebugDisplayHooks.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Foundation/Spline.h"
#include "Tools/Engine/Wii/WiiDebugGraphics.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
const float kTolerance = 1e-4f;

// Compares each component on its own, so a failure names the axis that is off.
void ExpectPointNear(const Vector& actual, const Vector& expected)
{
    EXPECT_NEAR(actual.GetX(), expected.GetX(), kTolerance);
    EXPECT_NEAR(actual.GetY(), expected.GetY(), kTolerance);
    EXPECT_NEAR(actual.GetZ(), expected.GetZ(), kTolerance);
}

Matrix Translation(float x, float y, float z)
{
    return Matrix(Vector(x, y, z));
}
} // namespace

class DebugGraphicsTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        m_pGraphics = DebugGraphics::Instance();
        m_pGraphics->Init();
    }
    void TearDown() override
    {
        m_pGraphics->Uninit();
        // The hook table is global, so hooks installed by one test must not stay for the next.
        g_DebugDisplayHooks = DebugDisplayHooks();
        AssertCaptureTest::TearDown();
    }

    const DebugGraphics::Graphics& Current() const
    {
        // Looks the index up on each call, because SetupRenderEvent changes which buffer is
        // current; a kept reference would still point at the closed one.
        return m_pGraphics->GetGraphics(m_pGraphics->GetCurrentGraphicsIndex());
    }
    // A segment is two neighbouring vertices: segment n starts at vertex 2n and ends at 2n + 1.
    int Segments() const { return Current().m_CurrentVertexIndex / 2; }
    const Vector& Start(int segment) const { return Current().m_pVertices[2 * segment].position; }
    const Vector& End(int segment) const { return Current().m_pVertices[2 * segment + 1].position; }
    /// Fills the current buffer until only `room` vertices are left.
    void FillLeaving(int room)
    {
        // Each call adds two vertices, so the room must be even to be met exactly. It must not be
        // negative, and the renderer must be initialised: calls before Init are dropped, and the
        // loop would never end.
        while (DebugGraphics::MAX_VERTICES - Current().m_CurrentVertexIndex > room)
            m_pGraphics->RenderVector(Math::ZeroVector, Math::XVector);
    }

    DebugGraphics* m_pGraphics = nullptr;
};

TEST_F(DebugGraphicsTest, InitGivesEmptyBuffersAndOpaqueWhite)
{
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_NE(m_pGraphics->GetGraphics(i).m_pVertices, nullptr);
        EXPECT_NE(m_pGraphics->GetGraphics(i).m_pImages, nullptr);
        EXPECT_EQ(m_pGraphics->GetGraphics(i).m_CurrentVertexIndex, 0);
        EXPECT_EQ(m_pGraphics->GetGraphics(i).m_CurrentImageIndex, 0);
    }
    EXPECT_EQ(m_pGraphics->GetColor(), 0xFFFFFFFFu);
}

TEST_F(DebugGraphicsTest, SegmentCapacity)
{
    for (int i = 0; i < 8192; ++i)
        m_pGraphics->RenderVector(Math::ZeroVector, Math::XVector);
    // 8192 segments of two vertices fill the buffer exactly. The next one points along y, so the
    // check on the last segment also shows that nothing was overwritten.
    EXPECT_EQ(Current().m_CurrentVertexIndex, DebugGraphics::MAX_VERTICES);
    m_pGraphics->RenderVector(Math::ZeroVector, Math::YVector);
    EXPECT_EQ(Current().m_CurrentVertexIndex, DebugGraphics::MAX_VERTICES);
    ExpectPointNear(End(8191), Math::XVector);
}

TEST_F(DebugGraphicsTest, PartialCallsKeepTheLeadingSegments)
{
    const Vector points[5] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(2, 0, 0), Vector(3, 0, 0), Vector(4, 0, 0)};
    struct Case
    {
        const char* m_Name;
        // The room is counted in vertices, but the number added below in segments, so a room of 4
        // takes two segments.
        int m_Room;
        std::function<void(DebugGraphics*)> m_Draw;
        int m_Added;
    };
    // RenderVectors reads its points in pairs, so five points give two segments and the fifth is
    // left over. A loop is a strip plus one closing segment: room for 8 vertices takes the four of
    // the strip and drops the closing one. The huge grid would need about two billion lines, so it
    // must stop at the full buffer and not count its way through.
    const Case cases[] = {
        {"vectors, 5 points, all room", 100, [&](DebugGraphics* g) { g->RenderVectors(points, 5); }, 2},
        {"vectors, 5 points, room for 2", 2, [&](DebugGraphics* g) { g->RenderVectors(points, 5); }, 1},
        {"vectors, negative count", 100, [&](DebugGraphics* g) { g->RenderVectors(points, -3); }, 0},
        {"strip, room for 2 of 4", 4, [&](DebugGraphics* g) { g->RenderStrip(points, 5); }, 2},
        {"loop, room for the strip only", 8, [&](DebugGraphics* g) { g->RenderLoop(points, 5); }, 4},
        {"loop of nothing", 100, [&](DebugGraphics* g) { g->RenderLoop(points, 0); }, 0},
        {"box, room for 3 of 12", 6,
         [&](DebugGraphics* g) { g->RenderBox(Math::ZeroVector, Vector(1, 1, 1), nullptr); }, 3},
        {"grid, room for 1", 2,
         [&](DebugGraphics* g) { g->RenderGrid(1e9f, 1e9f, 1, 1, Math::ZeroVector, Math::YVector, Math::XVector); }, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Starts from an empty buffer, since the case before has left the current one nearly or
        // completely full.
        m_pGraphics->SetupRenderEvent();
        FillLeaving(c.m_Room);
        int before = Current().m_CurrentVertexIndex;
        c.m_Draw(m_pGraphics);
        EXPECT_EQ(Current().m_CurrentVertexIndex - before, 2 * c.m_Added);
        EXPECT_LE(Current().m_CurrentVertexIndex, DebugGraphics::MAX_VERTICES);
    }
    // The strip case above wrote points 0-1 and 1-2, no further.
    m_pGraphics->SetupRenderEvent();
    // The last two segments of the buffer take 0-1 and 1-2, so the very last vertex is points[2].
    FillLeaving(4);
    m_pGraphics->RenderStrip(points, 5);
    ExpectPointNear(End(DebugGraphics::MAX_VERTICES / 2 - 1), points[2]);
}

TEST_F(DebugGraphicsTest, ImageCapacity)
{
    for (int i = 0; i < 17; ++i)
        m_pGraphics->RenderTexture(i, 2 * i, 10, 20, nullptr);
    // The seventeenth image, with x = 16 and y = 32, is dropped, so the last slot still holds the
    // sixteenth, with 15 and 30.
    ASSERT_EQ(Current().m_CurrentImageIndex, 16);
    const DebugGraphicsImage& last = Current().m_pImages[15];
    EXPECT_EQ(last.x, 15);
    EXPECT_EQ(last.y, 30);
    EXPECT_EQ(last.width, 10);
    EXPECT_EQ(last.height, 20);
}

TEST_F(DebugGraphicsTest, SegmentCountPerShape)
{
    const Vector points[5] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(2, 0, 0), Vector(3, 0, 0), Vector(4, 0, 0)};
    const Matrix& I = Math::IdentityMatrix;
    const Vector& O = Math::ZeroVector;
    Spline spline;
    // Nine vertices make a spline of three points. The distances are calculated after the
    // positions are written, since they depend on them.
    spline.Initialize(9);
    for (int i = 0; i < 9; ++i)
        spline.GetWritableVertexData()[i] = Vector((float)i, 0.0f, 0.0f);
    spline.CalculateDistances();
    auto volume = [](ShapeType shape)
    {
        Volume v;
        // All shapes share the same three unequal dimensions, so only the shape type decides how
        // many segments are drawn. The value 7 in the table is cast to the type to get a shape the
        // renderer does not know.
        v.SetShape(shape);
        v.SetDimensions(Vector(2.0f, 4.0f, 6.0f));
        return v;
    };

    struct Case
    {
        const char* m_Name;
        std::function<void(DebugGraphics*)> m_Draw;
        // Written as a sum or product where the shape has parts, so that a failing count can be
        // traced to one of them.
        int m_Segments;
    };
    // Circles stop at 64 segments however many are asked for. A part arc has one segment fewer
    // than its share of the full circle: half a turn at 16 gives 7, a quarter at 8 gives 1, but a
    // full turn gives all 16. A sphere of 8 is two stacks of 8 circles with 8 segments each, 128
    // in all. A matrix is three arrows of 5. In the label, space and percent add nothing, and each
    // unprintable character adds one stroke.
    const Case cases[] = {
        {"vector", [&](DebugGraphics* g) { g->RenderVector(O, Math::XVector); }, 1},
        {"strip of 5", [&](DebugGraphics* g) { g->RenderStrip(points, 5); }, 4},
        {"loop of 5", [&](DebugGraphics* g) { g->RenderLoop(points, 5); }, 5},
        {"loop of 1", [&](DebugGraphics* g) { g->RenderLoop(points, 1); }, 1},
        {"circle of 16", [&](DebugGraphics* g) { g->RenderCircle(O, 1.0f, Math::YVector, 16); }, 16},
        {"circle of 100", [&](DebugGraphics* g) { g->RenderCircle(O, 1.0f, Math::YVector, 100); }, 64},
        {"circle of 0", [&](DebugGraphics* g) { g->RenderCircle(O, 1.0f, Math::YVector, 0); }, 0},
        {"matrix circle of 10", [&](DebugGraphics* g) { g->RenderCircle(1.0f, 10, I); }, 10},
        {"oval of 12", [&](DebugGraphics* g) { g->RenderOval(1.0f, 2.0f, 12, I); }, 12},
        {"arc pi/2 at 8",
         [&](DebugGraphics* g) { g->RenderArc(O, Math::YVector, Math::ZVector, 1, 0, Math::PI / 2, 8); }, 1},
        {"arc pi at 16", [&](DebugGraphics* g) { g->RenderArc(O, Math::YVector, Math::ZVector, 1, Math::PI, 0, 16); },
         7},
        {"arc 2pi at 16",
         [&](DebugGraphics* g) { g->RenderArc(O, Math::YVector, Math::ZVector, 1, 0, Math::TwoPI, 16); }, 16},
        {"square", [&](DebugGraphics* g) { g->RenderSquare(2, 4, false, I); }, 4},
        {"hatched square", [&](DebugGraphics* g) { g->RenderSquare(2, 4, true, I); }, 46},
        {"hatch", [&](DebugGraphics* g) { g->RenderHatch(O, Math::XVector, Math::YVector, Vector(1, 1, 0)); }, 46},
        {"sphere of 8", [&](DebugGraphics* g) { g->RenderSphere(O, 1.0f, 8); }, 128},
        {"box", [&](DebugGraphics* g) { g->RenderBox(O, Vector(1, 2, 3), &I); }, 12},
        {"arrow", [&](DebugGraphics* g) { g->RenderArrow(O, nullptr, nullptr, 1.0f, &I); }, 5},
        {"matrix", [&](DebugGraphics* g) { g->RenderMatrix(&I, 1.0f, 1, 2, 3); }, 15},
        {"cone of 8, quarter", [&](DebugGraphics* g) { g->RenderCone(1, 2, Math::PI / 4, 8, I); }, 8 * 3 + 5 * 8},
        {"cone of 16, half", [&](DebugGraphics* g) { g->RenderCone(1, 2, Math::PI / 2, 16, I); }, 16 * 7 + 5 * 16},
        {"spline of 3 points", [&](DebugGraphics* g) { g->RenderSpline(spline, I, 0.5f, 4); }, 2 * (2 * 32 + 1)},
        {"empty spline", [&](DebugGraphics* g) { g->RenderSpline(Spline(), I, 0.5f, 4); }, 0},
        {"cube volume", [&](DebugGraphics* g) { g->RenderVolume(volume(ShapeType_Cube), I); }, 12},
        {"box volume", [&](DebugGraphics* g) { g->RenderVolume(volume(ShapeType_Box), I); }, 12},
        {"sphere volume", [&](DebugGraphics* g) { g->RenderVolume(volume(ShapeType_Sphere), I); }, 16 * 30},
        {"capsule volume", [&](DebugGraphics* g) { g->RenderVolume(volume(ShapeType_Capsule), I); }, 2 * 72 + 12},
        {"cylinder volume", [&](DebugGraphics* g) { g->RenderVolume(volume(ShapeType_Cylinder), I); }, 2 * 30 + 20},
        {"unknown volume", [&](DebugGraphics* g) { g->RenderVolume(volume((ShapeType)7), I); }, 0},
        {"marker", [&](DebugGraphics* g) { g->RenderMarker(O, 1.0f); }, 3},
        {"grid 10 x 4 by 2", [&](DebugGraphics* g) { g->RenderGrid(10, 4, 2, 2, O, Math::YVector, Math::XVector); }, 9},
        {"grid of spacing 0", [&](DebugGraphics* g) { g->RenderGrid(10, 4, 0, 2, O, Math::YVector, Math::XVector); },
         0},
        {"label", [&](DebugGraphics* g) { g->RenderLabel(O, "A0-. %x", 1.0f); }, 5 + 5 + 1 + 1 + 2},
        {"label, unprintable", [&](DebugGraphics* g) { g->RenderLabel(O, "\x01\x7F\xFF", 1.0f); }, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        m_pGraphics->SetupRenderEvent();
        c.m_Draw(m_pGraphics);
        EXPECT_EQ(Segments(), c.m_Segments);
    }
}

TEST_F(DebugGraphicsTest, CirclePoints)
{
    // Around +Y the first point sits at angle -pi, behind the centre on z.
    m_pGraphics->RenderCircle(Vector(1, 2, 3), 2.0f, Math::YVector, 4);
    // With four steps the points lie a quarter turn apart: (1, 2, 1), (-1, 2, 3), (1, 2, 5), (3,
    // 2, 3). The closing segment is stored from the first point to the last, so segment 3 starts
    // where segment 0 does.
    ExpectPointNear(Start(0), Vector(1, 2, 1));
    ExpectPointNear(End(0), Vector(-1, 2, 3));
    ExpectPointNear(Start(3), Vector(1, 2, 1));
    ExpectPointNear(End(3), Vector(3, 2, 3));

    // Normals along either side of x use +Z as reference.
    for (float side : {1.0f, -1.0f})
    {
        SCOPED_TRACE(side);
        m_pGraphics->SetupRenderEvent();
        m_pGraphics->RenderCircle(Math::ZeroVector, 1.0f, Vector(side, 0, 0), 4);
        // A reference axis parallel to the normal would shrink the circle to its centre. The
        // radius of 1 and the x of 0 show that it is a real circle in the plane across the normal.
        ASSERT_EQ(Segments(), 4);
        EXPECT_NEAR(Start(0).GetX(), 0.0f, kTolerance);
        EXPECT_NEAR(Math::Magnitude(Start(0)), 1.0f, kTolerance);
    }

    m_pGraphics->SetupRenderEvent();
    m_pGraphics->RenderOval(2.0f, 1.0f, 4, Translation(0, 0, 5));
    // The first radius runs along x and the second along y. The oval starts on the y axis, and the
    // matrix moves it to z = 5.
    ExpectPointNear(Start(0), Vector(0, 1, 5));
    ExpectPointNear(End(0), Vector(2, 0, 5));
}

TEST_F(DebugGraphicsTest, ArcStartsAlongForward)
{
    m_pGraphics->RenderArc(Math::ZeroVector, Math::YVector, Math::ZVector, 2.0f, 0.0f, Math::PI / 2, 8);
    ASSERT_EQ(Segments(), 1);
    // A quarter turn at 8 is a single chord, from forward (z) to x, both scaled by the radius of
    // 2.
    ExpectPointNear(Start(0), Vector(0, 0, 2));
    ExpectPointNear(End(0), Vector(2, 0, 0));
}

TEST_F(DebugGraphicsTest, SquareHatchBoxAndMarkerPoints)
{
    m_pGraphics->RenderSquare(2.0f, 4.0f, false, Translation(0, 0, 1));
    // The sizes are full lengths, so 2 by 4 spans x from -1 to 1 and y from -2 to 2. The outline
    // starts at the upper left, goes right and then down.
    ExpectPointNear(Start(0), Vector(-1, 2, 1));
    ExpectPointNear(End(0), Vector(1, 2, 1));
    ExpectPointNear(End(1), Vector(1, -2, 1));

    m_pGraphics->SetupRenderEvent();
    const Vector a(0, 1, 0), b(1, 1, 0), c(0, 0, 0), d(1, 0, 0);
    m_pGraphics->RenderHatch(a, b, c, d);
    // Hatching starts at segment 4, after the four before it. Segments 4 to 24 grow from a point
    // at corner a to the diagonal b-c; 25 to 45 begin on that diagonal, in the other direction,
    // and shrink to a point at d. That makes 4 + 21 + 21 = 46.
    ExpectPointNear(Start(4), a);
    ExpectPointNear(End(4), a);
    ExpectPointNear(Start(24), b);
    ExpectPointNear(End(24), c);
    ExpectPointNear(Start(25), c);
    ExpectPointNear(End(25), b);
    ExpectPointNear(Start(45), d);
    ExpectPointNear(End(45), d);

    m_pGraphics->SetupRenderEvent();
    m_pGraphics->RenderBox(Vector(1, 0, 0), Vector(1, 2, 3), nullptr);
    // The box size is a half extent: centre (1, 0, 0) minus 1 and plus 1 gives x from 0 to 2,
    // while y reaches 2 and z reaches 3.
    ExpectPointNear(Start(0), Vector(0, 2, 3));
    ExpectPointNear(End(0), Vector(2, 2, 3));
    ExpectPointNear(End(11), Vector(0, -2, -3));
    Matrix quarter;
    // The quarter turn about y takes z to x and x to -z. The centre (0, 0, 1) becomes (1, 0, 0)
    // and moves to (11, 0, 0); the corner (-1, 2, 3) becomes (3, 2, 1). Applying the translation
    // to the corner as well would add the 10 twice.
    Math::RotationY(&quarter, Math::PI / 2);
    quarter.SetTranslation(Vector(10, 0, 0));
    m_pGraphics->SetupRenderEvent();
    m_pGraphics->RenderBox(Vector(0, 0, 1), Vector(1, 2, 3), &quarter);
    // The centre goes through the whole matrix, the corner (-1, 2, 3) through its rotation only.
    ExpectPointNear(Start(0), Vector(11, 2, 0) + Vector(3, 0, 1));

    m_pGraphics->SetupRenderEvent();
    m_pGraphics->RenderMarker(Vector(1, 2, 3), 2.0f);
    // A marker size is the full length of its lines, so a size of 2 reaches 1 to each side of the
    // centre. Segment 0 runs along x and segment 2 along z.
    ExpectPointNear(Start(0), Vector(0, 2, 3));
    ExpectPointNear(End(0), Vector(2, 2, 3));
    ExpectPointNear(Start(2), Vector(1, 2, 2));
    ExpectPointNear(End(2), Vector(1, 2, 4));
}

TEST_F(DebugGraphicsTest, SphereStartsWithAPointCircle)
{
    m_pGraphics->RenderSphere(Vector(1, 1, 1), 2.0f, 4);
    // The first circle lies at y = 1 - 2 = -1, where its radius is zero. It still stores its four
    // segments, so the second circle starts at segment 4 and the second stack at 4 x 4 = 16.
    ExpectPointNear(Start(0), Vector(1, -1, 1));
    ExpectPointNear(End(0), Vector(1, -1, 1));
    // The second circle of the y stack, one step (1.0) up, has radius sqrt(4 - 1).
    EXPECT_NEAR(Math::Magnitude(Start(4) - Vector(1, 0, 1)), std::sqrt(3.0f), kTolerance);
    // The z stack starts at the back.
    ExpectPointNear(Start(16), Vector(1, 1, -1));
}

TEST_F(DebugGraphicsTest, ArrowPoints)
{
    const Vector base(1, 1, 1);
    m_pGraphics->RenderArrow(base, &Math::XVector, &Math::YVector, 2.0f, nullptr);
    ASSERT_EQ(Segments(), 5);
    // The head is 0.15 of the length and opens at 30 degrees to each side. For a length of 2 it is
    // 0.3 long, so its strokes end at x = 3 - 0.3 = 2.7, about 0.17 away from the shaft.
    const float headRadius = 0.15f * std::tan(30.0f * 3.14159265f / 180.0f) * 2.0f;
    ExpectPointNear(Start(0), base);
    ExpectPointNear(End(0), Vector(3, 1, 1));
    // right = up x direction = -Z, not normalised.
    ExpectPointNear(Start(1), Vector(3, 1, 1));
    ExpectPointNear(End(1), Vector(2.7f, 1, 1 - headRadius));
    ExpectPointNear(End(2), Vector(2.7f, 1, 1 + headRadius));
    ExpectPointNear(End(3), Vector(2.7f, 1 + headRadius, 1));
    ExpectPointNear(End(4), Vector(2.7f, 1 - headRadius, 1));

    // With a matrix alone: along its look, from the base through the matrix.
    m_pGraphics->SetupRenderEvent();
    Matrix m = Translation(0, 5, 0);
    m_pGraphics->RenderArrow(base, nullptr, nullptr, 2.0f, &m);
    // The base (1, 1, 1) goes through the translation to (1, 6, 1). The matrix has no rotation, so
    // its look is +Z and the tip lies 2 further along z.
    ExpectPointNear(Start(0), Vector(1, 6, 1));
    ExpectPointNear(End(0), Vector(1, 6, 3));
}

TEST_F(DebugGraphicsTest, ArrowWithoutMatrixOrAxesAssertsAndDrawsAlongZ)
{
    // A direction without an up vector does not count as a pair. The call asserts, ignores the
    // direction along x and draws along z.
    m_pGraphics->RenderArrow(Vector(1, 2, 3), &Math::XVector, nullptr, 1.0f, nullptr);
    ExpectAssert("must be called with either a matrix or direction/up pair or both!");
    ASSERT_EQ(Segments(), 5);
    ExpectPointNear(End(0), Vector(1, 2, 4));
}

TEST_F(DebugGraphicsTest, ArrowConditionText)
{
    m_pGraphics->RenderArrow(Math::ZeroVector, nullptr, nullptr, 1.0f, nullptr);
    ASSERT_EQ(m_Asserts.GetRecords().size(), 1u);
    // Compares the whole condition text, spelling included, so rewording the assert in RenderArrow
    // breaks this test.
    EXPECT_EQ(m_Asserts.GetRecords()[0].m_Condition,
              "pMatrix || (pDirection && pUp) || (pMatrix && (pDirection && pUp))");
    // The record is read directly here and not taken by ExpectAssert, so the test removes it
    // itself.
    m_Asserts.Clear();
}

TEST_F(DebugGraphicsTest, MatrixDrawsThreeColouredAxesAndRestoresTheColour)
{
    m_pGraphics->SetColor(0x12345678);
    Matrix m = Translation(1, 0, 0);
    m_pGraphics->RenderMatrix(&m, 1.0f, 2.0f, 3.0f, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF);
    ASSERT_EQ(Segments(), 15);
    // Each axis is an arrow of 5 segments, or 10 vertices, so the three start at vertices 0, 10
    // and 20 and their shafts are segments 0, 5 and 10.
    EXPECT_EQ(Current().m_pVertices[0].color, 0xFFFF0000u);
    EXPECT_EQ(Current().m_pVertices[10].color, 0xFF00FF00u);
    EXPECT_EQ(Current().m_pVertices[20].color, 0xFF0000FFu);
    // The translation adds 1 to x throughout; the lengths 1, 2 and 3 differ so that swapped axes
    // would show.
    ExpectPointNear(End(0), Vector(2, 0, 0));
    ExpectPointNear(End(5), Vector(1, 2, 0));
    ExpectPointNear(End(10), Vector(1, 0, 3));
    EXPECT_EQ(m_pGraphics->GetColor(), 0x12345678u);
}

TEST_F(DebugGraphicsTest, ConeAndGridPoints)
{
    m_pGraphics->RenderCone(1.0f, 2.0f, Math::PI / 4, 8, Math::IdentityMatrix);
    // The angle is measured from the y axis, so at 45 degrees the rim has x = y = sqrt(0.5), about
    // 0.707. The first segment joins the inner radius 1 to the outer radius 2 along that slope.
    const float s = std::sqrt(0.5f);
    ExpectPointNear(Start(0), Vector(s, s, 0));
    ExpectPointNear(End(0), Vector(2 * s, 2 * s, 0));
    // The inner arc runs from the rim up to the axis.
    ExpectPointNear(Start(1), Vector(s, s, 0));
    ExpectPointNear(End(1), Vector(0, 1, 0));

    m_pGraphics->SetupRenderEvent();
    m_pGraphics->RenderGrid(10, 4, 2, 2, Math::ZeroVector, Math::YVector, Math::XVector);
    // A length of 10 at spacing 2 needs six lines, from x = 5 down to -5, and a width of 4 needs
    // three, from z = -2 to 2. Both edges are drawn, so the total is 9, and segment 6 is the first
    // of the second set.
    ExpectPointNear(Start(0), Vector(5, 0, 2));
    ExpectPointNear(End(0), Vector(5, 0, -2));
    ExpectPointNear(Start(5), Vector(-5, 0, 2));
    ExpectPointNear(Start(6), Vector(5, 0, -2));
    ExpectPointNear(End(6), Vector(-5, 0, -2));
    ExpectPointNear(End(8), Vector(-5, 0, 2));
}

TEST_F(DebugGraphicsTest, LabelStrokes)
{
    // Default axes: right +Z, up +Y. The space draws nothing but moves the cursor 0.75 x size.
    m_pGraphics->RenderLabel(Math::ZeroVector, ". A", 2.0f);
    ASSERT_EQ(Segments(), 1 + 5);
    // The dot is a stroke with equal ends, so its end is shifted a little, here by 0.2 up and 0.1
    // to the right, to leave something visible. The cursor moves 0.75 x 2 = 1.5 for each
    // character, so the A after the dot and the space starts at z = 3.
    ExpectPointNear(Start(0), Vector(0, 0, 0.5f));
    ExpectPointNear(End(0), Vector(0, 0.2f, 0.6f));
    ExpectPointNear(Start(1), Vector(0, 0, 3.0f));
    ExpectPointNear(End(1), Vector(0, 1.0f, 3.0f));

    // A matrix gives up = its up and right = up x look.
    m_pGraphics->SetupRenderEvent();
    m_pGraphics->RenderLabel(Vector(1, 0, 0), "-", 1.0f, &Math::IdentityMatrix);
    ASSERT_EQ(Segments(), 1);
    // The dash lies at half height. A character is half as wide as it is high, so at size 1 the
    // line ends 0.5 to the right of the start.
    ExpectPointNear(Start(0), Vector(1, 0.5f, 0));
    ExpectPointNear(End(0), Vector(1.5f, 0.5f, 0));

    m_pGraphics->SetupRenderEvent();
    const Vector right(1, 0, 0), up(0, 0, 1);
    // With no matrix the given axes are used, up before right in the argument list. The character
    // is outside the printable range, so the line along the bottom of its cell is drawn.
    m_pGraphics->RenderLabel(Math::ZeroVector, "\x80", 1.0f, nullptr, &up, &right);
    ASSERT_EQ(Segments(), 1);
    ExpectPointNear(Start(0), Vector(0, 0, 0));
    ExpectPointNear(End(0), Vector(0.5f, 0, 0));
}

TEST_F(DebugGraphicsTest, StrokeFont)
{
    for (int c = 0; c < 256; ++c)
    {
        SCOPED_TRACE(c);
        // The table has an entry for each of the 256 byte values, so a label can look up any
        // character without a range check.
        const DebugChar& glyph = DebugChars[c];
        ASSERT_LE(glyph.Count, 16);
        // Each stroke uses two indices, start and end, and each index picks one of 15 points of
        // the character cell.
        for (int i = 0; i < 2 * glyph.Count; ++i)
        {
            EXPECT_GE(glyph.LineIndices[i], 0);
            EXPECT_LT(glyph.LineIndices[i], 15);
        }
        if (c < 32 || c > 126)
        {
            // Characters outside 32 to 126 share one glyph, a single bottom line; the checks below
            // are for printable ones only.
            ASSERT_EQ(glyph.Count, 1);
            EXPECT_EQ(glyph.LineIndices[0], 12);
            EXPECT_EQ(glyph.LineIndices[1], 14);
            continue;
        }
        EXPECT_LE(glyph.Count, 8);
        if (c == ' ' || c == '%')
        {
            EXPECT_EQ(glyph.Count, 0);
        }
        else
        {
            EXPECT_GT(glyph.Count, 0);
        }
        if (c >= 'a' && c <= 'z')
        {
            // Lowercase letters must equal their capitals in the whole entry, count included, so a
            // change to one needs the same change to the other.
            EXPECT_EQ(std::memcmp(&glyph, &DebugChars[c - 'a' + 'A'], sizeof(DebugChar)), 0);
        }
    }
    // Pairs of start and end points, five strokes each. The comparison covers just these ten
    // entries and not the rest of the glyph.
    const int a[] = {12, 6, 6, 1, 1, 8, 8, 14, 6, 8};
    const int zero[] = {0, 2, 2, 14, 14, 12, 12, 0, 2, 12};
    EXPECT_EQ(std::memcmp(DebugChars['A'].LineIndices, a, sizeof(a)), 0);
    EXPECT_EQ(std::memcmp(DebugChars['0'].LineIndices, zero, sizeof(zero)), 0);
    EXPECT_EQ(DebugChars['.'].Count, 1);
    EXPECT_EQ(DebugChars['.'].LineIndices[0], 13);
    EXPECT_EQ(DebugChars['.'].LineIndices[1], 13);
    // The coordinates are fractions of the cell, with y counted from the bottom: point 14 is the
    // lower right corner and point 3 lies three quarters up.
    EXPECT_FLOAT_EQ(DebugCharX[14], 1.0f);
    EXPECT_FLOAT_EQ(DebugCharY[14], 0.0f);
    EXPECT_FLOAT_EQ(DebugCharY[3], 0.75f);
}

namespace
{
// Collects what the display hooks receive. A line draw replaces the positions and colours of the
// one before, while quads and handle requests add up until a test clears them.
struct DrawRecord
{
    std::vector<Vector> m_Positions;
    std::vector<unsigned char> m_Colors;
    std::vector<std::string> m_Quads;
    std::vector<std::string> m_Handles;
    int m_Released = 0;
};
DrawRecord* g_pRecord = nullptr;
// Made-up addresses that serve only as distinct values to compare; the hooks here never read
// through them.
ResourceHandle* const kMaterial = reinterpret_cast<ResourceHandle*>(0x1000);
ResourceHandle* const kTexture = reinterpret_cast<ResourceHandle*>(0x2000);

// The hooks capture nothing, so they find the record through the global pointer, which is set
// before they are installed.
void InstallRecordingHooks(DrawRecord* pRecord)
{
    g_pRecord = pRecord;
    g_DebugDisplayHooks.m_pGetResourceHandle = [](const char* id)
    {
        g_pRecord->m_Handles.push_back(id);
        return kMaterial;
    };
    g_DebugDisplayHooks.m_pReleaseResourceHandle = [](ResourceHandle* pHandle)
    {
        EXPECT_EQ(pHandle, kMaterial);
        ++g_pRecord->m_Released;
    };
    g_DebugDisplayHooks.m_pDrawLineList =
        [](ResourceHandle* pMaterial, const Vector* pPositions, const unsigned char* pColors, int count)
    {
        EXPECT_EQ(pMaterial, kMaterial);
        // Copies the data, with four colour bytes to each position, so that a test can check it
        // after the draw call has returned.
        g_pRecord->m_Positions.assign(pPositions, pPositions + count);
        g_pRecord->m_Colors.assign(pColors, pColors + 4 * count);
    };
    g_DebugDisplayHooks.m_pRenderQuad = [](int x, int y, int w, int h, unsigned int color, ResourceHandle* pTexture)
    {
        // The longest text is four numbers of 11 characters, 8 hex digits, 7 letters and the
        // spaces between, 64 in all, so 96 is enough.
        char text[96];
        std::snprintf(text, sizeof(text), "%d %d %d %d %08X %s", x, y, w, h, color,
                      pTexture == kTexture ? "texture" : "other");
        g_pRecord->m_Quads.push_back(text);
    };
}
} // namespace

TEST_F(DebugGraphicsTest, FlipClosesTheFilledBufferForDrawing)
{
    // SetUp has already run Init with the default hooks. The material is requested during Init, so
    // the renderer has to start again for the recording hooks to see it.
    m_pGraphics->Uninit();
    DrawRecord record;
    InstallRecordingHooks(&record);
    m_pGraphics->Init();
    EXPECT_EQ(record.m_Handles, std::vector<std::string>{"DebugGraphics.material"});

    const unsigned int first = m_pGraphics->GetCurrentGraphicsIndex();
    m_pGraphics->SetColor(0x80102030);
    m_pGraphics->RenderVector(Vector(1, 2, 3), Vector(4, 5, 6));
    m_pGraphics->RenderTexture(1, 2, 3, 4, kTexture);

    m_pGraphics->SetupRenderEvent();
    // There are two buffers, 0 and 1, so the exclusive or with 1 gives the other one.
    EXPECT_EQ(m_pGraphics->GetCurrentGraphicsIndex(), first ^ 1);
    EXPECT_EQ(Segments(), 0);
    // Goes into the new current buffer, so it must not appear in the draw that follows.
    m_pGraphics->RenderVector(Vector(7, 8, 9), Vector(0, 0, 0));

    // The frame being drawn shows the closed buffer only, colours reordered to red, green, blue, alpha.
    m_pGraphics->PerformRenderEvent();
    ASSERT_EQ(record.m_Positions.size(), 2u);
    ExpectPointNear(record.m_Positions[0], Vector(1, 2, 3));
    ExpectPointNear(record.m_Positions[1], Vector(4, 5, 6));
    // 0x80102030 holds alpha in its top byte, so it becomes 10 20 30 80, once for each end of the
    // segment. The quad stays opaque white, as images do not take the current colour.
    const std::vector<unsigned char> rgba = {0x10, 0x20, 0x30, 0x80, 0x10, 0x20, 0x30, 0x80};
    EXPECT_EQ(record.m_Colors, rgba);
    EXPECT_EQ(record.m_Quads, std::vector<std::string>{"1 2 3 4 FFFFFFFF texture"});
    EXPECT_EQ(m_pGraphics->GetGraphics(first).m_CurrentVertexIndex, 0);
    EXPECT_EQ(m_pGraphics->GetGraphics(first).m_CurrentImageIndex, 0);
    // Drawing empties the closed buffer only; the segment added after the flip is still waiting in
    // the current one.
    EXPECT_EQ(Segments(), 1);

    // Drawn once: a second render event of the same frame finds the closed buffer empty.
    record.m_Positions.clear();
    record.m_Quads.clear();
    m_pGraphics->PerformRenderEvent();
    EXPECT_TRUE(record.m_Positions.empty());
    EXPECT_TRUE(record.m_Quads.empty());

    // The next flip draws what was added after the first one, and empties the buffer it reuses.
    m_pGraphics->SetupRenderEvent();
    EXPECT_EQ(m_pGraphics->GetCurrentGraphicsIndex(), first);
    EXPECT_EQ(Segments(), 0);
    m_pGraphics->PerformRenderEvent();
    ASSERT_EQ(record.m_Positions.size(), 2u);
    ExpectPointNear(record.m_Positions[0], Vector(7, 8, 9));

    m_pGraphics->Uninit();
    // Just one release is counted, as the Uninit at the start ran before the recording hooks were
    // in place.
    EXPECT_EQ(record.m_Released, 1);
    m_pGraphics->Init();
}

TEST_F(DebugGraphicsTest, DrawingBeforeInitIsDropped)
{
    m_pGraphics->Uninit();
    m_pGraphics->RenderVector(Math::ZeroVector, Math::XVector);
    m_pGraphics->RenderTexture(0, 0, 1, 1, nullptr);
    m_pGraphics->PerformRenderEvent();
    // The buffer counters can still be read after Uninit, and must not have moved.
    EXPECT_EQ(Current().m_CurrentVertexIndex, 0);
    EXPECT_EQ(Current().m_CurrentImageIndex, 0);
    m_pGraphics->Init();
}
