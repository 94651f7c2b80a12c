#pragma once
// Stand-in for the console's remote-controller library: four channels, the
// library's set-up state and the remotes' connection state.
//
// The remotes themselves are simulated: which channels hold a connected remote
// comes from VQ_REMOTES (how many, filling channels from 0; default 1), and
// VQ_REMOTE_STUCK names a channel whose remote never honours a disconnect
// (default: none). The test control below scripts them further.
//
// As on the console, set-up and disconnection finish asynchronously: the
// library reports itself set up only after a few WPADGetStatus polls, and a
// disconnected remote goes away only after a few probes of its channel. All
// calls may come from any thread.
#include "Platform/Console/Types.h"

enum
{
    WPAD_CHAN0 = 0,
    WPAD_CHAN1 = 1,
    WPAD_CHAN2 = 2,
    WPAD_CHAN3 = 3,
    WPAD_MAX_CONTROLLERS = 4,
};

/// Results of the channel calls.
enum
{
    WPAD_ERR_NONE = 0,
    WPAD_ERR_NO_CONTROLLER = -1,
    WPAD_ERR_INVALID = -4,
};

/// The library's state as WPADGetStatus reports it.
enum
{
    WPAD_STATE_DISABLED = 0,
    WPAD_STATE_ENABLING = 1,
    WPAD_STATE_SETUP = 3,
};

/// Device types reported by WPADProbe.
enum
{
    WPAD_DEV_CORE = 0,
    WPAD_DEV_NOT_FOUND = 253,
};

/// The library's memory callbacks: `free` returns non-zero when it took the block back.
typedef void* (*WPADAlloc)(u32 size);
typedef u8 (*WPADFree)(void* block);

/// Sets the callbacks the library takes its memory from; call before WPADInit.
void WPADRegisterAllocator(WPADAlloc alloc, WPADFree free);
/// Starts setting the library up: takes its work memory through the registered allocator and
/// reports WPAD_STATE_ENABLING until set-up has finished. Without an allocator, or when it
/// refuses, the library stays disabled and the reason goes to stderr. Ignored unless disabled.
void WPADInit();
s32 WPADGetStatus();
/// Asks the remote on `chan` to disconnect (power off); it goes away asynchronously.
void WPADDisconnect(s32 chan);
/// WPAD_ERR_NONE when a remote is connected on `chan` and the library is set up,
/// WPAD_ERR_NO_CONTROLLER otherwise, WPAD_ERR_INVALID for a channel outside 0-3.
/// `type` (may be null) receives the device type.
s32 WPADProbe(s32 chan, u32* type);
/// Stops the library and gives its work memory back through the free callback.
void WPADShutdown();

enum
{
    WPAD_MOTOR_STOP = 0,
    WPAD_MOTOR_RUMBLE = 1,
};
/// Starts or stops the rumble motor of the remote on `chan` (ignored without a remote there).
void WPADControlMotor(s32 chan, u32 command);

// Test control.
/// WPADGetStatus polls after WPADInit until the library reports itself set up.
enum
{
    WPAD_TEST_SETUP_POLLS = 2,
};
/// Probes of a channel after WPADDisconnect until its remote is gone: the last one reports
/// no controller.
enum
{
    WPAD_TEST_DISCONNECT_PROBES = 3,
};
/// Disables the library, forgets the allocator, zeroes the counters and connects the remotes
/// again from VQ_REMOTES and VQ_REMOTE_STUCK.
void WPADTestReset();
/// Puts a remote on `chan` or takes it away at once (a pending disconnect is dropped).
void WPADTestSetConnected(s32 chan, BOOL connected);
BOOL WPADTestIsConnected(s32 chan);
/// A stuck remote ignores disconnects; releasing it lets a pending disconnect go ahead.
void WPADTestSetStuck(s32 chan, BOOL stuck);
/// WPADProbe calls since the last reset, on any channel.
u32 WPADTestGetProbeCount();
/// Bytes of work memory the library holds from the registered allocator.
u32 WPADTestGetHeldBytes();
/// WPADControlMotor calls made for `chan` since the last reset, and the last command given.
u32 WPADTestGetMotorCalls(s32 chan);
u32 WPADTestGetMotor(s32 chan);
