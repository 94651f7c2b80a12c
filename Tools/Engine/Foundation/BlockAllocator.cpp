/*
 * Serves fixed-size blocks from one storage array by moving an index through a stack of block
 * numbers. Initialize only records sizes; AllocBlockData must follow before AllocBlock can
 * succeed, and FreeBlockData returns both arrays and empties the allocator. Nothing here locks.
 */
#include "Tools/Engine/Foundation/BlockAllocator.h"

#include "Tools/Engine/Foundation/Assert.h"

#include <cstddef>

BlockAllocator::BlockAllocator()
    : m_BlockSize(0), m_BlockCount(1), m_BlockAlignment(0), m_pBlockData(nullptr), m_pBlocks(nullptr),
      m_NextFreeBlock(0xFFFFFFFF), m_Reciprocal(0)
{
}

void BlockAllocator::Initialize(unsigned long blockSize, unsigned int blockCount, unsigned int alignment)
{
    VQASSERT(m_pBlockData == NULL && m_pBlocks == NULL, "Attempting to Initialize() BlockAllocator that is in use.");
    if (m_pBlockData || m_pBlocks)
        return;
    m_BlockSize = blockSize;
    // A requested count of 0 gives 1 here, which AllocBlockData treats as nothing to allocate.
    m_BlockCount = blockCount + 1;
    m_BlockAlignment = alignment;
    // (offset / 8) * m / 2^32 equals offset / size while offset / 8 stays below 2^32 / (size / 8):
    // storage under 2^28 bytes keeps well within that.
    unsigned long eighths = blockSize / 8;
    bool exact = blockSize % 8 == 0 && eighths > 0 && static_cast<uint64_t>(m_BlockCount) * blockSize < (1ull << 28);
    // For 24-byte blocks eighths is 3 and the factor 1431655766; offset 48 gives (6 * factor) >>
    // 32 = 2.
    m_Reciprocal = exact ? (0x100000000ull + eighths - 1) / eighths : 0;
}

void BlockAllocator::AllocBlockData(AllocFunc alloc, void* pUser)
{
    if (m_BlockCount < 2 || m_pBlockData || m_pBlocks || m_BlockSize == 0)
        return;
    char* pData = static_cast<char*>(alloc(static_cast<unsigned long>(m_BlockCount) * m_BlockSize, pUser));
    uint32_t* pBlocks =
        static_cast<uint32_t*>(alloc(static_cast<unsigned long>(m_BlockCount) * sizeof(uint32_t), pUser));
    m_pBlockData = pData;
    m_pBlocks = pBlocks;
    // A heap too small for its configured blocks serves those sizes from its chain instead; what
    // was taken stays recorded so FreeBlockData gives it back.
    if (!pData || !pBlocks)
        return;
    m_pBlocks[0] = 0;
    for (unsigned int i = 1; i < m_BlockCount; ++i)
        m_pBlocks[i] = i;
    m_NextFreeBlock = 1;
}

void BlockAllocator::FreeBlockData(FreeFunc freeFunc, void* pUser)
{
    if (m_pBlockData)
        freeFunc(m_pBlockData, pUser);
    if (m_pBlocks)
        freeFunc(m_pBlocks, pUser);
    m_pBlockData = nullptr;
    m_pBlocks = nullptr;
    m_NextFreeBlock = 0xFFFFFFFF;
}

void* BlockAllocator::AllocBlock()
{
    // Without storage the index is 0xFFFFFFFF, so this one test covers that case and exhaustion.
    if (m_NextFreeBlock >= m_BlockCount)
        return nullptr;
    return m_pBlockData + static_cast<unsigned long>(m_pBlocks[m_NextFreeBlock++]) * m_BlockSize;
}

bool BlockAllocator::FreeBlock(void* pMemory)
{
    int index = GetBlockIndex(pMemory);
    // With no block handed out nothing is pushed, yet an address in range still returns true.
    if (index < 0 || m_NextFreeBlock <= 1)
        return index >= 0;
    // With blocks 1 to 3 out, freeing block 1 writes 1 into entry 3, so the next AllocBlock
    // returns it.
    m_pBlocks[--m_NextFreeBlock] = static_cast<uint32_t>(index + 1);
    return true;
}
