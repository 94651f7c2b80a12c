// The engine's hash table against std::unordered_map: inserts and lookups with string and integer
// keys. Tables start small and grow as the engine's registries do.
#include "Tools/Engine/Foundation/ContainerHashTable.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// Hashes the characters, not the address: the standard hash for const char* would use the pointer,
// and the lookup benchmarks probe with copies stored elsewhere.
struct CStringHash
{
    size_t operator()(const char* pKey) const { return std::hash<std::string_view>()(pKey); }
};
// Has to agree with CStringHash: texts that compare equal here also hash equally there.
struct CStringEqual
{
    bool operator()(const char* pA, const char* pB) const { return std::strcmp(pA, pB) == 0; }
};
using StdStringMap = std::unordered_map<const char*, int, CStringHash, CStringEqual>;

/// Names kept alive for the whole run, since both tables store the pointers. Set 0: short names
/// that differ at their end ("Entity_00042"); set 1: paths sharing a suffix
/// ("Levels\\Forest\\Entity_00042.Model"), which the string hash spreads poorly over the low bits.
const std::vector<std::string>& Names(int count, int set)
{
    // One list per set, which grows and does not shrink. After a run with 4096 names, a request
    // for 256 still returns 4096, so callers must stop at count and not at size().
    static std::vector<std::string> s_Names[2];
    std::vector<std::string>& names = s_Names[set];
    // Growing can move the strings, and short ones hold their characters inside the object, so
    // earlier c_str() pointers may go stale. Callers therefore ask for their names before filling
    // a table and do not ask again while it is in use.
    while (static_cast<int>(names.size()) < count)
    {
        char name[64];
        // The number is the name's index, so a list extended from 256 to 4096 gains numbers 256 to
        // 4095 and no duplicates.
        std::snprintf(name, sizeof(name), set == 0 ? "Entity_%05d" : "Levels\\Forest\\Entity_%05d.Model",
                      static_cast<int>(names.size()));
        names.push_back(name);
    }
    return names;
}

// A linear congruential sequence with a fixed start, so both tables get the same keys on every
// run. Its multiplier and odd increment give it the full period of 2^32, so the keys do not repeat
// within a list.
std::vector<int> Ints(int count)
{
    std::vector<int> keys(count);
    unsigned int x = 12345;
    for (int i = 0; i < count; ++i)
    {
        // Unsigned arithmetic wraps modulo 2^32, which the sequence relies on; the same step on a
        // signed int would be undefined on overflow.
        x = x * 1103515245u + 12345u;
        keys[i] = static_cast<int>(x);
    }
    return keys;
}

void BM_HashTable_InsertString(benchmark::State& state)
{
    int count = static_cast<int>(state.range(0));
    const auto& names = Names(count, static_cast<int>(state.range(1)));
    for (auto _ : state)
    {
        // Made and destroyed inside the timed loop, so each iteration pays for growth from 64
        // buckets as well as for the inserts.
        ContainerHashTable<const char*, int> table(64, -1, 1.0f);
        for (int i = 0; i < count; ++i)
            table.Add(names[i].c_str(), i);
        benchmark::DoNotOptimize(table.GetSize());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// Peer of BM_HashTable_InsertString with the same names. The map starts at its default size, so
// its rehashing is timed too.
void BM_StdMap_InsertString(benchmark::State& state)
{
    int count = static_cast<int>(state.range(0));
    const auto& names = Names(count, static_cast<int>(state.range(1)));
    for (auto _ : state)
    {
        StdStringMap map;
        for (int i = 0; i < count; ++i)
            map[names[i].c_str()] = i;
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

/// The third argument is the table's first bucket count: 64 grows through powers of two, where a
/// shared suffix leaves few distinct low bits; 251 grows through odd counts.
void BM_HashTable_LookupString(benchmark::State& state)
{
    int count = static_cast<int>(state.range(0));
    const auto& names = Names(count, static_cast<int>(state.range(1)));
    // Filled once before timing, so growth affects the bucket layout being searched but not the
    // measured time.
    ContainerHashTable<const char*, int> table(static_cast<int>(state.range(2)), -1, 1.0f);
    for (int i = 0; i < count; ++i)
        table.Add(names[i].c_str(), i);
    // Lookups with equal texts at other addresses, as callers pass them.
    std::vector<std::string> probes(names.begin(), names.begin() + count);
    int sum = 0;
    for (auto _ : state)
    {
        for (const std::string& probe : probes)
        {
            // Cleared for each probe, so a value from the previous lookup cannot be added twice.
            int value = 0;
            table.Get(probe.c_str(), &value);
            sum += value;
        }
    }
    // Using the sum keeps the lookups from being discarded as unused work.
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_StdMap_LookupString(benchmark::State& state)
{
    int count = static_cast<int>(state.range(0));
    const auto& names = Names(count, static_cast<int>(state.range(1)));
    StdStringMap map;
    for (int i = 0; i < count; ++i)
        map[names[i].c_str()] = i;
    // Copies the first count names, since the shared list may be longer. The copies have other
    // addresses, so a match has to come from comparing text.
    std::vector<std::string> probes(names.begin(), names.begin() + count);
    int sum = 0;
    for (auto _ : state)
    {
        for (const std::string& probe : probes)
        {
            // find leaves the map unchanged, whereas operator[] would insert a missing key.
            auto it = map.find(probe.c_str());
            if (it != map.end())
                sum += it->second;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_HashTable_InsertInt(benchmark::State& state)
{
    int count = static_cast<int>(state.range(0));
    // Keys are generated before the timed loop, so just the table's work is measured.
    std::vector<int> keys = Ints(count);
    for (auto _ : state)
    {
        ContainerHashTable<int, int> table(64, -1, 1.0f);
        for (int i = 0; i < count; ++i)
            table.Add(keys[i], i);
        benchmark::DoNotOptimize(table.GetSize());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// Uses the standard hash and equality for int, as no text comparison is involved.
void BM_StdMap_InsertInt(benchmark::State& state)
{
    int count = static_cast<int>(state.range(0));
    std::vector<int> keys = Ints(count);
    for (auto _ : state)
    {
        std::unordered_map<int, int> map;
        for (int i = 0; i < count; ++i)
            map[keys[i]] = i;
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_HashTable_LookupInt(benchmark::State& state)
{
    int count = static_cast<int>(state.range(0));
    std::vector<int> keys = Ints(count);
    ContainerHashTable<int, int> table(64, -1, 1.0f);
    for (int i = 0; i < count; ++i)
        table.Add(keys[i], i);
    int sum = 0;
    for (auto _ : state)
    {
        // Probes follow insertion order, and each key is present, so this measures hits and not
        // misses.
        for (int key : keys)
        {
            int value = 0;
            table.Get(key, &value);
            sum += value;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * count);
}

// Same keys and probe order as BM_HashTable_LookupInt, with the map likewise filled before timing.
void BM_StdMap_LookupInt(benchmark::State& state)
{
    int count = static_cast<int>(state.range(0));
    std::vector<int> keys = Ints(count);
    std::unordered_map<int, int> map;
    for (int i = 0; i < count; ++i)
        map[keys[i]] = i;
    int sum = 0;
    for (auto _ : state)
    {
        for (int key : keys)
        {
            auto it = map.find(key);
            if (it != map.end())
                sum += it->second;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * count);
}
} // namespace

// Each pair is a name count and a name set, read as range(0) and range(1): four runs.
BENCHMARK(BM_HashTable_InsertString)->ArgsProduct({{256, 4096}, {0, 1}});
BENCHMARK(BM_StdMap_InsertString)->ArgsProduct({{256, 4096}, {0, 1}});
// The third list is the first bucket count, range(2), which makes eight runs; compare each with
// the BM_StdMap_LookupString run of the same count and set.
BENCHMARK(BM_HashTable_LookupString)->ArgsProduct({{256, 4096}, {0, 1}, {64, 251}});
BENCHMARK(BM_StdMap_LookupString)->ArgsProduct({{256, 4096}, {0, 1}});
BENCHMARK(BM_HashTable_InsertInt)->Arg(256)->Arg(4096);
BENCHMARK(BM_StdMap_InsertInt)->Arg(256)->Arg(4096);
BENCHMARK(BM_HashTable_LookupInt)->Arg(256)->Arg(4096);
BENCHMARK(BM_StdMap_LookupInt)->Arg(256)->Arg(4096);

BENCHMARK_MAIN();
