#pragma once
// Engine calls of the game's classes that are not one plain member call.
#include "VorpGame/ChallengeEntity.h"

namespace LuaBindingGameAdapters
{
/// The challenge letter as a text of that one character, valid until the next call: the wrapper
/// pushes a copy at once.
inline const char* ChallengeLetter(const ChallengeEntity* pChallenge)
{
    static char s_Letter[2];
    s_Letter[0] = pChallenge->GetCurrentChallengeLetter();
    s_Letter[1] = '\0';
    return s_Letter;
}
} // namespace LuaBindingGameAdapters
