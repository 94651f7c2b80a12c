// Reads arbitrary bytes as a material file, evaluates every UV modifier, asks for its textures and
// frees it. Asserts are answered Continue: only crashes, hangs, leaks and reads out of bounds count
// as findings.
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/ProfilerSystem.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Model/MaterialAsset.h"
#include "Tools/Engine/Model/TextureAsset.h"

#include <cstdint>
#include <vector>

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
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    ProfilerSystem::Instance().Init();
    ResourceSystem::Instance()->Init();
    Asset::Register();
    TextureAsset::Register();
    MaterialAsset::Register();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 0x100000)
        return 0;
    std::vector<char> bytes(data, data + size);
    MemoryInputStream stream;
    stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
    MaterialAsset material;
    material.Resource::Init("Fuzz", false);
    material.Load(&stream);
    for (unsigned int i = 0; i < 9; ++i)
    {
        Matrix m;
        GXPTTexMtx slot;
        material.GetUVModifierAt(&m, &slot, i, 2.5f, 0.5f);
    }
    material.HasAllDependencies();
    material.Uninit();
    return 0;
}
