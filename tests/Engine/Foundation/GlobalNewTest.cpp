// Runs with the global operator new and delete replaced: every allocation of this program,
// gtest's included, goes through the process-wide memory manager.
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "tests/Support/AssertCapture.h"

#include "Platform/Console/HostThread.h"
#include "Platform/Console/OS.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

namespace
{
// Plain copy of one allocation signature, which can still be read once the lock is released.
struct Attribution
{
    void* m_pMemory;
    const char* m_pFile;
    int m_Line;
};

/// The newest signatures, read without allocating while the manager's lock is held.
int NewestSignatures(Attribution* pOut, int max)
{
    MemoryManager& manager = MemoryManager::Instance();
    int count = 0;
    // Reset and next share one position kept in the manager, so the whole walk runs under a single
    // lock. It goes from newest to oldest and may return fewer entries than asked for.
    manager.Lock();
    manager.AllocSig_EnumReset();
    while (count < max)
    {
        AllocSig* pSig = manager.AllocSig_EnumNext();
        if (!pSig)
            break;
        pOut[count++] = {pSig->m_pMemory, pSig->m_pFile, pSig->m_Line};
    }
    manager.Unlock();
    return count;
}

class GlobalNewTest : public AssertCaptureTest
{
};

TEST_F(GlobalNewTest, ManagerWasBuiltByTheFirstAllocationWithEngineCurrent)
{
    MemoryManager& manager = MemoryManager::Instance();
    EXPECT_GT(manager.Counter_GetMallocCount(), 0u);
    ASSERT_EQ(manager.GetNumHeaps(), 2u);
    EXPECT_EQ(manager.GetCurrentHeap(), manager.GetHeap("Engine"));
    // 200 characters are too many for the string's internal buffer, so the object and its text are
    // two allocations, each looked up below.
    std::string* p = new std::string(200, 'x');
    EXPECT_EQ(manager.FindHeap(p), manager.GetHeap("Engine"));
    EXPECT_EQ(manager.FindHeap(p->data()), manager.GetHeap("Engine"));
    delete p;
}

TEST_F(GlobalNewTest, SetMemoryInfoAttributesOnlyTheNextNew)
{
    // The label is used up by the next allocation, so nothing may allocate between this call and
    // the first new. The signatures are read right after the second new for the same reason: a
    // later allocation would push these two down the list.
    VQSetMemoryInfo("A.cpp", 7);
    int* a = new int(1);
    int* b = new int(2);
    Attribution sigs[2];
    ASSERT_EQ(NewestSignatures(sigs, 2), 2);
    EXPECT_EQ(sigs[0].m_pMemory, b);
    EXPECT_STREQ(sigs[0].m_pFile, "Undefined");
    EXPECT_EQ(sigs[0].m_Line, 0);
    EXPECT_EQ(sigs[1].m_pMemory, a);
    EXPECT_STREQ(sigs[1].m_pFile, "A.cpp");
    EXPECT_EQ(sigs[1].m_Line, 7);
    delete a;
    delete b;
}

TEST_F(GlobalNewTest, EveryFormAllocatesFromTheHeapsAndDeleteReleases)
{
    MemoryManager& manager = MemoryManager::Instance();
    struct alignas(32) Vector4
    {
        float m_V[8];
    };
    struct alignas(128) Wide
    {
        char m_Bytes[128];
    };
    // From here to the check of the malloc count only the six new expressions may allocate; the
    // loop over the pointers uses an initializer list, which needs no heap.
    manager.Counter_Reset();
    int* single = new int(5);
    int* array = new int[40]();
    int* nothrowSingle = new (std::nothrow) int(6);
    int* nothrowArray = new (std::nothrow) int[10];
    Vector4* aligned = new Vector4();
    Vector4* alignedArray = new Vector4[3];
    for (void* p : {static_cast<void*>(single), static_cast<void*>(array), static_cast<void*>(nothrowSingle),
                    static_cast<void*>(nothrowArray), static_cast<void*>(aligned), static_cast<void*>(alignedArray)})
        EXPECT_NE(manager.FindHeap(p), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 32, 0u);
    EXPECT_EQ(manager.Counter_GetMallocCount(), 6u);
    // The releases take different forms on purpose. The nothrow and sized operators are called by
    // name, since a delete expression does not choose the nothrow form.
    delete single;
    delete[] array;
    ::operator delete(nothrowSingle, std::nothrow);
    ::operator delete[](nothrowArray, sizeof(int) * 10);
    delete aligned;
    delete[] alignedArray;
    EXPECT_EQ(manager.Counter_GetFreeCount(), 6u);

    // Wider than any heap's alignment: served by the C library and handed back to it.
    Wide* wide = new Wide();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 128, 0u);
    EXPECT_EQ(manager.FindHeap(wide), nullptr);
    delete wide;
    // Memory outside every heap goes to free; null does nothing.
    void* (*volatile cAllocate)(std::size_t) = &std::malloc;
    ::operator delete(cAllocate(24));
    delete static_cast<int*>(nullptr);
    // The count stays at six: neither the wide object, the C library's block nor the null pointer
    // is counted as a heap release.
    EXPECT_EQ(manager.Counter_GetFreeCount(), 6u);
}

TEST_F(GlobalNewTest, NothrowNewReturnsNullWhenEveryHeapIsFull)
{
    // 1 << 30 is 1073741824, the size named in both messages. The overflow heaps are tried first
    // and the Debug heap after them, so one request raises two asserts before null is returned.
    const std::size_t huge = std::size_t(1) << 30;
    char* p = new (std::nothrow) char[huge];
    EXPECT_EQ(p, nullptr);
    ExpectAssert("Malloc from the 'Overflow' heaps failed.  Size Requested=1073741824,  Requested Heap=Engine)");
    ExpectAssert("OUT OF MEMORY.\nMalloc from 'Debug' heap failed.  Size Requested=1073741824");
}

// Holds the message as a string of its own, so it remains readable after the handler has been
// left.
struct FatalStop
{
    std::string m_Message;
};

void ThrowOnFatal(const char* msg)
{
    throw FatalStop{msg};
}

TEST_F(GlobalNewTest, PlainNewWithoutMemoryStops)
{
    // The handler throws, which brings control back to the test when plain new finds no memory.
    OSTestSetFatalHandler(&ThrowOnFatal);
    const std::size_t huge = std::size_t(1) << 30;
    try
    {
        char* p = new char[huge];
        ADD_FAILURE() << "new returned " << static_cast<void*>(p);
    }
    catch (const FatalStop& stop)
    {
        // rfind with position 0 tests for a prefix; the rest of the message is left open.
        EXPECT_EQ(stop.m_Message.rfind("OUT OF MEMORY.  Func: ", 0), 0u) << stop.m_Message;
    }
    OSTestSetFatalHandler(nullptr);
    // Drops the asserts captured on the way to the fatal stop; this test checks only the stop
    // itself.
    AssertCapture::GetActive()->Clear();
}
} // namespace

namespace
{
// 32 is an alignment the heaps do serve, as the 32-byte aligned type in the earlier test shows. If
// this object lies outside them, the reason is the thread and not the alignment.
struct alignas(32) HeapAligned
{
    char m_Bytes[32];
};
} // namespace

TEST_F(GlobalNewTest, AHostThreadTakesTheCLibrarysMemory)
{
    MemoryManager& manager = MemoryManager::Instance();
    bool outside[3] = {};
    bool aligned = false;
    // Starts at 1 so that the final check for 0 fails unless the thread has written its result.
    u32 heapFrees = 1;
    // A thread of the host's own (a window's) holds no heap scope and raises no assert.
    std::thread host([&] {
        // Comes before the first new, because the mark decides where this thread's allocations go.
        VQHostMarkThread();
        int* pSingle = new int(5);
        char* pArray = new char[100];
        HeapAligned* pAligned = new HeapAligned();
        outside[0] = manager.FindHeap(pSingle) == nullptr;
        outside[1] = manager.FindHeap(pArray) == nullptr;
        outside[2] = manager.FindHeap(pAligned) == nullptr;
        aligned = reinterpret_cast<uintptr_t>(pAligned) % 32 == 0;
        // The counter covers the whole process and is not reset here, so the test takes the
        // difference around the three deletes. The main thread is not freeing anything of its own
        // in the meantime; it goes on to wait in join.
        const u32 frees = manager.Counter_GetFreeCount();
        delete pSingle;
        delete[] pArray;
        delete pAligned;
        heapFrees = manager.Counter_GetFreeCount() - frees;
    });
    // The thread writes its findings to plain variables; join makes them visible here, where the
    // expectations are checked.
    host.join();
    EXPECT_TRUE(outside[0] && outside[1] && outside[2]);
    EXPECT_TRUE(aligned);
    EXPECT_EQ(heapFrees, 0u) << "handed back to the C library, not to a heap";
    EXPECT_FALSE(VQHostIsThreadMarked()) << "only the thread that asked";
}
