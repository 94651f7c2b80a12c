#include "VorpGame/VorpGame.h"

#include "VorpGame/ModelEntity.h"
#include "Tools/Engine/Script/LuaAsset.h"
#include "Tools/Engine/Script/LuaSystem.h"
#include "Tools/Engine/Script/ResTypeAsset.h"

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
    GameSystem::SetTypeRegistration("LuaSystem", &LuaSystem::Register);
    GameSystem::SetTypeRegistration("LuaAsset", &LuaAsset::Register);
    GameSystem::SetTypeRegistration("ResTypeAsset", &ResTypeAsset::Register);
    GameSystem::RegisterTypes();
    ModelEntity::Register();
}

void VorpGame::Bind()
{
    GameSystem::Bind();
    LuaSystem::GetInstance()->Init();
}

void VorpGame::Uninit()
{
    LuaSystem::GetInstance()->Uninit();
    GameSystem::Uninit();
}
