#include "VorpGame/DynamicContentSeams.h"

#include "Tools/Engine/Data/SaveManager.h"
#include "Tools/Engine/Foundation/Lock.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/Thread.h"

#include <cstring>

namespace
{
/// Stands in for the save manager's host during a loader-thread read: keeps the pop-ups raised, so
/// none reaches the game system (and its scripts) from that thread. There is no registry there.
class OffMainThreadHost : public ISaveManagerHost
{
public:
    enum
    {
        MaxPopups = 8,
        IdBytes = 16,
    };
    void ShowTRCMessage(const char* id) override
    {
        if (m_Count < MaxPopups)
        {
            std::strncpy(m_Ids[m_Count], id ? id : "", IdBytes - 1);
            m_Ids[m_Count][IdBytes - 1] = 0;
            ++m_Count;
        }
    }
    bool HasRegistry() override { return false; }
    const char* GetRegistryString(const char*) override { return nullptr; }
    void SetRegistryString(const char*, const char*) override {}

    char m_Ids[MaxPopups][IdBytes] = {};
    int m_Count = 0;
};
} // namespace

namespace DynamicContentSeams
{
Lock& GetSaveManagerLock()
{
    static Lock s_Lock;
    return s_Lock;
}

int LoadFile(const char* pName, ISerializeable* pData)
{
    ScopeLock lock(GetSaveManagerLock());
    SaveManager& manager = SaveManager::Instance();
    if (Thread::IsMainThread())
        return manager.Load(pName, pData);
    OffMainThreadHost host;
    ISaveManagerHost* pHost = manager.GetHost();
    manager.SetHost(&host);
    int result = manager.Load(pName, pData);
    manager.SetHost(pHost);
    for (int i = 0; i < host.m_Count; ++i)
        RaisePopupOffMainThread(host.m_Ids[i]);
    return result;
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
    StatusPrintf(SU_Engine, SI_Warning, "DynamicContent: pop-up %s raised off the main thread is not shown\n", pId);
}
} // namespace DynamicContentSeams
