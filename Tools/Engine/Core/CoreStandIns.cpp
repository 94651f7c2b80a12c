#include "Tools/Engine/Core/EngineStandIns.h"

#include "Tools/Engine/Core/GameSystem.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <cstring>

// The stand-ins that subsystems below the engine loop call (the scripting library reports to the
// tools link and fills the frame's collection hook), kept in Core so those libraries need not link
// the engine loop above them.
ResourceType* StandInSystem::GetResourceType() const
{
    return ResourceSystem::Instance()->GetResourceType(m_pTypeName);
}

void StandInSystem::StartResource(u32 stateBits)
{
    Resource::Init(m_pTypeName, false);
    SetState(ObjectState(stateBits));
    ResourceSystem::Instance()->AddResource(this);
    m_Added = true;
}

void StandInSystem::StopResource()
{
    if (!m_Added)
        return;
    ResourceSystem::Instance()->RemoveResource(this);
    Resource::Uninit();
    m_Added = false;
}

ScriptHooks g_ScriptHooks = {};

// The game object's pointer lives here, not with the game system's class, so the visual scripts' global
// actions reach the game's channel without linking the engine loop.
GameSystem* GameSystem::m_pGameSystem = nullptr;

RealtimePreviewSystem* RealtimePreviewSystem::Instance()
{
    static RealtimePreviewSystem* s_pInstance = new RealtimePreviewSystem;
    return s_pInstance;
}

void RealtimePreviewSystem::Record(const char* pPacketName)
{
    // Packages finish loading and chunks fail to compile on loader threads too.
    ScopeLock lock(m_SentLock);
    if (m_NumSent == MaxRecorded)
    {
        std::memmove(m_pSent, m_pSent + 1, sizeof(m_pSent) - sizeof(m_pSent[0]));
        --m_NumSent;
    }
    m_pSent[m_NumSent++] = pPacketName;
}

int RealtimePreviewSystem::GetSentCount(const char* pPacketName) const
{
    ScopeLock lock(m_SentLock);
    int count = 0;
    for (int i = 0; i < m_NumSent; ++i)
        count += std::strcmp(m_pSent[i], pPacketName) == 0 ? 1 : 0;
    return count;
}

void RealtimePreviewSystem::ClearSent()
{
    ScopeLock lock(m_SentLock);
    m_NumSent = 0;
}

NetworkMessage::NetworkMessage(unsigned int capacity) : m_pData(nullptr), m_Capacity(capacity), m_Size(0)
{
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pData = static_cast<unsigned char*>(VQmalloc(capacity ? capacity : 1, __FILE__, __LINE__));
    if (!m_pData)
        m_Capacity = 0;
}

NetworkMessage::~NetworkMessage()
{
    VQfree(m_pData);
}

void NetworkMessage::Add(int value)
{
    unsigned char bytes[4];
    Endian::WriteBigU32(bytes, static_cast<u32>(value));
    Add(bytes, 4);
}

void NetworkMessage::Add(float value)
{
    u32 bits;
    std::memcpy(&bits, &value, 4);
    Add(static_cast<int>(bits));
}

void NetworkMessage::Add(const void* pData, int size)
{
    bool fits = size >= 0 && static_cast<unsigned int>(size) <= m_Capacity - m_Size;
    VQASSERT(fits, "NetworkMessage: %d bytes do not fit the %u left", size, m_Capacity - m_Size);
    if (!fits || size == 0)
        return;
    std::memcpy(m_pData + m_Size, pData, static_cast<size_t>(size));
    m_Size += static_cast<unsigned int>(size);
}

void RealtimePreviewSystem::SendScreenShot(NetworkMessage* pMessage)
{
    if (!pMessage)
        return;
    Record("ScreenShot");
    ScopeLock lock(m_SentLock);
    VQfree(m_pLastScreenShot);
    AllocationScope scope("Debug", "RealtimePreviewSystem::SendScreenShot");
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pLastScreenShot = static_cast<unsigned char*>(VQmalloc(pMessage->GetSize() ? pMessage->GetSize() : 1, __FILE__, __LINE__));
    m_LastScreenShotSize = m_pLastScreenShot ? pMessage->GetSize() : 0;
    if (m_pLastScreenShot)
        std::memcpy(m_pLastScreenShot, pMessage->GetData(), m_LastScreenShotSize);
}

const unsigned char* RealtimePreviewSystem::GetLastScreenShot(unsigned int* pSize) const
{
    ScopeLock lock(m_SentLock);
    if (pSize)
        *pSize = m_LastScreenShotSize;
    return m_pLastScreenShot;
}

void RealtimePreviewSystem::Init()
{
    AllocationScope scope("Debug", "RealtimePreviewSystem");
    StartResource(ObjectState::State_None);
}

void RealtimePreviewSystem::Uninit()
{
    {
        ScopeLock lock(m_SentLock);
        VQfree(m_pLastScreenShot);
        m_pLastScreenShot = nullptr;
        m_LastScreenShotSize = 0;
    }
    StopResource();
}
