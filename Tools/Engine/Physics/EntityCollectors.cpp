/*
 * Turns the bodies and contact points that kit queries report into lists of entity handles, one
 * entry per entity. Each callback climbs from a reported body to its component and on to that
 * component's handle, dropping the hit if a step yields null or the handle is the ignored
 * entity's. Every listed handle holds one reference until Reset gives it back; the destructors
 * call Reset too, so a handle needed for longer must be referenced again first.
 */
#include "Tools/Engine/Physics/EntityCollectors.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"

#include "Platform/Havok/Physics/hkpWorldObject.h"
#include "Tools/Engine/Core/EngineServices.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Physics/CollisionLayer.h"
#include "Tools/Engine/Physics/PhysicsSystem.h"

namespace
{
constexpr int kCapacityLimit = 0x7FFFFFFF;

Vector ToVector(const hkVector4& v)
{
    return Vector(v(0), v(1), v(2));
}

/// The handle of the entity owning `pComponent` (no reference added), or null.
ResourceHandle* EntityHandleOf(Component* pComponent)
{
    if (!pComponent || !pComponent->GetParentResource())
        return nullptr;
    ResourceHandleScope scope(pComponent->GetParentResource());
    return scope.GetHandle();
}
} // namespace

// Going through the root collidable makes a hit on a nested child shape resolve to the object that
// contains it. The property holds a bare pointer, so the cast is right only if a Component pointer
// was stored under that key.
Component* GetOwningComponent(const hkpCdBody& body)
{
    const hkpCollidable* pRoot = body.getRootCollidable();
    const hkpWorldObject* pObject = pRoot ? pRoot->getOwner() : nullptr;
    if (!pObject || !pObject->hasProperty(PhysicsSystem::kComponentProperty))
        return nullptr;
    return static_cast<Component*>(pObject->getProperty(PhysicsSystem::kComponentProperty).getPtr());
}

EntityBodyPairCollector::EntityBodyPairCollector(ResourceHandle* pResourceHandle)
    : EntityBodyPairCollector(pResourceHandle, 25)
{
}

EntityBodyPairCollector::EntityBodyPairCollector(ResourceHandle* pResourceHandle, int capacity)
    : m_Found(capacity, capacity, kCapacityLimit), m_pResourceHandle(pResourceHandle)
{
}

EntityBodyPairCollector::~EntityBodyPairCollector()
{
    Reset();
}

void EntityBodyPairCollector::Reset()
{
    for (int i = 0; i < m_Found.GetSize(); ++i)
        m_Found[i]->Release();
    // Clearing must follow the releases: the destructor runs Reset again, and leftover entries
    // would be released twice.
    m_Found.Clear();
}

bool EntityBodyPairCollector::Keeps(Component*) const
{
    return true;
}

void EntityBodyPairCollector::addCdBodyPair(const hkpCdBody& bodyA, const hkpCdBody& bodyB)
{
    AddBody(bodyA);
    AddBody(bodyB);
}

void EntityBodyPairCollector::AddBody(const hkpCdBody& body)
{
    Component* pComponent = GetOwningComponent(body);
    ResourceHandle* pHandle = EntityHandleOf(pComponent);
    // A null owner excludes nobody, since pHandle is already known to be non-null when compared.
    if (!pHandle || pHandle == m_pResourceHandle || !Keeps(pComponent))
        return;
    // Only a first sighting takes a reference, so an entity reported three times has one entry and
    // one release.
    if (m_Found.AddUnique(pHandle))
        pHandle->AddRef();
}

EnvironmentBodyPairCollector::EnvironmentBodyPairCollector(ResourceHandle* pResourceHandle)
    : EntityBodyPairCollector(pResourceHandle, 5)
{
}

bool EnvironmentBodyPairCollector::Keeps(Component* pComponent) const
{
    const PhysicsComponent* pPhysics = dynamic_cast<const PhysicsComponent*>(pComponent);
    return pPhysics && (pPhysics->GetCollisionLayer() == CollisionLayer_EnvironmentFixed ||
                        pPhysics->GetCollisionLayer() == CollisionLayer_EnvironmentMovable);
}

ClosestEntityPointCollector::ClosestEntityPointCollector(ResourceHandle* pResourceHandle)
    : m_Found(25, 25, kCapacityLimit), m_pResourceHandle(pResourceHandle)
{
}

ClosestEntityPointCollector::~ClosestEntityPointCollector()
{
    Reset();
}

void ClosestEntityPointCollector::Reset()
{
    for (int i = 0; i < m_Found.GetSize(); ++i)
        m_Found[i].m_pResourceHandle->Release();
    m_Found.Clear();
}

void ClosestEntityPointCollector::addCdPoint(const hkpCdPoint& point)
{
    ResourceHandle* pHandle = EntityHandleOf(GetOwningComponent(point.m_cdBodyB));
    if (!pHandle || pHandle == m_pResourceHandle)
        return;
    for (int i = 0; i < m_Found.GetSize(); ++i)
    {
        // With hits on one entity at distance 0.5 and then 0.1, the second stops here and 0.5
        // stays listed.
        if (m_Found[i].m_pResourceHandle == pHandle)
            return;
    }
    pHandle->AddRef();
    const hkContactPoint& contact = point.getContact();
    m_Found.Add({pHandle, ToVector(contact.getPosition()), ToVector(contact.getNormal()), contact.getDistance()});
}
