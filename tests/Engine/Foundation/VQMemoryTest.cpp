/*
 * Checks the allocation functions together with the scopes that choose their heap. VQmalloc
 * allocates from the current heap, and an AllocationScope makes another heap current until it is
 * left. The manager exists once per process, so the test of the very first allocation runs in a
 * process of its own, while the others work on whatever manager is already there.
 */
#include "Tools/Engine/Foundation/VQMemory.h"

#include "Tools/Engine/Foundation/MemoryManager.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/FreshProcess.h"
#include "tests/Support/TestHeaps.h"

#include <cstring>

namespace
{
// These run on the process-wide manager, which other tests of the program may have built already.
class VQMemoryTest : public AssertCaptureTest
{
};

// Not an AssertCaptureTest: that fixture builds the manager before the test.
class VQMemoryFreshProcessTest : public ::testing::Test
{
protected:
    // Held as a member so that asserts are still captured without the usual fixture.
    AssertCapture m_Asserts;
};

TEST_F(VQMemoryFreshProcessTest, FirstAllocationBuildsTheManagerWithEngineCurrent)
{
    // The body runs twice: in the ordinary process it only launches the fresh one and checks that
    // it passed, and there it goes on to the real checks. The name passed on must match this
    // test's name.
    if (!InFreshProcess())
    {
        EXPECT_TRUE(PassesInAFreshProcess("VQMemoryFreshProcessTest.FirstAllocationBuildsTheManagerWithEngineCurrent"));
        return;
    }
    // The capture starts before the allocation because the manager prints these lines while that
    // call builds it.
    testing::internal::CaptureStdout();
    void* p = VQmalloc(100, __FILE__, __LINE__);
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Memory:  Creating 9437184 bytes (9216 kb) for Engine heap [BestFit][Bank 1][ID 0]\n"),
              std::string::npos);
    EXPECT_NE(output.find("Memory:  Creating 52428800 bytes (51200 kb) for Debug heap [BestFit][Bank 2][ID 1]\n"),
              std::string::npos);
    MemoryManager& manager = MemoryManager::Instance();
    ASSERT_EQ(manager.GetNumHeaps(), 2u);
    Heap* pEngine = manager.GetHeap("Engine");
    EXPECT_EQ(manager.GetCurrentHeap(), pEngine);
    // The cast selects the lookup by address; the other form used here takes a heap name.
    EXPECT_EQ(manager.GetHeap(static_cast<const void*>(p)), pEngine);
    // The heap reports the rounded size: 100 bytes become 128.
    EXPECT_EQ(pEngine->GetAllocSize(p), 128u);
    EXPECT_EQ(manager.AllocSig_GetMaxSigs(), 200704u);
    VQfree(p);
    ExpectNoAssert();
}

TEST_F(VQMemoryTest, ReallocOfNullAllocatesAndToZeroFrees)
{
    MemoryManager& manager = MemoryManager::Instance();
    // The counters belong to the shared manager, so they are cleared to count only the calls
    // below.
    manager.Counter_Reset();
    char* p = static_cast<char*>(VQrealloc(nullptr, 16, "A.cpp", 1));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(manager.GetHeap("Engine")->GetAllocSize(p), 32u);
    EXPECT_EQ(manager.Counter_GetMallocCount(), 1u);
    // 15 characters and the terminator fill the 16 requested bytes, so the later comparison covers
    // all of them.
    std::memcpy(p, "0123456789abcde", 16);
    p = static_cast<char*>(VQrealloc(p, 4000, "A.cpp", 2));
    EXPECT_STREQ(p, "0123456789abcde");
    EXPECT_EQ(VQrealloc(p, 0, "A.cpp", 3), nullptr);
    VQfree(nullptr);
    // Each counter ends at 1: null to 16 counts as a malloc, 16 to 4000 as a realloc, and the
    // resize to 0 as a free. Freeing null is not counted.
    EXPECT_EQ(manager.Counter_GetFreeCount(), 1u);
    EXPECT_EQ(manager.Counter_GetReallocCount(), 1u);
}

TEST_F(VQMemoryTest, AllocationScopesNestAndUnknownNamesPushNothing)
{
    MemoryManager& manager = MemoryManager::Instance();
    const MemoryRegistryValue values[] = {{"Size", 1 << 20, nullptr}, {"Alignment", 32, nullptr}, {"Bank", 2, nullptr}};
    const MemoryRegistryHeap heaps[] = {{"UI", values, 3}, {"Lua", values, 3}};
    // The creation messages of the two heaps are captured and dropped.
    testing::internal::CaptureStdout();
    UseTestHeaps(heaps, 2);
    testing::internal::GetCapturedStdout();
    Heap* pEngine = manager.GetHeap("Engine");
    {
        AllocationScope ui("UI", "");
        EXPECT_EQ(manager.GetCurrentHeap(), manager.GetHeap("UI"));
        {
            // Opened by heap ID, where the outer scope uses a name.
            AllocationScope lua(manager.GetHeap("Lua")->GetHeapID(), "");
            void* p = VQmalloc(300, "Lua.cpp", 1);
            EXPECT_EQ(manager.GetHeap(static_cast<const void*>(p)), manager.GetHeap("Lua"));
            VQfree(p);
            AllocationScope missing("NoSuchHeap", "");
            ExpectAssert("AllocationScope: there is no heap named 'NoSuchHeap'");
            EXPECT_EQ(manager.GetCurrentHeap(), manager.GetHeap("Lua"));
        }
        // The failed scope must not pop anything either: one pop too many would leave "Engine"
        // current here instead of "UI".
        EXPECT_EQ(manager.GetCurrentHeap(), manager.GetHeap("UI"));
    }
    EXPECT_EQ(manager.GetCurrentHeap(), pEngine);
}
} // namespace
