/*
 * Measures text and looks up characters with a font that is either read from a fixture by LoadFont
 * or put together from MakeCell cells by BuildABV. The built font gives widths and spaces distinct
 * values, so a term left out of a sum changes the result. Both kinds end up in the fixture's one
 * m_Font, which SetUp leaves empty until a test fills it. Calls that raise an assert are followed,
 * not preceded, by the ExpectAssert that names its message.
 */
#include "Tools/Engine/Render/FontAsset.h"

#include "tests/Engine/Render/FontTestSupport.h"
#include "tests/Engine/Render/RenderTestSupport.h"

namespace
{
class FontAssetTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        ResourceSystem::Instance()->Init();
        Asset::Register();
        FontAsset::Register();
    }
    void TearDown() override
    {
        // The font lets go while the resource system still exists; the member itself is destroyed
        // only after TearDown has returned.
        m_Font.Uninit();
        ResourceSystem::Instance()->Uninit();
        RenderTest::TearDown();
    }

    /// A, B and V with distinct spaces, font spacing 3.
    void BuildABV()
    {
        // The base class Init is named explicitly because no serializer is read here. The name
        // given is the one the missing-character asserts quote.
        m_Font.Resource::Init(ResourceID("Built.font"), "Built.font", false);
        m_Font.SetFontSpacing(3);
        m_Font.SetCell('A', MakeCell('A', 10, 12, 1, 2));
        m_Font.SetCell('B', MakeCell('B', 7, 12, 4, 5));
        m_Font.SetCell('V', MakeCell('V', 9, 12));
        m_Font.UpdateMaximumHeight();
    }

    FontAsset m_Font;
};

TEST_F(FontAssetTest, ARecordKeepsCellsByLowByteAndRefusesKerningPairs)
{
    LoadFont(&m_Font, "FontCells.font", "Cells.font");
    ExpectAssert("this is untested");
    EXPECT_EQ(1, m_Font.GetFontSpacing());
    EXPECT_TRUE(m_Font.IsUnicodeFont());
    // The record's code is 0x141 and its low byte 0x41 is the key, so 'A' finds it while the cell
    // keeps the whole code.
    CharacterCell* pA = m_Font.GetCell(0x41);
    ASSERT_NE(nullptr, pA);
    EXPECT_EQ(0x141, pA->m_AsciiCode);
    EXPECT_EQ(16, pA->m_KerningData.m_Width);
    EXPECT_EQ(1, pA->m_KerningData.m_Before);
    EXPECT_EQ(2, pA->m_KerningData.m_After);
    // The cell's own width is a fraction of the texture, unlike the 16 pixels held in the kerning
    // data.
    EXPECT_FLOAT_EQ(0.25f, pA->GetWidth());
    CharacterCell* pV = m_Font.GetCell('V');
    ASSERT_NE(nullptr, pV);
    EXPECT_EQ(0, pV->m_KerningData.m_NumKernPairs);
    EXPECT_EQ(nullptr, pV->m_KerningData.m_pKernPairs);
    EXPECT_EQ(16.0f, m_Font.GetMaximumHeight());
    EXPECT_EQ(nullptr, m_Font.GetCell('B'));
}

TEST_F(FontAssetTest, UnicodeCellsAreFoundByTheirFullWidthCode)
{
    LoadFont(&m_Font, "FontCells.font", "Cells.font");
    ExpectAssert("this is untested");
    // 0x41 becomes the full-width A, U+FF21, and is looked for with its bytes swapped, as 0x21FF.
    CharacterCell* pWide = m_Font.GetCellUCS2(0x41);
    ASSERT_NE(nullptr, pWide);
    EXPECT_EQ(0x21FF, pWide->m_AsciiCode);
    EXPECT_EQ(pWide, m_Font.GetCellUCS2(0x21FF));
    // A Unicode text (ended by a 16-bit zero) adds the cells' texture widths, nothing else.
    const char text[] = "\xFF\xFE\x00\x41\x00\x41\x00";
    // After the FF FE mark come two 16-bit A's of 0.25 each. The literal's own terminator supplies
    // the second byte of the closing 16-bit zero.
    EXPECT_FLOAT_EQ(0.5f, m_Font.GetWidth(text));

    // A byte outside the printable range asserts and looks for the full-width '!'.
    EXPECT_EQ(nullptr, m_Font.GetCellUCS2(0x20));
    // The two asserts come in order: first the code asked for, then the fallback 0x01FF, which is
    // U+FF01 swapped.
    ExpectAssert("Couldn't find as ASCII character set: code=20");
    ExpectAssert("Couldn't find as UCS2 character set: code=1ff");
}

TEST_F(FontAssetTest, TheFourTypographicFormsAreLookedForByteSwapped)
{
    BuildABV();
    // 0x22 goes to U+201D, 0x27 to U+2019, 0x60 to U+2018 and 0x5C to U+FFE5. 0x21 and 0x7E are
    // the ends of the ordinary range, U+FF01 and U+FF5E.
    const struct
    {
        unsigned int ascii;
        int stored;
    } cases[] = {{0x21, 0x01FF}, {0x22, 0x1D20}, {0x27, 0x1920}, {0x5C, 0xE5FF}, {0x60, 0x1820}, {0x7E, 0x5EFF}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ascii);
        // The slot is the low byte, so 0x1D20, 0x1920 and 0x1820 all land in 0x20 and the others
        // in 0xFF. Each cell is therefore looked up before the next one replaces it.
        m_Font.SetCell(static_cast<unsigned char>(c.stored), MakeCell(c.stored, 4, 4));
        CharacterCell* pCell = m_Font.GetCellUCS2(c.ascii);
        ASSERT_NE(nullptr, pCell);
        EXPECT_EQ(c.stored, pCell->m_AsciiCode);
    }
}

TEST_F(FontAssetTest, WidthAddsSpacesBetweenCharactersOnly)
{
    BuildABV();
    EXPECT_EQ(0.0f, m_Font.GetWidth(""));
    // A's after space of 2 is left out, since no character follows.
    EXPECT_EQ(10.0f, m_Font.GetWidth("A"));
    // A's width + A's after + spacing + B's before + B's width.
    EXPECT_EQ(10.0f + 2.0f + 3.0f + 4.0f + 7.0f, m_Font.GetWidth("AB"));
    int length = 0;
    EXPECT_EQ(m_Font.GetWidth("AB"), m_Font.CalculateNextLineWidth("AB\nAVAV", &length));
    // The length counts the characters before the line feed, not the line feed itself.
    EXPECT_EQ(2, length);
    // Only the first line is measured, even when a later one is wider.
    EXPECT_EQ(m_Font.GetWidth("AB"), m_Font.CalculateWidthOfNewlinedString("AB\nAVAV"));
    EXPECT_EQ(0.0f, m_Font.CalculateWidthOfNewlinedString("\nAVAV"));
}

TEST_F(FontAssetTest, KerningPairsAddTheirAdvanceUpToTheFirstLargerSecond)
{
    BuildABV();
    KerningData* pA = m_Font.GetCell('A')->GetKerningData();
    // The seconds must rise, because the search stops at the first larger one; 'V' is reached only
    // past 'B' and 'C'.
    pA->m_pKernPairs = new KernPair[3]{{'B', -3}, {'C', 7}, {'V', -5}};
    pA->m_NumKernPairs = 3;
    float width, height, advance, left, right, top, bottom;
    m_Font.GetKerningDataEx('A', 'B', &width, &height, &advance, &left, &right, &top, &bottom);
    EXPECT_EQ(2.0f + 3.0f + 4.0f - 3.0f, advance);
    EXPECT_EQ(10.0f, width);
    EXPECT_EQ(12.0f, height);
    // MakeCell takes the box from the code's low four bits: 'A' is 0x41, so it spans 1/16 to 2/16.
    EXPECT_FLOAT_EQ(1.0f / 16.0f, left);
    EXPECT_FLOAT_EQ(2.0f / 16.0f, right);
    // Both routes agree: 10 + 6 + 7 = 23, with the pair's -3 inside the advance.
    EXPECT_EQ(m_Font.GetWidth("AB"), 10.0f + advance + 7.0f);
    m_Font.GetKerningDataEx('A', 'V', &width, &height, &advance, &left, &right, &top, &bottom);
    EXPECT_EQ(2.0f + 3.0f - 5.0f, advance);
    // The end of the text: no advance.
    m_Font.GetKerningDataEx('A', 0, &width, &height, &advance, &left, &right, &top, &bottom);
    EXPECT_EQ(0.0f, advance);
    EXPECT_EQ(10.0f, width);
}

TEST_F(FontAssetTest, MissingCharactersAssertAndContributeNothing)
{
    BuildABV();
    // C is missing both as the next character and as the character itself.
    EXPECT_EQ(10.0f, m_Font.GetWidth("AC"));
    // C is looked up twice in "AC", so the same message is expected twice, and A adds neither its
    // after space nor the spacing.
    ExpectAssert("Font 'Built.font' missing requested character 67.");
    ExpectAssert("Font 'Built.font' missing requested character 67.");
    EXPECT_EQ(7.0f, m_Font.GetWidth("CB"));
    ExpectAssert("Font 'Built.font' missing requested character 67.");
    // Starting from 1 makes an output that was not written show up in the sum below.
    float width = 1, height = 1, advance = 1, left = 1, right = 1, top = 1, bottom = 1;
    m_Font.GetKerningDataEx('A', 'C', &width, &height, &advance, &left, &right, &top, &bottom);
    ExpectAssert("GetKerningDataEx() - Font Built.font missing requested character 'C', ASCII Value = 67");
    EXPECT_EQ(0.0f, width + height + advance + left + right + top + bottom);
    m_Font.GetKerningData('C', &width, &height, &left, &right, &top, &bottom);
    ExpectAssert("GetKerningData() - Font Built.font missing requested character 'C'");
}

TEST_F(FontAssetTest, ZeroHeightCellsGiveNoMaximumHeight)
{
    m_Font.Resource::Init(ResourceID("Flat.font"), "Flat.font", false);
    m_Font.SetCell('A', MakeCell('A', 3, 0));
    m_Font.UpdateMaximumHeight();
    EXPECT_EQ(0.0f, m_Font.GetMaximumHeight());
}

TEST_F(FontAssetTest, TheFontToolComputesCellsFromTheGlyphs)
{
    LoadFont(&m_Font, "Test.font", "Test.font");
    EXPECT_FALSE(m_Font.IsUnicodeFont());
    EXPECT_EQ(2, m_Font.GetFontSpacing());
    EXPECT_EQ(12.0f, m_Font.GetMaximumHeight());
    // 16 cells of 10 pixels a row: A, B, i, space, then the line feed and carriage return it adds.
    const struct
    {
        unsigned char code;
        int width;
        float left;
    } cases[] = {{'A', 10, 0.0f}, {'B', 10, 10.0f}, {'i', 1, 24.0f}, {' ', 4, 30.0f}, {'\n', 0, 40.0f}, {'\r', 0, 50.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        CharacterCell* pCell = m_Font.GetCell(c.code);
        ASSERT_NE(nullptr, pCell);
        EXPECT_EQ(c.width, pCell->m_KerningData.m_Width);
        EXPECT_EQ(12, pCell->m_KerningData.m_Height);
        EXPECT_EQ(0, pCell->m_KerningData.m_Before);
        EXPECT_EQ(0, pCell->m_KerningData.m_After);
        // Cells are 10 pixels apart in a 160-pixel row. The third starts at 20, but 'i' is trimmed
        // to its ink, pixels 24 to 25.
        EXPECT_FLOAT_EQ(c.left / 160.0f, pCell->m_Left);
        EXPECT_FLOAT_EQ((c.left + static_cast<float>(c.width)) / 160.0f, pCell->m_Right);
        EXPECT_FLOAT_EQ(0.0f, pCell->m_Top);
        EXPECT_FLOAT_EQ(1.0f, pCell->m_Bottom);
    }
    EXPECT_EQ(nullptr, m_Font.GetCell('C'));
    // 10 + 2 + 10: the spaces before and after are zero, leaving only the font spacing.
    EXPECT_EQ(22.0f, m_Font.GetWidth("AB"));
}
} // namespace
