/*
 * Filters log lines by level and user mask, formats them and sends them to standard output and,
 * when hooked, the tools console.
 */
#include "Tools/Engine/Foundation/Status.h"

#include "Tools/Engine/Foundation/DebugHooks.h"
#include "Tools/Engine/Foundation/String.h"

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
    // On the stack, so threads share no buffer; longer text is cut to 2047 characters.
    char line[2048];
    String::FormatV(line, sizeof(line), format, args);
    // Written as text: a '%' the arguments brought in stays as it is.
    std::fputs(line, stdout);
    if (g_DebugHooks.m_pSendConsoleMessage)
        g_DebugHooks.m_pSendConsoleMessage(line);
}
