/*
 * Simulates a fixed set of remotes behind the controller library's calls. After KPADInitEx, each
 * retrace enters OnRetrace, which plays the script or else the host's controls, makes one sample
 * for each connected remote and hands the callbacks due to a worker thread, waiting until they
 * have returned. KPADReadEx then takes the waiting samples, newest first, while WPADRead looks at
 * the newest without taking it. The remotes and the library's state are guarded by s_Lock, the
 * handover to the worker by a lock of its own, and the registered callbacks run with neither held.
 */
#include "Platform/Console/WPAD.h"

#include "Platform/Console/GX/VI.h"
#include "Platform/Console/HostSettings.h"
#include "Platform/Console/KPAD.h"
#include "Platform/Console/OS.h"
#include "Platform/Console/WPADScript.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// What the library takes through the allocator for itself when it starts.
constexpr u32 kWorkBytes = 8 * 1024;
// With one sample a retrace, a game that does not read for 20 retraces finds the newest 16; Push
// has dropped the first four.
constexpr u32 kMaxWaitingSamples = 16;
constexpr u32 kMplsWorkBytes = 8 * 1024;
// The recorder stops here so a long run cannot grow it without bound.
constexpr size_t kMaxRecordedCalls = 10000;

// One reading in both its forms, kept together so that KPADReadEx can hand out the status and
// remember the raw bytes belonging to it.
struct Sample
{
    KPADStatus m_Status;
    KPADUnifiedWpadStatus m_Raw;
};

struct Remote
{
    bool m_Connected;
    bool m_Stuck;
    // A power-off asked for but not yet done. The next retrace or enough probes complete it,
    // unless m_Stuck holds the remote.
    bool m_DisconnectPending;
    u32 m_ProbesSinceDisconnect;
    u32 m_MotorCalls;
    u32 m_AutoSleepResets;
    u32 m_Motor;
    u32 m_DevType;
    bool m_LowBattery;
    bool m_Dpd;
    u32 m_DataFormat;
    KPADConnectCallback m_pConnect;
    WPADExtensionCallback m_pExtension;
    WPADScriptLine m_Line;
    // Buttons of the sample before, from which the next sample's presses and releases are worked
    // out while the host does not drive the remote.
    u32 m_PrevHold;
    u32 m_PrevClassicHold;
    Vec m_PrevAcc;
    Vec m_PrevNunchukAcc;
    std::deque<Sample> m_Waiting;
    // Raw forms of the samples the last KPADReadEx handed out, in the same newest-first order, for
    // KPADGetUnifiedWpadStatus.
    std::vector<KPADUnifiedWpadStatus> m_LastRead;
    // False until a first sample after a connection, so WPADRead does not give out bytes from
    // before a disconnection.
    bool m_HasNewest;
    KPADUnifiedWpadStatus m_Newest;
    // The host's controls: buttons are held and pressed as against the newest sample the game read,
    // so a press while a slow frame runs still shows in the sample the game reads next.
    bool m_HostDriven;
    // Buttons in the newest sample of the last read, and below it those pressed since. Both matter
    // only while the host drives the remote.
    u32 m_ReadHold;
    u32 m_PressedSinceRead;
    // Powered off by WPADDisconnect: a host controller's remote wakes with a button, as a remote does.
    bool m_HostPoweredOff;
};

// One callback due at the next retrace. Connect and extension callbacks are looked up when they are
// called, so a callback changed meanwhile is the one called.
struct Delivery
{
    enum Kind
    {
        Kind_Connect,
        Kind_Extension,
        Kind_Info,
        Kind_Control,
    };
    Kind m_Kind;
    s32 m_Channel;
    // An error code, except for Kind_Extension, where it is the device type. For Kind_Info the
    // worker replaces it with the remote's state at the time of the call.
    s32 m_Result;
    WPADCallback m_pCallback;
    // The caller's own structure, filled by the worker just before the callback. It must stay
    // alive until then; null is skipped.
    WPADInfo* m_pInfo;
};

struct Library
{
    bool m_RemotesRead;
    s32 m_State;
    u32 m_StatusPolls;
    // How many WPADGetStatus calls still answer "enabling" before the library counts as set up.
    u32 m_SetupPolls;
    WPADAlloc m_pAlloc;
    WPADFree m_pFree;
    void* m_pWork;
    u32 m_ProbeCount;
    bool m_Started;
    // The retrace count at start-up, which is frame 0 of the script.
    u32 m_BaseRetrace;
    bool m_RefusePolls;
    s32 m_ControlResult;
    std::vector<std::string> m_Calls;
    std::vector<Delivery> m_Due;
    std::vector<WPADScriptLine> m_Script;
    size_t m_ScriptNext;
    // Once set, the host's controls are ignored, even after the script's last line has played.
    bool m_Scripted;
    u32 m_Delivered;
    Remote m_Remotes[WPAD_MAX_CONTROLLERS];
};

// Not recursive. The allocator functions and the host's input function are called with it held, so
// they must not call back into the library.
std::mutex s_Lock;
// Never destroyed: an assert raised by a static destructor at exit still polls the remotes. Value-
// initialised, so it starts zeroed as a static did.
Library& s_Library = *new Library();

// Outside the library: a test reset keeps the host's controls.
std::atomic<WPADHostInput> s_HostInput{nullptr};

// The stand-in's own thread, which makes the callbacks. It outlives test resets of the library.
struct Worker
{
    // Guards the handover fields. It is not held together with s_Lock anywhere, so the two cannot
    // block each other.
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::condition_variable m_Done;
    std::vector<Delivery> m_Batch;
    // Stays true from the handover until the batch's last callback has returned, which is what
    // OnRetrace waits for.
    bool m_HasBatch = false;
    bool m_Stop = false;
    std::thread* m_pThread = nullptr;
};
Worker s_Worker;

bool IsChannel(s32 chan)
{
    return chan >= 0 && chan < WPAD_MAX_CONTROLLERS;
}

void ResetRemote(Remote& remote)
{
    remote = Remote{};
    remote.m_DevType = WPAD_DEV_CORE;
    remote.m_Line = WPADScriptLine{};
    // Starts from a remote at rest. A first sample of (0, -1, 0) then has an acc_speed of 0; from
    // a zero vector it would show a jump of 1.
    remote.m_PrevAcc = Vec{0.0f, -1.0f, 0.0f};
    remote.m_PrevNunchukAcc = Vec{0.0f, -1.0f, 0.0f};
}

// The simulated remotes come from the settings the first time anything looks at them.
void ReadRemotes()
{
    u64 count = VQHostSettingU64("VQ_REMOTES", 1);
    // The fallback has all bits set, which equals no channel number, so no remote is stuck unless
    // the setting names one. The count above works by comparison: 2 connects channels 0 and 1.
    u64 stuck = VQHostSettingU64("VQ_REMOTE_STUCK", ~0ull);
    for (s32 chan = 0; chan < WPAD_MAX_CONTROLLERS; ++chan)
    {
        Remote& remote = s_Library.m_Remotes[chan];
        ResetRemote(remote);
        remote.m_Connected = static_cast<u64>(chan) < count;
        remote.m_Stuck = static_cast<u64>(chan) == stuck;
    }
    s_Library.m_SetupPolls = WPAD_TEST_SETUP_POLLS;
    s_Library.m_RemotesRead = true;
}

// Takes no lock itself: the caller must already hold s_Lock. Going through here makes sure the
// settings have been read before a remote is looked at.
Library& Locked()
{
    if (!s_Library.m_RemotesRead)
        ReadRemotes();
    return s_Library;
}

// Lets the compiler check the arguments against the format. The attribute needs this separate
// declaration because GCC does not accept it in that place on a definition.
void Record(Library& lib, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Record(Library& lib, const char* format, ...)
{
    if (lib.m_Calls.size() >= kMaxRecordedCalls)
        return;
    // A longer line is cut to 127 characters and still ends in a null.
    char line[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    lib.m_Calls.push_back(line);
}

// Only queues, with s_Lock held by the caller. The callback is made at the next retrace after
// start-up.
void Due(Library& lib, Delivery::Kind kind, s32 chan, s32 result, WPADCallback callback = nullptr,
         WPADInfo* info = nullptr)
{
    lib.m_Due.push_back(Delivery{kind, chan, result, callback, info});
}

// Does nothing unless the library is disabled, so WPADInit followed by KPADInitEx takes the work
// memory once. When no memory is given the state stays disabled, and a later call tries again.
void InitLocked(Library& lib)
{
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

// High byte first, the console's order: 0x1234 is stored as 0x12, 0x34.
void PutBig16(u8* p, u16 value)
{
    p[0] = static_cast<u8>(value >> 8);
    p[1] = static_cast<u8>(value);
}

f32 Length(const Vec& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

f32 Distance(const Vec& a, const Vec& b)
{
    return Length(Vec{a.x - b.x, a.y - b.y, a.z - b.z});
}

s16 RawAxis(f32 g)
{
    // The accelerometer's counts: about 100 a g around the middle of its 10-bit range.
    f32 counts = 512.0f + g * 100.0f;
    // -1 g becomes 412 and +1 g 612. From 5.11 g up the value stays at 1023, and from -5.12 g down
    // at 0; a fraction is dropped.
    return static_cast<s16>(counts < 0.0f ? 0.0f : (counts > 1023.0f ? 1023.0f : counts));
}

// Builds the raw bytes from the finished status, so that both forms of a sample agree. The script
// line is needed for the pen values alone, and whatever is not written below stays zero.
void MakeRaw(const KPADStatus& status, const WPADScriptLine& line, u32 dataFormat, KPADUnifiedWpadStatus* pRaw)
{
    std::memset(pRaw, 0, sizeof(*pRaw));
    u8* u = pRaw->u;
    // Bits of hold above the low 16 do not reach the raw form.
    PutBig16(u + WPAD_RAW_BUTTON, static_cast<u16>(status.hold));
    PutBig16(u + WPAD_RAW_ACC + 0, static_cast<u16>(RawAxis(status.acc.x)));
    PutBig16(u + WPAD_RAW_ACC + 2, static_cast<u16>(RawAxis(status.acc.y)));
    PutBig16(u + WPAD_RAW_ACC + 4, static_cast<u16>(RawAxis(status.acc.z)));
    if (status.dpd_valid_fg > 0)
    {
        // Maps -1 to 1 onto 0 to 1023 across and 0 to 767 down. The middle of the screen, (0, 0),
        // gives 511 and 383 once the halves are dropped.
        PutBig16(u + WPAD_RAW_DPD + 0, static_cast<u16>((status.pos.x + 1.0f) * 511.5f));
        PutBig16(u + WPAD_RAW_DPD + 2, static_cast<u16>((status.pos.y + 1.0f) * 383.5f));
        PutBig16(u + WPAD_RAW_DPD + WPAD_RAW_DPD_SIZE, 1);
    }
    u[WPAD_RAW_DEV] = status.dev_type;
    u[WPAD_RAW_ERR] = static_cast<u8>(status.wpad_err);
    if (status.dev_type == WPAD_DEV_TABLET)
    {
        PutBig16(u + WPAD_RAW_TABLET_X, line.m_Pen[0]);
        PutBig16(u + WPAD_RAW_TABLET_Y, line.m_Pen[1]);
        PutBig16(u + WPAD_RAW_TABLET_PRESSURE, line.m_Pen[2]);
    }
    pRaw->fmt = static_cast<u8>(dataFormat);
}

// Feeds two readers. The queue is emptied by KPADReadEx and loses its oldest sample past the
// limit, while m_Newest is kept apart so that WPADRead can repeat it until the next sample comes.
void Push(Remote& remote, const KPADStatus& status, const KPADUnifiedWpadStatus& raw)
{
    remote.m_Waiting.push_back(Sample{status, raw});
    if (remote.m_Waiting.size() > kMaxWaitingSamples)
        remote.m_Waiting.pop_front();
    remote.m_Newest = raw;
    remote.m_HasNewest = true;
}

// The remote's sample of this retrace, from the script line that holds now.
void MakeSample(Remote& remote)
{
    const WPADScriptLine& line = remote.m_Line;
    KPADStatus s;
    std::memset(&s, 0, sizeof(s));
    s.hold = line.m_Hold;
    u32 previous = remote.m_PrevHold;
    if (remote.m_HostDriven)
    {
        // Keeps a press that began and ended between two reads. With nothing held at the last
        // read, bit 0x8 down for one retrace and up for the next gives two samples that both hold
        // 0x8. After the read, m_ReadHold is 0x8 and the next sample shows the release.
        remote.m_PressedSinceRead |= line.m_Hold & ~remote.m_ReadHold;
        s.hold |= remote.m_PressedSinceRead;
        // Compares with what the game last read and not with the neighbouring sample, so the
        // newest sample alone tells the game about every press since.
        previous = remote.m_ReadHold;
    }
    // Going from 0x1 to 0x3 gives trig 0x2 and no release; going from 0x3 to 0 gives release 0x3.
    s.trig = s.hold & ~previous;
    s.release = previous & ~s.hold;
    remote.m_PrevHold = s.hold;
    s.acc = Vec{line.m_Acc[0], line.m_Acc[1], line.m_Acc[2]};
    s.acc_value = Length(s.acc);
    // The change since the previous sample, so it must be worked out before m_PrevAcc is
    // overwritten on the next line, or it would be 0.
    s.acc_speed = Distance(s.acc, remote.m_PrevAcc);
    remote.m_PrevAcc = s.acc;
    s.horizon = Vec2{1.0f, 0.0f};
    // Without a valid pointer the position, dpd_valid_fg and the distance stay zero, and MakeRaw
    // then leaves the pointer bytes zero too.
    if (line.m_PointerValid)
    {
        s.pos = Vec2{line.m_Pointer[0], line.m_Pointer[1]};
        s.dpd_valid_fg = 2;
        s.dist = 1.0f;
    }
    s.dev_type = static_cast<u8>(remote.m_DevType);
    s.wpad_err = line.m_Error;
    s.data_format = static_cast<u8>(remote.m_DataFormat);
    // Only the member for the extension plugged in is filled; for other device types ex_status
    // stays zero.
    if (remote.m_DevType == WPAD_DEV_FREESTYLE)
    {
        KPADFSStatus& fs = s.ex_status.fs;
        fs.stick = Vec2{line.m_Stick[0], line.m_Stick[1]};
        fs.acc = Vec{line.m_NunchukAcc[0], line.m_NunchukAcc[1], line.m_NunchukAcc[2]};
        fs.acc_value = Length(fs.acc);
        fs.acc_speed = Distance(fs.acc, remote.m_PrevNunchukAcc);
        remote.m_PrevNunchukAcc = fs.acc;
    }
    else if (remote.m_DevType == WPAD_DEV_CLASSIC)
    {
        KPADCLStatus& cl = s.ex_status.cl;
        cl.hold = line.m_ClassicHold;
        cl.trig = line.m_ClassicHold & ~remote.m_PrevClassicHold;
        cl.release = remote.m_PrevClassicHold & ~line.m_ClassicHold;
        cl.lstick = Vec2{line.m_LeftStick[0], line.m_LeftStick[1]};
        cl.rstick = Vec2{line.m_RightStick[0], line.m_RightStick[1]};
        cl.ltrigger = line.m_Triggers[0];
        cl.rtrigger = line.m_Triggers[1];
    }
    // Kept up for every device type. A button the line already holds when the classic controller
    // is plugged in is therefore not taken for a new press.
    remote.m_PrevClassicHold = line.m_ClassicHold;
    KPADUnifiedWpadStatus raw;
    MakeRaw(s, line, remote.m_DataFormat, &raw);
    Push(remote, s, raw);
}

// Forgets a power-off still pending and the low battery of the previous connection. It queues no
// callback; callers add one where the game is to hear of the change.
void Connect(Library& lib, s32 chan, u32 devType)
{
    Remote& remote = lib.m_Remotes[chan];
    remote.m_Connected = true;
    remote.m_DisconnectPending = false;
    remote.m_DevType = devType;
    remote.m_LowBattery = false;
}

// Drops unread samples and the button history, so a button held across a reconnection counts as
// pressed anew. The device type, data format, current line and registered callbacks stay.
void Disconnect(Remote& remote)
{
    remote.m_Connected = false;
    remote.m_DisconnectPending = false;
    remote.m_Waiting.clear();
    remote.m_HasNewest = false;
    remote.m_PrevHold = 0;
    remote.m_PrevClassicHold = 0;
    remote.m_ReadHold = 0;
    remote.m_PressedSinceRead = 0;
}

// A remote that honoured WPADDisconnect: the host's trace of the power-off.
void DisconnectAsked(Remote& remote, s32 chan)
{
    Disconnect(remote);
    // A host controller is usually still plugged in at this point. Without the flag ApplyHostInput
    // would connect the remote again at the next retrace.
    remote.m_HostPoweredOff = remote.m_HostDriven;
    std::fprintf(stderr, "WPAD: the remote on channel %d was disconnected\n", chan);
}

void ApplyScript(Library& lib, u32 frame)
{
    // Stops at the first line still to come, so the lines must be in order of frame. At frame 5,
    // waiting lines for frames 3 and 5 both play and one for frame 6 stays.
    while (lib.m_ScriptNext < lib.m_Script.size() && lib.m_Script[lib.m_ScriptNext].m_Frame <= frame)
    {
        const WPADScriptLine& line = lib.m_Script[lib.m_ScriptNext++];
        Remote& remote = lib.m_Remotes[line.m_Channel];
        switch (line.m_Kind)
        {
        case WPADScriptKind_Sample:
            // Copied whole and kept until the next sample line for this channel, so a button stays
            // down over the retraces between. Of several sample lines due at once, the last one
            // holds.
            remote.m_Line = line;
            break;
        case WPADScriptKind_Connect:
            // A connect line for a remote already connected does nothing, so the game does not
            // hear of a connection twice.
            if (!remote.m_Connected)
            {
                Connect(lib, line.m_Channel, remote.m_DevType);
                Due(lib, Delivery::Kind_Connect, line.m_Channel, WPAD_ERR_NONE);
            }
            break;
        case WPADScriptKind_Disconnect:
            if (remote.m_Connected)
            {
                Disconnect(remote);
                Due(lib, Delivery::Kind_Connect, line.m_Channel, WPAD_ERR_NO_CONTROLLER);
            }
            break;
        case WPADScriptKind_Extension:
            // Remembered even while the remote is off: a later connect line brings it up with this
            // type, and only a connected remote makes the callback now.
            remote.m_DevType = line.m_DevType;
            if (remote.m_Connected)
                Due(lib, Delivery::Kind_Extension, line.m_Channel, static_cast<s32>(line.m_DevType));
            break;
        case WPADScriptKind_LowBattery:
            remote.m_LowBattery = true;
            break;
        }
    }
}

// The host's controls, as a script would play them: connections and extensions change with what
// is plugged in, and each connected remote holds the sample the controls give now.
void ApplyHostInput(Library& lib, WPADHostInput input)
{
    // Filled with s_Lock held. Every entry is read below, so the input function has to answer for
    // the unplugged channels as well.
    WPADHostRemote host[WPAD_MAX_CONTROLLERS];
    input(host);
    for (s32 chan = 0; chan < WPAD_MAX_CONTROLLERS; ++chan)
    {
        Remote& remote = lib.m_Remotes[chan];
        const WPADHostRemote& h = host[chan];
        // Unplugging the controller or pressing a button ends a power-off. The check comes first,
        // so a button press connects the remote again in this same pass.
        if (!h.m_Connected || h.m_Line.m_Hold != 0)
            remote.m_HostPoweredOff = false;
        if (h.m_Connected && !remote.m_Connected && !remote.m_HostPoweredOff)
        {
            // The device type arrives with the connection. As the cases exclude each other, a
            // remote plugged in together with an extension queues the connect callback alone.
            Connect(lib, chan, h.m_DevType);
            Due(lib, Delivery::Kind_Connect, chan, WPAD_ERR_NONE);
        }
        else if (!h.m_Connected && remote.m_Connected)
        {
            Disconnect(remote);
            Due(lib, Delivery::Kind_Connect, chan, WPAD_ERR_NO_CONTROLLER);
        }
        else if (remote.m_Connected && h.m_DevType != remote.m_DevType)
        {
            remote.m_DevType = h.m_DevType;
            Due(lib, Delivery::Kind_Extension, chan, static_cast<s32>(h.m_DevType));
        }
        remote.m_Line = h.m_Line;
        // From here on MakeSample measures presses against the last read. Removing the host's
        // input later does not clear this.
        remote.m_HostDriven = true;
    }
}

// Takes one batch at a time and makes its callbacks in the order they were queued, looking up the
// registered ones just before each call. It sleeps between batches and ends only through
// StopWorker.
void WorkerRun()
{
    for (;;)
    {
        std::vector<Delivery> batch;
        {
            std::unique_lock<std::mutex> guard(s_Worker.m_Lock);
            s_Worker.m_Wake.wait(guard, [] { return s_Worker.m_HasBatch || s_Worker.m_Stop; });
            // A batch handed over before the stop is still delivered, so a retrace waiting in
            // OnRetrace is let go.
            if (s_Worker.m_Stop && !s_Worker.m_HasBatch)
                return;
            // Moves the deliveries out so the lock can be released before the calls. m_HasBatch
            // stays true meanwhile.
            batch.swap(s_Worker.m_Batch);
        }
        for (const Delivery& d : batch)
        {
            KPADConnectCallback connect = nullptr;
            WPADExtensionCallback extension = nullptr;
            s32 result = d.m_Result;
            {
                std::lock_guard<std::mutex> guard(s_Lock);
                Library& lib = Locked();
                Remote& remote = lib.m_Remotes[d.m_Channel];
                connect = remote.m_pConnect;
                extension = remote.m_pExtension;
                if (d.m_Kind == Delivery::Kind_Info)
                {
                    // Decided now and not when the request was made: a remote that went off in
                    // between answers WPAD_ERR_NO_CONTROLLER, and the caller's structure is left
                    // untouched.
                    result = remote.m_Connected ? WPAD_ERR_NONE : WPAD_ERR_NO_CONTROLLER;
                    if (remote.m_Connected && d.m_pInfo)
                    {
                        WPADInfo info = {};
                        info.dpd = remote.m_Dpd ? TRUE : FALSE;
                        info.attach = remote.m_DevType != WPAD_DEV_CORE ? TRUE : FALSE;
                        info.lowBat = remote.m_LowBattery ? TRUE : FALSE;
                        info.battery = remote.m_LowBattery ? 1 : 4;
                        *d.m_pInfo = info;
                    }
                }
                // Counts the delivery even when no callback is registered for it.
                ++lib.m_Delivered;
            }
            // Called without the library's lock: callbacks call the library.
            switch (d.m_Kind)
            {
            case Delivery::Kind_Connect:
                if (connect)
                    connect(d.m_Channel, result);
                break;
            case Delivery::Kind_Extension:
                if (extension)
                    extension(d.m_Channel, result);
                break;
            case Delivery::Kind_Info:
            case Delivery::Kind_Control:
                if (d.m_pCallback)
                    d.m_pCallback(d.m_Channel, result);
                break;
            }
        }
        {
            // Cleared under the lock and only after the last call has returned, which is the
            // promise OnRetrace relies on.
            std::lock_guard<std::mutex> guard(s_Worker.m_Lock);
            s_Worker.m_HasBatch = false;
        }
        s_Worker.m_Done.notify_all();
    }
}

void StopWorker()
{
    {
        // Set under the lock, or the worker could test its condition, miss the wake and sleep on,
        // and the join below would not end.
        std::lock_guard<std::mutex> guard(s_Worker.m_Lock);
        s_Worker.m_Stop = true;
    }
    s_Worker.m_Wake.notify_all();
    if (s_Worker.m_pThread)
    {
        // The lock is already released here, because the worker needs it to see m_Stop and leave.
        s_Worker.m_pThread->join();
        delete s_Worker.m_pThread;
        s_Worker.m_pThread = nullptr;
    }
}

// Starts the thread on the first call; later ones, such as a start after WPADTestReset, find it
// running and return.
void StartWorker()
{
    std::lock_guard<std::mutex> guard(s_Worker.m_Lock);
    if (s_Worker.m_pThread)
        return;
    s_Worker.m_pThread = new std::thread(WorkerRun);
    // Joins the thread before s_Worker is destroyed at exit, since exit handlers run in reverse
    // order of registration.
    std::atexit(StopWorker);
}

// Runs on the thread that made the retrace, which waits here until every callback due is made.
void OnRetrace(u32 retraceCount)
{
    // Filled under s_Lock and handed over after it is released. The worker takes s_Lock for each
    // delivery, so waiting for it with the lock held would never end.
    std::vector<Delivery> due;
    {
        std::lock_guard<std::mutex> guard(s_Lock);
        Library& lib = Locked();
        if (!lib.m_Started)
            return;
        // Turns the running retrace count into a script frame: with a base of 100, retrace 105
        // plays the lines up to frame 5.
        ApplyScript(lib, retraceCount - lib.m_BaseRetrace);
        const WPADHostInput input = s_HostInput.load();
        if (input && !lib.m_Scripted)
            ApplyHostInput(lib, input);
        for (s32 chan = 0; chan < WPAD_MAX_CONTROLLERS; ++chan)
        {
            Remote& remote = lib.m_Remotes[chan];
            // Comes before the sample is made, so a remote powered off at this retrace gives no
            // further sample. A stuck one keeps its request pending and goes on sampling.
            if (remote.m_DisconnectPending && !remote.m_Stuck)
            {
                DisconnectAsked(remote, chan);
                Due(lib, Delivery::Kind_Connect, chan, WPAD_ERR_NO_CONTROLLER);
            }
            if (remote.m_Connected)
                MakeSample(remote);
        }
        // Leaves an empty list behind. Whatever a callback queues while it runs goes there and
        // waits for the next retrace.
        due.swap(lib.m_Due);
    }
    if (due.empty())
        return;
    std::unique_lock<std::mutex> guard(s_Worker.m_Lock);
    // With no worker there is nobody to clear m_HasBatch, and the wait below would not end; the
    // callbacks taken out above are dropped.
    if (!s_Worker.m_pThread)
        return;
    s_Worker.m_Batch = std::move(due);
    s_Worker.m_HasBatch = true;
    s_Worker.m_Wake.notify_all();
    // The wait releases the worker's lock while it sleeps, so the worker can take the batch. A
    // callback must not make a retrace itself: with more callbacks due, it would wait here for its
    // own return.
    s_Worker.m_Done.wait(guard, [] { return !s_Worker.m_HasBatch; });
}

bool LoadScriptText(Library& lib, const char* text, size_t length, const char* name, std::string* pError)
{
    // Parsed into a list of its own, so a bad script leaves the one in use and its position as
    // they were.
    std::vector<WPADScriptLine> lines;
    if (!WPADParseScript(text, length, name, &lines, pError))
        return false;
    lib.m_Script.swap(lines);
    // Frames still count from m_BaseRetrace. A script loaded at frame 50 plays its lines for
    // frames 0 to 50 together at the next retrace.
    lib.m_ScriptNext = 0;
    lib.m_Scripted = true;
    return true;
}
} // namespace

// Has to come before WPADInit or KPADInitEx, since InitLocked takes the work memory through alloc
// and cannot enable the library without it.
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
    InitLocked(Locked());
}

s32 WPADGetStatus()
{
    std::lock_guard<std::mutex> guard(s_Lock);
    Library& lib = Locked();
    // Asking for the status is what moves start-up along. With m_SetupPolls at 2, the first two
    // calls answer "enabling" and the third "set up". Until then WPADProbe finds no remote and
    // WPADDisconnect is ignored.
    if (lib.m_State == WPAD_STATE_ENABLING && ++lib.m_StatusPolls > lib.m_SetupPolls)
        lib.m_State = WPAD_STATE_SETUP;
    return lib.m_State;
}

void WPADDisconnect(s32 chan)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    Library& lib = Locked();
    // Recorded before the checks, so calls with a bad channel or made too early show in the list
    // as well.
    Record(lib, "WPADDisconnect %d", chan);
    if (!IsChannel(chan) || lib.m_State != WPAD_STATE_SETUP)
        return;
    Remote& remote = lib.m_Remotes[chan];
    // A repeated request leaves the probe count alone, so asking again in a loop does not put off
    // the power-off.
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
    // Probing completes a power-off too, so a loop that probes until the remote is gone ends
    // without a retrace. The probe that reaches the limit already reports no controller. The order
    // of the tests keeps a stuck remote's probes from being counted.
    if (remote.m_DisconnectPending && !remote.m_Stuck &&
        ++remote.m_ProbesSinceDisconnect >= WPAD_TEST_DISCONNECT_PROBES)
    {
        DisconnectAsked(remote, chan);
        // Before KPADInitEx nothing delivers callbacks, so none is queued.
        if (lib.m_Started)
            Due(lib, Delivery::Kind_Connect, chan, WPAD_ERR_NO_CONTROLLER);
    }
    // A connected remote stays hidden until the library is set up. The type pointer may be null.
    bool present = lib.m_State == WPAD_STATE_SETUP && remote.m_Connected;
    if (type)
        *type = present ? remote.m_DevType : static_cast<u32>(WPAD_DEV_NOT_FOUND);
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
    // Makes OnRetrace return early, so no samples or callbacks come until the next KPADInitEx. The
    // remotes and their registered callbacks stay, but callbacks still queued are dropped below.
    lib.m_Started = false;
    lib.m_Due.clear();
}

void WPADControlMotor(s32 chan, u32 command)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    Library& lib = Locked();
    Record(lib, "WPADControlMotor %d %u", chan, command);
    if (!IsChannel(chan))
        return;
    Remote& remote = lib.m_Remotes[chan];
    // Counted and stored whether or not the remote is connected; the tests read both back.
    ++remote.m_MotorCalls;
    remote.m_Motor = command;
}

BOOL WPADIsMotorEnabled()
{
    return TRUE;
}

void WPADResetAutoSleepTimeCount(s32 chan)
{
    // The stand-in's remotes never fall asleep: the call is only counted.
    std::lock_guard<std::mutex> guard(s_Lock);
    if (IsChannel(chan))
        ++Locked().m_Remotes[chan].m_AutoSleepResets;
}

// Returns the callback it replaces, or null for a bad channel. Unlike KPADSetConnectCallback, it
// queues nothing for what is already plugged in.
WPADExtensionCallback WPADSetExtensionCallback(s32 chan, WPADExtensionCallback callback)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    if (!IsChannel(chan))
        return nullptr;
    Remote& remote = Locked().m_Remotes[chan];
    WPADExtensionCallback old = remote.m_pExtension;
    remote.m_pExtension = callback;
    return old;
}

s32 WPADGetInfoAsync(s32 chan, WPADInfo* info, WPADCallback callback)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    Library& lib = Locked();
    Record(lib, "WPADGetInfoAsync %d", chan);
    if (!IsChannel(chan))
        return WPAD_ERR_INVALID;
    // A refusal comes back at once and no callback follows. Otherwise the answer is queued, and
    // info is written only when it is delivered.
    if (lib.m_RefusePolls || !lib.m_Started)
        return WPAD_ERR_BUSY;
    Due(lib, Delivery::Kind_Info, chan, WPAD_ERR_NONE, callback, info);
    return WPAD_ERR_NONE;
}

s32 WPADControlDpd(s32 chan, u32 mode, WPADCallback callback)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    Library& lib = Locked();
    Record(lib, "WPADControlDpd %d %u", chan, mode);
    if (!IsChannel(chan))
        return WPAD_ERR_INVALID;
    Remote& remote = lib.m_Remotes[chan];
    // Takes effect at once, even for a remote that is off. Only the callback waits for the
    // retrace, with the result settled here; a missing remote is reported there and not in the
    // return value.
    remote.m_Dpd = mode != 0;
    if (callback && lib.m_Started)
        Due(lib, Delivery::Kind_Control, chan,
            remote.m_Connected ? lib.m_ControlResult : static_cast<s32>(WPAD_ERR_NO_CONTROLLER), callback);
    return WPAD_ERR_NONE;
}

BOOL WPADIsDpdEnabled(s32 chan)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    return IsChannel(chan) && Locked().m_Remotes[chan].m_Dpd ? TRUE : FALSE;
}

s32 WPADSetDataFormat(s32 chan, u32 format)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    Library& lib = Locked();
    Record(lib, "WPADSetDataFormat %d %u", chan, format);
    if (!IsChannel(chan))
        return WPAD_ERR_INVALID;
    // Applies to samples made from now on; those already waiting keep the format they were made
    // with.
    lib.m_Remotes[chan].m_DataFormat = format;
    return WPAD_ERR_NONE;
}

u32 WPADGetDataFormat(s32 chan)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    return IsChannel(chan) ? Locked().m_Remotes[chan].m_DataFormat : 0;
}

// The mode goes into the record and nowhere else. Only the answer is simulated, as in
// WPADControlDpd.
void WPADControlMpls(s32 chan, u8 mode, WPADCallback callback)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    Library& lib = Locked();
    Record(lib, "WPADControlMpls %d %u", chan, static_cast<unsigned>(mode));
    if (!IsChannel(chan))
        return;
    if (callback && lib.m_Started)
        Due(lib, Delivery::Kind_Control, chan,
            lib.m_Remotes[chan].m_Connected ? lib.m_ControlResult : static_cast<s32>(WPAD_ERR_NO_CONTROLLER), callback);
}

void WPADRead(s32 chan, void* status)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    // Cleared before the checks, so a bad channel, a remote that is off or one without a sample
    // gives zeros. The buffer must hold WPAD_RAW_STATUS_BYTES.
    std::memset(status, 0, WPAD_RAW_STATUS_BYTES);
    if (!IsChannel(chan))
        return;
    const Remote& remote = Locked().m_Remotes[chan];
    if (remote.m_Connected && remote.m_HasNewest)
        std::memcpy(status, remote.m_Newest.u, WPAD_RAW_STATUS_BYTES);
}

void KPADInitEx(KPADUnifiedWpadStatus*, u32)
{
    {
        // A second start is ignored. The lock is let go again here because the settings, the file
        // and the retrace count are read without it.
        std::lock_guard<std::mutex> guard(s_Lock);
        if (Locked().m_Started)
            return;
    }
    // The script is read before anything starts: a bad one stops start-up.
    std::string text;
    const char* path = VQHostSetting("VQ_INPUT", "");
    if (path && *path)
    {
        // The game checks its settings before it starts; this catches other programs and a file
        // that changed since.
        std::string problem;
        if (!VQCheckHostSetting("VQ_INPUT", &problem))
            OSFatal(GXColor{255, 255, 255, 255}, GXColor{0, 0, 0, 255}, (problem + "\n").c_str());
        std::ifstream file(path, std::ios::binary);
        if (!file)
        {
            std::string message = std::string("VQ_INPUT: ") + path + ":0: cannot open the file\n";
            OSFatal(GXColor{255, 255, 255, 255}, GXColor{0, 0, 0, 255}, message.c_str());
        }
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // Read before the library's lock is taken: the video stand-in calls into the library with its own
    // lock held.
    u32 base = VIGetRetraceCount();
    {
        std::lock_guard<std::mutex> guard(s_Lock);
        Library& lib = Locked();
        if (path && *path)
        {
            std::string error;
            if (!LoadScriptText(lib, text.data(), text.size(), path, &error))
            {
                std::string message = "VQ_INPUT: " + error + "\n";
                OSFatal(GXColor{255, 255, 255, 255}, GXColor{0, 0, 0, 255}, message.c_str());
            }
        }
        InitLocked(lib);
        // Set even when InitLocked got no memory. Samples and callbacks then still come, but the
        // state stays disabled and WPADProbe finds no remote.
        lib.m_Started = true;
        lib.m_BaseRetrace = base;
    }
    // The worker must exist before retraces are observed, or OnRetrace would drop the first
    // callbacks.
    StartWorker();
    VIHostSetRetraceObserver(OnRetrace);
}

KPADConnectCallback KPADSetConnectCallback(s32 chan, KPADConnectCallback callback)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    if (!IsChannel(chan))
        return nullptr;
    Library& lib = Locked();
    Remote& remote = lib.m_Remotes[chan];
    KPADConnectCallback old = remote.m_pConnect;
    remote.m_pConnect = callback;
    // A callback set late still hears of a remote that is already there, at the next retrace.
    // Before start-up nothing is queued.
    if (callback && remote.m_Connected && lib.m_Started)
        Due(lib, Delivery::Kind_Connect, chan, WPAD_ERR_NONE);
    return old;
}

s32 KPADReadEx(s32 chan, KPADStatus* samples, u32 length, s32* result)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    if (!IsChannel(chan))
    {
        if (result)
            *result = WPAD_ERR_INVALID;
        return 0;
    }
    Remote& remote = Locked().m_Remotes[chan];
    if (result)
        *result = remote.m_Connected ? WPAD_ERR_NONE : WPAD_ERR_NO_CONTROLLER;
    if (!remote.m_Connected)
        return 0;
    u32 count = static_cast<u32>(remote.m_Waiting.size());
    if (count > length)
        count = length;
    remote.m_LastRead.clear();
    for (u32 i = 0; i < count; ++i)
    {
        // Newest first: with five waiting and a length of 2, samples[0] is entry 4 and samples[1]
        // entry 3. The other three are dropped by the clear below.
        const Sample& sample = remote.m_Waiting[remote.m_Waiting.size() - 1 - i];
        samples[i] = sample.m_Status;
        remote.m_LastRead.push_back(sample.m_Raw);
    }
    remote.m_Waiting.clear();
    // Presses count as seen only when a sample was handed out. A read with a length of 0 empties
    // the queue but keeps m_PressedSinceRead for the next sample.
    if (count > 0 && remote.m_HostDriven)
    {
        remote.m_ReadHold = samples[0].hold;
        remote.m_PressedSinceRead = 0;
    }
    return static_cast<s32>(count);
}

s32 KPADRead(s32 chan, KPADStatus* samples, u32 length)
{
    return KPADReadEx(chan, samples, length, nullptr);
}

void KPADGetUnifiedWpadStatus(s32 chan, KPADUnifiedWpadStatus* status, u32 count)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    if (!IsChannel(chan))
        return;
    const Remote& remote = Locked().m_Remotes[chan];
    for (u32 i = 0; i < count; ++i)
    {
        // Entry i is the raw form of samples[i] from the KPADReadEx before. Asking for four after
        // a read that gave two leaves the last two zeroed.
        if (i < remote.m_LastRead.size())
            status[i] = remote.m_LastRead[i];
        else
            std::memset(&status[i], 0, sizeof(status[i]));
    }
}

// Only recorded, as is KPADDisableDPD: what WPADIsDpdEnabled answers is changed through
// WPADControlDpd.
void KPADEnableDPD(s32 chan)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    Record(Locked(), "KPADEnableDPD %d", chan);
}

void KPADDisableDPD(s32 chan)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    Record(Locked(), "KPADDisableDPD %d", chan);
}

void KPADSetPosParam(s32 chan, f32 playRadius, f32 sensitivity)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    // Both values are recorded with two decimals, so 0.5 shows as 0.50.
    Record(Locked(), "KPADSetPosParam %d %.2f %.2f", chan, playRadius, sensitivity);
}

void KPADSetHoriParam(s32 chan, f32 playRadius, f32 sensitivity)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    Record(Locked(), "KPADSetHoriParam %d %.2f %.2f", chan, playRadius, sensitivity);
}

void KPADSetDistParam(s32 chan, f32 playRadius, f32 sensitivity)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    Record(Locked(), "KPADSetDistParam %d %.2f %.2f", chan, playRadius, sensitivity);
}

u32 KPADGetMplsWorkSize()
{
    return kMplsWorkBytes;
}

void KPADSetMplsWorkarea(void* work)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    // Only whether there is a pointer is recorded, since an address would differ from run to run.
    Record(Locked(), "KPADSetMplsWorkarea %s", work ? "set" : "null");
}

void KPADDisableMpls(s32 chan)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    Record(Locked(), "KPADDisableMpls %d", chan);
}

void KPADTestPushSample(s32 chan, const KPADStatus& sample, const KPADUnifiedWpadStatus* raw)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    if (!IsChannel(chan))
        return;
    Remote& remote = Locked().m_Remotes[chan];
    KPADUnifiedWpadStatus made;
    // Without raw bytes they are made from the sample, with the pen values of the remote's current
    // line. The sample is queued as given: trig and release are not worked out and the button
    // history is not changed.
    if (!raw)
    {
        MakeRaw(sample, remote.m_Line, remote.m_DataFormat, &made);
        raw = &made;
    }
    Push(remote, sample, *raw);
}

void WPADHostSetInput(WPADHostInput input)
{
    // Under the library's lock: once this returns, no retrace is still calling the old input.
    std::lock_guard<std::mutex> guard(s_Lock);
    // Null stops the host's controls, but the remotes keep the connections and lines they were
    // last given.
    s_HostInput.store(input);
}

void WPADTestReset()
{
    std::lock_guard<std::mutex> guard(s_Lock);
    // Also clears m_Started, so retraces do nothing until KPADInitEx is called again. The worker
    // thread and the retrace observer are not touched.
    s_Library = Library{};
    ReadRemotes();
}

void WPADTestSetConnected(s32 chan, BOOL connected)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    Library& lib = Locked();
    if (!IsChannel(chan))
        return;
    // Changes the state without a callback; WPADTestInjectConnect is the way to have one as well.
    if (connected)
        Connect(lib, chan, lib.m_Remotes[chan].m_DevType);
    else
        Disconnect(lib.m_Remotes[chan]);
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
    // Clearing it lets a power-off that was held up go through at the next retrace.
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

u32 WPADTestGetMotorCalls(s32 chan)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    return IsChannel(chan) ? Locked().m_Remotes[chan].m_MotorCalls : 0;
}

u32 WPADTestGetAutoSleepResets(s32 chan)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    return IsChannel(chan) ? Locked().m_Remotes[chan].m_AutoSleepResets : 0;
}

u32 WPADTestGetMotor(s32 chan)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    return IsChannel(chan) ? Locked().m_Remotes[chan].m_Motor : 0;
}

void WPADTestSetSetupPolls(u32 polls)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    // At 0 the next WPADGetStatus call already finishes a start-up that is under way.
    Locked().m_SetupPolls = polls;
}

void WPADTestSetRefusePolls(BOOL refuse)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    Locked().m_RefusePolls = refuse != FALSE;
}

u32 WPADTestGetCallCount()
{
    std::lock_guard<std::mutex> guard(s_Lock);
    return static_cast<u32>(Locked().m_Calls.size());
}

const char* WPADTestGetCall(u32 index)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    const Library& lib = Locked();
    // The text belongs to the list, so the pointer is good only until another call is recorded,
    // the list is cleared or the library is reset. An index past the end gives an empty string.
    return index < lib.m_Calls.size() ? lib.m_Calls[index].c_str() : "";
}

void WPADTestClearCalls()
{
    std::lock_guard<std::mutex> guard(s_Lock);
    Locked().m_Calls.clear();
}

void WPADTestInjectConnect(s32 chan, s32 result, u32 devType)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    Library& lib = Locked();
    if (!IsChannel(chan))
        return;
    // A result other than these two leaves the remote as it is and only reaches the callback,
    // which is queued even when nothing changed.
    if (result == WPAD_ERR_NONE)
        Connect(lib, chan, devType);
    else if (result == WPAD_ERR_NO_CONTROLLER)
        Disconnect(lib.m_Remotes[chan]);
    Due(lib, Delivery::Kind_Connect, chan, result);
}

void WPADTestInjectExtension(s32 chan, s32 devType)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    Library& lib = Locked();
    if (!IsChannel(chan))
        return;
    lib.m_Remotes[chan].m_DevType = static_cast<u32>(devType);
    // Queued even for a remote that is off or already has this type, unlike the script and the
    // host's controls.
    Due(lib, Delivery::Kind_Extension, chan, devType);
}

void WPADTestSetControlResult(s32 result)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    // Used for control calls made from now on; callbacks already queued keep the result they were
    // given.
    Locked().m_ControlResult = result;
}

void WPADTestSetLowBattery(s32 chan, BOOL low)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    if (IsChannel(chan))
        Locked().m_Remotes[chan].m_LowBattery = low != FALSE;
}

BOOL WPADTestLoadScript(const char* text, char* error, u32 errorSize)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    std::string message;
    // Errors name the script "test". The message is cut to fit errorSize, and a null error or a
    // size of 0 skips it.
    if (LoadScriptText(Locked(), text, std::strlen(text), "test", &message))
        return TRUE;
    if (error && errorSize)
        std::snprintf(error, errorSize, "%s", message.c_str());
    return FALSE;
}

u32 WPADTestGetDeliveredCallbacks()
{
    std::lock_guard<std::mutex> guard(s_Lock);
    // Settled once a retrace has returned, because OnRetrace waits for the worker to finish the
    // batch.
    return Locked().m_Delivered;
}
