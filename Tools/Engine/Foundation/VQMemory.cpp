#include "Tools/Engine/Foundation/VQMemory.h"

#include "Tools/Engine/Foundation/MemoryManager.h"

#include <atomic>

namespace
{
// One process-wide pending attribution, not one per thread: a `new` on another thread in between
// takes it. Atomics only keep that race harmless; the attribution itself may then be wrong.
std::atomic<const char*> s_CurrentFile{nullptr};
std::atomic<int> s_CurrentLine{0};
} // namespace

void* VQmalloc(unsigned long size, const char* file, int line)
{
    return MemoryManager::Instance().Malloc(size, file, line, nullptr);
}

void* VQrealloc(void* pMemory, unsigned long size, const char* file, int line)
{
    return MemoryManager::Instance().Realloc(pMemory, size, file, line, nullptr);
}

void VQfree(void* pMemory)
{
    if (pMemory)
        MemoryManager::Instance().Free(pMemory);
}

int VQSetMemoryInfo(const char* file, int line)
{
    s_CurrentFile.store(file, std::memory_order_relaxed);
    s_CurrentLine.store(line, std::memory_order_relaxed);
    return 0;
}

void VQTakeMemoryInfo(const char** pFile, int* pLine)
{
    *pFile = s_CurrentFile.exchange("Undefined", std::memory_order_relaxed);
    *pLine = s_CurrentLine.exchange(0, std::memory_order_relaxed);
}
