/*
 * Converts a tree of parsed XML text with typed attribute values to binary XML, and binary XML
 * back to text. Going in, BuildFromText walks the nodes recursively, ParseValue turns attribute
 * text into host-order elements, the engine's builder stores them, and WriteBinary serialises the
 * builder into a growing memory stream. Going out, BinaryToText loads the bytes with the engine's
 * reader and WriteText prints tag after tag, choosing text that ParseValue reads back to the same
 * bits. A hook counts engine asserts in file-level state that CheckNoAsserts turns into errors, so
 * InstallAssertHook has to run before either conversion.
 */
#include "Tools/MkData/TextForm.h"

#include "Tools/Engine/Data/BXMLFormat.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Data/XMLBuilder.h"
#include "Tools/Engine/Data/XMLReader.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/Endian.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace MkData
{
namespace
{
// Asserts counted since CheckNoAsserts last threw. While it is zero, g_FirstAssert may still hold
// the message of an assert already reported.
int g_AssertCount = 0;
std::string g_FirstAssert;

// The post-increment makes the test true for the first assert after a reset, so the error thrown
// later names that one while stderr gets each of them. Returning Continue lets the engine code run
// on, so the failure surfaces only when CheckNoAsserts is called.
AssertAction CountAssert(const AssertReport& report)
{
    if (g_AssertCount++ == 0)
        g_FirstAssert = report.m_pMessage ? report.m_pMessage : report.m_pCondition;
    std::fprintf(stderr, "MkData: engine assert: %s\n", report.m_pMessage ? report.m_pMessage : report.m_pCondition);
    return AssertAction_Continue;
}

// One keyword of the text form with its type code. The table is searched in both directions and
// the first match wins, so a name or code must not appear twice.
struct Keyword
{
    const char* m_pName;
    int m_Type;
};

// vector2 is absent, so TypeFromKeyword gives -1 for it; BuildTag and ParseValue test for that
// name themselves to give it its own error.
const Keyword kKeywords[] = {
    {"string", XMLVal_STRING}, {"binary", XMLVal_BINARY},         {"int", XMLVal_INT},
    {"uint", XMLVal_UINT},     {"float", XMLVal_FLOAT},           {"double", XMLVal_DOUBLE},
    {"vector", XMLVal_VECTOR}, {"matrix", XMLVal_MATRIX44},       {"vector3c", XMLVal_VECTOR3C},
    {"bool", XMLVal_BOOL},     {"quaternion", XMLVal_QUATERNION},
};

/// Floats per element of the float-based types; 1 for the plain numbers.
int FloatsPerElement(int type)
{
    // ParseValue uses this to check and count the numbers it is given, FormatBigEndian to know how
    // many words to print and where elements end. With 16 per matrix, 32 numbers make 2 elements.
    switch (type)
    {
    case XMLVal_VECTOR:
    case XMLVal_QUATERNION:
        return 4;
    case XMLVal_MATRIX44:
        return 16;
    case XMLVal_VECTOR3C:
        return 3;
    default:
        return 1;
    }
}

// Commas and whitespace separate alike and a run of separators yields no empty token, so "1, 2,,3"
// gives three tokens. The commas that FormatBigEndian puts between elements therefore carry no
// meaning when read back.
std::vector<std::string> Tokens(const std::string& text)
{
    std::vector<std::string> tokens;
    std::string token;
    for (char c : text)
    {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',')
        {
            if (!token.empty())
                tokens.push_back(token);
            token.clear();
        }
        else
            token += c;
    }
    // The last token has no separator after it, so the loop has not stored it yet.
    if (!token.empty())
        tokens.push_back(token);
    return tokens;
}

// Takes '#' and exactly `digits` hexadecimal digits, in either case. On any mismatch it returns
// false and leaves *pBits alone, so the caller can go on to read the token as a decimal number.
bool ParseHexBits(const std::string& token, int digits, uint64_t* pBits)
{
    if (token.size() != static_cast<size_t>(digits) + 1 || token[0] != '#')
        return false;
    uint64_t bits = 0;
    for (size_t i = 1; i < token.size(); ++i)
    {
        char c = token[i];
        int d = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
        if (d < 0)
            return false;
        // Earlier digits move up by four bits, so the first digit ends up highest; 16 digits, the
        // most a caller asks for, just fill the 64 bits.
        bits = (bits << 4) | static_cast<uint64_t>(d);
    }
    *pBits = bits;
    return true;
}

// strtof and strtod return infinity both for a spelled-out "inf" and for a number too large to
// hold; this tells the two apart. Setting bit 0x20 folds ASCII capitals to lower case, and the `i
// + 2` bound keeps tokens under three characters from being read past their end.
bool MentionsInfinity(const std::string& token)
{
    for (size_t i = 0; i + 2 < token.size(); ++i)
    {
        if ((token[i] | 0x20) == 'i' && (token[i + 1] | 0x20) == 'n' && (token[i + 2] | 0x20) == 'f')
            return true;
    }
    return false;
}

// The bit pattern is tried first because FormatFloat writes a NaN that way, and a decimal reading
// could not restore its exact bits.
uint32_t ParseFloatBits(const std::string& token, const std::string& where)
{
    uint64_t bits = 0;
    if (ParseHexBits(token, 8, &bits))
        return static_cast<uint32_t>(bits);
    errno = 0;
    char* pEnd = nullptr;
    float value = std::strtof(token.c_str(), &pEnd);
    // Rejects a token with nothing numeric at its start, with characters left over, or out of
    // range: "1e39" becomes infinity without naming it and throws, while "-inf" passes.
    if (pEnd == token.c_str() || *pEnd != 0 || (std::isinf(value) && !MentionsInfinity(token)))
        throw Error(where + ": '" + token + "' is not a float");
    // Copying the bytes keeps the representation instead of converting the number: "1.0" gives
    // 0x3F800000.
    uint32_t out;
    std::memcpy(&out, &value, 4);
    return out;
}

// Works as ParseFloatBits does, with 16 digits for a bit pattern: "1e309" overflows to infinity
// and throws, "inf" is accepted.
uint64_t ParseDoubleBits(const std::string& token, const std::string& where)
{
    uint64_t bits = 0;
    if (ParseHexBits(token, 16, &bits))
        return bits;
    char* pEnd = nullptr;
    double value = std::strtod(token.c_str(), &pEnd);
    if (pEnd == token.c_str() || *pEnd != 0 || (std::isinf(value) && !MentionsInfinity(token)))
        throw Error(where + ": '" + token + "' is not a double");
    std::memcpy(&bits, &value, 8);
    return bits;
}

/// Decimal with an optional sign, or a 0x pattern of up to 32 bits.
uint32_t ParseWord(const std::string& token, bool isSigned, const std::string& where)
{
    // The strto functions set errno on overflow but never clear it, so a value left by an earlier
    // call would make a good token fail.
    errno = 0;
    char* pEnd = nullptr;
    // A bare "0x" is too short to count as hexadecimal; it goes to the decimal branches, which
    // stop at the 'x' and fail.
    bool hex = token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X');
    if (hex)
    {
        // A pattern is taken as bits whatever the signedness, so 0xFFFFFFFF is accepted for a
        // signed value too and means -1.
        unsigned long long v = std::strtoull(token.c_str() + 2, &pEnd, 16);
        if (*pEnd == 0 && errno == 0 && v <= 0xFFFFFFFFull && pEnd != token.c_str() + 2)
            return static_cast<uint32_t>(v);
    }
    else if (isSigned)
    {
        // Parsed in 64 bits so that the range test sees the true number; "2147483648" is refused
        // here, and "-1" becomes the word 0xFFFFFFFF.
        long long v = std::strtoll(token.c_str(), &pEnd, 10);
        if (!token.empty() && *pEnd == 0 && errno == 0 && v >= INT32_MIN && v <= INT32_MAX)
            return static_cast<uint32_t>(static_cast<int32_t>(v));
    }
    else if (!token.empty() && token[0] != '-')
    {
        // strtoull would accept a minus sign and wrap the number around, which is why tokens
        // starting with '-' are kept out of this branch and reach the throw.
        unsigned long long v = std::strtoull(token.c_str(), &pEnd, 10);
        if (*pEnd == 0 && errno == 0 && v <= 0xFFFFFFFFull)
            return static_cast<uint32_t>(v);
    }
    // Reached by falling out of whichever branch was tried, so one message serves bad digits,
    // overflow and an empty token.
    throw Error(where + ": '" + token + "' is not a " + (isSigned ? "32-bit integer" : "32-bit unsigned integer"));
}

// Appends the word in host byte order, the order TypedValue promises; nothing in this file swaps
// it on the way to the builder.
void AppendWord(std::vector<unsigned char>* pOut, uint32_t word)
{
    unsigned char bytes[4];
    std::memcpy(bytes, &word, 4);
    pOut->insert(pOut->end(), bytes, bytes + 4);
}

std::string FormatFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    char buffer[48];
    // Decimal text would lose a NaN's sign and payload bits. Eight digits after '#' is the very
    // form that ParseHexBits accepts for a float.
    if (std::isnan(value))
    {
        std::snprintf(buffer, sizeof(buffer), "#%08" PRIX32, bits);
        return buffer;
    }
    // The shortest decimal that reads back to the same bits.
    std::string best;
    // Nine significant digits tell any two floats apart, so the last round matches even if no
    // earlier one does and `best` is never left empty.
    for (int precision = 1; precision <= 9; ++precision)
    {
        std::snprintf(buffer, sizeof(buffer), "%.*g", precision, static_cast<double>(value));
        float back = std::strtof(buffer, nullptr);
        // Comparing bytes rather than values keeps -0 distinct from 0. All precisions are tried
        // because a higher one can print shorter: 100 gives "1e+02" at precision 1 and "100" at
        // precision 3, and the latter wins.
        if (std::memcmp(&back, &value, 4) == 0 && (best.empty() || std::strlen(buffer) < best.size()))
            best = buffer;
    }
    return best;
}

// Same search as FormatFloat, but a double needs up to 17 significant digits to read back exactly,
// and a NaN takes 16 hexadecimal ones.
std::string FormatDouble(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, 8);
    char buffer[64];
    if (std::isnan(value))
    {
        std::snprintf(buffer, sizeof(buffer), "#%016" PRIX64, bits);
        return buffer;
    }
    std::string best;
    for (int precision = 1; precision <= 17; ++precision)
    {
        std::snprintf(buffer, sizeof(buffer), "%.*g", precision, value);
        double back = std::strtod(buffer, nullptr);
        if (std::memcmp(&back, &value, 8) == 0 && (best.empty() || std::strlen(buffer) < best.size()))
            best = buffer;
    }
    return best;
}

/// Text of `count` elements given in the file's big-endian order.
std::string FormatBigEndian(int type, const unsigned char* pBytes, int count)
{
    std::string out;
    char buffer[32];
    // Binary elements are single bytes without byte order: 0x0A and 0xFF give "0a ff". ParseValue
    // drops the spaces again.
    if (type == XMLVal_BINARY)
    {
        for (int i = 0; i < count; ++i)
        {
            std::snprintf(buffer, sizeof(buffer), i ? " %02x" : "%02x", pBytes[i]);
            out += buffer;
        }
        return out;
    }
    // Doubles take eight bytes each, so they cannot go through the loop over 32-bit words below.
    if (type == XMLVal_DOUBLE)
    {
        for (int i = 0; i < count; ++i)
            out += (i ? " " : "") + FormatDouble(Endian::ReadBigU64(pBytes + i * 8));
        return out;
    }
    int perElement = FloatsPerElement(type);
    int words = count * perElement;
    for (int i = 0; i < words; ++i)
    {
        // A comma marks the start of a new element: two vectors are eight words, with ", " before
        // word 4 and a plain space before the others.
        if (i)
            out += (perElement > 1 && i % perElement == 0) ? ", " : " ";
        uint32_t word = Endian::ReadBigU32(pBytes + i * 4);
        switch (type)
        {
        case XMLVal_INT:
            out += std::to_string(static_cast<int32_t>(word));
            break;
        case XMLVal_UINT:
            out += std::to_string(word);
            break;
        case XMLVal_BOOL:
            // A word other than 0 or 1 is printed as a number so that it is not flattened to
            // "true"; ParseValue takes such numbers for bool as well.
            out += word == 0 ? "false" : word == 1 ? "true" : std::to_string(static_cast<int32_t>(word));
            break;
        default:
            out += FormatFloat(word);
        }
    }
    return out;
}

// Tells whether a name can stand directly as an element or attribute name. Besides characters
// outside the listed ASCII set it refuses a leading "bxml", which the text form uses for its own
// markup, and a colon, which BuildTag would read as the end of a type prefix.
bool IsPlainName(const std::string& name)
{
    if (name.empty() || name.compare(0, 4, "bxml") == 0)
        return false;
    char first = name[0];
    if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') || first == '_'))
        return false;
    for (char c : name)
    {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
              c == '-'))
            return false;
    }
    return true;
}

// A non-null pTag receives the value itself and `attrib` is ignored; with a null pTag the value
// goes to the attribute handle. Callers fill in just one of the two.
void SetValue(XMLBuilder& builder, void* pTag, unsigned long attrib, const TypedValue& value)
{
    // ParseValue puts strings in m_Text and leaves the elements empty, so they cannot take the raw
    // path below.
    if (value.m_Type == XMLVal_STRING)
    {
        if (pTag)
            builder.SetTagValue(pTag, value.m_Text.c_str());
        else
            builder.SetAttribValue(attrib, value.m_Text.c_str());
        return;
    }
    // The raw setters keep every element as given: a four-float tag value stays four floats and a
    // matrix keeps its fourth column, which the typed setters would rebuild.
    const void* pElements = value.m_Elements.empty() ? nullptr : value.m_Elements.data();
    if (pTag)
        builder.SetTagValueRaw(pTag, value.m_Type, pElements, value.m_Count);
    else
        builder.SetAttribValueRaw(attrib, value.m_Type, pElements, value.m_Count);
}

void AddAttribute(XMLBuilder& builder, void* pTag, const std::string& name, const TypedValue& value,
                  const std::string& where)
{
    if (name.empty() || name.size() >= XMLBuilder::MAX_NAME_LENGTH)
        throw Error(where + ": attribute names have 1 to 255 characters");
    // The empty string is a placeholder; SetValue replaces it at once with the typed value.
    unsigned long attrib = builder.AddAttrib(pTag, name.c_str(), "");
    SetValue(builder, nullptr, attrib, value);
}

// Adds one tag with its value and attributes, then recurses into the child tags, so a parent
// exists before its children. A null pParent makes the root. An error part way through leaves the
// tags added so far in the builder.
void BuildTag(XMLBuilder& builder, void* pParent, const XmlNode& node, const std::string& fileName)
{
    std::string where = fileName + ":" + std::to_string(node.m_Line);
    std::string name = node.m_Name;
    // A tag whose name is not plain is written as <bxml:tag> with the real name beside it:
    // bxml:name="1st" on it builds the tag "1st".
    bool escaped = node.m_Name == "bxml:tag";
    if (escaped)
    {
        const XmlAttr* pName = node.FindAttr("bxml:name");
        if (!pName)
            throw Error(where + ": <bxml:tag> needs a bxml:name attribute");
        name = pName->m_Value;
    }
    else if (node.m_Name.compare(0, 5, "bxml:") == 0)
        throw Error(where + ": unknown element <" + node.m_Name + ">");
    if (name.empty() || name.size() >= XMLBuilder::MAX_NAME_LENGTH)
        throw Error(where + ": tag names have 1 to 255 characters");
    // Whitespace is let through because the indentation between child elements arrives as text.
    for (char c : node.m_Text)
    {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            throw Error(where + ": <" + node.m_Name + "> holds text; values are given as attributes");
    }

    void* pTag = builder.AddTag(pParent, name.c_str());
    if (!pTag)
        throw Error(where + ": the tag could not be added");
    bool hasValue = false;
    // -1 means that no bxml:stream was given. The level "none" is 0, so it still counts as a
    // request.
    int streamLevel = -1;
    for (const XmlAttr& attr : node.m_Attrs)
    {
        std::string at = fileName + ":" + std::to_string(attr.m_Line);
        // The part before the first colon may be a type: "int:Count" is an int attribute called
        // Count, while a bare "int" is the tag's own value.
        size_t colon = attr.m_Name.find(':');
        std::string prefix = colon == std::string::npos ? "" : attr.m_Name.substr(0, colon);
        // Called just for the error it throws. Without this line vector2 would pass for an
        // ordinary name and be stored as a string attribute.
        if (attr.m_Name == "vector2" || prefix == "vector2")
            ParseValue("vector2", attr.m_Value, at);
        // A whole name that is a keyword sets the tag's value, so a string attribute that happens
        // to be called "int" has to be written as "string:int".
        if (TypeFromKeyword(attr.m_Name) >= 0)
        {
            // A tag has room for one value, whatever the types: int="1" together with float="2" is
            // refused.
            if (hasValue)
                throw Error(at + ": <" + name + "> has more than one value");
            hasValue = true;
            SetValue(builder, pTag, 0, ParseValue(attr.m_Name, attr.m_Value, at));
        }
        else if (prefix == "bxml")
        {
            // The name was already taken above. On an ordinary element the same attribute falls
            // through to the unknown control attribute error.
            if (attr.m_Name == "bxml:name" && escaped)
                continue;
            if (attr.m_Name == "bxml:info")
            {
                uint32_t bits = ParseWord(attr.m_Value, false, at);
                if (bits > 0x0FFF)
                    throw Error(at + ": bxml:info holds the unused bits 0 to 11 only (0 to 0xFFF)");
                XMLBuilder::XMLBuilderTag* pBuilderTag = static_cast<XMLBuilder::XMLBuilderTag*>(pTag);
                // Replaces the low 12 bits and keeps the top four as the builder left them: 0x8005
                // with an info of 0x123 becomes 0x8123.
                pBuilderTag->m_TagInfo.m_Bits =
                    static_cast<unsigned short>((pBuilderTag->m_TagInfo.m_Bits & 0xF000) | bits);
            }
            else if (attr.m_Name == "bxml:stream")
                streamLevel = LevelFromName(attr.m_Value);
            else
                throw Error(at + ": unknown control attribute " + attr.m_Name);
        }
        else if (!prefix.empty() && TypeFromKeyword(prefix) >= 0)
            AddAttribute(builder, pTag, attr.m_Name.substr(colon + 1), ParseValue(prefix, attr.m_Value, at), at);
        else
            AddAttribute(builder, pTag, attr.m_Name, ParseValue("string", attr.m_Value, at), at);
    }
    // The children are walked twice. This pass takes the <bxml:attr> elements, so these attributes
    // follow the inline ones and are in place before any child tag is built, wherever they stand
    // among the children.
    for (const XmlNode& child : node.m_Children)
    {
        if (child.m_Name != "bxml:attr")
            continue;
        std::string at = fileName + ":" + std::to_string(child.m_Line);
        const XmlAttr* pName = child.FindAttr("bxml:name");
        if (!pName || child.m_Attrs.size() != 2 || !child.m_Children.empty())
            throw Error(at + ": <bxml:attr> takes bxml:name and one TYPE=\"value\" attribute");
        // The two attributes may come in either order; the one that is not bxml:name carries the
        // type and the value.
        const XmlAttr& value = child.m_Attrs[0].m_Name == "bxml:name" ? child.m_Attrs[1] : child.m_Attrs[0];
        if (TypeFromKeyword(value.m_Name) < 0)
            throw Error(at + ": '" + value.m_Name + "' is not a value type");
        AddAttribute(builder, pTag, pName->m_Value, ParseValue(value.m_Name, value.m_Value, at), at);
    }
    // Left until the attributes are all added, so the place of bxml:stream among them does not
    // matter.
    if (streamLevel >= 0)
        builder.EnableTagStreaming(pTag, static_cast<ICompression::CompressionLevelID>(streamLevel));
    for (const XmlNode& child : node.m_Children)
    {
        if (child.m_Name != "bxml:attr")
            BuildTag(builder, pTag, child, fileName);
    }
}

/// A destination that grows as it is written, for documents of any size.
class StringOutputStream : public ISeekableOutputStream
{
public:
    void Close() override {}
    int Write(const void* pBuffer, int numBytes) override
    {
        if (numBytes < 0)
            return 0;
        // Grows only when the write passes the end. After seeking back to 4 in a 10-byte buffer,
        // writing 4 bytes overwrites 4 to 7 and the size stays 10.
        if (m_Pos + static_cast<size_t>(numBytes) > m_Bytes.size())
            m_Bytes.resize(m_Pos + static_cast<size_t>(numBytes));
        std::memcpy(&m_Bytes[m_Pos], pBuffer, static_cast<size_t>(numBytes));
        m_Pos += static_cast<size_t>(numBytes);
        m_Last = numBytes;
        return 1;
    }
    int GetLastNumBytesWritten() override { return m_Last; }
    int Seek(SeekOrigin origin, int numBytes) override
    {
        long long base = origin == SeekOrigin_Start     ? 0
                         : origin == SeekOrigin_Current ? static_cast<long long>(m_Pos)
                                                        : static_cast<long long>(m_Bytes.size());
        long long pos = base + numBytes;
        // The end itself is a valid position, for appending; anything beyond is refused, so no
        // unwritten gap can arise. A refused seek leaves the position where it was.
        if (pos < 0 || pos > static_cast<long long>(m_Bytes.size()))
            return 0;
        m_Pos = static_cast<size_t>(pos);
        return 1;
    }
    unsigned int Tell() override { return static_cast<unsigned int>(m_Pos); }
    const std::string& Bytes() const { return m_Bytes; }

private:
    std::string m_Bytes;
    size_t m_Pos = 0;
    int m_Last = 0;
};

// Prints one tag and everything below it, indented two spaces per depth. The forms chosen here
// must stay in step with what BuildTag accepts, since the text is meant to be built again.
void WriteText(XMLReader& reader, void* pTagHandle, int depth, std::string* pOut)
{
    XMLReader::XMLTag* pTag = static_cast<XMLReader::XMLTag*>(pTagHandle);
    std::string indent(static_cast<size_t>(depth) * 2, ' ');
    std::string name(pTag->m_pNameString);
    bool plainName = IsPlainName(name);
    std::string open = plainName ? name : "bxml:tag";
    *pOut += indent + "<" + open;
    if (!plainName)
        *pOut += " bxml:name=\"" + EscapeXml(name) + "\"";

    // The tag's value becomes an attribute named after its type, such as int="5". Both here and
    // for attributes, the size field is handed to FormatBigEndian as a count of elements, not of
    // bytes.
    if (pTag->m_ValueType == XMLVal_STRING)
        *pOut += " string=\"" + EscapeXml(pTag->m_pValueString) + "\"";
    else if (BXMLElementSize(pTag->m_ValueType) > 0)
        *pOut +=
            std::string(" ") + KeywordFromType(pTag->m_ValueType) + "=\"" +
            FormatBigEndian(pTag->m_ValueType, static_cast<const unsigned char*>(pTag->m_pValue), pTag->m_ValueSize) +
            "\"";
    else if (pTag->m_ValueType != XMLVal_NONE)
        throw Error("tag <" + name + "> holds a value of type " + std::to_string(pTag->m_ValueType) +
                    ", which has no storage in the format");
    // Written just when one of the low 12 bits is set. The 0x prefix makes ParseWord read it back
    // as hexadecimal.
    if (pTag->m_TagInfo.m_Bits & 0x0FFF)
    {
        char buffer[16];
        std::snprintf(buffer, sizeof(buffer), "0x%03X", pTag->m_TagInfo.m_Bits & 0x0FFF);
        *pOut += std::string(" bxml:info=\"") + buffer + "\"";
    }

    // Attributes in order: inline when every name is plain, else all as <bxml:attr> elements.
    struct Attribute
    {
        std::string m_Name;
        std::string m_Keyword;
        std::string m_Value;
    };
    std::vector<Attribute> attributes;
    bool allPlain = true;
    // The same variable serves the attribute search and then the child search, so the first has to
    // be closed before the second opens.
    int searchID = -1;
    for (unsigned long attrib = reader.OpenAttribSearch(pTag, nullptr, &searchID); attrib;
         attrib = reader.GetNextAttrib(searchID))
    {
        XMLReader::XMLAttrib* pAttrib = reinterpret_cast<XMLReader::XMLAttrib*>(attrib);
        char attribName[1024];
        reader.GetAttribName(attrib, attribName, sizeof(attribName));
        Attribute a;
        a.m_Name = attribName;
        if (pAttrib->m_ValueType == XMLVal_STRING)
        {
            a.m_Keyword = "string";
            a.m_Value = reader.GetAttribValueString(attrib);
        }
        else if (BXMLElementSize(pAttrib->m_ValueType) > 0)
        {
            a.m_Keyword = KeywordFromType(pAttrib->m_ValueType);
            a.m_Value = FormatBigEndian(pAttrib->m_ValueType, static_cast<const unsigned char*>(pAttrib->m_pValue),
                                        pAttrib->m_ValueLen);
        }
        else
            throw Error("attribute " + a.m_Name + " of <" + name + "> has no value or a type without storage (" +
                        std::to_string(pAttrib->m_ValueType) + ")");
        // One name that is not plain moves all of the tag's attributes to <bxml:attr> form.
        // BuildTag adds inline attributes before those elements, so mixing the two forms would
        // change their order.
        allPlain = allPlain && IsPlainName(a.m_Name);
        attributes.push_back(a);
    }
    reader.CloseAttribSearch(searchID);
    if (allPlain)
    {
        for (const Attribute& a : attributes)
        {
            // The type prefix is dropped for strings, unless the name alone would be taken for a
            // type: a string called Name is written bare, one called "int" as "string:int".
            bool bare = a.m_Keyword == "string" && TypeFromKeyword(a.m_Name) < 0 && a.m_Name != "vector2";
            *pOut += " " + (bare ? a.m_Name : a.m_Keyword + ":" + a.m_Name) + "=\"" + EscapeXml(a.m_Value) + "\"";
        }
    }

    // Child handles first, then the recursion: searches stay open only briefly, so any depth works.
    std::vector<void*> children;
    for (void* pChild = reader.OpenChildSearch(pTag, nullptr, &searchID); pChild;
         pChild = reader.GetNextChild(searchID))
        children.push_back(pChild);
    reader.CloseChildSearch(searchID);
    // Attributes in <bxml:attr> form are child elements in the text, so they keep the tag open
    // even when it has no child tags.
    if (children.empty() && (allPlain || attributes.empty()))
    {
        *pOut += "/>\n";
        return;
    }
    *pOut += ">\n";
    if (!allPlain)
    {
        for (const Attribute& a : attributes)
            *pOut += indent + "  <bxml:attr bxml:name=\"" + EscapeXml(a.m_Name) + "\" " + a.m_Keyword + "=\"" +
                     EscapeXml(a.m_Value) + "\"/>\n";
    }
    for (void* pChild : children)
        WriteText(reader, pChild, depth + 1, pOut);
    *pOut += indent + "</" + open + ">\n";
}
} // namespace

// The match is exact and case-sensitive. BuildTag also uses the -1 as its test for whether a name
// or prefix is a type at all.
int TypeFromKeyword(const std::string& keyword)
{
    for (const Keyword& k : kKeywords)
    {
        if (keyword == k.m_pName)
            return k.m_Type;
    }
    return -1;
}

// "none" is not in the table and would not parse back; WriteText asks only for types whose
// elements have a size.
const char* KeywordFromType(int type)
{
    for (const Keyword& k : kKeywords)
    {
        if (k.m_Type == type)
            return k.m_pName;
    }
    return "none";
}

TypedValue ParseValue(const std::string& keyword, const std::string& text, const std::string& where)
{
    TypedValue value;
    value.m_Type = TypeFromKeyword(keyword);
    // Tested ahead of the general check, which would otherwise report vector2 as an unknown type.
    if (keyword == "vector2")
        throw Error(where + ": vector2 values have no storage in the format");
    if (value.m_Type < 0)
        throw Error(where + ": '" + keyword + "' is not a value type");
    // The text is kept as it is, spaces included, and m_Count stays 0.
    if (value.m_Type == XMLVal_STRING)
    {
        value.m_Text = text;
        return value;
    }
    if (value.m_Type == XMLVal_BINARY)
    {
        std::string digits;
        for (char c : text)
        {
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
                continue;
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                throw Error(where + ": binary values are hexadecimal bytes");
            digits += c;
        }
        // Whitespace may stand anywhere, even inside a byte, so just the total is checked: "0a f
        // f" gives two bytes, "0af" throws.
        if (digits.size() % 2)
            throw Error(where + ": binary values have two hexadecimal digits per byte");
        for (size_t i = 0; i < digits.size(); i += 2)
            value.m_Elements.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
        value.m_Count = static_cast<int>(value.m_Elements.size());
        return value;
    }
    std::vector<std::string> tokens = Tokens(text);
    int perElement = FloatsPerElement(value.m_Type);
    // Seven numbers for a vector throw, eight make two elements. Empty text has no tokens and
    // passes as a value of zero elements, for which SetValue hands the builder a null pointer.
    if (tokens.size() % static_cast<size_t>(perElement))
        throw Error(where + ": a " + keyword + " value takes " + std::to_string(perElement) + " numbers per element");
    value.m_Count = static_cast<int>(tokens.size()) / perElement;
    for (const std::string& token : tokens)
    {
        switch (value.m_Type)
        {
        case XMLVal_INT:
            AppendWord(&value.m_Elements, ParseWord(token, true, where));
            break;
        case XMLVal_UINT:
            AppendWord(&value.m_Elements, ParseWord(token, false, where));
            break;
        case XMLVal_BOOL:
            // Other numbers are kept as given, matching what FormatBigEndian prints for a bool
            // word that is neither 0 nor 1.
            AppendWord(&value.m_Elements, token == "true" ? 1u : token == "false" ? 0u : ParseWord(token, true, where));
            break;
        case XMLVal_DOUBLE:
        {
            uint64_t bits = ParseDoubleBits(token, where);
            unsigned char bytes[8];
            std::memcpy(bytes, &bits, 8);
            value.m_Elements.insert(value.m_Elements.end(), bytes, bytes + 8);
            break;
        }
        // Covers float, vector, quaternion, matrix and vector3c, which are all plain runs of
        // floats once the token count has been checked.
        default:
            AppendWord(&value.m_Elements, ParseFloatBits(token, where));
        }
    }
    return value;
}

void BuildFromText(XMLBuilder& builder, const XmlNode& root, const std::string& fileName)
{
    BuildTag(builder, nullptr, root, fileName);
    // The hook lets the engine carry on after an assert, so a fault anywhere in the tree shows up
    // here, after the whole build.
    CheckNoAsserts(fileName);
}

std::string WriteBinary(XMLBuilder& builder, ICompression::CompressionLevelID level)
{
    StringOutputStream out;
    int result = builder.WriteBinaryXML(&out, level);
    // Checked ahead of the result, so that an assert's own message is reported rather than the
    // general one below.
    CheckNoAsserts("writing binary XML");
    if (!result)
        throw Error("the binary XML could not be written");
    return out.Bytes();
}

std::string BinaryToText(const std::string& bytes, const std::string& fileName)
{
    MemoryInputStream in;
    in.Initialize(const_cast<char*>(bytes.data()), static_cast<int>(bytes.size()));
    XMLReader reader;
    int loaded = reader.LoadFromBXML(&in);
    // Asserts raised while loading are reported before the root is looked at, so a document that
    // raised one is refused even if a tree came out of it.
    CheckNoAsserts(fileName);
    void* pRoot = reader.GetRootTag();
    if (!loaded || !pRoot)
        throw Error(fileName + ": not a binary XML document the engine's reader accepts");
    std::string text;
    WriteText(reader, pRoot, 0, &text);
    return text;
}

// The position in the list is the level's value, "fast" being 2, so the list must keep the order
// of the engine's enumeration.
ICompression::CompressionLevelID LevelFromName(const std::string& name)
{
    const char* names[] = {"none", "fastest", "fast", "normal", "max"};
    for (int i = 0; i < 5; ++i)
    {
        if (name == names[i])
            return static_cast<ICompression::CompressionLevelID>(i);
    }
    throw Error("'" + name + "' is not a compression level (none, fastest, fast, normal, max)");
}

void CheckNoAsserts(const std::string& what)
{
    if (g_AssertCount == 0)
        return;
    std::string message = g_FirstAssert;
    // Reset before throwing, so a caller that catches the error and goes on to another document
    // starts from zero.
    g_AssertCount = 0;
    throw Error(what + ": " + message);
}

// Until this has run, CountAssert is not called, the count stays 0 and CheckNoAsserts passes
// whatever the engine does.
void InstallAssertHook()
{
    SetAssertCaptureHook(CountAssert);
}
} // namespace MkData
