/*
 * Exercises named counters whose value type can change at run time: lookup by name, typed set, get
 * and increment, reset to a default, and the heap objects behind matrix and vector values.
 * Counters sit in a process-wide registry and outlive the test that made them, so the tests use
 * separate names, work from baselines, or rerun themselves in a fresh process when totals matter.
 * Calls that should assert are followed directly by ExpectAssert, which checks the captured
 * message while the test goes on.
 */
#include "Tools/Engine/Foundation/ProfilerCounter.h"

#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/VQMath.h"

#include "tests/Support/AssertCapture.h"
#include "tests/Support/FreshProcess.h"

#include <cstring>
#include <set>
#include <string>

namespace
{
class ProfilerCounterTest : public AssertCaptureTest
{
protected:
    // Init runs again for every test in the process, so it has to tolerate probes that already
    // exist.
    void SetUp() override { ProfilerProbes::Instance().Init(); }

    /// Live allocations of that size made by the counter code in "Debug".
    static int LiveValueObjects(unsigned long size)
    {
        // Matches by heap, exact requested size and source file, because an allocation record
        // carries no type. Two value types of equal size would be counted together.
        MemoryManager& manager = MemoryManager::Instance();
        Heap* pDebug = manager.GetHeap("Debug");
        int count = 0;
        // The enumeration takes no cursor argument, so its position is shared state. The lock
        // therefore spans the reset, the whole walk and the count.
        manager.Lock();
        manager.AllocSig_EnumReset();
        while (AllocSig* pSig = manager.AllocSig_EnumNext())
        {
            // m_pFile is tested before strstr, which must not be given a null pointer.
            if (pSig->m_pActualHeap == pDebug && pSig->m_RequestedSize == size && pSig->m_pFile &&
                std::strstr(pSig->m_pFile, "ProfilerCounter.cpp"))
                ++count;
        }
        manager.Unlock();
        return count;
    }
};

TEST_F(ProfilerCounterTest, CountersAreFoundByNameAndCreatedOnce)
{
    // Counts and ids start with the process; run whole, earlier tests have made probes.
    if (!InFreshProcess())
    {
        // The string repeats this test's suite and name; renaming the test means changing it here
        // as well.
        EXPECT_TRUE(PassesInAFreshProcess("ProfilerCounterTest.CountersAreFoundByNameAndCreatedOnce"));
        return;
    }
    char name[] = "Net_Sends";
    ProfilerCounter* pCounter = ProfilerCounter::GetCounter(name);
    ASSERT_NE(nullptr, pCounter);
    // The registry keys on the interned copy, not the caller's buffer.
    name[0] = 'X';
    EXPECT_STREQ("Net_Sends", pCounter->GetName());
    // A new counter has no type until a value, a default or a type is set, and it does not take
    // part in the frame reset unless asked to.
    EXPECT_EQ(ProfilerCounter::DataType_Invalid, pCounter->GetDataType());
    EXPECT_FALSE(pCounter->GetFrameReset());

    // The scope object looks its counter up by text, so it must arrive at the entry made above
    // even though the first caller's buffer has changed.
    ProfilerCounter_Scope scope("Net_Sends");
    EXPECT_EQ(pCounter, scope.GetCounter());
    ProfilerCounter::GetCounter("Net_Recvs");
    // Three lookups but two distinct names, so the count is 2.
    EXPECT_EQ(2, ProfilerCounter::GetNumCounters());

    std::set<std::string> names;
    // The walk position is static, so it is rewound before the first EnumNext. Collecting into a
    // set keeps the check independent of registry order.
    ProfilerCounter::EnumReset();
    while (ProfilerCounter* pNext = ProfilerCounter::EnumNext())
        names.insert(pNext->GetName());
    EXPECT_EQ((std::set<std::string>{"Net_Sends", "Net_Recvs"}), names);
}

TEST_F(ProfilerCounterTest, IncrementingAnUntypedCounterAsserts)
{
    ProfilerCounter* pCounter = ProfilerCounter::GetCounter("Fresh");
    // With no type there is nothing to add 1 to: the call asserts and must not pick a type by
    // itself.
    pCounter->IncrementValue();
    ExpectAssert("Cannot increment value of type DataType_Invalid.");
    EXPECT_EQ(ProfilerCounter::DataType_Invalid, pCounter->GetDataType());
}

TEST_F(ProfilerCounterTest, DefaultValueIsRestoredByResetAndByFrameReset)
{
    ProfilerCounter* pCounter = ProfilerCounter::GetCounter("Allocs");
    // The int default also gives the counter its type, so the increments below work without a
    // SetValue. Starting from 0, three of them read back as 3.
    pCounter->SetDefaultValue(0);
    pCounter->SetFrameReset(true);
    for (int i = 0; i < 3; ++i)
        pCounter->IncrementValue();
    // Starts at -1 so that a GetValue that wrote nothing would be noticed.
    int value = -1;
    pCounter->GetValue(&value);
    EXPECT_EQ(3, value);
    pCounter->ResetValue();
    pCounter->GetValue(&value);
    EXPECT_EQ(0, value);

    // Moves the value off its default again, to 1, so the frame reset has something to undo.
    pCounter->IncrementValue();
    ProfilerCounter* pKept = ProfilerCounter::GetCounter("Kept");
    // The u suffix makes this an unsigned counter, so it has to be read back through an unsigned
    // int further down.
    pKept->SetValue(7u);
    pKept->IncrementValue();
    // One call covers both counters: the marked one falls back to its default 0, the unmarked one
    // keeps 7 + 1 = 8.
    ProfilerProbes::Instance().ResetFrame();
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
    // The type follows the value being set, and the int default 5 is dropped with the old type.
    // That is why the ResetValue below gives 0.0 and not 5.0.
    pCounter->SetValue(1.5f);
    EXPECT_EQ(ProfilerCounter::DataType_Float, pCounter->GetDataType());
    // An increment adds a whole 1 to a float too: 1.5 becomes 2.5.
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
    // A mismatched string read does write its output: the pointer becomes null. A mismatched
    // matrix read, tested further down, leaves the output as it was.
    const char* pText = "untouched";
    pCounter->GetValue(&pText);
    ExpectAssert("Attempting to access of DataType DataType_Float as DataType DataType_String");
    EXPECT_EQ(nullptr, pText);
}

TEST_F(ProfilerCounterTest, MatrixValuesAreCopiedInAndOutAndResetToTheirOwnDefault)
{
    ProfilerCounter* pCounter = ProfilerCounter::GetCounter("Camera\\View");
    const Matrix zero(Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f),
                      Vector(0.0f, 0.0f, 0.0f));
    const Matrix moved(Vector(1.0f, 2.0f, 3.0f));
    // Filled with nines so that a read that writes nothing cannot pass for zeros.
    Matrix out(Vector(9.0f, 9.0f, 9.0f));

    // A fresh object reads as zeros, not as whatever the heap held (counters outlive the test: a
    // plain value first, whatever an earlier run left).
    pCounter->SetDataType(ProfilerCounter::DataType_Float);
    pCounter->SetDataType(ProfilerCounter::DataType_Matrix);
    pCounter->GetValue(&out);
    EXPECT_EQ(zero, out);

    Matrix source = moved;
    pCounter->SetValue(source);
    source.SetIdentity();
    pCounter->GetValue(&out);
    EXPECT_EQ(moved, out) << "the counter keeps a copy";

    // Resetting copies the default into the value's own object: changing the value again must not
    // reach the default.
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass);
        pCounter->ResetValue();
        pCounter->GetValue(&out);
        EXPECT_EQ(zero, out);
        // Pass 0 stores the matrix again after its reset. If the reset had made value and default
        // share one object, this write would change the default and pass 1 would read the moved
        // matrix instead of zeros.
        pCounter->SetValue(moved);
    }
}

TEST_F(ProfilerCounterTest, ObjectValuesLiveInDebugUntilTheTypeChanges)
{
    MemoryManager& manager = MemoryManager::Instance();
    ProfilerCounter* pCounter = ProfilerCounter::GetCounter("Objects");
    // Baselines are taken after GetCounter, so that allocations for the counter entry itself stay
    // out of the differences. The counts are process-wide, so only differences mean anything.
    const unsigned int mallocs = manager.Counter_GetMallocCount();
    const unsigned int frees = manager.Counter_GetFreeCount();
    const int matrices = LiveValueObjects(sizeof(Matrix));
    const int vectors = LiveValueObjects(sizeof(Vector));

    pCounter->SetDataType(ProfilerCounter::DataType_Matrix);
    EXPECT_EQ(matrices + 2, LiveValueObjects(sizeof(Matrix))) << "a value and a default";
    // Writes into the existing value object, so neither this line nor the repeated type below may
    // allocate.
    pCounter->SetValue(Matrix(Vector(1.0f, 2.0f, 3.0f)));
    pCounter->SetDataType(ProfilerCounter::DataType_Matrix);
    EXPECT_EQ(mallocs + 2, manager.Counter_GetMallocCount()) << "the same type keeps its objects";
    EXPECT_EQ(frees, manager.Counter_GetFreeCount());

    // Changing type releases both matrices and makes two vectors: 4 allocations and 2 frees since
    // the baseline.
    pCounter->SetDataType(ProfilerCounter::DataType_Vector);
    EXPECT_EQ(matrices, LiveValueObjects(sizeof(Matrix)));
    EXPECT_EQ(vectors + 2, LiveValueObjects(sizeof(Vector)));

    // Back to a matrix: fresh objects, the old value is gone.
    pCounter->SetDataType(ProfilerCounter::DataType_Matrix);
    EXPECT_EQ(vectors, LiveValueObjects(sizeof(Vector)));
    Matrix out(Vector(9.0f, 9.0f, 9.0f));
    pCounter->GetValue(&out);
    EXPECT_EQ(Matrix(Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f)), out);

    // Setting an int drops the last pair of objects. It also leaves the counter without objects,
    // so a repeat in the same process starts from the same state.
    pCounter->SetValue(4);
    EXPECT_EQ(matrices, LiveValueObjects(sizeof(Matrix))) << "a plain value holds no objects";
    // Three switches to an object type, at two objects each, make 6 allocations, and by now all 6
    // have been freed.
    EXPECT_EQ(mallocs + 6, manager.Counter_GetMallocCount());
    EXPECT_EQ(frees + 6, manager.Counter_GetFreeCount());
}

TEST_F(ProfilerCounterTest, ReadingAnObjectValueAsAnotherTypeAssertsAndLeavesTheOutputAlone)
{
    const Matrix marker(Vector(7.0f, 7.0f, 7.0f));
    struct Case
    {
        const char* m_pName;
        ProfilerCounter::DataType m_Type;
        // Only the tail of the message; the common beginning is added where it is checked.
        const char* m_pAssert;
    } cases[] = {
        {"AsMatrix_Int", ProfilerCounter::DataType_Int, "DataType DataType_Int as DataType DataType_Matrix"},
        {"AsMatrix_Vector", ProfilerCounter::DataType_Vector, "DataType DataType_Vector as DataType DataType_Matrix"},
        {"AsMatrix_Untyped", ProfilerCounter::DataType_Invalid,
         "DataType DataType_Invalid as DataType DataType_Matrix"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        ProfilerCounter* pCounter = ProfilerCounter::GetCounter(c.m_pName);
        if (c.m_Type == ProfilerCounter::DataType_Int)
            pCounter->SetValue(0x1234);
        else
            pCounter->SetDataType(c.m_Type);
        Matrix out = marker;
        pCounter->GetValue(&out);
        // The temporary string lives until the end of the full expression, so the pointer from
        // c_str() is valid during the call.
        ExpectAssert((std::string("Attempting to access of ") + c.m_pAssert).c_str());
        EXPECT_EQ(marker, out);
    }

    ProfilerCounter* pMatrix = ProfilerCounter::GetCounter("Matrix_AsFloat");
    pMatrix->SetDataType(ProfilerCounter::DataType_Matrix);
    // The opposite direction: a counter that holds an object refuses a plain read, and refuses to
    // be incremented.
    float value = 0.0f;
    pMatrix->GetValue(&value);
    ExpectAssert("Attempting to access of DataType DataType_Matrix as DataType DataType_Float");
    pMatrix->IncrementValue();
    ExpectAssert("Cannot increment value of type DataType_Matrix.");
}

TEST_F(ProfilerCounterTest, DataTypesHaveTheirNames)
{
    struct Case
    {
        // An int rather than the enum, so that the table can also hold 42, which is none of the
        // listed types and must be named like the invalid one.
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
