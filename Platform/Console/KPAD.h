#pragma once
// Stand-in for the console's processed remote-sample library (KPAD), over the WPAD stand-in: the
// samples the simulated remotes made on the retrace clock, newest first, and the pointer and
// MotionPlus controls, which the stand-in only records (see WPAD.h, "Call recorder").
#include "Platform/Console/WPAD.h"

struct Vec2
{
    f32 x, y;
};

struct Vec
{
    f32 x, y, z;
};

/// The Nunchuk's part of a processed sample.
struct KPADFSStatus
{
    Vec2 stick;
    Vec acc;
    f32 acc_value;
    f32 acc_speed;
};

/// The Classic Controller's part of a processed sample: its own button words, sticks in -1..1 and
/// analog triggers in 0..1.
struct KPADCLStatus
{
    u32 hold;
    u32 trig;
    u32 release;
    Vec2 lstick;
    Vec2 rstick;
    f32 ltrigger;
    f32 rtrigger;
};

union KPADEXStatus
{
    KPADFSStatus fs;
    KPADCLStatus cl;
};

struct KPADMPDir
{
    Vec X, Y, Z;
};

/// MotionPlus: angular velocity, accumulated rotation and attitude.
struct KPADMPStatus
{
    Vec mpls;
    Vec angle;
    KPADMPDir dir;
};

/// One processed sample. `acc` is in g; `acc_value` its length and `acc_speed` the change of the
/// acceleration since the previous sample. `pos` is the pointer in -1..1, valid when
/// `dpd_valid_fg` is 1 or 2; `horizon` the remote's roll as a unit vector; `dist` the distance from
/// the sensor bar in metres. `wpad_err` is the sample's WPAD result (WPAD_ERR_NONE, _BUSY, ...).
struct KPADStatus
{
    u32 hold;
    u32 trig;
    u32 release;
    Vec acc;
    f32 acc_value;
    f32 acc_speed;
    Vec2 pos;
    Vec2 vec;
    f32 speed;
    Vec2 horizon;
    Vec2 hori_vec;
    f32 hori_speed;
    f32 dist;
    f32 dist_vec;
    f32 dist_speed;
    Vec2 acc_vertical;
    u8 dev_type;
    s8 wpad_err;
    s8 dpd_valid_fg;
    u8 data_format;
    KPADEXStatus ex_status;
    KPADMPStatus mpls;
    u8 reserved[48];
};

/// One raw sample as the remote sent it (big-endian fields at the WPAD_RAW_* offsets) with the data
/// format it was sent in.
struct KPADUnifiedWpadStatus
{
    u8 u[WPAD_RAW_STATUS_BYTES];
    u8 fmt;
    u8 padding;
};

/// The byte sizes callers allocate for 16 samples of each kind.
enum
{
    KPAD_STATUS_BYTES = 240,
    KPAD_UNIFIED_STATUS_BYTES = 66,
};
static_assert(sizeof(KPADStatus) == KPAD_STATUS_BYTES, "KPADStatus layout");
static_assert(sizeof(KPADUnifiedWpadStatus) == KPAD_UNIFIED_STATUS_BYTES, "KPADUnifiedWpadStatus layout");

/// Called with (channel, result): WPAD_ERR_NONE when a remote connected, WPAD_ERR_NO_CONTROLLER
/// when it went away.
typedef void (*KPADConnectCallback)(s32 chan, s32 result);

/// Starts the library (WPAD's set-up included; see WPADGetStatus) and the stand-in's callback
/// thread, and loads the VQ_INPUT script; a bad script ends the process with "VQ_INPUT: FILE:LINE:
/// ...". The unified-status buffer is not used. Ignored once started.
void KPADInitEx(KPADUnifiedWpadStatus* uniRing, u32 length);
/// Registers the connect callback of `chan`. A remote already connected there is announced with
/// WPAD_ERR_NONE at the next retrace. Returns the previous callback.
KPADConnectCallback KPADSetConnectCallback(s32 chan, KPADConnectCallback callback);
/// Takes the samples waiting on `chan` (at most 16 wait, one per retrace), newest first, up to
/// `length`; the others are dropped. `result` (may be null) receives WPAD_ERR_NONE, or
/// WPAD_ERR_NO_CONTROLLER when no remote is connected there (0 samples).
s32 KPADReadEx(s32 chan, KPADStatus* samples, u32 length, s32* result);
s32 KPADRead(s32 chan, KPADStatus* samples, u32 length);
/// The raw samples of the last read on `chan`, newest first, up to `count`.
void KPADGetUnifiedWpadStatus(s32 chan, KPADUnifiedWpadStatus* status, u32 count);
void KPADEnableDPD(s32 chan);
void KPADDisableDPD(s32 chan);
void KPADSetPosParam(s32 chan, f32 playRadius, f32 sensitivity);
void KPADSetHoriParam(s32 chan, f32 playRadius, f32 sensitivity);
void KPADSetDistParam(s32 chan, f32 playRadius, f32 sensitivity);
u32 KPADGetMplsWorkSize();
void KPADSetMplsWorkarea(void* work);
void KPADDisableMpls(s32 chan);

// Test control.
/// Puts one sample (and its raw form; null: a raw sample made from the processed one) at the
/// newest end of `chan`'s waiting samples, as if the remote had sent it now.
void KPADTestPushSample(s32 chan, const KPADStatus& sample, const KPADUnifiedWpadStatus* raw);
