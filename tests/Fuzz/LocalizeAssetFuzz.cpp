// Reads arbitrary bytes as a localisation string table, then translates its first key and a few
// fixed ones through a translator of its own (registry paths in the texts are looked up). Asserts
// are answered Continue: only crashes, hangs, leaks and reads out of bounds count as findings.
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/UI/LocalizeAsset.h"
#include "Tools/Engine/UI/StringTranslator.h"

#include <cstdint>
#include <string>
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
    LocalizeAsset::Register();
    static RegistryString s_Value("Fuzz", "Name", "Vorp");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x100000)
        return 0;
    std::vector<char> bytes(data, data + size);
    MemoryInputStream stream;
    if (!bytes.empty())
        stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
    LocalizeAsset table;
    table.Resource::Init(ResourceID("Fuzz.strings"), "Fuzz.strings", false);
    {
        ObjectSerializer serializer;
        serializer.Wrap(&stream);
        table.Init(&serializer);
    }
    StringTranslator translator;
    translator.AddLocalizeAsset(&table);
    // The first key as the record holds it (at most 600 characters, so long keys are cut too).
    std::string firstKey = "$";
    for (size_t i = 4; i < size && data[i] != 0 && firstKey.size() < 600; ++i)
        firstKey.push_back(static_cast<char>(data[i]));
    translator.Translate(firstKey.c_str());
    for (const char* pText : {"$STR_SAMPLE_HELLO", "$A", "$", "plain <Fuzz\\Name>"})
        translator.Translate(pText);
    translator.RemoveLocalizeAsset(&table);
    table.Uninit();
    return 0;
}
