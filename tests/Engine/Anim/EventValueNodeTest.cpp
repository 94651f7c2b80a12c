// The event node (one "AnimTreeEvent" per arming, on the playing resource's channel, only on
// forward ticks) and the value nodes (named values found depth first, the last holder deciding).
#include "Tools/Engine/Anim/PassThroughNodes.h"
#include "Tools/Engine/Anim/ValueNodes.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "tests/Engine/Anim/AnimTreeTestSupport.h"

#include <string>
#include <vector>

using namespace AnimTreeNodes;

namespace
{
// Plays small trees on behalf of a player resource and records the events that come back on that
// resource's channel, then checks how named values are read and written through a tree.
// EventNodeTest connects an EventLog to the channel in SetUp, PlayEvent clears it for a new tree,
// and Run numbers the ticks so that a test can state in which tick an event came. Times turn into
// frames at 30 a second, which the expected tick numbers rest on. ValueNodeTest needs no player
// and works through GetVariable and SetVariable on the tree or its asset.
const char kPlayerId[] = "00000000-0000-0000-0000-0000000000e1";
const char kLongId[] = "00000000-0000-0000-0000-0000000000a7";

TreeNodeText EventText(int input, int frame, const char* pName = "Step")
{
    return TreeNodeText{"EventNodeData",
                        {IntKey("EventFrame", frame), IntKey("InputFrom", input), StringKey("EventName", pName)}};
}

// The kind is the prefix of the node's type name, so "Float" gives "FloatValueNodeData"; the value
// key must be of the matching type.
TreeNodeText ValueText(const char* pKind, const char* pName, const TreeKey& value, int input)
{
    return TreeNodeText{std::string(pKind) + "ValueNodeData",
                        {StringKey("ValueName", pName), value, IntKey("InputFrom", input)}};
}

// Keeps three parallel lists, one entry per event. m_Tick is advanced by the fixture's Run before
// it ticks the tree, so an event is filed under the tick that sent it.
struct EventLog
{
    void OnEvent(const ArgList& list)
    {
        // The argument positions follow the order in which SetUp adds them to the signature: the
        // handle first, then the name.
        m_Handles.push_back(list.GetResourceHandle(0));
        m_Names.push_back(list.GetString(1));
        m_Ticks.push_back(m_Tick);
    }
    int m_Tick = 0;
    std::vector<ResourceHandle*> m_Handles;
    std::vector<std::string> m_Names;
    std::vector<int> m_Ticks;
};
} // namespace

class EventNodeTest : public AnimTreeTest
{
protected:
    void SetUp() override
    {
        AnimTreeTest::SetUp();
        LoadWalk();
        Load("Long", MakeKitPack(3, {1.0f}, 2.0f, 21), kLongId);
        // Any resource in the system has a channel: an animation stands in for the entity.
        Load("Player", MakeKitPack(3, {1.0f}), kPlayerId);
        m_Sig = ArgSig("AnimTreeEvent");
        m_Sig.AddResourceHandle();
        m_Sig.AddString();
        m_pPlayer = Handle(kPlayerId);
        // The listener keeps a pointer to m_Log, so the log has to stay at this address until
        // TearDown removes the listener.
        m_pPlayer->GetChannel()->AddEventListener(EventMap<EventLog>(m_Sig, &m_Log, &EventLog::OnEvent));
    }

    void TearDown() override
    {
        // A new EventMap with the same signature, object and method identifies the listener to
        // remove. This comes before the base TearDown, while the player's handle can still be
        // used.
        m_pPlayer->GetChannel()->RemoveEventListener(EventMap<EventLog>(m_Sig, &m_Log, &EventLog::OnEvent));
        AnimTreeTest::TearDown();
    }

    AnimTree* PlayEvent(const std::vector<TreeNodeText>& nodes, int index = 0)
    {
        char id[40];
        std::snprintf(id, sizeof(id), "00000000-0000-0000-0000-0000000005%02x", index);
        LoadTree(nodes, id);
        // Assigning in place empties the log and sets the tick count back to 0 without moving the
        // object that the listener points to. It happens before Play, so an event sent during Play
        // itself would show up as tick 0.
        m_Log = EventLog();
        return Play(id, m_pPlayer);
    }

    /// Ticks the tree, numbering the ticks from 1 in the log.
    void Run(AnimTree* pTree, float seconds, int ticks = 1)
    {
        int looped = 0;
        for (int i = 0; i < ticks; ++i)
        {
            ++m_Log.m_Tick;
            pTree->Tick(seconds, &looped);
        }
    }

    ArgSig m_Sig;
    EventLog m_Log;
    ResourceHandle* m_pPlayer = nullptr;
};

TEST_F(EventNodeTest, ALoopingClipSendsOneEventAPassOnThePlayersChannel)
{
    // Steps of 1/8 s on a clip of 30 frames: frames 3.75, 7.5, 11.25, ... wrapping every 8 ticks.
    struct Case
    {
        const char* m_pName;
        int m_AnimLoops;
    };
    const Case kCases[] = {{"the clip loops", 0}, {"the tree loops", 1}};
    int index = 0;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_pName);
        AnimTree* pTree = PlayEvent({OutputText(1), EventText(2, 10), AnimText(kWalkId, c.m_AnimLoops)}, index++);
        Run(pTree, 0.125f, 24);
        // Tick 2 stands at frame 7.5 and tick 3 at 11.25, the first at or past frame 10. A pass
        // takes 8 ticks, so the next events fall in ticks 11 and 19, whichever of the two does the
        // looping.
        EXPECT_EQ((std::vector<int>{3, 11, 19}), m_Log.m_Ticks);
        ASSERT_EQ(3u, m_Log.m_Names.size());
        EXPECT_EQ("Step", m_Log.m_Names[0]);
        EXPECT_EQ(m_pPlayer, m_Log.m_Handles[0]);
    }
}

TEST_F(EventNodeTest, AWrapPastTheEventFrameSendsNothingAndFrameZeroFiresOnlyAfterResets)
{
    struct Case
    {
        int m_Frame;
        std::vector<int> m_Ticks;
    };
    // 28.125, then past the end to 3.75, then 29.0625 and on to the wrap.
    const Case kCases[] = {{29, {3}}, {30, {}}, {28, {1, 3}}};
    int index = 0;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_Frame);
        AnimTree* pTree = PlayEvent({OutputText(1), EventText(2, c.m_Frame), AnimText(kWalkId, 0)}, index++);
        Run(pTree, 0.9375f);
        Run(pTree, 0.1875f);
        Run(pTree, 0.84375f);
        Run(pTree, 0.125f);
        EXPECT_EQ(c.m_Ticks, m_Log.m_Ticks);
    }

    AnimTree* pTree = PlayEvent({OutputText(1), EventText(2, 0), AnimText(kWalkId, 0)}, index++);
    Run(pTree, 0.25f, 12);
    // Twelve ticks make three passes but give one event: no frame lies below 0, so a wrap does not
    // arm the node again.
    EXPECT_EQ(std::vector<int>{1}, m_Log.m_Ticks);
    // The reset's own refresh tick has no delta.
    pTree->ResetAnimations();
    EXPECT_EQ(1u, m_Log.m_Ticks.size());
    Run(pTree, 0.25f, 6);
    // Tick 13 is the first forward tick after the reset, which did arm the node.
    EXPECT_EQ((std::vector<int>{1, 13}), m_Log.m_Ticks);
}

TEST_F(EventNodeTest, AHeldFrameFiresOnceAndOnlyForwardTicksFireOrArm)
{
    // Held: the terminated input keeps its frame while the tree ticks on (one pass, so no loop re-arms).
    AnimTree* pTree =
        PlayEvent({OutputText(1), EventText(2, 10),
                   TreeNodeText{"TerminateNodeData",
                                {StringKey("Variable", "Stop"), IntKey("InputFrom", 3), BoolKey("Terminate", false)}},
                   AnimText(kWalkId, 0)});
    pTree->ResetLoop(1);
    Run(pTree, 0.125f, 3);
    // The input now stays at frame 11.25, already past 10. A node that merely compared frames
    // would send again in ticks 4 to 7.
    pTree->SetVariable("Stop", 1);
    Run(pTree, 0.125f, 4);
    EXPECT_EQ(std::vector<int>{3}, m_Log.m_Ticks);

    pTree = PlayEvent({OutputText(1), EventText(2, 10), AnimText(kWalkId, 0)}, 1);
    auto* pEvent = Below<EventNode>(pTree);
    Run(pTree, 0.125f, 3);
    EXPECT_FALSE(pEvent->IsArmed());
    // Backwards below the frame: not armed again, so the way forward sends nothing.
    Run(pTree, -0.25f);
    EXPECT_FALSE(pEvent->IsArmed());
    Run(pTree, 0.25f);
    EXPECT_EQ(std::vector<int>{3}, m_Log.m_Ticks);
    // A zero tick at a frame past the event frame neither fires nor disarms.
    pTree->SetVariable("%startFrame", 12);
    pTree->ResetAnimations();
    EXPECT_TRUE(pEvent->IsArmed());
    Run(pTree, 0.0f);
    EXPECT_TRUE(pEvent->IsArmed());
    Run(pTree, 0.125f);
    // Ticks 4 and 5 went back and forth and tick 6 had no delta, which leaves tick 7 as the first
    // that may send.
    EXPECT_EQ((std::vector<int>{3, 7}), m_Log.m_Ticks);

    // A jump from frame 5 to 41 passes frame 30 and fires once.
    pTree = PlayEvent({OutputText(1), EventText(2, 30), AnimText(kLongId, 0)}, 2);
    Run(pTree, 0.1875f);
    Run(pTree, 1.1875f);
    // These two ticks reach frames 45 and 48.75, still within the 60 frames of the two second
    // clip, so there is no wrap that could arm the node again.
    Run(pTree, 0.125f, 2);
    EXPECT_EQ(std::vector<int>{2}, m_Log.m_Ticks);
}

TEST_F(EventNodeTest, ASpeedOfZeroBelowSuppressesTheEvent)
{
    AnimTree* pTree =
        PlayEvent({OutputText(1), EventText(2, 0),
                   TreeNodeText{"SpeedModifierNodeData",
                                {StringKey("VariableName", "Speed"), IntKey("InputFrom", 3), FloatKey("Speed", 0.0f)}},
                   AnimText(kWalkId, 0)});
    Run(pTree, 0.25f, 3);
    EXPECT_TRUE(m_Log.m_Ticks.empty());
    pTree->SetVariable("Speed", 1.0f);
    Run(pTree, 0.25f);
    // The event was delayed and not used up: the node stayed armed through three ticks without
    // progress and sends in the first one that moves.
    EXPECT_EQ(std::vector<int>{4}, m_Log.m_Ticks);
}

TEST_F(EventNodeTest, TheNodeHoldsThePlayerWhileInitialisedAndPassesTextsThrough)
{
    LoadTree({OutputText(1), EventText(2, 0, "A name longer than thirty-one characters"),
              ValueText("String", "Mood", StringKey("Value", "calm"), 3), AnimText(kWalkId, 0)});
    // Counted after loading and before playing, so the difference of one below comes from Play
    // alone.
    const unsigned int refs = m_pPlayer->GetRefCount();
    AnimTree* pTree = Play(kTreeId, m_pPlayer);
    EXPECT_EQ(refs + 1, m_pPlayer->GetRefCount());
    // Names are cut to 31 characters, and the event carries the cut name as well.
    EXPECT_STREQ("A name longer than thirty-one c", Below<EventNode>(pTree)->GetEventName());
    EXPECT_TRUE(pTree->SetVariable("Mood", "wary"));
    const char* pMood = nullptr;
    EXPECT_TRUE(pTree->GetVariable("Mood", &pMood));
    EXPECT_STREQ("wary", pMood);
    Run(pTree, 0.25f);
    ASSERT_EQ(1u, m_Log.m_Names.size());
    EXPECT_EQ("A name longer than thirty-one c", m_Log.m_Names[0]);
    pTree->Uninitialize();
    EXPECT_EQ(refs, m_pPlayer->GetRefCount());

    // Played by nobody: nothing to send on, nothing held.
    AnimTree* pAlone = Play();
    Run(pAlone, 0.25f, 2);
    // This test does not go through PlayEvent, so the log still holds the one event of the first
    // tree; a count of 1 means nothing was added.
    EXPECT_EQ(1u, m_Log.m_Names.size());
    EXPECT_EQ(nullptr, Below<EventNode>(pAlone)->GetResourceHandle());
}

class ValueNodeTest : public AnimTreeTest
{
protected:
    void SetUp() override
    {
        AnimTreeTest::SetUp();
        LoadWalk();
    }
};

TEST_F(ValueNodeTest, TheHolderNearestTheLeavesAnswersAndAWriteReachesEveryHolder)
{
    // Two holders share one name in a chain, the upper with 1 and the lower with 2, so the value
    // read tells which of them answered.
    AnimTreeAsset* pAsset = LoadTree({OutputText(1), ValueText("Float", "Blend", FloatKey("Value", 1.0f), 2),
                                      ValueText("Float", "Blend", FloatKey("Value", 2.0f), 3), AnimText(kWalkId, 0)});
    AnimTree* pTree = Play();
    auto* pAbove = Below<FloatValueNode>(pTree);
    auto* pBelow = dynamic_cast<FloatValueNode*>(pAbove->GetChild());
    ASSERT_NE(nullptr, pBelow);
    float value = 0.0f;
    EXPECT_TRUE(pTree->GetVariable("Blend", &value));
    EXPECT_EQ(2.0f, value);
    EXPECT_TRUE(pTree->SetVariable("Blend", 3.0f));
    EXPECT_EQ(3.0f, pAbove->GetValue());
    EXPECT_EQ(3.0f, pBelow->GetValue());
    // The asset answers with the data's values; resets keep the tree's.
    EXPECT_TRUE(pAsset->GetVariable("Blend", &value));
    // The write went to the playing tree's own nodes; the asset still gives the lower holder's 2
    // from the data.
    EXPECT_EQ(2.0f, value);
    pTree->ResetAnimations();
    EXPECT_TRUE(pTree->GetVariable("Blend", &value));
    EXPECT_EQ(3.0f, value);
    // Playback passes through unchanged.
    int looped = 0;
    pTree->Tick(0.25f, &looped);
    EXPECT_EQ(AnimNodeBelow(pBelow->GetChild())->GetIBlendedAnim(), pTree->GetBlendedAnim());
    EXPECT_FLOAT_EQ(1.0f, pTree->GetDuration());
    // 0.25 s at 30 frames a second, reported through both value nodes.
    EXPECT_FLOAT_EQ(7.5f, pAbove->GetCurrentFrame());
}

TEST_F(ValueNodeTest, EachKindTakesItsOwnFormOnly)
{
    LoadTree({OutputText(1), ValueText("Bool", "Flag", BoolKey("Value", false), 2),
              ValueText("Int", "Count", IntKey("Value", 7), 3),
              ValueText("String", "Mood", StringKey("Value", "calm"), 4),
              ValueText("Int", "Mood", IntKey("Value", 9), 5), ValueText("Bool", "Deep", BoolKey("Value", true), 6),
              AnimText(kWalkId, 0)});
    AnimTree* pTree = Play();

    // Bools are written as ints.
    EXPECT_TRUE(pTree->SetVariable("Flag", 5));
    // Starts at a value no bool can give, so an output left untouched would fail the check. The 5
    // written above is stored as true and reads back as 1.
    int number = -1;
    EXPECT_TRUE(pTree->GetVariable("Flag", &number));
    EXPECT_EQ(1, number);
    bool flag = false;
    EXPECT_TRUE(pTree->GetVariable("Flag", &flag));
    EXPECT_TRUE(flag);
    // A bool below an int holder reads back through it.
    EXPECT_TRUE(pTree->SetVariable("Deep", 0));
    flag = true;
    EXPECT_TRUE(pTree->GetVariable("Deep", &flag));
    EXPECT_FALSE(flag);

    // A float write misses the int holder.
    EXPECT_FALSE(pTree->SetVariable("Count", 2.5f));
    EXPECT_TRUE(pTree->GetVariable("Count", &number));
    EXPECT_EQ(7, number);

    // A text and an int of one name stay apart.
    EXPECT_TRUE(pTree->SetVariable("Mood", "a text of forty characters, cut at 31.."));
    EXPECT_TRUE(pTree->GetVariable("Mood", &number));
    EXPECT_EQ(9, number);
    const char* pText = nullptr;
    EXPECT_TRUE(pTree->GetVariable("Mood", &pText));
    EXPECT_STREQ("a text of forty characters, cut", pText);
    // An int write changes the int holder only, although the text holder of the same name comes
    // first on the way down.
    EXPECT_TRUE(pTree->SetVariable("Mood", 4));
    EXPECT_TRUE(pTree->GetVariable("Mood", &pText));
    EXPECT_STREQ("a text of forty characters, cut", pText);
    EXPECT_TRUE(pTree->GetVariable("Mood", &number));
    EXPECT_EQ(4, number);

    // A name nobody holds leaves every output as it was.
    number = 11;
    float real = 1.5f;
    flag = true;
    pText = "kept";
    EXPECT_FALSE(pTree->GetVariable("Nobody", &number));
    EXPECT_FALSE(pTree->GetVariable("Nobody", &real));
    EXPECT_FALSE(pTree->GetVariable("Nobody", &flag));
    EXPECT_FALSE(pTree->GetVariable("Nobody", &pText));
    EXPECT_EQ(11, number);
    EXPECT_EQ(1.5f, real);
    EXPECT_TRUE(flag);
    EXPECT_STREQ("kept", pText);
    EXPECT_FALSE(pTree->SetVariable("Nobody", "x"));
}

TEST_F(ValueNodeTest, AbsentValuesStartZeroAndLongNamesAreCut)
{
    AnimTreeAsset* pAsset = LoadTree(
        {OutputText(1), TreeNodeText{"BoolValueNodeData", {StringKey("ValueName", "Flag"), IntKey("InputFrom", 2)}},
         TreeNodeText{"StringValueNodeData",
                      {StringKey("ValueName", "A value name of more than 31 characters"), IntKey("InputFrom", 3)}},
         AnimText(kWalkId, 0)});
    bool flag = true;
    EXPECT_TRUE(pAsset->GetVariable("Flag", &flag));
    EXPECT_FALSE(flag);
    const char* pText = nullptr;
    // The lookup uses the cut name of 31 characters, since that is what the node holds.
    EXPECT_TRUE(pAsset->GetVariable("A value name of more than 31 ch", &pText));
    EXPECT_STREQ("", pText);
}
