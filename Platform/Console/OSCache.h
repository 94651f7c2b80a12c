#pragma once
// Data-cache maintenance. The host's memory is coherent between the CPU and the software
// graphics processor, so these only mark where the console needs them.
#include "Platform/Console/Types.h"

inline void DCFlushRange(void*, u32) {}
inline void DCFlushRangeNoSync(void*, u32) {}
inline void DCStoreRange(void*, u32) {}
inline void DCStoreRangeNoSync(void*, u32) {}
inline void DCInvalidateRange(void*, u32) {}
inline void ICInvalidateRange(void*, u32) {}
