#pragma once
// The one Wii remote, on channel 0, owned by the input system. Once a frame it reads up to 16
// samples from the controller library into its input states (remote, Nunchuk, Classic Controller,
// accelerometers, MotionPlus, pointer), keeps each button's time down and up, reads the drawing
// tablet from the raw samples, honours the tools link's tablet emulation and pointer override, picks
// the data format and camera mode for the extension, and reports connections, extensions and a low
// battery to the game as methods on the game system's channel. Main thread only.
#include "Platform/Console/WPAD.h"
#include "Tools/Engine/Input/InputHooks.h"
#include "Tools/Engine/Input/VIAnalogStickState.h"
#include "Tools/Engine/Input/VIGyroState.h"
#include "Tools/Engine/Input/VIKeyState.h"
#include "Tools/Engine/Input/VIMotionSensorState.h"
#include "Tools/Engine/Input/VIPointerState.h"

struct KPADStatus;
struct KPADMPStatus;
struct KPADUnifiedWpadStatus;

enum ExtensionType
{
    ExtensionType_Core = 0,
    ExtensionType_Nunchuk = 1,
    ExtensionType_Classic = 2,
    ExtensionType_MPlus = 3,
    ExtensionType_MPlusNunchuk = 4,
    ExtensionType_MPlusClassic = 5,
    ExtensionType_Drawpad = 6,
};

enum VIForceEffect
{
    VIForceEffect_SmallShaker = 0,
    VIForceEffect_BigShaker = 1,
    VIForceEffect_CoreStartID = 0,
    VIForceEffect_CoreEndID = 1,
    VIForceEffect_CoreTotal = 2,
};

struct VIForceEffectState
{
    float m_Duration = 0.0f;
    float m_Intensity = 0.0f;
};

class WiiJoystickInputDevice
{
public:
    struct SensitivitySettings
    {
        SensitivitySettings(float playRadius, float sensitivity) : m_PlayRadius(playRadius), m_Sensitivity(sensitivity)
        {
        }
        float m_PlayRadius;
        float m_Sensitivity;
    };

    /// The byte sizes of the shared sample buffers Initialize allocates.
    enum
    {
        KPAD_BUFFER_SAMPLES = 16,
        KPAD_BUFFER_BYTES = 3840,
        KPAD_UNIFIED_BUFFER_BYTES = 1056,
    };

    WiiJoystickInputDevice();
    ~WiiJoystickInputDevice();

    /// Makes the motion-sensor states and the sample buffers on the heap "Controller".
    void Initialize(int channel);
    /// Frees what Initialize made.
    void Uninitialize();
    /// One frame of sampling.
    void Tick(float deltaSeconds);

    // Connection events, from the input system's handlers.
    void ControllerConnected(int extensionType);
    void ControllerDisconnected();
    void ExtensionConnected(int extensionType);
    void ExtensionDisconnected();
    /// Reported once per connection.
    void BatteryLevelLow();
    bool IsConnected() const { return m_Connected != 0; }

    void SuspendPointerMode();
    void ResetPointerMode();
    bool IsSuspended() const { return m_Suspended != 0; }
    void SetPointerSensitivity(SensitivitySettings position, SensitivitySettings horizon, SensitivitySettings distance);
    /// The data format for the extension; sets the camera mode as a side effect.
    unsigned int BuildWPADDataFormat();

    // Queries: inputs 8 to 18 always answer, 19 and 20 with the Nunchuk, the tablet or tablet
    // emulation, 21 to 35 with the Classic Controller; the others get the default.
    bool WasAnyKeyPressed();
    bool WasKeyPressed(VIInput input, unsigned int modifiers = 0);
    bool WasKeyReleased(VIInput input);
    bool IsKeyDown(VIInput input, unsigned int modifiers = 0);
    bool IsKeyUp(VIInput input);
    bool IsKeyHeld(VIInput input, unsigned int modifiers = 0);
    float GetKeyDownTime(VIInput input, unsigned int modifiers = 0);
    float GetKeyUpTime(VIInput input, unsigned int modifiers = 0);
    VIKeyState* GetKeyState(VIInput input);
    VIAnalogStickState* GetAnalogStickState(VIInput input);
    VIMotionSensorState* GetMotionSensorState(VIInput input);
    VIGyroState* GetGyroState(VIInput input);
    VIPointerState* GetPointerState(VIInput input);

    bool SupportsForceEffects();
    bool IsForceEffectRunning(VIForceEffect effect);
    void StopForceEffect(VIForceEffect effect);
    void StopAllForceEffects();
    void UpdateVibration(float deltaSeconds);
    void Reset() {}

    ExtensionType GetExtension() const { return m_CurrentExtension; }
    long GetChannel() const { return m_Channel; }

    /// Filled by the status poll (any thread writes it before queuing the poll's callback).
    WPADInfo m_WPADInfo;
    /// A status poll is outstanding.
    int m_Polling;

    /// Test control: the shared count of consecutive unreadable samples.
    static int TestGetBadDataCount();
    /// The tablet pen's raw position to the screen's 0..1 (y flipped so up is 1), by the `Drawpad`
    /// calibration; the home-button menu maps the pen the same way.
    static void MapDrawpadPosition(int x, int y, float* pX, float* pY);
    /// The pen's pressure above the hover baseline, as 0..1 by the `Drawpad` calibration.
    static float MapDrawpadPressure(int pressure);

private:
    bool IsTabletEmulationOn() const;
    bool NunchukKeysAnswer() const;
    VIKeyState* FindKeyState(VIInput input);
    void ExecuteGameMethod(const char* pName);
    void PrepareVIStatesForTick();
    void CheckForCurrentlyPressedButtons(const KPADStatus& sample);
    void CheckForJustReleasedButtons(const KPADStatus& sample);
    void UpdateKeyUpDownTimes(float deltaSeconds);
    void CheckTriggers(const KPADStatus& sample);
    void CheckAnalogSticks(const KPADStatus& sample);
    void CheckMotionSensors(float deltaSeconds, const KPADStatus* pSamples, int last);
    void CheckGyros(float deltaSeconds, const KPADMPStatus& status, int index);
    void CheckPointer(const KPADStatus& sample);
    void ReadDrawpad(const KPADUnifiedWpadStatus& raw);
    void SendDiagnosticSample(const VIMotionSensorData& remote, const VIMotionSensorData* pNunchuk, float age);

    long m_Channel;
    int m_UseAcc;
    int m_UsePointer;
    int m_UseFullMode;
    int m_SupportMotionPlus;
    ExtensionType m_CurrentExtension;
    VIKeyState m_WMKeys[11];
    VIKeyState m_NKeys[2];
    VIKeyState m_CLKeys[15];
    VIAnalogStickState m_NStick[1];
    VIAnalogStickState m_CLStick[2];
    VIMotionSensorState* m_WMMotionSensor;
    VIMotionSensorState* m_NMotionSensor;
    VIGyroState m_MPGyro[1];
    VIPointerState m_WMPointer[1];
    int m_Connected;
    int m_DrawpadButtonStates;
    int m_BatteryLevelLow;
    int m_Initialized;
    int m_Suspended;
    VIForceEffectState m_VIForceEffectState[2];
    InputDataMessage m_DiagnosticMessage;
};
