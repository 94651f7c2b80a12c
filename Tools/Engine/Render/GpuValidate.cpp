/*
 * Watches for a graphics processor that stops advancing while the main thread waits on it. The
 * main thread numbers each validation scope, notes its name and start time in a 256-entry table,
 * and puts the number into the command stream when the scope closes. The watchdog thread reads
 * back the number the processor has reached, walks the entries from there to the last one
 * submitted, and reports those that are too old. Both threads share the table through an atomic
 * pointer that is set only while the run lasts.
 */
#include "Tools/Engine/Render/GpuValidate.h"

#include "Platform/Console/GX/GX.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/Renderer.h"

namespace
{
// A scope outstanding for longer than this while the main thread waits counts as a hang.
const float kHangSeconds = 5.0f;
// The default pause is taken in slices so a shutdown request ends it early.
const unsigned int kPauseSliceMs = 50;
} // namespace

GpuValidateThread::GpuValidateThread()
    : m_pClock(nullptr), m_pTableStorage(nullptr), m_pGpuValidate(nullptr), m_NextToken(1), m_LastSubmittedToken(0),
      m_MainThreadWaiting(false)
{
    m_Timer.StartSample();
}

GpuValidateThread::~GpuValidateThread()
{
    // The run reads the table and the clock: it ends before either goes.
    Shutdown(true);
    FreeTable();
}

float GpuValidateThread::Now()
{
    // Entry times and the check's own time are subtracted from each other, so both must come from
    // the same source; that is why the clock may change only while the thread is stopped.
    return m_pClock ? m_pClock->GetSeconds() : m_Timer.TestSample();
}

unsigned char GpuValidateThread::BeginValidateGpu(const char* pName)
{
    unsigned char token = m_NextToken;
    // The pointer is loaded once: if CloseTable withdraws the table between the two stores, they
    // still land in storage that FreeTable has not released. Without a table the token is still
    // handed out, so numbering goes on.
    if (GpuValidate* pTable = m_pGpuValidate.load(std::memory_order_acquire))
    {
        // Only the pointer is kept, so the name must stay valid until its token is reused 256
        // scopes later. A null name becomes an empty string because Check prints it with %s.
        pTable[token].pName.store(pName ? pName : "", std::memory_order_relaxed);
        pTable[token].time.store(Now(), std::memory_order_relaxed);
    }
    // An 8-bit counter: 255 is followed by 0.
    m_NextToken = static_cast<unsigned char>(token + 1);
    return token;
}

void GpuValidateThread::EndValidateGpu(unsigned char token)
{
    // Token 5 goes out as 0xDF05, and Check gets the 5 back by masking with 0xFF.
    GXSetDrawSync(static_cast<u16>(TokenBase | token));
    // Release: the watchdog that sees this token also sees its entry.
    m_LastSubmittedToken.store(token, std::memory_order_release);
}

void GpuValidateThread::OpenTable()
{
    if (!m_pTableStorage)
    {
        AllocationScope scope("Debug", "GpuValidateThread::OpenTable");
        VQSetMemoryInfo(__FILE__, __LINE__);
        m_pTableStorage = new GpuValidate[TableSize];
    }
    float now = Now();
    for (int i = 0; i < TableSize; ++i)
    {
        m_pTableStorage[i].pName.store("", std::memory_order_relaxed);
        m_pTableStorage[i].time.store(now, std::memory_order_relaxed);
    }
    // Release pairs with the acquire loads of the pointer: a thread that sees the table also sees
    // all its entries reset.
    m_pGpuValidate.store(m_pTableStorage, std::memory_order_release);
}

void GpuValidateThread::CloseTable()
{
    m_pGpuValidate.store(nullptr, std::memory_order_release);
}

void GpuValidateThread::FreeTable()
{
    // The pointer is withdrawn before the memory goes, and the storage pointer is nulled
    // afterwards, so a second call deletes nothing and a later OpenTable allocates again.
    CloseTable();
    delete[] m_pTableStorage;
    m_pTableStorage = nullptr;
}

bool GpuValidateThread::Check()
{
    // The sync word is read before the last token, so a processor that advances between the two
    // reads does not appear to be ahead of what was submitted.
    u16 word = GXReadDrawSync();
    unsigned char reached = static_cast<unsigned char>(word & 0xFF);
    unsigned char last = GetLastSubmittedToken();
    const GpuValidate* pTable = GetTable();
    // Equal tokens mean nothing is outstanding; let through, they would send the loop below round
    // the whole table.
    if (!IsMainThreadWaiting() || reached == last || !pTable)
        return false;

    float now = Now();
    bool hung = false;
    // The casts make the walk wrap inside the table: with 254 reached and 1 last submitted it
    // visits 255, 0 and 1. Without them 255 + 1 would index entry 256.
    for (unsigned char t = static_cast<unsigned char>(reached + 1);; t = static_cast<unsigned char>(t + 1))
    {
        float elapsed = now - pTable[t].time.load(std::memory_order_relaxed);
        if (elapsed > kHangSeconds)
        {
            StatusPrintf(SU_Engine, SI_Warning, "GpuValidate: Waiting for validation #%u: %s, %f seconds\n",
                         static_cast<unsigned int>(t), pTable[t].pName.load(std::memory_order_relaxed), elapsed);
            hung = true;
        }
        if (t == last)
            break;
    }

    // The wait may end at any point of the report: it stops there.
    if (!hung || !IsMainThreadWaiting())
        return hung;
    int mark = word >> 8;
    const char* pReachedName = pTable[reached].pName.load(std::memory_order_relaxed);
    if (mark == 0xFF)
        StatusPrintf(SU_Engine, SI_Warning, "GpuValidate: Last successful validation: #%u: %s\n",
                     static_cast<unsigned int>(reached), pReachedName);
    else
    {
        StatusPrintf(SU_Engine, SI_Warning, "GpuValidate: Last successful validation: #%u: %s | mark %d\n",
                     static_cast<unsigned int>(reached), pReachedName, mark);
        // The cast turns 0 - 1 into 255, the token issued before 0.
        unsigned char before = static_cast<unsigned char>(reached - 1);
        StatusPrintf(SU_Engine, SI_Warning, "GpuValidate: Last successful validation: #%u: %s\n",
                     static_cast<unsigned int>(before), pTable[before].pName.load(std::memory_order_relaxed));
    }
    if (IsMainThreadWaiting())
        VQASSERT(false == m_MainThreadWaiting, "GPU Hang: %s", DiagnoseHang());
    return hung;
}

void GpuValidateThread::SetGPHangMetric(bool enable)
{
    // Written from the watchdog thread: the stand-in's raw register writes are safe from any thread.
    if (enable)
    {
        GXSetGPMetric(GX_PERF0_NONE, GX_PERF1_NONE);
        GXWriteRawBPReg(0x2402C004);
        GXWriteRawBPReg(0x23000020);
        GXWriteRawXFReg(0x1006, 0x00084400);
    }
    else
    {
        GXWriteRawBPReg(0x24000000);
        GXWriteRawBPReg(0x23000000);
        GXWriteRawXFReg(0x1006, 0);
    }
}

const char* GpuValidateThread::DiagnoseHang()
{
    u32 first[4] = {};
    u32 second[4] = {};
    GXReadXfRasMetric(&first[0], &first[1], &first[2], &first[3]);
    GXReadXfRasMetric(&second[0], &second[1], &second[2], &second[3]);
    // Two samples taken back to back show which counters move: s1 and s2 are 1 when the first two
    // stood still, d3 and d4 are 1 when the last two changed.
    int s1 = first[0] == second[0] ? 1 : 0;
    int s2 = first[1] == second[1] ? 1 : 0;
    int d3 = first[2] != second[2] ? 1 : 0;
    int d4 = first[3] != second[3] ? 1 : 0;
    BOOL overHigh = 0, underLow = 0, readIdle = 0, commandIdle = 0, breakpoint = 0;
    GXGetGPStatus(&overHigh, &underLow, &readIdle, &commandIdle, &breakpoint);
    int read = readIdle ? 1 : 0;
    int command = commandIdle ? 1 : 0;
    StatusPrintf(SU_Engine, SI_Error, "GP status %d%d%d%d%d%d --> ", read, command, s2, s1, d4, d3);
    // The tests run from the first match down, and every one of them needs d4, so a fourth counter
    // that stands still leads straight to the unknown state. With s1, s2 and d4 all 1, the
    // command-idle flag separates an illegal instruction from the remaining cases.
    if (!s1 && d4)
        return "GP hang due to XF stall bug.\n";
    if (!s2 && s1 && d4)
        return "GP hang due to unterminated primitive.\n";
    if (!command && s2 && s1 && d4)
        return "GP hang due to illegal instruction.\n";
    if (read && command && s2 && s1 && d4 && d3)
        return "GP appears to be not hung (waiting for input).\n";
    return "GP is in unknown state.\n";
}

void GpuValidateThread::OnThreadRun()
{
    OpenTable();
    SetGPHangMetric(true);
    while (!IsShutdownRequested())
    {
        Check();
        // A supplied clock gets the whole interval in one call, so a shutdown request is noticed
        // only when its Sleep returns. The default pause makes up to 100 slices of 50 ms and tests
        // for shutdown before each.
        if (m_pClock)
            m_pClock->Sleep(CheckIntervalMs);
        else
            for (unsigned int slept = 0; slept < CheckIntervalMs && !IsShutdownRequested(); slept += kPauseSliceMs)
                Thread::Sleep(kPauseSliceMs);
    }
    SetGPHangMetric(false);
    CloseTable();
}

GpuValidateScope::GpuValidateScope(const char* pName) : m_pThread(nullptr), m_Token(0)
{
    // The thread pointer doubles as the mark that a token was taken. Token 0 cannot serve for
    // that, since it is also issued after 255.
    if (RenderSystem* pRender = RenderSystem::Instance())
    {
        m_pThread = pRender->GetRenderer()->GetGpuValidateThread();
        m_Token = m_pThread->BeginValidateGpu(pName);
    }
}

GpuValidateScope::~GpuValidateScope()
{
    // The token is closed on the watchdog that issued it, even if the active render system has
    // changed since; that watchdog must outlive the scope.
    if (m_pThread)
        m_pThread->EndValidateGpu(m_Token);
}
