// The player-content entity's state table driven with injected seconds over a recording store and a
// recording game system: the start-up with and without formatting, a save, requests arriving while
// it is busy, the null handle, and the store's failure.
#include "VorpGame/DynamicContentEntity.h"

#include "Tools/Engine/Core/IDynamicContent.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Core/ResourceType.h"
#include "tests/Engine/Core/EngineTestGameSystem.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/ResourceSystemReset.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
/// The store's calls in order: "format?", "prepare", "save:<id>", "process".
class RecordingStore : public IDynamicContent
{
public:
    bool Load(const char*, const char*, Resource*) override { return false; }
    // Notes the reference count at the moment of the call, which shows whether the caller still
    // holds its reference while the store takes the texture. The handle must not be null.
    void Save(ResourceHandle* pHandle) override
    {
        m_Calls.push_back(std::string("save:") + pHandle->GetResourceID().ToString());
        m_SavedRefCounts.push_back(pHandle->GetRefCount());
    }
    void Reset() override {}
    // Logged before the result is returned, so a call set to fail is in the list as well.
    bool ProcessRequests() override
    {
        m_Calls.push_back("process");
        return m_ProcessResult;
    }
    bool PrepareDataFiles() override
    {
        m_Calls.push_back("prepare");
        return m_PrepareResult;
    }
    bool IsFormattingRequired() override
    {
        m_Calls.push_back("format?");
        return m_FormattingRequired;
    }
    std::vector<std::string> m_Calls;
    std::vector<unsigned int> m_SavedRefCounts;
    // The defaults describe a store with all its files present and working; a test changes a flag
    // before the ticks that read it.
    bool m_FormattingRequired = false;
    bool m_PrepareResult = true;
    bool m_ProcessResult = true;
};

/// The pop-ups shown and hidden, as "show:NAND_01" and "hide:NAND_01".
class PopupGame : public EngineTestGameSystem
{
public:
    /// The base made it the game object; none is left behind.
    ~PopupGame() override { m_pGameSystem = nullptr; }
    // Records the id and reports success, so the entity's progress depends on its timer and not on
    // a real pop-up.
    bool ShowTRCMessage(const char* pId) override
    {
        m_Popups.push_back(std::string("show:") + pId);
        return true;
    }
    bool HideTRCMessage(const char* pId) override
    {
        m_Popups.push_back(std::string("hide:") + pId);
        return true;
    }
    std::vector<std::string> m_Popups;
};

/// The banner is the save manager's business; here only its calls are counted.
class TestEntity : public DynamicContentEntity
{
public:
    int m_BannerWrites = 0;
    bool m_BannerResult = true;

protected:
    bool EnsureBanner() override
    {
        // Counted before the result is given, so a failed attempt counts too and a 0 means the
        // banner was never tried.
        ++m_BannerWrites;
        return m_BannerResult;
    }
};

typedef DynamicContentEntity E;

class DynamicContentEntityTest : public AssertCaptureTest
{
protected:
    // The store override is in place before the entity exists, so no tick can reach another store.
    // Red and Blue are handles made from bare ids: a save needs a handle to pass on, not a real
    // texture.
    void SetUp() override
    {
        StartEntityResourceSystem();
        DynamicContentEntity::Register();
        DynamicContentEntity::SetStoreOverride(&m_Store);
        m_pRed.reset(new ResourceHandleScope(ResourceID("Red")));
        m_pBlue.reset(new ResourceHandleScope(ResourceID("Blue")));
        m_pEntity.reset(new TestEntity);
        m_pEntity->Init();
    }
    void TearDown() override
    {
        // The entity goes first, while the store and the resource system are still there. The
        // handles are released next, and the resource system stops last because they belong to it.
        m_pEntity->Uninit();
        m_pEntity.reset();
        m_pRed.reset();
        m_pBlue.reset();
        DynamicContentEntity::SetStoreOverride(nullptr);
        AssertCaptureTest::TearDown();
        StopResourceSystem();
    }
    static Channel* EntityTypeChannel() { return ResourceSystem::Instance()->GetResourceType("Entity")->GetChannel(); }
    // Goes out on the "Entity" type's channel, not to the entity directly. The tests look at the
    // queue and state right after it with no flush, so they rely on the event being delivered
    // within the call.
    static void RequestSave(ResourceHandle* pHandle)
    {
        EntityTypeChannel()->SendEvent(ArgList("AssetSaveRequested", pHandle));
    }
    /// Ticks of `seconds` each until the state is `state` (at most `limit`); the ticks taken.
    int TickUntil(E::eState state, float seconds = 0.5f, int limit = 50)
    {
        // Gives 0 when the state is already reached. The limit keeps a state that never comes from
        // hanging the run; the check after the loop then fails instead.
        int ticks = 0;
        while (m_pEntity->GetCurrentState() != state && ticks < limit)
        {
            m_pEntity->Tick(seconds);
            ++ticks;
        }
        EXPECT_EQ(m_pEntity->GetCurrentState(), state);
        return ticks;
    }
    /// From start-up with every file present to eState_Ready, the first Ready tick included.
    void StartReady()
    {
        TickUntil(E::eState_Ready);
        // Reaching Ready is not enough: HasEverBeenReady is set by the first tick spent in it. A
        // tick of zero seconds does that without moving any timer, and the logs are then emptied
        // so a test sees its own calls alone.
        m_pEntity->Tick(0.0f);
        m_Store.m_Calls.clear();
        m_Game.m_Popups.clear();
    }

    PopupGame m_Game;
    RecordingStore m_Store;
    std::unique_ptr<TestEntity> m_pEntity;
    std::unique_ptr<ResourceHandleScope> m_pRed, m_pBlue;
};

} // namespace

TEST_F(DynamicContentEntityTest, WithEveryFilePresentNothingShowsButTheTwoSecondHideStillRuns)
{
    // One state per tick: the first leads to CheckMemory, the second to PrepareMemory, and the
    // third prepares the files, writes the banner and moves to HideTRCFormat.
    m_pEntity->Tick(0.5f);
    EXPECT_EQ(m_pEntity->GetCurrentState(), E::eState_CheckMemory);
    m_pEntity->Tick(0.5f);
    EXPECT_EQ(m_pEntity->GetCurrentState(), E::eState_PrepareMemory);
    m_pEntity->Tick(0.5f);
    EXPECT_EQ(m_pEntity->GetCurrentState(), E::eState_HideTRCFormat);
    EXPECT_EQ(m_Store.m_Calls, (std::vector<std::string>{"format?", "prepare"}));
    EXPECT_EQ(m_pEntity->m_BannerWrites, 1);
    EXPECT_TRUE(m_Game.m_Popups.empty());
    // 2.0 s exactly is not yet past the pop-up time.
    for (int i = 0; i < 4; ++i)
        m_pEntity->Tick(0.5f);
    EXPECT_EQ(m_pEntity->GetCurrentState(), E::eState_HideTRCFormat);
    EXPECT_TRUE(m_Game.m_Popups.empty());
    // The timer goes from 2.0 to 2.5, past the limit. The hide is sent although no pop-up was
    // shown, because both start-up paths end in the same state.
    m_pEntity->Tick(0.5f);
    EXPECT_EQ(m_pEntity->GetCurrentState(), E::eState_Ready);
    EXPECT_EQ(m_Game.m_Popups, std::vector<std::string>{"hide:NAND_01"});
    EXPECT_FALSE(m_pEntity->IsSaving()) << "ready";
    EXPECT_FALSE(m_pEntity->HasEverBeenReady()) << "set by the first Ready tick";
    m_pEntity->Tick(0.5f);
    EXPECT_TRUE(m_pEntity->HasEverBeenReady());
    EXPECT_EQ(m_pEntity->GetCurrentState(), E::eState_Ready);
}

TEST_F(DynamicContentEntityTest, FormattingWaitsForTheFrontEndThenShowsWritesAfterTwoSecondsAndHidesAfterTwoMore)
{
    m_Store.m_FormattingRequired = true;
    // The store is asked about formatting first, and a yes leads here instead of to PrepareMemory.
    TickUntil(E::eState_WaitForFrontend);
    // With no front end the entity waits for ever.
    for (int i = 0; i < 100; ++i)
        m_pEntity->Tick(1.0f);
    EXPECT_EQ(m_pEntity->GetCurrentState(), E::eState_WaitForFrontend);
    EXPECT_TRUE(m_Game.m_Popups.empty());

    // Sets the condition only; the state moves on at the next tick, and the pop-up is shown one
    // tick later.
    m_pEntity->FrontEndLoaded(true);
    m_pEntity->Tick(0.5f);
    EXPECT_EQ(m_pEntity->GetCurrentState(), E::eState_ShowTRCFormatMemory);
    m_pEntity->Tick(0.5f);
    EXPECT_EQ(m_Game.m_Popups, std::vector<std::string>{"show:NAND_01"});
    EXPECT_EQ(m_pEntity->GetCurrentState(), E::eState_WaitForTRCFormatPopup);
    // The wait ends on the tick the timer passes 2.0 s (five ticks of 0.5 s).
    EXPECT_EQ(TickUntil(E::eState_PrepareMemory), 5);
    // Starting again from 0 gives the hide state its own full wait, which is why it also takes
    // five ticks below.
    EXPECT_EQ(m_pEntity->GetPopupTimer(), 0.0f);
    // Nothing is prepared while the message waits; the store is first called on the tick spent in
    // PrepareMemory.
    EXPECT_EQ(m_Store.m_Calls, (std::vector<std::string>{"format?"}));
    m_pEntity->Tick(0.5f);
    EXPECT_EQ(m_Store.m_Calls, (std::vector<std::string>{"format?", "prepare"}));
    EXPECT_EQ(m_pEntity->GetCurrentState(), E::eState_HideTRCFormat);
    EXPECT_EQ(TickUntil(E::eState_Ready), 5);
    EXPECT_EQ(m_Game.m_Popups, (std::vector<std::string>{"show:NAND_01", "hide:NAND_01"}));
}

TEST_F(DynamicContentEntityTest, ASaveShowsThePopupHandsOneTexturePerFrameAndHasTheStoreWriteAfterTwoSeconds)
{
    StartReady();
    // The count before the request is the base for the checks below: one more while queued, the
    // same again once saved.
    const unsigned int redRefs = m_pRed->GetHandle()->GetRefCount();
    // In Ready the first request changes the state within the call, without a tick. The second
    // finds a save under way and just joins the queue.
    RequestSave(m_pRed->GetHandle());
    RequestSave(m_pBlue->GetHandle());
    EXPECT_EQ(m_pRed->GetHandle()->GetRefCount(), redRefs + 1) << "the queue holds a reference";
    EXPECT_EQ(m_pEntity->GetCurrentState(), E::eState_ShowTRCSaveData);
    EXPECT_TRUE(m_pEntity->IsSaving());
    m_pEntity->Tick(0.5f);
    EXPECT_EQ(m_Game.m_Popups, std::vector<std::string>{"show:NAND_01"});
    // The timer starts at 0 after the show, so 0.5 s ticks pass 2.0 on the fifth.
    EXPECT_EQ(TickUntil(E::eState_SaveData), 5);
    EXPECT_TRUE(m_Store.m_Calls.empty());

    // One texture a tick, in the order asked for. Blue is still queued after the first, so the
    // state stays SaveData; the tick that takes the last one moves on.
    m_pEntity->Tick(0.5f);
    EXPECT_EQ(m_Store.m_Calls, std::vector<std::string>{"save:Red"});
    EXPECT_EQ(m_pEntity->GetCurrentState(), E::eState_SaveData);
    m_pEntity->Tick(0.5f);
    EXPECT_EQ(m_Store.m_Calls, (std::vector<std::string>{"save:Red", "save:Blue"}));
    EXPECT_EQ(m_pEntity->GetCurrentState(), E::eState_HideTRCSave);
    EXPECT_EQ(m_pRed->GetHandle()->GetRefCount(), redRefs) << "the queue's reference went with the texture";
    // Together with the check above, this fixes the order: the store is called first and the
    // queue's reference dropped after.
    EXPECT_EQ(m_Store.m_SavedRefCounts[0], redRefs + 1) << "still held while the store took it";

    EXPECT_EQ(TickUntil(E::eState_Ready), 5);
    // Save only hands a texture over. "process" comes once, after the hide wait and before Ready.
    EXPECT_EQ(m_Store.m_Calls, (std::vector<std::string>{"save:Red", "save:Blue", "process"}));
    EXPECT_EQ(m_Game.m_Popups, (std::vector<std::string>{"show:NAND_01", "hide:NAND_01"}));
    EXPECT_FALSE(m_pEntity->IsSaving());
}

TEST_F(DynamicContentEntityTest, TexturesAskedForDuringTheStartUpWaitForReady)
{
    m_Store.m_FormattingRequired = true;
    // Given before the first tick, so the wait for the front end does not hold the start-up.
    m_pEntity->FrontEndLoaded(true);
    TickUntil(E::eState_WaitForTRCFormatPopup);
    // Unlike a request made in Ready, this one is queued and leaves the state alone, so the
    // start-up runs to its end.
    RequestSave(m_pRed->GetHandle());
    EXPECT_EQ(m_pEntity->GetCurrentState(), E::eState_WaitForTRCFormatPopup);
    EXPECT_FALSE(m_pEntity->IsSaving()) << "never ready yet";
    TickUntil(E::eState_Ready);
    // Entering Ready does not look at the queue; the first tick spent there does, and starts the
    // save.
    EXPECT_EQ(m_pEntity->GetQueuedCount(), 1);
    EXPECT_EQ(m_Store.m_Calls, (std::vector<std::string>{"format?", "prepare"}));
    m_pEntity->Tick(0.5f);
    EXPECT_EQ(m_pEntity->GetCurrentState(), E::eState_ShowTRCSaveData);
    TickUntil(E::eState_HideTRCSave);
    EXPECT_EQ(m_Store.m_Calls.back(), "save:Red");
}

TEST_F(DynamicContentEntityTest, ATextureAskedForWhileTheSaveHidesGoesBackToSavingWithoutAHide)
{
    StartReady();
    RequestSave(m_pRed->GetHandle());
    TickUntil(E::eState_HideTRCSave);
    // Puts the hide timer at 1.5, still short of 2.0, so the request arrives in the middle of the
    // wait.
    m_pEntity->Tick(1.5f);
    RequestSave(m_pBlue->GetHandle());
    EXPECT_EQ(m_pEntity->GetCurrentState(), E::eState_HideTRCSave);
    // The timer reaches 2.5 and the wait ends, but with Blue queued the entity returns to
    // SaveData. It neither hides the pop-up nor processes, so the message stays up from the first
    // show and "process" follows the last texture.
    m_pEntity->Tick(1.0f);
    EXPECT_EQ(m_pEntity->GetCurrentState(), E::eState_SaveData);
    m_pEntity->Tick(0.5f);
    EXPECT_EQ(m_Store.m_Calls, (std::vector<std::string>{"save:Red", "save:Blue"}));
    EXPECT_EQ(m_Game.m_Popups, std::vector<std::string>{"show:NAND_01"});
    TickUntil(E::eState_Ready);
    EXPECT_EQ(m_Game.m_Popups, (std::vector<std::string>{"show:NAND_01", "hide:NAND_01"}));
    EXPECT_EQ(m_Store.m_Calls.back(), "process");
}

TEST_F(DynamicContentEntityTest, ANullHandleAssertsAndIsNotQueued)
{
    StartReady();
    // The handle is rejected before it is queued, so the state stays Ready and no save begins.
    RequestSave(nullptr);
    ExpectAssert("ERROR: Attempting to asve a null resource handle!");
    EXPECT_EQ(m_pEntity->GetQueuedCount(), 0);
    EXPECT_EQ(m_pEntity->GetCurrentState(), E::eState_Ready);
}

TEST_F(DynamicContentEntityTest, ProcessSaveRequestsAsksTheStoreAtOnceAndAssertsWhenItFails)
{
    StartReady();
    // This event bypasses the state table: the store is called within the send, with no tick and
    // no pop-up wait.
    EntityTypeChannel()->SendEvent(ArgList("ProcessSaveRequests"));
    EXPECT_EQ(m_Store.m_Calls, std::vector<std::string>{"process"});
    m_Store.m_ProcessResult = false;
    EntityTypeChannel()->SendEvent(ArgList("ProcessSaveRequests"));
    ExpectAssert("ERROR: Dynamic content could not process save request!");
}

TEST_F(DynamicContentEntityTest, AFailedPreparationOrBannerEndsInvalidAndIsNeverSaving)
{
    // The banner is set to fail in both passes. In the first the preparation fails before it, so
    // the banner is not tried and its count stays 0; in the second the preparation succeeds and
    // the banner is tried once.
    for (bool prepare : {false, true})
    {
        SCOPED_TRACE(prepare ? "banner fails" : "preparation fails");
        // Each pass needs an entity at its start-up state. The old one is uninitialised before its
        // successor is created, so two never answer the same requests.
        m_pEntity->Uninit();
        m_pEntity.reset(new TestEntity);
        m_pEntity->Init();
        m_Store.m_PrepareResult = prepare;
        m_pEntity->m_BannerResult = false;
        TickUntil(E::eState_ShowTRCFormatFailed);
        // The failed preparation raises this assert; the banner's failure is shown by the state
        // and the write count.
        if (!prepare)
            ExpectAssert("ERROR: Dynamic content failed to save files to the NAND!");
        EXPECT_EQ(m_pEntity->m_BannerWrites, prepare ? 1 : 0);
        m_pEntity->Tick(0.5f);
        EXPECT_EQ(m_pEntity->GetCurrentState(), E::eState_INVALID);
        EXPECT_FALSE(m_pEntity->IsSaving());
        // INVALID has no way out: a tick in it asserts and stays there, so a tick below needs its
        // own ExpectAssert.
        m_pEntity->Tick(0.5f);
        ExpectAssert("ERROR: Dynamic content entity state machine has reached an invalid state!");
        EXPECT_EQ(m_pEntity->GetCurrentState(), E::eState_INVALID);
        EXPECT_TRUE(m_Game.m_Popups.empty());
        // A texture asked for now stays queued: the entity no longer drives the store.
        RequestSave(m_pRed->GetHandle());
        m_pEntity->Tick(0.5f);
        ExpectAssert("invalid state");
        // A texture is queued, but IsSaving is still false, so nothing waits for a save that will
        // not come.
        EXPECT_FALSE(m_pEntity->IsSaving());
    }
}

TEST_F(DynamicContentEntityTest, TheResourceSystemTicksItPausedOrNot)
{
    ResourceSystem* pResources = ResourceSystem::Instance();
    // From here the ticks come through the resource system and not from the test, which is what
    // the pause has to be tried on.
    pResources->AddResource(m_pEntity.get());
    pResources->Tick(0.5f);
    EXPECT_EQ(m_pEntity->GetCurrentState(), E::eState_CheckMemory);
    pResources->Pause(true);
    // Ticked while paused, the entity still moves from CheckMemory to PrepareMemory.
    pResources->Tick(0.5f);
    pResources->Pause(false);
    EXPECT_EQ(m_pEntity->GetCurrentState(), E::eState_PrepareMemory);
    // The fixture owns the entity and deletes it in TearDown, so the resource system must let go
    // of it first.
    pResources->RemoveResource(m_pEntity.get());
}
