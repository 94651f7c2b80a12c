/*
 * Samples a Havok animation into a pose owned by each instance and tracks the root motion of the
 * last step. The animated skeleton is looked up through the resource handle on each use, so a
 * reloaded asset is picked up, and Tick rebuilds the pose when its skeleton has changed. Tick
 * turns the running local time into a clip time, takes the motion delta, steps the shared skeleton
 * and samples it. Blend instead fills the pose and delta from two other instances and leaves the
 * local time alone.
 */
#include "Tools/Engine/Anim/HavokBlendedAnim.h"

#include "Platform/Havok/Animation/hkaAnimatedSkeleton.h"
#include "Platform/Havok/Animation/hkaDefaultChunkCache.h"
#include "Platform/Havok/Animation/hkaPose.h"
#include "Platform/Havok/Animation/hkaSkeleton.h"
#include "Tools/Engine/Anim/AnimAsset.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerTimer.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Physics/HavokManager.h"
#include "Tools/Engine/Physics/PhysicsSystem.h"

#include <cmath>
#include <new>

namespace
{
RegistryBool s_PrintStats("Animation", "PrintStats", false);

const int kStatsBufferSize = 1024 * 1024;
// Allocated at the first statistics print and then kept for reuse.
char* s_pStatsBuffer = nullptr;

// Memory from the aligned new must go back through the delete that takes the same alignment, so
// both use this constant.
const std::align_val_t kPoseAlignment = std::align_val_t(16);

// Null for a null handle, an empty resource, a resource that is no AnimAsset, or an asset without
// Havok data; dynamic_cast passes a null resource through as null.
hkaAnimatedSkeleton* AnimatedSkeletonOf(ResourceHandle* pHandle)
{
    const AnimAsset* pAsset = pHandle ? dynamic_cast<const AnimAsset*>(pHandle->m_pResource) : nullptr;
    const AnimHavok* pHavok = pAsset ? pAsset->GetAnimHavok() : nullptr;
    return pHavok ? pHavok->GetAnimSkeleton() : nullptr;
}

// May be null when physics is not up; Tick then samples without a cache and prints no statistics.
hkaChunkCache* ChunkCache()
{
    PhysicsSystem* pPhysics = PhysicsSystem::Instance();
    HavokManager* pManager = pPhysics ? pPhysics->GetHavokManager() : nullptr;
    return pManager ? pManager->GetChunkCache() : nullptr;
}
} // namespace

HavokBlendedAnim::HavokBlendedAnim(ResourceHandle* pAnimResourceHandle)
    : m_pAnimResourceHandle(pAnimResourceHandle), m_pPoseMemory(nullptr), m_pPose(nullptr), m_LocalTime(0.0f),
      m_PoseBones(0)
{
    m_DeltaFrame.setIdentity();
    hkaAnimatedSkeleton* pAnimated = AnimatedSkeletonOf(pAnimResourceHandle);
    BuildPose(pAnimated ? pAnimated->getSkeleton() : nullptr);
}

HavokBlendedAnim::~HavokBlendedAnim()
{
    BuildPose(nullptr);
}

// Tears down the old pose first, so a null skeleton serves as plain cleanup, as the destructor
// uses it.
void HavokBlendedAnim::BuildPose(const hkaSkeleton* pSkeleton)
{
    // The pose goes before its memory because it works inside that block.
    delete m_pPose;
    m_pPose = nullptr;
    if (m_pPoseMemory)
        ::operator delete[](m_pPoseMemory, kPoseAlignment);
    m_pPoseMemory = nullptr;
    m_PoseBones = 0;
    if (!pSkeleton)
        return;
    const int size = hkaPose::getRequiredMemorySize(pSkeleton);
    m_pPoseMemory =
        static_cast<unsigned char*>(::operator new[](static_cast<size_t>(size > 0 ? size : 1), kPoseAlignment));
    m_pPose = new hkaPose(pSkeleton, m_pPoseMemory);
    // Kept here so that Tick can compare counts without reading the old skeleton, which a reload
    // may have freed.
    m_PoseBones = pSkeleton->getNumBones();
    m_pPose->setToReferencePose();
}

hkaAnimatedSkeleton* HavokBlendedAnim::GetAnimatedSkeleton() const
{
    return AnimatedSkeletonOf(m_pAnimResourceHandle);
}

void HavokBlendedAnim::Tick(float deltaSeconds, bool shouldLoop)
{
    ProfilerTimer_Scope timer("HavokBlend");
    hkaAnimatedSkeleton* pAnimated = GetAnimatedSkeleton();
    // A live reload may have brought another skeleton: sampling must not write past the old pose.
    // The bone count is compared too: a new skeleton may be made where a freed one was.
    if (pAnimated && (!m_pPose || m_pPose->getSkeleton() != pAnimated->getSkeleton() ||
                      m_PoseBones != pAnimated->getSkeleton()->getNumBones()))
        BuildPose(pAnimated->getSkeleton());
    VQASSERT(m_pPose, "Animation has a null pose.");
    // Leaving here does not advance the local time.
    if (!m_pPose || !pAnimated || pAnimated->getNumAnimationControls() == 0)
        return;

    const float duration = GetDuration();
    float animTime = 0.0f;
    // A clip of no length has one pose: sample it at 0 rather than divide by 0.
    if (duration > 0.0f)
    {
        // Wraps the running time into the clip: with duration 2, time 5 gives 2.5 cycles and a
        // clip time of 1. Because floor rounds down, time -0.5 gives 1.5 rather than a negative
        // time. Without looping, time 5 is held at 2.
        const float cycles = m_LocalTime / duration;
        animTime = (cycles - std::floor(cycles)) * duration;
        if (!shouldLoop && m_LocalTime >= duration)
            animTime = duration;
    }

    hkaDefaultAnimationControl* pControl = pAnimated->getAnimationControl(0);
    pControl->setLocalTime(animTime);
    pAnimated->stepDeltaTime(0.0f);
    // Asked before the real step, because the delta is measured from the control's current time
    // over the coming deltaSeconds.
    pAnimated->getDeltaReferenceFrame(deltaSeconds, m_DeltaFrame);
    pAnimated->stepDeltaTime(deltaSeconds);
    hkaChunkCache* pCache = ChunkCache();
    // Unsynced access is enough because sampling overwrites the local pose, so bringing the old
    // one up to date would be wasted work.
    pAnimated->sampleAndCombineAnimations(m_pPose->accessUnsyncedPoseLocalSpace(), pCache);

    // Advanced only after sampling, and never wrapped: the pose was sampled one step past the old
    // time, which is the time stored now.
    m_LocalTime += deltaSeconds;

    if (s_PrintStats && pCache)
    {
        AllocationScope scope("Debug", "HavokBlendedAnim");
        if (!s_pStatsBuffer)
            s_pStatsBuffer = new char[kStatsBufferSize];
        hkOstream stream(s_pStatsBuffer, kStatsBufferSize);
        pCache->printCacheStats(&stream);
        // Passed through "%s" so that percent signs in the statistics are not taken as format
        // codes.
        StatusPrintf(SU_Engine, SI_Info, "%s", s_pStatsBuffer);
    }
}

void HavokBlendedAnim::Blend(const IBlendedAnim* pAnimA, const IBlendedAnim* pAnimB, float weight)
{
    // GetType is not const in the interface, hence the casts; neither input is modified through
    // them.
    IBlendedAnim* pA = const_cast<IBlendedAnim*>(pAnimA);
    IBlendedAnim* pB = const_cast<IBlendedAnim*>(pAnimB);
    const bool havokA = pA && pA->GetType() == Havok;
    const bool havokB = pB && pB->GetType() == Havok;
    VQASSERT(havokA, "HavokBlend was called with interfaces which is not havok Animation: %s",
             "pAnimA->GetType( ) == Havok");
    VQASSERT(havokB, "HavokBlend was called with interfaces which is not havok Animation: %s",
             "pAnimB->GetType( ) == Havok");
    // The asserts only report; this return keeps the casts below from touching another animation
    // type.
    if (!havokA || !havokB || !m_pPose)
        return;
    const HavokBlendedAnim* pHavokA = static_cast<const HavokBlendedAnim*>(pAnimA);
    const HavokBlendedAnim* pHavokB = static_cast<const HavokBlendedAnim*>(pAnimB);
    if (!pHavokA->m_pPose || !pHavokB->m_pPose)
        return;
    // Blending reads as many bones as the smallest pose holds, so differing skeletons cannot overrun.
    int numBones = m_pPose->getSkeleton()->getNumBones();
    // With 60 bones here, 50 in A and 55 in B, 50 are blended, and this pose's last 10 keep their
    // earlier values.
    if (pHavokA->m_pPose->getSkeleton()->getNumBones() < numBones)
        numBones = pHavokA->m_pPose->getSkeleton()->getNumBones();
    if (pHavokB->m_pPose->getSkeleton()->getNumBones() < numBones)
        numBones = pHavokB->m_pPose->getSkeleton()->getNumBones();
    hkaSkeletonUtils::blendPoses(numBones, pHavokA->m_pPose->getSyncedPoseLocalSpace(),
                                 pHavokB->m_pPose->getSyncedPoseLocalSpace(), weight,
                                 m_pPose->accessSyncedPoseLocalSpace());

    // Copied before the delta is cleared, so that the result may also be one of the inputs.
    hkQsTransform deltaA = pHavokA->m_DeltaFrame;
    hkQsTransform deltaB = pHavokB->m_DeltaFrame;
    // Zero, not identity: blendAddMul accumulates, and an identity start would add itself to the
    // sum. A weight of 0.25 adds 0.75 of A and 0.25 of B.
    m_DeltaFrame.setZero();
    m_DeltaFrame.blendAddMul(deltaA, 1.0f - weight);
    m_DeltaFrame.blendAddMul(deltaB, weight);
    // The summed rotation is no longer of unit length; the 1.0 is the total of both weights.
    m_DeltaFrame.fastRenormalize(1.0f);
}

int HavokBlendedAnim::GetBoneIndex(const char* pBoneName)
{
    hkaAnimatedSkeleton* pAnimated = GetAnimatedSkeleton();
    if (!pAnimated || !pBoneName)
        return -1;
    return static_cast<hkInt16>(hkaSkeletonUtils::findBoneWithName(*pAnimated->getSkeleton(), pBoneName));
}

// The index is not checked, so a -1 from GetBoneIndex must not get here. The pointer leads into
// the pose and dies when the pose is rebuilt.
const hkQsTransform* HavokBlendedAnim::GetBoneLocalSpace(int boneIndex)
{
    return m_pPose ? &m_pPose->getBoneLocalSpace(boneIndex) : nullptr;
}

const hkQsTransform* HavokBlendedAnim::GetBoneModelSpace(int boneIndex)
{
    return m_pPose ? &m_pPose->getBoneModelSpace(boneIndex) : nullptr;
}

int HavokBlendedAnim::GetBoneCount()
{
    hkaAnimatedSkeleton* pAnimated = GetAnimatedSkeleton();
    return pAnimated ? pAnimated->getSkeleton()->getNumBones() : 0;
}

AnimTreeNodes::IBlendedAnim* HavokBlendedAnim::Copy()
{
    return new HavokBlendedAnim(m_pAnimResourceHandle);
}

// Asks the clip itself, so the stored delta, the local time and the shared control stay as they
// are. Without a clip the motion is identity.
void HavokBlendedAnim::GetDeltaFrame(float startTime, float endTime, hkQsTransform* pDeltaFrame)
{
    hkaAnimatedSkeleton* pAnimated = GetAnimatedSkeleton();
    if (!pAnimated || pAnimated->getNumAnimationControls() == 0)
    {
        pDeltaFrame->setIdentity();
        return;
    }
    pAnimated->getAnimationControl(0)->getAnimationBinding()->m_animation->getExtractedMotionDeltaReferenceFrame(
        startTime, endTime, 0, *pDeltaFrame);
}

// 0 without a clip, so test the result before dividing by it.
float HavokBlendedAnim::GetDuration()
{
    hkaAnimatedSkeleton* pAnimated = GetAnimatedSkeleton();
    if (!pAnimated || pAnimated->getNumAnimationControls() == 0)
        return 0.0f;
    return pAnimated->getAnimationControl(0)->getAnimationBinding()->m_animation->m_duration;
}
