/*
 * Blends the poses of several anim trees into one Havok pose and one root-motion delta, then turns
 * that pose into skinning matrices. Initialize builds a skeleton and a bind pose from the model's
 * rig, and bone indices stay the same in rig, skeleton and pose. Trees are then listed with
 * AddAdditiveTree, Process mixes them in local space, and Apply or RenderSkeleton reads the result
 * in model space. The tree list outlives Process, so it has to be cleared before a listed tree is
 * deleted or the next set is added.
 */
#include "Tools/Engine/Anim/AnimTreeComposite.h"

#include "Platform/Havok/Animation/hkaPose.h"
#include "Platform/Havok/Animation/hkaSkeleton.h"
#include "Tools/Engine/Anim/AnimTree.h"
#include "Tools/Engine/Anim/HavokBlendedAnim.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Model/Model.h"
#include "Tools/Engine/Model/ModelAsset.h"

#include <cstdio>
#include <cstring>

namespace
{
ModelAsset* GetModelAsset(ResourceHandle* pHandle)
{
    // Null for a null handle and also for a resource that is no ModelAsset, so callers need just
    // one test.
    return pHandle ? dynamic_cast<ModelAsset*>(pHandle->m_pResource) : nullptr;
}

// The unchecked downcast relies on AddAdditiveTree, which lists a tree only if its blended anim
// reports the Havok type.
const hkaPose* GetTreePose(AnimTree* pTree)
{
    HavokBlendedAnim* pAnim = static_cast<HavokBlendedAnim*>(pTree->GetBlendedAnim());
    return pAnim ? pAnim->GetPose() : nullptr;
}
} // namespace

AnimTreeComposite::AnimTreeComposite()
    : m_Delta(Math::IdentityMatrix), m_pPose(nullptr), m_pSkeleton(nullptr), m_pModelAsset(nullptr), m_pAdditiveTree{},
      m_AdditiveTreeCount(0)
{
    m_DeltaTransform.setIdentity();
}

AnimTreeComposite::~AnimTreeComposite()
{
    Uninitialize();
}

// If the handle holds no model asset, the reference is still kept but skeleton and pose stay null;
// Process, Apply and RenderSkeleton then return early.
void AnimTreeComposite::Initialize(ResourceHandle* pModelAsset)
{
    Uninitialize();
    m_pModelAsset = pModelAsset;
    if (m_pModelAsset)
        m_pModelAsset->AddRef();
    ModelAsset* pAsset = GetModelAsset(pModelAsset);
    if (!pAsset)
        return;
    const ModelAsset::Rig& rig = pAsset->GetRig();
    const int numBones = rig.GetNumBones();
    VQASSERT(numBones <= MaxBones, "%s: %d bones, only the first %d are animated", pAsset->GetName(), numBones,
             MaxBones);

    m_pSkeleton = new hkaSkeleton(pAsset->GetName());
    hkQsTransform identity;
    identity.setIdentity();
    for (int b = 0; b < numBones; ++b)
    {
        // Bones are added in rig order, so a parent index from the rig is valid in the new
        // skeleton unchanged. Any negative parent becomes -1, a root.
        const int parent = rig.GetBones()[b].parentIndex;
        m_pSkeleton->addBone("", parent < 0 ? -1 : parent, identity, true);
    }

    // The rig matrix is the bone's inverse bind matrix, so the pose starts in the bind pose.
    m_pPose = new hkaPose(m_pSkeleton);
    m_pPose->setToReferencePose();
    hkQsTransform* pModel = m_pPose->accessUnsyncedPoseModelSpace();
    for (int b = 0; b < numBones; ++b)
    {
        Matrix bind;
        Math::Inverse(&bind, rig.GetBones()[b].matrix);
        Math::MatrixToHkTransform(&pModel[b], bind);
    }
    // The loop wrote model space only. Syncing derives the locals too, and Process relies on them
    // for bones it leaves untouched.
    m_pPose->syncAll();
    m_Delta = Math::IdentityMatrix;
    m_DeltaTransform.setIdentity();
    ClearAdditiveTrees();
}

// Can be called repeatedly, since each pointer is nulled once let go. The pose goes before the
// skeleton it was built on.
void AnimTreeComposite::Uninitialize()
{
    if (m_pModelAsset)
        m_pModelAsset->Release();
    m_pModelAsset = nullptr;
    delete m_pPose;
    m_pPose = nullptr;
    if (m_pSkeleton)
        m_pSkeleton->removeReference();
    m_pSkeleton = nullptr;
    ClearAdditiveTrees();
}

// Keeps the bare pointer. A tree beyond MaxAdditiveTrees or without a Havok anim is left out, so
// it adds no weight in Process.
void AnimTreeComposite::AddAdditiveTree(AnimTree* pAnimTree)
{
    VQASSERT(m_AdditiveTreeCount < MaxAdditiveTrees, "Max additive Trees exceeded adding %s", pAnimTree->GetFullName());
    if (m_AdditiveTreeCount >= MaxAdditiveTrees)
        return;
    AnimTreeNodes::IBlendedAnim* pAnim = pAnimTree->GetBlendedAnim();
    const bool isKit = pAnim && pAnim->GetType() == AnimTreeNodes::IBlendedAnim::Havok;
    VQASSERT(isKit, "Only havok anims can be added to the composite animtree");
    if (!isKit)
        return;
    m_pAdditiveTree[m_AdditiveTreeCount++] = pAnimTree;
}

// Process uses scratch arrays of MaxBones entries, so bones past that limit keep their bind
// locals.
int AnimTreeComposite::GetAnimatedBoneCount() const
{
    const int numBones = m_pSkeleton ? m_pSkeleton->getNumBones() : 0;
    return numBones < MaxBones ? numBones : MaxBones;
}

// Trees may cover only part of the skeleton. For each bone, the weight of trees that don't use it
// is shared equally among those that do, so the total stays that of all trees. With no trees
// listed, the last pose and delta remain.
void AnimTreeComposite::Process()
{
    if (m_AdditiveTreeCount == 0 || !m_pPose)
        return;
    hkQsTransform accumulated[MaxBones];
    int useCount[MaxBones];
    float weight[MaxBones];
    for (int b = 0; b < MaxBones; ++b)
    {
        accumulated[b].setZero();
        useCount[b] = 0;
        weight[b] = 0.0f;
    }
    const int numBones = GetAnimatedBoneCount();

    short indices[MaxBones];
    for (unsigned int t = 0; t < m_AdditiveTreeCount; ++t)
    {
        AnimTree* pTree = m_pAdditiveTree[t];
        // The count goes in as the capacity.
        int count = MaxBones;
        pTree->GetUnusedBoneIndices(indices, &count);
        for (int i = 0; i < count; ++i)
            if (indices[i] >= 0 && indices[i] < MaxBones)
                weight[indices[i]] += pTree->GetAdditiveBlendAmount();
        count = MaxBones;
        pTree->GetUsedBoneIndices(indices, &count);
        for (int i = 0; i < count; ++i)
            if (indices[i] >= 0 && indices[i] < MaxBones)
                ++useCount[indices[i]];
    }

    ModelAsset* pAsset = GetModelAsset(m_pModelAsset);
    for (int b = 0; b < numBones; ++b)
    {
        if (useCount[b] == 0)
        {
            char trees[128] = "";
            for (unsigned int t = 0; t < m_AdditiveTreeCount; ++t)
            {
                // At most 127 characters are in use, so the remaining size is never zero; a long
                // list is cut short.
                const size_t used = std::strlen(trees);
                std::snprintf(trees + used, sizeof(trees) - used, "\n%s", m_pAdditiveTree[t]->GetStateName());
            }
            VQASSERT(false,
                     "There are no animtrees using bone %d(%s) in %s... this means the partial blends are setup "
                     "incorrect.\nAnimTrees: %s",
                     b, pAsset ? pAsset->GetRig().GetBones()[b].name : "", pAsset ? pAsset->GetName() : "", trees);
            weight[b] = 0.0f;
        }
        else
        {
            // Example: trees weigh 0.5, 0.3 and 0.2, and the third doesn't use this bone. Its 0.2
            // / 2 = 0.1 goes to each of the others, giving 0.6 and 0.4, again 1 in total.
            weight[b] /= static_cast<float>(useCount[b]);
        }
    }

    for (unsigned int t = 0; t < m_AdditiveTreeCount; ++t)
    {
        AnimTree* pTree = m_pAdditiveTree[t];
        const hkaPose* pTreePose = GetTreePose(pTree);
        if (!pTreePose)
            continue;
        const hkQsTransform* pLocal = pTreePose->getSyncedPoseLocalSpace();
        const int treeBones = pTreePose->getSkeleton()->getNumBones();
        int count = MaxBones;
        pTree->GetUsedBoneIndices(indices, &count);
        for (int i = 0; i < count; ++i)
        {
            const int b = indices[i];
            // A tree's pose has its own skeleton, which may have fewer bones than the model's, so
            // the index is checked against both.
            if (b >= 0 && b < numBones && b < treeBones)
                accumulated[b].blendAddMul(pLocal[b], weight[b] + pTree->GetAdditiveBlendAmount());
        }
    }

    // A bone no tree uses keeps its previous local rather than collapsing.
    for (int b = 0; b < numBones; ++b)
    {
        if (useCount[b] == 0)
            continue;
        // Passing 1 as the total weight is right only while the trees' blend amounts sum to 1.
        accumulated[b].fastRenormalize(1.0f);
        m_pPose->setBoneLocalSpace(b, accumulated[b]);
    }

    unsigned int transformBlendCount = 0;
    float sharedWeight = 0.0f;
    for (unsigned int t = 0; t < m_AdditiveTreeCount; ++t)
    {
        // Root motion is shared out like the bones: with weights 0.6 and 0.4 and only the first
        // tree using its delta, that tree gets 0.4 / 1 + 0.6 = 1.
        if (m_pAdditiveTree[t]->UseDeltaTransform())
            ++transformBlendCount;
        else
            sharedWeight += m_pAdditiveTree[t]->GetAdditiveBlendAmount();
    }
    VQASSERT(transformBlendCount,
             "There are no animtrees using their delta transform...this means the partial blends are setup incorrect");
    hkQsTransform delta;
    if (transformBlendCount == 0)
    {
        delta.setIdentity();
    }
    else
    {
        sharedWeight /= static_cast<float>(transformBlendCount);
        delta.setZero();
        for (unsigned int t = 0; t < m_AdditiveTreeCount; ++t)
        {
            AnimTree* pTree = m_pAdditiveTree[t];
            const hkQsTransform* pDelta = pTree->UseDeltaTransform() ? pTree->GetDeltaTransform() : nullptr;
            if (pDelta)
                delta.blendAddMul(*pDelta, sharedWeight + pTree->GetAdditiveBlendAmount());
        }
        delta.fastRenormalize(1.0f);
    }
    m_DeltaTransform = delta;
    m_Delta = delta;
}

void AnimTreeComposite::Apply(Skeleton* pSkeleton)
{
    if (!m_pSkeleton || !pSkeleton)
        return;
    VQASSERT((int)pSkeleton->GetNumBones() >= m_pSkeleton->getNumBones(),
             "animation bone count greater than model bone count");
    ModelAsset* pAsset = GetModelAsset(m_pModelAsset);
    if (!pAsset)
        return;
    // Never past the render skeleton's own bones.
    int numBones = m_pSkeleton->getNumBones();
    // Both counts are limits: the pose has no entries past the first, the render skeleton none
    // past the second.
    if (numBones > pSkeleton->GetNumBones())
        numBones = pSkeleton->GetNumBones();
    const hkQsTransform* pModel = m_pPose->getSyncedPoseModelSpace();
    Matrix* pBones = pSkeleton->WriteBones();
    for (int b = 0; b < numBones; ++b)
    {
        Matrix pose;
        pose = pModel[b];
        // Inverse bind matrix first, then the pose: a vertex goes into bone space and out to the
        // animated place. In the bind pose the two cancel to identity.
        Math::Multiply(&pBones[b], pAsset->GetRig().GetBones()[b].matrix, pose);
    }
}

void AnimTreeComposite::RenderSkeleton(const Matrix& worldMatrix, float boneSize)
{
    if (!m_pPose)
        return;
    const hkQsTransform* pModel = m_pPose->getSyncedPoseModelSpace();
    for (int b = 0; b < m_pSkeleton->getNumBones(); ++b)
    {
        Matrix bone;
        bone = pModel[b];
        Matrix world;
        Math::Multiply(&world, bone, worldMatrix);
        DebugGraphics::Instance()->RenderMatrix(&world, boneSize, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF);
    }
}
