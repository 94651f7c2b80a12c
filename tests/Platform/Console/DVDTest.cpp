/*
 * Checks the disc interface against a temporary folder that stands in for the disc. Files are
 * added to a TempDisc, found by path as entry numbers, opened and read, while test hooks make
 * reads fail or set the drive's state. Time passes only through DVDGetDriveStatus: each call takes
 * the next scripted state, and a failed read or a waiting disc check moves on during such a call.
 * The number and order of those calls is therefore part of what the asynchronous tests verify.
 */
#include "Platform/Console/DVD.h"

#include "tests/Support/TempDisc.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Read buffers must start on a 32-byte boundary, which a plain byte array on the stack would not
// guarantee.
struct alignas(32) Block
{
    unsigned char bytes[256];
};

TEST(DVDTest, PathsStayInsideTheRoot)
{
    TempDisc disc;
    disc.AddFile("Database/Engine.wii.database", {1, 2, 3});
    // This file really exists beside the root, so the lookups below fail because of their path and
    // not because nothing is there.
    disc.AddFile("../outside.bin", {1});

    struct Case
    {
        const char* path;
        bool found;
    };
    // Either slash, a leading slash, "." and empty segments, and any letter case are accepted. A
    // ".." segment is refused even when the path would end up back inside the root.
    const Case cases[] = {
        {"Database/Engine.wii.database", true},
        {"Database\\Engine.wii.database", true},
        {"/Database/Engine.wii.database", true},
        {"./Database//Engine.wii.database", true},
        {"database/ENGINE.WII.DATABASE", true},
        {"Database/Missing", false},
        {"../outside.bin", false},
        {"Database/../../outside.bin", false},
        {"Database/../Database/Engine.wii.database", false},
        {"", true}, // the root folder itself
        {"Database", true},
        {nullptr, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        // Zero is a valid entry number; only a negative one means not found.
        EXPECT_EQ(DVDConvertPathToEntrynum(c.path) >= 0, c.found);
    }
    EXPECT_EQ(DVDConvertPathToEntrynum("Database/Engine.wii.database"),
              DVDConvertPathToEntrynum("DATABASE\\engine.wii.database"));
}

TEST(DVDTest, ReadsPastTheEndAreZeroFilled)
{
    TempDisc disc;
    std::vector<unsigned char> bytes = TempDisc::Pattern(40);
    disc.AddFile("f.bin", bytes);
    DVDFileInfo info;
    ASSERT_TRUE(DVDFastOpen(DVDConvertPathToEntrynum("f.bin"), &info));
    EXPECT_EQ(info.length, 40u);

    Block block;
    // The 0xAA fill proves that the zeros checked below were written by the read.
    std::memset(block.bytes, 0xAA, sizeof(block.bytes));
    // Of the 64 bytes asked for at offset 32, the 40-byte file supplies 8 and the other 56 are
    // zeroed. The result is the requested length, not the 8 bytes available.
    EXPECT_EQ(DVDReadPrio(&info, block.bytes, 64, 32, 2), 64);
    EXPECT_EQ(0, std::memcmp(block.bytes, &bytes[32], 8));
    for (int i = 8; i < 64; ++i)
        EXPECT_EQ(block.bytes[i], 0) << i;
    EXPECT_TRUE(DVDClose(&info));
}

TEST(DVDTest, MisalignedRequestsFail)
{
    TempDisc disc;
    disc.AddFile("f.bin", TempDisc::Pattern(256));
    DVDFileInfo info;
    ASSERT_TRUE(DVDFastOpen(DVDConvertPathToEntrynum("f.bin"), &info));
    Block block;
    // Address and length must be multiples of 32, the offset only of 4: offset 2 fails, while
    // offset 4 succeeds below.
    EXPECT_EQ(DVDReadPrio(&info, block.bytes + 1, 32, 0, 2), DVD_RESULT_FATAL_ERROR);
    EXPECT_EQ(DVDReadPrio(&info, block.bytes, 31, 0, 2), DVD_RESULT_FATAL_ERROR);
    EXPECT_EQ(DVDReadPrio(&info, block.bytes, 32, 2, 2), DVD_RESULT_FATAL_ERROR);
    EXPECT_FALSE(DVDReadAsyncPrio(&info, block.bytes, 32, 2, nullptr, 2));
    EXPECT_EQ(DVDReadPrio(&info, block.bytes, 32, 4, 2), 32);
    DVDClose(&info);
}

struct AsyncResult
{
    int calls = 0;
    s32 last = 0;
};
// The callback receives only a result and the file info, so its record has to be global. Tests
// assign a fresh AsyncResult before reading.
AsyncResult g_Async;

void RecordResult(s32 result, DVDFileInfo*)
{
    ++g_Async.calls;
    g_Async.last = result;
}

TEST(DVDTest, FailedAsyncReadIsRetriedOnceTheDriveIsReady)
{
    TempDisc disc;
    std::vector<unsigned char> bytes = TempDisc::Pattern(64);
    disc.AddFile("f.bin", bytes);
    DVDFileInfo info;
    ASSERT_TRUE(DVDFastOpen(DVDConvertPathToEntrynum("f.bin"), &info));
    const s32 script[] = {DVD_STATE_NO_DISK, DVD_STATE_BUSY};
    DVDTestSetDriveStatusScript(script, 2);
    DVDTestFailReads(1, DVD_RESULT_FATAL_ERROR);

    Block block;
    g_Async = AsyncResult();
    // The request is accepted even though the read fails. The failure reaches the callback before
    // this call returns, which is why one call is already counted.
    EXPECT_TRUE(DVDReadAsyncPrio(&info, block.bytes, 64, 0, RecordResult, 2));
    EXPECT_EQ(g_Async.calls, 1);
    EXPECT_LT(g_Async.last, 0);
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_NO_DISK);
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_BUSY);
    EXPECT_EQ(g_Async.calls, 1);
    // The script is used up, so the drive reports ready and the same call runs the read again. The
    // callback fires a second time, now with all 64 bytes.
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_END);
    EXPECT_EQ(g_Async.calls, 2);
    EXPECT_EQ(g_Async.last, 64);
    EXPECT_EQ(0, std::memcmp(block.bytes, bytes.data(), 64));
    EXPECT_EQ(DVDTestGetReadCount(), 2u);
    DVDClose(&info);
}

TEST(DVDTest, AHeldDriveStateLastsUntilAScriptReplacesIt)
{
    TempDisc disc;
    disc.AddFile("f.bin", TempDisc::Pattern(64));
    DVDFileInfo info;
    ASSERT_TRUE(DVDFastOpen(DVDConvertPathToEntrynum("f.bin"), &info));
    // Unlike a scripted state, a held one is not used up by being queried.
    DVDTestSetDriveStatus(DVD_STATE_NO_DISK);
    DVDTestFailReads(1, DVD_RESULT_FATAL_ERROR);
    Block block;
    g_Async = AsyncResult();
    EXPECT_TRUE(DVDReadAsyncPrio(&info, block.bytes, 64, 0, RecordResult, 2));
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(DVDGetDriveStatus(), DVD_STATE_NO_DISK);
    EXPECT_EQ(g_Async.calls, 1) << "no retry while the disc is out";

    const s32 script[] = {DVD_STATE_BUSY};
    DVDTestSetDriveStatusScript(script, 1);
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_BUSY);
    // The one scripted state has been consumed, so this call finds the drive ready and performs
    // the retry.
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_END);
    EXPECT_EQ(g_Async.last, 64);

    DVDTestSetDriveStatus(DVD_STATE_WRONG_DISK);
    DVDTestReset();
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_END);
    DVDClose(&info);
}

// Starts at -1, which differs from both results expected here, 1 and 0, so it shows that no
// callback has run.
s32 s_CheckResult = -1;

TEST(DVDTest, DiscChecksWaitWhileTheDriveIsBusy)
{
    TempDisc disc;
    DVDCommandBlock block = {};
    auto onCheck = [](s32 result, DVDCommandBlock*) { s_CheckResult = result; };
    ASSERT_TRUE(DVDCheckDiskAsync(&block, onCheck));
    EXPECT_EQ(s_CheckResult, 1);

    const s32 script[] = {DVD_STATE_BUSY, DVD_STATE_BUSY, DVD_STATE_NO_DISK};
    DVDTestSetDriveStatusScript(script, 3);
    // Consumes the first BUSY, so the next check starts with a busy drive and has to wait.
    DVDGetDriveStatus();
    s_CheckResult = -1;
    ASSERT_TRUE(DVDCheckDiskAsync(&block, onCheck));
    // A block whose check is still pending cannot be queued again. The refused request is not
    // counted, so the total below is 2.
    EXPECT_FALSE(DVDCheckDiskAsync(&block, onCheck));
    DVDGetDriveStatus();
    EXPECT_EQ(s_CheckResult, -1);
    EXPECT_EQ(DVDTestGetPendingCheckCount(), 1u);
    // NO_DISK ends the wait, and the check completes with 0, where the ready drive gave 1.
    DVDGetDriveStatus();
    EXPECT_EQ(s_CheckResult, 0);
    EXPECT_EQ(DVDTestGetPendingCheckCount(), 0u);
    EXPECT_EQ(DVDTestGetCheckCount(), 2u);
}

TEST(DVDTest, DiskIdComesFromTheHostSetting)
{
    // No TempDisc is used here, so the test resets the drive itself, before and after.
    DVDTestReset();
    DVDDiskID* pId = DVDGetCurrentDiskID();
    EXPECT_EQ(std::memcmp(pId->gameName, "RVQE", 4), 0);
    DVDTestSetDiskID("RVQP01");
    EXPECT_EQ(DVDGetCurrentDiskID()->gameName[3], 'P');
    EXPECT_EQ(std::memcmp(DVDGetCurrentDiskID()->company, "01", 2), 0);
    DVDTestReset();
}
} // namespace
