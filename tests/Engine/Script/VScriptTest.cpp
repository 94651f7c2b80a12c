// Visual scripts: the "Data" blob and its damaged forms, the components' strings, bindings that
// follow the enabled state, variables, comparisons, formulas, links and the execution trace.
#include "tests/Engine/Script/ScriptTestSupport.h"
#include "tests/Engine/Script/VScriptTestSupport.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Script/ScriptComponent.h"
#include "Tools/Engine/Script/VScriptComponent.h"
#include "Tools/Engine/Script/VScriptEntity.h"
#include "tests/Engine/Core/ObjectDataFixture.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace Script;

namespace
{
// The id both registers the door and goes into blobs as an event source or action target, so a
// graph finds the entity by this text alone.
const char kDoorId[] = "00000000-0000-0000-0000-0000000000d1";

/// Records the "Poke" method calls on an entity's channel: the handle and the text.
struct PokeRecorder
{
    // Expects the target's handle as argument 0 and the text as argument 1, the order in which an
    // entity action sends them.
    void OnPoke(const ArgList& list)
    {
        // The pointer is kept for comparison with the door's own handle, so nothing is released
        // through this list.
        m_Handles.push_back(list.GetResourceHandle(0));
        // Copied into a std::string, so the text can still be checked after the argument list that
        // carried it is gone.
        m_Texts.push_back(list.GetString(1));
    }
    std::vector<ResourceHandle*> m_Handles;
    std::vector<std::string> m_Texts;
};
} // namespace

// Builds small graphs as raw bytes, loads them into a script on a host entity and drives them by
// sending events to the door. The static helpers reach into a loaded graph by element id, so they
// fit only the graphs that the matching builder made.
class VScriptTest : public VScriptFixture
{
protected:
    // The base fixture is set up before the door is made; graphs that name kDoorId then find an
    // entity that is already loaded.
    void SetUp() override
    {
        VScriptFixture::SetUp();
        m_pDoor = MakeEntity("Door", kDoorId);
    }

    /// A graph of one conditional (id 1) comparing the two variable records given.
    VScriptComponent* LoadConditional(const std::vector<const char*>& strings, const Blob& a, const Blob& b,
                                      OperatorType op = OperatorType_Equal)
    {
        Blob blob;
        // Header takes the string table, the total element count and one count per kind: global
        // action, entity action, event, conditional, formula. A record then opens with its kind
        // number, the index in that list (3 is a conditional), followed by its id and, here, the
        // operator.
        blob.Header(strings, 1, {0, 0, 0, 1, 0}).Int(3).UInt(1).Int(op);
        // The two records are appended as they are, without any check. The callers give them the
        // variable ids 1 and 2, and A has to come first because the comparison follows its type.
        blob.m_Bytes.insert(blob.m_Bytes.end(), a.m_Bytes.begin(), a.m_Bytes.end());
        blob.m_Bytes.insert(blob.m_Bytes.end(), b.m_Bytes.begin(), b.m_Bytes.end());
        // The link count closes the blob and has to be written even when there are no links; a
        // blob that ends before it counts as damaged.
        blob.Int(0);
        return Load(blob);
    }
    static Conditional& ConditionalOf(VScriptComponent* pScript)
    {
        // The cast is unchecked, so the script must come from LoadConditional, where element 1 is
        // known to be a conditional.
        return static_cast<ConditionalElement*>(pScript->GetElement(1))->GetConditional();
    }
    /// A graph of one formula (id 1) on the three variable records given.
    VScriptComponent* LoadFormula(FormulaType type, const Blob& a, const Blob& b, const Blob& c,
                                  const std::vector<const char*>& strings = {})
    {
        Blob blob;
        // Kind 4 is a formula, counted in the last of the five kind counts. Its record is the id,
        // the formula type and then exactly three variables, with no variable count in front.
        blob.Header(strings, 1, {0, 0, 0, 0, 1}).Int(4).UInt(1).Int(type);
        // The order matters: the first record becomes A, the result, and the next two become the
        // operands B and C.
        for (const Blob* pPart : {&a, &b, &c})
            blob.m_Bytes.insert(blob.m_Bytes.end(), pPart->m_Bytes.begin(), pPart->m_Bytes.end());
        blob.Int(0);
        return Load(blob);
    }
    static Formula& FormulaOf(VScriptComponent* pScript)
    {
        // The reference points into the script's own element, so it must not be used once the
        // graph has been unloaded.
        return static_cast<FormulaElement*>(pScript->GetElement(1))->GetFormula();
    }

    /// An event "Knock" (no variables) heard on the host's own channel or on a type's channel,
    /// linked by "Out" into a conditional (Int 1 == Int 1) whose output named `output` leads to a
    /// formula counting into its A (id 1 of element 3): A = A + 1.
    Blob CounterGraph(const char* pSource, const char* pChannel, const char* pOutput)
    {
        Blob blob;
        // String ids count from 1, and 0 means no string. Here 1 is the channel, 2 "Knock", 3
        // "Out", 4 "In" and 5 the output under test; an empty channel still takes slot 1, so the
        // later ids do not shift.
        blob.Header({pChannel, "Knock", "Out", "In", pOutput}, 3, {0, 0, 1, 1, 1});
        // An event record holds its id, the source entity, the channel's string id, the event
        // name's string id and a variable count. An empty channel is written as id 0, which leaves
        // the source entity alone to decide what is heard.
        blob.Int(2).UInt(1).Id(pSource).UInt(pChannel[0] ? 1 : 0).UInt(2).Int(0);
        blob.Int(3).UInt(2).Int(OperatorType_Equal).LocalInt(1, 1).LocalInt(2, 1);
        // Variable 2 is a reference to variable 1 of element 3, the formula's own A. That makes
        // the formula a counter: A goes 0, 1, 2 with each run that reaches it.
        blob.Int(4).UInt(3).Int(FormulaType_A_Eq_B_Plus_C).LocalInt(1, 0).Ref(2, DataType_Int, 3, 1).LocalInt(3, 1);
        // A link is source element, output name, target element, input name. Link(1, 3, 2, 4)
        // leads "Out" of the event to "In" of the conditional, and the second leads the
        // conditional's tested output to the formula.
        blob.Int(2).Link(1, 3, 2, 4).Link(2, 5, 3, 4);
        return blob;
    }
    // Reads how many times the formula has run since the load, as A starts at 0 and grows by 1
    // each time.
    static int Count(VScriptComponent* pScript) { return FormulaOf3(pScript).GetVariableA()->GetInt(); }
    static Formula& FormulaOf3(VScriptComponent* pScript)
    {
        // Relies on element 3 being a formula, as it is in CounterGraph and in the trace test's
        // graph.
        return static_cast<FormulaElement*>(pScript->GetElement(3))->GetFormula();
    }
    // Sends on the entity's own channel, with no arguments, to match an event that declares no
    // variables.
    static void Knock(Entity* pEntity) { pEntity->GetChannel()->SendEvent(ArgList("Knock")); }

    Entity* m_pDoor = nullptr;
};

TEST_F(VScriptTest, ComponentsOfALevelEachResolveTheirOwnStringTable)
{
    FixtureStream fixture("VScriptHosts.bxml");
    ASSERT_FALSE(fixture.IsEmpty());
    ObjectSerializer serializer;
    ASSERT_TRUE(serializer.Load(fixture.Get()));
    Entity* entities[2] = {};
    // The array has room for two, so a second entity in the fixture would show up as a count other
    // than 1.
    ASSERT_EQ(Entity::LoadEntities(&serializer, entities, 2), 1);
    VScriptEntity* pHost = dynamic_cast<VScriptEntity*>(entities[0]);
    ASSERT_NE(pHost, nullptr);
    // The host is registered and bound by hand because it comes from a file and not from the
    // fixture's Load; m_Entities takes it in with the entities the fixture made.
    m_pResources->AddResource(pHost);
    pHost->Bind();
    m_Entities.push_back(pHost);
    // A component without "Data" has the stream's assert and no graph.
    ExpectAssert("The PlatformStream must have capacity > 0.");

    // Pairs a component name with the action name its own table must give. A table shared between
    // the components would resolve the same ids to the wrong texts in one of them.
    const char* const expected[][2] = {{"First", "Gamma"}, {"Second", "Delta"}};
    for (const auto& entry : expected)
    {
        SCOPED_TRACE(entry[0]);
        VScriptComponent* pScript = dynamic_cast<VScriptComponent*>(pHost->GetComponent(entry[0]));
        ASSERT_NE(pScript, nullptr);
        ASSERT_EQ(pScript->GetNumElements(), 1);
        GlobalActionElement* pAction = dynamic_cast<GlobalActionElement*>(pScript->GetElement(1));
        ASSERT_NE(pAction, nullptr);
        EXPECT_STREQ(pAction->GetAction().GetName(), entry[1]);
        // The first string of each table, held by the action's variable.
        EXPECT_STREQ(pAction->GetVariable(1)->GetString(), entry[0][0] == 'F' ? "Alpha" : "Delta");
    }
    EXPECT_EQ(static_cast<VScriptComponent*>(pHost->GetComponent("NoData"))->GetNumElements(), 0);
}

TEST_F(VScriptTest, ADuplicateElementIdGivesTheEarlierElement)
{
    Blob blob;
    blob.Header({}, 2, {0, 0, 0, 2, 0});
    // Both records carry id 5 and differ only in A, 0 then 1. Both stay in the element list, and a
    // lookup by id stops at the one read first.
    for (int i = 0; i < 2; ++i)
        blob.Int(3).UInt(5).Int(OperatorType_Equal).LocalInt(1, i).LocalInt(2, 0);
    blob.Int(0);
    VScriptComponent* pScript = Load(blob);
    ASSERT_EQ(pScript->GetNumElements(), 2);
    EXPECT_EQ(pScript->GetElement(5), pScript->GetElements()[0]);
    EXPECT_EQ(pScript->GetElement(6), nullptr);
}

TEST_F(VScriptTest, LocalValuesReadAsStored)
{
    Blob blob;
    blob.Header({"", "Door.asset"}, 1, {1, 0, 0, 0, 0});
    blob.Int(0).UInt(1).UInt(0).Int(5);
    // String id 1 is the empty text and 2 is "Door.asset", so the two assets cover an empty and a
    // named id. The bool is stored as 2 to show that a value other than 1 also reads as true.
    blob.LocalAsset(1, 1).LocalAsset(2, 2).LocalBool(3, 2).LocalEntity(4, kDoorId).LocalFloat(5, -2.5f);
    blob.Int(0);
    VScriptComponent* pScript = Load(blob);
    Element* pElement = pScript->GetElement(1);
    // An empty asset id holds no handle; a named one holds its handle before the asset loads.
    EXPECT_EQ(pElement->GetVariable(1)->GetResourceHandle(), nullptr);
    ResourceHandle* pAsset = pElement->GetVariable(2)->GetResourceHandle();
    ASSERT_NE(pAsset, nullptr);
    EXPECT_STREQ(pAsset->GetResourceID().ToString(), "Door.asset");
    EXPECT_TRUE(pElement->GetVariable(3)->GetBool());
    // The entity was given by its id text, and its handle already leads to the loaded door.
    EXPECT_EQ(pElement->GetVariable(4)->GetResourceHandle()->m_pResource, m_pDoor);
    // Exact comparison is fine here, since -2.5 has an exact binary form and is not computed.
    EXPECT_EQ(pElement->GetVariable(5)->GetFloat(), -2.5f);
}

TEST_F(VScriptTest, AnUnsupportedStorageCodeAssertsAndConsumesNoValue)
{
    Blob blob;
    blob.Header({}, 1, {1, 0, 0, 0, 0});
    blob.Int(0).UInt(1).UInt(0).Int(2);
    // The first variable has id 1, type Int and storage code 3, with no value after it. The next
    // record starts right there: if the loader skipped a value for the bad one, it would read
    // variable 2 from the wrong offset and the 7 would be lost.
    blob.UInt(1).Int(DataType_Int).Int(3).LocalInt(2, 7);
    blob.Int(0);
    VScriptComponent* pScript = Load(blob);
    ExpectAssert("ScriptComponent:  Attempting to load unsupported variable type (3)");
    ASSERT_EQ(pScript->GetNumElements(), 1);
    EXPECT_EQ(pScript->GetElement(1)->GetVariable(2)->GetInt(), 7);
}

TEST_F(VScriptTest, DamagedBlobsGiveAnEmptyGraphWithOneAssert)
{
    // A complete graph: every shorter prefix of it is a read past the blob's end.
    const Blob good = CounterGraph("", "Entity", "True");
    // Cutting at each byte, not just at record borders, also covers ends in the middle of a
    // number, a string or an id.
    for (size_t size = 1; size < good.m_Bytes.size(); ++size)
    {
        SCOPED_TRACE(size);
        Blob cut;
        cut.m_Bytes.assign(good.m_Bytes.begin(), good.m_Bytes.begin() + static_cast<long>(size));
        VScriptComponent* pScript = Load(cut);
        EXPECT_EQ(pScript->GetNumElements(), 0);
        EXPECT_EQ(pScript->GetNumLinks(), 0);
        EXPECT_FALSE(pScript->IsBound() && pScript->GetNumElements() > 0);
        // One record means the load gives up at the first failed read and does not report again
        // for the reads that would follow.
        EXPECT_EQ(m_Asserts.GetRecords().size(), 1u);
        ExpectAssert("Invalid data - the blob is damaged");
    }

    // One damaged blob with a name for the trace and a part of the assert text it must raise.
    struct Case
    {
        const char* m_pName;
        Blob m_Blob;
        const char* m_pAssert;
    };
    std::vector<Case> cases;
    cases.push_back({"unknown kind", Blob().Header({}, 1, {1, 0, 0, 0, 0}).Int(7).UInt(1), "Unknown Element Type:  7"});
    cases.push_back({"negative string count", Blob().Int(-1), "the blob is damaged"});
    cases.push_back({"negative element count", Blob().Header({}, -1, {0, 0, 0, 0, 0}), "the blob is damaged"});
    cases.push_back({"negative kind count", Blob().Header({}, 0, {0, -2, 0, 0, 0}).Int(0), "the blob is damaged"});
    // 0x10000000 is over 268 million events, far more than the few bytes left could hold. The
    // count has to be refused by comparing it with the blob, before it sizes anything.
    cases.push_back(
        {"count past the blob", Blob().Header({}, 0, {0, 0, 0x10000000, 0, 0}).Int(0), "the blob is damaged"});
    // The largest positive int as a variable count: adding to it or multiplying it by a record
    // size would overflow, so a plain check for negative counts is not enough.
    cases.push_back({"variable count past the blob",
                     Blob().Header({}, 1, {1, 0, 0, 0, 0}).Int(0).UInt(1).UInt(0).Int(0x7FFFFFFF),
                     "the blob is damaged"});
    // Three links are announced and one is present, so the failure comes after the element part
    // has been read in full, and the graph must still end up empty.
    cases.push_back({"link count past the blob", Blob().Header({}, 0, {0, 0, 0, 0, 0}).Int(3).Link(1, 0, 2, 0),
                     "the blob is damaged"});
    // The total of 2 matches the records, but just one global action is declared. The second
    // record goes past the count for its kind, which empties the graph.
    cases.push_back(
        {"more records than declared",
         Blob().Header({}, 2, {1, 0, 0, 0, 0}).Int(0).UInt(1).UInt(0).Int(0).Int(0).UInt(2).UInt(0).Int(0).Int(0),
         "m_Element_GlobalActionCount == curGlobalAction"});
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.m_pName);
        VScriptComponent* pScript = Load(entry.m_Blob);
        EXPECT_EQ(pScript->GetNumElements(), 0);
        EXPECT_EQ(m_Asserts.GetRecords().size(), 1u);
        ExpectAssert(entry.m_pAssert);
    }
}

TEST_F(VScriptTest, AKindWithFewerRecordsThanDeclaredKeepsWhatWasRead)
{
    Blob blob;
    // Two conditionals are declared, while the total says one element and one record follows. Too
    // few records of a kind raise the assert but keep the graph, unlike too many, which would go
    // past the declared count.
    blob.Header({}, 1, {0, 0, 0, 2, 0}).Int(3).UInt(1).Int(0).LocalInt(1, 1).LocalInt(2, 1).Int(0);
    VScriptComponent* pScript = Load(blob);
    ExpectAssert("m_Element_ConditionalCount == curConditional");
    EXPECT_EQ(pScript->GetNumElements(), 1);
    EXPECT_NE(pScript->GetElement(1), nullptr);
}

TEST_F(VScriptTest, ListenersFollowTheEnabledStateAndAreAddedOnce)
{
    Entity* pHost = nullptr;
    VScriptComponent* pScript = Load(CounterGraph("", "", "True"), &pHost);
    // The event's source is empty and the channel too: it hears nothing.
    EXPECT_TRUE(pScript->IsBound());

    // With the door as source and no channel name, the event listens on that one entity's channel.
    Blob blob = CounterGraph(kDoorId, "", "True");
    pScript = Load(blob, &pHost);
    EXPECT_TRUE(pScript->IsBound());
    Knock(m_pDoor);
    EXPECT_EQ(Count(pScript), 1);

    // Disabling the host unbinds the script although the script's own state was not touched, so
    // the count stays at 1.
    pHost->Enable(false);
    EXPECT_FALSE(pScript->IsBound());
    Knock(m_pDoor);
    EXPECT_EQ(Count(pScript), 1);

    // Three enable calls in a row, on host and component. The next knock must lift the count from
    // 1 to exactly 2; a listener added again by each call would count further.
    pHost->Enable(true);
    pHost->Enable(true);
    pScript->Enable(true);
    Knock(m_pDoor);
    EXPECT_EQ(Count(pScript), 2);

    // The component's own state counts too.
    pScript->Enable(false);
    Knock(m_pDoor);
    EXPECT_EQ(Count(pScript), 2);
    pScript->Enable(true);

    // Unloading takes the listener down with the graph.
    pScript->Uninit();
    // A listener left behind would now run into elements that no longer exist, so this knock must
    // pass without effect.
    Knock(m_pDoor);
    EXPECT_EQ(pScript->GetNumElements(), 0);
}

TEST_F(VScriptTest, AnEventSourceThatIsNotLoadedAssertsAndListensToNothing)
{
    VScriptComponent* pScript = Load(CounterGraph("00000000-0000-0000-0000-0000000000ee", "", "True"));
    // The source is looked up while loading, and the message names both the missing entity and the
    // host of the script that asked for it.
    ExpectAssert("Entity 00000000-0000-0000-0000-0000000000ee was not loaded in Script:Host");
    EXPECT_FALSE(static_cast<EntityEventElement*>(pScript->GetElement(1))->IsListening());

    // An unregistered type name: the lookup asserts and the element listens to nothing.
    pScript = Load(CounterGraph("", "NoSuchType", "True"));
    ExpectAssert("ResourceType: NoSuchType not added to ResourceSystem");
    EXPECT_FALSE(static_cast<EntityEventElement*>(pScript->GetElement(1))->IsListening());
}

TEST_F(VScriptTest, ATypeChannelEventFiresForEveryEntityOfTheType)
{
    VScriptComponent* pScript = Load(CounterGraph("", "Entity", "True"));
    // Created after the graph was loaded: the listener sits on the type's channel, so later
    // entities are heard without binding again.
    Entity* pWindow = MakeEntity("Window");
    Knock(m_pDoor);
    Knock(pWindow);
    EXPECT_EQ(Count(pScript), 2);
}

TEST_F(VScriptTest, OutputNamesAreComparedWithoutRegardToCase)
{
    const char* const outputs[] = {"true", "TRUE", "False", "Done"};
    // The conditional compares 1 with 1 and so leaves by "True" in any spelling. "False" is not
    // taken, and "Done" is not an output a conditional fires, so both leave the counter at 0.
    const int expected[] = {1, 1, 0, 0};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(outputs[i]);
        VScriptComponent* pScript = Load(CounterGraph(kDoorId, "", outputs[i]));
        Knock(m_pDoor);
        EXPECT_EQ(Count(pScript), expected[i]);
        // The door outlives the loop step, so the graph is taken down before the next one listens
        // to the same channel.
        pScript->Uninit();
    }
}

TEST_F(VScriptTest, UnresolvedReferencesReadAsTheirDefaults)
{
    Blob blob;
    blob.Header({}, 1, {1, 0, 0, 0, 0}).Int(0).UInt(1).UInt(0).Int(4);
    // Two ways to fail: element 99 does not exist, while element 1 exists but has no variable 42.
    blob.Ref(1, DataType_Bool, 99, 1).Ref(2, DataType_Float, 99, 1).Ref(3, DataType_String, 1, 42);
    blob.Ref(4, DataType_Matrix, 1, 42).Int(0);
    VScriptComponent* pScript = Load(blob);
    ExpectAssert("ScriptComponent:  Failed to resolve VariableRef.\n\nScript Entity Name: Host");
    ExpectAssert("Failed to resolve VariableRef");
    Element* pElement = pScript->GetElement(1);
    // An unresolved bool reads as true, not false, so a graph that tests it takes the true side.
    // The other types fall back to zero, empty text and the identity matrix.
    EXPECT_TRUE(pElement->GetVariable(1)->GetBool());
    EXPECT_EQ(pElement->GetVariable(2)->GetFloat(), 0.0f);
    EXPECT_STREQ(pElement->GetVariable(3)->GetString(), "");
    EXPECT_EQ(pElement->GetVariable(4)->GetMatrix(), Math::IdentityMatrix);
}

TEST_F(VScriptTest, ReferencesChainAndAReferenceLoopReadsAsUnresolved)
{
    Blob blob;
    blob.Header({}, 1, {1, 0, 0, 0, 0}).Int(0).UInt(1).UInt(0).Int(5);
    // Variable 3 refers to 2, which refers to 1, so reading 3 follows two steps to reach 42.
    blob.LocalInt(1, 42).Ref(2, DataType_Int, 1, 1).Ref(3, DataType_Int, 1, 2);
    // Variables 4 and 5 refer to each other. Following them without a stop would not end, so the
    // loop has to be noticed and read as 0.
    blob.Ref(4, DataType_Int, 1, 5).Ref(5, DataType_Int, 1, 4).Int(0);
    VScriptComponent* pScript = Load(blob);
    Element* pElement = pScript->GetElement(1);
    EXPECT_EQ(pElement->GetVariable(3)->GetInt(), 42);
    EXPECT_EQ(pElement->GetVariable(4)->GetInt(), 0);
    ExpectAssert("refers back to itself");
}

TEST_F(VScriptTest, SettingAReferenceAssertsAndChangesNeither)
{
    Blob blob;
    blob.Header({}, 1, {1, 0, 0, 0, 0}).Int(0).UInt(1).UInt(0).Int(2);
    blob.LocalInt(1, 3).Ref(2, DataType_Int, 1, 1).Int(0);
    VScriptComponent* pScript = Load(blob);
    Variable* pReference = pScript->GetElement(1)->GetVariable(2);
    // A write does not pass through to the variable referred to: both still read 3 afterwards, so
    // a reference gives read access only.
    pReference->SetInt(9);
    ExpectAssert("ScriptSystem:  Attempting to set Variable of type DataType_Int that is a VariableRef");
    EXPECT_EQ(pReference->GetInt(), 3);
    EXPECT_EQ(pScript->GetElement(1)->GetVariable(1)->GetInt(), 3);
}

TEST_F(VScriptTest, TypeMismatchesAssertAndNeverTouchAnotherTypesStorage)
{
    Blob blob;
    blob.Header({"text"}, 1, {1, 0, 0, 0, 0}).Int(0).UInt(1).UInt(0).Int(2);
    blob.LocalString(1, 1).LocalInt(2, 5).Int(0);
    VScriptComponent* pScript = Load(blob);
    Variable* pText = pScript->GetElement(1)->GetVariable(1);
    Variable* pInt = pScript->GetElement(1)->GetVariable(2);
    // A getter of the wrong type returns that type's empty value, 0 or null, and does not
    // reinterpret the stored bits.
    EXPECT_EQ(pText->GetInt(), 0);
    ExpectAssert("ScriptSystem:  Attempting to get Variable of DataType DataType_String as DataType DataType_Int");
    EXPECT_EQ(pInt->GetResourceHandle(), nullptr);
    ExpectAssert("as DataType DataType_Asset or DataType_Entity");
    // The wrong setters matter more than the getters: a float written over a string's storage
    // would destroy the pointer to its text. The checks further down show that both values
    // survived.
    pText->SetFloat(1.0f);
    ExpectAssert("ScriptSystem:  Attempting to set Variable of DataType DataType_String as DataType DataType_Float");
    pInt->SetString("x");
    ExpectAssert("ScriptComponent:  Attempting to set Variable of DataType DataType_Int as DataType DataType_String "
                 "or DataType_Component");
    EXPECT_STREQ(pText->GetString(), "text");
    EXPECT_EQ(pInt->GetInt(), 5);
    pText->CopyValue(pInt);
    ExpectAssert("Attempting to Copy Variable of DataType DataType_String into Variable of DataType DataType_Int");
    EXPECT_STREQ(pText->GetString(), "text");
}

TEST_F(VScriptTest, ComparisonsFollowTheTypeOfTheFirstVariable)
{
    struct Case
    {
        const char* m_pName;
        Blob m_A;
        Blob m_B;
        // The expected sign of comparing A with B: negative for below, 0 for equal, positive for
        // above.
        int m_Sign;
    };
    std::vector<Case> cases;
    // Numbers are compared by value across types, so 3 equals 3.0 and 2.5 is below 3.
    cases.push_back({"Int 3 with Float 3.0", Blob().LocalInt(1, 3), Blob().LocalFloat(2, 3.0f), 0});
    cases.push_back({"Float 2.5 with Int 3", Blob().LocalFloat(1, 2.5f), Blob().LocalInt(2, 3), -1});
    cases.push_back({"Bool true with Float 1.0", Blob().LocalBool(1, 1), Blob().LocalFloat(2, 1.0f), 0});
    // An Int against a String has no common value, and the result is simply not equal, here
    // positive.
    cases.push_back({"Int with String", Blob().LocalInt(1, 0), Blob().LocalString(2, 1), 1});
    // "door": the entity's name without regard to case one way, with it the other way.
    cases.push_back({"Entity with String", Blob().LocalEntity(1, kDoorId), Blob().LocalString(2, 1), 0});
    cases.push_back({"String with Entity", Blob().LocalString(1, 1), Blob().LocalEntity(2, kDoorId), -1});
    cases.push_back({"String Door with Entity", Blob().LocalString(1, 2), Blob().LocalEntity(2, kDoorId), 0});
    // An id with no loaded entity still gives an ordered, unequal result and is not followed as a
    // null entity.
    cases.push_back({"Entity not loaded with String", Blob().LocalEntity(1, "unloaded"), Blob().LocalString(2, 2), -1});
    cases.push_back({"Entity with Entity", Blob().LocalEntity(1, kDoorId), Blob().LocalEntity(2, kDoorId), 0});
    cases.push_back({"String with String", Blob().LocalString(1, 1), Blob().LocalString(2, 2), 0});
    cases.push_back({"Asset with another Asset", Blob().LocalAsset(1, 1), Blob().LocalAsset(2, 3), -1});
    cases.push_back({"Asset with the same Asset", Blob().LocalAsset(1, 1), Blob().LocalAsset(2, 1), 0});
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.m_pName);
        VScriptComponent* pScript = LoadConditional({"door", "Door", "Window"}, entry.m_A, entry.m_B);
        Conditional& conditional = ConditionalOf(pScript);
        const int result = conditional.m_VariableA.Compare(&conditional.m_VariableB);
        // Compare promises a sign and not a size, so the result is folded to -1, 0 or 1 before it
        // is checked.
        EXPECT_EQ(result > 0 ? 1 : (result < 0 ? -1 : 0), entry.m_Sign);
        // The graph was built with the Equal operator, so Evaluate is true exactly when the
        // comparison gives 0.
        EXPECT_EQ(conditional.Evaluate(), entry.m_Sign == 0);
    }

    const OperatorType operators[] = {OperatorType_Equal,     OperatorType_NotEqual, OperatorType_Less,
                                      OperatorType_LessEqual, OperatorType_Greater,  OperatorType_GreaterEqual};
    // Expected results for 2 against 3, in the order of the operators above: Equal false, NotEqual
    // true, Less true, and so on. The two arrays must be kept in step.
    const bool twoBelowThree[] = {false, true, true, true, false, false};
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        VScriptComponent* pScript = LoadConditional({}, Blob().LocalInt(1, 2), Blob().LocalInt(2, 3), operators[i]);
        EXPECT_EQ(ConditionalOf(pScript).Evaluate(), twoBelowThree[i]);
    }
}

TEST_F(VScriptTest, FormulasComputeIntoA)
{
    Formula* pFormula = &FormulaOf(
        LoadFormula(FormulaType_A_Eq_B_Div_C, Blob().LocalInt(1, 0), Blob().LocalInt(2, 7), Blob().LocalInt(3, 2)));
    pFormula->Evaluate();
    // Both operands are Int, so the division is whole: 7 / 2 gives 3.
    EXPECT_EQ(pFormula->GetVariableA()->GetInt(), 3);

    pFormula = &FormulaOf(
        LoadFormula(FormulaType_A_Eq_B_Div_C, Blob().LocalInt(1, 5), Blob().LocalInt(2, 7), Blob().LocalInt(3, 0)));
    pFormula->Evaluate();
    ExpectAssert("ScriptComponent:  Formula is attempting to divide by zero.");
    // A started at 5 and ends at 0, so a division by zero stores 0 and does not leave the old
    // value.
    EXPECT_EQ(pFormula->GetVariableA()->GetInt(), 0);

    pFormula = &FormulaOf(LoadFormula(FormulaType_A_Eq_B_Plus_C, Blob().LocalInt(1, 5), Blob().LocalFloat(2, -2.7f),
                                      Blob().LocalFloat(3, 0.0f)));
    pFormula->Evaluate();
    // The sum is -2.7, and storing it in an Int cuts towards zero to -2; rounding down would give
    // -3.
    EXPECT_EQ(pFormula->GetVariableA()->GetInt(), -2);

    // The int range wraps as on the console, and a float out of the int range saturates.
    pFormula = &FormulaOf(LoadFormula(FormulaType_A_Eq_B_Div_C, Blob().LocalInt(1, 5), Blob().LocalInt(2, INT_MIN),
                                      Blob().LocalInt(3, -1)));
    pFormula->Evaluate();
    // INT_MIN / -1 is one more than INT_MAX and is undefined in plain C++ int division, so it
    // needs handling of its own; the wrapped result is INT_MIN again.
    EXPECT_EQ(pFormula->GetVariableA()->GetInt(), INT_MIN);
    pFormula = &FormulaOf(LoadFormula(FormulaType_A_Eq_B_Mult_C, Blob().LocalInt(1, 5), Blob().LocalFloat(2, 1e20f),
                                      Blob().LocalFloat(3, 1e10f)));
    pFormula->Evaluate();
    // 1e20 times 1e10 is 1e30, which a float still holds but an int does not. Converting it
    // directly would be undefined, so it is held at INT_MAX.
    EXPECT_EQ(pFormula->GetVariableA()->GetInt(), INT_MAX);

    pFormula = &FormulaOf(LoadFormula(FormulaType_A_Eq_B_Minus_C, Blob().LocalFloat(1, 0.0f), Blob().LocalInt(2, 1),
                                      Blob().LocalInt(3, 3)));
    pFormula->Evaluate();
    // The result takes A's type: the whole-number 1 - 3 is stored as the float -2.0.
    EXPECT_EQ(pFormula->GetVariableA()->GetFloat(), -2.0f);

    pFormula = &FormulaOf(LoadFormula(FormulaType_A_Eq_B_Equiv_C, Blob().LocalBool(1, 0), Blob().LocalInt(2, 3),
                                      Blob().LocalFloat(3, 3.0f)));
    pFormula->Evaluate();
    // The comparison follows the same rule as a conditional's, so Int 3 and Float 3.0 count as
    // equal and A becomes true.
    EXPECT_TRUE(pFormula->GetVariableA()->GetBool());

    pFormula = &FormulaOf(
        LoadFormula(FormulaType_A_Eq_B, Blob().LocalInt(1, 0), Blob().LocalInt(2, 11), Blob().LocalInt(3, 0)));
    pFormula->Evaluate();
    // A plain assignment reads B alone; C is present because the record has a fixed form of three
    // variables.
    EXPECT_EQ(pFormula->GetVariableA()->GetInt(), 11);

    pFormula = &FormulaOf(LoadFormula(FormulaType_A_Eq_B_Plus_C, Blob().LocalString(1, 1), Blob().LocalInt(2, 1),
                                      Blob().LocalInt(3, 1), {"kept"}));
    pFormula->Evaluate();
    ExpectAssert("ScriptComponent:  Formula's A Variable of DataType DataType_String cannot store the result.");
    // The operands are valid, but a String A cannot take the number 2, so the assert is raised and
    // the old text stays.
    EXPECT_STREQ(pFormula->GetVariableA()->GetString(), "kept");
}

TEST_F(VScriptTest, StringPlusJoinsAndTheOtherOperatorsLeaveA)
{
    // Both are longer than half the limit on a joined text, so the join of 400 characters must be
    // cut.
    const std::string left(200, 'a');
    const std::string right(200, 'b');
    Formula* pFormula =
        &FormulaOf(LoadFormula(FormulaType_A_Eq_B_Plus_C, Blob().LocalString(1, 1), Blob().LocalString(2, 2),
                               Blob().LocalString(3, 3), {"A", "Hello, ", "World"}));
    pFormula->Evaluate();
    EXPECT_STREQ(pFormula->GetVariableA()->GetString(), "Hello, World");

    pFormula = &FormulaOf(LoadFormula(FormulaType_A_Eq_B_Plus_C, Blob().LocalString(1, 1), Blob().LocalString(2, 2),
                                      Blob().LocalString(3, 3), {"A", left.c_str(), right.c_str()}));
    pFormula->Evaluate();
    // The result holds 259 characters: all 200 of the left text and the first 59 of the right one.
    // The cut is silent and the text is still terminated.
    EXPECT_EQ(std::string(pFormula->GetVariableA()->GetString()), left + std::string(59, 'b'));

    for (FormulaType type : {FormulaType_A_Eq_B_Minus_C, FormulaType_A_Eq_B_Mult_C, FormulaType_A_Eq_B_Div_C})
    {
        SCOPED_TRACE(type);
        pFormula = &FormulaOf(LoadFormula(type, Blob().LocalString(1, 1), Blob().LocalString(2, 2),
                                          Blob().LocalString(3, 3), {"A", "B", "C"}));
        pFormula->Evaluate();
        EXPECT_STREQ(pFormula->GetVariableA()->GetString(), "A");
    }
}

TEST_F(VScriptTest, AnEventStoresItsArgumentsAndAnEntityActionCallsTheTargetsMethod)
{
    // "Hit"(entity, text) on the door; "True" when the text is "Goodbye": "Poke" on the door with
    // the text, read through a reference to the event's variable.
    Blob blob;
    blob.Header({"Hit", "Goodbye", "Poke", "Out", "True", "In"}, 3, {0, 1, 1, 1, 0});
    // The event declares an entity and a string with empty values; each firing overwrites them
    // with the arguments sent, which is how later elements get to see them.
    blob.Int(2).UInt(1).Id(kDoorId).UInt(0).UInt(1).Int(2).LocalEntity(1, "").LocalString(2, 0);
    blob.Int(3).UInt(2).Int(OperatorType_Equal).Ref(1, DataType_String, 1, 2).LocalString(2, 2);
    // An entity action record holds its id, the target's id, the method name and a variable count.
    // Its one variable refers to variable 2 of the event, so the text is fetched when the action
    // runs.
    blob.Int(1).UInt(3).Id(kDoorId).UInt(3).Int(1).Ref(1, DataType_String, 1, 2);
    blob.Int(2).Link(1, 4, 2, 6).Link(2, 5, 3, 6);
    VScriptComponent* pScript = Load(blob);

    PokeRecorder recorder;
    // The signature has a handle before the text although the graph declares just the text: the
    // action puts its target's handle in front of its variables.
    ArgSig poke("Poke", typeid(ResourceHandle*), typeid(const char*));
    m_pDoor->GetChannel()->AddMethod(MethodMap<PokeRecorder>(poke, &recorder, &PokeRecorder::OnPoke));
    ResourceHandle* pDoor = m_pDoor->GetHandle();
    // "Hello" differs from "Goodbye", so the conditional stops the run and the recorder gets
    // nothing from this first event.
    m_pDoor->GetChannel()->SendEvent(ArgList("Hit", pDoor, "Hello"));
    m_pDoor->GetChannel()->SendEvent(ArgList("Hit", pDoor, "Goodbye"));
    EXPECT_EQ(pScript->GetElement(1)->GetVariable(1)->GetResourceHandle(), pDoor);
    EXPECT_EQ(recorder.m_Texts, std::vector<std::string>{"Goodbye"});
    ASSERT_EQ(recorder.m_Handles.size(), 1u);
    EXPECT_EQ(recorder.m_Handles[0], pDoor);
    // The recorder lives on this function's stack, so the channel must let go of it before the
    // test ends.
    m_pDoor->GetChannel()->RemoveMethod(MethodMap<PokeRecorder>(poke, &recorder, &PokeRecorder::OnPoke));
    // Gives back the reference taken by GetHandle above.
    pDoor->Release();
}

TEST_F(VScriptTest, AnEntityActionOnAnEntityThatIsNotLoadedAssertsAndCallsNothing)
{
    Blob blob;
    blob.Header({"Poke"}, 2, {0, 2, 0, 0, 0});
    blob.Int(1).UInt(1).Id("00000000-0000-0000-0000-0000000000ee").UInt(1).Int(0);
    blob.Int(1).UInt(2).Id("").UInt(1).Int(0).Int(0);
    VScriptComponent* pScript = Load(blob);
    // Run directly, with no event or link leading here, so the missing target is the one thing
    // that can raise an assert.
    pScript->GetElement(1)->Execute();
    ExpectAssert("Entity 00000000-0000-0000-0000-0000000000ee was not loaded in Script:Host");
    // An empty target does nothing at all.
    pScript->GetElement(2)->Execute();
}

TEST_F(VScriptTest, TheTracePrintsWhenWatchedAndShowExecutionIsSet)
{
    // The trace needs two things at once: this setting and the host on the watch list. The three
    // knocks below try one, then the other, then both.
    RegistryBool show("VScript", "ShowExecution", false);
    Entity* pHost = nullptr;
    // The counter, then a global action after the formula, which prints its line only.
    Blob graph;
    graph.Header({"", "Knock", "Out", "In", "True", "Shake", "Done"}, 4, {1, 0, 1, 1, 1});
    graph.Int(2).UInt(1).Id(kDoorId).UInt(0).UInt(2).Int(0);
    graph.Int(3).UInt(2).Int(OperatorType_Equal).LocalInt(1, 1).LocalInt(2, 1);
    graph.Int(4).UInt(3).Int(FormulaType_A_Eq_B_Plus_C).LocalInt(1, 0).Ref(2, DataType_Int, 3, 1).LocalInt(3, 1);
    graph.Int(0).UInt(4).UInt(6).Int(0);
    graph.Int(3).Link(1, 3, 2, 4).Link(2, 5, 3, 4).Link(3, 7, 4, 4);
    VScriptComponent* pScript = Load(graph, &pHost);

    show = true;
    // The setting is on but the host is not watched. The graph still runs and counts to 1; just
    // the trace is missing.
    Knock(m_pDoor);
    EXPECT_FALSE(LogContains("Entity Event"));
    ScriptComponent::AddDisplayExecution(pHost->GetResourceID());
    EXPECT_TRUE(ScriptComponent::IsWatching(pHost->GetResourceID()));
    show = false;
    Knock(m_pDoor);
    EXPECT_FALSE(LogContains("Entity Event"));
    show = true;
    Knock(m_pDoor);
    show = false;
    EXPECT_TRUE(LogContains("\n(Script) Entity Event (Knock)\n"));
    EXPECT_TRUE(LogContains("(Script) Conditional = True\n"));
    EXPECT_TRUE(LogContains("(Script) Formula = (2)\n"));
    EXPECT_TRUE(LogContains("(Script) GlobalAction (Shake)\n"));
    // All three knocks were counted, whether traced or not, so tracing does not change what a
    // graph does.
    EXPECT_EQ(Count(pScript), 3);
    // The watch list is static and shared by all scripts, so it would carry over into later tests
    // if it were not cleared.
    ScriptComponent::ClearDisplayExecution();
    EXPECT_FALSE(ScriptComponent::IsWatching(pHost->GetResourceID()));
}

TEST_F(VScriptTest, LoaderThreadsEachReadTheirOwnStringTable)
{
    // Two blobs whose string ids mean different texts, loaded over and over on two threads at once
    // while the main thread interns and frees strings of the same pool.
    Blob first;
    // Action name 3 is "Three" and value 2 is "Two". In the other blob the same ids have no string
    // at all, so reading through the wrong thread's table cannot pass unnoticed.
    first.Header({"One", "Two", "Three"}, 1, {1, 0, 0, 0, 0}).Int(0).UInt(1).UInt(3).Int(1).LocalString(1, 2).Int(0);
    Blob second;
    second.Header({"Four"}, 1, {1, 0, 0, 0, 0}).Int(0).UInt(1).UInt(1).Int(1).LocalString(1, 1).Int(0);
    // Both threads add to this one counter, hence the atomic; the verdict is given on the main
    // thread after the joins.
    std::atomic<int> wrong(0);
    auto load = [&wrong](const Blob* pBlob, const char* pName, const char* pValue)
    {
        for (int i = 0; i < 200; ++i)
        {
            // A fresh script in each pass, without a host entity. Leaving the scope destroys it,
            // so its strings are interned and freed 200 times per thread.
            VScriptComponent script;
            script.LoadGraph(pBlob->m_Bytes.data(), static_cast<unsigned int>(pBlob->m_Bytes.size()));
            GlobalActionElement* pAction = dynamic_cast<GlobalActionElement*>(script.GetElement(1));
            if (!pAction || std::strcmp(pAction->GetAction().GetName(), pName) != 0 ||
                std::strcmp(pAction->GetVariable(1)->GetString(), pValue) != 0)
                ++wrong;
        }
    };
    std::thread a(load, &first, "Three", "Two");
    std::thread b(load, &second, "Four", "Four");
    // Keeps the string pool busy from a third side while the loaders run, so a pool without
    // locking would have a chance to fail here.
    for (int i = 0; i < 200; ++i)
        ScriptComponent::FreeString(ScriptComponent::AllocString("Main"));
    // The threads hold pointers to the blobs and the counter on this stack, so both must end
    // before the function does and before the count is read.
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(VScriptTest, AReloadedEntityRebindsTheScriptsOfEveryEnabledScriptEntity)
{
    m_pResources->AddResourceType("RealtimePreviewResource", "SystemResource", nullptr);
    RealtimePreviewSystem* pLink = RealtimePreviewSystem::Instance();
    pLink->Init();

    // A script entity counting the door's knocks, and a disabled one that the reload leaves alone.
    std::vector<VScriptEntity*> hosts;
    std::vector<VScriptComponent*> scripts;
    // The hosts are built by hand, since one of them has to be disabled before it is bound.
    for (bool enabled : {true, false})
    {
        VScriptEntity* pHost = new VScriptEntity;
        pHost->Init(enabled ? "Enabled" : "Disabled", false);
        pHost->SetState(enabled ? ObjectState::Activate() : ObjectState::Deactivate());
        m_pResources->AddResource(pHost);
        const Blob blob = CounterGraph(kDoorId, "", "True");
        VScriptComponent* pScript = new VScriptComponent;
        pScript->Component::Init("Script", pHost, true);
        pScript->LoadGraph(blob.m_Bytes.data(), static_cast<unsigned int>(blob.m_Bytes.size()));
        // The graph is loaded and attached before Bind, so the bind that follows can see the
        // script.
        pHost->AddComponent(pScript);
        pHost->Bind();
        m_Entities.push_back(pHost);
        hosts.push_back(pHost);
        scripts.push_back(pScript);
    }
    ResourceHandle* pDoor = m_pDoor->GetHandle();
    // Stands in for a reload: the door itself stays the same object, and the hosts react to the
    // event by binding their scripts again.
    pLink->GetChannel()->SendEvent(ArgList("EntityReloaded", pDoor));
    pDoor->Release();
    EXPECT_TRUE(hosts[0]->IsEnabled());
    EXPECT_TRUE(scripts[0]->IsBound());
    EXPECT_FALSE(hosts[1]->IsEnabled());
    EXPECT_FALSE(scripts[1]->IsBound());
    Knock(m_pDoor);
    // Exactly 1 shows that the rebind took the old listener away before adding the new one; with
    // two listeners this knock would count twice.
    EXPECT_EQ(Count(scripts[0]), 1);
    EXPECT_EQ(Count(scripts[1]), 0);

    // Unbound, the entity no longer hears reloads.
    for (VScriptEntity* pHost : hosts)
        pHost->Unbind();
    // Removals are queued, so the queue is flushed before the check that none is left pending.
    m_pResources->FlushChannelQueue();
    EXPECT_EQ(m_pResources->GetChannelTree()->GetPendingRemoveCount(), 0u);
    for (VScriptEntity* pHost : hosts)
        pHost->Bind();
    pLink->Uninit();
}

TEST_F(VScriptTest, ALinkLoopAssertsOnceAndStopsTheRun)
{
    // A counting formula (A = A + 1) whose "Done" leads back to itself, once or twice: a loop that
    // forks must not retry at every level it unwinds through.
    for (int selfLinks : {1, 2})
    {
        SCOPED_TRACE(selfLinks);
        Blob blob;
        blob.Header({"", "Knock", "Out", "In", "Done"}, 2, {0, 0, 1, 0, 1});
        blob.Int(2).UInt(1).Id(kDoorId).UInt(0).UInt(2).Int(0);
        blob.Int(4).UInt(2).Int(FormulaType_A_Eq_B_Plus_C).LocalInt(1, 0).Ref(2, DataType_Int, 2, 1).LocalInt(3, 1);
        // The link count covers the one link from the event and one or two from the formula to
        // itself.
        blob.Int(1 + selfLinks).Link(1, 3, 2, 4);
        for (int i = 0; i < selfLinks; ++i)
            blob.Link(2, 5, 2, 4);
        VScriptComponent* pScript = Load(blob);
        Formula& formula = static_cast<FormulaElement*>(pScript->GetElement(2))->GetFormula();
        for (int knock = 1; knock <= 2; ++knock)
        {
            Knock(m_pDoor);
            // Every knock is a run of its own: it loops again, is stopped again.
            ExpectAssert("its links loop - run stopped");
            // The single assert was taken by the line above, so anything left would mean that the
            // loop was reported more than once.
            ExpectNoAssert();
            const int count = formula.GetVariableA()->GetInt();
            // A keeps its value between knocks, so both bounds grow with the knock number: each
            // run gets past 100 steps and ends within one step of the depth limit.
            EXPECT_GT(count, 100 * knock);
            EXPECT_LE(count, knock * (Element::MaxExecutionDepth + 1));
        }
        // Otherwise the first looping graph would still hear the door when the second one is
        // knocked, and raise its assert there.
        pScript->Uninit();
    }
}

TEST_F(VScriptTest, AnActionSendingTheEventItsGraphHearsAssertsOnceAndStopsTheRun)
{
    // "Knock" heard on the door -> entity action "Poke" on the door, whose method (as an entity's
    // might) sends "Knock" on the door again: the loop goes through the channel, not a link.
    Blob blob;
    blob.Header({"Knock", "Poke", "Out", "In"}, 2, {0, 1, 1, 0, 0});
    blob.Int(2).UInt(1).Id(kDoorId).UInt(0).UInt(1).Int(0);
    blob.Int(1).UInt(2).Id(kDoorId).UInt(2).Int(0);
    blob.Int(1).Link(1, 3, 2, 4);
    VScriptComponent* pScript = Load(blob);
    // Closes the loop outside the graph: each poke sends "Knock" from within the call, so the
    // calls nest and the depth has to be counted across separate sends.
    struct Echo
    {
        void OnPoke(const ArgList&)
        {
            ++m_Pokes;
            m_pDoor->GetChannel()->SendEvent(ArgList("Knock"));
        }
        Entity* m_pDoor;
        int m_Pokes;
    } echo{m_pDoor, 0};
    // The action has no variables, so the target's handle is the whole argument list.
    ArgSig poke("Poke", typeid(ResourceHandle*));
    m_pDoor->GetChannel()->AddMethod(MethodMap<Echo>(poke, &echo, &Echo::OnPoke));
    for (int knock = 1; knock <= 2; ++knock)
    {
        SCOPED_TRACE(knock);
        // The counter is not reset between knocks, so each run is measured as a difference.
        const int before = echo.m_Pokes;
        Knock(m_pDoor);
        ExpectAssert("its links loop - run stopped");
        ExpectNoAssert();
        EXPECT_GT(echo.m_Pokes - before, 100);
        EXPECT_LE(echo.m_Pokes - before, Element::MaxExecutionDepth + 1);
    }
    // The echo object is local, so it is taken off the channel before it goes out of scope.
    m_pDoor->GetChannel()->RemoveMethod(MethodMap<Echo>(poke, &echo, &Echo::OnPoke));
    pScript->Uninit();
}

TEST_F(VScriptTest, AThousandElementChainThroughAConditionalRunsToItsEnd)
{
    // Event 1 -> conditional 2 (1 == 1) -> "True" -> formulas 3 .. 1002, each A = previous A + 1.
    const unsigned int formulas = 1000;
    Blob blob;
    blob.Header({"", "Knock", "Out", "In", "True", "Done"}, 2 + formulas, {0, 0, 1, 1, static_cast<int>(formulas)});
    blob.Int(2).UInt(1).Id(kDoorId).UInt(0).UInt(2).Int(0);
    blob.Int(3).UInt(2).Int(OperatorType_Equal).LocalInt(1, 1).LocalInt(2, 1);
    for (unsigned int id = 3; id < 3 + formulas; ++id)
    {
        blob.Int(4).UInt(id).Int(FormulaType_A_Eq_B_Plus_C).LocalInt(1, 0);
        // The first formula has none before it, so its B is a plain 0 and A becomes 1. Formula 4
        // then reads that 1 through its reference and gives 2, and so on.
        if (id == 3)
            blob.LocalInt(2, 0);
        else
            blob.Ref(2, DataType_Int, id - 1, 1);
        blob.LocalInt(3, 1);
    }
    // One link into the conditional, one out of it and 999 between the 1000 formulas, 1001 in all;
    // the loop below stops before the last formula, which leads nowhere.
    blob.Int(static_cast<int>(formulas + 1)).Link(1, 3, 2, 4).Link(2, 5, 3, 4);
    for (unsigned int id = 3; id < 2 + formulas; ++id)
        blob.Link(id, 6, id + 1, 4);
    VScriptComponent* pScript = Load(blob);
    Knock(m_pDoor);
    auto* pLast = static_cast<FormulaElement*>(pScript->GetElement(2 + formulas));
    ASSERT_NE(pLast, nullptr);
    // Element 1002 holds 1000 only if each formula ran once and in link order, as each one reads
    // the result of the one before.
    EXPECT_EQ(pLast->GetFormula().GetVariableA()->GetInt(), static_cast<int>(formulas));
}
