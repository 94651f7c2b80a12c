// The audio kit's mixer: 32 looping voices (four rates, half of them 3-D, all sending to one
// reverb) mixed in frame-sized updates. Reports the real-time factor: audio seconds mixed per CPU
// second (goal: at least 20).
#include "Platform/FMOD/FMOD.h"
#include "Platform/FMOD/FMODBank.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// Writes a bank of four sine sounds in memory, opens it as one looping sound and starts 32 voices
// on its subsounds before timing begins. The timed loop only advances the host clock and updates
// the system, so bank building and voice setup stay out of the result.
void MixThirtyTwoVoices(benchmark::State& state)
{
    FMOD::System* system = nullptr;
    FMOD::System_Create(&system);
    system->init(64, FMOD_INIT_NORMAL, nullptr);
    const uint32_t rates[] = {22050, 32000, 44100, 48000};
    std::vector<FMODBankSound> sounds;
    for (uint32_t rate : rates)
    {
        FMODBankSound sound;
        sound.rate = rate;
        // Only the 44100 Hz sound is stereo; its 88200 samples still last one second, like the
        // others.
        sound.channels = rate == 44100 ? 2 : 1;
        for (uint32_t i = 0; i < rate * sound.channels; ++i)
            sound.samples.push_back(int16_t(std::lround(12000.0 * std::sin(double(i) * 0.05))));
        sounds.push_back(sound);
    }
    std::vector<uint8_t> image = FMODBank_Write(sounds);
    FMOD_CREATESOUNDEXINFO exinfo{};
    exinfo.cbsize = 112;
    exinfo.length = unsigned(image.size());
    FMOD::Sound* bank = nullptr;
    system->createSound(reinterpret_cast<const char*>(image.data()), FMOD_OPENMEMORY | FMOD_LOOP_NORMAL, &exinfo,
                        &bank);
    FMOD_REVERB_PROPERTIES reverb{};
    reverb.Room = -500;
    reverb.DecayTime = 1.5f;
    reverb.Reflections = -1000;
    reverb.ReflectionsDelay = 0.02f;
    system->setReverbProperties(&reverb);
    for (int i = 0; i < 32; ++i)
    {
        FMOD::Sound* sub = nullptr;
        // Eight voices per subsound. Since the odd voices become 3-D, those play the 32000 and
        // 48000 Hz sounds.
        bank->getSubSound(i % 4, &sub);
        FMOD::Channel* channel = nullptr;
        // Starts paused, so the loop count, volume, mode, position and reverb send are in place
        // before the voice is heard.
        system->playSound(FMOD_CHANNEL_FREE, sub, true, &channel);
        // Loops without end; otherwise the one-second sounds would run out during the timed loop.
        channel->setLoopCount(-1);
        channel->setVolume(0.05f);
        if (i % 2)
        {
            channel->setMode(FMOD_3D | FMOD_3D_LOGROLLOFF);
            FMOD_VECTOR position{float(i) - 16.0f, 0.0f, 5.0f};
            channel->set3DAttributes(&position, nullptr);
        }
        FMOD_REVERB_CHANNELPROPERTIES send{};
        send.Flags = 0x10;
        channel->setReverbProperties(&send);
        channel->setPaused(false);
    }
    for (auto _ : state)
    {
        // One second of audio in sixty game frames.
        for (int frame = 0; frame < 60; ++frame)
        {
            FMOD_Host_AdvanceClock(system, 1.0f / 60.0f);
            system->update();
        }
    }
    // An iteration mixes one second of audio, so iterations per CPU second is the real-time
    // factor: 100 iterations in 4 CPU seconds give 25.
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    system->release();
}
BENCHMARK(MixThirtyTwoVoices)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
