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
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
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
#include "Tools/Engine/Wii/WiiHBMManager.h"
#include "VorpGame/AnimatedModelEntity.h"
#include "VorpGame/EffectEntity.h"
#include "VorpGame/FogEntity.h"
#include "VorpGame/LevelInfoEntity.h"
#include "VorpGame/LevelMarkerEntities.h"
#include "VorpGame/LightEntities.h"
#include "VorpGame/MaterialOrderEntity.h"
#include "VorpGame/ModelEntity.h"
#include "VorpGame/MovingPlatformToyEntity.h"
#include "VorpGame/TraversalPlaneEntity.h"
#include "VorpGame/TriggerGateEntity.h"

#include <cstring>
#include <initializer_list>

namespace
{
/// The game's first packages, from the engine database until the game has its own, in the order
/// they are requested: the sample's script entity (which hears the later loads), the sample content,
/// then the global scripts.
const char* const kScriptPackages[] = {"Sample", "SampleContent", "Scripts"};
/// The game's debug page: the frame being set up, so captured frames show the console font.
const char kGamePage[] = "Game";
/// The string table of the sample's texts, until the game system chooses the console's language.
const char kLocalizationPackage[] = "Localization_US";
const char kSampleTextKey[] = "$STR_SAMPLE_HELLO";
/// The UI database's package of movies, and the font movie of the English texts in it.
const char kUIPackage[] = "UI";
const char kFontFile[] = "fonts_en.swf";
/// The sample course's level package, in a database of its own name, loaded when the start level
/// (`Startup` `Level`, which VQ_LEVEL sets) names it.
const char kCourseName[] = "SampleCourse";
} // namespace

VorpGame::VorpGame()
    : m_LevelPrefix{}, m_CheckpointName{}, m_ScriptsLoaded(false), m_pCameraBehaviorEntity(nullptr),
      m_pUIDatabase(nullptr), m_pCourseDatabase(nullptr)
{
    m_pGameSystem = this;
}

void VorpGame::SetLevelPrefix(const char* pPrefix)
{
    std::strncpy(m_LevelPrefix, pPrefix ? pPrefix : "", 3);
    m_LevelPrefix[3] = '\0';
}

void VorpGame::RegisterTypes()
{
    GameSystem::SetTypeRegistration("LuaSystem", &LuaSystem::Register);
    GameSystem::SetTypeRegistration("LuaAsset", &LuaAsset::Register);
    GameSystem::SetTypeRegistration("ResTypeAsset", &ResTypeAsset::Register);
    GameSystem::SetTypeRegistration("LuaScriptComponent", &LuaScriptComponent::Register);
    GameSystem::SetTypeRegistration("SMachineAsset", &SMachineAsset::Register);
    GameSystem::SetTypeRegistration("StateMachineComponent", &StateMachineComponent::Register);
    GameSystem::SetTypeRegistration("TimeLineComponent", &TimeLineComponent::Register);
    GameSystem::SetTypeRegistration("VScriptComponent", &VScriptComponent::Register);
    GameSystem::RegisterTypes();
    ReverbEntity::Register();
    SoundEmitterEntity::Register();
    ModelEntity::Register();
    AnimatedModelEntity::Register();
    TriggerEntity::Register();
    CollisionEntity::Register();
    LuaScriptEntity::Register();
    VScriptEntity::Register();
    CameraBehaviorEntity::Register();
    CutCamera::Register();
    // Shots that name a focal bone read it through these; "CharacterEntity" joins when it lands.
    CutCamera::SetBoneMatrixReader("AnimatedModelEntity", &AnimatedModelEntity::ReadBoneMatrix);
    CameraEntity::Register();
    SideScrollingCamera::Register();
    DebugOrthoCamera::Register();
    TraversalPlaneEntity::Register();
    // Collision entities pinned to a plane snap through it.
    CollisionEntity::SetAlignToPlaneHook(&TraversalPlaneEntity::AlignToPlane);
    DirectionalLightEntity::Register();
    TextureLightEntity::Register();
    MaterialOrderEntity::Register();
    FogEntity::Register();
    EffectEntity::Register();
    LevelInfoEntity::Register();
    TriggerGateEntity::Register();
    MarkerEntity::Register();
    AIPathEntity::Register();
    TimeLineEntity::Register();
    ModelDualPhysicsEntity::Register();
    MovingPlatformToyEntity::Register();
}

void VorpGame::InitCameraBehaviorEntity()
{
    if (m_pCameraBehaviorEntity)
        return;
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pCameraBehaviorEntity = new CameraBehaviorEntity;
    m_pCameraBehaviorEntity->Init(CameraBehaviorEntity::GetMainViewportCamera());
    ResourceSystem::Instance()->AddResource(m_pCameraBehaviorEntity);
    // Made in code, so nothing else binds it; bound, it ticks.
    m_pCameraBehaviorEntity->Bind();
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pCameraBehaviorEntity->AddInitBehavior(new CutCamera, "Cut", false);
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pCameraBehaviorEntity->AddInitBehavior(new SideScrollingCamera, "SideScrolling", true);
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pCameraBehaviorEntity->AddInitBehavior(new DebugOrthoCamera, "DebugOrtho", false);
}

void VorpGame::Bind()
{
    // No home-button menu until the game is bound and its sound runs.
    WiiHBMManager::Instance.SetIsHBMAllowed(false);
    GameSystem::Bind();
    // Before the camera behaviours add theirs: the overlay shows the first page.
    {
        AllocationScope heap("Debug", "VorpGame::Bind");
        DebugOverlay::Instance()->AddPage(kGamePage);
    }
    SoundSystem* pSound = SoundSystem::Instance();
    for (const char* pGroup : {"sfx", "music", "ui"})
        pSound->CreateChannelGroup(pGroup);
    InitCameraBehaviorEntity();
    WiiHBMManager::Instance.Initialize();
    WiiHBMManager::Instance.SetIsHBMAllowed(true);
    LuaSystem::GetInstance()->Init();
    {
        // The visual scripts' shared strings live in the engine's heap.
        AllocationScope heap("Engine", "ScriptComponent");
        ScriptComponent::InitSystem();
    }
    LoadLocalization();
    // Script assets hand their chunks to the Lua system as they load, so they come after it.
    if (Database* pDatabase = Engine::Instance()->GetEngineDatabase())
    {
        for (const char* pPackage : kScriptPackages)
            pDatabase->LoadPackage(pPackage, MemoryManager::Instance().GetCurrentHeap()->GetName(), true);
        m_ScriptsLoaded = true;
    }
    LoadCourse();
}

void VorpGame::LoadCourse()
{
    RegistryHandle* pLevel = Registry::Instance()->GetHandle("Startup", "Level", false);
    const char* pName = "";
    if (pLevel && pLevel->GetDataType() == RegistryHandle::DataType_String)
        pLevel->GetValue(&pName);
    if (m_pCourseDatabase || std::strcmp(pName, kCourseName) != 0)
        return;
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pCourseDatabase = new Database;
    m_pCourseDatabase->Load("Database\\SampleCourse", "Level");
    m_pCourseDatabase->LoadPackage(kCourseName, "Level", true);
}

void VorpGame::LoadLocalization()
{
    if (m_pUIDatabase)
        return;
    VQSetMemoryInfo(__FILE__, __LINE__);
    // The kit's state objects are in place before the first movie asset loads.
    ScaleformSystem::Instance()->Init();
    m_pUIDatabase = new Database;
    m_pUIDatabase->Load("Database\\UI", "UI");
    m_pUIDatabase->LoadPackage(kUIPackage, "UI", true);
    // Bound when the call returns, so the table serves the line below.
    m_pUIDatabase->LoadPackage(kLocalizationPackage, "Engine", true);
    LoadFonts();
    StatusPrintf(SU_Engine, SI_Info, "VorpGame: %s = %s\n", kSampleTextKey,
                 StringTranslator::Instance()->Translate(kSampleTextKey));
}

void VorpGame::LoadFonts()
{
    ResourceHandleScope fonts{ResourceID(kFontFile)};
    if (!fonts.IsLoaded())
        return;
    ScaleformSystem::Instance()->AddFontsFrom(fonts.GetHandle());
    ContainerList<RegistryHandle*> mappings;
    {
        AllocationScope heap("Overflow", "VorpGame::LoadFonts");
        mappings.Init(5, 5);
    }
    Registry::Instance()->GetHandles(&mappings, "Scaleform\\Fonts");
    VQASSERT(mappings.GetSize() > 0,
             "No fonts have been registered with Scaleform, and font rendering may not work until you add font "
             "mappings to the Engine.registry under the Scaleform/Fonts key.");
    for (int i = 0; i < mappings.GetSize(); ++i)
    {
        RegistryHandle* pMapping = mappings[i];
        const char* pMappedName = nullptr;
        if (pMapping->GetDataType() != RegistryHandle::DataType_String)
            continue;
        pMapping->GetValue(&pMappedName);
        ScaleformSystem::Instance()->MapFont(pMapping->GetValueName(), pMappedName, GFxFontMap::MFF_Original);
    }
}

void VorpGame::Tick(float deltaSeconds)
{
    GameSystem::Tick(deltaSeconds);
    DebugOverlay* pOverlay = DebugOverlay::Instance();
    if (pOverlay->GetNumPages() == 0 || !pOverlay->IsPageDisplayed(kGamePage))
        return;
    pOverlay->SetPage(kGamePage);
    pOverlay->PrintLine(0xFFFFFFFFu, "Frame %d", ActiveRenderer::GetCurrentFrameNumber());
}

void VorpGame::Uninit()
{
    if (m_pCameraBehaviorEntity)
    {
        m_pCameraBehaviorEntity->Unbind();
        ResourceSystem::Instance()->RemoveResource(m_pCameraBehaviorEntity);
        m_pCameraBehaviorEntity->Uninit();
        delete m_pCameraBehaviorEntity;
        m_pCameraBehaviorEntity = nullptr;
    }
    if (m_pCourseDatabase)
    {
        m_pCourseDatabase->Unload();
        delete m_pCourseDatabase;
        m_pCourseDatabase = nullptr;
    }
    Database* pDatabase = Engine::Instance()->GetEngineDatabase();
    // Scripts unbind while the Lua system still runs.
    if (m_ScriptsLoaded && pDatabase)
        for (const char* pPackage : kScriptPackages)
            pDatabase->UnloadPackage(pPackage, true);
    m_ScriptsLoaded = false;
    if (m_pUIDatabase)
    {
        m_pUIDatabase->Unload();
        delete m_pUIDatabase;
        m_pUIDatabase = nullptr;
    }
    ScriptComponent::UninitSystem();
    LuaSystem::GetInstance()->Uninit();
    GameSystem::Uninit();
}
