#pragma once
// What the Flash UI system's tests share: kit memory on the engine heap "UI" (as the engine starts
// it), a started ScaleformSystem, movie asset records (the ones MkData made from
// Fixtures/*.movie.txt, taken apart and put back together for the changed cases), and loading them
// as the package loader does, through a window on the package's bytes.
#include "Platform/Console/GX/GX.h"
#include "Tools/Engine/Data/BoundedInputStream.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "Tools/Engine/UI/GSysAllocQN.h"
#include "Tools/Engine/UI/SWFAsset.h"
#include "Tools/Engine/UI/SWFExternalInterface.h"
#include "Tools/Engine/UI/ScaleformSystem.h"
#include "tests/Engine/UI/UITestSupport.h"
#include "tests/Support/TestHeaps.h"

#include <climits>
#include <memory>
#include <string>
#include <vector>

/// A movie asset record as its parts.
struct SWFRecord
{
    /// LONG_MIN: the parts' own count.
    long m_FileCount = LONG_MIN;
    std::string m_MovieName;
    std::string m_Movie;
    std::vector<std::pair<std::string, std::string>> m_Textures;

    static void Int(std::string* pOut, long value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            pOut->push_back(static_cast<char>((static_cast<unsigned long>(value) >> shift) & 0xFF));
    }
    static int ReadInt(const std::string& bytes, size_t* pAt)
    {
        unsigned int value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | static_cast<unsigned char>(bytes[(*pAt)++]);
        return static_cast<int>(value);
    }
    /// Takes apart a well-formed record (each texture's bytes are its 14-byte header and data).
    static SWFRecord Parse(const std::string& bytes)
    {
        SWFRecord record;
        size_t at = 0;
        const int count = ReadInt(bytes, &at);
        const int nameLength = ReadInt(bytes, &at);
        record.m_MovieName = bytes.substr(at, size_t(nameLength));
        at += size_t(nameLength);
        const int movieSize = ReadInt(bytes, &at);
        record.m_Movie = bytes.substr(at, size_t(movieSize));
        at += size_t(movieSize);
        for (int i = 1; i < count; ++i)
        {
            const int length = ReadInt(bytes, &at);
            std::string name = bytes.substr(at, size_t(length));
            at += size_t(length);
            size_t dataAt = at;
            const unsigned int dataSize = static_cast<unsigned int>(ReadInt(bytes, &dataAt));
            record.m_Textures.emplace_back(name, bytes.substr(at, 14 + dataSize));
            at += 14 + dataSize;
        }
        return record;
    }
    /// The record's bytes; the count is the parts' unless set.
    std::string Bytes() const
    {
        std::string bytes;
        Int(&bytes, m_FileCount != LONG_MIN ? m_FileCount : static_cast<long>(m_Textures.size() + 1));
        Int(&bytes, static_cast<long>(m_MovieName.size()));
        bytes += m_MovieName;
        Int(&bytes, static_cast<long>(m_Movie.size()));
        bytes += m_Movie;
        for (const auto& texture : m_Textures)
        {
            Int(&bytes, static_cast<long>(texture.first.size()));
            bytes += texture.first + texture.second;
        }
        return bytes;
    }
};

/// Kit memory on the heap "UI" with the kit's cap, the resource system with the UI types, and the
/// system started as the game's Bind starts it; everything goes again in the tear-down.
class SWFTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        static const MemoryRegistryValue kUI[] = {
            {"Size", 1 << 20, nullptr}, {"Alignment", 32, nullptr}, {"Bank", 2, nullptr}};
        static const MemoryRegistryHeap kHeaps[] = {{"UI", kUI, 3}};
        UseTestHeaps(kHeaps, 1);
        StartUIResourceSystem();
        ScaleformSystem::Register();
        SWFAsset::Register();
        TextureAsset::Register();
        GXInit(nullptr, 0);
        m_pAllocator.reset(new GSysAllocQN);
        GMemoryHeap::HeapDesc desc = {0, 32, 0x2000, 0x2000, 0xFFFFFFFFu, 0x5F8000, 0};
        GSystem::Init(desc, m_pAllocator.get());
        ScaleformSystem::Instance()->Init();
    }
    void TearDown() override
    {
        for (auto& pAsset : m_Assets)
            pAsset->Uninit();
        m_Assets.clear();
        ScaleformSystem::DeleteInstance();
        SWFExternalInterface::Delete();
        EXPECT_EQ(0u, GMemory::GetHeldBytes());
        GSystem::Destroy();
        GDebug::SetMessageHandler(nullptr);
        m_pAllocator.reset();
        AssertCaptureTest::TearDown();
        StopResourceSystem();
    }

    /// Reads `bytes` into `pAsset` through a window that starts a few bytes into a larger buffer,
    /// as an asset sits inside its package. Any thread.
    static void InitFromPackage(SWFAsset* pAsset, const std::string& bytes)
    {
        const std::string framed = std::string(7, 'P') + bytes + std::string(5, 'Q');
        std::vector<char> package(framed.begin(), framed.end());
        MemoryInputStream file;
        file.Initialize(package.data(), static_cast<int>(package.size()));
        BoundedInputStream window;
        window.Initialize(&file, 7, static_cast<int>(bytes.size()));
        ObjectSerializer serializer;
        serializer.Wrap(&window);
        pAsset->Init(&serializer);
    }

    /// Loads `bytes` as the movie asset `pName`; the tear-down unloads it.
    SWFAsset* Load(const std::string& bytes, const char* pName = "Badge.swf")
    {
        m_Assets.emplace_back(new SWFAsset);
        SWFAsset* pAsset = m_Assets.back().get();
        pAsset->Resource::Init(ResourceID(pName), pName, false);
        InitFromPackage(pAsset, bytes);
        return pAsset;
    }

    std::unique_ptr<GSysAllocQN> m_pAllocator;
    std::vector<std::unique_ptr<SWFAsset>> m_Assets;
};
