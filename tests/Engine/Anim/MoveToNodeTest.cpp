// The move-to node: the window's fraction, the landing, the impulses, the null target and the
// debug drawing.
#include "Tools/Engine/Anim/MoveToNode.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "tests/Engine/Anim/IKNodeTestSupport.h"

using namespace AnimTreeNodes;

namespace
{
// Describes a move-to node whose target is the variable "moveTo". A frame of -1 for both ends
// means no window, and input is the index of the node below in the list given to LoadTree.
TreeNodeText MoveToText(int startFrame, int endFrame, int input = 2)
{
    return TreeNodeText{"MoveToNodeData",
                        {IntKey("StartFrame", startFrame), IntKey("EndFrame", endFrame), IntKey("InputFrom", input),
                         StringKey("VariableName", "moveTo")}};
}
} // namespace

// Plays a move-to node over a walking clip and judges it by two things: the impulses recorded in
// m_pEntity, and whether the tree still reports the walk's root motion.
class MoveToNodeTest : public IKNodeTest
{
protected:
    void SetUp() override
    {
        IKNodeTest::SetUp();
        // 3 s walking 2 units a second: the root motion the node drops while it moves.
        LoadWalk(3.0f, 2.0f);
    }

    // Puts the move-to node at index 1 between the output and the walk. The player handle may be
    // null, which one test uses on purpose.
    AnimTree* PlayMoveTo(int startFrame, int endFrame, ResourceHandle* pPlayer)
    {
        LoadTree({OutputText(1), MoveToText(startFrame, endFrame), AnimText(kWalkId, 1)});
        return Play(kTreeId, pPlayer);
    }

    // The walk travels along x, so a delta of exactly zero there means the node has cleared the
    // root motion.
    static bool HasRootMotion(AnimTree* pTree) { return pTree->GetDeltaTransform()->m_translation(0) != 0.0f; }

    size_t Impulses() const { return m_pEntity->m_Impulses.size(); }
    // Needs at least one recorded impulse, which is why the tests assert the count before they
    // call it.
    const Impulse& LastImpulse() const { return m_pEntity->m_Impulses.back(); }
};

TEST_F(MoveToNodeTest, AWindowMovesByItsFractionLandsOnceAndDropsTheRootMotion)
{
    // Taken before the tree exists, to show that the playing tree holds one reference and gives it
    // back in Uninitialize.
    const unsigned int refs = m_pEntityHandle->GetRefCount();
    AnimTree* pTree = PlayMoveTo(30, 60, m_pEntityHandle);
    EXPECT_EQ(refs + 1, m_pEntityHandle->GetRefCount());
    auto* pMove = NodeOf<MoveToNode>(pTree);
    ASSERT_NE(nullptr, pMove);

    // Nothing moves before a target is set.
    Tick(pTree, 1.25f);
    EXPECT_EQ(0u, Impulses());
    EXPECT_TRUE(HasRootMotion(pTree));

    const Matrix target(Vector(10.0f, 0.0f, 0.0f));
    EXPECT_TRUE(pTree->SetVariable("moveTo", &target));
    // Frames count 30 to the second, so 30 to 60 is 1.0 to 2.0 s and the inverse of the span is 1
    // / (2 - 1) = 1.
    EXPECT_FLOAT_EQ(1.0f, pMove->GetInverseDelta());
    EXPECT_FLOAT_EQ(2.0f, pMove->GetTargetEndTime());
    Matrix readBack;
    EXPECT_TRUE(pTree->GetVariable("moveTo", &readBack));
    EXPECT_FLOAT_EQ(10.0f, readBack.GetTranslation().GetX());

    // 1.5 s is half way through 1.0 to 2.0 s: half of the 10 units.
    Tick(pTree, 0.25f);
    ASSERT_EQ(1u, Impulses());
    EXPECT_FLOAT_EQ(5.0f, LastImpulse().linear.GetX());
    EXPECT_FLOAT_EQ(0.0f, Math::Magnitude(LastImpulse().angular));
    EXPECT_FALSE(HasRootMotion(pTree));
    // The fraction applies to the distance still left, not to the whole: at 1.75 s it is 0.75, and
    // 0.75 of the remaining 5 units is 3.75.
    Tick(pTree, 0.25f);
    ASSERT_EQ(2u, Impulses());
    EXPECT_FLOAT_EQ(0.75f * 5.0f, LastImpulse().linear.GetX());

    // The first tick past 2.0 s lands exactly; later ones leave the entity alone.
    const float before = m_pEntity->m_World.GetTranslation().GetX();
    // This tick ends at 2.25 s. The entity stands at 8.75, so the landing impulse is the remaining
    // 1.25 and does not overshoot.
    Tick(pTree, 0.5f);
    ASSERT_EQ(3u, Impulses());
    EXPECT_EQ(10.0f - before, LastImpulse().linear.GetX());
    EXPECT_NEAR(10.0f, m_pEntity->m_World.GetTranslation().GetX(), 1e-5f);
    EXPECT_TRUE(pMove->IsMoveToCompleted());
    // Once the move is completed, the count stays at 3 and the walk's own root motion comes
    // through again.
    Tick(pTree, 0.25f);
    EXPECT_EQ(3u, Impulses());
    EXPECT_TRUE(HasRootMotion(pTree));

    // A reset starts a new run over the same target.
    pTree->ResetAnimations();
    EXPECT_FALSE(pMove->IsMoveToCompleted());
    pTree->Uninitialize();
    EXPECT_EQ(refs, m_pEntityHandle->GetRefCount());
}

TEST_F(MoveToNodeTest, WindowsFromFrames)
{
    // One window given in frames, with the values the node should derive from it. m_pAssert is the
    // expected assertion text, or null when none should be raised.
    struct Case
    {
        const char* m_pName;
        int m_Start, m_End;
        float m_InverseDelta;
        float m_TargetEndTime;
        /// The fraction moved on a tick at time 0.
        float m_FractionAtZero;
        const char* m_pAssert;
    } cases[] = {
        {"no window: every tick lands", -1, -1, 1.0f, -1.0f, 1.0f, nullptr},
        {"-1 is -1 s, so the span is 3 s", -1, 60, 1.0f / 3.0f, 2.0f, 1.0f / 3.0f, nullptr},
        {"an end before the start", 60, 30, 1.0f, 1.0f, 0.0f, "EndTime (1.00) must be >= StartTime (2.00)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        // The entity is shared by the cases. Without this it would start where the last case left
        // it, and the distance of 9 units would be wrong.
        m_pEntity->m_World = Math::IdentityMatrix;
        m_pEntity->m_Impulses.clear();
        AnimTree* pTree = PlayMoveTo(c.m_Start, c.m_End, m_pEntityHandle);
        // The tree's start resets the node, which works the window out already.
        if (c.m_pAssert)
            ExpectAssert(c.m_pAssert);
        auto* pMove = NodeOf<MoveToNode>(pTree);
        ASSERT_NE(nullptr, pMove);
        const Matrix target(Vector(0.0f, 0.0f, 9.0f));
        EXPECT_TRUE(pTree->SetVariable("moveTo", &target));
        // Setting the target works the window out again, so the same assertion is raised a second
        // time.
        if (c.m_pAssert)
            ExpectAssert(c.m_pAssert);
        EXPECT_FLOAT_EQ(c.m_InverseDelta, pMove->GetInverseDelta());
        EXPECT_FLOAT_EQ(c.m_TargetEndTime, pMove->GetTargetEndTime());
        Tick(pTree, 0.0f);
        if (c.m_FractionAtZero > 0.0f)
        {
            ASSERT_EQ(1u, Impulses());
            // With the window from -1 to 2 s, time 0 is (0 + 1) / 3 of the way, which gives an
            // impulse of 3 of the 9 units.
            EXPECT_FLOAT_EQ(9.0f * c.m_FractionAtZero, LastImpulse().linear.GetZ());
            EXPECT_FALSE(HasRootMotion(pTree));
        }
        else
        {
            // In the reversed case the start is at 2.0 s, so time 0 lies before it and nothing
            // moves.
            EXPECT_EQ(0u, Impulses());
        }
        // Without a window the next tick lands again, from wherever the entity is.
        Tick(pTree, 0.5f);
        if (c.m_Start == -1 && c.m_End == -1)
        {
            ASSERT_EQ(2u, Impulses());
            // The entity is already at the target, so the impulse is about zero, but it is still
            // sent and the root motion is still dropped.
            EXPECT_NEAR(0.0f, LastImpulse().linear.GetZ(), 1e-5f);
            EXPECT_FALSE(HasRootMotion(pTree));
        }
        pTree->Uninitialize();
        // PlayMoveTo loads a tree and plays it under kTreeId on every pass, so this case's asset
        // is freed before the next one.
        FreeTree(m_TreeAssets.back());
    }
}

TEST_F(MoveToNodeTest, ANullTargetStopsTheMoveAndReachesTheInput)
{
    // A second move-to below holds the same variable: the null reaches it.
    LoadTree({OutputText(1), MoveToText(-1, -1), MoveToText(-1, -1, 3), AnimText(kWalkId, 1)});
    AnimTree* pTree = Play(kTreeId, m_pEntityHandle);
    auto* pUpper = NodeOf<MoveToNode>(pTree);
    ASSERT_NE(nullptr, pUpper);
    // The upper node's input is the second move-to, which in turn has the walk as its input.
    auto* pLower = dynamic_cast<MoveToNode*>(pUpper->GetChild());
    ASSERT_NE(nullptr, pLower);
    const Matrix target(Vector(4.0f, 0.0f, 0.0f));
    EXPECT_TRUE(pTree->SetVariable("moveTo", &target));
    // Neither node has a window, so both land on this tick and each sends an impulse of its own.
    Tick(pTree, 0.1f);
    EXPECT_EQ(2u, Impulses()) << "one from each";

    // The cast gives the null the same pointer type as the real target above.
    EXPECT_TRUE(pTree->SetVariable("moveTo", static_cast<const Matrix*>(nullptr)));
    EXPECT_TRUE(pUpper->IsDisabled());
    EXPECT_TRUE(pLower->IsDisabled());
    Tick(pTree, 0.1f);
    EXPECT_EQ(2u, Impulses());
    EXPECT_TRUE(HasRootMotion(pTree));
    // The target is kept; a reset moves again.
    pTree->ResetAnimations();
    EXPECT_FALSE(pUpper->IsDisabled());
    // The count rises by two without a tick in between: the reset itself makes both nodes move
    // towards the kept target.
    EXPECT_EQ(4u, Impulses());
}

TEST_F(MoveToNodeTest, TheTargetIsDrawnOnlyWhileTheFractionIsAboveAThousandth)
{
    DebugGraphics* pGraphics = DebugGraphics::Instance();
    // The debug graphics are one shared instance, set up here and shut down at the end of the
    // test, after the tree.
    pGraphics->Init();
    // Reads the vertex count of the current buffer. The test compares counts, so it notices
    // drawing without knowing the shape drawn.
    auto vertices = [pGraphics]
    { return pGraphics->GetGraphics(pGraphics->GetCurrentGraphicsIndex()).m_CurrentVertexIndex; };
    AnimTree* pTree = PlayMoveTo(30, 60, m_pEntityHandle);
    const Matrix target(Vector(10.0f, 0.0f, 0.0f));
    EXPECT_TRUE(pTree->SetVariable("moveTo", &target));
    // The 5 reads back as 1, so the node keeps an on/off flag and not the number written.
    EXPECT_TRUE(pTree->SetVariable("RenderMoveTo", 5));
    int asInt = 0;
    bool asBool = false;
    EXPECT_TRUE(pTree->GetVariable("RenderMoveTo", &asInt));
    EXPECT_TRUE(pTree->GetVariable("RenderMoveTo", &asBool));
    EXPECT_EQ(1, asInt);
    EXPECT_TRUE(asBool);

    // At 1.0 s plus less than a thousandth of the window nothing moves or is drawn.
    Tick(pTree, 1.0005f);
    // The fraction here is 0.0005, below the threshold of 0.001, so the node still lets the walk
    // through unchanged.
    EXPECT_EQ(0u, Impulses());
    EXPECT_EQ(0, vertices());
    EXPECT_TRUE(HasRootMotion(pTree));
    Tick(pTree, 0.25f);
    EXPECT_EQ(1u, Impulses());
    const int drawn = vertices();
    EXPECT_GT(drawn, 0);
    // Switching the drawing off leaves the move running: the next tick adds an impulse but no
    // vertices.
    EXPECT_TRUE(pTree->SetVariable("RenderMoveTo", 0));
    Tick(pTree, 0.25f);
    EXPECT_EQ(2u, Impulses());
    EXPECT_EQ(drawn, vertices());
    pTree->Uninitialize();
    pGraphics->Uninit();
}

TEST_F(MoveToNodeTest, AResetWithoutWindowOrTargetLandsOnTheIdentity)
{
    // Half a radian about y. The translation is set afterwards, so the entity is both turned and 5
    // units away from the identity.
    m_pEntity->m_World = Matrix(Vector(0.0f, 1.0f, 0.0f), 0.5f);
    m_pEntity->m_World.SetTranslation(Vector(5.0f, 0.0f, 0.0f));
    AnimTree* pTree = PlayMoveTo(-1, -1, m_pEntityHandle);
    // The tree's start resets it: the first tick lands.
    Tick(pTree, 0.5f);
    ASSERT_EQ(1u, Impulses());
    // No target was written, so the node moves to the identity: -5 along x undoes the offset and
    // -0.5 about y undoes the turn.
    EXPECT_FLOAT_EQ(-5.0f, LastImpulse().linear.GetX());
    EXPECT_NEAR(-0.5f, LastImpulse().angular.GetY(), 1e-5f);
    EXPECT_NEAR(0.0f, m_pEntity->m_World.GetTranslation().GetX(), 1e-5f);
    EXPECT_NEAR(1.0f, m_pEntity->m_World.GetRight().GetX(), 1e-5f);
    // And so does every later tick, also after a reset.
    pTree->ResetAnimations();
    // The reset alone adds an impulse, and since the entity already stands on the identity its
    // linear part is about zero.
    EXPECT_EQ(2u, Impulses());
    EXPECT_NEAR(0.0f, LastImpulse().linear.GetX(), 1e-5f);
}

TEST_F(MoveToNodeTest, WithoutAnEntityTheNodeAssertsAndOnlyPassesThrough)
{
    AnimTree* pTree = PlayMoveTo(-1, -1, nullptr);
    // The assertion is raised while the tree starts, before any target is set or any tick is made.
    ExpectAssert("Move To anim node must be given a valid Resource");
    auto* pMove = NodeOf<MoveToNode>(pTree);
    ASSERT_NE(nullptr, pMove);
    EXPECT_EQ(nullptr, pMove->GetResourceHandle());
    const Matrix target(Vector(4.0f, 0.0f, 0.0f));
    // The variable is still accepted without an entity, yet the tick below leaves the walk's root
    // motion in place.
    EXPECT_TRUE(pTree->SetVariable("moveTo", &target));
    Tick(pTree, 0.5f);
    EXPECT_TRUE(HasRootMotion(pTree));
    pTree->Uninitialize();
}

TEST_F(MoveToNodeTest, OverAKeyframeResultTheMoveHappensAndClearingAsserts)
{
    // A file holding a single float curve, so the move-to node gets a keyframe result as its input
    // instead of a skeleton pose.
    KeyframeFile curve;
    curve.AddFloat("A", {{0.0f, 1.0f}, {1.0f, 2.0f}});
    Load("Curve", curve.Bytes(), kCurveId);
    LoadTree({OutputText(1), MoveToText(-1, -1), AnimText(kCurveId, 1)});
    AnimTree* pTree = Play(kTreeId, m_pEntityHandle);
    const Matrix target(Vector(0.0f, 2.0f, 0.0f));
    EXPECT_TRUE(pTree->SetVariable("moveTo", &target));
    Tick(pTree, 0.5f);
    // Dropping the root motion is what asserts on such a result. The impulse goes out all the
    // same, with the full 2 units because there is no window.
    ExpectAssert("Function is not implemented, this was probably used incorrectly");
    ASSERT_EQ(1u, Impulses());
    EXPECT_FLOAT_EQ(2.0f, LastImpulse().linear.GetY());
}
