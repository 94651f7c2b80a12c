// The effect rows of the global actions on a running effects system: the exact counts, the parent's
// not-loaded assert and the tracking flags and delay each form passes.
#include "tests/Engine/Effects/PlayingEffectsTestSupport.h"
#include "tests/Engine/Script/VScriptTestSupport.h"

#include <string>

using namespace Script;

namespace
{
const char kGhostId[] = "00000000-0000-0000-0000-0000000000e3";
const char kPlayId[] = "Play.effect";
} // namespace

class GlobalActionEffectsTest : public PlayingEffectsTest
{
protected:
    void SetUp() override
    {
        PlayingEffectsTest::SetUp();
        Component::Register();
        VScriptComponent::Register();
        ScriptComponent::InitSystem();
        Asset("Play");
        m_pParent = MakeEntity("Parent", Vector(1.0f, 2.0f, 3.0f));
        m_ParentId = m_pParent->GetResourceID().ToString();
        m_pHost = MakeEntity("Host", Vector(0.0f, 0.0f, 0.0f));
    }
    void TearDown() override
    {
        // The host's script frees its strings into the pool before the pool goes.
        PlayingEffectsTest::TearDown();
        ScriptComponent::UninitSystem();
    }

    void Run(const char* pName, const std::vector<Var>& vars)
    {
        AttachScript(m_pHost, ActionGraph(pName, vars))->GetElement(1)->Execute();
    }
    /// A playing effect of "Play" on the parent, with both tracking flags as given.
    unsigned int PlayOnParent(int track) { return System()->Play(Asset("Play"), Handle(m_pParent), "", track, track); }

    PlacedEntity* m_pParent = nullptr;
    PlacedEntity* m_pHost = nullptr;
    std::string m_ParentId;
};

TEST_F(GlobalActionEffectsTest, PlayEffectNeedsExactlyFourVariablesAndTracksByTheFlag)
{
    Run("PlayEffect", {E(m_ParentId.c_str()), A(kPlayId), S("")});
    Run("PlayEffect", {E(m_ParentId.c_str()), A(kPlayId), S(""), B(true), B(true)});
    EXPECT_EQ(System()->GetEffectCount(), 0);

    Run("PlayEffect", {E(m_ParentId.c_str()), A(kPlayId), S(""), B(true)});
    ASSERT_EQ(System()->GetEffectCount(), 1);
    EXPECT_EQ(System()->FindEffect(Asset("Play"), Handle(m_pParent), "", 1, 1)->GetSize(), 1);
    EXPECT_EQ(System()->FindEffect(Asset("Play"), Handle(m_pParent), "", 0, 0)->GetSize(), 0);
    Run("PlayEffect", {E(m_ParentId.c_str()), A(kPlayId), S(""), B(false)});
    EXPECT_EQ(System()->FindEffect(Asset("Play"), Handle(m_pParent), "", 0, 0)->GetSize(), 1);
}

TEST_F(GlobalActionEffectsTest, AnEffectParentNotLoadedAssertsAndTheActionGoesOn)
{
    const std::string host = m_pHost->GetResourceID().ToString();
    struct Case
    {
        const char* m_pAction;
        std::vector<Var> m_Vars;
    };
    const Case cases[] = {
        {"PlayEffect", {E(kGhostId), A(kPlayId), S(""), B(false)}},
        {"TurnOffEffect", {E(kGhostId), A(kPlayId), S(""), F(0.0f)}},
        {"StopEffect", {E(kGhostId), A(kPlayId), S(""), B(false)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pAction);
        Run(c.m_pAction, c.m_Vars);
        const std::string text = std::string("Entity ") + kGhostId + " for (" + c.m_pAction +
                                 ") was not loaded in Script:Host (" + host + ")";
        ExpectAssert(text.c_str());
        // Each goes on: the play with a parent that is not there, then the turn-off and the stop
        // of that effect.
        EXPECT_EQ(System()->GetEffectCount(), std::string(c.m_pAction) == "StopEffect" ? 0 : 1);
    }
    // An empty parent is no entity at all: no assert.
    Run("PlayEffect", {E(""), A(kPlayId), S(""), B(false)});
    EXPECT_EQ(System()->GetEffectCount(), 1);
}

TEST_F(GlobalActionEffectsTest, TurnOffEffectTakesTheFlagsAndDelayOfEachForm)
{
    const unsigned int still = PlayOnParent(0);
    const unsigned int tracking = PlayOnParent(1);
    const unsigned int again = PlayOnParent(1);
    ASSERT_GT(Find(still)->GetRemainingDuration(), 0.0f);

    // Four variables: untracked effects, the delay from #3.
    Run("TurnOffEffect", {E(m_ParentId.c_str()), A(kPlayId), S(""), F(0.0f)});
    EXPECT_EQ(Find(still)->GetRemainingDuration(), 0.0f);
    EXPECT_GT(Find(tracking)->GetRemainingDuration(), 0.0f);
    Frame(0.05f);
    EXPECT_EQ(Find(still), nullptr);

    // Five: the flags from #3, the delay from #4; every effect found is turned off.
    Run("TurnOffEffect", {E(m_ParentId.c_str()), A(kPlayId), S(""), B(true), F(10.0f)});
    ASSERT_NE(Find(tracking), nullptr);
    EXPECT_EQ(Find(tracking)->GetRemainingDuration(), 0.0f);
    EXPECT_EQ(Find(again)->GetRemainingDuration(), 0.0f);
    Frame(0.05f);
    EXPECT_NE(Find(tracking), nullptr);

    // Other counts do nothing.
    const unsigned int untouched = PlayOnParent(0);
    Run("TurnOffEffect", {E(m_ParentId.c_str()), A(kPlayId), S("")});
    Run("TurnOffEffect", {E(m_ParentId.c_str()), A(kPlayId), S(""), B(false), F(0.0f), F(0.0f)});
    EXPECT_GT(Find(untouched)->GetRemainingDuration(), 0.0f);
}

TEST_F(GlobalActionEffectsTest, StopEffectStopsEveryEffectFoundWithItsFlag)
{
    const unsigned int first = PlayOnParent(1);
    const unsigned int second = PlayOnParent(1);
    const unsigned int untracked = PlayOnParent(0);
    Run("StopEffect", {E(m_ParentId.c_str()), A(kPlayId), S(""), B(true), B(true)});
    EXPECT_EQ(System()->GetEffectCount(), 3);
    Run("StopEffect", {E(m_ParentId.c_str()), A(kPlayId), S(""), B(true)});
    EXPECT_FALSE(System()->IsPlaying(first));
    EXPECT_FALSE(System()->IsPlaying(second));
    EXPECT_TRUE(System()->IsPlaying(untracked));
}

TEST_F(GlobalActionEffectsTest, PlayCameraEffectPlaysTheAsset)
{
    Run("PlayCameraEffect", {A(kPlayId)});
    EXPECT_EQ(System()->GetEffectCount(), 1);
    Run("PlayCameraEffect", {A("")});
    EXPECT_EQ(System()->GetEffectCount(), 1);
}
