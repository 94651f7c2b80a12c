/*
 * Exercises ContainerPool through its public calls: handing items out, taking them back, growing
 * by blocks and releasing them. Freed items form a stack, so the tests compare returned pointers
 * with earlier ones to see which slot was reused. Init takes the first capacity, the grow-by size
 * and the capacity limit, and has to come before any other use. An expected assert is checked
 * after the call that raises it, because the pool carries on after a failed check.
 */
#include "Tools/Engine/Foundation/ContainerPool.h"

#include "tests/Engine/Foundation/ContainerTestSupport.h"
#include "tests/Support/AssertCapture.h"

#include <set>
#include <vector>

namespace
{
// Counts constructions and destructions in static totals that outlive a single test, so a test
// sets them to zero first. The start value -1 differs from the 42 written later, so an item built
// anew would show.
struct CountedItem
{
    CountedItem() : m_Value(-1) { ++s_Constructed; }
    ~CountedItem() { ++s_Destroyed; }
    int m_Value;
    static int s_Constructed;
    static int s_Destroyed;
};
int CountedItem::s_Constructed = 0;
int CountedItem::s_Destroyed = 0;

class ContainerPoolTest : public AssertCaptureTest
{
};

TEST_F(ContainerPoolTest, TheLastItemFreedIsTheNextHandedOut)
{
    ContainerPool<int> pool;
    pool.Init(4, 0, 4);
    int* a = pool.Alloc();
    int* b = pool.Alloc();
    int* c = pool.Alloc();
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, a + 2);

    pool.Free(b);
    EXPECT_EQ(pool.Alloc(), b);

    // c is freed last and lies on top of the stack, so c returns before a.
    pool.Free(a);
    pool.Free(c);
    EXPECT_EQ(pool.Alloc(), c);
    EXPECT_EQ(pool.Alloc(), a);
    EXPECT_EQ(pool.Alloc(), a + 3) << "then the items never handed out";
}

TEST_F(ContainerPoolTest, ContiguousRunsOnlyWhileTheFreeStackIsInOrder)
{
    ContainerPool<int> pool;
    pool.Init(8, 0, 8);
    int* a = pool.Alloc();
    int* run = pool.AllocContiguous(3);
    EXPECT_EQ(run, a + 1);
    EXPECT_EQ(pool.AllocContiguous(5), nullptr) << "only four items are left";
    EXPECT_EQ(pool.Alloc(), a + 4) << "a refused run hands out nothing";

    // Once an item came back, the free stack may be out of order: no runs any more.
    pool.Free(a);
    EXPECT_EQ(pool.AllocContiguous(1), nullptr);
    EXPECT_EQ(pool.Alloc(), a);

    // UnInit followed by Init puts the free stack back in order, so a run over the whole capacity
    // works again.
    pool.UnInit();
    pool.Init(4, 0, 4);
    int* fresh = pool.AllocContiguous(4);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(pool.GetAlloc(3), fresh + 3);
}

TEST_F(ContainerPoolTest, AllocatingPastTheCapacityAddsABlockInTheHeapOfInit)
{
    ContainerPool<int> pool;
    {
        // The scope ends before the first Alloc, yet the later blocks must still come from the
        // heap that was current during Init.
        AllocationScope scope("Debug", "");
        pool.Init(4, 2, 100);
    }
    std::vector<int*> items;
    // Seven items need three blocks: the capacity goes 4, 6, 8, growing at the fifth and the
    // seventh item.
    for (int i = 0; i < 7; ++i)
        items.push_back(pool.Alloc());
    EXPECT_EQ(std::set<int*>(items.begin(), items.end()).size(), 7u);
    EXPECT_EQ(items[3], items[0] + 3);
    EXPECT_NE(items[4], items[0] + 4) << "the fifth item comes from a new block";
    EXPECT_EQ(items[5], items[4] + 1) << "a block of the grow-by size";
    EXPECT_NE(items[6], items[4] + 2);
    for (int* p : items)
        EXPECT_EQ(HeapNameOf(p), "Debug");

    // Nothing freed yet: storage positions are allocation order.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(pool.GetAlloc(i), items[i]) << i;
}

TEST_F(ContainerPoolTest, FreedItemsSpreadOverBlocksComeBackLastFirst)
{
    ContainerPool<int> pool;
    pool.Init(2, 2, 100);
    std::vector<int*> items;
    for (int i = 0; i < 5; ++i)
        items.push_back(pool.Alloc());

    // The free stack lies in whichever block is current, whatever block an item came from.
    int* order[] = {items[0], items[4], items[2], items[1], items[3]};
    for (int* p : order)
        pool.Free(p);
    for (int i = 4; i >= 0; --i)
        EXPECT_EQ(pool.Alloc(), order[i]) << i;
    // Five items in blocks of two leave one slot over, which the sixth Alloc takes; the seventh
    // needs a fourth block.
    int* sixth = pool.Alloc();
    EXPECT_EQ(sixth, items[4] + 1) << "the untouched slot of the third block";
    int* seventh = pool.Alloc();
    EXPECT_EQ(std::set<int*>(items.begin(), items.end()).count(seventh), 0u);
    EXPECT_NE(seventh, sixth);
}

TEST_F(ContainerPoolTest, ItemsAreBuiltWithTheirBlockAndKeepTheirStateAcrossFree)
{
    CountedItem::s_Constructed = 0;
    CountedItem::s_Destroyed = 0;
    {
        ContainerPool<CountedItem> pool;
        pool.Init(3, 2, 10);
        EXPECT_EQ(CountedItem::s_Constructed, 3);
        CountedItem* p = pool.Alloc();
        p->m_Value = 42;
        pool.Free(p);
        EXPECT_EQ(pool.Alloc()->m_Value, 42);
        // With the item taken above, these make four in use against a capacity of three. The last
        // call adds a block, and 3 + 2 gives five constructions.
        pool.Alloc();
        pool.Alloc();
        pool.Alloc();
        EXPECT_EQ(CountedItem::s_Constructed, 5) << "a new block of two";
        EXPECT_EQ(CountedItem::s_Destroyed, 0);
    }
    EXPECT_EQ(CountedItem::s_Destroyed, 5) << "UnInit destroys every item, handed out or not";
}

TEST_F(ContainerPoolTest, UnInitReleasesEveryBlock)
{
    unsigned long usedBefore = HeapSizeUsed("Engine");
    ContainerPool<double> pool;
    pool.Init(100, 100, 1000);
    // At 100 items a block, 250 items spread over three blocks, so UnInit has more than the first
    // block to release.
    for (int i = 0; i < 250; ++i)
        pool.Alloc();
    EXPECT_GT(HeapSizeUsed("Engine"), usedBefore);
    pool.UnInit();
    EXPECT_EQ(HeapSizeUsed("Engine"), usedBefore);
    pool.UnInit();

    // A continued second Init releases the first blocks too.
    pool.Init(100);
    pool.Init(100);
    ExpectAssert("Pool is already initialized.");
    pool.UnInit();
    EXPECT_EQ(HeapSizeUsed("Engine"), usedBefore);
}

TEST_F(ContainerPoolTest, MisuseAssertsAndLeavesThePoolWorking)
{
    ContainerPool<int> pool;
    pool.Init(2, 0, 2);
    int dummy = 0;
    pool.Free(&dummy);
    ExpectAssert("Pool has no items to free");

    int* a = pool.Alloc();
    int* b = pool.Alloc();
    EXPECT_EQ(b, a + 1) << "the bad Free pushed nothing";
    EXPECT_EQ(pool.Alloc(), nullptr) << "full and fixed";
    ExpectAssert("Pool growth (0) must be > 0 and new capacity (2) must be <= capacity limit (2)");
    pool.Free(b);
    EXPECT_EQ(pool.Alloc(), b) << "the failed Alloc counted nothing";

    EXPECT_EQ(pool.GetAlloc(1), b);
    // A bad index asserts and still returns a pointer, but one that belongs to neither item of the
    // pool.
    int* scratch = pool.GetAlloc(2);
    ExpectAssert("Index out of range (2 - [0, 1])");
    EXPECT_NE(scratch, a);
    EXPECT_NE(scratch, b);
    pool.GetAlloc(-1);
    ExpectAssert("Index out of range (-1 - [0, 1])");
}

TEST_F(ContainerPoolTest, GrowthPastTheLimitAssertsAndStillGrows)
{
    ContainerPool<int> pool;
    pool.Init(2, 2, 3);
    pool.Alloc();
    pool.Alloc();
    // The third item takes the capacity to 2 + 2 = 4, above the limit of 3. The assert reports it,
    // the block is added all the same, and the fourth item fits in it.
    EXPECT_NE(pool.Alloc(), nullptr);
    ExpectAssert("Pool growth (2) must be > 0 and new capacity (4) must be <= capacity limit (3)");
    EXPECT_NE(pool.Alloc(), nullptr);
}

TEST_F(ContainerPoolTest, AnUninitialisedPoolAssertsOnUse)
{
    ContainerPool<int> pool;
    EXPECT_EQ(pool.Alloc(), nullptr);
    ExpectAssert("Pool is uninitialized");
    int item = 0;
    // Free and Grow each report two failures here: the missing Init and their own check.
    pool.Free(&item);
    ExpectAssert("Pool is uninitialized");
    ExpectAssert("Pool has no items to free");
    pool.Grow(4);
    ExpectAssert("Pool is uninitialized");
    ExpectAssert("Pool growth (4)");

    pool.Init(0, 1, 10);
    ExpectAssert("Pool capacity (0) must be > 0 and <= capacity limit (10)");
    EXPECT_EQ(pool.Alloc(), nullptr);
    ExpectAssert("m_Capacity > 0");
}
} // namespace
