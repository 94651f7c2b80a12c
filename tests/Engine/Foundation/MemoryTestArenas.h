#pragma once
// Small private banks for heap and memory-manager tests, mapped outside the C library's heap.
#include "Tools/Engine/Foundation/MemoryArenas.h"
#include "tests/Support/Sanitizers.h"

#include <sys/mman.h>

/// True when `size` bytes at `pMemory` all hold `value` (read past the heaps' poisoning).
inline VQ_TEST_NO_ASAN bool AllBytesAre(const void* pMemory, unsigned long size, unsigned char value)
{
    const unsigned char* p = static_cast<const unsigned char*>(pMemory);
    for (unsigned long i = 0; i < size; ++i)
    {
        if (p[i] != value)
            return false;
    }
    return true;
}

class MemoryTestArenas
{
public:
    MemoryTestArenas(unsigned long mem1Size, unsigned long mem2Size)
        : m_Size(mem1Size + mem2Size),
          m_pBase(
              static_cast<char*>(mmap(nullptr, m_Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))),
          m_Arenas(m_pBase, mem1Size, m_pBase + mem1Size, mem2Size)
    {
    }
    ~MemoryTestArenas()
    {
        // The heaps leave their free memory poisoned; a later mapping at these addresses must
        // not inherit that.
#if VQ_TEST_ASAN
        __asan_unpoison_memory_region(m_pBase, m_Size);
#endif
        munmap(m_pBase, m_Size);
    }

    FixedMemoryArenas& Get() { return m_Arenas; }
    unsigned long Left(unsigned int bank)
    {
        return static_cast<unsigned long>(static_cast<char*>(m_Arenas.GetArenaHi(bank)) -
                                          static_cast<char*>(m_Arenas.GetArenaLo(bank)));
    }

private:
    unsigned long m_Size;
    char* m_pBase;
    FixedMemoryArenas m_Arenas;
};
