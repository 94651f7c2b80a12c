#pragma once
// A tree of named tags that the memory manager stamps on every allocation made while the tag is
// active, per thread. Trackers are made on first use and never destroyed. Lock order: the scope
// lock (ProfilerAllocTracker_Scope) before the tracker lock (ProfilerAllocTracker).
#include "Tools/Engine/Foundation/ContainerHashTable.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/Lock.h"

class StringRef;

class ProfilerAllocTracker
{
public:
    /// Called by the profiler system at start-up.
    static void Initialize();

    /// Interns the name, takes the next id (from 1, in creation order) and joins the parent's
    /// children when there is a parent.
    ProfilerAllocTracker(const char* pName, ProfilerAllocTracker* pParent);
    ProfilerAllocTracker(const ProfilerAllocTracker&) = delete;
    ProfilerAllocTracker& operator=(const ProfilerAllocTracker&) = delete;

    /// The child of that name, or null.
    ProfilerAllocTracker* GetChild(const char* pName);
    /// The parent's child of that name, made when missing; with no parent a new tracker every time.
    static ProfilerAllocTracker* GetAllocTracker(const char* pName, ProfilerAllocTracker* pParent);

    const char* GetName() const;
    int GetID() const { return m_ID; }
    /// 0 for the root.
    int GetParentID() const { return m_pParent ? m_pParent->m_ID : 0; }

    static void EnumReset();
    /// Trackers in creation order; null past the end.
    static ProfilerAllocTracker* EnumNext();
    static int GetNumAllocTrackers();

private:
    StringRef* m_pName;
    int m_ID;
    ProfilerAllocTracker* m_pParent;
    ContainerHashTable<const char*, ProfilerAllocTracker*> m_Children;

    static ContainerList<ProfilerAllocTracker*> m_AllocTrackers;
    static int m_AllocTracker_NextUniqueID;
    static int m_AllocTracker_EnumIndex;
    /// Guards the tracker list and every children table.
    static Lock m_Lock;
};

/// Tags the calling thread's allocations with the child of that name of the enclosing scope's
/// tracker (Root\A\B...) for the scope's lifetime. A scope named like the enclosing one (without
/// regard to case) is merged into it and changes nothing. Outside any scope allocations are tagged
/// "Unknown".
class ProfilerAllocTracker_Scope
{
public:
    explicit ProfilerAllocTracker_Scope(const char* pName);
    ~ProfilerAllocTracker_Scope();
    ProfilerAllocTracker_Scope(const ProfilerAllocTracker_Scope&) = delete;
    ProfilerAllocTracker_Scope& operator=(const ProfilerAllocTracker_Scope&) = delete;

    /// The tracker this scope pushed, or null when it was merged or untracked.
    ProfilerAllocTracker* GetAllocTracker() const { return m_pAllocTracker; }

    /// The calling thread's stack, registering the thread (with Root, Unknown) on first use; -1 after
    /// an assert when 16 threads already have one: that thread's scopes then track nothing.
    static int GetCurrentStackIndex();
    /// For a thread that is ending: gives its stack back for a later thread when no scope of it is
    /// open. Returns whether it was given back.
    static bool ReleaseThread();

private:
    enum
    {
        MAX_THREADS = 16,
    };
    /// Thread id of a stack given back; thread ids count up from 1 and never reach it.
    static const unsigned int kFreeThreadId = 0xFFFFFFFFu;

    /// Under m_Lock; -1 when no stack has that thread id.
    static int FindStackIndex(unsigned int threadId);

    ProfilerAllocTracker* m_pAllocTracker;

    static Lock m_Lock;
    static int m_NumThreads;
    static unsigned int m_AllocTracker_ThreadID[MAX_THREADS];
    static ContainerList<ProfilerAllocTracker*> m_AllocTracker_Stack[MAX_THREADS];
    static ProfilerAllocTracker* m_pAllocTracker_Root;
    static ProfilerAllocTracker* m_pAllocTracker_Unknown;
};
