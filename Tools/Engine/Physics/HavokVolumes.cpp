// The kit objects the engine builds from a simple volume rather than from a physics asset.
#include "Platform/Havok/Physics/hkpCharacterProxy.h"
#include "Platform/Havok/Physics/hkpCharacterProxyCinfo.h"
#include "Platform/Havok/Physics/hkpGroupFilter.h"
#include "Platform/Havok/Physics/hkpInertiaTensorComputer.h"
#include "Platform/Havok/Physics/hkpPrimitiveShapes.h"
#include "Platform/Havok/Physics/hkpShapePhantom.h"
#include "Platform/Havok/Physics/hkpWorld.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/BoundingVolume.h"
#include "Tools/Engine/Physics/CollisionLayer.h"
#include "Tools/Engine/Physics/HavokManager.h"
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"
#include "Tools/Engine/Physics/PhysicsSystem.h"

namespace
{
// Phantoms and bodies both get their placement here, so a null matrix puts either one unrotated at
// the origin.
hkTransform Placement(const Matrix* pMatrix)
{
    hkTransform transform;
    if (pMatrix)
        Math::MatrixToHkTransform(&transform, *pMatrix);
    else
        transform.setIdentity();
    return transform;
}

void SetOwner(hkpWorldObject* pObject, Component* pOwner)
{
    // The owner is stored as a raw pointer with no reference taken, so it must outlive its use
    // through the property. Without an owner no property is added at all.
    if (pOwner)
        pObject->addProperty(PhysicsSystem::kComponentProperty, hkpPropertyValue(static_cast<void*>(pOwner)));
}

/// Motion and quality of a body whose motion is left to its layer.
void MotionForLayer(int layer, float mass, hkpRigidBodyCinfo& info)
{
    switch (layer)
    {
    case CollisionLayer_EnvironmentMovable:
    case CollisionLayer_EnvironmentRaycast:
    case CollisionLayer_Gestures:
        // A mass of exactly 0 gives a keyframed body of keyframed quality; another mass, say 5,
        // gives a dynamic body of moving quality.
        info.m_motionType = mass == 0.0f ? hkpMotion::MOTION_KEYFRAMED : hkpMotion::MOTION_DYNAMIC;
        info.m_qualityType = mass == 0.0f ? HK_COLLIDABLE_QUALITY_KEYFRAMED : HK_COLLIDABLE_QUALITY_MOVING;
        break;
    // From here to the projectiles the body is dynamic whatever its mass, and only the quality
    // differs.
    case CollisionLayer_EnvironmentDebris:
        info.m_motionType = hkpMotion::MOTION_DYNAMIC;
        info.m_qualityType = HK_COLLIDABLE_QUALITY_DEBRIS;
        break;
    case CollisionLayer_CharacterRagdoll:
    case CollisionLayer_CharacterProxy:
    case CollisionLayer_CharacterProxyNPC:
        info.m_motionType = hkpMotion::MOTION_DYNAMIC;
        info.m_qualityType = HK_COLLIDABLE_QUALITY_CHARACTER;
        break;
    case CollisionLayer_Projectiles:
        info.m_motionType = hkpMotion::MOTION_DYNAMIC;
        info.m_qualityType = HK_COLLIDABLE_QUALITY_BULLET;
        break;
    // Layers without a case above give a fixed body even when a mass is passed, so a new layer for
    // moving things needs its own case.
    default:
        info.m_motionType = hkpMotion::MOTION_FIXED;
        info.m_qualityType = HK_COLLIDABLE_QUALITY_FIXED;
        break;
    }
}
} // namespace

hkpShape* HavokManager::GetShapeFromVolume(const Volume* pVolume)
{
    const float x = pVolume->GetWidth();
    const float y = pVolume->GetHeight();
    hkVector4 top;
    // The two ends of the axis, centred on the origin: a height of 2 gives y = 1 and y = -1. A
    // capsule's round caps reach beyond these points, so with a width of 1 it is 3 long overall,
    // while a cylinder stays 2 long.
    top.set(0.0f, y * 0.5f, 0.0f);
    hkVector4 bottom;
    bottom.set(0.0f, -y * 0.5f, 0.0f);
    switch (pVolume->GetShape())
    {
    case ShapeType_Cube:
    case ShapeType_Box:
    {
        hkVector4 halfExtents;
        // The box shape takes half sizes, so a 2 by 4 by 6 volume becomes 1, 2, 3. Depth is read
        // for boxes and cubes only.
        halfExtents.set(x * 0.5f, y * 0.5f, pVolume->GetDepth() * 0.5f);
        return new hkpBoxShape(halfExtents);
    }
    case ShapeType_Sphere:
        return new hkpSphereShape(x * 0.5f);
    case ShapeType_Capsule:
        return new hkpCapsuleShape(top, bottom, x * 0.5f);
    case ShapeType_Cylinder:
        return new hkpCylinderShape(top, bottom, x * 0.5f);
    default:
        // The body and phantom builders test for this null before they use the shape.
        return nullptr;
    }
}

hkpShapePhantom* HavokManager::GetPhantomFromVolume(const Volume* pVolume, const Matrix* pMatrix, Component* pOwner,
                                                    unsigned int filterInfo)
{
    hkpShape* pShape = GetShapeFromVolume(pVolume);
    hkpShapePhantom* pPhantom = nullptr;
    if (pShape)
    {
        const hkTransform placement = Placement(pMatrix);
        const ShapeType shape = pVolume->GetShape();
        // Spheres and capsules get the simple phantom; boxes, cubes and cylinders get the caching
        // one.
        if (shape == ShapeType_Sphere || shape == ShapeType_Capsule)
            pPhantom = new hkpSimpleShapePhantom(pShape, placement, filterInfo);
        else
            pPhantom = new hkpCachingShapePhantom(pShape, placement, filterInfo);
        // The phantom holds its own reference to the shape by now, so the one from
        // GetShapeFromVolume is given up.
        pShape->removeReference();
        SetOwner(pPhantom, pOwner);
    }
    // A null result is still returned after the assert, so callers must test for it, as
    // GetCharacterProxyFromVolume does.
    VQASSERT(pPhantom, "Failed to create ShapePhantom.");
    return pPhantom;
}

hkpRigidBody* HavokManager::GetRigidBodyFromVolume(const Volume* pVolume, const Matrix* pMatrix, Component* pOwner,
                                                   unsigned int filterInfo, float mass, float friction,
                                                   float restitution, float linearDamping, float angularDamping,
                                                   hkpMotion::MotionType motionType,
                                                   hkpCollidableQualityType qualityType, float allowedPenetrationDepth,
                                                   unsigned short processContactCallbackDelay)
{
    hkpShape* pShape = GetShapeFromVolume(pVolume);
    hkpRigidBody* pRigidBody = nullptr;
    if (pShape)
    {
        hkpRigidBodyCinfo info;
        info.m_collisionFilterInfo = filterInfo;
        info.m_shape = pShape;
        info.m_centerOfMass.setZero4();
        info.m_mass = mass;
        info.m_linearDamping = linearDamping;
        info.m_angularDamping = angularDamping;
        info.m_friction = friction;
        info.m_restitution = restitution;
        // Both speed limits are the same for every body made here; callers have no parameter for
        // them.
        info.m_maxLinearVelocity = 200.0f;
        info.m_maxAngularVelocity = 200.0f;
        // In the other branch the given quality and penetration depth are not read, so a caller
        // who wants either must also name a motion type.
        if (motionType != hkpMotion::MOTION_INVALID)
        {
            info.m_motionType = motionType;
            info.m_qualityType = qualityType;
            info.m_allowedPenetrationDepth = allowedPenetrationDepth;
        }
        else
        {
            // The filter info packs the layer together with other bits, so the layer is extracted
            // before the switch.
            MotionForLayer(hkpGroupFilter::getLayerFromFilterInfo(filterInfo), mass, info);
        }
        // Works out the centre of mass and the inertia from the shape's volume and writes them
        // into info, so it has to run before the body is constructed and replaces the zero centre
        // set above.
        hkpInertiaTensorComputer::setShapeVolumeMassProperties(pShape, mass, info);
        pRigidBody = new hkpRigidBody(info);
        // Comes after construction because info carries only the pointer; the body takes its own
        // reference in its constructor.
        pShape->removeReference();
        // No position was put into info, so the body is placed here, before the caller can add it
        // to a world.
        pRigidBody->setTransform(Placement(pMatrix));
        pRigidBody->setProcessContactCallbackDelay(processContactCallbackDelay);
        SetOwner(pRigidBody, pOwner);
    }
    VQASSERT(pRigidBody, "Failed to create RigidBody.");
    return pRigidBody;
}

hkpCharacterProxy* HavokManager::GetCharacterProxyFromVolume(const Volume* pVolume, const Matrix* pMatrix,
                                                             Component* pOwner, unsigned int filterInfo,
                                                             float dynamicFriction, float staticFriction, Vector*)
{
    // The owner is attached to the phantom, not to the proxy, and a volume of unknown shape has
    // already asserted once when this returns null.
    hkpShapePhantom* pPhantom = GetPhantomFromVolume(pVolume, pMatrix, pOwner, filterInfo);
    hkpCharacterProxy* pCharacterProxy = nullptr;
    if (pPhantom)
    {
        // Held to the end of the block, so adding the phantom, making the proxy and dropping the
        // local reference happen as one step for other users of the world.
        HavokWorldScopedWriteLock lock;
        // The proxy is made even when there is no world; its phantom is then simply not added to
        // one.
        if (lock.GetWorld())
            lock.GetWorld()->addPhantom(pPhantom);
        hkpCharacterProxyCinfo info;
        info.m_shapePhantom = pPhantom;
        info.m_dynamicFriction = dynamicFriction;
        info.m_staticFriction = staticFriction;
        // Up is y, the same axis along which GetShapeFromVolume stands capsules and cylinders.
        info.m_up.set(0.0f, 1.0f, 0.0f);
        pCharacterProxy = new hkpCharacterProxy(info);
        // The world (or, without one, the proxy) keeps the phantom.
        pPhantom->removeReference();
    }
    VQASSERT(pCharacterProxy, "Failed to create CharacterProxy.");
    return pCharacterProxy;
}
