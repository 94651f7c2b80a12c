#pragma once
// A piece of level collision (a wall, a floor, a moving block) made of one physics component named
// "PhysicsComponent". It keeps its world matrix in step with the body: a keyframed body is driven
// to the matrix moved by the frame's impulses, any other body is moved by them directly at
// `Resolve`, or followed when there were none. It may be pinned to a traversal plane and reports
// manifold contacts on its channel as "OnCollisionDetected". Main thread only.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Foundation/VQMath.h"

class PhysicsBase;

class CollisionEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    /// Writes `matrix` aligned to the plane entity `pPlane` into `pAligned` (the plane's
    /// `GetAlignedMatrix`). Installed by the game, which owns the traversal plane.
    typedef void (*AlignToPlaneHook)(Entity* pPlane, Matrix* pAligned, const Matrix& matrix);

    static DefaultSerializer<CollisionEntity> s_Serializer;

    CollisionEntity();
    ~CollisionEntity() override;

    /// The entity part, "WorldMatrix", the component "PhysicsComponent" (asserting without one) and
    /// "TraversalPlane" (an empty id: not pinned).
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    void Uninit() override;
    /// Places the body at the world matrix (after pinning it to its plane).
    void Bind() override;
    void Unbind() override;
    /// Drives a keyframed body towards the matrix moved by the frame's impulses.
    void PostTick(float deltaSeconds) override;
    /// After the physics step: the matrix follows the body, or the body the impulses.
    void Resolve() override;
    /// Nothing moves until the next `PostTick` or `Resolve`; impulses of one frame add up.
    void AddImpulse(const Impulse& impulse) override;
    /// Stops the body dead at `matrix`.
    void ResetWorldMatrix(const Matrix& matrix) override;
    const Matrix* GetWorldMatrix() override { return &m_WorldMatrix; }
    using Entity::GetWorldMatrix;
    /// Queues "OnCollisionDetected" for manifold contacts only: own handle, other handle, the other
    /// component's name, the contact position, the normal, its w, the projected velocity, this
    /// body's index and the other's.
    void FireCollisionDetectedEvent(ResourceHandle* pOther, PhysicsComponent* pOtherComponent,
                                    hkpContactPointConfirmedEvent* pEvent, int bodyIndex, int otherBodyIndex,
                                    Vector normal, float distance) override;
    /// The physics component's body, or null.
    virtual PhysicsBase* GetPhysicsBase();
    virtual ResourceHandle* GetTraversalPlane() { return m_pTraversalPlaneHandle; }
    /// Holds one reference on the new handle (null: not pinned) and releases the previous one.
    virtual void SetTraversalPlane(ResourceHandle* pHandle);

    /// Replaces the world matrix by its alignment to the traversal plane.
    void SnapToTraversalPlane();
    /// A new box of `dimensions` for the shape rigid body, keeping the component's state; any
    /// other body asserts and nothing changes.
    void ResizePhysics(Vector& dimensions);
    /// The body's surface damage; 0 without a body.
    float GetSurfaceDamage();
    PhysicsComponent* GetPhysicsComponent() const { return m_pPhysicsComponent; }
    const Impulse& GetImpulses() const { return m_Impulses; }

    static void SetAlignToPlaneHook(AlignToPlaneHook pHook) { s_pAlignToPlane = pHook; }

private:
    Impulse m_Impulses;
    PhysicsComponent* m_pPhysicsComponent;
    Matrix m_WorldMatrix;
    ResourceHandle* m_pTraversalPlaneHandle;

    static AlignToPlaneHook s_pAlignToPlane;
};
