#pragma once
// A stand-alone trigger volume placed in a level: its component named "TriggerComponent" queues
// "Entered" and "Exited" on the entity's channel, where scripts listen. With the registry switch
// `Entity\Trigger` "RenderHelpers" on, it draws its volume each tick. Main thread only.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Foundation/VQMath.h"

class TriggerComponent;

class TriggerEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<TriggerEntity> s_Serializer;

    TriggerEntity();
    ~TriggerEntity() override;

    /// The entity part, the component "TriggerComponent" (asserting without one) and "WorldMatrix",
    /// where the trigger is placed.
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    /// Ticks and registers the component's callbacks with its own handle as user data.
    void Bind() override;
    /// Only the trigger component ticks, then draws when the switch is on.
    void Tick(float deltaSeconds) override;
    void ResetWorldMatrix(const Matrix& matrix) override;
    const Matrix* GetWorldMatrix() override { return &m_WorldMatrix; }
    using Entity::GetWorldMatrix;

    /// Box triggers only; the volume stays at the entity's world matrix.
    void ResizeTrigger(Vector& dimensions);
    TriggerComponent* GetTriggerComponent() const { return m_pTriggerComponent; }

private:
    static void OnTriggerEntered(TriggerComponent* pTrigger, ResourceHandle* pEntity, void* pUserData) {}
    static void OnTriggerExited(TriggerComponent* pTrigger, ResourceHandle* pEntity, void* pUserData) {}

    Matrix m_WorldMatrix;
    TriggerComponent* m_pTriggerComponent;
};
