#pragma once
// Heaps of "Memory.registry" for tests in the process-wide memory manager. Its Init makes the
// overflow heaps from all that is left of both banks, so a second Init can make nothing. Fixtures
// ask for their heaps here in every SetUp instead: a heap that exists is kept, and the first call
// also makes the common set below, so another fixture of the same program still finds its heap
// when the whole program runs in one process.
#include "Tools/Engine/Foundation/MemoryManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace TestHeapsDetail
{
inline int SizeOf(const MemoryRegistryHeap& heap)
{
    for (unsigned int v = 0; v < heap.m_NumValues; ++v)
        if (std::strcmp(heap.m_pValues[v].m_pName, "Size") == 0)
            return heap.m_pValues[v].m_IntData;
    return 0;
}
} // namespace TestHeapsDetail

/// Makes whichever of the heaps the process-wide manager lacks (by name); on the first call also the
/// overflow heaps and the common test heaps ("Lua", "FMOD", "Level", "LevelShared", "Controller", "Havok", "HBM",
/// "UI"), each at least as large as asked. A heap outside that set asked for only after the first call fails the test:
/// add it to the set.
inline void UseTestHeaps(const MemoryRegistryHeap* pHeaps, unsigned int numHeaps)
{
    static const MemoryRegistryValue k4MB[] = {
        {"Size", 4 << 20, nullptr}, {"Alignment", 32, nullptr}, {"Bank", 2, nullptr}};
    static const MemoryRegistryValue k8MB[] = {
        {"Size", 8 << 20, nullptr}, {"Alignment", 32, nullptr}, {"Bank", 2, nullptr}};
    static const MemoryRegistryValue k2MB[] = {
        {"Size", 2 << 20, nullptr}, {"Alignment", 32, nullptr}, {"Bank", 2, nullptr}};
    static const MemoryRegistryValue k1MB[] = {
        {"Size", 1 << 20, nullptr}, {"Alignment", 32, nullptr}, {"Bank", 2, nullptr}};
    static const MemoryRegistryHeap kCommon[] = {{"Lua", k4MB, 3},         {"FMOD", k4MB, 3},       {"Level", k4MB, 3},
                                                 {"LevelShared", k1MB, 3}, {"Controller", k1MB, 3}, {"Havok", k8MB, 3},
                                                 {"HBM", k2MB, 3},         {"UI", k1MB, 3}};
    MemoryManager& manager = MemoryManager::Instance();
    std::vector<MemoryRegistryHeap> missing;
    for (unsigned int h = 0; h < numHeaps; ++h)
        if (!manager.GetHeap(pHeaps[h].m_pName))
            missing.push_back(pHeaps[h]);
    if (manager.GetHeap("Overflow"))
    {
        for (const MemoryRegistryHeap& heap : missing)
            ADD_FAILURE() << "Heap " << heap.m_pName << " is asked for after the test heaps were made: add it to "
                          << "UseTestHeaps' common set";
        return;
    }
    for (const MemoryRegistryHeap& common : kCommon)
    {
        auto asked = std::find_if(missing.begin(), missing.end(),
                                  [&](const MemoryRegistryHeap& heap)
                                  { return std::strcmp(heap.m_pName, common.m_pName) == 0; });
        if (asked == missing.end())
        {
            if (!manager.GetHeap(common.m_pName))
                missing.push_back(common);
        }
        else if (TestHeapsDetail::SizeOf(*asked) < TestHeapsDetail::SizeOf(common))
            *asked = common;
    }
    manager.Init(missing.data(), static_cast<unsigned int>(missing.size()));
}
