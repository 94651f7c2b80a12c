/*
 * Runs a physics world on top of Bullet: it owns the bodies and phantoms, advances them, decides
 * which pairs collide and tells listeners about contacts. A step moves keyframed bodies, damps the
 * dynamic ones, lets Bullet solve, clamps the speeds, then delivers the contact events and checks
 * the world's border. Two flags steer changes of content: while Bullet steps they are refused, and
 * while events are delivered they are queued and carried out afterwards. Objects are listed in
 * creation order, and the world holds a reference to each until it is detached.
 */
#include "Platform/Havok/Physics/hkpWorld.h"

#include "Platform/Havok/Common/hkError.h"
#include "Platform/Havok/Physics/Internal/hkpBackend.h"
#include "Platform/Havok/Physics/Internal/hkpConstraintBackend.h"
#include "Platform/Havok/Physics/hkpBroadPhaseBorder.h"
#include "Platform/Havok/Physics/hkpGroupFilter.h"
#include "Platform/Havok/Physics/hkpTestControl.h"

#include <cmath>
#include <mutex>

namespace
{
// The step log is a ring shared by all worlds, hence the mutex: step 257 overwrites the slot of
// step 1, while the count goes on rising.
const int kStepLogSize = 256;
hkReal s_StepLog[kStepLogSize];
int s_StepCount = 0;
std::mutex s_StepLogMutex;

void LogStep(hkReal dt)
{
    std::lock_guard<std::mutex> guard(s_StepLogMutex);
    s_StepLog[s_StepCount % kStepLogSize] = dt;
    ++s_StepCount;
}

// Inserts keeping creation order.
template <typename T> void InsertByUid(hkArray<T*>& list, T* object)
{
    // Searches from the end, so the newest object is appended without shifting others. With uids
    // 3, 7, 9 in the list, 8 passes 9 and lands at index 2.
    int i = list.getSize();
    while (i > 0 && list[i - 1]->getUid() > object->getUid())
        --i;
    list.insertAt(i, object);
}

// Moves a keyframed body along its velocities over dt, without Bullet's cap on the turn per step.
void IntegrateKeyframed(btRigidBody* body, btScalar dt)
{
    btTransform t = body->getWorldTransform();
    t.setOrigin(t.getOrigin() + body->getLinearVelocity() * dt);
    btVector3 w = body->getAngularVelocity();
    btScalar angle = w.length() * dt;
    // Without spin there is no axis to normalize. Otherwise the turn is speed times time about a
    // world axis: 2 rad/s over 0.5 s turns the body by 1 radian, which is why it multiplies the
    // rotation from the left.
    if (angle > 0.0f)
    {
        btQuaternion turn(w.normalized(), angle);
        btQuaternion q = turn * t.getRotation();
        q.normalize();
        t.setRotation(q);
    }
    body->setWorldTransform(t);
    // Bullet keeps a second pose and velocities for interpolation; they are set to match, so that
    // nothing reading them sees the place before the move.
    body->setInterpolationWorldTransform(t);
    body->setInterpolationLinearVelocity(body->getLinearVelocity());
    body->setInterpolationAngularVelocity(body->getAngularVelocity());
}

void ClampLength(btVector3& v, btScalar limit)
{
    // Compares squares, so the root is taken only when the limit is exceeded. A length of 5 with a
    // limit of 2 is scaled by 0.4; the direction stays.
    btScalar length2 = v.length2();
    if (length2 > limit * limit && length2 > 0.0f)
        v *= limit / std::sqrt(length2);
}
} // namespace

hkpWorldCinfo::hkpWorldCinfo()
{
    m_gravity.set(0.0f, -9.8f, 0.0f);
    setBroadPhaseWorldSize(1000.0f);
}

void hkpWorldCinfo::setBroadPhaseWorldSize(hkReal size)
{
    // The size is the full edge of a cube centred on the origin: 1000 gives -500 to 500 on each
    // axis.
    m_broadPhaseWorldAabbMin.set(-0.5f * size, -0.5f * size, -0.5f * size);
    m_broadPhaseWorldAabbMax.set(0.5f * size, 0.5f * size, 0.5f * size);
}

void hkpWorldCinfo::setupSolverInfo(SolverType type)
{
    static const int kIterations[] = {4, 2, 2, 2, 4, 4, 4, 8, 8, 8};
    static const hkReal kTau[] = {0.6f, 0.3f, 0.6f, 0.8f, 0.3f, 0.6f, 0.8f, 0.3f, 0.6f, 0.8f};
    // Types outside the range use entry 0: 4 iterations and a tau of 0.6. Both tables are read
    // with the same index, so a new solver type needs an entry in each.
    int i = type > SOLVER_TYPE_INVALID && type < SOLVER_TYPE_MAX_ID ? static_cast<int>(type) : 0;
    m_solverIterations = kIterations[i];
    m_solverTau = kTau[i];
}

hkpWorldBackend::hkpWorldBackend(hkpWorld* world) : m_world(world), m_events(world)
{
    // Contacts on welded meshes are corrected as Bullet adds them (bodies of tree shapes ask for it).
    gContactAddedCallback = hkpShapeCollectionBackend::weldContact;
    // The order matters: the dispatcher takes the configuration, and the dynamics world takes all
    // the other parts.
    m_configuration = hkpBtNew<btDefaultCollisionConfiguration>();
    m_dispatcher = hkpBtNew<hkpBtDispatcher>(m_configuration, this);
    m_dispatcher->setNearCallback(nearCallback);
    m_broadphase = hkpBtNew<btDbvtBroadphase>();
    m_broadphase->getOverlappingPairCache()->setOverlapFilterCallback(this);
    m_solver = hkpBtNew<btSequentialImpulseConstraintSolver>();
    // The dynamics world receives the address of the sweep flag that needBroadphaseCollision
    // reads.
    m_dynamics = hkpBtNew<hkpBtDynamicsWorld>(m_dispatcher, m_broadphase, m_solver, m_configuration, &m_inSweep);
    // The kit sets each body's gravity itself (gravity factors).
    m_dynamics->setGravity(btVector3(0.0f, 0.0f, 0.0f));
}

hkpWorldBackend::~hkpWorldBackend()
{
    // Reverse order of creation, since the dynamics world points at the other parts.
    hkpBtDelete(m_dynamics);
    hkpBtDelete(m_solver);
    hkpBtDelete(m_broadphase);
    hkpBtDelete(m_dispatcher);
    hkpBtDelete(m_configuration);
}

bool hkpWorldBackend::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const
{
    // Outside a sweep each overlapping pair enters the cache, and nearCallback decides it afresh
    // at every step. Refusing it here would keep it out of the cache, and a later filter change
    // might not bring it back while the bounds go on overlapping.
    if (!m_inSweep)
        return true;
    const btCollisionObject* oa = static_cast<const btCollisionObject*>(a->m_clientObject);
    const btCollisionObject* ob = static_cast<const btCollisionObject*>(b->m_clientObject);
    if (!oa || !ob)
        return true;
    return m_world->isPairEnabled(hkpWorldObjectBackend::owner(oa), hkpWorldObjectBackend::owner(ob));
}

void hkpWorldBackend::nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                                   const btDispatcherInfo& info)
{
    // The cast holds because the constructor registers this callback on its own dispatcher type
    // only.
    hkpWorldBackend* self = static_cast<hkpBtDispatcher&>(dispatcher).m_owner;
    const btCollisionObject* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const btCollisionObject* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    // Phantoms never get contact points; their overlaps are found by queries.
    bool phantom = !a->hasContactResponse() || !b->hasContactResponse();
    // The phantom test comes first, so the filter is not asked about pairs with a phantom here.
    if (phantom ||
        !self->m_world->isPairEnabled(hkpWorldObjectBackend::owner(a), hkpWorldObjectBackend::owner(b)))
    {
        // The pair may have collided in an earlier step. Its algorithm holds the contact points,
        // so it is destroyed and its memory handed back to the dispatcher. The null pointer lets
        // Bullet make a new one if the pair is enabled again.
        if (pair.m_algorithm)
        {
            pair.m_algorithm->~btCollisionAlgorithm();
            dispatcher.freeCollisionAlgorithm(pair.m_algorithm);
            pair.m_algorithm = nullptr;
        }
        return;
    }
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

void hkpWorldBackend::dropDisabledPairs(const btCollisionObject* only)
{
    btBroadphasePairArray& pairs = m_broadphase->getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i)
    {
        btBroadphasePair& pair = pairs[i];
        // Without an algorithm the pair has no contacts to drop.
        if (!pair.m_algorithm)
            continue;
        const btCollisionObject* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
        const btCollisionObject* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
        // A null `only` looks at every pair; otherwise one side must be the given object.
        if (only && a != only && b != only)
            continue;
        if (m_world->isPairEnabled(hkpWorldObjectBackend::owner(a), hkpWorldObjectBackend::owner(b)))
            continue;
        pair.m_algorithm->~btCollisionAlgorithm();
        m_dispatcher->freeCollisionAlgorithm(pair.m_algorithm);
        // The pair itself stays in the cache, so it can collide again as soon as the filter allows
        // it.
        pair.m_algorithm = nullptr;
    }
}

hkpWorld::hkpWorld(const hkpWorldCinfo& info) : m_cinfo(info), m_gravity(info.m_gravity)
{
    m_aabbMin = info.m_broadPhaseWorldAabbMin;
    m_aabbMax = info.m_broadPhaseWorldAabbMax;
    m_backend = hkpBtNew<hkpWorldBackend>(this);
    btContactSolverInfo& solver = m_backend->m_dynamics->getSolverInfo();
    solver.m_numIterations = info.m_solverIterations;
    solver.m_tau = info.m_solverTau;
    solver.m_damping = info.m_solverDamp;
    // The world keeps the reference the border is created with; a border passed to
    // setBroadPhaseBorder gets an added one. Either way the world releases one reference when it
    // lets go.
    if (info.m_broadPhaseBorderBehaviour != hkpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING)
        m_border = new hkpBroadPhaseBorder(this, info.m_broadPhaseBorderBehaviour);
}

hkpWorld::~hkpWorld()
{
    // Listeners hear nothing of the world going.
    m_listeners.clear();
    // Constraints go before the bodies they join. The backend goes last, because detach still
    // works through it.
    hkpConstraintBackend::removeAll(this);
    while (m_phantoms.getSize() > 0)
        detach(m_phantoms, m_phantoms.getSize() - 1);
    while (m_entities.getSize() > 0)
        detach(m_entities, m_entities.getSize() - 1);
    if (m_border)
        m_border->removeReference();
    if (m_filter)
        m_filter->removeReference();
    hkpBtDelete(m_backend);
}

hkBool hkpWorld::checkChange(const char* what) const
{
    // Covers only the time Bullet is stepping. While events are delivered this flag is already
    // down, and changes pass on to the queue.
    if (m_stepping)
    {
        HK_ASSERT_FAIL(0x3B1E002A, "%s: the world's contents cannot change inside a step", what);
        return false;
    }
    return checkAccess(what);
}

hkBool hkpWorld::checkAccess(const char* what) const
{
    std::lock_guard<std::mutex> guard(m_markMutex);
    // Without marks any thread may go on; with marks only the thread that holds them.
    if (m_writeMarks > 0 && m_writer != std::this_thread::get_id())
    {
        HK_ASSERT_FAIL(0x3B1E0020, "%s: the world is marked for writing by another thread", what);
        return false;
    }
    return true;
}

void hkpWorld::markForWrite()
{
    std::lock_guard<std::mutex> guard(m_markMutex);
    if (m_writeMarks > 0 && m_writer != std::this_thread::get_id())
    {
        HK_ASSERT_FAIL(0x3B1E0021, "markForWrite: another thread is writing the world");
        return;
    }
    m_writer = std::this_thread::get_id();
    // Marks nest: a thread that marks twice must unmark twice before another may write.
    ++m_writeMarks;
}

void hkpWorld::unmarkForWrite()
{
    std::lock_guard<std::mutex> guard(m_markMutex);
    if (m_writeMarks == 0 || m_writer != std::this_thread::get_id())
    {
        HK_ASSERT_FAIL(0x3B1E0022, "unmarkForWrite: this thread holds no write mark");
        return;
    }
    if (--m_writeMarks == 0)
        m_writer = std::thread::id();
}

void hkpWorld::stepDeltaTime(hkReal deltaTime)
{
    if (!checkAccess("stepDeltaTime"))
        return;
    // An infinite step would leave every moving body at infinity; NaN would pass the test below.
    if (!std::isfinite(deltaTime))
    {
        HK_ERROR(0x3B1E002B, "stepDeltaTime: a step that is not finite; the world stays");
        return;
    }
    if (!(deltaTime > 0.0f))
        return;
    // Also catches a listener that calls for a step from within its callback.
    if (m_stepping || m_firingEvents)
    {
        HK_ASSERT_FAIL(0x3B1E0023, "stepDeltaTime called from inside a step");
        return;
    }
    LogStep(deltaTime);
    m_stepping = true;
    // Settled once before the step, because the events collected afterwards need the velocities
    // recorded here.
    bool reportContacts = m_listeners.getSize() > 0;
    if (reportContacts)
        m_backend->m_events.recordStartVelocities();
    for (hkpEntity* entity : m_entities)
    {
        hkpRigidBody* body = static_cast<hkpRigidBody*>(entity);
        btRigidBody* bt = hkpWorldObjectBackend::body(body);
        // Keyframed bodies are moved before Bullet steps, so its collision pass meets them at
        // their new place.
        if (body->getMotionType() == hkpMotion::MOTION_KEYFRAMED)
        {
            IntegrateKeyframed(bt, deltaTime);
        }
        else if (body->isDynamic() && bt->isActive())
        {
            // Dividing by 1 + dt * damping can't reverse the velocity, however long the step, as
            // long as the damping isn't negative. A damping of 2 over 0.5 s halves the speed.
            bt->setLinearVelocity(bt->getLinearVelocity() * (1.0f / (1.0f + deltaTime * body->m_linearDamping)));
            bt->setAngularVelocity(bt->getAngularVelocity() * (1.0f / (1.0f + deltaTime * body->m_angularDamping)));
        }
    }
    // The kit calls the single step directly, so it applies gravity itself beforehand and clears
    // the forces afterwards; left in place, they would act again in the next step.
    m_backend->m_dynamics->applyGravity();
    m_backend->m_dynamics->singleStep(deltaTime);
    m_backend->m_dynamics->clearForces();
    for (hkpEntity* entity : m_entities)
    {
        hkpRigidBody* body = static_cast<hkpRigidBody*>(entity);
        if (!body->isDynamic())
            continue;
        btRigidBody* bt = hkpWorldObjectBackend::body(body);
        btVector3 v = bt->getLinearVelocity(), w = bt->getAngularVelocity();
        // Clamped after the solve, so speed gained from gravity and contacts in this step is
        // limited too.
        ClampLength(v, body->m_maxLinearVelocity);
        ClampLength(w, body->m_maxAngularVelocity);
        bt->setLinearVelocity(v);
        bt->setAngularVelocity(w);
    }
    // Must fall before the events are delivered: a listener's add or remove is then queued instead
    // of refused.
    m_stepping = false;
    m_backend->bodiesMoved();
    if (reportContacts)
    {
        m_backend->m_events.collect(m_backend->m_dispatcher);
        m_firingEvents = true;
        m_backend->m_events.deliver(m_listeners);
        // Must be lowered before the queue is run, or each operation would put itself back in the
        // queue and the loop would not end.
        m_firingEvents = false;
        runPendingOperations();
    }
    else
        m_backend->m_events.clear();
    // Both flags are down here, so the border's callback can remove a body at once.
    checkBorder();
}

void hkpWorld::checkBorder()
{
    if (!m_border)
        return;
    btVector3 worldMin = hkpToBt(m_aabbMin), worldMax = hkpToBt(m_aabbMax);
    hkArray<hkpEntity*> leaving;
    for (hkpEntity* entity : m_entities)
    {
        if (!entity->isMoving())
            continue;
        btCollisionObject* bt = hkpWorldObjectBackend::get(entity);
        btVector3 aabbMin, aabbMax;
        // Bounds are computed from the current transform, which includes the move of this step.
        bt->getCollisionShape()->getAabb(bt->getWorldTransform(), aabbMin, aabbMax);
        bool inside = true;
        // The whole box must fit: with limits of -500 and 500, a body centred at 499.5 that
        // reaches 500.2 counts as leaving.
        for (int axis = 0; axis < 3; ++axis)
            inside = inside && aabbMin[axis] >= worldMin[axis] && aabbMax[axis] <= worldMax[axis];
        if (!inside)
        {
            // Keeps the body alive until its turn, even if the callback for another one removes
            // it.
            entity->addReference();
            leaving.pushBack(entity);
        }
    }
    // The callback may change or remove bodies: work on the list taken before it runs.
    hkpBroadPhaseBorder* border = m_border;
    // The callback may replace the world's border, which drops the world's reference; this one
    // keeps the border alive through the loop.
    border->addReference();
    for (hkpEntity* entity : leaving)
    {
        // An earlier callback may already have taken this body out.
        if (entity->getWorld() == this)
            border->maxPositionExceededCallback(entity);
        entity->removeReference();
    }
    border->removeReference();
}

hkpEntity* hkpWorld::addEntity(hkpEntity* entity, hkpEntityActivation activation)
{
    if (!entity || !checkChange("addEntity"))
        return nullptr;
    if (entity->getWorld())
    {
        HK_ASSERT_FAIL(0x3B1E0024, "addEntity: the entity is already in a world");
        return nullptr;
    }
    // While events are delivered the caller gets the entity back, but its getWorld() stays null
    // until the queue is run.
    if (queue(PENDING_ADD_ENTITY, entity, activation))
        return entity;
    entity->addReference();
    // Set before applyMotion, which needs the world to take up its gravity and continuity.
    entity->m_world = this;
    InsertByUid(m_entities, entity);
    hkpRigidBody* body = static_cast<hkpRigidBody*>(entity);
    body->applyMotion(); // adds it to Bullet with this world's gravity and continuity
    if (activation == HK_ENTITY_ACTIVATION_DO_ACTIVATE)
        entity->activate();
    // Comes last, when the entity is listed and in Bullet.
    hkpConstraintBackend::entityAdded(this, entity);
    return entity;
}

hkBool hkpWorld::removeEntity(hkpEntity* entity)
{
    if (!entity || !checkChange("removeEntity"))
        return false;
    int index = m_entities.indexOf(entity);
    if (index < 0)
    {
        HK_WARN(0x3B1E0025, "removeEntity: the entity is not in this world");
        return false;
    }
    // True is returned for a queued removal as well; the entity then stays in the world until the
    // delivery ends.
    if (!queue(PENDING_REMOVE_ENTITY, entity))
        detach(m_entities, index);
    return true;
}

template <typename T> void hkpWorld::detach(hkArray<T*>& list, int index)
{
    T* object = list[index];
    // Constraints are told first, while the body is still listed and still in Bullet.
    if (object->isEntity())
        hkpConstraintBackend::entityLeaving(this, static_cast<hkpEntity*>(static_cast<hkpWorldObject*>(object)));
    // Bullet removes a body from its body lists too; a phantom is only a collision object.
    btCollisionObject* bt = hkpWorldObjectBackend::get(object);
    if (btRigidBody* body = btRigidBody::upcast(bt))
        m_backend->m_dynamics->removeRigidBody(body);
    else
        m_backend->m_dynamics->removeCollisionObject(bt);
    // Shifts the later objects down rather than swapping in the last one, which keeps the creation
    // order InsertByUid relies on.
    list.removeAtAndCopy(index);
    object->m_world = nullptr;
    m_backend->bodiesMoved();
    // The listeners hear of the body's points once it is out of the world, so that whatever they do
    // with it finds it gone; the world's reference keeps it alive while they are told.
    if (object->isEntity())
        m_backend->m_events.forget(static_cast<hkpEntity*>(static_cast<hkpWorldObject*>(object)), m_listeners);
    // Releases the reference taken when the object was added. It may be the last one, so the
    // object must not be touched after this.
    object->removeReference();
}

bool hkpWorld::queue(PendingKind kind, hkpWorldObject* object, hkpEntityActivation activation)
{
    if (!m_firingEvents)
        return false;
    // The queue holds its own reference, so the caller may release the object before the operation
    // is run.
    object->addReference();
    m_pending.pushBack(PendingOperation{kind, object, activation});
    return true;
}

void hkpWorld::runPendingOperations()
{
    while (m_pending.getSize() > 0)
    {
        // Works on a copy with the member list emptied, so operations queued meanwhile don't
        // disturb the loop; the outer loop picks them up.
        hkArray<PendingOperation> pending = m_pending;
        m_pending.clear();
        for (const PendingOperation& op : pending)
        {
            switch (op.m_kind)
            {
            case PENDING_ADD_ENTITY:
                // The state is checked again because it may have changed since queueing. A body
                // added twice during one delivery is added once, and the second request passes
                // without an assert.
                if (!op.m_object->getWorld())
                    addEntity(static_cast<hkpEntity*>(op.m_object), op.m_activation);
                break;
            case PENDING_REMOVE_ENTITY:
                if (op.m_object->getWorld() == this)
                    removeEntity(static_cast<hkpEntity*>(op.m_object));
                break;
            case PENDING_ADD_PHANTOM:
                if (!op.m_object->getWorld())
                    addPhantom(static_cast<hkpPhantom*>(op.m_object));
                break;
            case PENDING_REMOVE_PHANTOM:
                if (op.m_object->getWorld() == this)
                    removePhantom(static_cast<hkpPhantom*>(op.m_object));
                break;
            }
            // Releases the queue's reference, whether or not the operation was still needed.
            op.m_object->removeReference();
        }
    }
}

void hkpWorld::addCollisionListener(hkpCollisionListener* listener)
{
    // A listener is registered once at most, so adding it again does not double its callbacks.
    if (listener && m_listeners.indexOf(listener) < 0)
        m_listeners.pushBack(listener);
}

void hkpWorld::removeCollisionListener(hkpCollisionListener* listener)
{
    int index = m_listeners.indexOf(listener);
    if (index >= 0)
        m_listeners.removeAtAndCopy(index);
}

hkpPhantom* hkpWorld::addPhantom(hkpPhantom* phantom)
{
    if (!phantom || !checkChange("addPhantom"))
        return nullptr;
    if (phantom->getWorld())
    {
        HK_ASSERT_FAIL(0x3B1E0026, "addPhantom: the phantom is already in a world");
        return nullptr;
    }
    btCollisionObject* bt = hkpWorldObjectBackend::get(phantom);
    // A phantom without a Bullet shape is turned away before any reference is taken.
    if (!bt->getCollisionShape())
        return nullptr;
    if (queue(PENDING_ADD_PHANTOM, phantom))
        return phantom;
    phantom->addReference();
    phantom->m_world = this;
    InsertByUid(m_phantoms, phantom);
    // All group and mask bits are set, so Bullet's own masks exclude nothing and the choice stays
    // with isPairEnabled.
    m_backend->m_dynamics->addCollisionObject(bt, -1, -1);
    return phantom;
}

hkBool hkpWorld::removePhantom(hkpPhantom* phantom)
{
    if (!phantom || !checkChange("removePhantom"))
        return false;
    int index = m_phantoms.indexOf(phantom);
    if (index < 0)
    {
        HK_WARN(0x3B1E0027, "removePhantom: the phantom is not in this world");
        return false;
    }
    if (!queue(PENDING_REMOVE_PHANTOM, phantom))
        detach(m_phantoms, index);
    return true;
}

void hkpWorld::setGravity(const hkVector4& gravity)
{
    if (!checkAccess("setGravity"))
        return;
    // Bullet's world gravity is zero, so a new value reaches the bodies only by being applied to
    // each in turn.
    m_gravity = gravity;
    for (hkpEntity* entity : m_entities)
        static_cast<hkpRigidBody*>(entity)->applyGravity();
}

void hkpWorld::setCollisionFilter(hkpCollisionFilter* filter, hkBool runUpdate, hkpUpdateCollisionFilterOnEntityMode mode,
                                  hkpUpdateCollectionFilterMode collectionMode)
{
    if (!checkAccess("setCollisionFilter"))
        return;
    // The new filter is referenced before the old one is released; if both are the same object, it
    // can't be destroyed in between.
    if (filter)
        filter->addReference();
    if (m_filter)
        m_filter->removeReference();
    m_filter = filter;
    if (runUpdate)
        updateCollisionFilterOnWorld(mode, collectionMode);
}

hkBool hkpWorld::isPairEnabled(const hkpWorldObject* a, const hkpWorldObject* b) const
{
    if (!a || !b)
        return false;
    // A filter decides alone. Without one, pairs are enabled except those bothUnmoved picks out.
    if (m_filter)
        return m_filter->isCollisionEnabled(*a->getCollidable(), *b->getCollidable());
    return !hkpCollisionFilter::bothUnmoved(*a->getCollidable(), *b->getCollidable());
}

void hkpWorld::updateCollisionFilterOnEntity(hkpEntity* entity, hkpUpdateCollisionFilterOnEntityMode,
                                             hkpUpdateCollectionFilterMode)
{
    if (!entity || entity->getWorld() != this)
    {
        HK_WARN(0x3B1E0028, "updateCollisionFilterOnEntity: the entity is not in this world");
        return;
    }
    // The mode arguments are not read. Only contacts of pairs now disabled are dropped; newly
    // enabled pairs get theirs when nearCallback next meets them.
    if (checkAccess("updateCollisionFilterOnEntity"))
        m_backend->dropDisabledPairs(hkpWorldObjectBackend::get(entity));
}

void hkpWorld::updateCollisionFilterOnWorld(hkpUpdateCollisionFilterOnEntityMode, hkpUpdateCollectionFilterMode)
{
    if (checkAccess("updateCollisionFilterOnWorld"))
        m_backend->dropDisabledPairs(nullptr);
}

void hkpWorld::setBroadPhaseBorder(hkpBroadPhaseBorder* border)
{
    // References are taken before they are released, as for the filter, so setting the same border
    // again is harmless.
    if (border)
        border->addReference();
    if (m_border)
        m_border->removeReference();
    m_border = border;
}

hkpBroadPhaseBorder::hkpBroadPhaseBorder(hkpWorld* world, hkpWorldCinfo::BroadPhaseBorderBehaviour behaviour)
    : m_world(world), m_behaviour(behaviour)
{
}

void hkpBroadPhaseBorder::maxPositionExceededCallback(hkpEntity* entity)
{
    switch (m_behaviour)
    {
    case hkpWorldCinfo::BROADPHASE_BORDER_ASSERT:
        HK_ASSERT_FAIL(0x3B1E0029, "a body left the broad phase");
        break;
    case hkpWorldCinfo::BROADPHASE_BORDER_FIX_ENTITY:
        // A fixed body no longer counts as moving, so later border checks skip it.
        entity->setMotionType(hkpMotion::MOTION_FIXED);
        break;
    case hkpWorldCinfo::BROADPHASE_BORDER_REMOVE_ENTITY:
        if (entity->getWorld())
            entity->getWorld()->removeEntity(entity);
        break;
    default:
        break;
    }
}

int hkpTestControl::getStepCount()
{
    std::lock_guard<std::mutex> guard(s_StepLogMutex);
    return s_StepCount;
}

hkReal hkpTestControl::getStepLength(int index)
{
    std::lock_guard<std::mutex> guard(s_StepLogMutex);
    // Index 0 is the oldest step kept. After 300 steps `first` is 44, so index 0 reads slot 44 and
    // index 255 reads slot 43, the newest.
    int first = s_StepCount < kStepLogSize ? 0 : s_StepCount - kStepLogSize;
    return s_StepLog[(first + index) % kStepLogSize];
}

void hkpTestControl::clearSteps()
{
    std::lock_guard<std::mutex> guard(s_StepLogMutex);
    // Only the count is reset; the next step writes slot 0 again.
    s_StepCount = 0;
}
