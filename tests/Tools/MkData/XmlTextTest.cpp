// MkData's XML text reader: what XML allows is read as the text forms need it (bytes kept as they
// stand), and what it refuses names the file, the line and what was expected.
#include "Tools/MkData/XmlText.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using MkData::ParseXml;
using MkData::XmlNode;

// Parses each text as "t.xml" and compares three parts of the tree: the root's name, its attribute
// "a" and the text of its single child.
TEST(XmlText, ReadsWhatXmlAllows)
{
    struct Case
    {
        // Shown by SCOPED_TRACE when a check fails, so it should say which rule the case covers.
        const char* m_pName;
        std::string m_Text;
        std::string m_Attr;      // the root's attribute "a"
        std::string m_ChildText; // the first child's text
    };
    // Expansion is done once: "&amp;lt;" becomes "&lt;" and is not read again as "<". A CDATA
    // section ends at its first "]]>", so in the first case the second "]]>" is plain text. A
    // numeric reference yields one raw byte: "&#0000068;" is D, and "&#xE9;" is the single byte
    // E9, not its two-byte UTF-8 form.
    const Case cases[] = {
        {"CDATA keeps markup and entities as they stand", "<R a=\"x\"><c><![CDATA[1 < 2 && &amp; ]]>]]></c></R>", "x",
         "1 < 2 && &amp; ]]>"},
        {"CDATA and text join", "<R a=\"\"><c>one <![CDATA[<two>]]> three</c></R>", "", "one <two> three"},
        {"character references of one byte, any digit count",
         "<R a=\"&#65;&#x42;&#x0043;&#0000068;&#xE9;\"><c>&#x7F;</c></R>", "ABCD\xE9", "\x7F"},
        {"named entities", "<R a=\"&lt;&gt;&amp;&quot;&apos;\"><c>&amp;lt;</c></R>", "<>&\"'", "&lt;"},
        {"comments before, inside and after",
         "<!-- a <b> -->\n<R a=\"1\"><!----><c>x<!-- - -->y</c><!-- </R> --></R>\n<!-- end -->", "1", "xy"},
        {"a byte-order mark and a declaration",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<R a='q\"'><c/></R>", "q\"", ""},
        {"a DTD is skipped", "<!DOCTYPE R [ <!ELEMENT R ANY> ]><R a=\"1\"><c>t</c></R>", "1", "t"},
        {"blanks and line ends stay as written", "<R a=\" a\tb\r\n\"><c>\r\n x </c></R>", " a\tb\r\n", "\r\n x "},
        {"bytes that are not ASCII pass through", "<R a=\"\xC3\xA9\xFF\"><c>\x80</c></R>", "\xC3\xA9\xFF", "\x80"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        XmlNode root;
        ASSERT_NO_THROW(root = ParseXml(c.m_Text, "t.xml"));
        EXPECT_EQ("R", root.m_Name);
        // Fatal on failure, because the next line dereferences the result.
        ASSERT_NE(nullptr, root.FindAttr("a"));
        EXPECT_EQ(c.m_Attr, root.FindAttr("a")->m_Value);
        // Exactly one child also shows that comments around and inside the elements add no nodes
        // of their own.
        ASSERT_EQ(1u, root.m_Children.size());
        EXPECT_EQ(c.m_ChildText, root.m_Children[0].m_Text);
    }
}

TEST(XmlText, ElementsAndAttributesKnowTheirLines)
{
    XmlNode root = ParseXml("<!-- one\ntwo -->\n<R\n  a=\"1\"\n  b=\"2\">\n  <c/>\n  <d\ne=\"3\"/></R>", "t.xml");
    EXPECT_EQ(3, root.m_Line);
    EXPECT_EQ(4, root.m_Attrs[0].m_Line);
    EXPECT_EQ(5, root.m_Attrs[1].m_Line);
    ASSERT_EQ(2u, root.m_Children.size());
    EXPECT_EQ(6, root.m_Children[0].m_Line);
    EXPECT_EQ(7, root.m_Children[1].m_Line);
    EXPECT_EQ(8, root.m_Children[1].m_Attrs[0].m_Line);
}

TEST(XmlText, MalformedTextNamesFileLineAndWhatWasExpected)
{
    struct Case
    {
        std::string m_Text;
        std::string m_Message;
    };
    const Case cases[] = {
        {"", "t.xml:1: expected the root element"},
        {"<R>\n<c>\n", "t.xml:2: element <c> is not closed (expected </c>)"},
        {"<R>\n\n</S>", "t.xml:3: </S> does not close the element open there"},
        {"<R>\n<!-- open", "t.xml:2: unterminated comment (expected -->)"},
        {"<R>\n<![CDATA[ open", "t.xml:2: unterminated CDATA section (expected ]]>)"},
        {"<R\n a=1/>", "t.xml:2: malformed attribute (expected NAME=\"VALUE\" or NAME='VALUE')"},
        {"<R\n a=\"1\"\n a=\"2\"/>", "t.xml:3: attribute a given twice"},
        {"<R>\n<c a=\"&bogus;\"/></R>",
         "t.xml:2: unknown entity &bogus; (expected &lt; &gt; &amp; &quot; &apos; or &#N;)"},
        {"<R a=\"&#x100;\"/>", "t.xml:1: character reference &#x100; is not a byte from 1 to 255"},
        {"<R a=\"&#0;\"/>", "t.xml:1: character reference &#0; is not a byte from 1 to 255"},
        {"<R a=\"&#xZ1;\"/>", "t.xml:1: bad character reference &#xZ1;"},
        {"<R>&amp</R>", "t.xml:1: unterminated entity (expected ;)"},
        {"<R a=\"<\"/>", "t.xml:1: '<' inside an attribute value (expected &lt;)"},
        {"<R/>\n<S/>", "t.xml:2: text after the root element (expected one root element)"},
        {"<![CDATA[x]]><R/>", "t.xml:1: text before the root element"},
        {"<R/>\n\nend", "t.xml:3: text after the root element"},
        {"\xEF\xBB\xBF\n<R>\n</R\n x>", "t.xml:4: malformed end tag (expected </NAME>)"},
        {std::string("<R a=\"\0\"/>", 10), "t.xml: the text holds a zero byte"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Text);
        try
        {
            ParseXml(c.m_Text, "t.xml");
            // Reached only if the parser returned without throwing; the failure is not fatal, so
            // the remaining cases still run.
            ADD_FAILURE() << "accepted";
        }
        catch (const MkData::Error& error)
        {
            EXPECT_EQ(c.m_Message, error.what());
        }
    }
}

// The tags balance and their names match, so the depth of 100000 is all there is to refuse. The
// parser must answer with its own error before nesting can exhaust the stack.
TEST(XmlText, DeepNestingIsRefusedNotOverflowed)
{
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    for (int i = 0; i < 100000; ++i)
        deep += "</a>";
    EXPECT_THROW(ParseXml(deep, "t.xml"), MkData::Error);
}
} // namespace
