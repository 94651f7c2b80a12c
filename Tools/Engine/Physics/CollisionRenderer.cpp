/*
 * Draws physics shapes through the debug graphics, for layers whose registry switch is on. The
 * functions for systems, bodies and phantoms take the world lock and go through RenderObject,
 * which checks the layer, sets the colour and hands the shape to RenderShape. That one calls
 * itself through collections, trees and offset shapes until it reaches something it can draw. The
 * colour is state of the debug graphics, so it is set once and holds for all nested shapes.
 */
#include "Tools/Engine/Physics/CollisionRenderer.h"

#include "Platform/Havok/Physics/hkpConvexShapes.h"
#include "Platform/Havok/Physics/hkpGroupFilter.h"
#include "Platform/Havok/Physics/hkpMoppBvTreeShape.h"
#include "Platform/Havok/Physics/hkpPhysicsSystem.h"
#include "Platform/Havok/Physics/hkpPrimitiveShapes.h"
#include "Platform/Havok/Physics/hkpShapePhantom.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/BoundingVolume.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"

namespace
{
// One switch per drawable layer, each off by default. A new layer needs a switch here and an entry
// at its own index in the table below.
RegistryBool s_RenderEnvironmentFixed("Debug\\Collision", "RenderEnvironmentFixed", false);
RegistryBool s_RenderEnvironmentMovable("Debug\\Collision", "RenderEnvironmentMovable", false);
RegistryBool s_RenderEnvironmentDebris("Debug\\Collision", "RenderEnvironmentDebris", false);
RegistryBool s_RenderTrigger("Debug\\Collision", "RenderTrigger", false);
RegistryBool s_RenderCharacterRagdoll("Debug\\Collision", "RenderCharacterRagdoll", false);
RegistryBool s_RenderCharacterProxy("Debug\\Collision", "RenderCharacterProxy", false);
RegistryBool s_RenderEnvironmentRaycast("Debug\\Collision", "RenderEnvironmentRaycast", false);
// The value name is shorter than the layer name, EnvironmentFoliage, so it cannot be built from
// the layer's name.
RegistryBool s_RenderFoliage("Debug\\Collision", "RenderFoliage", false);
RegistryBool s_RenderUserRaycast("Debug\\Collision", "RenderUserRaycast", false);
RegistryBool s_RenderSearchPhantoms("Debug\\Collision", "RenderSearchPhantoms", false);
RegistryBool s_RenderProjectiles("Debug\\Collision", "RenderProjectiles", false);
// Read from its own key, "Debug\\CameraProxy", unlike the other switches.
RegistryBool s_RenderCameraProxy("Debug\\CameraProxy", "RenderCameraProxy", false);
RegistryBool s_RenderCameraOnly("Debug\\Collision", "RenderCameraOnly", false);
RegistryBool s_RenderAnimatedHierarchy("Debug\\Collision", "RenderAnimatedHierarchy", false);
RegistryBool s_RenderAux1("Debug\\Collision", "RenderAux1", false);
RegistryBool s_RenderAux2("Debug\\Collision", "RenderAux2", false);
RegistryBool s_RenderGestures("Debug\\Collision", "RenderGestures", false);
RegistryBool s_RenderCursor("Debug\\Collision", "RenderCursor", false);
RegistryBool s_RenderCharacterProxyNPC("Debug\\Collision", "RenderCharacterProxyNPC", false);
RegistryBool s_RenderClickTarget("Debug\\Collision", "RenderClickTarget", false);
RegistryBool s_RenderScreenBorders("Debug\\Collision", "RenderScreenBorders", false);

// By layer; layer 15 (NontraversableCheck) has no switch.
RegistryBool* const kLayerSwitches[CollisionLayer_NumLayers] = {
    nullptr,
    &s_RenderEnvironmentFixed,
    &s_RenderEnvironmentMovable,
    &s_RenderEnvironmentDebris,
    &s_RenderTrigger,
    &s_RenderCharacterRagdoll,
    &s_RenderCharacterProxy,
    &s_RenderEnvironmentRaycast,
    &s_RenderFoliage,
    &s_RenderUserRaycast,
    &s_RenderSearchPhantoms,
    &s_RenderProjectiles,
    &s_RenderCameraProxy,
    &s_RenderCameraOnly,
    &s_RenderAnimatedHierarchy,
    nullptr,
    &s_RenderAux1,
    &s_RenderAux2,
    &s_RenderGestures,
    &s_RenderCursor,
    &s_RenderCharacterProxyNPC,
    &s_RenderClickTarget,
    &s_RenderScreenBorders,
};

// Opaque grey: alpha 0xFF and 0xB4, or 180, for each of red, green and blue.
const unsigned int kDefaultColor = 0xFFB4B4B4u;

Matrix ToMatrix(const hkTransform& transform)
{
    Matrix m;
    m = transform;
    return m;
}

// The way back from ToMatrix: offsets are combined as engine matrices, but RenderShape takes the
// kit's transform.
hkTransform ToTransform(const Matrix& m)
{
    hkTransform transform;
    Math::MatrixToHkTransform(&transform, m);
    return transform;
}

Vector ToVector(const hkVector4& v)
{
    return Vector(v(0), v(1), v(2));
}

/// A capsule or cylinder volume between two points, turned from +y onto the segment, then placed.
void RenderSegmentVolume(ShapeType type, const hkVector4& a, const hkVector4& b, float radius, const Matrix& place)
{
    // Take a = (0, 0, 0), b = (0, 0, 4) and radius 0.5: the length is 4, the dimensions are (1, 4,
    // 1), the volume is turned from +y to +z and its centre goes to (0, 0, 2). The length runs
    // from point to point, without the radius at either end.
    const Vector from = ToVector(a);
    const Vector to = ToVector(b);
    const Vector axis = to - from;
    const float length = Math::Magnitude(axis);
    Volume volume;
    volume.SetShape(type);
    volume.SetDimensions(Vector(2.0f * radius, length, 2.0f * radius));
    // The turn needs a unit direction; a segment of no length keeps the volume upright.
    Matrix local = Math::IdentityMatrix;
    if (length > 0.0f)
        Math::RotateFromTo(&local, Vector(0.0f, 1.0f, 0.0f), axis * (1.0f / length));
    // Set after the turn, because RotateFromTo fills the same matrix. The midpoint is used since
    // the volume is centred on its own origin.
    local.SetTranslation((from + to) * 0.5f);
    Matrix world;
    // The segment's own placing applies first, then the body's. Swapping the two would turn the
    // segment's offset wrongly for any rotated body.
    Math::Multiply(&world, local, place);
    DebugGraphics::Instance()->RenderVolume(volume, world);
}

void RenderCollection(const hkpShapeCollection* pCollection, const hkTransform& transform)
{
    // A collection may build a child inside this buffer, so the child is valid only until the next
    // getChildShape call. Each one is drawn before the key advances, and a nested collection has a
    // buffer of its own on the stack.
    hkpShapeBuffer buffer;
    // Keys need not be consecutive numbers, so they are walked with getNextKey until the invalid
    // key and not counted.
    for (hkpShapeKey key = pCollection->getFirstKey(); key != HK_INVALID_SHAPE_KEY;
         key = pCollection->getNextKey(key))
    {
        if (const hkpShape* pChild = pCollection->getChildShape(key, buffer))
            CollisionRenderer::RenderShape(pChild, transform);
    }
}
} // namespace

bool CollisionRenderer::RenderLayerEnabled(CollisionLayer layer)
{
    // The range is tested before the table is read, since the layer may come straight from a
    // body's filter info. Layers 0 and 15 have a null entry and count as switched off.
    if (layer < 0 || layer >= CollisionLayer_NumLayers || !kLayerSwitches[layer])
        return false;
    return kLayerSwitches[layer]->GetValue();
}

unsigned int CollisionRenderer::GetRenderColor(CollisionLayer layer)
{
    switch (layer)
    {
    // Fixed environment and ragdolls share the same full green.
    case CollisionLayer_EnvironmentFixed:
    case CollisionLayer_CharacterRagdoll:
        return Color::MakeARGB(255, 0, 255, 0);
    case CollisionLayer_EnvironmentMovable:
        return Color::MakeARGB(255, 0, 190, 0);
    case CollisionLayer_EnvironmentDebris:
        return Color::MakeARGB(255, 120, 190, 0);
    case CollisionLayer_Trigger:
        return Color::MakeARGB(255, 0, 100, 200);
    case CollisionLayer_CharacterProxy:
        return Color::MakeARGB(255, 0, 0, 255);
    case CollisionLayer_EnvironmentRaycast:
        return Color::MakeARGB(255, 255, 0, 0);
    case CollisionLayer_EnvironmentFoliage:
        return Color::MakeARGB(255, 150, 150, 0);
    case CollisionLayer_UserRaycast:
        return Color::MakeARGB(255, 255, 255, 255);
    case CollisionLayer_SearchPhantoms:
        return Color::MakeARGB(255, 200, 50, 200);
    case CollisionLayer_Projectiles:
        return Color::MakeARGB(255, 255, 0, 255);
    case CollisionLayer_CameraOnly:
        return Color::MakeARGB(255, 0, 200, 0);
    case CollisionLayer_AnimatedHierarchy:
        return Color::MakeARGB(255, 0, 0, 200);
    case CollisionLayer_Gestures:
        return Color::MakeARGB(255, 150, 0, 180);
    case CollisionLayer_Cursor:
        return Color::MakeARGB(255, 150, 0, 100);
    case CollisionLayer_CharacterProxyNPC:
        return Color::MakeARGB(255, 255, 255, 0);
    case CollisionLayer_ClickTarget:
        return Color::MakeARGB(255, 255, 0, 200);
    case CollisionLayer_ScreenBorders:
        // Translucent, so the play area shows through.
        return Color::MakeARGB(100, 200, 255, 0);
    // Reached by CameraProxy, NontraversableCheck, Aux1 and Aux2, and by any value that is not a
    // layer.
    default:
        return kDefaultColor;
    }
}

// Takes no lock itself; the callers in this class hold it. The result tells whether the layer is
// switched on, so it is true even for an object without a shape.
bool CollisionRenderer::RenderObject(const hkpWorldObject* pObject, const hkTransform& transform, unsigned int color)
{
    const int layer = hkpGroupFilter::getLayerFromFilterInfo(pObject->getCollisionFilterInfo());
    if (!RenderLayerEnabled(static_cast<CollisionLayer>(layer)))
        return false;
    DebugGraphics::Instance()->SetColor(color);
    // An anchor body has no shape and nothing to draw.
    if (pObject->getShape())
        RenderShape(pObject->getShape(), transform);
    return true;
}

void CollisionRenderer::RenderSystem(hkpPhysicsSystem* pSystem, unsigned int color)
{
    // Held over both loops, so that no body or phantom moves between reading its transform and
    // drawing it.
    HavokWorldScopedWriteLock lock;
    DebugGraphics::Instance()->SetColor(color);
    for (hkpRigidBody* pBody : pSystem->getRigidBodies())
        RenderObject(pBody, pBody->getTransform(), color);
    for (hkpPhantom* pPhantom : pSystem->getPhantoms())
        RenderObject(pPhantom, pPhantom->getTransform(), color);
}

// The layer switch still applies: a body on a layer that is switched off is not drawn, whatever
// colour is passed.
void CollisionRenderer::RenderRigidBody(hkpRigidBody* pBody, unsigned int color)
{
    HavokWorldScopedWriteLock lock;
    RenderObject(pBody, pBody->getTransform(), color);
}

void CollisionRenderer::RenderShapePhantom(hkpShapePhantom* pPhantom, unsigned int color)
{
    HavokWorldScopedWriteLock lock;
    RenderObject(pPhantom, pPhantom->getTransform(), color);
}

// The transform places this shape in the world. Shapes that only group others pass it on
// unchanged, and offset shapes combine it with their own before going one level down. The caller
// sets the colour beforehand.
void CollisionRenderer::RenderShape(const hkpShape* pShape, const hkTransform& transform)
{
    DebugGraphics* pGraphics = DebugGraphics::Instance();
    const Matrix place = ToMatrix(transform);
    switch (pShape->getType())
    {
    case HK_SHAPE_TRIANGLE:
    {
        const hkpTriangleShape* pTriangle = static_cast<const hkpTriangleShape*>(pShape);
        Vector points[3];
        // The loop is drawn from bare points with no matrix, so the corners are moved to world
        // space here.
        for (int i = 0; i < 3; ++i)
            Math::Transform(&points[i], ToVector(pTriangle->getVertex(i)), place);
        pGraphics->RenderLoop(points, 3);
        break;
    }
    case HK_SHAPE_BOX:
    {
        // At its given size: the convex shell is not drawn.
        const Vector halfExtents = ToVector(static_cast<const hkpBoxShape*>(pShape)->getHalfExtents());
        // The box call takes half extents and a matrix, unlike the volumes in the other cases,
        // which take full sizes.
        pGraphics->RenderBox(Vector(0.0f, 0.0f, 0.0f), halfExtents, &place);
        break;
    }
    case HK_SHAPE_SPHERE:
    {
        // Volume dimensions are full sizes, so a radius of 0.5 becomes 1 along each axis.
        const float diameter = 2.0f * static_cast<const hkpSphereShape*>(pShape)->getRadius();
        Volume volume;
        volume.SetShape(ShapeType_Sphere);
        volume.SetDimensions(Vector(diameter, diameter, diameter));
        pGraphics->RenderVolume(volume, place);
        break;
    }
    case HK_SHAPE_CAPSULE:
    {
        const hkpCapsuleShape* pCapsule = static_cast<const hkpCapsuleShape*>(pShape);
        RenderSegmentVolume(ShapeType_Capsule, pCapsule->getVertex(0), pCapsule->getVertex(1), pCapsule->getRadius(),
                            place);
        break;
    }
    case HK_SHAPE_CYLINDER:
    {
        // The cylinder's own radius is asked for by its special name, because the plain getRadius
        // of a convex shape gives the thickness of its outer shell.
        const hkpCylinderShape* pCylinder = static_cast<const hkpCylinderShape*>(pShape);
        RenderSegmentVolume(ShapeType_Cylinder, pCylinder->getVertex(0), pCylinder->getVertex(1),
                            pCylinder->getCylinderRadius(), place);
        break;
    }
    case HK_SHAPE_CONVEX_VERTICES:
    {
        hkArray<hkVector4> vertices;
        // The original vertices are those from before any shrinking for the convex shell. Only the
        // corners are marked; no edges or faces are drawn between them.
        static_cast<const hkpConvexVerticesShape*>(pShape)->getOriginalVertices(vertices);
        for (const hkVector4& vertex : vertices)
        {
            Vector point;
            Math::Transform(&point, ToVector(vertex), place);
            pGraphics->RenderMarker(point, 0.5f);
        }
        break;
    }
    case HK_SHAPE_LIST:
    case HK_SHAPE_TRIANGLE_COLLECTION:
    // The kit tells its extended mesh apart; it is a triangle collection all the same.
    case HK_SHAPE_EXTENDED_MESH:
        // All three types derive from the shape collection, which makes the cast valid. The
        // children lie in the collection's own space, so the transform goes on unchanged.
        RenderCollection(static_cast<const hkpShapeCollection*>(pShape), transform);
        break;
    case HK_SHAPE_BV_TREE:
    case HK_SHAPE_MOPP:
        // The tree only speeds up queries, so what is drawn is the collection beneath it, which
        // comes back through the cases above.
        RenderShape(static_cast<const hkpBvTreeShape*>(pShape)->getShapeCollection(), transform);
        break;
    case HK_SHAPE_CONVEX_TRANSLATE:
    {
        const hkpConvexTranslateShape* pTranslate = static_cast<const hkpConvexTranslateShape*>(pShape);
        Matrix child;
        // The child's offset applies first and the parent's placing second. An offset of (0, 2, 0)
        // in an unrotated body at (5, 0, 0) puts the child at (5, 2, 0); if the body is rotated,
        // the offset turns with it.
        Math::Multiply(&child, Matrix(ToVector(pTranslate->getTranslation())), place);
        RenderShape(pTranslate->getChildShape(), ToTransform(child));
        break;
    }
    case HK_SHAPE_CONVEX_TRANSFORM:
    {
        const hkpConvexTransformShape* pTransform = static_cast<const hkpConvexTransformShape*>(pShape);
        Matrix child;
        // Same order as for the plain offset, but the child's transform may also carry a rotation.
        Math::Multiply(&child, ToMatrix(pTransform->getTransform()), place);
        RenderShape(pTransform->getChildShape(), ToTransform(child));
        break;
    }
    default:
        // A type without a case asserts and draws nothing. Inside a collection only that child is
        // left out, as the loop goes on to the next key.
        VQASSERT(0, "Unprocessed shape type");
        break;
    }
}
