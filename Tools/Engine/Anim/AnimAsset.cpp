/*
 * Loads an animation asset from a stream whose header tells which of two loaders takes the rest.
 * Type "Havok" gets a pack from the table shared by asset name, and AnimHavok builds an animated
 * skeleton on it; other types go to AnimKeyframe. Init and Uninit touch the table under the Havok
 * world write lock. Init sets m_HoldsShare once a pack is acquired, and Uninit gives a share back
 * only if it is set.
 */
#include "Tools/Engine/Anim/AnimAsset.h"

#include "Platform/Havok/Animation/hkaAnimatedSkeleton.h"
#include "Platform/Havok/Animation/hkaAnimation.h"
#include "Platform/Havok/Animation/hkaSkeleton.h"
#include "Platform/Havok/Common/hkRootLevelContainer.h"
#include "Tools/Engine/Anim/AnimKeyframe.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Stream.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"

#include <cstring>

Resource::DefaultSerializer<AnimAsset> AnimAsset::s_Serializer("AnimAsset");

VQ_DEFINE_RESOURCE_TYPE(AnimAsset, "AnimAsset", "Asset", &AnimAsset::s_Serializer)

HavokAnimLoaderTable g_HavokAnimLoader;

namespace
{
const char kTag[] = "HavokAnimLoader";

/// Reads the 52-byte header; false for a stream too short to hold one.
bool ReadHeader(IInputStream* pStream, AnimHeader* pHeader)
{
    unsigned char bytes[AnimHeader::kSize];
    if (!pStream || pStream->Read(bytes, sizeof(bytes)) != static_cast<int>(sizeof(bytes)))
        return false;
    // Fields are decoded one by one at fixed offsets, so host byte order plays no part; the type
    // name fills bytes 20 to 51.
    pHeader->fileId = Endian::ReadBigU32(bytes + 0);
    pHeader->version = Endian::ReadBigS32(bytes + 4);
    pHeader->mySize = Endian::ReadBigS32(bytes + 8);
    pHeader->numControllers = Endian::ReadBigU32(bytes + 12);
    pHeader->keyBlockSize = Endian::ReadBigU32(bytes + 16);
    std::memcpy(pHeader->type, bytes + 20, sizeof(pHeader->type));
    // Init compares this with strcmp, which needs a terminator even if the file filled all 32
    // bytes.
    pHeader->type[sizeof(pHeader->type) - 1] = '\0';
    return true;
}
} // namespace

AnimHavok::AnimHavok() : m_pAnimSkeleton(nullptr) {}

AnimHavok::~AnimHavok()
{
    if (m_pAnimSkeleton)
        m_pAnimSkeleton->removeReference();
    m_pAnimSkeleton = nullptr;
}

void AnimHavok::Load(hkRootLevelContainer* pRootContainer)
{
    hkaAnimationContainer* pContainer =
        pRootContainer ? static_cast<hkaAnimationContainer*>(
                             pRootContainer->findObjectByType(hkaAnimationContainerClass.getName(), nullptr))
                       : nullptr;
    // Folds a missing root or animation container into the same test, so the early return also
    // guards the dereferences below.
    const bool hasSkeleton = pContainer && pContainer->m_skeletons.getSize() > 0;
    VQASSERT(hasSkeleton, "No skeleton loaded");
    if (!hasSkeleton)
        return;
    const bool hasAnimation = pContainer->m_animations.getSize() > 0;
    VQASSERT(hasAnimation, "no animations loaded");
    const bool hasBinding = pContainer->m_bindings.getSize() > 0;
    VQASSERT(hasBinding, "no bindings loaded");
    // Players expect a control on every animated skeleton: without a clip or a binding none is made.
    if (!hasAnimation || !hasBinding)
        return;

    m_pAnimSkeleton = new hkaAnimatedSkeleton(pContainer->m_skeletons[0]);
    hkaDefaultAnimationControl* pControl = new hkaDefaultAnimationControl(pContainer->m_bindings[0], true, -1);
    pControl->setLocalTime(0.0f);
    m_pAnimSkeleton->addAnimationControl(pControl);
    // The animated skeleton holds its own reference to the control, so the one from new is dropped
    // here.
    pControl->removeReference();
    // Writes to the pack's own skeleton, which assets of the same name share, so the caller must
    // hold the write lock.
    hkaSkeletonUtils::lockTranslations(*const_cast<hkaSkeleton*>(m_pAnimSkeleton->getSkeleton()), true);
}

AnimAsset::AnimAsset() : m_pAnimHavok(nullptr), m_pAnimKeyframe(nullptr), m_HoldsShare(false) {}

AnimAsset::~AnimAsset()
{
    delete m_pAnimHavok;
    delete m_pAnimKeyframe;
}

void AnimAsset::Init(ObjectSerializer* pSerializer)
{
    AllocationScope scope("Havok", "AnimAsset");
    IInputStream* pStream = pSerializer->GetInputStream();
    AnimHeader header = {};
    if (!ReadHeader(pStream, &header))
    {
        VQASSERT(false, "Invalid anim file");
        return;
    }
    VQASSERT(header.fileId == AnimHeader::kFileId, "Invalid anim file");
    VQASSERT(header.version == AnimHeader::kVersion, "Invalid anim version %d, expected %d", header.version,
             AnimHeader::kVersion);
    VQASSERT(header.mySize == AnimHeader::kSize,
             "AnimHeader struct size (%d) does not match what was written in the converter (%d)", header.mySize,
             AnimHeader::kSize);

    // The match is exact, including case. The stream now stands just past the 52 header bytes,
    // where AnimKeyframe::Load picks up.
    if (std::strcmp(header.type, "Havok") != 0)
    {
        m_pAnimKeyframe = new AnimKeyframe();
        m_pAnimKeyframe->Load(pStream, header.keyBlockSize, header.numControllers, header.type);
        return;
    }

    HavokWorldScopedWriteLock lock;
    // A pack that does not load is not entered: a later asset of the name tries its own data.
    HavokRootContainer* pContainer =
        HavokSharedPacks::Acquire(g_HavokAnimLoader, kTag, m_Name, GetPackageID() == PackageID_Pushed, pStream, false);
    if (!pContainer)
        return;
    // Set before the skeleton is built: the share is held even if the AnimHavok is thrown away
    // below, and Uninit must still return it.
    m_HoldsShare = true;
    m_pAnimHavok = new AnimHavok();
    m_pAnimHavok->Load(pContainer->pRootContainer);
    if (!m_pAnimHavok->GetAnimSkeleton())
    {
        // Asserted in Load: players take a kit asset without an animated skeleton as none at all.
        delete m_pAnimHavok;
        m_pAnimHavok = nullptr;
    }
}

void AnimAsset::Uninit()
{
    {
        HavokWorldScopedWriteLock lock;
        // Goes before Release, since the animated skeleton refers to pack data that the last share
        // frees.
        delete m_pAnimHavok;
        delete m_pAnimKeyframe;
        // Only a kit asset holds a share: a keyframe asset of a shared name must not give one back.
        if (m_HoldsShare)
            HavokSharedPacks::Release(g_HavokAnimLoader, m_Name);
        // Cleared so that the destructor's deletes find null and a second Uninit returns no second
        // share.
        m_pAnimHavok = nullptr;
        m_pAnimKeyframe = nullptr;
        m_HoldsShare = false;
    }
    Resource::Uninit();
}

const HavokRootContainer* AnimAsset::FindShared(const char* pName)
{
    return HavokSharedPacks::Find(g_HavokAnimLoader, pName);
}

int AnimAsset::GetNumShared()
{
    // Counts names, not assets: three assets sharing one pack make one entry.
    return HavokSharedPacks::GetSize(g_HavokAnimLoader);
}
