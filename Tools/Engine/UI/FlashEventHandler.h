#pragma once
// A movie's subscription to channel events: it listens on an entity's channel (instance form) or on
// a resource type's channel (type form) and forwards each event into its component's movie as
// "OnNotifyEvent"(source, event name, typed argument strings). Made and owned by the external
// interface's handler list. Main thread only.
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceType.h"

class Channel;
class FlashComponent;
class ResourceHandle;

class FlashEventHandler
{
public:
    FlashEventHandler(FlashComponent* pComponent, Channel* pChannel, const ArgSig& sig);
    virtual ~FlashEventHandler() {}
    FlashEventHandler(const FlashEventHandler&) = delete;
    FlashEventHandler& operator=(const FlashEventHandler&) = delete;

    /// Starts or stops listening for the signature on the channel.
    virtual void AddEventListener();
    virtual void RemoveEventListener();
    /// Forwards the event to the component's movie, naming `pSource`.
    virtual void OnEvent(const char* pSource, const ArgList& list);
    virtual void OnEvent(const ArgList& list) = 0;

    FlashComponent* GetParentComponent() const { return m_pParentComponent; }
    Channel* GetChannel() const { return m_pChannel; }
    const ArgSig& GetArgSig() const { return m_ArgSig; }

protected:
    FlashComponent* m_pParentComponent;
    Channel* m_pChannel;
    ArgSig m_ArgSig;

private:
    void OnChannelEvent(const ArgList& list) { OnEvent(list); }
};

/// Listens to one entity; the source is the entity's name. Holds a reference to its handle.
class FlashInstanceEventHandler : public FlashEventHandler
{
public:
    FlashInstanceEventHandler(FlashComponent* pComponent, ResourceHandle* pHandle, const ArgSig& sig);
    ~FlashInstanceEventHandler() override;
    void OnEvent(const ArgList& list) override;
    using FlashEventHandler::OnEvent;

    ResourceHandle* GetResourceHandle() const { return m_pResourceHandle; }

private:
    ResourceHandle* m_pResourceHandle;
};

/// Listens to every resource of a type; the source is the type's name.
class FlashTypeEventHandler : public FlashEventHandler
{
public:
    FlashTypeEventHandler(FlashComponent* pComponent, const ResourceType& type, const ArgSig& sig);
    void OnEvent(const ArgList& list) override;
    using FlashEventHandler::OnEvent;

private:
    ResourceType m_ResourceType;
};
