/*
 * Loads packages from small test databases and compares the assets, counts, asserts and events
 * that result. A request either blocks until the package is bound or is queued for the loader
 * thread; queued packages are bound when the main thread calls Process or ProcessAll, which also
 * sends the package events. Tests see the outcome through the resource registry, the package
 * descriptions and the recorded events, and taking the events empties the recorder, so each check
 * covers what happened since the previous one. Tests that need a certain loader state steer it
 * through the dynamic content callback, which runs on the loader thread as an asset is offered.
 */
#include "Tools/Engine/Core/DatabaseUnitTests.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/PlaceholderAsset.h"
#include "Tools/Engine/Core/RegistryAsset.h"
#include "Tools/Engine/Data/BXMLFormat.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Wii/WiiDVDErrorHooks.h"
#include "Tools/Engine/Wii/WiiDVDReader.h"
#include "tests/Engine/Core/DatabaseTestSupport.h"

#include <fstream>

#include <cstring>
#include <fstream>
#include <iterator>
#include <new>

namespace
{
using Events = std::vector<std::string>;

// Gives null both for a null resource and for one of another class. Title follows its argument
// unchecked, so it needs a real document.
BXMLAsset* AsDoc(Resource* pResource)
{
    return dynamic_cast<BXMLAsset*>(pResource);
}

// A missing Title tag and a tag without a value both read as "", so neither can match the texts
// the tests expect.
std::string Title(BXMLAsset* pDoc)
{
    void* pTitle = pDoc->FindFirstChild(pDoc->GetRootTag(), "Title");
    const char* pText = pTitle ? pDoc->GetTagValueString(pTitle) : nullptr;
    return pText ? pText : "";
}

TEST_F(DatabaseTest, OpensTheIndexAndPlacesTheFirstAssetRightAfterIt)
{
    Open();
    const Database::Contents& contents = m_pDatabase->GetContents();
    EXPECT_EQ(contents.numResources, 17);
    EXPECT_EQ(contents.numPackages, 17);
    EXPECT_STREQ(m_pDatabase->GetFilename(), "Database\\Test.wii.database");
    EXPECT_STREQ(m_pDatabase->GetDBName(), "Test");
    EXPECT_TRUE(m_pDatabase->DoesPackageExist("Docs"));
    EXPECT_FALSE(m_pDatabase->DoesPackageExist("docs"));
    // Comparing addresses shows that the lookup returns the entry inside the contents table, not a
    // copy. Shared is therefore package 1, an order the unload test further down relies on too.
    EXPECT_EQ(m_pDatabase->GetPackageDesc("Shared"), &contents.pPackageDescs[1]);
    EXPECT_STREQ(contents.pResourceDescs[2].typeName, "SceneAsset");
    EXPECT_STREQ(contents.pResourceDescs[2].resourceID.ToString(), "Scene");
    // DocA starts at 0 in the index: its bytes begin right after the index document.
    EXPECT_EQ(contents.pResourceDescs[1].start, contents.pResourceDescs[0].start + contents.pResourceDescs[0].size);

    // The last argument asks for a blocking load, so both documents can be looked up straight away
    // without a call to Process.
    m_pDatabase->LoadPackage("Docs", "Level", true);
    BXMLAsset* pDocA = AsDoc(Registered("DocA"));
    ASSERT_NE(pDocA, nullptr);
    EXPECT_EQ(Title(pDocA), "first document");
    EXPECT_STREQ(pDocA->GetName(), "DocA");
    EXPECT_STREQ(pDocA->GetDatabaseFilename(), "Database\\Test.wii.database");
    EXPECT_EQ(pDocA->GetDatabase(), m_pDatabase.get());
    // An asset that came from a package has an ID other than 0, the value of an asset made by
    // hand, and other than the one kept for pushed assets.
    EXPECT_NE(pDocA->GetPackageID(), 0u);
    EXPECT_NE(pDocA->GetPackageID(), unsigned(Asset::PackageID_Pushed));
    EXPECT_EQ(Title(AsDoc(Registered("DocB"))), "second document");
}

TEST_F(DatabaseTest, AnAssetMadeOutsideADatabaseHasNoFilename)
{
    BXMLAsset doc;
    EXPECT_STREQ(doc.GetDatabaseFilename(), "");
    EXPECT_EQ(doc.GetPackageID(), 0u);
}

TEST_F(DatabaseTest, DatabasesThatCannotBeOpenedStayEmpty)
{
    struct Case
    {
        const char* pName;
        const char* pAssert;
    };
    // This is 9 + 70 = 79 characters before the 13 of ".wii.database" are added. The string must
    // outlive the table below, which keeps just its character pointer.
    const std::string longName = "Database\\" + std::string(70, 'x');
    const Case cases[] = {
        {"Database\\Missing", "Database Database\\Missing.wii.database cannot be found"},
        // Names come from level names: nothing outside the disc root is reachable.
        {"..\\DatabaseDisc\\Database\\Test", "cannot be found"},
        {"\\..\\..\\Database\\Test", "cannot be found"},
        // Cut to fit, the name would name another file.
        {longName.c_str(), "cannot be found"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        Database database;
        database.Load(c.pName, "LevelShared");
        ExpectAssert(c.pAssert);
        EXPECT_EQ(database.GetContents().numPackages, 0);
        // A database that failed to load must still take a request: it reports the package as
        // unknown and sends no event, as the check after the loop confirms.
        database.LoadPackage("Docs", "Level", true);
        ExpectAssert("Package Docs cannot be found in");
        database.Unload();
    }
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(DatabaseTest, ADatabasePerLevelNeverRunsOutOfThreadSlots)
{
    // Each database runs a loader thread of its own; the memory manager has 16 heap-stack slots. A
    // thread's id follows its OS record, so each database is made at a new address, as a game's are.
    m_pDatabase.reset();
    // The buffers stay allocated until the test ends, so no later database can be given the
    // address of an earlier one. Freeing each buffer in its round would let the allocator hand the
    // same address out again.
    std::vector<std::unique_ptr<unsigned char[]>> places;
    // With 24 rounds against 16 slots, slots that were not given back would run out before the
    // loop ends.
    for (int level = 0; level < 24; ++level)
    {
        SCOPED_TRACE(level);
        places.emplace_back(new unsigned char[sizeof(Database)]);
        // The buffer holds plain bytes, so the database is built in place and its destructor has
        // to be called by hand below. Freeing the buffer would not run it.
        Database* pDatabase = new (places.back().get()) Database;
        pDatabase->Load("Database\\Test", "LevelShared");
        pDatabase->LoadPackage("Docs", "Level", false);
        while (pDatabase->GetLoadThread().PackagesQueuedOrLoading())
            Thread::YieldCurrentThread();
        // The loader being idle means the package is read, not that it is bound. Process binds on
        // this thread and returns 0 when it had nothing left to bind, so DocA can be looked up
        // after this loop.
        while (pDatabase->Process() != 0)
        {
        }
        EXPECT_EQ(Title(AsDoc(Registered("DocA"))), "first document");
        pDatabase->Unload();
        pDatabase->~Database();
    }
    ExpectNoAssert();
}

TEST_F(DatabaseTest, BlockingLoadReturnsBoundAndUnloadRemovesIt)
{
    Open();
    // The system already holds other resources, so the test compares against this count: the two
    // documents of Docs add 2, and the unload must bring the count back exactly.
    const unsigned int before = m_pSystem->GetResourceCount();
    m_pDatabase->LoadPackage("Docs", "Level", true);
    EXPECT_EQ(TakeEvents(), (Events{"PackageLoaded:Test\\Docs"}));
    EXPECT_EQ(m_pSystem->GetResourceCount(), before + 2);
    EXPECT_EQ(m_pDatabase->GetNumLoadedPackages(), 1);
    // The description belongs to the open index and not to the loaded package, so the same pointer
    // is read again after the unload to see its fields reset.
    const Database::PackageDesc* pDocs = m_pDatabase->GetPackageDesc("Docs");
    EXPECT_TRUE(pDocs->inUse);
    EXPECT_TRUE(pDocs->wasFullyLoaded);
    EXPECT_STREQ(pDocs->heapName, "Level");
    // The package's allocations come from the heap the request named.
    EXPECT_EQ(MemoryManager::Instance().FindHeap(pDocs->pAssets), MemoryManager::Instance().GetHeap("Level"));

    // A second request for a package in use is ignored.
    m_pDatabase->LoadPackage("Docs", "Level", true);
    EXPECT_TRUE(TakeEvents().empty());

    m_pDatabase->UnloadPackage("Docs", true);
    EXPECT_EQ(TakeEvents(), (Events{"PackageUnloaded:Test\\Docs"}));
    EXPECT_EQ(m_pSystem->GetResourceCount(), before);
    EXPECT_EQ(m_pDatabase->GetNumLoadedPackages(), 0);
    EXPECT_EQ(Registered("DocA"), nullptr);
    EXPECT_FALSE(pDocs->inUse);
    EXPECT_FALSE(pDocs->wasFullyLoaded);
    EXPECT_EQ(pDocs->pAssets, nullptr);

    m_pDatabase->UnloadPackage("Nowhere", true);
    ExpectAssert("Package Nowhere cannot be found in Database\\Test.wii.database");
}

TEST_F(DatabaseTest, UnloadingAPackageThatWasNeverLoadedSendsCancelled)
{
    Open();
    // Without blocking, the request is just noted: no event is sent until the next Process. That
    // call returns 0 although it sends one, because a cancelled package does not count as a bound
    // one.
    m_pDatabase->UnloadPackage("Docs", false);
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_EQ(m_pDatabase->Process(), 0);
    EXPECT_EQ(TakeEvents(), (Events{"PackageCancelled:Test\\Docs"}));
}

TEST_F(DatabaseTest, ProcessOutsideTheRenderSafeBlockAsserts)
{
    Open();
    m_Host.m_RenderSafe = false;
    m_pDatabase->Process();
    ExpectAssert("Multithreaded Rendering Bug");
    // Set back before TearDown, which unloads the database while this host is still in use.
    m_Host.m_RenderSafe = true;
}

TEST_F(DatabaseTest, AssetsOfUnregisteredOrNonAssetTypesAreSkipped)
{
    Open();
    m_pDatabase->LoadPackage("Odd", "Level", true);
    ExpectAssert("Unable to find serializer for NoSuchAsset");
    ExpectAssert("QN.Data.Level.WorldEntityData (NotAnAsset) in Database\\Test.wii.database is not an Asset");
    EXPECT_EQ(TakeEvents(), (Events{"PackageLoaded:Test\\Odd"}));
    const Database::PackageDesc* pOdd = m_pDatabase->GetPackageDesc("Odd");
    // Skipped entries keep their place as null and the list is not closed up, so code that walks
    // pAssets has to check each one. The package still counts as loaded, and its remaining
    // document is bound.
    EXPECT_EQ(pOdd->pAssets[0], nullptr);
    EXPECT_EQ(pOdd->pAssets[1], nullptr);
    EXPECT_EQ(Title(AsDoc(Registered("DocB"))), "second document");
    EXPECT_EQ(Registered("Odd"), nullptr);
    m_pDatabase->UnloadPackage("Odd", true);
    EXPECT_EQ(TakeEvents(), (Events{"PackageUnloaded:Test\\Odd"}));
    EXPECT_EQ(Registered("DocB"), nullptr);
}

TEST_F(DatabaseTest, AnAssetIdAlreadyLoadedChainsAndUnloadPromotesOrUnlinks)
{
    struct Case
    {
        const char* pFirstUnloaded;
        const char* pStays;
    };
    // Docs is loaded first, so its DocA is the registered one and the copy from Shared hangs
    // behind it. Unloading Docs first must promote the copy from Shared; unloading Shared first
    // must just cut the chain behind the registered one.
    const Case cases[] = {{"Docs", "Shared"}, {"Shared", "Docs"}};
    Open();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pFirstUnloaded);
        m_pDatabase->LoadPackage("Docs", "Level", true);
        m_pDatabase->LoadPackage("Shared", "Level", true);
        // DocA is the first asset of both packages, and each package makes its own object for it.
        Asset* pFromDocs = m_pDatabase->GetPackageDesc("Docs")->pAssets[0];
        Asset* pFromShared = m_pDatabase->GetPackageDesc("Shared")->pAssets[0];
        ASSERT_NE(pFromShared, pFromDocs);
        EXPECT_EQ(Registered("DocA"), pFromDocs);
        EXPECT_EQ(pFromDocs->GetNextAsset(), pFromShared);

        m_pDatabase->UnloadPackage(c.pFirstUnloaded, true);
        Asset* pKept = m_pDatabase->GetPackageDesc(c.pStays)->pAssets[0];
        EXPECT_EQ(Registered("DocA"), pKept);
        EXPECT_EQ(pKept->GetNextAsset(), nullptr);
        EXPECT_EQ(Title(AsDoc(pKept)), "first document");

        // With the last holder gone the ID must be free again, or the second round would chain its
        // assets behind a leftover.
        m_pDatabase->UnloadPackage(c.pStays, true);
        EXPECT_EQ(Registered("DocA"), nullptr);
        EXPECT_EQ(TakeEvents(), (Events{"PackageLoaded:Test\\Docs", "PackageLoaded:Test\\Shared",
                                        std::string("PackageUnloaded:Test\\") + c.pFirstUnloaded,
                                        std::string("PackageUnloaded:Test\\") + c.pStays}));
    }
}

TEST_F(DatabaseTest, APackageWithEveryAssetTypeLoadsAndUnloadsWithoutAnAssert)
{
    // Types whose class has not landed get a placeholder asset that keeps its bytes.
    const char* const kPlaceholders[] = {"AnimAsset",     "AnimTreeAsset", "DesignerAsset", "EffectAsset",
                                         "FontAsset",     "LocalizeAsset", "LuaAsset",      "MaterialAsset",
                                         "ModelAsset",    "PhysicsAsset",  "ResTypeAsset",  "ShaderAsset",
                                         "SMachineAsset", "SWFAsset",      "TextureAsset",  "WavAsset"};
    // The system is given raw pointers to these serializers, so they must live as long as the
    // database may use them. They are destroyed when the test body ends, before TearDown runs.
    std::vector<std::unique_ptr<PlaceholderAssetSerializer>> serializers;
    for (const char* pType : kPlaceholders)
    {
        serializers.emplace_back(new PlaceholderAssetSerializer(pType));
        m_pSystem->AddResourceType(pType, "Asset", serializers.back().get());
    }
    RegistryAsset::Register();
    m_pDatabase->Load("Database\\Types", "LevelShared");
    m_pDatabase->LoadPackage("Everything", "Level", true);
    EXPECT_EQ(TakeEvents(), (Events{"PackageLoaded:Types\\Everything"}));
    const Database::PackageDesc* pPackage = m_pDatabase->GetPackageDesc("Everything");
    ASSERT_EQ(pPackage->numIndices, 19);
    // Opening at the end makes tellg return the file's size. A file that cannot be opened gives
    // -1, which the check two lines down catches before the size is compared with anything.
    std::ifstream doc(VQ_DATABASE_ASSETS "/DocA.bxml", std::ios::binary | std::ios::ate);
    const int docSize = static_cast<int>(doc.tellg());
    ASSERT_GT(docSize, 0);
    for (int i = 0; i < pPackage->numIndices; ++i)
    {
        Asset* pAsset = pPackage->pAssets[i];
        ASSERT_NE(pAsset, nullptr) << i;
        EXPECT_EQ(Registered(pAsset->GetResourceID().ToString()), pAsset);
        if (PlaceholderAsset* pPlaceholder = dynamic_cast<PlaceholderAsset*>(pAsset))
        {
            // The placeholder assets in this package all carry the bytes of DocA.bxml, so one size
            // fits them all.
            EXPECT_EQ(pPlaceholder->GetNumBytes(), docSize) << pAsset->GetName();
            EXPECT_TRUE(pAsset->GetResourceType()->IsTypeOf(*Asset::StaticType()));
        }
    }
    // The resource reports the type name it was registered under, although its class is the shared
    // placeholder.
    EXPECT_STREQ(Registered("Material")->GetResourceType()->ToString(), "MaterialAsset");
    m_pDatabase->UnloadPackage("Everything", true);
    EXPECT_EQ(TakeEvents(), (Events{"PackageUnloaded:Types\\Everything"}));
    EXPECT_EQ(Registered("Material"), nullptr);
    // Done here and not left to TearDown, because the serializers above are gone by then.
    m_pDatabase->Unload();
    m_pDatabase.reset();
}

TEST_F(DatabaseTest, UnloadAnnouncesEveryPackageAndStopsTheThread)
{
    Open();
    m_pDatabase->LoadPackage("Shared", "Level", true);
    // Drops the load event, so that the list below holds just what Unload sends.
    TakeEvents();
    m_pDatabase->Unload();
    Events events = TakeEvents();
    // One event per package, in index order: Docs at 0 was never loaded and is cancelled, Shared
    // at 1 was loaded and is unloaded. The size is asserted because entry 16 is read below.
    ASSERT_EQ(events.size(), 17u);
    EXPECT_EQ(events[0], "PackageCancelled:Test\\Docs");
    EXPECT_EQ(events[1], "PackageUnloaded:Test\\Shared");
    EXPECT_EQ(events[16], "PackageCancelled:Test\\SceneToo");
    EXPECT_EQ(m_pDatabase->GetContents().numPackages, 0);
    EXPECT_TRUE(m_pDatabase->GetLoadThread().IsDone());
    EXPECT_EQ(Registered("DocA"), nullptr);
}

TEST_F(DatabaseTest, ThreadedQueuedLoadArrivesOnALaterProcess)
{
    Open();
    RecordingContent content;
    m_pDatabase->SetDynamicContent(&content);
    m_pDatabase->LoadPackage("Docs", "Level", false);
    // Two requests before it finishes load it once.
    m_pDatabase->LoadPackage("Docs", "Level", false);
    int frames = 0;
    // The condition takes the events away, so the load event is used up here and the later check
    // for no events proves that the second request did not load the package again. The recorder
    // starts empty, so Process runs at least once.
    while (TakeEvents().empty())
    {
        m_pDatabase->Process();
        Thread::YieldCurrentThread();
        ++frames;
    }
    EXPECT_GE(frames, 1);
    m_pDatabase->ProcessAll();
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_EQ(content.Offered(), (std::vector<std::string>{"DocA", "DocB"}));
    // Two assets were offered but the store's requests were processed once, so that step does not
    // run per asset.
    EXPECT_EQ(content.m_ProcessCalls.load(), 1);
    EXPECT_EQ(Title(AsDoc(Registered("DocA"))), "first document");
}

TEST_F(DatabaseTest, ThreadedProcessBindsAtMostEightPackagesPerCall)
{
    Open();
    for (int i = 0; i < 10; ++i)
        m_pDatabase->LoadPackage(("P" + std::to_string(i)).c_str(), "Level", false);
    // All ten packages are ready before the first Process, so what holds it back to eight is its
    // own limit and not a slow loader.
    WaitForLoader();
    EXPECT_GE(m_pDatabase->Process(), 8);
    Events first = TakeEvents();
    // The number of events, not the return value, pins the limit at exactly eight. The two
    // packages left over come with the next call, still in request order.
    ASSERT_EQ(first.size(), 8u);
    EXPECT_EQ(first[0], "PackageLoaded:Test\\P0");
    EXPECT_EQ(first[7], "PackageLoaded:Test\\P7");
    EXPECT_EQ(m_pDatabase->Process(), 2);
    EXPECT_EQ(TakeEvents(), (Events{"PackageLoaded:Test\\P8", "PackageLoaded:Test\\P9"}));
    EXPECT_EQ(m_pDatabase->Process(), 0);
}

// Runs whose pictures are compared: every package asked for arrives at the next Process, however
// slow the loader is (here it dawdles over each asset), and still at most eight a call.
TEST_F(DatabaseTest, ThreadedProcessWaitingForTheLoaderTakesEveryPackageQueuedBeforeIt)
{
    // The switch is static and so applies to later tests as well. A scope object turns it off even
    // when a failed assertion leaves the test early.
    struct WaitScope
    {
        WaitScope() { Database::SetWaitForLoader(true); }
        ~WaitScope() { Database::SetWaitForLoader(false); }
    } wait;
    Open();
    RecordingContent content;
    // Runs on the loader thread and slows each asset down, so a Process that did not wait would
    // find packages missing.
    content.m_OnLoad = [](const char*)
    {
        for (int i = 0; i < 2000; ++i)
            Thread::YieldCurrentThread();
    };
    m_pDatabase->SetDynamicContent(&content);
    for (int i = 0; i < 10; ++i)
        m_pDatabase->LoadPackage(("P" + std::to_string(i)).c_str(), "Level", false);
    EXPECT_EQ(m_pDatabase->Process(), 8);
    EXPECT_EQ(TakeEvents().size(), 8u);
    m_pDatabase->LoadPackage("Docs", "Level", false);
    // Two packages are left from the first ten and Docs was requested just before this call, which
    // makes 3. Docs can be among them because Process waits for the loader.
    EXPECT_EQ(m_pDatabase->Process(), 3);
    EXPECT_EQ(TakeEvents(), (Events{"PackageLoaded:Test\\P8", "PackageLoaded:Test\\P9", "PackageLoaded:Test\\Docs"}));
    EXPECT_EQ(m_pDatabase->Process(), 0);
}

TEST_F(DatabaseTest, ThreadedCancelWhileQueuedMovesTheLastQueuedPackageIntoItsPlace)
{
    Open();
    RecordingContent content;
    // Both flags are shared between the loader thread, which runs the callback, and this thread,
    // so they have to be atomic.
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    // The loader holds on to P0's first asset until released, so the others stay queued.
    content.m_OnLoad = [&](const char* pID)
    {
        if (std::strcmp(pID, "Doc0") != 0)
            return;
        started = true;
        while (!release)
            Thread::YieldCurrentThread();
    };
    m_pDatabase->SetDynamicContent(&content);
    for (const char* pName : {"P0", "P1", "P2", "P3"})
        m_pDatabase->LoadPackage(pName, "Level", false);
    // Once P0's asset has been offered, P0 is loading and P1, P2 and P3 are still queued, which is
    // the state the cancel needs. Cancelling earlier could meet P0 in the queue as well and change
    // the order checked below.
    while (!started)
        Thread::YieldCurrentThread();

    m_pDatabase->CancelLoad("P1");
    EXPECT_FALSE(m_pDatabase->GetPackageDesc("P1")->inUse);
    // Must come before ProcessAll, which waits for a loader that is itself held until this flag is
    // set.
    release = true;
    m_pDatabase->ProcessAll();
    // The queue was P1, P2, P3. Taking P1 out moves the last one, P3, into its place, which leaves
    // P3, P2, so Doc3 is offered before Doc2 and Doc1 is not offered at all.
    EXPECT_EQ(content.Offered(), (std::vector<std::string>{"Doc0", "Doc3", "Doc2"}));
    EXPECT_EQ(TakeEvents(), (Events{"PackageLoaded:Test\\P0", "PackageLoaded:Test\\P3", "PackageLoaded:Test\\P2",
                                    "PackageCancelled:Test\\P1"}));
    EXPECT_EQ(Registered("Doc1"), nullptr);

    // The cancelled package loads again on a new request.
    m_pDatabase->LoadPackage("P1", "Level", true);
    EXPECT_EQ(TakeEvents(), (Events{"PackageLoaded:Test\\P1"}));
}
} // namespace

namespace
{
// The error hook captures nothing, so it reaches the running fixture's list through this pointer.
// It is set before the hook is installed and cleared after the hook is removed.
std::vector<std::string>* s_pScreens = nullptr;

/// The loader thread meets a disc error on an asset's read; the main thread, waiting on the loader,
/// must run the disc check, whose screen (here: the hook) puts the disc back.
class DatabaseDiscErrorTest : public DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        WiiDVDReader::Instance().SetIsSafeToHandleErrors(1);
        s_pScreens = &m_Screens;
        g_DVDErrorHooks.m_pShowError = [](const char* pText)
        {
            // The prefix records which thread showed the screen, so the test can tell the main
            // thread's disc check from one run by the loader.
            s_pScreens->push_back(std::string(Thread::IsMainThread() ? "main:" : "other:") + pText);
            DVDTestSetDriveStatusScript(nullptr, 0);
        };
    }
    void TearDown() override
    {
        // The hooks go first: a screen shown after the pointer is cleared would write through
        // null.
        g_DVDErrorHooks = DVDErrorHooks();
        s_pScreens = nullptr;
        DatabaseTest::TearDown();
    }

    /// True while the loader's last disc read failed: it waits for the drive until the screen.
    static bool LastReadFailed()
    {
        DVDTestRead read;
        const u32 count = DVDTestGetReadCount();
        // The count is unsigned, so it is tested before 1 is taken from it: 0 - 1 would wrap to
        // 4294967295. A negative result marks a failed read.
        return count > 0 && DVDTestGetRead(count - 1, &read) && read.result < 0;
    }

    std::vector<std::string> m_Screens;
};

TEST_F(DatabaseDiscErrorTest, ThreadedWaitsKeepTheDiscCheckRunning)
{
    enum Wait
    {
        Wait_ProcessAll,
        Wait_CancelLoad,
        Wait_Unload,
    };
    struct Case
    {
        const char* pName;
        Wait wait;
        const char* pEvent;
    };
    const Case cases[] = {
        {"ProcessAll", Wait_ProcessAll, "PackageLoaded:Test\\Docs"},
        // The loader finishes the asset it is reading, then stops before the next one.
        {"CancelLoad", Wait_CancelLoad, "PackageCancelled:Test\\Docs"},
        {"Unload", Wait_Unload, "PackageCancelled:Test\\Docs"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        m_Screens.clear();
        Open();
        RecordingContent content;
        // The loader offers an asset before reading it, so the failure set up here hits the read
        // of DocA that follows. Other assets pass through untouched.
        content.m_OnLoad = [&](const char* pID)
        {
            if (std::strcmp(pID, "DocA") != 0)
                return;
            // The disc stays out until the main thread's screen puts it back (the hook), however
            // long the loader waits on its own.
            DVDTestSetDriveStatus(DVD_STATE_NO_DISK);
            DVDTestFailReads(1, DVD_RESULT_FATAL_ERROR);
        };
        m_pDatabase->SetDynamicContent(&content);
        m_pDatabase->LoadPackage("Docs", "Level", false);
        // The main thread starts waiting only once the loader is stuck on DocA's failed read.
        while (!LastReadFailed() && m_pDatabase->GetLoadThread().PackagesQueuedOrLoading())
            Thread::YieldCurrentThread();
        // The wait above also ends when the loader runs out of work, so a read that never failed
        // is reported here and does not hang the test.
        ASSERT_TRUE(LastReadFailed()) << "the loader read nothing from the disc after DocA was offered";

        if (c.wait == Wait_ProcessAll)
            m_pDatabase->ProcessAll();
        else if (c.wait == Wait_CancelLoad)
        {
            m_pDatabase->CancelLoad("Docs");
            // DocA was being read when the cancel came and is finished once the disc is back; DocB
            // is not started, so the count stays at 1.
            EXPECT_EQ(m_pDatabase->GetPackageDesc("Docs")->numAssetsLoaded, 1);
            // CancelLoad stops the loader but leaves the event to the next processing, so this
            // call is needed for PackageCancelled to arrive.
            m_pDatabase->ProcessAll();
        }
        else
            m_pDatabase->Unload();

        ASSERT_FALSE(m_Screens.empty());
        // Searching backwards from position 0 can match just at the start, so this is a prefix
        // test. The "main:" part shows that the waiting main thread ran the disc check.
        EXPECT_EQ(m_Screens[0].rfind("main:Please insert the", 0), 0u) << m_Screens[0];
        Events events = TakeEvents();
        ASSERT_FALSE(events.empty());
        // Just the first event is compared, since Unload goes on to announce the other packages
        // after Docs.
        EXPECT_EQ(events[0], c.pEvent);
        // The content object ends with this round, so it is detached first. The unload then closes
        // the index for the next Open, and its events are dropped so that they do not show up in
        // the next round.
        m_pDatabase->SetDynamicContent(nullptr);
        m_pDatabase->Unload();
        TakeEvents();
    }
}
} // namespace

namespace
{
TEST_F(DatabaseTest, ACompressedIndexHasItsAssetsAfterTheCompressedBlock)
{
    // Made by the data tool with -z: the asset offsets count from the end of the compressed block.
    std::ifstream file(VQ_DATABASE_DISC "/Database/Packed.wii.database", std::ios::binary);
    unsigned char header[8] = {};
    ASSERT_TRUE(file.read(reinterpret_cast<char*>(header), sizeof(header)));
    // The flags are a big-endian 16-bit value in bytes 6 and 7 of the header. Without this check
    // the test would also pass on a plain index and prove nothing about the compressed block.
    ASSERT_NE(Endian::ReadBigU16(header + 6) & BXMLFLAG_COMPRESSED, 0) << "the index is compressed";
    Database database;
    database.Load("Database\\Packed", "LevelShared");
    EXPECT_EQ(database.GetContents().numResources, 17);
    database.LoadPackage("Docs", "Level", true);
    EXPECT_EQ(Title(AsDoc(Registered("DocA"))), "first document");
    EXPECT_EQ(Title(AsDoc(Registered("DocB"))), "second document");
    database.Unload();
    ExpectNoAssert();
}
} // namespace

namespace
{
TEST_F(DatabaseTest, TheDeveloperTestResourceActsOnItsDatabaseAfterTwoSeconds)
{
    // With the manual clock, time moves just when the test advances it, so the first Tick sees no
    // time pass since Init and must do nothing.
    OSTestSetManualClock(TRUE);
    DatabaseUnitTests::Register();
    std::unique_ptr<DatabaseUnitTests> pTests(new DatabaseUnitTests);
    pTests->Init();
    // The game's heap "SectorA" is not made here.
    ExpectAssert("there is no heap named 'SectorA'");
    ExpectAssert("Database Database\\trapTest2.wii.database cannot be found");
    EXPECT_STREQ(pTests->GetName(), "DatabaseUnitTests");
    pTests->Tick(0.1f);
    ExpectNoAssert();
    // Three seconds in timer ticks, past the two-second delay. The two Tick calls add up to just
    // 0.2 seconds, so it is the clock and not the passed deltas that sets the actions off.
    OSTestAdvanceTime(3 * OS_TIMER_CLOCK);
    pTests->Tick(0.1f);
    // Every action names a package the missing database cannot hold.
    ExpectAssert("cannot be found in Database\\trapTest2.wii.database");
    pTests->RenderSafeUpdate();
    ExpectAssert("there is no heap named 'SectorA'");
    pTests->Uninit();
    // The clock mode outlives this test, so it is switched back for the tests that follow.
    OSTestSetManualClock(FALSE);
}
} // namespace
