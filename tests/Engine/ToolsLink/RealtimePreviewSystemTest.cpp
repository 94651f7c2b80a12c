/*
 * Runs the game's side of the tools link against a real loopback socket, m_Peer, whose bytes come
 * from the tests' own codec. Nothing happens without Tick: the tests tick inside PollUntil until
 * the peer, a channel listener or the log shows the expected result. Settings are read from the
 * registry's "Debug" values, so each test writes them before Link()->Init(). The log doubles as a
 * probe, because attempts, connects, disconnects and protocol errors each leave a line that
 * CountLines finds by its start. Connect can be called again after a lost connection.
 */
#include "Tools/Engine/ToolsLink/RealtimePreviewSystem.h"

#include "Platform/Console/SO.h"
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/EngineInputHooks.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Network.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Foundation/DebugDisplayHooks.h"
#include "Tools/Engine/Foundation/DebugHooks.h"
#include "Tools/Engine/Foundation/ProfilerCounter.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Input/InputHooks.h"
#include "Tools/Engine/Render/RenderHooks.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewResource.h"
#include "Tools/Engine/Wii/WiiDVDErrorHooks.h"
#include "tests/Engine/ToolsLink/PeerCodec.h"
#include "tests/Engine/ToolsLink/ToolsLinkFixture.h"
#include "tests/Engine/ToolsLink/ToolsPeer.h"
#include "tests/Support/RegistrySnapshot.h"
#include "tests/Support/ResourceSystemReset.h"
#include "tests/Support/ToolsLinkTap.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Guards s_Log alone; it must not be held while calling into the link.
std::mutex s_LogMutex;
std::vector<std::string> s_Log;

void RecordLine(const char* pText)
{
    {
        std::lock_guard<std::mutex> lock(s_LogMutex);
        s_Log.push_back(pText);
    }
    // Forwards the line as the hook it replaces for the test, which is how "RealtimePreview
    // connected" reaches the peer as a "ConsoleMessage". It is called after the lock is released:
    // a line logged during the send would come back into this function, and std::mutex cannot be
    // locked twice by one thread.
    RealtimePreviewSystem::Instance()->SendConsoleMessage(pText);
}

// Matches the start of a line, so "Attempting RealtimePreview connect" counts attempts to any
// address. Counts run since the last clearing of s_Log, hence the tests that compare with an
// earlier count.
int CountLines(const char* pStart)
{
    std::lock_guard<std::mutex> lock(s_LogMutex);
    int count = 0;
    for (const std::string& line : s_Log)
        count += line.compare(0, std::strlen(pStart), pStart) == 0 ? 1 : 0;
    return count;
}

/// Records the values of "Value" packets: each listener rewinds and reads the packet's int.
class ValueListener
{
public:
    void OnValue(const ArgList& list)
    {
        NetworkMessage* pMessage = static_cast<NetworkMessage*>(list.GetPointer(0));
        pMessage->Rewind();
        int value = 0;
        pMessage->Get(&value, 1);
        m_Values.push_back(value);
    }
    std::vector<int> m_Values;
};

/// An asset the tools push: bound once added, with or without its dependencies.
class PushedAsset : public Asset
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    // The test flips this flag to decide when the link may swap the asset in.
    bool HasAllDependencies() override { return m_HasDependencies; }
    void Bind() override { ++m_Binds; }

    bool m_HasDependencies = false;
    int m_Binds = 0;
};

/// "AssetReloaded" and "PostAssetReloaded" on the resource system's channel, in order.
struct ReloadRecorder
{
    void OnEvent(const ArgList& list) { m_Events.emplace_back(list.GetName(), list.GetResourceHandle(0)); }
    static ArgSig Sig(const char* pName)
    {
        ArgSig sig(pName);
        sig.AddResourceHandle();
        return sig;
    }
    // Removal builds an equal map from the same signature, object and method. The listener refers
    // to this object, so Listen(false) has to run before the recorder goes out of scope.
    void Listen(bool on)
    {
        Channel* pChannel = ResourceSystem::Instance()->GetChannel();
        for (const char* pName : {"AssetReloaded", "PostAssetReloaded"})
        {
            EventMap<ReloadRecorder> map(Sig(pName), this, &ReloadRecorder::OnEvent);
            if (on)
                pChannel->AddEventListener(map);
            else
                pChannel->RemoveEventListener(map);
        }
    }
    std::vector<std::pair<std::string, ResourceHandle*>> m_Events;
};

// Packets are delivered as an event named after the packet with one NetworkMessage pointer; a
// listener registered under another signature would not match it.
ArgSig PacketSig(const char* pName)
{
    ArgSig sig(pName);
    sig.AddType(typeid(NetworkMessage*));
    return sig;
}

std::vector<uint8_t> IntPayload(int value)
{
    std::vector<uint8_t> bytes;
    PeerCodec::PutU32(&bytes, static_cast<uint32_t>(value), false);
    return bytes;
}

class RealtimePreviewSystemTest : public ToolsLinkFixture
{
protected:
    // Types are registered after the systems are up and before any test creates an entity or
    // asset. The log is emptied before the hook goes in, so counts start at zero, and Init is left
    // to the tests because several change the settings first.
    void SetUp() override
    {
        ToolsLinkFixture::SetUp();
        m_Registry.Take();
        StartLinkSystems();
        Entity::Register();
        Asset::Register();
        PushedAsset::Register();
        Network::Instance().Init();
        {
            std::lock_guard<std::mutex> lock(s_LogMutex);
            s_Log.clear();
        }
        m_SavedHook = g_DebugHooks.m_pSendConsoleMessage;
        g_DebugHooks.m_pSendConsoleMessage = &RecordLine;
        SetBool("EnableRealtimePreview", true);
        SetString("ToolsHostname", "127.0.0.1");
        SetInt("ToolsPort", m_Peer.GetPort());
    }
    // The link is shut down while the recording hook is still in place and its systems still
    // exist; the registry goes back last, after everything that reads it.
    void TearDown() override
    {
        Link()->Uninit();
        g_DebugHooks.m_pSendConsoleMessage = m_SavedHook;
        StopLinkSystems();
        m_Registry.Restore();
    }

    static RealtimePreviewSystem* Link() { return RealtimePreviewSystem::Instance(); }
    static RegistryHandle* Value(const char* pName) { return Registry::Instance()->AllocHandle("Debug", pName); }
    void SetBool(const char* pName, bool value) { Hold(Value(pName))->SetValue(value); }
    void SetString(const char* pName, const char* pValue) { Hold(Value(pName))->SetValue(pValue); }
    void SetInt(const char* pName, int value) { Hold(Value(pName))->SetValue(value); }
    void SetUInt(const char* pName, unsigned int value) { Hold(Value(pName))->SetValue(value); }
    RegistryHandle* Hold(RegistryHandle* pHandle)
    {
        // The snapshot's restore drops the references the test added.
        return pHandle;
    }

    /// Ticks until the peer has accepted the game and read its "Hello"; what came with it is dropped.
    void Connect()
    {
        std::vector<PeerCodec::Packet> packets;
        ASSERT_TRUE(PollUntil(
            [&]
            {
                Link()->Tick(0.016f);
                if (!m_Peer.TryAccept())
                    return false;
                packets = m_Peer.TakePackets();
                return !packets.empty();
            }));
        // "Hello" must open the stream, ahead of any console line, and its payload is the
        // platform's name with its NUL: four bytes.
        ASSERT_EQ(packets[0].m_Name, "Hello");
        EXPECT_EQ(packets[0].m_Payload, std::vector<uint8_t>({'W', 'i', 'i', 0}));
        EXPECT_TRUE(Link()->IsConnected());
    }

    ToolsPeer m_Peer;
    RegistrySnapshot m_Registry;
    void (*m_SavedHook)(const char*) = nullptr;
};
} // namespace

VQ_DEFINE_RESOURCE_TYPE(PushedAsset, "PushedAsset", "Asset", nullptr)

TEST_F(RealtimePreviewSystemTest, PacketsArriveInOrderAndAPacketSplitAcrossFramesArrivesWhole)
{
    Link()->Init();
    EXPECT_EQ(CountLines("Attempting RealtimePreview connect to 127.0.0.1..."), 1);
    Connect();
    EXPECT_EQ(CountLines("RealtimePreview connected to 127.0.0.1"), 1);

    ValueListener first;
    ValueListener second;
    Channel* pChannel = Link()->GetChannel();
    pChannel->AddEventListener(EventMap<ValueListener>(PacketSig("Value"), &first, &ValueListener::OnValue));
    pChannel->AddEventListener(EventMap<ValueListener>(PacketSig("Value"), &second, &ValueListener::OnValue));

    std::vector<uint8_t> bytes = PeerCodec::Encode("Value", IntPayload(1));
    // The same kind of value in the other byte order: 2, 0, 0, 0 is 2 when the packet's flag is
    // honoured and 33554432 when it is read as big-endian.
    std::vector<uint8_t> little = PeerCodec::Encode("Value", {2, 0, 0, 0}, true);
    bytes.insert(bytes.end(), little.begin(), little.end());
    std::vector<uint8_t> third = PeerCodec::Encode("Value", IntPayload(3));
    // Each of these packets is 44 bytes: 40 of header and 4 of payload. Cutting the third after 20
    // splits it inside the name field, so the link has to keep even an unfinished header until the
    // other 24 bytes come.
    bytes.insert(bytes.end(), third.begin(), third.begin() + 20);
    m_Peer.SendBytes(bytes);
    ASSERT_TRUE(PollUntil(
        [&]
        {
            Link()->Tick(0.016f);
            return first.m_Values.size() >= 2;
        }));
    // Exactly two values: the 20 bytes of the third packet must not have been delivered as
    // anything.
    EXPECT_EQ(first.m_Values, std::vector<int>({1, 2}));
    // Both listeners read the same values from the first one on.
    EXPECT_EQ(second.m_Values, first.m_Values);

    m_Peer.SendBytes(std::vector<uint8_t>(third.begin() + 20, third.end()));
    ASSERT_TRUE(PollUntil(
        [&]
        {
            Link()->Tick(0.016f);
            return first.m_Values.size() >= 3;
        }));
    EXPECT_EQ(first.m_Values, std::vector<int>({1, 2, 3}));
    // The listeners are locals, so they leave the channel before they are destroyed.
    pChannel->RemoveEventListener(EventMap<ValueListener>(PacketSig("Value"), &first, &ValueListener::OnValue));
    pChannel->RemoveEventListener(EventMap<ValueListener>(PacketSig("Value"), &second, &ValueListener::OnValue));
}

TEST_F(RealtimePreviewSystemTest, ANestedTickDeliversNothing)
{
    Link()->Init();
    Connect();
    struct Nester
    {
        int m_Calls = 0;
        void OnNest(const ArgList&)
        {
            ++m_Calls;
            // Ticks the link from within a delivery. Were the nested call to deliver, the second
            // packet would arrive inside the first one's handler, or the first would be handed out
            // again.
            RealtimePreviewSystem::Instance()->Tick(0.0f);
        }
    } nester;
    Channel* pChannel = Link()->GetChannel();
    pChannel->AddEventListener(EventMap<Nester>(PacketSig("Nest"), &nester, &Nester::OnNest));
    // Two packets are sent together, so the second is likely already received when the nested tick
    // runs.
    std::vector<uint8_t> bytes = PeerCodec::Encode("Nest", {});
    std::vector<uint8_t> again = PeerCodec::Encode("Nest", {});
    bytes.insert(bytes.end(), again.begin(), again.end());
    m_Peer.SendBytes(bytes);
    ASSERT_TRUE(PollUntil(
        [&]
        {
            Link()->Tick(0.016f);
            return nester.m_Calls >= 2;
        }));
    // Each packet once: the nested ticks neither delivered nor flushed.
    for (int i = 0; i < 5; ++i)
        Link()->Tick(0.016f);
    EXPECT_EQ(nester.m_Calls, 2);
    pChannel->RemoveEventListener(EventMap<Nester>(PacketSig("Nest"), &nester, &Nester::OnNest));
}

TEST_F(RealtimePreviewSystemTest, APeerThatClosesIsReportedAndTriedAgainAtOnce)
{
    Link()->Init();
    Connect();
    m_Peer.Close();
    ASSERT_TRUE(PollUntil(
        [&]
        {
            Link()->Tick(0.016f);
            return CountLines("RealtimePreview disconnected") == 1;
        }));
    EXPECT_FALSE(Link()->IsConnected());
    // Taken after the disconnect line, so the difference below belongs to one single tick: a
    // closed connection is retried on the next tick, without the wait that follows a refusal.
    const int attempts = CountLines("Attempting RealtimePreview connect");
    Link()->Tick(0.016f);
    EXPECT_EQ(CountLines("Attempting RealtimePreview connect"), attempts + 1);
    Connect();
}

TEST_F(RealtimePreviewSystemTest, ARefusedConnectWaitsTenSecondsCountedInTicksOfAtLeastATenth)
{
    // Set before Init, because Init itself makes the first attempt.
    SOTestFailConnect(SO_ECONNREFUSED);
    Link()->Init();
    EXPECT_EQ(CountLines("Attempting RealtimePreview connect"), 1);
    // A tick counts for at least a tenth of a second even when it is given 0, so 99 ticks make 9.9
    // s and stay just short of the ten.
    for (int i = 0; i < 99; ++i)
        Link()->Tick(0.0f);
    EXPECT_EQ(CountLines("Attempting RealtimePreview connect"), 1);
    // Up to two more ticks, because a hundred steps of 0.1 need not add up to exactly 10 in
    // floating point; the attempt may fall on the 100th or the 101st.
    for (int i = 0; i < 2 && CountLines("Attempting RealtimePreview connect") == 1; ++i)
        Link()->Tick(0.0f);
    EXPECT_EQ(CountLines("Attempting RealtimePreview connect"), 2);
    Connect();
}

TEST_F(RealtimePreviewSystemTest, WithoutAnAllowedAddressNothingIsAttempted)
{
    struct Case
    {
        const char* m_pHost;
        int m_Port;
        const char* m_pLine;
    };
    // No host, no port, and an address the link does not accept. The first two stay silent, the
    // third is refused by name.
    const Case cases[] = {
        {"", 1234, nullptr},
        {"127.0.0.1", 0, nullptr},
        {"10.1.2.3", 1234, "RealtimePreview refuses to connect to 10.1.2.3"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pHost);
        SetString("ToolsHostname", c.m_pHost);
        SetInt("ToolsPort", c.m_Port);
        Link()->Init();
        for (int i = 0; i < 3; ++i)
            Link()->Tick(0.016f);
        EXPECT_EQ(CountLines("Attempting RealtimePreview connect"), 0);
        if (c.m_pLine)
        {
            // Once over Init and three ticks: the refusal is not repeated each tick.
            EXPECT_EQ(CountLines(c.m_pLine), 1);
        }
        EXPECT_FALSE(Link()->IsConnected());
        Link()->Uninit();
    }
}

TEST_F(RealtimePreviewSystemTest, ALinkThatIsOffDoesNothing)
{
    SetBool("EnableRealtimePreview", false);
    Link()->Init();
    EXPECT_FALSE(Link()->IsInitialized());
    // The channel exists although Init left the link uninitialized, so listeners can register
    // whether or not the link is on.
    EXPECT_NE(Link()->GetChannel(), nullptr);
    Link()->SendLuaError("File.lua", 3, "oops");
    Link()->Tick(0.016f);
    EXPECT_FALSE(Link()->IsConnected());
    EXPECT_FALSE(m_Peer.TryAccept());
    EXPECT_EQ(CountLines("Attempting"), 0);
}

TEST_F(RealtimePreviewSystemTest, BadPacketSizesCloseTheConnectionAndWait)
{
    SetUInt("ToolsMaxPacketSize", 4096);
    // 0 and 39 are smaller than the 40-byte header that every packet's size includes; 4097 is one
    // above the limit just set.
    for (uint32_t size : {0u, 39u, 4097u})
    {
        SCOPED_TRACE(size);
        Link()->Init();
        Connect();
        // The packet really has 104 bytes; only the announced size is forced, so it is the number
        // in the header that must end the connection.
        m_Peer.SendBytes(PeerCodec::Encode("Bad", std::vector<uint8_t>(64, 0), false, size, true));
        ASSERT_TRUE(PollUntil(
            [&]
            {
                Link()->Tick(0.016f);
                return CountLines("RealtimePreview protocol error") == 1;
            }));
        // The game closed its end; the wait holds the next attempt back.
        EXPECT_TRUE(PollUntil([&] { return !m_Peer.Receive(); }));
        const int attempts = CountLines("Attempting RealtimePreview connect");
        // Ten ticks count for about one second of the ten-second wait, so no new attempt may show
        // up yet.
        for (int i = 0; i < 10; ++i)
            Link()->Tick(0.016f);
        EXPECT_EQ(CountLines("Attempting RealtimePreview connect"), attempts);
        // Uninit and Close reset both ends for the next size, and clearing the log lets the loop
        // wait for a count of 1 again. The log goes last, so that lines from the shutdown vanish
        // too.
        Link()->Uninit();
        m_Peer.Close();
        std::lock_guard<std::mutex> lock(s_LogMutex);
        s_Log.clear();
    }
}

TEST_F(RealtimePreviewSystemTest, APacketThatDoesNotFitTheOutgoingQueueIsDroppedWhole)
{
    // No address: nothing connects, so nothing leaves the queue.
    SetString("ToolsHostname", "");
    // Room for the big packet and 100 bytes more. Big is 0x100000 bytes with its header; each
    // small one is a bare 40-byte header. Two small ones bring the rest to 80 and fit, the third
    // would need 120 and is dropped whole.
    SetUInt("ToolsMaxQueuedBytes", 0x100000 + 100);
    Link()->Init();
    // The drop counts may already be above zero from earlier use, so both are compared with their
    // value from before the sends.
    const unsigned int dropped = Link()->GetDroppedPacketCount();
    ProfilerCounter* pCounter = ProfilerCounter::GetCounter("RealtimePreview\\DroppedPackets");
    int counted = 0;
    pCounter->GetValue(&counted);
    AllocationScope scope("Debug", "test");
    NetworkMessage big(0x100000);
    big.SetName("Big");
    big.Add(std::vector<uint8_t>(0x100000 - 40, 1).data(), 0x100000 - 40);
    NetworkMessage small(0u);
    small.SetName("Small");
    Link()->Send(&big);
    Link()->Send(&small);
    Link()->Send(&small);
    EXPECT_EQ(Link()->GetDroppedPacketCount(), dropped);
    Link()->Send(&small);
    EXPECT_EQ(Link()->GetDroppedPacketCount(), dropped + 1);
    // The profiler counts it too.
    int countedAfter = 0;
    pCounter->GetValue(&countedAfter);
    EXPECT_EQ(countedAfter, counted + 1);
}

TEST_F(RealtimePreviewSystemTest, ADropFreesTheQueuedEntitiesAndTheRequestedAssets)
{
    Link()->Init();
    Connect();
    ResourceHandle* pAsset = ResourceSystem::Instance()->GetHandle(ResourceID("Missing"));
    const unsigned int references = pAsset->GetRefCount();
    {
        // The caller holds the link's lock around SendAssetRequest here; the later ticks take
        // place after the scope has released it.
        ScopeLock lock(Link()->GetLock());
        Link()->SendAssetRequest(pAsset);
        Link()->SendAssetRequest(pAsset);
    }
    // Two requests for the same asset send two packets but hold one reference, so giving it back
    // once is enough.
    EXPECT_EQ(pAsset->GetRefCount(), references + 1);
    Entity* pEntity = new Entity;
    pEntity->Init("Queued", false);
    // From here the link owns the entity: on the disconnect it frees it, and the test must not
    // delete it.
    Link()->AddQueuedEntity(pEntity, "EntityAdded");
    // It waits for the asset it asked for.
    Link()->Tick(0.016f);
    EXPECT_FALSE(ResourceSystem::Instance()->IsAdded(pEntity));

    std::vector<PeerCodec::Packet> requests;
    ASSERT_TRUE(PollUntil(
        [&]
        {
            Link()->Tick(0.016f);
            for (const PeerCodec::Packet& packet : m_Peer.TakePackets())
                if (packet.m_Name == "AssetRequest")
                    requests.push_back(packet);
            return requests.size() >= 2;
        }));
    // An id fills a fixed 37 bytes, NUL-padded, so the short text "Missing" can be read as a C
    // string from the start of the payload.
    ASSERT_EQ(requests[0].m_Payload.size(), 37u);
    EXPECT_STREQ(reinterpret_cast<const char*>(requests[0].m_Payload.data()), "Missing");

    m_Peer.Close();
    ASSERT_TRUE(PollUntil(
        [&]
        {
            Link()->Tick(0.016f);
            return CountLines("RealtimePreview disconnected") == 1;
        }));
    // The entity was freed (the sanitizer run sees a leak otherwise) and the reference given back.
    EXPECT_EQ(pAsset->GetRefCount(), references);
    // Gives back the test's own reference from GetHandle, the one already counted in references.
    pAsset->Release();
}

TEST_F(RealtimePreviewSystemTest, ShutdownEndsWhileThePeerKeepsSending)
{
    Link()->Init();
    Connect();
    std::atomic<bool> stop(false);
    // The thread uses the bare socket, so m_Peer has to stay open until the join below.
    const int peer = m_Peer.GetPeer();
    std::thread chatter(
        [&]
        {
            const std::vector<uint8_t> bytes = PeerCodec::Encode("Chatter", std::vector<uint8_t>(4000, 1));
            while (!stop.load())
                if (send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0 && errno != EAGAIN)
                    break;
        });
    for (int i = 0; i < 20; ++i)
        Link()->Tick(0.016f);
    // Must return although fresh data keeps coming: a shutdown that read until the socket was
    // empty might not end here.
    Link()->Uninit();
    EXPECT_FALSE(Link()->IsInitialized());
    stop.store(true);
    chatter.join();
}

TEST_F(RealtimePreviewSystemTest, ThreadedSendersReachThePeerWholeAndInTheirOwnOrder)
{
    Link()->Init();
    Connect();
    const unsigned int dropped = Link()->GetDroppedPacketCount();
    const int kThreads = 4;
    const int kPackets = 200;
    std::atomic<bool> start(false);
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back(
            [&, t]
            {
                // Holds the threads back until all four exist, so their sends really overlap.
                while (!start.load())
                    std::this_thread::yield();
                for (int i = 0; i < kPackets; ++i)
                {
                    // The payload names the thread and its running index, which lets the receiver
                    // check each sender's order by itself; the order between senders is left open.
                    Link()->SendLuaMalloc("Sender.lua", t, i);
                    // Mixes packets of another name and size into the stream, thirteen per thread
                    // (at 0, 16, up to 192). The receiver skips them, but they would expose
                    // packets torn into one another.
                    if (i % 16 == 0)
                        Link()->SendConsoleMessage("a line from a sender\n");
                }
            });
    start.store(true);
    std::vector<int> next(kThreads, 0);
    int received = 0;
    bool ordered = true;
    // The result is kept and checked after the joins. An ASSERT here would leave the test with
    // running threads, and destroying a joinable std::thread ends the process.
    const bool done = PollUntil(
        [&]
        {
            Link()->Tick(0.016f);
            for (const PeerCodec::Packet& packet : m_Peer.TakePackets())
            {
                if (packet.m_Name != "Lua_Malloc")
                    continue;
                size_t pos = 0;
                EXPECT_EQ(PeerCodec::GetString(packet.m_Payload, &pos), "Sender.lua");
                const int thread = PeerCodec::GetInt(packet.m_Payload, &pos);
                const int index = PeerCodec::GetInt(packet.m_Payload, &pos);
                // The range test comes first because it guards the index into next. Each thread's
                // packets must count 0, 1, 2 and so on; a lost, doubled or swapped one breaks the
                // run.
                if (thread < 0 || thread >= kThreads || index != next[thread]++)
                    ordered = false;
                ++received;
            }
            return received == kThreads * kPackets;
        });
    for (std::thread& sender : senders)
        sender.join();
    EXPECT_TRUE(done);
    EXPECT_TRUE(ordered);
    // No drop may hide behind the ticks: all 800 packets arrived, and the console lines between
    // them were not discarded either.
    EXPECT_EQ(Link()->GetDroppedPacketCount(), dropped);
}

TEST_F(RealtimePreviewSystemTest, VQToolsTurnsTheLinkOnTowardItsAddressOverTheRegistry)
{
    // Registry values that would keep the link off, so that a connection can only come from the
    // variable.
    SetBool("EnableRealtimePreview", false);
    SetString("ToolsHostname", "");
    SetInt("ToolsPort", 0);
    const std::string address = "127.0.0.1:" + std::to_string(m_Peer.GetPort());
    setenv("VQ_TOOLS", address.c_str(), 1);
    RealtimePreviewSystem::ApplyHostSetting();
    // Unset right after use, so that the setting does not reach later tests in this process.
    unsetenv("VQ_TOOLS");
    Link()->Init();
    EXPECT_TRUE(Link()->IsInitialized());
    Connect();
}

TEST_F(RealtimePreviewSystemTest, AQueuedEntityJoinsTheSceneOnceNoAssetIsOutstanding)
{
    // Connected: every connection attempt drops what is queued.
    Link()->Init();
    Connect();
    struct Added
    {
        std::vector<ResourceHandle*> m_Handles;
        void OnAdded(const ArgList& list) { m_Handles.push_back(list.GetResourceHandle(0)); }
    } added;
    ArgSig sig("EntityAdded");
    sig.AddResourceHandle();
    Channel* pChannel = Link()->GetChannel();
    pChannel->AddEventListener(EventMap<Added>(sig, &added, &Added::OnAdded));
    Entity* pEntity = new Entity;
    pEntity->Init("Created", false);
    Link()->AddQueuedEntity(pEntity, "EntityAdded");
    // One tick is enough, as no asset is pending or requested; the entity is added and announced
    // within it.
    Link()->Tick(0.016f);
    EXPECT_TRUE(ResourceSystem::Instance()->IsAdded(pEntity));
    ASSERT_EQ(added.m_Handles.size(), 1u);
    EXPECT_EQ(added.m_Handles[0], pEntity->GetHandle());
    pChannel->RemoveEventListener(EventMap<Added>(sig, &added, &Added::OnAdded));
    // Unlike an entity dropped with the connection, one that joined the scene is taken out and
    // freed by the test.
    pEntity->Unbind();
    ResourceSystem::Instance()->RemoveResource(pEntity);
    pEntity->Uninit();
    delete pEntity;
}

TEST_F(RealtimePreviewSystemTest, AConnectThatTakesAFewTicksLogsAnAttemptEachTickAndHelloComesFirst)
{
    SOTestHoldConnect(3);
    Link()->Init();
    EXPECT_EQ(CountLines("Attempting RealtimePreview connect to 127.0.0.1..."), 1);
    // Init logs the first attempt and each of the three held ticks another, so the count equals
    // the loop variable: 2, 3, 4.
    for (int tick = 2; tick <= 4; ++tick)
    {
        SCOPED_TRACE(tick);
        Link()->Tick(0.016f);
        EXPECT_EQ(CountLines("Attempting RealtimePreview connect to 127.0.0.1..."), tick);
        EXPECT_FALSE(Link()->IsConnected());
    }
    EXPECT_EQ(CountLines("RealtimePreview connected"), 0);
    // The attempt lines were logged for no peer: the tools' stream opens with "Hello", then the line
    // that says so.
    std::vector<PeerCodec::Packet> packets;
    ASSERT_TRUE(PollUntil(
        [&]
        {
            Link()->Tick(0.016f);
            if (m_Peer.TryAccept())
                for (const PeerCodec::Packet& packet : m_Peer.TakePackets())
                    packets.push_back(packet);
            return packets.size() >= 2;
        }));
    EXPECT_TRUE(Link()->IsConnected());
    EXPECT_EQ(CountLines("RealtimePreview connected to 127.0.0.1"), 1);
    EXPECT_EQ(packets[0].m_Name, "Hello");
    EXPECT_EQ(packets[0].m_Payload, std::vector<uint8_t>({'W', 'i', 'i', 0}));
    EXPECT_EQ(packets[1].m_Name, "ConsoleMessage");
    size_t pos = 0;
    EXPECT_EQ(PeerCodec::GetString(packets[1].m_Payload, &pos), "RealtimePreview connected to 127.0.0.1\n");
    // The text and its NUL are the whole payload.
    EXPECT_EQ(pos, packets[1].m_Payload.size());
}

TEST_F(RealtimePreviewSystemTest, AFirstPacketTheDebugHeapCannotHoldClosesTheConnectionAndWaits)
{
    // Within the packet bound, beyond what the heap "Debug" has free at all.
    MemoryManager& memory = MemoryManager::Instance();
    // One mebibyte more than the heap has free, so no allocation for the packet can succeed,
    // however the heap is laid out.
    const unsigned long announced = memory.GetHeap("Debug")->GetSizeFree() + (1ul << 20);
    // Keeps the announced size one below the packet limit. Otherwise the size check would close
    // the connection first and the allocation would not be reached.
    SetUInt("ToolsMaxPacketSize", static_cast<unsigned int>(announced) + 1);
    Link()->Init();
    Connect();
    // Just 64 payload bytes follow: the link has to give up on the announced size, without waiting
    // for the rest.
    m_Peer.SendBytes(
        PeerCodec::Encode("Huge", std::vector<uint8_t>(64, 0), false, static_cast<uint32_t>(announced), true));
    ASSERT_TRUE(PollUntil(
        [&]
        {
            Link()->Tick(0.016f);
            return CountLines("RealtimePreview protocol error") == 1;
        }));
    EXPECT_EQ(CountLines("RealtimePreview protocol error (out of memory): closing the connection"), 1);
    EXPECT_TRUE(PollUntil([&] { return !m_Peer.Receive(); }));
    const int attempts = CountLines("Attempting RealtimePreview connect");
    for (int i = 0; i < 10; ++i)
        Link()->Tick(0.016f);
    EXPECT_EQ(CountLines("Attempting RealtimePreview connect"), attempts);
}

TEST_F(RealtimePreviewSystemTest, APushedAssetReplacesTheLoadedOneOnceItsDependenciesAreThereAndEntitiesWait)
{
    // Connected: every connection attempt drops what is queued.
    Link()->Init();
    Connect();
    ResourceSystem* pResources = ResourceSystem::Instance();
    const ResourceID id("00000000-0000-0000-0000-0000000000a1");
    PushedAsset* pOld = new PushedAsset;
    pOld->Init(id, "Pushed", false);
    pResources->AddResource(pOld);
    ResourceHandle* pHandle = pOld->GetHandle();
    PushedAsset* pNew = new PushedAsset;
    // The same id as pOld, so both stand for one resource and share its handle once the new one is
    // in.
    pNew->Init(id, "Pushed", false);
    // Nothing was loaded under this one before.
    PushedAsset* pFresh = new PushedAsset;
    pFresh->Init(ResourceID("00000000-0000-0000-0000-0000000000a2"), "Fresh", false);
    pFresh->m_HasDependencies = true;
    ReloadRecorder recorder;
    recorder.Listen(true);

    Link()->AddPendingAsset(pNew);
    Entity* pEntity = new Entity;
    pEntity->Init("Created", false);
    Link()->AddQueuedEntity(pEntity, "EntityAdded");
    for (int i = 0; i < 3; ++i)
        Link()->Tick(0.016f);
    // Without its dependencies the pushed asset waits, and the entity waits for it.
    EXPECT_EQ(ResourceHandle::GetResource(pHandle, __FILE__, __LINE__), pOld);
    EXPECT_FALSE(pResources->IsAdded(pNew));
    EXPECT_FALSE(pResources->IsAdded(pEntity));
    EXPECT_TRUE(recorder.m_Events.empty());

    pNew->m_HasDependencies = true;
    // Added just before the tick, so both assets become ready in the same one, and the events
    // below show that they are handled one after the other in the order they were added.
    Link()->AddPendingAsset(pFresh);
    Link()->Tick(0.016f);
    EXPECT_EQ(ResourceHandle::GetResource(pHandle, __FILE__, __LINE__), pNew);
    // The replaced asset stays reachable behind the new one but is out of the resource system, so
    // it is not freed by the swap.
    EXPECT_EQ(pNew->GetNextAsset(), pOld);
    EXPECT_FALSE(pResources->IsAdded(pOld));
    EXPECT_EQ(pNew->m_Binds, 1);
    EXPECT_TRUE(pResources->IsAdded(pFresh));
    EXPECT_EQ(pFresh->GetNextAsset(), nullptr);
    EXPECT_EQ(pFresh->m_Binds, 1);
    ResourceHandle* pFreshHandle = pFresh->GetHandle();
    using Event = std::pair<std::string, ResourceHandle*>;
    // Each asset gets its own pair, "Post" directly after the reload, also for pFresh, which
    // replaced nothing.
    EXPECT_EQ(recorder.m_Events, (std::vector<Event>{{"AssetReloaded", pHandle},
                                                     {"PostAssetReloaded", pHandle},
                                                     {"AssetReloaded", pFreshHandle},
                                                     {"PostAssetReloaded", pFreshHandle}}));
    // Nothing is pending any more: the entity joined in the same tick.
    EXPECT_TRUE(pResources->IsAdded(pEntity));

    recorder.Listen(false);
    pEntity->Unbind();
    // Three are removed but four freed: pOld left the system when pNew took its place, and the
    // test still owns its memory.
    for (Resource* pResource : std::vector<Resource*>{pEntity, pNew, pFresh})
        pResources->RemoveResource(pResource);
    for (Resource* pResource : std::vector<Resource*>{pEntity, pNew, pFresh, pOld})
    {
        pResource->Uninit();
        delete pResource;
    }
}

TEST_F(RealtimePreviewSystemTest, TheInputDiagnosticsHooksHandTheLinkTheirPackets)
{
    // The engine's hooks are the process's: every set they fill is put back.
    const DebugHooks debugHooks = g_DebugHooks;
    const DebugDisplayHooks displayHooks = g_DebugDisplayHooks;
    const DVDErrorHooks dvdHooks = g_DVDErrorHooks;
    const InputHooks inputHooks = g_InputHooks;
    const BanIconHooks banIconHooks = g_BanIconHooks;
    InstallInputHooks();
    InputDataMessage message;
    message.Add(7);
    message.Add(-2);
    // No Init or Connect: the tap sees what the hooks hand to the link, whether or not a peer is
    // there.
    ToolsLinkTap tap;
    g_InputHooks.m_pSendInputData(message);
    g_InputHooks.m_pSendInputDataStart();
    g_InputHooks.m_pSendInputDataPolled();
    g_InputHooks.m_pSendInputDataUsed();
    // Put back before the checks, so that no failing check can leave the hooks changed.
    g_DebugHooks = debugHooks;
    g_DebugDisplayHooks = displayHooks;
    g_DVDErrorHooks = dvdHooks;
    g_InputHooks = inputHooks;
    g_BanIconHooks = banIconHooks;

    struct Case
    {
        const char* m_pName;
        int m_Count;
        std::vector<unsigned char> m_Payload;
    };
    // Values go out as four big-endian bytes each, so 7 is 00 00 00 07 and -2 is FF FF FF FE.
    const Case cases[] = {
        {"InputData", 1, {0, 0, 0, 7, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"InputDataStart", 1, {}},
        // "Used" is sent under the polled packet's name.
        {"InputDataPolled", 2, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        EXPECT_EQ(tap.GetSentCount(c.m_pName), c.m_Count);
        EXPECT_EQ(tap.GetLastPayload(c.m_pName), c.m_Payload);
    }
}
