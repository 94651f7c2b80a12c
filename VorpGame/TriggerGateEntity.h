#pragma once
// A two-sided trigger gate placed in a level: its "TriggerGate" component reports the crossings as
// events on the entity's channel for the level's scripts. The entity places and ticks the gate,
// draws it while `Entity\Trigger Gate` "RenderHelpers" is on, and lets scripts resize it. Main
// thread only.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Physics/TriggerComponent.h"

class TriggerGateComponent;

class TriggerGateEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<TriggerGateEntity> s_Serializer;

    TriggerGateEntity();
    ~TriggerGateEntity() override;
    /// The entity part, the component "TriggerGate", then "WorldMatrix", where the gate is placed.
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    /// Ticks; the gate's side callbacks get the entity's handle (they do nothing: the component's
    /// events carry the crossings).
    void Bind() override;
    /// Only the gate ticks, enabled or not, then draws when the switch is on.
    void Tick(float deltaSeconds) override;
    /// Moves the gate volume with it.
    void ResetWorldMatrix(const Matrix& matrix) override;
    const Matrix* GetWorldMatrix() override { return &m_WorldMatrix; }
    using Entity::GetWorldMatrix;

    /// Box gates only; the gate is placed at the world matrix again. Nothing without a gate.
    void ResizeTrigger(Vector& dimensions);
    TriggerGateComponent* GetGateComponent() const { return m_pGateComponent; }

private:
    static void OnGateEnteredA(TriggerGateComponent*, ResourceHandle*, void*) {}
    static void OnGateExitedA(TriggerGateComponent*, ResourceHandle*, void*) {}
    static void OnGateEnteredB(TriggerGateComponent*, ResourceHandle*, void*) {}
    static void OnGateExitedB(TriggerGateComponent*, ResourceHandle*, void*) {}

    Matrix m_WorldMatrix;
    TriggerGateComponent* m_pGateComponent;
    /// Filtering is the component's; kept for the script module.
    TriggerComponent::PlayerFilterType m_PlayerTypeFilter;
};
