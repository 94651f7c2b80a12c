#pragma once
// Stand-in for the console operating system: threads, mutexes, semaphores,
// time, the two memory arenas, fast casts and the fatal screen.
//
// Threads run on pthreads. The stack a caller passes to OSCreateThread is
// recorded but the host thread runs on a stack of its own (sanitizers and the
// C library's thread-local storage need more than a console stack). Host
// threads are created joinable: whoever owns an OSThread record joins it
// (OSJoinThread) before the record's storage goes.
#include "Platform/Console/Types.h"

#include <pthread.h>

typedef s64 OSTime;
typedef u32 OSTick;
typedef s32 OSPriority;

enum
{
    OS_PRIORITY_MIN = 0,
    OS_PRIORITY_MAX = 31,
};

enum
{
    OS_THREAD_ATTR_DETACH = 0x0001,
};

enum
{
    OS_THREAD_STATE_READY = 1,
    OS_THREAD_STATE_RUNNING = 2,
    OS_THREAD_STATE_WAITING = 4,
    OS_THREAD_STATE_MORIBUND = 8,
};

/// The bus clock of the console (243 MHz); the time base runs at a quarter of it.
u32 OSGetBusClockSpeed();
#define OS_BUS_CLOCK (OSGetBusClockSpeed())
#define OS_TIMER_CLOCK (OS_BUS_CLOCK / 4)
#define OSSecondsToTicks(s) ((OSTime)(s) * (OS_TIMER_CLOCK))
#define OSMillisecondsToTicks(ms) ((OSTime)(ms) * (OS_TIMER_CLOCK / 1000))
#define OSMicrosecondsToTicks(us) (((OSTime)(us) * (OS_TIMER_CLOCK / 125000)) / 8)
#define OSTicksToMilliseconds(t) ((OSTime)(t) / (OS_TIMER_CLOCK / 1000))
#define OSTicksToSeconds(t) ((OSTime)(t) / (OS_TIMER_CLOCK))

typedef void* (*OSThreadFunc)(void* param);

/// One thread record. The fields are the stand-in's own; callers only hold it.
struct OSThread
{
    pthread_t m_Host;
    pthread_mutex_t m_StateLock;
    pthread_cond_t m_StateCond;
    OSThreadFunc m_Func;
    void* m_Param;
    void* m_StackBase;
    u32 m_StackSize;
    u32 m_Id;
    OSPriority m_Priority;
    u16 m_Attr;
    u16 m_State;
    s32 m_SuspendCount;
    s32 m_PendingResumes;
    void* m_Result;
    u8 m_Created;
    u8 m_Joinable;
    u8 m_Pooled;
};

/// A recursive mutex. `m_State`: 0 free, 1 held, 2 held with waiters (they sleep on it).
/// `m_Owner` names the holding thread (0: none) and is only ever set to the caller's own name, so
/// the owner test needs no ordering. Touched only through the OSMutex calls.
struct OSMutex
{
    u32 m_State;
    s32 m_Count;
    uintptr_t m_Owner;
    u8 m_Initialized;
};

/// A counting semaphore.
struct OSSemaphore
{
    pthread_mutex_t m_Lock;
    pthread_cond_t m_Cond;
    s32 m_Count;
};

/// Threads sleeping until woken (OSSleepThread, OSWakeupThread). The fields are the stand-in's own:
/// a count of wake-ups, which a sleeper waits to see change.
struct OSThreadQueue
{
    u32 m_Wakeups;
    u32 m_Sleepers;
};

struct OSCalendarTime
{
    int sec;  // 0-59
    int min;  // 0-59
    int hour; // 0-23
    int mday; // 1-31
    int mon;  // 0-11
    int year; // full year
    int wday; // 0-6, Sunday first
    int yday; // 0-365
    int msec;
    int usec;
};

// Threads.
/// Creates a suspended thread; OSResumeThread starts it. Returns FALSE when the host refuses.
BOOL OSCreateThread(OSThread* thread, OSThreadFunc func, void* param, void* stackBase, u32 stackSize,
                    OSPriority priority, u16 attr);
/// Decrements the suspend count and wakes the thread at 0; a resume that arrives before the
/// matching self-suspend is remembered. Returns the previous suspend count.
s32 OSResumeThread(OSThread* thread);
/// Only self-suspension is supported on the host: the caller blocks until resumed.
/// Returns the previous suspend count.
s32 OSSuspendThread(OSThread* thread);
BOOL OSSetThreadPriority(OSThread* thread, OSPriority priority);
OSPriority OSGetThreadPriority(OSThread* thread);
// Stand-in internals behind the inline calls below (every lock operation asks for the current
// thread and takes a mutex, so their common cases make no call).
extern __thread OSThread* g_pOSCurrentThread;
extern __thread bool g_OSNoCurrentThread;
OSThread* OSTakeCurrentThreadRecord();
void OSWaitForMutex(OSMutex* mutex);
void OSWakeMutexWaiter(OSMutex* mutex);

/// The calling thread's record: the one passed to OSCreateThread for threads made here, a record
/// from a recycled pool for any other thread (the main thread, test threads). Null when the caller
/// has no record (see OSTestSetNoCurrentThread).
inline OSThread* OSGetCurrentThread()
{
    OSThread* current = g_pOSCurrentThread;
    if (current && !g_OSNoCurrentThread)
        return current;
    return OSTakeCurrentThreadRecord();
}
void OSYieldThread();
void OSSleepTicks(OSTime ticks);
BOOL OSIsThreadTerminated(OSThread* thread);
/// Waits for the thread to end and releases its host thread; TRUE when it was joined here.
BOOL OSJoinThread(OSThread* thread, void** result);
/// Unique id of a thread record while it is in use (never a pointer).
u32 OSGetThreadId(const OSThread* thread);

// Mutexes (recursive) and semaphores.
void OSInitMutex(OSMutex* mutex);

/// A mutex owner's name: the thread pointer, unique among live threads, present even for a thread
/// without a record.
inline uintptr_t OSMutexOwnerName()
{
    return reinterpret_cast<uintptr_t>(__builtin_thread_pointer());
}

inline void OSLockMutex(OSMutex* mutex)
{
    uintptr_t self = OSMutexOwnerName();
    if (__atomic_load_n(&mutex->m_Owner, __ATOMIC_RELAXED) == self)
    {
        ++mutex->m_Count;
        return;
    }
    u32 expected = 0;
    if (!__atomic_compare_exchange_n(&mutex->m_State, &expected, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
        OSWaitForMutex(mutex);
    __atomic_store_n(&mutex->m_Owner, self, __ATOMIC_RELAXED);
    mutex->m_Count = 1;
}

/// Like a recursive host mutex, a release by a thread that does not hold it changes nothing.
inline void OSUnlockMutex(OSMutex* mutex)
{
    if (__atomic_load_n(&mutex->m_Owner, __ATOMIC_RELAXED) != OSMutexOwnerName())
        return;
    if (--mutex->m_Count > 0)
        return;
    __atomic_store_n(&mutex->m_Owner, 0, __ATOMIC_RELAXED);
    if (__atomic_exchange_n(&mutex->m_State, 0, __ATOMIC_RELEASE) == 2)
        OSWakeMutexWaiter(mutex);
}

inline BOOL OSTryLockMutex(OSMutex* mutex)
{
    uintptr_t self = OSMutexOwnerName();
    if (__atomic_load_n(&mutex->m_Owner, __ATOMIC_RELAXED) == self)
    {
        ++mutex->m_Count;
        return TRUE;
    }
    u32 expected = 0;
    if (!__atomic_compare_exchange_n(&mutex->m_State, &expected, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
        return FALSE;
    __atomic_store_n(&mutex->m_Owner, self, __ATOMIC_RELAXED);
    mutex->m_Count = 1;
    return TRUE;
}
void OSInitSemaphore(OSSemaphore* sem, s32 count);
/// Waits until the count is above zero and decrements it; returns the count before the decrement.
s32 OSWaitSemaphore(OSSemaphore* sem);
/// Increments the count and wakes one waiter; returns the count before the increment.
s32 OSSignalSemaphore(OSSemaphore* sem);
s32 OSGetSemaphoreCount(OSSemaphore* sem);

// Interrupts and thread queues. Disabling interrupts takes one process-wide lock (what the
// console's interrupt handlers and the code they race with share); it nests on one thread, and
// only the outermost restore releases it.
/// Returns whether interrupts were enabled before (the level OSRestoreInterrupts takes back).
BOOL OSDisableInterrupts();
BOOL OSEnableInterrupts();
/// Back to `level` (TRUE: enabled); returns whether they were enabled before.
BOOL OSRestoreInterrupts(BOOL level);
void OSInitThreadQueue(OSThreadQueue* queue);
/// Sleeps until OSWakeupThread on the queue. Called with interrupts disabled, as on the console:
/// they are enabled while the caller sleeps and disabled again when it wakes, so a condition checked
/// before the sleep cannot be missed. Called with interrupts enabled, it takes the lock for the wait.
void OSSleepThread(OSThreadQueue* queue);
/// Wakes every thread sleeping on the queue.
void OSWakeupThread(OSThreadQueue* queue);

// Time: ticks of the time base since 2000-01-01 00:00 local time.
OSTime OSGetTime();
OSTick OSGetTick();
void OSTicksToCalendarTime(OSTime ticks, OSCalendarTime* out);

// Arenas: MEM1 (24 MiB) and MEM2 (128 MiB) by default, VQ_MEM1_MB and VQ_MEM2_MB change them.
// Both lie in one reservation, so offsets within them fit in 32 bits.
void* OSGetMEM1ArenaLo();
void* OSGetMEM1ArenaHi();
void OSSetMEM1ArenaLo(void* lo);
void OSSetMEM1ArenaHi(void* hi);
void* OSGetMEM2ArenaLo();
void* OSGetMEM2ArenaHi();
void OSSetMEM2ArenaLo(void* lo);
void OSSetMEM2ArenaHi(void* hi);

/// Sets up the operating system: makes the two arenas. Later calls change nothing, so the arena
/// bounds a caller moved stay where they are.
void OSInit();

/// Sets up the fast float/integer conversions for the calling thread (a flag on the host).
void OSInitFastCast();
BOOL OSIsFastCastInitialized();

/// Shows `msg` on the fatal screen (stderr on the host) and ends the process with OS_EXIT_FATAL.
[[noreturn]] void OSFatal(GXColor textColor, GXColor backColor, const char* msg);
/// Prints `file`, `line` and the printf-formatted message to stderr and ends the process with
/// OS_EXIT_FATAL. A fatal handler set by OSTestSetFatalHandler gets the formatted message instead.
[[noreturn]] void OSPanic(const char* file, int line, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void OSReport(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

/// Process exit codes of the ways the console program can end.
enum
{
    OS_EXIT_SHUTDOWN = 0,
    OS_EXIT_RESTART = 3,
    OS_EXIT_RETURN_TO_MENU = 4,
    OS_EXIT_FATAL = 5,
    OS_EXIT_RETURN_TO_DATA_MANAGER = 6,
};

// Power and reset buttons. On the host SIGTERM presses the power button and SIGINT the reset
// button; the callbacks run in the signal handler, so they only set flags.
typedef void (*OSPowerCallback)();
typedef void (*OSResetCallback)();
/// Installs the callback (and the host signal handler); returns the previous callback.
OSPowerCallback OSSetPowerCallback(OSPowerCallback callback);
OSResetCallback OSSetResetCallback(OSResetCallback callback);
/// Power off: ends the process with OS_EXIT_SHUTDOWN.
[[noreturn]] void OSShutdownSystem();
/// Restart: ends the process with OS_EXIT_RESTART.
[[noreturn]] void OSRestart(u32 resetCode);
/// Back to the system menu: ends the process with OS_EXIT_RETURN_TO_MENU.
[[noreturn]] void OSReturnToMenu();
/// To the system's data manager: ends the process with OS_EXIT_RETURN_TO_DATA_MANAGER.
[[noreturn]] void OSReturnToDataManager();

// The ROM font (ANSI, ISO 8859-1).
enum
{
    OS_FONT_SIZE_ANSI = 0x20120,
    OS_FONT_ENCODE_ANSI = 0,
};
struct OSFontHeader
{
    u16 fontType;
    u16 firstChar;
    u16 lastChar;
    u16 cellWidth;
    u16 cellHeight;
    u16 charWidth;
};
/// Loads the ROM font into `fontData` (at least OS_FONT_SIZE_ANSI bytes); FALSE without a buffer.
BOOL OSInitFont(OSFontHeader* fontData);

// Test control.
/// Replaces the end of OSShutdownSystem, OSRestart, OSReturnToMenu and OSReturnToDataManager: the handler gets the exit
/// code instead; it must not return (a test throws out of it). Null restores the default.
typedef void (*OSTestExitHandler)(int exitCode);
void OSTestSetExitHandler(OSTestExitHandler handler);
/// Consulted by the default end of those paths (no exit handler installed) for the code the process
/// ends with; test programs install one that refuses to end with success after a failed check.
typedef int (*OSTestExitCodeFilter)(int exitCode);
void OSTestSetExitCodeFilter(OSTestExitCodeFilter filter);
/// Presses a button as the host signals do: calls the installed callback, if any.
void OSTestPressPowerButton();
void OSTestPressResetButton();
/// With the manual clock on, OSGetTime only moves through OSTestAdvanceTime/OSTestSetTime.
void OSTestSetManualClock(BOOL manual);
void OSTestAdvanceTime(OSTime ticks);
void OSTestSetTime(OSTime ticks);
/// Runs at the start of every OSYieldThread, on the yielding thread (null: none). A test may block
/// in it to hold a thread at the point where it gives way to others.
typedef void (*OSTestYieldHook)();
void OSTestSetYieldHook(OSTestYieldHook hook);
/// The tick count the last OSSleepTicks call asked for (on any thread).
OSTime OSTestGetLastSleepTicks();
/// Makes OSGetCurrentThread report no record for the calling thread while set.
void OSTestSetNoCurrentThread(BOOL none);
/// Replaces the fatal screen and OSPanic's stop: the handler runs instead of ending the process;
/// it must not return (a test throws or longjmps out of it). Null restores the default.
typedef void (*OSTestFatalHandler)(const char* msg);
void OSTestSetFatalHandler(OSTestFatalHandler handler);
/// Puts both arenas' low and high bounds back to their start values.
void OSTestResetArenas();
/// Threads now inside OSSleepThread on `queue`, for tests that must know a waiter went to sleep.
u32 OSTestGetSleepingThreadCount(const OSThreadQueue* queue);
/// Records still handed out from the pool for threads not made by OSCreateThread.
u32 OSTestGetPooledThreadCount();
