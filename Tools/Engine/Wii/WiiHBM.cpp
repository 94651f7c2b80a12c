/*
 * Runs the console's home-button menu on top of the frozen game. AllocateResources loads the
 * menu's files and creates it in the library; Initialize opens it, saving the pointer and sound
 * state that Uninitialize restores. While it is open, Tick goes round once per frame:
 * ReadControllerData fills m_pInputData, HBMCalc turns that into a result, and Render draws until
 * something is chosen. ReleaseResources deletes the menu and then frees its memory, so it comes
 * last.
 */
#include "Tools/Engine/Wii/WiiHBM.h"

#include "Platform/Console/GX/GX.h"
#include "Platform/Console/GX/VI.h"
#include "Platform/Console/MTX.h"
#include "Platform/Console/OS.h"
#include "Platform/Console/SC.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerAllocTracker.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Input/InputHooks.h"
#include "Tools/Engine/Input/InputSystem.h"
#include "Tools/Engine/Wii/WiiDVDReader.h"
#include "Tools/Engine/Wii/WiiFileInputStream.h"
#include "Tools/Engine/Wii/WiiJoystickInputDevice.h"

#include <cstring>
#include <initializer_list>

RegistryBool g_AllowHBM("Game", "AllowHBM", false);

namespace
{
RegistryInt s_DrawpadHoverPressure("Drawpad", "HoverPressure", 512);

constexpr u32 kMenuMemSize = 0x80000;
constexpr u32 kSoundBufSize = 0x24700;
constexpr const char* kNoInputData = "ERROR: m_pInputData is a null pointer!";

const MEMAllocatorFunc s_AllocatorFunc = {&WiiHBM::AllocMemory, &WiiHBM::FreeMemory};

/// Probe results that mean a remote is there (busy, transferring or not yet ready included).
bool IsPresent(long result)
{
    return result == 0 || result == -2 || result == -3 || result == -4 || result == -7;
}

const GXRenderModeObj& RenderMode()
{
    const GXRenderModeObj* pMode = g_InputHooks.m_pGetRenderMode ? g_InputHooks.m_pGetRenderMode() : nullptr;
    return pMode ? *pMode : GXNtsc480IntDf;
}
} // namespace

// Loads a whole disc file into a new block, which the caller must release with VQfree. The
// reported size is rounded up to 32: a file of 100 bytes gives 128, the last 28 of them zero. An
// empty file still gets a block of 32 zero bytes, with a size of 0. Null means that the file could
// not be opened or memory ran out; a short read is not an error and leaves zeros for the rest.
void* LoadFile(const char* pPath, unsigned long* pSize)
{
    if (pSize)
        *pSize = 0;
    FileInputStream stream;
    if (!stream.Open(pPath))
    {
        VQASSERT(false, "LoadFile: cannot open '%s'", pPath);
        return nullptr;
    }
    const int length = stream.GetLength();
    const unsigned long rounded = (static_cast<unsigned long>(length) + 31ul) & ~31ul;
    void* pBlock = VQmalloc(rounded ? rounded : 32ul, __FILE__, __LINE__);
    if (!pBlock)
    {
        VQASSERT(false, "LoadFile: no memory for '%s' (%lu bytes)", pPath, rounded);
        stream.Close();
        return nullptr;
    }
    const int got = stream.Read(pBlock, length);
    stream.Close();
    // The library may read the whole rounded block: what follows the file is zeros.
    const unsigned long filled = got > 0 ? static_cast<unsigned long>(got) : 0ul;
    std::memset(static_cast<char*>(pBlock) + filled, 0, (rounded ? rounded : 32ul) - filled);
    if (pSize)
        *pSize = rounded;
    return pBlock;
}

WiiHBM::WiiHBM()
    : m_HBMDataInfo(), m_Allocator(), m_pInputData(nullptr), m_pSoundBuf(nullptr), m_pSoundData(nullptr),
      m_pMem(nullptr), m_pOwnFrontBuffer(nullptr), m_IsActive(false), m_IsInitialized(false), m_IsCreated(false),
      m_DrawpadWasDown(false), m_InputWasSuspended(false), m_PauseSoundStateBeforeHBM(false), m_OwnsInputData(false)
{
}

WiiHBM::~WiiHBM()
{
    ReleaseResources();
}

void WiiHBM::ReleaseResources()
{
    // The files stay with the library while its menu exists.
    if (m_IsCreated)
        HBMDelete();
    m_IsCreated = false;
    // m_HBMDataInfo.mem is not in the list because it points to the same block as m_pMem. Each
    // pointer is cleared once freed, so the destructor can follow an explicit release without
    // freeing anything twice.
    for (void** ppBlock : {&m_HBMDataInfo.layoutBuf, &m_HBMDataInfo.spkSeBuf, &m_HBMDataInfo.msgBuf,
                           &m_HBMDataInfo.configBuf, &m_pMem, &m_pSoundBuf, &m_pSoundData, &m_pOwnFrontBuffer})
    {
        VQfree(*ppBlock);
        *ppBlock = nullptr;
    }
    // The input block is freed here only if AllocateResources made it.
    if (m_OwnsInputData)
        VQfree(m_pInputData);
    m_pInputData = nullptr;
    m_OwnsInputData = false;
}

void* WiiHBM::AllocMemory(MEMAllocator*, u32 size)
{
    AllocationScope scope("HBM", "WiiHBM::AllocMemory");
    ProfilerAllocTracker_Scope tracker("WiiHomeButtonMenu");
    return VQmalloc(size, __FILE__, __LINE__);
}

void WiiHBM::FreeMemory(MEMAllocator*, void* pBlock)
{
    VQfree(pBlock);
}

void WiiHBM::InitializeHBMDataInfo(HBMDataInfo& info)
{
    m_Allocator.m_pFunc = &s_AllocatorFunc;
    static const char* const kArchives[] = {
        "hbm/homeBtn.arc",     "hbm/homeBtn_ENG.arc", "hbm/homeBtn_GER.arc", "hbm/homeBtn_FRA.arc",
        "hbm/homeBtn_SPA.arc", "hbm/homeBtn_ITA.arc", "hbm/homeBtn_NED.arc", "hbm/homeBtn_CHN.arc",
        "hbm/homeBtn.arc",     "hbm/homeBtn_KOR.arc",
    };
    const int language = SCGetLanguage();
    // Traditional Chinese and languages the menu has no layout for use the Japanese one.
    const bool own = language <= 9 && language != 8;
    const char* pArchive = own ? kArchives[language] : kArchives[0];
    info.region = own ? language : 0;
    info.sound_callback = nullptr;
    // The menu works out of this fixed block, which is why pAllocator is left null below.
    info.mem = m_pMem ? m_pMem : (m_pMem = VQmalloc(kMenuMemSize, __FILE__, __LINE__));
    info.memSize = kMenuMemSize;
    info.pAllocator = nullptr;
    unsigned long configSize = 0;
    info.layoutBuf = LoadFile(pArchive, nullptr);
    info.spkSeBuf = LoadFile("hbm/SpeakerSE.arc", nullptr);
    info.msgBuf = LoadFile("hbm/home.csv", nullptr);
    info.configBuf = LoadFile("hbm/config.txt", &configSize);
    // This is the size rounded up by LoadFile, not the exact length of the text; the extra bytes
    // are zeros.
    info.configBufSize = static_cast<u32>(configSize);
    info.backFlag = 1;
    info.cursor = 0;
    info.messageFlag = 0;
    // 1.2 is 60 / 50: at 50 frames a second each frame has to advance the animations further to
    // keep the same pace.
    info.frameDelta = VIGetTvFormat() != VI_NTSC ? 1.2f : 1.0f;
    // 1.3684211 is 416 / 304, the ratio of the wide and the normal half width that BeginScene uses
    // for its projection.
    info.adjust = SCGetAspectRatio() ? Vec2{1.3684211f, 1.0f} : Vec2{1.0f, 1.0f};
}

void WiiHBM::AllocateResources()
{
    InitializeHBMDataInfo(m_HBMDataInfo);
    if (!m_pInputData)
    {
        m_pInputData = static_cast<ControllerData*>(VQmalloc(sizeof(ControllerData), __FILE__, __LINE__));
        if (m_pInputData)
            std::memset(m_pInputData, 0, sizeof(ControllerData));
        m_OwnsInputData = m_pInputData != nullptr;
    }
    // The layout, message and configuration files are required; the speaker sounds may be missing.
    // When this is false the library is never called, and whatever was loaded waits for
    // ReleaseResources.
    m_IsCreated = m_HBMDataInfo.layoutBuf && m_HBMDataInfo.msgBuf && m_HBMDataInfo.configBuf;
    if (!m_IsCreated)
        return;
    HBMCreate(&m_HBMDataInfo);
    m_pSoundBuf = VQmalloc(kSoundBufSize, __FILE__, __LINE__);
    m_pSoundData = LoadFile("hbm/HomeButtonSe.arc", nullptr);
    HBMCreateSound(m_pSoundData, m_pSoundBuf, kSoundBufSize);
}

void WiiHBM::Initialize()
{
    AllocationScope scope("HBM", "WiiHBM::Initialize");
    ProfilerAllocTracker_Scope tracker("WiiHomeButtonMenu");
    InputSystem* pInput = InputSystem::Instance();
    // Must be read before the next call changes it; Uninitialize puts this value back.
    m_InputWasSuspended = pInput->IsInputSuspended();
    pInput->SuspendAllPointerModes(false);
    VQASSERT(m_pInputData, kNoInputData);
    for (int chan = 0; chan < 4; ++chan)
    {
        if (m_pInputData)
        {
            HBMKPadData& pad = m_pInputData->m_HBMControllerData.wiiCon[chan];
            pad.pos = Vec2{0.0f, 0.0f};
            pad.use_devtype = 0;
        }
        // Pointing is switched on for all four channels, and a rumble that was running when the
        // menu opened is stopped, as it would otherwise go on.
        KPADEnableDPD(chan);
        WPADControlMotor(chan, WPAD_MOTOR_STOP);
    }
    // Taken before the sounds are paused, so that a game which had already paused them stays
    // paused after the menu closes. Without the hook it counts as not paused.
    m_PauseSoundStateBeforeHBM = g_InputHooks.m_pGetPauseSoundState && g_InputHooks.m_pGetPauseSoundState();
    if (g_InputHooks.m_pPauseAllSounds)
        g_InputHooks.m_pPauseAllSounds(true, 0.0f, false);
    HBMInit();
    HBMSetAdjustFlag(TRUE);
    m_IsInitialized = true;
    m_IsActive = true;
    // A pen already pressed when the menu opens therefore counts as a new press in the first
    // frame.
    m_DrawpadWasDown = false;
}

// Runs one frame of the menu and returns true while it stays open. False means that it has ended,
// or that there is no input block to work with.
bool WiiHBM::Tick(float)
{
    AllocationScope scope("HBM", "WiiHBM::Tick");
    ProfilerAllocTracker_Scope tracker("WiiHomeButtonMenu");
    // A reset pressed now starts the library's black-out; the menu then ends in a restart.
    HandleHardwareButtons(true);
    // Remotes that come and go while the menu is open are still handled.
    InputSystem::Instance()->ProcessCallbacks();
    HBMUpdateSound();
    ReadControllerData();
    VQASSERT(m_pInputData, kNoInputData);
    if (!m_pInputData)
        return false;
    const s32 result = HBMCalc(&m_pInputData->m_HBMControllerData);
    // A negative result means that nothing has been chosen yet, so the menu is drawn and stays
    // open. Anything else ends it without another frame being drawn.
    if (result < 0)
    {
        Render();
        return true;
    }
    m_DrawpadWasDown = false;
    if (result == HBM_SELECT_BTN1 || result == HBM_SELECT_BTN2)
    {
        // VISetBlack takes effect after VIFlush at the next retrace, so the wait makes sure that
        // the screen is black before the program is left.
        VISetBlack(TRUE);
        VIFlush();
        VIWaitForRetrace();
        // There is no else: the second button goes straight to OSRestart, which would also follow
        // if OSReturnToDataManager came back.
        if (result == HBM_SELECT_BTN1)
            OSReturnToDataManager();
        OSRestart(0);
    }
    return false;
}

// Rebuilds the library's input for the four channels from scratch. An ordinary remote is passed on
// as KPADRead delivers it; for a drawpad the pen is translated into a pointer position and an A
// button.
void WiiHBM::ReadControllerData()
{
    VQASSERT(m_pInputData, kNoInputData);
    if (!m_pInputData)
        return;
    ControllerData& data = *m_pInputData;
    std::memset(&data.m_HBMControllerData, 0, sizeof(data.m_HBMControllerData));
    for (int chan = 0; chan < 4; ++chan)
    {
        u32 type = 0;
        data.m_PadResult[chan] = WPADProbe(chan, &type);
        data.m_PadType[chan] = type;
        // A frame without a new sample must not repeat the last one's presses.
        std::memset(data.m_KPadStatus[chan], 0, sizeof(data.m_KPadStatus[chan]));
        data.m_KPadReadResult[chan] = KPADRead(chan, data.m_KPadStatus[chan], 16);
        HBMKPadData& pad = data.m_HBMControllerData.wiiCon[chan];
        if (!IsPresent(data.m_PadResult[chan]))
        {
            // A null kpad tells the library that this channel has no remote.
            pad.kpad = nullptr;
            continue;
        }
        // KPADRead stores the newest sample first, so index 0 is the current state.
        KPADStatus& newest = data.m_KPadStatus[chan][0];
        pad.kpad = &newest;
        if (data.m_PadResult[chan] != WPAD_ERR_NONE || data.m_PadType[chan] != WPAD_DEV_TABLET)
            continue;
        u8 raw[WPAD_RAW_STATUS_BYTES];
        WPADRead(chan, raw);
        const int x = Endian::ReadBigU16(raw + WPAD_RAW_TABLET_X);
        const int y = Endian::ReadBigU16(raw + WPAD_RAW_TABLET_Y);
        const int pressure = Endian::ReadBigU16(raw + WPAD_RAW_TABLET_PRESSURE);
        if (x == WPAD_RAW_PEN_OUT || y == WPAD_RAW_PEN_OUT)
        {
            // With the pen out of range nothing presses on the pad, so this reading is kept as the
            // hover pressure. No pen position is set for this frame.
            s_DrawpadHoverPressure = pressure;
            continue;
        }
        float px = 0.0f, py = 0.0f;
        WiiJoystickInputDevice::MapDrawpadPosition(x, y, &px, &py);
        // Turns the range 0 to 1 into the pointer's -1 to 1, with 0 in the centre: 0.25 becomes
        // -0.5.
        const Vec2 pos{2.0f * px - 1.0f, 2.0f * py - 1.0f};
        pad.pos = pos;
        newest.pos = pos;
        // Non-zero marks the pointer position as valid; without it the pen's position would count
        // as pointing off the screen.
        newest.dpd_valid_fg = 2;
        // The pen tip is the menu's A button.
        if (WiiJoystickInputDevice::MapDrawpadPressure(pressure) > 0.0f)
        {
            // Pressed for two frames and then lifted, the pen gives trig and hold, then hold
            // alone, then release. m_DrawpadWasDown carries the state between frames because the
            // samples are cleared each time.
            if (!m_DrawpadWasDown)
                newest.trig |= WPAD_BUTTON_A;
            newest.hold |= WPAD_BUTTON_A;
            m_DrawpadWasDown = true;
        }
        else if (m_DrawpadWasDown)
        {
            newest.release |= WPAD_BUTTON_A;
            m_DrawpadWasDown = false;
        }
    }
}

void WiiHBM::Render()
{
    BeginScene();
    HBMDraw();
    EndScene();
}

// Sets the graphics state anew instead of relying on what the game's last drawing left behind,
// then drops cached vertices and textures so that the library's own data is fetched.
void WiiHBM::BeginScene()
{
    GXSetCurrentGXThread();
    if (g_InputHooks.m_pRestoreViewport)
        g_InputHooks.m_pRestoreViewport();
    const GXRenderModeObj& mode = RenderMode();
    GXSetColorUpdate(TRUE);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
    GXSetScissor(0, 0, mode.fbWidth, mode.efbHeight);
    GXSetViewport(0.0f, 0.0f, mode.fbWidth, mode.efbHeight, 0.0f, 1.0f);
    // The origin lies in the centre: the view is 608 units wide, or 832 on a wide screen, and 456
    // high.
    const f32 halfWidth = SCGetAspectRatio() ? 416.0f : 304.0f;
    Mtx44 projection;
    C_MTXOrtho(projection, 228.0f, -228.0f, -halfWidth, halfWidth, 0.0f, 500.0f);
    GXSetProjection(projection, GX_ORTHOGRAPHIC);
    GXSetCopyFilter(mode.aa, mode.sample_pattern, TRUE, mode.vfilter);
    GXSetDispCopySrc(0, 0, mode.fbWidth, mode.efbHeight);
    // The call returns how many lines the scaled copy will produce, and the destination below has
    // to be set with that number.
    const u32 lines = GXSetDispCopyYScale(GXGetYScaleFactor(mode.efbHeight, mode.xfbHeight));
    GXSetDispCopyDst(mode.fbWidth, static_cast<u16>(lines));
    GXSetFog(GX_FOG_NONE, 0.0f, 0.0f, 0.0f, 0.0f, GXColor{0, 0, 0, 0});
    GXSetZCompLoc(TRUE);
    GXSetClipMode(GX_CLIP_DISABLE);
    GXClearVtxDesc();
    GXInvalidateVtxCache();
    GXInvalidateTexAll();
}

void WiiHBM::EndScene()
{
    GXSetAlphaUpdate(TRUE);
    void* pFrontBuffer = g_InputHooks.m_pGetFrontBuffer ? g_InputHooks.m_pGetFrontBuffer() : nullptr;
    if (!pFrontBuffer)
    {
        if (!m_pOwnFrontBuffer)
        {
            const GXRenderModeObj& mode = RenderMode();
            // The display buffer takes two bytes per pixel, so a mode of 640 by 480 needs 614400
            // bytes. The block is kept for later frames and freed by ReleaseResources.
            const unsigned long bytes = static_cast<unsigned long>(mode.fbWidth) * mode.xfbHeight * 2ul;
            AllocationScope scope("HBM", "WiiHBM::EndScene");
            m_pOwnFrontBuffer = VQmalloc(bytes, __FILE__, __LINE__);
        }
        pFrontBuffer = m_pOwnFrontBuffer;
    }
    if (pFrontBuffer)
        GXCopyDisp(pFrontBuffer, TRUE);
    // The graphics processor must have finished the copy before the frame is shown or the next one
    // begins.
    if (g_InputHooks.m_pWaitForGX)
        g_InputHooks.m_pWaitForGX();
    else
        GXDrawDone();
    // The retrace also moves the remotes' scripted input on while the game is frozen.
    VIWaitForRetrace();
}

// Undoes what Initialize changed for the game, but keeps the menu and its files, so that
// Initialize can open it again without loading.
void WiiHBM::Uninitialize()
{
    if (g_InputHooks.m_pPauseAllSounds)
        g_InputHooks.m_pPauseAllSounds(m_PauseSoundStateBeforeHBM, 0.0f, false);
    InputSystem::Instance()->SuspendAllPointerModes(m_InputWasSuspended);
    m_IsActive = false;
    m_IsInitialized = false;
}
