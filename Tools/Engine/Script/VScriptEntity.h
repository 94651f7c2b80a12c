#pragma once
// An entity with no fields of its own that hosts visual-script components. When the tools reload
// any entity ("EntityReloaded" on the tools link's channel) an enabled one disables and re-enables
// itself, which takes its scripts' event bindings down and sets them up again.
#include "Tools/Engine/Core/Entity.h"

class VScriptEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<VScriptEntity> s_Serializer;

    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    /// The entity's binding, then the "EntityReloaded" listener.
    void Bind() override;
    void Unbind() override;

    void OnEntityReloaded(const ArgList& list);

private:
    bool m_Listening = false;
};
