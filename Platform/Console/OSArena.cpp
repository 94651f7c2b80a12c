#include "Platform/Console/HostSettings.h"
#include "Platform/Console/OS.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <sys/mman.h>

namespace
{
// A guard gap between the two banks catches a heap running off the end of MEM1.
constexpr u64 kGuardBytes = 64 * 1024;
constexpr uintptr_t kHugePageBytes = 2 * 1024 * 1024;
// Where the banks are asked to start. Engine tables keyed by address (lights, renderables) enumerate
// in an order that follows the addresses, so runs only repeat each other, as on the console, when
// the banks land at the same place every time. Low enough to be free under the sanitizers too; it
// is only a hint, and elsewhere everything works the same.
constexpr uintptr_t kPreferredBase = 0x40000000;

struct Arenas
{
    u8* m_pMem1Start;
    u8* m_pMem1End;
    u8* m_pMem2Start;
    u8* m_pMem2End;
    void* m_pMem1Lo;
    void* m_pMem1Hi;
    void* m_pMem2Lo;
    void* m_pMem2Hi;
};

Arenas s_Arenas;
pthread_once_t s_ArenasOnce = PTHREAD_ONCE_INIT;

// One anonymous reservation for both banks, made without malloc so that the
// allocator built on top of it never calls back into itself.
void CreateArenas()
{
    // A bad size is found here, before any program's own check of its settings can run: it is
    // refused with the settings table's line. A value that is no number is left to that check.
    const u64 mem1Mb = VQHostSettingU64("VQ_MEM1_MB", 24), mem2Mb = VQHostSettingU64("VQ_MEM2_MB", 128);
    const struct
    {
        const char* pName;
        u64 mb;
    } banks[] = {{"VQ_MEM1_MB", mem1Mb}, {"VQ_MEM2_MB", mem2Mb}};
    for (const auto& bank : banks)
    {
        if (bank.mb == 0 || bank.mb > 4095)
        {
            VQPrintHostSettingRefusal(bank.pName);
            std::_Exit(2);
        }
    }
    u64 mem1 = mem1Mb << 20;
    u64 mem2 = mem2Mb << 20;
    u64 total = mem1 + kGuardBytes + mem2;
    if (total >= (4ull << 30))
    {
        std::fprintf(stderr, "VQ_MEM1_MB and VQ_MEM2_MB: %llu and %llu MiB together do not span less than 4 GiB\n",
                     static_cast<unsigned long long>(mem1Mb), static_cast<unsigned long long>(mem2Mb));
        std::_Exit(2);
    }
    // Reserved with one huge page to spare so the banks can start on a huge-page boundary.
    u64 reserved = total + kHugePageBytes;
    void* base = mmap(reinterpret_cast<void*>(kPreferredBase), reserved, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED)
    {
        std::fprintf(stderr, "the memory arenas could not be reserved\n");
        std::_Exit(OS_EXIT_FATAL);
    }
    u8* raw = static_cast<u8*>(base);
    u8* bytes = reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(raw) + kHugePageBytes - 1) & ~(kHugePageBytes - 1));
    if (bytes > raw)
        munmap(raw, static_cast<size_t>(bytes - raw));
    if (raw + reserved > bytes + total)
        munmap(bytes + total, static_cast<size_t>(raw + reserved - (bytes + total)));
    mprotect(bytes + mem1, kGuardBytes, PROT_NONE);
    // Start-up touches most of both banks; huge pages make that a few hundred faults instead of tens
    // of thousands. Only advice: where the kernel refuses it, the banks work the same with small pages.
    madvise(bytes, mem1, MADV_HUGEPAGE);
    madvise(bytes + mem1 + kGuardBytes, mem2, MADV_HUGEPAGE);
    s_Arenas.m_pMem1Start = bytes;
    s_Arenas.m_pMem1End = bytes + mem1;
    s_Arenas.m_pMem2Start = bytes + mem1 + kGuardBytes;
    s_Arenas.m_pMem2End = s_Arenas.m_pMem2Start + mem2;
    OSTestResetArenas();
}

Arenas& GetArenas()
{
    pthread_once(&s_ArenasOnce, CreateArenas);
    return s_Arenas;
}
} // namespace

void* OSGetMEM1ArenaLo()
{
    return GetArenas().m_pMem1Lo;
}
void* OSGetMEM1ArenaHi()
{
    return GetArenas().m_pMem1Hi;
}
void OSSetMEM1ArenaLo(void* lo)
{
    GetArenas().m_pMem1Lo = lo;
}
void OSSetMEM1ArenaHi(void* hi)
{
    GetArenas().m_pMem1Hi = hi;
}
void* OSGetMEM2ArenaLo()
{
    return GetArenas().m_pMem2Lo;
}
void* OSGetMEM2ArenaHi()
{
    return GetArenas().m_pMem2Hi;
}
void OSSetMEM2ArenaLo(void* lo)
{
    GetArenas().m_pMem2Lo = lo;
}
void OSSetMEM2ArenaHi(void* hi)
{
    GetArenas().m_pMem2Hi = hi;
}

void OSTestResetArenas()
{
    // Called from CreateArenas too, so it must not go through GetArenas.
    if (!s_Arenas.m_pMem1Start)
    {
        GetArenas();
        return;
    }
    s_Arenas.m_pMem1Lo = s_Arenas.m_pMem1Start;
    s_Arenas.m_pMem1Hi = s_Arenas.m_pMem1End;
    s_Arenas.m_pMem2Lo = s_Arenas.m_pMem2Start;
    s_Arenas.m_pMem2Hi = s_Arenas.m_pMem2End;
}
