/*
 * Stores a skeleton as three parallel arrays (bones, parent indices, reference pose) that
 * `addBone` grows together, so one index addresses the same bone in each. Names are copied into
 * kit memory on the way in and freed by the destructor, because the arrays run no item
 * destructors. The utilities work on a skeleton or on plain pose arrays and hold no state.
 */
#include "Platform/Havok/Animation/hkaSkeleton.h"

#include "Platform/Havok/Common/hkError.h"

#include <cstring>

char* hkaCopyString(const char* text)
{
    if (!text)
        return nullptr;
    int size = static_cast<int>(std::strlen(text)) + 1;
    char* copy = static_cast<char*>(hkMemAlloc(size, HK_MEMORY_CLASS_BASE));
    std::memcpy(copy, text, static_cast<size_t>(size));
    return copy;
}

void hkaFreeString(char* text)
{
    // The size is worked out again from the text to match the one allocated, so a copy must keep
    // its length for as long as it lives.
    if (text)
        hkMemFree(text, static_cast<int>(std::strlen(text)) + 1, HK_MEMORY_CLASS_BASE);
}

hkaSkeleton::hkaSkeleton(const char* name) : m_name(hkaCopyString(name)) {}

hkaSkeleton::~hkaSkeleton()
{
    for (hkaBone& bone : m_bones)
        hkaFreeString(const_cast<char*>(bone.m_name));
    hkaFreeString(m_name);
}

int hkaSkeleton::addBone(const char* name, int parent, const hkQsTransform& referencePose, hkBool lockTranslation)
{
    int index = m_bones.getSize();
    if (index >= MAX_BONES)
    {
        HK_ERROR(HK_ANIMATION_ERROR, "skeleton \"%s\": more than %d bones", m_name ? m_name : "", MAX_BONES);
        return -1;
    }
    // With three bones present the new index is 3: parents -1 to 2 pass, and 3 becomes -1. The
    // first bone is therefore always a root.
    if (parent < -1 || parent >= index)
    {
        HK_ERROR(HK_ANIMATION_ERROR, "skeleton \"%s\": bone %d has parent %d, which does not precede it; it has none",
                 m_name ? m_name : "", index, parent);
        parent = -1;
    }
    // A null name is stored as an empty string, so `findBoneWithName` can read it without a null
    // test.
    hkaBone bone = {hkaCopyString(name ? name : ""), lockTranslation};
    m_bones.pushBack(bone);
    m_parentIndices.pushBack(static_cast<hkInt16>(parent));
    m_referencePose.pushBack(referencePose);
    return index;
}

void hkaSkeletonUtils::lockTranslations(hkaSkeleton& skeleton, hkBool exceptRoots)
{
    for (int i = 0; i < skeleton.getNumBones(); ++i)
        if (!exceptRoots || skeleton.getParentIndex(i) >= 0)
            skeleton.setLockTranslation(i, true);
}

int hkaSkeletonUtils::findBoneWithName(const hkaSkeleton& skeleton, const char* name)
{
    if (!name)
        return -1;
    for (int i = 0; i < skeleton.getNumBones(); ++i)
    {
        const char* a = skeleton.getBone(i).m_name;
        const char* b = name;
        while (*a && *b)
        {
            char ca = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
            char cb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
            if (ca != cb)
                break;
            ++a;
            ++b;
        }
        // Both texts must end together: "Arm" matches "arm", but against "arms" the "s" is left
        // over and the search goes on.
        if (*a == 0 && *b == 0)
            return i;
    }
    return -1;
}

// A weight outside 0 to 1 is not clamped; it goes to the interpolation as it is.
void hkaSkeletonUtils::blendPoses(int numBones, const hkQsTransform* poseA, const hkQsTransform* poseB, hkReal weightB,
                                  hkQsTransform* poseOut)
{
    for (int i = 0; i < numBones; ++i)
    {
        // The ends are copies so that weights 0 and 1 give the poses bit for bit.
        if (weightB == 0.0f)
            poseOut[i] = poseA[i];
        else if (weightB == 1.0f)
            poseOut[i] = poseB[i];
        else
            poseOut[i].setInterpolate4(poseA[i], poseB[i], weightB);
    }
}
