// Ray casts and phantom queries.
#include "Platform/Havok/Physics/hkpShapePhantom.h"

#include "Platform/Havok/Physics/Internal/hkpBackend.h"
#include "Platform/Havok/Physics/hkpGroupFilter.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include <algorithm>

namespace
{
// The closest hit among the objects the filter lets the ray's word hit.
struct KitRayCallback : public btCollisionWorld::RayResultCallback
{
    KitRayCallback(const hkpCollisionFilter* filter, hkUint32 filterInfo, hkReal fraction)
        : m_filter(filter), m_filterInfo(filterInfo)
    {
        m_closestHitFraction = fraction;
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const hkpWorldObject* owner =
            hkpWorldObjectBackend::owner(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return owner && (!m_filter || m_filter->isCollisionEnabled(m_filterInfo, owner->getCollisionFilterInfo()));
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        // Bullet reports only hits nearer than the fraction held.
        m_closestHitFraction = result.m_hitFraction;
        m_collisionObject = result.m_collisionObject;
        m_normal = normalInWorldSpace ? result.m_hitNormalLocal
                                      : m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        m_key = result.m_localShapeInfo && result.m_localShapeInfo->m_triangleIndex >= 0
                    ? static_cast<hkpShapeKey>(result.m_localShapeInfo->m_triangleIndex)
                    : HK_INVALID_SHAPE_KEY;
        return m_closestHitFraction;
    }

    const hkpCollisionFilter* m_filter;
    hkUint32 m_filterInfo;
    btVector3 m_normal{0.0f, 0.0f, 0.0f};
    hkpShapeKey m_key = HK_INVALID_SHAPE_KEY;
};

// World objects whose bounds meet a box, by creation id.
struct BoundsCandidates : public btBroadphaseAabbCallback
{
    bool process(const btBroadphaseProxy* proxy) override
    {
        m_found.pushBack(static_cast<btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
    void sortByUid()
    {
        std::sort(m_found.begin(), m_found.end(),
                  [](const btCollisionObject* x, const btCollisionObject* y)
                  { return hkpWorldObjectBackend::owner(x)->getUid() < hkpWorldObjectBackend::owner(y)->getUid(); });
    }
    hkArray<btCollisionObject*> m_found;
};

// The points of one exact test between the phantom and another object, seen from the phantom: for
// each child of the other object (or the whole object), its closest point.
struct PhantomContacts : public btCollisionWorld::ContactResultCallback
{
    struct Point
    {
        hkpShapeKey m_key;
        btVector3 m_position; // on the other object
        btVector3 m_normal;   // from the other object towards the phantom
        btScalar m_distance;
    };

    PhantomContacts(const btCollisionObject* phantom, btScalar tolerance) : m_phantom(phantom)
    {
        m_closestDistanceThreshold = tolerance;
    }

    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int part0, int index0,
                             const btCollisionObjectWrapper* wrap1, int part1, int index1) override
    {
        // Points on a welded mesh are corrected as the step's contacts are.
        hkpShapeCollectionBackend::weldContact(point, wrap0, part0, index0, wrap1, part1, index1);
        // Bullet's normal lies on body 1 and points towards body 0.
        bool phantomFirst = wrap0->getCollisionObject() == m_phantom;
        Point p;
        p.m_key = phantomFirst ? (index1 < 0 ? HK_INVALID_SHAPE_KEY : static_cast<hkpShapeKey>(index1))
                               : (index0 < 0 ? HK_INVALID_SHAPE_KEY : static_cast<hkpShapeKey>(index0));
        p.m_position = phantomFirst ? point.getPositionWorldOnB() : point.getPositionWorldOnA();
        p.m_normal = phantomFirst ? point.m_normalWorldOnB : -point.m_normalWorldOnB;
        p.m_distance = point.getDistance();
        for (Point& known : m_points)
            if (known.m_key == p.m_key)
            {
                if (p.m_distance < known.m_distance)
                    known = p;
                return 0.0f;
            }
        m_points.pushBack(p);
        return 0.0f;
    }

    const btCollisionObject* m_phantom;
    hkArray<Point> m_points;
};

// Candidates for a query of `phantom` within `margin` of its shape, passed by the world's decision.
void FindCandidates(hkpShapePhantom* phantom, btScalar margin, BoundsCandidates& candidates)
{
    hkpWorld* world = phantom->getWorld();
    hkpWorldBackend* backend = hkpWorldBackend::of(world);
    btCollisionObject* self = hkpWorldObjectBackend::get(phantom);
    btVector3 aabbMin, aabbMax;
    self->getCollisionShape()->getAabb(self->getWorldTransform(), aabbMin, aabbMax);
    btVector3 room(margin, margin, margin);
    backend->m_broadphase->aabbTest(aabbMin - room, aabbMax + room, candidates);
    int kept = 0;
    for (int i = 0; i < candidates.m_found.getSize(); ++i)
    {
        btCollisionObject* other = candidates.m_found[i];
        if (other != self && world->isPairEnabled(phantom, hkpWorldObjectBackend::owner(other)))
            candidates.m_found[kept++] = other;
    }
    candidates.m_found.setSize(kept);
    candidates.sortByUid();
}
} // namespace

hkpShapePhantom::hkpShapePhantom(const hkpShape* shape, const hkTransform& transform, hkUint32 collisionFilterInfo,
                                 bool caching)
    : hkpPhantom(shape, transform, collisionFilterInfo, caching ? BACKEND_CACHING_GHOST : BACKEND_GHOST)
{
}

void hkpShapePhantom::getPenetrations(hkpCdBodyPairCollector& collector, const hkpCollisionInput*)
{
    if (!getWorld() || !getWorld()->checkAccess("getPenetrations"))
        return;
    BoundsCandidates candidates;
    FindCandidates(this, 0.0f, candidates);
    btCollisionObject* self = hkpWorldObjectBackend::get(this);
    btCollisionWorld* bullet = hkpWorldBackend::of(getWorld())->m_dynamics;
    for (btCollisionObject* other : candidates.m_found)
    {
        if (collector.getEarlyOut())
            break;
        PhantomContacts contacts(self, 0.0f);
        bullet->contactPairTest(self, other, contacts);
        bool overlaps = false;
        for (const PhantomContacts::Point& p : contacts.m_points)
            overlaps = overlaps || p.m_distance < 0.0f;
        if (overlaps)
            collector.addCdBodyPair(*getCollidable(), *hkpWorldObjectBackend::owner(other)->getCollidable());
    }
}

void hkpShapePhantom::getClosestPoints(hkpCdPointCollector& collector, const hkpCollisionInput* input)
{
    if (!getWorld() || !getWorld()->checkAccess("getClosestPoints"))
        return;
    btScalar tolerance = input ? input->m_tolerance : getWorld()->getCinfo().m_collisionTolerance;
    BoundsCandidates candidates;
    FindCandidates(this, tolerance, candidates);
    btCollisionObject* self = hkpWorldObjectBackend::get(this);
    btCollisionWorld* bullet = hkpWorldBackend::of(getWorld())->m_dynamics;
    for (btCollisionObject* other : candidates.m_found)
    {
        PhantomContacts contacts(self, tolerance);
        bullet->contactPairTest(self, other, contacts);
        std::sort(contacts.m_points.begin(), contacts.m_points.end(),
                  [](const PhantomContacts::Point& x, const PhantomContacts::Point& y) { return x.m_key < y.m_key; });
        const hkpCollidable* found = hkpWorldObjectBackend::owner(other)->getCollidable();
        for (const PhantomContacts::Point& p : contacts.m_points)
        {
            if (p.m_distance > tolerance || p.m_distance > collector.getEarlyOutDistance())
                continue;
            hkContactPoint contact;
            contact.setPosition(hkpFromBt(p.m_position));
            hkVector4 n = hkpFromBt(p.m_normal);
            n(3) = p.m_distance;
            contact.setSeparatingNormal(n);
            hkpCdBody child(found->getShape(), p.m_key, found);
            const hkpCdBody& bodyB = p.m_key == HK_INVALID_SHAPE_KEY ? static_cast<const hkpCdBody&>(*found) : child;
            collector.addCdPoint(hkpCdPoint(*getCollidable(), bodyB, contact));
        }
    }
}

void hkpAllCdPointCollector::addCdPoint(const hkpCdPoint& point)
{
    hkpRootCdPoint root;
    root.m_contact = point.getContact();
    root.m_rootCollidableA = point.m_cdBodyA.getRootCollidable();
    root.m_shapeKeyA = point.m_cdBodyA.getShapeKey();
    root.m_rootCollidableB = point.m_cdBodyB.getRootCollidable();
    root.m_shapeKeyB = point.m_cdBodyB.getShapeKey();
    m_hits.pushBack(root);
}

void hkpAllCdPointCollector::reset()
{
    m_hits.clear();
    hkpCdPointCollector::reset();
}

void hkpAllCdPointCollector::sortHits()
{
    // Insertion sort: stable, and without the temporary buffer std::stable_sort takes from the C library.
    for (int i = 1; i < m_hits.getSize(); ++i)
    {
        hkpRootCdPoint hit = m_hits[i];
        int j = i;
        for (; j > 0 && hit.m_contact.getDistance() < m_hits[j - 1].m_contact.getDistance(); --j)
            m_hits[j] = m_hits[j - 1];
        m_hits[j] = hit;
    }
}

void hkpWorld::castRay(const hkpWorldRayCastInput& input, hkpWorldRayCastOutput& output) const
{
    if (!checkAccess("castRay"))
        return;
    KitRayCallback callback(m_filter, input.m_filterInfo, output.m_hitFraction);
    m_backend->m_dynamics->rayTest(hkpToBt(input.m_from), hkpToBt(input.m_to), callback);
    if (!callback.hasHit())
        return;
    output.m_hitFraction = callback.m_closestHitFraction;
    btVector3 normal = callback.m_normal;
    if (normal.length2() > SIMD_EPSILON)
        normal.normalize();
    output.m_normal = hkpFromBt(normal);
    output.m_shapeKey = callback.m_key;
    output.m_rootCollidable = hkpWorldObjectBackend::owner(callback.m_collisionObject)->getCollidable();
}
