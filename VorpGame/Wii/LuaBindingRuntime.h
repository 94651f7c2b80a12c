#pragma once
// The run-time part of the Lua module "Engine": the records the generated tables are made of, the
// module's opening, object push and conversion, the metamethods, and the argument readers the
// generated wrappers call. Only the main thread enters it, inside the Lua system's lock.
#include "Platform/Console/Types.h"

#include <lua.h>

#include <cstddef>

struct swig_type_info;
struct swig_lua_class;

typedef void* (*swig_converter_func)(void*);

struct swig_cast_info
{
    swig_type_info* type;
    /// Up-cast from an object of `type`; null for the type itself.
    swig_converter_func converter;
    swig_cast_info* next;
    swig_cast_info* prev;
};

struct swig_type_info
{
    const char* name;
    const char* str;
    void* dcast;
    swig_cast_info* cast;
    /// The class record, or null for a type without class.
    void* clientdata;
    int owndata;
    /// SWIG_LUA_LIVE_*: whether the engine decides the life of the objects of this type.
    int live;
};

struct swig_lua_method
{
    const char* name;
    lua_CFunction method;
};

struct swig_lua_attribute
{
    const char* name;
    lua_CFunction getmethod;
    lua_CFunction setmethod;
};

struct swig_lua_class
{
    const char* name;
    swig_type_info** type;
    lua_CFunction constructor;
    void (*destructor)(void*);
    swig_lua_method* methods;
    swig_lua_attribute* attributes;
    swig_lua_class** bases;
};

struct swig_lua_const_info
{
    int type;
    const char* name;
    long lvalue;
    double dvalue;
    void* pvalue;
    swig_type_info** ptype;
};

struct swig_lua_command
{
    const char* name;
    lua_CFunction function;
};

struct swig_module_info
{
    swig_type_info** types;
    size_t size;
    swig_module_info* next;
    swig_type_info** type_initial;
    swig_cast_info** cast_initial;
    void* clientdata;
};

/// Longest resource id text, with its terminator.
const int SWIG_LUA_ID_SIZE = 37;

/// One object as Lua holds it; every object of the module is a full userdata of exactly this size.
struct swig_lua_userdata
{
    void* ptr;
    swig_type_info* type;
    /// 1 when Lua owns the engine object.
    int own;
    /// SWIG_LUA_LIVE_*: how this object's life is checked before each use; its type's kind, or the
    /// kind it was pushed with.
    int live;
    /// A "uint32" value lives here; `ptr` points at it.
    u32 value;
    /// The resource id of a resource or handle object, checked before each use.
    char id[SWIG_LUA_ID_SIZE];
};

enum
{
    SWIG_LUA_INT = 1,
    SWIG_LUA_FLOAT = 2,
    SWIG_LUA_STRING = 3,
    SWIG_LUA_POINTER = 4,
};

enum
{
    SWIG_LUA_LIVE_NONE = 0,
    SWIG_LUA_LIVE_RESOURCE = 1,
    SWIG_LUA_LIVE_HANDLE = 2,
    /// The argument list of an event or method delivery: usable only while that delivery runs.
    SWIG_LUA_LIVE_DELIVERY = 3,
};

/// SWIG_Lua_MustGetPtr's flag for a caller that checks the object's life itself (with its own error).
const int SWIG_LUA_NO_LIFE_CHECK = 1;

// The generated tables.
extern swig_type_info* swig_types[];
extern swig_module_info swig_module;
extern const swig_lua_command swig_commands[];
extern const swig_lua_const_info swig_constants[];

/// Builds the module into the state (globals "Engine", "swig_type", "swig_equals"); returns 1.
int Engine_Init(lua_State* L);
extern "C" int luaopen_Engine(lua_State* L);

/// Pushes an object (nil for null); a new userdata on every push.
void SWIG_Lua_NewPointerObj(lua_State* L, void* ptr, swig_type_info* type, int own);
/// Pushes a borrowed object whose life is checked by `live` (SWIG_LUA_LIVE_*) instead of its type's
/// kind (nil for null).
void SWIG_Lua_NewCheckedObj(lua_State* L, void* ptr, swig_type_info* type, int live);
/// Pushes a "uint32" value, held inside its userdata.
void SWIG_Lua_PushUInt32(lua_State* L, u32 value);
/// The engine address of the object argument converted to `type`, or the Lua error naming the
/// function, the type and the argument; never returns null. A deleted object, or one whose life
/// check fails (unless `flags` holds SWIG_LUA_NO_LIFE_CHECK), is refused the same way.
void* SWIG_Lua_MustGetPtr(lua_State* L, int index, swig_type_info* type, int flags, const char* pFunction);
/// Whether the argument is an object that converts to `type` (no error).
bool SWIG_Lua_TestPtr(lua_State* L, int index, swig_type_info* type);
u32 SWIG_Lua_MustGetUInt32(lua_State* L, int index, const char* pFunction);
/// The module's object at the index, or null for any other value (light, foreign or forged
/// userdata included).
swig_lua_userdata* SWIG_Lua_ToObject(lua_State* L, int index);

float SWIG_Lua_ToNumber(lua_State* L, int index);
/// Truncated toward zero, saturated to the int range; NaN reads as 0.
int SWIG_Lua_ToInteger(lua_State* L, int index);
/// The string, a number's text, or "" for any other value.
const char* SWIG_Lua_ToText(lua_State* L, int index);
/// Pushes the text, or nil for null.
void SWIG_Lua_PushText(lua_State* L, const char* pText);

int SWIG_Lua_NoMatch(lua_State* L, const char* pFunction);
int SWIG_Lua_RangeError(lua_State* L, const char* pFunction, int index, int low, int high);
/// The delete command: frees an object Lua owns and clears its address.
int SWIG_Lua_DeleteObject(lua_State* L, swig_type_info* type, const char* pFunction);
/// The type of that mangled name, null when the module has none (after the module was opened).
swig_type_info* SWIG_Lua_FindType(const char* pMangled);

// Supplied by the build the runtime is linked into (engine or recording).
/// Stores the object's resource id (at most SWIG_LUA_ID_SIZE bytes with the terminator); only for
/// the resource and handle kinds.
void LuaBinding_RecordId(int live, void* ptr, char* pId);
/// Whether the object may still be used: for a resource or handle, whether the id still has a
/// handle that leads to this object (keeping no reference); for a delivery's argument list,
/// whether that delivery still runs.
bool LuaBinding_IsLive(int live, void* ptr, const char* pId);
