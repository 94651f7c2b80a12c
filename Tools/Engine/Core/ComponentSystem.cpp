/*
 * Keeps two tables: type records by type name and serializers by namespace. Registration fills
 * both, looking up the base record first so that the new record can point at it. Type queries read
 * the first table. Loading reads the second, has the serializer found there allocate a component,
 * and then lets it fill that component from the data.
 */
#include "Tools/Engine/Core/ComponentSystem.h"

ComponentSystem* ComponentSystem::Instance()
{
    static ComponentSystem s_Instance;
    return &s_Instance;
}

ComponentSystem::ComponentSystem()
{
    m_ComponentSerializerHash.Init(64, 64, 1.0f);
    m_ComponentTypeHash.Init(64, 64, 1.0f);
}

void ComponentSystem::Uninit()
{
    m_ComponentSerializerHash.Clear();
    m_ComponentTypeHash.Clear();
}

void ComponentSystem::AddComponentType(const char* pName, const char* pBaseName, IComponentSerializer* pSerializer)
{
    ComponentType* pBase = nullptr;
    if (!pName)
    {
        VQASSERT(pName, "A component type needs a name");
        return;
    }
    if (pBaseName)
    {
        // Yields the address of the record inside the table, not a copy; that address becomes the
        // base link that type comparison relies on.
        bool success = m_ComponentTypeHash.GetAsPointer(pBaseName, &pBase);
        VQASSERT(success, "Type '%s' needs BaseType '%s' added to the ComponentSystem", pName, pBaseName);
        if (!success)
            pBase = nullptr;
    }
    m_ComponentTypeHash.Add(pName, ComponentType(pName, pBase));
    // A type without a serializer still answers type tests, but LoadComponent has no entry to
    // create it from.
    if (pSerializer)
        m_ComponentSerializerHash.Add(pSerializer->GetNamespace(), pSerializer);
}

ComponentType* ComponentSystem::GetComponentType(const char* pName)
{
    ComponentType* pType = nullptr;
    bool success = pName && m_ComponentTypeHash.GetAsPointer(pName, &pType);
    VQASSERT(success, "ComponentType: %s not added to ComponentSystem", pName);
    return success ? pType : nullptr;
}

ComponentType* ComponentSystem::FindComponentType(const char* pName)
{
    ComponentType* pType = nullptr;
    return pName && m_ComponentTypeHash.GetAsPointer(pName, &pType) ? pType : nullptr;
}

Component* ComponentSystem::LoadComponent(const char* pTypeName, Resource* pParent, ObjectSerializer* pSerializer)
{
    IComponentSerializer* pComponentSerializer = nullptr;
    // The name is matched against serializer namespaces, such as those starting with
    // "QN.Data.Level.", not against the type names in the other table.
    if (!pTypeName || !m_ComponentSerializerHash.Get(pTypeName, &pComponentSerializer))
    {
        VQASSERT(FALSE, "Unable to find serializer for %s", pTypeName ? pTypeName : "(null)");
        return nullptr;
    }
    Component* pComponent = pComponentSerializer->Alloc();
    pComponentSerializer->Deserialize(pComponent, pParent, pSerializer);
    return pComponent;
}

void ComponentSystem::FreeComponent(Component* pComponent)
{
    delete pComponent;
}
