#pragma once
// Starting and stopping the kit.
#include "Platform/Havok/Common/hkError.h"
#include "Platform/Havok/Common/hkMemory.h"

class hkBaseSystem
{
public:
    /// Installs the memory objects (adding a reference to each; the caller drops its own), a default
    /// error object reporting through `errorFunction`, and routes Bullet's allocator through the
    /// system hooks. Call before any other kit object exists; fails when already running.
    static hkResult init(hkMemory* memory, hkThreadMemory* threadMemory, hkErrorReportFunction errorFunction,
                         void* errorObject = nullptr);
    /// Releases the error singleton and the memory objects and restores Bullet's allocator. Every
    /// kit object must be gone by then.
    static hkResult quit();
    static hkBool isInitialized();

    /// The function messages go to when no error singleton is installed.
    static hkErrorReportFunction getErrorFunction(void** objectOut);
};
