#pragma once
// The console SDK's performance-graph library. Events are timed on the OS clock; PERFDumpScreen
// draws, for each of the last frames kept, one bar per event run in the event's colour and lane,
// placed by its start and length within the frame (a 60 Hz frame spans the graph), through
// immediate GX primitives (so inside a display list it records them). Main thread only.
#include "Platform/Console/GX/GX.h"
#include "Platform/Console/Types.h"

typedef u8 PERFId;

enum PerfType
{
    PERF_CPU_EVENT = 0,
    PERF_CPU_GP_EVENT = 1,
    PERF_GP_EVENT = 2,
};

typedef void* (*PERFAllocator)(u32 size);
typedef void (*PERFDeallocator)(void* pBlock);
typedef void (*PERFDrawCallback)();

enum
{
    /// Frames PERFDumpScreen can draw, whatever PERFSetDrawFrames asks.
    PERF_MAX_DRAW_FRAMES = 16,
    /// Height of the key's squares (unit: pixels of a 640 x 480 screen).
    PERF_ROW_HEIGHT = 8,
    /// Height of one event's lane within a frame's block (unit: pixels).
    PERF_LANE_HEIGHT = 4,
    /// A bar is at least this wide (unit: pixels), so a short event still shows.
    PERF_MIN_BAR_WIDTH = 6,
    /// The vertex format slot the bars use.
    PERF_VTXFMT = GX_VTXFMT7,
};

/// Storage for `numSamples` events per frame over the kept frames comes from `allocator`, released
/// by `deallocator` at the next PERFInit. `initDraw` runs at the start of every PERFPreDraw. Returns
/// the bytes taken.
u32 PERFInit(u32 numSamples, u32 numFramesHistory, u32 numTypes, PERFAllocator allocator, PERFDeallocator deallocator,
             PERFDrawCallback initDraw);
void PERFSetEvent(PERFId id, const char* pName, PerfType type);
void PERFSetEventColor(PERFId id, GXColor color);
void PERFStartFrame();
void PERFEndFrame();
void PERFEventStart(PERFId id);
void PERFEventEnd(PERFId id);
void PERFStartAutoSampling(f32 msInterval);
void PERFStopAutoSampling();
/// Also draws a key: one square per named event in its colour, above the bars.
void PERFSetDrawBWBarKey(BOOL enable);
void PERFSetDrawFrames(u32 frames);
void PERFDumpScreen();
/// Sets the state the bars draw with: a 640 x 480 screen projection, colour from the vertices.
void PERFPreDraw();
void PERFPostDraw();

/// Test control: events completed in the last ended frame, and whether sampling runs.
u32 PERFTestGetLastFrameEventCount();
bool PERFTestIsAutoSampling();
