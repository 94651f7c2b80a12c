#pragma once
// Makes the heap "Debug" current for the debugging tools (the assert window, the script debugger).
// Asserts may come from inside the memory manager, so this one never asserts or allocates: without a
// "Debug" heap, a stack slot or room on the stack the caller's heap simply stays current.
#include "Tools/Engine/Foundation/MemoryManager.h"

class DebugHeapScope
{
public:
    DebugHeapScope()
    {
        MemoryManager& manager = MemoryManager::Instance();
        m_Pushed = manager.TryPushHeap(manager.GetHeap("Debug"));
    }
    ~DebugHeapScope()
    {
        if (m_Pushed)
            MemoryManager::Instance().PopHeap();
    }
    DebugHeapScope(const DebugHeapScope&) = delete;
    DebugHeapScope& operator=(const DebugHeapScope&) = delete;

private:
    bool m_Pushed;
};
