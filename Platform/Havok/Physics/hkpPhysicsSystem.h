#pragma once
// Physics systems (bodies, phantoms, constraints and actions that belong together, in order) and
// the physics data of a kit pack that holds them.
#include "Platform/Havok/Common/hkRootLevelContainer.h"
#include "Platform/Havok/Physics/hkpAction.h"
#include "Platform/Havok/Physics/hkpConstraint.h"

class hkpPhysicsSystem : public hkReferencedObject
{
public:
    hkpPhysicsSystem() = default;
    ~hkpPhysicsSystem() override;

    /// The name is copied (null clears it).
    void setName(const char* name);
    const char* getName() const { return m_name; }
    hkUlong getUserData() const { return m_userData; }
    void setUserData(hkUlong data) { m_userData = data; }

    /// The system holds a reference to each member; removing keeps the order of the rest.
    void addRigidBody(hkpRigidBody* body);
    void removeRigidBody(int index);
    void addPhantom(hkpPhantom* phantom);
    void removePhantom(int index);
    void addConstraint(hkpConstraintInstance* constraint);
    void removeConstraint(int index);
    /// A null action is kept as a missing one.
    void addAction(hkpAction* action);
    void removeAction(int index);

    const hkArray<hkpRigidBody*>& getRigidBodies() const { return m_rigidBodies; }
    const hkArray<hkpPhantom*>& getPhantoms() const { return m_phantoms; }
    const hkArray<hkpConstraintInstance*>& getConstraints() const { return m_constraints; }
    const hkArray<hkpAction*>& getActions() const { return m_actions; }

    /// A new system with this one's name and user data, clones of its bodies and phantoms in order,
    /// its constraints cloned onto the copies at the same positions (a body not in the system, such
    /// as the world, stays as it is) and its actions likewise (missing ones stay missing).
    hkpPhysicsSystem* clone() const;

private:
    char* m_name = nullptr;
    hkUlong m_userData = 0;
    hkArray<hkpRigidBody*> m_rigidBodies;
    hkArray<hkpPhantom*> m_phantoms;
    hkArray<hkpConstraintInstance*> m_constraints;
    hkArray<hkpAction*> m_actions;
};

/// The physics content of a pack: its systems in order.
class hkpPhysicsData : public hkReferencedObject
{
public:
    hkpPhysicsData() = default;
    ~hkpPhysicsData() override;

    /// Holds a reference.
    void addPhysicsSystem(hkpPhysicsSystem* system);
    const hkArray<hkpPhysicsSystem*>& getPhysicsSystems() const { return m_systems; }
    /// The first system of that name, or null.
    hkpPhysicsSystem* findPhysicsSystemByName(const char* name) const;

    /// Makes packs able to hold "hkpPhysicsData" (done at start-up; calling again does no harm).
    static void registerPackClass();

private:
    hkArray<hkpPhysicsSystem*> m_systems;
};

/// The class by which a pack's physics data is found (`findObjectByType`).
extern const hkClass hkpPhysicsDataClass;
