/*
 * Keeps one flag per thread, false until that thread marks itself.
 */
#include "Platform/Console/HostThread.h"

namespace
{
thread_local bool t_HostThread = false;
} // namespace

void VQHostMarkThread()
{
    t_HostThread = true;
}

bool VQHostIsThreadMarked()
{
    return t_HostThread;
}
