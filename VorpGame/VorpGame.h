#pragma once
// The game's game system: registers the game's 47 types, starts
// the Lua and Flash UI systems and the shared UI with its localisation, and loads the front end and
// the levels package by package inside the render-safe block, each behind the loading movie
// "UI_Loading". Main thread only.
#include "Tools/Engine/Core/GameSystem.h"
#include "Tools/Engine/Script/LuaContext.h"
#include "VorpGame/DebugInfo.h"
#include "VorpGame/DynamicContentEntity.h"
#include "VorpGame/LoadingDesc.h"

class ArgList;
class CameraBehaviorEntity;
class Database;
class ResourceHandle;
class SceneAsset;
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
    /// The game's 47 types in the game's order, each through its class's own registration.
    static void RegisterGameTypes();
    static int GetNumGameTypes();
    static const char* GetGameTypeName(int index);
    /// The localisation for the disc's region and the console's language; a non-empty override
    /// (`OverrideLocalization` under `Debug\UI`) wins whatever the console says.
    static void ChooseLocalization(bool isUSRegion, Language language, const char* pOverride,
                                   LocalizationChoice* pChoice);
    /// The engine's binding, the QA hook, the Lua and Flash UI systems, no home-button menu, the
    /// shared UI, the loading movie's listener, the sound groups, the start-up request (started at
    /// once), the frame-rate display, the game data, the volumes and `DEFINE_BuildConfig`.
    void Bind() override;
    /// "TickGlobalVars" while "GlobalVars.lua" runs, the frame-rate display while `ShowInfo` under
    /// `Debug` is set.
    void Tick(float deltaSeconds) override;
    /// One step of the loading machinery, then the three databases' render-safe updates.
    void RenderSafeUpdate() override;
    /// Only the pop-ups (ShowNextTRC), so they keep coming while the game is paused.
    void PauseTick(float deltaSeconds) override;
    /// Unloads the level and the shared UI and ends what Bind started, then the game system.
    void Uninit() override;
    /// Once (nothing when it exists): the camera behaviour entity on the camera of "MainViewport",
    /// added to the resource system, with "Cut", "SideScrolling" (current) and "DebugOrtho". The
    /// load that made it binds it.
    void InitCameraBehaviorEntity();
    /// Within the heap "Engine": opens "Database\UI" (heap "UI") and loads its package "UI"
    /// blocking, takes "UI_Loading", loads the localisation chosen for the console (blocking, heap
    /// "Engine") when the database has it, and the fonts of the chosen font movie.
    void InitSharedUI();
    /// When none exists: a `ProjectileManagerEntity`, initialised, with recycling of busy projectiles
    /// forbidden, added to the resource system.
    void InitProjectileManagerEntity();
    /// Binds the manager, when there is one: it pools the projectiles loaded by then.
    void BindProjectileManagerEntity();
    /// When there is one: unbound, removed from the resource system, uninitialised and deleted.
    void UninitProjectileManagerEntity();
    ProjectileManagerEntity* GetProjectileManager() const { return m_pProjectileManager; }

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
    bool IsFrontEndUILoaded() const { return m_FrontEndUILoaded; }
    bool IsLevelLoaded() const { return m_LevelLoaded; }
    bool IsStartupUILoaded() const { return m_StartupUILoaded; }
    bool IsIntroLoaded() const { return m_IntroLoaded; }
    bool AreFrontEndScreenShotsLoaded() const { return m_FrontEndScreenShotsLoaded; }
    bool IsTickingGlobalVars() const { return m_TickGlobalVars; }
    CameraBehaviorEntity* GetCameraBehaviorEntity() const { return m_pCameraBehavior; }
    Database* GetFrontEndUIDatabase() const { return m_pFrontEndUIDatabase; }
    Database* GetUIDatabase() const { return m_pUIDatabase; }
    /// How often a level asked for the projectile manager.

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
    /// The same answer as the pop-up movie sends it: a movie's event carries its entity first.
    void OnTRCPopupMovieResult(const ArgList& list);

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

    Database* GetLevelDatabase() override { return m_pGameDatabase; }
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
    void ListenToLoadingIcon(bool on);
    /// "sfx" and "ui" at `SFXVolume`, "music" at `MusicVolume` (both under `SaveData\Shared\Audio`).
    void ApplyVolumes();
    void ListenToPopupMovie(bool on);

    // The loading machinery (VorpGame_Loading.cpp).
    void StartFrontEndUILoad();
    void StartLevelLoad();
    /// "MainViewport" on the render system when it has none (a straight start's unload removed it).
    void InitBaseSystems();
    void LoadPreloadPackage(Database* pDatabase, const char* pHeap);
    void LoadGlobalPackage(Database* pDatabase, const char* pHeap);
    void UninitGlobalLuaScripts();
    void CheckLoadCompleted();
    void PostFrontEndUILoad();
    void PostLevelLoad();
    void UnloadFrontEndScreenShots();
    /// `resetHeaps` false at shut-down: what a frame would still have freed is freed as it ends,
    /// not reset under it.
    void UnloadLevel(bool resetHeaps = true);
    void HideFrontEndUILevel(bool hide);
    void HideGlobalPackage(bool hide);
    void ExecuteResetLevel();
    /// Once per entity: a second load that finds it bound leaves it.
    void BindCameraBehaviorEntity();
    /// Unbinds (when bound), removes, uninitialises and deletes it.
    void UninitCameraBehaviorEntity();
    /// Resets the loading movie and enables it: the transition in.
    void PlayLoadingTransitionIn();
    /// "Invoke"(loading icon, "TransitionOut"); without a loading icon the game answers itself.
    void PlayLoadingTransitionOut();
    /// "CustomEventString"(loading icon, "LoadingIcon", value), sent at once on the icon's channel,
    /// or handled directly when there is no loading icon.
    void SendLoadingIconEvent(const char* pValue);
    void ForceGarbageCollectAll();
    /// The enable and force-hide rule of hiding and re-showing a scene's entities.
    static void HideSceneEntities(SceneAsset* pScene, bool hide, bool keepCursorVisibility);

    /// Init's save objects, and Uninit's release of them.
    void CreateSaveObjects();
    void DestroySaveObjects();
    void ExecuteOwnMethod(const ArgList& list);

    DebugInfo m_DebugInfo;
    Database* m_pGameDatabase;
    Database* m_pUIDatabase;
    Database* m_pFrontEndUIDatabase;
    ResourceHandle* m_pGlobalFuncsAsset;
    ResourceHandle* m_pGlobalVarsAsset;
    ResourceHandle* m_pLuaScriptEntityAsset;
    ResourceHandle* m_pCharacterEntityAsset;
    CameraBehaviorEntity* m_pCameraBehavior;
    LuaContext m_LuaContext;
    bool m_TickGlobalVars;
    ResourceHandle* m_pLoadingIcon;
    ResourceHandle* m_pFontAsset;
    ResourceHandle* m_pPopupMovie;
    char m_LocalizationPackageName[64];
    LoadingDescType m_LoadingDesc;
    bool m_IntroLoaded, m_StartupUILoaded, m_FrontEndUILoaded, m_FrontEndScreenShotsLoaded, m_LevelLoaded;
    bool m_CueLevelReset, m_CueUILoad, m_CueLevelLoad, m_CueFMODReinit;
    int m_SaveSlot;
    bool m_SaveSlotLoaded;
    bool m_TabletConnected, m_ControllerConnected;
    char m_LevelPrefix[4];
    bool m_ReturnToFrontEnd;
    bool m_Listening;
    bool m_Bound;
    bool m_CameraBehaviorBound;
    /// The shared package of the most recent level request, for the re-shown front end's logo.
    char m_LastLevelSharedPackage[64];
    /// The QA hook, made at Bind.
    QATest* m_pQATest = nullptr;
    ProjectileManagerEntity* m_pProjectileManager;
    VorpSaveGame* m_pSaveGame;
    VorpSharedGameData* m_pSharedGameData;
    bool m_SaveHeld;
    bool m_ControllerChecked;
    DynamicContentEntity m_DynamicContentEntity;
    bool m_DynamicContentEntityAdded = false;
};
