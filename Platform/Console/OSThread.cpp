/*
 * Runs the console's threads, mutexes and semaphores on host threads. A thread made by
 * OSCreateThread carries the caller's OSThread record and waits in ThreadTrampoline for its first
 * resume; any other thread borrows a record from a fixed pool when it first asks for the current
 * one, and returns it when it ends. Suspend, resume and state changes go through the record's own
 * lock and condition. Mutexes use a futex word instead, and this code holds only their slow paths
 * and set-up.
 */
#include "Platform/Console/OS.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

__thread OSThread* g_pOSCurrentThread = nullptr;
__thread bool g_OSNoCurrentThread = false;

namespace
{
// Records for threads the stand-in did not create. Static storage: taking one
// must not allocate, since the allocator itself locks mutexes that ask for the
// current thread.
constexpr u32 kPoolSize = 256;
OSThread s_Pool[kPoolSize];
std::atomic<u8> s_PoolUsed[kPoolSize];
std::atomic<u32> s_PoolCount{0};
std::atomic<u32> s_NextId{1};
std::atomic<OSTime> s_LastSleepTicks{0};
std::atomic<OSTestYieldHook> s_YieldHook{nullptr};

// Thread identity follows the record's address, as on the console: a record made
// again (a restarted engine thread, a recycled pool record) keeps its id, so
// per-thread tables keyed by id (the heap stacks) do not fill up over a run.
constexpr u32 kIdTableSize = 1024;
const OSThread* s_IdRecords[kIdTableSize];
u32 s_Ids[kIdTableSize];
pthread_mutex_t s_IdLock = PTHREAD_MUTEX_INITIALIZER;

// Looks the record up by address. Slots fill in order and are never cleared, so the first empty
// one proves the record is new and takes it. Ids start at 1, which leaves 0 to mean "not found"
// here and "no thread" in OSGetThreadId.
u32 IdForRecord(const OSThread* thread)
{
    pthread_mutex_lock(&s_IdLock);
    u32 id = 0;
    for (u32 i = 0; i < kIdTableSize && !id; ++i)
    {
        if (s_IdRecords[i] == thread)
            id = s_Ids[i];
        else if (!s_IdRecords[i])
        {
            s_IdRecords[i] = thread;
            id = s_Ids[i] = s_NextId.fetch_add(1);
        }
    }
    pthread_mutex_unlock(&s_IdLock);
    // With all 1024 slots held by other records, each call hands out a fresh id, so a record made
    // again no longer keeps its old one.
    return id ? id : s_NextId.fetch_add(1);
}

void InitRecord(OSThread* thread)
{
    // Wipes the lock and condition too, so the record must not belong to a thread that is still
    // running or being waited on.
    std::memset(static_cast<void*>(thread), 0, sizeof(OSThread));
    pthread_mutex_init(&thread->m_StateLock, nullptr);
    pthread_cond_init(&thread->m_StateCond, nullptr);
    thread->m_Id = IdForRecord(thread);
}

// Gives a pooled record back when its host thread ends.
struct PooledRecordRelease
{
    OSThread* m_pRecord = nullptr;
    ~PooledRecordRelease()
    {
        if (!m_pRecord)
            return;
        u32 slot = static_cast<u32>(m_pRecord - s_Pool);
        pthread_cond_destroy(&m_pRecord->m_StateCond);
        pthread_mutex_destroy(&m_pRecord->m_StateLock);
        m_pRecord->m_Id = 0;
        // Cleared so that nothing running later in this thread's teardown uses a record another
        // thread may already own.
        g_pOSCurrentThread = nullptr;
        s_PoolCount.fetch_sub(1);
        // Must come last: once the slot reads 0, another thread may claim it and reinitialise the
        // record. The release pairs with the acquire in TakePooledRecord, so the new owner sees
        // the clean-up finished.
        s_PoolUsed[slot].store(0, std::memory_order_release);
    }
};
thread_local PooledRecordRelease t_PooledRelease;

OSThread* TakePooledRecord()
{
    for (u32 i = 0; i < kPoolSize; ++i)
    {
        u8 expected = 0;
        if (s_PoolUsed[i].compare_exchange_strong(expected, 1, std::memory_order_acquire))
        {
            OSThread* record = &s_Pool[i];
            InitRecord(record);
            record->m_Host = pthread_self();
            record->m_Priority = 16;
            record->m_State = OS_THREAD_STATE_RUNNING;
            record->m_Created = 1;
            record->m_Pooled = 1;
            s_PoolCount.fetch_add(1);
            // Arms the thread-exit destructor; without this the slot would stay taken after the
            // thread ends.
            t_PooledRelease.m_pRecord = record;
            return record;
        }
    }
    return nullptr;
}

void* ThreadTrampoline(void* arg)
{
    OSThread* thread = static_cast<OSThread*>(arg);
    g_pOSCurrentThread = thread;

    // A new thread starts suspended until its first resume.
    pthread_mutex_lock(&thread->m_StateLock);
    // Waits in a loop because a condition variable may wake without a resume having happened.
    while (thread->m_SuspendCount > 0)
        pthread_cond_wait(&thread->m_StateCond, &thread->m_StateLock);
    thread->m_State = OS_THREAD_STATE_RUNNING;
    pthread_mutex_unlock(&thread->m_StateLock);

    void* result = thread->m_Func(thread->m_Param);

    pthread_mutex_lock(&thread->m_StateLock);
    // Result and state change together under the lock, so whoever sees MORIBUND also sees the
    // result.
    thread->m_Result = result;
    thread->m_State = OS_THREAD_STATE_MORIBUND;
    pthread_cond_broadcast(&thread->m_StateCond);
    pthread_mutex_unlock(&thread->m_StateLock);
    g_pOSCurrentThread = nullptr;
    return result;
}
} // namespace

BOOL OSCreateThread(OSThread* thread, OSThreadFunc func, void* param, void* stackBase, u32 stackSize,
                    OSPriority priority, u16 attr)
{
    if (!thread || !func || priority < OS_PRIORITY_MIN || priority > OS_PRIORITY_MAX)
        return FALSE;
    InitRecord(thread);
    thread->m_Func = func;
    thread->m_Param = param;
    thread->m_StackBase = stackBase;
    thread->m_StackSize = stackSize;
    thread->m_Priority = priority;
    thread->m_Attr = attr;
    thread->m_State = OS_THREAD_STATE_READY;
    // Set before pthread_create, since the new thread may read the count at once. The first
    // OSResumeThread takes it from 1 to 0 and lets the thread function run.
    thread->m_SuspendCount = 1;

    if (pthread_create(&thread->m_Host, nullptr, ThreadTrampoline, thread) != 0)
        return FALSE;
    thread->m_Created = 1;
    if (attr & OS_THREAD_ATTR_DETACH)
        pthread_detach(thread->m_Host);
    else
        thread->m_Joinable = 1;
    return TRUE;
}

// Returns the suspend count from before the call. A resume that finds the thread not suspended is
// saved in m_PendingResumes rather than dropped.
s32 OSResumeThread(OSThread* thread)
{
    pthread_mutex_lock(&thread->m_StateLock);
    s32 previous = thread->m_SuspendCount;
    if (thread->m_SuspendCount > 0)
    {
        if (--thread->m_SuspendCount == 0)
            pthread_cond_broadcast(&thread->m_StateCond);
    }
    else
    {
        ++thread->m_PendingResumes;
    }
    pthread_mutex_unlock(&thread->m_StateLock);
    return previous;
}

s32 OSSuspendThread(OSThread* thread)
{
    if (thread != g_pOSCurrentThread)
    {
        std::fprintf(stderr, "OSSuspendThread: only a thread suspending itself is supported on the host\n");
        return thread->m_SuspendCount;
    }
    pthread_mutex_lock(&thread->m_StateLock);
    s32 previous = thread->m_SuspendCount;
    // Uses up a resume that came early. If another thread resumes this one just before it
    // suspends, the pending count goes 0 to 1 there and back to 0 here, and the thread carries on
    // instead of sleeping with nobody left to wake it.
    if (thread->m_PendingResumes > 0)
    {
        --thread->m_PendingResumes;
    }
    else
    {
        ++thread->m_SuspendCount;
        thread->m_State = OS_THREAD_STATE_WAITING;
        while (thread->m_SuspendCount > 0)
            pthread_cond_wait(&thread->m_StateCond, &thread->m_StateLock);
        thread->m_State = OS_THREAD_STATE_RUNNING;
    }
    pthread_mutex_unlock(&thread->m_StateLock);
    return previous;
}

BOOL OSSetThreadPriority(OSThread* thread, OSPriority priority)
{
    if (priority < OS_PRIORITY_MIN || priority > OS_PRIORITY_MAX)
        return FALSE;
    pthread_mutex_lock(&thread->m_StateLock);
    thread->m_Priority = priority;
    pthread_mutex_unlock(&thread->m_StateLock);
    return TRUE;
}

OSPriority OSGetThreadPriority(OSThread* thread)
{
    pthread_mutex_lock(&thread->m_StateLock);
    OSPriority priority = thread->m_Priority;
    pthread_mutex_unlock(&thread->m_StateLock);
    return priority;
}

// Returns null when the test flag is set on this thread or when all 256 pool records are taken; in
// the latter case the next call tries again.
OSThread* OSTakeCurrentThreadRecord()
{
    if (g_OSNoCurrentThread)
        return nullptr;
    if (!g_pOSCurrentThread)
        g_pOSCurrentThread = TakePooledRecord();
    return g_pOSCurrentThread;
}

void OSYieldThread()
{
    if (OSTestYieldHook hook = s_YieldHook.load(std::memory_order_acquire))
        hook();
    sched_yield();
}

void OSSleepTicks(OSTime ticks)
{
    // Recorded before the early return, so tests also see requests of zero or less.
    s_LastSleepTicks.store(ticks);
    if (ticks <= 0)
        return;
    const u64 rate = OS_TIMER_CLOCK;
    // Whole seconds and the rest are converted apart to keep the products small. For one and a
    // half seconds of ticks this gives 1000000000 + 500000000 ns, which becomes a request of 1 s
    // and 500000000 ns.
    u64 ns = static_cast<u64>(ticks) / rate * 1000000000ull +
             (static_cast<u64>(ticks) % rate) * 1000000000ull / rate;
    timespec request{static_cast<time_t>(ns / 1000000000ull), static_cast<long>(ns % 1000000000ull)};
    // A signal cuts nanosleep short and leaves the remaining time in request, so the loop sleeps
    // only what is left.
    while (nanosleep(&request, &request) != 0)
    {
    }
}

BOOL OSIsThreadTerminated(OSThread* thread)
{
    pthread_mutex_lock(&thread->m_StateLock);
    BOOL done = thread->m_State == OS_THREAD_STATE_MORIBUND || !thread->m_Created;
    pthread_mutex_unlock(&thread->m_StateLock);
    return done;
}

BOOL OSJoinThread(OSThread* thread, void** result)
{
    if (!thread->m_Joinable || thread == g_pOSCurrentThread)
        return FALSE;
    // The result is read only after the join, when the trampoline has surely stored it. Clearing
    // m_Joinable makes a second join return FALSE; detached threads never have it set.
    pthread_join(thread->m_Host, nullptr);
    thread->m_Joinable = 0;
    if (result)
        *result = thread->m_Result;
    return TRUE;
}

u32 OSGetThreadId(const OSThread* thread)
{
    return thread ? thread->m_Id : 0;
}

namespace
{
// The kernel sleeps only if the word still holds the expected value, so a release just before the
// call is not missed. It can also return early, so callers must check the word again.
void FutexWait(u32* word, u32 expected)
{
    syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}
} // namespace

// The word is 0 when free, 1 when held and 2 when held with possible sleepers. Spinning stops
// early at 2, since others already wait. The exchange to 2 owns the mutex when it reads 0, and
// leaves 2 behind even if nobody else waits, which costs at most one needless wake.
void OSWaitForMutex(OSMutex* mutex)
{
    // A holder usually leaves within a few hundred cycles (the heaps keep short critical
    // sections): spin a while before sleeping.
    for (int spin = 0; spin < 100; ++spin)
    {
        u32 state = __atomic_load_n(&mutex->m_State, __ATOMIC_RELAXED);
        if (state == 0)
        {
            u32 expected = 0;
            if (__atomic_compare_exchange_n(&mutex->m_State, &expected, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
                return;
        }
        else if (state == 2)
            break;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    // Marked 2 while anyone may sleep, so the releasing thread knows to wake one.
    while (__atomic_exchange_n(&mutex->m_State, 2, __ATOMIC_ACQUIRE) != 0)
        FutexWait(&mutex->m_State, 2);
}

// Does not touch the word: it must already be released, or the woken thread's exchange reads
// nonzero and it sleeps again.
void OSWakeMutexWaiter(OSMutex* mutex)
{
    syscall(SYS_futex, &mutex->m_State, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void OSInitMutex(OSMutex* mutex)
{
    __atomic_store_n(&mutex->m_State, 0, __ATOMIC_RELAXED);
    mutex->m_Count = 0;
    __atomic_store_n(&mutex->m_Owner, 0, __ATOMIC_RELAXED);
    mutex->m_Initialized = 1;
}

void OSInitSemaphore(OSSemaphore* sem, s32 count)
{
    pthread_mutex_init(&sem->m_Lock, nullptr);
    pthread_cond_init(&sem->m_Cond, nullptr);
    sem->m_Count = count;
}

s32 OSWaitSemaphore(OSSemaphore* sem)
{
    pthread_mutex_lock(&sem->m_Lock);
    // Checked again after each wake, because another waiter may have taken the count first. The
    // value returned is the count before the decrement, so at least 1.
    while (sem->m_Count <= 0)
        pthread_cond_wait(&sem->m_Cond, &sem->m_Lock);
    s32 previous = sem->m_Count--;
    pthread_mutex_unlock(&sem->m_Lock);
    return previous;
}

s32 OSSignalSemaphore(OSSemaphore* sem)
{
    pthread_mutex_lock(&sem->m_Lock);
    s32 previous = sem->m_Count++;
    pthread_cond_signal(&sem->m_Cond);
    pthread_mutex_unlock(&sem->m_Lock);
    return previous;
}

s32 OSGetSemaphoreCount(OSSemaphore* sem)
{
    pthread_mutex_lock(&sem->m_Lock);
    s32 count = sem->m_Count;
    pthread_mutex_unlock(&sem->m_Lock);
    return count;
}

void OSTestSetYieldHook(OSTestYieldHook hook)
{
    s_YieldHook.store(hook, std::memory_order_release);
}

OSTime OSTestGetLastSleepTicks()
{
    return s_LastSleepTicks.load();
}

// Affects only the calling thread, and keeps any record it already has for when the flag is
// cleared.
void OSTestSetNoCurrentThread(BOOL none)
{
    g_OSNoCurrentThread = none != FALSE;
}

u32 OSTestGetPooledThreadCount()
{
    return s_PoolCount.load();
}
