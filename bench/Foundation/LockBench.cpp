// The engine's recursive lock against the standard library's, uncontended.
#include "Tools/Engine/Foundation/Lock.h"

#include <benchmark/benchmark.h>

#include <mutex>

// Both loops take and release a lock built once before timing starts, so each iteration costs one
// pair at depth one and construction stays out of the result.
static void BM_LockAcquireRelease(benchmark::State& state)
{
    Lock lock;
    for (auto _ : state)
    {
        lock.Acquire();
        lock.Release();
    }
}
BENCHMARK(BM_LockAcquireRelease);

static void BM_StdRecursiveMutex(benchmark::State& state)
{
    std::recursive_mutex mutex;
    for (auto _ : state)
    {
        mutex.lock();
        mutex.unlock();
    }
}
BENCHMARK(BM_StdRecursiveMutex);

BENCHMARK_MAIN();
