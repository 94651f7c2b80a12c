#pragma once
// Small stand-ins for the systems above the core that the engine's start-up and frame call. Each
// keeps the names its callers use and does the least they rely on (a resource in the resource
// system, counters a test can read); each is replaced by its own subsystem when that lands.
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Foundation/Lock.h"
#include "Tools/Engine/Input/InputSystem.h"

class ResourceHandle;

/// A system singleton that joins the resource system under its registered type name.
class StandInSystem : public SystemResource
{
public:
    explicit StandInSystem(const char* pTypeName) : m_pTypeName(pTypeName), m_Added(false) {}
    ResourceType* GetResourceType() const override;
    bool IsAdded() const { return m_Added; }

protected:
    /// Init as a resource named after its type (no name lookup), with these state bits, added.
    void StartResource(u32 stateBits);
    /// Removes and uninitialises it; nothing when it was not started. Inside the render-safe block.
    void StopResource();

private:
    const char* m_pTypeName;
    bool m_Added;
};

/// What the frame calls in the scripting library, which sits above Core: filled by the Lua system's
/// Init, null (nothing to do) until then.
struct ScriptHooks
{
    /// The per-frame Lua garbage-collection step, after PostResolve.
    void (*m_pGarbageCollect)();
};
extern ScriptHooks g_ScriptHooks;

/// A resource of a registered type whose class has not landed yet; what a stand-in serializer makes.
class StandInResource : public Resource
{
public:
    explicit StandInResource(const char* pTypeName) : m_pTypeName(pTypeName) {}
    ResourceType* GetResourceType() const override;

private:
    const char* m_pTypeName;
};

/// The static serializer of a registered type whose class has not landed yet; its namespace is the
/// type's own name (assets) or its level-data name (components).
class StandInSerializer : public IResourceSerializer
{
public:
    StandInSerializer(const char* pTypeName, const char* pNamespace) : m_pTypeName(pTypeName), m_pNamespace(pNamespace)
    {
    }
    const char* GetNamespace() override { return m_pNamespace; }
    Resource* Alloc() override;
    void Free(Resource* pResource) override;
    void Serialize(Resource* pResource, ObjectSerializer* pSerializer) override;
    void Deserialize(Resource* pResource, ObjectSerializer* pSerializer) override;

private:
    const char* m_pTypeName;
    const char* m_pNamespace;
};

/// A component of a registered type whose class has not landed yet.
class StandInComponent : public Component
{
public:
    explicit StandInComponent(const char* pTypeName) : m_pTypeName(pTypeName) {}
    const ComponentType& GetComponentType() const override;

private:
    const char* m_pTypeName;
};

/// The static serializer of a component type whose class has not landed yet; its namespace is the
/// level editor's data type.
class StandInComponentSerializer : public IComponentSerializer
{
public:
    StandInComponentSerializer(const char* pTypeName, const char* pNamespace)
        : m_pTypeName(pTypeName), m_pNamespace(pNamespace)
    {
    }
    virtual ~StandInComponentSerializer() {}
    const char* GetNamespace() override { return m_pNamespace; }
    Component* Alloc() override;
    void Free(Component* pComponent) override;
    void Serialize(Component* pComponent, ObjectSerializer* pSerializer) override;
    void Deserialize(Component* pComponent, Resource* pParent, ObjectSerializer* pSerializer) override;

private:
    const char* m_pTypeName;
    const char* m_pNamespace;
};
