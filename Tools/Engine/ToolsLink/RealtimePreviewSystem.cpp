/*
 * Runs the game's end of the tools connection on two threads. Each Tick on the main thread
 * connects or delivers the received packets as events, moves finished assets and entities into the
 * scene, then wakes the network thread, whose pass reads the socket into the incoming queue and
 * writes the outgoing queue to it. Senders reach the outgoing queue under m_OutLock; the incoming
 * queue, the lists and the socket sit under m_Lock, taken first when both are needed. Losing the
 * connection empties both queues and frees the entities still waiting, so nothing of one
 * connection leaks into the next.
 */
#include "Tools/Engine/ToolsLink/RealtimePreviewSystem.h"

#include "Platform/Console/HostSettings.h"
#include "Platform/Console/SO.h"
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Core/SceneAsset.h"
#include "Tools/Engine/Data/Network.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerCounter.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewResource.h"

#include <cstdlib>
#include <cstring>

namespace
{
RegistryString s_ToolsHostname("Debug", "ToolsHostname", "");
RegistryInt s_ToolsPort("Debug", "ToolsPort", 0);
RegistryUInt s_ToolsMaxPacketSize("Debug", "ToolsMaxPacketSize", RealtimePreviewSystem::DefaultMaxPacketSize);
RegistryUInt s_ToolsMaxQueuedBytes("Debug", "ToolsMaxQueuedBytes", RealtimePreviewSystem::DefaultMaxQueuedBytes);

const float kReconnectSeconds = 10.0f;
const float kMinTickSeconds = 0.1f;

// A nested Tick (an assert window or a Lua breakpoint loop raised inside a handler) does nothing.
bool s_TickRunning = false;
// A log line raised while this thread builds a console packet is not sent again.
thread_local bool t_SendingConsoleLine = false;
RealtimePreviewSystem::CommandHook s_CommandHook = nullptr;

// A missing value, or one of another type, reads as false; assertWhenMissing only goes on to the
// lookup.
bool ReadBool(const char* pKey, const char* pValue, bool assertWhenMissing)
{
    RegistryHandle* pHandle = Registry::Instance()->GetHandle(pKey, pValue, assertWhenMissing);
    if (!pHandle || pHandle->GetDataType() != RegistryHandle::DataType_Bool)
        return false;
    bool value = false;
    pHandle->GetValue(&value);
    return value;
}

/// Loopback only, unless the run allows a peer on another machine.
bool IsAllowedHost(const char* pHost)
{
    SOInAddr address;
    // Text that does not parse as an address is refused even when remote peers are allowed.
    if (!SOInetAtoN(pHost, &address))
        return false;
    u8 first;
    std::memcpy(&first, &address.addr, 1);
    if (first == 127)
        return true;
    return std::strcmp(VQHostSetting("VQ_TOOLS_REMOTE", "0"), "1") == 0;
}

ProfilerCounter* DroppedPacketsCounter()
{
    ProfilerCounter* pCounter = ProfilerCounter::GetCounter("RealtimePreview\\DroppedPackets");
    // Type and default are set only while the counter is not yet an Int, so later calls from
    // Enqueue leave its count alone.
    if (pCounter && pCounter->GetDataType() != ProfilerCounter::DataType_Int)
    {
        pCounter->SetDataType(ProfilerCounter::DataType_Int);
        pCounter->SetDefaultValue(0);
    }
    return pCounter;
}

void FreeEntity(Entity* pEntity)
{
    // A level entity the tools modified is still in its scene's list: the scene's unload must not
    // meet it again.
    SceneAsset::RemoveEntityFromScenes(pEntity);
    pEntity->Uninit();
    delete pEntity;
}
} // namespace

RealtimePreviewSystem* RealtimePreviewSystem::Instance()
{
    // Never deleted, so the pointer stays valid for the rest of the run.
    static RealtimePreviewSystem* s_pInstance = new RealtimePreviewSystem;
    return s_pInstance;
}

RealtimePreviewSystem::RealtimePreviewSystem()
    : m_pScratchPadMessage(nullptr), m_OutBusy(false), m_ReconnectTimer(0.0f), m_Initialized(0),
      m_pNetworkThread(nullptr), m_pResource(nullptr), m_OnlyOneRegistryRequestPerTickControl(false),
      m_DroppedPackets(0), m_pTap(nullptr), m_pTapContext(nullptr)
{
}

void RealtimePreviewSystem::Init()
{
    AllocationScope scope("Debug", "RealtimePreviewSystem");
    m_pResource = new RealtimePreviewResource;
    m_pResource->Init("RealtimePreviewResource", false);
    ResourceSystem::Instance()->AddResource(m_pResource);
    // The hook needs the channel, so it runs after the resource is made; Uninit calls it again
    // before the resource goes.
    if (s_CommandHook)
        s_CommandHook(m_pResource->GetChannel(), true);

    m_Initialized.store(0, std::memory_order_release);
    m_QueuedEntityList.Init(50, -1, 0x7FFFFFFF);
    m_AssetRequestedList.Init(50, -1, 0x7FFFFFFF);
    m_AssetPendingList.Init(50, -1, 0x7FFFFFFF);

    // Returning here leaves the resource, its channel and the lists usable, but m_Initialized
    // stays 0, so Tick and the queueing of packets do nothing.
    if (!Network::Instance().IsInitialized() || !ReadBool("Debug", "EnableRealtimePreview", true))
        return;

    ScopeLock lock(m_Lock);
    // The incoming queue is bounded by the size of one packet, the outgoing queue by its total
    // bytes; 0xFFFFFFFF leaves the other bound open.
    m_IncomingMessages.SetBounds(s_ToolsMaxPacketSize, 0xFFFFFFFFu);
    m_OutgoingMessages.SetBounds(0xFFFFFFFFu, s_ToolsMaxQueuedBytes);
    if (!m_IncomingMessages.Initialize() || !m_OutgoingMessages.Initialize())
    {
        StatusPrintf(SU_Engine, SI_Error, "RealtimePreview: no memory for its queues, the link stays off\n");
        m_IncomingMessages.Uninitialize();
        m_OutgoingMessages.Uninitialize();
        return;
    }
    m_Socket.Initialize();
    DroppedPacketsCounter();
    m_pScratchPadMessage = new NetworkMessage(ScratchPadPayload);
    m_OnlyOneRegistryRequestPerTickControl = false;
    m_ReconnectTimer = 0.0f;
    // Set before the thread starts, because AsyncUpdate returns at once while it is 0, and before
    // EstablishConnection, whose "Hello" Enqueue would otherwise discard. m_Lock is held here, so
    // the first pass waits until Init has finished.
    m_Initialized.store(1, std::memory_order_release);
    m_pNetworkThread = new NetworkThread;
    m_pNetworkThread->Start(&RealtimePreviewSystem::NetworkPass, this);
    EstablishConnection(0.0f);
}

void RealtimePreviewSystem::Uninit()
{
    // The lists exist from Init on; a second Uninit has nothing left to do.
    if (!m_pResource)
        return;
    if (s_CommandHook)
        s_CommandHook(m_pResource->GetChannel(), false);
    ResourceSystem::Instance()->RemoveResource(m_pResource);
    m_pResource->Uninit();
    delete m_pResource;
    m_pResource = nullptr;
    if (IsInitialized())
    {
        // Cleared first, so that a pass still under way and senders on other threads turn back.
        // The thread is then stopped and deleted before m_Lock is taken: the delete joins it, and
        // its pass needs m_Lock, so joining under the lock could wait forever.
        m_Initialized.store(0, std::memory_order_release);
        m_pNetworkThread->Stop();
        delete m_pNetworkThread;
        m_pNetworkThread = nullptr;
        ScopeLock lock(m_Lock);
        DropConnectionState();
        delete m_pScratchPadMessage;
        m_pScratchPadMessage = nullptr;
        m_IncomingMessages.Uninitialize();
        {
            // A sender may have passed its first IsInitialized check already; it holds or waits
            // for m_OutLock, and its second check under that lock keeps it away from the released
            // queue.
            ScopeLock out(m_OutLock);
            m_OutgoingMessages.Uninitialize();
        }
        m_Socket.Uninitialize();
        m_ReconnectTimer = 0.0f;
    }
    ScopeLock lock(m_Lock);
    for (int i = 0; i < m_AssetPendingList.GetSize(); ++i)
    {
        // Pushed but never added: the link still owns them.
        m_AssetPendingList[i]->Uninit();
        delete m_AssetPendingList[i];
    }
    m_AssetPendingList.UnInit();
    m_QueuedEntityList.UnInit();
    m_AssetRequestedList.UnInit();
}

// Set the hook before Init, which calls it only once to add the command handlers.
void RealtimePreviewSystem::SetCommandHook(CommandHook hook)
{
    s_CommandHook = hook;
}

bool RealtimePreviewSystem::IsConnected()
{
    if (!IsInitialized())
        return false;
    // May wait for a socket pass, which holds m_Lock while it reads and writes.
    ScopeLock lock(m_Lock);
    return m_Socket.GetState() == Socket::State_Bound;
}

bool RealtimePreviewSystem::IsInsideTick()
{
    return s_TickRunning;
}

Channel* RealtimePreviewSystem::GetChannel()
{
    return m_pResource ? m_pResource->GetChannel() : nullptr;
}

bool RealtimePreviewSystem::IsAdded() const
{
    return m_pResource != nullptr;
}

void RealtimePreviewSystem::Tick(float seconds)
{
    if (!IsInitialized())
        return;
    // The lock is recursive, so a nested Tick on this thread gets through it; the s_TickRunning
    // test below is what stops that one.
    ScopeLock lock(m_Lock);
    AllocationScope scope("Debug", "RealtimePreviewSystem::Tick");
    if (s_TickRunning)
        return;
    s_TickRunning = true;
    // Cleared before any packet is delivered, so a flag set by a handler holds until the next
    // Tick.
    m_OnlyOneRegistryRequestPerTickControl = false;
    // A lost socket goes through TickConnection so that a drop is reported and retried at once.
    const Socket::State state = m_Socket.GetState();
    if (state == Socket::State_Bound || state == Socket::State_StreamLost)
        TickConnection();
    else
        EstablishConnection(seconds);
    ProcessQueues();
    s_TickRunning = false;
    // One wake per Tick gives the thread its work. m_Lock is still held here, so the pass gets
    // going only after Tick has returned, and what it reads is delivered by a later Tick.
    m_pNetworkThread->Wake();
}

void RealtimePreviewSystem::EstablishConnection(float seconds)
{
    ScopeLock lock(m_Lock);
    // Each call takes off at least 0.1 s, so the 10 s wait ends after about 100 ticks however
    // short they are. Init's call with 0 takes the timer from 0 to -0.1 and so tries at once.
    m_ReconnectTimer -= seconds > kMinTickSeconds ? seconds : kMinTickSeconds;
    if (m_ReconnectTimer > 0.0f)
        return;
    m_ReconnectTimer = 0.0f;
    const char* pHost = s_ToolsHostname.GetValue();
    const unsigned short port = static_cast<unsigned short>(s_ToolsPort.GetValue());
    DropConnectionState();
    // The timer stays at 0 here, so the registry is looked at again on each tick and an address
    // set later is tried on the next one.
    if (!pHost || !pHost[0] || port == 0)
        return;
    if (!IsAllowedHost(pHost))
    {
        StatusPrintf(SU_Engine, SI_Warning,
                     "RealtimePreview refuses to connect to %s: only loopback addresses unless VQ_TOOLS_REMOTE=1\n",
                     pHost);
        m_ReconnectTimer = kReconnectSeconds;
        return;
    }
    StatusPrintf(SU_Engine, SI_Info, "Attempting RealtimePreview connect to %s...\n", pHost);
    Network::Instance().BindSocket(pHost, port, &m_Socket);
    switch (m_Socket.GetState())
    {
    case Socket::State_Bound:
    {
        // Lines logged while connecting were queued for no peer: "Hello" opens the stream.
        {
            ScopeLock out(m_OutLock);
            m_OutBusy = true;
            m_OutgoingMessages.Reset();
            m_OutBusy = false;
        }
        m_pScratchPadMessage->Clear();
        m_pScratchPadMessage->SetName("Hello");
        m_pScratchPadMessage->AddString("Wii");
        // The scratch message is free for reuse after Send, since m_Lock is held and Enqueue has
        // finished with it by then.
        Send(m_pScratchPadMessage);
        StatusPrintf(SU_Engine, SI_Info, "RealtimePreview connected to %s\n", pHost);
        break;
    }
    case Socket::State_StreamLost:
        RenewSocket();
        m_ReconnectTimer = kReconnectSeconds;
        break;
    // Any other state leaves the timer at 0, so the next tick tries again without the 10 s wait.
    default:
        break;
    }
}

void RealtimePreviewSystem::TickConnection()
{
    ScopeLock lock(m_Lock);
    if (m_Socket.GetState() == Socket::State_StreamLost)
    {
        StatusPrintf(SU_Engine, SI_Warning, "RealtimePreview disconnected\n");
        DropConnectionState();
        RenewSocket();
        // The timer was left at 0 by the successful connect, so the next tick may reconnect; only
        // the protocol error below imposes the wait.
        return;
    }
    Channel* pChannel = GetChannel();
    m_IncomingMessages.EnumReset();
    while (const u8* pPacket = m_IncomingMessages.EnumNext())
    {
        NetworkMessage message(pPacket);
        NetworkMessage* pMessage = &message;
        ArgList list(message.GetName(), pMessage);
        if (pChannel)
            pChannel->SendEvent(list);
    }
    // Flushed only after the walk, because pPacket comes from the queue's own enumeration.
    m_IncomingMessages.Flush();
    if (m_IncomingMessages.HasError())
    {
        StatusPrintf(SU_Engine, SI_Error, "RealtimePreview protocol error (%s): closing the connection\n",
                     m_IncomingMessages.GetErrorText());
        DropConnectionState();
        RenewSocket();
        m_ReconnectTimer = kReconnectSeconds;
    }
}

void RealtimePreviewSystem::ProcessQueues()
{
    ScopeLock lock(m_Lock);
    ResourceSystem* pResources = ResourceSystem::Instance();
    for (int i = 0; i < m_AssetPendingList.GetSize();)
    {
        Asset* pAsset = m_AssetPendingList[i];
        // An asset still lacking a dependency stays in the list and is asked again on the next
        // Tick; the others behind it are not held up.
        if (!pAsset->HasAllDependencies())
        {
            ++i;
            continue;
        }
        ResourceHandle* pHandle = pResources->GetHandle(pAsset->GetResourceID());
        Asset* pOld = ResourceHandle::CheckResourceLoaded(pHandle, __FILE__, __LINE__)
                          ? GetResourceAs<Asset>(pHandle, __FILE__, __LINE__)
                          : nullptr;
        if (pOld)
        {
            // The old asset is linked behind the new one and leaves the resource system before the
            // new one enters, as both answer to the same resource ID.
            pAsset->SetNextAsset(pOld);
            pResources->RemoveResource(pOld);
        }
        pResources->AddResource(pAsset);
        pAsset->Prebind();
        pAsset->Bind();
        pResources->GetChannel()->SendEvent(ArgList("AssetReloaded", pHandle));
        pResources->GetChannel()->SendEvent(ArgList("PostAssetReloaded", pHandle));
        // Released only after both events, which carry the handle.
        pHandle->Release();
        // The last entry moves into the gap and is looked at next.
        m_AssetPendingList.Remove(i);
    }
    // One outstanding request or one pending asset holds back all queued entities, so that none is
    // bound before the assets it may use are there.
    if (m_AssetRequestedList.GetSize() != 0 || m_AssetPendingList.GetSize() != 0)
        return;
    while (m_QueuedEntityList.GetSize() != 0)
    {
        // Taken off the list before it joins: from then on the scene has the entity, and
        // DropConnectionState must not find and free it.
        QueueEntity* pEntry = m_QueuedEntityList.Remove(0);
        AddEntityToScene(pEntry);
        delete pEntry;
    }
}

void RealtimePreviewSystem::AddEntityToScene(QueueEntity* pEntry)
{
    AllocationScope scope("Debug", "RealtimePreviewSystem::AddEntityToScene");
    ResourceSystem::Instance()->AddResource(pEntry->pEntity);
    // Prebind and Bind come before the event, so its listeners get the handle of a bound entity.
    pEntry->pEntity->Prebind();
    pEntry->pEntity->Bind();
    if (pEntry->eventMessage[0])
        if (Channel* pChannel = GetChannel())
            pChannel->SendEvent(ArgList(pEntry->eventMessage, pEntry->pEntity->GetHandle()));
}

void RealtimePreviewSystem::AddQueuedEntity(Entity* pEntity, const char* pEventMessage)
{
    ScopeLock lock(m_Lock);
    AllocationScope scope("Debug", "RealtimePreviewSystem::AddQueuedEntity");
    QueueEntity* pEntry = new QueueEntity;
    pEntry->pEntity = pEntity;
    // A null message is stored as an empty one, which AddEntityToScene takes as no event.
    String::Copy(pEntry->eventMessage, pEventMessage ? pEventMessage : "", sizeof(pEntry->eventMessage));
    m_QueuedEntityList.Add(pEntry);
}

void RealtimePreviewSystem::AddPendingAsset(Asset* pAsset)
{
    ScopeLock lock(m_Lock);
    m_AssetPendingList.Add(pAsset);
}

// Pushed assets in m_AssetPendingList are left alone: they survive a drop and still join once
// their dependencies are there. m_OutLock is given back before the entities are freed, since that
// calls out of the link.
void RealtimePreviewSystem::DropConnectionState()
{
    ScopeLock lock(m_Lock);
    m_IncomingMessages.Reset();
    {
        ScopeLock out(m_OutLock);
        m_OutBusy = true;
        m_OutgoingMessages.Reset();
        m_OutBusy = false;
    }
    // Entities that never joined the scene are the link's: they go with the connection.
    while (m_QueuedEntityList.GetSize() != 0)
    {
        QueueEntity* pEntry = m_QueuedEntityList.Remove(m_QueuedEntityList.GetSize() - 1);
        FreeEntity(pEntry->pEntity);
        delete pEntry;
    }
    for (int i = 0; i < m_AssetRequestedList.GetSize(); ++i)
        m_AssetRequestedList[i]->Release();
    m_AssetRequestedList.Clear();
}

// Callers hold m_Lock, which keeps the network thread off the socket between the two calls.
void RealtimePreviewSystem::RenewSocket()
{
    m_Socket.Uninitialize();
    m_Socket.Initialize();
}

void RealtimePreviewSystem::NetworkPass(void* pContext)
{
    static_cast<RealtimePreviewSystem*>(pContext)->AsyncUpdate();
}

void RealtimePreviewSystem::AsyncUpdate()
{
    ScopeLock lock(m_Lock);
    AllocationScope scope("Debug", "RealtimePreviewSystem::AsyncUpdate");
    if (!IsInitialized() || m_Socket.GetState() != Socket::State_Bound)
        return;
    // Reading needs only m_Lock, so senders are not held up by it; m_OutLock is taken just for the
    // write.
    m_IncomingMessages.Read(&m_Socket);
    ScopeLock out(m_OutLock);
    m_OutBusy = true;
    m_OutgoingMessages.Write(&m_Socket);
    m_OutBusy = false;
}

bool RealtimePreviewSystem::WantsPackets() const
{
    return IsInitialized() || m_pTap.load(std::memory_order_acquire) != nullptr;
}

void RealtimePreviewSystem::SetSendTap(SendTap pTap, void* pContext)
{
    // The context is stored before the release store of the tap, so a sender whose acquire load
    // sees the tap also sees its context.
    m_pTapContext = pContext;
    m_pTap.store(pTap, std::memory_order_release);
}

void RealtimePreviewSystem::Enqueue(const NetworkMessage& message, bool tryOnly)
{
    // The tap runs before m_OutLock is taken, so it may itself send or log without meeting the
    // busy flag.
    if (SendTap pTap = m_pTap.load(std::memory_order_acquire))
        pTap(message, m_pTapContext);
    if (!IsInitialized())
        return;
    if (tryOnly)
    {
        if (!m_OutLock.TryAcquire())
            return;
    }
    else
    {
        m_OutLock.Acquire();
    }
    // A line logged from inside the queue's own work (this thread already holds the lock) is dropped,
    // and so is a packet that lost the race with Uninit.
    if (m_OutBusy || !IsInitialized())
    {
        m_OutLock.Release();
        return;
    }
    m_OutBusy = true;
    {
        AllocationScope scope("Debug", "RealtimePreviewSystem::Send");
        // With the default bound of 8 << 20 = 8388608 bytes, a packet of 1000 bytes arriving when
        // 8388000 are queued is refused and counted, and what is already queued stays.
        if (!m_OutgoingMessages.Add(message.GetStream()))
        {
            m_DroppedPackets.fetch_add(1, std::memory_order_relaxed);
            if (ProfilerCounter* pCounter = DroppedPacketsCounter())
                pCounter->IncrementValue();
        }
    }
    m_OutBusy = false;
    m_OutLock.Release();
}

void RealtimePreviewSystem::Send(const NetworkMessage* pMessage)
{
    if (pMessage && WantsPackets())
        Enqueue(*pMessage, false);
}

void RealtimePreviewSystem::SendAssetRequest(ResourceHandle* pHandle)
{
    if (!pHandle || !IsInitialized())
        return;
    ScopeLock lock(m_Lock);
    NetworkMessage* pMessage = m_pScratchPadMessage;
    // Uninit may have deleted the message between the check above and taking the lock.
    if (!pMessage)
        return;
    pMessage->Clear();
    pMessage->SetName("AssetRequest");
    pMessage->AddResourceID(pHandle->GetResourceID());
    Send(pMessage);
    // Asking twice sends two packets but keeps one entry and one reference, so the single Release
    // on a drop balances.
    for (int i = 0; i < m_AssetRequestedList.GetSize(); ++i)
        if (m_AssetRequestedList[i] == pHandle)
            return;
    pHandle->AddRef();
    m_AssetRequestedList.Add(pHandle);
}

void RealtimePreviewSystem::SendConsoleMessage(const char* pText)
{
    if (!pText || t_SendingConsoleLine || !WantsPackets())
        return;
    t_SendingConsoleLine = true;
    {
        AllocationScope scope("Debug", "RealtimePreviewSystem::SendConsoleMessage");
        // Sized for the text and its terminator: "abc" asks for 4 bytes.
        NetworkMessage message(static_cast<unsigned int>(std::strlen(pText)) + 1);
        message.SetName("ConsoleMessage");
        message.AddString(pText);
        Enqueue(message, true);
    }
    t_SendingConsoleLine = false;
}

void RealtimePreviewSystem::SendScreenShot(NetworkMessage* pMessage)
{
    if (!pMessage || !WantsPackets())
        return;
    if (ReadBool("Renderer", "ScreenShotTablet", false))
        pMessage->SetName("ScreenShotTablet");
    // Tested last, so "ScreenShot" wins when both values are true; when neither is, the packet
    // keeps the caller's name.
    if (ReadBool("Renderer", "ScreenShot", false))
        pMessage->SetName("ScreenShot");
    Send(pMessage);
}

namespace
{
// Renames the caller's own packet before sending it; a null packet is ignored.
void SendNamed(RealtimePreviewSystem* pLink, NetworkMessage* pMessage, const char* pName)
{
    if (!pMessage)
        return;
    pMessage->SetName(pName);
    pLink->Send(pMessage);
}
} // namespace

void RealtimePreviewSystem::SendLuaSync()
{
    if (!WantsPackets())
        return;
    AllocationScope scope("Debug", "RealtimePreviewSystem::SendLuaSync");
    NetworkMessage message(1024);
    SendNamed(this, &message, "Lua_Sync");
}

void RealtimePreviewSystem::SendLuaBreakpointHit(NetworkMessage* pMessage)
{
    if (WantsPackets())
        SendNamed(this, pMessage, "Lua_BreakpointHit");
}

void RealtimePreviewSystem::SendLuaError(const char* pFile, int line, const char* pMessage)
{
    if (!WantsPackets())
        return;
    AllocationScope scope("Debug", "RealtimePreviewSystem::SendLuaError");
    NetworkMessage message(256);
    // The add order is the packet's layout: file, line, then text.
    message.AddString(pFile);
    message.Add(line);
    message.AddString(pMessage);
    SendNamed(this, &message, "Lua_Error");
}

void RealtimePreviewSystem::SendLuaMalloc(const char* pFile, int line, int size)
{
    if (!WantsPackets())
        return;
    AllocationScope scope("Debug", "RealtimePreviewSystem::SendLuaMalloc");
    NetworkMessage message(256);
    message.AddString(pFile);
    message.Add(line);
    message.Add(size);
    SendNamed(this, &message, "Lua_Malloc");
}

void RealtimePreviewSystem::SendInputData(NetworkMessage* pMessage)
{
    if (WantsPackets())
        SendNamed(this, pMessage, "InputData");
}

void RealtimePreviewSystem::SendInputDataPolled()
{
    if (!WantsPackets())
        return;
    AllocationScope scope("Debug", "RealtimePreviewSystem::SendInputDataPolled");
    // The name alone is the message. The u suffix matters, as a plain 0 would also convert to the
    // packet pointer that another constructor takes.
    NetworkMessage message(0u);
    SendNamed(this, &message, "InputDataPolled");
}

void RealtimePreviewSystem::SendInputDataStart()
{
    if (!WantsPackets())
        return;
    AllocationScope scope("Debug", "RealtimePreviewSystem::SendInputDataStart");
    NetworkMessage message(0u);
    SendNamed(this, &message, "InputDataStart");
}

void RealtimePreviewSystem::SendInputDataUsed()
{
    // Goes out as "InputDataPolled"; it has no packet name of its own.
    SendInputDataPolled();
}

void RealtimePreviewSystem::ApplyHostSetting()
{
    const char* pSetting = VQHostSetting("VQ_TOOLS", nullptr);
    if (!pSetting)
        return;
    const char* pColon = std::strrchr(pSetting, ':');
    if (!pColon)
        return;
    char host[64];
    const size_t length = static_cast<size_t>(pColon - pSetting);
    if (length >= sizeof(host))
        return;
    std::memcpy(host, pSetting, length);
    host[length] = 0;
    // Text that is no number gives port 0, with which EstablishConnection never tries to connect.
    const int port = std::atoi(pColon + 1);
    s_ToolsHostname.SetValue(host);
    s_ToolsPort.SetValue(port);
    // The value has no default of its own: one made here keeps its reference for the rest of the run.
    RegistryHandle* pEnable = Registry::Instance()->GetHandle("Debug", "EnableRealtimePreview", false);
    if (!pEnable)
        pEnable = Registry::Instance()->AllocHandle("Debug", "EnableRealtimePreview");
    // Init reads this value only once, so it has to be set before Init runs.
    pEnable->SetValue(true);
}
