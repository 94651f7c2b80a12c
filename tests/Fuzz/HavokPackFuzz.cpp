// Loads arbitrary bytes as a kit pack through the engine's codec; a pack that loads is cloned,
// simulated for a step and written back. Damaged packs must give kit errors, never a crash or a hang.
#include "Platform/Havok/Common/hkBaseSystem.h"
#include "Platform/Havok/Common/hkLoader.h"
#include "Platform/Havok/Physics/hkpPhysicsSystem.h"
#include "Platform/Havok/Physics/hkpWorld.h"
#include "Tools/Engine/Data/KitPackCodec.h"
#include "Tools/Engine/Foundation/Assert.h"

#include <cstddef>
#include <cstdint>

namespace
{
AssertAction ContinueQuietly(const AssertReport&)
{
    return AssertAction_Continue;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_Started = []
    {
        SetAssertCaptureHook(ContinueQuietly);
        hkMemory* memory = new hkMemory();
        hkBaseSystem::init(memory, nullptr, [](const char*, void*) {});
        memory->removeReference();
        KitPackCodec::InstallDefault();
        hkpPhysicsData::registerPackClass();
        return true;
    }();
    (void)s_Started;

    hkLoader* loader = new hkLoader();
    hkRootLevelContainer* root = loader->loadFromBytes(data, static_cast<int>(size));
    const hkpPhysicsData* physics =
        root ? static_cast<const hkpPhysicsData*>(root->findObjectByType(hkpPhysicsDataClass.getName())) : nullptr;
    if (physics)
    {
        hkpWorldCinfo info;
        hkpWorld* world = new hkpWorld(info);
        for (const hkpPhysicsSystem* system : physics->getPhysicsSystems())
        {
            hkpPhysicsSystem* copy = system->clone();
            world->addPhysicsSystem(copy);
            copy->removeReference();
        }
        world->stepDeltaTime(1.0f / 60.0f);
        world->removeReference();

        hkPackWriter writer;
        std::vector<char> bytes;
        if (writer.addObject("Physics Data", hkpPhysicsDataClass.getName(), physics))
            writer.write(bytes);
    }
    loader->removeReference();
    return 0;
}
