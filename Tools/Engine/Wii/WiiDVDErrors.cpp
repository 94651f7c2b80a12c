/*
 * Shows the disc-error screen and carries out the power and reset buttons. Button callbacks only
 * set flags, and HandleHardwareButtons acts on them when it is polled. HandleErrors checks the
 * drive status and the result of an asynchronous disc check, and when either reports an error it
 * stays in a loop, drawing the message and checking again until both are good. InitErrorHandling
 * must run first, as it registers the callbacks and fills the message table the loop reads. Frame,
 * sound and input work goes through g_DVDErrorHooks.
 */
#include "Platform/Console/GX/VI.h"
#include "Platform/Console/HBM.h"
#include "Platform/Console/OS.h"
#include "Platform/Console/SC.h"
#include "Platform/Console/WPAD.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Foundation/Timer.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Wii/WiiDVDErrorHooks.h"
#include "Tools/Engine/Wii/WiiDVDReader.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// Starts with every hook null, so HandleErrors tests each one before the call and works before
// their owners have started.
DVDErrorHooks g_DVDErrorHooks = {};

namespace
{
// The button callbacks run in interrupt context (a signal handler on the host): flags only.
std::atomic<bool> s_PowerPressed{false};
// Stays set once pressed, so HandleHardwareButtons goes on returning true while the reset's disc
// check runs.
std::atomic<bool> s_ResetPressed{false};
// Set by OnResetCheck when the disc check has ended. Only then is the reset carried out.
std::atomic<bool> s_DoReset{false};
// Once set, HandleHardwareButtons returns true at its top, so the fade is not started a second
// time.
std::atomic<bool> s_StartedBlackout{false};
// Keeps the polling from starting a second check on s_ResetDvdInfo while the first is still using
// it.
std::atomic<bool> s_ResetCheckStarted{false};
// The outcome of the reset's disc check: 0 leads to the menu, anything else to a restart.
std::atomic<long> s_ResetResult{0};
// A block of its own, because m_CommandBlock may still be in use by a check that HandleErrors
// started.
DVDCommandBlock s_ResetDvdInfo;
std::atomic<bool> s_WPADIsReady{false};

// The text position appears only in the heading that PrintScreen writes.
const int kTextX = 120;
const int kTextY = 240;

// Texts in ISO 8859-1, split after each escape so that no letter joins it.
const char* const s_Texts[WiiDVDReader::Language_Count][2][3] = {
    // English: other regions, US region; no disc, retry, busy.
    {{"Please insert the\nQuandrel Disc.",
      "The Disc could not be read.\nPlease refer to the Wii Operations\nManual for details.", "Loading"},
     {"Please insert the\nQuandrel disc.",
      "The disc could not be read.\nRefer to the Wii Operations Manual\nfor details.", "Loading"}},
    // French.
    {{"Veuillez ins\xE9"
      "rer le\ndisque Quandrel.",
      "Impossible de lire le disque.\nVeuillez vous r\xE9"
      "f\xE9"
      "rer au mode \nd'emploi Wii pour plus de d\xE9"
      "tails.",
      "Chargement"},
     {"Veuillez ins\xE9"
      "rer le\ndisque Quandrel.",
      "Impossible de lire le disque.\nVeuillez vous r\xE9"
      "f\xE9"
      "rer au mode \nd'emploi Wii pour plus \nde d\xE9"
      "tails.",
      "Chargement"}},
    // Spanish.
    {{"Inserta el\ndisco de Quandrel.",
      "No se puede leer el disco.\nConsulta el manual de \ninstrucciones de la consola Wii\npara obtener m\xE1"
      "s informaci\xF3"
      "n.",
      "Cargando"},
     {"Por favor, inserta el\ndisco Quandrel.",
      "No se puede leer el disco.\nConsulta el manual de operaciones \nde la consola Wii para obtener \nm\xE1"
      "s informaci\xF3"
      "n.",
      "Cargando"}},
    // Italian.
    {{"Inserisci il\ndisco di Quandrel.",
      "Impossibile leggere il disco. \nPer maggiori informazioni, consulta \nil manuale di istruzioni della \n"
      "console Wii.",
      "Caricamento"},
     {"Inserisci il\ndisco di Quandrel.",
      "Impossibile leggere il disco. \nPer maggiori informazioni, consulta \nil manuale di istruzioni della \n"
      "console Wii.",
      "Caricamento"}},
    // German.
    {{"Bitte schiebe\ndie Quandrel-Disc ein.",
      "Diese Disc kann nicht gelesen werden.\nBitte lies die Wii-Bedienungsanleitung,\num weitere Informationen zu "
      "erhalten.",
      "Ladevorgang"},
     {"Bitte schiebe\ndie Quandrel-Disc ein.",
      "Diese Disc kann nicht gelesen werden.\nBitte lies die Wii-Bedienungsanleitung,\num weitere Informationen zu "
      "erhalten.",
      "Ladevorgang"}},
    // Dutch.
    {{"Voer de disk van\nQuandrel in.",
      "De disk kan niet worden gelezen.\nLees de Wii-handleiding voor meer\ninformatie.", "Laden"},
     {"Voer de disk van\nQuandrel in.",
      "De disk kan niet worden gelezen.\nLees de Wii-handleiding voor meer\ninformatie.", "Laden"}},
};

void OnPowerButton()
{
    s_PowerPressed.store(true);
}

void OnResetButton()
{
    s_ResetPressed.store(true);
}

void OnResetCheck(s32 result, DVDCommandBlock*)
{
    // The result is stored before the flag, so whoever sees s_DoReset set also sees the result
    // that belongs to it.
    s_ResetResult.store(result);
    s_DoReset.store(true);
}

void StopMotors()
{
    // A button may be pressed during start-up, before the controller library can take calls. Until
    // SetWPADIsReady(true) the motors are left alone.
    if (!s_WPADIsReady.load())
        return;
    for (s32 chan = WPAD_CHAN0; chan <= WPAD_CHAN3; ++chan)
        WPADControlMotor(chan, WPAD_MOTOR_STOP);
}

void BlackOut()
{
    // VISetBlack takes effect only with VIFlush and at the next retrace, so without the wait the
    // shutdown could begin with the picture still showing.
    VISetBlack(TRUE);
    VIFlush();
    VIWaitForRetrace();
}

bool IsErrorStatus(s32 status)
{
    // Busy is left out on purpose: a busy drive alone does not bring up the screen, it makes
    // HandleErrors start a disc check.
    return status == DVD_STATE_NO_DISK || status == DVD_STATE_WRONG_DISK || status == DVD_STATE_RETRY;
}

WiiDVDReader::Error ErrorFromStatus(s32 status)
{
    switch (status)
    {
    case DVD_STATE_BUSY:
        return WiiDVDReader::Error_Busy;
    case DVD_STATE_WRONG_DISK:
        return WiiDVDReader::Error_WrongDisc;
    case DVD_STATE_RETRY:
        return WiiDVDReader::Error_Retry;
    // Every other status gives the no-disc text, including a drive that reports no error while a
    // disc check is still pending.
    default:
        return WiiDVDReader::Error_NoDisc;
    }
}

// "Overflow" once the memory manager has made it, "Engine" during start-up.
const char* OverflowHeapName()
{
    Heap* pHeap = MemoryManager::Instance().GetOverflowHeap();
    return pHeap ? pHeap->GetName() : "Engine";
}

// The host's screen: the text once per change, turned from ISO 8859-1 into UTF-8 for the terminal.
void PrintScreen(const char* text)
{
    static std::string s_Shown;
    // The dots of the busy text count as a change, so that text is printed again at each step.
    if (s_Shown == text)
        return;
    s_Shown = text;
    std::string utf8;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    {
        if (*p < 0x80)
            utf8 += static_cast<char>(*p);
        else
        {
            // ISO 8859-1 codes equal the Unicode code points, so two bytes are enough for each of
            // them: 0xE9 becomes 0xC3 0xA9.
            utf8 += static_cast<char>(0xC0 | (*p >> 6));
            utf8 += static_cast<char>(0x80 | (*p & 0x3F));
        }
    }
    std::fprintf(stderr, "---- disc error screen (text at %d, %d) ----\n%s\n", kTextX, kTextY, utf8.c_str());
    std::fflush(stderr);
}
} // namespace

void WiiDVDReader::InitErrorHandling()
{
    OSSetPowerCallback(OnPowerButton);
    OSSetResetCallback(OnResetButton);
    DVDDiskID* pId = DVDGetCurrentDiskID();
    // Only a 'P' as the fourth character of the game name selects the texts for other regions.
    // Without a disc ID the US texts are used.
    m_IsDvdUSRegion = !pId || pId->gameName[3] != 'P';
    for (int language = 0; language < Language_Count; ++language)
    {
        for (int error = 0; error < Error_Count; ++error)
            m_Messages[language][error] = GetMessage(Language(language), Error(error), m_IsDvdUSRegion);
    }
}

// Puts the flags and the error state back to their starting values. No disc check may be pending,
// since its callback would store a result over them. Errors count as unsafe to handle afterwards,
// so HandleErrors would return to the menu until that is changed.
void WiiDVDReader::TestReset()
{
    s_PowerPressed = false;
    s_ResetPressed = false;
    s_DoReset = false;
    s_StartedBlackout = false;
    s_ResetCheckStarted = false;
    s_ResetResult = 0;
    s_WPADIsReady = false;
    m_IsSafeToHandleErrors = 0;
    m_ForceThreadedErrorDisplay = false;
    m_AsyncStatus = AsyncStatus_Success;
    m_AsyncReads = true;
    m_HandleErrors = true;
    InitErrorHandling();
}

const char* WiiDVDReader::GetMessage(Language language, Error error, bool isUSRegion)
{
    // Values outside the tables give an empty text, never a null pointer.
    if (language < 0 || language >= Language_Count || error < 0 || error >= Error_Count)
        return "";
    // A wrong disc shares the text for no disc, as both ask for the right one.
    int text = error == Error_Busy ? 2 : error == Error_Retry ? 1 : 0;
    // The language value is the row index, so the rows of s_Texts must stay in the order of the
    // Language values.
    return s_Texts[language][isUSRegion ? 1 : 0][text];
}

WiiDVDReader::Language WiiDVDReader::GetLanguage()
{
    switch (SCGetLanguage())
    {
    case SC_LANG_GERMAN:
        return Language_German;
    case SC_LANG_FRENCH:
        return Language_French;
    case SC_LANG_SPANISH:
        return Language_Spanish;
    case SC_LANG_ITALIAN:
        return Language_Italian;
    case SC_LANG_DUTCH:
        return Language_Dutch;
    // A console language without texts here falls back to English.
    default:
        return Language_English;
    }
}

void WiiDVDReader::SetWPADIsReady(bool ready)
{
    s_WPADIsReady.store(ready);
}

void WiiDVDReader::DiscCheckCallback(s32 result, DVDCommandBlock*)
{
    // DVDCheckDiskAsync reports 0 when the check fails. Either result ends the pending state,
    // which lets the loop in HandleErrors start the next check or leave.
    Instance().m_AsyncStatus.store(result == 0 ? AsyncStatus_Error : AsyncStatus_Success);
}

void WiiDVDReader::StartDiscCheck()
{
    // Marked pending first: the check may end (and call back) before DVDCheckDiskAsync returns.
    m_AsyncStatus.store(AsyncStatus_Invalid);
    // When the check cannot be started no callback will come, so the error is stored here.
    // Otherwise the state would stay pending and the loop would never try again.
    if (!DVDCheckDiskAsync(&m_CommandBlock, DiscCheckCallback))
        m_AsyncStatus.store(AsyncStatus_Error);
}

void WiiDVDReader::HandleErrors()
{
    // A shutdown or reset under way comes first, and no error screen is opened over it.
    if (HandleHardwareButtons(false))
        return;
    bool forced;
    {
        ScopeLock lock(m_ThreadedDisplayLock);
        forced = m_ForceThreadedErrorDisplay;
    }
    // A forced display may run on another thread, so the main-thread check is made only without
    // it.
    if (!forced)
        VQASSERT(Thread::IsMainThread(), "This function should only be called from the main thread");
    if (!m_HandleErrors)
        return;

    s32 status = DVDGetDriveStatus();
    // A check is started only from the success state, so one that is pending or has failed is not
    // overwritten.
    if (status == DVD_STATE_BUSY && m_AsyncStatus.load() == AsyncStatus_Success)
        StartDiscCheck();
    // A check just started is pending, not failed, so a drive that is merely busy normally returns
    // here and the game goes on.
    if (!IsErrorStatus(status) && m_AsyncStatus.load() != AsyncStatus_Error)
        return;
    // Without the mark that errors may be handled now, there is no error screen and the console
    // goes back to its menu.
    if (!m_IsSafeToHandleErrors)
        OSReturnToMenu();

    Language language = GetLanguage();
    bool isMain = Thread::IsMainThread();
    // Decided once, so that the frame finished here is matched by the one started at the end. On
    // another thread, or inside the render-safe block, there is no frame to finish. A missing hook
    // counts as being outside the block.
    bool ownsFrame = isMain && !(g_DVDErrorHooks.m_pIsInRenderSafeBlock && g_DVDErrorHooks.m_pIsInRenderSafeBlock());
    if (ownsFrame && g_DVDErrorHooks.m_pFinishFrame)
        g_DVDErrorHooks.m_pFinishFrame();
    if (g_DVDErrorHooks.m_pStopAllForceEffects)
        g_DVDErrorHooks.m_pStopAllForceEffects();
    if (g_DVDErrorHooks.m_pPauseAllSounds)
        g_DVDErrorHooks.m_pPauseAllSounds(true);

    OSFontHeader* pFont;
    {
        // The scope covers only the font buffer, so nothing allocated later in the loop is charged
        // to this heap.
        AllocationScope scope(OverflowHeapName(), "WiiDVDReader");
        pFont = static_cast<OSFontHeader*>(VQmalloc(OS_FONT_SIZE_ANSI, __FILE__, __LINE__));
    }
    if (pFont)
        OSInitFont(pFont);
    Timer ellipsis;

    // Both conditions must clear: a drive that reports no error still keeps the screen up until a
    // disc check has succeeded.
    while (IsErrorStatus(status) || m_AsyncStatus.load() != AsyncStatus_Success)
    {
        Error error = ErrorFromStatus(status);
        // While a power or reset action is under way the screen shows nothing new; the drive status
        // is still read, so the reset's own disc check can end.
        if (!HandleHardwareButtons(false))
        {
            // Starts a new check only when none is pending, since they all share m_CommandBlock.
            // One that succeeded is repeated too, as the drive status may still show an error.
            if (m_AsyncStatus.load() != AsyncStatus_Invalid)
                StartDiscCheck();
            char text[256];
            if (error == Error_Busy)
            {
                // Three dots, then none, one and two, each for half a second.
                int k = (static_cast<int>(std::floor(2.0f * ellipsis.TestSample())) + 3) % 4;
                char dots[4] = {0, 0, 0, 0};
                // k is at most 3, so the fourth byte stays zero and ends the string.
                std::memcpy(dots, "...", static_cast<size_t>(k));
                std::snprintf(text, sizeof(text), "%s%s", m_Messages[language][error], dots);
            }
            else
            {
                // Restarted while another text is shown, so that the dots begin their cycle anew
                // when the busy text follows.
                ellipsis.StartSample();
                std::snprintf(text, sizeof(text), "%s", m_Messages[language][error]);
            }
            ShowError(pFont, text);
            // Input callbacks run only when the screen is shown from the main thread.
            if (isMain && g_DVDErrorHooks.m_pProcessCallbacks)
                g_DVDErrorHooks.m_pProcessCallbacks();
        }
        // Read again on every pass, even while a button action hides the text, because the loop
        // condition and the next message depend on it.
        status = DVDGetDriveStatus();
        OSYieldThread();
    }

    VQfree(pFont);
    // Undoes the pause made before the loop. The frame is started last, after the font is freed
    // and the sound runs again.
    if (g_DVDErrorHooks.m_pPauseAllSounds)
        g_DVDErrorHooks.m_pPauseAllSounds(false);
    if (ownsFrame && g_DVDErrorHooks.m_pSetupAndStartFrame)
        g_DVDErrorHooks.m_pSetupAndStartFrame();
}

void WiiDVDReader::ShowError(OSFontHeader* pFont, const char* text)
{
    (void)pFont;
    // The host's log shows each text once; the screen is redrawn every time.
    PrintScreen(text);
    if (g_DVDErrorHooks.m_pShowError)
        g_DVDErrorHooks.m_pShowError(text);
    // Holds the loop in HandleErrors to one pass per retrace while the text is shown.
    VIWaitForRetrace();
}

// Returns true while a power or reset action is under way, which tells HandleErrors to show
// nothing. It has to be called again and again: a reset takes one call to start the disc check and
// a later one to act on its result.
bool HandleHardwareButtons(bool isHBMActive)
{
    if (s_StartedBlackout.load())
        return true;
    if (s_PowerPressed.load())
    {
        // The motors are stopped first, so that no controller goes on rumbling once the program
        // has ended.
        StopMotors();
        BlackOut();
        StatusPrintf(SU_Engine, SI_Info, "\n\n*** Calling OSShutdownSystem() ***\n\n");
        OSShutdownSystem();
    }
    if (s_DoReset.load())
    {
        StopMotors();
        // With the HOME menu open its own fade is used, and the call returns without a restart or
        // a return to the menu.
        if (isHBMActive)
        {
            HBMStartBlackOut();
            s_StartedBlackout.store(true);
            return true;
        }
        BlackOut();
        // A disc that passed the check restarts the game; otherwise the console goes to its menu.
        if (s_ResetResult.load() != 0)
        {
            StatusPrintf(SU_Engine, SI_Info, "\n\n*** Calling OSRestart(%d) ***\n\n", 0);
            OSRestart(0);
        }
        StatusPrintf(SU_Engine, SI_Info, "\n\n*** Calling OSReturnToMenu() ***\n\n");
        OSReturnToMenu();
    }
    if (s_ResetPressed.load())
    {
        // exchange gives the old value, so only the first call after the press starts the check.
        if (!s_ResetCheckStarted.exchange(true))
            DVDCheckDiskAsync(&s_ResetDvdInfo, OnResetCheck);
        return true;
    }
    return false;
}
