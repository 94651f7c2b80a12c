/*
 * Reads XML text into a tree of XmlNode, escapes text for XML, and reads and writes whole files.
 * ParseXml checks the raw text, lets pugixml find the structure, then has Converter copy the
 * library's tree into XmlNode values, decoding entities and enforcing rules the library does not.
 * Errors from parsing and conversion get their line from offsets in the original text, so the
 * parser must see that text unaltered apart from a skipped byte order mark. EscapeXml writes
 * references that the reading side decodes back to the same bytes.
 */
#include "Tools/MkData/XmlText.h"

#include <pugixml.hpp>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace MkData
{
namespace
{
// Bounds the recursion of ConvertElement and so the stack it uses. The root has depth 0, so 1001
// nested levels pass.
const int kMaxDepth = 1000;

// The library finds the structure; the bytes of names and values are decoded here, so that a
// character reference stays one byte (as bxml2text writes them) and nothing is normalised.
const unsigned int kParseFlags = pugi::parse_cdata | pugi::parse_ws_pcdata | pugi::parse_fragment;

// Turns a parsed document into XmlNode values, or a failed parse into an Error with its line. It
// holds references to the text and the file name, so both must outlive it.
class Converter
{
public:
    Converter(const std::string& text, size_t skipped, const std::string& fileName)
        : m_Text(text), m_Skipped(skipped), m_FileName(fileName)
    {
        m_LineStarts.push_back(0);
        for (size_t i = 0; i < text.size(); ++i)
        {
            if (text[i] == '\n')
                m_LineStarts.push_back(i + 1);
        }
    }

    [[noreturn]] void Fail(int line, const std::string& what) const
    {
        throw Error(m_FileName + ":" + std::to_string(line) + ": " + what);
    }

    int LineAt(ptrdiff_t offset) const
    {
        size_t at = m_Skipped + static_cast<size_t>(offset < 0 ? 0 : offset);
        return static_cast<int>(std::upper_bound(m_LineStarts.begin(), m_LineStarts.end(), at) - m_LineStarts.begin());
    }

    [[noreturn]] void FailParse(const pugi::xml_document& document, const pugi::xml_parse_result& result) const
    {
        int line = LineAt(result.offset);
        // Fail never returns, so no case runs on into the next.
        switch (result.status)
        {
        case pugi::status_end_element_mismatch:
        {
            // The offset is at the name of an end tag that does not match, or at the end of the text.
            size_t at = m_Skipped + static_cast<size_t>(result.offset);
            // load_buffer parses a copy of its own, so m_Text still holds the original characters,
            // and the two before the offset tell the cases apart.
            if (at >= 2 && at < m_Text.size() && m_Text.compare(at - 2, 2, "</") == 0)
            {
                size_t end = m_Text.find_first_of(" \t\r\n>", at);
                std::string name = m_Text.substr(at, end == std::string::npos ? std::string::npos : end - at);
                Fail(line, "</" + name + "> does not close the element open there");
            }
            pugi::xml_node open = document.last_child();
            while (open.last_child().type() == pugi::node_element)
                open = open.last_child();
            Fail(open ? LineAt(open.offset_debug()) : line,
                 "element <" + std::string(open.name()) + "> is not closed (expected </" + open.name() + ">)");
        }
        case pugi::status_bad_comment:
            Fail(line, "unterminated comment (expected -->)");
        case pugi::status_bad_pi:
            Fail(line, "unterminated processing instruction (expected ?>)");
        case pugi::status_bad_cdata:
            Fail(line, "unterminated CDATA section (expected ]]>)");
        case pugi::status_bad_doctype:
            Fail(line, "malformed DTD (expected <!DOCTYPE NAME ...>)");
        case pugi::status_bad_attribute:
            Fail(line, "malformed attribute (expected NAME=\"VALUE\" or NAME='VALUE')");
        case pugi::status_bad_start_element:
        case pugi::status_unrecognized_tag:
            Fail(line, "malformed tag (expected <NAME ...>, </NAME> or <!-- -->)");
        case pugi::status_bad_end_element:
            Fail(line, "malformed end tag (expected </NAME>)");
        default:
            Fail(line, std::string("malformed XML: ") + result.description());
        }
    }

    XmlNode ConvertDocument(const pugi::xml_document& document) const
    {
        // With these parse flags the library accepts a document with no root, several roots or
        // text beside the root, so all three are refused here. Blank text is let through.
        // Comments, processing instructions and the DTD never reach the tree, as no flag asks for
        // them.
        pugi::xml_node root;
        for (pugi::xml_node child : document.children())
        {
            int line = LineAt(child.offset_debug());
            if (child.type() == pugi::node_element)
            {
                if (root)
                    Fail(line, "text after the root element (expected one root element)");
                root = child;
            }
            else if (child.type() == pugi::node_cdata || (child.type() == pugi::node_pcdata && !IsBlank(child.value())))
            {
                const char* pValue = child.value();
                size_t blank = std::strspn(pValue, " \t\r\n");
                if (child.type() == pugi::node_pcdata)
                    line = LineAt(child.offset_debug() + static_cast<ptrdiff_t>(blank));
                Fail(line, root ? "text after the root element" : "text before the root element");
            }
        }
        if (!root)
            Fail(LineAt(static_cast<ptrdiff_t>(m_Text.size() - m_Skipped)), "expected the root element");
        return ConvertElement(root, 0);
    }

private:
    static bool IsBlank(const char* p)
    {
        for (; *p; ++p)
        {
            if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
                return false;
        }
        return true;
    }

    XmlNode ConvertElement(pugi::xml_node element, int depth) const
    {
        XmlNode node;
        node.m_Name = element.name();
        node.m_Line = LineAt(element.offset_debug());
        if (depth > kMaxDepth)
            Fail(node.m_Line, "elements nest too deeply");
        for (pugi::xml_attribute attribute : element.attributes())
        {
            XmlAttr attr;
            attr.m_Name = attribute.name();
            // Names stay where they were in the buffer, so the distance from the tag's name is the
            // distance in the text.
            attr.m_Line = LineAt(element.offset_debug() + (attribute.name() - element.name()));
            for (const XmlAttr& other : node.m_Attrs)
            {
                if (other.m_Name == attr.m_Name)
                    Fail(attr.m_Line, "attribute " + attr.m_Name + " given twice");
            }
            const std::string raw = attribute.value();
            // Tested before decoding, because afterwards a permitted &lt; would look the same as a
            // bare '<'.
            if (raw.find('<') != std::string::npos)
                Fail(attr.m_Line, "'<' inside an attribute value (expected &lt;)");
            attr.m_Value = Decode(raw, attr.m_Line);
            node.m_Attrs.push_back(attr);
        }
        // All text directly inside the element is joined into one string, so its position among
        // the child elements is lost: `x<b/>y` gives "xy". CDATA is added undecoded, since '&' has
        // no special meaning there. An entity error in text names the line where that run of text
        // begins.
        for (pugi::xml_node child : element.children())
        {
            if (child.type() == pugi::node_element)
                node.m_Children.push_back(ConvertElement(child, depth + 1));
            else if (child.type() == pugi::node_pcdata)
                node.m_Text += Decode(child.value(), LineAt(child.offset_debug()));
            else if (child.type() == pugi::node_cdata)
                node.m_Text += child.value();
        }
        return node;
    }

    // The five named entities and character references of one byte; anything else is refused.
    std::string Decode(const std::string& raw, int line) const
    {
        std::string out;
        for (size_t i = 0; i < raw.size(); ++i)
        {
            if (raw[i] != '&')
            {
                out += raw[i];
                continue;
            }
            size_t end = raw.find(';', i);
            if (end == std::string::npos)
                Fail(line, "unterminated entity (expected ;)");
            std::string entity = raw.substr(i + 1, end - i - 1);
            // Continues after the ';', so decoded output is not decoded again: `&amp;lt;` becomes
            // the text `&lt;`.
            i = end;
            if (entity == "lt")
                out += '<';
            else if (entity == "gt")
                out += '>';
            else if (entity == "amp")
                out += '&';
            else if (entity == "quot")
                out += '"';
            else if (entity == "apos")
                out += '\'';
            else if (entity.size() > 1 && entity[0] == '#')
                out += CharacterReference(entity, line);
            else
                Fail(line, "unknown entity &" + entity + "; (expected &lt; &gt; &amp; &quot; &apos; or &#N;)");
        }
        return out;
    }

    char CharacterReference(const std::string& entity, int line) const
    {
        // Decode passes only entities of two or more characters, so index 1 exists. "#x41" gives 4
        // * 16 + 1 = 65, the byte 'A'.
        bool hex = entity[1] == 'x' || entity[1] == 'X';
        std::string digits = entity.substr(hex ? 2 : 1);
        if (digits.empty())
            Fail(line, "bad character reference &" + entity + ";");
        unsigned long value = 0;
        for (char c : digits)
        {
            int d = -1;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            if (d < 0)
                Fail(line, "bad character reference &" + entity + ";");
            value = value * (hex ? 16 : 10) + static_cast<unsigned long>(d);
            // Stopping at the first value above 255 keeps a long run of digits from overflowing
            // and wrapping back into range.
            if (value > 255)
                break;
        }
        if (value == 0 || value > 255)
            Fail(line, "character reference &" + entity + "; is not a byte from 1 to 255");
        return static_cast<char>(value);
    }

    const std::string& m_Text;
    size_t m_Skipped;
    const std::string& m_FileName;
    std::vector<size_t> m_LineStarts;
};
} // namespace

// The pointer leads into m_Attrs, so it is valid only while the node lives and its attributes are
// unchanged. Null means there is no such attribute. In a node from ParseXml names are unique, so
// the first match is the only one.
const XmlAttr* XmlNode::FindAttr(const std::string& name) const
{
    for (const XmlAttr& attr : m_Attrs)
    {
        if (attr.m_Name == name)
            return &attr;
    }
    return nullptr;
}

XmlNode ParseXml(const std::string& text, const std::string& fileName)
{
    // The library hands out names and values as zero-terminated strings, so a zero byte inside one
    // would silently cut it short.
    if (text.find('\0') != std::string::npos)
        throw Error(fileName + ": the text holds a zero byte");
    size_t skipped = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    Converter converter(text, skipped, fileName);
    pugi::xml_document document;
    // The bytes are taken as they are: no conversion, so offsets are offsets in the text.
    pugi::xml_parse_result result =
        document.load_buffer(text.data() + skipped, text.size() - skipped, kParseFlags, pugi::encoding_utf8);
    // After a failure the document still holds the part parsed so far, which FailParse uses for
    // its message.
    if (!result)
        converter.FailParse(document, result);
    return converter.ConvertDocument(document);
}

std::string EscapeXml(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        // Where char is signed, bytes from 0x80 up are negative; without the cast they would print
        // as eight hex digits.
        unsigned char u = static_cast<unsigned char>(c);
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // Working byte by byte, a two-byte UTF-8 character such as C3 A9 becomes
            // `&#xC3;&#xA9;`, which Decode turns back into the same two bytes. Tabs and line
            // breaks are escaped too.
            if (u < 0x20 || u >= 0x7F)
            {
                // The longest result, such as `&#xFF;`, is 6 characters and a terminating zero.
                char buffer[8];
                std::snprintf(buffer, sizeof(buffer), "&#x%02X;", u);
                out += buffer;
            }
            else
                out += c;
        }
    }
    return out;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Error(path + ": cannot be opened");
    // An empty file gives an empty string, not an error.
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // Written beside and renamed over the old file, so an interrupted write never leaves a newer,
    // truncated file that a later `disc` would take as made.
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    {
        // The temporary file lies in the target's own folder, so the rename stays within one file
        // system, and the process id keeps two running processes from sharing a name.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            throw Error(path + ": cannot be created");
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffered bytes, so a full disk may show only now; the stream is
        // therefore tested after the close and before the rename.
        out.close();
        if (!out)
        {
            std::remove(temporary.c_str());
            throw Error(path + ": cannot be written");
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        std::remove(temporary.c_str());
        throw Error(path + ": cannot be written");
    }
}
} // namespace MkData
