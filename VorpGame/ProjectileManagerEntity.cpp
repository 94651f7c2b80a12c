/*
 * Sorts a level's projectiles into pools by type name and launches one from the matching pool on
 * request. Bind asks the resource system for the projectiles, fills the pools and sets up each
 * body; FireProjectile then finds the pool, picks a member, moves it to the front and calls its
 * Fire. Position in a pool is the record of use: the front was fired last, so the back is the one
 * to recycle. Init must run before Bind, because it prepares the list of pools.
 */
#include "VorpGame/ProjectileManagerEntity.h"

#include "Platform/Havok/Physics/hkpRigidBody.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Core/ResourceType.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"
#include "Tools/Engine/Physics/PhysicsBase.h"
#include "VorpGame/ProjectileEntity.h"

#include <climits>
#include <cstring>
#include <strings.h>

VQ_DEFINE_RESOURCE_TYPE(ProjectileManagerEntity, "ProjectileManagerEntity", "Entity", nullptr)

ProjectileManagerEntity* ProjectileManagerEntity::m_pInstance = nullptr;

namespace
{
// Gives null for a null handle, for a handle whose resource is null and for a resource of another
// class, so callers need just one test.
ProjectileEntity* AsProjectile(ResourceHandle* pHandle)
{
    return pHandle ? dynamic_cast<ProjectileEntity*>(pHandle->m_pResource) : nullptr;
}

// Bind calls this with the physics write lock held.
void SetBody(ProjectileEntity* pProjectile)
{
    PhysicsBase* pBody = pProjectile->GetBody();
    if (!pBody)
        return;
    const bool simulated = pProjectile->GetSimulationType() == ProjectileSimulationType_Simulated;
    pBody->SetKeyframedMotion(!simulated);
    hkpWorldObject* pRoot = pBody->GetRootWorldObject();
    // A Havok root object can also be a phantom, so isEntity must hold before the cast to
    // hkpRigidBody.
    if (pRoot && pRoot->isEntity())
        static_cast<hkpRigidBody*>(pRoot)->setQualityType(simulated ? HK_COLLIDABLE_QUALITY_CRITICAL
                                                                    : HK_COLLIDABLE_QUALITY_KEYFRAMED);
    pBody->SetMaxLinearVelocity(ProjectileManagerEntity::kMaxLinearVelocity);
    pBody->SetMaxAngularVelocity(ProjectileManagerEntity::kMaxAngularVelocity);
}
} // namespace

ProjectileManagerEntity::ProjectileManagerEntity() : m_AllowRecycling(false) {}

ProjectileManagerEntity::~ProjectileManagerEntity()
{
    // The pools are heap objects owned through raw pointers, so they are deleted before the list
    // that holds the pointers goes.
    ClearPools();
    m_ProjectileLists.UnInit();
    // The instance may belong to another manager by now; that one must stay registered.
    if (m_pInstance == this)
        m_pInstance = nullptr;
}

void ProjectileManagerEntity::Init()
{
    Entity::Init("ProjectileManager", true);
    VQASSERT(m_pInstance == NULL, "Attempting to initialize multiple ProjectileManagerEntities!\n");
    m_pInstance = this;
    m_AllowRecycling = true;
    m_ProjectileLists.Init(10, 5);
}

void ProjectileManagerEntity::ClearPools()
{
    // Zero capacity means the list of pools was not initialised, as in a manager destroyed without
    // Init.
    if (m_ProjectileLists.GetCapacity() == 0)
        return;
    for (int i = 0; i < m_ProjectileLists.GetSize(); ++i)
    {
        m_ProjectileLists[i]->Uninit();
        delete m_ProjectileLists[i];
    }
    m_ProjectileLists.Clear();
}

void ProjectileManagerEntity::Bind()
{
    Entity::Bind();
    SetCanTick(true);
    SetCanPauseTick(true);
    Enable(true);
    // Starting from no pools keeps a repeated Bind from pooling the same projectiles twice.
    ClearPools();
    ResourceSystem* pSystem = ResourceSystem::Instance();
    if (!pSystem->DoesTypeExist("ProjectileEntity"))
        return;
    // The pools live in the manager's own heap, whatever heap its binder has made current.
    AllocationScope heap(GetHeapID(), "ProjectileManagerEntity::Bind");
    ResourceHandleList projectiles(15, 10, INT_MAX);
    pSystem->GetResourceList(&projectiles, *pSystem->GetResourceType("ProjectileEntity"), true);
    // SetBody changes motion type and quality on live bodies, so the lock spans the whole loop.
    HavokWorldScopedWriteLock lock;
    for (int i = 0; i < projectiles.GetSize(); ++i)
    {
        ProjectileEntity* pProjectile = AsProjectile(projectiles[i]);
        if (!pProjectile)
            continue;
        ResourceHandleList* pPool = nullptr;
        for (int p = 0; p < m_ProjectileLists.GetSize() && !pPool; ++p)
        {
            // Reading element 0 is valid because a new pool gets its first projectile in the same
            // pass that creates it; that first one stands for the type of the whole pool.
            ProjectileEntity* pFirst = AsProjectile((*m_ProjectileLists[p])[0]);
            if (pFirst && std::strcmp(pFirst->GetTypeName(), pProjectile->GetTypeName()) == 0)
                pPool = m_ProjectileLists[p];
        }
        if (!pPool)
        {
            VQSetMemoryInfo(__FILE__, __LINE__);
            pPool = new ResourceHandleList(15, 10, INT_MAX);
            m_ProjectileLists.Add(pPool);
        }
        pPool->Add(projectiles[i]);
        SetBody(pProjectile);
    }
    projectiles.Clear();
}

void ProjectileManagerEntity::Unbind()
{
    ClearPools();
    m_pInstance = nullptr;
    Entity::Unbind();
}

int ProjectileManagerEntity::GetProjectileTypeIndex(const char* pTypeName)
{
    for (int i = 0; i < m_ProjectileLists.GetSize(); ++i)
    {
        ProjectileEntity* pFirst = AsProjectile((*m_ProjectileLists[i])[0]);
        if (pFirst && pTypeName && strcasecmp(pFirst->GetTypeName(), pTypeName) == 0)
            return i;
    }
    // The placeholder text keeps a null name from reaching the %s format.
    VQASSERT(FALSE, "Couldn't find projectile type '%s' in ProjectileManager!", pTypeName ? pTypeName : "(null)");
    return -1;
}

bool ProjectileManagerEntity::FireProjectile(const char* pTypeName, Vector* pLaunchPoint, Vector* pDirection,
                                             Vector* pUp, ResourceHandle* pOwner, ResourceHandle* pTraversalPlane,
                                             float speed)
{
    const int index = GetProjectileTypeIndex(pTypeName);
    if (index < 0)
        return false;
    ResourceHandleList& pool = *m_ProjectileLists[index];
    // Held to the end of the function, so that the choice, the reordering and Fire itself happen
    // under one lock.
    HavokWorldScopedWriteLock lock;
    int chosen = -1;
    for (int i = 0; i < pool.GetSize() && chosen < 0; ++i)
    {
        ProjectileEntity* pProjectile = AsProjectile(pool[i]);
        if (pProjectile && !pProjectile->IsEnabled())
            chosen = i;
    }
    // Decides the return value: a recycled shot still flies, but the caller gets false.
    const bool foundIdle = chosen >= 0;
    if (!foundIdle && !m_AllowRecycling)
        return false;
    if (!foundIdle)
        chosen = pool.GetSize() - 1;
    // An empty pool gives 0 - 1 = -1 above and ends here.
    if (chosen < 0)
        return false;
    if (chosen > 0)
    {
        // Take a pool A, B, C with only C idle: chosen is 2, B moves to slot 2, A to slot 1 and C
        // to slot 0, giving C, A, B. The shift runs from the back so that each handle is copied
        // before its slot is overwritten.
        ResourceHandle* pHandle = pool[chosen];
        // Holds the handle while its own slot is overwritten and it is not yet back in the pool.
        pHandle->AddRef();
        if (ProjectileEntity* pProjectile = AsProjectile(pHandle))
        {
            // True just for a recycled projectile, which has to end its old flight before the new
            // one.
            if (pProjectile->IsEnabled())
                pProjectile->Enable(false);
        }
        // Most recently fired first: the others shift back by one.
        for (int i = chosen; i > 0; --i)
            pool.Replace(i, pool[i - 1]);
        pool.Replace(0, pHandle);
        pHandle->Release();
    }
    ProjectileEntity* pFront = AsProjectile(pool[0]);
    if (pFront)
        pFront->Fire(pLaunchPoint, pDirection, pUp, pOwner, pTraversalPlane, speed);
    return foundIdle;
}
