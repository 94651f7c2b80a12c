#pragma once
// What script code needs outside the engine's start-up, for fuzz targets and benchmarks that run
// the Lua system on their own: header only, so they link nothing beyond the script library.
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Script/LuaAsset.h"
#include "Tools/Engine/Script/LuaSystem.h"

#include <string>

/// Once per program: a "Lua" heap of `heapSize` bytes, this thread as the main thread, the
/// profiler, the resource system with the asset, Lua system and Lua asset types, and the Lua system.
inline void StartLuaHarness(int heapSize)
{
    static const MemoryRegistryValue kValues[] = {
        {"Size", heapSize, nullptr}, {"Bank", 2, nullptr}, {"Alignment", 32, nullptr}};
    static const MemoryRegistryHeap kHeaps[] = {{"Lua", kValues, 3}};
    MemoryManager::Instance().Init(kHeaps, 1);
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    ProfilerProbes::Instance().Init();
    ResourceSystem::Instance()->Init();
    Asset::Register();
    LuaSystem::Register();
    LuaAsset::Register();
    LuaSystem::GetInstance()->Init();
}

/// The stored form of a script asset: big-endian size, then the chunk.
inline std::string LuaStoredForm(const std::string& chunk)
{
    const unsigned int size = static_cast<unsigned int>(chunk.size());
    std::string bytes;
    bytes.push_back(static_cast<char>(size >> 24));
    bytes.push_back(static_cast<char>(size >> 16));
    bytes.push_back(static_cast<char>(size >> 8));
    bytes.push_back(static_cast<char>(size));
    return bytes + chunk;
}

/// Runs an asset type's data load on a stored form, as a package loader does.
template <class T> inline void LoadLuaStoredForm(T* pAsset, std::string bytes)
{
    MemoryInputStream stream;
    stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
    ObjectSerializer serializer;
    serializer.Wrap(&stream);
    pAsset->Init(&serializer);
}
