/*
 * Checks a ring buffer of fixed capacity that drops its oldest item when a push finds it full.
 * Index 0 stands for the oldest item wherever it lies in storage, so the tests compare contents in
 * age order and not slot by slot. Copies can run from the oldest or from the newest item, and bad
 * arguments must assert without changing what the ring or the destination holds.
 */
#include "Tools/Engine/Foundation/ContainerRingBuffer.h"

#include "tests/Engine/Foundation/ContainerTestSupport.h"
#include "tests/Support/AssertCapture.h"

#include <vector>

namespace
{
using IntRing = ContainerRingBuffer<int>;

// Reads the ring through its own index operator, so the result runs from oldest to newest even
// when the storage wraps.
std::vector<int> Items(const IntRing& ring)
{
    std::vector<int> items;
    for (int i = 0; i < ring.GetSize(); ++i)
        items.push_back(ring[i]);
    return items;
}

class ContainerRingBufferTest : public AssertCaptureTest
{
};

TEST_F(ContainerRingBufferTest, AFullRingOverwritesItsOldestItem)
{
    IntRing ring(3);
    EXPECT_TRUE(ring.Push(1));
    EXPECT_TRUE(ring.Push(2));
    EXPECT_TRUE(ring.Push(3));
    // False does not mean that 4 was refused: it was stored, and the oldest item, 1, was lost for
    // it.
    EXPECT_FALSE(ring.Push(4));
    EXPECT_EQ(Items(ring), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(ring.GetCapacity(), 3);
    int newest = 0;
    EXPECT_TRUE(ring.Back(newest));
    EXPECT_EQ(newest, 4);

    int oldest[2] = {};
    // The last argument picks both the end and the direction: 1 copies the two oldest items
    // upwards, 0 copies the two newest, newest first.
    EXPECT_TRUE(ring.CopyToArray(2, oldest, 2, 1));
    EXPECT_EQ(std::vector<int>(oldest, oldest + 2), (std::vector<int>{2, 3}));
    int newestFirst[2] = {};
    EXPECT_TRUE(ring.CopyToArray(2, newestFirst, 2, 0));
    EXPECT_EQ(std::vector<int>(newestFirst, newestFirst + 2), (std::vector<int>{4, 3}));

    ring.ItemAt(0) = 20;
    EXPECT_EQ(ring[0], 20);
}

TEST_F(ContainerRingBufferTest, CopyToArrayFollowsAgeOrderAcrossTheWrap)
{
    // Capacity 5: pushing 1..7 leaves 3..7 with the oldest in slot 2, so copies wrap.
    struct Case
    {
        int m_Pushes;
        int m_Count;
        int m_OldestFirst;
        std::vector<int> m_Expected;
    } cases[] = {
        {7, 5, 1, {3, 4, 5, 6, 7}}, {7, 3, 1, {3, 4, 5}},          {7, 4, 1, {3, 4, 5, 6}}, {7, 5, 0, {7, 6, 5, 4, 3}},
        {7, 3, 0, {7, 6, 5}},       {3, 3, 1, {1, 2, 3}},          {3, 2, 0, {3, 2}},       {5, 5, 0, {5, 4, 3, 2, 1}},
        {8, 2, 0, {8, 7}},          {7, 0, 1, std::vector<int>()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << c.m_Pushes << " pushes, " << c.m_Count << " items, oldest first " << c.m_OldestFirst);
        IntRing ring(5);
        for (int i = 1; i <= c.m_Pushes; ++i)
            ring.Push(i);
        // The destination is one longer than the ring and filled with -1, so a write past the
        // requested count shows. The case with count 0 must succeed and leave all six at -1.
        std::vector<int> destination(6, -1);
        EXPECT_TRUE(ring.CopyToArray(c.m_Count, destination.data(), 6, c.m_OldestFirst));
        std::vector<int> expected = c.m_Expected;
        expected.resize(6, -1);
        EXPECT_EQ(destination, expected);
    }
}

TEST_F(ContainerRingBufferTest, CopyingMoreThanHeldOrThanFitsAssertsAndCopiesNothing)
{
    IntRing ring(4);
    ring.Push(1);
    ring.Push(2);
    int destination[4] = {-1, -1, -1, -1};
    EXPECT_FALSE(ring.CopyToArray(3, destination, 4, 1));
    ExpectAssert("ContainerRingBuffer::CopyToArray - can't copy 3 items, there are only 2 available!");
    EXPECT_FALSE(ring.CopyToArray(2, destination, 1, 0));
    ExpectAssert("numItems <= destinationCapacity");
    for (int value : destination)
        EXPECT_EQ(value, -1);
}

TEST_F(ContainerRingBufferTest, BackOnAnEmptyRingLeavesItsArgument)
{
    IntRing ring(2);
    int item = 77;
    EXPECT_FALSE(ring.Back(item));
    EXPECT_EQ(item, 77);

    // Three pushes into two slots move the front off slot 0, so the pushes after Clear show
    // whether it was reset.
    ring.Push(1);
    ring.Push(2);
    ring.Push(3);
    ring.Clear(1);
    EXPECT_EQ(ring.GetSize(), 0);
    EXPECT_FALSE(ring.Back(item));
    EXPECT_TRUE(ring.Push(4));
    EXPECT_TRUE(ring.Push(5));
    EXPECT_EQ(Items(ring), (std::vector<int>{4, 5})) << "the front restarts at slot 0";
}

TEST_F(ContainerRingBufferTest, BadIndicesAndCapacitiesAssert)
{
    IntRing ring(2);
    ring.Push(1);
    // The write through a bad index must not reach the ring, nor show up when the next bad index
    // is read as 0.
    ring[1] = 5;
    ExpectAssert("ContainerRingBuffer::[] - index out of range");
    EXPECT_EQ(ring.ItemAt(-1), 0);
    ExpectAssert("index >= 0 && index < m_Size");
    EXPECT_EQ(Items(ring), (std::vector<int>{1}));

    // A second Init asserts but still takes effect: the old item is gone and the new capacity
    // counts.
    ring.Init(4);
    ExpectAssert("RingBuffer is already initialized.");
    EXPECT_EQ(ring.GetSize(), 0);
    EXPECT_EQ(ring.GetCapacity(), 4);

    IntRing one(1);
    ExpectAssert("RingBuffer capacity (1) must be >= 2");

    IntRing none;
    none.Init(0);
    ExpectAssert("RingBuffer capacity (0) must be >= 2");
    EXPECT_FALSE(none.Push(1));
    ExpectAssert("RingBuffer is uninitialized");
    EXPECT_EQ(none.GetSize(), 0);
    ExpectAssert("m_Capacity > 0");
}

TEST_F(ContainerRingBufferTest, AllocatesOnceInTheHeapCurrentAtInit)
{
    unsigned long usedBefore = HeapSizeUsed("Debug");
    {
        AllocationScope scope("Debug", "");
        // The ring is declared after the scope and is therefore destroyed before it, which gives
        // the memory back to the heap.
        IntRing ring(100);
        ring.Push(1);
        EXPECT_EQ(HeapNameOf(&ring[0]), "Debug");
        EXPECT_GT(HeapSizeUsed("Debug"), usedBefore);
    }
    EXPECT_EQ(HeapSizeUsed("Debug"), usedBefore);
}
} // namespace
