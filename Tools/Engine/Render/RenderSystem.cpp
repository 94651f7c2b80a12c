/*
 * Keeps track of the active render system and connects lower libraries to it through their hook
 * tables. SetActiveRenderSystem is the central step: it changes the pointer, reinstalls the hooks
 * and announces the change. Replace and GiveBack build on it to swap one system for another and
 * carry the renderables and lights across. Debug displays are wrapped in adapters held in a static
 * table, which outlasts a swap.
 */
#include "Tools/Engine/Render/RenderSystem.h"

#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/IViewport.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/DebugDisplayHooks.h"
#include "Tools/Engine/Foundation/DebugHooks.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Render/GXUtility.h"
#include "Tools/Engine/Render/RenderHooks.h"
#include "Tools/Engine/Render/Renderable.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/Render/DebugDisplayRenderer.h"
#include "Tools/Engine/Wii/WiiDVDErrorHooks.h"

// Null while no system is active. Set by SetActiveRenderSystem and cleared by Uninit.
RenderSystem* RenderSystem::m_pActiveRenderSystem = nullptr;

namespace
{
/// A debug display's per-frame events, drawn through an always-visible renderable of its own.
class DebugRenderable : public Renderable
{
public:
    // The debug display is borrowed: deleting the adapter leaves it alone.
    explicit DebugRenderable(IDebugRenderable* pDebug) : Renderable(nullptr), m_pDebug(pDebug)
    {
        SetRenderType(RenderType_AlwaysVisible);
        SetObjectIdType(ObjectIdType_Background);
    }
    void SetupRenderEvent() override
    {
        Renderable::SetupRenderEvent();
        m_pDebug->SetupRenderEvent();
    }
    IDebugRenderable* m_pDebug;
};

enum
{
    /// The debug overlay is the one debug display; a few spare.
    MaxDebugRenderables = 8,
};
// Owns the adapters; a null entry is a free slot.
DebugRenderable* s_pDebugRenderables[MaxDebugRenderables] = {};

void AddDebugRenderable(IDebugRenderable* pDebug)
{
    RenderSystem* pRender = RenderSystem::Instance();
    int freeSlot = -1;
    for (int i = 0; i < MaxDebugRenderables; ++i)
    {
        // The whole table is searched before a slot is used, since a display may sit behind a gap:
        // with slot 0 freed and the display in slot 1, stopping at slot 0 would add it twice.
        if (s_pDebugRenderables[i] && s_pDebugRenderables[i]->m_pDebug == pDebug)
            return;
        if (!s_pDebugRenderables[i] && freeSlot < 0)
            freeSlot = i;
    }
    VQASSERT(freeSlot >= 0, "RenderSystem - more than %d debug displays", static_cast<int>(MaxDebugRenderables));
    // With no active system the display is not remembered, so it has to be added again later.
    if (!pRender || freeSlot < 0)
        return;
    AllocationScope scope("Debug", "RenderSystem::AddDebugRenderable");
    VQSetMemoryInfo(__FILE__, __LINE__);
    s_pDebugRenderables[freeSlot] = new DebugRenderable(pDebug);
    pRender->AddRenderable(s_pDebugRenderables[freeSlot]);
}

void RemoveDebugRenderable(IDebugRenderable* pDebug)
{
    for (int i = 0; i < MaxDebugRenderables; ++i)
    {
        if (!s_pDebugRenderables[i] || s_pDebugRenderables[i]->m_pDebug != pDebug)
            continue;
        // Taken out of the system before the delete, so that the system is not left with a
        // dangling pointer.
        if (RenderSystem* pRender = RenderSystem::Instance())
            pRender->RemoveRenderable(s_pDebugRenderables[i]);
        delete s_pDebugRenderables[i];
        s_pDebugRenderables[i] = nullptr;
    }
}

/// When the last render system goes: the adapters would otherwise outlive what they were added to.
void DeleteDebugRenderables()
{
    // Iterates by reference, so that the nulls are written to the table itself.
    for (DebugRenderable*& pRenderable : s_pDebugRenderables)
    {
        delete pRenderable;
        pRenderable = nullptr;
    }
}

// Null in two cases: no system is active, or the active one has no renderer yet.
Renderer* ActiveRendererOrNull()
{
    RenderSystem* pRender = RenderSystem::Instance();
    return pRender ? pRender->GetRenderer() : nullptr;
}

/// Points the lower libraries at the active renderer, or back to their defaults.
void InstallHooks(bool active)
{
    // Everything is cleared first, so deactivating leaves the defaults. In the shared tables only
    // the fields set below are touched; g_RenderHooks is reset as a whole.
    g_CameraHooks.m_pGetAspectRatio = nullptr;
    g_RenderHooks = RenderHooks();
    g_DebugHooks.m_pIsFrameRendering = nullptr;
    g_DVDErrorHooks.m_pFinishFrame = nullptr;
    g_DVDErrorHooks.m_pSetupAndStartFrame = nullptr;
    g_DebugDisplayHooks.m_pAddRenderable = nullptr;
    g_DebugDisplayHooks.m_pRemoveRenderable = nullptr;
    g_DebugDisplayHooks.m_pGetBackBufferHeight = nullptr;
    g_DebugDisplayHooks.m_pRenderQuad = nullptr;
    if (!active)
        return;
    // A system becomes active before its Init makes the renderer: until then, the defaults.
    g_CameraHooks.m_pGetAspectRatio = []()
    {
        // The lambdas capture nothing, as plain function pointers require, and look up the
        // renderer at each call, so they stay right when the active system changes or gains its
        // renderer.
        Renderer* pRenderer = ActiveRendererOrNull();
        return pRenderer ? pRenderer->GetAspectRatio() : 4.0f / 3.0f;
    };
    g_RenderHooks.m_pGetCurrentFrameNumber = []()
    {
        Renderer* pRenderer = ActiveRendererOrNull();
        return pRenderer ? pRenderer->GetCurrentFrameNumber() : 0;
    };
    g_RenderHooks.m_pGetBackBufferRect = [](ShortRect* pRect)
    {
        if (Renderer* pRenderer = ActiveRendererOrNull())
            pRenderer->GetBackBufferRect(pRect);
        else
            *pRect = ShortRect{0, 456, 0, 640};
    };
    g_RenderHooks.m_pSetLevelEditorMode = [](int enable)
    {
        if (Renderer* pRenderer = ActiveRendererOrNull())
            pRenderer->SetLevelEditorMode(enable);
    };
    g_DebugHooks.m_pIsFrameRendering = []()
    {
        // Main thread only: the assert window asks nothing of the renderer on other threads.
        Renderer* pRenderer = ActiveRendererOrNull();
        return pRenderer && Thread::IsMainThread() && pRenderer->IsFrameRendering();
    };
    g_DVDErrorHooks.m_pFinishFrame = []()
    {
        if (RenderSystem* pRender = RenderSystem::Instance())
            pRender->FinishFrame();
    };
    g_DVDErrorHooks.m_pSetupAndStartFrame = []()
    {
        if (RenderSystem* pRender = RenderSystem::Instance())
        {
            // Setup comes before start, so that the frame closed by the other hook is followed by
            // a complete new one.
            pRender->SetupFrame(nullptr, true);
            pRender->StartFrame();
        }
    };
    g_DebugDisplayHooks.m_pAddRenderable = &AddDebugRenderable;
    g_DebugDisplayHooks.m_pRemoveRenderable = &RemoveDebugRenderable;
    g_DebugDisplayHooks.m_pRenderQuad = [](int x, int y, int width, int height, unsigned int color,
                                           ResourceHandle* pTexture)
    {
        // The colour is packed with alpha in the top byte, then red, green and blue: 0x80FF4020
        // becomes red 0xFF, green 0x40, blue 0x20 and alpha 0x80. Each cast keeps only the low
        // byte.
        GXColor gxColor{static_cast<u8>(color >> 16), static_cast<u8>(color >> 8), static_cast<u8>(color),
                        static_cast<u8>(color >> 24)};
        GXUtility::RenderQuad(x, y, width, height, gxColor, 0, pTexture, 1, 0, 0);
    };
    g_DebugDisplayHooks.m_pGetBackBufferHeight = []()
    {
        Renderer* pRenderer = ActiveRendererOrNull();
        return pRenderer ? static_cast<int>(pRenderer->GetRenderMode().efbHeight) : 480;
    };
}
} // namespace

void RenderSystem::Register()
{
    // StaticType looks the type up by this same name, so both strings must match and this must run
    // first.
    ResourceSystem::Instance()->AddResourceType("RenderSystem", "SystemResource", nullptr);
}

ResourceType* RenderSystem::StaticType()
{
    return ResourceSystem::Instance()->GetResourceType("RenderSystem");
}

ResourceType* RenderSystem::GetResourceType() const
{
    return StaticType();
}

void RenderSystem::SetActiveRenderSystem(RenderSystem* pRenderSystem)
{
    // The pointer changes before the hooks and the event, so listeners that ask for the active
    // system get the new one.
    m_pActiveRenderSystem = pRenderSystem;
    InstallHooks(pRenderSystem != nullptr);
    DebugDisplayRenderer::InstallHooks(pRenderSystem != nullptr);
    // Every listener on the type hears it, whichever system became active.
    if (ResourceType* pType = StaticType())
        if (Channel* pChannel = ResourceSystem::Instance()->GetResourceTypeChannel(*pType))
            pChannel->SendEvent(ArgList("RenderSystemChanged"));
}

// Does not make the system active; that is a separate step, as in Replace.
void RenderSystem::Init()
{
    AllocationScope scope("Engine", "RenderSystem::Init");
    Resource::Init("RenderSystem", false);
}

void RenderSystem::Uninit()
{
    // Only the active system may take the hooks down. One that has already been replaced must
    // leave its successor's hooks in place.
    if (m_pActiveRenderSystem == this)
    {
        // The pointer is cleared directly, so no RenderSystemChanged event is sent from here.
        m_pActiveRenderSystem = nullptr;
        InstallHooks(false);
        DebugDisplayRenderer::InstallHooks(false);
        DeleteDebugRenderables();
        DebugDisplayRenderer::Shutdown();
    }
    Resource::Uninit();
}

// Works from lists filled beforehand, so the systems' own containers are not walked while they
// change. Viewports are not moved.
void RenderSystem::MoveContents(RenderSystem* pFrom, RenderSystem* pTo)
{
    AllocationScope scope("Engine", "RenderSystem::MoveContents");
    ContainerList<Renderable*> renderables(1024);
    pFrom->GetRenderables(&renderables);
    for (int i = 0; i < renderables.GetSize(); ++i)
        pTo->AddRenderable(renderables[i]);
    ContainerList<LightComponent*> lights(1024);
    pFrom->GetLights(&lights);
    for (int i = 0; i < lights.GetSize(); ++i)
        pTo->AddLight(lights[i]);
    // Emptied last: until here the contents are registered with both systems.
    pFrom->RemoveAllRenderables();
    pFrom->RemoveAllLights();
}

// Returns the former system, still initialised but emptied, for the caller to keep and hand to
// GiveBack; null when none was active.
RenderSystem* RenderSystem::Replace(RenderSystem* pNewSystem)
{
    // Read before the switch, after which Instance would give the new system.
    RenderSystem* pPrevious = Instance();
    pNewSystem->Init();
    pNewSystem->AddViewport("MainViewport");
    SetActiveRenderSystem(pNewSystem);
    // The change has been announced by now, so listeners hear of the new system before the
    // contents arrive in it.
    if (pPrevious)
        MoveContents(pPrevious, pNewSystem);
    return pPrevious;
}

// Undoes Replace. With a null pPrevious the contents are not moved and no system stays active; if
// pPrevious is already the active one, nothing is moved or deleted.
void RenderSystem::GiveBack(RenderSystem* pPrevious)
{
    RenderSystem* pReplacing = Instance();
    // Done before the Uninit below, which then finds that its system is no longer active and
    // leaves the newly installed hooks alone.
    SetActiveRenderSystem(pPrevious);
    if (pReplacing && pReplacing != pPrevious)
    {
        if (pPrevious)
            MoveContents(pReplacing, pPrevious);
        pReplacing->Uninit();
        // Ends the life of the system given to Replace, so it must have been made with new, and
        // pointers to it are invalid afterwards.
        delete pReplacing;
    }
}
