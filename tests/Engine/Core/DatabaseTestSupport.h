#pragma once
// A running resource system with the entity, asset and set types registered, the test database's
// disc as the disc root, heaps for the packages, and a recorder of the package events.
#include "Platform/Console/DVD.h"
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/BXMLAsset.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Database.h"
#include "Tools/Engine/Core/IDynamicContent.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceSet.h"
#include "Tools/Engine/Core/SceneAsset.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "tests/Engine/Core/EntityTestTypes.h"
#include "tests/Support/RegistrySnapshot.h"
#include "tests/Support/TestHeaps.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/// "Event:Database\Package" for each package event, in order.
class PackageEventRecorder
{
public:
    void OnEvent(const ArgList& list)
    {
        m_Events.push_back(std::string(list.GetName()) + ":" + list.GetString(0) + "\\" + list.GetString(1));
    }
    static ArgSig Sig(const char* pEvent)
    {
        ArgSig sig(pEvent);
        sig.AddString();
        sig.AddString();
        return sig;
    }
    void Listen(bool on)
    {
        Channel* pChannel = ResourceSystem::Instance()->GetChannel();
        for (const char* pEvent : {"PackageLoaded", "PackageUnloaded", "PackageCancelled"})
        {
            EventMap<PackageEventRecorder> map(Sig(pEvent), this, &PackageEventRecorder::OnEvent);
            if (on)
                pChannel->AddEventListener(map);
            else
                pChannel->RemoveEventListener(map);
        }
    }

    std::vector<std::string> m_Events;
};

/// A player-content store that takes nothing over and logs each asset offered, on the loader
/// thread; `m_OnLoad` runs for each offer.
class RecordingContent : public IDynamicContent
{
public:
    bool Load(const char* pResourceID, const char*, Resource*) override
    {
        {
            std::lock_guard<std::mutex> guard(m_Mutex);
            m_Offered.push_back(pResourceID);
        }
        if (m_OnLoad)
            m_OnLoad(pResourceID);
        return false;
    }
    void Save(ResourceHandle*) override {}
    void Reset() override {}
    bool ProcessRequests() override
    {
        ++m_ProcessCalls;
        return true;
    }
    bool PrepareDataFiles() override { return true; }
    bool IsFormattingRequired() override { return false; }

    std::vector<std::string> Offered()
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Offered;
    }

    std::mutex m_Mutex;
    std::vector<std::string> m_Offered;
    std::atomic<int> m_ProcessCalls{0};
    std::function<void(const char*)> m_OnLoad;
};

class DatabaseTest : public EntityTest
{
protected:
    void SetUp() override
    {
        m_Registry.Take();
        EntityTest::SetUp();
        static const MemoryRegistryValue kLevel[] = {
            {"Size", 4 << 20, nullptr}, {"Alignment", 32, nullptr}, {"Bank", 2, nullptr}};
        static const MemoryRegistryValue kShared[] = {
            {"Size", 1 << 20, nullptr}, {"Alignment", 32, nullptr}, {"Bank", 2, nullptr}};
        static const MemoryRegistryHeap kHeaps[] = {{"Level", kLevel, 3}, {"LevelShared", kShared, 3}};
        UseTestHeaps(kHeaps, 2);
        Asset::Register();
        BXMLAsset::Register();
        SceneAsset::Register();
        ResourceSet::Register();
        DVDTestReset();
        DVDTestSetRoot(VQ_DATABASE_DISC);
        m_Recorder.Listen(true);
        m_pDatabase.reset(new Database);
    }
    void TearDown() override
    {
        if (m_pDatabase)
            m_pDatabase->Unload();
        m_pDatabase.reset();
        m_Recorder.Listen(false);
        DVDTestReset();
        EntityTest::TearDown();
        // Registry assets leave their values behind on purpose; the next test starts without them.
        m_Registry.Restore();
    }

    void Open() { m_pDatabase->Load("Database\\Test", "LevelShared"); }
    /// Waits (yielding) until the loader thread has nothing queued or loading.
    void WaitForLoader()
    {
        while (m_pDatabase->GetLoadThread().PackagesQueuedOrLoading())
            Thread::YieldCurrentThread();
    }
    /// The resource registered under the id, or null.
    Resource* Registered(const char* pID)
    {
        ResourceHandleScope scope{ResourceID(pID)};
        return scope.GetHandle()->m_pResource;
    }
    std::vector<std::string> TakeEvents()
    {
        std::vector<std::string> events;
        events.swap(m_Recorder.m_Events);
        return events;
    }

    PackageEventRecorder m_Recorder;
    std::unique_ptr<Database> m_pDatabase;
    RegistrySnapshot m_Registry;
};
