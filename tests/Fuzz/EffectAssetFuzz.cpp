// Reads arbitrary bytes as an effect asset's data, takes the copy a playing effect would, and frees
// both. Asserts are answered Continue: only crashes, hangs, leaks and reads out of bounds count as
// findings.
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Effects/EffectAsset.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"

#include <cstdint>
#include <vector>

namespace
{
AssertAction ContinueQuietly(const AssertReport&)
{
    return AssertAction_Continue;
}
} // namespace

// Registration lives for the whole run; done once, outside every input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetAssertCaptureHook(ContinueQuietly);
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    ProfilerProbes::Instance().Init();
    ResourceSystem::Instance()->Init();
    Asset::Register();
    Effects::EffectAsset::Register();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 0x100000)
        return 0;
    std::vector<char> bytes(data, data + size);
    MemoryInputStream stream;
    stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
    Effects::EffectAssetData original;
    {
        ObjectSerializer serializer;
        serializer.Wrap(&stream);
        original.Init(&serializer);
    }
    Effects::EffectAssetData copy;
    original.CopyTo(&copy);
    copy.Uninit();
    original.Uninit();
    return 0;
}
