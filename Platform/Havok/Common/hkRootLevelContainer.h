#pragma once
// The root of a loaded kit pack: its objects in order, each with a name and a class.
#include "Platform/Havok/Common/hkArray.h"
#include "Platform/Havok/Common/hkReferencedObject.h"

/// A class of object a pack may hold; objects are found by its name.
struct hkClass
{
    const char* m_name;
    const char* getName() const { return m_name; }
};

class hkRootLevelContainer : public hkReferencedObject
{
public:
    struct NamedVariant
    {
        const char* m_name;           // owned by the container
        const char* m_className;      // the class's own text
        hkReferencedObject* m_object; // one reference held
    };

    hkRootLevelContainer() = default;
    ~hkRootLevelContainer() override;

    /// The first object of class `typeName` after `prevObject` (from the start when null), or null.
    void* findObjectByType(const char* typeName, const void* prevObject = nullptr) const;
    /// The first object named `name`, or null.
    void* findObjectByName(const char* name) const;

    int getNumNamedVariants() const { return m_namedVariants.getSize(); }
    const NamedVariant& getNamedVariant(int i) const { return m_namedVariants[i]; }
    /// Takes a reference to the object; the class text must outlive the container.
    void addNamedVariant(const char* name, const char* className, hkReferencedObject* object);

private:
    hkArray<NamedVariant> m_namedVariants;
};
