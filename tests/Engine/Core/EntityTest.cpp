/*
 * Checks how an entity drives its components: binding, ticking, state changes, lookup by name or
 * type, and teardown. Most tests build a WorldEntity with MakeEntity, which returns it already
 * prebound and bound, and many compare the "call:name" entries that RecordingComponent writes to
 * the shared m_Log. Building fills that log too, so a test that cares only about later calls
 * clears it first. The fixture's TearDown destroys these entities unless a test calls
 * DestroyEntity itself, while an entity on the stack has to be uninitialised by its own test.
 */
#include "tests/Engine/Core/EntityTestTypes.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
typedef std::vector<std::string> Log;

TEST_F(EntityTest, RegistersAsEntityUnderResource)
{
    EXPECT_STREQ(Entity::StaticType()->ToString(), "Entity");
    EXPECT_STREQ(Entity::StaticType()->GetBaseType()->ToString(), "Resource");
    EXPECT_TRUE(WorldEntity::StaticType()->IsTypeOf(*Entity::StaticType()));
    EXPECT_STREQ(Entity::GetNamespace(), "QN.Data.Level.EntityData");
    EXPECT_STREQ(Component::GetNamespace(), "QN.Data.Level.ComponentData");
}

TEST_F(EntityTest, BindingPassesReachEveryComponentInOrder)
{
    WorldEntity* pEntity = MakeEntity("Crate", nullptr, {"A", "B"});
    // Bind notifies the components of the state once they are bound.
    EXPECT_EQ(m_Log, (Log{"prebind:A", "prebind:B", "bind:A", "bind:B", "state:A", "state:B"}));
    m_Log.clear();
    // RecordingComponent logs Resolve and PostResolve, so the empty log below shows that the
    // entity does not pass these two calls on to its components.
    pEntity->Resolve();
    pEntity->PostResolve();
    EXPECT_TRUE(m_Log.empty());
}

TEST_F(EntityTest, ComponentsTickOnlyWhenTheyCanTickAndAreEnabledAndRunning)
{
    struct Case
    {
        const char* pName;
        u32 bits;
        bool ticks;
    };
    // A component needs all three bits to tick; the cases below add unrelated bits to this mask or
    // take one needed bit away.
    const u32 all = ObjectState::State_CanTick | ObjectState::State_Enabled | ObjectState::State_Running;
    const Case cases[] = {
        {"all", all, true},
        {"allVisiblePaused", all | ObjectState::State_Visible | ObjectState::State_CanPauseTick, true},
        {"noCanTick", all & ~u32(ObjectState::State_CanTick), false},
        {"pauseTickOnly", (all & ~u32(ObjectState::State_CanTick)) | ObjectState::State_CanPauseTick, false},
        {"disabled", all & ~u32(ObjectState::State_Enabled), false},
        {"notRunning", all & ~u32(ObjectState::State_Running), false},
        {"none", 0, false},
    };
    WorldEntity* pEntity = MakeEntity("Ticker");
    for (const Case& c : cases)
    {
        // Added after MakeEntity has bound the entity, so these components never see Prebind or
        // Bind; ticking depends on their state bits alone.
        RecordingComponent* pComponent = MakeComponent(pEntity, c.pName);
        pComponent->SetState(ObjectState(c.bits));
    }
    // The entity's own state plays no part in the per-component test.
    pEntity->SetState(ObjectState::Deactivate());
    m_Log.clear();
    pEntity->Tick(0.5f);
    pEntity->PostTick(0.5f);
    pEntity->PauseTick(0.5f);
    // Each pass visits the components in the order they were added. "all" lacks State_CanPauseTick
    // and still gets PauseTick, while "pauseTickOnly" has that bit and gets nothing, so
    // State_CanTick decides all three passes.
    EXPECT_EQ(m_Log, (Log{"tick:all", "tick:allVisiblePaused", "post:all", "post:allVisiblePaused", "pause:all",
                          "pause:allVisiblePaused"}));
}

TEST_F(EntityTest, StateChangesSetTheirBitsAndNotifyEveryComponent)
{
    std::vector<RecordingComponent*> components;
    WorldEntity* pEntity = MakeEntity("Door", &components, {"Hinge", "Lock"});
    // Start from a switched-off entity and zero the counters, since binding has already notified
    // each component once.
    pEntity->SetState(ObjectState::Deactivate());
    for (RecordingComponent* pComponent : components)
        pComponent->m_StateChanges = 0;

    struct Step
    {
        const char* pName;
        void (*apply)(Entity*);
        u32 expected;
    };
    const u32 V = ObjectState::State_Visible, E = ObjectState::State_Enabled, R = ObjectState::State_Running,
              F = ObjectState::State_ForceHidden;
    // The steps run in sequence on one entity, so each expected value builds on the one before.
    // Hiding removes V, force hiding adds F to E | R, and disabling then removes E and R but
    // leaves F. Lifting the forced hide ends at 0, because it does not bring V back.
    const Step steps[] = {
        {"enable", [](Entity* p) { p->Enable(true); }, E | R | V},
        {"enable again", [](Entity* p) { p->Enable(true); }, E | R | V},
        {"pause", [](Entity* p) { p->Pause(true); }, E | V},
        {"resume", [](Entity* p) { p->Pause(false); }, E | R | V},
        {"hide", [](Entity* p) { p->Show(false); }, E | R},
        {"force hide", [](Entity* p) { p->ForceHide(true); }, E | R | F},
        {"disable", [](Entity* p) { p->Enable(false); }, F},
        {"unforce", [](Entity* p) { p->ForceHide(false); }, 0},
    };
    int notifications = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.pName);
        step.apply(pEntity);
        // Every step counts as one notification, even "enable again", which leaves the bits as
        // they were.
        ++notifications;
        EXPECT_EQ(pEntity->GetState().GetBits(), step.expected);
        EXPECT_EQ(pEntity->IsEnabled(), (step.expected & E) != 0);
        for (RecordingComponent* pComponent : components)
        {
            EXPECT_EQ(pComponent->m_StateChanges, notifications);
            // The entity never rewrites its components' own states.
            EXPECT_EQ(pComponent->GetState().GetBits(), ObjectState::Activate().GetBits());
        }
    }
}

TEST_F(EntityTest, UnbindClearsTheStateAndNotifiesBeforeUnbinding)
{
    WorldEntity* pEntity = MakeEntity("Lever", nullptr, {"A", "B"});
    // Adds a bit that Activate did not set, so the zero below covers more than undoing the
    // activation.
    pEntity->SetCanTick(true);
    m_Log.clear();
    pEntity->Unbind();
    EXPECT_EQ(pEntity->GetState().GetBits(), 0u);
    // Both components hear of the cleared state before either is unbound, so StateChanged still
    // runs on bound components.
    EXPECT_EQ(m_Log, (Log{"state:A", "state:B", "unbind:A", "unbind:B"}));

    // Binding again leaves it off until something enables it.
    pEntity->Bind();
    // The entity is bound again at this point, which suits TearDown: it unbinds whatever is left
    // in m_Entities.
    EXPECT_EQ(pEntity->GetState().GetBits(), 0u);
}

TEST_F(EntityTest, SameNamedComponentsAreAllDrivenAndFreedTheLastAnswersByName)
{
    WorldEntity* pEntity = MakeEntity("Twins");
    RecordingComponent* pFirst = MakeComponent(pEntity, "Twin");
    RecordingComponent* pSecond = MakeComponent(pEntity, "Twin");
    EXPECT_EQ(pEntity->GetComponentCount(), 2);
    // Lookup by name returns the later of two equal names, is case-sensitive, and gives null for
    // an unknown or null name.
    EXPECT_EQ(pEntity->GetComponent("Twin"), pSecond);
    EXPECT_EQ(pEntity->GetComponent("twin"), nullptr);
    EXPECT_EQ(pEntity->GetComponent("Nobody"), nullptr);
    EXPECT_EQ(pEntity->GetComponent(nullptr), nullptr);

    // Activate supplies the enabled and running bits and Tick the tick bit; without both, the Tick
    // call below would log nothing.
    pFirst->SetState(ObjectState::Activate() | ObjectState::Tick());
    pSecond->SetState(ObjectState::Activate() | ObjectState::Tick());
    m_Log.clear();
    pEntity->Prebind();
    pEntity->Tick(0.1f);
    EXPECT_EQ(m_Log, (Log{"prebind:Twin", "prebind:Twin", "tick:Twin", "tick:Twin"}));

    m_Log.clear();
    // Also takes the entity out of m_Entities, so TearDown does not destroy it a second time.
    DestroyEntity(pEntity);
    // Every component is uninitialised before any is freed.
    EXPECT_EQ(m_Log, (Log{"state:Twin", "state:Twin", "unbind:Twin", "unbind:Twin", "uninit:Twin", "uninit:Twin",
                          "delete:Twin", "delete:Twin"}));
    EXPECT_EQ(RecordingComponent::s_Live, 0);
}

TEST_F(EntityTest, GetComponentsCollectsTheTypeAndDerivedTypesWithoutClearing)
{
    WorldEntity* pEntity = MakeEntity("Lamp");
    Component* pSpot = MakeComponent<RecordingComponent>(pEntity, "Plain");
    // Built by hand because MakeComponent sets m_pLog, a member that only RecordingComponent and
    // its subclasses have.
    TestSpotLightComponent* pLight = new TestSpotLightComponent;
    pLight->Init("Spot", pEntity, true);
    pEntity->AddComponent(pLight);
    Component* pPlayable = MakeComponent<PlayableComponent>(pEntity, "Playable");

    ContainerList<Component*> list(4, -1, INT_MAX);
    Component* pMarker = nullptr;
    // A null entry placed first shows that GetComponents appends: the list ends as marker, Plain,
    // Playable, and the light is left out.
    list.Add(pMarker);
    pEntity->GetComponents(RecordingComponent::StaticType(), &list);
    ASSERT_EQ(list.GetSize(), 3);
    EXPECT_EQ(list[0], nullptr);
    EXPECT_EQ(list[1], pSpot);
    EXPECT_EQ(list[2], pPlayable);

    list.Clear();
    // The component's own type is SpotLightComponent; it is found here because that type is
    // registered with LightComponent as its base.
    pEntity->GetComponents(TestLightComponent::StaticType(), &list);
    ASSERT_EQ(list.GetSize(), 1);
    EXPECT_EQ(list[0], pLight);

    list.Clear();
    pEntity->GetComponents(Component::StaticType(), &list);
    EXPECT_EQ(list.GetSize(), 3);
}

TEST_F(EntityTest, DrawBoundingBoxesAsksEveryModel)
{
    WorldEntity* pEntity = MakeEntity("Statue");
    // The components keep raw pointers to these locals and are deleted only in TearDown, after the
    // locals are gone, so teardown must not touch the models.
    DrawnModel first, second;
    TestModelComponent* pA = new TestModelComponent;
    pA->Init("A", pEntity, true);
    pA->SetModel(&first);
    // Has no model, so the hook returns null for it, as it does for "NotAModel", which fails the
    // cast. The drawing pass has to skip both.
    TestModelComponent* pEmpty = new TestModelComponent;
    pEmpty->Init("Empty", pEntity, true);
    TestModelComponent* pB = new TestModelComponent;
    pB->Init("B", pEntity, true);
    pB->SetModel(&second);
    pEntity->AddComponent(pA);
    pEntity->AddComponent(pEmpty);
    MakeComponent(pEntity, "NotAModel");
    pEntity->AddComponent(pB);
    // Without model code there is no hook and nothing is drawn.
    g_ModelHooks.m_pGetComponentModel = nullptr;
    pEntity->DrawBoundingBoxes();
    EXPECT_EQ(first.m_Draws, 0);
    g_ModelHooks.m_pGetComponentModel = &TestModelComponent::GetComponentModel;
    pEntity->DrawBoundingBoxes();
    // The hook is global and would stay set for later tests if it were not cleared.
    g_ModelHooks.m_pGetComponentModel = nullptr;
    EXPECT_EQ(first.m_Draws, 1);
    EXPECT_EQ(second.m_Draws, 1);
}

TEST_F(EntityTest, BaseOperationsOnlyDerivedClassesGiveMeaningAssert)
{
    // A plain Entity is needed here, as WorldEntity overrides AddImpulse, ResetWorldMatrix and
    // GetWorldMatrix.
    Entity entity;
    entity.Init("Plain", false);
    const char* pMessage = "This function should be implemented in the derived class";

    entity.AddImpulse(Impulse(Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f)));
    ExpectAssert(pMessage);
    entity.ResetWorldMatrix(Math::IdentityMatrix);
    ExpectAssert(pMessage);
    EXPECT_EQ(entity.GetPreviousWorldMatrix(), nullptr);
    ExpectAssert(pMessage);

    Vector center(7.0f, 7.0f, 7.0f), extents(8.0f, 8.0f, 8.0f);
    // The base version returns 0 and leaves both vectors alone, which the sentinel values 7 and 8
    // show.
    EXPECT_EQ(entity.GetBoundingBox(&center, &extents), 0.0f);
    ExpectAssert(pMessage);
    EXPECT_EQ(center.vector.x, 7.0f);
    EXPECT_EQ(extents.vector.z, 8.0f);

    // No world matrix: the helpers read nothing and leave their outputs alone.
    EXPECT_EQ(entity.GetWorldMatrix(), nullptr);
    ExpectNoAssert();
    Vector position(3.0f, 4.0f, 5.0f);
    entity.GetPosition(&position);
    EXPECT_EQ(position.vector.y, 4.0f);
    Matrix matrix = Math::IdentityMatrix;
    // Identity has 0 in this cell, so the 9 would be lost if the helper wrote any default matrix.
    matrix.matrix[0][3] = 9.0f;
    entity.GetWorldMatrix(&matrix);
    EXPECT_EQ(matrix.matrix[0][3], 9.0f);
    // With no world matrix there is nothing to measure an impulse from, so the helper stops before
    // AddImpulse, which would have asserted.
    entity.AddImpulseTo(Math::IdentityMatrix);
    ExpectNoAssert();
    // Unlike the current-matrix helper, this one asserts, because the virtual getter it relies on
    // does so itself before returning null.
    entity.GetPreviousWorldMatrix(&matrix);
    ExpectAssert(pMessage);
    EXPECT_EQ(matrix.matrix[0][3], 9.0f);

    EXPECT_EQ(entity.GetLuaObjectName(nullptr), nullptr);
    EXPECT_FALSE(entity.IsAHumanPlayer());
    // The collision events do nothing in the base class: they accept null arguments and leave the
    // state at 0.
    entity.FireCollisionTestedEvent(nullptr, nullptr);
    entity.FireCollisionDetectedEvent(nullptr, nullptr, nullptr, 0, 1, Vector(0.0f, 1.0f, 0.0f), 0.5f);
    entity.FireCollisionProcessedEvent(nullptr, nullptr, nullptr, 0, 1, Vector(), Vector(0.0f, 1.0f, 0.0f), 0.5f);
    EXPECT_EQ(entity.GetState().GetBits(), 0u);
    entity.Uninit();
}

TEST_F(EntityTest, WorldHelpersUseTheClassMatrix)
{
    WorldEntity* pEntity = MakeEntity("Mover");
    // The position is the fourth column, one coordinate per row, so x, y and z are set to 1, 2 and
    // 3.
    pEntity->m_World.matrix[0][3] = 1.0f;
    pEntity->m_World.matrix[1][3] = 2.0f;
    pEntity->m_World.matrix[2][3] = 3.0f;
    Vector position;
    pEntity->GetPosition(&position);
    EXPECT_EQ(position.vector.x, 1.0f);
    EXPECT_EQ(position.vector.y, 2.0f);
    EXPECT_EQ(position.vector.z, 3.0f);

    Matrix copy;
    pEntity->GetWorldMatrix(&copy);
    EXPECT_EQ(std::memcmp(&copy, &pEntity->m_World, sizeof(Matrix)), 0);

    Matrix target = pEntity->m_World;
    // Moves x from 1 to 4 and nothing else, so the linear part of the impulse has x = 3.
    target.matrix[0][3] = 4.0f;
    pEntity->AddImpulseTo(target);
    Impulse expected;
    Math::CalculateImpulse(&expected, pEntity->m_World, target);
    EXPECT_EQ(pEntity->m_Impulses, 1);
    EXPECT_FALSE(pEntity->m_LastImpulse != expected);
    EXPECT_EQ(pEntity->m_LastImpulse.linear.vector.x, 3.0f);
}

TEST_F(EntityTest, EntityMadeInCodeKeepsItsState)
{
    WorldEntity entity;
    // Set before Init, to show that initialising from code does not reset the state.
    entity.SetState(ObjectState::Tick());
    entity.Init("Overlay", false);
    EXPECT_EQ(entity.GetState().GetBits(), unsigned(ObjectState::State_CanTick));
    EXPECT_STREQ(entity.GetName(), "Overlay");
    EXPECT_EQ(entity.GetComponentCount(), 0);
    entity.Uninit();
}

TEST_F(EntityTest, CrushDetectionSetting)
{
    EXPECT_TRUE(g_AllowCrushDetection.GetValue());
    Entity::OnAllowCrushDetection(false);
    EXPECT_FALSE(g_AllowCrushDetection.GetValue());
    // The setting is global and the test expects to find it on, so it is switched back on at the
    // end.
    Entity::OnAllowCrushDetection(true);
    EXPECT_TRUE(g_AllowCrushDetection.GetValue());
}
} // namespace
