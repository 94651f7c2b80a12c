#include "Tools/Engine/Core/EngineStandIns.h"

#include "Tools/Engine/Core/GameSystem.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <cstring>

// The stand-ins that subsystems below the engine loop call (the scripting library fills the frame's
// collection hook), kept in Core so those libraries need not link the engine loop above them.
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
