#include "Tools/Engine/Wii/WiiDVDReader.h"

#include "Platform/Console/OS.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/Thread.h"

namespace
{
const s32 kReadPriority = 2;
}

WiiDVDReader& WiiDVDReader::Instance()
{
    static WiiDVDReader s_Instance;
    return s_Instance;
}

WiiDVDReader::WiiDVDReader()
    : m_CommandBlock(), m_IsDvdUSRegion(true), m_IsSafeToHandleErrors(0), m_ForceThreadedErrorDisplay(false),
      m_AsyncStatus(AsyncStatus_Success), m_AsyncReads(true), m_HandleErrors(true)
{
    InitErrorHandling();
}

void WiiDVDReader::ReadCallback(s32 result, DVDFileInfo* pFileInfo)
{
    ReadDesc* pDesc = static_cast<ReadDesc*>(pFileInfo->cb.userData);
    pDesc->result = result;
    // A failed read stays blocking: the disc library retries it once the disc works again.
    pDesc->isReadBlocking = result < 0 ? 1 : 0;
}

int WiiDVDReader::Read(DVDFileInfo* pFileInfo, void* pAddress, int length, int offset)
{
    ScopeLock lock(m_ReadLock);
    if (!m_AsyncReads)
        return DVDReadPrio(pFileInfo, pAddress, length, offset, kReadPriority);

    ReadDesc desc;
    desc.isReadBlocking = 1;
    desc.result = DVD_RESULT_FATAL_ERROR;
    pFileInfo->cb.userData = &desc;
    // A refused request never calls back; waiting for it would never end.
    if (!DVDReadAsyncPrio(pFileInfo, pAddress, length, offset, ReadCallback, kReadPriority))
    {
        pFileInfo->cb.userData = nullptr;
        return DVD_RESULT_FATAL_ERROR;
    }
    while (desc.isReadBlocking == 1)
        WaitForDVDReady();
    pFileInfo->cb.userData = nullptr;
    return static_cast<int>(desc.result);
}

bool WiiDVDReader::IsDriveInTrouble(s32 status)
{
    return status == DVD_STATE_BUSY || status == DVD_STATE_NO_DISK || status == DVD_STATE_WRONG_DISK ||
           status == DVD_STATE_RETRY;
}

void WiiDVDReader::WaitForDVDReady()
{
    s32 status = DVDGetDriveStatus();
    while (IsDriveInTrouble(status))
    {
        bool handled = false;
        {
            // Held through an error screen, so that two threads never draw one at the same time.
            ScopeLock lock(m_ThreadedDisplayLock);
            if (m_ForceThreadedErrorDisplay || Thread::IsMainThread())
            {
                HandleErrors();
                handled = true;
            }
        }
        // Never yield with the lock held: the main thread's per-frame disc check takes it, and a
        // loader that yields holding it, taking it again at once, can keep the main thread out
        // (and so the screen that would end this wait) for as long as the drive is in trouble.
        if (!handled)
            OSYieldThread();
        status = DVDGetDriveStatus();
    }
}

void WiiDVDReader::ForceThreadedErrorDisplay(bool force)
{
    ScopeLock lock(m_ThreadedDisplayLock);
    m_ForceThreadedErrorDisplay = force;
}
