#pragma once
// The engine's wrapper of the kit body (or set of bodies) that belongs to one physics component:
// the component makes it at bind time, entities and scripts move, push and read it through the
// virtual operations, and contact events ask it for body indices. A body sits at the component's
// local matrix inside its entity: offsets apply local first (the root's placement is the offset,
// then the entity's matrix). Main thread; world changes under HavokWorldScopedWriteLock. There is
// no virtual destructor: the owner calls Uninit and then frees the object.
#include "Platform/Havok/HavokMath.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Physics/CollisionLayer.h"

class ArgList;
class Component;
class ResourceHandle;
class hkpAllCdPointCollector;
class hkpCharacterProxyListener;
class hkpPhysicsSystem;
class hkpWorldObject;
struct hkStepInfo;

class PhysicsBase
{
public:
    PhysicsBase();
    PhysicsBase(const PhysicsBase&) = delete;
    PhysicsBase& operator=(const PhysicsBase&) = delete;

    /// Builds the kit objects (not yet in the world), applies the layer and listens for
    /// "PostAssetReloaded". `pPhysicsHandle` is the physics asset, or null; not referenced.
    virtual void Init(ResourceHandle* pPhysicsHandle, CollisionLayer layer, float surfaceDamage,
                      Component* pAttachedComponent, const Matrix& localMatrix);
    virtual void Uninit();
    /// The entity's matrix as the root stands now.
    virtual void GetPhysicsMatrix(Matrix* pMatrix) = 0;
    /// Into the world unless the root is in one already (then nothing happens). Locked.
    virtual void AddPhysicsSystemToWorld();
    /// Out of the world when the root is in one. Locked.
    virtual void RemovePhysicsSystemFromWorld();
    /// -1: no such object.
    virtual int GetWorldObjectIndex(hkpWorldObject* pObject);
    virtual int GetWorldObjectIndex(const char* pName);
    virtual int GetMappedBoneIndex(const char* pBoneName);
    /// Places the root so that the entity's matrix reads `matrix`.
    virtual void SnapRootToMatrix(const Matrix& matrix) = 0;
    virtual void ChangeCollisionLayer(CollisionLayer layer);
    virtual void SetMass(float mass);
    virtual float GetMass();
    virtual void SetGravityFactor(float factor);
    virtual void ApplyLinearImpulse(const Vector& impulse);
    virtual void ApplyAngularImpulse(const Vector& impulse);
    /// The impulse, then the world point it acts at.
    virtual void ApplyPointImpulse(const Vector& impulse, const Vector& point);
    /// The force and the seconds it acts over.
    virtual void ApplyForce(const Vector& force, float deltaSeconds);
    virtual void ApplyTorque(const Vector& torque, float deltaSeconds);
    virtual void CopyVelocity(PhysicsBase* pOther);
    virtual void GetLinearVelocity(Vector* pVelocity);
    virtual void SetLinearVelocity(const Vector& velocity);
    virtual float GetMaxLinearVelocity();
    virtual void SetMaxLinearVelocity(float velocity);
    virtual void GetAngularVelocity(Vector* pVelocity);
    virtual void SetAngularVelocity(const Vector& velocity);
    virtual float GetMaxAngularVelocity();
    virtual void SetMaxAngularVelocity(float velocity);
    virtual bool GetKeyframedMotion();
    virtual void SetKeyframedMotion(bool keyframed);
    /// Drives the root to `matrix` over `deltaSeconds` (teleports when it is not above 0).
    virtual void ApplyKeyFramedMotion(const Matrix& matrix, float deltaSeconds);
    virtual void Integrate(const hkStepInfo& stepInfo);
    virtual void IntegrateWithCollectors(const hkStepInfo& stepInfo, hkpAllCdPointCollector* pStartCollector,
                                         hkpAllCdPointCollector* pCastCollector);
    virtual void SetStaticFriction(float friction);
    virtual void SetCharacterProxyListener(hkpCharacterProxyListener* pListener);
    virtual void UnsetCharacterProxyListener(hkpCharacterProxyListener* pListener);
    virtual void SetAllowedPenetrationDepth(float depth);
    /// Makes the kit objects from the asset or the component's data.
    virtual void InitializePhysics() = 0;
    /// Out of the world, then the system and the root released.
    virtual void UninitializePhysics();
    /// Draws the whole system in the layer's colour while the root is in the world and within
    /// `RenderCollisionMaxDistance` (`Debug\Collision`, 300 m) of the "MainViewport" camera.
    virtual void CustomRender();
    /// On a live reload of this body's asset: rebuilt from the new data where it stood, back in the
    /// world when it was in it.
    virtual void OnPostAssetReloaded(const ArgList& args);

    hkpWorldObject* GetRootWorldObject() const { return m_pRootWorldObject; }
    /// Refreshes and returns the last physics matrix.
    const Matrix& GetPhysicsMatrix();
    float GetSurfaceDamage() const { return m_SurfaceDamage; }
    /// CustomRender when the collision renderer shows this body's layer.
    void Render();

    hkpPhysicsSystem* GetPhysicsSystem() const { return m_pSystem; }
    CollisionLayer GetCollisionLayer() const { return m_CollisionLayer; }
    Component* GetAttachedComponent() const { return m_pAttachedComponent; }
    const Matrix& GetLocalMatrix() const { return m_LocalMatrix; }

protected:
    /// The assert of an operation this kind of body does not have.
    static void NotImplemented(const char* pFunction);
    /// `matrix` with the root's offset applied first: where the root goes for that entity matrix.
    void RootFromEntity(const Matrix& matrix, Matrix* pRoot) const;
    /// The entity's matrix for a root placement.
    void EntityFromRoot(const Matrix& root, Matrix* pMatrix) const;
    /// Whether the distance test passes and the root is in the world.
    bool ShouldCustomRender();

    Matrix m_LocalMatrix;
    Matrix m_LastPhysicsMatrix;
    /// One reference held; null when the body has none.
    hkpWorldObject* m_pRootWorldObject;
    /// One reference held; null for shape bodies, phantoms and proxies.
    hkpPhysicsSystem* m_pSystem;
    hkTransform m_RootWorldObjectOffset;
    Component* m_pAttachedComponent;
    ResourceHandle* m_pPhysicsHandle;
    CollisionLayer m_CollisionLayer;
    float m_SurfaceDamage;
    bool m_KeyframedMotion;
};
