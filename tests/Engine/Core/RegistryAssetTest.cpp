#include "Tools/Engine/Core/RegistryAsset.h"

#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "tests/Engine/Core/DatabaseTestSupport.h"

#include <string>
#include <vector>

namespace
{
using Events = std::vector<std::string>;

/// "Database\Registry" of the test disc: the package "Settings" holds a registry asset with
/// "Volume" (0.75) and "Muted" (true) under "Game\Sound"; "Damaged" holds a binary XML document
/// that is no registry document.
class RegistryAssetTest : public DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        RegistryAsset::Register();
        m_pDatabase->Load("Database\\Registry", "LevelShared");
    }

    static RegistryHandle* Muted() { return Registry::Instance()->GetHandle("Game\\Sound\\Muted", false); }
};

TEST_F(RegistryAssetTest, ThreadedQueuedLoadFillsTheRegistryAndTheValuesOutliveTheAsset)
{
    RegistryFloat volume("Game\\Sound", "Volume", 0.5f);
    ASSERT_EQ(nullptr, Muted());

    m_pDatabase->LoadPackage("Settings", "Level", false);
    WaitForLoader();
    m_pDatabase->Process();
    EXPECT_EQ(TakeEvents(), (Events{"PackageLoaded:Registry\\Settings"}));
    EXPECT_NE(nullptr, dynamic_cast<RegistryAsset*>(Registered("Settings")));
    EXPECT_EQ(0.75f, volume.GetValue());
    ASSERT_NE(nullptr, Muted());
    bool muted = false;
    Muted()->GetValue(&muted);
    EXPECT_TRUE(muted);

    m_pDatabase->UnloadPackage("Settings", true);
    EXPECT_EQ(TakeEvents(), (Events{"PackageUnloaded:Registry\\Settings"}));
    EXPECT_EQ(nullptr, Registered("Settings"));
    EXPECT_EQ(0.75f, volume.GetValue());
    EXPECT_NE(nullptr, Muted());
}

TEST_F(RegistryAssetTest, ThreadedTheLoaderThreadNeverWritesTheRegistryTheMainThreadReads)
{
    // The main thread reads a string value every frame without a lock; a value the loader thread
    // replaced would be freed under it. The asset's values go in when the main thread binds it.
    RegistryString voice("Game\\Sound", "Voice", "Quiet");
    m_pDatabase->LoadPackage("Settings", "Level", false);
    size_t read = 0;
    while (m_pDatabase->GetLoadThread().PackagesQueuedOrLoading())
        read += std::string(voice.GetValue()).size();
    EXPECT_GT(read + 1, 0u);
    EXPECT_STREQ(voice.GetValue(), "Quiet");
    m_pDatabase->Process();
    EXPECT_EQ(TakeEvents(), (Events{"PackageLoaded:Registry\\Settings"}));
    EXPECT_STREQ(voice.GetValue(), "Loud");
    m_pDatabase->UnloadPackage("Settings", true);
    EXPECT_STREQ(voice.GetValue(), "Loud");
}

TEST_F(RegistryAssetTest, ADocumentThatIsNoRegistryAssertsAndLoadsNothing)
{
    m_pDatabase->LoadPackage("Damaged", "Level", true);
    ExpectAssert("Registry document has no RootKey");
    ExpectAssert("holds no readable registry document");
    // The asset itself loads, empty, so the package still completes.
    EXPECT_EQ(TakeEvents(), (Events{"PackageLoaded:Registry\\Damaged"}));
    EXPECT_NE(nullptr, dynamic_cast<RegistryAsset*>(Registered("NotSettings")));
    EXPECT_EQ(nullptr, Muted());
}
} // namespace
