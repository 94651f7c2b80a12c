/*
 * Counts references per object and live objects overall, and takes object storage from hkMemAlloc.
 */
#include "Platform/Havok/Common/hkReferencedObject.h"

#include "Platform/Havok/Common/hkTestControl.h"

namespace
{
std::atomic<int> s_LiveObjects(0);
}

hkReferencedObject::hkReferencedObject() : m_referenceCount(1)
{
    ++s_LiveObjects;
}

hkReferencedObject::~hkReferencedObject()
{
    --s_LiveObjects;
}

void hkReferencedObject::addReference() const
{
    ++m_referenceCount;
}

void hkReferencedObject::removeReference() const
{
    if (--m_referenceCount == 0)
        delete this;
}

void* hkReferencedObject::operator new(std::size_t size)
{
    return hkMemAlloc(static_cast<int>(size), HK_MEMORY_CLASS_BASE);
}

void hkReferencedObject::operator delete(void* p, std::size_t size)
{
    // The virtual destructor makes size that of the most derived class, matching the size given to
    // operator new even when deleted through a base pointer.
    hkMemFree(p, static_cast<int>(size), HK_MEMORY_CLASS_BASE);
}

int hkTestControl::getLiveObjectCount()
{
    return s_LiveObjects.load();
}
