#include "Tools/Engine/Foundation/Status.h"

#include <cstdio>

void StatusPrintf(int users, int importance, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    StatusPrintfV(users, importance, format, args);
    va_end(args);
}

void StatusPrintfV(int users, int importance, const char* format, va_list args)
{
    if (importance < SI_Info || importance > SI_Error || !(users & SU_Engine))
        return;
    char line[2048];
    std::vsnprintf(line, sizeof(line), format, args);
    line[sizeof(line) - 1] = 0;
    std::fputs(line, stdout);
}
