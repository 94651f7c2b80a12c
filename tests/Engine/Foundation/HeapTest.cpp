/*
 * Exercises a memory heap through its public calls and checks the addresses, sizes, statistics,
 * printed text and assertions that result. Requests are rounded up to the 32-byte alignment;
 * rounded sizes up to 128 go to a matching fixed-size block allocator while it has a free block,
 * and other requests go to a chain of blocks that each sit behind a 32-byte header. The fixture's
 * Create builds a 64 KiB heap over test arenas and comes first in the tests that use the fixture's
 * heap. Tests that need other arena sizes or another placement policy build their own arenas and
 * heap.
 */
#include "Tools/Engine/Foundation/Heap.h"

#include "tests/Engine/Foundation/MemoryTestArenas.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/Sanitizers.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Doubles as the byte that freed chain memory is filled with, so the fill checks below compare
// against 7.
constexpr signed char kHeapId = 7;

class HeapTest : public AssertCaptureTest
{
protected:
    // Two arenas of 1 MiB each, far more than the 64 KiB heap needs, so the fixture's heap fits in
    // bank 1 and the fallback to bank 2 plays no part in these tests.
    HeapTest() : m_Arenas(1 << 20, 1 << 20) {}

    /// A 64 KiB best-fit heap in MEM1, alignment 32, with the given block allocators (size, count).
    void Create(std::initializer_list<std::pair<unsigned int, unsigned int>> allocators = {},
                AllocatorType type = AllocatorType_BestFit)
    {
        // The heap has to exist first, because a block allocator takes its storage from the heap
        // it is added to. That storage stays allocated, which is why several tests take a baseline
        // after Create.
        m_Heap.Create("Test", 1, 64 * 1024, 32, type, kHeapId, &m_Arenas.Get());
        for (const auto& allocator : allocators)
            m_Heap.AddBlockAllocator(allocator.first, allocator.second);
    }

    // Returns a copy, so a snapshot taken earlier keeps its numbers while the heap changes.
    Heap::Stats Stats()
    {
        Heap::Stats stats;
        m_Heap.GetStats(&stats);
        return stats;
    }

    // Declared before the heap so that it is constructed first and destroyed last: the heap lives
    // in memory that belongs to these arenas.
    MemoryTestArenas m_Arenas;
    Heap m_Heap;
};

TEST_F(HeapTest, SmallRequestsComeFromTheBlockAllocatorOfTheirRoundedSize)
{
    Create({{32, 4}, {64, 4}, {96, 4}, {128, 4}});
    // Sizes round up to the next multiple of 32, and the allocator for a size sits in slot size /
    // 32 - 1. A request of 33 becomes 64 and uses slot 1; 100 becomes 128 and uses slot 3. 129
    // becomes 160, above the largest small size, so it comes from the chain.
    struct Case
    {
        unsigned long m_Request;
        unsigned long m_AllocSize;
        bool m_FromBlockAllocator;
    } cases[] = {{1, 32, true}, {32, 32, true}, {33, 64, true}, {100, 128, true}, {128, 128, true}, {129, 160, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Request);
        unsigned long usedBefore = m_Heap.GetSizeUsed();
        // The allocators' own index arrays may hold small blocks already: compare counts.
        unsigned int countBefore = Stats().m_BlockAllocators[c.m_AllocSize / 32 - 1].m_BlockAllocCount;
        void* p = m_Heap.Alloc(c.m_Request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
        EXPECT_EQ(m_Heap.GetAllocSize(p), c.m_AllocSize);
        // Block-allocator blocks carry no header and are not counted as used.
        unsigned long expectedUsed = c.m_FromBlockAllocator ? 0 : c.m_AllocSize + m_Heap.GetSizeHeader();
        EXPECT_EQ(m_Heap.GetSizeUsed() - usedBefore, expectedUsed);
        Heap::Stats stats = Stats();
        EXPECT_EQ(stats.m_BlockAllocators[c.m_AllocSize / 32 - 1].m_BlockAllocCount - countBefore,
                  c.m_FromBlockAllocator ? 1u : 0u);
        m_Heap.Free(p);
        EXPECT_EQ(m_Heap.GetSizeUsed(), usedBefore);
    }
}

TEST_F(HeapTest, ExhaustedBlockAllocatorFallsToChainAndCountsOverflow)
{
    Create({{32, 2}});
    // The allocator's own arrays are small chain blocks too.
    const unsigned int overflowBefore = Stats().m_BlockAllocators[0].m_BlockOverflowCount;
    // A request of 20 rounds to 32. a and b take the two blocks there are; c finds the allocator
    // empty, goes to the chain and raises the overflow count by one.
    void* a = m_Heap.Alloc(20);
    void* b = m_Heap.Alloc(20);
    void* c = m_Heap.Alloc(20);
    ASSERT_TRUE(a && b && c);
    Heap::Stats stats = Stats();
    ASSERT_EQ(stats.m_BlockAllocators_Count, 4); // 32, 64, 96, 128 with alignment 32
    EXPECT_EQ(stats.m_BlockAllocators[0].m_BlockSize, 32u);
    EXPECT_EQ(stats.m_BlockAllocators[0].m_BlockCount, 2u);
    EXPECT_EQ(stats.m_BlockAllocators[0].m_BlockAllocCount, 2u);
    EXPECT_EQ(stats.m_BlockAllocators[0].m_BlockOverflowCount, overflowBefore + 1);
    // Nothing was added for 64-byte blocks, so slot 1 still appears in the statistics but with no
    // blocks.
    EXPECT_EQ(stats.m_BlockAllocators[1].m_BlockCount, 0u);
    EXPECT_EQ(m_Heap.GetAllocSize(c), 32u);
    // The freed small block is served again before the chain.
    m_Heap.Free(b);
    // Both blocks were out until b was freed, so b is the only one the allocator can hand back.
    EXPECT_EQ(m_Heap.Alloc(32), b);
}

TEST_F(HeapTest, ExcessOfExactlyOneHeaderIsNotSplit)
{
    Create();
    const unsigned long whole = Stats().m_SizeFree;
    // A request of whole - 32 leaves 32 bytes over, enough for a header but for no payload, so the
    // caller gets the whole block and no free block remains. With whole - 64 the excess holds a
    // header and 32 usable bytes, so it is split off as a free block.
    struct Case
    {
        unsigned long m_Request;
        unsigned long m_Size;
        unsigned int m_FreeBlocks;
    } cases[] = {{whole - 32, whole, 0}, {whole - 64, whole - 64, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Request);
        void* p = m_Heap.Alloc(c.m_Request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(m_Heap.GetAllocSize(p), c.m_Size);
        EXPECT_EQ(Stats().m_NumFreeBlocks, c.m_FreeBlocks);
        // Merges the block with any split-off rest, so the next case starts again from one free
        // block of the full size.
        m_Heap.Free(p);
    }
}

TEST_F(HeapTest, FreeingInAnyOrderMergesNeighbours)
{
    Create();
    const unsigned long whole = Stats().m_SizeFree;
    char* a = static_cast<char*>(m_Heap.Alloc(256));
    char* b = static_cast<char*>(m_Heap.Alloc(256));
    char* c = static_cast<char*>(m_Heap.Alloc(256));
    void* d = m_Heap.Alloc(256);
    // Blocks are carved one after another, so the distance between payloads is 256 bytes plus the
    // 32-byte header of the next block, 288 in total.
    ASSERT_EQ(b, a + 256 + 32);
    ASSERT_EQ(c, b + 256 + 32);
    m_Heap.Free(a);
    // a and c cannot merge while b lies between them, and d keeps c apart from the tail. That
    // leaves three free blocks: a, c and the tail.
    m_Heap.Free(c);
    EXPECT_EQ(Stats().m_NumFreeBlocks, 3u);
    m_Heap.Free(b);
    Heap::Stats stats = Stats();
    EXPECT_EQ(stats.m_NumFreeBlocks, 2u); // a+b+c, and the tail behind d
    // The merged block is exactly the three blocks and the two headers between them.
    EXPECT_EQ(m_Heap.Alloc(3 * 256 + 2 * 32), a);
    m_Heap.Free(a);
    // d is the last block in use, so freeing it joins both sides and restores the single free
    // block the test began with.
    m_Heap.Free(d);
    stats = Stats();
    EXPECT_EQ(stats.m_NumFreeBlocks, 1u);
    EXPECT_EQ(stats.m_SizeFree, whole);
    EXPECT_EQ(stats.m_SizeLargestFreeBlock, whole);
}

TEST_F(HeapTest, DoubleFreeAssertsAndLinksNothingTwice)
{
    Create({{32, 4}});
    // 32 takes the block allocator path and 256 the chain path; both must detect the second Free.
    for (unsigned long size : {32ul, 256ul})
    {
        SCOPED_TRACE(size);
        void* keep = m_Heap.Alloc(size);
        void* p = m_Heap.Alloc(size);
        void* after = m_Heap.Alloc(size);
        m_Heap.Free(p);
        m_Heap.Free(p);
        ExpectAssert("Memory block not allocated.");
        // If the second Free had linked p again, these two requests would both return it and two
        // owners would share one block.
        void* first = m_Heap.Alloc(size);
        void* second = m_Heap.Alloc(size);
        EXPECT_NE(first, second);
        for (void* q : {keep, after, first, second})
            m_Heap.Free(q);
    }
}

TEST_F(HeapTest, ChainMemoryIsZeroedOnAllocAndFilledWithTheIdOnFree)
{
    Create({{32, 4}});
    unsigned char* p = static_cast<unsigned char*>(m_Heap.Alloc(512));
    EXPECT_TRUE(AllBytesAre(p, 512, 0));
    std::memset(p, 0xAB, 512);
    m_Heap.Free(p);
    // The fill is checked through the freed pointer before the next Alloc, which clears the block
    // again.
    EXPECT_TRUE(AllBytesAre(p, 512, kHeapId));
    unsigned char* q = static_cast<unsigned char*>(m_Heap.Alloc(512));
    ASSERT_EQ(q, p);
    EXPECT_TRUE(AllBytesAre(q, 512, 0));
    // Block-allocator blocks are neither cleared nor filled.
    unsigned char* small = static_cast<unsigned char*>(m_Heap.Alloc(32));
    // The pattern has to survive both the Free and the next Alloc of the same block, which shows
    // that neither step writes to it.
    std::memset(small, 0xCD, 32);
    m_Heap.Free(small);
    EXPECT_TRUE(AllBytesAre(m_Heap.Alloc(32), 32, 0xCD));
}

TEST_F(HeapTest, ReallocGrowsInPlaceAndZeroesTheTail)
{
    Create();
    unsigned char* a = static_cast<unsigned char*>(m_Heap.Alloc(256));
    void* b = m_Heap.Alloc(512);
    void* c = m_Heap.Alloc(256);
    std::memset(a, 0x11, 256);
    m_Heap.Free(b);
    // Taken after b is freed, so it counts only a and c with their headers. Growing a from 256 to
    // 512 then adds 256, because the header of a was counted already.
    unsigned long usedBefore = m_Heap.GetSizeUsed();
    // a, the header and its free neighbour hold 800 bytes: grown in place, split at 512.
    EXPECT_EQ(m_Heap.Realloc(a, 500), a);
    EXPECT_EQ(m_Heap.GetAllocSize(a), 512u);
    EXPECT_TRUE(AllBytesAre(a, 256, 0x11));
    EXPECT_TRUE(AllBytesAre(a + 256, 256, 0));
    EXPECT_EQ(m_Heap.GetSizeUsed() - usedBefore, 256u);
    // Shrinking stays in place and gives the excess back.
    EXPECT_EQ(m_Heap.Realloc(a, 64), a);
    EXPECT_EQ(m_Heap.GetAllocSize(a), 64u);
    // The payload went from 256 at the baseline to 64, and 256 - 64 = 192.
    EXPECT_EQ(m_Heap.GetSizeUsed(), usedBefore - 192);
    // No room behind a (c is in use): the block moves, keeps its contents and the old one is freed.
    std::memset(a, 0x22, 64);
    // Asking for the size a block already has returns the same block. It also confirms that c
    // still stands as the barrier that limits a to 800 bytes, too few for the 1024 requested next.
    EXPECT_EQ(m_Heap.Realloc(c, 256), c);
    unsigned char* moved = static_cast<unsigned char*>(m_Heap.Realloc(a, 1024));
    ASSERT_NE(moved, nullptr);
    if (moved == a)
        FAIL() << "expected a move";
    EXPECT_TRUE(AllBytesAre(moved, 64, 0x22));
    EXPECT_TRUE(AllBytesAre(moved + 64, 1024 - 64, 0));
    EXPECT_TRUE(AllBytesAre(a, 64, kHeapId));
    // Too large for the heap: null, the block untouched.
    EXPECT_EQ(m_Heap.Realloc(moved, 1 << 20), nullptr);
    EXPECT_TRUE(AllBytesAre(moved, 64, 0x22));
    EXPECT_EQ(m_Heap.GetAllocSize(moved), 1024u);
}

TEST_F(HeapTest, ReallocOfASmallBlockMovesBetweenBlockAllocators)
{
    Create({{32, 4}, {64, 4}});
    const Heap::Stats before = Stats();
    unsigned char* p = static_cast<unsigned char*>(m_Heap.Alloc(32));
    std::memset(p, 0x5A, 32);
    // 20 rounds to 32, the size p already has, so nothing moves.
    EXPECT_EQ(m_Heap.Realloc(p, 20), p);
    unsigned char* q = static_cast<unsigned char*>(m_Heap.Realloc(p, 64));
    ASSERT_NE(q, p);
    EXPECT_EQ(m_Heap.GetAllocSize(q), 64u);
    EXPECT_TRUE(AllBytesAre(q, 32, 0x5A));
    // 300 rounds to 320, beyond the block allocators, so this step moves from a block allocator to
    // the chain. The first 32 bytes have now been carried through two moves.
    unsigned char* r = static_cast<unsigned char*>(m_Heap.Realloc(q, 300));
    EXPECT_EQ(m_Heap.GetAllocSize(r), 320u);
    EXPECT_TRUE(AllBytesAre(r, 32, 0x5A));
    Heap::Stats stats = Stats();
    // Equal counts prove that each move released the block it left behind.
    EXPECT_EQ(stats.m_BlockAllocators[0].m_BlockAllocCount, before.m_BlockAllocators[0].m_BlockAllocCount);
    EXPECT_EQ(stats.m_BlockAllocators[1].m_BlockAllocCount, before.m_BlockAllocators[1].m_BlockAllocCount);
}

TEST_F(HeapTest, StatisticsAreExact)
{
    Create({{32, 8}, {64, 8}});
    // Bytes in use before the test allocates anything, which is the block allocators' storage. The
    // subtracted term is zero while GetSize reports the 64 KiB that were asked for.
    const unsigned long storage = m_Heap.GetSizeUsed() - (m_Heap.GetSize() - 64 * 1024 + 0);
    Heap::Stats before = Stats();
    // 40 rounds to 64 and is served by a block allocator, so it stays out of the chain figures.
    // 1000 rounds to 1024 and 3000 to 3008.
    void* small = m_Heap.Alloc(40);
    void* a = m_Heap.Alloc(1000);
    void* b = m_Heap.Alloc(3000);
    m_Heap.Free(a);
    Heap::Stats stats = Stats();
    // Chain sizes exclude headers; the used size counts them.
    EXPECT_EQ(stats.m_SizeUsed, before.m_SizeUsed + 3008);
    EXPECT_EQ(stats.m_NumUsedBlocks, before.m_NumUsedBlocks + 1);
    EXPECT_EQ(stats.m_NumFreeBlocks, 2u);
    // Each chain block, free or used, costs one 32-byte header, so payloads plus headers must add
    // up to the full heap with no byte lost.
    EXPECT_EQ(stats.m_SizeFree + stats.m_SizeUsed + (stats.m_NumFreeBlocks + stats.m_NumUsedBlocks) * 32, 64u * 1024);
    // The peak was reached while a and b were both allocated and must not drop when a is freed.
    EXPECT_EQ(stats.m_PeakSizeUsed, storage + 1024 + 32 + 3008 + 32);
    EXPECT_EQ(m_Heap.GetSizeUsed(), storage + 3008 + 32);
    EXPECT_EQ(m_Heap.GetSizeFree(), 64u * 1024 - m_Heap.GetSizeUsed());
    EXPECT_EQ(stats.m_BlockAllocators[1].m_BlockAllocCount, 1u);
    m_Heap.Free(small);
    m_Heap.Free(b);
    EXPECT_EQ(m_Heap.GetSizeUsed(), storage);
}

TEST_F(HeapTest, Mem1HeapThatDoesNotFitGoesToBank2)
{
    // Bank 1 holds 64 KiB and the heap wants 96, so it is 98304 - 65536 = 32768 bytes short, the
    // number in the first message. Bank 1 must stay untouched and bank 2 must pay for the full
    // size.
    MemoryTestArenas arenas(64 * 1024, 1 << 20);
    Heap heap;
    testing::internal::CaptureStdout();
    heap.Create("Big", 1, 96 * 1024, 32, AllocatorType_BestFit, 3, &arenas.Get());
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Heap Big has to default to Bank 2, needs an extra: 32768 Bytes\n"), std::string::npos);
    EXPECT_NE(output.find("Memory:  Creating 98304 bytes (96 kb) for Big heap [BestFit][Bank 2][ID 3]\n"),
              std::string::npos);
    EXPECT_EQ(heap.GetBank(), 2u);
    EXPECT_EQ(arenas.Left(1), 64u * 1024);
    EXPECT_EQ(arenas.Left(2), (1u << 20) - 96 * 1024);
    EXPECT_NE(heap.Alloc(64 * 1024), nullptr);
}

TEST_F(HeapTest, HeapTooLargeOrTooSmallServesNothing)
{
    MemoryTestArenas arenas(64 * 1024, 64 * 1024);
    Heap tooLarge;
    tooLarge.Create("Huge", 2, 128 * 1024, 32, AllocatorType_BestFit, 1, &arenas.Get());
    ExpectAssert("Heap Huge cannot be allocated, requested size: 131072, max size: 65536");
    EXPECT_EQ(arenas.Left(2), 64u * 1024);
    EXPECT_EQ(tooLarge.Alloc(16), nullptr);

    Heap tiny;
    // 16 bytes cannot hold even one 32-byte header, so the heap ends up with no free block and an
    // empty address range.
    tiny.Create("Tiny", 2, 16, 32, AllocatorType_BestFit, 2, &arenas.Get());
    EXPECT_EQ(tiny.Alloc(1), nullptr);
    EXPECT_EQ(tiny.GetSizeFree(), 0u);
    EXPECT_FALSE(tiny.IsInRange(arenas.Get().GetArenaLo(2)));
}

TEST_F(HeapTest, FirstFitTakesTheFirstLargeEnoughBlock)
{
    for (AllocatorType type : {AllocatorType_BestFit, AllocatorType_FirstFit})
    {
        SCOPED_TRACE(type);
        MemoryTestArenas arenas(1 << 20, 1 << 20);
        Heap heap;
        heap.Create("Fit", 1, 64 * 1024, 32, type, 1, &arenas.Get());
        // The two 64-byte separators stay allocated, so the freed blocks cannot merge with each
        // other or with the tail.
        void* small = heap.Alloc(256);
        void* sep1 = heap.Alloc(64);
        void* large = heap.Alloc(1024);
        void* sep2 = heap.Alloc(64);
        heap.Free(small);
        heap.Free(large);
        // Free list (newest first): large, small, then the tail.
        void* p = heap.Alloc(200);
        // 200 rounds to 224. Best fit passes over the 1024-byte block at the head in favour of the
        // 256-byte one, while first fit stops at the head.
        EXPECT_EQ(p, type == AllocatorType_BestFit ? small : large);
        (void)sep1;
        (void)sep2;
    }
}

TEST_F(HeapTest, ResetListsLeaksAndRebuildsTheHeap)
{
    Create({{32, 4}});
    const unsigned long emptyUsed = m_Heap.GetSizeUsed();
    char* a = static_cast<char*>(m_Heap.Alloc(300));
    void* b = m_Heap.Alloc(500);
    void* freed = m_Heap.Alloc(700);
    // Freed before the reset, so it must be missing from the leak list, which counts only the two
    // blocks of 320 and 512 bytes.
    m_Heap.Free(freed);
    testing::internal::CaptureStdout();
    m_Heap.Reset();
    std::string output = testing::internal::GetCapturedStdout();
    ExpectAssert("Heap 'Test' being reset 2 blocks are is still allocated.");
    EXPECT_NE(output.find("   Existing Blocks:\n"), std::string::npos);
    EXPECT_NE(output.find("      Address: 0x"), std::string::npos);
    EXPECT_NE(output.find(", Size: 320\n"), std::string::npos);
    EXPECT_NE(output.find(", Size: 512\n"), std::string::npos);
    EXPECT_NE(output.find("   Existing Block Count: 2\n"), std::string::npos);
    // The used size returns to that of a new heap with its allocators, not to zero: Reset sets the
    // block allocators up again.
    EXPECT_EQ(m_Heap.GetSizeUsed(), emptyUsed);
    EXPECT_EQ(m_Heap.GetPeakSizeUsed(), emptyUsed - (m_Heap.GetSize() - 64 * 1024));
    EXPECT_TRUE(AllBytesAre(a, 300, kHeapId));
    EXPECT_EQ(m_Heap.Alloc(32) != nullptr, true);
    // Exactly one, because the count starts over at the reset.
    EXPECT_EQ(Stats().m_BlockAllocators[0].m_BlockAllocCount, 1u);
    (void)b;
}

TEST_F(HeapTest, ResetWithSmallBlocksOutAsserts)
{
    Create({{32, 4}});
    // Deliberately leaked. Blocks from the block allocators are reported by an assertion of their
    // own, separate from the one for chain blocks.
    m_Heap.Alloc(32);
    testing::internal::CaptureStdout();
    m_Heap.Reset();
    testing::internal::GetCapturedStdout();
    ExpectAssert("Heap 'Test' being reset but 1 blocks are still allocated in the BlockAllocators.");
    EXPECT_EQ(Stats().m_BlockAllocators[0].m_BlockAllocCount, 0u);
}

TEST_F(HeapTest, MisuseAssertsAndLeavesTheHeapIntact)
{
    Create({{32, 4}});
    char* p = static_cast<char*>(m_Heap.Alloc(256));
    char outside[64];
    m_Heap.Free(outside);
    ExpectAssert("Free called on the wrong heap");
    // Inside the heap's range but not at the start of a block, so it gets past the range check
    // that rejected the stack buffer and fails the block check.
    m_Heap.Free(p + 64);
    ExpectAssert("Invalid memory block passed to Free");
    EXPECT_EQ(m_Heap.Realloc(outside, 16), nullptr);
    ExpectAssert("Realloc called on heap Test, but the existing memory doesn't belong here");

    const char* kInvalid = "Invalid blockSize specified for BlockAllocator.";
    const char* kMultiple = "BlockAllocators must be created in a multiple of the Heap's alignment.";
    // The two checks are independent, and each size lists the ones it fails. 0 is divisible by 32,
    // so only the size check objects; 40 is an accepted size but no multiple of 32; 12 and 136
    // fail both.
    struct Case
    {
        unsigned int m_BlockSize;
        std::vector<const char*> m_Asserts;
    } cases[] = {{12, {kInvalid, kMultiple}}, {136, {kInvalid, kMultiple}}, {0, {kInvalid}}, {40, {kMultiple}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_BlockSize);
        m_Heap.AddBlockAllocator(c.m_BlockSize, 4);
        for (const char* text : c.m_Asserts)
            ExpectAssert(text);
        ExpectNoAssert();
    }
    EXPECT_EQ(m_Heap.GetAllocSize(p), 256u);
    m_Heap.Free(p);
}

TEST_F(HeapTest, UserDataFollowsTheBlock)
{
    Create({{32, 4}});
    // The small block has no header and the large one has, so the two keep their user data in
    // different ways. marker only supplies an address to store.
    void* small = m_Heap.Alloc(16);
    void* large = m_Heap.Alloc(1000);
    void* marker = m_Heap.Alloc(64);
    for (void* p : {small, large})
    {
        EXPECT_EQ(m_Heap.GetAllocUserData(p), nullptr);
        m_Heap.SetAllocUserData(p, marker);
        EXPECT_EQ(m_Heap.GetAllocUserData(p), marker);
        m_Heap.Free(p);
    }
    // New requests of the same sizes must start with null and not with the marker left by the
    // previous owner.
    EXPECT_EQ(m_Heap.GetAllocUserData(m_Heap.Alloc(1000)), nullptr);
    EXPECT_EQ(m_Heap.GetAllocUserData(m_Heap.Alloc(16)), nullptr);
}

#if VQ_TEST_ASAN
// Under the sanitizer build the heap poisons what no caller may touch, so a stray access inside
// engine memory is reported like one in the C library's heap.
TEST_F(HeapTest, SanitizerReportsAccessesToMemoryTheHeapDoesNotHandOut)
{
    Create({{32, 4}});
    // Volatile keeps the compiler from dropping reads and writes whose results nobody uses.
    volatile char* chain = static_cast<volatile char*>(m_Heap.Alloc(512));
    volatile char* small = static_cast<volatile char*>(m_Heap.Alloc(16));
    volatile char* otherSmall = static_cast<volatile char*>(m_Heap.Alloc(16));
    chain[0] = 1;
    chain[511] = 2;
    small[31] = 3; // the whole 32-byte block is the caller's
    // The statement of a death test runs in a child process, so the forbidden write never reaches
    // this process's heap.
    EXPECT_DEATH(chain[512] = 0, "use-after-poison") << "an overrun into the next header";
    EXPECT_DEATH((void)chain[-4], "use-after-poison") << "an underrun into the block's own header";
    // Two items beyond otherSmall, still within the pool of four but outside the two blocks that
    // were handed out.
    EXPECT_DEATH((void)otherSmall[32 * 2], "use-after-poison") << "a block allocator item not handed out";
    m_Heap.Free(const_cast<char*>(chain));
    m_Heap.Free(const_cast<char*>(small));
    EXPECT_DEATH((void)chain[100], "use-after-poison") << "a freed chain block";
    EXPECT_DEATH((void)small[0], "use-after-poison") << "a freed block-allocator block";

    // Reused memory is the caller's again, and a reset frees everything.
    volatile char* again = static_cast<volatile char*>(m_Heap.Alloc(512));
    // The write below proves something only if this is the same memory that was made off limits by
    // the earlier Free.
    ASSERT_EQ(again, chain);
    again[511] = 4;
    m_Heap.Free(const_cast<char*>(again));
    m_Heap.Free(const_cast<char*>(otherSmall));
    m_Heap.Reset();
    EXPECT_DEATH((void)again[0], "use-after-poison");
}
#endif
} // namespace
