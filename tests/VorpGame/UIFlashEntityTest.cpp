// The UI flash entity: it ticks while the game is paused except the credits movie, in any letter
// case, and enabling it only does something when its state changes. A counting component stands in
// for the movie's (the loading, start-up and pop-up movies are checked on the booted disc).
#include "VorpGame/UIFlashEntity.h"
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/ResourceSystemReset.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class CountingComponent : public Component
{
public:
    /// Init sets the whole state: ticking is allowed after it.
    void AllowTicks() { m_State.SetCanTick(true); }
    void Tick(float) override { ++m_Ticks; }
    void StateChanged() override { ++m_StateChanges; }
    int m_Ticks = 0;
    int m_StateChanges = 0;
};

class UIFlashEntityTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        StartEntityResourceSystem();
        UIFlashEntity::Register();
    }
    void TearDown() override
    {
        while (!m_Entities.empty())
            Drop();
        StopResourceSystem();
        AssertCaptureTest::TearDown();
    }

    /// A bound, enabled entity with one counting component.
    UIFlashEntity* Make(const char* pName, CountingComponent** ppCounter)
    {
        UIFlashEntity* pEntity = new UIFlashEntity;
        pEntity->Init(pName, true);
        CountingComponent* pCounter = new CountingComponent;
        pCounter->Init("Counter", pEntity, true);
        pCounter->AllowTicks();
        pEntity->AddComponent(pCounter);
        ResourceSystem::Instance()->AddResource(pEntity);
        pEntity->Bind();
        pEntity->Enable(true);
        m_Entities.push_back(pEntity);
        *ppCounter = pCounter;
        return pEntity;
    }

    /// Takes the last entity made down again.
    void Drop()
    {
        UIFlashEntity* pEntity = m_Entities.back();
        m_Entities.pop_back();
        pEntity->Unbind();
        ResourceSystem::Instance()->RemoveResource(pEntity);
        pEntity->Uninit();
        delete pEntity;
    }

    std::vector<UIFlashEntity*> m_Entities;
};

} // namespace

TEST_F(UIFlashEntityTest, PausedAMenuTicksAndTheCreditsInAnyCaseStandStill)
{
    struct Case
    {
        const char* m_pName;
        int m_PauseTicks;
    };
    for (const Case& c : {Case{"UI_PauseMenu", 1}, Case{"SampleHUD", 1}, Case{"UI_Credits", 0}, Case{"ui_credits", 0},
                          Case{"Ui_CrEdItS", 0}, Case{"UI_Credits2", 1}})
    {
        SCOPED_TRACE(c.m_pName);
        CountingComponent* pCounter = nullptr;
        UIFlashEntity* pEntity = Make(c.m_pName, &pCounter);
        EXPECT_TRUE(pEntity->GetState().CanTick());
        EXPECT_TRUE(pEntity->GetState().CanPauseTick());
        pEntity->PauseTick(1.0f / 60.0f);
        EXPECT_EQ(pCounter->m_Ticks, c.m_PauseTicks);
        // Running, every movie ticks, the credits too.
        pEntity->Tick(1.0f / 60.0f);
        EXPECT_EQ(pCounter->m_Ticks, c.m_PauseTicks + 1);
        // Names are unique whatever their case.
        Drop();
    }
}

TEST_F(UIFlashEntityTest, EnablingOrDisablingTwiceRunsTheEnableHandlingOnce)
{
    CountingComponent* pCounter = nullptr;
    UIFlashEntity* pEntity = Make("UI_PopupTRC", &pCounter);
    ASSERT_TRUE(pEntity->GetState().IsEnabled());
    const int changes = pCounter->m_StateChanges;
    pEntity->Enable(true);
    EXPECT_EQ(pCounter->m_StateChanges, changes) << "already enabled: nothing is told";
    pEntity->Enable(false);
    EXPECT_FALSE(pEntity->GetState().IsEnabled());
    EXPECT_GT(pCounter->m_StateChanges, changes);
    const int disabled = pCounter->m_StateChanges;
    pEntity->Enable(false);
    EXPECT_EQ(pCounter->m_StateChanges, disabled);
}
