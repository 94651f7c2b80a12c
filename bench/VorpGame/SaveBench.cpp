// A full save through the save manager (the sample's save values plus generated ones filling most
// of the 131072-byte buffer) against a plain host write of 131072 bytes, and its load against a
// plain host read. The ratios are printed at the end, each the median of several rounds that time
// both sides.
#include "Platform/Console/NAND.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Data/MemoryOutputStream.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Data/SaveManager.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "VorpGame/VorpSaveGame.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
const char* const kSampleSaveFiles[] = {"SaveData_Shared", "SaveData_Balloon", "SaveData_Bouncy", "SaveData_Bubble",
                                        "SaveData_RolyPoly"};

/// The saved document's size for the registry as it is now.
size_t DocumentSize(VorpSaveGame& save)
{
    std::vector<char> bytes(save.GetBufferSize());
    MemoryOutputStream stream;
    stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
    return save.SaveData(&stream) ? stream.Tell() : 0;
}

/// The sample's save values from the disc, then generated counters and names until the document
/// fills most of the buffer.
void FillRegistry(VorpSaveGame& save)
{
    for (const char* pFile : kSampleSaveFiles)
    {
        std::ifstream in(std::string(VQ_BENCH_DISC) + "/SaveData/" + pFile + ".registry", std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        MemoryInputStream stream;
        if (!bytes.empty())
        {
            stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
            Registry::Instance()->Load(&stream);
        }
    }
    for (int group = 0; DocumentSize(save) < save.GetBufferSize() * 7 / 8; ++group)
    {
        char key[64];
        std::snprintf(key, sizeof(key), "SaveData\\Bench\\Level%03d", group);
        for (int i = 0; i < 16; ++i)
        {
            char name[16];
            std::snprintf(name, sizeof(name), "Counter%02d", i);
            Registry::Instance()->AllocHandle(key, name)->SetValue(static_cast<unsigned int>(group * 16 + i));
        }
        Registry::Instance()->AllocHandle(key, "Name")->SetValue(key);
    }
}

struct Fixture
{
    std::string root;
    std::string hostFile;
    VorpSaveGame* pSave = nullptr;
    std::vector<char> bytes;
};

Fixture& GetFixture()
{
    static Fixture s_Fixture = []
    {
        Fixture f;
        f.root = (std::filesystem::temp_directory_path() / ("vqsavebench" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(f.root);
        NANDTestSetRoot(f.root.c_str());
        f.hostFile = f.root + "/plain.dat";
        f.pSave = new VorpSaveGame;
        FillRegistry(*f.pSave);
        f.bytes.assign(VorpSaveGame::BUFFER_SIZE, 'x');
        return f;
    }();
    return s_Fixture;
}

void SaveOnce(Fixture& f)
{
    if (!SaveManager::Instance().Save("Bench.dat", f.pSave))
        std::abort();
}

void LoadOnce(Fixture& f)
{
    if (!SaveManager::Instance().Load("Bench.dat", f.pSave))
        std::abort();
}

void HostWriteOnce(Fixture& f)
{
    std::FILE* pFile = std::fopen(f.hostFile.c_str(), "wb");
    std::fwrite(f.bytes.data(), 1, f.bytes.size(), pFile);
    std::fclose(pFile);
}

void HostReadOnce(Fixture& f)
{
    std::FILE* pFile = std::fopen(f.hostFile.c_str(), "rb");
    size_t read = std::fread(f.bytes.data(), 1, f.bytes.size(), pFile);
    std::fclose(pFile);
    benchmark::DoNotOptimize(read);
}

void BM_SaveManagerSave(benchmark::State& state)
{
    Fixture& f = GetFixture();
    for (auto _ : state)
        SaveOnce(f);
}

void BM_HostWrite(benchmark::State& state)
{
    Fixture& f = GetFixture();
    for (auto _ : state)
        HostWriteOnce(f);
}

void BM_SaveManagerLoad(benchmark::State& state)
{
    Fixture& f = GetFixture();
    SaveOnce(f);
    for (auto _ : state)
        LoadOnce(f);
}

void BM_HostRead(benchmark::State& state)
{
    Fixture& f = GetFixture();
    HostWriteOnce(f);
    for (auto _ : state)
        HostReadOnce(f);
}

BENCHMARK(BM_SaveManagerSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveManagerLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostRead)->Unit(benchmark::kMicrosecond);

template <typename F> double Time(F f)
{
    auto start = std::chrono::steady_clock::now();
    f();
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void PrintRatios()
{
    Fixture& f = GetFixture();
    // Rounds of five of one side then five of its peer; a round's ratio compares the medians of its
    // two sides and the ratio printed is the median of the rounds', so a burst of load on a shared
    // machine moves it little.
    auto round = [](auto fn)
    {
        std::vector<double> times;
        for (int i = 0; i < 5; ++i)
            times.push_back(Time(fn));
        return Median(times);
    };
    std::vector<double> saveRatios, loadRatios, saves, loads;
    for (int r = 0; r < 7; ++r)
    {
        double save = round([&] { SaveOnce(f); });
        saves.push_back(save);
        saveRatios.push_back(save / round([&] { HostWriteOnce(f); }));
        double load = round([&] { LoadOnce(f); });
        loads.push_back(load);
        loadRatios.push_back(load / round([&] { HostReadOnce(f); }));
    }
    std::printf("save document: %zu of %u bytes\n", DocumentSize(*f.pSave), VorpSaveGame::BUFFER_SIZE);
    std::printf("SaveManager::Save / host write:  %.2f   %.3f ms\n", Median(saveRatios), Median(saves) * 1e3);
    std::printf("SaveManager::Load / host read:   %.2f   %.3f ms\n", Median(loadRatios), Median(loads) * 1e3);
}
} // namespace

int main(int argc, char** argv)
{
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    MemoryManager::Instance().Init(nullptr, 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatios();
    std::error_code ignored;
    std::filesystem::remove_all(GetFixture().root, ignored);
    return 0;
}
