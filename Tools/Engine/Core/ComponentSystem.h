#pragma once
// The registry of component types (a single-inheritance tree rooted at "Component") and of the
// serializers that create components from level data.
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Foundation/ContainerHashTable.h"

class ComponentSystem
{
public:
    /// Made on first call; registration runs on the main thread at start-up, before any package
    /// loads, and the loader threads only read the tables afterwards, so there is no lock.
    static ComponentSystem* Instance();

    void Init() {}
    /// Clears both tables. The types cached by StaticType() point into the type table, so nothing
    /// may ask for a type again before it is registered anew.
    void Uninit();

    /// Bases register before derived types; an unregistered base asserts and leaves the type
    /// without one. A second type of the same name (without regard to case) replaces the first.
    /// The name and the serializer's namespace are kept by pointer and must live as long as the table.
    void AddComponentType(const char* pName, const char* pBaseName, IComponentSerializer* pSerializer);
    /// Asserts and yields null for an unregistered name.
    ComponentType* GetComponentType(const char* pName);
    /// The same without the assert, for callers that work without the type.
    ComponentType* FindComponentType(const char* pName);
    /// Creates and initialises one component from the serializer's current object through the
    /// serializer registered for `pTypeName` (without regard to case); asserts and yields null when
    /// there is none. Safe on a loader thread once registration is over.
    Component* LoadComponent(const char* pTypeName, Resource* pParent, ObjectSerializer* pSerializer);
    /// Deletes through the virtual destructor; null is ignored.
    void FreeComponent(Component* pComponent);

private:
    ComponentSystem();
    ComponentSystem(const ComponentSystem&) = delete;
    ComponentSystem& operator=(const ComponentSystem&) = delete;

    ContainerHashTable<const char*, IComponentSerializer*, NoCaseHash<const char*>> m_ComponentSerializerHash;
    ContainerHashTable<const char*, ComponentType, NoCaseHash<const char*>> m_ComponentTypeHash;
};
