/*
 * Runs the graph through a fixed cycle. PerfInit sets up the library and installs the event hook,
 * PerfStartFrame turns sampling on, the hook passes engine events to the library while it is on,
 * and PerfEndFrame closes the frame and records its picture for PerfRender. PerfSamplingOn is the
 * gate that the hook and PerfEndFrame obey. PerfDisplayListSize hands the picture from
 * PerfEndFrame to PerfRender: above zero, a recorded list is waiting.
 */
#include "Tools/Engine/Render/PerfGraph.h"

#include "Platform/Console/GX/GX.h"
#include "Platform/Console/GX/GXPoke.h"
#include "Platform/Console/GX/Pipeline/GXFog.h"
#include "Platform/Console/GX/Pipeline/GXPixel.h"
#include "Platform/Console/GX/Pipeline/GXSync.h"
#include "Platform/Console/GX/Pipeline/GXTev.h"
#include "Platform/Console/GX/Pipeline/GXTexture.h"
#include "Platform/Console/MTX.h"
#include "Platform/Console/OSCache.h"
#include "Platform/Console/PERF.h"
#include "Tools/Engine/Core/PerfEvents.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Render/WiiVertexManager.h"

#include <cstdio>

namespace
{
// PerfInit overwrites the first three values on every call; the sample rate keeps whatever the
// registry holds.
RegistryBool s_PerfDisplayOn("Perf", "PerfDisplayOn", false);
RegistryBool s_PerfDisplayBar("Perf", "PerfDisplayBar", false);
RegistryInt s_PerfDisplayNumberOfBars("Perf", "PerfDisplayNumberOfBars", 3);
RegistryFloat s_PerfSampleRate("Perf", "PerfSampleRate", 1.0f);

// Indexed by event id, so the entries must stay in the order of the ids.
const GXColor kEventColors[PerfGraph_NumEvents] = {
    {0xA0, 0x52, 0x2D, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00, 0xFF},
    {0xFF, 0xFF, 0x00, 0xFF}, {0x00, 0x00, 0xFF, 0xFF}, {0xFF, 0xA5, 0x00, 0xFF},
    {0xFF, 0x00, 0x00, 0xFF}, {0x00, 0x80, 0x80, 0xFF}, {0xFF, 0x80, 0x80, 0xFF},
};

int PerfInitialized = 0;
int PerfSamplingOn = 0;
// 1 from an event's PERFEventStart to its PERFEventEnd, which keeps the two calls paired.
int PerfEventOn[PerfGraph_NumEvents];
// 1 for an event that PerfEndFrame had to close itself; PerfStartFrame reads it to open the event
// again.
int PerfEventWasOn[PerfGraph_NumEvents];
// Allocated by the first PerfInit and reused by later ones.
u8* PerfDisplayList = nullptr;
unsigned int PerfDisplayListSize = 0;
unsigned int PerfDisplayListSizeLargest = 0;
char s_EventNames[PerfGraph_NumEvents][16];
unsigned int s_StartFrames = 0;
unsigned int s_EndFrames = 0;

// Events that arrive while sampling is off are dropped without being noted, so the end of an event
// that began before sampling is ignored as well.
void EventHook(int event, bool started)
{
    if (!PerfSamplingOn || event < 0 || event >= PerfGraph_NumEvents)
        return;
    if (started)
    {
        // A second start asserts and is then dropped, so a start is not sent twice before its end.
        VQASSERT(PerfEventOn[event] == FALSE, "Perf: Cannot start the same event again without first ending it! (%d)\n",
                 event);
        if (PerfEventOn[event])
            return;
        PERFEventStart(static_cast<PERFId>(event));
        PerfEventOn[event] = 1;
    }
    else if (PerfEventOn[event])
    {
        PERFEventEnd(static_cast<PERFId>(event));
        PerfEventOn[event] = 0;
    }
}

// Adapts the signature: the library asks with a u32, PerfAlloc takes an unsigned long.
void* PerfAllocCallback(u32 size)
{
    return PerfAlloc(size);
}
} // namespace

void* PerfAlloc(unsigned long size)
{
    // The file and line recorded are these, whoever asked for the block.
    return VQmalloc(size, __FILE__, __LINE__);
}

void PerfFree(void* pBlock)
{
    VQfree(pBlock);
}

void PerfFastDrawInit()
{
    WiiVertexManager* pVertices = WiiVertexManager::Instance();
    pVertices->InvalidateMaterial();
    pVertices->InvalidateVertexFormats();
}

// May run again: the display list buffer is kept, while the flags, sizes and events start afresh.
void PerfInit()
{
    PerfInitialized = 1;
    PerfSamplingOn = 0;
    if (!PerfDisplayList)
        PerfDisplayList = static_cast<u8*>(PerfAlloc(PerfGraph_DisplayListSize));
    // Also drops a list that was recorded but not yet drawn.
    PerfDisplayListSize = 0;
    PerfDisplayListSizeLargest = 0;
    s_PerfDisplayOn.SetValue(false);
    s_PerfDisplayBar.SetValue(false);
    s_PerfDisplayNumberOfBars.SetValue(3);
    // Comes before the events are named and coloured, since it tells the library how many there
    // are.
    PERFInit(255, 1, PerfGraph_NumEvents, &PerfAllocCallback, &PerfFree, &PerfFastDrawInit);
    for (int id = 0; id < PerfGraph_NumEvents; ++id)
    {
        // Id 0 gives "PERF_EVENT_1" and id 8 gives "PERF_EVENT_9": 12 characters and the
        // terminator, within the 16 bytes.
        std::snprintf(s_EventNames[id], sizeof(s_EventNames[id]), "PERF_EVENT_%d", id + 1);
        PERFSetEvent(static_cast<PERFId>(id), s_EventNames[id], PERF_CPU_EVENT);
        PERFSetEventColor(static_cast<PERFId>(id), kEventColors[id]);
        PerfEventOn[id] = 0;
        PerfEventWasOn[id] = 0;
    }
    PerfSetEventHook(&EventHook);
}

void PerfStartFrame()
{
    // Counted even when the graph is off, as in PerfEndFrame.
    ++s_StartFrames;
    if (!PerfInitialized || !s_PerfDisplayOn.GetValue())
        return;
    PERFSetDrawBWBarKey(s_PerfDisplayBar.GetValue() ? TRUE : FALSE);
    PERFSetDrawFrames(static_cast<u32>(s_PerfDisplayNumberOfBars.GetValue()));
    PERFStartFrame();
    PERFStartAutoSampling(s_PerfSampleRate.GetValue());
    // Set after PERFStartFrame, because from here on the hook forwards events at once.
    PerfSamplingOn = 1;
    // An event still open when the last frame ended goes on in this one.
    for (int id = 0; id < PerfGraph_NumEvents; ++id)
    {
        // An event begun in frame 1 and ended in frame 3 is closed at the end of frame 1, reopened
        // and closed in frame 2, and reopened in frame 3, where the hook ends it. Setting
        // PerfEventOn here is what lets the hook accept that end.
        if (PerfEventWasOn[id])
        {
            PERFEventStart(static_cast<PERFId>(id));
            PerfEventOn[id] = 1;
        }
    }
}

void PerfEndFrame()
{
    ++s_EndFrames;
    // Tests the flag and not the registry, so a graph switched off in mid-frame still has its
    // frame closed properly.
    if (!PerfSamplingOn)
        return;
    for (int id = 0; id < PerfGraph_NumEvents; ++id)
    {
        if (PerfEventOn[id])
        {
            PERFEventEnd(static_cast<PERFId>(id));
            PerfEventOn[id] = 0;
            PerfEventWasOn[id] = 1;
        }
        else
            PerfEventWasOn[id] = 0;
    }
    // Waits until the graphics processor has finished the frame's drawing before the library's
    // frame is closed.
    GXDrawDone();
    PERFEndFrame();
    PERFStopAutoSampling();
    PerfSamplingOn = 0;

    // Between begin and end, GX commands go into the buffer instead of being executed, so
    // PERFDumpScreen's drawing is stored for later. GXEndDisplayList returns 0 when the list did
    // not fit, and PerfRender then draws nothing.
    GXBeginDisplayList(PerfDisplayList, PerfGraph_DisplayListSize);
    PERFDumpScreen();
    PerfDisplayListSize = GXEndDisplayList();
    if (PerfDisplayListSize > PerfDisplayListSizeLargest)
        PerfDisplayListSizeLargest = PerfDisplayListSize;
    // GX writes the list to memory past the data cache, so any lines cached for that range are
    // stale and are dropped.
    DCInvalidateRange(PerfDisplayList, PerfDisplayListSize);
}

void PerfRender()
{
    if (!PerfInitialized || PerfDisplayListSize == 0)
        return;
    // The scene may have left any state behind, so the defaults are restored before the list is
    // replayed.
    PerfResetGPU();
    PERFPreDraw();
    GXCallDisplayList(PerfDisplayList, PerfDisplayListSize);
    PERFPostDraw();
    // Marks the list as drawn; without a new recording, the next call returns early.
    PerfDisplayListSize = 0;
}

void PerfResetGPU()
{
    Mtx identity;
    C_MTXIdentity(identity);
    for (int i = 0; i < 8; ++i)
    {
        const GXTexCoordID coord = static_cast<GXTexCoordID>(GX_TEXCOORD0 + i);
        // Coordinate i is taken from texture input i and passed through unchanged; only the first
        // generator is switched on below.
        GXSetTexCoordGen2(coord, GX_TG_MTX2x4, static_cast<GXTexGenSrc>(GX_TG_TEX0 + i), GX_IDENTITY, FALSE,
                          GX_PTIDENTITY);
    }
    GXSetNumTexGens(1);
    GXClearVtxDesc();
    GXInvalidateVtxCache();
    GXSetLineWidth(6, 0);
    GXSetPointSize(6, 0);
    for (int i = 0; i < 8; ++i)
        GXEnableTexOffsets(static_cast<GXTexCoordID>(GX_TEXCOORD0 + i), FALSE, FALSE);
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    GXLoadNrmMtxImm(identity, GX_PNMTX0);
    // The generators above name GX_IDENTITY, so that slot receives an identity matrix.
    GXLoadTexMtxImm(identity, GX_IDENTITY, GX_MTX3x4);
    GXSetCurrentMtx(GX_PNMTX0);
    GXSetCoPlanar(FALSE);
    GXSetCullMode(GX_CULL_BACK);
    GXSetClipMode(GX_CLIP_ENABLE);
    GXSetNumChans(0);
    GXSetChanCtrl(GX_COLOR0A0, FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetChanCtrl(GX_COLOR1A1, FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    const GXColor black = {0, 0, 0, 0};
    const GXColor white = {0xFF, 0xFF, 0xFF, 0xFF};
    GXSetChanAmbColor(GX_COLOR0A0, black);
    GXSetChanMatColor(GX_COLOR0A0, white);
    GXSetChanAmbColor(GX_COLOR1A1, black);
    GXSetChanMatColor(GX_COLOR1A1, white);
    GXInvalidateTexAll();
    for (int i = 0; i < 16; ++i)
    {
        const GXTevStageID stage = static_cast<GXTevStageID>(GX_TEVSTAGE0 + i);
        // There are eight coordinates and eight maps, so stages 8 to 15 get none.
        if (i < 8)
            GXSetTevOrder(stage, GX_TEXCOORD0 + i, GX_TEXMAP0 + i, GX_COLOR0A0);
        else
            GXSetTevOrder(stage, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
    }
    // One stage in GX_REPLACE, with no colour channels, outputs the texture's colour unaltered.
    GXSetNumTevStages(1);
    GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetZTexture(GX_ZT_DISABLE, GX_TF_Z8, 0);
    for (int i = 0; i < 16; ++i)
    {
        const GXTevStageID stage = static_cast<GXTevStageID>(GX_TEVSTAGE0 + i);
        GXSetTevKColorSel(stage, GX_TEV_KCSEL_1_4);
        GXSetTevKAlphaSel(stage, GX_TEV_KASEL_1);
        GXSetTevSwapMode(stage, GX_TEV_SWAP0, GX_TEV_SWAP0);
    }
    // Table 0 leaves the channels in place and is the one every stage was given above. Tables 1 to
    // 3 spread red, green or blue over all three colours and keep alpha.
    GXSetTevSwapModeTable(GX_TEV_SWAP0, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA);
    GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_RED, GX_CH_RED, GX_CH_RED, GX_CH_ALPHA);
    GXSetTevSwapModeTable(GX_TEV_SWAP2, GX_CH_GREEN, GX_CH_GREEN, GX_CH_GREEN, GX_CH_ALPHA);
    GXSetTevSwapModeTable(GX_TEV_SWAP3, GX_CH_BLUE, GX_CH_BLUE, GX_CH_BLUE, GX_CH_ALPHA);
    for (int i = 0; i < 16; ++i)
        GXSetTevDirect(static_cast<GXTevStageID>(GX_TEVSTAGE0 + i));
    GXSetNumIndStages(0);
    for (int i = 0; i < 4; ++i)
        GXSetIndTexCoordScale(static_cast<GXIndTexStageID>(GX_INDTEXSTAGE0 + i), GX_ITS_1, GX_ITS_1);
    GXSetFog(GX_FOG_NONE, 0.0f, 1.0f, 0.1f, 1.0f, black);
    GXSetFogRangeAdj(FALSE, 0, nullptr);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
    GXSetColorUpdate(TRUE);
    GXSetAlphaUpdate(TRUE);
    GXSetZMode(TRUE, GX_LEQUAL, TRUE);
    GXSetZCompLoc(TRUE);
    GXSetDither(TRUE);
    GXSetDstAlpha(FALSE, 0);
    // The poke settings are separate from the pipeline's: they govern the processor's direct
    // writes to the frame buffer.
    GXPokeColorUpdate(TRUE);
    GXPokeAlphaUpdate(TRUE);
    GXPokeDither(FALSE);
    GXPokeBlendMode(GX_BM_NONE, GX_BL_ZERO, GX_BL_ONE, GX_LO_SET);
    GXPokeAlphaMode(GX_ALWAYS, 0);
    GXPokeAlphaRead(1);
    GXPokeDstAlpha(FALSE, 0);
    GXPokeZMode(TRUE, GX_ALWAYS, TRUE);
}

const char* PerfGetEventName(int id)
{
    // An id outside 0 to 8 gives an empty string, and so does any id before the first PerfInit.
    return id >= 0 && id < PerfGraph_NumEvents ? s_EventNames[id] : "";
}

bool PerfTestIsSampling()
{
    return PerfSamplingOn != 0;
}

bool PerfTestIsEventOn(int id)
{
    // The id is used as an index directly: it must be from 0 to 8.
    return PerfEventOn[id] != 0;
}

bool PerfTestWasEventOn(int id)
{
    return PerfEventWasOn[id] != 0;
}

unsigned int PerfTestGetDisplayListSize()
{
    // 0 once PerfRender has drawn the list.
    return PerfDisplayListSize;
}

unsigned int PerfTestGetDisplayListSizeLargest()
{
    return PerfDisplayListSizeLargest;
}

unsigned int PerfTestGetStartFrameCount()
{
    return s_StartFrames;
}

unsigned int PerfTestGetEndFrameCount()
{
    return s_EndFrames;
}
