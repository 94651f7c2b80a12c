/*
 * Runs the sound system on a real FMOD system that mixes into memory and checks groups, fades,
 * pauses, kit memory, the disc error hook and the listener. The shared fixture starts the system;
 * SoundSystemStartTest does so without the game's groups and with the console captured, so that
 * the start itself can be examined. Tests make a call, move time with Frame, which steps the
 * engine clock and ticks the system by the same seconds, and read the outcome back from FMOD as
 * well as from the system's records. Asserts the calls are meant to raise are taken up by
 * ExpectAssert.
 */
#include "Platform/FMOD/FMODWiiController.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Foundation/DebugHooks.h"
#include "Tools/Engine/Foundation/Heap.h"
#include "Tools/Engine/Foundation/ProfilerCounter.h"
#include "Tools/Engine/Wii/WiiDVDErrorHooks.h"
#include "tests/Engine/Audio/SoundSystemTestSupport.h"
#include "tests/Support/FreshProcess.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> g_Log;

// Matches the console hook's signature. The text is copied into a string, so the sender may reuse
// its buffer.
void CaptureLog(const char* pText)
{
    g_Log.push_back(pText);
}

// A failed query is reported as a test failure and reads as not paused.
bool IsPaused(FMOD::ChannelGroup* pGroup)
{
    bool paused = false;
    EXPECT_EQ(FMOD_OK, pGroup->getPaused(&paused));
    return paused;
}

// The same for a designer category, whose paused state is separate from that of the mixer group
// with the same name.
bool IsPaused(FMOD::EventCategory* pCategory)
{
    bool paused = false;
    EXPECT_EQ(FMOD_OK, pCategory->getPaused(&paused));
    return paused;
}

bool IsPlaying(FMOD::Channel* pChannel)
{
    bool playing = false;
    // The result is not checked: FMOD answers an ended channel with an error, and `playing` then
    // keeps its false, which is the right answer.
    pChannel->isPlaying(&playing);
    return playing;
}

float ChannelVolume(FMOD::Channel* pChannel)
{
    // No test expects a negative volume, so a failed read cannot pass for a good one.
    float volume = -1.0f;
    EXPECT_EQ(FMOD_OK, pChannel->getVolume(&volume));
    return volume;
}

// Builds the text the FMOD checker reports, to compare with captured asserts. With "voices" as
// context it is the result's number in brackets, FMOD's own error string and then "(voices)".
std::string CheckerText(FMOD_RESULT result, const char* pContext)
{
    return "FMOD error: (" + std::to_string(result) + ") " + FMOD_ErrorString(result) + " (" + pContext + ")";
}

// Starts the system without "sfx", "music" and "ui", so a test can create groups from the
// beginning and count them.
class SoundSystemStartTest : public SoundSystemTest
{
protected:
    void SetUp() override
    {
        // Hooked up before the base SetUp, because the version lines are sent while that starts
        // the sound system.
        g_DebugHooks.m_pSendConsoleMessage = &CaptureLog;
        // The base SetUp reads this flag, so it has to be cleared first.
        m_CreateGameGroups = false;
        SoundSystemTest::SetUp();
    }
    void TearDown() override
    {
        g_DebugHooks.m_pSendConsoleMessage = nullptr;
        SoundSystemTest::TearDown();
    }
};

TEST_F(SoundSystemStartTest, InitStartsTheKitAsATickableResourceTheResourcePassesSkip)
{
    // Compared for equality, so any further state bit fails the test as well.
    EXPECT_EQ(ObjectState::State_CanTick | ObjectState::State_CanPauseTick, Sound()->GetState().GetBits());
    EXPECT_STREQ("SoundSystem", Sound()->GetName());
    EXPECT_TRUE(m_pResources->DoesHandleExist(Sound()->GetResourceID()));
    EXPECT_STREQ("SoundSystem", Sound()->GetResourceType()->ToString());
    EXPECT_STREQ("SystemResource", Sound()->GetResourceType()->GetBaseType()->ToString());

    // Starts at a mode other than the expected one: the result of the call is not checked, and a
    // call that wrote nothing must not pass.
    FMOD_SPEAKERMODE mode = FMOD_SPEAKERMODE_RAW;
    System()->getSpeakerMode(&mode);
    EXPECT_EQ(FMOD_SPEAKERMODE_PROLOGIC, mode);
    FMOD::ChannelGroup* pMaster = nullptr;
    System()->getMasterChannelGroup(&pMaster);
    // The "MASTER" record wraps FMOD's own master group and not a group made beside it.
    EXPECT_EQ(pMaster, Sound()->GetChannelGroup("MASTER")->pChannelGroup);
    ASSERT_NE(nullptr, Sound()->GetChannelGroup("Controller"));
    // 64 is the pool size the fixture passes to Init, so at the start no wrapper is in use.
    EXPECT_EQ(64, Sound()->GetNumFreeDesignerEvents());
    // The whole line has to match, its newline included.
    EXPECT_NE(std::find(g_Log.begin(), g_Log.end(), "FMOD Version 4.26.00\n"), g_Log.end());
    EXPECT_NE(std::find(g_Log.begin(), g_Log.end(), "FMOD Event Version 4.26.00\n"), g_Log.end());
}

TEST_F(SoundSystemStartTest, KitMemoryLivesInTheFMODHeapAndGoesWithUninit)
{
    Heap* pHeap = MemoryManager::Instance().GetHeap("FMOD");
    ASSERT_NE(nullptr, pHeap);
    // The fixture has already started the system; it is stopped here so that `base` holds only
    // what is in the heap without it.
    Sound()->Uninit();
    const unsigned long base = pHeap->GetSizeUsed();

    // Switched on before Init, so that the allocations made during the start are there for the
    // counters to count.
    ProfilerProbes::Instance().SetEnabled(true);
    Sound()->Init(128, 6, 64, true);
    int current = 0, peak = 0;
    FMOD::Memory_GetStats(&current, &peak);
    ASSERT_GT(current, 0);
    // The heap must have grown by at least what FMOD says it holds. It may grow by more, as the
    // heap can have costs of its own.
    EXPECT_GE(pHeap->GetSizeUsed() - base, static_cast<unsigned long>(current));
    int mallocs = 0;
    ProfilerCounter::GetCounter("FMOD\\MallocCount")->GetValue(&mallocs);
    EXPECT_GT(mallocs, 0);
    EXPECT_TRUE(ProfilerCounter::GetCounter("FMOD\\FreeCount")->GetFrameReset());

    Sound()->Uninit();
    // Exact equality: a single block left behind by the stop would show here.
    EXPECT_EQ(base, pHeap->GetSizeUsed());
    EXPECT_EQ(nullptr, Sound()->GetSystem());
    // A restart starts afresh: the whole pool is free again, once.
    Sound()->Init(128, 6, 64, true);
    EXPECT_EQ(64, Sound()->GetNumFreeDesignerEvents());
    // The probes are one object shared by all tests, so the setting is put back.
    ProfilerProbes::Instance().SetEnabled(false);
}

// Release has to be harmless on a wrapper that is already free. If one entered the free pool
// twice, the count would pass 64 and two users could be given the same wrapper.
TEST_F(SoundSystemStartTest, AWrapperReleasedTwiceIsFreeOnce)
{
    DesignerEvent* pWrapper = Sound()->TestGetPoolWrapper(5);
    pWrapper->Release();
    pWrapper->Release();
    EXPECT_EQ(64, Sound()->GetNumFreeDesignerEvents());
    Sound()->Uninit();
    Sound()->Init(128, 6, 64, true);
    // A user that held the wrapper over the restart gives it back late.
    pWrapper->Release();
    // The restart has already made the whole pool free, so this late release must not add to it.
    EXPECT_EQ(64, Sound()->GetNumFreeDesignerEvents());
}

TEST_F(SoundSystemStartTest, GroupsAreNamedWithoutRegardToCase)
{
    ASSERT_TRUE(Sound()->CreateChannelGroup("music"));
    // Counted in FMOD itself, so a refused creation that still left a group behind in the kit
    // would be noticed.
    const int groups = FMOD_Test_GetGroupCount(System());
    for (const char* pName : {"music", "MUSIC", "Music"})
    {
        SCOPED_TRACE(pName);
        EXPECT_FALSE(Sound()->CreateChannelGroup(pName));
        // The message carries the name as this caller spelled it, not as the group was first
        // created.
        ExpectAssert(
            (std::string("SoundSystem::CreateChannelGroup channel named ") + pName + " already created!").c_str());
        EXPECT_EQ(groups, FMOD_Test_GetGroupCount(System()));
    }
    EXPECT_EQ(Sound()->GetChannelGroup("music"), Sound()->GetChannelGroup("MuSiC"));

    FMOD::ChannelGroup* pMaster = nullptr;
    System()->getMasterChannelGroup(&pMaster);
    EXPECT_EQ(pMaster, Sound()->GetChannelGroup("master")->pChannelGroup);
    // The return value is left alone here; the refusal is checked by its assert.
    Sound()->CreateChannelGroup("Master");
    ExpectAssert("SoundSystem::CreateChannelGroup can't create another MASTER channel group");

    EXPECT_EQ(nullptr, Sound()->GetChannelGroup("voices"));
    ExpectAssert("SoundSystem::GetChannelGroup channel group voices does not exist!");
    FMOD::Channel* pChannel = PlayConstant(true);
    // With no such group the lookup asserts and the channel stays where FMOD puts every new
    // channel, in the master group.
    Sound()->AddToChannelGroup("voices", pChannel);
    ExpectAssert("SoundSystem::GetChannelGroup channel group voices does not exist!");
    FMOD::ChannelGroup* pGroup = nullptr;
    pChannel->getChannelGroup(&pGroup);
    EXPECT_EQ(pMaster, pGroup);
}

TEST_F(SoundSystemStartTest, GroupFadesFollowTheirRecordsWhenTheListGrows)
{
    // The list starts with room for 8: the ninth group moves every record.
    for (const char* pName : {"a", "b", "c", "d", "e", "f", "g"})
        ASSERT_TRUE(Sound()->CreateChannelGroup(pName));
    // The fixture loads the categories only together with the game's groups, so this test loads
    // them itself.
    LoadSoundCategories(Sound()->GetEventSystem());
    // The fade is under way when "h" is added. It has to find the record of "c" at its new place;
    // a pointer kept from before the move would write to the old storage.
    Sound()->FadeChannelGroupVolume("c", 0.5f, 1.0f);
    ASSERT_TRUE(Sound()->CreateChannelGroup("h"));
    // One frame covers the whole fade: the set volume 1.0 times 0.5 gives 0.5.
    Frame(1.0f);
    EXPECT_EQ(0.5f, Sound()->GetChannelGroup("c")->currentVolume);
    EXPECT_EQ(0.5f, GroupVolume("c"));
}

TEST_F(SoundSystemTest, AGroupVolumeSetsItsCategoryAndTheCheckerNamesAMissingOne)
{
    // One call sets both the mixer group and the designer category of the same name.
    Sound()->SetChannelGroupVolume("sfx", 0.25f);
    EXPECT_EQ(0.25f, GroupVolume("sfx"));
    float volume = 0.0f;
    Category("sfx")->getVolume(&volume);
    EXPECT_EQ(0.25f, volume);

    // This group has no category. Its own volume is still set, and the failed category lookup is
    // reported with the group's name as context.
    ASSERT_TRUE(Sound()->CreateChannelGroup("voices"));
    Sound()->SetChannelGroupVolume("voices", 0.5f);
    EXPECT_EQ(0.5f, GroupVolume("voices"));
    ExpectAssert(CheckerText(FMOD_ERR_EVENT_NOTFOUND, "voices").c_str());
}

TEST_F(SoundSystemTest, TheCheckerIsOneSiteThatSkipSilences)
{
    // Skip silences the checker for the rest of the process, so the checks run in a process of their own.
    if (!InFreshProcess())
    {
        // The test runs itself again by its full name. In the new process InFreshProcess is true,
        // so the body below is executed there and this process only reports the outcome.
        EXPECT_TRUE(PassesInAFreshProcess("SoundSystemTest.TheCheckerIsOneSiteThatSkipSilences"));
        return;
    }
    FMOD_ERRCHECK(FMOD_OK, "quiet");
    EXPECT_TRUE(m_Asserts.GetRecords().empty());
    // Set before the failing check, since the answer is asked for while the assert is being
    // raised.
    m_Asserts.SetAnswer(AssertAction_Skip);
    FMOD_ERRCHECK(FMOD_ERR_INVALID_PARAM, "first");
    ASSERT_EQ(1u, m_Asserts.GetRecords().size());
    EXPECT_EQ("false", m_Asserts.GetRecords()[0].m_Condition);
    EXPECT_EQ(CheckerText(FMOD_ERR_INVALID_PARAM, "first") + "\n", m_Asserts.GetRecords()[0].m_Message);
    m_Asserts.Clear();
    // Every later kit failure, from any caller, goes unreported.
    FMOD_ERRCHECK(FMOD_ERR_MEMORY, "second");
    // A group without a category makes the checker assert in the test above; here the same failure
    // has to stay silent.
    Sound()->CreateChannelGroup("voices");
    Sound()->SetChannelGroupVolume("voices", 0.5f);
    EXPECT_TRUE(m_Asserts.GetRecords().empty());
}

TEST_F(SoundSystemTest, AGroupFadeIsRelativeToItsSetVolumeAndExactOnTheEngineClock)
{
    Sound()->SetChannelGroupVolume("music", 0.8f);
    // The target is a factor of the set volume: 0.5 * 0.8 = 0.4, reached after 2 seconds.
    Sound()->FadeChannelGroupVolume("music", 0.5f, 2.0f);
    Frame(1.0f);
    // About 0.6, written as start + t * (end - start) so that it rounds as the fade does and can
    // be compared exactly.
    const float halfway = 0.8f + 0.5f * (0.4f - 0.8f);
    EXPECT_EQ(halfway, Sound()->GetChannelGroup("music")->currentVolume);
    EXPECT_EQ(halfway, GroupVolume("music"));
    float category = 0.0f;
    Category("music")->getVolume(&category);
    EXPECT_EQ(halfway, category);
    Frame(1.0f);
    EXPECT_EQ(0.4f, Sound()->GetChannelGroup("music")->currentVolume);
    EXPECT_EQ(0.4f, GroupVolume("music"));
    // A fade moves only currentVolume. The set volume stays at 0.8 and is what later fades are
    // measured against.
    EXPECT_EQ(0.8f, Sound()->GetChannelGroup("music")->volume);
    EXPECT_EQ(0, Sound()->GetNumAudioMods());
}

TEST_F(SoundSystemTest, ASecondFadeStartsFromThePresentVolumeAndReplacesTheFirst)
{
    Sound()->SetChannelGroupVolume("music", 0.8f);
    Sound()->FadeChannelGroupVolume("music", 0.5f, 2.0f);
    Frame(1.0f);
    const float halfway = Sound()->GetChannelGroup("music")->currentVolume;
    // Factor 1.0 leads back to the set volume 0.8, from the present 0.6 or so and over 2 seconds
    // of its own. The count of 1 shows that the first fade is gone and does not pull against this
    // one.
    Sound()->FadeChannelGroupVolume("music", 1.0f, 2.0f);
    EXPECT_EQ(1, Sound()->GetNumAudioMods());
    Frame(1.0f);
    // Half of the second fade, about 0.7.
    EXPECT_EQ(halfway + 0.5f * (0.8f - halfway), GroupVolume("music"));
    Frame(1.0f);
    EXPECT_EQ(0.8f, GroupVolume("music"));
    EXPECT_EQ(0, Sound()->GetNumAudioMods());
}

TEST_F(SoundSystemTest, ChannelFadesStopAtTheirEndAndAreDroppedWhenTheChannelHasEnded)
{
    FMOD::Channel* pFaded = PlayConstant();
    FMOD::Channel* pStopped = PlayConstant();
    FMOD::Channel* pEnded = PlayConstant();
    Sound()->FadeSound(pFaded, 0.5f, 1.0f);
    Sound()->StopSound(pStopped, 1.0f);
    Sound()->FadeSound(pEnded, 0.0f, 1.0f);
    // Ended behind the system's back, so its fade is left with a channel that no longer plays.
    pEnded->stop();
    Frame(0.5f);
    // Halfway, the fade to 0.5 stands at 1 + 0.5 * (0.5 - 1) = 0.75 and the stop, a fade to 0, at
    // 0.5.
    EXPECT_EQ(0.75f, ChannelVolume(pFaded));
    EXPECT_EQ(0.5f, ChannelVolume(pStopped));
    // Two of the three remain: the tick has dropped the fade of the ended channel.
    EXPECT_EQ(2, Sound()->GetNumAudioMods());
    Frame(0.5f);
    EXPECT_EQ(0.5f, ChannelVolume(pFaded));
    // At the same moment a plain fade leaves its channel playing and a fading stop ends it.
    EXPECT_TRUE(IsPlaying(pFaded));
    EXPECT_FALSE(IsPlaying(pStopped));
    EXPECT_EQ(0, Sound()->GetNumAudioMods());
    // Stopping at once needs no fade and no tick.
    Sound()->StopSound(pFaded, 0.0f);
    EXPECT_FALSE(IsPlaying(pFaded));
    // A null channel has to be accepted; the check is that the call returns.
    Sound()->StopSound(nullptr, 0.0f);
}

TEST_F(SoundSystemTest, AWrapperFadeMovesItsVolume)
{
    DesignerEvent* pWrapper = Sound()->TestGetPoolWrapper(0);
    Sound()->CreateAudModFadeDesignerEvent(pWrapper, 1.0f, 1.0f, 0.5f, false);
    Frame(0.5f);
    // Half of the one-second fade: 1 + 0.5 * (0.5 - 1) = 0.75.
    EXPECT_EQ(0.75f, pWrapper->GetVolume());
    Frame(0.5f);
    EXPECT_EQ(0.5f, pWrapper->GetVolume());
    EXPECT_EQ(0, Sound()->GetNumAudioMods());
}

TEST_F(SoundSystemTest, PausingAllSoundsPausesTheGroupsAndCategoriesAndStopsTheRemoteSpeakers)
{
    FMOD::Channel* pSpeaker = PlayConstant();
    Sound()->AddToChannelGroup("Controller", pSpeaker);
    // Clears the command counters, so the numbers below come from this pause alone.
    FMODWiiControllerTestReset();
    Sound()->PauseAllSounds(true, 0.0f, false);
    EXPECT_TRUE(Sound()->GetPauseSoundState());
    // Sounds in the "Controller" group are stopped for good, not paused, which is why the group
    // itself is found unpaused further down.
    EXPECT_FALSE(IsPlaying(pSpeaker));
    // Four commands, the last on channel 3, fit one for each of the Wii's four remotes, numbered
    // from 0.
    EXPECT_EQ(4u, FMODWiiControllerTestGetCount());
    EXPECT_EQ(3, FMODWiiControllerTestGetLastChannel());
    EXPECT_EQ(1, FMODWiiControllerTestGetLastCommand());
    for (const char* pName : {"MASTER", "sfx", "music", "ui"})
    {
        SCOPED_TRACE(pName);
        EXPECT_TRUE(IsPaused(Sound()->GetChannelGroup(pName)->pChannelGroup));
    }
    for (const char* pName : {"sfx", "music", "ui"})
    {
        SCOPED_TRACE(pName);
        EXPECT_TRUE(IsPaused(Category(pName)));
    }
    EXPECT_FALSE(IsPaused(Sound()->GetChannelGroup("Controller")->pChannelGroup));

    Sound()->PauseAllSounds(false, 0.0f, false);
    EXPECT_FALSE(Sound()->GetPauseSoundState());
    // Still four: resuming sends nothing to the remotes.
    EXPECT_EQ(4u, FMODWiiControllerTestGetCount());
    for (const char* pName : {"MASTER", "sfx", "music", "ui"})
        EXPECT_FALSE(IsPaused(Sound()->GetChannelGroup(pName)->pChannelGroup));
    for (const char* pName : {"sfx", "music", "ui"})
        EXPECT_FALSE(IsPaused(Category(pName)));
}

TEST_F(SoundSystemTest, APauseWithAFadeFadesTheMasterAndPausesItAtTheEnd)
{
    FMOD::ChannelGroup* pMaster = Sound()->GetChannelGroup("MASTER")->pChannelGroup;
    Sound()->PauseAllSounds(true, 1.0f, false);
    // With a fade the pause waits for the silence; pausing at once would cut the sound off.
    EXPECT_FALSE(IsPaused(pMaster));
    Frame(0.5f);
    float volume = -1.0f;
    pMaster->getVolume(&volume);
    EXPECT_EQ(0.5f, volume);
    EXPECT_FALSE(IsPaused(pMaster));
    Frame(0.5f);
    pMaster->getVolume(&volume);
    EXPECT_EQ(0.0f, volume);
    EXPECT_TRUE(IsPaused(pMaster));
    // A fading pause acts on the master alone, unlike the immediate one, which pauses each game
    // group too.
    EXPECT_FALSE(IsPaused(Sound()->GetChannelGroup("sfx")->pChannelGroup));
    // The set volume is untouched, so resuming fades back to it and unpauses at the end.
    Sound()->PauseAllSounds(false, 1.0f, false);
    Frame(1.0f);
    pMaster->getVolume(&volume);
    EXPECT_EQ(1.0f, volume);
    EXPECT_FALSE(IsPaused(pMaster));
}

TEST_F(SoundSystemTest, TheDiscErrorScreenPausesThroughItsHookWhileTheSystemRuns)
{
    ASSERT_NE(nullptr, g_DVDErrorHooks.m_pPauseAllSounds);
    g_DVDErrorHooks.m_pPauseAllSounds(true);
    EXPECT_TRUE(Sound()->GetPauseSoundState());
    // No frame has run in between: the hook pauses at once, without a fade.
    EXPECT_TRUE(IsPaused(Sound()->GetChannelGroup("MASTER")->pChannelGroup));
    g_DVDErrorHooks.m_pPauseAllSounds(false);
    EXPECT_FALSE(IsPaused(Sound()->GetChannelGroup("MASTER")->pChannelGroup));
    Sound()->Uninit();
    // The hook must go with the system, or the error screen would call into one that has stopped.
    EXPECT_EQ(nullptr, g_DVDErrorHooks.m_pPauseAllSounds);
    // Started again because TearDown stops it once more.
    Sound()->Init(128, 6, 64, false);
}

TEST_F(SoundSystemTest, EveryTickMixesExactlyItsSecondsAlsoWhenPaused)
{
    // Calls Tick directly and leaves the engine clock alone: the amount mixed depends on the
    // seconds passed in.
    Sound()->Tick(0.5f);
    // 0.5 s at 48000 frames a second. The paused tick adds 0.25 * 48000 = 12000 to the running
    // total, making 36000.
    EXPECT_EQ(24000u, FMOD_Test_GetMixedFrames(System()));
    Sound()->PauseTick(0.25f);
    EXPECT_EQ(36000u, FMOD_Test_GetMixedFrames(System()));
}

/// An entity placed by a world matrix, made in code and added to the resource system.
ReverbEntity* MakePlacedEntity(const char* pName, const Matrix& world)
{
    // The caller owns the entity and gives it to DestroyEntity.
    ReverbEntity* pEntity = new ReverbEntity;
    pEntity->Init(pName, false);
    pEntity->ResetWorldMatrix(world);
    ResourceSystem::Instance()->AddResource(pEntity);
    return pEntity;
}

// Undoes MakePlacedEntity in reverse: out of the resource system first, so it can no longer be
// found there while it is taken down.
void DestroyEntity(Entity* pEntity)
{
    ResourceSystem::Instance()->RemoveResource(pEntity);
    pEntity->Uninit();
    delete pEntity;
}

TEST_F(SoundSystemTest, TheListenerFollowsItsEntitiesAndSurvivesTheirUnloading)
{
    const Vector look(1.0f, 0.0f, 0.0f);
    const Vector up(0.0f, 1.0f, 0.0f);
    ReverbEntity* pEar = MakePlacedEntity("Ear", Matrix(Vector(0.0f, 0.0f, 0.0f), up, look, Vector(1.0f, 2.0f, 3.0f)));
    // Placed away from the Ear, so a listener that took its position from the orientation entity
    // would read 9 and fail.
    ReverbEntity* pEye = MakePlacedEntity("Eye", Matrix(Vector(0.0f, 0.0f, 0.0f), up, look, Vector(9.0f, 9.0f, 9.0f)));
    ResourceHandle* pEarHandle = pEar->GetHandle();
    ResourceHandle* pEyeHandle = pEye->GetHandle();
    Sound()->RegisterListenerPosition(pEarHandle);
    Sound()->RegisterListenerOrientation(pEyeHandle);
    // Counted while the test still holds its own reference from GetHandle.
    const unsigned int earRefs = pEarHandle->GetRefCount();
    pEarHandle->Release();
    pEyeHandle->Release();

    Frame(1.0f / 64.0f);
    FMOD_VECTOR position, forward, upward;
    System()->get3DListenerAttributes(0, &position, nullptr, &forward, &upward);
    EXPECT_EQ(1.0f, position.x);
    EXPECT_EQ(3.0f, position.z);
    EXPECT_EQ(1.0f, forward.x);
    EXPECT_EQ(1.0f, upward.y);
    EXPECT_EQ(2.0f, Sound()->GetListenerPosition().GetY());

    // The registration keeps the handle: unloading the entity leaves the listener where it was.
    DestroyEntity(pEar);
    // Two fewer: the test's reference, released above, and the one that went with the entity. The
    // registration's reference remains, which is what keeps this pointer valid.
    EXPECT_EQ(earRefs - 2, pEarHandle->GetRefCount());
    // The tick finds the handle without a resource, asserts and keeps the last position.
    Frame(1.0f / 64.0f);
    ExpectAssert("is not loaded");
    System()->get3DListenerAttributes(0, &position, nullptr, nullptr, nullptr);
    EXPECT_EQ(1.0f, position.x);

    // A resource that is not an entity is refused the same way.
    ResourceHandle* pSelf = Sound()->GetHandle();
    // The sound system is itself a resource with a handle, but no entity, so the cast fails at the
    // next tick.
    Sound()->RegisterListenerPosition(pSelf);
    pSelf->Release();
    Frame(1.0f / 64.0f);
    ExpectAssert("Resource cast does not match");
    EXPECT_EQ(2.0f, Sound()->GetListenerPosition().GetY());

    // Null ends both registrations, so nothing refers to the Eye when it is destroyed.
    Sound()->RegisterListenerPosition(nullptr);
    Sound()->RegisterListenerOrientation(nullptr);
    DestroyEntity(pEye);
}
} // namespace
