/*
 * Builds and tears down the renderer's lasting state and supplies the queueing, fog and viewport
 * steps that frame drawing is made of. Init creates the lists, video output, shaders, scene copies
 * and frame camera in that order; Uninit ends the watchdog first and frees the frame buffer memory
 * last. Draw requests enter through Insert, are ordered by SortRenderList and called back by
 * ProcessRenderList. PushFog and PopFog change a stack whose top SetFog writes to the graphics
 * processor, using the frame camera's projection and clip planes and the viewport width.
 */
#include "Tools/Engine/Render/Renderer.h"

#include "Tools/Engine/Render/FrameLight.h"

#include "Platform/Console/GX/VI.h"
#include "Platform/Console/OSFastCast.h"
#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/IViewport.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerTimer.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Render/CartoonOutlining.h"
#include "Tools/Engine/Render/DepthOfField.h"
#include "Tools/Engine/Render/GXUtility.h"
#include "Tools/Engine/Render/RenderTarget.h"
#include "Tools/Engine/Render/Renderable.h"
#include "Tools/Engine/Render/WiiCamera.h"
#include "Tools/Engine/Render/WiiShaderManager.h"

#include <cstring>
#include <initializer_list>

namespace
{
RegistryBool s_DisableFog("Renderer", "DisableFog", false);
RegistryBool s_EnableDimming("Renderer", "EnableDimming", false);

// Initial capacities of the stage lists; each grows by half its capacity when full.
const int kStageCapacity[Renderer::RenderStage_Count] = {64, 512, 64, 64, 64, 16, 16, 64, 16, 16, 16, 16};

// Sort callback: a negative result puts the first event earlier. Depths 5.0 and 4.0 give 1000, so
// the event at 4.0 is drawn first.
int CompareAscending(const void* pA, const void* pB)
{
    const Renderer::RenderEventDesc* a = static_cast<const Renderer::RenderEventDesc*>(pA);
    const Renderer::RenderEventDesc* b = static_cast<const Renderer::RenderEventDesc*>(pB);
    // Truncated towards zero: depths closer than 0.001 compare equal.
    return static_cast<int>(1000.0f * (a->depth - b->depth));
}

// Swapping the arguments turns the order round and keeps the same tolerance: 5.0 against 4.0 now
// gives -1000, so 5.0 comes first.
int CompareDescending(const void* pA, const void* pB)
{
    return CompareAscending(pB, pA);
}

void ReleaseHandle(ResourceHandle** ppHandle)
{
    if (*ppHandle)
        ResourceSystem::Instance()->ReleaseHandle(*ppHandle);
    *ppHandle = nullptr;
}
} // namespace

// The zeroed render mode matters: a width or height of 0 makes GetBackBufferRect and Init fall
// back to 640 x 456. The frame camera stays null until Init, which PushFog and SetFog test for.
Renderer::Renderer()
    : m_RenderMode(), m_pGlobalLightingTexture(nullptr), m_CurrentViewport{0, 0, 640, 456}, m_CurrentFrameNumber(0),
      m_AspectRatio(16.0f / 9.0f), m_pZTarget(nullptr), m_pRGBTarget(nullptr), m_pFifoBuffer(nullptr),
      m_pFrontBuffer(nullptr), m_XfbSize(0), m_RetraceCount(0), m_MissedVerticalSync(false), m_SwapInterval(1),
      m_pShadowCasterMaterial(nullptr), m_pShadowReceiverMaterial(nullptr), m_pShadowDepthFalloffTexture(nullptr),
      m_pShadowRadialFalloffTexture(nullptr), m_LevelEditorMode(0), m_pFrameCamera(nullptr), m_FrameRendering(false),
      m_RenderLockCount(0), m_LastGamma(10), m_LastDimming(-1), m_TextureLightDirection(Math::ZeroVector),
      m_Initialised(false)
{
    ResetDefaults();
}

void Renderer::ResetDefaults()
{
    m_DefaultFog.color = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    m_DefaultFog.type = FogComponent::Type_None;
    m_DefaultFog.startDistance = 0.0f;
    m_DefaultFog.endDistance = 6000.0f;
    m_BackColor.gxColor = GXColor{0, 0, 0, 255};
    m_BackColor.enable = 0;
}

Renderer::~Renderer()
{
    if (m_Initialised)
        Uninit();
}

void Renderer::Init()
{
    AllocationScope scope("Engine", "Renderer::Init");
    for (int stage = 0; stage < RenderStage_Count; ++stage)
        m_RenderList[stage].Init(kStageCapacity[stage]);
    m_FogStack.Init(8);
    m_LineList.Init(16);
    m_FrameLightList.Init(8);
    m_FrameLightRecords.Init(8);
    m_LevelEditorMode = 0;
    m_FrameRendering = false;

    InitVideo();
    // Before the first material loads: each resolves its shader by name.
    WiiShaderManager::Instance()->Initialize();

    // The copies of the scene the post effects read.
    u16 width = m_RenderMode.fbWidth ? m_RenderMode.fbWidth : 640;
    u16 height = m_RenderMode.efbHeight ? m_RenderMode.efbHeight : 456;
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pZTarget = new RenderTarget;
    m_pZTarget->Init(width, height, width, height, 0, 0, RenderTarget::Depth24Bit, 0, "ZTarget");
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pRGBTarget = new RenderTarget;
    m_pRGBTarget->Init(width, height, width, height, 0, 0, RenderTarget::Rgba32Bit, 0, "RGBTarget");
    DepthOfField::Instance()->Init();
    CartoonOutlining::Init();

    ResetDefaults();
    VQSetMemoryInfo(__FILE__, __LINE__);
    // The renderer's own camera: SetupFrame copies the caller's into it, so the shadow and cursor
    // passes can overwrite it without changing the caller's.
    m_pFrameCamera = new Camera;
    SetBackColor(Vector(0.5294118f, 0.8078431f, 0.9803922f, 1.0f), 1);
    SetAmbientColor(Vector(0.0f, 0.0f, 0.0f, 1.0f));
    m_LastGamma = 10;
    // Remembers what the video interface was told, so SetupFrame calls it again only when the
    // setting changes.
    m_LastDimming = s_EnableDimming ? 1 : 0;
    EnableDimming(m_LastDimming);
    ShortRect rect;
    GetBackBufferRect(&rect);
    SetRect(rect);
    m_TextureLightDirection = Math::ZeroVector;
    m_Initialised = true;
}

void Renderer::Uninit()
{
    if (!m_Initialised)
        return;
    // The watchdog's table goes only once its run has ended.
    m_GpuValidateThread.Shutdown(true);
    m_GpuValidateThread.FreeTable();
    DepthOfField::Instance()->Uninit();
    CartoonOutlining::Uninit();
    ReleaseHandle(&m_pShadowCasterMaterial);
    ReleaseHandle(&m_pShadowReceiverMaterial);
    ReleaseHandle(&m_pShadowDepthFalloffTexture);
    ReleaseHandle(&m_pShadowRadialFalloffTexture);
    for (RenderTarget** ppTarget : {&m_pZTarget, &m_pRGBTarget})
    {
        if (*ppTarget)
            (*ppTarget)->Uninit();
        delete *ppTarget;
        *ppTarget = nullptr;
    }
    delete m_pFrameCamera;
    m_pFrameCamera = nullptr;
    VISetGamma(10);
    m_LastGamma = 10;
    // A frame set up but never finished must not keep the lock past the renderer.
    while (m_RenderLockCount > 0)
    {
        m_RenderLock.Release();
        --m_RenderLockCount;
    }
    for (int stage = 0; stage < RenderStage_Count; ++stage)
        m_RenderList[stage].UnInit();
    m_FogStack.UnInit();
    m_LineList.UnInit();
    // The records are owned here; m_FrameLightList holds pointers to the same objects, so only its
    // storage is released.
    for (int i = 0; i < m_FrameLightRecords.GetSize(); ++i)
        delete m_FrameLightRecords[i];
    m_FrameLightRecords.UnInit();
    m_FrameLightList.UnInit();
    // The video interface may still show the frame buffer: black it out before the memory goes.
    VISetBlack(TRUE);
    VISetNextFrameBuffer(nullptr);
    VIFlush();
    // One block holds both the FIFO and the frame buffer, so the front buffer pointer is dropped
    // without a free of its own.
    VQfree(m_pFifoBuffer);
    m_pFifoBuffer = nullptr;
    m_pFrontBuffer = nullptr;
    m_Initialised = false;
}

// Releases the four handles it holds before taking new ones, so a repeated call does not pile up
// references.
void Renderer::LoadMaterials()
{
    ResourceSystem* pResources = ResourceSystem::Instance();
    ReleaseHandle(&m_pShadowCasterMaterial);
    ReleaseHandle(&m_pShadowReceiverMaterial);
    ReleaseHandle(&m_pShadowDepthFalloffTexture);
    ReleaseHandle(&m_pShadowRadialFalloffTexture);
    m_pShadowCasterMaterial = pResources->GetHandle(ResourceID("ShadowCaster.material"));
    m_pShadowReceiverMaterial = pResources->GetHandle(ResourceID("ShadowReceiver.material"));
    m_pShadowDepthFalloffTexture = pResources->GetHandle(ResourceID("Falloff2x2.texture"));
    m_pShadowRadialFalloffTexture = pResources->GetHandle(ResourceID("RadialFalloff.texture"));
}

// Compares with the table entries in turn, and case counts. The text "Invalid" is itself an entry
// and returns RenderStage_Invalid without the assert; null fails every comparison and reaches the
// assert as an empty string.
Renderer::RenderStage Renderer::RenderStageFromString(const char* pText)
{
    static const struct
    {
        const char* pName;
        RenderStage stage;
    } kStages[] = {
        {"Invalid", RenderStage_Invalid},
        {"Custom1", RenderStage_Custom1},
        {"Opaque", RenderStage_Opaque},
        {"Custom2", RenderStage_Custom2},
        {"Transparency", RenderStage_Transparency},
        {"Custom3", RenderStage_Custom3},
        {"PostScreenEffects", RenderStage_PostScreenEffects},
        {"Custom4", RenderStage_Custom4},
        {"UI", RenderStage_UI},
        {"Custom5", RenderStage_Custom5},
        {"UI_Foreground", RenderStage_UIForeground},
        {"Cursors", RenderStage_Cursors},
        {"Custom6", RenderStage_Custom6},
    };
    for (const auto& entry : kStages)
        if (pText && std::strcmp(entry.pName, pText) == 0)
            return entry.stage;
    VQASSERT(FALSE, "Invalid RenderStage: %s", pText ? pText : "");
    return RenderStage_Invalid;
}

// The range test is repeated after the assert so that the event is dropped if execution continues:
// RenderStage_Invalid is -1 and would index before the first list.
void Renderer::Insert(RenderStage stage, const RenderEventDesc& desc)
{
    bool valid = stage >= 0 && stage < RenderStage_Count;
    VQASSERT(valid, "Renderer::Insert - render stage %d is not one of the twelve stages", static_cast<int>(stage));
    if (valid)
        m_RenderList[stage].Add(desc);
}

// Leaves the events in the list, so the caller decides when to clear it. The size is read anew on
// each turn, so an event that a callback appends to this same list is drawn in this pass too.
void Renderer::ProcessRenderList(ContainerList<RenderEventDesc>* pList)
{
    for (int i = 0; i < pList->GetSize(); ++i)
    {
        const RenderEventDesc& desc = (*pList)[i];
        desc.pRenderable->PerformRenderEvent(desc.pMaterial);
    }
}

void Renderer::ClearRenderLists()
{
    for (int stage = 0; stage < RenderStage_Count; ++stage)
        m_RenderList[stage].Clear();
}

void Renderer::SortRenderList(ContainerList<RenderEventDesc>* pList, bool descending)
{
    if (pList->GetSize() > 1)
        pList->Sort(descending ? CompareDescending : CompareAscending);
}

// Depth is distributed differently under the two projections, so each curve has a perspective and
// an orthographic form. Type_None and unknown values end in GX_FOG_NONE.
GXFogType Renderer::ConvertFogType(FogComponent::Type type, bool orthographic)
{
    switch (type)
    {
    case FogComponent::Type_Linear:
        return orthographic ? GX_FOG_ORTHO_LIN : GX_FOG_PERSP_LIN;
    case FogComponent::Type_Exponential:
        return orthographic ? GX_FOG_ORTHO_EXP : GX_FOG_PERSP_EXP;
    case FogComponent::Type_ExponentialSquared:
        return orthographic ? GX_FOG_ORTHO_EXP2 : GX_FOG_PERSP_EXP2;
    case FogComponent::Type_InverseExponential:
        return orthographic ? GX_FOG_ORTHO_REVEXP : GX_FOG_PERSP_REVEXP;
    case FogComponent::Type_InverseExponentialSquared:
        return orthographic ? GX_FOG_ORTHO_REVEXP2 : GX_FOG_PERSP_REVEXP2;
    default:
        return GX_FOG_NONE;
    }
}

// The type is converted at the moment of the push, so the frame camera must already hold the view
// to be drawn; without a frame camera, perspective is assumed. SetupFrame and the cursor pass both
// copy their camera first.
void Renderer::PushFog(const FogComponent::Desc& desc)
{
    ProfilerTimer_Scope timer("PushFog");
    GXFogDesc fog;
    GXUtility::GXColorFromVector(&fog.gxColor, desc.color);
    fog.startDistance = desc.startDistance;
    fog.endDistance = desc.endDistance;
    fog.gxFogType = ConvertFogType(desc.type, m_pFrameCamera && m_pFrameCamera->IsOrthographic());
    m_FogStack.Add(fog);
    SetFog();
}

// Removes the top entry and applies the one below: with two entries, index 1 goes and index 0 is
// written to the processor again. With one entry or none, nothing changes.
void Renderer::PopFog()
{
    // The frame's bottom entry stays: pushes and pops balance within each pass.
    VQASSERT(m_FogStack.GetSize() > 1, "Renderer::PopFog - popping the frame's default fog");
    if (m_FogStack.GetSize() <= 1)
        return;
    m_FogStack.Remove(m_FogStack.GetSize() - 1);
    SetFog();
}

// Must run with the frame camera and viewport in place, since both shape the values written. The
// empty-stack test is needed because GetTopFog would index -1.
void Renderer::SetFog()
{
    if (s_DisableFog || m_FogStack.GetSize() == 0 || !m_pFrameCamera)
        return;
    const GXFogDesc& top = GetTopFog();
    Matrix4x4 projection;
    WiiCamera::GetWiiGPUProjectionMatrix(*m_pFrameCamera, &projection);
    float nearPlane = m_pFrameCamera->GetNearClipPlane();
    float farPlane = m_pFrameCamera->GetFarClipPlane();
    GXFogAdjTable table;
    GXInitFogAdjTable(&table, m_CurrentViewport.width, projection.matrix);
    // The range adjustment evens out the fog towards the sides of the screen, measured from the
    // viewport's centre column: 320 for a width of 640.
    GXSetFogRangeAdj(TRUE, static_cast<u16>(m_CurrentViewport.width / 2), &table);
    // A far plane not beyond the near one would divide by zero in the fog's range.
    float fogFar = nearPlane >= farPlane ? nearPlane + 0.1f : farPlane;
    GXSetFog(top.gxFogType, top.startDistance, top.endDistance, nearPlane, fogFar, top.gxColor);
}

void Renderer::SetBackColor(const Vector& color, int enable)
{
    GXUtility::GXColorFromVector(&m_BackColor.gxColor, color);
    m_BackColor.enable = enable;
}

// Stores the bare pointer and takes no reference here, so the handle must outlive its use by the
// renderer.
void Renderer::SetGlobalLightingTexture(ResourceHandle* pTexture)
{
    if (pTexture)
        m_pGlobalLightingTexture = pTexture;
}

// Does not touch m_LastDimming: a direct call lasts until the EnableDimming setting next changes,
// when SetupFrame applies the setting.
void Renderer::EnableDimming(int enable)
{
    VIEnableDimming(enable ? TRUE : FALSE);
}

// Antialiasing needs the format with 16-bit colour and depth, which has no alpha; object ids
// therefore exist only in the other branch.
void Renderer::ApplyPixelFormat()
{
    if (m_RenderMode.aa)
        GXSetPixelFmt(GX_PF_RGB565_Z16, GX_ZC_LINEAR);
    else
    {
        GXSetDither(TRUE);
        // The alpha channel carries the object ids the outline pass reads.
        GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    }
}

void Renderer::RestoreViewport(bool isFirstCamera)
{
    ProfilerTimer_Scope timer("RestoreViewport");
    ApplyPixelFormat();
    if (!isFirstCamera)
    {
        GXSetColorUpdate(FALSE);
        GXSetAlphaUpdate(FALSE);
    }
    // Later copies that clear leave black, alpha 0 and the largest 24-bit depth, 0xFFFFFF, which
    // is the far value.
    GXSetCopyClear(GXColor{0, 0, 0, 0}, 0xFFFFFF);
    if (!isFirstCamera)
    {
        GXSetColorUpdate(TRUE);
        GXSetAlphaUpdate(TRUE);
    }
    const RenderRect& r = m_CurrentViewport;
    // When single fields are rendered, the viewport shifts by half a line between fields so that
    // two of them interlace into one picture.
    if (m_RenderMode.field_rendering)
        GXSetViewportJitter(r.x, r.y, r.width, r.height, 0.0f, 1.0f, VIGetNextField());
    else
        GXSetViewport(r.x, r.y, r.width, r.height, 0.0f, 1.0f);
    GXSetScissor(r.x, r.y, r.width, r.height);
    GXSetScissorBoxOffset(0, 0);
    GXSetZScaleOffset(1.0f, 0.0f);
    GXSetFieldMode(m_RenderMode.field_rendering, m_RenderMode.xfbHeight < m_RenderMode.viHeight ? TRUE : FALSE);
}

// GXDrawDone blocks until the processor has worked through the FIFO. The flag around it tells the
// watchdog that the main thread is in this wait.
void Renderer::WaitForGX()
{
    m_GpuValidateThread.SetMainThreadWaiting(true);
    GXDrawDone();
    m_GpuValidateThread.SetMainThreadWaiting(false);
}

void Renderer::PixModeSync()
{
    GXPixModeSync();
}

void Renderer::VerifyCallback(GXWarningLevel, u32 id, const char* pMessage)
{
    StatusPrintf(SU_Engine, SI_Warning, "id: %d, %s\n", static_cast<int>(id), pMessage ? pMessage : "");
}

// Expects right and bottom not to be less than left and top, since the differences are cut to
// unsigned 16 bits: -1 would become 65535.
void Renderer::SetRect(const ShortRect& rect)
{
    m_CurrentViewport.x = static_cast<u16>(rect.m_Left);
    m_CurrentViewport.y = static_cast<u16>(rect.m_Top);
    m_CurrentViewport.width = static_cast<u16>(rect.m_Right - rect.m_Left);
    m_CurrentViewport.height = static_cast<u16>(rect.m_Bottom - rect.m_Top);
}

void Renderer::GetBackBufferRect(ShortRect* pRect) const
{
    pRect->m_Top = 0;
    pRect->m_Left = 0;
    // Before the video set-up the geometry is the one every mode ends up with.
    pRect->m_Right = static_cast<s16>(m_RenderMode.fbWidth ? m_RenderMode.fbWidth : 640);
    pRect->m_Bottom = static_cast<s16>(m_RenderMode.efbHeight ? m_RenderMode.efbHeight : 456);
}

bool Renderer::IsFrameRendering() const
{
    VQASSERT(Thread::IsMainThread(), "This function can only be called on the main thread");
    return m_FrameRendering;
}
