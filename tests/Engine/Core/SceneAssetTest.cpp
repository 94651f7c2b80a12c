/*
 * Drives scenes through a package database and checks what happens to their entities and resource
 * sets at load, bind, restart and unload. A load creates the contents, binding registers them with
 * the resource system and puts their methods on channels, and an unload reverses this.
 * Registered() and the resource count show what the system holds, and RecordingComponent::s_Live
 * shows whether the components were really freed. ResourceSetTest then sends commands through sets
 * to their members. The last tests take an entity out of a loaded scene, by hand or through the
 * tools link, and check that the unload does not touch it again.
 */
#include "Platform/Console/SO.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Data/Network.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewResource.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewSystem.h"
#include "tests/Engine/Core/DatabaseTestSupport.h"
#include "tests/Engine/ToolsLink/ToolsPeer.h"

#include <fstream>
#include <iterator>
#include <map>

namespace
{
using Names = std::vector<std::string>;

// Names in the scene's own order, so that comparing two lists also checks the order of the
// entities.
Names EntityNames(SceneAsset* pScene)
{
    Names names;
    for (int i = 0; i < pScene->GetNumEntities(); ++i)
        names.push_back(pScene->GetEntity(i)->GetName());
    return names;
}

class SceneAssetTest : public DatabaseTest
{
protected:
    // The Scene package holds an entity whose type has no serializer, so loading it raises this
    // assert. It is taken here so that it does not stay behind for a test's own checks. The result
    // is null when no scene is registered under that id.
    SceneAsset* LoadScene()
    {
        Open();
        m_pDatabase->LoadPackage("Scene", "Level", true);
        ExpectAssert("Unable to find serializer for QN.Data.Level.NoSuchEntityData");
        return dynamic_cast<SceneAsset*>(Registered("Scene"));
    }
    // Looks the id up and compares pointers, so another resource registered under the same id does
    // not pass.
    bool IsRegistered(Resource* pResource) { return Registered(pResource->GetResourceID().ToString()) == pResource; }
};

TEST_F(SceneAssetTest, APackagedSceneCreatesRegistersBindsAndTearsDownItsContents)
{
    SceneAsset* pScene = LoadScene();
    ASSERT_NE(pScene, nullptr);
    EXPECT_EQ(pScene->GetState(), SceneAsset::State_Bound);
    // The entity of an unregistered type is not counted.
    EXPECT_EQ(EntityNames(pScene), (Names{"Lamp", "Crate", "Door"}));
    ASSERT_EQ(pScene->GetNumSets(), 4);
    EXPECT_STREQ(pScene->GetSet(0)->GetName(), "Group");
    for (int i = 0; i < pScene->GetNumEntities(); ++i)
        EXPECT_TRUE(IsRegistered(pScene->GetEntity(i)));
    for (int i = 0; i < pScene->GetNumSets(); ++i)
        EXPECT_TRUE(IsRegistered(pScene->GetSet(i)));
    // Bound: the entity methods are on the channels.
    Entity* pDoor = pScene->GetEntity(2);
    // The handle goes along as the first argument of the method, and the scope keeps its reference
    // for the length of the test.
    ResourceHandleScope door(pDoor);
    pDoor->GetChannel()->ExecuteMethod(ArgList("Enable", door.GetHandle(), false));
    EXPECT_FALSE(pDoor->IsEnabled());
    // Two live components belong to this scene; after the unload the number has to be 0.
    EXPECT_EQ(RecordingComponent::s_Live, 2);

    m_pDatabase->UnloadPackage("Scene", true);
    EXPECT_EQ(Registered("Scene"), nullptr);
    for (const char* pID : {"00000000-0000-0000-0000-0000000000e1", "00000000-0000-0000-0000-000000000051"})
        EXPECT_EQ(Registered(pID), nullptr);
    EXPECT_EQ(RecordingComponent::s_Live, 0);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"PackageLoaded:Test\\Scene", "PackageUnloaded:Test\\Scene"}));
}

TEST_F(SceneAssetTest, ASceneSharedByTwoPackagesIsBoundOnceAndItsSuccessorTakesOver)
{
    SceneAsset* pFirst = LoadScene();
    ASSERT_NE(pFirst, nullptr);
    // Taken while only the first scene is loaded. The same number is expected after the second
    // load, which adds nothing, and after the handover, which swaps one set of contents for
    // another of equal size.
    const unsigned int count = m_pSystem->GetResourceCount();
    m_pDatabase->LoadPackage("SceneToo", "Level", true);
    ExpectAssert("Unable to find serializer for QN.Data.Level.NoSuchEntityData");
    // The second scene has to be fetched from its package, since looking the id up still gives the
    // first one.
    SceneAsset* pSecond = dynamic_cast<SceneAsset*>(m_pDatabase->GetPackageDesc("SceneToo")->pAssets[0]);
    ASSERT_NE(pSecond, nullptr);
    // Chained behind the first and not bound: none of its entities is added beside the first's.
    EXPECT_EQ(pFirst->GetNextAsset(), pSecond);
    EXPECT_EQ(pSecond->GetState(), SceneAsset::State_Loaded);
    EXPECT_EQ(m_pSystem->GetResourceCount(), count);

    // Unloading the first package makes the second scene the registered one, bound with its own
    // entities under the same ids.
    m_pDatabase->UnloadPackage("Scene", true);
    EXPECT_EQ(Registered("Scene"), pSecond);
    EXPECT_EQ(pSecond->GetState(), SceneAsset::State_Bound);
    EXPECT_EQ(m_pSystem->GetResourceCount(), count);
    ASSERT_GT(pSecond->GetNumEntities(), 0);
    for (int i = 0; i < pSecond->GetNumEntities(); ++i)
        EXPECT_TRUE(IsRegistered(pSecond->GetEntity(i))) << i;
    m_pDatabase->UnloadPackage("SceneToo", true);
    EXPECT_EQ(Registered("Scene"), nullptr);
    EXPECT_LT(m_pSystem->GetResourceCount(), count);
}

TEST_F(SceneAssetTest, EntitiesSharingAnIdLeaveNoNameBehindAcrossReloads)
{
    // The second entity is refused at add; unloading and loading the scene again must find the
    // name lookup naming only live entities (the refused one's name text is freed with it).
    m_pDatabase->Load("Database\\Types", "LevelShared");
    // Two rounds, because a name left behind by the first unload would only show up when the
    // lookup is used again.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        m_pDatabase->LoadPackage("Twins", "Level", true);
        ExpectAssert(
            "AddResource called on Resource 00000000-0000-0000-0000-0000000000f1/TwinB, which was already added");
        SceneAsset* pScene = dynamic_cast<SceneAsset*>(Registered("Twins"));
        ASSERT_NE(pScene, nullptr);
        // Both entities stay in the scene's list although the second was refused by the resource
        // system. The scene still owns it and frees it with the rest.
        ASSERT_EQ(pScene->GetNumEntities(), 2);
        EXPECT_EQ(Registered("00000000-0000-0000-0000-0000000000f1"), pScene->GetEntity(0));
        {
            ResourceHandleScope first("TwinA");
            EXPECT_EQ(ResourceHandle::GetResource(first.GetHandle(), __FILE__, __LINE__), pScene->GetEntity(0));
            // A lookup by name finds only registered resources. TwinB was refused, so the scope
            // has no handle at all, unlike a scope made from an unknown id, which gets one.
            ResourceHandleScope second("TwinB");
            EXPECT_EQ(second.GetHandle(), nullptr);
        }
        m_pDatabase->UnloadPackage("Twins", true);
        ResourceHandleScope gone("TwinA");
        EXPECT_EQ(gone.GetHandle(), nullptr);
    }
}

// Passing false queues the loads, and ProcessAll sees them through to the end. The outcome has to
// match that of an immediate load: same entities, same order, bound and registered.
TEST_F(SceneAssetTest, ThreadedScenesLoadOnTheLoaderThreadAndBindOnTheMainThread)
{
    Open();
    m_pDatabase->LoadPackage("Scene", "Level", false);
    m_pDatabase->LoadPackage("Late", "Level", false);
    m_pDatabase->ProcessAll();
    ExpectAssert("Unable to find serializer for QN.Data.Level.NoSuchEntityData");
    SceneAsset* pScene = dynamic_cast<SceneAsset*>(Registered("Scene"));
    ASSERT_NE(pScene, nullptr);
    EXPECT_EQ(EntityNames(pScene), (Names{"Lamp", "Crate", "Door"}));
    EXPECT_EQ(pScene->GetState(), SceneAsset::State_Bound);
    EXPECT_TRUE(IsRegistered(pScene->GetSet(0)));
    // Two components from Scene and one from Late.
    EXPECT_EQ(RecordingComponent::s_Live, 3);
    m_pDatabase->Unload();
    EXPECT_EQ(RecordingComponent::s_Live, 0);
    // Two loads, then one event per package of the database.
    EXPECT_EQ(TakeEvents().size(), 19u);
}

TEST_F(SceneAssetTest, ARestartBringsBackTheSameEntitiesInTheSameOrder)
{
    SceneAsset* pScene = LoadScene();
    ASSERT_NE(pScene, nullptr);
    const Names first = EntityNames(pScene);
    const int sets = pScene->GetNumSets();

    // The scene leaves the system before its contents are torn down. The way back runs in the
    // opposite direction: add, Reinit, Prebind, Bind.
    m_pSystem->RemoveResource(pScene);
    pScene->UninitContents();
    EXPECT_EQ(pScene->GetState(), SceneAsset::State_Invalid);
    EXPECT_EQ(pScene->GetNumEntities(), 0);
    EXPECT_EQ(Registered("00000000-0000-0000-0000-0000000000e1"), nullptr);
    m_pSystem->AddResource(pScene);
    // Reinit creates the contents again, so the entity of unknown type is reported a second time.
    pScene->Reinit();
    ExpectAssert("Unable to find serializer for QN.Data.Level.NoSuchEntityData");
    pScene->Prebind();
    pScene->Bind();

    EXPECT_EQ(EntityNames(pScene), first);
    EXPECT_EQ(pScene->GetNumSets(), sets);
    EXPECT_EQ(pScene->GetState(), SceneAsset::State_Bound);
    // The entities are new objects after the restart, so the pointer has to be fetched from the
    // scene again; one kept from before UninitContents would dangle.
    EXPECT_TRUE(IsRegistered(pScene->GetEntity(2)));
    m_pDatabase->UnloadPackage("Scene", true);
    EXPECT_EQ(RecordingComponent::s_Live, 0);
}

TEST_F(SceneAssetTest, ScenesOutsideADatabaseTearDownOnlyWhatTheirStateNeeds)
{
    std::ifstream file(VQ_DATABASE_DISC "/../DatabaseAssets/Scene.bxml", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    MemoryInputStream stream;
    // The stream reads from the vector's memory, so bytes is declared before it and outlives it.
    stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
    ObjectSerializer serializer;
    serializer.Wrap(&stream);

    SceneAsset scene;
    // Two different Inits: the first gives the scene its identity, the second reads its contents
    // from the serializer.
    scene.Init(ResourceID("LooseScene"), "LooseScene", false);
    scene.Init(&serializer);
    ExpectAssert("Unable to find serializer for QN.Data.Level.NoSuchEntityData");
    // Reading creates the entities and their components but stops at Loaded; binding is a separate
    // step that this test leaves out.
    EXPECT_EQ(scene.GetState(), SceneAsset::State_Loaded);
    EXPECT_EQ(scene.GetNumEntities(), 3);
    EXPECT_EQ(RecordingComponent::s_Live, 2);
    // Never bound: nothing is unbound or removed (either would assert).
    scene.UninitContents();
    EXPECT_EQ(RecordingComponent::s_Live, 0);
    EXPECT_EQ(scene.GetNumSets(), 0);
    // The scene itself still needs its Uninit before the destructor runs at the end of the test,
    // as a resource deleted without it asserts.
    scene.Uninit();
}

TEST_F(SceneAssetTest, ASceneWithoutEntitiesOrSetsBindsNormally)
{
    Open();
    // LoadScene does not fit here: this package has no entity of unknown type, so there is no
    // assert to take. The package is called Empty, but its scene is registered as SceneEmpty.
    m_pDatabase->LoadPackage("Empty", "Level", true);
    SceneAsset* pScene = dynamic_cast<SceneAsset*>(Registered("SceneEmpty"));
    ASSERT_NE(pScene, nullptr);
    EXPECT_EQ(pScene->GetNumEntities(), 0);
    EXPECT_EQ(pScene->GetNumSets(), 0);
    EXPECT_EQ(pScene->GetState(), SceneAsset::State_Bound);
}

// Runs each test with the Scene package loaded and its sets at hand by name. Commands go through a
// set's channel, as game code would send them, and the effect is read from the members.
class ResourceSetTest : public SceneAssetTest
{
protected:
    void SetUp() override
    {
        SceneAssetTest::SetUp();
        m_pScene = LoadScene();
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests can
        // use m_pScene without checking it.
        ASSERT_NE(m_pScene, nullptr);
        for (int i = 0; i < m_pScene->GetNumSets(); ++i)
            m_Sets[m_pScene->GetSet(i)->GetName()] = m_pScene->GetSet(i);
    }
    void Execute(ResourceSet* pSet, const ArgList& list) { pSet->GetChannel()->ExecuteMethod(list); }
    // Finds an entity of the scene by its exact name, or returns null. Entities from other
    // packages, such as the one in Late, are not searched.
    Entity* Member(const char* pName)
    {
        for (int i = 0; i < m_pScene->GetNumEntities(); ++i)
        {
            if (std::string(m_pScene->GetEntity(i)->GetName()) == pName)
                return m_pScene->GetEntity(i);
        }
        return nullptr;
    }

    SceneAsset* m_pScene = nullptr;
    // Filled in SetUp and read with operator[], which inserts a null pointer for a name that is
    // not there; a misspelled set name therefore crashes the test instead of failing a check.
    std::map<std::string, ResourceSet*> m_Sets;
};

TEST_F(ResourceSetTest, CommandsReachOnlyTheMembersLoadedAtThatMoment)
{
    ResourceSet* pGroup = m_Sets["Group"];
    ResourceHandleScope handle(pGroup);
    // Enable on a set is meant for its members. The set's own bits are compared before and after
    // to show that it does not disable itself.
    const unsigned int ownState = pGroup->GetState().GetBits();
    Execute(pGroup, ArgList("Enable", handle.GetHandle(), false));
    EXPECT_FALSE(Member("Lamp")->IsEnabled());
    EXPECT_FALSE(Member("Crate")->IsEnabled());
    EXPECT_TRUE(Member("Door")->IsEnabled());
    EXPECT_EQ(pGroup->GetState().GetBits(), ownState);

    // A member in a later package is reached once it is loaded.
    m_pDatabase->LoadPackage("Late", "Level", true);
    SceneAsset* pLate = dynamic_cast<SceneAsset*>(Registered("SceneLate"));
    ASSERT_NE(pLate, nullptr);
    Entity* pLateEntity = pLate->GetEntity(0);
    // The command has to be sent again: the first one went out before this entity was loaded, and
    // a set does not replay old commands to members that arrive later.
    Execute(pGroup, ArgList("Enable", handle.GetHandle(), false));
    EXPECT_FALSE(pLateEntity->IsEnabled());
    Execute(pGroup, ArgList("Enable", handle.GetHandle(), true));
    EXPECT_TRUE(Member("Lamp")->IsEnabled());
    EXPECT_TRUE(pLateEntity->IsEnabled());

    // A component only some members have changes those members only.
    Component* pBulb = Member("Lamp")->GetComponent("Bulb");
    Component* pLateBulb = pLateEntity->GetComponent("Bulb");
    Component* pLid = Member("Crate")->GetComponent("Lid");
    Execute(pGroup, ArgList("EnableComponent", handle.GetHandle(), "Bulb", false));
    EXPECT_FALSE(pBulb->GetState().IsEnabled());
    EXPECT_FALSE(pLateBulb->GetState().IsEnabled());
    EXPECT_TRUE(pLid->GetState().IsEnabled());
    ExpectNoAssert();
}

// Notes the name of the resource each event came from, in order of arrival.
class CustomEventCounter
{
public:
    void OnEvent(const ArgList& list)
    {
        // Argument 0 of the event is the sender's handle. GetResource returns null for a resource
        // that is not loaded, so this relies on the sender being alive while its event is handled.
        m_Senders.push_back(ResourceHandle::GetResource(list.GetResourceHandle(0), __FILE__, __LINE__)->GetName());
    }
    Names m_Senders;
};

TEST_F(ResourceSetTest, ACustomEventIsSentByEachLoadedMemberOnItsOwnChannel)
{
    ResourceSet* pGroup = m_Sets["Group"];
    ResourceHandleScope handle(pGroup);
    // The signature must match the event in name and in the type and order of its arguments:
    // sender, text, number.
    ArgSig sig("CustomEvent");
    sig.AddResourceHandle();
    sig.AddString();
    sig.AddInt();
    CustomEventCounter members, set;
    // Events sent on an entity's own channel also reach the channel of its type, so one listener
    // here hears every member.
    Channel* pEntities = WorldEntity::StaticType()->GetChannel();
    pEntities->AddEventListener(EventMap<CustomEventCounter>(sig, &members, &CustomEventCounter::OnEvent));
    pGroup->GetChannel()->AddEventListener(EventMap<CustomEventCounter>(sig, &set, &CustomEventCounter::OnEvent));
    Execute(pGroup, ArgList("SendCustomEvent", handle.GetHandle(), "Ring", 3));
    // The listeners point at the two local counters and have to go before those are destroyed.
    // Removal takes an equal EventMap built anew, not the object that was added.
    pEntities->RemoveEventListener(EventMap<CustomEventCounter>(sig, &members, &CustomEventCounter::OnEvent));
    pGroup->GetChannel()->RemoveEventListener(EventMap<CustomEventCounter>(sig, &set, &CustomEventCounter::OnEvent));
    // Group also lists an entity of the Late package. It is not loaded here, so it sends nothing.
    EXPECT_EQ(members.m_Senders, (Names{"Lamp", "Crate"}));
    EXPECT_TRUE(set.m_Senders.empty());
}

TEST_F(ResourceSetTest, MembersThatAreNotEntitiesAndSetsThatHoldThemselvesAreReported)
{
    // Brings in the member of Mixed that is not an entity. Until it is loaded the set would pass
    // over it, and the cast would not be tried.
    m_pDatabase->LoadPackage("Shared", "Level", true);
    ResourceSet* pMixed = m_Sets["Mixed"];
    ResourceHandleScope mixed(pMixed);
    Execute(pMixed, ArgList("Show", mixed.GetHandle(), false));
    ExpectAssert("Resource cast does not match.  Resource: BXMLAsset is trying to be cast to Entity");
    // The failed cast costs only that member; Door, in the same set, is still hidden.
    EXPECT_FALSE(Member("Door")->GetState().IsVisible());

    ResourceSet* pLoop = m_Sets["Loop"];
    ResourceHandleScope loop(pLoop);
    // A set that passed the command to itself would recurse without end. It reports itself instead
    // and carries on with its other members, so Lamp is disabled.
    Execute(pLoop, ArgList("Enable", loop.GetHandle(), false));
    ExpectAssert("ResourceSet Loop is a member of itself");
    EXPECT_FALSE(Member("Lamp")->IsEnabled());

    // An empty member list passes nothing on.
    ResourceSet* pEmpty = m_Sets["Empty"];
    EXPECT_EQ(pEmpty->GetHandleList()->GetSize(), 0);
    pEmpty->Enable(false);
    ExpectNoAssert();
}

TEST_F(ResourceSetTest, UnloadingTheSetReleasesOneReferencePerMember)
{
    const ResourceID late("00000000-0000-0000-0000-0000000000f1");
    // Gives the existing handle for this id and adds a reference, which must be released by hand
    // below.
    ResourceHandle* pLate = m_pSystem->GetHandle(late);
    // Only the set refers to the member that never loaded; this test holds one more.
    EXPECT_EQ(pLate->GetRefCount(), 2u);
    m_pDatabase->UnloadPackage("Scene", true);
    EXPECT_EQ(pLate->GetRefCount(), 1u);
    m_pSystem->ReleaseHandle(pLate);
    // With the set's reference gone and the test's released, nothing holds the handle and the
    // system drops it.
    EXPECT_FALSE(m_pSystem->DoesHandleExist(late));
}
} // namespace

TEST_F(SceneAssetTest, AnEntityTakenOutOfItsSceneIsTheCallersAndTheUnloadNeverMeetsIt)
{
    SceneAsset* pScene = LoadScene();
    ASSERT_NE(pScene, nullptr);
    // As a live edit holds a level entity: out of the resource system, unbound, still listed.
    Entity* pCrate = pScene->GetEntity(1);
    pCrate->Unbind();
    m_pSystem->RemoveResource(pCrate);
    // Takes the entity off the list of the scene that holds it, without freeing it. The second
    // call below finds no such entity and returns false. From here on the caller has to
    // uninitialize and delete it.
    EXPECT_TRUE(SceneAsset::RemoveEntityFromScenes(pCrate));
    EXPECT_EQ(EntityNames(pScene), (Names{"Lamp", "Door"}));
    EXPECT_FALSE(SceneAsset::RemoveEntityFromScenes(pCrate));
    pCrate->Uninit();
    delete pCrate;

    // The unload tears down the two left, once each (the sanitizer run sees a second free).
    m_pDatabase->UnloadPackage("Scene", true);
    EXPECT_EQ(Registered("Scene"), nullptr);
    EXPECT_EQ(RecordingComponent::s_Live, 0);
}

namespace
{
/// A scene loaded while the tools link is connected to a loopback peer.
class SceneAssetLinkTest : public SceneAssetTest
{
protected:
    void SetUp() override
    {
        SceneAssetTest::SetUp();
        // The sockets are reset before the network starts and again after it has stopped, so that
        // no test sees another's state.
        SOTestReset();
        Network::Instance().Init();
        RealtimePreviewResource::Register();
        Registry* pRegistry = Registry::Instance();
        // These values point the link at the loopback peer, and they are set before the test calls
        // the link's Init.
        pRegistry->AllocHandle("Debug", "EnableRealtimePreview")->SetValue(true);
        pRegistry->AllocHandle("Debug", "ToolsHostname")->SetValue("127.0.0.1");
        pRegistry->AllocHandle("Debug", "ToolsPort")->SetValue(static_cast<int>(m_Peer.GetPort()));
    }
    void TearDown() override
    {
        // Shuts down in reverse order: the link uses the network, so it goes first, and the
        // database fixture goes last.
        RealtimePreviewSystem::Instance()->Uninit();
        Network::Instance().Uninit();
        SOTestReset();
        SceneAssetTest::TearDown();
    }

    ToolsPeer m_Peer;
};
} // namespace

TEST_F(SceneAssetLinkTest, ALevelEntityQueuedByTheToolsIsFreedByADropAndTheUnloadNeverMeetsIt)
{
    SceneAsset* pScene = LoadScene();
    ASSERT_NE(pScene, nullptr);
    RealtimePreviewSystem* pLink = RealtimePreviewSystem::Instance();
    pLink->Init();
    // Connecting takes steps at both ends, and both are driven from this thread. Each poll
    // therefore ticks the link and then lets the peer try to accept.
    ASSERT_TRUE(PollUntil(
        [&]
        {
            pLink->Tick(0.016f);
            return m_Peer.TryAccept() && pLink->IsConnected();
        }));
    // A live edit of a level entity waiting for an asset it asked for: out of the resource system,
    // unbound, still in its scene's list, and the link's.
    ResourceHandle* pMissing = m_pSystem->GetHandle(ResourceID("Missing"));
    // Noted before the request, which takes a reference of its own. The count coming back to this
    // number is the sign that the drop was handled.
    const unsigned int references = pMissing->GetRefCount();
    {
        // SendAssetRequest is called with the link's lock held; the scope lets go of it before the
        // next Tick.
        ScopeLock lock(pLink->GetLock());
        pLink->SendAssetRequest(pMissing);
    }
    Entity* pCrate = pScene->GetEntity(1);
    pCrate->Unbind();
    m_pSystem->RemoveResource(pCrate);
    pLink->AddQueuedEntity(pCrate, "EntityReloaded");
    // With the request still open, a tick must leave the queued entity alone, so the scene still
    // lists it.
    pLink->Tick(0.016f);
    EXPECT_EQ(EntityNames(pScene), (Names{"Lamp", "Crate", "Door"}));

    // The tools go away: the drop frees the entity and gives the requested reference back.
    m_Peer.Close();
    ASSERT_TRUE(PollUntil(
        [&]
        {
            pLink->Tick(0.016f);
            return pMissing->GetRefCount() == references;
        }));
    EXPECT_EQ(EntityNames(pScene), (Names{"Lamp", "Door"}));
    // The reference this test took with GetHandle, separate from the one the link gave back.
    pMissing->Release();

    // The unload tears down the two left, once each (the sanitizer run sees a second free).
    m_pDatabase->UnloadPackage("Scene", true);
    EXPECT_EQ(Registered("Scene"), nullptr);
    EXPECT_EQ(RecordingComponent::s_Live, 0);
}
