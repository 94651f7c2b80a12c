// ContainerList appends against std::vector: into a list made large enough at Init (against a
// reserved vector), and into one that grows from 16 slots by its default grow-by count of half the
// first capacity (against a vector growing on its own). Both allocate from the engine's heaps and
// the C library respectively, so each iteration includes making and releasing the storage.
#include "Tools/Engine/Foundation/ContainerList.h"

#include <benchmark/benchmark.h>

#include <vector>

static void BM_ContainerListAppendSized(benchmark::State& state)
{
    int count = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        ContainerList<int> list(count);
        for (int i = 0; i < count; ++i)
            list.Add(i);
        benchmark::DoNotOptimize(list.GetAsPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ContainerListAppendSized)->Arg(64)->Arg(1024)->Arg(16384);

static void BM_StdVectorAppendReserved(benchmark::State& state)
{
    int count = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        std::vector<int> vector;
        vector.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            vector.push_back(i);
        benchmark::DoNotOptimize(vector.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_StdVectorAppendReserved)->Arg(64)->Arg(1024)->Arg(16384);

static void BM_ContainerListAppendGrowing(benchmark::State& state)
{
    int count = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        ContainerList<int> list(16);
        for (int i = 0; i < count; ++i)
            list.Add(i);
        benchmark::DoNotOptimize(list.GetAsPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ContainerListAppendGrowing)->Arg(64)->Arg(1024)->Arg(16384);

static void BM_StdVectorAppendGrowing(benchmark::State& state)
{
    int count = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        std::vector<int> vector;
        for (int i = 0; i < count; ++i)
            vector.push_back(i);
        benchmark::DoNotOptimize(vector.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_StdVectorAppendGrowing)->Arg(64)->Arg(1024)->Arg(16384);

BENCHMARK_MAIN();
