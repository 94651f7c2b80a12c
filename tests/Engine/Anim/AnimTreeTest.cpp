// Anim-tree assets (the node block, its checks and data values) and playing trees (copies, loops,
// the output node's bone lists, reloads).
#include "Tools/Engine/Anim/PassThroughNodes.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "tests/Engine/Anim/AnimTreeTestSupport.h"

#include <cstring>

using namespace AnimTreeNodes;

// Loads the same two nodes with and without the ExtractMotion key and compares the assets, so that
// each difference comes from the inserted node.
TEST_F(AnimTreeTest, ExtractMotionAddsANodeBelowTheOutputAndForwardLinksResolve)
{
    LoadWalk();
    // The output node names an input listed after it.
    AnimTreeAsset* pPlain = LoadTree({OutputText(1), AnimText(kWalkId)});
    AnimTreeAsset* pExtract =
        LoadTree({OutputText(1, 1), AnimText(kWalkId)}, "00000000-0000-0000-0000-0000000000c2", "Extract.animtree");
    ASSERT_NE(nullptr, pPlain->GetParentNode());
    ASSERT_NE(nullptr, pExtract->GetParentNode());
    // The block grows by exactly one node, with no padding on top.
    EXPECT_EQ(sizeof(MotionExtractionNode), pExtract->GetNodeBlockSize() - pPlain->GetNodeBlockSize());
    EXPECT_EQ(2, pPlain->GetNumNodeEntries());
    // The three entries are the output node, the inserted extraction node and the anim node.
    EXPECT_EQ(3, pExtract->GetNumNodeEntries());

    auto* pInserted = dynamic_cast<MotionExtractionNode*>(pExtract->GetParentNode()->GetChild());
    ASSERT_NE(nullptr, pInserted);
    EXPECT_NE(nullptr, dynamic_cast<AnimNode*>(pInserted->GetChild()));
    // An aligned block start and offsets that are multiples of 16 together put every listed node
    // on a 16-byte boundary.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pExtract->GetNodeBlock()) % 16);
    for (int i = 0; i < pExtract->GetNumNodeEntries(); ++i)
        EXPECT_EQ(0u, pExtract->GetNodeEntry(i).m_Offset % 16);

    // A tree's copy has its own nodes and plays the same duration.
    AnimTree* pTree = Play("00000000-0000-0000-0000-0000000000c2");
    OutputNode* pOutput = pTree->LazyGetParentNode();
    ASSERT_NE(nullptr, pOutput);
    // The playing tree must not share nodes with its asset, or trees of one asset would disturb
    // each other. The inserted node is checked the same way below.
    EXPECT_NE(pExtract->GetParentNode(), pOutput);
    auto* pCopied = dynamic_cast<MotionExtractionNode*>(pOutput->GetChild());
    ASSERT_NE(nullptr, pCopied);
    EXPECT_NE(pInserted, pCopied);
    EXPECT_FLOAT_EQ(1.0f, pTree->GetDuration());
    // The state name is the asset name without its extension, while the full name keeps it.
    EXPECT_STREQ("Extract", pTree->GetStateName());
    EXPECT_STREQ("Extract.animtree", pTree->GetFullName());
    // Each dependency is listed once per reference in data.
    EXPECT_EQ(1, pExtract->GetDependencyList().GetSize());
    EXPECT_TRUE(pExtract->HasAllDependencies());
}

// Finds the node limit from both sides: 127 nodes build and play, 128 are refused as a whole.
TEST_F(AnimTreeTest, TreesOf127NodesBuildAnd128Assert)
{
    LoadWalk();
    for (int numNodes : {127, 128})
    {
        SCOPED_TRACE(numNodes);
        // An output node over a chain of motion-extraction nodes over the walk.
        std::vector<TreeNodeText> nodes = {OutputText(1)};
        // For 127 nodes this adds 125 links at indices 1 to 125, each naming the next index. The
        // last one names 126, where the anim node is placed after the loop.
        for (int i = 1; i < numNodes - 1; ++i)
            nodes.push_back(LinkText("MotionExtractionNodeData", i + 1));
        nodes.push_back(AnimText(kWalkId, 0));
        AnimTreeAsset* pAsset = LoadTree(nodes);
        if (numNodes == 127)
        {
            ASSERT_NE(nullptr, pAsset->GetParentNode());
            AnimTree* pTree = Play();
            int looped = 0;
            EXPECT_TRUE(pTree->Tick(0.25f, &looped));
            EXPECT_FLOAT_EQ(0.25f, pTree->GetCurrentTime());
            // The tree plays the asset that is freed at the end of this pass, so it is shut down
            // first.
            pTree->Uninitialize();
        }
        else
        {
            ExpectAssert("Animtree node count is greater than 128");
            EXPECT_EQ(nullptr, pAsset->GetParentNode());
            // A refused asset keeps no node block either, so nothing half-built is left to reach.
            EXPECT_EQ(nullptr, pAsset->GetNodeBlock());
        }
        // The next pass registers its asset under the same id, so this one has to go.
        FreeTree(pAsset);
    }
}

// Each case is a malformed tree that must fail with an assert instead of a crash, both when it is
// loaded and when something tries to play it.
TEST_F(AnimTreeTest, RefusedTreesAssertKeepNoOutputNodeAndPlayAsFinished)
{
    LoadWalk();
    struct Case
    {
        const char* m_pName;
        std::vector<TreeNodeText> m_Nodes;
        const char* m_pAssert;
        // Null where one message is enough. The unknown kind raises two: one for the type itself,
        // and one because the output node then links to a node that was not built.
        const char* m_pSecondAssert;
    };
    // Links are indices into the node list. With two nodes 0 and 1 are valid, so an input of 2 is
    // out of range. In the first cycle node 1 leads to 2 and 2 back to 1, so node 1 is reached a
    // second time.
    const Case kCases[] = {
        {"out of range",
         {OutputText(2), AnimText(kWalkId)},
         "input 0 of node 0 (OutputNodeData) names no built node",
         nullptr},
        {"negative", {OutputText(-5), AnimText(kWalkId)}, "names no built node", nullptr},
        {"missing link", {TreeNodeText{"OutputNodeData", {}}, AnimText(kWalkId)}, "names no built node", nullptr},
        {"mirror", {OutputText(1), TreeNodeText{"MirrorNodeData", {}}}, "names no built node", nullptr},
        {"unknown kind",
         {OutputText(1), TreeNodeText{"GizmoNodeData", {}}},
         "undefined node type QN.Data.AnimTreeData+GizmoNodeData",
         "names no built node"},
        {"cycle below the output",
         {OutputText(1), LinkText("MotionExtractionNodeData", 2), LinkText("TimeScaleNodeData", 1)},
         "node 1 (MotionExtractionNodeData) is reached twice from the output node",
         nullptr},
        {"cycle through the output",
         {OutputText(1), LinkText("MotionExtractionNodeData", 0)},
         "node 0 (OutputNodeData) is reached twice",
         nullptr},
        {"switch without inputs",
         {OutputText(1), TreeNodeText{"SwitchNodeData", {IntArrayKey("InputFrom", {-1, -1, -1, -1})}}},
         "input 0 of node 1 (SwitchNodeData) names no built node",
         nullptr},
        {"sequence without InputFrom",
         {OutputText(1), TreeNodeText{"SequenceNodeData", {IntKey("LoopCount", 1)}}},
         "input 0 of node 1 (SequenceNodeData) names no built node",
         nullptr},
        {"event without input",
         {OutputText(1), TreeNodeText{"EventNodeData", {IntKey("EventFrame", 3)}}},
         "input 0 of node 1 (EventNodeData) names no built node",
         nullptr},
        {"no output node", {AnimText(kWalkId)}, "has no output node", nullptr},
        {"no nodes", {}, "has no output node", nullptr},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_pName);
        AnimTreeAsset* pAsset = LoadTree(c.m_Nodes);
        ExpectAssert(c.m_pAssert);
        if (c.m_pSecondAssert)
            ExpectAssert(c.m_pSecondAssert);
        EXPECT_EQ(nullptr, pAsset->GetParentNode());
        // An arbitrary value that must survive, because a failed read may not write to its output.
        int value = 7;
        EXPECT_FALSE(pAsset->GetVariable("%startFrame", &value));
        ExpectAssert("Anim Tree Asset is not Initialized: Tree.animtree");
        EXPECT_EQ(7, value);

        AnimTree* pTree = Play();
        // Starts at 1 so the check below proves that Tick clears the flag even when there is
        // nothing to play.
        int looped = 1;
        EXPECT_FALSE(pTree->Tick(0.1f, &looped));
        EXPECT_EQ(0, looped);
        EXPECT_FALSE(pTree->SetVariable("%startFrame", 3));
        EXPECT_EQ(nullptr, pTree->GetBlendedAnim());
        pTree->Uninitialize();
        // Reading a variable from the asset asserts, but the calls on the playing tree must
        // decline quietly.
        ExpectNoAssert();
        FreeTree(pAsset);
    }
}

// Variables set on a playing tree go to its own copy of the nodes. The two trees hold 12 and 6 at
// once while the asset still answers 0 from its data.
TEST_F(AnimTreeTest, TheAssetKeepsItsDataValuesWhileCopiesChangeTheirs)
{
    LoadWalk();
    AnimTreeAsset* pAsset = LoadTree({OutputText(1), AnimText(kWalkId)});
    AnimTree* pFirst = Play();
    AnimTree* pSecond = Play();
    EXPECT_TRUE(pFirst->SetVariable("%startFrame", 12));
    EXPECT_TRUE(pSecond->SetVariable("%startFrame", 6));
    int frame = -1;
    EXPECT_TRUE(pFirst->GetVariable("%startFrame", &frame));
    EXPECT_EQ(12, frame);
    EXPECT_TRUE(pSecond->GetVariable("%startFrame", &frame));
    EXPECT_EQ(6, frame);
    EXPECT_TRUE(pAsset->GetVariable("%startFrame", &frame));
    EXPECT_EQ(0, frame);
    float seconds = -1.0f;
    // The same variable can also be read as a float. Starting from -1 shows that the 0 was really
    // written.
    EXPECT_TRUE(pAsset->GetVariable("%startFrame", &seconds));
    EXPECT_EQ(0.0f, seconds);
    // Names nobody holds are declined and change nothing.
    EXPECT_FALSE(pFirst->SetVariable("Unknown", 1));
    bool flag = true;
    EXPECT_FALSE(pFirst->GetVariable("Unknown", &flag));
    EXPECT_TRUE(flag);
    const char* pText = nullptr;
    // Unlike the float, text is not a form this variable converts to, so the read is declined.
    EXPECT_FALSE(pAsset->GetVariable("%startFrame", &pText));
}

// The tree's loop count decides when the anim node is told to clamp: during the last pass only, so
// that earlier passes can wrap round.
TEST_F(AnimTreeTest, LoopCountsClampTheLastPassAndReportEachLoop)
{
    LoadWalk();
    LoadTree({OutputText(1), AnimText(kWalkId)});
    struct Case
    {
        // The number of passes to play; 0 means without end.
        int m_LoopCount;
        int m_Ticks;
        /// Per tick: "%clampAtEnd" as the anim node saw it, the looped flag and the answer.
        std::vector<int> m_Clamp;
        std::vector<int> m_Looped;
        std::vector<bool> m_Playing;
    };
    // Steps of 0.25 s over a 1 s clip: every fourth tick ends a pass.
    const Case kCases[] = {
        {1, 5, {1, 1, 1, 1, 0}, {0, 0, 0, 0, 0}, {true, true, true, false, false}},
        {3,
         12,
         {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1},
         {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0},
         {true, true, true, true, true, true, true, true, true, true, true, false}},
        {0, 8, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 0, 1}, std::vector<bool>(8, true)},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_LoopCount);
        AnimTree* pTree = Play();
        pTree->ResetLoop(c.m_LoopCount);
        for (int tick = 0; tick < c.m_Ticks; ++tick)
        {
            SCOPED_TRACE(tick);
            // Starts at -1, a value in no table, so a tick that left the flag unwritten would
            // fail.
            int looped = -1;
            const bool playing = pTree->Tick(0.25f, &looped);
            // Read after the tick, so it shows what the node was given for that step. In the
            // one-pass case the fifth tick comes after the end and finds the clamp off again.
            EXPECT_EQ(c.m_Clamp[tick], AnimNodeOf(pTree)->GetClampAtEnd() ? 1 : 0);
            EXPECT_EQ(c.m_Looped[tick], looped);
            EXPECT_EQ(c.m_Playing[tick], playing);
        }
        pTree->Uninitialize();
    }
}

TEST_F(AnimTreeTest, UsedAndUnusedBonesFollowBoneZerosDescendantsAndSkipZnullBones)
{
    // Two roots; the "znull" bones come last.
    Load("Rig",
         MakeKitPack({{"Root", -1}, {"Arm", 0}, {"Hand", 1}, {"Prop", -1}, {"znullA", 0}, {"znullB", 3}}, {1.0f}),
         kWalkId);
    LoadTree({OutputText(1), AnimText(kWalkId)});
    AnimTree* pTree = Play();
    // Six bones less the two whose names begin with "znull".
    EXPECT_EQ(4u, pTree->LazyGetParentNode()->GetNumNonNullBones());
    // The count goes in as the capacity and comes back as the number of indices written. One extra
    // slot holding -7 sits past the capacity to reveal an overrun.
    auto List = [pTree](bool used, int capacity)
    {
        std::vector<short> indices(static_cast<size_t>(capacity) + 1, -7);
        int count = capacity;
        if (used)
            pTree->GetUsedBoneIndices(indices.data(), &count);
        else
            pTree->GetUnusedBoneIndices(indices.data(), &count);
        EXPECT_EQ(-7, indices[static_cast<size_t>(capacity)]) << "written past the capacity";
        indices.resize(static_cast<size_t>(count));
        return indices;
    };
    // Root, Arm and Hand descend from bone 0 and start out used. Prop is a root of its own, so it
    // starts out unused.
    EXPECT_EQ((std::vector<short>{0, 1, 2}), List(true, 8));
    EXPECT_EQ((std::vector<short>{3}), List(false, 8));

    // With true the descendants follow, so removing Arm takes Hand with it and leaves only bone 0.
    pTree->RemoveBonesFromPartialBlend("Arm", true);
    EXPECT_EQ((std::vector<short>{0}), List(true, 8));
    // With false only the named bone is added, so Hand can be in use while its parent Arm is not.
    // Prop shows that a bone outside bone 0's chain can be added too.
    pTree->AddBonesToPartialBlend("Prop", false);
    pTree->AddBonesToPartialBlend("Hand", false);
    EXPECT_EQ((std::vector<short>{0, 2, 3}), List(true, 8));
    EXPECT_EQ((std::vector<short>{1}), List(false, 8));

    // An unknown bone (-1) asserts and changes nothing.
    pTree->AddBonesToPartialBlend("Tail", true);
    ExpectAssert("Bone index -1 is not in the skeleton");
    EXPECT_EQ((std::vector<short>{0, 2, 3}), List(true, 8));

    // A short list asserts and is written up to its capacity only.
    EXPECT_EQ((std::vector<short>{0, 2}), List(true, 2));
    ExpectAssert("Count was not enough enough for all bones");
}

// The partial blend covers bones 0 to 74. Of the 80 bones here the last five, 75 to 79, can never
// be used and are always listed as unused.
TEST_F(AnimTreeTest, SkeletonsOverSeventyFiveBonesLeaveTheRestOutsideThePartialBlend)
{
    Load("Long", MakeKitPack(80, {1.0f}), kWalkId);
    LoadTree({OutputText(1), AnimText(kWalkId)});
    AnimTree* pTree = Play();
    ExpectAssert("a skeleton of 80 bones has more than 75");
    std::vector<short> indices(80);
    int count = 80;
    pTree->GetUsedBoneIndices(indices.data(), &count);
    EXPECT_EQ(75, count);
    EXPECT_EQ(74, indices[74]);
    // The previous call replaced the count with its result, so the capacity has to be set again
    // before each call.
    count = 80;
    pTree->GetUnusedBoneIndices(indices.data(), &count);
    EXPECT_EQ((std::vector<short>{75, 76, 77, 78, 79}), std::vector<short>(indices.begin(), indices.begin() + count));
    // Adding a bone past the limit has no effect, so the used count stays at 75.
    pTree->AddBonesToPartialBlend("Bone78", false);
    count = 80;
    pTree->GetUsedBoneIndices(indices.data(), &count);
    EXPECT_EQ(75, count);
}

// A keyframe curve has no skeleton. Bone edits are ignored, both lists come back empty with the
// buffer untouched, and the tree still ticks.
TEST_F(AnimTreeTest, KeyframeResultsIgnorePartialBlends)
{
    KeyframeFile curve;
    curve.AddFloat("A", {{0.0f, 1.0f}, {1.0f, 2.0f}});
    Load("Curve", curve.Bytes(), kCurveId);
    LoadTree({OutputText(1), AnimText(kCurveId)});
    AnimTree* pTree = Play();
    pTree->AddBonesToPartialBlend("Bone0", true);
    short indices[4] = {-7, -7, -7, -7};
    int count = 4;
    pTree->GetUsedBoneIndices(indices, &count);
    EXPECT_EQ(0, count);
    count = 4;
    pTree->GetUnusedBoneIndices(indices, &count);
    EXPECT_EQ(0, count);
    EXPECT_EQ(-7, indices[0]);
    int looped = 0;
    EXPECT_TRUE(pTree->Tick(0.5f, &looped));
    EXPECT_EQ(IBlendedAnim::Keyframe, pTree->GetBlendedAnim()->GetType());
}

// A reload is announced as an event on the resource system's channel, and the handle it carries
// decides how far the tree is reset.
TEST_F(AnimTreeTest, AReloadOfTheTreeRestartsItWhileAnotherAssetsReachesOnlyTheNodes)
{
    LoadWalk();
    // The node plays without end, counting its passes.
    LoadTree({OutputText(1), AnimText(kWalkId, 0)});
    AnimTree* pTree = Play();
    int looped = 0;
    // Five steps of 0.25 s make 1.25 s, so the 1 s walk has finished one pass and the loop counter
    // stands at 1.
    for (int i = 0; i < 5; ++i)
        pTree->Tick(0.25f, &looped);
    EXPECT_EQ(1, AnimNodeOf(pTree)->GetCurrentLoop());
    const float before = pTree->GetCurrentTime();

    Channel* pChannel = ResourceSystem::Instance()->GetChannel();
    // The walk is not the tree's own asset, so the tree stays initialised while its anim node
    // drops the loop count and starts the clip again.
    pChannel->SendEvent(ArgList("AssetReloaded", Handle(kWalkId)));
    EXPECT_TRUE(pTree->IsInitialized());
    EXPECT_EQ(0, AnimNodeOf(pTree)->GetCurrentLoop());
    EXPECT_NE(before, pTree->GetCurrentTime());

    pChannel->SendEvent(ArgList("AssetReloaded", Handle(kTreeId)));
    EXPECT_FALSE(pTree->IsInitialized());
    // The next access builds the tree again from the start.
    EXPECT_TRUE(pTree->Tick(0.25f, &looped));
    EXPECT_TRUE(pTree->IsInitialized());
    EXPECT_FLOAT_EQ(0.25f, pTree->GetCurrentTime());
}

// Plays a packed tree read from disk instead of one written out in the test, so it covers data
// with the shape the editor's export gives.
TEST_F(AnimTreeTest, AnEditorTreeMadeByMkDataPlaysTwoPassesWithoutRootMotion)
{
    LoadWalk();
    AnimTreeAsset* pAsset = LoadTreeBytes(ReadPack("Tree.bxml"));
    ASSERT_NE(nullptr, pAsset->GetParentNode());
    // Both references to the walk are dependencies.
    EXPECT_EQ(2, pAsset->GetDependencyList().GetSize());
    ResourceHandleScope player{ResourceID("00000000-0000-0000-0000-0000000000e1")};
    AnimTree* pTree = Play(kTreeId, player.GetHandle());
    pTree->ResetLoop(1);
    int looped = 0;
    int ticks = 0;
    // The bound of 20 ticks stops a tree that never finishes from hanging the test.
    while (pTree->Tick(0.25f, &looped) && ticks < 20)
    {
        ++ticks;
        EXPECT_EQ(0.0f, pTree->GetDeltaTransform()->m_translation(0));
    }
    // The anim node's two passes in one tree pass.
    EXPECT_EQ(7, ticks);
    // The tree itself makes a single pass, so the wrap inside the anim node is not reported as a
    // loop of the tree.
    EXPECT_EQ(0, looped);
}
