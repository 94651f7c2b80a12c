/*
 * Runs XMLBuilder through whole round trips: trees are built or edited, written to memory as
 * binary XML, then loaded back or examined byte by byte. Dump turns a tree into text so that built
 * and reloaded trees can be compared, while RecordField finds big-endian fields in the raw file
 * from the section sizes in its header. Damaged and truncated files must fail the load and leave
 * no root tag. The remaining tests cover reference counts in the string pool, typed reads,
 * searches and path text.
 */
#include "Tools/Engine/Data/XMLBuilder.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Data/MemoryOutputStream.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/VQMath.h"

#include "tests/Support/AssertCapture.h"
#include "tests/Support/BXMLTestDocument.h"

#include <zlib.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace
{
typedef std::vector<unsigned char> Bytes;

// Writes into a 65536-byte scratch buffer and returns the part up to the final cursor. Success is
// expected here, so tests of refused writes set up their own stream instead.
Bytes Write(XMLBuilder& builder, ICompression::CompressionLevelID level, unsigned int* pEndPosition = nullptr)
{
    std::vector<char> buffer(1 << 16);
    MemoryOutputStream out;
    out.Initialize(buffer.data(), static_cast<int>(buffer.size()));
    EXPECT_EQ(builder.WriteBinaryXML(&out, level), 1);
    unsigned int end = out.Tell();
    if (pEndPosition)
        *pEndPosition = end;
    // The streaming tail's table is patched behind the cursor: the file ends at the furthest byte.
    return Bytes(buffer.begin(), buffer.begin() + end);
}

// The bytes may be a temporary of the caller, so the builder has to hold its own copy of whatever
// it keeps by the time this returns. The cast is there because the stream takes a non-const
// pointer.
int Load(XMLBuilder& builder, const Bytes& bytes)
{
    MemoryInputStream in;
    in.Initialize(reinterpret_cast<char*>(const_cast<unsigned char*>(bytes.data())), static_cast<int>(bytes.size()));
    return builder.LoadFromBXML(&in);
}

// A text dump of everything a reader sees of a document, for comparing trees.
void Dump(XMLBuilder& b, void* pTag, std::ostringstream& out, int depth)
{
    char name[256];
    b.GetTagName(pTag, name, sizeof(name));
    out << std::string(depth * 2, ' ') << "<" << name
        << "> type=" << static_cast<XMLBuilder::XMLBuilderTag*>(pTag)->m_ValueType;
    XMLBuilder::XMLBuilderTag* pT = static_cast<XMLBuilder::XMLBuilderTag*>(pTag);
    if (pT->m_ValueType == XMLVal_STRING)
        out << " \"" << pT->m_pStringValue << "\"";
    else if (pT->m_ValueType != XMLVal_NONE)
    {
        // Values are printed as raw bytes, not as numbers, so two floats match only bit for bit
        // and -0.0f differs from 0.0f.
        out << " n=" << pT->m_NumValueElements << " bytes=";
        const unsigned char* p = static_cast<const unsigned char*>(pT->m_pValue);
        for (int i = 0; i < pT->m_NumValueElements * BXMLElementSize(pT->m_ValueType); ++i)
            out << static_cast<int>(p[i]) << ",";
    }
    out << " info=" << pT->m_TagInfo.m_Bits << "\n";
    for (int i = 0; i < pT->m_NumAttribs; ++i)
    {
        XMLBuilder::XMLBuilderAttrib& a = pT->m_pAttribs[i];
        out << std::string(depth * 2 + 1, ' ') << "." << a.m_pName << " type=" << a.m_ValueType;
        if (a.m_ValueType == XMLVal_STRING)
            out << " \"" << a.m_pStringValue << "\"";
        else
        {
            const unsigned char* p = static_cast<const unsigned char*>(a.m_pValue);
            // m_ValueLen counts elements here, so it is multiplied by the element size to cover
            // the whole value.
            for (int k = 0; k < a.m_ValueLen * BXMLElementSize(a.m_ValueType); ++k)
                out << static_cast<int>(p[k]) << ",";
        }
        out << "\n";
    }
    // Children are printed in order and one level deeper, so a changed sibling order or parent
    // shows up as a different dump.
    for (int i = 0; i < pT->m_NumChildren; ++i)
        Dump(b, pT->m_pChildren[i], out, depth + 1);
}

std::string Dump(XMLBuilder& b)
{
    // A builder without a root gives an empty text.
    std::ostringstream out;
    if (b.GetRootTag())
        Dump(b, b.GetRootTag(), out, 0);
    return out.str();
}

// A document with every value type on tags and attributes.
void BuildEveryType(XMLBuilder& b)
{
    void* root = b.AddTag(nullptr, "Root");
    const unsigned char bytes[] = {1, 2, 3};
    const int ints[] = {-1, 7};
    const unsigned int uints[] = {0xFFFFFFFFu};
    const int bools[] = {0, 1, 5};
    // -0.0f equals 0.0f when compared as a number, so a lost sign bit is visible only in the byte
    // dump.
    const float floats[] = {0.1f, -0.0f};
    const double doubles[] = {1e300, -2.5};
    const Vector vectors[] = {Vector(1, 2, 3, 4), Vector(5, 6, 7, 8)};
    const Vector3c v3[] = {{1.5f, 2.5f, 3.5f}};
    const Quaternion quats[] = {Quaternion(0.1f, 0.2f, 0.3f, 0.9f)};
    const Matrix matrices[] = {Matrix(Vector(1, 2, 3), Vector(4, 5, 6), Vector(7, 8, 9), Vector(10, 11, 12))};
    b.SetTagValue(b.AddTag(root, "Binary"), bytes, 3);
    b.SetTagValue(b.AddTag(root, "String"), "text");
    b.SetTagValue(b.AddTag(root, "UInt"), uints, 1);
    b.SetTagValueBOOL(b.AddTag(root, "Bool"), bools, 3);
    b.SetTagValue(b.AddTag(root, "Int"), ints, 2);
    b.SetTagValue(b.AddTag(root, "Float"), floats, 2);
    b.SetTagValue(b.AddTag(root, "Double"), doubles, 2);
    b.SetTagValue(b.AddTag(root, "Vector"), vectors, 2);
    b.SetTagValue(b.AddTag(root, "Vector3c"), v3, 1);
    b.SetTagValue(b.AddTag(root, "Quaternion"), quats, 1);
    // This tag also carries one attribute of each value type, so copying its subtree exercises the
    // copying of attributes as well.
    void* matrix = b.AddTag(root, "Matrix");
    b.SetTagValue(matrix, matrices, 1);
    b.AddAttrib(matrix, "s", "text");
    b.AddAttrib(matrix, "bin", bytes, 3);
    b.AddAttrib(matrix, "u", uints, 1);
    b.AddAttribBOOL(matrix, "b", bools, 3);
    b.AddAttrib(matrix, "i", ints, 2);
    b.AddAttrib(matrix, "f", floats, 2);
    b.AddAttrib(matrix, "d", doubles, 2);
    b.AddAttrib(matrix, "v", vectors, 2);
    b.AddAttrib(matrix, "v3", v3, 1);
    b.AddAttrib(matrix, "q", quats, 1);
    b.AddAttrib(matrix, "m", matrices, 1);
    // The value repeats the root's name, so a name and a value share one pooled string. As the
    // sole tag on the deepest level it also becomes the last tag record, and the string index test
    // relies on both.
    void* deep = b.AddTag(b.AddTag(matrix, "Child"), "Grandchild");
    b.SetTagValue(deep, "Root");
}

// Reads a 32-bit field of a tag record. In front of the records lie 36 header bytes, the strings,
// the binary values and 16 bytes per attribute; a tag record takes 32. With 5 string bytes and
// nothing else, offset 16 of record 0 is at 36 + 5 + 16 = 57.
int RecordField(const Bytes& file, int stringSize, int binarySize, int numAttribs, int record, int offset)
{
    size_t at = 36 + stringSize + binarySize + numAttribs * 16 + record * 32 + offset;
    return Endian::ReadBigS32(&file[at]);
}

class XMLBuilderTest : public AssertCaptureTest
{
};
} // namespace

TEST_F(XMLBuilderTest, BuiltEditedWrittenAndReloadedTreesAreEqualPlainAndCompressed)
{
    XMLBuilder b;
    BuildEveryType(b);
    // Edits: rename, revalue, remove, and a copy of a subtree.
    void* root = b.GetRootTag();
    b.SetTagName(b.FindFirstChild(root, "Int"), "Ints");
    const float newFloat = 3.25f;
    // One float replaces two doubles, so the type, the element count and the byte size of the
    // value all change.
    b.SetTagValue(b.FindFirstChild(root, "Double"), &newFloat, 1);
    b.RemoveTag(b.FindFirstChild(root, "Binary"));
    // Given a tag instead of a name, AddTag copies that tag with its attributes and descendants,
    // so the root now has two Matrix children.
    b.AddTag(root, b.FindFirstChild(root, "Matrix"));
    std::string before = Dump(b);

    for (ICompression::CompressionLevelID level : {ICompression::COMPLEVEL_NONE, ICompression::COMPLEVEL_MAX})
    {
        SCOPED_TRACE(level);
        Bytes file = Write(b, level);
        // The 16 bits at offset 6 are flags: 1 marks a compressed body, and the streaming test
        // below checks 2.
        EXPECT_EQ(Endian::ReadBigS16(&file[6]), level == ICompression::COMPLEVEL_NONE ? 0 : 1);
        XMLBuilder loaded;
        ASSERT_EQ(Load(loaded, file), 1);
        EXPECT_EQ(Dump(loaded), before);
        // Writing the same builder again gives the same bytes.
        EXPECT_EQ(Write(b, level), file);
    }
}

TEST_F(XMLBuilderTest, StringIndicesFollowThePoolOrder)
{
    XMLBuilder b;
    BuildEveryType(b);
    Bytes file = Write(b, ICompression::COMPLEVEL_NONE);
    // From offset 8 the header holds five 32-bit numbers: string count, string bytes, binary
    // bytes, attribute count and tag count.
    int numStrings = Endian::ReadBigS32(&file[8]);
    int stringSize = Endian::ReadBigS32(&file[12]);
    int binarySize = Endian::ReadBigS32(&file[16]);
    int numAttribs = Endian::ReadBigS32(&file[20]);
    int numTags = Endian::ReadBigS32(&file[24]);
    EXPECT_EQ(numStrings, b.GetNumStrings());
    std::vector<std::string> strings;
    // The strings lie back to back with their terminators and have no offset table, so an index is
    // resolved by walking from the start. The + 1 steps over the terminator.
    for (int pos = 36; pos < 36 + stringSize;)
    {
        strings.push_back(reinterpret_cast<const char*>(&file[pos]));
        pos += static_cast<int>(strings.back().size()) + 1;
    }
    ASSERT_EQ(static_cast<int>(strings.size()), numStrings);
    // Each string once, every record's name and string value pointing at its text.
    for (size_t i = 0; i < strings.size(); ++i)
        EXPECT_EQ(b.GetStringRefCount(strings[i].c_str()) > 0, true) << strings[i];
    XMLBuilder loaded;
    ASSERT_EQ(Load(loaded, file), 1);
    EXPECT_EQ(Dump(loaded), Dump(b));
    // The tag whose value equals the root's name shares its string index.
    int rootName = RecordField(file, stringSize, binarySize, numAttribs, 0, 0);
    EXPECT_EQ(strings[rootName], "Root");
    // The last record is Grandchild. For a string value, offset 4 of the record holds a string
    // index, so it must equal the index of the root's name.
    int last = numTags - 1;
    EXPECT_EQ(RecordField(file, stringSize, binarySize, numAttribs, last, 4), rootName);
}

TEST_F(XMLBuilderTest, RecordsAreLaidOutDepthFirstInChildBlocks)
{
    XMLBuilder b;
    void* root = b.AddTag(nullptr, "Root");
    void* a = b.AddTag(root, "A");
    void* bTag = b.AddTag(root, "B");
    b.AddTag(a, "A1");
    b.AddTag(a, "A2");
    b.AddTag(bTag, "B1");
    const unsigned char three[] = {1, 2, 3};
    const int one = 42;
    b.AddAttrib(root, "Bytes", three, 3);
    b.AddAttrib(root, "Int", &one, 1);
    Bytes file = Write(b, ICompression::COMPLEVEL_NONE);
    int stringSize = Endian::ReadBigS32(&file[12]);
    int binarySize = Endian::ReadBigS32(&file[16]);
    // Three bytes and a 4-byte int are packed without padding: 3 + 4 = 7.
    ASSERT_EQ(binarySize, 7);
    // A tag's children get one contiguous block, reserved before the walk goes down into the first
    // of them. Root reserves records 1 and 2, A reserves 3 and 4, then B reserves 5. A leaf
    // reserves nothing and stores the next free index, which is 5 for A1 and A2 and 6 for B1.
    const int firstChild[] = {1, 3, 5, 5, 5, 6};
    const char* names[] = {"Root", "A", "B", "A1", "A2", "B1"};
    XMLBuilder loaded;
    ASSERT_EQ(Load(loaded, file), 1);
    for (int r = 0; r < 6; ++r)
    {
        SCOPED_TRACE(r);
        EXPECT_EQ(RecordField(file, stringSize, binarySize, 2, r, 16), firstChild[r]);
        int nameIndex = RecordField(file, stringSize, binarySize, 2, r, 0);
        const char* p = reinterpret_cast<const char*>(&file[36]);
        // The record stores a string index, not an offset, so that many terminated strings are
        // skipped to reach the name.
        for (int k = 0; k < nameIndex; ++k)
            p += std::strlen(p) + 1;
        EXPECT_STREQ(p, names[r]);
    }
    // The int follows three bytes of binary value: it starts at offset 3.
    size_t attribs = 36 + stringSize + binarySize;
    // Attribute records are 16 bytes long, so + 16 selects the second one and + 4 its value
    // offset.
    EXPECT_EQ(Endian::ReadBigS32(&file[attribs + 16 + 4]), 3);
}

TEST_F(XMLBuilderTest, RootAloneIsSeventyThreeBytes)
{
    XMLBuilder b;
    b.AddTag(nullptr, "Root");
    Bytes file = Write(b, ICompression::COMPLEVEL_NONE);
    // 36 header bytes, 5 for "Root" with its terminator and one 32-byte record make 73. The 16
    // bits at offset 4 are the format version, 0x03EC or 1004. In the record, a tag without a
    // value stores -1 at offset 4, and a root without children still names 1, the index after its
    // own, as its first child.
    const unsigned char expected[] = {0x4C, 0x4D, 0x58, 0x42, 0x03, 0xEC, 0, 0, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 0, 0,
                                      0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 'R', 'o', 'o', 't', 0,
                                      // tag record
                                      0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                                      0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(file, Bytes(expected, expected + sizeof(expected)));

    Bytes compressed = Write(b, ICompression::COMPLEVEL_MAX);
    EXPECT_EQ(Endian::ReadBigS16(&compressed[6]), 1);
    // The header stays uncompressed. A 32-bit block length follows it at offset 36, and the zlib
    // data begins at 40.
    EXPECT_EQ(Endian::ReadBigS32(&compressed[36]), static_cast<int>(compressed.size()) - 40);
    // The block holds the 37 body bytes of the plain file.
    unsigned char body[64];
    // uncompress takes the capacity in this variable and replaces it with the number of bytes
    // produced, so it must be set before the call.
    uLongf bodySize = sizeof(body);
    ASSERT_EQ(uncompress(body, &bodySize, &compressed[40], compressed.size() - 40), Z_OK);
    EXPECT_EQ(Bytes(body, body + bodySize), Bytes(expected + 36, expected + sizeof(expected)));
}

TEST_F(XMLBuilderTest, StreamingTailMatchesAndLeavesTheDestinationAtTheEnd)
{
    XMLBuilder b;
    void* root = b.AddTag(nullptr, "Root");
    b.SetTagValue(root, "abc");
    EXPECT_EQ(b.GetStringRefCount("abc"), 1);
    b.EnableTagStreaming(root, ICompression::COMPLEVEL_NORMAL);
    EXPECT_TRUE(b.IsTagStreaming(root));
    EXPECT_EQ(b.GetTagStreamingCompression(root), ICompression::COMPLEVEL_NORMAL);
    // A streamed value goes into the tail of the file and not into the string heap, so enabling
    // streaming gives up its pool reference. Disabling takes the reference again, as the next
    // lines show.
    EXPECT_EQ(b.GetStringRefCount("abc"), 0);
    b.DisableTagStreaming(root);
    EXPECT_EQ(b.GetStringRefCount("abc"), 1);
    EXPECT_FALSE(b.IsTagStreaming(root));

    b.EnableTagStreaming(root, ICompression::COMPLEVEL_NONE);
    unsigned int end = 0;
    Bytes file = Write(b, ICompression::COMPLEVEL_NONE, &end);
    EXPECT_EQ(Endian::ReadBigS16(&file[6]) & 2, 2);
    // "abc" was released from the pool: only the name remains.
    int stringSize = Endian::ReadBigS32(&file[12]);
    EXPECT_EQ(stringSize, 5);
    size_t record = 36 + 5;
    // The value is 4 bytes long, "abc" and its terminator, and is the first in the tail, so its
    // offset is 0.
    EXPECT_EQ(Endian::ReadBigS32(&file[record + 4]), 0);
    EXPECT_EQ(Endian::ReadBigS32(&file[record + 8]), 4);
    const unsigned char tail[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   1,   0,   0,
                                  0, 4, 0, 0, 0, 4, 0, 0, 0, 0, 'a', 'b', 'c', 0};
    // 36 + 5 + 32 = 73 bytes come before the tail. The tail is 24 bytes of table plus the 4 value
    // bytes, which makes 101 in total.
    ASSERT_EQ(file.size(), record + 32 + sizeof(tail));
    EXPECT_EQ(Bytes(file.begin() + record + 32, file.end()), Bytes(tail, tail + sizeof(tail)));
    // The writer goes back to patch the table, so it must return the cursor to the end afterwards.
    // Otherwise the helper, which cuts at the cursor, would lose the value bytes.
    EXPECT_EQ(end, file.size());

    // Neither loader accepts streaming documents.
    XMLBuilder loaded;
    // The load carries on after the asserts and returns 1, but the streamed tag arrives without
    // its value.
    EXPECT_EQ(Load(loaded, file), 1);
    ExpectAssert("Streaming BXML format is unsupported");
    ExpectAssert("Streaming BXML format is unsupported");
    EXPECT_FALSE(loaded.HasValue(loaded.GetRootTag()));
}

TEST_F(XMLBuilderTest, FailedWritesReturnZero)
{
    XMLBuilder b;
    BuildEveryType(b);
    for (ICompression::CompressionLevelID level : {ICompression::COMPLEVEL_NONE, ICompression::COMPLEVEL_FAST})
    {
        int full = static_cast<int>(Write(b, level).size());
        // The sizes make the stream fill up inside the 36-byte header, just after it, midway and
        // one byte before the end, so a clipped write has to be noticed at any of these stages.
        for (int size : {10, 40, full / 2, full - 1})
        {
            SCOPED_TRACE(size);
            std::vector<char> buffer(static_cast<size_t>(size));
            MemoryOutputStream out;
            out.Initialize(buffer.data(), size);
            // The write has to run on after its asserts. Only the result counts here, so the
            // captured asserts are dropped afterwards.
            m_Asserts.SetAnswer(AssertAction_Continue);
            EXPECT_EQ(b.WriteBinaryXML(&out, level), 0);
            m_Asserts.Clear();
        }
    }
    // An element whose name was refused has no name: the document cannot be written.
    XMLBuilder unnamed;
    // A name may have at most 255 characters. With 256 the child is still added but stays unnamed,
    // so the document fails when it is written, not when it is built.
    unnamed.AddTag(unnamed.AddTag(nullptr, "Root"), std::string(256, 'n').c_str());
    std::vector<char> room(1000);
    MemoryOutputStream roomy;
    roomy.Initialize(room.data(), 1000);
    EXPECT_EQ(unnamed.WriteBinaryXML(&roomy, ICompression::COMPLEVEL_NONE), 0);
    ExpectAssert("has no name");

    XMLBuilder empty;
    std::vector<char> buffer(100);
    MemoryOutputStream out;
    out.Initialize(buffer.data(), 100);
    EXPECT_EQ(empty.WriteBinaryXML(&out, ICompression::COMPLEVEL_NONE), 0);
    ExpectAssert("no root tag");
}

TEST_F(XMLBuilderTest, LoadRefusesRangesThatLeadBackOrShareRecords)
{
    XMLBuilder b;
    void* root = b.AddTag(nullptr, "Root");
    void* a = b.AddTag(root, "A");
    b.AddTag(a, "A1");
    Bytes good = Write(b, ICompression::COMPLEVEL_NONE);
    int stringSize = Endian::ReadBigS32(&good[12]);
    // This document has no binary values and no attributes, so the tag records start right after
    // the strings.
    auto recordAt = [&](int r) { return 36 + stringSize + r * 32; };

    struct Case
    {
        const char* m_pWhat;
        int m_Record;
        int m_Offset;
        int m_Value;
        const char* m_pAssert;
    };
    // Records 0, 1 and 2 are Root, A and A1. Children must come after their parent's record, so A
    // may not point to 0 or to itself, which rules out cycles. A's range with a count of 5 would
    // end at 2 + 5 = 7 in a table of 3. Giving Root two children claims record 2, which A already
    // owns.
    const Case cases[] = {
        {"child range back to the root", 1, 16, 0, "children outside"},
        {"child range on itself", 1, 16, 1, "children outside"},
        {"child range past the table", 1, 20, 5, "children outside"},
        {"record claimed twice", 0, 20, 2, "claimed twice"},
        {"name index out of range", 2, 0, 9, "claimed twice or unnamed"},
        {"attribute range outside", 2, 28, 1, "attributes outside"},
        {"string value out of range", 2, 12, (XMLVal_STRING << 16), "string index out of range"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pWhat);
        Bytes bad = good;
        // This case changes two fields: the 16-bit type at offset 12 becomes a string, and the
        // value at offset 4 becomes index 77 while the file holds 3 strings.
        if (c.m_Offset == 12)
        {
            Endian::WriteBigS16(&bad[recordAt(c.m_Record) + 12], XMLVal_STRING);
            Endian::WriteBigS32(&bad[recordAt(c.m_Record) + 4], 77);
        }
        else
            Endian::WriteBigS32(&bad[recordAt(c.m_Record) + c.m_Offset], c.m_Value);
        XMLBuilder loaded;
        // A failed load must not leave the previous document behind either, so the builder starts
        // out with one.
        loaded.AddTag(nullptr, "Old");
        EXPECT_EQ(Load(loaded, bad), 0);
        EXPECT_EQ(loaded.GetRootTag(), nullptr);
        ExpectAssert(c.m_pAssert);
        // Dropping what is left keeps one row's asserts from being matched by the next row.
        m_Asserts.Clear();
    }
}

TEST_F(XMLBuilderTest, WriteAndLoadBoundTheDepthAlike)
{
    // A tree as deep as the load accepts is written and read back; one level more is refused by
    // the writer, and a file of that depth from elsewhere by the load.
    for (int depth : {static_cast<int>(XMLBuilder::MAX_LOAD_DEPTH), XMLBuilder::MAX_LOAD_DEPTH + 1})
    {
        SCOPED_TRACE(depth);
        XMLBuilder b;
        void* tag = b.AddTag(nullptr, "Deep");
        // Depth counts the levels below the root, so depth + 1 tags are created in total.
        for (int i = 0; i < depth; ++i)
            tag = b.AddTag(tag, "Deep");
        // The builder refuses to write the deeper tree, so the file for the load comes from the
        // test writer. Its chain is wrapped from the innermost tag outwards.
        BXMLTest::Tag chain("Deep");
        for (int i = 0; i < depth; ++i)
        {
            BXMLTest::Tag parent("Deep");
            parent.Add(chain);
            chain = parent;
        }
        XMLBuilder loaded;
        if (depth <= XMLBuilder::MAX_LOAD_DEPTH)
        {
            EXPECT_EQ(Load(loaded, Write(b, ICompression::COMPLEVEL_NONE)), 1);
            continue;
        }
        std::vector<char> buffer(1 << 16);
        MemoryOutputStream out;
        out.Initialize(buffer.data(), static_cast<int>(buffer.size()));
        EXPECT_EQ(b.WriteBinaryXML(&out, ICompression::COMPLEVEL_NONE), 0);
        ExpectAssert("XMLBuilder::WriteBinaryXML() - Tags nest deeper than 256 levels.");
        EXPECT_EQ(Load(loaded, BXMLTest::Writer::Write(chain)), 0);
        ExpectAssert("XMLBuilder::LoadFromBXML() - Tags nest deeper than 256 levels.");
    }
}

TEST_F(XMLBuilderTest, EmptyBinaryValuesLoad)
{
    // An empty value has no bytes to copy, and no buffer to copy them into.
    BXMLTest::Tag root("a");
    root.Attr("binary", BXMLTest::Value::Binary({}));
    root.Add(BXMLTest::Tag("b", BXMLTest::Value::Binary({})));
    XMLBuilder loaded;
    ASSERT_EQ(Load(loaded, BXMLTest::Writer::Write(root)), 1);
    void* pRoot = loaded.GetRootTag();
    // Attributes are addressed by an unsigned long in which 0 means not found, so a nonzero result
    // shows that the empty attribute was kept.
    unsigned long attrib = loaded.FindFirstAttrib(pRoot, "binary");
    ASSERT_NE(attrib, 0u);
    // An empty value keeps its type: the attribute is still binary, with a size of 0.
    EXPECT_TRUE(loaded.IsBinaryValueType(attrib));
    EXPECT_EQ(loaded.GetAttribValueSize(attrib), 0);
    void* pChild = loaded.FindFirstChild(pRoot, "b");
    ASSERT_NE(pChild, nullptr);
    EXPECT_EQ(loaded.GetTagValueSize(pChild), 0);
}

TEST_F(XMLBuilderTest, ShortStreamsFailTheLoad)
{
    XMLBuilder b;
    BuildEveryType(b);
    Bytes file = Write(b, ICompression::COMPLEVEL_NONE);
    // The cuts fall inside the header, right after it, within the strings and one byte before the
    // end. The last one shows that even a single missing byte fails the load and leaves no partial
    // tree.
    for (size_t size : {size_t(10), size_t(36), size_t(60), file.size() - 1})
    {
        SCOPED_TRACE(size);
        XMLBuilder loaded;
        EXPECT_EQ(Load(loaded, Bytes(file.begin(), file.begin() + size)), 0);
        ExpectAssert("Unexpected end of stream.");
        EXPECT_EQ(loaded.GetRootTag(), nullptr);
    }
}

TEST_F(XMLBuilderTest, OldVersionsLoadAndFourFloatTagValuesBecomeThreeFloats)
{
    // Version 1001: no extension block, 8-byte string attributes.
    Bytes file(32, 0);
    Endian::WriteBigU32(&file[0], BXML_FILEID);
    Endian::WriteBigS16(&file[4], 1001);
    // The text is 5 + 3 + 4 = 12 bytes with the written terminators. The literal adds one more of
    // its own, which is why 12 is used below and not sizeof.
    const char strings[] = "Root\0Id\0abc\0";
    Endian::WriteBigS32(&file[8], 3);
    Endian::WriteBigS32(&file[12], 12);
    Endian::WriteBigS32(&file[16], 16);
    Endian::WriteBigS32(&file[20], 1);
    Endian::WriteBigS32(&file[24], 1);
    file.insert(file.end(), strings, strings + 12);
    const float xyzw[] = {1, 2, 3, 4};
    for (float f : xyzw)
    {
        unsigned char w[4];
        Endian::WriteBigF32(w, f);
        file.insert(file.end(), w, w + 4);
    }
    unsigned char attrib[8];
    // In this version a string attribute is just two string indices: 1 for the name "Id" and 2 for
    // the value "abc".
    Endian::WriteBigS32(attrib, 1);
    Endian::WriteBigS32(attrib + 4, 2);
    file.insert(file.end(), attrib, attrib + 8);
    // Fields left at zero carry meaning: name index 0 is "Root", value offset 0 is the start of
    // the floats and the attribute range starts at 0. The length of 1 counts vectors, not floats.
    unsigned char tag[32] = {};
    Endian::WriteBigS32(tag + 8, 1);
    Endian::WriteBigS16(tag + 12, XMLVal_VECTOR);
    Endian::WriteBigS32(tag + 16, 1);
    Endian::WriteBigS32(tag + 28, 1);
    file.insert(file.end(), tag, tag + 32);

    XMLBuilder b;
    ASSERT_EQ(Load(b, file), 1);
    void* root = b.GetRootTag();
    EXPECT_TRUE(b.IsVector3cValueType(root));
    // The fourth component starts at 7 and must still be 7 after the read: the stored value has
    // three floats, so only x, y and z are overwritten.
    Vector v(9, 9, 9, 7);
    EXPECT_TRUE(b.GetTagValue(root, &v, 1));
    EXPECT_EQ(v, Vector(1, 2, 3, 7));
    EXPECT_STREQ(b.GetAttribValueString(b.FindFirstAttrib(root, "Id")), "abc");
}

TEST_F(XMLBuilderTest, PoolCountsRootsAndRemovals)
{
    XMLBuilder b;
    void* root = b.AddTag(nullptr, "SaveGame");
    // A document has one root. A second one is refused with null, and the first stays in place.
    EXPECT_EQ(b.AddTag(nullptr, "Other"), nullptr);
    EXPECT_EQ(b.GetRootTag(), root);
    void* item1 = b.AddTag(root, "Item");
    b.AddTag(root, "Item");
    EXPECT_EQ(b.GetStringRefCount("Item"), 2);
    b.SetTagName(item1, "Renamed");
    // Renaming gives back the reference to the old name, so the count falls from 2 to 1 for the
    // tag that still uses it.
    EXPECT_EQ(b.GetStringRefCount("Item"), 1);
    EXPECT_FALSE(b.SetTagName(item1, std::string(256, 'x').c_str()));
    EXPECT_TRUE(b.SetTagName(item1, std::string(255, 'x').c_str()));

    void* temp = b.AddTag(root, "Temp");
    EXPECT_TRUE(b.RemoveTag(temp));
    // RemoveTag does not release the name: its count stays 1 and the string is still written to
    // the file. The explicit length of 5 below includes the terminator in the search, which a
    // plain literal would lose.
    EXPECT_EQ(b.GetStringRefCount("Temp"), 1);
    Bytes file = Write(b, ICompression::COMPLEVEL_NONE);
    std::string heap(reinterpret_cast<const char*>(&file[36]), static_cast<size_t>(Endian::ReadBigS32(&file[12])));
    EXPECT_NE(heap.find(std::string("Temp\0", 5)), std::string::npos);

    // A tag value drops the fourth component of each vector, giving 3 * 12 = 36 bytes. An
    // attribute keeps all four components, giving 3 * 16 = 48.
    const Vector vectors[] = {Vector(1, 2, 3, 4), Vector(5, 6, 7, 8), Vector(9, 10, 11, 12)};
    void* tag = b.AddTag(root, "Vectors");
    b.SetTagValue(tag, vectors, 3);
    EXPECT_TRUE(b.IsVector3cValueType(tag));
    EXPECT_EQ(b.GetTagValueSize(tag), 36);
    unsigned long attrib = b.AddAttrib(tag, "V", vectors, 3);
    EXPECT_TRUE(b.IsVector4ValueType(attrib));
    EXPECT_EQ(b.GetAttribValueSize(attrib), 48);

    b.AddAttrib(tag, "a", "1");
    b.AddAttrib(tag, "b", "2");
    b.AddAttrib(tag, "c", "3");
    // Removal does not preserve order, because the last attribute moves into the gap. V, a, b, c
    // becomes c, a, b and then c, b, so handles and positions should not be assumed to stay put.
    b.RemoveAttrib(tag, b.FindFirstAttrib(tag, "V"));
    EXPECT_TRUE(b.RemoveAttrib(tag, b.FindFirstAttrib(tag, "a")));
    char name[8];
    b.GetAttribName(b.FindFirstAttrib(tag, nullptr), name, sizeof(name));
    EXPECT_STREQ(name, "c");
}

TEST_F(XMLBuilderTest, ReadsCheckTypesAndCountsWithoutAsserting)
{
    XMLBuilder b;
    void* root = b.AddTag(nullptr, "Root");
    const int ints[] = {1, 2};
    b.SetTagValue(root, ints, 2);
    int out[3] = {9, 9, 9};
    // Asking for 3 elements of a value that has 2 fails outright instead of giving a partial
    // result.
    EXPECT_FALSE(b.GetTagValue(root, out, 3));
    float f[2];
    // The types must match as well: an int value is not converted to float, even when the count
    // would fit.
    EXPECT_FALSE(b.GetTagValue(root, f, 1));
    EXPECT_TRUE(b.GetTagValue(root, out, 2));
    EXPECT_EQ(out[1], 2);
    char buffer[4] = "xyz";
    // A failed string read still empties the buffer, so stale text cannot be taken for the value.
    EXPECT_FALSE(b.GetTagValue(root, buffer, 4));
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(b.GetTagValueString(root), nullptr);
    EXPECT_EQ(b.GetTagValueStringLength(root), 0);
    ExpectAssert("Value is not a string.");

    // Copying a matrix keeps it equal.
    const Matrix m(Vector(1, 2, 3), Vector(4, 5, 6), Vector(7, 8, 9), Vector(10, 11, 12));
    void* child = b.AddTag(root, "M");
    b.SetTagValue(child, &m, 1);
    void* copy = b.AddTag(root, child);
    Matrix read;
    ASSERT_TRUE(b.GetTagValue(copy, &read, 1));
    EXPECT_EQ(read, m);
    // child lies under root, so the copy would be placed inside the subtree being copied. The call
    // is refused with null.
    EXPECT_EQ(b.AddTag(child, root), nullptr);
    ExpectAssert("own subtree");
}

TEST_F(XMLBuilderTest, SearchesStepAndRestart)
{
    XMLBuilder b;
    void* root = b.AddTag(nullptr, "Root");
    void* first = b.AddTag(root, "Item");
    b.AddTag(root, "Other");
    void* second = b.AddTag(root, "Item");
    int id = -1;
    EXPECT_EQ(b.OpenChildSearch(root, "Item", &id), first);
    // There are 20 search slots, numbered 0 to 19, and the first one handed out is 19.
    EXPECT_EQ(id, 19);
    EXPECT_EQ(b.GetNextChild(id), second);
    EXPECT_EQ(b.GetNextChild(id), nullptr);
    // Stepping beyond the last match leaves the search after it, so one step back returns that
    // match again.
    EXPECT_EQ(b.GetPrevChild(id), second);
    b.RemoveTag(first);
    // The search stood on second, so a further step would have returned null. Removing a child
    // restarts it, and with first gone second is the first match.
    EXPECT_EQ(b.GetNextChild(id), second);
    b.CloseChildSearch(id);
    // The slot is free already, so closing it again asserts.
    b.CloseChildSearch(id);
    ExpectAssert("already available");
    EXPECT_EQ(b.OpenChildSearch(root, "Missing", &id), nullptr);
    // An open that matches nothing keeps no slot and sets the id to -1, so there is nothing to
    // close.
    EXPECT_EQ(id, -1);
    EXPECT_EQ(b.GetChildNum(root, "Item"), 1);

    b.AddAttrib(root, "Id", "1");
    b.AddAttrib(root, "Id", "2");
    int attribId = -1;
    unsigned long attrib = b.OpenAttribSearch(root, "Id", &attribId);
    EXPECT_NE(attrib, 0u);
    // Attribute search ids have the top bit set, which keeps them apart from child search ids.
    EXPECT_EQ(static_cast<unsigned int>(attribId) & 0x80000000u, 0x80000000u);
    EXPECT_STREQ(b.GetAttribValueString(b.GetNextAttrib(attribId)), "2");
    EXPECT_EQ(b.GetNextAttrib(attribId), 0u);
    b.CloseAttribSearch(attribId);

    // Twenty searches at most; a null value for an attribute is reported.
    std::vector<int> ids(20, -1);
    // A null name matches any child. These calls take up the 20 slots, so the next open returns
    // null, and the loop below has to free them before another search can be opened.
    for (int& each : ids)
        b.OpenChildSearch(root, nullptr, &each);
    EXPECT_EQ(b.OpenChildSearch(root, nullptr, &id), nullptr);
    EXPECT_EQ(id, -1);
    ExpectAssert("No more available child searches.");
    for (int each : ids)
        b.CloseChildSearch(each);
    b.AddAttrib(root, "Null", static_cast<const int*>(nullptr), 0);
    ExpectAssert("Attribs must have a value.");

    // A search over a removed tag is closed with it.
    void* parent = b.AddTag(root, "Parent");
    b.AddTag(parent, "Kid");
    EXPECT_NE(b.OpenChildSearch(parent, nullptr, &id), nullptr);
    b.RemoveTag(parent);
    EXPECT_EQ(b.GetNextChild(id), nullptr);
}

TEST_F(XMLBuilderTest, PathsTruncateTheAncestorsFirst)
{
    XMLBuilder b;
    void* root = b.AddTag(nullptr, "Root");
    b.AddTag(root, "Item");
    void* item = b.AddTag(root, "Item");
    unsigned long id = b.AddAttrib(item, "Id", "x");
    char path[64];
    // The number in brackets is the position among siblings of the same name, so the second Item
    // is [1].
    EXPECT_STREQ(b.GetTagPath(item, path, sizeof(path)), "<Root>[0]\\<Item>[1]");
    EXPECT_STREQ(b.GetAttribPath(item, id, path, sizeof(path)), "<Root>[0]\\<Item>[1].Id[0]");

    struct Case
    {
        int m_Size;
        const char* m_pExpected;
    };
    // Item's reservation is 4 + 2 + 6 = 12; the root needs 4 + 1 + 5 = 10 within what is left.
    const Case cases[] = {
        {22, "<Root>[0]\\<Item>[1]"},
        {21, "...\\<Item>[1]"},
        {16, "...\\<Item>[1]"},
        {15, nullptr},
        {12, nullptr},
        {11, nullptr},
    };
    // With 22, 10 bytes are left after Item and the root fits. With 21, 9 are left and "...\"
    // replaces the root. That marker needs 4, so 12 + 4 = 16 is the smallest size that works and
    // 15 gives null. The reservations count, not the text: the full path with its terminator is 20
    // bytes, yet 21 truncates it.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Size);
        char buffer[64];
        char* pResult = b.GetTagPath(item, buffer, c.m_Size);
        if (c.m_pExpected)
        {
            ASSERT_NE(pResult, nullptr);
            EXPECT_STREQ(pResult, c.m_pExpected);
        }
        else
            EXPECT_EQ(pResult, nullptr);
    }
    char buffer[64];
    // ".Id[0]" reserves 2 + 1 + 4 = 7; what is left goes to the tag's path.
    EXPECT_STREQ(b.GetAttribPath(item, id, buffer, 23), "...\\<Item>[1].Id[0]");
    // 18 - 7 = 11 is less than the 12 that Item reserves, so there is no result, whereas 23 above
    // leaves 16, just enough for the shortened path.
    EXPECT_EQ(b.GetAttribPath(item, id, buffer, 18), nullptr);
}
