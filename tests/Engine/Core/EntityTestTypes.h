#pragma once
// Component and entity classes for the entity tests: a component that logs every call, a few
// registered component types, and an entity class with a place in the world.
#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/EngineServices.h"
#include "Tools/Engine/Core/Entity.h"
#include "tests/Engine/Core/CoreTestResources.h"

#include <string>
#include <vector>

/// Logs "call:name" for every operation into a shared log.
class RecordingComponent : public Component
{
    VQ_DECLARE_COMPONENT_TYPE()
public:
    static DefaultSerializer<RecordingComponent> s_Serializer;

    RecordingComponent() { ++s_Live; }
    ~RecordingComponent() override
    {
        --s_Live;
        Log("delete");
    }

    void Uninit() override { Log("uninit"); }
    void Prebind() override { Log("prebind"); }
    void Bind() override { Log("bind"); }
    void Unbind() override { Log("unbind"); }
    void Tick(float) override { Log("tick"); }
    void PostTick(float) override { Log("post"); }
    void PauseTick(float) override { Log("pause"); }
    void Resolve() override { Log("resolve"); }
    void PostResolve() override { Log("postresolve"); }
    void StateChanged() override
    {
        ++m_StateChanges;
        Log("state");
    }

    std::vector<std::string>* m_pLog = nullptr;
    int m_StateChanges = 0;
    static int s_Live;

protected:
    void Log(const char* pCall)
    {
        if (m_pLog)
            m_pLog->push_back(std::string(pCall) + ":" + GetName());
    }
};

/// Implements the four playback operations.
class PlayableComponent : public RecordingComponent
{
    VQ_DECLARE_COMPONENT_TYPE()
public:
    void Reset() override { Log("reset"); }
    void Play() override { Log("play"); }
    void Pause() override { Log("pausecmd"); }
    void Stop() override { Log("stop"); }
};

class TestLightComponent : public Component
{
    VQ_DECLARE_COMPONENT_TYPE()
};

class TestSpotLightComponent : public TestLightComponent
{
    VQ_DECLARE_COMPONENT_TYPE()
};

/// Registered as "ModelComponent" from the model component's level data; holds a drawn model that
/// entities reach through the model hook, as they reach the model code's.
class TestModelComponent : public Component
{
    VQ_DECLARE_COMPONENT_TYPE()
public:
    static DefaultSerializer<TestModelComponent> s_Serializer;

    void Init(ObjectSerializer* pSerializer, Resource* pParent) override;
    using Component::Init;
    Searchable* GetModel() const { return m_pModel; }
    void SetModel(Searchable* pModel) { m_pModel = pModel; }
    /// The model hook's answer for a test model component.
    static Searchable* GetComponentModel(Component* pComponent);

private:
    Searchable* m_pModel = nullptr;
};

class DrawnModel : public Searchable
{
public:
    /// Drawing the boxes reads the box once.
    float GetBoundingBox(const Vector** ppCenter, const Vector** ppExtents) override
    {
        ++m_Draws;
        return Searchable::GetBoundingBox(ppCenter, ppExtents);
    }
    int m_Draws = 0;
};

/// An entity at a place in the world.
class WorldEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<WorldEntity> s_Serializer;

    WorldEntity() : m_World(Math::IdentityMatrix) {}
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    const Matrix* GetWorldMatrix() override { return &m_World; }
    using Entity::GetWorldMatrix;
    void ResetWorldMatrix(const Matrix& matrix) override
    {
        m_World = matrix;
        ++m_Resets;
    }
    void AddImpulse(const Impulse& impulse) override
    {
        m_LastImpulse = impulse;
        ++m_Impulses;
    }

    Matrix m_World;
    int m_Resets = 0;
    int m_Impulses = 0;
    Impulse m_LastImpulse;
};

/// A running resource system with the entity and component types registered.
class EntityTest : public ResourceSystemTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// Made in code, enabled, with components of the given names added, then added and bound.
    WorldEntity* MakeEntity(const char* pName, std::vector<RecordingComponent*>* pComponents = nullptr,
                            const std::vector<const char*>& componentNames = {});
    template <class T = RecordingComponent> T* MakeComponent(Entity* pEntity, const char* pName, bool enabled = true)
    {
        T* pComponent = new T;
        pComponent->Init(pName, pEntity, enabled);
        pComponent->m_pLog = &m_Log;
        pEntity->AddComponent(pComponent);
        return pComponent;
    }
    /// Unbinds (unless the test already did), removes, uninitialises and deletes.
    void DestroyEntity(Entity* pEntity, bool bound = true);

    std::vector<Entity*> m_Entities;
};
