#include "Tools/Engine/Core/GameSystem.h"

#include "Platform/Console/SC.h"
#include "Tools/Engine/Core/EngineStandIns.h"
#include "Tools/Engine/Core/ResourceSystem.h"

#include <cstring>

GameSystem* GameSystem::m_pGameSystem = nullptr;

VQ_DEFINE_RESOURCE_TYPE(GameSystem, "GameSystem", "SystemResource", nullptr)

namespace
{
struct EngineType
{
    const char* m_pName;
    const char* m_pBaseName;
    bool m_IsComponent;
    /// Null: no serializer. Assets name their serializer after the class, components after the
    /// level editor's data type.
    const char* m_pNamespace;
};

// Bases strictly before the types derived from them: registration asserts on a missing base.
const EngineType kEngineTypes[] = {
    {"RenderSystem", "SystemResource", false, nullptr},
    {"DefaultRenderSystem", "RenderSystem", false, nullptr},
    {"PhysicsSystem", "SystemResource", false, nullptr},
    {"InputSystem", "SystemResource", false, nullptr},
    {"LuaSystem", "SystemResource", false, nullptr},
    {"GameSystem", "SystemResource", false, nullptr},
    {"SoundSystem", "SystemResource", false, nullptr},
    {"EffectsSystem", "SystemResource", false, nullptr},
    {"ScaleformSystem", "SystemResource", false, nullptr},
    {"ProfilerSystem", "SystemResource", false, nullptr},
    {"RealtimePreviewResource", "SystemResource", false, nullptr},
    {"Asset", "Resource", false, nullptr},
    {"AnimAsset", "Asset", false, "AnimAsset"},
    {"AnimTreeAsset", "Asset", false, "AnimTreeAsset"},
    {"BXMLAsset", "Asset", false, "BXMLAsset"},
    {"DesignerAsset", "Asset", false, "DesignerAsset"},
    {"EffectAsset", "Asset", false, "EffectAsset"},
    {"FontAsset", "Asset", false, "FontAsset"},
    {"LocalizeAsset", "Asset", false, "LocalizeAsset"},
    {"LuaAsset", "Asset", false, "LuaAsset"},
    {"MaterialAsset", "Asset", false, "MaterialAsset"},
    {"ModelAsset", "Asset", false, "ModelAsset"},
    {"PhysicsAsset", "Asset", false, "PhysicsAsset"},
    {"RegistryAsset", "Asset", false, "RegistryAsset"},
    {"ResTypeAsset", "Asset", false, "ResTypeAsset"},
    {"SceneAsset", "Asset", false, "SceneAsset"},
    {"ShaderAsset", "Asset", false, "ShaderAsset"},
    {"SMachineAsset", "Asset", false, "SMachineAsset"},
    {"SWFAsset", "Asset", false, "SWFAsset"},
    {"TextureAsset", "Asset", false, "TextureAsset"},
    {"WavAsset", "Asset", false, "WavAsset"},
    {"Component", nullptr, true, nullptr},
    {"LightComponent", "Component", true, nullptr},
    {"AnimTreeComponent", "Component", true, "QN.Data.Level.AnimTreeComponentData"},
    {"DirectionalLightComponent", "LightComponent", true, "QN.Data.Level.DirectionalLightComponentData"},
    {"ModelComponent", "Component", true, "QN.Data.Level.ModelComponentData"},
    {"PhysicsComponent", "Component", true, "QN.Data.Level.PhysicsComponentData"},
    {"PointLightComponent", "LightComponent", true, "QN.Data.Level.PointLightComponentData"},
    {"SpotLightComponent", "LightComponent", true, "QN.Data.Level.SpotLightComponentData"},
    {"RimLightComponent", "LightComponent", true, "QN.Data.Level.RimLightComponentData"},
    {"SplineComponent", "Component", true, "QN.Data.Level.SplineComponentData"},
    {"TimeLineComponent", "Component", true, "QN.Data.Level.TimeLineComponentData"},
    {"TriggerComponent", "Component", true, "QN.Data.Level.TriggerComponentData"},
    {"TriggerGateComponent", "Component", true, "QN.Data.Level.TriggerGateComponentData"},
    {"LuaScriptComponent", "Component", true, "QN.Data.Level.LuaScriptComponentData"},
    {"VScriptComponent", "Component", true, "QN.Data.Level.VScriptComponentData"},
    {"StateMachineComponent", "Component", true, "QN.Data.Level.StateMachineComponentData"},
    {"EffectComponent", "Component", true, "QN.Data.Level.EffectComponentData"},
    {"FogComponent", "Component", true, "QN.Data.Level.FogComponentData"},
    {"FlashComponent", "Component", true, "QN.Data.Level.FlashComponentData"},
    {"Entity", "Resource", false, nullptr},
    {"ResourceSet", "Entity", false, "ResourceSet"},
    {"CameraBehavior", "Resource", false, nullptr},
    {"FlyCamera", "CameraBehavior", false, nullptr},
    {"EditorCamera", "CameraBehavior", false, nullptr},
    {"DebugOverlay", "Entity", false, nullptr},
};
const int kNumEngineTypes = sizeof(kEngineTypes) / sizeof(kEngineTypes[0]);

/// One static serializer per asset type until the asset classes land; made on first registration.
IResourceSerializer* GetSerializer(int index)
{
    static StandInSerializer* s_pSerializers[kNumEngineTypes] = {};
    const EngineType& type = kEngineTypes[index];
    if (!type.m_pNamespace || type.m_IsComponent)
        return nullptr;
    if (!s_pSerializers[index])
        s_pSerializers[index] = new StandInSerializer(type.m_pName, type.m_pNamespace);
    return s_pSerializers[index];
}
} // namespace

GameSystem::GameSystem() : m_Language(Language_English), m_Added(false) {}

GameSystem::~GameSystem() = default;

void GameSystem::Init(const char* pName)
{
    Resource::Init(pName, false);
    ObjectState state = ObjectState::Activate();
    state.SetCanTick(true);
    state.SetCanPauseTick(true);
    state.SetWantsRenderSafeUpdate(true);
    SetState(state);
    // Ticks before every resource with a positive tick order.
    SetTickOrder(0.0f);
    ResourceSystem::Instance()->AddResource(this);
    m_Added = true;
}

void GameSystem::Uninit()
{
    if (m_Added)
        ResourceSystem::Instance()->RemoveResource(this);
    m_Added = false;
    Resource::Uninit();
}

void GameSystem::Bind()
{
    KeyMappings::Instance()->LoadFromFile("KeyBind_Core.bxml");
    DetermineLanguage();
}

void GameSystem::DetermineLanguage()
{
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

void GameSystem::RegisterTypes()
{
    ResourceSystem* pResources = ResourceSystem::Instance();
    ComponentSystem* pComponents = ComponentSystem::Instance();
    for (int i = 0; i < kNumEngineTypes; ++i)
    {
        const EngineType& type = kEngineTypes[i];
        if (type.m_IsComponent)
            pComponents->AddComponentType(type.m_pName, type.m_pBaseName, type.m_pNamespace);
        else
            pResources->AddResourceType(type.m_pName, type.m_pBaseName, GetSerializer(i));
    }
}
