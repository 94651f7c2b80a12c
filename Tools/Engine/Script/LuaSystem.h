#pragma once
// The game's one Lua 5.1 state: made on the engine allocator in the heap "Lua", with the base,
// math, string, table and debug libraries and the script module "Engine". Keeps each Lua asset's
// compiled chunk as the global "<id>_Chunk" with a reference count, serialises all use of the state
// behind one recursive lock, and advances the collector only by the per-frame steps.
#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/ContainerHashTable.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/ContainerStack.h"
#include "Tools/Engine/Foundation/Lock.h"
#include "Tools/Engine/Foundation/MemoryManager.h"

#include <cstdarg>
#include <cstddef>

struct lua_Debug;
struct lua_State;
class ArgList;
class ArgSig;
class LuaContext;
class LuaEventHandler;
class LuaMethod;
class LuaObject;
class PackedArgList;
class ResourceHandle;
class StringPool;
class StringRef;

class LuaSystem : public SystemResource
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    enum
    {
        ReturnStringCount = 8,
        ReturnStringSize = 64,
        StackCapacity = 16,
        ChunkNameSize = 96,
        /// Instructions between two runs of the count hook that meters the instruction budget.
        HookInterval = 1000,
    };

    struct ReturnString
    {
        char value[ReturnStringSize];
    };

    struct ChunkData
    {
        ContainerList<LuaEventHandler*>* m_pLuaEventHandlers;
        ContainerList<LuaMethod*>* m_pLuaMethods;
        ResourceHandle* m_pLuaResourceHandle;
        int m_RefCount;
    };

    enum StepMode
    {
        StepMode_None,
        StepMode_Break,
        StepMode_Continue,
        StepMode_Over,
        StepMode_Into,
        StepMode_Out,
    };

    enum
    {
        DebugNameSize = 128,
        DebugTypeSize = 8,
        /// The deepest `TableDepth` the debugger expands to.
        MaxTableDepth = 16,
        /// Characters of an allocation report's file name, its NUL included.
        MallocFileSize = 37,
    };

    /// A line the tools asked to stop at; the file name is normalised (Debug_ParseLuaFilename).
    struct LuaBreakpoint
    {
        char m_Filename[DebugNameSize];
        int m_Line;
        /// Equal file names ignoring case and equal lines.
        bool Equals(const LuaBreakpoint& other) const;
    };

    /// A table of a captured stack kept reachable by a registry reference while captured values use
    /// it. Made with one user; the last release drops the reference and deletes the record.
    class LuaTable
    {
    public:
        /// References the table at `stackIndex` of the thread; the reference is dropped through
        /// `pOwner`, the main thread.
        static LuaTable* Make(lua_State* pState, int stackIndex, lua_State* pOwner);
        /// False (after an assert) when the record has no user left.
        bool AddRef();
        /// Deletes the record with its last user. False (after an assert) when it had none.
        static bool ReleaseRef(LuaTable* pTable);
        int GetHandle() const { return m_Handle; }
        int GetRefCount() const { return m_RefCount; }

    private:
        LuaTable(lua_State* pState, int handle) : m_Handle(handle), m_pLuaState(pState), m_RefCount(1) {}
        int m_Handle;
        lua_State* m_pLuaState;
        int m_RefCount;
    };

    /// One captured local, upvalue, table field or metatable. Plain data: the capture owns one
    /// reference to each pooled text and one user of the table, which ClearValue gives back.
    struct LuaValue
    {
        /// The local's or upvalue's number from 1, an element's integer key, 0 for a string key.
        int m_Index;
        /// 1 local, 4 upvalue, 5 field with a string key (or a metatable), 6 other element; -1 empty.
        int m_Scope;
        /// Lua's type code, -1 when unknown.
        int m_Type;
        StringRef* m_pName;
        union
        {
            /// Booleans (0 or 1) and unknown types (0).
            int m_Int;
            float m_Float;
            /// Strings and the fixed texts of the other types ("nil", "[FUNCTION]", ...).
            StringRef* m_pText;
            LuaTable* m_pTable;
        };
        /// The registry reference of the table holding a field; 0 for locals and upvalues.
        int m_ParentHandle;
    };

    /// One level of a captured stack.
    struct LuaStackFrame
    {
        int m_Index;
        char m_Type[DebugTypeSize];
        char m_Filename[DebugNameSize];
        char m_FunctionName[DebugNameSize];
        char m_Description[DebugNameSize];
        int m_Line;
        /// The level's locals, then its function's upvalues, each followed by its table's fields.
        ContainerList<LuaValue> m_Locals;
    };

    static LuaSystem* GetInstance();
    /// The function that opens the module "Engine" into the state at Init: the stand-in until the
    /// game, which lies above the engine, installs its binding's; before Init, main thread.
    static void SetModuleOpener(int (*pOpener)(lua_State*));
    /// Called at the start of Uninit, while the resources are still there: the game's script
    /// helpers give back the handles they keep between calls. Null removes it; main thread.
    static void SetShutdownHook(void (*pHook)());

    ~LuaSystem() override;
    /// Main thread, once. A state that cannot be made asserts and leaves every entry point inert.
    void Init();
    /// Ends the state; only the engine's shut-down path reaches it.
    void Uninit() override;

    /// Any thread (package loaders): compiles `size` bytes of source or bytecode into the asset's chunk
    /// global and counts one reference. `allowBytecode` false sends precompiled chunks down the
    /// compile-failure path (chunks that did not come from a package). True on success.
    bool LoadChunk(ResourceHandle* pAsset, const char* pBuffer, int size, bool allowBytecode = true);
    /// One chunk reference removed; always true.
    bool UnloadChunk(ResourceHandle* pAsset);
    void AddChunkRef(ResourceHandle* pAsset);
    void RemoveChunkRef(ResourceHandle* pAsset);
    /// Runs the asset's chunk global, which (re)defines its class.
    bool ExecuteLuaAsset(ResourceHandle* pAsset);

    /// Once per frame: up to `StepCount` steps, or one full collection when one was requested. Runs
    /// under a protected call, so a finalizer that raises is logged as a failed call's error and
    /// the frame goes on.
    void GarbageCollect();
    void ForceFullGarbageCollect();

    /// Calls the global function `pName`. The signature holds argument letters (b, d, f, i, s),
    /// then optionally '>' and result letters; results are written through pointers that follow
    /// the arguments. String results point into a cache that the next string-returning call reuses.
    bool ExecuteFunction(const char* pName, const char* pSignature, ...);
    bool ExecuteFunctionV(const char* pName, const char* pSignature, va_list args);
    /// Calls `object:function(...)`; the class name only names the profiler timers (null allowed).
    bool ExecuteObjectFunctionV(const char* pClassName, const char* pObjectName, const char* pFunctionName,
                                const char* pSignature, va_list args);
    /// As ExecuteObjectFunctionV with the object current for the call.
    bool ExecuteLuaObject(LuaObject* pObject, const char* pFunctionName, const char* pSignature, ...);
    bool ExecuteLuaObjectV(LuaObject* pObject, const char* pFunctionName, const char* pSignature, va_list args);
    /// Compiles and runs a statement.
    bool ExecuteString(const char* pText);

    /// The calling context: push before calls made on a host's behalf, pop after. A null context is
    /// pushed as an empty entry.
    void PushLuaContext(LuaContext* pContext);
    void PopLuaContext();
    LuaContext* GetLuaContext() const;
    void PushLuaObject(LuaObject* pObject);
    void PopLuaObject();
    LuaObject* GetLuaObject() const;
    int GetLuaContextDepth() const { return m_pLuaState ? m_LuaContexts.GetSize() : 0; }
    int GetLuaObjectDepth() const { return m_pLuaState ? m_LuaObjects.GetSize() : 0; }

    void OnPackageLoaded(const ArgList& args);
    void OnAssetReloaded(const ArgList& args);

    /// The state's allocation function (Lua's lua_Alloc form). Takes the heap "Lua", then the
    /// "Overflow" heaps, never "Debug": when all are full it returns null and the call ends with
    /// Lua's "not enough memory" (a shrink never fails: Lua 5.1 requires it).
    static void* CustomAlloc(void* pUserData, void* pBlock, size_t oldSize, size_t newSize);
    /// True while this thread is inside CustomAlloc.
    static bool IsInsideAllocation();

    // The script debugger, driven by the tools link; main thread, inside Lua calls.

    /// Removes the equal breakpoint, adds it again when enabled, and while nothing steps makes the
    /// line hook follow the list.
    void Debug_UpdateBreakpoint(const char* pFile, int line, bool enabled);
    /// StepMode_None installs the line hook while breakpoints exist and removes it otherwise; the
    /// other modes leave the hook as it is.
    void Debug_SetStepMode(StepMode mode);
    void Debug_Continue();
    void Debug_StepOver();
    void Debug_StepInto();
    void Debug_StepOut();
    StepMode GetStepMode() const { return m_StepMode; }
    int GetBreakpointCount() const { return m_Breakpoints.GetCapacity() ? m_Breakpoints.GetSize() : 0; }
    /// Whether the state's hook has the debugger's line events.
    bool IsLineHookInstalled() const;

    /// The line hook's entry; forwards to Debug_ProcessHook.
    static void Debug_OnHook(lua_State* pState, lua_Debug* pDebug);
    void Debug_ProcessHook(lua_State* pState, lua_Debug* pDebug);
    /// The error handler under every protected call; forwards to Debug_ProcessPcallError.
    static int Debug_OnPcallError(lua_State* pState);
    /// Reports the error and stops in the debugger's box; leaves the message as the error value.
    int Debug_ProcessPcallError(lua_State* pState);
    /// The input poll of the debugger's boxes; forwards to Debug_ProcessDebugInputCallback.
    static bool Debug_OnDebugInputCallback(AssertAction& action);
    bool Debug_ProcessDebugInputCallback(AssertAction& action);
    /// The assert window's hook: sends the running script's stack with the assert, unless another
    /// thread holds the state's lock.
    static void Debug_ExternalBreakpoint(const char* pFile, int line, const char* pMessage);

    /// Sends "Lua_BreakpointHit" with the captured stack; nothing when none is captured.
    void Debug_SendBreakpoint(const char* pFile, int line, const char* pMessage);
    /// Reports a script error to the tools ("Lua_Error").
    void Debug_SendError(const char* pFile, int line, const char* pMessage);
    /// Captures every level of the state's stack with its values, tables to `TableDepth` (0..16).
    void Debug_GenerateCallStack(lua_State* pState);
    /// Logs the captured stack, one line per level.
    void Debug_PrintCallStack();
    void Debug_ParseLocals(lua_State* pState, lua_Debug* pDebug, LuaStackFrame* pFrame);
    void Debug_ParseUpvalues(lua_State* pState, lua_Debug* pDebug, LuaStackFrame* pFrame);
    /// Lists the fields of the table at the top of the stack (`handle` its reference) into `pList`,
    /// nested tables to `depth` more levels; nothing below 0.
    void Debug_ParseTable(lua_State* pState, int handle, int depth, ContainerList<LuaValue>* pList);
    /// The last captured stack.
    const ContainerList<LuaStackFrame*>& GetCallStack() const { return m_CallStack; }
    /// Replaces the last "_Chunk" and all after it by ".lua", within `size` bytes.
    static void Debug_ParseLuaFilename(char* pName, int size);

    /// Changes a value of the stopped stack: a local (scope 1) or upvalue (4) of `level` by its
    /// index, or a field (5, by name) or element (6, by index) of a table the last capture made
    /// reference `tableHandle` to. Table writes run protected; a refused or failed change logs one
    /// line and changes nothing.
    void Debug_UpdateLocalValue(int scope, int level, int tableHandle, const char* pName, int index, bool value);
    void Debug_UpdateLocalValue(int scope, int level, int tableHandle, const char* pName, int index, float value);
    void Debug_UpdateLocalValue(int scope, int level, int tableHandle, const char* pName, int index,
                                const char* pValue);

    /// Per allocation of the state: with `SendAllocationDetails` on, sends "Lua_Malloc" with the
    /// innermost script line on the stack (none when only C functions run).
    void SendLuaMallocInfo(size_t size);

    /// Registrations of the current object's script on a channel (events reach its OnEvent, methods
    /// the named function), kept per chunk and made under the current context. False without an
    /// object, a chunk or a channel; an add is refused when a handler of the same channel, equal
    /// signature and the same (current, non-null) context exists.
    bool AddEventListener(LuaObject* pObject, ResourceHandle* pHandle, const ArgSig& sig);
    /// Removes the object's handlers of that channel and signature under the current context.
    bool RemoveEventListener(LuaObject* pObject, ResourceHandle* pHandle, const ArgSig& sig);
    bool AddMethod(LuaObject* pObject, ResourceHandle* pHandle, const ArgSig& sig, const char* pFunctionName);
    /// The function name takes no part in matching.
    bool RemoveMethod(LuaObject* pObject, ResourceHandle* pHandle, const ArgSig& sig, const char* pFunctionName);
    /// Removes, with a log line each, every handler of the object's chunk made under the current
    /// context, whatever its object. True when one was removed.
    bool RemoveEventListeners(LuaObject* pObject);
    /// A destroyed object's records: each handler and method still naming it is detached and
    /// deleted, with a log line each.
    void RemoveObjectRecords(LuaObject* pObject);
    /// Whether the list is that of a receive record a pushed context holds now.
    bool IsReceiveArgListLive(const ArgList* pList) const;

    lua_State* GetLuaState() const { return m_pLuaState; }
    Lock& GetLock() { return m_Lock; }
    /// Null when the asset has no loaded chunk.
    const ChunkData* FindChunk(const char* pIdText);

private:
    static int (*s_pModuleOpener)(lua_State*);
    static void (*s_pShutdownHook)();
    /// Meters the instructions of the outermost call into the state (registry value
    /// `InstructionBudget`); nested calls share its budget.
    class BudgetScope
    {
    public:
        explicit BudgetScope(LuaSystem* pSystem) : m_pSystem(pSystem)
        {
            if (m_pSystem->m_BudgetDepth++ == 0)
                m_pSystem->StartBudget();
        }
        ~BudgetScope() { --m_pSystem->m_BudgetDepth; }
        BudgetScope(const BudgetScope&) = delete;
        BudgetScope& operator=(const BudgetScope&) = delete;

    private:
        LuaSystem* m_pSystem;
    };

    LuaSystem();
    /// Starts the budget of an outermost call and installs the count hook.
    void StartBudget();
    /// The count hook: past the budget, every instruction raises an error naming the chunk.
    static void OnCountHook(lua_State* pState, lua_Debug* pDebug);
    /// The thread's one hook function (Lua keeps a single hook per thread): count events go to the
    /// instruction budget (OnCountHook), line events to the debugger (Debug_OnHook).
    static void OnStateHook(lua_State* pState, lua_Debug* pDebug);
    /// The only way the hook is set: OnStateHook with count events every `count` instructions (0:
    /// none) and line events while the debugger wants them (m_LineHook).
    void SetStateHook(lua_State* pState, int count);
    /// The log line of a failed protected call by its status: `pPrefix` formatted with A and B
    /// (and C when not null), then the status's text and the error message on the stack.
    /// After a call that ran out of memory: a full collection.
    void CollectAfterMemoryError(int status);
    static void LogCallFailure(lua_State* pState, int status, const char* pPrefix, const char* pA, const char* pB,
                               const char* pC);
    /// The chunk entry of the object's Lua asset, null when it has none.
    ChunkData* FindObjectChunk(LuaObject* pObject);
    /// Detaches and deletes the entry's records that `match` accepts, logging each with `pWho`
    /// (null: silently). Returns how many handlers were removed.
    template <class Match> int DropRecords(ChunkData* pChunk, const char* pWho, bool methodsToo, Match match);
    /// A registration on the entry's list that the member names (AddEventListener, AddMethod).
    template <class Record, class... Extra>
    bool AddRecord(ContainerList<Record*>* ChunkData::*pListMember, LuaObject* pObject, ResourceHandle* pHandle,
                   const ArgSig& sig, Extra... extra);
    /// Removes the object's equal registrations under the current context; an emptied list goes.
    template <class Record>
    bool RemoveRecord(ContainerList<Record*>* ChunkData::*pListMember, LuaObject* pObject, ResourceHandle* pHandle,
                      const ArgSig& sig);
    /// Every record of the entry detached and deleted, and both lists with them.
    void DropChunkRecords(ChunkData* pChunk, const char* pWho);
    static void FormChunkName(char* pBuffer, const char* pIdText);
    /// Pops the top value into the global of that name.
    void SetGlobalRaw(const char* pName);
    bool CheckStack(int extra, const char* pFormat, const char* pA, const char* pB, const char* pC);
    enum PushResult
    {
        PushResult_Done,
        PushResult_BadLetter,
    };
    int PushArguments(const char* pSignature, va_list* pArgs, const char* pPrefix, const char* pA, const char* pB,
                      const char* pC);
    void ReadResults(const char* pResults, int count, va_list* pArgs, const char* pFunction, const char* pSignature);
    /// The lua_pcall status, with the current context bound around the call and the handler removed.
    int ProtectedCall(int numArgs, int numResults, int handlerIndex);
    bool CallV(const char* pClassName, const char* pObjectName, const char* pFunctionName, const char* pSignature,
               va_list args);

    void PushErrorHandler();

    struct EditValue;
    void UpdateValue(int scope, int level, int tableHandle, const char* pName, int index, const EditValue& value);
    /// Whether a value of the last capture holds the table of that reference.
    bool IsCapturedTable(int handle) const;
    /// Appends the local or upvalue at the top of the stack (popped) and its table's fields.
    void AddNamedValue(lua_State* pState, LuaStackFrame* pFrame, int scope, int index, const char* pName);
    /// Fills a value from the stack slot; a table gets a new LuaTable record.
    void ReadValue(LuaValue* pValue, lua_State* pState, int stackIndex);
    void ClearValue(LuaValue* pValue);
    void ClearCallStack();
    /// Prints the box's title and text once and polls Debug_OnDebugInputCallback for its answer.
    AssertAction ShowDebugBox(const char* pTitle, const char* pText);
    int GetTableDepth() const;

    ReturnString m_ReturnStringCache[ReturnStringCount];
    lua_State* m_pLuaState;
    /// Registry references of the error handler's closure and of the string "__index".
    int m_ErrorHandlerRef;
    int m_IndexKeyRef;
    /// Registry reference of the protected collection's function.
    int m_CollectRef;
    int m_BudgetDepth;
    long long m_BudgetUsed;
    bool m_BudgetSpent;
    Lock m_Lock;
    ContainerStack<LuaContext*> m_LuaContexts;
    ContainerStack<LuaObject*> m_LuaObjects;
    ContainerHashTable<const char*, ChunkData> m_Chunks;
    ContainerList<LuaBreakpoint> m_Breakpoints;
    ContainerList<LuaStackFrame*> m_CallStack;
    StepMode m_StepMode;
    int m_PreviousStackDepth;
    StringPool* m_pStringPool;
    /// The thread the last capture read; value changes act on its levels.
    lua_State* m_pCapturedState;
    /// Whether the hook carries line events, and the count the budget last gave the main thread.
    bool m_LineHook;
    int m_HookCount;
    bool m_Added;
};

/// Makes the heap "Lua" current for its lifetime (before Init: the current heap).
class LuaHeapScope
{
public:
    LuaHeapScope();
    ~LuaHeapScope();
    LuaHeapScope(const LuaHeapScope&) = delete;
    LuaHeapScope& operator=(const LuaHeapScope&) = delete;

private:
    bool m_Pushed;
};

/// Makes a context current for its lifetime, so an error thrown through the frame still pops it. A
/// push the full stack refused pops nothing.
class LuaContextScope
{
public:
    explicit LuaContextScope(LuaContext* pContext);
    ~LuaContextScope();
    LuaContextScope(const LuaContextScope&) = delete;
    LuaContextScope& operator=(const LuaContextScope&) = delete;
    bool IsPushed() const { return m_Pushed; }

private:
    bool m_Pushed;
};

/// Makes an object current for its lifetime.
class LuaObjectScope
{
public:
    explicit LuaObjectScope(LuaObject* pObject);
    ~LuaObjectScope();
    LuaObjectScope(const LuaObjectScope&) = delete;
    LuaObjectScope& operator=(const LuaObjectScope&) = delete;

private:
    bool m_Pushed;
};

/// The engine's own stand-in for the script module "Engine": the opener LuaSystem::Init calls
/// unless the game installed the binding's (LuaSystem::SetModuleOpener).
int OpenStandInEngineModule(lua_State* pState);
