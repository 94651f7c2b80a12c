// The anim-tree component: starting, restarting and stopping trees, blend-outs and their weights,
// variables, bones and the events it sends.
#include "Platform/Havok/Animation/hkaPose.h"
#include "Tools/Engine/Anim/PassThroughNodes.h"
#include "Tools/Engine/Effects/Effect.h"
#include "Tools/Engine/Foundation/DebugHooks.h"
#include "tests/Engine/Anim/AnimTreeComponentTestSupport.h"
#include "tests/Support/AssertCapture.h"

#include <functional>

namespace
{
// Plays small named trees on one anim-tree component and checks which are playing or fading, their
// weights, bones and variables, and the events sent. A stopped tree, or one that has run through
// its loops, moves from the playing table to the fading one and leaves that when its blend-out is
// over; Tick drives both stages. Results are read from the component itself, from the log of
// Started and Ended events, from the console lines recorded here and from captured asserts.
std::vector<std::string> s_Console;

// The console hook is a plain function pointer with no context argument, so the lines have to go
// to a list at file level. Each text is copied into a string and outlives the caller's buffer.
void RecordConsole(const char* pText)
{
    s_Console.push_back(pText);
}

// Matches a part of a line, so a test can look for one tree's entry inside a longer print.
bool ConsoleHas(const std::string& text)
{
    for (const std::string& line : s_Console)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// An event node that passes on the node at index `input` and sends `pName` when playback reaches
// `frame`.
TreeNodeText EventText(int input, int frame, const char* pName)
{
    return TreeNodeText{"EventNodeData",
                        {IntKey("EventFrame", frame), IntKey("InputFrom", input), StringKey("EventName", pName)}};
}

/// Runs a callback for each "AnimTreeEvent" heard.
struct TreeEventHandler
{
    // Counts before running the callback, so the event is on record even when the callback stops
    // the tree that sent it.
    void OnEvent(const ArgList& args)
    {
        ++m_Count;
        if (m_Handle)
            m_Handle();
    }
    // May be empty, in which case events are counted and nothing else happens.
    std::function<void()> m_Handle;
    int m_Count = 0;
};
} // namespace

class AnimTreeComponentPlayTest : public AnimTreeComponentTest
{
protected:
    void SetUp() override
    {
        AnimTreeComponentTest::SetUp();
        // The list outlives a single test, so lines from the one before are dropped before the
        // hook is set.
        s_Console.clear();
        g_DebugHooks.m_pSendConsoleMessage = &RecordConsole;
        // The float node sits between output and anim and gives the tree a variable "Speed" of
        // 1.5, which the variable tests read and override.
        LoadNamedTree("Walk", kWalkId,
                      {OutputText(1),
                       TreeNodeText{"FloatValueNodeData",
                                    {StringKey("ValueName", "Speed"), FloatKey("Value", 1.5f), IntKey("InputFrom", 2)}},
                       AnimText(kWalkId, 1)});
        LoadNamedTree("Run", kRunId);
        LoadNamedTree("Jog");
        LoadNamedTree("Idle");
        m_pAnim = MakeComponent();
    }
    void TearDown() override
    {
        // The hook is global, so it is taken out before the base fixture tears down and does not
        // stay set for other tests.
        g_DebugHooks.m_pSendConsoleMessage = nullptr;
        AnimTreeComponentTest::TearDown();
    }

    // Finds fading trees as well as playing ones. The tree must be in one of those tables, as the
    // pointer is used without a check.
    float Weight(const char* pName) { return m_pAnim->FindAnimTree(pName)->GetAdditiveBlendAmount(); }

    AnimTreeComponent* m_pAnim = nullptr;
};

TEST_F(AnimTreeComponentPlayTest, RestartingResendsStartedWithTheNewLoopsAndBlendOut)
{
    m_pAnim->StartAnimTree("Walk", 0, 0.1f);
    AnimTree* pTree = m_pAnim->FindAnimTree("Walk");
    m_pAnim->Tick(0.25f);
    // A restart keeps the tree object and rewinds it, while the loop count and blend-out of the
    // new call replace the old ones.
    m_pAnim->StartAnimTree("Walk", 3, 0.4f);
    EXPECT_EQ(pTree, m_pAnim->FindAnimTree("Walk"));
    EXPECT_EQ(3, pTree->GetLoopCount());
    EXPECT_EQ(0.4f, pTree->GetBlendOutDuration());
    EXPECT_EQ(0.0f, pTree->GetCurrentTime());
    // Two entries, both Started: the interrupted play sends no Ended.
    ASSERT_EQ(2u, m_Log.m_Entries.size());
    EXPECT_EQ("Started", m_Log.m_Entries[1].m_Event);
    EXPECT_EQ("Walk", m_Log.m_Entries[1].m_Tree);
}

TEST_F(AnimTreeComponentPlayTest, NamesAreMatchedWithoutRegardToCase)
{
    m_pAnim->StartAnimTree("Walk");
    EXPECT_TRUE(m_pAnim->IsAnimTreePlaying("walk"));
    // Finds the tree already playing under "Walk" and restarts it, so the table keeps one entry
    // and does not gain a second that differs by case.
    m_pAnim->StartAnimTree("walk");
    EXPECT_EQ(1, m_pAnim->GetPlayingTrees().GetSize());
    m_pAnim->StopAnimTree("WALK", 0.0f);
    EXPECT_FALSE(m_pAnim->IsAnimTreePlaying());
}

TEST_F(AnimTreeComponentPlayTest, WeightsSumToOneAndFadingTreesLoseTheirsLinearly)
{
    m_pAnim->StartAnimTree("Walk");
    m_pAnim->Tick(0.1f);
    EXPECT_EQ(1.0f, Weight("Walk"));
    Matrix delta;
    m_pAnim->GetDeltaMatrix(&delta);
    EXPECT_GT(delta.GetTranslation().GetX(), 0.0f);

    m_pAnim->StartAnimTree("Run");
    m_pAnim->Tick(0.1f);
    // Trees that play together share the weight equally, 1 / 2 each.
    EXPECT_EQ(0.5f, Weight("Walk"));
    EXPECT_EQ(0.5f, Weight("Run"));

    m_pAnim->StopAnimTree("Walk", 1.0f);
    EXPECT_TRUE(m_pAnim->IsAnimTreeBlendingOut("Walk"));
    // A tick sets the weights from the fade so far and advances the fade afterwards. This one
    // therefore still sees 0 of 1 s, giving Walk 1 and Run 0, and leaves the fade at 0.5.
    m_pAnim->Tick(0.5f);
    EXPECT_EQ(1.0f, Weight("Walk"));
    EXPECT_EQ(0.0f, Weight("Run"));
    // Now 0.5 of 1 s has gone, so Walk has 1 - 0.5 = 0.5 and Run takes the rest. The fade then
    // moves on to 0.6, which is why the print below already shows 0.40 and 0.60.
    m_pAnim->Tick(0.1f);
    EXPECT_EQ(0.5f, Weight("Walk"));
    EXPECT_EQ(0.5f, Weight("Run"));
    m_pAnim->PrintCurrentAnimTrees();
    EXPECT_TRUE(ConsoleHas("Blending Out: Walk.animtree (0.40)"));
    EXPECT_TRUE(ConsoleHas("Playing: Run.animtree (0.60)"));

    // Run is gone at once, while Walk still has part of its 1 s fade left. With no tree playing,
    // the delta matrix is the identity.
    m_pAnim->StopAnimTree("Run", 0.0f);
    m_pAnim->Tick(0.1f);
    m_pAnim->GetDeltaMatrix(&delta);
    EXPECT_EQ(Math::IdentityMatrix, delta);
}

TEST_F(AnimTreeComponentPlayTest, StoppingUsesTheStartsBlendOutRemovesAtZeroAndEvictsTheFurthestAlong)
{
    m_pAnim->StartAnimTree("Walk", 0, 0.3f);
    // With no duration given, the stop falls back on the 0.3 s passed at the start.
    m_pAnim->StopAnimTree("Walk");
    ASSERT_TRUE(m_pAnim->IsAnimTreeBlendingOut("Walk"));
    EXPECT_EQ(0.3f, m_pAnim->FindAnimTree("Walk")->GetBlendOutDuration());

    m_pAnim->StartAnimTree("Run");
    m_pAnim->StopAnimTree("Run", 0.0f);
    EXPECT_EQ(nullptr, m_pAnim->FindAnimTree("Run"));
    // A start and an end for Walk, then the same for Run. Ended is sent when the stop is made, not
    // when the fade is over, as Walk is still fading here.
    ASSERT_EQ(4u, m_Log.m_Entries.size());
    EXPECT_EQ("Ended", m_Log.m_Entries[3].m_Event);
    EXPECT_EQ("Run", m_Log.m_Entries[3].m_Tree);
    EXPECT_FALSE(m_Log.m_Entries[3].m_RanToEnd);
    // Stopping a tree that is in neither table sends no event.
    m_pAnim->StopAnimTree("Run", 0.0f);
    EXPECT_EQ(4u, m_Log.m_Entries.size());

    // Walk is 0.2 of 0.3 along, Jog 0.1 of 1: a third stop evicts Walk.
    m_pAnim->StartAnimTree("Idle");
    m_pAnim->StartAnimTree("Jog");
    m_pAnim->Tick(0.1f);
    m_pAnim->StopAnimTree("Jog", 1.0f);
    m_pAnim->StartAnimTree("Run");
    m_pAnim->Tick(0.1f);
    m_pAnim->StopAnimTree("Run", 1.0f);
    EXPECT_EQ(nullptr, m_pAnim->FindAnimTree("Walk"));
    EXPECT_TRUE(m_pAnim->IsAnimTreeBlendingOut("Jog"));
    EXPECT_TRUE(m_pAnim->IsAnimTreeBlendingOut("Run"));
    // Two trees can fade at a time. Walk was about 0.67 through its fade and Jog 0.1, so Walk made
    // room for Run.
    EXPECT_EQ(2, m_pAnim->GetBlendingOutTrees().GetSize());

    // A fading tree started again plays from the start.
    m_pAnim->StartAnimTree("Jog");
    EXPECT_TRUE(m_pAnim->IsAnimTreePlaying("Jog"));
    EXPECT_FALSE(m_pAnim->IsAnimTreeBlendingOut("Jog"));
}

TEST_F(AnimTreeComponentPlayTest, ATreeEndsAfterItsLoopsAndFadesOverItsBlendOut)
{
    m_pAnim->StartAnimTree("Idle");
    m_pAnim->StartAnimTree("Walk", 2, 0.25f);
    // Drops the two Started entries, so the log below holds just what the ticks send.
    m_Log.m_Entries.clear();
    int ticks = 0;
    // The cap of 40 ends the loop should the tree never stop. Steps of 0.125 are exact in binary,
    // so sixteen of them add up to exactly 2 s with no rounding to shift the count.
    while (m_pAnim->IsAnimTreePlaying("Walk") && ticks < 40)
    {
        m_pAnim->Tick(0.125f);
        ++ticks;
    }
    // Two passes of 1 s.
    EXPECT_EQ(16, ticks);
    ASSERT_EQ(1u, m_Log.m_Entries.size());
    EXPECT_EQ("Ended", m_Log.m_Entries[0].m_Event);
    EXPECT_TRUE(m_Log.m_Entries[0].m_RanToEnd);
    ASSERT_TRUE(m_pAnim->IsAnimTreeBlendingOut("Walk"));
    // The fade begins with the tick after the end: weight 1 at 0 s, 0.5 at 0.125 s, and at 0.25 s
    // the blend-out is used up and the next tick finds the tree gone.
    m_pAnim->Tick(0.125f);
    EXPECT_EQ(1.0f, Weight("Walk"));
    m_pAnim->Tick(0.125f);
    EXPECT_EQ(0.5f, Weight("Walk"));
    m_pAnim->Tick(0.125f);
    EXPECT_FALSE(m_pAnim->IsAnimTreeBlendingOut("Walk"));
    EXPECT_EQ(1.0f, Weight("Idle"));
}

TEST_F(AnimTreeComponentPlayTest, ATreeThatCannotBeFoundOrBuiltIsNotStarted)
{
    // An anim node with no output node: the asset is found by name, but no tree can be built from
    // it.
    LoadNamedTree("Broken", kWalkId, {AnimText(kWalkId, 1)});
    struct Case
    {
        const char* m_pName;
        const char* m_pAssert;
    } cases[] = {{"Nope", "Nope:  AnimTree not loaded."}, {"Broken", "Broken:  AnimTree not loaded."}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        m_pAnim->StartAnimTree(c.m_pName);
        ExpectAssert(c.m_pAssert);
        EXPECT_FALSE(m_pAnim->IsAnimTreePlaying());
    }
    // Comes from building Broken, in addition to the "not loaded" assert that both names give.
    ExpectAssert("no output node");
    // A failed start sends no Started.
    EXPECT_TRUE(m_Log.m_Entries.empty());
}

TEST_F(AnimTreeComponentPlayTest, VariablesOfPlayingTreesAndAssets)
{
    m_pAnim->StartAnimTree("Walk");
    // The last argument asks for the console line. The write reaches the playing tree alone, and
    // the asset keeps its 1.5 as the default for later starts.
    m_pAnim->SetAnimTreeFloat("Walk", "Speed", 2.5f, true);
    EXPECT_TRUE(ConsoleHas("Anim's setting AnimTreeFloat Speed in Walk to 2.5\n"));
    EXPECT_EQ(2.5f, m_pAnim->GetAnimTreeFloat("Walk", "Speed"));
    EXPECT_TRUE(m_pAnim->HasAnimTreeFloat("Walk", "Speed"));
    EXPECT_EQ(1.5f, AnimTreeComponent::GetAnimTreeAssetFloat("Walk", "Speed"));
    EXPECT_TRUE(AnimTreeComponent::HasAnimTreeAssetFloat("Walk", "Speed"));
    // Has to stand before the failing calls below, as it covers all the calls above.
    ExpectNoAssert();

    // Defaults with their asserts: not playing, then not found.
    EXPECT_EQ(-1, m_pAnim->GetAnimTreeInt("Nope", "Speed"));
    ExpectAssert("AnimTree Nope does not exist!\nPlease make sure the animtree is playing before getting a variable");
    EXPECT_EQ(-1.0f, m_pAnim->GetAnimTreeFloat("Walk", "Mood"));
    ExpectAssert("Could not find Float Variable: Mood\nIn AnimTree Walk");
    EXPECT_FALSE(m_pAnim->GetAnimTreeBool("Walk", "Mood"));
    ExpectAssert("Could not find Bool Variable: Mood\nIn AnimTree Walk");
    EXPECT_EQ(nullptr, m_pAnim->GetAnimTreeString("Walk", "Mood"));
    ExpectAssert("Could not find String Variable: Mood\nIn AnimTree Walk");
    // There is no default for a vector: on failure the caller's value is left as it was, so Y is
    // still 2.
    Vector vector(1.0f, 2.0f, 3.0f);
    m_pAnim->GetAnimTreeVector("Walk", "Mood", &vector);
    ExpectAssert("Could not find Vector Variable: Mood\nIn AnimTree Walk");
    EXPECT_EQ(2.0f, vector.GetY());
    m_pAnim->SetAnimTreeInt("Nope", "Speed", 1);
    ExpectAssert("Animtree not playing: Nope\nUnable to set int variable: Speed\nPlease make sure the animtree is "
                 "playing first");
    m_pAnim->SetAnimTreeNullMatrix("Nope", "Target");
    ExpectAssert("Unable to set matrix variable: Target");
    EXPECT_EQ(-1.0f, m_pAnim->GetAnimTreeDuration("Nope"));
    ExpectAssert("AnimTreeComponent::GetAnimTreeDuration - couldn't find AnimTree 'Nope' in m_AnimTrees_Playing.");
    m_pAnim->AddBonesToPartialBlend("Nope", "Bone1", true);
    ExpectAssert("AddBonesToPartialBlend unknown animtree Nope");
    // The asset queries are static and need no playing tree, so what fails here is finding the
    // asset by name.
    EXPECT_EQ(-1, AnimTreeComponent::GetAnimTreeAssetInt("Nope", "Speed"));
    ExpectAssert("AnimTreeComponent::GetAnimTreeAssetInt() unknown animtree Nope");
    EXPECT_EQ(-1, AnimTreeComponent::GetAnimTreeAssetInt("Walk", "Mood"));
    ExpectAssert("Could not find Int Variable: Mood\nIn AnimTree Asset: Walk");
    // Unlike the Has queries on playing trees below, this one asserts when the tree's name is
    // unknown.
    EXPECT_FALSE(AnimTreeComponent::HasAnimTreeAssetString("Nope", "Mood"));
    ExpectAssert("AnimTreeComponent::HasAnimTreeAssetString() unknown animtree Nope");

    // The Has queries answer false without an assert.
    EXPECT_FALSE(m_pAnim->HasAnimTreeInt("Nope", "Speed"));
    EXPECT_FALSE(m_pAnim->HasAnimTreeMatrix("Walk", "Mood"));
}

TEST_F(AnimTreeComponentPlayTest, BoneMatricesAndHandPosing)
{
    // Filled with other values first, so that an identity afterwards proves the failed call wrote
    // to it.
    Matrix bone(Vector(5.0f, 5.0f, 5.0f));
    m_pAnim->GetBoneMatrix(&bone, "Bone1", "Nope");
    EXPECT_EQ(Math::IdentityMatrix, bone);
    EXPECT_TRUE(ConsoleHas("No AnimTree found named 'Nope'\r\n"));
    EXPECT_FALSE(m_pAnim->HasBone("Nope", "Bone1"));
    // With a null tree name the bones are looked up without a tree, so this works while nothing is
    // playing.
    EXPECT_TRUE(m_pAnim->HasBone(nullptr, "Bone2"));
    EXPECT_FALSE(m_pAnim->HasBone(nullptr, "Tail"));

    m_pAnim->StartAnimTree("Walk");
    m_pAnim->Tick(0.25f);
    EXPECT_TRUE(m_pAnim->HasBone("Walk", "Bone2"));
    m_pAnim->GetBoneMatrix(&bone, "Bone2", "Walk");
    AnimTree* pWalk = m_pAnim->FindAnimTree("Walk");
    Matrix expected;
    // Matrix converts from the tree's own transform on assignment. The bone fetched by name must
    // equal the one at index 2.
    expected = *pWalk->GetBoneModelSpace(2);
    EXPECT_EQ(expected, bone);
    // An unknown bone in a known tree asserts, where an unknown tree just printed to the console;
    // the matrix becomes the identity in both cases.
    m_pAnim->GetBoneMatrix(&bone, "Tail", "Walk");
    ExpectAssert("No bone found named 'Tail' in 'Walk'");
    EXPECT_EQ(Math::IdentityMatrix, bone);
    m_pAnim->StopAllAnimTrees();
    EXPECT_FALSE(m_pAnim->IsAnimTreePlaying());

    // Hand-set bones, in world space of an entity at x = 10.
    m_pEntity->m_World = Matrix(Vector(10.0f, 0.0f, 0.0f));
    for (bool propagate : {true, false})
    {
        SCOPED_TRACE(propagate);
        // Setting the model again brings back its reference pose. Without this the second round
        // would find Bone2 where the first one moved it, at x = 3, and expect 0.
        m_pAnim->SetModelAsset(ModelHandle());
        Matrix child;
        m_pAnim->GetBoneMatrixNoAnimtree(&child, "Bone2");
        EXPECT_NEAR(2.0f, child.GetTranslation().GetY(), 1e-6f);
        // Given in world space and read back in model space: 13 - 10 = 3 along x.
        m_pAnim->SetBoneMatrixNoAnimtree(Matrix(Vector(13.0f, 1.0f, 0.0f)), "Bone1", propagate);
        m_pAnim->SyncSetBoneMatrix();
        m_pAnim->GetBoneMatrixNoAnimtree(&bone, "Bone1");
        EXPECT_NEAR(3.0f, bone.GetTranslation().GetX(), 1e-6f);
        m_pAnim->GetBoneMatrixNoAnimtree(&child, "Bone2");
        // Propagating carries the child along by the same 3 units; otherwise it stays at x = 0.
        // Its height of 2 is kept in both cases, as Bone1 stays at its height of 1.
        EXPECT_NEAR(propagate ? 3.0f : 0.0f, child.GetTranslation().GetX(), 1e-6f);
        EXPECT_NEAR(2.0f, child.GetTranslation().GetY(), 1e-6f);
    }
    // World (10, 4, 0) is (0, 4, 0) relative to the entity.
    m_pAnim->SetBonePositionNoAnimtree(Matrix(Vector(10.0f, 4.0f, 0.0f)), "Bone2", false);
    m_pAnim->GetBoneMatrixNoAnimtree(&bone, "Bone2");
    EXPECT_NEAR(4.0f, bone.GetTranslation().GetY(), 1e-6f);
    m_pAnim->SetBoneMatrixNoAnimtree(Math::IdentityMatrix, "Tail", true);
    ExpectAssert("AnimTreeComponent::SetBoneMatrix - Bone with name (Tail) not found in AnimatedModel (Hero).");
    m_pAnim->GetBoneMatrixNoAnimtree(&bone, "Tail");
    ExpectAssert("Bone with name (Tail) not found in Entity (Hero).");
}

TEST_F(AnimTreeComponentPlayTest, EffectsFindBonesThroughTheComponent)
{
    // The entity owns this one.
    AnimTreeComponent* pOwned = new AnimTreeComponent;
    pOwned->Init("Owned", m_pEntity.get(), true);
    pOwned->Prebind();
    pOwned->SetModelAsset(ModelHandle());
    m_pEntity->AddComponent(pOwned);
    Matrix bone;
    // The effects side passes just an entity and a bone name, and the hook finds the component
    // among those the entity has.
    EXPECT_TRUE(Effects::g_BoneTrackingHooks.m_pFindBone(m_pEntity.get(), "Bone2", &bone));
    EXPECT_NEAR(2.0f, bone.GetTranslation().GetY(), 1e-6f);
    EXPECT_FALSE(Effects::g_BoneTrackingHooks.m_pFindBone(m_pEntity.get(), "Tail", &bone));
    // With a default state set, the lookup that succeeded above now fails for the same bone.
    pOwned->SetState(ObjectState());
    EXPECT_FALSE(Effects::g_BoneTrackingHooks.m_pFindBone(m_pEntity.get(), "Bone2", &bone));
}

TEST_F(AnimTreeComponentPlayTest, AHandlerStoppingTreesDuringATickIsSafe)
{
    // An event at frame 0 is sent within the first tick, so the handler runs while the component
    // is still going through its trees.
    LoadNamedTree("Step", kWalkId, {OutputText(1), EventText(2, 0, "Step"), AnimText(kWalkId, 0)});
    // The signature must list the same argument types, in the same order, as the event that is
    // sent: a handle, then a string.
    ArgSig sig("AnimTreeEvent");
    sig.AddResourceHandle();
    sig.AddString();
    TreeEventHandler handler;
    m_pChannel->AddEventListener(EventMap<TreeEventHandler>(sig, &handler, &TreeEventHandler::OnEvent));

    struct Case
    {
        const char* m_pName;
        std::function<void()> m_Handle;
        // Null when the call is carried out, otherwise the assert that refuses it.
        const char* m_pAssert;
        // Whether Ended is logged: StopAnimTree sends it, StopAllAnimTrees does not.
        bool m_Ended;
    } cases[] = {
        {"stop at once", [this] { m_pAnim->StopAnimTree("Step", 0.0f); }, nullptr, true},
        {"stop all", [this] { m_pAnim->StopAllAnimTrees(); }, nullptr, false},
        {"restart", [this] { m_pAnim->StartAnimTree("Step"); }, "AnimTree is locked", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        m_pAnim->StartAnimTree("Idle");
        m_pAnim->StartAnimTree("Step");
        // Cleared after the two starts, so any entry found later was caused by the handler or the
        // tick.
        m_Log.m_Entries.clear();
        handler.m_Count = 0;
        handler.m_Handle = c.m_Handle;
        m_pAnim->Tick(0.1f);
        EXPECT_GE(handler.m_Count, 1);
        if (c.m_pAssert)
        {
            ExpectAssert(c.m_pAssert);
            // The refused restart leaves the tree playing and sends no second Started.
            EXPECT_TRUE(m_pAnim->IsAnimTreePlaying("Step"));
            EXPECT_TRUE(m_Log.m_Entries.empty());
        }
        else
        {
            EXPECT_FALSE(m_pAnim->IsAnimTreePlaying("Step"));
            // The lookup covers fading trees too, so null means the tree is gone altogether and
            // not merely blending out.
            EXPECT_EQ(nullptr, m_pAnim->FindAnimTree("Step"));
            EXPECT_EQ(c.m_Ended ? 1u : 0u, m_Log.m_Entries.size());
        }
        // Taken out before the clean-up tick, so that the callback of this case cannot run again.
        handler.m_Handle = nullptr;
        m_pAnim->StopAllAnimTrees();
        m_pAnim->Tick(0.1f);
    }
    // The handler is a local, so it has to leave the channel before the test returns. The listener
    // is identified by an equal map, built from the same signature, object and method.
    m_pChannel->RemoveEventListener(EventMap<TreeEventHandler>(sig, &handler, &TreeEventHandler::OnEvent));
}

TEST_F(AnimTreeComponentPlayTest, BeyondSixteenPlayingTreesTheFirstSixteenAreComposited)
{
    // One tree more than the limit of 16.
    for (int i = 0; i < AnimTreeComponent::MaxTrees + 1; ++i)
    {
        const std::string name = "Crowd" + std::to_string(i);
        LoadNamedTree(name.c_str());
        m_pAnim->StartAnimTree(name.c_str());
    }
    m_pAnim->Tick(0.1f);
    ExpectAssert("Too many animtrees are blending to be copied to our tick list");
    EXPECT_EQ(static_cast<unsigned int>(AnimTreeComponent::MaxTrees), m_pAnim->GetComposite()->GetAdditiveTreeCount());
    int ticked = 0;
    AnimTree* pTree = nullptr;
    // Walking the table moves a cursor kept inside it, which a const table does not allow. No
    // entry is changed.
    AnimTreeComponent::TreeTable& playing = const_cast<AnimTreeComponent::TreeTable&>(m_pAnim->GetPlayingTrees());
    playing.EnumReset();
    while (playing.EnumNext(nullptr, &pTree))
        if (pTree->GetCurrentTime() > 0.0f)
        {
            ++ticked;
            // Weights are shared among the 16 composited trees, not all 17; 1 / 16 is exact in a
            // float, so plain equality holds.
            EXPECT_EQ(1.0f / 16.0f, pTree->GetAdditiveBlendAmount());
        }
    EXPECT_EQ(AnimTreeComponent::MaxTrees, ticked);
}

TEST_F(AnimTreeComponentPlayTest, BindingToATargetThatIsNoModelComponentAsserts)
{
    // A second anim-tree component stands in for a target of the wrong kind.
    AnimTreeComponent* pOther = new AnimTreeComponent;
    pOther->Init("Other", m_pEntity.get(), true);
    m_pEntity->AddComponent(pOther);
    struct Case
    {
        const char* m_pTarget;
        const char* m_pAssert;
    } cases[] = {
        {"Missing", "Could not find Component: \"Missing\" in entity: Hero"},
        {"Other", "Component: \"Other\" in Entity: \"Hero\" is not a valid target for an AnimTreeComponent"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pTarget);
        // The name and enable flag sit in a nested block for the base data, and the target's name
        // follows it in the outer one. Nothing named "Missing" is added to the entity.
        const std::string text = std::string("<Level>\n<_Object name=\"Component\" "
                                             "type=\"QN.Data.Level.AnimTreeComponentData\">\n"
                                             "<_Object name=\"ComponentData\" type=\"QN.Data.Level.ComponentData\">\n"
                                             "<_Object name=\"Name\" type=\"System.String\" value=\"Bound\"/>\n"
                                             "<_Object name=\"Enable\" type=\"System.Boolean\" value=\"true\"/>\n"
                                             "</_Object>\n<_Object name=\"TargetComponentName\" "
                                             "type=\"System.String\" value=\"") +
                                 c.m_pTarget + "\"/>\n</_Object>\n</Level>\n";
        std::string bytes = MkData::MakeObjectData(text, "component", ICompression::COMPLEVEL_NONE);
        MemoryInputStream stream;
        // The stream reads straight from `bytes`, which must stay alive and unchanged while the
        // serializer is in use.
        stream.Initialize(&bytes[0], static_cast<int>(bytes.size()));
        ObjectSerializer serializer;
        ASSERT_TRUE(serializer.Load(&stream));
        AnimTreeComponent component;
        {
            // Opens the component's block for Init and closes it at the brace, before any binding
            // starts.
            SerializerScope scope("QN.Data.Level.AnimTreeComponentData", &serializer);
            component.Init(&serializer, m_pEntity.get());
        }
        EXPECT_STREQ("Bound", component.GetName());
        component.Prebind();
        // Looks up the target by name, so Init must have read that name first. A target that is
        // missing or of the wrong kind leaves the component without a model.
        component.Bind();
        ExpectAssert(c.m_pAssert);
        EXPECT_EQ(nullptr, component.GetModelAsset());
        // This component lives on the stack and was not added to the entity, so the test itself
        // has to unbind and uninit it.
        component.Unbind();
        component.Uninit();
    }
}
