/*
 * Starts and stops the console's socket library and moves sockets from unbound to connected. Init
 * hands the library two allocation hooks, which send its memory through the engine's memory
 * manager and count the calls while profiling is on. BindSocket does one step per call and never
 * waits: the first call starts the connect, and later calls poll it until the socket's state
 * leaves State_Binding.
 */
#include "Platform/Console/SO.h"
#include "Tools/Engine/Data/Network.h"
#include "Tools/Engine/Data/Socket.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerCounter.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/VQMemory.h"

namespace
{
// Both stay null until Init, and may stay null after it if no counter is available, so the hooks
// test them before use.
ProfilerCounter* s_pMallocCount = nullptr;
ProfilerCounter* s_pFreeCount = nullptr;

// Frame reset makes the counter show calls per frame rather than a running total.
ProfilerCounter* MakeFrameCounter(const char* pName)
{
    ProfilerCounter* pCounter = ProfilerCounter::GetCounter(pName);
    if (pCounter)
    {
        pCounter->SetDataType(ProfilerCounter::DataType_Int);
        pCounter->SetDefaultValue(0);
        pCounter->SetFrameReset(true);
    }
    return pCounter;
}

// The library may call these on any thread; they touch only the memory manager (which locks
// itself) and the counters.
void* SocketAlloc(u32 name, s32 size)
{
    (void)name;
    AllocationScope scope("Debug", "Network");
    if (ProfilerProbes::Instance().IsEnabled() && s_pMallocCount)
        s_pMallocCount->IncrementValue();
    // Each block is 32 bytes larger than the library asked for: a request for 100 bytes allocates
    // 132.
    return VQmalloc(static_cast<unsigned long>(size) + 32, __FILE__, __LINE__);
}

void SocketFree(u32 name, void* pBlock, s32 size)
{
    (void)name;
    (void)size;
    AllocationScope scope("Debug", "Network");
    if (ProfilerProbes::Instance().IsEnabled() && s_pFreeCount)
        s_pFreeCount->IncrementValue();
    VQfree(pBlock);
}
} // namespace

Network& Network::Instance()
{
    static Network s_Network;
    return s_Network;
}

void Network::Init()
{
    // The counters come before SOInit, because the library may call the hooks from then on.
    s_pMallocCount = MakeFrameCounter("Network\\MallocCount");
    s_pFreeCount = MakeFrameCounter("Network\\FreeCount");

    SOLibraryConfig config;
    config.alloc = SocketAlloc;
    config.free = SocketFree;
    // SOStartup runs only if SOInit succeeded; a failure of either ends in the same error path
    // with m_Initialized at 0.
    int result = SOInit(&config);
    if (result == 0)
        result = SOStartup();
    if (result != 0)
    {
        StatusPrintf(SU_Engine, SI_Error, "Error %d occured starting up the network\n", result);
        m_Initialized = 0;
        return;
    }
    m_Initialized = 1;
}

void Network::Uninit()
{
    // Reverse order of Init: the started network goes down before the library itself.
    SOCleanup();
    SOFinish();
}

void Network::BindSocket(const char* address, unsigned short port, Socket* pSocket)
{
    switch (pSocket->m_State)
    {
    case Socket::State_Unbound:
    {
        SOSockAddrIn addr;
        addr.len = 8;
        addr.family = SO_AF_INET;
        addr.port = SOHtoNs(port);
        addr.addr.addr = 0;
        SOInetAtoN(address, &addr.addr);
        // Zero means connected at once; SO_EWOULDBLOCK leaves the connect running for later calls
        // to poll.
        int result = SOConnect(pSocket->m_Socket, &addr);
        if (result == 0)
            pSocket->m_State = Socket::State_Bound;
        else if (result == SO_EWOULDBLOCK)
            pSocket->m_State = Socket::State_Binding;
        else
            pSocket->m_State = Socket::State_StreamLost;
        break;
    }
    case Socket::State_Binding:
    {
        unsigned int got = 0;
        // A zero-byte receive takes no data from the stream but refreshes m_LastReadResult, and it
        // can set State_StreamLost, which is why the state is tested again below.
        pSocket->Read(nullptr, 0, &got);
        // A connect still under way is not yet a connection: wait for the next step.
        if (pSocket->m_State == Socket::State_Binding && pSocket->m_LastReadResult != SO_EINPROGRESS)
            pSocket->m_State = Socket::State_Bound;
        break;
    }
    default:
        break;
    }
}
