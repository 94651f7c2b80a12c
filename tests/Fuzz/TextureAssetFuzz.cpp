// Reads arbitrary bytes as a texture file (a saved drawing comes back from NAND as one), binds it,
// paints and reads a few texels, saves it and frees it. Asserts are answered Continue: only
// crashes, hangs, leaks and reads or writes out of bounds count as findings.
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Data/MemoryOutputStream.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"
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
    ProfilerProbes::Instance().Init();
    ResourceSystem::Instance()->Init();
    Asset::Register();
    TextureAsset::Register();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 0x100000)
        return 0;
    std::vector<char> bytes(data, data + size);
    MemoryInputStream stream;
    stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
    TextureAsset texture;
    texture.Resource::Init("Fuzz", false);
    texture.Init("TextureAsset", &stream);
    texture.Bind();
    int w = texture.GetWidth(), h = texture.GetHeight();
    const int points[][2] = {{0, 0}, {w - 1, h - 1}, {w / 2, h / 3}, {w, h}};
    for (const auto& p : points)
    {
        float r = 0, g = 0, b = 0, a = 0;
        texture.Write(p[0], p[1], 1.0f, 0.5f, 0.0f);
        texture.Read(p[0], p[1], &r, &g, &b, &a);
    }
    texture.AllocateCopiesOfTexture();
    texture.StoreCopyOfTexture(0);
    texture.RetrieveCopyOfTexture(0);
    std::vector<char> saved(texture.GetAssetSize() + 1);
    MemoryOutputStream out;
    out.Initialize(saved.data(), static_cast<int>(saved.size()));
    texture.Save(&out);
    texture.Uninit();
    return 0;
}
