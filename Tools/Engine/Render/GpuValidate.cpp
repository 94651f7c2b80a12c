#include "Tools/Engine/Render/GpuValidate.h"

#include "Platform/Console/GX/GX.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/Renderer.h"

GpuValidateThread::GpuValidateThread()
    : m_pGpuValidate(nullptr), m_NextToken(1), m_LastSubmittedToken(0), m_MainThreadWaiting(false)
{
    m_Timer.StartSample();
}

GpuValidateThread::~GpuValidateThread()
{
    Shutdown(true);
}

unsigned char GpuValidateThread::BeginValidateGpu(const char* pName)
{
    unsigned char token = m_NextToken;
    if (m_pGpuValidate)
    {
        m_pGpuValidate[token].pName = pName;
        m_pGpuValidate[token].time = m_Timer.TestSample();
    }
    // An 8-bit counter: 255 is followed by 0.
    m_NextToken = static_cast<unsigned char>(token + 1);
    return token;
}

void GpuValidateThread::EndValidateGpu(unsigned char token)
{
    GXSetDrawSync(static_cast<u16>(TokenBase | token));
    m_LastSubmittedToken.store(token, std::memory_order_relaxed);
}

void GpuValidateThread::OnThreadRun()
{
    while (!IsShutdownRequested())
        Thread::Sleep(16);
}

GpuValidateScope::GpuValidateScope(const char* pName) : m_pThread(nullptr), m_Token(0)
{
    if (RenderSystem* pRender = RenderSystem::Instance())
    {
        m_pThread = pRender->GetRenderer()->GetGpuValidateThread();
        m_Token = m_pThread->BeginValidateGpu(pName);
    }
}

GpuValidateScope::~GpuValidateScope()
{
    if (m_pThread)
        m_pThread->EndValidateGpu(m_Token);
}
