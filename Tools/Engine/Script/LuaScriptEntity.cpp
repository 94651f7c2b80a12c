/*
 * Forwards an entity's callbacks to its script component. Init looks the component up and lends it
 * this entity's context, and Bind turns the ticks on. The script callbacks pass through Call,
 * which hands its arguments to ExecuteLuaFunctionV and returns false when there is no component.
 */
#include "Tools/Engine/Script/LuaScriptEntity.h"

#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Script/LuaScriptComponent.h"

LuaScriptEntity::DefaultSerializer<LuaScriptEntity> LuaScriptEntity::s_Serializer("QN.Data.Level.LuaScriptEntityData");

VQ_DEFINE_RESOURCE_TYPE(LuaScriptEntity, "LuaScriptEntity", "Entity", &LuaScriptEntity::s_Serializer)

LuaScriptEntity::LuaScriptEntity() : m_pLuaScriptComponent(nullptr) {}

LuaScriptEntity::~LuaScriptEntity() {}

void LuaScriptEntity::Init(ObjectSerializer* pSerializer)
{
    {
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    // A component of that name but of another class runs no script here.
    m_pLuaScriptComponent = dynamic_cast<LuaScriptComponent*>(GetComponent("LuaScriptComponent"));
    ResourceHandle* pHandle = GetHandle();
    m_LuaContext.SetParentResource(pHandle);
    pHandle->Release();
    // The component keeps a plain pointer to this member, so the context has to stay in place
    // while the component can still call its script.
    if (m_pLuaScriptComponent)
        m_pLuaScriptComponent->SetLuaContext(&m_LuaContext);
}

void LuaScriptEntity::Bind()
{
    Entity::Bind();
    SetCanTick(true);
    SetCanPauseTick(true);
    SetWantsRenderSafeUpdate(true);
}

bool LuaScriptEntity::Call(const char* pFunctionName, const char* pSignature, ...)
{
    if (!m_pLuaScriptComponent)
        return false;
    va_list args;
    va_start(args, pSignature);
    const bool result = m_pLuaScriptComponent->ExecuteLuaFunctionV(pFunctionName, pSignature, args);
    va_end(args);
    return result;
}

void LuaScriptEntity::Tick(float deltaSeconds)
{
    // A float passed through variable arguments arrives as a double, and the cast makes that type
    // visible beside the "d".
    Call("Tick", "d", static_cast<double>(deltaSeconds));
}

void LuaScriptEntity::PostTick(float deltaSeconds)
{
    Call("PostTick", "d", static_cast<double>(deltaSeconds));
}

void LuaScriptEntity::PauseTick(float deltaSeconds)
{
    Call("PauseTick", "d", static_cast<double>(deltaSeconds));
}

void LuaScriptEntity::Resolve()
{
    Call("Resolve", "");
}

void LuaScriptEntity::PostResolve()
{
    Call("PostResolve", "");
}

void LuaScriptEntity::RenderSafeUpdate()
{
    Call("RenderSafeUpdate", "");
}

void LuaScriptEntity::Enable(bool on)
{
    if (IsEnabled() == on)
        return;
    // The entity changes first, so the script function called next runs with the new state in
    // place.
    Entity::Enable(on);
    Call("Enable", "b", on ? 1 : 0);
}

// Unlike Enable, this has no check for an unchanged state, so a repeated request calls the script
// again.
void LuaScriptEntity::ForceHide(bool on)
{
    Entity::ForceHide(on);
    Call("ForceHide", "b", on ? 1 : 0);
}

const char* LuaScriptEntity::GetLuaObjectName(const char* pWhich)
{
    return m_pLuaScriptComponent ? m_pLuaScriptComponent->GetLuaObjectName(pWhich) : nullptr;
}
