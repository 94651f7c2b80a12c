/*
 * Keeps two parallel stacks of argument records for one script host, one for what a call into Lua
 * receives and one for what the script sends, plus a counted reference to the host's parent
 * resource. PushArgList puts a record from the shared pool on both stacks, the getters hand out
 * the top ones, and PopArgList returns them to the pool. Nested calls therefore see their own
 * records while the outer ones wait below, provided that pushes and pops stay paired.
 */
#include "Tools/Engine/Script/LuaContext.h"

#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"

ContainerList<PackedArgList*>* LuaContext::m_pPackedArgListPool = nullptr;

LuaContext::LuaContext() : m_pParentResource(nullptr)
{
    m_ReceiveArgs.Init(10, -1, INT_MAX);
    m_SendArgs.Init(10, -1, INT_MAX);
}

// The pop below runs this class's own PopArgList even for a derived context, since the derived
// part is already destroyed by then.
LuaContext::~LuaContext()
{
    // Records still pushed go back to the pool rather than being lost.
    while (m_ReceiveArgs.GetSize() > 0 || m_SendArgs.GetSize() > 0)
        PopArgList();
    SetParentResource(nullptr);
}

void LuaContext::SetParentResource(ResourceHandle* pHandle)
{
    // The new reference is taken before the old one is released, so setting the same handle again
    // cannot drop its last reference in between.
    if (pHandle)
        pHandle->AddRef();
    if (m_pParentResource)
        m_pParentResource->Release();
    m_pParentResource = pHandle;
}

void LuaContext::PushArgList()
{
    m_ReceiveArgs.Add(AllocArgs());
    m_SendArgs.Add(AllocArgs());
}

void LuaContext::PopArgList()
{
    // The lists are tested separately, so a pop on an empty context does nothing.
    if (m_ReceiveArgs.GetSize() > 0)
        FreeArgs(m_ReceiveArgs.Remove(m_ReceiveArgs.GetSize() - 1));
    if (m_SendArgs.GetSize() > 0)
        FreeArgs(m_SendArgs.Remove(m_SendArgs.GetSize() - 1));
}

PackedArgList* LuaContext::GetReceiveArgList()
{
    VQASSERT(m_ReceiveArgs.GetSize() > 0, "LuaContext::GetReceiveArgList() - receive args list is empty");
    return m_ReceiveArgs.GetSize() > 0 ? m_ReceiveArgs.Get(m_ReceiveArgs.GetSize() - 1) : nullptr;
}

PackedArgList* LuaContext::GetSendArgList()
{
    VQASSERT(m_SendArgs.GetSize() > 0, "LuaContext::GetSendArgList() - send args list is empty");
    return m_SendArgs.GetSize() > 0 ? m_SendArgs.Get(m_SendArgs.GetSize() - 1) : nullptr;
}

bool LuaContext::HoldsReceiveArgList(const ArgList* pList) const
{
    // Compares addresses, not contents, and searches below the top too, because an outer call's
    // record is still held during a nested one.
    for (int i = 0; i < m_ReceiveArgs.GetSize(); ++i)
        if (&m_ReceiveArgs.Get(i)->GetArgList() == pList)
            return true;
    return false;
}

PackedArgList* LuaContext::AllocArgs()
{
    PackedArgList* pArgs;
    // The size is 0 while the pool does not exist yet, so the pointer is used only once FreeArgs
    // has made it.
    if (GetPoolSize() > 0)
        pArgs = m_pPackedArgListPool->Remove(0);
    else
    {
        // Kept for the run: records are reused, never freed.
        AllocationScope scope("Engine", "LuaContext");
        pArgs = new PackedArgList;
    }
    pArgs->Init();
    return pArgs;
}

void LuaContext::FreeArgs(PackedArgList* pArgs)
{
    // Pairs with the Init in AllocArgs, which runs for new and reused records alike.
    pArgs->Uninit();
    if (!m_pPackedArgListPool)
    {
        AllocationScope scope("Engine", "LuaContext");
        m_pPackedArgListPool = new ContainerList<PackedArgList*>(10, 10, INT_MAX);
    }
    m_pPackedArgListPool->Add(pArgs);
}

int LuaContext::GetPoolSize()
{
    return m_pPackedArgListPool ? m_pPackedArgListPool->GetSize() : 0;
}
