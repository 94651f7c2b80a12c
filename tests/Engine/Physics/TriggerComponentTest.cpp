/*
 * Checks how a trigger volume turns overlaps into Entered and Exited events. On a tick the trigger
 * gathers the entities its phantom overlaps and those queued by hand, applies its filters and
 * compares the result with the members it had. Tick runs one such pass and returns the events,
 * while Flush returns events raised without a pass, as when a trigger is disabled or resized.
 * Events are compared as text in order, so the sequence of entries and exits is tested too.
 */
#include "tests/Engine/Core/ObjectDataFixture.h"
#include "tests/Engine/Physics/TriggerTestSupport.h"

#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Physics/EntityCollectors.h"

// Parents are given by name: Runner derives from Walker, and Walker from Entity. This chain is
// what lets a "Walker" filter accept a runner as well.
VQ_DEFINE_RESOURCE_TYPE(Walker, "Walker", "Entity", nullptr)
VQ_DEFINE_RESOURCE_TYPE(Runner, "Runner", "Walker", nullptr)

namespace
{
// Records callbacks made through plain function pointers. The functions are static, so the log
// itself travels as the user data and is cast back here.
struct CallbackLog
{
    static void Entered(TriggerComponent* pTrigger, ResourceHandle* pEntity, void* pUserData)
    {
        static_cast<CallbackLog*>(pUserData)->m_Calls.push_back("entered:" + EventLog::Name(pEntity));
        static_cast<CallbackLog*>(pUserData)->m_pTrigger = pTrigger;
    }
    static void Exited(TriggerComponent*, ResourceHandle* pEntity, void* pUserData)
    {
        static_cast<CallbackLog*>(pUserData)->m_Calls.push_back("exited:" + EventLog::Name(pEntity));
    }
    // Both callbacks append to one list, which keeps their relative order visible.
    std::vector<std::string> m_Calls;
    TriggerComponent* m_pTrigger = nullptr;
};

class TriggerComponentTest : public TriggerTest
{
};

// Membership is remembered between ticks, so staying inside is silent and leaving is reported a
// single time.
TEST_F(TriggerComponentTest, OneEnteredWhileInsideAndOneExitedOnTheFirstTickMissing)
{
    TriggerComponent* pTrigger = MakeTrigger(MakeVolume(ShapeType_Box, 2.0f, 2.0f, 2.0f));
    CallbackLog callbacks;
    pTrigger->SetCallbacks(&CallbackLog::Entered, &CallbackLog::Exited, &callbacks);
    Walker* pA = MakeWalker("A", 0.0f, 0.0f, 0.0f);

    EXPECT_EQ(Tick(pTrigger), (Events{"Entered(Owner,A)"}));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Tick(pTrigger), Events{});
    EXPECT_EQ(Handle(pA), pTrigger->GetIntersectingEntities()[0]);
    // The box reaches 1 from its centre, so x = 10 is well outside.
    MoveWalker(pA, 10.0f, 0.0f, 0.0f);
    EXPECT_EQ(Tick(pTrigger), (Events{"Exited(Owner,A)"}));
    EXPECT_EQ(Tick(pTrigger), Events{});
    EXPECT_EQ(callbacks.m_Calls, (std::vector<std::string>{"entered:A", "exited:A"}));
    EXPECT_EQ(pTrigger, callbacks.m_pTrigger);
}

// One tick sees B arrive and A leave. The entry has to be reported first, although A was the
// earlier member.
TEST_F(TriggerComponentTest, EntriesComeBeforeExitsAndTheOwnersBodiesNeverCount)
{
    TriggerComponent* pTrigger = MakeTrigger(MakeVolume(ShapeType_Box, 2.0f, 2.0f, 2.0f));
    // The owner's own body stands in the middle of its trigger.
    Component ownBody;
    ownBody.Init("Own", m_pOwner, true);
    hkpRigidBody* pOwn = AddBox(0.0f, 0.0f, 0.0f, CollisionLayer_CharacterProxy);
    // Ties the body to a component of the trigger's owner. The trigger can recognise the body as
    // the owner's through this property and leave it out of the count.
    pOwn->addProperty(PhysicsSystem::kComponentProperty, hkpPropertyValue(&ownBody));

    Walker* pA = MakeWalker("A", 0.0f, 0.0f, 0.0f);
    Walker* pB = MakeWalker("B", 10.0f, 0.0f, 0.0f);
    EXPECT_EQ(Tick(pTrigger), (Events{"Entered(Owner,A)"}));
    MoveWalker(pA, 10.0f, 0.0f, 0.0f);
    MoveWalker(pB, 0.5f, 0.0f, 0.0f);
    EXPECT_EQ(Tick(pTrigger), (Events{"Entered(Owner,B)", "Exited(Owner,A)"}));
    // The body's property holds the address of ownBody, a local, so the body leaves the world
    // before that component goes out of scope.
    GetWorld()->removeEntity(pOwn);
}

// A queued entity counts for one tick. Far is outside the box throughout: queuing it again keeps
// it a member, and the first tick without a report makes it exit.
TEST_F(TriggerComponentTest, QueuedCharacterCountsLikeAFoundOneUntilNobodyReportsIt)
{
    TriggerComponent* pTrigger = MakeTrigger(MakeVolume(ShapeType_Box, 2.0f, 2.0f, 2.0f));
    Walker* pFar = MakeWalker("Far", 50.0f, 0.0f, 0.0f);
    pTrigger->AddToIntersectingQueue(Handle(pFar));
    // Queued twice on purpose; the duplicate must still give a single Entered.
    pTrigger->AddToIntersectingQueue(Handle(pFar));
    EXPECT_EQ(Tick(pTrigger), (Events{"Entered(Owner,Far)"}));
    pTrigger->AddToIntersectingQueue(Handle(pFar));
    EXPECT_EQ(Tick(pTrigger), Events{});
    EXPECT_EQ(Tick(pTrigger), (Events{"Exited(Owner,Far)"}));
}

TEST_F(TriggerComponentTest, QueuedCharacterRemovedBeforeTheTickIsSkippedSafely)
{
    TriggerComponent* pTrigger = MakeTrigger(MakeVolume(ShapeType_Box, 2.0f, 2.0f, 2.0f));
    Walker* pGone = MakeWalker("Gone", 50.0f, 0.0f, 0.0f);
    ResourceHandle* pHandle = Handle(pGone);
    const unsigned int refs = pHandle->GetRefCount();
    pTrigger->AddToIntersectingQueue(pHandle);
    // The queue holds the handle: removing the character leaves it valid, and unloaded.
    EXPECT_EQ(refs + 1, pHandle->GetRefCount());
    // Gone is the walker made last, so this takes its entry off the fixture's list before the
    // walker itself is removed.
    m_Walkers.pop_back();
    RemoveWalker(pGone);
    // The handle is still queued here, but it no longer has a loaded entity behind it, so it
    // produces neither an entry nor a member.
    EXPECT_EQ(Tick(pTrigger), Events{});
    EXPECT_EQ(0, pTrigger->GetNumIntersecting());
}

TEST_F(TriggerComponentTest, FiltersDecideWhoCounts)
{
    Player human, ai;
    human.Init(PlayerHuman, nullptr);
    ai.Init(PlayerAI, nullptr);
    // All four stand between x = 0 and 0.6, inside a box that reaches 2 from its centre, so a
    // missing name is due to the filters and not to position.
    MakeWalker("Plain", 0.0f, 0.0f, 0.0f);
    MakeWalker<Runner>("Runner", 0.2f, 0.0f, 0.0f);
    GivePlayer(MakeWalker("Human", 0.4f, 0.0f, 0.0f), &human);
    GivePlayer(MakeWalker<Runner>("Bot", 0.6f, 0.0f, 0.0f), &ai);
    // One pair of filter texts and the events expected from the first tick of a trigger made with
    // them.
    struct Case
    {
        const char* m_pPlayer;
        const char* m_pEntity;
        Events m_Entered;
    } cases[] = {
        // Without a type filter the player filter is not consulted.
        {"Human",
         "None",
         {"Entered(Owner,Plain)", "Entered(Owner,Runner)", "Entered(Owner,Human)", "Entered(Owner,Bot)"}},
        // With one, the player decides whatever the entity's type.
        {"Human", "Runner", {"Entered(Owner,Human)"}},
        {"AI", "Walker", {"Entered(Owner,Bot)"}},
        // With no player filter, the type or a type derived from it.
        {"None",
         "Walker",
         {"Entered(Owner,Plain)", "Entered(Owner,Runner)", "Entered(Owner,Human)", "Entered(Owner,Bot)"}},
        {"None", "Runner", {"Entered(Owner,Runner)", "Entered(Owner,Bot)"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.m_pPlayer) + "/" + c.m_pEntity);
        TriggerComponent* pTrigger = MakeTrigger(MakeVolume(ShapeType_Box, 4.0f, 2.0f, 2.0f), c.m_pPlayer, c.m_pEntity);
        EXPECT_EQ(Tick(pTrigger), c.m_Entered);
        // The walkers stay for the next case, so this trigger is switched off and its exits
        // flushed; otherwise they would show up among the next trigger's events.
        pTrigger->Enable(false);
        Flush();
    }
}

// The match is case-sensitive: "AI" converts, while "human" asserts and comes back as None.
TEST_F(TriggerComponentTest, FilterTextsConvertOrAssert)
{
    EXPECT_EQ(TriggerComponent::PlayerFilterType_AI, TriggerComponent::PlayerFilterTypeFromString("AI"));
    EXPECT_EQ(TriggerComponent::PlayerFilterType_None, TriggerComponent::PlayerFilterTypeFromString("human"));
    ExpectAssert("No matching enum found for human");

    // An unregistered type asserts in the lookup, and then nothing can be of it.
    TriggerComponent* pTrigger = MakeTrigger(MakeVolume(ShapeType_Box, 2.0f, 2.0f, 2.0f), "None", "Nobody");
    ExpectAssert("ResourceType: Nobody not added to ResourceSystem");
    // The unknown type still counts as a filter. Were it treated as no filter, the trigger would
    // accept everyone instead of nobody.
    EXPECT_TRUE(pTrigger->FiltersEntities());
    MakeWalker("A", 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(Tick(pTrigger), Events{});
}

// Disabling the owner empties the trigger at once, without waiting for a tick, and takes its
// phantom out of the world.
TEST_F(TriggerComponentTest, DisablingTheOwnerExitsEveryoneAndEnablingBringsThemBack)
{
    TriggerComponent* pTrigger = MakeTrigger(MakeVolume(ShapeType_Box, 4.0f, 2.0f, 2.0f));
    MakeWalker("A", -1.0f, 0.0f, 0.0f);
    MakeWalker("B", 0.0f, 0.0f, 0.0f);
    MakeWalker("C", 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(3u, Tick(pTrigger).size());

    m_pOwner->Enable(false);
    EXPECT_EQ(Flush(), (Events{"Exited(Owner,A)", "Exited(Owner,B)", "Exited(Owner,C)"}));
    EXPECT_EQ(nullptr, pTrigger->GetShapePhantom()->getWorld());
    EXPECT_EQ(0, pTrigger->GetNumIntersecting());

    m_pOwner->Enable(true);
    EXPECT_EQ(GetWorld(), pTrigger->GetShapePhantom()->getWorld());
    // Enabling restores the phantom immediately, but membership is worked out on a tick, so no
    // entry is reported before then.
    EXPECT_EQ(Flush(), Events{});
    EXPECT_EQ(Tick(pTrigger), (Events{"Entered(Owner,A)", "Entered(Owner,B)", "Entered(Owner,C)"}));
}

// A sphere ignores the resize and keeps its phantom, volume and members. A box gets new geometry:
// its members exit at once and enter again on the next tick, even if they never moved.
TEST_F(TriggerComponentTest, ResizeRebuildsOnlyBoxesAndMembersReenter)
{
    TriggerComponent* pSphere = MakeTrigger(MakeVolume(ShapeType_Sphere, 2.0f, 2.0f, 2.0f));
    MakeWalker("A", 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(Tick(pSphere), (Events{"Entered(Owner,A)"}));
    hkpShapePhantom* pSpherePhantom = pSphere->GetShapePhantom();
    Vector bigger(6.0f, 6.0f, 6.0f);
    pSphere->ResizeTrigger(bigger);
    EXPECT_EQ(pSpherePhantom, pSphere->GetShapePhantom());
    EXPECT_EQ(2.0f, pSphere->GetVolume().GetWidth());
    EXPECT_EQ(Flush(), Events{});

    TriggerComponent* pBox = MakeTrigger(MakeVolume(ShapeType_Box, 2.0f, 2.0f, 2.0f));
    // The sphere still has A as a member but is not ticked again, so this entry comes from the
    // box.
    EXPECT_EQ(Tick(pBox), (Events{"Entered(Owner,A)"}));
    // The zero height is raised to the minimum of 0.01, giving (3, 0.01, 3).
    Vector flat(3.0f, 0.0f, 3.0f);
    pBox->ResizeTrigger(flat);
    EXPECT_EQ(Flush(), (Events{"Exited(Owner,A)"}));
    EXPECT_TRUE(pBox->GetState().IsEnabled());
    // The phantom is asked for again after the resize, as the box has been rebuilt.
    EXPECT_EQ(GetWorld(), pBox->GetShapePhantom()->getWorld());
    EXPECT_TRUE(Vector(3.0f, 0.01f, 3.0f) == pBox->GetVolume().GetDimensions());
    EXPECT_EQ(Tick(pBox), (Events{"Entered(Owner,A)"}));
}

TEST_F(TriggerComponentTest, GeometryTakesMinimumSizesGroupsAndPlacementLocalFirst)
{
    // Read before the components below exist. Asking does not use the number up: trigger1 receives
    // this same value.
    const int group = TriggerComponent::GetNextSystemGroup();
    Trigger trigger;
    trigger.SetVolume(MakeVolume(ShapeType_Box, 0.0f, 2.0f, 0.0f));
    trigger.SetMatrix(Matrix(Vector(0.0f, 1.0f, 0.0f)));
    TriggerComponent trigger1, trigger2;
    trigger1.Init(trigger, m_pOwner, TriggerComponent::PlayerFilterType_None, "None");
    EXPECT_STREQ("Trigger", trigger1.GetName());
    EXPECT_TRUE(trigger1.GetState().IsEnabled());
    EXPECT_EQ(group, trigger1.GetSystemGroup());
    // trigger2 has its group without ever being initialized, so groups are handed out at
    // construction, in order of declaration.
    EXPECT_EQ(group + 1, trigger2.GetSystemGroup());
    EXPECT_TRUE(Vector(0.01f, 2.0f, 0.01f) == trigger1.GetVolume().GetDimensions());
    // Made out of the world; the owner's state brings it in.
    EXPECT_EQ(nullptr, trigger1.GetShapePhantom()->getWorld());
    // The cast gives the address of the Component base, which is the type the lookup returns.
    EXPECT_EQ(static_cast<Component*>(&trigger1), GetOwningComponent(*trigger1.GetShapePhantom()->getCollidable()));

    Matrix world(Vector(0.0f, 0.0f, 1.0f), 1.5707964f);
    world.SetTranslation(Vector(5.0f, 0.0f, 0.0f));
    trigger1.SetWorldMatrix(&world);
    Matrix placed, expected;
    trigger1.GetWorldMatrix(&placed);
    // Local first: the offset (0, 1, 0) is turned onto the x axis and then moved by 5, so y ends
    // at 0. World first would give (5, 1, 0).
    Math::Multiply(&expected, Matrix(Vector(0.0f, 1.0f, 0.0f)), world);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(expected.matrix[r][c], placed.matrix[r][c], 1e-5f);
    trigger1.Uninit();
    EXPECT_EQ(nullptr, trigger1.GetShapePhantom());
}

// Both components go through the same Init. The full data sets each value checked below; the bare
// data shows the defaults, which are no player filter, no entity filter and an identity local
// matrix.
TEST_F(TriggerComponentTest, LevelDataFillsTheTriggerAndMissingFiltersMeanNone)
{
    TriggerComponent full, bare;
    for (TriggerComponent* pTrigger : {&full, &bare})
    {
        FixtureStream fixture(pTrigger == &full ? "TriggerComponent.bxml" : "TriggerComponentBare.bxml");
        ASSERT_FALSE(fixture.IsEmpty());
        ObjectSerializer serializer;
        ASSERT_TRUE(serializer.Load(fixture.Get()));
        // Selects the trigger's data object for the fields Init reads, until the end of this pass.
        SerializerScope scope("QN.Data.Level.TriggerComponentData", &serializer);
        pTrigger->Init(&serializer, m_pOwner);
    }
    EXPECT_STREQ("Pickup", full.GetName());
    EXPECT_EQ(ShapeType_Sphere, full.GetVolume().GetShape());
    EXPECT_EQ(3.0f, full.GetVolume().GetWidth());
    EXPECT_EQ(TriggerComponent::PlayerFilterType_Human, full.GetPlayerFilterType());
    EXPECT_TRUE(full.FiltersEntities());
    EXPECT_STREQ("Runner", full.GetEntityFilterType().ToString());
    Matrix local;
    full.GetLocalMatrix(&local);
    EXPECT_TRUE(Matrix(Vector(0.0f, 2.0f, 0.0f)) == local);

    EXPECT_EQ(TriggerComponent::PlayerFilterType_None, bare.GetPlayerFilterType());
    EXPECT_FALSE(bare.FiltersEntities());
    bare.GetLocalMatrix(&local);
    EXPECT_TRUE(Math::IdentityMatrix == local);
    full.Uninit();
    bare.Uninit();
}
} // namespace
