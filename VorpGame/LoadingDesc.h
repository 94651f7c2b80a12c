#pragma once
// The game system's one load request: a front end or a level, overwritten by each new request.
#include <cstring>

class ResourceHandle;

enum LoadingType
{
    LoadingType_Startup = 0, // not used
    LoadingType_FrontEndUI = 1,
    LoadingType_Level = 2,
    LoadingType_NotLoading = 3,
};

struct LoadingStateLevelType
{
    enum
    {
        NameSize = 64,
    };
    /// Clears both flags, copies the names (each cut to 63 characters; null is empty) and releases
    /// the sector handle.
    void Reset(const char* pDatabase, const char* pSharedPackage, const char* pCheckpoint);
    bool AllLoaded() const { return m_LevelSharedLoaded && m_LoadStarted; }

    char m_DatabaseName[NameSize];
    char m_StartingCheckpointName[NameSize];
    bool m_LoadStarted;
    bool m_LevelSharedLoaded;
    /// Always the level name too.
    char m_LevelSharedPackage[NameSize];
    ResourceHandle* m_pStartingSectorHandle;
};

struct LoadingStateFrontEndUIType
{
    enum
    {
        NameSize = 64,
    };
    /// Clears both flags and copies the name, which is also the front end's level package.
    void Reset(const char* pDatabase);
    bool AllLoaded() const { return m_FrontEndLevelLoaded && m_LoadStarted; }

    char m_DatabaseName[NameSize];
    bool m_LoadStarted;
    bool m_FrontEndLevelLoaded;
};

struct LoadingDescType
{
    LoadingType m_Type;
    /// Read when `m_Type` is LoadingType_Level.
    LoadingStateLevelType m_LevelState;
    /// Read when `m_Type` is LoadingType_FrontEndUI.
    LoadingStateFrontEndUIType m_FrontEndUIState;
};
