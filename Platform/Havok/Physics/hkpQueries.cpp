// Ray casts and phantom queries.
#include "Platform/Havok/Physics/hkpShapePhantom.h"

#include "Platform/Havok/Physics/Internal/hkpBackend.h"
#include "Platform/Havok/Physics/hkpGroupFilter.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// The closest hit among the objects the filter lets the ray's word hit.
struct KitRayCallback : public btCollisionWorld::RayResultCallback
{
    KitRayCallback(const hkpCollisionFilter* filter, hkUint32 filterInfo, hkReal fraction)
        : m_filter(filter), m_filterInfo(filterInfo)
    {
        // The search starts at the fraction the caller hands in, so a hit counts only if it is
        // nearer than that. With 0.4 passed in, an object met at 0.6 is left out.
        m_closestHitFraction = fraction;
    }

    // Moving bodies are tested apart, where they stand.
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const btCollisionObject* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return !hkpWorldBackend::movesInStep(object) && accepts(object);
    }

    // Used by both passes of castRay. An object without an owner is refused, because castRay reads
    // the owner of whatever was hit. With no filter, any owned object may be hit.
    bool accepts(const btCollisionObject* object) const
    {
        const hkpWorldObject* owner = hkpWorldObjectBackend::owner(object);
        return owner && (!m_filter || m_filter->isCollisionEnabled(m_filterInfo, owner->getCollisionFilterInfo()));
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        // Bullet reports only hits nearer than the fraction held.
        m_closestHitFraction = result.m_hitFraction;
        // Setting the object is what makes hasHit() true. The lowered fraction above stays in
        // force for the later pass over moving bodies, so that pass can only replace this hit with
        // a nearer one.
        m_collisionObject = result.m_collisionObject;
        // A normal given in the object's frame is turned by the basis alone, since a direction
        // must not pick up the object's position.
        m_normal = normalInWorldSpace ? result.m_hitNormalLocal
                                      : m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        // The triangle index serves as the shape key. A hit without local shape info, or with a
        // negative index, is on the whole shape and gets the invalid key.
        m_key = result.m_localShapeInfo && result.m_localShapeInfo->m_triangleIndex >= 0
                    ? static_cast<hkpShapeKey>(result.m_localShapeInfo->m_triangleIndex)
                    : HK_INVALID_SHAPE_KEY;
        return m_closestHitFraction;
    }

    const hkpCollisionFilter* m_filter;
    hkUint32 m_filterInfo;
    // In world space, but not necessarily of unit length; castRay normalizes it before handing it
    // out.
    btVector3 m_normal{0.0f, 0.0f, 0.0f};
    hkpShapeKey m_key = HK_INVALID_SHAPE_KEY;
};

// World objects whose bounds meet a box, by creation id.
struct BoundsCandidates : public btBroadphaseAabbCallback
{
    // Moving bodies are found apart, where they stand.
    bool process(const btBroadphaseProxy* proxy) override
    {
        btCollisionObject* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (!hkpWorldBackend::movesInStep(object))
            m_found.pushBack(object);
        return true;
    }
    // Joins the broad phase's objects with the moving bodies from the separate tree. Only bounds
    // are compared, so an object found here may still miss the exact shape. Results are added to
    // m_found without clearing it, and in no fixed order.
    void find(hkpWorldBackend* backend, const btVector3& aabbMin, const btVector3& aabbMax)
    {
        backend->m_broadphase->aabbTest(aabbMin, aabbMax, *this);
        backend->findMoving(aabbMin, aabbMax, m_found);
    }
    // Puts the candidates in an order that does not depend on how the trees happen to be laid out,
    // so queries report objects in the same order for the same scene. Each object held must have
    // an owner, as the comparison reads its uid.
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
        // Negative when the shapes overlap, positive across a gap.
        btScalar m_distance;
    };

    PhantomContacts(const btCollisionObject* phantom, btScalar tolerance) : m_phantom(phantom)
    {
        // Bullet then also reports points across a gap of up to the tolerance; with 0 it looks for
        // touching or overlapping shapes.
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
        // The key is taken from the side that is not the phantom. An index below zero means that
        // side has no children, so the point belongs to the whole object.
        p.m_key = phantomFirst ? (index1 < 0 ? HK_INVALID_SHAPE_KEY : static_cast<hkpShapeKey>(index1))
                               : (index0 < 0 ? HK_INVALID_SHAPE_KEY : static_cast<hkpShapeKey>(index0));
        p.m_position = phantomFirst ? point.getPositionWorldOnB() : point.getPositionWorldOnA();
        // As body 0 the phantom is already where Bullet's normal points. As body 1 it needs the
        // normal reversed: (0, 1, 0) becomes (0, -1, 0).
        p.m_normal = phantomFirst ? point.m_normalWorldOnB : -point.m_normalWorldOnB;
        p.m_distance = point.getDistance();
        // One point is kept for each key, the one with the smallest distance. If key 7 comes first
        // at 0.02 and then at -0.01, the second replaces the first. An object without children has
        // the invalid key on all its points and so ends up with a single one.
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
    // The phantom must be in a world here; both queries check that before calling.
    hkpWorld* world = phantom->getWorld();
    hkpWorldBackend* backend = hkpWorldBackend::of(world);
    btCollisionObject* self = hkpWorldObjectBackend::get(phantom);
    btVector3 aabbMin, aabbMax;
    // The bounds are worked out from the shape and transform as they are now, not read from the
    // broad phase, so a search volume resized in place is searched at its new size.
    self->getCollisionShape()->getAabb(self->getWorldTransform(), aabbMin, aabbMax);
    btVector3 room(margin, margin, margin);
    candidates.find(backend, aabbMin - room, aabbMax + room);
    // Compacts the list in place. The write index never passes the read index, so no candidate is
    // overwritten before it has been looked at. The phantom itself is dropped too, since its own
    // bounds can meet the search box.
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

namespace
{
// Whether another box that `querier` may touch has a face through `at` (world space) facing `face`,
// `at` lying on its flat part.
bool ContinuesFace(const hkpWorld* world, const hkpWorldObject* querier, const btCollisionObject* box,
                   const btVector3& at, const btVector3& face)
{
    // The search box reaches 1 mm to each side of the point, matching the distance from the face
    // plane allowed below.
    BoundsCandidates candidates;
    const btVector3 room(1e-3f, 1e-3f, 1e-3f);
    candidates.find(hkpWorldBackend::of(const_cast<hkpWorld*>(world)), at - room, at + room);
    for (const btCollisionObject* other : candidates.m_found)
    {
        const hkpWorldObject* owner = hkpWorldObjectBackend::owner(other);
        // Only a solid box that the querier may collide with can carry the face on. The box being
        // welded is left out, or it could count as its own neighbour.
        if (other == box || !other->hasContactResponse() || !owner || !world->isPairEnabled(querier, owner) ||
            other->getCollisionShape()->getShapeType() != BOX_SHAPE_PROXYTYPE)
            continue;
        const btBoxShape* neighbour = static_cast<const btBoxShape*>(other->getCollisionShape());
        const btVector3 half = neighbour->getHalfExtentsWithMargin();
        const btScalar rounding = neighbour->getMargin();
        const btVector3 local = other->getWorldTransform().invXform(at);
        // Multiplying a vector by the basis from the left applies its transpose, which for a
        // rotation takes a world direction into the box's frame.
        const btVector3 localFace = face * other->getWorldTransform().getBasis();
        for (int axis = 0; axis < 3; ++axis)
        {
            const btScalar side = localFace[axis] >= 0.0f ? 1.0f : -1.0f;
            // The neighbour's face must point the same way to within about 0.8 degrees (cosine
            // 0.9999), and the point must lie within 1 mm of its plane. A step or a slope between
            // the boxes therefore ends the search on this axis.
            if (side * localFace[axis] < 0.9999f || std::fabs(local[axis] - side * half[axis]) > 1e-3f)
                continue;
            // On the two other axes the point must stay clear of the rounded rim. With a half
            // extent of 1 and a rounding of 0.05, the flat part ends at 0.95.
            bool onFlat = true;
            for (int other = 0; other < 3; ++other)
                onFlat = onFlat && (other == axis || std::fabs(local[other]) <= half[other] - rounding);
            if (onFlat)
                return true;
        }
    }
    return false;
}
} // namespace

// Replaces a slanted normal at a box's edge or corner with the normal of a face, if another box
// carries that face on past the edge. The point and normal are in world space, the normal pointing
// from the box towards the querier. On false the normal is left as it was.
bool hkpSeamWelding::weldBoxSeam(const hkpWorld* world, const hkpWorldObject* querier, const btCollisionObject* other,
                                 const btVector3& point, btVector3& normal)
{
    const btCollisionShape* shape = other->getCollisionShape();
    if (shape->getShapeType() != BOX_SHAPE_PROXYTYPE)
        return false;
    const btBoxShape* box = static_cast<const btBoxShape*>(shape);
    const btTransform& transform = other->getWorldTransform();
    const btVector3 half = box->getHalfExtentsWithMargin();
    // A box's shell rounds its edges by its radius.
    const btScalar rounding = box->getMargin();
    const btVector3 p = transform.invXform(point);
    const btVector3 n = normal * transform.getBasis(); // into the box's frame
    // The faces the point lies on or next to; on a single face the normal is the face's already.
    int axes[3];
    // Two faces mean an edge, three a corner. With half extents of 1 and a rounding of 0.05, a
    // coordinate counts from 0.949, so the point (0.98, 1, 0.2) is on the x and y faces.
    int faces = 0;
    for (int axis = 0; axis < 3; ++axis)
        if (std::fabs(p[axis]) >= half[axis] - rounding - 1e-3f)
            axes[faces++] = axis;
    if (faces < 2)
        return false;
    // The face the normal leans towards most is tried first.
    for (int i = 1; i < faces; ++i)
        for (int j = i; j > 0 && std::fabs(n[axes[j]]) > std::fabs(n[axes[j - 1]]); --j)
            std::swap(axes[j], axes[j - 1]);
    // How far past the edge the neighbour's face is looked for: beyond a neighbour's shell of up
    // to 5 cm.
    const btScalar beyond = 0.06f;
    for (int i = 0; i < faces; ++i)
    {
        const int axis = axes[i];
        const btScalar side = p[axis] >= 0.0f ? 1.0f : -1.0f;
        // The normal must point out of the face on the point's side; a face it turns away from
        // cannot be the one touched.
        if (!(side * n[axis] > 0.0f))
            continue;
        btVector3 face(0.0f, 0.0f, 0.0f);
        face[axis] = side;
        // What is left of the normal lies in the face's plane and points over the edge to where a
        // neighbour would be. If next to nothing is left, the normal is already this face's.
        btVector3 over = n - face * n[axis];
        if (over.length2() < 1e-8f)
            continue;
        over.normalize();
        // Steps from the point, set onto the face's plane, across the edge. In the example above,
        // a normal of (0.6, 0.8, 0) tries the y face first and looks at (1.09, 1, 0.2). An equal
        // box centred at x = 2 has that point at -0.91, on its flat part, so the normal becomes
        // (0, 1, 0).
        btVector3 across = p;
        across[axis] = side * half[axis];
        across += over * (rounding + beyond);
        const btVector3 worldFace = transform.getBasis() * face;
        if (ContinuesFace(world, querier, other, transform * across, worldFace))
        {
            normal = worldFace;
            return true;
        }
    }
    return false;
}

// Rebuilds the tree only if it has been marked stale, so queries made in between share one build.
// The leaves point at the Bullet objects without owning them, and the next rebuild replaces them.
const btDbvt& hkpWorldBackend::movingBounds()
{
    if (m_movingStale)
    {
        // Starting from empty drops bodies that have left the world or no longer move in the step.
        m_moving.clear();
        for (hkpEntity* entity : m_world->getEntities())
        {
            btCollisionObject* object = hkpWorldObjectBackend::get(entity);
            if (!movesInStep(object))
                continue;
            btVector3 low, high;
            object->getCollisionShape()->getAabb(object->getWorldTransform(), low, high);
            m_moving.insert(btDbvtVolume::FromMM(low, high), object);
        }
        m_movingStale = false;
    }
    return m_moving;
}

namespace
{
struct MovingFound : public btDbvt::ICollide
{
    explicit MovingFound(hkArray<btCollisionObject*>& found) : m_found(found) {}
    void Process(const btDbvtNode* leaf) override { m_found.pushBack(static_cast<btCollisionObject*>(leaf->data)); }
    hkArray<btCollisionObject*>& m_found;
};

// Each moving body the ray's segment meets, tested exactly.
struct MovingRay : public btDbvt::ICollide
{
    MovingRay(const btTransform& from, const btTransform& to, KitRayCallback& callback)
        : m_from(from), m_to(to), m_callback(callback)
    {
    }
    void Process(const btDbvtNode* leaf) override
    {
        // movingBounds() stores the collision object as each leaf's data, which is what makes this
        // cast valid.
        btCollisionObject* object = static_cast<btCollisionObject*>(leaf->data);
        // rayTestSingle does not ask the callback's needsCollision, so the filter has to be
        // applied here.
        if (m_callback.accepts(object))
            btCollisionWorld::rayTestSingle(m_from, m_to, object, object->getCollisionShape(),
                                            object->getWorldTransform(), m_callback);
    }
    // References to the caller's values, which must outlive the walk through the tree; castRay
    // keeps them as locals for that reason.
    const btTransform& m_from;
    const btTransform& m_to;
    KitRayCallback& m_callback;
};
} // namespace

void hkpWorldBackend::findMoving(const btVector3& aabbMin, const btVector3& aabbMax,
                                 hkArray<btCollisionObject*>& found)
{
    const btDbvt& tree = movingBounds();
    MovingFound collect(found);
    tree.collideTV(tree.m_root, btDbvtVolume::FromMM(aabbMin, aabbMax), collect);
}

// Caching picks the kind of ghost object made. The queries below gather their candidates through
// FindCandidates in either case.
hkpShapePhantom::hkpShapePhantom(const hkpShape* shape, const hkTransform& transform, hkUint32 collisionFilterInfo,
                                 bool caching)
    : hkpPhantom(shape, transform, collisionFilterInfo, caching ? BACKEND_CACHING_GHOST : BACKEND_GHOST)
{
}

// Reports each overlapping object once, however many of its children overlap. Does nothing outside
// a world or when access is refused; the collision input is not used.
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
        // Asked before each exact test, so a collector that has what it needs saves the remaining
        // ones.
        if (collector.getEarlyOut())
            break;
        PhantomContacts contacts(self, 0.0f);
        bullet->contactPairTest(self, other, contacts);
        bool overlaps = false;
        // Shapes that just touch, at a distance of exactly 0, do not count as overlapping.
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
    // The caller's tolerance goes before the world's. It sets both how far the candidate search
    // reaches and how far apart the points may be.
    btScalar tolerance = input ? input->m_tolerance : getWorld()->getCinfo().m_collisionTolerance;
    BoundsCandidates candidates;
    FindCandidates(this, tolerance, candidates);
    btCollisionObject* self = hkpWorldObjectBackend::get(this);
    btCollisionWorld* bullet = hkpWorldBackend::of(getWorld())->m_dynamics;
    for (btCollisionObject* other : candidates.m_found)
    {
        PhantomContacts contacts(self, tolerance);
        bullet->contactPairTest(self, other, contacts);
        // Ordered by key, so that the points of one object come out the same way whatever order
        // Bullet found them in.
        std::sort(contacts.m_points.begin(), contacts.m_points.end(),
                  [](const PhantomContacts::Point& x, const PhantomContacts::Point& y) { return x.m_key < y.m_key; });
        const hkpCollidable* found = hkpWorldObjectBackend::owner(other)->getCollidable();
        for (PhantomContacts::Point& p : contacts.m_points)
        {
            // The early out distance is read again for each point, because the collector may lower
            // it while taking the one before.
            if (p.m_distance > tolerance || p.m_distance > collector.getEarlyOutDistance())
                continue;
            hkpSeamWelding::weldBoxSeam(getWorld(), this, other, p.m_position, p.m_normal);
            hkContactPoint contact;
            contact.setPosition(hkpFromBt(p.m_position));
            hkVector4 n = hkpFromBt(p.m_normal);
            // The distance travels in the fourth component of the normal: (0, 1, 0) at 0.02
            // becomes (0, 1, 0, 0.02). Welding changes the direction only, not the position or
            // this distance.
            n(3) = p.m_distance;
            contact.setSeparatingNormal(n);
            // Lives only for this turn of the loop, so a collector must copy what it wants to keep
            // and not hold on to the body.
            hkpCdBody child(found->getShape(), p.m_key, found);
            const hkpCdBody& bodyB = p.m_key == HK_INVALID_SHAPE_KEY ? static_cast<const hkpCdBody&>(*found) : child;
            collector.addCdPoint(hkpCdPoint(*getCollidable(), bodyB, contact));
        }
    }
}

void hkpAllCdPointCollector::addCdPoint(const hkpCdPoint& point)
{
    // Stores the root collidables and keys in place of the bodies, as a child body handed in by
    // getClosestPoints is gone after the call.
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
        // Nearest first, with overlaps ahead of gaps: 0.03, -0.01, 0.02 becomes -0.01, 0.02, 0.03.
        // The strict comparison leaves equal distances in the order they were added.
        for (; j > 0 && hit.m_contact.getDistance() < m_hits[j - 1].m_contact.getDistance(); --j)
            m_hits[j] = m_hits[j - 1];
        m_hits[j] = hit;
    }
}

void hkpWorld::castRay(const hkpWorldRayCastInput& input, hkpWorldRayCastOutput& output) const
{
    if (!checkAccess("castRay"))
        return;
    // The output is read as well as written: its hit fraction limits the cast. On a miss the
    // output is left untouched.
    KitRayCallback callback(m_filter, input.m_filterInfo, output.m_hitFraction);
    const btVector3 from = hkpToBt(input.m_from), to = hkpToBt(input.m_to);
    m_backend->m_dynamics->rayTest(from, to, callback);
    const btTransform fromTransform(btQuaternion::getIdentity(), from), toTransform(btQuaternion::getIdentity(), to);
    MovingRay moving(fromTransform, toTransform, callback);
    // The second pass, over the moving bodies at their present places. It shares the callback with
    // the first, so the nearest hit of both is what remains.
    btDbvt::rayTest(m_backend->movingBounds().m_root, from, to, moving);
    if (!callback.hasHit())
        return;
    output.m_hitFraction = callback.m_closestHitFraction;
    btVector3 normal = callback.m_normal;
    // A normal of no length is passed on as it is, since normalizing would divide by zero.
    if (normal.length2() > SIMD_EPSILON)
        normal.normalize();
    output.m_normal = hkpFromBt(normal);
    output.m_shapeKey = callback.m_key;
    // The owner cannot be null, since both passes refuse objects without one.
    output.m_rootCollidable = hkpWorldObjectBackend::owner(callback.m_collisionObject)->getCollidable();
}
