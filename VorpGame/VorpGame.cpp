#include "VorpGame/VorpGame.h"

#include "Tools/Engine/Core/Database.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "VorpGame/ModelEntity.h"

#include <cstring>

namespace
{
VorpGame s_Game;
}

VorpGame::VorpGame() : m_LevelPrefix{}, m_CheckpointName{}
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
    GameSystem::RegisterTypes();
    ModelEntity::Register();
}

void VorpGame::Bind()
{
    GameSystem::Bind();
    Database* pDatabase = Engine::Instance()->GetEngineDatabase();
    pDatabase->LoadPackage("Sample", MemoryManager::Instance().GetCurrentHeap()->GetName(), true);
}
