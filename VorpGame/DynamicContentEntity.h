#pragma once
// The player-content entity: drives the player-content store over many frames. At start-up it makes
// sure the data files and the save banner exist (formatting them once, behind "NAND_01", after the
// front end shows); afterwards it queues painted textures asked to be saved, shows "NAND_01" while
// the store takes them one per frame, and has the store write them. The game system owns one as a
// member; it ticks paused or not. Main thread only.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ResourceHandle.h"

class IDynamicContent;

class DynamicContentEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    enum eState
    {
        eState_Init,
        eState_Ready,
        eState_CheckMemory,
        eState_PrepareMemory,
        eState_SaveData,
        eState_WaitForFrontend,
        eState_WaitForTRCFormatPopup,
        eState_WaitForTRCSavePopup,
        eState_ShowTRCFormatMemory,
        eState_ShowTRCFormatFailed,
        eState_ShowTRCSaveData,
        eState_ShowTRCSaveFailed,
        eState_HideTRCFormat,
        eState_HideTRCSave,
        eState_INVALID,
    };
    /// Seconds a pop-up stays before the work behind it starts or before it is hidden; a wait ends
    /// once the timer exceeds it.
    static constexpr float PopupSeconds = 2.0f;

    DynamicContentEntity();
    ~DynamicContentEntity() override;
    /// The name "DynamicContentEntity", state eState_Init, an empty queue; ticks and pause-ticks,
    /// enabled; listens to "AssetSaveRequested"(handle) and "ProcessSaveRequests"() on the channel
    /// of the type "Entity".
    virtual void Init();
    using Entity::Init;
    /// Removes the two listeners and releases the queue's references.
    void Uninit() override;
    /// One step of the state table.
    void Tick(float deltaSeconds) override;
    /// As Tick: saving goes on while the game is paused.
    void PauseTick(float deltaSeconds) override;

    void FrontEndLoaded(bool loaded) { m_IsFrontEndLoaded = loaded; }
    /// True once the entity was ready and while it is busy again. Never in eState_INVALID: the entity
    /// does no more work there, and a return to the front end must not wait for ever.
    bool IsSaving() const;

    void OnAssetSaveRequested(const ArgList& list);
    void OnProcessSaveRequests(const ArgList& list);

    /// In place of the game's store for every entity from their next eState_Init (null: the game's).
    /// Tests only; not owned.
    static void SetStoreOverride(IDynamicContent* pStore);

    eState GetCurrentState() const { return m_CurrentState; }
    int GetQueuedCount() const { return m_SaveQueue.GetSize(); }
    float GetPopupTimer() const { return m_PopupTimer; }
    bool HasEverBeenReady() const { return m_HasEverBeenReady; }

protected:
    /// The store the entity drives: the override, else the game's (DynamicContent::Instance()).
    virtual IDynamicContent* AcquireStore();
    /// Writes "banner.bin" when it is missing or not of the banner's size; false when that failed.
    virtual bool EnsureBanner();

private:
    void Listen(bool on);
    void Step(float deltaSeconds);
    bool PrepareMemory();
    bool SaveData();
    void ShowPopup();
    bool WaitForPopupAnimation(float deltaSeconds);
    bool HidePopup(float deltaSeconds);
    /// Hands the store the oldest queued texture.
    ResourceHandle* PopFront();

    eState m_CurrentState;
    ResourceHandleList m_SaveQueue;
    float m_PopupTimer;
    bool m_IsFrontEndLoaded;
    bool m_HasEverBeenReady;
    IDynamicContent* m_pStore;
    Channel* m_pEntityChannel;
};
