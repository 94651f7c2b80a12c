#pragma once
#include "Tools/Engine/Foundation/BlockAllocator.h"
#include "Tools/Engine/Foundation/Lock.h"

#include <cstdint>

class IMemoryArenas;

enum AllocatorType
{
    AllocatorType_BestFit = 0,
    AllocatorType_FirstFit = 1,
};

/// One named region cut once out of MEM1 or MEM2, serving requests from an address-ordered chain
/// of blocks with 32-byte headers and a free list, with up to 16 block allocators in front for
/// requests of 128 bytes or less. New chain memory is zeroed, freed chain memory is filled with
/// the heap's id byte; block-allocator blocks are neither. Every operation but GetStats, Lock
/// and Unlock holds the heap's recursive lock. Under the sanitizer builds, headers, free memory
/// and block-allocator items not handed out are poisoned for AddressSanitizer.
class Heap
{
public:
    enum
    {
        MAX_BLOCKALLOCATORS = 16,
        MAX_NAME = 64,
    };

    /// The start of every chain block: eight 32-bit words. Links and user data are offsets from
    /// just below the arenas' base (0 = none), so the header stays 32 bytes on a 64-bit host.
    struct Header
    {
        uint32_t m_Padding_Leading;
        uint32_t m_pPrevHeader;
        uint32_t m_pNextHeader;
        uint32_t m_pPrevFree;
        uint32_t m_pNextFree;
        uint32_t m_InUseAndSize; // in-use flag in the top bit, data bytes in the low 31
        uint32_t m_pUserData;
        uint32_t m_Padding_Trailing;
    };

    struct Stats
    {
        struct BlockAllocator
        {
            unsigned long m_BlockSize;
            unsigned int m_BlockCount;
            unsigned int m_BlockAllocCount;
            /// Chain blocks in use of exactly this size: requests the block allocator could not serve.
            unsigned int m_BlockOverflowCount;
        };
        unsigned long m_SizeUsed;
        unsigned long m_SizeFree;
        unsigned long m_PeakSizeUsed;
        unsigned int m_NumUsedBlocks;
        unsigned int m_NumFreeBlocks;
        unsigned long m_SizeLargestFreeBlock;
        int m_BlockAllocators_Count;
        BlockAllocator m_BlockAllocators[MAX_BLOCKALLOCATORS];
    };

    Heap();
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;

    /// Takes `size` bytes from bank 1 (MEM1) or 2 (MEM2) of `pArenas` (null: the console's arenas).
    /// A MEM1 heap that does not fit goes to MEM2; one too large for MEM2 asserts and stays empty.
    void Create(const char* name, unsigned int bank, unsigned long size, unsigned int alignment,
                AllocatorType allocatorType, signed char heapId, IMemoryArenas* pArenas = nullptr);
    /// `blockSize` a multiple of 8 and of the alignment, at most 128; storage comes from this heap.
    void AddBlockAllocator(unsigned int blockSize, unsigned int blockCount);

    /// Null when the heap cannot serve the request; never falls back elsewhere.
    void* Alloc(unsigned long size);
    /// A block handed out by AllocTracked: where its user data lives, and its size.
    struct TrackedBlock
    {
        uint32_t* m_pUserData;
        unsigned long m_Size;
    };
    /// Alloc that also tells where the block's user data lives, so that the block's holder can
    /// store it later (StoreUserData) without the heap's lock: until the block is freed the heap
    /// neither reads nor writes that word.
    void* AllocTracked(unsigned long size, TrackedBlock* pBlock);
    /// SetAllocUserData for a block from AllocTracked that the caller still holds; no lock.
    void StoreUserData(const TrackedBlock& block, void* pUserData) const;
    /// Null when the block cannot grow here; the old block is then untouched.
    void* Realloc(void* pMemory, unsigned long size);
    void Free(void* pMemory);
    /// Free, returning the user data the block carried (null when nothing was freed). An address
    /// inside a block frees that block; `*ppBlock` gets its start (null when nothing was freed).
    void* FreeReturningUserData(void* pMemory, void** ppBlock = nullptr);
    /// Frees everything at once, listing (and asserting on) the blocks still in use.
    void Reset();
    void Unload() {}

    unsigned long GetAllocSize(void* pMemory);
    /// The block's user data (the manager's allocation signature). It must lie in the arenas.
    void* GetAllocUserData(void* pMemory);
    /// Returns the block's size (GetAllocSize), sparing the caller a second lookup.
    unsigned long SetAllocUserData(void* pMemory, void* pUserData);

    /// The addresses IsInRange accepts: [*pFirst, *pLast], or an empty range (first above last).
    void GetRange(uintptr_t* pFirst, uintptr_t* pLast) const
    {
        *pFirst = m_pHeader ? reinterpret_cast<uintptr_t>(m_pHeader) : 1;
        *pLast = m_pHeader ? reinterpret_cast<uintptr_t>(m_pHeader) + m_UsableSize : 0;
    }
    bool IsInRange(const void* pMemory) const
    {
        uintptr_t address = reinterpret_cast<uintptr_t>(pMemory);
        uintptr_t first = reinterpret_cast<uintptr_t>(m_pHeader);
        return m_pHeader && address >= first && address <= first + m_UsableSize;
    }
    Header* GetHeader(void* pMemory) const;
    void* RoundDownToAlignment(void* pMemory) const;

    unsigned long GetSize() const { return m_Size; }
    unsigned long GetSizeUsed() const { return m_SizeUsed + (m_Size - m_UsableSize); }
    unsigned long GetSizeFree() const { return m_UsableSize - m_SizeUsed; }
    unsigned long GetSizeHeader() const { return m_HeaderSizeWithAlignment; }
    unsigned long GetPeakSizeUsed() const { return m_PeakSizeUsed; }
    unsigned int GetAlignment() const { return m_Alignment; }
    unsigned int GetBank() const { return m_Bank; }
    AllocatorType GetAllocatorType() const { return m_AllocatorType; }
    /// The caller holds the heap's lock (Lock/Unlock) around it.
    void GetStats(Stats* pStats);
    const char* GetName() const { return m_Name; }
    signed char GetHeapID() const { return m_HeapID; }

    void Lock() { m_Lock.Acquire(); }
    void Unlock() { m_Lock.Release(); }

private:
    bool ValidateAccessIntegrity(const Header* pHeader) const;
    void AddToFreeList(Header* pHeader);
    void RemoveFromFreeList(Header* pHeader);
    void TruncateExcessMemory(Header* pHeader, unsigned long sizeNeeded);
    void InvalidateMemory(Header* pHeader);
    void InvalidateHeader(Header* pHeader);
    /// One free block over the whole heap; `fill` writes the id byte over its data.
    void MakeSingleFreeBlock(bool fill);
    void AllocBlockAllocatorStorage(int activeIndex);
    int FindBlockAllocator(const void* pMemory) const;
    /// FindBlockAllocator that also gives the block's number within its allocator.
    int FindBlock(const void* pMemory, unsigned int* pBlockIndex) const;
    void UpdateBlockRanges();
    void* AllocLocked(unsigned long size, uint32_t** ppUserData, unsigned long* pBlockSize);
    uint32_t UserDataOffset(void* pUserData) const;
    void* SearchFreeList(unsigned long roundedSize);

    uint32_t ToOffset(const void* p) const;
    Header* ToHeader(uint32_t offset) const;
    void* GetData(Header* pHeader) const;
    static unsigned long GetBlockSize(const Header* pHeader);
    static bool IsInUse(const Header* pHeader);
    static void SetBlockSize(Header* pHeader, unsigned long size);
    static void SetInUse(Header* pHeader, bool inUse);

    static void* HeapBlockAllocatorAlloc(unsigned long size, void* pUser);
    static void HeapBlockAllocatorFree(void* pMemory, void* pUser);

    // Each heap on cache lines of its own: threads using different heaps share no line.
    alignas(64)::Lock m_Lock;
    unsigned long m_Size;
    unsigned long m_UsableSize;
    unsigned long m_SizeUsed;
    unsigned long m_PeakSizeUsed;
    unsigned int m_Alignment;
    AllocatorType m_AllocatorType;
    unsigned int m_Bank;
    unsigned long m_HeaderSizeWithAlignment;
    Header* m_pHeader;
    Header* m_pFreeList;
    signed char m_HeapID;
    char m_Name[MAX_NAME];
    BlockAllocator m_BlockAllocators_Available[MAX_BLOCKALLOCATORS];
    int m_BlockAllocators_NumActive;
    BlockAllocator* m_BlockAllocators_Active[MAX_BLOCKALLOCATORS];
    /// One 32-bit user-data word per block, indexed like the available entries.
    uint32_t* m_BlockAllocators_UserData[MAX_BLOCKALLOCATORS];
    /// The handed-out blocks of each allocator with storage, in one small table so that finding
    /// a block's allocator reads no allocator; [m_BlockRanges_Lo, m_BlockRanges_Hi) spans them all.
    struct BlockRange
    {
        uintptr_t m_First;
        uintptr_t m_Size;
        int m_Index;
    };
    BlockRange m_BlockRanges[MAX_BLOCKALLOCATORS];
    int m_BlockRanges_Count;
    uintptr_t m_BlockRanges_Lo;
    uintptr_t m_BlockRanges_Hi;
    uintptr_t m_OffsetBase;
    void* m_HeapHandle;
    void* m_pStart;
    void* m_pEnd;
};
