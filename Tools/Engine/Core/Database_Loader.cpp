/*
 * Runs the thread that reads packages from the database file and creates their assets. The main
 * thread queues a package and signals the semaphore; the run moves it into m_LoadingPackage, loads
 * it asset by asset and appends it to the delivered list for Process to collect. One lock guards
 * both lists and the loading slot, while the cancel flag is atomic so it can be read between
 * assets without the lock.
 */
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/Database.h"
#include "Tools/Engine/Core/IDynamicContent.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/BoundedInputStream.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Wii/WiiFileInputStream.h"

#include <climits>
#include <cstring>

namespace
{
// Package ids tell the loads apart among every database's loaded packages; 0 means "no package"
// and 0xFFFFFFFF a pushed asset, so neither is handed out.
std::atomic<unsigned int> s_NextPackageID{1};

// The counter wraps round: at 0xFFFFFFFF that value is skipped, then 0, and 1 is handed out next.
// The atomic increment lets loader threads and blocking loads draw ids at the same time.
unsigned int NextPackageID()
{
    for (;;)
    {
        unsigned int id = s_NextPackageID.fetch_add(1);
        if (id != 0 && id != Asset::PackageID_Pushed)
            return id;
    }
}
} // namespace

Database::DatabaseThread::DatabaseThread()
    : m_Semaphore(0), m_PackagesToLoad(4, -1, INT_MAX), m_PackagesLoaded(64, 16, INT_MAX), m_pResourceDescs(nullptr),
      m_pDatabase(nullptr)
{
    m_LoadingPackage.pPackageDesc = nullptr;
    m_LoadingPackage.cancel.store(false);
    m_Filename[0] = 0;
}

Database::DatabaseThread::~DatabaseThread()
{
    // The run may still wait on the semaphore: wake it, or the base destructor would wait forever.
    if (!IsDone())
        Stop();
}

// Keeps the table pointer without owning it, so the table must outlive any load that is running.
void Database::DatabaseThread::Create(ResourceDesc* pResourceDescs, const char* pFilename, Database* pDatabase)
{
    m_pResourceDescs = pResourceDescs;
    String::Copy(m_Filename, pFilename, sizeof(m_Filename));
    m_pDatabase = pDatabase;
}

void Database::DatabaseThread::QueuePackage(PackageDesc* pPackage)
{
    ScopeLock lock(m_Lock);
    if (m_PackagesToLoad.Contains(pPackage) || m_LoadingPackage.pPackageDesc == pPackage)
        return;
    m_PackagesToLoad.Add(pPackage);
    // One signal for each package added, so the run wakes once for each.
    m_Semaphore.Signal();
}

bool Database::DatabaseThread::IsLoading(PackageDesc* pPackage)
{
    ScopeLock lock(m_Lock);
    return m_LoadingPackage.pPackageDesc == pPackage;
}

void Database::DatabaseThread::CancelLoad(PackageDesc* pPackage)
{
    {
        ScopeLock lock(m_Lock);
        int index = m_PackagesToLoad.GetIndex(pPackage);
        if (index >= 0)
        {
            // Never started, so nothing will be delivered and the package is idle at once. Its
            // semaphore signal remains; the run wakes, may find the list empty and waits again.
            pPackage->inUse = false;
            m_PackagesToLoad.Remove(index);
        }
        else if (m_LoadingPackage.pPackageDesc == pPackage)
        {
            m_LoadingPackage.cancel.store(true);
        }
    }
    // Waits with the lock released, because the loader needs it to deliver the package and clear
    // the slot.
    while (IsLoading(pPackage))
        Database::WaitPass();
}

int Database::DatabaseThread::GetLoadedPackages(PackageDesc** ppPackages, int maximum)
{
    ScopeLock lock(m_Lock);
    int count = 0;
    while (count < maximum && m_PackagesLoaded.GetSize() > 0)
        ppPackages[count++] = m_PackagesLoaded.RemoveSorted(0);
    return count;
}

bool Database::DatabaseThread::WithdrawLoadedPackage(PackageDesc* pPackage)
{
    ScopeLock lock(m_Lock);
    int index = m_PackagesLoaded.GetIndex(pPackage);
    if (index < 0)
        return false;
    m_PackagesLoaded.RemoveSorted(index);
    return true;
}

// The run moves a package from the list to the slot under one lock, so this cannot miss it in
// between.
bool Database::DatabaseThread::PackagesQueuedOrLoading()
{
    ScopeLock lock(m_Lock);
    return m_PackagesToLoad.GetSize() > 0 || m_LoadingPackage.pPackageDesc != nullptr;
}

void Database::DatabaseThread::Stop()
{
    // The request must be made before the signal: a thread woken first could find no request and
    // go back to waiting.
    Shutdown(false);
    m_Semaphore.Signal();
    while (!IsDone())
        Database::WaitPass();
}

void Database::DatabaseThread::OnThreadRun()
{
    for (;;)
    {
        m_Semaphore.Wait();
        // Checked before the queue, so packages still queued at shutdown are not loaded.
        if (IsShutdownRequested())
            return;
        PackageDesc* pPackage = nullptr;
        {
            ScopeLock lock(m_Lock);
            if (m_PackagesToLoad.GetSize() > 0)
            {
                pPackage = m_PackagesToLoad.RemoveSorted(0);
                m_LoadingPackage.pPackageDesc = pPackage;
                // Clears a cancel left over from the previous package before this one starts.
                m_LoadingPackage.cancel.store(false);
            }
        }
        if (pPackage)
            LoadPackage(pPackage, &m_LoadingPackage.cancel);
    }
}

// Always delivers the package, even when the file cannot be opened or the load is cancelled, so
// that the main thread can clean it up. Partial results are recognised by numAssetsLoaded.
void Database::DatabaseThread::LoadPackage(PackageDesc* pPackage, const std::atomic<bool>* pCancel)
{
    AllocationScope heap(pPackage->heapName, "Database");
    const unsigned int packageID = NextPackageID();
    const int count = pPackage->numIndices;
    pPackage->pAssets = nullptr;
    if (count > 0)
    {
        pPackage->pAssets =
            static_cast<Asset**>(VQmalloc(static_cast<unsigned long>(count) * sizeof(Asset*), __FILE__, __LINE__));
        if (pPackage->pAssets)
            std::memset(pPackage->pAssets, 0, static_cast<size_t>(count) * sizeof(Asset*));
    }

    FileInputStream file;
    bool opened = file.Open(m_Filename) == 1;
    VQASSERT(opened, "Database::DatabaseThread::LoadPackage() Database %s not found!", m_Filename);
    IDynamicContent* pContent = m_pDatabase->GetDynamicContent();
    ResourceSystem* pSystem = ResourceSystem::Instance();
    int i = 0;
    // Without the file or the asset table nothing is created: the package arrives incomplete.
    if (opened && pPackage->pAssets)
    {
        // i counts the entries dealt with, skipped ones included. A cancel seen after 3 of 10
        // leaves 3, which Process finds different from 10; a cancel that comes after the last
        // entry changes nothing.
        for (; i < count && !pCancel->load(); ++i)
        {
            const int index = pPackage->pIndices[i];
            if (index < 0)
                continue;
            const ResourceDesc& desc = m_pResourceDescs[index];
            file.Seek(ISeekableInputStream::SeekOrigin_Start, static_cast<int>(desc.start));
            // Limits the asset's reads to its own range of the shared file.
            BoundedInputStream window;
            window.Initialize(&file, static_cast<int>(desc.start), static_cast<int>(desc.size));
            ObjectSerializer serializer;
            serializer.Wrap(&window);

            // An unregistered type has been reported by the resource system; its entry stays empty.
            Resource* pResource = pSystem->CreateResource(desc.typeName, &serializer);
            if (!pResource)
                continue;
            Asset* pAsset = dynamic_cast<Asset*>(pResource);
            if (!pAsset)
            {
                VQASSERT(pAsset, "%s (%s) in %s is not an Asset", desc.typeName, desc.resourceID.ToString(),
                         m_Filename);
                delete pResource;
                continue;
            }
            // Stored before Init and loading, so a later unload finds and deletes the asset even
            // if the package is cancelled.
            pPackage->pAssets[i] = pAsset;
            pAsset->SetPackageID(packageID, m_pDatabase);
            pAsset->Init(desc.resourceID, desc.resourceID.ToString(), false);
            // Dynamic content is asked first; when it supplies the asset, the database's own data
            // is not loaded.
            if (pContent && pContent->Load(desc.resourceID.ToString(), desc.typeName, pAsset))
                continue;
            pSystem->LoadResource(desc.typeName, pAsset, &serializer);
        }
    }
    if (pContent)
        pContent->ProcessRequests();
    file.Close();

    // Held until the function returns, so the count, the delivery and the cleared slot become
    // visible to the main thread together.
    ScopeLock lock(m_Lock);
    pPackage->numAssetsLoaded = i;
    m_PackagesLoaded.Add(pPackage);
    // Cleared together with the delivery: once the main thread can see the package finished, a new
    // request for it must not find it still loading.
    if (pCancel == &m_LoadingPackage.cancel && m_LoadingPackage.pPackageDesc == pPackage)
        m_LoadingPackage.pPackageDesc = nullptr;
}
