// Loads arbitrary bytes as a script asset from a package, where precompiled chunks are allowed (the
// first byte is made the bytecode signature's, so every input reaches the bytecode loader), runs
// the chunk under a small instruction budget, then unbinds it. Asserts are answered Continue: only
// crashes, hangs, leaks, undefined behaviour and reads out of bounds count as findings.
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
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

/// Enough for any seed's chunk; a loop the input makes ends at it.
RegistryInt* s_pBudget = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetAssertCaptureHook(ContinueQuietly);
    StartLuaHarness(0x800000);
    s_pBudget = new RegistryInt("LuaSystem", "InstructionBudget", 20000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 0x10000)
        return 0;
    std::string chunk(reinterpret_cast<const char*>(data), size);
    chunk[0] = '\x1b';

    LuaAsset asset;
    asset.Resource::Init(ResourceID("Fuzz.lua"), "Fuzz.lua", false);
    asset.SetPackageID(1, nullptr);
    LoadLuaStoredForm(&asset, LuaStoredForm(chunk));
    LuaSystem::GetInstance()->ExecuteFunction("Fuzz.lua_Chunk", "");
    asset.Unbind();
    asset.Uninit();
    LuaSystem::GetInstance()->ForceFullGarbageCollect();
    return 0;
}
