#pragma once
// Skeletons: named bones, each after its parent, with a reference pose in local space.
#include "Platform/Havok/Common/hkArray.h"
#include "Platform/Havok/Common/hkRootLevelContainer.h"
#include "Platform/Havok/HavokMath.h"

struct hkaBone
{
    const char* m_name;       // owned by the skeleton
    hkBool m_lockTranslation; // sampling keeps the reference pose's translation
};

class hkaSkeleton : public hkReferencedObject
{
public:
    /// Bones are at most this many, so their indices fit the kit's 16-bit tracks.
    static const int MAX_BONES = 32767;

    explicit hkaSkeleton(const char* name = nullptr);
    ~hkaSkeleton() override;

    /// Appends a bone; its index is returned. A parent that is not an earlier bone (nor -1) counts
    /// as none, after a kit error. Past MAX_BONES nothing is added and -1 is returned.
    int addBone(const char* name, int parent, const hkQsTransform& referencePose, hkBool lockTranslation = false);

    const char* getName() const { return m_name; }
    int getNumBones() const { return m_bones.getSize(); }
    const hkaBone& getBone(int i) const { return m_bones[i]; }
    int getParentIndex(int i) const { return m_parentIndices[i]; }
    const hkInt16* getParentIndices() const { return m_parentIndices.begin(); }
    const hkQsTransform* getReferencePose() const { return m_referencePose.begin(); }
    void setLockTranslation(int i, hkBool lock) { m_bones[i].m_lockTranslation = lock; }

private:
    char* m_name;
    hkArray<hkaBone> m_bones;
    hkArray<hkInt16> m_parentIndices;
    hkArray<hkQsTransform> m_referencePose;
};

class hkaSkeletonUtils
{
public:
    /// Locks the translation of every bone, or of every bone with a parent when `exceptRoots`.
    static void lockTranslations(hkaSkeleton& skeleton, hkBool exceptRoots = true);
    /// The first bone whose name equals `name` ignoring ASCII case, or -1.
    static int findBoneWithName(const hkaSkeleton& skeleton, const char* name);
    /// out[i] = A[i] blended towards B[i] by `weightB`: 0 gives A and 1 gives B exactly. `out` may be
    /// A or B.
    static void blendPoses(int numBones, const hkQsTransform* poseA, const hkQsTransform* poseB, hkReal weightB,
                           hkQsTransform* poseOut);
};

/// Kit error ids of the animation kit.
enum
{
    HK_ANIMATION_ERROR = 0x3B1E0200
};

extern const hkClass hkaSkeletonClass;

/// Kit-memory copies of names (null stays null).
char* hkaCopyString(const char* text);
void hkaFreeString(char* text);
