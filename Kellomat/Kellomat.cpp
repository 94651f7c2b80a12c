#include "Kellomat/Kellomat.h"

#include "Platform/Console/MEM.h"
#include "Platform/Console/OS.h"
#include "Platform/Console/WPAD.h"

namespace
{
// Set up once by KellomatMain before the library can call back.
MEMAllocator s_Allocator;
} // namespace

void* MyAlloc(u32 size)
{
    return MEMAllocFromAllocator(&s_Allocator, size);
}

u8 MyFree(void* block)
{
    MEMFreeToAllocator(&s_Allocator, block);
    return 1;
}

void PowerOffControllers()
{
    for (s32 chan = 0; chan < WPAD_MAX_CONTROLLERS; ++chan)
        WPADDisconnect(chan);
    // Disconnection finishes asynchronously; the loop has no pause and no time-out by design.
    for (;;)
    {
        s32 absent = 0;
        for (s32 chan = 0; chan < WPAD_MAX_CONTROLLERS; ++chan)
        {
            u32 type;
            if (WPADProbe(chan, &type) == WPAD_ERR_NO_CONTROLLER)
                ++absent;
        }
        if (absent == WPAD_MAX_CONTROLLERS)
            return;
    }
}

int KellomatMain()
{
    OSInit();

    u8* lo = static_cast<u8*>(OSGetMEM2ArenaLo());
    u8* hi = static_cast<u8*>(OSGetMEM2ArenaHi());
    MEMHeapHandle heap = MEMCreateExpHeap(lo, hi > lo ? static_cast<u32>(hi - lo) : 0);
    if (heap == MEM_HEAP_INVALID_HANDLE)
        OSPanic(__FILE__, __LINE__, "MEM2 heap allocation error.\n");
    // The heap owns the whole arena now.
    OSSetMEM2ArenaLo(hi);
    MEMInitAllocatorForExpHeap(&s_Allocator, heap, 32);

    WPADRegisterAllocator(MyAlloc, MyFree);
    WPADInit();
    while (WPADGetStatus() != WPAD_STATE_SETUP)
    {
    }

    PowerOffControllers();
    WPADShutdown();
    return 0;
}
