/*
 * Checks connection states, data transfer, connect failures and library memory counting by running
 * Network, Socket and the SO calls against real TCP on the loopback interface. LoopbackPeer plays
 * the remote end, and the fixture's Connect repeats BindSocket until the socket leaves
 * State_Binding. The fixture resets the SO layer first, each test then calls Init itself, and the
 * fixture destructor calls Uninit. Reads do not wait for data, so a test that expects bytes or a
 * close polls for it and asserts on the outcome afterwards.
 */
#include "Tools/Engine/Data/Network.h"
#include "Platform/Console/SO.h"
#include "Tools/Engine/Data/Socket.h"
#include "Tools/Engine/Foundation/ProfilerCounter.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"

#include "tests/Support/AssertCapture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace
{
// Polls `step` every millisecond until it returns true. The bound is far beyond what loopback
// needs, so that a busy machine slows the test down but never fails it.
template <class Step>
bool PollUntil(Step step)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!step())
    {
        // The step runs before the clock is looked at, so it gets at least one try. The tests
        // ignore a false return and let their next assertion fail instead.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        usleep(1000);
    }
    return true;
}

// A loopback listener standing in for the PC tools.
class LoopbackPeer
{
public:
    LoopbackPeer()
    {
        m_Listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr;
        // Zeroing leaves sin_port at 0, which asks the kernel for a free port; getsockname below
        // reads back the one it chose.
        std::memset(&addr, 0, sizeof(addr));
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_Listen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        // The kernel completes connections into this queue on its own, so a client in the same
        // thread can finish its connect before Accept is called.
        listen(m_Listen, 4);
        socklen_t length = sizeof(addr);
        getsockname(m_Listen, reinterpret_cast<sockaddr*>(&addr), &length);
        m_Port = ntohs(addr.sin_port);
    }
    ~LoopbackPeer()
    {
        ClosePeer();
        close(m_Listen);
    }
    unsigned short GetPort() const { return m_Port; }
    // Blocks until a connection is queued. One peer is held at a time: call ClosePeer before
    // accepting another, or the old descriptor is lost.
    int Accept()
    {
        m_Peer = accept(m_Listen, nullptr, nullptr);
        return m_Peer;
    }
    void ClosePeer()
    {
        // Resetting to -1 makes a second call harmless, which matters because the destructor calls
        // this again after a test has closed the peer.
        if (m_Peer >= 0)
            close(m_Peer);
        m_Peer = -1;
    }
    int GetPeer() const { return m_Peer; }

private:
    int m_Listen = -1;
    int m_Peer = -1;
    unsigned short m_Port = 0;
};

class NetworkTest : public AssertCaptureTest
{
protected:
    NetworkTest()
    {
        SOTestReset();
        ProfilerProbes::Instance().Init();
    }
    // Also runs after a test that already called Uninit and after a failed Init, so Uninit must
    // accept a network that is not running.
    ~NetworkTest() override { Network::Instance().Uninit(); }

    // Steps the connect as the tools link does once per frame.
    void Connect(Socket* pSocket, unsigned short port)
    {
        // The first call on an unbound socket starts the connect and later calls advance it. A
        // socket that is already bound or lost ends the loop without another BindSocket.
        PollUntil(
            [&]
            {
                if (pSocket->GetState() == Socket::State_Bound || pSocket->GetState() == Socket::State_StreamLost)
                    return true;
                Network::Instance().BindSocket("127.0.0.1", port, pSocket);
                return pSocket->GetState() != Socket::State_Binding;
            });
    }
};

TEST_F(NetworkTest, SocketMovesThroughItsStatesAgainstAPeerThatCloses)
{
    Network::Instance().Init();
    ASSERT_TRUE(Network::Instance().IsInitialized());
    LoopbackPeer peer;
    Socket socket;
    EXPECT_EQ(socket.GetState(), Socket::State_Invalid);
    socket.Initialize();
    EXPECT_EQ(socket.GetState(), Socket::State_Unbound);
    Network::Instance().BindSocket("127.0.0.1", peer.GetPort(), &socket);
    // Loopback may finish the handshake inside the first call or leave it under way, so both
    // states are accepted.
    EXPECT_TRUE(socket.GetState() == Socket::State_Binding || socket.GetState() == Socket::State_Bound);
    Connect(&socket, peer.GetPort());
    ASSERT_EQ(socket.GetState(), Socket::State_Bound);
    ASSERT_GE(peer.Accept(), 0);

    char buffer[16];
    // Starts at 99 so that the 0 expected below must have been written by Read. An empty read
    // keeps the socket bound, unlike a read after the peer has closed.
    unsigned int count = 99;
    socket.Read(buffer, sizeof(buffer), &count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(socket.GetState(), Socket::State_Bound);

    socket.Write("ping", 4, &count);
    EXPECT_EQ(count, 4u);
    // Zero-filled and larger than the four bytes expected, so the received text is terminated for
    // the string comparison.
    char got[8] = {};
    EXPECT_EQ(recv(peer.GetPeer(), got, sizeof(got), 0), 4);
    EXPECT_STREQ(got, "ping");

    send(peer.GetPeer(), "hello", 5, 0);
    PollUntil(
        [&]
        {
            socket.Read(buffer, sizeof(buffer), &count);
            return count != 0;
        });
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(0, std::memcmp(buffer, "hello", 5));

    peer.ClosePeer();
    PollUntil(
        [&]
        {
            socket.Read(buffer, sizeof(buffer), &count);
            return socket.GetState() != Socket::State_Bound;
        });
    // The count is 0 here just as for an empty read, so it is the state that tells a close from
    // silence.
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(socket.GetState(), Socket::State_StreamLost);

    // A lost socket stays lost: the tools link makes a new one. Writing to it raises no SIGPIPE.
    Network::Instance().BindSocket("127.0.0.1", peer.GetPort(), &socket);
    // The peer's listener is still open and could take a new connect, so the unchanged state shows
    // that BindSocket did not try to revive the socket.
    EXPECT_EQ(socket.GetState(), Socket::State_StreamLost);
    // The first write after a close can still be accepted and draw a reset; the second is then the
    // one that would raise the signal.
    socket.Write("x", 1, &count);
    socket.Write("x", 1, &count);
    socket.Uninitialize();
    EXPECT_EQ(socket.GetState(), Socket::State_Invalid);
}

TEST_F(NetworkTest, FailedConnectsEndInStreamLost)
{
    Network::Instance().Init();
    // Takes a port that was just in use and lets the inner scope close its listener, so that
    // connecting to it is refused.
    unsigned short closedPort;
    {
        LoopbackPeer gone;
        closedPort = gone.GetPort();
    }
    Socket refused;
    refused.Initialize();
    Connect(&refused, closedPort);
    EXPECT_EQ(refused.GetState(), Socket::State_StreamLost);
    refused.Uninitialize();

    Socket failed;
    failed.Initialize();
    // Makes the connect call itself fail. The failure must be used up by the next BindSocket,
    // because the connect of `bound` further down has to succeed.
    SOTestFailConnect(SO_ENETUNREACH);
    Network::Instance().BindSocket("127.0.0.1", closedPort, &failed);
    EXPECT_EQ(failed.GetState(), Socket::State_StreamLost);
    failed.Uninitialize();

    Socket bound;
    bound.Initialize();
    LoopbackPeer peer;
    Connect(&bound, peer.GetPort());
    ASSERT_EQ(bound.GetState(), Socket::State_Bound);
    // The closed port would refuse a new connect, so staying bound shows that the live connection
    // was left alone.
    Network::Instance().BindSocket("127.0.0.1", closedPort, &bound);
    EXPECT_EQ(bound.GetState(), Socket::State_Bound);
    bound.Uninitialize();
}

TEST_F(NetworkTest, ConnectStillUnderWayStaysBinding)
{
    Network::Instance().Init();
    // A listener whose accept queue is full ignores further connection requests, so the next
    // connect stays under way.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    socklen_t length = sizeof(addr);
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length);
    // Linux still queues one connection for a backlog of 0. This one takes that place and is never
    // accepted.
    int filler = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    // Gives the listener's side time to finish the handshake, so the queue is full before the next
    // connect arrives.
    usleep(20000);

    Socket socket;
    socket.Initialize();
    Network::Instance().BindSocket("127.0.0.1", ntohs(addr.sin_port), &socket);
    ASSERT_EQ(socket.GetState(), Socket::State_Binding);
    for (int i = 0; i < 5; ++i)
    {
        Network::Instance().BindSocket("127.0.0.1", ntohs(addr.sin_port), &socket);
        EXPECT_EQ(socket.GetState(), Socket::State_Binding);
        usleep(2000);
    }
    socket.Uninitialize();
    close(filler);
    close(listener);
}

TEST_F(NetworkTest, ZeroByteProbeReportsTheConnectNotAClosedPeer)
{
    Network::Instance().Init();
    LoopbackPeer peer;
    s32 fd = SOSocket(SO_PF_INET, SO_SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    SOFcntl(fd, SO_F_SETFL, SO_O_NONBLOCK);
    SOSockAddrIn addr = {8, SO_AF_INET, SOHtoNs(peer.GetPort()), {0}};
    ASSERT_EQ(SOInetAtoN("127.0.0.1", &addr.addr), 1);
    s32 connected = SOConnect(fd, &addr);
    EXPECT_TRUE(connected == 0 || connected == SO_EWOULDBLOCK);
    // A zero-byte receive serves as the connect probe: SO_EINPROGRESS means the handshake is still
    // running, SO_EWOULDBLOCK means connected with nothing to read.
    s32 probe = SO_EINPROGRESS;
    PollUntil(
        [&]
        {
            probe = SORecv(fd, nullptr, 0, 0);
            return probe != SO_EINPROGRESS;
        });
    EXPECT_EQ(probe, SO_EWOULDBLOCK);
    ASSERT_GE(peer.Accept(), 0);
    peer.ClosePeer();
    // Lets the close arrive first. The probe must still answer SO_EWOULDBLOCK then; the end of the
    // stream shows as 0 only to a receive with a real buffer.
    usleep(10000);
    EXPECT_EQ(SORecv(fd, nullptr, 0, 0), SO_EWOULDBLOCK);
    char buffer[8];
    s32 got = SO_EWOULDBLOCK;
    PollUntil(
        [&]
        {
            got = SORecv(fd, buffer, sizeof(buffer), 0);
            return got != SO_EWOULDBLOCK;
        });
    EXPECT_EQ(got, 0) << "the peer's close reads as the end of the stream";
    SOClose(fd);
    EXPECT_EQ(SOInetAtoN("not.an.address", &addr.addr), 0);
}

TEST_F(NetworkTest, LibraryMemoryIsCountedPerFrameWhenProfiling)
{
    // Must come before Init, or the library's first allocation would not be counted.
    ProfilerProbes::Instance().SetEnabled(true);
    Network::Instance().Init();
    ProfilerCounter* pMalloc = ProfilerCounter::GetCounter("Network\\MallocCount");
    ProfilerCounter* pFree = ProfilerCounter::GetCounter("Network\\FreeCount");
    int mallocs = 0;
    int frees = 0;
    pMalloc->GetValue(&mallocs);
    EXPECT_EQ(mallocs, 1); // the library's work block
    ProfilerProbes::Instance().ResetFrame();
    pMalloc->GetValue(&mallocs);
    EXPECT_EQ(mallocs, 0);

    Socket socket;
    socket.Initialize();
    socket.Uninitialize();
    pMalloc->GetValue(&mallocs);
    pFree->GetValue(&frees);
    EXPECT_EQ(mallocs, 1);
    EXPECT_EQ(frees, 1);

    // With probes off, the next socket's allocation goes uncounted and the count stays at 1. The
    // held-block check below shows that its memory is released all the same.
    ProfilerProbes::Instance().SetEnabled(false);
    socket.Initialize();
    socket.Uninitialize();
    pMalloc->GetValue(&mallocs);
    EXPECT_EQ(mallocs, 1);
    Network::Instance().Uninit();
    EXPECT_EQ(SOTestGetHeldBlocks(), 0u);
}

TEST_F(NetworkTest, LibraryThatFailsToStartLeavesTheNetworkOff)
{
    SOTestFailStartup(SO_ENOMEM);
    Network::Instance().Init();
    EXPECT_FALSE(Network::Instance().IsInitialized());
}
} // namespace
