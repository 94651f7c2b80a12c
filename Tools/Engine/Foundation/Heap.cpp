/*
 * Manages one region of memory taken from a bank as a chain of blocks, with optional fixed-size
 * block allocators in front of it for requests of up to 128 bytes. Blocks are linked in address
 * order, and the free ones also in a free list; AddToFreeList joins free neighbours and
 * TruncateExcessMemory splits large blocks. Links and user data are 32-bit offsets from
 * m_OffsetBase. Create must run first, then AddBlockAllocator. Methods that hold m_Lock call
 * others that take it again, so the lock must be re-entrant.
 */
#include "Tools/Engine/Foundation/Heap.h"

#include "Tools/Engine/Foundation/MemoryArenas.h"
#include "Tools/Engine/Foundation/MemoryAssert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Status.h"

#include <algorithm>
#include <cstring>

#if defined(VQ_HEAP_POISONING)
#include <sanitizer/asan_interface.h>
#endif

namespace
{
constexpr uint32_t kGuard = 0xDEADDEAD;
constexpr uint32_t kInUseBit = 0x80000000u;
constexpr unsigned long kMaxBlockSize = 0x7FFFFFFFul;
// A block-allocator user-data word of a block that is not handed out: never a valid offset,
// since the arenas span less than 4 GiB. Lets a double free of a small block be caught.
constexpr uint32_t kFreeBlockMark = 0xFFFFFFFFu;
// Offsets are taken from this far below the arenas' base, so 0 never names an arena address.
constexpr uintptr_t kOffsetBias = 32;

// The mask works only for a power of two: with 32, 33 becomes 64, 64 stays and 0 stays 0. A value
// near the type's maximum would wrap, so AllocLocked and Realloc bound the size first.
unsigned long RoundUp(unsigned long value, unsigned long alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

// Under the sanitizer builds the heap tells AddressSanitizer which of its memory no caller may
// touch: block headers, free chain memory and the block-allocator items not handed out. This
// file itself is built without address checks, since it reads and writes that memory.
void Poison(const void* pMemory, unsigned long size)
{
#if defined(VQ_HEAP_POISONING)
    __asan_poison_memory_region(pMemory, size);
#else
    (void)pMemory;
    (void)size;
#endif
}

void Unpoison(const void* pMemory, unsigned long size)
{
#if defined(VQ_HEAP_POISONING)
    __asan_unpoison_memory_region(pMemory, size);
#else
    (void)pMemory;
    (void)size;
#endif
}

} // namespace

Heap::Heap()
    : m_Size(0), m_UsableSize(0), m_SizeUsed(0), m_PeakSizeUsed(0), m_Alignment(8),
      m_AllocatorType(AllocatorType_FirstFit), m_Bank(0), m_HeaderSizeWithAlignment(sizeof(Header)), m_pHeader(nullptr),
      m_pFreeList(nullptr), m_HeapID(0), m_Name(), m_BlockAllocators_NumActive(0), m_BlockAllocators_Active(),
      m_BlockAllocators_UserData(), m_BlockRanges(), m_BlockRanges_Count(0), m_BlockRanges_Lo(0), m_BlockRanges_Hi(0),
      m_OffsetBase(0), m_HeapHandle(nullptr), m_pStart(nullptr), m_pEnd(nullptr)
{
    static_assert(sizeof(Header) == 32, "the block header is 32 bytes on every platform");
}

// Null maps to 0 and the arena base to 32, so 0 is free to mean "no block". The result is right
// only for addresses less than 4 GiB above m_OffsetBase.
uint32_t Heap::ToOffset(const void* p) const
{
    return p ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) - m_OffsetBase) : 0;
}

Heap::Header* Heap::ToHeader(uint32_t offset) const
{
    return offset ? reinterpret_cast<Header*>(m_OffsetBase + offset) : nullptr;
}

void* Heap::GetData(Header* pHeader) const
{
    return reinterpret_cast<char*>(pHeader) + m_HeaderSizeWithAlignment;
}

unsigned long Heap::GetBlockSize(const Header* pHeader)
{
    return pHeader->m_InUseAndSize & ~kInUseBit;
}

bool Heap::IsInUse(const Header* pHeader)
{
    return (pHeader->m_InUseAndSize & kInUseBit) != 0;
}

void Heap::SetBlockSize(Header* pHeader, unsigned long size)
{
    pHeader->m_InUseAndSize = (pHeader->m_InUseAndSize & kInUseBit) | static_cast<uint32_t>(size);
}

void Heap::SetInUse(Header* pHeader, bool inUse)
{
    pHeader->m_InUseAndSize = (pHeader->m_InUseAndSize & ~kInUseBit) | (inUse ? kInUseBit : 0);
}

// Takes the region by raising the low end of a bank's arena, so a heap created later starts above
// it. When no bank has room the heap still exists, but without a header or a free block.
void Heap::Create(const char* name, unsigned int bank, unsigned long size, unsigned int alignment,
                  AllocatorType allocatorType, signed char heapId, IMemoryArenas* pArenas)
{
    ScopeLock lock(m_Lock);
    IMemoryArenas& arenas = pArenas ? *pArenas : OSMemoryArenas::Instance();
    // Set before the first header is written, since ToOffset and ToHeader depend on it; changing
    // it later would make all stored links wrong.
    m_OffsetBase = arenas.GetBase() - kOffsetBias;
    std::strncpy(m_Name, name ? name : "", MAX_NAME - 1);
    m_Name[MAX_NAME - 1] = 0;
    VQASSERT(alignment != 0 && (alignment & (alignment - 1)) == 0, "Heap %s: alignment %u is not a power of two",
             m_Name, alignment);
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        alignment = 32;
    m_Alignment = alignment;
    m_AllocatorType = allocatorType;
    m_Size = size;
    m_HeapID = heapId;

    char* pRegion = nullptr;
    VQASSERT(bank == 1 || bank == 2, "Heap %s: bank %u is neither 1 (MEM1) nor 2 (MEM2)", m_Name, bank);
    if (bank == 1)
    {
        char* lo = static_cast<char*>(arenas.GetArenaLo(1));
        unsigned long left = static_cast<unsigned long>(static_cast<char*>(arenas.GetArenaHi(1)) - lo);
        if (size <= left)
        {
            pRegion = lo;
            arenas.SetArenaLo(1, lo + size);
        }
        else
        {
            StatusPrintf(SU_Engine, SI_Error, "Heap %s has to default to Bank 2, needs an extra: %d Bytes\n", m_Name,
                         static_cast<int>(size - left));
            bank = 2;
        }
    }
    if (bank == 2)
    {
        char* lo = static_cast<char*>(arenas.GetArenaLo(2));
        unsigned long maxSize = static_cast<unsigned long>(static_cast<char*>(arenas.GetArenaHi(2)) - lo);
        VQASSERT_ALWAYS(m_Size <= maxSize, "Heap %s cannot be allocated, requested size: %u, max size: %u", m_Name,
                        static_cast<unsigned int>(m_Size), static_cast<unsigned int>(maxSize));
        if (m_Size <= maxSize)
        {
            pRegion = lo;
            arenas.SetArenaLo(2, lo + size);
        }
    }
    if (!pRegion)
        m_Size = 0; // nothing taken: the heap stays empty and every request fails
    m_Bank = pRegion ? bank : 0;

    // The header takes a multiple of the alignment so the data behind it is aligned too: with
    // alignment 8 or 32 it takes 32 bytes, with 64 it takes 64.
    m_HeaderSizeWithAlignment = RoundUp(sizeof(Header), m_Alignment);
    m_pHeader = nullptr;
    m_UsableSize = 0;
    if (pRegion)
    {
        uintptr_t start = reinterpret_cast<uintptr_t>(pRegion);
        uintptr_t first = RoundUp(start, m_Alignment);
        unsigned long lead = static_cast<unsigned long>(first - start);
        if (m_Size > lead)
        {
            // The header's 31-bit size field bounds one block; anything beyond stays unused.
            unsigned long usable = std::min(m_Size - lead, kMaxBlockSize + 1 - m_Alignment);
            // Rounding down keeps block sizes multiples of the alignment. With alignment 32 the
            // cap above is 0x7FFFFFE0, which still fits in 31 bits.
            usable &= ~static_cast<unsigned long>(m_Alignment - 1);
            // An area too small for one header describes no block at all.
            if (usable >= m_HeaderSizeWithAlignment)
            {
                m_pHeader = reinterpret_cast<Header*>(first);
                m_UsableSize = usable;
            }
        }
    }
    StatusPrintf(SU_Engine, SI_CriticalInfo, "Memory:  Creating %d bytes (%d kb) for %s heap [%s][Bank %d][ID %d]\n",
                 static_cast<int>(m_Size), static_cast<int>(m_Size / 1024), m_Name,
                 m_AllocatorType == AllocatorType_BestFit ? "BestFit" : "FirstFit", static_cast<int>(m_Bank),
                 static_cast<int>(m_HeapID));
#if defined(_OPTIMIZED)
    // The optimised build leaves a new heap's memory as the bank hands it over, which saves a pass
    // over both banks at start-up: the id byte only shows a debugger memory nobody has allocated yet,
    // every block is still zero-filled when handed out and id-filled when given back.
    MakeSingleFreeBlock(false);
#else
    MakeSingleFreeBlock(true);
#endif
    m_BlockAllocators_NumActive = 0;
    UpdateBlockRanges();
}

void Heap::MakeSingleFreeBlock(bool fill)
{
    m_SizeUsed = 0;
    m_PeakSizeUsed = 0;
    m_pFreeList = nullptr;
    if (!m_pHeader)
        return;
    Unpoison(m_pHeader, m_UsableSize);
    Header* pHeader = m_pHeader;
    pHeader->m_Padding_Leading = kGuard;
    pHeader->m_pPrevHeader = 0;
    pHeader->m_pNextHeader = 0;
    pHeader->m_pPrevFree = 0;
    pHeader->m_pNextFree = 0;
    // The size excludes the header, and being below 2 GiB it leaves the in-use bit clear. An area
    // of exactly one header gives a free block of size 0.
    pHeader->m_InUseAndSize = static_cast<uint32_t>(m_UsableSize - m_HeaderSizeWithAlignment);
    pHeader->m_pUserData = 0;
    pHeader->m_Padding_Trailing = kGuard;
    if (fill)
        InvalidateMemory(pHeader);
    else
        Poison(GetData(pHeader), GetBlockSize(pHeader));
    Poison(pHeader, m_HeaderSizeWithAlignment);
    m_pFreeList = pHeader;
}

// Puts a pool of fixed-size blocks in front of the chain. Sizes must be multiples of both 8 and
// the alignment, up to 128: a heap aligned to 32 can have 32, 64, 96 and 128.
void Heap::AddBlockAllocator(unsigned int blockSize, unsigned int blockCount)
{
    ScopeLock lock(m_Lock);
    VQASSERT(m_BlockAllocators_NumActive < MAX_BLOCKALLOCATORS, "Too many BlockAllocators already created.");
    VQASSERT(blockSize % 8 == 0 && blockSize > 0 && blockSize <= 128,
             "Invalid blockSize specified for BlockAllocator.");
    VQASSERT(m_Alignment % 8 == 0, "BlockAllocators only work on heaps that are 8-byte aligned or greater.");
    VQASSERT(blockSize % m_Alignment == 0, "BlockAllocators must be created in a multiple of the Heap's alignment.");
    if (m_BlockAllocators_NumActive >= MAX_BLOCKALLOCATORS || blockSize % 8 != 0 || blockSize == 0 || blockSize > 128 ||
        m_Alignment % 8 != 0 || blockSize % m_Alignment != 0)
        return;
    int index = static_cast<int>(blockSize / 8) - 1;
    BlockAllocator& allocator = m_BlockAllocators_Available[index];
    for (int i = 0; i < m_BlockAllocators_NumActive; ++i)
    {
        VQASSERT(m_BlockAllocators_Active[i] != &allocator, "Heap %s already has a BlockAllocator of size %u", m_Name,
                 blockSize);
        if (m_BlockAllocators_Active[i] == &allocator)
            return;
    }
    allocator.Initialize(blockSize, blockCount, m_Alignment);
    // Listed before its storage is made, because UpdateBlockRanges, called at the end of that
    // step, looks only at listed allocators.
    m_BlockAllocators_Active[m_BlockAllocators_NumActive++] = &allocator;
    AllocBlockAllocatorStorage(index);
}

// Gets two pieces of memory for one allocator: the blocks themselves and one 32-bit user-data word
// per block. 100 blocks in a heap aligned to 32 need 400 bytes of words, rounded to 416.
void Heap::AllocBlockAllocatorStorage(int index)
{
    BlockAllocator& allocator = m_BlockAllocators_Available[index];
    allocator.AllocBlockData(&Heap::HeapBlockAllocatorAlloc, this);
    m_BlockAllocators_UserData[index] = nullptr;
    if (allocator.HasStorage())
    {
        unsigned int count = allocator.GetBlockCount();
        // From the chain: a block allocator could be asked before its own words exist.
        uint32_t* pUserData = static_cast<uint32_t*>(
            SearchFreeList(RoundUp(static_cast<unsigned long>(count) * sizeof(uint32_t), m_Alignment)));
        if (!pUserData)
        {
            // Without its user-data words the allocator could not track its blocks: the chain
            // serves that size instead.
            allocator.FreeBlockData(&Heap::HeapBlockAllocatorFree, this);
            UpdateBlockRanges();
            return;
        }
        std::fill(pUserData, pUserData + count, kFreeBlockMark);
        m_BlockAllocators_UserData[index] = pUserData;
        const char* pFirst = allocator.GetFirstBlock();
        Poison(pFirst - allocator.GetBlockSize(),
               static_cast<unsigned long>(allocator.GetBlocksEnd() - pFirst) + allocator.GetBlockSize());
    }
    UpdateBlockRanges();
}

// Rebuilds the address table that FindBlock searches, and must run after any change to an
// allocator's storage or words. An allocator missing either is left out, so its addresses count as
// chain memory. With no ranges, the bounds of UINTPTR_MAX and 0 reject every address.
void Heap::UpdateBlockRanges()
{
    m_BlockRanges_Count = 0;
    m_BlockRanges_Lo = UINTPTR_MAX;
    m_BlockRanges_Hi = 0;
    for (int i = 0; i < m_BlockAllocators_NumActive; ++i)
    {
        const BlockAllocator* pAllocator = m_BlockAllocators_Active[i];
        int index = static_cast<int>(pAllocator->GetBlockSize() / 8) - 1;
        if (!pAllocator->HasStorage() || !m_BlockAllocators_UserData[index])
            continue;
        BlockRange& range = m_BlockRanges[m_BlockRanges_Count++];
        range.m_First = reinterpret_cast<uintptr_t>(pAllocator->GetFirstBlock());
        range.m_Size = reinterpret_cast<uintptr_t>(pAllocator->GetBlocksEnd()) - range.m_First;
        range.m_Index = index;
        m_BlockRanges_Lo = std::min(m_BlockRanges_Lo, range.m_First);
        m_BlockRanges_Hi = std::max(m_BlockRanges_Hi, range.m_First + range.m_Size);
    }
    std::sort(m_BlockRanges, m_BlockRanges + m_BlockRanges_Count,
              [](const BlockRange& a, const BlockRange& b) { return a.m_First < b.m_First; });
}

void* Heap::HeapBlockAllocatorAlloc(unsigned long size, void* pUser)
{
    return static_cast<Heap*>(pUser)->Alloc(size);
}

void Heap::HeapBlockAllocatorFree(void* pMemory, void* pUser)
{
    static_cast<Heap*>(pUser)->Free(pMemory);
}

int Heap::FindBlockAllocator(const void* pMemory) const
{
    unsigned int blockIndex;
    return FindBlock(pMemory, &blockIndex);
}

// Returns the slot of the allocator that owns the address and sets the block's index in it, or
// returns -1 for an address outside their blocks. With ranges starting at 1000 and 5000, address
// 5100 passes two starts, so the candidate goes from -1 to 1 and the offset is 100.
int Heap::FindBlock(const void* pMemory, unsigned int* pBlockIndex) const
{
    uintptr_t address = reinterpret_cast<uintptr_t>(pMemory);
    if (address < m_BlockRanges_Lo || address >= m_BlockRanges_Hi)
        return -1;
    // The ranges are sorted by address: counting the starts at or below the address picks the
    // only candidate without a branch (which allocator a freed block belongs to is as random as
    // the sizes asked for).
    int candidate = -1;
    for (int i = 0; i < m_BlockRanges_Count; ++i)
        candidate += address >= m_BlockRanges[i].m_First;
    if (candidate < 0)
        return -1;
    const BlockRange& range = m_BlockRanges[candidate];
    uintptr_t offset = address - range.m_First;
    if (offset >= range.m_Size)
        return -1;
    *pBlockIndex = m_BlockAllocators_Available[range.m_Index].GetBlockIndexFromOffset(offset);
    return range.m_Index;
}

void* Heap::Alloc(unsigned long size)
{
    ScopeLock lock(m_Lock);
    uint32_t* pUserData;
    unsigned long blockSize;
    return AllocLocked(size, &pUserData, &blockSize);
}

// Also reports where the block's user-data word lies, so StoreUserData can fill it later without
// looking the block up again. The record is left untouched when the allocation fails.
void* Heap::AllocTracked(unsigned long size, TrackedBlock* pBlock)
{
    ScopeLock lock(m_Lock);
    return AllocLocked(size, &pBlock->m_pUserData, &pBlock->m_Size);
}

void Heap::StoreUserData(const TrackedBlock& block, void* pUserData) const
{
    // Here rather than inline: a chain block's word lies in its header, which the sanitizer
    // builds keep poisoned for every file but this one.
    *block.m_pUserData = UserDataOffset(pUserData);
}

// The caller must hold m_Lock. Small requests try the allocator for their rounded size and fall
// back to the chain when it has no block to give; larger ones go straight to the chain. On failure
// the two outputs are not written.
void* Heap::AllocLocked(unsigned long size, uint32_t** ppUserData, unsigned long* pBlockSize)
{
    if (size > kMaxBlockSize)
        return nullptr;
    // A request for 0 bytes stays 0, skips the allocators and gets a chain block of its own.
    unsigned long rounded = RoundUp(size, m_Alignment);
    if (rounded >= 1 && rounded <= 128)
    {
        int index = static_cast<int>(rounded / 8) - 1;
        BlockAllocator& allocator = m_BlockAllocators_Available[index];
        unsigned int blockIndex;
        if (void* pBlock = allocator.AllocBlock(&blockIndex))
        {
            // Clearing the word removes the free mark; without that, freeing the block would be
            // refused as a double free.
            uint32_t* pWord = &m_BlockAllocators_UserData[index][blockIndex];
            *pWord = 0;
            *ppUserData = pWord;
            *pBlockSize = allocator.GetBlockSize();
            Unpoison(pBlock, allocator.GetBlockSize());
            return pBlock;
        }
    }
    void* pMemory = SearchFreeList(rounded);
    if (pMemory)
    {
        Header* pHeader = GetHeader(pMemory);
        *ppUserData = &pHeader->m_pUserData;
        *pBlockSize = GetBlockSize(pHeader);
    }
    return pMemory;
}

// Takes a block from the chain; rounded must already be a multiple of the alignment. First fit
// takes the first block large enough in list order, which is not address order. Best fit walks the
// whole list unless it meets an exact match: for 64 bytes and free blocks of 256, 96 and 128 it
// takes the 96.
void* Heap::SearchFreeList(unsigned long rounded)
{
    Header* pFound = nullptr;
    if (m_AllocatorType == AllocatorType_BestFit)
    {
        unsigned long foundSize = 0;
        for (Header* pHeader = m_pFreeList; pHeader; pHeader = ToHeader(pHeader->m_pNextFree))
        {
            unsigned long blockSize = GetBlockSize(pHeader);
            if (blockSize < rounded)
                continue;
            if (!pFound || blockSize < foundSize)
            {
                pFound = pHeader;
                foundSize = blockSize;
                if (blockSize == rounded)
                    break;
            }
        }
    }
    else
    {
        for (Header* pHeader = m_pFreeList; pHeader; pHeader = ToHeader(pHeader->m_pNextFree))
        {
            if (GetBlockSize(pHeader) >= rounded)
            {
                pFound = pHeader;
                break;
            }
        }
    }
    if (!pFound)
        return nullptr;

    // The order matters. Removal puts guard values in the free links, which a block in use must
    // have. The in-use bit is set before the split, as AddToFreeList would otherwise merge the
    // split-off rest straight back into this block.
    RemoveFromFreeList(pFound);
    SetInUse(pFound, true);
    TruncateExcessMemory(pFound, rounded);
    // Read again after the split: it equals rounded, or is up to one header size more when the
    // rest was too small to split.
    unsigned long blockSize = GetBlockSize(pFound);
    m_SizeUsed += blockSize + m_HeaderSizeWithAlignment;
    m_PeakSizeUsed = std::max(m_PeakSizeUsed, m_SizeUsed);
    void* pMemory = GetData(pFound);
    Unpoison(pMemory, blockSize);
    // Freed memory is filled with the heap id, so the whole block is cleared, including any slack
    // beyond the request.
    std::memset(pMemory, 0, blockSize);
    VQASSERT(0 == ((size_t)pMemory % m_Alignment), "Invalid alignment being allocated by Heap %s", m_Name);
    return pMemory;
}

void Heap::RemoveFromFreeList(Header* pHeader)
{
    Header* pPrev = ToHeader(pHeader->m_pPrevFree);
    Header* pNext = ToHeader(pHeader->m_pNextFree);
    if (pPrev)
        pPrev->m_pNextFree = pHeader->m_pNextFree;
    else
        m_pFreeList = pNext;
    if (pNext)
        pNext->m_pPrevFree = pHeader->m_pPrevFree;
    pHeader->m_pPrevFree = kGuard;
    pHeader->m_pNextFree = kGuard;
}

// Gives a block back to the free list and merges it with free neighbours. Its in-use bit must
// already be clear and its physical links valid. As freed and split-off blocks both come through
// here, two neighbours do not stay free side by side, so one check on each side is enough. With
// 32-byte headers, a 32-byte block between free blocks of 64 and 96 gives 64 + 32 + 32 = 128, then
// 128 + 32 + 96 = 256.
void Heap::AddToFreeList(Header* pHeader)
{
    Header* pBlock = pHeader;
    Header* pPrevPhysical = ToHeader(pBlock->m_pPrevHeader);
    if (m_pFreeList && pPrevPhysical && !IsInUse(pPrevPhysical))
    {
        // Absorbed into the preceding free block, which keeps its place in the free list.
        SetBlockSize(pPrevPhysical, GetBlockSize(pPrevPhysical) + m_HeaderSizeWithAlignment + GetBlockSize(pBlock));
        pPrevPhysical->m_pNextHeader = pBlock->m_pNextHeader;
        if (Header* pNext = ToHeader(pBlock->m_pNextHeader))
            pNext->m_pPrevHeader = ToOffset(pPrevPhysical);
        // Wipes the guards of a header that is now inside another block. A word of one repeated
        // byte never equals kGuard, so a stale pointer to the old block fails
        // ValidateAccessIntegrity.
        InvalidateHeader(pBlock);
        pBlock = pPrevPhysical;
    }
    else
    {
        pBlock->m_pPrevFree = 0;
        pBlock->m_pNextFree = ToOffset(m_pFreeList);
        if (m_pFreeList)
            m_pFreeList->m_pPrevFree = ToOffset(pBlock);
        m_pFreeList = pBlock;
    }

    Header* pNextPhysical = ToHeader(pBlock->m_pNextHeader);
    if (pNextPhysical && !IsInUse(pNextPhysical))
    {
        // Must leave the list while its links are still intact, before its header is wiped below.
        RemoveFromFreeList(pNextPhysical);
        SetBlockSize(pBlock, GetBlockSize(pBlock) + m_HeaderSizeWithAlignment + GetBlockSize(pNextPhysical));
        pBlock->m_pNextHeader = pNextPhysical->m_pNextHeader;
        if (Header* pAfter = ToHeader(pNextPhysical->m_pNextHeader))
            pAfter->m_pPrevHeader = ToOffset(pBlock);
        InvalidateHeader(pNextPhysical);
    }
}

// Splits the end of a block off as a new free block. sizeNeeded must be a multiple of the
// alignment, or the new header would be misaligned.
void Heap::TruncateExcessMemory(Header* pHeader, unsigned long sizeNeeded)
{
    unsigned long blockSize = GetBlockSize(pHeader);
    VQASSERT(blockSize >= sizeNeeded, "Header too small to be truncated");
    if (blockSize < sizeNeeded)
        return;
    unsigned long excess = blockSize - sizeNeeded;
    // The rest must hold a header and some data. With 32-byte headers, cutting 128 to 96 leaves 32
    // and changes nothing; cutting 128 to 64 makes a free block of 32 bytes.
    if (excess <= m_HeaderSizeWithAlignment)
        return;
    Header* pNew = reinterpret_cast<Header*>(static_cast<char*>(GetData(pHeader)) + sizeNeeded);
    pNew->m_Padding_Leading = kGuard;
    pNew->m_pPrevHeader = ToOffset(pHeader);
    pNew->m_pNextHeader = pHeader->m_pNextHeader;
    pNew->m_pPrevFree = 0;
    pNew->m_pNextFree = 0;
    pNew->m_InUseAndSize = static_cast<uint32_t>(excess - m_HeaderSizeWithAlignment);
    pNew->m_pUserData = 0;
    pNew->m_Padding_Trailing = kGuard;
    Poison(pNew, excess);
    if (Header* pNext = ToHeader(pHeader->m_pNextHeader))
        pNext->m_pPrevHeader = ToOffset(pNew);
    pHeader->m_pNextHeader = ToOffset(pNew);
    SetBlockSize(pHeader, sizeNeeded);
    // Runs after both physical links are in place, because it may merge the new block with a free
    // one behind it.
    AddToFreeList(pNew);
}

void Heap::InvalidateMemory(Header* pHeader)
{
    Unpoison(GetData(pHeader), GetBlockSize(pHeader));
    std::memset(GetData(pHeader), static_cast<unsigned char>(m_HeapID), GetBlockSize(pHeader));
    Poison(GetData(pHeader), GetBlockSize(pHeader));
}

void Heap::InvalidateHeader(Header* pHeader)
{
    Unpoison(pHeader, m_HeaderSizeWithAlignment);
    std::memset(static_cast<void*>(pHeader), static_cast<unsigned char>(m_HeapID), m_HeaderSizeWithAlignment);
    Poison(pHeader, m_HeaderSizeWithAlignment);
}

// Tells whether an address can be a block header: inside the area, both guards present and, for a
// block in use, guard values in the free links. A free block passes too, so callers that need a
// block in use also ask IsInUse.
bool Heap::ValidateAccessIntegrity(const Header* pHeader) const
{
    // The header must lie wholly inside the usable area before any word of it is read.
    uintptr_t address = reinterpret_cast<uintptr_t>(pHeader);
    uintptr_t first = reinterpret_cast<uintptr_t>(m_pHeader);
    if (!m_pHeader || address < first || address + m_HeaderSizeWithAlignment > first + m_UsableSize)
        return false;
    if (pHeader->m_Padding_Leading != kGuard || pHeader->m_Padding_Trailing != kGuard)
        return false;
    if (IsInUse(pHeader) && (pHeader->m_pPrevFree != kGuard || pHeader->m_pNextFree != kGuard))
        return false;
    return true;
}

Heap::Header* Heap::GetHeader(void* pMemory) const
{
    return reinterpret_cast<Header*>(static_cast<char*>(pMemory) - m_HeaderSizeWithAlignment);
}

// Lets a pointer slightly past the start of a block find it: with alignment 32, 0x1047 becomes
// 0x1040. A pointer further into a chain block does not reach the header this way.
void* Heap::RoundDownToAlignment(void* pMemory) const
{
    return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(pMemory) & ~static_cast<uintptr_t>(m_Alignment - 1));
}

void Heap::Free(void* pMemory)
{
    FreeReturningUserData(pMemory);
}

// Frees a block and returns the user data it carried. A null result does not tell success from
// failure, since a block may have no user data; ppBlock does, as it is set to the block's start
// only when something was freed.
void* Heap::FreeReturningUserData(void* pMemory, void** ppBlock)
{
    if (ppBlock)
        *ppBlock = nullptr;
    if (!pMemory)
        return nullptr;
    ScopeLock lock(m_Lock);
    VQASSERT(IsInRange(pMemory), "Free called on the wrong heap");
    if (!IsInRange(pMemory))
        return nullptr;
    pMemory = RoundDownToAlignment(pMemory);

    unsigned int blockIndex;
    int index = FindBlock(pMemory, &blockIndex);
    if (index >= 0)
    {
        uint32_t& userData = m_BlockAllocators_UserData[index][blockIndex];
        VQASSERT(userData != kFreeBlockMark, "Memory block not allocated.");
        if (userData == kFreeBlockMark)
            return nullptr;
        void* pUserData = ToHeader(userData);
        // The old word was decoded first; from here a second free of this block is caught above.
        userData = kFreeBlockMark;
        BlockAllocator& allocator = m_BlockAllocators_Available[index];
        allocator.FreeBlockIndex(blockIndex);
        const char* pBlock = allocator.GetFirstBlock() + static_cast<unsigned long>(blockIndex) * allocator.GetBlockSize();
        Poison(pBlock, allocator.GetBlockSize());
        if (ppBlock)
            *ppBlock = const_cast<char*>(pBlock);
        return pUserData;
    }

    Header* pHeader = GetHeader(pMemory);
    VQASSERT(ValidateAccessIntegrity(pHeader), "Invalid memory block passed to Free");
    if (!ValidateAccessIntegrity(pHeader))
        return nullptr;
    VQASSERT(IsInUse(pHeader), "Memory block not allocated.");
    if (!IsInUse(pHeader))
        return nullptr;
    void* pUserData = ToHeader(pHeader->m_pUserData);
    SetInUse(pHeader, false);
    pHeader->m_pUserData = 0;
    // Usage and fill both need the block's own size, so they come before AddToFreeList, which may
    // enlarge the block or wipe its header.
    m_SizeUsed -= GetBlockSize(pHeader) + m_HeaderSizeWithAlignment;
    InvalidateMemory(pHeader);
    AddToFreeList(pHeader);
    if (ppBlock)
        *ppBlock = pMemory;
    return pUserData;
}

// Resizes in place when it can, otherwise allocates, copies and frees. On failure it returns null
// and the old block stays as it was. Size 0 does not mean free. A block that moves starts without
// user data, so the caller must set it again; one resized in place keeps it.
void* Heap::Realloc(void* pMemory, unsigned long size)
{
    if (!pMemory)
        return Alloc(size);
    ScopeLock lock(m_Lock);
    VQASSERT(IsInRange(pMemory), "Realloc called on heap %s, but the existing memory doesn't belong here", m_Name);
    if (!IsInRange(pMemory) || size > kMaxBlockSize)
        return nullptr;
    pMemory = RoundDownToAlignment(pMemory);
    unsigned long rounded = RoundUp(size, m_Alignment);

    int index = FindBlockAllocator(pMemory);
    if (index >= 0)
    {
        BlockAllocator& allocator = m_BlockAllocators_Available[index];
        unsigned long oldSize = allocator.GetBlockSize();
        if (rounded == oldSize)
            return pMemory;
        void* pNew = nullptr;
        if (rounded >= 1 && rounded <= 128)
        {
            int newIndex = static_cast<int>(rounded / 8) - 1;
            BlockAllocator& other = m_BlockAllocators_Available[newIndex];
            pNew = other.AllocBlock();
            if (pNew)
            {
                // This path bypasses AllocLocked, so the free mark has to be cleared here.
                m_BlockAllocators_UserData[newIndex][other.GetBlockIndex(pNew)] = 0;
                Unpoison(pNew, other.GetBlockSize());
            }
        }
        if (!pNew)
            pNew = Alloc(size);
        if (!pNew)
            return nullptr;
        std::memcpy(pNew, pMemory, std::min(oldSize, rounded));
        Free(pMemory);
        return pNew;
    }

    Header* pHeader = GetHeader(pMemory);
    VQASSERT(ValidateAccessIntegrity(pHeader) && IsInUse(pHeader), "Invalid memory block passed to Realloc");
    if (!ValidateAccessIntegrity(pHeader) || !IsInUse(pHeader))
        return nullptr;
    unsigned long oldSize = GetBlockSize(pHeader);
    if (rounded == oldSize)
        return pMemory;
    if (rounded < oldSize)
    {
        TruncateExcessMemory(pHeader, rounded);
        // Unchanged when the cut was too small to split. With 32-byte headers, cutting 256 to 64
        // splits off 160 bytes of data and a header, and usage falls by the full 192, since free
        // headers are not counted.
        m_SizeUsed -= oldSize - GetBlockSize(pHeader);
        return pMemory;
    }

    Header* pNext = ToHeader(pHeader->m_pNextHeader);
    // The following free block adds its data and its header: with 32-byte headers, 64 bytes next
    // to a free 96 can grow to 64 + 32 + 96 = 192.
    if (pNext && !IsInUse(pNext) && oldSize + m_HeaderSizeWithAlignment + GetBlockSize(pNext) >= rounded)
    {
        RemoveFromFreeList(pNext);
        SetBlockSize(pHeader, oldSize + m_HeaderSizeWithAlignment + GetBlockSize(pNext));
        pHeader->m_pNextHeader = pNext->m_pNextHeader;
        if (Header* pAfter = ToHeader(pNext->m_pNextHeader))
            pAfter->m_pPrevHeader = ToOffset(pHeader);
        TruncateExcessMemory(pHeader, rounded);
        unsigned long newSize = GetBlockSize(pHeader);
        Unpoison(static_cast<char*>(pMemory) + oldSize, newSize - oldSize);
        // The added bytes hold what was left of the absorbed free block, so they are cleared as a
        // fresh chain allocation would be.
        std::memset(static_cast<char*>(pMemory) + oldSize, 0, newSize - oldSize);
        m_SizeUsed += newSize - oldSize;
        m_PeakSizeUsed = std::max(m_PeakSizeUsed, m_SizeUsed);
        return pMemory;
    }

    void* pNew = Alloc(size);
    if (!pNew)
        return nullptr;
    std::memcpy(pNew, pMemory, std::min(oldSize, rounded));
    Free(pMemory);
    return pNew;
}

// Empties the heap and builds its block allocators anew. Pointers handed out before become
// invalid, so callers must have freed or dropped them.
void Heap::Reset()
{
    ScopeLock lock(m_Lock);
    for (int i = m_BlockAllocators_NumActive - 1; i >= 0; --i)
    {
        BlockAllocator* pAllocator = m_BlockAllocators_Active[i];
        int index = static_cast<int>(pAllocator->GetBlockSize() / 8) - 1;
        if (m_BlockAllocators_UserData[index])
            Free(m_BlockAllocators_UserData[index]);
        // Cleared so that UpdateBlockRanges below leaves this allocator out.
        m_BlockAllocators_UserData[index] = nullptr;
        VQASSERT(m_BlockAllocators_Active[i]->GetAllocCount() == 0,
                 "Heap '%s' being reset but %d blocks are still allocated in the BlockAllocators.\nFrom this point on "
                 "the game will be unstable.\nCheck the output window for specific information.",
                 m_Name, static_cast<int>(pAllocator->GetAllocCount()));
        pAllocator->FreeBlockData(&Heap::HeapBlockAllocatorFree, this);
        UpdateBlockRanges();
    }

    StatusPrintf(SU_Engine, SI_CriticalInfo, "   Existing Blocks:\n");
    int memoryInUse = 0;
    for (Header* pHeader = m_pHeader; pHeader; pHeader = ToHeader(pHeader->m_pNextHeader))
    {
        if (!IsInUse(pHeader))
            continue;
        ++memoryInUse;
        // User data is read as an AllocSig here, so whoever stores it must store a pointer to one
        // that is still readable.
        const AllocSig* pSig = reinterpret_cast<const AllocSig*>(ToHeader(pHeader->m_pUserData));
        if (pSig)
            StatusPrintf(SU_Engine, SI_CriticalInfo, "      File: %s, Line: %d, Address: 0x%08lx, Size: %d\n",
                         pSig->m_pFile ? pSig->m_pFile : "", pSig->m_Line,
                         static_cast<unsigned long>(reinterpret_cast<uintptr_t>(GetData(pHeader))),
                         static_cast<int>(GetBlockSize(pHeader)));
        else
            StatusPrintf(SU_Engine, SI_CriticalInfo, "      Address: 0x%08lx, Size: %d\n",
                         static_cast<unsigned long>(reinterpret_cast<uintptr_t>(GetData(pHeader))),
                         static_cast<int>(GetBlockSize(pHeader)));
    }
    StatusPrintf(SU_Engine, SI_CriticalInfo, "   Existing Block Count: %d\n", memoryInUse);
    VQASSERT(FALSE == memoryInUse,
             "Heap '%s' being reset %d blocks are is still allocated.\nFrom this point on the game will be "
             "unstable.\nCheck the output window for specific information.",
             m_Name, memoryInUse);

    MakeSingleFreeBlock(true);
    for (int i = 0; i < m_BlockAllocators_NumActive; ++i)
        AllocBlockAllocatorStorage(static_cast<int>(m_BlockAllocators_Active[i]->GetBlockSize() / 8) - 1);
}

// Counts by walking the physical chain. Used and free sizes cover data only, while the peak
// includes headers. Storage of the block allocators that lies in the chain counts as used, whether
// or not its small blocks are handed out.
void Heap::GetStats(Stats* pStats)
{
    std::memset(static_cast<void*>(pStats), 0, sizeof(Stats));
    unsigned int chainInUseBySize[MAX_BLOCKALLOCATORS] = {};
    for (Header* pHeader = m_pHeader; pHeader; pHeader = ToHeader(pHeader->m_pNextHeader))
    {
        unsigned long blockSize = GetBlockSize(pHeader);
        if (IsInUse(pHeader))
        {
            pStats->m_SizeUsed += blockSize;
            ++pStats->m_NumUsedBlocks;
            if (blockSize >= 8 && blockSize <= 128 && blockSize % 8 == 0)
                ++chainInUseBySize[blockSize / 8 - 1];
        }
        else
        {
            pStats->m_SizeFree += blockSize;
            ++pStats->m_NumFreeBlocks;
            pStats->m_SizeLargestFreeBlock = std::max(pStats->m_SizeLargestFreeBlock, blockSize);
        }
    }
    pStats->m_PeakSizeUsed = m_PeakSizeUsed;

    int count = 0;
    for (unsigned long blockSize = 8; blockSize <= 128; blockSize += 8)
    {
        if (blockSize % m_Alignment != 0)
            continue;
        Stats::BlockAllocator& entry = pStats->m_BlockAllocators[count++];
        const BlockAllocator& allocator = m_BlockAllocators_Available[blockSize / 8 - 1];
        entry.m_BlockSize = blockSize;
        if (allocator.GetBlockCount() > 0)
        {
            VQASSERT(allocator.GetBlockSize() == blockSize, "BlockSizes don't match:  %d != %d",
                     static_cast<int>(allocator.GetBlockSize()), static_cast<int>(blockSize));
            entry.m_BlockCount = allocator.GetBlockCount();
            entry.m_BlockAllocCount = allocator.GetAllocCount();
        }
        entry.m_BlockOverflowCount = chainInUseBySize[blockSize / 8 - 1];
    }
    pStats->m_BlockAllocators_Count = count;
}

// Gives the block's real size, not the requested one: 40 bytes at alignment 32 report 64. An
// address without a valid header gives 0.
unsigned long Heap::GetAllocSize(void* pMemory)
{
    ScopeLock lock(m_Lock);
    pMemory = RoundDownToAlignment(pMemory);
    int index = FindBlockAllocator(pMemory);
    if (index >= 0)
        return m_BlockAllocators_Available[index].GetBlockSize();
    Header* pHeader = GetHeader(pMemory);
    return ValidateAccessIntegrity(pHeader) ? GetBlockSize(pHeader) : 0;
}

// Null means no user data, a small block not handed out, or an address without a valid header.
void* Heap::GetAllocUserData(void* pMemory)
{
    ScopeLock lock(m_Lock);
    pMemory = RoundDownToAlignment(pMemory);
    unsigned int blockIndex;
    int index = FindBlock(pMemory, &blockIndex);
    uint32_t offset;
    if (index >= 0)
    {
        offset = m_BlockAllocators_UserData[index][blockIndex];
        if (offset == kFreeBlockMark)
            offset = 0;
    }
    else
    {
        Header* pHeader = GetHeader(pMemory);
        if (!ValidateAccessIntegrity(pHeader))
            return nullptr;
        offset = pHeader->m_pUserData;
    }
    return ToHeader(offset);
}

// Returns the block's size along with storing the data, or 0 when the address is neither in an
// allocator nor a chain block in use.
unsigned long Heap::SetAllocUserData(void* pMemory, void* pUserData)
{
    ScopeLock lock(m_Lock);
    uint32_t offset = UserDataOffset(pUserData);
    pMemory = RoundDownToAlignment(pMemory);
    unsigned int blockIndex;
    int index = FindBlock(pMemory, &blockIndex);
    if (index >= 0)
    {
        BlockAllocator& allocator = m_BlockAllocators_Available[index];
        uint32_t& word = m_BlockAllocators_UserData[index][blockIndex];
        // Writing over the mark would make a free block look handed out.
        if (word != kFreeBlockMark)
            word = offset;
        return allocator.GetBlockSize();
    }
    Header* pHeader = GetHeader(pMemory);
    if (!ValidateAccessIntegrity(pHeader) || !IsInUse(pHeader))
        return 0;
    pHeader->m_pUserData = offset;
    return GetBlockSize(pHeader);
}

// Converts a pointer to the 32-bit word stored for a block. The pointer must lie within 4 GiB
// above m_OffsetBase; anything else is stored as 0, meaning no user data. The upper limit keeps a
// valid offset from equalling kFreeBlockMark.
uint32_t Heap::UserDataOffset(void* pUserData) const
{
    uintptr_t address = reinterpret_cast<uintptr_t>(pUserData);
    bool representable = !pUserData || (address > m_OffsetBase && address - m_OffsetBase < kFreeBlockMark);
    VQASSERT(representable, "Heap %s: user data 0x%08lx lies outside the arenas", m_Name,
             static_cast<unsigned long>(address));
    return representable ? ToOffset(pUserData) : 0;
}
