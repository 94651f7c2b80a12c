#pragma once
// Small stand-ins for the systems above the core that the engine's start-up and frame call:
// the home-button menu, rendering, models, effects, the Flash UI kit and the tools link. Each keeps the names its callers use and does the least they rely on
// (a resource in the resource system, counters a test can read); each is replaced by its own
// subsystem when that lands.
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Foundation/Lock.h"
#include "Tools/Engine/Render/Viewport.h"
#include "Tools/Engine/Input/InputSystem.h"

class Camera;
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

/// The console's home-button menu. The stand-in opens only through its test control.
class WiiHBMManager
{
public:
    static bool IsHBMActive();
    /// True while the menu is active; its first pass pauses all sound.
    static bool CanHBMActivate();
    /// One frame of the menu; false once it has closed, with sound as it was before it opened.
    static bool TickHBM(float deltaSeconds);
    /// Test control: opens the menu for this many menu frames (0 closes it).
    static void TestOpen(int frames);
    static unsigned int TestGetTickCount();

private:
    static void CloseHBM();
};

class Renderer
{
public:
    bool MissedVerticalSync() const { return m_MissedVerticalSync; }
    void SetSwapInterval(int interval) { m_SwapInterval = interval; }
    int GetSwapInterval() const { return m_SwapInterval; }
    void SetRect(const ShortRect& rect) { m_Rect = rect; }
    /// 640 x 456 on every video mode.
    void GetBackBufferRect(ShortRect* pRect) const;
    /// Frames finished so far.
    int GetCurrentFrameNumber() const { return m_CurrentFrameNumber; }
    void FinishFrame() { ++m_CurrentFrameNumber; }
    void SetLevelEditorMode(int enable) { m_LevelEditorMode = enable; }
    int GetLevelEditorMode() const { return m_LevelEditorMode; }
    void LoadMaterials() {}
    /// Width over height of the TV picture: 16:9 when the console is set to wide screen, else 4:3.
    float GetAspectRatio() const;
    /// Test control.
    void TestSetMissedVerticalSync(bool missed) { m_MissedVerticalSync = missed; }

private:
    bool m_MissedVerticalSync = false;
    int m_SwapInterval = 1;
    ShortRect m_Rect = {0, 0, 0, 0};
    int m_CurrentFrameNumber = 0;
    int m_LevelEditorMode = 0;
};

class RenderSystem : public StandInSystem
{
public:
    static RenderSystem* Instance();
    static void SetActiveRenderSystem(RenderSystem* pRenderSystem);
    virtual Renderer* GetRenderer() { return &m_Renderer; }
    /// Creates a viewport over the whole window; a name in use asserts and the new one replaces it.
    /// Null when the stand-in's table of 4 is full.
    virtual IViewport* AddViewport(const char* pName);
    /// Uninitialises and deletes it; an unknown name does nothing.
    virtual void RemoveViewport(const char* pName);
    virtual IViewport* GetViewport(const char* pName);
    /// Appends every viewport, in the order added, up to `capacity`.
    virtual void GetViewports(IViewport** ppViewports, int* pCount, int capacity);
    virtual void SetupFrame(Camera* pCamera, bool flag);
    virtual void StartFrame();
    /// Ends a started frame by waiting for the next retrace, as presenting it will.
    virtual void FinishFrame();
    void Uninit() override;
    bool IsFrameRendering() const { return m_FrameRendering; }
    unsigned int GetStartedFrameCount() const { return m_StartedFrames; }
    /// Frames set up, and those of them set up with the camera of the first viewport.
    unsigned int GetSetupFrameCount() const { return m_SetupFrames; }
    unsigned int GetViewportFrameCount() const { return m_ViewportFrames; }
    /// The camera of the frame set up last (null: none given).
    Camera* GetFrameCamera() const { return m_pFrameCamera; }

protected:
    explicit RenderSystem(const char* pTypeName) : StandInSystem(pTypeName) {}
    enum
    {
        MAX_VIEWPORTS = 4,
    };
    Renderer m_Renderer;
    bool m_FrameRendering = false;
    bool m_FrameSetUp = false;
    unsigned int m_StartedFrames = 0;
    unsigned int m_SetupFrames = 0;
    unsigned int m_ViewportFrames = 0;
    Camera* m_pFrameCamera = nullptr;
    /// The viewport whose camera framed a picture last.
    char m_FramingViewport[37] = {};
    Viewport* m_pViewports[MAX_VIEWPORTS] = {};
    int m_NumViewports = 0;
};

class DefaultRenderSystem : public RenderSystem
{
public:
    DefaultRenderSystem() : RenderSystem("DefaultRenderSystem") {}
    void Init();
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
