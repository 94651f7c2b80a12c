#include "VorpGame/DynamicContentSeams.h"

#include "Tools/Engine/Data/SaveManager.h"
#include "Tools/Engine/Foundation/Lock.h"

namespace DynamicContentSeams
{
Lock& GetSaveManagerLock()
{
    return SaveManager::Instance().GetLock();
}

int LoadFile(const char* pName, ISerializeable* pData)
{
    // Off the main thread the save manager queues the pop-ups a read raises for the main thread's
    // next tick (Lua, which shows them, runs only there).
    ScopeLock lock(GetSaveManagerLock());
    return SaveManager::Instance().Load(pName, pData);
}

int SaveFile(const char* pName, ISerializeable* pData)
{
    ScopeLock lock(GetSaveManagerLock());
    return SaveManager::Instance().Save(pName, pData);
}

int VerifyFile(const char* pName, unsigned long bytes)
{
    ScopeLock lock(GetSaveManagerLock());
    return SaveManager::Instance().VerifyFile(pName, bytes);
}

int CheckAvailableSpace(unsigned long bytes, unsigned long inodes)
{
    ScopeLock lock(GetSaveManagerLock());
    return SaveManager::Instance().CheckAvailableSpace(bytes, inodes);
}

void RaisePopupOffMainThread(const char* pId)
{
    SaveManager::Instance().PostTRCMessage(pId);
}
} // namespace DynamicContentSeams
