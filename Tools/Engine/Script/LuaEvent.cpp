/*
 * Hooks a Lua record to its channel as an event listener and passes each event on to Deliver.
 */
#include "Tools/Engine/Script/LuaEvent.h"

#include "Tools/Engine/Core/ChannelTree.h"

LuaEventHandler::LuaEventHandler(LuaObject* pObject, ResourceHandle* pHandle, LuaContext* pContext, const ArgSig& sig)
    : LuaChannelRecord(pObject, pHandle, pContext, sig)
{
}

LuaEventHandler::~LuaEventHandler() {}

void LuaEventHandler::AddEventListener()
{
    GetChannel()->AddEventListener(EventMap<LuaEventHandler>(GetArgSig(), this, &LuaEventHandler::OnEvent));
}

void LuaEventHandler::RemoveEventListener()
{
    GetChannel()->RemoveEventListener(EventMap<LuaEventHandler>(GetArgSig(), this, &LuaEventHandler::OnEvent));
}

void LuaEventHandler::OnEvent(const ArgList& list)
{
    // A true result ends this record, so it must be heap-allocated and no member may be touched
    // afterwards.
    if (Deliver(list, "OnEvent", true))
        delete this;
}
