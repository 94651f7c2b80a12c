#pragma once
#include "Platform/Console/OS.h"

/// A recursive mutex: its owner may acquire it again and releases it as many times.
/// All operations do nothing when the OS reports no current thread for the caller.
class Lock
{
public:
    Lock();
    ~Lock() = default;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    // Inline: the heaps and the memory manager take locks on every allocation.
    void Acquire()
    {
        if (OSGetCurrentThread())
            OSLockMutex(&m_Lock);
    }
    void Release()
    {
        if (OSGetCurrentThread())
            OSUnlockMutex(&m_Lock);
    }
    /// Takes the lock when it is free or already the caller's; never blocks.
    bool TryAcquire() { return OSGetCurrentThread() && OSTryLockMutex(&m_Lock) != FALSE; }

private:
    OSMutex m_Lock;
};

class ScopeLock
{
public:
    explicit ScopeLock(Lock& lock) : m_Lock(lock) { m_Lock.Acquire(); }
    ~ScopeLock() { m_Lock.Release(); }
    ScopeLock(const ScopeLock&) = delete;
    ScopeLock& operator=(const ScopeLock&) = delete;

private:
    Lock& m_Lock;
};
