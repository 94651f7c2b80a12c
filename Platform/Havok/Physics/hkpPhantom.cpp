/*
 * Backs a phantom with an object of the collision library, which also holds the phantom's
 * transform. The constructor picks the object's kind, gives it the shape, switches off its contact
 * response and hands it to `hkpWorldObjectBackend::set`; the transform methods fetch that same
 * object again, so they depend on that last step.
 */
#include "Platform/Havok/Physics/hkpPhantom.h"

#include "Platform/Havok/Common/hkError.h"
#include "Platform/Havok/Physics/Internal/hkpBackend.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>

hkpPhantom::hkpPhantom(const hkpShape* shape, const hkTransform& transform, hkUint32 collisionFilterInfo)
    : hkpPhantom(shape, transform, collisionFilterInfo, BACKEND_PLAIN)
{
}

hkpPhantom::hkpPhantom(const hkpShape* shape, const hkTransform& transform, hkUint32 collisionFilterInfo,
                       BackendKind kind)
    : hkpWorldObject(shape, false)
{
    m_collidable.m_collisionFilterInfo = collisionFilterInfo;
    btCollisionObject* bt = kind == BACKEND_CACHING_GHOST ? hkpBtNew<btPairCachingGhostObject>()
                            : kind == BACKEND_GHOST       ? hkpBtNew<btGhostObject>()
                                                          : hkpBtNew<btCollisionObject>();
    btCollisionShape* btShape = hkpShapeBackend::get(shape);
    if (!btShape)
        HK_ERROR(0x3B1E0010, "phantom made without a shape");
    else
        bt->setCollisionShape(btShape);
    bt->setCollisionFlags(bt->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    bt->setWorldTransform(hkpToBt(transform));
    hkpWorldObjectBackend::set(this, bt);
}

hkTransform hkpPhantom::getTransform() const
{
    return hkpFromBt(hkpWorldObjectBackend::get(this)->getWorldTransform());
}

void hkpPhantom::setTransform(const hkTransform& t)
{
    btCollisionObject* bt = hkpWorldObjectBackend::get(this);
    bt->setWorldTransform(hkpToBt(t));
    // Inside a world the object's bounds are refreshed here, so they match the new transform
    // without waiting for a step; outside one there is no world to tell.
    if (getWorld())
        hkpWorldBackend::of(getWorld())->m_dynamics->updateSingleAabb(bt);
}
