// The animation kit's per-frame work on a 64-bone chain-and-branch skeleton with two clips: the
// kit's sampleAndCombineAnimations and model-space sync, against the bare minimum (sample both
// clips and blend the two poses by hand, then one parent-times-local pass).
#include "Platform/Havok/Animation/hkaAnimatedSkeleton.h"
#include "Platform/Havok/Animation/hkaPose.h"
#include "bench/Platform/HavokBenchKit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// Runs the same two-clip blend twice, once through the kit's controls and pose object and once
// with plain arrays, so the difference shows the kit's overhead. Both benchmarks build the same
// Rig and advance by 1/60 s per iteration. The HavokBenchSystem is declared first in each, so it
// is destroyed last, after the objects that rely on it have been released.
const int kBones = 64;

hkQsTransform Qs(float x, float y, float angle)
{
    hkQsTransform t;
    t.setIdentity();
    t.m_translation.set(x, y, 0.0f);
    t.m_rotation.m_vec.set(0.0f, std::sin(angle / 2.0f), 0.0f, std::cos(angle / 2.0f));
    return t;
}

struct Rig
{
    Rig()
    {
        skeleton = new hkaSkeleton("Bench");
        // Bone 0 is the root, every eighth bone hangs from it and the others follow their
        // predecessor: bone 8 has parent 0, bone 9 has parent 8. A parent's index is thus below
        // its child's.
        for (int b = 0; b < kBones; ++b)
            skeleton->addBone("bone", b == 0 ? -1 : (b % 8 == 0 ? 0 : b - 1), Qs(0.0f, 0.1f, 0.0f));
        for (int c = 0; c < 2; ++c)
        {
            clips[c] = new hkaAnimation(1.0f, kBones, 31);
            // The clips turn in opposite directions: at sample 30, track 0 has an angle of 1.5 in
            // the first and -1.5 in the second.
            for (int f = 0; f < 31; ++f)
                for (int t = 0; t < kBones; ++t)
                    clips[c]->accessSample(f, t) = Qs(0.01f * f, 0.1f, 0.05f * f * (c ? -1.0f : 1.0f) + 0.01f * t);
            bindings[c] = new hkaAnimationBinding(clips[c]);
            controls[c] = new hkaDefaultAnimationControl(bindings[c]);
            controls[c]->setMasterWeight(c ? 0.3f : 0.7f);
        }
        animated = new hkaAnimatedSkeleton(skeleton);
        animated->addAnimationControl(controls[0]);
        animated->addAnimationControl(controls[1]);
    }
    ~Rig()
    {
        // Gives up the Rig's own references, users before the objects they use. The Rig holds raw
        // pointers, so a copy would release them twice.
        animated->removeReference();
        for (int c = 0; c < 2; ++c)
        {
            controls[c]->removeReference();
            bindings[c]->removeReference();
            clips[c]->removeReference();
        }
        skeleton->removeReference();
    }
    hkaSkeleton* skeleton;
    hkaAnimation* clips[2];
    hkaAnimationBinding* bindings[2];
    hkaDefaultAnimationControl* controls[2];
    hkaAnimatedSkeleton* animated;
};

void BM_KitSampleAndSync(benchmark::State& state)
{
    HavokBenchSystem system;
    Rig rig;
    hkaPose pose(rig.skeleton);
    for (auto _ : state)
    {
        rig.animated->stepDeltaTime(1.0f / 60.0f);
        rig.animated->sampleAndCombineAnimations(pose.accessUnsyncedPoseLocalSpace(), nullptr);
        benchmark::DoNotOptimize(pose.getSyncedPoseModelSpace());
    }
}
BENCHMARK(BM_KitSampleAndSync);

void BM_BareSampleAndSync(benchmark::State& state)
{
    HavokBenchSystem system;
    Rig rig;
    std::vector<hkQsTransform> a(kBones), b(kBones), local(kBones), model(kBones);
    float time = 0.0f;
    for (auto _ : state)
    {
        time = std::fmod(time + 1.0f / 60.0f, 1.0f);
        rig.clips[0]->sampleTracks(time, a.data());
        rig.clips[1]->sampleTracks(time, b.data());
        // The 0.3 matches the second control's master weight in the Rig.
        hkaSkeletonUtils::blendPoses(kBones, a.data(), b.data(), 0.3f, local.data());
        // A single ascending pass is enough because a parent's model transform is computed before
        // its children need it.
        for (int i = 0; i < kBones; ++i)
        {
            int parent = rig.skeleton->getParentIndex(i);
            if (parent < 0)
                model[i] = local[i];
            else
                model[i].setMul(model[parent], local[i]);
        }
        benchmark::DoNotOptimize(model.data());
    }
}
BENCHMARK(BM_BareSampleAndSync);
} // namespace

BENCHMARK_MAIN();
