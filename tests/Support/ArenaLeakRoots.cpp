// Linked into every test and fuzz program (vq_test, vq_fuzz_target), so none can forget it.
//
// Lets LeakSanitizer scan the console arenas, where the engine's containers keep pointers to
// objects of the C library's heap. Registered from a static made before every other one: statics
// such as registry values start the memory manager before main, which moves the arenas' low ends
// past the heaps it cuts, so the arenas must be taken whole before that happens.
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

namespace
{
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

__attribute__((init_priority(101))) ArenaLeakRoots s_ArenaLeakRoots;
} // namespace
#endif
