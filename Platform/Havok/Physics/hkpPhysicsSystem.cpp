/*
 * Builds, owns, copies and places groups of physics objects. Members enter a system through add
 * methods that take a reference, and the system gives those references back on removal or
 * destruction. Cloning runs in dependency order: bodies and phantoms are copied first, then
 * constraints and actions are copied and pointed at the new objects by matching list positions.
 * The world methods walk a system's lists to insert or take out its members, using each member's
 * current world or owner to decide whether to act.
 */
#include "Platform/Havok/Physics/hkpPhysicsSystem.h"

#include "Platform/Havok/Common/hkError.h"
#include "Platform/Havok/Common/hkString.h"
#include "Platform/Havok/Physics/Internal/hkpBackend.h"
#include "Platform/Havok/Physics/hkpShapePhantom.h"
#include "Platform/Havok/Physics/hkpWorld.h"

namespace
{
// Null is stored as an entry without a reference, which is how addAction keeps a missing action;
// the other callers filter null out first.
template <typename T> void AddHeld(hkArray<T*>& list, T* item)
{
    if (item)
        item->addReference();
    list.pushBack(item);
}

template <typename T> void RemoveHeld(hkArray<T*>& list, int index)
{
    // With three members the valid indices are 0 to 2; index 3 only warns and leaves the list as
    // it was.
    if (index < 0 || index >= list.getSize())
    {
        HK_WARN(0x3B1E0120, "physics system: no member at %d", index);
        return;
    }
    // The pointer is saved and the entry taken out before the release, because dropping the last
    // reference destroys the object and the list must not still point at it.
    T* item = list[index];
    list.removeAtAndCopy(index);
    if (item)
        item->removeReference();
}

// Null entries are skipped, since action and phantom lists may contain them.
template <typename T> void ReleaseAll(hkArray<T*>& list)
{
    for (T* item : list)
        if (item)
            item->removeReference();
    list.clear();
}

void CopyWorldObject(const hkpWorldObject& from, hkpWorldObject& to)
{
    to.setName(from.getName());
    to.setCollisionFilterInfo(from.getCollisionFilterInfo());
    for (int i = 0; i < from.getNumProperties(); ++i)
    {
        // Properties are listed by position but read by key, so the key is fetched first and then
        // used for the value.
        hkUint32 key = from.getPropertyKeyAt(i);
        to.addProperty(key, from.getProperty(key));
    }
}

// The copy at the original's position in `originals`, or the original when it is not there (the world).
template <typename T> T* Mapped(T* original, const hkArray<T*>& originals, const hkArray<T*>& copies)
{
    // With originals {A, B} and copies {A2, B2}, B is found at 1 and gives B2, while an unlisted
    // body gives -1 and comes back unchanged. Both arrays must therefore stay the same length and
    // order. A null copy at a found position is returned as null.
    int index = original ? originals.indexOf(original) : -1;
    return index >= 0 ? copies[index] : original;
}
} // namespace

void hkpRigidBody::getCinfo(hkpRigidBodyCinfo& info) const
{
    // Starting from a default cinfo clears whatever the caller had in it, so fields not assigned
    // below hold their defaults.
    info = hkpRigidBodyCinfo();
    info.m_shape = getShape();
    info.m_collisionFilterInfo = getCollisionFilterInfo();
    info.m_motionType = m_motionType;
    info.m_qualityType = m_requestedQuality;
    info.m_position = getPosition();
    info.m_rotation = getRotation();
    info.m_linearVelocity = getLinearVelocity();
    info.m_angularVelocity = getAngularVelocity();
    info.m_inertiaTensor.setDiagonal(m_inertia(0), m_inertia(1), m_inertia(2));
    info.m_centerOfMass = m_centerOfMass;
    info.m_mass = m_mass;
    info.m_linearDamping = m_linearDamping;
    info.m_angularDamping = m_angularDamping;
    info.m_gravityFactor = m_gravityFactor;
    info.m_friction = getFriction();
    info.m_restitution = getRestitution();
    info.m_maxLinearVelocity = m_maxLinearVelocity;
    info.m_maxAngularVelocity = m_maxAngularVelocity;
    info.m_allowedPenetrationDepth = m_allowedPenetrationDepth;
    info.m_processContactCallbackDelay = m_processContactCallbackDelay;
}

// Goes through getCinfo and the constructor, then copies what the cinfo lacks, such as name and
// properties. The caller owns the new body's first reference.
hkpRigidBody* hkpRigidBody::clone() const
{
    hkpRigidBodyCinfo info;
    getCinfo(info);
    hkpRigidBody* body = new hkpRigidBody(info);
    CopyWorldObject(*this, *body);
    if (!isActive())
        body->requestDeactivation();
    return body;
}

hkpPhantom* hkpPhantom::clone() const
{
    hkpPhantom* copy = nullptr;
    // The concrete type picks the constructor; the copy receives the same shape pointer, so the
    // shape itself is not duplicated here.
    if (dynamic_cast<const hkpCachingShapePhantom*>(this))
        copy = new hkpCachingShapePhantom(getShape(), getTransform(), getCollisionFilterInfo());
    else if (dynamic_cast<const hkpSimpleShapePhantom*>(this))
        copy = new hkpSimpleShapePhantom(getShape(), getTransform(), getCollisionFilterInfo());
    // Other kinds yield null, which callers must expect; hkpPhysicsSystem::clone stores it as a
    // gap.
    if (!copy)
    {
        HK_ERROR(0x3B1E0121, "clone: this kind of phantom cannot be copied");
        return nullptr;
    }
    CopyWorldObject(*this, *copy);
    return copy;
}

// The type name is duplicated, so the caller's string need not outlive the action; the destructor
// frees the duplicate.
hkpAction::hkpAction(const char* typeName) : m_typeName(hkStringDup(typeName ? typeName : "")) {}

hkpAction::~hkpAction()
{
    hkStringFree(m_typeName);
    ReleaseAll(m_entities);
    ReleaseAll(m_phantoms);
}

void hkpAction::addEntity(hkpEntity* entity)
{
    if (entity)
        AddHeld(m_entities, entity);
}

void hkpAction::addPhantom(hkpPhantom* phantom)
{
    if (phantom)
        AddHeld(m_phantoms, phantom);
}

// The new action refers to exactly the objects passed in, in that order, not to this action's own;
// null ones are dropped by addEntity and addPhantom.
hkpAction* hkpAction::clone(const hkArray<hkpEntity*>& newEntities, const hkArray<hkpPhantom*>& newPhantoms) const
{
    hkpAction* copy = new hkpAction(m_typeName);
    copy->m_userData = m_userData;
    for (hkpEntity* entity : newEntities)
        copy->addEntity(entity);
    for (hkpPhantom* phantom : newPhantoms)
        copy->addPhantom(phantom);
    return copy;
}

// Actions and constraints are released before the phantoms and bodies they refer to.
hkpPhysicsSystem::~hkpPhysicsSystem()
{
    hkStringFree(m_name);
    ReleaseAll(m_actions);
    ReleaseAll(m_constraints);
    ReleaseAll(m_phantoms);
    ReleaseAll(m_rigidBodies);
}

void hkpPhysicsSystem::setName(const char* name)
{
    hkStringFree(m_name);
    m_name = hkStringDup(name);
}

void hkpPhysicsSystem::addRigidBody(hkpRigidBody* body)
{
    // Null is refused here, so loops over the bodies can use each pointer without a check.
    if (body)
        AddHeld(m_rigidBodies, body);
}

void hkpPhysicsSystem::removeRigidBody(int index)
{
    RemoveHeld(m_rigidBodies, index);
}

void hkpPhysicsSystem::addPhantom(hkpPhantom* phantom)
{
    if (phantom)
        AddHeld(m_phantoms, phantom);
}

void hkpPhysicsSystem::removePhantom(int index)
{
    RemoveHeld(m_phantoms, index);
}

void hkpPhysicsSystem::addConstraint(hkpConstraintInstance* constraint)
{
    if (constraint)
        AddHeld(m_constraints, constraint);
}

void hkpPhysicsSystem::removeConstraint(int index)
{
    RemoveHeld(m_constraints, index);
}

void hkpPhysicsSystem::addAction(hkpAction* action)
{
    AddHeld(m_actions, action);
}

void hkpPhysicsSystem::removeAction(int index)
{
    RemoveHeld(m_actions, index);
}

hkpPhysicsSystem* hkpPhysicsSystem::clone() const
{
    hkpPhysicsSystem* copy = new hkpPhysicsSystem();
    copy->setName(m_name);
    copy->m_userData = m_userData;
    // These two lists run in parallel, one entry per body, and serve as the lookup for Mapped.
    // They hold no references and live only during this call.
    hkArray<hkpEntity*> originals, bodies;
    for (hkpRigidBody* body : m_rigidBodies)
    {
        hkpRigidBody* clone = body->clone();
        copy->addRigidBody(clone);
        // The clone starts with one reference and addRigidBody makes it two; dropping the first
        // leaves the system as its sole holder.
        clone->removeReference();
        originals.pushBack(body);
        bodies.pushBack(clone);
    }
    for (hkpPhantom* phantom : m_phantoms)
    {
        hkpPhantom* clone = phantom->clone();
        // Pushed directly because addPhantom would skip null and shift later positions: if the
        // second of three fails, the third must still sit at index 2 for Mapped. The clone's first
        // reference passes to the list, so none is released here.
        copy->m_phantoms.pushBack(clone); // a phantom that cannot be copied stays missing
    }
    for (hkpConstraintInstance* constraint : m_constraints)
    {
        // Needs the finished body lists. Each end is mapped separately, so a constraint between a
        // member and an outside body joins the copy to that same outside body.
        hkpConstraintInstance* clone = constraint->clone(Mapped(constraint->getEntityA(), originals, bodies),
                                                         Mapped(constraint->getEntityB(), originals, bodies),
                                                         hkpConstraintInstance::CLONE_INSTANCES_ONLY);
        copy->addConstraint(clone);
        clone->removeReference();
    }
    for (hkpAction* action : m_actions)
    {
        if (!action)
        {
            copy->addAction(nullptr);
            continue;
        }
        hkArray<hkpEntity*> entities;
        hkArray<hkpPhantom*> phantoms;
        action->getEntities(entities);
        action->getPhantoms(phantoms);
        // Iterating by reference overwrites the local array in place; the original action's lists
        // are untouched.
        for (hkpEntity*& entity : entities)
            entity = Mapped(entity, originals, bodies);
        // A phantom whose copy is missing maps to null, which hkpAction::clone leaves out of the
        // new action.
        for (hkpPhantom*& phantom : phantoms)
            phantom = Mapped(phantom, m_phantoms, copy->m_phantoms);
        hkpAction* clone = action->clone(entities, phantoms);
        copy->addAction(clone);
        clone->removeReference();
    }
    return copy;
}

hkpPhysicsData::~hkpPhysicsData()
{
    ReleaseAll(m_systems);
}

void hkpPhysicsData::addPhysicsSystem(hkpPhysicsSystem* system)
{
    if (system)
        AddHeld(m_systems, system);
}

// A null name matches nothing, and unnamed systems are passed over. The result carries no added
// reference, so a caller that keeps it must take its own.
hkpPhysicsSystem* hkpPhysicsData::findPhysicsSystemByName(const char* name) const
{
    for (hkpPhysicsSystem* system : m_systems)
        if (name && system->getName() && std::strcmp(system->getName(), name) == 0)
            return system;
    return nullptr;
}

void hkpWorld::addPhysicsSystem(const hkpPhysicsSystem* system)
{
    if (!system || !checkChange("addPhysicsSystem"))
        return;
    // Bodies go in before the constraints that join them. Those already in a world, this one or
    // another, are skipped, so a repeated call does not insert them twice.
    for (hkpRigidBody* body : system->getRigidBodies())
        if (!body->getWorld())
            addEntity(body);
    for (hkpPhantom* phantom : system->getPhantoms())
        if (phantom && !phantom->getWorld())
            addPhantom(phantom);
    for (hkpConstraintInstance* constraint : system->getConstraints())
        if (!constraint->getOwner())
            addConstraint(constraint);
}

void hkpWorld::removePhysicsSystem(const hkpPhysicsSystem* system)
{
    if (!system || !checkChange("removePhysicsSystem"))
        return;
    // Constraints leave first, while their bodies are still in the world, the reverse of adding.
    for (hkpConstraintInstance* constraint : system->getConstraints())
        if (constraint->getOwner() == this)
            removeConstraint(constraint);
    // Members that sit in another world are left there. The system keeps its own references, so
    // removed bodies stay alive and can be added again.
    for (hkpRigidBody* body : system->getRigidBodies())
        if (body->getWorld() == this)
            removeEntity(body);
    for (hkpPhantom* phantom : system->getPhantoms())
        if (phantom && phantom->getWorld() == this)
            removePhantom(phantom);
}
