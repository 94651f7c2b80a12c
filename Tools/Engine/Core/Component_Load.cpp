/*
 * Fills a component's parent, name, state and local matrix from the serializer's current object.
 */
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Core/EngineServices.h"
#include "Tools/Engine/Core/ObjectSerializer.h"

void Component::Init(ObjectSerializer* pSerializer, Resource* pParent)
{
    m_pParentResource = pParent;
    pSerializer->ReadString("Name", m_Name, sizeof(m_Name));
    // Assigned directly: loading does not notify the component.
    bool enabled = false;
    pSerializer->ReadBool("Enable", &enabled);
    // Replaces the whole state, so flags a derived class set before this call are lost.
    m_State = enabled ? ObjectState::Activate() : ObjectState::Deactivate();
    pSerializer->ReadMatrix("LocalMatrix", &m_LocalMatrix);
}
