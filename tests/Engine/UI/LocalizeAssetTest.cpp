/*
 * Checks string tables from the raw record to the translated text. Most tests load a table, from a
 * fixture file or from bytes built in the test, and look keys up in it directly; one binds tables
 * to the shared StringTranslator and asks that for the text. Table texts are big-endian 16-bit
 * units inside the table's own buffer, while Translate returns plain char strings.
 */
#include "Tools/Engine/UI/LocalizeAsset.h"

#include "Tools/Engine/UI/StringTranslator.h"
#include "tests/Engine/UI/UITestSupport.h"

#include <cstdint>

namespace
{
/// The units of a table text, read as the big-endian pairs they are.
std::vector<unsigned int> Units(const void* pText)
{
    std::vector<unsigned int> units;
    const unsigned char* p = static_cast<const unsigned char*>(pText);
    // The length is in units, not bytes, so unit i lies at bytes 2i and 2i + 1. Reading single
    // bytes also works at the odd addresses a text can have; the bytes 0x01 0x41 give 0x141.
    for (int i = 0, n = StringTranslator::GetWCSLen(pText); i < n; ++i)
        units.push_back((static_cast<unsigned int>(p[2 * i]) << 8) | p[2 * i + 1]);
    return units;
}

using LocalizeAssetTest = LocalizeTest;

TEST_F(LocalizeAssetTest, ATableMadeByMkDataMapsEachKeyToItsTextInPlace)
{
    LocalizeAsset* pTable = LoadFixture("English.strings");
    // Ten lines, one key given twice.
    EXPECT_EQ(9, pTable->GetNumStrings());
    // "AB" and its zero byte put the first text at an odd offset of the (aligned) table buffer.
    const void* pCafe = pTable->GetString("AB");
    ASSERT_NE(nullptr, pCafe);
    EXPECT_EQ(1u, reinterpret_cast<uintptr_t>(pCafe) & 1u);
    EXPECT_EQ(Units(pCafe), (std::vector<unsigned int>{'C', 'a', 'f', 0xE9}));
    // The later of two entries of a key is the one kept.
    EXPECT_EQ(Units(pTable->GetString("REPEAT")), (std::vector<unsigned int>{'s', 'e', 'c', 'o', 'n', 'd'}));
    EXPECT_EQ(Units(pTable->GetString("WIDE")), (std::vector<unsigned int>{0x141, 'A'}));
    EXPECT_EQ(Units(pTable->GetString("LINES")), (std::vector<unsigned int>{'o', 'n', 'e', '\n', 't', 'w', 'o'}));
    // Keys are compared exactly.
    EXPECT_EQ(nullptr, pTable->GetString("hello"));
    EXPECT_EQ(nullptr, pTable->GetString("HELLO "));
    EXPECT_EQ(nullptr, pTable->GetString(""));
    EXPECT_EQ(nullptr, pTable->GetString(nullptr));
}

TEST_F(LocalizeAssetTest, DamagedRecordsKeepWhatEndsInsideTheByteCountAndNeverReadPast)
{
    // One whole entry placed ahead of the damaged ones, to show that damage at the end does not
    // cost the entries before it.
    const std::string good = Entry("OK", {'y', 'e', 's'});
    struct Case
    {
        const char* m_pName;
        std::string m_Bytes;
        // Entries that must survive: 1 stands for the good entry, 0 for an empty table.
        int m_Strings;
        // A part of the expected assert's text, or null when the load must raise none.
        const char* m_pAssert;
    };
    // A second argument to Record is the byte count to store, so good.size() + 1 claims one byte
    // more than there is. The strings with zero bytes need their explicit length, as a plain
    // literal would end at the first zero: "K\0\0A" with length 4 is the key K, its end, and the
    // single unit 0x0041.
    const Case cases[] = {
        {"empty entries", Record(""), 0, nullptr},
        {"no byte count", std::string("\0\0", 2), 0, "the byte count is missing"},
        {"count past the asset's bytes", Record(good, static_cast<long>(good.size()) + 1), 0,
         "does not fit the asset's"},
        {"count of 0xFFFFFFFF", Record(good, 0xFFFFFFFFL), 0, "does not fit the asset's"},
        // Bytes after the count's end are not the table's.
        {"trailing bytes", Record(good, static_cast<long>(good.size())) + "junk", 1, nullptr},
        {"last text without its zero unit", Record(good + std::string("K\0\0A", 4)), 1,
         "Broken.strings: the last entry (key \"K\") is not ended"},
        {"last text cut inside a unit", Record(good + std::string("K\0\0A\0", 5)), 1, "the last entry (key \"K\")"},
        {"last text a single byte", Record(good + std::string("K\0\0", 3)), 1, "the last entry (key \"K\")"},
        {"last key without its zero byte", Record(good + "KEY"), 1, "the last entry (key \"KEY\")"},
        {"an unterminated table of one text", Record(std::string("K\0\0A\0B", 6)), 0, "is not ended"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        LocalizeAsset* pTable = Load(c.m_Bytes, "Broken.strings");
        if (c.m_pAssert)
            ExpectAssert(c.m_pAssert);
        ExpectNoAssert();
        EXPECT_EQ(c.m_Strings, pTable->GetNumStrings());
        // The key K is readable in several cases, but its text never ends properly, so the entry
        // as a whole must be left out.
        EXPECT_EQ(nullptr, pTable->GetString("K"));
        EXPECT_EQ(c.m_Strings == 1, pTable->GetString("OK") != nullptr);
    }
}

TEST_F(LocalizeAssetTest, BindingServesTranslationsInBindingOrderUntilUnbound)
{
    StringTranslator* pTranslator = StringTranslator::Instance();
    // The translator is one shared instance and may hold tables already, so the counts are taken
    // relative to this one.
    const int before = pTranslator->GetNumLocalizeAssets();
    LocalizeAsset* pEnglish = LoadFixture("English.strings");
    LocalizeAsset* pFrench = LoadFixture("French.strings");
    pEnglish->Bind();
    pFrench->Bind();
    EXPECT_EQ(before + 2, pTranslator->GetNumLocalizeAssets());
    EXPECT_STREQ("from English", pTranslator->Translate("$SHARED"));
    // The literal is split because a hex escape takes every hex digit that follows: "\x87a" would
    // be read as one escape. The two bytes are the UTF-8 form of a capital C with cedilla.
    EXPECT_STREQ("\xC3\x87"
                 "a va",
                 pTranslator->Translate("$ONLYFRENCH"));
    pEnglish->Unbind();
    EXPECT_STREQ("from French", pTranslator->Translate("$SHARED"));
    pFrench->Unbind();
    EXPECT_EQ(before, pTranslator->GetNumLocalizeAssets());
    // With no table left that has the key, Translate returns its input, dollar sign included.
    EXPECT_STREQ("$SHARED", pTranslator->Translate("$SHARED"));
}

TEST_F(LocalizeAssetTest, UninitGivesBackTheTableAndLogsItsName)
{
    LocalizeAsset* pTable = LoadFixture("French.strings");
    ASSERT_EQ(2, pTable->GetNumStrings());
    // Only Uninit runs while the output is captured, so the line found below cannot come from the
    // load.
    testing::internal::CaptureStdout();
    pTable->Uninit();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("LocalizeAsset::Unload - French.strings\n")) << out;
    EXPECT_EQ(0, pTable->GetNumStrings());
    EXPECT_EQ(nullptr, pTable->GetString("SHARED"));
    m_Assets.clear();
}
} // namespace
