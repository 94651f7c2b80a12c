/*
 * Checks how the memory and bounded streams move their cursors, how many bytes they transfer and
 * which assert they raise when a request runs out of range. Execution continues past an assert
 * here, so a test can inspect the state left behind and then match the captured text with
 * ExpectAssert. The bounded streams drive the cursor of a base stream along with their own, so
 * their tests compare both positions.
 */
#include "Tools/Engine/Data/BoundedInputStream.h"
#include "Tools/Engine/Data/BoundedOutputStream.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Data/MemoryOutputStream.h"

#include "tests/Support/AssertCapture.h"

#include <cstring>
#include <vector>

namespace
{
typedef ISeekableInputStream::SeekOrigin InOrigin;

// Byte i holds the value i, so a byte read back tells which offset it came from. Where char is
// signed, values above 127 wrap, so comparisons against them need the same cast.
std::vector<char> Bytes(int count)
{
    std::vector<char> bytes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>(i);
    return bytes;
}

class MemoryStreamTest : public AssertCaptureTest
{
};

TEST_F(MemoryStreamTest, ReadsUntilTheEnd)
{
    std::vector<char> data = Bytes(10);
    MemoryInputStream stream;
    stream.Initialize(data.data(), 10);
    char out[16] = {};
    EXPECT_EQ(stream.Read(out, 4), 4);
    // 10 - 4 = 6 bytes are left, so the request for 10 is cut to 6 and the count really copied is
    // returned.
    EXPECT_EQ(stream.Read(out + 4, 10), 6);
    EXPECT_EQ(stream.GetLastNumBytesRead(), 6);
    EXPECT_EQ(stream.Read(out, 1), 0);
    EXPECT_EQ(stream.Tell(), 10u);
    EXPECT_EQ(0, std::memcmp(out, data.data(), 10));
    EXPECT_EQ(stream.Read(out, -5), 0);
}

// Both 0 and the length are valid positions. A seek outside them returns 0 yet still moves the
// cursor, to the nearer end: from 4, a step of 7 would give 11 and stops at 10. An unknown origin
// leaves the cursor where it was.
TEST_F(MemoryStreamTest, SeekRangesIncludeBothEnds)
{
    struct Case
    {
        InOrigin origin;
        int start;
        int numBytes;
        int result;
        unsigned int tell;
        const char* assertText;
    };
    // Offsets from the end are added to the length, so -10 reaches the start and 1 is already out
    // of range.
    const Case cases[] = {
        {ISeekableInputStream::SeekOrigin_End, 0, 0, 1, 10, nullptr},
        {ISeekableInputStream::SeekOrigin_End, 0, -10, 1, 0, nullptr},
        {ISeekableInputStream::SeekOrigin_End, 0, 1, 0, 10, "Seeking out of range."},
        {ISeekableInputStream::SeekOrigin_End, 0, -11, 0, 0, "Seeking out of range."},
        {ISeekableInputStream::SeekOrigin_Start, 0, 10, 1, 10, nullptr},
        {ISeekableInputStream::SeekOrigin_Start, 0, 11, 0, 10, "Seeking out of range."},
        {ISeekableInputStream::SeekOrigin_Start, 5, -1, 0, 0, "Seeking out of range."},
        {ISeekableInputStream::SeekOrigin_Current, 4, -4, 1, 0, nullptr},
        {ISeekableInputStream::SeekOrigin_Current, 4, 7, 0, 10, "Seeking out of range."},
        {static_cast<InOrigin>(3), 4, 0, 0, 4, "Unknown SeekOrigin."},
    };
    std::vector<char> data = Bytes(10);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "origin " << c.origin << " from " << c.start << " by " << c.numBytes);
        MemoryInputStream stream;
        stream.Initialize(data.data(), 10);
        stream.Seek(ISeekableInputStream::SeekOrigin_Start, c.start);
        EXPECT_EQ(stream.Seek(c.origin, c.numBytes), c.result);
        EXPECT_EQ(stream.Tell(), c.tell);
        // Rows without a text go straight to ExpectNoAssert, so a valid seek that asserts fails
        // the row too.
        if (c.assertText)
            ExpectAssert(c.assertText);
        ExpectNoAssert();
        // Continued past the assert, a read stays inside the block.
        char out[16];
        EXPECT_EQ(stream.Read(out, 16), static_cast<int>(10 - stream.Tell()));
    }
}

TEST_F(MemoryStreamTest, CloseFreesOnlyWhatTheStreamOwns)
{
    std::vector<char> data = Bytes(8);
    MemoryInputStream stream;
    // Passing a pointer lends the stream the caller's block, while passing just a size makes it
    // provide its own. Close has to tell the two apart, and the vector must come through it
    // unchanged.
    stream.Initialize(data.data(), 8);
    stream.Close();
    EXPECT_EQ(data, Bytes(8));
    EXPECT_EQ(stream.GetLength(), 0);

    stream.Initialize(16);
    char* pBlock = nullptr;
    int length = 0;
    // Lock hands out the block's address and length so that it can be filled directly; reading has
    // to wait for Unlock.
    EXPECT_EQ(stream.Lock(&pBlock, &length), 1);
    ASSERT_NE(pBlock, nullptr);
    EXPECT_EQ(length, 16);
    std::memset(pBlock, 0x5A, 16);
    stream.Unlock();
    char out[16];
    EXPECT_EQ(stream.Read(out, 16), 16);
    EXPECT_EQ(out[15], 0x5A);
    stream.Close();

    stream.Initialize(data.data(), 8);
    EXPECT_EQ(stream.Read(out, 16), 8);
    // The same stream was reused above because Close came first; without it a second Initialize is
    // refused.
    stream.Initialize(data.data(), 8);
    ExpectAssert("Already initialized, must close before calling Initialize() again.");
    stream.Close();
    stream.Initialize(0);
    ExpectAssert("Cannot initialize to 0.");
}

TEST_F(MemoryStreamTest, LockedStreamAssertsOnEveryOperation)
{
    std::vector<char> data = Bytes(8);
    MemoryInputStream stream;
    stream.Initialize(data.data(), 8);
    char* pBlock;
    int length;
    stream.Lock(&pBlock, &length);
    stream.Lock(&pBlock, &length);
    ExpectAssert("Data is already locked.");
    char out[4];
    stream.Read(out, 4);
    ExpectAssert("Data is locked.");
    stream.Skip(1);
    ExpectAssert("Data is locked.");
    stream.Seek(ISeekableInputStream::SeekOrigin_Start, 0);
    ExpectAssert("Data is locked.");
    // Close is refused as well and leaves the lock in place, which is why the next Lock still
    // reports the data as locked.
    stream.Close();
    ExpectAssert("Data is locked.");
    // One call raises two asserts here, for the lock state and for the null pointer.
    EXPECT_EQ(stream.Lock(nullptr, &length), 0);
    ExpectAssert("Data is already locked.");
    ExpectAssert("Invalid parameters.");
    stream.Unlock();
    stream.Unlock();
    ExpectAssert("Data is not locked.");
}

TEST_F(MemoryStreamTest, SkipPastTheEndAssertsAndStopsAtTheEnd)
{
    std::vector<char> data = Bytes(8);
    MemoryInputStream stream;
    stream.Initialize(data.data(), 8);
    EXPECT_EQ(stream.Skip(8), 1);
    // Unlike Seek, Skip still returns 1 when it runs past the end; the assert and the cursor, held
    // at 8, are the signs of it.
    EXPECT_EQ(stream.Skip(1), 1);
    ExpectAssert("Indexing past the end of memory.");
    EXPECT_EQ(stream.Tell(), 8u);
}

TEST_F(MemoryStreamTest, OutputWriteIsClippedAtTheEnd)
{
    char block[7] = {};
    MemoryOutputStream stream;
    stream.Initialize(block, 7);
    EXPECT_EQ(stream.Write("abcd", 4), 1);
    // Three of the 7 bytes are free, so "wxy" is stored and "z" dropped. The result is 0 although
    // data was written; GetLastNumBytesWritten gives the real count.
    EXPECT_EQ(stream.Write("wxyz", 4), 0);
    ExpectAssert("Write data was clipped by MemoryOutputStream.");
    EXPECT_EQ(stream.GetLastNumBytesWritten(), 3);
    EXPECT_EQ(stream.Tell(), 7u);
    EXPECT_EQ(0, std::memcmp(block, "abcdwxy", 7));
    EXPECT_EQ(stream.Write("a", 0), 0);
    ExpectAssert("Write with negative byte number.");
    EXPECT_EQ(stream.Seek(ISeekableOutputStream::SeekOrigin_End, -7), 1);
    EXPECT_EQ(stream.Tell(), 0u);
    EXPECT_EQ(stream.Seek(ISeekableOutputStream::SeekOrigin_Start, 8), 0);
    ExpectAssert("Seeking out of range.");
    EXPECT_EQ(stream.Tell(), 7u);
}

// m_Data is declared before m_Base, so the storage exists when the base is initialized from it and
// outlives the base on destruction.
class BoundedStreamTest : public AssertCaptureTest
{
protected:
    BoundedStreamTest() : m_Data(Bytes(200)) { m_Base.Initialize(m_Data.data(), 200); }

    std::vector<char> m_Data;
    MemoryInputStream m_Base;
};

TEST_F(BoundedStreamTest, WindowOverTheBase)
{
    BoundedInputStream window;
    // The window covers base offsets 100 to 149. Its own positions start at 0, so the base cursor
    // is the window cursor plus 100.
    window.Initialize(&m_Base, 100, 50);
    EXPECT_EQ(window.Tell(), 0u);
    EXPECT_EQ(m_Base.Tell(), 100u);
    EXPECT_EQ(window.GetLength(), 50);
    char out[80];
    // The base still has 100 bytes from here, so the cut from 80 to 50 comes from the window.
    EXPECT_EQ(window.Read(out, 80), 50);
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[49], static_cast<char>(149));
    EXPECT_EQ(window.Read(out, 1), 0);

    EXPECT_EQ(window.Seek(ISeekableInputStream::SeekOrigin_End, -10), 1);
    EXPECT_EQ(m_Base.Tell(), 140u);
    EXPECT_EQ(window.Tell(), 40u);
    // 40 - 60 = -20 lies before the window. The cursor stops at window position 0, although the
    // base has bytes further back.
    EXPECT_EQ(window.Seek(ISeekableInputStream::SeekOrigin_Current, -60), 0);
    ExpectAssert("Seeking out of range.");
    EXPECT_EQ(window.Tell(), 0u);
    EXPECT_EQ(window.Seek(static_cast<InOrigin>(7), 0), 0);
    ExpectAssert("Unsupported SeekOrigin.");

    EXPECT_EQ(window.Skip(50), 1);
    window.Skip(1);
    ExpectAssert("Indexing past the end of memory.");
    EXPECT_EQ(window.Tell(), 50u);
    EXPECT_EQ(m_Base.Tell(), 150u);
}

TEST_F(BoundedStreamTest, MovingTheBaseBreaksTheInvariant)
{
    BoundedInputStream window;
    window.Initialize(&m_Base, 10, 20);
    // The window remembers its position and asserts on Read that the base still agrees, so nobody
    // else may move the base while a window is in use.
    m_Base.Seek(ISeekableInputStream::SeekOrigin_Start, 0);
    char out[4];
    window.Read(out, 4);
    ExpectAssert("m_pInputStream->Tell() == m_CurrentPos");
}

TEST_F(BoundedStreamTest, InitializeChecksItsArguments)
{
    BoundedInputStream window;
    window.Initialize(nullptr, 0, 4);
    ExpectAssert("Received invalid ISeekableInputStream");
    char out[4];
    EXPECT_EQ(window.Read(out, 4), 0);
    window.Initialize(&m_Base, -1, 4);
    ExpectAssert("Cannot initialize to anything less than zero.");
    window.Initialize(&m_Base, 0, 0);
    ExpectAssert("Cannot initialize to 0.");
}

TEST_F(BoundedStreamTest, OutputWindowClipsAndChecksTheBaseSize)
{
    char block[32] = {};
    MemoryOutputStream base;
    base.Initialize(block, 32);
    BoundedOutputStream window;
    // 8 + 30 = 38 exceeds the 32 bytes of the base. The call raises two asserts, and the Close
    // that follows is needed because an open window refuses another Initialize.
    window.Initialize(&base, 8, 30);
    ExpectAssert("Cannot initialize with dataLen that exceeds size of base stream.");
    ExpectAssert("Seeking out of range.");
    window.Close();

    window.Initialize(&base, 8, 6);
    EXPECT_EQ(base.Tell(), 8u);
    EXPECT_EQ(window.Write("abcd", 4), 1);
    EXPECT_EQ(window.Tell(), 4u);
    EXPECT_EQ(window.Write("efgh", 4), 0);
    ExpectAssert("Write data was clipped by BoundingOutputStream.");
    EXPECT_EQ(window.GetLastNumBytesWritten(), 2);
    EXPECT_EQ(0, std::memcmp(block + 8, "abcdef", 6));
    // Offset 14 is 8 + 6, the first byte after the window. It must stay untouched although the
    // base has room for the clipped "gh".
    EXPECT_EQ(block[14], 0);

    EXPECT_EQ(window.Seek(ISeekableOutputStream::SeekOrigin_Start, 1), 1);
    EXPECT_EQ(base.Tell(), 9u);
    window.Initialize(&base, 0, 4);
    ExpectAssert("Base Output Stream already defined");
    window.Close();
    // With the window closed the base may be moved, since Initialize seeks it to the window's
    // start. The same move after Initialize makes the next Write assert.
    base.Seek(ISeekableOutputStream::SeekOrigin_Start, 3);
    window.Initialize(&base, 0, 4);
    base.Seek(ISeekableOutputStream::SeekOrigin_Start, 3);
    window.Write("x", 1);
    ExpectAssert("m_pBaseOutputStream->Tell() == m_CurrentPos");
}
} // namespace
