/*
 * Ties a Lua object's lifetime to an entity component. Init reads the asset handle and argument
 * text, Prebind creates the object, Bind and Unbind call into the script, and Uninit gives
 * everything back. Script function calls funnel through ExecuteLuaFunctionV, which makes the
 * host's context current and returns false without an object. SetLuaContext therefore has to come
 * before Prebind.
 */
#include "Tools/Engine/Script/LuaScriptComponent.h"

#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/EngineServices.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Script/LuaObject.h"
#include "Tools/Engine/Script/LuaSystem.h"

#include <cstring>

LuaScriptComponent::DefaultSerializer<LuaScriptComponent>
    LuaScriptComponent::s_Serializer("QN.Data.Level.LuaScriptComponentData");

VQ_DEFINE_COMPONENT_TYPE(LuaScriptComponent, "LuaScriptComponent", "Component", &LuaScriptComponent::s_Serializer)

LuaScriptComponent::LuaScriptComponent()
    : m_pLuaAsset(nullptr), m_pLuaObject(nullptr), m_pLuaContext(nullptr), m_pLuaArgumentString(nullptr)
{
}

LuaScriptComponent::~LuaScriptComponent()
{
    delete m_pLuaObject;
    if (m_pLuaAsset)
        m_pLuaAsset->Release();
    VQfree(m_pLuaArgumentString);
}

void LuaScriptComponent::Init(ObjectSerializer* pSerializer, Resource* pParent)
{
    {
        // The base fields are read under Component's namespace; the braces end that scope before
        // this class's own fields are read.
        SerializerScope scope(Component::GetNamespace(), pSerializer);
        Component::Init(pSerializer, pParent);
    }
    m_pLuaAsset = nullptr;
    m_pLuaObject = nullptr;
    m_pLuaArgumentString = nullptr;
    // The reference read here is the component's.
    pSerializer->ReadResourceHandle("LuaAsset", &m_pLuaAsset, false);
    char argument[ArgumentStringSize] = {};
    pSerializer->ReadString("LuaArgumentString", argument, sizeof(argument));
    // Counts the terminator, so "door" takes 5 bytes on the heap rather than the full 256 of the
    // stack buffer.
    const size_t length = std::strlen(argument) + 1;
    m_pLuaArgumentString = static_cast<char*>(VQmalloc(static_cast<unsigned long>(length), __FILE__, __LINE__));
    if (m_pLuaArgumentString)
        std::memcpy(m_pLuaArgumentString, argument, length);
}

void LuaScriptComponent::Uninit()
{
    // The script hears "Enable"(false) while its object still exists.
    SetState(ObjectState(ObjectState::State_None));
    // The object deleted below outlives this release, which it can do because LuaObject holds a
    // handle reference of its own.
    if (m_pLuaAsset)
        m_pLuaAsset->Release();
    m_pLuaAsset = nullptr;
    delete m_pLuaObject;
    m_pLuaObject = nullptr;
    VQfree(m_pLuaArgumentString);
    m_pLuaArgumentString = nullptr;
    Component::Uninit();
}

void LuaScriptComponent::Prebind()
{
    VQASSERT(m_pLuaContext, "LuaScriptComponent:Bind() Lua Context not set!");
    // A repeated Prebind keeps the existing object. Without an asset no object is made, and later
    // script calls return false.
    if (!m_pLuaAsset || m_pLuaObject)
        return;
    // The LuaObject constructor already runs script code, the chunk and New, so the context must
    // be current before it.
    LuaContextScope context(m_pLuaContext);
    m_pLuaObject = new LuaObject(m_pLuaAsset);
}

void LuaScriptComponent::Bind()
{
    VQASSERT(m_pLuaContext, "LuaScriptComponent:Bind() Lua Context not set!");
    if (m_pLuaAsset)
        ExecuteLuaFunction("Bind", "s", GetLuaArgumentString());
}

void LuaScriptComponent::Unbind()
{
    ExecuteLuaFunction("Unbind", "");
    if (!m_pLuaObject)
        return;
    LuaContextScope context(m_pLuaContext);
    // Checked only after the script's own Unbind has run, so what is found here is what the script
    // failed to remove.
    if (LuaSystem::GetInstance()->RemoveEventListeners(m_pLuaObject))
    {
        VQASSERT(FALSE, "LuaScriptComponent::Unbind - Removed listener(s) that should have been removed in lua. Please "
                        "check the output window for the list of listener(s) and remove them in the Unbind function "
                        "in lua.");
    }
}

void LuaScriptComponent::StateChanged()
{
    // A component without a parent counts as disabled: the script then gets 0 even if its own
    // state is enabled.
    const bool parentEnabled = m_pParentResource && m_pParentResource->GetState().IsEnabled();
    ExecuteLuaFunction("Enable", "b", parentEnabled && m_State.IsEnabled() ? 1 : 0);
}

const char* LuaScriptComponent::GetLuaObjectName(const char*)
{
    return m_pLuaObject ? m_pLuaObject->GetName() : nullptr;
}

bool LuaScriptComponent::ExecuteLuaFunction(const char* pFunctionName, const char* pSignature, ...)
{
    va_list args;
    va_start(args, pSignature);
    const bool result = ExecuteLuaFunctionV(pFunctionName, pSignature, args);
    va_end(args);
    return result;
}

// Takes a va_list so that LuaScriptEntity::Call can forward its own variable arguments.
bool LuaScriptComponent::ExecuteLuaFunctionV(const char* pFunctionName, const char* pSignature, va_list args)
{
    if (!m_pLuaObject)
        return false;
    LuaContextScope context(m_pLuaContext);
    return LuaSystem::GetInstance()->ExecuteLuaObjectV(m_pLuaObject, pFunctionName, pSignature, args);
}
