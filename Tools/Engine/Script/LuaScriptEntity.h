#pragma once
// An entity whose whole behaviour is its script: its component named "LuaScriptComponent" runs
// under the entity's own calling context, and every entity callback calls the script function of
// the same name. Without such a component the entity runs no script.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Script/LuaContext.h"

class LuaScriptComponent;

class LuaScriptEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<LuaScriptEntity> s_Serializer;

    LuaScriptEntity();
    ~LuaScriptEntity() override;

    /// The entity part, then the script component, which gets this entity's context.
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    /// Also ticks, pause-ticks and takes the render-safe update from here on.
    void Bind() override;
    // Each calls the script's function of the same name ("d": the frame's seconds) and nothing else:
    // the components are not ticked.
    void Tick(float deltaSeconds) override;
    void PostTick(float deltaSeconds) override;
    void PauseTick(float deltaSeconds) override;
    void Resolve() override;
    void PostResolve() override;
    void RenderSafeUpdate() override;
    /// Nothing when already in that state; otherwise the entity's change (which the component also
    /// reports as "Enable"), then "Enable" with the new state.
    void Enable(bool on) override;
    /// The entity's change, then "ForceHide" with the request.
    void ForceHide(bool on) override;
    const char* GetLuaObjectName(const char* pWhich) override;

    LuaScriptComponent* GetLuaScriptComponent() const { return m_pLuaScriptComponent; }
    LuaContext* GetLuaContext() { return &m_LuaContext; }

private:
    bool Call(const char* pFunctionName, const char* pSignature, ...);

    LuaScriptComponent* m_pLuaScriptComponent;
    LuaContext m_LuaContext;
};
