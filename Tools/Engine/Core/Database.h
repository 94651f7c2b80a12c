#pragma once
// A package database: one disc file "%s.wii.database" holding a binary XML index of assets and
// packages followed by the assets' bytes. A loader thread creates and loads the assets of queued
// packages; the main thread, inside the render-safe block, adds and binds them and announces each
// package on the resource system's channel ("PackageLoaded", "PackageUnloaded",
// "PackageCancelled", each with the database name and the package name).
#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/Lock.h"
#include "Tools/Engine/Foundation/Semaphore.h"
#include "Tools/Engine/Foundation/Thread.h"

#include <atomic>

class Asset;
class Database;
class IDynamicContent;

class Database
{
public:
    enum
    {
        NameSize = 37,
        HeapNameSize = 64,
        FilenameSize = 74,
        /// Finished packages one Process call adds and binds at most.
        MaxPackagesPerProcess = 8,
    };

    struct ResourceDesc
    {
        /// Absolute file offset (the index's "Start" plus where the index ends).
        u32 start;
        u32 size;
        ResourceID resourceID;
        char typeName[NameSize];
    };

    struct PackageDesc
    {
        /// Asset indices in load order; -1 for an entry the index does not hold.
        int* pIndices;
        int numIndices;
        /// One per index while loaded; an entry is null when no asset could be created for it.
        Asset** pAssets;
        int numAssetsLoaded;
        bool inUse;
        bool wasFullyLoaded;
        char name[NameSize];
        char heapName[HeapNameSize];
    };

    struct Contents
    {
        ResourceDesc* pResourceDescs;
        int numResources;
        PackageDesc* pPackageDescs;
        int numPackages;
    };

    struct LoadingDesc
    {
        /// Guarded by the thread's lock.
        PackageDesc* pPackageDesc;
        /// Written by the main thread, read by the loader before each asset.
        std::atomic<bool> cancel;
    };

    class DatabaseThread : public Thread
    {
    public:
        DatabaseThread();
        /// Stops a run still waiting for work.
        ~DatabaseThread() override;

        void Create(ResourceDesc* pResourceDescs, const char* pFilename, Database* pDatabase);
        /// Appends the package unless it is queued or loading already, and wakes the thread.
        void QueuePackage(PackageDesc* pPackage);
        /// Takes a queued package out of the queue (clearing its inUse), or stops the package
        /// loading before its next asset and waits for the thread to deliver it. Main thread; the
        /// wait keeps the per-frame disc check running.
        void CancelLoad(PackageDesc* pPackage);
        /// Moves up to `maximum` finished packages, oldest first, into the array.
        int GetLoadedPackages(PackageDesc** ppPackages, int maximum);
        /// Takes a finished package out of the delivered list; true when it was there.
        bool WithdrawLoadedPackage(PackageDesc* pPackage);
        bool PackagesQueuedOrLoading();
        /// Loads one package (loader thread, or the main thread for a blocking load) and delivers it.
        void LoadPackage(PackageDesc* pPackage, const std::atomic<bool>* pCancel);
        /// Stops the run and waits for it to end, keeping the disc check running.
        void Stop();

    protected:
        void OnThreadRun() override;

    private:
        bool IsLoading(PackageDesc* pPackage);

        Lock m_Lock;
        Semaphore m_Semaphore;
        LoadingDesc m_LoadingPackage;
        ContainerList<PackageDesc*> m_PackagesToLoad;
        ContainerList<PackageDesc*> m_PackagesLoaded;
        ResourceDesc* m_pResourceDescs;
        char m_Filename[FilenameSize];
        Database* m_pDatabase;
    };

    Database();
    /// Frees its lists and stops the thread; Unload must come first.
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /// Reads the index of "<name>.wii.database" and starts the loader thread. A missing or
    /// unreadable file asserts and leaves the database empty. Main thread.
    void Load(const char* pName, const char* pHeapName);
    /// Unloads every package, frees the index and stops the loader thread. Main thread.
    void Unload();
    /// A package already in use is left alone. Blocking loads it now and returns with it bound
    /// (inside the render-safe block); otherwise it is queued for the loader thread.
    void LoadPackage(const char* pPackageName, const char* pHeapName, bool blocking);
    /// Stops a load of the package, then unloads it now or at the next Process.
    void UnloadPackage(const char* pPackageName, bool immediate);
    void CancelLoad(const char* pPackageName);
    bool DoesPackageExist(const char* pPackageName);
    /// Packages added and bound and not unloaded since. Main thread.
    int GetNumLoadedPackages() const;
    /// GetNumLoadedPackages summed over every database that exists now: the engine's and the
    /// game's alike. Main thread.
    static int GetNumLoadedPackagesOfAll();
    /// Case-sensitive, first match in index order, or null.
    PackageDesc* GetPackageDesc(const char* pPackageName);
    /// One step of main-thread work inside the render-safe block: adds and binds up to 8 finished
    /// packages, or, when none was finished, unloads the packages waiting to be unloaded. Returns
    /// the packages finished in this call plus those still waiting to be unloaded.
    int Process();
    /// Waits for the loader thread and processes until nothing is left. The waits keep the
    /// per-frame disc check running.
    void ProcessAll();
    void RenderSafeUpdate() { Process(); }

    void SetDynamicContent(IDynamicContent* pDynamicContent) { m_pDynamicContent = pDynamicContent; }
    IDynamicContent* GetDynamicContent() const { return m_pDynamicContent; }
    /// The database name with ".wii.database" appended.
    const char* GetFilename() const { return m_Filename; }
    /// The name after its last backslash.
    const char* GetDBName() const { return m_DBName; }
    const Contents& GetContents() const { return m_Contents; }
    DatabaseThread& GetLoadThread() { return m_LoadThread; }

    /// One pass of a main-thread wait on the loader thread: the per-frame disc check (so a disc
    /// error the loader meets can be resolved), then a yield.
    static void WaitPass();
    /// On (the host's VQ_LOAD_WAIT), each Process first waits until the loader thread has
    /// delivered every package queued so far, so a package arrives on the same frame in every run
    /// however fast the thread is; off, Process takes what has finished. Main thread, before the
    /// first database opens.
    static void SetWaitForLoader(bool wait) { s_WaitForLoader = wait; }
    static bool GetWaitForLoader() { return s_WaitForLoader; }

private:
    void ReadIndex();
    void ProcessPackageUnload(PackageDesc* pPackage);
    void SendPackageEvent(const char* pEvent, const PackageDesc* pPackage);
    /// Whether the asset is the resource registered under its id (not a chained one).
    static bool IsRegistered(Asset* pAsset);

    DatabaseThread m_LoadThread;
    Contents m_Contents;
    ContainerList<PackageDesc*> m_UnloadQueue;
    char m_Filename[FilenameSize];
    char m_DBName[NameSize];
    char m_HeapName[HeapNameSize];
    IDynamicContent* m_pDynamicContent;
    // Every database that exists, newest first: databases are made and destroyed on the main thread.
    Database* m_pNextOfAll;
    Database* m_pPrevOfAll;
    static Database* s_pFirstOfAll;
    static bool s_WaitForLoader;
};
