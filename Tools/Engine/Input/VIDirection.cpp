/*
 * Turns stick deflections into directions, converts directions to and from short texts, and
 * searches a direction history for gestures. RecognizePattern splits its pattern with
 * GetNextToken, maps each token with StringToDirection and looks for the matching runs from the
 * oldest item in the time span onward. The text table serves both conversions, so a direction
 * missing from it can be neither parsed nor printed.
 */
#include "Tools/Engine/Input/VIDirection.h"

#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Input/InputClock.h"

#include <cstring>
#include <strings.h>

namespace
{
struct DirectionText
{
    const char* m_pText;
    VIDirection m_Direction;
};

// In the order texts are matched.
const DirectionText s_DirectionTexts[] = {
    {"C", VIDirection_Center},
    {"U", VIDirection_Up},
    {"L", VIDirection_Left},
    {"R", VIDirection_Right},
    {"D", VIDirection_Down},
    {"I", VIDirection_In},
    {"O", VIDirection_Out},
    {"UL", VIDirection_UpLeft},
    {"UR", VIDirection_UpRight},
    {"DL", VIDirection_DownLeft},
    {"DR", VIDirection_DownRight},
    {"IU", VIDirection_InUp},
    {"ID", VIDirection_InDown},
    {"IL", VIDirection_InLeft},
    {"IR", VIDirection_InRight},
    {"OU", VIDirection_OutUp},
    {"OD", VIDirection_OutDown},
    {"OL", VIDirection_OutLeft},
    {"OR", VIDirection_OutRight},
    {"IUL", VIDirection_InUpLeft},
    {"IUR", VIDirection_InUpRight},
    {"IDL", VIDirection_InDownLeft},
    {"IDR", VIDirection_InDownRight},
    {"OUL", VIDirection_OutUpLeft},
    {"OUR", VIDirection_OutUpRight},
    {"ODL", VIDirection_OutDownLeft},
    {"ODR", VIDirection_OutDownRight},
};

VIDirection AddDirection(VIDirection direction, VIDirection bits)
{
    // The OR of two enum values is an integer, hence the cast.
    return static_cast<VIDirection>(direction | bits);
}
} // namespace

VIDirection ConvertAxisToDir(float x, float y)
{
    // The axes are judged separately and their bits combined: (0.5, -0.2) gives Right with Down,
    // while (-0.2, 0.1) stays Center.
    const float m = InputConstants::INPUT_MIN;
    VIDirection direction = VIDirection_Center;
    if (x >= m)
        direction = AddDirection(direction, VIDirection_Right);
    else if (x < -m)
        direction = AddDirection(direction, VIDirection_Left);
    if (y >= m)
        direction = AddDirection(direction, VIDirection_Up);
    else if (y <= -m)
        direction = AddDirection(direction, VIDirection_Down);
    return direction;
}

VIDirection StringToDirection(const char* pText)
{
    if (!pText)
        return VIDirection_Invalid;
    for (const DirectionText& entry : s_DirectionTexts)
    {
        // The whole text must match, letter order included: "ul" is found, "LU" is not, nor is a
        // text with a space in it.
        if (strcasecmp(pText, entry.m_pText) == 0)
            return entry.m_Direction;
    }
    return VIDirection_Invalid;
}

void DirectionToString(VIDirection direction, char* pOut)
{
    const char* pText = nullptr;
    if (direction == VIDirection_Invalid)
        pText = "INV";
    for (const DirectionText& entry : s_DirectionTexts)
    {
        if (entry.m_Direction == direction)
            pText = entry.m_pText;
    }
    // For an unnamed value `pOut` keeps its old content, so a caller that prints it must fill it
    // beforehand.
    if (pText)
        std::memcpy(pOut, pText, std::strlen(pText) + 1);
}

const char* GetNextToken(const char* pSource, char* pToken)
{
    int length = 0;
    while (*pSource && *pSource != ',')
    {
        // The rest of an over-long token is skipped, not written past the buffer.
        if (length < VI_MAX_TOKEN_LENGTH)
            pToken[length++] = *pSource;
        ++pSource;
    }
    // At most 15 characters were stored, so the terminator lands at index 15 at the latest, the
    // last byte of the buffer.
    pToken[length] = '\0';
    // At the end of the source the position stays on the terminator, so the next call yields an
    // empty token, which ends the loop in RecognizePattern.
    return *pSource == ',' ? pSource + 1 : pSource;
}

bool RecognizePattern(const ContainerRingBuffer<VIDirectionRingBufferItem>* pHistory, const char* pPattern,
                      float timeSpan, int exactMatch, int minSamples)
{
    const ContainerRingBuffer<VIDirectionRingBufferItem>& history = *pHistory;
    int size = history.GetSize();
    if (size == 0)
        return false;

    float cutoff = GetInputTimestamp() - timeSpan;
    int start = size;
    // Walks back from the newest item and stops at the first one that is too old, which relies on
    // the items being in time order. If none is recent enough, start equals size and the search
    // below has nothing to examine.
    while (start > 0 && !(history[start - 1].m_Timestamp < cutoff))
        --start;
    // The newest item is never examined.
    const int last = size - 1;

    char token[VI_MAX_TOKEN_LENGTH + 1];
    const char* pRest = GetNextToken(pPattern, token);
    // With the items L, U, R, C in the span, minSamples 1 and the pattern "L,R", L is found at
    // index 0, U is passed over and R is found at index 2. R counts only because C came after it.
    // An empty pattern succeeds once the history holds an item.
    while (token[0] != '\0')
    {
        VIDirection dir = StringToDirection(token);
        VQASSERT(dir != VIDirection_Invalid, "Invalid direction string passed into RecognizePattern() - %s", token);

        int run = 0;
        int index = start;
        // A minSamples of 0 or less is met without examining an item.
        bool satisfied = run >= minSamples;
        for (; !satisfied && index < last; ++index)
        {
            VIDirection item = history[index].m_Value;
            // In the loose mode an UpLeft item matches "U", "L" and "UL"; in the exact mode it
            // matches just "UL".
            bool match = exactMatch ? item == dir : (item & dir) == dir;
            // A differing item restarts the count, since a run has to be consecutive.
            run = match ? run + 1 : 0;
            if (run >= minSamples)
            {
                satisfied = true;
                break;
            }
        }
        if (!satisfied)
            return false;
        // The item that completed this run may start the next one.
        start = index;
        pRest = GetNextToken(pRest, token);
    }
    return true;
}
