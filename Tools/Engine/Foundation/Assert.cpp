#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/AssertCount.h"

#include "Platform/Console/OS.h"
#include "Tools/Engine/Foundation/DebugMessageWindow.h"
#include "Tools/Engine/Foundation/String.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace
{
std::atomic<AssertCaptureHook> s_CaptureHook{nullptr};
std::atomic<int> s_AssertCount{0};

AssertAction CaptureFailedCheck(AssertCaptureHook hook, const char* function, const char* file, int line,
                                const char* condition, const char* format, va_list args)
{
    char message[DebugMessage::kMessageSize];
    String::FormatV(message, sizeof(message), format, args);
    AssertReport report = {condition, message, function, file, line};
    return hook(report);
}

AssertAction ShowFailedCheck(const char* function, const char* file, int line, const char* condition,
                             const char* format, va_list args)
{
    DebugMessageWindow& window = DebugMessageWindow::Instance();
    DebugMessage* message = window.FindFreeDebugMessage();
    if (!message)
    {
        char text[DebugMessage::kMessageSize];
        va_list copy;
        va_copy(copy, args);
        String::FormatV(text, sizeof(text), format, copy);
        va_end(copy);
        if (!window.IsInitialized())
        {
            // Before the window starts nothing can show the assert and start-up halts. The fatal
            // screen shows the assert itself, once: the pool's "no free message" text would make
            // every early failure look the same and hide what went wrong.
            char screen[DebugMessage::kMessageSize + 512];
            String::Format(
                screen, sizeof(screen),
                "Assert before the assert window starts - halting\n%s\nFile: %s\nLine: %d\nFunc: %s\nCond: %s", text,
                file ? file : "", line, function ? function : "", condition ? condition : "");
            const GXColor white = {0xFF, 0xFF, 0xFF, 0xFF};
            const GXColor blue = {0x00, 0x00, 0xFF, 0xFF};
            OSFatal(white, blue, screen);
        }
        // Every slot is out: the pool's own halt follows, but the assert's text goes out first.
        std::fflush(stdout);
        std::fprintf(stderr, "Assert (no debug message free to show it): %s\nCond: %s\nFile: %s\nLine: %d\n", text,
                     condition ? condition : "", file ? file : "", line);
        std::fflush(stderr);
        message = window.GetFreeDebugMessage();
    }
    message->SetFileInfo(DefaultDebugInputCallback, line, function, file, condition, "Assert");
    message->SetMessageV(format, args);
    SendLuaBreakpoint(message);
    WaitForAssertAction(message);
    const AssertAction action = message->GetAction();
    // Given back before a Break traps at the site, so a debugger that continues leaves no slot taken.
    window.FreeDebugMessage(message);
    return action;
}
} // namespace

int VQGetAssertCount()
{
    return s_AssertCount.load(std::memory_order_relaxed);
}

void SetAssertCaptureHook(AssertCaptureHook hook)
{
    s_CaptureHook.store(hook);
}

bool VQAssertFailed(int* pSiteAllow, const char* function, const char* file, int line, const char* condition,
                    const char* format, ...)
{
    s_AssertCount.fetch_add(1, std::memory_order_relaxed);
    va_list args;
    va_start(args, format);
    AssertCaptureHook hook = s_CaptureHook.load();
    const AssertAction action = hook ? CaptureFailedCheck(hook, function, file, line, condition, format, args)
                                     : ShowFailedCheck(function, file, line, condition, format, args);
    va_end(args);
    if (action == AssertAction_Skip)
        __atomic_store_n(pSiteAllow, 0, __ATOMIC_RELAXED);
    return action == AssertAction_Break;
}

const char* g_pCriticalFunc = "";
const char* g_pCriticalFile = "";
int g_CriticalLine = 0;

void ShowCriticalMessage(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    String::FormatV(text, sizeof(text), format, args);
    va_end(args);

    // Truncation to the fixed buffer is intended: the fatal path must not allocate.
    char full[512];
    String::Format(full, sizeof(full), "%s.  Func: %s, File: %s, Line: %d", text, g_pCriticalFunc, g_pCriticalFile,
                   g_CriticalLine);
    std::fputs(full, stdout);
    std::fputs("\n", stdout);
    const GXColor white = {0xFF, 0xFF, 0xFF, 0xFF};
    const GXColor blue = {0x00, 0x00, 0xFF, 0xFF};
    OSFatal(white, blue, full);
}
