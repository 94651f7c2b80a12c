#pragma once
// The base of everything that lives in a world: bodies and phantoms.
#include "Platform/Havok/Common/hkArray.h"
#include "Platform/Havok/Common/hkReferencedObject.h"
#include "Platform/Havok/Physics/hkpCollidable.h"

class hkpWorld;
struct hkpWorldObjectBackend;

/// A property value: an integer, a real or a pointer.
struct hkpPropertyValue
{
    hkUint64 m_data = 0;

    hkpPropertyValue() = default;
    hkpPropertyValue(int i) { setInt(i); }
    hkpPropertyValue(hkReal r) { setReal(r); }
    hkpPropertyValue(void* p) { setPtr(p); }
    void setInt(int i) { m_data = static_cast<hkUint64>(static_cast<hkInt64>(i)); }
    int getInt() const { return static_cast<int>(static_cast<hkInt64>(m_data)); }
    void setReal(hkReal r);
    hkReal getReal() const;
    void setPtr(void* p) { m_data = reinterpret_cast<hkUlong>(p); }
    void* getPtr() const { return reinterpret_cast<void*>(static_cast<hkUlong>(m_data)); }
};

class hkpWorldObject : public hkReferencedObject
{
public:
    /// What a collidable's `getType` tells.
    enum BroadPhaseType
    {
        BROAD_PHASE_INVALID = 0,
        BROAD_PHASE_ENTITY = 1,
        BROAD_PHASE_PHANTOM = 2,
        BROAD_PHASE_BORDER = 3
    };

    ~hkpWorldObject() override;

    hkpWorld* getWorld() const { return m_world; }
    const hkpCollidable* getCollidable() const { return &m_collidable; }
    hkpCollidable* getCollidableRw() { return &m_collidable; }
    const hkpShape* getShape() const { return m_collidable.getShape(); }
    hkUint32 getCollisionFilterInfo() const { return m_collidable.getCollisionFilterInfo(); }
    /// Takes effect for world pairs from the next step, and for queries at once.
    void setCollisionFilterInfo(hkUint32 info) { m_collidable.m_collisionFilterInfo = info; }

    /// True for bodies (entities), false for phantoms.
    hkBool isEntity() const { return m_isEntity; }

    /// Creation order of all world objects of the process: every order the kit hands out follows it.
    hkUint32 getUid() const { return m_uid; }

    /// The name is copied.
    void setName(const char* name);
    const char* getName() const { return m_name; }

    /// Properties keyed by number; adding a present key replaces its value.
    void addProperty(hkUint32 key, hkpPropertyValue value);
    void editProperty(hkUint32 key, hkpPropertyValue value) { addProperty(key, value); }
    void removeProperty(hkUint32 key);
    hkBool hasProperty(hkUint32 key) const;
    /// A zero value when the key is absent.
    hkpPropertyValue getProperty(hkUint32 key) const;
    /// The keys in the order first added (copies and packs walk them).
    int getNumProperties() const { return m_properties.getSize(); }
    hkUint32 getPropertyKeyAt(int index) const { return m_properties[index].m_key; }

protected:
    hkpWorldObject(const hkpShape* shape, hkBool isEntity);

    hkpCollidable m_collidable;

private:
    friend class hkpWorld;
    friend struct hkpWorldObjectBackend;
    struct Property
    {
        hkUint32 m_key;
        hkpPropertyValue m_value;
    };

    hkpWorld* m_world = nullptr;
    hkUint32 m_uid;
    hkBool m_isEntity;
    char* m_name = nullptr;
    hkArray<Property> m_properties;
    void* m_backend = nullptr; // the collision library's object, owned
};
