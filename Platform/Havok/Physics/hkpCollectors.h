#pragma once
// What queries report and the collectors that receive it. The kit never resets a caller's collector:
// a collector gathers across queries until its owner resets it.
#include "Platform/Havok/Common/hkArray.h"
#include "Platform/Havok/Physics/hkpCollidable.h"

/// A contact: a position on body B's surface and the normal from B towards A, whose w holds the
/// distance between the surfaces (negative when they overlap).
class hkContactPoint
{
public:
    const hkVector4& getPosition() const { return m_position; }
    const hkVector4& getNormal() const { return m_separatingNormal; }
    const hkVector4& getSeparatingNormal() const { return m_separatingNormal; }
    hkReal getDistance() const { return m_separatingNormal(3); }

    void setPosition(const hkVector4& p) { m_position = p; }
    /// The normal's w is the distance.
    void setSeparatingNormal(const hkVector4& n) { m_separatingNormal = n; }

private:
    hkVector4 m_position = {{0.0f, 0.0f, 0.0f, 0.0f}};
    hkVector4 m_separatingNormal = {{0.0f, 0.0f, 0.0f, 0.0f}};
};

/// A point found between a query's body A and a body B it met.
struct hkpCdPoint
{
    hkpCdPoint(const hkpCdBody& a, const hkpCdBody& b, const hkContactPoint& contact)
        : m_cdBodyA(a), m_cdBodyB(b), m_contact(contact)
    {
    }
    const hkContactPoint& getContact() const { return m_contact; }

    const hkpCdBody& m_cdBodyA;
    const hkpCdBody& m_cdBodyB;
    hkContactPoint m_contact;
};

/// A point as an all-points collector keeps it, by root collidables.
struct hkpRootCdPoint
{
    hkContactPoint m_contact;
    const hkpCollidable* m_rootCollidableA;
    hkpShapeKey m_shapeKeyA;
    const hkpCollidable* m_rootCollidableB;
    hkpShapeKey m_shapeKeyB;

    const hkContactPoint& getContact() const { return m_contact; }
};

class hkpCdBodyPairCollector
{
public:
    virtual ~hkpCdBodyPairCollector() = default;
    /// A body A of the query overlaps body B.
    virtual void addCdBodyPair(const hkpCdBody& bodyA, const hkpCdBody& bodyB) = 0;
    virtual void reset() { m_earlyOut = false; }
    /// Set by a collector that wants no more pairs; the query then stops.
    hkBool getEarlyOut() const { return m_earlyOut; }

protected:
    hkBool m_earlyOut = false;
};

class hkpCdPointCollector
{
public:
    virtual ~hkpCdPointCollector() = default;
    virtual void addCdPoint(const hkpCdPoint& point) = 0;
    virtual void reset() { m_earlyOutDistance = 3.40282e38f; }
    /// Points farther than this are not reported; a collector may lower it.
    hkReal getEarlyOutDistance() const { return m_earlyOutDistance; }

protected:
    hkReal m_earlyOutDistance = 3.40282e38f;
};

/// Keeps every point in the order reported.
class hkpAllCdPointCollector : public hkpCdPointCollector
{
public:
    void addCdPoint(const hkpCdPoint& point) override;
    void reset() override;

    const hkArray<hkpRootCdPoint>& getHits() const { return m_hits; }
    int getNumHits() const { return m_hits.getSize(); }
    hkBool hasHit() const { return m_hits.getSize() > 0; }
    /// Nearest first; points at equal distance keep their order.
    void sortHits();

protected:
    hkArray<hkpRootCdPoint> m_hits;
};
