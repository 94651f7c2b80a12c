/*
 * Registers a Lua record on its channel as a method and hands each call to Deliver with the stored
 * function name.
 */
#include "Tools/Engine/Script/LuaMethod.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Foundation/String.h"

LuaMethod::LuaMethod(LuaObject* pObject, ResourceHandle* pHandle, LuaContext* pContext, const ArgSig& sig,
                     const char* pFunctionName)
    : LuaChannelRecord(pObject, pHandle, pContext, sig)
{
    // A null name becomes an empty string, so the copy does not read through a null pointer.
    String::Copy(m_pMethodFuncName, pFunctionName ? pFunctionName : "", sizeof(m_pMethodFuncName));
}

LuaMethod::~LuaMethod() {}

void LuaMethod::AddMethod()
{
    GetChannel()->AddMethod(MethodMap<LuaMethod>(GetArgSig(), this, &LuaMethod::OnMethod));
}

void LuaMethod::RemoveMethod()
{
    GetChannel()->RemoveMethod(MethodMap<LuaMethod>(GetArgSig(), this, &LuaMethod::OnMethod));
}

void LuaMethod::OnMethod(const ArgList& list)
{
    if (Deliver(list, m_pMethodFuncName, false))
        delete this;
}
