/*
 * Runs the debug overlay's entity inside a real resource system and checks its registration, its
 * place in the tick order and its page keys. The display hooks are replaced by lambdas over
 * file-level state: the pressed actions, the added renderables and a log pointer. The overlay's
 * input pass writes to the same log as the test resources, so one list comparison shows who ticked
 * and in what order. Setup registers the type, then creates and initialises the entity; teardown
 * uninitialises it before the hooks are reset.
 */
#include "Tools/Engine/Core/DebugOverlayEntity.h"

#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/DebugDisplayHooks.h"
#include "Tools/Engine/Foundation/DebugHooks.h"
#include "Tools/Engine/Foundation/DebugOverlay.h"
#include "tests/Engine/Core/EntityTestTypes.h"

#include <set>
#include <string>
#include <vector>

namespace
{
std::set<std::string> s_Pressed;
std::vector<IDebugRenderable*> s_Renderables;
// Points at the running fixture's log, so SetUp aims it anew for each test and TearDown clears it.
std::vector<std::string>* s_pLog = nullptr;

class DebugOverlayEntityTest : public EntityTest
{
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        s_Pressed.clear();
        s_Renderables.clear();
        s_pLog = &m_Log;
        g_DebugHooks.m_pGetConsoleFont = [] { return "Console"; };
        g_DebugDisplayHooks.m_pGetRegistryBool = [](const char*, const char*, bool) { return true; };
        g_DebugDisplayHooks.m_pGetBackBufferHeight = [] { return 480; };
        g_DebugDisplayHooks.m_pGetTextHeight = [](const DebugTextIcon&) { return 20.0f; };
        g_DebugDisplayHooks.m_pAddRenderable = [](IDebugRenderable* p) { s_Renderables.push_back(p); };
        // Drops the last entry whatever pointer is passed, so it relies on the overlay being the
        // sole renderable and on an add having come first.
        g_DebugDisplayHooks.m_pRemoveRenderable = [](IDebugRenderable*) { s_Renderables.pop_back(); };
        // Asked first by the overlay's input pass: marks where the overlay ticked.
        g_DebugDisplayHooks.m_pGetNumAttachedJoysticks = []
        {
            s_pLog->push_back("overlay");
            return 0;
        };
        g_DebugDisplayHooks.m_pWasActionPressed = [](const char* action) { return s_Pressed.count(action) > 0; };
        g_DebugDisplayHooks.m_pIsActionDown = [](const char*) { return false; };
        DebugOverlayEntity::Register();
        m_pEntity = new DebugOverlayEntity(&m_Overlay);
        m_pEntity->Init();
    }
    void TearDown() override
    {
        // Null when the test has already uninitialised and deleted the entity itself.
        if (m_pEntity)
            m_pEntity->Uninit();
        delete m_pEntity;
        // Reset only after Uninit, which takes the renderable out through these hooks.
        g_DebugDisplayHooks = DebugDisplayHooks();
        g_DebugHooks = DebugHooks();
        s_pLog = nullptr;
        EntityTest::TearDown();
    }

    /// One frame of the resource system with the next-page key pressed.
    void TickPressingNext()
    {
        s_Pressed = {"NextDebugPage"};
        m_pSystem->Tick(0.1f);
        // Cleared straight after the tick, so the press lasts exactly one frame.
        s_Pressed.clear();
    }
    /// Whether the resource system lists the overlay among the entities.
    bool IsListed()
    {
        ResourceHandleList list(8, 8, 64);
        m_pSystem->GetResourceList(&list, *Entity::StaticType(), true);
        bool listed = false;
        // Compares pointers, so another entity of the same name would not count.
        for (int i = 0; i < list.GetSize(); ++i)
            listed |= ResourceHandle::GetResource(list[i], __FILE__, __LINE__) == m_pEntity;
        return listed;
    }

    DebugOverlay m_Overlay;
    DebugOverlayEntity* m_pEntity = nullptr;
};

TEST_F(DebugOverlayEntityTest, IsARegisteredEntityAddedToTheResourceSystem)
{
    ResourceType* pType = m_pSystem->GetResourceType("DebugOverlay");
    ASSERT_NE(pType, nullptr);
    EXPECT_EQ(m_pEntity->GetResourceType(), pType);
    EXPECT_TRUE(pType->IsTypeOf(*Entity::StaticType()));
    EXPECT_STREQ(m_pEntity->GetName(), "DebugOverlay");
    EXPECT_FALSE(m_pEntity->AddNameToLookup());

    const ObjectState state = m_pEntity->GetState();
    EXPECT_TRUE(state.CanTick());
    EXPECT_TRUE(state.CanPauseTick());
    EXPECT_TRUE(state.IsEnabled());
    EXPECT_TRUE(state.IsVisible());
    EXPECT_TRUE(state.IsRunning());
    EXPECT_FLOAT_EQ(m_pEntity->GetTickOrder(), 2000.0f);
    EXPECT_TRUE(IsListed());
    ASSERT_EQ(s_Renderables.size(), 1u);
    EXPECT_EQ(s_Renderables[0], m_Overlay.GetRenderable());

    // Gives Uninit a page to remove; without it the count of 0 below would prove nothing.
    m_Overlay.AddPage("Stats");
    m_pEntity->Uninit();
    EXPECT_FALSE(IsListed());
    EXPECT_TRUE(s_Renderables.empty());
    EXPECT_EQ(m_Overlay.GetNumPages(), 0);
    delete m_pEntity;
    // Keeps TearDown from uninitialising and deleting the entity a second time.
    m_pEntity = nullptr;
}

TEST_F(DebugOverlayEntityTest, TicksAfterOrdinaryResourcesOnceItHasPages)
{
    Make("Early");
    // 3000 lies beyond the overlay's tick order of 2000, so this resource must come after it,
    // while Early keeps the default order and comes before.
    Make("Later", 3000.0f);
    m_pSystem->Tick(0.1f);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"tick:Early", "tick:Later"})) << "no pages: no input pass";

    m_Overlay.AddPage("A");
    m_Overlay.AddPage("B");
    m_Log.clear();
    TickPressingNext();
    EXPECT_EQ(m_Log, (std::vector<std::string>{"tick:Early", "overlay", "tick:Later"}));
    // One press moves from page 0 to page 1 of the two.
    EXPECT_EQ(m_Overlay.GetNextActivePage(), 1);
}

TEST_F(DebugOverlayEntityTest, PageKeysDoNothingWhileTheGameIsPaused)
{
    m_Overlay.AddPage("A");
    m_Overlay.AddPage("B");
    LoggingResource* pPauses = Make("Pauses");
    // Logs its pause tick, which proves that the paused frame really ran.
    pPauses->SetCanPauseTick(true);

    m_pSystem->Pause(true);
    TickPressingNext();
    EXPECT_EQ(m_Log, (std::vector<std::string>{"pause:Pauses"})) << "the overlay's pause tick reads no keys";
    EXPECT_EQ(m_Overlay.GetNextActivePage(), 0);

    m_pSystem->Pause(false);
    m_Log.clear();
    // The same press now turns the page, so it was the pause that held it back.
    TickPressingNext();
    EXPECT_EQ(m_Overlay.GetNextActivePage(), 1);
}
} // namespace
