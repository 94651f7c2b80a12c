/*
 * Checks FileInputStream against the simulated disc, both by the bytes it returns and by the raw
 * disc reads it issues. Most tests open a file, clear the read log, perform one read and compare
 * the logged offsets and lengths, which shows whether the direct or the bounce path was taken. The
 * reader singleton and the main thread id outlive a test, so tests that change them put them back.
 */
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Wii/WiiDVDReader.h"
#include "Tools/Engine/Wii/WiiFileInputStream.h"

#include "tests/Support/AssertCapture.h"
#include "tests/Support/TempDisc.h"

#include <cstring>
#include <vector>

namespace
{
class FileInputStreamTest : public AssertCaptureTest
{
protected:
    // 100 is deliberately useful as a length: it is not a multiple of 32, so the file ends inside
    // a block.
    FileInputStreamTest() : m_Bytes(TempDisc::Pattern(100))
    {
        m_Disc.AddFile("Data/Level.bin", m_Bytes);
        DVDTestResetReads();
    }

    // Copies the log of disc reads made since the last DVDTestResetReads, in the order they were
    // issued.
    std::vector<DVDTestRead> Reads()
    {
        std::vector<DVDTestRead> reads(DVDTestGetReadCount());
        for (u32 i = 0; i < reads.size(); ++i)
            DVDTestGetRead(i, &reads[i]);
        return reads;
    }

    TempDisc m_Disc;
    std::vector<unsigned char> m_Bytes;
};

// Aligned to 32 bytes for direct reads; passing bytes + 1 forces the bounce path.
struct alignas(32) AlignedBuffer
{
    unsigned char bytes[1024];
};

TEST_F(FileInputStreamTest, OpensBackslashPathsAndRefusesMissingFiles)
{
    FileInputStream slash;
    FileInputStream backslash;
    EXPECT_EQ(slash.Open("Data/Level.bin"), 1);
    EXPECT_EQ(backslash.Open("Data\\Level.bin"), 1);
    EXPECT_EQ(backslash.GetLength(), 100);
    EXPECT_EQ(backslash.Tell(), 0u);
    FileInputStream missing;
    EXPECT_EQ(missing.Open("Data\\Missing.bin"), 0);
    EXPECT_EQ(missing.GetLength(), 0);
    // A path that climbs above the disc root is refused, even though the rest of it names an
    // existing file.
    EXPECT_EQ(missing.Open("..\\Data\\Level.bin"), 0);
}

TEST_F(FileInputStreamTest, FixPathTurnsBackslashesAndCuts)
{
    // Seven characters and the terminator fit, so "a\b\cdefghij" becomes "a/b/cde".
    char out[8];
    FileInputStream::FixPath(out, "a\\b\\cdefghij", sizeof(out));
    EXPECT_STREQ(out, "a/b/cde");
    std::string longPath(300, 'x');
    char full[FileInputStream::PATH_SIZE];
    FileInputStream::FixPath(full, longPath.c_str(), FileInputStream::PATH_SIZE);
    // 300 characters are cut to 259, which leaves the last byte of the buffer for the terminator.
    EXPECT_EQ(std::strlen(full), 259u);
}

// Bytes 3 to 12 lie inside the first 32-byte block, so one read of that block at offset 0 serves
// them. The position moves by the 10 bytes asked for, from 3 to 13, and not to the end of the
// block.
TEST_F(FileInputStreamTest, UnalignedPositionReadsTheBlockHoldingIt)
{
    FileInputStream stream;
    ASSERT_EQ(stream.Open("Data/Level.bin"), 1);
    stream.Seek(ISeekableInputStream::SeekOrigin_Start, 3);
    DVDTestResetReads();
    char out[10];
    EXPECT_EQ(stream.Read(out, 10), 10);
    EXPECT_EQ(stream.Tell(), 13u);
    EXPECT_EQ(0, std::memcmp(out, &m_Bytes[3], 10));
    std::vector<DVDTestRead> reads = Reads();
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].offset, 0);
    EXPECT_EQ(reads[0].length, 32);
    EXPECT_EQ(reads[0].prio, 2);
}

TEST_F(FileInputStreamTest, DirectAndBouncePaths)
{
    std::vector<unsigned char> big = TempDisc::Pattern(4096);
    m_Disc.AddFile("big.bin", big);
    FileInputStream stream;
    ASSERT_EQ(stream.Open("big.bin"), 1);
    AlignedBuffer buffer;

    // Position, length and buffer are all multiples of 32, so the request reaches the disc
    // unchanged as a single read.
    stream.Seek(ISeekableInputStream::SeekOrigin_Start, 64);
    DVDTestResetReads();
    EXPECT_EQ(stream.Read(buffer.bytes, 64), 64);
    EXPECT_EQ(0, std::memcmp(buffer.bytes, &big[64], 64));
    std::vector<DVDTestRead> reads = Reads();
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].offset, 64);
    EXPECT_EQ(reads[0].length, 64);

    // Position 66: head block at 64, then a tail rounded up to whole blocks.
    stream.Seek(ISeekableInputStream::SeekOrigin_Start, 66);
    DVDTestResetReads();
    EXPECT_EQ(stream.Read(buffer.bytes, 64), 64);
    EXPECT_EQ(stream.Tell(), 130u);
    EXPECT_EQ(0, std::memcmp(buffer.bytes, &big[66], 64));
    reads = Reads();
    ASSERT_EQ(reads.size(), 2u);
    // The head block covers 64 to 95 and supplies 30 bytes from position 66. The other 34 start at
    // 96 and are rounded up to two blocks, hence the length of 64.
    EXPECT_EQ(reads[0].offset, 64);
    EXPECT_EQ(reads[0].length, 32);
    EXPECT_EQ(reads[1].offset, 96);
    EXPECT_EQ(reads[1].length, 64);

    // A misaligned buffer at an aligned position takes the bounce path too.
    stream.Seek(ISeekableInputStream::SeekOrigin_Start, 128);
    EXPECT_EQ(stream.Read(buffer.bytes + 1, 32), 32);
    EXPECT_EQ(0, std::memcmp(buffer.bytes + 1, &big[128], 32));
}

TEST_F(FileInputStreamTest, LargeUnalignedReadCrossesWholeBuffers)
{
    // Longer than two internal buffers, so the copy has to continue correctly across each refill.
    const size_t size = FileInputStream::ALIGNED_BUFFER_SIZE * 2 + 1000;
    std::vector<unsigned char> big = TempDisc::Pattern(size);
    m_Disc.AddFile("huge.bin", big);
    FileInputStream stream;
    ASSERT_EQ(stream.Open("huge.bin"), 1);
    stream.Seek(ISeekableInputStream::SeekOrigin_Start, 5);
    std::vector<unsigned char> out(size);
    // Asks for size bytes from position 5, so the request runs 5 bytes past the end and is cut to
    // what is left.
    EXPECT_EQ(stream.Read(out.data(), static_cast<int>(size)), static_cast<int>(size - 5));
    EXPECT_EQ(stream.GetLastNumBytesRead(), static_cast<int>(size - 5));
    EXPECT_EQ(0, std::memcmp(out.data(), &big[5], size - 5));
    EXPECT_EQ(stream.Tell(), size);
}

TEST_F(FileInputStreamTest, EndOfFileSkipAndSeek)
{
    FileInputStream stream;
    ASSERT_EQ(stream.Open("Data/Level.bin"), 1);
    stream.Seek(ISeekableInputStream::SeekOrigin_End, 0);
    char out[8];
    EXPECT_EQ(stream.Read(out, 8), 0);
    stream.Seek(ISeekableInputStream::SeekOrigin_Start, 95);
    // Skipping 10 from 95 would reach 105; the position stops at the length, 100, and the call
    // still reports success.
    EXPECT_EQ(stream.Skip(10), 1);
    EXPECT_EQ(stream.Tell(), 100u);

    struct Case
    {
        ISeekableInputStream::SeekOrigin origin;
        int numBytes;
        unsigned int tell;
    };
    // The rows run in order on one stream. An offset from the end counts backwards, so 10 gives
    // 90, while -10 would give 110 and is held at 100. The last row starts from the 50 left by the
    // row before it: 50 + 70 is held at 100.
    const Case cases[] = {
        {ISeekableInputStream::SeekOrigin_End, 10, 90},      {ISeekableInputStream::SeekOrigin_End, -10, 100},
        {ISeekableInputStream::SeekOrigin_Start, -5, 0},     {ISeekableInputStream::SeekOrigin_Start, 50, 50},
        {ISeekableInputStream::SeekOrigin_Current, 70, 100},
    };
    stream.Seek(ISeekableInputStream::SeekOrigin_Start, 30);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.origin << " " << c.numBytes);
        EXPECT_EQ(stream.Seek(c.origin, c.numBytes), 1);
        EXPECT_EQ(stream.Tell(), c.tell);
    }
    // An unknown origin returns 0 and raises an assertion.
    EXPECT_EQ(stream.Seek(static_cast<ISeekableInputStream::SeekOrigin>(5), 0), 0);
    ExpectAssert("Seek: Undefnined seek origin");
}

// Runs the same failure off and on the main thread. In both cases Read must wait out the drive
// states and then issue the read again by itself.
TEST_F(FileInputStreamTest, FailedReadWaitsForTheDrive)
{
    WiiDVDReader::Instance().SetIsSafeToHandleErrors(1);
    for (bool isMain : {false, true})
    {
        SCOPED_TRACE(isMain);
        // An id of 0 matches no thread, so this thread then counts as a loader.
        Thread::SetMainThreadId(isMain ? Thread::GetCurrentThreadId() : 0);
        FileInputStream stream;
        ASSERT_EQ(stream.Open("Data/Level.bin"), 1);
        const s32 script[] = {DVD_STATE_NO_DISK, DVD_STATE_WRONG_DISK, DVD_STATE_RETRY, DVD_STATE_BUSY};
        DVDTestSetDriveStatusScript(script, 4);
        DVDTestFailReads(1, DVD_RESULT_FATAL_ERROR);
        DVDTestResetReads();
        AlignedBuffer buffer;
        EXPECT_EQ(stream.Read(buffer.bytes, 64), 64);
        EXPECT_EQ(0, std::memcmp(buffer.bytes, m_Bytes.data(), 64));
        std::vector<DVDTestRead> reads = Reads();
        // Exactly two disc reads: the failed one and the repeat that delivers all 64 bytes.
        ASSERT_EQ(reads.size(), 2u);
        EXPECT_LT(reads[0].result, 0);
        EXPECT_EQ(reads[1].result, 64);
        EXPECT_TRUE(reads[1].async);
    }
    Thread::SetMainThreadId(0);
}

// With asynchronous reads off, a failure is not retried. Read returns 0 and the position stays
// put, so the caller can simply try again.
TEST_F(FileInputStreamTest, SynchronousFailureLeavesThePosition)
{
    WiiDVDReader::Instance().SetAsyncReads(false);
    FileInputStream stream;
    ASSERT_EQ(stream.Open("Data/Level.bin"), 1);
    AlignedBuffer buffer;
    DVDTestFailReads(1, DVD_RESULT_FATAL_ERROR);
    EXPECT_EQ(stream.Read(buffer.bytes, 32), 0) << "a direct read that fails reads no bytes";
    EXPECT_EQ(stream.Tell(), 0u);
    DVDTestFailReads(1, DVD_RESULT_FATAL_ERROR);
    // The misaligned buffer sends this failure through the bounce path, which must leave the
    // position alone as well.
    EXPECT_EQ(stream.Read(buffer.bytes + 1, 10), 0);
    EXPECT_EQ(stream.Tell(), 0u);
    // Only one failure was armed, so the same request now succeeds.
    EXPECT_EQ(stream.Read(buffer.bytes + 1, 10), 10);
    EXPECT_FALSE(DVDTestGetRead(0, nullptr));
    WiiDVDReader::Instance().SetAsyncReads(true);
}

// With no main thread registered, HandleErrors asserts. Once threaded display is forced, the same
// call is allowed from here.
TEST_F(FileInputStreamTest, HandleErrorsOffTheMainThreadAsserts)
{
    Thread::SetMainThreadId(0);
    FileInputStream::HandleErrors();
    ExpectAssert("This function should only be called from the main thread");
    FileInputStream::ForceThreadedErrorDisplay(true);
    FileInputStream::HandleErrors();
    FileInputStream::ForceThreadedErrorDisplay(false);
}
} // namespace
