/*
 * Checks the sound bank writer and reader against each other and against fixed bytes.
 * FMODBank_Write builds an image, FMODBank_Parse validates one and fills an info record,
 * FMODBank_GetSubSound uses that record to describe one sound, and FMODBank_Decode turns its data
 * into native samples. Parsing has to succeed before the other two are used. Wave images go
 * through the same path, and damaged images of both kinds must be refused by the parse.
 */
#include "Platform/FMOD/FMODBank.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace
{
TEST(FMODBankTest, WritesTheDocumentedLayout)
{
    FMODBankSound sound;
    sound.name = "ab";
    sound.rate = 32000;
    sound.channels = 2;
    // Four interleaved samples over two channels make 2 frames and 8 bytes. The loop end is left
    // unset and comes out as 1, the last frame, so loop ends are inclusive.
    sound.samples = {1, -2, 0x1234, -32768};
    sound.loopStart = 1;
    // The header takes 16 bytes and the one table entry 64, so the samples start at offset 80, the
    // value expected in the data offset field.
    std::vector<uint8_t> image = FMODBank_Write({sound});
    // clang-format off
    const uint8_t expected[] = {
        'S', 'B', 'N', 'K', 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0,  // header
        'a', 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,      // name
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,          //
        0, 0, 0x7D, 0, 0, 2, 0, 16, 0, 0, 0, 2, 0, 0, 0, 1,      // rate, channels, bits, frames, loop start
        0, 0, 0, 1, 0, 0, 0, 80, 0, 0, 0, 8, 0, 0, 0, 0,         // loop end, data offset, size
        0, 1, 0xFF, 0xFE, 0x12, 0x34, 0x80, 0x00,                // big-endian samples
    };
    // clang-format on
    ASSERT_EQ(sizeof(expected), image.size());
    // The sizes were asserted equal first, so this comparison cannot run past the shorter buffer.
    EXPECT_EQ(0, std::memcmp(expected, image.data(), image.size()));

    FMODBankInfo info;
    ASSERT_TRUE(FMODBank_Parse(image.data(), image.size(), image.size(), &info));
    FMODBankSubSound sub;
    ASSERT_TRUE(FMODBank_GetSubSound(image.data(), image.size(), image.size(), info, 0, &sub));
    EXPECT_STREQ("ab", sub.name);
    EXPECT_EQ(32000u, sub.rate);
    EXPECT_EQ(2u, sub.frames);
    EXPECT_EQ(1u, sub.loopStart);
    EXPECT_EQ(1u, sub.loopEnd);
    int16_t samples[4];
    // The length is given in frames: 2 frames of 2 channels fill the four samples. The comparison
    // with the source shows that decoding undoes the big-endian order.
    FMODBank_Decode(sub, image.data() + sub.dataOffset, 2, samples);
    EXPECT_EQ(0, std::memcmp(samples, sound.samples.data(), sizeof(samples)));
}

// Builds a 16-bit wave image: a 44-byte header, then frames x channels samples. A `format` other
// than 1, which is PCM, makes an image that the reader should refuse.
std::vector<uint8_t> Wav(uint32_t channels, uint32_t frames, uint16_t format = 1)
{
    std::vector<uint8_t> image(44 + frames * channels * 2, 0);
    FMODBank_WavHeader(image.data(), channels, 22050, frames);
    image[20] = uint8_t(format);
    // Only the low byte is written and the high byte stays 0 from the fill, so the values hold up
    // to 255 samples.
    for (uint32_t i = 0; i < frames * channels; ++i)
        image[44 + i * 2] = uint8_t(i + 1); // little-endian samples 1, 2, 3 ...
    return image;
}

TEST(FMODBankTest, ReadsAWaveImageAsOneLoopingSubSound)
{
    std::vector<uint8_t> image = Wav(2, 3);
    FMODBankInfo info;
    ASSERT_TRUE(FMODBank_Parse(image.data(), image.size(), image.size(), &info));
    EXPECT_EQ(FMODBankFormat_WAV, info.format);
    FMODBankSubSound sub;
    ASSERT_TRUE(FMODBank_GetSubSound(image.data(), image.size(), image.size(), info, 0, &sub));
    EXPECT_EQ(22050u, sub.rate);
    EXPECT_EQ(2u, sub.channels);
    EXPECT_EQ(3u, sub.frames);
    EXPECT_EQ(0u, sub.loopStart);
    EXPECT_EQ(2u, sub.loopEnd);
    int16_t samples[6];
    FMODBank_Decode(sub, image.data() + sub.dataOffset, 3, samples);
    EXPECT_EQ(1, samples[0]);
    EXPECT_EQ(6, samples[5]);
    // A wave image holds one sound, so index 1 is already out of range.
    EXPECT_FALSE(FMODBank_GetSubSound(image.data(), image.size(), image.size(), info, 1, &sub));
}

TEST(FMODBankTest, RefusesDamagedImages)
{
    // A mono sound of 4 frames: 80 bytes of header and table plus 8 of data, 88 in all. Each bank
    // case below differs from it in one respect.
    std::vector<uint8_t> good = FMODBank_Write({FMODBankSound{"x", 48000, 1, {1, 2, 3, 4}, 0, 3}});
    // Overwrites bytes in a copy and leaves `good` as it was. The patch must fit inside the image.
    // Offsets written as 16 + n are field n of the table entry that follows the header.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes)
    {
        std::vector<uint8_t> image = good;
        std::copy(bytes.begin(), bytes.end(), image.begin() + long(at));
        return image;
    };
    struct Case
    {
        const char* what;
        std::vector<uint8_t> image;
        size_t available; // 0: all of it
    };
    std::vector<uint8_t> wavNoData = Wav(1, 4);
    std::memcpy(&wavNoData[36], "junk", 4);
    std::vector<uint8_t> wavLong = Wav(1, 4);
    // The low byte of the data chunk's size: 240 bytes claimed where 8 are present.
    wavLong[40] = 0xF0;
    std::vector<uint8_t> wavOdd = Wav(1, 4);
    wavOdd[32] = 3; // block alignment disagrees with the channels
    // The numbers sit close to the valid ones where they can. With 4 frames the last loop end is
    // 3, so 4 is refused. Data at offset 82 would end at 90, past the 88 bytes. A size of 6 does
    // not match 4 frames x 2 bytes. An available count of 40 stops inside the table, which ends at
    // 80.
    const Case cases[] = {
        {"magic", patched(0, {'S', 'B', 'N', 'X'}), 0},
        {"version", patched(7, {2}), 0},
        {"no sub-sounds", patched(8, {0, 0, 0, 0}), 0},
        {"too many sub-sounds", patched(8, {0, 0, 4, 1}), 0},
        {"table past the header bytes", good, 40},
        {"rate", patched(16 + 32, {0, 0, 0, 10}), 0},
        {"channels", patched(16 + 36, {0, 3}), 0},
        {"bits", patched(16 + 38, {0, 8}), 0},
        {"no frames", patched(16 + 40, {0, 0, 0, 0}), 0},
        {"loop end past the end", patched(16 + 48, {0, 0, 0, 4}), 0},
        {"loop start after its end", patched(16 + 44, {0, 0, 0, 4}), 0},
        {"data past the image", patched(16 + 52, {0, 0, 0, 82}), 0},
        {"size disagrees with frames", patched(16 + 56, {0, 0, 0, 6}), 0},
        {"huge offset", patched(16 + 52, {0xFF, 0xFF, 0xFF, 0xF0}), 0},
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + 20), 0},
        {"wave: not PCM", Wav(1, 4, 3), 0},
        {"wave: no data chunk", wavNoData, 0},
        {"wave: data past the image", wavLong, 0},
        {"wave: block alignment", wavOdd, 0},
        {"wave: empty", Wav(1, 0), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FMODBankInfo info;
        size_t available = c.available ? c.available : c.image.size();
        EXPECT_FALSE(FMODBank_Parse(c.image.data(), available, c.image.size(), &info));
    }
    FMODBankInfo info;
    // The unpatched image parses, so the refusals above come from the patches.
    EXPECT_TRUE(FMODBank_Parse(good.data(), good.size(), good.size(), &info));
}

TEST(FMODBankTest, WriterRefusesWhatReadersRefuse)
{
    // In order: no sounds, no samples, 3 samples that do not divide into 2 channels, a
    // 32-character name that leaves no room for a terminator in the 32-byte field, and a loop
    // start of 2 after its end of 1.
    EXPECT_THROW(FMODBank_Write({}), std::invalid_argument);
    EXPECT_THROW(FMODBank_Write({FMODBankSound{"x", 48000, 1, {}, 0, 0}}), std::invalid_argument);
    EXPECT_THROW(FMODBank_Write({FMODBankSound{"x", 48000, 2, {1, 2, 3}, 0, 0}}), std::invalid_argument);
    EXPECT_THROW(FMODBank_Write({FMODBankSound{std::string(32, 'n'), 48000, 1, {1}, 0, 0}}), std::invalid_argument);
    EXPECT_THROW(FMODBank_Write({FMODBankSound{"x", 48000, 1, {1, 2}, 2, 1}}), std::invalid_argument);
}
} // namespace
