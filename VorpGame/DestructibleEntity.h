#pragma once
// A breakable level object with a model and a body. The human-controlled hero's touch or a
// "Penshot" projectile marks it, and after its delay it breaks; the methods "Destroy" and
// "RolyPolyStompImpact" break an enabled one on the next tick. Breaking sends "SetCollectionFlags"
// (for the collections), queues "Destroyed" (for the scripts, which show the debris) and disables
// it; enabled again, it can break again. Main thread only: the contact calls come from the physics
// system's contact handling and only mark it and queue events.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Foundation/VQMath.h"

class ModelComponent;
class PhysicsBase;
class PhysicsComponent;

class DestructibleEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<DestructibleEntity> s_Serializer;

    DestructibleEntity();
    ~DestructibleEntity() override;
    /// The entity part, "WorldMatrix", the two components and "Delay" (unit: s); the model is
    /// placed.
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    void Uninit() override;
    /// Ticks; the body's root snaps to the world matrix; adds the two methods.
    void Bind() override;
    void Unbind() override;
    /// While marked, counts the delay down and breaks once it falls below 0; the base entity's tick
    /// is not run.
    void Tick(float deltaSeconds) override;
    /// Places the model.
    void Resolve() override;
    /// The model placed, the body snapped there and stopped.
    void ResetWorldMatrix(const Matrix& matrix) override;
    const Matrix* GetWorldMatrix() override { return &m_WorldMatrix; }
    using Entity::GetWorldMatrix;
    /// The model's box; returns its bounding radius.
    float GetBoundingBox(Vector* pCenter, Vector* pHalfExtents) override;
    /// Unless already marked: a human-controlled character or a "Penshot" projectile marks it, and
    /// "OnCollisionDetected" is queued for manifold contacts whatever touched it.
    void FireCollisionDetectedEvent(ResourceHandle* pOther, PhysicsComponent* pOtherComponent,
                                    hkpContactPointConfirmedEvent* pEvent, int bodyIndex, int otherBodyIndex,
                                    Vector normal, float distance) override;
    /// Unless already marked: a human-controlled character marks it; nothing is queued.
    void FireCollisionProcessedEvent(ResourceHandle* pOther, PhysicsComponent* pOtherComponent,
                                     hkpContactProcessEvent* pEvent, int bodyIndex, int otherBodyIndex, Vector position,
                                     Vector normal, float distance) override;

    virtual ModelComponent* GetModelComponent() { return m_pModelComponent; }
    virtual PhysicsComponent* GetPhysicsComponent() { return m_pPhysicsComponent; }

    /// "Destroy" and "RolyPolyStompImpact": an enabled entity breaks on the next tick whatever its
    /// delay; a disabled one is left alone.
    void Destroy();
    bool IsMarked() const { return m_Destroyed; }
    /// Time left until it breaks (unit: s).
    float GetTimer() const { return m_Timer; }
    float GetDelay() const { return m_Delay; }

private:
    PhysicsBase* GetBody() const;
    void Mark();
    void Break();
    void ChannelMethods(bool add);
    void OnDestroy(const ArgList& list);

    Matrix m_WorldMatrix;
    ModelComponent* m_pModelComponent;
    PhysicsComponent* m_pPhysicsComponent;
    bool m_Destroyed;
    float m_Delay;
    float m_Timer;
};
