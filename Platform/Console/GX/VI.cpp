/*
 * Keeps a retrace clock and passes newly shown pictures to a PNG folder and a host display
 * callback. Display settings move through three copies of one record: setters fill `next`, VIFlush
 * copies it to `flushed`, and a retrace copies that to `current`, so a change needs both a flush
 * and a retrace to show. A buffer's picture can be used only after VINoteFrameBufferWrite has
 * reported it. Without real pacing, only waits and test advances make retraces; with it, reading
 * the count or the current buffer also makes up those already due. One recursive mutex guards all
 * but the dimming-reset counter.
 */
#include "Platform/Console/GX/VI.h"

#include "Platform/Console/GX/GXCapture.h"
#include "Platform/Console/HostSettings.h"
#include "Platform/Console/OS.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <map>
#include <mutex>
#include <string>

namespace
{
// One stage of the display settings. It starts black and without a buffer, so no picture leaves
// until a buffer is set, black is switched off, both are flushed and a retrace follows.
struct Shown
{
    void* fb = nullptr;
    bool black = true;
    u32 fbWidth = 640;
    u32 xfbHeight = 480;
};

struct VIState
{
    bool ready = false;
    u32 format = VI_NTSC;
    u32 scanMode = VI_INTERLACE;
    bool realPacing = false;
    OSTime start = 0;
    u32 retraceCount = 0;
    Shown next, flushed, current;
    // The latest copy reported into one buffer. The counter is raised before use, so the first
    // generation is 1 and a remembered 0 is older than any write.
    struct Write
    {
        u64 generation;
        u32 stride, lines;
    };
    std::map<const void*, Write> writes;
    u64 writeGeneration = 0;
    // Capture and display each remember the last picture they took, so a display attached late
    // still receives a picture that was already captured.
    u64 capturedGeneration = 0;
    const void* capturedFb = nullptr;
    u64 displayedGeneration = 0;
    const void* displayedFb = nullptr;
    std::string captureFolder;
    // Tells an override with an empty name, which turns capturing off, from no override, where
    // VQ_CAPTURE decides.
    bool captureFolderSet = false;
    u32 captureCount = 0;
    VIRetraceCallback pre = nullptr;
    VIRetraceCallback post = nullptr;
    bool dimming = true;
    u32 gamma = 10;
};

VIState s_VI;
// Recursive because callbacks run inside a retrace with the lock held, and a retrace callback may
// call setters such as VISetNextFrameBuffer on the same thread.
std::recursive_mutex s_Mutex;
// Outside VIState: a test reset of the video stand-in keeps the remotes on its clock.
VIHostRetraceObserver s_Observer = nullptr;
VIHostDisplay s_Display = nullptr;

// Letter case is ignored. Both "ntsc" and unknown names end in VI_NTSC, but only an unknown name
// is reported.
u32 ParseFormat(const char* text)
{
    if (!strcasecmp(text, "pal"))
        return VI_PAL;
    if (!strcasecmp(text, "mpal"))
        return VI_MPAL;
    if (!strcasecmp(text, "eurgb60"))
        return VI_EURGB60;
    if (strcasecmp(text, "ntsc"))
        std::fprintf(stderr, "VI: unknown VQ_TV_FORMAT \"%s\", using ntsc\n", text);
    return VI_NTSC;
}

// Replaces the whole state, callbacks and noted writes included, so a buffer must be reported
// again before its picture can be shown. The start time is taken anew to match a count of zero.
void Reset()
{
    s_VI = VIState();
    s_VI.format = ParseFormat(VQHostSetting("VQ_TV_FORMAT", "ntsc"));
    s_VI.scanMode =
        !strcasecmp(VQHostSetting("VQ_SCAN_MODE", "interlace"), "progressive") ? VI_PROGRESSIVE : VI_INTERLACE;
    // A window is watched by a person, so it shows frames at the TV's rate.
    s_VI.realPacing = VQHostSettingU64("VQ_VSYNC", 0) != 0 || VQHostSettingU64("VQ_WINDOW", 0) != 0;
    s_VI.start = OSGetTime();
    s_VI.ready = true;
}

void EnsureReady()
{
    if (!s_VI.ready)
        Reset();
}

OSTime RetracePeriod()
{
    if (s_VI.format == VI_PAL)
        return OS_TIMER_CLOCK / 50;
    // 1001/60000 of a second is about 16.68 ms, or 59.94 Hz. Multiplying before dividing keeps the
    // precision that a rounded 60 Hz period would lose.
    return (OSTime)OS_TIMER_CLOCK * 1001 / 60000;
}

/// The shown picture as RGB rows in memory of the C library's allocator (the caller frees it),
/// limited to what the last copy wrote into its buffer; null when the screen is black or shows
/// nothing written. Host memory: the picture is the host's, and a game heap has no room to spare.
u8* ShownPicture(u32* pWidth, u32* pHeight)
{
    const Shown& c = s_VI.current;
    if (c.black || !c.fb)
        return nullptr;
    auto it = s_VI.writes.find(c.fb);
    if (it == s_VI.writes.end())
        return nullptr;
    const VIState::Write& w = it->second;
    // The configured size can exceed what was copied: a width of 640 over a line length of 608
    // gives 608, so the conversion stays within the written pixels.
    const u32 width = c.fbWidth < w.stride ? c.fbWidth : w.stride;
    const u32 height = c.xfbHeight < w.lines ? c.xfbHeight : w.lines;
    if (width == 0 || height == 0)
        return nullptr;
    u8* pRgb = static_cast<u8*>(std::malloc(static_cast<size_t>(width) * height * 3));
    if (!pRgb)
        return nullptr;
    GXCaptureXfbToRgb(c.fb, w.stride, width, height, pRgb);
    *pWidth = width;
    *pHeight = height;
    return pRgb;
}

/// True when the shown picture is one written since the last time this was asked with the same
/// `pLastFb` and `pLastGeneration`, which it then moves on.
bool IsNewPicture(const void** pLastFb, u64* pLastGeneration)
{
    const Shown& c = s_VI.current;
    if (c.black || !c.fb)
        return false;
    auto it = s_VI.writes.find(c.fb);
    if (it == s_VI.writes.end())
        return false;
    // Generations are compared only for the same buffer; a switch to another buffer counts as new
    // by itself, even when that buffer's write is the older one.
    if (c.fb == *pLastFb && it->second.generation <= *pLastGeneration)
        return false;
    *pLastFb = c.fb;
    *pLastGeneration = it->second.generation;
    return true;
}

/// Hands the shown picture, when new, to the capture folder and the host's display.
void CaptureAndDisplay()
{
    const char* folder = s_VI.captureFolderSet ? s_VI.captureFolder.c_str() : VQHostSetting("VQ_CAPTURE", "");
    // IsNewPicture comes first so that its marker moves on even with no folder set; a folder named
    // later starts with the next new picture, not the one already on screen.
    const bool capture = IsNewPicture(&s_VI.capturedFb, &s_VI.capturedGeneration) && folder && *folder;
    const bool display = s_Display && IsNewPicture(&s_VI.displayedFb, &s_VI.displayedGeneration);
    if (!capture && !display)
        return;
    u32 width = 0;
    u32 height = 0;
    u8* pRgb = ShownPicture(&width, &height);
    if (!pRgb)
        return;
    if (capture)
    {
        char path[1024];
        std::snprintf(path, sizeof(path), "%s/frame_%06u.png", folder, s_VI.captureCount + 1);
        // The number advances only after a successful write, so a failed file's number is used
        // again and the sequence has no gaps.
        if (GXCaptureWritePng(path, pRgb, width, height, 3))
            ++s_VI.captureCount;
    }
    if (display)
        s_Display(pRgb, width, height, s_VI.retraceCount);
    std::free(pRgb);
}

// One retrace: the flushed state becomes visible, callbacks run around it.
void Retrace()
{
    // Both callbacks are read up front: one replaced during this retrace takes effect at the next.
    VIRetraceCallback pre = s_VI.pre;
    VIRetraceCallback post = s_VI.post;
    if (pre)
        pre(s_VI.retraceCount + 1);
    ++s_VI.retraceCount;
    // Latched after the pre-retrace callback, so a VIFlush made there is already visible in this
    // retrace, while one made in the post-retrace callback waits for the next.
    s_VI.current = s_VI.flushed;
    CaptureAndDisplay();
    if (post)
        post(s_VI.retraceCount);
    if (s_Observer)
        s_Observer(s_VI.retraceCount);
}

// Makes every retrace due since `start`, one by one, so callbacks and the observer see each count.
// One second after the start at 59.94 Hz, 59 whole periods have passed and the count is brought up
// to 59.
void CatchUp()
{
    if (!s_VI.realPacing)
        return;
    OSTime elapsed = OSGetTime() - s_VI.start;
    u64 due = elapsed > 0 ? (u64)(elapsed / RetracePeriod()) : 0;
    while (s_VI.retraceCount < due)
        Retrace();
}
} // namespace

void VIInit()
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    EnsureReady();
}

void VIConfigure(const GXRenderModeObj* rm)
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    EnsureReady();
    if (!rm)
        return;
    s_VI.next.fbWidth = rm->fbWidth;
    s_VI.next.xfbHeight = rm->xfbHeight;
}

void VISetNextFrameBuffer(void* fb)
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    EnsureReady();
    s_VI.next.fb = fb;
}

// Returns the flushed buffer, not the one last set: a VISetNextFrameBuffer shows here only after
// VIFlush.
void* VIGetNextFrameBuffer()
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    EnsureReady();
    return s_VI.flushed.fb;
}

void* VIGetCurrentFrameBuffer()
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    EnsureReady();
    CatchUp();
    return s_VI.current.fb;
}

void VISetBlack(BOOL black)
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    EnsureReady();
    s_VI.next.black = black != FALSE;
}

void VIFlush()
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    EnsureReady();
    s_VI.flushed = s_VI.next;
}

void VIWaitForRetrace()
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    EnsureReady();
    // On the virtual clock each wait is exactly one retrace and returns without sleeping.
    if (!s_VI.realPacing)
    {
        Retrace();
        return;
    }
    CatchUp();
    // Taken after catching up, so overdue retraces do not satisfy this wait. Deadlines are counted
    // from `start`, not from now, so oversleeping once does not shift later ones.
    u32 before = s_VI.retraceCount;
    OSTime next = s_VI.start + (OSTime)(before + 1) * RetracePeriod();
    OSTime now = OSGetTime();
    if (next > now)
        OSSleepTicks(next - now);
    CatchUp();
    // A manual test clock may not move while sleeping: the retrace happens anyway.
    if (s_VI.retraceCount == before)
        Retrace();
}

u32 VIGetRetraceCount()
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    EnsureReady();
    CatchUp();
    return s_VI.retraceCount;
}

u32 VIGetTvFormat()
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    EnsureReady();
    return s_VI.format;
}

u32 VIGetScanMode()
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    EnsureReady();
    return s_VI.scanMode;
}

u32 VIGetDTVStatus()
{
    return VIGetScanMode() == VI_PROGRESSIVE ? 1 : 0;
}

// The parity of the coming retrace: 1 at count 0, 0 at count 1, and so on in turn.
u32 VIGetNextField()
{
    return (VIGetRetraceCount() + 1) & 1;
}

BOOL VIEnableDimming(BOOL enable)
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    EnsureReady();
    BOOL old = s_VI.dimming ? TRUE : FALSE;
    s_VI.dimming = enable != FALSE;
    return old;
}

namespace
{
// Counted for tests: the stand-in never dims, so the count is all there is to see.
std::atomic<u32> s_DimmingResets{0};
} // namespace

// Takes no lock and lies outside VIState, so VITestReset leaves this count alone.
void VIResetDimmingCount()
{
    s_DimmingResets.fetch_add(1, std::memory_order_relaxed);
}

u32 VITestGetDimmingResets()
{
    return s_DimmingResets.load(std::memory_order_relaxed);
}

void VISetGamma(u32 gammaTenths)
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    EnsureReady();
    s_VI.gamma = gammaTenths;
}

VIRetraceCallback VISetPreRetraceCallback(VIRetraceCallback cb)
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    EnsureReady();
    VIRetraceCallback old = s_VI.pre;
    s_VI.pre = cb;
    return old;
}

VIRetraceCallback VISetPostRetraceCallback(VIRetraceCallback cb)
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    EnsureReady();
    VIRetraceCallback old = s_VI.post;
    s_VI.post = cb;
    return old;
}

// Does not read the host settings, so an observer can be registered before VIInit; it also
// survives VITestReset.
void VIHostSetRetraceObserver(VIHostRetraceObserver observer)
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    s_Observer = observer;
}

void VIHostSetDisplay(VIHostDisplay display)
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    s_Display = display;
}

u8* VIHostGetShownPicture(u32* pWidth, u32* pHeight)
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    EnsureReady();
    return ShownPicture(pWidth, pHeight);
}

void VINoteFrameBufferWrite(const void* fb, u32 stride, u32 lines)
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    EnsureReady();
    // The raised generation makes a repeated copy into the same buffer a new picture at the next
    // retrace that shows it.
    s_VI.writes[fb] = VIState::Write{++s_VI.writeGeneration, stride, lines};
}

void VITestReset()
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    Reset();
}

void VITestAdvanceRetrace(u32 count)
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    EnsureReady();
    for (u32 i = 0; i < count; ++i)
        Retrace();
}

// Moves `start` back by the retraces already counted. At count 100 it lies 100 periods in the
// past, so exactly 100 are due and switching causes neither a burst nor a stall.
void VITestSetRealPacing(BOOL real)
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    EnsureReady();
    s_VI.realPacing = real != FALSE;
    s_VI.start = OSGetTime() - (OSTime)s_VI.retraceCount * RetracePeriod();
}

void VITestSetTvFormat(u32 format, u32 scanMode)
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    EnsureReady();
    s_VI.format = format;
    s_VI.scanMode = scanMode;
}

u32 VITestGetCaptureCount()
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    return s_VI.captureCount;
}

// Null returns to VQ_CAPTURE; an empty string switches capturing off even when VQ_CAPTURE is set.
void VITestSetCaptureFolder(const char* folder)
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    EnsureReady();
    s_VI.captureFolderSet = folder != nullptr;
    s_VI.captureFolder = folder ? folder : "";
}

// Reports the state as of the last retrace, without making up any that are due.
BOOL VITestIsBlack()
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    EnsureReady();
    return s_VI.current.black ? TRUE : FALSE;
}

u32 VITestGetGamma()
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    EnsureReady();
    return s_VI.gamma;
}

BOOL VITestIsDimmingEnabled()
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    EnsureReady();
    return s_VI.dimming ? TRUE : FALSE;
}
