#pragma once
// Small stand-ins for the systems above the core that the engine's start-up and frame call:
// physics, input and the home-button menu, models, scripting, audio, effects, the Flash
// UI kit and the tools link. Each keeps the names its callers use and does the least they rely on
// (a resource in the resource system, counters a test can read); each is replaced by its own
// subsystem when that lands.
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Foundation/Lock.h"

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

class PhysicsSystem : public StandInSystem
{
public:
    static PhysicsSystem* Instance();
    void Init();
    void InitWorld();
    void StartPhysics() {}
    /// Steps the world for the engine's frame time at the fixed step (0.04 s on PAL, 0.0333667 s
    /// otherwise): whole steps while a step plus 1/120 s remains, then one with the remainder.
    void FinishPhysics();
    void UninitWorld() { m_WorldCreated = false; }
    void Uninit() override;
    /// Steps the frame of `deltaSeconds` makes; the last may be shorter.
    static int CountSteps(float deltaSeconds, bool isPAL);
    unsigned int GetStepCount() const { return m_StepCount; }

private:
    PhysicsSystem() : StandInSystem("PhysicsSystem"), m_WorldCreated(false), m_StepCount(0) {}
    bool m_WorldCreated;
    unsigned int m_StepCount;
};

class InputSystem : public StandInSystem
{
public:
    static InputSystem* Instance();
    void Init();
    void Tick(float deltaSeconds) override;
    void Uninit() override;
    unsigned int GetTickCount() const { return m_TickCount; }

private:
    InputSystem() : StandInSystem("InputSystem"), m_TickCount(0) {}
    unsigned int m_TickCount;
};

/// The console's home-button menu. The stand-in opens only through its test control.
class WiiHBMManager
{
public:
    static bool IsHBMActive();
    /// True while the menu is active.
    static bool CanHBMActivate();
    /// One frame of the menu; false once it has closed.
    static bool TickHBM(float deltaSeconds);
    /// Test control: opens the menu for this many menu frames (0 closes it).
    static void TestOpen(int frames);
    static unsigned int TestGetTickCount();
};

class ShaderAsset
{
public:
    static void MapGlobalRegisters() {}
};

/// What the frame calls in the scripting library, which sits above Core: filled by the Lua system's
/// Init, null (nothing to do) until then.
struct ScriptHooks
{
    /// The per-frame Lua garbage-collection step, after PostResolve.
    void (*m_pGarbageCollect)();
};
extern ScriptHooks g_ScriptHooks;

class SoundSystem : public StandInSystem
{
public:
    struct PlayingStreamRecord
    {
        const char* resourceId;
        /// Play position and length in milliseconds, as the audio kit's channel and sound give them.
        unsigned int position;
        unsigned int length;
    };
    struct StreamingStartRecord
    {
        const char* resourceId;
    };

    static SoundSystem* Instance();
    void Init(int maxChannels, int maxVirtualVoices, int maxEvents, bool flag);
    void Tick(float deltaSeconds) override { ++m_TickCount; }
    bool GetStreamingSound(const char* resourceId, PlayingStreamRecord* pRecord);
    bool GetStreamingSound(const char* resourceId, StreamingStartRecord* pRecord);
    void Uninit() override;
    unsigned int GetTickCount() const { return m_TickCount; }

    /// Test control: the one stream the stand-in knows. Playing wins over pending.
    void TestSetStream(const char* resourceId, bool playing, bool pending, unsigned int positionMs,
                       unsigned int lengthMs);

private:
    SoundSystem() : StandInSystem("SoundSystem") {}
    unsigned int m_TickCount = 0;
    const char* m_pStreamId = nullptr;
    bool m_Playing = false;
    bool m_Pending = false;
    unsigned int m_Position = 0;
    unsigned int m_Length = 0;
};

namespace Effects
{
class EffectsSystem : public StandInSystem
{
public:
    static EffectsSystem* Instance();
    void Init();
    void Uninit() override;

private:
    EffectsSystem() : StandInSystem("EffectsSystem") {}
};
} // namespace Effects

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
};

/// The UI kit's system allocator over the heap "UI".
class GSysAllocQN
{
};

struct GMemoryHeapDesc
{
    unsigned int Flags;
    unsigned int MinAlign;
    unsigned int Granularity;
    unsigned int Reserve;
    unsigned int Threshold;
    unsigned int Limit;
    unsigned int HeapId;
};

class GSystem
{
public:
    static void Init(const GMemoryHeapDesc& desc, GSysAllocQN* pAllocator);
    static void Destroy();
    static bool IsStarted();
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

class KeyMappings
{
public:
    static KeyMappings* Instance();
    /// Loads a key-binding file from the disc; a missing or damaged file asserts and binds nothing.
    bool LoadFromFile(const char* pFileName);
    int GetNumBindings() const { return m_NumBindings; }

private:
    int m_NumBindings = 0;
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

/// An asset of a registered type whose class has not landed yet: the databases load only assets.
class StandInAsset : public Asset
{
public:
    explicit StandInAsset(const char* pTypeName) : m_pTypeName(pTypeName) {}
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
