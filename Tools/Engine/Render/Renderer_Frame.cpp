/*
 * Draws one camera's view through three calls made in order: SetupFrame takes the render lock,
 * copies the camera, and refills the stage lists and frame lights; StartFrame draws them;
 * FinishFrame presents if asked and gives the lock back. RenderFrame fixes the pass order, from
 * shadow maps through the scene stages and post effects to the interface and cursors. The passes
 * share m_pFrameCamera and the fog stack, so the shadow and cursor passes save the camera and
 * restore it. Shadow events travel through the Custom1 list on their way to each frame light.
 */
#include "Platform/Console/GX/VI.h"
#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/PerfEvents.h"
#include "Tools/Engine/Render/PerfGraph.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerCounter.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/ProfilerTimer.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "Tools/Engine/Render/CartoonOutlining.h"
#include "Tools/Engine/Render/DepthOfField.h"
#include "Tools/Engine/Render/FrameLight.h"
#include "Tools/Engine/Render/GXUtility.h"
#include "Tools/Engine/Render/LightComponent.h"
#include "Tools/Engine/Render/LightContainer.h"
#include "Tools/Engine/Render/RenderHooks.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/RenderTarget.h"
#include "Tools/Engine/Render/Renderable.h"
#include "Tools/Engine/Render/RenderableSearch.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/Render/WiiShadowShaders.h"

#include <cstdio>

namespace
{
RegistryInt s_GammaCorrection("Renderer", "GammaCorrection", 10);
RegistryBool s_EnableDimming("Renderer", "EnableDimming", false);
RegistryBool s_ReportErrors("Renderer", "ReportErrors", false);
RegistryBool s_DrawBoundingBox("Renderer", "DrawBoundingBox", false);
RegistryBool s_DebugGpuHangs("Renderer", "DebugGpuHangs", false);
// These numbers are cast straight to the graphics library's counter enumerations, so a setting
// must be one of their values. A change is picked up by the next ReadMetrics and shows in the
// reading after it.
RegistryInt s_MetricCounter0("Renderer", "Metric_Counter0", 11);
RegistryInt s_MetricCounter1("Renderer", "Metric_Counter1", 0);
RegistryInt s_MetricVCache("Renderer", "Metric_VCache", 15);

// The stage switches; the post-screen-effects stage has none (never drawn).
RegistryBool s_Custom1("Renderer", "RenderStage_Custom1", true);
RegistryBool s_Opaque("Renderer", "RenderStage_Opaque", true);
RegistryBool s_Custom2("Renderer", "RenderStage_Custom2", true);
RegistryBool s_Transparency("Renderer", "RenderStage_Transparency", true);
RegistryBool s_Custom3("Renderer", "RenderStage_Custom3", true);
RegistryBool s_Custom4("Renderer", "RenderStage_Custom4", true);
RegistryBool s_UI("Renderer", "RenderStage_UI", true);
RegistryBool s_Custom5("Renderer", "RenderStage_Custom5", true);
RegistryBool s_UIForeground("Renderer", "RenderStage_UIForeground", true);
RegistryBool s_Cursors("Renderer", "RenderStage_Cursors", true);
RegistryBool s_Custom6("Renderer", "RenderStage_Custom6", true);
// Indexed by RenderStage, so the order must follow the enumeration; the null stands at index 5,
// RenderStage_PostScreenEffects.
RegistryBool* const kStageSwitches[Renderer::RenderStage_Count] = {
    &s_Custom1, &s_Opaque, &s_Custom2, &s_Transparency, &s_Custom3, nullptr,
    &s_Custom4, &s_UI,     &s_Custom5, &s_UIForeground, &s_Cursors, &s_Custom6,
};

bool StageEnabled(Renderer::RenderStage stage)
{
    return kStageSwitches[stage] && kStageSwitches[stage]->GetValue();
}

RegistryBool s_ShadowLights("Renderer", "RenderStage_ShadowLights", true);
RegistryBool s_RenderShadowMaps("Renderer", "RenderShadowMaps", false);
/// Each shadow map shown on screen with RenderShadowMaps.
const int kShadowMapTileSize = 128;
RegistryBool s_RenderLines("Renderer", "RenderStage_RenderLines", true);
RegistryBool s_PostEffects("Renderer", "RenderStage_PostEffects", true);
RegistryBool s_ScreenShot("Renderer", "ScreenShot", false);
RegistryBool s_ScreenShotTablet("Renderer", "ScreenShotTablet", false);
RegistryBool s_ScreenShotDrawingTextureHack("Renderer", "ScreenShotDrawingTextureHack", false);
RegistryBool s_ShowLogo("Game", "ShowLogo", false);
RegistryString s_LocalizationLanguage("Game", "LocalizationLanguage", "US");

/// Each visible renderable refreshes its render matrix and appends its events.
class SceneSearchResult : public RenderableSearchResult
{
public:
    void ProcessResult(Renderable* pRenderable, int) override
    {
        pRenderable->CopyToRenderMatrix();
        pRenderable->SetupRenderEvent();
        if (s_DrawBoundingBox)
            pRenderable->DrawBoundingBoxes();
    }
};

void SetCounter(const char* pName, u32 value)
{
    ProfilerCounter::GetCounter(pName)->SetValue(static_cast<unsigned int>(value));
}
} // namespace

// Needs a frame camera, so it can be called only after Init. It takes the far plane of whichever
// view is current: in the cursor pass that is 800.
FogComponent::Desc Renderer::ZeroFog() const
{
    FogComponent::Desc fog;
    fog.color = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    fog.type = FogComponent::Type_None;
    fog.startDistance = 0.0f;
    fog.endDistance = m_pFrameCamera->GetFarClipPlane();
    return fog;
}

// Must be followed by FinishFrame, which releases the lock taken here. If the lock is held
// elsewhere or a frame is still drawing, it returns before touching the lists, fog or camera, so
// the previous frame's contents stay.
void Renderer::SetupFrame(Camera* pCamera, bool isLastFrame)
{
    VQASSERT(Thread::IsMainThread(), "This function can only be called on the main thread");
    int dimming = s_EnableDimming ? 1 : 0;
    if (dimming != m_LastDimming)
    {
        m_LastDimming = dimming;
        EnableDimming(dimming);
    }

    PerfEventScope perf(PerfEvent_SetupFrame);
    bool locked = m_RenderLock.TryAcquire();
    if (!locked || m_FrameRendering)
    {
        // Keep only what this frame may hold: a lock taken while a frame is still drawing goes back
        // at once, so FinishFrame releases exactly what SetupFrame kept.
        if (locked)
            m_RenderLock.Release();
        VQASSERT(FALSE,
                 "Multithreaded Rendering Bug: Something locked the renderer - but the renderer needs to render");
        return;
    }
    // Counted because several set-ups may come before one finish: after two successful calls,
    // FinishFrame releases twice.
    ++m_RenderLockCount;

    m_FogStack.Clear();
    ClearRenderLists();
    m_FrameLightList.Clear();
    // The copy must precede the fog push below, which converts the fog for this camera's
    // projection.
    if (pCamera)
        m_pFrameCamera->Copy(*pCamera);
    PushFog(m_DefaultFog);

    RenderSystem* pRenderSystem = RenderSystem::Instance();
    if (pRenderSystem && pRenderSystem->GetRenderer() == this)
    {
        ProfilerTimer_Scope timer("Scene");
        static SceneSearchResult s_SceneResult;
        pRenderSystem->GetSearchHierarchy()->Process(m_pFrameCamera, &s_SceneResult, 0);
    }
    if (pRenderSystem && pRenderSystem->GetRenderer() == this)
        PrepareLights();

    if (isLastFrame)
        DebugGraphics::Instance()->SetupRenderEvent();

    if (s_ReportErrors)
    {
        GXSetVerifyCallback(&Renderer::VerifyCallback);
        GXSetVerifyLevel(GX_WARN_MEDIUM);
    }
    else
        GXSetVerifyLevel(GX_WARN_NONE);

    if (s_DebugGpuHangs)
    {
        // IsDone guards against starting a watchdog that still runs. In the other branch the
        // shutdown is asked for again each frame until the thread reports its end.
        if (m_GpuValidateThread.IsDone())
        {
            m_GpuValidateThread.Start(0);
            m_GpuValidateThread.SetPriority(Thread::VQTHREAD_PRIORITY_LOW);
        }
    }
    else if (!m_GpuValidateThread.IsDone())
        m_GpuValidateThread.Shutdown(false);

    int gamma = s_GammaCorrection;
    if (gamma != m_LastGamma)
    {
        m_LastGamma = gamma;
        VISetGamma(static_cast<u32>(gamma));
    }
}

// While m_FrameRendering is set, SetupFrame refuses to start another frame, so it cannot empty the
// lists during drawing. The waiting flag raised here stays on until a WaitForGX or FinishFrame
// clears it.
void Renderer::StartFrame(bool isFirstCamera, bool isLastCamera)
{
    VQASSERT(Thread::IsMainThread(), "This function can only be called on the main thread");
    PerfEventScope perf(PerfEvent_StartFrame);
    m_FrameRendering = true;
    m_GpuValidateThread.SetMainThreadWaiting(true);
    RenderFrame(isFirstCamera, isLastCamera);
    m_FrameRendering = false;
}

// Sorting waits until here, so events may be inserted in any order. A stage that is switched off
// is neither sorted nor drawn, and its events remain until the next SetupFrame clears them.
void Renderer::DrawStage(RenderStage stage, bool descending, const char* pTimerName)
{
    if (!StageEnabled(stage))
        return;
    ProfilerTimer_Scope timer(pTimerName);
    SortRenderList(&m_RenderList[stage], descending);
    ProcessRenderList(&m_RenderList[stage]);
}

// Runs after the scene search, so the scene's events are already in the lists. It clears the light
// containers of all registered renderables, not just the visible ones, then builds one frame light
// for each light on screen, with its casters and receivers collected as events for the two shadow
// passes.
void Renderer::PrepareLights()
{
    ProfilerTimer_Scope timer("Lights");
    RenderSystem* pRenderSystem = RenderSystem::Instance();
    static ContainerList<Renderable*> s_Renderables(1024);
    s_Renderables.Clear();
    pRenderSystem->GetRenderables(&s_Renderables);
    for (int i = 0; i < s_Renderables.GetSize(); ++i)
        if (LightContainer* pLights = s_Renderables[i]->GetLightContainer())
            pLights->ClearAll();

    // Made once and reused for every light of every frame.
    static LightComponent::ShadowCasterSearch s_Casters;
    static LightComponent::ShadowReceiverSearch s_Receivers;
    static ContainerList<LightComponent*> s_Lights(64);
    s_Lights.Clear();
    pRenderSystem->GetLights(&s_Lights);
    for (int i = 0; i < s_Lights.GetSize(); ++i)
    {
        if (!s_Lights[i]->IsVisibleOnScreen(m_pFrameCamera))
            continue;
        // The records form a pool whose first entries are in use, as many as the frame list holds.
        // With two records and three visible lights, the first two are reused and the third makes
        // a new one.
        if (m_FrameLightList.GetSize() == m_FrameLightRecords.GetSize())
        {
            AllocationScope scope("Engine", "Renderer::PrepareLights");
            FrameLight* pRecord = new FrameLight;
            pRecord->casters.Init(8, 8);
            pRecord->receivers.Init(64, 64);
            pRecord->pShadowCasters = nullptr;
            pRecord->pShadowReceivers = nullptr;
            pRecord->pRenderTarget = nullptr;
            pRecord->pProjectedTexture = nullptr;
            m_FrameLightRecords.Add(pRecord);
        }
        FrameLight* pFrameLight = m_FrameLightRecords[m_FrameLightList.GetSize()];
        s_Casters.list.Clear();
        s_Receivers.list.Clear();
        // Both searches are shared by all lights and emptied for each, so these pointers give this
        // light's results only until the next turn of the loop.
        pFrameLight->pShadowCasters = &s_Casters;
        pFrameLight->pShadowReceivers = &s_Receivers;
        pFrameLight->casters.Clear();
        pFrameLight->receivers.Clear();
        // A reused record must not keep an earlier frame's target: the shadow passes skip a light
        // whose target is still null after Prepare.
        pFrameLight->pRenderTarget = nullptr;
        pFrameLight->pProjectedTexture = nullptr;
        pFrameLight->minimumShadowDepth = 0.0f;
        m_FrameLightList.Add(pFrameLight);
        s_Lights[i]->Prepare(pFrameLight);

        // The casters' and receivers' events land in Custom1; only those appended here are the
        // light's, the scene's own Custom1 events stay to be drawn.
        int before = m_RenderList[RenderStage_Custom1].GetSize();
        for (int c = 0; c < s_Casters.list.GetSize(); ++c)
            s_Casters.list[c]->SetupShadowMapRenderEvent();
        // With 5 scene events and 2 casters that add one each, events 5 and 6 move to the frame
        // light, and the list is back at 5 before the receivers append theirs.
        TakeAppendedEvents(before, &pFrameLight->casters);
        before = m_RenderList[RenderStage_Custom1].GetSize();
        for (int r = 0; r < s_Receivers.list.GetSize(); ++r)
        {
            s_Receivers.list[r]->SetupShadowReceiverRenderEvent();
            s_Receivers.list[r]->GetLightContainer()->GetLightShadowList()->AddLight(pFrameLight);
        }
        TakeAppendedEvents(before, &pFrameLight->receivers);
    }
}

// Copies forwards to keep the events in order, then removes from the end so that no remaining
// event shifts. If nothing was appended, both loops do nothing.
void Renderer::TakeAppendedEvents(int from, ContainerList<RenderEventDesc>* pOut)
{
    ContainerList<RenderEventDesc>& custom1 = m_RenderList[RenderStage_Custom1];
    for (int i = from; i < custom1.GetSize(); ++i)
        pOut->Add(custom1[i]);
    while (custom1.GetSize() > from)
        custom1.Remove(custom1.GetSize() - 1);
}

// The order of the passes is the picture's layering. Work that belongs to the whole picture, such
// as shadows, back colour, post effects, interface and cursors, is done for the last camera only;
// stages such as Opaque and Transparency run for each camera. Both fog pushes here are matched by
// a pop, which leaves the default entry at the bottom of the stack.
void Renderer::RenderFrame(bool isFirstCamera, bool isLastCamera)
{
    ProfilerTimer_Scope timer("RenderFrame");
    AllocationScope scope("Engine", "Renderer::RenderFrame");
    Renderable::ResetObjectIds();
    GXSetCurrentGXThread();
    GXInvalidateVtxCache();
    GXInvalidateTexAll();

    if (isLastCamera && s_ShadowLights)
    {
        RenderFrameShadowLights(true);
        RestoreViewport(isFirstCamera);
    }

    GXSetAlphaUpdate(FALSE);
    bool postEffects = s_PostEffects && (CartoonOutlining::IsEnabled() || DepthOfField::Instance()->IsEnabled());
    // The scene is drawn where the post effects later copy it from.
    if (postEffects)
        m_pRGBTarget->SetRenderTarget();
    DrawStage(RenderStage_Custom1, false, "Custom1");
    DrawStage(RenderStage_Opaque, false, "Opaque");
    DrawStage(RenderStage_Custom2, false, "Custom2");

    // The back colour and the shadow receivers draw unfogged.
    PushFog(ZeroFog());
    if (isLastCamera && m_BackColor.enable)
    {
        // Depth-tested at the far value: it fills only what nothing covered.
        ProfilerTimer_Scope backTimer("BackColor");
        GXUtility::RenderQuad(0, 0, m_RenderMode.fbWidth, m_RenderMode.efbHeight, m_BackColor.gxColor, 1, nullptr, 0, 0,
                              0);
    }
    if (isLastCamera && s_ShadowLights)
    {
        ProfilerTimer_Scope receiverTimer("ShadowReceiver");
        RenderFrameShadowReceivers();
    }
    PopFog();

    // The one stage sorted by falling depth: blended surfaces need what lies behind them drawn
    // first.
    DrawStage(RenderStage_Transparency, true, "Transparency");
    if (s_RenderLines)
        GXUtility::RenderLines(&m_LineList);
    DrawStage(RenderStage_Custom3, false, "Custom3");
    if (isLastCamera && postEffects)
        RenderPostEffects(isFirstCamera);

    // Nothing after this point is fogged.
    PushFog(ZeroFog());
    if (isLastCamera)
        DebugGraphics::Instance()->PerformRenderEvent();
    DrawStage(RenderStage_Custom4, false, "Custom4");
    // DrawStage would test the switch itself; testing it here also skips the state reset that
    // follows the interface.
    if (isLastCamera && StageEnabled(RenderStage_UI))
    {
        DrawStage(RenderStage_UI, false, "UI");
        GXSetChanMatColor(GX_COLOR0A0, GXColor{255, 255, 255, 255});
        GXSetChanMatColor(GX_COLOR1A1, GXColor{255, 255, 255, 255});
        RestoreViewport(isFirstCamera);
    }
    DrawStage(RenderStage_Custom5, false, "Custom5");
    if (s_ShowLogo)
        RenderLogo();
    if (isLastCamera)
        DrawStage(RenderStage_UIForeground, false, "UIForeground");
    if (isLastCamera && StageEnabled(RenderStage_Cursors))
        RenderFrameCursors();
    DrawStage(RenderStage_Custom6, false, "Custom6");
    PopFog();
    if (isLastCamera && g_BanIconHooks.m_pTickBanIcon)
        g_BanIconHooks.m_pTickBanIcon();
    // The frame lights go back to the pool; their records keep their lists' capacity.
    m_FrameLightList.Clear();
}

// Fills each light's map from the light's own view: the frame camera is overwritten in the loop
// and copied back at the end. Lights without casters are skipped, along with those lacking a
// target.
void Renderer::RenderFrameShadowLights(bool isFirstCamera)
{
    WiiShadowCasterShader* pCaster = WiiShadowCasterShader::Instance();
    Camera saved;
    saved.Copy(*m_pFrameCamera);
    PushFog(ZeroFog());
    for (int i = 0; i < m_FrameLightList.GetSize(); ++i)
    {
        FrameLight* pLight = m_FrameLightList[i];
        // Without its own target the casters would draw over the picture: such a light is skipped.
        if (pLight->casters.GetSize() == 0 || !pLight->pRenderTarget)
            continue;
        pCaster->SetIntensity(pLight->shadowIntensity);
        // The minimum depth read below belongs to one light, so what the shader holds from the
        // light before is cleared first.
        pCaster->ClearDepthInformation();
        m_pFrameCamera->Copy(pLight->camera);
        pLight->pRenderTarget->SetRenderTarget();
        SortRenderList(&pLight->casters, false);
        ProcessRenderList(&pLight->casters);
        pLight->pRenderTarget->Resolve(1, 0);
        pLight->pRenderTarget->RestoreRenderTarget(true);
        WaitForGX();
        pLight->minimumShadowDepth = pCaster->GetMinimumDepth();
    }
    PopFog();
    m_pFrameCamera->Copy(saved);
    RestoreViewport(isFirstCamera);
}

// Five tiles fit a row: x runs 0, 128, 256, 384, 512, and the step to 640 wraps to x 0 with y
// raised by 128.
void Renderer::NextShadowMapTile(int* pX, int* pY)
{
    *pX += kShadowMapTileSize;
    if (*pX >= 640)
    {
        *pX = 0;
        *pY += kShadowMapTileSize;
    }
}

// Uses the same skip test as the map pass, so the lights drawn here are those whose maps that pass
// drew. Receivers are drawn in the order they were appended, without a sort.
void Renderer::RenderFrameShadowReceivers()
{
    PixModeSync();
    WiiShadowReceiverShader* pReceiver = WiiShadowReceiverShader::Instance();
    int x = 0;
    int y = 0;
    for (int i = 0; i < m_FrameLightList.GetSize(); ++i)
    {
        FrameLight* pLight = m_FrameLightList[i];
        if (pLight->casters.GetSize() == 0 || !pLight->pRenderTarget)
            continue;
        pReceiver->SetupLight(pLight);
        ProcessRenderList(&pLight->receivers);
        WaitForGX();
        if (s_RenderShadowMaps)
        {
            GXUtility::RenderQuad(x, y, kShadowMapTileSize, kShadowMapTileSize, GXColor{255, 255, 255, 255}, 0,
                                  pLight->pRenderTarget->GetTextureResourceHandle(), 0, 0, 0);
            NextShadowMapTile(&x, &y);
        }
    }
}

// Both copies are made before either effect draws. The outline pass is handed the same colour
// target as depth of field, with no new resolve here between the two.
void Renderer::RenderPostEffects(bool isFirstCamera)
{
    {
        ProfilerTimer_Scope timer("ResolveForPostEffect");
        m_pRGBTarget->Resolve(0, 0);
        m_pZTarget->Resolve(0, 0);
        RestoreViewport(isFirstCamera);
        PixModeSync();
    }
    if (DepthOfField::Instance()->IsEnabled())
    {
        ProfilerTimer_Scope timer("DepthOfField");
        DepthOfField::Instance()->Render(m_pRGBTarget->GetTextureResourceHandle(),
                                         m_pZTarget->GetTextureResourceHandle());
    }
    if (CartoonOutlining::IsEnabled())
    {
        ProfilerTimer_Scope timer("CartoonOutlining");
        CartoonOutlining::Render(m_pRGBTarget->GetTextureResourceHandle());
    }
}

// Draws the cursors with a fixed view of their own, wherever the scene camera was. The frame
// camera is overwritten because the fog set-up reads it, and copied back at the end.
void Renderer::RenderFrameCursors()
{
    RestoreViewport(true);
    Camera saved;
    saved.Copy(*m_pFrameCamera);
    Camera cursorCamera;
    cursorCamera.Copy(*m_pFrameCamera);
    Matrix world = Math::IdentityMatrix;
    world.SetTranslation(Vector(0.0f, 0.0f, -772.55f));
    cursorCamera.SetWorldMatrix(world);
    cursorCamera.SetMode(Camera::Mode_Perspective);
    cursorCamera.SetZClipPlanes(1.0f, 800.0f);
    cursorCamera.SetFOV(45.0f * Math::PI / 180.0f);
    cursorCamera.SetAspectRatio(m_AspectRatio);
    m_pFrameCamera->Copy(cursorCamera);
    PushFog(ZeroFog());
    // Depth to the far value and the object-id alpha to 0, colour untouched: the scene never hides
    // a cursor.
    GXUtility::RenderQuad(0, 0, m_CurrentViewport.width, m_CurrentViewport.height, GXColor{0, 0, 0, 0}, 0, nullptr, 0,
                          1, 1);
    DrawStage(RenderStage_Cursors, false, "Cursors");
    PopFog();
    m_pFrameCamera->Copy(saved);
}

// Looks the texture up by language: "US" gives US_Logo.texture. The handle is held only for this
// call, and nothing is drawn when no texture comes back.
void Renderer::RenderLogo()
{
    char id[ResourceID::GuidSize];
    std::snprintf(id, sizeof(id), "%s_Logo.texture", s_LocalizationLanguage.GetValue());
    ResourceHandleScope logo{ResourceID(id)};
    TextureAsset* pTexture = GetResourceAs<TextureAsset>(logo.GetHandle(), __FILE__, __LINE__);
    if (!pTexture)
        return;
    // Centres the logo by the viewport's size: a 256 x 128 texture in 640 x 456 lands at 192, 164.
    int x = (m_CurrentViewport.width - pTexture->GetWidth()) / 2;
    int y = (m_CurrentViewport.height - pTexture->GetHeight()) / 2;
    GXUtility::RenderQuad(x, y, pTexture->GetWidth(), pTexture->GetHeight(), GXColor{255, 255, 255, 255}, 0,
                          logo.GetHandle(), 1, 0, 0);
}

// Must run before the display copy, which clears the embedded frame buffer. Both flags together
// give one picture, and a request made while the hold is on stays pending until it is lifted.
void Renderer::ServeScreenShot()
{
    if ((s_ScreenShot || s_ScreenShotTablet) && !s_ScreenShotDrawingTextureHack)
    {
        GXUtility::TakeScreenShot();
        s_ScreenShot = false;
        s_ScreenShotTablet = false;
    }
}

// The display copy comes first, then the frame count and metrics, and the lock is released last.
// Without present the retrace target stays as it was, so inner cameras do not disturb the pacing.
void Renderer::FinishFrame(bool present)
{
    VQASSERT(Thread::IsMainThread(), "This function can only be called on the main thread");
    if (present)
    {
        PerfRender();
        ServeScreenShot();
        {
            ProfilerTimer_Scope timer("CopyDisplay");
            PrepareDisplayCopy();
        }
        // m_RetraceCount is the first retrace allowed for this picture. With a target of 102,
        // arriving at 101 waits for one retrace; arriving at 102 or later counts as missed and
        // copies at once.
        if (VIGetRetraceCount() >= m_RetraceCount)
            m_MissedVerticalSync = true;
        else
        {
            m_MissedVerticalSync = false;
            // The retrace count moves only through the video interface's wait on the host.
            while (VIGetRetraceCount() < m_RetraceCount)
                VIWaitForRetrace();
        }
        // Counts from the present retrace, not from the old target, so a late picture moves the
        // schedule instead of shortening the next wait. An interval of 2 at retrace 102 gives 104.
        m_RetraceCount = VIGetRetraceCount() + m_SwapInterval;
        GXCopyDisp(m_pFrontBuffer, TRUE);
        WaitForGX();
        PerfEndFrame();
        PerfStartFrame();
    }

    m_GpuValidateThread.SetMainThreadWaiting(true);
    m_GpuValidateThread.SetMainThreadWaiting(false);
    ++m_CurrentFrameNumber;
    m_FrameRendering = false;

    bool profiling = ProfilerProbes::Instance().IsEnabled();
    // Read and reset even when profiling is off, so the first profiled frame does not report an
    // accumulated total.
    u32 overflow = GXResetOverflowCount();
    if (profiling)
        SetCounter("Renderer\\FIFO Overflow", overflow);
    // The watchdog uses the performance counters itself while it runs.
    if (!s_DebugGpuHangs)
        ReadMetrics();

    while (m_RenderLockCount > 0)
    {
        m_RenderLock.Release();
        --m_RenderLockCount;
    }
}

void Renderer::PrepareDisplayCopy()
{
    GXSetCopyFilter(m_RenderMode.aa, m_RenderMode.sample_pattern, TRUE, m_RenderMode.vfilter);
    GXSetDispCopySrc(m_CurrentViewport.x, m_CurrentViewport.y, m_CurrentViewport.width, m_CurrentViewport.height);
    // GXSetDispCopyYScale returns how many lines the scaled copy really yields, and the
    // destination must be given that number.
    f32 yScale = GXGetYScaleFactor(m_RenderMode.efbHeight, m_RenderMode.xfbHeight);
    u32 lines = GXSetDispCopyYScale(yScale);
    GXSetDispCopyDst(m_RenderMode.fbWidth, static_cast<u16>(lines));
    // The depth test is off but depth writes are on, as the copy's clear resets depth only when
    // writes are allowed.
    GXSetZMode(FALSE, GX_ALWAYS, TRUE);
    // The copy's clear writes only what the update masks let through, and the frame's last pass may
    // leave colour writes off: the next frame's first shadow map would then start on this picture.
    GXSetColorUpdate(TRUE);
    GXSetAlphaUpdate(TRUE);
    GXSetDstAlpha(FALSE, 0);
}

// Publishes the counts gathered since the previous call, then selects the counters and clears them
// for the next. Reading must come first, as clearing would lose the values. The second half runs
// without profiling too, so the counters are already running when it is switched on.
void Renderer::ReadMetrics()
{
    if (ProfilerProbes::Instance().IsEnabled())
    {
        u32 count0 = 0, count1 = 0;
        GXReadGPMetric(&count0, &count1);
        SetCounter("WiiMetrics\\GP_Counter0", count0);
        SetCounter("WiiMetrics\\GP_Counter1", count1);
        u32 check = 0, miss = 0, stall = 0;
        GXReadVCacheMetric(&check, &miss, &stall);
        SetCounter("WiiMetrics\\VertexCache_Check", check);
        SetCounter("WiiMetrics\\VertexCache_Miss", miss);
        SetCounter("WiiMetrics\\VertexCache_Stall", stall);
        u32 pixels[6] = {};
        GXReadPixMetric(&pixels[0], &pixels[1], &pixels[2], &pixels[3], &pixels[4], &pixels[5]);
        static const char* const kPixelNames[6] = {
            "WiiMetrics\\Pixel_TopPixelsIn",     "WiiMetrics\\Pixel_TopPixelsOut", "WiiMetrics\\Pixel_BottomPixelsIn",
            "WiiMetrics\\Pixel_BottomPixelsOut", "WiiMetrics\\Pixel_ClrPixelsIn",  "WiiMetrics\\Pixel_CopyClks",
        };
        for (int i = 0; i < 6; ++i)
            SetCounter(kPixelNames[i], pixels[i]);
        u32 memory[10] = {};
        GXReadMemMetric(&memory[0], &memory[1], &memory[2], &memory[3], &memory[4], &memory[5], &memory[6], &memory[7],
                        &memory[8], &memory[9]);
        static const char* const kMemoryNames[10] = {
            "WiiMetrics\\Memory_CP_Req",     "WiiMetrics\\Memory_TC_Req",  "WiiMetrics\\Memory_CPU_Rd_Req",
            "WiiMetrics\\Memory_CPU_Wr_Req", "WiiMetrics\\Memory_DSP_Req", "WiiMetrics\\Memory_IO_Req",
            "WiiMetrics\\Memory_VI_Req",     "WiiMetrics\\Memory_PE_Req",  "WiiMetrics\\Memory_RF_Req",
            "WiiMetrics\\Memory_FI_Req",
        };
        for (int i = 0; i < 10; ++i)
            SetCounter(kMemoryNames[i], memory[i]);
    }
    GXSetGPMetric(static_cast<GXPerf0>(static_cast<int>(s_MetricCounter0)),
                  static_cast<GXPerf1>(static_cast<int>(s_MetricCounter1)));
    GXSetVCacheMetric(static_cast<GXVCachePerf>(static_cast<int>(s_MetricVCache)));
    GXClearGPMetric();
    GXClearVCacheMetric();
    GXClearPixMetric();
    GXClearMemMetric();
}
