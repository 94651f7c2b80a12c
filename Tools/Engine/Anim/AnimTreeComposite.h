#pragma once
// Blends the results of the trees playing on one model into one pose on a kit skeleton built from
// the model's rig, with one root-motion delta, and writes the skinning matrices into the model's
// render skeleton. A tree may claim only some bones: per bone, the amounts of the trees that leave
// it are shared among the trees that use it. Main thread only.
#include "Platform/Havok/HavokMath.h"
#include "Tools/Engine/Foundation/VQMath.h"

class AnimTree;
class hkaPose;
class hkaSkeleton;
class ResourceHandle;
class Skeleton;

class AnimTreeComposite
{
public:
    static constexpr unsigned int MaxAdditiveTrees = 16;
    /// Bones beyond this many keep the bind pose.
    static constexpr int MaxBones = 75;

    AnimTreeComposite();
    ~AnimTreeComposite();
    AnimTreeComposite(const AnimTreeComposite&) = delete;
    AnimTreeComposite& operator=(const AnimTreeComposite&) = delete;

    /// Builds the skeleton and the bind pose from the `ModelAsset`'s rig; holds a reference on it.
    void Initialize(ResourceHandle* pModelAsset);
    void Uninitialize();
    bool IsInitialized() const { return m_pSkeleton != nullptr; }

    void ClearAdditiveTrees() { m_AdditiveTreeCount = 0; }
    /// Not owned; its additive blend amount is its weight. A 17th tree and a tree whose result is
    /// not a kit animation assert and are not added.
    void AddAdditiveTree(AnimTree* pAnimTree);
    unsigned int GetAdditiveTreeCount() const { return m_AdditiveTreeCount; }
    void Process();
    /// Skinning matrices: rig matrix (the inverse bind matrix) first, then the bone's pose.
    void Apply(Skeleton* pSkeleton);

    void GetDeltaMatrix(Matrix* pMatrix) const { *pMatrix = m_Delta; }
    const hkQsTransform& GetDeltaTransform() const { return m_DeltaTransform; }
    const hkaPose* GetPose() const { return m_pPose; }
    hkaPose* AccessPose() { return m_pPose; }
    const hkaSkeleton* GetSkeleton() const { return m_pSkeleton; }
    void RenderSkeleton(const Matrix& worldMatrix, float boneSize);

private:
    int GetAnimatedBoneCount() const;

    Matrix m_Delta;
    hkQsTransform m_DeltaTransform;
    hkaPose* m_pPose;
    hkaSkeleton* m_pSkeleton;
    ResourceHandle* m_pModelAsset;
    AnimTree* m_pAdditiveTree[MaxAdditiveTrees];
    unsigned int m_AdditiveTreeCount;
};
