/*
 * Compiles "KEY = text" lines into a binary string table. Each entry is the key's bytes, a zero
 * byte, the text as big-endian UTF-16 and a zero unit; a big-endian byte count goes before them
 * all. MakeStringTable cuts each line apart, passes the text through Unescape, then alternates
 * DecodeUtf8 and PutUnit until the text is used up. Entries keep the order of the source, and the
 * first bad line stops the work with an Error.
 */
#include "Tools/MkData/StringsCommand.h"

#include "Tools/MkData/XmlText.h"

#include <sstream>

namespace
{
std::string Where(const std::string& fileName, int line)
{
    return fileName + ":" + std::to_string(line) + ": ";
}

// Appends one UTF-16 unit, high byte first; `unit` must fit in 16 bits.
void PutUnit(std::string* pOut, unsigned int unit)
{
    pOut->push_back(static_cast<char>(unit >> 8));
    pOut->push_back(static_cast<char>(unit & 0xFF));
}

/// Decodes one UTF-8 character at `*pIndex` and advances past it; false when the bytes are not
/// a well-formed, shortest-form character of at most U+10FFFF outside the surrogates.
bool DecodeUtf8(const std::string& text, size_t* pIndex, unsigned int* pCode)
{
    const unsigned char lead = static_cast<unsigned char>(text[*pIndex]);
    int extra = 0;
    unsigned int code = 0;
    unsigned int minimum = 0;
    if (lead < 0x80)
        code = lead;
    else if ((lead & 0xE0) == 0xC0)
        extra = 1, code = lead & 0x1F, minimum = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        extra = 2, code = lead & 0x0F, minimum = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        extra = 3, code = lead & 0x07, minimum = 0x10000;
    else
        return false;
    // The last continuation byte must lie inside the text: a three-byte lead at index 5 needs a
    // size of at least 8.
    if (*pIndex + static_cast<size_t>(extra) >= text.size() && extra > 0)
        return false;
    for (int i = 1; i <= extra; ++i)
    {
        const unsigned char next = static_cast<unsigned char>(text[*pIndex + i]);
        if ((next & 0xC0) != 0x80)
            return false;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        code = (code << 6) | (next & 0x3F);
    }
    // `minimum` refuses overlong forms, such as C0 80 for zero. The outputs are set only after
    // this test, so a failure leaves both untouched.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return false;
    *pIndex += static_cast<size_t>(extra) + 1;
    *pCode = code;
    return true;
}

/// "\n" is a new line and "\\" one backslash; any other backslash stays, so registry paths such
/// as "<Game\Sound\Title>" need no doubling.
std::string Unescape(const std::string& text)
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\'))
        {
            result.push_back(text[i + 1] == 'n' ? '\n' : '\\');
            // Skips the second character of the pair, so two backslashes followed by "n" give one
            // backslash and an "n", not a new line.
            ++i;
        }
        else
            result.push_back(text[i]);
    }
    return result;
}
} // namespace

std::string MkData::MakeStringTable(const std::string& source, const std::string& fileName)
{
    std::string entries;
    std::istringstream lines(source);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line))
    {
        ++lineNumber;
        // getline leaves the '\r' of a CRLF line ending, which would otherwise end up in the text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        // The first '=' ends the key, so the text may contain more of them.
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            throw Error(Where(fileName, lineNumber) + "expected KEY = text");
        // Past this test a non-blank character stands before the '=', so the search for the key's
        // end always finds one.
        if (equals == first)
            throw Error(Where(fileName, lineNumber) + "the key is empty");
        const size_t keyEnd = line.find_last_not_of(" \t", equals - 1);
        const std::string key = line.substr(first, keyEnd - first + 1);
        // A zero byte ends the key in the table, so one inside the key would cut it short.
        if (key.find_first_of(" \t") != std::string::npos || key.find('\0') != std::string::npos)
            throw Error(Where(fileName, lineNumber) + "a key is one word of 8-bit characters");
        // Blanks before the text are dropped and those after it are kept. Nothing after the '=' is
        // allowed and makes an empty text.
        const size_t textStart = line.find_first_not_of(" \t", equals + 1);
        const std::string text = Unescape(textStart == std::string::npos ? std::string() : line.substr(textStart));

        entries += key;
        entries.push_back('\0');
        for (size_t i = 0; i < text.size();)
        {
            unsigned int code = 0;
            if (!DecodeUtf8(text, &i, &code))
                throw Error(Where(fileName, lineNumber) + "the text is not UTF-8");
            if (code == 0)
                throw Error(Where(fileName, lineNumber) + "the text holds a zero character");
            if (code >= 0x10000)
            {
                // Characters past 16 bits become a surrogate pair: U+1F600 leaves 0xF600, which
                // gives D83D and DE00.
                code -= 0x10000;
                PutUnit(&entries, 0xD800 | (code >> 10));
                PutUnit(&entries, 0xDC00 | (code & 0x3FF));
            }
            else
                PutUnit(&entries, code);
        }
        PutUnit(&entries, 0);
    }
    if (entries.size() > 0x7FFFFFFFu)
        throw Error(fileName + ": the table is too large");
    // The count is in bytes and leaves out its own four: "OK = Hi" alone makes 2 + 1 + 4 + 2 = 9.
    const unsigned int count = static_cast<unsigned int>(entries.size());
    std::string result;
    for (int shift = 24; shift >= 0; shift -= 8)
        result.push_back(static_cast<char>(count >> shift));
    return result + entries;
}
