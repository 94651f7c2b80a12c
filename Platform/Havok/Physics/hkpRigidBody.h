#pragma once
// Entities and rigid bodies.
#include "Platform/Havok/Physics/hkpWorldObject.h"

struct hkpMotion
{
    enum MotionType
    {
        MOTION_INVALID = 0,
        MOTION_DYNAMIC,
        MOTION_SPHERE_INERTIA,
        MOTION_BOX_INERTIA,
        MOTION_KEYFRAMED,
        MOTION_FIXED,
        MOTION_THIN_BOX_INERTIA,
        MOTION_CHARACTER,
        // Appended so that packs written before keep their values; moves as a dynamic body.
        MOTION_STABILIZED_SPHERE_INERTIA,
        MOTION_MAX_ID
    };
};

enum hkpEntityActivation
{
    HK_ENTITY_ACTIVATION_DO_NOT_ACTIVATE = 0,
    HK_ENTITY_ACTIVATION_DO_ACTIVATE = 1
};

enum hkpUpdateCollisionFilterOnEntityMode
{
    HK_UPDATE_FILTER_ON_ENTITY_FULL_CHECK = 0,
    HK_UPDATE_FILTER_ON_ENTITY_DISABLE_ENTITY_ENTITY_COLLISIONS_ONLY = 1
};

enum hkpUpdateCollectionFilterMode
{
    HK_UPDATE_COLLECTION_FILTER_IGNORE_SHAPE_COLLECTIONS = 0,
    HK_UPDATE_COLLECTION_FILTER_PROCESS_SHAPE_COLLECTIONS = 1
};

/// Construction information of a rigid body.
struct hkpRigidBodyCinfo
{
    hkpRigidBodyCinfo();

    const hkpShape* m_shape = nullptr;
    hkUint32 m_collisionFilterInfo = 0;
    hkpMotion::MotionType m_motionType = hkpMotion::MOTION_DYNAMIC;
    /// INVALID: fixed, keyframed or moving by the motion type.
    hkpCollidableQualityType m_qualityType = HK_COLLIDABLE_QUALITY_INVALID;
    hkVector4 m_position;
    hkQuaternion m_rotation;
    hkVector4 m_linearVelocity;
    hkVector4 m_angularVelocity;
    /// Local inertia; only the diagonal is used. Zero for a dynamic body: computed from the shape.
    hkMatrix3 m_inertiaTensor;
    /// Bodies turn about their origin; a centre of mass elsewhere is kept but not simulated.
    hkVector4 m_centerOfMass;
    hkReal m_mass = 1.0f;
    hkReal m_linearDamping = 0.0f;
    hkReal m_angularDamping = 0.05f;
    hkReal m_gravityFactor = 1.0f;
    hkReal m_friction = 0.5f;
    hkReal m_restitution = 0.4f;
    hkReal m_maxLinearVelocity = 200.0f;
    hkReal m_maxAngularVelocity = 200.0f;
    /// Negative: the kit's default.
    hkReal m_allowedPenetrationDepth = -1.0f;
    hkUint16 m_processContactCallbackDelay = 0xFFFF;
};

class hkpEntity : public hkpWorldObject
{
public:
    hkpMotion::MotionType getMotionType() const { return m_motionType; }
    /// Switches at run time; a keyframed body never sleeps.
    void setMotionType(hkpMotion::MotionType type,
                       hkpEntityActivation activation = HK_ENTITY_ACTIVATION_DO_ACTIVATE,
                       hkpUpdateCollisionFilterOnEntityMode update = HK_UPDATE_FILTER_ON_ENTITY_FULL_CHECK);
    /// True for dynamic and keyframed bodies.
    hkBool isMoving() const;
    hkBool isFixedOrKeyframed() const { return !isDynamic(); }
    hkBool isDynamic() const;

    void activate();
    void requestDeactivation();
    hkBool isActive() const;

    /// Steps between contact-process callbacks of this body's pairs (0: every step).
    hkUint16 getProcessContactCallbackDelay() const { return m_processContactCallbackDelay; }
    void setProcessContactCallbackDelay(hkUint16 delay) { m_processContactCallbackDelay = delay; }

protected:
    explicit hkpEntity(const hkpShape* shape) : hkpWorldObject(shape, true) {}

    hkpMotion::MotionType m_motionType = hkpMotion::MOTION_DYNAMIC;
    hkUint16 m_processContactCallbackDelay = 0xFFFF;
};

class hkpRigidBody : public hkpEntity
{
public:
    /// A dynamic body of mass 0 or less gets a kit warning and is built keyframed. A body needs a
    /// shape (a kit error otherwise), except a fixed one, which then collides with nothing.
    explicit hkpRigidBody(const hkpRigidBodyCinfo& info);

    /// The information that builds this body as it stands now.
    void getCinfo(hkpRigidBodyCinfo& info) const;
    /// A new body outside any world with this one's settings, state, name and properties; the
    /// shape is shared.
    hkpRigidBody* clone() const;

    hkpCollidableQualityType getQualityType() const { return m_collidable.getQualityType(); }
    /// BULLET, MOVING and CHARACTER get continuous collision in a continuous world.
    void setQualityType(hkpCollidableQualityType type);

    hkReal getMass() const { return m_mass; }
    /// Scales the inertia with the mass.
    void setMass(hkReal mass);
    hkReal getGravityFactor() const { return m_gravityFactor; }
    void setGravityFactor(hkReal factor);

    hkVector4 getPosition() const;
    hkQuaternion getRotation() const;
    hkTransform getTransform() const;
    /// Bounds follow at once (queries see the new place before the next step).
    void setTransform(const hkTransform& t);
    void setPosition(const hkVector4& p);
    void setRotation(const hkQuaternion& q);
    void setPositionAndRotation(const hkVector4& p, const hkQuaternion& q);

    hkVector4 getLinearVelocity() const;
    hkVector4 getAngularVelocity() const;
    /// Ignored by fixed bodies.
    void setLinearVelocity(const hkVector4& v);
    void setAngularVelocity(const hkVector4& w);
    hkReal getMaxLinearVelocity() const { return m_maxLinearVelocity; }
    hkReal getMaxAngularVelocity() const { return m_maxAngularVelocity; }
    /// Applied after each step.
    void setMaxLinearVelocity(hkReal v) { m_maxLinearVelocity = v; }
    void setMaxAngularVelocity(hkReal w) { m_maxAngularVelocity = w; }

    /// Impulses, forces and torques act on dynamic bodies only. A force or torque acts over
    /// `deltaTime` seconds, applied at once as the impulse it gives.
    void applyLinearImpulse(const hkVector4& impulse);
    void applyAngularImpulse(const hkVector4& impulse);
    void applyPointImpulse(const hkVector4& impulse, const hkVector4& worldPoint);
    void applyForce(hkReal deltaTime, const hkVector4& force);
    void applyForce(hkReal deltaTime, const hkVector4& force, const hkVector4& worldPoint);
    void applyTorque(hkReal deltaTime, const hkVector4& torque);

    hkReal getFriction() const;
    void setFriction(hkReal friction);
    hkReal getRestitution() const;
    void setRestitution(hkReal restitution);
    hkReal getLinearDamping() const { return m_linearDamping; }
    hkReal getAngularDamping() const { return m_angularDamping; }
    void setLinearDamping(hkReal d) { m_linearDamping = d; }
    void setAngularDamping(hkReal d) { m_angularDamping = d; }

    /// Negative: the kit's default.
    hkReal getAllowedPenetrationDepth() const { return m_allowedPenetrationDepth; }
    void setAllowedPenetrationDepth(hkReal depth) { m_allowedPenetrationDepth = depth; }

    /// Takes a reference to the new shape and drops the old one's; mass properties stay. In a world,
    /// the body's contacts start afresh (not inside a step).
    void setShape(const hkpShape* shape);

private:
    friend class hkpEntity;
    friend class hkpWorld;
    friend struct hkpWorldObjectBackend;
    friend struct hkpContactEvents;

    void applyMotion();
    void applyQuality();
    void applyGravity();

    hkReal m_mass;
    hkVector4 m_inertia; // diagonal, for the body's mass
    hkVector4 m_centerOfMass;
    hkReal m_gravityFactor;
    hkReal m_linearDamping;
    hkReal m_angularDamping;
    hkReal m_maxLinearVelocity;
    hkReal m_maxAngularVelocity;
    hkReal m_allowedPenetrationDepth;
    hkpCollidableQualityType m_requestedQuality;
    // Velocities at the start of the current step, for the contact events' projected velocities.
    hkVector4 m_stepStartLinear = {{0.0f, 0.0f, 0.0f, 0.0f}};
    hkVector4 m_stepStartAngular = {{0.0f, 0.0f, 0.0f, 0.0f}};
};
