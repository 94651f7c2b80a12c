/*
 * A first-fit heap that lives wholly in the memory its caller supplies: a heap record, then block
 * ranges, each led by a header. Free blocks form a list sorted by address. Allocation cuts a block
 * out of the first range that fits, and freeing reads the block's header to recover its whole
 * range and merges it with free neighbours. The heap's mutex covers each walk or change of the
 * list. The allocator functions at the end reach the same heap through a function table.
 */
#include "Platform/Console/MEM.h"

#include <cstdio>
#include <pthread.h>

namespace
{
constexpr u32 kHeapMagic = 0x45585048; // "EXPH"
constexpr u32 kFreeMagic = 0x46524545; // "FREE"
constexpr u32 kUsedMagic = 0x55534544; // "USED"

// Block sizes and addresses move in steps of 8 so every header is aligned for its pointers.
constexpr uintptr_t kGrain = 8;

struct BlockHead
{
    u32 m_Magic;
    // Less than kMinRange, since a larger gap becomes a free block of its own.
    u32 m_Pad;  // used blocks: bytes of the block's range in front of this header (alignment gap)
    u64 m_Size; // bytes after this header that belong to the block
    BlockHead* m_pPrev;
    BlockHead* m_pNext;
};
static_assert(sizeof(BlockHead) == MEM_EXPHEAP_BLOCK_HEADER_SIZE, "block header size");

constexpr uintptr_t kHeaderSize = sizeof(BlockHead);
// The smallest range worth keeping as a free block: a header and one grain.
constexpr uintptr_t kMinRange = kHeaderSize + kGrain;

uintptr_t AlignUp(uintptr_t value, uintptr_t alignment)
{
    // Works only for a power-of-two alignment: 13 to 8 gives (13 + 7) with the low three bits
    // cleared, 16.
    return (value + alignment - 1) & ~(alignment - 1);
}

uintptr_t Address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

uintptr_t EndOf(const BlockHead* block)
{
    return Address(block) + kHeaderSize + block->m_Size;
}
} // namespace

struct MEMiHeapHead
{
    u32 m_Magic;
    pthread_mutex_t m_Lock;
    uintptr_t m_FirstBlock; // where block ranges start
    uintptr_t m_End;
    // Sorting lets InsertFree find both neighbours of a range in one walk.
    BlockHead* m_pFree; // sorted by address, never two adjacent
};

namespace
{
bool IsHeap(MEMHeapHandle heap)
{
    // Reads through any non-null handle, so the handle must point to readable memory.
    return heap && heap->m_Magic == kHeapMagic;
}

class HeapLock
{
public:
    explicit HeapLock(MEMHeapHandle heap) : m_pHeap(heap) { pthread_mutex_lock(&m_pHeap->m_Lock); }
    ~HeapLock() { pthread_mutex_unlock(&m_pHeap->m_Lock); }
    HeapLock(const HeapLock&) = delete;
    HeapLock& operator=(const HeapLock&) = delete;

private:
    MEMHeapHandle m_pHeap;
};

BlockHead* MakeFree(uintptr_t start, uintptr_t end)
{
    BlockHead* block = reinterpret_cast<BlockHead*>(start);
    block->m_Magic = kFreeMagic;
    block->m_Pad = 0;
    block->m_Size = end - start - kHeaderSize;
    block->m_pPrev = nullptr;
    block->m_pNext = nullptr;
    return block;
}

// Links `block` after `prev` (at the head when prev is null).
void LinkAfter(MEMHeapHandle heap, BlockHead* prev, BlockHead* block)
{
    BlockHead* next = prev ? prev->m_pNext : heap->m_pFree;
    block->m_pPrev = prev;
    block->m_pNext = next;
    if (prev)
        prev->m_pNext = block;
    else
        heap->m_pFree = block;
    if (next)
        next->m_pPrev = block;
}

void Unlink(MEMHeapHandle heap, BlockHead* block)
{
    if (block->m_pPrev)
        block->m_pPrev->m_pNext = block->m_pNext;
    else
        heap->m_pFree = block->m_pNext;
    if (block->m_pNext)
        block->m_pNext->m_pPrev = block->m_pPrev;
}

// Returns [start, end) to the free list, merging it with the free ranges it touches.
void InsertFree(MEMHeapHandle heap, uintptr_t start, uintptr_t end)
{
    // Stops with `prev` and `next` as the free blocks on either side of the range, either of them
    // null at an end of the list.
    BlockHead* prev = nullptr;
    BlockHead* next = heap->m_pFree;
    while (next && Address(next) < start)
    {
        prev = next;
        next = next->m_pNext;
    }
    BlockHead* block;
    if (prev && EndOf(prev) == start)
    {
        block = prev;
        block->m_Size += end - start;
    }
    else
    {
        block = MakeFree(start, end);
        LinkAfter(heap, prev, block);
    }
    // Runs after the merge with `prev`, so a range that fills the gap between two free blocks
    // joins all three into one. The header of `next` becomes ordinary free space, hence
    // kHeaderSize in the sum.
    if (next && EndOf(block) == Address(next))
    {
        block->m_Size += kHeaderSize + next->m_Size;
        Unlink(heap, next);
        next->m_Magic = 0;
    }
}
} // namespace

MEMHeapHandle MEMCreateExpHeap(void* start, u32 size)
{
    if (!start)
        return MEM_HEAP_INVALID_HANDLE;
    uintptr_t begin = Address(start);
    // The end is rounded down and the record's start up, so the heap never reaches outside the
    // caller's range.
    uintptr_t end = (begin + size) & ~(kGrain - 1);
    uintptr_t record = AlignUp(begin, alignof(MEMiHeapHead));
    // The first block starts on 32 bytes so that 32-aligned blocks need no gap.
    uintptr_t first = AlignUp(record + sizeof(MEMiHeapHead), kHeaderSize);
    // The order matters: `first > end` must be ruled out before the unsigned subtraction, which
    // would otherwise wrap to a huge size.
    if (end < begin || first > end || end - first < kMinRange)
        return MEM_HEAP_INVALID_HANDLE;

    MEMiHeapHead* heap = reinterpret_cast<MEMiHeapHead*>(record);
    pthread_mutex_init(&heap->m_Lock, nullptr);
    heap->m_FirstBlock = first;
    heap->m_End = end;
    heap->m_pFree = MakeFree(first, end);
    heap->m_Magic = kHeapMagic;
    return heap;
}

void* MEMAllocFromExpHeapEx(MEMHeapHandle heap, u32 size, int alignment)
{
    if (!IsHeap(heap) || alignment < 4 || (alignment & (alignment - 1)) != 0)
        return nullptr;
    uintptr_t align = static_cast<uintptr_t>(alignment) < kGrain ? kGrain : static_cast<uintptr_t>(alignment);
    // A request for 0 bytes still gets one grain, so it has an address of its own; 20 bytes become
    // 24.
    uintptr_t need = AlignUp(size == 0 ? 1 : static_cast<uintptr_t>(size), kGrain);

    HeapLock lock(heap);
    for (BlockHead* block = heap->m_pFree; block; block = block->m_pNext)
    {
        uintptr_t start = Address(block);
        uintptr_t end = EndOf(block);
        // With a free block at 0x1000 and alignment 64, the payload lands at 0x1040 and its header
        // at 0x1020. The gap of 32 bytes is below kMinRange (40) and goes into m_Pad. With
        // alignment 128 the header is at 0x1060, and the 96-byte gap stays a free block with 64
        // usable bytes.
        uintptr_t payload = AlignUp(start + kHeaderSize, align);
        if (payload > end || end - payload < need)
            continue;

        uintptr_t head = payload - kHeaderSize;
        uintptr_t pad = head - start;
        uintptr_t tail = payload + need;
        BlockHead* prev;
        if (pad >= kMinRange)
        {
            // A large alignment gap stays free on its own.
            block->m_Size = pad - kHeaderSize;
            prev = block;
            pad = 0;
        }
        else
        {
            // Taken before Unlink, so that the tail can go into the list at the place this block
            // leaves.
            prev = block->m_pPrev;
            Unlink(heap, block);
            block->m_Magic = 0;
        }
        // A leftover too small for a free block, such as 24 bytes, goes to the caller's block. Its
        // m_Size may therefore exceed the request, and the free gets the extra bytes back.
        if (end - tail >= kMinRange)
            LinkAfter(heap, prev, MakeFree(tail, end));
        else
            tail = end;

        BlockHead* used = reinterpret_cast<BlockHead*>(head);
        used->m_Magic = kUsedMagic;
        used->m_Pad = static_cast<u32>(pad);
        used->m_Size = tail - payload;
        used->m_pPrev = nullptr;
        used->m_pNext = nullptr;
        return reinterpret_cast<void*>(payload);
    }
    return nullptr;
}

void MEMFreeToExpHeap(MEMHeapHandle heap, void* block)
{
    if (!block || !IsHeap(heap))
        return;
    HeapLock lock(heap);
    uintptr_t payload = Address(block);
    // Only a pointer whose header lies inside the heap is read at all.
    bool inside = payload % kGrain == 0 && payload >= heap->m_FirstBlock + kHeaderSize && payload < heap->m_End;
    BlockHead* used = inside ? reinterpret_cast<BlockHead*>(payload - kHeaderSize) : nullptr;
    // The size and gap stored in the header must also stay within the heap, as the range returned
    // to the list is computed from them.
    if (!used || used->m_Magic != kUsedMagic || used->m_Size > heap->m_End - payload ||
        used->m_Pad > payload - kHeaderSize - heap->m_FirstBlock)
    {
        std::fprintf(stderr, "MEMFreeToExpHeap: %p is not a block of heap %p\n", block, static_cast<void*>(heap));
        return;
    }
    // Starts at the alignment gap, so those bytes become free again too.
    uintptr_t start = Address(used) - used->m_Pad;
    uintptr_t end = payload + used->m_Size;
    // A second free of the same pointer then fails the check above, as long as the range has not
    // been handed out again.
    used->m_Magic = 0;
    InsertFree(heap, start, end);
}

u32 MEMGetTotalFreeSizeForExpHeap(MEMHeapHandle heap)
{
    if (!IsHeap(heap))
        return 0;
    HeapLock lock(heap);
    // Headers are not counted, and the sum may be spread over several blocks, so one allocation of
    // this size can fail.
    u64 total = 0;
    for (BlockHead* block = heap->m_pFree; block; block = block->m_pNext)
        total += block->m_Size;
    return static_cast<u32>(total);
}

namespace
{
void* AllocForExpHeap(MEMAllocator* allocator, u32 size)
{
    return MEMAllocFromExpHeapEx(static_cast<MEMHeapHandle>(allocator->m_pHeap), size,
                                 static_cast<int>(allocator->m_HeapParam1));
}

void FreeForExpHeap(MEMAllocator* allocator, void* block)
{
    MEMFreeToExpHeap(static_cast<MEMHeapHandle>(allocator->m_pHeap), block);
}

const MEMAllocatorFunc s_ExpHeapFuncs = {AllocForExpHeap, FreeForExpHeap};
} // namespace

void MEMInitAllocatorForExpHeap(MEMAllocator* allocator, MEMHeapHandle heap, int alignment)
{
    allocator->m_pFunc = &s_ExpHeapFuncs;
    allocator->m_pHeap = heap;
    // Holds the alignment that AllocForExpHeap passes on with each request; an invalid one shows
    // up only there, as null.
    allocator->m_HeapParam1 = static_cast<u32>(alignment);
    allocator->m_HeapParam2 = 0;
}

void* MEMAllocFromAllocator(MEMAllocator* allocator, u32 size)
{
    if (!allocator || !allocator->m_pFunc)
        return nullptr;
    return allocator->m_pFunc->m_pAlloc(allocator, size);
}

void MEMFreeToAllocator(MEMAllocator* allocator, void* block)
{
    if (!allocator || !allocator->m_pFunc)
        return;
    allocator->m_pFunc->m_pFree(allocator, block);
}
