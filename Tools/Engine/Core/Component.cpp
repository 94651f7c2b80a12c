/*
 * Implements component type records and the behaviour components share. A type record links to its
 * base, and type tests follow those links towards the root. StaticType fetches the class's record
 * from the component system once and keeps the pointer, so registration has to come first. State
 * changes go through SetState, which stores the new value and then calls the virtual StateChanged.
 */
#include "Tools/Engine/Core/Component.h"

#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Foundation/String.h"

#include <cstring>

ComponentType::ComponentType(const char* pName, ComponentType* pBaseType) : m_pBaseType(pBaseType)
{
    // Zero-filled past the name, so two records compare equal field against field.
    std::memset(m_Type, 0, sizeof(m_Type));
    String::Copy(m_Type, pName ? pName : "", sizeof(m_Type));
}

bool ComponentType::operator==(const ComponentType& other) const
{
    // Bases compare by address, which works because registered records stay at a fixed place in
    // the table. Names compare over all 33 bytes, zero fill included.
    return m_pBaseType == other.m_pBaseType && std::memcmp(m_Type, other.m_Type, sizeof(m_Type)) == 0;
}

bool ComponentType::IsTypeOf(const ComponentType& other) const
{
    for (const ComponentType* pType = this; pType; pType = pType->m_pBaseType)
    {
        // The walk begins with this type itself, so a type counts as its own kind. Comparing by
        // value lets a copy of a record match as well.
        if (*pType == other)
            return true;
    }
    return false;
}

void Component::Register()
{
    ComponentSystem::Instance()->AddComponentType("Component", nullptr, nullptr);
}

ComponentType* Component::LoadComponentType()
{
    return ComponentSystem::Instance()->GetComponentType("Component");
}

const ComponentType& Component::StaticType()
{
    static ComponentType* s_pType = LoadComponentType();
    return *s_pType;
}

const ComponentType& Component::GetComponentType() const
{
    return StaticType();
}

Component::Component()
    : m_LocalMatrix(Math::IdentityMatrix), m_pParentResource(nullptr), m_State(ObjectState::State_None)
{
    // Left empty and at identity so that a component whose data lacks them reads sensibly.
    m_Name[0] = 0;
}

void Component::Init(const char* pName, Resource* pParent, bool enabled)
{
    m_pParentResource = pParent;
    String::Copy(m_Name, pName ? pName : "", sizeof(m_Name));
    m_State = enabled ? ObjectState::Activate() : ObjectState::Deactivate();
    m_LocalMatrix = Math::IdentityMatrix;
}

void Component::SetState(ObjectState state)
{
    // Stored first, so a StateChanged override that calls GetState sees the new value.
    m_State = state;
    StateChanged();
}

void Component::Enable(bool on)
{
    // The flags change on a copy, so StateChanged runs once for all three, not once per flag.
    ObjectState state = m_State;
    state.SetEnabled(on);
    state.SetRunning(on);
    state.SetVisible(on);
    SetState(state);
}

void Component::Show(bool on)
{
    ObjectState state = m_State;
    state.SetVisible(on);
    SetState(state);
}

char* Component::GetIdentifier(char* pBuffer, unsigned long size) const
{
    // Without a parent the entity name is empty and the id is a default-constructed one, so the
    // three-part format still holds.
    const char* pParentName = m_pParentResource ? m_pParentResource->GetName() : "";
    const ResourceID parentId = m_pParentResource ? m_pParentResource->GetResourceID() : ResourceID();
    String::Format(pBuffer, size, "%s/%s/%s", pParentName, parentId.ToString(), m_Name);
    return pBuffer;
}

// Each operation keeps its own assert site, so skipping one does not silence the others.
#define VQ_ASSERT_MISSING_OPERATION(pOperation)                                                                        \
    VQASSERT(false, "Component: \"%s\" of Entity: \"%s\" does not contain a %s function.", m_Name,                     \
             m_pParentResource ? m_pParentResource->GetName() : "", pOperation)

void Component::Reset()
{
    VQ_ASSERT_MISSING_OPERATION("Reset");
}

void Component::Pause()
{
    VQ_ASSERT_MISSING_OPERATION("Pause");
}

void Component::Play()
{
    VQ_ASSERT_MISSING_OPERATION("Play");
}

void Component::Stop()
{
    VQ_ASSERT_MISSING_OPERATION("Stop");
}
