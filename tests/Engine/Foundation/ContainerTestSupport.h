#pragma once
// Helpers shared by the container tests: which heap holds a container's memory, and how much a
// heap has in use.
#include "Tools/Engine/Foundation/MemoryManager.h"

#include <string>

inline std::string HeapNameOf(const void* pMemory)
{
    Heap* pHeap = MemoryManager::Instance().FindHeap(pMemory);
    return pHeap ? pHeap->GetName() : "(none)";
}

inline unsigned long HeapSizeUsed(const char* heapName)
{
    return MemoryManager::Instance().GetHeap(heapName)->GetSizeUsed();
}
