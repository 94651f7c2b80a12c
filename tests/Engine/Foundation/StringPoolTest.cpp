/*
 * Exercises a pool that stores each distinct text once and counts its references. AllocString
 * either adds a reference to an existing entry or makes one, and FreeString drops a reference and
 * removes the entry with the last. Entries belong to the pool that made them, which is checked by
 * pointer. Tests free what they allocate, because UnInit asserts on a pool that still holds
 * strings.
 */
#include "Tools/Engine/Foundation/StringPool.h"

#include "Tools/Engine/Foundation/String.h"

#include "tests/Support/AssertCapture.h"

#include <cstring>

namespace
{
class StringPoolTest : public AssertCaptureTest
{
protected:
    StringPoolTest() : m_Pool(16, -1) {}
    StringPool m_Pool;
};

TEST_F(StringPoolTest, InterningCountsReferencesAndTheLastFreeRemovesTheString)
{
    char text[] = "abc";
    StringRef* pFirst = m_Pool.AllocString(text);
    ASSERT_NE(nullptr, pFirst);
    // The pool keeps its own copy: the caller's buffer may change or go away.
    std::strcpy(text, "xyz");
    StringRef* pSecond = m_Pool.AllocString("abc");
    EXPECT_EQ(pFirst, pSecond);
    EXPECT_EQ(2u, pFirst->GetRefCount());
    EXPECT_STREQ("abc", pFirst->GetString());
    EXPECT_EQ(1, m_Pool.GetSize());

    // The overload for an existing reference only raises the count, here from 2 to 3, so three
    // frees are needed.
    EXPECT_EQ(pFirst, m_Pool.AllocString(pFirst));
    EXPECT_EQ(3u, pFirst->GetRefCount());

    m_Pool.FreeString(pFirst);
    m_Pool.FreeString(pFirst);
    EXPECT_EQ(1, m_Pool.GetSize());
    EXPECT_EQ(1u, pFirst->GetRefCount());
    m_Pool.FreeString(pFirst);
    EXPECT_EQ(0, m_Pool.GetSize());

    // The pointer is stale now: freeing it again is caught without reading the freed text.
    m_Pool.FreeString(pFirst);
    ExpectAssert("StringRef is being freed from a StringPool that does not own it.");
    EXPECT_EQ(0, m_Pool.GetSize());
    // Null is accepted and ignored; no assert is expected.
    m_Pool.FreeString(nullptr);
}

TEST_F(StringPoolTest, TextsDifferingInCaseAreDifferentStrings)
{
    StringRef* pUpper = m_Pool.AllocString("Abc");
    StringRef* pLower = m_Pool.AllocString("abc");
    EXPECT_NE(pUpper, pLower);
    EXPECT_EQ(2, m_Pool.GetSize());
    m_Pool.FreeString(pUpper);
    m_Pool.FreeString(pLower);
}

TEST_F(StringPoolTest, StringsOfAnotherPoolAreRefused)
{
    StringPool other(4, 0);
    StringRef* pOther = other.AllocString("shared");
    StringRef* pMine = m_Pool.AllocString("shared");
    // Both pools hold the same text, so a lookup by text would release pMine by mistake. The
    // counts of 1 below show that neither entry was touched.
    m_Pool.FreeString(pOther);
    ExpectAssert("StringRef is being freed from a StringPool that does not own it.");
    m_Pool.AllocString(pOther);
    ExpectAssert("StringRef is being copied from a StringPool that does not own it.");
    EXPECT_EQ(1u, pOther->GetRefCount());
    EXPECT_EQ(1u, pMine->GetRefCount());
    // The cast picks the StringRef overload; a bare nullptr would fit the text overload as well.
    m_Pool.AllocString(static_cast<StringRef*>(nullptr));
    ExpectAssert("pStringRef is not set");
    other.FreeString(pOther);
    m_Pool.FreeString(pMine);
}

TEST_F(StringPoolTest, ManyStringsSurviveLongChainsAndRemovalInAnyOrder)
{
    // The bucket count never grows: 4 buckets for 300 strings.
    StringPool pool(4, 4);
    StringRef* refs[300];
    char name[16];
    for (int i = 0; i < 300; ++i)
    {
        String::Format(name, sizeof(name), "name%d", i);
        refs[i] = pool.AllocString(name);
    }
    // Removes every other string, so entries leave from different places in chains that average
    // 75.
    for (int i = 0; i < 300; i += 2)
        pool.FreeString(refs[i]);
    EXPECT_EQ(150, pool.GetSize());
    for (int i = 1; i < 300; i += 2)
    {
        String::Format(name, sizeof(name), "name%d", i);
        EXPECT_STREQ(name, refs[i]->GetString());
        // Finds the surviving entry and raises its count to 2, hence the two frees that follow.
        EXPECT_EQ(refs[i], pool.AllocString(name));
        pool.FreeString(refs[i]);
        pool.FreeString(refs[i]);
    }
    EXPECT_EQ(0, pool.GetSize());
}

TEST_F(StringPoolTest, MisuseAssertsAndGoesOnSafely)
{
    StringPool pool;
    EXPECT_EQ(nullptr, pool.AllocString("a"));
    ExpectAssert("StringPool is uninitialized");
    pool.Init(8, 8);
    pool.Init(8, 8);
    ExpectAssert("List is already initialized.");
    EXPECT_EQ(nullptr, pool.AllocString(static_cast<const char*>(nullptr)));
    ExpectAssert("pString != NULL");

    pool.AllocString("left behind");
    // Asserts about the string left behind but still empties the pool.
    pool.UnInit();
    ExpectAssert("StringPool is not empty.");
    EXPECT_EQ(0, pool.GetSize());

    StringRef ref;
    ref.Init("x");
    // Init leaves the count at 0. RemoveRef asserts and still subtracts, so the unsigned count
    // wraps to 0xFFFFFFFF.
    ref.RemoveRef();
    ExpectAssert("StringRef 'x' is already at 0 references");
    EXPECT_EQ(0xFFFFFFFFu, ref.GetRefCount());
    ref.UnInit();
}

TEST_F(StringPoolTest, TextsLiveInTheHeapCurrentAtInit)
{
    MemoryManager& manager = MemoryManager::Instance();
    Heap* pDebug = manager.GetHeap("Debug");
    StringPool pool;
    {
        // The scope ends before the first string is added, so the pool must have remembered the
        // heap at Init.
        AllocationScope scope("Debug", "test");
        pool.Init(8, 8);
    }
    StringRef* pRef = pool.AllocString("somewhere");
    // Both the text and the StringRef that holds it come from that heap.
    EXPECT_EQ(pDebug, manager.FindHeap(pRef->GetString()));
    EXPECT_EQ(pDebug, manager.FindHeap(pRef));
    pool.FreeString(pRef);
}
} // namespace
