/*
 * Debugs the running Lua state: stops it at breakpoints, steps and failed calls, captures its call
 * stack and lets connected tools change captured values. Stops start in Debug_ProcessHook or
 * Debug_ProcessPcallError; both fill m_CallStack, print and send it, then wait in ShowDebugBox
 * until a step command or a button ends the wait. m_StepMode links the two sides: commands set it,
 * the waiting loop polls it, and the next hook call acts on it. Captured tables are held by
 * registry references, whose handles the tools pass back to UpdateValue and which last until
 * ClearCallStack releases them.
 */
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/DebugHeapScope.h"
#include "Tools/Engine/Foundation/DebugMessageWindow.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Foundation/StringPool.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Script/LuaSystem.h"
#include "Tools/Engine/ToolsLink/NetworkMessage.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewSystem.h"

#include <lauxlib.h>
#include <lua.h>

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
RegistryBool s_DebugSendAllocationDetails("LuaSystem", "SendAllocationDetails", false);
RegistryInt s_DebugTableDepth("LuaSystem", "TableDepth", 4);

// Scope numbers are written into the packet by Debug_SendBreakpoint and come back in
// Debug_UpdateLocalValue, so changing a value breaks the exchange with the tools.
enum
{
    Scope_Local = 1,
    Scope_Upvalue = 4,
    Scope_Field = 5,
    Scope_Element = 6,
    BreakpointPacketRoom = 424,
    /// Slots one table expansion uses: key, value, metatable and one spare.
    ExpansionSlots = 4,
};

void CopyText(char* pTo, const char* pFrom, int size)
{
    String::Copy(pTo, pFrom ? pFrom : "", size);
}

// The types for which ReadValue stores pooled text. ClearValue frees m_pText by this test, so the
// two must cover the same types.
bool IsTextType(int type)
{
    return type == LUA_TNIL || type == LUA_TLIGHTUSERDATA || type == LUA_TSTRING || type == LUA_TFUNCTION ||
           type == LUA_TUSERDATA || type == LUA_TTHREAD;
}

// The table write of a scope 5 or 6 change (table, key, value): protected, so a raising
// __newindex ends here and not in the panic handler.
int ProtectedSetTable(lua_State* pState)
{
    lua_settable(pState, 1);
    return 0;
}

// A main chunk that calls f, which calls g, gives levels 0, 1 and 2: the depth is 3 in g and falls
// to 2 on return to f. The step tests compare these counts.
int CountLevels(lua_State* pState)
{
    lua_Debug level;
    int depth = 0;
    while (lua_getstack(pState, depth, &level))
        ++depth;
    return depth;
}
} // namespace

// The value of a change from the tools: its Lua type picks how it is pushed and logged.
struct LuaSystem::EditValue
{
    int m_Type;
    bool m_Bool;
    float m_Float;
    const char* m_pText;

    void Push(lua_State* pState) const
    {
        if (m_Type == LUA_TBOOLEAN)
            lua_pushboolean(pState, m_Bool);
        else if (m_Type == LUA_TNUMBER)
            lua_pushnumber(pState, m_Float);
        else
            lua_pushstring(pState, m_pText);
    }
    void Log(const char* pWhat, const char* pName) const
    {
        if (m_Type == LUA_TBOOLEAN)
            StatusPrintf(SU_Engine, SI_Info, "%s [%s] set to %s\n", pWhat, pName, m_Bool ? "true" : "false");
        else if (m_Type == LUA_TNUMBER)
            StatusPrintf(SU_Engine, SI_Info, "%s [%s] set to %f\n", pWhat, pName, static_cast<double>(m_Float));
        else
            StatusPrintf(SU_Engine, SI_Info, "%s [%s] set to %s\n", pWhat, pName, m_pText);
    }
};

bool LuaSystem::LuaBreakpoint::Equals(const LuaBreakpoint& other) const
{
    return m_Line == other.m_Line && strcasecmp(m_Filename, other.m_Filename) == 0;
}

// The reference goes into the registry, which a coroutine shares with its main state. That is why
// pState may be a coroutine while pOwner, used later for luaL_unref, is another state.
LuaSystem::LuaTable* LuaSystem::LuaTable::Make(lua_State* pState, int stackIndex, lua_State* pOwner)
{
    lua_pushvalue(pState, stackIndex);
    const int handle = luaL_ref(pState, LUA_REGISTRYINDEX);
    return new LuaTable(pOwner, handle);
}

bool LuaSystem::LuaTable::AddRef()
{
    if (m_RefCount <= 0)
    {
        VQASSERT(FALSE, "LuaTable::AddRef Failed - Lua Table is not set");
        return false;
    }
    ++m_RefCount;
    return true;
}

// The last release frees the registry slot, which luaL_ref may then give to another value; a
// handle kept beyond this point can name something else.
bool LuaSystem::LuaTable::ReleaseRef(LuaTable* pTable)
{
    if (!pTable || pTable->m_RefCount <= 0)
    {
        VQASSERT(FALSE, "LuaTable::ReleaseRef Failed - Lua Table is not set");
        return false;
    }
    if (--pTable->m_RefCount == 0)
    {
        luaL_unref(pTable->m_pLuaState, LUA_REGISTRYINDEX, pTable->m_Handle);
        delete pTable;
    }
    return true;
}

// Turns a chunk name into a file name at its last _Chunk, in place. With ui/menu_Chunk and a size
// of 64 the suffix is at offset 7, leaving 57 bytes for .lua and giving ui/menu.lua. Whatever
// follows the suffix is cut off, and a name without it stays as it is.
void LuaSystem::Debug_ParseLuaFilename(char* pName, int size)
{
    const char kSuffix[] = "_Chunk";
    char* pFound = nullptr;
    for (char* p = std::strstr(pName, kSuffix); p; p = std::strstr(p + 1, kSuffix))
        pFound = p;
    if (pFound)
        String::Copy(pFound, ".lua", size - static_cast<int>(pFound - pName));
}

bool LuaSystem::IsLineHookInstalled() const
{
    return m_pLuaState && (lua_gethookmask(m_pLuaState) & LUA_MASKLINE) != 0;
}

// The old entry is removed first in either case, so enabling a breakpoint twice leaves one. The
// name gets the same rewrite as the one in Debug_ProcessHook, or the two would not compare equal.
void LuaSystem::Debug_UpdateBreakpoint(const char* pFile, int line, bool enabled)
{
    if (!m_pLuaState || !pFile)
        return;
    DebugHeapScope heap;
    ScopeLock lock(m_Lock);
    LuaBreakpoint breakpoint;
    CopyText(breakpoint.m_Filename, pFile, sizeof(breakpoint.m_Filename));
    Debug_ParseLuaFilename(breakpoint.m_Filename, sizeof(breakpoint.m_Filename));
    breakpoint.m_Line = line;
    for (int i = 0; i < m_Breakpoints.GetSize(); ++i)
        if (m_Breakpoints[i].Equals(breakpoint))
        {
            m_Breakpoints.Remove(i);
            break;
        }
    if (enabled)
        m_Breakpoints.Add(breakpoint);
    if (m_StepMode == StepMode_None)
        Debug_SetStepMode(StepMode_None);
}

// StepMode_None is the one mode that touches the hook: it sets m_LineHook by whether breakpoints
// exist, then applies the state's hook again. The other modes are just stored for the hook or the
// waiting loop to read.
void LuaSystem::Debug_SetStepMode(StepMode mode)
{
    m_StepMode = mode;
    if (mode != StepMode_None || !m_pLuaState)
        return;
    m_LineHook = m_Breakpoints.GetSize() > 0;
    SetStateHook(m_pLuaState, m_HookCount);
}

// The four commands from here on set the mode and return. If ShowDebugBox is waiting, its next
// poll finds a mode other than None or Break and ends the wait.
void LuaSystem::Debug_Continue()
{
    Debug_SetStepMode(StepMode_Continue);
}

void LuaSystem::Debug_StepOver()
{
    Debug_SetStepMode(StepMode_Over);
}

void LuaSystem::Debug_StepInto()
{
    Debug_SetStepMode(StepMode_Into);
}

void LuaSystem::Debug_StepOut()
{
    Debug_SetStepMode(StepMode_Out);
}

void LuaSystem::Debug_OnHook(lua_State* pState, lua_Debug* pDebug)
{
    GetInstance()->Debug_ProcessHook(pState, pDebug);
}

// Decides by m_StepMode whether to stop, and returns before taking the lock when there is no stop.
// The current line comes from the hook event itself; the S option fills in the source, not the
// line.
void LuaSystem::Debug_ProcessHook(lua_State* pState, lua_Debug* pDebug)
{
    if (!lua_getinfo(pState, "S", pDebug))
        return;
    const int depth = CountLevels(pState);
    char file[DebugNameSize];
    CopyText(file, pDebug->source, sizeof(file));
    Debug_ParseLuaFilename(file, sizeof(file));
    const int line = pDebug->currentline;

    const char* pLog = nullptr;
    const char* pBox = nullptr;
    switch (m_StepMode)
    {
    case StepMode_None:
    {
        LuaBreakpoint here;
        CopyText(here.m_Filename, file, sizeof(here.m_Filename));
        here.m_Line = line;
        for (int i = 0; i < m_Breakpoints.GetSize() && !pLog; ++i)
            if (m_Breakpoints[i].Equals(here))
            {
                pLog = "LuaSystem - LuaBreakpoint:  %s(%d)\n";
                pBox = "Breakpoint:  %s(%d)";
            }
        break;
    }
    // After a stop at depth 3, lines in a called function at depth 4 run on; the next line at
    // depth 3, or at 2 after a return, stops.
    case StepMode_Over:
        if (m_PreviousStackDepth >= depth)
        {
            pLog = "LuaSystem - Step Over:  %s(%d)\n";
            pBox = "Step Over:  %s(%d)";
        }
        break;
    case StepMode_Into:
        pLog = "LuaSystem - Step Into:  %s(%d)\n";
        pBox = "Step Into:  %s(%d)";
        break;
    // From depth 3 the step ends at depth 2 or less. Depth 1 has no caller to return to, so there
    // the next line stops.
    case StepMode_Out:
        if (m_PreviousStackDepth == 1 || m_PreviousStackDepth > depth)
        {
            pLog = "LuaSystem - Step Out:  %s(%d)\n";
            pBox = "Step Out:  %s(%d)";
        }
        break;
    default:
        break;
    }
    if (!pLog)
        return;

    ScopeLock lock(m_Lock);
    StatusPrintf(SU_Engine, SI_Info, pLog, file, line);
    Debug_GenerateCallStack(pState);
    Debug_PrintCallStack();
    Debug_SendBreakpoint(file, line, "Lua Breakpoint");
    // Must be set before the box opens: Debug_ProcessDebugInputCallback takes a leftover Over,
    // Into or Out for a new command and would end the wait at once.
    m_StepMode = StepMode_Break;
    char text[DebugNameSize + 32];
    String::Format(text, sizeof(text), pBox, file, line);
    const AssertAction answer = ShowDebugBox("Lua Breakpoint", text);
    // After a step command the answer is Skip, which changes nothing here, so the chosen mode
    // survives for the next hook call.
    if (answer == AssertAction_Break)
        VQ_DEBUG_BREAK();
    else if (answer == AssertAction_Continue)
        Debug_SetStepMode(StepMode_None);
    m_PreviousStackDepth = depth;
}

int LuaSystem::Debug_OnPcallError(lua_State* pState)
{
    return GetInstance()->Debug_ProcessPcallError(pState);
}

// Runs as a message handler, before the stack unwinds, so the failing levels can still be
// captured.
int LuaSystem::Debug_ProcessPcallError(lua_State* pState)
{
    ScopeLock lock(m_Lock);
    // The message stays at the top of the stack, so the pointer lives as long as the handler.
    const char* pMessage = lua_tostring(pState, -1);
    if (!pMessage)
        pMessage = "";
    StatusPrintf(SU_Engine, SI_Info, "LuaSystem - Error:  %s\n", pMessage);
    Debug_GenerateCallStack(pState);
    Debug_PrintCallStack();
    Debug_SendBreakpoint("", -1, pMessage);
    m_StepMode = StepMode_Break;
    char text[DebugMessage::kMessageSize];
    String::Format(text, sizeof(text), "%s\n", pMessage);
    if (ShowDebugBox("LuaSystem - Error", text) == AssertAction_Break)
        VQ_DEBUG_BREAK();
    Debug_SetStepMode(StepMode_None);
    // The capture leaves the stack balanced, so the top is still the error value, and that is what
    // gets handed on, even when it is not a string.
    return 1;
}

AssertAction LuaSystem::ShowDebugBox(const char* pTitle, const char* pText)
{
    // The host shows the box once on stderr, as the assert window does; the log goes first.
    std::fflush(stdout);
    std::fprintf(stderr, "\n%s\n\n%s\n\n", pTitle, pText);
    std::fflush(stderr);
    AssertAction action = AssertAction_Invalid;
    while (!Debug_OnDebugInputCallback(action))
        Thread::YieldCurrentThread();
    return action;
}

bool LuaSystem::Debug_OnDebugInputCallback(AssertAction& action)
{
    return GetInstance()->Debug_ProcessDebugInputCallback(action);
}

bool LuaSystem::Debug_ProcessDebugInputCallback(AssertAction& action)
{
    RealtimePreviewSystem* pLink = RealtimePreviewSystem::Instance();
    // The link is the main thread's: a stop on another thread waits for no tools.
    const bool mainThread = Thread::IsMainThread();
    // Ticked before the mode is read, so that a command arriving through the link counts in this
    // same poll.
    if (mainThread)
        pLink->Tick(0.0f);
    if (m_StepMode != StepMode_None && m_StepMode != StepMode_Break)
    {
        // Continue has done its work once the wait ends and becomes None, which lets breakpoints
        // stop again; a step mode stays for the next hook call.
        if (m_StepMode == StepMode_Continue)
            m_StepMode = StepMode_None;
        action = AssertAction_Skip;
        return true;
    }
    // Only connected tools can answer, and none while the stop was raised inside the link's own
    // tick (it cannot receive); otherwise the unattended answer closes the box.
    const bool toolsCanAnswer = mainThread && pLink->IsConnected() && !RealtimePreviewSystem::IsInsideTick();
    const bool answered = toolsCanAnswer ? PollDebugButtons(action) : DefaultDebugInputCallback(action);
    if (!answered)
        return false;
    if (action == AssertAction_Skip)
        m_StepMode = StepMode_None;
    else if (action == AssertAction_Continue)
        m_StepMode = StepMode_Continue;
    return true;
}

// TryAcquire is tested last so that no early return leaves the lock held. It does not wait, so the
// report is dropped when another thread has the lock.
void LuaSystem::Debug_ExternalBreakpoint(const char* pFile, int line, const char* pMessage)
{
    LuaSystem* pSystem = GetInstance();
    // An assert from inside the state's allocator finds the state half-way through a change.
    if (!pSystem->m_pLuaState || IsInsideAllocation() || !pSystem->m_Lock.TryAcquire())
        return;
    pSystem->Debug_GenerateCallStack(pSystem->m_pLuaState);
    pSystem->Debug_SendBreakpoint(pFile ? pFile : "", line, pMessage ? pMessage : "");
    pSystem->m_Lock.Release();
}

// Writes the packet in a fixed order: file, line, message, frame count, then each frame with its
// value count and values. Counts precede their items, so a reader can walk it without separators;
// adding or moving a field changes the format for the tools. Nothing is sent for an empty capture.
void LuaSystem::Debug_SendBreakpoint(const char* pFile, int line, const char* pMessage)
{
    if (!m_CallStack.GetCapacity() || m_CallStack.GetSize() == 0)
        return;
    DebugHeapScope heap;
    NetworkMessage message(BreakpointPacketRoom);
    message.AddString(pFile);
    message.Add(line);
    message.AddString(pMessage);
    message.Add(m_CallStack.GetSize());
    for (int f = 0; f < m_CallStack.GetSize(); ++f)
    {
        const LuaStackFrame* pFrame = m_CallStack[f];
        message.Add(pFrame->m_Index);
        message.AddString(pFrame->m_Type);
        message.AddString(pFrame->m_Filename);
        message.AddString(pFrame->m_FunctionName);
        message.AddString(pFrame->m_Description);
        message.Add(pFrame->m_Line);
        message.Add(pFrame->m_Locals.GetSize());
        for (int v = 0; v < pFrame->m_Locals.GetSize(); ++v)
        {
            const LuaValue& value = pFrame->m_Locals[v];
            message.Add(value.m_Index);
            message.Add(value.m_Scope);
            message.Add(value.m_Type);
            message.AddString(value.m_pName ? value.m_pName->GetString() : "");
            // The type sent above decides how this field is read: an int for booleans and unknown
            // types, a float for numbers, a handle for tables and text otherwise.
            if (value.m_Type == LUA_TBOOLEAN || value.m_Type == -1)
                message.Add(value.m_Int);
            else if (value.m_Type == LUA_TNUMBER)
                message.Add(value.m_Float);
            else if (value.m_Type == LUA_TTABLE)
                message.Add(value.m_pTable ? value.m_pTable->GetHandle() : 0);
            else
                message.AddString(value.m_pText ? value.m_pText->GetString() : "");
            message.Add(value.m_ParentHandle);
        }
    }
    RealtimePreviewSystem::Instance()->SendLuaBreakpointHit(&message);
}

// The registry setting is held between 0 and MaxTableDepth. A setting of -3 gives 0, which still
// lists the fields of a captured table but expands none of the tables in them.
int LuaSystem::GetTableDepth() const
{
    const int depth = s_DebugTableDepth;
    return depth < 0 ? 0 : depth > MaxTableDepth ? static_cast<int>(MaxTableDepth) : depth;
}

// Describes the value at stackIndex and leaves the stack as it was; name, index, scope and parent
// are the caller's to set. A table takes a registry reference and the text types a pooled string,
// which ClearValue gives back.
void LuaSystem::ReadValue(LuaValue* pValue, lua_State* pState, int stackIndex)
{
    const int type = lua_type(pState, stackIndex);
    pValue->m_Type = type;
    pValue->m_Int = 0;
    const char* pText = nullptr;
    switch (type)
    {
    case LUA_TNIL:
        pText = "nil";
        break;
    case LUA_TBOOLEAN:
        pValue->m_Int = lua_toboolean(pState, stackIndex) ? 1 : 0;
        break;
    case LUA_TLIGHTUSERDATA:
        pText = "[LIGHT USER DATA]";
        break;
    case LUA_TNUMBER:
        // Narrowed to float, so 16777217 is captured as 16777216.
        pValue->m_Float = static_cast<float>(lua_tonumber(pState, stackIndex));
        break;
    case LUA_TSTRING:
        pText = lua_tolstring(pState, stackIndex, nullptr);
        break;
    case LUA_TTABLE:
        // Released on the main thread: a coroutine's state may be gone by then.
        pValue->m_pTable = LuaTable::Make(pState, stackIndex, m_pLuaState);
        break;
    case LUA_TFUNCTION:
        pText = "[FUNCTION]";
        break;
    case LUA_TUSERDATA:
        pText = "[USER DATA]";
        break;
    case LUA_TTHREAD:
        pText = "[THREAD]";
        break;
    default:
        VQASSERT(FALSE, "Unknown Lua Type for Local Value!");
        pValue->m_Type = -1;
        break;
    }
    if (pText)
        pValue->m_pText = m_pStringPool->AllocString(pText);
}

// m_Type says which member was filled, so it is read before it is reset to -1.
void LuaSystem::ClearValue(LuaValue* pValue)
{
    m_pStringPool->FreeString(pValue->m_pName);
    if (IsTextType(pValue->m_Type))
        m_pStringPool->FreeString(pValue->m_pText);
    else if (pValue->m_Type == LUA_TTABLE && pValue->m_pTable)
        LuaTable::ReleaseRef(pValue->m_pTable);
    pValue->m_Index = 0;
    pValue->m_Scope = -1;
    pValue->m_Type = -1;
    pValue->m_pName = nullptr;
    pValue->m_Int = 0;
    pValue->m_ParentHandle = 0;
}

// Ends the capture: frames are freed and table references released, after which IsCapturedTable
// finds none of them.
void LuaSystem::ClearCallStack()
{
    if (!m_CallStack.GetCapacity())
        return;
    for (int f = 0; f < m_CallStack.GetSize(); ++f)
    {
        LuaStackFrame* pFrame = m_CallStack[f];
        for (int v = 0; v < pFrame->m_Locals.GetSize(); ++v)
            ClearValue(&pFrame->m_Locals[v]);
        pFrame->m_Locals.UnInit();
        delete pFrame;
    }
    m_CallStack.Clear();
}

// Replaces the previous capture with one frame for each level, level 0 being the running function.
// m_Lock is taken again here while Debug_ProcessHook already holds it, so the lock has to be
// re-entrant.
void LuaSystem::Debug_GenerateCallStack(lua_State* pState)
{
    if (!m_pLuaState || !pState)
        return;
    DebugHeapScope heap;
    ScopeLock lock(m_Lock);
    ClearCallStack();
    m_pCapturedState = pState;
    lua_Debug level;
    for (int index = 0; lua_getstack(pState, index, &level); ++index)
    {
        LuaStackFrame* pFrame = new LuaStackFrame;
        pFrame->m_Index = index;
        pFrame->m_Line = 0;
        pFrame->m_Filename[0] = pFrame->m_FunctionName[0] = pFrame->m_Description[0] = '\0';
        if (lua_getinfo(pState, "Snl", &level))
        {
            CopyText(pFrame->m_Type, level.what, sizeof(pFrame->m_Type));
            CopyText(pFrame->m_Filename, level.source, sizeof(pFrame->m_Filename));
            Debug_ParseLuaFilename(pFrame->m_Filename, sizeof(pFrame->m_Filename));
            CopyText(pFrame->m_FunctionName, level.name, sizeof(pFrame->m_FunctionName));
            CopyText(pFrame->m_Description, level.namewhat, sizeof(pFrame->m_Description));
            pFrame->m_Line = level.currentline;
        }
        else
            CopyText(pFrame->m_Type, "Unknown", sizeof(pFrame->m_Type));
        pFrame->m_Locals.Init(16, -1);
        Debug_ParseLocals(pState, &level, pFrame);
        Debug_ParseUpvalues(pState, &level, pFrame);
        m_CallStack.Add(pFrame);
    }
}

// Takes the value at the top of the stack and pops it. The value joins the list before its table
// is expanded, so a parent precedes its children; the copy in the list is the one ClearCallStack
// releases.
void LuaSystem::AddNamedValue(lua_State* pState, LuaStackFrame* pFrame, int scope, int index, const char* pName)
{
    LuaValue value;
    value.m_Index = index;
    value.m_Scope = scope;
    value.m_pName = m_pStringPool->AllocString(pName);
    value.m_ParentHandle = 0;
    ReadValue(&value, pState, -1);
    pFrame->m_Locals.Add(value);
    if (value.m_Type == LUA_TTABLE)
        Debug_ParseTable(pState, value.m_pTable->GetHandle(), GetTableDepth(), &pFrame->m_Locals);
    lua_pop(pState, 1);
}

void LuaSystem::Debug_ParseLocals(lua_State* pState, lua_Debug* pDebug, LuaStackFrame* pFrame)
{
    for (int n = 1; lua_checkstack(pState, ExpansionSlots); ++n)
    {
        const char* pName = lua_getlocal(pState, pDebug, n);
        if (!pName)
            break;
        AddNamedValue(pState, pFrame, Scope_Local, n, pName);
    }
}

void LuaSystem::Debug_ParseUpvalues(lua_State* pState, lua_Debug* pDebug, LuaStackFrame* pFrame)
{
    if (!lua_checkstack(pState, ExpansionSlots + 1))
        return;
    // The f option pushes the level's function, hence the extra slot checked above. AddNamedValue
    // pops each upvalue, so the function is at -1 again for every lua_getupvalue.
    lua_getinfo(pState, "fun", pDebug);
    if (lua_isfunction(pState, -1))
    {
        for (int n = 1; lua_checkstack(pState, ExpansionSlots); ++n)
        {
            const char* pName = lua_getupvalue(pState, -1, n);
            if (!pName)
                break;
            AddNamedValue(pState, pFrame, Scope_Upvalue, n, pName);
        }
    }
    lua_pop(pState, 1);
}

// Appends the fields of the table at the top of the stack, then its metatable, and leaves the
// stack balanced. Each nested table uses one depth: starting at 4, levels 4, 3, 2, 1 and 0 are
// listed and the call with -1 returns. A self-holding table repeats until the depth runs out, with
// a new handle each time.
void LuaSystem::Debug_ParseTable(lua_State* pState, int handle, int depth, ContainerList<LuaValue>* pList)
{
    // The stack is checked before each level, so a deep or self-holding table cannot overflow it.
    if (depth < 0 || !lua_istable(pState, -1) || !lua_checkstack(pState, ExpansionSlots))
        return;
    lua_pushnil(pState);
    // lua_next takes the key and pushes the next key and its value, so each pass must pop the
    // value alone and leave the key on top.
    while (lua_next(pState, -2))
    {
        LuaValue value;
        value.m_ParentHandle = handle;
        char name[32];
        const char* pName = name;
        if (lua_type(pState, -2) == LUA_TSTRING)
        {
            pName = lua_tostring(pState, -2);
            if (std::strcmp(pName, "__index") == 0)
            {
                lua_pop(pState, 1);
                continue;
            }
            value.m_Scope = Scope_Field;
            value.m_Index = 0;
        }
        else
        {
            // lua_tointeger reads the key without converting it in place, which would upset lua_next.
            value.m_Scope = Scope_Element;
            // Key 3 gives index 3 and the name [3]; UpdateValue pushes the index, not the name, to
            // reach the element.
            value.m_Index = static_cast<int>(lua_tointeger(pState, -2));
            std::snprintf(name, sizeof(name), "[%d]", value.m_Index);
        }
        value.m_pName = m_pStringPool->AllocString(pName);
        ReadValue(&value, pState, -1);
        pList->Add(value);
        if (value.m_Type == LUA_TTABLE)
            Debug_ParseTable(pState, value.m_pTable->GetHandle(), depth - 1, pList);
        lua_pop(pState, 1);
    }
    if (lua_getmetatable(pState, -1))
    {
        LuaValue value;
        value.m_Index = handle;
        value.m_Scope = Scope_Field;
        value.m_ParentHandle = handle;
        value.m_pName = m_pStringPool->AllocString("[MetaTable]");
        ReadValue(&value, pState, -1);
        pList->Add(value);
        Debug_ParseTable(pState, value.m_pTable->GetHandle(), depth - 1, pList);
        lua_pop(pState, 1);
    }
}

void LuaSystem::Debug_PrintCallStack()
{
    if (!m_CallStack.GetCapacity())
        return;
    for (int f = 0; f < m_CallStack.GetSize(); ++f)
    {
        const LuaStackFrame* pFrame = m_CallStack[f];
        if (std::strcmp(pFrame->m_Type, "Lua") == 0)
            StatusPrintf(SU_Engine, SI_Info, "   %d> [%s:%s] %s  in  %s(%d)\n", pFrame->m_Index, pFrame->m_Type,
                         pFrame->m_Description, pFrame->m_FunctionName, pFrame->m_Filename, pFrame->m_Line);
        else if (std::strcmp(pFrame->m_Type, "C") == 0)
            StatusPrintf(SU_Engine, SI_Info, "   %d> [%s:%s] %s\n", pFrame->m_Index, pFrame->m_Type,
                         pFrame->m_Description, pFrame->m_FunctionName);
        else if (std::strcmp(pFrame->m_Type, "main") == 0)
            StatusPrintf(SU_Engine, SI_Info, "   %d> [%s] in  %s(%d)\n", pFrame->m_Index, pFrame->m_Type,
                         pFrame->m_Filename, pFrame->m_Line);
        else
            StatusPrintf(SU_Engine, SI_Info, "   %d> %s\n", pFrame->m_Index, pFrame->m_Type);
    }
}

// The type is tested before m_pTable is read because other types do not fill that member. Takes no
// lock itself; UpdateValue calls it with m_Lock held.
bool LuaSystem::IsCapturedTable(int handle) const
{
    for (int f = 0; f < m_CallStack.GetSize(); ++f)
    {
        const ContainerList<LuaValue>& values = m_CallStack[f]->m_Locals;
        for (int v = 0; v < values.GetSize(); ++v)
            if (values[v].m_Type == LUA_TTABLE && values[v].m_pTable && values[v].m_pTable->GetHandle() == handle)
                return true;
    }
    return false;
}

void LuaSystem::Debug_UpdateLocalValue(int scope, int level, int tableHandle, const char* pName, int index, bool value)
{
    EditValue edit = {LUA_TBOOLEAN, value, 0.0f, nullptr};
    UpdateValue(scope, level, tableHandle, pName, index, edit);
}

void LuaSystem::Debug_UpdateLocalValue(int scope, int level, int tableHandle, const char* pName, int index, float value)
{
    EditValue edit = {LUA_TNUMBER, false, value, nullptr};
    UpdateValue(scope, level, tableHandle, pName, index, edit);
}

void LuaSystem::Debug_UpdateLocalValue(int scope, int level, int tableHandle, const char* pName, int index,
                                       const char* pValue)
{
    EditValue edit = {LUA_TSTRING, false, 0.0f, pValue ? pValue : ""};
    UpdateValue(scope, level, tableHandle, pName, index, edit);
}

// The level and index are those of the capture. The level has to exist even for a table change,
// where the handle and key pick the target. The capture is not refreshed, so m_CallStack keeps the
// old value.
void LuaSystem::UpdateValue(int scope, int level, int tableHandle, const char* pName, int index, const EditValue& value)
{
    if (!m_pLuaState)
        return;
    DebugHeapScope heap;
    ScopeLock lock(m_Lock);
    lua_State* pState = m_pCapturedState ? m_pCapturedState : m_pLuaState;
    lua_Debug debug;
    if (!lua_getstack(pState, level, &debug) || !lua_checkstack(pState, ExpansionSlots + 1))
        return;
    const int top = lua_gettop(pState);
    switch (scope)
    {
    case Scope_Local:
    {
        value.Push(pState);
        const char* pLocal = lua_setlocal(pState, &debug, index);
        // An index the level does not have leaves the value on the stack.
        lua_settop(pState, top);
        value.Log("local value", pLocal ? pLocal : "?");
        break;
    }
    case Scope_Upvalue:
    {
        lua_getinfo(pState, "fun", &debug);
        if (lua_isfunction(pState, -1))
        {
            value.Push(pState);
            const char* pUpvalue = lua_setupvalue(pState, -2, index);
            value.Log("up value", pUpvalue ? pUpvalue : "?");
        }
        lua_settop(pState, top);
        break;
    }
    case Scope_Field:
    case Scope_Element:
    {
        // Only a table this capture still holds: any other reference may name a freed slot or a
        // value of the engine's own.
        if (!IsCapturedTable(tableHandle))
        {
            StatusPrintf(SU_Engine, SI_Info, "Debug_UpdateLocalValue - %d is not a captured table\n", tableHandle);
            break;
        }
        // Function, table, key and value take four slots, within the five checked at the top;
        // lua_pcall then removes all four and on failure leaves one error value.
        lua_pushcfunction(pState, &ProtectedSetTable);
        lua_rawgeti(pState, LUA_REGISTRYINDEX, tableHandle);
        if (!lua_istable(pState, -1))
        {
            StatusPrintf(SU_Engine, SI_Info, "Debug_UpdateLocalValue - %d is not a captured table\n", tableHandle);
            lua_settop(pState, top);
            break;
        }
        if (scope == Scope_Field)
            lua_pushstring(pState, pName ? pName : "");
        else
            lua_pushinteger(pState, index);
        value.Push(pState);
        if (lua_pcall(pState, 3, 0, 0) != 0)
        {
            StatusPrintf(SU_Engine, SI_Info, "Debug_UpdateLocalValue - the change of table %d failed: %s\n",
                         tableHandle, lua_tostring(pState, -1) ? lua_tostring(pState, -1) : "");
        }
        else if (scope == Scope_Field)
            value.Log("table key", pName ? pName : "");
        else
        {
            char element[32];
            std::snprintf(element, sizeof(element), "%d", index);
            value.Log("table index", element);
        }
        lua_settop(pState, top);
        break;
    }
    default:
        VQASSERT(FALSE, "Debug_UpdateLocalValue - Unknown scope type: %d", scope);
        break;
    }
}

// Charges an allocation to the nearest level that is not a C function. With a C function at level
// 0 called from Lua code at level 1, level 0 is skipped and the file and line of level 1 are sent.
// With C levels alone nothing is sent.
void LuaSystem::SendLuaMallocInfo(size_t size)
{
    if (!m_pLuaState || !s_DebugSendAllocationDetails)
        return;
    DebugHeapScope heap;
    lua_Debug level;
    for (int index = 0; lua_getstack(m_pLuaState, index, &level); ++index)
    {
        if (!lua_getinfo(m_pLuaState, "Sl", &level) || std::strcmp(level.what, "C") == 0)
            continue;
        char file[MallocFileSize];
        CopyText(file, level.source, sizeof(file));
        Debug_ParseLuaFilename(file, sizeof(file));
        RealtimePreviewSystem::Instance()->SendLuaMalloc(file, level.currentline, static_cast<int>(size));
        return;
    }
}
