#include "Tools/Engine/ToolsLink/NetworkThread.h"

void NetworkThread::Start(void (*pPass)(void* pContext), void* pContext)
{
    m_pPass = pPass;
    m_pContext = pContext;
    m_WakePending.store(false, std::memory_order_release);
    Thread::Start(0);
    SetPriority(VQTHREAD_PRIORITY_NORMAL);
}

void NetworkThread::Wake()
{
    // Resumes made while a pass runs are counted by the OS; this keeps them to one.
    if (!m_WakePending.exchange(true, std::memory_order_acq_rel))
        Resume();
}

void NetworkThread::Stop()
{
    if (IsDone())
        return;
    Shutdown(false);
    Resume();
    WaitForShutdown();
}

void NetworkThread::OnThreadRun()
{
    while (!IsShutdownRequested())
    {
        m_WakePending.store(false, std::memory_order_release);
        m_pPass(m_pContext);
        if (IsShutdownRequested())
            break;
        Suspend();
    }
}
