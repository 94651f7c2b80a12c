/*
 * Listens on the tools link's channel while the entity is bound, and restarts an enabled entity
 * whenever any entity is reloaded. Bind and Unbind build the same signature and method map, so the
 * removal matches the listener that was added.
 */
#include "Tools/Engine/Script/VScriptEntity.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/EngineStandIns.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewSystem.h"

VScriptEntity::DefaultSerializer<VScriptEntity> VScriptEntity::s_Serializer("QN.Data.Level.VScriptEntityData");

VQ_DEFINE_RESOURCE_TYPE(VScriptEntity, "VScriptEntity", "Entity", &VScriptEntity::s_Serializer)

namespace
{
ArgSig ReloadedSig()
{
    ArgSig sig("EntityReloaded");
    sig.AddResourceHandle();
    return sig;
}

/// The tools link's channel; none before the link has joined the resource system.
Channel* ToolsChannel()
{
    RealtimePreviewSystem* pLink = RealtimePreviewSystem::Instance();
    return pLink->IsAdded() ? pLink->GetChannel() : nullptr;
}
} // namespace

void VScriptEntity::Init(ObjectSerializer* pSerializer)
{
    SerializerScope scope(Entity::GetNamespace(), pSerializer);
    Entity::Init(pSerializer);
}

void VScriptEntity::Bind()
{
    Entity::Bind();
    if (Channel* pChannel = ToolsChannel())
    {
        pChannel->AddEventListener(EventMap<VScriptEntity>(ReloadedSig(), this, &VScriptEntity::OnEntityReloaded));
        // Set only when a channel existed; an entity bound earlier stays without the listener
        // until it is bound again.
        m_Listening = true;
    }
}

void VScriptEntity::Unbind()
{
    if (m_Listening)
    {
        if (Channel* pChannel = ToolsChannel())
            pChannel->RemoveEventListener(
                EventMap<VScriptEntity>(ReloadedSig(), this, &VScriptEntity::OnEntityReloaded));
        // Cleared even if the channel has gone, so the next Bind starts fresh.
        m_Listening = false;
    }
    Entity::Unbind();
}

void VScriptEntity::OnEntityReloaded(const ArgList&)
{
    if (!IsEnabled())
        return;
    // Both calls are needed, since enabling an already enabled entity would be no change for its
    // scripts to act on.
    Enable(false);
    Enable(true);
}
