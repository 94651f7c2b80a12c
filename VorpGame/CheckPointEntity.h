#pragma once
// A place in a level where the hero's progress is caught: a trigger that reports every character
// entering it ("Entered", queued on the checkpoint's channel), an optional looping effect shown from
// bind to unbind, a flag for the level's end, and references to the one or two sectors it belongs
// to. The tools ask for a checkpoint over the link's "LoadCheckpoint"; every checkpoint hears it and
// queues "CheckpointLoad" naming the target. What a checkpoint means is the scripts' and the game's.
// Main thread only.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Foundation/VQMath.h"

class Channel;
class EffectComponent;
class TriggerComponent;

class CheckPointEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<CheckPointEntity> s_Serializer;

    CheckPointEntity();
    ~CheckPointEntity() override;
    /// The entity part, "TriggerComponent" (optional: without one the checkpoint reports nothing),
    /// "EffectComponent" (optional), one reference on each non-empty "PrimarySector" and
    /// "SecondarySector", "WorldMatrix" (given to the trigger) and "LevelEnd".
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    /// Starts the effect at the world matrix, binds, ticks, and listens to the tools link's channel.
    void Bind() override;
    /// Stops the effect, unbinds, releases both sector references and stops listening.
    void Unbind() override;
    /// The trigger while it is enabled, then the effect. The entity's own tick is not run.
    void Tick(float deltaSeconds) override;
    /// Nothing: the checkpoint does not move.
    void Resolve() override {}
    const Matrix* GetWorldMatrix() override { return &m_WorldMatrix; }
    using Entity::GetWorldMatrix;
    virtual bool IsLevelEnd() { return m_LevelEnd; }

    TriggerComponent* GetTriggerComponent() const { return m_pTriggerComponent; }
    EffectComponent* GetEffectComponent() const { return m_pEffectComponent; }
    /// Null when none; one reference held from Init to Unbind.
    ResourceHandle* GetPrimarySector() const { return m_pPrimarySectorHandle; }
    ResourceHandle* GetSecondarySector() const { return m_pSecondarySectorHandle; }

private:
    static void OnTriggerEntered(TriggerComponent* pTrigger, ResourceHandle* pOther, void* pUserData);
    static void OnTriggerExited(TriggerComponent*, ResourceHandle*, void*) {}
    /// The tools' packet: a 37-byte resource id after the header. Every checkpoint hears the same
    /// packet, so it is read from its first value; a shorter payload names nothing.
    void OnLoadCheckPoint(const ArgList& list);
    void ListenToToolsLink(bool on);

    Matrix m_WorldMatrix;
    TriggerComponent* m_pTriggerComponent;
    EffectComponent* m_pEffectComponent;
    bool m_LevelEnd;
    ResourceHandle* m_pPrimarySectorHandle;
    ResourceHandle* m_pSecondarySectorHandle;
    /// The link's channel listened to, or null.
    Channel* m_pToolsChannel;
};
