#pragma once
// Stand-in for the console's system settings: the language comes from VQ_LANGUAGE (a name such as
// "english", "german", "japanese", or the number below; default English), the TV's aspect ratio from
// VQ_ASPECT ("wide", the default, or "standard").
#include "Platform/Console/Types.h"

enum
{
    SC_LANG_JAPANESE = 0,
    SC_LANG_ENGLISH = 1,
    SC_LANG_GERMAN = 2,
    SC_LANG_FRENCH = 3,
    SC_LANG_SPANISH = 4,
    SC_LANG_ITALIAN = 5,
    SC_LANG_DUTCH = 6,
    SC_LANG_SIMP_CHINESE = 7,
    SC_LANG_TRAD_CHINESE = 8,
    SC_LANG_KOREAN = 9,
};

enum
{
    SC_ASPECT_RATIO_4x3 = 0,
    SC_ASPECT_RATIO_16x9 = 1,
};

u8 SCGetLanguage();
u8 SCGetAspectRatio();

// Test control.
/// Overrides VQ_LANGUAGE; a negative value goes back to it.
void SCTestSetLanguage(s32 language);
/// Overrides VQ_ASPECT with an SC_ASPECT_RATIO_ value; a negative value goes back to it.
void SCTestSetAspectRatio(s32 aspectRatio);
