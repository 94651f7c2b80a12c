#pragma once
// The game's game system. Until its loading machinery lands it supplies the engine's answers (no
// level database, no pop-ups, no player character), registers the game's 47 types
// (stand-ins for those not landed), starts the Lua system, loads the disc's scripts, the string
// table chosen for the console's region and language and, when asked, the sample course, and
// keeps a debug page with the frame number.
#include "Tools/Engine/Core/GameSystem.h"
#include "Tools/Engine/Script/LuaContext.h"
#include "VorpGame/DebugInfo.h"
#include "VorpGame/DynamicContentEntity.h"
#include "VorpGame/LoadingDesc.h"

class ArgList;
class CameraBehaviorEntity;
class ProjectileManagerEntity;
class VorpSaveGame;
class VorpSharedGameData;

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
    /// Only the pop-ups (ShowNextTRC), so they keep coming while the game is paused.
    void PauseTick(float deltaSeconds) override;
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

    // The save flows, progression and the console's pop-ups (VorpGame_Save.cpp).
    enum
    {
        NUM_PLAYER_CONTENT_FLAGS = 133,
    };
    /// "SaveGame"(), "SaveGame"(int): slot 1's file, unless saving is off or held back.
    void OnSaveGame(const ArgList& list);
    /// "LoadGame"() reads the slot's file again; "LoadGame"(int) on the loaded slot applies the
    /// last document saved or loaded (the save object's buffer) without reading NAND. With saving
    /// off nothing is applied.
    void OnLoadGame(const ArgList& list);
    void OnCreateGame(const ArgList& list);
    /// Resets the progress, keeps the 133 player-content flags, saves.
    void OnDeleteGameProgression(const ArgList& list);
    /// Empties the player-content store and clears the 133 flags; no save.
    void OnDeleteGameDynamicContent(const ArgList& list);
    void OnControllerConnected(const ArgList& list);
    void OnControllerDisconnected(const ArgList& list);
    void OnControllerLowBattery(const ArgList& list);
    void OnTabletConnected(const ArgList& list);
    void OnTabletDisconnected(const ArgList& list);
    /// Leaves for the console's data management screen.
    void OnReturnToWiiDataMgr(const ArgList& list);
    /// "TRCPopupResult"(id, button) of the movie "UI_PopupTRC".
    void OnTRCPopupResult(const ArgList& list);

    /// The five game-data registry files, in order.
    virtual void InitGameData();
    /// Loads slot 1; creates the file after the space check only when it is missing. A file that
    /// exists but does not load holds saving back (IsSaveHeld) until it loads or is deleted.
    virtual void InitSaveData();
    /// Every save value back to its default; with `keepPlayerContent` the 133 flags survive.
    virtual void ClearSaveData(bool keepPlayerContent);
    virtual void ResetCollections(const char* pPrefix);
    /// Unlocks the first still-locked level of the prefix's progression order.
    virtual void UnlockNextLevel(char* pPrefix);
    /// The save part of the front end's load completion: with saving off, asks the save manager
    /// for room again (its pop-up shows now); with saving held back, tries the load again.
    void CheckSaveDataAfterFrontEnd();
    /// Every Tick and PauseTick: the pop-ups raised off the main thread, the start-up controller
    /// check, then the script's next queued pop-up.
    void ShowNextTRC();
    static void SaveDynamicContentRegistry(bool* pFlags, int size);
    static void LoadDynamicContentRegistry(bool* pFlags, int size);
    static void ClearDynamicContentRegistry();
    /// The key of flag `index` in the flags' order (null outside 0 to 132).
    static const char* GetPlayerContentFlagKey(int index);
    /// Empties the player-content store and writes its table; false when there is no store.
    typedef bool (*ResetPlayerContentStore)();
    /// Until the player-content store joins the game: its reset (null: none, the default).
    static void SetResetPlayerContentStore(ResetPlayerContentStore pReset);
    VorpSaveGame* GetSaveGame() const { return m_pSaveGame; }
    VorpSharedGameData* GetSharedGameData() const { return m_pSharedGameData; }
    bool IsSaveSlotLoaded() const { return m_SaveSlotLoaded; }
    /// True while a save file that exists but did not load keeps saves from overwriting it.
    bool IsSaveHeld() const { return m_SaveHeld; }
    bool IsControllerConnected() const { return m_ControllerConnected; }
    bool IsTabletConnected() const { return m_TabletConnected; }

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
    /// Off the main thread the pop-up waits for the next ShowNextTRC. False (after an assert)
    /// when the game system has no channel.
    bool ShowTRCMessage(const char* pMessageId) override;
    bool HideTRCMessage(const char* pMessageId) override;
    ResourceHandle* GetTRCPopupMovie() override { return nullptr; }
    int GetDifficultyMode() override { return 0; }
    /// `AllowSaveData` under `GameData`.
    bool IsSaveDataAllowed() override;
    const char* GetLocalizationPackageName() const { return m_LocalizationPackageName; }
    Entity* GetPlayerCharacter() override { return nullptr; }

    // The player-content entity (VorpGame_DynamicContent.cpp).
    /// Bind: initialised and added to the resource system, so it ticks paused or not.
    void InitDynamicContentEntity();
    /// Removed from the resource system and uninitialised (shutdown only).
    void UninitDynamicContentEntity();
    DynamicContentEntity& GetDynamicContentEntity() { return m_DynamicContentEntity; }
    /// The render-safe update's first step: true, clearing the request, when a return to the front
    /// end was asked for and no save runs; while one runs the request waits.
    bool TakeReturnToFrontEnd();

private:
    /// Adds (or removes) the listeners and methods of Init, in the tables' order.
    void ListenAndServe(bool on);
    /// Calls the Lua function inside the game's calling context.
    void ExecuteLua(const char* pName, const char* pSignature, ...);
    /// Init's save objects, and Uninit's release of them.
    void CreateSaveObjects();
    void DestroySaveObjects();
    void ExecuteOwnMethod(const ArgList& list);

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
    ProjectileManagerEntity* m_pProjectileManager;
    VorpSaveGame* m_pSaveGame;
    VorpSharedGameData* m_pSharedGameData;
    bool m_SaveHeld;
    bool m_ControllerChecked;
    DynamicContentEntity m_DynamicContentEntity;
    bool m_DynamicContentEntityAdded = false;
};
