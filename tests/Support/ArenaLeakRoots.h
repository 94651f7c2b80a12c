#pragma once
// Lets LeakSanitizer scan the console arenas, where the engine's containers keep pointers to
// objects of the C library's heap. Registered from a static made before every other one
// (`VQ_ARENA_LEAK_ROOTS()` in one source file of the program): statics such as registry values
// start the memory manager before main, which moves the arenas' low ends past the heaps it cuts,
// so the arenas must be taken whole before that happens.
#if defined(__SANITIZE_ADDRESS__)
#define VQ_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VQ_LEAK_CHECKED 1
#endif
#endif

#if defined(VQ_LEAK_CHECKED)
#include "Platform/Console/OS.h"

#include <sanitizer/lsan_interface.h>

struct ArenaLeakRoots
{
    ArenaLeakRoots()
    {
        Register(OSGetMEM1ArenaLo(), OSGetMEM1ArenaHi());
        Register(OSGetMEM2ArenaLo(), OSGetMEM2ArenaHi());
    }
    static void Register(void* pLo, void* pHi)
    {
        __lsan_register_root_region(pLo, static_cast<char*>(pHi) - static_cast<char*>(pLo));
    }
};

#define VQ_ARENA_LEAK_ROOTS() __attribute__((init_priority(101))) static ArenaLeakRoots s_ArenaLeakRoots
#else
#define VQ_ARENA_LEAK_ROOTS() static_assert(true, "")
#endif
