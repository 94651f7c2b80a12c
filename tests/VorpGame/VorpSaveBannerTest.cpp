// The save banner built from the two pictures on a throw-away disc and written through the save
// manager: its header bytes, both pictures in place, the title by language, and missing pictures.
#include "VorpGame/VorpSaveBanner.h"

#include "Platform/Console/SC.h"
#include "Platform/Console/TPL.h"
#include "Tools/Engine/Data/SaveManager.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/TempDisc.h"
#include "tests/Support/TempNand.h"
#include "tests/Support/TestHeaps.h"

#include <cstring>
#include <vector>

namespace
{
// The product wraps to a byte, and without the shift term the pattern would repeat after 256
// bytes, since 256 * 13 is a multiple of 256. With it, byte 0 is the seed and byte 256 is the seed
// plus 2. Different seeds give different pictures, so a picture put in the wrong place is noticed.
std::vector<u8> Pixels(u32 width, u32 height, u8 seed)
{
    std::vector<u8> rgba(width * height * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<u8>(i * 13 + seed + (i >> 7));
    return rgba;
}

// Fixture that makes both palette files in memory and leaves it to the test which of them reach
// the disc, so a missing picture is just one that was not added.
class VorpSaveBannerTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        UseTestHeaps(nullptr, 0);
        SaveManager::Instance().Init();
        std::vector<u8> picture = Pixels(192, 64, 1);
        const TPLImage banner = {picture.data(), 192, 64};
        m_Banner = TPLMake(GX_TF_RGB5A3, &banner, 1);
        // The TPLImage entries only point at pixel data, so these buffers have to stay alive until
        // TPLMake has built the icon palette.
        std::vector<std::vector<u8>> icons;
        std::vector<TPLImage> images;
        // Seeds 10 to 17 make the eight icons differ, so a swapped pair fails the comparison.
        for (u8 i = 0; i < 8; ++i)
            icons.push_back(Pixels(48, 48, static_cast<u8>(10 + i)));
        for (const std::vector<u8>& icon : icons)
            images.push_back({icon.data(), 48, 48});
        m_Icons = TPLMake(GX_TF_RGB5A3, images.data(), 8);
    }
    void TearDown() override
    {
        SCTestSetLanguage(-1);
        AssertCaptureTest::TearDown();
    }
    void AddPictures(bool banner, bool icons)
    {
        if (banner)
            m_Disc.AddFile("qnbanner.tpl", std::vector<unsigned char>(m_Banner.begin(), m_Banner.end()));
        if (icons)
            m_Disc.AddFile("qnicon.tpl", std::vector<unsigned char>(m_Icons.begin(), m_Icons.end()));
    }
    // Call this after the disc files and the language are set. The size is 0xA0 header bytes,
    // 0x6000 for the banner picture and 8 * 0x1200 for the icons: 0xF0A0, or 61600. The checks are
    // EXPECT because googletest's ASSERT macros cannot be used in a function that returns a value.
    std::vector<char> Write()
    {
        VorpSaveBanner banner;
        EXPECT_EQ(0xF0A0u, banner.GetBufferSize());
        EXPECT_EQ(1, SaveManager::Instance().Save("banner.bin", &banner));
        return TempNand::ReadHost(m_Nand.HomeFile("banner.bin"));
    }
    /// Texel bytes of image `id` of a palette file made here.
    static std::vector<char> Image(const std::vector<u8>& file, u32 id)
    {
        // TPLBind takes a writable palette, so binding a copy leaves the fixture's file bytes as
        // they were for the next call.
        std::vector<u8> copy = file;
        TPLPalette* pal = reinterpret_cast<TPLPalette*>(copy.data());
        EXPECT_TRUE(TPLBind(pal));
        u32 size = 0;
        const char* data = static_cast<const char*>(TPLGetImageData(pal, id, &size));
        return std::vector<char>(data, data + size);
    }

    TempNand m_Nand;
    TempDisc m_Disc;
    std::vector<u8> m_Banner, m_Icons;
};
} // namespace

TEST_F(VorpSaveBannerTest, TheBannerMatchesItsGoldenHeaderWithBothPicturesInPlace)
{
    AddPictures(true, true);
    SCTestSetLanguage(SC_LANG_ENGLISH);
    const std::vector<char> file = Write();
    // Stops the test here if the size is wrong, because the iterator ranges below reach up to the
    // last byte.
    ASSERT_EQ(61600u, file.size());
    // "WIBN", flags 0, speed 1 for each of the 8 icons, then the title and the comment in UTF-16BE.
    unsigned char golden[0xA0] = {'W', 'I', 'B', 'N', 0, 0, 0, 0, 0x55, 0x55};
    const char* title = "Quandrel";
    const char* comment = "Brellum";
    // Only the low byte of a UTF-16BE unit is written; the high byte keeps the zero from the
    // initializer. 'Q' lands at 0x21 and 'u' at 0x23.
    for (size_t i = 0; i < std::strlen(title); ++i)
        golden[0x20 + i * 2 + 1] = static_cast<unsigned char>(title[i]);
    for (size_t i = 0; i < std::strlen(comment); ++i)
        golden[0x60 + i * 2 + 1] = static_cast<unsigned char>(comment[i]);
    EXPECT_EQ(0, std::memcmp(golden, file.data(), sizeof(golden)));
    const std::vector<char> picture = Image(m_Banner, 0);
    // RGB5A3 takes two bytes a texel: 192 * 64 * 2 is 0x6000, and an icon's 48 * 48 * 2 is 0x1200.
    ASSERT_EQ(0x6000u, picture.size());
    EXPECT_EQ(picture, std::vector<char>(file.begin() + 0xA0, file.begin() + 0x60A0));
    for (u32 i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        const std::vector<char> icon = Image(m_Icons, i);
        ASSERT_EQ(0x1200u, icon.size());
        // Icons follow the banner picture without gaps. Icon 7 starts at 0xDEA0 and ends at
        // 0xF0A0, the end of the file.
        const size_t at = 0x60A0 + i * 0x1200;
        EXPECT_EQ(icon, std::vector<char>(file.begin() + at, file.begin() + at + 0x1200));
    }
}

TEST_F(VorpSaveBannerTest, EveryLanguageGetsATitleAndJapaneseTheEnglishOne)
{
    AddPictures(true, true);
    SCTestSetLanguage(SC_LANG_ENGLISH);
    const std::vector<char> english = Write();
    for (s32 language = SC_LANG_JAPANESE; language <= SC_LANG_KOREAN; ++language)
    {
        SCOPED_TRACE(language);
        EXPECT_STREQ("Quandrel", VorpSaveBanner::GetTitle(static_cast<u8>(language)));
    }
    SCTestSetLanguage(SC_LANG_JAPANESE);
    const std::vector<char> japanese = Write();
    // The title field, 0x20 up to 0x60, is compared first so that a wrong title shows up
    // separately from any other difference in the file.
    EXPECT_EQ(std::vector<char>(english.begin() + 0x20, english.begin() + 0x60),
              std::vector<char>(japanese.begin() + 0x20, japanese.begin() + 0x60));
    EXPECT_EQ(english, japanese);
}

TEST_F(VorpSaveBannerTest, AMissingOrShortPictureAssertsAndTheBannerIsStillWritten)
{
    // A banner picture of half the size, and no icons at all.
    std::vector<u8> half = Pixels(96, 64, 2);
    const TPLImage image = {half.data(), 96, 64};
    std::vector<u8> small = TPLMake(GX_TF_RGB5A3, &image, 1);
    m_Disc.AddFile("qnbanner.tpl", std::vector<unsigned char>(small.begin(), small.end()));
    const std::vector<char> file = Write();
    ExpectAssert("image 0 of /qnbanner.tpl holds 12288 of the 24576 bytes");
    for (int i = 0; i < 8; ++i)
        ExpectAssert("of /qnicon.tpl holds 0 of the 4608 bytes");
    ASSERT_EQ(61600u, file.size());
    EXPECT_EQ(0, std::memcmp("WIBN", file.data(), 4));
    // All 0xF000 picture bytes must be zero, so the half-size picture is left out entirely and not
    // copied in part.
    EXPECT_EQ(std::vector<char>(0xF0A0 - 0xA0, 0), std::vector<char>(file.begin() + 0xA0, file.end()));
}
