#include "Tools/Engine/Anim/AnimAsset.h"

#include "Platform/Havok/Animation/hkaAnimatedSkeleton.h"
#include "Platform/Havok/Animation/hkaAnimation.h"
#include "Platform/Havok/Animation/hkaSkeleton.h"
#include "Platform/Havok/Common/hkLoader.h"
#include "Platform/Havok/Common/hkRootLevelContainer.h"
#include "Platform/Havok/Common/hkStreamReader.h"
#include "Tools/Engine/Anim/AnimKeyframe.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Stream.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Physics/HavokInputStream.h"
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"

#include <cstring>

Resource::DefaultSerializer<AnimAsset> AnimAsset::s_Serializer("AnimAsset");

VQ_DEFINE_RESOURCE_TYPE(AnimAsset, "AnimAsset", "Asset", &AnimAsset::s_Serializer)

HavokAnimLoaderTable g_HavokAnimLoader;

namespace
{
HavokAnimLoaderTable& Table()
{
    if (g_HavokAnimLoader.GetCapacity() == 0)
    {
        AllocationScope scope("Engine", "HavokAnimLoader");
        g_HavokAnimLoader.Init(256, 0, 1.0f);
    }
    return g_HavokAnimLoader;
}

/// The rest of the stream through the kit's buffered reader into `pLoader`; null when nothing loads.
hkRootLevelContainer* LoadPack(hkLoader* pLoader, IInputStream* pStream)
{
    HavokInputStream input(pStream);
    hkBufferedStreamReader reader(&input, 4096);
    return pLoader->load(&reader);
}

/// Reads the 52-byte header; false for a stream too short to hold one.
bool ReadHeader(IInputStream* pStream, AnimHeader* pHeader)
{
    unsigned char bytes[AnimHeader::kSize];
    if (!pStream || pStream->Read(bytes, sizeof(bytes)) != static_cast<int>(sizeof(bytes)))
        return false;
    pHeader->fileId = Endian::ReadBigU32(bytes + 0);
    pHeader->version = Endian::ReadBigS32(bytes + 4);
    pHeader->mySize = Endian::ReadBigS32(bytes + 8);
    pHeader->numControllers = Endian::ReadBigU32(bytes + 12);
    pHeader->keyBlockSize = Endian::ReadBigU32(bytes + 16);
    std::memcpy(pHeader->type, bytes + 20, sizeof(pHeader->type));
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
    pControl->removeReference();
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

    if (std::strcmp(header.type, "Havok") != 0)
    {
        m_pAnimKeyframe = new AnimKeyframe();
        m_pAnimKeyframe->Load(pStream, header.keyBlockSize, header.numControllers, header.type);
        return;
    }

    HavokWorldScopedWriteLock lock;
    HavokRootContainer* pContainer = nullptr;
    if (!Table().GetAsPointer(m_Name, &pContainer))
    {
        hkLoader* pLoader = new hkLoader;
        hkRootLevelContainer* pRoot = LoadPack(pLoader, pStream);
        VQASSERT(HK_NULL != pRoot, "Could not load rig for %s", m_Name);
        if (!pRoot)
        {
            // Not entered: a later asset of this name tries its own data again.
            pLoader->removeReference();
            return;
        }
        {
            // The entry owns its key: this asset's name goes with the asset.
            AllocationScope engine("Engine", "HavokAnimLoader");
            const size_t length = std::strlen(m_Name);
            char* pKey = static_cast<char*>(VQmalloc(static_cast<unsigned long>(length + 1), __FILE__, __LINE__));
            std::memcpy(pKey, m_Name, length + 1);
            HavokRootContainer container = {0, pRoot, pLoader};
            Table().Add(pKey, container);
        }
        Table().GetAsPointer(m_Name, &pContainer);
    }
    else if (GetPackageID() == PackageID_Pushed)
    {
        // Sent live by the tools: the shared entry takes the new data. One that does not load keeps
        // what the entry had, which the other assets of the name still play.
        hkRootLevelContainer* pReloaded = LoadPack(pContainer->pHavokLoader, pStream);
        VQASSERT(HK_NULL != pReloaded, "Could not load rig for %s", m_Name);
        if (pReloaded)
            pContainer->pRootContainer = pReloaded;
    }
    if (!pContainer)
        return;
    ++pContainer->refCount;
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
        delete m_pAnimHavok;
        delete m_pAnimKeyframe;
        HavokRootContainer* pContainer = nullptr;
        // Only a kit asset holds a share: a keyframe asset of a shared name must not give one back.
        if (m_HoldsShare && g_HavokAnimLoader.GetCapacity() != 0 &&
            g_HavokAnimLoader.GetAsPointer(m_Name, &pContainer) && --pContainer->refCount <= 0)
        {
            const char* pKey = nullptr;
            HavokRootContainer container = {};
            g_HavokAnimLoader.Remove(m_Name, &pKey, &container);
            container.pHavokLoader->removeReference();
            VQfree(const_cast<char*>(pKey));
        }
        m_pAnimHavok = nullptr;
        m_pAnimKeyframe = nullptr;
        m_HoldsShare = false;
    }
    Resource::Uninit();
}

const HavokRootContainer* AnimAsset::FindShared(const char* pName)
{
    HavokRootContainer* pContainer = nullptr;
    if (g_HavokAnimLoader.GetCapacity() == 0 || !g_HavokAnimLoader.GetAsPointer(pName, &pContainer))
        return nullptr;
    return pContainer;
}

int AnimAsset::GetNumShared()
{
    return g_HavokAnimLoader.GetCapacity() == 0 ? 0 : g_HavokAnimLoader.GetSize();
}
