#pragma once
// The one projectile manager: made by the game for a level, it sorts the level's projectiles into
// pools by type name when it binds and hands out an idle one on each FireProjectile, keeping each
// pool ordered from most to least recently fired. Main thread; pool choice and body settings under
// the physics world's write lock.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Foundation/ContainerList.h"

class Vector;

class ProjectileManagerEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()

public:
    static constexpr float kMaxLinearVelocity = 2000.0f;
    static constexpr float kMaxAngularVelocity = 7.5f;

    ProjectileManagerEntity();
    ~ProjectileManagerEntity() override;

    /// The entity "ProjectileManager" (in the name lookup) and the instance; a second manager
    /// asserts. Recycling is allowed until SetAllowRecycling says otherwise.
    void Init();
    using Entity::Init;
    /// Pools every loaded "ProjectileEntity" by exact type name, in list order, and sets its body:
    /// simulated ones free with critical quality, the others keyframed; all limited in speed.
    void Bind() override;
    /// Releases the pools; no instance afterwards.
    void Unbind() override;

    /// Null when none.
    static ProjectileManagerEntity* GetInstance() { return m_pInstance; }
    void SetAllowRecycling(bool allow) { m_AllowRecycling = allow; }
    bool GetAllowRecycling() const { return m_AllowRecycling; }

    /// Fires an idle projectile of the type (matched without regard to case); with none idle and
    /// recycling allowed, the least recently fired one is retired and fired again. True only when
    /// an idle one flew; `speed` -1 takes the projectile's own "BaseMuzzleVelocity" (unit: m/s).
    bool FireProjectile(const char* pTypeName, Vector* pLaunchPoint, Vector* pDirection, Vector* pUp,
                        ResourceHandle* pOwner, ResourceHandle* pTraversalPlane, float speed);
    /// The pool whose first projectile's type name equals `pTypeName` without regard to case; -1
    /// (and an assert) when none.
    int GetProjectileTypeIndex(const char* pTypeName);

    int GetNumPools() const { return m_ProjectileLists.GetSize(); }
    /// Null outside 0 to GetNumPools() - 1.
    const ResourceHandleList* GetPool(int index) const
    {
        return index >= 0 && index < m_ProjectileLists.GetSize() ? m_ProjectileLists[index] : nullptr;
    }

private:
    void ClearPools();

    ContainerList<ResourceHandleList*> m_ProjectileLists;
    bool m_AllowRecycling;
    static ProjectileManagerEntity* m_pInstance;
};
