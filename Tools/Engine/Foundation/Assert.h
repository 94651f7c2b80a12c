#pragma once
// The assertion protocol every checked condition follows: a failed check is
// reported with its site, the developer (or the host's answer policy) answers,
// and the function goes on along its normal path. Skip silences the site for
// the rest of the run.
#include "Tools/Engine/Foundation/Thread.h"

enum AssertAction
{
    AssertAction_Invalid = -1,
    AssertAction_Break = 0,
    AssertAction_Skip = 1,
    AssertAction_Continue = 2,
};

/// What a capture hook sees of one failed check.
struct AssertReport
{
    const char* m_pCondition;
    const char* m_pMessage;
    const char* m_pFunction;
    const char* m_pFile;
    int m_Line;
};

/// Tests install a hook that answers in place of the window; it sees every failed check first,
/// before a message is taken from the window's pool, so no window needs to be initialised.
typedef AssertAction (*AssertCaptureHook)(const AssertReport& report);
void SetAssertCaptureHook(AssertCaptureHook hook);

/// Reports a failed check at one site through the assert window (or the capture hook). Clears
/// `*pSiteAllow` on Skip; returns true when the answer is Break, so the trap is raised at the site.
bool VQAssertFailed(int* pSiteAllow, const char* function, const char* file, int line, const char* condition,
                    const char* format, ...) __attribute__((format(printf, 6, 7)));

#define VQ_DEBUG_BREAK() __builtin_trap()

// The site's allow flag is tested before anything else, so a silenced site costs one load. It is
// read and cleared atomically (relaxed): several threads may reach the same site.
#define VQASSERT(cond, ...)                                                                                            \
    do                                                                                                                 \
    {                                                                                                                  \
        static int s_VQAssertAllow = 1;                                                                                \
        if (__atomic_load_n(&s_VQAssertAllow, __ATOMIC_RELAXED) && !(cond))                                            \
        {                                                                                                              \
            if (VQAssertFailed(&s_VQAssertAllow, __FUNCTION__, __FILE__, __LINE__, #cond, __VA_ARGS__))                \
                VQ_DEBUG_BREAK();                                                                                      \
        }                                                                                                              \
    } while (0)

#define VQASSERT_MAIN_THREAD() VQASSERT(Thread::IsMainThread(), "This function can only be called on the main thread")

/// The recorded critical site printed by ShowCriticalMessage: empty strings and 0, as nothing
/// in the system records one.
extern const char* g_pCriticalFunc;
extern const char* g_pCriticalFile;
extern int g_CriticalLine;

/// The fatal stop: formats the text, prints "%s.  Func: %s, File: %s, Line: %d" with the recorded
/// critical site and halts on the console's fatal screen. Does not return.
[[noreturn]] void ShowCriticalMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
