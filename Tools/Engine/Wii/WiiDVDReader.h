#pragma once
#include "Platform/Console/DVD.h"
#include "Tools/Engine/Foundation/Lock.h"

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
    /// The per-frame disc check of the main thread.
    void HandleErrors();
    /// Lets a thread other than the main thread handle errors itself while `force` is set.
    void ForceThreadedErrorDisplay(bool force);
    void SetIsSafeToHandleErrors(int isSafe) { m_IsSafeToHandleErrors = isSafe; }

    /// The registry value "AsyncReads" under "DVDReader" (default true).
    void SetAsyncReads(bool asyncReads) { m_AsyncReads = asyncReads; }
    bool GetAsyncReads() const { return m_AsyncReads; }

private:
    struct ReadDesc
    {
        volatile int isReadBlocking;
        volatile long result;
    };

    WiiDVDReader();
    static void ReadCallback(s32 result, DVDFileInfo* pFileInfo);
    static bool IsDriveInTrouble(s32 status);

    Lock m_ReadLock;
    Lock m_ThreadedDisplayLock;
    int m_IsSafeToHandleErrors;
    bool m_ForceThreadedErrorDisplay;
    bool m_AsyncReads;
};
