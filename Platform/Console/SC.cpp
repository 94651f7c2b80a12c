/*
 * Answers language and aspect-ratio queries from a test override when one is set, and otherwise
 * from the host settings, looked up again on each call. The overrides are atomics, so a test may
 * change them while another thread asks.
 */
#include "Platform/Console/SC.h"

#include "Platform/Console/HostSettings.h"

#include <atomic>
#include <cstdlib>
#include <strings.h>

namespace
{
// Negative means no override; 0 cannot serve for that because it is a real code in both enums.
std::atomic<s32> s_TestLanguage{-1};
std::atomic<s32> s_TestAspectRatio{-1};

struct LanguageName
{
    const char* m_pName;
    u8 m_Language;
};

const LanguageName s_Names[] = {
    {"japanese", SC_LANG_JAPANESE},
    {"english", SC_LANG_ENGLISH},
    {"german", SC_LANG_GERMAN},
    {"french", SC_LANG_FRENCH},
    {"spanish", SC_LANG_SPANISH},
    {"italian", SC_LANG_ITALIAN},
    {"dutch", SC_LANG_DUTCH},
    {"chinese", SC_LANG_SIMP_CHINESE},
    {"simplified-chinese", SC_LANG_SIMP_CHINESE},
    {"traditional-chinese", SC_LANG_TRAD_CHINESE},
    {"korean", SC_LANG_KOREAN},
};
} // namespace

u8 SCGetLanguage()
{
    s32 test = s_TestLanguage.load();
    if (test >= 0)
        return static_cast<u8>(test);
    const char* value = VQHostSetting("VQ_LANGUAGE", "english");
    for (const LanguageName& name : s_Names)
    {
        if (strcasecmp(value, name.m_pName) == 0)
            return name.m_Language;
    }
    char* end = nullptr;
    // The whole text must be a number: "7" gives 7, while "7x" stops at the x and falls back to
    // English. Values up to 255 pass without a check against the SC_LANG_ codes.
    unsigned long number = std::strtoul(value, &end, 10);
    if (end && *end == 0 && number <= 255)
        return static_cast<u8>(number);
    return SC_LANG_ENGLISH;
}

void SCTestSetLanguage(s32 language)
{
    s_TestLanguage.store(language);
}

u8 SCGetAspectRatio()
{
    s32 test = s_TestAspectRatio.load();
    if (test >= 0)
        return static_cast<u8>(test);
    const char* value = VQHostSetting("VQ_ASPECT", "wide");
    return strcasecmp(value, "standard") == 0 ? SC_ASPECT_RATIO_4x3 : SC_ASPECT_RATIO_16x9;
}

void SCTestSetAspectRatio(s32 aspectRatio)
{
    s_TestAspectRatio.store(aspectRatio);
}
