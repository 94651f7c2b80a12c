#pragma once
// Kit packs shared by the assets of one name: a table from asset name (without regard to case) to
// the loaded pack and the reference count of the assets using it. Physics and animation assets
// each keep one. The table has no lock: callers hold HavokWorldScopedWriteLock.
#include "Tools/Engine/Foundation/ContainerHashTable.h"

class hkLoader;
class hkRootLevelContainer;
class IInputStream;

/// One loaded pack shared by the assets of its name.
struct HavokRootContainer
{
    /// Loaded assets sharing it.
    int refCount;
    /// Null when the pack did not load.
    hkRootLevelContainer* pRootContainer;
    /// One reference: the loader owns the loaded data.
    hkLoader* pHavokLoader;
};

typedef ContainerHashTable<const char*, HavokRootContainer, NoCaseHash<const char*>> HavokRootContainerTable;

namespace HavokSharedPacks
{
/// The table, made on first use with room for 256 names in the heap "Engine" under `pTag`.
HavokRootContainerTable& Get(HavokRootContainerTable& table, const char* pTag);

/// One more share of `pName`'s entry. A name without one loads the pack from `pStream` (its entry
/// owns a copy of the name); a pack that does not load asserts "Could not load rig for %s" and is
/// entered without a root only when `enterFailed`. With `reload` (data pushed by the tools) an
/// existing entry takes the stream's pack in place, keeping its data when that does not load.
/// Null when nothing was entered (no share is taken).
HavokRootContainer* Acquire(HavokRootContainerTable& table, const char* pTag, const char* pName, bool reload,
                            IInputStream* pStream, bool enterFailed);

/// Gives back a share of `pName`; the last one frees the loaded pack and the entry. A name without
/// an entry changes nothing.
void Release(HavokRootContainerTable& table, const char* pName);

/// The entry of a name, or null.
const HavokRootContainer* Find(const HavokRootContainerTable& table, const char* pName);
/// Entries in the table.
int GetSize(const HavokRootContainerTable& table);
} // namespace HavokSharedPacks
