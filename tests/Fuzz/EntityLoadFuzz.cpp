// Loads arbitrary bytes as level data and creates every entity of its "Entities" list, with their
// components, then frees them. Asserts are answered Continue: only crashes, hangs, leaks and reads
// out of bounds count as findings.
#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Effects/EffectComponent.h"
#include "Tools/Engine/Physics/SplineComponent.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Model/ModelComponent.h"

#include <cstdint>
#include <vector>

namespace
{
AssertAction ContinueQuietly(const AssertReport&)
{
    return AssertAction_Continue;
}

/// A placed entity as the seed data describes it: the entity part and a world matrix.
class WorldEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<WorldEntity> s_Serializer;

    void Init(ObjectSerializer* pSerializer) override
    {
        {
            SerializerScope scope(Entity::GetNamespace(), pSerializer);
            Entity::Init(pSerializer);
        }
        pSerializer->ReadMatrix("WorldMatrix", &m_World);
    }
    using Entity::Init;
    const Matrix* GetWorldMatrix() override { return &m_World; }

private:
    Matrix m_World = Math::IdentityMatrix;
};

Resource::DefaultSerializer<WorldEntity> WorldEntity::s_Serializer("QN.Data.Level.WorldEntityData");
VQ_DEFINE_RESOURCE_TYPE(WorldEntity, "WorldEntity", "Entity", &WorldEntity::s_Serializer)

const int kMaxEntities = 8;
} // namespace

// Registration lives for the whole run; done once, outside every input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetAssertCaptureHook(ContinueQuietly);
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    // As at engine start-up: the profiler's trackers intern their labels.
    ProfilerProbes::Instance().Init();
    ResourceSystem::Instance()->Init();
    Entity::Register();
    WorldEntity::Register();
    Component::Register();
    ModelComponent::Register();
    PhysicsComponent::Register();
    EffectComponent::Register();
    SplineComponent::Register();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 0x100000)
        return 0;
    std::vector<char> bytes(data, data + size);
    MemoryInputStream stream;
    stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
    Entity* entities[kMaxEntities] = {};
    int count = 0;
    {
        ObjectSerializer serializer;
        serializer.Load(&stream);
        count = Entity::LoadEntities(&serializer, entities, kMaxEntities);
    }
    for (int i = 0; i < count; ++i)
    {
        entities[i]->Uninit();
        delete entities[i];
    }
    return 0;
}
