/*
 * Turns Bullet's contact manifolds into the kit's contact events by comparing each step with the
 * one before. recordStartVelocities runs before the step, collect after it, and deliver then tells
 * the listeners what collect found. m_pairs and m_pointIds carry the touching pairs and their
 * point ids from step to step, while the event lists live only from collect to deliver. A point is
 * recognised again by an id kept in Bullet's own contact point. When a body leaves the world,
 * forget reports its points as removed and drops its pairs, so the next collect does not report
 * them again.
 */
#include "Platform/Havok/Physics/Internal/hkpBackend.h"

#include <algorithm>
#include <cstdint>

namespace
{
// One touching manifold under its pair's key, with the smaller uid as A.
struct ManifoldEntry
{
    hkUint32 m_uidA;
    hkUint32 m_uidB;
    int m_index;
    bool m_swapped; // Bullet's body 0 is the kit's B
};

// Orders pairs by the first uid, then the second: (2, 9) comes before (3, 1), and (3, 1) before
// (3, 4). collect relies on the sort and the merge sharing this order.
bool Before(hkUint32 a0, hkUint32 b0, hkUint32 a1, hkUint32 b1)
{
    return a0 != a1 ? a0 < a1 : b0 < b1;
}

// Bullet gives a negative index when the contact is with a whole shape and not a child of one.
hkpShapeKey KeyOf(int index)
{
    return index < 0 ? HK_INVALID_SHAPE_KEY : static_cast<hkpShapeKey>(index);
}

// Velocity of the body's material at p: the linear part plus the turn about the body's origin.
// Turning at (0, 0, 2), a point 3 along x from the origin moves at (0, 6, 0).
btVector3 VelocityAt(const hkpRigidBody* body, const btVector3& linear, const btVector3& angular, const btVector3& p)
{
    btVector3 origin = hkpWorldObjectBackend::get(body)->getWorldTransform().getOrigin();
    return linear + angular.cross(p - origin);
}

// The pointer field holds a plain number and is never followed. A fresh Bullet point has null
// there, which reads as 0: no id yet.
hkContactPointId IdOf(const btManifoldPoint& point)
{
    return static_cast<hkContactPointId>(reinterpret_cast<std::uintptr_t>(point.m_userPersistentData));
}
} // namespace

// Must run before the step, because the solver changes the velocities and the approach speed would
// then be that after the impact.
void hkpContactEvents::recordStartVelocities()
{
    for (hkpEntity* entity : m_world->getEntities())
    {
        hkpRigidBody* body = static_cast<hkpRigidBody*>(entity);
        body->m_stepStartLinear = body->getLinearVelocity();
        body->m_stepStartAngular = body->getAngularVelocity();
    }
}

// Sorts the touching manifolds by pair and merges them with m_pairs, which is in the same order
// from the last step. A pair only in the old list has vanished, one only in the new list has
// begun, and one in both is compared point by point. Events still undelivered from an earlier call
// are dropped.
void hkpContactEvents::collect(btDispatcher* dispatcher)
{
    hkArray<ManifoldEntry> entries;
    for (int i = 0; i < dispatcher->getNumManifolds(); ++i)
    {
        const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
        // Bullet keeps manifolds for bodies that are merely near each other; without points they
        // do not touch.
        if (manifold->getNumContacts() == 0)
            continue;
        const hkpWorldObject* o0 = hkpWorldObjectBackend::owner(manifold->getBody0());
        const hkpWorldObject* o1 = hkpWorldObjectBackend::owner(manifold->getBody1());
        // Contacts with phantoms or with objects the kit does not own make no events. The casts to
        // rigid body further down depend on this test.
        if (!o0 || !o1 || !o0->isEntity() || !o1->isEntity())
            continue;
        // With uid 7 as Bullet's body 0 and uid 3 as body 1, the entry becomes (3, 7) and is
        // marked swapped.
        bool swapped = o0->getUid() > o1->getUid();
        entries.pushBack(
            ManifoldEntry{swapped ? o1->getUid() : o0->getUid(), swapped ? o0->getUid() : o1->getUid(), i, swapped});
    }
    std::sort(entries.begin(), entries.end(),
              [](const ManifoldEntry& x, const ManifoldEntry& y)
              {
                  if (x.m_uidA != y.m_uidA || x.m_uidB != y.m_uidB)
                      return Before(x.m_uidA, x.m_uidB, y.m_uidA, y.m_uidB);
                  // A pair can have several manifolds; their index settles the order among them.
                  return x.m_index < y.m_index;
              });

    m_pairEvents.clear();
    m_pointEvents.clear();
    m_removed.clear();
    hkArray<PairRecord> pairs;
    hkArray<hkContactPointId> pointIds;
    int previous = 0;
    // A pair of the last step that touches no more: all its points are gone.
    auto vanish = [this](const PairRecord& record)
    {
        // No points and no processing: deliver tells just the removals for such a pair.
        PairEvents events{record.m_a,         record.m_b, m_pointEvents.getSize(), 0, m_removed.getSize(),
                          record.m_numPoints, false};
        for (int k = 0; k < record.m_numPoints; ++k)
            m_removed.pushBack(m_pointIds[record.m_firstPoint + k]);
        m_pairEvents.pushBack(events);
    };

    for (int first = 0; first < entries.getSize();)
    {
        int last = first;
        // Finds the end of the run of manifolds that belong to this pair.
        while (last < entries.getSize() && entries[last].m_uidA == entries[first].m_uidA &&
               entries[last].m_uidB == entries[first].m_uidB)
            ++last;
        hkUint32 uidA = entries[first].m_uidA, uidB = entries[first].m_uidB;
        // Old pairs that sort before this one were not met in the new list. With (1, 2) and (1, 5)
        // last step and only (1, 5) now, (1, 2) vanishes here and (1, 5) is matched below.
        while (previous < m_pairs.getSize() && Before(m_pairs[previous].m_uidA, m_pairs[previous].m_uidB, uidA, uidB))
            vanish(m_pairs[previous++]);
        const PairRecord* before = nullptr;
        if (previous < m_pairs.getSize() && m_pairs[previous].m_uidA == uidA && m_pairs[previous].m_uidB == uidB)
            before = &m_pairs[previous++];

        const btPersistentManifold* sample = dispatcher->getManifoldByIndexInternal(entries[first].m_index);
        hkpRigidBody* a = static_cast<hkpRigidBody*>(
            hkpWorldObjectBackend::owner(entries[first].m_swapped ? sample->getBody1() : sample->getBody0()));
        hkpRigidBody* b = static_cast<hkpRigidBody*>(
            hkpWorldObjectBackend::owner(entries[first].m_swapped ? sample->getBody0() : sample->getBody1()));
        btVector3 linA = hkpToBt(a->m_stepStartLinear), angA = hkpToBt(a->m_stepStartAngular);
        btVector3 linB = hkpToBt(b->m_stepStartLinear), angB = hkpToBt(b->m_stepStartAngular);

        // The record's first point indexes the new pointIds, while the one in `before` indexes the
        // old m_pointIds; the two must not be mixed until the lists are replaced at the end.
        PairRecord record{a, b, uidA, uidB, pointIds.getSize(), 0, 0};
        PairEvents events{a, b, m_pointEvents.getSize(), 0, m_removed.getSize(), 0, false};
        for (int e = first; e < last; ++e)
        {
            btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(entries[e].m_index);
            // Read for each manifold, since two manifolds of one pair may hold the bodies in
            // opposite order.
            bool swapped = entries[e].m_swapped;
            for (int k = 0; k < manifold->getNumContacts(); ++k)
            {
                btManifoldPoint& point = manifold->getContactPoint(k);
                hkContactPointId id = IdOf(point);
                bool isNew = true;
                // A point with an id is known only if last step's record of this pair lists it.
                // Otherwise it is told as new under the id it already has.
                if (id != 0 && before)
                    for (int p = 0; p < before->m_numPoints && isNew; ++p)
                        isNew = m_pointIds[before->m_firstPoint + p] != id;
                if (id == 0)
                {
                    id = ++m_lastPointId;
                    if (id == 0) // the ids wrapped: 0 means "none"
                        id = ++m_lastPointId;
                    // Stored in Bullet's point so that the next step finds the same id there.
                    point.m_userPersistentData = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
                }
                // Bullet's normal points from its body 1 to its body 0. When swapped, the kit's B
                // is body 0, so the normal is turned round and the position is taken from the
                // other surface.
                btVector3 normal = swapped ? -point.m_normalWorldOnB : point.m_normalWorldOnB;
                btVector3 position = swapped ? point.getPositionWorldOnA() : point.getPositionWorldOnB();
                PointEvent pe;
                pe.m_point.m_contact.setPosition(hkpFromBt(position));
                hkVector4 n = hkpFromBt(normal);
                n(3) = point.getDistance();
                pe.m_point.m_contact.setSeparatingNormal(n);
                pe.m_point.m_contactPointId = id;
                pe.m_keyA = KeyOf(swapped ? point.m_index1 : point.m_index0);
                pe.m_keyB = KeyOf(swapped ? point.m_index0 : point.m_index1);
                // B's velocity relative to A, measured along the normal from B to A, so it is
                // positive when they close in. With the normal (0, 1, 0), B rising at 1 and A
                // falling at 2, the speed is 3.
                btVector3 closing = VelocityAt(b, linB, angB, position) - VelocityAt(a, linA, angA, position);
                pe.m_projectedVelocity = closing.dot(normal);
                pe.m_isNew = isNew;
                pe.m_rejected = false;
                // Carries an earlier rejection over to a point that lasts. A new point gets its
                // verdict in deliver.
                for (int r = 0; r < m_rejectedIds.getSize() && !isNew && !pe.m_rejected; ++r)
                    pe.m_rejected = m_rejectedIds[r] == id;
                m_pointEvents.pushBack(pe);
                pointIds.pushBack(id);
                ++record.m_numPoints;
            }
        }
        events.m_numPoints = record.m_numPoints;
        // Ids of the last step that are missing now are removed: from {4, 5} to {5, 6}, 4 is
        // removed and 6 was marked new above.
        if (before)
            for (int p = 0; p < before->m_numPoints; ++p)
            {
                hkContactPointId id = m_pointIds[before->m_firstPoint + p];
                bool kept = false;
                for (int q = 0; q < record.m_numPoints && !kept; ++q)
                    kept = pointIds[record.m_firstPoint + q] == id;
                if (!kept)
                    m_removed.pushBack(id);
            }
        events.m_numRemoved = m_removed.getSize() - events.m_firstRemoved;
        // The smaller delay of the two bodies counts. With a delay of 2 a new pair is processed at
        // once, then skipped for two steps while the countdown goes 2, 1, 0, and processed again
        // on the fourth. A delay of 0 processes it on each step, and a pair that parts and meets
        // again starts afresh.
        int delay = std::min(a->getProcessContactCallbackDelay(), b->getProcessContactCallbackDelay());
        if (!before || before->m_countdown == 0)
        {
            events.m_process = true;
            record.m_countdown = delay;
        }
        else
            record.m_countdown = before->m_countdown - 1;
        pairs.pushBack(record);
        m_pairEvents.pushBack(events);
        first = last;
    }
    // Old pairs that sort after the last current one have vanished too.
    while (previous < m_pairs.getSize())
        vanish(m_pairs[previous++]);
    // Replaced only now, because the merge and vanish read the old lists until here.
    m_pairs = pairs;
    m_pointIds = pointIds;
    // Rejections end with their points.
    hkArray<hkContactPointId> rejected;
    for (hkContactPointId id : m_rejectedIds)
    {
        bool alive = false;
        for (int p = 0; p < m_pointIds.getSize() && !alive; ++p)
            alive = m_pointIds[p] == id;
        if (alive)
            rejected.pushBack(id);
    }
    m_rejectedIds = rejected;
}

// Tells the events gathered by collect, pair by pair, and then empties the lists, so a second call
// tells nothing. The event objects and what they point to live on the stack or in these lists: a
// listener must copy what it wants to keep.
void hkpContactEvents::deliver(const hkArray<hkpCollisionListener*>& listenersNow)
{
    // Listeners may come and go in a callback: tell the ones present when the delivery began.
    hkArray<hkpCollisionListener*> listeners = listenersNow;
    hkArray<hkpProcessCdPoint> processPoints;
    for (const PairEvents& pair : m_pairEvents)
    {
        // Rejected points are told as removed too, although they were never confirmed.
        for (int r = 0; r < pair.m_numRemoved; ++r)
        {
            hkpContactPointRemovedEvent event;
            event.m_contactPointId = m_removed[pair.m_firstRemoved + r];
            event.m_entityA = pair.m_a;
            event.m_entityB = pair.m_b;
            for (hkpCollisionListener* listener : listeners)
                listener->contactPointRemovedCallback(event);
        }
        const hkpCollidable* ca = pair.m_a->getCollidable();
        const hkpCollidable* cb = pair.m_b->getCollidable();
        for (int p = 0; p < pair.m_numPoints; ++p)
        {
            PointEvent& pe = m_pointEvents[pair.m_firstPoint + p];
            if (!pe.m_isNew)
                continue;
            // A contact with a child shape is passed as a body under the root collidable, with the
            // child's key; a contact with a whole shape passes the collidable itself.
            hkpCdBody childA(ca->getShape(), pe.m_keyA, ca), childB(cb->getShape(), pe.m_keyB, cb);
            const hkpCdBody& bodyA = pe.m_keyA == HK_INVALID_SHAPE_KEY ? static_cast<const hkpCdBody&>(*ca) : childA;
            const hkpCdBody& bodyB = pe.m_keyB == HK_INVALID_SHAPE_KEY ? static_cast<const hkpCdBody&>(*cb) : childB;
            hkpContactPointAddedEvent added(bodyA, bodyB);
            added.m_contactPoint = &pe.m_point.m_contact;
            added.m_contactPointId = pe.m_point.m_contactPointId;
            added.m_projectedVelocity = pe.m_projectedVelocity;
            // The listeners share one event, so each sees the status left by those before it, and
            // the value after the last one decides.
            for (hkpCollisionListener* listener : listeners)
                listener->contactPointAddedCallback(added);
            if (added.m_status == HK_CONTACT_POINT_REJECT)
            {
                // The flag keeps the point out of this step's processing; the id list does so on
                // later steps.
                pe.m_rejected = true;
                m_rejectedIds.pushBack(pe.m_point.m_contactPointId);
                continue;
            }
            hkpContactPointConfirmedEvent confirmed;
            confirmed.m_collidableA = ca;
            confirmed.m_collidableB = cb;
            confirmed.m_contactPoint = &pe.m_point.m_contact;
            confirmed.m_contactPointId = pe.m_point.m_contactPointId;
            confirmed.m_projectedVelocity = pe.m_projectedVelocity;
            for (hkpCollisionListener* listener : listeners)
                listener->contactPointConfirmedCallback(confirmed);
        }
        if (pair.m_process && pair.m_numPoints > 0)
        {
            processPoints.clear();
            for (int p = 0; p < pair.m_numPoints; ++p)
                if (!m_pointEvents[pair.m_firstPoint + p].m_rejected)
                    processPoints.pushBack(m_pointEvents[pair.m_firstPoint + p].m_point);
            // With all points rejected there is nothing to process, and taking the first element
            // below needs a non-empty array. The pair's delay has already been restarted by
            // collect.
            if (processPoints.getSize() == 0)
                continue;
            hkpProcessCollisionData data;
            data.m_contactPoints = &processPoints[0];
            data.m_numContactPoints = processPoints.getSize();
            hkpContactProcessEvent event;
            event.m_collidableA = ca;
            event.m_collidableB = cb;
            event.m_collisionData = &data;
            for (hkpCollisionListener* listener : listeners)
                listener->contactProcessCallback(event);
        }
    }
    m_pairEvents.clear();
    m_pointEvents.clear();
    m_removed.clear();
}

// Drops the pairs of an entity that leaves and reports their points as removed. The entity must
// still exist, since the events point to it.
void hkpContactEvents::forget(hkpEntity* entity, const hkArray<hkpCollisionListener*>& listenersNow)
{
    hkArray<hkpCollisionListener*> listeners = listenersNow;
    hkArray<PairRecord> pairs;
    hkArray<hkContactPointId> pointIds;
    hkArray<hkpContactPointRemovedEvent> removed;
    for (const PairRecord& record : m_pairs)
    {
        if (record.m_a != entity && record.m_b != entity)
        {
            PairRecord kept = record;
            // The points are packed again, so a kept record needs a new start: if a pair with 2
            // points at 0 goes, the next pair moves from 2 to 0. The countdown is copied
            // unchanged.
            kept.m_firstPoint = pointIds.getSize();
            for (int p = 0; p < record.m_numPoints; ++p)
                pointIds.pushBack(m_pointIds[record.m_firstPoint + p]);
            pairs.pushBack(kept);
            continue;
        }
        for (int p = 0; p < record.m_numPoints; ++p)
        {
            hkpContactPointRemovedEvent event;
            event.m_contactPointId = m_pointIds[record.m_firstPoint + p];
            event.m_entityA = record.m_a;
            event.m_entityB = record.m_b;
            removed.pushBack(event);
        }
    }
    m_pairs = pairs;
    m_pointIds = pointIds;
    // Told after the lists are replaced, so a callback that leads back here finds the entity's
    // pairs already gone. Rejected ids of these points are left for the next collect to drop.
    for (hkpContactPointRemovedEvent& event : removed)
        for (hkpCollisionListener* listener : listeners)
            listener->contactPointRemovedCallback(event);
}

// Forgets all state without telling the listeners. The id counter is not reset, so new points do
// not reuse ids given out shortly before.
void hkpContactEvents::clear()
{
    m_rejectedIds.clear();
    m_pairs.clear();
    m_pointIds.clear();
    m_pairEvents.clear();
    m_pointEvents.clear();
    m_removed.clear();
}
