/*
 * Turns event project text into three flat arrays (categories, events, parameters) and writes such
 * a description back as text. FMODEventProject_Parse walks the image line by line, cuts off
 * comments, splits the rest into words and hands event and param lines to their own parsers, which
 * read key=value pairs through Pairs. Order matters: the header comes first, a category must stand
 * above the events that name it, and a param line extends the last event read. The first error
 * ends the parse, with its line and message recorded by Fail.
 */
#include "Platform/FMOD/FMODEventProject.h"

#include "Platform/FMOD/FMODEvent.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
// Also bounds the arrays in Pairs: two words are the keyword and the name, so a line yields at
// most 14 pairs. An event line with its eleven keys needs 13 words.
const uint32_t kMaxWords = 16;

// A word of a line: a view into the image, never terminated there.
struct Word
{
    // Valid only as long as the image is, so whatever is kept past the parse has to be copied out.
    const char* text;
    size_t length;
};

// Returns false in each case, so a caller can record an error and leave in one statement. A null
// `error` is allowed, and vsnprintf cuts a message that is too long, such as one quoting a
// 127-character path.
bool Fail(FMODEventProjectError* error, uint32_t line, const char* format, ...)
{
    if (error)
    {
        error->line = line;
        va_list args;
        va_start(args, format);
        std::vsnprintf(error->message, sizeof(error->message), format, args);
        va_end(args);
    }
    return false;
}

// Exact and case-sensitive, unlike the strcasecmp used for names. The length test comes first, so
// memcmp stays inside the word.
bool Is(const Word& word, const char* text)
{
    return word.length == std::strlen(text) && std::memcmp(word.text, text, word.length) == 0;
}

bool NameChar(char c, bool slash)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-' || (slash && c == '/');
}

// Copies a name into `out` (of `size` bytes, so at most size - 1 characters). `path` allows
// inner single slashes; `any` allows every printable character.
bool CopyName(const Word& word, char* out, size_t size, bool path, bool any)
{
    // A length equal to `size` is refused too, as the terminator needs a byte: a 128-byte field
    // takes 127 characters.
    if (word.length == 0 || word.length >= size)
        return false;
    // With `any` the characters are not tested here; the parser has already refused control and
    // non-ASCII bytes and split at blanks.
    for (size_t i = 0; i < word.length; ++i)
        if (!any && !NameChar(word.text[i], path))
            return false;
    if (path && (word.text[0] == '/' || word.text[word.length - 1] == '/'))
        return false;
    // Starts at 1 to look back one character: sfx//door fails at the second slash.
    for (size_t i = 1; path && i < word.length; ++i)
        if (word.text[i] == '/' && word.text[i - 1] == '/')
            return false;
    // Nothing is written to `out` before this point, so a refused name leaves the field as it was.
    std::memcpy(out, word.text, word.length);
    out[word.length] = '\0';
    return true;
}

bool Number(const Word& value, float* out)
{
    char buffer[64];
    // strtof needs a terminated string, hence the copy, which limits a number to 63 characters. An
    // empty word must be refused here: strtof would stop at once on the terminator and the word
    // would pass for 0.
    if (value.length == 0 || value.length >= sizeof(buffer))
        return false;
    std::memcpy(buffer, value.text, value.length);
    buffer[value.length] = '\0';
    char* end = nullptr;
    float v = std::strtof(buffer, &end);
    // The whole word must be consumed, so 1.5x is refused, and isfinite turns away inf, nan and
    // values that overflow, such as 1e99.
    if (*end != '\0' || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

bool Integer(const Word& value, uint32_t lo, uint32_t hi, uint32_t* out)
{
    // Nine digits reach at most 999999999, which fits in 32 bits, so the sum below can't wrap.
    // Signs are refused, leading zeros are not: 007 gives 7.
    if (value.length == 0 || value.length > 9)
        return false;
    uint32_t v = 0;
    for (size_t i = 0; i < value.length; ++i)
    {
        if (value.text[i] < '0' || value.text[i] > '9')
            return false;
        v = v * 10 + uint32_t(value.text[i] - '0');
    }
    if (v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

// The position gives the value: index 0 stands for 1, so just-fail at index 3 is 4. Behaviour and
// FMODEventProject_Write both rely on this order.
const char* const kBehaviours[] = {"steal-oldest", "steal-newest", "steal-quietest", "just-fail",
                                   "just-fail-if-quietest"};

bool Behaviour(const Word& value, uint32_t* out)
{
    for (uint32_t i = 0; i < 5; ++i)
        if (Is(value, kBehaviours[i]))
        {
            *out = i + 1;
            return true;
        }
    return Integer(value, 1, 5, out);
}

// key=value pairs after the first two words; each key once.
struct Pairs
{
    // Three parallel arrays, filled up to `count`. A flag in `used` is set once a parser has asked
    // for that key, so a flag still unset at the end marks a key the line type doesn't know.
    Word keys[kMaxWords];
    Word values[kMaxWords];
    bool used[kMaxWords];
    uint32_t count = 0;

    // Null means the key was not given, and the caller then keeps its default or reports a missing
    // key. The pointer leads into this object and must not outlive it.
    const Word* Take(const char* key)
    {
        for (uint32_t i = 0; i < count; ++i)
            if (Is(keys[i], key))
            {
                used[i] = true;
                return &values[i];
            }
        return nullptr;
    }
};

bool SplitPairs(const Word* words, uint32_t count, Pairs* pairs, uint32_t line, FMODEventProjectError* error)
{
    for (uint32_t i = 2; i < count; ++i)
    {
        // The first '=' divides the word, so a value may itself contain one. An empty key is
        // refused here, an empty value is left to the check of that key.
        const char* eq = static_cast<const char*>(std::memchr(words[i].text, '=', words[i].length));
        if (eq == nullptr || eq == words[i].text)
            return Fail(error, line, "expected key=value");
        Word key{words[i].text, size_t(eq - words[i].text)};
        for (uint32_t k = 0; k < pairs->count; ++k)
            if (pairs->keys[k].length == key.length && std::memcmp(pairs->keys[k].text, key.text, key.length) == 0)
                return Fail(error, line, "a key is given twice");
        pairs->keys[pairs->count] = key;
        // For volume=0.5 the word has 10 characters with '=' at offset 6, which leaves a value of
        // 10 - 6 - 1 = 3.
        pairs->values[pairs->count] = {eq + 1, size_t(words[i].text + words[i].length - eq - 1)};
        pairs->used[pairs->count] = false;
        pairs->count++;
    }
    return true;
}

// Must run after the last Take of a line, or a valid key would be reported as unknown. A misspelt
// key thus fails the parse instead of being ignored.
bool AllUsed(const Pairs& pairs, uint32_t line, FMODEventProjectError* error)
{
    for (uint32_t i = 0; i < pairs.count; ++i)
        if (!pairs.used[i])
            return Fail(error, line, "unknown key");
    return true;
}

// Builds the event in a local and appends it once the whole line has passed, so a bad line leaves
// no half-filled event behind. Optional keys follow one pattern: Take puts the value or null in
// `v`, and null skips the check.
bool ParseEvent(const Word* words, uint32_t count, FMODEventProjectDesc* out, uint32_t line,
                FMODEventProjectError* error)
{
    FMODEventDesc e;
    // Zeros carry meaning for what the line leaves out: an empty sound stands for the first
    // sub-sound, and paramCount starts at 0 for the param lines to raise.
    std::memset(&e, 0, sizeof(e));
    if (count < 2 || !CopyName(words[1], e.name, sizeof(e.name), true, false))
        return Fail(error, line, "expected an event path of 1 to 127 name characters");
    for (const FMODEventDesc& other : out->events)
        if (strcasecmp(other.name, e.name) == 0)
            return Fail(error, line, "event %s is given twice", e.name);
    if (out->events.size() >= kFMODEventMaxEvents)
        return Fail(error, line, "more than %u events", kFMODEventMaxEvents);
    Pairs pairs;
    if (!SplitPairs(words, count, &pairs, line, error))
        return false;
    const Word* v = pairs.Take("bank");
    if (v == nullptr || !CopyName(*v, e.bank, sizeof(e.bank), false, true))
        return Fail(error, line, "bank= must name a bank of 1 to 70 characters");
    if ((v = pairs.Take("sound")) && !CopyName(*v, e.sound, sizeof(e.sound), false, true))
        return Fail(error, line, "sound= must name a sub-sound of 1 to 31 characters");
    if ((v = pairs.Take("mode")) && !(Is(*v, "2d") || Is(*v, "3d")))
        return Fail(error, line, "mode= must be 2d or 3d");
    // `v` still holds the mode value, or null when the key is missing, which makes 2d the default.
    // Rolloff and loop work the same way, with log and no.
    e.is3D = v && Is(*v, "3d");
    if ((v = pairs.Take("rolloff")) && !(Is(*v, "log") || Is(*v, "linear")))
        return Fail(error, line, "rolloff= must be log or linear");
    e.linearRolloff = v && Is(*v, "linear");
    if ((v = pairs.Take("loop")) && !(Is(*v, "yes") || Is(*v, "no")))
        return Fail(error, line, "loop= must be yes or no");
    e.loop = v && Is(*v, "yes");
    e.minDistance = 1.0f;
    e.maxDistance = 10000.0f;
    if ((v = pairs.Take("mindistance")) && !Number(*v, &e.minDistance))
        return Fail(error, line, "mindistance= must be a number");
    if ((v = pairs.Take("maxdistance")) && !Number(*v, &e.maxDistance))
        return Fail(error, line, "maxdistance= must be a number");
    // Tested after both keys, so a default takes part too: mindistance=20000 alone fails, because
    // maxdistance is still 10000.
    if (!(e.minDistance >= 0.0f && e.maxDistance >= e.minDistance))
        return Fail(error, line, "the distances must be 0 <= mindistance <= maxdistance");
    e.volume = 1.0f;
    if ((v = pairs.Take("volume")) && !(Number(*v, &e.volume) && e.volume >= 0.0f && e.volume <= 1.0f))
        return Fail(error, line, "volume= must be a number from 0 to 1");
    e.maxPlaybacks = 1;
    if ((v = pairs.Take("maxplaybacks")) && !Integer(*v, 1, kFMODEventMaxPlaybacks, &e.maxPlaybacks))
        return Fail(error, line, "maxplaybacks= must be 1 to %u", kFMODEventMaxPlaybacks);
    e.behaviour = FMOD_EVENT_MAXPLAYBACKS_STEAL_OLDEST;
    if ((v = pairs.Take("behaviour")) && !Behaviour(*v, &e.behaviour))
        return Fail(error, line, "behaviour= must be 1 to 5 or a behaviour's name");
    std::strcpy(e.category, "master");
    if ((v = pairs.Take("category")))
    {
        // Only categories from lines above are in the list at this point. The event keeps its own
        // spelling, so Music matches a declared music, and later lookups have to ignore case as
        // well.
        bool known = false;
        if (CopyName(*v, e.category, sizeof(e.category), false, false))
        {
            known = strcasecmp(e.category, "master") == 0;
            for (const FMODEventCategoryDesc& c : out->categories)
                known = known || strcasecmp(c.name, e.category) == 0;
        }
        if (!known)
            return Fail(error, line, "category= must name master or a category declared above");
    }
    if (!AllUsed(pairs, line, error))
        return false;
    // The event's parameters start where the shared array ends now: index 3 if earlier events own
    // three. As params join only the last event, each event's block stays contiguous.
    e.firstParam = uint32_t(out->params.size());
    out->events.push_back(e);
    return true;
}

bool ParseParam(const Word* words, uint32_t count, FMODEventProjectDesc* out, uint32_t line,
                FMODEventProjectError* error)
{
    if (out->events.empty())
        return Fail(error, line, "a param belongs to an event above it");
    // Params go to the last event even when category lines stand in between. The reference stays
    // good through the push_back below, which grows another array.
    FMODEventDesc& e = out->events.back();
    FMODEventParamDesc p;
    std::memset(&p, 0, sizeof(p));
    if (count < 2 || !CopyName(words[1], p.name, sizeof(p.name), false, false))
        return Fail(error, line, "expected a parameter name of 1 to 63 name characters");
    // Looks only at this event's block, so two events may each have a parameter of the same name.
    for (uint32_t i = 0; i < e.paramCount; ++i)
        if (strcasecmp(out->params[e.firstParam + i].name, p.name) == 0)
            return Fail(error, line, "parameter %s is given twice", p.name);
    if (e.paramCount >= kFMODEventMaxParams)
        return Fail(error, line, "more than %u parameters", kFMODEventMaxParams);
    Pairs pairs;
    if (!SplitPairs(words, count, &pairs, line, error))
        return false;
    const Word* lo = pairs.Take("min");
    const Word* hi = pairs.Take("max");
    if (!lo || !hi || !Number(*lo, &p.rangeMin) || !Number(*hi, &p.rangeMax) || !(p.rangeMin < p.rangeMax))
        return Fail(error, line, "min= and max= must be numbers, min below max");
    p.value = p.rangeMin;
    const Word* v = pairs.Take("value");
    if (v && !(Number(*v, &p.value) && p.value >= p.rangeMin && p.value <= p.rangeMax))
        return Fail(error, line, "value= must be a number within the range");
    if ((v = pairs.Take("volume")))
    {
        const char* colon = static_cast<const char*>(std::memchr(v->text, ':', v->length));
        // With 0.2:1 the colon is at offset 3, so `a` is 0.2 and `b` is the 5 - 3 - 1 = 1
        // character after it. A second colon would end up in `b`, where Number refuses it.
        Word a{v->text, colon ? size_t(colon - v->text) : 0};
        Word b{colon ? colon + 1 : v->text, colon ? size_t(v->text + v->length - colon - 1) : 0};
        if (!colon || !Number(a, &p.volumeAtMin) || !Number(b, &p.volumeAtMax) || p.volumeAtMin < 0.0f ||
            p.volumeAtMin > 1.0f || p.volumeAtMax < 0.0f || p.volumeAtMax > 1.0f)
            return Fail(error, line, "volume= takes A:B, each from 0 to 1");
        p.drivesVolume = true;
    }
    if (!AllUsed(pairs, line, error))
        return false;
    // The entry and the count change together, after the last check; otherwise firstParam and
    // paramCount would not describe the array.
    out->params.push_back(p);
    e.paramCount++;
    return true;
}
} // namespace

// `out` is emptied first and filled as lines pass, so after a failure it still holds what came
// before the bad line. `error` may be null, `out` may not.
bool FMODEventProject_Parse(const uint8_t* bytes, size_t size, FMODEventProjectDesc* out, FMODEventProjectError* error)
{
    out->categories.clear();
    out->events.clear();
    out->params.clear();
    if (bytes == nullptr || size == 0 || size > kFMODEventProjectMaxBytes)
        return Fail(error, 0, "the image must hold 1 to %u bytes", kFMODEventProjectMaxBytes);
    const char* text = reinterpret_cast<const char*>(bytes);
    bool sawHeader = false;
    uint32_t line = 0;
    for (size_t at = 0; at < size;)
    {
        ++line;
        const char* nl = static_cast<const char*>(std::memchr(text + at, '\n', size - at));
        // A last line without a newline ends at `size`; `at` then becomes size + 1 and the loop
        // stops. A newline as the final byte leaves `at` equal to `size`, so no extra line is
        // counted.
        size_t end = nl ? size_t(nl - text) : size;
        size_t length = end - at;
        const char* start = text + at;
        at = end + 1;
        // Drops a single CR at the end of the line; one elsewhere fails the character test below.
        if (length > 0 && start[length - 1] == '\r')
            --length;
        if (length > kFMODEventProjectMaxLine)
            return Fail(error, line, "a line is longer than %u bytes", kFMODEventProjectMaxLine);
        // Runs before comments are cut, so they must be ASCII as well. Where char is signed, bytes
        // from 0x80 are negative and fail the first test; the cast catches them where it is not. A
        // zero byte fails too, so a copied name can't end early.
        for (size_t i = 0; i < length; ++i)
            if ((start[i] < 0x20 && start[i] != '\t') || static_cast<unsigned char>(start[i]) >= 0x7F)
                return Fail(error, line, "only printable ASCII, blanks and tabs are allowed");
        // A '#' counts even inside a word: bank=a#b is read as bank=a.
        const char* hash = static_cast<const char*>(std::memchr(start, '#', length));
        if (hash)
            length = size_t(hash - start);

        Word words[kMaxWords];
        uint32_t count = 0;
        for (size_t i = 0; i < length;)
        {
            while (i < length && (start[i] == ' ' || start[i] == '\t'))
                ++i;
            size_t first = i;
            while (i < length && start[i] != ' ' && start[i] != '\t')
                ++i;
            if (i == first)
                break;
            if (count == kMaxWords)
                return Fail(error, line, "more than %u words", kMaxWords);
            words[count++] = {start + first, i - first};
        }
        if (count == 0)
            continue;

        // Blank and comment lines are skipped before this, so they may precede the header. A
        // second header line matches no branch below and is refused.
        if (!sawHeader)
        {
            if (count != 2 || !Is(words[0], "eventproject"))
                return Fail(error, line, "expected 'eventproject 1' first");
            if (!Is(words[1], "1"))
                return Fail(error, line, "only version 1 is read");
            sawHeader = true;
        }
        else if (Is(words[0], "category"))
        {
            FMODEventCategoryDesc c;
            if (count != 2 || !CopyName(words[1], c.name, sizeof(c.name), false, false))
                return Fail(error, line, "expected a category name of 1 to 63 name characters");
            if (strcasecmp(c.name, "master") == 0)
                return Fail(error, line, "master is every project's own category");
            for (const FMODEventCategoryDesc& other : out->categories)
                if (strcasecmp(other.name, c.name) == 0)
                    return Fail(error, line, "category %s is given twice", c.name);
            if (out->categories.size() >= kFMODEventMaxCategories)
                return Fail(error, line, "more than %u categories", kFMODEventMaxCategories);
            out->categories.push_back(c);
        }
        else if (Is(words[0], "event"))
        {
            if (!ParseEvent(words, count, out, line, error))
                return false;
        }
        else if (Is(words[0], "param"))
        {
            if (!ParseParam(words, count, out, line, error))
                return false;
        }
        else
            return Fail(error, line, "expected category, event or param");
    }
    if (!sawHeader)
        return Fail(error, 0, "expected 'eventproject 1' first");
    return true;
}

namespace
{
// The shortest text that reads back to the same float.
std::string Float(float v)
{
    char buffer[32];
    // Nine significant digits are enough to restore a finite float, so a match comes there at the
    // latest. 0.1 passes with 6 digits; a third needs 8 and gives 0.33333334.
    for (int digits = 6; digits <= 9; ++digits)
    {
        std::snprintf(buffer, sizeof(buffer), "%.*g", digits, double(v));
        if (std::strtof(buffer, nullptr) == v)
            break;
    }
    return buffer;
}
} // namespace

std::string FMODEventProject_Write(const FMODEventProjectDesc& project)
{
    std::string text = "eventproject 1\n";
    // Categories are written before the events because the parser looks up an event's category
    // among the lines above it.
    for (const FMODEventCategoryDesc& c : project.categories)
        text += std::string("category ") + c.name + "\n";
    for (const FMODEventDesc& e : project.events)
    {
        text += std::string("event ") + e.name + " bank=" + e.bank;
        // Left out when empty, as the parser refuses sound= without a value.
        if (e.sound[0])
            text += std::string(" sound=") + e.sound;
        // A behaviour of 1 to 5 maps back to its name at index 0 to 4; the modulo keeps other
        // values within the table.
        text += std::string(" mode=") + (e.is3D ? "3d" : "2d") + " mindistance=" + Float(e.minDistance) +
                " maxdistance=" + Float(e.maxDistance) + " rolloff=" + (e.linearRolloff ? "linear" : "log") +
                " maxplaybacks=" + std::to_string(e.maxPlaybacks) + " behaviour=" + kBehaviours[(e.behaviour - 1) % 5] +
                " volume=" + Float(e.volume) + " loop=" + (e.loop ? "yes" : "no") + " category=" + e.category + "\n";
        for (uint32_t i = 0; i < e.paramCount; ++i)
        {
            const FMODEventParamDesc& p = project.params[e.firstParam + i];
            text += std::string("param ") + p.name + " min=" + Float(p.rangeMin) + " max=" + Float(p.rangeMax) +
                    " value=" + Float(p.value);
            // Written only when set, since the key's presence alone turns drivesVolume on when the
            // text is read.
            if (p.drivesVolume)
                text += " volume=" + Float(p.volumeAtMin) + ":" + Float(p.volumeAtMax);
            text += "\n";
        }
    }
    return text;
}
