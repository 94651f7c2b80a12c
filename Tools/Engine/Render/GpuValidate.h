#pragma once
// The token side of the graphics-processor watchdog. Every draw path opens a named validation scope
// around its commands: the scope takes the next token (recording the name and the time when the
// watchdog has a table) and, when it closes, places draw-sync token 0xDF00 | token in the command
// stream. The watchdog thread compares the last token the processor reached with the last one
// submitted to tell which draw hung it; its run loop and diagnosis come with the watchdog itself.
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Foundation/Timer.h"

#include <atomic>

/// One entry of the watchdog's table, indexed by token.
struct GpuValidate
{
    const char* pName;
    float time;
};

class GpuValidateThread : public Thread
{
public:
    enum
    {
        /// Draw-sync tokens are 0xDF00 | the 8-bit validation token.
        TokenBase = 0xDF00,
    };

    /// No table, main thread not waiting, next token 1, last submitted 0, timer started.
    GpuValidateThread();
    ~GpuValidateThread() override;

    /// Main thread: records the name and time at the next token (when there is a table) and returns
    /// that token; the next one follows, 255 wrapping to 0.
    unsigned char BeginValidateGpu(const char* pName);
    /// Main thread: submits the token's draw sync and remembers it as the last submitted.
    void EndValidateGpu(unsigned char token);
    void SetMainThreadWaiting(bool waiting) { m_MainThreadWaiting.store(waiting, std::memory_order_relaxed); }

    // Read by the watchdog thread while the main thread writes them.
    bool IsMainThreadWaiting() const { return m_MainThreadWaiting.load(std::memory_order_relaxed); }
    unsigned char GetLastSubmittedToken() const { return m_LastSubmittedToken.load(std::memory_order_relaxed); }
    unsigned char GetNextToken() const { return m_NextToken; }
    /// 256 entries or null; not owned. Set before the thread starts.
    void SetTable(GpuValidate* pTable) { m_pGpuValidate = pTable; }

protected:
    /// Until the watchdog's diagnosis lands the run only waits to be shut down.
    void OnThreadRun() override;

private:
    Timer m_Timer;
    GpuValidate* m_pGpuValidate;
    unsigned char m_NextToken;
    std::atomic<unsigned char> m_LastSubmittedToken;
    std::atomic<bool> m_MainThreadWaiting;
};

/// Brackets the graphics commands of one draw with a validation token of the active renderer's
/// watchdog. With no active render system it does nothing.
class GpuValidateScope
{
public:
    explicit GpuValidateScope(const char* pName);
    ~GpuValidateScope();
    GpuValidateScope(const GpuValidateScope&) = delete;
    GpuValidateScope& operator=(const GpuValidateScope&) = delete;
    unsigned char GetToken() const { return m_Token; }

private:
    GpuValidateThread* m_pThread;
    unsigned char m_Token;
};
