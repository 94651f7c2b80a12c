/*
 * Runs the NAND file calls on the host tree that TempNand provides and checks both their result
 * codes and what is left on the host's disk. Each test makes its TempNand first, then names files
 * in two ways: as console paths given to the NAND calls, or through Host and HomeFile to see the
 * same file from outside. Files are made under /tmp and moved into the home directory. The last
 * test arms faults and space limits that the calls after them use up, so the order of its lines
 * matters.
 */
#include "Platform/Console/NAND.h"

#include "tests/Support/TempNand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
TEST(NANDTest, StartEmptiesTmpAndMakesTheHomeDirectory)
{
    TempNand nand;
    TempNand::WriteHost(nand.Host("/tmp/Stale.dat"), {'x'});
    TempNand::WriteHost(nand.HomeFile("Kept.dat"), {'k'});
    // Both files exist before the root is set here, so this call is what has to clear /tmp and
    // leave the home directory alone.
    NANDTestSetRoot(nand.GetRoot().c_str());
    EXPECT_FALSE(std::filesystem::exists(nand.Host("/tmp/Stale.dat")));
    EXPECT_TRUE(std::filesystem::exists(nand.HomeFile("Kept.dat")));
    // rfind from position 0 can match only at the start, so a result of 0 means the home path
    // begins with this prefix.
    EXPECT_EQ(nand.GetHome().rfind("/title/00010000/", 0), 0u);
}

TEST(NANDTest, NamesOutsideTheHomeAndTmpDirectoriesAreRefused)
{
    TempNand nand;
    const std::string home = nand.GetHome();
    // Accepted paths name one file directly under /tmp or the home directory. The list covers dot
    // segments, nested directories, an empty file name, the bare home directory, a backslash, a
    // relative path, and /tmpx, which begins like /tmp but is another directory.
    const std::string refused[] = {"/tmp/../escape",
                                   "/tmp/a/b",
                                   "/tmp/",
                                   "/tmp/..",
                                   "/tmp/.",
                                   "/etc/passwd",
                                   "relative.dat",
                                   home,
                                   home + "/../x.dat",
                                   home + "/sub/x.dat",
                                   home + "/a\\b",
                                   "/title/x.dat",
                                   "/tmpx/a.dat",
                                   ""};
    for (const std::string& path : refused)
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(NANDCreate(path.c_str(), NAND_PERM_OWNER_READ | NAND_PERM_OWNER_WRITE, 0), NAND_RESULT_ACCESS);
        NANDFileInfo info;
        EXPECT_EQ(NANDOpen(path.c_str(), &info, NAND_ACCESS_READ), NAND_RESULT_ACCESS);
        EXPECT_EQ(NANDDelete(path.c_str()), NAND_RESULT_ACCESS);
        // Only the source is bad here, as home is a valid destination. The two moves after the
        // loop pair a good source with a bad destination.
        EXPECT_EQ(NANDMove(path.c_str(), home.c_str()), NAND_RESULT_ACCESS);
    }
    EXPECT_EQ(NANDCreate(nullptr, 0x30, 0), NAND_RESULT_ACCESS);
    ASSERT_EQ(NANDCreate("/tmp/a.dat", 0x30, 0), NAND_RESULT_OK);
    EXPECT_EQ(NANDMove("/tmp/a.dat", "/etc"), NAND_RESULT_ACCESS);
    EXPECT_EQ(NANDMove("/tmp/a.dat", (home + "/..").c_str()), NAND_RESULT_ACCESS);
    // Following the dots in /tmp/../escape would lead to this host path, so its absence shows that
    // no file was made behind the refusal.
    EXPECT_FALSE(std::filesystem::exists(nand.GetRoot() + "/escape"));
}

TEST(NANDTest, NamesAndPathsLongerThanTheConsoleTakesAreInvalid)
{
    TempNand nand;
    const std::string home = nand.GetHome();
    // These lie in permitted directories, so the failure is INVALID and not ACCESS. Names of 14,
    // 40 and 70 characters are refused, while the 12-character name after the loop passes.
    const std::string invalid[] = {"/tmp/Thirteen_Chars", home + "/Thirteen_Chars", "/tmp/" + std::string(70, 'n'),
                                   home + "/" + std::string(40, 'n')};
    for (const std::string& path : invalid)
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(NANDCreate(path.c_str(), NAND_PERM_OWNER_READ | NAND_PERM_OWNER_WRITE, 0), NAND_RESULT_INVALID);
        NANDFileInfo info;
        EXPECT_EQ(NANDOpen(path.c_str(), &info, NAND_ACCESS_READ), NAND_RESULT_INVALID);
        EXPECT_EQ(NANDDelete(path.c_str()), NAND_RESULT_INVALID);
        EXPECT_EQ(NANDMove(path.c_str(), home.c_str()), NAND_RESULT_INVALID);
    }
    EXPECT_EQ(NANDCreate("/tmp/Twelve_Chars", 0x30, 0), NAND_RESULT_OK);
    EXPECT_EQ(NANDMove("/tmp/Twelve_Chars", home.c_str()), NAND_RESULT_OK);
}

TEST(NANDTest, FilesCreateWriteReadAndMoveReplacingAtomically)
{
    TempNand nand;
    const std::string home = nand.GetHome();
    // The old save has 3 bytes, so reading a length of 5 after the move proves that it was
    // replaced, not kept or appended to.
    TempNand::WriteHost(nand.HomeFile("Save.dat"), {'o', 'l', 'd'});
    ASSERT_EQ(NANDCreate("/tmp/Save.dat", 0x3D, 0), NAND_RESULT_OK);
    EXPECT_EQ(NANDCreate("/tmp/Save.dat", 0x3D, 0), NAND_RESULT_EXISTS);
    NANDFileInfo info;
    ASSERT_EQ(NANDOpen("/tmp/Save.dat", &info, NAND_ACCESS_WRITE), NAND_RESULT_OK);
    EXPECT_EQ(NANDWrite(&info, "newer", 5), 5);
    EXPECT_EQ(NANDClose(&info), NAND_RESULT_OK);
    // The destination is a directory: the file keeps its own name and so lands on the existing
    // Save.dat.
    ASSERT_EQ(NANDMove("/tmp/Save.dat", home.c_str()), NAND_RESULT_OK);
    EXPECT_FALSE(std::filesystem::exists(nand.Host("/tmp/Save.dat")));

    std::string path = home + "/Save.dat";
    ASSERT_EQ(NANDOpen(path.c_str(), &info, NAND_ACCESS_READ), NAND_RESULT_OK);
    u32 length = 0;
    EXPECT_EQ(NANDGetLength(&info, &length), NAND_RESULT_OK);
    EXPECT_EQ(length, 5u);
    char bytes[8] = {};
    // Asking for 8 bytes of a 5-byte file returns the short count 5. The zeros left in the buffer
    // end the string for the next check.
    EXPECT_EQ(NANDRead(&info, bytes, 8), 5);
    EXPECT_STREQ(bytes, "newer");
    EXPECT_EQ(NANDWrite(&info, "x", 1), NAND_RESULT_INVALID);
    EXPECT_EQ(NANDClose(&info), NAND_RESULT_OK);

    EXPECT_EQ(NANDOpen((home + "/Missing.dat").c_str(), &info, NAND_ACCESS_READ), NAND_RESULT_NOEXISTS);
    EXPECT_EQ(NANDDelete(path.c_str()), NAND_RESULT_OK);
    EXPECT_EQ(NANDDelete(path.c_str()), NAND_RESULT_NOEXISTS);
}

TEST(NANDTest, FaultsAndSpaceBudgets)
{
    TempNand nand;
    // The non-zero start value shows that the check writes an answer even when there is room.
    u32 answer = 0xFFFFFFFF;
    EXPECT_EQ(NANDCheck(100, 10, &answer), NAND_RESULT_OK);
    EXPECT_EQ(answer, 0u);
    NANDTestSetFreeSpace(8, 2);
    EXPECT_EQ(NANDCheck(8, 2, &answer), NAND_RESULT_OK);
    EXPECT_EQ(answer, 0u);
    // 9 and 3 are each one over the limits of 8 and 2. The call itself still succeeds; the
    // shortage is told by one answer bit for each limit.
    EXPECT_EQ(NANDCheck(9, 3, &answer), NAND_RESULT_OK);
    EXPECT_EQ(answer, u32(NAND_CHECK_SYS_INSSPACE | NAND_CHECK_SYS_INSINODE));

    // The fault hits a single call: the next check is busy and the one after it works again.
    NANDTestFailNext(NANDTestOp_Check, NAND_RESULT_BUSY);
    EXPECT_EQ(NANDCheck(1, 1, &answer), NAND_RESULT_BUSY);
    EXPECT_EQ(NANDCheck(1, 1, &answer), NAND_RESULT_OK);

    ASSERT_EQ(NANDCreate("/tmp/f.dat", 0x30, 0), NAND_RESULT_OK);
    NANDFileInfo info;
    ASSERT_EQ(NANDOpen("/tmp/f.dat", &info, NAND_ACCESS_RW), NAND_RESULT_OK);
    // The value becomes the call's result, so 2 gives a short write whose two bytes do reach the
    // file.
    NANDTestFailNext(NANDTestOp_Write, 2);
    EXPECT_EQ(NANDWrite(&info, "abcd", 4), 2);
    // With 3 bytes left, the 4-byte write is refused whole and spends nothing, the 3-byte write
    // uses up the budget, and one more byte fails.
    NANDTestSetWriteBudget(3);
    EXPECT_EQ(NANDWrite(&info, "abcd", 4), NAND_RESULT_MAXBLOCKS);
    EXPECT_EQ(NANDWrite(&info, "abc", 3), 3);
    EXPECT_EQ(NANDWrite(&info, "a", 1), NAND_RESULT_MAXBLOCKS);
    EXPECT_EQ(NANDClose(&info), NAND_RESULT_OK);
    // 2 bytes from the short write and 3 from the budget make 5; the refused writes added nothing.
    EXPECT_EQ(TempNand::ReadHost(nand.Host("/tmp/f.dat")).size(), 5u);
}
} // namespace
