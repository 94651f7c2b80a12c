#pragma once
// The game's game system. Until its loading machinery lands it supplies the engine's answers (no
// level database, no pop-ups, no player character), registers the game's 47 types
// (stand-ins for those not landed), starts the Lua system, loads the disc's scripts, the string
// table chosen for the console's region and language and, when asked, the sample course, and
// keeps a debug page with the frame number.
#include "Tools/Engine/Core/GameSystem.h"
#include "Tools/Engine/Script/LuaContext.h"
#include "VorpGame/DebugInfo.h"
#include "VorpGame/LoadingDesc.h"

class ArgList;
class CameraBehaviorEntity;
class ProjectileManagerEntity;

/// The string table and font the game loads for a console, and the two-letter codes it records.
struct LocalizationChoice
{
    char m_Package[64];
    const char* m_pFontFile;
    /// Empty: `LocalizationLanguage` under `Game` keeps its value.
    char m_LocalizationLanguage[8];
    /// Empty: `HardwareLanguage` under `Game` keeps its value.
    char m_HardwareLanguage[8];
};

class QATest;

class VorpGame : public GameSystem
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    /// Makes it the game object (`GameSystem::Instance`).
    VorpGame();

    /// Within the heap "Engine": the type "VorpGame", the game system's resource, save slot 1, no
    /// request and nothing loaded or cued; then its four listeners and 25 channel methods.
    void Init(const char* pName) override;
    /// The engine's types first, then the game's own (RegisterGameTypes).
    void RegisterTypes() override;
    /// The game's 47 types in the game's order; those whose classes have not landed register as
    /// stand-ins under their level-data names, so levels that place them still load.
    static void RegisterGameTypes();
    static int GetNumGameTypes();
    static const char* GetGameTypeName(int index);
    /// The localisation for the disc's region and the console's language; a non-empty override
    /// (`OverrideLocalization` under `Debug\UI`) wins whatever the console says.
    static void ChooseLocalization(bool isUSRegion, Language language, const char* pOverride,
                                   LocalizationChoice* pChoice);
    /// The engine's binding, the debug page "Game", then the Lua system, then the game's first packages: "Sample"
    /// (whose script entity hears the package loads), "SampleContent", then "Scripts"; then the course
    /// when it is the start level.
    void Bind() override;
    /// The frame-rate display while `ShowInfo` under `Debug` is set; the frame number on the game's
    /// debug page while it is shown.
    void Tick(float deltaSeconds) override;
    /// Removes the camera behaviour entity, unloads the scripts and ends the Lua system, which Bind
    /// started, then the game system.
    void Uninit() override;
    /// Once, after "MainViewport" exists: the camera behaviour entity on its camera, added to the
    /// resource system and bound, with "Cut", "SideScrolling" current ("Fly" previous) and "DebugOrtho".
    void InitCameraBehaviorEntity();
    /// When none exists: a `ProjectileManagerEntity`, initialised, with recycling of busy projectiles
    /// forbidden, added to the resource system.
    void InitProjectileManagerEntity();
    /// Binds the manager, when there is one: it pools the projectiles loaded by then.
    void BindProjectileManagerEntity();
    /// When there is one: unbound, removed from the resource system, uninitialised and deleted.
    void UninitProjectileManagerEntity();
    ProjectileManagerEntity* GetProjectileManager() const { return m_pProjectileManager; }
    /// Once, when the start level (`Startup` `Level`) is "SampleCourse": opens "Database\SampleCourse"
    /// and loads its package "SampleCourse" blocking, both in the heap "Level". Until the game system
    /// starts levels itself.
    void LoadCourse();
    /// Once: starts the Flash UI system, opens "Database\UI" (heap "UI"), loads its package "UI"
    /// blocking into "UI", chooses the localisation (ChooseLocalization), records its codes under
    /// `Game`, loads the table blocking into "Engine" when the database has it, prints the
    /// translation of "$STR_SAMPLE_HELLO" and loads the fonts. Until the game system starts its
    /// shared UI itself.
    void LoadLocalization();
    /// Hands the font movie "fonts_en.swf" to the kit and maps each font name under
    /// `Scaleform\Fonts` to the font its value names (asserting when there is none).
    void LoadFonts();

    /// The current request (LoadingType_NotLoading when none).
    const LoadingDescType& GetLoadingDesc() const { return m_LoadingDesc; }
    const DebugInfo& GetDebugInfo() const { return m_DebugInfo; }
    /// The database name of the current request.
    const char* GetCurrentLevelDBName() const;
    /// Until the progression lands: records the type name whose next level is to be unlocked.
    void UnlockNextLevel(const char* pTypeName);
    /// The last type name given to UnlockNextLevel ("" before any), and how many calls there were.
    const char* GetLastUnlockedLevelType() const { return m_LastUnlockedLevelType; }
    int GetNumUnlockRequests() const { return m_NumUnlockRequests; }
    bool IsLevelResetCued() const { return m_CueLevelReset; }
    bool IsUILoadCued() const { return m_CueUILoad; }
    bool IsLevelLoadCued() const { return m_CueLevelLoad; }
    bool IsFMODReinitCued() const { return m_CueFMODReinit; }
    bool IsReturnToFrontEndRequested() const { return m_ReturnToFrontEnd; }

    // Channel methods; each only records a request or a cue, or forwards.
    void OnResetLevel(const ArgList& list);
    void OnLoadLevel(const ArgList& list);
    void OnReturnToFrontEndUI(const ArgList& list);
    void OnHit(const ArgList& list);
    void OnCameraShake(const ArgList& list);
    void OnSetCameraOrthographic(const ArgList& list);
    void OnShowPopup(const ArgList& list);
    void OnHidePopup(const ArgList& list);
    void OnShowTRCPopup(const ArgList& list);
    void OnHideTRCPopup(const ArgList& list);
    void OnShowTutorialPopup(const ArgList& list);
    void OnHideTutorialPopup(const ArgList& list);
    /// The save flows, progression and controller notices keep the stand-in's answer: nothing.
    void OnSaveFlowMethod(const ArgList& list);

    // Listeners.
    void OnPackageLoaded(const ArgList& list);
    /// "LoadingIcon" "TransInComplete" records `LoadingLevel` and cues the started request's
    /// opening; "TransOutComplete" clears `LoadingLevel`; "UI_Startup" "IntroVideosComplete" cues
    /// the sound restart.
    void OnCustomEventString(const ArgList& list);
    void OnFrontEndUILoaded(const ArgList& list);
    void OnLevelLoaded(const ArgList& list);

    Database* GetLevelDatabase() override { return nullptr; }
    const char* GetLevelDatabaseName() override { return nullptr; }
    const char* GetLevelCheckpointName() override { return nullptr; }
    char* GetLevelPrefix() override { return m_LevelPrefix; }
    /// At most three characters are kept.
    void SetLevelPrefix(const char* pPrefix) override;
    int GetSaveSlot() override { return m_SaveSlot; }
    void ShowTRCMessage(const char*) override {}
    void HideTRCMessage(const char*) override {}
    ResourceHandle* GetTRCPopupMovie() override { return nullptr; }
    int GetDifficultyMode() override { return 0; }
    /// `AllowSaveData` under `GameData`.
    bool IsSaveDataAllowed() override;
    const char* GetLocalizationPackageName() const { return m_LocalizationPackageName; }
    Entity* GetPlayerCharacter() override { return nullptr; }

private:
    /// Adds (or removes) the listeners and methods of Init, in the tables' order.
    void ListenAndServe(bool on);
    /// Calls the Lua function inside the game's calling context.
    void ExecuteLua(const char* pName, const char* pSignature, ...);

    DebugInfo m_DebugInfo;
    /// The QA hook, made at Bind.
    QATest* m_pQATest = nullptr;
    LuaContext m_LuaContext;
    LoadingDescType m_LoadingDesc;
    bool m_IntroLoaded, m_StartupUILoaded, m_FrontEndUILoaded, m_FrontEndScreenShotsLoaded, m_LevelLoaded;
    bool m_CueLevelReset, m_CueUILoad, m_CueLevelLoad, m_CueFMODReinit;
    int m_SaveSlot;
    bool m_SaveSlotLoaded;
    bool m_TabletConnected, m_ControllerConnected;
    bool m_ReturnToFrontEnd;
    bool m_Listening;
    char m_LevelPrefix[4];
    char m_LocalizationPackageName[64];
    bool m_ScriptsLoaded;
    bool m_Bound;
    CameraBehaviorEntity* m_pCameraBehaviorEntity;
    Database* m_pUIDatabase;
    Database* m_pCourseDatabase;
    char m_LastUnlockedLevelType[16];
    int m_NumUnlockRequests;
    ProjectileManagerEntity* m_pProjectileManager;
};
