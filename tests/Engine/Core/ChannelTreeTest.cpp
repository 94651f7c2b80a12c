/*
 * Checks how a channel tree delivers events, methods and properties, using a three-level chain of
 * root, type and instance that the fixture builds for each test. Recorder objects bound to
 * channels append to one shared log, so its order shows which listeners ran, at which level and in
 * what sequence. Sent events run at once, while queued ones wait for a flush. Several tests change
 * the tree from inside a callback to pin down what a running delivery must tolerate. Expected
 * failures are checked by the text of the captured assert.
 */
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "tests/Support/AssertCapture.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class Player;

namespace
{
// Records every call as "tag:value" in a log shared by a test's listeners.
class Recorder
{
public:
    Recorder(std::vector<std::string>* pLog, const char* pTag) : m_pLog(pLog), m_pTag(pTag) {}
    void OnEvent(const ArgList& list)
    {
        m_pLog->push_back(std::string(m_pTag) + ":" + std::to_string(list.GetInt(0)));
        // The entry is logged before the hook runs, so whatever the hook triggers appears after it
        // in the log.
        if (m_OnCall)
            m_OnCall(list);
    }
    void OnOther(const ArgList& list) { m_pLog->push_back(std::string(m_pTag) + ":other"); }
    // Answers a get-property call by writing through argument 0, which must therefore hold a
    // Player**, the type named in the property test's signature.
    void OnPlayer(const ArgList& list) { *static_cast<Player**>(list.GetPointer(0)) = m_pPlayer; }

    std::vector<std::string>* m_pLog;
    const char* m_pTag;
    std::function<void(const ArgList&)> m_OnCall;
    Player* m_pPlayer = nullptr;
};

// The argument type is part of the signature: a Hit carrying an int matches, a Hit carrying a
// float does not.
const ArgSig& HitSig()
{
    static const ArgSig s_Sig("Hit", typeid(int));
    return s_Sig;
}

class ChannelTreeTest : public AssertCaptureTest
{
protected:
    // The current thread has to be registered as the main one, since sending from another thread
    // asserts. Channels are made base first because each AllocChannel call takes the pointer of
    // its base.
    void SetUp() override
    {
        Thread::SetMainThreadId(Thread::GetCurrentThreadId());
        m_Tree.Init();
        // Root type, derived type, and an instance of the derived type.
        m_pRoot = m_Tree.AllocChannel("Resource", nullptr, ResourceID("root"));
        m_pType = m_Tree.AllocChannel("Entity", m_pRoot, ResourceID("type"));
        m_pInstance = m_Tree.AllocChannel("Entity", m_pType, ResourceID("instance"));
    }
    // Frees in the reverse order of SetUp: FreeChannel asserts while another channel still uses
    // the freed one as its base, and Uninit asserts for a channel left allocated.
    void TearDown() override
    {
        m_Tree.FreeChannel(m_pInstance);
        m_Tree.FreeChannel(m_pType);
        m_Tree.FreeChannel(m_pRoot);
        m_Tree.Uninit();
        AssertCaptureTest::TearDown();
    }
    void Listen(Channel* pChannel, Recorder& recorder)
    {
        pChannel->AddEventListener(EventMap<Recorder>(HitSig(), &recorder, &Recorder::OnEvent));
    }
    // Builds a new map with the same contents as the one given to Listen, so removal relies on
    // comparing what the maps bind and not on their addresses.
    void Unlisten(Channel* pChannel, Recorder& recorder)
    {
        pChannel->RemoveEventListener(EventMap<Recorder>(HitSig(), &recorder, &Recorder::OnEvent));
    }

    ChannelTree m_Tree;
    Channel* m_pRoot;
    Channel* m_pType;
    Channel* m_pInstance;
    std::vector<std::string> m_Log;
};

TEST_F(ChannelTreeTest, EventsGoUpTheChainInOrder)
{
    Recorder root(&m_Log, "root"), type(&m_Log, "type"), first(&m_Log, "first"), second(&m_Log, "second");
    Listen(m_pRoot, root);
    Listen(m_pType, type);
    Listen(m_pInstance, first);
    Listen(m_pInstance, second);
    Channel* pSibling = m_Tree.AllocChannel("Entity", m_pType, ResourceID("sibling"));

    m_pInstance->SendEvent(ArgList("Hit", 1));
    // The sibling has no listeners of its own, yet its event climbs to type and root. It does not
    // reach the instance, which shares the same base.
    pSibling->SendEvent(ArgList("Hit", 2));
    m_pType->SendEvent(ArgList("Hit", 3));
    // The float argument gives another signature, so this send adds nothing to the eight entries
    // expected below.
    m_pInstance->SendEvent(ArgList("Hit", 1.0f));
    EXPECT_EQ(m_Log, (std::vector<std::string>{"first:1", "second:1", "type:1", "root:1", "type:2", "root:2", "type:3",
                                               "root:3"}));
    m_Tree.FreeChannel(pSibling);
}

TEST_F(ChannelTreeTest, AListenerFreeingItsChannelLetsTheEventGoOnUpTheChain)
{
    // A resource whose handle dies in its own event handler frees the channel being walked.
    Recorder root(&m_Log, "root"), type(&m_Log, "type"), first(&m_Log, "first"), second(&m_Log, "second");
    Channel* pDoomed = m_Tree.AllocChannel("Entity", m_pType, ResourceID("doomed"));
    const unsigned int channels = m_Tree.GetChannelCount();
    // Runs while the delivery is still inside pDoomed's listener list, so the walk can't rely on
    // that channel or its base link after the callback returns.
    first.m_OnCall = [&](const ArgList&) { m_Tree.FreeChannel(pDoomed); };
    Listen(m_pRoot, root);
    Listen(m_pType, type);
    Listen(pDoomed, first);
    Listen(pDoomed, second);
    pDoomed->SendEvent(ArgList("Hit", 7));
    // There is no second:7, because the rest of the freed channel's listeners are skipped, while
    // the levels above still get the event.
    EXPECT_EQ(m_Log, (std::vector<std::string>{"first:7", "type:7", "root:7"}));
    EXPECT_EQ(m_Tree.GetChannelCount(), channels - 1);
    EXPECT_EQ(m_Tree.GetPendingRemoveCount(), 0u);
    // A channel made now is a new one with no listeners of the freed one.
    m_Log.clear();
    Channel* pNext = m_Tree.AllocChannel("Entity", m_pType, ResourceID("next"));
    pNext->SendEvent(ArgList("Hit", 8));
    EXPECT_EQ(m_Log, (std::vector<std::string>{"type:8", "root:8"}));
    m_Tree.FreeChannel(pNext);
    Unlisten(m_pType, type);
    Unlisten(m_pRoot, root);
}

TEST_F(ChannelTreeTest, MethodsAndPropertiesAreLookedUpOnTheAddressedChannelOnly)
{
    Recorder type(&m_Log, "type"), instance(&m_Log, "instance");
    m_pType->AddMethod(MethodMap<Recorder>(HitSig(), &type, &Recorder::OnEvent));
    // Unlike an event, a method call does not climb: the handler sits on the base, so calling
    // through the instance logs nothing.
    m_pInstance->ExecuteMethod(ArgList("Hit", 1));
    EXPECT_TRUE(m_Log.empty());
    m_pType->ExecuteMethod(ArgList("Hit", 2));
    EXPECT_EQ(m_Log, (std::vector<std::string>{"type:2"}));

    // A second method with the signature asserts and the first keeps answering.
    m_pType->AddMethod(MethodMap<Recorder>(HitSig(), &instance, &Recorder::OnEvent));
    ExpectAssert("Method Hit already exist in the channel tree");
    m_pType->ExecuteMethod(ArgList("Hit", 3));
    EXPECT_EQ(m_Log.back(), "type:3");

    // Removal goes by signature, whatever object the map binds.
    m_pType->RemoveMethod(MethodMap<Recorder>(HitSig(), &instance, &Recorder::OnEvent));
    m_pType->ExecuteMethod(ArgList("Hit", 4));
    EXPECT_EQ(m_Log.size(), 2u);
    m_pType->RemoveMethod(MethodMap<Recorder>(HitSig(), &type, &Recorder::OnEvent));
    ExpectAssert("Method Hit did not exist in the channel tree");
}

TEST_F(ChannelTreeTest, GetPropertyLaterRegistrationAnswersAndNoDefault)
{
    // Made-up addresses that are only compared, never dereferenced.
    Player* pFirst = reinterpret_cast<Player*>(0x10);
    Player* pSecond = reinterpret_cast<Player*>(0x20);
    Recorder a(&m_Log, "a"), b(&m_Log, "b");
    a.m_pPlayer = pFirst;
    b.m_pPlayer = pSecond;
    const ArgSig sig("Player", typeid(Player**));

    // A marker value: with no handler registered, GetProperty must leave the caller's variable as
    // it was instead of clearing it.
    Player* pResult = reinterpret_cast<Player*>(0x99);
    m_pInstance->GetProperty(ArgList("Player", &pResult));
    EXPECT_EQ(pResult, reinterpret_cast<Player*>(0x99));

    m_pInstance->AddGetProperty(PropertyMap<Recorder>(sig, &a, &Recorder::OnPlayer));
    m_pInstance->AddGetProperty(PropertyMap<Recorder>(sig, &b, &Recorder::OnPlayer));
    // Both recorders are registered for the signature, and the value left in pResult is the one
    // from b, 0x20.
    m_pInstance->GetProperty(ArgList("Player", &pResult));
    EXPECT_EQ(pResult, pSecond);
    m_pInstance->SetProperty(ArgList("Player", &pResult));
    EXPECT_EQ(pResult, pSecond);

    m_pInstance->RemoveGetProperty(PropertyMap<Recorder>(sig, &a, &Recorder::OnPlayer));
    // The same map is removed twice on purpose; the second call finds no match and asserts.
    m_pInstance->RemoveGetProperty(PropertyMap<Recorder>(sig, &a, &Recorder::OnPlayer));
    ExpectAssert("GetProperty Player did not exist in the channel tree");
}

TEST_F(ChannelTreeTest, ListenerRemovingItselfIsSkippedAndDeferred)
{
    Recorder self(&m_Log, "self"), other(&m_Log, "other");
    Listen(m_pInstance, self);
    Listen(m_pInstance, other);
    bool once = true;
    self.m_OnCall = [&](const ArgList&)
    {
        if (!once)
            return;
        // The entry added below is called within this same delivery, so without this flag the hook
        // would remove and add itself again without end.
        once = false;
        Unlisten(m_pInstance, self);
        EXPECT_EQ(m_Tree.GetPendingRemoveCount(), 1u);
        // The same listener added again during the delivery is a new entry.
        Listen(m_pInstance, self);
    };
    m_pInstance->SendEvent(ArgList("Hit", 1));
    // The removed entry is only marked, so the list is old self, other, new self. The walk goes on
    // through other and then reaches the new entry, which gives self:1 a second time.
    EXPECT_EQ(m_Log, (std::vector<std::string>{"self:1", "other:1", "self:1"}));
    EXPECT_EQ(m_Tree.GetPendingRemoveCount(), 0u);

    m_Log.clear();
    m_pInstance->SendEvent(ArgList("Hit", 2));
    // One call each for self and other shows that the old entry is really gone. Only the count is
    // checked, not the order.
    EXPECT_EQ(m_Log.size(), 2u);
}

TEST_F(ChannelTreeTest, ListenerAddedDuringDeliveryIsCalledInIt)
{
    Recorder first(&m_Log, "first"), late(&m_Log, "late");
    Listen(m_pInstance, first);
    bool once = true;
    // The listener is appended to the list being walked, so the delivery must notice the growth
    // and not stop at the count it started with.
    first.m_OnCall = [&](const ArgList&)
    {
        if (once)
            Listen(m_pInstance, late);
        once = false;
    };
    m_pInstance->SendEvent(ArgList("Hit", 1));
    EXPECT_EQ(m_Log, (std::vector<std::string>{"first:1", "late:1"}));
}

TEST_F(ChannelTreeTest, RemovalSwapsTheLastListenerIn)
{
    Recorder a(&m_Log, "A"), b(&m_Log, "B"), c(&m_Log, "C");
    Listen(m_pInstance, a);
    Listen(m_pInstance, b);
    Listen(m_pInstance, c);
    Unlisten(m_pInstance, a);
    // Pending until a delivery ends, and never called meanwhile.
    EXPECT_EQ(m_Tree.GetPendingRemoveCount(), 1u);
    m_pInstance->SendEvent(ArgList("Hit", 1));
    m_pInstance->SendEvent(ArgList("Hit", 2));
    // The first send walks A (removed), B, C and logs B, C. When it ends, C moves into A's slot,
    // so the second send walks C, B. Code must not count on listeners keeping their registration
    // order after a removal.
    EXPECT_EQ(m_Log, (std::vector<std::string>{"B:1", "C:1", "C:2", "B:2"}));
}

TEST_F(ChannelTreeTest, ListenerRegistrationErrors)
{
    Recorder a(&m_Log, "A"), b(&m_Log, "B");
    Listen(m_pInstance, a);
    // The duplicate is refused, not stored: the single A:1 at the end shows that the listener is
    // called once per event.
    Listen(m_pInstance, a);
    ExpectAssert("EventListener Hit is being added twice");
    Unlisten(m_pInstance, b);
    ExpectAssert("EventListener Hit does not exist");
    m_pInstance->SendEvent(ArgList("Hit", 1));
    EXPECT_EQ(m_Log, (std::vector<std::string>{"A:1"}));
}

TEST_F(ChannelTreeTest, QueuedEventsWaitForTheFlushAndLaterOnesForTheNext)
{
    Recorder instance(&m_Log, "instance"), root(&m_Log, "root"), late(&m_Log, "late");
    Listen(m_pInstance, instance);
    Listen(m_pRoot, root);
    instance.m_OnCall = [&](const ArgList& list)
    {
        if (list.GetInt(0) == 1)
            m_pInstance->QueueEvent(ArgList("Hit", 2));
    };
    m_pInstance->QueueEvent(ArgList("Hit", 1));
    // The type level had no listeners when queued: a listener added now does not hear it.
    Listen(m_pType, late);
    EXPECT_TRUE(m_Log.empty());
    // One entry is queued for each level that has listeners at that moment: instance and root make
    // 2.
    EXPECT_EQ(m_Tree.GetQueuedEventCount(), 2u);

    m_Tree.Flush();
    EXPECT_EQ(m_Log, (std::vector<std::string>{"instance:1", "root:1"}));
    // The first flush delivered both old entries, and the callback queued Hit 2 for instance, type
    // and root, hence 3. They wait for the next flush, so a listener that queues again can't keep
    // one flush running forever.
    EXPECT_EQ(m_Tree.GetQueuedEventCount(), 3u);
    m_Tree.Flush();
    EXPECT_EQ(m_Log, (std::vector<std::string>{"instance:1", "root:1", "instance:2", "late:2", "root:2"}));
    m_Tree.Flush();
    EXPECT_EQ(m_Log.size(), 5u);
}

TEST_F(ChannelTreeTest, FlushFromAnEventAssertsAndLeavesTheDeliveryAlone)
{
    Recorder a(&m_Log, "A");
    Listen(m_pInstance, a);
    // Each of the two queued events makes a nested flush call, so two asserts are expected. The
    // nested call delivers nothing, and the outer flush carries on in queue order.
    a.m_OnCall = [&](const ArgList&) { m_Tree.Flush(); };
    m_pInstance->QueueEvent(ArgList("Hit", 1));
    m_pInstance->QueueEvent(ArgList("Hit", 2));
    m_Tree.Flush();
    ExpectAssert("ChannelTree::Flush was called from an event");
    ExpectAssert("ChannelTree::Flush was called from an event");
    EXPECT_EQ(m_Log, (std::vector<std::string>{"A:1", "A:2"}));
}

TEST_F(ChannelTreeTest, FreeingAChannelDropsItsQueuedEvents)
{
    Channel* pDoomed = m_Tree.AllocChannel("Entity", m_pType, ResourceID("doomed"));
    Recorder doomed(&m_Log, "doomed"), type(&m_Log, "type");
    Listen(pDoomed, doomed);
    Listen(m_pType, type);
    pDoomed->QueueEvent(ArgList("Hit", 7));
    m_Tree.FreeChannel(pDoomed);
    ExpectNoAssert();
    m_Tree.Flush();
    // Only the entry for the freed level is dropped; the one queued for its base at the same time
    // is still delivered.
    EXPECT_EQ(m_Log, (std::vector<std::string>{"type:7"}));
}

TEST_F(ChannelTreeTest, FreeChannelChecksBasesMethodsAndProperties)
{
    Channel* pBase = m_Tree.AllocChannel("Base", nullptr, ResourceID("base"));
    Channel* pDerived = m_Tree.AllocChannel("Derived", pBase, ResourceID("derived"));
    Recorder r(&m_Log, "r");
    pBase->AddMethod(MethodMap<Recorder>(HitSig(), &r, &Recorder::OnEvent));
    pBase->AddGetProperty(PropertyMap<Recorder>(ArgSig("Value", typeid(int)), &r, &Recorder::OnEvent));
    // The three complaints do not stop the call: the channel is freed all the same. The first
    // message names the freed channel as type/id but the derived one as id/type.
    m_Tree.FreeChannel(pBase);
    ExpectAssert("Channel Base/base being free'd but channel derived/Derived is still using it as a base channel");
    ExpectAssert("ChannelTree FreeChannel called on Base but method Hit is still registered");
    ExpectAssert("ChannelTree FreeChannel called on Base but get property Value is still registered");

    // The derived channel no longer reaches freed memory, and a channel made later starts clean.
    pDerived->SendEvent(ArgList("Hit", 1));
    Channel* pNext = m_Tree.AllocChannel("Next", nullptr, ResourceID("next"));
    pNext->ExecuteMethod(ArgList("Hit", 2));
    EXPECT_TRUE(m_Log.empty());
    m_Tree.FreeChannel(pNext);
    m_Tree.FreeChannel(pDerived);
}

TEST_F(ChannelTreeTest, UninitReportsChannelsStillAllocated)
{
    // Uses a tree of its own, as the fixture's tree must stay usable for TearDown. The channel is
    // left allocated on purpose so that Uninit has something to report.
    ChannelTree tree;
    tree.Init();
    tree.AllocChannel("Left", nullptr, ResourceID("left-id"));
    tree.Uninit();
    ExpectAssert("ChannelTree Uninit called but channel left-id/Left is still allocated");
}

TEST_F(ChannelTreeTest, CallsOffTheMainThreadAssert)
{
    std::thread other([&] { m_pInstance->SendEvent(ArgList("Hit", 1)); });
    // Joining first makes sure the assert has been raised before it is looked for.
    other.join();
    ExpectAssert("This function can only be called on the main thread");
}

// Queueing is allowed from another thread while the main thread flushes. The log needs no lock
// because listeners run inside Flush, on the main thread alone.
TEST_F(ChannelTreeTest, ThreadedQueueingDuringFlushes)
{
    Recorder counter(&m_Log, "n");
    Listen(m_pInstance, counter);
    std::atomic<bool> done{false};
    const int kEvents = 2000;
    std::thread producer(
        [&]
        {
            // Loader threads run with a heap of their own current.
            AllocationScope heap("Engine", "QueueTest");
            for (int i = 0; i < kEvents; ++i)
                m_pInstance->QueueEvent(ArgList("Hit", i));
            done = true;
        });
    while (!done)
        m_Tree.Flush();
    producer.join();
    // The producer may queue its last events after the loop's final flush has begun, so one more
    // flush after the join picks up what is left.
    m_Tree.Flush();
    // Stops the test on a lost or doubled event, so the loop below can't index past the end of the
    // log. The loop then checks that events from one thread keep their order.
    ASSERT_EQ(m_Log.size(), static_cast<size_t>(kEvents));
    for (int i = 0; i < kEvents; ++i)
        EXPECT_EQ(m_Log[i], "n:" + std::to_string(i));
}
} // namespace
