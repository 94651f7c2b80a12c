#pragma once
#include "Tools/Engine/Foundation/Thread.h"

#include <atomic>

/// The tools link's socket thread: one pass of the link's socket work, then it suspends itself
/// until the next Wake.
class NetworkThread : public Thread
{
public:
    NetworkThread() : m_pPass(nullptr), m_pContext(nullptr), m_WakePending(false) {}
    ~NetworkThread() override { Stop(); }

    /// Starts the thread, which makes a first pass at once.
    void Start(void (*pPass)(void* pContext), void* pContext);
    /// One more pass: wakes after a pass at most once however often it is called during one.
    void Wake();
    /// Asks the run to end, wakes it and returns once it has.
    void Stop();

protected:
    void OnThreadRun() override;

private:
    void (*m_pPass)(void* pContext);
    void* m_pContext;
    std::atomic<bool> m_WakePending;
};
