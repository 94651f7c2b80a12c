// Designer assets loaded from a package database made by MkData: the header checks, binding the
// project and its bank into the kit, and a newer version sent by the tools.
#include "Tools/Engine/Audio/DesignerAsset.h"
#include "Platform/Console/DVD.h"
#include "Platform/FMOD/FMODEventTest.h"
#include "Tools/Engine/Core/Database.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "tests/Engine/Audio/SoundSystemTestSupport.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
class DesignerAssetTest : public SoundSystemTest
{
protected:
    void SetUp() override
    {
        SoundSystemTest::SetUp();
        Asset::Register();
        DesignerAsset::Register();
        DVDTestReset();
        DVDTestSetRoot(VQ_AUDIO_DISC);
        m_pDatabase.reset(new Database);
        m_pDatabase->Load("Database\\Designer", "Level");
    }

    void TearDown() override
    {
        m_pDatabase->Unload();
        m_pDatabase.reset();
        EXPECT_EQ(0, FMOD_Test_GetBankCount(Sound()->GetEventSystem()));
        DVDTestReset();
        SoundSystemTest::TearDown();
    }

    static DesignerAsset* Designer(const char* pId)
    {
        ResourceHandleScope scope{ResourceID(pId)};
        return dynamic_cast<DesignerAsset*>(scope.GetHandle()->m_pResource);
    }
    static std::string BankName(int index)
    {
        const char* pName = nullptr;
        FMOD::Sound* pSound = nullptr;
        EXPECT_EQ(FMOD_OK, FMOD_Test_GetBank(Sound()->GetEventSystem(), index, &pName, &pSound));
        return pName ? pName : "";
    }
    /// A fire-and-forget start, with any assert of an unknown name consumed.
    static bool Plays(const char* pEvent)
    {
        const bool started = Sound()->PlayDesignerSound(pEvent, nullptr);
        if (!started)
            ExpectAssert("unknown FMOD event");
        return started;
    }

    std::unique_ptr<Database> m_pDatabase;
};

TEST_F(DesignerAssetTest, BindingLoadsTheProjectAndRegistersTheBankUnderItsName)
{
    m_pDatabase->LoadPackage("Blip", "Level", true);
    DesignerAsset* pAsset = Designer("Blip.fdp");
    ASSERT_NE(nullptr, pAsset);
    EXPECT_STREQ("DesignerAsset", pAsset->GetResourceType()->ToString());
    EXPECT_NE(nullptr, pAsset->GetProject());
    EXPECT_FALSE(pAsset->HasImages()) << "the kit keeps its own copies";
    ASSERT_EQ(1, FMOD_Test_GetBankCount(Sound()->GetEventSystem()));
    EXPECT_EQ("Blip.fsb", BankName(0));
    EXPECT_TRUE(Plays("sfx/blip"));
    DesignerEvent* pHum = Sound()->GetDesignerEvent("sfx/hum");
    ASSERT_NE(nullptr, pHum);
    EXPECT_TRUE(pHum->Is3D());
    EXPECT_EQ(400.0f, pHum->GetMaxDistanceSquared());
    pHum->Release();

    m_pDatabase->UnloadPackage("Blip", true);
    EXPECT_EQ(0, FMOD_Test_GetBankCount(Sound()->GetEventSystem()));
    EXPECT_FALSE(Plays("sfx/blip"));
}

TEST_F(DesignerAssetTest, ANewerVersionFromTheToolsReplacesTheOldProjectAndBankOnce)
{
    m_pDatabase->LoadPackage("Blip", "Level", true);
    DesignerAsset* pPackaged = Designer("Blip.fdp");
    ASSERT_NE(nullptr, pPackaged);

    std::ifstream file(std::string(VQ_FIXTURE_DIR) + "/Blip2.fdpasset", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    MemoryInputStream stream;
    stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
    ObjectSerializer serializer;
    serializer.Wrap(&stream);
    DesignerAsset pushed;
    pushed.Resource::Init(ResourceID("Blip.fdp"), "Blip.fdp", false);
    pushed.SetPackageID(Asset::PackageID_Pushed, nullptr);
    pushed.Init(&serializer);
    // The old version left the kit before the new one binds.
    EXPECT_EQ(nullptr, pPackaged->GetProject());
    EXPECT_EQ(nullptr, pPackaged->GetBank());
    EXPECT_EQ(0, FMOD_Test_GetBankCount(Sound()->GetEventSystem()));
    EXPECT_FALSE(Plays("sfx/blip"));
    pushed.Bind();
    EXPECT_TRUE(Plays("sfx/blip2"));
    ASSERT_EQ(1, FMOD_Test_GetBankCount(Sound()->GetEventSystem()));
    EXPECT_EQ("Blip.fsb", BankName(0));

    // The old asset's own uninit finds nothing left to release: no kit error, the new bank stays.
    m_pDatabase->UnloadPackage("Blip", true);
    ExpectNoAssert();
    EXPECT_EQ(1, FMOD_Test_GetBankCount(Sound()->GetEventSystem()));
    EXPECT_TRUE(Plays("sfx/blip2"));
    pushed.Uninit();
    pushed.ReleaseData();
    EXPECT_EQ(0, FMOD_Test_GetBankCount(Sound()->GetEventSystem()));
}

TEST_F(DesignerAssetTest, DamagedHeadersAssert)
{
    m_pDatabase->LoadPackage("Damaged", "Level", true);
    // A wrong id and version are reported, and the asset loads as read.
    ExpectAssert("Invalid Designer Asset");
    ExpectAssert("Invalid designer asset version 3, was expecting version 2");
    EXPECT_NE(nullptr, Designer("BadVersion.fdp")->GetProject());
    EXPECT_TRUE(Plays("sfx/bad"));
    // Images said to run past the asset load nothing.
    ExpectAssert("Designer asset Overrun.fdp: its images of");
    EXPECT_EQ(nullptr, Designer("Overrun.fdp")->GetProject());
    EXPECT_FALSE(Plays("sfx/overrun"));
    m_pDatabase->UnloadPackage("Damaged", true);
}

// The game restarts the sound system once while its shared UI's designer asset stays loaded: the
// kit's objects go with the old event system, and the asset loads its project and bank into the
// new one, with the project's categories.
TEST_F(DesignerAssetTest, ARestartOfTheSoundSystemLoadsTheBoundProjectsAgain)
{
    m_pDatabase->LoadPackage("Blip", "Level", true);
    DesignerAsset* pAsset = Designer("Blip.fdp");
    ASSERT_NE(nullptr, pAsset);

    Sound()->Uninit();
    EXPECT_EQ(nullptr, pAsset->GetProject()) << "gone with the event system";
    EXPECT_EQ(nullptr, pAsset->GetBank());
    Sound()->Init(128, 6, 64, true);
    ASSERT_EQ(FMOD_OK, FMOD_Test_UseMemorySink(System()));
    EXPECT_NE(nullptr, pAsset->GetProject());
    EXPECT_FALSE(pAsset->HasImages());
    ASSERT_EQ(1, FMOD_Test_GetBankCount(Sound()->GetEventSystem()));
    EXPECT_EQ("Blip.fsb", BankName(0));
    FMOD::EventCategory* pCategory = nullptr;
    EXPECT_EQ(FMOD_OK, Sound()->GetEventSystem()->getCategory("sfx", &pCategory));
    EXPECT_NE(nullptr, pCategory);
    EXPECT_TRUE(Plays("sfx/blip"));

    // A second restart finds the asset bound to the first one's kit, and does the same again.
    Sound()->Uninit();
    Sound()->Init(128, 6, 64, true);
    ASSERT_EQ(FMOD_OK, FMOD_Test_UseMemorySink(System()));
    EXPECT_TRUE(Plays("sfx/blip"));

    // Its uninit releases the objects of the kit now running: no kit error, no bank left.
    m_pDatabase->UnloadPackage("Blip", true);
    ExpectNoAssert();
    EXPECT_EQ(0, FMOD_Test_GetBankCount(Sound()->GetEventSystem()));
    EXPECT_FALSE(Plays("sfx/blip"));
}

TEST_F(DesignerAssetTest, AnAssetUnloadedWhileTheSoundSystemIsStoppedIsNotLoadedAgain)
{
    m_pDatabase->LoadPackage("Blip", "Level", true);
    ASSERT_NE(nullptr, Designer("Blip.fdp"));
    Sound()->Uninit();
    m_pDatabase->UnloadPackage("Blip", true);
    ExpectNoAssert();
    Sound()->Init(128, 6, 64, true);
    EXPECT_EQ(0, FMOD_Test_GetBankCount(Sound()->GetEventSystem()));
    EXPECT_FALSE(Plays("sfx/blip"));
}
} // namespace
