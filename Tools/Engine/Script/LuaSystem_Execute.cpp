#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/ProfilerTimer.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Script/LuaContext.h"
#include "Tools/Engine/Script/LuaObject.h"
#include "Tools/Engine/Script/LuaSystem.h"

#include <lauxlib.h>
#include <lua.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace
{
const char kFunctionPrefix[] = "LuaSystem::ExecuteFunctionV() - '%s(%s)' - ";
const char kObjectPrefix[] = "LuaSystem::ExecuteObjectFunctionV() - '%s:%s(%s)' - ";

/// The two timers of a call; their names are formatted only while the profiler runs.
class CallTimers
{
public:
    CallTimers(const char* pClassName, const char* pFunctionName)
    {
        if (!ProfilerProbes::Instance().IsEnabled() || !Thread::IsMainThread())
            return;
        char name[256];
        if (pClassName)
        {
            std::snprintf(name, sizeof(name), "Lua\\%s\\%s", pClassName, pFunctionName);
            m_Timer.emplace(name);
            std::snprintf(name, sizeof(name), "LuaSystem\\Class Functions\\%s\\%s", pClassName, pFunctionName);
        }
        else
        {
            std::snprintf(name, sizeof(name), "Lua\\%s", pFunctionName);
            m_Timer.emplace(name);
            std::snprintf(name, sizeof(name), "LuaSystem\\Global Functions\\%s", pFunctionName);
        }
        m_Stackless.emplace(name);
    }

private:
    std::optional<ProfilerTimer_Scope> m_Timer;
    std::optional<ProfilerTimer_Scope_Stackless> m_Stackless;
};

/// A log line of a call: the call's prefix (function or object form), then the detail.
void LogCall(const char* pPrefix, const char* pA, const char* pB, const char* pC, const char* pDetail, ...)
    __attribute__((format(printf, 5, 6)));
void LogCall(const char* pPrefix, const char* pA, const char* pB, const char* pC, const char* pDetail, ...)
{
    char head[512];
    if (pC)
        std::snprintf(head, sizeof(head), pPrefix, pA, pB, pC);
    else
        std::snprintf(head, sizeof(head), pPrefix, pA, pB);
    char tail[1024];
    va_list args;
    va_start(args, pDetail);
    std::vsnprintf(tail, sizeof(tail), pDetail, args);
    va_end(args);
    StatusPrintf(SU_Engine, SI_Error, "%s%s", head, tail);
}

/// Stack slots a lookup needs beyond its result.
const int kLookupSlots = 4;

int IndexProtected(lua_State* pState)
{
    lua_gettable(pState, 1);
    return 1;
}

/// Whether indexing the value at `index` can run no script code: a table whose chain of __index
/// values holds tables only. `indexKeyRef` is the registry reference of the string "__index".
bool IsPlainLookup(lua_State* pState, int index, int indexKeyRef)
{
    if (!lua_istable(pState, index))
        return false;
    if (!lua_getmetatable(pState, index))
        return true;
    // A metatable on the stack: follow its __index while that is a table.
    for (int depth = 0; depth < 32; ++depth)
    {
        lua_rawgeti(pState, LUA_REGISTRYINDEX, indexKeyRef);
        lua_rawget(pState, -2);
        lua_remove(pState, -2);
        if (!lua_istable(pState, -1))
        {
            const bool none = lua_isnil(pState, -1);
            lua_pop(pState, 1);
            return none;
        }
        if (!lua_getmetatable(pState, -1))
        {
            lua_pop(pState, 1);
            return true;
        }
        lua_remove(pState, -2);
    }
    lua_pop(pState, 1);
    return false;
}

/// Pushes value[key]. A lookup may run script code (an __index function, a strict-globals guard)
/// that raises, which outside a protected call would stop the engine: such lookups run in a
/// protected call of their own, and one that raises gives nil (which the protected call of the
/// function then fails on).
void PushField(lua_State* pState, int index, const char* pKey, int indexKeyRef)
{
    if (IsPlainLookup(pState, index, indexKeyRef))
    {
        lua_getfield(pState, index, pKey);
        return;
    }
    if (index < 0 && index > LUA_REGISTRYINDEX)
        index = lua_gettop(pState) + index + 1;
    lua_pushcfunction(pState, &IndexProtected);
    lua_pushvalue(pState, index);
    lua_pushstring(pState, pKey);
    const int status = lua_pcall(pState, 2, 1, 0);
    // The lookup may have run collectgarbage; see ProtectedCall.
    lua_gc(pState, LUA_GCSTOP, 0);
    if (status != 0)
    {
        lua_pop(pState, 1);
        lua_pushnil(pState);
    }
}

bool IsIntRange(lua_Number value)
{
    return !std::isnan(value) && value >= -2147483648.0f && value < 2147483648.0f;
}
} // namespace

void LuaSystem::CollectAfterMemoryError(int status)
{
    // The heaps are full of what the call left: collect now, between calls, where it is safe, so
    // the next call (and the rest of the game) has the memory back.
    if (status == LUA_ERRMEM)
        ForceFullGarbageCollect();
}

bool LuaSystem::CheckStack(int extra, const char* pPrefix, const char* pA, const char* pB, const char* pC)
{
    if (lua_checkstack(m_pLuaState, extra))
        return true;
    LogCall(pPrefix, pA, pB, pC, "No stack space for function arguments\n");
    return false;
}

int LuaSystem::PushArguments(const char* pSignature, va_list* pArgs, const char* pPrefix, const char* pA,
                             const char* pB, const char* pC)
{
    for (const char* p = pSignature; *p && *p != '>'; ++p)
    {
        switch (*p)
        {
        case 'b':
            lua_pushboolean(m_pLuaState, va_arg(*pArgs, int));
            break;
        case 'd':
        case 'f':
            lua_pushnumber(m_pLuaState, static_cast<lua_Number>(va_arg(*pArgs, double)));
            break;
        case 'i':
            lua_pushinteger(m_pLuaState, va_arg(*pArgs, int));
            break;
        case 's':
            lua_pushstring(m_pLuaState, va_arg(*pArgs, const char*));
            break;
        default:
            LogCall(pPrefix, pA, pB, pC, "invalid argument type '%c'\n", *p);
            return PushResult_BadLetter;
        }
    }
    return PushResult_Done;
}

void LuaSystem::PushErrorHandler()
{
    lua_rawgeti(m_pLuaState, LUA_REGISTRYINDEX, m_ErrorHandlerRef);
}

int LuaSystem::ProtectedCall(int numArgs, int numResults, int handlerIndex)
{
    LuaContext* pContext = GetLuaContext();
    if (pContext)
        pContext->Bind();
    int status = lua_pcall(m_pLuaState, numArgs, numResults, handlerIndex);
    // A script may run or restart the collector (collectgarbage); stopped again here, no
    // collection (and no finalizer) runs in what the engine allocates outside a protected call.
    lua_gc(m_pLuaState, LUA_GCSTOP, 0);
    if (pContext)
        pContext->Unbind();
    // The handler stays below the results until the caller resets the stack past it: removing it
    // here would only move the results down.
    return status;
}

namespace
{
/// Instructions one outermost call may run; 0 or less: no budget. Generous: a frame's scripts run
/// a few thousand.
RegistryInt s_InstructionBudget("LuaSystem", "InstructionBudget", 100000000);
} // namespace

void LuaSystem::StartBudget()
{
    m_BudgetUsed = 0;
    m_BudgetSpent = false;
    // Installed again for every outermost call, so a script that cleared it (debug.sethook) gets
    // it back at the next one.
    SetStateHook(m_pLuaState, s_InstructionBudget > 0 ? HookInterval : 0);
}

void LuaSystem::SetStateHook(lua_State* pState, int count)
{
    if (pState == m_pLuaState)
        m_HookCount = count;
    const int mask = (count > 0 ? LUA_MASKCOUNT : 0) | (m_LineHook ? LUA_MASKLINE : 0);
    lua_sethook(pState, mask ? &LuaSystem::OnStateHook : nullptr, mask, count > 0 ? count : 0);
}

void LuaSystem::OnStateHook(lua_State* pState, lua_Debug* pDebug)
{
    if (pDebug->event == LUA_HOOKCOUNT)
        OnCountHook(pState, pDebug);
    else if (pDebug->event == LUA_HOOKLINE)
        Debug_OnHook(pState, pDebug);
}

void LuaSystem::OnCountHook(lua_State* pState, lua_Debug* pDebug)
{
    const int budget = s_InstructionBudget;
    if (pDebug->event != LUA_HOOKCOUNT || budget <= 0)
        return;
    LuaSystem* pSystem = GetInstance();
    // Each thread (coroutine) has its own hook count; it is what ran since this thread's last hook.
    const int interval = lua_gethookcount(pState);
    pSystem->m_BudgetUsed += interval;
    if (!pSystem->m_BudgetSpent && pSystem->m_BudgetUsed <= budget)
    {
        // A coroutine made while the budget was spent runs on that budget's count of 1.
        if (interval != HookInterval)
            pSystem->SetStateHook(pState, HookInterval);
        return;
    }
    // Spent: from here on every instruction raises, so a script that catches the error (pcall)
    // cannot run on; the next outermost call starts a new budget.
    pSystem->m_BudgetSpent = true;
    // Inside a hook, hooks are off: a collection run by the message's allocation would run its
    // finalizers unmetered.
    lua_gc(pState, LUA_GCSTOP, 0);
    pSystem->SetStateHook(pState, 1);
    if (pState != pSystem->m_pLuaState)
        pSystem->SetStateHook(pSystem->m_pLuaState, 1);
    lua_getinfo(pState, "Sl", pDebug);
    // Formatted here: Lua's own "%d" goes through its float numbers and prints 1e+08.
    char message[LUA_IDSIZE + 64];
    std::snprintf(message, sizeof(message), "%s:%d: instruction budget of %d spent", pDebug->short_src,
                  pDebug->currentline, budget);
    lua_pushstring(pState, message);
    lua_error(pState);
}

void LuaSystem::LogCallFailure(lua_State* pState, int status, const char* pPrefix, const char* pA, const char* pB,
                               const char* pC)
{
    const char* pMessage = lua_tostring(pState, -1);
    if (!pMessage)
        pMessage = "";
    switch (status)
    {
    case LUA_YIELD:
        // The object form has always carried three spaces here.
        if (pC)
            LogCall(pPrefix, pA, pB, pC, "lua_pcall() runtime error:   %s\n", pMessage);
        else
            LogCall(pPrefix, pA, pB, pC, "lua_pcall() runtime error:  %s\n", pMessage);
        break;
    case LUA_ERRRUN:
        LogCall(pPrefix, pA, pB, pC, "lua_pcall() runtime error:  %s\n", pMessage);
        break;
    case LUA_ERRMEM:
        LogCall(pPrefix, pA, pB, pC, "lua_pcall() memory allocation error:  %s\n", pMessage);
        break;
    case LUA_ERRERR:
        LogCall(pPrefix, pA, pB, pC, "lua_pcall() error handler error:  %s\n", pMessage);
        break;
    default:
        LogCall(pPrefix, pA, pB, pC, "lua_pcall() unknown error:  %s\n", pMessage);
        break;
    }
}

void LuaSystem::ReadResults(const char* pResults, int count, va_list* pArgs, const char* pFunction,
                            const char* pSignature)
{
    int index = lua_gettop(m_pLuaState) - count + 1;
    int strings = 0;
    for (const char* p = pResults; *p; ++p, ++index)
    {
        void* pOut = va_arg(*pArgs, void*);
        bool valid = true;
        switch (*p)
        {
        case 'b':
            valid = lua_type(m_pLuaState, index) == LUA_TBOOLEAN;
            if (valid)
                *static_cast<int*>(pOut) = lua_toboolean(m_pLuaState, index) ? 1 : 0;
            break;
        case 'd':
            valid = lua_isnumber(m_pLuaState, index) != 0;
            if (valid)
                *static_cast<double*>(pOut) = static_cast<double>(lua_tonumber(m_pLuaState, index));
            break;
        case 'f':
            valid = lua_isnumber(m_pLuaState, index) != 0;
            if (valid)
                *static_cast<float*>(pOut) = static_cast<float>(lua_tonumber(m_pLuaState, index));
            break;
        case 'i':
            // NaN or a value beyond int has no integer to convert to.
            valid = lua_isnumber(m_pLuaState, index) && IsIntRange(lua_tonumber(m_pLuaState, index));
            if (valid)
                *static_cast<int*>(pOut) = static_cast<int>(lua_tointeger(m_pLuaState, index));
            break;
        case 's':
            valid = lua_isstring(m_pLuaState, index) != 0;
            if (valid)
            {
                if (strings >= ReturnStringCount)
                {
                    VQASSERT(FALSE, "Returning more than %d string values from a lua function is unsupported.",
                             static_cast<int>(ReturnStringCount));
                    break;
                }
                char* pSlot = m_ReturnStringCache[strings++].value;
                std::strncpy(pSlot, lua_tostring(m_pLuaState, index), ReturnStringSize - 1);
                pSlot[ReturnStringSize - 1] = '\0';
                *static_cast<const char**>(pOut) = pSlot;
            }
            break;
        default:
            LogCall(kFunctionPrefix, pFunction, pSignature, nullptr, "invalid result type '%c'\n", *p);
            continue;
        }
        if (!valid)
            LogCall(kFunctionPrefix, pFunction, pSignature, nullptr, "invalid result '%c'\n", *p);
    }
}

bool LuaSystem::ExecuteFunction(const char* pName, const char* pSignature, ...)
{
    va_list args;
    va_start(args, pSignature);
    bool result = ExecuteFunctionV(pName, pSignature, args);
    va_end(args);
    return result;
}

bool LuaSystem::ExecuteFunctionV(const char* pName, const char* pSignature, va_list args)
{
    return CallV(nullptr, nullptr, pName ? pName : "", pSignature, args);
}

bool LuaSystem::ExecuteObjectFunctionV(const char* pClassName, const char* pObjectName, const char* pFunctionName,
                                       const char* pSignature, va_list args)
{
    return CallV(pClassName ? pClassName : "_Unknown", pObjectName ? pObjectName : "",
                 pFunctionName ? pFunctionName : "", pSignature, args);
}

bool LuaSystem::CallV(const char* pClassName, const char* pObjectName, const char* pFunctionName,
                      const char* pSignature, va_list args)
{
    if (!m_pLuaState)
        return false;
    LuaHeapScope heapScope;
    ScopeLock lock(m_Lock);
    BudgetScope budget(this);
    CallTimers timers(pClassName, pFunctionName);
    const char* pSig = pSignature ? pSignature : "";
    // The object form names (object, function, signature), the global form (function, signature).
    const char* pPrefix = pObjectName ? kObjectPrefix : kFunctionPrefix;
    const char* pA = pObjectName ? pObjectName : pFunctionName;
    const char* pB = pObjectName ? pFunctionName : pSig;
    const char* pC = pObjectName ? pSig : nullptr;

    int numLetters = 0;
    while (pSig[numLetters] && pSig[numLetters] != '>')
        ++numLetters;
    const char* pResults = pSig[numLetters] ? pSig + numLetters + 1 : pSig + numLetters;
    const int numResults = static_cast<int>(std::strlen(pResults));
    const int base = lua_gettop(m_pLuaState);
    // Room for the handler, the function, the object and every argument, checked once. Past a
    // refused stack extension nothing may be pushed: the call ends with the stack as it was.
    if (!CheckStack(2 + (pObjectName ? 1 : 0) + numLetters + kLookupSlots, pPrefix, pA, pB, pC))
        return false;
    PushErrorHandler();
    const int handler = lua_gettop(m_pLuaState);
    if (pObjectName)
    {
        PushField(m_pLuaState, LUA_GLOBALSINDEX, pObjectName, m_IndexKeyRef);
        PushField(m_pLuaState, -1, pFunctionName, m_IndexKeyRef);
        // The function below the object, which is its first argument.
        lua_insert(m_pLuaState, -2);
    }
    else
        PushField(m_pLuaState, LUA_GLOBALSINDEX, pFunctionName, m_IndexKeyRef);

    va_list argsCopy;
    va_copy(argsCopy, args);
    if (PushArguments(pSig, &argsCopy, pPrefix, pA, pB, pC) != PushResult_Done)
    {
        va_end(argsCopy);
        lua_settop(m_pLuaState, 0);
        return false;
    }
    const int numArgs = lua_gettop(m_pLuaState) - handler - 1;
    const int status = ProtectedCall(numArgs, numResults, handler);
    if (status != 0)
    {
        va_end(argsCopy);
        LogCallFailure(m_pLuaState, status, pPrefix, pA, pB, pC);
        lua_settop(m_pLuaState, 0);
        CollectAfterMemoryError(status);
        return false;
    }
    ReadResults(pResults, numResults, &argsCopy, pFunctionName, pSig);
    va_end(argsCopy);
    lua_settop(m_pLuaState, base);
    return true;
}

namespace
{
/// A fixed-name timer, made only while the profiler runs.
class NamedTimer
{
public:
    explicit NamedTimer(const char* pName)
    {
        if (ProfilerProbes::Instance().IsEnabled() && Thread::IsMainThread())
            m_Timer.emplace(pName);
    }

private:
    std::optional<ProfilerTimer_Scope> m_Timer;
};
} // namespace

bool LuaSystem::ExecuteLuaObject(LuaObject* pObject, const char* pFunctionName, const char* pSignature, ...)
{
    NamedTimer timer("ExecuteLuaObject");
    va_list args;
    va_start(args, pSignature);
    bool result = ExecuteLuaObjectV(pObject, pFunctionName, pSignature, args);
    va_end(args);
    return result;
}

bool LuaSystem::ExecuteLuaObjectV(LuaObject* pObject, const char* pFunctionName, const char* pSignature, va_list args)
{
    if (!m_pLuaState || !pObject)
        return false;
    NamedTimer timer("ExecuteLuaObjectV");
    ScopeLock lock(m_Lock);
    // No Lua error leaves the call (it is protected), so the pop needs no scope object.
    const int depth = m_LuaObjects.GetSize();
    m_LuaObjects.Push(pObject);
    const bool pushed = m_LuaObjects.GetSize() > depth;
    const bool result =
        ExecuteObjectFunctionV(pObject->GetClassName(), pObject->GetName(), pFunctionName, pSignature, args);
    if (pushed)
        m_LuaObjects.Pop();
    return result;
}

bool LuaSystem::ExecuteString(const char* pText)
{
    if (!m_pLuaState)
        return false;
    LuaHeapScope heapScope;
    ScopeLock lock(m_Lock);
    BudgetScope budget(this);
    if (!lua_checkstack(m_pLuaState, 2))
    {
        StatusPrintf(SU_Engine, SI_Error, "LuaSystem::ExecuteString() - No stack space for string\n");
        return false;
    }
    PushErrorHandler();
    const int handler = lua_gettop(m_pLuaState);
    // A text that does not compile leaves its message where the function should be; calling it
    // fails inside the protected call, which reports it.
    luaL_loadstring(m_pLuaState, pText ? pText : "");
    const int status = ProtectedCall(0, 0, handler);
    if (status == 0)
    {
        lua_settop(m_pLuaState, handler - 1);
        return true;
    }
    switch (status)
    {
    case LUA_YIELD:
        StatusPrintf(SU_Engine, SI_Error, "LuaSystem::ExecuteString() - lua_pcall() runtime error:  %s\n",
                     lua_tostring(m_pLuaState, -1) ? lua_tostring(m_pLuaState, -1) : "");
        break;
    case LUA_ERRRUN:
        StatusPrintf(SU_Engine, SI_Error, "LuaSystem::ExecuteString() - lua_pcall() runtime error:\n");
        break;
    case LUA_ERRMEM:
        StatusPrintf(SU_Engine, SI_Error, "LuaSystem::ExecuteString() - lua_pcall() memory allocation error:\n");
        break;
    case LUA_ERRERR:
        StatusPrintf(SU_Engine, SI_Error, "LuaSystem::ExecuteString() - lua_pcall() error handler error:\n");
        break;
    default:
        StatusPrintf(SU_Engine, SI_Error, "LuaSystem::ExecuteString() - lua_pcall() unknown error:\n");
        break;
    }
    lua_settop(m_pLuaState, 0);
    CollectAfterMemoryError(status);
    return false;
}

void LuaSystem::PushLuaContext(LuaContext* pContext)
{
    if (!m_pLuaState)
        return;
    ScopeLock lock(m_Lock);
    NamedTimer timer("LuaSystem\\PushLuaContext");
    const int depth = m_LuaContexts.GetSize();
    m_LuaContexts.Push(pContext);
    // A refused push (the stack is full) pushes no records either.
    if (pContext && m_LuaContexts.GetSize() > depth)
    {
        LuaHeapScope heapScope;
        pContext->PushArgList();
    }
}

void LuaSystem::PopLuaContext()
{
    if (!m_pLuaState)
        return;
    ScopeLock lock(m_Lock);
    NamedTimer timer("LuaSystem\\PopLuaContext");
    if (m_LuaContexts.GetSize() == 0)
        return;
    LuaContext* pContext = m_LuaContexts.Pop();
    if (pContext)
        pContext->PopArgList();
}

LuaContext* LuaSystem::GetLuaContext() const
{
    return GetLuaContextDepth() > 0 ? m_LuaContexts.Top() : nullptr;
}

void LuaSystem::PushLuaObject(LuaObject* pObject)
{
    if (!m_pLuaState)
        return;
    m_LuaObjects.Push(pObject);
}

void LuaSystem::PopLuaObject()
{
    if (m_pLuaState && m_LuaObjects.GetSize() > 0)
        m_LuaObjects.Pop();
}

LuaObject* LuaSystem::GetLuaObject() const
{
    return GetLuaObjectDepth() > 0 ? m_LuaObjects.Top() : nullptr;
}

LuaContextScope::LuaContextScope(LuaContext* pContext)
{
    LuaSystem* pSystem = LuaSystem::GetInstance();
    const int depth = pSystem->GetLuaContextDepth();
    pSystem->PushLuaContext(pContext);
    m_Pushed = pSystem->GetLuaContextDepth() > depth;
}

LuaContextScope::~LuaContextScope()
{
    if (m_Pushed)
        LuaSystem::GetInstance()->PopLuaContext();
}

LuaObjectScope::LuaObjectScope(LuaObject* pObject)
{
    LuaSystem* pSystem = LuaSystem::GetInstance();
    const int depth = pSystem->GetLuaObjectDepth();
    pSystem->PushLuaObject(pObject);
    m_Pushed = pSystem->GetLuaObjectDepth() > depth;
}

LuaObjectScope::~LuaObjectScope()
{
    if (m_Pushed)
        LuaSystem::GetInstance()->PopLuaObject();
}
