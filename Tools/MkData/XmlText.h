#pragma once
// The data tool's reader of XML text, on pugixml: elements, attributes in double or single quotes,
// text, CDATA sections, comments, processing instructions and a DTD (skipped: its entities are not
// defined). Text is taken as bytes; "&#xHH;" and "&#N;" stand for one byte (1 to 255) and the five
// named entities for their characters. Faults are refused with the file, the line and what was
// expected.
#include <stdexcept>
#include <string>
#include <vector>

namespace MkData
{
/// Every refusal of the tool: the message names the file and line where it can.
class Error : public std::runtime_error
{
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

struct XmlAttr
{
    std::string m_Name;
    std::string m_Value;
    int m_Line;
};

struct XmlNode
{
    std::string m_Name;
    std::vector<XmlAttr> m_Attrs;
    std::vector<XmlNode> m_Children;
    std::string m_Text; // all text content joined, entities decoded
    int m_Line = 0;

    const XmlAttr* FindAttr(const std::string& name) const;
};

/// Parses a whole document with one root element; throws Error naming `fileName` and the line.
XmlNode ParseXml(const std::string& text, const std::string& fileName);

/// Escapes a byte string for an attribute value in double quotes: the markup characters, and
/// control and non-ASCII bytes as "&#xHH;".
std::string EscapeXml(const std::string& text);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
} // namespace MkData
