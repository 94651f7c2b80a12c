/*
 * Keeps, as bits in registry values, which members of a list are done, and reports when enough of
 * them are. Init reads the level data and finds or makes one value per 32 members; Bind settles
 * the goal and starts listening. A member's report sets its bit, recounts and sends events, ending
 * on completion with a report of the same kind for a parent collection. The bits are the lasting
 * record, while m_CurrentCount is a capped count of them as of the last UpdateCount.
 */
#include "VorpGame/CollectionEntity.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/GameSystem.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Core/ResourceType.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

Resource::DefaultSerializer<CollectionEntity> CollectionEntity::s_Serializer("QN.Data.Level.CollectionEntityData");

VQ_DEFINE_RESOURCE_TYPE(CollectionEntity, "CollectionEntity", "Entity", &CollectionEntity::s_Serializer)

RegistryBool g_GameDataCreateCollectionNames("GameData", "CreateCollectionNames", false);

namespace
{
ArgSig MemberSig(const char* pName)
{
    ArgSig sig(pName);
    sig.AddResourceHandle();
    return sig;
}

// Each pass clears the lowest set bit, so the loop runs once per set bit: binary 1011 becomes
// 1010, then 1000, then 0, giving 3.
int CountBits(unsigned int bits)
{
    int count = 0;
    for (; bits; bits &= bits - 1)
        ++count;
    return count;
}
} // namespace

CollectionEntity::CollectionEntity()
    : m_Description{}, m_GoalPoints(0), m_CurrentCount(0), m_GoalRequiredTotal(0), m_NumKeys(0), m_pKeys(nullptr),
      m_ReactivateIfComplete(false), m_CollectionType{}, m_Stored(false), m_Shared(false),
      m_ExposeToFlash(false), m_KeyName{}, m_Listening(false)
{
}

CollectionEntity::~CollectionEntity()
{
    delete[] m_pKeys;
}

void CollectionEntity::LogKey(bool found, const char* pValueName, const RegistryHandle* pHandle) const
{
    StatusPrintf(SU_Engine, SI_Warning, "%s Key: \"\\%s\\%s\" - type: %s\n", found ? "Found" : "Created", m_KeyName,
                 pValueName, pHandle->GetDataTypeName());
}

void CollectionEntity::Init(ObjectSerializer* pSerializer)
{
    AllocationScope heap("Engine", "CollectionEntity::Init");
    {
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    m_ResourceIDList.Init(32, 32);
    pSerializer->ReadResourceIDArray("Nodes", &m_ResourceIDList);
    pSerializer->ReadString("Description", m_Description, sizeof(m_Description));
    pSerializer->ReadInt("GoalPoints", &m_GoalPoints);
    // Compared without regard to case. For a goal other than Partial the total is not read and, on
    // a first load, stays at the constructor's 0, which Bind turns into the full member count.
    const char* pGoalType = pSerializer->GetEnumPointer("GoalRequired");
    VQASSERT(pGoalType, "An entity has no Goal Type, the level must be reexported");
    if (pGoalType && strcasecmp(pGoalType, "Partial") == 0)
        pSerializer->ReadInt("GoalRequiredTotal", &m_GoalRequiredTotal);
    pSerializer->ReadBool("ReactivateIfComplete", &m_ReactivateIfComplete);
    const char* pCollectionType = pSerializer->GetEnumPointer("CollectionType");
    VQASSERT(pCollectionType, "An entity has no Collection Type, the level must be reexported");
    if (pCollectionType)
        std::snprintf(m_CollectionType, sizeof(m_CollectionType), "%s", pCollectionType);
    pSerializer->ReadBool("Shared", &m_Shared);
    pSerializer->ReadBool("Stored", &m_Stored);
    pSerializer->ReadBool("ExposeToFlash", &m_ExposeToFlash);
    m_CurrentCount = 0;

    const int members = m_ResourceIDList.GetSize();
    // Rounds up to whole words: 32 members need (32 + 31) / 32 = 1 value, 33 need 2, and an empty
    // list needs 0 and gets no array.
    m_NumKeys = (members + kBitsPerKey - 1) / kBitsPerKey;
    delete[] m_pKeys;
    m_pKeys = nullptr;
    if (m_NumKeys > 0)
    {
        VQSetMemoryInfo(__FILE__, __LINE__);
        m_pKeys = new RegistryHandle*[m_NumKeys];
    }
    const char* pRoot = m_Stored ? "SaveData" : "GameData";
    // The id is a copy: its text lives as long as it does.
    const ResourceID id = GetResourceID();
    const char* pId = id.ToString();
    // Shared leaves the level prefix out of the key, so the same collection id met in different
    // levels finds the same bits.
    if (m_Shared)
    {
        std::snprintf(m_KeyName, sizeof(m_KeyName), "%s\\Shared\\Collections\\%s", pRoot, pId);
    }
    else
    {
        // Without a game object (a test, a tool) the level part of the key is empty.
        GameSystem* pGame = GameSystem::Instance();
        const char* pPrefix = pGame ? pGame->GetLevelPrefix() : nullptr;
        std::snprintf(m_KeyName, sizeof(m_KeyName), "%s\\%s\\Collections\\%s", pRoot, pPrefix ? pPrefix : "", pId);
    }
    Registry* pRegistry = Registry::Instance();
    if (g_GameDataCreateCollectionNames)
    {
        RegistryHandle* pName = pRegistry->GetHandle(m_KeyName, "_Name", false);
        const bool found = pName != nullptr;
        if (!found)
            pName = pRegistry->AllocHandle(m_KeyName, "_Name");
        pName->SetValue(GetName());
        LogKey(found, "_Name", pName);
    }
    for (int d = 0; d < m_NumKeys; ++d)
    {
        char valueName[16];
        std::snprintf(valueName, sizeof(valueName), "Data%d", d);
        // Looked up before being made, because writing 0 to a value that is already there would
        // wipe the progress it carries.
        RegistryHandle* pBits = pRegistry->GetHandle(m_KeyName, valueName, false);
        const bool found = pBits != nullptr;
        if (!found)
        {
            pBits = pRegistry->AllocHandle(m_KeyName, valueName);
            pBits->SetValue(0u);
        }
        LogKey(found, valueName, pBits);
        m_pKeys[d] = pBits;
    }
}

void CollectionEntity::Uninit()
{
    // The array goes, not the registry's handles in it. With the count at 0, GetValue and SetValue
    // refuse any word, so the freed array is not reached afterwards.
    delete[] m_pKeys;
    m_pKeys = nullptr;
    m_NumKeys = 0;
    m_ResourceIDList.UnInit();
    Entity::Uninit();
}

void CollectionEntity::Listen(bool on)
{
    if (on == m_Listening)
        return;
    m_Listening = on;
    Channel* pEntities = ResourceSystem::Instance()->GetResourceType("Entity")->GetChannel();
    // Removal is given the same signature, object and handler as adding. Reports are heard on the
    // Entity type's channel, status requests on this collection's own.
    const EventMap<CollectionEntity> flags(MemberSig("SetCollectionFlags"), this,
                                           &CollectionEntity::OnSetCollectionFlags);
    const MethodMap<CollectionEntity> status(MemberSig("RequestStatus"), this, &CollectionEntity::OnRequestStatus);
    Channel* pOwn = GetChannel();
    if (on)
    {
        pEntities->AddEventListener(flags);
        pOwn->AddMethod(status);
    }
    else
    {
        pEntities->RemoveEventListener(flags);
        pOwn->RemoveMethod(status);
    }
}

void CollectionEntity::Bind()
{
    const int members = m_ResourceIDList.GetSize();
    // Settled before listening starts, as a report is compared with the total. With 5 members a
    // total of 3 stays 3, while 0 or 9 becomes 5; with no members it is 0 and GetCompleted is true
    // at once.
    if (m_GoalRequiredTotal <= 0 || m_GoalRequiredTotal > members)
        m_GoalRequiredTotal = members;
    Entity::Bind();
    Listen(true);
}

void CollectionEntity::Unbind()
{
    Listen(false);
    Entity::Unbind();
}

unsigned int CollectionEntity::GetValue(int word) const
{
    if (word < 0 || word >= m_NumKeys)
        return 0;
    unsigned int bits = 0;
    m_pKeys[word]->GetValue(&bits);
    return bits;
}

void CollectionEntity::SetValue(int word, unsigned int bits)
{
    if (word < 0 || word >= m_NumKeys)
        return;
    m_pKeys[word]->SetValue(bits);
}

bool CollectionEntity::IsMemberDone(int index) const
{
    // Member 37 is bit 5 of word 1. The index must not be negative, since the shift would be too;
    // the callers check it or count up from 0.
    return (GetValue(index / kBitsPerKey) >> (index % kBitsPerKey)) & 1u;
}

void CollectionEntity::UpdateCount()
{
    const int members = m_ResourceIDList.GetSize();
    int count = 0;
    for (int d = 0; d < m_NumKeys; ++d)
    {
        unsigned int bits = GetValue(d);
        // Bits past the last member are not members.
        const int inWord = members - d * kBitsPerKey;
        // A full word skips the mask, since shifting a 32-bit value by 32 is undefined. With 40
        // members, word 1 holds 8 of them and the mask is 0xFF.
        if (inWord < kBitsPerKey)
            bits &= (1u << inWord) - 1u;
        count += CountBits(bits);
    }
    // The cap lets OnSetCollectionFlags test for completion with equality, even when 4 of 5
    // members are done and 3 are required.
    m_CurrentCount = count < m_GoalRequiredTotal ? count : m_GoalRequiredTotal;
}

void CollectionEntity::OnSetCollectionFlags(const ArgList& list)
{
    ResourceHandle* pMember = list.GetResourceHandle(0);
    if (!pMember)
        return;
    // Reports about other entities arrive here too; they give a negative index and are dropped. So
    // is a member already done, which keeps a repeated report from sending events again.
    const int index = m_ResourceIDList.GetIndex(0, pMember->GetResourceID());
    if (index < 0 || IsMemberDone(index))
        return;
    const int word = index / kBitsPerKey;
    SetValue(word, GetValue(word) | (1u << (index % kBitsPerKey)));
    // The bit is already written here, so a member finished after a partial goal was met is still
    // recorded, but sends no more events.
    if (m_CurrentCount >= m_GoalRequiredTotal)
        return;
    UpdateCount();
    ResourceHandle* pSelf = GetHandle();
    Channel* pChannel = GetChannel();
    const char* pDescription = m_Description;
    pChannel->SendEvent(ArgList("Updated", pSelf, pDescription, m_CurrentCount, m_GoalRequiredTotal, m_GoalPoints));
    if (m_CurrentCount == m_GoalRequiredTotal)
    {
        pChannel->SendEvent(ArgList("Completed", pSelf, pDescription, m_GoalPoints));
        // A parent collection listing this one hears it like any member's report.
        pChannel->SendEvent(ArgList("SetCollectionFlags", pSelf));
    }
    pSelf->Release();
}

void CollectionEntity::OnRequestStatus(const ArgList& list)
{
    ResourceHandle* pHandle = list.GetResourceHandle(0);
    if (!pHandle || !pHandle->m_pResource)
        return;
    // The answer describes the collection named by the argument and goes out on that handle's
    // channel. Its count is the last one taken, without a recount.
    CollectionEntity* pCollection = GetResourceAs<CollectionEntity>(pHandle, __FILE__, __LINE__);
    if (!pCollection)
        return;
    const char* pDescription = pCollection->m_Description;
    pHandle->GetChannel()->SendEvent(ArgList("Status", pHandle, pDescription, pCollection->m_CurrentCount,
                                             pCollection->m_GoalRequiredTotal, pCollection->m_GoalPoints,
                                             pCollection->GetCompleted()));
}

void CollectionEntity::GetCompletedEntities(ContainerList<ResourceID>* pCompleted,
                                            ContainerList<ResourceID>* pReactivated)
{
    UpdateCount();
    const bool reactivating = m_ReactivateIfComplete && m_CurrentCount >= m_GoalRequiredTotal;
    const int members = m_ResourceIDList.GetSize();
    for (int i = 0; i < members; ++i)
    {
        if (!IsMemberDone(i))
            continue;
        const ResourceID& id = *m_ResourceIDList.GetAsPointer(i);
        if (reactivating)
        {
            // An id can belong to several collections. Once one of them reactivates it, it leaves
            // the completed list, and the check below keeps a later collection from adding it
            // back, so reactivation wins.
            if (pReactivated->AddUnique(id))
                pCompleted->RemoveItem(id);
        }
        else if (pReactivated->GetIndex(0, id) == -1)
        {
            pCompleted->Add(id);
        }
    }
}
