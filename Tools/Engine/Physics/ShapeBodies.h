#pragma once
// Bodies built from a component's simple volume (a box, sphere, capsule or cylinder) instead of a
// physics asset: a rigid body, a phantom that only finds overlaps, and a character proxy that the
// character code moves itself. Each carries its component as the kit's owner property.
#include "Platform/Havok/Physics/hkpRigidBody.h"
#include "Tools/Engine/Foundation/BoundingVolume.h"
#include "Tools/Engine/Physics/RigidBody.h"

class hkpCharacterProxy;
class hkpShapePhantom;

class ShapeRigidBody : public RigidBody
{
public:
    ShapeRigidBody();
    /// `motionType` `MOTION_INVALID`: motion and quality follow the layer. A negative penetration
    /// depth means the kit's default. `callbackDelay`: steps between contact-process callbacks.
    virtual void Init(const Volume& volume, ResourceHandle* pPhysicsHandle, CollisionLayer layer, float surfaceDamage,
                      Component* pAttachedComponent, const Matrix& localMatrix, float mass, float friction,
                      float restitution, float linearDampening, float angularDampening,
                      hkpMotion::MotionType motionType, hkpCollidableQualityType qualityType,
                      float allowedPenetrationDepth, unsigned short callbackDelay);
    void Uninit() override;
    /// A body from the volume at the origin, with the local matrix as its offset.
    void InitializePhysics() override;
    void AddPhysicsSystemToWorld() override;
    void RemovePhysicsSystemFromWorld() override;
    void ChangeCollisionLayer(CollisionLayer layer) override;
    /// 0 or more applies the depth; a negative depth applies the one given at construction.
    void SetAllowedPenetrationDepth(float depth) override;
    int GetWorldObjectIndex(hkpWorldObject* pObject) override;
    int GetWorldObjectIndex(const char* pName) override;
    int GetMappedBoneIndex(const char* pBoneName) override;
    void CustomRender() override;
    /// A new volume: the root is rebuilt from it where it stood, with its velocities, layer and
    /// motion, and in or out of the world as before.
    void ResizeVolume(const Volume& volume);

    const Volume& GetVolume() const { return m_Volume; }
    unsigned short GetProcessContactCallbackDelay() const { return m_ProcessContactCallbackDelay; }

private:
    Volume m_Volume;
    float m_Mass;
    float m_Friction;
    float m_Restitution;
    float m_LinearDampening;
    float m_AngularDampening;
    hkpMotion::MotionType m_MotionType;
    hkpCollidableQualityType m_ColQualityType;
    float m_AllowedPenetrationDepth;
    unsigned short m_ProcessContactCallbackDelay;
};

class ShapePhantom : public PhysicsBase
{
public:
    virtual void Init(const Volume& volume, ResourceHandle* pPhysicsHandle, CollisionLayer layer, float surfaceDamage,
                      Component* pAttachedComponent, const Matrix& localMatrix);
    /// The matrix last snapped to. Not locked.
    void GetPhysicsMatrix(Matrix* pMatrix) override;
    using PhysicsBase::GetPhysicsMatrix;
    void AddPhysicsSystemToWorld() override;
    void RemovePhysicsSystemFromWorld() override;
    void SnapRootToMatrix(const Matrix& matrix) override;
    int GetMappedBoneIndex(const char* pBoneName) override;
    void Integrate(const hkStepInfo& stepInfo) override;
    void IntegrateWithCollectors(const hkStepInfo& stepInfo, hkpAllCdPointCollector* pStartCollector,
                                 hkpAllCdPointCollector* pCastCollector) override;
    void SetStaticFriction(float friction) override;
    /// Nothing: the phantom is made by Init from the volume.
    void InitializePhysics() override;
    void CustomRender() override;
    /// Nothing: the phantom comes from the volume, not from an asset.
    void OnPostAssetReloaded(const ArgList& args) override;
};

class CharacterProxy : public PhysicsBase
{
public:
    CharacterProxy();
    /// Made out of the world: the component adds it when enabled and visible. `pUnused` is not read.
    virtual void Init(const Volume& volume, ResourceHandle* pPhysicsHandle, CollisionLayer layer, float surfaceDamage,
                      Component* pAttachedComponent, const Matrix& localMatrix, float dynamicFriction,
                      float staticFriction, Vector* pUnused);
    void Uninit() override;
    void GetPhysicsMatrix(Matrix* pMatrix) override;
    using PhysicsBase::GetPhysicsMatrix;
    void AddPhysicsSystemToWorld() override;
    void RemovePhysicsSystemFromWorld() override;
    void SnapRootToMatrix(const Matrix& matrix) override;
    int GetMappedBoneIndex(const char* pBoneName) override;
    void SetMass(float mass) override;
    void SetGravityFactor(float factor) override;
    void GetLinearVelocity(Vector* pVelocity) override;
    void SetLinearVelocity(const Vector& velocity) override;
    void Integrate(const hkStepInfo& stepInfo) override;
    void IntegrateWithCollectors(const hkStepInfo& stepInfo, hkpAllCdPointCollector* pStartCollector,
                                 hkpAllCdPointCollector* pCastCollector) override;
    void SetStaticFriction(float friction) override;
    void SetCharacterProxyListener(hkpCharacterProxyListener* pListener) override;
    void UnsetCharacterProxyListener(hkpCharacterProxyListener* pListener) override;
    /// Nothing: the proxy is made by Init from the volume.
    void InitializePhysics() override;
    void CustomRender() override;
    /// Nothing: the proxy comes from the volume, not from an asset.
    void OnPostAssetReloaded(const ArgList& args) override;

    hkpCharacterProxy* GetCharacterProxy() const { return m_pCharacterProxy; }

private:
    hkpShapePhantom* GetPhantom() const;

    hkpCharacterProxy* m_pCharacterProxy;
};
