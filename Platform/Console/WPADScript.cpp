/*
 * Turns the text of an input script into a frame-ordered list of records that the simulated
 * remotes can play. WPADParseScript cuts the text into lines, SplitWords breaks each line into
 * words, and ParseLine reads frame and channel, then takes the rest as an event or as held buttons
 * followed by ParseKey settings. Each record starts from the defaults of WPADScriptLine, so the
 * parsers write just what a line states. A helper that fails leaves its reason in a string, and
 * the first bad line discards the whole script. No state outlives a call, apart from the constant
 * name tables.
 */
#include "Platform/Console/WPADScript.h"

#include "Platform/Console/WPAD.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Ties a script word to one button bit. The flag is needed because the two button sets reuse bit
// values: 0x0001 is left on the remote but up on the Classic Controller, so the bit alone does not
// tell which word it belongs to.
struct ButtonName
{
    const char* m_pName;
    u32 m_Bit;
    bool m_Classic;
};

// The key-binding file's joystick names of the digital buttons.
const ButtonName kButtons[] = {
    {"a", WPAD_BUTTON_A, false},
    {"b", WPAD_BUTTON_B, false},
    {"1", WPAD_BUTTON_1, false},
    {"2", WPAD_BUTTON_2, false},
    {"plus", WPAD_BUTTON_PLUS, false},
    {"minus", WPAD_BUTTON_MINUS, false},
    {"home", WPAD_BUTTON_HOME, false},
    {"dp_up", WPAD_BUTTON_UP, false},
    {"dp_down", WPAD_BUTTON_DOWN, false},
    {"dp_left", WPAD_BUTTON_LEFT, false},
    {"dp_right", WPAD_BUTTON_RIGHT, false},
    {"n_c", WPAD_BUTTON_C, false},
    {"n_z", WPAD_BUTTON_Z, false},
    {"cl_a", WPAD_CL_BUTTON_A, true},
    {"cl_b", WPAD_CL_BUTTON_B, true},
    {"cl_x", WPAD_CL_BUTTON_X, true},
    {"cl_y", WPAD_CL_BUTTON_Y, true},
    {"cl_l", WPAD_CL_TRIGGER_ZL, true},
    {"cl_r", WPAD_CL_TRIGGER_ZR, true},
    {"cl_plus", WPAD_CL_BUTTON_PLUS, true},
    {"cl_minus", WPAD_CL_BUTTON_MINUS, true},
    {"cl_home", WPAD_CL_BUTTON_HOME, true},
    {"cl_dp_up", WPAD_CL_BUTTON_UP, true},
    {"cl_dp_down", WPAD_CL_BUTTON_DOWN, true},
    {"cl_dp_left", WPAD_CL_BUTTON_LEFT, true},
    {"cl_dp_right", WPAD_CL_BUTTON_RIGHT, true},
};

struct TypeName
{
    const char* m_pName;
    u32 m_DevType;
};

// Names accepted after "extension"; types without a name here can still be given by number.
const TypeName kTypes[] = {
    {"none", WPAD_DEV_CORE},  {"nunchuk", WPAD_DEV_FREESTYLE}, {"classic", WPAD_DEV_CLASSIC},
    {"mplus", WPAD_DEV_MPLS}, {"tablet", WPAD_DEV_TABLET},
};

// A line split into blank-separated words; the words point into the line's own copy.
std::vector<std::string> SplitWords(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size())
    {
        // Carriage return counts as a blank, so files with CRLF line ends parse the same as LF
        // files.
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        // Trailing blanks leave start at the end of the line; without this test they would add an
        // empty word, and the caller reads the first character of each word.
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

// A whole decimal integer within [min, max].
bool ParseInt(const std::string& text, long long min, long long max, long long* pValue)
{
    // The empty text must be refused here, since strtoll would read it as 0 with nothing left
    // over. Twenty characters hold any long long, sign included.
    if (text.empty() || text.size() > 20)
        return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an earlier error would
    // otherwise fail a good number.
    errno = 0;
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < min || value > max)
        return false;
    *pValue = value;
    return true;
}

// Reads one number that must fill the whole text and lie within [min, max]; the output is written
// on success alone.
bool ParseFloat(const std::string& text, float min, float max, float* pValue)
{
    if (text.empty() || text.size() > 32)
        return false;
    char* end = nullptr;
    errno = 0;
    float value = std::strtof(text.c_str(), &end);
    // strtof accepts "nan" and "inf", and a NaN passes both range comparisons, hence the separate
    // finite test.
    if (errno != 0 || *end != '\0' || !std::isfinite(value) || value < min || value > max)
        return false;
    *pValue = value;
    return true;
}

// Keeps empty parts, unlike SplitWords: "1,,2" gives three parts and an empty text gives one.
// Callers rely on this to refuse a missing number or button name instead of skipping it.
std::vector<std::string> SplitList(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;)
    {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// Needs exactly count numbers. On failure the earlier elements may already be overwritten, which
// does no harm because the caller then drops the whole record.
bool ParseFloats(const std::string& text, size_t count, float min, float max, float* pValues)
{
    std::vector<std::string> parts = SplitList(text, ',');
    if (parts.size() != count)
        return false;
    for (size_t i = 0; i < count; ++i)
    {
        if (!ParseFloat(parts[i], min, max, &pValues[i]))
            return false;
    }
    return true;
}

// Ors each named button into the remote or Classic word by its table flag: "a+b" gives 0x0800 |
// 0x0400 = 0x0C00 in m_Hold. A stray '+' yields an empty name, which is reported as unknown.
bool ParseButtons(const std::string& text, WPADScriptLine* pLine, std::string* pWhy)
{
    if (text == "-")
        return true;
    for (const std::string& name : SplitList(text, '+'))
    {
        const ButtonName* pFound = nullptr;
        for (const ButtonName& button : kButtons)
        {
            if (name == button.m_pName)
                pFound = &button;
        }
        if (!pFound)
        {
            *pWhy = "unknown button \"" + name + "\"";
            return false;
        }
        (pFound->m_Classic ? pLine->m_ClassicHold : pLine->m_Hold) |= pFound->m_Bit;
    }
    return true;
}

// Splits at the first '=' and stores the value in the matching field. When a key is repeated on a
// line, the later value wins.
bool ParseKey(const std::string& word, WPADScriptLine* pLine, std::string* pWhy)
{
    size_t equals = word.find('=');
    if (equals == std::string::npos)
    {
        *pWhy = "expected key=value, got \"" + word + "\"";
        return false;
    }
    std::string key = word.substr(0, equals);
    std::string value = word.substr(equals + 1);
    bool ok = false;
    if (key == "ptr")
    {
        if (value == "none")
        {
            pLine->m_PointerValid = false;
            ok = true;
        }
        else
        {
            ok = ParseFloats(value, 2, -1.0f, 1.0f, pLine->m_Pointer);
            pLine->m_PointerValid = ok;
        }
    }
    else if (key == "acc")
        ok = ParseFloats(value, 3, -8.0f, 8.0f, pLine->m_Acc);
    else if (key == "nacc")
        ok = ParseFloats(value, 3, -8.0f, 8.0f, pLine->m_NunchukAcc);
    else if (key == "stick")
        ok = ParseFloats(value, 2, -1.0f, 1.0f, pLine->m_Stick);
    else if (key == "lstick")
        ok = ParseFloats(value, 2, -1.0f, 1.0f, pLine->m_LeftStick);
    else if (key == "rstick")
        ok = ParseFloats(value, 2, -1.0f, 1.0f, pLine->m_RightStick);
    else if (key == "trig")
        ok = ParseFloats(value, 2, 0.0f, 1.0f, pLine->m_Triggers);
    else if (key == "pen")
    {
        std::vector<std::string> parts = SplitList(value, ',');
        ok = parts.size() == 3;
        // Testing ok first keeps the loop from indexing parts when their number is not three, and
        // stops it at the first bad part. The range limit makes the cast to u16 lossless.
        for (size_t i = 0; ok && i < 3; ++i)
        {
            long long v = 0;
            ok = ParseInt(parts[i], 0, 0xFFFF, &v);
            pLine->m_Pen[i] = static_cast<u16>(v);
        }
    }
    else if (key == "err")
    {
        long long v = 0;
        // The error codes run downwards, so the lowest, WPAD_ERR_INVALID (-4), is the minimum and
        // WPAD_ERR_NONE (0) the maximum.
        ok = ParseInt(value, WPAD_ERR_INVALID, WPAD_ERR_NONE, &v);
        pLine->m_Error = static_cast<s8>(v);
    }
    else
    {
        *pWhy = "unknown key \"" + key + "\"";
        return false;
    }
    if (!ok)
        *pWhy = "bad value for " + key + ": \"" + value + "\"";
    return ok;
}

// Every path that returns false must set pWhy, because WPADParseScript detects a bad line by that
// text and ignores the return value.
bool ParseLine(const std::vector<std::string>& words, WPADScriptLine* pLine, std::string* pWhy)
{
    if (words.size() < 3)
    {
        *pWhy = "expected FRAME CHANNEL BUTTONS or an event";
        return false;
    }
    long long frame = 0;
    long long channel = 0;
    if (!ParseInt(words[0], 0, 0xFFFFFFFFll, &frame))
    {
        *pWhy = "bad frame \"" + words[0] + "\"";
        return false;
    }
    if (!ParseInt(words[1], 0, WPAD_MAX_CONTROLLERS - 1, &channel))
    {
        *pWhy = "bad channel \"" + words[1] + "\" (0 to 3)";
        return false;
    }
    pLine->m_Frame = static_cast<u32>(frame);
    pLine->m_Channel = static_cast<s32>(channel);
    const std::string& what = words[2];
    // Event words are tested before buttons, as ParseButtons would reject them as unknown names.
    if (what == "connect" || what == "disconnect" || what == "lowbattery")
    {
        pLine->m_Kind = what == "connect"      ? WPADScriptKind_Connect
                        : what == "disconnect" ? WPADScriptKind_Disconnect
                                               : WPADScriptKind_LowBattery;
        if (words.size() != 3)
        {
            *pWhy = what + " takes no arguments";
            return false;
        }
        return true;
    }
    if (what == "extension")
    {
        pLine->m_Kind = WPADScriptKind_Extension;
        if (words.size() != 4)
        {
            *pWhy = "expected extension TYPE";
            return false;
        }
        // Names are tried before numbers, so "tablet" and "29" give the same device type.
        for (const TypeName& type : kTypes)
        {
            if (words[3] == type.m_pName)
            {
                pLine->m_DevType = type.m_DevType;
                return true;
            }
        }
        long long devType = 0;
        if (!ParseInt(words[3], 0, 255, &devType))
        {
            *pWhy = "bad extension type \"" + words[3] + "\"";
            return false;
        }
        pLine->m_DevType = static_cast<u32>(devType);
        return true;
    }
    pLine->m_Kind = WPADScriptKind_Sample;
    if (!ParseButtons(what, pLine, pWhy))
        return false;
    for (size_t i = 3; i < words.size(); ++i)
    {
        if (!ParseKey(words[i], pLine, pWhy))
            return false;
    }
    return true;
}
} // namespace

// The text needs no terminating NUL, as length alone bounds it. pLines is emptied first and stays
// empty on failure; pError is written on failure alone.
bool WPADParseScript(const char* text, size_t length, const char* fileName, std::vector<WPADScriptLine>* pLines,
                     std::string* pError)
{
    pLines->clear();
    size_t pos = 0;
    unsigned lineNumber = 0;
    while (pos < length)
    {
        const char* start = text + pos;
        const void* newline = std::memchr(start, '\n', length - pos);
        size_t lineLength = newline ? static_cast<size_t>(static_cast<const char*>(newline) - start) : length - pos;
        // Steps over the newline too. A last line without one leaves pos at length + 1, which
        // still ends the loop: for "a\nb" pos goes 0, 2, 4 with length 3.
        pos += lineLength + 1;
        // Counted before blank and comment lines are skipped, so the number in an error matches
        // the line in the file.
        ++lineNumber;
        std::string line(start, lineLength);
        std::vector<std::string> words = SplitWords(line);
        // A word starting with '#' starts a comment, to the end of the line.
        for (size_t i = 0; i < words.size(); ++i)
        {
            if (words[i][0] == '#')
            {
                words.resize(i);
                break;
            }
        }
        if (words.empty())
            continue;
        std::string why;
        WPADScriptLine parsed;
        // The number parsers take '\0' as the end of a word, so an embedded NUL would hide
        // whatever follows it.
        if (line.find('\0') != std::string::npos)
            why = "a NUL byte in the line";
        else
            ParseLine(words, &parsed, &why);
        if (!why.empty())
        {
            char where[64];
            std::snprintf(where, sizeof(where), ":%u: ", lineNumber);
            *pError = std::string(fileName) + where + why;
            pLines->clear();
            return false;
        }
        pLines->push_back(parsed);
    }
    // The sort must be stable so that lines of one frame keep their file order: frames 5, 2, 5
    // become 2, then the first 5, then the second.
    std::stable_sort(pLines->begin(), pLines->end(),
                     [](const WPADScriptLine& a, const WPADScriptLine& b) { return a.m_Frame < b.m_Frame; });
    return true;
}
