// Builds triangle meshes from arbitrary bytes (vertices, 16- or 32-bit indices, sub-parts), compiles
// their trees, welds them, drops a box on them and queries them with a ray and a phantom: damaged
// mesh data must give kit errors, never a crash or a hang.
#include "Platform/Havok/Common/hkBaseSystem.h"
#include "Platform/Havok/Physics/hkpGroupFilter.h"
#include "Platform/Havok/Physics/hkpInertiaTensorComputer.h"
#include "Platform/Havok/Physics/hkpMeshShapes.h"
#include "Platform/Havok/Physics/hkpMoppBvTreeShape.h"
#include "Platform/Havok/Physics/hkpPrimitiveShapes.h"
#include "Platform/Havok/Physics/hkpShapePhantom.h"
#include "Platform/Havok/Physics/hkpWorld.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Turns the input into one of two kinds of mesh and puts either through the same exercise. Reader
// hands out bytes in order and zeros once they run out, so even an empty input builds something.
// In the first byte, bit 0 selects raw floats, bit 1 the simple mesh instead of the extended one,
// and bit 2 16-bit indices for the extended mesh. Exercise borrows the world and the mesh; the
// caller releases the world first, because bodies in it still refer to the mesh.
struct Reader
{
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // In the plain form one byte gives a coordinate from -8 to 7.9375 in steps of 1/16: byte 144
    // becomes 1.0. The raw form takes four bytes, high byte first, and can yield any bit pattern,
    // including infinities and NaN.
    float real(bool raw)
    {
        if (!raw)
            return (static_cast<int>(byte()) - 128) / 16.0f;
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits = bits << 8 | byte();
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        return f;
    }
};

hkVector4 Vec(hkReal x, hkReal y, hkReal z)
{
    hkVector4 v;
    v.set(x, y, z);
    return v;
}

// Objects created here are handed to the world or to the tree and the local reference is then
// dropped, so releasing the world later frees them.
void Exercise(hkpWorld* world, const hkpShapeCollection* mesh)
{
    hkpShapeBuffer buffer;
    int walked = 0;
    // The cap of 4096 ends the walk even if the keys never reach the invalid one.
    for (hkpShapeKey key = mesh->getFirstKey(); key != HK_INVALID_SHAPE_KEY && walked < 4096;
         key = mesh->getNextKey(key), ++walked)
        mesh->getChildShape(key, buffer);
    // A mesh that yields no code ends the exercise here, before anything has been added to the
    // world.
    hkpMoppCode* code = hkpMoppUtility::buildCode(mesh, hkpMoppCompilerInput());
    if (!code)
        return;
    hkpMoppBvTreeShape* tree = new hkpMoppBvTreeShape(mesh, code);
    code->removeReference();
    hkTransform identity;
    identity.setIdentity();
    // Welding needs the finished tree and is done before the floor uses it in the simulation.
    hkpMeshWeldingUtility::computeWeldingInfo(identity, tree, true, false);
    hkpRigidBodyCinfo fixed;
    fixed.m_shape = tree;
    fixed.m_motionType = hkpMotion::MOTION_FIXED;
    hkpRigidBody* floor = new hkpRigidBody(fixed);
    world->addEntity(floor);
    floor->removeReference();
    tree->removeReference();

    hkpShape* box = new hkpBoxShape(Vec(0.3f, 0.3f, 0.3f));
    hkpRigidBodyCinfo info;
    info.m_shape = box;
    info.m_position = Vec(0.5f, 4.0f, 0.5f);
    // Fills in mass and inertia in info, so it must run before the body is built from it.
    hkpInertiaTensorComputer::setShapeVolumeMassProperties(box, 1.0f, info);
    hkpRigidBody* body = new hkpRigidBody(info);
    world->addEntity(body);
    body->removeReference();
    // The phantom shares the box shape with the falling body but stays at the origin. The local
    // reference to the box is dropped only once both hold it.
    hkpShapePhantom* phantom = new hkpCachingShapePhantom(box, identity);
    world->addPhantom(phantom);
    phantom->removeReference();
    box->removeReference();
    // Twenty steps of 1/30 cover two thirds of a second.
    for (int i = 0; i < 20; ++i)
        world->stepDeltaTime(1.0f / 30.0f);
    // The ray runs straight down from y = 10 to y = -10 through x = z = 0.5, the column the box is
    // dropped in.
    hkpWorldRayCastInput ray;
    ray.m_from = Vec(0.5f, 10.0f, 0.5f);
    ray.m_to = Vec(0.5f, -10.0f, 0.5f);
    hkpWorldRayCastOutput output;
    world->castRay(ray, output);
    hkpAllCdPointCollector points;
    phantom->getClosestPoints(points);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The static's initialiser runs on the first input only, so the kit is started once and stays
    // up for the rest.
    static bool s_Started = []
    {
        hkMemory* memory = new hkMemory();
        hkBaseSystem::init(memory, nullptr, [](const char*, void*) {});
        memory->removeReference();
        return true;
    }();
    (void)s_Started;
    Reader in{data, size};
    uint8_t flags = in.byte();
    bool raw = flags & 1;
    // Gives 0 to 47 vertices and 0 to 63 triangles, so empty meshes occur too.
    int numVertices = in.byte() % 48;
    int numTriangles = in.byte() % 64;
    hkpWorldCinfo cinfo;
    // Wild coordinates can throw a body out of the broad phase; it is then removed and the run
    // goes on.
    cinfo.m_broadPhaseBorderBehaviour = hkpWorldCinfo::BROADPHASE_BORDER_REMOVE_ENTITY;
    hkpWorld* world = new hkpWorld(cinfo);
    if (flags & 2)
    {
        hkpSimpleMeshShape* mesh = new hkpSimpleMeshShape(0.05f);
        for (int v = 0; v < numVertices; ++v)
        {
            // Separate initialisers fix the reading order as x, y, z; calls placed directly in
            // Vec's argument list could be evaluated in any order.
            float x = in.real(raw), y = in.real(raw), z = in.real(raw);
            mesh->m_vertices.pushBack(Vec(x, y, z));
        }
        for (int t = 0; t < numTriangles; ++t)
            mesh->m_triangles.pushBack(
                hkpSimpleMeshShape::Triangle{in.byte() % 50 - 1, in.byte() % 50 - 1, in.byte() % 50 - 1, 0});
        Exercise(world, mesh);
        world->removeReference();
        mesh->removeReference();
        return 0;
    }
    // An extended mesh over data of our own with the caller's strides and index width.
    int vertexStride = 12 + 4 * (in.byte() % 3);
    bool narrow = flags & 4;
    // Three indices take 6 or 12 bytes, and an optional 4 bytes of padding give strides of 6, 10,
    // 12 or 16.
    int indexStride = (narrow ? 6 : 12) + 4 * (in.byte() % 2);
    // The 16 spare bytes keep the array non-empty when there are no vertices, so the base pointer
    // is never null.
    std::vector<uint8_t> vertices(static_cast<size_t>(numVertices) * vertexStride + 16);
    for (int v = 0; v < numVertices; ++v)
        for (int k = 0; k < 3; ++k)
        {
            float f = in.real(raw);
            std::memcpy(&vertices[static_cast<size_t>(v) * vertexStride + 4 * k], &f, sizeof(f));
        }
    std::vector<uint8_t> indices(static_cast<size_t>(numTriangles) * indexStride + 16);
    for (int t = 0; t < numTriangles; ++t)
        for (int k = 0; k < 3; ++k)
        {
            int32_t i = in.byte() % 50 - 1;
            // Narrowing turns -1 into 65535, so the 16-bit form carries it as a very large index.
            uint16_t s = static_cast<uint16_t>(i);
            if (narrow)
                std::memcpy(&indices[static_cast<size_t>(t) * indexStride + 2 * k], &s, sizeof(s));
            else
                std::memcpy(&indices[static_cast<size_t>(t) * indexStride + 4 * k], &i, sizeof(i));
        }
    hkpExtendedMeshShape* mesh = new hkpExtendedMeshShape(0.05f, 1 + in.byte() % 16);
    int parts = 1 + in.byte() % 3;
    for (int p = 0; p < parts; ++p)
    {
        hkpExtendedMeshShape::TrianglesSubpart part;
        // The parts share the same arrays and each is one triangle shorter: 10 triangles in three
        // parts give 10, 9 and 8. With no triangles, later parts get negative counts.
        part.m_numTriangleShapes = numTriangles - p;
        part.m_vertexBase = reinterpret_cast<const float*>(vertices.data());
        part.m_vertexStriding = vertexStride;
        part.m_numVertices = numVertices;
        part.m_indexBase = indices.data();
        part.m_stridingType = narrow ? hkpExtendedMeshShape::INDICES_INT16 : hkpExtendedMeshShape::INDICES_INT32;
        part.m_indexStriding = indexStride;
        mesh->addTrianglesSubpart(part);
    }
    Exercise(world, mesh);
    // The mesh refers to the local vertex and index arrays, so world and mesh must both be
    // released before they go out of scope.
    world->removeReference();
    mesh->removeReference();
    return 0;
}
