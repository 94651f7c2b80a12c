// The tools' live editing commands against a connected link: entities re-initialised and created
// from pushed object data, and pushed assets, with the assets they ask for requested from the tools.
#include "Platform/Console/SO.h"
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/BXMLAsset.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Network.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/ToolsLink/Commands/RealtimePreviewCommands.h"
#include "Tools/Engine/ToolsLink/NetworkMessage.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewResource.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewSystem.h"
#include "tests/Engine/ToolsLink/PeerCodec.h"
#include "tests/Engine/ToolsLink/PeerPayload.h"
#include "tests/Engine/ToolsLink/ToolsLinkFixture.h"
#include "tests/Engine/ToolsLink/ToolsPeer.h"
#include "tests/Support/BXMLTestDocument.h"
#include "tests/Support/RegistrySnapshot.h"
#include "tests/Support/ResourceSystemReset.h"
#include "tests/Support/ToolsLinkTap.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// The fixed ids let a test tell the cases apart: the first belongs to the entity that AddEntity
// puts in the resource system, the second stays unknown there until a CreateEntity command has
// been carried out.
const char* const kEntityId = "00000000-0000-0000-0000-00000000e001";
const char* const kCreatedId = "00000000-0000-0000-0000-00000000e002";
// Serves as both the id and the name of the model. The part after the dot matters: a push to
// "Thing.nosuch" is expected to look for a serializer called "nosuchAsset", so this id leads to a
// BXMLAsset.
const char* const kModelId = "Pushed.bxml";

/// An entity that keeps the model its object data names, and counts its loads.
class PreviewEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<PreviewEntity> s_Serializer;

    void Init(ObjectSerializer* pSerializer) override
    {
        {
            // The inner block closes this scope before "Model" is read, so the base class's
            // namespace covers Entity::Init alone and the model is looked up among this type's own
            // fields.
            SerializerScope scope(Entity::GetNamespace(), pSerializer);
            Entity::Init(pSerializer);
        }
        // The handle taken here is given back in Uninit, so each entity that has read its data
        // must go through Uninit before it is deleted.
        pSerializer->ReadResourceHandle("Model", &m_pModel, false);
        // Counts this overload alone. An entity set up by id and name, as AddEntity does, stays at
        // 0, so any other value shows that pushed data was read into it.
        ++m_Loads;
    }
    using Entity::Init;
    void Uninit() override
    {
        // Object data may never have been read, which leaves no handle to release. Clearing the
        // pointer afterwards keeps a second Uninit from releasing the same handle twice.
        if (m_pModel)
            ResourceSystem::Instance()->ReleaseHandle(m_pModel);
        m_pModel = nullptr;
        Entity::Uninit();
    }

    ResourceHandle* m_pModel = nullptr;
    int m_Loads = 0;
};

/// A resource registered under an asset's type name that is no asset.
class NotAnAsset : public Resource
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<NotAnAsset> s_Serializer;
    // Reads nothing, because the type only has to be creatable by its serializer; a push that
    // reaches it must be refused for its type and not for its content.
    void Init(ObjectSerializer*) override {}
    using Resource::Init;
};

// The name given here is the one object data is matched by, so it has to agree with the type named
// in the fixture documents.
Resource::DefaultSerializer<PreviewEntity> PreviewEntity::s_Serializer("QN.Data.Level.PreviewEntityData");
Resource::DefaultSerializer<NotAnAsset> NotAnAsset::s_Serializer("ProbeAsset");

using PeerCodec::Payload;

/// Events with one resource handle, by name, in order, on one channel.
struct HandleEvents
{
    // Registers one listener per name. Each listener holds this object's address, so the recorder
    // must stay where it was built and the channel must outlive it.
    HandleEvents(Channel* pChannel, std::vector<const char*> names) : m_pChannel(pChannel), m_Names(std::move(names))
    {
        for (const char* pName : m_Names)
            m_pChannel->AddEventListener(EventMap<HandleEvents>(Sig(pName), this, &HandleEvents::OnEvent));
    }
    ~HandleEvents()
    {
        // Removal rebuilds the same signature, object and method that the constructor registered,
        // so m_Names must not change in between or a listener would be left pointing at a dead
        // object.
        for (const char* pName : m_Names)
            m_pChannel->RemoveEventListener(EventMap<HandleEvents>(Sig(pName), this, &HandleEvents::OnEvent));
    }
    static ArgSig Sig(const char* pName)
    {
        // An event is matched by its signature as well as its name, so the single resource handle
        // argument has to be declared here for OnEvent to receive it.
        ArgSig sig(pName);
        sig.AddResourceHandle();
        return sig;
    }
    // All names share one list, so a comparison with m_Events checks the order between different
    // events as well as their number and handles.
    void OnEvent(const ArgList& list) { m_Events.emplace_back(list.GetName(), list.GetResourceHandle(0)); }

    Channel* m_pChannel;
    std::vector<const char*> m_Names;
    std::vector<std::pair<std::string, ResourceHandle*>> m_Events;
};

std::vector<char> FixtureBytes(const char* pName)
{
    // A file that cannot be opened gives an empty vector and no error, which is why two of the
    // tests assert that the bytes are not empty before they push them.
    std::ifstream in(std::string(VQ_FIXTURE_DIR) + "/" + pName, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LiveEditingCommandsTest : public ToolsLinkFixture
{
protected:
    void SetUp() override
    {
        ToolsLinkFixture::SetUp();
        // The snapshot comes before the debug values below are written, so that Restore in
        // TearDown puts back what was there before the test.
        m_Registry.Take();
        StartLinkSystems();
        Entity::Register();
        PreviewEntity::Register();
        NotAnAsset::Register();
        Asset::Register();
        BXMLAsset::Register();
        Network::Instance().Init();
        InstallRealtimePreviewCommands();
        Registry* pRegistry = Registry::Instance();
        // The three settings point the link at this test's own peer, whose port is known only at
        // run time. They are written before Init and the first Tick, so the link never runs
        // without them.
        pRegistry->AllocHandle("Debug", "EnableRealtimePreview")->SetValue(true);
        pRegistry->AllocHandle("Debug", "ToolsHostname")->SetValue("127.0.0.1");
        pRegistry->AllocHandle("Debug", "ToolsPort")->SetValue(static_cast<int>(m_Peer.GetPort()));
        Link()->Init();
        // Connected: every connection attempt drops what the link has queued.
        ASSERT_TRUE(PollUntil(
            [&]
            {
                // Accepting the connection is not enough to end the poll: the peer must also have
                // received a packet. The link is ticked on every pass, since it makes progress
                // only when ticked.
                Link()->Tick(0.016f);
                return m_Peer.TryAccept() && !m_Peer.TakePackets().empty();
            }));
    }
    void TearDown() override
    {
        for (Resource* pResource : m_Owned)
        {
            // A modified entity is out of the resource system while it waits in the link's queue,
            // so a test that stops early can leave one there. Unbinding and removal are skipped
            // for it, but Uninit and delete still run.
            if (ResourceSystem::Instance()->IsAdded(pResource))
            {
                pResource->Unbind();
                ResourceSystem::Instance()->RemoveResource(pResource);
            }
            pResource->Uninit();
            delete pResource;
        }
        // The link goes down after the owned resources, which still need the resource system, and
        // before StopLinkSystems ends the systems it runs on.
        Link()->Uninit();
        RealtimePreviewSystem::SetCommandHook(nullptr);
        StopLinkSystems();
        m_Registry.Restore();
    }

    static RealtimePreviewSystem* Link() { return RealtimePreviewSystem::Instance(); }

    /// Delivers one command as the link does: an event of its name with the received message.
    static void Command(const char* pName, const Payload& payload)
    {
        // The packet is kept in a local until SendEvent returns, because the message is built from
        // a raw pointer to its bytes. Nothing crosses the socket, so the handler has finished when
        // Command returns and a test can check its effects at once.
        const std::vector<uint8_t> packet = PeerCodec::Encode(pName, payload.m_Bytes);
        NetworkMessage message(packet.data());
        NetworkMessage* pMessage = &message;
        Link()->GetChannel()->SendEvent(ArgList(pName, pMessage));
    }

    PreviewEntity* AddEntity()
    {
        PreviewEntity* pEntity = new PreviewEntity;
        // Setting the entity up by id and name bypasses the serializer, so it starts with the name
        // "Loaded", no model and m_Loads at 0, the state the tests compare against.
        pEntity->Init(ResourceID(kEntityId), "Loaded", false);
        ResourceSystem::Instance()->AddResource(pEntity);
        pEntity->Prebind();
        pEntity->Bind();
        // From here TearDown unbinds, removes and deletes the entity; a test must not do so
        // itself.
        m_Owned.push_back(pEntity);
        return pEntity;
    }
    static Resource* Loaded(const char* pId)
    {
        ResourceHandle* pHandle = ResourceSystem::Instance()->FindHandle(ResourceID(pId));
        // Null covers two cases: no handle exists for the id, or a handle is held but no resource
        // has been loaded into it.
        return pHandle ? pHandle->m_pResource : nullptr;
    }
    /// A small document in the binary XML format: what a pushed ".bxml" asset carries.
    static BXMLTest::Bytes PushedDocument() { return BXMLTest::Writer::Write(BXMLTest::Tag("Pushed")); }

    ToolsPeer m_Peer;
    RegistrySnapshot m_Registry;
    // Holds whatever TearDown must free, including resources the link created, which a test adds
    // once it has found them.
    std::vector<Resource*> m_Owned;
};
} // namespace

VQ_DEFINE_RESOURCE_TYPE(PreviewEntity, "PreviewEntity", "Entity", &PreviewEntity::s_Serializer)
VQ_DEFINE_RESOURCE_TYPE(NotAnAsset, "NotAnAsset", "Resource", &NotAnAsset::s_Serializer)

TEST_F(LiveEditingCommandsTest, AnEntityPushedTwiceInAFrameRejoinsOnceAfterTheModelItNowNamesIsPushed)
{
    // The entity passes through three stages here: each push re-reads its data and leaves it
    // outside the resource system, a tick without the model changes nothing, and the tick after
    // the model's push loads the model and puts the entity back.
    PreviewEntity* pEntity = AddEntity();
    ToolsLinkTap tap;
    HandleEvents linkEvents(Link()->GetChannel(), {"EntityReloaded"});
    HandleEvents assetEvents(ResourceSystem::Instance()->GetChannel(),
                             {"NotifyAssetReloading", "PreAssetReloaded", "AssetReloaded", "PostAssetReloaded"});
    const std::vector<char> data = FixtureBytes("ReloadedEntity.bxml");
    ASSERT_FALSE(data.empty());
    Command("ModifyEntity", Payload().Id(kEntityId).Block(data));
    // The second push finds the entity in the link's queue, out of the resource system.
    Command("ModifyEntity", Payload().Id(kEntityId).Block(data));
    // Both pushes are read at once, inside Command, although the entity rejoins only once later.
    EXPECT_EQ(pEntity->m_Loads, 2);
    EXPECT_STREQ(pEntity->GetName(), "Reloaded");
    EXPECT_FALSE(ResourceSystem::Instance()->IsAdded(pEntity));
    ASSERT_NE(pEntity->m_pModel, nullptr);
    // The lower bound leaves open whether the second push asks for the model again; only the last
    // request's content is pinned down.
    EXPECT_GE(tap.GetSentCount("AssetRequest"), 1);
    std::vector<unsigned char> request = tap.GetLastPayload("AssetRequest");
    // An id travels as a field of fixed size, not as a string of its own length. "Pushed.bxml" is
    // 11 characters, so the zeros behind it let the field be compared as text.
    ASSERT_EQ(request.size(), static_cast<size_t>(NetworkMessage::ResourceIDSize));
    EXPECT_STREQ(reinterpret_cast<const char*>(request.data()), kModelId);

    // The model is outstanding: the entity waits.
    Link()->Tick(0.016f);
    EXPECT_FALSE(ResourceSystem::Instance()->IsAdded(pEntity));
    EXPECT_TRUE(linkEvents.m_Events.empty());

    const BXMLTest::Bytes model = PushedDocument();
    Command("AssetPush", Payload().Id(kModelId).Block(model));
    ResourceHandle* pModel = pEntity->m_pModel;
    using Event = std::pair<std::string, ResourceHandle*>;
    // The push itself sends only the two events that announce a reload; the other two must wait
    // for the tick, when the asset is actually loaded.
    EXPECT_EQ(assetEvents.m_Events,
              (std::vector<Event>{{"NotifyAssetReloading", pModel}, {"PreAssetReloaded", pModel}}));
    Link()->Tick(0.016f);
    EXPECT_EQ(assetEvents.m_Events, (std::vector<Event>{{"NotifyAssetReloading", pModel},
                                                        {"PreAssetReloaded", pModel},
                                                        {"AssetReloaded", pModel},
                                                        {"PostAssetReloaded", pModel}}));
    BXMLAsset* pPushed = dynamic_cast<BXMLAsset*>(pModel->m_pResource);
    ASSERT_NE(pPushed, nullptr);
    // The link created this asset, so the fixture takes it over before any further check can end
    // the test.
    m_Owned.push_back(pPushed);
    EXPECT_EQ(pPushed->GetPackageID(), 0xFFFFFFFFu);
    // Loaded in the same tick, so the entity joined with it, once.
    EXPECT_TRUE(ResourceSystem::Instance()->IsAdded(pEntity));
    EXPECT_EQ(linkEvents.m_Events, (std::vector<Event>{{"EntityReloaded", pEntity->GetHandle()}}));
    Link()->Tick(0.016f);
    // A further tick sends nothing more, which shows that the entity left the queue when it
    // joined.
    EXPECT_EQ(linkEvents.m_Events.size(), 1u);
}

TEST_F(LiveEditingCommandsTest, CreateEntityMakesANewEntityOnlyForAnIdNotLoaded)
{
    // Three creates are sent: one for the loaded entity, one for a new id, and one for that same
    // id while it is still queued. Only the second may build an entity.
    PreviewEntity* pLoaded = AddEntity();
    ToolsLinkTap tap;
    HandleEvents added(Link()->GetChannel(), {"EntityAdded"});
    // The model is loaded: nothing is requested for it.
    BXMLAsset* pModel = new BXMLAsset;
    pModel->Init(ResourceID(kModelId), kModelId, false);
    ResourceSystem::Instance()->AddResource(pModel);
    m_Owned.push_back(pModel);

    // Already loaded: the rest of the packet is not even read.
    Command("CreateEntity", Payload().Id(kEntityId).Int(-1));
    const std::vector<char> data = FixtureBytes("CreatedEntity.bxml");
    ASSERT_FALSE(data.empty());
    Command("CreateEntity", Payload().Id(kCreatedId).Block(data));
    // Queued now: a second create finds it there.
    Command("CreateEntity", Payload().Id(kCreatedId).Block(data));
    // Checked before the tick, so it covers the moment the object data is read, which is when a
    // model that was not loaded would have been asked for.
    EXPECT_EQ(tap.GetSentCount("AssetRequest"), 0);
    Link()->Tick(0.016f);

    PreviewEntity* pCreated = dynamic_cast<PreviewEntity*>(Loaded(kCreatedId));
    ASSERT_NE(pCreated, nullptr);
    m_Owned.push_back(pCreated);
    EXPECT_STREQ(pCreated->GetName(), "Created");
    // A value of 1 shows that the repeated create neither read its data into the queued entity nor
    // replaced it.
    EXPECT_EQ(pCreated->m_Loads, 1);
    EXPECT_EQ(pCreated->m_pModel, pModel->GetHandle());
    ASSERT_EQ(added.m_Events.size(), 1u);
    EXPECT_EQ(added.m_Events[0].second, pCreated->GetHandle());
    // The count of -1 sent for this id would be no valid block size, so an untouched entity shows
    // that the command stopped at the id.
    EXPECT_EQ(pLoaded->m_Loads, 0);
    EXPECT_STREQ(pLoaded->GetName(), "Loaded");
}

TEST_F(LiveEditingCommandsTest, RefusedPushesSendNoReloadEventsAndLeaveTheLoadedResources)
{
    PreviewEntity* pEntity = AddEntity();
    HandleEvents assetEvents(ResourceSystem::Instance()->GetChannel(), {"NotifyAssetReloading", "PreAssetReloaded"});
    HandleEvents linkEvents(Link()->GetChannel(), {"EntityReloaded", "EntityAdded"});
    // Referenced ids, so that only the type or the bytes refuse them.
    ResourceHandleScope probe{ResourceID("Thing.probe")};
    ResourceHandleScope unknown{ResourceID("Thing.nosuch")};
    ResourceHandleScope model{ResourceID(kModelId)};
    const BXMLTest::Bytes document = PushedDocument();
    const std::vector<char> entity = FixtureBytes("ReloadedEntity.bxml");
    struct Case
    {
        const char* m_pCommand;
        Payload m_Payload;
        // Null means that the command must be refused without any assert.
        const char* m_pAssert;
    };
    // Each payload breaks one thing only. The oversized ModifyEntity, for instance, announces one
    // byte more than the document has and carries none of it, while its id is that of a loaded
    // entity.
    const Case kCases[] = {
        // Nobody references it: ignored.
        {"AssetPush", Payload().Id("Nobody.bxml").Block(document), nullptr},
        {"AssetPush", Payload().Id("Thing.probe").Block(document),
         "Realtime preview expected an asset but was given NotAnAsset, this is a code bug"},
        {"AssetPush", Payload().Id("Thing.nosuch").Block(document), "Unable to find serializer for nosuchAsset"},
        // Counts that do not fit the packet.
        {"AssetPush", Payload().Id(kModelId).Int(1000), nullptr},
        {"AssetPush", Payload().Id(kModelId).Int(-4), nullptr},
        {"ModifyEntity", Payload().Id(kEntityId).Int(static_cast<int>(entity.size()) + 1), nullptr},
        // Object data that is no document keeps the entity as it is.
        {"ModifyEntity", Payload().Id(kEntityId).Block(std::string("not a document")), "Unexpected end of stream"},
        {"CreateEntity", Payload().Id(kCreatedId).Block(std::string("not a document")), "Unexpected end of stream"},
        // Not loaded.
        {"ModifyEntity", Payload().Id(kCreatedId).Block(entity), nullptr},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_pCommand);
        Command(c.m_pCommand, c.m_Payload);
        if (c.m_pAssert)
            ExpectAssert(c.m_pAssert);
        // Runs for every case, after the expected assert where there is one, so an extra assert
        // fails the case that raised it.
        ExpectNoAssert();
    }
    // One tick gives anything wrongly queued the chance to load and send its events before the
    // checks.
    Link()->Tick(0.016f);
    EXPECT_TRUE(assetEvents.m_Events.empty());
    EXPECT_TRUE(linkEvents.m_Events.empty());
    EXPECT_EQ(pEntity->m_Loads, 0);
    EXPECT_TRUE(ResourceSystem::Instance()->IsAdded(pEntity));
    // The scope above keeps a handle for this id alive, so the null here means that no resource
    // was put into it.
    EXPECT_EQ(Loaded(kModelId), nullptr);
    EXPECT_EQ(Loaded("Thing.probe"), nullptr);
}
