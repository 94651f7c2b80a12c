/*
 * Times events within frames and draws the recent frames as rows of coloured bars. PERFInit takes
 * one block of samples, split into a ring of frame slots; PERFStartFrame and PERFEndFrame open and
 * close a slot, and PERFEventEnd appends a finished run to the open one. PERFDumpScreen reads the
 * ended slots back, using the projection and colour state that PERFPreDraw sets. Everything goes
 * through s_State, which has no lock.
 */
#include "Platform/Console/PERF.h"

#include "Platform/Console/GX/Pipeline/GXPixel.h"
#include "Platform/Console/GX/Pipeline/GXTev.h"
#include "Platform/Console/MTX.h"
#include "Platform/Console/OS.h"

#include <cstring>

namespace
{
struct Sample
{
    PERFId m_ID;
    OSTime m_Start;
    OSTime m_End;
};

// One entry per event id, with room for a single start time: starting an id again before its end
// replaces the earlier start.
struct Event
{
    const char* m_pName = nullptr;
    GXColor m_Color = {0xFF, 0xFF, 0xFF, 0xFF};
    bool m_Running = false;
    OSTime m_Start = 0;
};

struct FrameRecord
{
    OSTime m_Start;
    OSTime m_End;
    u32 m_NumSamples;
};

struct State
{
    PERFAllocator m_pAlloc = nullptr;
    PERFDeallocator m_pFree = nullptr;
    PERFDrawCallback m_pInitDraw = nullptr;
    u32 m_NumSamples = 0;
    u32 m_NumTypes = 0;
    // PERFId is a u8, so 256 entries cover every id and the setters index without a check.
    Event m_Events[256];
    // PERF_MAX_DRAW_FRAMES ended frames and the open one, each m_NumSamples samples.
    Sample* m_pSamples = nullptr;
    FrameRecord m_Frames[PERF_MAX_DRAW_FRAMES + 1] = {};
    u32 m_Current = 0;
    // Stops at PERF_MAX_DRAW_FRAMES, since the one remaining slot is kept for the open frame.
    u32 m_Ended = 0;
    bool m_InFrame = false;
    bool m_AutoSampling = false;
    bool m_DrawKey = false;
    u32 m_DrawFrames = 1;
};

State s_State;

const f32 kScreenWidth = 640.0f;
const f32 kScreenHeight = 480.0f;
const f32 kLeft = 32.0f;
const f32 kTop = 32.0f;

// Slots lie end to end in the block: with 100 samples per frame, slot 3 starts at sample 300.
Sample* FrameSamples(u32 slot)
{
    return s_State.m_pSamples + slot * s_State.m_NumSamples;
}

void Quad(f32 x0, f32 y0, f32 x1, f32 y1, GXColor c)
{
    GXBegin(GX_QUADS, (GXVtxFmt)PERF_VTXFMT, 4);
    GXPosition2f32(x0, y0);
    GXColor4u8(c.r, c.g, c.b, c.a);
    GXPosition2f32(x1, y0);
    GXColor4u8(c.r, c.g, c.b, c.a);
    GXPosition2f32(x1, y1);
    GXColor4u8(c.r, c.g, c.b, c.a);
    GXPosition2f32(x0, y1);
    GXColor4u8(c.r, c.g, c.b, c.a);
    GXEnd();
}

void SetVertexFormat()
{
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt((GXVtxFmt)PERF_VTXFMT, GX_VA_POS, GX_POS_XY, GX_F32, 0);
    GXSetVtxAttrFmt((GXVtxFmt)PERF_VTXFMT, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
}
} // namespace

// The old block goes back through the old deallocator before the state is reset, because the reset
// forgets both. Names and colours are reset too, so events must be set after this call.
// numFramesHistory has no effect on the size. Without an allocator, with zero samples or after a
// failed allocation the result is 0, and PERFEventEnd then drops each run.
u32 PERFInit(u32 numSamples, u32 numFramesHistory, u32 numTypes, PERFAllocator allocator, PERFDeallocator deallocator,
             PERFDrawCallback initDraw)
{
    (void)numFramesHistory;
    if (s_State.m_pSamples && s_State.m_pFree)
        s_State.m_pFree(s_State.m_pSamples);
    s_State = State();
    s_State.m_pAlloc = allocator;
    s_State.m_pFree = deallocator;
    s_State.m_pInitDraw = initDraw;
    s_State.m_NumSamples = numSamples;
    s_State.m_NumTypes = numTypes;
    const u32 bytes = numSamples * (PERF_MAX_DRAW_FRAMES + 1) * (u32)sizeof(Sample);
    s_State.m_pSamples = allocator && bytes ? static_cast<Sample*>(allocator(bytes)) : nullptr;
    return s_State.m_pSamples ? bytes : 0;
}

void PERFSetEvent(PERFId id, const char* pName, PerfType)
{
    s_State.m_Events[id].m_pName = pName;
}

void PERFSetEventColor(PERFId id, GXColor color)
{
    s_State.m_Events[id].m_Color = color;
}

// Restarts the current slot, so a second call without PERFEndFrame discards the samples taken in
// between.
void PERFStartFrame()
{
    FrameRecord& frame = s_State.m_Frames[s_State.m_Current];
    frame.m_Start = OSGetTime();
    frame.m_End = frame.m_Start;
    frame.m_NumSamples = 0;
    s_State.m_InFrame = true;
}

void PERFEndFrame()
{
    if (!s_State.m_InFrame)
        return;
    s_State.m_Frames[s_State.m_Current].m_End = OSGetTime();
    s_State.m_InFrame = false;
    s_State.m_Current = (s_State.m_Current + 1) % (PERF_MAX_DRAW_FRAMES + 1);
    if (s_State.m_Ended < PERF_MAX_DRAW_FRAMES)
        ++s_State.m_Ended;
}

void PERFEventStart(PERFId id)
{
    Event& event = s_State.m_Events[id];
    event.m_Running = true;
    event.m_Start = OSGetTime();
}

void PERFEventEnd(PERFId id)
{
    Event& event = s_State.m_Events[id];
    if (!event.m_Running)
        return;
    // Cleared before the checks below, so a run that cannot be stored (no open frame, no storage,
    // full slot) still counts as ended.
    event.m_Running = false;
    FrameRecord& frame = s_State.m_Frames[s_State.m_Current];
    if (!s_State.m_InFrame || !s_State.m_pSamples || frame.m_NumSamples >= s_State.m_NumSamples)
        return;
    Sample& sample = FrameSamples(s_State.m_Current)[frame.m_NumSamples++];
    sample.m_ID = id;
    sample.m_Start = event.m_Start;
    sample.m_End = OSGetTime();
}

void PERFStartAutoSampling(f32)
{
    s_State.m_AutoSampling = true;
}

void PERFStopAutoSampling()
{
    s_State.m_AutoSampling = false;
}

void PERFSetDrawBWBarKey(BOOL enable)
{
    s_State.m_DrawKey = enable != FALSE;
}

// The value is capped only when drawing; 0 draws no bars.
void PERFSetDrawFrames(u32 frames)
{
    s_State.m_DrawFrames = frames;
}

void PERFDumpScreen()
{
    SetVertexFormat();
    const u32 frames = s_State.m_DrawFrames < s_State.m_Ended ? s_State.m_DrawFrames : s_State.m_Ended;
    const f32 width = kScreenWidth - 2.0f * kLeft;
    // A frame of a 60 Hz display spans the graph's width.
    const f64 span = (f64)OS_TIMER_CLOCK / 60.0;
    f32 y = kTop;
    if (s_State.m_DrawKey)
    {
        f32 x = kLeft;
        for (u32 id = 0; id < s_State.m_NumTypes && id < 256; ++id)
        {
            if (!s_State.m_Events[id].m_pName)
                continue;
            Quad(x, y, x + PERF_ROW_HEIGHT, y + PERF_ROW_HEIGHT, s_State.m_Events[id].m_Color);
            x += PERF_ROW_HEIGHT * 2;
        }
        y += PERF_ROW_HEIGHT * 2;
    }
    // Oldest of the drawn frames first: a block per frame, a lane per event within it, so nested
    // events do not hide each other.
    const f32 lane = (f32)PERF_LANE_HEIGHT;
    for (u32 back = frames; back > 0; --back)
    {
        // Adding the ring size before subtracting keeps the unsigned value from wrapping: with
        // m_Current 2 and back 3, (2 + 17 - 3) % 17 gives slot 16.
        const u32 slot = (s_State.m_Current + PERF_MAX_DRAW_FRAMES + 1 - back) % (PERF_MAX_DRAW_FRAMES + 1);
        const FrameRecord& frame = s_State.m_Frames[slot];
        const Sample* pSamples = FrameSamples(slot);
        for (u32 i = 0; i < frame.m_NumSamples; ++i)
        {
            const Sample& sample = pSamples[i];
            // The graph is 576 pixels wide, so an event starting half a 60 Hz frame in gets x0 =
            // 32 + 288 = 320. Longer frames would pass the right edge, so x0 stops at 602 and x1
            // at 608; widening x1 last still keeps it within 608.
            f32 x0 = kLeft + (f32)((f64)(sample.m_Start - frame.m_Start) / span * width);
            f32 x1 = kLeft + (f32)((f64)(sample.m_End - frame.m_Start) / span * width);
            if (x0 > kLeft + width - PERF_MIN_BAR_WIDTH)
                x0 = kLeft + width - PERF_MIN_BAR_WIDTH;
            if (x1 > kLeft + width)
                x1 = kLeft + width;
            if (x1 < x0 + PERF_MIN_BAR_WIDTH)
                x1 = x0 + PERF_MIN_BAR_WIDTH;
            const f32 top = y + (f32)sample.m_ID * lane;
            Quad(x0, top, x1, top + lane, s_State.m_Events[sample.m_ID].m_Color);
        }
        // One lane per type plus a blank one: 5 types move the next block down 24 pixels.
        y += (f32)s_State.m_NumTypes * lane + lane;
    }
}

void PERFPreDraw()
{
    // Runs first, so the settings below override whatever the callback changed.
    if (s_State.m_pInitDraw)
        s_State.m_pInitDraw();
    Mtx44 projection;
    // Top 0 and bottom 480 make y grow downwards in pixels, as the layout in PERFDumpScreen
    // expects.
    C_MTXOrtho(projection, 0.0f, kScreenHeight, 0.0f, kScreenWidth, 0.0f, 1.0f);
    GXSetProjection(projection, GX_ORTHOGRAPHIC);
    Mtx identity;
    C_MTXIdentity(identity);
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    SetVertexFormat();
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, FALSE, GX_SRC_VTX, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetNumTexGens(0);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
    // Depth is neither tested nor written, so later quads cover earlier ones in draw order.
    GXSetZMode(FALSE, GX_ALWAYS, FALSE);
    GXSetCullMode(GX_CULL_NONE);
}

void PERFPostDraw() {}

u32 PERFTestGetLastFrameEventCount()
{
    if (s_State.m_Ended == 0)
        return 0;
    // The slot just before m_Current, wrapping from 0 to 16.
    const u32 slot = (s_State.m_Current + PERF_MAX_DRAW_FRAMES) % (PERF_MAX_DRAW_FRAMES + 1);
    return s_State.m_Frames[slot].m_NumSamples;
}

bool PERFTestIsAutoSampling()
{
    return s_State.m_AutoSampling;
}
