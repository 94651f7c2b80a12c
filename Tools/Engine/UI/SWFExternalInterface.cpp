#include "Tools/Engine/UI/SWFExternalInterface.h"

#include "Tools/Engine/UI/FlashEventHandler.h"

ContainerList<FlashEventHandler*> SWFExternalInterface::m_FlashEventHandlers;

SWFExternalInterface* SWFExternalInterface::Instance()
{
    static SWFExternalInterface* s_pInstance = new SWFExternalInterface;
    return s_pInstance;
}

bool SWFExternalInterface::AddFlashEventHandler(FlashEventHandler* pHandler)
{
    for (int i = 0; i < GetNumFlashEventHandlers(); ++i)
    {
        FlashEventHandler* pListed = m_FlashEventHandlers[i];
        if (pListed->GetChannel() == pHandler->GetChannel() && pListed->GetArgSig() == pHandler->GetArgSig() &&
            pListed->GetParentComponent() == pHandler->GetParentComponent())
        {
            delete pHandler;
            return false;
        }
    }
    if (m_FlashEventHandlers.GetCapacity() == 0)
        m_FlashEventHandlers.Init(32, 32, 0x7FFFFFFF);
    pHandler->AddEventListener();
    m_FlashEventHandlers.Add(pHandler);
    return true;
}

void SWFExternalInterface::ClearFlashEventListeners(FlashComponent* pComponent)
{
    for (int i = GetNumFlashEventHandlers() - 1; i >= 0; --i)
    {
        FlashEventHandler* pHandler = m_FlashEventHandlers[i];
        if (pHandler->GetParentComponent() != pComponent)
            continue;
        m_FlashEventHandlers.Remove(i);
        pHandler->RemoveEventListener();
        delete pHandler;
    }
    if (GetNumFlashEventHandlers() == 0 && m_FlashEventHandlers.GetCapacity() != 0)
        m_FlashEventHandlers.UnInit();
}
