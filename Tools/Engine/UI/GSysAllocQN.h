#pragma once
// The UI kit's system allocator: every kit block comes from the engine heap "UI", so the kit's
// memory shows in that heap's statistics and is capped by its size as well as by the kit's limit.
#include "Platform/Scaleform/GSystem.h"

class Heap;
class ProfilerCounter;

class GSysAllocQN : public GSysAlloc
{
public:
    /// Looks the heap "UI" up once (without it every allocation fails) and finds or makes the
    /// frame-reset counters "SWF\MallocCount" and "SWF\FreeCount" in the heap "Debug".
    GSysAllocQN();
    void GetInfo(Info* pInfo) const override;
    /// Any thread. The alignment is not passed on: the heap's 32-byte blocks meet MaxAlign.
    void* Alloc(UPInt size, UPInt align) override;
    bool Free(void* pBlock, UPInt size, UPInt align) override;
    /// Both: the bytes in use in the heap "UI".
    UPInt GetFootprint() const override;
    UPInt GetUsedSpace() const override;

private:
    Heap* m_pHeap;
    ProfilerCounter* m_pMallocCounter;
    ProfilerCounter* m_pFreeCounter;
};
