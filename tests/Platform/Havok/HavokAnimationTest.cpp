// The animation kit: transform rules, skeleton utilities, poses, playback and the chunk cache.
#include "tests/Platform/Havok/HavokAnimationTestKit.h"

#include "Platform/Havok/Animation/hkaDefaultChunkCache.h"
#include "Platform/Havok/Common/hkError.h"

#include <string>

namespace
{
class HavokAnimationTest : public HavokKitTest
{
};

hkQsTransform Sum(float w)
{
    hkQsTransform t;
    t.setZero();
    t.m_rotation.m_vec(3) = w;
    return t;
}
} // namespace

TEST_F(HavokAnimationTest, TransformRulesHold)
{
    hkQsTransform zero = Qs(1.0f, 2.0f, 3.0f, 0.5f, 2.0f);
    zero.setZero();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(zero.m_translation(i) == 0.0f && zero.m_rotation.m_vec(i) == 0.0f && zero.m_scale(i) == 0.0f);

    // Against a running sum the rotation's sign follows the dot product; a zero sum never flips it.
    hkQsTransform negated = Qs(0.0f, 0.0f, 0.0f);
    negated.m_rotation.m_vec.set(0.0f, 0.0f, 0.0f, -1.0f);
    hkQsTransform sum = Sum(1.0f);
    sum.blendAddMul(negated, 0.5f);
    EXPECT_EQ(1.5f, sum.m_rotation.m_vec(3));
    hkQsTransform fromZero = Sum(0.0f);
    fromZero.blendAddMul(negated, 0.5f);
    EXPECT_EQ(-0.5f, fromZero.m_rotation.m_vec(3));

    // A zero rotation renormalises to the identity, never NaN; translation and scale divide.
    hkQsTransform blended = Sum(0.0f);
    blended.m_translation.set(2.0f, 4.0f, 6.0f);
    blended.fastRenormalize(2.0f);
    hkQsTransform renormalized = Qs(1.0f, 2.0f, 3.0f);
    renormalized.m_scale.setZero4();
    ExpectNear(renormalized, blended, 0.0f);

    // Interpolation takes the shorter arc: halfway between +10 and the negated -10 degrees is 0.
    hkQsTransform a = Qs(0.0f, 0.0f, 0.0f, 0.1745f);
    hkQsTransform b = Qs(2.0f, 0.0f, 0.0f, -0.1745f);
    for (int i = 0; i < 4; ++i)
        b.m_rotation.m_vec(i) = -b.m_rotation.m_vec(i);
    hkQsTransform half;
    half.setInterpolate4(a, b, 0.5f);
    ExpectNear(Qs(1.0f, 0.0f, 0.0f), half);

    // Multiply applies the right-hand side first; inverse undoes it.
    hkQsTransform parent = Qs(1.0f, 0.0f, 0.0f, 1.5707963f, 2.0f), child = Qs(0.0f, 0.0f, 1.0f), both;
    both.setMul(parent, child);
    ExpectNear(Qs(3.0f, 0.0f, 0.0f, 1.5707963f, 2.0f), both);
    hkQsTransform back;
    back.setMulInverseMul(parent, both);
    ExpectNear(child, back);
}

TEST_F(HavokAnimationTest, SkeletonUtilitiesFindLockAndBlend)
{
    hkaSkeleton* skeleton = MakeSkeleton();
    EXPECT_EQ(2, hkaSkeletonUtils::findBoneWithName(*skeleton, "head"));
    EXPECT_EQ(1, hkaSkeletonUtils::findBoneWithName(*skeleton, "SPINE"));
    EXPECT_EQ(-1, hkaSkeletonUtils::findBoneWithName(*skeleton, "Hea"));
    EXPECT_EQ(-1, hkaSkeletonUtils::findBoneWithName(*skeleton, "Heads"));
    skeleton->addBone("HEAD", 0, Qs(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(2, hkaSkeletonUtils::findBoneWithName(*skeleton, "head")) << "the first match";

    hkaSkeletonUtils::lockTranslations(*skeleton);
    EXPECT_FALSE(skeleton->getBone(0).m_lockTranslation) << "roots stay free";
    EXPECT_TRUE(skeleton->getBone(3).m_lockTranslation);

    // A parent that does not precede its bone counts as none, after a kit error.
    EXPECT_EQ(5, skeleton->addBone("Loop", 7, Qs(0.0f, 0.0f, 0.0f)));
    EXPECT_EQ(-1, skeleton->getParentIndex(5));
    EXPECT_EQ(1, hkTestControl::countErrors(hkError::MESSAGE_ERROR, "does not precede it"));

    hkQsTransform a[2] = {Qs(0.1f, 0.2f, 0.3f, 0.3f), Qs(1.0f, 0.0f, 0.0f, 2.0f, 3.0f)};
    hkQsTransform b[2] = {Qs(0.7f, -0.2f, 0.9f, -2.9f), Qs(0.0f, 5.0f, 0.0f, 0.1f)};
    hkQsTransform out[2];
    hkaSkeletonUtils::blendPoses(2, a, b, 0.0f, out);
    EXPECT_TRUE(SameBits(a, out, 2));
    hkaSkeletonUtils::blendPoses(2, a, b, 1.0f, out);
    EXPECT_TRUE(SameBits(b, out, 2));
    hkaSkeletonUtils::blendPoses(2, a, b, 0.25f, out);
    hkQsTransform expected;
    expected.setInterpolate4(a[1], b[1], 0.25f);
    EXPECT_TRUE(SameBits(&expected, &out[1], 1));
    skeleton->removeReference();
}

// The checks run in a function of their own so that the pose is gone before its skeleton.
static void PoseChecks(hkaSkeleton* skeleton);

TEST_F(HavokAnimationTest, PoseKeepsLocalAndModelSpaceInStep)
{
    hkaSkeleton* skeleton = MakeSkeleton();
    PoseChecks(skeleton);
    skeleton->removeReference();
}

static void PoseChecks(hkaSkeleton* skeleton)
{
    hkaPose pose(skeleton);
    ExpectNear(Qs(0.0f, 2.0f, 0.0f), pose.getBoneModelSpace(2), 0.0f);
    EXPECT_FALSE(pose.isModelSynced(3)) << "only what was asked for is computed";

    // PROPAGATE carries the child along with its local kept.
    pose.setBoneModelSpace(1, Qs(5.0f, 1.0f, 0.0f), hkaPose::PROPAGATE);
    ExpectNear(Qs(5.0f, 2.0f, 0.0f), pose.getBoneModelSpace(2));
    ExpectNear(Qs(0.0f, 1.0f, 0.0f), pose.getBoneLocalSpace(2));
    ExpectNear(Qs(5.0f, 1.0f, 0.0f), pose.getBoneLocalSpace(1));

    // DONT_PROPAGATE leaves the child where it was in model space, with a new local.
    pose.accessBoneModelSpace(1, hkaPose::DONT_PROPAGATE) = Qs(5.0f, 0.0f, 0.0f);
    ExpectNear(Qs(5.0f, 2.0f, 0.0f), pose.getBoneModelSpace(2));
    ExpectNear(Qs(0.0f, 2.0f, 0.0f), pose.getBoneLocalSpace(2));

    // A local change moves every descendant; the sibling branch stays.
    pose.setBoneLocalSpace(0, Qs(0.0f, 0.0f, 0.0f, 3.14159265f));
    pose.syncAll();
    ExpectNear(Qs(-5.0f, 2.0f, 0.0f, 3.14159265f), pose.getSyncedPoseModelSpace()[2]);
    ExpectNear(Qs(0.0f, 0.5f, 1.0f, 3.14159265f), pose.getSyncedPoseModelSpace()[3]);

    // Whole-pose access marks the other space dirty.
    hkQsTransform* model = pose.accessSyncedPoseModelSpace();
    model[3] = Qs(9.0f, 0.0f, 0.0f, 3.14159265f);
    EXPECT_FALSE(pose.isLocalSynced(0));
    pose.syncLocalSpace();
    ExpectNear(Qs(-9.0f, 0.0f, 0.0f), pose.getSyncedPoseLocalSpace()[3]);

    // A bone index from data outside the skeleton: a kit error, then identity.
    hkQsTransform identity;
    identity.setIdentity();
    hkTestControl::clearErrors();
    ExpectNear(identity, pose.getBoneModelSpace(4), 0.0f);
    ExpectNear(identity, pose.getBoneLocalSpace(-1), 0.0f);
    pose.accessBoneModelSpace(99, hkaPose::PROPAGATE) = Qs(1.0f, 1.0f, 1.0f);
    ExpectNear(identity, pose.getBoneLocalSpace(-1), 0.0f);
    EXPECT_EQ(4, hkTestControl::countErrors(hkError::MESSAGE_ERROR, "outside the skeleton"));

    // On the caller's memory, in step with the pose that owns its own.
    std::vector<char> memory(static_cast<size_t>(hkaPose::getRequiredMemorySize(skeleton)) + 16);
    void* aligned = reinterpret_cast<void*>((reinterpret_cast<hkUlong>(memory.data()) + 15) & ~hkUlong(15));
    int chunks = Counters().m_chunks;
    {
        hkaPose onCaller(skeleton, aligned);
        onCaller.setToReferencePose();
        hkaPose owned(skeleton);
        EXPECT_TRUE(SameBits(owned.getSyncedPoseModelSpace(), onCaller.getSyncedPoseModelSpace(), 4));
    }
    EXPECT_EQ(chunks, Counters().m_chunks);
}

// Mixed edits in every space against a plain model of the pose: the locals it should hold, from
// which every model transform follows.
TEST_F(HavokAnimationTest, PoseEditsInAnyOrderAgreeWithAPlainModel)
{
    hkaSkeleton* skeleton = new hkaSkeleton("Tree");
    const int kBones = 12;
    for (int b = 0; b < kBones; ++b)
        skeleton->addBone("b", b == 0 ? -1 : (b * 7) % b, Qs(0.0f, 1.0f, 0.1f * b, 0.2f * b));
    std::vector<hkQsTransform> local(skeleton->getReferencePose(), skeleton->getReferencePose() + kBones);
    auto model = [&](int bone)
    {
        hkQsTransform m = local[bone];
        for (int p = skeleton->getParentIndex(bone); p >= 0; p = skeleton->getParentIndex(p))
            m.setMul(local[p], m);
        return m;
    };
    {
        hkaPose pose(skeleton);
        unsigned seed = 12345;
        auto next = [&seed](unsigned n)
        {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % n;
        };
        for (int step = 0; step < 200; ++step)
        {
            int bone = static_cast<int>(next(kBones));
            int parent = skeleton->getParentIndex(bone);
            hkQsTransform t = Qs(next(5) - 2.0f, next(5) - 2.0f, next(5) - 2.0f, next(7) * 0.5f);
            hkQsTransform parentModel;
            parentModel.setIdentity();
            if (parent >= 0)
                parentModel = model(parent);
            switch (next(5))
            {
            case 0:
                pose.setBoneLocalSpace(bone, t);
                local[bone] = t;
                break;
            case 1:
                pose.setBoneModelSpace(bone, t, hkaPose::PROPAGATE);
                local[bone].setMulInverseMul(parentModel, t);
                break;
            case 2:
                pose.accessBoneModelSpace(bone, hkaPose::DONT_PROPAGATE) = t;
                for (int c = bone + 1; c < kBones; ++c)
                    if (skeleton->getParentIndex(c) == bone)
                        local[c].setMulInverseMul(t, model(c));
                local[bone].setMulInverseMul(parentModel, t);
                break;
            case 3:
                EXPECT_NO_FATAL_FAILURE(ExpectNear(local[bone], pose.getBoneLocalSpace(bone), 1e-3f));
                break;
            default:
                EXPECT_NO_FATAL_FAILURE(ExpectNear(model(bone), pose.getBoneModelSpace(bone), 1e-3f));
                break;
            }
        }
        const hkQsTransform* models = pose.getSyncedPoseModelSpace();
        for (int b = 0; b < kBones; ++b)
            ExpectNear(model(b), models[b], 1e-3f);
    }
    skeleton->removeReference();
}

TEST_F(HavokAnimationTest, AControlWrapsAndItsStepCarriesTheMotionAcrossTheWrap)
{
    hkaAnimation* clip = MakeClip(1, 0.0f, 1.0f);
    hkaAnimationBinding* binding = new hkaAnimationBinding(clip);
    hkaDefaultAnimationControl* control = new hkaDefaultAnimationControl(binding);
    hkaSkeleton* skeleton = MakeSkeleton();
    hkaAnimatedSkeleton* animated = new hkaAnimatedSkeleton(skeleton);
    animated->addAnimationControl(control);
    EXPECT_EQ(2, control->getReferenceCount());

    control->setLocalTime(0.9f);
    hkQsTransform delta;
    animated->getDeltaReferenceFrame(0.2f, delta);
    hkQsTransform toEnd, fromStart, expected;
    clip->getExtractedMotionDeltaReferenceFrame(0.9f, 1.0f, 0, toEnd);
    clip->getExtractedMotionDeltaReferenceFrame(0.0f, 0.1f, 0, fromStart);
    expected.setMul(toEnd, fromStart);
    ExpectNear(expected, delta);
    // Two steps of 0.1 whose headings differ by the 1 rad the walk turned from 0.9 s back to 0 s.
    EXPECT_NEAR(0.2f * std::cos(0.5f), std::hypot(delta.m_translation(0), delta.m_translation(2)), 1e-5f);
    animated->stepDeltaTime(0.2f);
    EXPECT_NEAR(0.1f, control->getLocalTime(), 1e-6f);

    // n loops: the rest, n - 1 whole clips, the start; backwards the same the other way.
    struct Case
    {
        float m_t0, m_t1;
        int m_loops;
        float m_distance; // along the walk, for a clip that does not turn
    };
    hkaAnimation* straight = MakeClip(1, 0.0f);
    const Case cases[] = {{0.5f, 0.5f, 3, 3.0f},
                          {0.25f, 0.75f, 1, 1.5f},
                          {0.75f, 0.25f, -2, -2.5f},
                          {0.2f, 0.6f, 0, 0.4f},
                          {0.5f, 0.5f, 1025, 1025.0f}};
    for (const Case& c : cases)
    {
        straight->getExtractedMotionDeltaReferenceFrame(c.m_t0, c.m_t1, c.m_loops, delta);
        EXPECT_NEAR(c.m_distance, delta.m_translation(0), 1e-5f) << c.m_t0 << " to " << c.m_t1 << ", " << c.m_loops;
    }
    control->setPlaybackSpeed(-1.0f);
    control->setLocalTime(0.1f);
    animated->stepDeltaTime(2.25f);
    EXPECT_NEAR(0.85f, control->getLocalTime(), 1e-5f);

    animated->removeReference();
    EXPECT_EQ(1, control->getReferenceCount());
    control->removeReference();
    binding->removeReference();
    clip->removeReference();
    straight->removeReference();
    skeleton->removeReference();
}

TEST_F(HavokAnimationTest, SamplingBlendsControlsAndKeepsUnboundAndLockedBones)
{
    hkaSkeleton* skeleton = MakeSkeleton();
    skeleton->setLockTranslation(1, true);
    hkaAnimation* clipA = MakeClip(3, 0.1f);
    hkaAnimation* clipB = MakeClip(3, -0.2f);
    hkaAnimationBinding* bindingA = new hkaAnimationBinding(clipA);
    hkaAnimationBinding* bindingB = new hkaAnimationBinding(clipB);
    bindingB->m_transformTrackToBoneIndices[2] = -1; // B leaves the head alone
    bindingB->m_transformTrackToBoneIndices[1] = 3;  // and drives the tail instead of the spine
    hkaDefaultAnimationControl* a = new hkaDefaultAnimationControl(bindingA);
    hkaDefaultAnimationControl* b = new hkaDefaultAnimationControl(bindingB);
    hkaAnimatedSkeleton* animated = new hkaAnimatedSkeleton(skeleton);
    animated->addAnimationControl(a);
    b->setMasterWeight(3.0f);
    b->setLocalTime(0.5f);
    a->setLocalTime(0.35f);

    hkaDefaultChunkCacheCinfo info;
    info.addCachePool(4, 2, 64);
    hkaDefaultChunkCache* cache = new hkaDefaultChunkCache(info);

    // One control: its samples; the unbound tail keeps the reference pose, the locked spine its
    // reference translation.
    hkQsTransform pose[4], samples[3];
    animated->sampleAndCombineAnimations(pose, cache);
    clipA->sampleTracks(0.35f, samples);
    EXPECT_TRUE(SameBits(&samples[0], &pose[0], 1));
    EXPECT_TRUE(SameBits(&samples[2], &pose[2], 1));
    EXPECT_TRUE(SameBits(&skeleton->getReferencePose()[3], &pose[3], 1));
    ExpectNear(Qs(0.0f, 1.0f, 0.0f, 0.1f * 3.5f), pose[1]);

    // Two: weighted by their master weights, bone by bone.
    animated->addAnimationControl(b);
    b->removeReference();
    animated->sampleAndCombineAnimations(pose, cache);
    hkQsTransform fromB[3];
    clipB->sampleTracks(0.5f, fromB);
    hkQsTransform expected;
    expected.setInterpolate4(samples[0], fromB[0], 0.75f);
    ExpectNear(expected, pose[0]);
    EXPECT_TRUE(SameBits(&samples[2], &pose[2], 1));
    EXPECT_TRUE(SameBits(&fromB[1], &pose[3], 1));

    // Same calls, same bits.
    hkQsTransform again[4];
    animated->sampleAndCombineAnimations(again, cache);
    EXPECT_TRUE(SameBits(pose, again, 4));

    // A track bound to a bone the skeleton lacks is skipped after a kit error.
    bindingB->m_transformTrackToBoneIndices[1] = 40;
    hkTestControl::clearErrors();
    animated->sampleAndCombineAnimations(again, cache);
    EXPECT_EQ(1, hkTestControl::countErrors(hkError::MESSAGE_ERROR, "bone 40"));
    EXPECT_TRUE(SameBits(&skeleton->getReferencePose()[3], &again[3], 1));

    // The cache saw every sampling of a control: seven lookups, the repeats of a frame hits.
    EXPECT_EQ(7, cache->getNumLookups());
    EXPECT_EQ(5, cache->getNumHits());
    char text[24];
    hkOstream out(text, sizeof(text));
    cache->printCacheStats(&out);
    EXPECT_EQ(std::string("Lookups: 7, hits: 5, mi"), text) << "cut at the buffer's end";

    animated->removeReference();
    a->removeReference();
    cache->removeReference();
    bindingA->removeReference();
    bindingB->removeReference();
    clipA->removeReference();
    clipB->removeReference();
    skeleton->removeReference();
}

TEST_F(HavokAnimationTest, SamplingAllocatesNothingAfterTheFirstTick)
{
    hkaSkeleton* skeleton = MakeSkeleton();
    hkaAnimation* small = MakeClip(2, 0.1f);
    hkaAnimation* large = MakeClip(4, -0.2f);
    hkaAnimationBinding* smallBinding = new hkaAnimationBinding(small);
    hkaAnimationBinding* largeBinding = new hkaAnimationBinding(large);
    hkaDefaultAnimationControl* a = new hkaDefaultAnimationControl(smallBinding);
    hkaDefaultAnimationControl* b = new hkaDefaultAnimationControl(largeBinding);
    hkaAnimatedSkeleton* animated = new hkaAnimatedSkeleton(skeleton);
    animated->addAnimationControl(a);
    animated->addAnimationControl(b);
    hkQsTransform pose[4];
    animated->stepDeltaTime(1.0f / 60.0f);
    animated->sampleAndCombineAnimations(pose, nullptr);
    const int afterFirst = Counters().m_chunkAllocs;
    for (int tick = 0; tick < 30; ++tick)
    {
        animated->stepDeltaTime(1.0f / 60.0f);
        animated->sampleAndCombineAnimations(pose, nullptr);
    }
    EXPECT_EQ(afterFirst, Counters().m_chunkAllocs);
    // The larger clip's samples still reach its bones.
    hkQsTransform fromLarge[4];
    large->sampleTracks(b->getLocalTime(), fromLarge);
    hkQsTransform fromSmall[2];
    small->sampleTracks(a->getLocalTime(), fromSmall);
    EXPECT_TRUE(SameBits(&fromLarge[3], &pose[3], 1));
    hkQsTransform expected;
    expected.setInterpolate4(fromSmall[1], fromLarge[1], 0.5f);
    ExpectNear(expected, pose[1]);

    animated->removeReference();
    a->removeReference();
    b->removeReference();
    smallBinding->removeReference();
    largeBinding->removeReference();
    small->removeReference();
    large->removeReference();
    skeleton->removeReference();
}
