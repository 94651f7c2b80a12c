#include "Platform/Console/WPAD.h"

#include "Platform/Console/HostSettings.h"

#include <cstdio>
#include <mutex>

namespace
{
// What the library takes through the allocator for itself when it starts.
constexpr u32 kWorkBytes = 8 * 1024;

struct Remote
{
    bool m_Connected;
    bool m_Stuck;
    bool m_DisconnectPending;
    u32 m_ProbesSinceDisconnect;
    u32 m_MotorCalls;
    u32 m_Motor;
};

struct Library
{
    bool m_RemotesRead;
    s32 m_State;
    u32 m_StatusPolls;
    WPADAlloc m_pAlloc;
    WPADFree m_pFree;
    void* m_pWork;
    u32 m_ProbeCount;
    Remote m_Remotes[WPAD_MAX_CONTROLLERS];
};

std::mutex s_Lock;
Library s_Library;

bool IsChannel(s32 chan)
{
    return chan >= 0 && chan < WPAD_MAX_CONTROLLERS;
}

// The simulated remotes come from the settings the first time anything looks at them.
void ReadRemotes()
{
    u64 count = VQHostSettingU64("VQ_REMOTES", 1);
    u64 stuck = VQHostSettingU64("VQ_REMOTE_STUCK", ~0ull);
    for (s32 chan = 0; chan < WPAD_MAX_CONTROLLERS; ++chan)
    {
        Remote& remote = s_Library.m_Remotes[chan];
        remote = Remote{};
        remote.m_Connected = static_cast<u64>(chan) < count;
        remote.m_Stuck = static_cast<u64>(chan) == stuck;
    }
    s_Library.m_RemotesRead = true;
}

Library& Locked()
{
    if (!s_Library.m_RemotesRead)
        ReadRemotes();
    return s_Library;
}
} // namespace

void WPADRegisterAllocator(WPADAlloc alloc, WPADFree free)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    Library& lib = Locked();
    lib.m_pAlloc = alloc;
    lib.m_pFree = free;
}

void WPADInit()
{
    std::lock_guard<std::mutex> guard(s_Lock);
    Library& lib = Locked();
    if (lib.m_State != WPAD_STATE_DISABLED)
        return;
    lib.m_pWork = lib.m_pAlloc ? lib.m_pAlloc(kWorkBytes) : nullptr;
    if (!lib.m_pWork)
    {
        std::fprintf(stderr, "WPADInit: %s\n",
                     lib.m_pAlloc ? "the allocator refused the work memory" : "no allocator registered");
        return;
    }
    lib.m_State = WPAD_STATE_ENABLING;
    lib.m_StatusPolls = 0;
}

s32 WPADGetStatus()
{
    std::lock_guard<std::mutex> guard(s_Lock);
    Library& lib = Locked();
    if (lib.m_State == WPAD_STATE_ENABLING && ++lib.m_StatusPolls > WPAD_TEST_SETUP_POLLS)
        lib.m_State = WPAD_STATE_SETUP;
    return lib.m_State;
}

void WPADDisconnect(s32 chan)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    Library& lib = Locked();
    if (!IsChannel(chan) || lib.m_State != WPAD_STATE_SETUP)
        return;
    Remote& remote = lib.m_Remotes[chan];
    if (remote.m_Connected && !remote.m_DisconnectPending)
    {
        remote.m_DisconnectPending = true;
        remote.m_ProbesSinceDisconnect = 0;
    }
}

s32 WPADProbe(s32 chan, u32* type)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    Library& lib = Locked();
    ++lib.m_ProbeCount;
    if (!IsChannel(chan))
    {
        if (type)
            *type = WPAD_DEV_NOT_FOUND;
        return WPAD_ERR_INVALID;
    }
    Remote& remote = lib.m_Remotes[chan];
    if (remote.m_DisconnectPending && !remote.m_Stuck &&
        ++remote.m_ProbesSinceDisconnect >= WPAD_TEST_DISCONNECT_PROBES)
    {
        remote.m_Connected = false;
        remote.m_DisconnectPending = false;
    }
    bool present = lib.m_State == WPAD_STATE_SETUP && remote.m_Connected;
    if (type)
        *type = present ? WPAD_DEV_CORE : WPAD_DEV_NOT_FOUND;
    return present ? WPAD_ERR_NONE : WPAD_ERR_NO_CONTROLLER;
}

void WPADShutdown()
{
    std::lock_guard<std::mutex> guard(s_Lock);
    Library& lib = Locked();
    if (lib.m_pWork && lib.m_pFree)
        lib.m_pFree(lib.m_pWork);
    lib.m_pWork = nullptr;
    lib.m_State = WPAD_STATE_DISABLED;
}

void WPADTestReset()
{
    std::lock_guard<std::mutex> guard(s_Lock);
    s_Library = Library{};
    ReadRemotes();
}

void WPADTestSetConnected(s32 chan, BOOL connected)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    Library& lib = Locked();
    if (!IsChannel(chan))
        return;
    lib.m_Remotes[chan].m_Connected = connected != FALSE;
    lib.m_Remotes[chan].m_DisconnectPending = false;
}

BOOL WPADTestIsConnected(s32 chan)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    return IsChannel(chan) && Locked().m_Remotes[chan].m_Connected;
}

void WPADTestSetStuck(s32 chan, BOOL stuck)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    Library& lib = Locked();
    if (IsChannel(chan))
        lib.m_Remotes[chan].m_Stuck = stuck != FALSE;
}

u32 WPADTestGetProbeCount()
{
    std::lock_guard<std::mutex> guard(s_Lock);
    return Locked().m_ProbeCount;
}

u32 WPADTestGetHeldBytes()
{
    std::lock_guard<std::mutex> guard(s_Lock);
    return Locked().m_pWork ? kWorkBytes : 0;
}

void WPADControlMotor(s32 chan, u32 command)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    if (!IsChannel(chan))
        return;
    Remote& remote = Locked().m_Remotes[chan];
    ++remote.m_MotorCalls;
    remote.m_Motor = command;
}

u32 WPADTestGetMotorCalls(s32 chan)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    return IsChannel(chan) ? Locked().m_Remotes[chan].m_MotorCalls : 0;
}

u32 WPADTestGetMotor(s32 chan)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    return IsChannel(chan) ? Locked().m_Remotes[chan].m_Motor : 0;
}
