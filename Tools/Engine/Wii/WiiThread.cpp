/*
 * Builds the engine's threads, locks and semaphores on the console's OS calls. Start launches
 * ThreadFunc, which runs OnThreadRun, gives back per-thread resources and then sets m_ThreadDone.
 * Stopping is cooperative: Shutdown only raises m_Shutdown, and the running code has to notice it.
 * The OS thread is joined later, by the next Start or by the destructor.
 */
#include "Tools/Engine/Foundation/Lock.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerAllocTracker.h"
#include "Tools/Engine/Foundation/Semaphore.h"
#include "Tools/Engine/Foundation/Thread.h"

#include <algorithm>

std::atomic<unsigned int> Thread::m_MainThreadId{0};

// A new object counts as done, so shutting down a thread that was never started does not wait.
Thread::Thread() : m_Thread{}, m_Shutdown(false), m_ThreadDone(true), m_Started(false) {}

Thread::~Thread()
{
    Shutdown(true);
    JoinFinishedRun();
}

void Thread::JoinFinishedRun()
{
    if (m_Started)
    {
        // m_ThreadDone is set while the thread is still executing on m_ThreadStack; only the join
        // proves it has left that memory.
        OSJoinThread(&m_Thread, nullptr);
        m_Started = false;
    }
}

void Thread::Start(int)
{
    // A previous run has ended (the object is done); release its host thread first.
    JoinFinishedRun();
    // Both flags are reset before the thread exists, so a Shutdown right after Start is neither
    // erased nor answered by the previous run's done flag.
    m_Shutdown.store(false, std::memory_order_release);
    m_ThreadDone.store(false, std::memory_order_release);
    // Created joinable rather than detached: the owner joins before the storage goes.
    if (!OSCreateThread(&m_Thread, &Thread::ThreadFunc, this, m_ThreadStack + kStackSize, kStackSize,
                        VQTHREAD_PRIORITY_NORMAL, 0))
    {
        // With no thread to set the flag later, leaving it false would make WaitForShutdown loop
        // forever.
        m_ThreadDone.store(true, std::memory_order_release);
        return;
    }
    // The OS creates threads suspended, so m_Started is already set when the new thread first
    // runs.
    m_Started = true;
    OSResumeThread(&m_Thread);
}

void* Thread::ThreadFunc(void* param)
{
    Thread* self = static_cast<Thread*>(param);
    // Sets up this thread's registers for the fast float and integer conversions; they belong to
    // each thread's context.
    OSInitFastCast();
    self->OnThreadRun();
    // The thread's heap and tracker stacks go back for later threads (a loader thread starts with
    // every database opened): only 16 threads at a time may have them.
    ProfilerAllocTracker_Scope::ReleaseThread();
    MemoryManager::Instance().ReleaseHeapStack();
    self->m_ThreadDone.store(true, std::memory_order_release);
    return nullptr;
}

void Thread::Shutdown(bool wait)
{
    m_Shutdown.store(true, std::memory_order_release);
    if (wait)
        WaitForShutdown();
}

void Thread::WaitForShutdown()
{
    // Must not be called from the thread itself: its done flag is set only after OnThreadRun
    // returns.
    while (!IsDone())
        YieldCurrentThread();
}

void Thread::Suspend()
{
    OSSuspendThread(&m_Thread);
}

void Thread::Resume()
{
    OSResumeThread(&m_Thread);
}

void Thread::SetPriority(ThreadPriority priority)
{
    OSSetThreadPriority(&m_Thread, priority);
}

Thread::ThreadPriority Thread::GetPriority()
{
    return static_cast<ThreadPriority>(OSGetThreadPriority(&m_Thread));
}

unsigned int Thread::GetCurrentThreadId()
{
    return OSGetThreadId(OSGetCurrentThread());
}

void Thread::SetMainThreadId(unsigned int id)
{
    m_MainThreadId.store(id, std::memory_order_release);
}

bool Thread::IsMainThread()
{
    unsigned int current = GetCurrentThreadId();
    // An id of 0 never matches, so before SetMainThreadId no thread passes as the main one.
    return current != 0 && current == m_MainThreadId.load(std::memory_order_acquire);
}

void Thread::Sleep(unsigned int milliseconds)
{
    // A request for 0 ms sleeps 1 ms, so the caller really gives up the processor.
    OSSleepTicks(OSMillisecondsToTicks(std::max(milliseconds, 1u)));
}

void Thread::YieldCurrentThread()
{
    OSYieldThread();
}

Lock::Lock()
{
    OSInitMutex(&m_Lock);
}

Semaphore::Semaphore(int count)
{
    OSInitSemaphore(&m_Semaphore, count);
}

void Semaphore::Wait()
{
    OSWaitSemaphore(&m_Semaphore);
}

void Semaphore::Signal()
{
    OSSignalSemaphore(&m_Semaphore);
}
