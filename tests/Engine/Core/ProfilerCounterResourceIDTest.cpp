/*
 * Checks how a profiler counter stores a resource id: the id is copied in and out whole, and the
 * counter owns heap objects for it only while it holds that type. The counters come from a name
 * lookup and live on between tests, so each test first sets the data type it starts from.
 * Ownership is checked through the memory manager's malloc and free counts, and reads of the wrong
 * type through captured asserts.
 */
#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerCounter.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"

#include "tests/Support/AssertCapture.h"

namespace
{
class ProfilerCounterResourceIDTest : public AssertCaptureTest
{
protected:
    void SetUp() override { ProfilerProbes::Instance().Init(); }
};

TEST_F(ProfilerCounterResourceIDTest, IdsAreCopiedWholeAndResetToTheEmptyId)
{
    ProfilerCounter* pCounter = ProfilerCounter::GetCounter("Level\\Current");
    ResourceID out("stale");
    pCounter->SetDataType(ProfilerCounter::DataType_ResourceID);
    pCounter->GetValue(&out);
    EXPECT_EQ(ResourceID::m_Empty, out) << "a fresh value is a default id";

    // A dynamic id keeps bytes of the empty id after its text, and those count when ids compare.
    const ResourceID dynamic = ResourceID::Create();
    // Guards the premise: if an id rebuilt from the text were equal, the check below could not
    // tell a whole copy from a text copy.
    ASSERT_NE(ResourceID(dynamic.ToString()), dynamic);
    pCounter->SetValue(dynamic);
    pCounter->GetValue(&out);
    EXPECT_EQ(dynamic, out);

    const ResourceID guid("0123abcd-0000-1111-2222-333344445555");
    pCounter->SetValue(guid);
    pCounter->GetValue(&out);
    EXPECT_EQ(guid, out);
    EXPECT_STREQ("0123abcd-0000-1111-2222-333344445555", out.ToString());

    pCounter->ResetValue();
    pCounter->GetValue(&out);
    EXPECT_EQ(ResourceID::m_Empty, out);
}

TEST_F(ProfilerCounterResourceIDTest, TypeChangesFreeTheIdObjectsAndMismatchesAssert)
{
    MemoryManager& manager = MemoryManager::Instance();
    ProfilerCounter* pCounter = ProfilerCounter::GetCounter("Ids");
    // Counters outlive the test: start from a plain value whatever an earlier run left.
    pCounter->SetDataType(ProfilerCounter::DataType_Float);
    const unsigned int mallocs = manager.Counter_GetMallocCount();
    const unsigned int frees = manager.Counter_GetFreeCount();
    pCounter->SetValue(ResourceID("first"));
    // Setting an id on a float counter changes its type by itself, which costs two allocations.
    EXPECT_EQ(mallocs + 2, manager.Counter_GetMallocCount());

    float asFloat = 0.0f;
    pCounter->GetValue(&asFloat);
    ExpectAssert("Attempting to access of DataType DataType_ResourceID as DataType DataType_Float");

    pCounter->SetValue(2.0f);
    // Going back to a float frees both objects, so nothing is left allocated.
    EXPECT_EQ(frees + 2, manager.Counter_GetFreeCount());
    ResourceID out("untouched");
    pCounter->GetValue(&out);
    ExpectAssert("Attempting to access of DataType DataType_Float as DataType DataType_ResourceID");
    // A mismatched read asserts and leaves the caller's variable as it was.
    EXPECT_EQ(ResourceID("untouched"), out);

    // Typed again: new objects, the earlier id is not carried over.
    pCounter->SetDataType(ProfilerCounter::DataType_ResourceID);
    EXPECT_EQ(mallocs + 4, manager.Counter_GetMallocCount());
    pCounter->GetValue(&out);
    EXPECT_EQ(ResourceID::m_Empty, out);
}
} // namespace
