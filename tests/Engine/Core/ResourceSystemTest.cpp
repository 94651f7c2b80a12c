/*
 * Drives the resource system through type registration, handles, name lookup, the frame passes,
 * time scaling, pausing and queued events, ending with tests that release handles on a second
 * thread. Test resources append the pass and their name to a shared log, so order is checked by
 * comparing that log with an expected list. Host values such as the time scale, the held inputs
 * and the render-safe flag are set by the tests directly. An expected assert is claimed right
 * after the call that raises it, and a resource taken out by hand goes through RemoveResource,
 * Uninit and delete in that order.
 */
#include "Tools/Engine/Core/PerfEvents.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerAllocTracker.h"
#include "Tools/Engine/Foundation/ProfilerTimer.h"
#include "tests/Engine/Core/CoreTestResources.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace
{
// Logs which event arrived together with the pause state seen inside the handler. That shows
// whether the event is sent before or after the state changes, which a check after the call could
// not.
class PauseListener
{
public:
    explicit PauseListener(ResourceSystem* pSystem) : m_pSystem(pSystem) {}
    void OnPaused(const ArgList&) { m_Log += m_pSystem->IsPaused() ? "P(paused)" : "P(running)"; }
    void OnUnpaused(const ArgList&) { m_Log += m_pSystem->IsPaused() ? "U(paused)" : "U(running)"; }
    ResourceSystem* m_pSystem;
    std::string m_Log;
};

// A listener with nothing to do but exist on a channel.
class Recorder
{
public:
    void OnAny(const ArgList&) {}
    static void Listen(Channel* pChannel)
    {
        // Static because callers never remove the listener: it has to stay valid for as long as
        // the channel may hold it.
        static Recorder s_Recorder;
        pChannel->AddEventListener(EventMap<Recorder>(ArgSig("Any"), &s_Recorder, &Recorder::OnAny));
    }
};

// Stands in for a data serializer: it makes a real resource but reads nothing, and counts the
// Deserialize calls so that a test can see the lookup reached it.
class NamedSerializer : public IResourceSerializer
{
public:
    const char* GetNamespace() override { return "QN.Data.Level.LoggingResourceData"; }
    Resource* Alloc() override { return new LoggingResource; }
    void Free(Resource* pResource) override { delete pResource; }
    void Serialize(Resource*, ObjectSerializer*) override {}
    void Deserialize(Resource*, ObjectSerializer*) override { ++m_Deserialized; }
    int m_Deserialized = 0;
};

TEST_F(ResourceSystemTest, InitRegistersTheBaseTypesAndTheProxy)
{
    for (const char* pName : {"Resource", "SystemResource", "ResourceSystem::ResourceSystemProxy"})
    {
        SCOPED_TRACE(pName);
        EXPECT_TRUE(m_pSystem->DoesTypeExist(pName));
    }
    ASSERT_NE(m_pSystem->GetChannel(), nullptr);
    EXPECT_STREQ(m_pSystem->GetChannel()->GetName(), "ResourceSystem::ResourceSystemProxy");
    // Instance channel -> proxy type -> SystemResource -> Resource.
    Channel* pChannel = m_pSystem->GetChannel();
    int depth = 0;
    for (; pChannel; pChannel = pChannel->GetBaseChannel())
        ++depth;
    EXPECT_EQ(depth, 4);
}

// StaticType may remember its type between calls, so a restart has to invalidate what it
// remembers. The test compares it with the system's own lookup before the restart, with the class
// unregistered, and after registering again.
TEST_F(ResourceSystemTest, TypesCachedByAClassFollowARestartOfTheSystem)
{
    ResourceType* pFirst = LoggingResource::StaticType();
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(pFirst, m_pSystem->GetResourceType("LoggingResource"));

    // Started again without the class registered: its type from the last run must not be handed out.
    m_pSystem->Uninit();
    m_pSystem->Init();
    m_pSystem->SetHost(&m_Host);
    EXPECT_EQ(LoggingResource::StaticType(), nullptr);
    ExpectAssert("ResourceType: LoggingResource not added to ResourceSystem");
    // Init registers this base type itself, so it is valid again without a Register call.
    EXPECT_EQ(Resource::StaticType(), m_pSystem->GetResourceType("Resource"));

    // The base class goes first: a type whose base is not yet registered asserts.
    LoggingResource::Register();
    DerivedResource::Register();
    ResourceType* pSecond = LoggingResource::StaticType();
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(pSecond, m_pSystem->GetResourceType("LoggingResource"));
    EXPECT_EQ(DerivedResource::StaticType()->GetBaseType(), pSecond);
    LoggingResource* pResource = Make("AfterRestart");
    EXPECT_EQ(pResource->GetResourceType(), pSecond);
    EXPECT_EQ(pResource->GetChannel()->GetBaseChannel(), pSecond->GetChannel());
    Destroy(pResource);
}

TEST_F(ResourceSystemTest, TypeRegistrationAsserts)
{
    m_pSystem->AddResourceType("Orphan", "NoSuchBase", nullptr);
    ExpectAssert("Type 'Orphan' needs BaseType 'NoSuchBase' added to the ResourceSystem");
    // Type names are compared without case, so this collides with the registered LoggingResource.
    m_pSystem->AddResourceType("loggingresource", "Resource", nullptr);
    ExpectAssert("ResourceType: loggingresource is already registered");
    EXPECT_EQ(m_pSystem->GetResourceType("Unknown"), nullptr);
    ExpectAssert("ResourceType: Unknown not added to ResourceSystem");
    EXPECT_EQ(m_pSystem->GetTypeHandle("Unknown"), nullptr);
    ExpectAssert("ResourceType: Unknown not added to ResourceSystem");

    ResourceHandle* pType = m_pSystem->GetTypeHandle("LoggingResource");
    ASSERT_NE(pType, nullptr);
    EXPECT_EQ(pType->GetChannel(), LoggingResource::StaticType()->GetChannel());
    // GetTypeHandle gives the caller a reference, which has to be given back.
    pType->Release();
}

TEST_F(ResourceSystemTest, SerializersAreFoundByNamespaceWithoutCase)
{
    NamedSerializer serializer;
    m_pSystem->AddResourceType("SerializedResource", "Resource", &serializer);
    // The argument is the serializer's namespace in lower case, not the type name
    // "SerializedResource" it was registered under.
    Resource* pMade = m_pSystem->CreateResource("qn.data.level.loggingresourcedata", nullptr);
    ASSERT_NE(pMade, nullptr);
    m_pSystem->LoadResource("QN.Data.Level.LoggingResourceData", pMade, nullptr);
    EXPECT_EQ(serializer.m_Deserialized, 1);
    // The resource was never added to the system, so a plain delete is enough.
    delete pMade;

    EXPECT_EQ(m_pSystem->CreateResource("QN.Data.Level.NothingData", nullptr), nullptr);
    ExpectAssert("Unable to find serializer for QN.Data.Level.NothingData");
}

TEST_F(ResourceSystemTest, HandleRequestedBeforeLoadGetsTheResourceAndChannelLater)
{
    // A handle can be asked for by id before any resource has it. It has no channel until then,
    // because the channel's base is the channel of the resource's type, which is known only on
    // attaching.
    ResourceHandle* pHandle = m_pSystem->GetHandle(ResourceID("Later.model"));
    EXPECT_EQ(pHandle->GetChannel(), nullptr);
    EXPECT_FALSE(ResourceHandle::CheckResourceLoaded(pHandle, __FILE__, __LINE__));

    LoggingResource* pResource = new LoggingResource;
    pResource->Init(ResourceID("Later.model"), "Later", false);
    m_pSystem->AddResource(pResource);
    EXPECT_EQ(ResourceHandle::GetResource(pHandle, __FILE__, __LINE__), pResource);
    Channel* pChannel = pHandle->GetChannel();
    ASSERT_NE(pChannel, nullptr);
    EXPECT_EQ(pChannel->GetBaseChannel(), LoggingResource::StaticType()->GetChannel());

    // The channel stays with the handle across detaching and attaching again.
    m_pSystem->RemoveResource(pResource);
    m_pSystem->AddResource(pResource);
    EXPECT_EQ(pHandle->GetChannel(), pChannel);
    // Adding a resource that is already attached asserts.
    m_pSystem->AddResource(pResource);
    ExpectAssert("AddResource called on Resource Later.model/Later, which was already added");

    // The count is taken while both the caller and the resource use the handle. It drops by one
    // only after the release and the destruction, so neither side leaks a reference.
    const unsigned int handles = m_pSystem->GetHandleCount();
    pHandle->Release();
    Destroy(pResource);
    EXPECT_EQ(m_pSystem->GetHandleCount(), handles - 1);
}

TEST_F(ResourceSystemTest, NameLookupIsUniqueWithoutCase)
{
    LoggingResource* pUpper = Make("Cursor", 1000.0f, true);
    ResourceHandleScope byName("CURSOR");
    ASSERT_NE(byName.GetHandle(), nullptr);
    EXPECT_EQ(ResourceHandle::GetResource(byName.GetHandle(), __FILE__, __LINE__), pUpper);

    // The clash asserts, yet the newer resource takes over the name, as the next lookup shows.
    // This differs from a duplicate id, where the newcomer is refused.
    LoggingResource* pLower = Make("cursor", 1000.0f, true);
    ExpectAssert("A resource named cursor already exists in the resource name lookup");
    ResourceHandleScope second("Cursor");
    EXPECT_EQ(ResourceHandle::GetResource(second.GetHandle(), __FILE__, __LINE__), pLower);

    // Removing the replaced resource leaves the entry of the one it names.
    Destroy(pUpper);
    ResourceHandleScope third("cursor");
    EXPECT_NE(third.GetHandle(), nullptr);
    Destroy(pLower);
    ResourceHandleScope gone("cursor");
    EXPECT_EQ(gone.GetHandle(), nullptr);
}

TEST_F(ResourceSystemTest, RemovingOutsideTheRenderSafeBlockAsserts)
{
    LoggingResource* pResource = Make("Busy");
    // The host reports whether the renderer is idle. With the flag off, destroying a resource
    // raises the assert.
    m_Host.m_RenderSafe = false;
    Destroy(pResource);
    ExpectAssert("Multithreaded Rendering Bug: Function should never be deleted while the renderer is running");
}

TEST_F(ResourceSystemTest, TypeResourcesCannotBeRemoved)
{
    ResourceHandle* pType = m_pSystem->GetTypeHandle("LoggingResource");
    Resource* pTypeResource = ResourceHandle::GetResource(pType, __FILE__, __LINE__);
    // Type resources can be reached through handles like others, but removing one asserts and
    // leaves it loaded.
    m_pSystem->RemoveResource(pTypeResource);
    ExpectAssert("ResourceTypeResource is private to the ResourceSystem and should not be removed");
    EXPECT_TRUE(ResourceHandle::CheckResourceLoaded(pType, __FILE__, __LINE__));
    pType->Release();
}

TEST_F(ResourceSystemTest, TickOrderIsStableAndKeptOnRemoval)
{
    // B and C share order 1000 and so tick in the order they were made, while A, made between
    // them, comes first with order 5.
    Make("B", 1000.0f);
    LoggingResource* pA = Make("A", 5.0f);
    Make("C", 1000.0f);
    m_pSystem->Tick(1.0f / 60.0f);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"tick:A", "tick:B", "tick:C"}));
    Destroy(pA);
    m_Log.clear();
    m_pSystem->Tick(1.0f / 60.0f);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"tick:B", "tick:C"}));
}

TEST_F(ResourceSystemTest, TickOrderHoldsAcrossManyRemovalsReordersAndRemovalsInAPass)
{
    // Three orders interleaved; removing most of them closes the empty slots (compaction), and a
    // removal from inside a pass must not make the pass skip or repeat a resource.
    const unsigned int before = m_pSystem->GetResourceCount();
    std::vector<LoggingResource*> made;
    const float orders[] = {30.0f, 10.0f, 20.0f};
    for (int i = 0; i < 300; ++i)
        made.push_back(Make(("R" + std::to_string(i)).c_str(), orders[i % 3]));
    std::vector<LoggingResource*> kept;
    for (int i = 0; i < 300; ++i)
    {
        // Keeps R0, R5, R10 and so on: 60 of 300, which is 20 for each of the three orders.
        if (i % 5 == 0)
            kept.push_back(made[i]);
        else
            Destroy(made[i]);
    }
    EXPECT_EQ(m_pSystem->GetResourceCount(), before + kept.size());
    // The first kept resource of order 30 moves to the end of order 10's run.
    LoggingResource* pMoved = kept[0];
    // Changing the order value is followed by ReorderTick, which moves the resource to its new
    // place. R0 goes from order 30 to the end of the order 10 run, leaving runs of 21, 20 and 19.
    pMoved->SetTickOrder(10.0f);
    m_pSystem->ReorderTick(pMoved);

    // Builds the expected log without asking the system: by order, then by creation, with the
    // moved resource added after the others of order 10.
    std::vector<std::string> expected;
    for (float order : {10.0f, 20.0f, 30.0f})
    {
        for (LoggingResource* pResource : kept)
        {
            if (pResource != pMoved && pResource->GetTickOrder() == order)
                expected.push_back(std::string("tick:") + pResource->GetName());
        }
        if (order == 10.0f)
            expected.push_back(std::string("tick:") + pMoved->GetName());
    }
    m_pSystem->Tick(0.01f);
    EXPECT_EQ(m_Log, expected);

    // A resource that removes a later one in its own tick: the rest of the pass goes on in order.
    LoggingResource* pVictim = kept[1];
    bool removed = false;
    m_Log.clear();
    // Logs its own tick through the base class first and then runs the action, so "tick:Remover"
    // is in the log before anything is removed.
    struct Remover : LoggingResource
    {
        std::function<void()> m_Action;
        void Tick(float seconds) override
        {
            LoggingResource::Tick(seconds);
            if (m_Action)
                m_Action();
        }
    };
    // Order 5 puts it ahead of the kept resources, whose orders are 10 to 30, so the removals
    // happen before any of them has ticked in this pass.
    Remover* pRemover = Make<Remover>("Remover", 5.0f);
    pRemover->m_Action = [&]()
    {
        // The action runs on each tick of the remover; the flag keeps a further tick from removing
        // the same resources twice.
        if (removed)
            return;
        removed = true;
        for (LoggingResource* pResource : kept)
        {
            if (pResource != pVictim)
                m_pSystem->RemoveResource(pResource);
        }
    };
    m_pSystem->Tick(0.01f);
    // R5 is the survivor. It has order 20, so the pass must get past the whole emptied order 10
    // run to reach it.
    EXPECT_EQ(m_Log, (std::vector<std::string>{"tick:Remover", std::string("tick:") + pVictim->GetName()}));
    // The action only detached these resources, so their Uninit and delete are still owed here.
    for (LoggingResource* pResource : kept)
    {
        if (pResource == pVictim)
            continue;
        pResource->Uninit();
        delete pResource;
    }
    Destroy(pVictim);
    Destroy(pRemover);
    EXPECT_EQ(m_pSystem->GetResourceCount(), before);
}

TEST_F(ResourceSystemTest, ADuplicateIdIsRefusedAndLeavesNothingBehind)
{
    // Two level entities that carry one id: the second is refused whole, so its name never enters
    // the lookup (where its text would outlive it) and the first keeps ticking under its handle.
    LoggingResource* pFirst = new LoggingResource;
    // Built by hand because both resources need the same id under different names. The last
    // argument asks for an entry in the name lookup.
    pFirst->Init(ResourceID("Crate.entity"), "CrateA", true);
    pFirst->SetState(ObjectState::Activate() | ObjectState::Tick());
    pFirst->m_pLog = &m_Log;
    m_pSystem->AddResource(pFirst);
    const unsigned int count = m_pSystem->GetResourceCount();

    // The second round repeats the refusal after the first refused resource was freed, so anything
    // it had left behind would show up here.
    for (int round = 0; round < 2; ++round)
    {
        LoggingResource* pSecond = new LoggingResource;
        pSecond->Init(ResourceID("Crate.entity"), "CrateB", true);
        pSecond->SetState(ObjectState::Activate() | ObjectState::Tick());
        pSecond->m_pLog = &m_Log;
        m_pSystem->AddResource(pSecond);
        ExpectAssert("AddResource called on Resource Crate.entity/CrateB, which was already added");
        EXPECT_EQ(m_pSystem->GetResourceCount(), count);
        {
            ResourceHandleScope byId(ResourceID("Crate.entity"));
            EXPECT_EQ(ResourceHandle::GetResource(byId.GetHandle(), __FILE__, __LINE__), pFirst);
            ResourceHandleScope byName("CrateB");
            EXPECT_EQ(byName.GetHandle(), nullptr);
        }
        m_Log.clear();
        m_pSystem->Tick(0.01f);
        EXPECT_EQ(m_Log, (std::vector<std::string>{"tick:CrateA"}));
        // Removing the refused one, then freeing it (its name text with it), touches nothing of the first.
        Destroy(pSecond);
        ResourceHandleScope stillNamed("CrateA");
        EXPECT_EQ(ResourceHandle::GetResource(stillNamed.GetHandle(), __FILE__, __LINE__), pFirst);
    }
    Destroy(pFirst);
    ResourceHandleScope gone("CrateA");
    EXPECT_EQ(gone.GetHandle(), nullptr);
}

TEST_F(ResourceSystemTest, TicksAreTimedAndTrackedPerType)
{
    Make<DerivedResource>("Timed");
    // The probes are switched on before the tick so that its timer and tracker entries exist when
    // the lists are walked.
    ProfilerProbes::Instance().SetEnabled(true);
    m_pSystem->Tick(0.01f);
    bool timed = false;
    // The walk goes through one shared position that has to be rewound first; EnumNext returns
    // null at the end.
    ProfilerTimer::EnumReset();
    while (ProfilerTimer* pTimer = ProfilerTimer::EnumNext())
        timed |= std::string(pTimer->GetName()) == "Resource\\DerivedResource::Tick";
    EXPECT_TRUE(timed);
    // The allocation tracker is a tree: the type's entry is a child of "Resources", so the parent
    // is found first.
    ProfilerAllocTracker* pResources = nullptr;
    ProfilerAllocTracker::EnumReset();
    while (ProfilerAllocTracker* pTracker = ProfilerAllocTracker::EnumNext())
    {
        if (std::string(pTracker->GetName()) == "Resources")
            pResources = pTracker;
    }
    ASSERT_NE(pResources, nullptr);
    EXPECT_NE(pResources->GetChild("DerivedResource"), nullptr);
}

TEST_F(ResourceSystemTest, DependencyTicksAfterItsTarget)
{
    LoggingResource* pLate = Make("Late", 1.0f);
    LoggingResource* pFirst = Make("First", 50.0f);
    ResourceHandleScope a(pFirst), b(pLate);
    // The first handle is the target and the second the dependent. Late starts at order 1, ahead
    // of First at 50, and is raised to 50 + 1 = 51 so that it ticks afterwards.
    m_pSystem->CreateDependency(a.GetHandle(), b.GetHandle());
    EXPECT_EQ(pLate->GetTickOrder(), 51.0f);
    m_pSystem->Tick(0.01f);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"tick:First", "tick:Late"}));
}

TEST_F(ResourceSystemTest, TickIntervalComparesScaledTime)
{
    LoggingResource* pResource = Make("Interval");
    pResource->SetTickInterval(0.02f);
    struct Case
    {
        float m_Scale;
        bool m_Ticks;
    };
    // The frame is 1/60 s against an interval of 0.02 s. A scale of 1.19 gives about 0.0198 s and
    // no tick, while 1.2 gives 0.02 s and a tick, so reaching the interval is enough. The first
    // two frames together make about 0.036 s, yet the second does not tick: the skipped frame is
    // not added on.
    const Case cases[] = {{1.0f, false}, {1.19f, false}, {1.2f, true}, {2.0f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Scale);
        m_Host.m_GlobalTimeScale = c.m_Scale;
        m_Log.clear();
        m_pSystem->Tick(1.0f / 60.0f);
        EXPECT_EQ(m_pSystem->GetTimeScale(), c.m_Scale);
        EXPECT_EQ(m_Log.size(), c.m_Ticks ? 1u : 0u);
        if (c.m_Ticks)
        {
            EXPECT_EQ(pResource->GetLastTickTimestamp(), 12.5f);
        }
    }
}

TEST_F(ResourceSystemTest, TickTimeIsScaledAndClamped)
{
    LoggingResource* pResource = Make("Clamped");
    m_Host.m_GlobalTimeScale = 2.0f;
    m_pSystem->Tick(0.02f);
    // The resource receives scaled time, 0.02 s times 2, and the host is told the scale that was
    // used. The longer frame below gives 0.05 times 2 = 0.1 s.
    EXPECT_EQ(pResource->m_LastTick, 0.04f);
    EXPECT_EQ(m_Host.m_EngineTimeScale, 2.0f);
    m_pSystem->Tick(0.05f);
    EXPECT_EQ(pResource->m_LastTick, 0.1f);

    // Only resources that can tick, are enabled and running tick.
    pResource->SetState(ObjectState::Activate());
    m_Log.clear();
    m_pSystem->Tick(0.02f);
    EXPECT_TRUE(m_Log.empty());
}

TEST_F(ResourceSystemTest, DebugSpeedsOwnTheScaleWhileHeld)
{
    // The test turns on the attached remote and the cheat switch along with the held button.
    m_Host.m_Inputs.m_RemoteAttached = true;
    m_Host.m_Inputs.m_CheatEnabled = true;
    m_Host.m_Inputs.m_FastForwardHeld = true;
    m_pSystem->Tick(0.01f);
    EXPECT_EQ(m_pSystem->GetTimeScale(), 1.0f) << "the controls are read after the scale is chosen";
    m_pSystem->Tick(0.01f);
    EXPECT_EQ(m_pSystem->GetTimeScale(), 4.0f);
    EXPECT_EQ(m_Host.m_EngineTimeScale, 4.0f);
    m_pSystem->Tick(0.01f);
    EXPECT_EQ(m_pSystem->GetTimeScale(), 4.0f);

    // Released: the remembered 4.0 differs from the registry's 1.0, which comes back.
    m_Host.m_Inputs.m_FastForwardHeld = false;
    // Two ticks are needed: the first still uses the old scale and then reads the released button,
    // and the second picks up the change.
    m_pSystem->Tick(0.01f);
    m_pSystem->Tick(0.01f);
    EXPECT_EQ(m_pSystem->GetTimeScale(), 1.0f);
    EXPECT_EQ(m_Host.m_EngineTimeScale, 1.0f);

    // A registry scale beyond the fast-forward target stays.
    m_Host.m_GlobalTimeScale = 5.0f;
    m_pSystem->Tick(0.01f);
    m_Host.m_Inputs.m_FastForwardHeld = true;
    m_pSystem->Tick(0.01f);
    m_pSystem->Tick(0.01f);
    // Fast forward does not slow the game down: the target of 4.0 is below the registry's 5.0, so
    // 5.0 is kept.
    EXPECT_EQ(m_pSystem->GetTimeScale(), 5.0f);

    m_Host.m_Inputs.m_FastForwardHeld = false;
    m_Host.m_Inputs.m_SlowMotionHeld = true;
    m_pSystem->Tick(0.01f);
    m_pSystem->Tick(0.01f);
    // Slow motion has no such exception and replaces the registry's 5.0 with 0.25.
    EXPECT_EQ(m_pSystem->GetTimeScale(), 0.25f);
}

// Pausing is counted, and events are sent only when the count leaves or reaches zero. Two
// Pause(true) calls give one "Paused"; the first Pause(false) takes the count from 2 to 1
// silently, and the second gives "Unpaused".
TEST_F(ResourceSystemTest, PauseCounterSendsItsEdges)
{
    PauseListener listener(m_pSystem);
    m_pSystem->GetChannel()->AddEventListener(
        EventMap<PauseListener>(ArgSig("Paused"), &listener, &PauseListener::OnPaused));
    m_pSystem->GetChannel()->AddEventListener(
        EventMap<PauseListener>(ArgSig("Unpaused"), &listener, &PauseListener::OnUnpaused));

    m_pSystem->Pause(true);
    m_pSystem->Pause(true);
    m_pSystem->Pause(false);
    EXPECT_TRUE(m_pSystem->IsPaused());
    // The handler still sees the old state: "Paused" arrives while the system reports running, and
    // "Unpaused" while it reports paused.
    EXPECT_EQ(listener.m_Log, "P(running)");
    m_pSystem->Pause(false);
    EXPECT_EQ(listener.m_Log, "P(running)U(paused)");
    EXPECT_FALSE(m_pSystem->IsPaused());
    // One unpause too many asserts and leaves the count at zero, so the system stays unpaused.
    m_pSystem->Pause(false);
    ExpectAssert("ERROR: Attempting to unpause when m_Paused semaphore is 0!");
    EXPECT_FALSE(m_pSystem->IsPaused());

    // The listener is a local, so it must leave the channel before the test returns. A newly built
    // map with the same signature, object and method is enough to find the entry.
    m_pSystem->GetChannel()->RemoveEventListener(
        EventMap<PauseListener>(ArgSig("Paused"), &listener, &PauseListener::OnPaused));
    m_pSystem->GetChannel()->RemoveEventListener(
        EventMap<PauseListener>(ArgSig("Unpaused"), &listener, &PauseListener::OnUnpaused));
}

TEST_F(ResourceSystemTest, PausedFramesRunOnlyPauseTicksAndRenderSafeUpdates)
{
    // Each resource opts in to one thing: "Pauses" to ticking while paused, "Ticks" to the
    // render-safe update. The paused frame must log just those two calls.
    LoggingResource* pTicks = Make("Ticks");
    LoggingResource* pPauses = Make("Pauses");
    pPauses->SetCanPauseTick(true);
    pTicks->SetWantsRenderSafeUpdate(true);
    m_pSystem->Pause(true);
    m_pSystem->Tick(0.01f);
    m_pSystem->PostTick(0.01f);
    m_pSystem->Resolve();
    m_pSystem->PostResolve();
    m_pSystem->RenderSafeUpdate();
    EXPECT_EQ(m_Log, (std::vector<std::string>{"pause:Pauses", "rsu:Ticks"}));

    // Once unpaused, the other three passes reach both resources again, in the order they were
    // made because their tick orders are equal.
    m_pSystem->Pause(false);
    m_Log.clear();
    m_pSystem->PostTick(0.01f);
    m_pSystem->Resolve();
    m_pSystem->PostResolve();
    EXPECT_EQ(m_Log, (std::vector<std::string>{"post:Ticks", "post:Pauses", "resolve:Ticks", "resolve:Pauses",
                                               "postresolve:Ticks", "postresolve:Pauses"}));
}

// The performance hook is a plain function and cannot carry a test's state, so it finds the log
// through this pointer, which has to be set before the hook is installed.
std::vector<std::string>* s_pPerfLog = nullptr;

// Writes "+1" when event 1 starts and "-1" when it ends, into the same log the resources use, so
// that nesting can be read from the order.
void RecordPerfEvent(int eventNumber, bool started)
{
    s_pPerfLog->push_back((started ? "+" : "-") + std::to_string(eventNumber));
}

class QueuedLogger
{
public:
    void OnQueued(const ArgList&) { m_pLog->push_back("queued"); }
    std::vector<std::string>* m_pLog;
};

TEST_F(ResourceSystemTest, PassesAreBracketedByTheirPerformanceEvents)
{
    Make("A")->SetWantsRenderSafeUpdate(true);
    QueuedLogger logger{&m_Log};
    EventMap<QueuedLogger> map(ArgSig("Queued"), &logger, &QueuedLogger::OnQueued);
    m_pSystem->GetChannel()->AddEventListener(map);
    s_pPerfLog = &m_Log;
    PerfSetEventHook(RecordPerfEvent);

    // Runs the five passes of a frame with one event queued beforehand, to show where in the frame
    // the queue is delivered.
    auto frame = [&]
    {
        m_Log.clear();
        m_pSystem->GetChannel()->QueueEvent(ArgList("Queued"));
        m_pSystem->Tick(0.01f);
        m_pSystem->PostTick(0.01f);
        m_pSystem->Resolve();
        m_pSystem->PostResolve();
        m_pSystem->RenderSafeUpdate();
    };
    frame();
    // "queued" comes after the resource's tick but before "-1", so delivering the queue counts as
    // part of the tick's measured time.
    EXPECT_EQ(m_Log, (std::vector<std::string>{"+1", "tick:A", "queued", "-1", "+5", "post:A", "-5", "+2", "resolve:A",
                                               "-2", "+7", "postresolve:A", "-7", "+6", "rsu:A", "-6"}));
    // Paused passes that skip their resources still report their events.
    m_pSystem->Pause(true);
    frame();
    // The queue is also delivered while paused, and the render-safe update still reaches its
    // resource.
    EXPECT_EQ(m_Log, (std::vector<std::string>{"+1", "queued", "-1", "+5", "-5", "+2", "-2", "+7", "-7", "+6", "rsu:A",
                                               "-6"}));

    // The hook is taken out before the test ends, because it writes through a pointer to this
    // fixture's log.
    PerfSetEventHook(nullptr);
    m_pSystem->GetChannel()->RemoveEventListener(map);
}

TEST_F(ResourceSystemTest, RenderSafeUpdateSkipsResourcesRemovedInThePass)
{
    LoggingResource* pRemover = Make("Remover", 1.0f);
    LoggingResource* pVictim = Make("Victim", 2.0f);
    pRemover->SetWantsRenderSafeUpdate(true);
    pVictim->SetWantsRenderSafeUpdate(true);
    // The victim is freed in the middle of the pass, before its turn, so the pass must not use a
    // resource pointer it collected earlier. The handle count below shows that the victim's handle
    // is gone as well.
    pRemover->m_OnRenderSafe = [&] { Destroy(pVictim); };
    const unsigned int handles = m_pSystem->GetHandleCount();
    m_pSystem->RenderSafeUpdate();
    EXPECT_EQ(m_Log, (std::vector<std::string>{"rsu:Remover"}));
    EXPECT_EQ(m_pSystem->GetHandleCount(), handles - 1);
}

TEST_F(ResourceSystemTest, ResourceListsByType)
{
    Make("Plain");
    Make<DerivedResource>("Derived");
    // "exact" takes only resources of the type itself, "derived" also those of types based on it,
    // and "all" has no filter.
    ResourceHandleList exact(8, 8, 64), derived(8, 8, 64), all(8, 8, 64);
    m_pSystem->GetResourceList(&exact, *LoggingResource::StaticType(), false);
    m_pSystem->GetResourceList(&derived, *LoggingResource::StaticType(), true);
    m_pSystem->GetResourceList(&all);
    EXPECT_EQ(exact.GetSize(), 1);
    EXPECT_EQ(derived.GetSize(), 2);
    // Every type resource, the proxy and the two.
    EXPECT_EQ(all.GetSize(), 5 + 1 + 2);
}

TEST_F(ResourceSystemTest, QueuedEventsAreDeliveredAtTheEndOfTheTick)
{
    PauseListener listener(m_pSystem);
    EventMap<PauseListener> map(ArgSig("Paused"), &listener, &PauseListener::OnPaused);
    m_pSystem->GetChannel()->AddEventListener(map);
    // Queueing calls no listener: the log stays empty until the tick delivers the event.
    m_pSystem->GetChannel()->QueueEvent(ArgList("Paused"));
    EXPECT_EQ(listener.m_Log, "");
    m_pSystem->Tick(0.01f);
    EXPECT_EQ(listener.m_Log, "P(running)");
    m_pSystem->GetChannel()->RemoveEventListener(map);
}

TEST_F(ResourceSystemTest, HandleLoggerKeepsEveryRequestedHandle)
{
    ResourceHandleList logger(8, 8, 64);
    m_pSystem->AddHandleLogger(&logger);
    ResourceHandle* pHandle = m_pSystem->GetHandle(ResourceID("Logged"));
    m_pSystem->RemoveHandleLogger();
    EXPECT_EQ(logger.GetSize(), 1);
    // One reference belongs to the caller and one to the logging list, which keeps its own after
    // logging has stopped.
    EXPECT_EQ(pHandle->GetRefCount(), 2u);
    pHandle->Release();
}

TEST_F(ResourceSystemTest, UninitReleasesEverything)
{
    LoggingResource* pResource = Make("Gone");
    Destroy(pResource);
    m_pSystem->Uninit();
    // Uninit also takes down the base types and the proxy with their channels, so both counts
    // reach zero and not some starting value.
    EXPECT_EQ(m_pSystem->GetHandleCount(), 0u);
    EXPECT_EQ(m_pSystem->GetChannelTree()->GetChannelCount(), 0u);
}

// A loader thread takes and releases handles and queues events carrying them while the main
// thread ticks; the last release of a handle with a channel happens off the main thread.
TEST_F(ResourceSystemTest, ThreadedFreeingChannelsWhileAnotherThreadQueuesNeverDeadlocks)
{
    // Queueing an event that carries a handle takes the channel tree's lock and then, to reference
    // the handle, the system's; the last release of a handle frees its channel, which must never
    // happen under the system's lock. The main thread's side runs on a thread of its own so that
    // a deadlock ends the test instead of hanging it.
    class Sink
    {
    public:
        void OnCarry(const ArgList&) {}
    } sink;
    // The argument's type is part of the signature, so the listener is registered for events that
    // carry a handle.
    const ArgSig sig("Carry", typeid(ResourceHandle*));
    Channel* pChannel = m_pSystem->GetChannel();
    pChannel->AddEventListener(EventMap<Sink>(sig, &sink, &Sink::OnCarry));
    ResourceHandle* pCarried = m_pSystem->GetHandle(ResourceID("Carried"));

    std::atomic<bool> stop{false};
    // Events queued since the last flush, kept small so the queue stays within its heap.
    std::atomic<int> pending{0};
    std::thread queuer(
        [&]
        {
            // The new thread opens an allocation scope of its own before it queues anything.
            AllocationScope heap("Engine", "LockOrderTest");
            while (!stop)
            {
                // Holds the queueing thread back until the other side flushes and resets the
                // count. The count is only approximate, since events may be added between the
                // reset and the flush.
                if (pending.load() > 2048)
                {
                    std::this_thread::yield();
                    continue;
                }
                pChannel->QueueEvent(ArgList("Carry", pCarried));
                ++pending;
            }
        });
    std::future<void> main = std::async(std::launch::async,
                                        [&]
                                        {
                                            // Takes over the role of main thread, because channels
                                            // are freed and the queue is flushed by the thread
                                            // with this id. The test's own thread takes the role
                                            // back after the join.
                                            Thread::SetMainThreadId(Thread::GetCurrentThreadId());
                                            AllocationScope heap("Engine", "LockOrderTest");
                                            for (int i = 0; i < 20000; ++i)
                                            {
                                                // Each round makes and frees a resource with its
                                                // channel, which sets channel removal against the
                                                // other thread's queueing as often as possible.
                                                Destroy(Make("Churn"));
                                                if (i % 64 == 0)
                                                {
                                                    pending = 0;
                                                    m_pSystem->FlushChannelQueue();
                                                }
                                            }
                                            stop = true;
                                        });
    if (main.wait_for(std::chrono::seconds(60)) == std::future_status::timeout)
    {
        std::fprintf(stderr, "freeing channels and queueing events deadlocked\n");
        std::fflush(stderr);
        // Leaves the process at once: threads stuck on locks cannot be joined, and the future's
        // destructor would wait for its thread for ever.
        std::_Exit(1);
    }
    main.get();
    queuer.join();
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    // Events still in the queue hold references to the carried handle. They are delivered first,
    // so that the release below is the last one and the handle disappears.
    m_pSystem->FlushChannelQueue();
    pCarried->Release();
    pChannel->RemoveEventListener(EventMap<Sink>(sig, &sink, &Sink::OnCarry));
    EXPECT_FALSE(m_pSystem->DoesHandleExist(ResourceID("Carried")));
}

TEST_F(ResourceSystemTest, ThreadedHandlesAndQueuedEvents)
{
    class Counter
    {
    public:
        void OnLoaded(const ArgList& list) { ++m_Count; }
        int m_Count = 0;
    } counter;
    const ArgSig sig("Loaded", typeid(ResourceHandle*));
    Channel* pChannel = m_pSystem->GetChannel();
    pChannel->AddEventListener(EventMap<Counter>(sig, &counter, &Counter::OnLoaded));

    // Handles whose channels exist: a resource was attached and removed again.
    const int kIds = 8;
    for (int i = 0; i < kIds; ++i)
    {
        char name[32];
        snprintf(name, sizeof(name), "Streamed%d", i);
        LoggingResource* pResource = new LoggingResource;
        pResource->Init(ResourceID(name), name, false);
        m_pSystem->AddResource(pResource);
        ResourceHandle* pHandle = m_pSystem->GetHandle(ResourceID(name));
        m_pSystem->RemoveResource(pResource);
        pResource->Uninit();
        delete pResource;
        // The queued event keeps its own reference, so the handle outlives the release on the next
        // line until the event is delivered.
        pChannel->QueueEvent(ArgList("Loaded", pHandle));
        pHandle->Release();
    }

    std::atomic<bool> done{false};
    const int kRounds = 200;
    std::thread loader(
        [&]
        {
            AllocationScope heap("Engine", "LoaderTest");
            for (int round = 0; round < kRounds; ++round)
            {
                char name[32];
                // The 200 rounds go through the 8 ids 25 times. A handle may have been freed since
                // its last use, so a round may find the old one or make a new one.
                snprintf(name, sizeof(name), "Streamed%d", round % kIds);
                ResourceHandle* pHandle = m_pSystem->GetHandle(ResourceID(name));
                pChannel->QueueEvent(ArgList("Loaded", pHandle));
                pHandle->Release();
            }
            done = true;
        });
    // Ticking here delivers events and drops their references while the loader is still taking and
    // queueing handles.
    while (!done)
        m_pSystem->Tick(0.001f);
    loader.join();
    // The loader may have queued events after the last tick of the loop, so the queue is emptied
    // again after the join.
    m_pSystem->Tick(0.001f);
    m_pSystem->Tick(0.001f);
    // The 8 events queued before the thread started and its 200 make 208: none is lost or
    // delivered twice.
    EXPECT_EQ(counter.m_Count, kIds + kRounds);
    for (int i = 0; i < kIds; ++i)
    {
        char name[32];
        snprintf(name, sizeof(name), "Streamed%d", i);
        EXPECT_FALSE(m_pSystem->DoesHandleExist(ResourceID(name)));
    }
    pChannel->RemoveEventListener(EventMap<Counter>(sig, &counter, &Counter::OnLoaded));
}
} // namespace

namespace
{
// The last release of a handle on a loader thread leaves its channel to the main thread, which
// frees it (and drops its listeners) at the next flush.
TEST_F(ResourceSystemTest, ThreadedLastReleaseHandsTheChannelToTheMainThread)
{
    LoggingResource* pResource = new LoggingResource;
    pResource->Init(ResourceID("Handed.model"), "Handed", false);
    m_pSystem->AddResource(pResource);
    ResourceHandle* pHandle = m_pSystem->GetHandle(ResourceID("Handed.model"));
    // Gives the channel a listener, so that freeing it later also has one to drop.
    Recorder::Listen(pHandle->GetChannel());
    // Detaching the resource leaves the test's reference as the last one, and the channel stays
    // with the handle.
    m_pSystem->RemoveResource(pResource);
    pResource->Uninit();
    delete pResource;

    ChannelTree* pTree = m_pSystem->GetChannelTree();
    const unsigned int channels = pTree->GetChannelCount();
    std::thread loader([pHandle] { pHandle->Release(); });
    loader.join();
    ExpectNoAssert();
    // The handle itself is gone as soon as the loader thread releases it; only its channel waits,
    // so the channel count is still unchanged.
    EXPECT_FALSE(m_pSystem->DoesHandleExist(ResourceID("Handed.model")));
    EXPECT_EQ(pTree->GetChannelCount(), channels);
    // The flush on the main thread frees the waiting channel: the count drops by exactly one and
    // nothing remains pending.
    m_pSystem->FlushChannelQueue();
    EXPECT_EQ(pTree->GetChannelCount(), channels - 1);
    EXPECT_EQ(pTree->GetPendingRemoveCount(), 0u);
}
} // namespace
