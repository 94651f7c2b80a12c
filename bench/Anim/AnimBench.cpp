// A blend node's work on a 60-bone clip pair: two HavokBlendedAnim ticks (each sampling the shared
// animated skeleton through the chunk cache) and one blend into a third pose, against copying the
// same pose bytes (three poses' worth). The counter "per_frame" is the blends one core makes in a
// 16.68 ms frame.
#include "Platform/Havok/Animation/hkaAnimation.h"
#include "Platform/Havok/Animation/hkaPose.h"
#include "Platform/Havok/Animation/hkaSkeleton.h"
#include "Platform/Havok/Common/hkLoader.h"
#include "Tools/Engine/Anim/AnimAsset.h"
#include "Tools/Engine/Anim/HavokBlendedAnim.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Physics/PhysicsSystem.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The pose size of this bench: skeleton, clip samples and the copied byte count all use it, so the
// two benchmarks stay comparable when it changes.
const int kBones = 60;
const double kFrameSeconds = 0.01668;

// Builds one clip in memory as a header followed by a Havok pack. `speed` scales both the turn of
// the bones over time and the extracted motion, so a negative value reverses both.
std::vector<char> MakeClipFile(float speed)
{
    hkaAnimationContainer* pContainer = new hkaAnimationContainer();
    hkaSkeleton* pSkeleton = new hkaSkeleton("Bench");
    hkQsTransform reference;
    reference.setIdentity();
    reference.m_translation.set(0.0f, 0.1f, 0.0f);
    // Bone 0 is the root; every eighth bone starts a new chain on it and the others hang from the
    // bone before. Bone 8 gets parent 0, bone 9 parent 8, giving eight chains. Parents always
    // precede their children.
    for (int b = 0; b < kBones; ++b)
        pSkeleton->addBone("bone", b == 0 ? -1 : (b % 8 == 0 ? 0 : b - 1), reference);
    hkaAnimation* pClip = new hkaAnimation(1.0f, kBones, 31);
    pClip->enableExtractedMotion();
    for (int f = 0; f < 31; ++f)
    {
        for (int t = 0; t < kBones; ++t)
        {
            hkQsTransform& sample = pClip->accessSample(f, t);
            sample = reference;
            // The angle grows with the frame and is offset per bone, so bones differ within a
            // pose: at speed 1, frame 30 and bone 59 it is 1.5 + 0.59 = 2.09. Sine and cosine of
            // one angle keep the quaternion at unit length.
            const float angle = 0.05f * f * speed + 0.01f * t;
            sample.m_rotation.m_vec.set(0.0f, std::sin(angle), 0.0f, std::cos(angle));
        }
        pClip->accessMotionSample(f).setIdentity();
        // 31 samples span 30 intervals, so the motion runs from 0 at the first sample to exactly
        // `speed` at the last.
        pClip->accessMotionSample(f).m_translation.set(speed * f / 30.0f, 0.0f, 0.0f);
    }
    hkaAnimationBinding* pBinding = new hkaAnimationBinding(pClip);
    pContainer->addSkeleton(pSkeleton);
    pContainer->addAnimation(pClip);
    pContainer->addBinding(pBinding);
    // The creating references are dropped only after the container has been given all three
    // objects; the container itself is released after the pack is written from it.
    pSkeleton->removeReference();
    pClip->removeReference();
    pBinding->removeReference();
    hkPackWriter writer;
    writer.addObject("Bench", hkaAnimationContainerClass.getName(), pContainer);
    std::vector<char> pack;
    writer.write(pack);
    pContainer->removeReference();

    // The header's 52 bytes start as zeros, so fields not set below read as zero and the five
    // letters of "Havok" are followed by a terminator. The pack begins at offset 52.
    std::vector<char> bytes(52, '\0');
    Endian::WriteBigU32(bytes.data(), AnimHeader::kFileId);
    Endian::WriteBigU32(bytes.data() + 4, AnimHeader::kVersion);
    Endian::WriteBigU32(bytes.data() + 8, AnimHeader::kSize);
    std::memcpy(bytes.data() + 20, "Havok", 5);
    bytes.insert(bytes.end(), pack.begin(), pack.end());
    return bytes;
}

/// The engine pieces a blend node runs on, made once for the whole run.
struct Engine
{
    Engine()
    {
        Thread::SetMainThreadId(Thread::GetCurrentThreadId());
        static const MemoryRegistryValue kHavok[] = {
            {"Size", 8 << 20, nullptr}, {"Alignment", 32, nullptr}, {"Bank", 2, nullptr}};
        static const MemoryRegistryValue kEngine[] = {
            {"Size", 1 << 20, nullptr}, {"Alignment", 32, nullptr}, {"Bank", 2, nullptr}};
        static const MemoryRegistryValue kDebug[] = {
            {"Size", 2 << 20, nullptr}, {"Alignment", 32, nullptr}, {"Bank", 2, nullptr}};
        // The last number of each entry is the length of its value table, and the 3 passed to Init
        // is the number of heaps; both must follow any change to the tables.
        static const MemoryRegistryHeap kHeaps[] = {{"Havok", kHavok, 3}, {"Engine", kEngine, 3}, {"Debug", kDebug, 3}};
        MemoryManager::Instance().Init(kHeaps, 3);
        ProfilerProbes::Instance().Init();
        ResourceSystem::Instance()->Init();
        PhysicsSystem::Register();
        PhysicsSystem::Instance()->Init();
        Asset::Register();
        AnimAsset::Register();
        const char* const kIds[] = {"00000000-0000-0000-0000-0000000000c1", "00000000-0000-0000-0000-0000000000c2"};
        for (int i = 0; i < 2; ++i)
        {
            files[i] = MakeClipFile(i ? -1.0f : 1.0f);
            // The first Init gives the asset its id and name, the second reads its content from
            // the stream. The asset is added before the handle is looked up by the same id.
            assets[i].Init(ResourceID(kIds[i]), i ? "Run" : "Walk", false);
            MemoryInputStream stream;
            stream.Initialize(files[i].data(), static_cast<int>(files[i].size()));
            ObjectSerializer serializer;
            serializer.Wrap(&stream);
            assets[i].Init(&serializer);
            ResourceSystem::Instance()->AddResource(&assets[i]);
            ResourceHandleScope scope{ResourceID(kIds[i])};
            handles[i] = scope.GetHandle();
        }
    }

    std::vector<char> files[2];
    AnimAsset assets[2];
    ResourceHandle* handles[2];
};

Engine& GetEngine()
{
    // Built on the first call and never deleted, so the assets registered by address stay in place
    // until the process ends.
    static Engine* s_pEngine = new Engine;
    return *s_pEngine;
}

void BM_SampleTwoAndBlend(benchmark::State& state)
{
    // Fetched before the loop, so the start-up and the clip loading are not timed.
    Engine& engine = GetEngine();
    HavokBlendedAnim a(engine.handles[0]), b(engine.handles[1]), out(engine.handles[0]);
    for (auto _ : state)
    {
        // Both inputs are ticked before the blend reads them. Samples lie 1/30 apart, so a step of
        // 0.0167 covers about half an interval.
        a.Tick(0.0167f, true);
        b.Tick(0.0167f, true);
        out.Blend(&a, &b, 0.4f);
        benchmark::DoNotOptimize(out.GetPose()->getSyncedPoseLocalSpace());
    }
    state.SetItemsProcessed(state.iterations());
    // As a rate, the counter is divided by the measured time: 1,000,000 iterations in 2 s give
    // 1,000,000 * 0.01668 / 2 = 8,340 blends per frame.
    state.counters["per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrameSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SampleTwoAndBlend);

// The floor: the bytes of the three poses copied, as if sampling and blending cost nothing.
void BM_CopyPoseBytes(benchmark::State& state)
{
    // 180 transforms on each side, allocated before timing. This benchmark does not call
    // GetEngine, so run alone it needs no engine.
    std::vector<hkQsTransform> source(kBones * 3), target(kBones * 3);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), sizeof(hkQsTransform) * target.size());
        benchmark::DoNotOptimize(target.data());
        // Makes the compiler treat the copied bytes as read, so the memcpy cannot be dropped as a
        // dead store.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrameSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CopyPoseBytes);
} // namespace

BENCHMARK_MAIN();
