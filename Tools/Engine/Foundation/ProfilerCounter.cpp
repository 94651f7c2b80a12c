/*
 * Implements a registry of counters, each holding a current value and a default in a union whose
 * valid member is given by m_DataType. Setters go through SetDataType, which frees the old type's
 * storage and prepares the new one before the value is written. ResetValue copies the default back
 * over the value, and the getters check the type before reading. Matrix, Vector and ResourceID
 * values sit behind owned pointers, so they are copied object to object and never by copying the
 * union. Initialize has to run before the first GetCounter.
 */
#include "Tools/Engine/Foundation/ProfilerCounter.h"

#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/VQMath.h"

#include <cstring>
#include <new>
#include <type_traits>

namespace
{
// Freed without a destructor call and copied by assignment.
static_assert(std::is_trivially_destructible<ProfilerCounter::ResourceIDValue>::value &&
                  std::is_trivially_destructible<Matrix>::value && std::is_trivially_destructible<Vector>::value,
              "counter value objects are freed without destruction");

/// Value-initialised, so a new Matrix or Vector reads as zeros rather than whatever the heap held.
/// Null when "Debug" is full (the memory manager has asserted): accessors then skip the value.
template <class T> T* NewValueObject()
{
    void* pMemory = VQmalloc(sizeof(T), __FILE__, __LINE__);
    return pMemory ? new (pMemory) T() : nullptr;
}

template <class T> void CopyValueObject(T* pTo, const T* pFrom)
{
    // Either side may be null after a failed allocation; the copy is then dropped and the target
    // keeps what it had.
    if (pTo && pFrom)
        *pTo = *pFrom;
}
} // namespace

ContainerHashTable<const char*, ProfilerCounter*> ProfilerCounter::m_ProfilerCounters;

void ProfilerCounter::Initialize()
{
    m_ProfilerCounters.Init(256, -1, 1.0f);
}

ProfilerCounter* ProfilerCounter::GetCounter(const char* pName)
{
    ProfilerCounter* pCounter = nullptr;
    if (m_ProfilerCounters.Get(pName, &pCounter))
        return pCounter;
    StringRef* pInterned = ProfilerProbes::Instance().AllocString(pName);
    if (!pInterned)
        return nullptr;
    // From the engine's allocator even where the global new is the C library's: probes live in
    // the heap current on the caller ("Debug") and are never destroyed.
    void* pMemory = VQmalloc(sizeof(ProfilerCounter), __FILE__, __LINE__);
    if (!pMemory)
        return nullptr;
    pCounter = new (pMemory) ProfilerCounter(pInterned);
    // Keyed by the interned characters, since the caller's pName may be a temporary buffer.
    m_ProfilerCounters.Add(pInterned->GetString(), pCounter);
    return pCounter;
}

// Starting as DataType_Invalid means that the first SetDataType finds nothing to release.
ProfilerCounter::ProfilerCounter(StringRef* pName)
    : m_pName(pName), m_DataType(DataType_Invalid), m_Data(), m_DefaultData(), m_FrameReset(false)
{
}

const char* ProfilerCounter::GetName() const
{
    // Needs no null test: GetCounter gives up before constructing a counter whose name could not
    // be interned.
    return m_pName->GetString();
}

void ProfilerCounter::ReleaseData()
{
    // Reads the union by the old type, so it must run before m_DataType changes. The pointers are
    // left dangling here, and SetDataType clears them straight afterwards.
    switch (m_DataType)
    {
    case DataType_String:
        ProfilerProbes::Instance().FreeString(m_Data.m_pString);
        ProfilerProbes::Instance().FreeString(m_DefaultData.m_pString);
        break;
    case DataType_ResourceID:
        VQfree(m_Data.m_pResourceID);
        VQfree(m_DefaultData.m_pResourceID);
        break;
    case DataType_Matrix:
        VQfree(m_Data.m_pMatrix);
        VQfree(m_DefaultData.m_pMatrix);
        break;
    case DataType_Vector:
        VQfree(m_Data.m_pVector);
        VQfree(m_DefaultData.m_pVector);
        break;
    default:
        break;
    }
}

void ProfilerCounter::AllocateData()
{
    switch (m_DataType)
    {
    case DataType_ResourceID:
        m_Data.m_pResourceID = NewValueObject<ResourceIDValue>();
        m_DefaultData.m_pResourceID = NewValueObject<ResourceIDValue>();
        break;
    case DataType_Matrix:
        m_Data.m_pMatrix = NewValueObject<Matrix>();
        m_DefaultData.m_pMatrix = NewValueObject<Matrix>();
        break;
    case DataType_Vector:
        m_Data.m_pVector = NewValueObject<Vector>();
        m_DefaultData.m_pVector = NewValueObject<Vector>();
        break;
    default:
        break;
    }
}

void ProfilerCounter::SetDataType(DataType dataType)
{
    if (m_DataType == dataType)
        return;
    AllocationScope scope("Debug", "Profiler");
    ReleaseData();
    m_DataType = dataType;
    // Clearing comes between release and allocation: earlier it would lose the pointers to free,
    // later it would wipe the new ones. It also gives the types that AllocateData skips their
    // start value, such as 0 for Int and null for String.
    std::memset(&m_Data, 0, sizeof(m_Data));
    std::memset(&m_DefaultData, 0, sizeof(m_DefaultData));
    AllocateData();
}

void ProfilerCounter::SetValue(int value)
{
    // The type is set first because a change of type clears m_Data. On a new counter, SetValue(5)
    // gives an Int with value 5 and default 0; on one that is already Int the default is kept.
    SetDataType(DataType_Int);
    m_Data.m_Int = value;
}

void ProfilerCounter::SetValue(unsigned int value)
{
    SetDataType(DataType_UInt);
    m_Data.m_UInt = value;
}

void ProfilerCounter::SetValue(float value)
{
    SetDataType(DataType_Float);
    m_Data.m_Float = value;
}

void ProfilerCounter::SetValue(const Matrix& value)
{
    SetDataType(DataType_Matrix);
    CopyValueObject(m_Data.m_pMatrix, &value);
}

void ProfilerCounter::SetDefaultValue(int value)
{
    // SetValue goes first because a change of type would clear the default as well. After
    // SetDefaultValue(7) and SetValue(9), ResetValue brings back 7.
    SetValue(value);
    m_DefaultData.m_Int = value;
}

void ProfilerCounter::ResetValue()
{
    if (m_DataType == DataType_String)
    {
        ProfilerProbes& profiler = ProfilerProbes::Instance();
        profiler.FreeString(m_Data.m_pString);
        // The value takes its own reference to the default's text instead of sharing the pointer,
        // because ReleaseData frees the two separately.
        m_Data.m_pString =
            m_DefaultData.m_pString ? profiler.AllocString(m_DefaultData.m_pString->GetString()) : nullptr;
        return;
    }
    switch (m_DataType)
    {
    // For the pointer types the contents are copied. Copying the union would leave value and
    // default pointing at one object, which ReleaseData would then free twice.
    case DataType_ResourceID:
        CopyValueObject(m_Data.m_pResourceID, m_DefaultData.m_pResourceID);
        break;
    case DataType_Matrix:
        CopyValueObject(m_Data.m_pMatrix, m_DefaultData.m_pMatrix);
        break;
    case DataType_Vector:
        CopyValueObject(m_Data.m_pVector, m_DefaultData.m_pVector);
        break;
    default:
        m_Data = m_DefaultData;
        break;
    }
}

void ProfilerCounter::IncrementValue()
{
    // The type must have been set beforehand, as a newly created counter is DataType_Invalid and
    // asserts here. The default is untouched, so with frame reset on and a default of 0, three
    // calls in a frame read 3 and the next frame starts again from 0.
    switch (m_DataType)
    {
    case DataType_Int:
        ++m_Data.m_Int;
        break;
    case DataType_UInt:
        ++m_Data.m_UInt;
        break;
    case DataType_Float:
        m_Data.m_Float += 1.0f;
        break;
    default:
        VQASSERT(false, "Cannot increment value of type %s.", DataTypeToString(m_DataType));
        break;
    }
}

void ProfilerCounter::CheckType(DataType requested) const
{
    // Only reports the mismatch and returns nothing to the caller, so getters that would follow a
    // pointer test the type again themselves.
    VQASSERT(m_DataType == requested, "Attempting to access of DataType %s as DataType %s",
             DataTypeToString(m_DataType), DataTypeToString(requested));
}

void ProfilerCounter::GetValue(int* pValue) const
{
    CheckType(DataType_Int);
    *pValue = m_Data.m_Int;
}

void ProfilerCounter::GetValue(unsigned int* pValue) const
{
    CheckType(DataType_UInt);
    *pValue = m_Data.m_UInt;
}

void ProfilerCounter::GetValue(float* pValue) const
{
    CheckType(DataType_Float);
    *pValue = m_Data.m_Float;
}

void ProfilerCounter::GetValue(Matrix* pValue) const
{
    CheckType(DataType_Matrix);
    // Another type's bits are no object pointer.
    if (m_DataType == DataType_Matrix)
        CopyValueObject(pValue, m_Data.m_pMatrix);
}

void ProfilerCounter::GetValue(bool* pValue) const
{
    CheckType(DataType_Bool);
    // The bits of another type need not form a valid bool, so they are not read as one.
    if (m_DataType == DataType_Bool)
        *pValue = m_Data.m_Bool;
}

void ProfilerCounter::GetValue(Vector* pValue) const
{
    CheckType(DataType_Vector);
    if (m_DataType == DataType_Vector)
        CopyValueObject(pValue, m_Data.m_pVector);
}

void ProfilerCounter::GetValue(const char** ppValue) const
{
    CheckType(DataType_String);
    // Another type's bits are no string pointer: only a String counter's value is followed.
    *ppValue = (m_DataType == DataType_String && m_Data.m_pString) ? m_Data.m_pString->GetString() : nullptr;
}

void ProfilerCounter::EnumReset()
{
    // The position is kept in the registry itself, so only one walk can be in progress at a time.
    m_ProfilerCounters.EnumReset();
}

ProfilerCounter* ProfilerCounter::EnumNext()
{
    ProfilerCounter* pCounter = nullptr;
    return m_ProfilerCounters.EnumNext(nullptr, &pCounter) ? pCounter : nullptr;
}

int ProfilerCounter::GetNumCounters()
{
    return m_ProfilerCounters.GetSize();
}

const char* ProfilerCounter::DataTypeToString(DataType dataType)
{
    switch (dataType)
    {
    case DataType_Bool:
        return "DataType_Bool";
    case DataType_ResourceID:
        return "DataType_ResourceID";
    case DataType_Float:
        return "DataType_Float";
    case DataType_Int:
        return "DataType_Int";
    case DataType_UInt:
        return "DataType_UInt";
    case DataType_Matrix:
        return "DataType_Matrix";
    case DataType_String:
        return "DataType_String";
    case DataType_Vector:
        return "DataType_Vector";
    // Also covers a value outside the enum, so the assert messages that use this get a printable
    // string.
    default:
        return "DataType_Invalid";
    }
}

ProfilerCounter_Scope::ProfilerCounter_Scope(const char* pName)
{
    // Opened before the lookup because GetCounter allocates a new counter in whichever heap is
    // current on the caller.
    AllocationScope scope("Debug", "Profiler");
    // Stays null when the counter could not be created, so GetCounter() can return null.
    m_pCounter = ProfilerCounter::GetCounter(pName);
}
