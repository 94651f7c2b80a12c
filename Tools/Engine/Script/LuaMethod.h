#pragma once
// One script's channel method: a call of the signature on the channel runs the named Lua function
// of the object (self only; the arguments are read with GetEventArgList). Nothing is returned to
// the channel's caller.
#include "Tools/Engine/Script/LuaChannelRecord.h"

class LuaMethod : public LuaChannelRecord
{
public:
    enum
    {
        FunctionNameSize = 37,
    };

    /// The function name is cut to 36 characters.
    LuaMethod(LuaObject* pObject, ResourceHandle* pHandle, LuaContext* pContext, const ArgSig& sig,
              const char* pFunctionName);
    ~LuaMethod();

    void AddMethod();
    void RemoveMethod();
    /// The channel's call (main thread).
    void OnMethod(const ArgList& list);
    const char* GetMethodFuncName() const { return m_pMethodFuncName; }

private:
    char m_pMethodFuncName[FunctionNameSize];
};
