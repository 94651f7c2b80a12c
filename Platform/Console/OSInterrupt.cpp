/*
 * Stands in for the console's interrupt switch with one process-wide mutex: a thread whose
 * interrupts are disabled holds it, and t_Disabled records that per thread. Sleepers on every
 * queue share one condition variable and that same mutex, so a wakeup cannot slip in between
 * reading a queue's counter and starting to wait.
 */
#include "Platform/Console/OS.h"

#include <condition_variable>
#include <mutex>

namespace
{
// Static storage that is never destroyed: callbacks of other threads may still disable interrupts
// while the process ends.
std::mutex& InterruptLock()
{
    static std::mutex* s_pLock = new std::mutex;
    return *s_pLock;
}

std::condition_variable& QueueSignal()
{
    static std::condition_variable* s_pSignal = new std::condition_variable;
    return *s_pSignal;
}

// Nesting on this thread: only the outermost disable takes the lock.
__thread bool t_Disabled = false;
} // namespace

BOOL OSDisableInterrupts()
{
    if (t_Disabled)
        return FALSE;
    InterruptLock().lock();
    t_Disabled = true;
    return TRUE;
}

BOOL OSEnableInterrupts()
{
    if (!t_Disabled)
        return TRUE;
    t_Disabled = false;
    InterruptLock().unlock();
    return FALSE;
}

BOOL OSRestoreInterrupts(BOOL level)
{
    BOOL wasEnabled = t_Disabled ? FALSE : TRUE;
    if (level)
        OSEnableInterrupts();
    else
        OSDisableInterrupts();
    return wasEnabled;
}

void OSInitThreadQueue(OSThreadQueue* queue)
{
    BOOL level = OSDisableInterrupts();
    queue->m_Wakeups = 0;
    __atomic_store_n(&queue->m_Sleepers, 0u, __ATOMIC_RELAXED);
    OSRestoreInterrupts(level);
}

void OSSleepThread(OSThreadQueue* queue)
{
    BOOL level = OSDisableInterrupts();
    std::unique_lock<std::mutex> lock(InterruptLock(), std::adopt_lock);
    t_Disabled = false;
    const u32 seen = queue->m_Wakeups;
    __atomic_add_fetch(&queue->m_Sleepers, 1u, __ATOMIC_RELAXED);
    QueueSignal().wait(lock, [queue, seen] { return queue->m_Wakeups != seen; });
    __atomic_sub_fetch(&queue->m_Sleepers, 1u, __ATOMIC_RELAXED);
    t_Disabled = true;
    // Leaves the mutex locked when the wrapper goes away; OSRestoreInterrupts then unlocks it only
    // if interrupts were enabled on entry.
    lock.release();
    OSRestoreInterrupts(level);
}

void OSWakeupThread(OSThreadQueue* queue)
{
    BOOL level = OSDisableInterrupts();
    ++queue->m_Wakeups;
    // Queues share the condition variable, so all sleepers wake and those whose own counter is
    // unchanged go back to waiting.
    QueueSignal().notify_all();
    OSRestoreInterrupts(level);
}

u32 OSTestGetSleepingThreadCount(const OSThreadQueue* queue)
{
    return __atomic_load_n(&queue->m_Sleepers, __ATOMIC_RELAXED);
}
