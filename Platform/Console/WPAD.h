#pragma once
// Stand-in for the console's remote-controller library: four channels, the
// library's set-up state and the remotes' connection state.
//
// The remotes themselves are simulated: which channels hold a connected remote
// comes from VQ_REMOTES (how many, filling channels from 0; default 1), and
// VQ_REMOTE_STUCK names a channel whose remote never honours a disconnect
// (default: none). VQ_INPUT names a script of samples and events (WPADScript.h)
// that the remotes play once KPADInitEx has started the library. The test
// control below scripts them further.
//
// As on the console, set-up and disconnection finish asynchronously: the
// library reports itself set up only after a few WPADGetStatus polls, and a
// disconnected remote goes away after a few probes of its channel, or at the
// next retrace once the library runs. All calls may come from any thread.
//
// Clock: once started, the library runs on the video stand-in's retrace count.
// At each retrace every connected remote sends one sample (at most 16 wait per
// channel), the script's events due then take effect, and every callback due
// (connections, extensions, status polls, control results) is called from the
// stand-in's own thread before the retrace wait returns, so runs are
// deterministic. Callbacks must not call the video stand-in.
#include "Platform/Console/Types.h"
#include "Platform/Console/WPADScript.h"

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
    WPAD_ERR_BUSY = -2,
    WPAD_ERR_TRANSFER = -3,
    WPAD_ERR_INVALID = -4,
};

/// The library's state as WPADGetStatus reports it.
enum
{
    WPAD_STATE_DISABLED = 0,
    WPAD_STATE_ENABLING = 1,
    WPAD_STATE_SETUP = 3,
};

/// Device types reported by WPADProbe and the extension callback.
enum
{
    WPAD_DEV_CORE = 0,
    WPAD_DEV_FREESTYLE = 1,
    WPAD_DEV_CLASSIC = 2,
    WPAD_DEV_MPLS = 5,
    WPAD_DEV_TABLET = 29,
    WPAD_DEV_NOT_SUPPORTED = 250,
    WPAD_DEV_FUTURE = 251,
    WPAD_DEV_UNKNOWN = 252,
    WPAD_DEV_NOT_FOUND = 253,
};

/// Remote buttons in the `hold`, `trig` and `release` words (and the raw button word).
enum
{
    WPAD_BUTTON_LEFT = 0x0001,
    WPAD_BUTTON_RIGHT = 0x0002,
    WPAD_BUTTON_DOWN = 0x0004,
    WPAD_BUTTON_UP = 0x0008,
    WPAD_BUTTON_PLUS = 0x0010,
    WPAD_BUTTON_2 = 0x0100,
    WPAD_BUTTON_1 = 0x0200,
    WPAD_BUTTON_B = 0x0400,
    WPAD_BUTTON_A = 0x0800,
    WPAD_BUTTON_MINUS = 0x1000,
    WPAD_BUTTON_Z = 0x2000,
    WPAD_BUTTON_C = 0x4000,
    WPAD_BUTTON_HOME = 0x8000,
};

/// Classic Controller buttons in its own words.
enum
{
    WPAD_CL_BUTTON_UP = 0x0001,
    WPAD_CL_BUTTON_LEFT = 0x0002,
    WPAD_CL_TRIGGER_ZR = 0x0004,
    WPAD_CL_BUTTON_X = 0x0008,
    WPAD_CL_BUTTON_A = 0x0010,
    WPAD_CL_BUTTON_Y = 0x0020,
    WPAD_CL_BUTTON_B = 0x0040,
    WPAD_CL_TRIGGER_ZL = 0x0080,
    WPAD_CL_BUTTON_PLUS = 0x0400,
    WPAD_CL_BUTTON_HOME = 0x0800,
    WPAD_CL_BUTTON_MINUS = 0x1000,
    WPAD_CL_BUTTON_DOWN = 0x4000,
    WPAD_CL_BUTTON_RIGHT = 0x8000,
};

/// One raw sample: 64 bytes as the remote sends them, every field big-endian. The tablet's pen
/// reads 0xFFF in x and y while it is out of range.
enum
{
    WPAD_RAW_STATUS_BYTES = 64,
    WPAD_RAW_BUTTON = 0,           // u16
    WPAD_RAW_ACC = 2,              // three s16
    WPAD_RAW_DPD = 8,              // four infrared objects of 8 bytes: x, y, size (u16 each), id, pad
    WPAD_RAW_DPD_SIZE = 4,         // offset of an object's size within it
    WPAD_RAW_DEV = 40,             // u8 device type
    WPAD_RAW_ERR = 41,             // s8 result
    WPAD_RAW_TABLET_X = 42,        // u16
    WPAD_RAW_TABLET_Y = 44,        // u16
    WPAD_RAW_TABLET_PRESSURE = 46, // u16
    WPAD_RAW_PEN_OUT = 0xFFF,
};

/// A remote's status, as WPADGetInfoAsync fills it.
struct WPADInfo
{
    BOOL dpd;
    BOOL speaker;
    BOOL attach;
    BOOL lowBat;
    BOOL nearempty;
    u8 battery;
    u8 led;
    u8 protocol;
    u8 firmware;
};

/// Called with (channel, result) when an asynchronous request has finished.
typedef void (*WPADCallback)(s32 chan, s32 result);
/// Called with (channel, device type) when an extension is plugged in or pulled out.
typedef void (*WPADExtensionCallback)(s32 chan, s32 devType);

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
BOOL WPADIsMotorEnabled();
/// Restarts the auto-sleep countdown of the remote on `chan`, so it stays awake without input.
void WPADResetAutoSleepTimeCount(s32 chan);

/// Registers the extension callback of `chan`; returns the previous one.
WPADExtensionCallback WPADSetExtensionCallback(s32 chan, WPADExtensionCallback callback);
/// Asks for the remote's status: 0 when the request was issued (the callback gets WPAD_ERR_NONE and
/// `info` filled, or WPAD_ERR_NO_CONTROLLER, at the next retrace); WPAD_ERR_BUSY when refused.
s32 WPADGetInfoAsync(s32 chan, WPADInfo* info, WPADCallback callback);
/// Pointer camera mode (0: off); the callback (may be null) gets the result at the next retrace.
s32 WPADControlDpd(s32 chan, u32 mode, WPADCallback callback);
BOOL WPADIsDpdEnabled(s32 chan);
s32 WPADSetDataFormat(s32 chan, u32 format);
u32 WPADGetDataFormat(s32 chan);
/// MotionPlus mode (0: off); the callback gets the result at the next retrace.
void WPADControlMpls(s32 chan, u8 mode, WPADCallback callback);
/// The newest raw sample of `chan` (WPAD_RAW_STATUS_BYTES bytes); zeros without a remote.
void WPADRead(s32 chan, void* status);

/// For the host's own controls (keyboard, mouse, game controllers): what one channel holds now.
struct WPADHostRemote
{
    bool m_Connected = false;
    /// WPAD_DEV_CORE, WPAD_DEV_FREESTYLE, ...
    u32 m_DevType = WPAD_DEV_CORE;
    /// The sample the remote sends, as a script's sample line would give it.
    WPADScriptLine m_Line;
};
/// Called at every retrace once the library runs, before the remotes sample, on the thread that
/// made the retrace; it must not call the remote library or the video stand-in. Unless VQ_INPUT
/// names a script, what it fills decides which remotes are connected (plugging and pulling report
/// through the connect callbacks), their extensions and their samples. One input; null removes it.
typedef void (*WPADHostInput)(WPADHostRemote pRemotes[WPAD_MAX_CONTROLLERS]);
void WPADHostSetInput(WPADHostInput input);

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
/// WPADResetAutoSleepTimeCount calls for `chan` since the last reset.
u32 WPADTestGetAutoSleepResets(s32 chan);

/// WPADGetStatus polls after WPADInit until set-up (WPAD_TEST_SETUP_POLLS unless changed here).
void WPADTestSetSetupPolls(u32 polls);
/// While set, WPADGetInfoAsync refuses every request.
void WPADTestSetRefusePolls(BOOL refuse);
/// Call recorder: every control call (disconnects, status polls, camera, data format, MotionPlus,
/// motor, KPAD's pointer and MotionPlus settings) as one line of text, such as
/// "WPADControlDpd 0 3" or "KPADSetPosParam 0 0.00 1.00", in call order since the last clear.
u32 WPADTestGetCallCount();
const char* WPADTestGetCall(u32 index);
void WPADTestClearCalls();
/// Injected callbacks, called from the stand-in's thread at the next retrace, in the order given:
/// the connect callback of `chan` with `result` (WPAD_ERR_NONE also connects a remote of device
/// type `devType` there; WPAD_ERR_NO_CONTROLLER takes it away), or its extension callback.
void WPADTestInjectConnect(s32 chan, s32 result, u32 devType);
void WPADTestInjectExtension(s32 chan, s32 devType);
/// The result the next MotionPlus or camera-control callbacks get (WPAD_ERR_NONE unless set).
void WPADTestSetControlResult(s32 result);
/// The battery state the status poll reports for `chan`.
void WPADTestSetLowBattery(s32 chan, BOOL low);
/// Loads a script from text, as VQ_INPUT would (see WPADScript.h); false with the error in
/// `error` when a line is bad. Its frames count retraces from the start of the library.
BOOL WPADTestLoadScript(const char* text, char* error, u32 errorSize);
/// Callbacks called by the stand-in's thread so far.
u32 WPADTestGetDeliveredCallbacks();
