/*
 * Checks XMLReader against BXML documents held in memory, some typed in byte by byte and the rest
 * produced by BXMLTest::Writer from a tree of Tag and Value objects. Most tests follow one path:
 * build the bytes, often patch a few at a known offset, pass them to the fixture's Load, then
 * query the reader through tag pointers, attribute handles and search ids. Refused documents and
 * misused calls are judged by the return value together with the assert text that
 * AssertCaptureTest captured. Record sizes, tag order and value types in the shared sample
 * document are relied on by number, so a change there shifts offsets and counts in several tests.
 */
#include "Tools/Engine/Data/XMLReader.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Wii/WiiFileInputStream.h"

#include "tests/Support/AssertCapture.h"
#include "tests/Support/BXMLTestDocument.h"
#include "tests/Support/TempDisc.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
using BXMLTest::Bytes;
using BXMLTest::Options;
using BXMLTest::Tag;
using BXMLTest::Value;

// Root-only document "Root", version 1004, uncompressed: header, empty extension block, the name,
// one tag record.
const unsigned char kRootOnly1004[] = {
    0x4C, 0x4D, 0x58, 0x42, 0x03, 0xEC, 0x00, 0x00, // magic, version 1004, flags
    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05, // 1 string, 5 bytes
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // binary 0, attributes 0
    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, // 1 tag, end offset
    0x00, 0x00, 0x00, 0x00,                         // extension count 0
    'R',  'o',  'o',  't',  0x00,                   // string heap
    0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, // name 0, value -1
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // length 0, type 0, info 0
    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, // first child 1, no children
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // first attribute 0, no attributes
};

// Version 1001 document: root "R" with the string attribute a="xy" and one child "C".
const unsigned char kAttrib1001[] = {
    0x4C, 0x4D, 0x58, 0x42, 0x03, 0xE9, 0x00, 0x00,       // version 1001
    0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x09,       // 4 strings, 9 bytes
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,       // binary 0, 1 attribute
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00,       // 2 tags
    'R',  0x00, 'C',  0x00, 'a',  0x00, 'x',  'y',  0x00, // no extension block before 1003
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03,       // attribute: name 2, value string 3
    0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, //
    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, // R
    0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, //
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, // C
};

// Fixture with one reader and one stream that are reused for each load within a test. A test that
// loads repeatedly therefore also checks that nothing of the previous document, accepted or
// refused, leaks into the next.
class XMLReaderTest : public AssertCaptureTest
{
protected:
    // Returns the reader's own result, 1 for a loaded document and 0 for a refused one. The bytes
    // are copied into the fixture first, so a caller may pass a temporary such as the result of
    // Writer::Write.
    int Load(const Bytes& bytes)
    {
        m_Bytes = bytes;
        // One test may load hundreds of times through this stream, so it is closed before it is
        // given the new buffer.
        m_Stream.Close();
        m_Stream.Initialize(reinterpret_cast<char*>(m_Bytes.data()), static_cast<int>(m_Bytes.size()));
        return m_Reader.LoadFromBXML(&m_Stream);
    }

    // Turns a raw array into Bytes for the overload above; the size is passed separately because
    // the array arrives as a plain pointer.
    int Load(const unsigned char* pBytes, size_t size) { return Load(Bytes(pBytes, pBytes + size)); }

    /// A document with every value type, odd offsets in the binary heap, repeated child names.
    static Tag Sample()
    {
        // Other tests depend on these totals: 13 children of the root, 15 tags with Root and Leaf,
        // 5 attributes on the root and 6 in all. "name" appears twice on purpose, so that an
        // attribute search has a second match to step to.
        Tag root("Root");
        root.Attr("name", Value::String("abc"))
            .Attr("count", Value::Ints({7}))
            .Attr("pos", Value::Vectors({1, 2, 3, 4, 5, 6, 7, 8}))
            .Attr("dir", Value::Vector3cs({0.5f, 1.5f, 2.5f}))
            .Attr("name", Value::String("second"));
        // Blob has to stay the first child and Int the second, because the damage cases patch
        // their records by position.
        root.Add(Tag("Blob", Value::Binary({1, 2, 3})));
        root.Add(Tag("Int", Value::Ints({-5, 6})));
        // The three Item children carry a string, an unsigned int and doubles, so a search can
        // tell from the value type which one it reached. Other sits between them, so matches are
        // not all neighbours.
        root.Add(Tag("Item", Value::String("first")));
        root.Add(Tag("Item", Value::UInts({0xFFFFFFF0u})));
        root.Add(Tag("Other"));
        root.Add(Tag("Item", Value::Doubles({2.25, -1e300})));
        root.Add(Tag("Vec3", Value::Vector3cs({1, 2, 3, 4, 5, 6})));
        root.Add(Tag("Vec4", Value::Vectors({1, 2, 3, 4})));
        root.Add(Tag("Quat", Value::Quaternions({0.1f, 0.2f, 0.3f, 0.9f})));
        root.Add(Tag("Mat", Value::Matrices({1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1})));
        // The 3 is deliberate: reading it back as 3 shows that a BOOL value is passed through and
        // not reduced to 0 or 1.
        root.Add(Tag("Flag", Value::Bools({0, 3})));
        root.Add(Tag("Float", Value::Float({0.25f})));
        Tag deep("Deep");
        deep.Add(Tag("Leaf", Value::String("abc"))
                     .Attr("m", Value::Matrices({1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1})));
        root.Add(deep);
        return root;
    }

    // Finds a child of the root by name, or null. It goes through FindFirstChild and so also moves
    // the reader's current tag, which matters to tests that check GetCurrentTag.
    void* Child(const char* name) { return m_Reader.FindFirstChild(m_Reader.GetRootTag(), name); }

    // Backing store for m_Stream, which gets a raw pointer into it. It is declared before the
    // stream so that it is destroyed after it, and it must not be changed while a loaded stream is
    // still being read.
    Bytes m_Bytes;
    MemoryInputStream m_Stream;
    XMLReader m_Reader;
};

TEST_F(XMLReaderTest, RootOnlyDocumentMatchesItsBytes)
{
    // Ties the writer to the hand-typed bytes, so the tests that use Writer rest on a layout that
    // was checked once independently of it.
    EXPECT_EQ(BXMLTest::Writer::Write(Tag("Root")), Bytes(kRootOnly1004, kRootOnly1004 + sizeof(kRootOnly1004)));
    // 32 bytes of header, 4 of extension count, 5 of string heap and 32 of tag record make 73.
    // Offsets used further down, such as 36 for the start of the string heap, come from this sum.
    EXPECT_EQ(sizeof(kRootOnly1004), 32u + 4u + 5u + 32u);
    ASSERT_EQ(Load(kRootOnly1004, sizeof(kRootOnly1004)), 1);
    void* pRoot = m_Reader.GetRootTag();
    ASSERT_NE(pRoot, nullptr);
    char name[8];
    EXPECT_TRUE(m_Reader.GetTagName(pRoot, name, sizeof(name)));
    EXPECT_STREQ(name, "Root");
    // The length leaves out the terminator, while the buffer passed to GetTagName has to hold it.
    EXPECT_EQ(m_Reader.GetTagNameLength(pRoot), 4);
    EXPECT_FALSE(m_Reader.HasValue(pRoot));
    EXPECT_EQ(m_Reader.GetChildNum(pRoot), 0);
    EXPECT_EQ(m_Reader.GetParentTag(pRoot), nullptr);
    // Loading must consume exactly the document, no more and no less.
    EXPECT_EQ(m_Stream.Tell(), sizeof(kRootOnly1004));
}

TEST_F(XMLReaderTest, Version1001AttributesAreStrings)
{
    ASSERT_EQ(Load(kAttrib1001, sizeof(kAttrib1001)), 1);
    void* pRoot = m_Reader.GetRootTag();
    // Attributes are addressed by an unsigned long handle, not a pointer, and 0 stands for "not
    // found".
    unsigned long attrib = m_Reader.FindFirstAttrib(pRoot, "a");
    ASSERT_NE(attrib, 0u);
    EXPECT_TRUE(m_Reader.IsStringValueType(attrib));
    EXPECT_STREQ(m_Reader.GetAttribValueString(attrib), "xy");
    void* pChild = m_Reader.FindFirstChild(pRoot, "C");
    ASSERT_NE(pChild, nullptr);
    // The record of C holds no parent index. The link can only come from R's child range, which
    // starts at record 1 and has a count of 1.
    EXPECT_EQ(m_Reader.GetParentTag(pChild), pRoot);
}

TEST_F(XMLReaderTest, EveryVersionLoadsPlainAndCompressed)
{
    for (int version = 1000; version <= 1004; ++version)
    {
        // Level -1 writes the body uncompressed; 1 and 9 are compression levels.
        for (int level : {-1, 1, 9})
        {
            SCOPED_TRACE(testing::Message() << "version " << version << " level " << level);
            Tag root("Root");
            // Versions 1000 and 1001 know only string attributes, so the typed form is used from
            // 1002 on. Storing the version number as the value also proves that the right document
            // was read.
            root.Attr("id", version < 1002 ? Value::String("v") : Value::Ints({version}));
            root.Add(Tag("A", Value::String("text"))).Add(Tag("B"));
            // Index 1 is B, since Add returns the tag it was called on and A and B are therefore
            // siblings.
            root.children[1].Add(Tag("B1"));
            Options options;
            options.version = version;
            options.compressLevel = level;
            Bytes bytes = BXMLTest::Writer::Write(root, options);
            // One stray byte after the document. The Tell check below then fails if the loader
            // reads past the end, which is easy to do when a compressed body is fetched in chunks.
            bytes.push_back(0xEE);
            ASSERT_EQ(Load(bytes), 1);
            EXPECT_EQ(m_Stream.Tell(), bytes.size() - 1);
            void* pB = Child("B");
            ASSERT_NE(pB, nullptr);
            EXPECT_NE(m_Reader.FindFirstChild(pB, "B1"), nullptr);
            EXPECT_STREQ(m_Reader.GetTagValueString(Child("A")), "text");
            unsigned long id = m_Reader.FindFirstAttrib(m_Reader.GetRootTag(), "id");
            if (version < 1002)
            {
                EXPECT_STREQ(m_Reader.GetAttribValueString(id), "v");
            }
            else
            {
                int value = 0;
                EXPECT_TRUE(m_Reader.GetAttribValue(id, &value, 1));
                EXPECT_EQ(value, version);
            }
        }
    }
}

TEST_F(XMLReaderTest, ExtensionBlockIsSkipped)
{
    struct Case
    {
        int version;
        int count;
        int length;
        bool compressed;
    };
    // Covers a single block, a count above one, a negative count with no bytes at all, and an
    // extension block in front of a compressed body. In each case the root's child must still be
    // found.
    const Case cases[] = {{1003, 1, 12, false}, {1003, 2, 5, false}, {1004, -1, 0, false}, {1004, 1, 7, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.version << " n " << c.count << " m " << c.length);
        Options options;
        options.version = c.version;
        options.extensionCount = c.count;
        options.extension = Bytes(static_cast<size_t>(c.length), 0xAB);
        options.compressLevel = c.compressed ? 6 : -1;
        Bytes bytes = BXMLTest::Writer::Write(Tag("Root").Add(Tag("Child")), options);
        // Only the plain case can be looked into, as a compressed body is unreadable here. Offset
        // 45 is 32 bytes of header, 4 of count, 4 more and the 5 filler bytes.
        if (c.count == 2 && !c.compressed)
        {
            // The body, and with it the string heap, starts right after the skipped bytes.
            EXPECT_EQ(std::string(reinterpret_cast<char*>(&bytes[45]), 4), "Root");
        }
        ASSERT_EQ(Load(bytes), 1);
        EXPECT_NE(Child("Child"), nullptr);
    }
}

TEST_F(XMLReaderTest, StreamingDocumentsAreRefused)
{
    Bytes flagged = BXMLTest::Writer::Write(Tag("Root"));
    // Byte 7 is the low byte of the big-endian flags word, so this sets the flag with value 2 and
    // leaves the others alone.
    flagged[7] |= 2;
    EXPECT_EQ(Load(flagged), 0);
    ExpectAssert("Streaming BXML format is unsupported - please rebuild as a non-streaming BXML file.");
    EXPECT_EQ(m_Reader.GetRootTag(), nullptr);

    Bytes streamingTag = BXMLTest::Writer::Write(Tag("Root"));
    // The only tag record is the last 32 bytes of the file. Setting the top bit of its byte 14
    // marks the tag itself while the header flags stay clear, so the refusal has to come from the
    // check on tags.
    streamingTag[streamingTag.size() - 32 + 14] = 0x80;
    EXPECT_EQ(Load(streamingTag), 0);
    ExpectAssert("Streaming BXML format is unsupported");
    EXPECT_EQ(m_Reader.GetRootTag(), nullptr);
}

TEST_F(XMLReaderTest, DamagedDocumentsAreRefused)
{
    // Sample offsets: header 32, extension 4, then strings; the last tag record ends the file.
    Bytes good = BXMLTest::Writer::Write(Sample());
    // Child blocks are written after their parents, so the last record is Leaf, the only
    // grandchild and a tag with a string value.
    const size_t lastTag = good.size() - 32;
    // 15 is the number of tags in Sample(). The root is the first record, so rootTag + 32 is Blob
    // and rootTag + 64 is Int. Within a record, the value is at 4, the element count at 8, first
    // child at 16, child count at 20 and attribute count at 28.
    const size_t rootTag = good.size() - 32 * 15;
    struct Case
    {
        const char* what;
        size_t offset;
        // Written over the good document at offset, so the file size stays the same and just the
        // named field is wrong.
        std::vector<unsigned char> bytes;
        const char* assertText;
    };
    // The numbers sit just outside what the sample allows. Sixteen children from record 1 would
    // end at record 16, but the last is 14; seven attributes from 0 exceed the 6 present. With
    // first child 0, the root's range would contain the root itself. "second parent" lets Leaf
    // claim record 1, Blob, which already belongs to the root.
    const Case cases[] = {
        {"magic", 0, {0x42}, "BXMLFileHeader is invalid."},
        {"version 999", 4, {0x03, 0xE7}, "File version is 999 unsupported."},
        {"version 1005", 4, {0x03, 0xED}, "File version is 1005 unsupported."},
        {"no strings", 8, {0, 0, 0, 0}, "no valid document"},
        {"no tags", 24, {0, 0, 0, 0}, "no valid document"},
        {"negative binary size", 16, {0xFF, 0xFF, 0xFF, 0xFF}, "no valid document"},
        {"more strings than the heap holds", 8, {0, 0, 0, 40}, "no valid document"},
        {"tag name index", lastTag, {0, 0, 0x7F, 0}, "no valid document"},
        {"tag string value index", lastTag + 4, {0x10, 0, 0, 0}, "no valid document"},
        {"root child range", rootTag + 20, {0, 0, 0, 16}, "no valid document"},
        {"negative child count", rootTag + 20, {0xFF, 0xFF, 0xFF, 0xFF}, "no valid document"},
        {"root attribute range", rootTag + 28, {0, 0, 0, 7}, "no valid document"},
        {"child pointing at the root", rootTag + 16, {0, 0, 0, 0}, "no valid document"},
        {"second parent", lastTag + 16, {0, 0, 0, 1, 0, 0, 0, 1}, "no valid document"},
        {"binary value past the heap", rootTag + 32 + 4, {0, 0, 0x10, 0}, "no valid document"},
        {"negative element count", rootTag + 64 + 8, {0xFF, 0xFF, 0xFF, 0xFE}, "no valid document"},
        // Heap sizes far beyond the file: refused when the stream runs out, never by running
        // out of memory first.
        {"string heap size beyond the file", 12, {0x7F, 0xFF, 0xFF, 0xF0}, "Unexpected end of stream."},
        {"binary heap size beyond the file", 16, {0x7F, 0xFF, 0xFF, 0xF0}, "Unexpected end of stream."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Bytes bad = good;
        std::memcpy(&bad[c.offset], c.bytes.data(), c.bytes.size());
        EXPECT_EQ(Load(bad), 0);
        ExpectAssert(c.assertText);
        // A case may raise more than the assert just checked; whatever is left is dropped so that
        // it cannot satisfy or disturb the next case.
        m_Asserts.Clear();
        // A refused document must leave no root behind, and the queries below must accept the null
        // tag a caller would then hold.
        EXPECT_EQ(m_Reader.GetRootTag(), nullptr);
        EXPECT_EQ(m_Reader.GetChildNum(nullptr), 0);
        EXPECT_EQ(m_Reader.FindFirstChild(nullptr, "Item"), nullptr);
    }
    // Every cut short of the whole file is refused, plain and compressed.
    for (int level : {-1, 6})
    {
        Options options;
        options.compressLevel = level;
        Bytes whole = BXMLTest::Writer::Write(Sample(), options);
        // The body is read as far as it goes, so the zlib trailer (the end-of-block code and the
        // Adler-32 sum) after its last byte is never needed.
        size_t limit = level < 0 ? whole.size() : whole.size() - 6;
        // Starts at 0, so an empty stream is among the cuts, and passes through each boundary
        // between header, heaps and records.
        for (size_t size = 0; size < limit; ++size)
        {
            SCOPED_TRACE(size);
            Bytes cut(whole.begin(), whole.begin() + static_cast<long>(size));
            EXPECT_EQ(Load(cut), 0);
            m_Asserts.Clear();
        }
        // The same reader has just refused every shorter cut, so this shows that failures leave it
        // usable.
        EXPECT_EQ(Load(whole), 1);
    }
    // A null stream is refused with the same assert as a stream that ends too early.
    m_Reader.LoadFromBXML(nullptr);
    ExpectAssert("Unexpected end of stream.");
}

TEST_F(XMLReaderTest, ParentsLinkInAnyRecordOrder)
{
    // The writer places each child block after its parent, in order; these move tag records so
    // that a child block comes before its parent or child blocks come out of order.
    Tag twoBlocks("R");
    // Written as R, A, B, X, Y, so A's block is record 3 and B's is record 4. Each of these two
    // blocks has one tag, which lets them trade places without splitting a block.
    twoBlocks.Add(Tag("A").Add(Tag("X")));
    twoBlocks.Add(Tag("B").Add(Tag("Y")));
    Tag childFirst("R");
    childFirst.Add(Tag("A").Add(Tag("X")));
    struct Case
    {
        const char* what;
        Tag root;
        // The root has to keep index 0. In {0, 2, 1} the tag A moves to 2 and its child X to 1, so
        // X is met before the tag that owns it.
        std::vector<int> newIndex; // record order R, A, ... as written -> new position
        const char* child;
        const char* parent;
    };
    const Case cases[] = {
        {"child blocks out of order", twoBlocks, {0, 1, 2, 4, 3}, "Y", "B"},
        {"child block before its parent", childFirst, {0, 2, 1}, "X", "A"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Bytes written = BXMLTest::Writer::Write(c.root);
        const size_t numTags = c.newIndex.size();
        const size_t tags = written.size() - 32 * numTags;
        Bytes moved = written;
        for (size_t k = 0; k < numTags; ++k)
        {
            unsigned char* pRecord = &moved[tags + 32 * static_cast<size_t>(c.newIndex[k])];
            std::memcpy(pRecord, &written[tags + 32 * k], 32);
            int firstChild = Endian::ReadBigS32(pRecord + 16);
            // Only records with children are redirected. A childless record can hold a first child
            // index equal to the number of tags, which would read past the end of newIndex. For
            // {0, 1, 2, 4, 3}, B's first child 4 becomes 3.
            if (Endian::ReadBigS32(pRecord + 20) > 0)
                Endian::WriteBigS32(pRecord + 16, c.newIndex[static_cast<size_t>(firstChild)]);
        }
        ASSERT_EQ(Load(moved), 1);
        void* pRoot = m_Reader.GetRootTag();
        EXPECT_EQ(m_Reader.GetParentTag(pRoot), nullptr);
        void* pA = m_Reader.FindFirstChild(pRoot, "A");
        ASSERT_NE(pA, nullptr);
        EXPECT_EQ(m_Reader.GetParentTag(pA), pRoot);
        void* pParent = m_Reader.FindFirstChild(pRoot, c.parent);
        void* pChild = m_Reader.FindFirstChild(pParent, c.child);
        ASSERT_NE(pChild, nullptr);
        // Fails if parents are linked by assuming that a child block follows its parent or that
        // blocks come in parent order.
        EXPECT_EQ(m_Reader.GetParentTag(pChild), pParent);
        EXPECT_EQ(m_Reader.GetChildNum(pParent), 1);
    }
}

TEST_F(XMLReaderTest, LargeDocumentsSpanSeveralPoolBlocks)
{
    // More tags and attributes than the first three pool blocks hold.
    const int kChildren = 20000;
    // Gives 20001 tags and 20000 attributes, each attribute holding the index of its child so that
    // order can be checked.
    Tag root("Root");
    for (int i = 0; i < kChildren; ++i)
        root.Add(Tag("Child").Attr("i", Value::Ints({i})));
    ASSERT_EQ(Load(BXMLTest::Writer::Write(root)), 1);
    void* pRoot = m_Reader.GetRootTag();
    ASSERT_EQ(m_Reader.GetChildNum(pRoot), kChildren);
    int searchID;
    int seen = 0;
    for (void* pChild = m_Reader.OpenChildSearch(pRoot, "Child", &searchID); pChild;
         pChild = m_Reader.GetNextChild(searchID), ++seen)
    {
        int value = -1;
        ASSERT_TRUE(m_Reader.GetAttribValue(m_Reader.FindFirstAttrib(pChild, "i"), &value, 1));
        ASSERT_EQ(value, seen);
        // Parents are checked on each child because the links must also hold for tags stored in a
        // later block than the root.
        ASSERT_EQ(m_Reader.GetParentTag(pChild), pRoot);
    }
    // Reaching the end does not release the search, so it is closed by hand.
    m_Reader.CloseChildSearch(searchID);
    EXPECT_EQ(seen, kChildren);
}

TEST_F(XMLReaderTest, StringHeapWithoutTerminatorIsRefused)
{
    Bytes bytes(kRootOnly1004, kRootOnly1004 + sizeof(kRootOnly1004));
    // The string heap starts at 36 and "Root" takes four bytes, so byte 40 is its terminator and
    // the last byte of the heap. Without it the name would run on into the tag record.
    bytes[36 + 4] = 'x';
    EXPECT_EQ(Load(bytes), 0);
    ExpectAssert("no valid document");
}

TEST_F(XMLReaderTest, LyingHeaderOfAShortFileIsRefusedWithOneAssert)
{
    // A 36-byte file: the header and an empty extension block, claiming heaps of gigabytes.
    for (size_t field : {12u, 16u})
    {
        SCOPED_TRACE(field);
        Bytes bytes(kRootOnly1004, kRootOnly1004 + 36);
        // 0x7FFFFF00 is still positive as a signed 32-bit number, so a test for negative sizes
        // does not catch it; the refusal must come from the stream running out.
        const unsigned char huge[] = {0x7F, 0xFF, 0xFF, 0x00};
        std::memcpy(&bytes[field], huge, 4);
        EXPECT_EQ(Load(bytes), 0);
        ExpectAssert("Unexpected end of stream.");
        // A second assert would mean that something else failed besides the stream, for instance
        // an allocation sized by the claim.
        ExpectNoAssert();
    }
}

TEST_F(XMLReaderTest, RecordCountsBeyondTheStreamAreRefusedBeforeTheItemsAreSized)
{
    // A million records claimed: their items would not fit the heap, so sizing them by the claim
    // would raise the fallback asserts before the refusal. Plain streams are checked against
    // what they hold; compressed ones run out while the records arrive.
    for (int level : {-1, 6})
    {
        for (size_t field : {20u, 24u})
        {
            SCOPED_TRACE(testing::Message() << "level " << level << ", field " << field);
            Options options;
            options.compressLevel = level;
            Bytes bytes = BXMLTest::Writer::Write(Sample(), options);
            // 0x00100000 is 1,048,576. As tag records of 32 bytes that would be 32 MiB, far more
            // than the sample holds.
            const unsigned char million[] = {0x00, 0x10, 0x00, 0x00};
            // The header is stored uncompressed at both levels, so offsets 20, the attribute
            // count, and 24, the tag count, can be patched directly.
            std::memcpy(&bytes[field], million, 4);
            EXPECT_EQ(Load(bytes), 0);
            EXPECT_EQ(m_Reader.GetRootTag(), nullptr);
            ExpectAssert("Unexpected end of stream.");
            ExpectNoAssert();
        }
    }
}

TEST_F(XMLReaderTest, SearchesLeftOpenAcrossUnloadFindNothing)
{
    // First pass drops the document with Unload, second replaces it by loading an equal one. In
    // the second the names exist again, so a stale search would find matches if it were not reset
    // by the load.
    for (bool reload : {false, true})
    {
        SCOPED_TRACE(reload);
        ASSERT_EQ(Load(BXMLTest::Writer::Write(Sample())), 1);
        void* pRoot = m_Reader.GetRootTag();
        int childID = -1;
        int attribID = -1;
        ASSERT_NE(m_Reader.OpenChildSearch(pRoot, "Item", &childID), nullptr);
        ASSERT_NE(m_Reader.OpenAttribSearch(pRoot, "name", &attribID), 0u);
        if (reload)
            ASSERT_EQ(Load(BXMLTest::Writer::Write(Sample())), 1);
        else
            m_Reader.Unload();
        EXPECT_EQ(m_Reader.GetNextChild(childID), nullptr);
        EXPECT_EQ(m_Reader.GetPrevChild(childID), nullptr);
        EXPECT_EQ(m_Reader.GetNextAttrib(attribID), 0u);
        EXPECT_EQ(m_Reader.GetPrevAttrib(attribID), 0u);
        // Using a stale id may or may not assert; this test only fixes that nothing is found.
        m_Asserts.Clear();
    }
}

TEST_F(XMLReaderTest, ChildSearchesAndTheCurrentTag)
{
    ASSERT_EQ(Load(BXMLTest::Writer::Write(Sample())), 1);
    void* pRoot = m_Reader.GetRootTag();
    EXPECT_EQ(m_Reader.GetChildNum(pRoot), 13);
    EXPECT_EQ(m_Reader.GetChildNum(pRoot, "Item"), 3);
    EXPECT_EQ(m_Reader.GetCurrentTag(), nullptr);
    // A null name counts nothing here, although the searches below take null as "any child".
    EXPECT_EQ(m_Reader.GetChildNum(pRoot, nullptr), 0);

    m_Reader.SetCurrentTag(pRoot);
    // A search by name that fails does not leave the current tag alone: it sets it to null.
    EXPECT_EQ(m_Reader.FindFirstChild(pRoot, "Unknown"), nullptr);
    EXPECT_EQ(m_Reader.GetCurrentTag(), nullptr);
    void* pFirst = m_Reader.FindFirstChild(pRoot, nullptr);
    EXPECT_EQ(m_Reader.GetCurrentTag(), pFirst);
    EXPECT_TRUE(m_Reader.IsBinaryValueType(pFirst));

    int id = 99;
    void* pItem = m_Reader.OpenChildSearch(pRoot, "Item", &id);
    // Ids are handed out from the top of 20 slots, so the first open search gets 19. The starting
    // value 99 shows that the id is written.
    EXPECT_EQ(id, 19);
    EXPECT_STREQ(m_Reader.GetTagValueString(pItem), "first");
    void* pSecond = m_Reader.GetNextChild(id);
    EXPECT_TRUE(m_Reader.IsUnsignedIntValueType(pSecond));
    void* pThird = m_Reader.GetNextChild(id);
    EXPECT_TRUE(m_Reader.IsDoubleValueType(pThird));
    EXPECT_EQ(m_Reader.GetCurrentTag(), pThird);
    EXPECT_EQ(m_Reader.GetNextChild(id), nullptr);
    EXPECT_EQ(m_Reader.GetCurrentTag(), nullptr);
    // Running off the end leaves the search just behind the last match, so stepping back returns
    // that match first. The front behaves the same way, as the GetNextChild below shows.
    EXPECT_EQ(m_Reader.GetPrevChild(id), pThird);
    EXPECT_EQ(m_Reader.GetPrevChild(id), pSecond);
    EXPECT_EQ(m_Reader.GetPrevChild(id), pItem);
    EXPECT_EQ(m_Reader.GetPrevChild(id), nullptr);
    EXPECT_EQ(m_Reader.GetNextChild(id), pItem);
    m_Reader.CloseChildSearch(id);
    // With no search open at all, a second close gives this general message; the one naming an
    // index appears when other searches are still open.
    m_Reader.CloseChildSearch(id);
    ExpectAssert("All searches are already available.");

    // A name no child has: no slot stays taken.
    EXPECT_EQ(m_Reader.OpenChildSearch(pRoot, "Leaf", &id), nullptr);
    EXPECT_EQ(id, -1);
    std::vector<int> ids;
    for (int i = 0; i < 20; ++i)
    {
        int searchID = -1;
        EXPECT_NE(m_Reader.OpenChildSearch(pRoot, nullptr, &searchID), nullptr);
        ids.push_back(searchID);
    }
    EXPECT_EQ(m_Reader.OpenChildSearch(pRoot, nullptr, &id), nullptr);
    ExpectAssert("No more available child searches.");
    EXPECT_EQ(id, -1);
    // Slots were taken as 19, 18, 17, 16, so ids[3] is 16, the index named in the assert.
    m_Reader.CloseChildSearch(ids[3]);
    m_Reader.CloseChildSearch(ids[3]);
    ExpectAssert("Child search at index 16 is already closed.");
    m_Reader.CloseChildSearch(20);
    ExpectAssert("Invalid searchID.");
    EXPECT_EQ(m_Reader.GetNextChild(-3), nullptr);
    ExpectAssert("Invalid searchID.");
    // -1 is what a failed open stores, so no assert is expected for closing it, unlike for 20 and
    // -3 above.
    m_Reader.CloseChildSearch(-1);
}

TEST_F(XMLReaderTest, AttributeSearches)
{
    ASSERT_EQ(Load(BXMLTest::Writer::Write(Sample())), 1);
    void* pRoot = m_Reader.GetRootTag();
    void* pLeaf = m_Reader.FindFirstChild(m_Reader.FindFirstChild(pRoot, "Deep"), "Leaf");
    // Set before the attribute calls so that the check further down can show they leave the
    // current tag where it was.
    m_Reader.SetCurrentTag(pLeaf);

    int id = 0;
    unsigned long first = m_Reader.OpenAttribSearch(pRoot, "name", &id);
    // The top bit marks an attribute search; the remaining bits are the slot, again counted down
    // from 19. Such an id is therefore negative as an int.
    EXPECT_NE(id & 0x80000000, 0);
    EXPECT_EQ(id & 0x7FFFFFFF, 19);
    EXPECT_STREQ(m_Reader.GetAttribValueString(first), "abc");
    unsigned long second = m_Reader.GetNextAttrib(id);
    EXPECT_STREQ(m_Reader.GetAttribValueString(second), "second");
    EXPECT_EQ(m_Reader.GetNextAttrib(id), 0u);
    EXPECT_EQ(m_Reader.GetPrevAttrib(id), second);
    EXPECT_EQ(m_Reader.GetPrevAttrib(id), first);
    EXPECT_EQ(m_Reader.GetPrevAttrib(id), 0u);
    EXPECT_EQ(m_Reader.GetCurrentTag(), pLeaf);
    m_Reader.CloseAttribSearch(id);
    EXPECT_EQ(m_Reader.GetNextAttrib(id), 0u);
    m_Reader.CloseAttribSearch(id);
    ExpectAssert("All searches are already available.");

    int all = 0;
    int count = 0;
    for (unsigned long a = m_Reader.OpenAttribSearch(pRoot, nullptr, &all); a; a = m_Reader.GetNextAttrib(all))
        ++count;
    EXPECT_EQ(count, 5);
    int other = 0;
    // A second search is kept open so that closing the first one twice reports its index and not
    // that all searches are available.
    m_Reader.OpenAttribSearch(pRoot, nullptr, &other);
    m_Reader.CloseAttribSearch(all);
    m_Reader.CloseAttribSearch(all);
    ExpectAssert("Attrib search at index 19 is already closed.");
    m_Reader.CloseAttribSearch(other);

    EXPECT_EQ(m_Reader.OpenAttribSearch(pRoot, "Missing", &id), 0u);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(m_Reader.FindFirstAttrib(pRoot, "Missing"), 0u);
    char name[16];
    EXPECT_TRUE(m_Reader.GetAttribName(m_Reader.FindFirstAttrib(pRoot, "count"), name, sizeof(name)));
    EXPECT_STREQ(name, "count");
    EXPECT_EQ(m_Reader.GetAttribNameLength(m_Reader.FindFirstAttrib(pRoot, nullptr)), 4);
}

TEST_F(XMLReaderTest, TypedTagReads)
{
    ASSERT_EQ(Load(BXMLTest::Writer::Write(Sample())), 1);

    int ints[3] = {0, 0, 99};
    EXPECT_TRUE(m_Reader.GetTagValue(Child("Int"), ints, 2));
    EXPECT_EQ(ints[0], -5);
    EXPECT_EQ(ints[1], 6);
    // Asking for more elements than are stored fails as a whole; no partial read is reported as
    // success.
    EXPECT_FALSE(m_Reader.GetTagValue(Child("Int"), ints, 3));
    ExpectAssert("Not enough elements.");
    float floats[3] = {};
    // Both type and count are wrong here, and the assert shows that the type is reported first.
    EXPECT_FALSE(m_Reader.GetTagValue(Child("Int"), floats, 3));
    ExpectAssert("Type mismatch.");
    EXPECT_TRUE(m_Reader.GetTagValue(Child("Float"), floats, 1));
    EXPECT_EQ(floats[0], 0.25f);

    int id;
    void* pItem = m_Reader.OpenChildSearch(m_Reader.GetRootTag(), "Item", &id);
    unsigned int uint = 0;
    // GetNextChild moves to the second Item, the unsigned int, and the next call to the third, the
    // doubles. These arguments have side effects, so the order of the reads matters.
    EXPECT_TRUE(m_Reader.GetTagValue(m_Reader.GetNextChild(id), &uint, 1));
    EXPECT_EQ(uint, 0xFFFFFFF0u);
    double doubles[2] = {};
    EXPECT_TRUE(m_Reader.GetTagValue(m_Reader.GetNextChild(id), doubles, 2));
    EXPECT_EQ(doubles[0], 2.25);
    EXPECT_EQ(doubles[1], -1e300);
    m_Reader.CloseChildSearch(id);
    // The size of a tag's string counts the terminator, 5 + 1, while the string length does not.
    EXPECT_EQ(m_Reader.GetTagValueSize(pItem), 6);
    EXPECT_EQ(m_Reader.GetTagValueStringLength(pItem), 5);
    char text[4] = {'z', 'z', 'z', 'z'};
    // A buffer that is too small still returns true with the text cut to fit: three letters and
    // the terminator. The buffer is filled with z so that a missing terminator would show.
    EXPECT_TRUE(m_Reader.GetTagValue(pItem, text, sizeof(text)));
    EXPECT_STREQ(text, "fir");

    int bools[2] = {};
    EXPECT_TRUE(m_Reader.GetTagValueBOOL(Child("Flag"), bools, 2));
    EXPECT_EQ(bools[1], 3);

    Vector vectors[2] = {Vector(0, 0, 0, 7.0f), Vector(0, 0, 0, 8.0f)};
    EXPECT_TRUE(m_Reader.GetTagValue(Child("Vec3"), vectors, 2));
    // Reading three-component values into Vector leaves the fourth component as it was, here 8 and
    // 7. A four-component value replaces it, as the read of Vec4 shows.
    EXPECT_EQ(vectors[1], Vector(4, 5, 6, 8.0f));
    EXPECT_EQ(vectors[0], Vector(1, 2, 3, 7.0f));
    EXPECT_TRUE(m_Reader.GetTagValue(Child("Vec4"), vectors, 1));
    EXPECT_EQ(vectors[0], Vector(1, 2, 3, 4));
    Vector3c v3[2] = {};
    // For tags a four-component value does not convert to Vector3c; the attribute version of this
    // read accepts it.
    EXPECT_FALSE(m_Reader.GetTagValue(Child("Vec4"), v3, 1));
    ExpectAssert("Type mismatch.");
    EXPECT_TRUE(m_Reader.GetTagValue(Child("Vec3"), v3, 2));
    EXPECT_EQ(v3[1].z, 6.0f);

    Quaternion q;
    EXPECT_TRUE(m_Reader.GetTagValue(Child("Quat"), &q, 1));
    EXPECT_EQ(q.GetW(), 0.9f);
    Matrix m;
    EXPECT_TRUE(m_Reader.GetTagValue(Child("Mat"), &m, 1));
    // The 16 floats are four rows of right, up, look and translation, each followed by a fourth
    // number that is 0, 0, 0 and 1.
    EXPECT_EQ(m.GetRight(), Vector(1, 2, 3));
    EXPECT_EQ(m.GetUp(), Vector(4, 5, 6));
    EXPECT_EQ(m.GetLook(), Vector(7, 8, 9));
    EXPECT_EQ(m.GetTranslation(), Vector(10, 11, 12));

    // Binary "Blob" holds 3 bytes, so every later value starts at an odd offset.
    const void* pData = nullptr;
    int numBytes = 0;
    EXPECT_TRUE(m_Reader.GetTagValue(Child("Blob"), &pData, &numBytes));
    EXPECT_EQ(numBytes, 3);
    unsigned char copy[8] = {};
    // The cast picks the overload that copies into a caller's buffer. Asking for 8 of 3 bytes
    // succeeds here and leaves the rest untouched, unlike a typed read with too few elements.
    EXPECT_TRUE(m_Reader.GetTagValue(Child("Blob"), static_cast<void*>(copy), 8));
    EXPECT_EQ(copy[2], 3);
    EXPECT_EQ(copy[3], 0);
    EXPECT_FALSE(m_Reader.GetTagValue(Child("Int"), &pData, &numBytes));
    ExpectAssert("Value type is not binary.");

    char untouched[4] = {'k', 0, 0, 0};
    EXPECT_FALSE(m_Reader.GetTagValue(Child("Int"), untouched, sizeof(untouched)));
    ExpectAssert("Value type is not string.");
    EXPECT_EQ(untouched[0], 'k');
    EXPECT_EQ(m_Reader.GetTagValueString(Child("Int")), nullptr);
    EXPECT_EQ(m_Reader.GetTagValueStringLength(Child("Int")), 0);
    ExpectAssert("Value type is not string.");
}

TEST_F(XMLReaderTest, ValueSizes)
{
    Tag root("Root");
    root.Attr("s", Value::String("abc")).Attr("v", Value::Vector3cs({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    root.Add(Tag("S", Value::String("abc"))).Add(Tag("M", Value::Matrices(std::vector<float>(32, 1.0f))));
    root.Add(Tag("B", Value::Binary({1, 2, 3, 4, 5}))).Add(Tag("N"));
    Tag vector2("V2");
    // Type and count are set by hand, which gives a tag that IsVector2ValueType recognises but
    // that has no data behind it. Its size is reported as 0 with an assert.
    vector2.value.type = 9;
    vector2.value.count = 2;
    root.Add(vector2);
    ASSERT_EQ(Load(BXMLTest::Writer::Write(root)), 1);
    void* pRoot = m_Reader.GetRootTag();
    // An attribute's string size leaves out the terminator, 3 for "abc", whereas the same text as
    // a tag value gives 4 below.
    EXPECT_EQ(m_Reader.GetAttribValueSize(m_Reader.FindFirstAttrib(pRoot, "s")), 3);
    EXPECT_EQ(m_Reader.GetAttribValueSize(m_Reader.FindFirstAttrib(pRoot, "v")), 36);
    EXPECT_EQ(m_Reader.GetTagValueSize(Child("S")), 4);
    // 32 floats are two matrices of 64 bytes each.
    EXPECT_EQ(m_Reader.GetTagValueSize(Child("M")), 128);
    EXPECT_EQ(m_Reader.GetTagValueSize(Child("B")), 5);
    EXPECT_EQ(m_Reader.GetTagValueSize(Child("N")), 0);
    EXPECT_TRUE(m_Reader.IsVector2ValueType(Child("V2")));
    EXPECT_EQ(m_Reader.GetTagValueSize(Child("V2")), 0);
    ExpectAssert("vector2 not supported");
}

TEST_F(XMLReaderTest, TypedAttributeReads)
{
    ASSERT_EQ(Load(BXMLTest::Writer::Write(Sample())), 1);
    void* pRoot = m_Reader.GetRootTag();
    unsigned long pos = m_Reader.FindFirstAttrib(pRoot, "pos");
    EXPECT_TRUE(m_Reader.IsVector4ValueType(pos));
    Vector3c v3[2];
    // Eight floats are two four-component values. Each Vector3c takes x, y and z and skips the
    // fourth number, so the second element is 5, 6, 7.
    EXPECT_TRUE(m_Reader.GetAttribValue(pos, v3, 2));
    EXPECT_EQ(v3[1].x, 5.0f);
    EXPECT_EQ(v3[1].z, 7.0f);
    Vector v4[3];
    EXPECT_FALSE(m_Reader.GetAttribValue(pos, v4, 3));
    ExpectAssert("Not enough elements.");
    unsigned long dir = m_Reader.FindFirstAttrib(pRoot, "dir");
    EXPECT_TRUE(m_Reader.IsVector3ValueType(dir));
    v4[0] = Vector(0, 0, 0, -1.0f);
    EXPECT_TRUE(m_Reader.GetAttribValue(dir, v4, 1));
    EXPECT_EQ(v4[0], Vector(0.5f, 1.5f, 2.5f, -1.0f));

    int count = 0;
    EXPECT_TRUE(m_Reader.GetAttribValue(m_Reader.FindFirstAttrib(pRoot, "count"), &count, 1));
    EXPECT_EQ(count, 7);
    unsigned int uints[1];
    // An int value is not readable as unsigned, even for the positive 7 stored here.
    EXPECT_FALSE(m_Reader.GetAttribValue(m_Reader.FindFirstAttrib(pRoot, "count"), uints, 1));
    ExpectAssert("Type mismatch.");

    unsigned long name = m_Reader.FindFirstAttrib(pRoot, "name");
    char buffer[8] = {};
    // The size counts the terminator, so 3 leaves room for two letters.
    EXPECT_TRUE(m_Reader.GetAttribValue(name, buffer, 3));
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(m_Reader.GetAttribValueStringLength(name), 3);
    buffer[0] = 'q';
    EXPECT_FALSE(m_Reader.GetAttribValue(pos, buffer, sizeof(buffer)));
    ExpectAssert("Value is not a string.");
    EXPECT_EQ(buffer[0], 'q');
    EXPECT_EQ(m_Reader.GetAttribValueString(pos), nullptr);
    ExpectAssert("Value is not a string");

    void* pLeaf = m_Reader.FindFirstChild(Child("Deep"), "Leaf");
    Matrix m;
    EXPECT_TRUE(m_Reader.GetAttribValue(m_Reader.FindFirstAttrib(pLeaf, "m"), &m, 1));
    EXPECT_EQ(m.GetTranslation(), Vector(10, 11, 12));
}

TEST_F(XMLReaderTest, UnknownTextMapsToNoString)
{
    ASSERT_EQ(Load(BXMLTest::Writer::Write(Sample())), 1);
    int id = -7;
    EXPECT_FALSE(m_Reader.GetStringID("Nothing", &id));
    // On failure the output keeps its old value, so callers have to test the return value and not
    // the id.
    EXPECT_EQ(id, -7);
    EXPECT_TRUE(m_Reader.GetStringID("Item", &id));
    EXPECT_STREQ(m_Reader.GetString(id), "Item");
    EXPECT_EQ(m_Reader.GetString(1000), nullptr);
    ExpectAssert("invalid stringID");
    char buffer[3];
    EXPECT_EQ(m_Reader.GetString(id, buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, "It");

    m_Reader.Unload();
    EXPECT_EQ(m_Reader.GetRootTag(), nullptr);
    // The text was found before Unload, so this shows that the string table is dropped together
    // with the tags.
    EXPECT_FALSE(m_Reader.GetStringID("Item", &id));
}

TEST_F(XMLReaderTest, LoadsFromADiscFile)
{
    TempDisc disc;
    Options options;
    options.compressLevel = 6;
    Bytes bytes = BXMLTest::Writer::Write(Sample(), options);
    disc.AddFile("Data/Sample.bxml", bytes);
    FileInputStream file;
    // Opened with a backslash although the file was added with a forward slash, so the path
    // conversion of the file stream is exercised too.
    ASSERT_EQ(file.Open("Data\\Sample.bxml"), 1);
    ASSERT_EQ(m_Reader.LoadFromBXML(&file), 1);
    // With a compressed body the reader must still end exactly at the end of the file.
    EXPECT_EQ(file.Tell(), bytes.size());
    EXPECT_STREQ(m_Reader.GetTagValueString(m_Reader.FindFirstChild(Child("Deep"), "Leaf")), "abc");
}

TEST_F(XMLReaderTest, FuzzSeedCorpusLoads)
{
    std::filesystem::path folder = std::filesystem::path(VQ_SOURCE_DIR) / "tests/Fuzz/corpus/BXMLReaderFuzz";
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first argument keep this from being parsed as a
        // function declaration.
        Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // "vNNNN" seeds are whole documents of each version; the others are the damaged and odd
        // cases that once found faults.
        if (entry.path().filename().string()[0] != 'v')
        {
            // The result is ignored, since these seeds may load or be refused; the point is that
            // the call returns and the asserts can be cleared.
            Load(bytes);
            m_Asserts.Clear();
            continue;
        }
        EXPECT_EQ(Load(bytes), 1);
        EXPECT_EQ(m_Reader.GetChildNum(m_Reader.GetRootTag(), "Item"), 2);
        ++seeds;
    }
    // Without this an empty or renamed seed set would pass with no document loaded.
    EXPECT_GE(seeds, 5);
}
} // namespace
