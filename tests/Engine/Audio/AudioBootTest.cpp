// The game's start-up on the sample disc, run until the sample level has loaded: its package brings a chime loaded in memory and a
// music streamed from the package file, whose stream opens at bind so that it plays at once; the
// scene's sound emitters start both with the level, and a designer asset brings the event "sfx/blip".
#include "Tools/Engine/Audio/SoundEmitterEntity.h"
#include "Tools/Engine/Audio/SoundSystem.h"
#include "Tools/Engine/Audio/WavAsset.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/EngineBoot.h"
#include "tests/Support/FreshProcess.h"
#include "tests/Support/RasterOff.h"

class AudioBootTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        // The engine starts once a process: run whole or repeated, the test boots it in a process of its own.
        m_RanElsewhere = RanCurrentTestInAFreshProcess();
        if (m_RanElsewhere)
            return;
        ASSERT_NE(nullptr, BootEngineOnDiscToLevel(VQ_TEST_DISC));
    }

    GXRasterOffScope m_RasterOff;
    /// Set when this process only ran the test in a fresh one: the body has nothing to check.
    bool m_RanElsewhere = false;
};

TEST_F(AudioBootTest, TheSamplesEmittersStartTheChimeAndThePrimedMusicWithTheLevel)
{
    if (m_RanElsewhere)
        return;
    SoundSystem* pSound = SoundSystem::Instance();
    {
        ResourceHandleScope music{ResourceID("SampleMusic.wav")};
        ASSERT_TRUE(music.IsLoaded());
        WavAsset* pMusic = dynamic_cast<WavAsset*>(music.GetHandle()->m_pResource);
        ASSERT_NE(nullptr, pMusic);
        ASSERT_NE(nullptr, pMusic->GetWavData());
        EXPECT_TRUE(pMusic->GetWavData()->IsStreaming());
        EXPECT_STREQ("Database/SampleLevel.wii.database", pMusic->GetWavData()->m_pStreamFilename);
        SoundSystem::PrimedStreamRecord* pRecord = pSound->GetPrimedStreamRecord(music.GetHandle());
        ASSERT_NE(nullptr, pRecord);
        // Its emitter asked for it at bind, while it was opening: it starts once open.
        EXPECT_TRUE(pRecord->playWhenPrimed);
        EXPECT_TRUE(Engine::Instance()->Tick());
        EXPECT_TRUE(Engine::Instance()->Tick());
        EXPECT_EQ(SoundSystem::PrimedStatusType_Playing, pRecord->primedStatus);

        ResourceHandleScope chime{ResourceID("SampleChime.wav")};
        ASSERT_TRUE(chime.IsLoaded());
        WavAsset* pChime = dynamic_cast<WavAsset*>(chime.GetHandle()->m_pResource);
        ASSERT_NE(nullptr, pChime);
        ASSERT_NE(nullptr, pChime->GetWavData());
        EXPECT_FALSE(pChime->GetWavData()->IsStreaming());

        ResourceHandleScope chimeEmitter{ResourceID("00000000-0000-0000-0000-0000000000a1")};
        ResourceHandleScope musicEmitter{ResourceID("00000000-0000-0000-0000-0000000000a2")};
        SoundEmitterEntity* pChimeEmitter = dynamic_cast<SoundEmitterEntity*>(chimeEmitter.GetHandle()->m_pResource);
        SoundEmitterEntity* pMusicEmitter = dynamic_cast<SoundEmitterEntity*>(musicEmitter.GetHandle()->m_pResource);
        ASSERT_NE(nullptr, pChimeEmitter);
        ASSERT_NE(nullptr, pMusicEmitter);
        EXPECT_TRUE(SoundSystem::IsSoundPlaying(pChimeEmitter->GetSoundChannel()));
        EXPECT_TRUE(SoundSystem::IsSoundPlaying(pMusicEmitter->GetSoundChannel()));
        EXPECT_EQ(-1, pMusicEmitter->GetCurrentLoopCount());
        float volume = 0.0f;
        ASSERT_EQ(FMOD_OK, pMusicEmitter->GetSoundChannel()->getVolume(&volume));
        EXPECT_EQ(0.2f, volume);

        EXPECT_TRUE(pSound->PlayDesignerSound("sfx/blip", nullptr));
        EXPECT_TRUE(Engine::Instance()->Tick());
    }

    // The handles are given back before the resource system goes.
    Engine::Instance()->Uninit();
    EXPECT_EQ(0, g_WavDataLoader.GetSize());
}
