/*
 * Checks the layer between the physics kit and the engine: kit allocations that land in an engine
 * heap and show in profiler counters, kit messages that become asserts, engine streams read
 * through the kit's stream interface, and the animation chunk cache built from registry settings.
 * Tests that need a world call InitWorld themselves, since some behaviour is checked before one
 * exists. ExpectAssert uses up the assert it matches, so a following ExpectNoAssert also shows
 * that nothing was left over.
 */
#include "tests/Engine/Physics/PhysicsTestSupport.h"

#include "Platform/Havok/Animation/hkaDefaultChunkCache.h"
#include "Platform/Havok/Common/hkBaseSystem.h"
#include "Tools/Engine/Data/Stream.h"
#include "Tools/Engine/Foundation/ProfilerCounter.h"
#include "Tools/Engine/Physics/HavokErrorHandler.h"
#include "Tools/Engine/Physics/HavokInputStream.h"
#include "Tools/Engine/Physics/HavokMemory.h"

#include <cstring>
#include <string>

namespace
{
const char* const kCounters[] = {
    "Havok\\System_MallocCount",   "Havok\\System_FreeCount",  "Havok\\ChunkBatch_MallocCount",
    "Havok\\ChunkBatch_FreeCount", "Havok\\Chunk_MallocCount", "Havok\\Chunk_FreeCount",
};

int CounterValue(const char* pName)
{
    // Starts at -1, which no expected count equals, so a counter that leaves the value unwritten
    // fails the comparison.
    int value = -1;
    ProfilerCounter::GetCounter(pName)->GetValue(&value);
    return value;
}

/// One round of each allocation kind: a system block, a chunk and a batch of three.
void AllocateAndFreeOnce()
{
    void* pSystem = VQSystemAlloc(64, 16);
    VQSystemFree(pSystem);
    void* pChunk = hkMemAlloc(100, HK_MEMORY_CLASS_BASE);
    // The size and memory class are passed again on release and have to match those of the
    // allocation.
    hkMemFree(pChunk, 100, HK_MEMORY_CLASS_BASE);
    void* blocks[3];
    hkMemory::getInstance().allocateChunkBatch(blocks, 3, 48, HK_MEMORY_CLASS_BASE);
    hkMemory::getInstance().deallocateChunkBatch(blocks, 3, 48, HK_MEMORY_CLASS_BASE);
}

TEST_F(PhysicsTest, KitMemoryComesFromTheHavokHeap)
{
    InitWorld();
    Heap* pHavok = MemoryManager::Instance().GetHeap("Havok");
    void* pChunk = hkMemAlloc(100, HK_MEMORY_CLASS_BASE);
    void* pSystem = hkSystemMalloc(100, 16);
    EXPECT_EQ(pHavok, MemoryManager::Instance().GetHeap(static_cast<const void*>(pChunk)));
    EXPECT_EQ(pHavok, MemoryManager::Instance().GetHeap(static_cast<const void*>(pSystem)));
    EXPECT_EQ(pHavok, MemoryManager::Instance().GetHeap(static_cast<const void*>(GetWorld())));
    // No alignment is asked of hkMemAlloc, yet chunks are expected to start on a 32-byte boundary.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pChunk) % 32);
    hkMemFree(pChunk, 100, HK_MEMORY_CLASS_BASE);
    hkSystemFree(pSystem);
    // Kit system allocations reach the engine through these two function pointers, so they must
    // still point at the engine's pair once the world is up.
    EXPECT_EQ(&VQSystemAlloc, hkSystemMalloc);
    EXPECT_EQ(&VQSystemFree, hkSystemFree);
}

TEST_F(PhysicsTest, CountersMoveOnlyWhileProfilingAndResetEachFrame)
{
    // Clears whatever earlier work may have counted, so the zeros below mean that nothing was
    // counted while profiling was off.
    ProfilerProbes::Instance().ResetFrame();
    AllocateAndFreeOnce();
    for (const char* pName : kCounters)
        EXPECT_EQ(0, CounterValue(pName)) << pName;

    ProfilerProbes::Instance().SetEnabled(true);
    AllocateAndFreeOnce();
    // In the order of kCounters. A batch counts its blocks rather than its calls, so one batch of
    // three gives 3 and 3 between the single system and chunk pairs.
    const int expected[] = {1, 1, 3, 3, 1, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], CounterValue(kCounters[i])) << kCounters[i];
    ProfilerProbes::Instance().ResetFrame();
    for (const char* pName : kCounters)
        EXPECT_EQ(0, CounterValue(pName)) << pName;
    // The probes are a singleton, so the setting would otherwise outlive this test.
    ProfilerProbes::Instance().SetEnabled(false);
}

TEST_F(PhysicsTest, RuntimeBlocksAreNotProvided)
{
    hkMemory& memory = hkMemory::getInstance();
    EXPECT_EQ(nullptr, memory.allocateRuntimeBlock(64, HK_MEMORY_CLASS_BASE));
    ExpectAssert("Havok runtime allocator not implemented!");
    memory.preAllocateRuntimeBlock(64, HK_MEMORY_CLASS_BASE);
    ExpectNoAssert();
    char block[64];
    memory.provideRuntimeBlock(block, 64, HK_MEMORY_CLASS_BASE);
    memory.deallocateRuntimeBlock(block, 64, HK_MEMORY_CLASS_BASE);
    memory.freeRuntimeBlocks();
    hkMemoryStatistics statistics;
    memory.calculateStatistics(statistics);
    memory.printStatistics(nullptr);
    // One assert for each of the five calls since the last check: provide, deallocate, free,
    // calculate and print.
    for (int i = 0; i < 5; ++i)
        ExpectAssert("Havok runtime allocator not implemented!");
}

TEST_F(PhysicsTest, KitMessagesBecomeAssertsExceptReportsAndDisabledIds)
{
    // Before the world: the base system's own error object passes them on.
    HK_WARN(0x1234, "before the world");
    // Only the tail is matched, because the full message starts with this file's own path and
    // line.
    ExpectAssert("] Warning : before the world");
    InitWorld();
    ASSERT_NE(nullptr, dynamic_cast<HavokErrorHandler*>(hkError::getInstancePtr()));
    HK_REPORT(0x1234, "a report");
    ExpectNoAssert();
    // Type 7 yields an empty label, which leaves two spaces between the bracket and the colon.
    struct Case
    {
        int m_Type;
        const char* m_pMark;
    } cases[] = {{hkError::MESSAGE_WARNING, "] Warning : kit text"},
                 {hkError::MESSAGE_ASSERT, "] Assert : kit text"},
                 {hkError::MESSAGE_ERROR, "] Error : kit text"},
                 {7, "]  : kit text"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Type);
        hkError::getInstance().message(static_cast<hkError::Message>(c.m_Type), 0x42, "kit text", "kit.cpp", 12);
        // The message is built as file(line), then the id as eight hex digits, so 0x42 prints as
        // 0x00000042, then the label and text.
        ExpectAssert((std::string("kit.cpp(12): [0x00000042") + c.m_pMark).c_str());
    }
    // The two ids the world switches off, one switched off later, and a section's id taken for -1.
    HK_WARN(static_cast<int>(0xF0FF0080u), "disabled");
    HK_WARN(static_cast<int>(0xAD67FA3Au), "disabled");
    hkError::getInstance().setEnabled(0x77, false);
    HK_ERROR(0x77, "disabled");
    hkError::getInstance().sectionBegin(0x77, "section");
    HK_WARN(-1, "disabled by its section");
    hkError::getInstance().sectionEnd();
    ExpectNoAssert();
    // With the section closed, -1 stands for no other id and prints as its own bits, 0xFFFFFFFF.
    HK_WARN(-1, "no section");
    ExpectAssert("[0xFFFFFFFF] Warning : no section");
}

TEST_F(PhysicsTest, ReportsThroughTheOutputFunctionAreSilent)
{
    // HavokError receives a finished line of text, so a report can be told from a warning only by
    // the words in it.
    HavokErrorHandler::HavokError("kit.cpp(1): [0x00000001] Report : fine", nullptr);
    ExpectNoAssert();
    HavokErrorHandler::HavokError("kit.cpp(1): [0x00000001] Warning : not fine", nullptr);
    ExpectAssert("kit.cpp(1): [0x00000001] Warning : not fine");
    EXPECT_EQ("0", m_Asserts.GetRecords().empty() ? std::string("0") : m_Asserts.GetRecords()[0].m_Condition);
}

/// An engine stream over a few bytes whose skips can be made to fail.
class ByteStream : public IInputStream
{
public:
    // The bytes are borrowed, so the array has to outlive the stream.
    ByteStream(const char* pBytes, int length) : m_pBytes(pBytes), m_Length(length) {}
    void Close() override {}
    int Read(void* pBuffer, int numBytes) override
    {
        // Cuts the request to what is left: at position 5 of 6, asking for 4 copies 1 byte, and at
        // the end it copies none.
        int count = numBytes < m_Length - m_Position ? numBytes : m_Length - m_Position;
        std::memcpy(pBuffer, m_pBytes + m_Position, static_cast<size_t>(count));
        m_Position += count;
        return count;
    }
    int GetLastNumBytesRead() override { return 0; }
    int Skip(int numBytes) override
    {
        // A skip is all or nothing. Going past the end leaves the position alone and returns 0;
        // otherwise the result is 1, a success flag and not a distance.
        if (numBytes > m_Length - m_Position)
            return 0;
        m_Position += numBytes;
        return 1;
    }
    int GetLength() override { return m_Length; }

private:
    const char* m_pBytes;
    int m_Length;
    int m_Position = 0;
};

TEST_F(PhysicsTest, InputStreamForwardsReadsAndSkipsAndHasNoMarksOrPosition)
{
    const char bytes[] = {1, 2, 3, 4, 5, static_cast<char>(0x80)};
    ByteStream engineStream(bytes, sizeof(bytes));
    HavokInputStream* pStream = new HavokInputStream(&engineStream);
    EXPECT_TRUE(pStream->isOk());
    char buffer[4] = {};
    EXPECT_EQ(2, pStream->read(buffer, 2));
    EXPECT_EQ(2, buffer[1]);
    // The engine stream answers 1, but the wrapper reports the 2 bytes skipped. The refused skip
    // of 5, with only two bytes left, moves nothing, so the next character is still the fifth
    // byte.
    EXPECT_EQ(2, pStream->skip(2));
    EXPECT_EQ(0, pStream->skip(5));
    EXPECT_EQ(5, pStream->readChar());
    // The byte 0x80 is sign-extended to -128; the call after it finds nothing left and returns -1.
    EXPECT_EQ(-128, pStream->readChar());
    EXPECT_EQ(-1, pStream->readChar());
    EXPECT_EQ(0, pStream->read(buffer, 4));
    EXPECT_FALSE(pStream->markSupported());
    EXPECT_EQ(HK_FAILURE, pStream->setMark(16));
    EXPECT_EQ(HK_FAILURE, pStream->rewindToMark());
    EXPECT_FALSE(pStream->seekTellSupported());
    EXPECT_EQ(-1, pStream->tell());
    ExpectAssert("tell not supported on HavokInputStream");
    pStream->removeReference();

    HavokInputStream* pEmpty = new HavokInputStream(nullptr);
    EXPECT_FALSE(pEmpty->isOk());
    pEmpty->removeReference();
}

TEST_F(PhysicsTest, ChunkCacheIsMadeOnDemandAndRebuiltOnce)
{
    InitWorld();
    EXPECT_EQ(0, GetManager()->GetAnimationCacheSize());
    hkaDefaultChunkCache* pFirst = GetManager()->GetChunkCache();
    ASSERT_NE(nullptr, pFirst);
    ASSERT_EQ(1, pFirst->getNumPools());
    // One pool of 11 buckets with 3 slots each gives 33 slots, of 10240 bytes while the registry
    // size has not been changed.
    EXPECT_EQ(11, pFirst->getPoolCinfo(0).m_numBuckets);
    EXPECT_EQ(3, pFirst->getPoolCinfo(0).m_slotsPerBucket);
    EXPECT_EQ(10240, pFirst->getPoolCinfo(0).m_chunkSize);
    EXPECT_EQ(10240, GetManager()->GetAnimationCacheSize());
    EXPECT_EQ(MemoryManager::Instance().GetHeap("Havok"),
              MemoryManager::Instance().GetHeap(static_cast<const void*>(pFirst->getPoolStorage(0))));
    EXPECT_EQ(pFirst, GetManager()->GetChunkCache());
    // Starts as true, so a false below can only have been read from the registry: building the
    // cache clears the request.
    bool rebuild = true;
    Registry::Instance()->GetHandle("Animation", "RebuildCache", true)->GetValue(&rebuild);
    EXPECT_FALSE(rebuild);

    // The size is in place before the rebuild is requested, so the next GetChunkCache call finds
    // both.
    SetRegistryInt("Animation", "CacheSize", 2048);
    SetRegistryBool("Animation", "RebuildCache", true);
    hkaDefaultChunkCache* pSecond = GetManager()->GetChunkCache();
    ASSERT_NE(nullptr, pSecond);
    EXPECT_EQ(2048, pSecond->getPoolCinfo(0).m_chunkSize);
    EXPECT_EQ(2048, GetManager()->GetAnimationCacheSize());
    // The same pointer again shows that the rebuild request was used up by the call before.
    EXPECT_EQ(pSecond, GetManager()->GetChunkCache());
}

TEST_F(PhysicsTest, ARestartedWorldMakesItsChunkCacheAgain)
{
    InitWorld();
    ASSERT_NE(nullptr, GetManager()->GetChunkCache());
    // Whatever the shutdown prints is captured and dropped, which keeps it out of the test output.
    testing::internal::CaptureStdout();
    PhysicsSystem::Instance()->UninitWorld();
    testing::internal::GetCapturedStdout();
    InitWorld();
    hkaDefaultChunkCache* pCache = GetManager()->GetChunkCache();
    ASSERT_NE(nullptr, pCache);
    EXPECT_EQ(10240, pCache->getPoolCinfo(0).m_chunkSize);
}
} // namespace
