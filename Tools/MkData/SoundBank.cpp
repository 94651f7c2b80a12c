/*
 * Turns a text list, one sound a line, into the bytes of a sound bank. MakeSoundBank splits each
 * line into a name, a source and key=value options, then either generates the samples or has
 * FromWav decode them from a file. Both ways fill the same FMODBankSound with interleaved 16-bit
 * samples, so the loop check and the final FMODBank_Write treat them alike. Errors found in a line
 * carry the file name and line number.
 */
#include "Tools/MkData/SoundBank.h"

#include "Platform/FMOD/FMODBank.h"
#include "Tools/MkData/XmlText.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>

namespace MkData
{
namespace
{
// Gives `fallback`, unchecked, when the key is absent; otherwise the whole value must parse and
// lie within `lo` and `hi`, both included. Callers that need an integer cast the result, which
// drops any fraction: channels=1.5 becomes 1.
double Number(const std::map<std::string, std::string>& keys, const char* key, double fallback, double lo, double hi,
              const std::string& where)
{
    auto it = keys.find(key);
    if (it == keys.end())
        return fallback;
    char* end = nullptr;
    double value = std::strtod(it->second.c_str(), &end);
    // The range test is written as a negated "inside" so that "nan", which strtod accepts and
    // which fails every comparison, is refused too.
    if (it->second.empty() || *end != '\0' || !(value >= lo && value <= hi))
        throw Error(where + ": " + key + " must be a number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return value;
}

FMODBankSound FromWav(const std::string& path, const std::string& where)
{
    std::string bytes;
    try
    {
        bytes = ReadFile(path);
    }
    catch (const std::exception&)
    {
        // Replaces the reader's own exception so that the message names the line of the list that
        // asked for the file.
        throw Error(where + ": cannot read " + path);
    }
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    FMODBankInfo info;
    FMODBankSubSound sub;
    if (!FMODBank_Parse(data, bytes.size(), bytes.size(), &info) || info.format != FMODBankFormat_WAV ||
        !FMODBank_GetSubSound(data, bytes.size(), bytes.size(), info, 0, &sub))
        throw Error(where + ": " + path + " is not a 16-bit PCM WAV file of 1 or 2 channels");
    FMODBankSound sound;
    sound.rate = sub.rate;
    sound.channels = sub.channels;
    // One frame holds a sample for each channel, so 100 stereo frames need 200 samples; the buffer
    // must have that size before the decoder writes into it.
    sound.samples.resize(size_t(sub.frames) * sub.channels);
    FMODBank_Decode(sub, data + sub.dataOffset, sub.frames, sound.samples.data());
    return sound;
}
} // namespace

std::string MakeSoundBank(const std::string& text, const std::string& fileName, const std::string& folder)
{
    std::vector<FMODBankSound> sounds;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number)
    {
        std::string where = fileName + ":" + std::to_string(number);
        // A '#' anywhere starts a comment, even inside a word. Without one, `hash` is npos and
        // substr keeps the whole line.
        size_t hash = line.find('#');
        std::istringstream words(line.substr(0, hash));
        std::string name, source, word;
        if (!(words >> name))
            continue;
        if (!(words >> source))
            throw Error(where + ": expected NAME SOURCE [key=value ...]");
        std::map<std::string, std::string> keys;
        while (words >> word)
        {
            size_t eq = word.find('=');
            // emplace refuses a key that is already there, so a repeated key is an error rather
            // than a silent override. The split is at the first '=', so a value may itself contain
            // one.
            if (eq == std::string::npos || !keys.emplace(word.substr(0, eq), word.substr(eq + 1)).second)
                throw Error(where + ": expected key=value once per key, got '" + word + "'");
        }
        FMODBankSound sound;
        if (source == "sine" || source == "noise" || source == "silence")
        {
            // All six settings are read whatever the source, so a bad frequency is reported even
            // for silence.
            sound.rate = uint32_t(Number(keys, "rate", 48000, kFMODBankMinRate, kFMODBankMaxRate, where));
            sound.channels = uint32_t(Number(keys, "channels", 1, 1, 2, where));
            double seconds = Number(keys, "seconds", 1.0, 0.0001, 600.0, where);
            double amplitude = Number(keys, "amplitude", 0.5, 0.0, 1.0, where);
            double frequency = Number(keys, "frequency", 440.0, 1.0, 20000.0, where);
            uint32_t seed = uint32_t(Number(keys, "seed", 1, 0, 4294967295.0, where));
            // Rounds to the nearest frame: 0.0001 seconds at 48000 Hz is 4.8, so 5 frames. A
            // product under one half would round to 0, and the next step raises that to 1 so the
            // sound is never empty.
            size_t frames = size_t(std::llround(seconds * sound.rate));
            if (frames == 0)
                frames = 1;
            for (size_t i = 0; i < frames; ++i)
            {
                double value = 0.0;
                if (source == "sine")
                    value = std::sin(2.0 * M_PI * frequency * double(i) / double(sound.rate));
                else if (source == "noise")
                {
                    seed = seed * 1664525u + 1013904223u; // a fixed generator: the same bank every build
                    // The top 16 bits, 0 to 65535, map to -1.0 up to just under 1.0; 49152 gives
                    // 0.5.
                    value = double(int32_t(seed >> 16) - 32768) / 32768.0;
                }
                // Scaling by 32767 keeps full amplitude inside int16_t on both sides, and a sine
                // peak at amplitude 0.5 becomes 16384.
                int16_t sample = int16_t(std::lround(value * amplitude * 32767.0));
                for (uint32_t c = 0; c < sound.channels; ++c)
                    sound.samples.push_back(sample);
            }
        }
        else
        {
            // A WAV file brings its own rate, channels and length, so these keys are refused here
            // instead of being ignored.
            for (const char* key : {"rate", "channels", "seconds", "amplitude", "frequency", "seed"})
                if (keys.count(key))
                    throw Error(where + ": " + key + " applies to generated sounds only");
            sound = FromWav(source[0] == '/' ? source : folder + "/" + source, where);
        }
        auto loop = keys.find("loop");
        if (loop != keys.end())
        {
            unsigned long start = 0, end = 0;
            char extra = 0;
            // The %c catches trailing text: "10:20x" converts three items, so only a clean pair
            // gives exactly 2.
            if (std::sscanf(loop->second.c_str(), "%lu:%lu%c", &start, &end, &extra) != 2)
                throw Error(where + ": loop takes START:END in frames");
            sound.loopStart = uint32_t(start);
            sound.loopEnd = uint32_t(end);
            // Dividing by the channels turns samples into frames. END must be an existing frame,
            // so 48000 frames allow at most 47999.
            if (start > end || end >= sound.samples.size() / sound.channels)
                throw Error(where + ": the loop must lie within the sound, start before end");
        }
        for (const auto& key : keys)
            if (key.first != "loop" && key.first != "rate" && key.first != "channels" && key.first != "seconds" &&
                key.first != "amplitude" && key.first != "frequency" && key.first != "seed")
                throw Error(where + ": unknown key '" + key.first + "'");
        sound.name = name;
        sounds.push_back(std::move(sound));
    }
    try
    {
        std::vector<uint8_t> image = FMODBank_Write(sounds);
        return std::string(image.begin(), image.end());
    }
    catch (const std::invalid_argument& error)
    {
        // The bank is written after all lines are read, so this error can name only the file.
        throw Error(fileName + ": " + error.what());
    }
}
} // namespace MkData
