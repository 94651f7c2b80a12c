#pragma once
// One typed value of the registry, addressed by a key path (key names joined by backslashes) and a
// value name. Handles are made and freed only by the registry; value reads and writes through a
// handle take no lock.
#include "Platform/Console/Types.h"

class Matrix;
class StringRef;
class Vector;

class RegistryHandle
{
public:
    enum DataType
    {
        DataType_Invalid = 0,
        DataType_Bool = 1,
        DataType_Float = 2,
        DataType_Int = 3,
        DataType_UInt = 4,
        DataType_Matrix = 5,
        DataType_String = 6,
        DataType_Vector = 7,
    };

    /// Everything zero: what a free pool item holds.
    RegistryHandle();
    /// Count 0, both names interned in the registry's pool, no value yet.
    RegistryHandle(const char* pKeyName, const char* pValueName);
    /// Asserts while references remain.
    ~RegistryHandle();
    RegistryHandle(const RegistryHandle&) = delete;
    RegistryHandle& operator=(const RegistryHandle&) = delete;

    void AddRef() { ++m_RefCount; }
    /// Asserts at 0 and leaves the count there.
    void RemoveRef();
    u32 GetRefCount() const { return m_RefCount; }

    /// Releases the data a different type owned and clears the value.
    void SetDataType(DataType type);
    // Each setter makes the value that type, whatever it was.
    void SetValue(bool value);
    void SetValue(int value);
    void SetValue(unsigned int value);
    void SetValue(float value);
    void SetValue(const Matrix& value);
    void SetValue(const Vector& value);
    void SetValue(const char* pValue);

    // Each getter asserts when the value is of another type and then leaves the output untouched.
    void GetValue(bool* pValue) const;
    void GetValue(int* pValue) const;
    void GetValue(unsigned int* pValue) const;
    void GetValue(float* pValue) const;
    void GetValue(Matrix* pValue) const;
    void GetValue(Vector* pValue) const;
    /// The pooled text, valid until the value changes.
    void GetValue(const char** ppValue) const;

    const char* GetKeyName() const;
    const char* GetValueName() const;
    DataType GetDataType() const { return m_DataType; }
    static const char* GetSeparator() { return "\\"; }
    /// "key\value", cut to the buffer.
    void GetPath(char* pBuffer, int bufferSize) const;
    const char* GetDataTypeName() const { return DataTypeToString(m_DataType); }
    static const char* DataTypeToString(DataType type);

private:
    bool CheckType(DataType wanted) const;

    u32 m_RefCount;
    StringRef* m_pKeyName;
    StringRef* m_pValueName;
    DataType m_DataType;
    union
    {
        bool m_Bool;
        float m_Float;
        int m_Int;
        unsigned int m_UInt;
        StringRef* m_pString;
        Matrix* m_pMatrix;
        Vector* m_pVector;
    } m_Data;
};
