// Physics assets: one loaded pack per name shared by count, packs that do not load, live pushes,
// and the copy of a physics system that bodies are built from.
#include "Platform/Console/DVD.h"
#include "Platform/Havok/Common/hkLoader.h"
#include "Platform/Havok/Physics/hkpPhysicsSystem.h"
#include "Tools/Engine/Core/Database.h"
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"
#include "tests/Engine/Physics/PhysicsAssetTestSupport.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
// Looks up the physics data in the asset's pack by type name and returns its first system, still
// owned by the pack. The result is null when the pack holds no physics data. The asset must have a
// root container, and the data at least one system.
hkpPhysicsSystem* FirstSystem(const PhysicsAsset* pAsset)
{
    const hkpPhysicsData* pData =
        static_cast<const hkpPhysicsData*>(pAsset->GetRootContainer()->findObjectByType("hkpPhysicsData"));
    return pData ? pData->getPhysicsSystems()[0] : nullptr;
}
} // namespace

TEST_F(PhysicsAssetTest, AssetsOfOneNameShareOnePackAndFreeItAfterBothInEitherOrder)
{
    for (bool firstGoesFirst : {true, false})
    {
        SCOPED_TRACE(firstGoesFirst);
        // Two packages' assets; the second name differs only in case.
        PhysicsAsset* pFirst = Load("Door.phys", ReadPack("Door.kitpack"), 1);
        PhysicsAsset* pSecond = Load("DOOR.PHYS", ReadPack("Door.kitpack"), 2);
        ASSERT_NE(nullptr, pFirst->GetRootContainer());
        EXPECT_EQ(pFirst->GetRootContainer(), pSecond->GetRootContainer());
        const HavokRootContainer* pShared = PhysicsAsset::FindShared("door.phys");
        ASSERT_NE(nullptr, pShared);
        // Two assets hold two references, but the loader has read one pack: the second load found
        // the entry under its name, ignoring case, and did not read its own bytes.
        EXPECT_EQ(2, pShared->refCount);
        EXPECT_EQ(1, pShared->pHavokLoader->getNumLoaded()) << "the pack is read once";
        EXPECT_EQ(1, PhysicsAsset::GetNumShared());

        // The entry outlives the asset whose name it was made under.
        Free(firstGoesFirst ? pFirst : pSecond);
        pShared = PhysicsAsset::FindShared("Door.phys");
        ASSERT_NE(nullptr, pShared);
        EXPECT_EQ(1, pShared->refCount);
        EXPECT_NE(nullptr, FirstSystem(firstGoesFirst ? pSecond : pFirst));
        Free(firstGoesFirst ? pSecond : pFirst);
        // The last asset takes the entry with it, so the second round starts from nothing.
        EXPECT_EQ(0, PhysicsAsset::GetNumShared());
    }
}

TEST_F(PhysicsAssetTest, APackThatDoesNotLoadAssertsAndLeavesNoRoot)
{
    PhysicsAsset* pAsset = Load("Broken.phys", std::vector<char>{'n', 'o', 't', ' ', 'a', ' ', 'p', 'a', 'c', 'k'});
    // One failed load raises three asserts, the last of which names the asset.
    ExpectAssert("Unexpected end of stream.");
    ExpectAssert("kit pack");
    ExpectAssert("Could not load rig for Broken.phys");
    EXPECT_EQ(nullptr, pAsset->GetRootContainer());
    // The entry is kept for the name until its last asset goes.
    ASSERT_NE(nullptr, PhysicsAsset::FindShared("Broken.phys"));
    EXPECT_EQ(1, PhysicsAsset::FindShared("Broken.phys")->refCount);
}

TEST_F(PhysicsAssetTest, APushReloadsTheSharedEntryInPlace)
{
    PhysicsAsset* pPackaged = Load("Door.phys", ReadPack("Door.kitpack"), 1);
    hkRootLevelContainer* pOld = pPackaged->GetRootContainer();
    // The pushed package id makes this load replace the entry's content. With an ordinary package
    // id, as in the sharing test above, the second asset would have used the pack already there.
    PhysicsAsset* pPushed = Load("Door.phys", ReadPack("Crate.kitpack"), Asset::PackageID_Pushed);
    const HavokRootContainer* pShared = PhysicsAsset::FindShared("Door.phys");
    ASSERT_NE(nullptr, pShared);
    EXPECT_EQ(2, pShared->refCount);
    // The reload goes through the same loader and adds to it: two packs are now loaded, and the
    // entry's root is that of the newer one.
    EXPECT_EQ(2, pShared->pHavokLoader->getNumLoaded());
    EXPECT_EQ(pShared->pRootContainer, pPushed->GetRootContainer());
    // The packaged asset is not redirected. It keeps the root it got when it loaded, so two assets
    // of one entry can see different packs after a push.
    EXPECT_NE(pOld, pPushed->GetRootContainer());
    EXPECT_STREQ("Crate", FirstSystem(pPushed)->getName());
    // The packaged asset's data lives on with the loader.
    EXPECT_STREQ("Door", FirstSystem(pPackaged)->getName());

    // A push that does not load keeps what the entry had.
    PhysicsAsset* pBad = Load("Door.phys", std::vector<char>{'x'}, Asset::PackageID_Pushed);
    ExpectAssert("Unexpected end of stream.");
    ExpectAssert("kit pack");
    ExpectAssert("Could not load rig for Door.phys");
    // The asset whose push failed falls back to the entry's current root, the Crate pack, and
    // still counts as the third reference.
    EXPECT_EQ(pPushed->GetRootContainer(), pBad->GetRootContainer());
    EXPECT_EQ(3, PhysicsAsset::FindShared("Door.phys")->refCount);
}

TEST_F(PhysicsAssetTest, ACloneCopiesTheSystemInOrderAndKeepsWorldConstraints)
{
    PhysicsAsset* pAsset = Load("Door.phys", ReadPack("Door.kitpack"));
    hkpPhysicsSystem* pSource = FirstSystem(pAsset);
    hkpPhysicsSystem* pCopy = HavokManager::ClonePhysicsSystem(pSource);
    ASSERT_NE(nullptr, pCopy);
    EXPECT_STREQ("Door", pCopy->getName());
    EXPECT_EQ(7u, pCopy->getUserData());
    const hkArray<hkpRigidBody*>& bodies = pCopy->getRigidBodies();
    ASSERT_EQ(2, bodies.getSize());
    EXPECT_STREQ("Leaf", bodies[0]->getName());
    EXPECT_STREQ("Handle", bodies[1]->getName());
    // Bodies are new objects, but they share their shapes with the source: the body pointers
    // differ while getShape returns the same address.
    EXPECT_NE(pSource->getRigidBodies()[0], bodies[0]);
    EXPECT_EQ(9, bodies[0]->getProperty(42).getInt());
    EXPECT_EQ(pSource->getRigidBodies()[0]->getShape(), bodies[0]->getShape());
    const hkArray<hkpConstraintInstance*>& constraints = pCopy->getConstraints();
    ASSERT_EQ(2, constraints.getSize());
    // The copied constraints have to join the copied bodies; one that still named a source body
    // would tie the copy to the original.
    EXPECT_EQ(bodies[0], constraints[0]->getEntityA());
    EXPECT_EQ(bodies[1], constraints[0]->getEntityB());
    EXPECT_EQ(bodies[1], constraints[1]->getEntityA());
    EXPECT_EQ(nullptr, constraints[1]->getEntityB()) << "a constraint to the world stays one";
    // Constraint data is shared like the shapes, so a change made through the copy would show in
    // the source too.
    EXPECT_EQ(pSource->getConstraints()[1]->getData(), constraints[1]->getData());
    pCopy->removeReference();
    EXPECT_EQ(nullptr, HavokManager::ClonePhysicsSystem(nullptr));
}

TEST_F(PhysicsAssetTest, AssetsLoadOnALoaderThreadWhileTheWorldSteps)
{
    InitWorld();
    AddBox(0.0f, 5.0f, 0.0f);
    const std::vector<char> door = ReadPack("Door.kitpack");
    // Only the loader thread touches this list until the join, so it needs no lock.
    std::vector<PhysicsAsset*> loaded;
    std::thread loader([&]() {
        // A package loader thread works in its package's heap.
        AllocationScope package("Engine", "loader");
        for (int i = 0; i < 4; ++i)
            loaded.push_back(Load(i % 2 ? "Door.phys" : "DOOR.phys", door, static_cast<unsigned int>(i + 1)));
    });
    // Nothing ties the frames to the loads, so how far they overlap is left to the scheduler.
    for (int frame = 0; frame < 20; ++frame)
        PhysicsSystem::Instance()->StepWorld(0.04f);
    loader.join();
    ASSERT_EQ(4u, loaded.size());
    for (PhysicsAsset* pAsset : loaded)
        EXPECT_EQ(loaded[0]->GetRootContainer(), pAsset->GetRootContainer());
    EXPECT_NE(nullptr, loaded[0]->GetRootContainer());
    EXPECT_EQ(4, PhysicsAsset::FindShared("door.phys")->refCount);
}

TEST_F(PhysicsAssetTest, ThreadedUnloadWaitsForTheLoaderLoadingAssetsOfTheSameName)
{
    // The main thread unloads one package's assets of a name while the loader thread loads another's
    // of that name: both change the one shared entry. Each time, the loader holds the world lock (as
    // a load does) and gives the main thread's unload time to run; the entry must not change
    // meanwhile.
    const std::vector<char> door = ReadPack("Door.kitpack");
    const int kEach = 3;
    std::vector<PhysicsAsset*> unloading;
    // These three references are taken before the loader starts. Unload i can finish only after
    // load i, so the entry keeps at least three and never disappears between rounds.
    for (int i = 0; i < kEach; ++i)
        unloading.push_back(Make("Door.phys", door, 1));
    std::mutex mutex;
    std::condition_variable wake;
    int held = 0;
    int unloaded = 0;
    std::vector<PhysicsAsset*> loaded;
    std::vector<int> changedWhileHeld;
    std::thread loader([&]() {
        AllocationScope package("Engine", "loader");
        for (int i = 0; i < kEach; ++i)
        {
            // Held for the whole round, including the load at its end, so the main thread's unload
            // can take effect only between rounds.
            HavokWorldScopedWriteLock lock;
            const int before = PhysicsAsset::FindShared("Door.phys")->refCount;
            {
                std::unique_lock<std::mutex> guard(mutex);
                held = i + 1;
                wake.notify_all();
                // The wait needs its limit. While the world lock keeps the unload out, the count
                // cannot pass i, and waiting without end would stop both threads. A passing round
                // therefore uses up the full 100 ms.
                wake.wait_for(guard, std::chrono::milliseconds(100), [&]() { return unloaded > i; });
            }
            const HavokRootContainer* pShared = PhysicsAsset::FindShared("Door.phys");
            // Zero means the entry was left alone. If it has gone, the whole earlier count is
            // recorded as lost instead of reading through null.
            changedWhileHeld.push_back(pShared ? pShared->refCount - before : -before);
            loaded.push_back(Make(i % 2 ? "DOOR.phys" : "door.PHYS", door, 2));
        }
    });
    for (int i = 0; i < kEach; ++i)
    {
        {
            std::unique_lock<std::mutex> guard(mutex);
            // Unload i starts only after the loader has announced that it holds the world lock for
            // round i.
            wake.wait(guard, [&]() { return held > i; });
        }
        // The mutex must not be held here. The unload blocks on the world lock, and the loader
        // needs the mutex to return from its timed wait before it can let that lock go.
        unloading[i]->Uninit();
        delete unloading[i];
        std::lock_guard<std::mutex> guard(mutex);
        ++unloaded;
        wake.notify_all();
    }
    loader.join();
    // The loader has ended, so its assets can join the fixture's list without a lock.
    m_Assets.insert(m_Assets.end(), loaded.begin(), loaded.end());
    EXPECT_EQ(std::vector<int>(kEach, 0), changedWhileHeld);
    const HavokRootContainer* pShared = PhysicsAsset::FindShared("Door.phys");
    ASSERT_NE(nullptr, pShared);
    // Three references at the start, three loaded and three unloaded leave three.
    EXPECT_EQ(kEach, pShared->refCount);
    EXPECT_EQ(1, PhysicsAsset::GetNumShared());
    for (PhysicsAsset* pAsset : loaded)
    {
        EXPECT_EQ(pShared->pRootContainer, pAsset->GetRootContainer());
        EXPECT_NE(nullptr, FirstSystem(pAsset));
    }
}

TEST_F(PhysicsAssetTest, PackagesOfOneNameShareThePackUntilTheLastUnloads)
{
    // The disc root set next is state outside the fixture, so the test resets it at both ends.
    DVDTestReset();
    DVDTestSetRoot(VQ_PHYSICS_DISC);
    Database database;
    database.Load("Database\\Physics", "Level");
    for (bool firstGoesFirst : {true, false})
    {
        SCOPED_TRACE(firstGoesFirst);
        database.LoadPackage("PackA", "Level", true);
        database.LoadPackage("PackB", "Level", true);
        database.LoadPackage("PackC", "Level", true);
        const HavokRootContainer* pShared = PhysicsAsset::FindShared("Door.phys");
        ASSERT_NE(nullptr, pShared);
        // Each of the three packages brings its own Door.phys asset, which gives three references
        // to a pack read once.
        EXPECT_EQ(3, pShared->refCount);
        EXPECT_EQ(1, pShared->pHavokLoader->getNumLoaded());
        // PackB is the survivor in the first round and PackA in the second, so taking over the id
        // does not depend on having loaded first or later.
        database.UnloadPackage(firstGoesFirst ? "PackA" : "PackB", true);
        database.UnloadPackage("PackC", true);
        ASSERT_NE(nullptr, PhysicsAsset::FindShared("DOOR.phys"));
        EXPECT_EQ(1, PhysicsAsset::FindShared("DOOR.phys")->refCount);
        // The remaining package's asset has taken the id over and still reads the pack.
        ResourceHandleScope handle{ResourceID("Door.phys")};
        // The handle leads to whichever asset holds the id now; the cast gives null if there is
        // none or it is of another type.
        PhysicsAsset* pAsset = dynamic_cast<PhysicsAsset*>(handle.GetHandle()->m_pResource);
        ASSERT_NE(nullptr, pAsset);
        EXPECT_NE(nullptr, FirstSystem(pAsset));
        // The handle scope is still open here, but a handle is not a reference to the pack, so the
        // shared entry goes with the last package.
        database.UnloadPackage(firstGoesFirst ? "PackB" : "PackA", true);
        EXPECT_EQ(0, PhysicsAsset::GetNumShared());
    }
    database.Unload();
    DVDTestReset();
}
