#pragma once
// The engine's configuration store: a process-wide table of typed values by key path and value name.
// Code declares the values it reads as typed accessors with defaults (RegistryValue.h); registry
// files ("%s.registry", binary XML object data) then overwrite them. Nothing writes registry files.
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Foundation/ContainerHashTable.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/ContainerPool.h"
#include "Tools/Engine/Foundation/Lock.h"
#include "Tools/Engine/Foundation/StringPool.h"

#include <cstring>

class IInputStream;
class IXMLReader;

/// The table key: two texts, not owned, equal when both are (case-sensitive).
struct RegistryPath
{
    RegistryPath() = default;
    RegistryPath(const char* pKeyName, const char* pValueName) : m_pKeyName(pKeyName), m_pValueName(pValueName) {}

    const char* m_pKeyName;
    const char* m_pValueName;
};

/// Hashed by the key path only, so the values of one key share a chain.
template <> struct StandardHash<RegistryPath>
{
    static unsigned int Hash(const RegistryPath& path) { return HashPolicy::HashString<false>(path.m_pKeyName); }
    static int Compare(const RegistryPath& a, const RegistryPath& b)
    {
        return std::strcmp(a.m_pKeyName, b.m_pKeyName) == 0 && std::strcmp(a.m_pValueName, b.m_pValueName) == 0;
    }
};

class Registry
{
public:
    enum
    {
        PATH_SIZE = 256,
        FILE_NAME_SIZE = 260,
    };

    /// Made on first use (usually by a typed static before main) and never destroyed.
    static Registry* Instance();

    /// Loads the disc file "<name>.registry"; an extension on the name is dropped. Names that would
    /// leave the disc root ("..", absolute paths) and missing files assert and load nothing.
    bool Load(const char* pName);
    /// Loads a whole registry document from the stream. A damaged document loads nothing.
    bool Load(IInputStream* pStream);

    /// The handle of the path, made when absent, with one added reference.
    RegistryHandle* AllocHandle(const char* pKeyName, const char* pValueName);
    void ReferenceHandle(RegistryHandle* pHandle);
    /// Drops one reference; the last one removes and destroys the handle.
    void FreeHandle(RegistryHandle* pHandle);
    /// The existing handle or null; adds no reference. Leading backslashes of the key are skipped.
    RegistryHandle* GetHandle(const char* pKeyName, const char* pValueName, bool assertOnFailure);
    /// "key\...\value", split at its last backslash.
    RegistryHandle* GetHandle(const char* pFullPath, bool assertOnFailure);
    /// Appends (without references) every handle whose key path begins with the prefix.
    void GetHandles(ContainerList<RegistryHandle*>* pList, const char* pPrefix);
    void ClearModified();

    /// The tools link's dump: Lock, EnumReset, EnumNext until null, Unlock.
    void Lock() { m_Lock.Acquire(); }
    void Unlock() { m_Lock.Release(); }
    void EnumReset();
    RegistryHandle* EnumNext();
    int GetNumRegistryHandles();

    StringRef* AllocString(const char* pString);
    void FreeString(StringRef* pString);

private:
    Registry();
    ~Registry() = delete;

    /// Loads the "Keys" list of the reader's current element; the caller holds the lock.
    void LoadKeys(IXMLReader* pReader, const char* pParentPath);
    void LoadValues(IXMLReader* pReader, const char* pKeyPath);

    ContainerHashTable<RegistryPath, RegistryHandle*, StandardHash<RegistryPath>> m_RegistryHandles;
    ContainerList<RegistryHandle*> m_ModifiedHandle;
    ::Lock m_Lock;
    StringPool m_Pool_Strings;
    ContainerPool<RegistryHandle> m_Pool_RegistryHandle;
};
