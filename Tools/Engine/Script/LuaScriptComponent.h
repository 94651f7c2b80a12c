#pragma once
// Gives an entity one Lua object made from the Lua asset its level data names and calls the
// object's functions on the component's life cycle ("Bind" with the data's argument string,
// "Unbind", "Enable"). Every call runs under the calling context its host entity gives it, so the
// entity is the current resource of its script.
#include "Tools/Engine/Core/Component.h"

#include <cstdarg>

class LuaContext;
class LuaObject;
class ResourceHandle;

class LuaScriptComponent : public Component
{
    VQ_DECLARE_COMPONENT_TYPE()
public:
    enum
    {
        ArgumentStringSize = 256,
    };

    static DefaultSerializer<LuaScriptComponent> s_Serializer;

    LuaScriptComponent();
    /// Gives back what Uninit did not (a component freed without it).
    ~LuaScriptComponent() override;

    /// "LuaAsset" (optional) and "LuaArgumentString" after the component part.
    void Init(ObjectSerializer* pSerializer, Resource* pParent) override;
    using Component::Init;
    /// "Enable"(false) while the object still exists, then the object and the asset go.
    void Uninit() override;
    /// Makes the Lua object (which runs the chunk and the class's New).
    void Prebind() override;
    /// "Bind" with the argument string.
    void Bind() override;
    /// "Unbind", then removes the listeners the script left under the host's context, with a log
    /// line each and an assert.
    void Unbind() override;
    /// "Enable" with whether the parent resource and the component are both enabled.
    void StateChanged() override;
    /// The object's global name; null when there is no object. The argument is not used.
    virtual const char* GetLuaObjectName(const char* pWhich);

    /// The host's context for every call; set before Prebind. Not owned.
    void SetLuaContext(LuaContext* pContext) { m_pLuaContext = pContext; }
    LuaContext* GetLuaContext() const { return m_pLuaContext; }
    /// Calls the object's function under the host's context; false when there is no object or the
    /// call failed (the failure is logged by the Lua system).
    bool ExecuteLuaFunction(const char* pFunctionName, const char* pSignature, ...);
    bool ExecuteLuaFunctionV(const char* pFunctionName, const char* pSignature, va_list args);

    LuaObject* GetLuaObject() const { return m_pLuaObject; }
    ResourceHandle* GetLuaAsset() const { return m_pLuaAsset; }
    /// Never null once loaded: an absent field gives "".
    const char* GetLuaArgumentString() const { return m_pLuaArgumentString ? m_pLuaArgumentString : ""; }

private:
    ResourceHandle* m_pLuaAsset;
    LuaObject* m_pLuaObject;
    LuaContext* m_pLuaContext;
    char* m_pLuaArgumentString;
};
