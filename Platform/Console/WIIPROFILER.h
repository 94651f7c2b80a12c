#pragma once
// The console SDK's host-communication profiler. No host profiler exists on this machine, so
// starting it and marking frames do nothing and it needs no buffer.
#include "Platform/Console/Types.h"

inline void WIIPROFILER_Init(void* /*pBuffer*/, u32 /*size*/) {}
inline void WIIPROFILER_MarkFrameBegin() {}
