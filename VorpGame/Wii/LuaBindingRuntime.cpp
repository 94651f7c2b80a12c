/*
 * Wraps engine pointers in typed userdata for Lua and checks them again when a script hands them
 * back. Engine_Init must run first: it joins the module ring, resolves the type records, builds
 * the class metatables and fills the module table. A pushed object gets its class's metatable from
 * the registry, so member access goes through ClassGet and ClassSet. Commands fetch objects
 * through SWIG_Lua_MustGetPtr, which recognises the userdata, searches the expected type's cast
 * list and makes the life check. Type records and cast lists are shared by all Lua states;
 * metatables belong to one state.
 */
#include "VorpGame/Wii/LuaBindingRuntime.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

namespace
{
const char kRegistryKey[] = "swig_runtime_data_type_pointer2";
const char kClassesKey[] = "SWIG";

// Both flags hold for the whole run, not for one Lua state, because the type records they guard
// are static.
bool s_TypesReady = false;
bool s_ClassesPropagated = false;
/// The module's types ordered by address: an object's type must be one of them.
swig_type_info* s_pKnownTypes[256];
size_t s_NumKnownTypes = 0;
swig_type_info* s_pUInt32Type = nullptr;

// Binary search, so the module's types must be in strcmp order of their names. With four types and
// a name after them all, middle is 2, then 3, then low reaches 4 and the result is null.
swig_type_info* FindInModule(swig_module_info* pModule, const char* pName)
{
    size_t low = 0;
    size_t high = pModule->size;
    while (low < high)
    {
        const size_t middle = (low + high) / 2;
        swig_type_info* pType = pModule->types[middle];
        const int order = pType ? std::strcmp(pName, pType->name) : -1;
        if (order == 0)
            return pType;
        if (order < 0)
            high = middle;
        else
            low = middle + 1;
    }
    return nullptr;
}

/// A type of the same name in another module of the ring, or null.
swig_type_info* FindInRing(const char* pName)
{
    // A module alone in the ring points to itself, so the loop ends at once.
    for (swig_module_info* pModule = swig_module.next; pModule && pModule != &swig_module; pModule = pModule->next)
        if (swig_type_info* pType = FindInModule(pModule, pName))
            return pType;
    return nullptr;
}

// Joins the ring found in the registry or starts one. On a second Lua state the registry entry is
// missing but next is already set, so the existing links are kept and only the entry is written.
void LinkModule(lua_State* L)
{
    lua_pushstring(L, kRegistryKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    swig_module_info* pRing =
        lua_type(L, -1) == LUA_TLIGHTUSERDATA ? static_cast<swig_module_info*>(lua_touserdata(L, -1)) : nullptr;
    lua_pop(L, 1);
    if (!pRing)
    {
        if (!swig_module.next)
            swig_module.next = &swig_module;
        lua_pushstring(L, kRegistryKey);
        lua_pushlightuserdata(L, &swig_module);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    else if (pRing != &swig_module && !swig_module.next)
    {
        swig_module.next = pRing->next;
        pRing->next = &swig_module;
    }
}

// Fills swig_module.types with the records used from then on. A type that another module already
// has is taken from there, because types are compared by address and both modules must share one
// record. It must run only once: linking a cast entry that is already in a list would make that
// list loop.
void SetUpTypes()
{
    for (size_t i = 0; i < swig_module.size; ++i)
    {
        swig_type_info* pInitial = swig_module.type_initial[i];
        swig_type_info* pType = FindInRing(pInitial->name);
        if (pType)
        {
            if (pInitial->clientdata)
                pType->clientdata = pInitial->clientdata;
        }
        else
            pType = pInitial;
        // The array ends at an entry with a null type. Each entry goes to the head of the list, so
        // 1, 2, 3 ends up as 3, 2, 1.
        for (swig_cast_info* pCast = swig_module.cast_initial[i]; pCast->type; ++pCast)
        {
            if (swig_type_info* pKnown = FindInRing(pCast->type->name))
                pCast->type = pKnown;
            pCast->prev = nullptr;
            pCast->next = pType->cast;
            if (pType->cast)
                pType->cast->prev = pCast;
            pType->cast = pCast;
        }
        swig_module.types[i] = pType;
    }
    swig_module.types[swig_module.size] = nullptr;
    s_NumKnownTypes = std::min(swig_module.size, sizeof(s_pKnownTypes) / sizeof(s_pKnownTypes[0]));
    std::copy(swig_module.types, swig_module.types + s_NumKnownTypes, s_pKnownTypes);
    // std::less orders even unrelated pointers, and SWIG_Lua_ToObject must search with the same
    // order.
    std::sort(s_pKnownTypes, s_pKnownTypes + s_NumKnownTypes, std::less<swig_type_info*>());
    s_pUInt32Type = SWIG_Lua_FindType("_p_uint32");
}

// Hands the class record to types that convert to this one at the same address and have none yet.
// The recursion ends because a type is filled before it is entered, and a filled type is skipped.
void PropagateClientData(swig_type_info* pType)
{
    for (swig_cast_info* pCast = pType->cast; pCast; pCast = pCast->next)
    {
        if (!pCast->converter && !pCast->type->clientdata)
        {
            pCast->type->clientdata = pType->clientdata;
            PropagateClientData(pCast->type);
        }
    }
}

/// Moves the matching entry to the front: a script passing the same class again finds it first.
bool ConvertPtr(swig_lua_userdata* pObject, swig_type_info* pExpected, void** ppResult)
{
    // The list names the types that convert to pExpected, so even an object of exactly that type
    // needs an entry. A null type, which SWIG_Lua_FindType gives for an unknown name, matches
    // nothing.
    if (!pExpected)
        return false;
    for (swig_cast_info* pCast = pExpected->cast; pCast; pCast = pCast->next)
    {
        if (pCast->type != pObject->type)
            continue;
        if (pCast != pExpected->cast)
        {
            // Unlink first, while prev and next still describe the old place: matching C in A, B,
            // C gives C, A, B.
            pCast->prev->next = pCast->next;
            if (pCast->next)
                pCast->next->prev = pCast->prev;
            pCast->prev = nullptr;
            pCast->next = pExpected->cast;
            pExpected->cast->prev = pCast;
            pExpected->cast = pCast;
        }
        *ppResult = pCast->converter ? pCast->converter(pObject->ptr) : pObject->ptr;
        return true;
    }
    return false;
}

// Does not return: lua_error unwinds to the nearest protected call, so the code after a failed
// check in the callers does not run.
int ArgumentError(lua_State* L, const char* pFunction, swig_type_info* pType, int index)
{
    lua_pushfstring(L, "Error in %s, expected a %s at argument number %d\n", pFunction,
                    pType && pType->str ? pType->str : "void*", index);
    return lua_error(L);
}

bool IsNativeFunction(lua_State* L, int index)
{
    return lua_iscfunction(L, index) != 0;
}

/// The field of the metatable's table `.get`, `.set` or `.fn` under the key at `keyIndex`, pushed.
void GetMetaField(lua_State* L, int metatable, const char* pTable, int keyIndex)
{
    // Both indices must be absolute, since the pushes here shift relative ones. Exactly one value
    // is left on the stack, nil when the table is missing.
    lua_pushstring(L, pTable);
    lua_rawget(L, metatable);
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_pushnil(L);
        return;
    }
    lua_pushvalue(L, keyIndex);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

// The class metamethods hold the metatable and its ".get" and ".fn" tables as upvalues 1 to 3, so a
// method call looks its name up without interning the table names each time.
int ClassGet(lua_State* L)
{
    // A getter wins over a method of the same name, and __getitem comes last. The getter is called
    // here, while a method is only returned for the script to call. With no match the script reads
    // nil.
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(2));
    if (IsNativeFunction(L, -1))
    {
        lua_pushvalue(L, 1);
        lua_call(L, 1, 1);
        return 1;
    }
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(3));
    if (IsNativeFunction(L, -1))
        return 1;
    lua_pop(L, 1);
    lua_pushstring(L, "__getitem");
    lua_rawget(L, lua_upvalueindex(1));
    if (IsNativeFunction(L, -1))
    {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 2);
        lua_call(L, 2, 1);
        return 1;
    }
    return 0;
}

/// Upvalues: the metatable and its ".set" table.
int ClassSet(lua_State* L)
{
    // A setter receives object and value, __setitem receives object, key and value. With neither,
    // the assignment is ignored without an error.
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(2));
    if (IsNativeFunction(L, -1))
    {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 3);
        lua_call(L, 2, 0);
        return 0;
    }
    lua_pop(L, 1);
    lua_pushstring(L, "__setitem");
    lua_rawget(L, lua_upvalueindex(1));
    if (IsNativeFunction(L, -1))
    {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        lua_call(L, 3, 0);
    }
    return 0;
}

/// Frees what Lua owns, once: the address is cleared with it.
int ClassDestruct(lua_State* L)
{
    // Runs as __gc. An object that Lua does not own, or that SWIG_Lua_DeleteObject has freed, is
    // left alone.
    swig_lua_userdata* pObject = SWIG_Lua_ToObject(L, 1);
    if (!pObject || !pObject->own || !pObject->ptr)
        return 0;
    const swig_lua_class* pClass = static_cast<const swig_lua_class*>(pObject->type->clientdata);
    if (pClass && pClass->destructor)
        pClass->destructor(pObject->ptr);
    pObject->own = 0;
    pObject->ptr = nullptr;
    return 0;
}

// Lua comes here only for keys the module table lacks, so a stored command or constant is found
// without this call.
int ModuleGet(lua_State* L)
{
    if (!lua_getmetatable(L, 1))
        return 0;
    GetMetaField(L, lua_gettop(L), ".get", 2);
    if (IsNativeFunction(L, -1))
    {
        lua_call(L, 0, 1);
        return 1;
    }
    return 0;
}

// Without a setter the assignment to a new name is dropped, so code that adds to the module must
// use lua_rawset.
int ModuleSet(lua_State* L)
{
    if (!lua_getmetatable(L, 1))
        return 0;
    GetMetaField(L, lua_gettop(L), ".set", 2);
    if (IsNativeFunction(L, -1))
    {
        lua_pushvalue(L, 3);
        lua_call(L, 1, 0);
    }
    return 0;
}

int SwigType(lua_State* L)
{
    swig_lua_userdata* pObject = SWIG_Lua_ToObject(L, 1);
    if (!pObject)
        return 0;
    lua_pushstring(L, pObject->type->name);
    return 1;
}

// Address and type record must both match, so one address held as a base and as a derived type
// compares false. Light userdata pass the first tests but also give false.
int SwigEquals(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TUSERDATA && lua_type(L, 1) != LUA_TLIGHTUSERDATA)
        return 0;
    if (lua_type(L, 2) != LUA_TUSERDATA && lua_type(L, 2) != LUA_TLIGHTUSERDATA)
        return 0;
    swig_lua_userdata* pA = SWIG_Lua_ToObject(L, 1);
    swig_lua_userdata* pB = SWIG_Lua_ToObject(L, 2);
    lua_pushboolean(L, pA && pB && pA->ptr == pB->ptr && pA->type == pB->type);
    return 1;
}

// The table index must be absolute, because two values are pushed before the raw set.
void SetFunction(lua_State* L, int table, const char* pName, lua_CFunction function)
{
    lua_pushstring(L, pName);
    lua_pushcfunction(L, function);
    lua_rawset(L, table);
}

void SetNewTable(lua_State* L, int table, const char* pName)
{
    lua_pushstring(L, pName);
    lua_newtable(L);
    lua_rawset(L, table);
}

void PushSubTable(lua_State* L, int table, const char* pName)
{
    lua_pushstring(L, pName);
    lua_rawget(L, table);
}

/// Pushes the registry's class table, made when missing.
void GetClassesTable(lua_State* L)
{
    lua_pushstring(L, kClassesKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushstring(L, kClassesKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

void SetInSubTable(lua_State* L, int metatable, const char* pTable, const char* pName, lua_CFunction function)
{
    lua_pushstring(L, pTable);
    lua_rawget(L, metatable);
    SetFunction(L, lua_gettop(L), pName, function);
    lua_pop(L, 1);
}

/// The bases' members first, so that a class's own members replace theirs.
void AddClassDetails(lua_State* L, int metatable, const swig_lua_class* pClass)
{
    // The list of bases may be null; otherwise it ends at a null entry.
    for (swig_lua_class** ppBase = pClass->bases; ppBase && *ppBase; ++ppBase)
        AddClassDetails(L, metatable, *ppBase);
    for (const swig_lua_attribute* pAttribute = pClass->attributes; pAttribute->name; ++pAttribute)
    {
        SetInSubTable(L, metatable, ".get", pAttribute->name, pAttribute->getmethod);
        if (pAttribute->setmethod)
            SetInSubTable(L, metatable, ".set", pAttribute->name, pAttribute->setmethod);
    }
    for (const swig_lua_method* pMethod = pClass->methods; pMethod->name; ++pMethod)
    {
        SetInSubTable(L, metatable, ".fn", pMethod->name, pMethod->method);
        // Lua looks for metamethods in the metatable itself, and ClassGet and ClassSet look there
        // for __getitem and __setitem.
        if (pMethod->name[0] == '_' && pMethod->name[1] == '_')
            SetFunction(L, metatable, pMethod->name, pMethod->method);
    }
}

/// Registers one class; the module table is at `module`.
void RegisterClass(lua_State* L, int module, const swig_lua_class* pClass)
{
    if (pClass->constructor)
    {
        lua_pushstring(L, pClass->name);
        lua_pushcfunction(L, pClass->constructor);
        lua_rawset(L, module);
    }
    GetClassesTable(L);
    const int classes = lua_gettop(L);
    lua_newtable(L);
    const int metatable = lua_gettop(L);
    lua_pushstring(L, ".type");
    lua_pushstring(L, pClass->name);
    lua_rawset(L, metatable);
    SetNewTable(L, metatable, ".get");
    SetNewTable(L, metatable, ".set");
    SetNewTable(L, metatable, ".fn");
    lua_pushstring(L, "__index");
    // The push order fixes the upvalue numbers ClassGet reads: metatable 1, .get 2, .fn 3.
    lua_pushvalue(L, metatable);
    PushSubTable(L, metatable, ".get");
    PushSubTable(L, metatable, ".fn");
    lua_pushcclosure(L, ClassGet, 3);
    lua_rawset(L, metatable);
    lua_pushstring(L, "__newindex");
    lua_pushvalue(L, metatable);
    PushSubTable(L, metatable, ".set");
    lua_pushcclosure(L, ClassSet, 2);
    lua_rawset(L, metatable);
    SetFunction(L, metatable, "__gc", ClassDestruct);
    lua_pushstring(L, pClass->name);
    lua_pushvalue(L, metatable);
    lua_rawset(L, classes);
    // The closures hold these same tables, so members added now are visible to them. Running after
    // the handlers are set lets a class's own "__" method replace one.
    AddClassDetails(L, metatable, pClass);
    lua_settop(L, classes - 1);
}

// Leaves the userdata on the stack. Zeroing it means own, live and value read 0 until a caller
// sets them.
swig_lua_userdata* NewObject(lua_State* L, swig_type_info* pType)
{
    swig_lua_userdata* pObject = static_cast<swig_lua_userdata*>(lua_newuserdata(L, sizeof(swig_lua_userdata)));
    std::memset(pObject, 0, sizeof(swig_lua_userdata));
    pObject->type = pType;
    return pObject;
}
} // namespace

// Searches the resolved records, so Engine_Init must have run. The scan is linear, which is why
// callers keep the result.
swig_type_info* SWIG_Lua_FindType(const char* pMangled)
{
    for (size_t i = 0; i < swig_module.size && swig_module.types[i]; ++i)
        if (std::strcmp(swig_module.types[i]->name, pMangled) == 0)
            return swig_module.types[i];
    return nullptr;
}

// The size is tested before the type field is read, so a smaller userdata of another library is
// not read past its end. A deleted object is still returned, with a null ptr that callers must
// test for.
swig_lua_userdata* SWIG_Lua_ToObject(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(swig_lua_userdata))
        return nullptr;
    swig_lua_userdata* pObject = static_cast<swig_lua_userdata*>(lua_touserdata(L, index));
    if (!std::binary_search(s_pKnownTypes, s_pKnownTypes + s_NumKnownTypes, pObject->type,
                            std::less<swig_type_info*>()))
        return nullptr;
    return pObject;
}

// With own set, the metatable's __gc frees the object later. For a type with a life mark the id is
// read from ptr now, so ptr must still be valid.
void SWIG_Lua_NewPointerObj(lua_State* L, void* ptr, swig_type_info* type, int own)
{
    if (!ptr)
    {
        lua_pushnil(L);
        return;
    }
    swig_lua_userdata* pObject = NewObject(L, type);
    pObject->ptr = ptr;
    pObject->own = own;
    pObject->live = type->live;
    if (type->live)
        LuaBinding_RecordId(type->live, ptr, pObject->id);
    // Without a class record the object gets no metatable, hence no members and no __gc.
    if (!type->clientdata)
        return;
    lua_pushstring(L, kClassesKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
    {
        lua_pushstring(L, static_cast<const swig_lua_class*>(type->clientdata)->name);
        lua_rawget(L, -2);
        if (lua_istable(L, -1))
            lua_setmetatable(L, -3);
        else
            lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

// The mark is set after the push, so no id is recorded for it; a delivery is checked by its
// address alone.
void SWIG_Lua_NewCheckedObj(lua_State* L, void* ptr, swig_type_info* type, int live)
{
    SWIG_Lua_NewPointerObj(L, ptr, type, 0);
    if (ptr)
        static_cast<swig_lua_userdata*>(lua_touserdata(L, -1))->live = live;
}

// The ptr leads into the userdata itself, so it lasts only as long as that object. No metatable is
// set, so own starts no destructor at collection.
void SWIG_Lua_PushUInt32(lua_State* L, u32 value)
{
    swig_lua_userdata* pObject = NewObject(L, s_pUInt32Type);
    pObject->value = value;
    pObject->ptr = &pObject->value;
    pObject->own = 1;
}

// Returns the address as the expected type or raises. The life check gets the stored address, not
// the converted one, because the id was recorded for the stored one.
void* SWIG_Lua_MustGetPtr(lua_State* L, int index, swig_type_info* type, int flags, const char* pFunction)
{
    swig_lua_userdata* pObject = SWIG_Lua_ToObject(L, index);
    void* pResult = nullptr;
    // A deleted object has no address; a resource or handle must still be the one its id names, and
    // a delivery's argument list must still belong to a delivery that runs.
    if (!pObject || !pObject->ptr || !ConvertPtr(pObject, type, &pResult) ||
        (pObject->live && !(flags & SWIG_LUA_NO_LIFE_CHECK) &&
         !LuaBinding_IsLive(pObject->live, pObject->ptr, pObject->id)))
        ArgumentError(L, pFunction, type, index);
    return pResult;
}

// Judges by type alone: an object that was deleted or whose target is gone can still pass, and
// SWIG_Lua_MustGetPtr refuses it.
bool SWIG_Lua_TestPtr(lua_State* L, int index, swig_type_info* type)
{
    swig_lua_userdata* pObject = SWIG_Lua_ToObject(L, index);
    void* pResult = nullptr;
    return pObject && ConvertPtr(pObject, type, &pResult);
}

// Accepts the exact type without casts, so a plain Lua number is refused.
u32 SWIG_Lua_MustGetUInt32(lua_State* L, int index, const char* pFunction)
{
    swig_lua_userdata* pObject = SWIG_Lua_ToObject(L, index);
    if (!pObject || !s_pUInt32Type || pObject->type != s_pUInt32Type)
        ArgumentError(L, pFunction, s_pUInt32Type, index);
    return pObject->value;
}

float SWIG_Lua_ToNumber(lua_State* L, int index)
{
    return static_cast<float>(lua_tonumber(L, index));
}

// Limits the value before the cast, since converting an out-of-range float to int is undefined in
// C++. 2.9 gives 2, -2.9 gives -2 and NaN gives 0. The step through float turns 16777217 into
// 16777216.
int SWIG_Lua_ToInteger(lua_State* L, int index)
{
    const float number = static_cast<float>(lua_tonumber(L, index));
    if (number != number)
        return 0;
    // INT_MAX has no exact float; the nearest is 2147483648, one past the range, hence >= here.
    // The lower limit is exact, so the test below is a strict <.
    if (number >= 2147483648.0f)
        return INT_MAX;
    if (number < -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(number);
}

const char* SWIG_Lua_ToText(lua_State* L, int index)
{
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return "";
    // Lua turns a number into a string in its stack slot; the text lasts while that string stays
    // reachable.
    return lua_tolstring(L, index, nullptr);
}

void SWIG_Lua_PushText(lua_State* L, const char* pText)
{
    if (pText)
        lua_pushstring(L, pText);
    else
        lua_pushnil(L);
}

int SWIG_Lua_NoMatch(lua_State* L, const char* pFunction)
{
    lua_pushfstring(L, "No matching function for overloaded '%s'", pFunction);
    return lua_error(L);
}

int SWIG_Lua_RangeError(lua_State* L, const char* pFunction, int index, int low, int high)
{
    lua_pushfstring(L, "Error in %s, expected an integer from %d to %d at argument number %d\n", pFunction, low, high,
                    index);
    return lua_error(L);
}

// Frees an owned object at once, with the destructor of its own type rather than the expected one.
// A second delete raises, because the cleared ptr fails the first check. An object Lua does not
// own stays usable.
int SWIG_Lua_DeleteObject(lua_State* L, swig_type_info* type, const char* pFunction)
{
    SWIG_Lua_MustGetPtr(L, 1, type, 0, pFunction);
    swig_lua_userdata* pObject = SWIG_Lua_ToObject(L, 1);
    if (!pObject->own)
        return 0;
    const swig_lua_class* pClass = static_cast<const swig_lua_class*>(pObject->type->clientdata);
    if (pClass && pClass->destructor)
        pClass->destructor(pObject->ptr);
    // Clearing both keeps the later __gc from freeing the object again.
    pObject->own = 0;
    pObject->ptr = nullptr;
    return 0;
}

int Engine_Init(lua_State* L)
{
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    const int globals = lua_gettop(L);
    // Each state gets the registry key; the shared type records are set up once per run.
    LinkModule(L);
    if (!s_TypesReady)
    {
        SetUpTypes();
        s_TypesReady = true;
    }
    if (!s_ClassesPropagated)
    {
        for (size_t i = 0; i < swig_module.size; ++i)
            if (swig_module.types[i]->clientdata)
                PropagateClientData(swig_module.types[i]);
        s_ClassesPropagated = true;
    }
    SetFunction(L, globals, "swig_type", SwigType);
    SetFunction(L, globals, "swig_equals", SwigEquals);

    lua_newtable(L);
    const int module = lua_gettop(L);
    lua_newtable(L);
    const int metatable = lua_gettop(L);
    SetFunction(L, metatable, "__index", ModuleGet);
    SetFunction(L, metatable, "__newindex", ModuleSet);
    SetNewTable(L, metatable, ".get");
    SetNewTable(L, metatable, ".set");
    lua_setmetatable(L, module);
    lua_pushstring(L, "Engine");
    lua_pushvalue(L, module);
    lua_rawset(L, globals);

    for (const swig_lua_command* pCommand = swig_commands; pCommand->name; ++pCommand)
        SetFunction(L, module, pCommand->name, pCommand->function);
    // The steps below each leave the module on top, which the closing lua_replace relies on.
    lua_settop(L, module);

    // Types that share a class record register it again, and the last metatable replaces the
    // earlier one.
    for (size_t i = 0; i < swig_module.size; ++i)
        if (swig_module.types[i]->clientdata)
            RegisterClass(L, module, static_cast<const swig_lua_class*>(swig_module.types[i]->clientdata));

    for (const swig_lua_const_info* pConstant = swig_constants; pConstant->name; ++pConstant)
    {
        // Each case must push exactly one value for the raw set. Constants come last, so one
        // replaces a command or constructor of the same name.
        lua_pushstring(L, pConstant->name);
        switch (pConstant->type)
        {
        case SWIG_LUA_INT:
            lua_pushnumber(L, static_cast<lua_Number>(pConstant->lvalue));
            break;
        case SWIG_LUA_FLOAT:
            lua_pushnumber(L, static_cast<lua_Number>(pConstant->dvalue));
            break;
        case SWIG_LUA_STRING:
            lua_pushstring(L, static_cast<const char*>(pConstant->pvalue));
            break;
        default:
            SWIG_Lua_NewPointerObj(L, pConstant->pvalue, *pConstant->ptype, 0);
            break;
        }
        lua_rawset(L, module);
    }
    // The module stays as the result, over the globals the steps above worked in.
    lua_replace(L, globals);
    lua_settop(L, globals);
    return 1;
}

extern "C" int luaopen_Engine(lua_State* L)
{
    return Engine_Init(L);
}
