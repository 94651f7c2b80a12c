/*
 * These tests exercise the callbacks a Flash movie uses to reach the engine: sending events,
 * reading and writing registry values, adding listeners, raising UI events and translating text. A
 * test either calls SWFExternalInterface directly with kit values, or invokes a function in the
 * movie that makes the call and leaves the answer in the variable "result". Events sent by a movie
 * are queued, so tests flush the resource system's channel queue before looking at what was heard.
 * Asserts are checked after the call that raised them.
 */
#include "Tools/Engine/UI/SWFExternalInterface.h"

#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/UI/FlashEventHandler.h"
#include "tests/Engine/UI/FlashTestSupport.h"

#include <string>
#include <vector>

namespace
{
/// The arguments of every "Hit" the owner's channel delivers, as text.
struct HitLog
{
    // Each argument's runtime type selects both the getter and the prefix, and a type without a
    // branch shows up as "?". An event with a handle and the integer 3 is logged as "r:handle
    // i:3".
    void OnHit(const ArgList& list)
    {
        std::string text;
        for (int i = 0; i < list.GetCount(); ++i)
        {
            const std::type_info& type = *list.GetArgSig().GetType(i);
            char part[96];
            // Only whether the handle is null goes into the text, since that is all the expected
            // strings need to tell apart.
            if (type == typeid(ResourceHandle*))
                std::snprintf(part, sizeof(part), "r:%s", list.GetResourceHandle(i) ? "handle" : "null");
            else if (type == typeid(int))
                std::snprintf(part, sizeof(part), "i:%d", list.GetInt(i));
            else if (type == typeid(bool))
                std::snprintf(part, sizeof(part), "b:%d", list.GetBool(i) ? 1 : 0);
            else if (type == typeid(Vector))
            {
                Vector v;
                list.GetVector(i, &v);
                std::snprintf(part, sizeof(part), "v:%g,%g,%g", double(v.vector.x), double(v.vector.y),
                              double(v.vector.z));
            }
            else
                std::snprintf(part, sizeof(part), "?");
            text += (i ? " " : "") + std::string(part);
        }
        m_Lists.push_back(text);
    }
    std::vector<std::string> m_Lists;
};

// Adds one Flash component to the fixture's owner and keeps its movie at hand, so tests can play
// either side of the interface. Registry handles made through Value belong to the fixture, which
// frees them when the test ends.
class SWFExternalInterfaceTest : public FlashTest
{
protected:
    void SetUp() override
    {
        FlashTest::SetUp();
        m_pComponent = AddComponent();
        m_pMovie = Movie(m_pComponent->GetPlayer());
    }
    void TearDown() override
    {
        // The handles go back to the registry before the base class tears down what the tests ran
        // on.
        for (RegistryHandle* pHandle : m_Values)
            Registry::Instance()->FreeHandle(pHandle);
        m_Values.clear();
        FlashTest::TearDown();
    }

    /// The callback as the kit calls it, with these values.
    void Call(const char* pName, const std::vector<GFxValue>& values)
    {
        // With no values the callback gets a null array and a count of 0, so the callbacks must
        // look at the count before touching the first value.
        SWFExternalInterface::Instance()->Callback(m_pMovie, pName, values.empty() ? nullptr : values.data(),
                                                   UInt(values.size()));
    }
    // The handle is remembered for TearDown, so a test must not free it itself.
    RegistryHandle* Value(const char* pKey, const char* pName)
    {
        RegistryHandle* pHandle = Registry::Instance()->AllocHandle(pKey, pName);
        m_Values.push_back(pHandle);
        return pHandle;
    }
    // The movie's functions store what a callback returned in "result"; a callback without a value
    // reads as "(undefined)".
    std::string Result() { return Text(m_pMovie, "result"); }

    FlashComponent* m_pComponent = nullptr;
    GFxMovieView* m_pMovie = nullptr;
    std::vector<RegistryHandle*> m_Values;
};

/// Sends "Hit" with the values and returns what a listener of `sig` on the owner heard.
class SendEventTest : public SWFExternalInterfaceTest
{
protected:
    std::vector<std::string> Send(const ArgSig& sig, std::vector<GFxValue> values)
    {
        HitLog log;
        m_pOwner->GetChannel()->AddEventListener(EventMap<HitLog>(sig, &log, &HitLog::OnHit));
        // The callback takes the event's name as its first value, and the encoded arguments follow
        // it.
        values.insert(values.begin(), GFxValue("Hit"));
        Call("SendEvent", values);
        // The event waits in the channel queue, so without this flush the log would still be empty
        // when it is returned.
        ResourceSystem::Instance()->FlushChannelQueue();
        // The log is a local that the channel points to, so the listener must go before the
        // function returns. An equal EventMap built afresh is enough to find it.
        m_pOwner->GetChannel()->RemoveEventListener(EventMap<HitLog>(sig, &log, &HitLog::OnHit));
        return log.m_Lists;
    }
};

TEST_F(SendEventTest, TypedStringsArriveAsTheirChannelArgumentsAfterTheOwner)
{
    // The signature starts with a handle that the test never passes: the callback puts the owner
    // in front of the movie's own arguments.
    ArgSig full("Hit");
    full.AddResourceHandle();
    full.AddInt();
    full.AddVector();
    full.AddBool();
    // "b:yes" arrives as 0 while "b:true" below arrives as 1, so a word other than "true" is not
    // an error but simply false.
    EXPECT_EQ(Send(full, {GFxValue("i:3"), GFxValue("v:1,2,3"), GFxValue("b:yes")}),
              std::vector<std::string>{"r:handle i:3 v:1,2,3 b:0"});
    // Four numbers keep three.
    EXPECT_EQ(Send(full, {GFxValue("i:3"), GFxValue("v:1,2,3,4"), GFxValue("b:true")}),
              std::vector<std::string>{"r:handle i:3 v:1,2,3 b:1"});

    // "v:1,2" lacks a number and is left out altogether, with an assert, and the arguments after
    // it are still encoded. The event goes out as handle, int, bool, so the listener needs a
    // signature without the vector.
    ArgSig noVector("Hit");
    noVector.AddResourceHandle();
    noVector.AddInt();
    noVector.AddBool();
    EXPECT_EQ(Send(noVector, {GFxValue("i:3"), GFxValue("v:1,2"), GFxValue("b:true")}),
              std::vector<std::string>{"r:handle i:3 b:1"});
    ExpectAssert("Your encoded Vector does not have enough elements.");

    // A bare number is not an encoded string. Encoding stops there, so "i:5" is lost as well, but
    // the event still goes out with what came before: the owner and 4.
    ArgSig owner("Hit");
    owner.AddResourceHandle();
    owner.AddInt();
    EXPECT_EQ(Send(owner, {GFxValue("i:4"), GFxValue(2.0), GFxValue("i:5")}), std::vector<std::string>{"r:handle i:4"});
    ExpectAssert("You must encode your variables before attempting to send.");

    // An id that matches nothing and an empty id both become null handles that keep their place in
    // the list. Each raises its own assert, hence the two identical expectations.
    ArgSig handles("Hit");
    handles.AddResourceHandle();
    handles.AddResourceHandle();
    handles.AddResourceHandle();
    EXPECT_EQ(Send(handles, {GFxValue("r:No.such.id"), GFxValue("r:")}),
              std::vector<std::string>{"r:handle r:null r:null"});
    ExpectAssert("No Resource found matching your encoded ResourceHandle.");
    ExpectAssert("No Resource found matching your encoded ResourceHandle.");

    Call("SendEvent", {});
    ExpectAssert("SWFPlayer::Callback_SendEvent - Expected at least 1 argument");
    Call("NoSuchCallback", {});
    ExpectAssert("No function mapping found for method NoSuchCallback called by entity Menu");
}

TEST_F(SWFExternalInterfaceTest, RegistryValuesAreReadWrittenAndListedFromTheMovie)
{
    RegistryHandle* pA = Value("K", "A");
    pA->SetValue(5);
    RegistryHandle* pB = Value("K", "B");
    pB->SetValue("x");
    m_pComponent->Invoke("GetReg", "ss", "K", "A");
    EXPECT_EQ(std::to_string(5.0f), Result()) << "the callback's name is found in any case";
    m_pComponent->Invoke("GetReg", "ss", "K", "B");
    EXPECT_EQ("x", Result());
    m_pComponent->Invoke("GetReg", "ss", "K", "Missing");
    EXPECT_EQ("(undefined)", Result());

    // The value was created as an integer and keeps that type, so 2.9 is cut to 2 and not rounded
    // to 3.
    m_pComponent->Invoke("SetReg", "ssf", "K", "A", 2.9);
    int stored = 0;
    pA->GetValue(&stored);
    EXPECT_EQ(2, stored);
    m_pComponent->Invoke("SetReg", "ssf", "K", "Missing", 1.0);
    ExpectAssert("RegistryHandle 'K' does not exist");

    // The reply is one string: a byte with the number of entries, then for each entry a byte with
    // its length and the text path|type|value. "K\A|DataType_Int|2" is 4 + 12 + 2 = 18 characters
    // long.
    m_pComponent->Invoke("Keys", "s", "K");
    // In the order the registry lists them.
    const std::string a = char(18) + std::string("K\\A|DataType_Int|2"),
                      b = char(21) + std::string("K\\B|DataType_String|x");
    const std::string reply = Result();
    // The leading 2 also shows that the failed write to "Missing" above created no value. Either
    // order of the two entries is accepted.
    EXPECT_TRUE(reply == "\x02" + a + b || reply == "\x02" + b + a) << reply;
}

TEST_F(SWFExternalInterfaceTest, AKeyPathOfThreeHundredValuesListsThemAllWithTheCountCapped)
{
    char name[16];
    // The 300 values exceed by 45 what the single count byte can hold. Each value past the 255th
    // raises an assert but is still listed.
    for (int i = 0; i < 300; ++i)
    {
        std::snprintf(name, sizeof(name), "V%03d", i);
        Value("Many", name)->SetValue(i);
    }
    Call("GetRegistryKeys", {GFxValue("Many")});
    for (int i = 0; i < 45; ++i)
        ExpectAssert("Keys exceed the maximum count of 255");
    m_pComponent->Invoke("Keys", "s", "Many");
    for (int i = 0; i < 45; ++i)
        ExpectAssert("Keys exceed the maximum count of 255");
    const std::string reply = Result();
    ASSERT_GT(reply.size(), 2048u);
    // The cast matters where char is signed: the byte 255 would otherwise compare as -1.
    EXPECT_EQ(255, static_cast<unsigned char>(reply[0]));
    size_t at = 1;
    int entries = 0;
    // The capped count cannot say where the list ends, so the loop walks by the length bytes. Each
    // step passes one length byte and the text it announces.
    while (at < reply.size())
    {
        at += 1 + static_cast<unsigned char>(reply[at]);
        ++entries;
    }
    EXPECT_EQ(300, entries);
    // Landing exactly on the end proves that no length byte was wrong and that nothing was cut
    // off.
    EXPECT_EQ(reply.size(), at);
    EXPECT_NE(std::string::npos, reply.find("Many\\V299|DataType_Int|299"));
}

TEST_F(SWFExternalInterfaceTest, ListenersFromTheMovieAreKeptOncePerMovieAndRemoved)
{
    Entity* pSource = MakeEntity("Source");
    m_pComponent->Invoke("Listen", "ssss", "AddTypeListener", "Entity", "Boom", "f");
    EXPECT_EQ("true", Result());
    // Adding the same listener again reports success but makes no second handler, so the movie is
    // not notified twice for one event.
    m_pComponent->Invoke("Listen", "ssss", "AddTypeListener", "Entity", "Boom", "f");
    EXPECT_EQ("true", Result());
    EXPECT_EQ(1, SWFExternalInterface::GetNumFlashEventHandlers());
    // An unknown type, like the unknown entity below, is answered with false and must not leave a
    // handler behind.
    m_pComponent->Invoke("Listen", "ssss", "AddTypeListener", "NoSuchType", "Boom", "f");
    EXPECT_EQ("false", Result());
    m_pComponent->Invoke("Listen", "ssss", "AddInstanceListener", "Nobody", "Hit", "i");
    EXPECT_EQ("false", Result());
    EXPECT_EQ(1, SWFExternalInterface::GetNumFlashEventHandlers());
    m_pComponent->Invoke("Listen", "ssss", "RemoveTypeListener", "Entity", "Boom", "f");
    EXPECT_EQ("true", Result());
    EXPECT_EQ(0, SWFExternalInterface::GetNumFlashEventHandlers());
    m_pComponent->Invoke("Listen", "ssss", "RemoveTypeListener", "Entity", "Boom", "f");
    EXPECT_EQ("true", Result()) << "the type exists, whether or not a handler was found";

    // A second movie gets its own handler.
    Entity* pOther = MakeEntity("Other");
    // The second component is built by hand from the fixture's data and given to another entity,
    // so it has a player and movie of its own.
    FixtureStream fixture("Flash.bxml");
    ObjectSerializer serializer;
    ASSERT_TRUE(serializer.Load(fixture.Get()));
    serializer.PushScope("QN.Data.Level.FlashComponentData");
    FlashComponent* pSecond = new FlashComponent;
    pSecond->Init(&serializer, pOther);
    serializer.PopScope();
    pOther->AddComponent(pSecond);
    pSecond->Bind();
    // Both movies ask for the same event of the same entity. Duplicates are judged per movie, so
    // two handlers result and one event reaches both.
    m_pComponent->Invoke("Listen", "ssss", "AddInstanceListener", "Source", "Hit", "i");
    pSecond->Invoke("Listen", "ssss", "AddInstanceListener", "Source", "Hit", "i");
    EXPECT_EQ(2, SWFExternalInterface::GetNumFlashEventHandlers());
    pSource->GetChannel()->SendEvent(ArgList("Hit", 7));
    EXPECT_EQ("i:7", Text(m_pMovie, "notified1"));
    EXPECT_EQ("i:7", Text(Movie(pSecond->GetPlayer()), "notified1"));
    EXPECT_EQ("Source", Text(Movie(pSecond->GetPlayer()), "notifiedSource"));

    // The movie's function still passes on a third value when it was given none, so the callback
    // complains about its type. The direct call below really has two values and fails on the count
    // instead.
    m_pComponent->Invoke("Listen", "sss", "AddTypeListener", "Entity", "Boom");
    ExpectAssert("SWFPlayer::Callback_AddTypeListener - Expected a string for the third argument");
    EXPECT_EQ("false", Result());
    Call("AddTypeListener", {GFxValue("Entity"), GFxValue("Boom")});
    ExpectAssert("SWFPlayer::Callback_AddTypeListener - Expected 3 arguments");
}

TEST_F(SWFExternalInterfaceTest, UIEventsQueueOnTheUISystemAndTextsAreTranslated)
{
    std::vector<std::string> names;
    // UI events go out on the UI system's channel and not on the owner's, with a handle and a
    // string as arguments.
    ArgSig sig("SWFEI_Callback_UIEvent");
    sig.AddResourceHandle();
    sig.AddString();
    Channel* pChannel = ScaleformSystem::Instance()->GetChannel();
    pChannel->AddEventListener(EventNames(sig, &names));
    // The lower-case name still finds the UIEvent callback.
    Call("uievent", {GFxValue("Options")});
    ResourceSystem::Instance()->FlushChannelQueue();
    EXPECT_EQ(names, std::vector<std::string>{"SWFEI_Callback_UIEvent"});
    // The listener points at the local vector, so it has to be removed before the test ends.
    pChannel->RemoveEventListener(EventNames(sig, &names));
    Call("UIEvent", {GFxValue(1.0)});
    ExpectAssert("SWFPlayer::Callback_UIEvent - Expected a string for the first argument");

    // A text with nothing to translate must come back unchanged, not empty.
    m_pComponent->Invoke("Translate", "s", "plain");
    EXPECT_EQ("plain", Result());
}
} // namespace
