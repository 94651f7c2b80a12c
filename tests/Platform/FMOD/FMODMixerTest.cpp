/*
 * Checks the samples the mixer puts out: gain along channel groups, pan and distance, reverb
 * sends, repeatable runs, the WAV capture and the host output callback. The fixture tests start a
 * voice, let Run mix a number of output frames and then read Output. Output holds left and right
 * samples in turn from the start of the system, so the indexes keep growing through a test. The
 * tests without the fixture create a system of their own and must release it before another can be
 * created.
 */
#include "tests/Platform/FMOD/FMODTestKit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
using FMODMixerTest = KitTest;

// A mono sound at half scale: each side of the output reads 16384 x gain.
int16_t Expected(float gain)
{
    // Rounds to the nearest step on the 32767 scale: gain 1 gives floor(16383.5 + 0.5) = 16384,
    // gain 0.1 gives floor(1638.35 + 0.5) = 1638.
    return int16_t(std::floor(0.5f * gain * 32767.0f + 0.5f));
}

// The voice plays through child, parent and master, so its gain is a product of four volumes.
// Pausing the parent has to hold the child's voice too, without moving its read position.
TEST_F(FMODMixerTest, VolumesMultiplyAlongTheGroupChainAndPausedGroupsHold)
{
    FMOD::ChannelGroup *master = nullptr, *parent = nullptr, *child = nullptr;
    ASSERT_EQ(FMOD_OK, m_System->getMasterChannelGroup(&master));
    ASSERT_EQ(FMOD_OK, m_System->createChannelGroup("parent", &parent));
    ASSERT_EQ(FMOD_OK, m_System->createChannelGroup("child", &child));
    ASSERT_EQ(FMOD_OK, parent->addGroup(child));
    // parent already holds child, so this add would close a ring in the group tree and has to be
    // refused.
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, child->addGroup(parent));
    ASSERT_EQ(FMOD_OK, master->setVolume(0.8f));
    ASSERT_EQ(FMOD_OK, parent->setVolume(0.5f));
    ASSERT_EQ(FMOD_OK, child->setVolume(0.5f));

    FMOD::Sound* sound = MemorySound({ConstantSound(48000, 16384)});
    // Starts paused so that volume and group are in place before the first frame is mixed.
    FMOD::Channel* channel = Play(sound, true);
    ASSERT_EQ(FMOD_OK, channel->setVolume(0.5f));
    ASSERT_EQ(FMOD_OK, channel->setChannelGroup(child));
    ASSERT_EQ(FMOD_OK, channel->setPaused(false));
    int count = 0;
    ASSERT_EQ(FMOD_OK, child->getNumChannels(&count));
    EXPECT_EQ(1, count);
    Run(10);
    // Ten frames make values 0 to 19, so index 18 is the left side of the last frame. The gain is
    // 0.8 x 0.5 x 0.5 x 0.5 = 0.1.
    EXPECT_EQ(Expected(0.8f * 0.5f * 0.5f * 0.5f), Output()[18]);

    ASSERT_EQ(FMOD_OK, parent->setPaused(true));
    unsigned before = 0, after = 0;
    ASSERT_EQ(FMOD_OK, channel->getPosition(&before, FMOD_TIMEUNIT_PCM));
    Run(10);
    ASSERT_EQ(FMOD_OK, channel->getPosition(&after, FMOD_TIMEUNIT_PCM));
    EXPECT_EQ(before, after);
    std::vector<int16_t> out = Output();
    // Values 20 to 39 are the ten frames mixed while the parent was paused.
    for (size_t i = 20; i < 40; ++i)
        EXPECT_EQ(0, out[i]);

    ASSERT_EQ(FMOD_OK, parent->setPaused(false));
    ASSERT_EQ(FMOD_OK, child->release()); // its voice moves to the master group
    Run(10);
    // With child gone, its 0.5 and the parent's 0.5 drop out of the product: master 0.8 x channel
    // 0.5 = 0.4. Index 58 is the left side of frame 29.
    EXPECT_EQ(Expected(0.8f * 0.5f), Output()[58]);
    ASSERT_EQ(FMOD_OK, master->stop());
    Run(10);
    // The voice sits in the master group by now, so stopping that group silences it.
    EXPECT_EQ(0, Output()[78]);
}

// The samples of the sound are all equal, so the level read back depends on the gain alone and not
// on the read position or pitch.
TEST_F(FMODMixerTest, PanAndThreeDimensionalRollOff)
{
    FMOD::Sound* sound = MemorySound({ConstantSound(48000, 16384)});
    FMOD_VECTOR origin{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
    // The listener sits at the origin, looks along +z and has +y up, which puts +x on its right.
    ASSERT_EQ(FMOD_OK, m_System->set3DListenerAttributes(0, &origin, nullptr, &forward, &up));
    struct Case
    {
        const char* what;
        FMOD_MODE mode;
        FMOD_VECTOR position;
        float pan; // 2-D only
        float left, right;
    };
    // With min 1 and max 100, log roll-off gives min / distance, held at 1 inside min and at 0.01
    // beyond max: 4 gives 0.25, and 400 counts as 100. Linear gives 1 - (distance - 1) / 99: 50.5
    // gives 1 - 49.5 / 99 = 0.5, and 25.75 gives 0.75. A source straight to one side leaves the
    // other side at 0. A 2-D pan lowers just the side it moves away from, so 0.5 keeps the right
    // at 1.
    const Case cases[] = {
        {"2-D centre", FMOD_2D, {}, 0.0f, 1.0f, 1.0f},
        {"2-D half right", FMOD_2D, {}, 0.5f, 0.5f, 1.0f},
        {"2-D left", FMOD_2D, {}, -1.0f, 1.0f, 0.0f},
        {"log inside min", FMOD_3D | FMOD_3D_LOGROLLOFF, {0, 0, 0.5f}, 0, 1.0f, 1.0f},
        {"log ahead", FMOD_3D | FMOD_3D_LOGROLLOFF, {0, 0, 4}, 0, 0.25f, 0.25f},
        {"log beyond max", FMOD_3D | FMOD_3D_LOGROLLOFF, {0, 0, 400}, 0, 0.01f, 0.01f},
        {"log right", FMOD_3D | FMOD_3D_LOGROLLOFF, {2, 0, 0}, 0, 0.0f, 0.5f},
        {"linear half", FMOD_3D | FMOD_3D_LINEARROLLOFF, {0, 0, 50.5f}, 0, 0.5f, 0.5f},
        {"linear beyond max", FMOD_3D | FMOD_3D_LINEARROLLOFF, {0, 0, 200}, 0, 0.0f, 0.0f},
        {"linear left", FMOD_3D | FMOD_3D_LINEARROLLOFF, {-25.75f, 0, 0}, 0, 0.75f, 0.0f},
    };
    size_t frame = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FMOD::Channel* channel = Play(sound, true);
        ASSERT_EQ(FMOD_OK, channel->setMode(c.mode));
        ASSERT_EQ(FMOD_OK, channel->setPan(c.pan));
        ASSERT_EQ(FMOD_OK, channel->set3DMinMaxDistance(1.0f, 100.0f));
        ASSERT_EQ(FMOD_OK, channel->set3DDopplerLevel(2.0f));
        ASSERT_EQ(FMOD_OK, channel->set3DAttributes(&c.position, nullptr));
        ASSERT_EQ(FMOD_OK, channel->setPaused(false));
        Run(4);
        std::vector<int16_t> out = Output();
        // Reads the third of the case's four frames: the second case starts at frame 4 and checks
        // values 12 and 13. One step either way is allowed for rounding.
        EXPECT_NEAR(Expected(c.left), out[(frame + 2) * 2], 1);
        EXPECT_NEAR(Expected(c.right), out[(frame + 2) * 2 + 1], 1);
        frame += 4;
        // The sound lasts 48000 frames, so without the stop it would be mixed into the next case.
        channel->stop();
    }
}

// One of the two reverb instances is open at a time and the voice's dry path is shut, so a
// non-zero sample shows that the send reached the open instance.
TEST_F(FMODMixerTest, ASendReachesOnlyItsReverbInstance)
{
    FMOD::Sound* sound = MemorySound({RampSound(2000)});
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(FMOD_OK, m_System->createChannelGroup("music", &group));
    struct Case
    {
        int activeInstance;
        unsigned sendFlags;
        bool override; // the group's dry override after the send
        bool heard;
    };
    // The results pin the flag bits: 0x10 sends to instance 0, 0x20 to instance 1, 0x30 to both.
    // The cases share one group, and the override case comes last so that no other case runs after
    // its override.
    const Case cases[] = {
        {0, 0x10, false, true},  {0, 0x20, false, false}, {1, 0x20, false, true},
        {1, 0x10, false, false}, {1, 0x30, false, true},  {1, 0x30, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.activeInstance << " " << c.sendFlags << " " << c.override);
        for (int i = 0; i < 2; ++i)
        {
            FMOD_REVERB_PROPERTIES props{};
            // Instance picks the reverb that is read; the fields not assigned below go back as
            // they were read.
            props.Instance = i;
            ASSERT_EQ(FMOD_OK, m_System->getReverbProperties(&props));
            props.Room = i == c.activeInstance ? 0 : -10000;
            props.DecayTime = 1.0f;
            props.Reflections = -1000;
            props.ReflectionsDelay = 0.01f;
            ASSERT_EQ(FMOD_OK, m_System->setReverbProperties(&props));
        }
        FMOD::Channel* channel = Play(sound, true);
        ASSERT_EQ(FMOD_OK, channel->setChannelGroup(group));
        FMOD_REVERB_CHANNELPROPERTIES send{};
        send.Direct = -10000; // dry path silent: only the reverb can be heard
        send.Room = -10000;
        send.Flags = 0x30;
        // This call shuts the send to both instances, and the next one opens it for those in
        // sendFlags. Without it, an instance left out of sendFlags would keep the send level the
        // channel started with.
        ASSERT_EQ(FMOD_OK, channel->setReverbProperties(&send));
        send.Room = 0;
        send.Flags = c.sendFlags;
        ASSERT_EQ(FMOD_OK, channel->setReverbProperties(&send));
        if (c.override)
        {
            send.Room = -10000;
            send.Flags = 0x30;
            ASSERT_EQ(FMOD_OK, group->overrideReverbProperties(&send));
        }
        ASSERT_EQ(FMOD_OK, channel->setPaused(false));
        size_t start = Output().size();
        // 4800 frames are 100 ms, enough for the 2000-frame ramp to finish and for reflections
        // that come 0.01 s (480 frames) later.
        Run(4800);
        std::vector<int16_t> out = Output();
        bool heard = false;
        for (size_t i = start; i < out.size(); ++i)
            heard = heard || out[i] != 0;
        EXPECT_EQ(c.heard, heard);
        // Silencing the instance stops its tail at once.
        for (int i = 0; i < 2; ++i)
        {
            FMOD_REVERB_PROPERTIES props{};
            props.Instance = i;
            props.Room = -10000;
            ASSERT_EQ(FMOD_OK, m_System->setReverbProperties(&props));
        }
        start = Output().size();
        // The ramp has ended and its dry path was shut, so a sound in these frames could come just
        // from a reverb tail.
        Run(100);
        out = Output();
        for (size_t i = start; i < out.size(); ++i)
            ASSERT_EQ(0, out[i]);
    }
    FMOD_REVERB_PROPERTIES bad{};
    bad.Instance = 2;
    EXPECT_EQ(FMOD_ERR_REVERB_INSTANCE, m_System->setReverbProperties(&bad));
}

// A mixed scene: rates, loops, pans, 3-D voices, a group and a reverb.
std::vector<int16_t> RunScene(int updates)
{
    // EXPECT is used here because a GoogleTest ASSERT returns without a value and does not compile
    // in a function that returns one.
    FMOD::System* system = nullptr;
    EXPECT_EQ(FMOD_OK, FMOD::System_Create(&system));
    EXPECT_EQ(FMOD_OK, system->init(8, FMOD_INIT_NORMAL, nullptr));
    EXPECT_EQ(FMOD_OK, FMOD_Test_UseMemorySink(system));
    std::vector<uint8_t> image = FMODBank_Write({RampSound(3000, 22050), RampSound(5000, 32000, 2), RampSound(700)});
    FMOD_CREATESOUNDEXINFO exinfo{};
    exinfo.cbsize = 112;
    exinfo.length = unsigned(image.size());
    FMOD::Sound* bank = nullptr;
    EXPECT_EQ(FMOD_OK, system->createSound(reinterpret_cast<const char*>(image.data()),
                                           FMOD_OPENMEMORY | FMOD_LOOP_NORMAL | FMOD_3D, &exinfo, &bank));
    FMOD_REVERB_PROPERTIES props{};
    props.Room = -300;
    props.DecayTime = 2.0f;
    props.Reflections = -500;
    props.ReflectionsDelay = 0.02f;
    system->setReverbProperties(&props);
    FMOD::ChannelGroup* group = nullptr;
    system->createChannelGroup("sfx", &group);
    group->setVolume(0.7f);
    // Six voices share three sub-sounds. i % 3 - 1 gives the loop counts -1, 0, 1 twice over, even
    // voices are 3-D and odd ones 2-D, and x runs from -3 to 2.
    for (int i = 0; i < 6; ++i)
    {
        FMOD::Sound* sub = nullptr;
        bank->getSubSound(i % 3, &sub);
        FMOD::Channel* channel = nullptr;
        system->playSound(FMOD_CHANNEL_FREE, sub, true, &channel);
        channel->setLoopCount(i % 3 - 1);
        channel->setVolume(0.3f + 0.1f * float(i));
        channel->setMode(i % 2 ? FMOD_2D : FMOD_3D | FMOD_3D_LINEARROLLOFF);
        channel->setPan(-0.5f + 0.2f * float(i));
        FMOD_VECTOR position{float(i) - 3.0f, 0.0f, 2.0f};
        channel->set3DAttributes(&position, nullptr);
        channel->set3DMinMaxDistance(1.0f, 20.0f);
        FMOD_REVERB_CHANNELPROPERTIES send{};
        send.Flags = 0x10;
        channel->setReverbProperties(&send);
        channel->setChannelGroup(i < 3 ? group : nullptr);
        channel->setPaused(false);
    }
    for (int frame = 0; frame < updates; ++frame)
    {
        // The steps add up to half a second whatever the count: 30 updates mix 800 frames each, a
        // single one mixes 24000.
        FMOD_Host_AdvanceClock(system, 0.5f / float(updates));
        system->update();
    }
    const short* samples = nullptr;
    unsigned long long frames = 0;
    FMOD_Test_GetMemorySink(system, &samples, &frames);
    // Copied before the release so that the result does not depend on the system's own buffer.
    std::vector<int16_t> out(samples, samples + frames * 2);
    // A second system is refused while one exists, so the next RunScene call needs this release.
    system->release();
    return out;
}

TEST(FMODDeterminismTest, TwoRunsGiveTheSameBytes)
{
    std::vector<int16_t> first = RunScene(30);
    std::vector<int16_t> second = RunScene(30);
    EXPECT_EQ(24000u * 2u, first.size()); // half a second
    EXPECT_EQ(first, second);
    // Mixing runs sample by sample, so how the time is cut into updates does not matter.
    EXPECT_EQ(first, RunScene(1));
    // Two silent runs would also be equal, so more than half of the values must be non-zero.
    size_t nonZero = 0;
    for (int16_t v : first)
        nonZero += v != 0 ? 1 : 0;
    EXPECT_GT(nonZero, first.size() / 2);
}

// A file that can't be opened gives an empty vector, which the callers then see as a wrong size.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Puts the number together byte by byte, so the host's byte order does not matter. The casts come
// before the shifts because a plain int could overflow at p[3] << 24.
uint32_t LE32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

TEST(FMODWavSinkTest, AnUnwritableCaptureFailsInit)
{
    ASSERT_EQ(0, setenv("VQ_AUDIO_WAV", "/nonexistent-folder/capture.wav", 1));
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD_OK, FMOD::System_Create(&system));
    EXPECT_EQ(FMOD_ERR_OUTPUT_INIT, system->init(4, FMOD_INIT_NORMAL, nullptr));
    unsetenv("VQ_AUDIO_WAV");
    // After a failed init the system exists but does not run: update is refused, yet the release
    // still has to work and give back every block.
    EXPECT_EQ(FMOD_ERR_UNINITIALIZED, system->update());
    ASSERT_EQ(FMOD_OK, system->release());
    FMOD_TestMemoryStats stats;
    FMOD_Test_GetMemoryStats(&stats);
    EXPECT_EQ(0, stats.liveBlocks);
}

TEST(FMODWavSinkTest, AWavOfNUpdatesHoldsExactlyTheAdvancedTime)
{
    std::string path = testing::TempDir() + "fmod_sink_test.wav";
    // A capture of this process that still exists would be continued (the game's kit restart).
    std::remove(path.c_str());
    ASSERT_EQ(0, setenv("VQ_AUDIO_WAV", path.c_str(), 1));
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD_OK, FMOD::System_Create(&system));
    ASSERT_EQ(FMOD_OK, system->init(4, FMOD_INIT_NORMAL, nullptr));
    unsetenv("VQ_AUDIO_WAV");
    // init alone writes the 44-byte WAV header, with no samples after it.
    EXPECT_EQ(44u, ReadAll(path).size());

    std::vector<uint8_t> image = FMODBank_Write({RampSound(48000)});
    FMOD_CREATESOUNDEXINFO exinfo{};
    exinfo.cbsize = 112;
    exinfo.length = unsigned(image.size());
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK,
              system->createSound(reinterpret_cast<const char*>(image.data()), FMOD_OPENMEMORY, &exinfo, &sound));
    ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, false, nullptr));
    const float steps[] = {1.0f / 64.0f, 0.5f, 0.0f, 1.0f / 60.0f, 0.25f};
    double total = 0.0;
    for (float step : steps)
    {
        ASSERT_EQ(FMOD_OK, FMOD_Host_AdvanceClock(system, step));
        ASSERT_EQ(FMOD_OK, system->update());
        total += double(step);
        // Rounds the running total and not the single step, so that rounding errors do not pile up
        // over many updates.
        uint64_t frames = uint64_t(std::floor(total * 48000.0 + 0.5));
        EXPECT_EQ(frames, FMOD_Test_GetMixedFrames(system));
        // Valid after every update, as a killed run would leave it.
        std::vector<uint8_t> file = ReadAll(path);
        // A frame takes 4 bytes, two sides of 16 bits. The RIFF size at offset 4 leaves out the
        // file's first 8 bytes, hence 36 + data, and the data size stands at offset 40. After the
        // first step: 750 frames, 3000 bytes of data, a 3044-byte file.
        ASSERT_EQ(44 + frames * 4, file.size());
        EXPECT_EQ(36 + frames * 4, LE32(&file[4]));
        EXPECT_EQ(frames * 4, LE32(&file[40]));
        FMODBankInfo info;
        ASSERT_TRUE(frames == 0 || FMODBank_Parse(file.data(), file.size(), file.size(), &info));
    }
    EXPECT_EQ(37550u, FMOD_Test_GetMixedFrames(system)); // 750 + 24000 + 0 + 800 + 12000
    // A step of 0 is accepted above, but time can't run backwards or be NaN.
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, FMOD_Host_AdvanceClock(system, -1.0f));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, FMOD_Host_AdvanceClock(system, NAN));
    ASSERT_EQ(FMOD_OK, system->release());
    std::remove(path.c_str());
}
} // namespace

namespace
{
// The output callback gets no user pointer, so it hands its samples to the test through this
// global.
std::vector<int16_t> s_HostHeard;

void HostOutput(const short* samples, unsigned int frames)
{
    // frames counts left and right pairs, so twice as many values are copied.
    s_HostHeard.insert(s_HostHeard.end(), samples, samples + size_t(frames) * 2);
}

TEST_F(FMODMixerTest, TheHostsOutputHearsWhatTheSinkGets)
{
    s_HostHeard.clear();
    FMOD_Host_SetOutput(HostOutput);
    Play(MemorySound({RampSound(4000)}));
    // More than one mixing block, and a part of one.
    Run(2500);
    Run(300);
    // Removed before the test ends, or later mixing would go on filling the vector. The 100 frames
    // after this go to the sink alone.
    FMOD_Host_SetOutput(nullptr);
    Run(100);
    const std::vector<int16_t> sink = Output();
    ASSERT_EQ(sink.size(), size_t(2900) * 2);
    ASSERT_EQ(s_HostHeard.size(), size_t(2800) * 2) << "nothing after the output was removed";
    // The two sizes are asserted first because std::equal reads as many values from the sink as
    // the host has.
    EXPECT_TRUE(std::equal(s_HostHeard.begin(), s_HostHeard.end(), sink.begin()));
    EXPECT_NE(0, s_HostHeard[2000]) << "the ramp is heard, not silence";
}
} // namespace
