#include "Platform/Console/OS.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
thread_local bool t_FastCast = false;
std::atomic<OSTestFatalHandler> s_FatalHandler{nullptr};
} // namespace

void OSInit()
{
    // The arenas are made once, on first use; asking for one bound is enough.
    OSGetMEM1ArenaLo();
}

void OSInitFastCast()
{
    t_FastCast = true;
}

BOOL OSIsFastCastInitialized()
{
    return t_FastCast;
}

void OSFatal(GXColor textColor, GXColor backColor, const char* msg)
{
    if (OSTestFatalHandler handler = s_FatalHandler.load())
    {
        handler(msg);
        std::abort(); // a handler must not return
    }
    std::fflush(stdout);
    std::fprintf(stderr,
                 "\n==== FATAL (text %02X%02X%02X%02X on %02X%02X%02X%02X) ====\n%s\n"
                 "====================================================\n",
                 textColor.r, textColor.g, textColor.b, textColor.a, backColor.r, backColor.g, backColor.b,
                 backColor.a, msg ? msg : "");
    std::fflush(stderr);
    std::_Exit(OS_EXIT_FATAL);
}

void OSPanic(const char* file, int line, const char* fmt, ...)
{
    // Formatted into a fixed buffer: a panic may come from a program whose heap is the thing that failed.
    char msg[1024];
    va_list args;
    va_start(args, fmt);
    if (fmt)
        std::vsnprintf(msg, sizeof(msg), fmt, args);
    else
        msg[0] = 0;
    va_end(args);
    if (OSTestFatalHandler handler = s_FatalHandler.load())
    {
        handler(msg);
        std::abort(); // a handler must not return
    }
    std::fflush(stdout);
    size_t length = std::strlen(msg);
    const char* newline = (length > 0 && msg[length - 1] == '\n') ? "" : "\n";
    std::fprintf(stderr, "OSPanic in \"%s\" on line %d:\n%s%s", file ? file : "?", line, msg, newline);
    std::fflush(stderr);
    std::_Exit(OS_EXIT_FATAL);
}

void OSReport(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::vfprintf(stdout, fmt, args);
    va_end(args);
}

void OSTestSetFatalHandler(OSTestFatalHandler handler)
{
    s_FatalHandler.store(handler);
}
