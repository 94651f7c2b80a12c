// Linked against the optimised configuration of the foundation: a new heap leaves its memory as the
// bank gave it, but blocks are still zero-filled when handed out and id-filled when given back.
#include "Tools/Engine/Foundation/Heap.h"

#include "tests/Engine/Foundation/MemoryTestArenas.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
constexpr signed char kHeapId = 7;
} // namespace

TEST(OptimizedHeapTest, NewHeapSkipsTheIdFillButAllocZeroesAndFreeFills)
{
    MemoryTestArenas arenas(1 << 20, 1 << 20);
    // What the bank held before the heap was made on it.
    std::memset(arenas.Get().GetArenaLo(1), 0x5C, 64 * 1024);
    Heap heap;
    heap.Create("Test", 1, 64 * 1024, 32, AllocatorType_BestFit, kHeapId, &arenas.Get());
    unsigned char* p = static_cast<unsigned char*>(heap.Alloc(512));
    ASSERT_NE(p, nullptr);
    // The untouched rest of the heap, past the block and the free header after it.
    EXPECT_TRUE(AllBytesAre(p + 1024, 1024, 0x5C));
    EXPECT_TRUE(AllBytesAre(p, 512, 0));
    std::memset(p, 0xAB, 512);
    heap.Free(p);
    EXPECT_TRUE(AllBytesAre(p, 512, kHeapId));
    heap.Reset();
    // A reset heap is filled as in every build.
    EXPECT_TRUE(AllBytesAre(p + 1024, 1024, kHeapId));
}
