/*
 * Turns a placed trigger into a checkpoint that reports characters and answers the tools. Init
 * reads the components, the world matrix and one reference on each named sector; Bind starts the
 * effect, hooks the trigger's callbacks and joins the tools channel. Unbind stops the effect,
 * leaves that channel and drops the sector references, so a second Bind without a new Init runs
 * with no sectors. Both inputs end as queued events: a character's entry as Entered, a tools
 * request as CheckpointLoad.
 */
#include "VorpGame/CheckPointEntity.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Core/ResourceType.h"
#include "Tools/Engine/Effects/EffectComponent.h"
#include "Tools/Engine/Physics/TriggerComponent.h"
#include "Tools/Engine/ToolsLink/NetworkMessage.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewSystem.h"
#include "VorpGame/CharacterEntity.h"

#include <initializer_list>
#include <typeinfo>

Resource::DefaultSerializer<CheckPointEntity> CheckPointEntity::s_Serializer("QN.Data.Level.CheckPointEntityData");

VQ_DEFINE_RESOURCE_TYPE(CheckPointEntity, "CheckPointEntity", "Entity", &CheckPointEntity::s_Serializer)

namespace
{
// The argument type here must agree with OnLoadCheckPoint, which casts argument 0 to
// NetworkMessage* without a check.
ArgSig LoadCheckpointSig()
{
    ArgSig sig("LoadCheckpoint");
    sig.AddType(typeid(NetworkMessage*));
    return sig;
}

/// One reference on the sector's handle, or null for an empty id.
ResourceHandle* ReadSector(ObjectSerializer* pSerializer, const char* pName)
{
    ResourceID id;
    if (!pSerializer->ReadResourceID(pName, &id) || id.IsEmpty())
        return nullptr;
    return ResourceSystem::Instance()->GetHandle(id);
}
} // namespace

CheckPointEntity::CheckPointEntity()
    : m_WorldMatrix(Math::IdentityMatrix), m_pTriggerComponent(nullptr), m_pEffectComponent(nullptr), m_LevelEnd(false),
      m_pPrimarySectorHandle(nullptr), m_pSecondarySectorHandle(nullptr), m_pToolsChannel(nullptr)
{
}

CheckPointEntity::~CheckPointEntity() {}

void CheckPointEntity::Init(ObjectSerializer* pSerializer)
{
    {
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    m_pTriggerComponent = dynamic_cast<TriggerComponent*>(GetComponent("TriggerComponent"));
    m_pEffectComponent = dynamic_cast<EffectComponent*>(GetComponent("EffectComponent"));
    m_pPrimarySectorHandle = ReadSector(pSerializer, "PrimarySector");
    m_pSecondarySectorHandle = ReadSector(pSerializer, "SecondarySector");
    pSerializer->ReadMatrix("WorldMatrix", &m_WorldMatrix);
    if (m_pTriggerComponent)
        m_pTriggerComponent->SetWorldMatrix(&m_WorldMatrix);
    pSerializer->ReadBool("LevelEnd", &m_LevelEnd);
}

void CheckPointEntity::ListenToToolsLink(bool on)
{
    // Built on each call from the same signature, object and method, so the map given to
    // RemoveEventListener describes the listener that was added. m_pToolsChannel doubles as the
    // listening flag: repeating a call changes nothing, and a null channel leaves a later call
    // free to try again.
    const EventMap<CheckPointEntity> map(LoadCheckpointSig(), this, &CheckPointEntity::OnLoadCheckPoint);
    if (on && !m_pToolsChannel)
    {
        m_pToolsChannel = RealtimePreviewSystem::Instance()->GetChannel();
        if (m_pToolsChannel)
            m_pToolsChannel->AddEventListener(map);
    }
    else if (!on && m_pToolsChannel)
    {
        m_pToolsChannel->RemoveEventListener(map);
        m_pToolsChannel = nullptr;
    }
}

void CheckPointEntity::Bind()
{
    if (m_pEffectComponent)
        m_pEffectComponent->StartRelativeToMatrix(&m_WorldMatrix);
    Entity::Bind();
    SetCanTick(true);
    if (m_pTriggerComponent)
    {
        // The entity's own attachment keeps its handle alive while it is loaded.
        ResourceHandle* pHandle = ResourceSystem::Instance()->GetHandle(GetResourceID());
        pHandle->Release();
        m_pTriggerComponent->SetCallbacks(&OnTriggerEntered, &OnTriggerExited, pHandle);
    }
    ListenToToolsLink(true);
}

void CheckPointEntity::Unbind()
{
    if (m_pEffectComponent)
        m_pEffectComponent->Stop();
    Entity::Unbind();
    // Nulling each member after its release keeps the getters from returning a dropped handle and
    // stops a second Unbind from releasing it twice.
    for (ResourceHandle** ppSector : {&m_pPrimarySectorHandle, &m_pSecondarySectorHandle})
    {
        if (*ppSector)
            (*ppSector)->Release();
        *ppSector = nullptr;
    }
    ListenToToolsLink(false);
}

void CheckPointEntity::Tick(float deltaSeconds)
{
    if (m_pTriggerComponent && m_pTriggerComponent->GetState().IsEnabled())
        m_pTriggerComponent->Tick(deltaSeconds);
    if (m_pEffectComponent)
        m_pEffectComponent->Tick(deltaSeconds);
}

void CheckPointEntity::OnTriggerEntered(TriggerComponent*, ResourceHandle* pOther, void* pUserData)
{
    Resource* pEntering = ResourceHandle::GetResource(pOther, __FILE__, __LINE__);
    // Accepts types derived from CharacterEntity as well, so a listener that cares which character
    // came in has to look at the event's argument.
    if (!pEntering || !pEntering->GetResourceType()->IsTypeOf(*CharacterEntity::StaticType()))
        return;
    // This is the handle Bind passed after giving up its own reference, so it is checked for a
    // loaded checkpoint before its channel is used.
    ResourceHandle* pSelf = static_cast<ResourceHandle*>(pUserData);
    if (ResourceHandle::GetResource(pSelf, __FILE__, __LINE__))
        pSelf->GetChannel()->QueueEvent(ArgList("Entered", pOther));
}

void CheckPointEntity::OnLoadCheckPoint(const ArgList& list)
{
    NetworkMessage* pMessage = static_cast<NetworkMessage*>(list.GetPointer(0));
    if (!pMessage)
        return;
    pMessage->Rewind();
    if (pMessage->GetPacketSize() < NetworkMessage::HeaderSize + NetworkMessage::ResourceIDSize)
        return;
    ResourceID id;
    pMessage->Get(&id, 1);
    ResourceHandle* pTarget = ResourceSystem::Instance()->GetHandle(id);
    // An id with nothing loaded behind it is dropped silently. The event goes out on this
    // checkpoint's own channel, not the target's, so a listener must read the argument to learn
    // which one is meant.
    if (pTarget->m_pResource)
    {
        Channel* pChannel = GetChannel();
        pChannel->QueueEvent(ArgList("CheckpointLoad", pTarget));
    }
    pTarget->Release();
}
