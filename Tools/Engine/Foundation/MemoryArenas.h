#pragma once
#include <cstdint>

/// Where heaps take their memory from: the console's two banks, MEM1 (bank 1) and MEM2 (bank 2).
/// A heap takes its region by moving its bank's low end up; memory is never given back.
/// Every address either bank can hand out lies within 4 GiB above GetBase(), so block links
/// and user data fit in 32-bit offsets.
class IMemoryArenas
{
public:
    virtual ~IMemoryArenas() = default;
    /// The lowest address either bank can ever hand out.
    virtual uintptr_t GetBase() = 0;
    virtual void* GetArenaLo(unsigned int bank) = 0;
    virtual void* GetArenaHi(unsigned int bank) = 0;
    virtual void SetArenaLo(unsigned int bank, void* lo) = 0;
};

/// The console's arenas (OSGetMEM1ArenaLo and its kin); what the process-wide manager uses.
class OSMemoryArenas : public IMemoryArenas
{
public:
    OSMemoryArenas();
    /// The one instance, in static storage that is never destroyed.
    static OSMemoryArenas& Instance();
    uintptr_t GetBase() override { return m_Base; }
    void* GetArenaLo(unsigned int bank) override;
    void* GetArenaHi(unsigned int bank) override;
    void SetArenaLo(unsigned int bank, void* lo) override;

private:
    uintptr_t m_Base;
};

/// Two caller-owned ranges standing in for the banks: private heaps and managers in tests and
/// benchmarks. The caller keeps the memory alive while any heap made from it is in use.
class FixedMemoryArenas : public IMemoryArenas
{
public:
    FixedMemoryArenas(void* pMem1, unsigned long mem1Size, void* pMem2, unsigned long mem2Size);
    uintptr_t GetBase() override { return m_Base; }
    void* GetArenaLo(unsigned int bank) override;
    void* GetArenaHi(unsigned int bank) override;
    void SetArenaLo(unsigned int bank, void* lo) override;

private:
    uintptr_t m_Base;
    char* m_pLo[2];
    char* m_pHi[2];
};
