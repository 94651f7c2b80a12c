/*
 * Pins down the behaviour of the chained hash table: when it grows, which key pointer it keeps,
 * the exact hash values, enumeration while entries are removed, and the heap its memory comes
 * from. Tables are built with a capacity, a grow-by count and a maximum load, in that order. The
 * tests use few buckets or a grow-by of 0 to force long chains. Misuse is checked through the
 * captured assertions, each followed by a look at the state the table is left in.
 */
#include "Tools/Engine/Foundation/ContainerHashTable.h"

#include "tests/Support/AssertCapture.h"

#include <set>
#include <string>
#include <vector>

namespace
{
using StringTable = ContainerHashTable<const char*, int, StandardHash<const char*>>;
using NoCaseTable = ContainerHashTable<const char*, int, NoCaseHash<const char*>>;
using IntTable = ContainerHashTable<int, int>;

class ContainerHashTableTest : public AssertCaptureTest
{
};

TEST_F(ContainerHashTableTest, GrowsOnlyWhenTheLoadBeforeTheInsertionIsStrictlyAboveTheMaximum)
{
    // The load is entries divided by buckets, taken before the new entry is counted. The 17th add
    // sees 16 / 8 = 2.0 and leaves the capacity alone; the 18th sees 17 / 8 and adds 8 buckets.
    IntTable table(8, 8, 2.0f);
    for (int i = 0; i < 17; ++i)
        table.Add(i, i * 10);
    EXPECT_EQ(8, table.GetCapacity()) << "16 / 8 is not above 2.0";
    table.Add(17, 170);
    EXPECT_EQ(16, table.GetCapacity()) << "17 / 8 is above 2.0";
    EXPECT_EQ(18, table.GetSize());
    for (int i = 0; i < 18; ++i)
    {
        int value = -1;
        EXPECT_TRUE(table.Get(i, &value));
        EXPECT_EQ(i * 10, value);
    }
}

TEST_F(ContainerHashTableTest, LoadTestRunsEvenWhenTheKeyIsAlreadyPresent)
{
    IntTable table(2, -1, 1.0f);
    table.Add(1, 1);
    table.Add(2, 2);
    table.Add(3, 3); // 2 / 2 is not above 1.0
    EXPECT_EQ(2, table.GetCapacity());
    table.Add(1, 11); // 3 / 2 is: grows by the default of half the capacity, at least 1
    EXPECT_EQ(3, table.GetCapacity());
    EXPECT_EQ(3, table.GetSize());
}

TEST_F(ContainerHashTableTest, GrowByZeroNeverGrows)
{
    // With a grow-by of 0 the load limit has no effect: 1000 entries share 4 buckets, about 250 to
    // a chain if spread evenly, and lookups must still reach them.
    IntTable table(4, 0, 0.5f);
    for (int i = 0; i < 1000; ++i)
        table.Add(i, i);
    EXPECT_EQ(4, table.GetCapacity());
    EXPECT_EQ(1000, table.GetSize());
    int value = 0;
    EXPECT_TRUE(table.Get(999, &value));
    EXPECT_EQ(999, value);
}

TEST_F(ContainerHashTableTest, AddingAnExistingKeyReplacesTheValueAndKeepsTheFirstKeyPointer)
{
    StringTable table(16, -1, 1.0f);
    // Two arrays give equal text at different addresses; equal string literals might be merged
    // into one, and the test could not tell which pointer was kept.
    char first[] = "name";
    char second[] = "name";
    table.Add(first, 1);
    table.Add(second, 2);
    EXPECT_EQ(1, table.GetSize());
    const char* pStoredKey = nullptr;
    int value = 0;
    EXPECT_TRUE(table.Get("name", &pStoredKey, &value));
    // The table holds the caller's pointer and not a copy of the text, so a key's memory must
    // outlive its entry.
    EXPECT_EQ(first, pStoredKey);
    EXPECT_EQ(2, value);
}

TEST_F(ContainerHashTableTest, NoCaseKeysDifferingOnlyInCaseAreTheSameKey)
{
    NoCaseTable noCase(16, -1, 1.0f);
    noCase.Add("Overflow", 1);
    noCase.Add("OVERFLOW", 2);
    EXPECT_EQ(1, noCase.GetSize());
    int value = 0;
    EXPECT_TRUE(noCase.Get("overflow", &value));
    EXPECT_EQ(2, value);
    // Only ASCII letters fold: é (0xE9) and É (0xC9) stay different.
    EXPECT_FALSE(noCase.Exists("\xC9"));
    noCase.Add("\xE9", 3);
    EXPECT_FALSE(noCase.Exists("\xC9"));

    // The same two keys under the case-sensitive hash are the counterpart: they stay two entries.
    StringTable cased(16, -1, 1.0f);
    cased.Add("Overflow", 1);
    cased.Add("OVERFLOW", 2);
    EXPECT_EQ(2, cased.GetSize());
}

TEST_F(ContainerHashTableTest, StringHashTakesCharactersAsSignedBytes)
{
    struct Case
    {
        const char* m_pText;
        // Each step shifts the hash left by 4 bits and adds the next character, so "ab" gives
        // 0x610 + 0x62 = 0x672. For 0xFFFFFFE9 the top nibble, moved down to 0xF0, is XORed into
        // the low byte (0xE9 becomes 0x19) and then cleared, leaving 0x0FFFFF19.
        unsigned int m_Standard;
        unsigned int m_NoCase;
    } cases[] = {
        {"", 0u, 0u},
        {"a", 0x61u, 0x61u},
        {"A", 0x41u, 0x61u},
        // 0xE9 enters as -23: 0xFFFFFFE9, whose top nibble is then folded back in.
        {"\xE9", 0x0FFFFF19u, 0x0FFFFF19u},
        {"ab", 0x672u, 0x672u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pText);
        EXPECT_EQ(c.m_Standard, StandardHash<const char*>::Hash(c.m_pText));
        EXPECT_EQ(c.m_NoCase, NoCaseHash<const char*>::Hash(c.m_pText));
    }
    EXPECT_EQ(NoCaseHash<const char*>::Hash("Overflow"), NoCaseHash<const char*>::Hash("OVERFLOW"));
}

TEST_F(ContainerHashTableTest, IntegerHashIsThomasWangsMixWithArithmeticShiftsForSignedKeys)
{
    struct Case
    {
        int m_Key;
        // The signed and unsigned results differ because a right shift of a negative intermediate
        // value copies the sign bit, while an unsigned shift brings in zeros.
        unsigned int m_Signed;
        unsigned int m_Unsigned;
    } cases[] = {
        {0, 0x0u, 0x4636b9c9u},         {1, 0x23744b91u, 0x62baf5a0u},       {12345, 0x525b58ecu, 0x744b8103u},
        {-1, 0x2374039au, 0xdc8b039au}, {-123456, 0x63e824beu, 0x8be3ccb5u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Key);
        EXPECT_EQ(c.m_Signed, StandardHash<int>::Hash(c.m_Key));
        EXPECT_EQ(c.m_Unsigned, StandardHash<unsigned int>::Hash(static_cast<unsigned int>(c.m_Key)));
        // Going through unsigned int first keeps -1 at 0xFFFFFFFF instead of sign-extending it
        // where long has 64 bits.
        EXPECT_EQ(c.m_Unsigned,
                  StandardHash<unsigned long>::Hash(static_cast<unsigned long>(static_cast<unsigned int>(c.m_Key))));
    }
    // Only the low 32 bits are hashed, but keys compare in full.
    EXPECT_EQ(StandardHash<unsigned long>::Hash(1ul), StandardHash<unsigned long>::Hash(0x100000001ul));
    // Both keys have the same hash and so share a bucket; only the full comparison keeps them as
    // two entries.
    ContainerHashTable<unsigned long, int> table(4, 4, 1.0f);
    table.Add(1ul, 1);
    table.Add(0x100000001ul, 2);
    EXPECT_EQ(2, table.GetSize());
}

TEST_F(ContainerHashTableTest, RemovingEachEntryRightAfterItIsReturnedVisitsEveryEntryOnce)
{
    // Few buckets, so chains are long and the cursor often sits on the node being removed.
    IntTable table(3, 0, 1.0f);
    for (int i = 0; i < 50; ++i)
        table.Add(i, i + 100);
    // A multiset counts repeats, so an entry returned twice shows up, which a plain set would
    // hide.
    std::multiset<int> seen;
    int key = 0;
    int value = 0;
    table.EnumReset();
    while (table.EnumNext(&key, &value))
    {
        EXPECT_EQ(key + 100, value);
        seen.insert(key);
        int removedKey = -1;
        int removedValue = -1;
        // The enumeration has to move on from a node that no longer exists, so the cursor cannot
        // depend on the entry it returned last.
        EXPECT_TRUE(table.Remove(key, &removedKey, &removedValue));
        EXPECT_EQ(key, removedKey);
        EXPECT_EQ(value, removedValue);
    }
    EXPECT_EQ(0, table.GetSize());
    ASSERT_EQ(50u, seen.size());
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(1u, seen.count(i)) << i;
}

TEST_F(ContainerHashTableTest, RemovingOtherEntriesDuringEnumerationSkipsOnlyThoseRemoved)
{
    IntTable table(5, 0, 1.0f);
    for (int i = 0; i < 40; ++i)
        table.Add(i, i);
    std::set<int> seen;
    int key = 0;
    table.EnumReset();
    while (table.EnumNext(&key, nullptr))
    {
        seen.insert(key);
        // Removing the partner removes the cursor's node whenever it is next in the chain.
        int partner = key ^ 1;
        // A partner already seen is left alone, so an entry is only ever removed before its turn.
        if (!seen.count(partner))
            table.Remove(partner);
    }
    // The 40 keys form 20 pairs, such as 6 and 7. Whichever is met first removes the other, so one
    // of each pair is seen and the same one stays in the table.
    EXPECT_EQ(20u, seen.size());
    EXPECT_EQ(20, table.GetSize());
}

TEST_F(ContainerHashTableTest, LookupsOfMissingKeysLeaveValuesAloneOrNull)
{
    StringTable table(8, 8, 1.0f);
    table.Add("present", 5);
    int value = 77;
    // On a miss this overload leaves the caller's value untouched, so a default set beforehand
    // survives. The overloads that return pointers set them to null instead, which is why pKey and
    // pValue start out non-null.
    EXPECT_FALSE(table.Get("absent", &value));
    EXPECT_EQ(77, value);
    const char* pKey = "x";
    EXPECT_FALSE(table.Get("absent", &pKey, &value));
    EXPECT_EQ(nullptr, pKey);
    int* pValue = &value;
    EXPECT_FALSE(table.GetAsPointer("absent", &pValue));
    EXPECT_EQ(nullptr, pValue);
    // The pointer leads to the stored value itself: the 6 written through it is what the next Get
    // returns.
    EXPECT_TRUE(table.GetAsPointer("present", &pValue));
    ASSERT_NE(nullptr, pValue);
    *pValue = 6;
    EXPECT_TRUE(table.Get("present", &value));
    EXPECT_EQ(6, value);
    EXPECT_FALSE(table.Remove("absent"));
    EXPECT_TRUE(table.Exists("present"));
    EXPECT_FALSE(table.Exists("absent"));
}

TEST_F(ContainerHashTableTest, MisuseAssertsAndGoesOnSafely)
{
    StringTable table(8, 8, 1.0f);
    EXPECT_FALSE(table.Exists(nullptr));
    ExpectAssert("ContainerHashTable::Exists - Key is NULL");
    // The cast is needed to choose between the overloads, which a bare nullptr would not settle.
    EXPECT_FALSE(table.Get("a", static_cast<int*>(nullptr)));
    ExpectAssert("pReturnedValue must be non-NULL");
    EXPECT_FALSE(table.GetAsPointer("a", static_cast<int**>(nullptr)));
    ExpectAssert("pReturnedValue == NULL. pReturnedValue must be non-NULL");
    table.Init(4, 4, 1.0f);
    ExpectAssert("Table is already initialized.");
    // The refused second Init keeps the first one's 8 buckets rather than taking the 4 asked for.
    EXPECT_EQ(8, table.GetCapacity());
    table.Grow(8);
    ExpectAssert("Table capacity (8) must be > previous capacity (8)");

    StringTable uninitialised;
    uninitialised.Add("a", 1);
    ExpectAssert("Table is uninitialized");
    EXPECT_FALSE(uninitialised.Exists("a"));
    ExpectAssert("Table is uninitialized");
    EXPECT_FALSE(uninitialised.EnumNext());
    ExpectAssert("Table is uninitialized");
    uninitialised.Init(0, 4, 1.0f);
    ExpectAssert("Table capacity (0) must be > 0");
    // A refused Init leaves the table uninitialised.
    EXPECT_EQ(0, uninitialised.GetCapacity());
}

TEST_F(ContainerHashTableTest, ClearEmptiesTheTableAndEndsAnEnumerationInProgress)
{
    IntTable table(4, 4, 1.0f);
    for (int i = 0; i < 10; ++i)
        table.Add(i, i);
    table.EnumReset();
    EXPECT_TRUE(table.EnumNext());
    table.Clear();
    EXPECT_EQ(0, table.GetSize());
    EXPECT_FALSE(table.EnumNext());
    EXPECT_FALSE(table.Exists(3));
    // Clear drops the entries but not the initialisation, so the table takes new ones without
    // another Init.
    table.Add(3, 30);
    int value = 0;
    EXPECT_TRUE(table.Get(3, &value));
    EXPECT_EQ(30, value);
}

TEST_F(ContainerHashTableTest, NodesAndBucketsComeFromTheHeapCurrentAtInit)
{
    MemoryManager& manager = MemoryManager::Instance();
    Heap* pDebug = manager.GetHeap("Debug");
    ASSERT_NE(nullptr, pDebug);
    // If Debug were already the current heap, memory taken from the wrong place would go
    // unnoticed.
    ASSERT_NE(pDebug, manager.GetCurrentHeap());

    IntTable table;
    {
        AllocationScope scope("Debug", "test");
        table.Init(4, 4, 1.0f);
    }
    EXPECT_EQ(pDebug->GetHeapID(), table.GetHeapID());
    // Past the first block of 16 nodes and through several bucket growths, all outside the scope.
    std::vector<int*> values;
    // With a load limit of 1.0 the first growth comes at the sixth add, where 5 / 4 is above the
    // limit.
    for (int i = 0; i < 100; ++i)
    {
        int* pValue = nullptr;
        table.Add(i, &pValue);
        ASSERT_NE(nullptr, pValue);
        *pValue = i;
        values.push_back(pValue);
    }
    EXPECT_GT(table.GetCapacity(), 4);
    for (int* pValue : values)
        EXPECT_EQ(pDebug, manager.FindHeap(pValue));
    table.UnInit();
    EXPECT_EQ(-1, table.GetHeapID());
    EXPECT_EQ(0, table.GetCapacity());
}
} // namespace
