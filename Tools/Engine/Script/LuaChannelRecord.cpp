#include "Tools/Engine/Script/LuaChannelRecord.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Script/LuaContext.h"
#include "Tools/Engine/Script/LuaSystem.h"

LuaChannelRecord::LuaChannelRecord(LuaObject* pObject, ResourceHandle* pHandle, LuaContext* pContext, const ArgSig& sig)
    : m_pLuaObject(pObject), m_pChannel(pHandle->GetChannel()), m_pLuaContext(pContext), m_ArgSig(sig),
      m_pResourceHandle(pHandle), m_DeliveryDepth(0), m_Retired(false)
{
    // A handle released to nothing frees its channel; the record's detach must still find it.
    m_pResourceHandle->AddRef();
}

LuaChannelRecord::~LuaChannelRecord()
{
    m_pResourceHandle->Release();
}

bool LuaChannelRecord::Retire()
{
    m_Retired = true;
    return m_DeliveryDepth == 0;
}

bool LuaChannelRecord::Deliver(const ArgList& list, const char* pFunctionName, bool withNames)
{
    LuaSystem* pSystem = LuaSystem::GetInstance();
    if (!pSystem->GetLuaState() || m_Retired)
        return false;
    ScopeLock lock(pSystem->GetLock());
    // A script may remove this very record from inside the call; it is freed once the call is over.
    ++m_DeliveryDepth;
    {
        LuaContextScope context(m_pLuaContext);
        // A push the full stack refused would leave another host's context current: no call then.
        if (context.IsPushed())
        {
            if (m_pLuaContext)
            {
                if (PackedArgList* pReceive = m_pLuaContext->GetReceiveArgList())
                    pReceive->Pack(list);
            }
            if (withNames)
                pSystem->ExecuteLuaObject(m_pLuaObject, pFunctionName, "ss", m_pChannel->GetName(), list.GetName());
            else
                pSystem->ExecuteLuaObject(m_pLuaObject, pFunctionName, "");
        }
    }
    --m_DeliveryDepth;
    return m_Retired && m_DeliveryDepth == 0;
}
