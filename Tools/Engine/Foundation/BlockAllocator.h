#pragma once
#include <cstdint>

/// A stack of fixed-size blocks for small requests: allocation and release are a pop and a push.
/// Block 0 of the storage is never handed out; the index array holds the block numbers, the free
/// ones from m_NextFreeBlock on. Block numbers instead of pointers keep the array at the console's
/// 4 bytes per block.
class BlockAllocator
{
public:
    typedef void* (*AllocFunc)(unsigned long size, void* pUser);
    typedef void (*FreeFunc)(void* pMemory, void* pUser);

    BlockAllocator();

    /// Configures the allocator; it must have no storage.
    void Initialize(unsigned long blockSize, unsigned int blockCount, unsigned int alignment);
    /// Takes the storage and the index array from `alloc`; on failure the allocator stays without storage.
    void AllocBlockData(AllocFunc alloc, void* pUser);
    void FreeBlockData(FreeFunc freeFunc, void* pUser);

    /// Null when every block is handed out or there is no storage.
    void* AllocBlock();
    /// AllocBlock that also gives the block's number (as GetBlockIndex would).
    void* AllocBlock(unsigned int* pIndex)
    {
        if (m_NextFreeBlock >= m_BlockCount)
            return nullptr;
        unsigned int number = m_pBlocks[m_NextFreeBlock++];
        *pIndex = number - 1;
        return m_pBlockData + static_cast<unsigned long>(number) * m_BlockSize;
    }
    /// False when `pMemory` is not one of this allocator's blocks; an address inside a block
    /// gives back that block.
    bool FreeBlock(void* pMemory);
    /// FreeBlock of the block with this number (from GetBlockIndex).
    void FreeBlockIndex(unsigned int index)
    {
        if (m_NextFreeBlock > 1 && m_NextFreeBlock != 0xFFFFFFFF)
            m_pBlocks[--m_NextFreeBlock] = index + 1;
    }
    /// The block number (0 for the first block handed out), or -1 outside the blocks.
    int GetBlockIndex(const void* pMemory) const
    {
        if (!IsInRange(pMemory))
            return -1;
        return static_cast<int>(GetBlockIndexFromOffset(
            static_cast<uint64_t>(static_cast<const char*>(pMemory) - (m_pBlockData + m_BlockSize))));
    }
    /// The block number of a byte offset from the first block handed out (GetFirstBlock).
    unsigned int GetBlockIndexFromOffset(uint64_t offset) const
    {
        // A multiply in place of a division on the hot path; exact for the storage sizes allowed.
        if (m_Reciprocal)
            return static_cast<unsigned int>(((offset >> 3) * m_Reciprocal) >> 32);
        return static_cast<unsigned int>(offset / m_BlockSize);
    }
    /// The blocks handed out lie in [GetFirstBlock, GetBlocksEnd); both null without storage.
    const char* GetFirstBlock() const { return HasStorage() ? m_pBlockData + m_BlockSize : nullptr; }
    const char* GetBlocksEnd() const
    {
        return HasStorage() ? m_pBlockData + static_cast<unsigned long>(m_BlockCount) * m_BlockSize : nullptr;
    }
    bool IsInRange(const void* pMemory) const
    {
        const char* p = static_cast<const char*>(pMemory);
        return HasStorage() && p >= m_pBlockData + m_BlockSize &&
               p < m_pBlockData + static_cast<unsigned long>(m_BlockCount) * m_BlockSize;
    }

    unsigned long GetBlockSize() const { return m_BlockSize; }
    /// The configured count (0 when not configured).
    unsigned int GetBlockCount() const { return m_BlockCount - 1; }
    /// Blocks handed out.
    unsigned int GetAllocCount() const { return HasStorage() ? m_NextFreeBlock - 1 : 0; }
    bool HasStorage() const { return m_NextFreeBlock != 0xFFFFFFFF; }

private:
    unsigned long m_BlockSize;
    unsigned int m_BlockCount;
    unsigned int m_BlockAlignment;
    char* m_pBlockData;
    uint32_t* m_pBlocks;
    unsigned int m_NextFreeBlock;
    /// 2^32 / (block size / 8) rounded up, or 0 when the division must be done.
    uint64_t m_Reciprocal;
};
