/*
 * Exercises a heap-based memory manager through its public calls: building and initialising heaps,
 * allocating with fallback, reallocating, tracking allocations by signature, and per-thread heap
 * stacks. The fixture owns two memory arenas and builds a manager on them; a test calls either
 * Make, for the two constructed heaps, or MakeAndInit, which adds registry and overflow heaps.
 * Asserts raised by the manager are captured as records, which the tests then match and clear. The
 * heap sizes are chosen together, so that a given request is known to fit some heaps and overrun
 * others. Later tests run several threads and compare counters, signatures and used sizes with
 * their starting values.
 */
#include "Tools/Engine/Foundation/MemoryManager.h"

#include "tests/Engine/Foundation/MemoryTestArenas.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/FreshProcess.h"
#include "tests/Support/Sanitizers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The arena sizes fix the fallback arithmetic of the tests below. Bank 1 has 1 MiB: 256 KiB
// Engine, 64 KiB LevelShared, and 704 KiB left for Overflow1. Bank 2 has 3 MiB: 2 MiB Debug, 64
// KiB UI, and 960 KiB left for Overflow. Changing one size means checking the request sizes again.
constexpr unsigned long kMem1 = 1 << 20;
constexpr unsigned long kMem2 = 3 << 20;

// numSigs limits how many allocations can be tracked at once; one test lowers it to 2 to run out
// of signatures.
MemoryManagerConfig SmallConfig(unsigned int numSigs = 1000)
{
    MemoryManagerConfig config;
    config.m_Engine = {256 * 1024, {16, 16, 8, 8}};
    config.m_Debug = {2 << 20, {16, 16, 8, 8}};
    config.m_NumAllocSigs = numSigs;
    return config;
}

// An entry carries its value either as a number or as a string: Size uses the number,
// AllocatorType the string.
const MemoryRegistryValue kLevelSharedValues[] = {{"Size", 64 * 1024, nullptr},     {"Alignment", 32, nullptr},
                                                  {"AllocatorType", 0, "BestFit"},  {"BlockAllocator32", 10, nullptr},
                                                  {"BlockAllocator64", 5, nullptr}, {"Bank", 1, nullptr},
                                                  {"Comment", 5, nullptr}};
// AllocatorType is left out here, so the UI heap shows which allocator is chosen by default.
const MemoryRegistryValue kUIValues[] = {
    {"Size", 64 * 1024, nullptr}, {"Alignment", 16, nullptr}, {"Bank", 2, nullptr}};
// The last number is the length of the value array and must follow any entry added to or removed
// from it.
const MemoryRegistryHeap kRegistry[] = {{"LevelShared", kLevelSharedValues, 7}, {"UI", kUIValues, 3}};

/// Expects exactly these asserts, in this order, each containing all of its parts.
void ExpectAssertSequence(const std::vector<std::vector<const char*>>& expected)
{
    // This refers to the live record list, so Clear has to wait until the comparisons are done. A
    // wrong count makes ASSERT_EQ return from this helper alone: the calling test goes on, with
    // the records still in place.
    const std::vector<AssertCapture::Record>& records = AssertCapture::GetActive()->GetRecords();
    ASSERT_EQ(records.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        for (const char* part : expected[i])
            EXPECT_NE(records[i].m_Message.find(part), std::string::npos) << records[i].m_Message << "\nlacks " << part;
    }
    AssertCapture::GetActive()->Clear();
}

// Members are destroyed in reverse order of declaration, so m_pManager goes before m_Arenas, whose
// memory it manages. Keep that order when adding members.
class MemoryManagerTest : public AssertCaptureTest
{
protected:
    MemoryManagerTest() : m_Arenas(kMem1, kMem2) {}

    // Meant to be called once per test: reset receives an already built manager, so a second call
    // would construct the new one on the same arenas while the old one still exists.
    MemoryManager& Make(const MemoryManagerConfig& config = SmallConfig())
    {
        m_pManager.reset(new MemoryManager(m_Arenas.Get(), config));
        return *m_pManager;
    }
    MemoryManager& MakeAndInit()
    {
        Make();
        // Init prints its heap report to stdout. The capture ends before this method returns
        // because googletest allows one stdout capture at a time, and several tests start their
        // own afterwards.
        testing::internal::CaptureStdout();
        m_pManager->Init(kRegistry, 2);
        m_InitOutput = testing::internal::GetCapturedStdout();
        return *m_pManager;
    }

    // Collects the signatures in use, newest first. The enumeration position is kept in the
    // manager, so the reset and the whole walk run under its lock. The pointers refer to the
    // manager's own records and are used after Unlock; read them before the next allocation or
    // free.
    std::vector<AllocSig*> Signatures()
    {
        std::vector<AllocSig*> sigs;
        m_pManager->Lock();
        m_pManager->AllocSig_EnumReset();
        while (AllocSig* pSig = m_pManager->AllocSig_EnumNext())
            sigs.push_back(pSig);
        m_pManager->Unlock();
        return sigs;
    }

    MemoryTestArenas m_Arenas;
    std::unique_ptr<MemoryManager> m_pManager;
    std::string m_InitOutput;
};

TEST_F(MemoryManagerTest, ConstructionMakesEngineAndDebugAndPushesEngine)
{
    MemoryManager& manager = Make();
    ASSERT_EQ(manager.GetNumHeaps(), 2u);
    // GetHeap is called by index, by name and by address. The u suffix selects the index form,
    // since a plain 0 is also a null pointer constant.
    EXPECT_STREQ(manager.GetHeap(0u)->GetName(), "Engine");
    EXPECT_EQ(manager.GetHeap(0u)->GetBank(), 1u);
    EXPECT_STREQ(manager.GetHeap(1u)->GetName(), "Debug");
    EXPECT_EQ(manager.GetHeap(1u)->GetBank(), 2u);
    EXPECT_EQ(manager.GetHeap("Debug"), manager.GetHeap(1u));
    EXPECT_EQ(manager.GetHeap("Missing"), nullptr);
    EXPECT_EQ(manager.GetCurrentHeap(), manager.GetHeap(0u));
    // No overflow heap exists until Init has run.
    EXPECT_EQ(manager.GetOverflowHeap(), nullptr);
    EXPECT_EQ(manager.AllocSig_GetMaxSigs(), 1000u);
    void* p = manager.Malloc(100, "File.cpp", 12);
    EXPECT_EQ(manager.GetHeap(static_cast<const void*>(p)), manager.GetHeap(0u));
    manager.Free(p);
}

// Heaps are numbered in order of creation: the two constructed ones, the registry's in array
// order, then Overflow1 from bank 1 and Overflow from bank 2. The heap ID equals that index.
TEST_F(MemoryManagerTest, InitMakesRegistryHeapsThenOverflowHeapsFromWhatIsLeft)
{
    MemoryManager& manager = MakeAndInit();
    ASSERT_EQ(manager.GetNumHeaps(), 6u);
    const char* names[] = {"Engine", "Debug", "LevelShared", "UI", "Overflow1", "Overflow"};
    for (unsigned int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(manager.GetHeap(i)->GetName(), names[i]);
        EXPECT_EQ(manager.GetHeap(i)->GetHeapID(), static_cast<signed char>(i));
    }
    Heap* pLevelShared = manager.GetHeap("LevelShared");
    EXPECT_EQ(pLevelShared->GetSize(), 64u * 1024);
    EXPECT_EQ(pLevelShared->GetAllocatorType(), AllocatorType_BestFit);
    EXPECT_EQ(pLevelShared->GetBank(), 1u);
    Heap* pUI = manager.GetHeap("UI");
    EXPECT_EQ(pUI->GetAllocatorType(), AllocatorType_FirstFit);
    EXPECT_EQ(pUI->GetAlignment(), 16u);
    EXPECT_EQ(pUI->GetBank(), 2u);
    EXPECT_EQ(manager.GetOverflowHeap(), manager.GetHeap("Overflow"));
    // 1048576 - 262144 - 65536 leaves 720896 bytes, or 704 KiB.
    EXPECT_EQ(manager.GetHeap("Overflow1")->GetSize(), kMem1 - 256 * 1024 - 64 * 1024);
    // Both arenas are used up.
    EXPECT_EQ(m_Arenas.Left(1), 0u);
    EXPECT_EQ(m_Arenas.Left(2), 0u);

    Heap::Stats stats;
    pLevelShared->GetStats(&stats);
    // BlockAllocator32 lands in entry 0 and BlockAllocator64 in entry 1, with the counts given in
    // kLevelSharedValues.
    EXPECT_EQ(stats.m_BlockAllocators[0].m_BlockCount, 10u);
    EXPECT_EQ(stats.m_BlockAllocators[1].m_BlockCount, 5u);
    EXPECT_NE(m_InitOutput.find("MEM1: 1MB (1024KB) (1048576B)\n"), std::string::npos);
    EXPECT_NE(m_InitOutput.find("     BlockAllocator Size: 32\tCount: 10\n"), std::string::npos);
    EXPECT_NE(m_InitOutput.find("for Overflow heap [BestFit][Bank 2][ID 5]"), std::string::npos);
}

TEST_F(MemoryManagerTest, InvalidBlockAllocatorSizeAndTooManyHeapsAssert)
{
    MemoryManager& manager = Make();
    const MemoryRegistryValue values[] = {{"Size", 1024, nullptr},
                                          {"Alignment", 8, nullptr},
                                          {"Bank", 2, nullptr},
                                          {"BlockAllocator12", 4, nullptr},
                                          {"BlockAllocator136", 4, nullptr}};
    // The heaps share one value array but read just its first three entries: size, alignment and
    // bank. At 1 KiB each they fit easily into the 1 MiB that Debug leaves in bank 2, so slots run
    // out and not memory.
    std::vector<MemoryRegistryHeap> heaps(MemoryManager::MAX_HEAPS, MemoryRegistryHeap{"Small", values, 3});
    // Lets the first heap read the two BlockAllocator entries as well. Sizes 12 and 136 raise one
    // assert each, yet the heap is still made, as the final count of 20 shows.
    heaps[0].m_NumValues = 5;
    testing::internal::CaptureStdout();
    manager.Init(heaps.data(), static_cast<unsigned int>(heaps.size()));
    testing::internal::GetCapturedStdout();
    ExpectAssert("Invalid blockSize specified for BlockAllocator");
    ExpectAssert("Invalid blockSize specified for BlockAllocator");
    // 2 constructed + 18 registry heaps fill the table: the last two keys and both overflow heaps find no slot.
    for (int i = 0; i < 2; ++i)
        ExpectAssert("Did not have a free slot for heap Small, please change the MAX_HEAPS amount in MemoryManager.h");
    ExpectAssert("Did not have a free slot for heap Overflow Bank 1");
    ExpectAssert("Did not have a free slot for heap Overflow Bank 2");
    EXPECT_EQ(manager.GetNumHeaps(), 20u);
    EXPECT_EQ(manager.GetOverflowHeap(), nullptr);
}

TEST_F(MemoryManagerTest, FallbackChainAssertsAtEachStepAndRecordsBothHeaps)
{
    // Answers Skip, which silences the fallback sites for the rest of the process: only a process of
    // its own may do that.
    if (!InFreshProcess())
    {
        // The string repeats this test's suite and name, so it has to change when the test is
        // renamed.
        EXPECT_TRUE(PassesInAFreshProcess("MemoryManagerTest.FallbackChainAssertsAtEachStepAndRecordsBothHeaps"));
        return;
    }
    MemoryManager& manager = MakeAndInit();
    Heap* pEngine = manager.GetHeap("Engine");
    Heap* pUI = manager.GetHeap("UI");
    // Larger than Engine, UI, Overflow (~0.9 MiB) and Overflow1 (0.7 MiB); Debug (2 MiB) has room.
    const unsigned long size = 1200 * 1024;
    // No heap is pushed here, so the request goes to Engine, the top of the stack; pUI is the
    // extra heap to try before the general overflow heaps. The order is Engine, UI, Overflow,
    // Overflow1, Debug.
    void* p = manager.Malloc(size, "Fallback.cpp", 42, pUI);
    ASSERT_NE(p, nullptr);
    // There is one assert per failed heap, naming the heap that failed and the one tried next. The
    // messages call the heap named Overflow 'Overflow0' when it is the next target.
    ExpectAssertSequence(
        {{"Malloc from 'Engine' heap failed.\nFallback.cpp:42\nSize Requested=1228800,  Heap Used=",
          "Attempting to allocate from custom Overflow heap: 'UI'."},
         {"Malloc from 'UI' heap failed.\nFallback.cpp:42\nSize Requested=1228800",
          "Attempting to allocate from 'Overflow0' heap."},
         {"Malloc from 'Overflow' heap failed.\nFallback.cpp:42", "Attempting to allocate from 'Overflow1' heap."},
         {"Malloc from the 'Overflow' heaps failed.  Size Requested=1228800,  Requested Heap=Engine).\n"
          "Attempting to allocate from 'Debug' heap."}});
    // The signature keeps both ends of the chain: Engine as the heap asked for and Debug as the
    // heap that served it.
    AllocSig* pSig = Signatures().front();
    EXPECT_EQ(pSig->m_pMemory, p);
    EXPECT_EQ(pSig->m_pRequestedHeap, pEngine);
    EXPECT_EQ(pSig->m_pActualHeap, manager.GetHeap("Debug"));
    EXPECT_STREQ(pSig->m_pFile, "Fallback.cpp");
    EXPECT_EQ(pSig->m_Line, 42);
    EXPECT_EQ(pSig->m_RequestedSize, size);
    EXPECT_EQ(pSig->m_ActualSize, size);

    // Smaller: Engine fails, Overflow serves it.
    void* q = manager.Malloc(300 * 1024, "Fallback.cpp", 50);
    ExpectAssert("Attempting to allocate from 'Overflow0' heap.");
    EXPECT_EQ(manager.GetHeap(static_cast<const void*>(q)), manager.GetOverflowHeap());

    // Nothing has room: the unskippable assert, and null.
    AssertCapture::GetActive()->SetAnswer(AssertAction_Skip);
    // Two rounds are needed to tell a silenced assert from one that fires again. 8 MiB is more
    // than both arenas together, so each round runs to the end of the chain: the fatal assert
    // comes back in the second, the earlier steps do not.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(manager.Malloc(8 << 20, "Fallback.cpp", 60), nullptr);
        ExpectAssert("OUT OF MEMORY.\nMalloc from 'Debug' heap failed.  Size Requested=8388608");
    }
    // The steps before it were raised once (the overflow steps share one site) and then stayed silent.
    EXPECT_EQ(AssertCapture::GetActive()->GetRecords().size(), 2u);
    AssertCapture::GetActive()->Clear();
    manager.Free(p);
    manager.Free(q);
}

// A realloc that finds no room must leave its input untouched: same contents, same signature with
// the old file, and no step of the realloc counter.
TEST_F(MemoryManagerTest, FailedReallocKeepsTheOldBlockAllocatedAndTracked)
{
    MemoryManager& manager = MakeAndInit();
    char* p = static_cast<char*>(manager.Malloc(100, "Old.cpp", 1));
    std::memset(p, 0x3C, 100);
    manager.Counter_Reset();
    // 16 MiB exceeds the 4 MiB of both arenas, so even Debug fails and the chain ends in the fatal
    // assert.
    EXPECT_EQ(manager.Realloc(p, 16 << 20, "New.cpp", 2), nullptr);
    ExpectAssertSequence(
        {{"Realloc from 'Engine' heap failed.\nNew.cpp:2\nSize Requested=16777216", "'Overflow0' heap."},
         {"Realloc from 'Overflow' heap failed.", "'Overflow1' heap."},
         {"Realloc from all of the 'Overflow' heaps failed.  Size Requested=16777216,  Requested Heap=Engine)"},
         {"OUT OF MEMORY.\nRealloc from 'Debug' heap failed.  Size Requested=16777216"}});
    EXPECT_EQ(manager.Counter_GetReallocCount(), 0u);
    std::vector<AllocSig*> sigs = Signatures();
    ASSERT_EQ(sigs.size(), 1u);
    EXPECT_EQ(sigs[0]->m_pMemory, p);
    EXPECT_STREQ(sigs[0]->m_pFile, "Old.cpp");
    EXPECT_EQ(p[99], 0x3C);
    manager.Free(p);
    EXPECT_TRUE(Signatures().empty());
}

TEST_F(MemoryManagerTest, WithoutTheDebugHeapTheChainEndsInNullAfterTheOverflowHeaps)
{
    MemoryManager& manager = MakeAndInit();
    Heap* pDebug = manager.GetHeap("Debug");
    // Taken before the calls so that the comparison at the end proves Debug served none of them,
    // whether they succeeded or returned null.
    const unsigned long debugUsed = pDebug->GetSizeUsed();
    // 1.2 MiB fits "Debug" only: refused, with the overflow steps' asserts and no fatal one.
    EXPECT_EQ(manager.MallocWithoutDebugHeap(1200 * 1024, "Bounded.cpp", 1), nullptr);
    // Overflow1 fails too but adds no third assert, because no further heap is tried after it.
    ExpectAssertSequence({{"Malloc from 'Engine' heap failed.\nBounded.cpp:1", "'Overflow0' heap."},
                          {"Malloc from 'Overflow' heap failed.", "'Overflow1' heap."}});
    char* p = static_cast<char*>(manager.MallocWithoutDebugHeap(100, "Bounded.cpp", 2));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x5A, 100);
    EXPECT_EQ(manager.ReallocWithoutDebugHeap(p, 1200 * 1024, "Bounded.cpp", 3), nullptr);
    ExpectAssertSequence({{"Realloc from 'Engine' heap failed.\nBounded.cpp:3", "'Overflow0' heap."},
                          {"Realloc from 'Overflow' heap failed.", "'Overflow1' heap."}});
    // The old block stays, tracked; one the overflow heaps can hold moves there.
    EXPECT_EQ(p[99], 0x5A);
    ASSERT_EQ(Signatures().size(), 1u);
    char* q = static_cast<char*>(manager.ReallocWithoutDebugHeap(p, 300 * 1024, "Bounded.cpp", 4));
    ASSERT_NE(q, nullptr);
    ExpectAssert("Attempting to allocate from 'Overflow0' heap.");
    EXPECT_EQ(manager.GetHeap(static_cast<const void*>(q)), manager.GetOverflowHeap());
    EXPECT_EQ(q[99], 0x5A);
    EXPECT_EQ(pDebug->GetSizeUsed(), debugUsed);
    manager.Free(q);
    EXPECT_TRUE(Signatures().empty());
}

TEST_F(MemoryManagerTest, ReallocMovesAcrossHeapsAndReplacesTheSignature)
{
    MemoryManager& manager = MakeAndInit();
    // With a null pointer Realloc acts as a malloc and is counted as one. This block is never
    // freed, so it accounts for the second signature seen below and the one left at the end.
    EXPECT_EQ(manager.Realloc(nullptr, 16, "A.cpp", 1) != nullptr, true);
    char* p = static_cast<char*>(manager.Malloc(1000, "A.cpp", 2));
    std::memset(p, 0x42, 1000);
    // Grown within Engine: same heap, a fresh signature.
    char* q = static_cast<char*>(manager.Realloc(p, 2000, "B.cpp", 3));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q[999], 0x42);
    // Beyond Engine: moved to Overflow, copied, the old block freed in Engine.
    char* r = static_cast<char*>(manager.Realloc(q, 300 * 1024, "C.cpp", 4));
    ASSERT_NE(r, nullptr);
    ExpectAssert("Realloc from 'Engine' heap failed.\nC.cpp:4");
    EXPECT_EQ(manager.GetHeap(static_cast<const void*>(r)), manager.GetOverflowHeap());
    EXPECT_EQ(r[999], 0x42);
    // Byte 1000 lies just past the 0x42 fill; the test never writes it and expects it to read zero
    // after the move.
    EXPECT_EQ(r[1000], 0);
    std::vector<AllocSig*> sigs = Signatures();
    ASSERT_EQ(sigs.size(), 2u);
    EXPECT_EQ(sigs[0]->m_pMemory, r);
    EXPECT_STREQ(sigs[0]->m_pFile, "C.cpp");
    EXPECT_EQ(sigs[0]->m_pRequestedHeap, manager.GetHeap("Engine"));
    EXPECT_EQ(sigs[0]->m_pActualHeap, manager.GetOverflowHeap());
    // The two reallocs are p to q and q to r. The two mallocs are the null Realloc and the
    // 1000-byte Malloc. The old blocks released by the moves are not counted as frees, so the
    // count reaches 1 only with the size 0 call.
    EXPECT_EQ(manager.Counter_GetReallocCount(), 2u);
    EXPECT_EQ(manager.Counter_GetMallocCount(), 2u);
    // Size 0 frees.
    EXPECT_EQ(manager.Realloc(r, 0, "D.cpp", 5), nullptr);
    EXPECT_EQ(manager.Counter_GetFreeCount(), 1u);
    EXPECT_EQ(Signatures().size(), 1u);
}

// Freeing b takes a signature out of the middle of the list. The order of the others must hold,
// and its ID 2 is not given out again: a, c and d keep 1, 3 and 4.
TEST_F(MemoryManagerTest, SignaturesEnumerateNewestFirst)
{
    MemoryManager& manager = Make();
    void* a = manager.Malloc(16, "A.cpp", 1);
    void* b = manager.Malloc(1000, "B.cpp", 2);
    void* c = manager.Malloc(64, "C.cpp", 3);
    manager.Free(b);
    void* d = manager.Malloc(200, "D.cpp", 4);
    std::vector<AllocSig*> sigs = Signatures();
    ASSERT_EQ(sigs.size(), 3u);
    EXPECT_EQ(sigs[0]->m_pMemory, d);
    EXPECT_EQ(sigs[1]->m_pMemory, c);
    EXPECT_EQ(sigs[2]->m_pMemory, a);
    EXPECT_EQ(sigs[0]->m_AllocID, 4u);
    EXPECT_EQ(sigs[2]->m_AllocID, 1u);
    EXPECT_EQ(sigs[1]->m_ActualSize, 64u);
    EXPECT_EQ(manager.Counter_GetMallocCount(), 4u);
    EXPECT_EQ(manager.Counter_GetFreeCount(), 1u);
}

TEST_F(MemoryManagerTest, RunningOutOfSignaturesLeavesAllocationsWorkingButUntracked)
{
    // Two signatures for three blocks: c is still served, but without a record. Its allocation and
    // its free therefore assert once each.
    MemoryManager& manager = Make(SmallConfig(2));
    void* a = manager.Malloc(16, "A.cpp", 1);
    void* b = manager.Malloc(16, "B.cpp", 2);
    void* c = manager.Malloc(16, "C.cpp", 3);
    ASSERT_NE(c, nullptr);
    ExpectAssert("MemoryManager has run out of AllocSigs.");
    manager.Free(c);
    ExpectAssert("MemoryManager could not find a valid AllocSig for memory");
    manager.Free(a);
    manager.Free(b);
    EXPECT_TRUE(Signatures().empty());
    // Freeing a and b has emptied the signature list, and a further allocation must succeed.
    EXPECT_EQ(manager.Malloc(16, "A.cpp", 4) != nullptr, true);
}

TEST_F(MemoryManagerTest, UserDataAndBreakpointsApplyToNewSignatures)
{
    MemoryManager& manager = Make();
    int tracker = 0;
    manager.AllocSig_SetUserData(&tracker);
    void* p = manager.Malloc(48, "A.cpp", 1);
    manager.AllocSig_SetUserData(nullptr);
    void* q = manager.Malloc(48, "A.cpp", 2);
    std::vector<AllocSig*> sigs = Signatures();
    // The list runs newest first, so sigs[1] is p. User data is taken from the manager when the
    // block is allocated; clearing it afterwards does not change p's signature.
    EXPECT_EQ(sigs[1]->m_pUserData, &tracker);
    EXPECT_EQ(sigs[0]->m_pUserData, nullptr);

    // IDs count up from 1. p and q took 1 and 2, so the Malloc below is the one that hits this
    // breakpoint.
    manager.AddAllocIDBreakpoint(3);
    manager.AddAllocAddressBreakpoint(q);
    manager.Free(q);
    manager.Malloc(48, "A.cpp", 3);
    ExpectAssert("AllocAddress Breakpoint Hit");
    ExpectAssert("AllocID Breakpoint Hit (3)");
    manager.Free(p);
}

// The stack holds 32 heaps. A push beyond that returns false and leaves the current heap as it
// was; a pop from an empty stack asserts.
TEST_F(MemoryManagerTest, HeapStackLimitsAssertAndStayInBounds)
{
    MemoryManager& manager = MakeAndInit();
    Heap* pUI = manager.GetHeap("UI");
    // Engine is already on the stack: 31 more fill it.
    for (int i = 0; i < 31; ++i)
        EXPECT_TRUE(manager.PushHeap(pUI));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(manager.PushHeap(manager.GetHeap("Debug")));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nError: Memory Manager heap stack overflow\n\n");
    ExpectAssert("Memory Manager heap stack overflow");
    EXPECT_EQ(manager.GetCurrentHeap(), pUI);
    // These 32 pops include Engine, which the constructor pushed, and must raise nothing. The pop
    // after the loop is the one that underflows.
    for (int i = 0; i < 32; ++i)
        manager.PopHeap();
    manager.PopHeap();
    ExpectAssert("Memory manager heap stack underflow!");

    // An empty stack allocates from Overflow, with its message and assert.
    testing::internal::CaptureStdout();
    void* p = manager.Malloc(64, "A.cpp", 1);
    EXPECT_NE(
        testing::internal::GetCapturedStdout().find(
            "Memory:  GetCurrentHeap() called when no valid heap is set.  Returning the Overflow heap by default."),
        std::string::npos);
    ExpectAssert("This occurs when an allocation does not occur within a valid AllocationScope.");
    EXPECT_EQ(manager.GetHeap(static_cast<const void*>(p)), manager.GetOverflowHeap());
}

// Heap stacks are per thread: UI pushed by the workers must not change what this thread sees as
// current. With the slots all taken, a further thread gets index -1 and cannot push.
TEST_F(MemoryManagerTest, EachThreadHasItsOwnStackAndTheSeventeenthAsserts)
{
    MemoryManager& manager = MakeAndInit();
    Heap* pUI = manager.GetHeap("UI");
    // This thread holds slot 0; fifteen more live threads take the rest. They stay alive
    // together, since a thread record that is recycled keeps its identity and its slot.
    const int others = MemoryManager::MAX_THREAD_STACKS - 1;
    std::mutex mutex;
    std::condition_variable cond;
    int arrived = 0;
    bool release = false;
    std::vector<int> indices;
    std::vector<std::thread> threads;
    for (int i = 1; i <= others; ++i)
    {
        threads.emplace_back(
            [&, i]
            {
                manager.PushHeap(pUI);
                void* p = manager.Malloc(300, "Thread.cpp", i);
                EXPECT_EQ(manager.GetHeap(static_cast<const void*>(p)), pUI);
                manager.Free(p);
                manager.PopHeap();
                std::unique_lock<std::mutex> lock(mutex);
                indices.push_back(manager.GetCurrentStackIndex());
                ++arrived;
                cond.notify_all();
                // Waiting releases the mutex, so the other workers can report in while this one
                // stays alive and keeps its slot.
                cond.wait(lock, [&] { return release; });
            });
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        cond.wait(lock, [&] { return arrived == others; });
    }
    // Reading indices without the lock is fine here: a worker appends to it before raising
    // arrived, and they have all arrived. Sorting is needed because the threads may claim slots in
    // any order. The checks use EXPECT, since an ASSERT would return with joinable threads and end
    // the process.
    std::sort(indices.begin(), indices.end());
    for (int i = 0; i < others; ++i)
        EXPECT_EQ(indices[i], i + 1);
    EXPECT_EQ(manager.GetCurrentHeap(), manager.GetHeap("Engine"));
    ExpectNoAssert();
    // Both calls need a stack slot, so this thread raises the assert twice.
    std::thread(
        [&]
        {
            EXPECT_EQ(manager.GetCurrentStackIndex(), -1);
            EXPECT_FALSE(manager.PushHeap(pUI));
        })
        .join();
    ExpectAssert("Too many threads are in use");
    ExpectAssert("Too many threads are in use");
    {
        // Set under the mutex so that a worker cannot test the flag, find it false, and then miss
        // the notification before it begins to wait.
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    cond.notify_all();
    for (std::thread& thread : threads)
        thread.join();
}

TEST_F(MemoryManagerTest, ARestartedThreadRecordKeepsItsStack)
{
    MemoryManager& manager = MakeAndInit();
    // -2 differs from a real index and from -1, the answer for a thread without a slot, so a
    // thread that never stored its result would show.
    int first = -2;
    int second = -2;
    // The join has to come before the second thread starts. Two threads alive together would hold
    // separate slots.
    std::thread([&] { first = manager.GetCurrentStackIndex(); }).join();
    std::thread([&] { second = manager.GetCurrentStackIndex(); }).join();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1) << "the recycled thread record is the same thread";
}

// Four threads work in the same heap, each on blocks of its own. Once everything is freed, the
// signature list must be empty, the counters equal and Engine's used size back at its starting
// value.
TEST_F(MemoryManagerTest, ThreadedAllocationsKeepHeapsAndSignaturesConsistent)
{
    MemoryManager& manager = MakeAndInit();
    Heap* pEngine = manager.GetHeap("Engine");
    const unsigned long engineUsed = pEngine->GetSizeUsed();
    manager.Counter_Reset();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&manager, pEngine, t]
            {
                manager.PushHeap(pEngine);
                void* blocks[16] = {};
                // A fixed seed per thread gives each its own repeatable sequence of operations,
                // although the interleaving of the threads still varies.
                unsigned int seed = 1234u + t;
                for (int i = 0; i < 2000; ++i)
                {
                    seed = seed * 1103515245u + 12345u;
                    int slot = (seed >> 8) % 16;
                    if (blocks[slot])
                    {
                        manager.Free(blocks[slot]);
                        blocks[slot] = nullptr;
                    }
                    else
                    {
                        // About a third of the sizes are 16 to 2015 bytes, the rest 8 to 127.
                        // Thread 0 starts with seed 233191843, which gives slot 9 and 16 + 1558 =
                        // 1574 bytes. At most 64 blocks live at once, so the requests stay below
                        // 129 KB of Engine's 256 KiB.
                        unsigned long size = (seed >> 12) % 3 == 0 ? 16 + (seed >> 16) % 2000 : 8 + (seed >> 16) % 120;
                        blocks[slot] = manager.Malloc(size, "Threaded.cpp", i);
                        static_cast<char*>(blocks[slot])[size - 1] = 1;
                    }
                }
                // Some slots may be null here, so Free has to accept null without counting it;
                // otherwise the two counters would differ.
                for (void* p : blocks)
                    manager.Free(p);
                manager.PopHeap();
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(Signatures().empty());
    EXPECT_EQ(manager.Counter_GetMallocCount(), manager.Counter_GetFreeCount());
    EXPECT_EQ(pEngine->GetSizeUsed(), engineUsed);
}

TEST_F(MemoryManagerTest, BlocksFreedOnOtherThreadsAndHeapsKeepSignaturesConsistent)
{
    // Threads in two heaps swap blocks through shared slots, so most blocks are freed by another
    // thread than the one that made them, while the freed addresses are handed out again.
    MemoryManager& manager = MakeAndInit();
    // Even threads allocate from Engine, odd ones from LevelShared. Since blocks change hands, a
    // free has to go to the heap that owns the address, not to the freeing thread's current heap.
    Heap* heaps[2] = {manager.GetHeap("Engine"), manager.GetHeap("LevelShared")};
    const unsigned long used[2] = {heaps[0]->GetSizeUsed(), heaps[1]->GetSizeUsed()};
    manager.Counter_Reset();
    std::atomic<void*> slots[32] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&manager, &heaps, &slots, t]
            {
                manager.PushHeap(heaps[t % 2]);
                unsigned int seed = 77u + t;
                for (int i = 0; i < 3000; ++i)
                {
                    seed = seed * 1103515245u + 12345u;
                    std::atomic<void*>& slot = slots[(seed >> 8) % 32];
                    // The exchange hands over ownership: a pointer taken from a slot belongs to
                    // this thread alone, so no block can be freed twice.
                    if (void* p = slot.exchange(nullptr))
                    {
                        manager.Free(p);
                        continue;
                    }
                    // Sizes run from 8 to 207 bytes. With 32 slots and four threads holding at
                    // most one block each, 36 blocks or 7452 bytes are live at most, which fits
                    // even the 64 KiB of LevelShared.
                    unsigned long size = 8 + (seed >> 16) % 200;
                    char* p = static_cast<char*>(manager.Malloc(size, "Swap.cpp", i));
                    p[size - 1] = 1;
                    // Another thread may have filled the slot since it was emptied above. Its
                    // block comes back from the exchange and must be freed here, or it would leak.
                    if (void* previous = slot.exchange(p))
                        manager.Free(previous);
                }
                manager.PopHeap();
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (std::atomic<void*>& slot : slots)
        manager.Free(slot.exchange(nullptr));
    ExpectNoAssert();
    EXPECT_TRUE(Signatures().empty());
    EXPECT_EQ(manager.Counter_GetMallocCount(), manager.Counter_GetFreeCount());
    EXPECT_EQ(heaps[0]->GetSizeUsed(), used[0]);
    EXPECT_EQ(heaps[1]->GetSizeUsed(), used[1]);
}

// Resetting a heap that still holds blocks raises one assert with their number and prints the file
// and line of each allocation. Addresses differ between runs, so the match stops after 0x.
TEST_F(MemoryManagerTest, ResetOfAHeapListsLeaksWithTheirSites)
{
    MemoryManager& manager = MakeAndInit();
    Heap* pLevelShared = manager.GetHeap("LevelShared");
    manager.PushHeap(pLevelShared);
    manager.Malloc(500, "Leak.cpp", 9);
    manager.Malloc(700, "Leak.cpp", 10);
    manager.PopHeap();
    testing::internal::CaptureStdout();
    pLevelShared->Reset();
    std::string output = testing::internal::GetCapturedStdout();
    ExpectAssert("Heap 'LevelShared' being reset 2 blocks are is still allocated.");
    EXPECT_NE(output.find("      File: Leak.cpp, Line: 9, Address: 0x"), std::string::npos);
    EXPECT_NE(output.find("      File: Leak.cpp, Line: 10, Address: 0x"), std::string::npos);
    EXPECT_NE(output.find("   Existing Block Count: 2\n"), std::string::npos);
}

TEST_F(MemoryManagerTest, FreeingMemoryNoHeapOwnsAsserts)
{
    MemoryManager& manager = Make();
    int outside = 0;
    manager.Free(&outside);
    ExpectAssert("Unable to find heap for memory block 0x");
    // A rejected free does not count.
    EXPECT_EQ(manager.Counter_GetFreeCount(), 0u);
}

// A signature stores the start of its block, so a free given p + 4 must first be resolved to that
// start. Searching with the address as passed would find no signature and leave the record in use.
TEST_F(MemoryManagerTest, FreeingAnAddressInsideABlockReleasesItsSignature)
{
    MemoryManager& manager = Make();
    // A block-allocator block and a chain block, each freed through an address inside it.
    for (unsigned long size : {24ul, 600ul})
    {
        SCOPED_TRACE(size);
        char* p = static_cast<char*>(manager.Malloc(size, "Inside.cpp", 1));
        ASSERT_NE(p, nullptr);
        manager.Free(p + 4);
        ExpectNoAssert();
        EXPECT_TRUE(Signatures().empty()) << "the freed block's signature stays in use";
    }
}

TEST_F(MemoryManagerTest, CountersCountEveryCallFromSeveralThreads)
{
    MemoryManager& manager = Make();
    // A breakpoint on an address never handed out sends every allocation down the general path.
    int never = 0;
    manager.AddAllocAddressBreakpoint(&never);
    manager.Counter_Reset();
    constexpr int kThreads = 4;
    constexpr int kRounds = 10000;
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&manager, &ready]
            {
                manager.PushHeap(manager.GetHeap("Engine"));
                // All at once, so that the calls overlap.
                ++ready;
                // kThreads needs no capture: it is a constexpr, and the lambda uses just its
                // value.
                while (ready.load() < kThreads)
                    std::this_thread::yield();
                for (int i = 0; i < kRounds; ++i)
                    manager.Free(manager.Malloc(40, "Count.cpp", i));
                manager.PopHeap();
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Four threads with 10000 rounds make 40000 of each. An increment that was not atomic or
    // locked could lose updates when calls overlap, and the total would fall short.
    EXPECT_EQ(manager.Counter_GetMallocCount(), unsigned(kThreads * kRounds));
    EXPECT_EQ(manager.Counter_GetFreeCount(), unsigned(kThreads * kRounds));
}

#if VQ_TEST_ASAN
// Freed blocks stay inside the arena, so AddressSanitizer can catch a late read only if the heap
// marks them as poisoned. Both a small and a larger block are checked.
TEST_F(MemoryManagerTest, SanitizerReportsUseAfterFreeInEngineMemory)
{
    MemoryManager& manager = Make();
    for (unsigned long size : {24ul, 600ul})
    {
        SCOPED_TRACE(size);
        // volatile keeps the compiler from dropping the read below, whose result is unused.
        volatile char* p = static_cast<volatile char*>(manager.Malloc(size, "Planted.cpp", 1));
        ASSERT_TRUE(manager.GetHeap("Engine")->IsInRange(const_cast<char*>(p)));
        p[size - 1] = 1;
        manager.Free(const_cast<char*>(p));
        // The read runs in a child process, which the sanitizer ends; the parent matches the
        // report text and goes on to the next size.
        EXPECT_DEATH((void)p[0], "use-after-poison");
    }
}
#endif
} // namespace
