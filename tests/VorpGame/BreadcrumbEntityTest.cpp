// Linked against the optimised configuration's libraries, the only ones that hold the breadcrumb.
#include "VorpGame/BreadcrumbEntity.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Input/Player.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "Tools/Engine/Physics/SplineComponent.h"
#include "Tools/Engine/Physics/TriggerComponent.h"
#include "VorpGame/CharacterEntity.h"
#include "VorpGame/ModelEntity.h"
#include "tests/Support/AssertCapture.h"
#include "tests/VorpGame/LevelEntityTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace LevelText;

namespace
{
#ifndef _OPTIMIZED
#error "The breadcrumb exists only in the optimised configuration"
#endif

// These tests place a breadcrumb entity by hand, poke it through its static entry callback or its
// channel, and check which events it queues. A listener writes event names into an EventLog;
// nothing arrives there until the resource system's channel queue is flushed, so a test acts
// first, flushes, then compares names. The fixture registers the types that the level text needs
// but leaves the breadcrumb out, which lets the first test show that level data alone cannot
// create one. The other tests call MakeCrumb before anything else, and TearDown takes that crumb
// apart again.
struct EventLog
{
    void OnEvent(const ArgList& list) { m_Names.push_back(list.GetArgSig().GetName()); }
    std::vector<std::string> m_Names;
};

// The signature is a name plus one resource handle argument; listeners are registered under it, so
// both parts describe the event they wait for.
ArgSig HandleSig(const char* pName)
{
    ArgSig sig(pName);
    sig.AddResourceHandle();
    return sig;
}

std::string CharacterText(const char* pId, const char* pPlayerType)
{
    return EntityText("CharacterEntityData", pId, pPlayerType, "",
                      Field("CharacterPrefix", "System.String", "Hero") + Field("MaxHP", "System.Single", "3") +
                          Field("TraversalPlane", "System.Guid", "00000000-0000-0000-0000-000000000000") +
                          MatrixField("WorldMatrix", "1 0 0  0 1 0  0 0 1  0 0 0") +
                          Field("PlayerType", "System.Enum", pPlayerType) +
                          Field("RoamPathMovementType", "System.Enum", "Looping"));
}

class BreadcrumbEntityTest : public LevelEntityTest
{
protected:
    // ModelEntity and CharacterEntity are registered because the tests load both from level text.
    void SetUp() override
    {
        LevelEntityTest::SetUp();
        InitWorld();
        Engine::Instance()->TestSetInRenderSafeBlock(true);
        ModelComponent::Register();
        PhysicsComponent::Register();
        SplineComponent::Register();
        TriggerComponent::Register();
        ModelEntity::Register();
        CharacterEntity::Register();
    }
    void TearDown() override
    {
        // The pointer is null when a test never called MakeCrumb. Otherwise the steps of MakeCrumb
        // are undone in reverse, and the crumb leaves the resource system before it is deleted, so
        // the system keeps no pointer to freed memory.
        if (m_pCrumb)
        {
            m_pCrumb->Unbind();
            ResourceSystem::Instance()->RemoveResource(m_pCrumb);
            m_pCrumb->Uninit();
            delete m_pCrumb;
            m_pCrumb = nullptr;
        }
        TearDownEntities();
        // The engine is a shared instance, so the flag set in SetUp would otherwise carry over
        // into the next test.
        Engine::Instance()->TestSetInRenderSafeBlock(false);
        LevelEntityTest::TearDown();
    }

    /// The game never registers the type; the behaviour tests do, to place one by hand.
    BreadcrumbEntity* MakeCrumb()
    {
        ResourceSystem::Instance()->AddResourceType("BreadcrumbEntity", "Entity", &BreadcrumbEntity::s_Serializer);
        m_pCrumb = new BreadcrumbEntity;
        m_pCrumb->Init("Crumb", false);
        ResourceSystem::Instance()->AddResource(m_pCrumb);
        m_pCrumb->Bind();
        // This listener waits for "Entered" alone, so Flush reports no other event of the crumb.
        m_pCrumb->GetChannel()->AddEventListener(EventMap<EventLog>(HandleSig("Entered"), &m_Log, &EventLog::OnEvent));
        return m_pCrumb;
    }
    std::vector<std::string> Flush()
    {
        // Events wait in the queue until this call delivers them. The swap then empties the log,
        // so each Flush returns just what came since the one before.
        ResourceSystem::Instance()->FlushChannelQueue();
        std::vector<std::string> names;
        names.swap(m_Log.m_Names);
        return names;
    }

    // Owned by the fixture: created in MakeCrumb, deleted in TearDown.
    BreadcrumbEntity* m_pCrumb = nullptr;
    EventLog m_Log;
};

TEST_F(BreadcrumbEntityTest, LevelDataNamingTheTypeCreatesNothing)
{
    EXPECT_FALSE(ResourceSystem::Instance()->DoesTypeExist("BreadcrumbEntity"));
    EXPECT_EQ(nullptr, Load(EntityText("BreadcrumbEntityData", "00000000-0000-0000-0000-0000000008b1", "Crumb", "",
                                       MatrixField("WorldMatrix", "1 0 0  0 1 0  0 0 1  0 0 0"))));
    ExpectAssert("BreadcrumbEntity");
}

TEST_F(BreadcrumbEntityTest, OnlyAHumanDrivenCharacterQueuesEntered)
{
    struct Case
    {
        const char* m_pId;
        const char* m_pPlayerType;
        bool m_Entered;
    };
    const Case cases[] = {
        {"00000000-0000-0000-0000-0000000008c1", "Human", true},
        {"00000000-0000-0000-0000-0000000008c2", "AI", false},
    };
    BreadcrumbEntity* pCrumb = MakeCrumb();
    ResourceHandleScope own(pCrumb);
    // Both characters stay loaded through the loop, hence the separate ids.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pPlayerType);
        Entity* pCharacter = Load(CharacterText(c.m_pId, c.m_pPlayerType));
        ASSERT_NE(nullptr, pCharacter);
        ResourceHandleScope entering(pCharacter);
        // The callback is static and takes both sides as handles, so the test can call it directly
        // without moving a character into a trigger.
        BreadcrumbEntity::OnEntered(nullptr, entering.GetHandle(), own.GetHandle());
        EXPECT_EQ(c.m_Entered ? std::vector<std::string>({"Entered"}) : std::vector<std::string>(), Flush());
    }
    // An entity that is no character queues nothing either.
    Entity* pProp = Load(EntityText("ModelEntityData", "00000000-0000-0000-0000-0000000008c3", "Prop", ModelText(),
                                    MatrixField("WorldMatrix", "1 0 0  0 1 0  0 0 1  0 0 0")));
    ASSERT_NE(nullptr, pProp);
    ResourceHandleScope prop(pProp);
    BreadcrumbEntity::OnEntered(nullptr, prop.GetHandle(), own.GetHandle());
    EXPECT_TRUE(Flush().empty());
}

TEST_F(BreadcrumbEntityTest, MarkAsNextQueuesMarkedAsNextWithTheHandle)
{
    BreadcrumbEntity* pCrumb = MakeCrumb();
    EventLog marked;
    EventMap<EventLog> map(HandleSig("MarkedAsNext"), &marked, &EventLog::OnEvent);
    pCrumb->GetChannel()->AddEventListener(map);
    ResourceHandleScope own(pCrumb);
    pCrumb->GetChannel()->ExecuteMethod(ArgList("MarkAsNext", own.GetHandle()));
    // Still empty here: running the method only queues the event, and the flush below delivers it.
    EXPECT_TRUE(marked.m_Names.empty());
    ResourceSystem::Instance()->FlushChannelQueue();
    EXPECT_EQ(std::vector<std::string>({"MarkedAsNext"}), marked.m_Names);
    // The listener points at the local log, while the crumb lives on until TearDown, so it has to
    // be removed before this scope ends.
    pCrumb->GetChannel()->RemoveEventListener(map);
}
} // namespace
