#pragma once
// Stand-in for the console's disc library: files under the disc root (VQ_DISC), paths confined to
// it, a case-insensitive fallback lookup, reads past a file's end zero-filled. Reads complete at
// once on the calling thread; a scripted failure keeps an asynchronous read pending until the
// drive status next reads ready, when the read is retried (as the console's library retries once
// the user has fixed the disc).
#include "Platform/Console/Types.h"

// Drive states (DVDGetDriveStatus).
enum
{
    DVD_STATE_FATAL_ERROR = -1,
    DVD_STATE_END = 0,
    DVD_STATE_BUSY = 1,
    DVD_STATE_WAITING = 2,
    DVD_STATE_COVER_CLOSED = 3,
    DVD_STATE_NO_DISK = 4,
    DVD_STATE_COVER_OPEN = 5,
    DVD_STATE_WRONG_DISK = 6,
    DVD_STATE_MOTOR_STOPPED = 7,
    DVD_STATE_PAUSING = 8,
    DVD_STATE_IGNORED = 9,
    DVD_STATE_CANCELED = 10,
    DVD_STATE_RETRY = 11,
};

// Read results below zero.
enum
{
    DVD_RESULT_FATAL_ERROR = -1,
    DVD_RESULT_IGNORED = -2,
    DVD_RESULT_CANCELED = -3,
};

struct DVDCommandBlock;
struct DVDFileInfo;
typedef void (*DVDCBCallback)(s32 result, DVDCommandBlock* block);
typedef void (*DVDCallback)(s32 result, DVDFileInfo* fileInfo);

struct DVDCommandBlock
{
    s32 state;
    DVDCBCallback callback;
    void* userData;
};

/// An open disc file. The command block comes first, so a callback's record is the file's.
struct DVDFileInfo
{
    DVDCommandBlock cb;
    u32 startAddr;
    u32 length;
    DVDCallback callback;
    s32 hostFd;   // the host file, -1 when closed
    s32 entrynum; // the entry it was opened from
};

/// The entry number of a disc path ('/' or '\\' separated, relative to the disc root; a leading
/// '/' also names the root), or -1 when it does not exist or would leave the root.
s32 DVDConvertPathToEntrynum(const char* path);
BOOL DVDFastOpen(s32 entrynum, DVDFileInfo* fileInfo);
BOOL DVDClose(DVDFileInfo* fileInfo);
/// Blocking read. `addr` must be 32-byte aligned, `length` a multiple of 32 and `offset` a multiple
/// of 4 (a violation fails with DVD_RESULT_FATAL_ERROR). Returns the bytes read; bytes past the
/// file's end read as zero.
s32 DVDReadPrio(DVDFileInfo* fileInfo, void* addr, s32 length, s32 offset, s32 prio);
/// Asynchronous read with the same rules; the callback gets the result. FALSE when refused.
BOOL DVDReadAsyncPrio(DVDFileInfo* fileInfo, void* addr, s32 length, s32 offset, DVDCallback callback, s32 prio);
s32 DVDGetDriveStatus();

/// The disc's id: game code (its fourth letter is the region, 'P' for Europe), maker code.
struct DVDDiskID
{
    char gameName[4];
    char company[2];
    u8 diskNumber;
    u8 gameVersion;
};
/// From VQ_DISC_ID ("RVQE01" by default: a US disc).
DVDDiskID* DVDGetCurrentDiskID();
/// Checks whether the right disc is in. The callback gets 1 when it is, 0 when not. While the
/// drive last read busy the check stays pending until a status read that is not busy; otherwise it
/// ends at once, before this returns. FALSE when a check on `block` is already pending.
BOOL DVDCheckDiskAsync(DVDCommandBlock* block, DVDCBCallback callback);
/// Lets the library show its own fatal-error screen; recorded only on the host.
void DVDSetAutoFatalMessaging(BOOL enable);
BOOL DVDTestGetAutoFatalMessaging();

/// Host only: the folder that stands for the disc (VQ_DISC, "build/disc" by default, or the test
/// root), as given; valid until the root changes.
const char* DVDHostGetRoot();

// Test control.
/// Replaces the disc root (null: back to VQ_DISC).
void DVDTestSetRoot(const char* root);
/// The drive status reads the given states in turn, one per DVDGetDriveStatus call, then ready.
/// Replaces a held state.
void DVDTestSetDriveStatusScript(const s32* states, u32 count);
/// The drive status reads `state` on every call until a script, another state or DVDTestReset
/// replaces it: a drive in trouble that only the test (say, an error screen's hook) can mend.
void DVDTestSetDriveStatus(s32 state);
/// The next `count` reads fail with `result` (asynchronous ones stay pending and are retried).
void DVDTestFailReads(u32 count, s32 result);

struct DVDTestRead
{
    s32 entrynum;
    s32 length;
    s32 offset;
    s32 prio;
    BOOL async;
    s32 result;
};
/// Reads made since the last reset, oldest first (at most the last 256 are kept).
u32 DVDTestGetReadCount();
BOOL DVDTestGetRead(u32 index, DVDTestRead* out);
void DVDTestResetReads();
/// Drops the script, the failures and the read log, and the root override.
void DVDTestReset();
/// Overrides VQ_DISC_ID (null: back to it).
void DVDTestSetDiskID(const char* id);
/// Disc checks started since the last reset, and those still pending.
u32 DVDTestGetCheckCount();
u32 DVDTestGetPendingCheckCount();
