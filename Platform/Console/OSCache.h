#pragma once
// Data-cache maintenance. The host's memory is coherent between the CPU and the software
// graphics processor, so these only mark where the console needs them.
#include "Platform/Console/Types.h"

#include <cstring>

// The graphics stand-in's call trace (GXSync.h): a flush is recorded there, so a test can check it
// comes before the texture-cache invalidation that follows it. Callers link the graphics stand-in.
void GXTraceCall(const char* name);

inline void DCFlushRange(void*, u32)
{
    GXTraceCall("DCFlushRange");
}
inline void DCFlushRangeNoSync(void*, u32) {}
inline void DCStoreRange(void*, u32) {}
inline void DCStoreRangeNoSync(void*, u32) {}
inline void DCInvalidateRange(void*, u32) {}
inline void ICInvalidateRange(void*, u32) {}
/// Zeroes the range through the cache (the console clears whole 32-byte lines; here every byte).
inline void DCZeroRange(void* addr, u32 nbytes)
{
    if (addr && nbytes)
        std::memset(addr, 0, nbytes);
}
inline void DCTouchRange(void*, u32) {}
/// Orders the processor's memory accesses; the host's are already ordered for the software GPU.
inline void PPCSync() {}
