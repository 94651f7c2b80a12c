#pragma once
// The scripted remote input that VQ_INPUT names: a host test aid, so runs press buttons
// deterministically. One line per change; blank lines are ignored and a word starting with '#' starts
// a comment to the end of the line:
//
//   FRAME CHANNEL BUTTONS [key=value ...]      a sample line
//   FRAME CHANNEL connect|disconnect|lowbattery
//   FRAME CHANNEL extension TYPE
//
// FRAME counts retraces from the library's start (lines of frames 0 and 1 hold from the first
// sample); CHANNEL is 0 to 3. BUTTONS lists the key-binding file's joystick button names joined by
// '+' ("a+b", "n_c", "cl_dp_up"), or '-' for none. The keys:
// ptr=X,Y (pointer in -1..1) or ptr=none, acc=X,Y,Z and nacc=X,Y,Z (remote and Nunchuk
// acceleration in g), stick=X,Y (Nunchuk), lstick=X,Y and rstick=X,Y (Classic, -1..1),
// trig=L,R (Classic triggers, 0..1), pen=X,Y,P (tablet raw position and pressure, 0..65535) and
// err=N (the sample's WPAD result, -4..0). A key a line leaves out has its idle value: no pointer,
// acceleration (0, -1, 0), sticks and triggers at rest, pen out of range.
//
// A channel's sample line holds from its frame until the channel's next one; the buttons pressed
// and released in a sample follow from the change in the buttons held. TYPE is none, nunchuk,
// classic, mplus, tablet or a device-type number 0 to 255.
#include "Platform/Console/Types.h"

#include <string>
#include <vector>

enum WPADScriptKind
{
    WPADScriptKind_Sample,
    WPADScriptKind_Connect,
    WPADScriptKind_Disconnect,
    WPADScriptKind_Extension,
    WPADScriptKind_LowBattery,
};

struct WPADScriptLine
{
    u32 m_Frame = 0;
    s32 m_Channel = 0;
    WPADScriptKind m_Kind = WPADScriptKind_Sample;
    /// Extension lines: the device type.
    u32 m_DevType = 0;
    /// Sample lines.
    u32 m_Hold = 0;
    u32 m_ClassicHold = 0;
    bool m_PointerValid = false;
    f32 m_Pointer[2] = {0.0f, 0.0f};
    f32 m_Acc[3] = {0.0f, -1.0f, 0.0f};
    f32 m_NunchukAcc[3] = {0.0f, -1.0f, 0.0f};
    f32 m_Stick[2] = {0.0f, 0.0f};
    f32 m_LeftStick[2] = {0.0f, 0.0f};
    f32 m_RightStick[2] = {0.0f, 0.0f};
    f32 m_Triggers[2] = {0.0f, 0.0f};
    u16 m_Pen[3] = {0xFFF, 0xFFF, 512};
    s8 m_Error = 0;
};

/// Parses a whole script. Lines come back sorted by frame, lines of one frame in file order. On a bad
/// line: false, and `error` reads "FILE:LINE: what is wrong".
bool WPADParseScript(const char* text, size_t length, const char* fileName, std::vector<WPADScriptLine>* pLines,
                     std::string* pError);
