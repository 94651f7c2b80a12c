// The designer event's release, written by hand: the wrapper goes back to the sound system's pool,
// which hands it to the next user that asks, so the object the script released it through is
// cleared and a later call through it is refused as a bad argument instead of commanding the next
// user's event.
#include "VorpGame/Wii/LuaBindingSoundNatives.h"
#include "VorpGame/Wii/LuaBindingRuntime.h"

int LuaBindNative_DesignerEvent_Release(lua_State* L)
{
    static swig_type_info* s_pEventType = SWIG_Lua_FindType("_p_DesignerEvent");
    void* pEvent = SWIG_Lua_MustGetPtr(L, 1, s_pEventType, 0, "DesignerEvent_Release");
    LuaBindAdapt_DesignerEvent_Release(pEvent);
    swig_lua_userdata* pObject = SWIG_Lua_ToObject(L, 1);
    pObject->ptr = nullptr;
    pObject->own = 0;
    return 0;
}
