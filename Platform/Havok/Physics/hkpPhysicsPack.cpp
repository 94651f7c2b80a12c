// "hkpPhysicsData" in kit packs: systems with their bodies, phantoms, constraints and actions, the
// shapes inline under each body or phantom. Platform/Havok/Common/KitPack.md describes the elements.
#include "Platform/Havok/Common/hkError.h"
#include "Platform/Havok/Common/hkLoader.h"
#include "Platform/Havok/Common/hkPackElementReader.h"
#include "Platform/Havok/Physics/hkpMeshShapes.h"
#include "Platform/Havok/Physics/hkpMoppBvTreeShape.h"
#include "Platform/Havok/Physics/hkpPhysicsSystem.h"
#include "Platform/Havok/Physics/hkpPrimitiveShapes.h"
#include "Platform/Havok/Physics/hkpShapePhantom.h"

#include <cstdio>
#include <cstring>

namespace
{
// Shapes nest through translate, transform, list and tree shapes; deeper packs are refused.
const int kMaxShapeDepth = 16;

// One row ties an enum value to its name in the pack. The same tables serve both directions, so
// writer and reader cannot disagree about a name; a new shape type also needs its case in
// WriteShape and in ReadShape.
struct NamedValue
{
    int m_value;
    const char* m_name;
};

// The names are part of the pack format: changing one makes packs written with the old name
// unreadable. A shape type without a row is refused by WriteShape before it adds an element.
const NamedValue kShapeTypes[] = {
    {HK_SHAPE_SPHERE, "Sphere"},
    {HK_SHAPE_CYLINDER, "Cylinder"},
    {HK_SHAPE_TRIANGLE, "Triangle"},
    {HK_SHAPE_BOX, "Box"},
    {HK_SHAPE_CAPSULE, "Capsule"},
    {HK_SHAPE_CONVEX_VERTICES, "ConvexVertices"},
    {HK_SHAPE_LIST, "List"},
    {HK_SHAPE_MOPP, "Mopp"},
    {HK_SHAPE_CONVEX_TRANSLATE, "ConvexTranslate"},
    {HK_SHAPE_CONVEX_TRANSFORM, "ConvexTransform"},
    {HK_SHAPE_TRIANGLE_COLLECTION, "SimpleMesh"},
};

const NamedValue kConstraintTypes[] = {
    {hkpConstraintData::CONSTRAINT_TYPE_BALLANDSOCKET, "BallAndSocket"},
    {hkpConstraintData::CONSTRAINT_TYPE_HINGE, "Hinge"},
    {hkpConstraintData::CONSTRAINT_TYPE_LIMITEDHINGE, "LimitedHinge"},
    {hkpConstraintData::CONSTRAINT_TYPE_PRISMATIC, "Prismatic"},
    {hkpConstraintData::CONSTRAINT_TYPE_FIXED, "Fixed"},
};

// Null means the value has no row, which the callers take as "this type cannot be written".
template <size_t N> const char* NameOf(const NamedValue (&table)[N], int value)
{
    for (const NamedValue& entry : table)
        if (entry.m_value == value)
            return entry.m_name;
    return nullptr;
}

// -1 means an unknown name. ReadShape lets it run into the default case of its switch,
// ReadConstraint tests for a negative type, so no row may use -1 as its value.
template <size_t N> int ValueOf(const NamedValue (&table)[N], const std::string& name)
{
    for (const NamedValue& entry : table)
        if (name == entry.m_name)
            return entry.m_value;
    return -1;
}

// Guards the casts to `hkpConvexShape` in ReadShape. A type belongs here only if its class derives
// from `hkpConvexShape`; lists, trees and meshes fall to the default and are refused as children
// of translate and transform shapes.
bool IsConvex(const hkpShape* shape)
{
    switch (shape->getType())
    {
    case HK_SHAPE_SPHERE:
    case HK_SHAPE_CYLINDER:
    case HK_SHAPE_TRIANGLE:
    case HK_SHAPE_BOX:
    case HK_SHAPE_CAPSULE:
    case HK_SHAPE_CONVEX_VERTICES:
    case HK_SHAPE_CONVEX_TRANSLATE:
    case HK_SHAPE_CONVEX_TRANSFORM:
        return true;
    default:
        return false;
    }
}

// Only reports. The caller still has to return its own failure value and release what it holds.
void Unknown(const char* what, const std::string& name, const char* where)
{
    HK_ERROR(HK_PACK_ERROR, "kit pack: unknown %s \"%s\" in \"%s\"", what, name.c_str(), where);
}

// ---- writing ----

bool WriteShape(const hkpShape* shape, hkPackNode& parent);

// Flattens the arrays to three floats per vertex and three ints per triangle, so a square of 4
// vertices and 2 triangles gives 12 floats and 6 ints. The fourth vertex component and the
// triangles' `m_weldingInfo` are left out; ReadMesh puts 0 in the latter.
bool WriteMesh(const hkpSimpleMeshShape* mesh, hkPackNode& node)
{
    std::vector<float> vertices;
    for (const hkVector4& v : mesh->m_vertices)
        vertices.insert(vertices.end(), {v(0), v(1), v(2)});
    std::vector<hkInt32> triangles;
    for (const hkpSimpleMeshShape::Triangle& t : mesh->m_triangles)
        triangles.insert(triangles.end(), {t.m_a, t.m_b, t.m_c});
    node.addReals("vertices", vertices.data(), static_cast<int>(vertices.size()));
    node.addInts("triangles", triangles.data(), static_cast<int>(triangles.size()));
    node.addReal("radius", mesh->getRadius());
    node.addInt("welding", mesh->m_weldingType);
    return true;
}

// Adds one "Shape" element to the parent and calls itself for the children of wrapping shapes, so
// the elements nest as the shapes do. On failure the elements added so far stay in the parent, and
// each caller passes the false on up to WritePhysicsData.
bool WriteShape(const hkpShape* shape, hkPackNode& parent)
{
    // A null shape takes the same path as a type without a row and is reported as type -1. The
    // test comes before `addChild`, so neither leaves an empty element behind.
    const char* type = shape ? NameOf(kShapeTypes, shape->getType()) : nullptr;
    if (!type)
    {
        HK_ERROR(HK_PACK_ERROR, "kit pack: cannot write a shape of type %d", shape ? shape->getType() : -1);
        return false;
    }
    hkPackNode& node = parent.addChild("Shape");
    node.addString("type", type);
    switch (shape->getType())
    {
    case HK_SHAPE_SPHERE:
        node.addReal("radius", static_cast<const hkpSphereShape*>(shape)->getRadius());
        return true;
    case HK_SHAPE_BOX:
    {
        const hkpBoxShape* box = static_cast<const hkpBoxShape*>(shape);
        node.addVector("halfExtents", box->getHalfExtents());
        node.addReal("radius", box->getRadius());
        return true;
    }
    case HK_SHAPE_CAPSULE:
    {
        const hkpCapsuleShape* capsule = static_cast<const hkpCapsuleShape*>(shape);
        node.addVector("vertexA", capsule->getVertex(0));
        node.addVector("vertexB", capsule->getVertex(1));
        node.addReal("radius", capsule->getRadius());
        return true;
    }
    case HK_SHAPE_CYLINDER:
    {
        const hkpCylinderShape* cylinder = static_cast<const hkpCylinderShape*>(shape);
        node.addVector("vertexA", cylinder->getVertex(0));
        node.addVector("vertexB", cylinder->getVertex(1));
        node.addReal("cylinderRadius", cylinder->getCylinderRadius());
        node.addReal("radius", cylinder->getRadius());
        return true;
    }
    case HK_SHAPE_TRIANGLE:
    {
        const hkpTriangleShape* triangle = static_cast<const hkpTriangleShape*>(shape);
        hkVector4 vertices[3] = {triangle->getVertex(0), triangle->getVertex(1), triangle->getVertex(2)};
        node.addVectors("vertices", vertices, 3);
        node.addReal("radius", triangle->getRadius());
        return true;
    }
    case HK_SHAPE_CONVEX_VERTICES:
    {
        const hkpConvexVerticesShape* convex = static_cast<const hkpConvexVerticesShape*>(shape);
        hkArray<hkVector4> vertices;
        convex->getOriginalVertices(vertices);
        node.addVectors("vertices", vertices.begin(), vertices.getSize());
        node.addReal("radius", convex->getRadius());
        return true;
    }
    // The wrapper writes its own attribute and then its child inside its own element, not beside
    // it: ReadOnlyChild looks there and insists on exactly one.
    case HK_SHAPE_CONVEX_TRANSLATE:
    {
        const hkpConvexTranslateShape* translate = static_cast<const hkpConvexTranslateShape*>(shape);
        node.addVector("translation", translate->getTranslation());
        return WriteShape(translate->getChildShape(), node);
    }
    case HK_SHAPE_CONVEX_TRANSFORM:
    {
        const hkpConvexTransformShape* transform = static_cast<const hkpConvexTransformShape*>(shape);
        node.addTransform("transform", transform->getTransform());
        return WriteShape(transform->getChildShape(), node);
    }
    case HK_SHAPE_LIST:
    {
        const hkpListShape* list = static_cast<const hkpListShape*>(shape);
        // Children are written in list order, and ReadShape hands them to the new list in element
        // order, so a child keeps its index.
        for (int i = 0; i < list->getNumChildShapes(); ++i)
            if (!WriteShape(list->getChildShape(i), node))
                return false;
        return true;
    }
    case HK_SHAPE_TRIANGLE_COLLECTION:
        return WriteMesh(static_cast<const hkpSimpleMeshShape*>(shape), node);
    // Just the mesh below the tree is written. The compiled code and the edge information are
    // rebuilt when the pack is read, which makes loading a tree cost a compilation.
    case HK_SHAPE_MOPP:
        return WriteShape(static_cast<const hkpMoppBvTreeShape*>(shape)->getShapeCollection(), node);
    default:
        return false;
    }
}

// Writes what bodies and phantoms have in common. The name is left out when it is null, while an
// empty one is written, and the readers keep the two apart by looking for the attribute.
void WriteWorldObject(const hkpWorldObject& object, hkPackNode& node)
{
    if (object.getName())
        node.addString("name", object.getName());
    // Pack ints are signed 32-bit values, so the filter word travels as its bit pattern:
    // 0xFFFFFFFF is written as -1 and the readers' cast to `hkUint32` brings it back.
    node.addInt("filter", static_cast<hkInt32>(object.getCollisionFilterInfo()));
    for (int i = 0; i < object.getNumProperties(); ++i)
    {
        hkUint32 key = object.getPropertyKeyAt(i);
        hkUint64 data = object.getProperty(key).m_data;
        // The 64-bit value is split into two ints, high half first: 0x0000000500000007 becomes 5,
        // 7. ReadProperties joins them in the same order, so both places have to change together.
        hkInt32 value[2] = {static_cast<hkInt32>(data >> 32), static_cast<hkInt32>(data & 0xFFFFFFFFu)};
        hkPackNode& property = node.addChild("Property");
        property.addInt("key", static_cast<hkInt32>(key));
        property.addInts("value", value, 2);
    }
}

// The counterpart of ReadBody: each attribute name here has to match the one read there. Most
// values come from the construction info the body fills in, so a read body is made from the same
// kind of record.
bool WriteBody(const hkpRigidBody* body, hkPackNode& system)
{
    hkpRigidBodyCinfo info;
    body->getCinfo(info);
    hkPackNode& node = system.addChild("Body");
    WriteWorldObject(*body, node);
    node.addInt("motion", info.m_motionType);
    node.addInt("quality", info.m_qualityType);
    hkTransform t;
    // The pack stores a whole transform, taken from the body itself; ReadBody splits it again into
    // the position and the rotation quaternion of the construction info.
    t = body->getTransform();
    node.addTransform("transform", t);
    node.addVector("linearVelocity", info.m_linearVelocity);
    node.addVector("angularVelocity", info.m_angularVelocity);
    hkVector4 inertia;
    // Just the diagonal of the tensor is stored, one element from each column, and ReadBody
    // rebuilds it with `setDiagonal`. Off-diagonal terms do not survive the trip.
    inertia.set(info.m_inertiaTensor.m_col0(0), info.m_inertiaTensor.m_col1(1), info.m_inertiaTensor.m_col2(2));
    node.addVector("inertia", inertia);
    node.addVector("centerOfMass", info.m_centerOfMass);
    node.addReal("mass", info.m_mass);
    node.addReal("linearDamping", info.m_linearDamping);
    node.addReal("angularDamping", info.m_angularDamping);
    node.addReal("gravityFactor", info.m_gravityFactor);
    node.addReal("friction", info.m_friction);
    node.addReal("restitution", info.m_restitution);
    node.addReal("maxLinearVelocity", info.m_maxLinearVelocity);
    node.addReal("maxAngularVelocity", info.m_maxAngularVelocity);
    node.addReal("allowedPenetrationDepth", info.m_allowedPenetrationDepth);
    node.addInt("processContactCallbackDelay", info.m_processContactCallbackDelay);
    return WriteShape(body->getShape(), node);
}

bool WritePhantom(const hkpPhantom* phantom, hkPackNode& system)
{
    // The kind is found from the object's class, and ReadPhantom accepts these same two names. Any
    // other class is refused before an element is added.
    const char* kind = dynamic_cast<const hkpCachingShapePhantom*>(phantom)  ? "Caching"
                       : dynamic_cast<const hkpSimpleShapePhantom*>(phantom) ? "Simple"
                                                                             : nullptr;
    if (!kind)
    {
        HK_ERROR(HK_PACK_ERROR, "kit pack: cannot write this kind of phantom");
        return false;
    }
    hkPackNode& node = system.addChild("Phantom");
    node.addString("kind", kind);
    WriteWorldObject(*phantom, node);
    node.addTransform("transform", phantom->getTransform());
    return WriteShape(phantom->getShape(), node);
}

// Positions of bodies (or phantoms) in the system; -1 for the world (null).
template <typename T> bool Position(const hkArray<T*>& list, const T* item, hkInt32& out)
{
    // `out` is -1 both for a null item and for one that is not in the list, so the test below
    // looks at the item as well. The third body of a system gives 2. The cast only lets the
    // pointer be compared with the list's non-const ones; the object is not changed.
    out = item ? list.indexOf(const_cast<T*>(item)) : -1;
    if (item && out < 0)
    {
        HK_ERROR(HK_PACK_ERROR, "kit pack: a constraint or action names an object outside its system");
        return false;
    }
    return true;
}

// Constraints and actions name bodies and phantoms by their position in the system's lists. Bodies
// and phantoms are therefore written in list order with none skipped: leaving one out would shift
// the later positions and tie constraints to the wrong bodies.
bool WriteSystem(const hkpPhysicsSystem* system, hkPackNode& data)
{
    hkPackNode& node = data.addChild("System");
    if (system->getName())
        node.addString("name", system->getName());
    // Only the low 32 bits of the user data fit into a pack int. ReadSystem widens them through
    // `hkUint32`, so the upper bits come back as zero rather than as copies of the sign.
    node.addInt("userData", static_cast<hkInt32>(system->getUserData()));
    const hkArray<hkpRigidBody*>& bodies = system->getRigidBodies();
    for (const hkpRigidBody* body : bodies)
        if (!WriteBody(body, node))
            return false;
    for (const hkpPhantom* phantom : system->getPhantoms())
        if (!phantom || !WritePhantom(phantom, node))
            return false;
    for (const hkpConstraintInstance* constraint : system->getConstraints())
    {
        // Inside this loop `data` is the constraint's data and hides the pack node parameter of
        // the same name; new elements go to `node`.
        const hkpConstraintData* data = constraint->getData();
        const char* type = data ? NameOf(kConstraintTypes, data->getType()) : nullptr;
        hkInt32 a, b;
        // Position accepts null for either entity and gives -1, the world. The last test then
        // demands a real body for A, so only B can be the world, the same rule ReadConstraint
        // enforces. The tests run left to right, so `a` and `b` are set before they are used.
        if (!type || !Position<hkpRigidBody>(bodies, static_cast<const hkpRigidBody*>(constraint->getEntityA()), a) ||
            !Position<hkpRigidBody>(bodies, static_cast<const hkpRigidBody*>(constraint->getEntityB()), b) || a < 0)
        {
            HK_ERROR(HK_PACK_ERROR, "kit pack: cannot write a constraint");
            return false;
        }
        hkPackNode& c = node.addChild("Constraint");
        c.addString("type", type);
        c.addInt("bodyA", a);
        c.addInt("bodyB", b);
        c.addInt("priority", constraint->getPriority());
        c.addTransform("frameA", data->getFrameA());
        c.addTransform("frameB", data->getFrameB());
        // Limits are written for every constraint type, so the defaults in ReadConstraint matter
        // just for packs whose constraints have no "limits" attribute.
        hkReal limits[2] = {data->getMinLimit(), data->getMaxLimit()};
        c.addReals("limits", limits, 2);
    }
    for (const hkpAction* action : system->getActions())
    {
        // The element is added before the null test so that a missing action keeps its place and
        // the later actions keep their index after reading.
        hkPackNode& a = node.addChild("Action");
        if (!action)
            continue; // a missing action: an element without attributes
        hkArray<hkpEntity*> entities;
        hkArray<hkpPhantom*> phantoms;
        action->getEntities(entities);
        action->getPhantoms(phantoms);
        // The vectors are sized first and filled by index, so the order in which the action lists
        // its objects is kept; ReadAction adds them back in that order.
        std::vector<hkInt32> bodyPositions(static_cast<size_t>(entities.getSize()));
        std::vector<hkInt32> phantomPositions(static_cast<size_t>(phantoms.getSize()));
        for (int i = 0; i < entities.getSize(); ++i)
            if (!Position<hkpRigidBody>(bodies, static_cast<hkpRigidBody*>(entities[i]), bodyPositions[i]))
                return false;
        for (int i = 0; i < phantoms.getSize(); ++i)
            if (!Position<hkpPhantom>(system->getPhantoms(), phantoms[i], phantomPositions[i]))
                return false;
        // This is all that is stored of an action. ReadAction makes an `hkpAction` from the type
        // name and fills in the user data and the objects, so other state an action may hold is
        // not part of the pack.
        a.addString("type", action->getTypeName());
        a.addInt("userData", static_cast<hkInt32>(action->getUserData()));
        a.addInts("bodies", bodyPositions.data(), static_cast<int>(bodyPositions.size()));
        a.addInts("phantoms", phantomPositions.data(), static_cast<int>(phantomPositions.size()));
    }
    return true;
}

// The writer that `registerPackClass` hands to the registry. The cast relies on being called with
// an `hkpPhysicsData`, the class it is registered under. The first system that fails ends the
// write.
hkBool WritePhysicsData(const hkReferencedObject* object, hkPackNode& element)
{
    const hkpPhysicsData* data = static_cast<const hkpPhysicsData*>(object);
    for (const hkpPhysicsSystem* system : data->getPhysicsSystems())
        if (!WriteSystem(system, element))
            return false;
    return true;
}

// ---- reading ----

// A new shape with one reference, or null after a kit error.
const hkpShape* ReadShape(const hkPackNode& node, int depth);

// The one child shape of a wrapping shape.
const hkpShape* ReadOnlyChild(const hkPackNode& node, int depth)
{
    // Checked before the child is read, so there is nothing to release on this path. Passing
    // `depth + 1` makes each wrapper count towards the nesting limit.
    if (node.m_children.size() != 1)
    {
        HK_ERROR(HK_PACK_ERROR, "kit pack: a \"%s\" needs exactly one child shape", node.m_name.c_str());
        return nullptr;
    }
    return ReadShape(node.m_children[0], depth + 1);
}

// Uses the reader ReadShape has opened, which has already taken "type" from the element. All
// checks come before the mesh is made, so a failure has nothing to release. The new mesh's single
// reference goes to the caller.
hkpSimpleMeshShape* ReadMesh(hkPackElementReader& in)
{
    std::vector<float> vertices;
    std::vector<int> triangles;
    hkReal radius = hkConvexShapeDefaultRadius;
    int welding = hkpWeldingUtility::WELDING_TYPE_NONE;
    // The loops below step by three and read the two entries after `i` without a test of their
    // own. They rely on whole groups of three, which the 3 passed here asks for.
    in.getReals("vertices", vertices, 3, true);
    in.getInts("triangles", triangles, 3, true);
    in.getReal("radius", radius);
    in.getIntInRange("welding", welding, 0, hkpWeldingUtility::WELDING_TYPE_NONE);
    // Lying in the range does not prove that the number is one of the enum's values, so each is
    // compared before the cast below.
    if (welding != hkpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE &&
        welding != hkpWeldingUtility::WELDING_TYPE_CLOCKWISE && welding != hkpWeldingUtility::WELDING_TYPE_TWO_SIDED &&
        welding != hkpWeldingUtility::WELDING_TYPE_NONE)
        in.fail("unknown welding type");
    // Twelve floats make 4 vertices, so the valid indices are 0 to 3. Each index is tested because
    // the mesh takes them as they are, and the loop stops at the first bad one, as one error is
    // enough.
    int numVertices = static_cast<int>(vertices.size() / 3);
    for (int index : triangles)
        if (index < 0 || index >= numVertices)
        {
            in.fail("a triangle index is out of range");
            break;
        }
    // A mesh needs at least one triangle for a tree to be compiled over it. Asking `ok()` first
    // keeps an earlier error from being followed by this one when the array could not be read at
    // all.
    if (in.ok() && triangles.empty())
        in.fail("a mesh has no triangles");
    if (!in.finish())
        return nullptr;
    hkpSimpleMeshShape* mesh = new hkpSimpleMeshShape(radius);
    mesh->m_weldingType = static_cast<hkpWeldingUtility::WeldingType>(welding);
    mesh->m_vertices.reserve(numVertices);
    for (int i = 0; i < numVertices; ++i)
    {
        hkVector4 v;
        v.set(vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]);
        mesh->m_vertices.pushBack(v);
    }
    for (size_t i = 0; i < triangles.size(); i += 3)
        mesh->m_triangles.pushBack(hkpSimpleMeshShape::Triangle{triangles[i], triangles[i + 1], triangles[i + 2], 0});
    return mesh;
}

// Each case reads and checks the element's own attributes, up to `finish()`, before it creates a
// shape or reads a child, so most failures return with nothing to release. Wrapping shapes then
// read their children through this method again and give up their own reference to them once the
// new shape is made.
const hkpShape* ReadShape(const hkPackNode& node, int depth)
{
    if (node.m_name != "Shape")
    {
        Unknown("element", node.m_name, "a shape's place");
        return nullptr;
    }
    // The shape directly under a body or phantom has depth 0. A shape with 16 wrappers above it is
    // at depth 16 and still read; one more is refused. The limit bounds the recursion, whatever
    // the pack holds.
    if (depth > kMaxShapeDepth)
    {
        HK_ERROR(HK_PACK_ERROR, "kit pack: shapes nest deeper than %d", kMaxShapeDepth);
        return nullptr;
    }
    hkPackElementReader in(node);
    std::string typeName;
    in.getString("type", typeName, true);
    if (!in.ok())
        return nullptr;
    int type = ValueOf(kShapeTypes, typeName);
    // Only these four types read child elements, so for the others any child is an error, tested
    // once here instead of in each case.
    bool leaf = type != HK_SHAPE_CONVEX_TRANSLATE && type != HK_SHAPE_CONVEX_TRANSFORM && type != HK_SHAPE_LIST &&
                type != HK_SHAPE_MOPP;
    if (leaf && !node.m_children.empty())
    {
        Unknown("element", node.m_children[0].m_name, "Shape");
        return nullptr;
    }
    // The radius used when the attribute is absent. Spheres and capsules insist on the attribute,
    // since their radius is their size; for the other shapes that read it the default will do.
    hkReal radius = hkConvexShapeDefaultRadius;
    switch (type)
    {
    case HK_SHAPE_SPHERE:
        in.getReal("radius", radius, true);
        return in.finish() ? new hkpSphereShape(radius) : nullptr;
    case HK_SHAPE_BOX:
    {
        hkVector4 halfExtents;
        in.getVector("halfExtents", halfExtents, true);
        in.getReal("radius", radius);
        return in.finish() ? new hkpBoxShape(halfExtents, radius) : nullptr;
    }
    case HK_SHAPE_CAPSULE:
    case HK_SHAPE_CYLINDER:
    {
        hkVector4 a, b;
        hkReal cylinderRadius = 0.0f;
        in.getVector("vertexA", a, true);
        in.getVector("vertexB", b, true);
        // A capsule's radius is its size and so required. A cylinder has its size in
        // "cylinderRadius", which is required instead, and its "radius" may be left out.
        in.getReal("radius", radius, type == HK_SHAPE_CAPSULE);
        if (type == HK_SHAPE_CYLINDER)
            in.getReal("cylinderRadius", cylinderRadius, true);
        if (!in.finish())
            return nullptr;
        // The cast gives both branches a common pointer type; without it the conditional would not
        // compile, as neither shape class converts to the other.
        return type == HK_SHAPE_CAPSULE ? static_cast<hkpShape*>(new hkpCapsuleShape(a, b, radius))
                                        : new hkpCylinderShape(a, b, cylinderRadius, radius);
    }
    case HK_SHAPE_TRIANGLE:
    {
        hkArray<hkVector4> vertices;
        in.getVectors("vertices", vertices, true);
        in.getReal("radius", radius);
        // The count has to be settled before `finish()`, because the next line takes `vertices[0]`
        // to `vertices[2]` as soon as that succeeds.
        if (in.ok() && vertices.getSize() != 3)
            in.fail("a triangle needs three vertices");
        return in.finish() ? new hkpTriangleShape(vertices[0], vertices[1], vertices[2], radius) : nullptr;
    }
    case HK_SHAPE_CONVEX_VERTICES:
    {
        hkArray<hkVector4> vertices;
        in.getVectors("vertices", vertices, true);
        in.getReal("radius", radius);
        if (in.ok() && vertices.isEmpty())
            in.fail("a convex shape needs vertices");
        return in.finish() ? new hkpConvexVerticesShape(hkStridedVertices(vertices), radius) : nullptr;
    }
    case HK_SHAPE_CONVEX_TRANSLATE:
    case HK_SHAPE_CONVEX_TRANSFORM:
    {
        hkVector4 translation;
        // Only one of the two values is read, depending on the type. Both are still given a
        // neutral start, so neither is ever passed on uninitialised.
        translation.setZero4();
        hkTransform transform;
        transform.setIdentity();
        if (type == HK_SHAPE_CONVEX_TRANSLATE)
            in.getVector("translation", translation, true);
        else
            in.getTransform("transform", transform, true);
        // Own attributes are settled before the child is read: from here on there is a child
        // reference to give back, and a failure above has none.
        if (!in.finish())
            return nullptr;
        const hkpShape* child = ReadOnlyChild(node, depth);
        if (!child)
            return nullptr;
        const hkpShape* shape = nullptr;
        if (!IsConvex(child))
            HK_ERROR(HK_PACK_ERROR, "kit pack: a \"%s\" shape's child is not convex", typeName.c_str());
        else if (type == HK_SHAPE_CONVEX_TRANSLATE)
            shape = new hkpConvexTranslateShape(static_cast<const hkpConvexShape*>(child), translation);
        else
            shape = new hkpConvexTransformShape(static_cast<const hkpConvexShape*>(child), transform);
        // Gives back the reference ReadShape returned, on both paths. After success the wrapper
        // keeps the child alive with its own reference; when the child was not convex this was the
        // last one, the child goes and null is returned.
        child->removeReference();
        return shape;
    }
    case HK_SHAPE_LIST:
    {
        if (!in.finish())
            return nullptr;
        if (node.m_children.empty())
        {
            HK_ERROR(HK_PACK_ERROR, "kit pack: a list shape has no children");
            return nullptr;
        }
        // Reading stops at the first bad child, and the count then tells failure from success: if
        // the second of three fails, `children` holds 1, not 3, and no list is made. The
        // references are given back either way, so the one child read before the failure is freed,
        // while a finished list keeps its children through its own references.
        hkArray<const hkpShape*> children;
        for (const hkPackNode& childNode : node.m_children)
        {
            const hkpShape* child = ReadShape(childNode, depth + 1);
            if (!child)
                break;
            children.pushBack(child);
        }
        const hkpShape* list = children.getSize() == static_cast<int>(node.m_children.size())
                                   ? new hkpListShape(children.begin(), children.getSize())
                                   : nullptr;
        for (const hkpShape* child : children)
            child->removeReference();
        return list;
    }
    case HK_SHAPE_TRIANGLE_COLLECTION:
        return ReadMesh(in);
    case HK_SHAPE_MOPP:
    {
        if (!in.finish())
            return nullptr;
        const hkpShape* child = ReadOnlyChild(node, depth);
        if (!child)
            return nullptr;
        const hkpShape* result = nullptr;
        // A tree can only be read over a mesh, since the code is compiled from the mesh's
        // triangles. The type test is what makes the cast below valid.
        if (child->getType() != HK_SHAPE_TRIANGLE_COLLECTION)
            HK_ERROR(HK_PACK_ERROR, "kit pack: a \"Mopp\" shape's child is not a mesh");
        else
        {
            const hkpSimpleMeshShape* mesh = static_cast<const hkpSimpleMeshShape*>(child);
            hkpMoppCompilerInput input;
            // The tree takes its own references to mesh and code, so the ones held here are given
            // back and the tree is left as the owner of both. If no code could be built, `result`
            // stays null and the mesh is released below.
            hkpMoppCode* code = hkpMoppUtility::buildCode(mesh, input);
            if (code)
            {
                hkpMoppBvTreeShape* tree = new hkpMoppBvTreeShape(mesh, code);
                code->removeReference();
                // The welding type comes from the mesh, where ReadMesh has set it before the tree
                // exists. The identity is passed because the edge information is in the mesh's own
                // space.
                if (mesh->m_weldingType != hkpWeldingUtility::WELDING_TYPE_NONE)
                {
                    hkTransform identity;
                    identity.setIdentity();
                    hkpMeshWeldingUtility::computeWeldingInfo(identity, tree, true, false);
                }
                result = tree;
            }
        }
        child->removeReference();
        return result;
    }
    default:
        Unknown("shape type", typeName, "Shape");
        return nullptr;
    }
}

// A shape read ahead of its body: bodies and phantoms are made with their shape.
const hkpShape* FindShape(const hkPackNode& node, int& shapes)
{
    // `found` ends up as the last "Shape" element, which is unambiguous because any count but one
    // is refused. Other elements are passed over here; ReadProperties judges them once the object
    // exists. Depth starts at 0 for the shape of each body or phantom.
    shapes = 0;
    const hkPackNode* found = nullptr;
    for (const hkPackNode& child : node.m_children)
        if (child.m_name == "Shape")
        {
            found = &child;
            ++shapes;
        }
    if (shapes != 1)
    {
        HK_ERROR(HK_PACK_ERROR, "kit pack: a \"%s\" needs exactly one shape", node.m_name.c_str());
        return nullptr;
    }
    return ReadShape(*found, 0);
}

// Properties and no other element besides the one shape.
bool ReadProperties(const hkPackNode& node, hkpWorldObject& object)
{
    for (const hkPackNode& child : node.m_children)
    {
        // FindShape has read this one already and made sure there is just one.
        if (child.m_name == "Shape")
            continue;
        if (child.m_name != "Property")
        {
            Unknown("element", child.m_name, node.m_name.c_str());
            return false;
        }
        hkPackElementReader in(child);
        int key = 0;
        std::vector<int> value;
        in.getInt("key", key, true);
        in.getInts("value", value, 1, true);
        // Both halves have to be there, since the lines below index `value[0]` and `value[1]`.
        if (in.ok() && value.size() != 2)
            in.fail("a property's value is two ints");
        if (!in.finish())
            return false;
        hkpPropertyValue v;
        // The halves are made unsigned before they are widened. Otherwise a negative low half
        // would be sign-extended and overwrite the high one: 0, -1 has to give 0x00000000FFFFFFFF.
        // The shift binds tighter than the `|`, so the high half is moved up first.
        v.m_data = static_cast<hkUint64>(static_cast<hkUint32>(value[0])) << 32 | static_cast<hkUint32>(value[1]);
        object.addProperty(static_cast<hkUint32>(key), v);
    }
    return true;
}

// Works in the order attributes, shape, body, properties: the body's constructor needs the shape,
// and properties need a body to go to. Attributes that are absent leave the defaults of
// `hkpRigidBodyCinfo` in place; "motion" and "mass" have to be there. The caller gets the body
// with one reference.
hkpRigidBody* ReadBody(const hkPackNode& node)
{
    hkPackElementReader in(node);
    hkpRigidBodyCinfo info;
    std::string name;
    // The reader fills plain ints, so the narrower or enum fields go through these locals. They
    // start from the construction info's values, which keeps its defaults when an attribute is
    // absent.
    int filter = 0, motion = info.m_motionType, quality = info.m_qualityType,
        delay = info.m_processContactCallbackDelay;
    hkTransform transform;
    transform.setIdentity();
    hkVector4 inertia;
    inertia.setZero4();
    in.getString("name", name);
    in.getInt("filter", filter);
    // The upper bound is one below `MOTION_MAX_ID`, so that end marker itself is refused and the
    // cast to the enum further down gets a number within its range. The quality is treated in the
    // same way.
    in.getIntInRange("motion", motion, hkpMotion::MOTION_DYNAMIC, hkpMotion::MOTION_MAX_ID - 1, true);
    in.getIntInRange("quality", quality, HK_COLLIDABLE_QUALITY_INVALID, HK_COLLIDABLE_QUALITY_MAX - 1);
    in.getTransform("transform", transform);
    in.getVector("linearVelocity", info.m_linearVelocity);
    in.getVector("angularVelocity", info.m_angularVelocity);
    in.getVector("inertia", inertia);
    in.getVector("centerOfMass", info.m_centerOfMass);
    in.getReal("mass", info.m_mass, true);
    in.getReal("linearDamping", info.m_linearDamping);
    in.getReal("angularDamping", info.m_angularDamping);
    in.getReal("gravityFactor", info.m_gravityFactor);
    in.getReal("friction", info.m_friction);
    in.getReal("restitution", info.m_restitution);
    in.getReal("maxLinearVelocity", info.m_maxLinearVelocity);
    in.getReal("maxAngularVelocity", info.m_maxAngularVelocity);
    in.getReal("allowedPenetrationDepth", info.m_allowedPenetrationDepth);
    // The field has 16 bits; this range makes the later cast to `hkUint16` lossless.
    in.getIntInRange("processContactCallbackDelay", delay, 0, 0xFFFF);
    if (!in.finish())
        return nullptr;
    int shapes = 0;
    const hkpShape* shape = FindShape(node, shapes);
    if (!shape)
        return nullptr;
    info.m_shape = shape;
    info.m_collisionFilterInfo = static_cast<hkUint32>(filter);
    info.m_motionType = static_cast<hkpMotion::MotionType>(motion);
    info.m_qualityType = static_cast<hkpCollidableQualityType>(quality);
    info.m_position = transform.m_translation;
    hkQuaternionFromRotation(info.m_rotation, transform.m_rotation);
    info.m_inertiaTensor.setDiagonal(inertia(0), inertia(1), inertia(2));
    info.m_processContactCallbackDelay = static_cast<hkUint16>(delay);
    hkpRigidBody* body = new hkpRigidBody(info);
    shape->removeReference();
    // Looking for the attribute keeps an empty name apart from no name: `name=""` sets an empty
    // string, while without the attribute `setName` is not called.
    if (!name.empty() || node.findAttribute("name"))
        body->setName(name.c_str());
    // The shape's reference was given back above, so releasing the body here is enough to let go
    // of both.
    if (!ReadProperties(node, *body))
    {
        body->removeReference();
        return nullptr;
    }
    return body;
}

hkpPhantom* ReadPhantom(const hkPackNode& node)
{
    hkPackElementReader in(node);
    std::string kind, name;
    int filter = 0;
    hkTransform transform;
    transform.setIdentity();
    in.getString("kind", kind, true);
    in.getString("name", name);
    in.getInt("filter", filter);
    in.getTransform("transform", transform);
    // Settles the kind before anything is made, so the choice below can take whatever is not
    // "Caching" as "Simple".
    if (in.ok() && kind != "Simple" && kind != "Caching")
        in.fail("unknown phantom kind");
    if (!in.finish())
        return nullptr;
    int shapes = 0;
    const hkpShape* shape = FindShape(node, shapes);
    if (!shape)
        return nullptr;
    hkpPhantom* phantom =
        kind == "Caching"
            ? static_cast<hkpPhantom*>(new hkpCachingShapePhantom(shape, transform, static_cast<hkUint32>(filter)))
            : new hkpSimpleShapePhantom(shape, transform, static_cast<hkUint32>(filter));
    // The phantom now holds the shape; this gives back the reference FindShape returned.
    shape->removeReference();
    if (node.findAttribute("name"))
        phantom->setName(name.c_str());
    if (!ReadProperties(node, *phantom))
    {
        phantom->removeReference();
        return nullptr;
    }
    return phantom;
}

// With 3 bodies the positions 0 to 2 pass, 3 fails, and -1 passes only where the world is allowed.
// A bad position is recorded in the reader, so callers can ignore the result and let `ok()` or
// `finish()` stop them.
bool CheckPosition(hkPackElementReader& in, const char* what, int position, int count, bool worldAllowed)
{
    if ((position >= 0 && position < count) || (worldAllowed && position == -1))
        return true;
    char text[160];
    std::snprintf(text, sizeof(text), "%s index %d is out of range (%d in the system)", what, position, count);
    in.fail(text);
    return false;
}

// Needs the system's bodies to be there already, since it turns positions into pointers;
// ReadSystem calls it in its second pass for that reason. All checks come before the data and the
// instance are made.
hkpConstraintInstance* ReadConstraint(const hkPackNode& node, const hkpPhysicsSystem& system)
{
    hkPackElementReader in(node);
    std::string typeName;
    int a = 0, b = -1, priority = hkpConstraintInstance::PRIORITY_PSI;
    hkTransform frameA, frameB;
    frameA.setIdentity();
    frameB.setIdentity();
    std::vector<float> limits;
    in.getString("type", typeName, true);
    in.getInt("bodyA", a, true);
    in.getInt("bodyB", b, true);
    in.getIntInRange("priority", priority, hkpConstraintInstance::PRIORITY_INVALID,
                     hkpConstraintInstance::PRIORITY_TOI_FORCED);
    in.getTransform("frameA", frameA, true);
    in.getTransform("frameB", frameB, true);
    in.getReals("limits", limits);
    int type = ValueOf(kConstraintTypes, typeName);
    int count = system.getRigidBodies().getSize();
    // The lookup above runs even when "type" was missing, so `ok()` is asked first; in that case
    // the reader's own error stands and no unknown type is reported.
    if (in.ok() && type < 0)
    {
        Unknown("constraint type", typeName, "Constraint");
        return nullptr;
    }
    if (in.ok() && !limits.empty() && limits.size() != 2)
        in.fail("limits are two floats");
    // Each check waits for `ok()`, so the first problem found is the one reported.
    if (in.ok())
        CheckPosition(in, "bodyA", a, count, false);
    if (in.ok())
        CheckPosition(in, "bodyB", b, count, true);
    // The world cannot be meant here: `a` has passed as a body position, so equal values are the
    // same body twice.
    if (in.ok() && a == b)
        in.fail("a constraint joins a body to itself");
    if (in.ok() && !node.m_children.empty())
    {
        Unknown("element", node.m_children[0].m_name, "Constraint");
        return nullptr;
    }
    if (!in.finish())
        return nullptr;
    // Without limits each kind keeps its own defaults (a limited hinge turns all round, a prismatic
    // slides freely).
    hkReal minLimit = 0.0f, maxLimit = 0.0f;
    // The prismatic pair has its minimum above its maximum, 1 and -1, which stands for no limit.
    // The hinge pair runs from minus pi to pi, one full turn. The remaining types are given 0 and
    // 0.
    if (type == hkpConstraintData::CONSTRAINT_TYPE_LIMITEDHINGE || type == hkpConstraintData::CONSTRAINT_TYPE_PRISMATIC)
    {
        minLimit = type == hkpConstraintData::CONSTRAINT_TYPE_PRISMATIC ? 1.0f : -3.14159265f;
        maxLimit = type == hkpConstraintData::CONSTRAINT_TYPE_PRISMATIC ? -1.0f : 3.14159265f;
    }
    // An array of any other length but zero has failed above, so this test just asks whether the
    // pack gave limits; they then replace the defaults as a pair.
    if (limits.size() == 2)
    {
        minLimit = limits[0];
        maxLimit = limits[1];
    }
    hkpConstraintData* data = hkpConstraintData::create(static_cast<hkpConstraintData::ConstraintType>(type), frameA,
                                                        frameB, minLimit, maxLimit);
    hkpConstraintInstance* constraint =
        new hkpConstraintInstance(system.getRigidBodies()[a], b < 0 ? nullptr : system.getRigidBodies()[b], data,
                                  static_cast<hkpConstraintInstance::ConstraintPriority>(priority));
    // The instance keeps the data alive from here, and the caller receives the instance's one
    // reference.
    data->removeReference();
    return constraint;
}

// False after a kit error; a missing action (no attributes) adds null.
bool ReadAction(const hkPackNode& node, hkpPhysicsSystem& system)
{
    // Both attributes and children have to be absent. An element with children but no attributes
    // goes on and fails for want of its required "type".
    if (node.m_attributes.empty() && node.m_children.empty())
    {
        system.addAction(nullptr);
        return true;
    }
    hkPackElementReader in(node);
    std::string type;
    int userData = 0;
    std::vector<int> bodies, phantoms;
    in.getString("type", type, true);
    in.getInt("userData", userData);
    in.getInts("bodies", bodies);
    in.getInts("phantoms", phantoms);
    // Every position is checked before the action is made, because the loops that add the objects
    // index the lists directly. The world is not allowed here, so -1 is refused for bodies and
    // phantoms alike.
    for (int position : bodies)
        if (in.ok())
            CheckPosition(in, "action body", position, system.getRigidBodies().getSize(), false);
    for (int position : phantoms)
        if (in.ok())
            CheckPosition(in, "action phantom", position, system.getPhantoms().getSize(), false);
    if (in.ok() && !node.m_children.empty())
    {
        Unknown("element", node.m_children[0].m_name, "Action");
        return false;
    }
    if (!in.finish())
        return false;
    hkpAction* action = new hkpAction(type.c_str());
    // The step through `hkUint32` stops sign extension where `hkUlong` is wider than 32 bits: -1
    // becomes 0xFFFFFFFF and not a value with all upper bits set.
    action->setUserData(static_cast<hkUlong>(static_cast<hkUint32>(userData)));
    for (int position : bodies)
        action->addEntity(system.getRigidBodies()[position]);
    for (int position : phantoms)
        action->addPhantom(system.getPhantoms()[position]);
    system.addAction(action);
    // The system holds the action now; this drops the reference from `new`.
    action->removeReference();
    return true;
}

// Reads the children in two passes, stopping at the first error. The system comes back whole with
// one reference, or not at all: a failure in either pass releases it together with what was added.
hkpPhysicsSystem* ReadSystem(const hkPackNode& node)
{
    hkPackElementReader in(node);
    std::string name;
    int userData = 0;
    in.getString("name", name);
    in.getInt("userData", userData);
    if (!in.finish())
        return nullptr;
    hkpPhysicsSystem* system = new hkpPhysicsSystem();
    if (node.findAttribute("name"))
        system->setName(name.c_str());
    system->setUserData(static_cast<hkUlong>(static_cast<hkUint32>(userData)));
    // Bodies and phantoms first, whatever the order of the elements, so references by position see
    // them all.
    bool ok = true;
    for (size_t i = 0; ok && i < node.m_children.size(); ++i)
    {
        const hkPackNode& child = node.m_children[i];
        if (child.m_name == "Body" || child.m_name == "Phantom")
        {
            hkpWorldObject* object =
                child.m_name == "Body" ? static_cast<hkpWorldObject*>(ReadBody(child)) : ReadPhantom(child);
            ok = object != nullptr;
            // `isEntity()` tells the two results apart after they were brought to their common
            // base, and so picks the cast that fits.
            if (ok && object->isEntity())
                system->addRigidBody(static_cast<hkpRigidBody*>(object));
            else if (ok)
                system->addPhantom(static_cast<hkpPhantom*>(object));
            // On success the system has its own reference and this drops the reader's; the test is
            // there because a failed read gives null.
            if (object)
                object->removeReference();
        }
        else if (child.m_name != "Constraint" && child.m_name != "Action")
        {
            Unknown("element", child.m_name, "System");
            ok = false;
        }
    }
    // Positions count the "Body" elements alone, in order, and likewise the "Phantom" ones. With a
    // constraint first, then Body, Phantom, Body, a "bodyB" of 1 means the last element.
    for (size_t i = 0; ok && i < node.m_children.size(); ++i)
    {
        const hkPackNode& child = node.m_children[i];
        if (child.m_name == "Constraint")
        {
            hkpConstraintInstance* constraint = ReadConstraint(child, *system);
            ok = constraint != nullptr;
            if (ok)
            {
                system->addConstraint(constraint);
                constraint->removeReference();
            }
        }
        else if (child.m_name == "Action")
            ok = ReadAction(child, *system);
    }
    if (!ok)
    {
        system->removeReference();
        return nullptr;
    }
    return system;
}

// The reader that `registerPackClass` hands to the registry. One bad system discards the whole
// data, including the systems read before it; otherwise the caller owns the one reference. An
// element without children gives data with no systems.
hkReferencedObject* ReadPhysicsData(const hkPackNode& element)
{
    if (element.m_value.m_kind != HK_PACK_VALUE_NONE)
    {
        HK_ERROR(HK_PACK_ERROR, "kit pack: \"Object\" holds a value");
        return nullptr;
    }
    hkpPhysicsData* data = new hkpPhysicsData();
    for (const hkPackNode& child : element.m_children)
    {
        hkpPhysicsSystem* system = nullptr;
        if (child.m_name == "System")
            system = ReadSystem(child);
        else
            Unknown("element", child.m_name, "hkpPhysicsData");
        if (!system)
        {
            data->removeReference();
            return nullptr;
        }
        data->addPhysicsSystem(system);
        // The data holds the system after `addPhysicsSystem`, so releasing the data in a later
        // round releases this system too.
        system->removeReference();
    }
    return data;
}

// Packs can hold physics data as soon as the physics kit is linked in: referring to
// hkpPhysicsDataClass (as every finder of physics data does) brings this registration along.
struct Registration
{
    // Runs while static objects are being initialised. C++ sets no order for that between source
    // files, so `registerClass` has to work even before other files' globals are constructed.
    Registration() { hkpPhysicsData::registerPackClass(); }
} s_Registration;
} // namespace

// `s_Registration` stands above this definition and its constructor asks for the name, so the name
// has to be set by constant initialisation; one computed at run time would come too late.
const hkClass hkpPhysicsDataClass = {"hkpPhysicsData"};

// Ties the class name to both directions at once. The name is taken from the class object, so the
// string that finds these two functions stands in a single place.
void hkpPhysicsData::registerPackClass()
{
    hkPackClassRegistry::registerClass(hkpPhysicsDataClass.getName(), ReadPhysicsData, WritePhysicsData);
}
