/*
 * Checks zlib compression in two forms: the one-shot Compress and Decompress, and blocks written
 * and read through the compressed streams. A block is a big-endian 32-bit count followed by a zlib
 * stream of that many bytes. WriteBlock produces blocks for most of the stream tests, which read
 * them back through CompressedInputStream or hand them straight to zlib's uncompress, so that
 * writer and reader cannot agree on a shared mistake. A ZLibCompression object runs one task at a
 * time, which is why the tests make a new one for each stream.
 */
#include "Tools/Engine/Data/CompressedInputStream.h"
#include "Tools/Engine/Data/CompressedOutputStream.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Data/MemoryOutputStream.h"
#include "Tools/Engine/Data/ZLibCompression.h"
#include "Tools/Engine/Foundation/Endian.h"

#include "tests/Support/AssertCapture.h"

#include <zlib.h>

#include <cstring>
#include <vector>

namespace
{
typedef ICompression::CompressionLevelID Level;

const Level kLevels[] = {ICompression::COMPLEVEL_NONE, ICompression::COMPLEVEL_FASTEST, ICompression::COMPLEVEL_FAST,
                         ICompression::COMPLEVEL_NORMAL, ICompression::COMPLEVEL_MAX};

// Text-like bytes that compress well.
std::vector<char> Compressible(size_t size)
{
    std::vector<char> bytes(size);
    const char* words[] = {"tag ", "Locomotion ", "Balloon ", "value=12 ", "<Entity> "};
    size_t pos = 0;
    for (unsigned int i = 0; pos < size; ++i)
    {
        // Mixes the words in a fixed pattern: i = 0, 1, 2, 3 gives indexes 0, 2, 4, 2, so "tag ",
        // "Balloon ", "<Entity> ", "Balloon ". The last word is cut off where the size is reached.
        const char* word = words[(i * 7 + i / 3) % 5];
        for (size_t k = 0; word[k] && pos < size; ++k)
            bytes[pos++] = word[k];
    }
    return bytes;
}

// Bytes that hardly compress, from a linear congruential generator with a fixed seed, so that they
// are the same on every run. The unsigned arithmetic wraps by design.
std::vector<char> Noise(size_t size)
{
    std::vector<char> bytes(size);
    unsigned int seed = 12345;
    for (char& b : bytes)
    {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the low bits of such a generator repeat after short
        // periods.
        b = static_cast<char>(seed >> 16);
    }
    return bytes;
}

// A block written through CompressedOutputStream into memory, at offset `at`.
std::vector<char> WriteBlock(const std::vector<char>& data, Level level, int bufferSize, int at = 0)
{
    // The spare 1024 bytes leave room for the count and for streams that come out larger than
    // their input.
    std::vector<char> out(data.size() + 1024 + static_cast<size_t>(at));
    MemoryOutputStream destination;
    destination.Initialize(out.data(), static_cast<int>(out.size()));
    destination.Seek(ISeekableOutputStream::SeekOrigin_Start, at);
    ZLibCompression compression;
    CompressedOutputStream stream;
    EXPECT_EQ(stream.Open(&destination, &compression, level, bufferSize), 1);
    if (!data.empty())
    {
        EXPECT_EQ(stream.Write(data.data(), static_cast<int>(data.size())), 1);
    }
    // Close finishes the stream, so it has to come before Tell. The count stands in front of the
    // stream but is known only at the end, hence the seekable destination.
    stream.Close();
    // Trims the buffer to what was written. The first `at` bytes stay in the result, so the block
    // starts at that index.
    out.resize(destination.Tell());
    return out;
}

class CompressionTest : public AssertCaptureTest
{
};

TEST_F(CompressionTest, OneShotRoundTripAtEveryLevel)
{
    std::vector<char> data = Compressible(20000);
    for (Level level : kLevels)
    {
        SCOPED_TRACE(level);
        ZLibCompression compression;
        // Compress is given no output size, so the buffer has to be as large as the input; a
        // result that would not fit in that is a failure, returned as 0.
        std::vector<char> packed(data.size());
        int size = compression.Compress(data.data(), static_cast<int>(data.size()), packed.data(), level);
        if (level == ICompression::COMPLEVEL_NONE)
        {
            // Stored blocks are larger than their input: the stream cannot be finished in place.
            EXPECT_EQ(size, 0);
            continue;
        }
        ASSERT_GT(size, 0);
        EXPECT_LT(size, static_cast<int>(data.size()));
        // A zlib header read as a big-endian 16-bit number is a multiple of 31, for example 0x7801
        // = 30721 = 31 * 991. The casts keep bytes above 127 from counting as negative where char
        // is signed.
        EXPECT_EQ((static_cast<unsigned char>(packed[0]) * 256 + static_cast<unsigned char>(packed[1])) % 31, 0);
        std::vector<char> back(data.size());
        EXPECT_EQ(compression.Decompress(back.data(), static_cast<int>(back.size()), packed.data(), size),
                  static_cast<int>(data.size()));
        EXPECT_EQ(back, data);
    }
}

TEST_F(CompressionTest, OneShotCompressFailsWhenTheStreamDoesNotFit)
{
    std::vector<char> data = Noise(4096);
    std::vector<char> packed(data.size());
    ZLibCompression compression;
    // Noise does not shrink, and the header and checksum come on top, so even the strongest level
    // needs more than 4096 bytes.
    EXPECT_EQ(compression.Compress(data.data(), 4096, packed.data(), ICompression::COMPLEVEL_MAX), 0);
}

TEST_F(CompressionTest, LevelsMapToZLibLevels)
{
    EXPECT_EQ(ZLibCompression::GetZLibLevel(ICompression::COMPLEVEL_NONE), 0);
    EXPECT_EQ(ZLibCompression::GetZLibLevel(ICompression::COMPLEVEL_FASTEST), 1);
    EXPECT_EQ(ZLibCompression::GetZLibLevel(ICompression::COMPLEVEL_FAST), 3);
    EXPECT_EQ(ZLibCompression::GetZLibLevel(ICompression::COMPLEVEL_NORMAL), 6);
    EXPECT_EQ(ZLibCompression::GetZLibLevel(ICompression::COMPLEVEL_MAX), 9);
    // A value outside the enumeration falls back to 0, which is no compression.
    EXPECT_EQ(ZLibCompression::GetZLibLevel(static_cast<Level>(9)), 0);
}

TEST_F(CompressionTest, StreamTasksAreOneAtATime)
{
    ZLibCompression compression;
    EXPECT_EQ(compression.StartCompressStream(ICompression::COMPLEVEL_FAST), 1);
    // A refused start leaves the running task as it was, so the EndCompressStream further down
    // still has a task to end.
    EXPECT_EQ(compression.StartCompressStream(ICompression::COMPLEVEL_FAST), 0);
    ExpectAssert("Compression task already in progress on this object.");
    EXPECT_EQ(compression.StartDecompressStream(), 0);
    ExpectAssert("Compression task already in progress on this object.");
    EXPECT_EQ(compression.EndDecompressStream(), 0);
    ExpectAssert("No decompression in progress.");
    compression.EndCompressStream();
    EXPECT_EQ(compression.StartDecompressStream(), 1);
    EXPECT_EQ(compression.StartCompressStream(ICompression::COMPLEVEL_FAST), 0);
    ExpectAssert("Decompression task already in progress on this object.");
    // While decompressing, an empty input buffer is an invalid parameter. While compressing, the
    // same call marks the end of the input, as the next test shows.
    compression.SetInputFragmentBuffer(nullptr, 0);
    ExpectAssert("Invalid parameter.");
    // Returns 0 because no stream was decompressed, but the task ends all the same: the
    // ProcessFragments call after it is told that it is outside a stream.
    EXPECT_EQ(compression.EndDecompressStream(), 0);
    compression.ProcessFragments(nullptr, nullptr, nullptr, nullptr);
    ExpectAssert("ProcessFragments() called outside of Start*Stream() and End*Stream().");
}

TEST_F(CompressionTest, InputEndedTwiceAsserts)
{
    ZLibCompression compression;
    compression.StartCompressStream(ICompression::COMPLEVEL_FAST);
    compression.SetInputFragmentBuffer(nullptr, 0);
    compression.SetInputFragmentBuffer("abc", 3);
    ExpectAssert("Input stream was ended, no more input data allowed.");
}

TEST_F(CompressionTest, EmptyBlockIsAValidZLibStream)
{
    std::vector<char> block = WriteBlock({}, ICompression::COMPLEVEL_NORMAL, 64);
    ASSERT_GE(block.size(), 4u);
    unsigned int count = Endian::ReadBigU32(block.data());
    // Even without data the block holds a complete zlib stream after its four-byte count.
    EXPECT_EQ(count, block.size() - 4);
    char out[4];
    // uncompress reads this as the room available and writes back the number of bytes produced.
    uLongf outLen = sizeof(out);
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out), &outLen, reinterpret_cast<Bytef*>(block.data() + 4), count),
              Z_OK);
    EXPECT_EQ(outLen, 0u);
}

TEST_F(CompressionTest, BlockAtAnOffsetKeepsItsCountBeforeTheStream)
{
    std::vector<char> data = Compressible(5000);
    std::vector<char> block = WriteBlock(data, ICompression::COMPLEVEL_FAST, 256, 100);
    unsigned int count = Endian::ReadBigU32(block.data() + 100);
    // 100 bytes of offset and 4 of count put the stream at index 104. The count covers the stream
    // alone, not the offset or itself.
    EXPECT_EQ(block.size(), 104 + count);
    std::vector<char> back(data.size());
    uLongf outLen = back.size();
    EXPECT_EQ(
        uncompress(reinterpret_cast<Bytef*>(back.data()), &outLen, reinterpret_cast<Bytef*>(block.data() + 104), count),
        Z_OK);
    EXPECT_EQ(back, data);
}

TEST_F(CompressionTest, BlockExactlyABufferMultipleLongIsComplete)
{
    std::vector<char> data = Noise(3000);
    // A first pass with a buffer larger than the stream, made just to learn the stream's size.
    unsigned int count = Endian::ReadBigU32(WriteBlock(data, ICompression::COMPLEVEL_MAX, 4096).data());
    // Half the stream's size (or the whole size when odd) divides it exactly.
    int bufferSize = count % 2 == 0 ? static_cast<int>(count / 2) : static_cast<int>(count);
    std::vector<char> block = WriteBlock(data, ICompression::COMPLEVEL_MAX, bufferSize);
    // The buffer size must not change the stream. If it did, the size chosen above would no longer
    // divide it and the case would go untested.
    ASSERT_EQ(Endian::ReadBigU32(block.data()), count);
    EXPECT_EQ(block.size(), 4 + count);
    std::vector<char> back(data.size());
    uLongf outLen = back.size();
    EXPECT_EQ(
        uncompress(reinterpret_cast<Bytef*>(back.data()), &outLen, reinterpret_cast<Bytef*>(block.data() + 4), count),
        Z_OK);
    EXPECT_EQ(back, data);
}

TEST_F(CompressionTest, StreamRoundTripLeavesTheSourceAfterTheBlock)
{
    std::vector<char> data = Compressible(70000);
    for (Level level : kLevels)
    {
        SCOPED_TRACE(level);
        std::vector<char> block = WriteBlock(data, level, 1000);
        // A byte that belongs to whatever follows the block; the reader must leave it in the
        // source.
        block.push_back('!');
        MemoryInputStream source;
        source.Initialize(block.data(), static_cast<int>(block.size()));
        ZLibCompression compression;
        CompressedInputStream stream;
        // The read buffer of 333 bytes differs from the 1000 used for writing, so the refills do
        // not line up with the pieces that were written.
        ASSERT_EQ(stream.Open(&source, &compression, 333), 1);
        std::vector<char> back(data.size());
        // Uneven pieces cross the buffer refills.
        size_t pos = 0;
        // The piece sizes run 1, 4, 13, 40, 121 and so on, and stay between 1 and 4001.
        for (int piece = 1; pos < back.size(); piece = piece * 3 % 4001 + 1)
        {
            int n = static_cast<int>(std::min(back.size() - pos, static_cast<size_t>(piece)));
            ASSERT_EQ(stream.Read(back.data() + pos, n), n);
            pos += static_cast<size_t>(n);
        }
        EXPECT_EQ(back, data);
        char extra;
        EXPECT_EQ(stream.Read(&extra, 1), 0);
        EXPECT_EQ(stream.GetLastNumBytesRead(), 0);
        // The source stands right on the '!': although it reads ahead in buffers, the stream takes
        // no more than the count allows.
        EXPECT_EQ(source.Tell(), block.size() - 1);
        stream.Close();
    }
}

TEST_F(CompressionTest, ShortReadAndSkip)
{
    std::vector<char> data = Compressible(3000);
    std::vector<char> block = WriteBlock(data, ICompression::COMPLEVEL_NORMAL, 512);
    MemoryInputStream source;
    source.Initialize(block.data(), static_cast<int>(block.size()));
    ZLibCompression compression;
    CompressedInputStream stream;
    ASSERT_EQ(stream.Open(&source, &compression, 512), 1);
    EXPECT_EQ(stream.Skip(2048), 1);
    char out[2000];
    // Only 3000 - 2048 = 952 bytes are left. A short read returns 0, not the partial number;
    // GetLastNumBytesRead gives the 952, and those bytes are valid.
    EXPECT_EQ(stream.Read(out, 2000), 0);
    EXPECT_EQ(stream.GetLastNumBytesRead(), 3000 - 2048);
    EXPECT_EQ(0, std::memcmp(out, data.data() + 2048, 3000 - 2048));
    // A Skip past the end fails too, but leaves the number from the last Read in place.
    EXPECT_EQ(stream.Skip(10), 0);
    EXPECT_EQ(stream.GetLastNumBytesRead(), 3000 - 2048);
}

TEST_F(CompressionTest, OpenRefusesBlocksWithoutAUsableCount)
{
    struct Case
    {
        std::vector<char> bytes;
        bool asserts;
    };
    // A count of all ones and a count of zero are both refused with an assert. Two bytes are too
    // few to hold a count, and that block is refused without one.
    const Case cases[] = {
        {{char(0xFF), char(0xFF), char(0xFF), char(0xFF), 0x78, 0x01}, true},
        {{0, 0, 0, 0}, true},
        {{0, 0}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bytes.size());
        std::vector<char> bytes = c.bytes;
        MemoryInputStream source;
        source.Initialize(bytes.data(), static_cast<int>(bytes.size()));
        ZLibCompression compression;
        CompressedInputStream stream;
        EXPECT_EQ(stream.Open(&source, &compression, 64), 0);
        if (c.asserts)
            ExpectAssert("Compressed streams of unknown size are not supported.");
        // The refused block leaves the compressor free.
        EXPECT_EQ(compression.StartDecompressStream(), 1);
        compression.EndDecompressStream();
    }
}

TEST_F(CompressionTest, DamagedBlockEndsTheReadShort)
{
    std::vector<char> data = Compressible(4000);
    std::vector<char> block = WriteBlock(data, ICompression::COMPLEVEL_NORMAL, 512);
    // Starting at byte 20 spares the count and the zlib header, so Open succeeds and the damage is
    // met by inflate. XOR with a nonzero value changes each byte it touches.
    for (size_t i = 20; i < block.size(); i += 3)
        block[i] = static_cast<char>(block[i] ^ 0x5A);
    MemoryInputStream source;
    source.Initialize(block.data(), static_cast<int>(block.size()));
    ZLibCompression compression;
    CompressedInputStream stream;
    ASSERT_EQ(stream.Open(&source, &compression, 512), 1);
    std::vector<char> back(data.size());
    EXPECT_EQ(stream.Read(back.data(), static_cast<int>(back.size())), 0);
    ExpectAssert("ZLib inflate() returned the following error");
    // Clears what the first read recorded; the second read is checked by its result alone, which
    // shows that the stream does not recover after an error.
    m_Asserts.Clear();
    EXPECT_EQ(stream.Read(back.data(), 10), 0);
}
} // namespace
