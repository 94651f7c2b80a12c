#pragma once
// Stand-in for the console's heap library: the expanded heap over a caller's
// memory range and the allocator interface the SDK libraries take.
//
// The heap keeps its own record at the start of the range and a header in
// front of every block; the range must stay valid while the heap is in use.
// Every heap call takes the heap's own lock, so a heap may be shared between
// threads.
#include "Platform/Console/Types.h"

struct MEMiHeapHead;
typedef MEMiHeapHead* MEMHeapHandle;

#define MEM_HEAP_INVALID_HANDLE ((MEMHeapHandle)0)

/// Bytes of the heap's header in front of every block (and of every free range).
enum
{
    MEM_EXPHEAP_BLOCK_HEADER_SIZE = 32,
};

/// Makes an expanded heap over [start, start + size). Returns MEM_HEAP_INVALID_HANDLE when start
/// is null or the range cannot hold the heap's record and one smallest block.
MEMHeapHandle MEMCreateExpHeap(void* start, u32 size);
/// A block of at least `size` bytes whose address is a multiple of `alignment` (a power of two;
/// 4 is the smallest honoured, blocks are 8-aligned at least), taken first-fit from the lowest
/// address. Null when the heap has no such block or the arguments are bad.
void* MEMAllocFromExpHeapEx(MEMHeapHandle heap, u32 size, int alignment);
/// Gives a block back; neighbouring free ranges merge. Null is ignored; a pointer that is not a
/// live block of this heap is reported on stderr and ignored.
void MEMFreeToExpHeap(MEMHeapHandle heap, void* block);
/// Bytes usable by blocks over all free ranges (their headers not counted).
u32 MEMGetTotalFreeSizeForExpHeap(MEMHeapHandle heap);

struct MEMAllocator;
typedef void* (*MEMFuncAllocatorAlloc)(MEMAllocator* allocator, u32 size);
typedef void (*MEMFuncAllocatorFree)(MEMAllocator* allocator, void* block);

struct MEMAllocatorFunc
{
    MEMFuncAllocatorAlloc m_pAlloc;
    MEMFuncAllocatorFree m_pFree;
};

/// A heap seen through two functions; set up by one of the MEMInitAllocatorFor... calls.
struct MEMAllocator
{
    const MEMAllocatorFunc* m_pFunc;
    void* m_pHeap;
    u32 m_HeapParam1; // expanded heap: the alignment
    u32 m_HeapParam2;
};

/// Makes `allocator` allocate from the expanded heap with the given alignment.
void MEMInitAllocatorForExpHeap(MEMAllocator* allocator, MEMHeapHandle heap, int alignment);
void* MEMAllocFromAllocator(MEMAllocator* allocator, u32 size);
void MEMFreeToAllocator(MEMAllocator* allocator, void* block);
