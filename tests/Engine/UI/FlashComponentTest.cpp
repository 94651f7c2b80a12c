/*
 * Drives a FlashComponent on a live owner entity and checks its movie, its render stage and the
 * events it queues after each step. The fixture listens on the owner's channel for four movie
 * events and records their names in m_Events; TakeEvents flushes the channel queue and hands over
 * what was recorded. A test therefore reads events as what happened since its previous call, and
 * most tests call TakeEvents right after AddComponent to drop the "Played" that binding queues.
 */
#include "Tools/Engine/UI/FlashComponent.h"

#include "Tools/Engine/Input/CoreActionMaps.h"
#include "Tools/Engine/UI/FlashEventHandler.h"
#include "tests/Engine/UI/FlashTestSupport.h"

namespace
{
// Raised once for each movie event delivered from the queue, because the event's argument is a
// component pointer. TakeEvents has to expect it as often as names were recorded.
const char kQueueAssert[] = "Event Queueing of type FlashComponent * is not supported";

// Adds an event recorder to FlashTest's owner entity, so tests can compare the order and number of
// movie events as plain names.
class FlashComponentTest : public FlashTest
{
protected:
    void SetUp() override
    {
        // The base goes first because it creates m_pOwner, whose channel the listeners join.
        FlashTest::SetUp();
        for (const char* pName : {"Played", "Stopped", "Paused", "MovieReset"})
            m_pOwner->GetChannel()->AddEventListener(EventNames(ArgSig(pName, typeid(FlashComponent*)), &m_Events));
    }
    void TearDown() override
    {
        // Stopped first, while the listeners still hear it.
        m_pOwner->Enable(false);
        // Delivers the "Stopped" of a movie that was still playing and accounts for its assert.
        // Once the listeners are gone, the name would not be recorded and its assert not expected.
        TakeEvents();
        // These are new EventNames objects, yet they match the ones added in SetUp: equality
        // compares the signature and the m_Events pointer, not the object's identity.
        for (const char* pName : {"Played", "Stopped", "Paused", "MovieReset"})
            m_pOwner->GetChannel()->RemoveEventListener(EventNames(ArgSig(pName, typeid(FlashComponent*)), &m_Events));
        // Deletes the owner entity, so its channel must not be used after this.
        FlashTest::TearDown();
        m_Events.clear();
    }

    /// The movie events delivered since the last call; each queued one asserted on its component
    /// pointer, which the queue's copy leaves out.
    std::vector<std::string> TakeEvents()
    {
        // Names reach m_Events only when the queue is flushed, so this has to come before the loop
        // that counts them. Two recorded names, for example, mean two expected asserts.
        ResourceSystem::Instance()->FlushChannelQueue();
        for (size_t i = 0; i < m_Events.size(); ++i)
            ExpectAssert(kQueueAssert);
        // The swap leaves m_Events empty, so the next call starts from nothing.
        std::vector<std::string> taken;
        taken.swap(m_Events);
        return taken;
    }
    // True when the player puts exactly one entry in the list of the component's own stage and the
    // component also reports that it is playing. A movie listed under a different stage counts as
    // not drawn.
    bool IsDrawn(FlashComponent* pComponent)
    {
        Renderer* pRenderer = m_pRenderSystem->GetRenderer();
        // Cleared before, so that entries from elsewhere don't add to the count, and again
        // afterwards, so that none are left for later checks.
        pRenderer->ClearRenderLists();
        pComponent->GetPlayer()->SetupRenderEvent();
        const bool drawn = pRenderer->GetRenderList(pComponent->GetRenderStage()).GetSize() == 1;
        pRenderer->ClearRenderLists();
        return drawn && pComponent->IsPlaying();
    }

    // The listeners keep this vector's address, so it must stay in place until TearDown has
    // removed them.
    std::vector<std::string> m_Events;
};

TEST_F(FlashComponentTest, InitReadsTheLevelDataAndBindPlaysTheMovieOfAnEnabledEntity)
{
    FlashComponent* pComponent = AddComponent();
    EXPECT_EQ(m_pAssetHandle, pComponent->GetSWFAssetHandle());
    EXPECT_TRUE(pComponent->WantsCursor());
    EXPECT_TRUE(pComponent->MovieSendsShowEvent());
    EXPECT_FALSE(pComponent->MovieSendsHideEvent());
    EXPECT_EQ(Renderer::RenderStage_UI, pComponent->GetRenderStage());
    EXPECT_EQ(2.0f, pComponent->GetPlayer()->GetRenderDepth());
    GFxMovieView* pMovie = Movie(pComponent->GetPlayer());
    ASSERT_NE(nullptr, pMovie);
    EXPECT_EQ(4u, pMovie->GetMouseCursorCount());
    EXPECT_EQ(m_pOwnerHandle, pMovie->GetUserData());
    EXPECT_TRUE(IsDrawn(pComponent));
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"Played"});
}

TEST_F(FlashComponentTest, PlayTwiceQueuesOnePlayedAndStopWhenStoppedQueuesNothing)
{
    FlashComponent* pComponent = AddComponent();
    TakeEvents();
    pComponent->Play();
    // Binding has already started the movie, so another Play changes nothing and queues nothing.
    EXPECT_TRUE(TakeEvents().empty());
    pComponent->Stop();
    pComponent->Stop();
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"Stopped"});
    EXPECT_FALSE(IsDrawn(pComponent));
    pComponent->Play();
    pComponent->Play();
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"Played"});
    EXPECT_TRUE(IsDrawn(pComponent));
}

TEST_F(FlashComponentTest, PauseOnlyQueuesPausedAndTheMovieKeepsRunning)
{
    FlashComponent* pComponent = AddComponent();
    TakeEvents();
    pComponent->Pause();
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"Paused"});
    EXPECT_TRUE(IsDrawn(pComponent));
    // The owner's tick passes the scripted press to the movie, whose script notes the key in
    // "keyDown". A movie that really stood still would not show it.
    m_Input.m_Pressed = {&g_KeyMap_UI_Accept};
    m_pOwner->Tick(1.0f / 30.0f);
    EXPECT_EQ("v", Text(Movie(pComponent->GetPlayer()), "keyDown"));

    pComponent->Reset();
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"MovieReset"});
    EXPECT_FALSE(Entered(Movie(pComponent->GetPlayer()))) << "back to before its first frame";
}

TEST_F(FlashComponentTest, DisablingTheEntityStopsTheMovieAndCollectsGarbageAndEnablingPlaysIt)
{
    FlashComponent* pComponent = AddComponent();
    TakeEvents();
    GFxMovieView* pMovie = Movie(pComponent->GetPlayer());
    // Read before disabling, because the check is for exactly one more collection, not for a
    // total.
    const UInt collected = pMovie->GetForceCollectCount();
    m_pOwner->Enable(false);
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"Stopped"});
    EXPECT_FALSE(IsDrawn(pComponent));
    EXPECT_EQ(collected + 1, pMovie->GetForceCollectCount());
    m_pOwner->Enable(true);
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"Played"});
    EXPECT_TRUE(IsDrawn(pComponent));

    // Here the entity stays enabled; disabling the component alone must stop the movie too.
    pComponent->Enable(false);
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"Stopped"});
    EXPECT_FALSE(IsDrawn(pComponent));
}

TEST_F(FlashComponentTest, AForegroundMovieStaysInTheForegroundStageAfterItsAssetIsReloaded)
{
    FlashComponent* pComponent = AddComponent("FlashForeground.bxml");
    TakeEvents();
    EXPECT_EQ(Renderer::RenderStage_UIForeground, pComponent->GetRenderStage());
    Entity* pSource = MakeEntity("Source");
    ResourceHandle* pSourceHandle = pSource->GetHandle();
    // Registered only so that the reload has a handler to drop: the count must be 0 once the movie
    // is gone.
    SWFExternalInterface::AddFlashEventHandler(
        new FlashInstanceEventHandler(pComponent, pSourceHandle, ArgSig("Hit", typeid(int))));
    pSourceHandle->Release();

    Channel* pResources = ResourceSystem::Instance()->GetChannel();
    // Another asset's reload leaves the movie alone.
    pResources->SendEvent(ArgList("NotifyAssetReloading", m_pOwnerHandle));
    EXPECT_NE(nullptr, Movie(pComponent->GetPlayer()));

    // The first half of a reload takes the movie view away and stops playback; "PostAssetReloaded"
    // then builds a new view, which must get the stage and cursor count again and start playing.
    pResources->SendEvent(ArgList("NotifyAssetReloading", m_pAssetHandle));
    EXPECT_EQ(nullptr, Movie(pComponent->GetPlayer()));
    EXPECT_FALSE(pComponent->IsPlaying());
    EXPECT_EQ(0, SWFExternalInterface::GetNumFlashEventHandlers());
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"Stopped"});

    pResources->SendEvent(ArgList("PostAssetReloaded", m_pAssetHandle));
    ASSERT_NE(nullptr, Movie(pComponent->GetPlayer()));
    EXPECT_EQ(Renderer::RenderStage_UIForeground, pComponent->GetPlayer()->GetRenderStage());
    EXPECT_EQ(4u, Movie(pComponent->GetPlayer())->GetMouseCursorCount());
    EXPECT_TRUE(IsDrawn(pComponent));
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"Played"});
}

TEST_F(FlashComponentTest, TheChannelMethodsDriveTheMovieAndTheGettersAnswerDefaultsForMissingVariables)
{
    FlashComponent* pComponent = AddComponent();
    TakeEvents();
    Channel* pChannel = m_pOwner->GetChannel();
    pChannel->ExecuteMethod(ArgList("Invoke", m_pOwnerHandle, "Ping"));
    EXPECT_TRUE(pComponent->GetVariableBool("pinged"));
    pChannel->ExecuteMethod(ArgList("SetVariable_String", m_pOwnerHandle, "name", "Vorp"));
    pChannel->ExecuteMethod(ArgList("SetVariable_Int", m_pOwnerHandle, "count", 3));
    pChannel->ExecuteMethod(ArgList("SetVariable_Bool", m_pOwnerHandle, "shown", true));
    pChannel->ExecuteMethod(ArgList("SetVariable_Float", m_pOwnerHandle, "speed", 2.5f));
    EXPECT_STREQ("Vorp", pComponent->GetVariableString("name"));
    EXPECT_EQ(3, pComponent->GetVariableInt("count"));
    EXPECT_TRUE(pComponent->GetVariableBool("shown"));
    EXPECT_EQ(2.5f, pComponent->GetVariableFloat("speed"));
    const UInt collected = Movie(pComponent->GetPlayer())->GetForceCollectCount();
    // Unlike the other methods called here, this one is sent without the owner's handle.
    pChannel->ExecuteMethod(ArgList("ForceGarbageCollect"));
    EXPECT_EQ(collected + 1, Movie(pComponent->GetPlayer())->GetForceCollectCount());

    // Missing, or of another kind.
    EXPECT_STREQ("", pComponent->GetVariableString("nothing"));
    // "name" holds the string "Vorp" and "count" the number 3, so asking for an int and a bool
    // finds the wrong kind and gives the default instead of a conversion.
    EXPECT_EQ(0, pComponent->GetVariableInt("name"));
    EXPECT_FALSE(pComponent->GetVariableBool("count"));
    EXPECT_EQ(0.0f, pComponent->GetVariableFloat("nothing"));

    int values[] = {4, 5};
    pComponent->SetArrayInt("list", values, 2);
    EXPECT_EQ(2u, Movie(pComponent->GetPlayer())->GetVariableArraySize("list"));
    // A negative count asserts and leaves the movie untouched, so "other" still has size 0 below.
    pComponent->SetArrayInt("other", values, -1);
    ExpectAssert("FlashComponent::SetArrayInt - Invalid value -1 sent to count");
    float floats[] = {0.5f};
    pComponent->SetArrayFloat("other", floats, -2);
    ExpectAssert("FlashComponent::SetArrayFloat - Invalid value -2 sent to count");
    EXPECT_EQ(0u, Movie(pComponent->GetPlayer())->GetVariableArraySize("other"));

    pChannel->ExecuteMethod(ArgList("Stop", m_pOwnerHandle));
    pChannel->ExecuteMethod(ArgList("Play", m_pOwnerHandle));
    pChannel->ExecuteMethod(ArgList("Pause", m_pOwnerHandle));
    pChannel->ExecuteMethod(ArgList("Reset", m_pOwnerHandle));
    // Nothing was taken between the four calls, so one flush delivers all their events in the
    // order of the calls.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"Stopped", "Played", "Paused", "MovieReset"}));
}

TEST_F(FlashComponentTest, InstanceAndTypeHandlersForwardEventsIntoTheMovieUntilTheComponentUnbinds)
{
    FlashComponent* pComponent = AddComponent();
    TakeEvents();
    Entity* pSource = MakeEntity("Source");
    ResourceHandle* pSourceHandle = pSource->GetHandle();
    ArgSig hit("Hit");
    hit.AddInt();
    EXPECT_TRUE(
        SWFExternalInterface::AddFlashEventHandler(new FlashInstanceEventHandler(pComponent, pSourceHandle, hit)));
    EXPECT_FALSE(
        SWFExternalInterface::AddFlashEventHandler(new FlashInstanceEventHandler(pComponent, pSourceHandle, hit)))
        << "the same channel, signature and component listen once";
    ArgSig boom("Boom");
    boom.AddFloat();
    ResourceType* pEntityType = ResourceSystem::Instance()->GetResourceType("Entity");
    EXPECT_TRUE(SWFExternalInterface::AddFlashEventHandler(new FlashTypeEventHandler(pComponent, *pEntityType, boom)));
    // One instance handler and one type handler; the refused duplicate is not counted.
    EXPECT_EQ(2, SWFExternalInterface::GetNumFlashEventHandlers());

    GFxMovieView* pMovie = Movie(pComponent->GetPlayer());
    pSource->GetChannel()->SendEvent(ArgList("Hit", 5));
    EXPECT_EQ("Source", Text(pMovie, "notifiedSource"));
    EXPECT_EQ("Hit", Text(pMovie, "notifiedName"));
    EXPECT_EQ("i:5", Text(pMovie, "notified1"));
    // Sent on the type's channel, so the movie is told the type's name, "Entity", as the source,
    // where the instance handler gave the entity's name.
    pEntityType->GetChannel()->SendEvent(ArgList("Boom", 0.25f));
    EXPECT_EQ("Entity", Text(pMovie, "notifiedSource"));
    EXPECT_EQ("Boom", Text(pMovie, "notifiedName"));
    EXPECT_EQ("f:0.250000", Text(pMovie, "notified1"));

    m_pOwner->Enable(false);
    TakeEvents();
    // Goes through the fixture's Unbind, which remembers the entity so that the tear-down doesn't
    // unbind it a second time.
    Unbind(m_pOwner);
    EXPECT_EQ(0, SWFExternalInterface::GetNumFlashEventHandlers());
    EXPECT_EQ(nullptr, pComponent->GetPlayer()->GetGFxMovieView());
    EXPECT_EQ(nullptr, pComponent->GetSWFAssetHandle());
    // The source entity outlives the handlers, so sending "Hit" once more checks that nothing
    // still listens on behalf of the unbound component, which has no movie left.
    pSource->GetChannel()->SendEvent(ArgList("Hit", 6));
    pSourceHandle->Release();
}
} // namespace
