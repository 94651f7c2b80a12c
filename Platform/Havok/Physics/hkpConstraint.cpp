/*
 * Builds the joint frames held by constraint data and turns a data and its two bodies into a live
 * Bullet constraint. Set-up calls end in a pair of frames plus two limits; activate reads these
 * through MakeBullet and keeps the result in the instance's m_backend, which is null while the
 * constraint does not act. An instance stays in the world's list whether or not it acts:
 * addConstraint and entityAdded try to activate it, entityLeaving and removeConstraint deactivate
 * it. So bodies and constraint may enter the world in any order, and the constraint acts once the
 * last of them is in.
 */
#include "Platform/Havok/Physics/hkpConstraint.h"

#include "Platform/Havok/Common/hkError.h"
#include "Platform/Havok/Physics/Internal/hkpBackend.h"
#include "Platform/Havok/Physics/Internal/hkpConstraintBackend.h"

#include <cmath>

namespace
{
// An orthonormal frame whose first column is `axis` (normalised; x when it is zero).
btMatrix3x3 AxisBasis(const hkVector4& axis)
{
    btVector3 x = hkpToBt(axis);
    // Written as a negated test so that a NaN axis falls back to x as well as a zero one;
    // normalising either would spoil the whole frame.
    if (!(x.length2() > 0.0f))
        x = btVector3(1.0f, 0.0f, 0.0f);
    x.normalize();
    btVector3 y, z;
    // Bullet picks y and z perpendicular to x from x alone, so equal axes give equal frames.
    btPlaneSpace1(x, y, z);
    // The constructor takes its values row by row, so listing x.x, y.x, z.x first makes x, y and z
    // the columns.
    return btMatrix3x3(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
}

hkTransform Frame(const hkVector4& pivot, const hkVector4& axis)
{
    return hkpFromBt(btTransform(AxisBasis(axis), hkpToBt(pivot)));
}

// A frame of ours as Bullet's hinge wants it: its turning axis is the frame's third column.
btTransform HingeFrame(const hkTransform& frame)
{
    btTransform t = hkpToBt(frame);
    const btMatrix3x3& b = t.getBasis();
    btVector3 x = b.getColumn(0), y = b.getColumn(1), z = b.getColumn(2);
    // The columns go from (x, y, z) to (y, z, x). A cyclic shift keeps the frame right-handed,
    // where swapping just two columns would mirror it. An identity frame ends with (1, 0, 0) as
    // its third column.
    t.setBasis(btMatrix3x3(y.x(), z.x(), x.x(), y.y(), z.y(), x.y(), y.z(), z.z(), x.z()));
    return t;
}

// A null entity is the world, stood for by Bullet's shared fixed body. That body sits at the
// identity transform, so a frame B given in world space can be used as it is. The cast relies on
// entities being rigid bodies.
btRigidBody* BodyOf(hkpEntity* entity)
{
    return entity ? hkpWorldObjectBackend::body(static_cast<hkpRigidBody*>(entity))
                  : &btTypedConstraint::getFixedBody();
}

// Builds the Bullet constraint for the data's kind, or returns null for a kind it does not know.
// Frames and limits are copied here, so a later change to the data does not touch a constraint
// already built. The caller owns the result.
btTypedConstraint* MakeBullet(const hkpConstraintInstance* constraint)
{
    const hkpConstraintData* data = constraint->getData();
    btRigidBody& a = *BodyOf(constraint->getEntityA());
    btRigidBody& b = *BodyOf(constraint->getEntityB());
    btTransform frameA = hkpToBt(data->getFrameA()), frameB = hkpToBt(data->getFrameB());
    switch (data->getType())
    {
    case hkpConstraintData::CONSTRAINT_TYPE_BALLANDSOCKET:
        // A ball and socket needs just the pivots; the turn of the frames is ignored.
        return hkpBtNew<btPoint2PointConstraint>(a, b, frameA.getOrigin(), frameB.getOrigin());
    case hkpConstraintData::CONSTRAINT_TYPE_HINGE:
    case hkpConstraintData::CONSTRAINT_TYPE_LIMITEDHINGE:
    {
        btHingeConstraint* hinge =
            hkpBtNew<btHingeConstraint>(a, b, HingeFrame(data->getFrameA()), HingeFrame(data->getFrameB()));
        if (data->getType() == hkpConstraintData::CONSTRAINT_TYPE_LIMITEDHINGE)
            hinge->setLimit(data->getMinLimit(), data->getMaxLimit());
        return hinge;
    }
    case hkpConstraintData::CONSTRAINT_TYPE_PRISMATIC:
    {
        // Bullet's slider moves along the frame's x, which is already the kit's axis, so these
        // frames need no reordering. The final argument measures the slide in frame A.
        btSliderConstraint* slider = hkpBtNew<btSliderConstraint>(a, b, frameA, frameB, true);
        slider->setLowerLinLimit(data->getMinLimit());
        slider->setUpperLinLimit(data->getMaxLimit());
        // Equal angular limits of zero lock the turn about the axis, leaving the slide as the one
        // free motion.
        slider->setLowerAngLimit(0.0f);
        slider->setUpperAngLimit(0.0f);
        return slider;
    }
    case hkpConstraintData::CONSTRAINT_TYPE_FIXED:
        return hkpBtNew<btFixedConstraint>(a, b, frameA, frameB);
    default:
        return nullptr;
    }
}

// The world itself, given as a null entity, counts as present.
bool InWorld(const hkpEntity* entity, const hkpWorld* world)
{
    return !entity || entity->getWorld() == world;
}
} // namespace

hkpConstraintData::hkpConstraintData(ConstraintType type) : m_type(type)
{
    m_frameA.setIdentity();
    m_frameB.setIdentity();
}

void hkpConstraintData::setFrames(const hkTransform& frameA, const hkTransform& frameB)
{
    m_frameA = frameA;
    m_frameB = frameB;
}

// Expresses one world frame in both bodies' spaces, so the two frames coincide when the bodies
// stand at the given transforms; that pose is the joint's zero. For an unturned body A at (2, 0,
// 0) and a pivot at (5, 0, 0), frame A's pivot is (3, 0, 0). Bullet's inverse transposes the
// rotation, so the transforms must be rigid, without scale.
void hkpConstraintData::setFramesInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB,
                                              const hkVector4& pivot, const hkVector4& axis)
{
    btTransform world(AxisBasis(axis), hkpToBt(pivot));
    m_frameA = hkpFromBt(hkpToBt(bodyA).inverse() * world);
    m_frameB = hkpFromBt(hkpToBt(bodyB).inverse() * world);
}

void hkpConstraintData::setFramesInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& axisA,
                                             const hkVector4& axisB)
{
    m_frameA = Frame(pivotA, axisA);
    m_frameB = Frame(pivotB, axisB);
}

// Goes through the subclass so that its constructor sets the type, then overwrites the frames and
// the default limits with the given ones. Limits are stored for all kinds, though MakeBullet reads
// them just for the limited hinge and the prismatic.
hkpConstraintData* hkpConstraintData::create(ConstraintType type, const hkTransform& frameA, const hkTransform& frameB,
                                             hkReal minLimit, hkReal maxLimit)
{
    hkpConstraintData* data = nullptr;
    switch (type)
    {
    case CONSTRAINT_TYPE_BALLANDSOCKET:
        data = new hkpBallAndSocketConstraintData();
        break;
    case CONSTRAINT_TYPE_HINGE:
        data = new hkpHingeConstraintData();
        break;
    case CONSTRAINT_TYPE_LIMITEDHINGE:
        data = new hkpLimitedHingeConstraintData();
        break;
    case CONSTRAINT_TYPE_PRISMATIC:
        data = new hkpPrismaticConstraintData();
        break;
    case CONSTRAINT_TYPE_FIXED:
        data = new hkpFixedConstraintData();
        break;
    default:
        return nullptr;
    }
    data->setFrames(frameA, frameB);
    data->m_minLimit = minLimit;
    data->m_maxLimit = maxLimit;
    return data;
}

void hkpBallAndSocketConstraintData::setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB,
                                                     const hkVector4& pivot)
{
    hkVector4 axis;
    // The axis is arbitrary, because MakeBullet uses only the pivots for this kind; it just has to
    // give a valid frame.
    axis.set(1.0f, 0.0f, 0.0f);
    setFramesInWorldSpace(bodyA, bodyB, pivot, axis);
}

void hkpBallAndSocketConstraintData::setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB)
{
    hkVector4 axis;
    axis.set(1.0f, 0.0f, 0.0f);
    setFramesInBodySpace(pivotA, pivotB, axis, axis);
}

void hkpHingeConstraintData::setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB, const hkVector4& pivot,
                                             const hkVector4& axis)
{
    setFramesInWorldSpace(bodyA, bodyB, pivot, axis);
}

void hkpHingeConstraintData::setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& axisA,
                                            const hkVector4& axisB)
{
    setFramesInBodySpace(pivotA, pivotB, axisA, axisB);
}

hkpLimitedHingeConstraintData::hkpLimitedHingeConstraintData() : hkpConstraintData(CONSTRAINT_TYPE_LIMITEDHINGE)
{
    // Minus to plus pi, a full turn, until narrower limits are set.
    m_minLimit = -3.14159265f;
    m_maxLimit = 3.14159265f;
}

void hkpLimitedHingeConstraintData::setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB,
                                                    const hkVector4& pivot, const hkVector4& axis)
{
    setFramesInWorldSpace(bodyA, bodyB, pivot, axis);
}

void hkpLimitedHingeConstraintData::setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB,
                                                   const hkVector4& axisA, const hkVector4& axisB)
{
    setFramesInBodySpace(pivotA, pivotB, axisA, axisB);
}

hkpPrismaticConstraintData::hkpPrismaticConstraintData() : hkpConstraintData(CONSTRAINT_TYPE_PRISMATIC)
{
    // Free along the axis until limits are given.
    m_minLimit = 1.0f;
    m_maxLimit = -1.0f;
}

void hkpPrismaticConstraintData::setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB,
                                                 const hkVector4& pivot, const hkVector4& axis)
{
    setFramesInWorldSpace(bodyA, bodyB, pivot, axis);
}

void hkpPrismaticConstraintData::setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB,
                                                const hkVector4& axisA, const hkVector4& axisB)
{
    setFramesInBodySpace(pivotA, pivotB, axisA, axisB);
}

// Takes a whole transform instead of a pivot and an axis, since a fixed joint holds all three
// directions of the frame.
void hkpFixedConstraintData::setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB,
                                             const hkTransform& pivot)
{
    btTransform world = hkpToBt(pivot);
    setFrames(hkpFromBt(hkpToBt(bodyA).inverse() * world), hkpFromBt(hkpToBt(bodyB).inverse() * world));
}

// References are taken on whatever is not null, even after an error, so the destructor can release
// by the same null tests. One body given twice is referenced twice and released twice. The
// references let a body leave the world and come back while the instance still points at it.
hkpConstraintInstance::hkpConstraintInstance(hkpEntity* entityA, hkpEntity* entityB, hkpConstraintData* data,
                                             ConstraintPriority priority)
    : m_entityA(entityA), m_entityB(entityB), m_data(data), m_priority(priority)
{
    if (!entityA || !data)
        HK_ERROR(0x3B1E0110, "constraint made without body A or data: it never acts");
    else if (entityA == entityB)
        HK_ERROR(0x3B1E0113, "constraint joins a body to itself: it never acts");
    if (m_entityA)
        m_entityA->addReference();
    if (m_entityB)
        m_entityB->addReference();
    if (m_data)
        m_data->addReference();
}

hkpConstraintInstance::~hkpConstraintInstance()
{
    if (m_entityA)
        m_entityA->removeReference();
    if (m_entityB)
        m_entityB->removeReference();
    if (m_data)
        m_data->removeReference();
}

// The copy takes its own references through the constructor and belongs to no world until it is
// added. The mode has no effect.
hkpConstraintInstance* hkpConstraintInstance::clone(hkpEntity* newEntityA, hkpEntity* newEntityB, CloningMode) const
{
    return new hkpConstraintInstance(newEntityA, newEntityB, m_data, m_priority);
}

// May be called at any time for an instance in the world's list: it returns quietly when the
// constraint already acts, can never act, or still waits for a body. In the last case entityAdded
// tries again when that body arrives.
void hkpConstraintBackend::activate(hkpWorld* world, hkpConstraintInstance* constraint)
{
    if (constraint->m_backend || constraint->m_world != world || !constraint->m_entityA || !constraint->m_data ||
        constraint->m_entityA == constraint->m_entityB)
        return;
    if (!InWorld(constraint->m_entityA, world) || !InWorld(constraint->m_entityB, world))
        return;
    btTypedConstraint* bt = MakeBullet(constraint);
    if (!bt)
        return;
    constraint->m_backend = bt;
    // Whether joined bodies collide is the group filter's one decision, not the constraint's.
    hkpWorldBackend::of(world)->m_dynamics->addConstraint(bt, false);
}

// Does nothing for a constraint that is not acting, so callers need not check first.
void hkpConstraintBackend::deactivate(hkpWorld* world, hkpConstraintInstance* constraint)
{
    btTypedConstraint* bt = static_cast<btTypedConstraint*>(constraint->m_backend);
    if (!bt)
        return;
    // Bullet's world must let go of the constraint before it is deleted, or it would keep a
    // dangling pointer.
    hkpWorldBackend::of(world)->m_dynamics->removeConstraint(bt);
    hkpBtDelete(bt);
    constraint->m_backend = nullptr;
}

// The entity's world must be set before this call, because activate asks the entity which world it
// is in and would otherwise leave the constraint idle.
void hkpConstraintBackend::entityAdded(hkpWorld* world, hkpEntity* entity)
{
    for (hkpConstraintInstance* constraint : world->m_constraints)
        if (constraint->m_entityA == entity || constraint->m_entityB == entity)
            activate(world, constraint);
}

// Must run while the entity's Bullet body still exists, since the Bullet constraint refers to it.
// The instances stay in the world's list, ready for entityAdded.
void hkpConstraintBackend::entityLeaving(hkpWorld* world, hkpEntity* entity)
{
    for (hkpConstraintInstance* constraint : world->m_constraints)
        if (constraint->m_entityA == entity || constraint->m_entityB == entity)
            deactivate(world, constraint);
}

void hkpConstraintBackend::removeAll(hkpWorld* world)
{
    while (world->m_constraints.getSize() > 0)
        world->removeConstraint(world->m_constraints.back());
}

// The world takes its own reference, which removeConstraint gives back. Null comes back when
// nothing was added; a returned constraint is listed but may not act yet, if a body is still
// outside the world.
hkpConstraintInstance* hkpWorld::addConstraint(hkpConstraintInstance* constraint)
{
    if (!constraint || !checkChange("addConstraint"))
        return nullptr;
    if (constraint->m_world)
    {
        HK_ASSERT_FAIL(0x3B1E0111, "addConstraint: the constraint is already in a world");
        return nullptr;
    }
    constraint->addReference();
    // Set before activate, which refuses a constraint whose world is not this one.
    constraint->m_world = this;
    m_constraints.pushBack(constraint);
    hkpConstraintBackend::activate(this, constraint);
    return constraint;
}

hkBool hkpWorld::removeConstraint(hkpConstraintInstance* constraint)
{
    if (!constraint || !checkChange("removeConstraint"))
        return false;
    int index = m_constraints.indexOf(constraint);
    if (index < 0)
    {
        HK_WARN(0x3B1E0112, "removeConstraint: the constraint is not in this world");
        return false;
    }
    hkpConstraintBackend::deactivate(this, constraint);
    m_constraints.removeAtAndCopy(index);
    constraint->m_world = nullptr;
    // Comes last because it may destroy the constraint; nothing may touch it afterwards.
    constraint->removeReference();
    return true;
}
