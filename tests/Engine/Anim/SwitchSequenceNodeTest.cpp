// The switch and sequence nodes: compacted inputs, the query variable, weighted draws from the
// shared generator, passes, cross-fades through the sequence's own result, and completion.
#include "Tools/Engine/Anim/SequenceNode.h"
#include "Tools/Engine/Anim/SwitchNode.h"
#include "Tools/Engine/Anim/TimingNodes.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "tests/Engine/Anim/AnimTreeTestSupport.h"

#include <cstdio>

using namespace AnimTreeNodes;

namespace
{
// Ids of the clips loaded in SetUp, except for the four-bone clip, which is loaded by the one test
// that needs it.
const char kRunId[] = "00000000-0000-0000-0000-0000000000a4";
const char kLongId[] = "00000000-0000-0000-0000-0000000000a7";
const char kHalfId[] = "00000000-0000-0000-0000-0000000000b1";
const char kQuarterId[] = "00000000-0000-0000-0000-0000000000b2";
const char kThreeQuarterId[] = "00000000-0000-0000-0000-0000000000b3";
const char kFourBoneId[] = "00000000-0000-0000-0000-0000000000b4";

/// The shared generator's sequence, computed apart from it.
struct Lcg
{
    unsigned int m_Seed;
    // Unsigned arithmetic wraps, and the result is bits 16 to 30 of the new seed, so it lies
    // between 0 and 32767. Seed 1 becomes 1103527590 and gives 16838.
    int Next()
    {
        m_Seed = m_Seed * 1103515245u + 12345u;
        return static_cast<int>((m_Seed >> 16) & 0x7FFF);
    }
};

// An input of -1 leaves its slot empty. With a default of -1 the switch draws its input by the
// weights.
TreeNodeText SwitchText(const std::vector<int>& inputs, const std::vector<float>& weights, int defaultIndex,
                        const char* pQuery = "Pick")
{
    TreeNodeText node{
        "SwitchNodeData",
        {IntArrayKey("InputFrom", inputs), IntKey("Default", defaultIndex), StringKey("QueryVariable", pQuery)}};
    // No weights: no key (a shorter array would not read).
    if (!weights.empty())
        node.m_Keys.insert(node.m_Keys.begin(), FloatArrayKey("Weight", weights));
    return node;
}

// An input of -1 is an empty slot, a loop count of 0 repeats without end, and a blend time of 0
// turns the fades off.
TreeNodeText SequenceText(const std::vector<int>& inputs, int loopCount, float blendTime, bool randomize = false,
                          int startInput = 0)
{
    return TreeNodeText{"SequenceNodeData",
                        {IntArrayKey("InputFrom", inputs), IntKey("StartInput", startInput),
                         IntKey("LoopCount", loopCount), BoolKey("Randomize", randomize),
                         FloatKey("BlendTime", blendTime)}};
}
} // namespace

// Loads clips whose lengths are mostly multiples of 0.25 s, so ticks of that size end them
// exactly. It also keeps the shared random generator from carrying over between tests.
class SwitchSequenceNodeTest : public AnimTreeTest
{
protected:
    void SetUp() override
    {
        AnimTreeTest::SetUp();
        LoadWalk();
        Load("Run", MakeKitPack(3, {3.0f}, 0.6f, 7), kRunId);
        Load("Long", MakeKitPack(3, {1.0f}, 2.0f, 21), kLongId);
        Load("Half", MakeKitPack(3, {1.0f}, 0.5f, 6), kHalfId);
        Load("Quarter", MakeKitPack(3, {2.0f}, 0.25f, 4), kQuarterId);
        Load("ThreeQuarter", MakeKitPack(3, {0.5f}, 0.75f, 10), kThreeQuarterId);
        // A copy of the whole generator. TearDown puts it back, so seeding it in one test does not
        // change the draws of the next.
        m_SavedRand = Math::VQRand;
    }

    void TearDown() override
    {
        Math::VQRand = m_SavedRand;
        AnimTreeTest::TearDown();
    }

    /// Seeds the shared generator and a copy to predict it.
    Lcg Seed(unsigned int seed)
    {
        // Sets the seed alone. The call counter runs on, so the tests compare differences and not
        // absolute counts.
        Math::VQRand.m_Seed = seed;
        return Lcg{seed};
    }

    Random m_SavedRand;
};

TEST_F(SwitchSequenceNodeTest, SwitchCompactsItsSlotsAndTheQuerySelectsConnectedInputsOnly)
{
    // Slots 0 and 2 are connected and become inputs 0 and 1. The query and the getters below use
    // these closed-up numbers.
    AnimTree* pTree = PlayNodes({OutputText(1), SwitchText({2, -1, 3, -1}, {0.5f, 0.0f, 0.5f, 0.0f}, 0),
                                 AnimText(kWalkId, 0), AnimText(kRunId, 0)});
    auto* pSwitch = Below<SwitchNode>(pTree);
    ASSERT_NE(nullptr, pSwitch);
    ASSERT_EQ(2, pSwitch->GetNumChildren());
    // An index past the last connected input gives null.
    EXPECT_EQ(nullptr, pSwitch->GetChild(2));
    EXPECT_FLOAT_EQ(0.6f, pSwitch->GetChild(1)->GetDuration());
    // The weight moves along with its slot: input 1 has the 0.5 of slot 2, kept as 5 tenths.
    EXPECT_EQ(5u, pSwitch->GetWeight(1));
    EXPECT_FLOAT_EQ(1.0f, pTree->GetDuration());

    int looped = 0;
    pTree->Tick(0.25f, &looped);
    EXPECT_TRUE(pTree->SetVariable("Pick", 1));
    // The 1 selects the run, which stands in slot 2 but is the second connected input.
    EXPECT_EQ(1, pSwitch->GetSelectedIndex());
    pTree->Tick(0.25f, &looped);
    // A hard cut: the other input is not ticked.
    EXPECT_EQ(AnimNodeBelow(pSwitch->GetChild(1))->GetIBlendedAnim(), pTree->GetBlendedAnim());
    // The walk stays at the 0.25 s of the first tick, and the run has started from 0 with the
    // second.
    EXPECT_FLOAT_EQ(0.25f, LocalTime(pSwitch->GetChild(0)));
    EXPECT_FLOAT_EQ(0.25f, LocalTime(pSwitch->GetChild(1)));
    EXPECT_FLOAT_EQ(0.6f, pTree->GetDuration());

    // One past the last input, and a negative number. The write returns true, yet it raises the
    // assertion and changes neither the selection nor the default.
    for (int value : {2, -1})
    {
        SCOPED_TRACE(value);
        EXPECT_TRUE(pTree->SetVariable("Pick", value));
        ExpectAssert(
            ("Can't set switch node index to " + std::to_string(value) + " - there aren't that many connections.")
                .c_str());
        EXPECT_EQ(1, pSwitch->GetSelectedIndex());
        // The earlier accepted write stored its 1 as the default too, replacing the 0 of the data.
        EXPECT_EQ(1, pSwitch->GetDefault());
    }
    // A float write of the query's name selects nothing.
    pTree->SetVariable("Pick", 0.0f);
    int selected = -1;
    EXPECT_TRUE(pTree->GetVariable("Pick", &selected));
    EXPECT_EQ(1, selected);
}

TEST_F(SwitchSequenceNodeTest, WeightsAreTenthsTruncatedInSinglePrecisionAndHeldToTen)
{
    struct Case
    {
        float m_Weight;
        unsigned int m_Tenths;
    };
    // In single precision 0.7 times 10 rounds to exactly 7, while double precision would give
    // 6.9999999 and truncate to 6. Values above 1 stop at 10 and negative ones at 0. The -3e9 is
    // there because ten times it does not fit in a 32-bit int.
    const Case kCases[] = {{0.7f, 7}, {0.1f, 1},  {1.0f, 10}, {0.15f, 1}, {0.05f, 0},
                           {0.3f, 3}, {1.5f, 10}, {-0.5f, 0}, {-3e9f, 0}, {0.0f, 0}};
    int index = 0;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_Weight);
        // Slot 0 is empty although it has a weight of 0.9. The first input is therefore slot 1
        // with the case's weight, and the second is slot 2 with 2 tenths.
        AnimTree* pTree = PlayNodes({OutputText(1), SwitchText({-1, 2, 3, -1}, {0.9f, c.m_Weight, 0.2f, 0.4f}, 0),
                                     AnimText(kWalkId, 0), AnimText(kRunId, 0)},
                                    index++);
        // The weight goes with its slot into the compacted order.
        EXPECT_EQ(c.m_Tenths, Below<SwitchNode>(pTree)->GetWeight(0));
        EXPECT_EQ(2u, Below<SwitchNode>(pTree)->GetWeight(1));
    }
}

TEST_F(SwitchSequenceNodeTest, ARandomSwitchDrawsFromTheWeightedTableAtEachReset)
{
    // The weights make 3 and 7 tenths, so a draw modulo 10 below 3 selects input 0 and 3 to 9
    // selects input 1.
    LoadTree({OutputText(1), SwitchText({2, 3, -1, -1}, {0.3f, 0.7f, 0.0f, 0.0f}, -1), AnimText(kWalkId, 0),
              AnimText(kRunId, 0)});
    // Counts how often each input is expected over all the seeds.
    int seen[2] = {};
    for (unsigned int seed = 1; seed <= 40; ++seed)
    {
        SCOPED_TRACE(seed);
        Lcg lcg = Seed(seed * 7919u);
        const unsigned int calls = Math::VQRand.m_TimesCalled;
        // The draw is made while the tree starts.
        AnimTree* pTree = Play();
        // Exactly one draw per start. A second one would put the copy out of step with the shared
        // generator.
        EXPECT_EQ(calls + 1, Math::VQRand.m_TimesCalled);
        const int expected = lcg.Next() % 10 < 3 ? 0 : 1;
        EXPECT_EQ(expected, Below<SwitchNode>(pTree)->GetSelectedIndex());
        ++seen[expected];
        // Every reset draws again; a loop of the tree does not.
        pTree->ResetAnimations();
        EXPECT_EQ(lcg.Next() % 10 < 3 ? 0 : 1, Below<SwitchNode>(pTree)->GetSelectedIndex());
        // Starting another loop must not draw, so the count stays at two: one draw for the start
        // and one for the reset.
        Below<SwitchNode>(pTree)->ResetLoopCount();
        EXPECT_EQ(calls + 2, Math::VQRand.m_TimesCalled);
        pTree->Uninitialize();
    }
    // Both inputs have to come up among the 40 seeds, otherwise a switch with a fixed choice might
    // pass too.
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);

    // No tenths at all, or no "Weight": input 0 without a draw.
    const std::vector<TreeNodeText> kTrees[] = {
        {OutputText(1), SwitchText({2, 3, -1, -1}, {0.0f, 0.04f, 0.0f, 0.0f}, -1), AnimText(kWalkId, 0),
         AnimText(kRunId, 0)},
        {OutputText(1),
         TreeNodeText{"SwitchNodeData", {IntArrayKey("InputFrom", {3, 2, -1, -1}), IntKey("Default", -1)}},
         AnimText(kWalkId, 0), AnimText(kRunId, 0)},
    };
    int index = 1;
    for (const auto& nodes : kTrees)
    {
        SCOPED_TRACE(index);
        const unsigned int calls = Math::VQRand.m_TimesCalled;
        AnimTree* pTree = PlayNodes(nodes, index++);
        EXPECT_EQ(0, Below<SwitchNode>(pTree)->GetSelectedIndex());
        // A weight of 0.04 truncates to 0 tenths. With nothing to draw from, the generator is not
        // called at all.
        EXPECT_EQ(calls, Math::VQRand.m_TimesCalled);
    }
}

// Covers the choice made at the start for fixed defaults, and then how a written selection
// replaces a random one for good.
TEST_F(SwitchSequenceNodeTest, TheDefaultChoosesAtStartAndASetQueryHoldsAcrossResets)
{
    struct Case
    {
        int m_Default;
        int m_Selected;
    };
    // Defaults naming no connected input choose input 0.
    const Case kCases[] = {{2, 2}, {1, 1}, {0, 0}, {3, 0}, {-2, 0}, {7, 0}};
    int index = 0;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_Default);
        AnimTree* pTree = PlayNodes({OutputText(1), SwitchText({2, 3, 4, -1}, {}, c.m_Default), AnimText(kWalkId, 0),
                                     AnimText(kRunId, 0), AnimText(kLongId, 0)},
                                    index++);
        auto* pSwitch = Below<SwitchNode>(pTree);
        // Three inputs are connected, so 0 to 2 are valid, while 3, 7 and -2 fall back to input 0.
        // The value -1 is missing from the table because it asks for a random draw.
        EXPECT_EQ(c.m_Selected, pSwitch->GetSelectedIndex());
        int looped = 0;
        pTree->Tick(0.25f, &looped);
        // The output is the selected clip's own result and not a copy.
        EXPECT_EQ(AnimNodeBelow(pSwitch->GetChild(c.m_Selected))->GetIBlendedAnim(), pTree->GetBlendedAnim());
    }

    // A random switch set once becomes a fixed one; the int read gives the selection.
    AnimTree* pTree = PlayNodes({OutputText(1), SwitchText({2, 3, 4, -1}, {0.2f, 0.2f, 0.2f, 0.0f}, -1),
                                 AnimText(kWalkId, 0), AnimText(kRunId, 0), AnimText(kLongId, 0)},
                                index++);
    auto* pSwitch = Below<SwitchNode>(pTree);
    EXPECT_TRUE(pTree->SetVariable("Pick", 1));
    // Read after the start, which may have drawn once already. From here on the count must not
    // change.
    const unsigned int calls = Math::VQRand.m_TimesCalled;
    for (int reset = 0; reset < 3; ++reset)
    {
        pTree->ResetAnimations();
        EXPECT_EQ(1, pSwitch->GetSelectedIndex());
    }
    EXPECT_EQ(calls, Math::VQRand.m_TimesCalled);
    int value = -1;
    EXPECT_TRUE(pTree->GetVariable("Pick", &value));
    EXPECT_EQ(1, value);
    // The written 1 has taken the place of the default of -1, which is why the resets no longer
    // draw.
    EXPECT_EQ(1, pSwitch->GetDefault());
}

TEST_F(SwitchSequenceNodeTest, ASecondSwitchWithTheSameQueryFollowsTheFirstAndReadsPassOn)
{
    AnimTree* pTree =
        PlayNodes({OutputText(1), SwitchText({2, 3, -1, -1}, {}, 0), SwitchText({4, 5, -1, -1}, {}, 0),
                   TreeNodeText{"TerminateNodeData",
                                {StringKey("Variable", "Stop"), IntKey("InputFrom", 6), BoolKey("Terminate", true)}},
                   AnimText(kWalkId, 0), AnimText(kRunId, 0), AnimText(kLongId, 0)});
    auto* pFirst = Below<SwitchNode>(pTree);
    // Input 0 of the first switch is the second switch. Its input 1 is the terminate node above
    // the long clip.
    auto* pSecond = dynamic_cast<SwitchNode*>(pFirst->GetChild(0));
    ASSERT_NE(nullptr, pSecond);
    EXPECT_TRUE(pTree->SetVariable("Pick", 1));
    EXPECT_EQ(1, pFirst->GetSelectedIndex());
    // The first switch takes the int and passes it on as well, so the second one selects its own
    // input 1.
    EXPECT_EQ(1, pSecond->GetSelectedIndex());
    // Bool reads reach every input, the unselected ones too.
    bool stopped = false;
    EXPECT_TRUE(pTree->GetVariable("Stop", &stopped));
    EXPECT_TRUE(stopped);
    // Every input is asked: the holder reached last answers.
    pSecond->ResetAnimation();
    // The value 0.125 is exact in binary, so the comparisons below need no tolerance.
    EXPECT_TRUE(pTree->SetVariable("%startTime", 0.125f));
    float start = 0.0f;
    EXPECT_TRUE(pTree->GetVariable("%startTime", &start));
    EXPECT_EQ(0.125f, start);
    // This clip lies behind an input that neither switch has selected, and the next one lies below
    // the terminate node. Both get the write.
    EXPECT_EQ(0.125f, AnimNodeBelow(pSecond->GetChild(0))->GetStartTime());
    EXPECT_EQ(0.125f, AnimNodeBelow(pFirst->GetChild(1))->GetStartTime());
}

TEST_F(SwitchSequenceNodeTest, InputsOfDifferingBoneCountsAssertAndStillPlay)
{
    Load("FourBones", MakeKitPack(4, {1.0f}, 1.0f), kFourBoneId);
    // The same mismatch of 3 and 4 bones, once in a switch and once in a sequence with empty slots
    // between its inputs.
    const std::vector<TreeNodeText> kTrees[] = {
        {OutputText(1), SwitchText({2, 3, -1, -1}, {}, 1), AnimText(kWalkId, 0), AnimText(kFourBoneId, 0)},
        {OutputText(1), SequenceText({2, -1, -1, 3}, 0, 0.0f), AnimText(kWalkId, 1), AnimText(kFourBoneId, 1)},
    };
    int index = 0;
    for (const auto& nodes : kTrees)
    {
        SCOPED_TRACE(index);
        AnimTree* pTree = PlayNodes(nodes, index++);
        // The assertion comes from starting the tree. The tick after it still has to succeed.
        ExpectAssert("AnimTreeNodes: Tree.animtree has blended animations with differing bone counts!");
        int looped = 0;
        EXPECT_TRUE(pTree->Tick(0.25f, &looped));
    }
}

// Adds a sequence of three clips that together last 1.5 s, so one pass takes 6 ticks of 0.25 s.
class SequenceTest : public SwitchSequenceNodeTest
{
protected:
    /// A sequence of the half, quarter and three-quarter clips (0.5, 0.25 and 0.75 s, one pass each).
    AnimTree* PlaySequence(int loopCount, float blendTime, bool randomize = false, int index = 0)
    {
        // One loop per clip lets each input end after a single pass, which is what moves the
        // sequence on. The fourth slot stays empty.
        return PlayNodes({OutputText(1), SequenceText({2, 3, 4, -1}, loopCount, blendTime, randomize),
                          AnimText(kHalfId, 1), AnimText(kQuarterId, 1), AnimText(kThreeQuarterId, 1)},
                         index);
    }
};

// Follows two whole passes tick by tick, then the fade after the last end, and finally the two
// ways of starting over.
TEST_F(SequenceTest, InputsPlayInOrderForTheLoopCountThenCompleteFadingIntoInputZero)
{
    AnimTree* pTree = PlaySequence(2, 0.5f);
    // The tree itself gets one loop, so it stops when the sequence completes.
    pTree->ResetLoop(1);
    auto* pSequence = Below<SequenceNode>(pTree);
    ASSERT_NE(nullptr, pSequence);
    // Steps of 0.25 s: input 0 lasts two ticks, input 1 one, input 2 three. The active input after
    // each tick, and the duration the tree reports with it.
    const int kActive[] = {0, 1, 2, 2, 2, 0, 0, 1, 2, 2, 2, 0};
    const float kDurations[] = {0.5f, 0.25f, 0.75f};
    int looped = 0;
    for (int tick = 0; tick < 12; ++tick)
    {
        SCOPED_TRACE(tick);
        const bool playing = pTree->Tick(0.25f, &looped);
        EXPECT_EQ(kActive[tick], pSequence->GetActiveChildIndex());
        EXPECT_FLOAT_EQ(kDurations[kActive[tick]], pTree->GetDuration());
        // Twelve ticks make the two passes, and the last of them returns false because the
        // sequence is then completed.
        EXPECT_EQ(tick < 11, playing);
        // The loop count goes up when the order comes back to input 0, at ticks 5 and 11.
        EXPECT_EQ(tick >= 5 ? (tick >= 11 ? 2 : 1) : 0, pSequence->GetCurrentLoop());
    }
    // Input 2 ended: it fades out frozen while input 0 holds its pose.
    EXPECT_TRUE(pSequence->IsCompleted());
    EXPECT_EQ(2, pSequence->GetBlendIndex());
    EXPECT_EQ(pSequence->GetBlendResult(), pTree->GetBlendedAnim());
    // Remembered to show that the input fading out does not move on during the fade.
    const float frozen = LocalTime(pSequence->GetChild(2));
    EXPECT_FALSE(pTree->Tick(0.25f, &looped));
    EXPECT_EQ(0.0f, LocalTime(pSequence->GetChild(0)));
    EXPECT_EQ(frozen, LocalTime(pSequence->GetChild(2)));
    EXPECT_EQ(pSequence->GetBlendResult(), pTree->GetBlendedAnim());
    // The tick that ended input 2 already used 0.25 s of the 0.5 s fade, and this tick uses the
    // rest.
    EXPECT_FLOAT_EQ(0.0f, pSequence->GetCurrentBlend());
    // The fade is over: input 2 is rewound and input 0's own result shows.
    EXPECT_FALSE(pTree->Tick(0.25f, &looped));
    EXPECT_EQ(-1, pSequence->GetBlendIndex());
    EXPECT_EQ(0.0f, LocalTime(pSequence->GetChild(2)));
    EXPECT_EQ(AnimNodeBelow(pSequence->GetChild(0))->GetIBlendedAnim(), pTree->GetBlendedAnim());
    EXPECT_EQ(0.0f, LocalTime(pSequence->GetChild(0)));

    // Another pass of the tree plays on from the input held.
    pSequence->ResetLoopCount();
    // Clears the completion and the count but rewinds nothing. Input 0 plays on from 0 because it
    // was held there.
    EXPECT_FALSE(pSequence->IsCompleted());
    EXPECT_EQ(0, pSequence->GetCurrentLoop());
    EXPECT_TRUE(pTree->Tick(0.25f, &looped));
    EXPECT_EQ(0, pSequence->GetActiveChildIndex());
    EXPECT_EQ(0.25f, LocalTime(pSequence->GetChild(0)));
    EXPECT_TRUE(pTree->Tick(0.25f, &looped));
    EXPECT_TRUE(pTree->Tick(0.25f, &looped));
    // Input 0 ends on the second of these ticks and the quarter-second input 1 on the third, which
    // makes input 2 active.
    EXPECT_EQ(2, pSequence->GetActiveChildIndex());
    // A reset starts at input 0 with every input rewound.
    pTree->ResetAnimations();
    EXPECT_EQ(0, pSequence->GetActiveChildIndex());
    EXPECT_EQ(-1, pSequence->GetBlendIndex());
    EXPECT_EQ(0.0f, LocalTime(pSequence->GetChild(1)));
    EXPECT_EQ(0.0f, LocalTime(pSequence->GetChild(0)));
}

TEST_F(SequenceTest, TheStartInputOfTheDataIsKeptButEverySequenceStartsAtInputZero)
{
    AnimTree* pTree = PlayNodes({OutputText(1), SequenceText({2, 3, 4, -1}, 1, 0.0f, false, 2), AnimText(kHalfId, 1),
                                 AnimText(kQuarterId, 1), AnimText(kThreeQuarterId, 1)});
    pTree->ResetLoop(1);
    auto* pSequence = Below<SequenceNode>(pTree);
    // The data asks for input 2, yet input 0 is active after the start.
    EXPECT_EQ(0, pSequence->GetActiveChildIndex());
    int looped = 0;
    // One pass is counted when the order comes back to input 0.
    for (int tick = 0; tick < 6; ++tick)
        EXPECT_EQ(tick < 5, pTree->Tick(0.25f, &looped) && !pSequence->IsCompleted());
}

TEST_F(SequenceTest, ASingleInputRestartsWithoutAFade)
{
    struct Case
    {
        int m_LoopCount;
        bool m_CompletesAtFirstEnd;
    };
    // A count of 0 never completes, 1 completes at the first end, and 3 still has passes left at
    // that point.
    const Case kCases[] = {{0, false}, {1, true}, {3, false}};
    int index = 0;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_LoopCount);
        AnimTree* pTree = PlayNodes(
            {OutputText(1), SequenceText({-1, -1, 2, -1}, c.m_LoopCount, 0.5f), AnimText(kHalfId, 1)}, index++);
        auto* pSequence = Below<SequenceNode>(pTree);
        // The only connected slot is slot 2, and it becomes child 0.
        ASSERT_EQ(1, pSequence->GetNumChildren());
        float step = 0.25f;
        IBlendedAnim* pResult = nullptr;
        EXPECT_TRUE(pSequence->Tick(&step, &pResult));
        // The clip lasts 0.5 s, so this second step reaches its end.
        EXPECT_EQ(!c.m_CompletesAtFirstEnd, pSequence->Tick(&step, &pResult));
        // The data sets a fade of 0.5 s, but with one input there is no other to fade into, so no
        // blend starts.
        EXPECT_EQ(-1, pSequence->GetBlendIndex());
        // Rewound on the tick it ended; its own result is the output.
        EXPECT_EQ(0.0f, LocalTime(pSequence->GetChild(0)));
        EXPECT_EQ(pSequence->GetChild(0)->GetIBlendedAnim(), pResult);
        // The end counts as a full pass in all three cases, since one input is the whole order.
        EXPECT_EQ(1, pSequence->GetCurrentLoop());
    }
}

TEST_F(SequenceTest, ALongFadeIsCutByTheNextEndAndAFadeOfZeroNeverBlends)
{
    // Quarter-second inputs with a half-second fade: each end cuts the fade of the one before.
    AnimTree* pTree = PlayNodes(
        {OutputText(1), SequenceText({2, 3, -1, -1}, 0, 0.5f), AnimText(kQuarterId, 1), AnimText(kQuarterId, 1)});
    auto* pSequence = Below<SequenceNode>(pTree);
    int looped = 0;
    pTree->Tick(0.125f, &looped);
    pTree->Tick(0.125f, &looped);
    EXPECT_EQ(0, pSequence->GetBlendIndex());
    // The fade starts at 0.5 s and the step of the ending tick is taken off at once, which leaves
    // 0.375.
    EXPECT_EQ(0.375f, pSequence->GetCurrentBlend());
    EXPECT_EQ(pSequence->GetBlendResult(), pTree->GetBlendedAnim());
    pTree->Tick(0.125f, &looped);
    EXPECT_EQ(0.25f, pSequence->GetCurrentBlend());
    // Input 0 stays at its end of 0.25 s for as long as it fades out.
    EXPECT_EQ(0.25f, LocalTime(pSequence->GetChild(0)));
    pTree->Tick(0.125f, &looped);
    // Input 1 ended: input 0's fade is cut (rewound) and input 1's starts.
    EXPECT_EQ(1, pSequence->GetBlendIndex());
    EXPECT_EQ(0.375f, pSequence->GetCurrentBlend());
    EXPECT_EQ(0.0f, LocalTime(pSequence->GetChild(0)));
    // Input 0 was rewound when its fade was cut, so it can become active again from the start.
    EXPECT_EQ(0, pSequence->GetActiveChildIndex());

    // A fade of 0: the output is always an input's own result, and an ended input is rewound at once.
    pTree = PlaySequence(0, 0.0f, false, 1);
    pSequence = Below<SequenceNode>(pTree);
    for (int tick = 0; tick < 12; ++tick)
    {
        SCOPED_TRACE(tick);
        // Read before the tick, because the output still comes from the input that was active when
        // the tick began, even if that input ends during it.
        const int active = pSequence->GetActiveChildIndex();
        EXPECT_TRUE(pTree->Tick(0.25f, &looped));
        EXPECT_EQ(AnimNodeBelow(pSequence->GetChild(active))->GetIBlendedAnim(), pTree->GetBlendedAnim());
        // The blend's own result must not be given out when no fade is running.
        EXPECT_NE(pSequence->GetBlendResult(), pTree->GetBlendedAnim());
        EXPECT_EQ(-1, pSequence->GetBlendIndex());
        if (active != pSequence->GetActiveChildIndex()) {
            EXPECT_EQ(0.0f, LocalTime(pSequence->GetChild(active)));
        }
    }
}

TEST_F(SequenceTest, ARandomSequenceDrawsTwiceAtStartAndCompletesAfterItsPasses)
{
    for (unsigned int seed : {3u, 1234u, 98765u})
    {
        SCOPED_TRACE(seed);
        Lcg lcg = Seed(seed);
        // The seed modulo 200 gives the three trees different indexes: 3, 34 and 165.
        AnimTree* pTree = PlaySequence(2, 0.0f, true, static_cast<int>(seed % 200));
        pTree->ResetLoop(1);
        auto* pSequence = Below<SequenceNode>(pTree);
        // The first of the two draws at the start has no effect on the input chosen, so the copy
        // skips it. The second one picks the input.
        lcg.Next();
        EXPECT_EQ(lcg.Next() % 3, pSequence->GetActiveChildIndex());
        // Equal seeds show that the start made exactly these two draws.
        EXPECT_EQ(lcg.m_Seed, Math::VQRand.m_Seed);
        // Every end draws the next input (repeats allowed); every 3 picks make a pass.
        int picks = 0;
        bool playing = true;
        int looped = 0;
        // The guard ends the loop should the sequence never complete. The check for six picks
        // would then fail.
        for (int guard = 0; playing && guard < 200; ++guard)
        {
            const unsigned int calls = Math::VQRand.m_TimesCalled;
            playing = pTree->Tick(0.25f, &looped);
            // No draw means that no input ended on this tick, so there is nothing to check.
            if (Math::VQRand.m_TimesCalled == calls)
                continue;
            ++picks;
            EXPECT_EQ(calls + 1, Math::VQRand.m_TimesCalled);
            EXPECT_EQ(lcg.Next() % 3, pSequence->GetActiveChildIndex());
            // Picks are counted and not distinct inputs, so a pass may play one input three times.
            // After 4 picks the count is 4 / 3 = 1.
            EXPECT_EQ(picks / 3, pSequence->GetCurrentLoop());
        }
        EXPECT_FALSE(playing);
        EXPECT_TRUE(pSequence->IsCompleted());
        // Two passes of three picks. The last end draws as well, although the sequence is
        // completed by it.
        EXPECT_EQ(6, picks);
        // After the last tick the copy and the shared generator agree, so no draw went unnoticed.
        EXPECT_EQ(lcg.m_Seed, Math::VQRand.m_Seed);
    }
}
