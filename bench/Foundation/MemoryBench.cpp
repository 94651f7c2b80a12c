// VQmalloc/VQfree on the process-wide manager ("Engine" current) against the C library's
// malloc/free, on the same size sequences: batches of blocks allocated, then freed in a
// scattered order. Goals: small blocks at least as fast as the C library, mixed sizes no worse
// than twice its time.
#include "Tools/Engine/Foundation/VQMemory.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr unsigned int kSequenceLength = 4096; // a power of two
constexpr int kBatch = 64;
constexpr int kFreeStride = 37; // coprime with kBatch: frees neither in order nor reversed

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

template <typename AllocFunc, typename FreeFunc>
void RunPairs(benchmark::State& state, const std::vector<unsigned long>& sizes, AllocFunc allocate, FreeFunc release)
{
    void* blocks[kBatch];
    unsigned int position = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
        {
            blocks[i] = allocate(sizes[position++ & (kSequenceLength - 1)]);
            static_cast<char*>(blocks[i])[0] = 1;
        }
        benchmark::ClobberMemory();
        for (int i = 0; i < kBatch; ++i)
            release(blocks[(i * kFreeStride) % kBatch]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void* VQAllocate(unsigned long size)
{
    return VQmalloc(size, __FILE__, __LINE__);
}

void* CAllocate(unsigned long size)
{
    return std::malloc(size);
}

// The C library doing the heaps' required fills too (zeroes on allocation, a byte pattern on
// release): separates the cost of the fills from the cost of the allocator.
void BM_C_MixedWithFills(benchmark::State& state)
{
    const std::vector<unsigned long>& sizes = MixedSizes();
    void* blocks[kBatch];
    unsigned long blockSizes[kBatch];
    unsigned int position = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
        {
            blockSizes[i] = sizes[position++ & (kSequenceLength - 1)];
            blocks[i] = std::calloc(1, blockSizes[i]);
            static_cast<char*>(blocks[i])[0] = 1;
        }
        benchmark::ClobberMemory();
        for (int i = 0; i < kBatch; ++i)
        {
            int index = (i * kFreeStride) % kBatch;
            std::memset(blocks[index], 0x02, blockSizes[index]);
            std::free(blocks[index]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_C_MixedWithFills);

void BM_VQ_Small(benchmark::State& state)
{
    RunPairs(state, SmallSizes(), VQAllocate, VQfree);
}
BENCHMARK(BM_VQ_Small);

void BM_C_Small(benchmark::State& state)
{
    RunPairs(state, SmallSizes(), CAllocate, std::free);
}
BENCHMARK(BM_C_Small);

void BM_VQ_Mixed(benchmark::State& state)
{
    RunPairs(state, MixedSizes(), VQAllocate, VQfree);
}
BENCHMARK(BM_VQ_Mixed);

void BM_C_Mixed(benchmark::State& state)
{
    RunPairs(state, MixedSizes(), CAllocate, std::free);
}
BENCHMARK(BM_C_Mixed);
} // namespace

BENCHMARK_MAIN();
