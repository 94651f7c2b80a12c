/*
 * Checks that named scopes build a tree of allocation trackers and that the memory manager stamps
 * each new allocation with the calling thread's current tracker. The tests open scopes, make a
 * small allocation to read its stamp, and turn the tracker into a backslash-joined path for
 * comparison. Tests that rely on exact ids, counts or free thread slots rerun themselves in a
 * fresh process, because the tracker registry lasts as long as the process. The thread test parks
 * its workers on semaphores so that they hold their slots while the main thread checks the limit.
 */
#include "Tools/Engine/Foundation/ProfilerAllocTracker.h"

#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Semaphore.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include "tests/Support/AssertCapture.h"
#include "tests/Support/FreshProcess.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace
{
class ProfilerAllocTrackerTest : public AssertCaptureTest
{
protected:
    void SetUp() override { ProfilerProbes::Instance().Init(); }

    /// The tracker the memory manager stamped on a fresh allocation of the calling thread.
    static ProfilerAllocTracker* Stamp()
    {
        MemoryManager& manager = MemoryManager::Instance();
        void* pMemory = VQmalloc(16, __FILE__, __LINE__);
        void* pUserData = nullptr;
        // The enumeration keeps its position inside the manager, so the lock is held from the
        // reset until the search ends.
        manager.Lock();
        manager.AllocSig_EnumReset();
        while (AllocSig* pSig = manager.AllocSig_EnumNext())
        {
            if (pSig->m_pMemory == pMemory)
            {
                pUserData = pSig->m_pUserData;
                break;
            }
        }
        manager.Unlock();
        // The block is freed only after its signature has been read. The result points to the
        // tracker, not into this block, and stays null if no signature matched.
        VQfree(pMemory);
        return static_cast<ProfilerAllocTracker*>(pUserData);
    }

    // Builds the path from the leaf upwards. For B with id 4, parent 3 gives A, parent 1 gives
    // Root, and parent 0 ends the walk with "Root\A\B".
    static std::string Path(const ProfilerAllocTracker* pTracker)
    {
        if (!pTracker)
            return "(none)";
        std::string path = pTracker->GetName();
        // Walk up through the registry by parent id.
        for (int parentId = pTracker->GetParentID(); parentId != 0;)
        {
            ProfilerAllocTracker* pParent = nullptr;
            // Each level restarts the one shared enumeration, so a caller must not be partway
            // through its own when it calls this.
            ProfilerAllocTracker::EnumReset();
            while (ProfilerAllocTracker* pNext = ProfilerAllocTracker::EnumNext())
            {
                if (pNext->GetID() == parentId)
                    pParent = pNext;
            }
            if (!pParent)
                return "(broken)";
            path = std::string(pParent->GetName()) + "\\" + path;
            parentId = pParent->GetParentID();
        }
        return path;
    }
};

TEST_F(ProfilerAllocTrackerTest, ScopesNestIntoATreeAndStampAllocations)
{
    // Counts and ids start with the process; run whole, earlier tests have made probes.
    if (!InFreshProcess())
    {
        EXPECT_TRUE(PassesInAFreshProcess("ProfilerAllocTrackerTest.ScopesNestIntoATreeAndStampAllocations"));
        // The parent process stops here; the checks below run only in the child.
        return;
    }
    {
        ProfilerAllocTracker_Scope a("A");
        EXPECT_EQ("Root\\A", Path(Stamp()));
        {
            ProfilerAllocTracker_Scope b("B");
            EXPECT_EQ("Root\\A\\B", Path(Stamp()));
        }
        EXPECT_EQ("Root\\A", Path(Stamp()));
    }
    // With no scope open, an allocation is charged to Unknown, which is itself a child of Root.
    EXPECT_EQ("Root\\Unknown", Path(Stamp()));

    // Root and Unknown come first; the tree is read as (id, parent id, name).
    struct Expected
    {
        int m_ID;
        int m_ParentID;
        const char* m_pName;
    } expected[] = {{1, 0, "Root"}, {2, 1, "Unknown"}, {3, 1, "A"}, {4, 3, "B"}};
    // Root, Unknown, A and B make four; returning to A after B closed added no tracker.
    ASSERT_EQ(4, ProfilerAllocTracker::GetNumAllocTrackers());
    ProfilerAllocTracker::EnumReset();
    for (const Expected& e : expected)
    {
        SCOPED_TRACE(e.m_pName);
        ProfilerAllocTracker* pTracker = ProfilerAllocTracker::EnumNext();
        ASSERT_NE(nullptr, pTracker);
        EXPECT_EQ(e.m_ID, pTracker->GetID());
        EXPECT_EQ(e.m_ParentID, pTracker->GetParentID());
        EXPECT_STREQ(e.m_pName, pTracker->GetName());
    }
    EXPECT_EQ(nullptr, ProfilerAllocTracker::EnumNext());
}

TEST_F(ProfilerAllocTrackerTest, SameNamedScopesMerge)
{
    // Counts and ids start with the process; run whole, earlier tests have made probes.
    if (!InFreshProcess())
    {
        EXPECT_TRUE(PassesInAFreshProcess("ProfilerAllocTrackerTest.SameNamedScopesMerge"));
        return;
    }
    ProfilerAllocTracker* pOuter = nullptr;
    {
        ProfilerAllocTracker_Scope outer("Level");
        pOuter = outer.GetAllocTracker();
        {
            // Nested under the same name (case aside): no new level, and leaving changes nothing.
            ProfilerAllocTracker_Scope inner("LEVEL");
            EXPECT_EQ(nullptr, inner.GetAllocTracker());
            EXPECT_EQ(pOuter, Stamp());
        }
        EXPECT_EQ(pOuter, Stamp());
    }
    {
        // The same name later is the same tracker.
        ProfilerAllocTracker_Scope again("Level");
        EXPECT_EQ(pOuter, again.GetAllocTracker());
    }
    // Root, Unknown and Level: neither "LEVEL" nor the second "Level" added a fourth.
    EXPECT_EQ(3, ProfilerAllocTracker::GetNumAllocTrackers());
    EXPECT_EQ("Root\\Unknown", Path(Stamp()));
}

// Compares only pointers and ids from its own calls, so it can share a process with earlier tests.
TEST_F(ProfilerAllocTrackerTest, GetAllocTrackerFindsChildrenAndMakesRootsEveryTime)
{
    ProfilerAllocTracker* pRootA = ProfilerAllocTracker::GetAllocTracker("Top", nullptr);
    ProfilerAllocTracker* pRootB = ProfilerAllocTracker::GetAllocTracker("Top", nullptr);
    EXPECT_NE(pRootA, pRootB);
    ProfilerAllocTracker* pChild = ProfilerAllocTracker::GetAllocTracker("Child", pRootA);
    EXPECT_EQ(pChild, ProfilerAllocTracker::GetAllocTracker("Child", pRootA));
    EXPECT_EQ(pChild, pRootA->GetChild("Child"));
    // Children belong to one particular root, so a second root of the same name doesn't see them.
    EXPECT_EQ(nullptr, pRootB->GetChild("Child"));
    EXPECT_EQ(pRootA->GetID(), pChild->GetParentID());
}

// Worker that opens one scope, records the tracker and the path stamped on an allocation, then
// waits until released. It leaves OnThreadRun only after a signal on m_Release, so one must be
// given for each thread before it is destroyed.
class ScopeThread : public Thread
{
public:
    ScopeThread(Semaphore& registered, Semaphore& release) : m_Registered(registered), m_Release(release) {}
    ~ScopeThread() override { Shutdown(true); }

    std::string m_Path;
    ProfilerAllocTracker* m_pTracker = nullptr;
    // Path and Stamp are protected in the fixture, so the fixture passes them in as pointers; both
    // must be set before Start.
    std::string (*m_PathOf)(const ProfilerAllocTracker*) = nullptr;
    ProfilerAllocTracker* (*m_Stamp)() = nullptr;

protected:
    void OnThreadRun() override
    {
        {
            ProfilerAllocTracker_Scope scope("Worker");
            m_pTracker = scope.GetAllocTracker();
            // A null tracker means the scope was not tracked, so there is no stamp to look up.
            m_Path = m_pTracker ? m_PathOf(m_Stamp()) : "(untracked)";
        }
        // Signalled once the results are written and the scope has closed, so the waiting thread
        // can read both fields.
        m_Registered.Signal();
        // Stays alive so that its thread keeps its slot.
        m_Release.Wait();
    }

private:
    // The semaphores belong to the fixture and must outlive the thread.
    Semaphore& m_Registered;
    Semaphore& m_Release;
};

class ProfilerAllocTrackerThreadTest : public ProfilerAllocTrackerTest
{
protected:
    std::unique_ptr<ScopeThread> StartThread()
    {
        auto pThread = std::make_unique<ScopeThread>(m_Registered, m_Release);
        pThread->m_PathOf = &Path;
        pThread->m_Stamp = &Stamp;
        pThread->Start(0);
        // Waiting here starts the workers one at a time, which fixes the order in which they take
        // slots and keeps their registry walks from overlapping.
        m_Registered.Wait();
        return pThread;
    }

    Semaphore m_Registered{0};
    Semaphore m_Release{0};
};

TEST_F(ProfilerAllocTrackerThreadTest, EachThreadHasItsOwnStackUpToSixteenThreads)
{
    // The sixteen thread slots start empty with the process; run whole, earlier threads hold some.
    if (!InFreshProcess())
    {
        EXPECT_TRUE(PassesInAFreshProcess("ProfilerAllocTrackerThreadTest.EachThreadHasItsOwnStackUpToSixteenThreads"));
        return;
    }
    // Opened before any worker starts, so that the main thread already has its slot.
    ProfilerAllocTracker_Scope mine("Main");
    ProfilerAllocTracker* pMine = mine.GetAllocTracker();

    // The main thread holds the first of the 16 slots.
    std::vector<std::unique_ptr<ScopeThread>> threads;
    // Fifteen workers plus the main thread fill all 16 slots.
    for (int i = 0; i < 15; ++i)
    {
        threads.push_back(StartThread());
        SCOPED_TRACE(i);
        EXPECT_EQ("Root\\Worker", threads.back()->m_Path);
    }
    EXPECT_EQ(threads[0]->m_pTracker, threads[1]->m_pTracker) << "the same name under Root is one tracker";
    EXPECT_EQ(pMine, Stamp());

    // A 17th thread asserts and tracks nothing; the memory manager's own 16 stacks are full too.
    threads.push_back(StartThread());
    EXPECT_EQ("(untracked)", threads.back()->m_Path);
    ExpectAssert("Too many threads are in use");
    // Consumes repeats of the expected assert and those from the memory manager's own full stacks,
    // until none of the three messages is left.
    while (AssertCapture::GetActive()->Consume("Too many threads are in use") ||
           AssertCapture::GetActive()->Consume("AllocationScope") ||
           AssertCapture::GetActive()->Consume("GetCurrentHeap"))
    {
    }

    // One signal for each of the 16 workers, given before clear() destroys them, since an
    // unreleased one would still be waiting.
    for (size_t i = 0; i < threads.size(); ++i)
        m_Release.Signal();
    threads.clear();
    // The workers' scopes and exits have left the main thread's stack as it was.
    EXPECT_EQ(pMine, Stamp());
}
} // namespace
