#pragma once
#include <cstdarg>

enum StatusUsers
{
    SU_Engine = 0x1,
    SU_All = 0xFFFF,
};

enum StatusImportance
{
    SI_Info = 0,
    SI_CriticalInfo = 1,
    SI_Warning = 2,
    SI_Error = 3,
};

/// The engine's log line, from any thread: formatted into 2048 bytes and written to standard output
/// and to the tools link's console when `importance` is one of the four levels and `users` contains
/// SU_Engine.
void StatusPrintf(int users, int importance, const char* format, ...) __attribute__((format(printf, 3, 4)));
void StatusPrintfV(int users, int importance, const char* format, va_list args);
