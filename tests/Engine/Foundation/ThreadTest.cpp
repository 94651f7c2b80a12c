#include "Tools/Engine/Foundation/Lock.h"
#include "Tools/Engine/Foundation/Semaphore.h"
#include "Tools/Engine/Foundation/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
// Polls its shutdown flag until asked to stop, like the engine's worker loops.
class PollingThread : public Thread
{
public:
    ~PollingThread() override { Shutdown(true); }
    std::atomic<int> m_Rounds{0};
    std::atomic<bool> m_SawMainThread{true};

protected:
    void OnThreadRun() override
    {
        m_SawMainThread = Thread::IsMainThread();
        while (!IsShutdownRequested())
        {
            ++m_Rounds;
            Thread::YieldCurrentThread();
        }
    }
};

// Waits on a semaphore; the owner signals it so the loop sees the request.
class BlockedThread : public Thread
{
public:
    explicit BlockedThread(Semaphore& sem) : m_Sem(sem) {}
    ~BlockedThread() override { Shutdown(true); }

protected:
    void OnThreadRun() override
    {
        while (!IsShutdownRequested())
            m_Sem.Wait();
    }

private:
    Semaphore& m_Sem;
};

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
    EXPECT_FALSE(thread->IsDone()) << "running right after Start";
    WaitUntil(thread->m_Rounds, 1);
    thread->Shutdown(false);
    thread->WaitForShutdown();
    EXPECT_TRUE(thread->IsDone()) << "done once the run has returned";

    // Started again after it ended.
    thread->Start(0);
    EXPECT_FALSE(thread->IsDone());
    thread->Shutdown(true);
    EXPECT_TRUE(thread->IsDone());
}

TEST(Thread, ShutdownWithoutWaitReturnsAtOnce)
{
    Semaphore sem(0);
    BlockedThread thread(sem);
    thread.Start(0);
    thread.Shutdown(false);
    EXPECT_FALSE(thread.IsDone()) << "still blocked on its semaphore";
    sem.Signal();
    thread.WaitForShutdown();
    EXPECT_TRUE(thread.IsDone());
}

TEST(Thread, NeverStartedObjectIsDestroyedAtOnce)
{
    auto thread = std::make_unique<PollingThread>();
    thread.reset();
    SUCCEED();
}

TEST(Thread, DestroyingARunningThreadWaitsForItsRun)
{
    auto thread = std::make_unique<PollingThread>();
    thread->Start(0);
    WaitUntil(thread->m_Rounds, 3);
    thread.reset();
    SUCCEED();
}

TEST(Thread, SelfSuspendResumedByOwner)
{
    SelfSuspendingThread thread;
    thread.Start(0);
    WaitUntil(thread.m_Rounds, 1);
    thread.Resume();
    WaitUntil(thread.m_Rounds, 2);
    thread.Shutdown(false);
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
    EXPECT_EQ(thread.GetPriority(), 25);
    thread.Shutdown(true);
}

TEST(Thread, MainThreadIsOnlyTheRecordedOne)
{
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    EXPECT_TRUE(Thread::IsMainThread());

    PollingThread worker;
    worker.Start(0);
    WaitUntil(worker.m_Rounds, 1);
    worker.Shutdown(true);
    EXPECT_FALSE(worker.m_SawMainThread.load());

    bool onOther = true;
    std::thread([&] { onOther = Thread::IsMainThread(); }).join();
    EXPECT_FALSE(onOther);
}

TEST(Thread, SleepOfZeroSleepsOneMillisecond)
{
    OSTime start = OSGetTime();
    Thread::Sleep(0);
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
    EXPECT_TRUE(lock.TryAcquire());
    auto otherTry = [&] {
        bool got = true;
        std::thread([&] {
            got = lock.TryAcquire();
            if (got)
                lock.Release();
        }).join();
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
    std::thread([&] {
        got = lock.TryAcquire();
        if (got)
            lock.Release();
    }).join();
    EXPECT_TRUE(got);
}

TEST(Lock, ScopeLockReleasesOnExit)
{
    Lock lock;
    {
        ScopeLock scope(lock);
        bool got = true;
        std::thread([&] { got = lock.TryAcquire(); }).join();
        EXPECT_FALSE(got);
    }
    bool got = false;
    std::thread([&] {
        got = lock.TryAcquire();
        if (got)
            lock.Release();
    }).join();
    EXPECT_TRUE(got);
}

TEST(Semaphore, CountsAcrossThreads)
{
    Semaphore items(0);
    std::atomic<int> consumed{0};
    std::thread consumer([&] {
        for (int i = 0; i < 100; ++i)
        {
            items.Wait();
            ++consumed;
        }
    });
    for (int i = 0; i < 100; ++i)
        items.Signal();
    consumer.join();
    EXPECT_EQ(consumed.load(), 100);
}
