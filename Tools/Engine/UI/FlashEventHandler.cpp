/*
 * Carries channel events into a movie. The channel calls OnChannelEvent, whose virtual call lets
 * the subclass choose a source name, and the base passes name and arguments to the component's
 * NotifyEvent. The maps hold a raw pointer to the handler and no destructor removes them, so
 * RemoveEventListener must run before a handler is deleted.
 */
#include "Tools/Engine/UI/FlashEventHandler.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/UI/FlashComponent.h"

FlashEventHandler::FlashEventHandler(FlashComponent* pComponent, Channel* pChannel, const ArgSig& sig)
    : m_pParentComponent(pComponent), m_pChannel(pChannel), m_ArgSig(sig)
{
}

void FlashEventHandler::AddEventListener()
{
    if (m_pChannel)
        m_pChannel->AddEventListener(EventMap<FlashEventHandler>(m_ArgSig, this, &FlashEventHandler::OnChannelEvent));
}

void FlashEventHandler::RemoveEventListener()
{
    if (m_pChannel)
        m_pChannel->RemoveEventListener(
            EventMap<FlashEventHandler>(m_ArgSig, this, &FlashEventHandler::OnChannelEvent));
}

void FlashEventHandler::OnEvent(const char* pSource, const ArgList& list)
{
    if (m_pParentComponent)
        m_pParentComponent->NotifyEvent(pSource, list);
}

// A null handle gives the base a null channel, which turns adding and removing the listener into
// no-ops.
FlashInstanceEventHandler::FlashInstanceEventHandler(FlashComponent* pComponent, ResourceHandle* pHandle,
                                                     const ArgSig& sig)
    : FlashEventHandler(pComponent, pHandle ? pHandle->GetChannel() : nullptr, sig), m_pResourceHandle(pHandle)
{
    if (m_pResourceHandle)
        m_pResourceHandle->AddRef();
}

FlashInstanceEventHandler::~FlashInstanceEventHandler()
{
    if (m_pResourceHandle)
        m_pResourceHandle->Release();
}

void FlashInstanceEventHandler::OnEvent(const ArgList& list)
{
    // The cast also gives null for an unloaded or non-entity resource; the event is then dropped.
    Entity* pEntity = m_pResourceHandle ? dynamic_cast<Entity*>(m_pResourceHandle->m_pResource) : nullptr;
    VQASSERT(pEntity, "FlashInstanceEventHandler::OnEvent - the handle is not a loaded entity");
    if (pEntity)
        FlashEventHandler::OnEvent(pEntity->GetName(), list);
}

FlashTypeEventHandler::FlashTypeEventHandler(FlashComponent* pComponent, const ResourceType& type, const ArgSig& sig)
    : FlashEventHandler(pComponent, type.GetChannel(), sig), m_ResourceType(type)
{
}

// Events from different resources of the type arrive under one source name.
void FlashTypeEventHandler::OnEvent(const ArgList& list)
{
    FlashEventHandler::OnEvent(m_ResourceType.ToString(), list);
}
