// The sound classes through the binding, on the audio tests' wave and designer assets and emitters:
// a designer event stopped at once and refused once released, the emitter's loop counts, and
// channels of the one-call player that have ended answering "not playing" without touching the
// sound that took their voice.
#include "tests/Engine/Audio/SoundEmitterFixture.h"
#include "tests/Engine/Audio/SoundSystemTestSupport.h"
#include "tests/VorpGame/Wii/LuaBindingTestSupport.h"

#include <memory>
#include <vector>

namespace
{
int English()
{
    return 0;
}

class LuaBindingSoundTest : public SoundSystemTest
{
protected:
    void SetUp() override
    {
        SoundSystemTest::SetUp();
        WavAsset::SetLanguageSource(&English);
        ASSERT_TRUE(m_Fixture.Load(VQ_AUDIO_DISC, std::string(VQ_AUDIO_FIXTURE_DIR) + "/SoundEmitters.bxml"));
        for (SoundEmitterEntity* pEmitter : m_Fixture.m_pEmitters)
        {
            m_pResources->AddResource(pEmitter);
            pEmitter->Bind();
        }
        m_pLua.reset(new LuaBindingState);
        EXPECT_EQ("", Run("sound = Engine.GetSoundSystem()"));
    }

    void TearDown() override
    {
        m_pLua.reset();
        m_Fixture.Unload(m_pResources);
        SoundSystemTest::TearDown();
    }

    std::string Run(const std::string& code) { return m_pLua->Run(code); }
    void SetGlobal(void* pObject, const char* pMangled, const char* pName)
    {
        m_pLua->Push(pObject, pMangled);
        lua_setglobal(m_pLua->m_pState, pName);
    }
    /// The engine object behind the global.
    void* Global(const char* pName)
    {
        lua_getglobal(m_pLua->m_pState, pName);
        swig_lua_userdata* pObject = SWIG_Lua_ToObject(m_pLua->m_pState, -1);
        lua_pop(m_pLua->m_pState, 1);
        return pObject ? pObject->ptr : nullptr;
    }

    SoundEmitterFixture m_Fixture;
    SoundEmitterEntity* (&m_pEmitters)[SoundEmitterFixture::Count] = m_Fixture.m_pEmitters;
    std::unique_ptr<LuaBindingState> m_pLua;
};

TEST_F(LuaBindingSoundTest, ADesignerEventStopsAtOnceAndItsReleasedObjectIsRefusedWhileTheNextUserHasIt)
{
    const int free = Sound()->GetNumFreeDesignerEvents();
    EXPECT_EQ("", Run("hum = sound:GetDesignerEvent('sfx/hum') hum:Start()"));
    DesignerEvent* pHum = static_cast<DesignerEvent*>(Global("hum"));
    ASSERT_NE(nullptr, pHum);
    EXPECT_EQ(free - 1, Sound()->GetNumFreeDesignerEvents());
    FMOD::Event* pInstance = pHum->GetEventHandle();
    ASSERT_NE(nullptr, pInstance);
    FMOD_EVENT_STATE state = 0;
    ASSERT_EQ(FMOD_OK, pInstance->getState(&state));
    EXPECT_NE(0u, state & FMOD_EVENT_STATE_PLAYING);

    // No fade from scripts: the instance has stopped before any frame runs.
    EXPECT_EQ("", Run("hum:Stop()"));
    EXPECT_FALSE(pHum->IsPlaying());
    state = 0;
    pInstance->getState(&state);
    EXPECT_EQ(0u, state & FMOD_EVENT_STATE_PLAYING);
    EXPECT_EQ(0, Sound()->GetNumAudioMods());

    EXPECT_EQ("", Run("Engine.DesignerEvent_Release(hum)"));
    EXPECT_EQ(free, Sound()->GetNumFreeDesignerEvents());
    // The pool hands the same wrapper to a later user; the released object cannot command it.
    std::vector<DesignerEvent*> taken;
    while (taken.size() < 64 && (taken.empty() || taken.back() != pHum))
        taken.push_back(Sound()->GetDesignerEvent("sfx/blip"));
    ASSERT_EQ(pHum, taken.back());
    const struct
    {
        const char* m_pCode;
        const char* m_pError;
    } refused[] = {
        {"hum:Start()", "DesignerEvent_Start"},
        {"hum:Stop()", "DesignerEvent_Stop"},
        {"hum:SetParameter('A', 1)", "DesignerEvent_SetParameter"},
        {"hum:Release()", "DesignerEvent_Release"},
    };
    for (const auto& item : refused)
    {
        SCOPED_TRACE(item.m_pCode);
        EXPECT_EQ(std::string("error: Error in ") + item.m_pError +
                      ", expected a DesignerEvent * at argument number 1\n",
                  Run(item.m_pCode));
    }
    EXPECT_STREQ("sfx/blip", pHum->GetEventName());
    EXPECT_EQ(free - static_cast<int>(taken.size()), Sound()->GetNumFreeDesignerEvents());
    for (DesignerEvent* pEvent : taken)
        pEvent->Release();
    ExpectNoAssert();
}

TEST_F(LuaBindingSoundTest, AnEmittersLoopCountIsMinusTwoBeforeItPlaysAndZeroForDesignerEvents)
{
    SetGlobal(m_pEmitters[SoundEmitterFixture::Once], "_p_SoundEmitterEntity", "once");
    SetGlobal(m_pEmitters[SoundEmitterFixture::Hum], "_p_SoundEmitterEntity", "hum");
    SetGlobal(m_pEmitters[SoundEmitterFixture::Loop], "_p_SoundEmitterEntity", "loop");
    EXPECT_EQ("-2,0,-1", Run("return once:GetCurrentLoopCount(), hum:GetCurrentLoopCount(), "
                             "Engine.SoundEmitterEntity_GetCurrentLoopCount(loop)"));
    // Stop without a fade time stops at once.
    EXPECT_EQ("", Run("loop:Stop()"));
    EXPECT_FALSE(SoundSystem::IsSoundPlaying(m_pEmitters[SoundEmitterFixture::Loop]->GetSoundChannel()));
    ExpectNoAssert();
}

TEST_F(LuaBindingSoundTest, AnEndedChannelIsNotPlayingAndItsStopLeavesTheSoundOnItsVoiceAlone)
{
    EXPECT_EQ("true", Run("once = Engine.PlaySimpleSoundByName('Once.wav') return sound:IsSoundPlaying(once)"));
    for (int i = 0; i < 3; ++i)
        Frame(1.0f);
    EXPECT_EQ("false", Run("return sound:IsSoundPlaying(once)"));
    EXPECT_EQ("true,false", Run("chime = Engine.PlaySimpleSoundByName('Chime.wav') sound:StopSound(once)\n"
                                "return sound:IsSoundPlaying(chime), Engine.SoundSystem_IsSoundPlaying(sound, once)"));
    // A fade keeps the sound playing until it has run; without one it stops now.
    EXPECT_EQ("true", Run("sound:StopSound(chime, 0.5) return sound:IsSoundPlaying(chime)"));
    Frame(0.25f);
    EXPECT_EQ("true", Run("return sound:IsSoundPlaying(chime)"));
    Frame(0.5f);
    EXPECT_EQ("false", Run("return sound:IsSoundPlaying(chime)"));
    EXPECT_EQ("false", Run("local c = Engine.PlaySimpleSoundByName('Chime.wav') sound:StopSound(c)\n"
                           "return sound:IsSoundPlaying(c)"));
    ExpectNoAssert();
}
} // namespace
