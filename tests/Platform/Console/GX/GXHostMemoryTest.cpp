// The software graphics processor's worker threads take their working memory from the host. The
// game programs route operator new to the console heaps, and a worker thread has no heap scope
// there, so every allocation a raster or geometry thread made went to the overflow heap with an
// assert. This program replaces operator new to count the calls made off the main thread.
#include "tests/Platform/Console/GX/GXStateFixture.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
std::atomic<bool> s_Counting{false};
std::atomic<int> s_OffMainThread{0};
thread_local bool t_IsMain = false;

void* Allocate(std::size_t size)
{
    if (s_Counting.load() && !t_IsMain)
        ++s_OffMainThread;
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}
} // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t align)
{
    if (s_Counting.load() && !t_IsMain)
        ++s_OffMainThread;
    const std::size_t a = static_cast<std::size_t>(align);
    void* p = std::aligned_alloc(a, (size + a - 1) / a * a);
    if (!p)
        throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace
{
class GXHostMemoryTest : public GXStateFixture
{
};

TEST_F(GXHostMemoryTest, WorkerThreadsDrawWithoutOperatorNew)
{
    t_IsMain = true;
    // A display list long enough to split its geometry across threads, over the whole frame so
    // every band rasterises.
    std::vector<u8> list;
    auto put32 = [&](f32 f)
    {
        u32 bits;
        std::memcpy(&bits, &f, 4);
        for (s32 sh = 24; sh >= 0; sh -= 8)
            list.push_back((u8)(bits >> sh));
    };
    for (u32 prim = 0; prim < 40; ++prim)
    {
        list.insert(list.end(), {(u8)(GX_TRIANGLES | GX_VTXFMT0), 0, 90});
        for (u32 t = 0; t < 30; ++t)
        {
            const u32 i = prim * 30 + t;
            const f32 cx = (f32)((i * 97) % 640), cy = (f32)((i * 53) % 480);
            const f32 d[3][2] = {{-60, -40}, {70, -10}, {-20, 80}};
            for (const auto& k : d)
            {
                put32(cx + k[0]);
                put32(cy + k[1]);
                put32(-0.5f);
                list.insert(list.end(), {(u8)i, 128, 64, 255});
            }
        }
    }
    SetPixelCamera(640, 480);
    SetColorFormat();
    GXTestSetRasterThreads(4);
    s_Counting = true;
    for (int frame = 0; frame < 2; ++frame)
    {
        ClearEfb(GXColor{0, 0, 0, 255});
        GXCallDisplayList(list.data(), (u32)list.size());
    }
    // Workers that end hand their counters back too.
    GXTestSetRasterThreads(2);
    ClearEfb(GXColor{0, 0, 0, 255});
    GXCallDisplayList(list.data(), (u32)list.size());
    s_Counting = false;
    GXTestSetRasterThreads(1);
    EXPECT_EQ(0, s_OffMainThread.load());
}
} // namespace
