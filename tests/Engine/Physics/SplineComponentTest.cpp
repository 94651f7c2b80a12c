/*
 * Checks a component that keeps two splines: the original as it was given and a world copy derived
 * from it. SetWorldMatrix rebuilds the points of the world copy from the original, and Render
 * draws that copy. The component is set up either from a spline made in code or from serialized
 * level data, and Uninit releases both splines.
 */
#include "tests/Engine/Core/ObjectDataFixture.h"
#include "tests/Engine/Physics/PhysicsTestSupport.h"

#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Foundation/Spline.h"
#include "Tools/Engine/Physics/SplineComponent.h"

#include <cmath>

namespace
{
/// Three control points along z, 10 apart, with a bounding volume of its own.
Spline MakeSpline()
{
    Spline spline;
    // Nine entries make three control points, three entries to each. The integer division i / 3
    // gives z = 0, 0, 0, 10, 10, 10, 20, 20, 20, so the entries of a point coincide and the curve
    // is a straight line of length 20.
    spline.Initialize(9);
    Vector* pEntries = spline.GetWritableVertexData();
    for (int i = 0; i < 9; ++i)
        pEntries[i] = Vector(0.0f, 0.0f, 10.0f * static_cast<float>(i / 3));
    // Has to follow the writes above, because the distances are derived from the entries.
    spline.CalculateDistances();
    BoundingVolume bounds;
    bounds.SetDimensions(Vector(1.0f, 1.0f, 20.0f));
    // A depth of 20 centred on z = 10 spans the points from 0 to 20.
    bounds.m_Center = Vector(0.0f, 0.0f, 10.0f);
    spline.SetBoundingVolume(bounds);
    return spline;
}

// Compares control points, not raw entries. The count is asserted first so that points[k] cannot
// run past the list; a failed ASSERT leaves this helper, but the calling test goes on.
void ExpectPoints(const Spline& spline, const std::vector<Vector>& points)
{
    ASSERT_EQ(static_cast<int>(points.size()), spline.GetNumVertices());
    for (int k = 0; k < spline.GetNumVertices(); ++k)
    {
        SCOPED_TRACE(k);
        const Vector v = spline.GetVertex(k);
        EXPECT_NEAR(points[k].vector.x, v.vector.x, 1e-4f);
        EXPECT_NEAR(points[k].vector.y, v.vector.y, 1e-4f);
        EXPECT_NEAR(points[k].vector.z, v.vector.z, 1e-4f);
    }
}

class SplineComponentTest : public PhysicsTest
{
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        m_Owner.Init("Owner", false);
    }

    Entity m_Owner;
};

TEST_F(SplineComponentTest, CodeMadeComponentStartsWithAnUntransformedCopy)
{
    const Spline source = MakeSpline();
    SplineComponent component;
    component.Init(source, &m_Owner);
    EXPECT_STREQ("Spline", component.GetName());
    EXPECT_TRUE(component.GetState().IsEnabled());
    // They have to be separate objects, or placing one would move the other.
    ASSERT_NE(component.GetSpline(), component.GetOriginalSpline());
    ExpectPoints(*component.GetSpline(), {Vector(0, 0, 0), Vector(0, 0, 10), Vector(0, 0, 20)});
    EXPECT_EQ(20.0f, component.GetSpline()->GetSplineLength());

    component.Uninit();
    EXPECT_EQ(nullptr, component.GetSpline());
    EXPECT_EQ(nullptr, component.GetOriginalSpline());
    EXPECT_EQ(0u, component.GetState().GetBits());
}

// If placements accumulated, the first point would end at (100, 5, 0); starting from the original
// gives (0, 5, 0).
TEST_F(SplineComponentTest, EachPlacementStartsAgainFromTheSource)
{
    SplineComponent component;
    component.Init(MakeSpline(), &m_Owner);
    const Matrix first(Vector(100.0f, 0.0f, 0.0f));
    component.SetWorldMatrix(&first);
    const Matrix second(Vector(0.0f, 5.0f, 0.0f));
    component.SetWorldMatrix(&second);
    ExpectPoints(*component.GetSpline(), {Vector(0, 5, 0), Vector(0, 5, 10), Vector(0, 5, 20)});
    ExpectPoints(*component.GetOriginalSpline(), {Vector(0, 0, 0), Vector(0, 0, 10), Vector(0, 0, 20)});
    component.Uninit();
}

// Only the points go through the matrix. The last one moves from z = 20 to z = 40, yet length,
// depth and centre keep their source values, so they cannot be taken as world measurements after
// scaling.
TEST_F(SplineComponentTest, ScaledPlacementMovesPointsButKeepsDistancesAndBounds)
{
    SplineComponent component;
    component.Init(MakeSpline(), &m_Owner);
    Matrix scale;
    Math::Scale(&scale, Vector(2.0f, 2.0f, 2.0f));
    component.SetWorldMatrix(&scale);
    const Spline& world = *component.GetSpline();
    ExpectPoints(world, {Vector(0, 0, 0), Vector(0, 0, 20), Vector(0, 0, 40)});
    EXPECT_EQ(20.0f, world.GetSplineLength());
    EXPECT_EQ(20.0f, world.GetBoundingVolume().GetDepth());
    EXPECT_EQ(10.0f, world.GetBoundingVolume().m_Center.vector.z);
    component.Uninit();
}

TEST_F(SplineComponentTest, LevelDataReadsTheSplineAndPlacesItLocalFirst)
{
    SplineComponent bare, placed;
    for (SplineComponent* pComponent : {&bare, &placed})
    {
        FixtureStream fixture(pComponent == &bare ? "SplineComponentBare.bxml" : "SplineComponent.bxml");
        ASSERT_FALSE(fixture.IsEmpty());
        ObjectSerializer serializer;
        ASSERT_TRUE(serializer.Load(fixture.Get()));
        // Makes the component's data object current while Init reads its fields; the scope closes
        // at the end of each pass.
        SerializerScope scope("QN.Data.Level.SplineComponentData", &serializer);
        pComponent->Init(&serializer, &m_Owner);
    }
    // Without a "Spline" field both splines are empty.
    EXPECT_STREQ("SplineComponent", bare.GetName());
    EXPECT_EQ(0, bare.GetSpline()->GetNumVertices());
    EXPECT_EQ(0, bare.GetOriginalSpline()->GetNumVertices());

    // The local offset (0, 1, 0) applies before the owner's quarter turn about z, so the first
    // point leaves the y axis.
    ASSERT_EQ(2, placed.GetSpline()->GetNumVertices());
    // Applied in this order, the offset (0, 1, 0) is turned onto the x axis. The other order would
    // leave the point at (0, 1, 0).
    const Matrix world(Vector(0.0f, 0.0f, 1.0f), 1.5707964f);
    placed.SetWorldMatrix(&world);
    const Vector start = placed.GetSpline()->GetVertex(0);
    // The absolute value accepts a turn in either direction, since the test is about the order of
    // the matrices.
    EXPECT_NEAR(1.0f, std::fabs(start.vector.x), 1e-5f);
    EXPECT_NEAR(0.0f, start.vector.y, 1e-5f);
    bare.Uninit();
    placed.Uninit();
}

TEST_F(SplineComponentTest, RenderDrawsTheWorldCopyInItsOwnColour)
{
    DebugGraphics* pGraphics = DebugGraphics::Instance();
    pGraphics->Init();
    SplineComponent component;
    component.Init(MakeSpline(), &m_Owner);
    // A different colour is made current beforehand, so the expected one can only come from Render
    // setting its own.
    pGraphics->SetColor(Color::MakeARGB(255, 1, 2, 3));
    component.Render();
    const DebugGraphics::Graphics& drawn = pGraphics->GetGraphics(pGraphics->GetCurrentGraphicsIndex());
    // Guards the read of the first vertex below, which means nothing if Render drew no lines.
    ASSERT_GT(drawn.m_CurrentVertexIndex, 0);
    EXPECT_EQ(Color::MakeARGB(255, 200, 50, 50), drawn.m_pVertices[0].color);
    component.Uninit();
    // DebugGraphics is a shared instance, so what Init set up is undone here before other tests
    // use it.
    pGraphics->Uninit();
}
} // namespace
