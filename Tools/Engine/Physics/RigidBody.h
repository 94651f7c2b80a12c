#pragma once
// Bodies built from a physics asset: a copy of the asset's first kit system whose first body is the
// root that follows the entity. Every body of the copy carries the owning component (kit property
// 6001); constraints to the world are re-anchored on fixed bodies of the copy.
#include "Tools/Engine/Physics/PhysicsBase.h"

class hkaPose;
class hkpRigidBody;

class RigidBody : public PhysicsBase
{
public:
    /// The root's placement times the inverse of the offset; identity without a root.
    void GetPhysicsMatrix(Matrix* pMatrix) override;
    using PhysicsBase::GetPhysicsMatrix;
    /// The base operation, then the filter refreshed on every body in the world.
    void AddPhysicsSystemToWorld() override;
    /// Index in the system's bodies, -1 when absent; a null object asserts "No skeleton loaded".
    int GetWorldObjectIndex(hkpWorldObject* pObject) override;
    /// The first body whose kit name matches without regard to case, else -1.
    int GetWorldObjectIndex(const char* pName) override;
    int GetMappedBoneIndex(const char* pBoneName) override;
    /// Only the root moves; the other bodies of the system stay where they are. Locked.
    void SnapRootToMatrix(const Matrix& matrix) override;
    /// Every body's filter word from the layer, then the layer stored.
    void ChangeCollisionLayer(CollisionLayer layer) override;
    void SetMass(float mass) override;
    float GetMass() override;
    void SetGravityFactor(float factor) override;
    void ApplyLinearImpulse(const Vector& impulse) override;
    void ApplyAngularImpulse(const Vector& impulse) override;
    void ApplyPointImpulse(const Vector& impulse, const Vector& point) override;
    void ApplyForce(const Vector& force, float deltaSeconds) override;
    void ApplyTorque(const Vector& torque, float deltaSeconds) override;
    /// The other body's root velocities; a body without root asserts "No skeleton loaded". Locked.
    void CopyVelocity(PhysicsBase* pOther) override;
    void GetLinearVelocity(Vector* pVelocity) override;
    void SetLinearVelocity(const Vector& velocity) override;
    float GetMaxLinearVelocity() override;
    void SetMaxLinearVelocity(float velocity) override;
    void GetAngularVelocity(Vector* pVelocity) override;
    void SetAngularVelocity(const Vector& velocity) override;
    float GetMaxAngularVelocity() override;
    void SetMaxAngularVelocity(float velocity) override;
    /// Switches the root between keyframed and dynamic motion when the value changes.
    void SetKeyframedMotion(bool keyframed) override;
    /// Above 0 s: the root's velocities are set so that it reaches the placement in that time (a
    /// hard keyframe); otherwise it is snapped there.
    void ApplyKeyFramedMotion(const Matrix& matrix, float deltaSeconds) override;
    void Integrate(const hkStepInfo& stepInfo) override;
    void IntegrateWithCollectors(const hkStepInfo& stepInfo, hkpAllCdPointCollector* pStartCollector,
                                 hkpAllCdPointCollector* pCastCollector) override;
    void SetStaticFriction(float friction) override;
    /// Copies the asset's first system (see the file comment), applying the layer and quality
    /// rules: a massless body on an ordinary layer makes the layer `EnvironmentFixed` for it and
    /// every later body. Missing data asserts and leaves the body without a root.
    void InitializePhysics() override;
    /// Wakes the root when it sleeps.
    virtual void ResetSimulationIsland();

    hkpRigidBody* GetRootRigidBody() const;
};

/// Never built by the physics component; its ragdoll operations are not supported.
class RigidBodyHierarchy : public RigidBody
{
public:
    void Snap();
    void UpdatePose(float deltaSeconds, const hkaPose* pPose, const Matrix& matrix, int flags);
};
