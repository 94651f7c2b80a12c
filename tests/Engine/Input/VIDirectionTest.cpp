/*
 * Drives the direction helpers and the pattern recogniser with hand-made input. Stick deflections
 * become direction bits, texts are turned into those bits and back, and a comma-separated pattern
 * is split into tokens and matched against a ring buffer. The matching tests fill that buffer
 * through Record, which stamps items from the test clock, so a test that needs older items moves
 * the clock between two Record calls.
 */
#include "Tools/Engine/Input/VIDirection.h"
#include "tests/Engine/Input/InputTestSupport.h"

#include <cstring>
#include <string>

namespace
{
class VIDirectionTest : public InputTest
{
protected:
    VIDirectionTest() : m_History(16) {}

    /// Direction items, oldest first, stamped at the clock.
    void Record(std::initializer_list<VIDirection> directions)
    {
        for (VIDirection direction : directions)
        {
            VIDirectionRingBufferItem item;
            item.m_Value = direction;
            item.m_Timestamp = GetInputTimestamp();
            m_History.Push(item);
        }
    }

    ContainerRingBuffer<VIDirectionRingBufferItem> m_History;
};
} // namespace

TEST_F(VIDirectionTest, AxisDeflectionsGiveDirectionsFromTheThreshold)
{
    // The edge of 0.2 belongs to Right, Up and Down but not to Left: an x of -0.2 is still Center,
    // while -0.21 gives Left. The axes are judged apart, so (0.5, 0.5) combines Up and Right.
    const struct
    {
        float m_X, m_Y;
        VIDirection m_Expected;
    } cases[] = {
        {0.2f, 0.0f, VIDirection_Right},     {-0.2f, 0.0f, VIDirection_Center},    {-0.21f, 0.0f, VIDirection_Left},
        {0.0f, -0.2f, VIDirection_Down},     {0.0f, 0.2f, VIDirection_Up},         {0.5f, 0.5f, VIDirection_UpRight},
        {-0.19f, 0.19f, VIDirection_Center}, {-1.0f, -1.0f, VIDirection_DownLeft},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "(" << c.m_X << ", " << c.m_Y << ")");
        EXPECT_EQ(ConvertAxisToDir(c.m_X, c.m_Y), c.m_Expected);
    }
}

TEST_F(VIDirectionTest, EveryNamedDirectionRoundTripsThroughItsText)
{
    // Left, Right, Up, Down, In and Out are the bits 1, 2, 4, 8, 0x10 and 0x20. One or none from
    // each opposite pair gives 3 * 3 * 3 = 27 values; 0x15, for example, is 0x10 + 4 + 1, with the
    // text IUL.
    const int named[] = {0,    4,    1,    2,    8,    0x10, 0x20, 5,    6,    9,    0xa,  0x14, 0x18, 0x11,
                         0x12, 0x24, 0x28, 0x21, 0x22, 0x15, 0x16, 0x19, 0x1a, 0x25, 0x26, 0x29, 0x2a};
    for (int value : named)
    {
        SCOPED_TRACE(value);
        char text[VI_DIRECTION_TEXT_SIZE] = "";
        DirectionToString(static_cast<VIDirection>(value), text);
        EXPECT_EQ(StringToDirection(text), value) << text;
    }
    char text[VI_DIRECTION_TEXT_SIZE] = "";
    DirectionToString(VIDirection_Invalid, text);
    EXPECT_STREQ(text, "INV");
}

TEST_F(VIDirectionTest, TextsIgnoreCaseAndUnknownTextsAreInvalid)
{
    EXPECT_EQ(StringToDirection("iul"), VIDirection_InUpLeft);
    EXPECT_EQ(StringToDirection("oDr"), VIDirection_OutDownRight);
    EXPECT_EQ(StringToDirection("INV"), VIDirection_Invalid);
    EXPECT_EQ(StringToDirection(""), VIDirection_Invalid);
    EXPECT_EQ(StringToDirection("LR"), VIDirection_Invalid);
}

TEST_F(VIDirectionTest, AnUnnamedCombinationWritesNothing)
{
    // The old content survives, so a caller has to initialise the buffer before converting a value
    // that may have no name.
    char text[VI_DIRECTION_TEXT_SIZE] = "xyz";
    DirectionToString(static_cast<VIDirection>(VIDirection_Left | VIDirection_Right), text);
    EXPECT_STREQ(text, "xyz");
}

TEST_F(VIDirectionTest, TokensSplitAtCommasAndStopAtTheirLength)
{
    char token[VI_MAX_TOKEN_LENGTH + 1];
    const char* pRest = GetNextToken("IUL,R", token);
    EXPECT_STREQ(token, "IUL");
    EXPECT_STREQ(pRest, "R");
    pRest = GetNextToken(pRest, token);
    EXPECT_STREQ(token, "R");
    EXPECT_STREQ(pRest, "");
    pRest = GetNextToken(pRest, token);
    EXPECT_STREQ(token, "");

    // An over-long token keeps its first 15 characters and the rest of the source is still found.
    std::string longToken(40, 'L');
    std::string source = longToken + ",R";
    // One byte more than a token and its terminator need: the terminator goes to index 15, and the
    // mark at index 16 shows a write past the end. Of the 40 letters 15 are kept; the other 25 and
    // the comma are skipped.
    char guarded[VI_MAX_TOKEN_LENGTH + 2];
    guarded[VI_MAX_TOKEN_LENGTH + 1] = '#';
    pRest = GetNextToken(source.c_str(), guarded);
    EXPECT_EQ(std::strlen(guarded), static_cast<size_t>(VI_MAX_TOKEN_LENGTH));
    EXPECT_EQ(guarded[VI_MAX_TOKEN_LENGTH + 1], '#');
    EXPECT_STREQ(pRest, "R");
}

TEST_F(VIDirectionTest, TheNewestItemIsNeverExamined)
{
    Record({VIDirection_Left, VIDirection_Right, VIDirection_Center});
    EXPECT_TRUE(RecognizePattern(&m_History, "L,R", 1.0f, 1, 1));

    // Without this the earlier Left, Right would still be in the span and match.
    m_History.Clear(1);
    Record({VIDirection_Left, VIDirection_Right});
    EXPECT_FALSE(RecognizePattern(&m_History, "L,R", 1.0f, 1, 1));
}

TEST_F(VIDirectionTest, PatternsMatchRunsInOrderWithinTheSpan)
{
    const VIDirection L = VIDirection_Left, R = VIDirection_Right, C = VIDirection_Center;
    const VIDirection UL = VIDirection_UpLeft;
    // The last item is left out, so {L, L, R, C} has a run of two Left but of one Right, which
    // fails at two samples. {L, C, L, C} has two runs of one, which are not added up. UpLeft is 4
    // + 1 and so contains Left.
    const struct
    {
        const char* m_pName;
        std::initializer_list<VIDirection> m_Items;
        const char* m_pPattern;
        int m_ExactMatch;
        int m_MinSamples;
        bool m_Expected;
    } cases[] = {
        {"order matters", {R, L, C}, "L,R", 1, 1, false},
        {"two in a run", {L, L, R, C}, "L,R", 1, 2, false},
        {"both runs long enough", {L, L, R, R, C}, "L,R", 1, 2, true},
        {"a run restarts after a miss", {L, C, L, C}, "L", 1, 2, false},
        {"an item ends one run and starts the next", {L, C}, "L,L", 1, 1, true},
        {"contained bits match without exact", {UL, R, C}, "L,R", 0, 1, true},
        {"contained bits do not match exactly", {UL, R, C}, "L,R", 1, 1, false},
        {"case is ignored", {L, R, C}, "l,r", 1, 1, true},
        {"an empty pattern holds", {L, C}, "", 1, 1, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        m_History.Clear(1);
        Record(c.m_Items);
        EXPECT_EQ(RecognizePattern(&m_History, c.m_pPattern, 1.0f, c.m_ExactMatch, c.m_MinSamples), c.m_Expected);
    }
}

TEST_F(VIDirectionTest, ItemsOlderThanTheSpanAreLeftOut)
{
    // With the clock at 12, a span of 1 reaches back to 11 and a span of 2 to 10. Left is stamped
    // with the fixture's starting clock, so the two results need that start to lie from 10 up to
    // 11.
    Record({VIDirection_Left});
    InputTestSetTimestamp(12.0f);
    Record({VIDirection_Right, VIDirection_Center});
    EXPECT_FALSE(RecognizePattern(&m_History, "L,R", 1.0f, 1, 1));
    EXPECT_TRUE(RecognizePattern(&m_History, "L,R", 2.0f, 1, 1));
    m_History.Clear(1);
    // An empty history fails even the empty pattern, which holds for {L, C} in the table above.
    EXPECT_FALSE(RecognizePattern(&m_History, "", 2.0f, 1, 1));
}

TEST_F(VIDirectionTest, AnUnknownTokenAssertsAndMatchesNothing)
{
    Record({VIDirection_Left, VIDirection_Right, VIDirection_Center});
    // The over-long token is cut to 15 letters, which name no direction. With a minimum of 0
    // samples the unknown X is satisfied without a match, yet the assert is still raised.
    const struct
    {
        const char* m_pPattern;
        int m_MinSamples;
        bool m_Expected;
    } cases[] = {
        {"L,X", 1, false},
        {"L,LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL,R", 1, false},
        {"X", 0, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pPattern);
        EXPECT_EQ(RecognizePattern(&m_History, c.m_pPattern, 1.0f, 0, c.m_MinSamples), c.m_Expected);
        ExpectAssert("Invalid direction string passed into RecognizePattern()");
    }
}
