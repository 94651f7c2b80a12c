#pragma once
// The simulation world. One thread at a time may write it (write marks); the step runs entirely on
// the calling thread.
#include "Platform/Havok/Common/hkArray.h"
#include "Platform/Havok/Physics/hkpRigidBody.h"
#include "Platform/Havok/Physics/hkpWorldCinfo.h"
#include "Platform/Havok/Physics/hkpWorldRayCast.h"

#include <mutex>
#include <thread>

class hkpBroadPhaseBorder;
class hkpCollisionListener;
class hkpCollisionFilter;
class hkpConstraintInstance;
class hkpPhantom;
class hkpPhysicsSystem;
struct hkpWorldBackend;

/// Collision agents are the collision library's; registering them is kept for callers.
class hkpCollisionDispatcher
{
};

class hkpAgentRegisterUtil
{
public:
    static void registerAllAgents(hkpCollisionDispatcher* dispatcher) {}
};

class hkpWorld : public hkReferencedObject
{
public:
    explicit hkpWorld(const hkpWorldCinfo& info);
    /// Removes (and releases) every entity and phantom, the filter and the border.
    ~hkpWorld() override;

    /// One step of exactly `deltaTime` seconds; none when it is not above zero. Keyframed bodies
    /// move by their velocity first; velocity limits apply after; then the collision listeners are
    /// told of the step's contacts, and then the border of the bodies that left.
    void stepDeltaTime(hkReal deltaTime);

    /// The world takes a reference. Adding an entity already in a world is a kit error. Inside a
    /// collision listener's callback, adding and removing entities and phantoms is carried out in
    /// call order once the step's events are told.
    hkpEntity* addEntity(hkpEntity* entity, hkpEntityActivation activation = HK_ENTITY_ACTIVATION_DO_ACTIVATE);
    /// Releases the world's reference. False (and a kit warning) when not in this world. The
    /// listeners are told of the removal of the entity's contact points.
    hkBool removeEntity(hkpEntity* entity);
    hkpPhantom* addPhantom(hkpPhantom* phantom);
    hkBool removePhantom(hkpPhantom* phantom);
    /// In creation order.
    const hkArray<hkpEntity*>& getEntities() const { return m_entities; }
    const hkArray<hkpPhantom*>& getPhantoms() const { return m_phantoms; }

    /// The world takes a reference; the constraint acts while both its bodies are in this world.
    hkpConstraintInstance* addConstraint(hkpConstraintInstance* constraint);
    hkBool removeConstraint(hkpConstraintInstance* constraint);
    /// In the order added.
    const hkArray<hkpConstraintInstance*>& getConstraints() const { return m_constraints; }
    /// Adds the system's bodies and phantoms that are in no world, then its constraints that are in
    /// none; its actions are records and do nothing.
    void addPhysicsSystem(const hkpPhysicsSystem* system);
    /// Removes the system's constraints, bodies and phantoms that are in this world.
    void removePhysicsSystem(const hkpPhysicsSystem* system);

    const hkVector4& getGravity() const { return m_gravity; }
    void setGravity(const hkVector4& gravity);

    /// Takes a reference to the filter (null: everything collides). Pairs are decided afresh each
    /// step, so a change holds from the next step.
    void setCollisionFilter(hkpCollisionFilter* filter, hkBool runUpdate = true,
                            hkpUpdateCollisionFilterOnEntityMode mode = HK_UPDATE_FILTER_ON_ENTITY_FULL_CHECK,
                            hkpUpdateCollectionFilterMode collectionMode =
                                HK_UPDATE_COLLECTION_FILTER_PROCESS_SHAPE_COLLECTIONS);
    hkpCollisionFilter* getCollisionFilter() const { return m_filter; }
    /// Drops the entity's contacts with objects the filter now rejects.
    void updateCollisionFilterOnEntity(hkpEntity* entity, hkpUpdateCollisionFilterOnEntityMode mode,
                                       hkpUpdateCollectionFilterMode collectionMode);
    void updateCollisionFilterOnWorld(hkpUpdateCollisionFilterOnEntityMode mode,
                                      hkpUpdateCollectionFilterMode collectionMode);
    /// The pair decision of the world: objects in this world, by the filter and motion types.
    hkBool isPairEnabled(const hkpWorldObject* a, const hkpWorldObject* b) const;

    /// Takes a reference to the border (replacing the world's own); null removes it.
    void setBroadPhaseBorder(hkpBroadPhaseBorder* border);
    hkpBroadPhaseBorder* getBroadPhaseBorder() const { return m_border; }
    const hkVector4& getBroadPhaseAabbMin() const { return m_aabbMin; }
    const hkVector4& getBroadPhaseAabbMax() const { return m_aabbMax; }

    hkpCollisionDispatcher* getCollisionDispatcher() { return &m_dispatcher; }

    /// The closest hit of the segment among the objects the world's filter lets the ray's filter
    /// word hit, phantoms included, nearer than the output's fraction. An output without a new hit is
    /// left as it was.
    void castRay(const hkpWorldRayCastInput& input, hkpWorldRayCastOutput& output) const;

    /// The world does not own its listeners; each is told once per event, in the order added.
    void addCollisionListener(hkpCollisionListener* listener);
    void removeCollisionListener(hkpCollisionListener* listener);
    const hkArray<hkpCollisionListener*>& getCollisionListeners() const { return m_listeners; }

    /// Marks this thread as the one writing; nested marks on one thread count. A mark held by
    /// another thread is a kit error and the mark is not taken.
    void markForWrite();
    void unmarkForWrite();
    /// True when no other thread holds the write mark.
    hkBool checkAccess(const char* what) const;

    const hkpWorldCinfo& getCinfo() const { return m_cinfo; }

private:
    friend struct hkpWorldBackend;
    friend struct hkpConstraintBackend;
    friend class hkpRigidBody;
    friend class hkpEntity;
    friend class hkpPhantom;
    friend class hkpShapePhantom;

    void checkBorder();
    /// checkAccess, and no change of the world's contents inside a step.
    hkBool checkChange(const char* what) const;
    /// Takes object `index` out of the world and Bullet and drops the world's reference.
    template <typename T> void detach(hkArray<T*>& list, int index);
    /// Inside event delivery: keeps an add or remove for after it. True when queued.
    enum PendingKind
    {
        PENDING_ADD_ENTITY,
        PENDING_REMOVE_ENTITY,
        PENDING_ADD_PHANTOM,
        PENDING_REMOVE_PHANTOM
    };
    struct PendingOperation
    {
        PendingKind m_kind;
        hkpWorldObject* m_object;
        hkpEntityActivation m_activation;
    };
    bool queue(PendingKind kind, hkpWorldObject* object, hkpEntityActivation activation = HK_ENTITY_ACTIVATION_DO_ACTIVATE);
    void runPendingOperations();

    hkpWorldCinfo m_cinfo;
    hkVector4 m_gravity;
    hkVector4 m_aabbMin;
    hkVector4 m_aabbMax;
    hkArray<hkpEntity*> m_entities;
    hkArray<hkpPhantom*> m_phantoms;
    hkArray<hkpConstraintInstance*> m_constraints;
    hkpCollisionFilter* m_filter = nullptr;
    hkpBroadPhaseBorder* m_border = nullptr;
    hkpCollisionDispatcher m_dispatcher;
    hkpWorldBackend* m_backend;
    bool m_stepping = false;
    bool m_firingEvents = false;
    hkArray<hkpCollisionListener*> m_listeners;
    hkArray<PendingOperation> m_pending;

    mutable std::mutex m_markMutex;
    std::thread::id m_writer;
    int m_writeMarks = 0;
};
