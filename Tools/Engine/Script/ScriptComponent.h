#pragma once
// The abstract base of visual-script components and their shared statics: the pool of every text a
// graph holds, the string table of the blob being read, and the watch list of entities whose
// scripts print an execution trace.
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Core/ResourceID.h"

class StringRef;

namespace Script
{
class Element;
struct Link;
} // namespace Script

class ScriptComponent : public Component
{
public:
    /// The pool (2048 entries, growing by 256) and the watch list, in the current heap. Main
    /// thread, once at start-up.
    static void InitSystem();
    /// The pool must be empty by then.
    static void UninitSystem();
    static bool IsSystemInitialized();

    // The pool is shared by the loader threads of several databases and the main thread: locked.
    /// Interns the text with one more reference.
    static StringRef* AllocString(const char* pString);
    /// The string of that id in the table of the blob this thread is reading, with one more
    /// reference; null for id 0 or an id the table lacks (which asserts).
    static StringRef* AllocString(unsigned int id);
    /// Null does nothing.
    static void FreeString(StringRef* pString);
    /// The text, "" for null.
    static const char* GetText(const StringRef* pString);

    /// The string table of one blob, installed for the calling thread while its component loads:
    /// ids are valid within one blob only, and two loader threads each read their own.
    class StringTableScope
    {
    public:
        StringTableScope(StringRef** ppStrings, int count);
        /// Frees every reference the table holds.
        ~StringTableScope();
        StringTableScope(const StringTableScope&) = delete;
        StringTableScope& operator=(const StringTableScope&) = delete;

    private:
        StringRef** m_ppStrings;
        int m_Count;
        StringTableScope* m_pPrevious;
    };

    // The watch list (main thread).
    static void AddDisplayExecution(const ResourceID& id);
    static void ClearDisplayExecution();
    static bool IsWatching(const ResourceID& id);

    virtual int GetNumElements() const = 0;
    virtual Script::Element** GetElements() const = 0;
    /// The first element in blob order with that id, or null.
    virtual Script::Element* GetElement(unsigned int id) const = 0;
    virtual int GetNumLinks() const = 0;
    virtual const Script::Link* GetLinks() const = 0;

    /// The owning entity's id, the empty id without one.
    ResourceID GetOwnerID() const;
    /// The owning entity's name, "" without one.
    const char* GetOwnerName() const;
};
