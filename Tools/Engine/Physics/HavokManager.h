#pragma once
// The physics kit as the engine uses it: the kit's memory and base system, and the one world of
// the running game with everything the engine hangs on it (the layer filter, the broad-phase
// border, the error handler, the animation chunk cache and, when switched on, the visual debugger).
// Owned by the physics system; every use of the world is inside a HavokWorldScopedWriteLock.
#include "Platform/Havok/Physics/hkpRigidBody.h"

class BroadphaseBorder;
class hkaDefaultChunkCache;
class hkpGroupFilter;
class hkpPhysicsSystem;
class hkpPhysicsContext;
class hkpWorld;
class hkVisualDebugger;

class CollisionListener;
class Component;
class Matrix;
class Vector;
class Volume;
class hkpCharacterProxy;
class hkpShape;
class hkpShapePhantom;

class HavokManager
{
public:
    enum
    {
        STACK_BUFFER_SIZE = 262144,
        LAYER_LIST_SIZE = 256,
        MAX_USER_RAYCAST_NAMES = 23,
        USER_RAYCAST_NAME_SIZE = 64,
    };
    /// The broad phase's size in metres: the starting value and the upper limit.
    static constexpr float kMaxWorldSize = 12000.0f;

    HavokManager();
    ~HavokManager();
    HavokManager(const HavokManager&) = delete;
    HavokManager& operator=(const HavokManager&) = delete;

    /// In the heap "Havok": the six memory counters, the kit's system hooks, its memory object and
    /// its base system (kit errors go to HavokErrorHandler::HavokError from here on).
    void Init();
    /// Stops the kit's base system. The world must be gone.
    void Uninit();
    /// Makes the world from the registry's `PhysicsWorldSize` under `Game` (asserting when it is
    /// missing and then using 12000; a larger size is clamped to 12000, warned about and written
    /// back) with its error handler, stack area, border and layer filter.
    void InitWorld();
    /// Releases the world and everything hung on it.
    void UninitWorld();

    /// The border flush after the frame's steps. The caller holds the world lock.
    void FinishPhysics();
    /// One frame of the visual debugger (seconds); nothing when it is off.
    void StepVisualDebugger(float seconds);
    /// Rewrites the `UserRaycast` row of the layer filter from a comma-separated list of layer
    /// names ("All" in any case, or null: every layer). A list equal to the last one applied
    /// changes nothing. Names past the 23rd are ignored. The caller holds the world lock.
    void SetUserRaycastLayers(const char* pLayers);
    /// The animation chunk cache, made when there is none (none after a world's restart) or rebuilt
    /// when the registry's `RebuildCache` under `Animation` is set, which this then clears.
    hkaDefaultChunkCache* GetChunkCache();

    /// A new system (one reference for the caller) with the source's name and user data, copies of
    /// its bodies and phantoms in order (names, properties and settings kept, shapes shared), and
    /// its constraints and actions rejoined to the copies at the same positions; a constraint to the
    /// world stays one. In the heap "Havok".
    static hkpPhysicsSystem* ClonePhysicsSystem(hkpPhysicsSystem* pSource);

    // Kit objects made from a volume. Each returns one reference for the caller; an owner given is
    // stored as the object's component property. A volume of no known shape makes nothing.
    /// Boxes and cubes from all three dimensions, a sphere of diameter x, a capsule or cylinder of
    /// diameter x whose axis (along y) is y long. Null for other shapes.
    static hkpShape* GetShapeFromVolume(const Volume* pVolume);
    /// At `pMatrix` (null: the identity); asserts "Failed to create ShapePhantom." when none results.
    static hkpShapePhantom* GetPhantomFromVolume(const Volume* pVolume, const Matrix* pMatrix, Component* pOwner,
                                                 unsigned int filterInfo);
    /// A body at `pMatrix`. `MOTION_INVALID` picks motion and quality from the layer in
    /// `filterInfo` and leaves the kit's penetration depth; otherwise both given values apply.
    static hkpRigidBody* GetRigidBodyFromVolume(const Volume* pVolume, const Matrix* pMatrix, Component* pOwner,
                                                unsigned int filterInfo, float mass, float friction, float restitution,
                                                float linearDamping, float angularDamping,
                                                hkpMotion::MotionType motionType, hkpCollidableQualityType qualityType,
                                                float allowedPenetrationDepth,
                                                unsigned short processContactCallbackDelay);
    /// A proxy on a phantom from the volume, which is left in the world. Takes the world lock.
    static hkpCharacterProxy* GetCharacterProxyFromVolume(const Volume* pVolume, const Matrix* pMatrix,
                                                          Component* pOwner, unsigned int filterInfo,
                                                          float dynamicFriction, float staticFriction, Vector* pUnused);

    hkpWorld* GetWorld() const { return m_pWorld; }
    hkpGroupFilter* GetCollisionFilter() const { return m_pCollisionFilter; }
    BroadphaseBorder* GetBorder() const { return m_pBorder; }
    hkVisualDebugger* GetVisualDebugger() const { return m_pVisualDebugger; }
    hkpPhysicsContext* GetPhysicsContext() const { return m_pPhysicsContext; }
    int GetAnimationCacheSize() const { return m_AnimationCacheSize; }
    /// World steps taken since the world was made.
    unsigned int GetNumSteps() const { return m_NumSteps; }
    /// Counts one world step (the physics system steps the world).
    void CountStep() { ++m_NumSteps; }
    /// Logs "physics: steps=S bodies=B active=A" for the world as it stands, once per world: the
    /// game's shutdown calls it before the level unloads; `UninitWorld` logs only if nobody did.
    void LogWorldSummary();

private:
    void StartVisualDebugger();

    hkpWorld* m_pWorld;
    hkpGroupFilter* m_pCollisionFilter;
    hkaDefaultChunkCache* m_pChunkCache;
    BroadphaseBorder* m_pBorder;
    char* m_pStackBuffer;
    char m_LastUserRaycastLayersSet[LAYER_LIST_SIZE];
    int m_AnimationCacheSize;
    hkVisualDebugger* m_pVisualDebugger;
    hkpPhysicsContext* m_pPhysicsContext;
    /// The contact listener, added to the world it was made for.
    CollisionListener* m_pCollisionListener;
    unsigned int m_NumSteps;
    bool m_SummaryLogged;
};
