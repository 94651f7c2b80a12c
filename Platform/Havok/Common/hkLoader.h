#pragma once
// Loads kit packs. Each class of object a pack may hold registers a reader (and, for writing, a
// writer) by its class name; the physics kit registers "hkpPhysicsData", the animation kit its own.
#include "Platform/Havok/Common/hkPackNode.h"
#include "Platform/Havok/Common/hkRootLevelContainer.h"
#include "Platform/Havok/Common/hkStreamReader.h"

/// Reading one "Object" element: the object with one reference for the caller, or null after a kit
/// error naming what was refused.
typedef hkReferencedObject* (*hkPackObjectReader)(const hkPackNode& object);
/// Writing one object's content into its "Object" element (class and name are set already).
typedef hkBool (*hkPackObjectWriter)(const hkReferencedObject* object, hkPackNode& element);

class hkPackClassRegistry
{
public:
    /// `className` must outlive the program (a literal). Registering a class again replaces it.
    static void registerClass(const char* className, hkPackObjectReader reader, hkPackObjectWriter writer);
    /// The class's own text, or null when the class is unknown.
    static const char* findClassName(const char* className);
    static hkPackObjectReader findReader(const char* className);
    static hkPackObjectWriter findWriter(const char* className);
};

/// Owns everything it loaded: releasing the loader frees it all. Loading again gives a new root
/// while the earlier ones live on until the release.
class hkLoader : public hkReferencedObject
{
public:
    hkLoader() = default;
    ~hkLoader() override;

    /// Reads `reader` to the end and loads the pack through the installed codec. Null after a kit
    /// error when there is no codec or the pack is refused (nothing of it is kept then).
    hkRootLevelContainer* load(hkStreamReader* reader);
    /// The same from bytes in memory.
    hkRootLevelContainer* loadFromBytes(const void* bytes, int numBytes);

    int getNumLoaded() const { return m_roots.getSize(); }

private:
    hkArray<hkRootLevelContainer*> m_roots;
};

/// Kit objects into a pack: add the root's objects in order, then write.
class hkPackWriter
{
public:
    static const int VERSION = 1;

    /// False (kit error) when the class has no writer.
    hkBool addObject(const char* name, const char* className, const hkReferencedObject* object);
    const hkPackNode& getTree() const { return m_root; }
    /// The pack's bytes through the installed codec; false after a kit error.
    hkBool write(std::vector<char>& bytesOut, hkBool compressed = false) const;

    hkPackWriter();

private:
    hkPackNode m_root;
};

/// Kit error ids of the pack layer.
enum
{
    HK_PACK_ERROR = 0x3B1E0100
};
