// A character's contacts: what its proxy's collectors let it collide with and the gameplay events
// they raise, the listener's crush feed, the projectile reactions and the rigid-body callbacks.
#include "VorpGame/CharacterEntity.h"

#include "Platform/Havok/Physics/hkpCollisionListener.h"
#include "Platform/Havok/Physics/hkpRigidBody.h"
#include "Platform/Havok/Physics/hkpWorldObject.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Core/ResourceType.h"
#include "Tools/Engine/Physics/CollisionLayer.h"
#include "Tools/Engine/Physics/EntityCollectors.h"
#include "Tools/Engine/Physics/PhysicsBase.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "Tools/Engine/Physics/TriggerComponent.h"
#include "VorpGame/ProjectileEntity.h"

#include <cstring>
#include <typeinfo>

namespace
{
/// Below this, a contact normal points down onto the character's head: up · normal.
constexpr float kHeadContact = -0.8f;

Vector FromHk(const hkVector4& v)
{
    return Vector(v(0), v(1), v(2));
}

/// The type of `pResource` is `pName` or derives from it; false for a type nobody registered.
bool IsOfType(const Resource* pResource, const char* pName)
{
    if (!pResource)
        return false;
    ResourceType* pType = ResourceSystem::Instance()->GetResourceType(pName);
    return pType && pResource->GetResourceType()->IsTypeOf(*pType);
}

bool IsEnvironmentLayer(CollisionLayer layer)
{
    return layer == CollisionLayer_EnvironmentFixed || layer == CollisionLayer_EnvironmentMovable;
}

/// Exactly a physics component, not a type derived from it.
PhysicsComponent* AsPlainPhysics(Component* pComponent)
{
    // The null test has to come first: typeid on a dereferenced null pointer to a polymorphic type
    // throws std::bad_typeid. Comparing typeid instead of using dynamic_cast is what shuts derived
    // components out.
    return pComponent && typeid(*pComponent) == typeid(PhysicsComponent) ? static_cast<PhysicsComponent*>(pComponent)
                                                                         : nullptr;
}

float SurfaceDamageOf(PhysicsComponent* pComponent)
{
    PhysicsBase* pBody = pComponent ? pComponent->GetPhysicsBase() : nullptr;
    return pBody ? pBody->GetSurfaceDamage() : 0.0f;
}

void Send(CharacterEntity* pTo, const ArgList& list)
{
    if (Channel* pChannel = pTo->GetChannel())
        pChannel->SendEvent(list);
}
} // namespace

// Compares the exact type name, so a type derived from either of these is not an NPC here, unlike
// the IsTypeOf checks, which accept derived types. A new NPC type must be added to get the
// collector's NPC branches.
bool CharacterEntity::IsNPC() const
{
    const char* pType = GetResourceType()->ToString();
    return std::strcmp(pType, "DefensiveNPCEntity") == 0 || std::strcmp(pType, "OffensiveNPCEntity") == 0;
}

// Decides contact by contact what the character can bump into. Only a point handed to
// hkpAllCdPointCollector::addCdPoint is stored as a hit; an early return leaves it out, so it does
// not block. Triggers and other characters are left out, shots depend on their owner and on who is
// hit, and the rest is kept once its events have gone out.
void CharacterEntityProxyPointCollector::addCdPoint(const hkpCdPoint& point)
{
    CharacterEntity* pSelf = m_pCharacter ? dynamic_cast<CharacterEntity*>(m_pCharacter->m_pResource) : nullptr;
    Component* pComponent = GetOwningComponent(point.m_cdBodyB);
    if (!pSelf || !pComponent)
        return;
    if (TriggerComponent* pTrigger = dynamic_cast<TriggerComponent*>(pComponent))
    {
        pTrigger->AddToIntersectingQueue(m_pCharacter);
        return;
    }
    Resource* pTouched = pComponent->GetParentResource();
    const Vector position = FromHk(point.getContact().getPosition());
    const Vector normal = FromHk(point.getContact().getNormal());

    if (CharacterEntity* pOther = dynamic_cast<CharacterEntity*>(pTouched))
    {
        ResourceHandleScope other(pOther);
        // Two NPCs are each told about the other, with the normal reversed for one of them, and
        // each can opt out through its own ignore flag without silencing the other.
        if (pSelf->IsNPC() && pOther->IsNPC())
        {
            if (!pSelf->GetIgnoreCollisions())
                Send(pSelf, ArgList("NPCCollision", other.GetHandle(), position, -normal));
            if (!pOther->GetIgnoreCollisions())
                Send(pOther, ArgList("NPCCollision", m_pCharacter, position, normal));
        }
        else if (pSelf->IsNPC())
        {
            // Whichever of a mixed pair finds the contact, the non-NPC gets the event, carrying
            // the NPC's surface damage. Two non-NPCs land in the last branch, where only this
            // character is told.
            Send(pOther, ArgList("CharHitDetected", m_pCharacter, pSelf->GetSurfaceDamage(), position, normal));
        }
        else
        {
            Send(pSelf, ArgList("CharHitDetected", other.GetHandle(), pOther->GetSurfaceDamage(), position, normal));
        }
        // Characters never block one another.
        return;
    }

    if (ProjectileEntity* pProjectile = dynamic_cast<ProjectileEntity*>(pTouched))
    {
        ResourceHandle* pOwner = pProjectile->GetOwner();
        // A shot with no owner, or one fired by this very character, passes through without an
        // event.
        if (!pOwner || pOwner == m_pCharacter)
            return;
        // An owner no longer loaded is of no type that hits.
        Resource* pOwnerResource = pOwner->m_pResource;
        if (!IsOfType(pOwnerResource, "CharacterEntity") && !IsOfType(pOwnerResource, "CollectibleEntity"))
            return;
        // Filled in from the contact so that this path can share FireProjectileCollisionDetected.
        // It lives on the stack, so the handler must copy what it needs before returning, as it
        // does with position and normal.
        hkpCharacterObjectInteractionEvent event;
        event.m_position = point.getContact().getPosition();
        event.m_normal = point.getContact().getNormal();
        PhysicsBase* pBody = pProjectile->GetBody();
        hkpWorldObject* pRoot = pBody ? pBody->GetRootWorldObject() : nullptr;
        // The downcast to a rigid body is valid only for an entity; any other root leaves m_body
        // null.
        event.m_body = pRoot && pRoot->isEntity() ? static_cast<hkpRigidBody*>(pRoot) : nullptr;
        ResourceHandleScope projectile(pProjectile);
        pSelf->FireProjectileCollisionDetected(projectile.GetHandle(), &event, nullptr);
        // NPCs let enemy shots through once told; the others are stopped by them.
        if (pSelf->IsNPC())
            return;
        hkpAllCdPointCollector::addCdPoint(point);
        return;
    }

    if (PhysicsComponent* pPhysics = AsPlainPhysics(pComponent))
    {
        // Other layers raise no environment event, nor does a character already being crushed. The
        // point still reaches the base collector below and blocks, as does one on a component
        // derived from PhysicsComponent.
        if (IsEnvironmentLayer(pPhysics->GetCollisionLayer()) && !pSelf->IsBeingCrushed())
        {
            const float damage = SurfaceDamageOf(pPhysics);
            ResourceHandleScope touched(pTouched);
            if (damage > 0.0f)
                Send(pSelf, ArgList("EnvHitDetected", touched.GetHandle(), damage, position, normal));
            const Vector up = pSelf->GetWorldMatrix()->GetUp();
            // Sent even when damage is 0, unlike the event above. With unit vectors the limit lies
            // about 37 degrees from straight down: for up (0, 1, 0), normal (0, -0.9, 0.44) gives
            // -0.9 and counts as a head hit, while (0, -0.7, 0.71) gives -0.7 and does not.
            if (Math::DotProduct(up, normal) < kHeadContact)
                Send(pSelf, ArgList("EnvHeadHitDetected", touched.GetHandle(), damage, position, normal));
        }
    }
    hkpAllCdPointCollector::addCdPoint(point);
}

void CharacterProxyListener::processConstraintsCallback(const hkArray<hkpRootCdPoint>& manifold, hkpSimplexSolverInput&)
{
    for (int i = 0; i < manifold.getSize(); ++i)
        ProcessPoint(manifold[i]);
}

// Filters a manifold point before it may count towards a crush. Triggers, characters, projectiles
// and components derived from PhysicsComponent drop out first, then the layer decides.
void CharacterProxyListener::ProcessPoint(const hkpRootCdPoint& point)
{
    if (!m_pCharacter || !point.m_rootCollidableB)
        return;
    Component* pComponent = GetOwningComponent(*point.m_rootCollidableB);
    if (!pComponent || dynamic_cast<TriggerComponent*>(pComponent))
        return;
    Resource* pTouched = pComponent->GetParentResource();
    if (dynamic_cast<CharacterEntity*>(pTouched) || dynamic_cast<ProjectileEntity*>(pTouched))
        return;
    PhysicsComponent* pPhysics = AsPlainPhysics(pComponent);
    if (!pPhysics)
        return;
    const CollisionLayer layer = pPhysics->GetCollisionLayer();
    // Screen borders count here but not in the collector's test, so being pressed against the
    // screen edge feeds crush detection without raising EnvHitDetected.
    if (!IsEnvironmentLayer(layer) && layer != CollisionLayer_ScreenBorders)
        return;
    const hkContactPoint& contact = point.getContact();
    m_pCharacter->AddToCrushDetection(FromHk(contact.getNormal()), FromHk(contact.getPosition()),
                                      m_pCharacter->GetWorldMatrix()->GetTranslation(), contact.getDistance(),
                                      pTouched);
}

// Tells two audiences: the projectile type's channel gets a queued ProjectileCollision, while the
// character's own channel gets the hit events through SendEvent. pEvent is required, but the
// result argument is ignored, so the collector can pass null for it.
void CharacterEntity::FireProjectileCollisionDetected(ResourceHandle* pProjectile,
                                                      hkpCharacterObjectInteractionEvent* pEvent,
                                                      hkpCharacterObjectInteractionResult*)
{
    ProjectileEntity* pShot = GetResourceAs<ProjectileEntity>(pProjectile, __FILE__, __LINE__);
    if (!pShot || !pEvent)
        return;
    const Vector position = FromHk(pEvent->m_position);
    const Vector normal = FromHk(pEvent->m_normal);
    // Names the character's own layer, not the projectile's, and stays an empty string when the
    // character has no physics component.
    char layer[32] = "";
    if (m_pPhysicsComponent)
        CollisionLayerToString(m_pPhysicsComponent->GetCollisionLayer(), layer, sizeof(layer));
    ResourceHandle* pSelf = GetHandle();
    pShot->GetResourceType()->GetChannel()->QueueEvent(ArgList("ProjectileCollision", pProjectile, pShot->GetTypeName(),
                                                               pSelf, static_cast<const char*>(layer), position,
                                                               normal));
    const float damage = pShot->GetSurfaceDamage();
    // A shot with 0 damage skips this event but can still raise the head one below.
    if (damage > 0.0f)
        GetChannel()->SendEvent(ArgList("ProjectileHitDetected", pProjectile, damage, position, normal));
    if (Math::DotProduct(m_WorldMatrix.GetUp(), normal) < kHeadContact)
        GetChannel()->SendEvent(ArgList("ProjectileHeadHitDetected", pProjectile, damage, position, normal));
    pSelf->Release();
}

// m_SpawnCollisionEvents gates the crush feed as well as the event, so turning it off stops both.
// Without pOther the crush feed is skipped, yet OnCollisionDetected is still queued.
void CharacterEntity::FireCollisionDetectedEvent(ResourceHandle* pOther, PhysicsComponent* pOtherComponent,
                                                 hkpContactPointConfirmedEvent* pEvent, int bodyIndex,
                                                 int otherBodyIndex, Vector normal, float distance)
{
    if (!m_SpawnCollisionEvents)
        return;
    const Vector position = pEvent && pEvent->m_contactPoint ? FromHk(pEvent->m_contactPoint->getPosition())
                                                             : m_WorldMatrix.GetTranslation();
    if (pOther)
        AddToCrushDetection(normal, position, m_WorldMatrix.GetTranslation(), distance, pOther->m_pResource);
    ResourceHandle* pSelf = GetHandle();
    GetChannel()->QueueEvent(ArgList("OnCollisionDetected", pSelf, pOther,
                                     pOtherComponent ? pOtherComponent->GetName() : "", position, normal, distance,
                                     pEvent ? pEvent->getProjectedVelocity() : 0.0f, bodyIndex, otherBodyIndex));
    pSelf->Release();
}

// Feeds crush detection only and raises no event. The position comes from the caller, so the Havok
// event is not read and may be null.
void CharacterEntity::FireCollisionProcessedEvent(ResourceHandle* pOther, PhysicsComponent*, hkpContactProcessEvent*,
                                                  int, int, Vector position, Vector normal, float distance)
{
    if (!m_SpawnCollisionEvents || !pOther)
        return;
    AddToCrushDetection(normal, position, m_WorldMatrix.GetTranslation(), distance, pOther->m_pResource);
}
