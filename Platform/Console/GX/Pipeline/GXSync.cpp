/*
 * Keeps the state the CPU side sees of the graphics processor: draw-sync tokens, warnings,
 * performance counters, raw register writes and a call trace. Nearly all of it sits in one
 * SyncState behind a mutex, while event counts go into per-thread blocks that readers sum. A token
 * is queued and reached at once unless the processor is held, in which case it waits for a release
 * and GXWaitDrawDone blocks. Metrics are cleared by remembering the current sums as a base and
 * subtracting it on later reads. Callbacks run with the mutex released, so they may call back into
 * these functions.
 */
#include "Platform/Console/GX/Pipeline/GXSync.h"
#include "Platform/Console/GX/GXRecord.h"

#include "Platform/Console/GX/GXRaster.h"
#include "Platform/Console/HostAllocator.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

namespace
{
// Event counters, one block per counting thread so the raster band threads never share a cache line
// for them; reads sum the blocks. A thread's block goes back to a free list when it ends (its counts
// stay in the sum), so there are at most as many blocks as threads that ever ran at once.
struct alignas(64) CounterBlock
{
    std::atomic<u64> value[GXSyncCounter_Count] = {};
};

// The mutex guards the two block lists, not the counts, which are atomics the owning threads
// change without it. Callers may already hold the SyncState mutex; nothing in here takes that one,
// so the locking order stays one way.
class Counters
{
public:
    // Hands the calling thread a block of its own, reusing a released one first. A reused block
    // keeps its old counts and the new owner adds on top, so the sums do not drop. Passing blocks
    // through the mutex also makes the former owner's last relaxed stores visible to the next.
    // Throws std::bad_alloc when memory runs out.
    CounterBlock* Acquire()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Free.empty())
        {
            CounterBlock* block = m_Free.back();
            m_Free.pop_back();
            return block;
        }
        // Host memory: the raster band threads count too, and have no console heap scope.
        void* pMemory = std::aligned_alloc(alignof(CounterBlock), sizeof(CounterBlock));
        if (!pMemory)
            throw std::bad_alloc();
        // A block stays in m_Blocks for good, even while it is also on the free list, so the
        // counts of ended threads remain in the sums.
        m_Blocks.push_back(new (pMemory) CounterBlock);
        return m_Blocks.back();
    }
    // The caller must not count into the block afterwards, since another thread may acquire it at
    // once.
    void Release(CounterBlock* block)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Free.push_back(block);
    }
    u64 operator[](int counter) const
    {
        // The lock keeps the list from growing during the walk. Threads may go on counting
        // meanwhile, so the sum is a snapshot that can miss counts in flight.
        std::lock_guard<std::mutex> lock(m_Mutex);
        u64 sum = 0;
        for (const CounterBlock* block : m_Blocks)
            sum += block->value[counter].load(std::memory_order_relaxed);
        return sum;
    }
    // Sums and zeroes one counter block by block, so the result is what was taken out of the
    // blocks.
    u64 Exchange(int counter)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        u64 sum = 0;
        for (CounterBlock* block : m_Blocks)
            sum += block->value[counter].exchange(0, std::memory_order_relaxed);
        return sum;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (CounterBlock* block : m_Blocks)
            for (std::atomic<u64>& v : block->value)
                v.store(0, std::memory_order_relaxed);
    }

private:
    mutable std::mutex m_Mutex;
    // Blocks are never freed: a thread may still be counting into one while another reads.
    HostVector<CounterBlock*> m_Blocks;
    HostVector<CounterBlock*> m_Free;
};

// The state shared by the functions below. `mutex` guards the plain members; `lastToken` and
// `traceEnabled` are atomics that can be read without it, and `counters` does its own locking.
struct SyncState
{
    std::mutex mutex;
    // Signalled when tokens have been reached or `held` changes; GXWaitDrawDone waits on it.
    std::condition_variable reached;
    // While true, new tokens stay in pendingTokens instead of being reached as they are set.
    bool held = false;
    std::deque<u16> pendingTokens;
    std::atomic<u16> lastToken{0};
    GXDrawSyncCallback drawSyncCallback = nullptr;
    OSThread* currentThread = nullptr;

    // Warnings with a level above this are counted and remembered but not reported.
    GXWarningLevel verifyLevel = GX_WARN_NONE;
    GXVerifyCallback verifyCallback = nullptr;
    u32 warningCount = 0;
    char lastWarning[256] = {};

    // Counted per fragment and texel, so they are per-thread atomics rather than under the mutex.
    Counters counters;
    GXPerf0 perf0 = GX_PERF0_NONE;
    GXPerf1 perf1 = GX_PERF1_NONE;
    // Counter sums at the last clear or selection. A read returns the sum minus its base: a base
    // of 1000 and a sum of 1250 read as 250.
    u64 perf0Base = 0;
    u64 perf1Base = 0;
    GXVCachePerf vcacheAttribute = GX_VC_ALL;
    u64 vcacheBase[3] = {};
    u64 pixBase[6] = {};
    u64 memBase[10] = {};
    // These four advance through reads in GXReadXfRasMetric, not through drawing.
    u64 clocks = 0;
    u64 rasBusy = 0;
    u64 xfWaitIn = 0;
    u64 xfWaitOut = 0;

    // While set, the fields below replace the idle flags and counter movement otherwise derived
    // from the held state.
    bool forced = false;
    u8 forcedReadIdle = 1;
    u8 forcedCommandIdle = 1;
    bool xfWaitInMoves = false;
    bool xfWaitOutMoves = false;
    bool rasBusyMoves = true;
    bool clocksMove = true;

    std::vector<GXRawRegisterWrite> rawWrites;

    std::atomic<bool> traceEnabled{false};
    // Holds the name pointers themselves, not copies, so a traced name must stay valid as long as
    // the trace; string literals do.
    std::vector<const char*> trace;
};

// Never destroyed: threads of the raster pool may still count or wait while the program exits.
SyncState& State()
{
    // A function-local static is set up once even when several threads arrive here first.
    static SyncState* s_pState = new SyncState;
    return *s_pState;
}

// Reads the running total behind a selected metric, before any base is subtracted. Called with the
// state mutex held because of `clocks`; GX_PERF0_NONE falls to the default and reads zero.
u64 CounterOfPerf0(const SyncState& s, GXPerf0 perf)
{
    switch (perf)
    {
    case GX_PERF0_VERTICES:
        return s.counters[GXSyncCounter_Vertices];
    case GX_PERF0_CLIP_VTX:
        return s.counters[GXSyncCounter_ClipVertices];
    case GX_PERF0_TRIANGLES:
        return s.counters[GXSyncCounter_Triangles];
    case GX_PERF0_TRIANGLES_CULLED:
        return s.counters[GXSyncCounter_TrianglesCulled];
    case GX_PERF0_TRIANGLES_PASSED:
        return s.counters[GXSyncCounter_TrianglesPassed];
    case GX_PERF0_TRIANGLES_SCISSORED:
        return s.counters[GXSyncCounter_TrianglesScissored];
    case GX_PERF0_CLOCKS:
        return s.clocks;
    default:
        return 0;
    }
}

u64 CounterOfPerf1(const SyncState& s, GXPerf1 perf)
{
    switch (perf)
    {
    case GX_PERF1_TEXELS:
        return s.counters[GXSyncCounter_Texels];
    case GX_PERF1_VERTICES:
        return s.counters[GXSyncCounter_Vertices];
    case GX_PERF1_CLOCKS:
        return s.clocks;
    default:
        return 0;
    }
}

// The order of each table matches the output array of its read function and the slots of its base
// array, so an entry moved here must move in those too.
const GXSyncCounter s_PixCounters[6] = {GXSyncCounter_TopPixelsIn,    GXSyncCounter_TopPixelsOut,
                                        GXSyncCounter_BottomPixelsIn, GXSyncCounter_BottomPixelsOut,
                                        GXSyncCounter_ClearPixelsIn,  GXSyncCounter_CopyClocks};
const GXSyncCounter s_MemCounters[10] = {
    GXSyncCounter_MemCP, GXSyncCounter_MemTC, GXSyncCounter_MemCPURead, GXSyncCounter_MemCPUWrite, GXSyncCounter_MemDSP,
    GXSyncCounter_MemIO, GXSyncCounter_MemVI, GXSyncCounter_MemPE,      GXSyncCounter_MemRF,       GXSyncCounter_MemFI};
const GXSyncCounter s_VCacheCounters[3] = {GXSyncCounter_VCacheCheck, GXSyncCounter_VCacheMiss,
                                           GXSyncCounter_VCacheStall};

// Called with the mutex held: reaches one queued token.
void ReachOne(SyncState& s, std::unique_lock<std::mutex>& lock)
{
    // The token leaves the queue before the lock is dropped, so a callback that sets or releases
    // tokens itself cannot reach this one a second time.
    u16 token = s.pendingTokens.front();
    s.pendingTokens.pop_front();
    // Stored ahead of the callback, so GXReadDrawSync called from inside it already returns this
    // token.
    s.lastToken.store(token);
    GXDrawSyncCallback callback = s.drawSyncCallback;
    if (callback)
    {
        // The mutex is not recursive: a callback that calls, say, GXSetDrawSync would deadlock if
        // it were still held. The state can change in the meantime, so callers must check the
        // queue again afterwards.
        lock.unlock();
        callback(token);
        lock.lock();
    }
}
} // namespace

void GXSetVerifyLevel(GXWarningLevel level)
{
    GXTraceCall("GXSetVerifyLevel");
    if (GXEnumWord(level) > GX_WARN_ALL)
    {
        // Warn before taking the mutex, since GXSyncWarn locks it too. The previous level stays in
        // force.
        GXSyncWarn(GX_WARN_SEVERE, 50, "GXSetVerifyLevel: unknown level");
        return;
    }
    std::lock_guard<std::mutex> lock(State().mutex);
    State().verifyLevel = level;
}

GXWarningLevel GXGetVerifyLevel()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().verifyLevel;
}

GXVerifyCallback GXSetVerifyCallback(GXVerifyCallback callback)
{
    GXTraceCall("GXSetVerifyCallback");
    std::lock_guard<std::mutex> lock(State().mutex);
    GXVerifyCallback previous = State().verifyCallback;
    State().verifyCallback = callback;
    return previous;
}

// Records a warning and reports it when its level is within the verify level, through the callback
// if one is set and to stderr otherwise. At verify level GX_WARN_NONE nothing is reported, yet the
// count and the last message still change, so tests can check them.
void GXSyncWarn(GXWarningLevel level, u32 id, const char* message)
{
    GXVerifyCallback callback;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        if (level == GX_WARN_NONE)
            return;
        ++State().warningCount;
        std::snprintf(State().lastWarning, sizeof(State().lastWarning), "%u: %s", id, message ? message : "");
        if (level > State().verifyLevel)
            return;
        // Copied under the lock and called after it is released, so the callback may itself use
        // functions that lock the state.
        callback = State().verifyCallback;
    }
    if (callback)
        callback(level, id, message);
    else
        std::fprintf(stderr, "GX warning %u: %s\n", id, message);
}

u32 GXTestGetWarningCount()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().warningCount;
}

// Copies at most size - 1 characters and always terminates the text; a null or zero-sized buffer
// is left alone.
void GXTestGetLastWarning(char* out, u32 size)
{
    if (!out || size == 0)
        return;
    std::lock_guard<std::mutex> lock(State().mutex);
    std::snprintf(out, size, "%s", State().lastWarning);
}

void GXFlush()
{
    GXTraceCall("GXFlush");
    GX_RECORD0(GXFlush);
}

void GXDrawDone()
{
    GXTraceCall("GXDrawDone");
    GX_RECORD0(GXDrawDone);
    // Queued draws finish before the wait reports them done.
    GXRasterFlush();
    GXWaitDrawDone();
}

void GXSetDrawDone()
{
    GXTraceCall("GXSetDrawDone");
}

void GXWaitDrawDone()
{
    SyncState& s = State();
    std::unique_lock<std::mutex> lock(s.mutex);
    // Both conditions matter: tokens may still be queued just after a hold ends, while their
    // callbacks run, and a held processor does not count as done even with an empty queue. The
    // predicate is tested again after each wake-up.
    s.reached.wait(lock, [&s] { return !s.held && s.pendingTokens.empty(); });
}

void GXPixModeSync()
{
    GXTraceCall("GXPixModeSync");
    GX_RECORD0(GXPixModeSync);
}

void GXSetDrawSync(u16 token)
{
    GXTraceCall("GXSetDrawSync");
    // A token is reached once the drawing before it is done.
    GXRasterFlush();
    SyncState& s = State();
    std::unique_lock<std::mutex> lock(s.mutex);
    s.pendingTokens.push_back(token);
    // When held, the token just stays queued until GXTestHoldGpu(false) or GXTestReleaseGpu
    // reaches it, and this call returns without waiting.
    if (!s.held)
    {
        // Tests the queue each time round, because a callback or another thread may add or take
        // tokens while ReachOne has the lock dropped.
        while (!s.pendingTokens.empty())
            ReachOne(s, lock);
        s.reached.notify_all();
    }
}

u16 GXReadDrawSync()
{
    // The token is atomic, so polling it does not contend for the state mutex.
    return State().lastToken.load();
}

GXDrawSyncCallback GXSetDrawSyncCallback(GXDrawSyncCallback callback)
{
    GXTraceCall("GXSetDrawSyncCallback");
    std::lock_guard<std::mutex> lock(State().mutex);
    GXDrawSyncCallback previous = State().drawSyncCallback;
    State().drawSyncCallback = callback;
    return previous;
}

// Makes the calling thread the current one and returns the thread it replaces, which is null if
// none was set.
OSThread* GXSetCurrentGXThread()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    OSThread* previous = State().currentThread;
    State().currentThread = OSGetCurrentThread();
    return previous;
}

OSThread* GXGetCurrentGXThread()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().currentThread;
}

void GXSetGPMetric(GXPerf0 perf0, GXPerf1 perf1)
{
    GXTraceCall("GXSetGPMetric");
    if (GXEnumWord(perf0) > GX_PERF0_NONE || GXEnumWord(perf1) > GX_PERF1_NONE)
    {
        GXSyncWarn(GX_WARN_SEVERE, 51, "GXSetGPMetric: unknown counter");
        return;
    }
    SyncState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.perf0 = perf0;
    s.perf1 = perf1;
    // Selecting a metric also starts it from zero, by taking its present total as the base.
    s.perf0Base = CounterOfPerf0(s, perf0);
    s.perf1Base = CounterOfPerf1(s, perf1);
}

void GXClearGPMetric()
{
    SyncState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Moves the bases and leaves the counters alone, since other metrics read the same ones:
    // vertices, for instance, can be selected in either slot.
    s.perf0Base = CounterOfPerf0(s, s.perf0);
    s.perf1Base = CounterOfPerf1(s, s.perf1);
}

void GXReadGPMetric(u32* count0, u32* count1)
{
    // Draws still queued would be missing from the counts, so they finish first, before the mutex
    // is taken.
    GXRasterFlush();
    SyncState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Either output may be null, which the two single-metric readers below rely on. The 64-bit
    // difference is cut to 32 bits, so a count past 0xFFFFFFFF wraps.
    if (count0)
        *count0 = static_cast<u32>(CounterOfPerf0(s, s.perf0) - s.perf0Base);
    if (count1)
        *count1 = static_cast<u32>(CounterOfPerf1(s, s.perf1) - s.perf1Base);
}

u32 GXReadGP0Metric()
{
    u32 count0 = 0;
    GXReadGPMetric(&count0, nullptr);
    return count0;
}

u32 GXReadGP1Metric()
{
    u32 count1 = 0;
    GXReadGPMetric(nullptr, &count1);
    return count1;
}

void GXSetVCacheMetric(GXVCachePerf attribute)
{
    GXTraceCall("GXSetVCacheMetric");
    // GX_VC_ALL is accepted apart from the range check, which covers the attributes up to
    // GX_VC_TEX7.
    if (GXEnumWord(attribute) > GX_VC_TEX7 && GXEnumWord(attribute) != GX_VC_ALL)
    {
        GXSyncWarn(GX_WARN_SEVERE, 52, "GXSetVCacheMetric: unknown attribute");
        return;
    }
    std::lock_guard<std::mutex> lock(State().mutex);
    State().vcacheAttribute = attribute;
}

void GXReadVCacheMetric(u32* check, u32* miss, u32* stall)
{
    SyncState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The outputs are put in the order of s_VCacheCounters so one loop serves them; a null output
    // is skipped.
    u32* out[3] = {check, miss, stall};
    for (int i = 0; i < 3; ++i)
        if (out[i])
            *out[i] = static_cast<u32>(s.counters[s_VCacheCounters[i]] - s.vcacheBase[i]);
}

void GXClearVCacheMetric()
{
    SyncState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (int i = 0; i < 3; ++i)
        s.vcacheBase[i] = s.counters[s_VCacheCounters[i]];
}

void GXReadPixMetric(u32* topPixelsIn, u32* topPixelsOut, u32* bottomPixelsIn, u32* bottomPixelsOut, u32* clearPixelsIn,
                     u32* copyClocks)
{
    // As in GXReadGPMetric, queued draws must finish first for their pixels to be in the counts.
    GXRasterFlush();
    SyncState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    u32* out[6] = {topPixelsIn, topPixelsOut, bottomPixelsIn, bottomPixelsOut, clearPixelsIn, copyClocks};
    for (int i = 0; i < 6; ++i)
        if (out[i])
            *out[i] = static_cast<u32>(s.counters[s_PixCounters[i]] - s.pixBase[i]);
}

void GXClearPixMetric()
{
    SyncState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Pixel counters are cleared by base alone, so the totals in the thread blocks keep rising
    // while raster threads count.
    for (int i = 0; i < 6; ++i)
        s.pixBase[i] = s.counters[s_PixCounters[i]];
}

void GXReadMemMetric(u32* cpRequests, u32* tcRequests, u32* cpuReadRequests, u32* cpuWriteRequests, u32* dspRequests,
                     u32* ioRequests, u32* viRequests, u32* peRequests, u32* rfRequests, u32* fiRequests)
{
    SyncState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // This order must follow s_MemCounters and memBase, as each index is shared by the three.
    u32* out[10] = {cpRequests, tcRequests, cpuReadRequests, cpuWriteRequests, dspRequests,
                    ioRequests, viRequests, peRequests,      rfRequests,       fiRequests};
    for (int i = 0; i < 10; ++i)
        if (out[i])
            *out[i] = static_cast<u32>(s.counters[s_MemCounters[i]] - s.memBase[i]);
}

void GXClearMemMetric()
{
    SyncState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (int i = 0; i < 10; ++i)
        s.memBase[i] = s.counters[s_MemCounters[i]];
}

void GXReadXfRasMetric(u32* xfWaitIn, u32* xfWaitOut, u32* rasBusy, u32* clocks)
{
    SyncState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Every read advances the counters that move: a working GPU keeps its raster unit and clock ticking; one held
    // back with work pending moves nothing, which the hang diagnosis reports as an unknown state.
    bool working = !s.held || s.pendingTokens.empty();
    // Forcing overrides the derived state entirely. Unforced and held with one token pending, two
    // reads in a row return the same raster and clock values; once the token is released, each
    // read raises both by one.
    bool rasMoves = s.forced ? s.rasBusyMoves : working;
    bool clocksMove = s.forced ? s.clocksMove : working;
    // The transform wait counters move under forcing alone; otherwise they keep their value from
    // read to read.
    if (s.forced && s.xfWaitInMoves)
        ++s.xfWaitIn;
    if (s.forced && s.xfWaitOutMoves)
        ++s.xfWaitOut;
    if (rasMoves)
        ++s.rasBusy;
    if (clocksMove)
        ++s.clocks;
    if (xfWaitIn)
        *xfWaitIn = static_cast<u32>(s.xfWaitIn);
    if (xfWaitOut)
        *xfWaitOut = static_cast<u32>(s.xfWaitOut);
    if (rasBusy)
        *rasBusy = static_cast<u32>(s.rasBusy);
    if (clocks)
        *clocks = static_cast<u32>(s.clocks);
}

void GXGetGPStatus(BOOL* overHigh, BOOL* underLow, BOOL* readIdle, BOOL* commandIdle, BOOL* breakpoint)
{
    SyncState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Busy means held with tokens waiting; a held processor with an empty queue still reports
    // idle.
    BOOL idle = (s.held && !s.pendingTokens.empty()) ? FALSE : TRUE;
    if (overHigh)
        *overHigh = 0;
    if (underLow)
        *underLow = idle;
    // Forcing replaces the two idle flags, while underLow above keeps following the real state.
    if (readIdle)
        *readIdle = s.forced ? BOOL(s.forcedReadIdle) : idle;
    if (commandIdle)
        *commandIdle = s.forced ? BOOL(s.forcedCommandIdle) : idle;
    if (breakpoint)
        *breakpoint = 0;
}

u32 GXGetOverflowCount()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return static_cast<u32>(State().counters[GXSyncCounter_Overflow]);
}

u32 GXResetOverflowCount()
{
    // Reads and zeroes in one pass, so nothing is lost between a separate read and clear. The
    // counters' own mutex is enough here, as no other state is touched.
    return static_cast<u32>(State().counters.Exchange(GXSyncCounter_Overflow));
}

void GXWriteRawBPReg(u32 value)
{
    GX_RECORD(GXWriteRawBPReg, value);
    std::lock_guard<std::mutex> lock(State().mutex);
    // The first field tells the two kinds of write apart, 0x61 here and 0x10 in GXWriteRawXFReg.
    // This kind has no separate address, so that field is zero.
    State().rawWrites.push_back(GXRawRegisterWrite{0x61, 0, value});
}

void GXWriteRawXFReg(u16 address, u32 value)
{
    GX_RECORD(GXWriteRawXFReg, address, value);
    std::lock_guard<std::mutex> lock(State().mutex);
    State().rawWrites.push_back(GXRawRegisterWrite{0x10, address, value});
}

// Adds to the calling thread's own block and takes no lock after the thread's first count. An
// out-of-range counter is ignored, as it would index past the block.
void GXSyncCount(GXSyncCounter counter, u32 amount)
{
    if (counter < 0 || counter >= GXSyncCounter_Count)
        return;
    struct ThreadBlock
    {
        CounterBlock* pBlock = nullptr;
        // Runs at thread exit and gives the block back for reuse. State is never destroyed, so
        // this also holds for threads that end late in the program's exit.
        ~ThreadBlock()
        {
            if (pBlock)
                State().counters.Release(pBlock);
        }
    };
    // A plain pointer on the per-fragment path; the owner that hands the block back at thread exit
    // is only set up on the thread's first count.
    static thread_local CounterBlock* t_pBlock = nullptr;
    if (!t_pBlock)
    {
        // Reaching this declaration constructs the owner and registers its destructor for this
        // thread, so threads that never count neither take a block nor return one.
        static thread_local ThreadBlock t_Block;
        t_Block.pBlock = t_pBlock = State().counters.Acquire();
    }
    std::atomic<u64>& value = t_pBlock->value[counter];
    // Only this thread adds to its block, so a load and store is enough and costs no locked add per
    // fragment; a clear made by another thread while a batch draws may keep this one count.
    value.store(value.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
}

// Starts or ends a hold. Ending it reaches the queued tokens in the order they were set, each with
// its callback, before waiters are woken.
void GXTestHoldGpu(bool hold)
{
    SyncState& s = State();
    std::unique_lock<std::mutex> lock(s.mutex);
    // Cleared before the queue is drained, so a token set from within a callback is reached
    // straight away instead of being left queued.
    s.held = hold;
    if (!hold)
    {
        while (!s.pendingTokens.empty())
            ReachOne(s, lock);
    }
    s.reached.notify_all();
}

// Reaches up to `count` tokens without ending the hold and returns how many it did. With three
// pending and a count of 2 it returns 2 and leaves one; while the hold lasts, GXWaitDrawDone goes
// on waiting.
u32 GXTestReleaseGpu(u32 count)
{
    SyncState& s = State();
    std::unique_lock<std::mutex> lock(s.mutex);
    u32 released = 0;
    while (released < count && !s.pendingTokens.empty())
    {
        ReachOne(s, lock);
        ++released;
    }
    s.reached.notify_all();
    return released;
}

u32 GXTestPendingTokenCount()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return static_cast<u32>(State().pendingTokens.size());
}

// Fixes what GXGetGPStatus and GXReadXfRasMetric report, so a test can stage a given hang pattern.
// The values are stored even when `enable` is false, but have no effect until forcing is on.
void GXTestForceGPState(bool enable, u8 readIdle, u8 commandIdle, bool xfWaitInMoves, bool xfWaitOutMoves,
                        bool rasBusyMoves, bool clocksMove)
{
    SyncState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.forced = enable;
    s.forcedReadIdle = readIdle;
    s.forcedCommandIdle = commandIdle;
    s.xfWaitInMoves = xfWaitInMoves;
    s.xfWaitOutMoves = xfWaitOutMoves;
    s.rasBusyMoves = rasBusyMoves;
    s.clocksMove = clocksMove;
}

// Returns the total number of writes, not the number copied: with five recorded and a maxCount of
// 3 it copies three and returns 5. A null `out` just asks for the total.
u32 GXTestGetRawRegisterWrites(GXRawRegisterWrite* out, u32 maxCount)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    const std::vector<GXRawRegisterWrite>& writes = State().rawWrites;
    u32 count = static_cast<u32>(writes.size());
    for (u32 i = 0; out && i < count && i < maxCount; ++i)
        out[i] = writes[i];
    return count;
}

void GXTestResetSync()
{
    SyncState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.held = false;
    s.pendingTokens.clear();
    s.lastToken.store(0);
    s.drawSyncCallback = nullptr;
    s.currentThread = nullptr;
    s.verifyLevel = GX_WARN_NONE;
    s.verifyCallback = nullptr;
    // The counters and their bases must be zeroed together: a base left above a cleared counter
    // would make the unsigned difference wrap to a huge value.
    s.counters.Clear();
    s.perf0 = GX_PERF0_NONE;
    s.perf1 = GX_PERF1_NONE;
    s.perf0Base = s.perf1Base = 0;
    s.vcacheAttribute = GX_VC_ALL;
    for (u64& base : s.vcacheBase)
        base = 0;
    for (u64& base : s.pixBase)
        base = 0;
    for (u64& base : s.memBase)
        base = 0;
    s.clocks = s.rasBusy = s.xfWaitIn = s.xfWaitOut = 0;
    s.forced = false;
    s.rawWrites.clear();
    s.traceEnabled = false;
    s.trace.clear();
    // The hold and the queue are both cleared, so a thread blocked in GXWaitDrawDone can now go
    // on.
    s.reached.notify_all();
}

void GXTraceEnable(bool enable)
{
    // Switching the trace on or off keeps the calls recorded so far; GXTraceClear drops them.
    State().traceEnabled.store(enable);
}

void GXTraceCall(const char* name)
{
    SyncState& s = State();
    // Tested before locking, so a call costs one relaxed load while tracing is off. A call racing
    // with the switch may or may not be recorded.
    if (!s.traceEnabled.load(std::memory_order_relaxed))
        return;
    std::lock_guard<std::mutex> lock(s.mutex);
    s.trace.push_back(name);
}

u32 GXTraceGetCount()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return static_cast<u32>(State().trace.size());
}

const char* GXTraceGetCall(u32 index)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    // An index past the end gives null, so a caller can walk the trace until it meets one.
    return index < State().trace.size() ? State().trace[index] : nullptr;
}

void GXTraceClear()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().trace.clear();
}

// Adds a caller's batch of counts to the calling thread's block and zeroes the batch, so it can be
// filled again and a repeated call adds nothing twice.
void GXSyncAddCounts(GXSyncCounts* counts)
{
    for (u32 i = 0; i < GXSyncCounter_Count; ++i)
    {
        u64 amount = counts->value[i];
        // GXSyncCount takes 32 bits, so a larger amount goes in full steps first; the remainder,
        // at most 0xFFFFFFFF, follows below.
        for (; amount > 0xFFFFFFFFu; amount -= 0xFFFFFFFFu)
            GXSyncCount(static_cast<GXSyncCounter>(i), 0xFFFFFFFFu);
        if (amount)
            GXSyncCount(static_cast<GXSyncCounter>(i), static_cast<u32>(amount));
        counts->value[i] = 0;
    }
}
