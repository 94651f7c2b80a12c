/*
 * Checks how reverb zones share the sound system's two FMOD reverb instances, 0 and 1. Enabling a
 * zone cycles to the other instance, writes the zone's properties there and silences the one
 * before, so two zones in turn end on instance 0 again. A channel's sends are chosen by its group
 * when ApplyReverb runs: "sfx" feeds the current instance and the other groups tested stay dry.
 * The tests set up zones with MakeZone, start channels with Start, then read both sides back from
 * FMOD through InstanceReverb and GetSends.
 */
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "tests/Engine/Audio/SoundSystemTestSupport.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// FMOD reads the Instance field as input to pick which reverb to report, so it has to be set
// before the call.
FMOD_REVERB_PROPERTIES InstanceReverb(int instance)
{
    FMOD_REVERB_PROPERTIES properties = {};
    properties.Instance = instance;
    EXPECT_EQ(FMOD_OK, SoundSystem::Instance()->GetSystem()->getReverbProperties(&properties));
    return properties;
}

/// The two sends of a channel's voice, by instance.
void GetSends(FMOD::Channel* pChannel, int* pRoom0, int* pRoom1)
{
    // The channel's index is also the index of its voice in the kit. If an ASSERT ends the
    // function early, the outputs keep the caller's 0, which matches neither expected level,
    // -10000 or 1000.
    int index = -1;
    ASSERT_EQ(FMOD_OK, pChannel->getIndex(&index));
    FMOD_TestVoice voice;
    ASSERT_EQ(FMOD_OK, FMOD_Test_GetVoice(SoundSystem::Instance()->GetSystem(), index, &voice));
    *pRoom0 = voice.reverb[0].Room;
    *pRoom1 = voice.reverb[1].Room;
}

class ReverbTest : public SoundSystemTest
{
protected:
    void TearDown() override
    {
        // Takes the zones out of the resource system and deletes them while the sound system is
        // still up.
        for (ReverbEntity* pEntity : m_Entities)
        {
            m_pResources->RemoveResource(pEntity);
            pEntity->Uninit();
            delete pEntity;
        }
        SoundSystemTest::TearDown();
    }

    // The zone comes back disabled, and m_Entities owns it until TearDown. Its values have to be
    // in place before Enable(true), which hands them to FMOD.
    ReverbEntity* MakeZone(const char* pName, int room, float decayTime)
    {
        ReverbEntity* pEntity = new ReverbEntity;
        pEntity->Init(pName, false);
        m_pResources->AddResource(pEntity);
        m_Entities.push_back(pEntity);
        // The entity only offers a const view of its properties, so the test writes through a cast
        // instead of loading level data.
        FMOD_REVERB_PROPERTIES& properties = const_cast<FMOD_REVERB_PROPERTIES&>(pEntity->GetReverbProperties());
        properties.Room = room;
        properties.DecayTime = decayTime;
        properties.Reflections = -700;
        properties.ReverbDelay = 0.02f;
        properties.Diffusion = 50.0f;
        return pEntity;
    }

    /// A channel started in a group as the sound system starts every channel.
    FMOD::Channel* Start(const char* pGroup)
    {
        // The channel starts paused. It has to join its group before ApplyReverb, which picks the
        // sends by group, and it is released last so that nothing is heard with the wrong sends.
        FMOD::Channel* pChannel = PlayConstant(true);
        Sound()->AddToChannelGroup(pGroup, pChannel);
        Sound()->ApplyReverb(pChannel);
        pChannel->setPaused(false);
        return pChannel;
    }

    std::vector<ReverbEntity*> m_Entities;
};

TEST_F(ReverbTest, AnSfxChannelSendsOnlyToTheInstanceMadeCurrentAndOthersStayDry)
{
    MakeZone("Cave", -1000, 2.5f)->Enable(true);
    EXPECT_EQ(1, Sound()->GetGlobalReverbInstance());
    EXPECT_EQ(-1000, InstanceReverb(1).Room);
    EXPECT_EQ(2.5f, InstanceReverb(1).DecayTime);
    // Instance 0 was current before and holds the dry properties: a Room of -10000 is the bottom
    // of FMOD's range, which is silence.
    EXPECT_EQ(-10000, InstanceReverb(0).Room);
    EXPECT_EQ(1.49f, InstanceReverb(0).DecayTime);

    // Instance 1 is current, so only "sfx" gets the full send of 1000, and only there.
    // "Controller" shows that a group other than music and ui is dry as well.
    struct Case
    {
        const char* m_pGroup;
        int m_Room0;
        int m_Room1;
    } cases[] = {
        {"sfx", -10000, 1000}, {"music", -10000, -10000}, {"ui", -10000, -10000}, {"Controller", -10000, -10000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pGroup);
        int room0 = 0, room1 = 0;
        GetSends(Start(c.m_pGroup), &room0, &room1);
        EXPECT_EQ(c.m_Room0, room0);
        EXPECT_EQ(c.m_Room1, room1);
    }
}

TEST_F(ReverbTest, DisablingSilencesTheCurrentInstanceAndLeavesTheOtherDry)
{
    ReverbEntity* pCave = MakeZone("Cave", -1000, 2.5f);
    pCave->Enable(true);
    // Enabling moved the current instance from 0 to 1, and disabling moves it back to 0.
    pCave->Enable(false);
    EXPECT_EQ(0, Sound()->GetGlobalReverbInstance());
    for (int instance = 0; instance < 2; ++instance)
    {
        SCOPED_TRACE(instance);
        EXPECT_EQ(-10000, InstanceReverb(instance).Room);
        // The zone had -700 here, so the whole set of properties was replaced and not only Room.
        EXPECT_EQ(-2602, InstanceReverb(instance).Reflections);
    }
    // The entity's own state is not the switch's.
    EXPECT_EQ(ObjectState::State_None, pCave->GetState().GetBits());
}

TEST_F(ReverbTest, TwoZonesInTurnLeaveTheSecondCurrentAndTheFirstSilent)
{
    // Cave takes instance 1, then Hall takes instance 0 and Cave's instance goes silent.
    MakeZone("Cave", -1000, 2.5f)->Enable(true);
    MakeZone("Hall", -200, 4.0f)->Enable(true);
    EXPECT_EQ(0, Sound()->GetGlobalReverbInstance());
    EXPECT_EQ(-200, InstanceReverb(0).Room);
    EXPECT_EQ(4.0f, InstanceReverb(0).DecayTime);
    EXPECT_EQ(-10000, InstanceReverb(1).Room);
    int room0 = 0, room1 = 0;
    GetSends(Start("sfx"), &room0, &room1);
    EXPECT_EQ(1000, room0);
    EXPECT_EQ(-10000, room1);
}

TEST_F(ReverbTest, TheGlobalReverbMustBeSetOnTheCurrentInstance)
{
    // Instance 0 is current at the start, so properties meant for instance 1 are refused with an
    // assert. After one cycle the same properties are accepted, and a second cycle wraps from 1
    // back to 0.
    FMOD_REVERB_PROPERTIES properties;
    ReverbEntity::GetDryReverbProperties(&properties);
    properties.Instance = 1;
    Sound()->SetGlobalReverb(&properties);
    ExpectAssert("ERROR: Setting global reverb on the wrong instance!");
    Sound()->CycleGlobalReverbInstance();
    Sound()->SetGlobalReverb(&properties);
    Sound()->CycleGlobalReverbInstance();
    EXPECT_EQ(0, Sound()->GetGlobalReverbInstance());
}

TEST_F(ReverbTest, AChannelStartedWithoutTheMusicAndUiGroupsIsReported)
{
    // Starts the sound system again without its usual groups, then creates "sfx" alone. The
    // channel joins no group, and ApplyReverb looks up music first and ui second, with two asserts
    // for each.
    Sound()->Uninit();
    Sound()->Init(128, 6, 64, false);
    ASSERT_TRUE(Sound()->CreateChannelGroup("sfx"));
    FMOD::Channel* pChannel = PlayConstant(true);
    Sound()->ApplyReverb(pChannel);
    ExpectAssert("SoundSystem::GetChannelGroup channel group music does not exist!");
    ExpectAssert("ERROR: Channel group or group data for music is null!");
    ExpectAssert("SoundSystem::GetChannelGroup channel group ui does not exist!");
    ExpectAssert("ERROR: Channel group or group data for UI is null!");
    int room0 = 0, room1 = 0;
    GetSends(pChannel, &room0, &room1);
    EXPECT_EQ(-10000, room0);
    EXPECT_EQ(-10000, room1);
}

TEST_F(ReverbTest, AZoneLoadsFromLevelDataWithTheInstanceCurrentAtLoad)
{
    // Makes instance 1 current before loading, so the 1 expected below cannot be mistaken for a
    // field left at zero.
    Sound()->CycleGlobalReverbInstance();
    std::ifstream in(std::string(VQ_FIXTURE_DIR) + "/ReverbEntity.bxml", std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    MemoryInputStream stream;
    stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
    ObjectSerializer serializer;
    ASSERT_TRUE(serializer.Load(&stream));
    Entity* pLoaded = nullptr;
    ASSERT_EQ(1, Entity::LoadEntities(&serializer, &pLoaded, 1));
    ReverbEntity* pZone = dynamic_cast<ReverbEntity*>(pLoaded);
    ASSERT_NE(nullptr, pZone);
    // Registers the loaded zone just as MakeZone does, so TearDown removes and deletes it too.
    m_pResources->AddResource(pZone);
    m_Entities.push_back(pZone);

    EXPECT_STREQ("Cave", pZone->GetName());
    EXPECT_EQ(6.0f, pZone->GetWorldMatrix()->GetTranslation().GetZ());
    const FMOD_REVERB_PROPERTIES& properties = pZone->GetReverbProperties();
    EXPECT_EQ(1, properties.Instance);
    EXPECT_EQ(-1000, properties.Room);
    EXPECT_EQ(2.5f, properties.DecayTime);
    EXPECT_EQ(-500, properties.Reflections);
    EXPECT_EQ(0.04f, properties.ReverbDelay);
    EXPECT_EQ(80.0f, properties.Diffusion);
}
} // namespace
