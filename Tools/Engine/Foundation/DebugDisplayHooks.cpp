/*
 * Defines the shared hook table, whose fields start null, and reads registry booleans through it
 * or the default.
 */
#include "Tools/Engine/Foundation/DebugDisplayHooks.h"

DebugDisplayHooks g_DebugDisplayHooks;

bool DebugGetRegistryBool(const char* key, const char* value, bool defaultValue)
{
    return g_DebugDisplayHooks.m_pGetRegistryBool ? g_DebugDisplayHooks.m_pGetRegistryBool(key, value, defaultValue)
                                                  : defaultValue;
}
