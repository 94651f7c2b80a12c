#pragma once
// Contact events. After each step the world walks its touching body pairs in creation order (the
// body made first is A) and reports, per pair: points that vanished, then each new point (added,
// then confirmed), then the pair's processing when its delay allows. Normals point from B to A.
// Listeners may add or remove world objects; such changes are carried out once the events are told.
#include "Platform/Havok/Physics/hkpCollectors.h"

class hkpEntity;
typedef hkUint32 hkContactPointId;

struct hkpContactPointEventBase
{
    /// Every event of this kit comes from the step's contact manifolds.
    enum Type
    {
        TYPE_TOI,
        TYPE_MANIFOLD
    };
};

/// What a listener answers for a new point.
enum hkpContactPointAccept
{
    HK_CONTACT_POINT_ACCEPT = 0,
    HK_CONTACT_POINT_REJECT = 1,
};

/// A new point, before it is confirmed. A point any listener rejects is never confirmed nor among
/// its pair's processed points while it lasts; the solver still meets it (this kit reports contacts
/// after the step that found them).
struct hkpContactPointAddedEvent : public hkpContactPointEventBase
{
    hkpContactPointAddedEvent(const hkpCdBody& a, const hkpCdBody& b) : m_bodyA(a), m_bodyB(b) {}
    /// The approach speed of the bodies along the normal at the point, from their velocities at the
    /// start of the step (positive when they close in).
    hkReal getProjectedVelocity() const { return m_projectedVelocity; }

    const hkpCdBody& m_bodyA;
    const hkpCdBody& m_bodyB;
    const hkContactPoint* m_contactPoint = nullptr;
    hkContactPointId m_contactPointId = 0;
    Type m_type = TYPE_MANIFOLD;
    hkReal m_projectedVelocity = 0.0f;
    hkpContactPointAccept m_status = HK_CONTACT_POINT_ACCEPT;
};

/// A new point, confirmed.
struct hkpContactPointConfirmedEvent : public hkpContactPointEventBase
{
    hkReal getProjectedVelocity() const { return m_projectedVelocity; }

    const hkpCollidable* m_collidableA = nullptr;
    const hkpCollidable* m_collidableB = nullptr;
    const hkContactPoint* m_contactPoint = nullptr;
    hkContactPointId m_contactPointId = 0;
    Type m_type = TYPE_MANIFOLD;
    hkReal m_projectedVelocity = 0.0f;
};

/// A point that is gone (the bodies parted, the point was replaced, or a body left the world).
struct hkpContactPointRemovedEvent
{
    hkContactPointId m_contactPointId = 0;
    hkpEntity* m_entityA = nullptr;
    hkpEntity* m_entityB = nullptr;
};

struct hkpProcessCdPoint
{
    hkContactPoint m_contact;
    hkContactPointId m_contactPointId;
};

/// Every point of a touching pair.
class hkpProcessCollisionData
{
public:
    int getNumContactPoints() const { return m_numContactPoints; }
    const hkpProcessCdPoint& getContactPoint(int i) const { return m_contactPoints[i]; }

    const hkpProcessCdPoint* m_contactPoints = nullptr;
    int m_numContactPoints = 0;
};

struct hkpContactProcessEvent
{
    const hkpCollidable* m_collidableA = nullptr;
    const hkpCollidable* m_collidableB = nullptr;
    const hkpProcessCollisionData* m_collisionData = nullptr;
};

/// Told inside `hkpWorld::stepDeltaTime`; point removals for a body leaving the world are told when
/// it leaves.
class hkpCollisionListener
{
public:
    virtual void contactPointAddedCallback(hkpContactPointAddedEvent& event) = 0;
    virtual void contactPointConfirmedCallback(hkpContactPointConfirmedEvent& event) = 0;
    virtual void contactPointRemovedCallback(hkpContactPointRemovedEvent& event) = 0;
    virtual void contactProcessCallback(hkpContactProcessEvent& event) = 0;
    virtual ~hkpCollisionListener() = default;
};
