/*
 * Owns viewports in a hash table whose keys point at the names inside the viewports themselves. An
 * entry therefore has to leave the table before its viewport is deleted when the table stays in
 * use, as Add and Remove do.
 */
#include "Tools/Engine/Render/ViewportTable.h"

#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Render/Viewport.h"

void ViewportTable::Uninit()
{
    IViewport* pViewport = nullptr;
    m_Hash.EnumReset();
    while (m_Hash.EnumNext(nullptr, &pViewport))
    {
        pViewport->Uninit();
        delete pViewport;
    }
    m_Hash.Clear();
    m_Hash.UnInit();
}

IViewport* ViewportTable::Add(const char* pName)
{
    const bool exists = m_Hash.Exists(pName);
    VQASSERT(FALSE == exists, "Viewport %s already exists in %s", pName, m_pOwner);
    AllocationScope scope("Engine", "ViewportTable::Add");
    VQSetMemoryInfo(__FILE__, __LINE__);
    Viewport* pViewport = new Viewport;
    pViewport->Init(nullptr, pName);
    if (exists)
    {
        // The table keeps the first key it stored, which is the old viewport's own name: take the old
        // entry out before that name goes with its viewport.
        IViewport* pOld = nullptr;
        m_Hash.Remove(pName, nullptr, &pOld);
        pOld->Uninit();
        delete pOld;
    }
    // The key is the viewport's own copy, not pName, which may have pointed into the viewport just
    // deleted.
    m_Hash.Add(pViewport->GetName(), pViewport);
    return pViewport;
}

void ViewportTable::Remove(const char* pName)
{
    IViewport* pViewport = nullptr;
    if (!m_Hash.Remove(pName, nullptr, &pViewport))
        return;
    pViewport->Uninit();
    delete pViewport;
}

IViewport* ViewportTable::Get(const char* pName)
{
    // Stays null when the lookup finds nothing.
    IViewport* pViewport = nullptr;
    m_Hash.Get(pName, &pViewport);
    return pViewport;
}

void ViewportTable::GetAll(ContainerList<IViewport*>* pList)
{
    IViewport* pViewport = nullptr;
    // The enumeration position lives in the table, so one enumeration must finish before another
    // starts.
    m_Hash.EnumReset();
    while (m_Hash.EnumNext(nullptr, &pViewport))
        pList->Add(pViewport);
}
