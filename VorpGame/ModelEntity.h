#pragma once
// The level's general placed object: the model of its "ModelComponent" and the body (rigid body,
// phantom or none) of its "PhysicsComponent". The world matrix follows the body when there is one
// and moves by the impulses given to it when there is none; it can be kept on a traversal plane,
// locked in place, tinted by a timed colour fade and given other materials, and it queues
// "OnCollisionDetected" for manifold contacts. `ModelDualPhysicsEntity` adds "PhysicsComponent2",
// moved, stopped and weighed with the first. Either component may be missing (lights and fog ride
// on model entities): without a model nothing is placed, without a physics component there is no
// body. Main thread only.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Foundation/VQMath.h"

class ModelComponent;
class PhysicsBase;
class PhysicsComponent;

class ModelEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()

public:
    static DefaultSerializer<ModelEntity> s_Serializer;
    static const char* GetNamespace() { return "QN.Data.Level.ModelEntityData"; }

    ModelEntity();
    ~ModelEntity() override;
    /// The entity part, "WorldMatrix", the two components and "TraversalPlane" (an empty id: none;
    /// otherwise one counted reference on its handle).
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    /// Lets go of the plane.
    void Uninit() override;
    /// Snaps onto the plane (unless locked) and the body onto the world matrix; adds
    /// "ModulateColor", "ClearModulatedColor" and "SwapMaterial".
    void Bind() override;
    void Unbind() override;
    /// After physics, and only while the world matrix could have changed: a locked entity is put
    /// back at its last matrix; otherwise the matrix follows the body (a fixed-layer body is read
    /// once) or, without one, the pending impulse; then onto the plane, and the model is placed.
    void Resolve() override;
    /// With a body the body takes this impulse at once (linear, then angular); without one it is
    /// kept for the next Resolve.
    void AddImpulse(const Impulse& impulse) override;
    /// The body is snapped there and stopped.
    void ResetWorldMatrix(const Matrix& matrix) override;
    const Matrix* GetWorldMatrix() override { return &m_WorldMatrix; }
    using Entity::GetWorldMatrix;
    /// The model's box; returns its bounding radius (0, with zeros written, without a model).
    float GetBoundingBox(Vector* pCenter, Vector* pHalfExtents) override;
    /// Queues "OnCollisionDetected" for manifold contacts only (nine arguments: own handle, other
    /// handle, the other component's name, position, normal, the normal's w, projected velocity,
    /// this body's index, the other's).
    void FireCollisionDetectedEvent(ResourceHandle* pOther, PhysicsComponent* pOtherComponent,
                                    hkpContactPointConfirmedEvent* pEvent, int bodyIndex, int otherBodyIndex,
                                    Vector normal, float distance) override;

    virtual ModelComponent* GetModelComponent() { return m_pModelComponent; }
    virtual PhysicsComponent* GetPhysicsComponent() { return m_pPhysicsComponent; }
    /// The body's mass (unit: kg); 0 without a body.
    virtual float GetMass();
    /// The body's linear velocity (unit: m/s); zero without a body.
    virtual void GetLinearVelocity(Vector* pVelocity);
    virtual ResourceHandle* GetTraversalPlane() { return m_pTraversalPlaneHandle; }
    /// Holds one reference on the new handle (null: none) and releases the old one.
    virtual void SetTraversalPlane(ResourceHandle* pHandle);
    virtual bool GetMovementLocked() { return m_MovementLocked; }
    virtual void SetMovementLocked(bool locked) { m_MovementLocked = locked; }

    /// The body's surface damage; 0 without a body.
    float GetSurfaceDamage();
    /// Moves the world matrix's translation onto the plane (the rotation stays) and remembers it as
    /// the last matrix. The plane handle must name a loaded `TraversalPlaneEntity` (asserting cast).
    void SnapToTraversalPlane();
    /// Sets the material of one surface of the model.
    void SwapMaterial(int surface, ResourceHandle* pMaterial);
    /// Starts a colour fade over `time` seconds (at least 0.001) from the colour shown now to the
    /// given one (each 0..255).
    void ModulateColor(float time, int red, int green, int blue, int alpha);
    /// No tint.
    void ClearModulatedColor();

    bool GetWorldMatrixCouldHaveChanged() const { return m_WorldMatrixCouldHaveChanged; }
    const Matrix& GetLastWorldMatrix() const { return m_LastWorldMatrix; }
    const Impulse& GetImpulses() const { return m_Impulses; }

protected:
    /// The physics component's body, or null.
    PhysicsBase* GetBody() const;
    void PlaceModel();

    Matrix m_WorldMatrix;
    ModelComponent* m_pModelComponent;
    PhysicsComponent* m_pPhysicsComponent;
    int m_SpawnCollisionEvents;
    Impulse m_Impulses;
    ResourceHandle* m_pTraversalPlaneHandle;
    bool m_MovementLocked;
    Matrix m_LastWorldMatrix;
    bool m_WorldMatrixCouldHaveChanged;

private:
    void OnModulateColor(const ArgList& list);
    void OnClearModulatedColor(const ArgList& list);
    void OnSwapMaterial(const ArgList& list);
    void ChannelMethods(bool add);
};

class ModelDualPhysicsEntity : public ModelEntity
{
    VQ_DECLARE_RESOURCE_TYPE()

public:
    static DefaultSerializer<ModelDualPhysicsEntity> s_Serializer;

    ModelDualPhysicsEntity();
    ~ModelDualPhysicsEntity() override;
    /// The model entity's part (in the model entity's namespace), then "PhysicsComponent2".
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    /// Body 2, when there is one, is snapped to the world matrix too.
    void Bind() override;
    /// Then, while the matrix could still change and movement is free, a keyframed body 2 is stopped.
    void Resolve() override;
    /// Then body 2 takes the same impulse once.
    void AddImpulse(const Impulse& impulse) override;
    /// Then body 2 is snapped there and stopped.
    void ResetWorldMatrix(const Matrix& matrix) override;
    /// Both bodies' masses (unit: kg).
    float GetMass() override;

    virtual PhysicsComponent* GetPhysicsComponent2() { return m_pPhysicsComponent2; }

private:
    PhysicsBase* GetBody2() const;

    PhysicsComponent* m_pPhysicsComponent2;
};
