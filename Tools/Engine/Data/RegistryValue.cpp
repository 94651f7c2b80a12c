/*
 * Gives code typed accessors over registry handles. Each holds one reference from construction to
 * destruction, and the value lives in the handle, so accessors of the same path see the same
 * value. Declaring by path writes the default even if the handle already exists; wrapping an
 * existing handle leaves its value alone. A read starts from a neutral value, which the caller
 * gets back when the handle has another type.
 */
#include "Tools/Engine/Data/RegistryValue.h"

#include "Tools/Engine/Data/Registry.h"

namespace
{
// Adds the reference that the accessor's destructor will drop; without it the accessor would use
// up someone else's.
RegistryHandle* Reference(RegistryHandle* pHandle)
{
    Registry::Instance()->ReferenceHandle(pHandle);
    return pHandle;
}
} // namespace

RegistryBool::RegistryBool(const char* pKeyName, const char* pValueName, bool defaultValue)
    : m_pRegistryHandle(Registry::Instance()->AllocHandle(pKeyName, pValueName))
{
    // Also fixes the type, so a file value of another type is refused from here on.
    m_pRegistryHandle->SetValue(defaultValue);
}

RegistryBool::RegistryBool(RegistryHandle* pHandle) : m_pRegistryHandle(Reference(pHandle)) {}

RegistryBool::~RegistryBool()
{
    Registry::Instance()->FreeHandle(m_pRegistryHandle);
}

bool RegistryBool::GetValue() const
{
    bool value = false;
    m_pRegistryHandle->GetValue(&value);
    return value;
}

RegistryBool& RegistryBool::operator=(bool value)
{
    SetValue(value);
    return *this;
}

RegistryBool& RegistryBool::operator=(int value)
{
    // Every nonzero int becomes true: 2 is stored as true, not as 2.
    SetValue(value != 0);
    return *this;
}

RegistryInt::RegistryInt(const char* pKeyName, const char* pValueName, int defaultValue)
    : m_pRegistryHandle(Registry::Instance()->AllocHandle(pKeyName, pValueName))
{
    m_pRegistryHandle->SetValue(defaultValue);
}

RegistryInt::RegistryInt(RegistryHandle* pHandle) : m_pRegistryHandle(Reference(pHandle)) {}

RegistryInt::~RegistryInt()
{
    Registry::Instance()->FreeHandle(m_pRegistryHandle);
}

int RegistryInt::GetValue() const
{
    int value = 0;
    m_pRegistryHandle->GetValue(&value);
    return value;
}

RegistryInt& RegistryInt::operator=(int value)
{
    SetValue(value);
    return *this;
}

RegistryInt& RegistryInt::operator=(const RegistryInt& other)
{
    // Copies the value, not the handle. A copied pointer would make both accessors drop a
    // reference on one handle and none on the other.
    SetValue(other.GetValue());
    return *this;
}

RegistryUInt::RegistryUInt(const char* pKeyName, const char* pValueName, unsigned int defaultValue)
    : m_pRegistryHandle(Registry::Instance()->AllocHandle(pKeyName, pValueName))
{
    // The unsigned argument picks the unsigned setter, so a "System.Int32" in a file does not
    // match this handle.
    m_pRegistryHandle->SetValue(defaultValue);
}

RegistryUInt::~RegistryUInt()
{
    Registry::Instance()->FreeHandle(m_pRegistryHandle);
}

unsigned int RegistryUInt::GetValue() const
{
    unsigned int value = 0;
    m_pRegistryHandle->GetValue(&value);
    return value;
}

RegistryFloat::RegistryFloat(const char* pKeyName, const char* pValueName, float defaultValue)
    : m_pRegistryHandle(Registry::Instance()->AllocHandle(pKeyName, pValueName))
{
    m_pRegistryHandle->SetValue(defaultValue);
}

RegistryFloat::~RegistryFloat()
{
    Registry::Instance()->FreeHandle(m_pRegistryHandle);
}

float RegistryFloat::GetValue() const
{
    float value = 0.0f;
    m_pRegistryHandle->GetValue(&value);
    return value;
}

RegistryString::RegistryString(const char* pKeyName, const char* pValueName, const char* pDefaultValue)
    : m_pRegistryHandle(Registry::Instance()->AllocHandle(pKeyName, pValueName))
{
    // A null default is stored as "", since the handle's string setter replaces null.
    m_pRegistryHandle->SetValue(pDefaultValue);
}

RegistryString::RegistryString(RegistryHandle* pHandle) : m_pRegistryHandle(Reference(pHandle)) {}

RegistryString::~RegistryString()
{
    Registry::Instance()->FreeHandle(m_pRegistryHandle);
}

const char* RegistryString::GetValue() const
{
    const char* pValue = "";
    m_pRegistryHandle->GetValue(&pValue);
    return pValue;
}
