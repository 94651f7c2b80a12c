// Ray casts, shape phantoms and the collectors.
#include "tests/Platform/Havok/HavokPhysicsTestKit.h"

#include "Platform/Havok/Physics/hkpMeshShapes.h"
#include "Platform/Havok/Physics/hkpMoppBvTreeShape.h"
#include "Platform/Havok/Physics/hkpShapePhantom.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using HavokQueryTest = HavokKitTest;

hkTransform At(hkReal x, hkReal y, hkReal z)
{
    hkTransform t;
    t.setIdentity();
    t.m_translation = Vec(x, y, z);
    return t;
}

// Returns a borrowed pointer, since the world holds the filter from here on. Tests use it to
// switch layer pairs between queries, and the next query must obey the change.
hkpGroupFilter* InstallFilter(hkpWorld* world)
{
    hkpGroupFilter* filter = new hkpGroupFilter();
    world->setCollisionFilter(filter);
    filter->removeReference();
    return filter;
}

// Phantoms a test made, added to the world (which then holds them).
hkpShapePhantom* AddPhantom(hkpWorld* world, hkpShapePhantom* phantom)
{
    world->addPhantom(phantom);
    phantom->removeReference();
    return phantom;
}

// Each call starts from a fresh output, so an earlier hit cannot shorten the ray. A miss comes
// back with no hit and a fraction of 1.
hkpWorldRayCastOutput Cast(const hkpWorld* world, hkVector4 from, hkVector4 to, int layer)
{
    hkpWorldRayCastInput input;
    input.m_from = from;
    input.m_to = to;
    input.m_filterInfo = hkpGroupFilter::calcFilterInfo(layer);
    hkpWorldRayCastOutput output;
    world->castRay(input, output);
    return output;
}

TEST_F(HavokQueryTest, RaysFindTheClosestHitTheFilterAllows)
{
    hkpWorld* world = MakeWorld();
    hkpGroupFilter* filter = InstallFilter(world);
    // Two unit boxes (outer half extent 0.5) on the x axis at 5 and 10, on layers 2 and 3, made far
    // one first.
    hkpRigidBody* far = AddBody(
        world, MakeBody(new hkpBoxShape(Vec(0.45f, 0.45f, 0.45f)), Vec(10, 0, 0), hkpMotion::MOTION_FIXED, 0.0f, 3));
    hkpRigidBody* near = AddBody(
        world, MakeBody(new hkpBoxShape(Vec(0.45f, 0.45f, 0.45f)), Vec(5, 0, 0), hkpMotion::MOTION_FIXED, 0.0f, 2));
    // The near box's face is at 5 - 0.5 = 4.5 and the ray is 20 long, so the fraction is 0.225.
    // The normal points back along the ray.
    hkpWorldRayCastOutput out = Cast(world, Vec(0, 0, 0), Vec(20, 0, 0), 1);
    ASSERT_TRUE(out.hasHit());
    EXPECT_EQ(near->getCollidable(), out.m_rootCollidable);
    EXPECT_NEAR(4.5f / 20.0f, out.m_hitFraction, 1e-4f);
    EXPECT_NEAR(-1.0f, out.m_normal(0), 1e-4f);
    EXPECT_EQ(hkpWorldObject::BROAD_PHASE_ENTITY, out.m_rootCollidable->getType());

    // Hides the near box from rays on layer 1. The same ray now passes through it and stops at the
    // far box, at 10 - 0.5 = 9.5.
    filter->disableCollisionsBetween(1, 2);
    out = Cast(world, Vec(0, 0, 0), Vec(20, 0, 0), 1);
    EXPECT_EQ(far->getCollidable(), out.m_rootCollidable);
    EXPECT_NEAR(9.5f / 20.0f, out.m_hitFraction, 1e-4f);

    // An output that holds a nearer hit keeps it; a miss leaves the output untouched.
    hkpWorldRayCastInput input;
    input.m_from = Vec(0, 0, 0);
    input.m_to = Vec(20, 0, 0);
    input.m_filterInfo = hkpGroupFilter::calcFilterInfo(1);
    hkpWorldRayCastOutput held;
    // A fraction of 0.1 stands for x = 2, in front of both boxes. The far box at 0.475 is farther
    // away, so neither the fraction nor the collidable may be replaced.
    held.m_hitFraction = 0.1f;
    held.m_rootCollidable = near->getCollidable();
    world->castRay(input, held);
    EXPECT_EQ(0.1f, held.m_hitFraction);
    EXPECT_EQ(near->getCollidable(), held.m_rootCollidable);
    hkpWorldRayCastOutput miss = Cast(world, Vec(0, 5, 0), Vec(20, 5, 0), 1);
    EXPECT_FALSE(miss.hasHit());
    EXPECT_EQ(1.0f, miss.m_hitFraction);

    // A body moved between steps is found where it stands now.
    near->setPosition(Vec(5, 5, 0));
    // Cast on layer 4 because the pair of layers 1 and 2 is still disabled and would hide the
    // moved box.
    out = Cast(world, Vec(0, 5, 0), Vec(20, 5, 0), 4);
    EXPECT_EQ(near->getCollidable(), out.m_rootCollidable);
    world->removeReference();
}

TEST_F(HavokQueryTest, RaysReportPhantomsAsSuchAndMeshTrianglesByKey)
{
    hkpWorld* world = MakeWorld();
    InstallFilter(world);
    hkpShape* sphere = new hkpSphereShape(1.0f);
    // The sphere's surface is at z = 5 - 1 = 4 on a ray 10 long, hence the fraction of 0.4.
    hkpShapePhantom* phantom =
        AddPhantom(world, new hkpCachingShapePhantom(sphere, At(0, 0, 5), hkpGroupFilter::calcFilterInfo(4)));
    sphere->removeReference();
    hkpWorldRayCastOutput out = Cast(world, Vec(0, 0, 0), Vec(0, 0, 10), 1);
    ASSERT_TRUE(out.hasHit());
    EXPECT_EQ(hkpWorldObject::BROAD_PHASE_PHANTOM, out.m_rootCollidable->getType());
    EXPECT_EQ(phantom, out.m_rootCollidable->getOwner());
    EXPECT_NEAR(0.4f, out.m_hitFraction, 1e-3f);

    // With a radius of 0 the triangles lie exactly at y = -2, halfway down the ray of length 4
    // cast below.
    hkpSimpleMeshShape* mesh = new hkpSimpleMeshShape(0.0f);
    mesh->m_vertices.pushBack(Vec(-1, -2, -1));
    mesh->m_vertices.pushBack(Vec(1, -2, -1));
    mesh->m_vertices.pushBack(Vec(0, -2, 1));
    mesh->m_vertices.pushBack(Vec(5, -2, 0));
    // The two triangles share the edge between vertices 1 and 2. At z = 0 the first ends at x =
    // 0.5 and the second runs from there to x = 5, so the ray at x = 2 can meet just the second,
    // whose key is 1.
    mesh->m_triangles.pushBack(hkpSimpleMeshShape::Triangle{0, 1, 2, 0});
    mesh->m_triangles.pushBack(hkpSimpleMeshShape::Triangle{1, 3, 2, 0});
    hkpMoppCode* code = hkpMoppUtility::buildCode(mesh, hkpMoppCompilerInput());
    hkpMoppBvTreeShape* tree = new hkpMoppBvTreeShape(mesh, code);
    // The tree keeps what it needs of the code and the mesh, so the test gives up both creation
    // references here; the tree's own passes to MakeBody.
    code->removeReference();
    mesh->removeReference();
    hkpRigidBody* floor = AddBody(world, MakeBody(tree, Vec(0, 0, 0), hkpMotion::MOTION_FIXED, 0.0f));
    out = Cast(world, Vec(2, 0, 0), Vec(2, -4, 0), 1);
    ASSERT_TRUE(out.hasHit());
    EXPECT_EQ(floor->getCollidable(), out.m_rootCollidable);
    EXPECT_EQ(1u, out.m_shapeKey);
    EXPECT_NEAR(0.5f, out.m_hitFraction, 1e-4f);
    // Either side of the triangle may supply the normal, so the test does not depend on the
    // winding.
    EXPECT_NEAR(1.0f, std::fabs(out.m_normal(1)), 1e-4f);
    world->removeReference();
}

// Records the owners of both sides of each reported pair, the phantom's side first. m_stopAfter
// sets how many finds end the query, and 0 means no limit. Neither the lists nor m_earlyOut are
// cleared here, so a log used for a second query carries on from where the first one left it.
struct PairLog : public hkpCdBodyPairCollector
{
    void addCdBodyPair(const hkpCdBody& a, const hkpCdBody& b) override
    {
        m_phantoms.push_back(a.getRootCollidable()->getOwner());
        m_found.push_back(b.getRootCollidable()->getOwner());
        if (m_stopAfter > 0 && static_cast<int>(m_found.size()) >= m_stopAfter)
            m_earlyOut = true;
    }
    std::vector<const hkpWorldObject*> m_phantoms;
    std::vector<const hkpWorldObject*> m_found;
    int m_stopAfter = 0;
};

TEST_F(HavokQueryTest, PenetrationsAreExactOverlapsInCreationOrder)
{
    hkpWorld* world = MakeWorld();
    world->setGravity(Vec(0, 0, 0));
    hkpGroupFilter* filter = InstallFilter(world);
    // Made in order a, b, c, d; added to the world in reverse.
    std::vector<hkpRigidBody*> bodies;
    const hkReal xs[] = {-1.2f, 1.2f, 0.0f, 3.0f};
    for (hkReal x : xs)
        bodies.push_back(MakeBody(new hkpSphereShape(0.5f), Vec(x, 0, 0), hkpMotion::MOTION_KEYFRAMED, 0.0f, 2));
    // Adding in reverse separates creation order from insertion order, so the order checked below
    // can come from creation alone.
    for (int i = 3; i >= 0; --i)
        AddBody(world, bodies[i]);
    // A box phantom of half extent 1 turned 45 degrees about z: a diamond |x| + |y| <= 1.41 in the
    // plane z = 0.
    hkpShape* box = new hkpBoxShape(Vec(1.0f, 1.0f, 1.0f), 0.0f);
    hkTransform turned = At(0, 0, 0);
    hkQuaternion q;
    // A quaternion takes half the angle, so 0.3926991 is pi / 8.
    q.m_vec.set(0.0f, 0.0f, std::sin(0.3926991f), std::cos(0.3926991f)); // 45 degrees
    // The probe is not added to the world. It serves to turn the quaternion into a transform and
    // is released once that has been read.
    hkpRigidBody* probe = MakeBody(new hkpSphereShape(0.1f), Vec(0, 0, 0), hkpMotion::MOTION_FIXED, 0.0f);
    probe->setRotation(q);
    turned = probe->getTransform();
    probe->removeReference();
    hkpShapePhantom* phantom =
        AddPhantom(world, new hkpSimpleShapePhantom(box, turned, hkpGroupFilter::calcFilterInfo(4)));
    box->removeReference();

    PairLog log;
    // Called before the query because the checks below compare the finds by position in the list.
    phantom->ensureDeterministicOrder();
    phantom->getPenetrations(log);
    // Spheres at +-1.2 (nearest points 0.7 from the centre) and 0 overlap; the one at 3 does not.
    ASSERT_EQ(3u, log.m_found.size());
    EXPECT_EQ(bodies[0], log.m_found[0]);
    EXPECT_EQ(bodies[1], log.m_found[1]);
    EXPECT_EQ(bodies[2], log.m_found[2]);
    EXPECT_EQ(phantom, log.m_phantoms[0]);

    // Exact, not bounds: moved up by 1.2, the spheres at +-1.2 still meet the phantom's bounds
    // but lie 0.7 outside the diamond's edges.
    turned.m_translation = Vec(0, 1.2f, 0);
    // For the outer spheres |x| + |y| is now 1.2 + 1.2 = 2.4, which is (2.4 - 1.414) / 1.414 =
    // 0.70 from the edge and more than their radius of 0.5. The middle sphere's centre is 1.2
    // below the phantom's and still inside the diamond.
    phantom->setTransform(turned);
    PairLog moved;
    phantom->getPenetrations(moved);
    ASSERT_EQ(1u, moved.m_found.size());
    EXPECT_EQ(bodies[2], moved.m_found[0]);

    // The filter decides, the collector may stop the query, and the kit never resets it.
    phantom->setTransform(At(0, 0, 0));
    // The phantom is on layer 4 and the spheres are on layer 2.
    filter->disableCollisionsBetween(4, 2);
    PairLog none;
    phantom->getPenetrations(none);
    EXPECT_TRUE(none.m_found.empty());
    filter->enableCollisionsBetween(4, 2);
    PairLog first;
    // Three spheres overlap here, so one find proves that the query stopped early. The second
    // query with the same log adds nothing, because m_earlyOut is still set from the first.
    first.m_stopAfter = 1;
    phantom->getPenetrations(first);
    phantom->getPenetrations(first);
    EXPECT_EQ(1u, first.m_found.size());
    world->removeReference();
}

TEST_F(HavokQueryTest, PhantomsSeeOtherPhantomsAndBodiesMovedByTheStep)
{
    hkpWorld* world = MakeWorld();
    InstallFilter(world);
    hkpShape* sphere = new hkpSphereShape(1.0f);
    // One phantom of each kind, both of radius 1 and 1.5 apart, so they overlap by 0.5. A phantom
    // must find the other but not itself.
    hkpShapePhantom* a = AddPhantom(world, new hkpSimpleShapePhantom(sphere, At(0, 0, 0)));
    hkpShapePhantom* b = AddPhantom(world, new hkpCachingShapePhantom(sphere, At(1.5f, 0, 0)));
    sphere->removeReference();
    PairLog log;
    a->getPenetrations(log);
    ASSERT_EQ(1u, log.m_found.size());
    EXPECT_EQ(b, log.m_found[0]);

    // A body falling into the phantom after one step, with no query between.
    hkpRigidBody* body = AddBody(world, MakeBody(new hkpSphereShape(0.2f), Vec(0, 1.3f, 0), hkpMotion::MOTION_DYNAMIC));
    // The sphere starts 1.3 - 1.2 = 0.1 clear of the phantom. One step at speed 12 moves it 0.2,
    // which takes it inside.
    body->setLinearVelocity(Vec(0, -12, 0));
    world->stepDeltaTime(1.0f / 60.0f);
    PairLog after;
    a->getPenetrations(after);
    EXPECT_EQ(2u, after.m_found.size());
    EXPECT_EQ(body, after.m_found.back());

    // Placed, made keyframed, removed and added again between steps: queries see each at once.
    const hkVector4 rayFrom = Vec(5, 5, 0), rayTo = Vec(5, -5, 0);
    // A control: with nothing on this line yet, the hits that follow can come from the moved body
    // alone.
    EXPECT_FALSE(Cast(world, rayFrom, rayTo, 1).hasHit());
    body->setPosition(Vec(5, 0, 0));
    EXPECT_TRUE(Cast(world, rayFrom, rayTo, 1).hasHit());
    PairLog moved;
    a->getPenetrations(moved);
    // The phantom b is what remains, as the body has left for x = 5.
    EXPECT_EQ(1u, moved.m_found.size());
    body->setMotionType(hkpMotion::MOTION_KEYFRAMED);
    EXPECT_TRUE(Cast(world, rayFrom, rayTo, 1).hasHit());
    // AddBody gave up the creation reference, so without this extra one removeEntity would drop
    // the last and there would be no body to add again. It is given back once the world holds the
    // body anew.
    body->addReference();
    world->removeEntity(body);
    EXPECT_FALSE(Cast(world, rayFrom, rayTo, 1).hasHit());
    world->addEntity(body);
    body->removeReference();
    EXPECT_TRUE(Cast(world, rayFrom, rayTo, 1).hasHit());
    world->removeReference();
}

TEST_F(HavokQueryTest, ClosestPointsWithinTheToleranceNormalsTowardsThePhantom)
{
    hkpWorld* world = MakeWorld();
    InstallFilter(world);
    // The ground's top is at -0.5 + 0.5 = 0, with no radius on top of it. The sphere's lowest
    // point is at 0.55 - 0.5 = 0.05, within the world's tolerance.
    hkpRigidBody* ground = AddBody(
        world, MakeBody(new hkpBoxShape(Vec(5, 0.5f, 5), 0.0f), Vec(0, -0.5f, 0), hkpMotion::MOTION_FIXED, 0.0f));
    hkpShape* sphere = new hkpSphereShape(0.5f);
    hkpShapePhantom* phantom = AddPhantom(world, new hkpSimpleShapePhantom(sphere, At(1, 0.55f, 2)));
    sphere->removeReference();
    hkpAllCdPointCollector points;
    phantom->getClosestPoints(points);
    ASSERT_EQ(1, points.getNumHits());
    // Side A is the phantom and side B the body found. The normal points from B to A, here
    // straight up, and the position lies on B's surface.
    const hkpRootCdPoint& hit = points.getHits()[0];
    EXPECT_EQ(ground->getCollidable(), hit.m_rootCollidableB);
    EXPECT_EQ(phantom->getCollidable(), hit.m_rootCollidableA);
    EXPECT_NEAR(0.05f, hit.getContact().getDistance(), 1e-3f);
    EXPECT_NEAR(1.0f, hit.getContact().getNormal()(1), 1e-4f);
    EXPECT_NEAR(0.0f, hit.getContact().getPosition()(1), 1e-3f); // on the ground's top
    EXPECT_NEAR(1.0f, hit.getContact().getPosition()(0), 1e-3f);

    // Beyond the world's tolerance (0.1) nothing; a wider query input reaches; the collector gathers
    // across queries until its owner resets it.
    phantom->setTransform(At(1, 0.65f, 2));
    // The gap is now 0.65 - 0.5 = 0.15. The count stays at 1 because that hit is left from the
    // first query, and this one adds none.
    phantom->getClosestPoints(points);
    EXPECT_EQ(1, points.getNumHits());
    hkpCollisionInput wide;
    wide.m_tolerance = 0.5f;
    // The input passed here replaces the world's tolerance for this query alone, so 0.15 is within
    // reach of 0.5.
    phantom->getClosestPoints(points, &wide);
    ASSERT_EQ(2, points.getNumHits());
    EXPECT_NEAR(0.15f, points.getHits()[1].getContact().getDistance(), 1e-3f);
    points.sortHits();
    EXPECT_NEAR(0.05f, points.getHits()[0].getContact().getDistance(), 1e-3f);
    points.reset();
    EXPECT_EQ(0, points.getNumHits());
    world->removeReference();
}

// A pile of unit boxes dropped onto a fixed floor (one box or a mesh of 1 m quads) and stepped, with
// or without a ray each step that hits nothing; the boxes' final transforms.
std::vector<hkReal> PileEnd(int boxes, bool meshFloor, bool castRays, int steps)
{
    hkpWorld* world = MakeWorld();
    InstallFilter(world);
    std::vector<hkReal> meshVertices; // outlives the world's mesh
    std::vector<int> meshTriangles;
    if (meshFloor)
    {
        const int cells = 40;
        // 41 by 41 vertices, 1 m apart, cover -20 to 20 on both axes, the same area as the box
        // floor. Each takes four values, which is why the counts below divide by 4.
        for (int z = 0; z <= cells; ++z)
            for (int x = 0; x <= cells; ++x)
                meshVertices.insert(meshVertices.end(), {x - 0.5f * cells, 0.0f, z - 0.5f * cells, 0.0f});
        for (int z = 0; z < cells; ++z)
            for (int x = 0; x < cells; ++x)
            {
                // The index of the cell's corner with the lowest x and z. For x = 0, z = 1 it is
                // 41, and the two triangles are 41, 82, 42 and 42, 82, 83. Triangles take four
                // values each as well, giving 3200 for the 1600 cells.
                int i = z * (cells + 1) + x;
                meshTriangles.insert(meshTriangles.end(),
                                     {i, i + cells + 1, i + 1, 0, i + 1, i + cells + 1, i + cells + 2, 0});
            }
        hkpExtendedMeshShape* mesh = new hkpExtendedMeshShape(0.0f);
        hkpExtendedMeshShape::TrianglesSubpart part;
        part.m_numTriangleShapes = static_cast<int>(meshTriangles.size() / 4);
        // The part is given bare pointers into the vectors. Both must be complete by now, since
        // growing one would move its storage, and both must live until the world is released.
        part.m_vertexBase = meshVertices.data();
        part.m_numVertices = static_cast<int>(meshVertices.size() / 4);
        part.m_indexBase = meshTriangles.data();
        mesh->addTrianglesSubpart(part);
        hkpMoppCode* code = hkpMoppUtility::buildCode(mesh, hkpMoppCompilerInput());
        AddBody(world, MakeBody(new hkpMoppBvTreeShape(mesh, code), Vec(0, 0, 0), hkpMotion::MOTION_FIXED, 0.0f));
        code->removeReference();
        mesh->removeReference();
    }
    else
    {
        AddBody(world,
                MakeBody(new hkpBoxShape(Vec(20, 0.5f, 20), 0.0f), Vec(0, -0.5f, 0), hkpMotion::MOTION_FIXED, 0.0f));
    }
    // 500 boxes on a 10 by 10 base and 2000 on a 20 by 20 base both make five layers, and either
    // base fits on the floor.
    const int side = boxes <= 500 ? 10 : 20;
    std::vector<hkpRigidBody*> bodies;
    // Boxes are filled in along x, then z, then upwards. With side 10, box 237 has column 7, row 3
    // and layer 2, so it starts at (2.2, 2.8, -2.2). A pitch of 1.1 leaves 0.1 between the boxes,
    // whose outer edge is 1, and the lowest layer starts 0.1 above the floor.
    for (int i = 0; i < boxes; ++i)
        bodies.push_back(AddBody(world, MakeBody(new hkpBoxShape(Vec(0.45f, 0.45f, 0.45f)),
                                                 Vec(1.1f * (i % side) - 0.55f * side, 0.6f + 1.1f * (i / (side * side)),
                                                     1.1f * ((i / side) % side) - 0.55f * side),
                                                 hkpMotion::MOTION_DYNAMIC)));
    for (int s = 0; s < steps; ++s)
    {
        world->stepDeltaTime(1.0f / 60.0f);
        if (castRays)
        {
            // The ray is far to the side of the floor and high above the pile, so it misses, yet
            // the world still has to carry out the cast between steps.
            EXPECT_FALSE(Cast(world, Vec(100, 50, 100), Vec(101, 50, 100), 1).hasHit());
        }
    }
    std::vector<hkReal> end;
    // Eight values per box, read before the world is released because the bodies go with it.
    for (hkpRigidBody* body : bodies)
        for (int k = 0; k < 4; ++k)
        {
            end.push_back(body->getPosition()(k));
            end.push_back(body->getRotation().m_vec(k));
        }
    world->removeReference();
    return end;
}

struct PileCase
{
    int m_boxes;
    bool m_meshFloor;
};

// A query may refresh the world's collision data, but that must not leak into the next step. Two
// fresh worlds run the same pile, one with a ray after each step and one without, and their final
// states have to match.
TEST_F(HavokQueryTest, ARayEachStepLeavesTheSimulationBitForBitAlike)
{
    const PileCase cases[] = {{500, false}, {500, true}, {2000, false}, {2000, true}};
    for (const PileCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_boxes << (c.m_meshFloor ? " boxes on a mesh" : " boxes on a box"));
        const int steps = 60;
        std::vector<hkReal> quiet = PileEnd(c.m_boxes, c.m_meshFloor, false, steps);
        std::vector<hkReal> queried = PileEnd(c.m_boxes, c.m_meshFloor, true, steps);
        ASSERT_EQ(quiet.size(), queried.size());
        int differing = 0;
        // The bytes are compared, not the numbers, so even 0.0 against -0.0 counts as a
        // difference. Counting them all shows in the message how far a failure has spread: one
        // value of 4000 or nearly all of them.
        for (std::size_t i = 0; i < quiet.size(); ++i)
            differing += std::memcmp(&quiet[i], &queried[i], sizeof(hkReal)) != 0;
        EXPECT_EQ(0, differing) << "of " << quiet.size() << " values";
    }
}

TEST_F(HavokQueryTest, QueriesRepeatAlikeInEveryRun)
{
    // Each run builds its own world and writes down what the queries return, in the order they
    // return it. A changed order therefore fails the test just as a changed value does.
    auto run = []
    {
        hkpWorld* world = MakeWorld();
        std::vector<hkReal> trace;
        for (int i = 0; i < 20; ++i)
            AddBody(world, MakeBody(new hkpBoxShape(Vec(0.2f, 0.2f, 0.2f)), Vec(0.1f * i, 0.5f * i, 0.05f * i),
                                    hkpMotion::MOTION_DYNAMIC));
        AddBody(world,
                MakeBody(new hkpBoxShape(Vec(5, 0.5f, 5), 0.0f), Vec(0, -0.5f, 0), hkpMotion::MOTION_FIXED, 0.0f));
        hkpShape* box = new hkpBoxShape(Vec(1, 1, 1), 0.0f);
        hkpShapePhantom* phantom = AddPhantom(world, new hkpCachingShapePhantom(box, At(0.5f, 0.5f, 0.5f)));
        box->removeReference();
        for (int s = 0; s < 60; ++s)
        {
            world->stepDeltaTime(1.0f / 60.0f);
            PairLog log;
            phantom->getPenetrations(log);
            for (const hkpWorldObject* o : log.m_found)
                trace.push_back(static_cast<hkReal>(o->getUid() - phantom->getUid()));
            // Uids go on counting from one run to the next, so the raw numbers would differ. The
            // distance to the phantom's uid repeats; it is negative because the bodies were made
            // before the phantom.
            hkpAllCdPointCollector points;
            phantom->getClosestPoints(points);
            for (const hkpRootCdPoint& p : points.getHits())
                trace.push_back(p.getContact().getDistance());
            hkpWorldRayCastOutput out = Cast(world, Vec(-3, 0.3f, 0.2f), Vec(3, 0.3f, 0.2f), 1);
            // A miss is recorded too, as a fraction of 1, so each step adds one entry for the ray.
            trace.push_back(out.m_hitFraction);
        }
        world->removeReference();
        return trace;
    };
    std::vector<hkReal> first = run();
    std::vector<hkReal> second = run();
    // The sizes must agree before the comparison, which reads as many bytes from the second trace
    // as the first one holds.
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(0, std::memcmp(first.data(), second.data(), first.size() * sizeof(hkReal)));
}
} // namespace
