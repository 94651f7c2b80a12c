/*
 * Tests saving and loading from SaveManager down through the NAND streams to an emulated NAND kept
 * in a host directory. A save object writes into its own buffer through an output stream, and
 * closing that stream writes the whole buffer to a file in /tmp and moves it to the home
 * directory. A load reads the file into the buffer and then lets the object parse it. NAND
 * failures are turned into pop-up ids, which RecordingHost collects, and some also record the file
 * as damaged. The tests inject failures and then compare the stored file, /tmp, the pop-ups and
 * that record.
 */
#include "Tools/Engine/Data/SaveManager.h"
#include "Platform/Console/NAND.h"
#include "Tools/Engine/Data/ISerializeable.h"
#include "Tools/Engine/Data/XMLBuilder.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Wii/WiiNandInputStream.h"
#include "Tools/Engine/Wii/WiiNandOutputStream.h"

#include "tests/Support/AssertCapture.h"
#include "tests/Support/TempNand.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
// Stands in for the game around SaveManager: pop-ups are kept in the order shown, and the registry
// is a plain map that a test can fill, empty or switch off.
class RecordingHost : public ISaveManagerHost
{
public:
    void ShowTRCMessage(const char* id) override { m_Popups.push_back(id); }
    bool HasRegistry() override { return m_HasRegistry; }
    const char* GetRegistryString(const char* key) override
    {
        auto it = m_Values.find(key);
        // An unknown key gives null, which the space check reports with an assert; the fixture
        // sets kNoSpaceKey in advance to avoid that. The pointer belongs to the map entry and
        // lasts until that value changes.
        return it == m_Values.end() ? nullptr : it->second.c_str();
    }
    void SetRegistryString(const char* key, const char* value) override { m_Values[key] = value; }

    std::vector<std::string> m_Popups;
    std::map<std::string, std::string> m_Values;
    bool m_HasRegistry = true;
};

// The space check writes the number of missing blocks under this key, in place of the 999 the
// fixture puts there.
const char* const kNoSpaceKey = "GameData\\Shared\\TranslationExceptions\\STR_FE_LOADSAVE_NO_SPACE";

/// A save object whose data is a text written at the front of its buffer.
class TextSave : public ISerializeable
{
public:
    explicit TextSave(unsigned int size) : m_Storage(size + 32, 'z')
    {
        // Moves to the next 32-byte boundary; the 32 spare bytes make room for that. An address 8
        // past a boundary gives (32 - 8) % 32 = 24, and an aligned one gives 32 % 32 = 0. The 'z'
        // filler shows which bytes were never written.
        m_pBuffer = m_Storage.data() + (32 - reinterpret_cast<uintptr_t>(m_Storage.data()) % 32) % 32;
        m_BufferSize = size;
    }
    int SaveData(ISeekableOutputStream* pStream) override
    {
        if (m_FailSave)
            return 0;
        // m_ExtraBytes overstates the length. Use it only to exceed the buffer, where Write
        // refuses the call; an accepted write would read past the end of m_Text.
        return pStream->Write(m_Text.data(), static_cast<int>(m_Text.size() + m_ExtraBytes));
    }
    int LoadData(ISeekableInputStream* pStream) override
    {
        char text[64] = {};
        // Reads as many bytes as m_Text is long, so a loading object needs a text of the expected
        // length; its content is not compared. The zeroed array keeps the result terminated for up
        // to 63 characters.
        int got = pStream->Read(text, m_Text.empty() ? 4 : static_cast<int>(m_Text.size()));
        m_Loaded = text;
        return got > 0;
    }

    std::vector<char> m_Storage;
    std::string m_Text = "good";
    // Stays empty until LoadData runs, so a test can tell a load that was refused earlier from one
    // that reached the object.
    std::string m_Loaded;
    bool m_FailSave = false;
    unsigned int m_ExtraBytes = 0;
};

/// A save object written as a binary XML document, as the game's save objects are.
class DocumentSave : public TextSave
{
public:
    explicit DocumentSave(unsigned int size) : TextSave(size) {}
    int SaveData(ISeekableOutputStream* pStream) override
    {
        XMLBuilder builder;
        void* pRoot = builder.AddTag(nullptr, "SaveGame");
        void* pLevel = builder.AddTag(pRoot, "Level");
        builder.SetTagValue(pLevel, &m_Level, 1);
        return builder.WriteBinaryXML(pStream, ICompression::COMPLEVEL_NORMAL);
    }
    int LoadData(ISeekableInputStream* pStream) override
    {
        XMLBuilder builder;
        if (!builder.LoadFromBXML(pStream))
            return 0;
        void* pLevel = builder.FindFirstChild(builder.GetRootTag(), "Level");
        // A document without a Level tag, or whose value cannot be read, counts as a failed load.
        return pLevel && builder.GetTagValue(pLevel, &m_Level, 1) ? 1 : 0;
    }
    int m_Level = 7;
};

class SaveManagerTest : public AssertCaptureTest
{
protected:
    SaveManagerTest()
    {
        // Pop-ups raised off the main thread wait in a queue, so the test's thread is the main one.
        Thread::SetMainThreadId(Thread::GetCurrentThreadId());
        // The manager is shared by all tests in the process; Init clears what an earlier one left,
        // such as a remembered damaged file.
        SaveManager::Instance().Init();
        SaveManager::Instance().SetHost(&m_Host);
        m_Host.m_Values[kNoSpaceKey] = "999";
    }
    // The manager outlives the fixture, so it must let go of m_Host before that member is
    // destroyed.
    ~SaveManagerTest() override { SaveManager::Instance().SetHost(nullptr); }

    std::vector<char> Home(const char* name) { return TempNand::ReadHost(m_Nand.HomeFile(name)); }
    // Files wait here until they are moved home, so an empty directory means that a save was
    // either committed or cleaned up.
    bool TmpIsEmpty() { return std::filesystem::is_empty(m_Nand.Host("/tmp")); }

    TempNand m_Nand;
    RecordingHost m_Host;
};

TEST_F(SaveManagerTest, OutputStreamCommitsTheWholeBufferThroughTmp)
{
    TextSave save(16384);
    WiiNandOutputStream stream(save.GetBuffer(), save.GetBufferSize());
    ASSERT_EQ(stream.Open("Save.dat"), 1);
    std::vector<char> data(100, 'd');
    // Write returns 1 for success, not the number of bytes. The data sits in the buffer for now,
    // which is why the file does not exist until Close.
    EXPECT_EQ(stream.Write(data.data(), 100), 1);
    EXPECT_EQ(stream.Tell(), 100u);
    EXPECT_FALSE(std::filesystem::exists(m_Nand.HomeFile("Save.dat")));
    stream.Close();
    EXPECT_EQ(stream.GetErrorCode(), 0);
    std::vector<char> file = Home("Save.dat");
    // The file has the size of the buffer, not of the data: 100 bytes of 'd' and then the
    // untouched 'z' filler. Loads depend on this fixed size.
    ASSERT_EQ(file.size(), 16384u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 100), std::string(100, 'd'));
    EXPECT_EQ(file[100], 'z');
    EXPECT_TRUE(TmpIsEmpty());
}

TEST_F(SaveManagerTest, OutputStreamDestroyedWithoutCloseStillCommits)
{
    TextSave save(64);
    {
        WiiNandOutputStream stream(save.GetBuffer(), save.GetBufferSize());
        stream.Open("Dropped.dat");
        stream.Write("abc", 3);
    }
    // The stream went out of scope without Close, and its destructor wrote the full 64 bytes.
    EXPECT_EQ(Home("Dropped.dat").size(), 64u);
}

TEST_F(SaveManagerTest, OutputStreamMisuseAndLongNames)
{
    TextSave save(64);
    WiiNandOutputStream stream(save.GetBuffer(), save.GetBufferSize());
    stream.Write("a", 1);
    ExpectAssert("Nand is not open for writing");
    stream.Open("Misuse.dat");
    stream.Open("Misuse.dat");
    ExpectAssert("Nand is already open for writing");
    std::vector<char> big(65, 'b');
    // One byte too many: nothing is copied and the position stays at 0, but the stream remembers
    // the failure.
    EXPECT_EQ(stream.Write(big.data(), 65), 0);
    ExpectAssert("Data has exceeded the size of the provided buffer!\nRequested Size: 65\nBuffer Size: 64");
    EXPECT_EQ(stream.Tell(), 0u);
    EXPECT_TRUE(stream.HasWriteFailed());
    // 64 - 4 gives position 60. The next seek would reach 65, past the end of the buffer, so it is
    // refused and leaves the position alone.
    EXPECT_EQ(stream.Seek(ISeekableOutputStream::SeekOrigin_End, -4), 1);
    EXPECT_EQ(stream.Tell(), 60u);
    EXPECT_EQ(stream.Seek(ISeekableOutputStream::SeekOrigin_Current, 5), 0);
    EXPECT_EQ(stream.Tell(), 60u);
    // A stream with a refused write commits nothing.
    stream.Close();
    EXPECT_NE(stream.GetErrorCode(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(m_Nand.Host(m_Nand.GetHome())));
    stream.Close();
    ExpectAssert("Nand is not open for closing");

    TextSave odd(40);
    // Breaks both buffer rules at once: 40 is not a multiple of 32, and the start is one byte off
    // its boundary. Both are asserted, yet the stream still commits all 40 bytes.
    WiiNandOutputStream unaligned(odd.GetBuffer() + 1, 40);
    unaligned.Open("Odd.dat");
    ExpectAssert("m_BufferSize is not a multiple of 32!");
    ExpectAssert("m_pBuffer is not 32-byte aligned!");
    unaligned.Close();
    EXPECT_EQ(Home("Odd.dat").size(), 40u);

    WiiNandOutputStream none(nullptr, 64);
    EXPECT_EQ(none.Open("x"), 0);
    ExpectAssert("WiiNandOutputStream - Buffer was not set properly");
}

TEST_F(SaveManagerTest, InputStreamReadsTheFileAndGuardsItsBuffer)
{
    TempNand::WriteHost(m_Nand.HomeFile("In.dat"), std::vector<char>{'a', 'b', 'c', 'd'});
    TextSave save(32);
    WiiNandInputStream stream(save.GetBuffer(), save.GetBufferSize());
    ASSERT_EQ(stream.Open("In.dat"), 1);
    // The length is that of the buffer, not of the four-byte file. The stream accepts a file
    // shorter than its buffer, whereas SaveManager's Load does not.
    EXPECT_EQ(stream.GetLength(), 32);
    char bytes[4];
    EXPECT_EQ(stream.Read(bytes, 4), 4);
    EXPECT_EQ(std::string(bytes, 4), "abcd");
    EXPECT_EQ(stream.Skip(20), 1);
    // The position is 4 + 20 = 24, and 9 more bytes would end at 33 in a buffer of 32. The refused
    // read does not move the position.
    EXPECT_EQ(stream.Read(bytes, 9), 0);
    ExpectAssert("Data has exceeded the size of the provided buffer!\nRequested Size: 33\nBuffer Size: 32");
    EXPECT_EQ(stream.Tell(), 24u);
    EXPECT_EQ(stream.Seek(ISeekableInputStream::SeekOrigin_Start, -1), 0);
    EXPECT_EQ(stream.Tell(), 24u);
    EXPECT_EQ(stream.Seek(ISeekableInputStream::SeekOrigin_Start, 2), 1);
    EXPECT_EQ(stream.Read(bytes, 2), 2);
    EXPECT_EQ(std::string(bytes, 2), "cd");

    EXPECT_EQ(stream.Open("Missing.dat"), 0);
    EXPECT_EQ(stream.GetErrorCode(), NAND_RESULT_NOEXISTS);
    // A file longer than the buffer is refused as a failed authentication, the code also used for
    // a wrong size in SaveManager.
    TempNand::WriteHost(m_Nand.HomeFile("Big.dat"), std::vector<char>(64, 'x'));
    EXPECT_EQ(stream.Open("Big.dat"), 0);
    EXPECT_EQ(stream.GetErrorCode(), NAND_RESULT_AUTHENTICATION);
    // A positive value makes the operation return that many bytes, so this is a short read: 2 of
    // the file's 4 bytes.
    NANDTestFailNext(NANDTestOp_Read, 2);
    EXPECT_EQ(stream.Open("In.dat"), 0);
    EXPECT_EQ(stream.GetErrorCode(), NAND_RESULT_AUTHENTICATION);
    // Three opens have failed by now, but there is one pop-up, and the file remembered is the one
    // that was read short.
    EXPECT_EQ(m_Host.m_Popups, std::vector<std::string>{"NAND_07"});
    EXPECT_STREQ(SaveManager::Instance().GetCorruptFile(), "In.dat");
}

TEST_F(SaveManagerTest, EveryNandResultMapsToItsPopupAndFlag)
{
    struct Case
    {
        long result;
        const char* popup;
        bool remember;
    };
    // Three results mark the file as damaged, and all three show NAND_07. NAND_RESULT_CORRUPT has
    // its own pop-up but does not remember the file. Values that are no known result, the last
    // three, pass through silently.
    const Case cases[] = {
        {NAND_RESULT_OK, nullptr, false},
        {NAND_RESULT_ACCESS, nullptr, false},
        {NAND_RESULT_ALLOC_FAILED, "NAND_11", false},
        {NAND_RESULT_BUSY, "NAND_11", false},
        {NAND_RESULT_CORRUPT, "NAND_08", false},
        {NAND_RESULT_ECC_CRIT, "NAND_07", true},
        {NAND_RESULT_EXISTS, nullptr, false},
        {NAND_RESULT_INVALID, "NAND_07", true},
        {NAND_RESULT_MAXBLOCKS, "NAND_05", false},
        {NAND_RESULT_MAXFD, nullptr, false},
        {NAND_RESULT_MAXFILES, "NAND_06", false},
        {NAND_RESULT_NOEXISTS, nullptr, false},
        {NAND_RESULT_NOTEMPTY, nullptr, false},
        {NAND_RESULT_OPENFD, nullptr, false},
        {NAND_RESULT_AUTHENTICATION, "NAND_07", true},
        {NAND_RESULT_MAXDEPTH, nullptr, false},
        {NAND_RESULT_UNKNOWN, nullptr, false},
        {NAND_RESULT_FATAL_ERROR, nullptr, false},
        {5, nullptr, false},
        {-7, nullptr, false},
        {-200, nullptr, false},
    };
    SaveManager& manager = SaveManager::Instance();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.result);
        // Clears the file remembered by the previous case, which would otherwise satisfy this one.
        manager.Init();
        m_Host.m_Popups.clear();
        // The result comes back unchanged, so a caller can wrap a NAND call in this and still test
        // its outcome.
        EXPECT_EQ(manager.ParseNandResult("Label", c.result, "File.dat"), c.result);
        EXPECT_EQ(m_Host.m_Popups, c.popup ? std::vector<std::string>{c.popup} : std::vector<std::string>{});
        EXPECT_STREQ(manager.GetCorruptFile(), c.remember ? "File.dat" : "");
        // An empty or null name must neither be remembered nor wipe the name recorded above.
        manager.ParseNandResult("Label", c.result, "");
        manager.ParseNandResult("Label", c.result, nullptr);
        EXPECT_STREQ(manager.GetCorruptFile(), c.remember ? "File.dat" : "");
    }
}

TEST_F(SaveManagerTest, SaveAndLoadRoundTrip)
{
    TextSave save(64);
    EXPECT_EQ(SaveManager::Instance().Save("Game.sav", &save), 1);
    EXPECT_EQ(Home("Game.sav").size(), 64u);
    TextSave loaded(64);
    // Sets how many bytes LoadData will read back.
    loaded.m_Text = "good";
    EXPECT_EQ(SaveManager::Instance().Load("Game.sav", &loaded), 1);
    EXPECT_EQ(loaded.m_Loaded, "good");
    EXPECT_TRUE(m_Host.m_Popups.empty());
    EXPECT_TRUE(TmpIsEmpty());

    // Without a path the object loads from whatever its buffer holds.
    TextSave inMemory(64);
    std::memcpy(inMemory.GetBuffer(), "mem!", 4);
    EXPECT_EQ(SaveManager::Instance().Load(nullptr, &inMemory), 1);
    EXPECT_EQ(inMemory.m_Loaded, "mem!");
}

TEST_F(SaveManagerTest, WrongSizeIsRefusedWithNand07AndRemembered)
{
    // Half the expected size. A save always fills its whole buffer, so any other size means that
    // the file is not a valid save.
    TempNand::WriteHost(m_Nand.HomeFile("Game.sav"), std::vector<char>(8192, 'x'));
    TextSave save(16384);
    EXPECT_EQ(SaveManager::Instance().Load("Game.sav", &save), 0);
    EXPECT_EQ(m_Host.m_Popups, std::vector<std::string>{"NAND_07"});
    EXPECT_STREQ(SaveManager::Instance().GetCorruptFile(), "Game.sav");
    // The size is checked first: the buffer still holds its filler, and LoadData was never called.
    EXPECT_EQ(save.GetBuffer()[0], 'z');
    EXPECT_EQ(save.m_Loaded, "");

    SaveManager::Instance().DeleteCorruptFile();
    EXPECT_FALSE(std::filesystem::exists(m_Nand.HomeFile("Game.sav")));
    EXPECT_STREQ(SaveManager::Instance().GetCorruptFile(), "");

    m_Host.m_Popups.clear();
    // The file is gone now. A missing file is the normal state before the first save, so the load
    // fails without a pop-up.
    EXPECT_EQ(SaveManager::Instance().Load("Game.sav", &save), 0);
    EXPECT_TRUE(m_Host.m_Popups.empty());
    EXPECT_EQ(SaveManager::Instance().VerifyFile("Game.sav", 16384), 0);
    EXPECT_EQ(SaveManager::Instance().Delete("Game.sav"), 0);
}

TEST_F(SaveManagerTest, FailingSaveNeverReplacesThePreviousGoodSave)
{
    TextSave save(64);
    save.m_Text = "first";
    ASSERT_EQ(SaveManager::Instance().Save("Game.sav", &save), 1);
    const std::vector<char> good = Home("Game.sav");

    save.m_Text = "second";
    // The object reports failure before writing anything, which must stop the commit.
    save.m_FailSave = true;
    EXPECT_EQ(SaveManager::Instance().Save("Game.sav", &save), 0);
    EXPECT_EQ(Home("Game.sav"), good);

    save.m_FailSave = false;
    // Now Write is asked for 6 + 64 = 70 bytes in a buffer of 64.
    save.m_ExtraBytes = 64;
    EXPECT_EQ(SaveManager::Instance().Save("Game.sav", &save), 0);
    ExpectAssert("Data has exceeded the size of the provided buffer!");
    EXPECT_EQ(Home("Game.sav"), good);

    save.m_ExtraBytes = 0;
    // The NAND operations a save depends on. Each is made to fail once, and each time the old file
    // must survive, /tmp must be emptied and exactly one pop-up must appear.
    const NANDTestOp failing[] = {NANDTestOp_Create, NANDTestOp_Open,       NANDTestOp_Write,
                                  NANDTestOp_Close,  NANDTestOp_GetHomeDir, NANDTestOp_Move};
    for (NANDTestOp op : failing)
    {
        SCOPED_TRACE(op);
        m_Host.m_Popups.clear();
        NANDTestFailNext(op, NAND_RESULT_MAXBLOCKS);
        EXPECT_EQ(SaveManager::Instance().Save("Game.sav", &save), 0);
        EXPECT_EQ(m_Host.m_Popups, std::vector<std::string>{"NAND_05"});
        EXPECT_EQ(Home("Game.sav"), good);
        EXPECT_TRUE(TmpIsEmpty());
    }
    // A flash that fills part-way through the write is out of room, not damaged.
    m_Host.m_Popups.clear();
    // The write stores 10 of the 64 bytes. This must show the same pop-up as a full flash and must
    // not mark the file as damaged.
    NANDTestFailNext(NANDTestOp_Write, 10);
    EXPECT_EQ(SaveManager::Instance().Save("Game.sav", &save), 0);
    EXPECT_EQ(m_Host.m_Popups, std::vector<std::string>{"NAND_05"});
    EXPECT_STREQ(SaveManager::Instance().GetCorruptFile(), "");
    EXPECT_EQ(Home("Game.sav"), good);
    EXPECT_TRUE(TmpIsEmpty());

    // A failed write whose clean-up fails too leaves its temporary file behind: the next save of
    // that name removes it instead of failing on it.
    NANDTestFailNext(NANDTestOp_Write, NAND_RESULT_MAXBLOCKS);
    // Two failures on different operations are armed together: the write fails, and then so does
    // the delete that should remove its temporary file.
    NANDTestFailNext(NANDTestOp_Delete, NAND_RESULT_BUSY);
    EXPECT_EQ(SaveManager::Instance().Save("Game.sav", &save), 0);
    EXPECT_FALSE(TmpIsEmpty());
    EXPECT_EQ(Home("Game.sav"), good);

    EXPECT_EQ(SaveManager::Instance().Save("Game.sav", &save), 1);
    // The buffer now starts with "second", so a changed file proves that this save replaced the
    // old one.
    EXPECT_NE(Home("Game.sav"), good);
}

TEST_F(SaveManagerTest, BinaryXMLSaveRoundTripsAndAFailedWriteKeepsTheOldSave)
{
    DocumentSave save(1024);
    ASSERT_EQ(SaveManager::Instance().Save("Doc.sav", &save), 1);
    DocumentSave loaded(1024);
    // Cleared so that the 7 below can only come from the file.
    loaded.m_Level = 0;
    EXPECT_EQ(SaveManager::Instance().Load("Doc.sav", &loaded), 1);
    EXPECT_EQ(loaded.m_Level, 7);

    // A buffer too small for the document: the writer fails and nothing is committed.
    const std::vector<char> good = Home("Doc.sav");
    // The document does not fit into 32 bytes. The asserts this raises are cleared unread, since
    // the test is about the stored file.
    DocumentSave small(32);
    small.m_Level = 8;
    EXPECT_EQ(SaveManager::Instance().Save("Doc.sav", &small), 0);
    m_Asserts.Clear();
    EXPECT_EQ(Home("Doc.sav"), good);
    EXPECT_TRUE(TmpIsEmpty());
}

// Ends the process as the move begins, when the temporary file has been written but the old save
// not yet replaced. SIGKILL cannot be caught, so no clean-up code runs, much as when power is
// lost.
void KillBeforeMove(NANDTestOp op, const char*)
{
    if (op == NANDTestOp_Move)
        raise(SIGKILL);
}

TEST_F(SaveManagerTest, KilledSaveLeavesThePreviousSaveIntact)
{
    TextSave save(64);
    save.m_Text = "first";
    ASSERT_EQ(SaveManager::Instance().Save("Game.sav", &save), 1);
    const std::vector<char> good = Home("Game.sav");

    // The child works on a copy of this process's memory but on the same host directory, so the
    // parent can inspect the files it leaves. The hook is set in the child alone.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        NANDTestSetHook(KillBeforeMove);
        save.m_Text = "second";
        SaveManager::Instance().Save("Game.sav", &save);
        // Reached only if the kill did not happen; the signal check below then fails. _exit skips
        // destructors, so the child cannot tear down the directory the parent still uses.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(Home("Game.sav"), good);
    // The leftover file shows that the child got as far as writing and was not killed too early.
    EXPECT_FALSE(TmpIsEmpty());

    // The next start throws the half-made file away and saving works again.
    NANDTestSetRoot(m_Nand.GetRoot().c_str());
    // Setting the root again stands for a restart and is what empties /tmp.
    EXPECT_TRUE(TmpIsEmpty());
    TextSave loaded(64);
    loaded.m_Text = "first";
    EXPECT_EQ(SaveManager::Instance().Load("Game.sav", &loaded), 1);
    EXPECT_EQ(loaded.m_Loaded, "first");
    save.m_Text = "third";
    EXPECT_EQ(SaveManager::Instance().Save("Game.sav", &save), 1);
}

TEST_F(SaveManagerTest, SpaceCheckCountsBlocksAndShowsNand02OrNand03)
{
    struct Case
    {
        unsigned long bytes;
        u32 fsBlocks;
        int userBlocks;
    };
    // A user block is 131072 bytes and a file system block is an eighth of that, 16384. Both
    // counts round up, so one byte beyond 131072 needs 9 and 2.
    const Case cases[] = {{1, 1, 1}, {131072, 8, 1}, {131073, 9, 2}};
    SaveManager& manager = SaveManager::Instance();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        m_Host.m_Popups.clear();
        m_Host.m_Values[kNoSpaceKey] = "999";
        // Exactly enough blocks must pass, and one fewer must fail.
        NANDTestSetFreeSpace(c.fsBlocks, 1);
        EXPECT_EQ(manager.CheckAvailableSpace(c.bytes, 1), 1);
        NANDTestSetFreeSpace(c.fsBlocks - 1, 1);
        EXPECT_EQ(manager.CheckAvailableSpace(c.bytes, 1), 0);
        EXPECT_EQ(manager.GetRequiredSize(), c.userBlocks);
        EXPECT_EQ(m_Host.m_Values[kNoSpaceKey], std::to_string(c.userBlocks));
        EXPECT_EQ(m_Host.m_Popups, std::vector<std::string>{"NAND_02"});
    }
    // The first shortage fixes the number shown.
    NANDTestSetFreeSpace(0, 1);
    // 1 << 20 bytes are 8 blocks of 131072, which GetRequiredSize reports. The text keeps the 2
    // from the last case, as it no longer holds the seeded 999.
    EXPECT_EQ(manager.CheckAvailableSpace(1 << 20, 1), 0);
    EXPECT_EQ(manager.GetRequiredSize(), 8);
    EXPECT_EQ(m_Host.m_Values[kNoSpaceKey], "2");

    m_Host.m_Popups.clear();
    NANDTestSetFreeSpace(100, 1);
    // Blocks are plentiful here, but room for one file is less than the two asked for, and that
    // has its own pop-up.
    EXPECT_EQ(manager.CheckAvailableSpace(1, 2), 0);
    EXPECT_EQ(m_Host.m_Popups, std::vector<std::string>{"NAND_03"});

    NANDTestFailNext(NANDTestOp_Check, NAND_RESULT_BUSY);
    // If the query itself fails, the answer is the same as for too little space.
    EXPECT_EQ(manager.CheckAvailableSpace(1, 1), 0);

    NANDTestSetFreeSpace(0, 1);
    // Removes the text entry, so the lookup returns null. The shortage is still reported as 0,
    // with an assert added.
    m_Host.m_Values.clear();
    EXPECT_EQ(manager.CheckAvailableSpace(1, 1), 0);
    ExpectAssert(
        "ERROR: Null registry handle for key GameData\\Shared\\TranslationExceptions\\STR_FE_LOADSAVE_NO_SPACE!");
    m_Host.m_HasRegistry = false;
    EXPECT_EQ(manager.CheckAvailableSpace(1, 1), 0);
    ExpectAssert("ERROR: Null registry instance!");
}

TEST_F(SaveManagerTest, NamesThatDoNotFitAreRefusedNeverCut)
{
    SaveManager& manager = SaveManager::Instance();
    TextSave save(64);
    // Twelve characters is the console's limit; the longer names, cut at either limit, would
    // name "Twelve_Chars" or another file.
    ASSERT_EQ(manager.Save("Twelve_Chars", &save), 1);
    const std::vector<char> kept = Home("Twelve_Chars");
    // Lengths of 13, 34 and 72 characters. The first and last would turn into the existing file's
    // name if cut to 12.
    const std::string names[] = {"Twelve_Chars1", std::string(34, 'n'), "Twelve_Chars" + std::string(60, 'x')};
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        const char* pName = name.c_str();
        TextSave other(64);
        // Differs from the text in the kept file, so writing to it by mistake would change its
        // content.
        other.m_Text = "other";
        WiiNandInputStream input(other.GetBuffer(), other.GetBufferSize());
        WiiNandOutputStream output(other.GetBuffer(), other.GetBufferSize());
        // The calls through which a name can enter. They capture locals of this loop pass by
        // reference, so they must run before the pass ends.
        struct Step
        {
            const char* what;
            std::function<int()> call;
        } steps[] = {
            {"Save", [&] { return manager.Save(pName, &other); }},
            {"Load", [&] { return manager.Load(pName, &other); }},
            {"VerifyFile", [&] { return manager.VerifyFile(pName, 64); }},
            {"Delete", [&] { return manager.Delete(pName); }},
            {"input Open", [&] { return input.Open(pName); }},
            {"output Open", [&] { return output.Open(pName); }},
        };
        for (const Step& step : steps)
        {
            SCOPED_TRACE(step.what);
            m_Host.m_Popups.clear();
            EXPECT_EQ(step.call(), 0);
            EXPECT_EQ(m_Host.m_Popups, std::vector<std::string>{"NAND_07"});
        }
        EXPECT_EQ(input.GetErrorCode(), NAND_RESULT_INVALID);
        EXPECT_EQ(output.GetErrorCode(), NAND_RESULT_INVALID);
        // This result normally records the file it comes with, as the mapping test shows. A
        // refused name is not recorded.
        EXPECT_STREQ(manager.GetCorruptFile(), "") << "no file of that name to delete";
    }
    EXPECT_EQ(Home("Twelve_Chars"), kept);
    // Counts the entries in the home directory: the one good save and nothing created under a
    // shortened name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_Nand.Host(m_Nand.GetHome())),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_TRUE(TmpIsEmpty());

    m_Host.m_Popups.clear();
    // Having no name at all is refused quietly, unlike a name that is too long. Load differs here,
    // as it accepts null and parses the buffer.
    EXPECT_EQ(manager.Save(nullptr, &save), 0);
    EXPECT_EQ(manager.Save("", &save), 0);
    EXPECT_TRUE(m_Host.m_Popups.empty());
}
} // namespace

TEST_F(SaveManagerTest, LastResultTellsAMissingFileFromADamagedOne)
{
    SaveManager& manager = SaveManager::Instance();
    TextSave save(64);
    // `arrange` puts the file in place and arms any failure just before the load, and `result` is
    // the code the manager must then report.
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        long result;
    };
    const Case cases[] = {
        {"missing", [] {}, NAND_RESULT_NOEXISTS},
        {"wrong size", [&] { TempNand::WriteHost(m_Nand.HomeFile("Last.dat"), std::vector<char>(32, 'x')); },
         NAND_RESULT_AUTHENTICATION},
        {"unreadable",
         [&]
         {
             TempNand::WriteHost(m_Nand.HomeFile("Last.dat"), std::vector<char>(64, 'x'));
             NANDTestFailNext(NANDTestOp_Read, NAND_RESULT_ECC_CRIT);
         },
         NAND_RESULT_ECC_CRIT},
        {"good", [&] { TempNand::WriteHost(m_Nand.HomeFile("Last.dat"), std::vector<char>(64, 'x')); },
         NAND_RESULT_OK},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts without the file; the first one depends on that. Removing a file that
        // does not exist is no error.
        std::filesystem::remove(m_Nand.HomeFile("Last.dat"));
        c.arrange();
        manager.Load("Last.dat", &save);
        EXPECT_EQ(manager.GetLastResult(), c.result);
    }
    // Each save and load starts from a clean result; one that never reaches NAND keeps it.
    EXPECT_EQ(manager.Load(nullptr, &save), 1);
    EXPECT_EQ(manager.GetLastResult(), NAND_RESULT_OK);
}

TEST_F(SaveManagerTest, ACommittedSaveForgetsItsDamagedFile)
{
    SaveManager& manager = SaveManager::Instance();
    // 32 bytes where 64 are expected, so the load below refuses the file and remembers it.
    TempNand::WriteHost(m_Nand.HomeFile("Game.sav"), std::vector<char>(32, 'x'));
    TextSave save(64);
    EXPECT_EQ(manager.Load("Game.sav", &save), 0);
    ASSERT_STREQ(manager.GetCorruptFile(), "Game.sav");

    // A save of another name, or one that fails, keeps the damaged file remembered.
    EXPECT_EQ(manager.Save("Other.sav", &save), 1);
    save.m_FailSave = true;
    EXPECT_EQ(manager.Save("Game.sav", &save), 0);
    EXPECT_STREQ(manager.GetCorruptFile(), "Game.sav");

    save.m_FailSave = false;
    EXPECT_EQ(manager.Save("Game.sav", &save), 1);
    // This form copies the name into the caller's buffer instead of returning the manager's own
    // string.
    char name[64];
    EXPECT_STREQ(manager.GetCorruptFile(name, sizeof(name)), "");
    // The late answer to the damaged-data pop-up finds nothing to delete.
    manager.DeleteCorruptFile();
    EXPECT_EQ(Home("Game.sav").size(), 64u);
}

/// Raises pop-ups and loads a missing file as the player-content store's loader thread does.
class PopupThread : public Thread
{
public:
    explicit PopupThread(std::vector<const char*> ids) : m_Ids(std::move(ids)) {}
    // Stops the thread while m_Ids still exists, since OnThreadRun reads it.
    ~PopupThread() override { Shutdown(true); }
    // Starts at a value the missing-file load does not produce, so the test can see that the
    // thread got there.
    long m_LastResult = 1;

protected:
    void OnThreadRun() override
    {
        SaveManager& manager = SaveManager::Instance();
        for (const char* id : m_Ids)
            manager.PostTRCMessage(id);
        TextSave save(64);
        manager.Load("Absent.dat", &save);
        // Read on this thread, because the manager keeps the last result for each thread
        // separately.
        m_LastResult = manager.GetLastResult();
    }

private:
    std::vector<const char*> m_Ids;
};

TEST_F(SaveManagerTest, ThreadedPopupsRaisedOffTheMainThreadWaitForIt)
{
    SaveManager& manager = SaveManager::Instance();
    std::vector<const char*> ids = {"NAND_08", "NAND_11", "NAND_08"};
    // Alternates two ids, starting with NAND_06 at i = 0. However long this run is, it fills just
    // two slots after NAND_08 and NAND_11.
    for (int i = 0; i < SaveManager::MAX_QUEUED_TRC_MESSAGES + 2; ++i)
        ids.push_back(i % 2 ? "NAND_05" : "NAND_06");
    // One id per queue slot would overflow; repeats of one id are queued once.
    for (int i = 0; i < SaveManager::MAX_QUEUED_TRC_MESSAGES; ++i)
    {
        // Static because the id list holds plain pointers to these texts, which must stay valid
        // while the thread posts them.
        static char s_Ids[SaveManager::MAX_QUEUED_TRC_MESSAGES][16];
        std::snprintf(s_Ids[i], sizeof(s_Ids[i]), "ID_%02d", i);
        ids.push_back(s_Ids[i]);
    }
    {
        PopupThread thread(ids);
        thread.Start(0);
        // Waits for the thread to finish before its result and the queue are examined.
        thread.Shutdown(true);
        EXPECT_EQ(thread.m_LastResult, NAND_RESULT_NOEXISTS);
    }
    EXPECT_TRUE(m_Host.m_Popups.empty()) << "nothing shown off the main thread";
    // Four distinct ids plus one for each slot are four too many. The queue stays at its limit and
    // the latest ones are dropped.
    EXPECT_EQ(manager.GetNumQueuedTRCMessages(), SaveManager::MAX_QUEUED_TRC_MESSAGES);
    // The other thread's load leaves this thread's last result alone.
    EXPECT_EQ(manager.GetLastResult(), NAND_RESULT_OK);

    manager.ShowQueuedTRCMessages();
    ASSERT_EQ(m_Host.m_Popups.size(), static_cast<size_t>(SaveManager::MAX_QUEUED_TRC_MESSAGES));
    // The queue is shown in the order of posting, with a repeated id at the place of its first
    // appearance.
    EXPECT_EQ(m_Host.m_Popups[0], "NAND_08");
    EXPECT_EQ(m_Host.m_Popups[1], "NAND_11");
    EXPECT_EQ(m_Host.m_Popups[2], "NAND_06");
    EXPECT_EQ(m_Host.m_Popups[3], "NAND_05");
    EXPECT_EQ(m_Host.m_Popups[4], "ID_00");
    EXPECT_EQ(manager.GetNumQueuedTRCMessages(), 0);

    // On the main thread a pop-up is shown at once.
    m_Host.m_Popups.clear();
    manager.PostTRCMessage("NAND_02");
    EXPECT_EQ(m_Host.m_Popups, std::vector<std::string>{"NAND_02"});
}
