/*
 * Keeps one flag per bone that says whether the bone takes part in a partial blend, and lists the
 * bones that carry either flag. `Initialize` counts the bones, flags the hierarchy under bone 0
 * and restarts the child, and later changes go through `SetPartialBlend`, which takes the skeleton
 * from the child's current result. Results of any other kind than Havok have no skeleton here, so
 * they leave the flags as they are.
 */
#include "Tools/Engine/Anim/OutputNode.h"

#include "Platform/Havok/Animation/hkaPose.h"
#include "Platform/Havok/Animation/hkaSkeleton.h"
#include "Tools/Engine/Anim/HavokBlendedAnim.h"
#include "Tools/Engine/Foundation/Assert.h"

#include <cstring>

namespace AnimTreeNodes
{
namespace
{
/// The skeleton of a kit result, or null for any other result.
const hkaSkeleton* KitSkeleton(IBlendedAnim* pAnim)
{
    // The type test is what makes the static cast below valid.
    if (!pAnim || pAnim->GetType() != IBlendedAnim::Havok)
        return nullptr;
    const hkaPose* pPose = static_cast<HavokBlendedAnim*>(pAnim)->GetPose();
    return pPose ? pPose->getSkeleton() : nullptr;
}

void MarkBones(const hkaSkeleton* pSkeleton, int boneIndex, bool propogate, short flag, short* pList, int size)
{
    if (boneIndex < size)
        pList[boneIndex] = flag;
    if (!propogate)
        return;
    // Depth first in bone order; parents come before their children, so the walk ends.
    const int numBones = pSkeleton->getNumBones();
    // With parents -1, 0, 1, 0, marking bone 1 also marks bone 2 but leaves bone 3 alone.
    for (int i = boneIndex + 1; i < numBones; ++i)
        if (pSkeleton->getParentIndex(i) == boneIndex)
            MarkBones(pSkeleton, i, true, flag, pList, size);
}
} // namespace

void OutputNode::Initialize(const InitializeDesc* pDesc)
{
    PassThroughNode::Initialize(pDesc);
    IBlendedAnim* pAnim = m_pChild->GetIBlendedAnim();
    m_NumNonNullBones = 0;
    // Has to happen before the bones are added below, or flags from an earlier skeleton would
    // remain.
    std::memset(m_UsedBoneList, 0, sizeof(m_UsedBoneList));
    m_IncludeDeltaTransform = true;
    if (const hkaSkeleton* pSkeleton = KitSkeleton(pAnim))
    {
        const int numBones = pSkeleton->getNumBones();
        VQASSERT(numBones <= kMaxBones,
                 "AnimTree %s: a skeleton of %d bones has more than %d; the rest stay out of "
                 "the partial blend",
                 pDesc->pAnimTreeName ? pDesc->pAnimTreeName : "", numBones, kMaxBones);
        int numNull = 0;
        for (int i = 0; i < numBones; ++i)
        {
            const char* pName = pSkeleton->getBone(i).m_name;
            // Only the first five characters count, so "znull_a" is a null bone too, while a bone
            // without a name is not.
            if (pName && std::strncmp(pName, "znull", 5) == 0)
                ++numNull;
        }
        m_NumNonNullBones = static_cast<unsigned int>(numBones - numNull);
    }
    AddBonesToPartialBlend(0, true);
    m_pChild->ResetAnimation();
}

void OutputNode::SetPartialBlend(int boneIndex, bool propogateToChildren, short flag)
{
    const hkaSkeleton* pSkeleton = KitSkeleton(m_pChild->GetIBlendedAnim());
    if (!pSkeleton)
        return;
    // `MarkBones` checks only the upper bound of the list, so negative indices must be stopped
    // here.
    const bool inSkeleton = boneIndex >= 0 && boneIndex < pSkeleton->getNumBones();
    VQASSERT(inSkeleton, "Bone index %d is not in the skeleton", boneIndex);
    if (inSkeleton)
        MarkBones(pSkeleton, boneIndex, propogateToChildren, flag, m_UsedBoneList, kMaxBones);
}

void OutputNode::AddBonesToPartialBlend(int boneIndex, bool propogateToChildren)
{
    SetPartialBlend(boneIndex, propogateToChildren, 1);
}

void OutputNode::RemoveBonesFromPartialBlend(int boneIndex, bool propogateToChildren)
{
    SetPartialBlend(boneIndex, propogateToChildren, 0);
}

void OutputNode::GetBoneIndices(short flag, short* pIndices, int* pCount) const
{
    // `pCount` works both ways: it brings in the room in `pIndices` and takes back the number of
    // indices written.
    const int capacity = *pCount;
    VQASSERT(capacity >= static_cast<int>(m_NumNonNullBones), "Count was not enough enough for all bones");
    int count = 0;
    // Stops at the number of non-null bones, so the "znull" bones must come last in the skeleton
    // for the indices to match.
    for (int i = 0; i < static_cast<int>(m_NumNonNullBones); ++i)
    {
        // Bones beyond the list read as 0 and are therefore reported as unused.
        const short boneFlag = i < kMaxBones ? m_UsedBoneList[i] : 0;
        if (boneFlag != flag)
            continue;
        // Matches beyond the capacity are counted but not written. With room for 2 and 3 matches,
        // two indices are stored and the count is cut back to 2.
        if (count < capacity)
            pIndices[count] = static_cast<short>(i);
        ++count;
    }
    *pCount = count < capacity ? count : (capacity > 0 ? capacity : 0);
}

void OutputNode::GetUsedBoneIndices(short* pIndices, int* pCount) const
{
    GetBoneIndices(1, pIndices, pCount);
}

void OutputNode::GetUnusedBoneIndices(short* pIndices, int* pCount) const
{
    GetBoneIndices(0, pIndices, pCount);
}
} // namespace AnimTreeNodes
