// The game system's loading machinery: one request at a time, started and advanced only inside
// the render-safe block, behind the loading movie "UI_Loading"; databases open there and their
// packages arrive through "PackageLoaded".
#include "VorpGame/VorpGame.h"

#include "Platform/Console/WPAD.h"
#include "Tools/Engine/Audio/SoundSystem.h"
#include "Tools/Engine/Camera/CameraBehaviorEntity.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Database.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Core/ResourceType.h"
#include "Tools/Engine/Core/SceneAsset.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Effects/EffectsSystem.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/Timer.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Script/LuaSystem.h"
#include "Tools/Engine/Script/ScriptComponent.h"
#include "Tools/Engine/ToolsLink/NetworkMessage.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewSystem.h"
#include "Tools/Engine/UI/FlashComponent.h"
#include "Tools/Engine/Wii/WiiHBMManager.h"
#include "VorpGame/DynamicContent.h"
#include "VorpGame/UIFlashEntity.h"

#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace
{
const char kFrontEndName[] = "UI_Greybox_v2";
const char kPreloadPackage[] = "Preload";
const char kGlobalPackage[] = "G";
const char kScreenShotsPackage[] = "FE_CS";
const char kStartupUI[] = "UI_Startup";
const char kIntro[] = "Intro";
/// An entity that keeps its state through every hiding.
const char kDebugCustomEvents[] = "DebugCustomEvents";

void SetGameBool(const char* pName, bool value)
{
    if (RegistryHandle* pHandle = Registry::Instance()->GetHandle("Game", pName, false))
        pHandle->SetValue(value);
}

// A null name matches nothing, not even another null.
bool SameNoCase(const char* pA, const char* pB)
{
    return pA && pB && strcasecmp(pA, pB) == 0;
}

void OpenDatabase(Database* pDatabase, const char* pName, const char* pHeap)
{
    // The player-content store replaces the painted textures as the loader thread reaches them.
    pDatabase->SetDynamicContent(DynamicContent::Instance());
    // The disc stand-in keeps the path inside the disc root, whatever the name holds.
    char file[Database::FilenameSize];
    // "UI_Greybox_v2" becomes "Database\UI_Greybox_v2"; a name too long for the buffer is cut, not
    // written past its end.
    std::snprintf(file, sizeof(file), "Database\\%s", pName);
    pDatabase->Load(file, pHeap);
    StatusPrintf(SU_Engine, SI_Info, "\n## Loading %s\n\n", pName);
}

void ResetHeap(const char* pName)
{
    if (Heap* pHeap = MemoryManager::Instance().GetHeap(pName))
        pHeap->Reset();
}

// The callers go on to unload a database or rebuild scenes, so the effects get their render-safe
// update at once instead of waiting for their usual turn.
void StopSoundsAndEffects()
{
    SoundSystem::Instance()->StopAllSounds();
    Effects::EffectsSystem* pEffects = Effects::EffectsSystem::Instance();
    pEffects->StopAll();
    pEffects->RenderSafeUpdate();
}

/// The scene assets (the type and types derived from it) held by the database's file.
void GetScenesOf(const Database* pDatabase, ResourceHandleList* pScenes)
{
    ResourceSystem* pResources = ResourceSystem::Instance();
    ResourceHandleList all;
    all.Init(64, 64, INT_MAX);
    pResources->GetResourceList(&all, *pResources->GetResourceType("SceneAsset"), true);
    // Set up before the early return, so a null or unnamed database gives the caller an empty list
    // it can loop over.
    pScenes->Init(16, 16, INT_MAX);
    if (!pDatabase || !pDatabase->GetFilename()[0])
        return;
    for (int i = 0; i < all.GetSize(); ++i)
    {
        SceneAsset* pScene = dynamic_cast<SceneAsset*>(all[i]->m_pResource);
        // Databases are matched by file name, not by pointer, so a scene counts when its database
        // object differs but names the same file.
        if (pScene && pScene->GetDatabase() &&
            std::strcmp(pScene->GetDatabase()->GetFilename(), pDatabase->GetFilename()) == 0)
            pScenes->Add(all[i]);
    }
}

bool AnyRemoteConnected()
{
    for (s32 channel = 0; channel < WPAD_MAX_CONTROLLERS; ++channel)
    {
        u32 type = 0;
        if (WPADProbe(channel, &type) == WPAD_ERR_NONE)
            return true;
    }
    return false;
}
} // namespace

// Does at most one step per call: start a request, open the front-end database, open the level
// database, reset, or restart sound. A level load thus spans several passes: StartLevelLoad marks
// it started and brings the movie in, "TransInComplete" sets the cue, a later pass opens the
// database, and OnPackageLoaded finishes it. Cues passed over stay set for a later call.
void VorpGame::RenderSafeUpdate()
{
    // A return to the front end waits while the player-content entity saves.
    if (TakeReturnToFrontEnd())
    {
        m_LoadingDesc.m_Type = LoadingType_FrontEndUI;
        m_LoadingDesc.m_FrontEndUIState.Reset(kFrontEndName);
    }
    // With NotLoading this reads the level's leftover flag; the type test in the next condition
    // keeps that from mattering.
    const bool started = m_LoadingDesc.m_Type == LoadingType_FrontEndUI ? m_LoadingDesc.m_FrontEndUIState.m_LoadStarted
                                                                        : m_LoadingDesc.m_LevelState.m_LoadStarted;
    if (m_LoadingDesc.m_Type != LoadingType_NotLoading && !started)
    {
        if (m_LoadingDesc.m_Type == LoadingType_FrontEndUI)
            StartFrontEndUILoad();
        else if (m_LoadingDesc.m_Type == LoadingType_Level)
            StartLevelLoad();
        else
            VQASSERT(FALSE, "VorpGame::RenderSafeUpdate unsupported load type!");
    }
    else if (m_CueUILoad)
    {
        m_CueUILoad = false;
        // The database object is made on first use and kept, so later loads open into the same
        // one.
        if (!m_pFrontEndUIDatabase)
        {
            VQSetMemoryInfo(__FILE__, __LINE__);
            m_pFrontEndUIDatabase = new Database;
        }
        OpenDatabase(m_pFrontEndUIDatabase, m_LoadingDesc.m_FrontEndUIState.m_DatabaseName, "UI");
        // The camera entity is set up first, then the preload package's scripts run, then the
        // global package is requested. The front end's own package is not asked for here:
        // OnPackageLoaded does that when the global one has arrived.
        InitCameraBehaviorEntity();
        LoadPreloadPackage(m_pFrontEndUIDatabase, "UI");
        LoadGlobalPackage(m_pFrontEndUIDatabase, "UI");
    }
    else if (m_CueLevelLoad)
    {
        m_CueLevelLoad = false;
        if (!m_pGameDatabase)
        {
            VQSetMemoryInfo(__FILE__, __LINE__);
            m_pGameDatabase = new Database;
        }
        // A level left for another without its unload: its projectile manager's pools hold the
        // projectiles about to go with the database, and a bound manager cannot bind again.
        UninitProjectileManagerEntity();
        m_pGameDatabase->Unload();
        const LoadingStateLevelType& level = m_LoadingDesc.m_LevelState;
        OpenDatabase(m_pGameDatabase, level.m_DatabaseName, "LevelShared");
        // Without the front end, the level's database must bring the camera, global scripts and
        // global package itself. With it, those are already there and only the shared package is
        // needed.
        if (!m_FrontEndUILoaded)
        {
            InitCameraBehaviorEntity();
            // The start-up UI uses neither preload nor global package, so no arrival of "G" would
            // request its shared package; it is requested here. The flag makes StartLevelLoad
            // unload it before the next level.
            if (SameNoCase(level.m_LevelSharedPackage, kStartupUI))
            {
                m_StartupUILoaded = true;
                m_pGameDatabase->LoadPackage(level.m_LevelSharedPackage, "LevelShared", false);
            }
            else
            {
                m_IntroLoaded = SameNoCase(level.m_LevelSharedPackage, kIntro);
                LoadPreloadPackage(m_pGameDatabase, "LevelShared");
                LoadGlobalPackage(m_pGameDatabase, "LevelShared");
            }
        }
        else
        {
            // The same order as in OnPackageLoaded: the projectile manager exists before the
            // level's shared package is requested.
            InitProjectileManagerEntity();
            m_pGameDatabase->LoadPackage(level.m_LevelSharedPackage, "LevelShared", false);
        }
    }
    else if (m_CueLevelReset)
    {
        ExecuteResetLevel();
        // Cleared after the work, so a ResetLevel call made while the reset runs does not bring
        // about a second one.
        m_CueLevelReset = false;
    }
    else if (m_CueFMODReinit)
    {
        // A full restart of sound: the channel groups are created again after Init, and the
        // volumes are applied once the groups exist.
        SoundSystem* pSound = SoundSystem::Instance();
        pSound->Uninit();
        pSound->Init(128, 6, 64, true);
        WiiHBMManager::Instance.Initialize();
        WiiHBMManager::Instance.SetIsHBMAllowed(1);
        for (const char* pGroup : {"sfx", "music", "ui"})
            pSound->CreateChannelGroup(pGroup);
        ApplyVolumes();
        m_CueFMODReinit = false;
    }
    // Runs on every call, whichever branch was taken, so a database opened above gets its first
    // update in the same pass.
    for (Database* pDatabase : {m_pGameDatabase, m_pUIDatabase, m_pFrontEndUIDatabase})
        if (pDatabase)
            pDatabase->RenderSafeUpdate();
}

// Adds the main viewport only when it is missing, so it can be called before each load.
// UnloadLevel removes the viewport when there is no front end.
void VorpGame::InitBaseSystems()
{
    RenderSystem* pRender = RenderSystem::Instance();
    if (pRender && !pRender->GetViewport(kMainViewport))
        pRender->AddViewport(kMainViewport);
}

// Whichever way is taken must end in "TransInComplete", because only that event sets the cue that
// opens the database.
void VorpGame::PlayLoadingTransitionIn()
{
    Entity* pIcon = m_pLoadingIcon ? dynamic_cast<Entity*>(m_pLoadingIcon->m_pResource) : nullptr;
    if (!pIcon)
    {
        // No loading movie: the game answers its own transition.
        SendLoadingIconEvent("TransInComplete");
        return;
    }
    // The loading movie starts over: entering its first frame it answers the transition in.
    if (UIFlashEntity* pFlashEntity = dynamic_cast<UIFlashEntity*>(pIcon))
        if (FlashComponent* pFlash = pFlashEntity->GetFlashComponent())
            pFlash->Reset();
    pIcon->Enable(true);
}

// Ends in "TransOutComplete", from the movie or from the game itself; that event clears the
// LoadingLevel value and shows the global package again.
void VorpGame::PlayLoadingTransitionOut()
{
    Channel* pChannel = m_pLoadingIcon ? m_pLoadingIcon->GetChannel() : nullptr;
    if (!pChannel || !m_pLoadingIcon->m_pResource)
    {
        SendLoadingIconEvent("TransOutComplete");
        return;
    }
    pChannel->ExecuteMethod(ArgList("Invoke", m_pLoadingIcon, "TransitionOut"));
}

// Goes through the icon's channel when there is one, so its other listeners hear it too. Otherwise
// the handler runs inside this call, before the caller's next statement.
void VorpGame::SendLoadingIconEvent(const char* pValue)
{
    ArgList event("CustomEventString", m_pLoadingIcon, "LoadingIcon", pValue);
    if (Channel* pChannel = m_pLoadingIcon ? m_pLoadingIcon->GetChannel() : nullptr)
        pChannel->SendEvent(event);
    else
        OnCustomEventString(event);
}

// Has two ways: a front end already in memory is shown again and reported at once, without movie
// or database; otherwise the load begins here and goes on through the cue.
void VorpGame::StartFrontEndUILoad()
{
    AllocationScope heap("Engine", "VorpGame::StartFrontEndUILoad");
    if (m_LevelLoaded)
    {
        UnloadLevel();
        // Leaving a level saves.
        if (Channel* pOwn = GetChannel())
            pOwn->ExecuteMethod(ArgList("SaveGame"));
    }
    if (m_FrontEndUILoaded)
    {
        // The camera goes back to the identity transform, so the front end does not open with the
        // view the level left behind.
        if (m_pCameraBehavior)
        {
            Matrix identity;
            identity.SetIdentity();
            m_pCameraBehavior->SetWorldMatrix(&identity);
        }
        HideFrontEndUILevel(false);
        // Cleared before the event, so that a listener answering it with a new load request does
        // not have that request wiped.
        m_LoadingDesc.m_Type = LoadingType_NotLoading;
        if (Channel* pOwn = GetChannel())
            pOwn->SendEvent(ArgList("FrontEndUILoaded"));
        return;
    }
    InitBaseSystems();
    // True from the start of the load, not its end. It is set after UnloadLevel above, which takes
    // down the level's camera, global scripts and viewport only while this is false.
    m_FrontEndUILoaded = true;
    // Set before the transition: without a loading movie "TransInComplete" can be handled inside
    // the next call, and it sets the cue only for a started load.
    m_LoadingDesc.m_FrontEndUIState.m_LoadStarted = true;
    PlayLoadingTransitionIn();
}

// Clears the way for a level and brings the movie in. The front end is hidden, not unloaded, so
// coming back needs no load. A previous level stays until the cue is served, except the start-up
// UI, which goes now.
void VorpGame::StartLevelLoad()
{
    AllocationScope heap("Engine", "VorpGame::StartLevelLoad");
    SoundSystem::Instance()->StopAllSounds();
    if (m_StartupUILoaded)
        UnloadLevel();
    // The screen shots lie in the "LevelShared" heap, the one the level's package is about to be
    // loaded into, so they have to leave first.
    if (m_FrontEndScreenShotsLoaded)
        UnloadFrontEndScreenShots();
    if (m_FrontEndUILoaded)
        HideFrontEndUILevel(true);
    else
        InitBaseSystems();
    m_LevelLoaded = true;
    LoadingStateLevelType& level = m_LoadingDesc.m_LevelState;
    // Must precede the transition events below, which are ignored for a load that has not started.
    level.m_LoadStarted = true;
    // Copied because m_LoadingDesc is overwritten by the next request, while HideFrontEndUILevel
    // still needs to know which level was left.
    std::snprintf(m_LastLevelSharedPackage, sizeof(m_LastLevelSharedPackage), "%s", level.m_LevelSharedPackage);
    // The start-up UI shows no transition.
    if (SameNoCase(level.m_LevelSharedPackage, kStartupUI))
        SendLoadingIconEvent("TransInComplete");
    else
        PlayLoadingTransitionIn();
}

// Loads the preload package and runs its four scripts, keeping a handle to each one found. A
// script that is missing or has no resource leaves its pointer null, which UninitGlobalLuaScripts
// skips.
void VorpGame::LoadPreloadPackage(Database* pDatabase, const char* pHeap)
{
    m_pGlobalVarsAsset = m_pGlobalFuncsAsset = m_pLuaScriptEntityAsset = m_pCharacterEntityAsset = nullptr;
    if (!pDatabase->DoesPackageExist(kPreloadPackage))
    {
        StatusPrintf(SU_Engine, SI_Warning, "No preload package found!\n");
        return;
    }
    pDatabase->LoadPackage(kPreloadPackage, pHeap, true);
    m_TickGlobalVars = false;
    struct Script
    {
        const char* m_pName;
        ResourceHandle** m_ppHandle;
    };
    // Run in this order, so GlobalVars.lua has been executed before GlobalFuncInit is called.
    const Script scripts[] = {
        {"GlobalVars.lua", &m_pGlobalVarsAsset},
        {"GlobalFuncs.lua", &m_pGlobalFuncsAsset},
        {"LuaScriptEntity.lua", &m_pLuaScriptEntityAsset},
        {"CharacterEntity_Object.lua", &m_pCharacterEntityAsset},
    };
    ResourceSystem* pResources = ResourceSystem::Instance();
    LuaSystem* pLua = LuaSystem::GetInstance();
    for (const Script& script : scripts)
    {
        if (!pResources->DoesHandleExist(ResourceID(script.m_pName)))
        {
            StatusPrintf(SU_Engine, SI_Warning, "%s not loaded!\n", script.m_pName);
            continue;
        }
        ResourceHandle* pHandle = pResources->GetHandle(ResourceID(script.m_pName));
        if (!pHandle->m_pResource)
        {
            // The handle is kept only for a script that gets run, so the reference just taken is
            // given back.
            pHandle->Release();
            continue;
        }
        *script.m_ppHandle = pHandle;
        pLua->ExecuteLuaAsset(pHandle);
        pLua->AddChunkRef(pHandle);
        if (script.m_ppHandle == &m_pGlobalVarsAsset)
            m_TickGlobalVars = true;
        else if (script.m_ppHandle == &m_pGlobalFuncsAsset)
            ExecuteLua("GlobalFuncInit", "i", static_cast<int>(OSTicksToMilliseconds(OSGetTick())));
    }
}

// Undoes LoadPreloadPackage's hold on the scripts. The chunk reference goes before the handle it
// is looked up by, and UnloadLevel calls this before the database itself is unloaded.
void VorpGame::UninitGlobalLuaScripts()
{
    LuaSystem* pLua = LuaSystem::GetInstance();
    for (ResourceHandle** ppHandle :
         {&m_pGlobalVarsAsset, &m_pGlobalFuncsAsset, &m_pLuaScriptEntityAsset, &m_pCharacterEntityAsset})
    {
        if (!*ppHandle)
            continue;
        pLua->RemoveChunkRef(*ppHandle);
        (*ppHandle)->Release();
        *ppHandle = nullptr;
        if (ppHandle == &m_pGlobalVarsAsset)
            m_TickGlobalVars = false;
    }
}

void VorpGame::LoadGlobalPackage(Database* pDatabase, const char* pHeap)
{
    if (pDatabase->DoesPackageExist(kGlobalPackage))
        pDatabase->LoadPackage(kGlobalPackage, pHeap, false);
    else
        StatusPrintf(SU_Engine, SI_Warning, "No global package found!\n");
}

// Drives the chain of packages. For the front end, "G" arriving requests "UI_Greybox_v2", whose
// arrival sets m_FrontEndLevelLoaded and ends the load. Packages that are not part of the running
// request, such as the screen shots, fall through without effect.
void VorpGame::OnPackageLoaded(const ArgList& list)
{
    const char* pPackage = list.GetString(1);
    if (!pPackage)
        return;
    if (std::strcmp(pPackage, kGlobalPackage) == 0)
    {
        if (m_LoadingDesc.m_Type == LoadingType_Level && m_pGameDatabase)
        {
            // Kept hidden while the rest loads behind the movie; "TransOutComplete" shows it
            // again.
            HideGlobalPackage(true);
            InitProjectileManagerEntity();
            m_pGameDatabase->LoadPackage(m_LoadingDesc.m_LevelState.m_LevelSharedPackage, "LevelShared", false);
        }
        else if (m_LoadingDesc.m_Type == LoadingType_FrontEndUI && m_pFrontEndUIDatabase)
        {
            HideGlobalPackage(true);
            m_pFrontEndUIDatabase->LoadPackage(m_LoadingDesc.m_FrontEndUIState.m_DatabaseName, "UI", false);
        }
        return;
    }
    if (m_LoadingDesc.m_Type == LoadingType_Level && m_LoadingDesc.m_LevelState.m_LoadStarted &&
        std::strcmp(pPackage, m_LoadingDesc.m_LevelState.m_LevelSharedPackage) == 0)
    {
        m_LoadingDesc.m_LevelState.m_LevelSharedLoaded = true;
        CheckLoadCompleted();
    }
    else if (m_LoadingDesc.m_Type == LoadingType_FrontEndUI && m_LoadingDesc.m_FrontEndUIState.m_LoadStarted &&
             std::strcmp(pPackage, m_LoadingDesc.m_FrontEndUIState.m_DatabaseName) == 0)
    {
        m_LoadingDesc.m_FrontEndUIState.m_FrontEndLevelLoaded = true;
        CheckLoadCompleted();
    }
}

// The type goes back to NotLoading before the follow-up work, whose events may bring a new
// request; clearing it afterwards would lose that request.
void VorpGame::CheckLoadCompleted()
{
    if (m_LoadingDesc.m_Type == LoadingType_Level && m_LoadingDesc.m_LevelState.AllLoaded())
    {
        m_LoadingDesc.m_Type = LoadingType_NotLoading;
        PostLevelLoad();
    }
    else if (m_LoadingDesc.m_Type == LoadingType_FrontEndUI && m_LoadingDesc.m_FrontEndUIState.AllLoaded())
    {
        m_LoadingDesc.m_Type = LoadingType_NotLoading;
        PostFrontEndUILoad();
    }
}

// The camera is bound before "FrontEndUILoaded" goes out, because OnFrontEndUILoaded makes it the
// sound listener. The pop-up movie is listened to before the save data is checked, so its answers
// are heard from then on.
void VorpGame::PostFrontEndUILoad()
{
    BindCameraBehaviorEntity();
    PlayLoadingTransitionOut();
    ListenToPopupMovie(true);
    if (Channel* pOwn = GetChannel())
        pOwn->SendEvent(ArgList("FrontEndUILoaded"));
    CheckSaveDataAfterFrontEnd();
}

// The camera is bound here only when no front end did so before; the projectile manager belongs to
// the level and is bound for each one.
void VorpGame::PostLevelLoad()
{
    if (!m_FrontEndUILoaded)
        BindCameraBehaviorEntity();
    BindProjectileManagerEntity();
    if (Channel* pOwn = GetChannel())
        pOwn->SendEvent(ArgList("LevelLoaded"));
    if (!m_StartupUILoaded)
        PlayLoadingTransitionOut();
    else
        SendLoadingIconEvent("TransOutComplete");
}

// Runs after a first load and after a return from a level alike. The camera handle is held only
// while it is registered as the sound listener.
void VorpGame::OnFrontEndUILoaded(const ArgList&)
{
    SoundSystem* pSound = SoundSystem::Instance();
    ResourceHandle* pCamera = m_pCameraBehavior ? m_pCameraBehavior->GetHandle() : nullptr;
    pSound->RegisterListenerOrientation(pCamera);
    pSound->RegisterListenerPosition(pCamera);
    if (pCamera)
        pCamera->Release();
    if (m_pFrontEndUIDatabase)
    {
        // Requested on every arrival in the front end, since StartLevelLoad unloads these to free
        // the heap.
        m_pFrontEndUIDatabase->LoadPackage(kScreenShotsPackage, "LevelShared", false);
        m_FrontEndScreenShotsLoaded = true;
    }
    if (!AnyRemoteConnected())
        if (Channel* pOwn = GetChannel())
            pOwn->ExecuteMethod(ArgList("ControllerDisconnected"));
}

// Sounds are turned with the camera but heard from the hero's place, or the camera's when there is
// no "PLIB_Character". It also runs after a reset, and so looks the hero up afresh.
void VorpGame::OnLevelLoaded(const ArgList&)
{
    SoundSystem* pSound = SoundSystem::Instance();
    ResourceHandle* pCamera = m_pCameraBehavior ? m_pCameraBehavior->GetHandle() : nullptr;
    pSound->RegisterListenerOrientation(pCamera);
    ResourceHandle* pHero = ResourceSystem::Instance()->GetHandleByName("PLIB_Character");
    pSound->RegisterListenerPosition(pHero ? pHero : pCamera);
    if (pHero)
        pHero->Release();
    if (pCamera)
        pCamera->Release();
    NetworkMessage packet(128);
    packet.SetName("LevelLoaded");
    RealtimePreviewSystem::Instance()->Send(&packet);
}

// The package leaves before the heap is reset, as the reset reclaims memory its assets were using.
void VorpGame::UnloadFrontEndScreenShots()
{
    if (m_pFrontEndUIDatabase)
        m_pFrontEndUIDatabase->UnloadPackage(kScreenShotsPackage, true);
    ResetHeap("LevelShared");
    m_FrontEndScreenShotsLoaded = false;
}

// Takes a level down in order: sounds and effects, the projectile manager with its pools, the
// camera and scripts if no front end needs them, and only then the database they draw on. Heaps
// are reset after the unload, and the flags are cleared last because the branches above still read
// them.
void VorpGame::UnloadLevel(bool resetHeaps)
{
    AllocationScope heap("Engine", "VorpGame::UnloadLevel");
    StopSoundsAndEffects();
    UninitProjectileManagerEntity();
    if (!m_FrontEndUILoaded)
    {
        UninitCameraBehaviorEntity();
        UninitGlobalLuaScripts();
    }
    if (m_pGameDatabase)
        m_pGameDatabase->Unload();
    if (!m_FrontEndUILoaded)
    {
        SoundSystem* pSound = SoundSystem::Instance();
        // The start-up UI and the intro only detach the sound listeners; after any other level the
        // script component system is shut down instead.
        if (m_StartupUILoaded || m_IntroLoaded)
        {
            pSound->RegisterListenerOrientation(nullptr);
            pSound->RegisterListenerPosition(nullptr);
        }
        else
        {
            ScriptComponent::UninitSystem();
        }
        if (RenderSystem* pRender = RenderSystem::Instance())
            if (pRender->GetViewport(kMainViewport))
                pRender->RemoveViewport(kMainViewport);
    }
    if (resetHeaps)
    {
        ResetHeap("LevelShared");
        ResetHeap("Effects");
    }
    ForceGarbageCollectAll();
    m_LevelLoaded = m_StartupUILoaded = m_IntroLoaded = false;
}

// Works on a list fetched beforehand, so the loop does not walk the resource system's own storage
// while the called methods run.
void VorpGame::ForceGarbageCollectAll()
{
    ResourceHandleList all;
    all.Init(1024, 1024, INT_MAX);
    ResourceSystem::Instance()->GetResourceList(&all);
    for (int i = 0; i < all.GetSize(); ++i)
        if (Channel* pChannel = all[i]->GetChannel())
            pChannel->ExecuteMethod(ArgList("ForceGarbageCollect"));
}

// Showing returns an entity to its original state, not to the one it had before hiding. One that
// began disabled and was enabled during play is therefore still disabled and force-hidden after a
// hide and a show.
void VorpGame::HideSceneEntities(SceneAsset* pScene, bool hide, bool keepCursorVisibility)
{
    for (int i = 0; i < pScene->GetNumEntities(); ++i)
    {
        Entity* pEntity = pScene->GetEntity(i);
        if (!pEntity || std::strcmp(pEntity->GetName(), kDebugCustomEvents) == 0)
            continue;
        // The cursor's visibility is noted before the changes and put back after them, so hiding
        // the global package does not take a visible cursor away.
        const bool cursor = keepCursorVisibility && std::strcmp(pEntity->GetName(), "Cursor") == 0;
        const bool wasVisible = pEntity->GetState().IsVisible();
        if (hide)
        {
            pEntity->Enable(false);
            pEntity->ForceHide(true);
        }
        else if (pEntity->GetOriginalState().IsEnabled())
        {
            pEntity->Enable(true);
            pEntity->ForceHide(false);
        }
        else
        {
            pEntity->Enable(false);
            pEntity->ForceHide(true);
        }
        if (cursor)
            pEntity->Show(wasVisible);
    }
}

// Hiding turns the logo off. Showing turns it on only when the level just left was the intro;
// after any other level the value stays as it is.
void VorpGame::HideFrontEndUILevel(bool hide)
{
    ResourceHandleList scenes;
    GetScenesOf(m_pFrontEndUIDatabase, &scenes);
    for (int i = 0; i < scenes.GetSize(); ++i)
        HideSceneEntities(static_cast<SceneAsset*>(scenes[i]->m_pResource), hide, false);
    if (hide)
        SetGameBool("ShowLogo", false);
    else if (SameNoCase(m_LastLevelSharedPackage, kIntro))
        SetGameBool("ShowLogo", true);
}

// The global package comes from whichever database has it, the front end's being asked first. The
// "GlobalPackageHidden" event goes out even if the package has no asset table yet, but not when
// neither database knows the package.
void VorpGame::HideGlobalPackage(bool hide)
{
    Database* pDatabase = nullptr;
    if (m_pFrontEndUIDatabase && m_pFrontEndUIDatabase->GetPackageDesc(kGlobalPackage))
        pDatabase = m_pFrontEndUIDatabase;
    else if (m_pGameDatabase && m_pGameDatabase->GetPackageDesc(kGlobalPackage))
        pDatabase = m_pGameDatabase;
    if (!pDatabase)
        return;
    const Database::PackageDesc* pPackage = pDatabase->GetPackageDesc(kGlobalPackage);
    if (pPackage->pAssets)
    {
        for (int i = 0; i < pPackage->numIndices; ++i)
            if (SceneAsset* pScene = dynamic_cast<SceneAsset*>(pPackage->pAssets[i]))
                HideSceneEntities(pScene, hide, true);
    }
    if (Channel* pOwn = GetChannel())
    {
        ResourceHandle* pSelf = GetHandle();
        pOwn->SendEvent(ArgList("CustomEventBool", pSelf, "GlobalPackageHidden", hide));
        if (pSelf)
            pSelf->Release();
    }
}

// Rebuilds the level's scenes in place, without reloading the database, and then reports
// "LevelLoaded" again so that listeners such as OnLevelLoaded pick up the rebuilt entities.
void VorpGame::ExecuteResetLevel()
{
    StopSoundsAndEffects();
    static const char* const kFormScenes[] = {"Balloon_G.scene", "Bubble_G.scene", "RolyPoly_G.scene",
                                              "Bouncy_G.scene"};
    ResourceHandleList scenes;
    GetScenesOf(m_pGameDatabase, &scenes);
    ResourceSystem* pResources = ResourceSystem::Instance();
    for (int i = 0; i < scenes.GetSize(); ++i)
    {
        SceneAsset* pScene = static_cast<SceneAsset*>(scenes[i]->m_pResource);
        if (!pScene)
            continue;
        const char* pName = pScene->GetName();
        // Of the scenes with "_G.scene" in their name only the four listed are rebuilt;
        // "Balloon_G.scene" goes on, any other such name is skipped. Scenes without that ending
        // are all rebuilt.
        if (std::strstr(pName, "_G.scene"))
        {
            bool form = false;
            for (const char* pForm : kFormScenes)
                form = form || std::strcmp(pName, pForm) == 0;
            if (!form)
                continue;
        }
        AllocationScope heap("LevelShared", "VorpGame::ExecuteResetLevel");
        // The scene is out of the resource system while its contents are torn down. Lua collects
        // before Reinit, so objects the old contents left behind are released before new ones are
        // made; binding follows once everything exists.
        pResources->RemoveResource(pScene);
        pScene->UninitContents();
        LuaSystem::GetInstance()->ForceFullGarbageCollect();
        pResources->AddResource(pScene);
        pScene->Reinit();
        pScene->Prebind();
        pScene->Bind();
    }
    {
        AllocationScope heap("Engine", "VorpGame::ExecuteResetLevel");
        ForceGarbageCollectAll();
    }
    if (Channel* pOwn = GetChannel())
        pOwn->SendEvent(ArgList("LevelLoaded"));
}

// The flag makes the bind happen once, though both a level load and a front-end load end here;
// without a camera it stays false and a later call can still bind.
void VorpGame::BindCameraBehaviorEntity()
{
    if (!m_pCameraBehavior || m_CameraBehaviorBound)
        return;
    m_pCameraBehavior->Bind();
    m_CameraBehaviorBound = true;
}

