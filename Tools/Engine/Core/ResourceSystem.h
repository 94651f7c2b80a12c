#pragma once
// The registry at the centre of the engine: resource types with their serializers, the handle of
// every id ever requested, the loaded resources in tick order, unique names, the channel tree, and
// the per-frame passes over the resources.
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceTickList.h"
#include "Tools/Engine/Foundation/ContainerHashTable.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/Lock.h"

class ObjectSerializer;

/// What the debug timing controls read each frame (remote buttons and the cheat setting).
struct TimingControlInputs
{
    bool m_RemoteAttached = false;
    /// "TestButton_1_Button" and "TestButton_2_Button" both held.
    bool m_ChordHeld = false;
    /// "\Cheats\Enable_TimingControls" exists and is true.
    bool m_CheatEnabled = false;
    /// "TestButton_DPadUp_Button" pressed: toggle the pause.
    bool m_PauseTogglePressed = false;
    /// "TestButton_DPadDown_Button" pressed: pause and step.
    bool m_StepPressed = false;
    /// "TestButton_DPadLeft_Button" held.
    bool m_SlowMotionHeld = false;
    /// "TestButton_DPadRight_Button" held.
    bool m_FastForwardHeld = false;
};

/// What the resource system reads of the running engine; the engine installs its own, tests a fake.
class IResourceSystemHost
{
public:
    virtual ~IResourceSystemHost() {}
    /// Engine time of this frame, seconds.
    virtual float GetTimestamp() = 0;
    /// Longest tick handed to a resource, seconds (the registry's "DeltaSecondsClamp").
    virtual float GetDeltaSecondsClamp() = 0;
    /// Between finishing one frame and starting the next: the only time resources may be removed.
    virtual bool InRenderSafeBlock() = 0;
    /// The registry's "GlobalTimeScale" under "SceneManager".
    virtual float GetGlobalTimeScale() = 0;
    /// The engine time scaler's value (`TimeScaler::SetTimeScaleValue(value, 0)`).
    virtual void SetEngineTimeScale(float value) = 0;
    virtual void ReadTimingControls(TimingControlInputs* pInputs) = 0;
};

/// Name tables: keys are the holder's own text (a handle's id, a type's or resource's name), compared
/// without regard to case.
template <class V> using NoCaseNameTable = ContainerHashTable<const char*, V, NoCaseHash<const char*>>;

class ResourceSystem
{
public:
    class ResourceTypeResource;

    /// The singleton proxy whose channel is the system-wide event channel.
    class ResourceSystemProxy : public SystemResource
    {
        VQ_DECLARE_RESOURCE_TYPE()
    };

    /// Handles by id and the loaded resources in ascending tick order.
    class ResourceManager
    {
    public:
        void Init(ChannelTree* pTree);
        void Uninit();
        /// One reference for the caller; made when new. The caller holds the system's lock.
        ResourceHandle* GetHandle(const ResourceID& id);
        /// False, adding nothing, when the id already has a resource (asserts).
        bool AddResource(Resource* pResource);
        void RemoveResource(Resource* pResource);
        void OrderTick(Resource* pResource);
        void ReorderTick(Resource* pResource);
        ResourceTickList& GetResourceList() { return m_ResourceList; }

    private:
        friend class ResourceSystem;
        void RemoveFromTickList(Resource* pResource);

        NoCaseNameTable<ResourceHandle*> m_ResourceHash;
        ResourceTickList m_ResourceList;
        ChannelTree* m_pChannelTree = nullptr;
    };

    static ResourceSystem* Instance();

    void Init();
    /// Never reached in a running game; asserts for every resource and handle still alive.
    void Uninit();

    /// Null installs the default host (no engine: time 0, clamp 0.1, always render-safe).
    void SetHost(IResourceSystemHost* pHost);
    IResourceSystemHost* GetHost() const { return m_pHost; }

    /// Bases register before derived types. Asserts on a missing base or a duplicate name.
    void AddResourceType(const char* pName, const char* pBaseName, IResourceSerializer* pSerializer);
    /// Asserts and yields null for an unknown name.
    ResourceType* GetResourceType(const char* pName);
    bool DoesTypeExist(const char* pName);
    /// One reference for the caller; asserts and yields null for an unknown name.
    ResourceHandle* GetTypeHandle(const char* pName);
    Channel* GetResourceTypeChannel(const ResourceType& type);

    /// Null (with an assert) when no serializer answers to the namespace.
    Resource* CreateResource(const char* pNamespace, ObjectSerializer* pSerializer);
    void LoadResource(const char* pNamespace, Resource* pResource, ObjectSerializer* pSerializer);

    // Handles: any thread, under the system's lock.
    /// One reference for the caller; made when the id has none yet.
    ResourceHandle* GetHandle(const ResourceID& id);
    bool DoesHandleExist(const ResourceID& id);
    /// The id's handle or null, without taking a reference: only for checking that a kept address
    /// is still the handle of that id.
    ResourceHandle* FindHandle(const ResourceID& id);
    /// One reference for the caller, or null.
    ResourceHandle* GetHandleByName(const char* pName);
    void IncHandleRefCount(ResourceHandle* pHandle);
    /// The last release with no resource attached frees the handle and its channel; a channel
    /// freed off the main thread is freed by the main thread at the next queue flush.
    void ReleaseHandle(ResourceHandle* pHandle);
    void AddHandleLogger(ResourceHandleList* pList) { m_pHandleLogger = pList; }
    void RemoveHandleLogger() { m_pHandleLogger = nullptr; }

    // Resources: main thread only.
    /// Asserts, adding nothing, when the id already has another resource.
    void AddResource(Resource* pResource);
    /// Whether the resource is the one added under its id.
    bool IsAdded(Resource* pResource);
    /// Only inside the render-safe block.
    void RemoveResource(Resource* pResource);
    /// B ticks after A.
    void CreateDependency(ResourceHandle* pHandleA, ResourceHandle* pHandleB);
    void ReorderTick(Resource* pResource);
    /// Resources of the type (or of derived types too) in tick order, type resources excluded.
    void GetResourceList(ResourceHandleList* pList, const ResourceType& type, bool derivedTypes);
    void GetResourceList(ResourceHandleList* pList);

    // Frame passes, main thread.
    void Tick(float deltaSeconds);
    void PostTick(float deltaSeconds);
    void Resolve();
    void PostResolve();
    void RenderSafeUpdate();
    void FlushChannelQueue();

    /// Counted: pauses nest. "Paused" and "Unpaused" are sent on the edges, before the counter moves.
    void Pause(bool pause);
    bool IsPaused() const { return m_Paused > 0; }
    /// The system-wide channel.
    Channel* GetChannel();
    ChannelTree* GetChannelTree() { return &m_ChannelTree; }

    float GetTimeScale() const { return m_TimeScale; }
    unsigned int GetResourceCount() const
    {
        return static_cast<unsigned int>(m_ResourceManager.m_ResourceList.GetCount());
    }
    unsigned int GetHandleCount();
    /// Moves on at every Init and Uninit, so what was looked up in one run of the system is not
    /// trusted in the next (ResourceTypeCache); 0 before the first Init.
    unsigned GetGeneration() const { return m_Generation.load(std::memory_order_acquire); }
    /// Between Init and Uninit.
    bool IsRunning() const { return (GetGeneration() & 1u) != 0; }

private:
    ResourceSystem();
    void GetInputs();
    void ApplyTimeScale(float scale);
    void FreeHandedOverChannels();
    Resource* GetTypeResource(const char* pName);

    NoCaseNameTable<IResourceSerializer*> m_ResourceSerializerHash;
    NoCaseNameTable<ResourceHandle*> m_ResourceTypeHash;
    NoCaseNameTable<ResourceHandle*> m_ResourceNameLookup;
    ContainerList<ResourceHandle*> m_ResourceOrderedTypes;
    ResourceHandleList* m_pHandleLogger;
    ResourceHandle* m_pProxyResource;
    ResourceManager m_ResourceManager;
    ChannelTree m_ChannelTree;
    Lock m_Lock;
    float m_TimeScale;
    // The last scale applied from any source, so the registry value is re-applied only when it changes.
    float m_LastGlobalTimeScale;
    bool m_SlowMotion;
    bool m_FastForward;
    int m_Paused;
    bool m_TimingControlsActive;
    bool m_StepPaused;

    IResourceSystemHost* m_pHost;
    /// Channels whose handles died off the main thread; guarded by m_Lock.
    ContainerList<Channel*> m_HandedOverChannels;
    ContainerList<ResourceHandle*> m_RenderSafeHandles;
    std::atomic<unsigned> m_Generation{0};
};
