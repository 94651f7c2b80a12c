// Profiler frames through the tools link: a snapshot of 100,000 live allocations (400 distinct
// signatures) built and sent by the link's ticks to a loopback reader, against the same bytes
// written to a loopback reader with plain send calls. Prints the throughput ratio (link over plain
// send), with and without the snapshot's build in the link's side, and the build time, all medians
// of repeated runs.
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Network.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/ToolsLink/NetworkMessage.h"
#include "Tools/Engine/ToolsLink/ProfilerSystem.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewResource.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewSystem.h"
#include "bench/MedianReporter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
// Times three things: building an allocation snapshot, carrying it over the link, and pushing the
// same bytes through a bare socket. The first benchmark to run creates one shared World, which
// brings up the engine, connects each sender to its own Reader and makes the allocations; later
// benchmarks reuse it. A transfer adds the frame size to the reader's running byte count, sends,
// and waits until the count reaches that target, so the time covers arrival and not just queuing.
// Transfers therefore have to finish one at a time. At the end main turns the medians into the
// printed ratios.
constexpr int kLiveAllocations = 100000;
constexpr int kSignatures = 400;

/// A loopback listener whose thread accepts one peer and counts every byte it reads.
class Reader
{
public:
    Reader()
    {
        m_Listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_Listen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        listen(m_Listen, 1);
        // The port was left at 0 for bind, so the system picks a free one; getsockname reads it
        // back for the side that connects.
        socklen_t length = sizeof(addr);
        getsockname(m_Listen, reinterpret_cast<sockaddr*>(&addr), &length);
        m_Port = ntohs(addr.sin_port);
        // Started after listen, so a peer that connects before accept is reached waits in the
        // backlog. The thread serves one connection and ends when recv returns 0 (peer closed) or
        // an error.
        m_Thread = std::thread(
            [this]
            {
                int peer = accept(m_Listen, nullptr, nullptr);
                std::vector<char> buffer(1 << 16);
                for (;;)
                {
                    ssize_t n = recv(peer, buffer.data(), buffer.size(), 0);
                    if (n <= 0)
                        break;
                    m_Received.fetch_add(static_cast<size_t>(n));
                }
                close(peer);
            });
    }
    // The shutdown wakes a thread still blocked in accept, so it must come before the join. Once a
    // peer is connected, the join waits until that peer closes.
    ~Reader()
    {
        shutdown(m_Listen, SHUT_RDWR);
        close(m_Listen);
        m_Thread.join();
    }
    unsigned short GetPort() const { return m_Port; }
    size_t GetReceived() const { return m_Received.load(); }

private:
    int m_Listen = -1;
    unsigned short m_Port = 0;
    std::thread m_Thread;
    // Added to by the reader thread and polled by the benchmark thread, hence atomic. It is never
    // reset, so callers wait for a target relative to an earlier count.
    std::atomic<size_t> m_Received{0};
};

// Both readers are members, so they are listening before the constructor body runs and their ports
// can be handed out there.
struct World
{
    World()
    {
        static const MemoryRegistryValue kDebug[] = {
            {"Size", 64 << 20, nullptr}, {"Alignment", 32, nullptr}, {"Bank", 2, nullptr}};
        static const MemoryRegistryHeap kHeaps[] = {{"Debug", kDebug, 3}};
        MemoryManager::Instance().Init(kHeaps, 1);
        Thread::SetMainThreadId(Thread::GetCurrentThreadId());
        ProfilerProbes::Instance().Init();
        ResourceSystem::Instance()->Init();
        RealtimePreviewResource::Register();
        ProfilerSystem::Register();
        Network::Instance().Init();
        Registry* pRegistry = Registry::Instance();
        pRegistry->AllocHandle("Debug", "EnableRealtimePreview")->SetValue(true);
        pRegistry->AllocHandle("Debug", "ToolsHostname")->SetValue("127.0.0.1");
        pRegistry->AllocHandle("Debug", "ToolsPort")->SetValue(static_cast<int>(m_LinkReader.GetPort()));
        RealtimePreviewSystem::Instance()->Init();
        // Connecting is finished here, so no benchmark's time includes it.
        while (!RealtimePreviewSystem::Instance()->IsConnected())
        {
            RealtimePreviewSystem::Instance()->Tick(0.016f);
            usleep(1000);
        }
        ProfilerSystem::Instance()->Init();

        AllocationScope heap("Debug", "ProfilerBench");
        // Reserved up front so that the vector does not reallocate in between the blocks being
        // recorded.
        m_Blocks.reserve(kLiveAllocations);
        // Static, so the name pointers given to VQmalloc stay valid after the constructor returns.
        static char s_Files[kSignatures / 4][32];
        for (int i = 0; i < kLiveAllocations; ++i)
        {
            // Each signature gets 250 blocks, and four neighbouring signatures share a file name.
            // For i = 805 the signature is 5, which gives "Source001.cpp", 16 + 16 * 1 = 32 bytes
            // and 5 as the last argument.
            const int signature = i % kSignatures;
            std::snprintf(s_Files[signature / 4], sizeof(s_Files[0]), "Source%03d.cpp", signature / 4);
            m_Blocks.push_back(VQmalloc(16 + 16 * (signature % 4), s_Files[signature / 4], signature));
        }

        m_Plain = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(m_PlainReader.GetPort());
        connect(m_Plain, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    }

    Reader m_LinkReader;
    Reader m_PlainReader;
    std::vector<void*> m_Blocks;
    int m_Plain = -1;
};

World& GetWorld()
{
    // Allocated and never deleted, so the reader threads and the blocks stay in place until the
    // process exits.
    static World* s_pWorld = new World;
    return *s_pWorld;
}

void BM_SnapshotBuild(benchmark::State& state)
{
    // Called only for its setup, which must happen before the timed loop starts.
    GetWorld();
    size_t bytes = 0;
    for (auto _ : state)
        bytes = ProfilerSystem::Instance()->BuildAllocTrackerFrame()->GetPacketSize();
    state.counters["frame_bytes"] = static_cast<double>(bytes);
}

void BM_FramesThroughLink(benchmark::State& state)
{
    World& world = GetWorld();
    RealtimePreviewSystem* pLink = RealtimePreviewSystem::Instance();
    size_t bytes = 0;
    for (auto _ : state)
    {
        const NetworkMessage* pMessage = ProfilerSystem::Instance()->BuildAllocTrackerFrame();
        bytes = pMessage->GetPacketSize();
        // Taken before Send, since bytes may arrive as soon as the link has the message. With
        // 1,000,000 bytes already read and a 50,000-byte frame, the wait ends at 1,050,000.
        const size_t target = world.m_LinkReader.GetReceived() + bytes;
        pLink->Send(pMessage);
        // Ticking and waiting share this thread; the reader's own thread moves the count.
        while (world.m_LinkReader.GetReceived() < target)
            pLink->Tick(0.016f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The link's part alone: the frame built once, then queued and carried by the ticks.
void BM_BuiltFrameThroughLink(benchmark::State& state)
{
    World& world = GetWorld();
    RealtimePreviewSystem* pLink = RealtimePreviewSystem::Instance();
    const NetworkMessage* pMessage = ProfilerSystem::Instance()->BuildAllocTrackerFrame();
    const size_t bytes = pMessage->GetPacketSize();
    for (auto _ : state)
    {
        const size_t target = world.m_LinkReader.GetReceived() + bytes;
        pLink->Send(pMessage);
        while (world.m_LinkReader.GetReceived() < target)
            pLink->Tick(0.016f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_PlainSend(benchmark::State& state)
{
    World& world = GetWorld();
    const NetworkMessage* pMessage = ProfilerSystem::Instance()->BuildAllocTrackerFrame();
    // Copied before timing, so the loop measures neither the build nor the copy.
    const std::vector<char> bytes(reinterpret_cast<const char*>(pMessage->GetStream().GetBytes()),
                                  reinterpret_cast<const char*>(pMessage->GetStream().GetBytes()) +
                                      pMessage->GetPacketSize());
    for (auto _ : state)
    {
        const size_t target = world.m_PlainReader.GetReceived() + bytes.size();
        size_t sent = 0;
        while (sent < bytes.size())
        {
            // A send may take only part of the buffer, so the next one resumes at the offset
            // reached. MSG_NOSIGNAL turns a closed peer into an error return where SIGPIPE would
            // end the process.
            ssize_t n = send(world.m_Plain, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n > 0)
                sent += static_cast<size_t>(n);
        }
        while (world.m_PlainReader.GetReceived() < target)
            std::this_thread::yield();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_SnapshotBuild)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FramesThroughLink)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BuiltFrameThroughLink)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainSend)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
} // namespace

int main(int argc, char** argv)
{
    MedianReporter reporter;
    if (!RunBenchmarks(argc, argv, reporter))
        return 1;
    // These names must match the benchmark functions registered above.
    const double link = reporter.MedianSeconds("BM_FramesThroughLink");
    const double plain = reporter.MedianSeconds("BM_PlainSend");
    const double built = reporter.MedianSeconds("BM_BuiltFrameThroughLink");
    const double build = reporter.MedianSeconds("BM_SnapshotBuild");
    // For equal byte counts, throughput is the inverse of time, so link over plain is plain
    // seconds over link seconds: 2 ms plain and 4 ms link print 0.5000. The checks also keep zero
    // out of the divisor.
    if (link > 0.0 && plain > 0.0)
        std::printf("link throughput (frame built each time) / plain send throughput: %.4f\n", plain / link);
    if (built > 0.0 && plain > 0.0)
        std::printf("link throughput (frame built once) / plain send throughput: %.3f\n", plain / built);
    // A build of 0.003 s in a link frame of 0.004 s prints 3.000 ms and 75%.
    if (build > 0.0 && link > 0.0)
        std::printf("snapshot build: %.3f ms (%.0f%% of a frame through the link)\n", build * 1e3,
                    100.0 * build / link);
    return 0;
}
