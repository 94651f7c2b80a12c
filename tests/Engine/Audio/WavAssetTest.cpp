// Wave assets loaded from a package database made by MkData, and their playback: memory sounds,
// streams and primed streams, on the kit's memory sink and the engine's manual clock.
#include "Tools/Engine/Audio/WavAsset.h"
#include "Platform/Console/DVD.h"
#include "Tools/Engine/Core/Database.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Foundation/DebugHooks.h"
#include "tests/Engine/Audio/SoundSystemTestSupport.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Emptied in SetUp, so Logged finds only lines sent since the present test began.
std::vector<std::string> g_Log;
// Read through CurrentLanguage. A test sets it before Load, because the choice of variant is made
// while a package loads. In the cases below 1 gives the "FR_" variant, 2 the "DE_" one, and 0 and
// 5 the "EN_" one.
int g_Language = 0;

void CaptureLog(const char* pText)
{
    g_Log.push_back(pText);
}

// Given to WavAsset as a function, so a test can change the language after SetUp.
int CurrentLanguage()
{
    return g_Language;
}

// Looks for a complete line: the newline at its end belongs to the text searched for.
bool Logged(const std::string& line)
{
    return std::find(g_Log.begin(), g_Log.end(), line) != g_Log.end();
}

// Gives each test the "Waves" database, opened but with no package loaded. Tests load packages by
// name, look assets up by id and look into the kit's voices and memory to see what the playback
// calls really did.
class WavAssetTest : public SoundSystemTest
{
protected:
    void SetUp() override
    {
        g_Log.clear();
        g_DebugHooks.m_pSendConsoleMessage = &CaptureLog;
        SoundSystemTest::SetUp();
        // The base type is registered ahead of the wave type built on it.
        Asset::Register();
        WavAsset::Register();
        WavAsset::SetLanguageSource(&CurrentLanguage);
        g_Language = 0;
        DVDTestReset();
        // Has to be in place before the database is loaded, since that reads from this disc root.
        DVDTestSetRoot(VQ_AUDIO_DISC);
        m_pDatabase.reset(new Database);
        m_pDatabase->Load("Database\\Waves", "Level");
    }

    void TearDown() override
    {
        // The packages go while the sound system still runs, because freeing their sounds needs a
        // live FMOD system. The base TearDown stops it last.
        m_pDatabase->Unload();
        m_pDatabase.reset();
        // Every package is gone: so is every shared sound.
        EXPECT_EQ(0, g_WavDataLoader.GetSize());
        DVDTestReset();
        g_DebugHooks.m_pSendConsoleMessage = nullptr;
        SoundSystemTest::TearDown();
    }

    // The last argument makes the call complete the load before it returns, so a test can use the
    // assets on its next line. The loader thread test passes false instead and finishes with
    // ProcessAll.
    void Load(const char* pPackage) { m_pDatabase->LoadPackage(pPackage, "Level", true); }
    void Unload(const char* pPackage) { m_pDatabase->UnloadPackage(pPackage, true); }

    // Returns a plain pointer that the caller does not release, unlike the handle from
    // Sound()->GetHandle().
    static ResourceHandle* Handle(const char* pId)
    {
        ResourceHandleScope scope{ResourceID(pId)};
        return scope.GetHandle();
    }
    // Null when the id has no loaded resource or one of another type.
    static WavAsset* Wav(const char* pId) { return dynamic_cast<WavAsset*>(Handle(pId)->m_pResource); }
    // Null for two reasons the caller cannot tell apart: there is no such asset, or there is one
    // without sound data, as with a variant of another language.
    static WavAssetData* Data(const char* pId)
    {
        WavAsset* pAsset = Wav(pId);
        return pAsset ? pAsset->GetWavData() : nullptr;
    }
    // Finds where an asset lies in the database file. Tests use its start and size to check a
    // stream's region and to read the raw bytes.
    const Database::ResourceDesc* Desc(const char* pId) const
    {
        const Database::Contents& contents = m_pDatabase->GetContents();
        for (int i = 0; i < contents.numResources; ++i)
            if (contents.pResourceDescs[i].resourceID == ResourceID(pId))
                return &contents.pResourceDescs[i];
        return nullptr;
    }
    // Returns a copy of the voice's state at this moment, so it must be fetched again after each
    // change.
    static FMOD_TestVoice Voice(FMOD::Channel* pChannel)
    {
        int index = -1;
        EXPECT_EQ(FMOD_OK, pChannel->getIndex(&index));
        FMOD_TestVoice voice = {};
        EXPECT_EQ(FMOD_OK, FMOD_Test_GetVoice(System(), index, &voice));
        return voice;
    }
    // Goes through all the kit's voices and not just channels a test holds, so a sound started
    // without handing out its channel is counted too.
    static int ActiveVoices()
    {
        int count = 0;
        for (int i = 0; i < FMOD_Test_GetVoiceCount(System()); ++i)
        {
            FMOD_TestVoice voice = {};
            FMOD_Test_GetVoice(System(), i, &voice);
            count += voice.active ? 1 : 0;
        }
        return count;
    }
    // Bytes FMOD holds now. Only differences between two readings mean anything to the tests.
    static long long KitBytes()
    {
        FMOD_TestMemoryStats stats = {};
        FMOD_Test_GetMemoryStats(&stats);
        return stats.liveBytes;
    }

    std::unique_ptr<Database> m_pDatabase;
};

TEST_F(WavAssetTest, AnAssetInTwoPackagesLoadsOnceAndIsFreedWithTheSecondUnload)
{
    const long long before = KitBytes();
    Load("SharedA");
    WavAssetData* pData = Data("Shared.wav");
    ASSERT_NE(nullptr, pData);
    EXPECT_FALSE(pData->IsStreaming());
    const long long oneSound = KitBytes() - before;
    Load("SharedB");
    // One reference for each package's asset. The differently cased name finds the same entry.
    EXPECT_EQ(2, g_WavDataLoader.GetRefCount("SHARED.WAV"));
    // Not a byte more than after the first load, so no second copy of the sound was made.
    EXPECT_EQ(oneSound, KitBytes() - before);
    // The second package's asset is chained behind the first and plays the same sound.
    Asset* pSecond = Wav("Shared.wav")->GetNextAsset();
    ASSERT_NE(nullptr, pSecond);
    EXPECT_EQ(pData, static_cast<WavAsset*>(pSecond)->GetWavData());

    Unload("SharedA");
    EXPECT_EQ(1, g_WavDataLoader.GetRefCount("Shared.wav"));
    // The first package's asset is gone, yet the name still leads to the same data: the asset
    // chained behind it has taken its place.
    EXPECT_EQ(pData, Data("Shared.wav"));
    Unload("SharedB");
    EXPECT_EQ(0, g_WavDataLoader.GetSize());
    // Give or take the kit's own bookkeeping.
    EXPECT_LT(KitBytes() - before, oneSound / 2);
}

TEST_F(WavAssetTest, OnlyTheLanguageVariantLoadsAndEnglishBindsToIt)
{
    struct Case
    {
        int language;
        bool de, fr, en;
        // The data "EN_Voice.wav" plays after bind: its own, the "DE_" variant's or none.
        const char* pEnglishPlays;
    } cases[] = {
        {0, false, false, true, "EN_Voice.wav"},
        {2, true, false, false, "DE_Voice.wav"},
        {1, false, true, false, "FR_Voice.wav"},
        {5, false, false, true, "EN_Voice.wav"},
    };
    // All cases run against one database, so each must unload completely before the next language
    // is tried.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.language);
        g_Language = c.language;
        Load("Voices");
        EXPECT_EQ(c.de, g_WavDataLoader.Find("DE_Voice.wav") != nullptr);
        EXPECT_EQ(c.fr, g_WavDataLoader.Find("FR_Voice.wav") != nullptr);
        EXPECT_EQ(c.en, g_WavDataLoader.Find("EN_Voice.wav") != nullptr);
        // Compares pointers: in language 2 the "EN_" asset has no data of its own and uses that of
        // "DE_Voice.wav".
        EXPECT_EQ(g_WavDataLoader.Find(c.pEnglishPlays), Data("EN_Voice.wav"));
        // An "EN_" asset without a loaded variant keeps what it has: its own data or none.
        EXPECT_EQ(c.en, Data("EN_Alone.wav") != nullptr);
        if (c.language == 2) {
            // One reference is the "DE_" asset's own, the other the borrowing "EN_" asset's.
            EXPECT_EQ(2, g_WavDataLoader.GetRefCount("DE_Voice.wav"));
        }
        // Every user gone, every variant's data is freed, the borrowed one too.
        Unload("Voices");
        EXPECT_EQ(0, g_WavDataLoader.GetSize());
    }
}

TEST_F(WavAssetTest, TheHeaderSetsLoopingRollOffGroupAndTheStreamRegion)
{
    Load("Sounds");
    struct Case
    {
        const char* pId;
        FMOD_MODE loop;
        unsigned int rollOff;
        bool is3D;
    } cases[] = {
        {"Chime.wav", FMOD_LOOP_NORMAL, FMOD_3D_LOGROLLOFF, false},
        {"Chime3D.wav", FMOD_LOOP_BIDI, FMOD_3D_LINEARROLLOFF, true},
        {"Once.wav", FMOD_LOOP_OFF, FMOD_3D_LOGROLLOFF, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pId);
        WavAssetData* pData = Data(c.pId);
        ASSERT_NE(nullptr, pData);
        // The style is kept as read even for a flat sound. "Chime.wav" has the logarithmic style
        // here, while its mode, checked below, carries no roll-off bit because it is not 3-D.
        EXPECT_EQ(c.rollOff, pData->m_AttenuationStyle);
        EXPECT_EQ(c.is3D, pData->m_Is3D);
        EXPECT_STREQ("sfx", pData->m_GroupName);
        FMOD_MODE mode = 0;
        ASSERT_EQ(FMOD_OK, pData->m_pFModSubSound->getMode(&mode));
        // The mode holds other flags as well, so just the loop bits are compared.
        EXPECT_EQ(c.loop, mode & (FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI));
        EXPECT_EQ(c.is3D ? c.rollOff : 0u, mode & (FMOD_3D_LOGROLLOFF | FMOD_3D_LINEARROLLOFF));
    }
    // Hardware was asked for and given.
    EXPECT_TRUE(Data("Chime3D.wav")->m_IsHardware);
    EXPECT_FALSE(Data("Chime.wav")->m_IsHardware);

    WavAssetData* pStream = Data("Stream.wav");
    ASSERT_NE(nullptr, pStream);
    EXPECT_TRUE(pStream->IsStreaming());
    // The database was loaded as "Database\\Waves"; the stream is opened by the full file name,
    // with forward slashes and the platform's ending.
    EXPECT_STREQ("Database/Waves.wii.database", pStream->m_pStreamFilename);
    const Database::ResourceDesc* pDesc = Desc("Stream.wav");
    ASSERT_NE(nullptr, pDesc);
    // The sound starts 56 bytes into the asset. For an asset at 1000 with 5000 bytes the stream
    // region would start at 1056 and be 4944 long.
    EXPECT_EQ(pDesc->start + 56, pStream->m_streamFileOffset);
    EXPECT_EQ(pDesc->size - 56, pStream->m_streamFileSize);
    EXPECT_TRUE(pStream->m_IsHardware);
    EXPECT_FALSE(pStream->m_SyncPrime);
    EXPECT_TRUE(Data("Primed.wav")->m_SyncPrime);
}

TEST_F(WavAssetTest, AHardwareSoundTheKitRefusesIsMadeInSoftware)
{
    // Armed before Load, since the sounds are created while the package loads. Just one creation
    // fails, so the second try, in software, goes through.
    FMOD_Test_FailHardwareCreates(1);
    Load("Sounds");
    ASSERT_NE(nullptr, Data("Chime3D.wav"));
    EXPECT_FALSE(Data("Chime3D.wav")->m_IsHardware);
    EXPECT_TRUE(Logged("Unable to load Chime3D.wav as a hardware sound, trying as a software sound\n"));
}

TEST_F(WavAssetTest, AnAssetTheToolsSendAgainRefillsTheSharedDataInPlace)
{
    Load("Sounds");
    // Kept to show that the data is refilled and not replaced: whoever holds this pointer sees the
    // new sound.
    WavAssetData* pData = Data("Chime.wav");
    ASSERT_NE(nullptr, pData);
    EXPECT_FALSE(pData->m_Is3D);
    // The tools send "Chime.wav" again with the bytes of "Once.wav" (a 3-D sound that plays once).
    const Database::ResourceDesc* pDesc = Desc("Once.wav");
    ASSERT_NE(nullptr, pDesc);
    // Opened as binary, because any newline translation would shift the offsets.
    std::ifstream file(std::string(VQ_AUDIO_DISC) + "/Database/Waves.wii.database", std::ios::binary);
    std::vector<char> bytes(pDesc->size);
    file.seekg(pDesc->start);
    ASSERT_TRUE(file.read(bytes.data(), static_cast<std::streamsize>(bytes.size())));
    MemoryInputStream stream;
    stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
    ObjectSerializer serializer;
    serializer.Wrap(&stream);
    WavAsset pushed;
    // The base's Init gives the id and name by which the shared data is found; the wave asset's
    // own Init, further down, reads the contents.
    pushed.Resource::Init(ResourceID("Chime.wav"), "Chime.wav", false);
    // Marks the asset as sent by the tools and not loaded from a package, so the contents are read
    // into data that already exists.
    pushed.SetPackageID(Asset::PackageID_Pushed, nullptr);
    pushed.Init(&serializer);
    EXPECT_EQ(pData, pushed.GetWavData());
    EXPECT_EQ(pData, Data("Chime.wav"));
    EXPECT_TRUE(pData->m_Is3D);
    FMOD_MODE mode = 0;
    ASSERT_EQ(FMOD_OK, pData->m_pFModSubSound->getMode(&mode));
    EXPECT_EQ(FMOD_LOOP_OFF, mode & (FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI));
    // Held by the package's asset and by the pushed one.
    EXPECT_EQ(2, g_WavDataLoader.GetRefCount("Chime.wav"));
    // `pushed` is a local that no package unloads, so it gives its reference back here; otherwise
    // the table would not be empty in TearDown.
    pushed.Uninit();
    EXPECT_EQ(1, g_WavDataLoader.GetRefCount("Chime.wav"));
}

TEST_F(WavAssetTest, DamagedHeadersAssert)
{
    Load("Damaged");
    // A wrong version is reported and the sound loads as read.
    ExpectAssert("Invalid wav asset version 2, was expecting version 3");
    EXPECT_NE(nullptr, Data("BadVersion.wav"));
    // A bank said to run past the asset loads nothing; playing it starts nothing.
    ExpectAssert("Wav asset Overrun.wav: its sound bank of 100000 bytes runs past the asset's");
    EXPECT_EQ(nullptr, Data("Overrun.wav"));
    EXPECT_FALSE(Sound()->PlaySound("Overrun.wav", nullptr, nullptr));
    // An asset that exists but has no data is answered with a log line and not an assert, in the
    // same words as one of another language.
    EXPECT_TRUE(Logged("SoundSystem::PlaySound Overrun.wav has no sound data in this language\n"));
}

TEST_F(WavAssetTest, PlayingWhatIsNotALoadedWaveAssetIsRefused)
{
    FMOD::Channel* pChannel = nullptr;
    // An unknown name raises two asserts: one for the handle that has no resource and one naming
    // the sound asset.
    EXPECT_FALSE(Sound()->PlaySound("Missing.wav", nullptr, &pChannel));
    ExpectAssert("Sound asset (Missing.wav) not available");
    ExpectAssert("is not loaded");
    // The cast picks the overload that takes a handle, as a bare nullptr would fit the one taking
    // a name too.
    EXPECT_FALSE(Sound()->PlaySound(static_cast<ResourceHandle*>(nullptr), nullptr, &pChannel));
    // A loaded resource, but no wave asset: the refusal here is about the type.
    ResourceHandle* pSelf = Sound()->GetHandle();
    EXPECT_FALSE(Sound()->PlaySound(pSelf, nullptr, &pChannel));
    pSelf->Release();
    ExpectAssert("SoundSystem::PlaySound unsupported resource");
    // None of the refusals may have written to the caller's channel.
    EXPECT_EQ(nullptr, pChannel);
    // A language variant that is not loaded has no data to play.
    g_Language = 2;
    Load("Voices");
    // In language 2 the French asset is in the package without data, while "EN_Voice.wav" plays
    // the German data it was bound to.
    EXPECT_FALSE(Sound()->PlaySound("FR_Voice.wav", nullptr, &pChannel));
    EXPECT_TRUE(Logged("SoundSystem::PlaySound FR_Voice.wav has no sound data in this language\n"));
    EXPECT_TRUE(Sound()->PlaySound("EN_Voice.wav", nullptr, &pChannel));
    EXPECT_NE(nullptr, pChannel);
}

TEST_F(WavAssetTest, A2DSoundGetsThePanAndA3DSoundItsDistancesDopplerAndPosition)
{
    Load("Sounds");
    // One set of parameters goes to both sounds. Each has to take the common part and its own part
    // and ignore the rest.
    SoundParams params;
    params.volume = 0.5f;
    params.pan = -0.5f;
    params.priority = 7;
    params.position = Vector(1.0f, 2.0f, 3.0f);
    params.radius = 2.0f;
    params.outerRadius = 50.0f;
    params.dopplerLevel = 0.25f;
    FMOD::Channel* p2D = nullptr;
    FMOD::Channel* p3D = nullptr;
    ASSERT_TRUE(Sound()->PlaySound("Chime.wav", &params, &p2D));
    ASSERT_TRUE(Sound()->PlaySound("Chime3D.wav", &params, &p3D));
    ASSERT_NE(nullptr, p2D);
    ASSERT_NE(nullptr, p3D);

    FMOD_TestVoice flat = Voice(p2D);
    FMOD_TestVoice placed = Voice(p3D);
    for (const FMOD_TestVoice& voice : {flat, placed})
    {
        EXPECT_FALSE(voice.paused);
        EXPECT_EQ(0.5f, voice.volume);
        EXPECT_EQ(7, voice.priority);
        // The kit's count is of repeats, so 0 is a single play, which is what untouched parameters
        // ask for.
        EXPECT_EQ(0, voice.loopCount);
        EXPECT_EQ(Sound()->GetChannelGroup("sfx")->pChannelGroup, voice.group);
    }
    EXPECT_EQ(-0.5f, flat.pan);
    EXPECT_EQ(0.0f, flat.position.x);
    // Checks only that the 3-D settings were not applied, without relying on what the kit's
    // defaults are.
    EXPECT_NE(2.0f, flat.minDistance);
    EXPECT_NE(0.25f, flat.dopplerLevel);
    // The pan of -0.5 is ignored, since a 3-D sound is placed by its position.
    EXPECT_EQ(0.0f, placed.pan);
    EXPECT_EQ(2.0f, placed.minDistance);
    EXPECT_EQ(50.0f, placed.maxDistance);
    EXPECT_EQ(0.25f, placed.dopplerLevel);
    EXPECT_EQ(3.0f, placed.position.z);

    const Vector position(4.0f, 5.0f, 6.0f);
    Sound()->SetSound3DAttributes(p3D, &position, nullptr);
    EXPECT_EQ(6.0f, Voice(p3D).position.z);
    // A null channel is accepted and changes nothing.
    Sound()->SetSound3DAttributes(nullptr, &position, nullptr);
}

TEST_F(WavAssetTest, LoopCountZeroLoopsForEverOnePlaysOnceAndLooping7PlaysOnce)
{
    Load("Sounds");
    SoundParams forever;
    // The engine's counts differ from the kit's: 0 here means for ever and becomes -1 there, while
    // the default parameters become 0, one play without a repeat.
    forever.loopCount = 0;
    SoundParams once;
    FMOD::Channel* pForever = nullptr;
    FMOD::Channel* pOnce = nullptr;
    FMOD::Channel* pDefaults = nullptr;
    FMOD::Channel* pNoLoop = nullptr;
    ASSERT_TRUE(Sound()->PlaySound("Chime.wav", &forever, &pForever));
    ASSERT_TRUE(Sound()->PlaySound("Chime.wav", &once, &pOnce));
    // Without parameters a memory sound keeps the kit's defaults: the sound's own loop.
    ASSERT_TRUE(Sound()->PlaySound("Chime.wav", nullptr, &pDefaults));
    // The sound's header says it does not loop, and that wins over parameters asking for ever.
    ASSERT_TRUE(Sound()->PlaySound("Once.wav", &forever, &pNoLoop));
    EXPECT_EQ(-1, Voice(pForever).loopCount);
    EXPECT_EQ(0, Voice(pOnce).loopCount);
    // The sounds last 1 s and 0.5 s.
    for (int i = 0; i < 3; ++i)
        Frame(1.0f);
    // After 3 seconds both lengths have passed, so whatever still plays must be looping.
    EXPECT_TRUE(SoundSystem::IsSoundPlaying(pForever));
    EXPECT_FALSE(SoundSystem::IsSoundPlaying(pOnce));
    EXPECT_TRUE(SoundSystem::IsSoundPlaying(pDefaults));
    EXPECT_FALSE(SoundSystem::IsSoundPlaying(pNoLoop));
    // A null channel counts as not playing, so callers need not check first.
    EXPECT_FALSE(SoundSystem::IsSoundPlaying(nullptr));
}

TEST_F(WavAssetTest, AStreamStartsInALaterTickAndIsReleasedWhenItStops)
{
    Load("Sounds");
    const ResourceID id("Stream.wav");
    // Keeps the kit from finishing any open, so the waiting state can be observed over a whole
    // tick.
    FMOD_Test_HoldOpens(true);
    SoundParams params;
    params.volume = 0.5f;
    FMOD::Channel* pReceived = nullptr;
    // True means the start was accepted. The channel is written through this address in a later
    // tick, so the variable has to live until then.
    ASSERT_TRUE(Sound()->PlaySound("Stream.wav", &params, &pReceived));
    // The same asset again, with no interest in the channel: each play opens a stream and has a
    // start record of its own.
    ASSERT_TRUE(Sound()->PlaySound("Stream.wav", nullptr, nullptr));
    SoundSystem::StreamingStartRecord pending;
    SoundSystem::PlayingStreamRecord playing;
    Frame(1.0f / 64.0f);
    EXPECT_TRUE(Sound()->GetStreamingSound(id, &pending));
    EXPECT_EQ(2, Sound()->GetNumStreamingStarts());
    EXPECT_EQ(nullptr, pReceived);

    // The kit finishes the open in one update; the next tick starts both.
    FMOD_Test_HoldOpens(false);
    Frame(1.0f / 64.0f);
    Frame(1.0f / 64.0f);
    EXPECT_FALSE(Sound()->GetStreamingSound(id, &pending));
    // Both have moved from the start list to the playing list.
    EXPECT_EQ(2, Sound()->GetNumPlayingStreams());
    ASSERT_NE(nullptr, pReceived);
    EXPECT_TRUE(SoundSystem::IsSoundPlaying(pReceived));
    EXPECT_EQ(0.5f, Voice(pReceived).volume);
    // The group comes from the asset's header and not from the parameters.
    EXPECT_EQ(Sound()->GetChannelGroup("music")->pChannelGroup, Voice(pReceived).group);
    EXPECT_EQ(2, ActiveVoices());

    // Stopped at once, the stream's sound goes at the end of the same tick.
    const long long bytes = KitBytes();
    Sound()->StopSound(pReceived, 0.0f);
    // The stream leaves the playing list at once, but its sound is only marked; the next tick
    // releases it, and the kit's memory shrinks only then.
    EXPECT_EQ(1, Sound()->GetNumMarkedForRelease());
    EXPECT_EQ(1, Sound()->GetNumPlayingStreams());
    Frame(1.0f / 64.0f);
    EXPECT_EQ(0, Sound()->GetNumMarkedForRelease());
    EXPECT_LT(KitBytes(), bytes);

    // The other ends by itself (its default parameters play it once) and is released the same way.
    for (int i = 0; i < 3; ++i)
        Frame(1.0f);
    EXPECT_EQ(0, Sound()->GetNumPlayingStreams());
    EXPECT_EQ(0, ActiveVoices());
}

TEST_F(WavAssetTest, AStreamStoppedBeforeItOpensNeverPlaysAndIsReleasedOnceOpen)
{
    Load("Sounds");
    // The primed stream opens first.
    Frame(1.0f / 64.0f);
    // Measured after the primed stream has opened, so its buffers do not count as left over from
    // the stopped one.
    const long long bytes = KitBytes();
    FMOD_Test_HoldOpens(true);
    FMOD::Channel* pChannel = nullptr;
    ASSERT_TRUE(Sound()->PlaySound("Stream.wav", nullptr, &pChannel));
    // A waiting start is identified by the address of the caller's channel variable. Null or the
    // address of a variable no start was given matches nothing and returns false.
    EXPECT_FALSE(Sound()->StopPendingStream(nullptr));
    FMOD::Channel* pOther = nullptr;
    EXPECT_FALSE(Sound()->StopPendingStream(&pOther));
    EXPECT_TRUE(Sound()->StopPendingStream(&pChannel));
    // The open still runs to its end after the stop; the stream can then be released without
    // having played.
    FMOD_Test_HoldOpens(false);
    Frame(1.0f / 64.0f);
    Frame(1.0f / 64.0f);
    EXPECT_EQ(nullptr, pChannel);
    EXPECT_EQ(0, Sound()->GetNumStreamingStarts());
    EXPECT_EQ(0, Sound()->GetNumPlayingStreams());
    EXPECT_EQ(0, ActiveVoices());
    // An opened stream holds tens of kilobytes: only the kit's bookkeeping may remain.
    EXPECT_LT(KitBytes() - bytes, 16384);
}

TEST_F(WavAssetTest, AStreamThatCannotOpenAssertsAndLeavesTheStartList)
{
    Load("Sounds");
    // Armed after Load: "Primed.wav" opens its stream when it is bound and would otherwise use up
    // the one failure.
    FMOD_Test_FailOpens(1, FMOD_ERR_FILE_BAD);
    FMOD::Channel* pChannel = nullptr;
    // Still true, because the failure is not known until the open has been tried.
    ASSERT_TRUE(Sound()->PlaySound("Stream.wav", nullptr, &pChannel));
    Frame(1.0f / 64.0f);
    Frame(1.0f / 64.0f);
    ExpectAssert("SoundSystem::StreamingSoundsWorkerTick the stream of Stream.wav failed to open");
    EXPECT_EQ(0, Sound()->GetNumStreamingStarts());
    EXPECT_EQ(nullptr, pChannel);
    // One more tick shows that nothing of the failed start is left to be processed.
    Frame(1.0f / 64.0f);
}

TEST_F(WavAssetTest, AThirteenthStreamIsRefusedAndItsStreamReleased)
{
    Load("Sounds");
    // With opens held no start can move on to the playing list, so the start list fills up to its
    // limit.
    FMOD_Test_HoldOpens(true);
    for (int i = 0; i < SoundSystem::MaxStreams; ++i)
        ASSERT_TRUE(Sound()->PlaySound("Stream.wav", nullptr, nullptr));
    // Read with the twelve streams in place, so the difference below is the refused one alone.
    const long long bytes = KitBytes();
    EXPECT_FALSE(Sound()->PlaySound("Stream.wav", nullptr, nullptr));
    ExpectAssert("capacity limit (12)");
    // Nothing is kept of the refused stream but the kit's own bookkeeping.
    EXPECT_LT(KitBytes() - bytes, 1024);
    EXPECT_EQ(SoundSystem::MaxStreams, Sound()->GetNumStreamingStarts());
    // Lifted before TearDown, as twelve starts are still waiting.
    FMOD_Test_HoldOpens(false);
}

TEST_F(WavAssetTest, ASyncPrimedStreamOpensAtBindPlaysAtOnceAndRestartsThroughANewOpen)
{
    Load("Sounds");
    ResourceHandle* pHandle = Handle("Primed.wav");
    // The same record serves the asset through every open and play, so the test follows its status
    // through this one pointer.
    SoundSystem::PrimedStreamRecord* pRecord = Sound()->GetPrimedStreamRecord(pHandle);
    ASSERT_NE(nullptr, pRecord);
    // Loading has already begun the open, before any play and any tick.
    EXPECT_EQ(SoundSystem::PrimedStatusType_Priming, pRecord->primedStatus);
    Frame(1.0f / 64.0f);
    Frame(1.0f / 64.0f);
    EXPECT_EQ(SoundSystem::PrimedStatusType_Primed, pRecord->primedStatus);

    FMOD::Channel* pChannel = nullptr;
    ASSERT_TRUE(Sound()->PlaySound("Primed.wav", nullptr, &pChannel));
    // The stream is open, so the channel is there when the call returns, unlike an ordinary
    // stream's.
    ASSERT_NE(nullptr, pChannel);
    EXPECT_EQ(SoundSystem::PrimedStatusType_Playing, pRecord->primedStatus);
    EXPECT_EQ(Sound()->GetChannelGroup("music")->pChannelGroup, Voice(pChannel).group);
    // Kept because the restart writes a new channel into pChannel.
    FMOD::Channel* pFirst = pChannel;

    // Played again while playing: stopped, opened anew and started once open.
    SoundParams params;
    params.volume = 0.25f;
    ASSERT_TRUE(Sound()->PlaySound("Primed.wav", &params, &pChannel));
    EXPECT_TRUE(Logged("SoundSystem::PlaySound on Primed.wav before its primed, start deferred\n"));
    EXPECT_FALSE(SoundSystem::IsSoundPlaying(pFirst));
    EXPECT_EQ(SoundSystem::PrimedStatusType_Priming, pRecord->primedStatus);
    // The request is stored in the record and carried out by the tick that finds the stream open.
    EXPECT_TRUE(pRecord->playWhenPrimed);
    Frame(1.0f / 64.0f);
    Frame(1.0f / 64.0f);
    EXPECT_EQ(SoundSystem::PrimedStatusType_Playing, pRecord->primedStatus);
    ASSERT_TRUE(SoundSystem::IsSoundPlaying(pChannel));
    // The parameters of the deferred play were kept along with it.
    EXPECT_EQ(0.25f, Voice(pChannel).volume);
    // The restart has replaced the first play and not added to it.
    EXPECT_EQ(1, ActiveVoices());

    // At its end it opens again by itself, ready for the next play.
    for (int i = 0; i < 3; ++i)
        Frame(1.0f);
    // The three frames take the stream past its end and into a new open; this one gives that open
    // time to finish.
    Frame(1.0f / 64.0f);
    EXPECT_EQ(SoundSystem::PrimedStatusType_Primed, pRecord->primedStatus);
    EXPECT_NE(nullptr, pRecord->pSound);

    // The record lives until the asset's data goes.
    Unload("Sounds");
    EXPECT_EQ(0, Sound()->GetNumPrimedStreams());
}

TEST_F(WavAssetTest, APrimedOpenThatFailsIsOpenedAgainByTheNextPlay)
{
    Load("Sounds");
    SoundSystem::PrimedStreamRecord* pRecord = Sound()->GetPrimedStreamRecord(Handle("Primed.wav"));
    ASSERT_NE(nullptr, pRecord);
    // Opened again (as at the end of a play), and this open fails.
    FMOD_Test_FailOpens(1, FMOD_ERR_FILE_BAD);
    // A second open, since the one begun by Load has been left to itself and the failure was armed
    // after it.
    Sound()->PrimeStream(Handle("Primed.wav"), false);
    Frame(1.0f / 64.0f);
    Frame(1.0f / 64.0f);
    ExpectAssert("SoundSystem::ProcessPrimedStreams the stream of Primed.wav failed to open");
    // A failed open also ends as Primed, but with no sound. Code that starts a primed stream must
    // look at pSound and not only at the status.
    EXPECT_EQ(SoundSystem::PrimedStatusType_Primed, pRecord->primedStatus);
    EXPECT_EQ(nullptr, pRecord->pSound);

    FMOD::Channel* pChannel = nullptr;
    // Accepted with the channel still null: finding no sound, the play opens the stream again and
    // is deferred until that is done.
    ASSERT_TRUE(Sound()->PlaySound("Primed.wav", nullptr, &pChannel));
    EXPECT_EQ(nullptr, pChannel);
    Frame(1.0f / 64.0f);
    Frame(1.0f / 64.0f);
    ASSERT_NE(nullptr, pChannel);
    EXPECT_TRUE(SoundSystem::IsSoundPlaying(pChannel));
}

TEST_F(WavAssetTest, StoppingADeferredPrimedStartKeepsItFromStarting)
{
    // Held before Load, so the open begun at bind is still unfinished when the play arrives.
    FMOD_Test_HoldOpens(true);
    Load("Sounds");
    FMOD::Channel* pChannel = nullptr;
    ASSERT_TRUE(Sound()->PlaySound("Primed.wav", nullptr, &pChannel));
    EXPECT_TRUE(Logged("SoundSystem::PlaySound on Primed.wav before its primed, start deferred\n"));
    // The call that stops an ordinary waiting stream also finds a deferred primed start, again by
    // the channel's address.
    EXPECT_TRUE(Sound()->StopPendingStream(&pChannel));
    FMOD_Test_HoldOpens(false);
    Frame(1.0f / 64.0f);
    Frame(1.0f / 64.0f);
    SoundSystem::PrimedStreamRecord* pRecord = Sound()->GetPrimedStreamRecord(Handle("Primed.wav"));
    ASSERT_NE(nullptr, pRecord);
    // Only the start was withdrawn. The open has finished as usual and the stream is ready for the
    // next play.
    EXPECT_EQ(SoundSystem::PrimedStatusType_Primed, pRecord->primedStatus);
    EXPECT_EQ(nullptr, pChannel);
    EXPECT_EQ(0, ActiveVoices());
}

TEST_F(WavAssetTest, LoaderThreadsShareTheTableWithTheMainThread)
{
    // The loader creates "Shared.wav" of one package while the main thread frees the other's.
    for (int round = 0; round < 20; ++round)
    {
        Load("SharedA");
        // Does not wait: the loader may still be working on "SharedB" when the next line frees
        // "SharedA".
        m_pDatabase->LoadPackage("SharedB", "Level", false);
        Unload("SharedA");
        // Completes the load begun above; the count may be checked only after this.
        m_pDatabase->ProcessAll();
        // Whether the loader joined the existing data or had to create it anew, exactly the one
        // reference of "SharedB" must be left.
        EXPECT_EQ(1, g_WavDataLoader.GetRefCount("Shared.wav"));
        Unload("SharedB");
        EXPECT_EQ(0, g_WavDataLoader.GetSize());
    }
}
} // namespace
