/*
 * Checks that language and aspect ratio follow environment variables, read anew on each call, and
 * that a value set through the test calls overrides them until -1 removes it.
 */
#include "Platform/Console/SC.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
TEST(SCTest, LanguageComesFromTheHostSetting)
{
    struct Case
    {
        const char* value;
        u8 language;
    };
    // Names match in either case and a plain number is taken as a language code. Empty or unknown
    // text falls back to English, as does 4x, where letters follow the digit.
    const Case cases[] = {
        {"", SC_LANG_ENGLISH},      {"english", SC_LANG_ENGLISH}, {"German", SC_LANG_GERMAN},
        {"FRENCH", SC_LANG_FRENCH}, {"dutch", SC_LANG_DUTCH},     {"japanese", SC_LANG_JAPANESE},
        {"korean", SC_LANG_KOREAN}, {"5", SC_LANG_ITALIAN},       {"klingon", SC_LANG_ENGLISH},
        {"4x", SC_LANG_ENGLISH},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        setenv("VQ_LANGUAGE", c.value, 1);
        EXPECT_EQ(SCGetLanguage(), c.language);
    }
    // The variable still holds 4x, which means English, so Spanish can come only from the
    // override.
    SCTestSetLanguage(SC_LANG_SPANISH);
    EXPECT_EQ(SCGetLanguage(), SC_LANG_SPANISH);
    SCTestSetLanguage(-1);
    unsetenv("VQ_LANGUAGE");
    EXPECT_EQ(SCGetLanguage(), SC_LANG_ENGLISH);
}

TEST(SCTest, AspectRatioIsWideUnlessSetToStandard)
{
    const struct
    {
        const char* value;
        u8 aspect;
    } cases[] = {{"", SC_ASPECT_RATIO_16x9}, {"wide", SC_ASPECT_RATIO_16x9}, {"Standard", SC_ASPECT_RATIO_4x3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        setenv("VQ_ASPECT", c.value, 1);
        EXPECT_EQ(SCGetAspectRatio(), c.aspect);
    }
    // The variable still says Standard here, so a wide result proves that the override wins.
    SCTestSetAspectRatio(SC_ASPECT_RATIO_16x9);
    EXPECT_EQ(SCGetAspectRatio(), SC_ASPECT_RATIO_16x9);
    SCTestSetAspectRatio(-1);
    unsetenv("VQ_ASPECT");
}
} // namespace
