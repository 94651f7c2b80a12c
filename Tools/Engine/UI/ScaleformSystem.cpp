/*
 * Brings up the UI kit and keeps it wired to the engine. Init registers the single system object
 * as a resource, then SetUpKit fills one loader with the state objects that movie loads use. Some
 * of those objects are also kept as members so that they can be changed later: the byte stream and
 * active asset around a load, the fonts and font names after start-up. The setters for these do
 * nothing until Init has made the objects. Kit messages come back through GFxDebugHandler into the
 * engine's status output.
 */
#include "Tools/Engine/UI/ScaleformSystem.h"

#include "Tools/Engine/Audio/SoundSystem.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/UI/SWFAsset.h"
#include "Tools/Engine/UI/SWFExternalInterface.h"
#include "Tools/Engine/UI/SWFKitAdapters.h"
#include "Tools/Engine/Wii/PlatformGFXRenderer.h"

#include <cstdio>

VQ_DEFINE_RESOURCE_TYPE(ScaleformSystem, "ScaleformSystem", "SystemResource", nullptr)

namespace
{
ScaleformSystem* s_pInstance = nullptr;
} // namespace

ScaleformSystem* ScaleformSystem::Instance()
{
    if (!s_pInstance)
        s_pInstance = new ScaleformSystem;
    return s_pInstance;
}

void ScaleformSystem::DeleteInstance()
{
    if (!s_pInstance)
        return;
    // Uninit has to come before the delete, since it takes the object out of the resource system
    // while it is still whole.
    if (s_pInstance->m_Started)
        s_pInstance->Uninit();
    delete s_pInstance;
    s_pInstance = nullptr;
}

// The loader's own construction gives it the kit's host-file opener and zlib, and no JPEG.
ScaleformSystem::ScaleformSystem() : m_Started(false) {}

// Defaulted here and not in the header, because the GPtr members release classes that the header
// only forward-declares; their full definitions are included above.
ScaleformSystem::~ScaleformSystem() = default;

void ScaleformSystem::Init()
{
    {
        // Joining the resource system runs under "UI". The inner braces close this scope before
        // the "Engine" scope for the kit objects opens.
        AllocationScope scope("UI", "ScaleformSystem::Init");
        Resource::Init("ScaleformSystem", false);
        ResourceSystem::Instance()->AddResource(this);
        SetState(ObjectState::Activate());
        m_Started = true;
    }
    AllocationScope scope("Engine", "ScaleformSystem::Init");
    SetUpKit();
}

// The order is the kit's: every state object is in place before the first movie loads.
void ScaleformSystem::SetUpKit()
{
    // Installed first, so that messages raised while the objects below are made already reach the
    // engine's output.
    GDebug::SetMessageHandler(&ScaleformSystem::GFxDebugHandler);

    m_pFileOpener = new SWFFileOpener;
    m_Loader.SetFileOpener(m_pFileOpener);
    m_pImageCreator = new SWFImageCreator;
    m_Loader.SetImageCreator(m_pImageCreator);
    GPtr<GFxParseControl> pParseControl = new GFxParseControl(GFxParseControl::Parse_None);
    m_Loader.SetParseControl(pParseControl);
    // Glyphs come from the font movies' textures only.
    m_Loader.GetFontCacheManager()->EnableDynamicCache(false);

    FMOD::System* pSoundSystem = SoundSystem::Instance()->GetSystem();
    m_pSoundRenderer = GSoundRendererFMOD::CreateSoundRenderer();
    // Sound is optional: when the renderer is missing or fails to initialise, the loader gets no
    // audio state and the set-up carries on.
    if (m_pSoundRenderer && m_pSoundRenderer->Initialize(pSoundSystem, true, true))
    {
        m_pAudio = new GFxAudio(m_pSoundRenderer, 0.1f, 15, GFxAudio::AudioMaster);
        m_Loader.SetAudio(m_pAudio);
    }
    m_pVideo = new GFxVideo(true);
    if (m_pSoundRenderer)
        m_pVideo->SetSoundSystem(m_pSoundRenderer);
    m_Loader.SetVideo(m_pVideo);

    m_pRenderer = PlatformGFXRendererBase::CreateRenderer();
    // The video mode and fence need a running engine renderer. Without one this step is skipped,
    // and the render config below is still installed.
    if (m_pRenderer && RenderSystem::Instance() && RenderSystem::Instance()->GetRenderer())
    {
        // The renderer keeps a reference of its own to the fence.
        GRenderSyncWii* pSync = m_pRenderer->CreateRenderSync_DrawDone();
        m_pRenderer->SetDependentVideoMode(&RenderSystem::Instance()->GetRenderer()->GetRenderMode(), pSync, 0, 0);
        if (pSync)
            pSync->Release();
    }
    GPtr<GFxRenderConfig> pRenderConfig = new GFxRenderConfig(m_pRenderer, 0);
    m_Loader.SetRenderConfig(pRenderConfig);

    // This is a shared instance and not an object made here, so a reference is added before the
    // member holds it.
    SWFExternalInterface* pInterface = SWFExternalInterface::Instance();
    pInterface->AddRef();
    m_pExternalInterface = pInterface;
    m_Loader.SetExternalInterface(m_pExternalInterface);

    // The font map and font library start empty. MapFont and AddFontsFrom fill these same objects
    // later, so the loader needs no second call.
    m_pFontMap = new GFxFontMap;
    m_Loader.SetFontMap(m_pFontMap);
    m_pFontLib = new GFxFontLib;
    m_Loader.SetFontLib(m_pFontLib);
    m_pTranslator = new SWFTranslator;
    m_Loader.SetTranslator(m_pTranslator);
    m_pLog = new SWFLog;
    m_Loader.SetLog(m_pLog);
}

void ScaleformSystem::Uninit()
{
    if (!m_Started)
        return;
    // Only the renderer member is dropped here. The other state objects stay in the members and
    // the loader until the system is deleted.
    m_pRenderer = nullptr;
    m_Loader.UnpinAll();
    ResourceSystem::Instance()->RemoveResource(this);
    m_Started = false;
    Resource::Uninit();
}

void ScaleformSystem::SetInputStream(BoundedInputStream* pStream)
{
    if (m_pFileOpener)
        m_pFileOpener->SetInputStream(pStream);
}

void ScaleformSystem::SetActiveSWFAsset(SWFAsset* pAsset)
{
    if (m_pImageCreator)
        m_pImageCreator->SetActiveSWFAsset(pAsset);
}

void ScaleformSystem::AddFontsFrom(ResourceHandle* pHandle)
{
    Resource* pResource = pHandle ? pHandle->m_pResource : nullptr;
    // The cast is allowed only on an exact type match; a null handle, an unloaded resource or
    // another type gives null, which asserts and then returns.
    SWFAsset* pAsset = pResource && pResource->GetResourceType() && SWFAsset::StaticType() &&
                               *pResource->GetResourceType() == *SWFAsset::StaticType()
                           ? static_cast<SWFAsset*>(pResource)
                           : nullptr;
    VQASSERT(pAsset, "ScaleformSystem::AddFontsFrom - the handle is not a loaded SWFAsset");
    if (!pAsset || !pAsset->GetMovieDef() || !m_pFontLib)
        return;
    AllocationScope scope("UI", "ScaleformSystem::AddFontsFrom");
    m_pFontLib->AddFontsFrom(pAsset->GetMovieDef(), true);
}

void ScaleformSystem::MapFont(const char* pFontName, const char* pMappedName, GFxFontMap::MapFontFlags flags)
{
    if (m_pFontMap && pFontName && pMappedName)
        m_pFontMap->MapFont(pFontName, pMappedName, flags, 1.0f);
}

void ScaleformSystem::GFxDebugHandler(GDebug::MessageType type, const char* pFormat, va_list args)
{
    // Messages longer than 255 characters are cut. The finished text is then passed on as a "%s"
    // argument, so percent signs inside it are not read as formats again.
    char message[256];
    std::vsnprintf(message, sizeof(message), pFormat, args);
    switch (type)
    {
    case GDebug::Message_Note:
        StatusPrintf(SU_Engine, SI_Info, "GFx Note: %s\n", message);
        break;
    case GDebug::Message_Warning:
        StatusPrintf(SU_Engine, SI_Warning, "GFx Warning: %s\n", message);
        break;
    case GDebug::Message_Error:
        StatusPrintf(SU_Engine, SI_Error, "GFx Error: %s\n", message);
        break;
    case GDebug::Message_Assert:
        VQASSERT(false, "GFx Assert: %s", message);
        break;
    }
}
