// The game's start-up on the sample disc: its "Sample" package brings a chime loaded in memory and a
// music streamed from the package file, whose stream opens at bind so that it plays at once.
#include "Platform/Console/OS.h"
#include "Tools/Engine/Audio/SoundSystem.h"
#include "Tools/Engine/Audio/WavAsset.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "tests/Support/AssertCapture.h"

#include <cstdlib>

class AudioBootTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        setenv("VQ_DISC", VQ_TEST_DISC, 1);
        Thread::SetMainThreadId(Thread::GetCurrentThreadId());
        OSTestSetManualClock(TRUE);
        ASSERT_TRUE(Engine::Instance()->Init("Engine"));
    }
};

TEST_F(AudioBootTest, TheSamplesMusicIsPrimedAtBindAndPlaysAtOnce)
{
    SoundSystem* pSound = SoundSystem::Instance();
    {
        ResourceHandleScope music{ResourceID("SampleMusic.wav")};
        ASSERT_TRUE(music.IsLoaded());
        WavAsset* pMusic = dynamic_cast<WavAsset*>(music.GetHandle()->m_pResource);
        ASSERT_NE(nullptr, pMusic);
        ASSERT_NE(nullptr, pMusic->GetWavData());
        EXPECT_TRUE(pMusic->GetWavData()->IsStreaming());
        EXPECT_STREQ("Database/Engine.wii.database", pMusic->GetWavData()->m_pStreamFilename);
        SoundSystem::PrimedStreamRecord* pRecord = pSound->GetPrimedStreamRecord(music.GetHandle());
        ASSERT_NE(nullptr, pRecord);
        EXPECT_EQ(SoundSystem::PrimedStatusType_Priming, pRecord->primedStatus);
        EXPECT_TRUE(Engine::Instance()->Tick());
        EXPECT_TRUE(Engine::Instance()->Tick());
        EXPECT_EQ(SoundSystem::PrimedStatusType_Primed, pRecord->primedStatus);

        ResourceHandleScope chime{ResourceID("SampleChime.wav")};
        ASSERT_TRUE(chime.IsLoaded());
        WavAsset* pChime = dynamic_cast<WavAsset*>(chime.GetHandle()->m_pResource);
        ASSERT_NE(nullptr, pChime);
        ASSERT_NE(nullptr, pChime->GetWavData());
        EXPECT_FALSE(pChime->GetWavData()->IsStreaming());

        FMOD::Channel* pMusicChannel = nullptr;
        FMOD::Channel* pChimeChannel = nullptr;
        ASSERT_TRUE(pSound->PlaySound("SampleMusic.wav", nullptr, &pMusicChannel));
        ASSERT_TRUE(pSound->PlaySound("SampleChime.wav", nullptr, &pChimeChannel));
        EXPECT_TRUE(SoundSystem::IsSoundPlaying(pMusicChannel));
        EXPECT_TRUE(SoundSystem::IsSoundPlaying(pChimeChannel));
        EXPECT_TRUE(Engine::Instance()->Tick());
    }

    // The handles are given back before the resource system goes.
    Engine::Instance()->Uninit();
    EXPECT_EQ(0, g_WavDataLoader.GetSize());
}
