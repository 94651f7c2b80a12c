// The anim node (window, clamp, reserved variables, passes) and the single-input nodes that pass
// playback through: motion extraction, snap matrix and time scale.
#include "Tools/Engine/Anim/PassThroughNodes.h"
#include "tests/Engine/Anim/AnimTreeTestSupport.h"

using namespace AnimTreeNodes;

namespace
{
// Plays trees built from text over a 2 s walk and checks the time window, loops and held
// references of their nodes. Settings go in as reserved "%" variables, mostly through the tree,
// which hands them down to the anim node, and ticks go either straight to that node or through the
// whole tree. The tests rely on the clip loaded in SetUp, whose root moves one unit a second along
// x, so the distance moved equals the time played.
const char kTwoSecondId[] = "00000000-0000-0000-0000-0000000000a3";
}

class AnimNodeTest : public AnimTreeTest
{
protected:
    void SetUp() override
    {
        AnimTreeTest::SetUp();
        // One clip of three bones at speed 1, with 21 samples over 2 s and so 0.1 s between them.
        Load("Long", MakeKitPack(3, {1.0f}, 2.0f, 21), kTwoSecondId);
    }

    /// A tree of one anim node over a 2 s walk, as the tree asset `index`; returns its node.
    AnimNode* PlayTwoSeconds(int loopCount, int index = 0)
    {
        // The id is 36 characters and a terminator, which fits in 40. The index fills the last two
        // hex digits, so trees loaded in one test under different indices do not share an id.
        char id[40];
        std::snprintf(id, sizeof(id), "00000000-0000-0000-0000-0000000001%02x", index);
        // Nodes are numbered by their place in the list, so OutputText(1) takes its input from the
        // anim node behind it.
        LoadTree({OutputText(1), AnimText(kTwoSecondId, loopCount)}, id);
        m_pTree = Play(id);
        return AnimNodeOf(m_pTree);
    }

    // The step is a copy, so a change the node makes through the pointer does not reach the
    // caller. The result handed out must be the node's own blended anim.
    bool TickNode(AnimNode* pNode, float step)
    {
        IBlendedAnim* pResult = nullptr;
        const bool playing = pNode->Tick(&step, &pResult);
        EXPECT_EQ(pNode->GetIBlendedAnim(), pResult);
        return playing;
    }

    AnimTree* m_pTree = nullptr;
};

TEST_F(AnimNodeTest, ReservedVariablesConvertFramesAndLimitTheEnd)
{
    AnimNode* pNode = PlayTwoSeconds(1);
    EXPECT_FLOAT_EQ(0.0f, pNode->GetStartTime());
    EXPECT_FLOAT_EQ(2.0f, pNode->GetEndTime());
    EXPECT_FLOAT_EQ(2.0f, pNode->GetDuration());

    // 90 frames at 30 a second are 3 s, past the clip's 2 s, so the end stays at 2.
    EXPECT_TRUE(m_pTree->SetVariable("%endFrame", 90));
    EXPECT_FLOAT_EQ(2.0f, pNode->GetEndTime());
    EXPECT_TRUE(m_pTree->SetVariable("%endTime", 1.5f));
    EXPECT_FLOAT_EQ(1.5f, pNode->GetEndTime());
    // The start is held neither to the end nor to the clip, so the window can turn negative: 1.5 -
    // 5 = -3.5.
    EXPECT_TRUE(m_pTree->SetVariable("%startTime", 5.0f));
    EXPECT_FLOAT_EQ(5.0f, pNode->GetStartTime());
    EXPECT_FLOAT_EQ(-3.5f, pNode->GetDuration());

    // A float write of a frame is truncated first.
    EXPECT_TRUE(m_pTree->SetVariable("%startFrame", 12.9f));
    // 12 / 30 = 0.4; an untruncated 12.9 would have given 0.43.
    EXPECT_FLOAT_EQ(0.4f, pNode->GetStartTime());
    int frame = 0;
    EXPECT_TRUE(m_pTree->GetVariable("%startFrame", &frame));
    EXPECT_EQ(12, frame);
    float value = 0.0f;
    EXPECT_TRUE(m_pTree->GetVariable("%startFrame", &value));
    EXPECT_EQ(12.0f, value);
    // The end frame follows the end time last set, 1.5 * 30 = 45, and not the 90 written earlier.
    EXPECT_TRUE(m_pTree->GetVariable("%endFrame", &frame));
    EXPECT_EQ(45, frame);
    EXPECT_TRUE(m_pTree->GetVariable("%endTime", &value));
    EXPECT_FLOAT_EQ(1.5f, value);

    // "%clampAtEnd" is taken on write, as an int or a float, and never read.
    EXPECT_TRUE(m_pTree->SetVariable("%clampAtEnd", 1.0f));
    EXPECT_TRUE(pNode->GetClampAtEnd());
    EXPECT_FALSE(m_pTree->GetVariable("%clampAtEnd", &frame));
    EXPECT_FALSE(m_pTree->GetVariable("%clampAtEnd", &value));
    // A frame can be read as an int or a float; a bool read and a string write are refused.
    bool flag = false;
    EXPECT_FALSE(m_pTree->GetVariable("%startFrame", &flag));
    EXPECT_FALSE(m_pTree->SetVariable("%startFrame", "12"));
}

TEST_F(AnimNodeTest, ThePassEndsWhenTheStepReachesTheEndAndTheClampCutsTheLastStep)
{
    struct Case
    {
        const char* m_pName;
        // Counts of 0 and below play without end.
        int m_LoopCount;
        bool m_Clamp;
        float m_EndTime;
        /// Local time after stepping 0.45 s then 0.1 s, and the answers of those ticks.
        float m_LocalTime;
        bool m_FirstPlaying;
        bool m_SecondPlaying;
    };
    // 0.45 + 0.1 = 0.55 passes the 0.5 end. With the clamp the last step is cut to 0.05; without
    // it, or when no pass is the last, local time runs on to 0.55. An end of 0.45 is already met
    // by the first step, so the second adds nothing.
    const Case kCases[] = {
        {"clamped last pass", 1, true, 0.5f, 0.5f, true, false},
        {"unclamped last pass", 1, false, 0.5f, 0.55f, true, false},
        {"reaching the end exactly", 1, true, 0.45f, 0.45f, false, false},
        {"endless", 0, true, 0.5f, 0.55f, true, true},
        {"negative loop count plays on", -1, true, 0.5f, 0.55f, true, true},
    };
    int index = 0;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_pName);
        AnimNode* pNode = PlayTwoSeconds(c.m_LoopCount, index++);
        m_pTree->SetVariable("%endTime", c.m_EndTime);
        pNode->SetVariable("%clampAtEnd", c.m_Clamp ? 1 : 0);
        EXPECT_EQ(c.m_FirstPlaying, TickNode(pNode, 0.45f));
        EXPECT_EQ(c.m_SecondPlaying, TickNode(pNode, 0.1f));
        EXPECT_FLOAT_EQ(c.m_LocalTime, pNode->GetIBlendedAnim()->GetLocalTime());
        if (!c.m_SecondPlaying)
        {
            // Finished: steps of 0 and false from then on.
            EXPECT_FALSE(TickNode(pNode, 0.3f));
            EXPECT_FLOAT_EQ(c.m_LocalTime, pNode->GetIBlendedAnim()->GetLocalTime());
        }
    }
}

TEST_F(AnimNodeTest, ResetLoopCountCarriesTheOvershootAndResetsGoToTheStart)
{
    AnimNode* pNode = PlayTwoSeconds(1);
    m_pTree->SetVariable("%startTime", 0.5f);
    m_pTree->SetVariable("%endTime", 1.5f);
    // A fresh node plays from 0 whatever its start.
    EXPECT_FALSE(TickNode(pNode, 1.6f));
    // The window is 1.5 - 0.5 = 1 s long, so one finished pass leaves 1.6 - 1 = 0.6 s, which is
    // frame 18. Local time still includes that pass.
    EXPECT_EQ(1, pNode->GetCurrentLoop());
    EXPECT_FLOAT_EQ(1.6f, pNode->GetIBlendedAnim()->GetLocalTime());
    EXPECT_FLOAT_EQ(0.6f, pNode->GetCurrentTime());
    EXPECT_FLOAT_EQ(18.0f, pNode->GetCurrentFrame());
    // Takes the finished pass out of local time too, 1.6 - 1 = 0.6, so the next pass begins with
    // the overshoot.
    pNode->ResetLoopCount();
    EXPECT_EQ(0, pNode->GetCurrentLoop());
    EXPECT_FLOAT_EQ(0.6f, pNode->GetIBlendedAnim()->GetLocalTime());
    // Without a completed pass the local time stays.
    pNode->ResetLoopCount();
    EXPECT_FLOAT_EQ(0.6f, pNode->GetIBlendedAnim()->GetLocalTime());

    // 0.6 + 1 = 1.6 finishes the pass again. ResetAnimation then goes back to the start at 0.5 and
    // drops the overshoot.
    EXPECT_FALSE(TickNode(pNode, 1.0f));
    pNode->ResetAnimation();
    EXPECT_EQ(0, pNode->GetCurrentLoop());
    EXPECT_FLOAT_EQ(0.5f, pNode->GetIBlendedAnim()->GetLocalTime());

    // Another asset's reload changes nothing; its own clears the passes.
    EXPECT_FALSE(TickNode(pNode, 1.0f));
    // The tick from 0.5 met the 1.5 end exactly, which completes a pass, so there is a count for a
    // reload to clear.
    pNode->OnAssetReloaded(Handle(kTreeId));
    EXPECT_EQ(1, pNode->GetCurrentLoop());
    pNode->OnAssetReloaded(Handle(kTwoSecondId));
    EXPECT_EQ(0, pNode->GetCurrentLoop());
}

TEST_F(AnimNodeTest, AnAnimationThatDoesNotResolvePlaysAnEmptyResult)
{
    // No asset is loaded under this id. With a loop count of 0 there is no last pass, so even a
    // clip of length 0 keeps the tree playing below.
    LoadTree({OutputText(1), AnimText("00000000-0000-0000-0000-0000000000ee", 0)});
    AnimTree* pTree = Play();
    ExpectAssert("is not loaded");
    ExpectAssert("holds no data");
    AnimNode* pNode = AnimNodeOf(pTree);
    ASSERT_NE(nullptr, pNode->GetIBlendedAnim());
    EXPECT_EQ(IBlendedAnim::Keyframe, pNode->GetIBlendedAnim()->GetType());
    EXPECT_EQ(0.0f, pTree->GetDuration());
    int looped = 0;
    EXPECT_TRUE(pTree->Tick(0.5f, &looped));
    EXPECT_TRUE(pTree->Tick(0.5f, &looped));
}

TEST_F(AnimNodeTest, MotionExtractionClearsTheTickDeltaButNotSpanQueries)
{
    // The two trees differ only in the second argument of OutputText, which brings in motion
    // extraction.
    LoadTree({OutputText(1, 1), AnimText(kTwoSecondId, 0)}, "00000000-0000-0000-0000-0000000000d1");
    LoadTree({OutputText(1), AnimText(kTwoSecondId, 0)}, "00000000-0000-0000-0000-0000000000d2");
    AnimTree* pExtracted = Play("00000000-0000-0000-0000-0000000000d1");
    AnimTree* pPlain = Play("00000000-0000-0000-0000-0000000000d2");
    // Three ticks of 0.5 s stop at 1.5 s, short of the 2 s wrap, so the plain tree moves 0.5 in
    // each.
    for (int tick = 0; tick < 3; ++tick)
    {
        int looped = 0;
        pExtracted->Tick(0.5f, &looped);
        pPlain->Tick(0.5f, &looped);
        EXPECT_EQ(0.0f, pExtracted->GetDeltaTransform()->m_translation(0));
        EXPECT_EQ(1.0f, pExtracted->GetDeltaTransform()->m_rotation.m_vec(3));
        EXPECT_NEAR(0.5f, pPlain->GetDeltaTransform()->m_translation(0), 1e-5f);
    }
    Matrix delta;
    pExtracted->GetDeltaMatrix(0.0f, 0.5f, &delta);
    EXPECT_NEAR(0.5f, delta.matrix[0][3], 1e-5f);
    EXPECT_FLOAT_EQ(pPlain->GetDuration(), pExtracted->GetDuration());
}

TEST_F(AnimNodeTest, SnapMatrixAndTimeScaleNodesHoldTheirReferencesWhileInitialised)
{
    // The chain runs output, snap matrix, time scale, anim, linked by list index.
    LoadTree({OutputText(1), LinkText("SnapMatrixNodeData", 2),
              TreeNodeText{"TimeScaleNodeData",
                           {IntKey("InputFrom", 3), AssetKey("Animation", kTwoSecondId), IntKey("StartFrame", 4)}},
              AnimText(kTwoSecondId, 0)});
    ResourceHandle* pAnim = Handle(kTwoSecondId);
    ResourceHandleScope player{ResourceID("00000000-0000-0000-0000-0000000000e1")};
    // The counts are taken after loading, because the tree asset depends on the animation too, and
    // before Play, so the differences below belong to the playing nodes.
    const unsigned int animRefs = pAnim->GetRefCount();
    const unsigned int playerRefs = player.GetHandle()->GetRefCount();

    AnimTree* pTree = Play(kTreeId, player.GetHandle());
    // The time-scale node and the anim node each hold the animation.
    EXPECT_EQ(animRefs + 2, pAnim->GetRefCount());
    EXPECT_EQ(playerRefs + 1, player.GetHandle()->GetRefCount());
    // Nothing of the playback changes through them.
    EXPECT_FLOAT_EQ(2.0f, pTree->GetDuration());
    int looped = 0;
    pTree->Tick(0.5f, &looped);
    EXPECT_FLOAT_EQ(0.5f, pTree->GetCurrentTime());
    // The variable passes through both nodes to reach the anim node: 30 / 30 = 1 s.
    EXPECT_TRUE(pTree->SetVariable("%endFrame", 30));
    EXPECT_FLOAT_EQ(1.0f, pTree->GetDuration());
    // The nodes in between hand on the anim node's own object and make none themselves.
    EXPECT_EQ(pTree->GetBlendedAnim(), AnimNodeOf(pTree)->GetIBlendedAnim());
    pTree->Uninitialize();
    EXPECT_EQ(animRefs, pAnim->GetRefCount());
    EXPECT_EQ(playerRefs, player.GetHandle()->GetRefCount());

    // Without an entity the snap-matrix node asserts and holds nothing; an empty animation is none.
    LoadTree(
        {OutputText(1), LinkText("SnapMatrixNodeData", 2), LinkText("TimeScaleNodeData", 3), AnimText(kTwoSecondId, 0)},
        "00000000-0000-0000-0000-0000000000c3");
    // Its anim node is the asset's one more dependency.
    const unsigned int aloneRefs = pAnim->GetRefCount();
    AnimTree* pAlone = Play("00000000-0000-0000-0000-0000000000c3");
    ExpectAssert("SnapMatrix node must be given a valid Entity");
    // One reference instead of two, as this time-scale node names no animation and the anim node
    // is the one holder left.
    EXPECT_EQ(aloneRefs + 1, pAnim->GetRefCount());
    auto* pSnap = dynamic_cast<SnapMatrixNode*>(pAlone->LazyGetParentNode()->GetChild());
    ASSERT_NE(nullptr, pSnap);
    EXPECT_EQ(nullptr, pSnap->GetResourceHandle());
    EXPECT_TRUE(pAlone->Tick(0.5f, &looped));
    pAlone->Uninitialize();
    EXPECT_EQ(aloneRefs, pAnim->GetRefCount());
}
