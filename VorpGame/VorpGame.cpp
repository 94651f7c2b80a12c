#include "VorpGame/VorpGame.h"

#include "Tools/Engine/Audio/ReverbEntity.h"
#include "Tools/Engine/Audio/SoundSystem.h"
#include "Tools/Engine/Core/Database.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Script/LuaAsset.h"
#include "Tools/Engine/Script/LuaSystem.h"
#include "Tools/Engine/Script/ResTypeAsset.h"
#include "VorpGame/ModelEntity.h"

#include <cstring>
#include <initializer_list>

namespace
{
VorpGame s_Game;
/// The engine database's package of the game's scripts, until the game has its own database.
const char kScriptPackage[] = "Scripts";
} // namespace

VorpGame::VorpGame() : m_LevelPrefix{}, m_CheckpointName{}, m_ScriptsLoaded(false)
{
    m_pGameSystem = this;
}

void VorpGame::SetLevelPrefix(const char* pPrefix)
{
    std::strncpy(m_LevelPrefix, pPrefix ? pPrefix : "", 3);
    m_LevelPrefix[3] = '\0';
}

void VorpGame::RegisterTypes()
{
    GameSystem::SetTypeRegistration("LuaSystem", &LuaSystem::Register);
    GameSystem::SetTypeRegistration("LuaAsset", &LuaAsset::Register);
    GameSystem::SetTypeRegistration("ResTypeAsset", &ResTypeAsset::Register);
    GameSystem::RegisterTypes();
    ReverbEntity::Register();
    ModelEntity::Register();
}

void VorpGame::Bind()
{
    GameSystem::Bind();
    SoundSystem* pSound = SoundSystem::Instance();
    for (const char* pGroup : {"sfx", "music", "ui"})
        pSound->CreateChannelGroup(pGroup);
    LuaSystem::GetInstance()->Init();
    // Script assets hand their chunks to the Lua system as they load, so they come after it.
    if (Database* pDatabase = Engine::Instance()->GetEngineDatabase())
    {
        pDatabase->LoadPackage(kScriptPackage, MemoryManager::Instance().GetCurrentHeap()->GetName(), true);
        m_ScriptsLoaded = true;
    }
}

void VorpGame::Uninit()
{
    Database* pDatabase = Engine::Instance()->GetEngineDatabase();
    if (m_ScriptsLoaded && pDatabase)
        pDatabase->UnloadPackage(kScriptPackage, true);
    m_ScriptsLoaded = false;
    LuaSystem::GetInstance()->Uninit();
    GameSystem::Uninit();
}
