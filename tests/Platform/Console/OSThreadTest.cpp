/*
 * Exercises threads, priorities, thread records, mutexes, semaphores, thread queues and the fatal
 * screen. Workers are made with OSCreateThread or std::thread and report through shared counters
 * or flags, which the test reads after a join or polls while they run. Cases where a thread must
 * stay blocked are checked by a short pause or by a try-lock from a second thread. The fatal
 * handler, the simulated missing thread and the main thread's priority outlast a test, so whoever
 * changes them puts them back.
 */
#include "Platform/Console/OS.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
// Handed to the thread bodies by address, so it has to outlive the join.
struct Counter
{
    std::atomic<int> m_Value{0};
    OSThread* m_pSelf = nullptr;
    // Counts returns from OSSuspendThread, not calls, so it tells the test how many suspends have
    // already been released.
    std::atomic<int> m_Suspends{0};
};

void* Increment(void* param)
{
    static_cast<Counter*>(param)->m_Value.fetch_add(1);
    return param;
}

void* SuspendTwice(void* param)
{
    Counter* counter = static_cast<Counter*>(param);
    for (int i = 0; i < 2; ++i)
    {
        // The thread stops here until it is resumed, or passes straight through if a resume was
        // queued earlier.
        OSSuspendThread(OSGetCurrentThread());
        counter->m_Suspends.fetch_add(1);
    }
    return nullptr;
}
} // namespace

TEST(OSThread, CreatedSuspendedAndRunsAfterResume)
{
    Counter counter;
    OSThread thread;
    ASSERT_TRUE(OSCreateThread(&thread, Increment, &counter, nullptr, 0, 16, 0));
    // Gives a thread that wrongly started at once the time to bump the counter, so that the 0
    // below means something.
    OSSleepTicks(OSMillisecondsToTicks(5));
    EXPECT_EQ(counter.m_Value.load(), 0);
    // The result is the suspend count before the call, 1 for a newly created thread.
    EXPECT_EQ(OSResumeThread(&thread), 1);
    void* result = nullptr;
    EXPECT_TRUE(OSJoinThread(&thread, &result));
    // Increment returns its parameter, so the join must deliver the counter's address.
    EXPECT_EQ(result, &counter);
    EXPECT_EQ(counter.m_Value.load(), 1);
    EXPECT_TRUE(OSIsThreadTerminated(&thread));
    EXPECT_FALSE(OSJoinThread(&thread, nullptr)) << "a thread is joined once";

    // The same record made again is the same thread as far as ids go.
    u32 firstId = OSGetThreadId(&thread);
    ASSERT_TRUE(OSCreateThread(&thread, Increment, &counter, nullptr, 0, 16, 0));
    EXPECT_EQ(OSGetThreadId(&thread), firstId);
    OSResumeThread(&thread);
    EXPECT_TRUE(OSJoinThread(&thread, nullptr));
}

TEST(OSThread, RejectsPrioritiesOutsideTheOSRange)
{
    OSThread thread;
    Counter counter;
    EXPECT_FALSE(OSCreateThread(&thread, Increment, &counter, nullptr, 0, 32, 0));
    EXPECT_FALSE(OSCreateThread(&thread, Increment, &counter, nullptr, 0, -1, 0));
}

TEST(OSThread, ResumeBeforeSelfSuspendIsNotLost)
{
    Counter counter;
    OSThread thread;
    ASSERT_TRUE(OSCreateThread(&thread, SuspendTwice, &counter, nullptr, 0, 16, 0));
    // Two resumes queued before the thread even starts: start, then one early resume.
    OSResumeThread(&thread);
    OSResumeThread(&thread);
    // Wait until the early resume was consumed and the second suspend blocks.
    while (counter.m_Suspends.load() < 1)
        OSYieldThread();
    // Ends the second suspend, whether the thread is already blocked in it or just about to enter
    // it. Had the early resume been lost, the thread would still sit in its first suspend and the
    // loop above would not end.
    OSResumeThread(&thread);
    EXPECT_TRUE(OSJoinThread(&thread, nullptr));
    EXPECT_EQ(counter.m_Suspends.load(), 2);
}

TEST(OSThread, PriorityIsRecorded)
{
    // This thread was not made by OSCreateThread, yet it has a record, with priority 16.
    OSThread* self = OSGetCurrentThread();
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(OSGetThreadPriority(self), 16);
    EXPECT_TRUE(OSSetThreadPriority(self, 25));
    EXPECT_EQ(OSGetThreadPriority(self), 25);
    EXPECT_FALSE(OSSetThreadPriority(self, 40));
    EXPECT_EQ(OSGetThreadPriority(self), 25);
    // The record belongs to the thread that runs the tests, so the changed priority would carry
    // over into later ones.
    OSSetThreadPriority(self, 16);
}

TEST(OSThread, EveryThreadHasARecordRecycledWhenItEnds)
{
    OSThread* main = OSGetCurrentThread();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(OSGetCurrentThread(), main);
    // Read after the main thread has its record, so that the worker alone accounts for the one
    // extra.
    u32 before = OSTestGetPooledThreadCount();

    u32 otherId = 0;
    OSThread* other = nullptr;
    std::thread worker([&] {
        other = OSGetCurrentThread();
        otherId = OSGetThreadId(other);
        EXPECT_EQ(OSTestGetPooledThreadCount(), before + 1);
    });
    // The join makes the worker's plain writes visible here. Its record may be reused from now on,
    // so only the address and the saved id are compared.
    worker.join();
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, main);
    EXPECT_NE(otherId, OSGetThreadId(main));
    EXPECT_EQ(OSTestGetPooledThreadCount(), before) << "the record goes back when its thread ends";

    // Identity follows the record, as on the console: the recycled record keeps its id.
    u32 nextId = 0;
    OSThread* next = nullptr;
    std::thread again([&] {
        next = OSGetCurrentThread();
        nextId = OSGetThreadId(next);
    });
    again.join();
    // Which record the pool hands out is left open: address and id must either both match the
    // first worker's or both differ.
    EXPECT_EQ(next == other, nextId == otherId);
}

TEST(OSThread, NoCurrentThreadCanBeSimulated)
{
    OSTestSetNoCurrentThread(TRUE);
    EXPECT_EQ(OSGetCurrentThread(), nullptr);
    OSTestSetNoCurrentThread(FALSE);
    EXPECT_NE(OSGetCurrentThread(), nullptr);
}

TEST(OSMutex, IsRecursiveAndTryLockRespectsOwnership)
{
    OSMutex mutex;
    OSInitMutex(&mutex);
    OSLockMutex(&mutex);
    EXPECT_TRUE(OSTryLockMutex(&mutex)) << "the owner may take it again";

    BOOL otherGot = TRUE;
    // A second thread has to try, since the owner would succeed. Joining it at once makes otherGot
    // readable without a lock.
    std::thread([&] { otherGot = OSTryLockMutex(&mutex); }).join();
    EXPECT_FALSE(otherGot);

    // The mutex was taken twice, so this first unlock must not free it.
    OSUnlockMutex(&mutex);
    std::thread([&] { otherGot = OSTryLockMutex(&mutex); }).join();
    EXPECT_FALSE(otherGot) << "still held once";

    OSUnlockMutex(&mutex);
    std::thread([&] {
        otherGot = OSTryLockMutex(&mutex);
        if (otherGot)
            OSUnlockMutex(&mutex);
    }).join();
    EXPECT_TRUE(otherGot);
}

TEST(OSMutex, ExcludesContendingThreadsAndWakesSleepers)
{
    OSMutex mutex;
    OSInitMutex(&mutex);
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    long counter = 0; // guarded by the mutex alone
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i)
            {
                OSLockMutex(&mutex);
                // Taken again on purpose: the first unlock below must leave the mutex held, or the
                // second increment would run unprotected and updates could be lost.
                OSLockMutex(&mutex);
                ++counter;
                // Now and then hold on long enough that the others go to sleep on the mutex.
                if ((i + t) % 4000 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                OSUnlockMutex(&mutex);
                ++counter;
                OSUnlockMutex(&mutex);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Two increments a round: 2 * 4 * 20000 = 160000.
    EXPECT_EQ(counter, 2L * kThreads * kRounds);
}

TEST(OSMutex, ReleaseByAThreadThatDoesNotHoldItChangesNothing)
{
    OSMutex mutex;
    OSInitMutex(&mutex);
    OSLockMutex(&mutex);
    BOOL otherGot = TRUE;
    std::thread([&] {
        // The caller is not the owner, so this must do nothing; otherwise the try on the next line
        // would succeed.
        OSUnlockMutex(&mutex);
        otherGot = OSTryLockMutex(&mutex);
    }).join();
    EXPECT_FALSE(otherGot);
    // One unlock by the owner is enough to free it, so the stray one left the lock count as it
    // was.
    OSUnlockMutex(&mutex);
    std::thread([&] {
        otherGot = OSTryLockMutex(&mutex);
        if (otherGot)
            OSUnlockMutex(&mutex);
    }).join();
    EXPECT_TRUE(otherGot);
}

TEST(OSSemaphore, CountsSignalsAndWaits)
{
    OSSemaphore sem;
    OSInitSemaphore(&sem, 2);
    // A wait returns the count from before it took a unit: 2, then 1, which leaves 0.
    EXPECT_EQ(OSWaitSemaphore(&sem), 2);
    EXPECT_EQ(OSWaitSemaphore(&sem), 1);
    EXPECT_EQ(OSGetSemaphoreCount(&sem), 0);

    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        OSWaitSemaphore(&sem);
        woke = true;
    });
    OSSleepTicks(OSMillisecondsToTicks(5));
    EXPECT_FALSE(woke.load());
    // The signal also returns the earlier count, 0. The waiter takes the new unit, so the count is
    // 0 again after the join.
    EXPECT_EQ(OSSignalSemaphore(&sem), 0);
    waiter.join();
    EXPECT_TRUE(woke.load());
    EXPECT_EQ(OSGetSemaphoreCount(&sem), 0);
}

TEST(OSFatal, HandlerReplacesTheFatalScreen)
{
    struct FatalThrown
    {
        std::string m_Text;
    };
    // The exception leaves OSFatal before the process can end.
    OSTestSetFatalHandler([](const char* msg) { throw FatalThrown{msg}; });
    try
    {
        OSFatal(GXColor{255, 255, 255, 255}, GXColor{0, 0, 255, 255}, "halt here");
    }
    catch (const FatalThrown& fatal)
    {
        EXPECT_EQ(fatal.m_Text, "halt here");
    }
    OSTestSetFatalHandler(nullptr);
}

TEST(OSFatalDeathTest, EndsTheProcessWithItsExitCode)
{
    EXPECT_EXIT(OSFatal(GXColor{255, 255, 255, 255}, GXColor{0, 0, 255, 255}, "disc gone"),
                ::testing::ExitedWithCode(OS_EXIT_FATAL), "disc gone");
}

TEST(OSThreadQueue, ThreadedSleeperCheckingUnderDisabledInterruptsWakesOnce)
{
    // The sleeper tests its condition with interrupts disabled and sleeps on the queue; the waker
    // sets it and wakes the queue under the same lock, so the wake-up cannot fall between the test
    // and the sleep.
    static OSThreadQueue s_Queue;
    // Needs no atomic: once the sleeper has started, it is read and written only with interrupts
    // disabled, which serves as the lock.
    static bool s_Ready;
    OSInitThreadQueue(&s_Queue);
    s_Ready = false;
    std::thread sleeper([] {
        BOOL level = OSDisableInterrupts();
        // The result is the former state: TRUE means interrupts were enabled, and that value goes
        // back to the restore.
        EXPECT_TRUE(level);
        while (!s_Ready)
            OSSleepThread(&s_Queue);
        // Woken with interrupts disabled again: a nested disable does not take the lock twice.
        EXPECT_FALSE(OSDisableInterrupts());
        OSRestoreInterrupts(level);
    });
    // Waits for the sleeper to be on the queue, so the wake-up below has a thread to wake.
    while (OSTestGetSleepingThreadCount(&s_Queue) == 0)
        std::this_thread::yield();
    // Gets through only because OSSleepThread gives up the interrupt lock while its thread sleeps.
    BOOL level = OSDisableInterrupts();
    s_Ready = true;
    OSWakeupThread(&s_Queue);
    // Restore returns the state before it, FALSE here, and frees the lock the woken sleeper needs
    // to go on.
    EXPECT_TRUE(OSRestoreInterrupts(level) == FALSE);
    sleeper.join();
    EXPECT_EQ(0u, OSTestGetSleepingThreadCount(&s_Queue));
}
