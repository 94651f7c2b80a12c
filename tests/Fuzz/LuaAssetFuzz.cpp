// Loads arbitrary bytes as a script asset pushed by the tools (source only: the chunk size, then
// Lua text the compiler parses), then unbinds it. Asserts are answered Continue: only crashes,
// hangs, leaks and reads out of bounds count as findings.
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Script/LuaAsset.h"
#include "Tools/Engine/Script/LuaSystem.h"
#include "tests/Support/LuaHarness.h"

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
    StartLuaHarness(0x800000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x10000)
        return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    MemoryInputStream stream;
    stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
    ObjectSerializer serializer;
    serializer.Wrap(&stream);

    LuaAsset asset;
    asset.Resource::Init(ResourceID("Fuzz.lua"), "Fuzz.lua", false);
    asset.SetPackageID(Asset::PackageID_Pushed, nullptr);
    asset.Init(&serializer);
    asset.Unbind();
    asset.Uninit();
    LuaSystem::GetInstance()->ForceFullGarbageCollect();
    return 0;
}
