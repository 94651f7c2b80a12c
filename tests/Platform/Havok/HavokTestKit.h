/*
 * Wraps each test in a full start and stop of the base system and turns leaks into failed
 * expectations at teardown. SetUp resets the shared counters and texts, then swaps in the counting
 * hooks before init; TearDown restores the old hooks only after quit, so blocks go back through
 * the pair that handed them out. Chunks are themselves taken through the system hook, so an
 * outstanding chunk counts in both totals.
 */
#pragma once
// A running kit for tests: counting memory and system hooks, an error function that records the
// formatted texts, and the base system started and stopped around each test.
#include "Platform/Havok/Common/hkBaseSystem.h"
#include "Platform/Havok/Common/hkTestControl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

struct HavokCounters
{
    int m_systemBlocks = 0; // outstanding system-hook blocks
    int m_systemAllocs = 0;
    int m_chunks = 0; // outstanding memory-object chunks
    int m_chunkAllocs = 0; // memory-object chunks ever allocated
    long m_chunkBytes = 0;
};

inline HavokCounters& Counters()
{
    static HavokCounters s_Counters;
    return s_Counters;
}

inline void* CountingSystemMalloc(int size, int alignment)
{
    ++Counters().m_systemBlocks;
    ++Counters().m_systemAllocs;
    void* p = nullptr;
    // posix_memalign accepts only powers of two that are multiples of the pointer size, so a
    // request for 4 is raised to 16.
    return posix_memalign(&p, alignment < 16 ? 16 : static_cast<std::size_t>(alignment), static_cast<std::size_t>(size)) == 0 ? p : nullptr;
}

inline void CountingSystemFree(void* p)
{
    --Counters().m_systemBlocks;
    std::free(p);
}

class CountingMemory : public hkMemory
{
public:
    void* allocateChunk(int numBytes, HK_MEMORY_CLASS) override
    {
        ++Counters().m_chunks;
        ++Counters().m_chunkAllocs;
        Counters().m_chunkBytes += numBytes;
        return CountingSystemMalloc(numBytes, 16);
    }
    void deallocateChunk(void* p, int numBytes, HK_MEMORY_CLASS) override
    {
        if (!p)
            return;
        --Counters().m_chunks;
        Counters().m_chunkBytes -= numBytes;
        CountingSystemFree(p);
    }
};

inline std::vector<std::string>& ReportedTexts()
{
    static std::vector<std::string> s_Texts;
    return s_Texts;
}

inline void RecordError(const char* text, void*)
{
    ReportedTexts().push_back(text);
}

class HavokKitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Counters() = HavokCounters();
        ReportedTexts().clear();
        hkTestControl::clearErrors();
        m_oldMalloc = hkSystemMalloc;
        m_oldFree = hkSystemFree;
        hkSystemMalloc = CountingSystemMalloc;
        hkSystemFree = CountingSystemFree;
        hkMemory* memory = new CountingMemory();
        hkThreadMemory* thread = new hkThreadMemory(memory);
        ASSERT_EQ(HK_SUCCESS, hkBaseSystem::init(memory, thread, RecordError));
        // The base system keeps both objects until quit; holding on to these references would
        // leave them alive past it.
        thread->removeReference();
        memory->removeReference();
        // Taken after init, so objects of the base system itself are not counted as leaks. The
        // comparison must likewise come before quit.
        m_liveAtStart = hkTestControl::getLiveObjectCount();
    }
    void TearDown() override
    {
        EXPECT_EQ(m_liveAtStart, hkTestControl::getLiveObjectCount()) << "kit objects left alive";
        EXPECT_EQ(HK_SUCCESS, hkBaseSystem::quit());
        EXPECT_EQ(0, Counters().m_chunks) << "memory-object chunks left at quit";
        EXPECT_EQ(0, Counters().m_systemBlocks) << "system blocks left at quit";
        hkSystemMalloc = m_oldMalloc;
        hkSystemFree = m_oldFree;
    }

    int m_liveAtStart = 0;
    hkSystemMallocFunc m_oldMalloc;
    hkSystemFreeFunc m_oldFree;
};
