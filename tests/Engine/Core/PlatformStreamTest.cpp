/*
 * Checks how PlatformStream turns a byte blob into ints, floats, vectors, matrices, IDs and
 * strings. The helpers build blobs byte by byte, a stream reads them back in the same order, and
 * its position shows how much was consumed. Failure is sticky: a read that does not fit changes
 * neither the output nor the position, and later reads do nothing, so callers can read a whole
 * record and test HasFailed once.
 */
#include "Tools/Engine/Core/PlatformStream.h"

#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "tests/Support/AssertCapture.h"

#include <cstring>
#include <vector>

namespace
{
typedef std::vector<unsigned char> Bytes;

void PutLittle(Bytes* pBytes, unsigned int word)
{
    // Lowest byte first, whatever the host's own order: 0x80000000 is stored as 00 00 00 80.
    for (int i = 0; i < 4; ++i)
        pBytes->push_back(static_cast<unsigned char>(word >> (8 * i)));
}

void PutFloat(Bytes* pBytes, float value)
{
    unsigned int word;
    // Copies the bit pattern; a cast would convert the value to an integer instead.
    std::memcpy(&word, &value, 4);
    PutLittle(pBytes, word);
}

TEST_F(AssertCaptureTest, PlatformStreamReadsLittleEndianWords)
{
    // The first word is spelled out by hand, so the byte order is not checked against PutLittle
    // alone.
    Bytes bytes = {0x01, 0x00, 0x00, 0x00};
    PutLittle(&bytes, 0xFFFFFFFEu);
    PutLittle(&bytes, 0x80000000u);
    PutFloat(&bytes, -2.5f);
    PlatformStream stream(bytes.data(), static_cast<u32>(bytes.size()));
    int ints[3] = {};
    stream.Get(ints, 3);
    EXPECT_EQ(ints[0], 1);
    EXPECT_EQ(ints[1], -2);
    EXPECT_EQ(ints[2], static_cast<int>(0x80000000u));
    float f = 0.0f;
    stream.Get(&f, 1);
    EXPECT_EQ(f, -2.5f);
    EXPECT_EQ(stream.GetPosition(), 16u);
    EXPECT_FALSE(stream.HasFailed());
}

TEST_F(AssertCaptureTest, PlatformStreamReadsVectorsAndMatrixRows)
{
    Bytes bytes;
    for (int i = 0; i < 4; ++i)
        PutFloat(&bytes, static_cast<float>(i + 1));
    // Each value names its place: 21 is row 2, element 1, so swapped rows and columns would be
    // seen.
    for (int row = 0; row < 4; ++row)
        for (int i = 0; i < 4; ++i)
            PutFloat(&bytes, static_cast<float>(row * 10 + i));
    PlatformStream stream(bytes.data(), static_cast<u32>(bytes.size()));
    Vector v(0.0f, 0.0f, 0.0f, 0.0f);
    stream.Get(&v, 1);
    EXPECT_EQ(v, Vector(1.0f, 2.0f, 3.0f, 4.0f));
    Matrix m;
    m.SetIdentity();
    stream.Get(&m, 1);
    // Rows 0 to 3 are the right, up, look and translation axes; each fourth float is dropped.
    EXPECT_EQ(m.GetRight(), Vector(0.0f, 1.0f, 2.0f));
    EXPECT_EQ(m.GetUp(), Vector(10.0f, 11.0f, 12.0f));
    EXPECT_EQ(m.GetLook(), Vector(20.0f, 21.0f, 22.0f));
    EXPECT_EQ(m.GetTranslation(), Vector(30.0f, 31.0f, 32.0f));
    // 16 bytes for the vector and 64 for the matrix; the dropped fourth floats are still consumed.
    EXPECT_EQ(stream.GetPosition(), 80u);
}

TEST_F(AssertCaptureTest, PlatformStreamReadsResourceDataLayout)
{
    // One byte more than the 36 copied below, so the last zero ends the ID.
    Bytes bytes(37, 0);
    std::memcpy(bytes.data(), "0d4c3b2a-1111-2222-3333-444455556666", 36);
    const char name[] = "Lamp";
    bytes.insert(bytes.end(), name, name + sizeof(name));
    PutLittle(&bytes, 1);
    PutFloat(&bytes, 3.5f);
    PlatformStream stream(bytes.data(), static_cast<u32>(bytes.size()));
    ResourceID id;
    char buffer[37] = {};
    int flag = 0;
    float order = 0.0f;
    stream.Get(&id, 1);
    stream.GetString(buffer, sizeof(buffer));
    stream.Get(&flag, 1);
    stream.Get(&order, 1);
    EXPECT_STREQ(id.ToString(), "0d4c3b2a-1111-2222-3333-444455556666");
    EXPECT_STREQ(buffer, "Lamp");
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(order, 3.5f);
    EXPECT_EQ(stream.GetPosition(), 37u + 5u + 8u);
}

TEST_F(AssertCaptureTest, PlatformStreamCutsLongStringsButSkipsThemWhole)
{
    // Eleven bytes: seven letters, a terminator, "XY" and the terminator that the literal adds.
    const char text[] = "ABCDEFG\0XY";
    PlatformStream stream(text, sizeof(text));
    char buffer[4] = {'z', 'z', 'z', 'z'};
    stream.GetString(buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "ABC");
    // Three characters were copied, but the position moves past all seven and the terminator, so
    // the next read starts at "XY".
    EXPECT_EQ(stream.GetPosition(), 8u);
    EXPECT_STREQ(stream.GetString(), "XY");
    EXPECT_EQ(stream.GetPosition(), 11u);
}

TEST_F(AssertCaptureTest, PlatformStreamShortBlobFailsSoftly)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"three bytes for an int", {0x01, 0x02, 0x03}},
        {"string without terminator", {'A', 'B', 'C'}},
        {"id cut short", Bytes(20, 'a')},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PlatformStream stream(c.bytes.data(), static_cast<u32>(c.bytes.size()));
        int value = 77;
        char buffer[8] = "keep";
        ResourceID id("default");
        // Two cases are three bytes long, so the first byte decides which of them is the int.
        if (c.bytes.size() == 3 && c.bytes[0] == 0x01)
            stream.Get(&value, 1);
        else if (c.bytes.size() == 3)
        {
            EXPECT_STREQ(stream.GetString(), "");
            // The stream has already failed on the line above, so this read must leave the buffer
            // alone.
            stream.GetString(buffer, sizeof(buffer));
        }
        else
            stream.Get(&id, 1);
        EXPECT_TRUE(stream.HasFailed());
        EXPECT_EQ(value, 77);
        EXPECT_STREQ(buffer, "keep");
        EXPECT_STREQ(id.ToString(), "default");
        EXPECT_EQ(stream.GetPosition(), 0u);
        // Once failed, even a read that would fit does nothing.
        unsigned char byte = 9;
        stream.Get(&byte, 1);
        EXPECT_EQ(byte, 9);
    }
}

TEST_F(AssertCaptureTest, PlatformStreamHugeCountsNeverWrap)
{
    Bytes bytes(16, 0xAB);
    PlatformStream stream(bytes.data(), static_cast<u32>(bytes.size()));
    float value = 1.0f;
    // 0x40000001 floats are 4 bytes more than 2^32: the count must not wrap to 4.
    stream.Get(&value, 0x40000001u);
    EXPECT_TRUE(stream.HasFailed());
    EXPECT_EQ(value, 1.0f);
}

TEST_F(AssertCaptureTest, PlatformStreamEmptyBlobAsserts)
{
    unsigned char byte = 0;
    // The address is valid and only the size is zero, so the assertion is about capacity, not a
    // null pointer.
    PlatformStream stream(&byte, 0);
    ExpectAssert("The PlatformStream must have capacity > 0.");
    int value = 5;
    stream.Get(&value, 1);
    EXPECT_EQ(value, 5);
    EXPECT_STREQ(stream.GetString(), "");
}
} // namespace
