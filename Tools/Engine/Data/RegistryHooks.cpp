/*
 * Binds a few registry values to the assert window, debug displays, profiler and disc reader. Each
 * value is declared through a function-local static, which writes its default into the registry;
 * reads then look the handle up by name. InstallRegistryHooks has to run before a load, because a
 * first declaration afterwards would put the default over the loaded value.
 */
#include "Tools/Engine/Data/RegistryHooks.h"

#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/DebugDisplayHooks.h"
#include "Tools/Engine/Foundation/DebugHooks.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Wii/WiiDVDReader.h"

namespace
{
// Declared at first use so that their defaults exist before any file is loaded.
RegistryBool& AutoSkipAssert()
{
    static RegistryBool s_Value("Debug", "AutoSkipAssert", false);
    return s_Value;
}

RegistryString& ConsoleFont()
{
    static RegistryString s_Value("Debug\\Console", "Font", "");
    return s_Value;
}

RegistryBool& ProfilerEnabled()
{
    static RegistryBool s_Value("Profiler", "Enabled", false);
    return s_Value;
}

RegistryBool& AsyncReads()
{
    static RegistryBool s_Value("DVDReader", "AsyncReads", true);
    return s_Value;
}

RegistryBool& HandleErrors()
{
    static RegistryBool s_Value("DVDReader", "HandleErrors", true);
    return s_Value;
}

// The assert window reads these while it answers an assert: a value of another type must not
// raise a further one, so the type is tested instead of asserted.
bool ReadBool(const char* pKey, const char* pValue, bool defaultValue)
{
    // Looked up on every call and without a reference; an absent handle gives defaultValue.
    RegistryHandle* pHandle = Registry::Instance()->GetHandle(pKey, pValue, false);
    bool value = defaultValue;
    if (pHandle && pHandle->GetDataType() == RegistryHandle::DataType_Bool)
        pHandle->GetValue(&value);
    return value;
}

bool GetAutoSkipAssert()
{
    // Called for its effect: it declares the value if nothing has done so yet.
    AutoSkipAssert();
    return ReadBool("Debug", "AutoSkipAssert", false);
}

const char* GetConsoleFont()
{
    ConsoleFont();
    RegistryHandle* pHandle = Registry::Instance()->GetHandle("Debug\\Console", "Font", false);
    // Stays "" unless the handle exists and holds a string.
    const char* pFont = "";
    if (pHandle && pHandle->GetDataType() == RegistryHandle::DataType_String)
        pHandle->GetValue(&pFont);
    return pFont;
}
} // namespace

void InstallRegistryHooks()
{
    AutoSkipAssert();
    ConsoleFont();
    ProfilerEnabled();
    AsyncReads();
    HandleErrors();
    g_DebugHooks.m_pGetAutoSkipAssert = &GetAutoSkipAssert;
    g_DebugHooks.m_pGetConsoleFont = &GetConsoleFont;
    g_DebugDisplayHooks.m_pGetRegistryBool = &ReadBool;
}

void ApplyRegistrySettings()
{
    // The fallbacks here repeat the defaults declared above, so change both together.
    ProfilerProbes::Instance().SetEnabled(ReadBool("Profiler", "Enabled", false));
    WiiDVDReader::Instance().SetAsyncReads(ReadBool("DVDReader", "AsyncReads", true));
    WiiDVDReader::Instance().SetHandleErrorsEnabled(ReadBool("DVDReader", "HandleErrors", true));
}
