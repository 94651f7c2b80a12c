// The sound rows of the visual scripts' global actions on the kit's memory sink: the play parameters
// from the variables, the position from a loaded entity's world matrix, and the pool's wrapper given
// back once a parameter event has started.
#include "Platform/Console/DVD.h"
#include "Platform/FMOD/FMODEventTest.h"
#include "Tools/Engine/Audio/WavAsset.h"
#include "Tools/Engine/Core/Database.h"
#include "tests/Engine/Audio/SoundSystemTestSupport.h"
#include "tests/Engine/Script/VScriptTestSupport.h"

#include <memory>
#include <string>

using namespace Script;

namespace
{
// The event loops, so its voice is still active after the frames the tests run before looking for
// it. The bank name has to equal the one SetUp preloads, and the range of "speed", 0 to 4, has to
// contain the 2.5 that is set later.
const char kProject[] = "eventproject 1\ncategory sfx\n"
                        "event sfx/far bank=Test.fsb mode=3d mindistance=2 maxdistance=40 loop=yes category=sfx\n"
                        "param speed min=0 max=4\n";
// No test adds an entity under this id, so looking it up finds nothing loaded.
const char kGhostId[] = "00000000-0000-0000-0000-0000000000c3";

/// An entity standing where the test puts it.
class StandingEntity : public Entity
{
public:
    // Returns the member itself, so a matrix written to m_World after the entity was added is what
    // the next reader sees.
    const Matrix* GetWorldMatrix() override { return &m_World; }
    Matrix m_World = Math::IdentityMatrix;
};
} // namespace

// Each test runs one or more global actions on the host entity and reads the outcome from the
// kit's voices and event instances. The speaker only gives the sounds a place; the script runs on
// the host.
class GlobalActionSoundTest : public SoundSystemTest
{
protected:
    void SetUp() override
    {
        SoundSystemTest::SetUp();
        Asset::Register();
        WavAsset::Register();
        Component::Register();
        VScriptComponent::Register();
        ScriptComponent::InitSystem();
        DVDTestReset();
        DVDTestSetRoot(VQ_AUDIO_DISC);
        m_pWaves.reset(new Database);
        m_pWaves->Load("Database\\Waves", "Level");
        m_pWaves->LoadPackage("Sounds", "Level", true);
        const std::string text = kProject;
        // The project is loaded from memory, so the info has to carry the length of the text.
        FMOD_EVENT_LOADINFO info = {24, static_cast<unsigned int>(text.size())};
        ASSERT_EQ(FMOD_OK, Sound()->GetEventSystem()->load(text.data(), &info, &m_pProject));
        // The bank is built in memory and preloaded under the name the project text uses, so the
        // event needs no bank file on the disc.
        m_pBank = OpenMemoryStream(System(), ConstantBankImage(2, 1000, 48000), false);
        ASSERT_EQ(FMOD_OK, Sound()->GetEventSystem()->preloadFSB("Test.fsb", 0, m_pBank));

        m_pSpeaker = Add(new StandingEntity, "Speaker");
        // Three different coordinates, so that swapped axes show up in the position checks.
        m_pSpeaker->m_World = Matrix(Vector(1.0f, 2.0f, 3.0f));
        // Kept as a member because the tests pass its c_str() to the script variables, which needs
        // a string that outlives the call.
        m_SpeakerId = m_pSpeaker->GetResourceID().ToString();
        m_pHost = Add(new Entity, "Host");
    }
    void TearDown() override
    {
        // The cast gives the list a single element type, without which the loop does not compile.
        // Each entity leaves the resource system before it is deleted, so no pointer to freed
        // memory stays registered.
        for (Entity* pEntity : {static_cast<Entity*>(m_pSpeaker), m_pHost})
        {
            m_pResources->RemoveResource(pEntity);
            pEntity->Uninit();
            delete pEntity;
        }
        ScriptComponent::UninitSystem();
        m_pWaves->Unload();
        DVDTestReset();
        SoundSystemTest::TearDown();
    }

    // Returns the type it was given, so the speaker keeps access to m_World. TearDown removes and
    // deletes what is added here.
    template <class T> T* Add(T* pEntity, const char* pName)
    {
        pEntity->Init(pName, false);
        pEntity->SetState(ObjectState::Activate());
        m_pResources->AddResource(pEntity);
        return pEntity;
    }
    // Attaches a new one-action script to the host at each call and executes its element 1
    // directly. The variables must come in the order in which the action reads its parameters.
    void Run(const char* pName, const std::vector<Var>& vars)
    {
        AttachScript(m_pHost, ActionGraph(pName, vars))->GetElement(1)->Execute();
    }
    /// The one active voice of the kit.
    static FMOD_TestVoice OnlyVoice()
    {
        // With no active voice the zeroed struct is returned, with several the last one, and the
        // count check fails in both cases. It is an EXPECT because googletest's ASSERT macros
        // cannot be used in a function that returns a value.
        FMOD_TestVoice found = {};
        int count = 0;
        for (int i = 0; i < FMOD_Test_GetVoiceCount(System()); ++i)
        {
            FMOD_TestVoice voice = {};
            FMOD_Test_GetVoice(System(), i, &voice);
            if (voice.active)
            {
                found = voice;
                ++count;
            }
        }
        EXPECT_EQ(count, 1);
        return found;
    }

    std::unique_ptr<Database> m_pWaves;
    FMOD::EventProject* m_pProject = nullptr;
    FMOD::Sound* m_pBank = nullptr;
    StandingEntity* m_pSpeaker = nullptr;
    std::string m_SpeakerId;
    Entity* m_pHost = nullptr;
};

TEST_F(GlobalActionSoundTest, PlaySoundTakesItsParametersAndTheEntitysPosition)
{
    Run("PlaySound", {E(m_SpeakerId.c_str()), A("Chime3D.wav"), F(0.5f), I(3), F(2.0f), F(30.0f), F(0.25f)});
    FMOD_TestVoice voice = OnlyVoice();
    EXPECT_EQ(voice.volume, 0.5f);
    // The kit gets one play less.
    EXPECT_EQ(voice.loopCount, 2);
    EXPECT_EQ(voice.minDistance, 2.0f);
    EXPECT_EQ(voice.maxDistance, 30.0f);
    EXPECT_EQ(voice.dopplerLevel, 0.25f);
    EXPECT_EQ(voice.position.x, 1.0f);
    EXPECT_EQ(voice.position.y, 2.0f);
    EXPECT_EQ(voice.position.z, 3.0f);
    // The stop and the frame clear the first voice, otherwise OnlyVoice would count two below.
    Sound()->StopAllSounds();
    Frame(0.25f);

    // An entity that is not loaded places nothing, and asserts nothing.
    Run("PlaySound", {E(kGhostId), A("Chime3D.wav"), F(1.0f), I(1), F(2.0f), F(30.0f), F(0.0f)});
    // The sound still starts, but at the origin: the speaker's place would have given 1, 2, 3.
    voice = OnlyVoice();
    EXPECT_EQ(voice.position.x, 0.0f);
    EXPECT_EQ(voice.position.y, 0.0f);
    EXPECT_EQ(voice.position.z, 0.0f);
}

TEST_F(GlobalActionSoundTest, DesignerEventsPlayAtTheEntityAndTheParameterFormGivesBackItsWrapper)
{
    Run("PlaySoundEvent", {E(m_SpeakerId.c_str()), S("sfx/far")});
    Frame(0.25f);
    FMOD_TestVoice voice = OnlyVoice();
    EXPECT_EQ(voice.position.x, 1.0f);
    EXPECT_EQ(voice.position.z, 3.0f);
    Sound()->StopAllSounds();
    Frame(0.25f);

    Run("PlaySoundEventFloat", {E(m_SpeakerId.c_str()), S("sfx/far"), S("speed"), F(2.5f)});
    Frame(0.25f);
    // The wrapper is back in the pool while the event itself goes on playing, as the count of
    // playing instances below confirms.
    EXPECT_EQ(Sound()->GetNumFreeDesignerEvents(), 64);
    voice = OnlyVoice();
    EXPECT_EQ(voice.position.y, 2.0f);
    int playing = 0;
    // The list can also hold instances that are not playing, so those are skipped. Counting the
    // rest keeps the test from passing when no instance was checked at all.
    for (int i = 0; i < FMOD_Test_GetEventInstanceCount(Sound()->GetEventSystem()); ++i)
    {
        FMOD_TestEventInstance instance = {};
        FMOD_Test_GetEventInstance(Sound()->GetEventSystem(), i, &instance);
        if (!instance.playing)
            continue;
        ++playing;
        FMOD::EventParameter* pSpeed = nullptr;
        // Has to be fatal, since pSpeed is dereferenced next.
        ASSERT_EQ(FMOD_OK, instance.event->getParameter("speed", &pSpeed));
        float value = 0.0f;
        pSpeed->getValue(&value);
        EXPECT_EQ(value, 2.5f);
    }
    EXPECT_EQ(playing, 1);

    // No such event: nothing starts, beyond the lookup's own assert.
    Run("PlaySoundEventFloat", {E(m_SpeakerId.c_str()), S("sfx/none"), S("speed"), F(1.0f)});
    ExpectAssert("SoundSystem: unknown FMOD event \"sfx/none\" requested");
    // Still 64, so the failed request has not kept a wrapper.
    EXPECT_EQ(Sound()->GetNumFreeDesignerEvents(), 64);
}

TEST_F(GlobalActionSoundTest, TheFadeRowMatchesByPrefix)
{
    // The action's name goes on after the part that is matched, here with "ToHalf". The mod is
    // counted before any frame runs, so the fade cannot have finished yet.
    Run("FadeChannelGroupToHalf", {S("sfx"), F(0.5f), F(1.0f)});
    EXPECT_EQ(Sound()->GetNumAudioMods(), 1);
}
