/*
 * Keeps one loaded pack per asset name and counts its users. Acquire finds or loads the entry and
 * adds a share, Release takes one back and tears the entry down at zero, and Find and GetSize only
 * look. The table has no capacity until Acquire first needs it, so the other functions test the
 * capacity before any lookup.
 */
#include "Tools/Engine/Physics/HavokSharedPacks.h"

#include "Platform/Havok/Common/hkLoader.h"
#include "Platform/Havok/Common/hkStreamReader.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Physics/HavokInputStream.h"

#include <cstring>

namespace
{
/// The rest of the stream through the kit's buffered reader into `pLoader`; null when nothing loads.
hkRootLevelContainer* LoadPack(hkLoader* pLoader, IInputStream* pStream)
{
    // The input and the reader are locals, so nothing may hold on to them once load returns.
    HavokInputStream input(pStream);
    hkBufferedStreamReader reader(&input, 4096);
    return pLoader->load(&reader);
}
} // namespace

namespace HavokSharedPacks
{
HavokRootContainerTable& Get(HavokRootContainerTable& table, const char* pTag)
{
    if (table.GetCapacity() == 0)
    {
        AllocationScope scope("Engine", pTag);
        table.Init(256, 0, 1.0f);
    }
    return table;
}

HavokRootContainer* Acquire(HavokRootContainerTable& table, const char* pTag, const char* pName, bool reload,
                            IInputStream* pStream, bool enterFailed)
{
    HavokRootContainer* pContainer = nullptr;
    if (!Get(table, pTag).GetAsPointer(pName, &pContainer))
    {
        // Starts with no shares, because the increment at the end of the function adds the first
        // one for new and old entries alike.
        HavokRootContainer container = {0, nullptr, new hkLoader};
        container.pRootContainer = LoadPack(container.pHavokLoader, pStream);
        VQASSERT(HK_NULL != container.pRootContainer, "Could not load rig for %s", pName);
        if (!container.pRootContainer && !enterFailed)
        {
            // No entry will own the loader, so its only reference is dropped here.
            container.pHavokLoader->removeReference();
            return nullptr;
        }
        {
            // The entry owns its key: the asset's name goes with the asset.
            AllocationScope engine("Engine", pTag);
            const size_t length = std::strlen(pName);
            char* pKey = static_cast<char*>(VQmalloc(static_cast<unsigned long>(length + 1), __FILE__, __LINE__));
            std::memcpy(pKey, pName, length + 1);
            table.Add(pKey, container);
        }
        // The local container goes out of scope, so the count has to be raised on the table's own
        // entry.
        table.GetAsPointer(pName, &pContainer);
    }
    else if (reload)
    {
        // A pushed pack that does not load keeps the data the entry had, which the other assets of
        // the name still use.
        hkRootLevelContainer* pReloaded = LoadPack(pContainer->pHavokLoader, pStream);
        VQASSERT(HK_NULL != pReloaded, "Could not load rig for %s", pName);
        if (pReloaded)
            pContainer->pRootContainer = pReloaded;
    }
    if (pContainer)
        ++pContainer->refCount;
    return pContainer;
}

void Release(HavokRootContainerTable& table, const char* pName)
{
    HavokRootContainer* pContainer = nullptr;
    // The decrement comes last, so it runs only for an entry that was found. With two shares the
    // first call goes from 2 to 1 and returns, and the second reaches 0 and continues.
    if (table.GetCapacity() == 0 || !table.GetAsPointer(pName, &pContainer) || --pContainer->refCount > 0)
        return;
    const char* pKey = nullptr;
    HavokRootContainer container = {};
    // Remove hands back the stored key and value, since both still need freeing; pName belongs to
    // the caller and is not the key's memory.
    table.Remove(pName, &pKey, &container);
    container.pHavokLoader->removeReference();
    VQfree(const_cast<char*>(pKey));
}

const HavokRootContainer* Find(const HavokRootContainerTable& table, const char* pName)
{
    HavokRootContainer* pContainer = nullptr;
    if (table.GetCapacity() == 0 || !const_cast<HavokRootContainerTable&>(table).GetAsPointer(pName, &pContainer))
        return nullptr;
    return pContainer;
}

int GetSize(const HavokRootContainerTable& table)
{
    return table.GetCapacity() == 0 ? 0 : table.GetSize();
}
} // namespace HavokSharedPacks
