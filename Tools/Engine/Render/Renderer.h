#pragma once
// The console renderer one render system owns. It sets up the video output and the graphics
// processor once, and per frame it prepares (SetupFrame: render lock, visibility search, render
// events into twelve stage lists), draws (StartFrame: the stage lists in a fixed order) and presents
// (FinishFrame: waits for the processor and the allowed retrace, copies the picture into the one
// external frame buffer, reads the processor's metrics, releases the render lock). All entry points
// are main-thread only.
#include "Platform/Console/GX/GX.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/Lock.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Render/FogComponent.h"
#include "Tools/Engine/Render/GpuValidate.h"

class Camera;
struct FrameLight;
class RenderTarget;
class Renderable;
class ResourceHandle;
struct ShortRect;

class Renderer
{
public:
    /// The twelve stage lists, drawn in the order of RenderFrame (not of these values).
    enum RenderStage : int
    {
        RenderStage_Invalid = -1,
        RenderStage_Custom1 = 0,
        RenderStage_Opaque = 1,
        RenderStage_Custom2 = 2,
        RenderStage_Transparency = 3,
        RenderStage_Custom3 = 4,
        /// Collected but never drawn.
        RenderStage_PostScreenEffects = 5,
        RenderStage_Custom4 = 6,
        RenderStage_UI = 7,
        RenderStage_Custom5 = 8,
        RenderStage_UIForeground = 9,
        RenderStage_Cursors = 10,
        RenderStage_Custom6 = 11,
        RenderStage_Count = 12,
    };

    /// One draw request: the renderable is called back with the material (null: it brings its own
    /// state). Within a stage events sort by depth.
    struct RenderEventDesc
    {
        RenderEventDesc() : depth(0.0f), pRenderable(nullptr), pMaterial(nullptr) {}
        RenderEventDesc(Renderable* pRenderableIn, ResourceHandle* pMaterialIn, float depthIn)
            : depth(depthIn), pRenderable(pRenderableIn), pMaterial(pMaterialIn)
        {
        }
        float depth;
        Renderable* pRenderable;
        ResourceHandle* pMaterial;
    };

    /// One fog stack entry in the graphics library's terms.
    struct GXFogDesc
    {
        GXFogType gxFogType;
        GXColor gxColor;
        float startDistance;
        float endDistance;
    };

    struct BackColor
    {
        GXColor gxColor;
        int enable;
    };

    /// One debug line; colours are red, green, blue, alpha in 0..1.
    struct Line
    {
        Vector startPos;
        Vector endPos;
        Vector startColor;
        Vector endColor;
    };

    /// The rectangle drawn and copied, in frame-buffer pixels.
    struct RenderRect
    {
        u16 x;
        u16 y;
        u16 width;
        u16 height;
    };

    Renderer();
    ~Renderer();

    /// A stage's exact name ("UI_Foreground" for RenderStage_UIForeground); any other text asserts
    /// and gives RenderStage_Invalid.
    static RenderStage RenderStageFromString(const char* pText);

    /// Lists, video set-up (which may stop the program on an unsupported TV format), default state.
    void Init();
    void Uninit();
    /// Takes the shadow materials and fall-off textures once the engine package is loaded.
    void LoadMaterials();

    /// Takes the render lock and fills the stage lists from what the camera sees. No camera: the
    /// previous frame's camera. `isLastFrame`: the last camera of the picture.
    void SetupFrame(Camera* pCamera, bool isLastFrame);
    void StartFrame(bool isFirstCamera, bool isLastCamera);
    /// `present` false (an inner camera of a picture) copies nothing but still counts the frame and
    /// releases the lock.
    void FinishFrame(bool present);

    /// A stage outside 0 to 11 asserts and the event is dropped.
    void Insert(RenderStage stage, const RenderEventDesc& desc);
    /// Calls every event's renderable with its material, in list order.
    void ProcessRenderList(ContainerList<RenderEventDesc>* pList);
    void ClearRenderLists();
    /// Ascending by depth (descending for the transparency order); depths closer than 0.001 compare
    /// equal and keep no defined order.
    static void SortRenderList(ContainerList<RenderEventDesc>* pList, bool descending);
    const ContainerList<RenderEventDesc>& GetRenderList(RenderStage stage) const { return m_RenderList[stage]; }
    /// With RenderShadowMaps, the top-left corner of the next 128 × 128 shadow-map tile: along a
    /// row, then the start of the next row at 640.
    static void NextShadowMapTile(int* pX, int* pY);

    /// Queues a debug line for this frame's line pass.
    void AddLine(const Line& line) { m_LineList.Add(line); }
    ContainerList<Line>* GetLineList() { return &m_LineList; }
    RenderTarget* GetZTarget() const { return m_pZTarget; }
    RenderTarget* GetRGBTarget() const { return m_pRGBTarget; }

    // Fog.
    /// Converts the description by the frame camera's projection, pushes and applies it.
    void PushFog(const FogComponent::Desc& desc);
    /// Never pops the frame's bottom entry.
    void PopFog();
    /// Takes effect from the next SetupFrame.
    void SetDefaultFog(const FogComponent::Desc& desc) { m_DefaultFog = desc; }
    const FogComponent::Desc& GetDefaultFog() const { return m_DefaultFog; }
    /// Applies the top entry; nothing at all while `DisableFog` is on.
    void SetFog();
    int GetFogStackSize() const { return m_FogStack.GetSize(); }
    const GXFogDesc& GetTopFog() const { return m_FogStack[m_FogStack.GetSize() - 1]; }
    static GXFogType ConvertFogType(FogComponent::Type type, bool orthographic);

    // Colours and lighting settings, from the level's settings entity.
    /// Components times 255, saturated (x, y, z, w as red, green, blue, alpha).
    void SetBackColor(const Vector& color, int enable);
    const BackColor& GetBackColor() const { return m_BackColor; }
    void SetAmbientColor(const Vector& color) { m_AmbientColor = color; }
    const Vector& GetAmbientColor() const { return m_AmbientColor; }
    /// Null is ignored: the previous texture stays.
    void SetGlobalLightingTexture(ResourceHandle* pTexture);
    ResourceHandle* GetGlobalLightingTexture() const { return m_pGlobalLightingTexture; }
    void SetTextureLightDirection(const Vector& direction) { m_TextureLightDirection = direction; }
    const Vector& GetTextureLightDirection() const { return m_TextureLightDirection; }
    void EnableDimming(int enable);

    // Viewport and waits.
    /// Pixel format, copy clear, viewport, scissor and depth scale back to the renderer's own after a
    /// pass drew elsewhere; an inner camera keeps the colour and alpha it drew.
    void RestoreViewport(bool isFirstCamera);
    /// Waits until the processor has drawn everything submitted, telling the watchdog.
    void WaitForGX();
    void PixModeSync();
    /// The display copy's source, scaling, filter and target as a presented frame sets them; the
    /// screens drawn outside the render system copy with it too.
    void PrepareDisplayCopy();
    /// The graphics library's warnings while `ReportErrors` is on: logged as engine warnings.
    static void VerifyCallback(GXWarningLevel level, u32 id, const char* pMessage);

    void SetRect(const ShortRect& rect);
    /// 0, 0 to the frame-buffer width and embedded-buffer height (640 x 456 on every mode).
    void GetBackBufferRect(ShortRect* pRect) const;
    const RenderRect& GetCurrentViewport() const { return m_CurrentViewport; }

    const GXRenderModeObj& GetRenderMode() const { return m_RenderMode; }
    float GetAspectRatio() const { return m_AspectRatio; }
    int GetCurrentFrameNumber() const { return m_CurrentFrameNumber; }
    Camera* GetFrameCamera() const { return m_pFrameCamera; }
    void* GetFrontBuffer() const { return m_pFrontBuffer; }
    /// Main thread only: true while StartFrame draws.
    bool IsFrameRendering() const;
    bool MissedVerticalSync() const { return m_MissedVerticalSync; }
    void SetSwapInterval(int interval) { m_SwapInterval = static_cast<unsigned long>(interval); }
    unsigned long GetSwapInterval() const { return m_SwapInterval; }
    unsigned long GetRetraceTarget() const { return m_RetraceCount; }
    void SetLevelEditorMode(int enable) { m_LevelEditorMode = enable; }
    int GetLevelEditorMode() const { return m_LevelEditorMode; }
    ResourceHandle* GetShadowCasterMaterial() const { return m_pShadowCasterMaterial; }
    ResourceHandle* GetShadowReceiverMaterial() const { return m_pShadowReceiverMaterial; }
    ResourceHandle* GetShadowDepthFalloffTexture() const { return m_pShadowDepthFalloffTexture; }
    ResourceHandle* GetShadowRadialFalloffTexture() const { return m_pShadowRadialFalloffTexture; }
    GpuValidateThread* GetGpuValidateThread() { return &m_GpuValidateThread; }
    /// Only the renderer takes it; exposed so a test can hold it from another thread.
    Lock& GetRenderLock() { return m_RenderLock; }
    /// The FIFO and frame-buffer block, and its size in bytes.
    const void* GetFifoBuffer() const { return m_pFifoBuffer; }
    unsigned long GetExternalFrameBufferSize() const { return m_XfbSize; }

private:
    /// Video mode, picture geometry, FIFO and external frame buffer, initial graphics state and the
    /// first (black) pictures.
    void InitVideo();
    /// No fog (end 6000), back colour opaque black and disabled.
    void ResetDefaults();
    void RenderFrame(bool isFirstCamera, bool isLastCamera);
    /// Sorts and draws one stage when its switch is on.
    void DrawStage(RenderStage stage, bool descending, const char* pTimerName);
    void RenderFrameCursors();
    /// Copies the scene into the colour and depth targets and draws depth of field and the cartoon
    /// outlines over it.
    void RenderPostEffects(bool isFirstCamera);
    /// The fog-off entry: colour zero, no fog, start 0, end the frame camera's far plane.
    FogComponent::Desc ZeroFog() const;
    void ReadMetrics();
    void RenderLogo();
    /// Sends a screenshot when one is requested and the drawing-texture hold is off.
    void ServeScreenShot();
    void ApplyPixelFormat();
    /// Empties every renderable's light container, then gives each light the frame camera sees a
    /// frame light to fill and attach to what it lights.
    void PrepareLights();
    /// Draws each frame light's casters into its shadow map from the light's camera.
    void RenderFrameShadowLights(bool isFirstCamera);
    /// Draws each shadowing frame light's receivers with its shadow projected onto them.
    void RenderFrameShadowReceivers();
    /// Moves the Custom1 events from `from` on into `pOut`, leaving the earlier ones in place.
    void TakeAppendedEvents(int from, ContainerList<RenderEventDesc>* pOut);

    FogComponent::Desc m_DefaultFog;
    GXRenderModeObj m_RenderMode;
    GpuValidateThread m_GpuValidateThread;
    ContainerList<RenderEventDesc> m_RenderList[RenderStage_Count];
    ContainerList<GXFogDesc> m_FogStack;
    ContainerList<Line> m_LineList;
    /// The frame lights of the frame being prepared or drawn, and every record made so far (owned,
    /// reused from frame to frame).
    ContainerList<FrameLight*> m_FrameLightList;
    ContainerList<FrameLight*> m_FrameLightRecords;
    BackColor m_BackColor;
    Vector m_AmbientColor;
    ResourceHandle* m_pGlobalLightingTexture;
    RenderRect m_CurrentViewport;
    int m_CurrentFrameNumber;
    float m_AspectRatio;
    RenderTarget* m_pZTarget;
    RenderTarget* m_pRGBTarget;
    void* m_pFifoBuffer;
    void* m_pFrontBuffer;
    unsigned long m_XfbSize;
    unsigned long m_RetraceCount;
    bool m_MissedVerticalSync;
    unsigned long m_SwapInterval;
    ResourceHandle* m_pShadowCasterMaterial;
    ResourceHandle* m_pShadowReceiverMaterial;
    ResourceHandle* m_pShadowDepthFalloffTexture;
    ResourceHandle* m_pShadowRadialFalloffTexture;
    int m_LevelEditorMode;
    Camera* m_pFrameCamera;
    bool m_FrameRendering;
    Lock m_RenderLock;
    /// Times SetupFrame took the render lock since the last FinishFrame: FinishFrame releases
    /// exactly these.
    int m_RenderLockCount;
    int m_LastGamma;
    int m_LastDimming;
    Vector m_TextureLightDirection;
    bool m_Initialised;
};
