/*
 * Checks the MkData command-line tool from two sides. One group of tests loads ready-made output
 * from VQ_FIXTURES through the engine's XMLReader, or compares its raw bytes, to show that the
 * data reads back as the right types and values. The other group writes small sources into the
 * working directory, runs the VQ_MKDATA binary through the shell, and checks its exit code, output
 * bytes and messages. Refusal tests expect exit code 1 and no output file. Most scratch names are
 * fixed, so two runs sharing a working directory would overwrite each other's files.
 */
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Data/XMLReader.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/VQMath.h"

#include "Platform/Console/GX/GXCapture.h"
#include "Platform/FMOD/FMODBank.h"
#include "tests/Support/AssertCapture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Reads a whole file as raw bytes. A file that cannot be opened gives an empty string rather than
// an error, so callers that compare two files or index into the result need a size or emptiness
// check first.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// VQ_FIXTURES is a string literal set by the build; wrapping it in std::string first is what makes
// the + a concatenation.
std::string Fixture(const char* pName)
{
    return ReadFile(std::string(VQ_FIXTURES) + "/" + pName);
}

/// Loads a document; returns the stream position after the load.
unsigned int Load(XMLReader& reader, const std::string& bytes)
{
    // The stream reads straight from the caller's buffer, and the const_cast is there because
    // Initialize takes a non-const pointer. Several tests pass a temporary string that dies when
    // the Load statement ends, so lookups made later must not depend on these bytes.
    MemoryInputStream in;
    in.Initialize(const_cast<char*>(bytes.data()), static_cast<int>(bytes.size()));
    EXPECT_EQ(reader.LoadFromBXML(&in), 1);
    // The position just past the document matters for databases, where the packed assets follow
    // the index and their offsets count from here.
    return in.Tell();
}

/// The first "_Object" child with that name (and type, when given), as the object serializer finds it.
void* FindObject(XMLReader& reader, void* pParent, const char* pName, const char* pType = nullptr)
{
    // The search hands out an ID that GetNextChild and CloseChildSearch need, so several searches
    // can be told apart. The loop has no early return: a match sets pResult, the loop condition
    // then ends the search, and the close below is reached whether or not something was found. No
    // match gives null.
    int searchID = -1;
    void* pResult = nullptr;
    for (void* pChild = reader.OpenChildSearch(pParent, "_Object", &searchID); pChild && !pResult;
         pChild = reader.GetNextChild(searchID))
    {
        const char* pObjectName = reader.GetAttribValueString(reader.FindFirstAttrib(pChild, "name"));
        const char* pObjectType = reader.GetAttribValueString(reader.FindFirstAttrib(pChild, "type"));
        // Without a type the first child of that name wins. That is not enough where two siblings
        // share a name, as the two "Offset" objects in Object.bxml do, so those lookups pass the
        // type too.
        if (std::strcmp(pObjectName, pName) == 0 && (!pType || std::strcmp(pObjectType, pType) == 0))
            pResult = pChild;
    }
    reader.CloseChildSearch(searchID);
    return pResult;
}

// Reads the type attribute of an object that was already found, for tests that want to compare the
// type rather than select by it.
const char* TypeOf(XMLReader& reader, void* pObject)
{
    return reader.GetAttribValueString(reader.FindFirstAttrib(pObject, "type"));
}

/// Children of a list object, in order.
std::vector<void*> Children(XMLReader& reader, void* pParent)
{
    std::vector<void*> children;
    int searchID = -1;
    // Passing null instead of a tag name leaves the search unfiltered, so this also serves lists
    // whose children are not "_Object" tags. The order matters: tests index the returned vector by
    // position.
    for (void* pChild = reader.OpenChildSearch(pParent, nullptr, &searchID); pChild;
         pChild = reader.GetNextChild(searchID))
        children.push_back(pChild);
    reader.CloseChildSearch(searchID);
    return children;
}

// A registry key or value carries its name in a child object called "Name", not in its own "name"
// attribute, so this goes one level down. The same lookup serves keys and values.
std::string KeyName(XMLReader& reader, void* pKey)
{
    return reader.GetTagValueString(FindObject(reader, pKey, "Name", "System.String"));
}

// Adds nothing to AssertCaptureTest; it gives the tests that read ready-made fixtures their own
// suite on top of that base.
class MkDataTest : public AssertCaptureTest
{
};
} // namespace

// Compares the converted text with its source byte for byte, then opens the binary form to check
// the values that a text comparison alone would not prove. EveryType.txt must therefore stay in
// the exact layout the tool writes; an extra space there fails the test.
TEST_F(MkDataTest, TextFormRoundTripsEveryValueTypeExactly)
{
    std::string source = ReadFile(std::string(VQ_SOURCES) + "/EveryType.txt");
    // ReadFile gives an empty string for a missing file, so without this check a missing source
    // and missing outputs would compare equal.
    ASSERT_FALSE(source.empty());
    EXPECT_EQ(Fixture("EveryType.out.txt"), source);
    EXPECT_EQ(Fixture("EveryTypeZ.out.txt"), source);
    std::string compressed = Fixture("EveryTypeZ.bxml");
    // Shows that the second round trip started from a different kind of file: the big-endian
    // 16-bit value at byte 6 must be 1 here.
    EXPECT_EQ(Endian::ReadBigS16(&compressed[6]), 1);

    XMLReader reader;
    Load(reader, Fixture("EveryType.bxml"));
    void* pRoot = reader.GetRootTag();
    void* pFloats = reader.FindFirstChild(pRoot, "F");
    float floats[5];
    ASSERT_TRUE(reader.GetTagValue(pFloats, floats, 5));
    // A NaN never equals itself, so the fifth float is compared by its bits. 0x7FC00001 also has
    // the lowest mantissa bit set, which a conversion that produced just any NaN would lose. The
    // memcpy gets at the bits without breaking aliasing rules.
    uint32_t nanBits;
    std::memcpy(&nanBits, &floats[4], 4);
    EXPECT_EQ(nanBits, 0x7FC00001u);
    EXPECT_EQ(floats[0], 0.1f);
    // Minus zero compares equal to zero, so an equality check could not see a lost sign; the sign
    // bit can.
    EXPECT_TRUE(std::signbit(floats[1]));
    // A four-float tag value keeps its type and its fourth float.
    void* pVector = reader.FindFirstChild(pRoot, "V");
    EXPECT_TRUE(reader.IsVectorValueType(pVector));
    Vector v[2];
    ASSERT_TRUE(reader.GetTagValue(pVector, v, 2));
    EXPECT_EQ(v[1], Vector(5, 6, 7, 8));
    // A matrix attribute keeps its fourth column as written.
    XMLReader::XMLAttrib* pMatrix =
        reinterpret_cast<XMLReader::XMLAttrib*>(reader.FindFirstAttrib(reader.FindFirstChild(pRoot, "M"), "m"));
    // Stops the test here if the attribute is absent, since the next check dereferences the
    // pointer.
    ASSERT_NE(pMatrix, nullptr);
    // Reads the stored value directly instead of through a matrix getter. Twelve bytes skip three
    // 4-byte floats, so this is the fourth float of the first row, still in big-endian order in
    // memory.
    EXPECT_EQ(Endian::ReadBigF32(static_cast<const unsigned char*>(pMatrix->m_pValue) + 12), 4.0f);
    EXPECT_EQ(static_cast<XMLReader::XMLTag*>(pRoot)->m_TagInfo.m_Bits, 0x012);
}

// Looks up each object by name and editor type, then reads it with the getter for the matching
// engine type. The chosen values are ones that a wrong conversion would change: a negative int, an
// unsigned int with all bits set, and text with spaces at both ends.
TEST_F(MkDataTest, ObjectDataReadsBackAsTheEditorTypes)
{
    XMLReader reader;
    Load(reader, Fixture("Object.bxml"));
    void* pScene = reader.GetRootTag();
    EXPECT_STREQ(TypeOf(reader, pScene), "QN.Data.Level.ModelEntityData");

    int count = 0;
    ASSERT_TRUE(reader.GetTagValue(FindObject(reader, pScene, "Count", "System.Int32"), &count, 1));
    EXPECT_EQ(count, -5);
    unsigned int flags = 0;
    ASSERT_TRUE(reader.GetTagValue(FindObject(reader, pScene, "Flags", "System.UInt32"), &flags, 1));
    EXPECT_EQ(flags, 0xFFFFFFFFu);
    int visible = 0;
    ASSERT_TRUE(reader.GetTagValueBOOL(FindObject(reader, pScene, "Visible", "System.Boolean"), &visible, 1));
    EXPECT_EQ(visible, 1);
    // Leading and trailing spaces are part of the value; a converter that trimmed the text would
    // fail here.
    EXPECT_STREQ(reader.GetTagValueString(FindObject(reader, pScene, "Label")), "  spaced  ");
    int tint = 0;
    ASSERT_TRUE(reader.GetTagValue(FindObject(reader, pScene, "Tint", "System.Drawing.Color"), &tint, 1));
    // The colour is read into a signed int, where 0xFF8040C0 is negative because its top bit is
    // set. The cast compares the same 32 bits as unsigned.
    EXPECT_EQ(static_cast<unsigned int>(tint), 0xFF8040C0u);

    Matrix world;
    ASSERT_TRUE(reader.GetTagValue(FindObject(reader, pScene, "WorldMatrix", "Microsoft.DirectX.Matrix"), &world, 1));
    Vector translation;
    // Row 3, the last one, holds the translation. Its fourth component is expected to come back as
    // 0, unlike the raw matrix attribute in the test above, whose fourth column is checked as
    // written.
    world.GetRow(3, &translation);
    EXPECT_EQ(translation, Vector(10, 20, 30, 0));

    // The scene holds two objects named "Offset", so only the type tells them apart.
    void* pVector3 = FindObject(reader, pScene, "Offset", "Microsoft.DirectX.Vector3");
    void* pVector4 = FindObject(reader, pScene, "Offset", "Microsoft.DirectX.Vector4");
    EXPECT_TRUE(reader.IsVector3cValueType(pVector3));
    // The 9 is a marker. The stored fourth component is 7, so a getter that filled in just three
    // floats would leave the 9 behind and fail the comparison.
    Vector offset(0, 0, 0, 9);
    ASSERT_TRUE(reader.GetTagValue(pVector4, &offset, 1));
    EXPECT_EQ(offset, Vector(4, 5, 6, 7));
    // Three vectors of three 4-byte floats: 3 * 3 * 4 = 36 bytes. Elements padded to four floats
    // would give 48.
    EXPECT_EQ(reader.GetTagValueSize(FindObject(reader, pScene, "Vertices", "Microsoft.DirectX.Vector3[]")), 36);
    float weights[3];
    ASSERT_TRUE(reader.GetTagValue(FindObject(reader, pScene, "Weights", "System.Single[]"), weights, 3));
    EXPECT_EQ(weights[2], 0.75f);
    // The text of this object sits in a "Value" child, not in the object's own tag, hence the
    // extra step down.
    EXPECT_STREQ(reader.GetTagValueString(reader.FindFirstChild(FindObject(reader, pScene, "Shape"), "Value")), "Box");

    // The blob is little-endian and unpadded: a 37-byte id, the name and its 0, an int, a float.
    void* pEntity = FindObject(reader, pScene, "EntityData", "QN.Data.Level.EntityData");
    const void* pData = nullptr;
    int size = 0;
    // This overload hands back the address of the bytes and their count instead of filling a
    // buffer, so the size has to be checked before anything is read through the pointer.
    ASSERT_TRUE(reader.GetTagValue(FindObject(reader, pEntity, "ResourceData", "System.Byte[]"), &pData, &size));
    // The id has 36 characters plus its 0, and "Hero" has 4 plus its 0, so the total is 50 bytes.
    // Padding the name to a multiple of 4 would already break this sum.
    ASSERT_EQ(size, 37 + 5 + 4 + 4);
    const unsigned char* pBytes = static_cast<const unsigned char*>(pData);
    EXPECT_STREQ(reinterpret_cast<const char*>(pBytes), "00000000-0000-0000-0000-000000000042");
    EXPECT_STREQ(reinterpret_cast<const char*>(pBytes + 37), "Hero");
    // The tail starts at 37 + 5 = 42. The first four bytes are the int 1; the next four are
    // 0x447A0000 in little-endian order, the float 1000. Offset 42 is not a multiple of 4, and
    // comparing bytes avoids both an unaligned read and any dependence on the host's byte order.
    const unsigned char tail[] = {1, 0, 0, 0, 0x00, 0x00, 0x7A, 0x44};
    EXPECT_EQ(std::memcmp(pBytes + 42, tail, 8), 0);
    reader.GetRootTag();
}

// Walks the tree from the root: "RootKey" holds "Keys" and, under each key, further "Keys" and
// "Values". Each value checked has a "Name", an "ID" and a "Data" object, and the type of "Data"
// tells how to read it.
TEST_F(MkDataTest, RegistryFilesHoldKeysValuesAndTypedData)
{
    XMLReader reader;
    Load(reader, Fixture("Test.registry"));
    void* pRootKey = FindObject(reader, reader.GetRootTag(), "RootKey");
    ASSERT_NE(pRootKey, nullptr);
    std::vector<void*> keys = Children(reader, FindObject(reader, pRootKey, "Keys"));
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(KeyName(reader, keys[0]), "Engine");
    EXPECT_EQ(KeyName(reader, keys[1]), "Game");

    struct Expected
    {
        const char* m_pName;
        const char* m_pType;
    };
    // Listed in the order of the values in the file; the loop pairs the two lists by position, and
    // the checks after it rely on the same positions, with 0 for the clamp and 4 and 5 for the
    // strings.
    const Expected expected[] = {
        {"DeltaSecondsClamp", "System.Single"},
        {"AutoSkipAssert", "System.Boolean"},
        {"Frames", "System.Int32"},
        {"Mask", "System.UInt32"},
        {"Name", "System.String"},
        {"Spaced", "System.String"},
    };
    std::vector<void*> values = Children(reader, FindObject(reader, keys[0], "Values"));
    // Must stop the test on a mismatch, because the loop uses the same index for the expected
    // table, which has six entries.
    ASSERT_EQ(values.size(), 6u);
    for (size_t i = 0; i < values.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(KeyName(reader, values[i]), expected[i].m_pName);
        // The ID only has to exist with the right type; its number is not compared.
        EXPECT_NE(FindObject(reader, values[i], "ID", "System.Int32"), nullptr);
        EXPECT_STREQ(TypeOf(reader, FindObject(reader, values[i], "Data")), expected[i].m_pType);
    }
    float clamp = 0;
    ASSERT_TRUE(reader.GetTagValue(FindObject(reader, values[0], "Data"), &clamp, 1));
    EXPECT_EQ(clamp, 0.1f);
    // The quotes inside the text are part of the value, so the reader must return them unescaped.
    EXPECT_STREQ(reader.GetTagValueString(FindObject(reader, values[4], "Data")), "Vorp \"Quest\"");
    EXPECT_STREQ(reader.GetTagValueString(FindObject(reader, values[5], "Data")), "plain text");

    std::vector<void*> subKeys = Children(reader, FindObject(reader, keys[0], "Keys"));
    ASSERT_EQ(subKeys.size(), 1u);
    EXPECT_EQ(KeyName(reader, subKeys[0]), "Camera");
    std::vector<void*> camera = Children(reader, FindObject(reader, subKeys[0], "Values"));
    ASSERT_EQ(camera.size(), 2u);
    Matrix view;
    ASSERT_TRUE(reader.GetTagValue(FindObject(reader, camera[0], "Data", "Microsoft.DirectX.Matrix"), &view, 1));
    Vector row;
    view.GetRow(3, &row);
    // The expected fourth component of the translation row is 0, as for the scene's world matrix.
    EXPECT_EQ(row, Vector(4, 5, 6, 0));
    Vector colour;
    // Four-component values in the registry carry the type name "Microsoft.DirectX.Vector", while
    // the scene fixture uses "Microsoft.DirectX.Vector4". A lookup with the wrong one of the two
    // finds nothing.
    ASSERT_TRUE(reader.GetTagValue(FindObject(reader, camera[1], "Data", "Microsoft.DirectX.Vector"), &colour, 1));
    EXPECT_EQ(colour, Vector(0.25f, 0.5f, 0.75f, 1));
    EXPECT_EQ(KeyName(reader, Children(reader, FindObject(reader, keys[1], "Keys"))[0]), "Sound");
}

// Each heap becomes a key under "Wii", and its settings become six values in a fixed order. The
// two tables below are matched to those values by position.
TEST_F(MkDataTest, MemoryRegistryListsTheHeapsUnderWii)
{
    XMLReader reader;
    Load(reader, Fixture("Memory.registry"));
    std::vector<void*> keys =
        Children(reader, FindObject(reader, FindObject(reader, reader.GetRootTag(), "RootKey"), "Keys"));
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(KeyName(reader, keys[0]), "Wii");
    std::vector<void*> heaps = Children(reader, FindObject(reader, keys[0], "Keys"));
    ASSERT_EQ(heaps.size(), 2u);
    EXPECT_EQ(KeyName(reader, heaps[0]), "UI");
    EXPECT_EQ(KeyName(reader, heaps[1]), "Lua");
    std::vector<void*> values = Children(reader, FindObject(reader, heaps[0], "Values"));
    const char* names[] = {"Size", "Bank", "Alignment", "AllocatorType", "BlockAllocator32", "BlockAllocator64"};
    // Entry 3 is a filler: AllocatorType is text and is compared as "BestFit" inside the loop. The
    // 0 only keeps the later numbers lined up with their names.
    const int ints[] = {0x100000, 2, 32, 0, 100, 50};
    ASSERT_EQ(values.size(), 6u);
    for (size_t i = 0; i < values.size(); ++i)
    {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(KeyName(reader, values[i]), names[i]);
        void* pData = FindObject(reader, values[i], "Data");
        if (i == 3)
        {
            EXPECT_STREQ(reader.GetTagValueString(pData), "BestFit");
            continue;
        }
        int value = 0;
        ASSERT_TRUE(reader.GetTagValue(pData, &value, 1));
        EXPECT_EQ(value, ints[i]);
    }
}

// Each section of the source becomes a tag below "Actions", and its lines become that tag's
// children in order. The binding text is stored as written, so one entry keeps a space before the
// MapKey name and another keeps an equals sign.
TEST_F(MkDataTest, KeyBindingFilesHoldTheBindingTextsBySection)
{
    XMLReader reader;
    Load(reader, Fixture("KeyBind_Core.bxml"));
    void* pActions = reader.FindFirstChild(reader.GetRootTag(), "Actions");
    std::vector<void*> wii = Children(reader, reader.FindFirstChild(pActions, "wii"));
    ASSERT_EQ(wii.size(), 2u);
    EXPECT_STREQ(reader.GetTagValueString(wii[0]), "joy-a MapKey_UI_Accept");
    EXPECT_STREQ(reader.GetTagValueString(wii[1]), "joy3-b=MapKey_UI_Back");
    std::vector<void*> keyboard = Children(reader, reader.FindFirstChild(pActions, "keyboard"));
    ASSERT_EQ(keyboard.size(), 1u);
    EXPECT_STREQ(reader.GetTagValueString(keyboard[0]), "lshft-a +MapKey_Jump");
    // A section without bindings in this fixture has no tag at all, so a caller has to expect null
    // and not an empty list.
    EXPECT_EQ(reader.FindFirstChild(pActions, "mouse"), nullptr);
}

// Reads the index, then uses its offsets to cut each asset out of the file and compares it with
// the stand-alone fixture. The assets must therefore be packed unchanged.
TEST_F(MkDataTest, DatabasesPlaceTheAssetsAfterTheirIndex)
{
    std::string database = Fixture("Test.wii.database");
    XMLReader reader;
    // Offsets in the index count from the end of the index, not from the start of the file, so
    // this position is added to each Start. Changing the length of the index leaves the stored
    // offsets valid.
    unsigned int end = Load(reader, database);
    void* pRoot = reader.GetRootTag();
    std::vector<void*> assets = Children(reader, reader.FindFirstChild(pRoot, "Resources"));
    ASSERT_EQ(assets.size(), 2u);
    const char* files[] = {"Test.registry", "Object.bxml"};
    const char* types[] = {"RegistryAsset", "SceneAsset"};
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(files[i]);
        unsigned int start = 0, size = 0;
        ASSERT_TRUE(reader.GetTagValue(reader.FindFirstChild(assets[i], "Start"), &start, 1));
        ASSERT_TRUE(reader.GetTagValue(reader.FindFirstChild(assets[i], "Size"), &size, 1));
        EXPECT_STREQ(reader.GetTagValueString(reader.FindFirstChild(assets[i], "Type")), types[i]);
        // The fixture's ids differ only in the last digit: asset 0 ends in 1 and asset 1 ends in
        // 2. Adding one digit this way holds for up to nine assets.
        std::string id = "00000000-0000-0000-0000-00000000000" + std::to_string(i + 1);
        EXPECT_EQ(reader.GetTagValueString(reader.FindFirstChild(assets[i], "ResourceID")), id);
        // Has to stop the test: substr throws for a start beyond the end and silently shortens a
        // range that runs past it.
        ASSERT_LE(end + start + size, database.size());
        EXPECT_EQ(database.substr(end + start, size), Fixture(files[i]));
    }
    std::vector<void*> packages = Children(reader, reader.FindFirstChild(pRoot, "Packages"));
    ASSERT_EQ(packages.size(), 2u);
    EXPECT_STREQ(reader.GetTagValueString(reader.FindFirstChild(packages[0], "Name")), "Preload");
    int count = 0;
    ASSERT_TRUE(reader.GetTagValue(reader.FindFirstChild(packages[0], "Count"), &count, 1));
    // The next read fills an array of two, so any other count must end the test first.
    ASSERT_EQ(count, 2);
    int indices[2];
    ASSERT_TRUE(reader.GetTagValue(reader.FindFirstChild(packages[0], "Indices"), indices, 2));
    // The indices refer to positions in the "Resources" list. This package names its second asset
    // first, which shows that the package's own order is kept and not sorted.
    EXPECT_EQ(indices[0], 1);
    EXPECT_EQ(indices[1], 0);
    ASSERT_TRUE(reader.GetTagValue(reader.FindFirstChild(packages[1], "Count"), &count, 1));
    // A package may be empty; it still has an entry with a count of 0.
    EXPECT_EQ(count, 0);
}

// Both forms start with a 4-byte big-endian size that does not count itself. After it comes either
// the unchanged source or a Lua chunk whose header shows that numbers are stored as 4-byte floats.
TEST_F(MkDataTest, ScriptAssetsHoldTheSizeThenSourceOrSinglePrecisionBytecode)
{
    const std::string source = Fixture("Script.lua.in");
    const std::string stored = Fixture("Script.luaasset");
    ASSERT_EQ(stored.size(), source.size() + 4);
    // The explicit length 3 is needed because a plain C string would end at the first zero. Only
    // the lowest size byte is taken from the source, so Script.lua.in has to stay below 256 bytes
    // for this comparison to hold.
    EXPECT_EQ(stored.substr(0, 4), std::string("\0\0\0", 3) + static_cast<char>(source.size()));
    EXPECT_EQ(stored.substr(4), source);

    // Lua 5.1's header: the signature, version 0x51, format 0, little-endian, sizes of int, size_t,
    // instruction and number (4: float), then "not integral".
    const std::string compiled = Fixture("Script.luac");
    // Four size bytes and twelve header bytes make 16, so the slices below are within the string
    // and at least some code follows.
    ASSERT_GT(compiled.size(), 16u);
    // The hex escape ends after 1b because L is not a hex digit. A letter from a to f there would
    // be swallowed into the escape.
    EXPECT_EQ(compiled.substr(4, 4), "\x1bLua");
    EXPECT_EQ(compiled.substr(8, 8), std::string("\x51\x00\x01\x04\x08\x04\x04\x00", 8));
    // Each char is made unsigned before shifting. Where plain char is signed, a byte of 0x80 or
    // more would otherwise be extended with ones and spoil the higher bytes.
    const unsigned int size = (static_cast<unsigned char>(compiled[0]) << 24) |
                              (static_cast<unsigned char>(compiled[1]) << 16) |
                              (static_cast<unsigned char>(compiled[2]) << 8) | static_cast<unsigned char>(compiled[3]);
    EXPECT_EQ(size, compiled.size() - 4);
}

// Feeds each bad source to the real binary with its own command. ExpectRefused does the same for a
// list of sources that share one command; here the command varies from case to case, and a source
// is a std::string because some are built at run time.
TEST(MkDataRefusals, MalformedSourcesFailWithAnErrorAndNoOutput)
{
    struct Case
    {
        const char* m_pCommand;
        std::string m_Source;
    };
    // Builds 1100 opened tags, one inside the other, as the deeply nested case of the table.
    std::string deep;
    for (int i = 0; i < 1100; ++i)
        deep += "<a>";
    // Some values lie just past a limit: 4294967296 is 2 to the 32nd, one more than 32 bits can
    // hold; 1e50 is above the largest float, about 3.4e38; and the character reference 0x100 is
    // 256, one past a byte. "1.5x" starts as a valid number, so the parser has to look at the
    // whole text and not stop at the first character it cannot use.
    const Case cases[] = {
        {"text2bxml", ""},
        {"text2bxml", "<Root>"},
        {"text2bxml", "<Root></Other>"},
        {"text2bxml", "<Root a=\"1\" a=\"2\"/>"},
        {"text2bxml", "<Root string=\"&bogus;\"/>"},
        {"text2bxml", "<Root string=\"&#x100;\"/>"},
        {"text2bxml", "<Root int=\"1\" float=\"2\"/>"},
        {"text2bxml", "<Root float=\"1.5x\"/>"},
        {"text2bxml", "<Root float=\"1e50\"/>"},
        {"text2bxml", "<Root int=\"4294967296\"/>"},
        {"text2bxml", "<Root binary=\"abc\"/>"},
        {"text2bxml", "<Root vector=\"1 2 3\"/>"},
        {"text2bxml", "<Root vector2=\"1 2\"/>"},
        {"text2bxml", "<Root>text</Root>"},
        {"text2bxml", "<Root bxml:colour=\"1\"/>"},
        {"text2bxml", "<Root bxml:info=\"0x1000\"/>"},
        {"text2bxml", "<" + std::string(300, 'n') + "/>"},
        {"text2bxml", deep},
        {"text2bxml", "<Root/><Second/>"},
        {"text2bxml", "<![CDATA[x]]><Root/>"},
        {"bxml2text", "LMXB garbage"},
        {"bxml2text", ReadFile(std::string(VQ_FIXTURES) + "/EveryType.bxml").substr(0, 100)},
        {"object", "<_Object name=\"x\" type=\"Unknown.Type\">5</_Object>"},
        {"object", "<_Object name=\"x\">5</_Object>"},
        {"object", "<_Object name=\"x\" type=\"System.Byte[]\"><long>1</long></_Object>"},
        {"registry", "Name = int 1"},
        {"registry", "[Key]\nName = colour 1"},
        {"registry", "[Key]\nName = string \"open"},
        {"memreg", "heap UI size=1 bank=3 alignment=32"},
        {"memreg", "heap UI size=1 bank=1"},
        {"memreg", "heap UI size=1 bank=1 alignment=32 block12=4"},
        {"keybind", "joy-a MapKey_UI_Accept"},
        {"keybind", "[gamepad]"},
        {"database", "asset 1 SceneAsset missing-file.bin"},
        {"database", "package P 1"},
        {"database", "asset 1 SceneAsset missing-file.bin\npackage P 1 1"},
        {"texture", "size 12 12\nformat I8\nmips 1\npixels solid color=1,2,3"},
        {"lua", "function Broken("},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        // Shortens the source to 60 characters, which keeps the failure message readable for the
        // deeply nested case.
        SCOPED_TRACE(std::string(c.m_pCommand) + ": " + c.m_Source.substr(0, 60));
        std::string in = "refused-" + std::to_string(index) + ".in";
        std::string out = "refused-" + std::to_string(index) + ".out";
        ++index;
        {
            // The inner block closes the file, which also flushes it, before the tool is started
            // on it below.
            std::ofstream file(in, std::ios::binary);
            file << c.m_Source;
        }
        // An output left by an earlier run would look like output of this one and fail the last
        // check, so it goes first.
        std::remove(out.c_str());
        std::string command = std::string(VQ_MKDATA) + " " + c.m_pCommand + " " + in + " " + out + " >/dev/null 2>&1";
        int status = std::system(command.c_str());
        // A crash is not a refusal. If a signal ends the shell this check fails; if the shell
        // reports the tool's signal as its own exit status, that is above 128 and the check for 1
        // fails.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_FALSE(std::ifstream(out).good());
    }
}

namespace
{
/// Runs `MkData COMMAND` on each source: every one must fail with exit code 1 and leave no output.
void ExpectRefused(const char* pCommand, const char* pExtension, const std::vector<const char*>& sources)
{
    int index = 0;
    for (const char* c : sources)
    {
        SCOPED_TRACE(c);
        // The names follow from the command and the position in the list, as in
        // "wave-refused-0.txt". The movie test relies on this to name one of its own sources, and
        // two calls for one command would reuse the same files.
        std::string stem = std::string(pCommand) + "-refused-" + std::to_string(index++);
        std::string in = stem + ".txt";
        std::string out = stem + pExtension;
        // The stream is a temporary, so it is closed at the end of this statement and the source
        // is complete before the tool runs.
        std::ofstream(in) << c;
        std::remove(out.c_str());
        std::string line = std::string(VQ_MKDATA) + " " + pCommand + " " + in + " " + out + " >/dev/null 2>&1";
        int status = std::system(line.c_str());
        // ASSERT returns from this helper only. The remaining sources are skipped, but the calling
        // test goes on after the call.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(1, WEXITSTATUS(status));
        EXPECT_FALSE(std::ifstream(out).good());
    }
}

// Builds a bank of four sounds, then parses and decodes it with the FMODBank functions, so both
// the header fields and the samples are checked. The last sound has the frames of the WAV file
// written here, which makes its decoded samples known exactly.
TEST(MkDataSoundBank, MakesABankFromGeneratedSoundsAndWavFiles)
{
    // The WAV source: 3 stereo frames.
    std::vector<uint8_t> wav(44 + 12);
    // Fills in the 44-byte header. Three frames of two channels with two bytes each give the 12
    // data bytes allotted above.
    FMODBank_WavHeader(wav.data(), 2, 22050, 3);
    for (size_t i = 0; i < 6; ++i)
        wav[44 + i * 2] = uint8_t(10 + i);
    {
        std::ofstream file("step.wav", std::ios::binary);
        file.write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    }
    // Copies the bank description into the working directory, so that it lies beside the step.wav
    // written above.
    std::ifstream source(std::string(VQ_SOURCES) + "/Sounds.bank.txt");
    std::ofstream("Sounds.bank.txt") << source.rdbuf();
    std::string command = std::string(VQ_MKDATA) + " soundbank Sounds.bank.txt Sounds.sbnk";
    ASSERT_EQ(0, std::system(command.c_str()));
    std::string bank = ReadFile("Sounds.sbnk");
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(bank.data());
    FMODBankInfo info;
    ASSERT_TRUE(FMODBank_Parse(bytes, bank.size(), bank.size(), &info));
    // Stops on any other count, because the loop reads four sub-sounds and the checks after it
    // index their samples.
    ASSERT_EQ(4u, info.count);
    struct Expect
    {
        const char* name;
        uint32_t rate, channels, frames, loopStart, loopEnd;
    };
    // Loop ends are inclusive: a loop over the whole of "hiss", with 240 frames, ends at 239. The
    // frame counts follow from rate and length, so 320 frames at 32000 per second are 10 ms.
    const Expect expected[] = {
        {"beep", 32000, 1, 320, 10, 299},
        {"hiss", 48000, 2, 240, 0, 239},
        {"gap", 48000, 1, 48, 0, 47},
        {"step", 22050, 2, 3, 1, 2},
    };
    std::vector<std::vector<int16_t>> samples;
    for (uint32_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(expected[i].name);
        FMODBankSubSound sub;
        ASSERT_TRUE(FMODBank_GetSubSound(bytes, bank.size(), bank.size(), info, i, &sub));
        EXPECT_STREQ(expected[i].name, sub.name);
        EXPECT_EQ(expected[i].rate, sub.rate);
        EXPECT_EQ(expected[i].channels, sub.channels);
        EXPECT_EQ(expected[i].frames, sub.frames);
        EXPECT_EQ(expected[i].loopStart, sub.loopStart);
        EXPECT_EQ(expected[i].loopEnd, sub.loopEnd);
        // Room for interleaved samples, one per channel for each frame: 240 * 2 = 480 for "hiss".
        samples.emplace_back(size_t(sub.frames) * sub.channels);
        FMODBank_Decode(sub, bytes + sub.dataOffset, sub.frames, samples.back().data());
    }
    EXPECT_EQ(0, samples[0][0]);
    // One cycle at 1 kHz takes 32000 / 1000 = 32 frames, so its quarter is frame 8.
    EXPECT_EQ(8192, samples[0][8]); // a quarter of the way through a 1 kHz cycle at 32 kHz: the peak
    // In stereo, samples 0 and 1 are the two channels of the first frame and sample 2 belongs to
    // the second frame. The noise is therefore the same in both channels but changes from frame to
    // frame.
    EXPECT_EQ(samples[1][0], samples[1][1]);
    EXPECT_NE(samples[1][0], samples[1][2]);
    EXPECT_EQ(std::vector<int16_t>(48, 0), samples[2]);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ((std::vector<int16_t>{10, 11, 12, 13, 14, 15}), samples[3]);
}

// The header takes 56 bytes: six big-endian 32-bit fields and a 32-byte group name padded with
// zeros. The bank follows directly and runs to the end of the file.
TEST(MkDataWave, WritesTheHeaderThenTheBank)
{
    std::ofstream("Music.wave") << "# a streamed music\n"
                                   "group music\n"
                                   "flags streamed syncprime hardware 0x100\n"
                                   "looping 1\n"
                                   "attenuation 5\n"
                                   "sound tone sine seconds=0.01 rate=1000\n";
    std::string command = std::string(VQ_MKDATA) + " wave Music.wave Music.wavasset";
    ASSERT_EQ(0, std::system(command.c_str()));
    std::string asset = ReadFile("Music.wavasset");
    ASSERT_GT(asset.size(), 56u);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(asset.data());
    // The bank size is not known in advance, so it is taken from the file length and then compared
    // with the size field in the header.
    const uint32_t bankSize = uint32_t(asset.size() - 56);
    // The third field is the bank size. The fourth is the flag word 0x0000010D: the 0x100 given as
    // a number in the source, combined with 0x0D from the three named flags. The last two are the
    // source's looping 1 and attenuation 5.
    const uint8_t expected[24] = {'W',
                                  'A',
                                  'V',
                                  'E',
                                  0,
                                  0,
                                  0,
                                  3,
                                  uint8_t(bankSize >> 24),
                                  uint8_t(bankSize >> 16),
                                  uint8_t(bankSize >> 8),
                                  uint8_t(bankSize),
                                  0,
                                  0,
                                  1,
                                  0x0D,
                                  0,
                                  0,
                                  0,
                                  1,
                                  0,
                                  0,
                                  0,
                                  5};
    EXPECT_EQ(0, std::memcmp(expected, bytes, sizeof(expected)));
    // "music" has 5 characters, so 27 zeros fill the 32-byte field. The constructor with a count
    // is used because a literal would end at its first zero.
    EXPECT_EQ(std::string("music") + std::string(27, '\0'), asset.substr(24, 32));
    FMODBankInfo info;
    ASSERT_TRUE(FMODBank_Parse(bytes + 56, bankSize, bankSize, &info));
    EXPECT_EQ(1u, info.count);

    // The long group name has exactly 32 characters, which would fill the field and leave no room
    // for a closing zero.
    ExpectRefused("wave", ".wavasset",
                  {
                      "group sfx\n",                                            // no sound
                      "group a-group-name-of-thirty-two-chars\nsound a sine\n", // group too long
                      "looping -1\nsound a sine\n",
                      "flags loud\nsound a sine\n",
                      "colour red\nsound a sine\n",
                      "bank missing.sbnk\n",
                      "sound a sine colour=red\n",
                  });
}

// The header takes 92 bytes and holds the sizes of the two parts behind it, the project text and
// the bank. A reader finds the bank by adding the project size to 92, as the last parse here does.
TEST(MkDataDesigner, WritesTheHeaderTheCheckedProjectThenTheBank)
{
    std::ofstream("Blip.designer") << "fsbname Blip.fsb\n"
                                      "flags 7\n"
                                      "eventproject 1\n"
                                      "event sfx/blip bank=Blip.fsb # the one event\n"
                                      "sound blip sine seconds=0.01 rate=1000\n";
    std::string command = std::string(VQ_MKDATA) + " designer Blip.designer Blip.fdpasset";
    ASSERT_EQ(0, std::system(command.c_str()));
    const std::string asset = ReadFile("Blip.fdpasset");
    ASSERT_GT(asset.size(), 92u);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(asset.data());
    // Puts a big-endian value together byte by byte, which works on any host and at any alignment.
    // The bytes are widened to unsigned before shifting, so a high first byte does not run into
    // the sign bit of an int.
    auto be32 = [&](size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    EXPECT_EQ(0x44455349u, be32(0));
    EXPECT_EQ(2u, be32(4));
    const uint32_t projectSize = be32(8), bankSize = be32(12);
    EXPECT_EQ(asset.size(), 92u + projectSize + bankSize);
    // The name and its zero padding are compared over 71 bytes from offset 16, up to offset 86.
    // The flags come at 88, the next multiple of 4; the byte between is not compared.
    EXPECT_EQ(std::string("Blip.fsb") + std::string(63, '\0'), asset.substr(16, 71));
    EXPECT_EQ(7u, be32(88));
    // The project is written in its canonical form, the comment gone.
    const std::string project = asset.substr(92, projectSize);
    // Position 0 means that the text begins with this line, so nothing may come before it.
    EXPECT_EQ(0u, project.find("eventproject 1\n"));
    EXPECT_EQ(std::string::npos, project.find('#'));
    FMODBankInfo info;
    ASSERT_TRUE(FMODBank_Parse(bytes + 92 + projectSize, bankSize, bankSize, &info));
    EXPECT_EQ(1u, info.count);

    // A name of 71 characters leaves no room for a closing zero in the 71 bytes compared above.
    // The string is kept in a variable because the list below holds bare pointers, which must stay
    // valid until ExpectRefused returns.
    const std::string longName = "fsbname " + std::string(71, 'x') + "\neventproject 1\nsound a sine\n";
    ExpectRefused("designer", ".fdpasset",
                  {
                      "eventproject 1\nevent sfx/a bank=A.fsb\nsound a sine\n",     // no bank name
                      "fsbname A.fsb\neventproject 1\nevent sfx/a bank=A.fsb\n",    // no sound
                      "fsbname A.fsb\neventproject 1\nevent sfx/a\nsound a sine\n", // event without a bank
                      "fsbname A.fsb\nsound a sine\n",                              // no project
                      "fsbname A.fsb\ncolour red\neventproject 1\nsound a sine\n",
                      longName.c_str(),
                  });
}

TEST(MkDataSoundBank, RefusesBadSources)
{
    // A loop's start may not lie after its end, as in 5:2. The end is inclusive, so at 48000
    // frames per second a sound of 0.001 seconds has frames 0 to 47, and an end of 48 lies one
    // past the last.
    ExpectRefused("soundbank", ".sbnk",
                  {
                      "",
                      "beep",
                      "beep sine seconds=0",
                      "beep sine rate=10",
                      "beep sine channels=3",
                      "beep sine colour=red",
                      "beep sine loop=5:2",
                      "beep sine seconds=0.001 loop=0:48",
                      "beep missing.wav",
                      "beep other.wav rate=48000",
                      "a-name-far-longer-than-thirty-one-characters sine",
                  });
}
} // namespace

namespace
{
// Compares the whole output, so the order of the settings, the way numbers are written and the
// values filled in for settings are all fixed here. A change to any of them in the tool needs the
// same change in this text.
TEST(MkDataEventProject, WritesTheCanonicalTextOfAProject)
{
    std::string command = std::string(VQ_MKDATA) + " eventproject " + VQ_SOURCES + "/Events.project.txt Events.fev";
    ASSERT_EQ(0, std::system(command.c_str()));
    EXPECT_EQ("eventproject 1\n"
              "category sfx\n"
              "event sfx/door bank=Sounds.sbnk sound=beep mode=3d mindistance=2 maxdistance=40 rolloff=log "
              "maxplaybacks=2 behaviour=just-fail-if-quietest volume=1 loop=no category=sfx\n"
              "param open min=0 max=1 value=1 volume=0.2:1\n"
              "event ui/click bank=Sounds.sbnk mode=2d mindistance=1 maxdistance=10000 rolloff=log maxplaybacks=1 "
              "behaviour=steal-oldest volume=1 loop=no category=master\n",
              ReadFile("Events.fev"));

    std::ofstream("Broken.project.txt") << "eventproject 1\nevent e bank=b maxplaybacks=0\n";
    std::remove("Broken.fev");
    // Errors go to a file here instead of being thrown away, so that the message can be checked
    // for the file name, the line and the setting.
    command = std::string(VQ_MKDATA) + " eventproject Broken.project.txt Broken.fev 2>Broken.log";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(1, WEXITSTATUS(status));
    EXPECT_FALSE(std::ifstream("Broken.fev").good());
    EXPECT_NE(std::string::npos, ReadFile("Broken.log").find("Broken.project.txt:2: maxplaybacks="));
}
} // namespace

namespace
{
// First converts a valid text and compares it with the pack kept among the physics kit's fixtures,
// then changes one attribute and expects a refusal. Since the first half passes with the same
// text, the version alone can be the reason for the second.
TEST(MkDataKitPack, MakesAPackTheKitLoadsAndRefusesOneItDoesNot)
{
    // The text form of the physics kit's golden pack gives the golden bytes.
    std::string command = std::string(VQ_MKDATA) + " kitpack " + VQ_SOURCES + "/SmallBox.kitpack.txt SmallBox.kitpack";
    ASSERT_EQ(0, std::system(command.c_str()));
    EXPECT_EQ(ReadFile(std::string(VQ_SOURCES) + "/../../Platform/Havok/Fixtures/SmallBox.kitpack"),
              ReadFile("SmallBox.kitpack"));

    std::string text = ReadFile(std::string(VQ_SOURCES) + "/SmallBox.kitpack.txt");
    // The count 15 is the length of the search text, quotes included. If SmallBox.kitpack.txt no
    // longer held it, find would return npos and replace would throw, so the version written there
    // has to stay in step with this line.
    text.replace(text.find("int:version=\"1\""), 15, "int:version=\"7\"");
    std::ofstream("Broken.kitpack.txt") << text;
    std::remove("Broken.kitpack");
    command = std::string(VQ_MKDATA) + " kitpack Broken.kitpack.txt Broken.kitpack 2>Broken.kitpack.log";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(1, WEXITSTATUS(status));
    EXPECT_FALSE(std::ifstream("Broken.kitpack").good());
    EXPECT_NE(std::string::npos, ReadFile("Broken.kitpack.log").find("version 7 is not 1"));
}

// The same byte comparison as for SmallBox, against a pack from the same fixture directory that
// belongs to the animation kit.
TEST(MkDataKitPack, MakesTheAnimationKitsGoldenPack)
{
    std::string command =
        std::string(VQ_MKDATA) + " kitpack " + VQ_SOURCES + "/SmallStick.kitpack.txt SmallStick.kitpack";
    ASSERT_EQ(0, std::system(command.c_str()));
    EXPECT_EQ(ReadFile(std::string(VQ_SOURCES) + "/../../Platform/Havok/Fixtures/SmallStick.kitpack"),
              ReadFile("SmallStick.kitpack"));
}
} // namespace

namespace
{
TEST(MkDataAssets, TexturesAndMaterialsRefuseBadSources)
{
    // Pairs each source with its command, because one loop covers textures, materials, animations
    // and models. Most sources are a few lines with one thing wrong: a value one past a byte
    // (256), key times that run backwards (1 then 0), or a line that needs more numbers than it
    // has.
    struct Case
    {
        const char* pCommand;
        const char* pSource;
    } cases[] = {
        {"texture", "format I8\npixels solid\n"},
        {"texture", "size 4 4\nformat CMPR\npixels solid\n"},
        {"texture", "size 4 4\nformat I8\npalette 332\npixels solid\n"},
        {"texture", "size 4 4\nformat I8\npixels plasma\n"},
        {"texture", "size 4 4\nformat I8\nmips 2\npixels solid\n"},
        {"texture", "size 4 4\nformat I8\npixels png missing.png\n"},
        {"material", "alphaBlend GX_BM_BLENDED\n"},
        {"material", "zEnable 256\n"},
        {"material", "sampler addressU=GX_CLAMP\n"},
        {"material", "stage colorD=GX_CC_TEXC colorD=GX_CC_ZERO\n"},
        {"material", "numChans 3\n"},
        {"material", "parameter g_Tint 1 2 3\n"},
        {"material", "shininess\n"},
        {"anim", "controller float A\n0 1\n"},
        {"anim", "type Havok\ncontroller float A\n0 1\n"},
        {"anim", "type X\ncontroller float A\n"},
        {"anim", "type X\ncontroller spline A\n0 1\n"},
        {"anim", "type X\ncontroller vector A\n0 1 2\n"},
        {"anim", "type X\ncontroller float A\n1 1\n0 2\n"},
        {"anim", "type X\n0 1\n"},
        {"anim", "type X\nhavok\n"},
        {"anim", "havok\n<KitPack int:version=\"7\"/>\n"},
        {"model", "surface\nsphere 0.5 2 8\n"},
        {"model", "surface\nsphere 0.5 16 1\n"},
        {"model", "surface\nsphere 0 16 8\n"},
        {"model", "surface\ndrum 0.5 1 65\n"},
        {"model", "surface\ndrum 0.5 0 16\n"},
        {"model", "surface\ndrum 0.5 1\n"},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pSource);
        std::string in = "asset-refused-" + std::to_string(index) + ".txt";
        std::string out = "asset-refused-" + std::to_string(index) + ".out";
        ++index;
        std::ofstream(in) << c.pSource;
        // As in the other refusal loops, an old output has to go before the run, or the check for
        // a missing file would see it.
        std::remove(out.c_str());
        std::string command = std::string(VQ_MKDATA) + " " + c.pCommand + " " + in + " " + out + " >/dev/null 2>&1";
        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(1, WEXITSTATUS(status));
        EXPECT_FALSE(std::ifstream(out).good());
    }
}
} // namespace

namespace
{
TEST(MkDataAssets, MovieAssetsRefuseImportsWithoutAPng)
{
    // The movie builds; its imported bitmap has no PNG, or a file that is not one (the source).
    ExpectRefused("swfasset", ".swf",
                  {"stage 10 10 30\nimport Missing.png 4 4\n",
                   "stage 10 10 30\nimport swfasset-refused-1.txt 4 4\n", "stage 10 10\n"});
}

// Runs its own loop instead of ExpectRefused because a font has three output files to check, the
// .font and a .texture and .material with the same stem. A refusal must leave none of them behind.
TEST(MkDataAssets, FontsRefuseBadGlyphTables)
{
    const char* sources[] = {
        "char A\n#\n",                                 // no cell line before the first character
        "cell 2 2\n",                                  // no character
        "cell 0 2\nchar A\n#\n",                       // a cell of no width
        "cell 2 2\nchar A\n##\n#\n",                   // a short row
        "cell 2 2\nchar A\n##\n#x\n",                  // a row of other marks
        "cell 2 2\nchar A\n##\n",                      // a missing row
        "cell 2 2\nchar AB\n##\n##\n",                 // two characters
        "cell 2 2\nchar 0x100\n##\n##\n",              // a code beyond a byte
        "cell 2 2\nchar A\n##\n##\nchar A\n##\n##\n",  // drawn twice
        "cell 2 2\nweight bold\n",                     // an unknown line
    };
    int index = 0;
    for (const char* pSource : sources)
    {
        SCOPED_TRACE(pSource);
        std::string stem = "font-refused-" + std::to_string(index++);
        std::ofstream(stem + ".txt") << pSource;
        // Clears all three names, since any one left from an earlier run would fail the checks
        // after the command.
        for (const char* pExtension : {".font", ".texture", ".material"})
            std::remove((stem + pExtension).c_str());
        std::string command = std::string(VQ_MKDATA) + " font " + stem + ".txt " + stem + ".font >/dev/null 2>&1";
        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(1, WEXITSTATUS(status));
        for (const char* pExtension : {".font", ".texture", ".material"})
            EXPECT_FALSE(std::ifstream(stem + pExtension).good()) << pExtension;
    }
    // The output must be named as a font.
    std::ofstream("font-named.txt") << "cell 2 2\nchar A\n##\n##\n";
    // The source is a complete one-character font, so the extension of the output name is what
    // gets it refused.
    int status = std::system((std::string(VQ_MKDATA) + " font font-named.txt font-named.bin >/dev/null 2>&1").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(1, WEXITSTATUS(status));
}
} // namespace

// Builds the expected table by hand and compares it with the fixture as a whole. Entries stand in
// file order with no sorting, and the leading count covers the entries but not its own four bytes.
TEST(MkDataStrings, WritesTheByteCountThenKeysAndBigEndianUtf16TextsInFileOrder)
{
    std::string entries;
    // Appends one entry: the key's bytes and a 0, then each UTF-16 unit with its high byte first,
    // then a 16-bit zero. The first entry becomes 41 42 00, 00 E9, 00 0A, 00 00, which is 9 bytes.
    auto add = [&entries](const std::string& key, const std::vector<unsigned int>& units)
    {
        entries += key;
        entries.push_back('\0');
        for (unsigned int unit : units)
        {
            entries.push_back(static_cast<char>(unit >> 8));
            entries.push_back(static_cast<char>(unit & 0xFF));
        }
        entries.append(2, '\0');
    };
    add("AB", {0xE9, '\n'});
    // A repeated key is written again; the table keeps the later one.
    add("AB", {'x'});
    // An empty text still gets an entry, made of the key, its 0 and the 16-bit end mark: 5 + 1 + 2
    // = 8 bytes.
    add("EMPTY", {});
    // Only "\n" and "\\" are escapes: a registry path keeps its backslashes.
    add("PATH", {'<', 'A', '\\', 'B', '>', '\\', 'n'});
    // The two spaces at the end belong to the text and must survive reading the line.
    add("SPACED", {'k', 'e', 'e', 'p', 's', ' ', 't', 'r', 'a', 'i', 'l', 'i', 'n', 'g', ' ', ' '});
    // One character above 0xFFFF takes two units. For U+1F600, subtracting 0x10000 leaves 0xF600;
    // its upper ten bits give 0xD83D and its lower ten bits give 0xDE00.
    add("EMOJI", {0xD83D, 0xDE00});
    std::string expected;
    // Writes the count with its highest byte first, by shifting 24, 16, 8 and then 0 bits.
    for (int shift = 24; shift >= 0; shift -= 8)
        expected.push_back(static_cast<char>(entries.size() >> shift));
    EXPECT_EQ(expected + entries, Fixture("Strings.strings"));

    // The last five are not valid UTF-8: a byte that never occurs in it, a first byte without its
    // second, an encoded surrogate (U+D800), a zero in two bytes where one is required, and
    // U+110000, one past the last code point.
    ExpectRefused("strings", ".strings",
                  {"NO_EQUALS", "= no key", "TWO WORDS = x", "K = \xFF", "K = \xC3", "K = \xED\xA0\x80",
                   "K = \xC0\x80", "K = \xF4\x90\x80\x80"});
}

namespace
{
// Builds a database from one material and the texture it samples, varying the packages and the
// texture file. An error gives exit code 1 and no database; a warning is printed but the database
// is still written. A texture missing from the Engine package's own database is an error, while
// for another package it is a warning, since the engine's database may hold it.
TEST(MkDataDatabaseChecks, AMaterialsTextureMustBeInAPackageItSees)
{
    struct Case
    {
        const char* m_pName;
        std::string m_Packages;
        int m_Exit;
        std::vector<std::string> m_Said; // on stderr
        std::string m_Texture;           // the texture file, when not the layout's 16 x 16 one
    };
    const std::string layout = std::string(VQ_FIXTURES) + "/Layout/";
    // The process ID keeps the files of test processes running at the same time in one directory
    // apart. It also means that old files are not overwritten by the next run, so this test
    // removes its own.
    const std::string prefix = "checks-" + std::to_string(getpid());
    // Barrel.material repeats its texture in both directions: one 12 x 16 texture for it, and one
    // placed by hand whose format byte names no format the GPU samples.
    const std::string narrow = prefix + "-narrow.texture", unknownFormat = prefix + "-format.texture";
    std::ofstream(prefix + "-narrow.txt") << "size 12 16\nformat RGB565\npixels solid color=1,2,3\n";
    int made =
        std::system((std::string(VQ_MKDATA) + " texture " + prefix + "-narrow.txt " + narrow + " 2>/dev/null").c_str());
    // The tool has to make this texture before the cases run, as one of them uses it as input. A
    // failure here would otherwise show up as a confusing message in that case.
    ASSERT_TRUE(WIFEXITED(made) && WEXITSTATUS(made) == 0);
    std::string texture = ReadFile(layout + "Barrel.texture");
    // Makes sure byte 11 exists before it is overwritten, as a missing layout file would read as
    // an empty string.
    ASSERT_GT(texture.size(), 11u);
    texture[11] = 7;
    std::ofstream(unknownFormat, std::ios::binary) << texture;
    const Case cases[] = {
        {"in the engine's own package", "package Engine Barrel.texture Barrel.material\n", 0, {}, {}},
        {"missing from the engine's database",
         "package Engine Barrel.material\n",
         1,
         {"error: ", "material Barrel.material (package Engine) samples texture Barrel.texture", "checks.manifest:1"},
         {}},
        {"missing from another database: maybe in the engine's",
         "package Level Barrel.material\n",
         0,
         {"warning: ", "samples texture Barrel.texture", "asset Barrel.texture is in no package"},
         {}},
        {"in another package only",
         "package Engine Barrel.material\npackage Level Barrel.texture\n",
         0,
         {"warning: ", "which is only in package Level"},
         {}},
        {"repeated on a side that is not a power of two",
         "package Engine Barrel.texture Barrel.material\n",
         0,
         {"warning: ", "samples texture Barrel.texture, which is 12 x 16", "addressU=GX_CLAMP"},
         narrow},
        {"in a format the GPU cannot sample",
         "package Engine Barrel.texture Barrel.material\n",
         1,
         {"error: ", "checks.manifest:2: texture Barrel.texture", "has format 7, which the GPU cannot sample"},
         unknownFormat},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        const std::string stem = prefix + "-" + std::to_string(index++);
        std::ofstream(stem + ".checks.manifest")
            << "asset Barrel.material MaterialAsset " << layout << "Barrel.material\n"
            << "asset Barrel.texture TextureAsset " << (c.m_Texture.empty() ? layout + "Barrel.texture" : c.m_Texture)
            << "\n"
            << c.m_Packages;
        const std::string command = std::string(VQ_MKDATA) + " database " + stem + ".checks.manifest " + stem +
                                    ".wii.database 2>" + stem + ".log";
        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(c.m_Exit, WEXITSTATUS(status));
        // The database must exist exactly when the exit code is 0, so this covers both a missing
        // result and one left behind after an error.
        EXPECT_EQ(c.m_Exit == 0, std::ifstream(stem + ".wii.database").good());
        const std::string said = ReadFile(stem + ".log");
        for (const std::string& text : c.m_Said)
            EXPECT_NE(std::string::npos, said.find(text)) << text << " in " << said;
        // A case with no expected messages must be silent, which is checked by the absence of the
        // prefix the tool puts before its messages.
        if (c.m_Said.empty())
        {
            EXPECT_EQ(std::string::npos, said.find("MkData:")) << said;
        }
        for (const char* pExtension : {".checks.manifest", ".wii.database", ".log"})
            std::remove((stem + pExtension).c_str());
    }
    for (const std::string& file : {prefix + "-narrow.txt", narrow, unknownFormat})
        std::remove(file.c_str());
}
} // namespace

TEST(MkDataAssets, TexturePalettesTakeAListOfPngsInSixteenBitTexels)
{
    // Two opaque PNGs, 4 x 4 red and 8 x 4 blue, listed with a comment and a blank line.
    std::vector<u8> red(4 * 4 * 4), blue(8 * 4 * 4);
    for (size_t i = 0; i < red.size(); i += 4)
        red[i] = 0xFF, red[i + 3] = 0xFF;
    for (size_t i = 0; i < blue.size(); i += 4)
        blue[i + 2] = 0xFF, blue[i + 3] = 0xFF;
    ASSERT_TRUE(GXCaptureWritePng("tpl-red.png", red.data(), 4, 4, 4));
    ASSERT_TRUE(GXCaptureWritePng("tpl-blue.png", blue.data(), 8, 4, 4));
    // The list has a comment line, a blank line and a comment after a name, so each of these has
    // to be skipped without making an entry.
    std::ofstream("tpl-list.txt") << "# two frames\ntpl-red.png\n\ntpl-blue.png  # the second\n";
    std::string line = std::string(VQ_MKDATA) + " tpl -f rgb5a3 tpl-list.txt tpl-list.tpl >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(line.c_str()));
    const std::string file = ReadFile("tpl-list.tpl");
    // Two entries of format 5 at 64 and 96; red is 0xFC00 and blue 0x801F in every texel.
    ASSERT_EQ(64u + 32u + 64u, file.size());
    EXPECT_EQ(2u, Endian::ReadBigU32(file.data() + 4));
    EXPECT_EQ(5u, Endian::ReadBigU32(file.data() + 16));
    EXPECT_EQ(64u, Endian::ReadBigU32(file.data() + 24));
    // The same field as at 24, one entry further on: the entries are 16 bytes apart.
    EXPECT_EQ(96u, Endian::ReadBigU32(file.data() + 40));
    // Offsets 30 and 62 are the last texels of the two images, which shows that they are filled to
    // the end. An opaque RGB5A3 texel has its top bit set and then 5 bits per colour, so full red
    // is 0xFC00 and full blue is 0x801F.
    EXPECT_EQ(0xFC00u, Endian::ReadBigU16(file.data() + 64 + 30));
    EXPECT_EQ(0x801Fu, Endian::ReadBigU16(file.data() + 96 + 62));

    // One PNG stays one RGBA8 texture; an unknown format or an empty list is refused.
    line = std::string(VQ_MKDATA) + " tpl tpl-red.png tpl-red.tpl >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(line.c_str()));
    // Without -f the format field holds 6, the number for RGBA8, where the list above asked for 5.
    EXPECT_EQ(6u, Endian::ReadBigU32(ReadFile("tpl-red.tpl").data() + 16));
    line = std::string(VQ_MKDATA) + " tpl -f i8 tpl-red.png tpl-i8.tpl >/dev/null 2>&1";
    EXPECT_NE(0, std::system(line.c_str()));
    // One list holds nothing but a comment, and the other names a PNG that does not exist.
    ExpectRefused("tpl", ".tpl", {"# nothing listed\n", "tpl-missing.png\n"});
}
