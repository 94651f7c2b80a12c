#pragma once
// The remote power-off utility: switches off every connected remote and
// returns. It shows nothing, reads no input and has no time-out.
#include "Platform/Console/Types.h"

/// The whole program: sets up a heap over MEM2 for the remote library, starts the library,
/// powers the remotes off and stops the library. Returns 0; a heap that cannot be made stops
/// the program through OSPanic.
int KellomatMain();

/// Disconnects all four channels and returns once every one of them probes as empty.
void PowerOffControllers();

/// The remote library's memory callbacks, on the MEM2 heap's allocator (32-byte aligned).
void* MyAlloc(u32 size);
u8 MyFree(void* block);
