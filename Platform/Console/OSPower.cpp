/*
 * Turns SIGTERM and SIGINT into the console's power and reset callbacks, and turns the calls that
 * leave the program into process exits, each with its own OS_EXIT code. Callbacks and test hooks
 * are atomics, so a signal can read them while another thread replaces them. OSInitFont stands
 * apart and fills a font header with fixed metrics.
 */
#include "Platform/Console/OS.h"

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
std::atomic<OSPowerCallback> s_PowerCallback{nullptr};
std::atomic<OSResetCallback> s_ResetCallback{nullptr};
std::atomic<OSTestExitHandler> s_ExitHandler{nullptr};
std::atomic<OSTestExitCodeFilter> s_ExitCodeFilter{nullptr};

void OnSignal(int signal)
{
    if (signal == SIGTERM)
    {
        if (OSPowerCallback callback = s_PowerCallback.load())
            callback();
    }
    else if (signal == SIGINT)
    {
        if (OSResetCallback callback = s_ResetCallback.load())
            callback();
    }
}

void InstallHandler(int signal)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

[[noreturn]] void EndProcess(int exitCode, const char* what)
{
    // A test handler gets the unfiltered code and takes over completely: nothing is flushed or
    // printed before it runs.
    if (OSTestExitHandler handler = s_ExitHandler.load())
    {
        handler(exitCode);
        std::abort(); // a handler must not return
    }
    // _Exit runs no atexit handlers or static destructors and need not flush stdio, so buffered
    // output is written out here.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", what);
    std::fflush(stderr);
    if (OSTestExitCodeFilter filter = s_ExitCodeFilter.load())
        exitCode = filter(exitCode);
    std::_Exit(exitCode);
}
} // namespace

OSPowerCallback OSSetPowerCallback(OSPowerCallback callback)
{
    // Stored before the handler is installed, so the first signal caught finds it. A null callback
    // leaves the handler in place, and SIGTERM then does nothing.
    OSPowerCallback previous = s_PowerCallback.exchange(callback);
    InstallHandler(SIGTERM);
    return previous;
}

OSResetCallback OSSetResetCallback(OSResetCallback callback)
{
    OSResetCallback previous = s_ResetCallback.exchange(callback);
    InstallHandler(SIGINT);
    return previous;
}

void OSShutdownSystem()
{
    EndProcess(OS_EXIT_SHUTDOWN, "OSShutdownSystem: the console powers off");
}

void OSRestart(u32 resetCode)
{
    (void)resetCode;
    EndProcess(OS_EXIT_RESTART, "OSRestart: the console restarts");
}

void OSReturnToMenu()
{
    EndProcess(OS_EXIT_RETURN_TO_MENU, "OSReturnToMenu: back to the system menu");
}

void OSReturnToDataManager()
{
    EndProcess(OS_EXIT_RETURN_TO_DATA_MANAGER, "OSReturnToDataManager: to the system's data manager");
}

BOOL OSInitFont(OSFontHeader* fontData)
{
    if (!fontData)
        return FALSE;
    // Clears OS_FONT_SIZE_ANSI bytes, not just the header, so the buffer must be at least that
    // large.
    std::memset(fontData, 0, OS_FONT_SIZE_ANSI);
    fontData->fontType = OS_FONT_ENCODE_ANSI;
    fontData->firstChar = 0x20;
    fontData->lastChar = 0xFF;
    fontData->cellWidth = 24;
    fontData->cellHeight = 24;
    fontData->charWidth = 12;
    return TRUE;
}

void OSTestSetExitHandler(OSTestExitHandler handler)
{
    s_ExitHandler.store(handler);
}

void OSTestSetExitCodeFilter(OSTestExitCodeFilter filter)
{
    s_ExitCodeFilter.store(filter);
}

void OSTestPressPowerButton()
{
    if (OSPowerCallback callback = s_PowerCallback.load())
        callback();
}

void OSTestPressResetButton()
{
    if (OSResetCallback callback = s_ResetCallback.load())
        callback();
}
