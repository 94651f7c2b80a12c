#pragma once
// The root of every anim tree: forwards every operation to its one input and keeps the tree's
// partial-blend bone set and whether the tree's root motion counts.
#include "Tools/Engine/Anim/AnimTreeNode.h"

namespace AnimTreeNodes
{
class OutputNode : public PassThroughNode
{
public:
    /// Bones a partial blend can hold; bones from this index on stay outside it.
    static const int kMaxBones = 75;

    /// Relocates and initialises the input, then puts bone 0 and its descendants in the partial
    /// blend and resets the input.
    void Initialize(const InitializeDesc* pDesc) override;

    /// Kit results only; a bone index outside the skeleton asserts and changes nothing.
    void AddBonesToPartialBlend(int boneIndex, bool propogateToChildren);
    void RemoveBonesFromPartialBlend(int boneIndex, bool propogateToChildren);
    /// Ascending bone indices below the count of non-"znull" bones that are in (or out of) the
    /// partial blend. `*pCount` is the capacity on entry (a short one asserts; at most that many are
    /// written) and the number of indices found on return.
    void GetUsedBoneIndices(short* pIndices, int* pCount) const;
    void GetUnusedBoneIndices(short* pIndices, int* pCount) const;
    void IncludeDeltaTransform(bool include) { m_IncludeDeltaTransform = include; }
    bool UseDeltaTransform() const { return m_IncludeDeltaTransform; }
    unsigned int GetNumNonNullBones() const { return m_NumNonNullBones; }

private:
    void SetPartialBlend(int boneIndex, bool propogateToChildren, short flag);
    void GetBoneIndices(short flag, short* pIndices, int* pCount) const;

    short m_UsedBoneList[kMaxBones];
    bool m_IncludeDeltaTransform;
    unsigned int m_NumNonNullBones;
};
} // namespace AnimTreeNodes
