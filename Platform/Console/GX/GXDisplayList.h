#pragma once
// Execution of the command stream: primitives from display lists and from GXBegin/GXEnd.
#include "Platform/Console/GX/GXState.h"

/// Decodes, transforms and draws `count` vertices of primitive `prim` from `data` (`avail` bytes,
/// big-endian). Returns the bytes used, or 0 when the data ends early (nothing is drawn then).
u32 GXRunPrimitive(u8 prim, GXVtxFmt fmt, const u8* data, u32 avail, u32 count);

/// Forgets every cached transformed vertex: called before each command stream call runs, since
/// state and array contents may have changed in between.
void GXVertexCacheInvalidate();
