/*
 * Builds short synthetic sounds, packs them into an in-memory bank image and plays them through an
 * FMOD system whose mixed output is captured in memory. A test derives from KitTest, opens a bank
 * with MemorySound, starts it with Play, moves time with Run and then compares Output with the
 * samples it put in. Time comes from the hand-driven clock, so Run has to follow Play before there
 * is output to look at.
 */
#pragma once
// Helpers for the audio kit's tests: a system with a memory sink, bank images and mixing by frames.
#include "Platform/FMOD/FMOD.h"
#include "Platform/FMOD/FMODBank.h"
#include "Platform/FMOD/FMODTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

/// `frames` mono frames of one value.
inline FMODBankSound ConstantSound(uint32_t frames, int16_t value, uint32_t rate = 48000)
{
    FMODBankSound sound;
    sound.name = "constant";
    sound.rate = rate;
    sound.samples.assign(frames, value);
    return sound;
}

/// A mono ramp that never repeats within 32768 frames, so a misplaced read shows.
inline FMODBankSound RampSound(uint32_t frames, uint32_t rate = 48000, uint32_t channels = 1)
{
    FMODBankSound sound;
    sound.name = "ramp";
    sound.rate = rate;
    sound.channels = channels;
    // The subtraction wraps in unsigned arithmetic and the cast brings it back into range: i = 0
    // gives -30000, i = 1 gives -29963.
    for (uint32_t i = 0; i < frames * channels; ++i)
        sound.samples.push_back(int16_t((i * 37) % 60000 - 30000));
    return sound;
}

/// A bank of `sounds` opened from memory.
inline FMOD::Sound* MemoryBank(FMOD::System* system, const std::vector<FMODBankSound>& sounds,
                               FMOD_MODE mode = FMOD_LOOP_OFF | FMOD_2D)
{
    std::vector<uint8_t> image = FMODBank_Write(sounds);
    FMOD_CREATESOUNDEXINFO exinfo{};
    exinfo.cbsize = 112;
    // FMOD_OPENMEMORY turns the name argument into a pointer to raw bytes, so their count has to
    // travel here.
    exinfo.length = unsigned(image.size());
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(FMOD_OK, system->createSound(reinterpret_cast<const char*>(image.data()), mode | FMOD_OPENMEMORY, &exinfo,
                                           &sound));
    return sound;
}

class KitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FMOD_Test_Reset();
        ASSERT_EQ(FMOD_OK, FMOD::System_Create(&m_System));
        ASSERT_EQ(FMOD_OK, m_System->init(MaxChannels(), FMOD_INIT_NORMAL, nullptr));
        ASSERT_EQ(FMOD_OK, FMOD_Test_UseMemorySink(m_System));
    }
    void TearDown() override
    {
        // TearDown also runs after a fatal failure in SetUp, when the system may not exist.
        if (m_System)
        {
            EXPECT_EQ(FMOD_OK, m_System->release());
        }
        FMOD_Test_Reset();
    }
    virtual int MaxChannels() const { return 8; }

    FMOD::Sound* MemorySound(const std::vector<FMODBankSound>& sounds, FMOD_MODE mode = FMOD_LOOP_OFF | FMOD_2D)
    {
        return MemoryBank(m_System, sounds, mode);
    }

    FMOD::Channel* Play(FMOD::Sound* sound, bool paused = false)
    {
        FMOD::Channel* channel = nullptr;
        EXPECT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, sound, paused, &channel));
        return channel;
    }

    /// Advances the clock by exactly `frames` output frames and updates.
    void Run(uint32_t frames)
    {
        // Frames become seconds at 48000 per second, so 480 frames advance 0.01 s.
        ASSERT_EQ(FMOD_OK, FMOD_Host_AdvanceClock(m_System, float(frames) / 48000.0f));
        ASSERT_EQ(FMOD_OK, m_System->update());
    }

    std::vector<int16_t> Output() const
    {
        const short* samples = nullptr;
        unsigned long long frames = 0;
        FMOD_Test_GetMemorySink(m_System, &samples, &frames);
        // Two interleaved values per frame: 480 frames copy 960 values.
        return std::vector<int16_t>(samples, samples + frames * 2);
    }

    FMOD::System* m_System = nullptr;
};
