#include "Tools/MkData/XmlText.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace MkData
{
namespace
{
const int kMaxDepth = 1000;

class Parser
{
public:
    Parser(const std::string& text, const std::string& fileName) : m_Text(text), m_FileName(fileName) {}

    XmlNode ParseDocument()
    {
        if (m_Text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            m_Pos = 3;
        SkipMisc();
        if (!Peek('<'))
            Fail("expected the root element");
        XmlNode root = ParseElement(0);
        SkipMisc();
        if (m_Pos != m_Text.size())
            Fail("text after the root element");
        return root;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw Error(m_FileName + ":" + std::to_string(m_Line) + ": " + what);
    }

    bool Peek(char c) const { return m_Pos < m_Text.size() && m_Text[m_Pos] == c; }
    bool StartsWith(const char* p) const { return m_Text.compare(m_Pos, std::string(p).size(), p) == 0; }

    void Advance(size_t n = 1)
    {
        for (size_t i = 0; i < n && m_Pos < m_Text.size(); ++i)
        {
            if (m_Text[m_Pos] == '\n')
                ++m_Line;
            ++m_Pos;
        }
    }

    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    void SkipSpace()
    {
        while (m_Pos < m_Text.size() && IsSpace(m_Text[m_Pos]))
            Advance();
    }

    void SkipUntil(const char* pEnd, const char* pWhat)
    {
        size_t end = m_Text.find(pEnd, m_Pos);
        if (end == std::string::npos)
            Fail(std::string("unterminated ") + pWhat);
        Advance(end - m_Pos + std::string(pEnd).size());
    }

    // Comments, processing instructions (the XML declaration among them) and blanks.
    void SkipMisc()
    {
        for (;;)
        {
            SkipSpace();
            if (StartsWith("<!--"))
                SkipUntil("-->", "comment");
            else if (StartsWith("<?"))
                SkipUntil("?>", "processing instruction");
            else if (StartsWith("<!"))
                Fail("DTDs and CDATA sections are not supported");
            else
                return;
        }
    }

    static bool IsNameChar(char c)
    {
        unsigned char u = static_cast<unsigned char>(c);
        return u > 0x20 && c != '<' && c != '>' && c != '/' && c != '=' && c != '"' && c != '\'' && c != '&' &&
               c != '!' && c != '?' && u != 0x7F;
    }

    std::string ParseName()
    {
        size_t start = m_Pos;
        while (m_Pos < m_Text.size() && IsNameChar(m_Text[m_Pos]))
            Advance();
        if (m_Pos == start)
            Fail("expected a name");
        return m_Text.substr(start, m_Pos - start);
    }

    void AppendEntity(std::string* pOut)
    {
        size_t end = m_Text.find(';', m_Pos);
        if (end == std::string::npos || end - m_Pos > 12)
            Fail("unterminated entity");
        std::string entity = m_Text.substr(m_Pos + 1, end - m_Pos - 1);
        Advance(end - m_Pos + 1);
        if (entity == "lt")
            *pOut += '<';
        else if (entity == "gt")
            *pOut += '>';
        else if (entity == "amp")
            *pOut += '&';
        else if (entity == "quot")
            *pOut += '"';
        else if (entity == "apos")
            *pOut += '\'';
        else if (entity.size() > 1 && entity[0] == '#')
        {
            bool hex = entity[1] == 'x' || entity[1] == 'X';
            std::string digits = entity.substr(hex ? 2 : 1);
            if (digits.empty() || digits.size() > 4)
                Fail("bad character reference &" + entity + ";");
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
                    Fail("bad character reference &" + entity + ";");
                value = value * (hex ? 16 : 10) + static_cast<unsigned long>(d);
            }
            if (value == 0 || value > 255)
                Fail("character reference &" + entity + "; is not a byte from 1 to 255");
            *pOut += static_cast<char>(value);
        }
        else
            Fail("unknown entity &" + entity + ";");
    }

    XmlNode ParseElement(int depth)
    {
        if (depth > kMaxDepth)
            Fail("elements nest too deeply");
        XmlNode node;
        node.m_Line = m_Line;
        Advance(); // '<'
        node.m_Name = ParseName();
        for (;;)
        {
            SkipSpace();
            if (StartsWith("/>"))
            {
                Advance(2);
                return node;
            }
            if (Peek('>'))
            {
                Advance();
                break;
            }
            XmlAttr attr;
            attr.m_Line = m_Line;
            attr.m_Name = ParseName();
            for (const XmlAttr& other : node.m_Attrs)
            {
                if (other.m_Name == attr.m_Name)
                    Fail("attribute " + attr.m_Name + " given twice");
            }
            SkipSpace();
            if (!Peek('='))
                Fail("expected = after attribute " + attr.m_Name);
            Advance();
            SkipSpace();
            if (!Peek('"') && !Peek('\''))
                Fail("expected a quoted value for attribute " + attr.m_Name);
            char quote = m_Text[m_Pos];
            Advance();
            for (;;)
            {
                if (m_Pos >= m_Text.size())
                    Fail("unterminated attribute value");
                char c = m_Text[m_Pos];
                if (c == quote)
                {
                    Advance();
                    break;
                }
                if (c == '<')
                    Fail("'<' inside an attribute value");
                if (c == '&')
                    AppendEntity(&attr.m_Value);
                else
                {
                    attr.m_Value += c;
                    Advance();
                }
            }
            node.m_Attrs.push_back(attr);
        }
        for (;;)
        {
            if (m_Pos >= m_Text.size())
                Fail("element <" + node.m_Name + "> is not closed");
            if (StartsWith("</"))
            {
                Advance(2);
                std::string name = ParseName();
                if (name != node.m_Name)
                    Fail("</" + name + "> closes <" + node.m_Name + ">");
                SkipSpace();
                if (!Peek('>'))
                    Fail("expected > after </" + name);
                Advance();
                return node;
            }
            if (StartsWith("<!--"))
                SkipUntil("-->", "comment");
            else if (StartsWith("<?"))
                SkipUntil("?>", "processing instruction");
            else if (StartsWith("<!"))
                Fail("DTDs and CDATA sections are not supported");
            else if (Peek('<'))
                node.m_Children.push_back(ParseElement(depth + 1));
            else if (Peek('&'))
                AppendEntity(&node.m_Text);
            else
            {
                node.m_Text += m_Text[m_Pos];
                Advance();
            }
        }
    }

    const std::string& m_Text;
    const std::string& m_FileName;
    size_t m_Pos = 0;
    int m_Line = 1;
};
} // namespace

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
    if (text.find('\0') != std::string::npos)
        throw Error(fileName + ": the text holds a zero byte");
    Parser parser(text, fileName);
    return parser.ParseDocument();
}

std::string EscapeXml(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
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
            if (u < 0x20 || u >= 0x7F)
            {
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
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw Error(path + ": cannot be created");
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw Error(path + ": cannot be written");
}
} // namespace MkData
