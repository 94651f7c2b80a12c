// Loads arbitrary bytes as a packaged wave asset (header, then a sound bank the kit reads from
// memory, or a stream description), then gives it back. Asserts are answered Continue: only
// crashes, hangs, leaks and reads out of bounds count as findings.
#include "Tools/Engine/Audio/SoundSystem.h"
#include "Tools/Engine/Audio/WavAsset.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"

#include <cstdint>
#include <string>

namespace
{
AssertAction ContinueQuietly(const AssertReport&)
{
    return AssertAction_Continue;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetAssertCaptureHook(ContinueQuietly);
    static const MemoryRegistryValue kValues[] = {
        {"Size", 0x800000, nullptr}, {"Bank", 2, nullptr}, {"Alignment", 32, nullptr}};
    static const MemoryRegistryHeap kHeaps[] = {{"FMOD", kValues, 3}};
    MemoryManager::Instance().Init(kHeaps, 1);
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    ProfilerProbes::Instance().Init();
    ResourceSystem::Instance()->Init();
    SoundSystem::Register();
    Asset::Register();
    WavAsset::Register();
    SoundSystem::Instance()->Init(128, 6, 64, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x40000)
        return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    MemoryInputStream stream;
    stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
    ObjectSerializer serializer;
    serializer.Wrap(&stream);

    WavAsset asset;
    asset.Resource::Init(ResourceID("Fuzz.wav"), "Fuzz.wav", false);
    asset.SetPackageID(1, nullptr);
    asset.Init(&serializer);
    asset.Uninit();
    return 0;
}
