/*
 * Pins down the behaviour of the growable array: its growth rule and capacity limit, the heap it
 * allocates from, insertion and removal order, searching, copying and sorting. Lists are set up
 * with a capacity, a grow-by count and a capacity limit, in that order. Most tests fill a small
 * list, make one call and compare the whole contents with a plain vector, so items changed by
 * accident show up too. Wrong use is checked through the captured assertion text, followed by what
 * the list holds after execution continues.
 */
#include "Tools/Engine/Foundation/ContainerList.h"

#include "tests/Engine/Foundation/ContainerTestSupport.h"
#include "tests/Support/AssertCapture.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
// Not trivially copyable, but a bitwise copy is a valid move: it opts in.
struct OptInItem
{
    OptInItem() : m_Value(0) {}
    OptInItem(const OptInItem& other) : m_Value(other.m_Value) {}
    OptInItem& operator=(const OptInItem& other)
    {
        m_Value = other.m_Value;
        return *this;
    }
    bool operator==(const OptInItem& other) const { return m_Value == other.m_Value; }
    int m_Value;
};
} // namespace

// The specialization has to stand in the namespace of the primary template and before the first
// use of the trait for this type, so the unnamed namespace is closed around it.
template <> struct ContainerRelocatable<OptInItem> : std::true_type
{
};

static_assert(ContainerRelocatable<int*>::value && ContainerRelocatable<char[37]>::value, "plain data is relocatable");
static_assert(!ContainerRelocatable<std::string>::value, "std::string must opt in explicitly");

namespace
{
using IntList = ContainerList<int>;

std::vector<int> Items(IntList& list)
{
    std::vector<int> items;
    for (int i = 0; i < list.GetSize(); ++i)
        items.push_back(list[i]);
    return items;
}

// Items go in one at a time through Add, so filling past the capacity follows the normal growth
// rule.
void Fill(IntList& list, std::vector<int> items)
{
    for (int item : items)
        list.Add(item);
}

class ContainerListTest : public AssertCaptureTest
{
};

// A grow-by of -1 adds half the capacity, rounded down but at least 1: 10 becomes 15, 3 becomes 4
// and 1 becomes 2. A positive count is added as it is, so 10 with 7 becomes 17.
TEST_F(ContainerListTest, GrowthFollowsTheGrowByRule)
{
    // The limit equals the capacity, so the first growth asserts and names the new capacity.
    struct Case
    {
        int m_Capacity;
        int m_GrowBy;
        const char* m_Expected;
    } cases[] = {
        {10, -1, "List capacity (15) must be > current capacity (10) and <= capacity limit (10)"},
        {3, -1, "List capacity (4) must be > current capacity (3) and <= capacity limit (3)"},
        {1, -1, "List capacity (2) must be > current capacity (1) and <= capacity limit (1)"},
        {10, 7, "List capacity (17) must be > current capacity (10) and <= capacity limit (10)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Capacity);
        IntList list(c.m_Capacity, c.m_GrowBy, c.m_Capacity);
        // The bound is inclusive, so one item more than the capacity is added and exactly one
        // growth takes place.
        for (int i = 0; i <= c.m_Capacity; ++i)
            list.Add(i);
        ExpectAssert(c.m_Expected);
        // Growth past the limit, once continued, still happens.
        EXPECT_EQ(list.GetSize(), c.m_Capacity + 1);
        EXPECT_EQ(list[c.m_Capacity], c.m_Capacity);
    }
}

TEST_F(ContainerListTest, GrowsInTheHeapOfItsInitAndKeepsTheItemsInOrder)
{
    IntList list;
    {
        AllocationScope scope("Debug", "");
        list.Init(10, 5, 100);
    }
    // Engine is current again when the list grows, so finding the new array in Debug shows that
    // the list remembers the heap of its Init.
    ASSERT_EQ(MemoryManager::Instance().GetCurrentHeap()->GetName(), std::string("Engine"));
    for (int i = 0; i < 10; ++i)
        list.Add(100 + i);
    const int* pBefore = list.GetAsPointer(0);
    EXPECT_EQ(HeapNameOf(pBefore), "Debug");

    list.Add(110);
    const int* pGrown = list.GetAsPointer(0);
    EXPECT_NE(pGrown, pBefore) << "the eleventh item grows the list";
    EXPECT_EQ(HeapNameOf(pGrown), "Debug");
    std::vector<int> expected;
    for (int i = 0; i <= 10; ++i)
        expected.push_back(100 + i);
    EXPECT_EQ(Items(list), expected);

    // 15 slots now: four more fit, the sixteenth grows again.
    for (int i = 11; i < 15; ++i)
        list.Add(100 + i);
    EXPECT_EQ(list.GetAsPointer(0), pGrown);
    // The second growth starts from 10 + 5 = 15 full slots.
    list.Add(115);
    EXPECT_NE(list.GetAsPointer(0), pGrown);
    EXPECT_EQ(list.GetSize(), 16);
}

TEST_F(ContainerListTest, AddingAnItemOfTheListItselfWhileGrowingCopiesItFirst)
{
    // Large enough to come from the heap's chain, whose freed memory is overwritten.
    IntList list(64, 1, 100);
    std::vector<int> expected;
    for (int i = 0; i < 64; ++i)
        expected.push_back(i + 7);
    Fill(list, expected);
    // The argument refers into the array that growth is about to free. A grow-by of 1 makes both
    // calls reallocate, from 64 to 65 slots and then to 66; without an early copy the new item
    // would be read from overwritten memory.
    list.Add(list[0]);
    // Index 64 holds the 7 just appended, so the list ends up with a 7 added at both ends.
    list.Insert(0, list[64]);
    expected.push_back(7);
    expected.insert(expected.begin(), 7);
    EXPECT_EQ(Items(list), expected);
}

TEST_F(ContainerListTest, AFullListThatCannotGrowAddsNothing)
{
    // A grow-by of 0 gives a new capacity equal to the old one. Unlike growth past the limit,
    // which goes ahead after its assertion, this leaves no room and the item is dropped.
    IntList list(2, 0, 10);
    Fill(list, {1, 2});
    const char* growth = "List capacity (2) must be > current capacity (2) and <= capacity limit (10)";

    list.Add(3);
    ExpectAssert(growth);
    // False here does not mean that 4 was a duplicate: a failed growth gives the same result, so
    // callers cannot tell the two apart by it.
    EXPECT_FALSE(list.AddUnique(4));
    ExpectAssert(growth);
    list.Insert(0, 5);
    ExpectAssert(growth);
    EXPECT_EQ(Items(list), (std::vector<int>{1, 2}));
}

TEST_F(ContainerListTest, RemoveFillsTheGapWithTheLastItemAndRemoveSortedKeepsTheOrder)
{
    struct Case
    {
        const char* m_Name;
        // Each call has to come to 20 for the shared check below. The cases that remove the last
        // item get 40 back and subtract 20.
        std::function<int(IntList&)> m_Remove;
        std::vector<int> m_Expected;
    } cases[] = {
        {"Remove", [](IntList& l) { return l.Remove(1); }, {10, 40, 30}},
        {"RemoveSorted", [](IntList& l) { return l.RemoveSorted(1); }, {10, 30, 40}},
        {"RemoveSorted last", [](IntList& l) { return l.RemoveSorted(3) - 20; }, {10, 20, 30}},
        {"Remove last", [](IntList& l) { return l.Remove(3) - 20; }, {10, 20, 30}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        IntList list(4);
        Fill(list, {10, 20, 30, 40});
        EXPECT_EQ(c.m_Remove(list), 20);
        EXPECT_EQ(Items(list), c.m_Expected);
    }

    IntList list(4);
    Fill(list, {1, 2, 1, 3});
    // The 1 at index 0 goes and the last item, 3, takes its place, while the second 1 stays.
    EXPECT_TRUE(list.RemoveItem(1));
    EXPECT_EQ(Items(list), (std::vector<int>{3, 2, 1})) << "the first equal item, removed as Remove does";
    EXPECT_FALSE(list.RemoveItem(9));
}

TEST_F(ContainerListTest, InsertShiftsTheTailAndAppendsAtTheSize)
{
    struct Case
    {
        int m_Before;
        std::vector<int> m_Expected;
    } cases[] = {{0, {9, 1, 2}}, {1, {1, 9, 2}}, {2, {1, 2, 9}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Before);
        // The list starts full, so each insertion also has to grow it, from 2 slots to 4.
        IntList list(2, 2, 10);
        Fill(list, {1, 2});
        list.Insert(c.m_Before, 9);
        EXPECT_EQ(Items(list), c.m_Expected);
    }

    IntList list(4);
    Fill(list, {1, 2});
    // There is a free slot at index 3, but the limit is the size and not the capacity: an
    // insertion may not leave a gap.
    list.Insert(3, 9);
    ExpectAssert("Index (3) is out of range [0, 2]");
    list.Insert(-1, 9);
    ExpectAssert("Index (-1) is out of range [0, 2]");
    EXPECT_EQ(Items(list), (std::vector<int>{1, 2}));
}

TEST_F(ContainerListTest, SearchesCompareWithTheItemsEquality)
{
    ContainerList<OptInItem> list(4);
    OptInItem a, b;
    a.m_Value = 1;
    b.m_Value = 2;
    list.Add(a);
    list.Add(b);
    list.Add(a);
    EXPECT_EQ(list.GetIndex(a), 0);
    // The start index is included in the search and the result counts from the front of the list,
    // not from the start index.
    EXPECT_EQ(list.GetIndex(1, a), 2);
    // A start at the size finds nothing and is not an error.
    EXPECT_EQ(list.GetIndex(3, a), -1);
    EXPECT_EQ(list.GetIndex(-5, b), 1) << "a negative start searches from 0";
    EXPECT_TRUE(list.Contains(b));
    EXPECT_FALSE(list.AddUnique(b));
    EXPECT_EQ(list.GetSize(), 3);
    OptInItem c;
    c.m_Value = 3;
    EXPECT_TRUE(list.AddUnique(c));
    EXPECT_EQ(list.GetSize(), 4);
    // Add does not look for duplicates, so the second c goes in and pushes the list past its 4
    // slots.
    list.Add(c);
    EXPECT_EQ(list.GetSize(), 5) << "an opt-in item grows bitwise";
    EXPECT_EQ(list[3].m_Value, 3);
}

TEST_F(ContainerListTest, CopyTakesTheOthersItemsAndGrowsInItsOwnHeap)
{
    IntList source(8);
    Fill(source, {1, 2, 3, 4, 5});
    IntList target;
    {
        AllocationScope scope("Debug", "");
        // Room for 2 items, a grow-by of 0 and a limit of 3 make the 5 copied items break both
        // rules. Copy goes straight to the capacity it needs, whatever the grow-by count, and
        // passes the limit after asserting.
        target.Init(2, 0, 3);
    }
    target.Add(9);
    target.Copy(&source);
    ExpectAssert("List capacity (5) must be > current capacity (2) and <= capacity limit (3)");
    // The 9 added beforehand is gone: Copy replaces the contents and does not append.
    EXPECT_EQ(Items(target), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(HeapNameOf(target.GetAsPointer(0)), "Debug");

    // Its own grow-by count (0) and limit stay.
    target.Add(6);
    ExpectAssert("List capacity (5) must be > current capacity (5) and <= capacity limit (3)");

    // Copying a list onto itself must not empty it before its items are read.
    source.Copy(&source);
    EXPECT_EQ(Items(source), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(ContainerListTest, SortUsesTheComparison)
{
    IntList list(4);
    Fill(list, {3, 1, 4, 1, 5});
    // The comparison gets untyped pointers to two items and returns a negative, zero or positive
    // number, as for qsort.
    list.Sort([](const void* a, const void* b) { return *static_cast<const int*>(a) - *static_cast<const int*>(b); });
    EXPECT_EQ(Items(list), (std::vector<int>{1, 1, 3, 4, 5}));
}

TEST_F(ContainerListTest, BadIndicesAssertAndTouchNothing)
{
    IntList list(4);
    Fill(list, {1, 2});
    struct Case
    {
        const char* m_Name;
        // GetAsPointer and operator[] still return something that can be written to after a bad
        // index. The 7 stored through it must not turn up in the list, while Get, Remove and
        // RemoveSorted return a zero item.
        std::function<void(IntList&)> m_Call;
        const char* m_Expected;
    } cases[] = {
        {"Get", [](IntList& l) { EXPECT_EQ(l.Get(2), 0); }, "Index (2) is out of range [0, 2]"},
        {"GetAsPointer", [](IntList& l) { *l.GetAsPointer(-1) = 7; }, "Index (-1) is out of range [0, 2]"},
        {"operator[]", [](IntList& l) { l[2] = 7; }, "index out of range"},
        {"Replace", [](IntList& l) { l.Replace(5, 7); }, "Index (5) is out of range [0, 2]"},
        {"Remove", [](IntList& l) { EXPECT_EQ(l.Remove(2), 0); }, "Index (2) is out of range [0, 2]"},
        {"RemoveSorted", [](IntList& l) { EXPECT_EQ(l.RemoveSorted(-1), 0); }, "Index (-1) is out of range [0, 2]"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        c.m_Call(list);
        ExpectAssert(c.m_Expected);
        EXPECT_EQ(Items(list), (std::vector<int>{1, 2}));
    }
    list.Replace(1, 7);
    EXPECT_EQ(Items(list), (std::vector<int>{1, 7}));
}

TEST_F(ContainerListTest, AnUninitialisedListAssertsOnUseButGetOnlyChecksTheIndex)
{
    IntList list;
    EXPECT_EQ(list.Get(0), 0);
    ExpectAssert("Index (0) is out of range [0, 0]");
    // The single report was about the index, so Get does not check separately for a missing Init.
    ExpectNoAssert();

    list.Add(1);
    ExpectAssert("List is uninitialized");
    EXPECT_EQ(list.GetSize(), 0);
    ExpectAssert("m_Capacity > 0");

    list.Init(0, 1, 10);
    ExpectAssert("List capacity (0) must be > 0 and <= capacity limit (10)");
    list.Init(-3, 1, 10);
    ExpectAssert("List capacity (-3) must be > 0 and <= capacity limit (10)");
    // Neither refused Init has made the list usable, so Add reports the same as before.
    list.Add(1);
    ExpectAssert("List is uninitialized");

    // UnInit is accepted on a list that never got an array, and twice in a row.
    list.UnInit();
    list.UnInit();
}

TEST_F(ContainerListTest, ASecondInitAssertsAndReleasesTheFirstArray)
{
    // The inner block destroys the list before the heap is measured again, so an array leaked by
    // the second Init would show as a difference.
    unsigned long usedBefore = HeapSizeUsed("Engine");
    {
        IntList list(1000);
        list.Add(5);
        EXPECT_GT(HeapSizeUsed("Engine"), usedBefore);
        list.Init(1000);
        ExpectAssert("List is already initialized.");
        // After its assertion the second Init does take effect: the list starts again empty, and
        // the 5 is lost.
        EXPECT_EQ(list.GetSize(), 0);
        list.Add(6);
        EXPECT_EQ(list[0], 6);
    }
    EXPECT_EQ(HeapSizeUsed("Engine"), usedBefore);
}
} // namespace
