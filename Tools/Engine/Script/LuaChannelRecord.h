#pragma once
// What a Lua event handler and a Lua channel method share: the registering object, the channel it
// is attached to, the calling context that was current at registration, the signature, and the
// delivery of a channel call into the object inside that context.
#include "Tools/Engine/Core/MethodMaps.h"

class Channel;
class LuaContext;
class LuaObject;
class ResourceHandle;

class LuaChannelRecord
{
public:
    LuaChannelRecord(const LuaChannelRecord&) = delete;
    LuaChannelRecord& operator=(const LuaChannelRecord&) = delete;

    LuaObject* GetLuaObject() const { return m_pLuaObject; }
    Channel* GetChannel() const { return m_pChannel; }
    /// Null when the registration was made without a current context.
    LuaContext* GetLuaContext() const { return m_pLuaContext; }
    const ArgSig& GetArgSig() const { return m_ArgSig; }
    /// The handle given at registration; the record holds a reference, so its channel outlives it.
    ResourceHandle* GetResourceHandle() const { return m_pResourceHandle; }

    /// Called once the record is detached and unlisted: true when the caller deletes it now, false
    /// when a delivery to it is running, which then deletes it as it returns.
    bool Retire();

protected:
    LuaChannelRecord(LuaObject* pObject, ResourceHandle* pHandle, LuaContext* pContext, const ArgSig& sig);
    /// Not virtual: each class deletes its own records.
    ~LuaChannelRecord();

    /// Pushes the record's context with the call's arguments as its receive record, calls the
    /// object's function (with the channel's and the call's names when `withNames`), pops. True
    /// when the record was retired during the call and must be deleted by the caller now.
    bool Deliver(const ArgList& list, const char* pFunctionName, bool withNames);

private:
    LuaObject* m_pLuaObject;
    Channel* m_pChannel;
    LuaContext* m_pLuaContext;
    ArgSig m_ArgSig;
    ResourceHandle* m_pResourceHandle;
    int m_DeliveryDepth;
    bool m_Retired;
};
