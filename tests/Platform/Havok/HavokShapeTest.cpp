// Convex shapes, collections, meshes with their trees, welding and shape changes on bodies.
#include "tests/Platform/Havok/HavokPhysicsTestKit.h"

#include "Platform/Havok/Common/hkError.h"
#include "Platform/Havok/Common/hkTestControl.h"
#include "Platform/Havok/Physics/hkpCollisionListener.h"
#include "Platform/Havok/Physics/hkpMeshShapes.h"
#include "Platform/Havok/Physics/hkpMoppBvTreeShape.h"

#include <cmath>
#include <vector>

namespace
{
using HavokShapeTest = HavokKitTest;

// Follows getFirstKey and getNextKey until the invalid key instead of counting up from 0, because
// keys can have gaps: an extended mesh with a second sub-part jumps from small numbers to 1 << 20
// or more. A collection whose first key is already invalid gives an empty vector.
std::vector<hkpShapeKey> Keys(const hkpShapeCollection* collection)
{
    std::vector<hkpShapeKey> keys;
    for (hkpShapeKey key = collection->getFirstKey(); key != HK_INVALID_SHAPE_KEY; key = collection->getNextKey(key))
        keys.push_back(key);
    return keys;
}

TEST_F(HavokShapeTest, ConvexShapesKeepWhatTheyWereMadeFrom)
{
    hkArray<hkVector4> points;
    points.pushBack(Vec(1, 0, 0));
    points.pushBack(Vec(0, 2, 0));
    points.pushBack(Vec(0, 0, 3));
    points.pushBack(Vec(-1, -1, -1));
    hkpConvexVerticesShape* hull = new hkpConvexVerticesShape(hkStridedVertices(points), 0.1f);
    // The hull has a radius of 0.1, yet the points must come back unshrunk and in the order given,
    // so index 1 still holds the y of 2 and index 3 the z of -1.
    hkArray<hkVector4> back;
    hull->getOriginalVertices(back);
    ASSERT_EQ(4, back.getSize());
    EXPECT_EQ(2.0f, back[1](1));
    EXPECT_EQ(-1.0f, back[3](2));
    EXPECT_EQ(HK_SHAPE_CONVEX_VERTICES, hull->getType());
    EXPECT_EQ(0.1f, hull->getRadius());

    hkpTriangleShape* triangle = new hkpTriangleShape(Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 0, 1), 0.0f);
    EXPECT_EQ(HK_SHAPE_TRIANGLE, triangle->getType());
    EXPECT_EQ(1.0f, triangle->getVertex(1)(0));

    hkpSphereShape* sphere = new hkpSphereShape(0.5f);
    // Both wrappers share one sphere. A translate wrapper stores an offset, a transform wrapper a
    // full transform, and the translate wrapper reports its child's radius as its own.
    hkpConvexTranslateShape* moved = new hkpConvexTranslateShape(sphere, Vec(0, 3, 0));
    hkTransform t;
    t.setIdentity();
    t.m_translation = Vec(2, 0, 0);
    hkpConvexTransformShape* placed = new hkpConvexTransformShape(sphere, t);
    EXPECT_EQ(HK_SHAPE_CONVEX_TRANSLATE, moved->getType());
    EXPECT_EQ(sphere, moved->getChildShape());
    EXPECT_EQ(3.0f, moved->getTranslation()(1));
    EXPECT_EQ(0.5f, moved->getRadius());
    EXPECT_EQ(HK_SHAPE_CONVEX_TRANSFORM, placed->getType());
    EXPECT_EQ(2.0f, placed->getTransform().m_translation(0));
    EXPECT_EQ(3, sphere->getReferenceCount()); // its creator and two wrappers

    // Position in this array becomes the key in the list, so triangle is found under key 1. Key 3
    // is one past the end and must give null.
    const hkpShape* children[] = {hull, triangle, moved};
    hkpListShape* list = new hkpListShape(children, 3);
    EXPECT_EQ(HK_SHAPE_LIST, list->getType());
    EXPECT_EQ((std::vector<hkpShapeKey>{0, 1, 2}), Keys(list));
    hkpShapeBuffer buffer;
    EXPECT_EQ(triangle, list->getChildShape(1, buffer));
    EXPECT_EQ(nullptr, list->getChildShape(3, buffer));

    for (hkpShape* s : std::vector<hkpShape*>{hull, triangle, sphere, moved, placed, list})
        s->removeReference();
}

TEST_F(HavokShapeTest, PlacedShapesCollideWhereTheirChildIs)
{
    // A sphere moved 3 up by a translate shape rests on the floor 3 below the body's origin.
    hkpWorld* world = MakeWorld();
    AddBody(world, MakeBody(new hkpBoxShape(Vec(5, 0.5f, 5), 0.0f), Vec(0, -0.5f, 0), hkpMotion::MOTION_FIXED, 0.0f));
    hkpSphereShape* sphere = new hkpSphereShape(0.5f);
    hkpRigidBody* body = AddBody(
        world, MakeBody(new hkpConvexTranslateShape(sphere, Vec(0, -3, 0)), Vec(0, 4, 0), hkpMotion::MOTION_DYNAMIC));
    // The translate shape took its own reference to the sphere, so the creator's one can go while
    // the body still uses it.
    sphere->removeReference();
    // With no spin the sphere stays straight below the body's origin. If the body could tilt, the
    // offset would lean over and the resting height would no longer be a plain sum.
    body->setMaxAngularVelocity(0.0f);
    Step(world, 180);
    // The floor's top is at y = 0 (centre -0.5, half height 0.5). The sphere's centre rests 0.5
    // above it and the body's origin is 3 above that centre, which gives 3.5.
    EXPECT_NEAR(3.5f, body->getPosition()(1), 0.02f);
    world->removeReference();
}

// A flat square mesh of n x n quads of size `cell`, top at y = 0, triangles wound clockwise seen
// from above (or anticlockwise).
hkpSimpleMeshShape* FlatMesh(int n, hkReal cell, hkReal radius = 0.0f, bool clockwise = true)
{
    hkpSimpleMeshShape* mesh = new hkpSimpleMeshShape(radius);
    // Shifts the grid so that it is centred on the origin. For n = 2 and cell = 1, half is 1 and x
    // runs over -1, 0, 1. With n = 0 the loops leave one vertex and no triangle, which the damaged
    // data test uses.
    hkReal half = 0.5f * n * cell;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x)
            mesh->m_vertices.pushBack(Vec(x * cell - half, 0, z * cell - half));
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
        {
            // Vertices lie row by row, n + 1 to a row, so i + 1 is the neighbour in x and i + n +
            // 1 the one in z. For n = 2, x = 1, z = 1, i is 4 and the clockwise triangles are {4,
            // 5, 7} and {5, 8, 7}.
            int i = z * (n + 1) + x;
            if (clockwise)
            {
                mesh->m_triangles.pushBack(hkpSimpleMeshShape::Triangle{i, i + 1, i + n + 1, 0});
                mesh->m_triangles.pushBack(hkpSimpleMeshShape::Triangle{i + 1, i + n + 2, i + n + 1, 0});
            }
            else
            {
                // Same order of triangles and same diagonal as above, with the last two corners
                // swapped. Only the facing changes, so results for the two windings can be
                // compared directly.
                mesh->m_triangles.pushBack(hkpSimpleMeshShape::Triangle{i, i + n + 1, i + 1, 0});
                mesh->m_triangles.pushBack(hkpSimpleMeshShape::Triangle{i + 1, i + n + 1, i + n + 2, 0});
            }
        }
    return mesh;
}

// A sub-part over a simple mesh's data (vertices and triangles both 16 bytes apart).
hkpExtendedMeshShape::TrianglesSubpart PartOver(const hkpSimpleMeshShape* mesh, int numTriangles)
{
    // The part holds bare pointers into the mesh's arrays. The mesh must outlive whatever reads
    // through them, and its arrays must not grow meanwhile, as that could move their storage. Both
    // arrays need at least one element, because element 0 is addressed.
    hkpExtendedMeshShape::TrianglesSubpart part;
    part.m_numTriangleShapes = numTriangles;
    part.m_vertexBase = &mesh->m_vertices[0](0);
    part.m_vertexStriding = 16;
    part.m_numVertices = mesh->m_vertices.getSize();
    part.m_indexBase = &mesh->m_triangles[0];
    part.m_stridingType = hkpExtendedMeshShape::INDICES_INT32;
    part.m_indexStriding = 16;
    return part;
}

hkpMoppBvTreeShape* TreeOver(const hkpShapeCollection* mesh)
{
    hkpMoppCompilerInput input;
    input.m_enableChunkSubdivision = true;
    // The mesh must be one that buildCode accepts: it returns null for empty or damaged meshes,
    // and the result is used here without a check. The caller owns the code it gets, so that
    // reference is dropped once the tree has been made.
    hkpMoppCode* code = hkpMoppUtility::buildCode(mesh, input);
    hkpMoppBvTreeShape* tree = new hkpMoppBvTreeShape(mesh, code);
    code->removeReference();
    return tree;
}

// The welding steps a physics component runs on a body whose tree is over a simple mesh: an
// extended mesh over the same data, a new tree, welded. The simple mesh's data must stay (a pack
// holds it): the caller keeps a reference.
void Weld(hkpRigidBody* body, hkpWeldingUtility::WeldingType type)
{
    // Both casts are unchecked. The body must carry a tree over a simple mesh, so this works once
    // per body: afterwards its tree is over an extended mesh.
    const hkpMoppBvTreeShape* old = static_cast<const hkpMoppBvTreeShape*>(body->getShape());
    const hkpSimpleMeshShape* simple = static_cast<const hkpSimpleMeshShape*>(old->getShapeCollection());
    hkpExtendedMeshShape* extended = new hkpExtendedMeshShape(hkConvexShapeDefaultRadius, 12);
    extended->addTrianglesSubpart(PartOver(simple, simple->m_triangles.getSize()));
    hkpMoppBvTreeShape* tree = TreeOver(extended);
    body->setShape(tree);
    // The pointer is still used below after this release. That works because the tree keeps the
    // extended mesh alive and the body keeps the tree.
    extended->removeReference();
    tree->removeReference();
    // The tree was built while the mesh had the default radius; now the radius goes to zero. The
    // height that SlideOver's box is expected to keep, 0.25 + 0.05 = 0.3, has no share for the
    // mesh.
    extended->setRadius(0.0f);
    // Must come before the computation below, which takes no welding type as an argument and has
    // to find it on the mesh.
    extended->m_weldingType = type;
    hkTransform identity;
    identity.setIdentity();
    EXPECT_EQ(HK_SUCCESS, hkpMeshWeldingUtility::computeWeldingInfo(identity, tree, true, false));
}

TEST_F(HavokShapeTest, MeshesWalkTheirTrianglesAndTreesKeepTheirMesh)
{
    hkpSimpleMeshShape* mesh = FlatMesh(2, 1.0f, 0.05f);
    EXPECT_EQ(HK_SHAPE_TRIANGLE_COLLECTION, mesh->getType());
    EXPECT_EQ(8, mesh->getNumChildShapes());
    EXPECT_EQ(8u, Keys(mesh).size());
    EXPECT_EQ(7u, Keys(mesh).back());
    hkpShapeBuffer buffer;
    // Key 1 is the second triangle of the first quad, {1, 4, 3}, so its corner 0 is grid vertex 1.
    // The child is read before the buffer is used again further down.
    const hkpShape* child = mesh->getChildShape(1, buffer);
    ASSERT_NE(nullptr, child);
    ASSERT_EQ(HK_SHAPE_TRIANGLE, child->getType());
    const hkpTriangleShape* triangle = static_cast<const hkpTriangleShape*>(child);
    EXPECT_EQ(0.0f, triangle->getVertex(0)(0)); // vertex 1 of the grid: (0, 0, -1)
    EXPECT_EQ(-1.0f, triangle->getVertex(0)(2));
    EXPECT_EQ(0.05f, triangle->getRadius());

    hkpMoppBvTreeShape* tree = TreeOver(mesh);
    EXPECT_EQ(HK_SHAPE_MOPP, tree->getType());
    EXPECT_EQ(mesh, tree->getShapeCollection());
    EXPECT_EQ(mesh, tree->getMoppCode()->getCollection());

    // Two sub-parts: keys carry the sub-part in the top 12 bits.
    hkpExtendedMeshShape* extended = new hkpExtendedMeshShape(0.0f, 12);
    // Three parts with 2, 0 and 1 triangles. With 12 bits for the part, 20 remain for the
    // triangle, so the third part's triangle has key 2 << 20. The empty part gives no key, the
    // walk steps over it, and asking for its triangle 0 yields null.
    hkpExtendedMeshShape::TrianglesSubpart part = PartOver(mesh, 2);
    extended->addTrianglesSubpart(part);
    part.m_numTriangleShapes = 0;
    extended->addTrianglesSubpart(part);
    part.m_numTriangleShapes = 1;
    extended->addTrianglesSubpart(part);
    EXPECT_EQ(HK_SHAPE_EXTENDED_MESH, extended->getType());
    EXPECT_EQ((std::vector<hkpShapeKey>{0u, 1u, 2u << 20}), Keys(extended));
    EXPECT_EQ(nullptr, extended->getChildShape(1u << 20, buffer));

    // A tree of another mesh's code collides with nothing; only meshes get code.
    hkpMoppCode* code = hkpMoppUtility::buildCode(extended, hkpMoppCompilerInput());
    hkpMoppBvTreeShape* wrong = new hkpMoppBvTreeShape(mesh, code);
    EXPECT_EQ(1, hkTestControl::countErrors(hkError::MESSAGE_ERROR, "code of another mesh"));
    hkpListShape* list = new hkpListShape(nullptr, 0);
    EXPECT_EQ(1, hkTestControl::countErrors(hkError::MESSAGE_ERROR, "list shape made without shapes"));
    EXPECT_EQ(HK_INVALID_SHAPE_KEY, list->getFirstKey());
    EXPECT_EQ(nullptr, hkpMoppUtility::buildCode(list, hkpMoppCompilerInput()));
    EXPECT_EQ(1, hkTestControl::countErrors(hkError::MESSAGE_ERROR, "only triangle meshes"));
    part.m_numTriangleShapes = 1;
    // Code has been built from this mesh by now, so a further sub-part is turned down with an
    // error.
    extended->addTrianglesSubpart(part);
    EXPECT_EQ(1, hkTestControl::countErrors(hkError::MESSAGE_ERROR, "already built"));

    for (hkReferencedObject* o : std::vector<hkReferencedObject*>{wrong, code, list, extended, tree, mesh})
        o->removeReference();
}

TEST_F(HavokShapeTest, DamagedMeshDataIsRefused)
{
    hkpSimpleMeshShape* outside = FlatMesh(1, 1.0f);
    // A mesh of one quad has vertices 0 to 3, so index 99 points outside. Triangle 0 stays intact,
    // which the sub-part check at the end of this test relies on.
    outside->m_triangles[1].m_c = 99;
    hkpSimpleMeshShape* notANumber = FlatMesh(1, 1.0f);
    notANumber->m_vertices[2](1) = std::nanf("");
    hkpSimpleMeshShape* empty = FlatMesh(0, 1.0f);
    for (hkpSimpleMeshShape* mesh : {outside, notANumber, empty})
    {
        // Clearing in each pass makes the count of 1 belong to this mesh alone; otherwise the
        // errors of earlier passes would add up.
        hkTestControl::clearErrors();
        EXPECT_EQ(nullptr, hkpMoppUtility::buildCode(mesh, hkpMoppCompilerInput()));
        EXPECT_EQ(1, hkTestControl::countErrors(hkError::MESSAGE_ERROR, "without triangles or with damaged"));
    }
    hkpShapeBuffer buffer;
    EXPECT_EQ(nullptr, outside->getChildShape(1, buffer));

    // With 2 bits of sub-part, a fifth sub-part has no keys left.
    hkpExtendedMeshShape* extended = new hkpExtendedMeshShape(0.0f, 2);
    for (int i = 0; i < 5; ++i)
        extended->addTrianglesSubpart(PartOver(outside, 1));
    EXPECT_EQ(4, extended->getNumTrianglesSubparts());
    EXPECT_EQ(1, hkTestControl::countErrors(hkError::MESSAGE_ERROR, "does not fit"));
    for (hkReferencedObject* o : std::vector<hkReferencedObject*>{extended, outside, notANumber, empty})
        o->removeReference();
}

// Collects normals from newly confirmed contacts and from the contacts handed over for processing,
// so points that persist over several steps are recorded too. The vectors are stored by value and
// stay readable after the callback has returned.
struct NormalLog : public hkpCollisionListener
{
    void contactPointAddedCallback(hkpContactPointAddedEvent&) override {}
    void contactPointConfirmedCallback(hkpContactPointConfirmedEvent& e) override
    {
        m_normals.push_back(e.m_contactPoint->getNormal());
    }
    void contactPointRemovedCallback(hkpContactPointRemovedEvent&) override {}
    void contactProcessCallback(hkpContactProcessEvent& e) override
    {
        for (int i = 0; i < e.m_collisionData->getNumContactPoints(); ++i)
            m_normals.push_back(e.m_collisionData->getContactPoint(i).m_contact.getNormal());
    }
    std::vector<hkVector4> m_normals;
};

struct Slide
{
    // The extremes start the wrong way round so that the first step replaces both.
    hkReal m_minY = 1e9f;
    hkReal m_maxY = -1e9f;
    hkReal m_vx = 0.0f;
    hkReal m_vy = 0.0f;
    hkReal m_x = 0.0f;
    std::vector<hkVector4> m_normals;
};

// A box pushed at 4 m/s over 24 seams of a frictionless flat mesh for 3 seconds.
Slide SlideOver(bool clockwise, hkpWeldingUtility::WeldingType type)
{
    hkpWorld* world = MakeWorld();
    // 40 quads of 0.5 m span x from -10 to 10. The box goes from -8 to about 4, which is 12 m or
    // 24 seams, and so stays clear of the mesh's edge.
    hkpSimpleMeshShape* mesh = FlatMesh(40, 0.5f, 0.0f, clockwise);
    hkpRigidBody* floor = MakeBody(TreeOver(mesh), Vec(0, 0, 0), hkpMotion::MOTION_FIXED, 0.0f);
    AddBody(world, floor);
    // Swaps the shape of a floor that is already in the world. The welded mesh reads the simple
    // mesh's arrays, which is why the reference to mesh is released after the world at the end.
    Weld(floor, type);
    EXPECT_EQ(HK_SHAPE_EXTENDED_MESH,
              static_cast<const hkpMoppBvTreeShape*>(floor->getShape())->getShapeCollection()->getType());
    floor->setFriction(0.0f);
    hkpRigidBody* box = AddBody(world, MakeBody(new hkpBoxShape(Vec(0.25f, 0.25f, 0.25f), 0.05f), Vec(-8, 0.3f, 0.1f),
                                                hkpMotion::MOTION_DYNAMIC));
    box->setFriction(0.0f);
    box->setAngularDamping(0.0f);
    Step(world, 30); // settle
    NormalLog log;
    // Listening begins after the box has settled, so the log holds normals from the slide and not
    // from the landing.
    world->addCollisionListener(&log);
    box->setLinearVelocity(Vec(4, 0, 0));
    Slide slide;
    for (int i = 0; i < 180; ++i)
    {
        world->stepDeltaTime(1.0f / 60.0f);
        slide.m_minY = std::min(slide.m_minY, box->getPosition()(1));
        slide.m_maxY = std::max(slide.m_maxY, box->getPosition()(1));
    }
    slide.m_vx = box->getLinearVelocity()(0);
    slide.m_vy = box->getLinearVelocity()(1);
    slide.m_x = box->getPosition()(0);
    slide.m_normals = log.m_normals;
    // The log is a local object, so the world must let go of it before this function returns.
    world->removeCollisionListener(&log);
    world->removeReference();
    mesh->removeReference();
    return slide;
}

TEST_F(HavokShapeTest, BoxSlidesOverTheSeamsOfAWeldedMeshAtItsHeightAndSpeed)
{
    struct Case
    {
        bool m_clockwise;
        hkpWeldingUtility::WeldingType m_type;
    };
    // One-sided welding is paired with the winding it is named for, while two-sided welding has to
    // work with both windings.
    const Case cases[] = {{true, hkpWeldingUtility::WELDING_TYPE_CLOCKWISE},
                          {false, hkpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE},
                          {true, hkpWeldingUtility::WELDING_TYPE_TWO_SIDED},
                          {false, hkpWeldingUtility::WELDING_TYPE_TWO_SIDED}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "clockwise " << c.m_clockwise << ", welding " << c.m_type);
        Slide slide = SlideOver(c.m_clockwise, c.m_type);
        EXPECT_NEAR(0.3f, slide.m_minY, 0.02f);
        EXPECT_NEAR(0.3f, slide.m_maxY, 0.02f);
        EXPECT_NEAR(4.0f, slide.m_vx, 0.05f);
        EXPECT_NEAR(0.0f, slide.m_vy, 0.2f); // resting contact: within about one step of gravity
        EXPECT_NEAR(4.0f, slide.m_x, 0.1f);
        ASSERT_FALSE(slide.m_normals.empty());
        // The floor was made first: normals point from the box (B) down to the floor (A).
        for (const hkVector4& n : slide.m_normals)
            EXPECT_NEAR(-1.0f, n(1), 1e-3f);
    }
    // Without welding the box trips on the seams.
    Slide rough = SlideOver(true, hkpWeldingUtility::WELDING_TYPE_NONE);
    // A trip can show as a hop or as lost speed, so either one is enough. The bounds lie at or
    // beyond the tolerances used above, so a slide that passes those checks cannot pass as rough.
    EXPECT_TRUE(rough.m_maxY > 0.32f || rough.m_vx < 3.9f);
}
} // namespace
