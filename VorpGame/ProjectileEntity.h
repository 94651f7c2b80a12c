#pragma once
// A pooled projectile: a level entity that idles disabled until the projectile manager fires it,
// then flies in a straight line, as a free body or along a ballistic arc, held on its traversal
// plane, finds what it hits by casting a ray along each step, reports collisions as events and
// retires itself when it hits, leaves the view, outlives its lifetime or flies too far. Damage and
// knock-back are the scripts', from the events. Main thread; flight and body changes under the
// physics world's write lock; the contact callbacks run inside the physics step.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/VQMath.h"

class EffectComponent;
class ModelComponent;
class PhysicsBase;
class PhysicsComponent;
class Renderable;

enum ProjectileSimulationType
{
    ProjectileSimulationType_Linear = 0,
    ProjectileSimulationType_Simulated = 1,
    ProjectileSimulationType_Parabolic = 2,
};

class ProjectileEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()

public:
    static DefaultSerializer<ProjectileEntity> s_Serializer;

    /// Half the fall of the parabolic flight per second squared (unit: m/s²): it falls 981 m/s².
    static constexpr float kHalfGravity = 490.5f;
    /// The least projected velocity a contact reports (unit: m/s).
    static constexpr float kMinProjectedVelocity = 0.01f;

    ProjectileEntity();
    ~ProjectileEntity() override;

    /// The entity part, the four components, then "BaseMuzzleVelocity", "TypeName",
    /// "SimulationType" (exact; other text asserts and flies Linear), "MaxTravelDistance",
    /// "MaxLifetime", "TimeScale", "KillWhenLeavingView", "TraversalPlane".
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    /// Placed at identity, effects stopped, snapped to its plane; a projectile without a body asserts.
    void Bind() override;
    /// Lets go of the owner and the plane.
    void Unbind() override;
    /// Leaving the view (with "KillWhenLeavingView"), the body's and effects' ticks.
    void Tick(float deltaSeconds) override;
    /// One step of the flight while enabled; `deltaSeconds` 0 moves nothing and casts no ray.
    void PostTick(float deltaSeconds) override;
    /// The proposed matrix takes the body's place; the model and body follow it.
    void Resolve() override;
    /// The body's matrix when there is a body, else the proposed matrix.
    const Matrix* GetWorldMatrix() override;
    using Entity::GetWorldMatrix;
    /// A contact of the simulated body: "OnCollisionDetected" and "ProjectileCollision" queued, a
    /// character told. The projectile flies on: only rays and "OnHit" retire it.
    void FireCollisionDetectedEvent(ResourceHandle* pOther, PhysicsComponent* pOtherComponent,
                                    hkpContactPointConfirmedEvent* pEvent, int bodyIndex, int otherBodyIndex,
                                    Vector normal, float distance) override;
    /// Rejects contacts with the owner, other projectiles and invulnerable characters.
    void FireCollisionTestedEvent(ResourceHandle* pOther, hkpContactPointAddedEvent* pEvent) override;

    virtual const Matrix* GetProposedWorldMatrix() { return &m_ProposedWorldMatrix; }
    virtual void SetProposedWorldMatrix(const Matrix* pMatrix);
    /// The model, then the model's own renderables.
    virtual void GetRenderables(ContainerList<Renderable*>* pList);
    virtual ResourceHandle* GetTraversalPlane() { return m_pTraversalPlaneHandle; }
    /// Holds one reference to the new plane, releasing the old.
    virtual void SetTraversalPlane(ResourceHandle* pHandle);

    /// Launches from `pLaunchPoint` along `pDirection` (unit length) with `pUp` at `speed` (unit:
    /// m/s; -1 takes "BaseMuzzleVelocity"); `pOwner` is held (one reference) until the next Fire or
    /// Unbind. The first step runs at once.
    void Fire(Vector* pLaunchPoint, Vector* pDirection, Vector* pUp, ResourceHandle* pOwner,
              ResourceHandle* pTraversalPlane, float speed);
    /// Places the projectile at an impact (on the plane's spline tangent when it has a plane),
    /// retires it and starts its impact effect. The other arguments are the callers'.
    void Hit(const ResourceHandle* pProjectile, const char* pTypeName, const ResourceHandle* pHitEntity,
             const char* pLayerName, const Vector& position, const Vector& normal);
    void StartFlightEffect();
    void StopFlightEffect();
    void StartImpactEffect();
    void StopImpactEffect();

    const char* GetTypeName() const { return m_TypeName; }
    ProjectileSimulationType GetSimulationType() const { return m_SimulationType; }
    float GetBaseMuzzleVelocity() const { return m_BaseMuzzleVelocity; }
    float GetMuzzleVelocity() const { return m_MuzzleVelocity; }
    /// The flight's present speed (unit: m/s), until the next Fire.
    void SetMuzzleVelocity(float velocity) { m_MuzzleVelocity = velocity; }
    float GetMaxTravelDistance() const { return m_MaxTravelDistance; }
    float GetMaxLifetime() const { return m_MaxLifetime; }
    float GetTimeScale() const { return m_TimeScale; }
    float GetHitRadius() const { return m_HitRadius; }
    float GetActiveTime() const { return m_ActiveTime; }
    bool GetKillWhenLeavingView() const { return m_KillWhenLeavingView; }
    /// Null when none; a handle whose resource has gone counts as an owner of no known type.
    ResourceHandle* GetOwner() const { return m_pOwner; }
    /// Scripts' owner: held with one reference like Fire's, so the release at the next Fire or
    /// Unbind balances; null lets go of the present one.
    void SetOwner(ResourceHandle* pOwner);
    const Vector& GetLaunchPoint() const { return m_LaunchPoint; }
    const Vector& GetLaunchDirection() const { return m_LaunchDirection; }
    PhysicsComponent* GetPhysicsComponent() const { return m_pPhysicsComponent; }
    EffectComponent* GetImpactEffectComponent() const { return m_pImpactEffectComponent; }
    EffectComponent* GetFlightEffectComponent() const { return m_pFlightEffectComponent; }
    PhysicsBase* GetBody() const;
    /// The surface damage of the body, 0 without one.
    float GetSurfaceDamage() const;

    /// The name of the collision layer of `pEntity`'s first enabled physics component into
    /// `pBuffer` (32 characters); empty when it has none.
    static void GetFirstEnabledLayerName(Entity* pEntity, char* pBuffer, unsigned long size);

private:
    void SnapProposedToPlane();
    void FlyLinear(float deltaSeconds);
    void FlyParabolic(float deltaSeconds);
    /// The ray of one step and what it hit; `projectedVelocity` goes to a character hit.
    void CastStepRay(const Vector& from, const Vector& direction, float length, float projectedVelocity);
    void MoveBody(const Vector& position, const Matrix* pRotation, float deltaSeconds);

    float m_BaseMuzzleVelocity;
    char m_TypeName[32];
    ProjectileSimulationType m_SimulationType;
    float m_MaxTravelDistance;
    float m_MaxLifetime;
    float m_HitRadius;
    float m_TimeScale;
    ResourceHandle* m_pOwner;
    ResourceHandle* m_pTraversalPlaneHandle;
    bool m_Active;
    float m_ActiveTime;
    float m_MuzzleVelocity;
    bool m_KillWhenLeavingView;
    Vector m_LaunchPoint;
    Vector m_LaunchDirection;
    Vector m_LaunchUp;
    Matrix m_ProposedWorldMatrix;
    bool m_MatrixModified;
    Matrix m_BodyMatrix;
    PhysicsComponent* m_pPhysicsComponent;
    EffectComponent* m_pImpactEffectComponent;
    EffectComponent* m_pFlightEffectComponent;
    ModelComponent* m_pModelComponent;
};
