#pragma once
// The graphics-processor watchdog. Every draw path opens a named validation scope around its
// commands: the scope takes the next token (recording the name and the time when the watchdog has a
// table) and, when it closes, places draw-sync token 0xDF00 | token in the command stream. While the
// main thread waits for the processor, the watchdog thread compares the last token the processor
// reached with the last one submitted, reports every scope outstanding for more than 5 seconds with
// a diagnosis of the processor's state, and raises "GPU Hang: %s".
//
// The console's strict priorities kept the low-priority watchdog off the main thread's fields; the
// host has no such guarantee, so the table pointer, the waiting flag, the last token and the entries
// are atomics, and the table lives from the first start until FreeTable after the run has ended.
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Foundation/Timer.h"

#include <atomic>

/// One entry of the watchdog's table, indexed by token; written by the main thread, read by the
/// watchdog.
struct GpuValidate
{
    std::atomic<const char*> pName;
    /// Seconds on the watchdog's clock when the scope began.
    std::atomic<float> time;
};

class GpuValidateThread : public Thread
{
public:
    enum
    {
        /// Draw-sync tokens are 0xDF00 | the 8-bit validation token.
        TokenBase = 0xDF00,
        TableSize = 256,
        /// The pause between two checks.
        CheckIntervalMs = 5000,
    };

    /// Where the watchdog takes its time and its pause between checks; a test supplies its own so
    /// the check runs without waiting. Both threads call GetSeconds; Sleep runs on the watchdog.
    class Clock
    {
    public:
        virtual ~Clock() {}
        virtual float GetSeconds() = 0;
        virtual void Sleep(unsigned int milliseconds) = 0;
    };

    /// No table, main thread not waiting, next token 1, last submitted 0, timer started.
    GpuValidateThread();
    ~GpuValidateThread() override;

    /// Main thread: records the name and time at the next token (when there is a table) and returns
    /// that token; the next one follows, 255 wrapping to 0.
    unsigned char BeginValidateGpu(const char* pName);
    /// Main thread: submits the token's draw sync and remembers it as the last submitted.
    void EndValidateGpu(unsigned char token);
    void SetMainThreadWaiting(bool waiting) { m_MainThreadWaiting.store(waiting, std::memory_order_release); }

    bool IsMainThreadWaiting() const { return m_MainThreadWaiting.load(std::memory_order_acquire); }
    unsigned char GetLastSubmittedToken() const { return m_LastSubmittedToken.load(std::memory_order_acquire); }
    unsigned char GetNextToken() const { return m_NextToken; }
    /// The table while the watchdog runs (256 entries), else null.
    const GpuValidate* GetTable() const { return m_pGpuValidate.load(std::memory_order_acquire); }

    /// Null: the thread's own timer and a pause that ends early on a shutdown request. Set while the
    /// thread is stopped; not owned.
    void SetClock(Clock* pClock) { m_pClock = pClock; }

    // The run's own steps, public so a test can drive them without the thread.
    /// Makes the table at the first call (heap "Debug"), then at every call empties each entry's name
    /// and times it from now (a token taken before the table existed is timed from here), and
    /// publishes it.
    void OpenTable();
    /// Withdraws the table; its memory stays for the next start.
    void CloseTable();
    /// Frees the table's memory. Only once the run has ended (after Shutdown(true)).
    void FreeTable();
    /// One check: logs the scopes outstanding for more than 5 seconds while the main thread waits and
    /// raises the hang assertion. Returns true when it found a hang.
    bool Check();
    /// Programs (or resets) the processor counters that DiagnoseHang reads.
    static void SetGPHangMetric(bool enable);
    /// Samples the processor's state and returns one of five fixed texts.
    static const char* DiagnoseHang();

protected:
    void OnThreadRun() override;

private:
    float Now();

    Timer m_Timer;
    Clock* m_pClock;
    GpuValidate* m_pTableStorage;
    std::atomic<GpuValidate*> m_pGpuValidate;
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
