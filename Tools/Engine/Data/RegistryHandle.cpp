/*
 * Stores one value as a type tag with a union, and its two names as pooled strings. Every setter
 * goes through SetDataType first, which releases what the old type owned and readies the member
 * for the new one; every getter tests the tag before it touches the union. The count is only kept
 * here: removing a handle at zero is the work of Registry::FreeHandle.
 */
#include "Tools/Engine/Data/RegistryHandle.h"

#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Foundation/StringPool.h"
#include "Tools/Engine/Foundation/VQMath.h"

RegistryHandle::RegistryHandle()
    : m_RefCount(0), m_pKeyName(nullptr), m_pValueName(nullptr), m_DataType(DataType_Invalid)
{
    m_Data.m_pString = nullptr;
}

// Calls back into the registry, so it can run only once Registry::Instance has finished building
// it. AllocHandle uses it on a pool item and then adds the first reference.
RegistryHandle::RegistryHandle(const char* pKeyName, const char* pValueName) : RegistryHandle()
{
    m_pKeyName = Registry::Instance()->AllocString(pKeyName ? pKeyName : "");
    m_pValueName = Registry::Instance()->AllocString(pValueName ? pValueName : "");
}

RegistryHandle::~RegistryHandle()
{
    VQASSERT(m_RefCount == 0, "Attempting to delete a RegistryHandle that still has references (%d)",
             static_cast<int>(m_RefCount));
    // Gives back an owned matrix, vector or string. A default-made handle has no type and no
    // names, so its destruction does not call the registry.
    SetDataType(DataType_Invalid);
    if (m_pKeyName)
        Registry::Instance()->FreeString(m_pKeyName);
    if (m_pValueName)
        Registry::Instance()->FreeString(m_pValueName);
}

void RegistryHandle::RemoveRef()
{
    VQASSERT(m_RefCount > 0, "RegistryHandle '%s\\%s' is already at 0 references", GetKeyName(), GetValueName());
    // The count is unsigned: going below 0 would wrap it to 4294967295.
    if (m_RefCount > 0)
        --m_RefCount;
}

void RegistryHandle::SetDataType(DataType type)
{
    // With the type unchanged the storage stays, so a matrix or vector is allocated once and then
    // overwritten, and the string setter still finds the old text to free.
    if (type == m_DataType)
        return;
    if (m_DataType == DataType_Matrix)
        delete m_Data.m_pMatrix;
    else if (m_DataType == DataType_Vector)
        delete m_Data.m_pVector;
    else if (m_DataType == DataType_String && m_Data.m_pString)
        Registry::Instance()->FreeString(m_Data.m_pString);
    // The tag changes only after the old data is released, since it tells which union member is
    // live.
    m_DataType = type;
    m_Data.m_pString = nullptr;
    if (type == DataType_Matrix || type == DataType_Vector)
    {
        AllocationScope scope("Engine", "RegistryHandle");
        VQSetMemoryInfo(__FILE__, __LINE__);
        if (type == DataType_Matrix)
            m_Data.m_pMatrix = new Matrix();
        else
            m_Data.m_pVector = new Vector(0.0f, 0.0f, 0.0f, 0.0f);
    }
}

void RegistryHandle::SetValue(bool value)
{
    SetDataType(DataType_Bool);
    m_Data.m_Bool = value;
}

void RegistryHandle::SetValue(int value)
{
    SetDataType(DataType_Int);
    m_Data.m_Int = value;
}

void RegistryHandle::SetValue(unsigned int value)
{
    SetDataType(DataType_UInt);
    m_Data.m_UInt = value;
}

void RegistryHandle::SetValue(float value)
{
    SetDataType(DataType_Float);
    m_Data.m_Float = value;
}

void RegistryHandle::SetValue(const Matrix& value)
{
    // Makes sure that the matrix exists, so the value can be copied into the handle's own storage.
    SetDataType(DataType_Matrix);
    *m_Data.m_pMatrix = value;
}

void RegistryHandle::SetValue(const Vector& value)
{
    SetDataType(DataType_Vector);
    *m_Data.m_pVector = value;
}

void RegistryHandle::SetValue(const char* pValue)
{
    SetDataType(DataType_String);
    // Interned before the old text goes, so setting the same text never frees it.
    StringRef* pOld = m_Data.m_pString;
    m_Data.m_pString = Registry::Instance()->AllocString(pValue ? pValue : "");
    // After a change from another type pOld is null, because SetDataType cleared the union.
    if (pOld)
        Registry::Instance()->FreeString(pOld);
}

bool RegistryHandle::CheckType(DataType wanted) const
{
    VQASSERT(m_DataType == wanted, "Attempting to access of DataType %s as DataType %s", GetDataTypeName(),
             DataTypeToString(wanted));
    // Repeats the asserted test, so that the getters still do not read the wrong union member when
    // execution goes on after the assert.
    return m_DataType == wanted;
}

void RegistryHandle::GetValue(bool* pValue) const
{
    if (CheckType(DataType_Bool))
        *pValue = m_Data.m_Bool;
}

void RegistryHandle::GetValue(int* pValue) const
{
    if (CheckType(DataType_Int))
        *pValue = m_Data.m_Int;
}

void RegistryHandle::GetValue(unsigned int* pValue) const
{
    if (CheckType(DataType_UInt))
        *pValue = m_Data.m_UInt;
}

void RegistryHandle::GetValue(float* pValue) const
{
    if (CheckType(DataType_Float))
        *pValue = m_Data.m_Float;
}

void RegistryHandle::GetValue(Matrix* pValue) const
{
    if (CheckType(DataType_Matrix))
        *pValue = *m_Data.m_pMatrix;
}

void RegistryHandle::GetValue(Vector* pValue) const
{
    if (CheckType(DataType_Vector))
        *pValue = *m_Data.m_pVector;
}

void RegistryHandle::GetValue(const char** ppValue) const
{
    VQASSERT(m_DataType == DataType_String, "VScript:  Attempting to get Variable of DataType %s as DataType %s",
             GetDataTypeName(), DataTypeToString(DataType_String));
    // The text is null when SetDataType alone chose the string type; the caller then gets "".
    if (m_DataType == DataType_String)
        *ppValue = m_Data.m_pString ? m_Data.m_pString->GetString() : "";
}

const char* RegistryHandle::GetKeyName() const
{
    // A free pool item has no names and gives "", so callers need no null test.
    return m_pKeyName ? m_pKeyName->GetString() : "";
}

const char* RegistryHandle::GetValueName() const
{
    return m_pValueName ? m_pValueName->GetString() : "";
}

void RegistryHandle::GetPath(char* pBuffer, int bufferSize) const
{
    // Joins "Debug\Console" and "Font" to "Debug\Console\Font", the form that the full-path
    // GetHandle splits again. Without a usable buffer nothing is written.
    if (pBuffer && bufferSize > 0)
        String::Format(pBuffer, static_cast<unsigned long>(bufferSize), "%s\\%s", GetKeyName(), GetValueName());
}

const char* RegistryHandle::DataTypeToString(DataType type)
{
    switch (type)
    {
    case DataType_Bool:
        return "DataType_Bool";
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
    default:
        return "DataType_Invalid";
    }
}
