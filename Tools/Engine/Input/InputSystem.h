#pragma once
// The engine's only owner of the remote libraries. It starts them, owns the one remote device
// (channel 0; a remote on another channel is disconnected at once), turns every library callback
// into work for the main thread through a ring, polls the remote's status every 10 seconds, ticks
// the device once a frame and answers the engine's input queries by device kind, index and input.
#include "Platform/Console/Types.h"
#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Input/VirtualInput.h"

#include <atomic>

class WiiJoystickInputDevice;
class VIKeyState;
class VIAnalogStickState;
class VIMotionSensorState;
class VIGyroState;
class VIPointerState;

class InputSystem : public SystemResource
{
    VQ_DECLARE_RESOURCE_TYPE()

public:
    enum WIM_CallBackType
    {
        WIM_None = 0,
        WIM_DeviceAttachedCallback = 1,
        WIM_ExtensionAttachedCallback = 2,
        WIM_GetInfoCallback = 3,
        WIM_ControlDPDCallback = 4,
        WIM_ControlMPlusCallback = 5,
    };

    /// One callback waiting for the main thread.
    struct WIM_CallbackInfo
    {
        WIM_CallBackType m_Type = WIM_None;
        long m_Channel = 0;
        long m_Result = 0;
    };

    enum
    {
        MAX_CALLBACKS = 32,
        NUM_DEVICES = 1,
    };

    /// Constructed on the first call; construction starts the remote libraries and blocks until
    /// they are set up.
    static InputSystem* Instance();
    /// The singleton once constructed, else null (never starts the libraries); any thread.
    static InputSystem* GetIfCreated();
    /// Deletes the singleton (out of the resource system first) so the next Instance() starts the
    /// remote libraries afresh; for a host that restarts the engine in one process. Main thread.
    static void DestroyInstance();

    /// Joins the resource system as "InputSystem"; the engine ticks it, the resource passes do not.
    void Init();
    void Uninit() override;
    ~InputSystem() override;
    /// Main thread, once a frame, not while the home-button menu is open.
    void Tick(float deltaSeconds) override;

    // Queries. A kind other than VIDevice_Joystick, an index other than 0 or a disconnected device
    // answers the default without touching the device. Modifiers are ignored.
    bool WasAnyKeyPressed();
    bool WasAnyKeyPressed(VIDevice device);
    bool WasAnyKeyPressed(VIDevice device, int index);
    bool WasKeyPressed(VIDevice device, int index, VIInput input, unsigned int modifiers = 0, unsigned int = 0);
    bool WasKeyReleased(VIDevice device, int index, VIInput input, unsigned int = 0);
    bool IsKeyDown(VIDevice device, int index, VIInput input, unsigned int = 0, unsigned int = 0);
    bool IsKeyUp(VIDevice device, int index, VIInput input, unsigned int = 0);
    bool IsKeyHeld(VIDevice device, int index, VIInput input, unsigned int = 0, unsigned int = 0);
    float GetKeyDownTime(VIDevice device, int index, VIInput input, unsigned int = 0, unsigned int = 0);
    float GetKeyUpTime(VIDevice device, int index, VIInput input, unsigned int = 0, unsigned int = 0);
    /// Live states of the device (or the shared error states): read them now, do not keep them.
    VIKeyState* GetKeyState(VIDevice device, int index, VIInput input);
    VIAnalogStickState* GetAnalogStickState(VIDevice device, int index, VIInput input);
    VIMotionSensorState* GetMotionSensorState(VIDevice device, int index, VIInput input);
    VIGyroState* GetGyroState(VIDevice device, int index, VIInput input);
    VIPointerState* GetPointerState(VIDevice device, int index, VIInput input);
    virtual bool SupportsForceEffects(VIDevice device, int index);

    /// Connected devices of a kind; VIDevice_Any or an unknown kind asserts and answers 0.
    int GetNumAttachedDevices(VIDevice device);
    /// The device of channel 0; null for every other channel.
    WiiJoystickInputDevice* GetJoystick(long channel);
    void Reset();
    void StopAllForceEffects();
    void SuspendAllPointerModes(int suspend);
    bool IsInputSuspended();
    /// While the tools link records input: 0 sends "input polled", 1 "input used".
    void InputProcessed(int what);
    /// MotionPlus control of channel 0; nothing while MotionPlus is not supported. 0xFF is mode 4.
    void EnableMPlus(long channel, unsigned char mode);
    void DisableMPlus(long channel);

    /// The remote library's allocator, on the heap "Controller".
    static void* Alloc(unsigned long size);
    static unsigned char Free(void* pBlock);

    // The libraries' callbacks, in their form: any thread; they only queue.
    static void DeviceAttachedCallback(s32 channel, s32 result);
    static void ExtensionAttachedCallback(s32 channel, s32 result);
    static void GetInfoCallback(s32 channel, s32 result);
    static void ControlDPDCallback(s32 channel, s32 result);
    static void ControlMPlusCallback(s32 channel, s32 result);
    /// The single producer side of the ring: drops the callback when 31 already wait.
    static void AddCallback(WIM_CallBackType type, long channel, long result);
    /// Main thread: handles the callbacks queued before the call, in order.
    void ProcessCallbacks();

    void DeviceAttachedCallbackHandler(long channel, long result);
    void ExtensionAttachedCallbackHandler(long channel, long result);
    void GetInfoCallbackHandler(long channel, long result);
    void ControlDPDCallbackHandler(long channel, long result);
    void ControlMPlusCallbackHandler(long channel, long result);

    bool IsMotionPlusSupported() const { return m_SupportMotionPlus != 0; }
    long GetMPlusCommand() const { return m_MPlusCommand[0]; }
    float GetInfoPollTimer() const { return m_InfoPollTimer; }
    bool IsRecordingModeOn() const { return m_RecordingModeOn != 0; }
    bool IsDiagnosticRecording() const { return m_DiagnosticIsRecording != 0; }
    /// Written by the device each tick.
    void SetDiagnosticRecording(bool recording) { m_DiagnosticIsRecording = recording; }

private:
    InputSystem();
    /// The device for a query, or null when the query must answer its default.
    WiiJoystickInputDevice* QueryDevice(VIDevice device, int index);

    float m_InfoPollTimer;
    long m_MPlusCommand[1];
    char* m_MPLSWorkArea;
    int m_SupportMotionPlus;
    int m_DiagnosticIsRecording;
    int m_RecordingModeOn;

    static WiiJoystickInputDevice* m_pJoystickInputDevice[NUM_DEVICES];
    static WIM_CallbackInfo m_CallbackData[MAX_CALLBACKS];
    // One producer (the library's callback thread) and one consumer (the main thread): the producer
    // fills an entry, then publishes the tail with release; the consumer acquires the tail, handles
    // the entries and publishes the head with release.
    static std::atomic<int> m_CallbackHead;
    static std::atomic<int> m_CallbackTail;
};
