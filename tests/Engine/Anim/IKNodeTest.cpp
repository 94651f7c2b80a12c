// The look-at and reach IK nodes, and the foot, ground, ragdoll and hot-bone nodes that pass their
// input through.
#include "Tools/Engine/Anim/IKNodes.h"
#include "Tools/Engine/Anim/PhysicalNodes.h"
#include "tests/Engine/Anim/IKNodeTestSupport.h"

using namespace AnimTreeNodes;

// Plays animation trees with IK or pass-through nodes above a clip and checks poses, variables and
// asserts. Text helpers build a node, PlayOverRig puts it between an output node and the rig and
// starts the tree, and the tests tick it and read results back. Where a pose must stay the
// input's, a second tree serves as reference and the poses are compared byte for byte. Frames last
// 1/30 s, and targets are given in world space through tree variables. Node pointers last only
// until their tree stops.
VQ_DEFINE_RESOURCE_TYPE(ImpulseRecorder, "ImpulseRecorder", "Entity", nullptr)

namespace
{
const char kLookType[] = "QN.Data.AnimTreeData+LookAtIKNodeData+IkSetup";

/// A look-at node on "Head" turning its +y axis (towards the tip) from its own origin, with a wide
/// cone around +y; `keys` replace those of the same name.
TreeNodeText LookAtText(std::vector<TreeKey> keys)
{
    // InputFrom is a position in the tree's node list, counted from 0: PlayOverRig puts the output
    // at 0, this node at 1 and the rig at 2.
    std::vector<TreeKey> all = {
        IntKey("InputFrom", 2),
        StringKey("BoneName", "Head"),
        StringKey("LookVariable", "look"),
        StringKey("WeightVariable", "lookWeight"),
        FloatKey("Weight", 1.0f),
        FloatKey("LookAtFilter", 1.0f),
        ObjectKey("IkSetup", kLookType,
                  {VectorKey("EyePositionLS", 0.0f, 0.0f, 0.0f), VectorKey("ForwardLS", 0.0f, 1.0f, 0.0f),
                   VectorKey("LimitAxis", 0.0f, 1.0f, 0.0f), FloatKey("LimitAngle", 3.0f)})};
    for (TreeKey& key : keys)
    {
        // Names must match exactly, so "Look" finds no default and is appended, while
        // "LookAtFilter" replaces its entry and the text keeps one key per name.
        auto same = std::find_if(all.begin(), all.end(), [&](const TreeKey& k) { return k.m_Name == key.m_Name; });
        if (same != all.end())
            *same = std::move(key);
        else
            all.push_back(std::move(key));
    }
    return TreeNodeText{"LookAtIKNodeData", all};
}

std::vector<TreeKey> FadeKeys(int inStart, int inEnd, int outStart, int outEnd)
{
    return {IntKey("BlendInStartFrame", inStart), IntKey("BlendInEndFrame", inEnd),
            IntKey("BlendOutStartFrame", outStart), IntKey("BlendOutEndFrame", outEnd)};
}

TreeNodeText ReachText(const std::string& start, const std::string& end, std::vector<TreeKey> fade)
{
    std::vector<TreeKey> keys = {IntKey("InputFrom", 2), StringKey("ReachVariable", "reach"),
                                 StringKey("StartBoneName", start), StringKey("EndBoneName", end)};
    // An empty fade leaves the four frame keys out of the text, which gives weight 0 from frame 0
    // on, like the rows of zeros in the fade table.
    for (TreeKey& key : fade)
        keys.push_back(std::move(key));
    return TreeNodeText{"ReachForIKNodeData", keys};
}

float Distance(const Vector& a, const Vector& b)
{
    return Math::Magnitude(a - b);
}
} // namespace

TEST_F(IKNodeTest, FadeWeightsRiseHoldAndFall)
{
    // With 10, 20, 40, 50, frame 15 is (15 - 10) / 10 = 0.5 up the rise and frame 45 is (50 - 45)
    // / 10 = 0.5 down the fall. With 10, 10 there is no rise to divide by, and even frame 0 gets
    // 1. With four zeros the fall is already over at frame 0, so of those rows only frame -1 gets
    // 1.
    struct Case
    {
        float m_Frame;
        float m_InStart, m_InEnd, m_OutStart, m_OutEnd;
        float m_Weight;
    } cases[] = {
        {15, 10, 20, 40, 50, 0.5f}, {30, 10, 20, 40, 50, 1.0f}, {45, 10, 20, 40, 50, 0.5f}, {60, 10, 20, 40, 50, 0.0f},
        {5, 10, 20, 40, 50, 0.0f},  {0, 10, 10, 40, 50, 1.0f},  {39, 10, 10, 40, 50, 1.0f}, {40, 10, 10, 40, 50, 1.0f},
        {-1, 0, 0, 0, 0, 1.0f},     {0, 0, 0, 0, 0, 0.0f},      {7, 0, 0, 0, 0, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Frame);
        EXPECT_FLOAT_EQ(c.m_Weight, IkFadeWeight(c.m_Frame, c.m_InStart, c.m_InEnd, c.m_OutStart, c.m_OutEnd));
    }

    // Through a playing look-at node the frame is the input's, and the weight multiplies.
    AnimTree* pTree = PlayOverRig(LookAtText(FadeKeys(10, 20, 40, 50)));
    LookAtIKNode* pLook = NodeOf<LookAtIKNode>(pTree);
    ASSERT_NE(nullptr, pLook);
    // Each half second is 15 frames, so the ticks land on frames 15, 30, 45 and 60, the same as
    // the first four rows above.
    const float expected[] = {0.5f, 1.0f, 0.5f, 0.0f};
    for (float weight : expected)
    {
        Tick(pTree, 0.5f);
        EXPECT_FLOAT_EQ(weight, pLook->GetFadeWeight()) << pLook->GetCurrentFrame();
    }
    EXPECT_TRUE(pTree->SetVariable("lookWeight", 0.5f));
    EXPECT_FLOAT_EQ(0.0f, pLook->GetFadeWeight());
    // The rewind returns to frame 0, and a second later the node is at frame 30, where the fade is
    // 1. The 0.5 therefore comes from the variable, which must outlive ResetAnimations.
    pTree->ResetAnimations();
    Tick(pTree, 1.0f);
    EXPECT_FLOAT_EQ(0.5f, pLook->GetFadeWeight());
}

TEST_F(IKNodeTest, LookAtTurnsTheBoneAndItsChildrenTowardsTheFilteredPoint)
{
    // The entity stands at x = 10, so the point's model-space form is 10 less on x.
    m_pEntity->m_World = Matrix(Vector(10.0f, 0.0f, 0.0f));
    // No fade keys are given, and the look-at node still turns the bone fully; a reach node
    // without them stays at weight 0.
    AnimTree* pTree = PlayOverRig(LookAtText({VectorKey("Look", 11.0f, 3.0f, 0.0f)}));
    LookAtIKNode* pLook = NodeOf<LookAtIKNode>(pTree);
    ASSERT_NE(nullptr, pLook);
    pTree->ResetAnimations();
    // "Head" is found as "head": its +y now points at (1, 3, 0) from (0, 2, 0), and the tip follows.
    const Vector tip = ModelPosition(pTree, 3);
    // From (0, 2, 0) to (1, 3, 0) the direction is (1, 1, 0), or (0.7071, 0.7071, 0) at length 1.
    // The tip sits one unit from the head, so it lands at (0.7071, 2.7071, 0).
    EXPECT_NEAR(std::sqrt(0.5f), tip.GetX(), 1e-4f);
    EXPECT_NEAR(2.0f + std::sqrt(0.5f), tip.GetY(), 1e-4f);
    EXPECT_NEAR(2.0f, ModelPosition(pTree, 2).GetY(), 1e-6f);
    // Local space is brought up to date.
    EXPECT_NEAR(PoseOf(pTree)->getBoneModelSpace(2).m_rotation.m_vec(2),
                PoseOf(pTree)->getSyncedPoseLocalSpace()[2].m_rotation.m_vec(2), 1e-6f);

    // The variable keeps the world-space point as it was given, 11 on x, and not the model-space 1
    // that the turn is based on.
    Vector look;
    EXPECT_TRUE(pTree->GetVariable("look", &look));
    EXPECT_FLOAT_EQ(11.0f, look.GetX());
    float weight = 0.0f;
    EXPECT_TRUE(pTree->GetVariable("lookWeight", &weight));
    EXPECT_FLOAT_EQ(1.0f, weight);
    EXPECT_FALSE(pTree->SetVariable("unknown", 2.0f));
    EXPECT_FALSE(pTree->GetVariable("unknown", &look));
}

TEST_F(IKNodeTest, TheLookFilterStepsPerTickAndFreezesAtWeightZero)
{
    AnimTree* pTree = PlayOverRig(LookAtText({FloatKey("LookAtFilter", 0.25f), VectorKey("Look", 0.0f, 3.0f, 4.0f)}));
    AnimTree* pPlain = PlayOverRig(TreeNodeText{"TrimNodeData", {IntKey("InputFrom", 2), IntKey("EndFrame", 90)}},
                                   "00000000-0000-0000-0000-0000000000c2");
    LookAtIKNode* pLook = NodeOf<LookAtIKNode>(pTree);
    ASSERT_NE(nullptr, pLook);
    pTree->ResetAnimations();
    EXPECT_FLOAT_EQ(0.0f, pLook->GetLastLookAt().GetX());

    // The target jumps 4 units along x; the point follows a quarter of what remains per tick.
    const Vector jumped(4.0f, 3.0f, 4.0f);
    EXPECT_TRUE(pTree->SetVariable("look", &jumped));
    // A quarter of 4 is 1 and leaves 3; a quarter of 3 is 0.75 and leaves 2.25; a quarter of that
    // is 0.5625. The point then stands at 2.3125 on x.
    const float steps[] = {1.0f, 0.75f, 0.5625f};
    // The uneven lengths, one of them 0 s, show that elapsed time plays no part in the filter.
    const float ticks[] = {0.1f, 0.5f, 0.0f};
    float previous = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        Tick(pTree, ticks[i]);
        EXPECT_FLOAT_EQ(steps[i], pLook->GetLastLookAt().GetX() - previous) << "tick " << i;
        previous = pLook->GetLastLookAt().GetX();
    }

    // At weight 0 the pose is the animation's and the point stays where it was.
    EXPECT_TRUE(pTree->SetVariable("lookWeight", 0.0f));
    Tick(pTree, 0.1f);
    // The two clocks need not agree for this comparison, because the rig holds one pose for its
    // whole length.
    Tick(pPlain, 0.8f);
    EXPECT_FLOAT_EQ(previous, pLook->GetLastLookAt().GetX());
    EXPECT_TRUE(SamePose(pTree, pPlain));
    // Back at 1 the turn resumes from there.
    EXPECT_TRUE(pTree->SetVariable("lookWeight", 1.0f));
    Tick(pTree, 0.1f);
    // 1.6875 units are left, so the point moves on by 0.421875 to 2.734375; had it followed the
    // target during weight 0, it would be further along.
    EXPECT_FLOAT_EQ(previous + (4.0f - previous) * 0.25f, pLook->GetLastLookAt().GetX());
    EXPECT_FALSE(SamePose(pTree, pPlain));
}

TEST_F(IKNodeTest, ALookAtBoneThatIsNotFoundAssertsAndLeavesThePose)
{
    // The target lies well off the rig's axis, so turning some other bone in place of "neck" would
    // change the pose and fail the comparison.
    AnimTree* pTree = PlayOverRig(LookAtText({StringKey("BoneName", "neck"), VectorKey("Look", 5.0f, 0.0f, 0.0f)}));
    AnimTree* pPlain = PlayOverRig(LinkText("MotionExtractionNodeData", 2), "00000000-0000-0000-0000-0000000000c2");
    Tick(pTree, 0.5f);
    ExpectAssert("Bone \"neck\" could not be found for LookAt IK Solver");
    Tick(pPlain, 0.5f);
    EXPECT_TRUE(SamePose(pTree, pPlain));
}

TEST_F(IKNodeTest, ReachBlendsTheSolvedChainByItsWeight)
{
    m_pEntity->m_World = Matrix(Vector(10.0f, 0.0f, 0.0f));
    const Matrix target(Vector(11.5f, 2.0f, 0.0f));
    const Vector targetModel(1.5f, 2.0f, 0.0f);
    // The resting tip is sqrt(1.5 * 1.5 + 1 * 1), about 1.80, from the target, so a chain that
    // moves must bring it within about 0.90.
    const float untouched = Distance(Vector(0.0f, 3.0f, 0.0f), targetModel);
    // All rows are judged after 0.5 s, at frame 15, where the 0, 0, 80, 90 fade is 1 and the 40,
    // 50, 80, 90 fade is still 0. The two rows with unusable bones thus have full weight, and only
    // the chain itself can keep them still. The first row also checks that bone names match
    // without regard to case.
    struct Case
    {
        const char* m_pName;
        TreeNodeText m_Node;
        bool m_Moves;
    } cases[] = {
        {"weight 1 from the first frame", ReachText("Spine", "ZNULL_TIP", FadeKeys(0, 0, 80, 90)), true},
        {"no fade frames: weight 0 from frame 0", ReachText("spine", "znull_tip", {}), false},
        {"weight 0 before the blend-in", ReachText("spine", "znull_tip", FadeKeys(40, 50, 80, 90)), false},
        {"end bone not found", ReachText("spine", "hand", FadeKeys(0, 0, 80, 90)), false},
        {"start bone not above the end bone", ReachText("head", "spine", FadeKeys(0, 0, 80, 90)), false},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        char id[40];
        // Trees take ids ending in 0200 to 0204 and references 0301 to 0305, so no row reuses a
        // loaded tree. An id is 36 characters plus the terminator, which fits in 40.
        std::snprintf(id, sizeof(id), "00000000-0000-0000-0000-0000000002%02x", index++);
        AnimTree* pTree = PlayOverRig(c.m_Node, id);
        std::snprintf(id, sizeof(id), "00000000-0000-0000-0000-0000000003%02x", index);
        AnimTree* pPlain = PlayOverRig(LinkText("MotionExtractionNodeData", 2), id);
        EXPECT_TRUE(pTree->SetVariable("reach", &target));
        Matrix readBack;
        EXPECT_TRUE(pTree->GetVariable("reach", &readBack));
        EXPECT_TRUE(readBack == target);
        Tick(pTree, 0.5f);
        Tick(pPlain, 0.5f);
        if (c.m_Moves)
        {
            EXPECT_LT(Distance(ModelPosition(pTree, 3), targetModel), 0.5f * untouched);
            EXPECT_NEAR(0.0f, ModelPosition(pTree, 0).GetX(), 1e-6f) << "the root is not in the chain";
        }
        else
        {
            // The node has to leave the pose alone here: solving and blending the result away
            // could leave rounding differences, which a byte comparison reports.
            EXPECT_TRUE(SamePose(pTree, pPlain));
        }
    }
}

TEST_F(IKNodeTest, PassThroughKindsPlayExactlyAsTheirInput)
{
    // Each InputFrom names the next entry, so the chain runs output 0, foot 1, ground 2, ragdoll
    // 3, hot bone 4, walk 5.
    LoadTree({OutputText(1),
              TreeNodeText{"FootIKNodeData", {IntKey("InputFrom", 2), IntKey("Frame", 12), BoolKey("Enable", true)}},
              TreeNodeText{"BlendToGroundNodeData",
                           {IntKey("InputFrom", 3), IntKey("StartFrame", 15), IntKey("EndFrame", -1)}},
              TreeNodeText{"RagdollBlendNodeData",
                           {IntKey("InputFrom", 4), StringKey("WeightVariable", "ragdoll"), FloatKey("Weight", 0.7f),
                            IntKey("Frame", 3)}},
              TreeNodeText{
                  "HotBoneNodeData",
                  {IntKey("InputFrom", 5),
                   ObjectKey("EnabledHotBones", "System.Collections.ArrayList", {IntKey("Item", 2), IntKey("Item", 3)}),
                   StringKey("PhysicsName", std::string(40, 'p')), IntKey("NumIterations", 6)}},
              AnimText(kWalkId, 1)});
    LoadWalk();
    LoadTree({OutputText(1), AnimText(kWalkId, 1)}, "00000000-0000-0000-0000-0000000000c2");
    // Taken before either tree plays. Both are then given the entity, yet the count may rise by
    // one only, for the ground node.
    const unsigned int entityRefs = m_pEntityHandle->GetRefCount();

    AnimTree* pTree = Play(kTreeId, m_pEntityHandle);
    // Trees start without a ragdoll.
    ExpectAssert("Ragdoll Toggle Node was not supplied a valid ragdoll");
    AnimTree* pPlain = Play("00000000-0000-0000-0000-0000000000c2", m_pEntityHandle);
    EXPECT_EQ(entityRefs + 1, m_pEntityHandle->GetRefCount()) << "the ground node holds the entity";

    auto* pFoot = NodeOf<FootIKNode>(pTree);
    ASSERT_NE(nullptr, pFoot);
    auto* pGround = dynamic_cast<BlendToGroundNode*>(pFoot->GetChild());
    auto* pRagdoll = dynamic_cast<RagdollBlendNode*>(pGround->GetChild());
    auto* pHot = dynamic_cast<HotBoneNode*>(pRagdoll->GetChild());
    ASSERT_NE(nullptr, pHot);
    EXPECT_TRUE(pFoot->IsEnabled());
    EXPECT_FLOAT_EQ(12.0f, pFoot->GetFrame());
    // Start frame 15 becomes 15 / 30 = 0.5 s, while an end frame of -1 stays -1 and is not scaled.
    EXPECT_FLOAT_EQ(0.5f, pGround->GetStartTime());
    EXPECT_FLOAT_EQ(-1.0f, pGround->GetEndTime());
    EXPECT_FLOAT_EQ(3.0f, pRagdoll->GetFrame());
    ASSERT_EQ(2u, pHot->GetNumBoneIndices());
    EXPECT_EQ(2, pHot->GetBoneIndices()[0]);
    EXPECT_EQ(3, pHot->GetBoneIndices()[1]);
    // Of the 40 letters given, the node keeps the first 36.
    EXPECT_EQ(36u, std::strlen(pHot->GetPhysicsAssetName()));
    EXPECT_EQ(6, pHot->GetNumIterations());

    EXPECT_FLOAT_EQ(pPlain->GetDuration(), pTree->GetDuration());
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        int loopedA = 0, loopedB = 0;
        EXPECT_EQ(pPlain->Tick(0.3f, &loopedB), pTree->Tick(0.3f, &loopedA));
        EXPECT_EQ(loopedB, loopedA);
        EXPECT_FLOAT_EQ(pPlain->GetCurrentTime(), pTree->GetCurrentTime());
        EXPECT_TRUE(SamePose(pTree, pPlain));
        EXPECT_EQ(0, std::memcmp(pPlain->GetDeltaTransform(), pTree->GetDeltaTransform(), sizeof(hkQsTransform)));
    }

    // The ragdoll weight is the one variable of these kinds.
    float weight = 0.0f;
    EXPECT_TRUE(pTree->GetVariable("ragdoll", &weight));
    EXPECT_FLOAT_EQ(0.7f, weight);
    EXPECT_TRUE(pTree->SetVariable("ragdoll", 0.3f));
    EXPECT_TRUE(pTree->GetVariable("ragdoll", &weight));
    EXPECT_FLOAT_EQ(0.3f, weight);
    // Variable names are matched with their case, unlike the bone names of the IK nodes, and the
    // refused set leaves 0.3 in place.
    EXPECT_FALSE(pTree->SetVariable("Ragdoll", 0.5f));
    EXPECT_FALSE(pTree->GetVariable("Ragdoll", &weight));
    EXPECT_FLOAT_EQ(0.3f, pRagdoll->GetWeight());

    // Stopping forgets the hot-bone list in the tree's copy only (seen on a copy of the node over an
    // empty input, as a stopped tree frees its block); the next tree shares the asset's list.
    const int* pAssetList = static_cast<AnimTreeAsset*>(Handle(kTreeId)->m_pResource)->GetHotBoneLists().Get(0);
    EXPECT_EQ(pAssetList, pHot->GetBoneIndices());
    // The copy starts out with the live node's child pointer. Giving it an input of its own before
    // Uninitialize keeps the stop away from the tree that is still playing.
    AnimNode emptyInput{};
    HotBoneNode stopped(*pHot);
    stopped.SetChild(&emptyInput);
    stopped.Uninitialize();
    EXPECT_EQ(0u, stopped.GetNumBoneIndices());
    EXPECT_EQ(nullptr, stopped.GetBoneIndices());
    EXPECT_EQ(pAssetList, pHot->GetBoneIndices());
    // This has to follow the last use of pHot and the other node pointers, since stopping frees
    // the block they live in. The count returns to its start although the plain tree is still
    // playing with the same entity.
    pTree->Uninitialize();
    EXPECT_EQ(entityRefs, m_pEntityHandle->GetRefCount());
    AnimTree* pAgain = Play(kTreeId, m_pEntityHandle);
    ExpectAssert("Ragdoll Toggle Node was not supplied a valid ragdoll");
    auto* pHotAgain = dynamic_cast<HotBoneNode*>(
        dynamic_cast<RagdollBlendNode*>(
            dynamic_cast<BlendToGroundNode*>(NodeOf<FootIKNode>(pAgain)->GetChild())->GetChild())
            ->GetChild());
    ASSERT_EQ(2u, pHotAgain->GetNumBoneIndices());
    EXPECT_EQ(pAssetList, pHotAgain->GetBoneIndices());
    EXPECT_EQ(3, pAssetList[1]);
}

// Neither gap may stop playback: the null entity is reported by an assert, the list without items
// counts 0 bones, and Tick still returns true.
TEST_F(IKNodeTest, AnEmptyHotBoneListAndAGroundNodeWithoutEntityAreSafe)
{
    LoadWalk();
    LoadTree({OutputText(1), TreeNodeText{"BlendToGroundNodeData", {IntKey("InputFrom", 2)}},
              TreeNodeText{"HotBoneNodeData",
                           {IntKey("InputFrom", 3), ObjectKey("EnabledHotBones", "System.Collections.ArrayList", {})}},
              AnimText(kWalkId, 1)});
    AnimTree* pTree = Play(kTreeId, nullptr);
    ExpectAssert("BlendToGround anim node must be given a valid Entity");
    auto* pGround = NodeOf<BlendToGroundNode>(pTree);
    ASSERT_NE(nullptr, pGround);
    EXPECT_EQ(nullptr, pGround->GetResourceHandle());
    auto* pHot = dynamic_cast<HotBoneNode*>(pGround->GetChild());
    ASSERT_NE(nullptr, pHot);
    EXPECT_EQ(0u, pHot->GetNumBoneIndices());
    int looped = 0;
    EXPECT_TRUE(pTree->Tick(0.5f, &looped));
    pTree->Uninitialize();
}

// Curves have no skeleton pose to solve, so both IK nodes must report the input and hand the
// keyframe result on.
TEST_F(IKNodeTest, KeyframeResultsAssertAndPassUnchanged)
{
    KeyframeFile curve;
    curve.AddFloat("A", {{0.0f, 1.0f}, {1.0f, 2.0f}});
    Load("Curve", curve.Bytes(), kCurveId);
    const Vector look(1.0f, 2.0f, 3.0f);
    const Matrix reach(Vector(1.0f, 2.0f, 0.0f));
    struct Case
    {
        TreeNodeText m_Node;
        const char* m_pAssert;
    } cases[] = {
        {LookAtText({IntKey("InputFrom", 2)}), "LookAt Node was called with a node which is not a Havok Animation"},
        {ReachText("spine", "znull_tip", FadeKeys(0, 0, 80, 90)),
         "ReachFor Node was called with interfaces which is not havok Animation"},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pAssert);
        char id[40];
        std::snprintf(id, sizeof(id), "00000000-0000-0000-0000-0000000004%02x", index++);
        LoadTree({OutputText(1), c.m_Node, AnimText(kCurveId, 1)}, id);
        AnimTree* pTree = Play(id, m_pEntityHandle);
        // Both variables are set on both trees and the return values ignored, because each tree
        // knows only one of the two names.
        pTree->SetVariable("look", &look);
        pTree->SetVariable("reach", &reach);
        Tick(pTree, 0.5f);
        ExpectAssert(c.m_pAssert);
        ASSERT_EQ(IBlendedAnim::Keyframe, pTree->GetBlendedAnim()->GetType());
    }
}
