/*
 * Passes contact events from the physics world on to the entities that own the touching bodies.
 * Each handled callback builds one ContactSide per body, going from body to component to parent
 * entity, and gives up unless both sides resolve. It then calls both entities with the roles
 * swapped, so each is told about the other. Nothing is stored between callbacks.
 */
#include "Tools/Engine/Physics/CollisionListener.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"

#include "Platform/Havok/Physics/hkpWorldObject.h"
#include "Tools/Engine/Core/EngineServices.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Physics/EntityCollectors.h"
#include "Tools/Engine/Physics/PhysicsBase.h"

namespace
{
Vector ToVector(const hkVector4& v)
{
    return Vector(v(0), v(1), v(2));
}

Vector Negated(const hkVector4& v)
{
    return Vector(-v(0), -v(1), -v(2));
}

/// One side of a contact: the owning component, its entity (with a reference held while the
/// calls run) and the index of the touching body within the component's physics object.
struct ContactSide
{
    // Members are initialised in the order they are declared, and each builds on earlier ones: the
    // component gives the entity, the entity gives the scope. Reordering the declarations would
    // read members not yet set.
    explicit ContactSide(const hkpCdBody& body)
        : m_pComponent(GetOwningComponent(body)),
          m_pEntity(m_pComponent ? dynamic_cast<Entity*>(m_pComponent->GetParentResource()) : nullptr),
          m_Scope(m_pEntity), m_pPhysics(dynamic_cast<PhysicsComponent*>(m_pComponent)), m_Index(-1)
    {
        // The index stays -1 when the component is not a PhysicsComponent or has no physics
        // object; the side can still be valid. The body may be a child shape within a larger one,
        // so the lookup goes through the root collidable, whose owner is the world object.
        PhysicsBase* pBase = m_pPhysics ? m_pPhysics->GetPhysicsBase() : nullptr;
        if (pBase)
            m_Index = pBase->GetWorldObjectIndex(body.getRootCollidable()->getOwner());
    }

    bool IsValid() const { return m_pEntity && m_Scope.GetHandle(); }

    Component* m_pComponent;
    Entity* m_pEntity;
    ResourceHandleScope m_Scope;
    PhysicsComponent* m_pPhysics;
    int m_Index;
};
} // namespace

void CollisionListener::contactPointAddedCallback(hkpContactPointAddedEvent& event)
{
    AllocationScope scope("Engine", "CollisionListener");
    // An object that belongs to no entity has nobody to tell: the contact is skipped.
    ContactSide a(event.m_bodyA);
    ContactSide b(event.m_bodyB);
    if (!a.IsValid() || !b.IsValid())
        return;
    // Both entities get a pointer to the same event, so anything the first changes in it is seen
    // by the second.
    a.m_pEntity->FireCollisionTestedEvent(b.m_Scope.GetHandle(), &event);
    b.m_pEntity->FireCollisionTestedEvent(a.m_Scope.GetHandle(), &event);
}

void CollisionListener::contactPointConfirmedCallback(hkpContactPointConfirmedEvent& event)
{
    AllocationScope scope("Engine", "CollisionListener");
    ContactSide a(*event.m_collidableA);
    ContactSide b(*event.m_collidableB);
    if (!a.IsValid() || !b.IsValid())
        return;
    const hkContactPoint& contact = *event.m_contactPoint;
    // The normal and the body indices swap with the side, while the distance is the same for both.
    // A normal of (0, 1, 0) reaches A as it is and B as (0, -1, 0).
    a.m_pEntity->FireCollisionDetectedEvent(b.m_Scope.GetHandle(), b.m_pPhysics, &event, a.m_Index, b.m_Index,
                                            ToVector(contact.getNormal()), contact.getDistance());
    b.m_pEntity->FireCollisionDetectedEvent(a.m_Scope.GetHandle(), a.m_pPhysics, &event, b.m_Index, a.m_Index,
                                            Negated(contact.getNormal()), contact.getDistance());
}

// Entities are not told when a contact point goes away.
void CollisionListener::contactPointRemovedCallback(hkpContactPointRemovedEvent&) {}

void CollisionListener::contactProcessCallback(hkpContactProcessEvent& event)
{
    AllocationScope scope("Engine", "CollisionListener");
    ContactSide a(*event.m_collidableA);
    ContactSide b(*event.m_collidableB);
    if (!a.IsValid() || !b.IsValid())
        return;
    const hkpProcessCollisionData& data = *event.m_collisionData;
    // Each point is reported to both sides before the next one, so a manifold of 4 points makes 8
    // calls and an empty one makes none. The position is shared; only the normal is turned round
    // for B.
    for (int i = 0; i < data.getNumContactPoints(); ++i)
    {
        const hkContactPoint& contact = data.getContactPoint(i).m_contact;
        const Vector position = ToVector(contact.getPosition());
        a.m_pEntity->FireCollisionProcessedEvent(b.m_Scope.GetHandle(), b.m_pPhysics, &event, a.m_Index, b.m_Index,
                                                 position, ToVector(contact.getNormal()), contact.getDistance());
        b.m_pEntity->FireCollisionProcessedEvent(a.m_Scope.GetHandle(), a.m_pPhysics, &event, b.m_Index, a.m_Index,
                                                 position, Negated(contact.getNormal()), contact.getDistance());
    }
}
