// The conditional node: its comparisons in single precision, operand writes and reads, and hard
// cuts between inputs that resume where they stood.
#include "Tools/Engine/Anim/ConditionalNode.h"
#include "Tools/Engine/Anim/TimingNodes.h"
#include "tests/Engine/Anim/AnimTreeTestSupport.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

using namespace AnimTreeNodes;

namespace
{
// Builds small trees of an output node, a conditional node and two animation inputs, then drives
// them through variables and ticks. The fixture loads a one second walk and a 0.6 second run, so
// the tree's duration shows which input is playing. PlayConditional turns an expression into a
// playing tree, and ConditionalOf fetches the node under test from it. The tests write the
// operands One and Two, tick where playback matters, and check the choice, the values read back
// and the local times of both inputs.
const char kRunId[] = "00000000-0000-0000-0000-0000000000a4";

// The inputs are positions in the node list passed to LoadTree: with the output at 0 and this node
// at 1, the defaults 2 and 3 are the two animations behind it.
TreeNodeText ConditionalText(const std::string& expression, int inputA = 2, int inputB = 3)
{
    return TreeNodeText{"ConditionalNodeData",
                        {StringKey("VariableOneName", "One"), StringKey("VariableTwoName", "Two"),
                         StringKey("ConditionalExpression", expression), FloatKey("VariableOne", 0.0f),
                         FloatKey("VariableTwo", 0.0f), IntKey("InputFromA", inputA), IntKey("InputFromB", inputB)}};
}
} // namespace

class ConditionalNodeTest : public AnimTreeTest
{
protected:
    void SetUp() override
    {
        AnimTreeTest::SetUp();
        LoadWalk();
        Load("Run", MakeKitPack(3, {3.0f}, 0.6f, 7), kRunId);
    }

    AnimTree* PlayConditional(const std::string& expression, int index = 0)
    {
        // The index becomes the last two hex digits, so cases run in a loop get ids of their own:
        // index 27 ends in 031b.
        char id[40];
        std::snprintf(id, sizeof(id), "00000000-0000-0000-0000-0000000003%02x", index);
        LoadTree({OutputText(1), ConditionalText(expression), AnimText(kWalkId, 0), AnimText(kRunId, 0)}, id);
        return Play(id);
    }

    static ConditionalNode* ConditionalOf(AnimTree* pTree)
    {
        // The cast gives null when the output's child is of another type, so this suits only trees
        // with the conditional directly below the output.
        return dynamic_cast<ConditionalNode*>(pTree->LazyGetParentNode()->GetChild());
    }
};

TEST_F(ConditionalNodeTest, ComparisonsFollowTheTableInSinglePrecision)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float above1 = std::nextafter(1.0f, 2.0f);
    struct Case
    {
        const char* m_pExpression;
        float m_One;
        float m_Two;
        bool m_SelectA;
    };
    // Equal operands pass "<" and ">" at 2 but not at 1, as with a margin of FLT_EPSILON: 1 +
    // FLT_EPSILON is the next float, while 2 + FLT_EPSILON rounds back to 2. Equality is spelled
    // "="; for "==", " <" and the empty text the expected choice is A whenever One has any bit
    // set, which is why -0.0f, with its sign bit, differs from 0.0f. NaN fails the ordered
    // comparisons and "=", and passes "!=".
    const Case kCases[] = {
        {"<", 1.0f, 1.0f, false},    {">", 1.0f, 1.0f, false},  {"<", 2.0f, 2.0f, true},   {">", 2.0f, 2.0f, true},
        {"<", 4.0f, 4.0f, true},     {"<", 1.0f, 2.0f, true},   {">", 2.0f, 1.0f, true},   {"<=", above1, 1.0f, true},
        {">=", 1.0f, above1, false}, {"<=", 1.5f, 1.0f, false}, {">=", 1.0f, 1.0f, true},  {"!=", 1.0f, 1.0f, false},
        {"!=", 1.0f, 2.0f, true},    {"=", 1.0f, 1.0f, true},   {"=", 1.0f, 2.0f, false},  {"==", 0.0f, 0.0f, false},
        {"==", -0.0f, 0.0f, true},   {" <", -0.0f, 5.0f, true}, {" <", 0.0f, 5.0f, false}, {"", 0.0f, 1.0f, false},
        {"", 0.5f, 0.0f, true},      {"<", nan, 1.0f, false},   {">", 1.0f, nan, false},   {"<=", nan, nan, false},
        {">=", nan, 1.0f, false},    {"!=", nan, 1.0f, true},   {"=", nan, nan, false},    {"", nan, 0.0f, true},
    };
    int index = 0;
    for (const Case& c : kCases)
    {
        // The trace prints six decimals, so the float just above 1 shows as 1.000000.
        SCOPED_TRACE(std::string("'") + c.m_pExpression + "' " + std::to_string(c.m_One) + " " +
                     std::to_string(c.m_Two));
        AnimTree* pTree = PlayConditional(c.m_pExpression, index++);
        EXPECT_TRUE(pTree->SetVariable("One", c.m_One));
        EXPECT_TRUE(pTree->SetVariable("Two", c.m_Two));
        // No tick lies between the writes and this check, so the choice has to follow the operands
        // without one.
        EXPECT_EQ(c.m_SelectA, ConditionalOf(pTree)->IsASelected());
    }
}

TEST_F(ConditionalNodeTest, OperandsAreFloatsWrittenAndReadThroughTheIntFormsToo)
{
    AnimTree* pTree = PlayConditional(">");
    // Both operands 0 from data: B.
    EXPECT_FALSE(ConditionalOf(pTree)->IsASelected());
    EXPECT_TRUE(pTree->SetVariable("One", 3));
    EXPECT_TRUE(ConditionalOf(pTree)->IsASelected());
    float value = 0.0f;
    EXPECT_TRUE(pTree->GetVariable("One", &value));
    EXPECT_EQ(3.0f, value);
    EXPECT_TRUE(pTree->SetVariable("Two", -2.7f));
    int truncated = 0;
    EXPECT_TRUE(pTree->GetVariable("Two", &truncated));
    // Reading a float operand as an int drops the fraction towards zero: -2.7 gives -2, where
    // rounding down would give -3.
    EXPECT_EQ(-2, truncated);
    // Values beyond the int range saturate.
    EXPECT_TRUE(pTree->SetVariable("Two", 1e20f));
    EXPECT_TRUE(pTree->GetVariable("Two", &truncated));
    EXPECT_EQ(std::numeric_limits<int>::max(), truncated);

    // A name of neither operand still reaches both inputs.
    EXPECT_TRUE(pTree->SetVariable("%startTime", 0.25f));
    // GetLinks hands out the addresses of the node's child pointers, hence the extra dereference;
    // input A comes first.
    Node** apLinks[Node::kMaxLinks];
    ASSERT_EQ(2, ConditionalOf(pTree)->GetLinks(apLinks));
    EXPECT_EQ(0.25f, static_cast<AnimNode*>(*apLinks[0])->GetStartTime());
    EXPECT_EQ(0.25f, static_cast<AnimNode*>(*apLinks[1])->GetStartTime());
    EXPECT_FALSE(pTree->SetVariable("Nobody", 1.0f));
}

TEST_F(ConditionalNodeTest, ASwitchIsAHardCutAndTheInputResumesWhereItStopped)
{
    AnimTree* pTree = PlayConditional(">=");
    ConditionalNode* pConditional = ConditionalOf(pTree);
    Node** apLinks[Node::kMaxLinks];
    pConditional->GetLinks(apLinks);
    auto* pWalk = static_cast<AnimNode*>(*apLinks[0]);
    auto* pRun = static_cast<AnimNode*>(*apLinks[1]);
    ASSERT_TRUE(pConditional->IsASelected());
    int looped = 0;
    pTree->Tick(0.25f, &looped);
    pTree->Tick(0.25f, &looped);
    // The tree returns the input's own anim object rather than a mixed one, which is what makes
    // the switch a hard cut.
    EXPECT_EQ(pWalk->GetIBlendedAnim(), pTree->GetBlendedAnim());
    EXPECT_FLOAT_EQ(1.0f, pTree->GetDuration());

    // 0 >= 1 fails, so B takes over. The walk has had two ticks and must stay at 0.5 while the run
    // advances to 0.25.
    pTree->SetVariable("Two", 1.0f);
    pTree->Tick(0.25f, &looped);
    EXPECT_EQ(pRun->GetIBlendedAnim(), pTree->GetBlendedAnim());
    EXPECT_FLOAT_EQ(0.6f, pTree->GetDuration());
    EXPECT_FLOAT_EQ(0.5f, pWalk->GetIBlendedAnim()->GetLocalTime());
    EXPECT_FLOAT_EQ(0.25f, pRun->GetIBlendedAnim()->GetLocalTime());

    pTree->SetVariable("Two", 0.0f);
    pTree->Tick(0.25f, &looped);
    // The walk goes on from 0.5 to 0.75 instead of restarting, and the run now keeps its 0.25.
    EXPECT_FLOAT_EQ(0.75f, pWalk->GetIBlendedAnim()->GetLocalTime());
    EXPECT_FLOAT_EQ(0.25f, pRun->GetIBlendedAnim()->GetLocalTime());
    // A reset reaches both inputs and keeps the operands and the choice.
    pTree->ResetAnimations();
    EXPECT_EQ(0.0f, pRun->GetIBlendedAnim()->GetLocalTime());
    EXPECT_TRUE(pConditional->IsASelected());
}

TEST_F(ConditionalNodeTest, BoolValuesBelowReadBack)
{
    // The terminate node sits between the conditional and the walk, which moves the run to
    // position 4.
    LoadTree({OutputText(1), ConditionalText("<", 2, 4),
              TreeNodeText{"TerminateNodeData",
                           {StringKey("Variable", "Stop"), IntKey("InputFrom", 3), BoolKey("Terminate", true)}},
              AnimText(kWalkId, 0), AnimText(kRunId, 0)});
    AnimTree* pTree = Play();
    bool stopped = false;
    EXPECT_TRUE(pTree->GetVariable("Stop", &stopped));
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(pTree->SetVariable("Stop", 0));
    EXPECT_TRUE(pTree->GetVariable("Stop", &stopped));
    EXPECT_FALSE(stopped);
    // The operands answer float and int reads but not bool ones, and no node below holds the name
    // either.
    EXPECT_FALSE(pTree->GetVariable("One", &stopped));
}
