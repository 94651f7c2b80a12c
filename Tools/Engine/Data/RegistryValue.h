#pragma once
// The typed accessors through which code declares and reads registry values, mostly as statics
// made before main with their defaults:
//     static RegistryBool s_AutoSkipAssert("Debug", "AutoSkipAssert", false);
// Each holds one reference to its handle. Construction with a default puts the default back, even
// over a value a file loaded earlier; files loaded afterwards replace it.
#include "Tools/Engine/Data/RegistryHandle.h"

class RegistryBool
{
public:
    RegistryBool(const char* pKeyName, const char* pValueName, bool defaultValue);
    explicit RegistryBool(RegistryHandle* pHandle);
    ~RegistryBool();
    RegistryBool(const RegistryBool&) = delete;

    /// False when the value has become another type (after its assert).
    bool GetValue() const;
    operator bool() const { return GetValue(); }
    void SetValue(bool value) { m_pRegistryHandle->SetValue(value); }
    RegistryBool& operator=(bool value);
    /// Stores whether the int is not zero.
    RegistryBool& operator=(int value);

private:
    RegistryHandle* m_pRegistryHandle;
};

class RegistryInt
{
public:
    RegistryInt(const char* pKeyName, const char* pValueName, int defaultValue);
    explicit RegistryInt(RegistryHandle* pHandle);
    ~RegistryInt();
    RegistryInt(const RegistryInt&) = delete;

    int GetValue() const;
    operator int() const { return GetValue(); }
    void SetValue(int value) { m_pRegistryHandle->SetValue(value); }
    RegistryInt& operator=(int value);
    /// Copies the other's value, not its handle.
    RegistryInt& operator=(const RegistryInt& other);

private:
    RegistryHandle* m_pRegistryHandle;
};

class RegistryUInt
{
public:
    RegistryUInt(const char* pKeyName, const char* pValueName, unsigned int defaultValue);
    ~RegistryUInt();
    RegistryUInt(const RegistryUInt&) = delete;
    RegistryUInt& operator=(const RegistryUInt&) = delete;

    unsigned int GetValue() const;
    operator unsigned int() const { return GetValue(); }

private:
    RegistryHandle* m_pRegistryHandle;
};

class RegistryFloat
{
public:
    RegistryFloat(const char* pKeyName, const char* pValueName, float defaultValue);
    ~RegistryFloat();
    RegistryFloat(const RegistryFloat&) = delete;
    RegistryFloat& operator=(const RegistryFloat&) = delete;

    float GetValue() const;
    operator float() const { return GetValue(); }

private:
    RegistryHandle* m_pRegistryHandle;
};

class RegistryString
{
public:
    RegistryString(const char* pKeyName, const char* pValueName, const char* pDefaultValue);
    explicit RegistryString(RegistryHandle* pHandle);
    ~RegistryString();
    RegistryString(const RegistryString&) = delete;
    RegistryString& operator=(const RegistryString&) = delete;

    /// The pooled text, valid until the value changes; "" when it has become another type.
    const char* GetValue() const;
    operator const char*() const { return GetValue(); }
    void SetValue(const char* pValue) { m_pRegistryHandle->SetValue(pValue); }

private:
    RegistryHandle* m_pRegistryHandle;
};
