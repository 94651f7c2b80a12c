#include "Tools/Engine/Physics/PhysicsAsset.h"

#include "Platform/Havok/Common/hkLoader.h"
#include "Platform/Havok/Common/hkStreamReader.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Physics/HavokInputStream.h"
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"

#include <cstring>

Resource::DefaultSerializer<PhysicsAsset> PhysicsAsset::s_Serializer("PhysicsAsset");

VQ_DEFINE_RESOURCE_TYPE(PhysicsAsset, "PhysicsAsset", "Asset", &PhysicsAsset::s_Serializer)

PhysicsLoaderTable g_PhysicsLoader;

namespace
{
PhysicsLoaderTable& Table()
{
    if (g_PhysicsLoader.GetCapacity() == 0)
    {
        AllocationScope scope("Engine", "PhysicsAsset");
        g_PhysicsLoader.Init(256, 0, 1.0f);
    }
    return g_PhysicsLoader;
}

/// The whole stream through the kit's buffered reader into `pLoader`; null when nothing loads.
hkRootLevelContainer* LoadPack(hkLoader* pLoader, ObjectSerializer* pSerializer)
{
    HavokInputStream input(pSerializer->GetInputStream());
    hkBufferedStreamReader reader(&input, 4096);
    return pLoader->load(&reader);
}
} // namespace

PhysicsAsset::PhysicsAsset() : m_pRootContainer(nullptr) {}

PhysicsAsset::~PhysicsAsset() {}

void PhysicsAsset::Init(ObjectSerializer* pSerializer)
{
    AllocationScope scope("Havok", "PhysicsAsset");
    HavokWorldScopedWriteLock lock;
    m_pRootContainer = nullptr;
    HavokRootContainer* pContainer = nullptr;
    if (!Table().GetAsPointer(m_Name, &pContainer))
    {
        HavokRootContainer container = {0, nullptr, new hkLoader};
        container.pRootContainer = LoadPack(container.pHavokLoader, pSerializer);
        VQASSERT(HK_NULL != container.pRootContainer, "Could not load rig for %s", m_Name);
        {
            // The entry owns its key: this asset's name goes with the asset.
            AllocationScope engine("Engine", "PhysicsAsset");
            const size_t length = std::strlen(m_Name);
            char* pKey = static_cast<char*>(VQmalloc(static_cast<unsigned long>(length + 1), __FILE__, __LINE__));
            std::memcpy(pKey, m_Name, length + 1);
            Table().Add(pKey, container);
        }
        Table().GetAsPointer(m_Name, &pContainer);
    }
    else if (GetPackageID() == PackageID_Pushed)
    {
        // Sent live by the tools: the shared entry takes the new data in place. A push that does not
        // load keeps the data the entry had, which the assets and bodies of the name still use.
        hkRootLevelContainer* pReloaded = LoadPack(pContainer->pHavokLoader, pSerializer);
        VQASSERT(HK_NULL != pReloaded, "Could not load rig for %s", m_Name);
        if (pReloaded)
            pContainer->pRootContainer = pReloaded;
    }
    if (!pContainer)
        return;
    ++pContainer->refCount;
    m_pRootContainer = pContainer->pRootContainer;
}

void PhysicsAsset::Uninit()
{
    {
        HavokWorldScopedWriteLock lock;
        HavokRootContainer* pContainer = nullptr;
        if (g_PhysicsLoader.GetCapacity() != 0 && g_PhysicsLoader.GetAsPointer(m_Name, &pContainer) &&
            --pContainer->refCount <= 0)
        {
            const char* pKey = nullptr;
            HavokRootContainer container = {};
            g_PhysicsLoader.Remove(m_Name, &pKey, &container);
            container.pHavokLoader->removeReference();
            VQfree(const_cast<char*>(pKey));
        }
        m_pRootContainer = nullptr;
    }
    Resource::Uninit();
}

const HavokRootContainer* PhysicsAsset::FindShared(const char* pName)
{
    HavokRootContainer* pContainer = nullptr;
    if (g_PhysicsLoader.GetCapacity() == 0 || !g_PhysicsLoader.GetAsPointer(pName, &pContainer))
        return nullptr;
    return pContainer;
}

int PhysicsAsset::GetNumShared()
{
    return g_PhysicsLoader.GetCapacity() == 0 ? 0 : g_PhysicsLoader.GetSize();
}
