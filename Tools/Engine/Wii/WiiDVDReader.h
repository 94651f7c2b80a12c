#pragma once
#include "Platform/Console/DVD.h"
#include "Tools/Engine/Foundation/Lock.h"

#include <atomic>

struct OSFontHeader;

/// Every disc read of the engine goes through this singleton: one read at a time, waiting on the
/// drive while it is busy or in trouble.
class WiiDVDReader
{
public:
    enum Error
    {
        Error_Invalid = -1,
        Error_NoDisc = 0,
        Error_WrongDisc = 1,
        Error_Retry = 2,
        Error_Busy = 3,
        Error_Count = 4,
    };

    enum Language
    {
        Language_English = 0,
        Language_French = 1,
        Language_Spanish = 2,
        Language_Italian = 3,
        Language_German = 4,
        Language_Dutch = 5,
        Language_Count = 6,
    };

    enum AsyncStatus
    {
        AsyncStatus_Invalid = -1,
        AsyncStatus_Error = 0,
        AsyncStatus_Success = 1,
    };

    /// Built on first use, never destroyed.
    static WiiDVDReader& Instance();

    /// Reads `length` bytes at `offset` of the file into `pAddress`; returns the disc library's
    /// result (bytes read, negative on failure). `pAddress` 32-byte aligned, `length` a multiple of
    /// 32, `offset` a multiple of 4. With asynchronous reads a failed read waits until the drive
    /// retries it successfully. Any thread.
    int Read(DVDFileInfo* pFileInfo, void* pAddress, int length, int offset);

    /// Waits while the drive is busy, has no disc, the wrong disc or wants a retry. On the main
    /// thread (or any thread while the threaded display is forced) it hands each pass to
    /// HandleErrors, elsewhere it yields.
    void WaitForDVDReady();
    /// The per-frame disc check of the main thread: while the disc is missing, wrong, unreadable or
    /// being checked, shows the error screen until it is usable again. Before start-up made it safe,
    /// a disc error returns to the system menu.
    void HandleErrors();
    /// Draws one frame of the error screen: `text` from the pixel (120, 240). On the host the screen
    /// goes to stderr (or to the hook of g_DVDErrorHooks).
    void ShowError(OSFontHeader* pFont, const char* text);
    /// True unless the disc's region letter is 'P'.
    bool IsUSRegion() const { return m_IsDvdUSRegion; }
    /// The registry value "HandleErrors" under "DVDReader" (default true).
    void SetHandleErrorsEnabled(bool enabled) { m_HandleErrors = enabled; }
    /// Set by the input system's constructor once the remotes can be driven: from then on power-off
    /// and reset stop their rumble motors first.
    static void SetWPADIsReady(bool ready);
    /// The error screen's text; Error_NoDisc and Error_WrongDisc share one. ISO 8859-1.
    static const char* GetMessage(Language language, Error error, bool isUSRegion);
    /// The console's language as one of the six the screen knows (English for any other).
    static Language GetLanguage();
    /// Lets a thread other than the main thread handle errors itself while `force` is set.
    void ForceThreadedErrorDisplay(bool force);
    void SetIsSafeToHandleErrors(int isSafe) { m_IsSafeToHandleErrors = isSafe; }

    /// The registry value "AsyncReads" under "DVDReader" (default true).
    void SetAsyncReads(bool asyncReads) { m_AsyncReads = asyncReads; }
    bool GetAsyncReads() const { return m_AsyncReads; }
    /// Test control: the reader and the button handling as a fresh process has them (settings and
    /// pressed buttons cleared, the callbacks installed and the disc's region read again).
    void TestReset();

private:
    struct ReadDesc
    {
        volatile int isReadBlocking;
        volatile long result;
    };

    WiiDVDReader();
    static void ReadCallback(s32 result, DVDFileInfo* pFileInfo);
    static bool IsDriveInTrouble(s32 status);
    /// Installs the button callbacks and fills the message table for the disc's region.
    void InitErrorHandling();
    void StartDiscCheck();
    static void DiscCheckCallback(s32 result, DVDCommandBlock* pBlock);

    DVDCommandBlock m_CommandBlock;
    const char* m_Messages[Language_Count][Error_Count];
    Lock m_ReadLock;
    Lock m_ThreadedDisplayLock;
    bool m_IsDvdUSRegion;
    int m_IsSafeToHandleErrors;
    bool m_ForceThreadedErrorDisplay;
    /// Written by the disc check's callback, which may run on another thread.
    std::atomic<AsyncStatus> m_AsyncStatus;
    bool m_AsyncReads;
    bool m_HandleErrors;
};

/// Turns a pressed power or reset button into power-off, restart or return to the menu. True while
/// such an action is under way: the caller must not go on drawing normally. `isHBMActive`: called
/// by the home-button menu, which finishes a reset itself after its blackout.
bool HandleHardwareButtons(bool isHBMActive);
