/*
 * Checks the rules around the mixer: memory hooks, error texts, the life of channel handles, voice
 * stealing, loop counts, positions and banks in memory. Most of it turns on how a voice ends.
 * After a stop, a steal or its last frame, a voice no longer plays, but its handle still answers a
 * few calls until the next update delivers its END; after that the handle is refused. The fixture
 * has two voices, so a third sound has to steal one. The memory tests set process-wide hooks,
 * which can be changed only while no system exists.
 */
#include "tests/Platform/FMOD/FMODTestKit.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace
{
// Blocks now live through the hooks; the test compares it with the library's own count, so each
// alloc must add one and each free take one away.
std::atomic<long> s_HookBlocks{0};
std::atomic<long> s_HookCalls{0};

void* F_CALLBACK CountingAlloc(unsigned int size, FMOD_MEMORY_TYPE)
{
    s_HookBlocks++;
    s_HookCalls++;
    return std::malloc(size);
}
void* F_CALLBACK CountingRealloc(void* p, unsigned int size, FMOD_MEMORY_TYPE)
{
    // A realloc trades one live block for another, so it counts as a call but leaves the number of
    // blocks alone.
    s_HookCalls++;
    return std::realloc(p, size);
}
void F_CALLBACK CountingFree(void* p, FMOD_MEMORY_TYPE)
{
    s_HookBlocks--;
    s_HookCalls++;
    std::free(p);
}

TEST(FMODMemoryTest, AllMemoryGoesThroughTheHooksAndComesBackAtRelease)
{
    // The hooks go in before the system is created, so that its own memory is counted too. With a
    // system alive, both this call and a second System_Create are refused.
    ASSERT_EQ(FMOD_OK, FMOD::Memory_Initialize(nullptr, 0, CountingAlloc, CountingRealloc, CountingFree));
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD_OK, FMOD::System_Create(&system));
    EXPECT_EQ(FMOD_ERR_INITIALIZED, FMOD::Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr));
    FMOD::System* second = nullptr;
    EXPECT_EQ(FMOD_ERR_INITIALIZED, FMOD::System_Create(&second));
    ASSERT_EQ(FMOD_OK, system->init(4, FMOD_INIT_NORMAL, nullptr));
    ASSERT_EQ(FMOD_OK, FMOD_Test_UseMemorySink(system));

    std::vector<uint8_t> image = FMODBank_Write({RampSound(100), RampSound(50)});
    FMOD_CREATESOUNDEXINFO exinfo{};
    exinfo.cbsize = 112;
    exinfo.length = unsigned(image.size());
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK,
              system->createSound(reinterpret_cast<const char*>(image.data()), FMOD_OPENMEMORY, &exinfo, &sound));
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(FMOD_OK, system->createChannelGroup("sfx", &group));
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
    ASSERT_EQ(FMOD_OK, channel->setChannelGroup(group));
    ASSERT_EQ(FMOD_OK, channel->stop()); // leaves an ended voice waiting at release
    ASSERT_EQ(FMOD_OK, FMOD_Host_AdvanceClock(system, 0.01f));
    ASSERT_EQ(FMOD_OK, system->update());

    FMOD_TestMemoryStats stats;
    FMOD_Test_GetMemoryStats(&stats);
    EXPECT_GT(stats.liveBlocks, 0);
    // Both sides must agree while blocks are live; a difference would mean memory that went around
    // the hooks.
    EXPECT_EQ(stats.liveBlocks, s_HookBlocks.load());
    ASSERT_EQ(FMOD_OK, system->release());
    FMOD_Test_GetMemoryStats(&stats);
    EXPECT_EQ(0, stats.liveBlocks);
    EXPECT_EQ(0, stats.liveBytes);
    EXPECT_EQ(0, s_HookBlocks.load());
    EXPECT_GT(s_HookCalls.load(), 0);
    // With the system gone the hooks may change again. Null for all three takes the counting hooks
    // out, so later tests do not use them.
    EXPECT_EQ(FMOD_OK, FMOD::Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr));
}

TEST(FMODMemoryTest, RefusesAPoolAndHalfASetOfHooks)
{
    char pool[64];
    EXPECT_EQ(FMOD_ERR_UNSUPPORTED, FMOD::Memory_Initialize(pool, sizeof(pool), nullptr, nullptr, nullptr));
    // The hooks come as a full set or not at all: here realloc is missing.
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, FMOD::Memory_Initialize(nullptr, 0, CountingAlloc, nullptr, CountingFree));
}

TEST(FMODErrorTest, EveryResultHasAText)
{
    // The loop includes FMOD_RESULT_COUNT itself, so the value after the last result needs a text
    // as well.
    for (int r = 0; r <= FMOD_RESULT_COUNT; ++r)
        EXPECT_GT(std::strlen(FMOD_ErrorString(FMOD_RESULT(r))), 0u);
    EXPECT_STREQ("No errors.", FMOD_ErrorString(FMOD_OK));
}

class FMODSystemTest : public KitTest
{
protected:
    // Two voices are the fewest that leave a choice of which one to steal.
    int MaxChannels() const override { return 2; }
};

// What RecordEnd saw, one entry in each vector for a call, in the order of the calls.
struct EndRecord
{
    std::vector<void*> userData;
    std::vector<bool> wasPlaying;
    std::vector<FMOD_RESULT> afterStop;
};
// The callback reaches the running test's record through this pointer. It points at a local of the
// test, so it must be set before a voice can end and cleared before the test returns.
EndRecord* s_Ends = nullptr;

// Queries the channel from inside its own END: the handle must still give its user data, and a
// stop on the ended voice is recorded to show that it does no harm there.
FMOD_RESULT F_CALLBACK RecordEnd(FMOD_CHANNEL* c, FMOD_CHANNEL_CALLBACKTYPE type, void*, void*)
{
    FMOD::Channel* channel = reinterpret_cast<FMOD::Channel*>(c);
    EXPECT_EQ(FMOD_CHANNEL_CALLBACKTYPE_END, type);
    void* userData = nullptr;
    EXPECT_EQ(FMOD_OK, channel->getUserData(&userData));
    bool playing = true;
    EXPECT_EQ(FMOD_OK, channel->isPlaying(&playing));
    s_Ends->userData.push_back(userData);
    s_Ends->wasPlaying.push_back(playing);
    s_Ends->afterStop.push_back(channel->stop());
    return FMOD_OK;
}

// One voice is stopped by hand and one runs out, to show that both get their END in the update
// after they ended and not at the moment itself.
TEST_F(FMODSystemTest, EndComesInTheNextUpdateWithItsUserData)
{
    EndRecord ends;
    s_Ends = &ends;
    FMOD::Sound* sound = MemorySound({ConstantSound(100, 1000)});
    // Just the addresses are used, as user data that tells the voices apart.
    int tags[3];
    FMOD::Channel* natural = Play(sound);
    FMOD::Channel* stopped = Play(sound);
    ASSERT_EQ(FMOD_OK, natural->setCallback(RecordEnd));
    ASSERT_EQ(FMOD_OK, natural->setUserData(&tags[0]));
    ASSERT_EQ(FMOD_OK, stopped->setCallback(RecordEnd));
    ASSERT_EQ(FMOD_OK, stopped->setUserData(&tags[1]));

    // Stopped: silent and not playing at once, but its handle keeps its data until the callback.
    ASSERT_EQ(FMOD_OK, stopped->stop());
    bool playing = true;
    EXPECT_EQ(FMOD_OK, stopped->isPlaying(&playing));
    EXPECT_FALSE(playing);
    // An ended handle takes isPlaying, getUserData and setCallback until its END, but no longer
    // setVolume.
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, stopped->setVolume(0.5f));
    void* userData = nullptr;
    EXPECT_EQ(FMOD_OK, stopped->getUserData(&userData));
    EXPECT_EQ(&tags[1], userData);
    EXPECT_TRUE(ends.userData.empty());

    Run(100); // the stopped voice's END runs; the other ends by itself while mixing
    ASSERT_EQ(1u, ends.userData.size());
    EXPECT_EQ(&tags[1], ends.userData[0]);
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, stopped->getUserData(&userData));
    // This voice ran out during the mixing of the last update, after that update had delivered its
    // ENDs, so its handle is still valid and its own END waits for the next Run.
    EXPECT_EQ(FMOD_OK, natural->isPlaying(&playing));
    EXPECT_FALSE(playing);

    Run(10);
    ASSERT_EQ(2u, ends.userData.size());
    EXPECT_EQ(&tags[0], ends.userData[1]);
    EXPECT_FALSE(ends.wasPlaying[1]);
    EXPECT_EQ(FMOD_OK, ends.afterStop[1]);
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, natural->isPlaying(&playing));

    // A cleared callback is never called, even when cleared after the end.
    FMOD::Channel* cleared = Play(sound);
    ASSERT_EQ(FMOD_OK, cleared->setCallback(RecordEnd));
    ASSERT_EQ(FMOD_OK, cleared->stop());
    ASSERT_EQ(FMOD_OK, cleared->setCallback(nullptr));
    Run(1);
    EXPECT_EQ(2u, ends.userData.size());
    // The voice without a callback must leave the list of ended voices all the same.
    EXPECT_EQ(0, FMOD_Test_GetEndedCount(m_System));
    s_Ends = nullptr;
}

TEST_F(FMODSystemTest, StaleHandlesNeverReachAReusedVoice)
{
    FMOD::Sound* sound = MemorySound({ConstantSound(10, 1000)});
    FMOD::Channel* first = Play(sound);
    int firstIndex = -1;
    ASSERT_EQ(FMOD_OK, first->getIndex(&firstIndex));
    ASSERT_EQ(FMOD_OK, first->stop());
    FMOD::Channel* reused = Play(sound); // takes the same voice at once
    int reusedIndex = -1;
    ASSERT_EQ(FMOD_OK, reused->getIndex(&reusedIndex));
    EXPECT_EQ(firstIndex, reusedIndex);
    // The index names the voice and the handle names one use of it, so the same index comes back
    // with a different handle.
    EXPECT_NE(first, reused);
    // Delivers the END of the first use. After it the old handle is refused even by the calls that
    // an ended voice still answers.
    Run(1);

    struct Call
    {
        const char* name;
        FMOD_RESULT (*call)(FMOD::Channel*);
    };
    const Call calls[] = {
        {"setVolume", [](FMOD::Channel* c) { return c->setVolume(0.1f); }},
        {"setPaused", [](FMOD::Channel* c) { return c->setPaused(true); }},
        {"stop", [](FMOD::Channel* c) { return c->stop(); }},
        {"isPlaying",
         [](FMOD::Channel* c)
         {
             bool b;
             return c->isPlaying(&b);
         }},
        {"getUserData",
         [](FMOD::Channel* c)
         {
             void* p;
             return c->getUserData(&p);
         }},
        {"setCallback", [](FMOD::Channel* c) { return c->setCallback(nullptr); }},
        {"setPosition", [](FMOD::Channel* c) { return c->setPosition(0, FMOD_TIMEUNIT_PCM); }},
        {"setChannelGroup", [](FMOD::Channel* c) { return c->setChannelGroup(nullptr); }},
    };
    for (const Call& call : calls)
    {
        SCOPED_TRACE(call.name);
        EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, call.call(first));
    }
    // Default volume and no pause show that the setVolume and setPaused calls made through the old
    // handle did not reach the new sound in the same voice.
    float volume = 0.0f;
    ASSERT_EQ(FMOD_OK, reused->getVolume(&volume));
    EXPECT_EQ(1.0f, volume);
    bool paused = true;
    ASSERT_EQ(FMOD_OK, reused->getPaused(&paused));
    EXPECT_FALSE(paused);

    // Ended by itself after 10 frames: stale once its END has had its update.
    Run(20);
    Run(1);
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, reused->setVolume(0.5f));
    // A made-up number must be refused, so handles have to be looked up and not followed as
    // pointers.
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, reinterpret_cast<FMOD::Channel*>(uintptr_t(12345))->stop());
}

// A larger number means less important. A new sound may take the voice with the largest number if
// that number is not below its own.
TEST_F(FMODSystemTest, StealsTheLeastImportantVoiceOnlyWhenNoMoreImportant)
{
    FMOD::Sound* sound = MemorySound({ConstantSound(1000, 1000)});
    FMOD::Channel* a = Play(sound);
    FMOD::Channel* b = Play(sound);
    ASSERT_EQ(FMOD_OK, a->setPriority(200));
    ASSERT_EQ(FMOD_OK, b->setPriority(100));

    FMOD::Channel* c = Play(sound); // default 128: steals a (200)
    ASSERT_NE(nullptr, c);
    bool playing = true;
    // A stolen voice behaves like a stopped one: not playing at once, and its handle refused after
    // the next update.
    EXPECT_EQ(FMOD_OK, a->isPlaying(&playing));
    EXPECT_FALSE(playing);
    Run(1);
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, a->setVolume(1.0f));

    // b (100) and c (128): a sound of priority 50 steals c, the least important.
    ASSERT_EQ(FMOD_OK, sound->setDefaults(48000.0f, 1.0f, 0.0f, 50));
    FMOD::Channel* d = Play(sound);
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, c->setVolume(1.0f));
    EXPECT_EQ(FMOD_OK, b->setVolume(1.0f));

    // Now b (100) and d (50): a sound of priority 150 finds nothing to steal.
    ASSERT_EQ(FMOD_OK, sound->setDefaults(48000.0f, 1.0f, 0.0f, 150));
    // Starts as a non-null value to show that a failed play sets it to null.
    FMOD::Channel* e = reinterpret_cast<FMOD::Channel*>(uintptr_t(1));
    EXPECT_EQ(FMOD_ERR_CHANNEL_ALLOC, m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &e));
    EXPECT_EQ(nullptr, e);
    EXPECT_EQ(FMOD_OK, b->setVolume(1.0f));
    EXPECT_EQ(FMOD_OK, d->setVolume(1.0f));

    // Equal priorities: the oldest goes.
    ASSERT_EQ(FMOD_OK, b->setPriority(50));
    ASSERT_EQ(FMOD_OK, sound->setDefaults(48000.0f, 1.0f, 0.0f, 50));
    Play(sound);
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, b->setVolume(1.0f));
    EXPECT_EQ(FMOD_OK, d->setVolume(1.0f));
}

TEST_F(FMODSystemTest, LoopCountsDecideWhenASoundEnds)
{
    const uint32_t frames = 64;
    struct Case
    {
        int loopCount;
        FMOD_MODE loop;
        uint32_t endsAfter; // 0: never
    };
    // A count of n means n + 1 plays: 2 gives 3 x 64 = 192 frames. With the loop off the count is
    // ignored. The two-way loop ends after 191, one frame short of three full passes, and -1 goes
    // on for ever.
    const Case cases[] = {
        {0, FMOD_LOOP_NORMAL, frames}, {2, FMOD_LOOP_NORMAL, 3 * frames},   {-1, FMOD_LOOP_NORMAL, 0},
        {2, FMOD_LOOP_OFF, frames},    {1, FMOD_LOOP_BIDI, 3 * frames - 1}, // forward, back to the start, forward again
    };
    FMOD::Sound* sound = MemorySound({RampSound(frames)});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.loopCount);
        SCOPED_TRACE(c.loop);
        FMOD::Channel* channel = Play(sound, true);
        ASSERT_EQ(FMOD_OK, channel->setMode(c.loop));
        ASSERT_EQ(FMOD_OK, channel->setLoopCount(c.loopCount));
        ASSERT_EQ(FMOD_OK, channel->setPaused(false));
        bool playing = false;
        if (c.endsAfter == 0)
        {
            // 1280 frames are 20 passes, and the count must still read -1, not run down.
            Run(frames * 20);
            EXPECT_EQ(FMOD_OK, channel->isPlaying(&playing));
            EXPECT_TRUE(playing);
            int left = 0;
            EXPECT_EQ(FMOD_OK, channel->getLoopCount(&left));
            EXPECT_EQ(-1, left);
            channel->stop();
            continue;
        }
        // The sound advances one frame for each output frame, so the end can be pinned exactly:
        // still playing one frame before, finished with that frame.
        Run(c.endsAfter - 1);
        EXPECT_EQ(FMOD_OK, channel->isPlaying(&playing));
        EXPECT_TRUE(playing);
        Run(1);
        EXPECT_EQ(FMOD_OK, channel->isPlaying(&playing));
        EXPECT_FALSE(playing);
    }
}

TEST_F(FMODSystemTest, StepsLongerThanTheLoopStayInsideTheSound)
{
    // The loop covers frames 1 to 2 of a six-frame sound, far less than one step of the voice, so
    // a single output frame turns round many times.
    FMODBankSound short_ = RampSound(6, 8000);
    short_.loopStart = 1;
    short_.loopEnd = 2;
    FMOD::Sound* sound = MemorySound({short_}, FMOD_LOOP_BIDI);
    for (int loops : {-1, 3})
    {
        FMOD::Channel* channel = Play(sound, true);
        ASSERT_EQ(FMOD_OK, channel->setLoopCount(loops));
        // 768000 / 48000 = 16 source frames for each output frame.
        ASSERT_EQ(FMOD_OK, channel->setFrequency(768000.0f)); // 16 frames a step
        ASSERT_EQ(FMOD_OK, channel->setPaused(false));
        for (int i = 0; i < 20; ++i)
        {
            Run(1);
            unsigned position = 0;
            // The voice with three loops ends on the way and its handle goes stale, so the
            // position is checked just while the call succeeds.
            if (channel->getPosition(&position, FMOD_TIMEUNIT_PCM) == FMOD_OK)
            {
                EXPECT_LT(position, 6u);
            }
        }
        bool playing = false;
        channel->isPlaying(&playing);
        // The endless loop must survive the 20 steps and the counted one must have run out.
        EXPECT_EQ(loops == -1, playing);
        channel->stop();
    }
}

TEST_F(FMODSystemTest, PositionsAndLengthsInMillisecondsAndFrames)
{
    FMOD::Sound* sound = MemorySound({RampSound(16000, 32000)});
    unsigned length = 0;
    // 16000 frames at 32 kHz are 500 ms; one side of 16 bits makes 2 bytes a frame, so 32000
    // bytes.
    ASSERT_EQ(FMOD_OK, sound->getLength(&length, FMOD_TIMEUNIT_MS));
    EXPECT_EQ(500u, length);
    ASSERT_EQ(FMOD_OK, sound->getLength(&length, FMOD_TIMEUNIT_PCMBYTES));
    EXPECT_EQ(32000u, length);
    FMOD::Channel* channel = Play(sound);
    ASSERT_EQ(FMOD_OK, channel->setPosition(250, FMOD_TIMEUNIT_MS));
    unsigned position = 0;
    ASSERT_EQ(FMOD_OK, channel->getPosition(&position, FMOD_TIMEUNIT_PCM));
    // 250 ms x 32 frames = 8000.
    EXPECT_EQ(8000u, position);
    Run(480); // 10 ms at 48 kHz is 320 frames of a 32 kHz sound
    ASSERT_EQ(FMOD_OK, channel->getPosition(&position, FMOD_TIMEUNIT_MS));
    // 8000 + 320 = 8320 frames, and 8320 / 32 = 260 ms.
    EXPECT_EQ(260u, position);
    // 500 ms is frame 16000, one past the last frame 15999, so the end itself is no valid
    // position.
    EXPECT_EQ(FMOD_ERR_INVALID_POSITION, channel->setPosition(500, FMOD_TIMEUNIT_MS));
    float frequency = 0.0f;
    ASSERT_EQ(FMOD_OK, channel->getFrequency(&frequency));
    EXPECT_EQ(32000.0f, frequency);
}

TEST_F(FMODSystemTest, BanksOpenFromMemoryWithTheirSubSounds)
{
    FMODBankSound second = RampSound(30);
    second.name = "second";
    std::vector<uint8_t> image = FMODBank_Write({RampSound(20), second});
    FMOD_CREATESOUNDEXINFO exinfo{};
    exinfo.cbsize = 112;
    exinfo.length = unsigned(image.size());
    FMOD::Sound* bank = nullptr;
    const char* data = reinterpret_cast<const char*>(image.data());
    // The size field is checked: 100 is refused and 112 accepted for otherwise equal data.
    exinfo.cbsize = 100;
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, m_System->createSound(data, FMOD_OPENMEMORY, &exinfo, &bank));
    exinfo.cbsize = 112;
    ASSERT_EQ(FMOD_OK, m_System->createSound(data, FMOD_OPENMEMORY | FMOD_3D, &exinfo, &bank));
    // The assign keeps the vector's size and so its buffer, which means data stays valid and now
    // points at zeros.
    image.assign(image.size(), 0); // the kit keeps its own copy
    int count = 0;
    ASSERT_EQ(FMOD_OK, bank->getNumSubSounds(&count));
    EXPECT_EQ(2, count);
    FMOD::Sound* sub = nullptr;
    ASSERT_EQ(FMOD_OK, bank->getSubSound(1, &sub));
    char name[8];
    ASSERT_EQ(FMOD_OK, sub->getName(name, sizeof(name)));
    EXPECT_STREQ("second", name);
    FMOD_MODE mode = 0;
    ASSERT_EQ(FMOD_OK, sub->getMode(&mode));
    // The sub-sound takes over the bank's mode, and FMOD_LOOP_OFF is filled in where no loop mode
    // was asked for.
    EXPECT_EQ(FMOD_OPENMEMORY | FMOD_3D | FMOD_LOOP_OFF, mode);
    // A sub-sound belongs to its bank and can't be released alone; releasing the bank below ends
    // it.
    EXPECT_EQ(FMOD_ERR_SUBSOUNDS, sub->release());
    FMOD::Sound* missing = nullptr;
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, bank->getSubSound(2, &missing));

    FMOD::Channel* channel = Play(sub);
    ASSERT_EQ(FMOD_OK, bank->release()); // stops its voices
    bool playing = true;
    EXPECT_EQ(FMOD_OK, channel->isPlaying(&playing));
    EXPECT_FALSE(playing);

    // data still points at this buffer, so the open sees a spoiled header.
    image[0] = 'X';
    EXPECT_EQ(FMOD_ERR_FORMAT, m_System->createSound(data, FMOD_OPENMEMORY, &exinfo, &bank));
    FMOD_Test_FailHardwareCreates(1);
    // The new image may lie in another buffer with another size, so data and length have to be
    // taken again.
    image = FMODBank_Write({RampSound(20)});
    data = reinterpret_cast<const char*>(image.data());
    exinfo.length = unsigned(image.size());
    // A refused hardware create leaves the image and exinfo usable, so the same request can be
    // repeated with FMOD_SOFTWARE.
    EXPECT_EQ(FMOD_ERR_NEEDSHARDWARE, m_System->createSound(data, FMOD_OPENMEMORY | FMOD_HARDWARE, &exinfo, &bank));
    EXPECT_EQ(FMOD_OK, m_System->createSound(data, FMOD_OPENMEMORY | FMOD_SOFTWARE, &exinfo, &bank));
}
} // namespace
