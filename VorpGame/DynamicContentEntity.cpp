/*
 * Runs the player-content store as a state machine that handles one state per tick. Start-up
 * passes from the memory check, through a wait for the front end and a pop-up if formatting is
 * needed, to preparing the files and then to the ready state. A save request only joins the queue;
 * later ticks show the pop-up, hand the textures to the store, have it write them, and return to
 * ready. Both the show and hide waits share one timer, which each leaves at zero when it finishes.
 * A failure ends in a state that no tick leaves.
 */
#include "VorpGame/DynamicContentEntity.h"

#include "Tools/Engine/Core/GameSystem.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectState.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "VorpGame/DynamicContent.h"
#include "VorpGame/DynamicContentSeams.h"
#include "VorpGame/VorpSaveBanner.h"

// Levels never place it: no serializer.
VQ_DEFINE_RESOURCE_TYPE(DynamicContentEntity, "DynamicContentEntity", "Entity", nullptr)

namespace
{
const char kPopup[] = "NAND_01";
const char kBannerFile[] = "banner.bin";
// Read only when an entity acquires its store; an entity that has passed eState_Init keeps the
// pointer it cached then.
IDynamicContent* s_pStoreOverride = nullptr;

ArgSig AssetSaveRequestedSig()
{
    ArgSig sig("AssetSaveRequested");
    sig.AddResourceHandle();
    return sig;
}

ArgSig ProcessSaveRequestsSig()
{
    return ArgSig("ProcessSaveRequests");
}
} // namespace

DynamicContentEntity::DynamicContentEntity()
    : m_CurrentState(eState_Init), m_PopupTimer(0.0f), m_IsFrontEndLoaded(false), m_HasEverBeenReady(false),
      m_pStore(nullptr), m_pEntityChannel(nullptr)
{
}

DynamicContentEntity::~DynamicContentEntity() {}

void DynamicContentEntity::Init()
{
    Entity::Init("DynamicContentEntity", true);
    m_CurrentState = eState_Init;
    m_SaveQueue.Init(5, -1, 0x7FFFFFFF);
    m_PopupTimer = 0.0f;
    m_IsFrontEndLoaded = false;
    m_HasEverBeenReady = false;
    // Enabled and running as well: the resource system ticks only those, and nothing else starts it.
    ObjectState state = ObjectState::Activate();
    state.SetCanTick(true);
    state.SetCanPauseTick(true);
    SetState(state);
    Listen(true);
}

void DynamicContentEntity::Uninit()
{
    // Listeners go first, so no event can add to the queue once it is torn down.
    Listen(false);
    m_SaveQueue.Uninit();
    Entity::Uninit();
}

// Adding and removing build the same two maps, so a removal matches what was added. The channel
// pointer doubles as the "listening" flag: a repeated call does nothing, and when no channel was
// found a later Listen(true) tries again.
void DynamicContentEntity::Listen(bool on)
{
    const EventMap<DynamicContentEntity> save(AssetSaveRequestedSig(), this,
                                              &DynamicContentEntity::OnAssetSaveRequested);
    const EventMap<DynamicContentEntity> process(ProcessSaveRequestsSig(), this,
                                                 &DynamicContentEntity::OnProcessSaveRequests);
    if (on && !m_pEntityChannel)
    {
        m_pEntityChannel = ResourceSystem::Instance()->GetResourceTypeChannel(*Entity::StaticType());
        if (m_pEntityChannel)
        {
            m_pEntityChannel->AddEventListener(save);
            m_pEntityChannel->AddEventListener(process);
        }
    }
    else if (!on && m_pEntityChannel)
    {
        m_pEntityChannel->RemoveEventListener(save);
        m_pEntityChannel->RemoveEventListener(process);
        m_pEntityChannel = nullptr;
    }
}

bool DynamicContentEntity::IsSaving() const
{
    return m_HasEverBeenReady && m_CurrentState != eState_Ready && m_CurrentState != eState_INVALID;
}

void DynamicContentEntity::OnAssetSaveRequested(const ArgList& list)
{
    ResourceHandle* pHandle = list.GetResourceHandle(0);
    VQASSERT(pHandle, "ERROR: Attempting to asve a null resource handle!");
    if (!pHandle)
        return;
    m_SaveQueue.Add(pHandle);
    // Leaving Ready here rather than on the next tick lets IsSaving report the work at once. In
    // the other working states the texture just waits: Ready and eState_HideTRCSave both look at
    // the queue again.
    if (m_CurrentState == eState_Ready)
        m_CurrentState = eState_ShowTRCSaveData;
}

void DynamicContentEntity::OnProcessSaveRequests(const ArgList&)
{
    // The event can arrive before the first tick has set m_pStore; the store is then fetched for
    // this call only.
    IDynamicContent* pStore = m_pStore ? m_pStore : AcquireStore();
    const bool processed = pStore && pStore->ProcessRequests();
    VQASSERT(processed, "ERROR: Dynamic content could not process save request!");
}

void DynamicContentEntity::SetStoreOverride(IDynamicContent* pStore)
{
    s_pStoreOverride = pStore;
}

IDynamicContent* DynamicContentEntity::AcquireStore()
{
    return s_pStoreOverride ? s_pStoreOverride : DynamicContent::Instance();
}

// The file is checked by name and size first, so a banner that already matches is not written
// again.
bool DynamicContentEntity::EnsureBanner()
{
    if (DynamicContentSeams::VerifyFile(kBannerFile, VorpSaveBanner::BannerSize))
        return true;
    VorpSaveBanner banner;
    const bool written = DynamicContentSeams::SaveFile(kBannerFile, &banner) != 0;
    VQASSERT(written, "ERROR: Failed to create the save banner in the NAND!");
    return written;
}

// The banner is tried only after the data files are ready; a null store counts as a failure.
bool DynamicContentEntity::PrepareMemory()
{
    const bool prepared = m_pStore && m_pStore->PrepareDataFiles();
    VQASSERT(prepared, "ERROR: Dynamic content failed to save files to the NAND!");
    return prepared && EnsureBanner();
}

// Returns null for an empty queue. Otherwise the caller owns one reference, taken before the shift
// overwrites slot 0, and must release it. With A, B, C queued, the shift gives B, C, C and
// removing the last slot leaves B, C.
ResourceHandle* DynamicContentEntity::PopFront()
{
    const int size = m_SaveQueue.GetSize();
    if (size == 0)
        return nullptr;
    ResourceHandle* pFirst = m_SaveQueue.Get(0);
    pFirst->AddRef();
    // The list's removal moves its last entry forward; shifting keeps the textures in request order.
    for (int i = 0; i + 1 < size; ++i)
        m_SaveQueue.Replace(i, m_SaveQueue.Get(i + 1));
    m_SaveQueue.Remove(size - 1);
    return pFirst;
}

// Moves one texture per call; false means the queue was already empty. The store takes its own
// reference in Save, so the one from PopFront can be dropped here.
bool DynamicContentEntity::SaveData()
{
    ResourceHandle* pHandle = PopFront();
    if (!pHandle)
        return false;
    if (m_pStore)
        m_pStore->Save(pHandle);
    pHandle->Release();
    return true;
}

void DynamicContentEntity::ShowPopup()
{
    switch (m_CurrentState)
    {
    case eState_ShowTRCFormatMemory:
    case eState_ShowTRCSaveData:
        if (GameSystem* pGame = GameSystem::Instance())
            pGame->ShowTRCMessage(kPopup);
        break;
    // The failure states show no message; they are listed so that they don't reach the assertion
    // below.
    case eState_ShowTRCFormatFailed:
    case eState_ShowTRCSaveFailed:
        break;
    default:
        VQASSERT(false, "ERROR: Attempting to show a popup during invalid state %d in DynamicContentEntity!",
                 m_CurrentState);
        break;
    }
}

// The comparison is strict: with ticks of 0.5 s the fourth brings the timer to exactly 2.0 and
// still waits, and the fifth returns true and clears it for the next wait.
bool DynamicContentEntity::WaitForPopupAnimation(float deltaSeconds)
{
    m_PopupTimer += deltaSeconds;
    if (m_PopupTimer <= PopupSeconds)
        return false;
    m_PopupTimer = 0.0f;
    return true;
}

bool DynamicContentEntity::HidePopup(float deltaSeconds)
{
    m_PopupTimer += deltaSeconds;
    if (m_PopupTimer <= PopupSeconds)
        return false;
    GameSystem* pGame = GameSystem::Instance();
    if (m_CurrentState == eState_HideTRCFormat)
    {
        if (pGame)
            pGame->HideTRCMessage(kPopup);
    }
    else if (m_CurrentState == eState_HideTRCSave)
    {
        // The store writes while the message is still up, and the message is hidden only
        // afterwards. Waiting for an empty queue puts the whole batch into one ProcessRequests,
        // which reads each data file it needs once however many textures lie in it.
        if (m_SaveQueue.GetSize() == 0 && m_pStore)
            m_pStore->ProcessRequests();
        if (pGame)
            pGame->HideTRCMessage(kPopup);
    }
    else
        VQASSERT(false, "ERROR: Attempting to hide a popup during invalid state %d in DynamicContentEntity!",
                 m_CurrentState);
    m_PopupTimer = 0.0f;
    return true;
}

void DynamicContentEntity::Tick(float deltaSeconds)
{
    Entity::Tick(deltaSeconds);
    Step(deltaSeconds);
}

void DynamicContentEntity::PauseTick(float deltaSeconds)
{
    Tick(deltaSeconds);
}

// Only the state found on entry runs; a state set here acts on the next tick.
void DynamicContentEntity::Step(float deltaSeconds)
{
    switch (m_CurrentState)
    {
    case eState_Init:
        m_pStore = AcquireStore();
        m_CurrentState = m_pStore ? eState_CheckMemory : eState_ShowTRCFormatFailed;
        break;
    case eState_Ready:
        m_HasEverBeenReady = true;
        if (m_SaveQueue.GetSize() > 0)
            m_CurrentState = eState_ShowTRCSaveData;
        break;
    case eState_CheckMemory:
        // With files of the right size no message is needed, so the front end is not waited for.
        // eState_PrepareMemory still has to run, because the store stays invalid until
        // PrepareDataFiles.
        m_CurrentState = m_pStore->IsFormattingRequired() ? eState_WaitForFrontend : eState_PrepareMemory;
        break;
    case eState_PrepareMemory:
        m_CurrentState = PrepareMemory() ? eState_HideTRCFormat : eState_ShowTRCFormatFailed;
        break;
    // Stays here until the queue is empty, so three textures take three ticks.
    case eState_SaveData:
        if (!SaveData())
            m_CurrentState = eState_ShowTRCSaveFailed;
        else if (m_SaveQueue.GetSize() == 0)
            m_CurrentState = eState_HideTRCSave;
        break;
    case eState_WaitForFrontend:
        if (m_IsFrontEndLoaded)
            m_CurrentState = eState_ShowTRCFormatMemory;
        break;
    case eState_WaitForTRCFormatPopup:
        if (WaitForPopupAnimation(deltaSeconds))
            m_CurrentState = eState_PrepareMemory;
        break;
    case eState_WaitForTRCSavePopup:
        if (WaitForPopupAnimation(deltaSeconds))
            m_CurrentState = eState_SaveData;
        break;
    case eState_ShowTRCFormatMemory:
        ShowPopup();
        m_CurrentState = eState_WaitForTRCFormatPopup;
        break;
    case eState_ShowTRCFormatFailed:
    case eState_ShowTRCSaveFailed:
        ShowPopup();
        m_CurrentState = eState_INVALID;
        break;
    case eState_ShowTRCSaveData:
        ShowPopup();
        m_CurrentState = eState_WaitForTRCSavePopup;
        break;
    // Also reached when nothing was formatted, so Ready still comes only after the timer has
    // passed PopupSeconds.
    case eState_HideTRCFormat:
        if (HidePopup(deltaSeconds))
            m_CurrentState = eState_Ready;
        break;
    case eState_HideTRCSave:
        // A texture that arrives during the hide wait goes back to saving under the message
        // already shown. The timer keeps its value: if 1.5 s had passed, the hide wait resumes
        // from there.
        if (m_SaveQueue.GetSize() > 0)
            m_CurrentState = eState_SaveData;
        else if (HidePopup(deltaSeconds))
            m_CurrentState = eState_Ready;
        break;
    // No case leads out of here; only Init sets the state back. Requests are still queued but not
    // handed to the store.
    case eState_INVALID:
        VQASSERT(false, "ERROR: Dynamic content entity state machine has reached an invalid state!");
        break;
    default:
        VQASSERT(false, "ERROR: Unknown state %d in dynamic content entity state machine!", m_CurrentState);
        break;
    }
}
