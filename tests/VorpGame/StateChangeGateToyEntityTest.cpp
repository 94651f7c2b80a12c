// The form-change gate loaded from level text over a running world: which side starts and plays,
// entering and leaving either trigger, the move-to place after a reset, the form texts, the two
// channel methods and the tree names cut from long asset ids.
#include "VorpGame/StateChangeGateToyEntity.h"
#include "Tools/Engine/Anim/AnimTreeComponent.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "Tools/Engine/Physics/TriggerComponent.h"
#include "tests/Support/AssertCapture.h"
#include "tests/VorpGame/LevelEntityTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace LevelText;

namespace
{
// Handle looks the gate and the prop up by these ids, so they must match what the level text is
// written with.
const char kGateId[] = "00000000-0000-0000-0000-0000000008a1";
const char kPropId[] = "00000000-0000-0000-0000-0000000008a2";
// At 49 characters it is over the 36 that are kept. The cut falls inside the digits and takes the
// real extension with it, so the '.' after "Gate" becomes the last one.
const char kLongTree[] = "Gate.SideTreeWithAVeryLongName0123456789.animtree";

// Writes one box trigger component. ComponentHead leaves its object open and the last line closes
// it. pLocal is three rows of axes followed by the offset from the gate.
std::string TriggerText(const char* pName, const char* pLocal)
{
    return ComponentHead("TriggerComponentData", pName) + MatrixField("LocalMatrix", pLocal) +
           "<_Object name=\"Volume\" type=\"QN.Data.Common.Volume\">\n"
           "<_Object name=\"Shape\" type=\"System.Enum\">Box</_Object>\n"
           "<_Object name=\"Dimensions\" type=\"Microsoft.DirectX.Vector3\">1 2 1</_Object>\n</_Object>\n"
           "</_Object>\n";
}

// The parts of the gate's level text that a test may want to change. The defaults give a gate that
// starts on the left, with a form and a tree for both sides. A null tree leaves that field out of
// the text.
struct GateKeys
{
    const char* m_pLeftState = "Balloon";
    const char* m_pRightState = "Locomotion";
    const char* m_pLeftTree = "Left.animtree";
    const char* m_pRightTree = "Right.animtree";
    bool m_BeginRight = false;
    // The gate stands away from the origin so that a place reported in the gate's own space cannot
    // pass for one in world space.
    const char* m_pWorld = "1 0 0  0 1 0  0 0 1  10 0 0";
};

// Builds the gate entity from its two triggers, two models and one anim tree component, plus the
// fields from the keys. The move-to offsets lie on different axes, (0, 1, 0) on the left and (0,
// 0, 3) on the right, so a reported place shows which side it came from.
std::string GateText(const GateKeys& keys)
{
    const std::string components = TriggerText("LeftTriggerComponent", "1 0 0  0 1 0  0 0 1  -2 0 0") +
                                   TriggerText("RightTriggerComponent", "1 0 0  0 1 0  0 0 1  2 0 0") +
                                   ModelText("LeftModelComponent") + ModelText("RightModelComponent") +
                                   ComponentHead("AnimTreeComponentData", "AnimTreeComponent") + "</_Object>\n";
    std::string fields = Field("BeginRightSideActive", "System.Boolean", keys.m_BeginRight ? "true" : "false");
    // A missing tree is a missing field, not an empty value; the test of a side without its tree
    // depends on this.
    if (keys.m_pLeftTree)
        fields += Field("LeftStateAnimTree", "QN.Utility.Util.IntermediateAsset", keys.m_pLeftTree);
    if (keys.m_pRightTree)
        fields += Field("RightStateAnimTree", "QN.Utility.Util.IntermediateAsset", keys.m_pRightTree);
    fields += Field("LeftState", "System.Enum", keys.m_pLeftState);
    fields += Field("RightState", "System.Enum", keys.m_pRightState);
    fields += MatrixField("LeftMoveTo", "1 0 0  0 1 0  0 0 1  0 1 0");
    fields += MatrixField("RightMoveTo", "1 0 0  0 1 0  0 0 1  0 0 3");
    fields += MatrixField("WorldMatrix", keys.m_pWorld);
    return EntityText("StateChangeGateToyEntityData", kGateId, "Gate", components, fields);
}

/// The gate's two events as they reach a listener.
struct GateLog
{
    // One delivered event. The form is copied into a string, so it does not depend on the argument
    // list after the callback returns. GateExited carries no matrix, so its place is left at zero.
    struct Entry
    {
        std::string m_Event;
        ResourceHandle* m_pEntity;
        std::string m_Form;
        Vector m_Place;
    };
    // The order here fixes the indices OnTriggered reads: 0 the entity's handle, 1 the form text,
    // 2 the place. Change both together.
    static ArgSig TriggeredSig()
    {
        return ArgSig("GateTriggered", typeid(ResourceHandle*), typeid(const char*), typeid(Matrix));
    }
    static ArgSig ExitedSig() { return ArgSig("GateExited", typeid(ResourceHandle*), typeid(const char*)); }
    // Adds or removes both listeners. The maps are built afresh on each call, so what ties a
    // removal to its earlier add is the same signature, object and method. The log must therefore
    // stay at the same address while it listens.
    void Listen(Channel* pChannel, bool listen)
    {
        const EventMap<GateLog> triggered(TriggeredSig(), this, &GateLog::OnTriggered);
        const EventMap<GateLog> exited(ExitedSig(), this, &GateLog::OnExited);
        if (listen)
        {
            pChannel->AddEventListener(triggered);
            pChannel->AddEventListener(exited);
        }
        else
        {
            pChannel->RemoveEventListener(triggered);
            pChannel->RemoveEventListener(exited);
        }
    }
    void OnTriggered(const ArgList& list)
    {
        Matrix place;
        list.GetMatrix(2, &place);
        // Only the translation of the matrix is kept; no test here looks at the rotation.
        m_Entries.push_back({"GateTriggered", list.GetResourceHandle(0), list.GetString(1), place.GetTranslation()});
    }
    void OnExited(const ArgList& list)
    {
        m_Entries.push_back({"GateExited", list.GetResourceHandle(0), list.GetString(1), Vector(0.0f, 0.0f, 0.0f)});
    }
    // Entries stay in order of delivery and are not cleared between ticks, so tests count on from
    // the earlier ones.
    std::vector<Entry> m_Entries;
};

// Loads a walking prop and a gate into a running world and logs the gate's events. A test calls
// LoadGate, drives the gate with TickWith or by direct calls, then reads m_Log and the gate's
// state.
class StateChangeGateToyEntityTest : public LevelWorldTest
{
protected:
    // The base sets the world up first; the types and trees must then be in place before LoadGate
    // reads a text that names them.
    void SetUp() override
    {
        LevelWorldTest::SetUp();
        AnimTreeComponent::Register();
        StateChangeGateToyEntity::Register();
        LoadNamedTree("Left");
        LoadNamedTree("Right");
        LoadNamedTree("Gate");
        // This tree goes by its full asset name, beside the plain "Gate" tree loaded above, which
        // is the one the shortened name leads to.
        LoadTree({OutputText(1), AnimText(kWalkId, 1)}, kLongTree, kLongTree);
    }

    void TearDown() override
    {
        // The gate's channel holds a pointer to m_Log, so the listeners come off while the gate
        // still exists, before the base tears the world down. The pointer is null when a test
        // loaded no gate.
        if (m_pGate)
            m_Log.Listen(m_pGate->GetChannel(), false);
        m_pGate = nullptr;
        LevelWorldTest::TearDown();
    }

    // Gives null when nothing loaded or the last entity is not a gate, so tests assert on the
    // result before they use m_pGate.
    StateChangeGateToyEntity* LoadGate(const GateKeys& keys = GateKeys())
    {
        // The prop first: it is what walks through the triggers.
        const std::string prop = EntityText("ModelEntityData", kPropId, "Walker", ModelText(),
                                            MatrixField("WorldMatrix", "1 0 0  0 1 0  0 0 1  0 0 0"));
        Load(prop + GateText(keys));
        m_pProp = m_Loaded.empty() ? nullptr : m_Loaded.front();
        // The last entity is the gate only because its text follows the prop's; swapping the two
        // would make this cast fail.
        m_pGate = dynamic_cast<StateChangeGateToyEntity*>(m_Loaded.empty() ? nullptr : m_Loaded.back());
        if (m_pGate)
            m_Log.Listen(m_pGate->GetChannel(), true);
        return m_pGate;
    }

    ResourceHandle* PropHandle() { return Handle(kPropId); }

    /// One gate tick with the prop inside `pTrigger` (or inside nothing), then the queue delivered.
    void TickWith(TriggerComponent* pTrigger)
    {
        // The prop has to be queued again for each tick it stays inside. A tick without it counts
        // as leaving, which is how TickWith(nullptr) produces the exit event.
        if (pTrigger)
            pTrigger->AddToIntersectingQueue(PropHandle());
        m_pGate->Tick(kStep);
        // The gate's events wait in the channel queue, so m_Log does not see them until this
        // flush.
        ResourceSystem::Instance()->FlushChannelQueue();
    }

    bool Playing(const char* pTree) { return m_pGate->GetAnimTreeComponent()->IsAnimTreePlaying(pTree); }

    StateChangeGateToyEntity* m_pGate = nullptr;
    Entity* m_pProp = nullptr;
    GateLog m_Log;
};

// With the default keys the left model is shown and its tree plays under its name without the
// extension.
TEST_F(StateChangeGateToyEntityTest, TheLeftSideStartsShownAndPlayingItsTree)
{
    ASSERT_NE(nullptr, LoadGate());
    ExpectNoAssert();
    EXPECT_FALSE(m_pGate->IsRightSideActive());
    EXPECT_TRUE(m_pGate->GetLeftModelComponent()->GetState().IsEnabled());
    EXPECT_FALSE(m_pGate->GetRightModelComponent()->GetState().IsEnabled());
    // Both triggers stay enabled although only one model is shown, because the inactive side still
    // has to notice a prop leaving it.
    EXPECT_TRUE(m_pGate->GetLeftTriggerComponent()->GetState().IsEnabled());
    EXPECT_TRUE(m_pGate->GetRightTriggerComponent()->GetState().IsEnabled());
    EXPECT_STREQ("Left", m_pGate->GetAnimTreeName());
    EXPECT_TRUE(Playing("Left"));
    EXPECT_FALSE(Playing("Right"));
    EXPECT_EQ(StateChangeGateToyEntity::Balloon, m_pGate->GetLeftState());
    EXPECT_EQ(StateChangeGateToyEntity::Locomotion, m_pGate->GetRightState());
}

// Walks the prop through a whole cycle: into the left side, staying, out again, then into the
// right side, with the gate flipping on the two entries and not on the exit.
TEST_F(StateChangeGateToyEntityTest, EnteringTheActiveSideQueuesOneTriggerAndFlipsTheGate)
{
    ASSERT_NE(nullptr, LoadGate());
    TickWith(m_pGate->GetLeftTriggerComponent());
    ASSERT_EQ(1u, m_Log.m_Entries.size());
    // This reference points into the vector and is good only until the next event is added, so it
    // is not used after the next tick.
    const GateLog::Entry& entry = m_Log.m_Entries[0];
    EXPECT_EQ("GateTriggered", entry.m_Event);
    EXPECT_EQ(PropHandle(), entry.m_pEntity);
    EXPECT_EQ("Balloon", entry.m_Form);
    // The left move-to (0, 1, 0) in the gate's space, the gate at x = 10.
    EXPECT_EQ(10.0f, entry.m_Place.GetX());
    EXPECT_EQ(1.0f, entry.m_Place.GetY());
    EXPECT_EQ(0.0f, entry.m_Place.GetZ());
    EXPECT_TRUE(m_pGate->IsRightSideActive());
    EXPECT_FALSE(m_pGate->GetLeftModelComponent()->GetState().IsEnabled());
    EXPECT_TRUE(m_pGate->GetRightModelComponent()->GetState().IsEnabled());
    EXPECT_TRUE(Playing("Right"));
    EXPECT_FALSE(Playing("Left"));

    // Staying inside enters nothing again; leaving the left side reports its own form.
    TickWith(m_pGate->GetLeftTriggerComponent());
    // The left side is now the inactive one, and the prop was already inside it on the last tick,
    // so there is neither a new entry nor an exit.
    EXPECT_EQ(1u, m_Log.m_Entries.size());
    TickWith(nullptr);
    ASSERT_EQ(2u, m_Log.m_Entries.size());
    EXPECT_EQ("GateExited", m_Log.m_Entries[1].m_Event);
    EXPECT_EQ("Balloon", m_Log.m_Entries[1].m_Form);
    EXPECT_TRUE(m_pGate->IsRightSideActive());

    // The right side is active now: entering it gives its form and flips back.
    TickWith(m_pGate->GetRightTriggerComponent());
    ASSERT_EQ(3u, m_Log.m_Entries.size());
    EXPECT_EQ("GateTriggered", m_Log.m_Entries[2].m_Event);
    EXPECT_EQ("Locomotion", m_Log.m_Entries[2].m_Form);
    // The right move-to (0, 0, 3) with the gate at x = 10 gives (10, 0, 3).
    EXPECT_EQ(10.0f, m_Log.m_Entries[2].m_Place.GetX());
    EXPECT_EQ(3.0f, m_Log.m_Entries[2].m_Place.GetZ());
    EXPECT_FALSE(m_pGate->IsRightSideActive());
}

// An entry is reported only for the active side, but an exit is reported for either, with the form
// of the side that was left.
TEST_F(StateChangeGateToyEntityTest, TheInactiveSideQueuesNothingOnEntryAndItsFormOnExit)
{
    ASSERT_NE(nullptr, LoadGate());
    TickWith(m_pGate->GetRightTriggerComponent());
    EXPECT_TRUE(m_Log.m_Entries.empty());
    EXPECT_FALSE(m_pGate->IsRightSideActive());
    TickWith(nullptr);
    ASSERT_EQ(1u, m_Log.m_Entries.size());
    EXPECT_EQ("GateExited", m_Log.m_Entries[0].m_Event);
    EXPECT_EQ(PropHandle(), m_Log.m_Entries[0].m_pEntity);
    EXPECT_EQ("Locomotion", m_Log.m_Entries[0].m_Form);
    EXPECT_FALSE(m_pGate->IsRightSideActive());
}

// Both the triggers and the move-to place must be worked out from the gate's current matrix, not
// from the one it was loaded with.
TEST_F(StateChangeGateToyEntityTest, TheMoveToPlaceFollowsAResetGate)
{
    ASSERT_NE(nullptr, LoadGate());
    m_pGate->ResetWorldMatrix(Matrix(Vector(-4.0f, 2.0f, 0.0f)));
    Matrix trigger;
    m_pGate->GetLeftTriggerComponent()->GetWorldMatrix(&trigger);
    // The gate's new x of -4 plus the left trigger's offset of -2 gives -6.
    EXPECT_EQ(-6.0f, trigger.GetTranslation().GetX());
    // The callback is called directly, so this test needs no intersection and no tick; the event
    // is still queued and needs the flush below.
    StateChangeGateToyEntity::OnTriggerEntered(m_pGate->GetLeftTriggerComponent(), PropHandle(), m_pGate);
    ResourceSystem::Instance()->FlushChannelQueue();
    ASSERT_EQ(1u, m_Log.m_Entries.size());
    EXPECT_EQ(-4.0f, m_Log.m_Entries[0].m_Place.GetX());
    // The gate's y of 2 plus the left move-to's 1 gives 3.
    EXPECT_EQ(3.0f, m_Log.m_Entries[0].m_Place.GetY());
}

// Form texts are compared with their case, and an unknown one falls back to Locomotion with an
// assert. A null text falls back in silence.
TEST_F(StateChangeGateToyEntityTest, FormTextsMatchExactly)
{
    struct Case
    {
        const char* m_pText;
        StateChangeGateToyEntity::PlibStateType m_Expected;
        // Null means that the conversion must raise no assert.
        const char* m_pAssert;
    };
    const Case cases[] = {
        {"Locomotion", StateChangeGateToyEntity::Locomotion, nullptr},
        {"Balloon", StateChangeGateToyEntity::Balloon, nullptr},
        {"RolyPoly", StateChangeGateToyEntity::RolyPoly, nullptr},
        {"Bubble", StateChangeGateToyEntity::Bubble, nullptr},
        {"rolypoly", StateChangeGateToyEntity::Locomotion, "Invalid plib state rolypoly, defaulting to Locomotion"},
        {nullptr, StateChangeGateToyEntity::Locomotion, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pText ? c.m_pText : "(missing)");
        EXPECT_EQ(c.m_Expected, StateChangeGateToyEntity::PlibStateTypeFromString(c.m_pText));
        if (c.m_pAssert)
            ExpectAssert(c.m_pAssert);
        // Runs for the cases with an expected assert too, so a second, unexpected one fails the
        // test.
        ExpectNoAssert();
    }
    EXPECT_STREQ("Bubble", StateChangeGateToyEntity::PlibStateTypeToString(StateChangeGateToyEntity::Bubble));
    // The value 4 is none of the forms, so the text falls back to Locomotion and the assert below
    // can name no text.
    EXPECT_STREQ("Locomotion", StateChangeGateToyEntity::PlibStateTypeToString(
                                   static_cast<StateChangeGateToyEntity::PlibStateType>(4)));
    ExpectAssert("Invalid plib state, defaulting to Locomotion");

    // From level data too: a left side written "rolypoly" walks.
    GateKeys keys;
    keys.m_pLeftState = "rolypoly";
    ASSERT_NE(nullptr, LoadGate(keys));
    ExpectAssert("Invalid plib state rolypoly, defaulting to Locomotion");
    EXPECT_EQ(StateChangeGateToyEntity::Locomotion, m_pGate->GetLeftState());
}

// ActivateLeft is called while the left side is already active, to show that it restarts the tree
// instead of doing nothing.
TEST_F(StateChangeGateToyEntityTest, TheChannelMethodsChooseTheSideAndRestartItsTree)
{
    ASSERT_NE(nullptr, LoadGate());
    AnimTreeEventLog trees;
    trees.Listen(m_pGate->GetChannel(), true);
    ResourceHandle* pSelf = Handle(kGateId);
    m_pGate->GetChannel()->ExecuteMethod(ArgList("ActivateLeft", pSelf));
    ResourceSystem::Instance()->FlushChannelQueue();
    // The log is a local object, so it must stop listening before the test can return; the
    // ASSERT_EQ below could otherwise leave the channel with a dangling pointer.
    trees.Listen(m_pGate->GetChannel(), false);
    EXPECT_FALSE(m_pGate->IsRightSideActive());
    EXPECT_TRUE(Playing("Left"));
    // The left tree was started again from its start.
    ASSERT_EQ(1u, trees.m_Entries.size());
    EXPECT_EQ("Started", trees.m_Entries[0].m_Event);
    EXPECT_EQ("Left", trees.m_Entries[0].m_Tree);

    m_pGate->GetChannel()->ExecuteMethod(ArgList("ActivateRight", pSelf));
    // No flush comes before these checks: the method switches the side during the call, and only
    // the events are queued.
    EXPECT_TRUE(m_pGate->IsRightSideActive());
    EXPECT_TRUE(Playing("Right"));
    EXPECT_FALSE(Playing("Left"));
    EXPECT_TRUE(m_pGate->GetRightModelComponent()->GetState().IsEnabled());
}

// The cut comes first and the extension is removed from what is left, so a long name with an early
// '.' loses far more than its extension.
TEST_F(StateChangeGateToyEntityTest, TreeNamesAreCutTo36CharactersBeforeTheExtensionGoes)
{
    GateKeys keys;
    keys.m_pRightTree = kLongTree;
    ASSERT_NE(nullptr, LoadGate(keys));
    m_pGate->ActivateRight(true);
    // "Gate.SideTreeWithAVeryLongName012345" keeps only what precedes its last '.'.
    EXPECT_STREQ("Gate", m_pGate->GetAnimTreeName());
    EXPECT_TRUE(Playing("Gate"));
}

// A side without a tree is still a usable side: switching to it stops the playing tree and leaves
// an empty name.
TEST_F(StateChangeGateToyEntityTest, ASideWithoutItsTreeAssertsAndPlaysNothing)
{
    GateKeys keys;
    keys.m_pLeftTree = nullptr;
    ASSERT_NE(nullptr, LoadGate(keys));
    ExpectAssert("StateChangeGateToyEntity::Init - Gate requires left state animtree!");
    ExpectNoAssert();
    EXPECT_STREQ("", m_pGate->GetAnimTreeName());
    EXPECT_FALSE(m_pGate->GetAnimTreeComponent()->IsAnimTreePlaying());
    m_pGate->ActivateRight(true);
    EXPECT_STREQ("Right", m_pGate->GetAnimTreeName());
    m_pGate->ActivateRight(false);
    EXPECT_STREQ("", m_pGate->GetAnimTreeName());
    EXPECT_FALSE(m_pGate->GetAnimTreeComponent()->IsAnimTreePlaying());
    // The missing tree asserts once, at load; going back to the left side later does not assert
    // again.
    ExpectNoAssert();
}
} // namespace
