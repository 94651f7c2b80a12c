/*
 * Turns the samples of one remote, and of whatever is plugged into it, into key, stick, motion,
 * gyro and pointer states that the query methods answer from. Initialize makes the sensors and the
 * buffers, and ControllerConnected sets the data format; until both have run, Tick reads nothing.
 * Tick then fetches the samples, newest first, and passes them through the Check methods, where
 * presses and releases are judged by the key times of earlier ticks. The buffers and the count of
 * unreadable samples are file-wide, not per device. The current extension decides which keys and
 * sensors answer.
 */
#include "Tools/Engine/Wii/WiiJoystickInputDevice.h"

#include "Platform/Console/KPAD.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Input/InputClock.h"
#include "Tools/Engine/Input/InputSystem.h"
#include "Tools/Engine/Input/VIErrorStates.h"

#include <cstring>

RegistryBool g_Input_SendInputStream("Input", "SendInputStream", false);
RegistryBool g_Input_SingleIRTracking("Input", "SingleIRTracking", false);
// Read while the pen is lifted; ReadDrawpad switches it off once the pen is back.
RegistryBool g_Input_OverridePointer("Input", "OverridePointer", false);
RegistryFloat g_Input_OverridePointerX("Input", "OverridePointerX", 0.5f);
RegistryFloat g_Input_OverridePointerY("Input", "OverridePointerY", 0.5f);
RegistryBool g_Input_SimulateLowBattery("Input", "SimulateLowBattery", false);
RegistryInt g_DrawpadMinX("Drawpad", "MinX", 100);
RegistryInt g_DrawpadMinY("Drawpad", "MinY", 100);
RegistryInt g_DrawpadMaxX("Drawpad", "MaxX", 1900);
RegistryInt g_DrawpadMaxY("Drawpad", "MaxY", 1400);
RegistryInt g_DrawpadMinPressureThreshold("Drawpad", "MinPressureThreshold", 0);
// A starting value: ReadDrawpad overwrites it with the pressure read while the pen is lifted.
RegistryInt g_DrawpadHoverPressure("Drawpad", "HoverPressure", 512);
RegistryInt g_DrawpadMaxPressure("Drawpad", "MaxPressure", 985);

// Tablet emulation, written by the tools link while the PC tool emulates a tablet.
RegistryBool g_Input_Tablet_Enabled("Input\\Tablet", "Enabled", false);
RegistryInt g_Input_Tablet_X("Input\\Tablet", "X", 0);
RegistryInt g_Input_Tablet_Y("Input\\Tablet", "Y", 0);
RegistryInt g_Input_Tablet_Z("Input\\Tablet", "Z", 0);
RegistryInt g_Input_Tablet_B1("Input\\Tablet", "B1", 0);
RegistryInt g_Input_Tablet_B2("Input\\Tablet", "B2", 0);
// Button values of the tick before, kept by CheckForJustReleasedButtons to notice a change from 1
// to 0.
RegistryInt g_Input_Tablet_B1_Last("Input\\Tablet", "B1_Last", 0);
RegistryInt g_Input_Tablet_B2_Last("Input\\Tablet", "B2_Last", 0);

extern RegistryBool g_SupportMotionPlus;

// The sample buffers shared by the device's ticks, made by Initialize.
KPADStatus* g_KPADBuffer = nullptr;
KPADUnifiedWpadStatus* g_KPADUnifiedBuffer = nullptr;
KPADMPStatus g_KMPLSStatus;

// Allocation and clearing use the byte sizes, while KPADReadEx is given a sample count, so the two
// must agree or a read could run past the block.
static_assert(WiiJoystickInputDevice::KPAD_BUFFER_BYTES ==
                  WiiJoystickInputDevice::KPAD_BUFFER_SAMPLES * KPAD_STATUS_BYTES,
              "sample buffer");
static_assert(WiiJoystickInputDevice::KPAD_UNIFIED_BUFFER_BYTES ==
                  WiiJoystickInputDevice::KPAD_BUFFER_SAMPLES * KPAD_UNIFIED_STATUS_BYTES,
              "raw sample buffer");

namespace
{
// Indexed by the key's offset from VIJoystick_ButtonStartID, so the order must follow the VIInput
// values.
const unsigned int kRemoteBits[11] = {0x0800, 0x0400, 0x0200, 0x0100, 0x0010, 0x1000,
                                      0x8000, 0x0008, 0x0004, 0x0001, 0x0002};
// These bits do not occur in kRemoteBits, so one word can carry the remote's and the Nunchuk's
// buttons together.
const unsigned int kNunchukBits[2] = {0x4000, 0x2000};
// Classic keys 6 and 7 are the analog triggers.
const unsigned int kClassicBits[15] = {0x0010, 0x0040, 0x0008, 0x0020, 0x0080, 0x0004, 0,     0,
                                       0x0400, 0x1000, 0x0800, 0x0001, 0x4000, 0x0002, 0x8000};
constexpr int kClassicLeftTrigger = 6;
constexpr int kClassicRightTrigger = 7;
constexpr unsigned int kTabletButtons = 0x4000 | 0x2000;
// Compared with a strict greater-than, so the 31st unreadable tick in a row is the first to be
// acted on.
constexpr int kMaxBadData = 30;
constexpr float kHeldSeconds = InputConstants::BUTTON_HELD_THRESHOLD;
constexpr float kKeyDown = InputConstants::KEYDOWN_THRESHOLD;

// Consecutive unreadable samples, shared by every tick.
int s_BadDataCount = 0;

// Sends Pressed on the change from up to down: m_TimeUp is above 0 if the key was up at its last
// time update. A key held on has m_TimeUp 0 and just gets its value of 1 again.
void Press(unsigned int word, VIKeyState& key, unsigned int bit)
{
    if (!(word & bit))
        return;
    if (key.m_TimeUp > 0.0f)
        key.SendKeyEvent(VIEventType_Pressed, 0.0f);
    key.SetAnalogValue(1.0f, 0.0f);
}

// The mirror of Press: Released goes out if m_TimeDown shows the key was down, while a stray
// release bit just writes 0.
void Release(unsigned int word, VIKeyState& key, unsigned int bit)
{
    if (!(word & bit))
        return;
    if (key.m_TimeDown > 0.0f)
        key.SendKeyEvent(VIEventType_Released, 0.0f);
    key.SetAnalogValue(0.0f, 0.0f);
}

float Clamp01(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

// An empty or reversed-to-nothing range maps to 0: the tools link can write equal limits.
float MapRange(float value, int minimum, int maximum)
{
    if (maximum == minimum)
        return 0.0f;
    // Not clamped here; the callers do that. With limits 100 and 1900, 550 gives 450 / 1800 =
    // 0.25.
    return (value - static_cast<float>(minimum)) / static_cast<float>(maximum - minimum);
}

// Splits a reading into a direction and its length, with z negated: acc (0, 0, 2) with value 2
// becomes direction (0, 0, -1) and magnitude 2.
VIMotionSensorData MakeMotionData(const Vec& acc, float value, float speed)
{
    VIMotionSensorData data;
    // A reading of length 0 has no direction: all 0 rather than a division by zero.
    if (value != 0.0f)
    {
        data.m_AccVectorX = acc.x / value;
        data.m_AccVectorY = acc.y / value;
        data.m_AccVectorZ = -acc.z / value;
    }
    data.m_Speed = speed;
    data.m_Magnitude = value;
    return data;
}

int DirectionSign(VIDirection direction, VIDirection positive, VIDirection negative)
{
    if (direction & positive)
        return 1;
    if (direction & negative)
        return -1;
    return 0;
}
} // namespace

WiiJoystickInputDevice::WiiJoystickInputDevice()
    : m_WPADInfo(), m_Polling(0), m_Channel(0), m_UseAcc(1), m_UsePointer(1), m_UseFullMode(0),
      m_SupportMotionPlus(g_SupportMotionPlus.GetValue()), m_CurrentExtension(ExtensionType_Core),
      m_WMMotionSensor(nullptr), m_NMotionSensor(nullptr), m_Connected(0), m_DrawpadButtonStates(0),
      m_BatteryLevelLow(0), m_Initialized(0), m_Suspended(0)
{
}

WiiJoystickInputDevice::~WiiJoystickInputDevice()
{
    Uninitialize();
}

int WiiJoystickInputDevice::TestGetBadDataCount()
{
    return s_BadDataCount;
}

void WiiJoystickInputDevice::Initialize(int channel)
{
    AllocationScope scope("Controller", "WiiJoystickInputDevice::Initialize");
    m_WMMotionSensor = new VIMotionSensorState(InputConstants::RING_BUFFER_SIZE_MOTION_SENSOR);
    m_WMMotionSensor->SetMaxResolution(3.4f);
    m_NMotionSensor = new VIMotionSensorState(InputConstants::RING_BUFFER_SIZE_MOTION_SENSOR);
    m_NMotionSensor->SetMaxResolution(2.1f);
    m_Channel = channel;
    m_Initialized = 1;
    // A device started afresh (an input system made again) has seen no unreadable samples yet.
    s_BadDataCount = 0;
    g_KPADBuffer = static_cast<KPADStatus*>(VQmalloc(KPAD_BUFFER_BYTES, __FILE__, __LINE__));
    g_KPADUnifiedBuffer = static_cast<KPADUnifiedWpadStatus*>(VQmalloc(KPAD_UNIFIED_BUFFER_BYTES, __FILE__, __LINE__));
    SetPointerSensitivity(SensitivitySettings(0.0f, 1.0f), SensitivitySettings(0.0f, 1.0f),
                          SensitivitySettings(0.0f, 1.0f));
}

// Pointers are nulled after freeing, so the destructor can run this again after an explicit call,
// and Tick returns early in between.
void WiiJoystickInputDevice::Uninitialize()
{
    if (g_KPADBuffer)
        VQfree(g_KPADBuffer);
    if (g_KPADUnifiedBuffer)
        VQfree(g_KPADUnifiedBuffer);
    g_KPADBuffer = nullptr;
    g_KPADUnifiedBuffer = nullptr;
    delete m_WMMotionSensor;
    delete m_NMotionSensor;
    m_WMMotionSensor = nullptr;
    m_NMotionSensor = nullptr;
    m_Initialized = 0;
}

bool WiiJoystickInputDevice::IsTabletEmulationOn() const
{
    return m_Channel == 0 && g_Input_Tablet_Enabled.GetValue();
}

// The two Nunchuk keys double as the tablet's buttons, real or emulated, so they answer in those
// cases too.
bool WiiJoystickInputDevice::NunchukKeysAnswer() const
{
    return m_CurrentExtension == ExtensionType_Nunchuk || m_CurrentExtension == ExtensionType_Drawpad ||
           IsTabletEmulationOn();
}

void WiiJoystickInputDevice::ExecuteGameMethod(const char* pName)
{
    if (g_InputHooks.m_pExecuteGameMethod)
        g_InputHooks.m_pExecuteGameMethod(pName);
}

void WiiJoystickInputDevice::Tick(float deltaSeconds)
{
    if (!m_Initialized)
        VQASSERT(FALSE, "Input Device not initialized");
    if (!m_Connected || !g_KPADBuffer || !g_KPADUnifiedBuffer)
        return;

    std::memset(g_KPADBuffer, 0, KPAD_BUFFER_BYTES);
    s32 result = WPAD_ERR_NONE;
    const int n = KPADReadEx(m_Channel, g_KPADBuffer, KPAD_BUFFER_SAMPLES, &result);
    bool readButtons = false;
    bool readMotion = false;
    bool isTablet = false;
    if (n > 0 && m_CurrentExtension == ExtensionType_Drawpad)
    {
        KPADGetUnifiedWpadStatus(m_Channel, g_KPADUnifiedBuffer, static_cast<u32>(n));
        const u8* raw = g_KPADUnifiedBuffer[0].u;
        // Raw data counts as the tablet's if it has no error, names the tablet as device and is in
        // format 20, the one BuildWPADDataFormat picks for it. Otherwise CheckPointer is used
        // further down.
        if (static_cast<s8>(raw[WPAD_RAW_ERR]) == WPAD_ERR_NONE && raw[WPAD_RAW_DEV] == WPAD_DEV_TABLET &&
            g_KPADUnifiedBuffer[0].fmt == 20)
            isTablet = readMotion = readButtons = true;
    }
    else if (n > 0 && m_SupportMotionPlus)
    {
        KPADGetUnifiedWpadStatus(m_Channel, g_KPADUnifiedBuffer, static_cast<u32>(n));
        g_KMPLSStatus = g_KPADBuffer[0].mpls;
    }
    // With no new sample the states stay as they are: key times and the vibration countdown stand
    // still too.
    if (n < 1)
        return;

    PrepareVIStatesForTick();
    const KPADStatus& newest = g_KPADBuffer[0];
    switch (newest.wpad_err)
    {
    case WPAD_ERR_NONE:
        readButtons = readMotion = true;
        s_BadDataCount = 0;
        break;
    case WPAD_ERR_BUSY:
        readButtons = true;
        readMotion = false;
        s_BadDataCount = 0;
        break;
    case WPAD_ERR_NO_CONTROLLER:
    case WPAD_ERR_TRANSFER:
    case WPAD_ERR_INVALID:
        ++s_BadDataCount;
        if (s_BadDataCount > kMaxBadData)
        {
            if (newest.wpad_err == WPAD_ERR_NO_CONTROLLER)
                StatusPrintf(SU_Engine, SI_Info,
                             "\nWiiJoystickInputDevice::Tick - WPAD_ERR_NO_CONTROLLER - badDataCount: %d\n",
                             s_BadDataCount);
            else if (newest.wpad_err == WPAD_ERR_TRANSFER)
                StatusPrintf(SU_Engine, SI_Info,
                             "\nWiiJoystickInputDevice::Tick - WPAD_ERR_TRANSFER - badDataCount: %d\n", s_BadDataCount);
            else
                StatusPrintf(SU_Engine, SI_Info,
                             "\nWiiJoystickInputDevice::Tick - WPAD_ERR_INVALID - badDataCount: %d\n", s_BadDataCount);
            // Thirty bad ticks in a row are ridden out; after that a missing controller or failed
            // transfer counts as a disconnect, while WPAD_ERR_INVALID is just logged.
            // ControllerDisconnected clears m_Connected, so Tick then returns at once until the
            // next connection.
            if (newest.wpad_err != WPAD_ERR_INVALID)
                ControllerDisconnected();
        }
        return;
    // Other errors end the run of bad samples and read nothing, yet key times and vibration still
    // advance.
    default:
        readButtons = readMotion = false;
        s_BadDataCount = 0;
        break;
    }

    if (readButtons)
    {
        CheckForCurrentlyPressedButtons(newest);
        CheckForJustReleasedButtons(newest);
    }
    // Runs once the new button values are in, so a key pressed this tick gets its m_TimeUp set to
    // 0 here and the next tick's Press sends no second event.
    UpdateKeyUpDownTimes(deltaSeconds);
    if (readMotion)
    {
        CheckMotionSensors(deltaSeconds, g_KPADBuffer, n - 1);
        if (m_SupportMotionPlus)
            CheckGyros(deltaSeconds, g_KMPLSStatus, 0);
        if (m_CurrentExtension == ExtensionType_Nunchuk || m_CurrentExtension == ExtensionType_Drawpad ||
            IsTabletEmulationOn())
            CheckAnalogSticks(newest);
        if (m_CurrentExtension == ExtensionType_Classic)
        {
            CheckAnalogSticks(newest);
            CheckTriggers(newest);
        }
        if (isTablet)
            ReadDrawpad(g_KPADUnifiedBuffer[0]);
        else
            CheckPointer(newest);
    }
    UpdateVibration(deltaSeconds);

    // Recording follows Button1. The flag is set after CheckMotionSensors has run, so samples flow
    // from the next tick, after the start hook has been called on the tick of the press.
    if (g_Input_SendInputStream.GetValue())
    {
        InputSystem* pInput = InputSystem::Instance();
        if (pInput->IsRecordingModeOn())
        {
            if (WasKeyPressed(VIJoystick_Button1) && g_InputHooks.m_pSendInputDataStart)
                g_InputHooks.m_pSendInputDataStart();
            pInput->SetDiagnosticRecording(IsKeyDown(VIJoystick_Button1));
        }
        else
            pInput->SetDiagnosticRecording(false);
    }
    if (g_Input_SimulateLowBattery.GetValue())
        BatteryLevelLow();
}

void WiiJoystickInputDevice::PrepareVIStatesForTick()
{
    for (VIKeyState& key : m_WMKeys)
        key.PrepareForTick();
    for (VIKeyState& key : m_NKeys)
        key.PrepareForTick();
    for (VIKeyState& key : m_CLKeys)
        key.PrepareForTick();
    m_NStick[0].PrepareForTick();
    m_CLStick[0].PrepareForTick();
    m_CLStick[1].PrepareForTick();
    if (m_WMMotionSensor)
        m_WMMotionSensor->PrepareForTick();
    if (m_NMotionSensor)
        m_NMotionSensor->PrepareForTick();
    m_MPGyro[0].PrepareForTick();
    m_WMPointer[0].PrepareForTick();
}

void WiiJoystickInputDevice::CheckForCurrentlyPressedButtons(const KPADStatus& sample)
{
    unsigned int word = sample.hold | sample.trig;
    const bool emulation = IsTabletEmulationOn();
    if (emulation)
    {
        // Emulation overrides both Nunchuk bits, whatever the hardware says. With B1 = 1 and B2 =
        // 0, word 0x2800 becomes 0x4800; the remote's own bit 0x0800 stays.
        word = g_Input_Tablet_B1.GetValue() == 1 ? word | 0x4000 : word & ~0x4000u;
        word = g_Input_Tablet_B2.GetValue() == 1 ? word | 0x2000 : word & ~0x2000u;
    }
    for (int i = 0; i < 11; ++i)
        Press(word, m_WMKeys[i], kRemoteBits[i]);
    if (m_CurrentExtension == ExtensionType_Nunchuk || m_CurrentExtension == ExtensionType_Drawpad || emulation)
    {
        for (int i = 0; i < 2; ++i)
            Press(word, m_NKeys[i], kNunchukBits[i]);
    }
    if (m_CurrentExtension == ExtensionType_Classic)
    {
        const unsigned int classic = sample.ex_status.cl.hold | sample.ex_status.cl.trig;
        for (int i = 0; i < 15; ++i)
        {
            // Keys 6 and 7 have no bit; CheckTriggers presses them from their analog values.
            if (kClassicBits[i])
                Press(classic, m_CLKeys[i], kClassicBits[i]);
        }
    }
}

void WiiJoystickInputDevice::CheckForJustReleasedButtons(const KPADStatus& sample)
{
    unsigned int word = sample.release;
    const bool emulation = IsTabletEmulationOn();
    if (emulation)
    {
        const int b1 = g_Input_Tablet_B1.GetValue();
        const int b2 = g_Input_Tablet_B2.GetValue();
        // A release is the step from 1 to 0. The last values are stored after the comparison, so
        // the bit is set for one tick and clear on the next.
        word = b1 == 0 && g_Input_Tablet_B1_Last.GetValue() == 1 ? word | 0x4000 : word & ~0x4000u;
        word = b2 == 0 && g_Input_Tablet_B2_Last.GetValue() == 1 ? word | 0x2000 : word & ~0x2000u;
        g_Input_Tablet_B1_Last = b1;
        g_Input_Tablet_B2_Last = b2;
    }
    for (int i = 0; i < 11; ++i)
        Release(word, m_WMKeys[i], kRemoteBits[i]);
    if (m_CurrentExtension == ExtensionType_Nunchuk || m_CurrentExtension == ExtensionType_Drawpad || emulation)
    {
        for (int i = 0; i < 2; ++i)
            Release(word, m_NKeys[i], kNunchukBits[i]);
    }
    if (m_CurrentExtension == ExtensionType_Classic)
    {
        const unsigned int classic = sample.ex_status.cl.release;
        for (int i = 0; i < 15; ++i)
        {
            if (kClassicBits[i])
                Release(classic, m_CLKeys[i], kClassicBits[i]);
        }
    }
}

// One of the two times grows while the other is 0. Press and Release rely on this to tell a change
// from a repeat, and IsKeyHeld and the time queries read the sums: three ticks of 0.016 s held
// give m_TimeDown 0.048.
void WiiJoystickInputDevice::UpdateKeyUpDownTimes(float deltaSeconds)
{
    auto update = [deltaSeconds](VIKeyState& key)
    {
        if (key.GetAnalogValue() >= kKeyDown)
        {
            key.m_TimeDown += deltaSeconds;
            key.m_TimeUp = 0.0f;
        }
        else
        {
            key.m_TimeUp += deltaSeconds;
            key.m_TimeDown = 0.0f;
        }
    };
    for (VIKeyState& key : m_WMKeys)
        update(key);
    for (VIKeyState& key : m_NKeys)
        update(key);
    for (VIKeyState& key : m_CLKeys)
        update(key);
}

void WiiJoystickInputDevice::CheckTriggers(const KPADStatus& sample)
{
    const float values[2] = {sample.ex_status.cl.ltrigger, sample.ex_status.cl.rtrigger};
    const int keys[2] = {kClassicLeftTrigger, kClassicRightTrigger};
    for (int i = 0; i < 2; ++i)
    {
        VIKeyState& key = m_CLKeys[keys[i]];
        FloatRingBufferItem previous;
        // Fetched before SetAnalogValue stores the new value, since the edge is found by comparing
        // the two. A value equal to the threshold counts as down, as in IsKeyDown.
        key.m_AnalogStateRingBuffer.Back(previous);
        key.SetAnalogValue(values[i], 0.0f);
        if (previous.m_Value < kKeyDown && values[i] >= kKeyDown)
            key.SendKeyEvent(VIEventType_Pressed, 0.0f);
        else if (previous.m_Value >= kKeyDown && values[i] < kKeyDown)
            key.SendKeyEvent(VIEventType_Released, 0.0f);
    }
}

// With a real tablet attached and emulation off nothing is read here; ReadDrawpad sets the stick
// from the pen pressure.
void WiiJoystickInputDevice::CheckAnalogSticks(const KPADStatus& sample)
{
    if (m_CurrentExtension == ExtensionType_Nunchuk)
        m_NStick[0].SetAnalogValue(sample.ex_status.fs.stick.x, sample.ex_status.fs.stick.y, 0.0f);
    else if (m_CurrentExtension == ExtensionType_Classic)
    {
        m_CLStick[0].SetAnalogValue(sample.ex_status.cl.lstick.x, sample.ex_status.cl.lstick.y, 0.0f);
        m_CLStick[1].SetAnalogValue(sample.ex_status.cl.rstick.x, sample.ex_status.cl.rstick.y, 0.0f);
    }
    // Set last so that it replaces a real Nunchuk's reading; a Z of 51 gives 51 / 255 = 0.2.
    if (IsTabletEmulationOn())
        m_NStick[0].SetAnalogValue(0.0f, static_cast<float>(g_Input_Tablet_Z.GetValue()) / 255.0f, 0.0f);
}

void WiiJoystickInputDevice::CheckMotionSensors(float deltaSeconds, const KPADStatus* pSamples, int last)
{
    // Spreads the samples evenly over the tick: 4 samples in 0.016 s get ages 0.012, 0.008, 0.004
    // and 0. The divisor is at least 1, because Tick has returned when nothing was read.
    const float step = deltaSeconds / static_cast<float>(last + 1);
    const bool nunchuk = m_CurrentExtension == ExtensionType_Nunchuk;
    // Oldest first, so that the newest sample is the last one stored.
    for (int k = last; k >= 0; --k)
    {
        const KPADStatus& sample = pSamples[k];
        const float age = static_cast<float>(k) * step;
        const VIMotionSensorData remote = MakeMotionData(sample.acc, sample.acc_value, sample.acc_speed);
        m_WMMotionSensor->SetMotionSensorData(remote, age);
        VIMotionSensorData extension;
        if (nunchuk)
        {
            const KPADFSStatus& fs = sample.ex_status.fs;
            extension = MakeMotionData(fs.acc, fs.acc_value, fs.acc_speed);
            m_NMotionSensor->SetMotionSensorData(extension, age);
        }
        // Sent right after storing, because SendDiagnosticSample reads the values back from the
        // sensor states.
        if (g_Input_SendInputStream.GetValue() && InputSystem::Instance()->IsDiagnosticRecording())
            SendDiagnosticSample(remote, nunchuk ? &extension : nullptr, age);
    }
}

// Builds one message per sample: eight values for the remote, eight for the Nunchuk if present,
// then a direction block for each in the same order. A block is 1 and three signs, or a single 0
// if there is no direction, so the length varies.
void WiiJoystickInputDevice::SendDiagnosticSample(const VIMotionSensorData&, const VIMotionSensorData* pNunchuk,
                                                  float age)
{
    InputDataMessage& message = m_DiagnosticMessage;
    message.Clear();
    VIMotionSensorState* states[2] = {m_WMMotionSensor, pNunchuk ? m_NMotionSensor : nullptr};
    for (VIMotionSensorState* pState : states)
    {
        if (!pState)
            continue;
        const VIMotionSensorData stored = pState->GetMotionSensorData();
        // Multiplying by the magnitude undoes the division in MakeMotionData, though z stays
        // negated: 0.6 at magnitude 2 gives 1.2.
        message.Add(stored.m_AccVectorX * stored.m_Magnitude);
        message.Add(stored.m_AccVectorY * stored.m_Magnitude);
        message.Add(stored.m_AccVectorZ * stored.m_Magnitude);
        message.Add(stored.m_Magnitude);
        message.Add(stored.m_Speed);
        float x = 0.0f, y = 0.0f, z = 0.0f;
        VIMotionSensorState::MapInputToBaseData(stored, x, y, z);
        message.Add(z);
        message.Add(y);
        message.Add(x);
    }
    for (VIMotionSensorState* pState : states)
    {
        if (!pState)
            continue;
        VIDirectionRingBufferItem item;
        if (pState->CreateDiagnosticDirItem(pState->GetMotionSensorData(), age, item))
        {
            message.Add(1);
            message.Add(DirectionSign(item.m_Value, VIDirection_Left, VIDirection_Right));
            message.Add(DirectionSign(item.m_Value, VIDirection_Up, VIDirection_Down));
            message.Add(DirectionSign(item.m_Value, VIDirection_In, VIDirection_Out));
        }
        else
            message.Add(0);
    }
    if (g_InputHooks.m_pSendInputData)
        g_InputHooks.m_pSendInputData(message);
}

void WiiJoystickInputDevice::CheckGyros(float, const KPADMPStatus& status, int)
{
    VIGyroData data;
    data.m_AngVelocityX = status.mpls.x;
    data.m_AngVelocityY = status.mpls.y;
    data.m_AngVelocityZ = status.mpls.z;
    data.m_AngRotationX = status.angle.x;
    data.m_AngRotationY = status.angle.y;
    data.m_AngRotationZ = status.angle.z;
    data.m_AttitudeRightX = status.dir.X.x;
    data.m_AttitudeRightY = status.dir.X.y;
    data.m_AttitudeRightZ = status.dir.X.z;
    data.m_AttitudeUpX = status.dir.Y.x;
    data.m_AttitudeUpY = status.dir.Y.y;
    data.m_AttitudeUpZ = status.dir.Y.z;
    data.m_AttitudeLookX = status.dir.Z.x;
    data.m_AttitudeLookY = status.dir.Z.y;
    data.m_AttitudeLookZ = status.dir.Z.z;
    m_MPGyro[0].SetGyroData(data, 0.0f);
}

// The pointer has three sources, tried in turn: tablet emulation, the single-point mode and KPAD's
// own tracking. The first that applies sets the state, and the others are not read.
void WiiJoystickInputDevice::CheckPointer(const KPADStatus& sample)
{
    VIPointerState& pointer = m_WMPointer[0];
    if (IsTabletEmulationOn())
    {
        // Tool coordinates run from 0 to 639 and 0 to 479, so X 639 gives 1 and Y 479 gives 1.
        const float pos[2] = {static_cast<float>(g_Input_Tablet_X.GetValue()) / 639.0f,
                              static_cast<float>(g_Input_Tablet_Y.GetValue()) / 479.0f};
        pointer.SetPointerScreenPos(pos, 0.0f);
        return;
    }
    if (g_Input_SingleIRTracking.GetValue())
    {
        u8 raw[WPAD_RAW_STATUS_BYTES];
        WPADRead(m_Channel, raw);
        // A nonzero size means a camera point is visible. The pointer then sits at 0, 0 and
        // otherwise at -0.5, -0.5, outside the 0 to 1 range of normal tracking.
        const bool seen = Endian::ReadBigU16(raw + WPAD_RAW_DPD + WPAD_RAW_DPD_SIZE) != 0;
        const float pos[2] = {seen ? 0.0f : -0.5f, seen ? 0.0f : -0.5f};
        const float horizon[2] = {-1.0f, 0.0f};
        pointer.SetPointerScreenPos(pos, 0.0f);
        pointer.SetPointerHorizon(horizon, 0.0f);
        pointer.SetPointerDistance(2.0f, 0.0f);
        return;
    }
    if (sample.dpd_valid_fg != 1 && sample.dpd_valid_fg != 2)
        return;
    auto screen = [](float p)
    {
        // Clamps to -1..1 and shifts to 0..1: 0.5 gives 0.75, and -1.3 gives 0.
        p = p < -1.0f ? -1.0f : (p > 1.0f ? 1.0f : p);
        return (1.0f + p) * 0.5f;
    };
    const float pos[2] = {screen(sample.pos.x), screen(sample.pos.y)};
    const float horizon[2] = {sample.horizon.y, sample.horizon.x};
    pointer.SetPointerScreenPos(pos, 0.0f);
    pointer.SetPointerHorizon(horizon, 0.0f);
    pointer.SetPointerDistance(sample.dist, 0.0f);
}

// Maps raw pen coordinates to 0..1 with y turned over. With the default limits, x 1000 gives 900 /
// 1800 = 0.5, and y 425 gives 325 / 1300 = 0.25 and so 0.75.
void WiiJoystickInputDevice::MapDrawpadPosition(int x, int y, float* pX, float* pY)
{
    *pX = Clamp01(MapRange(static_cast<float>(x), g_DrawpadMinX, g_DrawpadMaxX));
    *pY = 1.0f - Clamp01(MapRange(static_cast<float>(y), g_DrawpadMinY, g_DrawpadMaxY));
}

// Pressure counts from the hover baseline, and readings below it are treated as equal to it. With
// the default settings, 709 gives 709 - 512 = 197 and 197 / 985 = 0.2.
float WiiJoystickInputDevice::MapDrawpadPressure(int pressure)
{
    int p = pressure - g_DrawpadHoverPressure.GetValue();
    if (p < 0)
        p = 0;
    return Clamp01(MapRange(static_cast<float>(p), g_DrawpadMinPressureThreshold, g_DrawpadMaxPressure));
}

void WiiJoystickInputDevice::ReadDrawpad(const KPADUnifiedWpadStatus& raw)
{
    const unsigned int buttons = Endian::ReadBigU16(raw.u + WPAD_RAW_BUTTON);
    const int x = Endian::ReadBigU16(raw.u + WPAD_RAW_TABLET_X);
    const int y = Endian::ReadBigU16(raw.u + WPAD_RAW_TABLET_Y);
    const int pressure = Endian::ReadBigU16(raw.u + WPAD_RAW_TABLET_PRESSURE);
    if (x == WPAD_RAW_PEN_OUT || y == WPAD_RAW_PEN_OUT)
    {
        // Pen lifted: what it reads now is the baseline of the next stroke.
        g_DrawpadHoverPressure = pressure;
        if (g_Input_OverridePointer.GetValue())
        {
            const float pos[2] = {g_Input_OverridePointerX.GetValue(), g_Input_OverridePointerY.GetValue()};
            m_WMPointer[0].SetPointerScreenPos(pos, 0.0f);
        }
    }
    else
    {
        float pos[2];
        MapDrawpadPosition(x, y, &pos[0], &pos[1]);
        m_WMPointer[0].SetPointerScreenPos(pos, 0.0f);
        m_NStick[0].SetAnalogValue(0.0f, MapDrawpadPressure(pressure), 0.0f);
        // A returning pen ends the override, which stays off at the next lift unless it has been
        // set again.
        g_Input_OverridePointer = false;
    }
    for (int i = 0; i < 2; ++i)
        Press(buttons, m_NKeys[i], kNunchukBits[i]);
    // Releases are worked out from the previous word: 0x6000 before and 0x2000 now leaves 0x4000.
    // The new word must be stored after this, or no release would be found.
    const unsigned int released = static_cast<unsigned int>(m_DrawpadButtonStates) & ~buttons & kTabletButtons;
    m_DrawpadButtonStates = static_cast<int>(buttons);
    for (int i = 0; i < 2; ++i)
        Release(released, m_NKeys[i], kNunchukBits[i]);
}

// Picks the data format for the extension and, on the way, sets the camera mode;
// SuspendPointerMode and ResetPointerMode call it for that side effect alone. Suspending masks
// both the pointer and the full mode, leaving m_UsePointer and m_UseFullMode untouched for
// ResetPointerMode.
unsigned int WiiJoystickInputDevice::BuildWPADDataFormat()
{
    const bool pointer = m_UsePointer && !m_Suspended;
    const bool full = m_UseFullMode && !m_Suspended;
    int dpdMode = -1;
    unsigned int format = 0;
    switch (m_CurrentExtension)
    {
    case ExtensionType_Core:
        // With the pointer on and full mode off this gives mode 3 and format 2; suspended, mode 0
        // and format 1 or 0, depending on m_UseAcc.
        dpdMode = full ? 5 : (pointer ? 3 : 0);
        format = full ? 9 : (pointer ? 2 : (m_UseAcc ? 1 : 0));
        break;
    case ExtensionType_Nunchuk:
        dpdMode = pointer ? 1 : 0;
        format = pointer ? 5 : (m_UseAcc ? 4 : 3);
        break;
    case ExtensionType_Classic:
        dpdMode = pointer ? 1 : 0;
        format = pointer ? 8 : (m_UseAcc ? 7 : 6);
        break;
    case ExtensionType_MPlus:
        dpdMode = full ? 5 : (pointer ? 3 : 0);
        format = 16;
        break;
    case ExtensionType_Drawpad:
        // Without the pointer dpdMode stays -1 and the format 0, so WPADControlDpd is not called.
        if (pointer)
        {
            dpdMode = 0;
            // Forgets held pen buttons, so the first raw word read afterwards yields no releases.
            m_DrawpadButtonStates = 0;
            format = 20;
        }
        break;
    default:
        break;
    }
    if (dpdMode >= 0)
        WPADControlDpd(m_Channel, static_cast<u32>(dpdMode), &InputSystem::ControlDPDCallback);
    if (m_Suspended)
        KPADDisableDPD(m_Channel);
    return format;
}

void WiiJoystickInputDevice::ControllerConnected(int extensionType)
{
    if (m_Connected)
        return;
    ExecuteGameMethod("ControllerConnected");
    StatusPrintf(SU_Engine, SI_Info, "Controller Connected - Channel: %d\textensionType: %d\tMatches Channel\n",
                 static_cast<int>(m_Channel), extensionType);
    m_CurrentExtension = static_cast<ExtensionType>(extensionType);
    // Starts from the plain remote with its pointer, the same mode 3 and format 2 as in
    // BuildWPADDataFormat's core case, and then switches to what the extension needs.
    WPADControlDpd(m_Channel, 3, nullptr);
    WPADSetDataFormat(m_Channel, 2);
    WPADSetDataFormat(m_Channel, BuildWPADDataFormat());
    m_Connected = 1;
    ExtensionConnected(extensionType);
}

void WiiJoystickInputDevice::ExtensionConnected(int extensionType)
{
    VQASSERT(TRUE == m_Connected, "Controller must be connected prior to connecting extension.");
    m_CurrentExtension = static_cast<ExtensionType>(extensionType);
    StatusPrintf(SU_Engine, SI_Info, "Extension Connected - Channel: %d\textensionType: %d\n",
                 static_cast<int>(m_Channel), extensionType);
    if (m_CurrentExtension == ExtensionType_Nunchuk)
        ExecuteGameMethod("NunchuckConnected");
    else if (m_CurrentExtension == ExtensionType_Drawpad)
        ExecuteGameMethod("TabletConnected");
    WPADSetDataFormat(m_Channel, BuildWPADDataFormat());
}

void WiiJoystickInputDevice::ExtensionDisconnected()
{
    StatusPrintf(SU_Engine, SI_Info, "\t\tExtension Disconnected - Channel: %d\n", static_cast<int>(m_Channel));
    // The game is told while m_CurrentExtension still names what was removed.
    if (m_CurrentExtension == ExtensionType_Drawpad)
        ExecuteGameMethod("TabletDisconnected");
    else if (m_CurrentExtension == ExtensionType_Nunchuk)
        ExecuteGameMethod("NunchuckDisconnected");
    m_CurrentExtension = ExtensionType_Core;
    if (m_SupportMotionPlus)
        InputSystem::Instance()->EnableMPlus(m_Channel, 0xFF);
    WPADSetDataFormat(m_Channel, BuildWPADDataFormat());
}

void WiiJoystickInputDevice::ControllerDisconnected()
{
    if (!m_Connected)
        return;
    // Runs before m_Connected is cleared, so the game hears of the lost extension first; its
    // request to enable motion plus is followed by DisableMPlus at the end.
    ExtensionDisconnected();
    ExecuteGameMethod("ControllerDisconnected");
    StatusPrintf(SU_Engine, SI_Info, "Controller Disconnected - Channel: %d\n", static_cast<int>(m_Channel));
    m_Connected = 0;
    m_BatteryLevelLow = 0;
    if (m_SupportMotionPlus)
        InputSystem::Instance()->DisableMPlus(m_Channel);
}

void WiiJoystickInputDevice::BatteryLevelLow()
{
    if (m_BatteryLevelLow)
        return;
    StatusPrintf(SU_Engine, SI_Info,
                 "InputSystem::GetInfoCallbackHandler - Battery level is low for controller on channel %1d!!!\n",
                 static_cast<int>(m_Channel));
    ExecuteGameMethod("ControllerLowBattery");
    m_BatteryLevelLow = 1;
}

// The flag outlives a disconnect, so a remote that connects while it is set also starts without
// its pointer, through BuildWPADDataFormat.
void WiiJoystickInputDevice::SuspendPointerMode()
{
    m_Suspended = 1;
    BuildWPADDataFormat();
    if (m_Connected)
        KPADDisableDPD(m_Channel);
}

void WiiJoystickInputDevice::ResetPointerMode()
{
    // Cleared first, so that BuildWPADDataFormat chooses the pointer's mode again and does not
    // disable it.
    m_Suspended = 0;
    BuildWPADDataFormat();
    if (m_Connected)
        KPADEnableDPD(m_Channel);
}

void WiiJoystickInputDevice::SetPointerSensitivity(SensitivitySettings position, SensitivitySettings horizon,
                                                   SensitivitySettings distance)
{
    KPADSetPosParam(m_Channel, position.m_PlayRadius, position.m_Sensitivity);
    KPADSetHoriParam(m_Channel, horizon.m_PlayRadius, horizon.m_Sensitivity);
    KPADSetDistParam(m_Channel, distance.m_PlayRadius, distance.m_Sensitivity);
}

// Maps an input to its key, or to null if the extension it belongs to is not attached. The ids run
// in three adjoining ranges, remote, Nunchuk and Classic, and the offset in the range is the array
// index. The key queries below turn null into false or 0.
VIKeyState* WiiJoystickInputDevice::FindKeyState(VIInput input)
{
    if (input >= VIJoystick_ButtonStartID && input < VIJoystick_ButtonStartID_N)
        return &m_WMKeys[input - VIJoystick_ButtonStartID];
    if (input >= VIJoystick_ButtonStartID_N && input < VIJoystick_ButtonStartID_CL)
        return NunchukKeysAnswer() ? &m_NKeys[input - VIJoystick_ButtonStartID_N] : nullptr;
    if (input >= VIJoystick_ButtonStartID_CL && input <= VIJoystick_EndID)
        return m_CurrentExtension == ExtensionType_Classic ? &m_CLKeys[input - VIJoystick_ButtonStartID_CL] : nullptr;
    return nullptr;
}

bool WiiJoystickInputDevice::WasAnyKeyPressed()
{
    for (int input = VIJoystick_ButtonStartID; input <= VIJoystick_EndID; ++input)
    {
        // The remote's Home belongs to the home-button menu.
        if (input != VIJoystick_Button7 && WasKeyPressed(static_cast<VIInput>(input)))
            return true;
    }
    return false;
}

// Looks at the last event alone and wants the current input timestamp, so an old press is not
// reported, nor is one that a release followed under the same timestamp.
bool WiiJoystickInputDevice::WasKeyPressed(VIInput input, unsigned int)
{
    VIKeyState* pKey = FindKeyState(input);
    if (!pKey)
        return false;
    const VIEventTypeRingBufferItem last = pKey->GetLastKeyEvent();
    return last.m_Value == VIEventType_Pressed && last.m_Timestamp == GetInputTimestamp();
}

bool WiiJoystickInputDevice::WasKeyReleased(VIInput input)
{
    VIKeyState* pKey = FindKeyState(input);
    if (!pKey)
        return false;
    const VIEventTypeRingBufferItem last = pKey->GetLastKeyEvent();
    return last.m_Value == VIEventType_Released && last.m_Timestamp == GetInputTimestamp();
}

bool WiiJoystickInputDevice::IsKeyDown(VIInput input, unsigned int)
{
    VIKeyState* pKey = FindKeyState(input);
    return pKey && pKey->GetAnalogValue() >= kKeyDown;
}

// Not the opposite of IsKeyDown for a missing extension: both are false then.
bool WiiJoystickInputDevice::IsKeyUp(VIInput input)
{
    VIKeyState* pKey = FindKeyState(input);
    return pKey && pKey->GetAnalogValue() < kKeyDown;
}

bool WiiJoystickInputDevice::IsKeyHeld(VIInput input, unsigned int)
{
    VIKeyState* pKey = FindKeyState(input);
    return pKey && pKey->m_TimeDown > kHeldSeconds;
}

float WiiJoystickInputDevice::GetKeyDownTime(VIInput input, unsigned int)
{
    VIKeyState* pKey = FindKeyState(input);
    return pKey ? pKey->m_TimeDown : 0.0f;
}

float WiiJoystickInputDevice::GetKeyUpTime(VIInput input, unsigned int)
{
    VIKeyState* pKey = FindKeyState(input);
    return pKey ? pKey->m_TimeUp : 0.0f;
}

// Does not return null: a key that cannot answer gets the shared error state, which is not tied to
// a real key.
VIKeyState* WiiJoystickInputDevice::GetKeyState(VIInput input)
{
    VIKeyState* pKey = FindKeyState(input);
    return pKey ? pKey : &g_ErrorVIKeyState;
}

VIAnalogStickState* WiiJoystickInputDevice::GetAnalogStickState(VIInput input)
{
    if (input == VIJoystick_LeftStick_N && NunchukKeysAnswer())
        return &m_NStick[0];
    // Relies on the right stick's id following the left's, giving indexes 0 and 1.
    if ((input == VIJoystick_LeftStick_CL || input == VIJoystick_RightStick_CL) &&
        m_CurrentExtension == ExtensionType_Classic)
        return &m_CLStick[input - VIJoystick_LeftStick_CL];
    return &g_ErrorVIAnalogStickState;
}

VIMotionSensorState* WiiJoystickInputDevice::GetMotionSensorState(VIInput input)
{
    if (input == VIJoystick_MotionSensor && m_WMMotionSensor)
        return m_WMMotionSensor;
    // CheckMotionSensors fills this state for a Nunchuk alone, so a tablet gets the error state
    // here, unlike in the key and stick queries.
    if (input == VIJoystick_MotionSensor_N && m_CurrentExtension == ExtensionType_Nunchuk && m_NMotionSensor)
        return m_NMotionSensor;
    return &g_ErrorVIMotionSensorState;
}

VIGyroState* WiiJoystickInputDevice::GetGyroState(VIInput input)
{
    return input == VIJoystick_Gyro ? &m_MPGyro[0] : &g_ErrorVIGyroState;
}

VIPointerState* WiiJoystickInputDevice::GetPointerState(VIInput input)
{
    // The tablet moves the pointer with the camera in mode 0, so it is let through without the
    // camera test.
    if (input == VIJoystick_Pointer && (WPADIsDpdEnabled(m_Channel) || m_CurrentExtension == ExtensionType_Drawpad))
        return &m_WMPointer[0];
    return &g_ErrorVIPointerState;
}

bool WiiJoystickInputDevice::SupportsForceEffects()
{
    return WPADIsMotorEnabled() != FALSE;
}

bool WiiJoystickInputDevice::IsForceEffectRunning(VIForceEffect effect)
{
    if (effect < VIForceEffect_CoreStartID || effect > VIForceEffect_CoreEndID)
        return false;
    return m_VIForceEffectState[effect].m_Duration > 0.0f;
}

// The effects share one motor, so slot 0 is stopped whatever effect is passed.
void WiiJoystickInputDevice::StopForceEffect(VIForceEffect)
{
    m_VIForceEffectState[0].m_Duration = 0.0f;
    m_VIForceEffectState[0].m_Intensity = 0.0f;
    WPADControlMotor(m_Channel, WPAD_MOTOR_STOP);
}

void WiiJoystickInputDevice::StopAllForceEffects()
{
    StopForceEffect(VIForceEffect_SmallShaker);
}

// Counts the running effect down and stops the motor on the tick that reaches 0. With 0.05 s left
// and ticks of 0.016 s that is the fourth; later ticks return early, so the stop is sent once.
void WiiJoystickInputDevice::UpdateVibration(float deltaSeconds)
{
    VIForceEffectState& effect = m_VIForceEffectState[0];
    if (effect.m_Duration <= 0.0f)
        return;
    effect.m_Duration -= deltaSeconds;
    if (effect.m_Duration <= 0.0f)
        StopForceEffect(VIForceEffect_SmallShaker);
}
