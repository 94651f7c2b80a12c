/*
 * Answers disc checks from the drive state last read through DVDGetDriveStatus, which passes it to
 * DVDCheckOnDriveStatus. A check started while that state is busy is queued under its command
 * block and ends with the first state that is not busy; otherwise its callback runs before the
 * starting call returns. One mutex guards the queue and the state, and is released before
 * callbacks run.
 */
#include "Platform/Console/DVD.h"

#include "Platform/Console/HostSettings.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

void DVDCheckOnDriveStatus(s32 state);
void DVDTestResetChecks();

namespace
{
struct PendingCheck
{
    DVDCommandBlock* block;
    DVDCBCallback callback;
};

std::mutex s_CheckMutex;
s32 s_LastState = DVD_STATE_END;
std::vector<PendingCheck> s_Checks;
u32 s_CheckCount = 0;
bool s_HasTestId = false;
std::string s_TestId;
DVDDiskID s_DiskID;

s32 CheckResult(s32 state)
{
    return state == DVD_STATE_END ? 1 : 0;
}
} // namespace

DVDDiskID* DVDGetCurrentDiskID()
{
    std::lock_guard<std::mutex> guard(s_CheckMutex);
    std::string id = s_HasTestId ? s_TestId : VQHostSetting("VQ_DISC_ID", "RVQE01");
    // A short id is padded with '0' and a long one cut, so both copies below stay in range: "RVQ"
    // gives game "RVQ0" and company "00".
    id.resize(6, '0');
    std::memset(&s_DiskID, 0, sizeof(s_DiskID));
    std::memcpy(s_DiskID.gameName, id.data(), 4);
    std::memcpy(s_DiskID.company, id.data() + 4, 2);
    return &s_DiskID;
}

BOOL DVDCheckDiskAsync(DVDCommandBlock* block, DVDCBCallback callback)
{
    s32 state;
    {
        std::lock_guard<std::mutex> guard(s_CheckMutex);
        if (!block)
            return FALSE;
        for (const PendingCheck& check : s_Checks)
        {
            if (check.block == block)
                return FALSE;
        }
        ++s_CheckCount;
        block->state = DVD_STATE_BUSY;
        if (s_LastState == DVD_STATE_BUSY)
        {
            s_Checks.push_back(PendingCheck{block, callback});
            return TRUE;
        }
        state = s_LastState;
        // Ended before the callback runs, so the callback may start a new check on the same block.
        block->state = DVD_STATE_END;
    }
    if (callback)
        callback(CheckResult(state), block);
    return TRUE;
}

void DVDCheckOnDriveStatus(s32 state)
{
    std::vector<PendingCheck> ended;
    {
        std::lock_guard<std::mutex> guard(s_CheckMutex);
        // Recorded even when busy, as this is what makes later checks wait.
        s_LastState = state;
        if (state == DVD_STATE_BUSY)
            return;
        // Taken out of the queue first, so a callback can start a new check without disturbing the
        // loop below.
        ended.swap(s_Checks);
        for (const PendingCheck& check : ended)
            check.block->state = DVD_STATE_END;
    }
    for (const PendingCheck& check : ended)
    {
        if (check.callback)
            check.callback(CheckResult(state), check.block);
    }
}

void DVDTestSetDiskID(const char* id)
{
    std::lock_guard<std::mutex> guard(s_CheckMutex);
    s_HasTestId = id != nullptr;
    s_TestId = id ? id : "";
}

u32 DVDTestGetCheckCount()
{
    std::lock_guard<std::mutex> guard(s_CheckMutex);
    return s_CheckCount;
}

u32 DVDTestGetPendingCheckCount()
{
    std::lock_guard<std::mutex> guard(s_CheckMutex);
    return static_cast<u32>(s_Checks.size());
}

void DVDTestResetChecks()
{
    std::lock_guard<std::mutex> guard(s_CheckMutex);
    s_LastState = DVD_STATE_END;
    // Pending checks are dropped without a callback.
    s_Checks.clear();
    s_CheckCount = 0;
    s_HasTestId = false;
    s_TestId.clear();
}
