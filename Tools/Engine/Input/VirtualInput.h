#pragma once
// The device-neutral vocabulary of input: device kinds, event and state kinds, stick axes,
// directions and the input codes of every device kind. The values are fixed: key bindings, the
// script binding and the tools link store them as numbers.

/// A bit set of device kinds.
enum VIDevice
{
    VIDevice_Joystick = 1,
    VIDevice_Keyboard = 2,
    VIDevice_Mouse = 4,
    VIDevice_Any = 7,
};

enum VIEventType
{
    VIEventType_None = 0,
    VIEventType_Released = 1,
    VIEventType_Pressed = 2,
};

/// The kind of a state object.
enum VIStateType
{
    VIStateType_Unknown = 0,
    VIStateType_Key = 1,
    VIStateType_AnalogStick = 2,
    VIStateType_MotionSensor = 3,
    VIStateType_Gyro = 4,
    VIStateType_Pointer = 5,
};

enum VIAxis
{
    VIAxis_X = 0,
    VIAxis_Y = 1,
};

/// A bit set of directions, with every named combination. A stick's positive y is Up; an
/// accelerometer's positive y is Down.
enum VIDirection
{
    VIDirection_Invalid = -1,
    VIDirection_Center = 0,
    VIDirection_Left = 0x1,
    VIDirection_Right = 0x2,
    VIDirection_Up = 0x4,
    VIDirection_Down = 0x8,
    VIDirection_In = 0x10,
    VIDirection_Out = 0x20,
    VIDirection_UpLeft = VIDirection_Up | VIDirection_Left,
    VIDirection_UpRight = VIDirection_Up | VIDirection_Right,
    VIDirection_DownLeft = VIDirection_Down | VIDirection_Left,
    VIDirection_DownRight = VIDirection_Down | VIDirection_Right,
    VIDirection_InUp = VIDirection_In | VIDirection_Up,
    VIDirection_InDown = VIDirection_In | VIDirection_Down,
    VIDirection_InLeft = VIDirection_In | VIDirection_Left,
    VIDirection_InRight = VIDirection_In | VIDirection_Right,
    VIDirection_OutUp = VIDirection_Out | VIDirection_Up,
    VIDirection_OutDown = VIDirection_Out | VIDirection_Down,
    VIDirection_OutLeft = VIDirection_Out | VIDirection_Left,
    VIDirection_OutRight = VIDirection_Out | VIDirection_Right,
    VIDirection_InUpLeft = VIDirection_In | VIDirection_UpLeft,
    VIDirection_InUpRight = VIDirection_In | VIDirection_UpRight,
    VIDirection_InDownLeft = VIDirection_In | VIDirection_DownLeft,
    VIDirection_InDownRight = VIDirection_In | VIDirection_DownRight,
    VIDirection_OutUpLeft = VIDirection_Out | VIDirection_UpLeft,
    VIDirection_OutUpRight = VIDirection_Out | VIDirection_UpRight,
    VIDirection_OutDownLeft = VIDirection_Out | VIDirection_DownLeft,
    VIDirection_OutDownRight = VIDirection_Out | VIDirection_DownRight,
};

/// Input codes: one number space for every device kind; 0 is no input.
enum VIInput
{
    VIInput_Unused = 0,

    // Joystick: a Wii remote with its extensions.
    VIJoystick_StartID = 1,
    VIJoystick_LeftStick_N = 1,
    VIJoystick_StickStartID_N = VIJoystick_LeftStick_N,
    VIJoystick_LeftStick_CL = 2,
    VIJoystick_StickStartID_CL = VIJoystick_LeftStick_CL,
    VIJoystick_RightStick_CL = 3,
    VIJoystick_MotionSensor = 4,
    VIJoystick_MotionSensorStartID = VIJoystick_MotionSensor,
    VIJoystick_MotionSensor_N = 5,
    VIJoystick_Gyro = 6,
    VIJoystick_Pointer = 7,
    VIJoystick_Button1 = 8,
    VIJoystick_ButtonStartID = VIJoystick_Button1,
    VIJoystick_Button2,
    VIJoystick_Button3,
    VIJoystick_Button4,
    VIJoystick_Button5,
    VIJoystick_Button6,
    VIJoystick_Button7,
    VIJoystick_Button8,
    VIJoystick_Button9,
    VIJoystick_Button10,
    VIJoystick_Button11,
    VIJoystick_Button12 = 19,
    VIJoystick_ButtonStartID_N = VIJoystick_Button12,
    VIJoystick_Button13,
    VIJoystick_Button14 = 21,
    VIJoystick_ButtonStartID_CL = VIJoystick_Button14,
    VIJoystick_Button15,
    VIJoystick_Button16,
    VIJoystick_Button17,
    VIJoystick_Button18,
    VIJoystick_Button19,
    VIJoystick_Button20,
    VIJoystick_Button21,
    VIJoystick_Button22,
    VIJoystick_Button23,
    VIJoystick_Button24,
    VIJoystick_Button25,
    VIJoystick_Button26,
    VIJoystick_Button27,
    VIJoystick_Button28 = 35,
    VIJoystick_EndID = 35,
    VIJoystick_Total = 35,
    VIJoystick_NumWMButtons = 11,
    VIJoystick_NumNButtons = 2,
    VIJoystick_NumCLButtons = 15,

    // Mouse.
    VIMouse_StartID = 36,
    VIMouse_XAxis = 36,
    VIMouse_YAxis,
    VIMouse_Button1,
    VIMouse_Button2,
    VIMouse_Button3,
    VIMouse_Button4,
    VIMouse_Button5,
    VIMouse_Button6 = 43,
    VIMouse_EndID = 43,
    VIMouse_Total = 8,

    // Keyboard.
    VIKeyboard_StartID = 44,
    VIKeyboard_A = 44,
    VIKeyboard_B,
    VIKeyboard_C,
    VIKeyboard_D,
    VIKeyboard_E,
    VIKeyboard_F,
    VIKeyboard_G,
    VIKeyboard_H,
    VIKeyboard_I,
    VIKeyboard_J,
    VIKeyboard_K,
    VIKeyboard_L,
    VIKeyboard_M,
    VIKeyboard_N,
    VIKeyboard_O,
    VIKeyboard_P,
    VIKeyboard_Q,
    VIKeyboard_R,
    VIKeyboard_S,
    VIKeyboard_T,
    VIKeyboard_U,
    VIKeyboard_V,
    VIKeyboard_W,
    VIKeyboard_X,
    VIKeyboard_Y,
    VIKeyboard_Z,
    VIKeyboard_0 = 70,
    VIKeyboard_1,
    VIKeyboard_2,
    VIKeyboard_3,
    VIKeyboard_4,
    VIKeyboard_5,
    VIKeyboard_6,
    VIKeyboard_7,
    VIKeyboard_8,
    VIKeyboard_9,
    VIKeyboard_BackQuote = 80,
    VIKeyboard_Minus,
    VIKeyboard_Equals,
    VIKeyboard_BracketLeft,
    VIKeyboard_BracketRight,
    VIKeyboard_BackSlash,
    VIKeyboard_Slash,
    VIKeyboard_SemiColon,
    VIKeyboard_Apostrophe,
    VIKeyboard_Comma,
    VIKeyboard_Period = 90,
    VIKeyboard_F1 = 91,
    VIKeyboard_F2,
    VIKeyboard_F3,
    VIKeyboard_F4,
    VIKeyboard_F5,
    VIKeyboard_F6,
    VIKeyboard_F7,
    VIKeyboard_F8,
    VIKeyboard_F9,
    VIKeyboard_F10,
    VIKeyboard_F11,
    VIKeyboard_F12 = 102,
    VIKeyboard_AltLeft = 103,
    VIKeyboard_AltRight,
    VIKeyboard_ControlLeft,
    VIKeyboard_ControlRight,
    VIKeyboard_ShiftLeft,
    VIKeyboard_ShiftRight = 108,
    VIKeyboard_BackSpace = 109,
    VIKeyboard_Space,
    VIKeyboard_Enter,
    VIKeyboard_Escape,
    VIKeyboard_Tab,
    VIKeyboard_CapsLock,
    VIKeyboard_PrintScreen,
    VIKeyboard_ScrollLock,
    VIKeyboard_Pause,
    VIKeyboard_Insert,
    VIKeyboard_Delete,
    VIKeyboard_Home,
    VIKeyboard_End,
    VIKeyboard_PageUp,
    VIKeyboard_PageDown,
    VIKeyboard_NumLock = 124,
    VIKeyboard_NumPad0 = 125,
    VIKeyboard_NumPad1,
    VIKeyboard_NumPad2,
    VIKeyboard_NumPad3,
    VIKeyboard_NumPad4,
    VIKeyboard_NumPad5,
    VIKeyboard_NumPad6,
    VIKeyboard_NumPad7,
    VIKeyboard_NumPad8,
    VIKeyboard_NumPad9 = 134,
    VIKeyboard_NumPadDivide = 135,
    VIKeyboard_NumPadMultiply,
    VIKeyboard_NumPadSubtract,
    VIKeyboard_NumPadAdd,
    VIKeyboard_NumPadDecimal,
    VIKeyboard_NumPadEnter = 140,
    VIKeyboard_Up = 141,
    VIKeyboard_Down,
    VIKeyboard_Left,
    VIKeyboard_Right = 144,
    VIKeyboard_EndID = 144,
    VIKeyboard_Total = 101,
};

// The counts must agree with the ranges they describe.
static_assert(VIJoystick_ButtonStartID + VIJoystick_NumWMButtons == VIJoystick_ButtonStartID_N, "remote buttons");
static_assert(VIJoystick_ButtonStartID_N + VIJoystick_NumNButtons == VIJoystick_ButtonStartID_CL, "Nunchuk buttons");
static_assert(VIJoystick_ButtonStartID_CL + VIJoystick_NumCLButtons - 1 == VIJoystick_EndID, "Classic buttons");
static_assert(VIMouse_EndID - VIMouse_StartID + 1 == VIMouse_Total, "mouse codes");
static_assert(VIKeyboard_EndID - VIKeyboard_StartID + 1 == VIKeyboard_Total, "keyboard codes");

/// The tuning constants of the virtual input layer.
struct InputConstants
{
    /// Capacity of every history of continuous values.
    static constexpr int RING_BUFFER_SIZE_CONTINUOUS = 128;
    /// Capacity of the key-event and stick-direction histories.
    static constexpr int RING_BUFFER_SIZE_EVENT_BASED = 16;
    /// Capacity of the remote device's motion histories.
    static constexpr int RING_BUFFER_SIZE_MOTION_SENSOR = 2048;
    /// Stick deflection at which a stick axis counts as a direction.
    static constexpr float INPUT_MIN = 0.2f;
    static constexpr float CONTROL_STICK_DEAD_ZONE = 0.15f;
    static constexpr float ANALOG_RANGE = 1.0f - CONTROL_STICK_DEAD_ZONE;
    /// Used by VIState::RemoveDeadZone whatever dead zone it is given.
    static constexpr float DEAD_ZONE_REMOVAL_REMAPPING_FACTOR = 1.0f / ANALOG_RANGE;
    /// Seconds a key must have been down to count as held.
    static constexpr float BUTTON_HELD_THRESHOLD = 0.15f;
    /// Analog value at or above which a key or trigger counts as down.
    static constexpr float KEYDOWN_THRESHOLD = 30.0f / 255.0f;
};
