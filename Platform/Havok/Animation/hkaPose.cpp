/*
 * Stores a skeleton's bone transforms in two spaces and converts between them on demand. Per-bone
 * flags say which form is out of date, and at most one of the two may be, since each is rebuilt
 * from the other. Writers first bring up to date whatever the change would otherwise lose, then
 * flag the dependent forms; readers rebuild what they need and clear the flag. Const reads
 * therefore write to the mutable arrays. The single passes over the bones need every parent's
 * index to be below its children's.
 */
#include "Platform/Havok/Animation/hkaPose.h"

#include "Platform/Havok/Common/hkError.h"

namespace
{
// Rounds up to a multiple of 16, so each array in the block starts aligned when the block does: 20
// becomes 32, and 16 stays 16.
int AlignUp(int n)
{
    return (n + 15) & ~15;
}

const hkQsTransform& Identity()
{
    static hkQsTransform s_Identity = []
    {
        hkQsTransform t;
        t.setIdentity();
        return t;
    }();
    return s_Identity;
}
} // namespace

int hkaPose::getRequiredMemorySize(const hkaSkeleton* skeleton)
{
    int n = skeleton ? skeleton->getNumBones() : 0;
    // Two transform arrays and one flag array; init must carve the block up in the same way.
    return 2 * AlignUp(n * static_cast<int>(sizeof(hkQsTransform))) + AlignUp(n * static_cast<int>(sizeof(hkUint32)));
}

hkaPose::hkaPose(const hkaSkeleton* skeleton) : m_skeleton(skeleton), m_ownedBytes(getRequiredMemorySize(skeleton))
{
    init(m_ownedBytes > 0 ? hkMemAlloc(m_ownedBytes, HK_MEMORY_CLASS_BASE) : nullptr);
}

hkaPose::hkaPose(const hkaSkeleton* skeleton, void* memory) : m_skeleton(skeleton), m_ownedBytes(0)
{
    init(memory);
}

hkaPose::~hkaPose()
{
    // m_local is the start of the block, so freeing it frees all three arrays. On the caller's
    // memory m_ownedBytes is 0 and nothing is freed.
    if (m_ownedBytes > 0 && m_local)
        hkMemFree(m_local, m_ownedBytes, HK_MEMORY_CLASS_BASE);
}

void hkaPose::init(void* memory)
{
    m_numBones = m_skeleton ? m_skeleton->getNumBones() : 0;
    if (!memory && m_numBones > 0)
    {
        HK_ERROR(HK_ANIMATION_ERROR, "pose: no memory for %d bones", m_numBones);
        // With a count of 0 every loop does nothing and checkBone turns down every index, so the
        // null arrays are not reached through the checked accessors.
        m_numBones = 0;
    }
    char* p = static_cast<char*>(memory);
    m_local = reinterpret_cast<hkQsTransform*>(p);
    m_model = reinterpret_cast<hkQsTransform*>(p + AlignUp(m_numBones * static_cast<int>(sizeof(hkQsTransform))));
    m_flags = reinterpret_cast<hkUint32*>(p + 2 * AlignUp(m_numBones * static_cast<int>(sizeof(hkQsTransform))));
    if (m_numBones == 0)
        m_local = m_model = nullptr, m_flags = nullptr;
    setToReferencePose();
}

void hkaPose::setToReferencePose()
{
    for (int i = 0; i < m_numBones; ++i)
    {
        m_local[i] = m_skeleton->getReferencePose()[i];
        m_model[i].setIdentity();
        // A plain assignment, because the flags in a fresh block hold no meaningful value yet.
        m_flags[i] = F_MODEL_DIRTY;
    }
}

bool hkaPose::checkBone(int bone) const
{
    if (bone >= 0 && bone < m_numBones)
        return true;
    HK_ERROR(HK_ANIMATION_ERROR, "pose: bone %d outside the skeleton's %d bones", bone, m_numBones);
    return false;
}

// Reset on each call, so what was written for one bad index does not show up at the next.
hkQsTransform& hkaPose::scratch() const
{
    m_scratch.setIdentity();
    return m_scratch;
}

// Rebuilds a bone's model transform from locals, going up only as far as the nearest ancestor
// whose model is valid.
void hkaPose::computeModel(int bone) const
{
    if (!(m_flags[bone] & F_MODEL_DIRTY))
        return;
    // Mark the chain of dirty ancestors, then compute it in index order: parents precede their
    // bones, so each parent is done first. Linear in the chain, and no recursion for deep chains.
    int top = bone;
    m_flags[bone] |= F_CHAIN;
    for (int parent = m_skeleton->getParentIndex(top); parent >= 0 && (m_flags[parent] & F_MODEL_DIRTY);
         parent = m_skeleton->getParentIndex(top))
    {
        m_flags[parent] |= F_CHAIN;
        top = parent;
    }
    for (int i = top; i <= bone; ++i)
    {
        // Bones of other branches can lie between top and bone. With parents -1, 0, 0, 1 and all
        // models dirty, asking for bone 3 computes 0, 1 and 3 and leaves 2 dirty.
        if (!(m_flags[i] & F_CHAIN))
            continue;
        int parent = m_skeleton->getParentIndex(i);
        if (parent < 0)
            m_model[i] = m_local[i];
        else
            m_model[i].setMul(m_model[parent], m_local[i]);
        m_flags[i] &= ~static_cast<hkUint32>(F_MODEL_DIRTY | F_CHAIN);
    }
}

void hkaPose::computeLocal(int bone) const
{
    if (!(m_flags[bone] & F_LOCAL_DIRTY))
        return;
    int parent = m_skeleton->getParentIndex(bone);
    if (parent < 0)
        m_local[bone] = m_model[bone];
    else
    {
        // The bone's own model is valid here, but the parent's may be dirty and has to be rebuilt
        // before its inverse is used.
        computeModel(parent);
        m_local[bone].setMulInverseMul(m_model[parent], m_model[bone]);
    }
    m_flags[bone] &= ~static_cast<hkUint32>(F_LOCAL_DIRTY);
}

void hkaPose::syncLocalSpace() const
{
    // A dirty local has a valid model; computing a parent's model from its local never needs a
    // local that is dirty, so any order works.
    for (int i = 0; i < m_numBones; ++i)
        computeLocal(i);
}

void hkaPose::syncModelSpace() const
{
    // Parents precede their bones, so one pass in order suffices.
    for (int i = 0; i < m_numBones; ++i)
        computeModel(i);
}

void hkaPose::syncAll() const
{
    syncLocalSpace();
    syncModelSpace();
}

const hkQsTransform* hkaPose::getSyncedPoseLocalSpace() const
{
    syncLocalSpace();
    return m_local;
}

const hkQsTransform* hkaPose::getSyncedPoseModelSpace() const
{
    syncModelSpace();
    return m_model;
}

hkQsTransform* hkaPose::accessSyncedPoseLocalSpace()
{
    // Must come before the loop, which overwrites the flags that say which locals are out of date.
    syncLocalSpace();
    for (int i = 0; i < m_numBones; ++i)
        m_flags[i] = F_MODEL_DIRTY;
    return m_local;
}

hkQsTransform* hkaPose::accessSyncedPoseModelSpace()
{
    syncModelSpace();
    for (int i = 0; i < m_numBones; ++i)
        m_flags[i] = F_LOCAL_DIRTY;
    return m_model;
}

hkQsTransform* hkaPose::accessUnsyncedPoseLocalSpace()
{
    // Nothing is computed first, so any entry the caller leaves unwritten counts as valid from
    // here on, even if it was stale.
    for (int i = 0; i < m_numBones; ++i)
        m_flags[i] = F_MODEL_DIRTY;
    return m_local;
}

hkQsTransform* hkaPose::accessUnsyncedPoseModelSpace()
{
    for (int i = 0; i < m_numBones; ++i)
        m_flags[i] = F_LOCAL_DIRTY;
    return m_model;
}

const hkQsTransform& hkaPose::getBoneLocalSpace(int bone) const
{
    if (!checkBone(bone))
        return Identity();
    computeLocal(bone);
    return m_local[bone];
}

const hkQsTransform& hkaPose::getBoneModelSpace(int bone) const
{
    if (!checkBone(bone))
        return Identity();
    computeModel(bone);
    return m_model[bone];
}

bool hkaPose::markDescendants(int bone) const
{
    bool any = false;
    for (int i = 0; i < m_numBones; ++i)
    {
        int parent = m_skeleton->getParentIndex(i);
        // One pass is enough, because a parent's mark is settled before its children look at it.
        // With parents -1, 0, 1, 0 and bone 1, bone 2 is marked and bone 3 is not.
        bool mark = i > bone && parent >= 0 && (parent == bone || (m_flags[parent] & F_MARK));
        if (mark)
            m_flags[i] |= F_MARK;
        else
            m_flags[i] &= ~static_cast<hkUint32>(F_MARK);
        any = any || mark;
    }
    return any;
}

void hkaPose::makeDescendantsLocalValid(int bone)
{
    // Descendants' locals are taken from the models as they stand, before the bone changes; then
    // their models follow the bone.
    if (!markDescendants(bone))
        return;
    // computeLocal and computeModel clear only their own bits, so the marks survive until the
    // second loop.
    for (int i = bone + 1; i < m_numBones; ++i)
        if (m_flags[i] & F_MARK)
            computeLocal(i);
    // Kept apart from the loop above: dirtying a parent's model there could force it to be rebuilt
    // for a child's local. The assignment also drops F_MARK.
    for (int i = bone + 1; i < m_numBones; ++i)
        if (m_flags[i] & F_MARK)
            m_flags[i] = F_MODEL_DIRTY;
}

hkQsTransform& hkaPose::accessBoneLocalSpace(int bone)
{
    if (!checkBone(bone))
        return scratch();
    // Brings the local up to date first, so that a caller may change just part of it, such as the
    // rotation.
    computeLocal(bone);
    makeDescendantsLocalValid(bone);
    // Flagged before the caller writes. The write should come before the next read of the pose,
    // since a read of the model clears the flag and a later write through the same reference would
    // go unnoticed.
    m_flags[bone] = F_MODEL_DIRTY;
    return m_local[bone];
}

void hkaPose::setBoneLocalSpace(int bone, const hkQsTransform& local)
{
    accessBoneLocalSpace(bone) = local;
}

hkQsTransform& hkaPose::accessBoneModelSpace(int bone, PropagateOrNot propagate)
{
    if (!checkBone(bone))
        return scratch();
    // Needed in both branches: the children's transforms are worked out against the bone's old
    // model before the caller replaces it.
    computeModel(bone);
    if (propagate == PROPAGATE)
        makeDescendantsLocalValid(bone);
    else
    {
        // Descendants keep their models; the children's locals are now relative to a new parent.
        for (int i = bone + 1; i < m_numBones; ++i)
        {
            if (m_skeleton->getParentIndex(i) != bone)
                continue;
            // A child whose model is dirty must get it now, while the old parent model still
            // stands; its local is then given up and rebuilt from the kept model. Deeper
            // descendants need no change, since their parents' models stay put.
            computeModel(i);
            m_flags[i] = F_LOCAL_DIRTY;
        }
    }
    m_flags[bone] = F_LOCAL_DIRTY;
    return m_model[bone];
}

void hkaPose::setBoneModelSpace(int bone, const hkQsTransform& model, PropagateOrNot propagate)
{
    accessBoneModelSpace(bone, propagate) = model;
}
