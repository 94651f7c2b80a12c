// VQmalloc/VQfree on the process-wide manager against the C library's malloc/free, on the same size
// sequences: batches of blocks allocated, then freed in a scattered order. Goals: small blocks
// (16 to 128 bytes) at least as fast as the C library on one thread, mixed sizes no worse than
// twice the C library doing the heaps' fills. With 4 and 16 threads allocating at once, each
// either in the shared "Engine" heap or in a heap of its own. The ratios are printed at the end,
// each the median of repeated runs that alternate between the two sides.
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr unsigned int kSequenceLength = 4096; // a power of two
constexpr int kBatch = 64;
constexpr int kFreeStride = 37; // coprime with kBatch: frees neither in order nor reversed
constexpr int kMaxThreads = 16;

std::vector<unsigned long> MakeSizes(unsigned long lo, unsigned long hi, bool logUniform)
{
    std::vector<unsigned long> sizes(kSequenceLength);
    unsigned int seed = 12345;
    for (unsigned long& size : sizes)
    {
        seed = seed * 1103515245u + 12345u;
        double t = ((seed >> 8) & 0xFFFFFF) / double(0x1000000);
        size = logUniform ? static_cast<unsigned long>(std::exp(std::log(double(lo)) + t * std::log(double(hi) / lo)))
                          : lo + static_cast<unsigned long>(t * (hi - lo + 1));
    }
    return sizes;
}

const std::vector<unsigned long>& SmallSizes()
{
    static const std::vector<unsigned long> s_Sizes = MakeSizes(16, 128, false);
    return s_Sizes;
}

const std::vector<unsigned long>& MixedSizes()
{
    static const std::vector<unsigned long> s_Sizes = MakeSizes(16, 64 * 1024, true);
    return s_Sizes;
}

enum Allocator
{
    Allocator_VQ,
    Allocator_C,
    // The C library doing the heaps' required fills too (zeroes on allocation, a byte pattern on
    // release): separates the cost of the fills from the cost of the allocator.
    Allocator_CWithFills,
};

// One batch: kBatch blocks allocated from the sequence at `*pPosition`, then freed scattered.
void RunBatch(Allocator allocator, const std::vector<unsigned long>& sizes, unsigned int* pPosition)
{
    void* blocks[kBatch];
    unsigned long blockSizes[kBatch];
    for (int i = 0; i < kBatch; ++i)
    {
        unsigned long size = sizes[(*pPosition)++ & (kSequenceLength - 1)];
        blockSizes[i] = size;
        switch (allocator)
        {
        case Allocator_VQ:
            blocks[i] = VQmalloc(size, __FILE__, __LINE__);
            break;
        case Allocator_C:
            blocks[i] = std::malloc(size);
            break;
        case Allocator_CWithFills:
            blocks[i] = std::calloc(1, size);
            break;
        }
        static_cast<char*>(blocks[i])[0] = 1;
    }
    benchmark::ClobberMemory();
    for (int i = 0; i < kBatch; ++i)
    {
        int index = (i * kFreeStride) % kBatch;
        if (allocator == Allocator_VQ)
        {
            VQfree(blocks[index]);
        }
        else
        {
            if (allocator == Allocator_CWithFills)
                std::memset(blocks[index], 0x02, blockSizes[index]);
            std::free(blocks[index]);
        }
    }
}

// The heap of a benchmark thread: the shared "Engine" heap, or one of its own ("Thread0" to
// "Thread15", made by main).
Heap* ThreadHeap(bool ownHeap, int threadIndex)
{
    if (!ownHeap)
        return MemoryManager::Instance().GetHeap("Engine");
    std::string name = "Thread" + std::to_string(threadIndex);
    return MemoryManager::Instance().GetHeap(name.c_str());
}

// A thread's heap for the length of a run; the thread's heap-stack slot is given back at the
// end, so that the worker threads of later runs find free slots.
struct ThreadScope
{
    ThreadScope(bool ownHeap, int threadIndex) { MemoryManager::Instance().PushHeap(ThreadHeap(ownHeap, threadIndex)); }
    ~ThreadScope()
    {
        MemoryManager::Instance().PopHeap();
        MemoryManager::Instance().ReleaseHeapStack();
    }
};

void Run(benchmark::State& state, Allocator allocator, const std::vector<unsigned long>& sizes, bool ownHeap)
{
    ThreadScope scope(ownHeap, state.thread_index());
    // Threads start at different places of the sequence, as independent callers would.
    unsigned int position = static_cast<unsigned int>(state.thread_index()) * 613u;
    for (auto _ : state)
        RunBatch(allocator, sizes, &position);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_VQ_Small(benchmark::State& state)
{
    Run(state, Allocator_VQ, SmallSizes(), false);
}
void BM_C_Small(benchmark::State& state)
{
    Run(state, Allocator_C, SmallSizes(), false);
}
void BM_VQ_Mixed(benchmark::State& state)
{
    Run(state, Allocator_VQ, MixedSizes(), false);
}
void BM_C_Mixed(benchmark::State& state)
{
    Run(state, Allocator_C, MixedSizes(), false);
}
void BM_C_MixedWithFills(benchmark::State& state)
{
    Run(state, Allocator_CWithFills, MixedSizes(), false);
}
void BM_VQ_SmallOwnHeap(benchmark::State& state)
{
    Run(state, Allocator_VQ, SmallSizes(), true);
}
void BM_VQ_MixedOwnHeap(benchmark::State& state)
{
    Run(state, Allocator_VQ, MixedSizes(), true);
}
BENCHMARK(BM_VQ_Small);
BENCHMARK(BM_C_Small);
BENCHMARK(BM_VQ_Mixed);
BENCHMARK(BM_C_Mixed);
BENCHMARK(BM_C_MixedWithFills);
BENCHMARK(BM_VQ_Small)->Threads(4)->Threads(16)->UseRealTime();
BENCHMARK(BM_VQ_SmallOwnHeap)->Threads(4)->Threads(16)->UseRealTime();
BENCHMARK(BM_C_Small)->Threads(4)->Threads(16)->UseRealTime();
BENCHMARK(BM_VQ_MixedOwnHeap)->Threads(4)->Threads(16)->UseRealTime();
BENCHMARK(BM_C_MixedWithFills)->Threads(4)->Threads(16)->UseRealTime();

// Wall time of `batches` batches on each of `threads` threads started together (the calling
// thread is thread 0).
double TimeRun(Allocator allocator, const std::vector<unsigned long>& sizes, bool ownHeap, int threads, int batches)
{
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    auto body = [&](int index)
    {
        ThreadScope scope(ownHeap, index);
        unsigned int position = static_cast<unsigned int>(index) * 613u;
        ready.fetch_add(1);
        while (!go.load())
            std::this_thread::yield();
        for (int b = 0; b < batches; ++b)
            RunBatch(allocator, sizes, &position);
    };
    std::vector<std::thread> workers;
    for (int i = 1; i < threads; ++i)
        workers.emplace_back(body, i);
    while (ready.load() != threads - 1)
        std::this_thread::yield();
    auto start = std::chrono::steady_clock::now();
    go.store(true);
    {
        // The calling thread keeps "Engine" pushed beneath; its slot is never given back.
        MemoryManager::Instance().PushHeap(ThreadHeap(ownHeap, 0));
        unsigned int position = 0;
        for (int b = 0; b < batches; ++b)
            RunBatch(allocator, sizes, &position);
        MemoryManager::Instance().PopHeap();
    }
    for (std::thread& worker : workers)
        worker.join();
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

// Median over `runs` of (time of `a`) / (time of `b`), the two measured back to back each run.
template <typename A, typename B> double MedianRatio(int runs, A a, B b)
{
    std::vector<double> ratios;
    for (int i = 0; i < runs; ++i)
    {
        double ta = a();
        double tb = b();
        ratios.push_back(ta / tb);
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
}

void PrintRatios()
{
    const int runs = 9;
    struct Case
    {
        const char* name;
        Allocator peer;
        const std::vector<unsigned long>& sizes;
        bool ownHeap;
        int threads;
        int batches;
        const char* goal;
    };
    const Case cases[] = {
        {"small, 1 thread, VQ / C", Allocator_C, SmallSizes(), false, 1, 20000, "(goal <= 1.0)"},
        {"mixed, 1 thread, VQ / C with fills", Allocator_CWithFills, MixedSizes(), false, 1, 2000, "(goal <= 2.0)"},
        {"small, 4 threads, shared heap, VQ / C", Allocator_C, SmallSizes(), false, 4, 5000, ""},
        {"small, 4 threads, own heaps, VQ / C", Allocator_C, SmallSizes(), true, 4, 5000, ""},
        {"small, 16 threads, shared heap, VQ / C", Allocator_C, SmallSizes(), false, 16, 2000, ""},
        {"small, 16 threads, own heaps, VQ / C", Allocator_C, SmallSizes(), true, 16, 2000, ""},
        {"mixed, 4 threads, own heaps, VQ / C with fills", Allocator_CWithFills, MixedSizes(), true, 4, 500, ""},
        {"mixed, 16 threads, own heaps, VQ / C with fills", Allocator_CWithFills, MixedSizes(), true, 16, 200, ""},
    };
    for (const Case& c : cases)
    {
        double ratio = MedianRatio(
            runs, [&] { return TimeRun(Allocator_VQ, c.sizes, c.ownHeap, c.threads, c.batches); },
            [&] { return TimeRun(c.peer, c.sizes, c.ownHeap, c.threads, c.batches); });
        std::printf("%-50s %6.2f  %s\n", c.name, ratio, c.goal);
    }
}

// Heaps of their own for the threads: small and mixed batches with block allocators as "Engine"
// has them.
std::vector<MemoryRegistryValue> s_ThreadHeapValues = {
    {"Size", 4 << 20, nullptr},           {"Alignment", 32, nullptr},         {"AllocatorType", 0, "BestFit"},
    {"Bank", 2, nullptr},                 {"BlockAllocator32", 500, nullptr}, {"BlockAllocator64", 350, nullptr},
    {"BlockAllocator96", 100, nullptr},   {"BlockAllocator128", 100, nullptr},
};
} // namespace

int main(int argc, char** argv)
{
    // Built and its heaps made before the first timed loop, so that no run times the manager's
    // construction. Sixteen thread heaps besides "Engine" and "Debug" and the two overflow heaps.
    setenv("VQ_MEM2_MB", "256", 0);
    std::vector<std::string> names;
    for (int i = 0; i < kMaxThreads; ++i)
        names.push_back("Thread" + std::to_string(i));
    std::vector<MemoryRegistryHeap> heaps;
    for (const std::string& name : names)
        heaps.push_back({name.c_str(), s_ThreadHeapValues.data(), static_cast<unsigned int>(s_ThreadHeapValues.size())});
    MemoryManager::Instance().Init(heaps.data(), static_cast<unsigned int>(heaps.size()));
    VQfree(VQmalloc(16, __FILE__, __LINE__));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatios();
    return 0;
}
