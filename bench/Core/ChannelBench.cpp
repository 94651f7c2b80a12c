// The message bus against its peers: an event sent through the channel tree (instance channel
// with a listener, then two type levels) against a direct call through the listener's map, and a
// queued event (packed copy, flush) against a sent one. Building a list allocates nothing.
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Thread.h"

#include <benchmark/benchmark.h>

namespace
{
class Counter
{
public:
    void OnHit(const ArgList& list) { m_Sum += list.GetInt(0); }
    int m_Sum = 0;
};

struct Bus
{
    Bus()
    {
        Thread::SetMainThreadId(Thread::GetCurrentThreadId());
        m_Tree.Init();
        m_pRoot = m_Tree.AllocChannel("Resource", nullptr, ResourceID("root"));
        m_pType = m_Tree.AllocChannel("Entity", m_pRoot, ResourceID("type"));
        m_pInstance = m_Tree.AllocChannel("Entity", m_pType, ResourceID("instance"));
        m_pInstance->AddEventListener(EventMap<Counter>(ArgSig("Hit", typeid(int)), &m_Counter, &Counter::OnHit));
    }

    ChannelTree m_Tree;
    Channel* m_pRoot;
    Channel* m_pType;
    Channel* m_pInstance;
    Counter m_Counter;
};

Bus& GetBus()
{
    static Bus* s_pBus = new Bus;
    return *s_pBus;
}

void BM_DirectMapCall(benchmark::State& state)
{
    Counter counter;
    EventMap<Counter> map(ArgSig("Hit", typeid(int)), &counter, &Counter::OnHit);
    IEventMap& listener = map;
    for (auto _ : state)
    {
        listener.Event(ArgList("Hit", 1));
        benchmark::DoNotOptimize(counter.m_Sum);
    }
}
BENCHMARK(BM_DirectMapCall);

void BM_SendEvent(benchmark::State& state)
{
    Bus& bus = GetBus();
    for (auto _ : state)
    {
        bus.m_pInstance->SendEvent(ArgList("Hit", 1));
        benchmark::DoNotOptimize(bus.m_Counter.m_Sum);
    }
}
BENCHMARK(BM_SendEvent);

void BM_QueueEventAndFlush(benchmark::State& state)
{
    Bus& bus = GetBus();
    AllocationScope heap("Engine", "ChannelBench");
    for (auto _ : state)
    {
        bus.m_pInstance->QueueEvent(ArgList("Hit", 1));
        bus.m_Tree.Flush();
        benchmark::DoNotOptimize(bus.m_Counter.m_Sum);
    }
}
BENCHMARK(BM_QueueEventAndFlush);
} // namespace

BENCHMARK_MAIN();
