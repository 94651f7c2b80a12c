/*
 * Opens a packaged asset file, turns its binary XML index into tables of assets and packages, and
 * takes packages through loading, binding and unloading on the main thread. Load fills the tables
 * through ReadIndex before it starts the loader thread; LoadPackage hands that thread a package or
 * loads it in place. Finished packages come back through the thread's delivered list, from which
 * Process registers, chains and binds their assets, while unload requests wait in m_UnloadQueue
 * until a Process call finds nothing finished. The queues hold pointers into the package table, so
 * Unload drains them before it frees the tables.
 */
#include "Tools/Engine/Core/Database.h"

#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/BXMLFormat.h"
#include "Tools/Engine/Data/XMLReader.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Wii/WiiFileInputStream.h"

#include <climits>
#include <cstring>
#include <new>

namespace
{
// Reads one big-endian value at an absolute offset. *pRead accumulates over several calls: once
// one read fails, later calls skip reading and return 0 from the zeroed bytes, so the caller
// checks the flag once at the end.
unsigned int ReadU32At(FileInputStream* pFile, unsigned int offset, bool* pRead)
{
    unsigned char bytes[4] = {};
    pFile->Seek(ISeekableInputStream::SeekOrigin_Start, static_cast<int>(offset));
    *pRead = *pRead && pFile->Read(bytes, 4) == 4;
    return Endian::ReadBigU32(bytes);
}

// When the document's body is one compressed block: true, with the offset of the byte after it (the
// block follows the header and, from version 1003, the extension block).
bool FindCompressedBlockEnd(FileInputStream* pFile, unsigned long long* pEnd)
{
    unsigned char header[BXML_HEADER_SIZE];
    pFile->Seek(ISeekableInputStream::SeekOrigin_Start, 0);
    if (pFile->Read(header, BXML_HEADER_SIZE) != BXML_HEADER_SIZE)
        return false;
    if ((Endian::ReadBigS16(header + 6) & BXMLFLAG_COMPRESSED) == 0)
        return false;
    bool read = true;
    unsigned long long offset = BXML_HEADER_SIZE;
    // The extension block is a count, then, only when the count is above zero, a byte length and
    // that many bytes. A count of 0 moves the offset by 4; a count of 2 with length 40 moves it by
    // 4 + 4 + 40 = 48.
    if (Endian::ReadBigS16(header + 4) >= 1003)
    {
        const int extensions = static_cast<int>(ReadU32At(pFile, BXML_HEADER_SIZE, &read));
        offset += 4;
        if (extensions > 0)
            offset += 4 + ReadU32At(pFile, BXML_HEADER_SIZE + 4, &read);
    }
    // ReadU32At takes a 32-bit offset, so a larger sum would be cut and read from the wrong place.
    if (offset > 0xFFFFFFFFull)
        return false;
    *pEnd = offset + 4 + ReadU32At(pFile, static_cast<unsigned int>(offset), &read);
    return read;
}

// Passes a null parent through as null, so lookups can be nested without testing each level.
void* ChildTag(XMLReader& reader, void* pTag, const char* pName)
{
    return pTag ? reader.FindFirstChild(pTag, pName) : nullptr;
}
} // namespace

Database* Database::s_pFirstOfAll = nullptr;
bool Database::s_WaitForLoader = false;

Database::Database()
    : m_UnloadQueue(4, 1, INT_MAX), m_pDynamicContent(nullptr), m_pNextOfAll(s_pFirstOfAll), m_pPrevOfAll(nullptr)
{
    m_Contents = Contents();
    m_Filename[0] = 0;
    m_DBName[0] = 0;
    m_HeapName[0] = 0;
    // New databases go in at the head, which needs only the old head's back link changed.
    if (s_pFirstOfAll)
        s_pFirstOfAll->m_pPrevOfAll = this;
    s_pFirstOfAll = this;
}

Database::~Database()
{
    // Without a predecessor this is the head, so the static pointer moves on instead of a
    // neighbour's link.
    if (m_pPrevOfAll)
        m_pPrevOfAll->m_pNextOfAll = m_pNextOfAll;
    else
        s_pFirstOfAll = m_pNextOfAll;
    if (m_pNextOfAll)
        m_pNextOfAll->m_pPrevOfAll = m_pPrevOfAll;
}

int Database::GetNumLoadedPackagesOfAll()
{
    int count = 0;
    for (const Database* pDatabase = s_pFirstOfAll; pDatabase; pDatabase = pDatabase->m_pNextOfAll)
        count += pDatabase->GetNumLoadedPackages();
    return count;
}

// Disc errors are handled only when the caller is the main thread; another thread just yields.
void Database::WaitPass()
{
    if (Thread::IsMainThread())
        FileInputStream::HandleErrors();
    Thread::YieldCurrentThread();
}

void Database::Load(const char* pName, const char* pHeapName)
{
    VQASSERT_MAIN_THREAD();
    // A Load that failed leaves both tables null and the thread unstarted, so it may be tried
    // again; after a successful one, Unload has to come first.
    if (!m_LoadThread.IsDone() || m_Contents.pResourceDescs || m_Contents.pPackageDescs)
    {
        VQASSERT(false, "Database %s is already loaded", m_Filename);
        return;
    }
    AllocationScope heap(pHeapName, "Database");
    String::Copy(m_HeapName, pHeapName ? pHeapName : "", sizeof(m_HeapName));
    if (!pName)
        pName = "";
    // The suffix takes 13 characters and the buffer 74 with its terminator: a 60-character name
    // gives 73 and fits, a 61-character name gives 74 and is refused below.
    const int length = String::Format(m_Filename, sizeof(m_Filename), "%s.wii.database", pName);
    // "Database\trapTest2" becomes "trapTest2", the name sent with the package events.
    const char* pLastSlash = std::strrchr(pName, '\\');
    String::Copy(m_DBName, pLastSlash ? pLastSlash + 1 : pName, sizeof(m_DBName));
    // A cut name would name another file.
    if (length >= static_cast<int>(sizeof(m_Filename)))
    {
        VQASSERT(false, "Database %s cannot be found", pName);
        return;
    }
    ReadIndex();
    if (!m_Contents.pResourceDescs && !m_Contents.pPackageDescs)
        return;
    // The thread object gets its table and file name before Start, because the loader reads them
    // without a lock.
    m_LoadThread.Create(m_Contents.pResourceDescs, m_Filename, this);
    m_LoadThread.Start(0);
}

// Fills m_Contents from the file's index. Assets are read before packages because package indices
// are checked against numResources. An early return leaves the counts at 0 for whatever was not
// read, so loops over the tables do nothing.
void Database::ReadIndex()
{
    FileInputStream file;
    bool success = file.Open(m_Filename) == 1;
    VQASSERT(true == success, "Database %s cannot be found", m_Filename);
    if (!success)
        return;
    const unsigned int fileLength = static_cast<unsigned int>(file.GetLength());

    // The asset data follows the index. After a compressed body the stream stands wherever the
    // block reader's buffering left it, so there the data starts after the block, by its count.
    unsigned long long blockEnd = 0;
    // Has to run before the XML reader takes the stream; it moves the file position, hence the
    // rewind that follows.
    const bool compressed = FindCompressedBlockEnd(&file, &blockEnd);
    file.Seek(ISeekableInputStream::SeekOrigin_Start, 0);

    XMLReader reader;
    if (!reader.LoadFromBXML(&file))
    {
        VQASSERT(false, "Database %s has no readable index", m_Filename);
        return;
    }
    unsigned long long dataStart = compressed ? blockEnd : file.Tell();
    if (dataStart > fileLength)
        dataStart = fileLength;

    void* pRoot = reader.GetRootTag();
    void* pResources = ChildTag(reader, pRoot, "Resources");
    const int numResources = pResources ? reader.GetChildNum(pResources, "Asset") : 0;
    if (numResources > 0)
    {
        void* pMemory = VQmalloc(static_cast<unsigned long>(numResources) * sizeof(ResourceDesc), __FILE__, __LINE__);
        if (pMemory)
        {
            m_Contents.pResourceDescs = static_cast<ResourceDesc*>(pMemory);
            int searchID;
            int count = 0;
            for (void* pAsset = reader.OpenChildSearch(pResources, "Asset", &searchID); pAsset && count < numResources;
                 pAsset = reader.GetNextChild(searchID))
            {
                // VQmalloc returns raw memory, so each descriptor is constructed in place before
                // its fields are set.
                ResourceDesc* pDesc = new (&m_Contents.pResourceDescs[count++]) ResourceDesc();
                unsigned int start = 0;
                unsigned int size = 0;
                char id[ResourceID::GuidSize] = {};
                pDesc->typeName[0] = 0;
                reader.GetTagValue(ChildTag(reader, pAsset, "Start"), &start, 1);
                reader.GetTagValue(ChildTag(reader, pAsset, "Size"), &size, 1);
                reader.GetTagValue(ChildTag(reader, pAsset, "Type"), pDesc->typeName, sizeof(pDesc->typeName));
                reader.GetTagValue(ChildTag(reader, pAsset, "ResourceID"), id, sizeof(id));
                pDesc->resourceID = ResourceID(id);
                // A range outside the file is cut to it, so no window reaches past the end.
                unsigned long long absolute = dataStart + start;
                // The sums are done in 64 bits, so large 32-bit start and size values cannot wrap
                // round and appear to lie inside the file.
                bool inside = absolute <= fileLength && absolute + size <= fileLength;
                VQASSERT(inside, "Asset %s of %s lies outside the file", id, m_Filename);
                // With a file of 1000 bytes and data starting at 200, start 700 and size 150 give
                // 900 to 1050, so the size is cut to 100. Start 900 gives 1100, which becomes 1000
                // with size 0.
                if (absolute > fileLength)
                    absolute = fileLength;
                if (absolute + size > fileLength)
                    size = static_cast<unsigned int>(fileLength - absolute);
                pDesc->start = static_cast<u32>(absolute);
                pDesc->size = size;
            }
            reader.CloseChildSearch(searchID);
            // Counts the descriptors really constructed, which may be fewer than the number of
            // tags reported.
            m_Contents.numResources = count;
        }
    }

    void* pPackages = ChildTag(reader, pRoot, "Packages");
    const int numPackages = pPackages ? reader.GetChildNum(pPackages, "Package") : 0;
    if (numPackages <= 0)
        return;
    m_Contents.pPackageDescs = static_cast<PackageDesc*>(
        VQmalloc(static_cast<unsigned long>(numPackages) * sizeof(PackageDesc), __FILE__, __LINE__));
    if (!m_Contents.pPackageDescs)
        return;
    // Zeroed entries are valid empty packages, so the loop below can skip the rest of an entry at
    // any point and leave it usable.
    std::memset(m_Contents.pPackageDescs, 0, static_cast<size_t>(numPackages) * sizeof(PackageDesc));
    int searchID;
    int count = 0;
    for (void* pPackage = reader.OpenChildSearch(pPackages, "Package", &searchID); pPackage && count < numPackages;
         pPackage = reader.GetNextChild(searchID))
    {
        PackageDesc* pDesc = &m_Contents.pPackageDescs[count++];
        int numIndices = 0;
        reader.GetTagValue(ChildTag(reader, pPackage, "Name"), pDesc->name, sizeof(pDesc->name));
        reader.GetTagValue(ChildTag(reader, pPackage, "Count"), &numIndices, 1);
        VQASSERT(numIndices >= 0, "Package %s of %s has a negative count", pDesc->name, m_Filename);
        // The package stays in the table and can still be requested: it loads with 0 of 0 assets,
        // which Process treats as complete.
        if (numIndices <= 0)
            continue;
        pDesc->pIndices =
            static_cast<int*>(VQmalloc(static_cast<unsigned long>(numIndices) * sizeof(int), __FILE__, __LINE__));
        if (!pDesc->pIndices)
            continue;
        // A short or missing list leaves the package empty rather than reading unset indices.
        if (!reader.GetTagValue(ChildTag(reader, pPackage, "Indices"), pDesc->pIndices, numIndices))
        {
            VQfree(pDesc->pIndices);
            pDesc->pIndices = nullptr;
            continue;
        }
        // Set only once the list has been read in full, so numIndices never promises more than
        // pIndices holds.
        pDesc->numIndices = numIndices;
        for (int i = 0; i < numIndices; ++i)
        {
            if (pDesc->pIndices[i] >= 0 && pDesc->pIndices[i] < m_Contents.numResources)
                continue;
            VQASSERT(false, "Package %s of %s names asset %d, which the index does not hold", pDesc->name, m_Filename,
                     pDesc->pIndices[i]);
            // The entry is blanked rather than removed, so positions in pIndices and pAssets keep
            // matching. With 10 assets, the list 3, 12, 7 becomes 3, -1, 7; the loader leaves the
            // second asset null but still counts it, so the package can complete.
            pDesc->pIndices[i] = -1;
        }
    }
    reader.CloseChildSearch(searchID);
    m_Contents.numPackages = count;
}

// Takes the packages down one at a time, then frees the tables. Packages that were never loaded
// pass through the same path and are announced as cancelled.
void Database::Unload()
{
    VQASSERT_MAIN_THREAD();
    for (int i = 0; i < m_Contents.numPackages; ++i)
    {
        PackageDesc* pPackage = &m_Contents.pPackageDescs[i];
        m_LoadThread.CancelLoad(pPackage);
        m_UnloadQueue.AddUnique(pPackage);
        // Waits for the whole loader queue, so other packages still queued may finish loading
        // here; they are unloaded when their own turn comes.
        ProcessAll();
    }
    for (int i = 0; i < m_Contents.numPackages; ++i)
        VQfree(m_Contents.pPackageDescs[i].pIndices);
    // Freed only after the loop above has emptied the queues, since the loader and both lists use
    // pointers into these tables.
    VQfree(m_Contents.pPackageDescs);
    VQfree(m_Contents.pResourceDescs);
    m_Contents = Contents();
    // Waits until the thread has ended, which the check at the top of Load requires before the
    // database can be opened again.
    m_LoadThread.Stop();
}

// The pointer returned leads into the package table and doubles as the package's identity in the
// queues. It stays valid until Unload.
Database::PackageDesc* Database::GetPackageDesc(const char* pPackageName)
{
    VQASSERT_MAIN_THREAD();
    if (!pPackageName)
        return nullptr;
    for (int i = 0; i < m_Contents.numPackages; ++i)
    {
        if (std::strcmp(m_Contents.pPackageDescs[i].name, pPackageName) == 0)
            return &m_Contents.pPackageDescs[i];
    }
    return nullptr;
}

bool Database::DoesPackageExist(const char* pPackageName)
{
    VQASSERT_MAIN_THREAD();
    return GetPackageDesc(pPackageName) != nullptr;
}

int Database::GetNumLoadedPackages() const
{
    VQASSERT_MAIN_THREAD();
    int count = 0;
    for (int i = 0; i < m_Contents.numPackages; ++i)
    {
        if (m_Contents.pPackageDescs[i].wasFullyLoaded)
            ++count;
    }
    return count;
}

void Database::LoadPackage(const char* pPackageName, const char* pHeapName, bool blocking)
{
    VQASSERT_MAIN_THREAD();
    PackageDesc* pPackage = GetPackageDesc(pPackageName);
    VQASSERT(pPackage, "Package %s cannot be found in %s", pPackageName, m_Filename);
    // inUse is set from the request until the unload or cancel, so a second request for a queued,
    // loading or bound package does nothing, and its heap name is ignored.
    if (!pPackage || pPackage->inUse)
        return;
    // An idle package still waiting in the unload queue (cancelled while queued) has its unload
    // carried out now: run later, it would unload this new load.
    int pending = m_UnloadQueue.GetIndex(pPackage);
    if (pending >= 0)
    {
        m_UnloadQueue.RemoveSorted(pending);
        // Such a package was never bound, so listeners get "PackageCancelled" for the old request
        // before the new load begins.
        ProcessPackageUnload(pPackage);
    }
    // Copied before the package is queued, because the loader thread and later Process open this
    // heap by name.
    String::Copy(pPackage->heapName, pHeapName ? pHeapName : "", sizeof(pPackage->heapName));
    pPackage->inUse = true;
    if (!blocking)
    {
        m_LoadThread.QueuePackage(pPackage);
        return;
    }
    // Nothing sets this flag, so a blocking load cannot be cancelled. Being a separate object, it
    // also tells the thread's LoadPackage to leave the record of what the loader thread is working
    // on alone.
    std::atomic<bool> cancel{false};
    m_LoadThread.LoadPackage(pPackage, &cancel);
    // One call may not reach this package, as each takes a limited number. Looping to 0 also binds
    // other finished packages and carries out unloads that were waiting.
    while (Process() != 0)
    {
    }
}

void Database::UnloadPackage(const char* pPackageName, bool immediate)
{
    VQASSERT_MAIN_THREAD();
    PackageDesc* pPackageDesc = GetPackageDesc(pPackageName);
    VQASSERT(pPackageDesc, "Package %s cannot be found in %s", pPackageName, m_Filename);
    if (!pPackageDesc)
        return;
    // Returns only once the loader has let go of the package. If the load had already completed, a
    // deferred unload lets Process bind it first and unload it on a later call.
    m_LoadThread.CancelLoad(pPackageDesc);
    if (immediate)
        ProcessPackageUnload(pPackageDesc);
    else
        m_UnloadQueue.AddUnique(pPackageDesc);
}

// Identical to a deferred unload, so it also unloads a package that has already finished loading.
void Database::CancelLoad(const char* pPackageName)
{
    UnloadPackage(pPackageName, false);
}

int Database::Process()
{
    VQASSERT_MAIN_THREAD();
    ResourceSystem* pSystem = ResourceSystem::Instance();
    VQASSERT(TRUE == pSystem->GetHost()->InRenderSafeBlock(),
             "Multithreaded Rendering Bug: Function should never be deleted while the renderer is running");
    AllocationScope heap(m_HeapName[0] ? m_HeapName : "Engine", "Database");

    if (s_WaitForLoader)
    {
        while (m_LoadThread.PackagesQueuedOrLoading())
            WaitPass();
    }
    // The array bounds the work of one call: with 10 packages finished, the first call takes 8,
    // the next 2, and only the one after that gets to the unload queue.
    PackageDesc* finished[MaxPackagesPerProcess];
    const int numFinished = m_LoadThread.GetLoadedPackages(finished, MaxPackagesPerProcess);
    for (int p = 0; p < numFinished; ++p)
    {
        PackageDesc* pPackage = finished[p];
        // numAssetsLoaded counts the entries the loader went through, including those left null,
        // so a difference means the load was cancelled or could not start. Its assets were never
        // registered and only need destroying.
        if (pPackage->numAssetsLoaded != pPackage->numIndices)
        {
            m_UnloadQueue.AddUnique(pPackage);
            continue;
        }
        for (int i = 0; i < pPackage->numIndices; ++i)
        {
            Asset* pAsset = pPackage->pAssets[i];
            if (!pAsset)
                continue;
            // When the id is free, the asset is registered. Otherwise another package already
            // supplies it, and this one is appended to the end of that asset's chain to take over
            // when those before it go.
            ResourceHandleScope scope(pAsset->GetResourceID());
            if (!scope.IsLoaded())
            {
                pSystem->AddResource(pAsset);
                continue;
            }
            Asset* pLoaded = dynamic_cast<Asset*>(scope.GetHandle()->m_pResource);
            VQASSERT(pLoaded, "Asset %s of %s: a resource of that id is loaded and is not an Asset",
                     pAsset->GetResourceID().ToString(), m_Filename);
            if (!pLoaded)
                continue;
            Asset* pLast = pLoaded;
            // Stopping at pAsset itself as well as at the tail keeps an asset already in the chain
            // from being linked to itself.
            while (pLast != pAsset && pLast->GetNextAsset())
                pLast = pLast->GetNextAsset();
            if (pLast != pAsset)
                pLast->SetNextAsset(pAsset);
        }
        {
            // A chained asset stays unbound until it takes its id over: binding it beside the
            // registered one would add a shared scene's entities twice.
            AllocationScope packageHeap(pPackage->heapName, "Database");
            // Two passes over the package: every registered asset is prebound before the first one
            // is bound, so Bind can meet other assets of the package in that state.
            for (int i = 0; i < pPackage->numIndices; ++i)
            {
                if (IsRegistered(pPackage->pAssets[i]))
                    pPackage->pAssets[i]->Prebind();
            }
            for (int i = 0; i < pPackage->numIndices; ++i)
            {
                if (IsRegistered(pPackage->pAssets[i]))
                    pPackage->pAssets[i]->Bind();
            }
        }
        // Set before the event, so a listener that asks for the number of loaded packages finds
        // this one counted.
        pPackage->wasFullyLoaded = true;
        SendPackageEvent("PackageLoaded", pPackage);
    }

    // Unloads wait for a call that delivered nothing. The size is tested again on each round
    // because a listener may load a waiting package, which takes it out of the queue.
    if (numFinished == 0)
    {
        // Only those waiting now: a listener's new unload request waits for the next call.
        for (int count = m_UnloadQueue.GetSize(); count > 0 && m_UnloadQueue.GetSize() > 0; --count)
            ProcessPackageUnload(m_UnloadQueue.RemoveSorted(0));
    }
    // Packages still queued or loading on the thread are not included, so 0 does not mean that the
    // loader is idle; ProcessAll waits for it separately.
    return numFinished + m_UnloadQueue.GetSize();
}

void Database::ProcessAll()
{
    VQASSERT_MAIN_THREAD();
    // The wait is repeated on each round, since listeners called from Process may queue more
    // packages.
    do
    {
        while (m_LoadThread.PackagesQueuedOrLoading())
            WaitPass();
    } while (Process() != 0);
}

// Tears a package down in stages: unbind its registered assets, remove or unlink them, destroy
// them, bind their successors, then mark the package idle and announce it. It also accepts a
// package that was cancelled part way or never loaded.
void Database::ProcessPackageUnload(PackageDesc* pPackage)
{
    // Never free what the loader thread is filling or has delivered but Process has not taken.
    m_LoadThread.CancelLoad(pPackage);
    m_LoadThread.WithdrawLoadedPackage(pPackage);

    ResourceSystem* pSystem = ResourceSystem::Instance();
    const int numAssets = pPackage->pAssets ? pPackage->numAssetsLoaded : 0;
    // Kept because the field is cleared before the event is chosen at the end.
    const bool wasFullyLoaded = pPackage->wasFullyLoaded;
    // Successors that take an id over are bound once this package's assets are torn down, so a
    // promoted scene never adds its entities while the old scene's still hold their ids.
    ContainerList<Asset*> promoted;
    // Assets of a package that was not fully loaded were never registered or chained, so they go
    // straight to destruction.
    if (wasFullyLoaded && numAssets > 0)
    {
        promoted.Init(numAssets);
        bool* pBound = static_cast<bool*>(VQmalloc(static_cast<unsigned long>(numAssets), __FILE__, __LINE__));
        for (int i = 0; i < numAssets; ++i)
        {
            // The answer is recorded up front because removing an asset from the resource system
            // changes it, and the second loop still needs to know which assets were registered.
            pBound[i] = IsRegistered(pPackage->pAssets[i]);
            if (pBound[i])
                pPackage->pAssets[i]->Unbind();
        }
        for (int i = 0; i < numAssets; ++i)
        {
            Asset* pAsset = pPackage->pAssets[i];
            if (!pAsset)
                continue;
            if (pBound[i])
            {
                pSystem->RemoveResource(pAsset);
                // An asset of this same package chained behind it goes with the package: the
                // first one from another package takes the id over.
                Asset* pNext = pAsset->GetNextAsset();
                // For a chain A1, A2, B1, where A1 and A2 belong to this package, A2 is passed
                // over and B1 is promoted. Choosing A2 would register an asset that is deleted
                // below.
                while (pNext && pNext->GetDatabase() == pAsset->GetDatabase() &&
                       pNext->GetPackageID() == pAsset->GetPackageID())
                    pNext = pNext->GetNextAsset();
                if (pNext)
                    promoted.Add(pNext);
                continue;
            }
            Resource* pLoaded;
            {
                ResourceHandleScope scope(pAsset->GetResourceID());
                pLoaded = scope.GetHandle()->m_pResource;
            }
            // This asset was only chained, so its predecessor is found from the registered one and
            // linked past it: unloading B from A, B, C leaves A, C. Left in place, the link would
            // point to a deleted asset.
            for (Asset* pLink = dynamic_cast<Asset*>(pLoaded); pLink; pLink = pLink->GetNextAsset())
            {
                if (pLink->GetNextAsset() == pAsset)
                {
                    pLink->SetNextAsset(pAsset->GetNextAsset());
                    break;
                }
            }
        }
        VQfree(pBound);
    }
    // Runs after the unbinding and unlinking are done, so assets of this package are not destroyed
    // while others of it are still bound.
    for (int i = 0; i < numAssets; ++i)
    {
        Asset* pAsset = pPackage->pAssets[i];
        if (!pAsset)
            continue;
        pAsset->Uninit();
        delete pAsset;
    }
    // The list is given room only in the branch above, so a capacity of 0 stands for no
    // successors.
    const int numPromoted = promoted.GetCapacity() > 0 ? promoted.GetSize() : 0;
    for (int i = 0; i < numPromoted; ++i)
    {
        pSystem->AddResource(promoted[i]);
        promoted[i]->Prebind();
    }
    // A separate loop, as in Process: all successors are registered and prebound before the first
    // is bound.
    for (int i = 0; i < numPromoted; ++i)
        promoted[i]->Bind();
    VQfree(pPackage->pAssets);
    pPackage->pAssets = nullptr;
    pPackage->numAssetsLoaded = 0;
    pPackage->inUse = false;
    pPackage->wasFullyLoaded = false;
    // Sent last, with the package already idle, so a listener may request it again from within the
    // event. A package that never became fully loaded reports "PackageCancelled".
    SendPackageEvent(wasFullyLoaded ? "PackageUnloaded" : "PackageCancelled", pPackage);
}

bool Database::IsRegistered(Asset* pAsset)
{
    return ResourceSystem::Instance()->IsAdded(pAsset);
}

// The two strings go out as database name, then package name, and listeners must register for an
// event with exactly two strings.
void Database::SendPackageEvent(const char* pEvent, const PackageDesc* pPackage)
{
    ArgList list(pEvent, static_cast<const char*>(m_DBName), static_cast<const char*>(pPackage->name));
    ResourceSystem::Instance()->GetChannel()->SendEvent(list);
}
