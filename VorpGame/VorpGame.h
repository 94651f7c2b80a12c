#pragma once
// The game's game system. Until the game lands it supplies only the answers the engine asks for
// (no level, no save slot, no pop-ups, no player character) and registers the game types the
// sample disc places (the model entities, the level's building blocks and the script entity); it
// starts the Lua system, loads the disc's scripts, its US English string table and, when asked, the
// sample course, and keeps a debug page with the frame number.
#include "Tools/Engine/Core/GameSystem.h"

class CameraBehaviorEntity;

class VorpGame : public GameSystem
{
public:
    /// Makes it the game object (`GameSystem::Instance`).
    VorpGame();

    /// The engine's types first, then the game's own.
    void RegisterTypes() override;
    /// The engine's binding, the debug page "Game", then the Lua system, then the game's first packages: "Sample"
    /// (whose script entity hears the package loads), "SampleContent", then "Scripts"; then the course
    /// when it is the start level.
    void Bind() override;
    /// Prints the frame number on the game's debug page while it is shown.
    void Tick(float deltaSeconds) override;
    /// Removes the camera behaviour entity, unloads the scripts and ends the Lua system, which Bind
    /// started, then the game system.
    void Uninit() override;
    /// Once, after "MainViewport" exists: the camera behaviour entity on its camera, added to the
    /// resource system and bound, with "Cut", "SideScrolling" current ("Fly" previous) and "DebugOrtho".
    void InitCameraBehaviorEntity();
    /// Once, when the start level (`Startup` `Level`) is "SampleCourse": opens "Database\SampleCourse"
    /// and loads its package "SampleCourse" blocking, both in the heap "Level". Until the game system
    /// starts levels itself.
    void LoadCourse();
    /// Once: starts the Flash UI system, opens "Database\UI" (heap "UI"), loads its package "UI"
    /// blocking into "UI" and "Localization_US" into "Engine", prints the translation of
    /// "$STR_SAMPLE_HELLO" and loads the fonts. Until the game system starts its shared UI itself.
    void LoadLocalization();
    /// Hands the font movie "fonts_en.swf" to the kit and maps each font name under
    /// `Scaleform\Fonts` to the font its value names (asserting when there is none).
    void LoadFonts();

    Database* GetLevelDatabase() override { return nullptr; }
    const char* GetLevelDatabaseName() override { return nullptr; }
    const char* GetLevelCheckpointName() override { return m_CheckpointName; }
    char* GetLevelPrefix() override { return m_LevelPrefix; }
    /// At most three characters are kept.
    void SetLevelPrefix(const char* pPrefix) override;
    int GetSaveSlot() override { return 0; }
    void ShowTRCMessage(const char*) override {}
    void HideTRCMessage(const char*) override {}
    ResourceHandle* GetTRCPopupMovie() override { return nullptr; }
    int GetDifficultyMode() override { return 0; }
    bool IsSaveDataAllowed() override { return false; }
    Entity* GetPlayerCharacter() override { return nullptr; }

private:
    char m_LevelPrefix[4];
    char m_CheckpointName[1];
    bool m_ScriptsLoaded;
    CameraBehaviorEntity* m_pCameraBehaviorEntity;
    Database* m_pUIDatabase;
    Database* m_pCourseDatabase;
};
