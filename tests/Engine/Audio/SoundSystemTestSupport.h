#pragma once
// A started sound system on a running resource system, with the game's groups "sfx", "music" and
// "ui" and their designer categories, mixing into memory on the engine's clock, which the tests
// move by hand.
#include "Platform/Console/OS.h"
#include "Platform/FMOD/FMODTest.h"
#include "Tools/Engine/Audio/ReverbEntity.h"
#include "Tools/Engine/Audio/SoundSystem.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "tests/Engine/Audio/AudioTestKit.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/TestHeaps.h"
#include "tests/Support/ResourceSystemReset.h"

class AudioTestHost : public IResourceSystemHost
{
public:
    float GetTimestamp() override { return Engine::Instance()->GetTimestamp(); }
    float GetDeltaSecondsClamp() override { return 0.1f; }
    bool InRenderSafeBlock() override { return true; }
    float GetGlobalTimeScale() override { return 1.0f; }
    void SetEngineTimeScale(float) override {}
    void ReadTimingControls(TimingControlInputs* pInputs) override { *pInputs = TimingControlInputs(); }
};

class SoundSystemTest : public AssertCaptureTest
{
protected:
    static void SetUpTestSuite()
    {
        // One "FMOD" heap for the process, made by the first test that asks.
        static const MemoryRegistryValue kValues[] = {
            {"Size", 0x400000, nullptr}, {"Bank", 2, nullptr}, {"Alignment", 32, nullptr}};
        // Packages of wave assets load into "Level".
        static const MemoryRegistryValue kLevel[] = {
            {"Size", 0x200000, nullptr}, {"Bank", 2, nullptr}, {"Alignment", 32, nullptr}};
        static const MemoryRegistryHeap kHeaps[] = {{"FMOD", kValues, 3}, {"Level", kLevel, 3}};
        UseTestHeaps(kHeaps, 2);
    }

    void SetUp() override
    {
        Thread::SetMainThreadId(Thread::GetCurrentThreadId());
        // The engine's timestamp moves only with this manual clock, in whole frames of the timer.
        OSTestSetManualClock(TRUE);
        // Every test starts at the first one's time: fades and timestamps are floats of seconds,
        // and a clock that ran on through earlier tests rounds them differently.
        static const OSTime s_StartTime = OSGetTime();
        OSTestSetTime(s_StartTime);
        Engine::Instance()->UpdateFrameTiming();
        ProfilerProbes::Instance().Init();
        m_pResources = ResourceSystem::Instance();
        m_pResources->Init();
        m_pResources->SetHost(&m_Host);
        SoundSystem::Register();
        Entity::Register();
        ReverbEntity::Register();
        FMOD_Test_Reset();
        Sound()->Init(128, 6, 64, false);
        ASSERT_NE(nullptr, System());
        ASSERT_EQ(FMOD_OK, FMOD_Test_UseMemorySink(System()));
        if (m_CreateGameGroups)
        {
            for (const char* pGroup : {"sfx", "music", "ui"})
                ASSERT_TRUE(Sound()->CreateChannelGroup(pGroup));
            LoadSoundCategories(Sound()->GetEventSystem());
        }
    }

    void TearDown() override
    {
        Sound()->Uninit();
        FMOD_Test_Reset();
        AssertCaptureTest::TearDown();
        StopResourceSystem();
    }

    static SoundSystem* Sound() { return SoundSystem::Instance(); }
    static FMOD::System* System() { return Sound()->GetSystem(); }

    /// Moves the engine's clock by `seconds` (a multiple of 1/64 s keeps every timestamp exact).
    static void AdvanceEngineClock(float seconds)
    {
        OSTestAdvanceTime(static_cast<OSTime>(static_cast<double>(seconds) * OS_TIMER_CLOCK));
        Engine::Instance()->UpdateFrameTiming();
    }
    /// Moves the clock, then runs the sound system's frame with the same seconds.
    static void Frame(float seconds)
    {
        AdvanceEngineClock(seconds);
        Sound()->Tick(seconds);
    }

    static float GroupVolume(const char* pName)
    {
        float volume = -1.0f;
        EXPECT_EQ(FMOD_OK, Sound()->GetChannelGroup(pName)->pChannelGroup->getVolume(&volume));
        return volume;
    }
    static FMOD::EventCategory* Category(const char* pName)
    {
        FMOD::EventCategory* pCategory = nullptr;
        EXPECT_EQ(FMOD_OK, Sound()->GetEventSystem()->getCategory(pName, &pCategory));
        return pCategory;
    }

    /// A playing channel of a constant sound, paused or not, in no group.
    FMOD::Channel* PlayConstant(bool paused = false)
    {
        if (!m_pConstant)
        {
            std::vector<uint8_t> image = ConstantBankImage(10, 1000, 48000);
            m_pConstant = OpenMemoryStream(System(), image, false);
        }
        FMOD::Channel* pChannel = nullptr;
        EXPECT_EQ(FMOD_OK, System()->playSound(FMOD_CHANNEL_FREE, m_pConstant, paused, &pChannel));
        return pChannel;
    }

    bool m_CreateGameGroups = true;
    ResourceSystem* m_pResources = nullptr;
    AudioTestHost m_Host;
    FMOD::Sound* m_pConstant = nullptr;
};
