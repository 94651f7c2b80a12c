#pragma once
// Named, typed values that code anywhere updates and the profiler sends to the tools. Counters are
// made on first use and never destroyed. No lock: values are best-effort when several threads touch
// a counter, and the registry must not be grown by two threads at once.
#include "Tools/Engine/Foundation/ContainerHashTable.h"

class Matrix;
class ResourceID;
class StringRef;
class Vector;

class ProfilerCounter
{
public:
    enum DataType
    {
        DataType_Invalid = 0,
        DataType_Bool = 1,
        DataType_Float = 2,
        DataType_Int = 3,
        DataType_UInt = 4,
        DataType_ResourceID = 5,
        DataType_Matrix = 6,
        DataType_String = 7,
        DataType_Vector = 8,
    };

    /// Where a ResourceID value lives. Ids belong to Core, which this library cannot see: the counter
    /// keeps the id's bytes, and the ResourceID accessors, defined in Core, copy them in and out.
    struct ResourceIDValue
    {
        enum
        {
            Size = 37,
        };
        /// False until an id is stored: the value then reads as the empty id.
        bool m_IsSet;
        char m_Bytes[Size];
    };

    /// Object-typed values (ResourceID, Matrix, Vector) are separately allocated in "Debug" and
    /// owned by the counter, one object for the value and one for the default, from `SetDataType`
    /// until the type changes; strings are interned names of the profiler system.
    union Data
    {
        bool m_Bool;
        StringRef* m_pString;
        float m_Float;
        int m_Int;
        unsigned int m_UInt;
        void* m_pResourceHandle;
        ResourceIDValue* m_pResourceID;
        Matrix* m_pMatrix;
        Vector* m_pVector;
    };

    /// Called by the profiler system at start-up.
    static void Initialize();
    /// Finds or creates (untyped, not frame-reset) the counter of that name.
    static ProfilerCounter* GetCounter(const char* pName);

    const char* GetName() const;
    DataType GetDataType() const { return m_DataType; }
    /// Changing the type releases what the old type held and clears value and default.
    void SetDataType(DataType dataType);

    void SetValue(int value);
    void SetValue(unsigned int value);
    void SetValue(float value);
    /// Defined in Core (ResourceID.h): link Core to use it.
    void SetValue(const ResourceID& value);
    void SetValue(const Matrix& value);
    /// Sets the value and makes it the default too.
    void SetDefaultValue(int value);

    /// When set, the profiler system resets the value to the default at the start of every frame.
    void SetFrameReset(bool frameReset) { m_FrameReset = frameReset; }
    bool GetFrameReset() const { return m_FrameReset; }
    void ResetValue();
    /// Int, UInt and Float only; other types assert.
    void IncrementValue();

    /// Each asserts on a type mismatch and then reads the value as asked.
    void GetValue(int* pValue) const;
    void GetValue(unsigned int* pValue) const;
    void GetValue(float* pValue) const;
    /// Copies the id out; a mismatch leaves *pValue as it was. Defined in Core.
    void GetValue(ResourceID* pValue) const;
    /// Copies the matrix out; a mismatch leaves *pValue as it was.
    void GetValue(Matrix* pValue) const;
    /// A Bool counter's value; a mismatch leaves *pValue as it was.
    void GetValue(bool* pValue) const;
    /// Copies the vector out; a mismatch leaves *pValue as it was.
    void GetValue(Vector* pValue) const;
    /// The interned string's characters, or null when the counter holds none.
    void GetValue(const char** ppValue) const;

    static void EnumReset();
    /// The next counter of the registry, or null at the end.
    static ProfilerCounter* EnumNext();
    static int GetNumCounters();

    static const char* DataTypeToString(DataType dataType);

private:
    explicit ProfilerCounter(StringRef* pName);
    void ReleaseData();
    void AllocateData();
    void CheckType(DataType requested) const;

    StringRef* m_pName;
    DataType m_DataType;
    Data m_Data;
    Data m_DefaultData;
    bool m_FrameReset;

    /// Keyed by the interned name's characters, which live as long as the counter.
    static ContainerHashTable<const char*, ProfilerCounter*> m_ProfilerCounters;
};

/// Finds or creates the named counter (in the heap "Debug") for the scope's lifetime.
class ProfilerCounter_Scope
{
public:
    explicit ProfilerCounter_Scope(const char* pName);
    ~ProfilerCounter_Scope() {}
    ProfilerCounter* GetCounter() const { return m_pCounter; }

private:
    ProfilerCounter* m_pCounter;
};
