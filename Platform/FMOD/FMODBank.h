#pragma once
// The audio kit's sound banks. A bank image is either ours, "SBNK" (big-endian):
//   0  "SBNK"            4  u32 version (1)    8  u32 sub-sound count (1 to 1024)   12 u32 zero
//   16 count entries of 64 bytes:
//      0 name (32 bytes, NUL-terminated)  32 u32 rate (Hz)  36 u16 channels (1, 2)  38 u16 bits (16)
//      40 u32 frames  44 u32 loop start  48 u32 loop end (frames, inclusive)  52 u32 data offset
//      56 u32 data size (frames x channels x 2)  60 u32 zero
//   sample data: 16-bit big-endian PCM, channels interleaved, at each entry's offset in the image;
// or a RIFF/WAVE image (16-bit PCM, 1 or 2 channels), read as a bank of one unnamed sub-sound
// looping over its whole length. Readers never allocate and check every offset against the image.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum FMODBankFormat
{
    FMODBankFormat_SBNK,
    FMODBankFormat_WAV,
};

const uint32_t kFMODBankEntrySize = 64;
const uint32_t kFMODBankHeaderSize = 16;
const uint32_t kFMODBankMaxSubSounds = 1024;
const uint32_t kFMODBankMinRate = 1000;
const uint32_t kFMODBankMaxRate = 192000;
/// A stream's header and tables must lie within this many bytes of its region's start.
const uint32_t kFMODBankMaxHeaderBytes = 65536;

struct FMODBankInfo
{
    FMODBankFormat format;
    uint32_t count;
    uint32_t wavDataOffset; // WAV only: the "data" chunk's bytes
    uint32_t wavDataSize;
    uint32_t wavRate;
    uint32_t wavChannels;
};

struct FMODBankSubSound
{
    char name[32];
    uint32_t rate;
    uint32_t channels;
    uint32_t frames;
    uint32_t loopStart;
    uint32_t loopEnd;
    uint32_t dataOffset; // from the image's start
    uint32_t dataSize;
    bool bigEndian;
};

/// Reads a bank's header. `bytes` holds the first `available` bytes of an image of `total` bytes
/// (available <= total). False when damaged or when the tables lie beyond `available`.
bool FMODBank_Parse(const uint8_t* bytes, size_t available, size_t total, FMODBankInfo* info);
/// One sub-sound's description (index below info.count); false when damaged.
bool FMODBank_GetSubSound(const uint8_t* bytes, size_t available, size_t total, const FMODBankInfo& info,
                          uint32_t index, FMODBankSubSound* out);
/// Converts `frames` frames of a sub-sound's data (starting at `data`) to host 16-bit samples.
void FMODBank_Decode(const FMODBankSubSound& sub, const uint8_t* data, uint32_t frames, int16_t* out);

/// A sub-sound to write: interleaved host samples.
struct FMODBankSound
{
    std::string name;
    uint32_t rate = 48000;
    uint32_t channels = 1;
    std::vector<int16_t> samples;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0xFFFFFFFF; // beyond the end: the last frame
};
/// An "SBNK" image; throws std::invalid_argument for what a reader would refuse.
std::vector<uint8_t> FMODBank_Write(const std::vector<FMODBankSound>& sounds);
/// The 44-byte header of a 16-bit PCM RIFF/WAVE file of `frames` frames.
void FMODBank_WavHeader(uint8_t out[44], uint32_t channels, uint32_t rate, uint32_t frames);
