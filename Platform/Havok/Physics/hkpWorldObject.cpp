/*
 * Gives bodies and phantoms their shared identity, name and keyed properties. The constructor
 * takes a reference to the shape and the destructor gives it back. Properties sit in a small array
 * searched linearly, and values carry no type tag, so a reader must use the getter that matches
 * the setter.
 */
#include "Platform/Havok/Physics/hkpWorldObject.h"

#include "Platform/Havok/Physics/Internal/hkpBackend.h"

#include <atomic>
#include <cstring>

namespace
{
// Atomic, so objects created on different threads still get distinct numbers; the first gets 1.
std::atomic<hkUint32> s_NextUid(1);
}

void hkpPropertyValue::setReal(hkReal r)
{
    hkUint32 bits;
    std::memcpy(&bits, &r, sizeof(bits));
    // Only the low 32 bits are filled: 1.0f is stored as 0x3F800000, and getReal reads that half
    // back.
    m_data = bits;
}

hkReal hkpPropertyValue::getReal() const
{
    hkUint32 bits = static_cast<hkUint32>(m_data);
    hkReal r;
    std::memcpy(&r, &bits, sizeof(r));
    return r;
}

hkpWorldObject::hkpWorldObject(const hkpShape* shape, hkBool isEntity) : m_uid(s_NextUid++), m_isEntity(isEntity)
{
    m_collidable.m_shape = shape;
    m_collidable.m_owner = this;
    m_collidable.m_broadPhaseType = isEntity ? BROAD_PHASE_ENTITY : BROAD_PHASE_PHANTOM;
    if (shape)
        shape->addReference();
}

hkpWorldObject::~hkpWorldObject()
{
    // Goes first, while the shape is still referenced.
    hkpBtDelete(hkpWorldObjectBackend::get(this));
    setName(nullptr);
    if (m_collidable.m_shape)
        m_collidable.m_shape->removeReference();
}

void hkpWorldObject::setName(const char* name)
{
    // The free needs the allocated size, terminator included: "box" gives 4.
    if (m_name)
        hkMemFree(m_name, static_cast<int>(std::strlen(m_name)) + 1, HK_MEMORY_CLASS_STRING);
    m_name = nullptr;
    if (name)
    {
        int size = static_cast<int>(std::strlen(name)) + 1;
        m_name = static_cast<char*>(hkMemAlloc(size, HK_MEMORY_CLASS_STRING));
        std::memcpy(m_name, name, static_cast<std::size_t>(size));
    }
}

void hkpWorldObject::addProperty(hkUint32 key, hkpPropertyValue value)
{
    for (Property& p : m_properties)
        if (p.m_key == key)
        {
            // Overwriting in place keeps keys unique, so removeProperty can stop at its first
            // match.
            p.m_value = value;
            return;
        }
    m_properties.pushBack(Property{key, value});
}

void hkpWorldObject::removeProperty(hkUint32 key)
{
    for (int i = 0; i < m_properties.getSize(); ++i)
        if (m_properties[i].m_key == key)
        {
            m_properties.removeAtAndCopy(i);
            return;
        }
}

hkBool hkpWorldObject::hasProperty(hkUint32 key) const
{
    for (const Property& p : m_properties)
        if (p.m_key == key)
            return true;
    return false;
}

hkpPropertyValue hkpWorldObject::getProperty(hkUint32 key) const
{
    for (const Property& p : m_properties)
        if (p.m_key == key)
            return p.m_value;
    // Looks the same as a stored integer 0; hasProperty tells them apart.
    return hkpPropertyValue();
}
