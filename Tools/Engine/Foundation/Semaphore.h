#pragma once
#include "Platform/Console/OS.h"

class Semaphore
{
public:
    explicit Semaphore(int count);
    ~Semaphore() = default;
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    /// Blocks until the count is above zero, then decrements it.
    void Wait();
    /// Increments the count and wakes one waiter.
    void Signal();

private:
    OSSemaphore m_Semaphore;
};
