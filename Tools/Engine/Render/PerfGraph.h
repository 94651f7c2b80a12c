#pragma once
// The console's performance graph over the SDK's PERF library: the nine engine events (Core's
// PerfStartEvent and PerfEndEvent reach it through their hook) are sampled each frame while the
// registry's Perf\PerfDisplayOn is set, and the frame's bars are recorded into a display list at
// the frame's end and drawn once in the next frame. Main thread only, between the renderer's
// frame calls.
#include "Platform/Console/Types.h"

enum
{
    PerfGraph_NumEvents = 9,
    PerfGraph_DisplayListSize = 0x20000,
};

/// Called by the renderer's Init: (re)starts the library and puts the three display values back
/// to off, off and 3.
void PerfInit();
/// Called after PerfInit and after every PerfEndFrame: starts sampling when the graph is shown and
/// reopens the events the previous frame ended open.
void PerfStartFrame();
/// Closes the frame's open events (remembering them), stops sampling and records the graph.
void PerfEndFrame();
/// Draws the recorded graph once, before the picture is presented.
void PerfRender();
/// The library's allocator: an array from the current heap, and its release.
void* PerfAlloc(unsigned long size);
void PerfFree(void* pBlock);
/// The library's draw set-up: the vertex manager's last material and vertex formats are stale.
void PerfFastDrawInit();
/// The graphics processor's default state, which the graph's drawing expects.
void PerfResetGPU();

/// The name of an event: "PERF_EVENT_%d" with the id + 1.
const char* PerfGetEventName(int id);
/// Test control: the graph's flags and the recorded list's sizes.
bool PerfTestIsSampling();
bool PerfTestIsEventOn(int id);
bool PerfTestWasEventOn(int id);
unsigned int PerfTestGetDisplayListSize();
unsigned int PerfTestGetDisplayListSizeLargest();
/// Calls of PerfStartFrame and PerfEndFrame so far.
unsigned int PerfTestGetStartFrameCount();
unsigned int PerfTestGetEndFrameCount();
