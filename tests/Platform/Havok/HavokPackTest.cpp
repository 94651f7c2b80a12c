// Kit packs: physics data written through the engine's codec and loaded back, the golden bytes of a
// small pack, finding objects, what a loader owns, and every refusal.
#include "tests/Platform/Havok/HavokPhysicsTestKit.h"

#include "Platform/Havok/Common/hkError.h"
#include "Platform/Havok/Common/hkLoader.h"
#include "Platform/Havok/Common/hkPackCodec.h"
#include "Platform/Havok/Physics/hkpMeshShapes.h"
#include "Platform/Havok/Physics/hkpMoppBvTreeShape.h"
#include "Platform/Havok/Physics/hkpPhysicsSystem.h"
#include "Platform/Havok/Physics/hkpShapePhantom.h"
#include "Tools/Engine/Data/KitPackCodec.h"
#include "Tools/Engine/Data/XMLBuilder.h"
#include "tests/Support/AssertCapture.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>

namespace
{
// Serves a block of bytes in small reads.
class BytesReader : public hkStreamReader
{
public:
    // Keeps its own copy, so the caller's vector may change or go away while the reader is in use.
    explicit BytesReader(const std::vector<char>& bytes) : m_bytes(bytes) {}
    // Turns false as soon as the last byte has been handed out, not on the first read that finds
    // nothing.
    hkBool isOk() const override { return m_pos < m_bytes.size(); }
    int read(void* buffer, int n) override
    {
        // The least of what was asked for, 100 and what is left. A block of 250 bytes comes out as
        // 100, 100, 50 and then 0, so a consumer has to loop over short reads and take 0 as the
        // end.
        size_t count = std::min<size_t>({static_cast<size_t>(n), 100, m_bytes.size() - m_pos});
        std::memcpy(buffer, m_bytes.data() + m_pos, count);
        m_pos += count;
        return static_cast<int>(count);
    }
    std::vector<char> m_bytes;
    size_t m_pos = 0;
};

// A transform that moves without turning.
hkTransform At(const hkVector4& position)
{
    hkTransform t;
    t.setIdentity();
    t.m_translation = position;
    return t;
}

// A flat square of 10 by 10 at y = 0, made of two triangles under a MOPP tree. The caller owns the
// one reference returned.
hkpShape* MakeFloorTree()
{
    hkpSimpleMeshShape* mesh = new hkpSimpleMeshShape(0.0f);
    const hkReal corners[4][2] = {{-5.0f, -5.0f}, {5.0f, -5.0f}, {5.0f, 5.0f}, {-5.0f, 5.0f}};
    for (const auto& c : corners)
        mesh->m_vertices.pushBack(Vec(c[0], 0.0f, c[1]));
    // Both triangles share the edge from corner 0 to corner 2 and are wound so that their normals
    // point up. For 0, 2, 1 the edges are (10, 0, 10) and (10, 0, 0), whose cross product is (0,
    // 100, 0).
    mesh->m_triangles.pushBack(hkpSimpleMeshShape::Triangle{0, 2, 1, 0});
    mesh->m_triangles.pushBack(hkpSimpleMeshShape::Triangle{0, 3, 2, 0});
    mesh->m_weldingType = hkpWeldingUtility::WELDING_TYPE_CLOCKWISE;
    hkpMoppCompilerInput input;
    // The code is built from the mesh, so vertices and triangles have to be in place before this
    // call.
    hkpMoppCode* code = hkpMoppUtility::buildCode(mesh, input);
    hkpMoppBvTreeShape* tree = new hkpMoppBvTreeShape(mesh, code);
    // The tree keeps the mesh and the code alive from here on; these calls give up only the
    // references that came from creating them.
    mesh->removeReference();
    code->removeReference();
    return tree;
}

// A list of five convex children, two of which wrap another shape, so that the pack has to carry
// nested shapes as well as plain ones. The caller owns the reference returned.
hkpShape* MakeCompound()
{
    hkpSphereShape* sphere = new hkpSphereShape(0.5f);
    hkpConvexTranslateShape* moved = new hkpConvexTranslateShape(sphere, Vec(0.0f, 1.0f, 0.0f));
    hkpCapsuleShape* capsule = new hkpCapsuleShape(Vec(0.0f, 0.0f, 0.0f), Vec(0.0f, 2.0f, 0.0f), 0.25f);
    hkpConvexTransformShape* turned = new hkpConvexTransformShape(capsule, At(Vec(1.0f, 0.0f, 0.0f)));
    hkArray<hkVector4> points;
    // The low three bits of i choose the sign on x, y and z, which gives the eight corners of a
    // unit cube. For example i = 5, binary 101, gives (0.5, -0.5, 0.5).
    for (int i = 0; i < 8; ++i)
        points.pushBack(Vec(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
    hkpConvexVerticesShape* convex = new hkpConvexVerticesShape(hkStridedVertices(points), 0.01f);
    hkpCylinderShape* cylinder = new hkpCylinderShape(Vec(0.0f, -1.0f, 0.0f), Vec(0.0f, 1.0f, 0.0f), 0.3f, 0.02f);
    hkpTriangleShape* triangle =
        new hkpTriangleShape(Vec(0.0f, 0.0f, 0.0f), Vec(1.0f, 0.0f, 0.0f), Vec(0.0f, 0.0f, 1.0f));
    const hkpShape* children[] = {moved, turned, convex, cylinder, triangle};
    hkpListShape* list = new hkpListShape(children, 5);
    // The list holds its children now, so the creating references go. The sphere and the capsule
    // are not in this array, as they belong to the two wrapping shapes, and are released on their
    // own below.
    for (const hkpShape* child : children)
        child->removeReference();
    sphere->removeReference();
    capsule->removeReference();
    return list;
}

// Two systems: a floor and a crate of shapes with a hinge, a constraint to the world, a phantom and
// actions; then a system of one box.
hkpPhysicsData* MakeData()
{
    // The order in which things are added below is part of the contract: the tests reach bodies,
    // constraints and actions by index, so a new one belongs at the end.
    hkpPhysicsData* data = new hkpPhysicsData();
    hkpPhysicsSystem* system = new hkpPhysicsSystem();
    system->setName("Level");
    system->setUserData(5);
    // MakeBody takes over the reference of the shape passed in, which is why no shape handed to it
    // is released in this function. ALoaderOwnsEveryRootItLoadedUntilItIsReleased would count a
    // leftover one.
    hkpRigidBody* floor = MakeBody(MakeFloorTree(), Vec(0.0f, 0.0f, 0.0f), hkpMotion::MOTION_FIXED, 0.0f, 2);
    floor->setName("floor");
    hkpRigidBody* crate = MakeBody(MakeCompound(), Vec(0.0f, 3.0f, 0.0f), hkpMotion::MOTION_DYNAMIC, 4.0f, 5);
    crate->setName("crate");
    // Friction, restitution, damping and quality are set to differ from one another, so that a
    // value lost or swapped in the pack shows up in the comparison.
    crate->setFriction(0.8f);
    crate->setRestitution(0.1f);
    crate->setLinearDamping(0.2f);
    crate->setQualityType(HK_COLLIDABLE_QUALITY_BULLET);
    // One integer and one real property, so both kinds of value go through the pack, with a
    // negative number among them.
    crate->addProperty(6001, hkpPropertyValue(-12345));
    crate->addProperty(17, hkpPropertyValue(2.5f));
    hkpRigidBody* lid =
        MakeBody(new hkpBoxShape(Vec(0.5f, 0.1f, 0.5f)), Vec(0.0f, 4.0f, 0.0f), hkpMotion::MOTION_KEYFRAMED);
    lid->setName("lid");
    // This fixes the body indices: floor 0, crate 1, lid 2.
    for (hkpRigidBody* body : {floor, crate, lid})
    {
        system->addRigidBody(body);
        body->removeReference();
    }
    hkpBoxShape* box = new hkpBoxShape(Vec(1.0f, 1.0f, 1.0f), 0.0f);
    hkpPhantom* phantom = new hkpSimpleShapePhantom(box, At(Vec(0.0f, 8.0f, 0.0f)), 0x00050004);
    box->removeReference();
    phantom->setName("trigger");
    system->addPhantom(phantom);
    phantom->removeReference();

    hkpLimitedHingeConstraintData* hinge = new hkpLimitedHingeConstraintData();
    // Works from the world transforms of both bodies, so they must already stand where they
    // belong.
    hinge->setInWorldSpace(crate->getTransform(), lid->getTransform(), Vec(0.5f, 4.0f, 0.0f), Vec(0.0f, 0.0f, 1.0f));
    // The limits are not symmetric, so exchanging the two, or losing a sign, would be noticed.
    hinge->setMinAngularLimit(-1.0f);
    hinge->setMaxAngularLimit(0.25f);
    hkpConstraintInstance* joint = new hkpConstraintInstance(crate, lid, hinge);
    hinge->removeReference();
    system->addConstraint(joint);
    joint->removeReference();
    hkpPrismaticConstraintData* rail = new hkpPrismaticConstraintData();
    // There is no second body, so the second pivot is a point in the world. It is (0, 3, 0), where
    // the crate starts, so the rail begins with its pivots together.
    rail->setInBodySpace(Vec(0.0f, 0.0f, 0.0f), Vec(0.0f, 3.0f, 0.0f), Vec(1.0f, 0.0f, 0.0f), Vec(1.0f, 0.0f, 0.0f));
    hkpConstraintInstance* toWorld = new hkpConstraintInstance(crate, nullptr, rail);
    rail->removeReference();
    system->addConstraint(toWorld);
    toWorld->removeReference();

    hkpAction* action = new hkpAction("hkpMouseSpringAction");
    action->setUserData(9);
    // The lid goes in before the crate, against the order of the bodies. The action therefore
    // refers to bodies 2 and 1, and a loader that sorted them would fail the comparison.
    action->addEntity(lid);
    action->addEntity(crate);
    action->addPhantom(phantom);
    // An empty slot ahead of the real action. The pack has to keep it, which makes the real action
    // number 1 and not 0.
    system->addAction(nullptr);
    system->addAction(action);
    action->removeReference();
    data->addPhysicsSystem(system);
    system->removeReference();

    // Neither this system nor its ball is given a name, which covers the case of a name that is
    // not set.
    hkpPhysicsSystem* second = new hkpPhysicsSystem();
    hkpRigidBody* ball = MakeBody(new hkpSphereShape(0.5f), Vec(3.0f, 1.0f, 0.0f), hkpMotion::MOTION_DYNAMIC);
    second->addRigidBody(ball);
    ball->removeReference();
    data->addPhysicsSystem(second);
    second->removeReference();
    return data;
}

// Writes the data as the single root object of a pack. The checks are EXPECT and not ASSERT
// because ASSERT returns without a value, which a function returning a vector cannot do; after a
// failure the bytes are returned as they are.
std::vector<char> WritePack(const hkpPhysicsData* data, bool compressed = false)
{
    hkPackWriter writer;
    EXPECT_TRUE(writer.addObject("Physics Data", hkpPhysicsDataClass.getName(), data));
    std::vector<char> bytes;
    EXPECT_TRUE(writer.write(bytes, compressed));
    return bytes;
}

// Exact equality: the pack must bring each float back unchanged, not merely close.
void ExpectSameVector(const hkVector4& a, const hkVector4& b)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a(i), b(i)) << "component " << i;
}

// Walks both shapes side by side, calling itself for wrapped shapes and list children. An ASSERT
// here leaves only the current call, so the caller goes on with its next shape.
void ExpectSameShape(const hkpShape* a, const hkpShape* b)
{
    ASSERT_NE(nullptr, b);
    // Has to come before the switch: the casts of b below are valid only because its type equals
    // that of a.
    ASSERT_EQ(a->getType(), b->getType());
    switch (a->getType())
    {
    case HK_SHAPE_BOX:
        ExpectSameVector(static_cast<const hkpBoxShape*>(a)->getHalfExtents(),
                         static_cast<const hkpBoxShape*>(b)->getHalfExtents());
        EXPECT_EQ(static_cast<const hkpBoxShape*>(a)->getRadius(), static_cast<const hkpBoxShape*>(b)->getRadius());
        break;
    case HK_SHAPE_SPHERE:
        EXPECT_EQ(static_cast<const hkpSphereShape*>(a)->getRadius(),
                  static_cast<const hkpSphereShape*>(b)->getRadius());
        break;
    case HK_SHAPE_CYLINDER:
        EXPECT_EQ(static_cast<const hkpCylinderShape*>(a)->getCylinderRadius(),
                  static_cast<const hkpCylinderShape*>(b)->getCylinderRadius());
        ExpectSameVector(static_cast<const hkpCylinderShape*>(a)->getVertex(1),
                         static_cast<const hkpCylinderShape*>(b)->getVertex(1));
        break;
    case HK_SHAPE_CONVEX_VERTICES:
    {
        hkArray<hkVector4> va, vb;
        static_cast<const hkpConvexVerticesShape*>(a)->getOriginalVertices(va);
        static_cast<const hkpConvexVerticesShape*>(b)->getOriginalVertices(vb);
        ASSERT_EQ(va.getSize(), vb.getSize());
        // Compared index by index, so the vertices must also come back in the order they had.
        for (int i = 0; i < va.getSize(); ++i)
            ExpectSameVector(va[i], vb[i]);
        break;
    }
    case HK_SHAPE_CONVEX_TRANSLATE:
        ExpectSameVector(static_cast<const hkpConvexTranslateShape*>(a)->getTranslation(),
                         static_cast<const hkpConvexTranslateShape*>(b)->getTranslation());
        ExpectSameShape(static_cast<const hkpConvexTranslateShape*>(a)->getChildShape(),
                        static_cast<const hkpConvexTranslateShape*>(b)->getChildShape());
        break;
    case HK_SHAPE_CONVEX_TRANSFORM:
        ExpectSameVector(static_cast<const hkpConvexTransformShape*>(a)->getTransform().m_translation,
                         static_cast<const hkpConvexTransformShape*>(b)->getTransform().m_translation);
        ExpectSameShape(static_cast<const hkpConvexTransformShape*>(a)->getChildShape(),
                        static_cast<const hkpConvexTransformShape*>(b)->getChildShape());
        break;
    case HK_SHAPE_LIST:
    {
        const hkpListShape* la = static_cast<const hkpListShape*>(a);
        const hkpListShape* lb = static_cast<const hkpListShape*>(b);
        ASSERT_EQ(la->getNumChildShapes(), lb->getNumChildShapes());
        for (int i = 0; i < la->getNumChildShapes(); ++i)
            ExpectSameShape(la->getChildShape(i), lb->getChildShape(i));
        break;
    }
    case HK_SHAPE_MOPP:
    {
        // The cast relies on the tree in the source data being built over an hkpSimpleMeshShape,
        // as MakeFloorTree does.
        const hkpSimpleMeshShape* ma =
            static_cast<const hkpSimpleMeshShape*>(static_cast<const hkpMoppBvTreeShape*>(a)->getShapeCollection());
        const hkpSimpleMeshShape* mb =
            static_cast<const hkpSimpleMeshShape*>(static_cast<const hkpMoppBvTreeShape*>(b)->getShapeCollection());
        // Checked before any field of mb is read, since equal tree types say nothing about the
        // collection inside.
        ASSERT_EQ(HK_SHAPE_TRIANGLE_COLLECTION, mb->getType());
        ASSERT_EQ(ma->m_vertices.getSize(), mb->m_vertices.getSize());
        ASSERT_EQ(ma->m_triangles.getSize(), mb->m_triangles.getSize());
        for (int i = 0; i < ma->m_triangles.getSize(); ++i)
        {
            EXPECT_EQ(ma->m_triangles[i].m_a, mb->m_triangles[i].m_a);
            EXPECT_EQ(ma->m_triangles[i].m_c, mb->m_triangles[i].m_c);
        }
        EXPECT_EQ(ma->m_weldingType, mb->m_weldingType);
        break;
    }
    default:
        // Capsules and triangles end up here; for them the match of the types above is the whole
        // comparison.
        break;
    }
}

class HavokPackTest : public HavokKitTest
{
protected:
    void SetUp() override
    {
        HavokKitTest::SetUp();
        // Done before each test and not once for the suite, because the test of the refusals ends
        // with no codec installed.
        KitPackCodec::InstallDefault();
    }
};
} // namespace

TEST_F(HavokPackTest, APackWrittenAndLoadedBackGivesTheSameSystems)
{
    // Built once and compared with both the plain and the compressed pack, so nothing in the loop
    // may change it.
    hkpPhysicsData* data = MakeData();
    for (bool compressed : {false, true})
    {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        std::vector<char> bytes = WritePack(data, compressed);
        // Runs only when the variable is set, and writes one seed for each of the two forms.
        if (std::getenv("VQ_WRITE_GOLDEN")) // the fuzz target's seeds
        {
            std::string seed = std::string(VQ_HAVOK_FIXTURES) + "/../../../Fuzz/corpus/HavokPackFuzz/" +
                               (compressed ? "level-compressed" : "level");
            std::ofstream(seed, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        hkLoader* loader = new hkLoader();
        BytesReader* reader = new BytesReader(bytes);
        // The buffer asks for 4096 bytes but the reader gives at most 100 at a time, so the load
        // also covers filling a buffer from many short reads.
        hkBufferedStreamReader* buffered = new hkBufferedStreamReader(reader, 4096);
        reader->removeReference();
        hkRootLevelContainer* root = loader->load(buffered);
        // Released straight after the load, before the result is looked at: what was loaded may
        // not depend on the stream.
        buffered->removeReference();
        ASSERT_NE(nullptr, root);
        EXPECT_EQ(0, hkTestControl::countErrors(hkError::MESSAGE_ERROR));
        const hkpPhysicsData* loaded =
            static_cast<const hkpPhysicsData*>(root->findObjectByType(hkpPhysicsDataClass.getName()));
        ASSERT_NE(nullptr, loaded);
        EXPECT_STREQ("Physics Data", root->getNamedVariant(0).m_name);
        ASSERT_EQ(2, loaded->getPhysicsSystems().getSize());
        for (int s = 0; s < 2; ++s)
        {
            const hkpPhysicsSystem* a = data->getPhysicsSystems()[s];
            const hkpPhysicsSystem* b = loaded->getPhysicsSystems()[s];
            // An unset name is compared as an empty one, because EXPECT_STREQ treats a null
            // pointer and an empty string as different.
            EXPECT_STREQ(a->getName() ? a->getName() : "", b->getName() ? b->getName() : "");
            EXPECT_EQ(a->getUserData(), b->getUserData());
            ASSERT_EQ(a->getRigidBodies().getSize(), b->getRigidBodies().getSize());
            for (int i = 0; i < a->getRigidBodies().getSize(); ++i)
            {
                SCOPED_TRACE(i);
                const hkpRigidBody* ba = a->getRigidBodies()[i];
                const hkpRigidBody* bb = b->getRigidBodies()[i];
                EXPECT_STREQ(ba->getName() ? ba->getName() : "", bb->getName() ? bb->getName() : "");
                EXPECT_EQ(ba->getMotionType(), bb->getMotionType());
                EXPECT_EQ(ba->getQualityType(), bb->getQualityType());
                EXPECT_EQ(ba->getMass(), bb->getMass());
                EXPECT_EQ(ba->getFriction(), bb->getFriction());
                EXPECT_EQ(ba->getRestitution(), bb->getRestitution());
                EXPECT_EQ(ba->getLinearDamping(), bb->getLinearDamping());
                EXPECT_EQ(ba->getCollisionFilterInfo(), bb->getCollisionFilterInfo());
                ExpectSameVector(ba->getPosition(), bb->getPosition());
                ASSERT_EQ(ba->getNumProperties(), bb->getNumProperties());
                for (int p = 0; p < ba->getNumProperties(); ++p)
                {
                    EXPECT_EQ(ba->getPropertyKeyAt(p), bb->getPropertyKeyAt(p));
                    // The raw data is compared, which serves integer and real properties alike
                    // without asking which kind it is.
                    EXPECT_EQ(ba->getProperty(ba->getPropertyKeyAt(p)).m_data,
                              bb->getProperty(bb->getPropertyKeyAt(p)).m_data);
                }
                ExpectSameShape(ba->getShape(), bb->getShape());
            }
            ASSERT_EQ(a->getPhantoms().getSize(), b->getPhantoms().getSize());
            for (int i = 0; i < a->getPhantoms().getSize(); ++i)
            {
                EXPECT_STREQ(a->getPhantoms()[i]->getName(), b->getPhantoms()[i]->getName());
                EXPECT_EQ(a->getPhantoms()[i]->getCollisionFilterInfo(), b->getPhantoms()[i]->getCollisionFilterInfo());
                ExpectSameVector(a->getPhantoms()[i]->getTransform().m_translation,
                                 b->getPhantoms()[i]->getTransform().m_translation);
                ExpectSameShape(a->getPhantoms()[i]->getShape(), b->getPhantoms()[i]->getShape());
            }
            ASSERT_EQ(a->getConstraints().getSize(), b->getConstraints().getSize());
            for (int i = 0; i < a->getConstraints().getSize(); ++i)
            {
                const hkpConstraintInstance* ca = a->getConstraints()[i];
                const hkpConstraintInstance* cb = b->getConstraints()[i];
                EXPECT_EQ(ca->getData()->getType(), cb->getData()->getType());
                // The two systems hold different objects, so pointers cannot be compared. What
                // must agree is the position of the body in its own system.
                EXPECT_EQ(a->getRigidBodies().indexOf(static_cast<hkpRigidBody*>(ca->getEntityA())),
                          b->getRigidBodies().indexOf(static_cast<hkpRigidBody*>(cb->getEntityA())));
                // A constraint to the world has to stay one: null on one side means null on the
                // other, which also makes the cast of cb's second entity below sound.
                EXPECT_EQ(ca->getEntityB() == nullptr, cb->getEntityB() == nullptr);
                if (ca->getEntityB()) {
                    EXPECT_EQ(a->getRigidBodies().indexOf(static_cast<hkpRigidBody*>(ca->getEntityB())),
                              b->getRigidBodies().indexOf(static_cast<hkpRigidBody*>(cb->getEntityB())));
                }
                EXPECT_EQ(ca->getData()->getMinLimit(), cb->getData()->getMinLimit());
                EXPECT_EQ(ca->getData()->getMaxLimit(), cb->getData()->getMaxLimit());
                ExpectSameVector(ca->getData()->getFrameA().m_translation, cb->getData()->getFrameA().m_translation);
                ExpectSameVector(ca->getData()->getFrameB().m_translation, cb->getData()->getFrameB().m_translation);
            }
            ASSERT_EQ(a->getActions().getSize(), b->getActions().getSize());
            for (int i = 0; i < a->getActions().getSize(); ++i)
            {
                const hkpAction* aa = a->getActions()[i];
                const hkpAction* ab = b->getActions()[i];
                // An empty slot must come back empty at the same index. ASSERT is needed, since
                // the lines below use both pointers after testing only one.
                ASSERT_EQ(aa == nullptr, ab == nullptr);
                if (!aa)
                    continue;
                EXPECT_STREQ(aa->getTypeName(), ab->getTypeName());
                EXPECT_EQ(aa->getUserData(), ab->getUserData());
                hkArray<hkpEntity*> ea, eb;
                aa->getEntities(ea);
                ab->getEntities(eb);
                ASSERT_EQ(ea.getSize(), eb.getSize());
                for (int e = 0; e < ea.getSize(); ++e)
                    EXPECT_EQ(a->getRigidBodies().indexOf(static_cast<hkpRigidBody*>(ea[e])),
                              b->getRigidBodies().indexOf(static_cast<hkpRigidBody*>(eb[e])));
                hkArray<hkpPhantom*> pb;
                ab->getPhantoms(pb);
                ASSERT_EQ(1, pb.getSize());
                // Here the pointers are compared, because both belong to the loaded system: the
                // action must refer to the very phantom listed there, not to a copy.
                EXPECT_EQ(b->getPhantoms()[0], pb[0]);
            }
        }
        // The loaded system simulates: the crate falls onto the floor tree and rests on it.
        hkpWorld* world = MakeWorld();
        // Works on a clone, so that taking out constraints and a body leaves the loaded system
        // itself as it was.
        hkpPhysicsSystem* level = loaded->getPhysicsSystems()[0]->clone();
        // The higher index goes first: removing constraint 0 first would move the rail down to 0
        // and leave nothing at 1. Both go before the lid, to which the hinge still refers.
        level->removeConstraint(1); // free the crate from its rail and its lid, and take the lid away
        level->removeConstraint(0);
        level->removeRigidBody(2);
        world->addPhysicsSystem(level);
        Step(world, 120);
        // Removing body 2 does not shift the crate, so it is still at index 1.
        hkReal height = level->getRigidBodies()[1]->getPosition()(1);
        // The crate starts at a height of 3, and its cylinder reaches 1 below its centre. Standing
        // on the floor it would be at about 1, and lower if it tips over; the two bounds leave
        // room for either.
        EXPECT_LT(height, 2.5f) << "the crate fell";
        EXPECT_GT(height, 0.2f) << "onto the floor's tree, not through it";
        world->removePhysicsSystem(level);
        level->removeReference();
        world->removeReference();
        // Everything reached through root and loaded goes with the loader, so this comes after
        // their last use.
        loader->removeReference();
    }
    data->removeReference();
}

TEST_F(HavokPackTest, ASmallPackMatchesItsGoldenBytes)
{
    hkpPhysicsData* data = new hkpPhysicsData();
    hkpPhysicsSystem* system = new hkpPhysicsSystem();
    system->setName("Box");
    hkpRigidBody* body =
        MakeBody(new hkpBoxShape(Vec(0.5f, 0.5f, 0.5f)), Vec(0.0f, 1.0f, 0.0f), hkpMotion::MOTION_DYNAMIC);
    body->setName("root");
    system->addRigidBody(body);
    body->removeReference();
    data->addPhysicsSystem(system);
    system->removeReference();
    // Written uncompressed, so the comparison covers the layout of the pack and not the output of
    // a compressor.
    std::vector<char> bytes = WritePack(data);
    data->removeReference();

    const char* path = VQ_HAVOK_FIXTURES "/SmallBox.kitpack";
    // With the variable set the fixture is rewritten first, so the comparison below then holds by
    // construction. The temporary stream closes at the end of its statement, which puts the bytes
    // in the file before it is read again.
    if (std::getenv("VQ_WRITE_GOLDEN"))
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::ifstream in(path, std::ios::binary);
    // Stops here when the fixture cannot be opened, so that a missing file is reported by its path
    // and not as a difference in bytes.
    ASSERT_TRUE(in.good()) << path;
    // The extra parentheses around the first iterator keep the line from being read as a function
    // declaration.
    std::vector<char> golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(golden, bytes);

    // And the golden pack loads.
    hkLoader* loader = new hkLoader();
    // Loads the stored bytes and not the fresh ones, so the loader is shown to read the pack kept
    // on disk even when the writer has changed.
    hkRootLevelContainer* root = loader->loadFromBytes(golden.data(), static_cast<int>(golden.size()));
    ASSERT_NE(nullptr, root);
    const hkpPhysicsData* loaded = static_cast<const hkpPhysicsData*>(root->findObjectByType("hkpPhysicsData"));
    ASSERT_NE(nullptr, loaded);
    EXPECT_STREQ("root", loaded->getPhysicsSystems()[0]->getRigidBodies()[0]->getName());
    loader->removeReference();
}

TEST_F(HavokPackTest, FindObjectByTypeFindsEachObjectOfAClassInTurn)
{
    hkpPhysicsData* data = MakeData();
    hkPackWriter writer;
    // The same data goes in twice under two names. The loader makes a separate object for each,
    // which is what the search below tells apart.
    ASSERT_TRUE(writer.addObject("first", "hkpPhysicsData", data));
    ASSERT_TRUE(writer.addObject("second", "hkpPhysicsData", data));
    // A refused object must not spoil the writer: the write that follows still succeeds with the
    // two good ones.
    EXPECT_FALSE(writer.addObject("third", "hkaAnimationContainer", data)) << "no writer for that class";
    std::vector<char> bytes;
    ASSERT_TRUE(writer.write(bytes));
    data->removeReference();

    hkLoader* loader = new hkLoader();
    hkRootLevelContainer* root = loader->loadFromBytes(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_NE(nullptr, root);
    void* first = root->findObjectByType(hkpPhysicsDataClass.getName());
    // Passing the previous hit makes the search go on behind it. Passing the last one gives null,
    // which is how a loop over all objects of a class ends.
    void* second = root->findObjectByType(hkpPhysicsDataClass.getName(), first);
    EXPECT_EQ(root->findObjectByName("first"), first);
    EXPECT_EQ(root->findObjectByName("second"), second);
    EXPECT_NE(first, second);
    EXPECT_EQ(nullptr, root->findObjectByType(hkpPhysicsDataClass.getName(), second));
    EXPECT_EQ(nullptr, root->findObjectByType("hkaAnimationContainer"));
    loader->removeReference();
}

TEST_F(HavokPackTest, ALoaderOwnsEveryRootItLoadedUntilItIsReleased)
{
    int liveBefore = hkTestControl::getLiveObjectCount();
    hkpPhysicsData* data = MakeData();
    std::vector<char> bytes = WritePack(data);
    data->removeReference();
    // Makes sure that the source data and the writer are gone completely, so that the counts below
    // measure only the loader and what it loads.
    ASSERT_EQ(liveBefore, hkTestControl::getLiveObjectCount());

    hkLoader* loader = new hkLoader();
    hkRootLevelContainer* first = loader->loadFromBytes(bytes.data(), static_cast<int>(bytes.size()));
    int liveAfterOne = hkTestControl::getLiveObjectCount();
    hkRootLevelContainer* second = loader->loadFromBytes(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    EXPECT_EQ(2, loader->getNumLoaded());
    // The first load's data lives on beside the second.
    const hkpPhysicsData* old = static_cast<const hkpPhysicsData*>(first->findObjectByType("hkpPhysicsData"));
    EXPECT_STREQ("Level", old->getPhysicsSystems()[0]->getName());
    // The first count holds the loader itself and one load, so one load is liveAfterOne -
    // liveBefore - 1, and the second must add as much again. With 10 objects before and 30 in a
    // load, the first count is 41 and the second has to be 71.
    EXPECT_EQ(liveAfterOne + (liveAfterOne - liveBefore - 1), hkTestControl::getLiveObjectCount());
    loader->removeReference();
    EXPECT_EQ(liveBefore, hkTestControl::getLiveObjectCount()) << "releasing the loader frees all it made";
}

TEST_F(HavokPackTest, EveryRefusalIsAKitErrorNamingIt)
{
    hkpPhysicsData* data = MakeData();
    hkPackWriter writer;
    ASSERT_TRUE(writer.addObject("Physics Data", "hkpPhysicsData", data));
    data->removeReference();
    // A copy of the undamaged tree. Each case spoils its own copy of it, so no damage carries over
    // to the next case.
    const hkPackNode good = writer.getTree();

    // Paths into the good tree: object, system 0, its body 1 (the crate), its constraints and action.
    auto object = [](hkPackNode& root) -> hkPackNode& { return root.m_children[0]; };
    auto system = [&](hkPackNode& root) -> hkPackNode& { return object(root).m_children[0]; };
    // Counts only children with the given name, since nth is lowered only after the name has
    // matched. Asking for "Constraint" 0 thus gives the hinge, whatever other elements stand
    // before it. The root is the fallback, as a reference has to be returned.
    auto find = [&](hkPackNode& root, const char* name, int nth) -> hkPackNode&
    {
        for (hkPackNode& child : system(root).m_children)
            if (child.m_name == name && nth-- == 0)
                return child;
        return root;
    };
    // Falls back to the first attribute when the name is not found, so the node must have at least
    // one.
    auto attribute = [](hkPackNode& node, const char* name) -> hkPackValue&
    {
        for (hkPackAttribute& a : node.m_attributes)
            if (a.m_name == name)
                return a.m_value;
        return node.m_attributes[0].m_value;
    };
    // A change to the tree, and the text that the one error it causes has to match.
    struct Case
    {
        const char* m_expected;
        std::function<void(hkPackNode&)> m_damage;
    };
    // The indices sit on the edge of what MakeData provides. With three bodies 3 is the first bad
    // index, with one phantom it is 1, and with four floor vertices it is 4. The hinge has the
    // crate, body 1, as its bodyA, so setting bodyB to 1 joins it to itself. The action is number
    // 1 because the empty slot is number 0.
    const Case cases[] = {
        {"version 2 is not 1", [&](hkPackNode& r) { attribute(r, "version").m_ints[0] = 2; }},
        {"root is \"Pack\"", [&](hkPackNode& r) { r.m_name = "Pack"; }},
        {"unknown class \"hkpWorld\"", [&](hkPackNode& r) { attribute(object(r), "class").m_text = "hkpWorld"; }},
        {"unknown element \"Thing\" in \"KitPack\"", [&](hkPackNode& r) { r.addChild("Thing"); }},
        {"unknown element \"Spring\" in \"System\"", [&](hkPackNode& r) { system(r).addChild("Spring"); }},
        {"unknown attribute \"colour\" of \"Body\"",
         [&](hkPackNode& r) { find(r, "Body", 1).addString("colour", "red"); }},
        {"attribute \"mass\" is of kind int, not float",
         [&](hkPackNode& r)
         {
             // The value stays 4 and only its kind changes. The number moves to the integers and
             // the reals are emptied, so the node is encoded as a proper int and is refused for
             // its kind alone.
             hkPackValue& mass = attribute(find(r, "Body", 1), "mass");
             mass.m_kind = HK_PACK_VALUE_INT;
             mass.m_ints.assign(1, 4);
             mass.m_reals.clear();
         }},
        {"attribute \"friction\" is not finite",
         [&](hkPackNode& r) { attribute(find(r, "Body", 1), "friction").m_reals[0] = NAN; }},
        {"bodyB index 3 is out of range",
         [&](hkPackNode& r) { attribute(find(r, "Constraint", 0), "bodyB").m_ints[0] = 3; }},
        {"bodyA index -1 is out of range",
         [&](hkPackNode& r) { attribute(find(r, "Constraint", 0), "bodyA").m_ints[0] = -1; }},
        {"action phantom index 1 is out of range",
         [&](hkPackNode& r) { attribute(find(r, "Action", 1), "phantoms").m_ints[0] = 1; }},
        {"a constraint joins a body to itself",
         [&](hkPackNode& r) { attribute(find(r, "Constraint", 0), "bodyB").m_ints[0] = 1; }},
        {"unknown constraint type \"Spring\"",
         [&](hkPackNode& r) { attribute(find(r, "Constraint", 0), "type").m_text = "Spring"; }},
        {"unknown shape type \"Torus\"",
         [&](hkPackNode& r) { attribute(find(r, "Body", 2).m_children[0], "type").m_text = "Torus"; }},
        {"a triangle index is out of range",
         [&](hkPackNode& r) { attribute(find(r, "Body", 0).m_children[0].m_children[0], "triangles").m_ints[4] = 4; }},
        {"\"Body\" has no attribute \"mass\"",
         [&](hkPackNode& r)
         {
             // The lid is used here because the whole attribute has to go, not just its value. The
             // size is read again on each pass, so the index stays in range after the erase.
             hkPackNode& body = find(r, "Body", 2);
             for (size_t i = 0; i < body.m_attributes.size(); ++i)
                 if (body.m_attributes[i].m_name == "mass")
                     body.m_attributes.erase(body.m_attributes.begin() + static_cast<long>(i));
         }},
        {"\"Body\" needs exactly one shape", [&](hkPackNode& r) { find(r, "Body", 2).m_children.clear(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_expected);
        hkPackNode tree = good;
        c.m_damage(tree);
        std::vector<char> bytes;
        // Goes to the codec directly, which must encode a tree that is well formed but wrong in
        // content. Judging the content is the loader's part, and that is what is under test.
        ASSERT_TRUE(hkPackCodec::getInstance()->encode(tree, false, bytes));
        hkTestControl::clearErrors();
        // Taken before the loader is made, so the count at the end of the loop has to match only
        // after the loader has been released as well.
        int live = hkTestControl::getLiveObjectCount();
        hkLoader* loader = new hkLoader();
        EXPECT_EQ(nullptr, loader->loadFromBytes(bytes.data(), static_cast<int>(bytes.size())));
        // Exactly one match: a refusal may not go unreported, nor be reported twice. When the
        // count is wrong, the first recorded error is shown, if there is one.
        EXPECT_EQ(1, hkTestControl::countErrors(hkError::MESSAGE_ERROR, c.m_expected))
            << (hkTestControl::getErrorCount() ? hkTestControl::getError(0).m_text : "no error");
        EXPECT_EQ(0, loader->getNumLoaded());
        loader->removeReference();
        EXPECT_EQ(live, hkTestControl::getLiveObjectCount()) << "a refused pack leaves nothing behind";
    }

    // A value kind the kit does not use (an unsigned int), and bytes that are no document at all.
    XMLBuilder builder;
    void* root = builder.AddTag(nullptr, "KitPack");
    // The value 1 is the right version, so the only thing left to refuse is the unsigned kind.
    unsigned int version = 1;
    builder.AddAttrib(root, "version", &version, 1);
    std::vector<char> bytes;
    KitPackCodec codec;
    hkPackNode tree;
    hkTestControl::clearErrors();
    // Shared by all the refusals below, so each of them also runs on a loader that has already
    // refused a pack.
    hkLoader* loader = new hkLoader();
    {
        // Collects the written document in memory. Write appends at the end whatever Seek was
        // asked for, and Tell gives the number of bytes so far.
        struct Out : public ISeekableOutputStream
        {
            std::vector<char> m_bytes;
            void Close() override {}
            int Write(const void* p, int n) override
            {
                m_bytes.insert(m_bytes.end(), static_cast<const char*>(p), static_cast<const char*>(p) + n);
                return 1;
            }
            int GetLastNumBytesWritten() override { return 0; }
            int Seek(SeekOrigin, int) override { return 0; }
            unsigned int Tell() override { return static_cast<unsigned int>(m_bytes.size()); }
        } out;
        ASSERT_TRUE(builder.WriteBinaryXML(&out, ICompression::COMPLEVEL_NONE));
        EXPECT_EQ(nullptr, loader->loadFromBytes(out.m_bytes.data(), static_cast<int>(out.m_bytes.size())));
        EXPECT_EQ(1, hkTestControl::countErrors(hkError::MESSAGE_ERROR, "no int \"version\""));
    }
    // Nesting far deeper than any pack: the codec refuses the document rather than recurse on.
    hkPackNode deep;
    deep.m_name = "KitPack";
    deep.addInt("version", 1);
    hkPackNode* level = &deep;
    // Each new element goes inside the last one, which makes a single chain of MAX_DEPTH + 1
    // objects below the root. The pointer stays valid because nothing is added beside an element
    // once the chain has gone below it.
    for (int i = 0; i < KitPackCodec::MAX_DEPTH + 1; ++i)
        level = &level->addChild("Object");
    std::vector<char> deepBytes;
    // Encoding has to succeed at this depth, or there would be no such document to test with; the
    // limit is enforced on decoding.
    ASSERT_TRUE(codec.encode(deep, false, deepBytes));
    EXPECT_FALSE(codec.decode(deepBytes.data(), static_cast<int>(deepBytes.size()), tree));
    // The same bytes once more through the loader, which has to turn the codec's refusal into an
    // error of the kit.
    EXPECT_EQ(nullptr, loader->loadFromBytes(deepBytes.data(), static_cast<int>(deepBytes.size())));
    EXPECT_EQ(1, hkTestControl::countErrors(hkError::MESSAGE_ERROR, "not a document"));
    // The next check looks for the same text, so the error just counted has to go first.
    hkTestControl::clearErrors();

    const char junk[] = "not a pack at all";
    {
        AssertCapture asserts; // the engine's reader names the fault of the damaged document
        // The size includes the closing zero of the string, so 18 bytes are passed.
        EXPECT_EQ(nullptr, loader->loadFromBytes(junk, sizeof(junk)));
        // Shows that the bytes got as far as the engine's reader, and were not turned away before
        // it.
        EXPECT_FALSE(asserts.GetRecords().empty());
    }
    EXPECT_EQ(1, hkTestControl::countErrors(hkError::MESSAGE_ERROR, "not a document"));
    // With no codec the same bytes give a different error, so the loader must look for the codec
    // before it judges the data. The instance stays null when the test ends, and SetUp installs it
    // again for the next one.
    hkPackCodec::setInstance(nullptr);
    EXPECT_EQ(nullptr, loader->loadFromBytes(junk, sizeof(junk)));
    EXPECT_EQ(1, hkTestControl::countErrors(hkError::MESSAGE_ERROR, "no pack codec"));
    loader->removeReference();
}
