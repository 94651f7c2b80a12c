#pragma once
// Synchronisation with the software GPU, its metrics, verification and the call trace. Drawing runs at once on the
// caller's thread, so completion only waits while a test holds the GPU back; draw-sync tokens are still reached in
// command order, which is what the hang watchdog observes.
#include "Platform/Console/GX/GXSyncEnums.h"
#include "Platform/Console/OS.h"
#include "Platform/Console/Types.h"

#include <cstring>

typedef void (*GXDrawSyncCallback)(u16 token);

void GXSetVerifyLevel(GXWarningLevel level);
GXWarningLevel GXGetVerifyLevel();
/// Installs the callback (null: warnings within the level go to stderr); returns the previous one.
GXVerifyCallback GXSetVerifyCallback(GXVerifyCallback callback);
/// Reports a warning of the stand-in through the callback when `level` is within the verification level.
void GXSyncWarn(GXWarningLevel level, u32 id, const char* message);
/// An enum argument as the caller's word, read without loading it as the enum: setters refuse a value
/// outside their enum with a warning, and loading such a value as the enum is undefined (a sanitizer
/// build stops on it).
template <typename E> inline u32 GXEnumWord(const E& value)
{
    static_assert(sizeof(E) == sizeof(u32), "the graphics library's enums are words");
    u32 word;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}

void GXFlush();
/// Returns when every command before it has completed; blocks while the GPU is held (see `GXTestHoldGpu`).
void GXDrawDone();
void GXSetDrawDone();
void GXWaitDrawDone();
/// Orders pixel-mode changes after earlier drawing; immediate here, counted for the trace.
void GXPixModeSync();
/// Places a token in the command stream; it becomes what `GXReadDrawSync` returns once the GPU reaches it.
void GXSetDrawSync(u16 token);
/// The last token reached; safe from any thread.
u16 GXReadDrawSync();
GXDrawSyncCallback GXSetDrawSyncCallback(GXDrawSyncCallback callback);
OSThread* GXSetCurrentGXThread();
OSThread* GXGetCurrentGXThread();

void GXSetGPMetric(GXPerf0 perf0, GXPerf1 perf1);
void GXClearGPMetric();
void GXReadGPMetric(u32* count0, u32* count1);
u32 GXReadGP0Metric();
u32 GXReadGP1Metric();
void GXSetVCacheMetric(GXVCachePerf attribute);
void GXReadVCacheMetric(u32* check, u32* miss, u32* stall);
void GXClearVCacheMetric();
void GXReadPixMetric(u32* topPixelsIn, u32* topPixelsOut, u32* bottomPixelsIn, u32* bottomPixelsOut, u32* clearPixelsIn,
                     u32* copyClocks);
void GXClearPixMetric();
void GXReadMemMetric(u32* cpRequests, u32* tcRequests, u32* cpuReadRequests, u32* cpuWriteRequests, u32* dspRequests,
                     u32* ioRequests, u32* viRequests, u32* peRequests, u32* rfRequests, u32* fiRequests);
void GXClearMemMetric();
/// Four free-running counters: transform waits in and out, raster busy and clocks.
void GXReadXfRasMetric(u32* xfWaitIn, u32* xfWaitOut, u32* rasBusy, u32* clocks);
void GXGetGPStatus(BOOL* overHigh, BOOL* underLow, BOOL* readIdle, BOOL* commandIdle, BOOL* breakpoint);
u32 GXGetOverflowCount();
/// Returns the count and sets it to 0.
u32 GXResetOverflowCount();

/// Raw register loads written straight into the command stream (raster 0x61, transform 0x10); accepted from any
/// thread and kept in order for inspection.
void GXWriteRawBPReg(u32 value);
void GXWriteRawXFReg(u16 address, u32 value);

struct GXRawRegisterWrite
{
    u8 command;
    u16 address;
    u32 value;
};

/// Events the pipeline and the rasteriser count; the metrics read from them.
enum GXSyncCounter
{
    GXSyncCounter_Vertices,
    GXSyncCounter_ClipVertices,
    GXSyncCounter_Triangles,
    GXSyncCounter_TrianglesCulled,
    GXSyncCounter_TrianglesPassed,
    GXSyncCounter_TrianglesScissored,
    GXSyncCounter_Texels,
    GXSyncCounter_VCacheCheck,
    GXSyncCounter_VCacheMiss,
    GXSyncCounter_VCacheStall,
    GXSyncCounter_TopPixelsIn,
    GXSyncCounter_TopPixelsOut,
    GXSyncCounter_BottomPixelsIn,
    GXSyncCounter_BottomPixelsOut,
    GXSyncCounter_ClearPixelsIn,
    GXSyncCounter_CopyClocks,
    GXSyncCounter_MemCP,
    GXSyncCounter_MemTC,
    GXSyncCounter_MemCPURead,
    GXSyncCounter_MemCPUWrite,
    GXSyncCounter_MemDSP,
    GXSyncCounter_MemIO,
    GXSyncCounter_MemVI,
    GXSyncCounter_MemPE,
    GXSyncCounter_MemRF,
    GXSyncCounter_MemFI,
    GXSyncCounter_Overflow,
    GXSyncCounter_Count
};

void GXSyncCount(GXSyncCounter counter, u32 amount);

/// Event counts a raster thread gathers and adds to the counters once (`GXSyncAddCounts`), instead of one
/// GXSyncCount per fragment.
struct GXSyncCounts
{
    u64 value[GXSyncCounter_Count];
};
/// Adds `counts` to the counters and zeroes them.
void GXSyncAddCounts(GXSyncCounts* counts);
/// One event into `counts` when given, else into the counters at once.
inline void GXSyncCountOne(GXSyncCounts* counts, GXSyncCounter counter)
{
    if (counts)
        ++counts->value[counter];
    else
        GXSyncCount(counter, 1);
}

/// Test control: while held, tokens queue in command order and `GXDrawDone` blocks until released.
void GXTestHoldGpu(bool hold);
/// Lets the GPU reach up to `count` queued tokens, in order; returns how many it reached.
u32 GXTestReleaseGpu(u32 count);
u32 GXTestPendingTokenCount();
/// Forces the status flags and which transform/raster counters move between reads (for hang diagnosis tests);
/// `enable` false returns to the derived behaviour.
void GXTestForceGPState(bool enable, u8 readIdle, u8 commandIdle, bool xfWaitInMoves, bool xfWaitOutMoves,
                        bool rasBusyMoves, bool clocksMove);
u32 GXTestGetRawRegisterWrites(GXRawRegisterWrite* out, u32 maxCount);
/// Every warning the stand-in raised since the program started, whatever the verification level let
/// through: tests compare it before and after a step to see misuse no callback reported. Not reset.
u32 GXTestGetWarningCount();
/// The text of the last warning raised ("" before the first), cut to fit `size` bytes.
void GXTestGetLastWarning(char* out, u32 size);
/// Resets tokens, hold, metrics, verification and raw writes to their start state.
void GXTestResetSync();

/// Optional trace of state-changing calls, off by default: every SDK entry point of the pipeline records its name,
/// and so does the data-cache flush DCFlushRange (OSCache.h).
void GXTraceEnable(bool enable);
void GXTraceCall(const char* name);
u32 GXTraceGetCount();
/// The i-th recorded name (a static string), or null past the end.
const char* GXTraceGetCall(u32 index);
void GXTraceClear();
