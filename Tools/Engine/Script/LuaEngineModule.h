#pragma once
// The engine's services behind the script module "Engine": what the current script may ask about
// itself and its registrations on channels. Called by the module's wrappers, on the main thread,
// inside a call the Lua system made on behalf of a host.
class ArgSig;
class PackedArgList;
class ResourceHandle;

class LuaEngineModule
{
public:
    /// The current context's parent resource, null without a current context or parent.
    static ResourceHandle* GetCurrentResourceHandle();
    /// The arguments of the event or method being delivered (the current context's receive
    /// record), null without a current context.
    static PackedArgList* GetEventArgList();
    // Registrations for the current Lua object; false (nothing registered) without one.
    static bool AddEventListener(ResourceHandle* pHandle, const ArgSig& sig);
    static bool RemoveEventListener(ResourceHandle* pHandle, const ArgSig& sig);
    /// On the channel of the type of that name (asserts for an unknown type).
    static bool AddTypeEventListener(const char* pTypeName, const ArgSig& sig);
    static bool RemoveTypeEventListener(const char* pTypeName, const ArgSig& sig);
    static bool AddMethod(ResourceHandle* pHandle, const ArgSig& sig, const char* pFunctionName);
    static bool RemoveMethod(ResourceHandle* pHandle, const ArgSig& sig, const char* pFunctionName);
    /// The resource's name, "" when it is not loaded (a null handle also asserts).
    static const char* GetResourceName(ResourceHandle* pHandle);
};
