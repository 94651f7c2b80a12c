// The game system's channel: the methods scripts and the UI call, the listeners of the loading
// machinery, and the calls it forwards into Lua.
#include "VorpGame/VorpGame.h"

#include "Tools/Engine/Camera/CameraBehaviorEntity.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Core/ResourceType.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Script/LuaSystem.h"
#include "VorpGame/ProjectileEntity.h"

#include <cstdarg>
#include <cstring>

VQ_DEFINE_RESOURCE_TYPE(VorpGame, "VorpGame", "GameSystem", nullptr)

namespace
{
// One signature for every handler, so a table row or a listener can hold any of them; each handler
// reads its arguments from the list by index.
typedef void (VorpGame::*Handler)(const ArgList&);

/// A signature from letters: s string, i int, b bool, f float, h handle, v vector.
ArgSig MakeSig(const char* pName, const char* pTypes)
{
    // The letters are taken left to right, so a letter's place is its argument index: "ssi" gives
    // strings at 0 and 1 and an int at 2.
    ArgSig sig(pName);
    for (const char* p = pTypes; *p; ++p)
    {
        switch (*p)
        {
        case 's':
            sig.AddString();
            break;
        case 'i':
            sig.AddInt();
            break;
        case 'b':
            sig.AddBool();
            break;
        case 'f':
            sig.AddFloat();
            break;
        case 'h':
            sig.AddResourceHandle();
            break;
        // 'v' ends here, and so does any letter without a case of its own: a new type letter needs
        // its case before a table uses it.
        default:
            sig.AddVector<Vector>();
            break;
        }
    }
    return sig;
}

// One callable method. Rows may share a name when their types differ: SaveGame has a row with ""
// and one with "i", both leading to the same handler, which must cope with either argument count.
struct ChannelEntry
{
    const char* m_pName;
    const char* m_pTypes;
    Handler m_Handler;
};

// In the game's order: scripts and tools list them so.
const ChannelEntry kMethods[] = {
    {"ResetLevel", "", &VorpGame::OnResetLevel},
    {"OnLoadLevel", "ssi", &VorpGame::OnLoadLevel},
    {"OnReturnToFrontEndUI", "", &VorpGame::OnReturnToFrontEndUI},
    {"OnHit", "hshsvv", &VorpGame::OnHit},
    {"OnCameraShake", "vvf", &VorpGame::OnCameraShake},
    {"SaveGame", "", &VorpGame::OnSaveGame},
    {"SaveGame", "i", &VorpGame::OnSaveGame},
    {"CreateGame", "i", &VorpGame::OnCreateGame},
    {"LoadGame", "", &VorpGame::OnLoadGame},
    {"LoadGame", "i", &VorpGame::OnLoadGame},
    {"DeleteGameProgression", "i", &VorpGame::OnDeleteGameProgression},
    {"DeleteGameDynamicContent", "i", &VorpGame::OnDeleteGameDynamicContent},
    {"ShowPopup", "sbsssbbb", &VorpGame::OnShowPopup},
    {"HidePopup", "s", &VorpGame::OnHidePopup},
    {"ShowTRCPopup", "sb", &VorpGame::OnShowTRCPopup},
    {"HideTRCPopup", "s", &VorpGame::OnHideTRCPopup},
    {"ShowTutorialPopup", "sbsss", &VorpGame::OnShowTutorialPopup},
    {"HideTutorialPopup", "s", &VorpGame::OnHideTutorialPopup},
    {"SetCameraOrthographic", "b", &VorpGame::OnSetCameraOrthographic},
    {"ControllerConnected", "", &VorpGame::OnControllerConnected},
    {"ControllerDisconnected", "", &VorpGame::OnControllerDisconnected},
    {"ControllerLowBattery", "", &VorpGame::OnControllerLowBattery},
    {"TabletConnected", "", &VorpGame::OnTabletConnected},
    {"TabletDisconnected", "", &VorpGame::OnTabletDisconnected},
    {"ReturnToWiiDataMgr", "", &VorpGame::OnReturnToWiiDataMgr},
};
// The build stops when a row is added or dropped without changing the 25, so the set of methods
// cannot change by accident.
static_assert(sizeof(kMethods) / sizeof(kMethods[0]) == 25, "the game system has 25 channel methods");

// Writes the registry value Game/LoadingLevel, or nothing when there is no handle for it.
// OnCustomEventString sets it when the loading icon has come in and clears it when the icon has
// gone out.
void SetLoadingLevel(bool loading)
{
    if (RegistryHandle* pHandle = Registry::Instance()->GetHandle("Game", "LoadingLevel", false))
        pHandle->SetValue(loading);
}
} // namespace

// Registers the game's own type first if nobody has, then sets the starting state. ListenAndServe
// comes last, so no script call or event arrives through it while flags and the loading request
// are still unset.
void VorpGame::Init(const char* pName)
{
    AllocationScope heap("Engine", "VorpGame::Init");
    ResourceSystem* pResources = ResourceSystem::Instance();
    if (!pResources->DoesTypeExist("VorpGame"))
        Register();
    GameSystem::Init(pName);
    m_ControllerConnected = false;
    m_TabletConnected = false;
    m_SaveSlot = 1;
    m_SaveSlotLoaded = false;
    CreateSaveObjects();
    m_ReturnToFrontEnd = false;
    SetLevelPrefix("");
    m_LoadingDesc.m_Type = LoadingType_NotLoading;
    m_IntroLoaded = m_StartupUILoaded = m_FrontEndUILoaded = m_FrontEndScreenShotsLoaded = m_LevelLoaded = false;
    m_CueLevelReset = m_CueUILoad = m_CueLevelLoad = m_CueFMODReinit = false;
    ListenAndServe(true);
}

// Adds or removes all listeners and methods from the same two tables. Removal builds its maps
// afresh from the same signature, object and handler that adding used, so a changed row serves
// both directions.
void VorpGame::ListenAndServe(bool on)
{
    // Repeated calls with the same value do nothing; without this, a second call with true would
    // add every listener and method twice.
    if (on == m_Listening)
        return;
    m_Listening = on;
    ResourceSystem* pResources = ResourceSystem::Instance();
    Channel* pOwn = GetChannel();
    Channel* pSystem = pResources->GetChannel();
    // Null while the type is unregistered; the loop below then skips that one listener and still
    // adds the others.
    Channel* pFlashType = pResources->DoesTypeExist("UIFlashEntity")
                              ? pResources->GetResourceTypeChannel(*pResources->GetResourceType("UIFlashEntity"))
                              : nullptr;
    VQASSERT(pFlashType, "VorpGame::Init - the type UIFlashEntity is not registered");
    struct Listener
    {
        Channel* m_pChannel;
        ArgSig m_Sig;
        Handler m_Handler;
    };
    const Listener listeners[] = {
        {pSystem, MakeSig("PackageLoaded", "ss"), &VorpGame::OnPackageLoaded},
        {pFlashType, MakeSig("CustomEventString", "hss"), &VorpGame::OnCustomEventString},
        {pOwn, MakeSig("FrontEndUILoaded", ""), &VorpGame::OnFrontEndUILoaded},
        {pOwn, MakeSig("LevelLoaded", ""), &VorpGame::OnLevelLoaded},
    };
    for (const Listener& listener : listeners)
    {
        if (!listener.m_pChannel)
            continue;
        EventMap<VorpGame> map(listener.m_Sig, this, listener.m_Handler);
        if (on)
            listener.m_pChannel->AddEventListener(map);
        else
            listener.m_pChannel->RemoveEventListener(map);
    }
    if (!pOwn)
        return;
    for (const ChannelEntry& method : kMethods)
    {
        MethodMap<VorpGame> map(MakeSig(method.m_pName, method.m_pTypes), this, method.m_Handler);
        if (on)
            pOwn->AddMethod(map);
        else
            pOwn->RemoveMethod(map);
    }
}

// Every type but the front end's gives the level's name, NotLoading included. CheckLoadCompleted
// sets only the type back, so a finished level load still answers with that level's database.
const char* VorpGame::GetCurrentLevelDBName() const
{
    return m_LoadingDesc.m_Type == LoadingType_FrontEndUI ? m_LoadingDesc.m_FrontEndUIState.m_DatabaseName
                                                          : m_LoadingDesc.m_LevelState.m_DatabaseName;
}

// Only sets the cue: RenderSafeUpdate runs ExecuteResetLevel on a later pass. The "OnResetLevel"
// event therefore goes out before anything has been reset, and "LevelLoaded" follows when the
// scenes are rebuilt.
void VorpGame::OnResetLevel(const ArgList&)
{
    m_CueLevelReset = true;
    if (Channel* pChannel = GetChannel())
        pChannel->SendEvent(ArgList("OnResetLevel", true));
}

// Records the request and loads nothing itself; RenderSafeUpdate starts it when it finds a type
// set whose m_LoadStarted is false.
void VorpGame::OnLoadLevel(const ArgList& list)
{
    // Overwrites any request not yet started: the last one asked for is the one loaded.
    m_LoadingDesc.m_Type = LoadingType_Level;
    m_LoadingDesc.m_LevelState.Reset(list.GetString(0), list.GetString(0), list.GetString(1));
}

// A flag of its own and not a request in m_LoadingDesc, because TakeReturnToFrontEnd may have to
// hold it back. If a level request is pending too, the return wins: RenderSafeUpdate takes it
// first and overwrites the type.
void VorpGame::OnReturnToFrontEndUI(const ArgList&)
{
    m_ReturnToFrontEnd = true;
}

void VorpGame::OnHit(const ArgList& list)
{
    ResourceHandle* pHandle = list.GetResourceHandle(0);
    // A null handle, a handle whose resource is not loaded and a resource of another class all end
    // as null here, since dynamic_cast passes null through.
    ProjectileEntity* pProjectile = pHandle ? dynamic_cast<ProjectileEntity*>(pHandle->m_pResource) : nullptr;
    VQASSERT(pProjectile, "VorpGame::OnHit - the handle is no loaded projectile");
    if (!pProjectile)
        return;
    Vector position, normal;
    list.GetVector(4, &position);
    list.GetVector(5, &normal);
    pProjectile->Hit(pHandle, list.GetString(1), list.GetResourceHandle(2), list.GetString(3), position, normal);
}

// Takes the camera from the class's own instance, whereas OnSetCameraOrthographic uses the one the
// game holds in m_pCameraBehavior. With no camera the shake is dropped, not kept for later.
void VorpGame::OnCameraShake(const ArgList& list)
{
    CameraBehaviorEntity* pCamera = CameraBehaviorEntity::GetInstance();
    VQASSERT(pCamera, "VorpGame::OnCameraShake - no camera behaviour entity yet");
    if (!pCamera)
        return;
    Vector scale, speed;
    list.GetVector(0, &scale);
    list.GetVector(1, &speed);
    pCamera->DoScreenShake(scale, speed, list.GetFloat(2));
}

void VorpGame::OnSetCameraOrthographic(const ArgList& list)
{
    VQASSERT(m_pCameraBehavior, "VorpGame::SetCameraOrthographic - no camera behaviour entity yet");
    if (m_pCameraBehavior)
        m_pCameraBehavior->SetOrthographic(list.GetBool(0));
}

// Runs a global Lua function inside the game's own Lua context. The signature letters are all that
// tells the callee how to read the variable arguments, so their number and types must match
// exactly; the compiler cannot check them. Bools travel as int, as C varargs promote them, which
// the callers' casts spell out. The push and pop must stay paired around the call.
void VorpGame::ExecuteLua(const char* pName, const char* pSignature, ...)
{
    LuaSystem* pLua = LuaSystem::GetInstance();
    va_list args;
    va_start(args, pSignature);
    pLua->PushLuaContext(&m_LuaContext);
    pLua->ExecuteFunctionV(pName, pSignature, args);
    pLua->PopLuaContext();
    va_end(args);
}

void VorpGame::OnShowPopup(const ArgList& list)
{
    ExecuteLua("ShowPopup", "sbsssbbb", list.GetString(0), static_cast<int>(list.GetBool(1)), list.GetString(2),
               list.GetString(3), list.GetString(4), static_cast<int>(list.GetBool(5)),
               static_cast<int>(list.GetBool(6)), static_cast<int>(list.GetBool(7)));
}

void VorpGame::OnHidePopup(const ArgList& list)
{
    ExecuteLua("HidePopup", "s", list.GetString(0));
}

void VorpGame::OnShowTRCPopup(const ArgList& list)
{
    // The pop-up functions live in "GlobalFuncs.lua": nothing before it exists.
    if (!ResourceSystem::Instance()->DoesHandleExist(ResourceID("GlobalFuncs.lua")))
        return;
    ExecuteLua("ShowTRCPopup", "sb", list.GetString(0), static_cast<int>(list.GetBool(1)));
}

void VorpGame::OnHideTRCPopup(const ArgList& list)
{
    if (!ResourceSystem::Instance()->DoesHandleExist(ResourceID("GlobalFuncs.lua")))
        return;
    ExecuteLua("HideTRCPopup", "s", list.GetString(0));
}

void VorpGame::OnShowTutorialPopup(const ArgList& list)
{
    ExecuteLua("ShowTutorialPopup", "sbsss", list.GetString(0), static_cast<int>(list.GetBool(1)), list.GetString(2),
               list.GetString(3), list.GetString(4));
}

void VorpGame::OnHideTutorialPopup(const ArgList& list)
{
    ExecuteLua("HideTutorialPopup", "s", list.GetString(0));
}

// Hears the loading icon and the start-up movie; argument 0 is the sender's handle, 1 the event
// name and 2 its value. It only sets cues for loading and sound work, which RenderSafeUpdate then
// carries out inside the render-safe block.
void VorpGame::OnCustomEventString(const ArgList& list)
{
    const char* pName = list.GetString(1);
    const char* pValue = list.GetString(2);
    if (!pName || !pValue)
        return;
    if (std::strcmp(pName, "LoadingIcon") == 0 && std::strcmp(pValue, "TransInComplete") == 0)
    {
        SetLoadingLevel(true);
        // The cue needs a load that has started. A transition ending while a newer request still
        // waits must not open a database before StartFrontEndUILoad or StartLevelLoad has cleared
        // the way.
        if (m_LoadingDesc.m_Type == LoadingType_FrontEndUI && m_LoadingDesc.m_FrontEndUIState.m_LoadStarted)
            m_CueUILoad = true;
        else if (m_LoadingDesc.m_Type == LoadingType_Level && m_LoadingDesc.m_LevelState.m_LoadStarted)
            m_CueLevelLoad = true;
    }
    else if (std::strcmp(pName, "LoadingIcon") == 0 && std::strcmp(pValue, "TransOutComplete") == 0)
    {
        SetLoadingLevel(false);
        // The background keeps its state through the global package's showing.
        ResourceHandle* pBackground = ResourceSystem::Instance()->GetHandleByName("UI_Background");
        Entity* pEntity = pBackground ? dynamic_cast<Entity*>(pBackground->m_pResource) : nullptr;
        // Read before HideGlobalPackage(false), which puts entities back to their original state:
        // a background that began disabled and was switched on since would otherwise go off.
        const bool wasEnabled = pEntity && pEntity->GetState().IsEnabled();
        HideGlobalPackage(false);
        if (wasEnabled)
            pEntity->Enable(true);
        if (pBackground)
            pBackground->Release();
    }
    else if (std::strcmp(pName, "UI_Startup") == 0 && std::strcmp(pValue, "IntroVideosComplete") == 0)
    {
        m_CueFMODReinit = true;
    }
}

// Lets the game hear the icon's own channel, which is also where SendLoadingIconEvent sends the
// answers the game makes up itself. Without an icon or channel there is nothing to join, and that
// function calls the handler directly.
void VorpGame::ListenToLoadingIcon(bool on)
{
    Channel* pChannel = m_pLoadingIcon ? m_pLoadingIcon->GetChannel() : nullptr;
    if (!pChannel)
        return;
    EventMap<VorpGame> map(MakeSig("CustomEventString", "hss"), this, &VorpGame::OnCustomEventString);
    if (on)
        pChannel->AddEventListener(map);
    else
        pChannel->RemoveEventListener(map);
}

// Takes the pop-up movie's handle and listens to it, or undoes both. The result event comes in two
// shapes, "ss" and "hss" with the sender's handle in front, so there are two maps.
void VorpGame::ListenToPopupMovie(bool on)
{
    EventMap<VorpGame> map(MakeSig("TRCPopupResult", "ss"), this, &VorpGame::OnTRCPopupResult);
    EventMap<VorpGame> movieMap(MakeSig("TRCPopupResult", "hss"), this, &VorpGame::OnTRCPopupMovieResult);
    if (!on)
    {
        if (m_pPopupMovie && m_pPopupMovie->GetChannel())
        {
            m_pPopupMovie->GetChannel()->RemoveEventListener(map);
            m_pPopupMovie->GetChannel()->RemoveEventListener(movieMap);
        }
        // Released only after the listeners are gone, because the channel is reached through this
        // handle.
        if (m_pPopupMovie)
            m_pPopupMovie->Release();
        m_pPopupMovie = nullptr;
        return;
    }
    // Already listening: a second call would take another handle and add the listeners again. If
    // the entity was not found the pointer stays null, so a later call tries once more.
    if (m_pPopupMovie)
        return;
    m_pPopupMovie = ResourceSystem::Instance()->GetHandleByName("UI_PopupTRC");
    VQASSERT(m_pPopupMovie, "VorpGame::PostFrontEndUILoad - there is no entity \"UI_PopupTRC\"");
    if (m_pPopupMovie && m_pPopupMovie->GetChannel())
    {
        m_pPopupMovie->GetChannel()->AddEventListener(map);
        m_pPopupMovie->GetChannel()->AddEventListener(movieMap);
    }
}

// Drops the leading handle: strings 1 and 2 become 0 and 1, the places OnTRCPopupResult gets from
// the "ss" event.
void VorpGame::OnTRCPopupMovieResult(const ArgList& list)
{
    OnTRCPopupResult(ArgList("TRCPopupResult", list.GetString(1), list.GetString(2)));
}
