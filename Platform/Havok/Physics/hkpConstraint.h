#pragma once
// Constraints: shared data saying how two bodies are joined, and instances joining two bodies (the
// second may be the world) with it. A constraint added to a world acts while both its bodies are in
// that world; its bodies may come and go in any order.
#include "Platform/Havok/Physics/hkpRigidBody.h"

/// A joint's frames in the spaces of body A and body B: the translation is the pivot and the first
/// column the axis (of a hinge's turn or a prismatic's slide). The world's space is B's when B is
/// the world.
class hkpConstraintData : public hkReferencedObject
{
public:
    enum ConstraintType
    {
        CONSTRAINT_TYPE_BALLANDSOCKET = 0,
        CONSTRAINT_TYPE_HINGE = 1,
        CONSTRAINT_TYPE_LIMITEDHINGE = 2,
        CONSTRAINT_TYPE_PRISMATIC = 3,
        CONSTRAINT_TYPE_FIXED = 4,
        CONSTRAINT_TYPE_MAX_ID
    };

    ConstraintType getType() const { return m_type; }
    const hkTransform& getFrameA() const { return m_frameA; }
    const hkTransform& getFrameB() const { return m_frameB; }
    /// Changes reach instances in a world when their bodies next enter it.
    void setFrames(const hkTransform& frameA, const hkTransform& frameB);
    /// Angles (limited hinge) or distances along the axis (prismatic); unused by the other kinds.
    hkReal getMinLimit() const { return m_minLimit; }
    hkReal getMaxLimit() const { return m_maxLimit; }

    /// A new data of the kind with the given frames and limits; null for an unknown kind.
    static hkpConstraintData* create(ConstraintType type, const hkTransform& frameA, const hkTransform& frameB,
                                     hkReal minLimit, hkReal maxLimit);

protected:
    explicit hkpConstraintData(ConstraintType type);
    /// Frames from a world-space pivot and axis and the bodies' transforms.
    void setFramesInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB, const hkVector4& pivot,
                               const hkVector4& axis);
    void setFramesInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& axisA,
                              const hkVector4& axisB);

    ConstraintType m_type;
    hkTransform m_frameA;
    hkTransform m_frameB;
    hkReal m_minLimit = 0.0f;
    hkReal m_maxLimit = 0.0f;
};

/// The pivots meet.
class hkpBallAndSocketConstraintData : public hkpConstraintData
{
public:
    hkpBallAndSocketConstraintData() : hkpConstraintData(CONSTRAINT_TYPE_BALLANDSOCKET) {}
    void setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB, const hkVector4& pivot);
    void setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB);
};

/// The pivots meet and the bodies turn only about the axis.
class hkpHingeConstraintData : public hkpConstraintData
{
public:
    hkpHingeConstraintData() : hkpConstraintData(CONSTRAINT_TYPE_HINGE) {}
    void setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB, const hkVector4& pivot,
                         const hkVector4& axis);
    void setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& axisA,
                        const hkVector4& axisB);
};

/// A hinge whose turn (radians, from where the frames line up) stays within the limits.
class hkpLimitedHingeConstraintData : public hkpConstraintData
{
public:
    hkpLimitedHingeConstraintData();
    void setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB, const hkVector4& pivot,
                         const hkVector4& axis);
    void setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& axisA,
                        const hkVector4& axisB);
    void setMinAngularLimit(hkReal angle) { m_minLimit = angle; }
    void setMaxAngularLimit(hkReal angle) { m_maxLimit = angle; }
    hkReal getMinAngularLimit() const { return m_minLimit; }
    hkReal getMaxAngularLimit() const { return m_maxLimit; }
};

/// The bodies keep their relative turn and slide only along the axis, within the limits (a minimum
/// above the maximum leaves the slide free).
class hkpPrismaticConstraintData : public hkpConstraintData
{
public:
    hkpPrismaticConstraintData();
    void setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB, const hkVector4& pivot,
                         const hkVector4& axis);
    void setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& axisA,
                        const hkVector4& axisB);
    void setMinLinearLimit(hkReal distance) { m_minLimit = distance; }
    void setMaxLinearLimit(hkReal distance) { m_maxLimit = distance; }
};

/// The frames stay together: the bodies move as one.
class hkpFixedConstraintData : public hkpConstraintData
{
public:
    hkpFixedConstraintData() : hkpConstraintData(CONSTRAINT_TYPE_FIXED) {}
    /// `pivot` is the joint's frame in world space.
    void setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB, const hkTransform& pivot);
    void setInBodySpace(const hkTransform& frameA, const hkTransform& frameB) { setFrames(frameA, frameB); }
};

class hkpConstraintInstance : public hkReferencedObject
{
public:
    /// Kept for callers; the solver treats every constraint alike.
    enum ConstraintPriority
    {
        PRIORITY_INVALID = 0,
        PRIORITY_PSI = 1,
        PRIORITY_SIMPLIFIED_TOI_UNUSED = 2,
        PRIORITY_TOI = 3,
        PRIORITY_TOI_HIGHER = 4,
        PRIORITY_TOI_FORCED = 5
    };
    enum CloningMode
    {
        CLONE_INSTANCES_ONLY = 0,
        CLONE_DATAS_WITH_MOTORS = 1
    };

    /// Holds references to the bodies and the data. A null `entityB` is the world. A null
    /// `entityA` or data, or one body twice, is a kit error; such an instance never acts.
    hkpConstraintInstance(hkpEntity* entityA, hkpEntity* entityB, hkpConstraintData* data,
                          ConstraintPriority priority = PRIORITY_PSI);
    ~hkpConstraintInstance() override;

    hkpEntity* getEntityA() const { return m_entityA; }
    /// Null: the world.
    hkpEntity* getEntityB() const { return m_entityB; }
    hkpConstraintData* getData() const { return m_data; }
    ConstraintPriority getPriority() const { return m_priority; }
    hkpWorld* getOwner() const { return m_world; }
    /// True while the constraint acts (in a world with both its bodies).
    hkBool isActive() const { return m_backend != nullptr; }

    /// A new instance on other bodies. CLONE_INSTANCES_ONLY shares the data; the data has no motors,
    /// so the other mode shares it too.
    hkpConstraintInstance* clone(hkpEntity* newEntityA, hkpEntity* newEntityB, CloningMode mode) const;

private:
    friend class hkpWorld;
    friend struct hkpConstraintBackend;

    hkpEntity* m_entityA;
    hkpEntity* m_entityB;
    hkpConstraintData* m_data;
    ConstraintPriority m_priority;
    hkpWorld* m_world = nullptr;
    void* m_backend = nullptr; // the collision library's constraint while active, owned
};
