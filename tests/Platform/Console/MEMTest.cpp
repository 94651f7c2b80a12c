/*
 * Checks a heap that hands out blocks from one caller-supplied range of memory: alignment, bounds,
 * refused requests, ignored frees and the joining of freed neighbours. The fixture builds a new
 * heap in a 64 KiB arena for each of its tests and notes the free size at the start. Most tests
 * end by comparing against that figure, since a block that was lost or not joined again leaves the
 * total short. The last test mixes random allocations and frees and looks for blocks that
 * overwrite each other.
 */
#include "Platform/Console/MEM.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr u32 kArenaBytes = 64 * 1024;

bool IsAligned(const void* p, uintptr_t alignment)
{
    return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

// Owns the arena and the heap made inside it. Blocks a test leaves allocated need no clean-up of
// their own, as they go with the arena.
class ExpHeapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // On a page boundary, so that where blocks of large alignments fall does not depend on
        // where the C library puts the arena.
        m_pArena = static_cast<u8*>(std::aligned_alloc(4096, kArenaBytes));
        m_Heap = MEMCreateExpHeap(m_pArena, kArenaBytes);
        ASSERT_NE(m_Heap, MEM_HEAP_INVALID_HANDLE);
        m_InitialFree = MEMGetTotalFreeSizeForExpHeap(m_Heap);
    }
    void TearDown() override { std::free(m_pArena); }

    // True when the whole block lies in the arena. A block of size 0 may sit right at the end.
    bool Inside(const void* block, u32 size) const
    {
        const u8* p = static_cast<const u8*>(block);
        return p >= m_pArena && p + size <= m_pArena + kArenaBytes;
    }

    u8* m_pArena = nullptr;
    MEMHeapHandle m_Heap = MEM_HEAP_INVALID_HANDLE;
    u32 m_InitialFree = 0;
};
} // namespace

TEST(ExpHeap, CreateRefusesRangesThatCannotHoldABlock)
{
    alignas(64) static u8 arena[4096];
    struct Case
    {
        void* m_Start;
        u32 m_Size;
        bool m_Made;
    };
    // 16 and 100 bytes are too few for the heap and a block. A start three bytes off a boundary is
    // accepted, so the heap must align it by itself and make do with less.
    const Case cases[] = {
        {nullptr, 4096, false}, {arena, 0, false},   {arena, 16, false},
        {arena, 100, false},    {arena, 4096, true}, {arena + 3, 4000, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "size " << c.m_Size);
        MEMHeapHandle heap = MEMCreateExpHeap(c.m_Start, c.m_Size);
        EXPECT_EQ(heap != MEM_HEAP_INVALID_HANDLE, c.m_Made);
        if (heap != MEM_HEAP_INVALID_HANDLE)
        {
            EXPECT_GT(MEMGetTotalFreeSizeForExpHeap(heap), 0u);
            EXPECT_LE(MEMGetTotalFreeSizeForExpHeap(heap), c.m_Size);
        }
    }
}

TEST_F(ExpHeapTest, BlocksHonourAlignmentAndStayInsideTheRange)
{
    const int alignments[] = {4, 8, 16, 32, 64, 128, 4096};
    // Size 0 must still give a block, not null.
    const u32 sizes[] = {0, 1, 13, 100, 1000};
    std::vector<void*> blocks;
    for (int alignment : alignments)
    {
        for (u32 size : sizes)
        {
            SCOPED_TRACE(::testing::Message() << "alignment " << alignment << " size " << size);
            void* block = MEMAllocFromExpHeapEx(m_Heap, size, alignment);
            ASSERT_NE(block, nullptr);
            EXPECT_TRUE(IsAligned(block, static_cast<uintptr_t>(alignment)));
            EXPECT_TRUE(Inside(block, size));
            // Writes the full size of the block. If that reached the heap's own data, the frees
            // and the total below would suffer.
            std::memset(block, 0x5A, size);
            blocks.push_back(block);
        }
    }
    for (void* block : blocks)
        MEMFreeToExpHeap(m_Heap, block);
    EXPECT_EQ(MEMGetTotalFreeSizeForExpHeap(m_Heap), m_InitialFree);
}

TEST_F(ExpHeapTest, BadRequestsGetNoBlockAndChangeNothing)
{
    struct Case
    {
        MEMHeapHandle m_Heap;
        u32 m_Size;
        int m_Alignment;
    };
    // Covers alignments that are zero, negative or no power of two, then sizes that cannot fit.
    // 0xFFFFFFF9 rounded up to a multiple of 8 wraps to 0 in 32 bits, so a heap that rounds before
    // it compares would take it for a tiny request. The last case has no heap at all.
    const Case cases[] = {
        {m_Heap, 16, 0},           {m_Heap, 16, 3},          {m_Heap, 16, 12},         {m_Heap, 16, -32},
        {m_Heap, kArenaBytes, 32}, {m_Heap, 0xFFFFFFFFu, 8}, {m_Heap, 0xFFFFFFF9u, 8}, {nullptr, 16, 32},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "size " << c.m_Size << " alignment " << c.m_Alignment);
        EXPECT_EQ(MEMAllocFromExpHeapEx(c.m_Heap, c.m_Size, c.m_Alignment), nullptr);
    }
    EXPECT_EQ(MEMGetTotalFreeSizeForExpHeap(m_Heap), m_InitialFree);
    EXPECT_NE(MEMAllocFromExpHeapEx(m_Heap, m_InitialFree, 8), nullptr) << "the whole free range is one block";
}

TEST_F(ExpHeapTest, FreedNeighboursMergeBackInAnyOrder)
{
    // All six orders of freeing three blocks, so that the middle one is freed before, between and
    // after its neighbours.
    const int orders[][3] = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {0, 2, 1}, {1, 2, 0}, {2, 0, 1}};
    for (const auto& order : orders)
    {
        SCOPED_TRACE(::testing::Message() << order[0] << order[1] << order[2]);
        void* blocks[3];
        for (void*& block : blocks)
        {
            block = MEMAllocFromExpHeapEx(m_Heap, 1000, 32);
            ASSERT_NE(block, nullptr);
        }
        for (int index : order)
            MEMFreeToExpHeap(m_Heap, blocks[index]);
        EXPECT_EQ(MEMGetTotalFreeSizeForExpHeap(m_Heap), m_InitialFree);
        // A single block of the full size can be had only when the freed pieces are one range
        // again.
        void* whole = MEMAllocFromExpHeapEx(m_Heap, m_InitialFree, 8);
        EXPECT_NE(whole, nullptr);
        MEMFreeToExpHeap(m_Heap, whole);
    }
}

TEST_F(ExpHeapTest, FirstFitTakesTheLowestHoleThatFits)
{
    u8* a = static_cast<u8*>(MEMAllocFromExpHeapEx(m_Heap, 256, 32));
    u8* b = static_cast<u8*>(MEMAllocFromExpHeapEx(m_Heap, 256, 32));
    u8* c = static_cast<u8*>(MEMAllocFromExpHeapEx(m_Heap, 256, 32));
    ASSERT_TRUE(a && b && c);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    MEMFreeToExpHeap(m_Heap, a);
    // The hole left by a is 256 bytes, so 512 must come from behind c, while the 64 bytes asked
    // for next go back to where a was.
    EXPECT_GT(MEMAllocFromExpHeapEx(m_Heap, 512, 32), c) << "too big for the hole";
    EXPECT_EQ(MEMAllocFromExpHeapEx(m_Heap, 64, 32), a) << "fits the hole";
}

TEST_F(ExpHeapTest, LargeAlignmentGapStaysUsable)
{
    // The first block starts right after the heap's record, far from a 4096 boundary.
    u8* aligned = static_cast<u8*>(MEMAllocFromExpHeapEx(m_Heap, 64, 4096));
    ASSERT_NE(aligned, nullptr);
    ASSERT_TRUE(IsAligned(aligned, 4096));
    // Small enough for the space skipped to reach the 4096 boundary, which must not be lost.
    u8* small = static_cast<u8*>(MEMAllocFromExpHeapEx(m_Heap, 64, 8));
    ASSERT_NE(small, nullptr);
    EXPECT_LT(small, aligned) << "the gap in front of the aligned block was reused";
    MEMFreeToExpHeap(m_Heap, aligned);
    MEMFreeToExpHeap(m_Heap, small);
    EXPECT_EQ(MEMGetTotalFreeSizeForExpHeap(m_Heap), m_InitialFree);
}

TEST_F(ExpHeapTest, FreesOfForeignOrDeadPointersAreIgnored)
{
    u8* block = static_cast<u8*>(MEMAllocFromExpHeapEx(m_Heap, 512, 32));
    u8* other = static_cast<u8*>(MEMAllocFromExpHeapEx(m_Heap, 512, 32));
    ASSERT_TRUE(block && other);
    // The neighbour is filled with a known byte, so a bad free that writes beyond its block shows
    // in the check further down.
    std::memset(other, 0x77, 512);
    u32 freeWithBoth = MEMGetTotalFreeSizeForExpHeap(m_Heap);
    int local = 0;

    // In turn: null, an address outside the arena, two addresses inside a live block, the heap's
    // own start, and a good block with no heap. The free size must stay the same through all six.
    MEMFreeToExpHeap(m_Heap, nullptr);
    MEMFreeToExpHeap(m_Heap, &local);
    MEMFreeToExpHeap(m_Heap, block + 64);
    MEMFreeToExpHeap(m_Heap, block + 3);
    MEMFreeToExpHeap(m_Heap, m_pArena);
    MEMFreeToExpHeap(nullptr, block);
    EXPECT_EQ(MEMGetTotalFreeSizeForExpHeap(m_Heap), freeWithBoth);

    MEMFreeToExpHeap(m_Heap, block);
    u32 freeWithOne = MEMGetTotalFreeSizeForExpHeap(m_Heap);
    // The block is already free, so counting it again would raise the total.
    MEMFreeToExpHeap(m_Heap, block);
    EXPECT_EQ(MEMGetTotalFreeSizeForExpHeap(m_Heap), freeWithOne) << "a second free of the same block";
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(other[i], 0x77) << "a live block was not touched";
    MEMFreeToExpHeap(m_Heap, other);
    EXPECT_EQ(MEMGetTotalFreeSizeForExpHeap(m_Heap), m_InitialFree);
}

TEST_F(ExpHeapTest, AllocatorHandsOutBlocksWithItsAlignment)
{
    MEMAllocator allocator;
    MEMInitAllocatorForExpHeap(&allocator, m_Heap, 32);
    // The call takes no alignment; the 32 given at set-up applies. The second block shows that it
    // holds even after one of just 3 bytes.
    void* first = MEMAllocFromAllocator(&allocator, 3);
    void* second = MEMAllocFromAllocator(&allocator, 100);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(IsAligned(first, 32));
    EXPECT_TRUE(IsAligned(second, 32));
    EXPECT_TRUE(Inside(second, 100));
    EXPECT_EQ(MEMAllocFromAllocator(&allocator, kArenaBytes), nullptr);
    MEMFreeToAllocator(&allocator, first);
    MEMFreeToAllocator(&allocator, second);
    EXPECT_EQ(MEMGetTotalFreeSizeForExpHeap(m_Heap), m_InitialFree);
}

TEST_F(ExpHeapTest, RandomTrafficKeepsBlocksApartAndIntact)
{
    // A block still allocated, with the byte it was filled with, so damage can be seen when it is
    // freed.
    struct Live
    {
        u8* m_pBlock;
        u32 m_Size;
        u8 m_Fill;
    };
    // The seed is fixed, so each run makes the same requests and a failure at a given step can be
    // repeated.
    std::mt19937 random(1234);
    const int alignments[] = {4, 8, 32, 64, 256};
    std::vector<Live> live;
    for (int step = 0; step < 4000; ++step)
    {
        // Slightly more allocations than frees, so the heap tends to fill up and the failing path
        // is taken too. With nothing live there is nothing to free, so it must allocate.
        bool allocate = live.empty() || random() % 100 < 55;
        if (allocate)
        {
            u32 size = random() % 1500;
            int alignment = alignments[random() % 5];
            u8* block = static_cast<u8*>(MEMAllocFromExpHeapEx(m_Heap, size, alignment));
            if (!block)
                continue; // full for now
            ASSERT_TRUE(IsAligned(block, static_cast<uintptr_t>(alignment)));
            ASSERT_TRUE(Inside(block, size));
            // The low byte of the step: step 300 fills with 44. Blocks made close together thus
            // differ, and the same byte returns only after 256 steps.
            u8 fill = static_cast<u8>(step);
            std::memset(block, fill, size);
            live.push_back({block, size, fill});
        }
        else
        {
            size_t index = random() % live.size();
            Live item = live[index];
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(index));
            // Checked before the free, since the heap may use the block's memory once it has it
            // back.
            ASSERT_TRUE(std::all_of(item.m_pBlock, item.m_pBlock + item.m_Size, [&](u8 b) { return b == item.m_Fill; }))
                << "block overwritten at step " << step;
            MEMFreeToExpHeap(m_Heap, item.m_pBlock);
        }
    }
    for (const Live& item : live)
        MEMFreeToExpHeap(m_Heap, item.m_pBlock);
    EXPECT_EQ(MEMGetTotalFreeSizeForExpHeap(m_Heap), m_InitialFree);
}
