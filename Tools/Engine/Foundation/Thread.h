#pragma once
#include "Platform/Console/OS.h"

#include <atomic>

/// Base of every engine thread. A subclass supplies OnThreadRun and polls
/// IsShutdownRequested in its loop. The object must outlive its run: a subclass
/// whose run touches its own members calls Shutdown(true) in its destructor,
/// since the base destructor runs after those members are gone.
class Thread
{
public:
    enum ThreadPriority
    {
        VQTHREAD_PRIORITY_LOW = 25,
        VQTHREAD_PRIORITY_NORMAL = 16,
        VQTHREAD_PRIORITY_HIGH = 5,
    };

    static constexpr u32 kStackSize = 262144;

    Thread();
    /// Waits for the run to end and joins the host thread before the storage goes.
    virtual ~Thread();

    /// Starts the run at normal priority; the argument is unused (callers pass 0).
    void Start(int unused);
    /// Asks the run loop to end; with `wait`, returns once the run function has returned.
    void Shutdown(bool wait);
    /// Yields until the run has ended; the owner makes sure a blocked run gets to see the request.
    void WaitForShutdown();
    /// True when no run is in progress.
    bool IsDone() const { return m_ThreadDone.load(std::memory_order_acquire); }
    /// On the host only the thread itself may suspend itself.
    void Suspend();
    void Resume();
    void SetPriority(ThreadPriority priority);
    ThreadPriority GetPriority();

    /// Id of the calling thread's OS record (never a truncated pointer).
    static unsigned int GetCurrentThreadId();
    /// The program entry records the main thread before any other thread exists.
    static void SetMainThreadId(unsigned int id);
    static bool IsMainThread();
    /// Sleeps max(ms, 1) milliseconds.
    static void Sleep(unsigned int milliseconds);
    static void YieldCurrentThread();

protected:
    virtual void OnThreadRun() = 0;
    bool IsShutdownRequested() const { return m_Shutdown.load(std::memory_order_acquire); }

private:
    static void* ThreadFunc(void* param);
    void JoinFinishedRun();

    OSThread m_Thread;
    alignas(32) u8 m_ThreadStack[kStackSize];
    std::atomic<bool> m_Shutdown;
    std::atomic<bool> m_ThreadDone;
    bool m_Started;

    static std::atomic<unsigned int> m_MainThreadId;
};
