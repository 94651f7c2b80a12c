#pragma once
// The engine's allocation entry points. Memory comes from the calling thread's current heap
// (see AllocationScope) and is recorded with the caller's file and line. Nothing throws.

/// Null when every heap of the fallback chain is full.
void* VQmalloc(unsigned long size, const char* file, int line);
/// Null pointer: allocates; size 0: frees and returns null. On failure returns null and the old
/// block stays valid.
void* VQrealloc(void* pMemory, unsigned long size, const char* file, int line);
/// Null does nothing.
void VQfree(void* pMemory);
/// Attributes the next global `new` (on any thread) to `file` and `line`; returns 0 so it can
/// stand in an expression.
int VQSetMemoryInfo(const char* file, int line);
/// Hands out the pending attribution and resets it to "Undefined", 0 (used by the global `new`).
void VQTakeMemoryInfo(const char** pFile, int* pLine);
