#pragma once
// A particle effect placed in a level: its "EffectComponent" plays at the entity's matrix, which it
// follows every frame. Scripts, visual scripts and timelines drive it through the channel methods
// "Start", "Stop", "TurnOff" and "Deactivate_TurnOff". Main thread only.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Foundation/VQMath.h"

class EffectComponent;

class EffectEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<EffectEntity> s_Serializer;

    EffectEntity();
    ~EffectEntity() override;
    /// The entity part, the component "EffectComponent", then "WorldMatrix", its parent matrix.
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    /// Ticks; adds the four channel methods.
    void Bind() override;
    void Unbind() override;
    void Tick(float deltaSeconds) override;
    /// The component takes the world matrix, then resolves.
    void Resolve() override;
    void ResetWorldMatrix(const Matrix& matrix) override;
    const Matrix* GetWorldMatrix() override { return &m_WorldMatrix; }
    using Entity::GetWorldMatrix;

    void Start();
    void Stop();
    /// The effect dies out within `delay` seconds.
    void TurnOff(float delay);
    void Deactivate_TurnOff(float delay);
    EffectComponent* GetEffectComponent() const { return m_pEffectComponent; }

    /// The delay argument of "TurnOff" and "Deactivate_TurnOff": argument 1 read as a float when
    /// the call carries one, else 0 (the registered signatures have the handle only).
    static float DelayArgument(const ArgList& list);

private:
    void OnStart(const ArgList&) { Start(); }
    void OnStop(const ArgList&) { Stop(); }
    void OnTurnOff(const ArgList& list) { TurnOff(DelayArgument(list)); }
    void OnDeactivateTurnOff(const ArgList& list) { Deactivate_TurnOff(DelayArgument(list)); }
    void ChangeMethods(bool add);

    EffectComponent* m_pEffectComponent;
    Matrix m_WorldMatrix;
};
