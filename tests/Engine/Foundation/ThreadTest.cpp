/*
 * Exercises threads, locks, semaphores and the per-thread stacks for heaps and allocation
 * tracking, using real threads. Small Thread subclasses publish their progress through atomics and
 * semaphores, so a test can wait until a run has reached a known point before it acts on it. Their
 * destructors request the end and wait for it, so any run that blocks has to be released by its
 * owner first. The last group of tests follows the limited stack slots as threads take them and
 * give them back.
 */
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Foundation/Lock.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerAllocTracker.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Semaphore.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "tests/Support/AssertCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// Polls its shutdown flag until asked to stop, like the engine's worker loops.
class PollingThread : public Thread
{
public:
    // The wait belongs in this destructor: the members below are destroyed as soon as its body
    // ends, before the base destructor runs, and the run still uses them.
    ~PollingThread() override { Shutdown(true); }
    std::atomic<int> m_Rounds{0};
    // Starts as true, so a test that reads false knows the run has stored its own answer.
    std::atomic<bool> m_SawMainThread{true};
    /// Set when a run starts and when it returns; outlives the object.
    std::atomic<bool>* m_pRunStarted = nullptr;
    std::atomic<bool>* m_pRunEnded = nullptr;

protected:
    void OnThreadRun() override
    {
        if (m_pRunStarted)
            *m_pRunStarted = true;
        // Stored before the first round is counted, so whoever has seen round 1 can read it.
        m_SawMainThread = Thread::IsMainThread();
        while (!IsShutdownRequested())
        {
            ++m_Rounds;
            Thread::YieldCurrentThread();
        }
        if (m_pRunEnded)
            *m_pRunEnded = true;
    }
};

// Waits on a semaphore; the owner signals it so the loop sees the request.
class BlockedThread : public Thread
{
public:
    explicit BlockedThread(Semaphore& sem) : m_Sem(sem) {}
    // Nothing here signals m_Sem. The owner must do so first, or a run blocked in Wait never gets
    // back to the loop condition and the destruction does not finish.
    ~BlockedThread() override { Shutdown(true); }
    /// Loop passes begun: from the first on, the run cannot end before the next signal.
    std::atomic<int> m_Rounds{0};

protected:
    void OnThreadRun() override
    {
        // The request is tested only between waits, so ending the run takes both the request and a
        // signal after it.
        while (!IsShutdownRequested())
        {
            ++m_Rounds;
            m_Sem.Wait();
        }
    }

private:
    // Only a reference: the semaphore must be declared before the thread, so that it is destroyed
    // after it.
    Semaphore& m_Sem;
};

// Counts a round and suspends itself; each resume by the owner leads back to the test of the
// shutdown flag.
class SelfSuspendingThread : public Thread
{
public:
    ~SelfSuspendingThread() override { Shutdown(true); }
    std::atomic<int> m_Rounds{0};

protected:
    void OnThreadRun() override
    {
        while (!IsShutdownRequested())
        {
            ++m_Rounds;
            Suspend();
        }
    }
};

// Allocates once inside a heap and a tracker scope, like a loader thread, optionally waiting for
// the owner first and optionally leaving its heap pushed.
class AllocatingThread : public Thread
{
public:
    // With pHold null the run ends without waiting; otherwise it keeps its thread alive until the
    // owner signals once for it.
    explicit AllocatingThread(Semaphore* pHold = nullptr, bool leaveHeapPushed = false)
        : m_pHold(pHold), m_LeaveHeapPushed(leaveHeapPushed)
    {
    }
    ~AllocatingThread() override { Shutdown(true); }
    // Starts at -2 because -1 is a real result, the one for a thread that got no slot.
    std::atomic<int> m_Slot{-2};
    std::atomic<bool> m_Allocated{false};
    // Signalled when the results are stored, so an owner that has waited on it may read them while
    // the thread is still alive.
    Semaphore m_Arrived{0};

protected:
    void OnThreadRun() override
    {
        {
            // Both scopes are opened so that the run needs a stack of each kind, one for trackers
            // and one for heaps.
            ProfilerAllocTracker_Scope tracker("Loader");
            AllocationScope heap("Debug", "AllocatingThread");
            void* p = VQmalloc(64, __FILE__, __LINE__);
            m_Allocated = p != nullptr;
            VQfree(p);
            m_Slot = MemoryManager::Instance().GetCurrentStackIndex();
        }
        // This push has no matching pop, so the thread ends with a heap stack that is not empty.
        if (m_LeaveHeapPushed)
            MemoryManager::Instance().PushHeap(MemoryManager::Instance().GetHeap("Debug"));
        // Comes after the stores and before the hold: the owner can then read the results while
        // this thread still occupies its slots.
        m_Arrived.Signal();
        if (m_pHold)
            m_pHold->Wait();
    }

private:
    Semaphore* m_pHold;
    bool m_LeaveHeapPushed;
};

// Spins, yielding each time, until the counter has reached the given number. The counter may
// already be past it, so the test is for less, not for unequal. There is no timeout: a thread that
// never gets there hangs the test.
void WaitUntil(const std::atomic<int>& value, int atLeast)
{
    while (value.load() < atLeast)
        Thread::YieldCurrentThread();
}
} // namespace

TEST(Thread, IsDoneMovesThroughItsStates)
{
    auto thread = std::make_unique<PollingThread>();
    EXPECT_TRUE(thread->IsDone()) << "a fresh object is done";
    thread->Start(0);
    // No wait is needed before this check: nobody has requested the end, so the polling loop
    // cannot have finished.
    EXPECT_FALSE(thread->IsDone()) << "running right after Start";
    WaitUntil(thread->m_Rounds, 1);
    // The first run is ended in two steps, request and wait; the second run below does both with
    // Shutdown(true).
    thread->Shutdown(false);
    thread->WaitForShutdown();
    EXPECT_TRUE(thread->IsDone()) << "done once the run has returned";

    // Started again after it ended.
    thread->Start(0);
    // Holds reliably only if Start clears the request of the first run; otherwise the new run
    // would leave its loop at once.
    EXPECT_FALSE(thread->IsDone());
    thread->Shutdown(true);
    EXPECT_TRUE(thread->IsDone());
}

TEST(Thread, ShutdownWithoutWaitReturnsAtOnce)
{
    Semaphore sem(0);
    BlockedThread thread(sem);
    thread.Start(0);
    // A run not yet in its loop would see the request and end by itself.
    WaitUntil(thread.m_Rounds, 1);
    // With true this call could not return, because the signal that frees the run is sent only
    // afterwards.
    thread.Shutdown(false);
    EXPECT_FALSE(thread.IsDone()) << "still blocked on its semaphore";
    sem.Signal();
    thread.WaitForShutdown();
    EXPECT_TRUE(thread.IsDone());
}

TEST(Thread, NeverStartedObjectIsDestroyedAtOnce)
{
    // Lives outside the thread object because it is read after that object is gone.
    std::atomic<bool> started{false};
    auto thread = std::make_unique<PollingThread>();
    thread->m_pRunStarted = &started;
    EXPECT_TRUE(thread->IsDone());
    thread.reset();
    EXPECT_FALSE(started) << "destroying an object never started runs nothing";
}

TEST(Thread, DestroyingARunningThreadWaitsForItsRun)
{
    std::atomic<bool> ended{false};
    auto thread = std::make_unique<PollingThread>();
    thread->m_pRunEnded = &ended;
    thread->Start(0);
    // Some completed rounds show that the run is inside its loop when the destruction begins.
    WaitUntil(thread->m_Rounds, 3);
    EXPECT_FALSE(ended);
    thread.reset();
    EXPECT_TRUE(ended) << "the run returned before the object was gone";
}

TEST(Thread, SelfSuspendResumedByOwner)
{
    SelfSuspendingThread thread;
    thread.Start(0);
    WaitUntil(thread.m_Rounds, 1);
    thread.Resume();
    WaitUntil(thread.m_Rounds, 2);
    thread.Shutdown(false);
    // The order matters: resumed before the request, the thread could find no request, suspend
    // itself again and have nobody left to wake it.
    thread.Resume();
    thread.WaitForShutdown();
    EXPECT_GE(thread.m_Rounds.load(), 2);
}

TEST(Thread, StartsAtNormalPriorityAndMayBeRetuned)
{
    PollingThread thread;
    thread.Start(0);
    EXPECT_EQ(thread.GetPriority(), Thread::VQTHREAD_PRIORITY_NORMAL);
    thread.SetPriority(Thread::VQTHREAD_PRIORITY_LOW);
    // Written as a plain number, so the value behind the low priority constant is pinned as well.
    EXPECT_EQ(thread.GetPriority(), 25);
    thread.Shutdown(true);
}

TEST(Thread, MainThreadIsOnlyTheRecordedOne)
{
    // Records the test's own thread, so the result does not depend on what was recorded earlier in
    // the process.
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    EXPECT_TRUE(Thread::IsMainThread());

    PollingThread worker;
    worker.Start(0);
    WaitUntil(worker.m_Rounds, 1);
    worker.Shutdown(true);
    EXPECT_FALSE(worker.m_SawMainThread.load());

    // Starts as true, so the check below passes only if the other thread stored false. That thread
    // is a plain std::thread, not one started through Thread.
    bool onOther = true;
    std::thread([&] { onOther = Thread::IsMainThread(); }).join();
    EXPECT_FALSE(onOther);
}

TEST(Thread, SleepOfZeroSleepsOneMillisecond)
{
    OSTime start = OSGetTime();
    Thread::Sleep(0);
    // Looks at the ticks asked for, while the next check looks at the clock; a sleep may last
    // longer, so that one accepts more.
    EXPECT_EQ(OSTestGetLastSleepTicks(), OSMillisecondsToTicks(1));
    EXPECT_GE(OSGetTime() - start, OSMillisecondsToTicks(1));
    Thread::Sleep(3);
    EXPECT_EQ(OSTestGetLastSleepTicks(), OSMillisecondsToTicks(3));
}

TEST(Lock, IsRecursiveAndMustBeReleasedAsOften)
{
    Lock lock;
    lock.Acquire();
    lock.Acquire();
    // The third hold by this thread. Two releases leave one, which still keeps other threads out.
    EXPECT_TRUE(lock.TryAcquire());
    // The attempt has to come from another thread, since the owner would simply get the lock
    // again.
    auto otherTry = [&]
    {
        bool got = true;
        std::thread(
            [&]
            {
                got = lock.TryAcquire();
                // Only the thread that took the lock can give it back, and this one is about to
                // end.
                if (got)
                    lock.Release();
            })
            .join();
        return got;
    };
    lock.Release();
    lock.Release();
    EXPECT_FALSE(otherTry()) << "held once more";
    lock.Release();
    EXPECT_TRUE(otherTry());
}

TEST(Lock, DoesNothingWithoutACurrentThread)
{
    Lock lock;
    OSTestSetNoCurrentThread(TRUE);
    lock.Acquire();
    EXPECT_FALSE(lock.TryAcquire());
    lock.Release();
    OSTestSetNoCurrentThread(FALSE);

    // The calls above took nothing, so another thread gets the lock.
    bool got = false;
    std::thread(
        [&]
        {
            got = lock.TryAcquire();
            if (got)
                lock.Release();
        })
        .join();
    EXPECT_TRUE(got);
}

TEST(Lock, ScopeLockReleasesOnExit)
{
    Lock lock;
    {
        ScopeLock scope(lock);
        bool got = true;
        // The join completes the attempt while the scope still holds the lock.
        std::thread([&] { got = lock.TryAcquire(); }).join();
        EXPECT_FALSE(got);
    }
    bool got = false;
    std::thread(
        [&]
        {
            got = lock.TryAcquire();
            if (got)
                lock.Release();
        })
        .join();
    EXPECT_TRUE(got);
}

TEST(Semaphore, CountsAcrossThreads)
{
    Semaphore items(0);
    std::atomic<int> consumed{0};
    std::thread consumer(
        [&]
        {
            for (int i = 0; i < 100; ++i)
            {
                items.Wait();
                ++consumed;
            }
        });
    // Signals may run ahead of the waits and are kept as a count. A lost one would leave the
    // consumer blocked and the join hanging.
    for (int i = 0; i < 100; ++i)
        items.Signal();
    consumer.join();
    EXPECT_EQ(consumed.load(), 100);
}

class ThreadHeapStacks : public AssertCaptureTest
{
protected:
    void SetUp() override { ProfilerProbes::Instance().Init(); }
};

TEST_F(ThreadHeapStacks, ThreadsThatComeAndGoNeverRunOutOfSlots)
{
    // Well past the 16 slots, one thread after the other, as a level database's loader would.
    int firstSlot = -1;
    // If ended threads kept their slots, the 17th thread at the latest would find none.
    for (int i = 0; i < 40; ++i)
    {
        SCOPED_TRACE(i);
        AllocatingThread thread;
        thread.Start(0);
        thread.WaitForShutdown();
        EXPECT_TRUE(thread.m_Allocated);
        ASSERT_GE(thread.m_Slot, 0);
        if (i == 0)
            firstSlot = thread.m_Slot;
        EXPECT_EQ(firstSlot, thread.m_Slot) << "an ended thread's slot is taken again";
    }
}

TEST_F(ThreadHeapStacks, ThreadEndingWithAHeapPushedKeepsItsSlot)
{
    // This thread leaves "Debug" pushed. It has ended before the next one starts, so different
    // slots show that its slot was not handed on.
    AllocatingThread leaky(nullptr, true);
    leaky.Start(0);
    leaky.WaitForShutdown();
    AllocatingThread next;
    next.Start(0);
    next.WaitForShutdown();
    ASSERT_GE(leaky.m_Slot, 0);
    EXPECT_NE(leaky.m_Slot, next.m_Slot);
}

TEST_F(ThreadHeapStacks, SixteenThreadsAtOnceStillAssertAndSlotsComeBackAfterwards)
{
    // Called for its effect: the main thread takes its slots now, whether or not an earlier test
    // made it do so.
    MemoryManager::Instance().GetCurrentStackIndex();
    ProfilerAllocTracker_Scope::GetCurrentStackIndex();
    // The main thread holds one slot of each kind: 15 more threads fit.
    Semaphore hold(0);
    std::vector<std::unique_ptr<AllocatingThread>> threads;
    for (int i = 0; i < 16; ++i)
    {
        threads.push_back(std::make_unique<AllocatingThread>(&hold));
        threads.back()->Start(0);
        // Starting the next thread only after this one has arrived makes the last thread the one
        // that finds no slot.
        threads.back()->m_Arrived.Wait();
    }
    // The 17th has no stack of either kind: it asserts and allocates from "Overflow".
    EXPECT_EQ(-1, threads.back()->m_Slot);
    ExpectAssert("Too many threads are in use");
    // The thread without slots asserts more than once, so what remains of both messages is
    // consumed until neither is found.
    while (AssertCapture::GetActive()->Consume("Too many threads are in use") ||
           AssertCapture::GetActive()->Consume("no valid heap is set"))
    {
    }
    // One signal per thread, and before the clear: the destructors wait for runs that are blocked
    // on this semaphore.
    for (size_t i = 0; i < threads.size(); ++i)
        hold.Signal();
    threads.clear();

    AllocatingThread later;
    later.Start(0);
    later.WaitForShutdown();
    EXPECT_TRUE(later.m_Allocated);
    EXPECT_GE(later.m_Slot, 0);
}
