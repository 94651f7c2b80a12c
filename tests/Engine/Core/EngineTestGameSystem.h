#pragma once
// The game system of the engine start-up tests: as the game, the engine's types and the model,
// animated model and collision entities the sample disc's scene places; no level, no save data, no pop-ups.
#include "Tools/Engine/Core/GameSystem.h"
#include "Tools/Engine/Physics/CollisionEntity.h"
#include "VorpGame/AnimatedModelEntity.h"
#include "VorpGame/ModelEntity.h"

class EngineTestGameSystem : public GameSystem
{
public:
    EngineTestGameSystem() { m_pGameSystem = this; }
    void RegisterTypes() override
    {
        GameSystem::RegisterTypes();
        ModelEntity::Register();
        AnimatedModelEntity::Register();
        CollisionEntity::Register();
    }
    Database* GetLevelDatabase() override { return nullptr; }
    const char* GetLevelDatabaseName() override { return nullptr; }
    const char* GetLevelCheckpointName() override { return ""; }
    char* GetLevelPrefix() override { return m_Prefix; }
    void SetLevelPrefix(const char*) override {}
    int GetSaveSlot() override { return 0; }
    bool ShowTRCMessage(const char*) override { return true; }
    bool HideTRCMessage(const char*) override { return true; }
    ResourceHandle* GetTRCPopupMovie() override { return nullptr; }
    int GetDifficultyMode() override { return 0; }
    bool IsSaveDataAllowed() override { return false; }
    Entity* GetPlayerCharacter() override { return nullptr; }

private:
    char m_Prefix[4] = {};
};
