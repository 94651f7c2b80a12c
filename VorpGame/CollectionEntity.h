#pragma once
// A level's goal of gathering a set of things: a named list of member entities (collectibles, other
// collections) whose completion is kept as bits in registry values, so that it outlives the level
// and, under "SaveData", the run. A member reports itself with "SetCollectionFlags" (heard on the
// `Entity` type channel from every entity); the collection then sends "Updated" and, once enough are
// done, "Completed" and its own "SetCollectionFlags", so collections nest. "RequestStatus" answers
// with "Status". Main thread only.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Foundation/ContainerList.h"

class RegistryHandle;

class CollectionEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<CollectionEntity> s_Serializer;

    static constexpr int kDescriptionSize = 64;
    static constexpr int kTypeNameSize = 32;
    /// Members per registry value "Data%d".
    static constexpr int kBitsPerKey = 32;

    CollectionEntity();
    ~CollectionEntity() override;
    /// In the heap "Engine": the level data, the key (`GetKeyName`) and one unsigned value "Data%d"
    /// per 32 members, made 0 when absent and kept as it is when present (stored progress carries
    /// over); with `CreateCollectionNames` under `GameData`, also `_Name`. Each value found or made
    /// is logged. A missing goal or collection type asserts; the collection still loads.
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    /// Frees the key handles' array.
    void Uninit() override;
    /// A required total of 0 or less, or above the member count, becomes the member count; then
    /// the entity's binding, the listener and "RequestStatus".
    void Bind() override;
    void Unbind() override;

    /// Appends the ids of the done members to `pCompleted`, or, for a complete collection that
    /// reactivates, to `pReactivated` (taking them out of `pCompleted`); recounts first. Both
    /// lists are the caller's and may hold ids of other collections.
    virtual void GetCompletedEntities(ContainerList<ResourceID>* pCompleted, ContainerList<ResourceID>* pReactivated);
    /// A member's report: its bit is set once; while incomplete, the count is taken again and
    /// "Updated" (and on reaching the goal "Completed" and "SetCollectionFlags") sent.
    virtual void OnSetCollectionFlags(const ArgList& list);

    bool GetCompleted() const { return m_CurrentCount >= m_GoalRequiredTotal; }
    int GetPoints() const { return m_GoalPoints; }
    int GetTotal() const { return m_GoalRequiredTotal; }
    /// Members done as last counted (not recounted here).
    int GetCurrent() const { return m_CurrentCount; }
    const char* GetDescription() const { return m_Description; }
    int GetNumKeys() const { return m_NumKeys; }
    int GetNumMembers() const { return m_ResourceIDList.GetSize(); }
    /// The registry key of the bits: "<root>\Shared\Collections\<id>" or "<root>\<prefix>\Collections\<id>".
    const char* GetKeyName() const { return m_KeyName; }
    bool IsStored() const { return m_Stored; }
    bool IsShared() const { return m_Shared; }
    bool GetReactivateIfComplete() const { return m_ReactivateIfComplete; }
    bool GetExposeToFlash() const { return m_ExposeToFlash; }
    const char* GetCollectionType() const { return m_CollectionType; }
    /// The bits of "Data<word>"; 0 for a word outside the collection.
    unsigned int GetValue(int word) const;
    /// Writes "Data<word>"; nothing for a word outside the collection.
    void SetValue(int word, unsigned int bits);
    /// Counts the members' set bits; at most the required total.
    void UpdateCount();

private:
    void OnRequestStatus(const ArgList& list);
    void Listen(bool on);
    /// The line "Found Key: ..." or "Created Key: ..." of a value under the key.
    void LogKey(bool found, const char* pValueName, const RegistryHandle* pHandle) const;
    bool IsMemberDone(int index) const;

    ContainerList<ResourceID> m_ResourceIDList;
    char m_Description[kDescriptionSize];
    int m_GoalPoints;
    int m_CurrentCount;
    int m_GoalRequiredTotal;
    int m_NumKeys;
    RegistryHandle** m_pKeys;
    bool m_ReactivateIfComplete;
    char m_CollectionType[kTypeNameSize];
    bool m_Stored;
    bool m_Shared;
    bool m_ExposeToFlash;
    char m_KeyName[128];
    bool m_Listening;
};
