/*
 * Runs a simple three-item menu over the game's last picture and records what the caller did for
 * tests. HBMCreate must accept its buffers before HBMCalc will run the menu, and HBMInit takes the
 * backdrop and restarts the per-opening state. HBMCalc then turns controller samples into a cursor
 * and a selection, and HBMDraw paints from the cursor and samples that HBMCalc left in the shared
 * record. A started black-out takes over HBMCalc's result until its frames run out.
 */
#include "Platform/Console/HBM.h"

#include "Platform/Console/GX/GX.h"
#include "Platform/Console/GX/GXEfb.h"
#include "Platform/Console/GX/GXRaster.h"
#include "Platform/Console/GX/VI.h"
#include "Platform/Console/MTX.h"

#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace
{
constexpr int kNumItems = 3;
// Items in the pointer's units (-1..1, y down): centred horizontally, stacked from the top.
constexpr f32 kItemHalfWidth = 0.6f;
// Items are 0.3 high and 0.4 apart, which leaves a gap of 0.1 between neighbours where the pointer
// hits nothing.
constexpr f32 kItemHalfHeight = 0.15f;
constexpr f32 kItemSpacing = 0.4f;
// The caller's projection: 608 x 456 units, y up.
constexpr f32 kUnitsX = 304.0f;
constexpr f32 kUnitsY = 228.0f;

std::atomic<u32> s_BlackOuts{0};
std::atomic<bool> s_BlackOutStarted{false};
u32 s_BlackOutFrames = 0;
u32 s_CallsSinceInit = 0;
u32 s_ScriptedCalls = 0;
s32 s_ScriptedResult = 0;
// More than a test log: `created`, `cursor` and `lastSamples` are the menu's working state, read
// back by HBMCalc and HBMDraw.
HBMTestRecord s_Record;
// The game's last picture, taken as the menu opens: every menu frame starts from it, since each
// of the caller's display copies clears the frame buffer.
// Host memory (the C library's), as the picture is the host's.
u8* s_pBackdrop = nullptr;
u32 s_BackdropWidth = 0;
u32 s_BackdropHeight = 0;

void DropBackdrop()
{
    std::free(s_pBackdrop);
    s_pBackdrop = nullptr;
    s_BackdropWidth = s_BackdropHeight = 0;
}

// Gives -0.4, 0 and 0.4 for items 0 to 2. It serves both hit testing and drawing, so the two
// cannot drift apart.
f32 ItemCentreY(int item)
{
    return -kItemSpacing + kItemSpacing * static_cast<f32>(item);
}

int ItemUnderPointer(const Vec2& pos)
{
    if (pos.x < -kItemHalfWidth || pos.x > kItemHalfWidth)
        return -1;
    for (int i = 0; i < kNumItems; ++i)
    {
        const f32 dy = pos.y - ItemCentreY(i);
        if (dy >= -kItemHalfHeight && dy <= kItemHalfHeight)
            return i;
    }
    return -1;
}

// Each vertex sends a position and then a colour, the layout HBMDraw sets up, so that setup must
// come first.
void Rect(f32 x0, f32 y0, f32 x1, f32 y1, GXColor c)
{
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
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

/// A rectangle given in pointer units, drawn in the caller's projection.
void PointerRect(f32 x0, f32 y0, f32 x1, f32 y1, GXColor c)
{
    // Y changes sign because the pointer's runs down and the projection's up: item 0's top edge at
    // -0.55 lands at 125.4.
    Rect(x0 * kUnitsX, -y0 * kUnitsY, x1 * kUnitsX, -y1 * kUnitsY, c);
}
} // namespace

void HBMCreate(const HBMDataInfo* pInfo)
{
    // Cleared first, so a refused call also ends an earlier creation.
    s_Record.created = FALSE;
    if (!pInfo || !pInfo->layoutBuf || !pInfo->msgBuf || !pInfo->configBuf)
        return;
    s_Record.created = TRUE;
    s_Record.region = pInfo->region;
    s_Record.memSize = pInfo->memSize;
    s_Record.configBufSize = pInfo->configBufSize;
    s_Record.frameDelta = pInfo->frameDelta;
    s_Record.adjust = pInfo->adjust;
    s_Record.cursor = pInfo->cursor;
}

void HBMDelete()
{
    s_Record.created = FALSE;
}

void HBMCreateSound(void* soundData, void* memBuf, u32 memSize)
{
    s_Record.soundCreated = soundData && memBuf;
    s_Record.soundMemSize = memSize;
}

void HBMDeleteSound()
{
    s_Record.soundCreated = FALSE;
}

void HBMInit()
{
    DropBackdrop();
    s_pBackdrop = VIHostGetShownPicture(&s_BackdropWidth, &s_BackdropHeight);
    // A null picture leaves the sizes at zero, and HBMDraw's copy loops then never touch the
    // pointer.
    if (!s_pBackdrop)
        s_BackdropWidth = s_BackdropHeight = 0;
    ++s_Record.initCount;
    // The host's trace, so a run steered from outside can tell the menu opened and closed.
    std::fprintf(stderr, "HBM: the home-button menu opens\n");
    s_Record.cursor = 0;
    s_CallsSinceInit = 0;
    s_BlackOutStarted.store(false);
    s_BlackOutFrames = 0;
}

void HBMSetAdjustFlag(BOOL flag)
{
    s_Record.adjustFlag = flag;
}

void HBMUpdateSound()
{
    ++s_Record.soundUpdates;
}

s32 HBMCalc(const HBMControllerData* pController)
{
    ++s_Record.calcCount;
    // Without a created menu or controller data the caller gets the closing result at once, so a
    // loop waiting for a selection ends.
    if (!s_Record.created || !pController)
        return HBM_SELECT_HOMEBUTTON;
    s_Record.lastController = *pController;
    // Calls are counted only while a script is set. With 3 calls, the third after HBMInit returns
    // the scripted result; later ones run normally until HBMInit restarts the count. This comes
    // before the black-out and input, so it overrides both.
    if (s_ScriptedCalls != 0 && ++s_CallsSinceInit == s_ScriptedCalls)
        return s_ScriptedResult;
    if (s_BlackOutStarted.load())
    {
        // Buttons are ignored during the black-out: calls return no selection until number
        // HBM_BLACKOUT_FRAMES, which gives the second button's result.
        if (++s_BlackOutFrames >= HBM_BLACKOUT_FRAMES)
        {
            s_BlackOutStarted.store(false);
            return HBM_SELECT_BTN2;
        }
        return HBM_SELECT_NULL;
    }
    s32 result = HBM_SELECT_NULL;
    for (int chan = 0; chan < 4; ++chan)
    {
        const KPADStatus* pSample = pController->wiiCon[chan].kpad;
        if (!pSample)
        {
            // A zeroed sample has no valid pointer, so HBMDraw stops drawing one for a missing
            // controller.
            std::memset(&s_Record.lastSamples[chan], 0, sizeof(KPADStatus));
            continue;
        }
        s_Record.lastSamples[chan] = *pSample;
        // The first channel with a selection wins, but the loop goes on so that every channel's
        // sample is stored for drawing.
        if (result != HBM_SELECT_NULL)
            continue;
        if (pSample->dpd_valid_fg > 0)
        {
            // The pointer sets the cursor before the buttons move it. While it rests on item 2, Up
            // gives item 1 for this call and the next call returns to 2; off the items, the
            // buttons' choice stays.
            const int item = ItemUnderPointer(pSample->pos);
            if (item >= 0)
                s_Record.cursor = item;
        }
        const u32 trig = pSample->trig;
        if ((trig & WPAD_BUTTON_UP) && s_Record.cursor > 0)
            --s_Record.cursor;
        if ((trig & WPAD_BUTTON_DOWN) && s_Record.cursor < kNumItems - 1)
            ++s_Record.cursor;
        // HOME or B wins over A in the same sample. A returns the cursor's index as the selection,
        // after any Up or Down in that sample.
        if (trig & (WPAD_BUTTON_HOME | WPAD_BUTTON_B))
            result = HBM_SELECT_HOMEBUTTON;
        else if (trig & WPAD_BUTTON_A)
            result = s_Record.cursor;
    }
    if (result != HBM_SELECT_NULL)
        std::fprintf(stderr, "HBM: the home-button menu closes (selection %d)\n", static_cast<int>(result));
    return result;
}

void HBMDraw()
{
    ++s_Record.drawCount;
    // Written straight into the frame buffer once the drawing queued before it has landed.
    GXRasterFlush();
    // The picture is cropped to the frame buffer, not scaled. Rows still step by the full picture
    // width, or a cropped picture would shear.
    const u32 width = s_BackdropWidth < u32(GX_EFB_WIDTH) ? s_BackdropWidth : u32(GX_EFB_WIDTH);
    const u32 height = s_BackdropHeight < u32(GX_EFB_HEIGHT) ? s_BackdropHeight : u32(GX_EFB_HEIGHT);
    for (u32 y = 0; y < height; ++y)
    {
        const u8* pRow = s_pBackdrop + static_cast<size_t>(y) * s_BackdropWidth * 3;
        for (u32 x = 0; x < width; ++x)
            GXEfbWriteColor(x, y, GXColor{pRow[x * 3], pRow[x * 3 + 1], pRow[x * 3 + 2], 255});
    }
    Mtx identity;
    C_MTXIdentity(identity);
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XY, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetNumTexGens(0);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    // With the first three inputs zero, the stage passes the last one through, so the output is
    // the plain vertex colour.
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
    // Depth testing is off, so drawing order alone decides what covers what: backdrop, dimming,
    // items, then pointers.
    GXSetZMode(FALSE, GX_ALWAYS, FALSE);
    GXSetCullMode(GX_CULL_NONE);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);

    // The dimmed game behind the menu; wide enough for a 16:9 projection too.
    Rect(-kUnitsX * 1.5f, -kUnitsY, kUnitsX * 1.5f, kUnitsY, GXColor{0, 0, 0, 160});
    for (int i = 0; i < kNumItems; ++i)
    {
        const GXColor colour = i == s_Record.cursor ? GXColor{240, 200, 60, 255} : GXColor{70, 110, 190, 255};
        const f32 cy = ItemCentreY(i);
        PointerRect(-kItemHalfWidth, cy - kItemHalfHeight, kItemHalfWidth, cy + kItemHalfHeight, colour);
    }
    for (const KPADStatus& sample : s_Record.lastSamples)
    {
        if (sample.dpd_valid_fg <= 0)
            continue;
        const f32 size = 0.02f;
        // The factor 1.3 roughly offsets the unequal axis scales: half sizes are about 6.1 by 5.9
        // units, nearly square.
        PointerRect(sample.pos.x - size, sample.pos.y - size * 1.3f, sample.pos.x + size, sample.pos.y + size * 1.3f,
                    GXColor{255, 255, 255, 255});
    }
}

void HBMStartBlackOut()
{
    ++s_BlackOuts;
    // A repeated start while one is running adds to the total but does not restart the frame
    // count.
    if (!s_BlackOutStarted.exchange(true))
        s_BlackOutFrames = 0;
}

void HBMTestSetScriptedResult(u32 calls, s32 result)
{
    s_ScriptedCalls = calls;
    s_ScriptedResult = result;
}

// A reference to the live record: later calls change what it shows, so copy it to compare before
// and after.
const HBMTestRecord& HBMTestGetRecord()
{
    return s_Record;
}

u32 HBMTestGetBlackOutCount()
{
    return s_BlackOuts.load();
}

void HBMTestReset()
{
    DropBackdrop();
    s_BlackOuts.store(0);
    s_BlackOutStarted.store(false);
    s_BlackOutFrames = 0;
    s_CallsSinceInit = 0;
    // Zero calls disables the script, so the stored result needs no clearing.
    s_ScriptedCalls = 0;
    s_Record = HBMTestRecord();
}
