#pragma once
// Stand-in for the video interface. The TV format, scan mode and cable come from host settings
// (VQ_TV_FORMAT: ntsc, pal, mpal, eurgb60; VQ_SCAN_MODE: interlace, progressive). Retraces run on
// a virtual clock: the count moves only through VIWaitForRetrace and VITestAdvanceRetrace, so a
// headless run never sleeps. With real pacing (VQ_VSYNC=1, VQ_WINDOW=1 or VITestSetRealPacing) the count follows
// the OS clock at 59.94 Hz (50 Hz for PAL) and VIWaitForRetrace sleeps to the next retrace.
//
// Each retrace that shows an external frame buffer written since the last one is written as a PNG
// into the folder VQ_CAPTURE names ("frame_000001.png", ...), unless the picture is black.
#include "Platform/Console/GX/GXTypes.h"

enum
{
    VI_NTSC = 0,
    VI_PAL = 1,
    VI_MPAL = 2,
    VI_DEBUG = 3,
    VI_DEBUG_PAL = 4,
    VI_EURGB60 = 5,
};

enum
{
    VI_INTERLACE = 0,
    VI_NON_INTERLACE = 1,
    VI_PROGRESSIVE = 2,
};

typedef void (*VIRetraceCallback)(u32 retraceCount);

void VIInit();
/// Takes the mode's TV mode, frame-buffer width and external-buffer height; shown at the next VIFlush.
void VIConfigure(const GXRenderModeObj* rm);
void VISetNextFrameBuffer(void* fb);
void* VIGetNextFrameBuffer();
void* VIGetCurrentFrameBuffer();
void VISetBlack(BOOL black);
/// Latches the configuration, frame buffer and black flag for the next retrace.
void VIFlush();
void VIWaitForRetrace();
u32 VIGetRetraceCount();
u32 VIGetTvFormat();
u32 VIGetScanMode();
/// 1 when a digital (component) cable is connected: on the host, whenever progressive scan is set.
u32 VIGetDTVStatus();
u32 VIGetNextField();
BOOL VIEnableDimming(BOOL enable);
void VIResetDimmingCount();
/// Display gamma in tenths (10 is gamma 1.0, the start value); recorded for tests.
void VISetGamma(u32 gammaTenths);
VIRetraceCallback VISetPreRetraceCallback(VIRetraceCallback cb);
VIRetraceCallback VISetPostRetraceCallback(VIRetraceCallback cb);

/// For the other stand-ins on the retrace clock (the remotes): called after every retrace, on the
/// thread that made it and before that thread's retrace wait returns, with the new count. It must
/// not call back into the video stand-in. One observer; null removes it.
typedef void (*VIHostRetraceObserver)(u32 retraceCount);
void VIHostSetRetraceObserver(VIHostRetraceObserver observer);

/// For the host's window: called at every retrace that shows a picture not handed over yet, with
/// the picture as RGB rows, top to bottom (valid only during the call), on the thread that made the
/// retrace. It must not call back into the video stand-in. One display; null removes it.
typedef void (*VIHostDisplay)(const u8* pRgb, u32 width, u32 height, u32 retraceCount);
void VIHostSetDisplay(VIHostDisplay display);

/// For the other stand-ins (the home-button menu's backdrop): the picture the TV shows now as RGB
/// rows, top to bottom, from the C library's allocator (free it with std::free); null when the
/// screen is black or shows no written frame buffer.
u8* VIHostGetShownPicture(u32* pWidth, u32* pHeight);

/// The graphics stand-in reports each display copy into an external frame buffer here, with the
/// buffer's line length in pixels and the lines written (a capture never reads beyond them).
void VINoteFrameBufferWrite(const void* fb, u32 stride, u32 lines);

// Test control.
/// Re-reads the host settings and puts the retrace count, buffers and callbacks back to start.
void VITestReset();
void VITestAdvanceRetrace(u32 count);
void VITestSetRealPacing(BOOL real);
/// Overrides the settings: TV format (VI_NTSC...) and scan mode (VI_INTERLACE / VI_PROGRESSIVE).
void VITestSetTvFormat(u32 format, u32 scanMode);
/// Frames written as PNG so far, and the folder (null: VQ_CAPTURE).
u32 VITestGetCaptureCount();
void VITestSetCaptureFolder(const char* folder);
BOOL VITestIsBlack();
/// The gamma last set, in tenths.
u32 VITestGetGamma();
BOOL VITestIsDimmingEnabled();
/// VIResetDimmingCount calls since the start.
u32 VITestGetDimmingResets();
