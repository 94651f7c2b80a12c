#pragma once
// Actions of a physics system: records of a kind named by text and the bodies and phantoms it
// names. The kit keeps them with their system, copies them with it and writes them to packs; they
// do nothing in a world.
#include "Platform/Havok/Physics/hkpPhantom.h"
#include "Platform/Havok/Physics/hkpRigidBody.h"

class hkpAction : public hkReferencedObject
{
public:
    /// The type name is copied.
    explicit hkpAction(const char* typeName);
    ~hkpAction() override;

    const char* getTypeName() const { return m_typeName; }
    hkUlong getUserData() const { return m_userData; }
    void setUserData(hkUlong data) { m_userData = data; }

    /// The action holds a reference to each.
    void addEntity(hkpEntity* entity);
    void addPhantom(hkpPhantom* phantom);
    void getEntities(hkArray<hkpEntity*>& entitiesOut) const { entitiesOut = m_entities; }
    void getPhantoms(hkArray<hkpPhantom*>& phantomsOut) const { phantomsOut = m_phantoms; }

    /// The same record over other bodies and phantoms (in the same order).
    hkpAction* clone(const hkArray<hkpEntity*>& newEntities, const hkArray<hkpPhantom*>& newPhantoms) const;

private:
    char* m_typeName;
    hkUlong m_userData = 0;
    hkArray<hkpEntity*> m_entities;
    hkArray<hkpPhantom*> m_phantoms;
};
