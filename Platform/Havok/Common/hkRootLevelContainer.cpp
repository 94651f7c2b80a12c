/*
 * Keeps named objects in the order added and searches them linearly. Each entry owns a copy of its
 * name and one reference to its object, both released by the destructor, while the class name is
 * only pointed to.
 */
#include "Platform/Havok/Common/hkRootLevelContainer.h"

#include "Platform/Havok/Common/hkString.h"

hkRootLevelContainer::~hkRootLevelContainer()
{
    for (NamedVariant& variant : m_namedVariants)
    {
        hkStringFree(const_cast<char*>(variant.m_name));
        if (variant.m_object)
            variant.m_object->removeReference();
    }
}

void hkRootLevelContainer::addNamedVariant(const char* name, const char* className, hkReferencedObject* object)
{
    char* copy = hkStringDup(name ? name : "");
    if (object)
        object->addReference();
    m_namedVariants.pushBack(NamedVariant{copy, className, object});
}

void* hkRootLevelContainer::findObjectByType(const char* typeName, const void* prevObject) const
{
    if (!typeName)
        return nullptr;
    int i = 0;
    if (prevObject)
    {
        while (i < m_namedVariants.getSize() && m_namedVariants[i].m_object != prevObject)
            ++i;
        // With entries of classes A, B, A and the first object as prevObject, i becomes 1 and the
        // search returns the third. An unknown prevObject leaves i past the size, so the result is
        // null.
        ++i; // past the previous object (past the end when it is not here)
    }
    for (; i < m_namedVariants.getSize(); ++i)
        if (std::strcmp(m_namedVariants[i].m_className, typeName) == 0)
            return m_namedVariants[i].m_object;
    return nullptr;
}

void* hkRootLevelContainer::findObjectByName(const char* name) const
{
    for (const NamedVariant& variant : m_namedVariants)
        if (name && std::strcmp(variant.m_name, name) == 0)
            return variant.m_object;
    return nullptr;
}
