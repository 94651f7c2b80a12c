#pragma once
// The host side of calls into Lua: the resource whose scripts run, and the argument records of the
// channel event or method being delivered to Lua and of the script's own sends.
#include "Tools/Engine/Foundation/ContainerList.h"

class ArgList;
class PackedArgList;
class ResourceHandle;

class LuaContext
{
public:
    LuaContext();
    /// Not virtual: hosts own their context by value and never delete it through the base.
    ~LuaContext();
    LuaContext(const LuaContext&) = delete;
    LuaContext& operator=(const LuaContext&) = delete;

    /// Called around each protected call while this context is current; the base does nothing.
    virtual void Bind() {}
    virtual void Unbind() {}
    /// One fresh record onto each list (the Lua system's push of this context).
    virtual void PushArgList();
    /// The last record of each list back to the pool.
    virtual void PopArgList();
    /// The top record; an empty list asserts and yields null.
    virtual PackedArgList* GetReceiveArgList();
    virtual PackedArgList* GetSendArgList();
    /// Whether the list is that of one of this context's receive records now (pushed, not yet popped).
    bool HoldsReceiveArgList(const ArgList* pList) const;

    /// Holds one reference on the handle (null clears).
    void SetParentResource(ResourceHandle* pHandle);
    ResourceHandle* GetParentResource() const { return m_pParentResource; }

    /// Records come from a shared pool that only grows; main thread only.
    static PackedArgList* AllocArgs();
    static void FreeArgs(PackedArgList* pArgs);
    static int GetPoolSize();

private:
    ResourceHandle* m_pParentResource;
    ContainerList<PackedArgList*> m_ReceiveArgs;
    ContainerList<PackedArgList*> m_SendArgs;

    /// Made on first use and never destroyed, so the pooled records stay reachable to the end of
    /// the program (a static list would free its storage at exit and lose them).
    static ContainerList<PackedArgList*>* m_pPackedArgListPool;
};
