#include "Tools/Engine/Core/EngineStandIns.h"

#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/MemoryManager.h"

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

void RealtimePreviewSystem::Init()
{
    AllocationScope scope("Debug", "RealtimePreviewSystem");
    StartResource(ObjectState::State_None);
}

void RealtimePreviewSystem::Uninit()
{
    StopResource();
}
