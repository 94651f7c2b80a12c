#pragma once
// Small stand-ins for the systems above the core that the engine's start-up and frame call:
// models, the engine's side of the Flash UI kit and the tools link. Each keeps the names
// its callers use and does the least they rely on
// (a resource in the resource system, counters a test can read); each is replaced by its own
// subsystem when that lands.
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Foundation/Lock.h"
#include "Tools/Engine/Input/InputSystem.h"

#include "Platform/Scaleform/GSystem.h"

class Heap;
class ResourceHandle;

/// A system singleton that joins the resource system under its registered type name.
class StandInSystem : public SystemResource
{
public:
    explicit StandInSystem(const char* pTypeName) : m_pTypeName(pTypeName), m_Added(false) {}
    ResourceType* GetResourceType() const override;
    bool IsAdded() const { return m_Added; }

protected:
    /// Init as a resource named after its type (no name lookup), with these state bits, added.
    void StartResource(u32 stateBits);
    /// Removes and uninitialises it; nothing when it was not started. Inside the render-safe block.
    void StopResource();

private:
    const char* m_pTypeName;
    bool m_Added;
};

/// What the frame calls in the scripting library, which sits above Core: filled by the Lua system's
/// Init, null (nothing to do) until then.
struct ScriptHooks
{
    /// The per-frame Lua garbage-collection step, after PostResolve.
    void (*m_pGarbageCollect)();
};
extern ScriptHooks g_ScriptHooks;

/// A tools-link message being built: values in the order added, numbers big-endian as the game
/// writes its packets. The buffer comes from the current heap; an Add past the capacity asserts and
/// adds nothing.
class NetworkMessage
{
public:
    explicit NetworkMessage(unsigned int capacity);
    ~NetworkMessage();
    NetworkMessage(const NetworkMessage&) = delete;
    NetworkMessage& operator=(const NetworkMessage&) = delete;

    void Clear() { m_Size = 0; }
    void Add(int value);
    void Add(float value);
    void Add(const void* pData, int size);
    const unsigned char* GetData() const { return m_pData; }
    unsigned int GetSize() const { return m_Size; }
    unsigned int GetCapacity() const { return m_Capacity; }

private:
    unsigned char* m_pData;
    unsigned int m_Capacity;
    unsigned int m_Size;
};

class RealtimePreviewSystem : public StandInSystem
{
public:
    static RealtimePreviewSystem* Instance();
    void Init();
    void Tick(float seconds) override {}
    void Uninit() override;

    /// The script debugger's packets. The stand-in has no link: it records each packet's name.
    void SendLuaSync() { Record("Lua_Sync"); }
    void SendLuaError(const char* pFile, int line, const char* pMessage) { Record("Lua_Error"); }
    void SendLuaMalloc(const char* pFile, int line, int size) { Record("Lua_Malloc"); }
    void SendLuaBreakpointHit() { Record("Lua_BreakpointHit"); }
    /// A screenshot bitmap message. Until the link lands nothing is sent: the packet is recorded as
    /// "ScreenShot" and a copy of its bytes kept (heap "Debug") for tests. The caller keeps the message.
    void SendScreenShot(NetworkMessage* pMessage);
    /// Test control: the bytes of the last screenshot message (null: none), and its size.
    const unsigned char* GetLastScreenShot(unsigned int* pSize) const;
    /// Test control: how many packets of that name were sent since the last clear.
    int GetSentCount(const char* pPacketName) const;
    void ClearSent();

private:
    RealtimePreviewSystem() : StandInSystem("RealtimePreviewResource") {}
    void Record(const char* pPacketName);

    enum
    {
        MaxRecorded = 64,
    };
    /// Packet names are the literals above; the oldest go once the record is full.
    const char* m_pSent[MaxRecorded] = {};
    int m_NumSent = 0;
    mutable Lock m_SentLock;
    unsigned char* m_pLastScreenShot = nullptr;
    unsigned int m_LastScreenShotSize = 0;
};

/// The UI kit's system allocator: every kit block comes from the engine heap "UI".
class GSysAllocQN : public GSysAlloc
{
public:
    GSysAllocQN();
    void GetInfo(Info* pInfo) const override;
    void* Alloc(UPInt size, UPInt align) override;
    bool Free(void* pBlock, UPInt size, UPInt align) override;
    UPInt GetFootprint() const override;
    UPInt GetUsedSpace() const override;

private:
    Heap* m_pHeap;
};

class PlatformGFXRendererBase
{
public:
    static int InitDevice() { return 0; }
    static void InitShaders() {}
};

class SWFExternalInterface
{
public:
    static SWFExternalInterface* Instance();
};

class SWFInputMap
{
public:
    static SWFInputMap* Instance();
    /// Deletes the singleton; the next Instance makes a new one.
    static void Delete();
};

/// A resource of a registered type whose class has not landed yet; what a stand-in serializer makes.
class StandInResource : public Resource
{
public:
    explicit StandInResource(const char* pTypeName) : m_pTypeName(pTypeName) {}
    ResourceType* GetResourceType() const override;

private:
    const char* m_pTypeName;
};

/// The static serializer of a registered type whose class has not landed yet; its namespace is the
/// type's own name (assets) or its level-data name (components).
class StandInSerializer : public IResourceSerializer
{
public:
    StandInSerializer(const char* pTypeName, const char* pNamespace) : m_pTypeName(pTypeName), m_pNamespace(pNamespace)
    {
    }
    const char* GetNamespace() override { return m_pNamespace; }
    Resource* Alloc() override;
    void Free(Resource* pResource) override;
    void Serialize(Resource* pResource, ObjectSerializer* pSerializer) override;
    void Deserialize(Resource* pResource, ObjectSerializer* pSerializer) override;

private:
    const char* m_pTypeName;
    const char* m_pNamespace;
};

/// A component of a registered type whose class has not landed yet.
class StandInComponent : public Component
{
public:
    explicit StandInComponent(const char* pTypeName) : m_pTypeName(pTypeName) {}
    const ComponentType& GetComponentType() const override;

private:
    const char* m_pTypeName;
};

/// The static serializer of a component type whose class has not landed yet; its namespace is the
/// level editor's data type.
class StandInComponentSerializer : public IComponentSerializer
{
public:
    StandInComponentSerializer(const char* pTypeName, const char* pNamespace)
        : m_pTypeName(pTypeName), m_pNamespace(pNamespace)
    {
    }
    virtual ~StandInComponentSerializer() {}
    const char* GetNamespace() override { return m_pNamespace; }
    Component* Alloc() override;
    void Free(Component* pComponent) override;
    void Serialize(Component* pComponent, ObjectSerializer* pSerializer) override;
    void Deserialize(Component* pComponent, Resource* pParent, ObjectSerializer* pSerializer) override;

private:
    const char* m_pTypeName;
    const char* m_pNamespace;
};
