#pragma once
// Reference counting for kit objects. A new object holds one reference for its creator; the last
// `removeReference` deletes it. Kit objects are allocated from the memory object.
#include "Platform/Havok/Common/hkMemory.h"

class hkReferencedObject
{
public:
    hkReferencedObject();
    hkReferencedObject(const hkReferencedObject&) = delete;
    hkReferencedObject& operator=(const hkReferencedObject&) = delete;
    virtual ~hkReferencedObject();

    void addReference() const;
    void removeReference() const;
    int getReferenceCount() const { return m_referenceCount.load(); }

    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);
    static void* operator new(std::size_t, void* p) { return p; }
    static void operator delete(void*, void*) {}

private:
    mutable std::atomic<int> m_referenceCount;
};
