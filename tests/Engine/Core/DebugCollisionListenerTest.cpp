/*
 * Sends collision events through resource channels and reads back the debug markers that a
 * listener leaves in a marker store. The fixture supplies two resources with their handles, a
 * builder for the event and a registry hook answered from a file-level switch. Each test makes its
 * own listener on the fixture's store, which starts empty for every test and outlives the
 * listener.
 */
#include "Tools/Engine/Core/DebugCollisionListener.h"
#include "Tools/Engine/Foundation/DebugCollision.h"
#include "Tools/Engine/Foundation/DebugDisplayHooks.h"
#include "tests/Engine/Core/CoreTestResources.h"

namespace
{
// At file scope because the hook's lambda captures nothing; SetUp turns it on again so that no
// test inherits an earlier value.
bool s_RenderContactPoints = true;

class DebugCollisionListenerTest : public ResourceSystemTest
{
protected:
    void SetUp() override
    {
        ResourceSystemTest::SetUp();
        s_RenderContactPoints = true;
        // Matches on the value's name alone and ignores the key; other names get the caller's
        // default.
        g_DebugDisplayHooks.m_pGetRegistryBool = [](const char*, const char* value, bool defaultValue)
        { return std::string(value) == "RenderContactPoints" ? s_RenderContactPoints : defaultValue; };
        m_pSelf = Make("Self");
        m_pOther = Make<DerivedResource>("Other");
        m_pSelfHandle = m_pSystem->GetHandle(m_pSelf->GetResourceID());
        m_pOtherHandle = m_pSystem->GetHandle(m_pOther->GetResourceID());
    }
    void TearDown() override
    {
        // Handed back before the base class tears down, since they came from its resource system.
        m_pSelfHandle->Release();
        m_pOtherHandle->Release();
        g_DebugDisplayHooks = DebugDisplayHooks();
        ResourceSystemTest::TearDown();
    }

    /// As the entities queue it on their own channel.
    ArgList EntityEvent(const Vector& point, const Vector& normal)
    {
        // Nine arguments follow the event's name, and their types must keep matching the
        // listener's GetSignature().
        return ArgList("OnCollisionDetected", m_pSelfHandle, m_pOtherHandle, "PhysicsComponent", point, normal, 0.05f,
                       3.5f, 0, 2);
    }

    DebugCollision m_Markers;
    LoggingResource* m_pSelf = nullptr;
    DerivedResource* m_pOther = nullptr;
    ResourceHandle* m_pSelfHandle = nullptr;
    ResourceHandle* m_pOtherHandle = nullptr;
};

TEST_F(DebugCollisionListenerTest, ListensForTheEntitiesNineArgumentEvent)
{
    DebugCollisionListener listener(&m_Markers);
    EXPECT_TRUE(EntityEvent(Math::ZeroVector, Math::YVector).GetArgSig() == DebugCollisionListener::GetSignature());

    // Sent on a derived type's instance channel, it climbs to the base resource type's channel.
    m_pOther->GetChannel()->SendEvent(EntityEvent(Vector(1, 2, 3), Vector(0, 0, 1)));
    ASSERT_EQ(m_Markers.GetNumMarkers(), 1);
    EXPECT_EQ(m_Markers.GetMarker(0).mark, Vector(1, 2, 3));
    EXPECT_EQ(m_Markers.GetMarker(0).normal, Vector(0, 0, 1));
    EXPECT_EQ(m_Markers.GetMarker(0).time, 1.0f);
    EXPECT_EQ(m_Markers.GetMarker(0).color, 0xFFFF0000u);

    // Queued, as the entities do, it arrives with the resource system's tick.
    m_pSelf->GetChannel()->QueueEvent(EntityEvent(Vector(4, 5, 6), Vector(0, 1, 0)));
    // Still the one marker from the sent event: queueing alone delivers nothing.
    EXPECT_EQ(m_Markers.GetNumMarkers(), 1);
    m_pSystem->Tick(0.01f);
    ASSERT_EQ(m_Markers.GetNumMarkers(), 2);
    EXPECT_EQ(m_Markers.GetMarker(1).mark, Vector(4, 5, 6));
    EXPECT_EQ(m_Markers.GetMarker(1).normal, Vector(0, 1, 0));
}

TEST_F(DebugCollisionListenerTest, EightArgumentFormIsAcceptedToo)
{
    DebugCollisionListener listener(&m_Markers);
    // The same arguments without the component string, which leaves eight.
    ArgList nameless("OnCollisionDetected", m_pSelfHandle, m_pOtherHandle, Vector(7, 8, 9), Vector(1, 0, 0), 0.05f,
                     3.5f, 0, 2);
    EXPECT_TRUE(nameless.GetArgSig() == DebugCollisionListener::GetNamelessSignature());
    m_pSelf->GetChannel()->SendEvent(nameless);
    ASSERT_EQ(m_Markers.GetNumMarkers(), 1);
    EXPECT_EQ(m_Markers.GetMarker(0).mark, Vector(7, 8, 9));
    EXPECT_EQ(m_Markers.GetMarker(0).normal, Vector(1, 0, 0));
}

TEST_F(DebugCollisionListenerTest, NoMarkersWhileSwitchedOffOrAfterTheListenerGoes)
{
    {
        DebugCollisionListener listener(&m_Markers);
        // Switched off after the listener was made, so the setting has to be consulted later than
        // construction.
        s_RenderContactPoints = false;
        m_pSelf->GetChannel()->SendEvent(EntityEvent(Vector(1, 2, 3), Vector(0, 0, 1)));
        EXPECT_EQ(m_Markers.GetNumMarkers(), 0);
        // On again before the listener goes, so the zero below can only come from its absence.
        s_RenderContactPoints = true;
    }
    m_pSelf->GetChannel()->SendEvent(EntityEvent(Vector(1, 2, 3), Vector(0, 0, 1)));
    EXPECT_EQ(m_Markers.GetNumMarkers(), 0);
}
} // namespace
