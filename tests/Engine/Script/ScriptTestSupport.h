#pragma once
// A running resource system with the script types registered, a "Lua" heap, the Lua system started,
// and helpers that make Lua assets from text and read the log.
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/EngineStandIns.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Foundation/DebugHooks.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Script/LuaAsset.h"
#include "Tools/Engine/Script/LuaObject.h"
#include "Tools/Engine/Script/LuaSystem.h"
#include "Tools/Engine/Script/ResTypeAsset.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/LuaHarness.h"
#include "tests/Support/TestHeaps.h"
#include "tests/Support/ToolsLinkTap.h"
#include "tests/Support/ResourceSystemReset.h"

#include <lua.h>

#include <mutex>
#include <string>
#include <vector>

/// The log lines since the last clear (the console hook sees every line).
inline std::vector<std::string>& LogLines()
{
    static std::vector<std::string> s_Lines;
    return s_Lines;
}
inline std::mutex& LogMutex()
{
    static std::mutex s_Mutex;
    return s_Mutex;
}
inline void CaptureLog(const char* pText)
{
    std::lock_guard<std::mutex> lock(LogMutex());
    LogLines().push_back(pText);
}
inline bool LogContains(const std::string& text)
{
    std::lock_guard<std::mutex> lock(LogMutex());
    for (const std::string& line : LogLines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

/// The stored form of a script asset: big-endian size, then the chunk.
inline std::string StoredForm(const std::string& chunk)
{
    return LuaStoredForm(chunk);
}

/// Runs an asset type's data load on a stored form, as a package loader does.
template <class T> inline void LoadStored(T* pAsset, std::string bytes)
{
    LoadLuaStoredForm(pAsset, bytes);
}

class ScriptTest : public AssertCaptureTest
{
protected:
    static void SetUpTestSuite()
    {
        // One "Lua" heap for the process, made by the first test that asks.
        static const MemoryRegistryValue kLuaValues[] = {
            {"Size", 0x400000, nullptr}, {"Bank", 2, nullptr}, {"Alignment", 32, nullptr}};
        static const MemoryRegistryHeap kHeaps[] = {{"Lua", kLuaValues, 3}};
        UseTestHeaps(kHeaps, 1);
    }

    void SetUp() override
    {
        Thread::SetMainThreadId(Thread::GetCurrentThreadId());
        ProfilerProbes::Instance().Init();
        m_ProfilerWasEnabled = ProfilerProbes::Instance().IsEnabled();
        g_DebugHooks.m_pSendConsoleMessage = &CaptureLog;
        m_pResources = ResourceSystem::Instance();
        m_pResources->Init();
        Asset::Register();
        LuaSystem::Register();
        LuaAsset::Register();
        ResTypeAsset::Register();
        m_Tap.Clear();
        if (m_StartLua)
            Lua()->Init();
        ClearLog();
    }

    void TearDown() override
    {
        for (Asset* pAsset : m_Assets)
        {
            m_pResources->RemoveResource(pAsset);
            pAsset->Uninit();
            delete pAsset;
        }
        m_Assets.clear();
        g_DebugHooks.m_pSendConsoleMessage = nullptr;
        AssertCaptureTest::TearDown();
        // The next test starts on a new state: globals, guards and chunks a test left would carry over.
        if (m_pResources->IsRunning())
            Lua()->Uninit();
        StopResourceSystem();
        // Timers made while profiling live for the process; a test that profiles must not make them for the next.
        ProfilerProbes::Instance().SetEnabled(m_ProfilerWasEnabled);
    }

    static LuaSystem* Lua() { return LuaSystem::GetInstance(); }
    static lua_State* State() { return Lua()->GetLuaState(); }
    static void ClearLog()
    {
        std::lock_guard<std::mutex> lock(LogMutex());
        LogLines().clear();
    }

    /// A loaded script asset of that id whose chunk is `chunk`, added to the resource system.
    template <class T = LuaAsset> T* MakeAsset(const char* pId, const std::string& chunk, unsigned int packageId = 1)
    {
        T* pAsset = new T;
        pAsset->Resource::Init(ResourceID(pId), pId, false);
        pAsset->SetPackageID(packageId, nullptr);
        LoadStored(pAsset, StoredForm(chunk));
        m_pResources->AddResource(pAsset);
        m_Assets.push_back(pAsset);
        return pAsset;
    }
    /// The asset's handle, which lives as long as the asset is attached.
    ResourceHandle* Handle(Asset* pAsset)
    {
        ResourceHandle* pHandle = m_pResources->GetHandle(pAsset->GetResourceID());
        pHandle->Release();
        return pHandle;
    }

    /// The probe scripts' global "calls" (each call they heard), emptied for the next check.
    static std::string TakeCalls()
    {
        lua_getfield(State(), LUA_GLOBALSINDEX, "calls");
        std::string calls = lua_isstring(State(), -1) ? lua_tostring(State(), -1) : "";
        lua_pop(State(), 1);
        lua_pushstring(State(), "");
        lua_setfield(State(), LUA_GLOBALSINDEX, "calls");
        return calls;
    }

    int ChunkCount(const char* pId)
    {
        const LuaSystem::ChunkData* pChunk = Lua()->FindChunk(pId);
        return pChunk ? pChunk->m_RefCount : 0;
    }
    /// The Lua type of a global.
    int GlobalType(const char* pName)
    {
        lua_getfield(State(), LUA_GLOBALSINDEX, pName);
        int type = lua_type(State(), -1);
        lua_pop(State(), 1);
        return type;
    }

    bool m_StartLua = true;
    bool m_ProfilerWasEnabled = false;
    ResourceSystem* m_pResources = nullptr;
    std::vector<Asset*> m_Assets;
    /// The tools-link packets the scripts' systems sent.
    ToolsLinkTap m_Tap;
};
