// The one-call sound player over the audio tests' wave assets, on the kit's memory sink and the
// engine's manual clock: a memory sound's channel, a missing asset, and a stream that starts in a
// later tick, whose channel is written where it does no harm once the call has returned.
#include "Platform/Console/DVD.h"
#include "Tools/Engine/Audio/WavAsset.h"
#include "Tools/Engine/Core/Database.h"
#include "VorpGame/VorpLuaEngineModule.h"
#include "tests/Engine/Audio/SoundSystemTestSupport.h"

#include <memory>

namespace
{
int English()
{
    return 0;
}

class PlaySimpleSoundTest : public SoundSystemTest
{
protected:
    void SetUp() override
    {
        SoundSystemTest::SetUp();
        Asset::Register();
        WavAsset::Register();
        WavAsset::SetLanguageSource(&English);
        DVDTestReset();
        DVDTestSetRoot(VQ_AUDIO_DISC);
        m_pDatabase.reset(new Database);
        m_pDatabase->Load("Database\\Waves", "Level");
        m_pDatabase->LoadPackage("Sounds", "Level", true);
    }
    void TearDown() override
    {
        m_pDatabase->UnloadPackage("Sounds", true);
        m_pDatabase->Unload();
        m_pDatabase.reset();
        DVDTestReset();
        SoundSystemTest::TearDown();
    }
    std::unique_ptr<Database> m_pDatabase;
};

TEST_F(PlaySimpleSoundTest, AMemorySoundGivesItsChannelAndAStreamStartsLaterWithoutOne)
{
    FMOD::Channel* pChime = VorpLuaEngineModule::PlaySimpleSoundByName("Chime.wav");
    ASSERT_NE(nullptr, pChime);
    EXPECT_TRUE(SoundSystem::IsSoundPlaying(pChime));

    EXPECT_EQ(nullptr, VorpLuaEngineModule::PlaySimpleSoundByName("Missing.wav"));
    ExpectAssert("Sound asset (Missing.wav) not available");
    ExpectAssert("is not loaded");

    // The stream's open is held: the call returns before its channel exists, and the channel the
    // later tick makes goes to the module's own receiver, not into the returned call's frame.
    FMOD_Test_HoldOpens(true);
    EXPECT_EQ(nullptr, VorpLuaEngineModule::PlaySimpleSoundByName("Stream.wav"));
    Frame(1.0f / 64.0f);
    EXPECT_EQ(1, Sound()->GetNumStreamingStarts());
    FMOD_Test_HoldOpens(false);
    Frame(1.0f / 64.0f);
    Frame(1.0f / 64.0f);
    EXPECT_EQ(0, Sound()->GetNumStreamingStarts());
    EXPECT_EQ(1, Sound()->GetNumPlayingStreams());
    // It plays once with the default parameters and is released as it ends.
    for (int i = 0; i < 3; ++i)
        Frame(1.0f);
    EXPECT_EQ(0, Sound()->GetNumPlayingStreams());
    ExpectNoAssert();
}
} // namespace
