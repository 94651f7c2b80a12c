// The software graphics processor's worker threads take their working memory from the host. The
// game programs route operator new to the console heaps, and a worker thread has no heap scope
// there, so every allocation a raster or geometry thread made went to the overflow heap with an
// assert. This program replaces operator new to count the calls made off the main thread.
#include "tests/Platform/Console/GX/GXStateFixture.h"

#include <atomic>
#include <cstdlib>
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
    const std::vector<u8> list = ScatteredTriangleList();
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
