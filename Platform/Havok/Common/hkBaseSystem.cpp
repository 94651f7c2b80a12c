/*
 * Brings up and shuts down the kit's global state: the memory objects, the error singleton, the
 * report function and the allocator and profiler hooks in Bullet. `s_Initialized` makes `init` and
 * `quit` alternate; a call out of turn fails and changes nothing. The report function is kept here
 * as well as in the error object, so that `hkError::raise` can still deliver a message when no
 * singleton is installed.
 */
#include "Platform/Havok/Common/hkBaseSystem.h"

#include <LinearMath/btAlignedAllocator.h>
#include <LinearMath/btQuickprof.h>

extern hkMemory* g_hkMemoryInstance;
extern hkThreadMemory* g_hkThreadMemoryInstance;

namespace
{
hkErrorReportFunction s_ErrorFunction = nullptr;
void* s_ErrorObject = nullptr;
bool s_Initialized = false;
btEnterProfileZoneFunc* s_OldEnterZone = nullptr;
btLeaveProfileZoneFunc* s_OldLeaveZone = nullptr;

void* BulletAlloc(size_t size)
{
    return hkSystemMalloc(static_cast<int>(size), 16);
}

void BulletFree(void* p)
{
    if (p)
        hkSystemFree(p);
}

// Bullet's profiler would build its tree with plain new; the kit keeps it switched off.
void NoEnterZone(const char*) {}
void NoLeaveZone() {}
} // namespace

hkResult hkBaseSystem::init(hkMemory* memory, hkThreadMemory* threadMemory, hkErrorReportFunction errorFunction,
                            void* errorObject)
{
    if (s_Initialized || !memory)
        return HK_FAILURE;
    s_Initialized = true;
    btAlignedAllocSetCustom(BulletAlloc, BulletFree);
    // Saved before they are replaced, so that `quit` can put back the zone functions the program
    // had.
    s_OldEnterZone = btGetCurrentEnterProfileZoneFunc();
    s_OldLeaveZone = btGetCurrentLeaveProfileZoneFunc();
    btSetCustomEnterProfileZoneFunc(NoEnterZone);
    btSetCustomLeaveProfileZoneFunc(NoLeaveZone);
    memory->addReference();
    g_hkMemoryInstance = memory;
    if (threadMemory)
        threadMemory->addReference();
    g_hkThreadMemoryInstance = threadMemory;
    s_ErrorFunction = errorFunction;
    s_ErrorObject = errorObject;
    hkError::replaceInstance(new hkDefaultError(errorFunction, errorObject));
    return HK_SUCCESS;
}

hkResult hkBaseSystem::quit()
{
    if (!s_Initialized)
        return HK_FAILURE;
    // Goes before the memory, because the error object's id arrays hand their storage back to it.
    hkError::replaceInstance(nullptr);
    if (g_hkThreadMemoryInstance)
        g_hkThreadMemoryInstance->removeReference();
    g_hkThreadMemoryInstance = nullptr;
    hkMemory* memory = g_hkMemoryInstance;
    g_hkMemoryInstance = nullptr;
    memory->removeReference();
    btSetCustomEnterProfileZoneFunc(s_OldEnterZone);
    btSetCustomLeaveProfileZoneFunc(s_OldLeaveZone);
    btAlignedAllocSetCustom(nullptr, nullptr);
    // Cleared this late so that a message raised while the memory objects are released still
    // reaches the function.
    s_ErrorFunction = nullptr;
    s_ErrorObject = nullptr;
    s_Initialized = false;
    return HK_SUCCESS;
}

hkBool hkBaseSystem::isInitialized()
{
    return s_Initialized;
}

hkErrorReportFunction hkBaseSystem::getErrorFunction(void** objectOut)
{
    if (objectOut)
        *objectOut = s_ErrorObject;
    return s_ErrorFunction;
}
