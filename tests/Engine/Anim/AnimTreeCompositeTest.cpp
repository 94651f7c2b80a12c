// Per-bone compositing of playing trees onto a model's skeleton, with the root-motion delta.
#include "Platform/Havok/Animation/hkaPose.h"
#include "Platform/Havok/Animation/hkaSkeleton.h"
#include "Tools/Engine/Anim/HavokBlendedAnim.h"
#include "Tools/Engine/Model/Model.h"
#include "tests/Engine/Anim/AnimTreeComponentTestSupport.h"
#include "tests/Support/AssertCapture.h"

#include <cmath>

namespace
{
// Compares translation, scale and rotation separately, so a failure names the part and the element
// that differ.
void ExpectTransformNear(const hkQsTransform& expected, const hkQsTransform& actual, float tolerance = 1e-5f)
{
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(expected.m_translation(i), actual.m_translation(i), tolerance) << "translation " << i;
        EXPECT_NEAR(expected.m_scale(i), actual.m_scale(i), tolerance) << "scale " << i;
    }
    // q and -q are one rotation.
    const hkReal* a = expected.m_rotation.m_vec.m_quad;
    const hkReal* b = actual.m_rotation.m_vec.m_quad;
    // A negative dot product means the two quaternions lie in opposite hemispheres, so the actual
    // one is negated first. For (0,0,0,1) against (0,0,0,-1) the dot is -1, the sign is -1 and the
    // last elements compare as 1 and 1.
    const float sign = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3] < 0.0f ? -1.0f : 1.0f;
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(a[i], sign * b[i], tolerance) << "rotation " << i;
}

void ExpectMatrixNear(const Matrix& expected, const Matrix& actual, float tolerance = 1e-5f)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(expected.matrix[r][c], actual.matrix[r][c], tolerance) << r << "," << c;
}

const hkQsTransform& TreeLocal(AnimTree* pTree, int bone)
{
    // The cast is unchecked, so this is only for trees that play skeletal clips, not keyframe
    // curves. The reference points into the tree's own pose and goes stale with it.
    return static_cast<HavokBlendedAnim*>(pTree->GetBlendedAnim())->GetPose()->getSyncedPoseLocalSpace()[bone];
}
} // namespace

// The composite is built on the model the base fixture loads, so it is initialised after the base
// set-up and released before the base tear-down frees that model.
class AnimTreeCompositeTest : public AnimTreeComponentTest
{
protected:
    void SetUp() override
    {
        AnimTreeComponentTest::SetUp();
        m_Composite.Initialize(ModelHandle());
    }
    void TearDown() override
    {
        m_Composite.Uninitialize();
        AnimTreeComponentTest::TearDown();
    }

    /// A tree of one animation (`pAnimId`) advanced by `seconds`, with the amount set.
    AnimTree* Ticked(const char* pAnimId, float seconds, float amount, int index)
    {
        // Loop count 0 keeps the anim node playing without end. The index becomes part of the
        // asset id, so trees that live together in one test need different ones.
        AnimTree* pTree = PlayNodes({OutputText(1), AnimText(pAnimId, 0)}, index);
        int looped = 0;
        pTree->Tick(seconds, &looped);
        pTree->SetAdditiveBlendAmount(amount);
        return pTree;
    }

    AnimTreeComposite m_Composite;
};

TEST_F(AnimTreeCompositeTest, StartsInTheBindPoseSoSkinningIsIdentity)
{
    // An assertion rather than an expectation, because the loop below indexes three bones.
    ASSERT_EQ(3, m_Composite.GetSkeleton()->getNumBones());
    Skeleton skeleton(3);
    m_Composite.Apply(&skeleton);
    for (int b = 0; b < 3; ++b)
    {
        SCOPED_TRACE(b);
        // Each rig matrix is the inverse of its bone's bind pose, so the two cancel as long as no
        // tree has been processed.
        ExpectMatrixNear(Math::IdentityMatrix, skeleton.GetBones()[b]);
        EXPECT_NEAR(static_cast<float>(b), m_Composite.GetPose()->getBoneModelSpace(b).m_translation(1), 1e-6f);
    }
}

TEST_F(AnimTreeCompositeTest, OneTreeAtFullAmountReproducesItsPoseAndDelta)
{
    AnimTree* pTree = Ticked(kWalkId, 0.25f, 1.0f, 0);
    // Guards the delta comparison below: with no movement it would pass on two identity
    // transforms.
    ASSERT_GT(pTree->GetDeltaTransform()->m_translation(0), 0.0f);
    m_Composite.AddAdditiveTree(pTree);
    m_Composite.Process();
    for (int b = 0; b < 3; ++b)
    {
        SCOPED_TRACE(b);
        ExpectTransformNear(TreeLocal(pTree, b), m_Composite.GetPose()->getBoneLocalSpace(b));
    }
    ExpectTransformNear(*pTree->GetDeltaTransform(), m_Composite.GetDeltaTransform());
    Matrix delta;
    m_Composite.GetDeltaMatrix(&delta);
    EXPECT_NEAR(pTree->GetDeltaTransform()->m_translation(0), delta.GetTranslation().GetX(), 1e-6f);
}

TEST_F(AnimTreeCompositeTest, APartialTreeBlendsOnlyTheBonesItUses)
{
    // The samples hold (0, 0, sin a, cos a) with a = speed / 2 x time: 0.25 for the walk, 0.5 for the run.
    AnimTree* pWalk = Ticked(kWalkId, 0.25f, 0.5f, 0);
    AnimTree* pUpper = Ticked(kRunId, 0.25f, 0.5f, 1);
    // With false only Bone0 itself is dropped and its descendants stay in the blend.
    pUpper->RemoveBonesFromPartialBlend("Bone0", false);
    m_Composite.AddAdditiveTree(pWalk);
    m_Composite.AddAdditiveTree(pUpper);
    m_Composite.Process();

    // Only the walk drives bone 0, at amount 0.5, yet its pose comes through in full: the weights
    // are normalised for each bone over the trees that use it.
    ExpectTransformNear(TreeLocal(pWalk, 0), m_Composite.GetPose()->getBoneLocalSpace(0));
    for (int b = 1; b < 3; ++b)
    {
        SCOPED_TRACE(b);
        // Equal weights of 0.5 on half-angles 0.25 and 0.5 give (0.25 + 0.5) / 2 = 0.375. The
        // absolute value is taken because the blended quaternion may come out with either sign.
        const hkQsTransform& local = m_Composite.GetPose()->getBoneLocalSpace(b);
        // Halfway between the two turns (a normalised sum of equal weights).
        EXPECT_NEAR(std::sin(0.375f), std::fabs(local.m_rotation.m_vec(2)), 1e-5f);
        EXPECT_NEAR(1.0f, local.m_translation(1), 1e-6f);
    }
}

TEST_F(AnimTreeCompositeTest, RootMotionOfOneTreeTakesTheWeightOfTheOthers)
{
    AnimTree* pFirst = Ticked(kWalkId, 0.25f, 0.2f, 0);
    AnimTree* pSecond = Ticked(kRunId, 0.25f, 0.3f, 1);
    AnimTree* pThird = Ticked(kRunId, 0.5f, 0.5f, 2);
    // Only the first tree still gives root motion. Its amount is 0.2, but the 0.8 held by the
    // others must not shrink the delta, so the result equals the first tree's delta in full.
    pSecond->IncludeDeltaTransform(false);
    pThird->IncludeDeltaTransform(false);
    for (AnimTree* pTree : {pFirst, pSecond, pThird})
        m_Composite.AddAdditiveTree(pTree);
    m_Composite.Process();
    ExpectTransformNear(*pFirst->GetDeltaTransform(), m_Composite.GetDeltaTransform());
}

TEST_F(AnimTreeCompositeTest, RefusesASeventeenthTree)
{
    // The amount is 1/16, so sixteen additions sum to 1. One tree is added repeatedly, and each
    // addition takes a slot of its own.
    AnimTree* pTree = Ticked(kWalkId, 0.25f, 1.0f / 16.0f, 0);
    for (unsigned int i = 0; i < AnimTreeComposite::MaxAdditiveTrees; ++i)
        m_Composite.AddAdditiveTree(pTree);
    // Filling the list exactly to its limit must stay silent; only the next addition asserts, and
    // it leaves the count unchanged.
    ExpectNoAssert();
    m_Composite.AddAdditiveTree(pTree);
    ExpectAssert("Max additive Trees exceeded adding Tree.animtree");
    EXPECT_EQ(AnimTreeComposite::MaxAdditiveTrees, m_Composite.GetAdditiveTreeCount());
}

TEST_F(AnimTreeCompositeTest, WithoutRootMotionOrBonesTheAssertsLeaveSoundResults)
{
    AnimTree* pTree = Ticked(kWalkId, 0.25f, 1.0f, 0);
    // A copy and not a reference, since Process works on the very pose this is read from.
    const hkQsTransform before = m_Composite.GetPose()->getBoneLocalSpace(2);
    // The only tree gives up both Bone2 and its delta, so bone 2 and the root motion are each left
    // with no contributor.
    pTree->RemoveBonesFromPartialBlend("Bone2", false);
    pTree->IncludeDeltaTransform(false);
    m_Composite.AddAdditiveTree(pTree);
    m_Composite.Process();
    ExpectAssert("There are no animtrees using bone 2(Bone2) in Hero.model... this means the partial blends are "
                 "setup incorrect.\nAnimTrees: \nTree");
    ExpectAssert("There are no animtrees using their delta transform");
    // The unused bone keeps its previous local; the delta is identity.
    ExpectTransformNear(before, m_Composite.GetPose()->getBoneLocalSpace(2));
    hkQsTransform identity;
    identity.setIdentity();
    ExpectTransformNear(identity, m_Composite.GetDeltaTransform());
}

TEST_F(AnimTreeCompositeTest, ApplyWritesRigMatrixThenPoseAndNeverPastTheSkeleton)
{
    AnimTree* pTree = Ticked(kWalkId, 0.25f, 1.0f, 0);
    m_Composite.AddAdditiveTree(pTree);
    m_Composite.Process();
    Skeleton skeleton(3);
    m_Composite.Apply(&skeleton);
    const ModelAsset::Rig& rig = m_pModel->GetRig();
    for (int b = 0; b < 3; ++b)
    {
        SCOPED_TRACE(b);
        Matrix pose;
        pose = m_Composite.GetPose()->getBoneModelSpace(b);
        Matrix expected;
        // The order matters: the rig matrix first takes a vertex from model space into the bone's
        // space, and the pose then carries it to the bone's animated place.
        Math::Multiply(&expected, rig.GetBones()[b].matrix, pose);
        ExpectMatrixNear(expected, skeleton.GetBones()[b]);
    }

    // One bone fewer than the rig. Apply asserts but still fills the bones that fit, so bone 1
    // matches the full-sized result.
    Skeleton smaller(2);
    m_Composite.Apply(&smaller);
    ExpectAssert("animation bone count greater than model bone count");
    ExpectMatrixNear(skeleton.GetBones()[1], smaller.GetBones()[1]);
}

TEST_F(AnimTreeCompositeTest, BonesPastTheLimitKeepTheBindPose)
{
    // LoadModel frees the model the composite was initialised with, so the composite lets go of it
    // first.
    m_Composite.Uninitialize();
    LoadModel(80);
    m_Composite.Initialize(ModelHandle());
    ExpectAssert("only the first 75 are animated");
    ASSERT_EQ(80, m_Composite.GetSkeleton()->getNumBones());
    Skeleton skeleton(80);
    m_Composite.Apply(&skeleton);
    // Bone 79 is the last of the 80 and lies past the animated range of 0 to 74. It must still get
    // a valid matrix, and in the bind pose that is identity.
    ExpectMatrixNear(Math::IdentityMatrix, skeleton.GetBones()[79]);
}
