/*
 * Reports and moves the ends of two memory banks, either by passing each call to the OS or from
 * two caller-given ranges. Both variants fix their base once, at construction, as the lower of the
 * two low ends.
 */
#include "Tools/Engine/Foundation/MemoryArenas.h"

#include "Platform/Console/OS.h"

#include <algorithm>
#include <new>

OSMemoryArenas::OSMemoryArenas()
{
    // The banks' low ends only move up, so their lowest values now bound every later address.
    m_Base = std::min(reinterpret_cast<uintptr_t>(OSGetMEM1ArenaLo()), reinterpret_cast<uintptr_t>(OSGetMEM2ArenaLo()));
}

OSMemoryArenas& OSMemoryArenas::Instance()
{
    // Never destroyed: the process-wide heaps stay in use until the process is gone.
    alignas(OSMemoryArenas) static unsigned char s_Storage[sizeof(OSMemoryArenas)];
    // The static is a plain pointer, so no destructor is registered to run at exit.
    static OSMemoryArenas* s_pArenas = new (s_Storage) OSMemoryArenas();
    return *s_pArenas;
}

void* OSMemoryArenas::GetArenaLo(unsigned int bank)
{
    // Any bank number but 1 selects MEM2, as in the other accessors.
    return bank == 1 ? OSGetMEM1ArenaLo() : OSGetMEM2ArenaLo();
}

void* OSMemoryArenas::GetArenaHi(unsigned int bank)
{
    return bank == 1 ? OSGetMEM1ArenaHi() : OSGetMEM2ArenaHi();
}

void OSMemoryArenas::SetArenaLo(unsigned int bank, void* lo)
{
    if (bank == 1)
        OSSetMEM1ArenaLo(lo);
    else
        OSSetMEM2ArenaLo(lo);
}

FixedMemoryArenas::FixedMemoryArenas(void* pMem1, unsigned long mem1Size, void* pMem2, unsigned long mem2Size)
{
    m_pLo[0] = static_cast<char*>(pMem1);
    m_pHi[0] = m_pLo[0] + mem1Size;
    m_pLo[1] = static_cast<char*>(pMem2);
    m_pHi[1] = m_pLo[1] + mem2Size;
    // Either range may be the lower one, but both must end within 4 GiB of it for 32-bit offsets
    // to reach.
    m_Base = std::min(reinterpret_cast<uintptr_t>(pMem1), reinterpret_cast<uintptr_t>(pMem2));
}

void* FixedMemoryArenas::GetArenaLo(unsigned int bank)
{
    return m_pLo[bank == 1 ? 0 : 1];
}

void* FixedMemoryArenas::GetArenaHi(unsigned int bank)
{
    return m_pHi[bank == 1 ? 0 : 1];
}

void FixedMemoryArenas::SetArenaLo(unsigned int bank, void* lo)
{
    // The base stays put, so offsets already stored remain valid.
    m_pLo[bank == 1 ? 0 : 1] = static_cast<char*>(lo);
}
