/*
 * Owns the remote's input device and stands between the controller library and the code that asks
 * for input. Library callbacks only put an entry in a ring buffer; Tick empties it, runs the
 * matching handlers, polls controller information and then ticks the device. Queries reach the
 * device through QueryDevice, which turns a missing or disconnected remote into a neutral answer.
 * The device table and the ring are static, so callbacks need no instance and can arrive while the
 * constructor is still running.
 */
#include "Tools/Engine/Input/InputSystem.h"

#include "Platform/Console/KPAD.h"
#include "Platform/Console/WPAD.h"
#include "Platform/FMOD/FMODWiiController.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Input/InputHooks.h"
#include "Tools/Engine/Input/VIErrorStates.h"
#include "Tools/Engine/Wii/WiiDVDReader.h"
#include "Tools/Engine/Wii/WiiJoystickInputDevice.h"

#include <mutex>

RegistryBool g_DebugShowInput("Input\\Debug", "ShowInput", false);
RegistryBool g_SupportMotionPlus("Input", "SupportMotionPlus", false);

VQ_DEFINE_RESOURCE_TYPE(InputSystem, "InputSystem", "SystemResource", nullptr)

WiiJoystickInputDevice* InputSystem::m_pJoystickInputDevice[InputSystem::NUM_DEVICES] = {};
InputSystem::WIM_CallbackInfo InputSystem::m_CallbackData[InputSystem::MAX_CALLBACKS];
// The consumer advances the head and the producer the tail; equal values mean the ring is empty.
std::atomic<int> InputSystem::m_CallbackHead{0};
std::atomic<int> InputSystem::m_CallbackTail{0};

namespace
{
std::atomic<InputSystem*> s_pCreated{nullptr};
// Serialises creation and destruction. It is not recursive, so neither the constructor nor the
// destructor may reach Instance(), which would lock it again on the same thread.
std::mutex s_CreateLock;
constexpr float kInfoPollSeconds = 10.0f;
// MotionPlus on its own: what the default mode 0xFF stands for.
constexpr unsigned char kMPlusDefaultMode = 4;

bool IsHBMActive()
{
    return g_InputHooks.m_pIsHBMActive && g_InputHooks.m_pIsHBMActive();
}

void DeviceAttached(s32 channel, s32 result)
{
    InputSystem::DeviceAttachedCallback(channel, result);
}

// The library's allocator form takes its own size type.
void* LibraryAlloc(u32 size)
{
    return InputSystem::Alloc(size);
}
} // namespace

// The first load avoids the lock once the instance exists. The second, under the lock, catches an
// instance another thread created in the meantime.
InputSystem* InputSystem::Instance()
{
    InputSystem* pInstance = s_pCreated.load();
    if (pInstance)
        return pInstance;
    std::lock_guard<std::mutex> guard(s_CreateLock);
    pInstance = s_pCreated.load();
    if (!pInstance)
    {
        pInstance = new InputSystem;
        // Published only after construction, so GetIfCreated returns null rather than a half-built
        // object.
        s_pCreated.store(pInstance);
    }
    return pInstance;
}

void InputSystem::DestroyInstance()
{
    std::lock_guard<std::mutex> guard(s_CreateLock);
    // The pointer is cleared before the destructor runs, so GetIfCreated already returns null
    // during teardown.
    delete s_pCreated.exchange(nullptr);
    // Callbacks queued for the old devices mean nothing to the next one.
    m_CallbackHead.store(0);
    m_CallbackTail.store(0);
}

InputSystem* InputSystem::GetIfCreated()
{
    return s_pCreated.load();
}

// The order matters: the device exists before a callback can concern it, the allocator is
// registered before the library starts and may need memory, and the connect callbacks wait until
// the library reports that it is set up.
InputSystem::InputSystem()
    : m_InfoPollTimer(kInfoPollSeconds), m_MPlusCommand{-1}, m_MPLSWorkArea(nullptr), m_SupportMotionPlus(0),
      m_DiagnosticIsRecording(0), m_RecordingModeOn(0)
{
    m_pJoystickInputDevice[0] = new WiiJoystickInputDevice;
    WPADRegisterAllocator(&LibraryAlloc, &InputSystem::Free);
    KPADInitEx(nullptr, 0);
    // Read once per instance. The destructor and the MotionPlus methods rely on this copy, so a
    // later change of the setting cannot unbalance the work area's allocation and release.
    m_SupportMotionPlus = g_SupportMotionPlus.GetValue();
    if (m_SupportMotionPlus)
    {
        AllocationScope scope("Controller", "InputSystem::InputSystem");
        // The library works inside this block, so it stays allocated until the destructor.
        m_MPLSWorkArea = static_cast<char*>(VQmalloc(KPADGetMplsWorkSize(), __FILE__, __LINE__));
        KPADSetMplsWorkarea(m_MPLSWorkArea);
    }
    // No sleep and no time limit: start-up waits for the library.
    while (WPADGetStatus() != WPAD_STATE_SETUP)
    {
    }
    // All four channels are watched although only channel 0 has a device: that is how remotes on
    // the others are noticed and disconnected.
    for (s32 channel = WPAD_CHAN0; channel <= WPAD_CHAN3; ++channel)
        KPADSetConnectCallback(channel, &DeviceAttached);
    m_pJoystickInputDevice[0]->Initialize(0);
    m_InfoPollTimer = kInfoPollSeconds;
    m_DiagnosticIsRecording = 0;
    m_RecordingModeOn = 0;
    WiiDVDReader::SetWPADIsReady(true);
}

InputSystem::~InputSystem()
{
    // Iterates by reference so that the null is written into the static table; otherwise it would
    // keep pointers to deleted devices.
    for (WiiJoystickInputDevice*& pDevice : m_pJoystickInputDevice)
    {
        if (pDevice)
            pDevice->Uninitialize();
        delete pDevice;
        pDevice = nullptr;
    }
    if (m_SupportMotionPlus)
        VQfree(m_MPLSWorkArea);
}

void InputSystem::Init()
{
    // No state bits: the resource passes never tick it; the engine does.
    Resource::Init("InputSystem", false);
    ResourceSystem::Instance()->AddResource(this);
}

void InputSystem::Uninit()
{
    ResourceSystem::Instance()->RemoveResource(this);
    Resource::Uninit();
}

void* InputSystem::Alloc(unsigned long size)
{
    // Books the library's memory under the "Controller" scope, whatever scope the caller has
    // active.
    AllocationScope scope("Controller", "InputSystem::Alloc");
    return VQmalloc(size, __FILE__, __LINE__);
}

unsigned char InputSystem::Free(void* pBlock)
{
    VQfree(pBlock);
    // Reports success in every case, a null block included.
    return 1;
}

void InputSystem::DeviceAttachedCallback(s32 channel, s32 result)
{
    // The extension callback is registered here at once, not in the queued handler, so that an
    // extension change before the next Tick is not missed.
    if (result == WPAD_ERR_NONE)
        WPADSetExtensionCallback(channel, &InputSystem::ExtensionAttachedCallback);
    AddCallback(WIM_DeviceAttachedCallback, channel, result);
}

void InputSystem::ExtensionAttachedCallback(s32 channel, s32 result)
{
    AddCallback(WIM_ExtensionAttachedCallback, channel, result);
}

void InputSystem::GetInfoCallback(s32 channel, s32 result)
{
    AddCallback(WIM_GetInfoCallback, channel, result);
}

void InputSystem::ControlDPDCallback(s32 channel, s32 result)
{
    AddCallback(WIM_ControlDPDCallback, channel, result);
}

void InputSystem::ControlMPlusCallback(s32 channel, s32 result)
{
    AddCallback(WIM_ControlMPlusCallback, channel, result);
}

// Adds an event without a lock, which works for one producer at a time: two threads adding
// together could pick the same slot. When the ring is full the new event is dropped and the older
// ones stay.
void InputSystem::AddCallback(WIM_CallBackType type, long channel, long result)
{
    const int tail = m_CallbackTail.load(std::memory_order_relaxed);
    const int next = (tail + 1) % MAX_CALLBACKS;
    // One slot stays empty to tell a full ring from an empty one. With 8 slots, head 0 and tail 7,
    // next is 0 and equals the head, so 7 entries are the limit. The acquire pairs with the
    // consumer's release, so a slot is reused only after it was handled.
    if (next == m_CallbackHead.load(std::memory_order_acquire))
    {
        StatusPrintf(SU_Engine, SI_Error, "\n\n\n\nInputSystem::AddCallback - Max Callbacks Exceeded!!!\n\n\n\n\n");
        if (!IsHBMActive())
            VQASSERT(FALSE, "InputSystem::AddCallback - Callback count exceeds max allowed callbacks");
        return;
    }
    WIM_CallbackInfo& entry = m_CallbackData[tail];
    entry.m_Type = type;
    entry.m_Channel = channel;
    entry.m_Result = result;
    // The entry is complete before the consumer can see it.
    m_CallbackTail.store(next, std::memory_order_release);
}

void InputSystem::ProcessCallbacks()
{
    // The tail is read once, so events queued while the handlers run wait for the next call and
    // the loop is bounded. With 8 slots, head 6 and tail 1, it handles slots 6, 7 and 0.
    const int tail = m_CallbackTail.load(std::memory_order_acquire);
    int head = m_CallbackHead.load(std::memory_order_relaxed);
    while (head != tail)
    {
        const WIM_CallbackInfo entry = m_CallbackData[head];
        switch (entry.m_Type)
        {
        case WIM_DeviceAttachedCallback:
            DeviceAttachedCallbackHandler(entry.m_Channel, entry.m_Result);
            break;
        case WIM_ExtensionAttachedCallback:
            ExtensionAttachedCallbackHandler(entry.m_Channel, entry.m_Result);
            break;
        case WIM_GetInfoCallback:
            GetInfoCallbackHandler(entry.m_Channel, entry.m_Result);
            break;
        case WIM_ControlDPDCallback:
            ControlDPDCallbackHandler(entry.m_Channel, entry.m_Result);
            break;
        case WIM_ControlMPlusCallback:
            ControlMPlusCallbackHandler(entry.m_Channel, entry.m_Result);
            break;
        default:
            break;
        }
        head = (head + 1) % MAX_CALLBACKS;
    }
    // The entries are free for the producer only once handled.
    m_CallbackHead.store(tail, std::memory_order_release);
}

// Brings the device in line with a connect or disconnect notice. Errors other than
// WPAD_ERR_NO_CONTROLLER leave its state alone.
void InputSystem::DeviceAttachedCallbackHandler(long channel, long result)
{
    WiiJoystickInputDevice* pDevice = GetJoystick(channel);
    if (!pDevice)
    {
        // Channels 1 to 3 have no device, so a remote that turns up there is sent away.
        WPADDisconnect(static_cast<s32>(channel));
        return;
    }
    if (result == WPAD_ERR_NONE)
    {
        if (channel != 0)
        {
            WPADDisconnect(static_cast<s32>(channel));
            return;
        }
        // MotionPlus is off during the probe and requested again after it. The switch below has no
        // MotionPlus case, so such a type would be logged as unknown and the extension behind it
        // lost.
        if (m_SupportMotionPlus)
            KPADDisableMpls(static_cast<s32>(channel));
        // The probe's return value is not checked: if it writes no type, this start value reaches
        // the default case, and the remote is logged and connected as Core.
        u32 devType = WPAD_DEV_NOT_FOUND;
        WPADProbe(static_cast<s32>(channel), &devType);
        if (m_SupportMotionPlus)
            EnableMPlus(channel, 0xFF);
        const int code = static_cast<int>(devType);
        ExtensionType extension = ExtensionType_Core;
        switch (code)
        {
        case WPAD_DEV_CORE:
        case WPAD_DEV_FUTURE:
        case WPAD_DEV_UNKNOWN:
            extension = ExtensionType_Core;
            break;
        case WPAD_DEV_FREESTYLE:
            extension = ExtensionType_Nunchuk;
            break;
        case WPAD_DEV_CLASSIC:
            extension = ExtensionType_Classic;
            break;
        case WPAD_DEV_TABLET:
            extension = ExtensionType_Drawpad;
            break;
        default:
            StatusPrintf(SU_Engine, SI_Info,
                         "InputSystem::DeviceAttachedCallbackHandler - Unknown device on channel %d\ttype: %d\n",
                         static_cast<int>(channel), code);
            break;
        }
        pDevice->ControllerConnected(extension);
        // The speaker command is skipped while the home-button menu is open.
        if (!IsHBMActive())
            FMOD_Wii_Controller_Command(static_cast<int>(channel), FMOD_WII_CONTROLLER_SPEAKER_OFF);
    }
    else if (result == WPAD_ERR_NO_CONTROLLER && channel == 0)
        pDevice->ControllerDisconnected();
}

// The second value is a device type here, not an error code, although it travels through the queue
// in m_Result. Unlisted types leave the current extension as it is.
void InputSystem::ExtensionAttachedCallbackHandler(long channel, long type)
{
    WiiJoystickInputDevice* pDevice = GetJoystick(channel);
    if (!pDevice)
    {
        WPADDisconnect(static_cast<s32>(channel));
        return;
    }
    switch (type)
    {
    case WPAD_DEV_CORE:
    case WPAD_DEV_NOT_SUPPORTED:
    case WPAD_DEV_FUTURE:
    case WPAD_DEV_UNKNOWN:
        pDevice->ExtensionDisconnected();
        break;
    case WPAD_DEV_FREESTYLE:
        pDevice->ExtensionConnected(ExtensionType_Nunchuk);
        break;
    case WPAD_DEV_CLASSIC:
        pDevice->ExtensionConnected(ExtensionType_Classic);
        break;
    case WPAD_DEV_MPLS:
        pDevice->ExtensionConnected(ExtensionType_MPlus);
        break;
    case WPAD_DEV_TABLET:
        pDevice->ExtensionConnected(ExtensionType_Drawpad);
        break;
    default:
        break;
    }
}

// Handles the answer to the poll started in Tick, and doubles as a fallback for connect and
// disconnect notices that never took effect.
void InputSystem::GetInfoCallbackHandler(long channel, long result)
{
    WiiJoystickInputDevice* pDevice = GetJoystick(channel);
    if (!pDevice)
        return;
    // Cleared whatever the result, since Tick sends no new request while it is set.
    pDevice->m_Polling = 0;
    if (result == WPAD_ERR_NONE)
    {
        if (!pDevice->IsConnected())
        {
            StatusPrintf(SU_Engine, SI_Info,
                         "InputSystem::GetInfoCallbackHandler - Controller was connected on channel %1d.\n",
                         static_cast<int>(channel));
            // An answer from a remote the device thinks absent means it is connected, so the
            // normal attach path is run, probe included.
            DeviceAttachedCallbackHandler(channel, WPAD_ERR_NONE);
        }
        // Both the low-battery flag and a level of 0 or 1 are required. The warning repeats with
        // each answered poll while that lasts.
        if (pDevice->m_WPADInfo.lowBat && pDevice->m_WPADInfo.battery <= 1)
            pDevice->BatteryLevelLow();
    }
    else if (result == WPAD_ERR_NO_CONTROLLER && pDevice->IsConnected())
    {
        StatusPrintf(SU_Engine, SI_Info,
                     "InputSystem::GetInfoCallbackHandler - Controller on channel %1d has been disconnected.\n",
                     static_cast<int>(channel));
        pDevice->ControllerDisconnected();
    }
}

void InputSystem::ControlDPDCallbackHandler(long channel, long result)
{
    WiiJoystickInputDevice* pDevice = GetJoystick(channel);
    // Only a lost remote matters here; other results are ignored.
    if (pDevice && result == WPAD_ERR_NO_CONTROLLER)
        pDevice->ControllerDisconnected();
}

// Finishes or repeats the last MotionPlus request. The first group ends it, with -1 meaning that
// none is pending. A busy or failed transfer sends the stored mode again, and because the new
// answer is queued for a later ProcessCallbacks, the retry does not spin within one Tick.
void InputSystem::ControlMPlusCallbackHandler(long channel, long result)
{
    switch (result)
    {
    case WPAD_ERR_NONE:
    case WPAD_ERR_NO_CONTROLLER:
    case WPAD_ERR_INVALID:
        m_MPlusCommand[0] = -1;
        break;
    case WPAD_ERR_BUSY:
    case WPAD_ERR_TRANSFER:
        WPADControlMpls(static_cast<s32>(channel), static_cast<u8>(m_MPlusCommand[0] & 0xFF),
                        &InputSystem::ControlMPlusCallback);
        break;
    default:
        break;
    }
}

void InputSystem::EnableMPlus(long channel, unsigned char mode)
{
    if (!m_SupportMotionPlus)
        return;
    if (mode == 0xFF)
        mode = kMPlusDefaultMode;
    WPADControlMpls(static_cast<s32>(channel), mode, &InputSystem::ControlMPlusCallback);
    // Kept so that ControlMPlusCallbackHandler can repeat the request.
    m_MPlusCommand[0] = mode;
}

void InputSystem::DisableMPlus(long channel)
{
    if (!m_SupportMotionPlus)
        return;
    WPADControlMpls(static_cast<s32>(channel), 0, &InputSystem::ControlMPlusCallback);
    m_MPlusCommand[0] = 0;
}

void InputSystem::Tick(float deltaSeconds)
{
    // Runs first, so that connection changes and finished polls are known before the device is
    // polled and ticked below.
    ProcessCallbacks();
    m_RecordingModeOn = g_DebugShowInput.GetValue();
    m_InfoPollTimer -= deltaSeconds;
    bool poll = false;
    if (m_InfoPollTimer < 0.0f)
    {
        // Restarts at the full interval without carrying the overshoot: 0.01 s left and a step of
        // 0.03 s give -0.02, a poll, and 10 s again.
        m_InfoPollTimer = kInfoPollSeconds;
        poll = true;
    }
    for (int index = 0; index < NUM_DEVICES; ++index)
    {
        WiiJoystickInputDevice* pDevice = m_pJoystickInputDevice[index];
        if (!pDevice)
            continue;
        if (poll && !pDevice->m_Polling)
        {
            // Marks m_WPADInfo as in use by the library, so no second request writes to it. If the
            // request is refused the mark is taken back, or polling could stay blocked with no
            // callback to clear it.
            pDevice->m_Polling = 1;
            if (WPADGetInfoAsync(index, &pDevice->m_WPADInfo, &InputSystem::GetInfoCallback) != WPAD_ERR_NONE)
                pDevice->m_Polling = 0;
        }
        pDevice->Tick(deltaSeconds);
    }
}

// Common gate of the per-device queries: null unless the device is exactly the joystick, the index
// is 0 and the remote is connected. A mask combining the joystick with another device fails the
// comparison.
WiiJoystickInputDevice* InputSystem::QueryDevice(VIDevice device, int index)
{
    if (device != VIDevice_Joystick || index != 0)
        return nullptr;
    WiiJoystickInputDevice* pDevice = m_pJoystickInputDevice[0];
    return pDevice && pDevice->IsConnected() ? pDevice : nullptr;
}

bool InputSystem::WasAnyKeyPressed()
{
    for (WiiJoystickInputDevice* pDevice : m_pJoystickInputDevice)
    {
        if (pDevice && pDevice->IsConnected() && pDevice->WasAnyKeyPressed())
            return true;
    }
    return false;
}

bool InputSystem::WasAnyKeyPressed(VIDevice device)
{
    // Tests the joystick bit, so unlike QueryDevice this accepts a combined mask.
    return (device & VIDevice_Joystick) != 0 && WasAnyKeyPressed();
}

bool InputSystem::WasAnyKeyPressed(VIDevice device, int index)
{
    WiiJoystickInputDevice* pDevice = QueryDevice(device, index);
    return pDevice && pDevice->WasAnyKeyPressed();
}

// The last argument is ignored here and in the key queries below.
bool InputSystem::WasKeyPressed(VIDevice device, int index, VIInput input, unsigned int modifiers, unsigned int)
{
    WiiJoystickInputDevice* pDevice = QueryDevice(device, index);
    return pDevice && pDevice->WasKeyPressed(input, modifiers);
}

bool InputSystem::WasKeyReleased(VIDevice device, int index, VIInput input, unsigned int)
{
    WiiJoystickInputDevice* pDevice = QueryDevice(device, index);
    return pDevice && pDevice->WasKeyReleased(input);
}

bool InputSystem::IsKeyDown(VIDevice device, int index, VIInput input, unsigned int modifiers, unsigned int)
{
    WiiJoystickInputDevice* pDevice = QueryDevice(device, index);
    return pDevice && pDevice->IsKeyDown(input, modifiers);
}

// Returns false without a connected remote, as IsKeyDown does, so the two are not opposites: both
// can be false.
bool InputSystem::IsKeyUp(VIDevice device, int index, VIInput input, unsigned int)
{
    WiiJoystickInputDevice* pDevice = QueryDevice(device, index);
    return pDevice && pDevice->IsKeyUp(input);
}

bool InputSystem::IsKeyHeld(VIDevice device, int index, VIInput input, unsigned int modifiers, unsigned int)
{
    WiiJoystickInputDevice* pDevice = QueryDevice(device, index);
    return pDevice && pDevice->IsKeyHeld(input, modifiers);
}

float InputSystem::GetKeyDownTime(VIDevice device, int index, VIInput input, unsigned int modifiers, unsigned int)
{
    WiiJoystickInputDevice* pDevice = QueryDevice(device, index);
    // Zero also stands for no remote, so the time alone does not prove one is connected.
    return pDevice ? pDevice->GetKeyDownTime(input, modifiers) : 0.0f;
}

float InputSystem::GetKeyUpTime(VIDevice device, int index, VIInput input, unsigned int modifiers, unsigned int)
{
    WiiJoystickInputDevice* pDevice = QueryDevice(device, index);
    return pDevice ? pDevice->GetKeyUpTime(input, modifiers) : 0.0f;
}

// Like the other state getters below, falls back to a shared error object when there is no remote.
// Callers must not write to it, since every failed query of that kind gets the same one.
VIKeyState* InputSystem::GetKeyState(VIDevice device, int index, VIInput input)
{
    WiiJoystickInputDevice* pDevice = QueryDevice(device, index);
    return pDevice ? pDevice->GetKeyState(input) : &g_ErrorVIKeyState;
}

VIAnalogStickState* InputSystem::GetAnalogStickState(VIDevice device, int index, VIInput input)
{
    WiiJoystickInputDevice* pDevice = QueryDevice(device, index);
    return pDevice ? pDevice->GetAnalogStickState(input) : &g_ErrorVIAnalogStickState;
}

VIMotionSensorState* InputSystem::GetMotionSensorState(VIDevice device, int index, VIInput input)
{
    WiiJoystickInputDevice* pDevice = QueryDevice(device, index);
    return pDevice ? pDevice->GetMotionSensorState(input) : &g_ErrorVIMotionSensorState;
}

VIGyroState* InputSystem::GetGyroState(VIDevice device, int index, VIInput input)
{
    WiiJoystickInputDevice* pDevice = QueryDevice(device, index);
    return pDevice ? pDevice->GetGyroState(input) : &g_ErrorVIGyroState;
}

VIPointerState* InputSystem::GetPointerState(VIDevice device, int index, VIInput input)
{
    WiiJoystickInputDevice* pDevice = QueryDevice(device, index);
    return pDevice ? pDevice->GetPointerState(input) : &g_ErrorVIPointerState;
}

bool InputSystem::SupportsForceEffects(VIDevice device, int index)
{
    WiiJoystickInputDevice* pDevice = QueryDevice(device, index);
    return pDevice && pDevice->SupportsForceEffects();
}

int InputSystem::GetNumAttachedDevices(VIDevice device)
{
    switch (device)
    {
    case VIDevice_Joystick:
    {
        int count = 0;
        for (WiiJoystickInputDevice* pDevice : m_pJoystickInputDevice)
            count += pDevice && pDevice->IsConnected() ? 1 : 0;
        return count;
    }
    case VIDevice_Keyboard:
    case VIDevice_Mouse:
        return 0;
    default:
        // A combination of device flags also ends up here: the count takes one device kind at a
        // time.
        VQASSERT(FALSE, "Unknown device type.");
        return 0;
    }
}

// Unlike QueryDevice, returns the device even while it is disconnected; the attach handler needs
// it to mark the remote as connected.
WiiJoystickInputDevice* InputSystem::GetJoystick(long channel)
{
    return channel == 0 ? m_pJoystickInputDevice[0] : nullptr;
}

void InputSystem::Reset()
{
    for (WiiJoystickInputDevice* pDevice : m_pJoystickInputDevice)
    {
        // Disconnected devices are reset too.
        if (pDevice)
            pDevice->Reset();
    }
}

void InputSystem::StopAllForceEffects()
{
    for (WiiJoystickInputDevice* pDevice : m_pJoystickInputDevice)
    {
        if (pDevice && pDevice->IsConnected())
            pDevice->StopAllForceEffects();
    }
}

void InputSystem::SuspendAllPointerModes(int suspend)
{
    // Applies to disconnected devices as well, so the pointer mode does not depend on when the
    // remote connects.
    for (WiiJoystickInputDevice* pDevice : m_pJoystickInputDevice)
    {
        if (!pDevice)
            continue;
        if (suspend)
            pDevice->SuspendPointerMode();
        else
            pDevice->ResetPointerMode();
    }
}

bool InputSystem::IsInputSuspended()
{
    for (WiiJoystickInputDevice* pDevice : m_pJoystickInputDevice)
    {
        if (pDevice && pDevice->IsSuspended())
            return true;
    }
    return false;
}

void InputSystem::InputProcessed(int what)
{
    // Nothing is reported unless diagnostic recording is on. While it is, 0 reports input as
    // polled and 1 as used; other values, or a null hook, send nothing.
    if (!m_DiagnosticIsRecording)
        return;
    if (what == 0 && g_InputHooks.m_pSendInputDataPolled)
        g_InputHooks.m_pSendInputDataPolled();
    else if (what == 1 && g_InputHooks.m_pSendInputDataUsed)
        g_InputHooks.m_pSendInputDataUsed();
}
