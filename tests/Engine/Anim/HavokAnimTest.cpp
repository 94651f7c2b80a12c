// Kit animation assets: the shared table by name, and playback of the shared animated skeleton by
// HavokBlendedAnim (time wrapping, root motion, copies, blending).
#include "Platform/Havok/Animation/hkaAnimatedSkeleton.h"
#include "Platform/Havok/Animation/hkaPose.h"
#include "Tools/Engine/Anim/HavokBlendedAnim.h"
#include "Tools/Engine/Anim/KeyframeBlendedAnim.h"
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"
#include "tests/Engine/Anim/AnimTestSupport.h"

#include <cstring>
#include <memory>

namespace
{
// Loads generated animation packs and checks two things: how assets of one name share their loaded
// data, and what HavokBlendedAnim makes of that data as it is ticked, copied and blended. The
// generated clips move the root along x at a given speed, so RootX should equal speed times local
// time, and most expected numbers follow from that. Tests that play a clip load it under an id and
// build the player from that id's handle. Asserts raised on the way are claimed with ExpectAssert
// after the call that causes them.
const char kWalkId[] = "00000000-0000-0000-0000-0000000000b1";
const char kRunId[] = "00000000-0000-0000-0000-0000000000b2";

// Compares bits, not values within a tolerance, so even 0.0f and -0.0f would differ. The bone
// counts are compared first, which keeps memcmp inside both arrays.
bool SamePose(const hkaPose& a, const hkaPose& b)
{
    const int n = a.getSkeleton()->getNumBones();
    return n == b.getSkeleton()->getNumBones() &&
           std::memcmp(a.getSyncedPoseLocalSpace(), b.getSyncedPoseLocalSpace(), sizeof(hkQsTransform) * n) == 0;
}

float RootX(HavokBlendedAnim& anim)
{
    return anim.GetBoneLocalSpace(0)->m_translation(0);
}
} // namespace

TEST_F(AnimTest, NamesDifferingInCaseShareOneEntryUntilTheLastRelease)
{
    AnimAsset* pFirst = Load("Walk", MakeKitPack(3, {1.0f}));
    ASSERT_NE(nullptr, pFirst->GetAnimHavok());
    EXPECT_EQ(nullptr, pFirst->GetAnimKeyframe());
    // The second's own pack is never read: a damaged one goes unnoticed.
    std::vector<char> damaged = KeyframeFile::Header("Havok", 0, 0);
    damaged.resize(200, 'x');
    AnimAsset* pSecond = Load("WALK", damaged);
    ASSERT_NE(nullptr, pSecond->GetAnimHavok());
    EXPECT_EQ(1, AnimAsset::GetNumShared());
    {
        // The shared table is looked up under the world's write lock; the inner block releases it
        // before assets are freed.
        HavokWorldScopedWriteLock lock;
        ASSERT_NE(nullptr, AnimAsset::FindShared("walk"));
        // One reference for each of the two assets, found under a third spelling of the name.
        EXPECT_EQ(2, AnimAsset::FindShared("walk")->refCount);
    }
    const hkaSkeleton* pSkeleton = pSecond->GetAnimHavok()->GetAnimSkeleton()->getSkeleton();
    Free(pFirst);
    EXPECT_EQ(1, AnimAsset::GetNumShared());
    // The skeleton is read after its first owner is gone: the second asset's share keeps it alive.
    EXPECT_EQ(3, pSkeleton->getNumBones());
    // Only translations of roots stay free.
    EXPECT_FALSE(pSkeleton->getBone(0).m_lockTranslation);
    EXPECT_TRUE(pSkeleton->getBone(1).m_lockTranslation);
    Free(pSecond);
    EXPECT_EQ(0, AnimAsset::GetNumShared());

    // A keyframe asset of a shared name gives back no share.
    Load("Run", MakeKitPack(2, {1.0f}));
    KeyframeFile curve;
    curve.AddFloat("A", {{0.0f, 1.0f}});
    // The name matches the shared "Run" entry, but this asset took no share of it. Giving one back
    // on release would remove the entry and leave a count of 0.
    Free(Load("run", curve.Bytes()));
    EXPECT_EQ(1, AnimAsset::GetNumShared());
}

TEST_F(AnimTest, APushedAssetReloadsTheSharedEntryAndAFailedPackIsNotEntered)
{
    AnimAsset* pFirst = Load("Walk", MakeKitPack(3, {1.0f}));
    hkRootLevelContainer* pBefore = nullptr;
    {
        HavokWorldScopedWriteLock lock;
        pBefore = AnimAsset::FindShared("Walk")->pRootContainer;
    }
    // Unlike the second asset in the test above, a pushed one does not settle for the existing
    // entry but reads its own pack, here one with 4 bones.
    AnimAsset* pPushed = Load("Walk", MakeKitPack(4, {2.0f}), nullptr, Asset::PackageID_Pushed);
    ASSERT_NE(nullptr, pPushed->GetAnimHavok());
    EXPECT_EQ(4, pPushed->GetAnimHavok()->GetAnimSkeleton()->getSkeleton()->getNumBones());
    {
        HavokWorldScopedWriteLock lock;
        EXPECT_NE(pBefore, AnimAsset::FindShared("Walk")->pRootContainer);
    }
    // The earlier asset still sees its 3 bones, so replacing the entry must not free data that an
    // asset is using.
    EXPECT_EQ(3, pFirst->GetAnimHavok()->GetAnimSkeleton()->getSkeleton()->getNumBones());

    std::vector<char> broken = KeyframeFile::Header("Havok", 0, 0);
    broken.resize(100, 'x');
    AnimAsset* pBroken = Load("Broken", broken);
    ExpectAssert("BXMLFileHeader is invalid.");
    ExpectAssert("kit pack: the bytes are not a document");
    ExpectAssert("Could not load rig for Broken");
    EXPECT_EQ(nullptr, pBroken->GetAnimHavok());
    // The one entry is "Walk". Had the failed pack been entered, the load below would find it
    // under "broken" and share it.
    EXPECT_EQ(1, AnimAsset::GetNumShared());
    // The name loads once good data arrives.
    EXPECT_NE(nullptr, Load("broken", MakeKitPack(2, {1.0f}))->GetAnimHavok());
}

TEST_F(AnimTest, KitDataLackingPartsAssertsAndTheAssetHoldsNoPlayer)
{
    const struct
    {
        const char* pWhat;
        std::vector<char> bytes;
        const char* pAssert;
    } kCases[] = {
        {"NoSkeleton", MakeKitPack(2, {1.0f}, 1.0f, 11, 0), "No skeleton loaded"},
        {"NoClip", MakeKitPack(2, {}), "no animations loaded"},
    };
    for (const auto& c : kCases)
    {
        AnimAsset* pAsset = Load(c.pWhat, c.bytes);
        ExpectAssert(c.pAssert);
        // A pack without clips lacks bindings too, so this case raises a second assert that has to
        // be claimed.
        if (std::strcmp(c.pWhat, "NoClip") == 0)
            ExpectAssert("no bindings loaded");
        EXPECT_EQ(nullptr, pAsset->GetAnimHavok()) << c.pWhat;
        EXPECT_EQ(nullptr, pAsset->GetAnimKeyframe()) << c.pWhat;
    }
}

TEST_F(AnimTest, TwoSkeletonsAndTwoBindingsPlayTheFirstOfEach)
{
    AnimAsset* pAsset = Load("Pair", MakeKitPack(2, {1.0f, 3.0f}, 1.0f, 11, 2), kWalkId);
    hkaAnimatedSkeleton* pAnimated = pAsset->GetAnimHavok()->GetAnimSkeleton();
    ASSERT_NE(nullptr, pAnimated);
    EXPECT_STREQ("Rig", pAnimated->getSkeleton()->getName());
    ASSERT_EQ(1, pAnimated->getNumAnimationControls());
    HavokBlendedAnim anim(Handle(kWalkId));
    anim.Tick(0.5f, true);
    // The first clip moves at 1 and the second at 3, so after half a second 0.5 means the first is
    // playing; the second would give 1.5.
    EXPECT_NEAR(0.5f, RootX(anim), 1e-5f);
}

TEST_F(AnimTest, KitPlaybackWrapsHoldsStepsAndCopies)
{
    Load("Walk", MakeKitPack(3, {2.0f}), kWalkId);
    HavokBlendedAnim anim(Handle(kWalkId));
    EXPECT_EQ(AnimTreeNodes::IBlendedAnim::Havok, anim.GetType());
    EXPECT_FLOAT_EQ(1.0f, anim.GetDuration());
    EXPECT_EQ(3, anim.GetBoneCount());
    EXPECT_EQ(1, anim.GetBoneIndex("bone1"));
    EXPECT_EQ(-1, anim.GetBoneIndex("Tail"));

    // The pose is sampled where the step ends; the delta frame is the step's root motion.
    anim.Tick(0.25f, true);
    EXPECT_FLOAT_EQ(0.25f, anim.GetLocalTime());
    // Speed 2 for 0.25 s gives 0.5. The delta frame shows the same because this step began at 0.
    EXPECT_NEAR(0.5f, RootX(anim), 1e-5f);
    EXPECT_NEAR(0.5f, anim.GetDeltaFrame()->m_translation(0), 1e-5f);

    // A zero step resamples at the current time.
    anim.Tick(0.0f, true);
    EXPECT_FLOAT_EQ(0.25f, anim.GetLocalTime());
    EXPECT_NEAR(0.5f, RootX(anim), 1e-5f);

    // Exactly at the end: looping starts from 0, not looping holds the end.
    anim.SetLocalTime(1.0f);
    anim.Tick(0.0f, true);
    EXPECT_NEAR(0.0f, RootX(anim), 1e-5f);
    anim.SetLocalTime(1.0f);
    anim.Tick(0.0f, false);
    // The sampling time is the clip's end, which the kit's endless control wraps to its start.
    EXPECT_NEAR(0.0f, RootX(anim), 1e-5f);
    // The player's own time stays at the end even though the pose was sampled at the start.
    EXPECT_FLOAT_EQ(1.0f, anim.GetLocalTime());

    hkQsTransform between;
    anim.GetDeltaFrame(0.25f, 0.75f, &between);
    // Motion between two given times does not depend on where the player stands: half a second at
    // speed 2 is 1.
    EXPECT_NEAR(1.0f, between.m_translation(0), 1e-5f);

    // The caller owns the copy. It starts at time 0 in the rig's rest pose, although its source
    // stands at 1.
    std::unique_ptr<AnimTreeNodes::IBlendedAnim> pCopy(anim.Copy());
    HavokBlendedAnim* pHavokCopy = static_cast<HavokBlendedAnim*>(pCopy.get());
    EXPECT_EQ(0.0f, pCopy->GetLocalTime());
    EXPECT_EQ(0.0f, RootX(*pHavokCopy));
    EXPECT_EQ(1.0f, pCopy->GetBoneLocalSpace(1)->m_translation(1));
    EXPECT_EQ(0.0f, pCopy->GetDeltaFrame()->m_translation(0));

    anim.ExtractMotion();
    EXPECT_EQ(0.0f, anim.GetDeltaFrame()->m_translation(0));
}

TEST_F(AnimTest, AClipOfNoLengthSamplesItsOnlyFrame)
{
    ASSERT_NE(nullptr, Load("Still", MakeKitPack(2, {1.0f}, 0.0f, 1), kWalkId)->GetAnimHavok());
    HavokBlendedAnim anim(Handle(kWalkId));
    EXPECT_EQ(0.0f, anim.GetDuration());
    for (bool loop : {true, false})
    {
        anim.Tick(0.5f, loop);
        // Wrapping time by a length of 0 could yield NaN, which equals nothing and would fail both
        // of these checks.
        EXPECT_EQ(0.0f, RootX(anim));
        EXPECT_EQ(1.0f, anim.GetBoneLocalSpace(0)->m_rotation.m_vec(3));
    }
}

TEST_F(AnimTest, APlayerRebuildsItsPoseWhenTheAssetBringsAnotherSkeleton)
{
    // Holds the handle across the gap in which the old asset is freed and the new one is not yet
    // loaded.
    ResourceHandleScope hold{ResourceID(kWalkId)};
    AnimAsset* pSmall = Load("Small", MakeKitPack(2, {1.0f}), kWalkId);
    HavokBlendedAnim anim(hold.GetHandle());
    anim.Tick(0.1f, true);
    EXPECT_EQ(2, anim.GetPose()->getSkeleton()->getNumBones());
    // A live reload replaces the asset under the same id with a larger rig.
    Free(pSmall);
    Load("Large", MakeKitPack(6, {1.0f}), kWalkId);
    anim.Tick(0.1f, true);
    EXPECT_EQ(6, anim.GetBoneCount());
    EXPECT_EQ(6, anim.GetPose()->getSkeleton()->getNumBones());
    // Bone 5 does not exist in the old pose of 2 bones, so this read depends on the pose having
    // been rebuilt.
    EXPECT_EQ(1.0f, anim.GetBoneLocalSpace(5)->m_translation(1));
}

TEST_F(AnimTest, BlendAtZeroAndOneGivesEachOperandWithItsDelta)
{
    Load("Walk", MakeKitPack(3, {1.0f}), kWalkId);
    Load("Run", MakeKitPack(3, {3.0f}), kRunId);
    HavokBlendedAnim walk(Handle(kWalkId)), run(Handle(kRunId)), out(Handle(kWalkId));
    walk.Tick(0.2f, true);
    run.Tick(0.3f, true);
    out.Blend(&walk, &run, 0.0f);
    // Weight 0 must return the first operand bit for bit, and weight 1 the second.
    EXPECT_TRUE(SamePose(*walk.GetPose(), *out.GetPose()));
    EXPECT_NEAR(walk.GetDeltaFrame()->m_translation(0), out.GetDeltaFrame()->m_translation(0), 1e-6f);
    out.Blend(&walk, &run, 1.0f);
    EXPECT_TRUE(SamePose(*run.GetPose(), *out.GetPose()));
    EXPECT_NEAR(run.GetDeltaFrame()->m_translation(0), out.GetDeltaFrame()->m_translation(0), 1e-6f);
    out.Blend(&walk, &run, 0.5f);
    // The walk stands at 0.2 and the run at 3 x 0.3 = 0.9, so halfway between them is 0.55.
    EXPECT_NEAR(0.5f * (0.2f + 0.9f), RootX(out), 1e-5f);
    EXPECT_EQ(0.0f, out.GetLocalTime());

    // A keyframe operand asserts and changes nothing.
    KeyframeFile curve;
    curve.AddFloat("A", {{0.0f, 1.0f}});
    Load("Curve", curve.Bytes(), "00000000-0000-0000-0000-0000000000b3");
    KeyframeBlendedAnim keys(Handle("00000000-0000-0000-0000-0000000000b3"));
    const float before = RootX(out);
    out.Blend(&walk, &keys, 0.5f);
    ExpectAssert("HavokBlend was called with interfaces which is not havok Animation: pAnimB->GetType( ) == Havok");
    EXPECT_EQ(before, RootX(out));
}

TEST_F(AnimTest, TwoRunsGiveBitIdenticalPoses)
{
    Load("Walk", MakeKitPack(4, {1.5f}), kWalkId);
    HavokBlendedAnim first(Handle(kWalkId)), second(Handle(kWalkId));
    for (int i = 0; i < 40; ++i)
        first.Tick(0.0167f, true);
    // Interleaved with another instance of the same asset: each sets the shared control's time.
    HavokBlendedAnim other(Handle(kWalkId));
    for (int i = 0; i < 40; ++i)
    {
        // At 0.05 a tick the other player soon stands elsewhere in the clip, so a pose sampled at
        // a time left in the shared control would differ from the first run's.
        other.Tick(0.05f, true);
        second.Tick(0.0167f, true);
    }
    EXPECT_TRUE(SamePose(*first.GetPose(), *second.GetPose()));
    EXPECT_EQ(0, std::memcmp(first.GetDeltaFrame(), second.GetDeltaFrame(), sizeof(hkQsTransform)));
}

TEST_F(AnimTest, TheDataToolsFilesLoadAndPlay)
{
    std::vector<char> wave = ReadPack("Wave.anim");
    std::vector<char> fade = ReadPack("Fade.anim");
    ASSERT_FALSE(wave.empty());
    ASSERT_FALSE(fade.empty());
    Load("Wave", wave, kWalkId);
    HavokBlendedAnim anim(Handle(kWalkId));
    EXPECT_EQ(2, anim.GetBoneCount());
    EXPECT_EQ(1, anim.GetBoneIndex("Hand"));
    anim.Tick(0.25f, true);
    EXPECT_NEAR(0.25f, RootX(anim), 1e-5f);
    EXPECT_NEAR(0.25f, anim.GetDeltaFrame()->m_translation(0), 1e-5f);

    Load("Fade", fade, kRunId);
    KeyframeBlendedAnim curve(Handle(kRunId));
    EXPECT_FLOAT_EQ(1.0f, curve.GetDuration());
    // The curves are evaluated here for the given time; the two reads below return the results.
    curve.CalculateKeyframes(0.25f);
    float scale = 0.0f;
    Matrix transform;
    EXPECT_TRUE(curve.GetValueFloat("TimeScale", &scale));
    EXPECT_FLOAT_EQ(0.625f, scale);
    EXPECT_TRUE(curve.GetValueMatrix("Transform", &transform));
    EXPECT_FLOAT_EQ(1.0f, transform.GetTranslation().GetX());
}
