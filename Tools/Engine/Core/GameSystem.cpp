#include "Tools/Engine/Core/GameSystem.h"

#include "Platform/Console/SC.h"
#include "Tools/Engine/Anim/AnimAsset.h"
#include "Tools/Engine/Anim/AnimTreeAsset.h"
#include "Tools/Engine/Anim/AnimTreeComponent.h"
#include "Tools/Engine/Audio/DesignerAsset.h"
#include "Tools/Engine/Audio/SoundSystem.h"
#include "Tools/Engine/Audio/WavAsset.h"
#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Camera/CameraBehavior.h"
#include "Tools/Engine/Camera/FlyCamera.h"
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/BXMLAsset.h"
#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/DebugOverlayEntity.h"
#include "Tools/Engine/Core/EngineServices.h"
#include "Tools/Engine/Core/EngineStandIns.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/IViewport.h"
#include "Tools/Engine/Core/PlaceholderAsset.h"
#include "Tools/Engine/Core/RegistryAsset.h"
#include "Tools/Engine/Core/ResourceSet.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Core/SceneAsset.h"
#include "Tools/Engine/Effects/EffectAsset.h"
#include "Tools/Engine/Effects/EffectComponent.h"
#include "Tools/Engine/Effects/EffectsSystem.h"
#include "Tools/Engine/Input/KeyMappings.h"
#include "Tools/Engine/Model/MaterialAsset.h"
#include "Tools/Engine/Model/ModelAsset.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "Tools/Engine/Model/ShaderAsset.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "Tools/Engine/Physics/PhysicsAsset.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "Tools/Engine/Physics/PhysicsSystem.h"
#include "Tools/Engine/Physics/SplineComponent.h"
#include "Tools/Engine/Physics/TriggerComponent.h"
#include "Tools/Engine/Physics/TriggerGateComponent.h"
#include "Tools/Engine/Render/DefaultRenderSystem.h"
#include "Tools/Engine/Render/DirectionalLightComponent.h"
#include "Tools/Engine/Render/EditorCamera.h"
#include "Tools/Engine/Render/FogComponent.h"
#include "Tools/Engine/Render/FontAsset.h"
#include "Tools/Engine/Render/LightComponent.h"
#include "Tools/Engine/Render/PointLightComponent.h"
#include "Tools/Engine/Render/RimLightComponent.h"
#include "Tools/Engine/Render/SpotLightComponent.h"
#include "Tools/Engine/ToolsLink/ProfilerSystem.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewResource.h"
#include "Tools/Engine/UI/FlashComponent.h"
#include "Tools/Engine/UI/LocalizeAsset.h"
#include "Tools/Engine/UI/SWFAsset.h"
#include "Tools/Engine/UI/ScaleformSystem.h"

#include <cstring>

// Bind adds the viewport under this name and Uninit removes it by the same name.
const char GameSystem::kMainViewport[] = "MainViewport";

VQ_DEFINE_RESOURCE_TYPE(GameSystem, "GameSystem", "SystemResource", nullptr)

namespace
{
struct EngineType
{
    const char* m_pName;
    // Null for a type without a base, such as Component.
    const char* m_pBaseName;
    bool m_IsComponent;
    /// Null: no serializer. Assets name their serializer after the class, components after the
    /// level editor's data type.
    const char* m_pNamespace;
    /// The class's own registration once it has landed; null: a stand-in of the type.
    void (*m_pRegister)();
};

// Passed to WavAsset as a function rather than a value, so the language can be asked for again
// after Bind has changed it. Answers English while there is no GameSystem.
int GameLanguage()
{
    return GameSystem::Instance() ? GameSystem::Instance()->GetLanguage() : Language_English;
}

// Wave assets load by the game's language.
void RegisterWavAsset()
{
    // The language source is in place before the type is registered, so no wave asset can be
    // loaded through that registration without it.
    WavAsset::SetLanguageSource(&GameLanguage);
    WavAsset::Register();
}

// Bases strictly before the types derived from them: registration asserts on a missing base.
const EngineType kEngineTypes[] = {
    {"RenderSystem", "SystemResource", false, nullptr, &RenderSystem::Register},
    {"DefaultRenderSystem", "RenderSystem", false, nullptr, &DefaultRenderSystem::Register},
    {"PhysicsSystem", "SystemResource", false, nullptr, &PhysicsSystem::Register},
    {"InputSystem", "SystemResource", false, nullptr, &InputSystem::Register},
    {"LuaSystem", "SystemResource", false, nullptr, nullptr},
    {"GameSystem", "SystemResource", false, nullptr, &GameSystem::Register},
    {"SoundSystem", "SystemResource", false, nullptr, &SoundSystem::Register},
    {"EffectsSystem", "SystemResource", false, nullptr, &Effects::EffectsSystem::Register},
    {"ScaleformSystem", "SystemResource", false, nullptr, &ScaleformSystem::Register},
    {"ProfilerSystem", "SystemResource", false, nullptr, &ProfilerSystem::Register},
    {"RealtimePreviewResource", "SystemResource", false, nullptr, &RealtimePreviewResource::Register},
    {"Asset", "Resource", false, nullptr, &Asset::Register},
    {"AnimAsset", "Asset", false, "AnimAsset", &AnimAsset::Register},
    {"AnimTreeAsset", "Asset", false, "AnimTreeAsset", &AnimTreeAsset::Register},
    {"BXMLAsset", "Asset", false, "BXMLAsset", &BXMLAsset::Register},
    {"DesignerAsset", "Asset", false, "FDPAsset", &DesignerAsset::Register},
    {"EffectAsset", "Asset", false, "EffectAsset", &Effects::EffectAsset::Register},
    {"FontAsset", "Asset", false, "FontAsset", &FontAsset::Register},
    {"LocalizeAsset", "Asset", false, "LocalizeAsset", &LocalizeAsset::Register},
    {"LuaAsset", "Asset", false, "LuaAsset", nullptr},
    {"MaterialAsset", "Asset", false, "MaterialAsset", &MaterialAsset::Register},
    {"ModelAsset", "Asset", false, "ModelAsset", &ModelAsset::Register},
    {"PhysicsAsset", "Asset", false, "PhysicsAsset", &PhysicsAsset::Register},
    {"RegistryAsset", "Asset", false, "RegistryAsset", &RegistryAsset::Register},
    {"ResTypeAsset", "Asset", false, "ResTypeAsset", nullptr},
    {"SceneAsset", "Asset", false, "SceneAsset", &SceneAsset::Register},
    {"ShaderAsset", "Asset", false, "ShaderAsset", &ShaderAsset::Register},
    {"SMachineAsset", "Asset", false, "SMachineAsset", nullptr},
    {"SWFAsset", "Asset", false, "SWFAsset", &SWFAsset::Register},
    {"TextureAsset", "Asset", false, "TextureAsset", &TextureAsset::Register},
    {"WavAsset", "Asset", false, "WavAsset", &RegisterWavAsset},
    {"Component", nullptr, true, nullptr, &Component::Register},
    {"LightComponent", "Component", true, nullptr, &LightComponent::Register},
    {"AnimTreeComponent", "Component", true, "QN.Data.Level.AnimTreeComponentData", &AnimTreeComponent::Register},
    {"DirectionalLightComponent", "LightComponent", true, "QN.Data.Level.DirectionalLightComponentData",
     &DirectionalLightComponent::Register},
    {"ModelComponent", "Component", true, "QN.Data.Level.ModelComponentData", &ModelComponent::Register},
    {"PhysicsComponent", "Component", true, "QN.Data.Level.PhysicsComponentData", &PhysicsComponent::Register},
    {"PointLightComponent", "LightComponent", true, "QN.Data.Level.PointLightComponentData",
     &PointLightComponent::Register},
    {"SpotLightComponent", "LightComponent", true, "QN.Data.Level.SpotLightComponentData",
     &SpotLightComponent::Register},
    {"RimLightComponent", "LightComponent", true, "QN.Data.Level.RimLightComponentData", &RimLightComponent::Register},
    {"SplineComponent", "Component", true, "QN.Data.Level.SplineComponentData", &SplineComponent::Register},
    {"TimeLineComponent", "Component", true, "QN.Data.Level.TimeLineComponentData", nullptr},
    {"TriggerComponent", "Component", true, "QN.Data.Level.TriggerComponentData", &TriggerComponent::Register},
    {"TriggerGateComponent", "Component", true, "QN.Data.Level.TriggerGateComponentData",
     &TriggerGateComponent::Register},
    {"LuaScriptComponent", "Component", true, "QN.Data.Level.LuaScriptComponentData", nullptr},
    {"VScriptComponent", "Component", true, "QN.Data.Level.VScriptComponentData", nullptr},
    {"StateMachineComponent", "Component", true, "QN.Data.Level.StateMachineComponentData", nullptr},
    {"EffectComponent", "Component", true, "QN.Data.Level.EffectComponentData", &EffectComponent::Register},
    {"FogComponent", "Component", true, "QN.Data.Level.FogComponentData", &FogComponent::Register},
    {"FlashComponent", "Component", true, "QN.Data.Level.FlashComponentData", &FlashComponent::Register},
    {"Entity", "Resource", false, nullptr, &Entity::Register},
    {"ResourceSet", "Entity", false, "QN.Data.Level.SetEntityData", &ResourceSet::Register},
    {"CameraBehavior", "Resource", false, nullptr, &CameraBehavior::Register},
    {"FlyCamera", "CameraBehavior", false, nullptr, &FlyCamera::Register},
    {"EditorCamera", "CameraBehavior", false, nullptr, &EditorCamera::Register},
    {"DebugOverlay", "Entity", false, nullptr, &DebugOverlayEntity::Register},
};
// Also sizes the two serializer caches below, whose slots correspond to table rows by index.
const int kNumEngineTypes = sizeof(kEngineTypes) / sizeof(kEngineTypes[0]);

// One static serializer per stand-in type until its class lands; made on first registration and
// kept for the run, since the systems keep them by pointer. An asset type's stand-in makes real
// assets, so a package holding one loads like any other.
IResourceSerializer* GetSerializer(int index)
{
    // Indexed by table row, not packed; a slot stays null until its type first needs a serializer.
    static IResourceSerializer* s_pSerializers[kNumEngineTypes] = {};
    const EngineType& type = kEngineTypes[index];
    // A row without a namespace, such as LuaSystem, is registered with a null serializer.
    if (!type.m_pNamespace)
        return nullptr;
    if (!s_pSerializers[index])
    {
        if (type.m_pBaseName && std::strcmp(type.m_pBaseName, "Asset") == 0)
            s_pSerializers[index] = new PlaceholderAssetSerializer(type.m_pName);
        else
            s_pSerializers[index] = new StandInSerializer(type.m_pName, type.m_pNamespace);
    }
    return s_pSerializers[index];
}

// A registration supplied at run time for a table row that has none of its own. The name pointer
// is stored as it is, without a copy, so the text must stay valid for as long as the list is
// searched.
struct LandedType
{
    const char* m_pName;
    void (*m_pRegister)();
};
// The size 32 is repeated in the bounds checks of SetTypeRegistration, so the two must change
// together.
LandedType s_LandedTypes[32];
int s_NumLandedTypes = 0;

void (*FindLandedRegistration(const char* pName))()
{
    for (int i = 0; i < s_NumLandedTypes; ++i)
        if (std::strcmp(s_LandedTypes[i].m_pName, pName) == 0)
            return s_LandedTypes[i].m_pRegister;
    return nullptr;
}

// Counterpart of GetSerializer for component rows, with a cache of its own. The cache spans the
// whole table so that the row index can be used directly, and slots of other rows stay null.
IComponentSerializer* GetComponentSerializer(int index)
{
    static StandInComponentSerializer* s_pSerializers[kNumEngineTypes] = {};
    const EngineType& type = kEngineTypes[index];
    if (!type.m_pNamespace)
        return nullptr;
    // Made once and never deleted here, so a later call for the same row returns the same pointer.
    if (!s_pSerializers[index])
        s_pSerializers[index] = new StandInComponentSerializer(type.m_pName, type.m_pNamespace);
    return s_pSerializers[index];
}
} // namespace

// English stands until Bind reads the console's setting. m_Added starts false so that Uninit
// without a preceding Init does not remove a resource that was never added.
GameSystem::GameSystem() : m_Language(Language_English), m_Added(false) {}

GameSystem::~GameSystem() = default;

void GameSystem::Init(const char* pName)
{
    // Under its name in the lookup, so scripts find the game by name to call its methods.
    Resource::Init(pName, true);
    // The flags are collected in a local state and set together, because SetState replaces the
    // whole state instead of adding to it.
    ObjectState state = ObjectState::Activate();
    state.SetCanTick(true);
    state.SetCanPauseTick(true);
    state.SetWantsRenderSafeUpdate(true);
    SetState(state);
    // Ticks before every resource with a positive tick order.
    SetTickOrder(0.0f);
    // Added last, when the name, state and tick order are already in place for the resource system
    // to use.
    ResourceSystem::Instance()->AddResource(this);
    m_Added = true;
}

// Undoes Bind and Init in reverse: first the viewport, then the entry in the resource system, then
// the base class.
void GameSystem::Uninit()
{
    // Skipped when there is no render system.
    if (RenderSystem* pRender = RenderSystem::Instance())
        pRender->RemoveViewport(kMainViewport);
    if (m_Added)
        ResourceSystem::Instance()->RemoveResource(this);
    // Cleared so that a second call does not remove the resource again.
    m_Added = false;
    Resource::Uninit();
}

// Finishes the setup that Init leaves open. The viewport part is skipped without a render system,
// while key bindings and language are handled either way.
void GameSystem::Bind()
{
    KeyMappings::Instance()->LoadFromFile("KeyBind_Core.bxml");
    DetermineLanguage();
    // The camera behaviours drive this viewport's camera; every frame is set up with it.
    if (RenderSystem* pRender = RenderSystem::Instance())
    {
        // Until a camera entity drives it, the camera stands in front of the engine package's models.
        IViewport* pViewport = pRender->AddViewport(kMainViewport);
        // Ten units back along z from the origin. Both the viewport and its camera are tested,
        // since either may be null, and then no position is set.
        if (pViewport && pViewport->GetCamera())
            pViewport->GetCamera()->SetPosition(Vector(0.0f, 0.0f, -10.0f));
    }
}

// Translates the console's language code into the engine's own enum. The cases are spelled out, so
// the two sets of values need not agree; a new language needs a case here.
void GameSystem::DetermineLanguage()
{
    // Set before the switch so that an unexpected code, which only asserts, leaves English and not
    // the value of an earlier call.
    m_Language = Language_English;
    switch (SCGetLanguage())
    {
    case SC_LANG_JAPANESE:
        m_Language = Language_Japanese;
        break;
    case SC_LANG_ENGLISH:
        m_Language = Language_English;
        break;
    case SC_LANG_GERMAN:
        m_Language = Language_German;
        break;
    case SC_LANG_FRENCH:
        m_Language = Language_French;
        break;
    case SC_LANG_SPANISH:
        m_Language = Language_Spanish;
        break;
    case SC_LANG_ITALIAN:
        m_Language = Language_Italian;
        break;
    case SC_LANG_DUTCH:
        m_Language = Language_Dutch;
        break;
    case SC_LANG_SIMP_CHINESE:
        m_Language = Language_Simp_Chinese;
        break;
    case SC_LANG_TRAD_CHINESE:
        m_Language = Language_Trad_Chinese;
        break;
    case SC_LANG_KOREAN:
        m_Language = Language_Korean;
        break;
    default:
        VQASSERT(FALSE, "GameSystem::DetermineLanguage - Wii returned an unexpected language type");
        break;
    }
}

// Supplies the registration for a table type that has none. A later call for the same name
// replaces the earlier one. It has no effect on a row with its own m_pRegister, nor for a name
// that is not in the table, because RegisterTypes looks names up only from table rows.
void GameSystem::SetTypeRegistration(const char* pTypeName, void (*pRegister)())
{
    for (int i = 0; i < s_NumLandedTypes; ++i)
    {
        if (std::strcmp(s_LandedTypes[i].m_pName, pTypeName) == 0)
        {
            s_LandedTypes[i].m_pRegister = pRegister;
            return;
        }
    }
    VQASSERT(s_NumLandedTypes < 32, "GameSystem::SetTypeRegistration - no room for %s", pTypeName);
    if (s_NumLandedTypes < 32)
        s_LandedTypes[s_NumLandedTypes++] = {pTypeName, pRegister};
}

void GameSystem::RegisterTypes()
{
    ResourceSystem* pResources = ResourceSystem::Instance();
    ComponentSystem* pComponents = ComponentSystem::Instance();
    for (int i = 0; i < kNumEngineTypes; ++i)
    {
        const EngineType& type = kEngineTypes[i];
        // The table's function wins over a supplied one. For LuaSystem the table has none, so a
        // function supplied under that name is called; without one, the type is added under
        // SystemResource with no serializer.
        void (*pRegister)() = type.m_pRegister ? type.m_pRegister : FindLandedRegistration(type.m_pName);
        if (pRegister)
            pRegister();
        else if (type.m_IsComponent)
            pComponents->AddComponentType(type.m_pName, type.m_pBaseName, GetComponentSerializer(i));
        else
            pResources->AddResourceType(type.m_pName, type.m_pBaseName, GetSerializer(i));
    }
}
