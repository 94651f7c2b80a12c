// Reads arbitrary bytes as anim-tree data, then plays a tree of it: a copy of the block, its
// relocation, ticks, variables and a reset, and frees both. Animations the data names are never
// loaded, so anim nodes play empty results. Asserts are answered Continue: only crashes, hangs,
// leaks and reads out of bounds count as findings.
#include "Tools/Engine/Anim/AnimAsset.h"
#include "Tools/Engine/Anim/AnimTree.h"
#include "Tools/Engine/Anim/AnimTreeAsset.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Foundation/VQMath.h"

#include <cstdint>
#include <vector>

namespace
{
const char kTreeId[] = "00000000-0000-0000-0000-0000000000c1";

AssertAction ContinueQuietly(const AssertReport&)
{
    return AssertAction_Continue;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetAssertCaptureHook(ContinueQuietly);
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    ProfilerProbes::Instance().Init();
    ResourceSystem::Instance()->Init();
    Asset::Register();
    AnimAsset::Register();
    AnimTreeAsset::Register();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 0x100000)
        return 0;
    std::vector<char> bytes(data, data + size);
    MemoryInputStream stream;
    stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
    AnimTreeAsset* pAsset = new AnimTreeAsset;
    pAsset->Init(ResourceID(kTreeId), "Fuzz.animtree", false);
    {
        ObjectSerializer serializer;
        serializer.Wrap(&stream);
        pAsset->Init(&serializer);
    }
    ResourceSystem::Instance()->AddResource(pAsset);
    {
        ResourceHandleScope tree{ResourceID(kTreeId)};
        AnimTree playing;
        AnimTree::InitializeDesc desc{tree.GetHandle(), nullptr, nullptr};
        playing.Initialize(&desc);
        int looped = 0;
        playing.SetVariable("%startFrame", 3);
        playing.SetVariable("%endTime", 0.5f);
        for (int i = 0; i < 4; ++i)
        {
            // Names the seed trees' nodes answer to: each write may switch or stop a branch.
            playing.SetVariable("One", static_cast<float>(i));
            playing.SetVariable("Stop", i & 1);
            playing.SetVariable("Weight", 0.25f * static_cast<float>(i));
            // A null target switches a move off; the null reaches every node below.
            const Matrix target(Vector(static_cast<float>(i), 1.0f, 0.0f));
            playing.SetVariable("Reach", i == 2 ? static_cast<const Matrix*>(nullptr) : &target);
            const Vector look = target.GetTranslation();
            playing.SetVariable("Look", &look);
            playing.Tick(0.25f, &looped);
        }
        bool flag = false;
        playing.GetVariable("Stop", &flag);
        float value = 0.0f;
        playing.GetVariable("%endFrame", &value);
        playing.ResetAnimations();
        playing.Uninitialize();
    }
    int value = 0;
    pAsset->GetVariable("%startFrame", &value);
    ResourceSystem::Instance()->RemoveResource(pAsset);
    pAsset->Uninit();
    delete pAsset;
    return 0;
}
