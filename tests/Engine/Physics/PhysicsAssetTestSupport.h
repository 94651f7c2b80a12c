#pragma once
// Physics assets made by hand from the kit packs MkData builds for these tests, as a package or the
// tools would deliver them.
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Physics/PhysicsAsset.h"
#include "tests/Engine/Physics/PhysicsTestSupport.h"

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

inline std::vector<char> ReadPack(const char* pName)
{
    std::ifstream file(std::string(VQ_FIXTURE_DIR) + "/" + pName, std::ios::binary);
    EXPECT_TRUE(file.good()) << pName;
    return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class PhysicsAssetTest : public PhysicsTest
{
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        Asset::Register();
        PhysicsAsset::Register();
    }

    void TearDown() override
    {
        while (!m_Assets.empty())
            Free(m_Assets.back());
        EXPECT_EQ(0, PhysicsAsset::GetNumShared());
        PhysicsTest::TearDown();
    }

    /// An asset named `pId` read from `bytes`; `packageID` -1 for one the tools pushed. Freed by
    /// the fixture unless freed first.
    PhysicsAsset* Load(const char* pId, std::vector<char> bytes, unsigned int packageID = 1)
    {
        PhysicsAsset* pAsset = Make(pId, std::move(bytes), packageID);
        m_Assets.push_back(pAsset);
        return pAsset;
    }

    /// As Load, but the caller frees the asset (Uninit, then delete); safe on any thread.
    static PhysicsAsset* Make(const char* pId, std::vector<char> bytes, unsigned int packageID)
    {
        PhysicsAsset* pAsset = new PhysicsAsset;
        pAsset->SetPackageID(packageID, nullptr);
        pAsset->Init(ResourceID(pId), pId, false);
        MemoryInputStream stream;
        stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
        ObjectSerializer serializer;
        serializer.Wrap(&stream);
        pAsset->Init(&serializer);
        return pAsset;
    }

    /// Loads and registers the asset under its id, so handles reach it.
    PhysicsAsset* LoadRegistered(const char* pId, const char* pPack)
    {
        PhysicsAsset* pAsset = Load(pId, ReadPack(pPack));
        ResourceSystem::Instance()->AddResource(pAsset);
        return pAsset;
    }

    void Free(PhysicsAsset* pAsset)
    {
        auto it = std::find(m_Assets.begin(), m_Assets.end(), pAsset);
        if (it == m_Assets.end())
            return;
        m_Assets.erase(it);
        ResourceHandleScope scope(pAsset->GetResourceID());
        if (scope.GetHandle()->m_pResource == pAsset)
            ResourceSystem::Instance()->RemoveResource(pAsset);
        pAsset->Uninit();
        delete pAsset;
    }

    static ResourceHandle* Handle(const char* pId)
    {
        ResourceHandleScope scope{ResourceID(pId)};
        return scope.GetHandle();
    }

    std::vector<PhysicsAsset*> m_Assets;
};
