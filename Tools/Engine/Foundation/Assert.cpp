#include "Tools/Engine/Foundation/Assert.h"

#include "Platform/Console/HostSettings.h"
#include "Platform/Console/OS.h"
#include "Tools/Engine/Foundation/Status.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
std::atomic<AssertCaptureHook> s_CaptureHook{nullptr};

// The host's unattended answer (VQ_ASSERT): skip, continue, break or abort.
AssertAction HostPolicyAnswer()
{
    const char* policy = VQHostSetting("VQ_ASSERT", "skip");
    if (std::strcmp(policy, "continue") == 0)
        return AssertAction_Continue;
    if (std::strcmp(policy, "break") == 0)
        return AssertAction_Break;
    if (std::strcmp(policy, "abort") == 0)
    {
        GXColor white = {0xFF, 0xFF, 0xFF, 0xFF};
        GXColor blue = {0x00, 0x00, 0xFF, 0xFF};
        OSFatal(white, blue, "assert answered by VQ_ASSERT=abort");
    }
    return AssertAction_Skip;
}
} // namespace

void SetAssertCaptureHook(AssertCaptureHook hook)
{
    s_CaptureHook.store(hook);
}

bool VQAssertFailed(int* pSiteAllow, const char* function, const char* file, int line, const char* condition,
                    const char* format, ...)
{
    char message[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);

    AssertAction action;
    if (AssertCaptureHook hook = s_CaptureHook.load())
    {
        AssertReport report = {condition, message, function, file, line};
        action = hook(report);
    }
    else
    {
        StatusPrintf(SU_Engine, SI_Error, "%s\nFile: %s\nLine: %d\nFunc: %s\nCond: %s\n", message, file, line,
                     function, condition);
        action = HostPolicyAnswer();
    }
    if (action == AssertAction_Skip)
        *pSiteAllow = 0;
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
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    text[sizeof(text) - 1] = 0;

    char full[512];
    // Truncation to the fixed buffer is intended: the fatal path must not allocate.
    if (std::snprintf(full, sizeof(full), "%s.  Func: %s, File: %s, Line: %d", text, g_pCriticalFunc,
                      g_pCriticalFile, g_CriticalLine) < 0)
        full[0] = 0;
    std::fputs(full, stdout);
    std::fputs("\n", stdout);
    GXColor white = {0xFF, 0xFF, 0xFF, 0xFF};
    GXColor blue = {0x00, 0x00, 0xFF, 0xFF};
    OSFatal(white, blue, full);
}
