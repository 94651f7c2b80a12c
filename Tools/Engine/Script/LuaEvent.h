#pragma once
// One script's listener: a Lua object that hears an event signature on a channel through its Lua
// function OnEvent(self, channelName, eventName), reading the arguments with GetEventArgList.
#include "Tools/Engine/Script/LuaChannelRecord.h"

class LuaEventHandler : public LuaChannelRecord
{
public:
    /// The handle's channel is the one listened to; the handle must have one.
    LuaEventHandler(LuaObject* pObject, ResourceHandle* pHandle, LuaContext* pContext, const ArgSig& sig);
    ~LuaEventHandler();

    /// Attaches to the channel / detaches the equal map from it.
    void AddEventListener();
    void RemoveEventListener();
    /// The channel's delivery (main thread).
    void OnEvent(const ArgList& list);
};
