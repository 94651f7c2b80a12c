/*
 * Drives the disc error handling of WiiDVDReader and FileInputStream against a simulated console:
 * scripted drive states and failed reads go in, and screen texts, side effects and exit codes come
 * out. The fixture points the global error hooks at one Recorder, so a test calls Read or
 * HandleErrors and then compares what the hooks logged. Exits are turned into exceptions so that a
 * test can outlive them. The last tests run a loader thread beside the main one, which is why the
 * Recorder is locked and can signal that a screen has been shown.
 */
#include "Platform/Console/GX/VI.h"
#include "Platform/Console/HBM.h"
#include "Platform/Console/OS.h"
#include "Platform/Console/SC.h"
#include "Platform/Console/WPAD.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Wii/WiiDVDErrorHooks.h"
#include "Tools/Engine/Wii/WiiDVDReader.h"
#include "Tools/Engine/Wii/WiiFileInputStream.h"

#include "tests/Support/AssertCapture.h"
#include "tests/Support/TempDisc.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Carries the exit code out of the code under test as an exception.
struct ExitCalled
{
    int m_Code;
};

// Throwing unwinds back to ExitCodeOf, so the process keeps running and the code after the exit
// call does not execute.
void ThrowOnExit(int code)
{
    throw ExitCalled{code};
}

// Log shared by the hooks. The loader and the main thread can both reach it, so the hooks write to
// it under m_Mutex; tests set the two switches before they start a thread.
struct Recorder
{
    std::mutex m_Mutex;
    // Notified after each text is stored; HoldTheLoaderUntilAScreen waits on it.
    std::condition_variable m_Shown;
    std::vector<std::string> m_Texts;
    // Parallel to m_Texts: entry i tells whether text i was shown from the main thread.
    std::vector<bool> m_TextOnMain;
    std::vector<std::string> m_Events;
    bool m_AdvanceClock = true;
    /// Each screen puts the disc back (a held drive state ends there).
    bool m_PutDiscBack = false;
};
// The hooks are plain functions or lambdas without captures, so they can reach the current test's
// Recorder only through this pointer. It is set for the lifetime of one fixture.
Recorder* s_pRecorder = nullptr;

void Record(const char* event)
{
    std::lock_guard<std::mutex> guard(s_pRecorder->m_Mutex);
    s_pRecorder->m_Events.push_back(event);
}

class DVDErrorsTest : public AssertCaptureTest
{
protected:
    // Leaves each test with a known console: a US disc in the drive, English, a picture that is
    // not black, and this thread registered as the main one. The start-up flag is not set here, so
    // tests that expect a screen call SetIsSafeToHandleErrors(1) themselves.
    DVDErrorsTest() : m_Bytes(TempDisc::Pattern(64))
    {
        s_pRecorder = &m_Recorder;
        m_Disc.AddFile("Data/Level.bin", m_Bytes);
        Thread::SetMainThreadId(Thread::GetCurrentThreadId());
        OSTestSetManualClock(TRUE);
        OSTestSetExitHandler(ThrowOnExit);
        SCTestSetLanguage(SC_LANG_ENGLISH);
        WPADTestReset();
        VITestReset();
        // The video interface starts black; the game has shown its first frame by now.
        VISetBlack(FALSE);
        // The change of black state takes effect only at a retrace after the flush, so one retrace
        // is stepped by hand. Without it, the later checks that the screen is not black would
        // start from the wrong state.
        VIFlush();
        VITestAdvanceRetrace(1);
        HBMTestReset();
        WiiDVDReader::Instance().TestReset();
        g_DVDErrorHooks.m_pIsInRenderSafeBlock = [] { return false; };
        g_DVDErrorHooks.m_pFinishFrame = [] { Record("FinishFrame"); };
        g_DVDErrorHooks.m_pSetupAndStartFrame = [] { Record("StartFrame"); };
        g_DVDErrorHooks.m_pStopAllForceEffects = [] { Record("StopRumble"); };
        g_DVDErrorHooks.m_pProcessCallbacks = [] {};
        g_DVDErrorHooks.m_pPauseAllSounds = [](bool pause) { Record(pause ? "Pause" : "Resume"); };
        // Stands in for drawing the screen. Everything happens under the lock, so a waiting loader
        // sees the text, its thread flag and the drive change together.
        g_DVDErrorHooks.m_pShowError = [](const char* text)
        {
            std::lock_guard<std::mutex> guard(s_pRecorder->m_Mutex);
            s_pRecorder->m_Texts.push_back(text);
            s_pRecorder->m_TextOnMain.push_back(Thread::IsMainThread());
            // A quarter of a second passes per screen, which lets the animated dots move without
            // real waiting.
            if (s_pRecorder->m_AdvanceClock)
                OSTestAdvanceTime(OS_TIMER_CLOCK / 4);
            if (s_pRecorder->m_PutDiscBack)
                DVDTestSetDriveStatusScript(nullptr, 0);
            s_pRecorder->m_Shown.notify_all();
        };
    }
    ~DVDErrorsTest() override
    {
        // The hooks go first and the Recorder pointer last, so nothing run in between can call a
        // hook that would use a null or dying Recorder.
        g_DVDErrorHooks = DVDErrorHooks();
        OSTestSetYieldHook(nullptr);
        WiiDVDReader::Instance().TestReset();
        OSTestSetExitHandler(nullptr);
        OSTestSetManualClock(FALSE);
        SCTestSetLanguage(-1);
        Thread::SetMainThreadId(0);
        s_pRecorder = nullptr;
    }

    void Script(std::vector<s32> states)
    {
        DVDTestSetDriveStatusScript(states.data(), static_cast<u32>(states.size()));
    }

    // Returns the code passed to the exit handler, or -1 when pCall comes back normally. It takes
    // a plain function pointer, so a lambda passed here must not capture.
    int ExitCodeOf(bool (*pCall)())
    {
        try
        {
            pCall();
        }
        catch (const ExitCalled& exit)
        {
            return exit.m_Code;
        }
        return -1;
    }

    // Gives HandleErrors the signature ExitCodeOf needs; the returned value is ignored.
    static bool CallHandleErrors()
    {
        WiiDVDReader::Instance().HandleErrors();
        return false;
    }

    TempDisc m_Disc;
    std::vector<unsigned char> m_Bytes;
    Recorder m_Recorder;
};

// Disc reads need a destination aligned to 32 bytes, so this buffer can be read into directly.
struct alignas(32) AlignedBuffer
{
    unsigned char bytes[64];
};

// Checks the mapping from console language to reader language, then the texts themselves. The last
// argument of GetMessage selects the US wording, for example "disc" against "Disc" in English.
TEST_F(DVDErrorsTest, MessagesByLanguageAndRegion)
{
    struct Case
    {
        u8 console;
        WiiDVDReader::Language language;
    };
    // Languages without texts of their own, and the unknown code 200, fall back to English.
    const Case languages[] = {
        {SC_LANG_JAPANESE, WiiDVDReader::Language_English}, {SC_LANG_ENGLISH, WiiDVDReader::Language_English},
        {SC_LANG_GERMAN, WiiDVDReader::Language_German},    {SC_LANG_FRENCH, WiiDVDReader::Language_French},
        {SC_LANG_SPANISH, WiiDVDReader::Language_Spanish},  {SC_LANG_ITALIAN, WiiDVDReader::Language_Italian},
        {SC_LANG_DUTCH, WiiDVDReader::Language_Dutch},      {SC_LANG_SIMP_CHINESE, WiiDVDReader::Language_English},
        {SC_LANG_KOREAN, WiiDVDReader::Language_English},   {200, WiiDVDReader::Language_English},
    };
    for (const Case& c : languages)
    {
        // The cast makes the trace print a number; a u8 would be printed as a character.
        SCOPED_TRACE(int(c.console));
        SCTestSetLanguage(c.console);
        EXPECT_EQ(WiiDVDReader::GetLanguage(), c.language);
    }

    using R = WiiDVDReader;
    EXPECT_STREQ(R::GetMessage(R::Language_English, R::Error_NoDisc, true), "Please insert the\nQuandrel disc.");
    EXPECT_STREQ(R::GetMessage(R::Language_English, R::Error_WrongDisc, false), "Please insert the\nQuandrel Disc.");
    EXPECT_STREQ(R::GetMessage(R::Language_English, R::Error_Retry, false),
                 "The Disc could not be read.\nPlease refer to the Wii Operations\nManual for details.");
    EXPECT_STREQ(R::GetMessage(R::Language_French, R::Error_NoDisc, true), "Veuillez ins\xE9rer le\ndisque Quandrel.");
    // Counts one byte per accented letter: the text has 36 characters, and a UTF-8 encoding would
    // make it 37 bytes.
    EXPECT_EQ(std::strlen(R::GetMessage(R::Language_French, R::Error_NoDisc, true)), 36u);
    // The literal is split because a hex escape takes in every hex digit after it: unsplit, the f
    // following \xE9 would become part of the escape.
    EXPECT_STREQ(R::GetMessage(R::Language_French, R::Error_Retry, true),
                 "Impossible de lire le disque.\nVeuillez vous r\xE9"
                 "f\xE9"
                 "rer au mode \nd'emploi Wii pour plus \nde "
                 "d\xE9"
                 "tails.");
    EXPECT_STREQ(R::GetMessage(R::Language_Spanish, R::Error_NoDisc, false), "Inserta el\ndisco de Quandrel.");
    EXPECT_STREQ(R::GetMessage(R::Language_Spanish, R::Error_Retry, true),
                 "No se puede leer el disco.\nConsulta el manual de operaciones \nde la consola Wii para obtener \n"
                 "m\xE1s informaci\xF3n.");
    // Indexed by the Language value, so the order must follow the enum: English, French, Spanish,
    // Italian, German, Dutch. A new language needs an entry here, or the loop below reads past the
    // end.
    const char* busy[] = {"Loading", "Chargement", "Cargando", "Caricamento", "Ladevorgang", "Laden"};
    for (int language = 0; language < R::Language_Count; ++language)
    {
        SCOPED_TRACE(language);
        EXPECT_STREQ(R::GetMessage(R::Language(language), R::Error_Busy, true), busy[language]);
        EXPECT_STREQ(R::GetMessage(R::Language(language), R::Error_NoDisc, true),
                     R::GetMessage(R::Language(language), R::Error_WrongDisc, true));
    }
    for (R::Language language : {R::Language_Italian, R::Language_German, R::Language_Dutch})
    {
        for (int error = 0; error < R::Error_Count; ++error)
            EXPECT_STREQ(R::GetMessage(language, R::Error(error), true),
                         R::GetMessage(language, R::Error(error), false));
    }
    // A language out of range gives an empty string, not a null pointer.
    EXPECT_STREQ(R::GetMessage(R::Language_Count, R::Error_Busy, true), "");
}

TEST_F(DVDErrorsTest, DiscRegionLetterPMeansNotUS)
{
    DVDTestSetDiskID("RVQP01");
    // The reader reads the region as it starts: start it again on this disc.
    WiiDVDReader::Instance().TestReset();
    EXPECT_FALSE(WiiDVDReader::Instance().IsUSRegion());
}

TEST_F(DVDErrorsTest, DefaultDiscIsUS)
{
    EXPECT_TRUE(WiiDVDReader::Instance().IsUSRegion());
}

// Follows one failed read all the way: the read fails, the screens run through the script, and the
// same Read call then delivers all 64 bytes.
TEST_F(DVDErrorsTest, ScriptedDriveShowsTextsWithDotsAndResumesTheWaitingRead)
{
    DVDTestSetDiskID("RVQP01");
    // The reader reads the region as it starts: start it again on this disc.
    WiiDVDReader::Instance().TestReset();
    WiiDVDReader::Instance().SetIsSafeToHandleErrors(1);
    SCTestSetLanguage(SC_LANG_JAPANESE);
    FileInputStream stream;
    // Opened before the script is set, so that opening the file cannot use up any of its states.
    ASSERT_EQ(stream.Open("Data/Level.bin"), 1);
    Script({DVD_STATE_NO_DISK, DVD_STATE_NO_DISK, DVD_STATE_BUSY, DVD_STATE_BUSY, DVD_STATE_BUSY, DVD_STATE_BUSY,
            DVD_STATE_BUSY, DVD_STATE_BUSY, DVD_STATE_BUSY, DVD_STATE_BUSY, DVD_STATE_END});
    DVDTestFailReads(1, DVD_RESULT_FATAL_ERROR);
    AlignedBuffer buffer;
    EXPECT_EQ(stream.Read(buffer.bytes, 64), 64);
    EXPECT_EQ(0, std::memcmp(buffer.bytes, m_Bytes.data(), 64));

    // One insert text, then one text for each of the eight busy states. After the first
    // "Loading..." the dots start from none and grow every second screen, which is every half
    // second at a quarter second per screen.
    const std::vector<std::string> expected = {"Please insert the\nQuandrel Disc.",
                                               "Loading...",
                                               "Loading",
                                               "Loading",
                                               "Loading.",
                                               "Loading.",
                                               "Loading..",
                                               "Loading..",
                                               "Loading..."};
    EXPECT_EQ(m_Recorder.m_Texts, expected);
    // The frame is finished and rumble and sound are stopped before the wait; sound and frame come
    // back in the opposite order. Each appears once, however many screens were shown.
    const std::vector<std::string> events = {"FinishFrame", "StopRumble", "Pause", "Resume", "StartFrame"};
    EXPECT_EQ(m_Recorder.m_Events, events);
}

TEST_F(DVDErrorsTest, WrongDiscAndRetryShowTheirTextsInTheConsoleLanguage)
{
    WiiDVDReader::Instance().SetIsSafeToHandleErrors(1);
    SCTestSetLanguage(SC_LANG_GERMAN);
    Script({DVD_STATE_WRONG_DISK, DVD_STATE_WRONG_DISK, DVD_STATE_RETRY, DVD_STATE_END});
    FileInputStream::HandleErrors();
    // The last pass shows the insert text while the disc check that ends the screen runs.
    const std::string insert = "Bitte schiebe\ndie Quandrel-Disc ein.";
    const std::vector<std::string> expected = {
        insert, insert,
        "Diese Disc kann nicht gelesen werden.\nBitte lies die Wii-Bedienungsanleitung,\num weitere Informationen zu "
        "erhalten.",
        insert};
    EXPECT_EQ(m_Recorder.m_Texts, expected);

    // A disc that is only spinning up is checked quietly; the screen opens when the check fails.
    m_Recorder.m_Texts.clear();
    // Leaves the check unfinished: the call returns with one check still pending, and the next
    // HandleErrors picks up its result.
    Script({DVD_STATE_BUSY});
    FileInputStream::HandleErrors();
    EXPECT_EQ(DVDTestGetPendingCheckCount(), 1u);
    EXPECT_TRUE(m_Recorder.m_Texts.empty());
    Script({DVD_STATE_NO_DISK, DVD_STATE_END});
    FileInputStream::HandleErrors();
    EXPECT_EQ(m_Recorder.m_Texts, std::vector<std::string>(2, insert));

    m_Recorder.m_Texts.clear();
    // With handling disabled, a missing disc opens no screen at all.
    WiiDVDReader::Instance().SetHandleErrorsEnabled(false);
    Script({DVD_STATE_NO_DISK, DVD_STATE_NO_DISK});
    FileInputStream::HandleErrors();
    EXPECT_TRUE(m_Recorder.m_Texts.empty());
}

// Without SetIsSafeToHandleErrors(1) there is no screen to fall back on, so a missing disc leaves
// for the menu and shows no text.
TEST_F(DVDErrorsTest, DiscErrorBeforeStartUpFinishedReturnsToTheMenu)
{
    Script({DVD_STATE_NO_DISK});
    EXPECT_EQ(ExitCodeOf(CallHandleErrors), OS_EXIT_RETURN_TO_MENU);
    EXPECT_TRUE(m_Recorder.m_Texts.empty());
}

TEST_F(DVDErrorsTest, PowerOffStopsTheMotorsOnlyWhenTheRemotesAreReady)
{
    WiiDVDReader::Instance();
    OSTestPressPowerButton();
    EXPECT_EQ(ExitCodeOf(CallHandleErrors), OS_EXIT_SHUTDOWN);
    EXPECT_TRUE(VITestIsBlack());
    for (s32 chan = 0; chan < 4; ++chan)
        EXPECT_EQ(WPADTestGetMotorCalls(chan), 0u);

    WiiDVDReader::SetWPADIsReady(true);
    // No second press is made: the first exit was cut short by the exception, so the power request
    // is still standing and is honoured again, now with the remotes ready.
    EXPECT_EQ(ExitCodeOf([] { return HandleHardwareButtons(true); }), OS_EXIT_SHUTDOWN);
    for (s32 chan = 0; chan < 4; ++chan)
    {
        EXPECT_EQ(WPADTestGetMotorCalls(chan), 1u);
        EXPECT_EQ(WPADTestGetMotor(chan), u32(WPAD_MOTOR_STOP));
    }
}

// raise runs the handler before it returns, so the request is already recorded when HandleErrors
// looks for it.
TEST_F(DVDErrorsTest, PowerButtonComesFromSigterm)
{
    WiiDVDReader::Instance();
    raise(SIGTERM);
    EXPECT_EQ(ExitCodeOf(CallHandleErrors), OS_EXIT_SHUTDOWN);
}

// SIGINT acts as the reset button. While the drive is busy the reset must wait for its disc check,
// and only the result of that check decides between a restart and the menu.
TEST_F(DVDErrorsTest, ResetShowsNothingUntilItsCheckEndsThenRestarts)
{
    WiiDVDReader::Instance().SetIsSafeToHandleErrors(1);
    Script({DVD_STATE_BUSY});
    DVDGetDriveStatus();
    raise(SIGINT);
    // Three frames share a single check: both the pending count and the total stay at one, so
    // polling does not start a new check per frame.
    for (int frame = 0; frame < 3; ++frame)
    {
        WiiDVDReader::Instance().HandleErrors();
        EXPECT_TRUE(HandleHardwareButtons(false));
    }
    EXPECT_EQ(DVDTestGetPendingCheckCount(), 1u);
    EXPECT_EQ(DVDTestGetCheckCount(), 1u);
    EXPECT_TRUE(m_Recorder.m_Texts.empty());
    EXPECT_FALSE(VITestIsBlack());
    // Querying the drive once more moves it on from the busy state, so the pending check can end
    // and the restart goes through.
    DVDGetDriveStatus();
    EXPECT_EQ(ExitCodeOf(CallHandleErrors), OS_EXIT_RESTART);
    EXPECT_TRUE(VITestIsBlack());
}

// The press itself is accepted, but the following check finds no disc to restart from, so the exit
// code is the menu's.
TEST_F(DVDErrorsTest, ResetWithoutTheDiscReturnsToTheMenu)
{
    WiiDVDReader::Instance();
    Script({DVD_STATE_NO_DISK});
    DVDGetDriveStatus();
    OSTestPressResetButton();
    EXPECT_TRUE(HandleHardwareButtons(false));
    EXPECT_EQ(ExitCodeOf(CallHandleErrors), OS_EXIT_RETURN_TO_MENU);
}

// The reset is handed to the Home Menu's own blackout, so the picture is not blacked out directly.
// The three calls cover the menu being open and then closed, yet the blackout and the motor stop
// happen once. An exit here would throw and fail the test.
TEST_F(DVDErrorsTest, ResetWhileTheHomeMenuIsOpenStartsItsBlackoutOnce)
{
    WiiDVDReader::Instance();
    WiiDVDReader::SetWPADIsReady(true);
    OSTestPressResetButton();
    EXPECT_TRUE(HandleHardwareButtons(true));
    EXPECT_TRUE(HandleHardwareButtons(true));
    EXPECT_TRUE(HandleHardwareButtons(false));
    EXPECT_EQ(HBMTestGetBlackOutCount(), 1u);
    EXPECT_FALSE(VITestIsBlack());
    EXPECT_EQ(WPADTestGetMotorCalls(0), 1u);
}

// Set by the loader's first yield. It tells the main thread that the loader has reached its wait,
// and keeps later yields from blocking.
std::atomic<bool> s_LoaderYielding{false};

// Holds the loader in its first yield until the main thread has shown a screen.
void HoldTheLoaderUntilAScreen()
{
    // The main thread returns before the exchange, so its own yields cannot claim the flag.
    if (Thread::IsMainThread() || s_LoaderYielding.exchange(true))
        return;
    std::unique_lock<std::mutex> lock(s_pRecorder->m_Mutex);
    // The wait releases the mutex, which the screen hook needs. Testing m_Texts also covers a
    // screen shown before the wait began.
    s_pRecorder->m_Shown.wait(lock, [] { return !s_pRecorder->m_Texts.empty(); });
}

TEST_F(DVDErrorsTest, ThreadedLoaderWaitsForTheMainThreadToResolveTheError)
{
    WiiDVDReader::Instance().SetIsSafeToHandleErrors(1);
    m_Recorder.m_AdvanceClock = false;
    m_Recorder.m_PutDiscBack = true;
    FileInputStream stream;
    ASSERT_EQ(stream.Open("Data/Level.bin"), 1);
    // Only the main thread's screen mends the drive: the loader cannot get past the error alone.
    DVDTestSetDriveStatus(DVD_STATE_NO_DISK);
    DVDTestFailReads(1, DVD_RESULT_FATAL_ERROR);
    // The main thread's check runs while the loader yields: one that yields holding a lock the
    // check needs would never let it in (here: would never return).
    s_LoaderYielding = false;
    OSTestSetYieldHook(HoldTheLoaderUntilAScreen);
    AlignedBuffer buffer;
    std::atomic<int> result{-1};
    std::thread loader([&] { result = stream.Read(buffer.bytes, 64); });
    // Ensures the read has failed and the loader is waiting before the main thread starts handling
    // errors.
    while (!s_LoaderYielding)
        OSYieldThread();
    // The main thread keeps serving errors until Read stores its result in place of the initial
    // -1.
    while (result.load() < 0)
    {
        FileInputStream::HandleErrors();
        OSYieldThread();
    }
    loader.join();
    EXPECT_EQ(result.load(), 64);
    EXPECT_EQ(0, std::memcmp(buffer.bytes, m_Bytes.data(), 64));
    ASSERT_FALSE(m_Recorder.m_Texts.empty());
    EXPECT_EQ(m_Recorder.m_Texts[0], "Please insert the\nQuandrel disc.");
    for (bool onMain : m_Recorder.m_TextOnMain)
        EXPECT_TRUE(onMain);
}

// The main thread is blocked in join and serves no errors, so the read can finish only if the
// loader runs the screens itself.
TEST_F(DVDErrorsTest, ThreadedLoaderShowsTheScreenItselfWhenForced)
{
    WiiDVDReader::Instance().SetIsSafeToHandleErrors(1);
    FileInputStream::ForceThreadedErrorDisplay(true);
    FileInputStream stream;
    ASSERT_EQ(stream.Open("Data/Level.bin"), 1);
    Script({DVD_STATE_NO_DISK, DVD_STATE_NO_DISK, DVD_STATE_NO_DISK, DVD_STATE_END});
    DVDTestFailReads(1, DVD_RESULT_FATAL_ERROR);
    AlignedBuffer buffer;
    int result = -1;
    std::thread loader([&] { result = stream.Read(buffer.bytes, 64); });
    loader.join();
    // The switch is static and would otherwise carry over into later tests.
    FileInputStream::ForceThreadedErrorDisplay(false);
    EXPECT_EQ(result, 64);
    ASSERT_FALSE(m_Recorder.m_Texts.empty());
    EXPECT_EQ(m_Recorder.m_Texts[0], "Please insert the\nQuandrel disc.");
    EXPECT_FALSE(m_Recorder.m_TextOnMain[0]);
}
} // namespace
