/*
 * Keeps the picture's black state in two flags: a request waits in the pending one and shows only
 * once a flush copies it across; the start-up flag stands apart.
 */
#include "Platform/Console/VI.h"

#include <atomic>

namespace
{
std::atomic<bool> s_PendingBlack{false};
std::atomic<bool> s_Black{false};
} // namespace

void VISetBlack(BOOL black)
{
    s_PendingBlack.store(black != FALSE);
}

void VIFlush()
{
    s_Black.store(s_PendingBlack.load());
}

void VIWaitForRetrace() {}

BOOL VITestIsBlack()
{
    return s_Black.load() ? TRUE : FALSE;
}

void VITestReset()
{
    s_PendingBlack.store(false);
    s_Black.store(false);
}

namespace
{
BOOL s_Initialized = FALSE;
}

void VIInit()
{
    s_Initialized = TRUE;
}

BOOL VITestIsInitialized()
{
    return s_Initialized;
}
