/*
 * Keeps one stack of trackers per thread and hands the top one to the memory manager as scopes
 * open and close. Opening a scope finds or creates a child of the current top, pushes it and
 * stamps it; closing pops it and stamps what lies beneath. The scope class holds the stacks and
 * thread slots, the tracker class the tree and the creation-order list. Initialize has to run
 * before the first tracker is made, because GetAllocTracker adds to that list.
 */
#include "Tools/Engine/Foundation/ProfilerAllocTracker.h"

#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"

#include <climits>
#include <new>
#include <strings.h>

ContainerList<ProfilerAllocTracker*> ProfilerAllocTracker::m_AllocTrackers;
int ProfilerAllocTracker::m_AllocTracker_NextUniqueID = 1;
// One position shared by all callers: two walks at the same time would split the trackers between
// them. Trackers added during a walk go to the end and are still reached.
int ProfilerAllocTracker::m_AllocTracker_EnumIndex = 0;
Lock ProfilerAllocTracker::m_Lock;

Lock ProfilerAllocTracker_Scope::m_Lock;
int ProfilerAllocTracker_Scope::m_NumThreads = 0;
// Entry i names the thread that owns m_AllocTracker_Stack[i]. Slots 0 to m_NumThreads - 1 have
// been handed out and the count never falls; a returned slot holds kFreeThreadId instead.
unsigned int ProfilerAllocTracker_Scope::m_AllocTracker_ThreadID[MAX_THREADS];
ContainerList<ProfilerAllocTracker*> ProfilerAllocTracker_Scope::m_AllocTracker_Stack[MAX_THREADS];
ProfilerAllocTracker* ProfilerAllocTracker_Scope::m_pAllocTracker_Root = nullptr;
ProfilerAllocTracker* ProfilerAllocTracker_Scope::m_pAllocTracker_Unknown = nullptr;

void ProfilerAllocTracker::Initialize()
{
    m_AllocTrackers.Init(1024, -1, INT_MAX);
}

ProfilerAllocTracker::ProfilerAllocTracker(const char* pName, ProfilerAllocTracker* pParent)
    : m_pName(ProfilerProbes::Instance().AllocString(pName)), m_ID(m_AllocTracker_NextUniqueID++), m_pParent(pParent)
{
    m_Children.Init(16, 0, 1.0f);
    if (m_pParent && m_pName)
    {
        ScopeLock lock(m_Lock);
        // The key is the interned text, not the caller's pName, so the entry does not depend on
        // the caller's buffer staying alive.
        m_pParent->m_Children.Add(m_pName->GetString(), this);
    }
}

ProfilerAllocTracker* ProfilerAllocTracker::GetChild(const char* pName)
{
    ScopeLock lock(m_Lock);
    ProfilerAllocTracker* pChild = nullptr;
    m_Children.Get(pName, &pChild);
    return pChild;
}

ProfilerAllocTracker* ProfilerAllocTracker::GetAllocTracker(const char* pName, ProfilerAllocTracker* pParent)
{
    if (pParent)
    {
        if (ProfilerAllocTracker* pChild = pParent->GetChild(pName))
            return pChild;
    }
    // The constructor takes this lock again when there is a parent, so Lock must let its owner
    // re-enter.
    ScopeLock lock(m_Lock);
    // From the engine's allocator even where the global new is the C library's; never destroyed.
    void* pMemory = VQmalloc(sizeof(ProfilerAllocTracker), __FILE__, __LINE__);
    if (!pMemory)
        return nullptr;
    ProfilerAllocTracker* pTracker = new (pMemory) ProfilerAllocTracker(pName, pParent);
    m_AllocTrackers.Add(pTracker);
    return pTracker;
}

const char* ProfilerAllocTracker::GetName() const
{
    return m_pName ? m_pName->GetString() : "";
}

void ProfilerAllocTracker::EnumReset()
{
    m_AllocTracker_EnumIndex = 0;
}

ProfilerAllocTracker* ProfilerAllocTracker::EnumNext()
{
    ScopeLock lock(m_Lock);
    if (m_AllocTracker_EnumIndex >= m_AllocTrackers.GetSize())
        return nullptr;
    return m_AllocTrackers[m_AllocTracker_EnumIndex++];
}

int ProfilerAllocTracker::GetNumAllocTrackers()
{
    ScopeLock lock(m_Lock);
    return m_AllocTrackers.GetSize();
}

int ProfilerAllocTracker_Scope::GetCurrentStackIndex()
{
    unsigned int threadId = Thread::GetCurrentThreadId();
    ScopeLock lock(m_Lock);
    if (!m_pAllocTracker_Root)
    {
        // Ids 1 and 2, before any tracker a scope asks for.
        AllocationScope scope("Debug", "Profiler");
        m_pAllocTracker_Root = ProfilerAllocTracker::GetAllocTracker("Root", nullptr);
        m_pAllocTracker_Unknown = ProfilerAllocTracker::GetAllocTracker("Unknown", m_pAllocTracker_Root);
    }
    int index = FindStackIndex(threadId);
    if (index >= 0)
        return index;
    // A stack given back by an ended thread first: it still holds Root and Unknown only.
    index = FindStackIndex(kFreeThreadId);
    if (index >= 0)
    {
        m_AllocTracker_ThreadID[index] = threadId;
        return index;
    }
    VQASSERT(m_NumThreads < MAX_THREADS, "Too many threads are in use");
    // Tested again after the assert, so that a run which continues past it cannot write beyond the
    // arrays.
    if (m_NumThreads >= MAX_THREADS)
        return -1;
    index = m_NumThreads++;
    m_AllocTracker_ThreadID[index] = threadId;
    ContainerList<ProfilerAllocTracker*>& stack = m_AllocTracker_Stack[index];
    {
        AllocationScope scope("Debug", "Profiler");
        stack.Init(16, -1, INT_MAX);
    }
    stack.Add(m_pAllocTracker_Root);
    stack.Add(m_pAllocTracker_Unknown);
    return index;
}

int ProfilerAllocTracker_Scope::FindStackIndex(unsigned int threadId)
{
    for (int i = 0; i < m_NumThreads; ++i)
    {
        if (m_AllocTracker_ThreadID[i] == threadId)
            return i;
    }
    return -1;
}

bool ProfilerAllocTracker_Scope::ReleaseThread()
{
    unsigned int threadId = Thread::GetCurrentThreadId();
    ScopeLock lock(m_Lock);
    // A search for kFreeThreadId would match a slot already given back, so that value is ruled out
    // before looking.
    int index = threadId == kFreeThreadId ? -1 : FindStackIndex(threadId);
    if (index < 0)
        return false;
    // Only a stack with no scope open goes back: Root, then Unknown at rest.
    const ContainerList<ProfilerAllocTracker*>& stack = m_AllocTracker_Stack[index];
    if (stack.GetSize() != 2 || stack[0] != m_pAllocTracker_Root || stack[1] != m_pAllocTracker_Unknown)
        return false;
    // Only the id changes. The stack keeps its contents, which lets GetCurrentStackIndex hand it
    // to another thread without a new Init.
    m_AllocTracker_ThreadID[index] = kFreeThreadId;
    return true;
}

ProfilerAllocTracker_Scope::ProfilerAllocTracker_Scope(const char* pName) : m_pAllocTracker(nullptr)
{
    AllocationScope scope("Debug", "Profiler");
    ScopeLock lock(m_Lock);
    int index = GetCurrentStackIndex();
    if (index < 0)
        return;
    ContainerList<ProfilerAllocTracker*>& stack = m_AllocTracker_Stack[index];
    // Unknown only marks the absence of a scope. It comes off first so that the new tracker
    // becomes a child of Root and not of Unknown.
    if (stack.GetSize() > 0 && stack[stack.GetSize() - 1] == m_pAllocTracker_Unknown)
        stack.Remove(stack.GetSize() - 1);
    ProfilerAllocTracker* pTop = stack.GetSize() > 0 ? stack[stack.GetSize() - 1] : m_pAllocTracker_Root;
    // m_pAllocTracker stays null on this path, which tells the destructor that there is nothing to
    // pop.
    if (strcasecmp(pName, pTop->GetName()) == 0)
        return;

    m_pAllocTracker = ProfilerAllocTracker::GetAllocTracker(pName, pTop);
    if (!m_pAllocTracker)
        return;
    stack.Add(m_pAllocTracker);
    MemoryManager::Instance().AllocSig_SetUserData(m_pAllocTracker);
}

ProfilerAllocTracker_Scope::~ProfilerAllocTracker_Scope()
{
    if (!m_pAllocTracker)
        return;
    ScopeLock lock(m_Lock);
    int index = GetCurrentStackIndex();
    if (index < 0)
        return;
    ContainerList<ProfilerAllocTracker*>& stack = m_AllocTracker_Stack[index];
    // Removes the top without checking that it is this scope's tracker, so scopes must end in
    // reverse order of creation and on the thread that opened them.
    if (stack.GetSize() > 0)
        stack.Remove(stack.GetSize() - 1);
    // With A open and B inside it the stack is Root, A, B. Closing B leaves Root, A and stamps A;
    // closing A leaves Root alone, so Unknown goes back on top and is stamped.
    if (stack.GetSize() == 0 || stack[stack.GetSize() - 1] == m_pAllocTracker_Root)
    {
        AllocationScope scope("Debug", "Profiler");
        stack.Add(m_pAllocTracker_Unknown);
    }
    MemoryManager::Instance().AllocSig_SetUserData(stack[stack.GetSize() - 1]);
}
