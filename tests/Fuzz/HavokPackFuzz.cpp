// Loads arbitrary bytes as a kit pack through the engine's codec; physics data that loads is
// cloned, simulated for a step and written back; an animation container is played on its first
// skeleton and written back. Damaged packs must give kit errors, never a crash or a hang.
#include "Platform/Havok/Animation/hkaAnimatedSkeleton.h"
#include "Platform/Havok/Animation/hkaDefaultChunkCache.h"
#include "Platform/Havok/Animation/hkaPose.h"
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
// Loads the input once, then looks up physics data and an animation container by class name in the
// pack's root; a pack may hold either, both or neither. Each branch works on pointers borrowed
// from the loaded pack, so the loader is released last, after both have finished. Kit start-up and
// registration happen once, on the first input.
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
        // The codec and the pack classes have to be in place before the first load, and the base
        // system before them.
        KitPackCodec::InstallDefault();
        hkpPhysicsData::registerPackClass();
        hkaRegisterAnimationPackClasses();
        return true;
    }();
    (void)s_Started;

    hkLoader* loader = new hkLoader();
    hkRootLevelContainer* root = loader->loadFromBytes(data, static_cast<int>(size));
    // A damaged pack can leave root null, so both lookups test it and give null in turn.
    const hkpPhysicsData* physics =
        root ? static_cast<const hkpPhysicsData*>(root->findObjectByType(hkpPhysicsDataClass.getName())) : nullptr;
    if (physics)
    {
        hkpWorldCinfo info;
        hkpWorld* world = new hkpWorld(info);
        for (const hkpPhysicsSystem* system : physics->getPhysicsSystems())
        {
            // Simulating a clone leaves the loaded system as it was read, and that is what gets
            // written back below. The world keeps the clone alive after the local reference is
            // dropped.
            hkpPhysicsSystem* copy = system->clone();
            world->addPhysicsSystem(copy);
            copy->removeReference();
        }
        world->stepDeltaTime(1.0f / 60.0f);
        world->removeReference();

        hkPackWriter writer;
        std::vector<char> bytes;
        // The bytes are written only if the writer accepts the object, and the result is then
        // discarded: the writing itself is what is exercised.
        if (writer.addObject("Physics Data", hkpPhysicsDataClass.getName(), physics))
            writer.write(bytes);
    }
    const hkaAnimationContainer* animation =
        root ? static_cast<const hkaAnimationContainer*>(root->findObjectByType(hkaAnimationContainerClass.getName()))
             : nullptr;
    // The pose and the animated skeleton are both built on the first skeleton, so a container
    // without one is skipped, even if it has bindings.
    if (animation && animation->m_skeletons.getSize() > 0)
    {
        const hkaSkeleton* skeleton = animation->m_skeletons[0];
        hkaAnimatedSkeleton* animated = new hkaAnimatedSkeleton(skeleton);
        // Every binding gets a control on the same skeleton, so sampling combines all the
        // animations at once.
        for (hkaAnimationBinding* binding : animation->m_bindings)
        {
            hkaDefaultAnimationControl* control = new hkaDefaultAnimationControl(binding);
            animated->addAnimationControl(control);
            control->removeReference();
        }
        hkaDefaultChunkCacheCinfo info;
        info.addCachePool(4, 2, 64);
        hkaDefaultChunkCache* cache = new hkaDefaultChunkCache(info);
        hkaPose pose(skeleton);
        // Three steps of 0.4 seconds reach 1.2 seconds, past the end of any shorter animation.
        for (int step = 0; step < 3; ++step)
        {
            hkQsTransform delta;
            // The reference frame's movement is asked for before the step, because it covers the
            // 0.4 seconds about to be played.
            animated->getDeltaReferenceFrame(0.4f, delta);
            animated->stepDeltaTime(0.4f);
            // Sampling writes local transforms straight into the pose without updating the rest of
            // it, so syncAll must follow to bring model space back into agreement.
            animated->sampleAndCombineAnimations(pose.accessUnsyncedPoseLocalSpace(), cache);
            pose.syncAll();
        }
        // The cache and the animated skeleton are released here, while the loader still holds the
        // skeleton and bindings they used.
        cache->removeReference();
        animated->removeReference();

        hkPackWriter writer;
        std::vector<char> bytes;
        if (writer.addObject("Animation", hkaAnimationContainerClass.getName(), animation))
            writer.write(bytes);
    }
    loader->removeReference();
    return 0;
}
