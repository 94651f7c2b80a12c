#include "tests/Engine/Core/CoreTestResources.h"

VQ_DEFINE_RESOURCE_TYPE(LoggingResource, "LoggingResource", "Resource", nullptr)
VQ_DEFINE_RESOURCE_TYPE(DerivedResource, "DerivedResource", "LoggingResource", nullptr)

#if defined(__SANITIZE_ADDRESS__)
#include "Platform/Console/OS.h"

#include <sanitizer/lsan_interface.h>

namespace
{
// The engine's containers keep their nodes in the console arenas, which LeakSanitizer does not
// scan by itself: objects referenced only from there would be reported as leaks.
class ArenaLeakRoots : public ::testing::Environment
{
public:
    void SetUp() override
    {
        Register(OSGetMEM1ArenaLo(), OSGetMEM1ArenaHi());
        Register(OSGetMEM2ArenaLo(), OSGetMEM2ArenaHi());
    }

private:
    static void Register(void* pLo, void* pHi)
    {
        __lsan_register_root_region(pLo, static_cast<char*>(pHi) - static_cast<char*>(pLo));
    }
};

::testing::Environment* const s_pArenaLeakRoots = ::testing::AddGlobalTestEnvironment(new ArenaLeakRoots);
} // namespace
#endif
