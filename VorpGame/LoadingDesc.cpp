/*
 * Resets the level and front-end load requests to a fresh, not yet started state.
 */
#include "VorpGame/LoadingDesc.h"

#include "Tools/Engine/Core/ResourceHandle.h"

#include <cstdio>

namespace
{
void CopyName(char* pOut, const char* pName)
{
    // Passing null to "%s" is undefined, so null becomes an empty string.
    std::snprintf(pOut, LoadingStateLevelType::NameSize, "%s", pName ? pName : "");
}
} // namespace

void LoadingStateLevelType::Reset(const char* pDatabase, const char* pSharedPackage, const char* pCheckpoint)
{
    m_LoadStarted = false;
    m_LevelSharedLoaded = false;
    CopyName(m_DatabaseName, pDatabase);
    CopyName(m_LevelSharedPackage, pSharedPackage);
    CopyName(m_StartingCheckpointName, pCheckpoint);
    if (m_pStartingSectorHandle)
        m_pStartingSectorHandle->Release();
    // Cleared after the release, so a second Reset cannot drop the same reference twice.
    m_pStartingSectorHandle = nullptr;
}

void LoadingStateFrontEndUIType::Reset(const char* pDatabase)
{
    m_LoadStarted = false;
    m_FrontEndLevelLoaded = false;
    CopyName(m_DatabaseName, pDatabase);
}
