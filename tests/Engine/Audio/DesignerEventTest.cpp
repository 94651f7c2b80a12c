// Designer events through the pool's wrappers and without one: start by playback behaviour, the
// remembered parameter, fades and stops, and the restart of an instance the kit has taken back.
#include "Tools/Engine/Audio/DesignerEvent.h"
#include "tests/Engine/Audio/SoundSystemTestSupport.h"

#include <string>

namespace
{
// The events loop so that an instance keeps running until it is stopped or stolen, which the fade
// and stealing tests rely on. Only sfx/loop names maxplaybacks; the others rely on one playback
// being the limit, so a second start must steal or be refused. Each behaviour has its own event,
// so a case picks its behaviour by name.
const char kProject[] = "eventproject 1\ncategory sfx\n"
                        "event sfx/loop bank=Test.fsb loop=yes category=sfx maxplaybacks=4\n"
                        "param A min=0 max=4\n"
                        "param B min=0 max=4\n"
                        "event sfx/far bank=Test.fsb mode=3d mindistance=2 maxdistance=10 loop=yes category=sfx\n"
                        "event sfx/oldest bank=Test.fsb loop=yes category=sfx behaviour=steal-oldest\n"
                        "event sfx/newest bank=Test.fsb loop=yes category=sfx behaviour=steal-newest\n"
                        "event sfx/quietest bank=Test.fsb loop=yes category=sfx behaviour=steal-quietest\n"
                        "event sfx/fail bank=Test.fsb loop=yes category=sfx behaviour=just-fail\n"
                        "event sfx/failquiet bank=Test.fsb loop=yes category=sfx behaviour=just-fail-if-quietest\n";

// Loads the project above and its bank straight into the kit, with no designer asset involved. The
// two Kit helpers ask the kit's own instance, so a test can set what the wrapper believes against
// what the kit is doing.
class DesignerEventTest : public SoundSystemTest
{
protected:
    void SetUp() override
    {
        SoundSystemTest::SetUp();
        const std::string text = kProject;
        FMOD_EVENT_LOADINFO info = {24, static_cast<unsigned int>(text.size())};
        ASSERT_EQ(FMOD_OK, Sound()->GetEventSystem()->load(text.data(), &info, &m_pProject));
        // Opened blocking, so the stream is ready when preloadFSB hands it over. The name given
        // there has to match the bank=Test.fsb of the project's events.
        m_pBank = OpenMemoryStream(System(), ConstantBankImage(2, 1000, 48000), false);
        ASSERT_EQ(FMOD_OK, Sound()->GetEventSystem()->preloadFSB("Test.fsb", 0, m_pBank));
    }

    // Needs a wrapper that holds an instance, since the handle is used unchecked. The default of
    // -1 lies outside the 0 to 4 range of both parameters, so a missing one can't pass for a real
    // value.
    static float KitParameter(DesignerEvent* pEvent, const char* pName)
    {
        FMOD::EventParameter* pParameter = nullptr;
        EXPECT_EQ(FMOD_OK, pEvent->GetEventHandle()->getParameter(pName, &pParameter));
        float value = -1.0f;
        if (pParameter)
            pParameter->getValue(&value);
        return value;
    }
    // False for a wrapper without an instance, and also for one whose instance was stolen, because
    // getState then fails on the stale handle.
    static bool KitPlaying(DesignerEvent* pEvent)
    {
        FMOD_EVENT_STATE state = 0;
        return pEvent->GetEventHandle() && pEvent->GetEventHandle()->getState(&state) == FMOD_OK &&
               (state & FMOD_EVENT_STATE_PLAYING) != 0;
    }

    FMOD::EventProject* m_pProject = nullptr;
    FMOD::Sound* m_pBank = nullptr;
};

TEST_F(DesignerEventTest, TheSixtyFifthWrapperAssertsAndAnUnknownEventLeavesTheWrapperFree)
{
    EXPECT_EQ(nullptr, Sound()->GetDesignerEvent("sfx/none"));
    ExpectAssert("SoundSystem: unknown FMOD event \"sfx/none\" requested");
    // The failed lookup must not use up a wrapper: all 64 are still free for the loop below.
    EXPECT_EQ(64, Sound()->GetNumFreeDesignerEvents());
    DesignerEvent* pFirst = nullptr;
    for (int i = 0; i < 64; ++i)
    {
        // None of these is started, so the event's limit of four playbacks plays no part; only the
        // pool runs out.
        DesignerEvent* pEvent = Sound()->GetDesignerEvent("sfx/loop");
        ASSERT_NE(nullptr, pEvent);
        pFirst = pFirst ? pFirst : pEvent;
    }
    EXPECT_EQ(nullptr, Sound()->GetDesignerEvent("sfx/loop"));
    ExpectAssert("no more designer event wrappers are free!  Either fix event usage in game or up the control "
                 "pool to greater than 64");
    pFirst->Release();
    // The released wrapper is the only free one, so the pool has to hand back the same pointer.
    EXPECT_EQ(pFirst, Sound()->GetDesignerEvent("sfx/loop"));
}

TEST_F(DesignerEventTest, InitReadsTheEventsModeBehaviourAndSquaredDistances)
{
    DesignerEvent* p2D = Sound()->GetDesignerEvent("sfx/loop");
    DesignerEvent* p3D = Sound()->GetDesignerEvent("sfx/far");
    DesignerEvent* pQuiet = Sound()->GetDesignerEvent("sfx/failquiet");
    EXPECT_FALSE(p2D->Is3D());
    EXPECT_EQ(100000.0f, p2D->GetMaxDistanceSquared());
    EXPECT_TRUE(p3D->Is3D());
    EXPECT_EQ(4.0f, p3D->GetMinDistanceSquared());
    // The project gives distances of 2 and 10; the wrapper holds their squares, 4 and 100.
    EXPECT_EQ(100.0f, p3D->GetMaxDistanceSquared());
    EXPECT_EQ(MaxPlaybacksBehaviorType_JustFailIfQuietest, pQuiet->GetMaxPlaybacksBehavior());
    // Init takes no instance.
    EXPECT_EQ(nullptr, p3D->GetEventHandle());
}

// The wrapper has one slot for a name and one for a value. The name is set once and the value by
// every call, so after A=1 and B=2 it holds A with 2, though the kit has both parameters right.
TEST_F(DesignerEventTest, TheFirstParameterNameIsRememberedWithTheLastValue)
{
    DesignerEvent* pEvent = Sound()->GetDesignerEvent("sfx/loop");
    pEvent->Start();
    ASSERT_TRUE(pEvent->IsHandleValid());
    pEvent->SetParameter("A", 1.0f);
    pEvent->SetParameter("B", 2.0f);
    EXPECT_STREQ("A", pEvent->GetParameterName());
    EXPECT_EQ(2.0f, pEvent->GetParameterValue());
    EXPECT_EQ(1.0f, KitParameter(pEvent, "A"));
    EXPECT_EQ(2.0f, KitParameter(pEvent, "B"));
    // A restart applies the remembered name with the last value.
    pEvent->Stop(0.0f);
    pEvent->Start();
    ASSERT_TRUE(pEvent->IsHandleValid());
    // A was 1 in the first instance; reading 2 here shows that the restart used the remembered
    // pair.
    EXPECT_EQ(2.0f, KitParameter(pEvent, "A"));
    // Release forgets both.
    pEvent->Stop(0.0f);
    pEvent->Release();
    EXPECT_STREQ("", pEvent->GetParameterName());
    EXPECT_EQ(1.0f, pEvent->GetParameterValue());
}

TEST_F(DesignerEventTest, AFadedStopFallsToSilenceThenStopsAndTickDoesNotRestartIt)
{
    DesignerEvent* pEvent = Sound()->GetDesignerEvent("sfx/loop");
    pEvent->Start();
    ASSERT_TRUE(KitPlaying(pEvent));
    pEvent->Stop(0.5f);
    // The wrapper stops counting as playing at once, while the kit's instance sounds on until the
    // fade ends.
    EXPECT_FALSE(pEvent->IsPlaying());
    Frame(0.25f);
    pEvent->Tick(0.25f);
    // Half of the 0.5 second fade has passed, so the volume has gone from 1 to 0.5.
    EXPECT_EQ(0.5f, pEvent->GetVolume());
    EXPECT_TRUE(KitPlaying(pEvent));
    Frame(0.25f);
    pEvent->Tick(0.25f);
    EXPECT_FALSE(pEvent->IsHandleValid());
    EXPECT_FALSE(KitPlaying(pEvent));
    EXPECT_EQ(0, Sound()->GetNumAudioMods());
    // One more step after the end: Tick restarts a lost instance only while the wrapper counts as
    // playing, and the stop ended that.
    Frame(0.25f);
    pEvent->Tick(0.25f);
    EXPECT_FALSE(KitPlaying(pEvent));
}

TEST_F(DesignerEventTest, AFadeLeftOnAReleasedWrapperDoesNotReachItsNextOwner)
{
    DesignerEvent* pEvent = Sound()->GetDesignerEvent("sfx/loop");
    pEvent->Start();
    Sound()->FadeDesignerEvent(pEvent, 0.0f, 1.0f);
    pEvent->Stop(0.0f);
    EXPECT_EQ(0, Sound()->GetNumAudioMods());
    // The second fade is put on a wrapper already stopped, so this time Release alone has to
    // remove it.
    Sound()->FadeDesignerEvent(pEvent, 0.0f, 1.0f);
    pEvent->Release();
    EXPECT_EQ(0, Sound()->GetNumAudioMods());
    // The wrapper, free or taken again, keeps the volume it was reset to.
    Frame(0.5f);
    // A surviving fade would be halfway through its second here and have pulled the volume down to
    // 0.5.
    EXPECT_EQ(1.0f, pEvent->GetVolume());
}

TEST_F(DesignerEventTest, AStolenThreeDInstanceRestartsOnlyWithinItsMaximumDistance)
{
    DesignerEvent* pEvent = Sound()->GetDesignerEvent("sfx/far");
    // The event's maximum distance is 10, so 20 is out of range and 5 is within it.
    const Vector far(20.0f, 0.0f, 0.0f), near(5.0f, 0.0f, 0.0f), zero(0.0f, 0.0f, 0.0f), look(0.0f, 0.0f, 1.0f);
    pEvent->Set3DAttributes(&far, &zero, &look);
    pEvent->Start();
    ASSERT_TRUE(pEvent->IsHandleValid());
    // Kept to ask the kit about the old instance directly, since the wrapper goes on holding the
    // same pointer after the theft.
    FMOD::Event* pStolen = pEvent->GetEventHandle();
    // One playback: a fire-and-forget start takes the wrapper's instance.
    EXPECT_TRUE(Sound()->PlayDesignerSound("sfx/far", &zero));
    FMOD_EVENT_STATE state = 0;
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, pStolen->getState(&state));
    pEvent->Tick(0.1f);
    EXPECT_TRUE(pEvent->IsHandleValid()) << "out of range: not yet noticed";
    EXPECT_EQ(pStolen, pEvent->GetEventHandle());
    pEvent->Set3DAttributes(&near, &zero, &look);
    // Moving into range makes the wrapper drop the stale handle, but the new instance only comes
    // with the next Tick.
    EXPECT_FALSE(pEvent->IsHandleValid());
    pEvent->Tick(0.1f);
    EXPECT_TRUE(pEvent->IsHandleValid());
    EXPECT_TRUE(KitPlaying(pEvent));
}

TEST_F(DesignerEventTest, TwoDEventsIgnoreThreeDAttributes)
{
    DesignerEvent* pEvent = Sound()->GetDesignerEvent("sfx/loop");
    const Vector position(3.0f, 4.0f, 5.0f), look(1.0f, 0.0f, 0.0f);
    pEvent->Set3DAttributes(&position, &position, &look);
    EXPECT_EQ(0.0f, pEvent->GetPosition().GetX());
    EXPECT_EQ(0.0f, pEvent->GetPosition().GetZ());
}

TEST_F(DesignerEventTest, EachPlaybackBehaviourStartsOrIsRefusedAsTheKitDecides)
{
    // Two wrappers of one event compete for its single playback: firstKeeps tells whether the
    // first still plays after the second's start, secondStarts whether the second got an instance.
    struct Case
    {
        const char* name;
        float firstVolume;
        float secondVolume;
        bool firstKeeps;
        bool secondStarts;
    };
    // The volumes matter for sfx/failquiet, which is listed twice: at 0.5 against 1.0 the first is
    // the quieter and is stolen, at 1.0 against 0.5 the newcomer is the quieter and is refused.
    const Case cases[] = {
        {"sfx/oldest", 1.0f, 1.0f, false, true},    {"sfx/newest", 1.0f, 1.0f, false, true},
        {"sfx/quietest", 1.0f, 1.0f, false, true},  {"sfx/fail", 1.0f, 1.0f, true, false},
        {"sfx/failquiet", 0.5f, 1.0f, false, true}, {"sfx/failquiet", 1.0f, 0.5f, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.secondVolume));
        DesignerEvent* pFirst = Sound()->GetDesignerEvent(c.name);
        DesignerEvent* pSecond = Sound()->GetDesignerEvent(c.name);
        // Set before Start, because the kit compares volumes at the moment the second instance is
        // asked for.
        pFirst->SetVolume(c.firstVolume);
        pFirst->Start();
        ASSERT_TRUE(KitPlaying(pFirst));
        pSecond->SetVolume(c.secondVolume);
        pSecond->Start();
        EXPECT_EQ(c.secondStarts, pSecond->IsHandleValid());
        EXPECT_EQ(c.secondStarts, KitPlaying(pSecond));
        EXPECT_EQ(c.firstKeeps, KitPlaying(pFirst));
        EXPECT_TRUE(pSecond->IsPlaying()) << "a refused start still counts as playing, for Tick";
        // Stopping both frees the playback for the next case, which may use the same event, and
        // releasing them returns the wrappers to the pool.
        for (DesignerEvent* pEvent : {pFirst, pSecond})
        {
            pEvent->Stop(0.0f);
            pEvent->Release();
        }
        // A start refused through a wrapper is silent, unlike one refused in PlayDesignerSound,
        // which asserts.
        ExpectNoAssert();
    }
}

TEST_F(DesignerEventTest, PlayDesignerSoundStartsAnInstanceOrAssertsForAnUnknownName)
{
    EXPECT_TRUE(Sound()->PlayDesignerSound("sfx/loop", nullptr));
    EXPECT_FALSE(Sound()->PlayDesignerSound("sfx/none", nullptr));
    ExpectAssert("SoundSystem: unknown FMOD event \"sfx/none\" requested");
    const Vector position(1.0f, 0.0f, 0.0f);
    // The same unknown name with a position, so that both ways of calling are seen to report it.
    EXPECT_FALSE(Sound()->PlayDesignerSound("sfx/none", &position));
    ExpectAssert("unknown FMOD event");
    // One playback that may not steal: the second start is refused through the checker.
    EXPECT_TRUE(Sound()->PlayDesignerSound("sfx/fail", &position));
    // The first instance loops and nothing has stopped it, so it still holds the only playback.
    EXPECT_FALSE(Sound()->PlayDesignerSound("sfx/fail", &position));
    ExpectAssert("FMOD error");
}
} // namespace
