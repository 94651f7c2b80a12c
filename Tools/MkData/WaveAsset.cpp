/*
 * Builds a wave asset from its text form: a fixed big-endian header followed by a sound bank.
 * MakeWaveAsset reads the text line by line, keeps the header values in locals that start with
 * defaults, and gathers the sub-sound lines separately. Only after the last line does
 * BankFromSources settle where the bank comes from, and the header is written after that because
 * its size field may be the bank's length.
 */
#include "Tools/MkData/WaveAsset.h"

#include "Tools/MkData/SoundBank.h"
#include "Tools/MkData/XmlText.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace MkData
{
namespace
{
// Six 32-bit fields take bytes 0 to 23 and the group name the 32 bytes after them: 24 + 32 = 56.
const size_t kHeaderSize = 56;
const size_t kGroupNameSize = 32;
} // namespace

std::string ReadBankFile(const std::string& value, const std::string& folder, const std::string& where)
{
    // ReadFile's own error knows only the path, so it is replaced by one that names the line of
    // the text.
    try
    {
        return ReadFile(value[0] == '/' ? value : folder + "/" + value);
    }
    catch (const std::exception&)
    {
        throw Error(where + ": cannot read " + value);
    }
}

std::string BankFromSources(bool anySound, const std::string& soundLines, const std::string& bankFile,
                            const std::string& fileName, const std::string& folder)
{
    // The two sides are equal when both sources are given or neither is. An empty bank file counts
    // as not given.
    if (anySound == !bankFile.empty())
        throw Error(fileName + ": give either sound lines or one bank file");
    return anySound ? MakeSoundBank(soundLines, fileName, folder) : bankFile;
}

uint32_t HeaderNumber(const std::string& text, const std::string& where)
{
    char* end = nullptr;
    unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    // strtoull accepts a minus sign and wraps the result, so the sign is refused by hand. A number
    // too large for 64 bits comes back as the maximum and fails the range test.
    if (text.empty() || *end != '\0' || text[0] == '-' || value > 0xFFFFFFFFull)
        throw Error(where + ": expected a number from 0 to 0xFFFFFFFF, got '" + text + "'");
    return uint32_t(value);
}

void PutBE32(std::string* out, size_t at, uint32_t value)
{
    // The highest byte goes first: 0x57415645 is stored as 57 41 56 45.
    for (int i = 0; i < 4; ++i)
        (*out)[at + size_t(i)] = char((value >> (24 - 8 * i)) & 0xFF);
}

std::string MakeWaveAsset(const std::string& text, const std::string& fileName, const std::string& folder)
{
    uint32_t id = 0x57415645; // "WAVE"
    uint32_t version = 3;
    uint32_t flags = 0;
    uint32_t looping = 2;
    uint32_t attenuation = 0;
    std::string group;
    bool sizeGiven = false;
    uint32_t size = 0;
    std::string bank;
    // Sub-sound lines keep their line numbers, so the bank's errors point into this file.
    std::string soundLines;
    bool anySound = false;

    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number)
    {
        const std::string where = fileName + ":" + std::to_string(number);
        std::string content = line.substr(0, line.find('#'));
        std::istringstream words(content);
        std::string key;
        if (!(words >> key))
        {
            soundLines += "\n";
            continue;
        }
        if (key == "sound")
        {
            // The key is the line's first word, so the first match of "sound" is the key itself.
            soundLines += content.substr(content.find("sound") + 5) + "\n";
            anySound = true;
            continue;
        }
        soundLines += "\n";
        std::vector<std::string> values;
        for (std::string word; words >> word;)
            values.push_back(word);
        if (values.empty())
            throw Error(where + ": '" + key + "' needs a value");
        if (key == "flags")
        {
            // A later flags line replaces an earlier one, while words on one line combine:
            // `streamed 3d 0x10` gives 1 | 2 | 0x10 = 0x13.
            flags = 0;
            for (const std::string& word : values)
            {
                if (word == "streamed")
                    flags |= 1;
                else if (word == "3d")
                    flags |= 2;
                else if (word == "syncprime")
                    flags |= 4;
                else if (word == "hardware")
                    flags |= 8;
                else
                    flags |= HeaderNumber(word, where);
            }
            continue;
        }
        if (values.size() != 1)
            throw Error(where + ": '" + key + "' takes one value");
        const std::string& value = values[0];
        if (key == "group")
        {
            // The limit leaves at least one zero byte after the name in its 32-byte field.
            if (value.size() >= kGroupNameSize)
                throw Error(where + ": a group name has at most 31 characters");
            group = value;
        }
        else if (key == "looping")
            looping = HeaderNumber(value, where);
        else if (key == "attenuation")
            attenuation = HeaderNumber(value, where);
        else if (key == "version")
            version = HeaderNumber(value, where);
        else if (key == "id")
            id = HeaderNumber(value, where);
        else if (key == "size")
        {
            size = HeaderNumber(value, where);
            sizeGiven = true;
        }
        else if (key == "bank")
        {
            bank = ReadBankFile(value, folder, where);
        }
        else
            throw Error(where + ": unknown key '" + key + "'");
    }
    bank = BankFromSources(anySound, soundLines, bank, fileName, folder);

    std::string out(kHeaderSize, '\0');
    PutBE32(&out, 0, id);
    PutBE32(&out, 4, version);
    // A size line changes only the number stored here; the bank is neither cut nor padded to
    // match.
    PutBE32(&out, 8, sizeGiven ? size : uint32_t(bank.size()));
    PutBE32(&out, 12, flags);
    PutBE32(&out, 16, looping);
    PutBE32(&out, 20, attenuation);
    out.replace(24, group.size(), group);
    return out + bank;
}
} // namespace MkData
