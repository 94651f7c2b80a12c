/*
 * Sets up, ticks and shuts down the game object. RegisterTypes hands the engine its script types
 * and then walks one table of the game's own. Bind brings up scripting, the Flash UI and the sound
 * groups, turns the start-up registry values into a single loading request and starts it, then
 * sets up game data and saves. InitSharedUI, run from Bind, has to come before that request,
 * because it fetches the loading movie and the texts and fonts. Uninit releases everything in an
 * order set by who still uses what, with m_Bound telling it whether Bind's part exists.
 */
#include "VorpGame/VorpGame.h"

#include "Tools/Engine/Audio/ReverbEntity.h"
#include "Tools/Engine/Audio/SoundEmitterEntity.h"
#include "Tools/Engine/Audio/SoundSystem.h"
#include "Tools/Engine/Camera/CameraBehaviorEntity.h"
#include "Tools/Engine/Camera/CameraEntity.h"
#include "Tools/Engine/Camera/CutCamera.h"
#include "Tools/Engine/Camera/DebugOrthoCamera.h"
#include "Tools/Engine/Camera/SideScrollingCamera.h"
#include "Tools/Engine/Core/Database.h"
#include "Tools/Engine/Core/DatabaseUnitTests.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/DebugOverlay.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Physics/CollisionEntity.h"
#include "Tools/Engine/Physics/TriggerEntity.h"
#include "Tools/Engine/Render/RenderHooks.h"
#include "Tools/Engine/Script/LuaAsset.h"
#include "Tools/Engine/Script/LuaScriptComponent.h"
#include "Tools/Engine/Script/LuaScriptEntity.h"
#include "Tools/Engine/Script/LuaSystem.h"
#include "Tools/Engine/Script/ResTypeAsset.h"
#include "Tools/Engine/Script/SMachineAsset.h"
#include "Tools/Engine/Script/StateMachine.h"
#include "Tools/Engine/Script/TimeLineComponent.h"
#include "Tools/Engine/Script/VScriptComponent.h"
#include "Tools/Engine/Script/VScriptEntity.h"
#include "Tools/Engine/UI/ScaleformSystem.h"
#include "Tools/Engine/UI/StringTranslator.h"
#include "Tools/Engine/Wii/WiiDVDReader.h"
#include "Tools/Engine/Wii/WiiHBMManager.h"
#include "VorpGame/AnimatedModelEntity.h"
#include "VorpGame/AttachEntity.h"
#include "VorpGame/AvatarEntity.h"
#include "VorpGame/BrushesEntity.h"
#include "VorpGame/BumperEntity.h"
#include "VorpGame/ChallengeEntity.h"
#include "VorpGame/CharacterEntity.h"
#include "VorpGame/CheckPointEntity.h"
#include "VorpGame/CollectibleEntity.h"
#include "VorpGame/CollectionEntity.h"
#include "VorpGame/CursorEntity.h"
#include "VorpGame/DestructibleEntity.h"
#include "VorpGame/DynamicContent.h"
#include "VorpGame/EffectEntity.h"
#include "VorpGame/FogEntity.h"
#include "VorpGame/LevelInfoEntity.h"
#include "VorpGame/LevelMarkerEntities.h"
#include "VorpGame/LightEntities.h"
#include "VorpGame/MaterialOrderEntity.h"
#include "VorpGame/ModelEntity.h"
#include "VorpGame/MovingPlatformToyEntity.h"
#include "VorpGame/NPCEntities.h"
#include "VorpGame/ParallaxEntity.h"
#include "VorpGame/ParallaxRenderSystem.h"
#include "VorpGame/ProjectileEntity.h"
#include "VorpGame/ProjectileManagerEntity.h"
#include "VorpGame/QA/QATest.h"
#include "VorpGame/StateChangeGateToyEntity.h"
#include "VorpGame/TraversalPlaneEntity.h"
#include "VorpGame/TriggerGateEntity.h"
#include "VorpGame/UIFlashEntity.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace
{
/// The shared UI's database and its package of movies.
const char kUIName[] = "UI";
/// The front end's database, which is also its level package.
const char kFrontEndName[] = "UI_Greybox_v2";
// Used for one log line in InitSharedUI: its translation shows which language table answered.
const char kSampleTextKey[] = "$STR_SAMPLE_HELLO";

// The game's own registry values with their defaults; scripts and the UI read them too.
RegistryBool s_ShowInfo("Debug", "ShowInfo", false);
RegistryBool s_AllowTRCPopups("GameData", "AllowTRCPopups", true);
// Read afresh by IsSaveDataAllowed on each call, so a change in the registry takes effect at the
// next question.
RegistryBool s_AllowSaveData("GameData", "AllowSaveData", true);
RegistryBool s_LoadingLevel("Game", "LoadingLevel", false);
RegistryBool s_ShowLogo("Game", "ShowLogo", false);
// This value and HardwareLanguage change in InitSharedUI only when the matching code of the choice
// is not empty, so what stands here can outlive the choice.
RegistryString s_LocalizationLanguage("Game", "LocalizationLanguage", "US");
RegistryString s_HardwareLanguage("Game", "HardwareLanguage", "US");
RegistryString s_BuildConfig("Game", "DEFINE_BuildConfig", "");
// A non-empty value, such as "DE", replaces both the disc region and the console language in
// ChooseLocalization.
RegistryString s_OverrideLocalization("Debug\\UI", "OverrideLocalization", "");
RegistryInt s_AudioDuckCount("AudioDuck", "AudioDuckCount", 0);

#if defined(_OPTIMIZED)
// Fixed when compiling and written to DEFINE_BuildConfig at the end of Bind. A build without
// _OPTIMIZED reports "_DEBUG", whatever its other settings.
const char kBuildConfig[] = "_OPTIMIZED";
#else
const char kBuildConfig[] = "_DEBUG";
#endif

/// One of the game's types, in registration order, with its class's own registration.
struct GameType
{
    // Serves GetGameTypeName alone; registration goes through the function pointer and never looks
    // at this text, so the two have to be kept in step by hand.
    const char* m_pName;
    void (*m_pRegister)();
};

// The order here is the order of registration, since RegisterGameTypes walks the table from front
// to back. Add a type together with its include and raise the count in the assertion below.
const GameType kGameTypes[] = {
    {"AnimatedModelEntity", &AnimatedModelEntity::Register},
    {"CameraBehaviorEntity", &CameraBehaviorEntity::Register},
    {"ProjectileManagerEntity", &ProjectileManagerEntity::Register},
    {"ModelEntity", &ModelEntity::Register},
    {"CollisionEntity", &CollisionEntity::Register},
    {"DirectionalLightEntity", &DirectionalLightEntity::Register},
    {"FogEntity", &FogEntity::Register},
    {"LevelInfoEntity", &LevelInfoEntity::Register},
    {"LuaScriptEntity", &LuaScriptEntity::Register},
    {"TimeLineEntity", &TimeLineEntity::Register},
    {"TraversalPlaneEntity", &TraversalPlaneEntity::Register},
    {"TriggerEntity", &TriggerEntity::Register},
    {"TriggerGateEntity", &TriggerGateEntity::Register},
    {"VScriptEntity", &VScriptEntity::Register},
    {"EffectEntity", &EffectEntity::Register},
    {"AttachEntity", &AttachEntity::Register},
    {"MarkerEntity", &MarkerEntity::Register},
    {"MaterialOrderEntity", &MaterialOrderEntity::Register},
    {"CursorEntity", &CursorEntity::Register},
    {"UIFlashEntity", &UIFlashEntity::Register},
    {"AIPathEntity", &AIPathEntity::Register},
    {"CollectibleEntity", &CollectibleEntity::Register},
    {"DestructibleEntity", &DestructibleEntity::Register},
    {"ProjectileEntity", &ProjectileEntity::Register},
    {"MovingPlatformToyEntity", &MovingPlatformToyEntity::Register},
    {"BrushesEntity", &BrushesEntity::Register},
    {"SoundEmitterEntity", &SoundEmitterEntity::Register},
    {"TextureLightEntity", &TextureLightEntity::Register},
    {"BumperEntity", &BumperEntity::Register},
    {"CameraEntity", &CameraEntity::Register},
    {"StateChangeGateToyEntity", &StateChangeGateToyEntity::Register},
    {"CheckPointEntity", &CheckPointEntity::Register},
    {"CollectionEntity", &CollectionEntity::Register},
    {"ParallaxEntity", &ParallaxEntity::Register},
    {"ParallaxRenderSystem", &ParallaxRenderSystem::Register},
    {"ChallengeEntity", &ChallengeEntity::Register},
    {"ModelDualPhysicsEntity", &ModelDualPhysicsEntity::Register},
    {"ReverbEntity", &ReverbEntity::Register},
    {"DynamicContentEntity", &DynamicContentEntity::Register},
    {"CharacterEntity", &CharacterEntity::Register},
    {"AvatarEntity", &AvatarEntity::Register},
    {"DefensiveNPCEntity", &DefensiveNPCEntity::Register},
    {"OffensiveNPCEntity", &OffensiveNPCEntity::Register},
    {"SideScrollingCamera", &SideScrollingCamera::Register},
    {"CutCamera", &CutCamera::Register},
    {"DebugOrthoCamera", &DebugOrthoCamera::Register},
    {"DatabaseUnitTests", &DatabaseUnitTests::Register},
};
constexpr int kNumGameTypes = sizeof(kGameTypes) / sizeof(kGameTypes[0]);
// Stops the build when an entry is added or dropped without a deliberate change of the number,
// which also appears in the class's description.
static_assert(kNumGameTypes == 47, "the game registers 47 types");

// Fills a choice from one code. With "FR" and setBoth true the package becomes "Localization_FR"
// and both language codes "FR". With setBoth false the hardware code is left as the caller
// prepared it. The code is copied, but the font name is kept as a pointer, so it must outlive the
// choice; the callers pass string literals.
void SetChoice(LocalizationChoice* pChoice, const char* pCode, const char* pFontFile, bool setBoth)
{
    std::snprintf(pChoice->m_Package, sizeof(pChoice->m_Package), "Localization_%s", pCode);
    pChoice->m_pFontFile = pFontFile;
    // The field holds 8 bytes, so a code longer than 7 characters is cut here, while the 64-byte
    // package name above can still carry it whole.
    std::snprintf(pChoice->m_LocalizationLanguage, sizeof(pChoice->m_LocalizationLanguage), "%s", pCode);
    if (setBoth)
        std::snprintf(pChoice->m_HardwareLanguage, sizeof(pChoice->m_HardwareLanguage), "%s", pCode);
}

} // namespace

int VorpGame::GetNumGameTypes()
{
    return kNumGameTypes;
}

const char* VorpGame::GetGameTypeName(int index)
{
    // Valid indices run from 0 to 46; -1 or 47 gives null instead of reading outside the table.
    return index >= 0 && index < kNumGameTypes ? kGameTypes[index].m_pName : nullptr;
}

void VorpGame::RegisterGameTypes()
{
    for (const GameType& type : kGameTypes)
        type.m_pRegister();
}

// Tries the override first, then the list for the disc's region, and falls through to US English
// when neither settles it. The package and the font file are set on every path; the two language
// codes may stay empty, which tells InitSharedUI to leave the registry alone.
void VorpGame::ChooseLocalization(bool isUSRegion, Language language, const char* pOverride,
                                  LocalizationChoice* pChoice)
{
    // Both codes start empty because the fallback at the end does not write the hardware code, and
    // the caller tests the first character of each.
    pChoice->m_LocalizationLanguage[0] = '\0';
    pChoice->m_HardwareLanguage[0] = '\0';
    // Null and empty both mean that there is no override. The text is not checked against the
    // known codes: "XX" gives "Localization_XX", and InitSharedUI then finds out whether such a
    // package exists.
    if (pOverride && pOverride[0])
    {
        // The extended font file goes with every override, even "US" or "EN", which otherwise get
        // fonts_en.swf.
        SetChoice(pChoice, pOverride, "fonts_enext.swf", true);
        return;
    }
    // The same console language gives different codes by region: French is "FR" on a US disc but
    // "EF" elsewhere, and English is "US" or "EN".
    if (isUSRegion)
    {
        switch (language)
        {
        case Language_English:
            SetChoice(pChoice, "US", "fonts_en.swf", true);
            return;
        case Language_French:
            SetChoice(pChoice, "FR", "fonts_enext.swf", true);
            return;
        case Language_Spanish:
            // Understood as Spanish, shown in US English.
            std::snprintf(pChoice->m_HardwareLanguage, sizeof(pChoice->m_HardwareLanguage), "SP");
            // Leaves the switch instead of returning, so the fallback adds the US package, font
            // and localization code while the hardware code stays "SP".
            break;
        // German, Italian or Dutch on a US disc ends here: US texts are shown and the hardware
        // code stays empty, so the registry keeps its HardwareLanguage.
        default:
            break;
        }
    }
    else
    {
        struct Entry
        {
            Language m_Language;
            const char* m_pCode;
            const char* m_pFont;
        };
        static const Entry kEntries[] = {
            {Language_English, "EN", "fonts_en.swf"},    {Language_French, "EF", "fonts_enext.swf"},
            {Language_Spanish, "ES", "fonts_enext.swf"}, {Language_German, "DE", "fonts_enext.swf"},
            {Language_Italian, "IT", "fonts_enext.swf"}, {Language_Dutch, "NL", "fonts_enext.swf"},
        };
        // A language that is not in the list leaves the loop without a match and takes the US
        // fallback, also on a disc from outside the US region.
        for (const Entry& entry : kEntries)
        {
            if (entry.m_Language == language)
            {
                SetChoice(pChoice, entry.m_pCode, entry.m_pFont, true);
                return;
            }
        }
    }
    // Passing false protects the "SP" a US disc may have set above. For other languages the
    // hardware code is still empty at this point.
    SetChoice(pChoice, "US", "fonts_en.swf", false);
}

bool VorpGame::IsSaveDataAllowed()
{
    return s_AllowSaveData;
}

// Only puts the members into an empty state; no system is started. The null pointers and false
// flags matter later, because Uninit and the Init helpers test them to see what exists.
VorpGame::VorpGame()
    : m_pGameDatabase(nullptr), m_pUIDatabase(nullptr), m_pFrontEndUIDatabase(nullptr), m_pGlobalFuncsAsset(nullptr),
      m_pGlobalVarsAsset(nullptr), m_pLuaScriptEntityAsset(nullptr), m_pCharacterEntityAsset(nullptr),
      m_pCameraBehavior(nullptr), m_TickGlobalVars(false), m_pLoadingIcon(nullptr), m_pFontAsset(nullptr),
      m_pPopupMovie(nullptr), m_LocalizationPackageName{}, m_LoadingDesc{}, m_IntroLoaded(false),
      m_StartupUILoaded(false), m_FrontEndUILoaded(false), m_FrontEndScreenShotsLoaded(false), m_LevelLoaded(false),
      m_CueLevelReset(false), m_CueUILoad(false), m_CueLevelLoad(false), m_CueFMODReinit(false), m_SaveSlot(0),
      m_SaveSlotLoaded(false), m_TabletConnected(false), m_ControllerConnected(false), m_LevelPrefix{},
      m_ReturnToFrontEnd(false), m_Listening(false), m_Bound(false), m_CameraBehaviorBound(false),
      m_LastLevelSharedPackage{}, m_pProjectileManager(nullptr),
      m_pSaveGame(nullptr), m_pSharedGameData(nullptr), m_SaveHeld(false), m_ControllerChecked(false)
{
    m_LoadingDesc.m_Type = LoadingType_NotLoading;
    // Publishes the object while it is still unbound, so code that reaches it through GameSystem
    // early finds null databases and no loading request.
    m_pGameSystem = this;
}

void VorpGame::SetLevelPrefix(const char* pPrefix)
{
    // strncpy writes no terminator when the source has three or more characters, so the next line
    // always sets the fourth byte. "ABCD" is kept as "ABC"; null is kept as an empty prefix.
    std::strncpy(m_LevelPrefix, pPrefix ? pPrefix : "", 3);
    m_LevelPrefix[3] = '\0';
}

void VorpGame::RegisterTypes()
{
    // These eight registrations are set by name before GameSystem::RegisterTypes runs below; set
    // afterwards, they would come too late for that call.
    GameSystem::SetTypeRegistration("LuaSystem", &LuaSystem::Register);
    GameSystem::SetTypeRegistration("LuaAsset", &LuaAsset::Register);
    GameSystem::SetTypeRegistration("ResTypeAsset", &ResTypeAsset::Register);
    GameSystem::SetTypeRegistration("LuaScriptComponent", &LuaScriptComponent::Register);
    GameSystem::SetTypeRegistration("SMachineAsset", &SMachineAsset::Register);
    GameSystem::SetTypeRegistration("StateMachineComponent", &StateMachineComponent::Register);
    GameSystem::SetTypeRegistration("TimeLineComponent", &TimeLineComponent::Register);
    GameSystem::SetTypeRegistration("VScriptComponent", &VScriptComponent::Register);
    GameSystem::RegisterTypes();
    RegisterGameTypes();
    // Shots that name a focal bone read it through these.
    CutCamera::SetBoneMatrixReader("AnimatedModelEntity", &AnimatedModelEntity::ReadBoneMatrix);
    // The reader is stored under the type's name, so a new entity type with bones that shots
    // should focus on needs its own line here.
    CutCamera::SetBoneMatrixReader("CharacterEntity", &CharacterEntity::ReadBoneMatrix);
    // Collision entities pinned to a plane snap through it.
    CollisionEntity::SetAlignToPlaneHook(&TraversalPlaneEntity::AlignToPlane);
}

// Creates the entity but does not bind it. Binding is tracked separately in m_CameraBehaviorBound,
// which UninitCameraBehaviorEntity checks before it unbinds.
void VorpGame::InitCameraBehaviorEntity()
{
    if (m_pCameraBehavior)
        return;
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pCameraBehavior = new CameraBehaviorEntity;
    m_pCameraBehavior->Init(CameraBehaviorEntity::GetMainViewportCamera());
    ResourceSystem::Instance()->AddResource(m_pCameraBehavior);
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pCameraBehavior->AddInitBehavior(new CutCamera, "Cut", false);
    VQSetMemoryInfo(__FILE__, __LINE__);
    // The true makes this the current behaviour; the cut and debug cameras are added as
    // alternatives.
    m_pCameraBehavior->AddInitBehavior(new SideScrollingCamera, "SideScrolling", true);
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pCameraBehavior->AddInitBehavior(new DebugOrthoCamera, "DebugOrtho", false);
}

void VorpGame::UninitCameraBehaviorEntity()
{
    if (!m_pCameraBehavior)
        return;
    // A bound entity's channel loses its methods before it goes; an unbound one has none.
    if (m_CameraBehaviorBound)
        m_pCameraBehavior->Unbind();
    m_CameraBehaviorBound = false;
    // Taken out of the resource system before it is uninitialised and deleted, so that the system
    // does not keep a pointer to a dead entity. Clearing the member at the end lets
    // InitCameraBehaviorEntity make a new one.
    ResourceSystem::Instance()->RemoveResource(m_pCameraBehavior);
    m_pCameraBehavior->Uninit();
    delete m_pCameraBehavior;
    m_pCameraBehavior = nullptr;
}

namespace
{
/// A string value declared elsewhere; missing (or of another type) it counts as empty.
const char* GetDeclaredString(const char* pKey, const char* pName)
{
    // The default stays when the handle is missing or holds another type, and the final test turns
    // a null value into an empty string too, so callers can pass the result straight to strcmp.
    // The text is not copied here.
    const char* pValue = "";
    RegistryHandle* pHandle = Registry::Instance()->GetHandle(pKey, pName, false);
    if (pHandle && pHandle->GetDataType() == RegistryHandle::DataType_String)
        pHandle->GetValue(&pValue);
    return pValue ? pValue : "";
}

/// A volume declared elsewhere; missing, it counts as full volume.
float GetDeclaredVolume(const char* pName)
{
    // GetValue overwrites this only for a float value. A volume stored as an integer is therefore
    // ignored and the group plays at 1.0.
    float volume = 1.0f;
    RegistryHandle* pHandle = Registry::Instance()->GetHandle("SaveData\\Shared\\Audio", pName, false);
    if (pHandle && pHandle->GetDataType() == RegistryHandle::DataType_Float)
        pHandle->GetValue(&volume);
    return volume;
}

bool ResetDynamicContent()
{
    // The hook's signature wants a success flag; this store is a singleton that is always there,
    // so the answer is fixed.
    DynamicContent::Instance()->Reset();
    return true;
}
} // namespace

// The order matters. The script and Flash systems come before the shared UI that uses them, the
// shared UI before the first load that shows its movie, and the save data before the volumes that
// are read from it.
void VorpGame::Bind()
{
    GameSystem::Bind();
    m_pQATest = new QATest;
    m_pQATest->Init(GetChannel());
    LuaSystem::GetInstance()->Init();
    ScaleformSystem::Instance()->Init();
    InitDynamicContentEntity();
    WiiHBMManager::Instance.SetIsHBMAllowed(false);
    InitSharedUI();
    // Must follow InitSharedUI, which is where m_pLoadingIcon gets its value.
    ListenToLoadingIcon(true);
    SoundSystem* pSound = SoundSystem::Instance();
    // The groups have to exist before ApplyVolumes, at the end of Bind, addresses them by the same
    // three names.
    for (const char* pGroup : {"sfx", "music", "ui"})
        pSound->CreateChannelGroup(pGroup);
    // Set before the first load starts. From here on Uninit unloads the level and stops the script
    // systems.
    m_Bound = true;

    const char* pLevel = GetDeclaredString("Startup", "Level");
    const char* pCheckpoint = GetDeclaredString("Startup", "Checkpoint");
    // The comparison is exact, including case. Any other text is taken as the name of a level.
    if (std::strcmp(pLevel, kFrontEndName) == 0)
    {
        m_LoadingDesc.m_Type = LoadingType_FrontEndUI;
        m_LoadingDesc.m_FrontEndUIState.Reset(pLevel);
    }
    else
    {
        m_LoadingDesc.m_Type = LoadingType_Level;
        // The start-up level's name is passed for both of the first two names, so a level started
        // this way uses one name throughout, and the same name is remembered below as the last
        // shared package.
        m_LoadingDesc.m_LevelState.Reset(pLevel, pLevel, pCheckpoint);
        std::snprintf(m_LastLevelSharedPackage, sizeof(m_LastLevelSharedPackage), "%s", pLevel);
    }
    if (m_LoadingDesc.m_Type == LoadingType_FrontEndUI)
        StartFrontEndUILoad();
    else if (m_LoadingDesc.m_Type == LoadingType_Level)
        StartLevelLoad();
    else
        VQASSERT(FALSE, "VorpGame::Init unsupported load type!");

    m_DebugInfo.Init();
    // "DeleteGameDynamicContent" empties the player-content store the databases were handed.
    SetResetPlayerContentStore(&ResetDynamicContent);
    // Runs after the player-content reset hook is set, so the hook is already in place for
    // whatever the data and save steps do.
    InitGameData();
    InitSaveData();
    // Comes after InitSaveData because the volumes live under SaveData; applied earlier, they
    // would miss the values a loaded save brings.
    ApplyVolumes();
    s_BuildConfig.SetValue(kBuildConfig);
}

// Music has its own setting, while the UI group follows the effects. With SFXVolume 0.5 and no
// MusicVolume, "sfx" and "ui" get 0.5 and "music" gets 1.0.
void VorpGame::ApplyVolumes()
{
    SoundSystem* pSound = SoundSystem::Instance();
    pSound->SetChannelGroupVolume("sfx", GetDeclaredVolume("SFXVolume"));
    pSound->SetChannelGroupVolume("music", GetDeclaredVolume("MusicVolume"));
    pSound->SetChannelGroupVolume("ui", GetDeclaredVolume("SFXVolume"));
}

void VorpGame::InitSharedUI()
{
    AllocationScope heap("Engine", "VorpGame::InitSharedUI");
    ScriptComponent::InitSystem();
    if (!m_pUIDatabase)
    {
        VQSetMemoryInfo(__FILE__, __LINE__);
        m_pUIDatabase = new Database;
        // The player-content store is attached before Load, so it is in place when the database
        // opens and its packages come in.
        m_pUIDatabase->SetDynamicContent(DynamicContent::Instance());
    }
    char file[Database::FilenameSize];
    std::snprintf(file, sizeof(file), "Database\\%s", kUIName);
    m_pUIDatabase->Load(file, "UI");
    // The load has to block: the very next step looks up an entity by name and would not find it
    // while the package was still on its way.
    m_pUIDatabase->LoadPackage(kUIName, "UI", true);
    m_pLoadingIcon = ResourceSystem::Instance()->GetHandleByName("UI_Loading");
    VQASSERT(m_pLoadingIcon, "VorpGame::InitSharedUI - there is no entity \"UI_Loading\": loads show no transition");

    LocalizationChoice choice;
    // The region comes from the disc and the language from the console, so the two can disagree,
    // for example an Italian console with a US disc.
    ChooseLocalization(WiiDVDReader::Instance().IsUSRegion(), GetLanguage(), s_OverrideLocalization, &choice);
    std::snprintf(m_LocalizationPackageName, sizeof(m_LocalizationPackageName), "%s", choice.m_Package);
    // An empty code means that nothing was decided, so the registry value is left as it is instead
    // of being blanked.
    if (choice.m_LocalizationLanguage[0])
        s_LocalizationLanguage.SetValue(choice.m_LocalizationLanguage);
    if (choice.m_HardwareLanguage[0])
        s_HardwareLanguage.SetValue(choice.m_HardwareLanguage);
    // A language the disc lacks leaves the translator without a table.
    if (m_pUIDatabase->DoesPackageExist(m_LocalizationPackageName))
        m_pUIDatabase->LoadPackage(m_LocalizationPackageName, "Engine", true);
    // The log shows which table serves the texts.
    StatusPrintf(SU_Engine, SI_Info, "VorpGame: %s = %s\n", kSampleTextKey,
                 StringTranslator::Instance()->Translate(kSampleTextKey));

    ResourceSystem* pResources = ResourceSystem::Instance();
    // Without the font movie the rest is skipped, including the font mappings. m_pFontAsset stays
    // null and Uninit has nothing to release.
    if (!pResources->DoesHandleExist(ResourceID(choice.m_pFontFile)))
        return;
    m_pFontAsset = pResources->GetHandle(ResourceID(choice.m_pFontFile));
    if (!ResourceHandle::CheckResourceLoaded(m_pFontAsset, __FILE__, __LINE__))
    {
        // Gives the handle back at once, and the null that follows keeps Uninit from releasing it
        // a second time.
        m_pFontAsset->Release();
        m_pFontAsset = nullptr;
        return;
    }
    ScaleformSystem::Instance()->AddFontsFrom(m_pFontAsset);
    ContainerList<RegistryHandle*> mappings;
    {
        // The inner braces limit this heap to setting up the list; the lookup below runs under the
        // "Engine" scope again.
        AllocationScope overflow("Overflow", "VorpGame::InitSharedUI");
        mappings.Init(5, 5);
    }
    Registry::Instance()->GetHandles(&mappings, "Scaleform\\Fonts");
    VQASSERT(mappings.GetSize() > 0,
             "No fonts have been registered with Scaleform, and font rendering may not work until you add font "
             "mappings to the Engine.registry under the Scaleform/Fonts key.");
    // Each string under the key is one mapping: the value's name is the font asked for and its
    // text is the font used instead. An empty list only trips the assertion above, and the loop
    // does nothing.
    for (int i = 0; i < mappings.GetSize(); ++i)
    {
        RegistryHandle* pMapping = mappings[i];
        const char* pMappedName = nullptr;
        // Skipped because GetValue below writes a string pointer, which would not suit a value of
        // another type.
        if (pMapping->GetDataType() != RegistryHandle::DataType_String)
            continue;
        pMapping->GetValue(&pMappedName);
        ScaleformSystem::Instance()->MapFont(pMapping->GetValueName(), pMappedName, GFxFontMap::MFF_Original);
    }
}

void VorpGame::Tick(float deltaSeconds)
{
    // Runs before the engine's tick, so entities and scripts ticked in this frame see the global
    // variables already advanced. The cast matches the "d" in the signature, since the arguments
    // travel as varargs.
    if (m_TickGlobalVars)
        ExecuteLua("TickGlobalVars", "d", static_cast<double>(deltaSeconds));
    GameSystem::Tick(deltaSeconds);
    if (s_ShowInfo)
        m_DebugInfo.Tick(deltaSeconds);
    // Comes last, so a pop-up asked for during this tick can already be shown by it.
    ShowNextTRC();
}

// Takes things down roughly from user to provider: level, listeners, entities, then the databases,
// and last the script systems and the base class. Pointers are cleared and flags reset on the way,
// so later steps can test them.
void VorpGame::Uninit()
{
    // The screenshots share the level's heap, which the level's unload resets: they go first.
    if (m_FrontEndScreenShotsLoaded && m_pFrontEndUIDatabase)
        m_pFrontEndUIDatabase->UnloadPackage("FE_CS", true);
    m_FrontEndScreenShotsLoaded = false;
    // The engine is ending: the level's heaps keep what a frame would still have freed.
    if (m_Bound)
        UnloadLevel(false);
    UninitDynamicContentEntity();
    ListenAndServe(false);
    m_DebugInfo.Uninit();
    // Both movie listeners go while the handles and the UI database still exist; further down the
    // loading icon is released and the database unloaded.
    ListenToPopupMovie(false);
    ListenToLoadingIcon(false);
    UninitCameraBehaviorEntity();
    UninitGlobalLuaScripts();
    if (m_pFrontEndUIDatabase)
    {
        // Unload comes before delete, so that the packages are gone while the database object is
        // still there to manage them.
        m_pFrontEndUIDatabase->Unload();
        delete m_pFrontEndUIDatabase;
        m_pFrontEndUIDatabase = nullptr;
    }
    m_FrontEndUILoaded = false;
    m_FrontEndScreenShotsLoaded = false;
    // The icon and font handles are released before the UI database is unloaded, so no reference
    // from here outlasts it.
    if (m_pLoadingIcon)
        m_pLoadingIcon->Release();
    m_pLoadingIcon = nullptr;
    if (m_pFontAsset)
        m_pFontAsset->Release();
    m_pFontAsset = nullptr;
    if (m_pUIDatabase)
    {
        m_pUIDatabase->Unload();
        delete m_pUIDatabase;
        m_pUIDatabase = nullptr;
    }
    delete m_pGameDatabase;
    m_pGameDatabase = nullptr;
    delete m_pQATest;
    m_pQATest = nullptr;
    // What Bind started; a game uninitialised unbound has none of it.
    if (m_Bound)
    {
        // Ends the systems in the reverse of their start: Bind started Lua first, and InitSharedUI
        // started the script components after it.
        ScriptComponent::UninitSystem();
        LuaSystem::GetInstance()->Uninit();
    }
    m_Bound = false;
    m_LoadingDesc.m_Type = LoadingType_NotLoading;
    DestroySaveObjects();
    // The base class goes last, since the steps above still rely on what it set up, such as the
    // channel that ListenAndServe works on.
    GameSystem::Uninit();
}
