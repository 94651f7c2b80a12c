/*
 * Joins the kit's rigid body to the Bullet body that does the moving. Mass, inertia, motion type,
 * requested quality and gravity factor are kept on the kit's side and pushed to Bullet by
 * applyMotion, applyQuality and applyGravity, while position, velocity, friction and restitution
 * are read from and written to the Bullet body directly. Changes of motion type or shape go
 * through applyMotion, which takes the body out of the world, changes it and adds it again.
 * Inertia set-up from a shape and keyframe driving by velocity are here too.
 */
#include "Platform/Havok/Physics/hkpRigidBody.h"

#include "Platform/Havok/Common/hkError.h"
#include "Platform/Havok/Physics/Internal/hkpBackend.h"
#include "Platform/Havok/Physics/hkpInertiaTensorComputer.h"
#include "Platform/Havok/Physics/hkpKeyFrameUtility.h"

#include <BulletCollision/CollisionShapes/btEmptyShape.h>

#include <cmath>

namespace
{
const btVector3 kZero(0.0f, 0.0f, 0.0f);

bool IsDynamicType(hkpMotion::MotionType type)
{
    return type != hkpMotion::MOTION_FIXED && type != hkpMotion::MOTION_KEYFRAMED &&
           type != hkpMotion::MOTION_INVALID;
}

// Bodies of tree shapes let the kit weld their contacts as Bullet adds them.
void FlagWelding(btCollisionObject* bt, const hkpShape* shape)
{
    // The flag is cleared first, so a body that changes from a tree shape to a plain one stops
    // asking for welding.
    int flags = bt->getCollisionFlags() & ~btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (shape && shape->getType() == HK_SHAPE_MOPP)
        flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    bt->setCollisionFlags(flags);
}

// Shared by every shapeless body (a kit error at creation); never freed while the kit runs a body.
btEmptyShape* EmptyShape()
{
    static btEmptyShape s_Empty;
    return &s_Empty;
}
} // namespace

hkpRigidBodyCinfo::hkpRigidBodyCinfo()
{
    m_position.setZero4();
    m_rotation.setIdentity();
    m_linearVelocity.setZero4();
    m_angularVelocity.setZero4();
    m_inertiaTensor.setZero();
    m_centerOfMass.setZero4();
}

hkBool hkpEntity::isDynamic() const
{
    return IsDynamicType(m_motionType);
}

hkBool hkpEntity::isMoving() const
{
    return m_motionType != hkpMotion::MOTION_FIXED;
}

void hkpEntity::setMotionType(hkpMotion::MotionType type, hkpEntityActivation activation,
                              hkpUpdateCollisionFilterOnEntityMode update)
{
    // The cast holds only if the entity is a hkpRigidBody, so this must not be called on any other
    // kind.
    hkpRigidBody* body = static_cast<hkpRigidBody*>(this);
    if (type == hkpMotion::MOTION_INVALID || type >= hkpMotion::MOTION_MAX_ID)
    {
        HK_ASSERT_FAIL(0x3B1E0001, "invalid motion type %d", static_cast<int>(type));
        return;
    }
    if (getWorld() && !getWorld()->checkChange("setMotionType"))
        return;
    // With a mass of zero Bullet would treat the body as immovable, so it is made keyframed before
    // anything is stored.
    if (IsDynamicType(type) && body->m_mass <= 0.0f)
    {
        HK_WARN(0x3B1E0002, "a dynamic body needs a positive mass; the body stays keyframed");
        type = hkpMotion::MOTION_KEYFRAMED;
    }
    m_motionType = type;
    // Drops a quality chosen for the old motion type; applyQuality, called from applyMotion, then
    // derives one from the new type.
    body->m_requestedQuality = HK_COLLIDABLE_QUALITY_INVALID;
    body->applyMotion();
    if (activation == HK_ENTITY_ACTIVATION_DO_ACTIVATE)
        activate();
    // Comes last, so that the filter is looked at again with the body already back in the world
    // under its new type.
    if (getWorld())
        getWorld()->updateCollisionFilterOnEntity(this, update, HK_UPDATE_COLLECTION_FILTER_PROCESS_SHAPE_COLLECTIONS);
}

void hkpEntity::activate()
{
    btCollisionObject* bt = hkpWorldObjectBackend::get(this);
    if (m_motionType == hkpMotion::MOTION_FIXED)
        return;
    // A body with deactivation disabled is awake for good, and leaving it alone keeps that state
    // from being replaced.
    if (bt->getActivationState() != DISABLE_DEACTIVATION)
        bt->activate(true);
}

void hkpEntity::requestDeactivation()
{
    btCollisionObject* bt = hkpWorldObjectBackend::get(this);
    // Only dynamic bodies can be put to sleep; keyframed ones, and those in a world without
    // deactivation, stay awake.
    if (isDynamic() && bt->getActivationState() != DISABLE_DEACTIVATION)
        bt->setActivationState(ISLAND_SLEEPING);
}

hkBool hkpEntity::isActive() const
{
    return m_motionType != hkpMotion::MOTION_FIXED && hkpWorldObjectBackend::get(this)->isActive();
}

// The order matters: the Bullet body has to be made and registered with set() before it can be
// placed, and applyMotion needs the mass and inertia worked out first.
hkpRigidBody::hkpRigidBody(const hkpRigidBodyCinfo& info)
    : hkpEntity(info.m_shape), m_mass(info.m_mass), m_centerOfMass(info.m_centerOfMass),
      m_gravityFactor(info.m_gravityFactor), m_linearDamping(info.m_linearDamping),
      m_angularDamping(info.m_angularDamping), m_maxLinearVelocity(info.m_maxLinearVelocity),
      m_maxAngularVelocity(info.m_maxAngularVelocity), m_allowedPenetrationDepth(info.m_allowedPenetrationDepth),
      m_requestedQuality(info.m_qualityType)
{
    m_collidable.m_collisionFilterInfo = info.m_collisionFilterInfo;
    m_processContactCallbackDelay = info.m_processContactCallbackDelay;
    m_motionType = info.m_motionType == hkpMotion::MOTION_INVALID ? hkpMotion::MOTION_DYNAMIC : info.m_motionType;
    if (IsDynamicType(m_motionType) && m_mass <= 0.0f)
    {
        HK_WARN(0x3B1E0003, "dynamic body of mass %f built keyframed", static_cast<double>(m_mass));
        m_motionType = hkpMotion::MOTION_KEYFRAMED;
    }
    btCollisionShape* shape = hkpShapeBackend::get(info.m_shape);
    if (!shape)
    {
        // A fixed body without a shape is an anchor for constraints (the world's own kind of
        // body); any other body needs a shape to collide with.
        if (m_motionType != hkpMotion::MOTION_FIXED || info.m_shape)
            HK_ERROR(0x3B1E0004, "rigid body made without a shape");
        shape = EmptyShape();
    }
    // Only the diagonal of the tensor is used. If it is all zero and the mass is positive, the
    // inertia is worked out from the shape.
    m_inertia.set(info.m_inertiaTensor.m_col0(0), info.m_inertiaTensor.m_col1(1), info.m_inertiaTensor.m_col2(2));
    if (m_inertia(0) == 0.0f && m_inertia(1) == 0.0f && m_inertia(2) == 0.0f && m_mass > 0.0f)
    {
        btVector3 inertia;
        shape->calculateLocalInertia(m_mass, inertia);
        m_inertia = hkpFromBt(inertia);
    }

    // Built with zero mass and no motion state; applyMotion gives it its real mass, and its place
    // is read straight from its world transform.
    btRigidBody::btRigidBodyConstructionInfo ci(0.0f, nullptr, shape, kZero);
    ci.m_friction = info.m_friction;
    ci.m_restitution = info.m_restitution;
    // Damping is the kit's own (any non-negative value), applied before each step.
    ci.m_linearDamping = 0.0f;
    ci.m_angularDamping = 0.0f;
    btRigidBody* bt = hkpBtNew<btRigidBody>(ci);
    // Without this flag Bullet would overwrite the body's gravity with the world's on adding it,
    // and the gravity factor would be lost.
    bt->setFlags(bt->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    FlagWelding(bt, info.m_shape);
    hkpWorldObjectBackend::set(this, bt);
    setPositionAndRotation(info.m_position, info.m_rotation);
    applyMotion();
    // Set after applyMotion, which zeroes the velocity of a fixed body; a fixed body keeps that
    // zero whatever the info asks for.
    if (m_motionType != hkpMotion::MOTION_FIXED)
    {
        bt->setLinearVelocity(hkpToBt(info.m_linearVelocity));
        bt->setAngularVelocity(hkpToBt(info.m_angularVelocity));
    }
}

// Brings the Bullet body in line with the motion type, mass, quality and gravity held here. It can
// be called in or out of a world; only in one is the body removed and added again.
void hkpRigidBody::applyMotion()
{
    btRigidBody* bt = hkpWorldObjectBackend::body(this);
    hkpWorldBackend* world = getWorld() ? hkpWorldBackend::of(getWorld()) : nullptr;
    // Bullet sorts bodies into static and moving lists when they are added: re-add after a change.
    if (world)
        world->m_dynamics->removeRigidBody(bt);
    int flags = bt->getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    switch (m_motionType)
    {
    case hkpMotion::MOTION_FIXED:
        flags |= btCollisionObject::CF_STATIC_OBJECT;
        bt->setMassProps(0.0f, kZero);
        bt->setLinearVelocity(kZero);
        bt->setAngularVelocity(kZero);
        break;
    case hkpMotion::MOTION_KEYFRAMED:
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        // Zero mass keeps forces and contacts from moving the body, while its velocity is kept to
        // carry it along.
        bt->setMassProps(0.0f, kZero);
        break;
    default:
        bt->setMassProps(m_mass, hkpToBt(m_inertia));
        break;
    }
    // Has to follow setMassProps, which marks a body of zero mass as static by itself. Writing the
    // flags gathered above leaves a keyframed body kinematic only.
    bt->setCollisionFlags(flags);
    bt->updateInertiaTensor();
    // The state is forced because Bullet's ordinary setter will not leave DISABLE_DEACTIVATION. A
    // body that was keyframed gets back to the active state here, and a sleeping dynamic one is
    // woken to take up the change.
    if (m_motionType == hkpMotion::MOTION_KEYFRAMED)
        bt->forceActivationState(DISABLE_DEACTIVATION);
    else if (bt->getActivationState() == DISABLE_DEACTIVATION ||
             (IsDynamicType(m_motionType) && bt->getActivationState() == ISLAND_SLEEPING))
        bt->forceActivationState(ACTIVE_TAG);
    if (world && IsDynamicType(m_motionType) && !getWorld()->getCinfo().m_enableDeactivation)
        bt->forceActivationState(DISABLE_DEACTIVATION);
    applyQuality();
    // After setMassProps, since Bullet turns the acceleration into a force using the mass it has
    // at that moment.
    applyGravity();
    if (world)
    {
        // With all bits set in group and mask, Bullet's own group test turns no pair away.
        world->m_dynamics->addRigidBody(bt, -1, -1);
        world->bodiesMoved();
    }
}

void hkpRigidBody::applyQuality()
{
    hkpCollidableQualityType quality = m_requestedQuality;
    // The derived value goes to the collidable, not to m_requestedQuality, so it is derived afresh
    // whenever the motion type changes.
    if (quality == HK_COLLIDABLE_QUALITY_INVALID)
        quality = m_motionType == hkpMotion::MOTION_FIXED       ? HK_COLLIDABLE_QUALITY_FIXED
                  : m_motionType == hkpMotion::MOTION_KEYFRAMED ? HK_COLLIDABLE_QUALITY_KEYFRAMED
                                                                : HK_COLLIDABLE_QUALITY_MOVING;
    m_collidable.m_quality = quality;
    btRigidBody* bt = hkpWorldObjectBackend::body(this);
    bool continuous = getWorld() && getWorld()->getCinfo().m_simulationType == hkpWorldCinfo::SIMULATION_TYPE_CONTINUOUS &&
                      isDynamic() &&
                      (quality == HK_COLLIDABLE_QUALITY_BULLET || quality == HK_COLLIDABLE_QUALITY_MOVING ||
                       quality == HK_COLLIDABLE_QUALITY_CHARACTER);
    // Sweep a sphere somewhat smaller than the body once it moves more than half its size a step.
    btScalar inner = hkpShapeBackend::innerRadius(getShape());
    // For an inner radius of 0.4, sweeping starts above 0.2 of movement a step, with a sphere of
    // 0.32. A threshold of 0 turns Bullet's sweep off.
    bt->setCcdMotionThreshold(continuous ? inner * 0.5f : 0.0f);
    bt->setCcdSweptSphereRadius(continuous ? inner * 0.8f : 0.0f);
}

void hkpRigidBody::applyGravity()
{
    btRigidBody* bt = hkpWorldObjectBackend::body(this);
    // Outside a world there is no gravity to scale, so the body gets none. In a world with (0,
    // -10, 0), a factor of 0.5 gives (0, -5, 0).
    btVector3 g = getWorld() ? hkpToBt(getWorld()->getGravity()) * m_gravityFactor : kZero;
    bt->setGravity(g);
}

void hkpRigidBody::setShape(const hkpShape* shape)
{
    btCollisionShape* btShape = hkpShapeBackend::get(shape);
    if (!btShape)
    {
        HK_ERROR(0x3B1E0048, "setShape: no shape");
        return;
    }
    if (getWorld() && !getWorld()->checkChange("setShape"))
        return;
    // The new reference is taken before the old one is dropped, so setting the shape the body
    // already has cannot free it in between. Mass and inertia stay as they were.
    shape->addReference();
    if (m_collidable.m_shape)
        m_collidable.m_shape->removeReference();
    m_collidable.m_shape = shape;
    btRigidBody* bt = hkpWorldObjectBackend::body(this);
    bt->setCollisionShape(btShape);
    FlagWelding(bt, shape);
    // Re-adding gives Bullet's broad phase the new bounds and drops the old shape's contacts.
    applyMotion();
}

void hkpRigidBody::setQualityType(hkpCollidableQualityType type)
{
    // Passing the invalid quality goes back to the one derived from the motion type.
    m_requestedQuality = type;
    applyQuality();
}

void hkpRigidBody::setMass(hkReal mass)
{
    if (mass <= 0.0f)
    {
        HK_WARN(0x3B1E0005, "mass %f ignored: a body's mass must be positive", static_cast<double>(mass));
        return;
    }
    btVector3 inertia = hkpToBt(m_inertia);
    // Inertia grows in proportion to mass: going from 2 to 6 triples it, which keeps a tensor
    // given by the caller in shape. A body that had no mass has nothing to scale and gets its
    // inertia from the shape.
    if (m_mass > 0.0f)
        inertia *= mass / m_mass;
    else
        hkpShapeBackend::get(getShape())->calculateLocalInertia(mass, inertia);
    m_mass = mass;
    m_inertia = hkpFromBt(inertia);
    // On a fixed or keyframed body the new values are only stored; applyMotion uses them if it
    // becomes dynamic.
    if (isDynamic())
    {
        btRigidBody* bt = hkpWorldObjectBackend::body(this);
        bt->setMassProps(m_mass, inertia);
        bt->updateInertiaTensor();
        applyGravity();
    }
}

void hkpRigidBody::setGravityFactor(hkReal factor)
{
    m_gravityFactor = factor;
    applyGravity();
}

hkVector4 hkpRigidBody::getPosition() const
{
    return hkpFromBt(hkpWorldObjectBackend::get(this)->getWorldTransform().getOrigin());
}

hkQuaternion hkpRigidBody::getRotation() const
{
    return hkpFromBt(hkpWorldObjectBackend::get(this)->getWorldTransform().getRotation());
}

hkTransform hkpRigidBody::getTransform() const
{
    return hkpFromBt(hkpWorldObjectBackend::get(this)->getWorldTransform());
}

// The other placing methods end here, so this is the one spot that keeps the bounds and the
// world's inertia right after a move.
void hkpRigidBody::setTransform(const hkTransform& t)
{
    btTransform bt = hkpToBt(t);
    // Keep the basis a rotation: callers hand in matrices that went through float conversions.
    btQuaternion q = bt.getRotation();
    q.normalize();
    bt.setRotation(q);
    btCollisionObject* object = hkpWorldObjectBackend::get(this);
    object->setWorldTransform(bt);
    // Both transforms move together, so Bullet does not interpolate between the old place and the
    // new one.
    object->setInterpolationWorldTransform(bt);
    // The inertia in world space depends on the orientation and would otherwise stay turned the
    // old way.
    hkpWorldObjectBackend::body(this)->updateInertiaTensor();
    if (getWorld())
    {
        hkpWorldBackend::of(getWorld())->m_dynamics->updateSingleAabb(object);
        hkpWorldBackend::of(getWorld())->bodiesMoved();
    }
}

void hkpRigidBody::setPosition(const hkVector4& p)
{
    hkTransform t = getTransform();
    t.m_translation = p;
    setTransform(t);
}

void hkpRigidBody::setRotation(const hkQuaternion& q)
{
    setPositionAndRotation(getPosition(), q);
}

void hkpRigidBody::setPositionAndRotation(const hkVector4& p, const hkQuaternion& q)
{
    btQuaternion rotation = hkpToBt(q);
    // A quaternion of next to no length, such as all zeros, has no direction to normalize, so it
    // stands for no rotation.
    if (rotation.length2() < SIMD_EPSILON)
        rotation = btQuaternion::getIdentity();
    setTransform(hkpFromBt(btTransform(rotation.normalized(), hkpToBt(p))));
}

hkVector4 hkpRigidBody::getLinearVelocity() const
{
    return hkpFromBt(hkpWorldObjectBackend::body(this)->getLinearVelocity());
}

hkVector4 hkpRigidBody::getAngularVelocity() const
{
    return hkpFromBt(hkpWorldObjectBackend::body(this)->getAngularVelocity());
}

void hkpRigidBody::setLinearVelocity(const hkVector4& v)
{
    // Fixed bodies ignore the call. The body is not woken by it, so a sleeping one needs
    // activate() as well.
    if (m_motionType != hkpMotion::MOTION_FIXED)
        hkpWorldObjectBackend::body(this)->setLinearVelocity(hkpToBt(v));
}

void hkpRigidBody::setAngularVelocity(const hkVector4& w)
{
    if (m_motionType != hkpMotion::MOTION_FIXED)
        hkpWorldObjectBackend::body(this)->setAngularVelocity(hkpToBt(w));
}

void hkpRigidBody::applyLinearImpulse(const hkVector4& impulse)
{
    // Keyframed and fixed bodies ignore impulses, as they have no finite mass to push against.
    if (isDynamic())
        hkpWorldObjectBackend::body(this)->applyCentralImpulse(hkpToBt(impulse));
}

void hkpRigidBody::applyAngularImpulse(const hkVector4& impulse)
{
    if (isDynamic())
        hkpWorldObjectBackend::body(this)->applyTorqueImpulse(hkpToBt(impulse));
}

void hkpRigidBody::applyPointImpulse(const hkVector4& impulse, const hkVector4& worldPoint)
{
    if (!isDynamic())
        return;
    btRigidBody* bt = hkpWorldObjectBackend::body(this);
    // Bullet wants the arm from the body's origin, not a world point: for a body at (1, 0, 0) and
    // the point (1, 2, 0) it is (0, 2, 0).
    bt->applyImpulse(hkpToBt(impulse), hkpToBt(worldPoint) - bt->getWorldTransform().getOrigin());
}

void hkpRigidBody::applyForce(hkReal deltaTime, const hkVector4& force)
{
    // Turned into an impulse, so the velocity changes at once: a force of 10 over 0.02 s is an
    // impulse of 0.2.
    applyLinearImpulse(hkpFromBt(hkpToBt(force) * deltaTime));
}

void hkpRigidBody::applyForce(hkReal deltaTime, const hkVector4& force, const hkVector4& worldPoint)
{
    applyPointImpulse(hkpFromBt(hkpToBt(force) * deltaTime), worldPoint);
}

void hkpRigidBody::applyTorque(hkReal deltaTime, const hkVector4& torque)
{
    applyAngularImpulse(hkpFromBt(hkpToBt(torque) * deltaTime));
}

hkReal hkpRigidBody::getFriction() const
{
    return hkpWorldObjectBackend::get(this)->getFriction();
}

void hkpRigidBody::setFriction(hkReal friction)
{
    hkpWorldObjectBackend::get(this)->setFriction(friction);
}

hkReal hkpRigidBody::getRestitution() const
{
    return hkpWorldObjectBackend::get(this)->getRestitution();
}

void hkpRigidBody::setRestitution(hkReal restitution)
{
    hkpWorldObjectBackend::get(this)->setRestitution(restitution);
}

void hkpInertiaTensorComputer::setShapeVolumeMassProperties(const hkpShape* shape, hkReal mass, hkpRigidBodyCinfo& info)
{
    // The results are reset first, so with no shape or no positive mass the info holds a zero
    // tensor and the mass as given.
    info.m_mass = mass;
    info.m_centerOfMass.setZero4();
    info.m_inertiaTensor.setZero();
    btCollisionShape* bt = hkpShapeBackend::get(shape);
    if (!bt || mass <= 0.0f)
        return;
    btVector3 inertia;
    bt->calculateLocalInertia(mass, inertia);
    info.m_inertiaTensor.setDiagonal(inertia.x(), inertia.y(), inertia.z());
}

// Gives the body the velocities that bring it to the target in one step of 1 / invDeltaTime. A
// distance of 0.1 at 60 steps a second needs a speed of 6. The body is not moved here, and a fixed
// one stays put because the setters ignore it.
void hkpKeyFrameUtility::applyHardKeyFrame(const hkVector4& nextPosition, const hkQuaternion& nextOrientation,
                                           hkReal invDeltaTime, hkpRigidBody* body)
{
    btRigidBody* bt = hkpWorldObjectBackend::body(body);
    const btTransform& current = bt->getWorldTransform();
    btVector3 linear = (hkpToBt(nextPosition) - current.getOrigin()) * invDeltaTime;
    btQuaternion target = hkpToBt(nextOrientation).normalized();
    // The turn from the present orientation to the target, in world axes, as angular velocity is.
    btQuaternion delta = target * current.getRotation().inverse();
    // A quaternion and its negative are the same rotation. A negative w means a turn of more than
    // 180 degrees, so 270 one way becomes 90 the other.
    if (delta.w() < 0.0f)
        delta = -delta; // the shorter way round
    btVector3 axis(delta.x(), delta.y(), delta.z());
    btScalar sinHalf = axis.length();
    btVector3 angular(0.0f, 0.0f, 0.0f);
    // Below this the turn is too small to give an axis, and dividing by its length would blow up;
    // the angular velocity stays zero.
    if (sinHalf > 1e-7f)
    {
        // The vector part is as long as the sine of half the angle, so dividing by it leaves a
        // unit axis. For a quarter turn both arguments are 0.7071, giving 1.5708, or about 94.2
        // radians a second at 60 steps.
        btScalar angle = 2.0f * std::atan2(sinHalf, delta.w());
        angular = axis * (angle * invDeltaTime / sinHalf);
    }
    body->setLinearVelocity(hkpFromBt(linear));
    body->setAngularVelocity(hkpFromBt(angular));
}
