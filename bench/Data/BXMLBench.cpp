// Loading a generated binary XML document of more than 10 MB: plain against a memcpy of the same
// bytes, compressed against a raw zlib inflate of the same block. The ratios are printed at the end,
// each the median of several rounds that time both sides.
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Data/XMLReader.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/MemoryManager.h"

#include "tests/Support/BXMLTestDocument.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace BXMLTest;

const int kEntities = 16000;

Tag MakeDocument()
{
    Tag root("Level");
    root.children.reserve(kEntities);
    for (int i = 0; i < kEntities; ++i)
    {
        Tag entity("Entity");
        entity.Attr("name", Value::String("Entity" + std::to_string(i)))
            .Attr("id", Value::Ints({i}))
            .Attr("pos", Value::Vectors({float(i), 1.0f, 2.0f, 1.0f}));
        std::vector<float> matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, float(i), 2, 3, 1};
        entity.Add(Tag("Transform", Value::Matrices(matrix)));
        std::vector<float> points;
        for (int p = 0; p < 60; ++p)
            points.push_back(float(i % 97) * 0.5f + float(p));
        entity.Add(Tag("Points", Value::Vector3cs(points)));
        Bytes blob(64);
        for (size_t b = 0; b < blob.size(); ++b)
            blob[b] = static_cast<unsigned char>(i * 31 + b * 7);
        entity.Add(Tag("Data", Value::Binary(blob)));
        entity.Add(Tag("Script", Value::String(i % 5 == 0 ? "Scripts\\Common.lua" : "Scripts\\Entity.lua")));
        std::vector<float> weights(16);
        for (int w = 0; w < 16; ++w)
            weights[w] = 1.0f / float(w + 1 + i % 13);
        entity.Add(Tag("Weights", Value::Float(weights)));
        root.Add(entity);
    }
    return root;
}

struct Documents
{
    Bytes plain;
    Bytes compressed;
    size_t blockOffset = 0; // where the compressed block's count sits
    size_t bodySize = 0;    // decompressed body bytes
};

const Documents& GetDocuments()
{
    static Documents s_Documents = []
    {
        Documents d;
        Tag root = MakeDocument();
        d.plain = Writer::Write(root);
        Options options;
        options.compressLevel = 6;
        d.compressed = Writer::Write(root, options);
        d.blockOffset = 36;
        d.bodySize = d.plain.size() - 36;
        return d;
    }();
    return s_Documents;
}

bool LoadOnce(const Bytes& bytes, XMLReader& reader)
{
    MemoryInputStream stream;
    stream.Initialize(const_cast<char*>(reinterpret_cast<const char*>(bytes.data())), static_cast<int>(bytes.size()));
    return reader.LoadFromBXML(&stream) == 1;
}

void MemcpyOnce(const Bytes& bytes, std::vector<char>& out)
{
    std::memcpy(out.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
}

void InflateOnce(const Documents& d, std::vector<char>& out)
{
    const unsigned char* pBlock = d.compressed.data() + d.blockOffset;
    uLongf outSize = static_cast<uLongf>(out.size());
    uncompress(reinterpret_cast<Bytef*>(out.data()), &outSize, pBlock + 4, Endian::ReadBigU32(pBlock));
    benchmark::DoNotOptimize(out.data());
}

void BM_LoadPlain(benchmark::State& state)
{
    const Documents& d = GetDocuments();
    XMLReader reader;
    for (auto _ : state)
    {
        if (!LoadOnce(d.plain, reader))
            state.SkipWithError("document refused");
        state.PauseTiming();
        reader.Unload();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.plain.size()));
}

void BM_MemcpyPlain(benchmark::State& state)
{
    const Documents& d = GetDocuments();
    std::vector<char> out(d.plain.size());
    for (auto _ : state)
        MemcpyOnce(d.plain, out);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.plain.size()));
}

void BM_LoadCompressed(benchmark::State& state)
{
    const Documents& d = GetDocuments();
    XMLReader reader;
    for (auto _ : state)
    {
        if (!LoadOnce(d.compressed, reader))
            state.SkipWithError("document refused");
        state.PauseTiming();
        reader.Unload();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.bodySize));
}

void BM_RawInflate(benchmark::State& state)
{
    const Documents& d = GetDocuments();
    std::vector<char> out(d.bodySize);
    for (auto _ : state)
        InflateOnce(d, out);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.bodySize));
}

BENCHMARK(BM_LoadPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawInflate)->Unit(benchmark::kMillisecond);

// Seconds taken by `f`; `after` runs untimed after it (the unload of a loaded document).
template <typename F, typename G> double Time(F f, G after)
{
    auto start = std::chrono::steady_clock::now();
    f();
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    after();
    return elapsed.count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void PrintRatios()
{
    const Documents& d = GetDocuments();
    XMLReader reader;
    std::vector<char> out(std::max(d.plain.size(), d.bodySize));
    auto unload = [&] { reader.Unload(); };
    auto nothing = [] {};
    // Rounds of five loads then five of their peer, each side warm in its own loop as a loader
    // of many documents would be; a round's ratio compares the medians of its two sides, and the
    // ratio printed is the median of the rounds', so a burst of load on a shared machine moves it
    // little.
    std::vector<double> loadPlain, memcpyPlain, plainRatios, loadCompressed, rawInflate, compressedRatios;
    auto round = [](std::vector<double>& all, auto f, auto after)
    {
        std::vector<double> times;
        for (int i = 0; i < 5; ++i)
            times.push_back(Time(f, after));
        all.insert(all.end(), times.begin(), times.end());
        return Median(times);
    };
    for (int r = 0; r < 7; ++r)
    {
        double load = round(loadPlain, [&] { LoadOnce(d.plain, reader); }, unload);
        plainRatios.push_back(load / round(memcpyPlain, [&] { MemcpyOnce(d.plain, out); }, nothing));
        load = round(loadCompressed, [&] { LoadOnce(d.compressed, reader); }, unload);
        compressedRatios.push_back(load / round(rawInflate, [&] { InflateOnce(d, out); }, nothing));
    }
    std::printf("document: %zu bytes plain, %zu bytes compressed (body %zu bytes)\n", d.plain.size(),
                d.compressed.size(), d.bodySize);
    std::printf("plain load / memcpy:         %.2f  (goal <= 3.0)   %.3f ms / %.3f ms\n", Median(plainRatios),
                Median(loadPlain) * 1e3, Median(memcpyPlain) * 1e3);
    std::printf("compressed load / inflate:   %.2f  (goal <= 1.2)   %.3f ms / %.3f ms\n", Median(compressedRatios),
                Median(loadCompressed) * 1e3, Median(rawInflate) * 1e3);
}
} // namespace

int main(int argc, char** argv)
{
    // The document and its load need more than the console's banks; nothing else runs here.
    setenv("VQ_MEM2_MB", "1024", 0);
    MemoryManager::Instance().Init(nullptr, 0);
    AllocationScope scope("Overflow", "BXMLBench");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatios();
    return 0;
}
