/*
 * Moves a shape phantom by the caller's velocity through alternating solves and sweeps, then
 * passes the resulting pushes on to the bodies met. One integration fills `m_manifold` and
 * `m_surfaceVelocities` side by side. Each pass builds planes from them, solves for a velocity,
 * sweeps the shape's convex pieces and appends whatever stopped it. Contact distances are advanced
 * with each partial move, so the next solve and the final `pushBodies` see them as they stand at
 * the reached position. The position stays in a local until the loop ends; the phantom is moved
 * once, before the pushes.
 */
#include "Platform/Havok/Physics/hkpCharacterProxy.h"

#include "Platform/Havok/Common/hkError.h"
#include "Platform/Havok/Physics/Internal/hkpBackend.h"
#include "Platform/Havok/Physics/hkpShapePhantom.h"

#include <cmath>

namespace
{
// A convex part of the proxy's shape and where it sits in the shape.
struct SweepPiece
{
    // Borrowed from the phantom's shape, so a piece is used only within the call that gathered it.
    const btConvexShape* m_shape;
    btTransform m_local;
};

// The parts of a shape a sweep can move: the shape itself when convex, or the children of a
// compound when all are convex. At most `capacity`; -1 when the shape cannot be swept.
int SweepPieces(const btCollisionShape* shape, SweepPiece* pieces, int capacity)
{
    if (!shape)
        return -1;
    if (shape->isConvex())
    {
        // Written without looking at `capacity`, so callers must give room for at least one piece.
        pieces[0] = SweepPiece{static_cast<const btConvexShape*>(shape), btTransform::getIdentity()};
        return 1;
    }
    if (!shape->isCompound())
        return -1;
    const btCompoundShape* compound = static_cast<const btCompoundShape*>(shape);
    int count = compound->getNumChildShapes();
    // An empty compound or one with too many children is refused whole, not swept in part: nine
    // children against a capacity of eight give -1.
    if (count < 1 || count > capacity)
        return -1;
    for (int i = 0; i < count; ++i)
    {
        const btCollisionShape* child = compound->getChildShape(i);
        // Children are not searched further, so a compound inside a compound is refused too.
        if (!child->isConvex())
            return -1;
        pieces[i] = SweepPiece{static_cast<const btConvexShape*>(child), compound->getChildTransform(i)};
    }
    return count;
}
// Shared by the constructor's test and the integration, so a shape accepted by the one fits the
// array of the other.
const int kMaxSweepPieces = 8;

struct SweepHit
{
    const btCollisionObject* m_object;
    // Breaks ties between hits at the same fraction; see HitBefore.
    hkUint32 m_uid;
    hkpShapeKey m_key;
    // Share of the swept motion covered at the touch, from 0 at the start to 1 at the end.
    hkReal m_fraction;
    hkVector4 m_normal; // from the object towards the proxy
    hkVector4 m_point;  // on the object
};

// Every object a sweep meets, each hit as Bullet reports it; the world's decision picks the objects.
struct SweepCallback : public btCollisionWorld::ConvexResultCallback
{
    SweepCallback(const hkpWorld* world, const hkpPhantom* phantom, hkArray<SweepHit>& hits)
        : m_world(world), m_phantom(phantom), m_self(hkpWorldObjectBackend::get(phantom)), m_hits(hits)
    {
    }

    // Moving bodies are swept against apart, where they stand.
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        // This replaces Bullet's own group and mask test. Moving bodies are left out here because
        // the integration queries them separately; letting them through would report them twice.
        const btCollisionObject* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return !hkpWorldBackend::movesInStep(other) && accepts(other);
    }

    bool accepts(const btCollisionObject* other) const
    {
        if (other == m_self)
            return false;
        // Objects without an owner are dropped here, which lets addSingleResult use the owner
        // without a null test. Each path that leads to a hit must therefore pass through this
        // test.
        const hkpWorldObject* owner = hkpWorldObjectBackend::owner(other);
        return owner && m_world->isPairEnabled(m_phantom, owner);
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        // A normal in the object's space needs only the rotation, since a direction has no
        // position.
        btVector3 normal = normalInWorldSpace
                               ? result.m_hitNormalLocal
                               : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        SweepHit hit;
        hit.m_object = result.m_hitCollisionObject;
        hit.m_uid = hkpWorldObjectBackend::owner(hit.m_object)->getUid();
        // Without a triangle index the hit stands for the object as a whole, and the invalid key
        // later selects its own collidable instead of a child.
        hit.m_key = result.m_localShapeInfo && result.m_localShapeInfo->m_triangleIndex >= 0
                        ? static_cast<hkpShapeKey>(result.m_localShapeInfo->m_triangleIndex)
                        : HK_INVALID_SHAPE_KEY;
        hit.m_fraction = result.m_hitFraction;
        hit.m_normal = hkpFromBt(normal);
        hit.m_point = hkpFromBt(result.m_hitPointLocal);
        m_hits.pushBack(hit);
        // Keep the fraction: every hit is wanted, not only the nearest.
        return m_closestHitFraction;
    }

    const hkpWorld* m_world;
    const hkpPhantom* m_phantom;
    const btCollisionObject* m_self;
    hkArray<SweepHit>& m_hits;
};

// Orders by fraction, then uid, then key, so the result doesn't hang on the order in which Bullet
// reports hits: of two hits at 0.25 with uids 7 and 4, the one with uid 4 comes first.
bool HitBefore(const SweepHit& a, const SweepHit& b)
{
    // Compared exactly, because a tolerance would make the order intransitive and the sort's
    // result dependent on its input order.
    if (a.m_fraction != b.m_fraction)
        return a.m_fraction < b.m_fraction;
    if (a.m_uid != b.m_uid)
        return a.m_uid < b.m_uid;
    return a.m_key < b.m_key;
}

// Stable, without the C library's allocator.
void SortHits(hkArray<SweepHit>& hits)
{
    for (int i = 1; i < hits.getSize(); ++i)
    {
        // Copied out first, since shifting the larger hits up overwrites this slot.
        SweepHit hit = hits[i];
        int j = i;
        for (; j > 0 && HitBefore(hit, hits[j - 1]); --j)
            hits[j] = hits[j - 1];
        hits[j] = hit;
    }
}

// Leaves out w, which matters because contact normals carry their distance there.
hkReal Dot3(const hkVector4& a, const hkVector4& b)
{
    return a(0) * b(0) + a(1) * b(1) + a(2) * b(2);
}

// Clears w, so scaling a contact normal doesn't turn its distance into part of a vector.
hkVector4 Scaled(const hkVector4& v, hkReal s)
{
    hkVector4 r;
    r.set(v(0) * s, v(1) * s, v(2) * s, 0.0f);
    return r;
}

hkVector4 Sum(const hkVector4& a, const hkVector4& b)
{
    hkVector4 r;
    r.set(a(0) + b(0), a(1) + b(1), a(2) + b(2), 0.0f);
    return r;
}

hkVector4 Difference(const hkVector4& a, const hkVector4& b)
{
    hkVector4 r;
    r.set(a(0) - b(0), a(1) - b(1), a(2) - b(2), 0.0f);
    return r;
}

bool IsFinite(const hkVector4& v)
{
    return std::isfinite(v(0)) && std::isfinite(v(1)) && std::isfinite(v(2));
}

// A rigid body the point lies on, or null (a phantom).
hkpRigidBody* BodyOf(const hkpRootCdPoint& point)
{
    // The cast relies on each entity being an hkpRigidBody.
    hkpWorldObject* owner = point.m_rootCollidableB ? point.m_rootCollidableB->getOwner() : nullptr;
    return owner && owner->isEntity() ? static_cast<hkpRigidBody*>(owner) : nullptr;
}

// The velocity of the surface at a point: a body's motion there (bodies turn about their origin).
hkVector4 SurfaceVelocity(const hkpRootCdPoint& point)
{
    hkVector4 zero;
    zero.setZero4();
    hkpRigidBody* body = BodyOf(point);
    if (!body || body->getMotionType() == hkpMotion::MOTION_FIXED)
        return zero;
    // Linear velocity plus angular velocity cross arm: a body turning at 2 rad/s about y, touched
    // 3 m along x from its origin, has a surface speed of 6 m/s towards -z there.
    btVector3 arm = hkpToBt(point.m_contact.getPosition()) - hkpToBt(body->getPosition());
    btVector3 v = hkpToBt(body->getLinearVelocity()) + hkpToBt(body->getAngularVelocity()).cross(arm);
    return hkpFromBt(v);
}

// The collector for an integration without the caller's.
class ProxyCollector : public hkpAllCdPointCollector
{
};
} // namespace

hkpCharacterProxy::hkpCharacterProxy(const hkpCharacterProxyCinfo& info)
    : m_dynamicFriction(info.m_dynamicFriction), m_staticFriction(info.m_staticFriction), m_up(info.m_up),
      m_keepDistance(info.m_keepDistance), m_contactTolerance(info.m_contactTolerance),
      m_penetrationRecoverySpeed(info.m_penetrationRecoverySpeed), m_maxCastIterations(info.m_maxCastIterations),
      m_characterStrength(info.m_characterStrength), m_characterMass(info.m_characterMass),
      m_shapePhantom(info.m_shapePhantom)
{
    if (!m_shapePhantom)
    {
        // Returning here leaves `m_sweepable` false and the phantom null, and both integration and
        // destructor allow for that.
        HK_ERROR(0x3B1E0100, "character proxy made without a shape phantom");
        return;
    }
    m_shapePhantom->addReference();
    // Gathered only to test the shape; each integration gathers its pieces again.
    SweepPiece pieces[kMaxSweepPieces];
    m_sweepable =
        SweepPieces(hkpWorldObjectBackend::get(m_shapePhantom)->getCollisionShape(), pieces, kMaxSweepPieces) > 0;
    // The reference is kept even for such a shape, and the destructor releases it as usual.
    if (!m_sweepable)
        HK_ERROR(0x3B1E0101, "character proxy: the phantom's shape cannot be swept (it must be convex)");
}

hkpCharacterProxy::~hkpCharacterProxy()
{
    if (m_shapePhantom)
        m_shapePhantom->removeReference();
}

void hkpCharacterProxy::addCharacterProxyListener(hkpCharacterProxyListener* listener)
{
    if (listener && m_listeners.indexOf(listener) < 0)
        m_listeners.pushBack(listener);
}

void hkpCharacterProxy::removeCharacterProxyListener(hkpCharacterProxyListener* listener)
{
    int index = m_listeners.indexOf(listener);
    if (index >= 0)
        m_listeners.removeAtAndCopy(index);
}

void hkpCharacterProxy::integrate(const hkStepInfo& stepInfo, const hkVector4& gravity)
{
    // Fresh collectors for each call, so no point from an earlier step can become a contact.
    ProxyCollector startPoints;
    ProxyCollector castPoints;
    integrateWithCollectors(stepInfo, gravity, startPoints, castPoints);
}

// `from` is the collector's hit count before the query. With 3 hits before and 5 now, indices 3
// and 4 are taken; if it now holds 1, reading starts at 0. Both arrays grow together, because
// velocity i must belong to contact i.
void hkpCharacterProxy::takeContacts(const hkpAllCdPointCollector& collector, int from)
{
    const hkArray<hkpRootCdPoint>& hits = collector.getHits();
    // A collector that reset itself meanwhile holds only new points.
    for (int i = from <= hits.getSize() ? from : 0; i < hits.getSize(); ++i)
    {
        m_manifold.pushBack(hits[i]);
        m_surfaceVelocities.pushBack(SurfaceVelocity(hits[i]));
    }
}

// The distance in w changes by the motion relative to the surface, measured along the normal. At
// distance 0.2 over a floor rising at 1 m/s, a proxy sinking 0.1 in 0.05 s has a relative motion
// of -0.15, which leaves 0.05.
void hkpCharacterProxy::moveContacts(const hkVector4& moved, hkReal seconds, int count)
{
    for (int i = 0; i < count; ++i)
    {
        hkVector4 normal = m_manifold[i].m_contact.getSeparatingNormal();
        hkVector4 relative = Difference(moved, Scaled(m_surfaceVelocities[i], seconds));
        normal(3) += Dot3(relative, normal);
        m_manifold[i].m_contact.setSeparatingNormal(normal);
    }
}

void hkpCharacterProxy::integrateWithCollectors(const hkStepInfo& stepInfo, const hkVector4& gravity,
                                                hkpAllCdPointCollector& startPointCollector,
                                                hkpAllCdPointCollector& castCollector)
{
    hkpShapePhantom* phantom = m_shapePhantom;
    hkpWorld* world = phantom ? phantom->getWorld() : nullptr;
    const hkReal dt = stepInfo.m_deltaTime;
    // A step that is not finite is refused before the test for a step of no length, which NaN passes.
    const bool finiteStep = std::isfinite(dt);
    // These cases return quietly and before anything is cleared, so the last manifold stays
    // readable. A step that is not finite skips the access check and goes on to the error below.
    if (!world || !m_sweepable || (finiteStep && (!(dt > 0.0f) || !world->checkAccess("integrate"))))
        return;
    // Keeps such values from spreading into the phantom's transform and the pushed bodies.
    if (!finiteStep || !IsFinite(m_velocity))
    {
        HK_ERROR(0x3B1E0102, "character proxy: a velocity or step that is not finite; the proxy stays");
        return;
    }
    // A collector or listener may drop the last outside reference to the proxy or its phantom.
    addReference();
    // Both references are released at the end of the method, so from here on the loop must be left
    // with `break`, never with `return`.
    phantom->addReference();

    m_manifold.clear();
    m_surfaceVelocities.clear();
    hkpCollisionInput query;
    // With the default values this gathers surfaces within 0.05 + 0.1 = 0.15.
    query.m_tolerance = m_keepDistance + m_contactTolerance;
    // The caller's collector may already hold points; only those added by this query become
    // contacts.
    int before = startPointCollector.getNumHits();
    phantom->getClosestPoints(startPointCollector, &query);
    takeContacts(startPointCollector, before);

    const hkTransform start = phantom->getTransform();
    const btTransform from = hkpToBt(start);
    SweepPiece pieces[kMaxSweepPieces];
    // Relies on the phantom still having a shape the constructor would accept.
    const int numPieces =
        SweepPieces(hkpWorldObjectBackend::get(phantom)->getCollisionShape(), pieces, kMaxSweepPieces);
    hkpWorldBackend* backend = hkpWorldBackend::of(world);
    hkArray<SweepHit> hits;
    hkArray<btCollisionObject*> moving;

    hkVector4 position = start.m_translation;
    // Starts as the caller's velocity, so with no casts allowed the stored velocity is left as it
    // was.
    hkVector4 solved = m_velocity;
    hkReal remaining = dt;
    for (int cast = 0; cast < m_maxCastIterations && phantom->getWorld() == world; ++cast)
    {
        // Contacts from this index on are those the current cast adds.
        const int numContacts = m_manifold.getSize();
        // Spare slots behind the contact planes; the input reports how many planes are in use and
        // how many fit. All contact planes are rebuilt on each pass, so a listener's changes to
        // them last for one solve.
        const int extra = 8;
        m_constraints.setSize(numContacts + extra);
        for (int i = 0; i < numContacts; ++i)
        {
            hkpSurfaceConstraintInfo& plane = m_constraints[i];
            plane.m_plane = m_manifold[i].m_contact.getSeparatingNormal();
            plane.m_velocity = m_surfaceVelocities[i];
            plane.m_staticFriction = m_staticFriction;
            plane.m_dynamicFriction = m_dynamicFriction;
        }
        hkpSimplexSolverInput input;
        input.m_position = position;
        // Each solve starts again from the velocity the caller set, not from the last solution, so
        // what an earlier plane took away isn't lost for the rest of the step.
        input.m_velocity = m_velocity;
        input.m_upVector = m_up;
        input.m_deltaTime = remaining;
        input.m_keepDistance = m_keepDistance;
        input.m_penetrationRecoverySpeed = m_penetrationRecoverySpeed;
        input.m_constraints = numContacts + extra > 0 ? &m_constraints[0] : nullptr;
        input.m_numConstraints = numContacts;
        input.m_maxNumConstraints = numContacts + extra;
        // Iterates over a copy, so a listener may add or remove listeners during the call. One
        // removed in this round is still called in it and must stay alive until then.
        hkArray<hkpCharacterProxyListener*> listeners = m_listeners;
        for (hkpCharacterProxyListener* listener : listeners)
            listener->processConstraintsCallback(m_manifold, input);
        if (phantom->getWorld() != world)
            break;
        hkpSimplexSolverOutput output;
        hkpSimplexSolverSolve(input, output);
        // Stored before the motion test, so a proxy brought to a halt ends the step with its
        // solved velocity.
        solved = output.m_velocity;

        hkVector4 motion = Scaled(solved, remaining);
        // Written as a negated comparison so that NaN ends the loop as well as zero motion.
        if (!(Dot3(motion, motion) > 0.0f))
            break;

        // Everything the shape meets along the motion, nearest first.
        hits.clear();
        SweepCallback callback(world, phantom, hits);
        // Both ends use the starting rotation: the proxy only translates.
        btTransform here(from.getBasis(), hkpToBt(position));
        btTransform there(from.getBasis(), hkpToBt(Sum(position, motion)));
        for (int p = 0; p < numPieces; ++p)
        {
            const btTransform pieceFrom = here * pieces[p].m_local, pieceTo = there * pieces[p].m_local;
            backend->m_dynamics->convexSweepTest(pieces[p].m_shape, pieceFrom, pieceTo, callback);
            // The box round both ends holds the whole sweep, because the piece doesn't rotate: x
            // from 0 to 1 moving to 3 to 4 gives 0 to 4.
            btVector3 fromMin, fromMax, toMin, toMax;
            pieces[p].m_shape->getAabb(pieceFrom, fromMin, fromMax);
            pieces[p].m_shape->getAabb(pieceTo, toMin, toMax);
            fromMin.setMin(toMin);
            fromMax.setMax(toMax);
            moving.clear();
            backend->findMoving(fromMin, fromMax, moving);
            // This path doesn't go through needsCollision, so the world's pair decision has to be
            // asked for here.
            for (btCollisionObject* object : moving)
                if (callback.accepts(object))
                    btCollisionWorld::objectQuerySingle(pieces[p].m_shape, pieceFrom, pieceTo, object,
                                                        object->getCollisionShape(), object->getWorldTransform(),
                                                        callback, 0.0f);
        }
        // Done before a stop is chosen, because the approach test below depends on the normal.
        for (SweepHit& hit : hits)
        {
            btVector3 normal = hkpToBt(hit.m_normal);
            if (hkpSeamWelding::weldBoxSeam(world, phantom, hit.m_object, hkpToBt(hit.m_point), normal))
                hit.m_normal = hkpFromBt(normal);
        }
        SortHits(hits);

        // The first hit the cast collector keeps stops the proxy; the ones it keeps back are
        // passed through (each object is offered once).
        int stop = -1;
        hkReal stopFraction = 1.0f;
        hkReal stopDistance = 0.0f;
        for (int h = 0; h < hits.getSize() && stop < 0; ++h)
        {
            const SweepHit& hit = hits[h];
            // The distance the whole motion covers against the surface, not a speed, since
            // `motion` is already a displacement.
            hkReal approach = -Dot3(hit.m_normal, motion);
            if (!(approach > 0.0f))
                continue; // moving along or away from it
            bool offered = false;
            // An earlier hit counts only if it passed the approach test, as otherwise it was never
            // offered. Once the collector keeps back an object's nearest approaching hit, its
            // farther ones are skipped for this cast.
            for (int k = 0; k < h && !offered; ++k)
                offered = hits[k].m_object == hit.m_object && -Dot3(hits[k].m_normal, motion) > 0.0f;
            if (offered)
                continue;
            // Back off from the touching point to keep distance (not behind the start).
            hkReal fraction = hit.m_fraction - m_keepDistance / approach;
            hkReal distance = m_keepDistance;
            // With an approach of 1 m and a keep distance of 0.05, a hit at 0.5 stops the proxy at
            // 0.45. A hit at 0.02 would give -0.03, so the proxy stays where it is and the contact
            // records the real gap of 0.02.
            if (fraction < 0.0f)
            {
                fraction = 0.0f;
                distance = hit.m_fraction * approach;
            }
            hkContactPoint contact;
            contact.setPosition(hit.m_point);
            hkVector4 normal = hit.m_normal;
            normal(3) = distance;
            contact.setSeparatingNormal(normal);
            const hkpCollidable* found = hkpWorldObjectBackend::owner(hit.m_object)->getCollidable();
            // A named local, so that `bodyB` can refer to it until the collector has been called.
            hkpCdBody child(found->getShape(), hit.m_key, found);
            const hkpCdBody& bodyB = hit.m_key == HK_INVALID_SHAPE_KEY ? static_cast<const hkpCdBody&>(*found) : child;
            int held = castCollector.getNumHits();
            castCollector.addCdPoint(hkpCdPoint(*phantom->getCollidable(), bodyB, contact));
            if (phantom->getWorld() != world)
                break;
            // An unchanged count means the collector kept the point back, so the search goes on to
            // the next hit.
            if (castCollector.getNumHits() == held)
                continue;
            takeContacts(castCollector, held);
            stop = h;
            stopFraction = fraction;
            stopDistance = distance;
        }
        if (phantom->getWorld() != world)
            break;

        // The contacts taken from this cast already hold their distance at the stop.
        hkVector4 moved = Scaled(motion, stopFraction);
        // Only the time spent reaching the stop is used up: 0.02 s left and a stop at 0.25 spend
        // 0.005 s and leave 0.015 s for the next pass.
        hkReal seconds = remaining * stopFraction;
        moveContacts(moved, seconds, stop >= 0 ? numContacts : m_manifold.getSize());
        // Set from the stop itself, whatever distance the collector stored with the point.
        for (int i = numContacts; stop >= 0 && i < m_manifold.getSize(); ++i)
        {
            hkVector4 normal = m_manifold[i].m_contact.getSeparatingNormal();
            normal(3) = stopDistance;
            m_manifold[i].m_contact.setSeparatingNormal(normal);
        }
        position = Sum(position, moved);
        remaining -= seconds;
        // A stop at fraction 0 uses no time, so the next pass solves for the same time with one
        // more surface known; the cast limit bounds such repeats.
        if (stop < 0 || !(remaining > 0.0f))
            break;
    }

    // If the phantom has left the world, its transform and the velocity stay untouched and nothing
    // is pushed.
    if (phantom->getWorld() == world)
    {
        hkTransform end = start;
        end.m_translation = position;
        phantom->setTransform(end);
        // Saved before it is overwritten: the solved velocity has been held back by the planes, so
        // it would no longer show how hard the proxy walks into a body.
        hkVector4 asked = m_velocity;
        m_velocity = solved;
        pushBodies(asked, gravity, dt);
    }
    // The last release may destroy the proxy, so nothing may touch its members afterwards.
    phantom->removeReference();
    removeReference();
}

// Works on the manifold as the loop left it, with distances at the final position. Carriers are
// counted first because each one's share of the weight depends on the total.
void hkpCharacterProxy::pushBodies(const hkVector4& asked, const hkVector4& gravity, hkReal deltaTime)
{
    // A surface carries the proxy when it faces up and touches it; the weight is shared among the
    // objects that carry it.
    const hkReal touching = 2.0f * m_keepDistance;
    int carriers = 0;
    for (int i = 0; i < m_manifold.getSize(); ++i)
    {
        const hkContactPoint& contact = m_manifold[i].m_contact;
        if (!(contact.getDistance() <= touching && Dot3(contact.getNormal(), m_up) > 0.0f))
            continue;
        bool counted = false;
        // Several contacts with one object, such as triangles of a floor, count once. Fixed bodies
        // count as well: a proxy standing on a floor and a crate has two carriers, and the crate
        // bears half the weight.
        for (int k = 0; k < i && !counted; ++k)
        {
            const hkContactPoint& earlier = m_manifold[k].m_contact;
            counted = m_manifold[k].m_rootCollidableB == m_manifold[i].m_rootCollidableB &&
                      earlier.getDistance() <= touching && Dot3(earlier.getNormal(), m_up) > 0.0f;
        }
        carriers += counted ? 0 : 1;
    }
    // Each dynamic body once, by its first contact: pushed when the velocity asked for walks into
    // it within the step, loaded with the proxy's weight when it carries the proxy.
    for (int i = 0; i < m_manifold.getSize(); ++i)
    {
        hkpRigidBody* body = BodyOf(m_manifold[i]);
        if (!body || !body->isDynamic() || body->getWorld() != m_shapePhantom->getWorld())
            continue;
        bool seen = false;
        // An earlier contact settles the matter even if it gave no push, so the order of the
        // manifold decides which contact acts.
        for (int k = 0; k < i && !seen; ++k)
            seen = BodyOf(m_manifold[k]) == body;
        if (seen)
            continue;
        const hkContactPoint& contact = m_manifold[i].m_contact;
        const hkVector4& normal = contact.getNormal();
        hkReal push = 0.0f;
        // Measured against the surface's own velocity, so a body moving away at the proxy's speed
        // isn't pushed.
        hkReal approach = -Dot3(Difference(asked, m_surfaceVelocities[i]), normal);
        if (approach > 0.0f && contact.getDistance() - approach * deltaTime < m_keepDistance)
        {
            // The impulse that would bring the body's mass to the approach speed, capped by
            // strength times step. At 2 m/s, a step of 0.02 s and a strength of 1000, the cap is
            // 20: a 5 kg body gets 10, a 100 kg body gets 20 instead of 200.
            push = body->getMass() * approach;
            hkReal limit = m_characterStrength * deltaTime;
            push = push < limit ? push : limit;
        }
        hkReal weight = -Dot3(gravity, normal);
        // The strength limit doesn't apply to the weight. For a mass of 28, gravity of 10 straight
        // down, a step of 0.02 s and two carriers, each share is 28 * 10 * 0.02 / 2 = 2.8.
        if (carriers > 0 && weight > 0.0f && contact.getDistance() <= touching && Dot3(normal, m_up) > 0.0f)
            push += m_characterMass * weight * deltaTime / static_cast<hkReal>(carriers);
        if (!(push > 0.0f))
            continue;
        // Woken only for a real push, so mere contact lets a resting body sleep.
        body->activate();
        // The normal points towards the proxy, so the negative sign drives the body away from it.
        body->applyPointImpulse(Scaled(normal, -push), contact.getPosition());
    }
}
