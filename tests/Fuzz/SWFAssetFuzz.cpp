// Reads arbitrary bytes as a movie asset's record through a window on a package, as a database
// loader thread does, with the Flash UI system started: the counts, lengths and sizes of the record,
// the textures inside it and the movie the kit loads from it. Asserts are answered Continue: only
// crashes, hangs, leaks and reads out of bounds count as findings.
#include "Platform/Console/GX/GX.h"
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/BoundedInputStream.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "Tools/Engine/UI/SWFAsset.h"
#include "Tools/Engine/UI/ScaleformSystem.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
AssertAction ContinueQuietly(const AssertReport&)
{
    return AssertAction_Continue;
}

// Kit memory on the C library's allocator, capped as on the console.
class FuzzSysAlloc : public GSysAlloc
{
public:
    void GetInfo(Info* pInfo) const override { *pInfo = Info{32, 32, 8192, 0, 0, false}; }
    void* Alloc(UPInt size, UPInt align) override
    {
        return std::aligned_alloc(align, (size + align - 1) & ~(align - 1));
    }
    bool Free(void* pBlock, UPInt, UPInt) override
    {
        std::free(pBlock);
        return true;
    }
};

void Quiet(GDebug::MessageType, const char*, va_list) {}
} // namespace

// The system, the kit and the registrations live for the whole run; done once, outside every input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetAssertCaptureHook(ContinueQuietly);
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    ProfilerProbes::Instance().Init();
    ResourceSystem::Instance()->Init();
    Asset::Register();
    TextureAsset::Register();
    ScaleformSystem::Register();
    SWFAsset::Register();
    GXInit(nullptr, 0);
    static FuzzSysAlloc s_Alloc;
    GSystem::Init(GMemoryHeap::HeapDesc{0, 32, 0x2000, 0x2000, 0xFFFFFFFFu, 0x5F8000, 0}, &s_Alloc);
    ScaleformSystem::Instance()->Init();
    GDebug::SetMessageHandler(Quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 0x100000)
        return 0;
    // A byte of package before the asset, so its offsets are not the package's.
    std::vector<char> package(1, 'P');
    package.insert(package.end(), data, data + size);
    MemoryInputStream file;
    file.Initialize(package.data(), static_cast<int>(package.size()));
    BoundedInputStream window;
    window.Initialize(&file, 1, static_cast<int>(size));
    SWFAsset asset;
    asset.Resource::Init(ResourceID("Fuzz.swf"), "Fuzz.swf", false);
    ObjectSerializer serializer;
    serializer.Wrap(&window);
    asset.Init(&serializer);
    asset.Uninit();
    return 0;
}
