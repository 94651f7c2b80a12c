#pragma once
// String tables for the translator's tests: the tables MkData made from Fixtures/*.strings.txt, and
// tables built here byte by byte for the damaged cases.
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/UI/LocalizeAsset.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/ResourceSystemReset.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

inline std::string ReadFixture(const char* pName)
{
    std::ifstream in(std::string(VQ_FIXTURE_DIR) + "/" + pName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// One entry's bytes: the key, its zero byte, the units big-endian and a zero unit.
inline std::string Entry(const std::string& key, const std::vector<unsigned int>& units)
{
    std::string bytes = key;
    bytes.push_back('\0');
    for (unsigned int unit : units)
    {
        bytes.push_back(static_cast<char>(unit >> 8));
        bytes.push_back(static_cast<char>(unit & 0xFF));
    }
    bytes.append(2, '\0');
    return bytes;
}

/// The record: the byte count (the entries' size unless given), then the entries.
inline std::string Record(const std::string& entries, long count = -1)
{
    const unsigned int n = static_cast<unsigned int>(count < 0 ? static_cast<long>(entries.size()) : count);
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>(n >> shift));
    return bytes + entries;
}

/// Starts the resource system with the table type registered; each test that starts it stops it
/// again in its tear-down (`StopResourceSystem`), so no test sees another's resources.
inline void StartUIResourceSystem()
{
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    ProfilerProbes::Instance().Init();
    ResourceSystem::Instance()->Init();
    Asset::Register();
    LocalizeAsset::Register();
}

/// Tables made by `Load` are uninitialised and deleted at the end of each test.
class LocalizeTest : public AssertCaptureTest
{
protected:
    void SetUp() override { StartUIResourceSystem(); }
    void TearDown() override
    {
        for (auto& pAsset : m_Assets)
            pAsset->Uninit();
        m_Assets.clear();
        AssertCaptureTest::TearDown();
        StopResourceSystem();
    }

    /// A table read from `bytes` as the asset named `pName`.
    LocalizeAsset* Load(const std::string& bytes, const char* pName)
    {
        m_Assets.emplace_back(new LocalizeAsset);
        LocalizeAsset* pAsset = m_Assets.back().get();
        pAsset->Resource::Init(ResourceID(pName), pName, false);
        std::vector<char> copy(bytes.begin(), bytes.end());
        MemoryInputStream stream;
        if (!copy.empty())
            stream.Initialize(copy.data(), static_cast<int>(copy.size()));
        ObjectSerializer serializer;
        serializer.Wrap(&stream);
        pAsset->Init(&serializer);
        return pAsset;
    }
    LocalizeAsset* LoadFixture(const char* pTable) { return Load(ReadFixture(pTable), pTable); }

    std::vector<std::unique_ptr<LocalizeAsset>> m_Assets;
};
