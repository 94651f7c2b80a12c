// The single-blend, speed-modifier, trim and terminate nodes: rates that keep cycles in step, the
// weight and speed variables, windows, and a terminated input under a blend.
#include "Tools/Engine/Anim/PassThroughNodes.h"
#include "Tools/Engine/Anim/SingleBlendNode.h"
#include "Tools/Engine/Anim/TimingNodes.h"
#include "tests/Engine/Anim/AnimTreeTestSupport.h"

#include <cstdio>

using namespace AnimTreeNodes;

namespace
{
// Ids under which SetUp loads the extra clips. The trees name their clips by these ids.
const char kRunId[] = "00000000-0000-0000-0000-0000000000a4";
const char kSameId[] = "00000000-0000-0000-0000-0000000000a5";
const char kStillId[] = "00000000-0000-0000-0000-0000000000a6";
const char kLongId[] = "00000000-0000-0000-0000-0000000000a7";

// Weight 0 is all A and 1 is all B. The inputs are indexes into the node list given to PlayNodes,
// where the output node is 0.
TreeNodeText BlendText(int inputA, int inputB, float weight, const char* pVariable = "Weight")
{
    return TreeNodeText{"SingleBlendNodeData",
                        {StringKey("VariableName", pVariable), IntKey("InputFromA", inputA),
                         IntKey("InputFromB", inputB), FloatKey("Weight", weight)}};
}

// Describes a node that scales the time step of its input. A test can give it the same variable
// name as a blend above it, to see how one write reaches both.
TreeNodeText SpeedText(int input, float speed, const char* pVariable = "Speed")
{
    return TreeNodeText{"SpeedModifierNodeData",
                        {StringKey("VariableName", pVariable), IntKey("InputFrom", input), FloatKey("Speed", speed)}};
}

// The name is stored under "Variable" here, while the blend and speed nodes use "VariableName".
TreeNodeText TerminateText(int input, bool terminate, const char* pVariable = "Stop")
{
    return TreeNodeText{
        "TerminateNodeData",
        {StringKey("Variable", pVariable), IntKey("InputFrom", input), BoolKey("Terminate", terminate)}};
}
} // namespace

// Loads clips that differ in speed and length, so times and distances can be worked out by hand:
// the walk lasts 1 s at 2 units a second, the run 0.6 s at 3, "Long" 2 s at 1, and "Still" has no
// length at all.
class PlaybackNodeTest : public AnimTreeTest
{
protected:
    void SetUp() override
    {
        AnimTreeTest::SetUp();
        LoadWalk();
        Load("Run", MakeKitPack(3, {3.0f}, 0.6f, 7), kRunId);
        Load("Same", MakeKitPack(3, {1.0f}, 1.0f), kSameId);
        Load("Still", MakeKitPack(3, {0.0f}, 0.0f, 1), kStillId);
        Load("Long", MakeKitPack(3, {1.0f}, 2.0f, 21), kLongId);
    }
};

// The blended cycle is A's duration times (1 - weight) plus B's times weight, and each input steps
// at its own duration divided by that cycle, so both finish together.
TEST_F(PlaybackNodeTest, BothInputsFinishACycleInTheWeightedCycleLength)
{
    struct Case
    {
        const char* m_pName;
        const char* m_pIdA;
        const char* m_pIdB;
        float m_Weight;
        /// Seconds each input steps per second of tree time.
        float m_RateA;
        float m_RateB;
    };
    // Halfway between walk and run the cycle is 0.5 * 1.0 + 0.5 * 0.6 = 0.8 s, giving rates of 1 /
    // 0.8 = 1.25 and 0.6 / 0.8 = 0.75. A cycle of length 0 cannot be divided by, and both rates
    // are then 1.
    const Case kCases[] = {
        {"equal durations", kWalkId, kSameId, 0.3f, 1.0f, 1.0f},
        {"weight 0 takes A's cycle", kWalkId, kRunId, 0.0f, 1.0f, 0.6f},
        {"walk and run halfway", kWalkId, kRunId, 0.5f, 1.25f, 0.75f},
        {"shorter input first", kRunId, kWalkId, 0.5f, 0.75f, 1.25f},
        {"cycle length 0", kStillId, kStillId, 0.5f, 1.0f, 1.0f},
    };
    // Gives each case a tree of its own, which stays in m_Trees. The check after the loop picks
    // the walk and run case from there by its index.
    int index = 0;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_pName);
        AnimTree* pTree = PlayNodes(
            {OutputText(1), BlendText(2, 3, c.m_Weight), AnimText(c.m_pIdA, 0), AnimText(c.m_pIdB, 0)}, index++);
        auto* pBlend = Below<SingleBlendNode>(pTree);
        ASSERT_NE(nullptr, pBlend);
        float step = 0.4f;
        IBlendedAnim* pResult = nullptr;
        // The node is ticked directly, because its step is both input and output and the tree's
        // own Tick takes it by value.
        EXPECT_TRUE(pBlend->Tick(&step, &pResult));
        EXPECT_EQ(pBlend->GetIBlendedAnim(), pResult);
        Node* pInputA = nullptr;
        Node* pInputB = nullptr;
        Node** apLinks[Node::kMaxLinks];
        // GetLinks hands out the addresses of the node's input pointers, so each entry is
        // dereferenced once more to reach the input, A first and B second.
        ASSERT_EQ(2, pBlend->GetLinks(apLinks));
        pInputA = *apLinks[0];
        pInputB = *apLinks[1];
        EXPECT_FLOAT_EQ(0.4f * c.m_RateA, LocalTime(pInputA));
        EXPECT_FLOAT_EQ(0.4f * c.m_RateB, LocalTime(pInputB));
        // The caller sees the inputs' steps mixed by the weight.
        EXPECT_FLOAT_EQ(0.4f * c.m_RateA * (1.0f - c.m_Weight) + 0.4f * c.m_RateB * c.m_Weight, step);
    }
    // 0.8 s a cycle: the walk steps 1.25 s and the run 0.75 s per second, exactly.
    float rateA = 0.0f;
    float rateB = 0.0f;
    // Index 2 is the case "walk and run halfway". The rates are compared without tolerance here.
    Below<SingleBlendNode>(m_Trees[2].get())->GetRates(&rateA, &rateB);
    EXPECT_EQ(1.25f, rateA);
    EXPECT_EQ(0.75f, rateB);
}

TEST_F(PlaybackNodeTest, TheWeightIsClampedInTheNodeWhileInputsGetTheValueWritten)
{
    // B is a speed node answering to the same name.
    AnimTree* pTree = PlayNodes({OutputText(1), BlendText(2, 3, 1.5f, "W"), AnimText(kWalkId, 0),
                                 SpeedText(4, 1.0f, "W"), AnimText(kRunId, 0)});
    auto* pBlend = Below<SingleBlendNode>(pTree);
    // The data's weight holds, unclamped, until the first write.
    EXPECT_EQ(1.5f, pBlend->GetWeight());
    int looped = 0;
    pTree->Tick(0.1f, &looped);
    EXPECT_EQ(1.5f, pBlend->GetWeight());
    // A weight of 1.5 extrapolates: A counts -0.5 times and B 1.5 times, which gives 0.9 - 0.5 =
    // 0.4 s.
    EXPECT_FLOAT_EQ(-0.5f * 1.0f + 1.5f * 0.6f, pTree->GetDuration());

    EXPECT_TRUE(pTree->SetVariable("W", 1.7f));
    // The blend holds the write to the range 0 to 1, while the speed node below gets the 1.7 as it
    // was written.
    EXPECT_EQ(1.0f, pBlend->GetWeight());
    Node** apLinks[Node::kMaxLinks];
    pBlend->GetLinks(apLinks);
    // The cast is unchecked and relies on input B being the speed node in the list above.
    EXPECT_EQ(1.7f, static_cast<SpeedModifierNode*>(*apLinks[1])->GetSpeed());
    // The last holder in the order node, A, B answers.
    float value = 0.0f;
    EXPECT_TRUE(pTree->GetVariable("W", &value));
    // The speed node is asked after the blend, so its 1.7 replaces the blend's clamped 1.0 as the
    // answer.
    EXPECT_EQ(1.7f, value);
    EXPECT_TRUE(pTree->SetVariable("W", -3.0f));
    EXPECT_EQ(0.0f, pBlend->GetWeight());
}

TEST_F(PlaybackNodeTest, IntWritesStopAtTheFirstInputThatTakesThemWhileFloatsReachBoth)
{
    AnimTree* pTree = PlayNodes({OutputText(1), BlendText(2, 3, 0.5f), AnimText(kWalkId, 1), AnimText(kRunId, 1)});
    // The loop setting reaches the walk, which then clamps at its end, but not the run, since A
    // already took it.
    pTree->ResetLoop(1);
    int looped = 0;
    pTree->Tick(0.1f, &looped);
    Node** apLinks[Node::kMaxLinks];
    Below<SingleBlendNode>(pTree)->GetLinks(apLinks);
    auto* pWalk = static_cast<AnimNode*>(*apLinks[0]);
    auto* pRun = static_cast<AnimNode*>(*apLinks[1]);
    EXPECT_TRUE(pWalk->GetClampAtEnd());
    EXPECT_FALSE(pRun->GetClampAtEnd());
    EXPECT_TRUE(pTree->SetVariable("%startTime", 0.25f));
    EXPECT_EQ(0.25f, pWalk->GetStartTime());
    EXPECT_EQ(0.25f, pRun->GetStartTime());
    int frame = 0;
    // Written straight to the run, so the two inputs hold different end frames and the read below
    // shows which of them answers.
    pRun->SetVariable("%endFrame", 9);
    EXPECT_TRUE(pTree->GetVariable("%endFrame", &frame));
    // The walk answers: its end is still 30 frames, that is 1 s at 30 frames a second.
    EXPECT_EQ(30, frame);
}

TEST_F(PlaybackNodeTest, TheDeltaOverASpanBlendsBothInputsAtTheirRates)
{
    AnimTree* pTree = PlayNodes({OutputText(1), BlendText(2, 3, 0.5f), AnimText(kWalkId, 0), AnimText(kRunId, 0)});
    // Walk 0 to 0.5 s at 2 a second, run 0 to 0.3 s at 3 a second.
    hkQsTransform delta;
    // In 0.4 s of tree time the walk covers 0.4 * 1.25 = 0.5 s, or 1.0 unit, and the run 0.4 *
    // 0.75 = 0.3 s, or 0.9 units. Half of each makes 0.95.
    Below<SingleBlendNode>(pTree)->GetDeltaFrame(0.0f, 0.4f, &delta);
    EXPECT_NEAR(0.5f * 1.0f + 0.5f * 0.9f, delta.m_translation(0), 1e-5f);
    // A w of 1 means no rotation, so the blend of two straight movements stays unturned and
    // unscaled.
    EXPECT_FLOAT_EQ(1.0f, delta.m_rotation.m_vec(3));
    EXPECT_FLOAT_EQ(1.0f, delta.m_scale(0));
}

TEST_F(PlaybackNodeTest, SpeedScalesTheStepTheCallerSeesAndTheDuration)
{
    AnimTree* pTree = PlayNodes({OutputText(1), SpeedText(2, 2.0f), AnimText(kWalkId, 0)});
    auto* pSpeed = Below<SpeedModifierNode>(pTree);
    float step = 0.2f;
    IBlendedAnim* pResult = nullptr;
    // The step is written back scaled: 0.2 s goes in, and the caller gets 0.4 s, the time the clip
    // really moved.
    pSpeed->Tick(&step, &pResult);
    EXPECT_FLOAT_EQ(0.4f, step);
    EXPECT_FLOAT_EQ(0.4f, LocalTime(pSpeed));
    // At double speed the clip of 1 s is over in 0.5 s.
    EXPECT_FLOAT_EQ(0.5f, pSpeed->GetDuration());
    // The span is scaled too: 0.1 to 0.2 s reads the clip from 0.2 to 0.4 s.
    hkQsTransform delta;
    // The 0.2 s read from the clip at 2 units a second give 0.4 units.
    pSpeed->GetDeltaFrame(0.1f, 0.2f, &delta);
    EXPECT_NEAR(0.4f, delta.m_translation(0), 1e-5f);
    // The current time is the input's, not scaled.
    EXPECT_FLOAT_EQ(0.4f, pSpeed->GetCurrentTime());

    // Speed 0 freezes the input: the step comes back as 0 and the clip stays at 0.4 s.
    EXPECT_TRUE(pTree->SetVariable("Speed", 0.0f));
    step = 0.3f;
    pSpeed->Tick(&step, &pResult);
    EXPECT_EQ(0.0f, step);
    EXPECT_FLOAT_EQ(0.4f, LocalTime(pSpeed));
    float value = 1.0f;
    EXPECT_TRUE(pTree->GetVariable("Speed", &value));
    EXPECT_EQ(0.0f, value);
}

TEST_F(PlaybackNodeTest, TrimWritesItsWindowOnceAndBoundsOneEndOfEachSpan)
{
    AnimTree* pTree = PlayNodes(
        {OutputText(1),
         TreeNodeText{"TrimNodeData", {IntKey("StartFrame", 15), IntKey("EndFrame", 45), IntKey("InputFrom", 2)}},
         AnimText(kLongId, 0)});
    AnimNode* pAnim = AnimNodeOf(pTree);
    // The frames are turned into seconds at 30 a second: 15 becomes 0.5 s and 45 becomes 1.5 s,
    // which leaves a duration of 1 s.
    EXPECT_FLOAT_EQ(0.5f, pAnim->GetStartTime());
    EXPECT_FLOAT_EQ(1.5f, pAnim->GetEndTime());
    EXPECT_FLOAT_EQ(1.0f, pTree->GetDuration());
    // A span asked of the tree and the distance that should come back.
    struct Span
    {
        float m_Start;
        float m_End;
        /// The clip moves 1 a second: the span the input was asked for.
        float m_Moved;
    };
    // Only one end is corrected per span. A start of 0.2 is raised to 0.5 while the end of 1.8
    // stays, giving 1.3. With the start inside the window, the end is cut to 1.5, giving 0.9. A
    // span inside the window is left as it is.
    const Span kSpans[] = {{0.2f, 1.8f, 1.3f}, {0.6f, 1.8f, 0.9f}, {0.6f, 1.2f, 0.6f}};
    for (const Span& span : kSpans)
    {
        SCOPED_TRACE(span.m_Start);
        Matrix delta;
        pTree->GetDeltaMatrix(span.m_Start, span.m_End, &delta);
        // Row 0, column 3 holds the x translation of the delta.
        EXPECT_NEAR(span.m_Moved, delta.matrix[0][3], 1e-5f);
    }
    // Later writes replace the window below.
    pTree->SetVariable("%endFrame", 30);
    // Frame 30 is 1.0 s. The trim node does not put its own 45 back.
    EXPECT_FLOAT_EQ(1.0f, pAnim->GetEndTime());
}

TEST_F(PlaybackNodeTest, TerminateHoldsItsInputUntilItsVariableClears)
{
    AnimTree* pTree = PlayNodes({OutputText(1), TerminateText(2, true), AnimText(kWalkId, 0)});
    auto* pTerminate = Below<TerminateNode>(pTree);
    // Ticks twice to show that the node goes on refusing: no result, an untouched step, and an
    // input that stays at time 0.
    for (int tick = 0; tick < 2; ++tick)
    {
        float step = 0.25f;
        IBlendedAnim* pResult = nullptr;
        EXPECT_FALSE(pTerminate->Tick(&step, &pResult));
        EXPECT_EQ(nullptr, pResult);
        EXPECT_EQ(0.25f, step);
    }
    EXPECT_EQ(0.0f, LocalTime(pTerminate));
    hkQsTransform delta;
    // Zeroed first, so the w of 1 below can only come from the node writing an identity.
    delta.setZero();
    pTerminate->GetDeltaFrame(0.0f, 0.5f, &delta);
    EXPECT_EQ(1.0f, delta.m_rotation.m_vec(3));
    EXPECT_EQ(0.0f, delta.m_translation(0));

    bool stopped = false;
    int flag = 0;
    EXPECT_TRUE(pTree->GetVariable("Stop", &stopped));
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(pTree->GetVariable("Stop", &flag));
    EXPECT_EQ(1, flag);
    // A float write passes below and leaves the flag alone.
    EXPECT_FALSE(pTree->SetVariable("Stop", 0.0f));
    EXPECT_TRUE(pTerminate->IsTerminated());

    // The int overload clears the flag, and the very next tick plays the input from where it was
    // held.
    EXPECT_TRUE(pTree->SetVariable("Stop", 0));
    float step = 0.25f;
    IBlendedAnim* pResult = nullptr;
    EXPECT_TRUE(pTerminate->Tick(&step, &pResult));
    EXPECT_FLOAT_EQ(0.25f, LocalTime(pTerminate));
    EXPECT_TRUE(pTree->GetVariable("Stop", &flag));
    EXPECT_EQ(0, flag);
    pTree->ResetAnimations();
    // The reset brings back the value from the node's data, which was true, and not the last one
    // written.
    EXPECT_TRUE(pTerminate->IsTerminated());
}

TEST_F(PlaybackNodeTest, ATerminatedInputKeepsItsLastPoseWithoutRootMotion)
{
    // Under a blend, and directly under motion extraction.
    AnimTree* pBlended = PlayNodes(
        {OutputText(1), BlendText(2, 3, 0.5f), TerminateText(4, false), AnimText(kRunId, 0), AnimText(kWalkId, 0)}, 0);
    // The second tree has the terminate node right below the output, with no blend in between.
    AnimTree* pExtracted = PlayNodes({OutputText(1, 1), TerminateText(2, false), AnimText(kWalkId, 0)}, 1);
    int looped = 0;
    pBlended->Tick(0.2f, &looped);
    pExtracted->Tick(0.2f, &looped);
    // The pose at the moment of stopping, kept to compare with the pose after the later ticks.
    const float walkX = AnimNodeOf(pExtracted)->GetIBlendedAnim()->GetBoneLocalSpace(0)->m_translation(0);
    EXPECT_TRUE(pBlended->SetVariable("Stop", 1));
    EXPECT_TRUE(pExtracted->SetVariable("Stop", 1));
    // Several ticks, because the pose and the missing root motion have to hold on every one and
    // not just on the first after the stop.
    for (int tick = 0; tick < 3; ++tick)
    {
        SCOPED_TRACE(tick);
        pBlended->Tick(0.2f, &looped);
        pExtracted->Tick(0.2f, &looped);
        // The walk's half of the blend is identity: the blend moves half of the run's 3 units a
        // second over its step of 0.2 × 0.75 s.
        const hkQsTransform* pDelta = pBlended->GetDeltaTransform();
        ASSERT_NE(nullptr, pDelta);
        // The stopped walk still counts in the cycle length, so the run keeps its rate of 0.75:
        // 0.5 * 3 * 0.2 * 0.75 = 0.225 units.
        EXPECT_NEAR(0.5f * 3.0f * 0.2f * 0.75f, pDelta->m_translation(0), 1e-5f);
        // The tree still gives out the clip's own result, so the pose is the last one made and
        // only its movement is cleared.
        ASSERT_EQ(AnimNodeOf(pExtracted)->GetIBlendedAnim(), pExtracted->GetBlendedAnim());
        EXPECT_EQ(0.0f, pExtracted->GetDeltaTransform()->m_translation(0));
        EXPECT_EQ(walkX, pExtracted->GetBlendedAnim()->GetBoneLocalSpace(0)->m_translation(0));
    }
}

TEST_F(PlaybackNodeTest, BlendsWithAMissingInputOrAnInputReachedTwiceAreRefused)
{
    // The data names input A only. B is input 1 in the message, and the blend is node 1 in the
    // list.
    LoadTree({OutputText(1), TreeNodeText{"SingleBlendNodeData", {IntKey("InputFromA", 2)}}, AnimText(kWalkId)});
    ExpectAssert("input 1 of node 1 (SingleBlendNodeData) names no built node");
    // Both inputs name node 2. A node may have just one parent in the tree, so the second way to
    // it is reported.
    LoadTree({OutputText(1), BlendText(2, 2, 0.5f), AnimText(kWalkId)}, "00000000-0000-0000-0000-0000000000c2");
    ExpectAssert("node 2 (AnimNodeData) is reached twice from the output node");
    // Inputs of differing skeletons are reported; the node goes on with A's copy.
    Load("Wide", MakeKitPack(5, {1.0f}), "00000000-0000-0000-0000-0000000000a8");
    AnimTree* pTree = PlayNodes(
        {OutputText(1), BlendText(2, 3, 0.5f), AnimText(kWalkId), AnimText("00000000-0000-0000-0000-0000000000a8")});
    ExpectAssert("AnimTreeNodes: Tree.animtree has blended animations with differing bone counts!");
    int looped = 0;
    EXPECT_TRUE(pTree->Tick(0.1f, &looped));
    // The clip of input A has 3 bones and B's has 5. The result has A's count.
    EXPECT_EQ(3, pTree->GetBlendedAnim()->GetBoneCount());
}
