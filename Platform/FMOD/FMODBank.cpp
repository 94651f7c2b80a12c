/*
 * Reads and writes sound-bank images held in memory. A reader calls FMODBank_Parse on the start of
 * an image, then FMODBank_GetSubSound for an entry's layout, and passes that layout with the
 * sample bytes to FMODBank_Decode. Parsing needs the header and tables in memory but checks sample
 * ranges against the full image size, so a caller can hold just the front of a long stream.
 * FMODBank_Write builds the SBNK form under the same layout limits, and FMODBank_WavHeader makes
 * the header for a WAV file.
 */
#include "Platform/FMOD/FMODBank.h"

#include <cstring>
#include <stdexcept>

namespace
{
uint32_t BE32(const uint8_t* p)
{
    // Each byte is widened before shifting; a plain int shifted by 24 could run into its sign bit.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
uint16_t BE16(const uint8_t* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}
uint32_t LE32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t LE16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
void PutBE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
void PutLE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
void PutLE16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Shared by both readers and the writer, so they accept the same rates and sizes. At least one
// frame is required because the inclusive loop end is computed as frames - 1.
bool ValidLayout(uint32_t rate, uint32_t channels, uint64_t frames)
{
    return rate >= kFMODBankMinRate && rate <= kFMODBankMaxRate && (channels == 1 || channels == 2) && frames >= 1 &&
           frames <= 0x7FFFFFFF;
}

// Walks the RIFF chunks until "data", skipping unknown ones. Only the chunk headers and the format
// fields must lie within `available`; the samples may run past it as long as they end within
// `total`.
bool ParseWav(const uint8_t* bytes, size_t available, size_t total, FMODBankInfo* info)
{
    if (available < 12 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    size_t pos = 12;
    while (pos + 8 <= available)
    {
        const uint8_t* chunk = bytes + pos;
        uint64_t size = LE32(chunk + 4);
        uint64_t body = pos + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            if (size < 16 || body + 16 > available)
                return false;
            const uint8_t* f = bytes + body;
            uint32_t channels = LE16(f + 2);
            // Accepts format tag 1 (PCM) with 16 bits per sample, and a block size that matches
            // the channels: 2 bytes for mono, 4 for stereo.
            if (LE16(f) != 1 || LE16(f + 14) != 16 || (channels != 1 && channels != 2) || LE16(f + 12) != channels * 2)
                return false;
            info->wavChannels = channels;
            info->wavRate = LE32(f + 4);
            haveFormat = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            // The format must come first, since the frame count below divides by its channel
            // count.
            if (!haveFormat || body + size > total)
                return false;
            info->wavDataOffset = uint32_t(body);
            info->wavDataSize = uint32_t(size);
            return ValidLayout(info->wavRate, info->wavChannels, size / (info->wavChannels * 2));
        }
        // Chunks are padded to an even size.
        pos = size_t(body + size + (size & 1));
        if (body + size > total)
            return false;
    }
    return false;
}
} // namespace

bool FMODBank_Parse(const uint8_t* bytes, size_t available, size_t total, FMODBankInfo* info)
{
    // Cleared first, then filled as checks pass, so after a false return `info` may be partly set
    // and must not be used.
    std::memset(info, 0, sizeof(*info));
    if (bytes == nullptr || available > total || available < 12 || total > 0xFFFFFFFFu)
        return false;
    if (std::memcmp(bytes, "RIFF", 4) == 0)
    {
        info->format = FMODBankFormat_WAV;
        info->count = 1;
        return ParseWav(bytes, available, total, info);
    }
    if (available < kFMODBankHeaderSize || std::memcmp(bytes, "SBNK", 4) != 0 || BE32(bytes + 4) != 1)
        return false;
    info->format = FMODBankFormat_SBNK;
    info->count = BE32(bytes + 8);
    if (info->count < 1 || info->count > kFMODBankMaxSubSounds)
        return false;
    // The entries must be readable now, not just exist in the image: 3 sub-sounds need 16 + 3 * 64
    // = 208 available bytes.
    if (kFMODBankHeaderSize + uint64_t(info->count) * kFMODBankEntrySize > available)
        return false;
    // Checking each entry here means one damaged entry rejects the whole bank, and later lookups
    // on the same bytes succeed for each index below count.
    FMODBankSubSound sub;
    for (uint32_t i = 0; i < info->count; ++i)
        if (!FMODBank_GetSubSound(bytes, available, total, *info, i, &sub))
            return false;
    return true;
}

bool FMODBank_GetSubSound(const uint8_t* bytes, size_t available, size_t total, const FMODBankInfo& info,
                          uint32_t index, FMODBankSubSound* out)
{
    std::memset(out, 0, sizeof(*out));
    if (index >= info.count)
        return false;
    if (info.format == FMODBankFormat_WAV)
    {
        out->rate = info.wavRate;
        out->channels = info.wavChannels;
        // Rounds down to whole frames, and dataSize below follows it: 4003 stereo bytes give 1000
        // frames and 4000 bytes. Relies on `info` from a successful parse, which ensures nonzero
        // channels and at least one frame.
        out->frames = info.wavDataSize / (info.wavChannels * 2);
        out->loopStart = 0;
        out->loopEnd = out->frames - 1;
        out->dataOffset = info.wavDataOffset;
        out->dataSize = out->frames * info.wavChannels * 2;
        out->bigEndian = false;
        return true;
    }
    uint64_t at = kFMODBankHeaderSize + uint64_t(index) * kFMODBankEntrySize;
    if (at + kFMODBankEntrySize > available)
        return false;
    const uint8_t* e = bytes + at;
    // Copies 31 bytes and sets the last one itself, so the name is terminated even if the image's
    // field is full.
    std::memcpy(out->name, e, 31);
    out->name[31] = '\0';
    out->rate = BE32(e + 32);
    out->channels = BE16(e + 36);
    uint32_t bits = BE16(e + 38);
    out->frames = BE32(e + 40);
    out->loopStart = BE32(e + 44);
    out->loopEnd = BE32(e + 48);
    out->dataOffset = BE32(e + 52);
    out->dataSize = BE32(e + 56);
    out->bigEndian = true;
    if (bits != 16 || !ValidLayout(out->rate, out->channels, out->frames))
        return false;
    // Computed in 64 bits: 0x40000000 stereo frames need 0x100000000 bytes, which would wrap to 0
    // in 32 bits and match a stored size of 0.
    if (uint64_t(out->frames) * out->channels * 2 != out->dataSize)
        return false;
    if (uint64_t(out->dataOffset) + out->dataSize > total)
        return false;
    // The loop end is inclusive, so it must be below the frame count; a loop of one frame, with
    // start equal to end, is allowed.
    return out->loopStart <= out->loopEnd && out->loopEnd < out->frames;
}

// Builds each sample from single bytes, so `data` needs no alignment and the host's byte order
// doesn't matter. `out` must hold frames * channels samples.
void FMODBank_Decode(const FMODBankSubSound& sub, const uint8_t* data, uint32_t frames, int16_t* out)
{
    size_t count = size_t(frames) * sub.channels;
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* p = data + i * 2;
        out[i] = int16_t(sub.bigEndian ? BE16(p) : LE16(p));
    }
}

std::vector<uint8_t> FMODBank_Write(const std::vector<FMODBankSound>& sounds)
{
    if (sounds.empty() || sounds.size() > kFMODBankMaxSubSounds)
        throw std::invalid_argument("a bank holds 1 to 1024 sub-sounds");
    // Sample data starts right after the table. Two mono sounds of 100 and 50 samples start at 16
    // + 128 = 144 and 344, and the image is 444 bytes long.
    uint64_t offset = kFMODBankHeaderSize + uint64_t(sounds.size()) * kFMODBankEntrySize;
    uint64_t size = offset;
    for (const FMODBankSound& s : sounds)
        size += s.samples.size() * 2;
    // This limit also keeps each offset and data size within the 32-bit fields written below.
    if (size > 0x7FFFFFFF)
        throw std::invalid_argument("bank too large");
    // The zero fill supplies the name padding and the reserved words, which are not written again.
    std::vector<uint8_t> image(size, 0);
    std::memcpy(image.data(), "SBNK", 4);
    PutBE32(&image[4], 1);
    PutBE32(&image[8], uint32_t(sounds.size()));
    for (size_t i = 0; i < sounds.size(); ++i)
    {
        const FMODBankSound& s = sounds[i];
        // Zero channels give zero frames, which ValidLayout refuses, so there is no division by
        // zero. Five stereo samples give 2 frames, and 2 * 2 != 5 rejects the partial frame.
        uint64_t frames = s.channels ? s.samples.size() / s.channels : 0;
        if (!ValidLayout(s.rate, s.channels, frames) || frames * s.channels != s.samples.size())
            throw std::invalid_argument("sub-sound '" + s.name + "': bad rate, channels or length");
        if (s.name.size() > 31)
            throw std::invalid_argument("sub-sound name longer than 31 characters: " + s.name);
        // Turns the default 0xFFFFFFFF into the last frame; a reader would refuse a loop end past
        // the data.
        uint32_t loopEnd = s.loopEnd >= frames ? uint32_t(frames - 1) : s.loopEnd;
        if (s.loopStart > loopEnd)
            throw std::invalid_argument("sub-sound '" + s.name + "': loop start after loop end");
        uint8_t* e = &image[kFMODBankHeaderSize + i * kFMODBankEntrySize];
        std::memcpy(e, s.name.data(), s.name.size());
        PutBE32(e + 32, s.rate);
        e[36] = 0;
        e[37] = uint8_t(s.channels);
        e[38] = 0;
        e[39] = 16;
        PutBE32(e + 40, uint32_t(frames));
        PutBE32(e + 44, s.loopStart);
        PutBE32(e + 48, loopEnd);
        // Must be stored before the sample loop, which advances `offset` to where the next sound's
        // data begins.
        PutBE32(e + 52, uint32_t(offset));
        PutBE32(e + 56, uint32_t(s.samples.size() * 2));
        for (int16_t v : s.samples)
        {
            image[offset++] = uint8_t(uint16_t(v) >> 8);
            image[offset++] = uint8_t(v);
        }
    }
    return image;
}

void FMODBank_WavHeader(uint8_t out[44], uint32_t channels, uint32_t rate, uint32_t frames)
{
    uint32_t dataSize = frames * channels * 2;
    std::memcpy(out, "RIFF", 4);
    // The RIFF size excludes its own first 8 bytes, hence 44 - 8 = 36 plus the data. For 1000
    // stereo frames that is 4036, with a data size of 4000.
    PutLE32(out + 4, 36 + dataSize);
    std::memcpy(out + 8, "WAVEfmt ", 8);
    PutLE32(out + 16, 16);
    PutLE16(out + 20, 1);
    PutLE16(out + 22, channels);
    PutLE32(out + 24, rate);
    PutLE32(out + 28, rate * channels * 2);
    PutLE16(out + 32, channels * 2);
    PutLE16(out + 34, 16);
    std::memcpy(out + 36, "data", 4);
    PutLE32(out + 40, dataSize);
}
