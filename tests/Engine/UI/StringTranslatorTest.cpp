/*
 * Checks how StringTranslator turns a text into UTF-8, with no UI kit started. A text that begins
 * with a dollar sign is looked up in the bound tables in the order of binding; the entry found has
 * its two-byte units narrowed and encoded, and its bracketed registry paths filled in. The result
 * lives in a buffer owned by the translator, which grows and does not shrink, so the sizes
 * expected in a test depend on the calls before them. The last tests call the static and
 * conversion steps directly to pin down how they cut at the end of a buffer.
 */
#include "Tools/Engine/UI/StringTranslator.h"

#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "tests/Engine/UI/UITestSupport.h"

#include <cstring>

namespace
{
// Shown in place of an untranslated text while DebugLocalizedText is on. It has 24 characters, so
// it appears whole only once the result buffer has 25 bytes.
const char kMarker[] = "$$ NEEDS LOCALIZATION $$";

/// A translator of its own (both buffers empty, no tables) over the fixture tables, with the
/// registry values the texts name; `DebugLocalizedText` is off again at the end.
class StringTranslatorTest : public LocalizeTest
{
protected:
    void TearDown() override
    {
        m_DebugLocalizedText = false;
        LocalizeTest::TearDown();
    }

    /// English first, then French.
    void BindEnglishAndFrench()
    {
        m_Translator.AddLocalizeAsset(LoadFixture("English.strings"));
        m_Translator.AddLocalizeAsset(LoadFixture("French.strings"));
    }

    // Starts with no buffer for every test, which is what makes exact buffer sizes such as 6 or
    // 601 predictable.
    StringTranslator m_Translator;
    RegistryBool m_DebugLocalizedText{"Scaleform\\SWF", "DebugLocalizedText", false};
    RegistryString m_Short{"Test\\UI", "Short", "Vorp"};
    // 37 characters against the 12 of its path Test\UI\Long, so the value cannot take the path's
    // place.
    RegistryString m_Long{"Test\\UI", "Long", "a value longer than its registry path"};
    RegistryString m_A{"Test\\UI", "A", "1"};
    RegistryString m_B{"Test\\UI", "B", "2"};
    // An integer entry: its path exists, but reading it as a string fails.
    RegistryInt m_Number{"Test\\UI", "Number", 7};
};

TEST_F(StringTranslatorTest, KeysAfterADollarBecomeTheFirstBoundTablesTextInUtf8)
{
    BindEnglishAndFrench();
    struct Case
    {
        const char* m_pText;
        const char* m_pExpected;
    };
    // SHARED is in both tables and the one bound first answers. A key that occurs twice in a table
    // gives its last text, keys are case-sensitive, and a text without the dollar sign, or with
    // nothing after it, comes back as it is.
    const Case cases[] = {
        {"$HELLO", "H\xC3\xA9llo"},
        {"$AB", "Caf\xC3\xA9"},
        {"$SHARED", "from English"},
        {"$ONLYFRENCH", "\xC3\x87"
                        "a va"},
        {"$REPEAT", "second"},
        {"$LINES", "one\ntwo"},
        {"$NAME", "Hi Vorp!"},
        {"$MISSING", "$MISSING"},
        {"$hello", "$hello"},
        {"HELLO", "HELLO"},
        {"$", "$"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pText);
        EXPECT_STREQ(c.m_pExpected, m_Translator.Translate(c.m_pText));
    }
    EXPECT_STREQ("", m_Translator.Translate(nullptr));
    // The previous result handed back is a text like any other.
    EXPECT_STREQ("H\xC3\xA9llo", m_Translator.Translate(m_Translator.Translate("$HELLO")));
}

TEST_F(StringTranslatorTest, TheEarlierBoundTableWinsAlsoAfterATableBoundBeforeBothIsUnbound)
{
    LocalizeAsset* pBase = LoadFixture("Base.strings");
    m_Translator.AddLocalizeAsset(pBase);
    BindEnglishAndFrench();
    // The Base table does not hold SHARED, so the search moves on to English, the next in order.
    EXPECT_STREQ("from English", m_Translator.Translate("$SHARED"));
    EXPECT_STREQ("from Base", m_Translator.Translate("$BASE"));
    // Unbinding the first table must not move the last one ahead of the others.
    m_Translator.RemoveLocalizeAsset(pBase);
    EXPECT_EQ(2, m_Translator.GetNumLocalizeAssets());
    EXPECT_STREQ("from English", m_Translator.Translate("$SHARED"));
    EXPECT_STREQ("$BASE", m_Translator.Translate("$BASE"));
    // A table that is not bound changes nothing.
    m_Translator.RemoveLocalizeAsset(pBase);
    EXPECT_EQ(2, m_Translator.GetNumLocalizeAssets());
}

TEST_F(StringTranslatorTest, TheMarkerIsCutToTheResultBufferWhichOnlyGrows)
{
    m_DebugLocalizedText = true;
    // The first translation's buffer holds "Hello" and its terminator: the marker's first five characters.
    EXPECT_STREQ("$$ NE", m_Translator.Translate("Hello"));
    EXPECT_EQ(6, m_Translator.GetMaxStringLength());
    // This text needs just 4 bytes, but the buffer stays at 6, so the marker is cut at the same
    // place as before.
    EXPECT_STREQ("$$ NE", m_Translator.Translate("$UN"));
    EXPECT_EQ(6, m_Translator.GetMaxStringLength());
    const std::string longKey = "$A_KEY_NO_TABLE_HOLDS_AT_ALL_" + std::string(20, 'X');
    EXPECT_STREQ(kMarker, m_Translator.Translate(longKey.c_str()));
    const int grown = m_Translator.GetMaxStringLength();
    // 49 characters and the terminator make 50 bytes, more than the 25 the marker needs.
    EXPECT_EQ(static_cast<int>(longKey.size()) + 1, grown);
    // The buffer keeps its size, so a short text now shows the whole marker.
    EXPECT_STREQ(kMarker, m_Translator.Translate("Hi"));
    EXPECT_EQ(grown, m_Translator.GetMaxStringLength());

    BindEnglishAndFrench();
    // A key that a table holds shows its text even with the switch on; only untranslated texts
    // give way to the marker.
    EXPECT_STREQ("H\xC3\xA9llo", m_Translator.Translate("$HELLO"));
    m_DebugLocalizedText = false;
    EXPECT_STREQ("Hello", m_Translator.Translate("Hello"));
}

TEST_F(StringTranslatorTest, ATableTextGrowsTheBufferForTwoBytesAUnit)
{
    // 300 characters above 0x7F: each becomes two bytes, 600 in all.
    const std::vector<unsigned int> accents(300, 0xE9);
    m_Translator.AddLocalizeAsset(
        Load(Record(Entry("ACCENTS", accents) + Entry("S", std::vector<unsigned int>(10, 'o'))), "Wide.strings"));
    std::string expected;
    for (int i = 0; i < 300; ++i)
        expected += "\xC3\xA9";
    EXPECT_EQ(expected, m_Translator.Translate("$ACCENTS"));
    // 300 units at two bytes each plus the terminator. The usual margin, 300 + 64 = 364, would
    // have cut the text.
    EXPECT_EQ(601, m_Translator.GetMaxStringLength());
    // Short texts keep the margin of 64 over their units.
    StringTranslator fresh;
    fresh.AddLocalizeAsset(m_Assets.back().get());
    EXPECT_EQ(std::string(10, 'o'), fresh.Translate("$S"));
    // Two bytes for each of the 10 units and a terminator would need 21, so the margin of 64
    // decides and gives 74.
    EXPECT_EQ(10 + 64, fresh.GetMaxStringLength());
}

TEST_F(StringTranslatorTest, AUnitAbove255AssertsAndKeepsItsLowByte)
{
    BindEnglishAndFrench();
    // Narrowing keeps the low eight bits, as 0x141 becomes 0x41, the letter A. The assert reports
    // the loss, but a text is still returned.
    EXPECT_STREQ("AA", m_Translator.Translate("$WIDE"));
    ExpectAssert("Can't translate wide character to character.  Overflow.");
}

TEST_F(StringTranslatorTest, ATooLongTextAssertsAndItsKeyIsCut)
{
    const std::string key(600, 'K');
    // The table's key has 511 characters, the length to which the 600 of the requested key are
    // cut. The lookup can therefore succeed only with the cut key.
    m_Translator.AddLocalizeAsset(Load(Record(Entry(std::string(511, 'K'), {'c', 'u', 't'})), "Long.strings"));
    EXPECT_STREQ("cut", m_Translator.Translate(("$" + key).c_str()));
    ExpectAssert("String to translate is too long: $KKK");
}

TEST_F(StringTranslatorTest, BracketedRegistryPathsAreFilledLeftToRightUntilOneCannotBe)
{
    struct Case
    {
        const char* m_pText;
        const char* m_pExpected;
        // Part of the expected assert's text, or null when the case must not assert.
        const char* m_pAssert;
    };
    // 11 characters of path and 520 dots make 531. The first path could be filled, but the length
    // is checked before anything is replaced, so the text stays whole.
    const std::string tooLong = "<Test\\UI\\A>" + std::string(520, '.');
    // Filling stops at the first path that fails: after Missing, the path of B stays in brackets
    // although B has a value. Paths filled before that point keep their values. A closing bracket
    // ahead of an opening one does not make a pair.
    const Case cases[] = {
        {"Hi <Test\\UI\\Short>!", "Hi Vorp!", nullptr},
        {"<Test\\UI\\A>, <Test\\UI\\B> and <Test\\UI\\A>", "1, 2 and 1", nullptr},
        {"<Test\\UI\\A> <Test\\UI\\Missing> <Test\\UI\\B>", "1 <Test\\UI\\Missing> <Test\\UI\\B>", nullptr},
        {"Hi <Test\\UI\\Long>!", "Hi <Test\\UI\\Long>!",
         "ERROR: Attempting to replace a 12 length registry key with a 37 length string!"},
        {"<Test\\UI\\Number>", "<Test\\UI\\Number>", "as DataType"},
        {"<NoBackslash>", "<NoBackslash>", nullptr},
        {"<>", "<>", nullptr},
        {"a < b", "a < b", nullptr},
        {"a > b < c", "a > b < c", nullptr},
        {"plain", "plain", nullptr},
        {tooLong.c_str(), tooLong.c_str(), "ERROR: Attempting to replace variables in a string of length 531"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pText);
        // The replacement works in place, so each case gets a writable copy. With 600 bytes even
        // the 531-character text fits, and the zeroed last byte keeps the copy terminated.
        char text[600] = {};
        std::strncpy(text, c.m_pText, sizeof(text) - 1);
        StringTranslator::FindAndReplaceVariables(text, sizeof(text));
        EXPECT_STREQ(c.m_pExpected, text);
        if (c.m_pAssert)
            ExpectAssert(c.m_pAssert);
        // Runs for every case, so an assert beyond the expected one fails the test too.
        ExpectNoAssert();
    }
    // Through a table, with the value's own characters converted first.
    BindEnglishAndFrench();
    EXPECT_STREQ("1, 2 and 1", m_Translator.Translate("$MANY"));
    EXPECT_STREQ("Hi <Test\\UI\\Long>!", m_Translator.Translate("$LONGVALUE"));
    ExpectAssert("ERROR: Attempting to replace a 12 length registry key");
}

/// Bytes past `outSize` keep this value: the conversions never write there.
const char kGuard = '\x7E';

TEST_F(StringTranslatorTest, Latin1ToUtf8EndsAtTheLastWholeCharacterInsideOutSize)
{
    struct Case
    {
        const char* m_pText;
        int m_OutSize;
        const char* m_pExpected;
        /// Each cut asserts, and so does a text longer than `outSize` before it.
        int m_Asserts;
    };
    // A byte from 0x80 up becomes two, so "ab\xE9" needs 2 + 2 + 1 = 5 bytes and fits exactly in
    // 5. With 4, half a character is not written. "abcdef" asserts twice for one call, first for
    // its length and then for the cut.
    const Case cases[] = {
        {"abc", 16, "abc", 0},
        {"\xE9", 16, "\xC3\xA9", 0},
        {"\x7F\x80\xFF", 16, "\x7F\xC2\x80\xC3\xBF", 0},
        {"ab\xE9", 5, "ab\xC3\xA9", 0},
        // The two bytes of 'é' and the terminator do not fit: the text ends before it.
        {"ab\xE9", 4, "ab", 1},
        {"abcd", 4, "abc", 1},
        {"abcdef", 4, "abc", 2},
        {"", 1, "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pText);
        char out[32];
        std::memset(out, kGuard, sizeof(out));
        const int written = StringTranslator::ConvertCStoMBCS(out, c.m_pText, c.m_OutSize);
        EXPECT_STREQ(c.m_pExpected, out);
        // The return value counts the bytes written without the terminator, so a cut text reports
        // its shortened length.
        EXPECT_EQ(static_cast<int>(std::strlen(c.m_pExpected)), written);
        for (size_t i = static_cast<size_t>(c.m_OutSize); i < sizeof(out); ++i)
            EXPECT_EQ(kGuard, out[i]) << "byte " << i;
        // The text can name 4 for all cases because each one that asserts has an outSize of 4.
        for (int i = 0; i < c.m_Asserts; ++i)
            ExpectAssert("String to convert is longer than 4 characters");
        ExpectNoAssert();
    }
    char untouched = kGuard;
    // With no room at all not even a terminator is written, so the caller's buffer is not a valid
    // string afterwards.
    EXPECT_EQ(0, StringTranslator::ConvertCStoMBCS(&untouched, "abc", 0));
    EXPECT_EQ(kGuard, untouched);
}

TEST_F(StringTranslatorTest, Utf16ToUtf8KeepsToOutSizeAlsoWhenTheUnitsFillIt)
{
    struct Case
    {
        const char* m_pName;
        std::vector<unsigned int> m_Units;
        int m_OutSize;
        const char* m_pExpected;
        // Parts of the assert texts in the order the steps raise them: first narrowing the units
        // to bytes, then encoding those bytes as UTF-8.
        std::vector<const char*> m_Asserts;
    };
    // Four units in 4 bytes leave no place for the terminator, so both steps assert and "abc"
    // remains. In the 3-byte case 'a', the two bytes of 0xE9 and the terminator would need 4, so
    // the text ends after 'a'.
    const Case cases[] = {
        {"fits", {'a', 'b', 'c'}, 4, "abc", {}},
        {"as many units as bytes",
         {'a', 'b', 'c', 'd'},
         4,
         "abc",
         {"Character String not large enough", "String to convert is longer than 4 characters"}},
        {"two bytes that do not fit", {'a', 0xE9}, 3, "a", {"String to convert is longer than 3 characters"}},
        {"low byte kept", {0x141, 'b'}, 8, "Ab", {"Overflow."}},
        {"empty", {}, 1, "", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        // Past the key's zero byte: the units start two bytes into the entry.
        const std::string entry = Entry("K", c.m_Units);
        char out[32];
        std::memset(out, kGuard, sizeof(out));
        // Counts units up to the zero unit, not bytes; the empty entry gives 0, as does a null
        // pointer below.
        EXPECT_EQ(static_cast<int>(c.m_Units.size()), StringTranslator::GetWCSLen(entry.data() + 2));
        m_Translator.ConvertWCStoCS(out, entry.data() + 2, c.m_OutSize);
        EXPECT_STREQ(c.m_pExpected, out);
        for (size_t i = static_cast<size_t>(c.m_OutSize); i < sizeof(out); ++i)
            EXPECT_EQ(kGuard, out[i]) << "byte " << i;
        for (const char* pAssert : c.m_Asserts)
            ExpectAssert(pAssert);
        ExpectNoAssert();
    }
    EXPECT_EQ(0, StringTranslator::GetWCSLen(nullptr));
}
} // namespace
