/*
 * Connects each physics asset to a shared pack in one global table. Init takes a share and copies
 * the pack's root pointer, and Uninit gives the share back under the same name, so m_Name must not
 * change in between. Both hold the world lock while they touch the table.
 */
#include "Tools/Engine/Physics/PhysicsAsset.h"

#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"

Resource::DefaultSerializer<PhysicsAsset> PhysicsAsset::s_Serializer("PhysicsAsset");

VQ_DEFINE_RESOURCE_TYPE(PhysicsAsset, "PhysicsAsset", "Asset", &PhysicsAsset::s_Serializer)

PhysicsLoaderTable g_PhysicsLoader;

namespace
{
const char kTag[] = "PhysicsAsset";
} // namespace

PhysicsAsset::PhysicsAsset() : m_pRootContainer(nullptr) {}

PhysicsAsset::~PhysicsAsset() {}

void PhysicsAsset::Init(ObjectSerializer* pSerializer)
{
    AllocationScope scope("Havok", "PhysicsAsset");
    HavokWorldScopedWriteLock lock;
    // A pack that does not load is entered without a root.
    HavokRootContainer* pContainer = HavokSharedPacks::Acquire(
        g_PhysicsLoader, kTag, m_Name, GetPackageID() == PackageID_Pushed, pSerializer->GetInputStream(), true);
    m_pRootContainer = pContainer ? pContainer->pRootContainer : nullptr;
}

void PhysicsAsset::Uninit()
{
    {
        // The inner block releases this lock before the base class's Uninit runs.
        HavokWorldScopedWriteLock lock;
        HavokSharedPacks::Release(g_PhysicsLoader, m_Name);
        // The loader owns the root and may just have been freed by Release.
        m_pRootContainer = nullptr;
    }
    Resource::Uninit();
}

const HavokRootContainer* PhysicsAsset::FindShared(const char* pName)
{
    return HavokSharedPacks::Find(g_PhysicsLoader, pName);
}

int PhysicsAsset::GetNumShared()
{
    return HavokSharedPacks::GetSize(g_PhysicsLoader);
}
