// The game system's save flows, progression and the console's pop-ups: the start-up load or
// creation of the save, the channel methods that save, load, create and delete, the reset of the
// save values to their defaults, the next-level unlock, the collection reset, and the pop-ups with
// their answers.
#include "VorpGame/VorpGame.h"

#include "Platform/Console/NAND.h"
#include "Platform/Console/OS.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Data/SaveManager.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "VorpGame/VorpSaveGame.h"

#include <cstdio>
#include <cstring>

namespace
{
const char* const kGameDataFiles[] = {
    "GameData/GameData_Shared.registry", "GameData/GameData_Balloon.registry",  "GameData/GameData_Bouncy.registry",
    "GameData/GameData_Bubble.registry", "GameData/GameData_RolyPoly.registry",
};
// The reset values of the save: ClearSaveData loads all five over the registry to put it back to
// its defaults.
const char* const kSaveDataFiles[] = {
    "SaveData/SaveData_Shared.registry", "SaveData/SaveData_Balloon.registry",  "SaveData/SaveData_Bouncy.registry",
    "SaveData/SaveData_Bubble.registry", "SaveData/SaveData_RolyPoly.registry",
};
const char kSharedDataFile[] = "SharedData/Shared_Game_Data.registry";
// Filled with the slot number, so slot 1 gives the key "Shared_Game_Data\Slots\Slot1".
const char kSlotKeyFormat[] = "Shared_Game_Data\\Slots\\Slot%d";
/// What the game's files take on NAND: the space checked before the save is created.
const unsigned long kRequiredBytes = 0xF34000;
const unsigned long kRequiredInodes = 18;

/// One group of player-content flags: `m_Count` keys "<base>\<group>\<n>" (or "<base>\<group>" with
/// a count of 0), numbered from 1.
struct FlagGroup
{
    const char* m_pGroup;
    int m_Count;
};
// The counts add up to 48 (9 + 12 + 3 + 15 + 1 + 1 + 1 + 6), the boundary ValueName tests against.
// A change here must change that number and NUM_PLAYER_CONTENT_FLAGS too.
const FlagGroup kCustomizedFlags[] = {
    {"Backdrops", 9},       {"Canvases", 12},    {"Plibs", 3},           {"GameplayObjects", 15},
    {"NPCs\\Defensive", 1}, {"NPCs\\Fodder", 1}, {"NPCs\\Offensive", 1}, {"Quillopods", 6},
};
// These add up to 67. With the 48 customized flags and the 18 backdrop ones, that makes 133.
const FlagGroup kUnlockedFlags[] = {
    {"CanvasSlots", 12},        {"CanvasTemplates", 10}, {"PlibSkins", 12},          {"GameplayObjects", 15},
    {"NPCSkins\\Defensive", 4}, {"NPCSkins\\Fodder", 4}, {"NPCSkins\\Offensive", 4}, {"QPSlots", 6},
};

/// The 133 player-content flags' keys, in the order of the array that carries them; each flag's
/// value is `Customized` for the first 48 and `Unlocked` for the rest.
struct PlayerContentFlags
{
    char m_Keys[VorpGame::NUM_PLAYER_CONTENT_FLAGS][96];

    // Writes the keys in three runs: indices 0 to 47 from kCustomizedFlags, 48 to 65 for the
    // backdrops and 66 to 132 from kUnlockedFlags. Nothing checks n against the array's size, so
    // the tables and NUM_PLAYER_CONTENT_FLAGS must agree.
    PlayerContentFlags()
    {
        int n = 0;
        for (const FlagGroup& group : kCustomizedFlags)
            for (int i = 1; i <= group.m_Count; ++i)
                std::snprintf(m_Keys[n++], sizeof(m_Keys[0]), "SaveData\\Shared\\Customizations\\%s\\%d",
                              group.m_pGroup, i);
        // Backdrops need two numbers per key, which a FlagGroup cannot express. Index 48 becomes
        // "BD1\1", 49 "BD1\2" and 65 "BD9\2".
        for (int bd = 1; bd <= 9; ++bd)
            for (int i = 1; i <= 2; ++i)
                std::snprintf(m_Keys[n++], sizeof(m_Keys[0]), "SaveData\\Shared\\Unlockables\\Backdrops\\BD%d\\%d", bd,
                              i);
        for (const FlagGroup& group : kUnlockedFlags)
            for (int i = 1; i <= group.m_Count; ++i)
                std::snprintf(m_Keys[n++], sizeof(m_Keys[0]), "SaveData\\Shared\\Unlockables\\%s\\%d", group.m_pGroup,
                              i);
    }
    static const char* ValueName(int index) { return index < 48 ? "Customized" : "Unlocked"; }
};

// Builds the key table on the first call and hands out the same one afterwards, so the 133 strings
// are formatted once.
const PlayerContentFlags& GetPlayerContentFlags()
{
    static const PlayerContentFlags s_Flags;
    return s_Flags;
}

/// The flag's handle; a missing one asserts (the registry says which) and is null.
RegistryHandle* GetFlag(int index)
{
    // The index goes unchecked here: callers must keep it within 0 to 132, as the two copy loops
    // do.
    const PlayerContentFlags& flags = GetPlayerContentFlags();
    return Registry::Instance()->GetHandle(flags.m_Keys[index], PlayerContentFlags::ValueName(index), true);
}

/// The file name of the slot: empty when `_FileName` is missing (asserting when it must exist).
const char* GetSlotFileName(int slot, bool mustExist)
{
    char key[64];
    std::snprintf(key, sizeof(key), kSlotKeyFormat, slot);
    RegistryHandle* pHandle = Registry::Instance()->GetHandle(key, "_FileName", mustExist);
    const char* pName = nullptr;
    // The type is checked first because the value is read into a string pointer; a handle of
    // another type counts as no name.
    if (pHandle && pHandle->GetDataType() == RegistryHandle::DataType_String)
        pHandle->GetValue(&pName);
    // Never null, so OnLoadGame can test the first character and the log lines can print the name
    // directly.
    return pName ? pName : "";
}

void SetAllowSaveData(bool allowed)
{
    // The handle is optional: when the value is absent, the request is dropped without an assert.
    if (RegistryHandle* pHandle = Registry::Instance()->GetHandle("GameData", "AllowSaveData", false))
        pHandle->SetValue(allowed);
}

bool IsButton2(const char* pButton)
{
    // A null button, as when the script passed no second argument, counts as not being button 2.
    return pButton && std::strcmp(pButton, "TRCButton2") == 0;
}

// Stands in until a real reset function is set. Its false makes OnDeleteGameDynamicContent assert
// and leave the registry flags as they are.
bool ResetPlayerContentStoreMissing()
{
    return false;
}
VorpGame::ResetPlayerContentStore s_pResetPlayerContentStore = &ResetPlayerContentStoreMissing;
} // namespace

void VorpGame::SetResetPlayerContentStore(ResetPlayerContentStore pReset)
{
    s_pResetPlayerContentStore = pReset ? pReset : &ResetPlayerContentStoreMissing;
}

// Creates only the objects that are still null, so a repeated call keeps existing ones, but it
// clears the held and controller-checked flags on each call.
void VorpGame::CreateSaveObjects()
{
    AllocationScope heap("Engine", "VorpGame::Init");
    VQSetMemoryInfo(__FILE__, __LINE__);
    if (!m_pSaveGame)
        m_pSaveGame = new VorpSaveGame;
    VQSetMemoryInfo(__FILE__, __LINE__);
    if (!m_pSharedGameData)
        m_pSharedGameData = new VorpSharedGameData;
    m_SaveHeld = false;
    m_ControllerChecked = false;
}

void VorpGame::DestroySaveObjects()
{
    // Deleting null is harmless, so this may run before CreateSaveObjects or twice. Nulling the
    // pointers lets CreateSaveObjects build them again.
    delete m_pSaveGame;
    m_pSaveGame = nullptr;
    delete m_pSharedGameData;
    m_pSharedGameData = nullptr;
}

void VorpGame::ExecuteOwnMethod(const ArgList& list)
{
    // Without a channel the method is dropped silently, so callers judge the outcome by the
    // members it sets, not by a return value.
    if (Channel* pChannel = GetChannel())
        pChannel->ExecuteMethod(list);
}

void VorpGame::InitGameData()
{
    for (const char* pFile : kGameDataFiles)
        Registry::Instance()->Load(pFile);
}

void VorpGame::InitSaveData()
{
    AllocationScope heap("Engine", "VorpGame::InitSaveData");
    // OnLoadGame reports back through m_SaveSlotLoaded, which is why that flag is read straight
    // after this call.
    ExecuteOwnMethod(ArgList("LoadGame", 1));
    if (m_SaveSlotLoaded)
        return;
    // A save that exists but did not load (damaged, unreadable, the flash busy) is kept: defaults
    // written over it would lose the player's progress. Saving waits until it loads or the player
    // has it deleted.
    if (IsSaveDataAllowed() && SaveManager::Instance().GetLastResult() != NAND_RESULT_NOEXISTS)
    {
        // From here OnSaveGame refuses to write, until a load from a named file succeeds or the
        // player answers NAND_07 with button 2.
        m_SaveHeld = true;
        StatusPrintf(SU_Engine, SI_Warning, "The save file did not load: saving waits until it does\n");
        return;
    }
    // Reached when no save was found or saving is not allowed. Too little room turns saving off in
    // the registry instead of attempting a file that would not fit.
    if (!SaveManager::Instance().CheckAvailableSpace(kRequiredBytes, kRequiredInodes))
    {
        SetAllowSaveData(false);
        return;
    }
    m_SaveSlot = 1;
    // The defaults go into the registry before the save is requested, so a new game starts from
    // them.
    ClearSaveData(false);
    ExecuteOwnMethod(ArgList("SaveGame"));
}

void VorpGame::CheckSaveDataAfterFrontEnd()
{
    if (!IsSaveDataAllowed())
    {
        SaveManager::Instance().CheckAvailableSpace(kRequiredBytes, kRequiredInodes);
        return;
    }
    m_DynamicContentEntity.FrontEndLoaded(true);
    // The start-up load's pop-ups came before the pop-up script existed: try again now they show.
    if (m_SaveHeld)
        ExecuteOwnMethod(ArgList("LoadGame", 1));
}

// Ignores its arguments and always uses slot 1. Failure is only logged: neither the caller nor any
// member learns of it.
void VorpGame::OnSaveGame(const ArgList&)
{
    AllocationScope heap("Engine", "VorpGame::OnSaveGame");
    m_SaveSlot = 1;
    const char* pName = GetSlotFileName(m_SaveSlot, false);
    StatusPrintf(SU_Engine, SI_Info, "\n\nCreating Save File... %s\n", pName);
    if (!IsSaveDataAllowed() || !m_pSaveGame)
        return;
    // Guards an existing file that could not be read. Without this check, the defaults now in the
    // registry could replace the player's progress.
    if (m_SaveHeld)
    {
        StatusPrintf(SU_Engine, SI_Warning, "Save held back: the save file on NAND has not loaded\n");
        return;
    }
    if (SaveManager::Instance().Save(pName, m_pSaveGame))
        StatusPrintf(SU_Engine, SI_Info, "Save Data File Created Successfully!\n");
    else
        StatusPrintf(SU_Engine, SI_Info, "\nFailed to Move Save Data File!\n\n");
}

// Ends in one of four ways: nothing applied because saving is not allowed, a return to the
// document already in the buffer, a read from the slot's file, or, for a slot without a file name,
// a load with a null name. The last three start from the defaults.
void VorpGame::OnLoadGame(const ArgList& list)
{
    if (!m_pSaveGame)
        return;
    SaveManager& manager = SaveManager::Instance();
    // Only the argument's sign matters: a positive number permits reuse of the loaded document,
    // while the slot itself comes from m_SaveSlot.
    const bool hasSlot = list.GetCount() > 0 && list.GetInt(0) > 0;
    // Kept aside because m_SaveSlot may be zeroed just below; it is compared and then restored
    // further down.
    const int slot = m_SaveSlot;
    if (!hasSlot)
    {
        // Without a positive argument the loaded mark is dropped, so the reuse branch cannot be
        // taken and the file is read again.
        m_SaveSlot = 0;
        m_SaveSlotLoaded = false;
    }
    if (!IsSaveDataAllowed())
    {
        // Nothing applied: the registry keeps its values.
        m_SaveSlot = 0;
        m_SaveSlotLoaded = false;
        return;
    }
    // The reset must come before the load: run afterwards, it would overwrite the loaded values
    // with defaults.
    ClearSaveData(false);
    // True only when a positive argument came in and an earlier load or OnCreateGame marked the
    // slot as loaded.
    if (m_SaveSlot == slot && m_SaveSlotLoaded)
    {
        // The buffer holds the last document saved or loaded: the player returns to it.
        manager.Load(nullptr, m_pSaveGame);
        return;
    }
    m_SaveSlot = slot;
    const char* pName = GetSlotFileName(slot, true);
    if (pName[0])
    {
        StatusPrintf(SU_Engine, SI_Info, "\n\nLoading Save File... %s\n", pName);
        m_SaveSlotLoaded = manager.Load(pName, m_pSaveGame) != 0;
        if (!m_SaveSlotLoaded && manager.GetLastResult() == NAND_RESULT_OK)
        {
            // Read whole but not a save document: damaged all the same, so the player is asked.
            manager.ParseNandResult("VorpGame::OnLoadGame - Unreadable Save Data", NAND_RESULT_AUTHENTICATION, pName);
        }
        // A successful read lifts the hold set by InitSaveData, so OnSaveGame may write again.
        if (m_SaveSlotLoaded)
            m_SaveHeld = false;
    }
    else
    {
        StatusPrintf(SU_Engine, SI_Info, "\n\nLoading Save File... [NONE]\n");
        manager.Load(nullptr, m_pSaveGame);
        // A slot with no file name counts as loaded, which keeps InitSaveData from treating it as
        // a failed read.
        m_SaveSlotLoaded = true;
    }
}

void VorpGame::OnCreateGame(const ArgList&)
{
    ClearSaveData(false);
    if (IsSaveDataAllowed())
    {
        m_SaveSlot = 1;
        // No file was read, but the registry now holds the new game, so the slot is marked as
        // loaded.
        m_SaveSlotLoaded = true;
    }
    SetLevelPrefix("QZ1");
    char key[64];
    std::snprintf(key, sizeof(key), kSlotKeyFormat, m_SaveSlot);
    // Set after ClearSaveData, whose registry loads could overwrite it, and before the save
    // request.
    if (RegistryHandle* pActive = Registry::Instance()->GetHandle(key, "Active", true))
        pActive->SetValue(true);
    ExecuteOwnMethod(ArgList("SaveGame"));
}

void VorpGame::OnDeleteGameProgression(const ArgList&)
{
    // True carries the 133 player-content flags across the reset, so only the other save values go
    // back to their defaults.
    ClearSaveData(true);
    ExecuteOwnMethod(ArgList("SaveGame"));
}

void VorpGame::OnDeleteGameDynamicContent(const ArgList&)
{
    // The store is reset first. If that fails, the registry flags stay untouched, so the two do
    // not drift apart. No save is requested here.
    if (!s_pResetPlayerContentStore())
    {
        VQASSERT(false, "ERROR: Dynamic content instance is null!");
        return;
    }
    ClearDynamicContentRegistry();
}

// Puts the registry back to the defaults in the files. To keep player content, the flags must be
// copied out before the save files load and written back after, since those loads overwrite them.
void VorpGame::ClearSaveData(bool keepPlayerContent)
{
    Registry* pRegistry = Registry::Instance();
    pRegistry->Load(kSharedDataFile);
    // Starts all false, so a flag that is missing or not a bool when copied out is written back as
    // false.
    bool flags[NUM_PLAYER_CONTENT_FLAGS] = {};
    if (keepPlayerContent)
        SaveDynamicContentRegistry(flags, NUM_PLAYER_CONTENT_FLAGS);
    for (const char* pFile : kSaveDataFiles)
        pRegistry->Load(pFile);
    if (keepPlayerContent)
        LoadDynamicContentRegistry(flags, NUM_PLAYER_CONTENT_FLAGS);
    StatusPrintf(SU_Engine, SI_Info, "*** Reset Save Data ***\n");
}

void VorpGame::SaveDynamicContentRegistry(bool* pFlags, int size)
{
    // A wrong size asserts and leaves the array untouched; the loop below relies on room for all
    // 133 flags.
    if (size != NUM_PLAYER_CONTENT_FLAGS)
    {
        VQASSERT(false, "ERROR: Dynamic content array is not 133 slots");
        return;
    }
    for (int i = 0; i < NUM_PLAYER_CONTENT_FLAGS; ++i)
    {
        RegistryHandle* pFlag = GetFlag(i);
        // Anything but a bool is skipped and its array element keeps the caller's value.
        if (pFlag && pFlag->GetDataType() == RegistryHandle::DataType_Bool)
            pFlag->GetValue(&pFlags[i]);
    }
}

void VorpGame::LoadDynamicContentRegistry(bool* pFlags, int size)
{
    if (size != NUM_PLAYER_CONTENT_FLAGS)
    {
        VQASSERT(false, "ERROR: Dynamic content array is not 133 slots");
        return;
    }
    // Uses the same index order as SaveDynamicContentRegistry, so element 48 returns to the first
    // backdrop's first flag. False is written as well as true.
    for (int i = 0; i < NUM_PLAYER_CONTENT_FLAGS; ++i)
    {
        if (RegistryHandle* pFlag = GetFlag(i))
            pFlag->SetValue(pFlags[i]);
    }
}

void VorpGame::ClearDynamicContentRegistry()
{
    // An all-false array sent through the normal write path clears all the flags without a second
    // loop over the keys.
    bool flags[NUM_PLAYER_CONTENT_FLAGS] = {};
    LoadDynamicContentRegistry(flags, NUM_PLAYER_CONTENT_FLAGS);
}

const char* VorpGame::GetPlayerContentFlagKey(int index)
{
    // Null for an index outside 0 to 132, unlike GetFlag, which does no check.
    return index >= 0 && index < NUM_PLAYER_CONTENT_FLAGS ? GetPlayerContentFlags().m_Keys[index] : nullptr;
}

void VorpGame::ResetCollections(const char* pPrefix)
{
    char key[Registry::PATH_SIZE];
    // The trailing separator ends the path at the whole name "Collections". A prefix of "Balloon"
    // gives "SaveData\Balloon\Collections\".
    std::snprintf(key, sizeof(key), "SaveData\\%s\\Collections\\", pPrefix ? pPrefix : "");
    ContainerList<RegistryHandle*> handles;
    {
        // The inner braces end the allocation scope right after Init, so the registry query and
        // the loop run outside it.
        AllocationScope heap("Overflow", "VorpGame::ResetCollections");
        handles.Init(512, -1);
    }
    Registry::Instance()->GetHandles(&handles, key);
    for (int i = 0; i < handles.GetSize(); ++i)
    {
        RegistryHandle* pHandle = handles[i];
        // Only unsigned values are zeroed; strings, bools and other types under the same key are
        // left alone.
        if (pHandle->GetDataType() != RegistryHandle::DataType_UInt)
            continue;
        pHandle->SetValue(0u);
        StatusPrintf(SU_Engine, SI_Info, "Resetting Registry Key: \"%s%s%s\" - type: %s\n", pHandle->GetKeyName(),
                     RegistryHandle::GetSeparator(), pHandle->GetValueName(), pHandle->GetDataTypeName());
    }
}

// Walks the level order from 1 to 15 and unlocks the first level still locked, at most one per
// call. With entries 1 to 3 unlocked, the call unlocks entry 4; with all of them unlocked it
// changes nothing.
void VorpGame::UnlockNextLevel(char* pPrefix)
{
    const char* pGamePrefix = pPrefix ? pPrefix : "";
    char orderKey[Registry::PATH_SIZE];
    std::snprintf(orderKey, sizeof(orderKey), "GameData\\%s\\Progression_Order", pGamePrefix);
    Registry* pRegistry = Registry::Instance();
    for (int i = 1; i <= 15; ++i)
    {
        char valueName[8];
        std::snprintf(valueName, sizeof(valueName), "%i", i);
        RegistryHandle* pOrder = pRegistry->GetHandle(orderKey, valueName, false);
        const char* pLevelName = nullptr;
        if (pOrder && pOrder->GetDataType() == RegistryHandle::DataType_String)
            pOrder->GetValue(&pLevelName);
        if (!pLevelName)
        {
            VQASSERT(false, "ERROR: pLevelName is null for key %s and value %s", orderKey, valueName);
            // A gap in the order asserts but does not stop the search, so later entries can still
            // be unlocked.
            continue;
        }
        size_t length = std::strlen(pLevelName);
        // An empty name yields '\0', which the range check below rejects, and the length test
        // avoids reading before the string.
        char letter = length > 0 ? pLevelName[length - 1] : '\0';
        if (letter < 'A' || letter > 'Z')
        {
            VQASSERT(false, "ERROR: Weird level name '%s' encountered", pLevelName);
            continue;
        }
        char levelKey[Registry::PATH_SIZE];
        // The last letter of the name picks the save key: a name ending in 'C' under the prefix
        // "Balloon" leads to "SaveData\Balloon\C".
        std::snprintf(levelKey, sizeof(levelKey), "SaveData\\%s\\%c", pGamePrefix, letter);
        RegistryHandle* pUnlocked = pRegistry->GetHandle(levelKey, "Unlocked", true);
        if (!pUnlocked || pUnlocked->GetDataType() != RegistryHandle::DataType_Bool)
            continue;
        // Starts as true so that a read which leaves it unchanged skips the level instead of
        // unlocking it.
        bool unlocked = true;
        pUnlocked->GetValue(&unlocked);
        if (unlocked)
            continue;
        pUnlocked->SetValue(true);
        // Raised only when a level has really changed from locked to unlocked.
        if (RegistryHandle* pNew = pRegistry->GetHandle("GameData\\Shared\\Unlockables", "NewLevelUnlocked", true))
            pNew->SetValue(true);
        return;
    }
}

// True means the pop-up was queued or handed to the channel, not that it is on screen. False is
// returned only when the channel is missing on the main thread.
bool VorpGame::ShowTRCMessage(const char* pMessageId)
{
    // Lua runs only on the main thread: a pop-up raised elsewhere waits for the next tick.
    if (!Thread::IsMainThread())
    {
        SaveManager::Instance().PostTRCMessage(pMessageId);
        return true;
    }
    Channel* pChannel = GetChannel();
    if (!pChannel)
    {
        VQASSERT(false, "The console's required pop-up %s cannot be displayed: the game system's channel is null",
                 pMessageId ? pMessageId : "");
        return false;
    }
    pChannel->ExecuteMethod(ArgList("ShowTRCPopup", pMessageId ? pMessageId : "", true));
    return true;
}

bool VorpGame::HideTRCMessage(const char* pMessageId)
{
    if (Channel* pChannel = GetChannel())
        pChannel->ExecuteMethod(ArgList("HideTRCPopup", pMessageId ? pMessageId : ""));
    // True even without a channel: with nothing able to show the pop-up, there is nothing to hide.
    return true;
}

void VorpGame::ShowNextTRC()
{
    // Takes up the messages that ShowTRCMessage posted from other threads.
    SaveManager::Instance().ShowQueuedTRCMessages();
    // Waits for the script's handle to exist, then runs once until CreateSaveObjects clears the
    // flag. A controller missing since start-up gets its pop-up here, even if the earlier event
    // came too early to show one.
    if (!m_ControllerChecked && ResourceSystem::Instance()->DoesHandleExist(ResourceID("GlobalFuncs.lua")))
    {
        m_ControllerChecked = true;
        if (!m_ControllerConnected)
            OnControllerDisconnected(ArgList("ControllerDisconnected"));
    }
    ResourceHandleScope popup("UI_PopupTRC");
    // The Lua function is called only once the pop-up resource has loaded; until then each tick
    // tries again.
    if (popup.GetHandle() && popup.IsLoaded())
        ExecuteLua("ShowNextTRC", "");
}

void VorpGame::PauseTick(float)
{
    // Keeps the pop-up queue moving through the pause tick; the time argument is not used.
    ShowNextTRC();
}

void VorpGame::OnControllerConnected(const ArgList&)
{
    m_ControllerConnected = true;
    // A connection closes the low-battery pop-up as well as the disconnected one.
    HideTRCMessage("CONT_09");
    HideTRCMessage("CONT_10");
}

void VorpGame::OnControllerDisconnected(const ArgList&)
{
    // Recorded before the pop-up is requested, because ShowNextTRC reads this flag for its
    // one-time check.
    m_ControllerConnected = false;
    ShowTRCMessage("CONT_10");
}

void VorpGame::OnControllerLowBattery(const ArgList&)
{
    ShowTRCMessage("CONT_09");
}

void VorpGame::OnTabletConnected(const ArgList&)
{
    m_TabletConnected = true;
    HideTRCMessage("CONT_01");
}

void VorpGame::OnTabletDisconnected(const ArgList&) {}

void VorpGame::OnReturnToWiiDataMgr(const ArgList&)
{
    // Leaves the game for the console's data management screen and does not return, so code after
    // this call would not run.
    OSReturnToDataManager();
}

void VorpGame::OnTRCPopupResult(const ArgList& list)
{
    // The script passes the pop-up's id first and the pressed button second; either may be absent.
    const char* pId = list.GetCount() > 0 ? list.GetString(0) : nullptr;
    const char* pButton = list.GetCount() > 1 ? list.GetString(1) : nullptr;
    // strcmp must not receive null. An empty id matches no pop-up and ends at the assert below.
    if (!pId)
        pId = "";
    // Pop-ups that only inform: either button closes them.
    static const char* const kInformOnly[] = {"NAND_01", "NAND_05", "NAND_06", "NAND_08", "NAND_09",
                                              "NAND_11", "NAND_12", "CONT_01", "CONT_09", "CONT_10"};
    for (const char* pInform : kInformOnly)
    {
        if (std::strcmp(pId, pInform) == 0)
            return;
    }
    if (std::strcmp(pId, "NAND_02") == 0 || std::strcmp(pId, "NAND_03") == 0)
    {
        // Only button 2 leaves the game; any other answer just closes the pop-up.
        if (IsButton2(pButton))
            OnReturnToWiiDataMgr(list);
        return;
    }
    if (std::strcmp(pId, "NAND_07") == 0)
    {
        // Any other answer keeps the damaged file, and m_SaveHeld stays as it was, so a held save
        // remains held.
        if (!IsButton2(pButton))
            return;
        SaveManager::Instance().DeleteCorruptFile();
        // The damaged save is gone: the next save writes a new one.
        m_SaveHeld = false;
        return;
    }
    VQASSERT(false, "ERROR: Unknown TRC %s", pId);
}
