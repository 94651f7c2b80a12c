#pragma once
// The physics kit's link to Bullet. Only the kit's own sources include this header.
#include "Platform/Havok/Physics/hkpCollisionListener.h"
#include "Platform/Havok/Physics/hkpPhantom.h"
#include "Platform/Havok/Physics/hkpPrimitiveShapes.h"
#include "Platform/Havok/Physics/hkpShapeCollection.h"
#include "Platform/Havok/Physics/hkpWorld.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <btBulletDynamicsCommon.h>

#include <new>
#include <utility>

/// Bullet objects live in memory from the system hooks, like every Bullet allocation of the kit.
template <typename T, typename... Args> T* hkpBtNew(Args&&... args)
{
    void* p = hkSystemMalloc(static_cast<int>(sizeof(T)), 16);
    return ::new (p) T(std::forward<Args>(args)...);
}

template <typename T> void hkpBtDelete(T* p)
{
    if (p)
    {
        p->~T();
        hkSystemFree(p);
    }
}

inline btVector3 hkpToBt(const hkVector4& v)
{
    return btVector3(v(0), v(1), v(2));
}

inline hkVector4 hkpFromBt(const btVector3& v)
{
    hkVector4 r;
    r.set(v.x(), v.y(), v.z(), 0.0f);
    return r;
}

inline btQuaternion hkpToBt(const hkQuaternion& q)
{
    return btQuaternion(q.m_vec(0), q.m_vec(1), q.m_vec(2), q.m_vec(3));
}

inline hkQuaternion hkpFromBt(const btQuaternion& q)
{
    hkQuaternion r;
    r.m_vec.set(q.x(), q.y(), q.z(), q.w());
    return r;
}

inline btTransform hkpToBt(const hkTransform& t)
{
    const hkRotation& r = t.m_rotation;
    btMatrix3x3 basis(r.m_col0(0), r.m_col1(0), r.m_col2(0), r.m_col0(1), r.m_col1(1), r.m_col2(1), r.m_col0(2),
                      r.m_col1(2), r.m_col2(2));
    return btTransform(basis, hkpToBt(t.m_translation));
}

inline hkTransform hkpFromBt(const btTransform& t)
{
    hkTransform r;
    const btMatrix3x3& b = t.getBasis();
    for (int c = 0; c < 3; ++c)
        r.m_rotation.getColumn(c).set(b[0][c], b[1][c], b[2][c], 0.0f);
    r.m_translation = hkpFromBt(t.getOrigin());
    return r;
}

struct hkpShapeBackend
{
    static btCollisionShape* get(const hkpShape* shape)
    {
        return shape ? static_cast<btCollisionShape*>(shape->m_backend) : nullptr;
    }
    static void set(hkpShape* shape, btCollisionShape* bt) { shape->m_backend = bt; }
    /// A shape `bt` wraps, freed with it (the wrapper of a placed primitive).
    static void setInner(hkpShape* shape, btCollisionShape* inner) { shape->m_backendInner = inner; }
    /// Half of the smallest extent of the collision volume: the size continuous collision protects.
    static btScalar innerRadius(const hkpShape* shape);
};

struct hkpWorldObjectBackend
{
    static btCollisionObject* get(const hkpWorldObject* object)
    {
        return static_cast<btCollisionObject*>(object->m_backend);
    }
    static btRigidBody* body(const hkpRigidBody* body)
    {
        return static_cast<btRigidBody*>(static_cast<btCollisionObject*>(body->m_backend));
    }
    static void set(hkpWorldObject* object, btCollisionObject* bt)
    {
        object->m_backend = bt;
        bt->setUserPointer(object);
    }
    static hkpWorldObject* owner(const btCollisionObject* bt)
    {
        return static_cast<hkpWorldObject*>(bt->getUserPointer());
    }
};

/// Bullet's world with the single step exposed, so the kit drives each step itself.
class hkpBtDynamicsWorld : public btDiscreteDynamicsWorld
{
public:
    hkpBtDynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                       btCollisionConfiguration* configuration, bool* ccdFlag)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration), m_ccdFlag(ccdFlag)
    {
    }
    void singleStep(btScalar dt) { internalSingleStepSimulation(dt); }

protected:
    // Continuous collision asks the pair filter about each candidate: let the kit's decision answer.
    void integrateTransforms(btScalar timeStep) override
    {
        *m_ccdFlag = true;
        btDiscreteDynamicsWorld::integrateTransforms(timeStep);
        *m_ccdFlag = false;
    }

private:
    bool* m_ccdFlag;
};

struct hkpWorldBackend;

/// Bullet's dispatcher, knowing the world whose pairs it processes.
class hkpBtDispatcher : public btCollisionDispatcher
{
public:
    hkpBtDispatcher(btCollisionConfiguration* configuration, hkpWorldBackend* owner)
        : btCollisionDispatcher(configuration), m_owner(owner)
    {
    }
    hkpWorldBackend* m_owner;
};

/// The contact bookkeeping of a world: which points each touching pair had after the last step, and
/// the events of the current step, gathered before any listener runs.
struct hkpContactEvents
{
    struct PairRecord
    {
        hkpEntity* m_a;
        hkpEntity* m_b;
        hkUint32 m_uidA;
        hkUint32 m_uidB;
        int m_firstPoint;
        int m_numPoints;
        int m_countdown; // steps until the next process event
    };
    struct PairEvents
    {
        hkpEntity* m_a;
        hkpEntity* m_b;
        int m_firstPoint;
        int m_numPoints;
        int m_firstRemoved;
        int m_numRemoved;
        bool m_process;
    };
    struct PointEvent
    {
        hkpProcessCdPoint m_point;
        hkpShapeKey m_keyA;
        hkpShapeKey m_keyB;
        hkReal m_projectedVelocity;
        bool m_isNew;
        /// A listener rejected the point when it was added: it is neither confirmed nor processed,
        /// in that step or any later one.
        bool m_rejected = false;
    };

    explicit hkpContactEvents(hkpWorld* world) : m_world(world) {}
    /// Before the step: the velocities projected velocities are taken from.
    void recordStartVelocities();
    /// After Bullet's step: compares the manifolds with the last step's points.
    void collect(btDispatcher* dispatcher);
    void deliver(const hkArray<hkpCollisionListener*>& listeners);
    /// A body leaves the world: its points are removed now.
    void forget(hkpEntity* entity, const hkArray<hkpCollisionListener*>& listeners);
    void clear();

    hkpWorld* m_world;
    hkContactPointId m_lastPointId = 0;
    hkArray<PairRecord> m_pairs; // by creation ids of A, then B
    hkArray<hkContactPointId> m_pointIds;
    hkArray<PairEvents> m_pairEvents;
    hkArray<PointEvent> m_pointEvents;
    hkArray<hkContactPointId> m_removed;
    /// The points listeners rejected that still exist.
    hkArray<hkContactPointId> m_rejectedIds;
};

struct hkpWorldBackend : public btOverlapFilterCallback
{
    explicit hkpWorldBackend(hkpWorld* world);
    ~hkpWorldBackend() override;

    // Broad-phase pairs are kept for every overlap, so that a filter change needs no rebuild: the
    // near callback decides each step. Only continuous collision's sweeps are filtered here.
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
    static void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);
    /// Frees the contact state of pairs the decision now rejects (of one object, or all when null).
    void dropDisabledPairs(const btCollisionObject* only);

    static hkpWorldBackend* of(hkpWorld* world) { return world->m_backend; }

    /// Bodies the step moves (dynamic and keyframed). The broad phase holds their bounds as the last
    /// step began; refreshing it outside a step would reorder it and change the steps that follow, so
    /// queries take only the other objects from it and test these where they stand.
    static bool movesInStep(const btCollisionObject* object)
    {
        const btRigidBody* body = btRigidBody::upcast(object);
        return body && !body->isStaticObject();
    }
    /// The bodies the step moves whose bounds, where they stand, meet the box.
    void findMoving(const btVector3& aabbMin, const btVector3& aabbMax, hkArray<btCollisionObject*>& found);
    /// The bounds of the bodies the step moves, where they stand, for queries only (the step never
    /// reads them): rebuilt, in creation order, by the first query after anything moved them.
    const btDbvt& movingBounds();
    /// A step, a body placed, added, removed or given another motion or shape.
    void bodiesMoved() { m_movingStale = true; }

    hkpWorld* m_world;
    bool m_inSweep = false;
    bool m_movingStale = true;
    btDbvt m_moving;
    hkpContactEvents m_events;
    btDefaultCollisionConfiguration* m_configuration;
    hkpBtDispatcher* m_dispatcher;
    btDbvtBroadphase* m_broadphase;
    btSequentialImpulseConstraintSolver* m_solver;
    hkpBtDynamicsWorld* m_dynamics;
};

/// Floors and walls laid from boxes side by side: a point on a box's edge or corner has a normal
/// leaning over the edge, which would make a body walking over the seam rise and slow down. When
/// another object that `querier` may touch continues, in the same plane, the face the normal leans
/// towards, the seam is no edge and the normal becomes that face's. Queries of the world only.
struct hkpSeamWelding
{
    /// `point` lies on `other` (world space); `normal` points away from it. True when changed.
    static bool weldBoxSeam(const hkpWorld* world, const hkpWorldObject* querier, const btCollisionObject* other,
                            const btVector3& point, btVector3& normal);
};

class btTriangleIndexVertexArray;
class btBvhTriangleMeshShape;

struct hkpShapeCollectionBackend
{
    /// The collision library's view of a mesh's triangles, made on first use; null for collections
    /// that are not meshes and for meshes whose data is damaged (an index outside the vertices; a
    /// kit error).
    static btTriangleIndexVertexArray* meshInterface(const hkpShapeCollection* collection);
    static bool meshInterfaceBuilt(const hkpShapeCollection* collection)
    {
        return collection->m_meshBackend != nullptr;
    }
    /// Tree shapes over a mesh follow its radius.
    static void addTree(const hkpShapeCollection* collection, btBvhTriangleMeshShape* tree);
    static void removeTree(const hkpShapeCollection* collection, btBvhTriangleMeshShape* tree);
    static void setTreeMargins(const hkpShapeCollection* collection, btScalar margin);
    static void destroy(hkpShapeCollection* collection);
    /// Corrects a new contact on a welded mesh (Bullet's contact-added hook).
    static bool weldContact(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int partId0, int index0,
                            const btCollisionObjectWrapper* wrap1, int partId1, int index1);
};
