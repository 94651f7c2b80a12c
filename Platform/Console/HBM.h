#pragma once
// Stand-in for the console's home-button menu library. The menu has three items, top to bottom:
// back to the game (result 0), the data manager (1) and reset (2). A remote's pointer or its D-pad
// chooses an item and A activates it; Home or B goes back to the game. HBMStartBlackOut (a reset
// pressed while the menu is open) fades the menu out and then gives result 2. The layout, speaker,
// message, config and sound buffers are taken as opaque bytes: the stand-in only records their
// sizes. HBMDraw draws through GX, in the caller's projection of 608 x 456 units centred on the
// screen (y up): the picture shown when HBMInit opened the menu (written into the frame buffer),
// dimmed, the items and one cursor per remote that points at the screen.
#include "Platform/Console/KPAD.h"
#include "Platform/Console/MEM.h"

typedef s32 (*HBMSoundCallback)(s32 event, s32 num);

/// What the caller hands HBMCreate. Buffers stay the caller's and must outlive the menu.
struct HBMDataInfo
{
    void* layoutBuf;
    void* spkSeBuf;
    void* msgBuf;
    void* configBuf;
    void* mem;
    HBMSoundCallback sound_callback;
    s32 backFlag;
    s32 region;
    s32 cursor;
    s32 messageFlag;
    u32 configBufSize;
    u32 memSize;
    f32 frameDelta;
    Vec2 adjust;
    MEMAllocator* pAllocator;
};

/// One channel of the menu's input: the newest processed sample (null: no remote there), the
/// pointer position in -1..1 and the device type the menu should assume.
struct HBMKPadData
{
    KPADStatus* kpad;
    Vec2 pos;
    u32 use_devtype;
};

struct HBMControllerData
{
    HBMKPadData wiiCon[4];
};

enum
{
    HBM_SELECT_NULL = -1,
    HBM_SELECT_HOMEBUTTON = 0,
    HBM_SELECT_BTN1 = 1,
    HBM_SELECT_BTN2 = 2,
};

/// Records the region and the buffer sizes; a null layout, message or config buffer leaves the menu
/// uncreated (HBMCalc then gives 0 at once).
void HBMCreate(const HBMDataInfo* pInfo);
void HBMDelete();
void HBMCreateSound(void* soundData, void* memBuf, u32 memSize);
void HBMDeleteSound();
/// Opens the menu: cursor on the first item, no fade.
void HBMInit();
void HBMSetAdjustFlag(BOOL flag);
void HBMUpdateSound();
/// One menu frame: -1 while the menu stays open, otherwise the chosen result.
s32 HBMCalc(const HBMControllerData* pController);
void HBMDraw();
void HBMStartBlackOut();

// Test control.
struct HBMTestRecord
{
    BOOL created;
    s32 region;
    u32 memSize;
    u32 configBufSize;
    f32 frameDelta;
    Vec2 adjust;
    u32 soundMemSize;
    BOOL soundCreated;
    u32 initCount;
    BOOL adjustFlag;
    u32 soundUpdates;
    u32 calcCount;
    u32 drawCount;
    s32 cursor;
    /// The controller data of the last HBMCalc.
    HBMControllerData lastController;
    KPADStatus lastSamples[4];
};
const HBMTestRecord& HBMTestGetRecord();
/// Frames HBMCalc runs after HBMStartBlackOut before it gives 2.
enum
{
    HBM_BLACKOUT_FRAMES = 30,
};
u32 HBMTestGetBlackOutCount();
/// Makes the `calls`-th HBMCalc after the next HBMInit give `result` whatever the remotes do
/// (calls 0: off).
void HBMTestSetScriptedResult(u32 calls, s32 result);
void HBMTestReset();
