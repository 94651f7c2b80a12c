#include "Tools/Engine/Foundation/ProfilerCounter.h"

#include "Tools/Engine/Foundation/ProfilerSystem.h"

#include "tests/Support/AssertCapture.h"

#include <set>
#include <string>

namespace
{
class ProfilerCounterTest : public AssertCaptureTest
{
protected:
    void SetUp() override { ProfilerSystem::Instance().Init(); }
};

TEST_F(ProfilerCounterTest, CountersAreFoundByNameAndCreatedOnce)
{
    char name[] = "Net_Sends";
    ProfilerCounter* pCounter = ProfilerCounter::GetCounter(name);
    ASSERT_NE(nullptr, pCounter);
    // The registry keys on the interned copy, not the caller's buffer.
    name[0] = 'X';
    EXPECT_STREQ("Net_Sends", pCounter->GetName());
    EXPECT_EQ(ProfilerCounter::DataType_Invalid, pCounter->GetDataType());
    EXPECT_FALSE(pCounter->GetFrameReset());

    ProfilerCounter_Scope scope("Net_Sends");
    EXPECT_EQ(pCounter, scope.GetCounter());
    ProfilerCounter::GetCounter("Net_Recvs");
    EXPECT_EQ(2, ProfilerCounter::GetNumCounters());

    std::set<std::string> names;
    ProfilerCounter::EnumReset();
    while (ProfilerCounter* pNext = ProfilerCounter::EnumNext())
        names.insert(pNext->GetName());
    EXPECT_EQ((std::set<std::string>{"Net_Sends", "Net_Recvs"}), names);
}

TEST_F(ProfilerCounterTest, IncrementingAnUntypedCounterAsserts)
{
    ProfilerCounter* pCounter = ProfilerCounter::GetCounter("Fresh");
    pCounter->IncrementValue();
    ExpectAssert("Cannot increment value of type DataType_Invalid.");
    EXPECT_EQ(ProfilerCounter::DataType_Invalid, pCounter->GetDataType());
}

TEST_F(ProfilerCounterTest, DefaultValueIsRestoredByResetAndByFrameReset)
{
    ProfilerCounter* pCounter = ProfilerCounter::GetCounter("Allocs");
    pCounter->SetDefaultValue(0);
    pCounter->SetFrameReset(true);
    for (int i = 0; i < 3; ++i)
        pCounter->IncrementValue();
    int value = -1;
    pCounter->GetValue(&value);
    EXPECT_EQ(3, value);
    pCounter->ResetValue();
    pCounter->GetValue(&value);
    EXPECT_EQ(0, value);

    pCounter->IncrementValue();
    ProfilerCounter* pKept = ProfilerCounter::GetCounter("Kept");
    pKept->SetValue(7u);
    pKept->IncrementValue();
    ProfilerSystem::Instance().BeginFrame();
    pCounter->GetValue(&value);
    EXPECT_EQ(0, value);
    unsigned int kept = 0;
    pKept->GetValue(&kept);
    EXPECT_EQ(8u, kept) << "not marked for frame reset";
}

TEST_F(ProfilerCounterTest, SettingAValueOfAnotherTypeChangesTheTypeAndClearsTheDefault)
{
    ProfilerCounter* pCounter = ProfilerCounter::GetCounter("Mixed");
    pCounter->SetDefaultValue(5);
    pCounter->SetValue(1.5f);
    EXPECT_EQ(ProfilerCounter::DataType_Float, pCounter->GetDataType());
    pCounter->IncrementValue();
    float value = 0.0f;
    pCounter->GetValue(&value);
    EXPECT_EQ(2.5f, value);
    pCounter->ResetValue();
    pCounter->GetValue(&value);
    EXPECT_EQ(0.0f, value);

    int asInt = -1;
    pCounter->GetValue(&asInt);
    ExpectAssert("Attempting to access of DataType DataType_Float as DataType DataType_Int");
    const char* pText = "untouched";
    pCounter->GetValue(&pText);
    ExpectAssert("Attempting to access of DataType DataType_Float as DataType DataType_String");
    EXPECT_EQ(nullptr, pText);
}

TEST_F(ProfilerCounterTest, DataTypesHaveTheirNames)
{
    struct Case
    {
        int m_Type;
        const char* m_pName;
    } cases[] = {
        {ProfilerCounter::DataType_Invalid, "DataType_Invalid"},
        {ProfilerCounter::DataType_Bool, "DataType_Bool"},
        {ProfilerCounter::DataType_Float, "DataType_Float"},
        {ProfilerCounter::DataType_Int, "DataType_Int"},
        {ProfilerCounter::DataType_UInt, "DataType_UInt"},
        {ProfilerCounter::DataType_ResourceID, "DataType_ResourceID"},
        {ProfilerCounter::DataType_Matrix, "DataType_Matrix"},
        {ProfilerCounter::DataType_String, "DataType_String"},
        {ProfilerCounter::DataType_Vector, "DataType_Vector"},
        {42, "DataType_Invalid"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Type);
        EXPECT_STREQ(c.m_pName, ProfilerCounter::DataTypeToString(static_cast<ProfilerCounter::DataType>(c.m_Type)));
    }
}
} // namespace

namespace
{
class PackedAllocSigTest : public AssertCaptureTest
{
};

TEST_F(PackedAllocSigTest, RecordsAreKeyedByTheirContentsNotTheirAddress)
{
    PackedAllocSig a = {3, 1, 1, 7, 120, 64, 64};
    PackedAllocSig sameAsA = a;
    PackedAllocSig otherHeap = a;
    otherHeap.m_ActualHeapID = 2;
    // Hashes the sum 3 + 7 + 120 + 64 with the unsigned integer mix.
    EXPECT_EQ(StandardHash<unsigned int>::Hash(194u), StandardHash<PackedAllocSig*>::Hash(&a));
    EXPECT_EQ(StandardHash<PackedAllocSig*>::Hash(&a), StandardHash<PackedAllocSig*>::Hash(&otherHeap));

    ContainerHashTable<PackedAllocSig*, int> table(16, -1, 1.0f);
    table.Add(&a, 1);
    table.Add(&sameAsA, 2);
    table.Add(&otherHeap, 3);
    EXPECT_EQ(2, table.GetSize());
    PackedAllocSig* pStored = nullptr;
    int count = 0;
    EXPECT_TRUE(table.Get(&sameAsA, &pStored, &count));
    EXPECT_EQ(&a, pStored);
    EXPECT_EQ(2, count);
}
} // namespace
