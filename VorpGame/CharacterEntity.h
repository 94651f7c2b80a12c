#pragma once
// The base of every character: the hero and the non-player characters. It ties the components a
// character is built from (model "ModelComponent", anim tree "AnimTreeComponent", character proxy
// "PhysicsComponent", a click-target body, the scripts "CharacterScriptComponent" and
// "CommandScriptComponent", "StateMachineComponent") to a `Player` that feeds it commands, the
// traversal plane it is held on, and two search volumes: a ground probe that names the entity it
// stands on each frame, and a sphere that finds nearby entities at most once a frame. Its frame runs
// Tick (commands, state machine, the scripts' "Tick"), PostTick (platform carry, anim tree, the
// proxy's integration), Resolve (the proxy's place, root motion, the plane) and PostResolve.
// Characters move only through the proxy; speeds, jumps and timers are the scripts'. Debug views are
// registry bools under `Character`. Main thread only; kit objects change under the world lock.
#include "Platform/Havok/Physics/hkpCharacterProxy.h"
#include "Platform/Havok/Physics/hkpCollectors.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Physics/EntityCollectors.h"
#include "Tools/Engine/Script/LuaContext.h"
#include "VorpGame/MovingPlatformToyEntity.h"

class AnimTreeComponent;
class CharacterEntity;
class LuaScriptComponent;
class ModelComponent;
class PhysicsBase;
class PhysicsComponent;
class Player;
class ResourceHandle;
class StateMachineComponent;
class hkpShapePhantom;
class hkpSphereShape;

/// The point collector a character's proxy integrates with: it decides for each contact whether the
/// proxy collides with it (the point is passed on) or passes through (kept back), and sends the
/// contact's events at once. Points of bodies that belong to no component (the search probes) and of
/// triggers (which hear of the character instead), characters and projectiles that do not stop it
/// are kept back. Inside the proxy's integration: listeners must not add or remove bodies.
class CharacterEntityProxyPointCollector : public hkpAllCdPointCollector
{
public:
    explicit CharacterEntityProxyPointCollector(ResourceHandle* pCharacter) : m_pCharacter(pCharacter) {}
    void addCdPoint(const hkpCdPoint& point) override;
    ResourceHandle* GetCharacter() const { return m_pCharacter; }

private:
    ResourceHandle* m_pCharacter;
};

/// Attached to each character proxy of a character: feeds the proxy's contacts with the level
/// geometry (environment and screen-border bodies) into the character's crush detection.
class CharacterProxyListener : public hkpCharacterProxyListener
{
public:
    void SetCharacter(CharacterEntity* pCharacter) { m_pCharacter = pCharacter; }
    CharacterEntity* GetCharacter() const { return m_pCharacter; }
    void processConstraintsCallback(const hkArray<hkpRootCdPoint>& manifold, hkpSimplexSolverInput& input) override;
    void ProcessPoint(const hkpRootCdPoint& point);

private:
    CharacterEntity* m_pCharacter = nullptr;
};

class CharacterEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()

public:
    static DefaultSerializer<CharacterEntity> s_Serializer;

    /// The proxy's mass (unit: kg), the ground probe's radius and the entity-search radius (unit: m).
    static constexpr float kProxyMass = 28.0f;
    static constexpr float kGroundSearchRadius = 0.15f;
    static constexpr float kEntitySearchRadius = 10.0f;

    struct Respawn
    {
        float m_Time;
        bool m_Enable;
        bool m_IsDead;
        float m_DeathTimestamp;
    };

    CharacterEntity();
    ~CharacterEntity() override;

    /// The level keys in their order (see the manual); enum keys that are missing or unknown assert
    /// and take `Looping`.
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    void Bind() override;
    /// Releases everything Init and Bind made.
    void Unbind() override;
    void Tick(float deltaSeconds) override;
    /// `deltaSeconds` 0 (a time scale of 0) sets no velocity and skips the proxy's integration.
    void PostTick(float deltaSeconds) override;
    void Resolve() override;
    void PostResolve() override;
    /// Ignored when the state already matches or while dead and not human.
    void Enable(bool on) override;
    void AddImpulse(const Impulse& impulse) override { m_Impulses += impulse; }
    void ResetWorldMatrix(const Matrix& matrix) override;
    const Matrix* GetWorldMatrix() override { return &m_WorldMatrix; }
    using Entity::GetWorldMatrix;
    const Matrix* GetPreviousWorldMatrix() override { return &m_PreviousMatrix; }
    using Entity::GetPreviousWorldMatrix;
    /// The model's box; returns its bounding radius.
    float GetBoundingBox(Vector* pCenter, Vector* pHalfExtents) override;
    /// The command script's object for "command", else the character script's.
    const char* GetLuaObjectName(const char* pWhich) override;
    /// A contact of one of the character's rigid bodies: the crush feed, then "OnCollisionDetected"
    /// queued; nothing while collision events are off.
    void FireCollisionDetectedEvent(ResourceHandle* pOther, PhysicsComponent* pOtherComponent,
                                    hkpContactPointConfirmedEvent* pEvent, int bodyIndex, int otherBodyIndex,
                                    Vector normal, float distance) override;
    /// The crush feed only, for contacts with another entity.
    void FireCollisionProcessedEvent(ResourceHandle* pOther, PhysicsComponent* pOtherComponent,
                                     hkpContactProcessEvent* pEvent, int bodyIndex, int otherBodyIndex,
                                     Vector position, Vector normal, float distance) override;
    /// A projectile (the handle must hold a `ProjectileEntity`) met the character at the event's
    /// position and normal: "ProjectileCollision" queued on the projectile type's channel, then
    /// "ProjectileHitDetected" (a damaging projectile) and "ProjectileHeadHitDetected" (from above)
    /// sent at once. `pResult` is not used.
    void FireProjectileCollisionDetected(ResourceHandle* pProjectile, hkpCharacterObjectInteractionEvent* pEvent,
                                         hkpCharacterObjectInteractionResult* pResult);
    /// Exactly a `DefensiveNPCEntity` or an `OffensiveNPCEntity`.
    bool IsNPC() const;
    bool GetSpawnCollisionEvents() const { return m_SpawnCollisionEvents; }

    /// `pMatrix` (when not null) becomes the world matrix; then ResetWorldMatrix, the player's look,
    /// and with `restartStateMachine` the machine is started afresh.
    virtual void Reset(const Matrix* pMatrix, bool restartStateMachine);
    virtual bool IsInvulnerable() { return false; }
    virtual bool IsBeingCrushed() { return false; }
    virtual ResourceHandle* GetTraversalPlane() { return m_pTraversalPlaneHandle; }
    /// Holds one reference to the new plane, releasing the old.
    virtual void SetTraversalPlane(ResourceHandle* pHandle);
    virtual void ClearTraversalPlane();
    virtual void SnapToTraversalPlane();
    virtual ResourceHandle* GetRoamPath() { return m_pRoamPathHandle; }
    virtual void SetRoamPath(ResourceHandle* pHandle);
    virtual void RenderDebugInfo();
    virtual void AddToCrushDetection(const Vector& normal, const Vector& position, const Vector& characterPosition,
                                     float distance, const Resource* pTouched)
    {
    }
    virtual bool ProcessCrushDetection(CharacterEntity* pCharacter, const Vector& position, float deltaSeconds)
    {
        return false;
    }

    /// Disables, then marks dead at the engine's timestamp.
    void Kill();
    /// Marks alive, then enables.
    void Revive();
    bool IsDead() const { return m_Respawn.m_IsDead; }
    bool GetRespawnEnabled() const { return m_Respawn.m_Enable; }
    float GetRespawnTime() const { return m_Respawn.m_Time; }
    /// -1 while alive (unit: s).
    float GetDeathTimestamp() const { return m_Respawn.m_DeathTimestamp; }
    /// Half the level's "ActivationDistance" (unit: m).
    float GetActivationDistance() const { return m_ActivationDistance; }
    bool GetIgnoreActivationDistance() const { return m_IgnoreActivationDistance; }
    float GetStunnedTime() const { return m_StunnedTime; }
    float GetMaxHP() const { return m_MaxHitPoints; }
    const char* GetCharacterPrefix() const { return m_Prefix; }
    const char* GetPedestalBoneName() const { return m_PedestalBoneName; }
    SplineMovementType GetRoamPathMovementType() const { return m_RoamPathMovementType; }
    bool GetIgnoreCollisions() const { return m_IgnoreCollisions; }
    AnimTreeComponent* GetAnimTreeComponent() const { return m_pAnimTreeComponent; }
    ModelComponent* GetModelComponent() const { return m_pModelComponent; }
    PhysicsComponent* GetPhysicsComponent() const { return m_pPhysicsComponent; }
    StateMachineComponent* GetStateMachine() const { return m_pStateMachineComponent; }
    Player* GetPlayer() const { return m_pPlayer; }
    LuaContext* GetLuaContext() { return &m_LuaContext; }
    const Impulse& GetImpulses() const { return m_Impulses; }
    /// The entity found under the character by this frame's ground search, or null.
    Resource* GetWalkingSurface() const { return m_pWalkingSurface; }
    Resource* GetLastWalkingSurface() const { return m_pLastWalkingSurface; }
    void UseTraversalPlane(bool use) { m_UseTraversalPlane = use; }
    bool GetUseTraversalPlane() const { return m_UseTraversalPlane; }
    void StartStateMachine(bool force);
    /// The machine, then every anim tree.
    void StopStateMachine();
    void SetStaticFriction(float friction);
    /// The body's surface damage while the physics component is enabled, else 0.
    float GetSurfaceDamage();
    /// The anim-tree component's bone matrix followed by the world matrix; the world matrix without
    /// an anim-tree component.
    void GetBoneMatrix(Matrix* pMatrix, const char* pBone, const char* pAnimTree);

    /// The last entity search's entries of `pType` (or derived) within `radius` (unit: m); only the
    /// first call after Tick searches, later calls in the frame read its list.
    const ContainerList<ClosestEntityPoint>& FindNearbyEntities(float radius, float viewAngle, const char* pType,
                                                                bool includeEnabled, bool includeDisabled);
    /// The closest qualifying entry within `radius` and the view cone of `viewAngle` (unit: degrees)
    /// around the character's look; a later entry at an equal distance wins. Null for none.
    ResourceHandle* FindNearbyEntity(float radius, float viewAngle, const char* pType, bool includeEnabled,
                                     bool includeDisabled);
    /// Drops the nearby entries and trigger handles whose entity is no longer loaded.
    void OnPackageUnloaded(const ArgList& list);

    /// The cameras' bone reader (CutCamera::SetBoneMatrixReader) for this type and those derived.
    static bool ReadBoneMatrix(Entity* pEntity, const char* pBone, Matrix* pMatrix);

protected:
    PhysicsBase* GetBody() const;
    PhysicsBase* GetClickTargetBody() const;

private:
    bool IsHumanPlayer() const;
    void PerformEntitySearch(float radius, const char* pType);
    void PerformGroundSearch();
    void ClearNearbyEntities();
    void SnapBodies();
    void RootMotionImpulse(Impulse* pImpulse);
    void ApplyPose();
    void ChannelEntries(bool add);
    void CreateSearchVolumes();
    void ReadStartCheckpoint();
    void OnGetPlayer(const ArgList& list);
    void OnResend(const ArgList& list);
    void OnDie(const ArgList& list);

    Impulse m_Impulses;
    Matrix m_WorldMatrix;
    Matrix m_PreviousMatrix;
    AnimTreeComponent* m_pAnimTreeComponent;
    ModelComponent* m_pModelComponent;
    PhysicsComponent* m_pPhysicsComponent;
    PhysicsComponent* m_pClickTargetPhysicsComponent;
    LuaScriptComponent* m_pCharacterScriptComponent;
    LuaScriptComponent* m_pCommandScriptComponent;
    StateMachineComponent* m_pStateMachineComponent;
    Player* m_pPlayer;
    LuaContext m_LuaContext;
    char m_Prefix[16];
    char m_PedestalBoneName[32];
    float m_MaxHitPoints;
    bool m_IgnoreCollisions;
    bool m_IgnoreActivationDistance;
    Respawn m_Respawn;
    float m_StunnedTime;
    ResourceHandle* m_pTraversalPlaneHandle;
    ResourceHandle* m_pRoamPathHandle;
    SplineMovementType m_RoamPathMovementType;
    float m_ActivationDistance;
    bool m_UseTraversalPlane;
    Matrix m_GroundSearchOffsetMatrix;
    hkpSphereShape* m_pGroundSearchShape;
    hkpShapePhantom* m_pGroundSearchPhantom;
    Resource* m_pWalkingSurface;
    Resource* m_pLastWalkingSurface;
    CharacterProxyListener m_ProxyListener;
    ContainerList<ResourceHandle*> m_DisableCollision;
    ContainerList<ClosestEntityPoint> m_NearbyEntityList;
    hkpSphereShape* m_pEntitySearchShape;
    hkpShapePhantom* m_pEntitySearchPhantom;
    bool m_EntitySearchValid;
    ContainerList<ResourceHandle*> m_InTriggerList;
    bool m_SpawnCollisionEvents;
};
