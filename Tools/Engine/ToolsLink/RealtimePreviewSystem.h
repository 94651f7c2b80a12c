#pragma once
// The link to the PC tools' realtime preview: one TCP connection (the game is the client) to the
// registry's ToolsHostname and ToolsPort, served on a thread of its own once per frame; received
// packets become events on the proxy resource's channel, on the main thread inside the render-safe
// block. Off unless the network started and Debug\EnableRealtimePreview is true.
#include "Tools/Engine/Data/Socket.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/Lock.h"
#include "Tools/Engine/ToolsLink/NetworkMessage.h"
#include "Tools/Engine/ToolsLink/NetworkMessageQueue.h"
#include "Tools/Engine/ToolsLink/NetworkThread.h"

#include <atomic>

class ArgList;
class Asset;
class Channel;
class Entity;
class RealtimePreviewResource;
class RegistryHandle;
class ResourceHandle;

class RealtimePreviewSystem
{
public:
    enum
    {
        ScratchPadPayload = 0x4000,
        DefaultMaxPacketSize = 16 << 20,
        DefaultMaxQueuedBytes = 8 << 20,
    };

    /// An entity the tools created or re-initialised, waiting to join the scene.
    struct QueueEntity
    {
        Entity* pEntity;
        /// Sent with the entity's handle on the link's channel once it has joined; empty: none.
        char eventMessage[32];
    };

    static RealtimePreviewSystem* Instance();

    /// Main thread. The proxy resource and its channel always; the socket, queues and thread only
    /// when the network started and the link is enabled.
    void Init();
    void Uninit();
    /// Main thread, inside the render-safe block: delivers what arrived and wakes the socket thread.
    void Tick(float seconds);
    bool IsConnected();
    /// True while Tick runs (its handlers included): a nested Tick delivers nothing.
    static bool IsInsideTick();
    bool IsInitialized() const { return m_Initialized.load(std::memory_order_acquire) != 0; }
    /// The proxy resource's channel; null before Init.
    Channel* GetChannel();
    /// True while the proxy resource is in the resource system.
    bool IsAdded() const;

    // Sending, from any thread; nothing happens while the link is off. A packet that would pass the
    // outgoing bound (Debug\ToolsMaxQueuedBytes) is dropped whole and counted.
    void Send(const NetworkMessage* pMessage);
    /// Main thread: also keeps the handle (one reference) until the asset arrives or the link drops.
    void SendAssetRequest(ResourceHandle* pHandle);
    /// Never waits: a line that cannot have the outgoing lock at once is dropped.
    void SendConsoleMessage(const char* pText);
    /// Names the caller's packet "ScreenShotTablet" or "ScreenShot" by the Renderer's registry values.
    void SendScreenShot(NetworkMessage* pMessage);
    void SendLuaSync();
    void SendLuaBreakpointHit(NetworkMessage* pMessage);
    void SendLuaError(const char* pFile, int line, const char* pMessage);
    void SendLuaMalloc(const char* pFile, int line, int size);
    void SendInputData(NetworkMessage* pMessage);
    void SendInputDataPolled();
    void SendInputDataStart();
    void SendInputDataUsed();

    /// Main thread, under GetLock (the command handlers): the reused message, cleared before use.
    NetworkMessage* GetScratchPadMessage() { return m_pScratchPadMessage; }
    Lock& GetLock() { return m_Lock; }
    /// Main thread: the entity joins the scene once every requested asset has arrived. The link owns
    /// it until then; a drop frees it.
    void AddQueuedEntity(Entity* pEntity, const char* pEventMessage);
    /// Main thread: a pushed asset that replaces the loaded one once its dependencies are there.
    void AddPendingAsset(Asset* pAsset);
    bool GetOnlyOneRegistryRequestPerTick() const { return m_OnlyOneRegistryRequestPerTickControl; }
    void SetOnlyOneRegistryRequestPerTick(bool sent) { m_OnlyOneRegistryRequestPerTickControl = sent; }

    /// VQ_TOOLS=HOST:PORT: enables the link toward that address for this run, over the registry's
    /// values. Called once the engine's registry has loaded; nothing when unset.
    static void ApplyHostSetting();

    /// Packets dropped because the outgoing queue was full, since the start.
    unsigned int GetDroppedPacketCount() const { return m_DroppedPackets.load(std::memory_order_relaxed); }
    /// Test control: called with every packet a send operation hands over, on the sender's thread,
    /// whether the link is on or not (null: none).
    typedef void (*SendTap)(const NetworkMessage& message, void* pContext);
    void SetSendTap(SendTap pTap, void* pContext);

    /// Reads a command's event arguments into `pList`: false when the command must be dropped (an
    /// asset argument, more than nine arguments or more than the list's bytes).
    static bool ProcessArgs(NetworkMessage* pMessage, ArgList* pList);
    /// Appends one registry entry: the path, the data type and the value.
    static void WriteRegistryHandle(NetworkMessage* pMessage, const char* pPath, RegistryHandle* pHandle);

    /// Adds (or removes) the tools' command handlers on the link's channel. They live in the
    /// library that links the subsystems they drive; InstallRealtimePreviewCommands (its header)
    /// sets the hook Init and Uninit call.
    void RegisterCommands(Channel* pChannel, bool add);
    typedef void (*CommandHook)(Channel* pChannel, bool add);
    static void SetCommandHook(CommandHook hook);

private:
    RealtimePreviewSystem();

    // The tools' commands, one handler each; argument 0 is the received NetworkMessage*.
    void OnModifyEntityMatrix(const ArgList& list);
    void OnModifyEntity(const ArgList& list);
    void OnCreateEntity(const ArgList& list);
    void OnDeleteEntity(const ArgList& list);
    void OnEnableCamera(const ArgList& list);
    void OnUpdateCamera(const ArgList& list);
    void OnSetCameraMode(const ArgList& list);
    void OnScreenshot(const ArgList& list);
    void OnScreenshotTablet(const ArgList& list);
    void OnAssetPush(const ArgList& list);
    void OnAssetModified(const ArgList& list);
    void OnRegistrySync(const ArgList& list);
    void OnRegistryUpdate(const ArgList& list);
    void OnProfilerSetup(const ArgList& list);
    void OnLuaContinue(const ArgList& list);
    void OnLuaStepOver(const ArgList& list);
    void OnLuaStepInto(const ArgList& list);
    void OnLuaStepOut(const ArgList& list);
    void OnLuaUpdateBreakpoint(const ArgList& list);
    void OnLuaUpdateWatchValue(const ArgList& list);
    void OnLuaUpdateLocalValue(const ArgList& list);
    void OnLuaConsoleInput(const ArgList& list);
    void OnLuaMallocProfile(const ArgList& list);
    void OnTabletStart(const ArgList& list);
    void OnTabletStop(const ArgList& list);
    void OnTabletUpdate(const ArgList& list);
    void OnFireEntityEvent(const ArgList& list);
    void OnFireEntityTypeEvent(const ArgList& list);
    void OnSetDebugScripts(const ArgList& list);
    /// The entity of `id`: the link's queue first, then the loaded resources; null when neither.
    Entity* FindEntity(const char* pId);

    static void NetworkPass(void* pContext);
    void AsyncUpdate();
    void EstablishConnection(float seconds);
    void TickConnection();
    void ProcessQueues();
    void AddEntityToScene(QueueEntity* pEntry);
    /// Drops what belongs to one connection: both queues, the queued entities (freed), the
    /// requested assets' references.
    void DropConnectionState();
    void RenewSocket();
    /// Whether a sending operation has anything to do: the link is on or a tap listens.
    bool WantsPackets() const;
    /// Hands the packet to the tap and, while the link is on, to the outgoing queue. With `tryOnly`
    /// a busy queue drops it instead of waiting.
    void Enqueue(const NetworkMessage& message, bool tryOnly);

    NetworkMessage* m_pScratchPadMessage;
    NetworkMessageQueue m_IncomingMessages;
    NetworkMessageQueue m_OutgoingMessages;
    ContainerList<QueueEntity*> m_QueuedEntityList;
    ContainerList<ResourceHandle*> m_AssetRequestedList;
    ContainerList<Asset*> m_AssetPendingList;
    Socket m_Socket;
    /// Recursive: guards the incoming queue, the lists, the socket and the scratch message; held
    /// through Tick, whose handlers may take other locks.
    Lock m_Lock;
    /// Guards only the outgoing queue, never held while calling out of the
    /// link, so a sender holding any other lock cannot close a cycle with m_Lock. Order: m_Lock first.
    Lock m_OutLock;
    /// Set while m_OutLock's owner is inside the queue, so a log line raised there is dropped.
    bool m_OutBusy;
    float m_ReconnectTimer;
    std::atomic<int> m_Initialized;
    /// Made at Init and deleted at Uninit, whose delete joins the host thread.
    NetworkThread* m_pNetworkThread;
    RealtimePreviewResource* m_pResource;
    bool m_OnlyOneRegistryRequestPerTickControl;
    std::atomic<unsigned int> m_DroppedPackets;
    std::atomic<SendTap> m_pTap;
    void* m_pTapContext;
};
