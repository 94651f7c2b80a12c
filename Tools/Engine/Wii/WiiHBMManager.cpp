/*
 * Answers the Home button either by opening the library's menu or by fading a small ban icon in
 * and out. A press seen by CanHBMActivate marks the menu open; the next call initialises it and
 * returns true, and TickHBM then runs menu frames until the menu closes. The icon is a three-step
 * machine that TickBanIcon advances and draws, timed in video retraces converted to milliseconds.
 * Both depend on Initialize having loaded their files, and the swap interval saved at opening is
 * put back when TickHBM sees the menu close.
 */
#include "Tools/Engine/Wii/WiiHBMManager.h"

#include "Platform/Console/GX/GX.h"
#include "Platform/Console/GX/VI.h"
#include "Platform/Console/MTX.h"
#include "Platform/Console/OS.h"
#include "Platform/Console/SC.h"
#include "Platform/Console/TPL.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Input/CoreActionMaps.h"
#include "Tools/Engine/Input/InputHooks.h"

WiiHBMManager WiiHBMManager::Instance;

namespace
{
RegistryInt s_SwapInterval("Engine", "SwapInterval", 1);

/// The frame clock the icon counts on: the video retraces, one per frame at the usual swap
/// interval, so the icon lasts the same number of frames whatever the machine's load.
unsigned long FrameClock()
{
    return static_cast<unsigned long>(VIGetRetraceCount());
}

/// Whole milliseconds of TV time since `since` on the frame clock, at the TV format's rate.
float MillisecondsSince(unsigned long since)
{
    // The 32-bit unsigned difference stays right when the retrace counter wraps. At 59.94 Hz, 15
    // retraces give 15000000 / 59940 = 250 ms, the fraction dropped.
    const u32 retraces = VIGetRetraceCount() - static_cast<u32>(since);
    const u64 millihertz = VIGetTvFormat() == VI_PAL ? 50000u : 59940u;
    return static_cast<float>(static_cast<u64>(retraces) * 1000000u / millihertz);
}

const GXRenderModeObj& RenderMode()
{
    const GXRenderModeObj* pMode = g_InputHooks.m_pGetRenderMode ? g_InputHooks.m_pGetRenderMode() : nullptr;
    return pMode ? *pMode : GXNtsc480IntDf;
}
} // namespace

WiiHBMManager::WiiHBMManager()
    : m_BanIconTpl(nullptr), m_BanIconActive(0), m_AllowBanIcon(0), m_BanIconState(HBMBanIcon_AlphaInIcon),
      m_BanIconAlpha(0), m_SavedSwapInterval(1), m_BanIconTime(0), m_WristStrapDisplayTime(0)
{
}

void WiiHBMManager::Initialize()
{
    // Once per run: a second game start keeps what the first loaded.
    if (m_BanIconTpl || m_HBM.IsCreated())
        return;
    // The scope lasts to the end of the function, so the icon and the menu's files both land on
    // this heap.
    AllocationScope scope("HBM", "WiiHBMManager::Initialize");
    unsigned long size = 0;
    void* pIcon = LoadFile("hbm/homeBtnIcon.tpl", &size);
    // The file's own sizes are only trusted within what was read.
    const u32 claimed = TPLGetFileSize(pIcon, static_cast<u32>(size));
    // A rejected icon is freed and nulled; DrawBanIcon then draws nothing, while the menu's own
    // files still load.
    if (pIcon && (claimed == 0 || claimed > size || !TPLBind(static_cast<TPLPalette*>(pIcon))))
    {
        VQASSERT(false, "WiiHBMManager: 'hbm/homeBtnIcon.tpl' is not a texture file");
        VQfree(pIcon);
        pIcon = nullptr;
    }
    m_BanIconTpl = static_cast<TPLPalette*>(pIcon);
    m_HBM.AllocateResources();
    // The icon may show from here on, once the wrist-strap screen has had its time.
    m_AllowBanIcon = 1;
    m_WristStrapDisplayTime = FrameClock();
}

void WiiHBMManager::SetIsHBMAllowed(int allowed)
{
    g_AllowHBM = allowed != 0;
}

bool WiiHBMManager::CanHBMActivate()
{
    if (m_HBM.IsActive())
    {
        // The press that opened the menu came one pass earlier, so the set-up happens here, once.
        if (!m_HBM.IsInitialized())
            m_HBM.Initialize();
        return true;
    }
    // Home is ignored while the icon shows, so a second press neither restarts the fade nor opens
    // the menu.
    if (m_BanIconActive)
        return false;
    if (!g_KeyMap_TestButton_Home_Button.WasKeyPressed(VIDevice_Any, 0))
        return false;
    if (g_AllowHBM)
    {
        // Without its files there is no menu to open.
        if (!m_HBM.IsCreated())
            return false;
        m_SavedSwapInterval = s_SwapInterval;
        s_SwapInterval = 1;
        m_HBM.Activate();
        return false;
    }
    // The test is strict: at 59.94 Hz, 149 retraces give 2485 ms and 150 give 2502, so the icon
    // can show from the 150th retrace on. Earlier presses are dropped.
    if (m_AllowBanIcon && MillisecondsSince(m_WristStrapDisplayTime) > 2500.0f)
    {
        m_BanIconTime = FrameClock();
        m_BanIconActive = 1;
    }
    return false;
}

bool WiiHBMManager::TickHBM(float deltaSeconds)
{
    if (!m_HBM.IsActive())
        return false;
    if (m_HBM.Tick(deltaSeconds))
        return true;
    s_SwapInterval = m_SavedSwapInterval;
    m_HBM.Uninitialize();
    return false;
}

void WiiHBMManager::TickBanIcon()
{
    if (!m_BanIconActive)
        return;
    // Time spent in the current step: the start of the icon and the two later step changes set
    // m_BanIconTime.
    const float e = MillisecondsSince(m_BanIconTime);
    const unsigned long now = FrameClock();
    switch (m_BanIconState)
    {
    case HBMBanIcon_AlphaInIcon:
        // Halfway, 125 ms gives 127. Past 250 ms the product can exceed 255 and wrap in the u8
        // (266 ms gives 272, stored as 16), which is why the branch below sets 255.
        m_BanIconAlpha = static_cast<u8>(static_cast<int>(255.9f * e / 250.0f));
        if (e >= 250.0f)
        {
            m_BanIconState = HBMBanIcon_PauseIcon;
            m_BanIconTime = now;
            m_BanIconAlpha = 255;
        }
        break;
    case HBMBanIcon_PauseIcon:
        if (e >= 1000.0f)
        {
            m_BanIconState = HBMBanIcon_AlphaOutIcon;
            m_BanIconTime = now;
        }
        break;
    case HBMBanIcon_AlphaOutIcon:
        if (e >= 250.0f)
        {
            m_BanIconAlpha = 0;
            // Back to the first step, because CanHBMActivate starts an icon without setting the
            // state.
            m_BanIconState = HBMBanIcon_AlphaInIcon;
            m_BanIconActive = 0;
        }
        else
            m_BanIconAlpha = static_cast<u8>(static_cast<int>(255.9f * (250.0f - e) / 250.0f));
        break;
    }
    DrawBanIcon(m_BanIconAlpha);
}

void WiiHBMManager::DrawBanIcon(unsigned char alpha)
{
    GXTexObj texture;
    if (!m_BanIconTpl || !TPLGetGXTexObjFromPalette(m_BanIconTpl, &texture, 0))
        return;
    const GXRenderModeObj& mode = RenderMode();
    const bool wide = SCGetAspectRatio() != 0;
    // The visible range grows with the display size while the icon stays 56 units, so its size on
    // the screen holds. A viWidth of 670 gives sx = 1 and a range of -304 to 304 when not wide.
    const f32 sx = static_cast<f32>(mode.viWidth) / (wide ? 686.0f : 670.0f);
    const f32 sy = static_cast<f32>(mode.viHeight) / 456.0f;
    const f32 half = wide ? 437.0f : 304.0f;
    Mtx44 projection;
    C_MTXOrtho(projection, 228.0f * sy, -228.0f * sy, -half * sx, half * sx, 0.0f, 500.0f);
    GXSetProjection(projection, GX_ORTHOGRAPHIC);

    GXLoadTexObj(&texture, GX_TEXMAP0);
    GXSetNumChans(0);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
    GXSetTevKColor(GX_KCOLOR0, GXColor{255, 255, 255, alpha});
    GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_K0);
    GXSetTevKAlphaSel(GX_TEVSTAGE0, GX_TEV_KASEL_K0_A);
    // Colour is the texture's own; alpha is the texture's alpha times the constant, so transparent
    // parts of the icon stay transparent during the fade.
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_KONST, GX_CA_ZERO);
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
    GXSetZMode(FALSE, GX_ALWAYS, FALSE);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    GXSetColorUpdate(TRUE);
    GXSetAlphaUpdate(FALSE);
    GXSetCullMode(GX_CULL_NONE);
    GXSetClipMode(GX_CLIP_DISABLE);
    Mtx identity;
    C_MTXIdentity(identity);
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);

    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XY, GX_S16, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    // Positions count from the screen centre with y upwards, so both layouts put the icon in the
    // upper left.
    const s16 left = wide ? -375 : -295;
    const s16 bottom = wide ? 125 : 155;
    const s16 right = static_cast<s16>(left + 56);
    const s16 top = static_cast<s16>(bottom + 56);
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    GXPosition2s16(left, bottom);
    GXTexCoord2f32(0.0f, 1.0f);
    GXPosition2s16(left, top);
    GXTexCoord2f32(0.0f, 0.0f);
    GXPosition2s16(right, top);
    GXTexCoord2f32(1.0f, 0.0f);
    GXPosition2s16(right, bottom);
    GXTexCoord2f32(1.0f, 1.0f);
    GXEnd();
}

// Initialize returns early while the files stay loaded, so TestSetAllowBanIcon is what lets the
// icon show again.
void WiiHBMManager::TestReset()
{
    m_BanIconActive = 0;
    m_AllowBanIcon = 0;
    m_BanIconState = HBMBanIcon_AlphaInIcon;
    m_BanIconAlpha = 0;
    m_BanIconTime = 0;
    m_WristStrapDisplayTime = 0;
    if (m_HBM.IsActive())
        m_HBM.Uninitialize();
}

void WiiHBMManager::TestRelease()
{
    TestReset();
    m_HBM.ReleaseResources();
    VQfree(m_BanIconTpl);
    m_BanIconTpl = nullptr;
    m_SavedSwapInterval = 1;
}

void WiiHBMManager::TestSetAllowBanIcon(bool allow, unsigned long wristStrapDisplayTime)
{
    m_AllowBanIcon = allow ? 1 : 0;
    m_WristStrapDisplayTime = wristStrapDisplayTime;
}
