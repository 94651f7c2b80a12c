#include "Tools/Engine/Script/LuaSystem.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/EngineStandIns.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/DebugHooks.h"
#include "Tools/Engine/Foundation/ProfilerCounter.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/StringPool.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Script/LuaAsset.h"
#include "Tools/Engine/Script/LuaContext.h"
#include "Tools/Engine/Script/LuaEngineModule.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewSystem.h"

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <cstdio>
#include <cstring>

VQ_DEFINE_RESOURCE_TYPE(LuaSystem, "LuaSystem", "SystemResource", nullptr)

namespace
{
RegistryBool s_RequestFullCollection("LuaSystem", "RequestFullCollection", false);
RegistryInt s_StepCount("LuaSystem", "StepCount", 1);
RegistryInt s_StepSize("LuaSystem", "StepSize", 50);
RegistryBool s_SendMessages("LuaSystem", "SendMessages", false);

// Depth of this thread's calls of the state's allocator.
thread_local int t_AllocDepth = 0;

class AllocDepthScope
{
public:
    AllocDepthScope() { ++t_AllocDepth; }
    ~AllocDepthScope() { --t_AllocDepth; }
    AllocDepthScope(const AllocDepthScope&) = delete;
    AllocDepthScope& operator=(const AllocDepthScope&) = delete;
};

// Set by Init; the allocator runs on any thread and needs no lookup by name.
signed char s_LuaHeapID = -1;
ProfilerCounter* s_pCompletedCollections = nullptr;
ProfilerCounter* s_pMallocCount = nullptr;
ProfilerCounter* s_pReallocCount = nullptr;
ProfilerCounter* s_pFreeCount = nullptr;

ProfilerCounter* MakeCounter(const char* pName, bool frameReset)
{
    ProfilerCounter* pCounter = ProfilerCounter::GetCounter(pName);
    pCounter->SetDataType(ProfilerCounter::DataType_Int);
    pCounter->SetDefaultValue(0);
    pCounter->SetFrameReset(frameReset);
    return pCounter;
}

void CountIfProfiling(ProfilerCounter* pCounter)
{
    if (pCounter && ProfilerProbes::Instance().IsEnabled())
        pCounter->IncrementValue();
}

// A Lua error outside any protected call: nothing can recover the state.
int OnLuaPanic(lua_State* pState)
{
    const char* pMessage = lua_tostring(pState, -1);
    ShowCriticalMessage("Lua panic: %s", pMessage ? pMessage : "(no message)");
}

void GarbageCollectHook()
{
    LuaSystem::GetInstance()->GarbageCollect();
}

ArgSig PackageLoadedSig()
{
    ArgSig sig("PackageLoaded");
    sig.AddString();
    sig.AddString();
    return sig;
}

ArgSig AssetReloadedSig()
{
    ArgSig sig("AssetReloaded");
    sig.AddResourceHandle();
    return sig;
}

const char* IdText(ResourceHandle* pAsset)
{
    return pAsset ? pAsset->m_ResourceID.ToString() : "";
}

const char kPrecompiledRefused[] = "precompiled chunks load only from packages";

/// The result of a failed load as the base library gives it: nil, then the message.
int LoadFailure(lua_State* pState)
{
    lua_pushnil(pState);
    lua_insert(pState, -2);
    return 2;
}

// Lua 5.1 does not verify bytecode, so the script environment's loaders take source only: a
// script's text (a pushed chunk, a string it builds) never becomes bytecode.
int LoadStringSourceOnly(lua_State* pState)
{
    size_t length = 0;
    const char* pText = luaL_checklstring(pState, 1, &length);
    const char* pName = luaL_optstring(pState, 2, pText);
    if (length > 0 && pText[0] == LUA_SIGNATURE[0])
    {
        lua_pushnil(pState);
        lua_pushstring(pState, kPrecompiledRefused);
        return 2;
    }
    return luaL_loadbuffer(pState, pText, length, pName) == 0 ? 1 : LoadFailure(pState);
}

/// load's reader: calls the script's function for each piece, as the base library does; the
/// first piece decides between source and bytecode, so it alone is checked.
const char* ReadPieceSourceOnly(lua_State* pState, void* pFirst, size_t* pSize)
{
    luaL_checkstack(pState, 2, "too many nested functions");
    lua_pushvalue(pState, 1);
    lua_call(pState, 0, 1);
    if (lua_isnil(pState, -1))
    {
        *pSize = 0;
        return nullptr;
    }
    if (!lua_isstring(pState, -1))
        luaL_error(pState, "reader function must return a string");
    // The reserved slot keeps the piece alive while the loader reads it.
    lua_replace(pState, 3);
    const char* pPiece = lua_tolstring(pState, 3, pSize);
    bool& first = *static_cast<bool*>(pFirst);
    if (first && *pSize > 0)
    {
        first = false;
        if (pPiece[0] == LUA_SIGNATURE[0])
        {
            lua_pushstring(pState, kPrecompiledRefused);
            lua_error(pState);
        }
    }
    return pPiece;
}

int LoadSourceOnly(lua_State* pState)
{
    const char* pName = luaL_optstring(pState, 2, "=(load)");
    luaL_checktype(pState, 1, LUA_TFUNCTION);
    // The function, the name and one slot for the piece being read.
    lua_settop(pState, 3);
    bool first = true;
    return lua_load(pState, &ReadPieceSourceOnly, &first, pName) == 0 ? 1 : LoadFailure(pState);
}

// Runs inside a protected call, so a finalizer that raises unwinds to it rather than to the panic
// handler. Arguments: full collection (boolean), step count, step size; result: whether a cycle
// completed.
int CollectProtected(lua_State* pState)
{
    bool completed = false;
    if (lua_toboolean(pState, 1))
    {
        lua_gc(pState, LUA_GCCOLLECT, 0);
        completed = true;
    }
    else
    {
        const int steps = static_cast<int>(lua_tointeger(pState, 2));
        const int stepSize = static_cast<int>(lua_tointeger(pState, 3));
        for (int i = 0; i < steps && !completed; ++i)
            completed = lua_gc(pState, LUA_GCSTEP, stepSize) == 1;
    }
    lua_pushboolean(pState, completed);
    return 1;
}
} // namespace

LuaHeapScope::LuaHeapScope()
{
    MemoryManager& manager = MemoryManager::Instance();
    // Before Init there is no "Lua" heap to use: the current heap stays.
    m_Pushed = s_LuaHeapID >= 0 && manager.PushHeap(manager.GetHeap(static_cast<unsigned int>(s_LuaHeapID)));
}

LuaHeapScope::~LuaHeapScope()
{
    if (m_Pushed)
        MemoryManager::Instance().PopHeap();
}

int (*LuaSystem::s_pModuleOpener)(lua_State*) = OpenStandInEngineModule;
void (*LuaSystem::s_pShutdownHook)() = nullptr;

void LuaSystem::SetShutdownHook(void (*pHook)())
{
    s_pShutdownHook = pHook;
}

void LuaSystem::SetModuleOpener(int (*pOpener)(lua_State*))
{
    s_pModuleOpener = pOpener ? pOpener : OpenStandInEngineModule;
}

LuaSystem* LuaSystem::GetInstance()
{
    // Never destroyed: at exit the resource system may be gone before a static's destructor runs.
    static LuaSystem* s_pInstance = new LuaSystem;
    return s_pInstance;
}

LuaSystem::LuaSystem()
    : m_ReturnStringCache(), m_pLuaState(nullptr), m_ErrorHandlerRef(LUA_NOREF), m_IndexKeyRef(LUA_NOREF),
      m_CollectRef(LUA_NOREF), m_BudgetDepth(0), m_BudgetUsed(0), m_BudgetSpent(false), m_StepMode(StepMode_None),
      m_PreviousStackDepth(-1), m_pStringPool(nullptr), m_pCapturedState(nullptr), m_LineHook(false), m_HookCount(0),
      m_Added(false)
{
}

LuaSystem::~LuaSystem() {}

void LuaSystem::Init()
{
    if (m_pLuaState)
        return;
    AllocationScope heapScope("Lua", "LuaSystem");
    Heap* pHeap = MemoryManager::Instance().GetHeap("Lua");
    if (!pHeap)
        return;
    s_LuaHeapID = pHeap->GetHeapID();

    m_pLuaState = lua_newstate(&LuaSystem::CustomAlloc, nullptr);
    VQASSERT(m_pLuaState != NULL, "Lua State failed to initialize.");
    Resource::Init("LuaSystemResource", false);
    ResourceSystem::Instance()->AddResource(this);
    m_Added = true;
    if (!m_pLuaState)
        return;
    lua_atpanic(m_pLuaState, &OnLuaPanic);
    // One closure of the error handler for every protected call, so calls allocate nothing for it.
    lua_pushcfunction(m_pLuaState, &LuaSystem::Debug_OnPcallError);
    m_ErrorHandlerRef = luaL_ref(m_pLuaState, LUA_REGISTRYINDEX);
    lua_pushliteral(m_pLuaState, "__index");
    m_IndexKeyRef = luaL_ref(m_pLuaState, LUA_REGISTRYINDEX);
    lua_pushcfunction(m_pLuaState, &CollectProtected);
    m_CollectRef = luaL_ref(m_pLuaState, LUA_REGISTRYINDEX);

    const lua_CFunction libraries[] = {luaopen_base, luaopen_math, luaopen_string, luaopen_table, luaopen_debug};
    for (lua_CFunction open : libraries)
    {
        lua_pushcfunction(m_pLuaState, open);
        lua_call(m_pLuaState, 0, 0);
    }
    // Scripts come only from packages: file loaders would read any file on the host.
    lua_pushnil(m_pLuaState);
    lua_setfield(m_pLuaState, LUA_GLOBALSINDEX, "dofile");
    lua_pushnil(m_pLuaState);
    lua_setfield(m_pLuaState, LUA_GLOBALSINDEX, "loadfile");
    lua_pushcfunction(m_pLuaState, &LoadStringSourceOnly);
    lua_setfield(m_pLuaState, LUA_GLOBALSINDEX, "loadstring");
    lua_pushcfunction(m_pLuaState, &LoadSourceOnly);
    lua_setfield(m_pLuaState, LUA_GLOBALSINDEX, "load");

    m_pStringPool = new StringPool(64, -1);

    lua_pushcfunction(m_pLuaState, s_pModuleOpener);
    lua_call(m_pLuaState, 0, 0);
    lua_settop(m_pLuaState, 0);

#if defined(_OPTIMIZED)
    lua_pushstring(m_pLuaState, "_OPTIMIZED");
#else
    lua_pushstring(m_pLuaState, "_DEBUG");
#endif
    lua_setfield(m_pLuaState, LUA_GLOBALSINDEX, "DEFINE_BuildConfig");
    lua_pushstring(m_pLuaState, "WII");
    lua_setfield(m_pLuaState, LUA_GLOBALSINDEX, "DEFINE_PlatformType");

    lua_gc(m_pLuaState, LUA_GCSTOP, 0);

    m_Chunks.Init(128, -1, 1.0f);
    m_LuaContexts.Init(StackCapacity);
    m_LuaObjects.Init(StackCapacity);
    m_StepMode = StepMode_None;
    m_PreviousStackDepth = -1;
    m_pCapturedState = nullptr;
    m_LineHook = false;
    m_HookCount = 0;
    {
        AllocationScope debugHeap(MemoryManager::Instance().GetHeap("Debug") ? "Debug" : "Lua", "LuaSystem");
        m_Breakpoints.Init(32, -1);
        m_CallStack.Init(16, -1);
    }
    g_DebugHooks.m_pExternalBreakpoint = &LuaSystem::Debug_ExternalBreakpoint;

    Channel* pChannel = ResourceSystem::Instance()->GetChannel();
    pChannel->AddEventListener(EventMap<LuaSystem>(PackageLoadedSig(), this, &LuaSystem::OnPackageLoaded));
    s_pCompletedCollections = MakeCounter("LuaSystem\\CompletedCollections", false);
    s_pMallocCount = MakeCounter("LuaSystem\\MallocCount", true);
    s_pReallocCount = MakeCounter("LuaSystem\\ReallocCount", true);
    s_pFreeCount = MakeCounter("LuaSystem\\FreeCount", true);
    pChannel->AddEventListener(EventMap<LuaSystem>(AssetReloadedSig(), this, &LuaSystem::OnAssetReloaded));
    g_ScriptHooks.m_pGarbageCollect = &GarbageCollectHook;
}

void LuaSystem::Uninit()
{
    LuaHeapScope heapScope;
    if (s_pShutdownHook)
        s_pShutdownHook();
    LuaEngineModule::ResetLastHit();
    if (g_ScriptHooks.m_pGarbageCollect == &GarbageCollectHook)
        g_ScriptHooks.m_pGarbageCollect = nullptr;
    if (g_DebugHooks.m_pExternalBreakpoint == &LuaSystem::Debug_ExternalBreakpoint)
        g_DebugHooks.m_pExternalBreakpoint = nullptr;
    if (m_pLuaState)
    {
        // The captured values hold pooled texts and registry references: they go first.
        ClearCallStack();
        m_CallStack.UnInit();
        m_Breakpoints.UnInit();
        m_StepMode = StepMode_None;
        m_LineHook = false;
        Channel* pChannel = ResourceSystem::Instance()->GetChannel();
        pChannel->RemoveEventListener(EventMap<LuaSystem>(AssetReloadedSig(), this, &LuaSystem::OnAssetReloaded));
        pChannel->RemoveEventListener(EventMap<LuaSystem>(PackageLoadedSig(), this, &LuaSystem::OnPackageLoaded));
        delete m_pStringPool;
        m_pStringPool = nullptr;
        // lua_close runs the finalizers left, under a budget of their own: one that loops cannot
        // hold up the shutdown.
        StartBudget();
        lua_close(m_pLuaState);
        m_pLuaState = nullptr;
        m_ErrorHandlerRef = LUA_NOREF;
        m_IndexKeyRef = LUA_NOREF;
        m_CollectRef = LUA_NOREF;

        const char* pKey = nullptr;
        ChunkData chunk;
        m_Chunks.EnumReset();
        while (m_Chunks.EnumNext(&pKey, &chunk))
        {
            VQfree(const_cast<char*>(pKey));
            // Nothing the channels hold may point at a freed record.
            DropChunkRecords(&chunk, nullptr);
            if (chunk.m_pLuaResourceHandle)
                for (int i = 0; i < chunk.m_RefCount; ++i)
                    chunk.m_pLuaResourceHandle->Release();
        }
        m_Chunks.UnInit();
        m_LuaContexts.UnInit();
        m_LuaObjects.UnInit();
    }
    if (m_Added)
        ResourceSystem::Instance()->RemoveResource(this);
    m_Added = false;
    Resource::Uninit();
}

void LuaSystem::SetGlobalRaw(const char* pName)
{
    // Raw: a script's guard on its globals (an erroring __newindex) must not run outside a
    // protected call.
    lua_pushstring(m_pLuaState, pName);
    lua_insert(m_pLuaState, -2);
    lua_rawset(m_pLuaState, LUA_GLOBALSINDEX);
}

void LuaSystem::FormChunkName(char* pBuffer, const char* pIdText)
{
    std::snprintf(pBuffer, ChunkNameSize, "%s_Chunk", pIdText);
}

bool LuaSystem::LoadChunk(ResourceHandle* pAsset, const char* pBuffer, int size, bool allowBytecode)
{
    if (!m_pLuaState)
        return false;
    LuaHeapScope heapScope;
    const char* pId = IdText(pAsset);
    if (pId[0] == '\0')
    {
        StatusPrintf(SU_Engine, SI_Error, "LuaSystem::LoadChunk('') - Unable to load a chunk with no name.\n");
        return false;
    }
    char chunkName[ChunkNameSize];
    FormChunkName(chunkName, pId);
    ScopeLock lock(m_Lock);

    int status;
    if (!allowBytecode && size > 0 && pBuffer[0] == LUA_SIGNATURE[0])
    {
        status = LUA_ERRSYNTAX;
        lua_pushstring(m_pLuaState, "precompiled chunks load only from packages");
    }
    else
        status = luaL_loadbuffer(m_pLuaState, pBuffer, static_cast<size_t>(size > 0 ? size : 0), chunkName);
    if (status != 0)
    {
        const char* pMessage = lua_tostring(m_pLuaState, -1);
        if (!pMessage)
            pMessage = "";
        Debug_SendError(pId, -1, pMessage);
        if (status == LUA_ERRSYNTAX)
            VQASSERT(FALSE, "Lua Syntax Error in '%s':\n%s", pId, pMessage);
        else if (status == LUA_ERRMEM)
            VQASSERT(FALSE, "Lua Memory Allocation Error in '%s':\n%s", pId, pMessage);
        else
            VQASSERT(FALSE, "Lua Unknown Error in '%s':\n%s", pId, pMessage);
        lua_settop(m_pLuaState, 0);
        return false;
    }
    SetGlobalRaw(chunkName);
    AddChunkRef(pAsset);
    return true;
}

bool LuaSystem::UnloadChunk(ResourceHandle* pAsset)
{
    ScopeLock lock(m_Lock);
    RemoveChunkRef(pAsset);
    return true;
}

void LuaSystem::AddChunkRef(ResourceHandle* pAsset)
{
    if (!m_pLuaState || !pAsset)
        return;
    ScopeLock lock(m_Lock);
    LuaHeapScope heapScope;
    const char* pId = IdText(pAsset);
    const char* pKey = nullptr;
    ChunkData chunk;
    if (!m_Chunks.Get(pId, &pKey, &chunk))
    {
        std::memset(&chunk, 0, sizeof(chunk));
        size_t length = std::strlen(pId) + 1;
        char* pCopy = static_cast<char*>(VQmalloc(length, __FILE__, __LINE__));
        std::memcpy(pCopy, pId, length);
        pKey = pCopy;
    }
    chunk.m_pLuaResourceHandle = pAsset;
    pAsset->AddRef();
    ++chunk.m_RefCount;
    m_Chunks.Add(pKey, chunk);
}

void LuaSystem::RemoveChunkRef(ResourceHandle* pAsset)
{
    if (!m_pLuaState || !pAsset)
        return;
    ScopeLock lock(m_Lock);
    LuaHeapScope heapScope;
    const char* pId = IdText(pAsset);
    const char* pKey = nullptr;
    ChunkData chunk;
    if (!m_Chunks.Get(pId, &pKey, &chunk))
        return;
    // A count already at 0 has no handle reference left to give back: the entry just goes.
    bool hadRef = chunk.m_RefCount > 0;
    VQASSERT(hadRef, "RefCount is already zero!\nAttempting to Remove Chunck Ref for: %s",
             pAsset->m_pResource ? pAsset->m_pResource->GetName() : pId);
    if (hadRef)
    {
        --chunk.m_RefCount;
        if (chunk.m_pLuaResourceHandle)
            chunk.m_pLuaResourceHandle->Release();
        if (chunk.m_RefCount > 0)
        {
            m_Chunks.Add(pKey, chunk);
            return;
        }
    }
    char chunkName[ChunkNameSize];
    FormChunkName(chunkName, pKey);
    lua_pushnil(m_pLuaState);
    SetGlobalRaw(chunkName);
    m_Chunks.Remove(pKey);
    VQASSERT(!chunk.m_pLuaEventHandlers || chunk.m_pLuaEventHandlers->GetSize() == 0,
             "LuaEventHandlers have not been unregistered");
    // Leftovers would leave channels calling freed records: they go now, each logged.
    DropChunkRecords(&chunk, "LuaSystem::RemoveChunkRef");
    VQfree(const_cast<char*>(pKey));
}

const LuaSystem::ChunkData* LuaSystem::FindChunk(const char* pIdText)
{
    if (!m_pLuaState)
        return nullptr;
    ChunkData* pChunk = nullptr;
    return m_Chunks.GetAsPointer(pIdText, &pChunk) ? pChunk : nullptr;
}

bool LuaSystem::ExecuteLuaAsset(ResourceHandle* pAsset)
{
    if (!pAsset || !pAsset->m_pResource)
        return false;
    char chunkName[ChunkNameSize];
    FormChunkName(chunkName, pAsset->m_pResource->GetName());
    return ExecuteFunction(chunkName, "");
}

void LuaSystem::GarbageCollect()
{
    if (!m_pLuaState)
        return;
    ScopeLock lock(m_Lock);
    LuaHeapScope heapScope;
    const bool full = s_RequestFullCollection;
    if (full)
        s_RequestFullCollection = false;
    const int steps = s_StepCount;
    if (!full && steps <= 0)
        return;
    if (!lua_checkstack(m_pLuaState, 5))
    {
        StatusPrintf(SU_Engine, SI_Error, "LuaSystem::GarbageCollect() - No stack space for the collection\n");
        return;
    }
    BudgetScope budget(this);
    const int base = lua_gettop(m_pLuaState);
    PushErrorHandler();
    lua_rawgeti(m_pLuaState, LUA_REGISTRYINDEX, m_CollectRef);
    lua_pushboolean(m_pLuaState, full);
    lua_pushinteger(m_pLuaState, steps);
    lua_pushinteger(m_pLuaState, s_StepSize);
    const int status = lua_pcall(m_pLuaState, 3, 1, base + 1);
    // Lua's step and full collection set a new threshold, and a finalizer that raised leaves
    // GCTM's: stopped again, the collector runs only here, under the protected call.
    lua_gc(m_pLuaState, LUA_GCSTOP, 0);
    if (status != 0)
        LogCallFailure(m_pLuaState, status, "LuaSystem::GarbageCollect() - ", "", "", nullptr);
    else if (lua_toboolean(m_pLuaState, -1))
        CountIfProfiling(s_pCompletedCollections);
    lua_settop(m_pLuaState, base);
}

void LuaSystem::ForceFullGarbageCollect()
{
    s_RequestFullCollection = true;
    GarbageCollect();
}

void LuaSystem::OnPackageLoaded(const ArgList&)
{
    RealtimePreviewSystem::Instance()->SendLuaSync();
}

void LuaSystem::OnAssetReloaded(const ArgList& args)
{
    ResourceHandle* pHandle = args.GetResourceHandle(0);
    Resource* pResource = pHandle ? pHandle->m_pResource : nullptr;
    if (!pResource || pResource->GetResourceType() != LuaAsset::StaticType())
        return;
    ScopeLock lock(m_Lock);
    const ChunkData* pChunk = FindChunk(pResource->GetName());
    if (pChunk && pChunk->m_pLuaResourceHandle && pChunk->m_RefCount > 0)
        ExecuteLuaAsset(pChunk->m_pLuaResourceHandle);
}

bool LuaSystem::IsInsideAllocation()
{
    return t_AllocDepth > 0;
}

void* LuaSystem::CustomAlloc(void*, void* pBlock, size_t oldSize, size_t newSize)
{
    AllocDepthScope depth;
    LuaHeapScope heapScope;
    if (newSize == 0)
    {
        CountIfProfiling(s_pFreeCount);
        VQfree(pBlock);
        return nullptr;
    }
    GetInstance()->SendLuaMallocInfo(newSize);
    // No collection here: Lua 5.1 has no emergency collection, and one run from inside an
    // allocation could free an object still being built (a new table is linked before its parts
    // are allocated) or run a finalizer in the middle of an instruction. The failed call collects.
    MemoryManager& manager = MemoryManager::Instance();
    if (!pBlock)
    {
        CountIfProfiling(s_pMallocCount);
        return manager.MallocWithoutDebugHeap(static_cast<unsigned long>(newSize), __FILE__, __LINE__);
    }
    CountIfProfiling(s_pReallocCount);
    void* pNew = manager.ReallocWithoutDebugHeap(pBlock, static_cast<unsigned long>(newSize), __FILE__, __LINE__);
    // Lua 5.1 takes a shrink as unable to fail: the old block is big enough.
    return pNew || newSize > oldSize ? pNew : pBlock;
}

void LuaSystem::Debug_SendError(const char* pFile, int line, const char* pMessage)
{
    RealtimePreviewSystem::Instance()->SendLuaError(pFile, line, pMessage);
}
