// Reads arbitrary bytes as a bitmap font's record, then measures and lays out a text with it, as a
// text icon does. Asserts are answered Continue: only crashes, hangs, leaks and reads out of bounds
// count as findings.
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Render/FontAsset.h"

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
    FontAsset::Register();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 0x100000)
        return 0;
    std::vector<char> bytes(data, data + size);
    MemoryInputStream stream;
    stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
    FontAsset font;
    font.Resource::Init(ResourceID("Fuzz.font"), "Fuzz.font", false);
    {
        ObjectSerializer serializer;
        serializer.Wrap(&stream);
        font.Init(&serializer);
    }
    const char text[] = "AB i\n\x7F\xFF";
    font.GetWidth(text);
    font.CalculateWidthOfNewlinedString(text);
    const char wide[] = "\xFF\xFE\x00\x41\x21\xFF\x00";
    font.GetWidth(wide);
    for (size_t i = 0; i + 1 < sizeof(text); ++i)
    {
        float width, height, advance, left, right, top, bottom;
        font.GetKerningDataEx(text[i], text[i + 1], &width, &height, &advance, &left, &right, &top, &bottom);
    }
    font.GetCellUCS2(0x41);
    font.Uninit();
    return 0;
}
