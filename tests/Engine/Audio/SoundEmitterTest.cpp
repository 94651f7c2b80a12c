// Sound emitters loaded from level data made by MkData, playing wave assets and a designer event
// from package databases, driven through their channel methods on the kit's memory sink.
#include "Platform/Console/DVD.h"
#include "Tools/Engine/Audio/DesignerAsset.h"
#include "Tools/Engine/Audio/SoundEmitterEntity.h"
#include "Tools/Engine/Audio/WavAsset.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Database.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "tests/Engine/Audio/SoundEmitterFixture.h"
#include "tests/Engine/Audio/SoundSystemTestSupport.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Keeps the events of one emitter in order of arrival, so a test can check how many came as well
// as what they carried.
struct EventRecorder
{
    void OnEndOfTrack(const ArgList& list) { endOfTrack.push_back(list.GetResourceHandle(0)); }
    void OnEnabled(const ArgList& list) { enabled.push_back(list.GetBool(0)); }
    std::vector<ResourceHandle*> endOfTrack;
    std::vector<bool> enabled;
};

// Joins the sound system's test support, which owns the resource system, with the fixture that
// owns the emitters and databases. Every test starts with all four emitters bound.
class SoundEmitterTest : public SoundSystemTest, public SoundEmitterFixture
{
protected:
    void SetUp() override
    {
        SoundSystemTest::SetUp();
        // If this fails, googletest skips the test body but still runs TearDown, where Delete
        // passes over emitters that are null.
        ASSERT_TRUE(Load(VQ_AUDIO_DISC, std::string(VQ_FIXTURE_DIR) + "/SoundEmitters.bxml"));
        for (int i = 0; i < Count; ++i)
        {
            m_pResources->AddResource(m_pEmitters[i]);
            Channel* pChannel = m_pEmitters[i]->GetChannel();
            // The types in the signature must agree with what the recorder reads from argument 0:
            // a handle here, a bool for "Enabled".
            pChannel->AddEventListener(EventMap<EventRecorder>(ArgSig("EndOfTrack", typeid(ResourceHandle*)),
                                                               &m_Events[i], &EventRecorder::OnEndOfTrack));
            pChannel->AddEventListener(
                EventMap<EventRecorder>(ArgSig("Enabled", typeid(bool)), &m_Events[i], &EventRecorder::OnEnabled));
            // Bind comes last because it already starts the emitters that begin playing; the
            // listeners have to be in place by then to miss nothing.
            m_pEmitters[i]->Bind();
        }
    }

    void TearDown() override
    {
        // The emitters unbind and leave the resource system here, so both systems must still
        // exist.
        Unload(m_pResources);
        SoundSystemTest::TearDown();
    }

    // Also sets the emitter's pointer to null, which is how Frames and Unload know to skip it.
    void Delete(SoundEmitterEntity** ppEmitter) { SoundEmitterFixture::Delete(m_pResources, ppEmitter); }

    /// Runs the sound system's frames, then delivers the queued events.
    void Frames(int count, float seconds = 0.25f)
    {
        // Each round updates the sound system before ticking the emitters, so a tick sees what
        // that update opened or ended. Queued events reach the recorders only in the flush after
        // the last round. At the default 0.25 seconds, Frames(4) covers one second.
        for (int i = 0; i < count; ++i)
        {
            Frame(seconds);
            for (SoundEmitterEntity* pEmitter : m_pEmitters)
                if (pEmitter)
                    pEmitter->Tick(seconds);
        }
        m_pResources->FlushChannelQueue();
    }

    // Runs the method at once and not through the queue, so its effect can be checked on the next
    // line.
    void Call(int emitter, const ArgList& list) { m_pEmitters[emitter]->GetChannel()->ExecuteMethod(list); }
    /// The handle a caller passes; the emitters hold their own handles' references.
    ResourceHandle* Caller() { return HandleOf(Hum); }
    ResourceHandle* HandleOf(int emitter)
    {
        // The scope's own reference ends on return; the pointer stays good because the emitter
        // holds another.
        ResourceHandleScope scope(m_pEmitters[emitter]);
        return scope.GetHandle();
    }
    static ResourceHandle* Handle(const char* pId)
    {
        // The braces matter: with parentheses this line would declare a function. The returned
        // pointer outlives the scope, so something else, such as a loaded package, has to keep the
        // handle alive.
        ResourceHandleScope scope{ResourceID(pId)};
        return scope.GetHandle();
    }
    bool Playing(int emitter) const { return SoundSystem::IsSoundPlaying(m_pEmitters[emitter]->GetSoundChannel()); }

    // One recorder for each emitter tells the senders apart. The listeners hold the addresses of
    // these elements, so the array must outlive the emitters.
    EventRecorder m_Events[Count];
};

TEST_F(SoundEmitterTest, LevelDataLoadsBothModesAndBeginPlayingStartsAtBind)
{
    SoundEmitterEntity* pLoop = m_pEmitters[Loop];
    EXPECT_EQ(0.5f, pLoop->GetSoundParams().volume);
    EXPECT_EQ(0, pLoop->GetSoundParams().loopCount);
    EXPECT_EQ(30.0f, pLoop->GetSoundParams().outerRadius);
    EXPECT_EQ(6.0f, pLoop->GetSoundParams().position.GetZ());
    EXPECT_EQ(Handle("Chime.wav"), pLoop->GetSoundAsset());
    EXPECT_FALSE(pLoop->GetIs3D());
    EXPECT_TRUE(Playing(Loop));
    EXPECT_EQ(-1, pLoop->GetCurrentLoopCount()) << "loop count 0 plays for ever";
    // "Once" waits for a request: nothing plays.
    EXPECT_TRUE(m_pEmitters[Once]->GetIs3D());
    // The loop count also tells the state: -2 while nothing plays, -1 for an endless sound, and 0
    // for a sound on its last or only play.
    EXPECT_EQ(-2, m_pEmitters[Once]->GetCurrentLoopCount());
    // The designer emitter took a wrapper for its event and started it at its place.
    DesignerEvent* pHum = m_pEmitters[Hum]->GetDesignerEvent();
    ASSERT_NE(nullptr, pHum);
    EXPECT_STREQ("sfx/hum", pHum->GetEventName());
    EXPECT_TRUE(m_pEmitters[Hum]->GetIs3D());
    EXPECT_TRUE(pHum->IsPlaying());
    EXPECT_TRUE(pHum->IsHandleValid());
    EXPECT_EQ(4.0f, pHum->GetPosition().GetX());
    EXPECT_EQ(0, m_pEmitters[Hum]->GetCurrentLoopCount());
}

TEST_F(SoundEmitterTest, ADisabledEmitterIgnoresPlayRequestsAndEnablingReports)
{
    m_pEmitters[Once]->Enable(false);
    Call(Once, ArgList("Play", Caller()));
    EXPECT_EQ(nullptr, m_pEmitters[Once]->GetSoundChannel());
    m_pEmitters[Hum]->Enable(false);
    // Disabling stops the event but keeps the wrapper. The pointer is held to show that the
    // refused request neither swaps nor renames nor restarts it.
    DesignerEvent* pWrapper = m_pEmitters[Hum]->GetDesignerEvent();
    EXPECT_FALSE(pWrapper->IsPlaying());
    Call(Hum, ArgList("PlayDesignerEvent", Caller(), "sfx/blip"));
    EXPECT_EQ(pWrapper, m_pEmitters[Hum]->GetDesignerEvent());
    EXPECT_STREQ("sfx/hum", pWrapper->GetEventName());
    EXPECT_FALSE(pWrapper->IsPlaying());
    // No frames run in this test, so "Enabled" arrives directly, unlike the queued "EndOfTrack".
    EXPECT_EQ(std::vector<bool>{false}, m_Events[Once].enabled);

    // Enabled again: "BeginPlaying" decides.
    m_pEmitters[Once]->Enable(true);
    // The "Play" refused while disabled was not kept for later, and this emitter does not begin
    // playing by itself.
    EXPECT_EQ(nullptr, m_pEmitters[Once]->GetSoundChannel());
    m_pEmitters[Hum]->Enable(true);
    EXPECT_TRUE(pWrapper->IsPlaying());
    EXPECT_EQ((std::vector<bool>{false, true}), m_Events[Once].enabled);
    // Enabled, the designer emitter swaps its event.
    Call(Hum, ArgList("PlayDesignerEvent", Caller(), "sfx/blip"));
    // Read from the emitter again, because after the swap pWrapper need not be its wrapper any
    // more.
    ASSERT_NE(nullptr, m_pEmitters[Hum]->GetDesignerEvent());
    EXPECT_STREQ("sfx/blip", m_pEmitters[Hum]->GetDesignerEvent()->GetEventName());
    EXPECT_TRUE(m_pEmitters[Hum]->GetDesignerEvent()->IsPlaying());
}

TEST_F(SoundEmitterTest, DisablingStopsAtOnce)
{
    ASSERT_TRUE(Playing(Loop));
    // No frame runs before the checks, so the stop cannot be waiting for an update.
    m_pEmitters[Loop]->Enable(false);
    EXPECT_FALSE(Playing(Loop));
    m_pEmitters[Hum]->Enable(false);
    EXPECT_FALSE(m_pEmitters[Hum]->GetDesignerEvent()->IsPlaying());
    // The wrapper stays with the emitter, but the FMOD event behind it is gone.
    EXPECT_FALSE(m_pEmitters[Hum]->GetDesignerEvent()->IsHandleValid());
}

TEST_F(SoundEmitterTest, AWaveThatEndsByItselfQueuesOneEndOfTrackAndForgetsItsChannel)
{
    Call(Once, ArgList("Play", Caller()));
    ASSERT_TRUE(Playing(Once));
    EXPECT_EQ(0, m_pEmitters[Once]->GetCurrentLoopCount());
    // Four frames make one second, enough for the wave to run out, for a tick to notice, and for
    // the final flush to deliver the event.
    Frames(4);
    EXPECT_EQ(nullptr, m_pEmitters[Once]->GetSoundChannel());
    EXPECT_EQ(std::vector<ResourceHandle*>{HandleOf(Once)}, m_Events[Once].endOfTrack);
    // Another second shows that the end is reported once and not again at each tick.
    Frames(4);
    EXPECT_EQ(1u, m_Events[Once].endOfTrack.size());
    EXPECT_TRUE(m_Events[Loop].endOfTrack.empty());
}

TEST_F(SoundEmitterTest, StopBeforeTheStreamOpensLeavesNothingPlayingAndNoEndOfTrack)
{
    Call(Stream, ArgList("Play", Caller()));
    // "Play" on a stream only begins to open it; the emitter waits and has no channel to stop yet.
    EXPECT_TRUE(m_pEmitters[Stream]->IsWaitingForStream());
    Call(Stream, ArgList("Stop", Caller(), 0.0f));
    EXPECT_FALSE(m_pEmitters[Stream]->IsWaitingForStream());
    // Gives the opening time to complete, which must not start the cancelled sound.
    Frames(4);
    EXPECT_EQ(nullptr, m_pEmitters[Stream]->GetSoundChannel());
    EXPECT_EQ(0, Sound()->GetNumPlayingStreams());
    EXPECT_TRUE(m_Events[Stream].endOfTrack.empty());
}

TEST_F(SoundEmitterTest, AStreamThatEndsByItselfReportsAndGivesItsSoundBack)
{
    Call(Stream, ArgList("Play", Caller()));
    // Opened in one update, started in the next tick.
    Frames(2, 1.0f / 64.0f);
    // The two frames last only 1/32 second together, so the stream has started but cannot have run
    // out.
    ASSERT_TRUE(Playing(Stream));
    EXPECT_FALSE(m_pEmitters[Stream]->IsWaitingForStream());
    EXPECT_EQ(1, Sound()->GetNumPlayingStreams());
    // 10 frames of 0.25 seconds make 2.5 seconds, which takes the stream past its end.
    Frames(10);
    EXPECT_EQ(nullptr, m_pEmitters[Stream]->GetSoundChannel());
    EXPECT_EQ(1u, m_Events[Stream].endOfTrack.size());
    EXPECT_EQ(0, Sound()->GetNumPlayingStreams());
    // Nothing is left waiting for release either, so the sound has really been given back.
    EXPECT_EQ(0, Sound()->GetNumMarkedForRelease());
}

TEST_F(SoundEmitterTest, PlayWavWithLoopCountZeroPlaysForEverAndKeepsTheAsset)
{
    // "Once" has its own asset, played once; the request replaces both.
    ResourceHandle* pChime = Handle("Chime.wav");
    // The 0 is the loop count and means endless, as it does in the level data.
    Call(Once, ArgList("PlayWav", Caller(), pChime, 0));
    EXPECT_EQ(pChime, m_pEmitters[Once]->GetSoundAsset());
    EXPECT_FALSE(m_pEmitters[Once]->GetIs3D());
    // 12 frames make 3 seconds, in which a sound played once would have ended.
    Frames(12);
    EXPECT_TRUE(Playing(Once));
    EXPECT_EQ(-1, m_pEmitters[Once]->GetCurrentLoopCount());
    // A later "Play" plays the same asset.
    m_pEmitters[Once]->Stop(0.0f);
    // The emitter lets go of a stopped channel during a frame, so one has to run before the
    // pointer is null.
    Frames(1);
    EXPECT_EQ(nullptr, m_pEmitters[Once]->GetSoundChannel());
    Call(Once, ArgList("Play", Caller()));
    EXPECT_TRUE(Playing(Once));
    EXPECT_EQ(pChime, m_pEmitters[Once]->GetSoundAsset());
}

TEST_F(SoundEmitterTest, ModeMisuseAssertsAndDoesNothing)
{
    // Each misuse is followed by its own expected assert, so every message is tied to the call
    // that raised it.
    Call(Hum, ArgList("PlayWav", Caller(), Handle("Once.wav"), 0));
    ExpectAssert("Don't use wav assets in a sound emitter setup for designer events!");
    Call(Once, ArgList("PlayDesignerEvent", Caller(), "sfx/blip"));
    ExpectAssert("Don't use designer events in a sound emitter setup for wav assets!");
    Call(Hum, ArgList("SetAudioParameters", Caller(), 1.0f, 1, 1.0f, 2.0f, 0.0f));
    ExpectAssert("Don't use set audio parameters action on a sound emitter setup for designer events!");
    m_pEmitters[Once]->PlayWavByName("Missing.wav");
    ExpectAssert("Sound asset (Missing.wav) not available");
    // Covers both calls made on "Once": neither the wrong mode nor the missing asset left a
    // channel behind.
    EXPECT_EQ(nullptr, m_pEmitters[Once]->GetSoundChannel());
}

TEST_F(SoundEmitterTest, FadesAndParametersReachThePlayingSound)
{
    // The first number is the volume, and it reaches the playing channel without a frame in
    // between.
    Call(Loop, ArgList("SetAudioParameters", Caller(), 0.25f, 0, 1.0f, 2.0f, 0.0f));
    float volume = -1.0f;
    ASSERT_EQ(FMOD_OK, m_pEmitters[Loop]->GetSoundChannel()->getVolume(&volume));
    EXPECT_EQ(0.25f, volume);
    // Fades from 0.25 to 0.75 in half a second, which is what two frames of 0.25 cover. These
    // values are exact in binary, so the volumes can be compared for equality.
    Call(Loop, ArgList("Fade", Caller(), 0.75f, 0.5f));
    Frames(2);
    ASSERT_EQ(FMOD_OK, m_pEmitters[Loop]->GetSoundChannel()->getVolume(&volume));
    EXPECT_EQ(0.75f, volume);
    Call(Hum, ArgList("Fade", Caller(), 0.5f, 0.5f));
    Frames(2);
    // A designer emitter has no wave channel to ask, so the volume is read from its wrapper.
    EXPECT_EQ(0.5f, m_pEmitters[Hum]->GetDesignerEvent()->GetVolume());
}

TEST_F(SoundEmitterTest, AnEmitterDeletedBetweenAStopAndTheNextUpdateIsNotReached)
{
    // One emitter goes after a stop and the other while its sound has just started, with no frame
    // between, so the sound system has not yet dealt with either channel.
    m_pEmitters[Loop]->Stop(0.0f);
    Call(Once, ArgList("Play", Caller()));
    Delete(&m_pEmitters[Loop]);
    Delete(&m_pEmitters[Once]);
    // The kit's END callbacks run now, for channels whose emitters have gone.
    Frames(4);
    // The recorders belong to the test and outlive the emitters, so an event sent on behalf of a
    // deleted one would show here.
    EXPECT_TRUE(m_Events[Loop].endOfTrack.empty());
    EXPECT_TRUE(m_Events[Once].endOfTrack.empty());
}

TEST_F(SoundEmitterTest, MovingTheEmitterMovesItsSound)
{
    Matrix moved(Math::IdentityMatrix);
    moved.SetTranslation(Vector(10.0f, 0.0f, 0.0f));
    // Moves the playing event from the 4 it was loaded with to 10 at once; no tick is needed to
    // carry the position over.
    m_pEmitters[Hum]->ResetWorldMatrix(moved);
    EXPECT_EQ(10.0f, m_pEmitters[Hum]->GetDesignerEvent()->GetPosition().GetX());
    EXPECT_EQ(10.0f, m_pEmitters[Hum]->GetWorldMatrix()->GetTranslation().GetX());
}
} // namespace
