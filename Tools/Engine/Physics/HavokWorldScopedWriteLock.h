#pragma once
// The one lock of all physics-world access: the main thread (stepping, bodies, queries) and the
// package loader threads (kit packfiles) each take it around their kit work. It is recursive, so a
// holder may take it again.
#include "Tools/Engine/Foundation/Lock.h"

class hkpWorld;

class HavokWorldScopedWriteLock
{
public:
    /// Takes the lock, then references the world and marks it for writing. With no world (before
    /// the world is made or after it is gone) it only takes the lock.
    HavokWorldScopedWriteLock();
    ~HavokWorldScopedWriteLock();
    HavokWorldScopedWriteLock(const HavokWorldScopedWriteLock&) = delete;
    HavokWorldScopedWriteLock& operator=(const HavokWorldScopedWriteLock&) = delete;

    /// The locked world, or null when there is none.
    hkpWorld* GetWorld() const { return m_pWorld; }

    static Lock s_Lock;

private:
    hkpWorld* m_pWorld;
};
