#pragma once
// A pose of a skeleton held both in local space (relative to the parent) and in model space,
// each bone's two forms kept in step lazily: a change to one marks the other dirty, and reading a
// dirty form computes it (model = parent's model * local).
#include "Platform/Havok/Animation/hkaSkeleton.h"

class hkaPose
{
public:
    enum PropagateOrNot
    {
        /// Descendants keep their local transforms and so move with the bone.
        PROPAGATE = 0,
        /// Descendants keep their model transforms; the bone's children get new locals.
        DONT_PROPAGATE = 1
    };

    /// A pose of the skeleton's reference pose, its storage from the kit's memory.
    explicit hkaPose(const hkaSkeleton* skeleton);
    /// The same on the caller's memory of `getRequiredMemorySize` bytes (16-byte aligned), which
    /// must outlive the pose.
    hkaPose(const hkaSkeleton* skeleton, void* memory);
    ~hkaPose();
    hkaPose(const hkaPose&) = delete;
    hkaPose& operator=(const hkaPose&) = delete;

    static int getRequiredMemorySize(const hkaSkeleton* skeleton);

    const hkaSkeleton* getSkeleton() const { return m_skeleton; }
    void setToReferencePose();

    /// Whole-pose access. "Synced" brings the asked space up to date first; "access" hands it out
    /// for writing, which marks the other space dirty for every bone; "unsynced" access expects the
    /// caller to write every bone.
    const hkQsTransform* getSyncedPoseLocalSpace() const;
    const hkQsTransform* getSyncedPoseModelSpace() const;
    hkQsTransform* accessSyncedPoseLocalSpace();
    hkQsTransform* accessSyncedPoseModelSpace();
    hkQsTransform* accessUnsyncedPoseLocalSpace();
    hkQsTransform* accessUnsyncedPoseModelSpace();

    /// Per-bone access. An index outside the skeleton is a kit error and gives an identity (a
    /// scratch one for writing).
    const hkQsTransform& getBoneLocalSpace(int bone) const;
    const hkQsTransform& getBoneModelSpace(int bone) const;
    void setBoneLocalSpace(int bone, const hkQsTransform& local);
    void setBoneModelSpace(int bone, const hkQsTransform& model, PropagateOrNot propagate);
    hkQsTransform& accessBoneLocalSpace(int bone);
    hkQsTransform& accessBoneModelSpace(int bone, PropagateOrNot propagate);

    void syncLocalSpace() const;
    void syncModelSpace() const;
    void syncAll() const;

    /// True when the bone's form in that space is up to date (for tests).
    bool isLocalSynced(int bone) const { return !(m_flags[bone] & F_LOCAL_DIRTY); }
    bool isModelSynced(int bone) const { return !(m_flags[bone] & F_MODEL_DIRTY); }

private:
    enum
    {
        F_LOCAL_DIRTY = 1,
        F_MODEL_DIRTY = 2,
        F_MARK = 4, // descendants of a bone being changed
        F_CHAIN = 8 // dirty ancestors being computed
    };

    void init(void* memory);
    bool checkBone(int bone) const;
    void computeLocal(int bone) const;
    void computeModel(int bone) const;
    /// Marks the bone's descendants with F_MARK (and clears it elsewhere); returns whether any.
    bool markDescendants(int bone) const;
    void makeDescendantsLocalValid(int bone);
    hkQsTransform& scratch() const;

    const hkaSkeleton* m_skeleton;
    int m_numBones;
    mutable hkQsTransform* m_local;
    mutable hkQsTransform* m_model;
    mutable hkUint32* m_flags;
    int m_ownedBytes; // the pose's own storage (0 on the caller's memory)
    mutable hkQsTransform m_scratch;
};
