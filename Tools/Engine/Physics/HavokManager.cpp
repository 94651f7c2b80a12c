#include "Tools/Engine/Physics/HavokManager.h"

#include "Platform/Havok/Animation/hkaDefaultChunkCache.h"
#include "Platform/Havok/Common/hkBaseSystem.h"
#include "Platform/Havok/Physics/hkpGroupFilter.h"
#include "Platform/Havok/Physics/hkpPhysicsContext.h"
#include "Platform/Havok/Physics/hkpPhysicsSystem.h"
#include "Platform/Havok/Physics/hkpWorld.h"
#include "Tools/Engine/Data/KitPackCodec.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Physics/BroadphaseBorder.h"
#include "Tools/Engine/Physics/CollisionLayer.h"
#include "Tools/Engine/Physics/CollisionListener.h"
#include "Tools/Engine/Physics/HavokErrorHandler.h"
#include "Tools/Engine/Physics/HavokMemory.h"
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"

#include <cstring>
#include <strings.h>

namespace
{
// Declared by the animation subsystem; the chunk cache reads them.
RegistryBool s_RebuildCache("Animation", "RebuildCache", true);
RegistryInt s_CacheSize("Animation", "CacheSize", 10240);
RegistryInt s_CacheBuckets("Animation", "CacheBuckets", 11);
RegistryInt s_CacheSlots("Animation", "CacheSlots", 3);

// Kit messages the game does not want to hear about.
const int kDisabledMessageIds[] = {static_cast<int>(0xF0FF0080u), static_cast<int>(0xAD67FA3Au)};

const int kVisualDebuggerPort = 25001;
const int kMonitorStreamSize = 512000;

hkSocket* CreateConsoleSocket()
{
    return new hkConsoleSocket(nullptr);
}

/// Registry bool that may be absent: absent reads as false.
bool ReadOptionalBool(const char* pKey, const char* pValue)
{
    bool value = false;
    if (RegistryHandle* pHandle = Registry::Instance()->GetHandle(pKey, pValue, false))
        pHandle->GetValue(&value);
    return value;
}
} // namespace

HavokManager::HavokManager()
    : m_pWorld(nullptr), m_pCollisionFilter(nullptr), m_pChunkCache(nullptr), m_pBorder(nullptr),
      m_pStackBuffer(nullptr), m_LastUserRaycastLayersSet{}, m_AnimationCacheSize(0), m_pVisualDebugger(nullptr),
      m_pPhysicsContext(nullptr), m_pCollisionListener(nullptr), m_NumSteps(0), m_SummaryLogged(false)
{
}

HavokManager::~HavokManager() = default;

void HavokManager::Init()
{
    AllocationScope scope("Havok", "HavokManager::Init");
    VQHavokMemory::CreateCounters();
    m_pVisualDebugger = nullptr;
    m_pPhysicsContext = nullptr;
    // From here on the kit's own objects, the memory object included, come from the engine heap.
    hkSystemMalloc = VQSystemAlloc;
    hkSystemFree = VQSystemFree;
    hkMemory* pMemory = new VQHavokMemory;
    hkThreadMemory* pThreadMemory = new hkThreadMemory(pMemory);
    hkBaseSystem::init(pMemory, pThreadMemory, &HavokErrorHandler::HavokError);
    pThreadMemory->removeReference();
    pMemory->removeReference();
    m_AnimationCacheSize = 0;
    m_pChunkCache = nullptr;
    // Physics assets arrive as kit packs: the kit reads them through the engine's binary XML.
    KitPackCodec::InstallDefault();
    hkpPhysicsData::registerPackClass();
}

void HavokManager::Uninit()
{
    // A cache asked for without a world is not released by UninitWorld; it goes before its memory.
    if (m_pChunkCache)
        m_pChunkCache->removeReference();
    m_pChunkCache = nullptr;
    hkBaseSystem::quit();
}

void HavokManager::InitWorld()
{
    AllocationScope scope("Havok", "HavokManager::InitWorld");
    hkError::replaceInstance(new HavokErrorHandler);
    for (int id : kDisabledMessageIds)
        hkError::getInstance().setEnabled(id, false);

    m_pStackBuffer = static_cast<char*>(hkMemAlloc(STACK_BUFFER_SIZE, HK_MEMORY_CLASS_BASE));
    hkThreadMemory::getInstance().setStackArea(m_pStackBuffer, STACK_BUFFER_SIZE);

    // No declared default: the loaded registry must hold it (its assert says so otherwise).
    float worldSize = kMaxWorldSize;
    RegistryHandle* pSize = Registry::Instance()->GetHandle("Game", "PhysicsWorldSize", true);
    if (pSize)
        pSize->GetValue(&worldSize);
    if (worldSize > kMaxWorldSize)
    {
        StatusPrintf(SU_Engine, SI_Warning, "\nWarning: Physics World Size exceeded max size of %.1f meters\n\n",
                     static_cast<double>(kMaxWorldSize));
        worldSize = kMaxWorldSize;
        pSize->SetValue(kMaxWorldSize);
    }

    hkpWorldCinfo info;
    info.m_gravity.set(0.0f, -9.81f, 0.0f);
    info.setBroadPhaseWorldSize(worldSize);
    info.setupSolverInfo(hkpWorldCinfo::SOLVER_TYPE_4ITERS_MEDIUM);
    info.m_contactPointGeneration = hkpWorldCinfo::CONTACT_POINT_REJECT_MANY;
    info.m_broadPhaseBorderBehaviour = hkpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING;
    info.m_simulationType = hkpWorldCinfo::SIMULATION_TYPE_CONTINUOUS;
    hkpWorld* pWorld = new hkpWorld(info);
    {
        // Published under the lock: a loader thread may be reading it.
        ScopeLock published(HavokWorldScopedWriteLock::s_Lock);
        m_pWorld = pWorld;
        m_NumSteps = 0;
        m_SummaryLogged = false;
    }
    {
        HavokWorldScopedWriteLock lock;
        m_pBorder = new BroadphaseBorder(m_pWorld);
        m_pWorld->setBroadPhaseBorder(m_pBorder);
        m_pBorder->removeReference();
        hkpAgentRegisterUtil::registerAllAgents(m_pWorld->getCollisionDispatcher());
        m_pCollisionFilter = new hkpGroupFilter;
        DisableCollisionLayerPairs(m_pCollisionFilter);
        m_pWorld->setCollisionFilter(m_pCollisionFilter);
        m_pCollisionFilter->removeReference();
        m_pCollisionListener = new CollisionListener;
        m_pWorld->addCollisionListener(m_pCollisionListener);
        if (ReadOptionalBool("Debug", "EnableHavokDebugger"))
            StartVisualDebugger();
    }
    m_LastUserRaycastLayersSet[0] = 0;
}

void HavokManager::StartVisualDebugger()
{
    hkSocket::s_platformNetInit = hkConsoleNetInit;
    hkSocket::s_platformNetQuit = hkConsoleNetQuit;
    hkSocket::s_create = CreateConsoleSocket;
    m_pPhysicsContext = new hkpPhysicsContext;
    hkpPhysicsContext::registerAllPhysicsProcesses();
    m_pPhysicsContext->addWorld(m_pWorld);
    hkArray<hkProcessContext*> contexts;
    contexts.pushBack(m_pPhysicsContext);
    m_pVisualDebugger = new hkVisualDebugger(contexts, &hkVtableClassRegistry::getInstance());
    m_pVisualDebugger->serve(kVisualDebuggerPort);
    hkMonitorStream::getInstance().resize(kMonitorStreamSize);
    hkMonitorStream::getInstance().reset();
}

void HavokManager::UninitWorld()
{
    if (!m_pWorld)
        return;
    LogWorldSummary();
    {
        HavokWorldScopedWriteLock lock;
        if (m_pVisualDebugger)
        {
            m_pVisualDebugger->removeReference();
            m_pPhysicsContext->removeReference();
        }
    }
    {
        // The world goes outside a scoped lock (which would hold a reference to it), but it leaves
        // the manager under the lock, so a loader thread never finds it half destroyed.
        ScopeLock unpublished(HavokWorldScopedWriteLock::s_Lock);
        hkpWorld* pWorld = m_pWorld;
        m_pVisualDebugger = nullptr;
        m_pPhysicsContext = nullptr;
        m_pCollisionFilter = nullptr;
        m_pBorder = nullptr;
        m_pWorld = nullptr;
        pWorld->markForWrite();
        pWorld->removeReference();
    }
    // The kit must not keep the area it is about to lose.
    hkThreadMemory::getInstance().setStackArea(nullptr, 0);
    hkMemFree(m_pStackBuffer, STACK_BUFFER_SIZE, HK_MEMORY_CLASS_BASE);
    m_pStackBuffer = nullptr;
    delete m_pCollisionListener;
    m_pCollisionListener = nullptr;
    if (m_pChunkCache)
        m_pChunkCache->removeReference();
    m_pChunkCache = nullptr;
    hkError::replaceInstance(nullptr);
}

void HavokManager::LogWorldSummary()
{
    if (!m_pWorld || m_SummaryLogged)
        return;
    m_SummaryLogged = true;
    HavokWorldScopedWriteLock lock;
    const hkArray<hkpEntity*>& entities = m_pWorld->getEntities();
    int active = 0;
    for (const hkpEntity* pEntity : entities)
        if (pEntity->isDynamic() && pEntity->isActive())
            ++active;
    StatusPrintf(SU_Engine, SI_Info, "physics: steps=%u bodies=%d active=%d\n", m_NumSteps, entities.getSize(), active);
}

void HavokManager::FinishPhysics()
{
    if (m_pBorder)
        m_pBorder->Flush();
}

void HavokManager::StepVisualDebugger(float seconds)
{
    if (!m_pVisualDebugger)
        return;
    m_pVisualDebugger->step(seconds * 1000.0f);
    hkMonitorStream::getInstance().reset();
}

void HavokManager::SetUserRaycastLayers(const char* pLayers)
{
    // No list means every layer, in the comparison and the memory as well.
    const char* pList = pLayers ? pLayers : "All";
    if (std::strcmp(pList, m_LastUserRaycastLayersSet) == 0 || !m_pCollisionFilter)
        return;
    if (strcasecmp(pList, "All") == 0)
    {
        for (int layer = 1; layer < CollisionLayer_NumLayers; ++layer)
            m_pCollisionFilter->enableCollisionsBetween(CollisionLayer_UserRaycast, layer);
    }
    else
    {
        char work[512];
        String::Copy(work, pList, sizeof(work));
        char names[MAX_USER_RAYCAST_NAMES][USER_RAYCAST_NAME_SIZE];
        int numNames = 0;
        // Only "," separates; empty pieces are skipped and names past the table's end ignored.
        TokenString tokens(work, 1);
        for (char* pName = tokens.NextToken(","); pName && numNames < MAX_USER_RAYCAST_NAMES;
             pName = tokens.NextToken(","))
        {
            if (*pName)
                String::Copy(names[numNames++], pName, USER_RAYCAST_NAME_SIZE);
        }
        for (int layer = 1; layer < CollisionLayer_NumLayers; ++layer)
        {
            bool listed = false;
            for (int i = 0; i < numNames && !listed; ++i)
                listed = std::strcmp(names[i], GetCollisionLayerName(layer)) == 0;
            if (listed)
                m_pCollisionFilter->enableCollisionsBetween(CollisionLayer_UserRaycast, layer);
            else
                m_pCollisionFilter->disableCollisionsBetween(CollisionLayer_UserRaycast, layer);
        }
    }
    String::Copy(m_LastUserRaycastLayersSet, pList, sizeof(m_LastUserRaycastLayersSet));
}

hkpPhysicsSystem* HavokManager::ClonePhysicsSystem(hkpPhysicsSystem* pSource)
{
    if (!pSource)
        return nullptr;
    AllocationScope scope("Havok", "HavokManager::ClonePhysicsSystem");
    // The kit's copy keeps order: bodies, phantoms, then constraints and actions mapped by position.
    return pSource->clone();
}

hkaDefaultChunkCache* HavokManager::GetChunkCache()
{
    // Also when there is none: a restarted world has dropped the cache its predecessor built.
    if (s_RebuildCache || !m_pChunkCache)
    {
        AllocationScope scope("Havok", "HavokManager::GetChunkCache");
        if (m_pChunkCache)
            m_pChunkCache->removeReference();
        m_AnimationCacheSize = s_CacheSize;
        hkaDefaultChunkCacheCinfo info;
        info.addCachePool(s_CacheBuckets, s_CacheSlots, m_AnimationCacheSize);
        m_pChunkCache = new hkaDefaultChunkCache(info);
        s_RebuildCache = false;
    }
    return m_pChunkCache;
}
