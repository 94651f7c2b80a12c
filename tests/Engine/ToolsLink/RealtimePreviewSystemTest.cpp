#include "Tools/Engine/ToolsLink/RealtimePreviewSystem.h"

#include "Platform/Console/SO.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Network.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Foundation/DebugHooks.h"
#include "Tools/Engine/Foundation/ProfilerSystem.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewResource.h"
#include "tests/Engine/ToolsLink/PeerCodec.h"
#include "tests/Engine/ToolsLink/ToolsLinkFixture.h"
#include "tests/Support/RegistrySnapshot.h"
#include "tests/Support/ResourceSystemReset.h"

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
// Far beyond what loopback needs, so a loaded machine slows a test down but never fails it.
const auto kPatience = std::chrono::seconds(30);

template <class Step> bool PollUntil(Step step)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!step())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        usleep(500);
    }
    return true;
}

std::mutex s_LogMutex;
std::vector<std::string> s_Log;

void RecordLine(const char* pText)
{
    {
        std::lock_guard<std::mutex> lock(s_LogMutex);
        s_Log.push_back(pText);
    }
    RealtimePreviewSystem::Instance()->SendConsoleMessage(pText);
}

int CountLines(const char* pStart)
{
    std::lock_guard<std::mutex> lock(s_LogMutex);
    int count = 0;
    for (const std::string& line : s_Log)
        count += line.compare(0, std::strlen(pStart), pStart) == 0 ? 1 : 0;
    return count;
}

/// The PC tools: a loopback listener that accepts the game and reads packets with its own codec.
class ToolsPeer
{
public:
    ToolsPeer()
    {
        m_Listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_Listen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        listen(m_Listen, 4);
        socklen_t length = sizeof(addr);
        getsockname(m_Listen, reinterpret_cast<sockaddr*>(&addr), &length);
        m_Port = ntohs(addr.sin_port);
        fcntl(m_Listen, F_SETFL, O_NONBLOCK);
    }
    ~ToolsPeer()
    {
        Close();
        close(m_Listen);
    }
    unsigned short GetPort() const { return m_Port; }
    bool TryAccept()
    {
        if (m_Peer >= 0)
            return true;
        m_Peer = accept(m_Listen, nullptr, nullptr);
        if (m_Peer >= 0)
            fcntl(m_Peer, F_SETFL, O_NONBLOCK);
        return m_Peer >= 0;
    }
    void Close()
    {
        if (m_Peer >= 0)
            close(m_Peer);
        m_Peer = -1;
        m_Stream.clear();
    }
    void SendBytes(const std::vector<uint8_t>& bytes)
    {
        size_t sent = 0;
        PollUntil(
            [&]
            {
                ssize_t n = send(m_Peer, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n > 0)
                    sent += static_cast<size_t>(n);
                return sent == bytes.size() || (n < 0 && errno != EAGAIN);
            });
    }
    /// Reads what has come; false once the game closed the connection.
    bool Receive()
    {
        uint8_t buffer[65536];
        for (;;)
        {
            ssize_t n = recv(m_Peer, buffer, sizeof(buffer), 0);
            if (n > 0)
            {
                m_Stream.insert(m_Stream.end(), buffer, buffer + n);
                continue;
            }
            return !(n == 0 || (n < 0 && errno != EAGAIN));
        }
    }
    std::vector<PeerCodec::Packet> TakePackets()
    {
        Receive();
        return PeerCodec::Decode(&m_Stream);
    }
    int GetPeer() const { return m_Peer; }

private:
    int m_Listen = -1;
    int m_Peer = -1;
    unsigned short m_Port = 0;
    std::vector<uint8_t> m_Stream;
};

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
    void SetUp() override
    {
        ToolsLinkFixture::SetUp();
        m_Registry.Take();
        SOTestReset();
        ProfilerSystem::Instance().Init();
        ResourceSystem::Instance()->Init();
        RealtimePreviewResource::Register();
        Entity::Register();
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
    void TearDown() override
    {
        Link()->Uninit();
        g_DebugHooks.m_pSendConsoleMessage = m_SavedHook;
        Network::Instance().Uninit();
        SOTestReset();
        ToolsLinkFixture::TearDown();
        StopResourceSystem();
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

    /// Ticks until the peer has accepted the game and read its "Hello"; the packets after it stay.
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
        ASSERT_EQ(packets[0].m_Name, "Hello");
        EXPECT_EQ(packets[0].m_Payload, std::vector<uint8_t>({'W', 'i', 'i', 0}));
        EXPECT_TRUE(Link()->IsConnected());
    }

    ToolsPeer m_Peer;
    RegistrySnapshot m_Registry;
    void (*m_SavedHook)(const char*) = nullptr;
};
} // namespace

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
    std::vector<uint8_t> little = PeerCodec::Encode("Value", {2, 0, 0, 0}, true);
    bytes.insert(bytes.end(), little.begin(), little.end());
    std::vector<uint8_t> third = PeerCodec::Encode("Value", IntPayload(3));
    bytes.insert(bytes.end(), third.begin(), third.begin() + 20);
    m_Peer.SendBytes(bytes);
    ASSERT_TRUE(PollUntil(
        [&]
        {
            Link()->Tick(0.016f);
            return first.m_Values.size() >= 2;
        }));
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
            RealtimePreviewSystem::Instance()->Tick(0.0f);
        }
    } nester;
    Channel* pChannel = Link()->GetChannel();
    pChannel->AddEventListener(EventMap<Nester>(PacketSig("Nest"), &nester, &Nester::OnNest));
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
    const int attempts = CountLines("Attempting RealtimePreview connect");
    Link()->Tick(0.016f);
    EXPECT_EQ(CountLines("Attempting RealtimePreview connect"), attempts + 1);
    Connect();
}

TEST_F(RealtimePreviewSystemTest, ARefusedConnectWaitsTenSecondsCountedInTicksOfAtLeastATenth)
{
    SOTestFailConnect(SO_ECONNREFUSED);
    Link()->Init();
    EXPECT_EQ(CountLines("Attempting RealtimePreview connect"), 1);
    for (int i = 0; i < 99; ++i)
        Link()->Tick(0.0f);
    EXPECT_EQ(CountLines("Attempting RealtimePreview connect"), 1);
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
    for (uint32_t size : {0u, 39u, 4097u})
    {
        SCOPED_TRACE(size);
        Link()->Init();
        Connect();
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
        for (int i = 0; i < 10; ++i)
            Link()->Tick(0.016f);
        EXPECT_EQ(CountLines("Attempting RealtimePreview connect"), attempts);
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
    SetUInt("ToolsMaxQueuedBytes", 0x100000 + 100);
    Link()->Init();
    const unsigned int dropped = Link()->GetDroppedPacketCount();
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
}

TEST_F(RealtimePreviewSystemTest, ADropFreesTheQueuedEntitiesAndTheRequestedAssets)
{
    Link()->Init();
    Connect();
    ResourceHandle* pAsset = ResourceSystem::Instance()->GetHandle(ResourceID("Missing"));
    const unsigned int references = pAsset->GetRefCount();
    {
        ScopeLock lock(Link()->GetLock());
        Link()->SendAssetRequest(pAsset);
        Link()->SendAssetRequest(pAsset);
    }
    EXPECT_EQ(pAsset->GetRefCount(), references + 1);
    Entity* pEntity = new Entity;
    pEntity->Init("Queued", false);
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
    pAsset->Release();
}

TEST_F(RealtimePreviewSystemTest, ShutdownEndsWhileThePeerKeepsSending)
{
    Link()->Init();
    Connect();
    std::atomic<bool> stop(false);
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
                while (!start.load())
                    std::this_thread::yield();
                for (int i = 0; i < kPackets; ++i)
                {
                    Link()->SendLuaMalloc("Sender.lua", t, i);
                    if (i % 16 == 0)
                        Link()->SendConsoleMessage("a line from a sender\n");
                }
            });
    start.store(true);
    std::vector<int> next(kThreads, 0);
    int received = 0;
    bool ordered = true;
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
    EXPECT_EQ(Link()->GetDroppedPacketCount(), dropped);
}

TEST_F(RealtimePreviewSystemTest, VQToolsTurnsTheLinkOnTowardItsAddressOverTheRegistry)
{
    SetBool("EnableRealtimePreview", false);
    SetString("ToolsHostname", "");
    SetInt("ToolsPort", 0);
    const std::string address = "127.0.0.1:" + std::to_string(m_Peer.GetPort());
    setenv("VQ_TOOLS", address.c_str(), 1);
    RealtimePreviewSystem::ApplyHostSetting();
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
    Link()->Tick(0.016f);
    EXPECT_TRUE(ResourceSystem::Instance()->IsAdded(pEntity));
    ASSERT_EQ(added.m_Handles.size(), 1u);
    EXPECT_EQ(added.m_Handles[0], pEntity->GetHandle());
    pChannel->RemoveEventListener(EventMap<Added>(sig, &added, &Added::OnAdded));
    pEntity->Unbind();
    ResourceSystem::Instance()->RemoveResource(pEntity);
    pEntity->Uninit();
    delete pEntity;
}
