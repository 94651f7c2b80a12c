/*
 * Plays events through the whole event system and judges them by the mixed samples. The fixture
 * creates the system with a memory sink, and its helpers load a project from text, register a
 * sound bank, fetch and start instances, and mix some frames. A project can be loaded and its
 * instances fetched without a bank, but starting one needs the bank to be registered. Many tests
 * turn on handles: an instance handle goes stale when its slot is given to another request or its
 * project is released, and calls on it must then fail cleanly. Teardown checks that releasing the
 * event system gives back its memory.
 */
#include "Platform/FMOD/FMODEvent.h"
#include "Platform/FMOD/FMODEventTest.h"
#include "tests/Platform/FMOD/FMODTestKit.h"

#include <cmath>
#include <cstring>
#include <string>

namespace
{
// One looping bank of two sub-sounds at half scale, so each output side reads 16384 x gain.
const char* const kBank = "Sounds.sbnk";

// Follows a half-scale sample through a gain to the 16-bit value heard, rounding to nearest. A
// gain of 1 gives 16383.5 + 0.5 = 16384, and a gain of 0.25 gives 4095.875 + 0.5, rounded down to
// 4096.
int16_t Expected(float gain)
{
    return int16_t(std::floor(0.5f * gain * 32767.0f + 0.5f));
}

// Owns the event system only. The mixer system is borrowed from it and goes with it, as do the
// banks and projects that a test leaves unreleased.
class FMODEventTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears what an earlier test may have left in the library's test state before anything is
        // created.
        FMOD_Test_Reset();
        ASSERT_EQ(FMOD_OK, FMOD::EventSystem_Create(&m_Events));
        ASSERT_EQ(FMOD_OK, m_Events->init(16, FMOD_INIT_NORMAL, nullptr));
        ASSERT_EQ(FMOD_OK, m_Events->getSystemObject(&m_System));
        // Sends the mix to memory, where Run reads it back, so no sound device is needed.
        ASSERT_EQ(FMOD_OK, FMOD_Test_UseMemorySink(m_System));
    }
    void TearDown() override
    {
        // Null when creation failed in SetUp, because teardown runs even then.
        if (m_Events)
        {
            EXPECT_EQ(FMOD_OK, m_Events->release());
        }
        // Read after the release, so a block still alive here was leaked by the system or by
        // something made from it.
        FMOD_TestMemoryStats stats;
        FMOD_Test_GetMemoryStats(&stats);
        EXPECT_EQ(0, stats.liveBlocks);
        FMOD_Test_Reset();
    }

    FMOD::EventProject* Load(const std::string& text)
    {
        FMOD_EVENT_LOADINFO info{};
        // The record size that the library accepts. LoadRefusesDamagedTextAndTheWrongRecordSize
        // shows that 20 is refused.
        info.size = 24;
        info.loadfrommemory_length = unsigned(text.size());
        FMOD::EventProject* project = nullptr;
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that answers one. A failed load therefore returns null to the test.
        EXPECT_EQ(FMOD_OK, m_Events->load(text.data(), &info, &project));
        return project;
    }

    // Makes the bank without registering it. "hum" comes first and at half scale, so an event that
    // names no sound plays it, and the levels can be compared with Expected.
    FMOD::Sound* Bank(uint32_t frames = 48000)
    {
        FMODBankSound a = ConstantSound(frames, 16384);
        a.name = "hum";
        FMODBankSound b = ConstantSound(frames, 8192);
        b.name = "quiet";
        return MemoryBank(m_System, {a, b}, FMOD_DEFAULT);
    }

    // Registers the bank under the name the project texts use. The caller may release the returned
    // sound itself or leave it to the teardown.
    FMOD::Sound* RegisteredBank(uint32_t frames = 48000)
    {
        FMOD::Sound* sound = Bank(frames);
        EXPECT_EQ(FMOD_OK, m_Events->preloadFSB(kBank, 0, sound));
        return sound;
    }

    // Fetches an instance but does not start it. For an event at its playback limit this call may
    // take the slot of another instance and make that handle stale.
    FMOD::Event* Get(const char* name, FMOD_EVENT_MODE mode = FMOD_EVENT_DEFAULT)
    {
        FMOD::Event* event = nullptr;
        EXPECT_EQ(FMOD_OK, m_Events->getEvent(name, mode, &event));
        return event;
    }

    FMOD::Event* Start(const char* name)
    {
        FMOD::Event* event = Get(name);
        EXPECT_EQ(FMOD_OK, event->start());
        return event;
    }

    /// Mixes `frames` frames and answers the last left sample.
    int16_t Run(uint32_t frames = 10)
    {
        // Advancing the clock decides how much the next update mixes, so it has to come first. At
        // 48000 frames a second, 10 frames are about 0.2 ms.
        EXPECT_EQ(FMOD_OK, FMOD_Host_AdvanceClock(m_System, float(frames) / 48000.0f));
        EXPECT_EQ(FMOD_OK, m_Events->update());
        const short* samples = nullptr;
        unsigned long long count = 0;
        FMOD_Test_GetMemorySink(m_System, &samples, &count);
        // The sink holds left and right samples in turn and `count` is in frames, so the last left
        // sample is at (count - 1) x 2, which is 18 for 10 frames. An empty sink reads as silence.
        return count ? samples[(count - 1) * 2] : 0;
    }

    /// Every call on a stale handle answers FMOD_ERR_INVALID_HANDLE.
    static void ExpectStale(FMOD::Event* event, FMOD::EventParameter* parameter = nullptr)
    {
        // Places for the calls to write to. Their contents do not matter, since each call must
        // fail on the handle.
        FMOD_EVENT_STATE state;
        float f;
        int i;
        FMOD_VECTOR v{};
        FMOD::EventParameter* p = nullptr;
        EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, event->getState(&state));
        EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, event->start());
        EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, event->stop(true));
        EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, event->setVolume(0.5f));
        EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, event->getVolume(&f));
        EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, event->set3DAttributes(&v, &v, &v));
        EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, event->get3DAttributes(&v, &v, &v));
        EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, event->getParameter("p", &p));
        EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, event->getPropertyByIndex(FMOD_EVENTPROPERTY_MODE, &i));
        // Parameter handles belong to their instance and go stale together with it.
        if (parameter)
        {
            EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, parameter->setValue(1.0f));
            EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, parameter->getValue(&f));
            EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, parameter->getRange(&f, &f));
        }
    }

    // A stale handle counts as not playing, because the state is only trusted when the call
    // succeeds.
    static bool Playing(FMOD::Event* event)
    {
        FMOD_EVENT_STATE state = 0;
        return event->getState(&state) == FMOD_OK && (state & FMOD_EVENT_STATE_PLAYING) != 0;
    }

    FMOD::EventSystem* m_Events = nullptr;
    FMOD::System* m_System = nullptr;
};

// One request made while two instances already fill a limit of two. The row sets how loud the
// three are, and says whether the request succeeds and which instance pays for it.
struct LimitCase
{
    const char* what;
    // Put into the project text as it stands, so it may be a name or a number.
    const char* behaviour;
    float volume[2];    // the two playing instances, started in order
    float x[2];         // their distance along +X from the listener (min distance 1, log roll-off)
    float candidate[2]; // volume and distance set on the information-only instance
    FMOD_RESULT result;
    int stolen; // 0 the first, 1 the second, -1 none
};

// Loudness is volume times distance gain, and with a minimum distance of 1 that gain is 1 /
// distance. In "quietest by distance" the first instance has 0.5 / 1 = 0.5 and the second 0.8 / 4
// = 0.2, so the second is stolen although its volume is higher.
TEST_F(FMODEventTest, APlaybackLimitStealsOrRefusesByItsBehaviour)
{
    // Behaviour 5 steals only for a candidate that is louder than the quietest instance. Against a
    // quietest of 0.5, a candidate of 0.6 gets the slot, while one of exactly 0.5 is refused.
    const LimitCase cases[] = {
        {"oldest", "steal-oldest", {1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}, FMOD_OK, 0},
        {"newest", "steal-newest", {1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}, FMOD_OK, 1},
        {"quietest by volume", "steal-quietest", {0.8f, 0.3f}, {1.0f, 1.0f}, {1.0f, 1.0f}, FMOD_OK, 1},
        {"quietest by distance", "3", {0.5f, 0.8f}, {1.0f, 4.0f}, {1.0f, 1.0f}, FMOD_OK, 1},
        {"just fail", "just-fail", {1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}, FMOD_ERR_EVENT_FAILED, -1},
        {"quieter candidate",
         "just-fail-if-quietest",
         {0.5f, 0.8f},
         {1.0f, 1.0f},
         {0.3f, 1.0f},
         FMOD_ERR_EVENT_FAILED,
         -1},
        {"equally loud candidate", "5", {0.8f, 0.5f}, {1.0f, 1.0f}, {0.5f, 1.0f}, FMOD_ERR_EVENT_FAILED, -1},
        {"louder candidate", "just-fail-if-quietest", {0.8f, 0.5f}, {1.0f, 1.0f}, {0.6f, 1.0f}, FMOD_OK, 1},
        // 0.8 at 4 units is 0.2; the candidate's 1.0 at 2 units is 0.5, louder: the far one goes.
        {"louder candidate by distance", "5", {0.4f, 0.8f}, {1.0f, 4.0f}, {1.0f, 2.0f}, FMOD_OK, 1},
        {"candidate quieter by distance", "5", {0.4f, 0.8f}, {1.0f, 1.0f}, {1.0f, 4.0f}, FMOD_ERR_EVENT_FAILED, -1},
    };
    for (const LimitCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        FMOD::Sound* bank = RegisteredBank();
        // The sound loops so that neither instance ends by itself and frees a slot. The parameter
        // is there to check that its handle goes stale as well.
        FMOD::EventProject* project =
            Load(std::string("eventproject 1\nevent e bank=Sounds.sbnk mode=3d loop=yes maxplaybacks=2 behaviour=") +
                 c.behaviour + "\nparam p min=0 max=1\n");
        FMOD::Event* playing[2];
        FMOD::EventParameter* parameters[2];
        for (int i = 0; i < 2; ++i)
        {
            playing[i] = Start("e");
            FMOD_VECTOR at{c.x[i], 0.0f, 0.0f};
            ASSERT_EQ(FMOD_OK, playing[i]->setVolume(c.volume[i]));
            ASSERT_EQ(FMOD_OK, playing[i]->set3DAttributes(&at, nullptr));
            ASSERT_EQ(FMOD_OK, playing[i]->getParameter("p", &parameters[i]));
        }
        // The information-only instance takes no slot, so it can be fetched at the limit without
        // stealing. A new instance starts with its volume and position, and these are what the
        // request is judged by.
        FMOD::Event* info = Get("e", FMOD_EVENT_INFOONLY);
        FMOD_VECTOR at{c.candidate[1], 0.0f, 0.0f};
        ASSERT_EQ(FMOD_OK, info->setVolume(c.candidate[0]));
        ASSERT_EQ(FMOD_OK, info->set3DAttributes(&at, nullptr));

        FMOD::Event* request = nullptr;
        EXPECT_EQ(c.result, m_Events->getEvent("e", FMOD_EVENT_DEFAULT, &request));
        // Only the chosen victim may lose its handle. The other instance, or both after a refusal,
        // must go on playing.
        for (int i = 0; i < 2; ++i)
            if (i == c.stolen)
                ExpectStale(playing[i], parameters[i]);
            else
                EXPECT_TRUE(Playing(playing[i])) << i;
        if (c.result == FMOD_OK)
        {
            EXPECT_EQ(FMOD_OK, request->start());
            EXPECT_TRUE(Playing(request));
        }
        else
            EXPECT_EQ(nullptr, request);
        // Two voices either way: a steal has to stop the old voice before the new one sounds, and
        // a refusal leaves both alone.
        int voices = 0;
        ASSERT_EQ(FMOD_OK, m_System->getChannelsPlaying(&voices));
        EXPECT_EQ(2, voices);
        // The next case loads the same event name with another behaviour, so this project has to
        // go first. Its release also ends the instances still playing.
        ASSERT_EQ(FMOD_OK, project->release());
        ASSERT_EQ(FMOD_OK, bank->release());
    }
}

TEST_F(FMODEventTest, AnInstanceNotPlayingIsReusedBeforeAnyBehaviour)
{
    // A bank of 100 frames and an event that does not loop, so mixing 200 frames below lets both
    // instances run out.
    RegisteredBank(100);
    // With just-fail, a third request would be refused if both slots were playing. Getting an
    // instance therefore proves that an idle slot was taken before the behaviour was looked at.
    Load("eventproject 1\nevent once bank=Sounds.sbnk maxplaybacks=2 behaviour=just-fail\n");
    FMOD::Event* first = Start("once");
    FMOD::Event* stopped = Start("once");
    ASSERT_EQ(FMOD_OK, stopped->stop());
    FMOD::Event* third = Get("once"); // the stopped one's slot
    ExpectStale(stopped);
    EXPECT_TRUE(Playing(first));
    ASSERT_EQ(FMOD_OK, third->start());
    Run(200); // both end by themselves
    EXPECT_FALSE(Playing(first));
    EXPECT_FALSE(Playing(third));
    FMOD::Event* fourth = Get("once"); // of two not playing, the one handed out first
    ExpectStale(first);
    FMOD_EVENT_STATE state = 0;
    // Only one idle slot is taken for a request, so the other finished instance keeps a valid
    // handle.
    EXPECT_EQ(FMOD_OK, third->getState(&state));
    EXPECT_EQ(FMOD_OK, fourth->start());
}

TEST_F(FMODEventTest, UnknownEventsInfoOnlyInstancesAndWhatNewInstancesInherit)
{
    RegisteredBank();
    Load("eventproject 1\nevent sfx/door bank=Sounds.sbnk mode=3d\nparam p min=0 max=4 value=1\n");
    FMOD::Event* event = nullptr;
    // An unknown name is refused in both modes, and the output stays null.
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, m_Events->getEvent("sfx/window", FMOD_EVENT_DEFAULT, &event));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, m_Events->getEvent("sfx/window", FMOD_EVENT_INFOONLY, &event));
    EXPECT_EQ(nullptr, event);

    FMOD::Event* info = Get("SFX/Door", FMOD_EVENT_INFOONLY);
    // An event has a single information-only instance, so asking again answers the same pointer,
    // and the name is matched without regard to case.
    EXPECT_EQ(info, Get("sfx/door", FMOD_EVENT_INFOONLY));
    // It can hold settings but cannot be played, though its state still reads as ready.
    EXPECT_EQ(FMOD_ERR_EVENT_INFOONLY, info->start());
    FMOD_EVENT_STATE state = 0;
    ASSERT_EQ(FMOD_OK, info->getState(&state));
    EXPECT_EQ(FMOD_EVENT_STATE_READY | FMOD_EVENT_STATE_INFOONLY, state);
    FMOD_VECTOR at{3.0f, 4.0f, 5.0f}, read{};
    ASSERT_EQ(FMOD_OK, info->setVolume(0.25f));
    ASSERT_EQ(FMOD_OK, info->set3DAttributes(&at, nullptr));
    FMOD::EventParameter* parameter = nullptr;
    ASSERT_EQ(FMOD_OK, info->getParameter("P", &parameter));
    ASSERT_EQ(FMOD_OK, parameter->setValue(3.0f));
    EXPECT_EQ(FMOD_ERR_EVENT_NOTFOUND, info->getParameter("q", &parameter));

    // A new instance starts from what the information-only instance was given.
    event = Get("sfx/door");
    float volume = 0.0f, value = 0.0f;
    ASSERT_EQ(FMOD_OK, event->getVolume(&volume));
    EXPECT_EQ(0.25f, volume);
    ASSERT_EQ(FMOD_OK, event->get3DAttributes(&read, nullptr));
    EXPECT_EQ(5.0f, read.z);
    // The parameter handle of the new instance is its own, while its value comes from the one set
    // above, 3, and not from the project's 1.
    ASSERT_EQ(FMOD_OK, event->getParameter("p", &parameter));
    ASSERT_EQ(FMOD_OK, parameter->getValue(&value));
    EXPECT_EQ(3.0f, value);
    // A mode that is neither the default nor information-only is refused even for an event that
    // exists.
    EXPECT_EQ(FMOD_ERR_UNSUPPORTED, m_Events->getEvent("sfx/door", 1, &event));
}

TEST_F(FMODEventTest, PropertiesReadBackAsTheProjectGivesThem)
{
    // Bank "b" is never registered, which does not matter because properties come from the project
    // alone. Event c gives only its bank, so its row shows the defaults.
    Load("eventproject 1\n"
         "event a bank=b mode=3d mindistance=2.5 maxdistance=40 behaviour=just-fail-if-quietest\n"
         "event b bank=b mode=2d mindistance=0.5 maxdistance=7 behaviour=steal-newest\n"
         "event c bank=b\n");
    struct Case
    {
        const char* name;
        int behaviour;
        int mode;
        float minDistance, maxDistance;
    } cases[] = {{"a", 5, FMOD_3D, 2.5f, 40.0f}, {"b", 2, FMOD_2D, 0.5f, 7.0f}, {"c", 1, FMOD_2D, 1.0f, 10000.0f}};
    // The information-only instance and a playable one must report the same properties.
    for (const Case& c : cases)
        for (FMOD_EVENT_MODE mode : {FMOD_EVENT_INFOONLY, FMOD_EVENT_DEFAULT})
        {
            SCOPED_TRACE(std::string(c.name) + (mode ? " info" : " instance"));
            FMOD::Event* event = Get(c.name, mode);
            int behaviour = 0, eventMode = 0;
            float lo = 0.0f, hi = 0.0f;
            ASSERT_EQ(FMOD_OK, event->getPropertyByIndex(FMOD_EVENTPROPERTY_MAX_PLAYBACKS_BEHAVIOR, &behaviour));
            ASSERT_EQ(FMOD_OK, event->getPropertyByIndex(FMOD_EVENTPROPERTY_MODE, &eventMode));
            ASSERT_EQ(FMOD_OK, event->getPropertyByIndex(FMOD_EVENTPROPERTY_3D_MINDISTANCE, &lo));
            ASSERT_EQ(FMOD_OK, event->getPropertyByIndex(FMOD_EVENTPROPERTY_3D_MAXDISTANCE, &hi));
            EXPECT_EQ(c.behaviour, behaviour);
            EXPECT_EQ(c.mode, eventMode);
            EXPECT_EQ(c.minDistance, lo);
            EXPECT_EQ(c.maxDistance, hi);
            // Indices that the library does not serve, a negative one among them, must be refused
            // and not answered with some value.
            for (int index : {0, 12, 15, 16, 19, -1})
                EXPECT_EQ(FMOD_ERR_INVALID_PARAM, event->getPropertyByIndex(index, &behaviour)) << index;
        }
}

TEST_F(FMODEventTest, CategoryVolumeAndPauseReachTheirEventsAndTheMasterGroupReachesAll)
{
    RegisteredBank();
    Load("eventproject 1\ncategory sfx\nevent hum bank=Sounds.sbnk sound=hum loop=yes category=sfx\n");
    FMOD::EventCategory *sfx = nullptr, *master = nullptr, *missing = nullptr;
    ASSERT_EQ(FMOD_OK, m_Events->getCategory("sfx", &sfx));
    // The master category exists without being declared, and category names are matched without
    // regard to case.
    ASSERT_EQ(FMOD_OK, m_Events->getCategory("MASTER", &master));
    EXPECT_EQ(FMOD_ERR_EVENT_NOTFOUND, m_Events->getCategory("Controller", &missing));
    EXPECT_EQ(nullptr, missing);
    FMOD::ChannelGroup* masterGroup = nullptr;
    ASSERT_EQ(FMOD_OK, m_System->getMasterChannelGroup(&masterGroup));
    FMOD::ChannelGroup* parent = nullptr;
    // The master category's group hangs directly under the mixer's master group. That is why
    // pausing the mixer's group further down silences the events too.
    ASSERT_EQ(FMOD_OK, FMOD_Test_GetCategoryGroup(master)->getParentGroup(&parent));
    EXPECT_EQ(masterGroup, parent);

    Start("hum");
    EXPECT_EQ(Expected(1.0f), Run());
    ASSERT_EQ(FMOD_OK, sfx->setVolume(0.5f));
    ASSERT_EQ(FMOD_OK, master->setVolume(0.5f));
    // The sfx category lies inside the master category, so the volumes multiply: 0.5 x 0.5 = 0.25,
    // heard as 4096.
    EXPECT_EQ(Expected(0.25f), Run());
    ASSERT_EQ(FMOD_OK, sfx->setPaused(true));
    bool paused = false;
    ASSERT_EQ(FMOD_OK, sfx->getPaused(&paused));
    EXPECT_TRUE(paused);
    EXPECT_EQ(0, Run());
    ASSERT_EQ(FMOD_OK, sfx->setPaused(false));
    // Pausing must not disturb the volumes, so the level is the same as before the pause.
    EXPECT_EQ(Expected(0.25f), Run());
    ASSERT_EQ(FMOD_OK, masterGroup->setPaused(true));
    EXPECT_EQ(0, Run());
    ASSERT_EQ(FMOD_OK, masterGroup->setPaused(false));
    EXPECT_EQ(Expected(0.25f), Run());

    // Projects share categories by name, and a category outlives the projects that named it.
    FMOD::EventProject* other = Load("eventproject 1\ncategory SFX\nevent tick bank=Sounds.sbnk category=sfx\n");
    FMOD::EventCategory* shared = nullptr;
    ASSERT_EQ(FMOD_OK, m_Events->getCategory("sfx", &shared));
    EXPECT_EQ(sfx, shared);
    ASSERT_EQ(FMOD_OK, other->release());
    ASSERT_EQ(FMOD_OK, m_Events->getCategory("sfx", &shared));
    float volume = 0.0f;
    ASSERT_EQ(FMOD_OK, shared->getVolume(&volume));
    // Still the volume set before the second project was loaded, so neither naming the category
    // again nor releasing that project resets it.
    EXPECT_EQ(0.5f, volume);
}

TEST_F(FMODEventTest, AVolumeParameterAndDistanceSetTheLevelHeard)
{
    RegisteredBank();
    Load("eventproject 1\n"
         "event flat bank=Sounds.sbnk loop=yes volume=0.8\n"
         "param intensity min=0 max=10 value=10 volume=0:1\n"
         "event far bank=Sounds.sbnk loop=yes mode=3d mindistance=2 maxdistance=100\n");
    FMOD::Event* flat = Start("flat");
    EXPECT_EQ(Expected(0.8f), Run());
    FMOD::EventParameter* intensity = nullptr;
    ASSERT_EQ(FMOD_OK, flat->getParameter("intensity", &intensity));
    ASSERT_EQ(FMOD_OK, intensity->setValue(5.0f));
    // A value of 5 is halfway, a gain of 0.5, and 0.8 x 0.5 = 0.4.
    EXPECT_EQ(Expected(0.4f), Run());
    ASSERT_EQ(FMOD_OK, intensity->setValue(25.0f));
    float value = 0.0f, lo = 0.0f, hi = 0.0f;
    ASSERT_EQ(FMOD_OK, intensity->getValue(&value));
    ASSERT_EQ(FMOD_OK, intensity->getRange(&lo, &hi));
    // 25 was accepted but held to the upper end of the range. A value that is not a number has no
    // nearest end, so it is refused below.
    EXPECT_EQ(10.0f, value);
    EXPECT_EQ(0.0f, lo);
    EXPECT_EQ(10.0f, hi);
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, intensity->setValue(NAN));
    // Stopped so that only the next event is in the mix when its level is read.
    ASSERT_EQ(FMOD_OK, flat->stop());

    FMOD::Event* far = Start("far");
    // Both points lie on the Z axis and not to one side. At the minimum distance of 2 the gain is
    // 1, and at 8 it is 2 / 8 = 0.25.
    FMOD_VECTOR near{0.0f, 0.0f, 2.0f}, away{0.0f, 0.0f, 8.0f};
    ASSERT_EQ(FMOD_OK, far->set3DAttributes(&near, nullptr));
    int16_t atNear = Run();
    ASSERT_EQ(FMOD_OK, far->set3DAttributes(&away, nullptr));
    int16_t atFar = Run();
    EXPECT_EQ(Expected(1.0f), atNear);
    EXPECT_EQ(Expected(0.25f), atFar);
}

TEST_F(FMODEventTest, BanksMustBeRegisteredAndReleasingAProjectMakesItsHandlesStale)
{
    Load("eventproject 1\nevent e bank=Sounds.sbnk loop=yes\nparam p min=0 max=1\n");
    FMOD::Event* event = Get("e");
    // The bank is looked up when the event starts, not when the project is loaded, so the same
    // instance can start once the bank is there.
    EXPECT_EQ(FMOD_ERR_FILE_NOTFOUND, event->start());
    FMOD::Sound* bank = Bank();
    // Registered under another spelling than the project uses, since bank names ignore case.
    ASSERT_EQ(FMOD_OK, m_Events->preloadFSB("sounds.SBNK", 0, bank));
    ASSERT_EQ(1, FMOD_Test_GetBankCount(m_Events));
    EXPECT_EQ(FMOD_OK, event->start());
    EXPECT_EQ(FMOD_OK, m_Events->unloadFSB("Sounds.sbnk", 0));
    // The name left the register with the first unload, so the second finds nothing. The sound
    // itself still exists and is registered again below.
    EXPECT_EQ(FMOD_ERR_EVENT_NOTFOUND, m_Events->unloadFSB("Sounds.sbnk", 0));
    EXPECT_EQ(FMOD_ERR_FILE_NOTFOUND, event->start());
    // A released bank leaves the register by itself.
    ASSERT_EQ(FMOD_OK, m_Events->preloadFSB(kBank, 0, bank));
    ASSERT_EQ(FMOD_OK, bank->release());
    EXPECT_EQ(0, FMOD_Test_GetBankCount(m_Events));
    EXPECT_EQ(FMOD_ERR_FILE_NOTFOUND, event->start());

    RegisteredBank();
    FMOD::EventProject* project = Load("eventproject 1\nevent f bank=Sounds.sbnk loop=yes\nparam p min=0 max=1\n");
    FMOD::Event* f = Start("f");
    FMOD::Event* info = Get("f", FMOD_EVENT_INFOONLY);
    FMOD::EventParameter* parameter = nullptr;
    ASSERT_EQ(FMOD_OK, f->getParameter("p", &parameter));
    // Exactly one sound at full gain: the instance of e ended with its bank and adds nothing to
    // the mix.
    EXPECT_EQ(Expected(1.0f), Run());
    ASSERT_EQ(FMOD_OK, project->release());
    ExpectStale(f, parameter);
    // The information-only instance belongs to the project as well, so its handle goes stale with
    // the playing one.
    ExpectStale(info);
    FMOD::Event* gone = nullptr;
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, m_Events->getEvent("f", FMOD_EVENT_DEFAULT, &gone));
    // The sound loops, so this silence comes from the release and not from the sound running out.
    EXPECT_EQ(0, Run());
}

TEST_F(FMODEventTest, LoadRefusesDamagedTextAndTheWrongRecordSize)
{
    std::string text = "eventproject 1\nevent e bank=b volume=2\n";
    FMOD_EVENT_LOADINFO info{};
    info.size = 24;
    info.loadfrommemory_length = unsigned(text.size());
    // Starts as a pointer that is not null, so the check shows that a failed load clears the
    // output.
    FMOD::EventProject* project = reinterpret_cast<FMOD::EventProject*>(1);
    EXPECT_EQ(FMOD_ERR_FORMAT, m_Events->load(text.data(), &info, &project));
    EXPECT_EQ(nullptr, project);
    info.size = 20;
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, m_Events->load(text.data(), &info, &project));
    // Loading by file name is not offered; projects come from memory.
    EXPECT_EQ(FMOD_ERR_UNSUPPORTED, m_Events->load("project.fev", nullptr, &project));
    FMOD::Event* event = nullptr;
    // The refused text leaves nothing behind, not even the event it named before the bad value.
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, m_Events->getEvent("e", FMOD_EVENT_DEFAULT, &event));
}
} // namespace
