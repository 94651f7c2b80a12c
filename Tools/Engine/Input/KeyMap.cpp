/*
 * Answers input questions asked of a named binding rather than of a physical key. A map holds one
 * binding per device index, and the same index picks both the slot and the remote that is read.
 * Queries pass through Guard, which finds the usable binding or refuses; then they ask the input
 * system directly or read a live state object through Ask. The player forms turn a player into a
 * remote index and join the same path. Maps register with KeyMappings for their whole life, and
 * its enabled switch can silence them all at once.
 */
#include "Tools/Engine/Input/KeyMap.h"

#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Input/InputSystem.h"
#include "Tools/Engine/Input/KeyMappings.h"
#include "Tools/Engine/Input/Player.h"
#include "Tools/Engine/Input/VIErrorStates.h"

#include <cstring>

namespace
{
/// A copy of the text in the current heap; null when no heap has room.
char* CopyText(const char* pText)
{
    // The length leaves out the terminator, so one byte more is allocated and copied: "Jump" has
    // length 4 and takes 5 bytes, and an empty text still takes 1. The text must not be null,
    // which is why callers replace null with "".
    size_t length = std::strlen(pText);
    char* pCopy = static_cast<char*>(VQmalloc(static_cast<unsigned long>(length + 1), __FILE__, __LINE__));
    if (pCopy)
        std::memcpy(pCopy, pText, length + 1);
    return pCopy;
}

// The input system is made during start-up, before anything asks; a query made without one reads
// what it reads of a disconnected remote, without starting the remote libraries.
InputSystem* Input()
{
    return InputSystem::GetIfCreated();
}

// This and the four helpers below share one signature so that Ask can take any of them as a
// function pointer. Without an input system they hand out the shared error state instead of null,
// because their callers dereference the result unchecked.
VIKeyState* KeyStateOf(const KeyMap::DeviceData& data, int index)
{
    InputSystem* pInput = Input();
    return pInput ? pInput->GetKeyState(data.m_Device, index, data.m_Input) : &g_ErrorVIKeyState;
}

VIAnalogStickState* StickStateOf(const KeyMap::DeviceData& data, int index)
{
    InputSystem* pInput = Input();
    return pInput ? pInput->GetAnalogStickState(data.m_Device, index, data.m_Input) : &g_ErrorVIAnalogStickState;
}

VIMotionSensorState* MotionStateOf(const KeyMap::DeviceData& data, int index)
{
    InputSystem* pInput = Input();
    return pInput ? pInput->GetMotionSensorState(data.m_Device, index, data.m_Input) : &g_ErrorVIMotionSensorState;
}

VIGyroState* GyroStateOf(const KeyMap::DeviceData& data, int index)
{
    InputSystem* pInput = Input();
    return pInput ? pInput->GetGyroState(data.m_Device, index, data.m_Input) : &g_ErrorVIGyroState;
}

VIPointerState* PointerStateOf(const KeyMap::DeviceData& data, int index)
{
    InputSystem* pInput = Input();
    return pInput ? pInput->GetPointerState(data.m_Device, index, data.m_Input) : &g_ErrorVIPointerState;
}
/// A player's remote; a missing player reads none, so its queries answer their failure values.
int RemoteOf(const Player* pPlayer)
{
    return pPlayer ? pPlayer->GetJoystickIndex() : -1;
}

/// The failure value without a binding to ask about, else what `read` reads of the bound state.
template <typename State, typename Result, typename Read>
Result Ask(const KeyMap::DeviceData* pData, int index, State* (*pStateOf)(const KeyMap::DeviceData&, int),
           Result failure, Read read)
{
    // The state is looked up only when there is a binding, so a refused query never reaches the
    // input system. The cast brings the result of the read to the type of the failure value, which
    // therefore fixes what the query returns.
    return pData ? static_cast<Result>(read(*pStateOf(*pData, index))) : failure;
}
} // namespace

// The name is copied, so the caller's text need not outlive the map; a null name becomes an empty
// one.
KeyMap::KeyMap(const char* pName) : m_pEventName(CopyText(pName ? pName : ""))
{
    TestUnbind();
    // Registration comes last, when the name is set and all slots are unbound, so KeyMappings
    // never receives a half-filled map. For a derived class this still runs before its own members
    // are built, so Register must not rely on them.
    KeyMappings::Instance()->Register(this);
}

// Puts every slot back to the unmapped state. The cleared m_IsMapped is what makes Guard refuse;
// the joystick kind left in the slot does not count as a binding.
void KeyMap::TestUnbind()
{
    for (DeviceData& data : m_DeviceData)
        data = DeviceData{VIDevice_Joystick, VIInput_Unused, 0, 0};
}

KeyMap::~KeyMap()
{
    // The map leaves KeyMappings before its name is freed, so the registry never holds a map whose
    // name is gone.
    KeyMappings::Instance()->Unregister(this);
    VQfree(m_pEventName);
}

// Stores a binding for one device index, or for all of them with -1, replacing what the slot held.
// Returns false and changes nothing when the input is VIInput_Unused or the index is out of range.
bool KeyMap::Bind(VIDevice device, int deviceIndex, VIInput input, unsigned int modifiers)
{
    if (input == VIInput_Unused)
        return false;
    DeviceData binding{device, input, modifiers, 1};
    // -1 is tested before the range check, which would otherwise refuse it as negative. Every slot
    // gets the same binding, and each is still read with its own index at query time.
    if (deviceIndex == -1)
    {
        for (DeviceData& data : m_DeviceData)
            data = binding;
        return true;
    }
    VQASSERT(deviceIndex < NumDevicesSupported, "deviceIndex < NumDevicesSupported");
    // The assert covers only the upper bound. This test also turns away negatives such as -2 and
    // keeps the array access in range where asserts do not stop the program.
    if (deviceIndex < 0 || deviceIndex >= NumDevicesSupported)
        return false;
    m_DeviceData[deviceIndex] = binding;
    return true;
}

// Returns the slot's binding if the query may use it, else null, which every caller turns into its
// failure value. The pointer leads into the map's own array, so a later Bind or TestUnbind changes
// what it shows.
const KeyMap::DeviceData* KeyMap::Guard(VIDevice devices, int index, bool edgeQuery) const
{
    // The range check must come before the array access: a missing player arrives here as index -1
    // and is refused.
    if (index < 0 || index >= NumDevicesSupported)
        return nullptr;
    const DeviceData& data = m_DeviceData[index];
    if (!data.m_IsMapped)
        return nullptr;
    // With mappings disabled everything is refused except pressed and released queries on a slot
    // bound to VIKeyboard_BackQuote. The same slot answers false to IsKeyDown, which does not set
    // edgeQuery.
    if (!KeyMappings::Instance()->IsEnabled() && !(edgeQuery && data.m_Input == VIKeyboard_BackQuote))
        return nullptr;
    // The devices argument is a bit mask and serves only as a filter. Queries pass the slot's own
    // single device kind on to the input system, never the mask.
    if ((devices & data.m_Device) == 0)
        return nullptr;
    return &data;
}

bool KeyMap::WasKeyPressed(VIDevice devices, int index)
{
    // The true marks this as an edge query for Guard, which keeps the back quote working while
    // mappings are disabled.
    const DeviceData* pData = Guard(devices, index, true);
    InputSystem* pInput = Input();
    // The pointers are tested left to right before use, so a refused binding or an absent input
    // system gives false. The queries that call the input system directly need this test
    // themselves, having no error state to fall back on.
    return pData && pInput && pInput->WasKeyPressed(pData->m_Device, index, pData->m_Input, pData->m_Modifiers);
}

bool KeyMap::WasKeyReleased(VIDevice devices, int index)
{
    const DeviceData* pData = Guard(devices, index, true);
    InputSystem* pInput = Input();
    // The bound modifiers are not passed here, unlike for a press, so the release is asked about
    // the input alone.
    return pData && pInput && pInput->WasKeyReleased(pData->m_Device, index, pData->m_Input);
}

bool KeyMap::IsKeyDown(VIDevice devices, int index)
{
    const DeviceData* pData = Guard(devices, index);
    InputSystem* pInput = Input();
    return pData && pInput && pInput->IsKeyDown(pData->m_Device, index, pData->m_Input, pData->m_Modifiers);
}

bool KeyMap::IsKeyUp(VIDevice devices, int index)
{
    const DeviceData* pData = Guard(devices, index);
    InputSystem* pInput = Input();
    return pData && pInput && pInput->IsKeyUp(pData->m_Device, index, pData->m_Input, pData->m_Modifiers);
}

bool KeyMap::IsKeyHeld(VIDevice devices, int index)
{
    const DeviceData* pData = Guard(devices, index);
    InputSystem* pInput = Input();
    return pData && pInput && pInput->IsKeyHeld(pData->m_Device, index, pData->m_Input, pData->m_Modifiers);
}

float KeyMap::GetKeyDownTime(VIDevice devices, int index)
{
    const DeviceData* pData = Guard(devices, index);
    InputSystem* pInput = Input();
    // The condition groups as (pData && pInput), so the time is 0 when either is missing. A caller
    // cannot tell that 0 from a real time of 0.
    return pData && pInput ? pInput->GetKeyDownTime(pData->m_Device, index, pData->m_Input, pData->m_Modifiers) : 0.0f;
}

float KeyMap::GetKeyUpTime(VIDevice devices, int index)
{
    const DeviceData* pData = Guard(devices, index);
    InputSystem* pInput = Input();
    return pData && pInput ? pInput->GetKeyUpTime(pData->m_Device, index, pData->m_Input, pData->m_Modifiers) : 0.0f;
}

bool KeyMap::GetEventsFromTimeSpan(VIEventTypeRingBufferItem* pOut, int maxCount, float timeSpan, VIDevice devices,
                                   int index)
{
    // The lambda captures the arguments by reference, which holds because Ask runs it before
    // returning. When Guard refuses, pOut is left untouched and the answer is false; the other
    // buffer queries below behave the same way.
    return Ask(Guard(devices, index), index, &KeyStateOf, false,
               [&](auto& state) { return state.GetEventsFromTimeSpan(pOut, maxCount, timeSpan); });
}

bool KeyMap::GetEvents(VIEventTypeRingBufferItem* pOut, int maxCount, int count, VIDevice devices, int index)
{
    return Ask(Guard(devices, index), index, &KeyStateOf, false,
               [&](auto& state) { return state.GetEvents(pOut, maxCount, count); });
}

float KeyMap::GetAnalogValue(VIDevice devices, int index)
{
    return Ask(Guard(devices, index), index, &KeyStateOf, 0.0f, [&](auto& state) { return state.GetAnalogValue(); });
}

bool KeyMap::GetAnalogValuesFromTimeSpan(FloatRingBufferItem* pOut, int maxCount, float timeSpan, VIDevice devices,
                                         int index)
{
    return Ask(Guard(devices, index), index, &KeyStateOf, false,
               [&](auto& state) { return state.GetAnalogValuesFromTimeSpan(pOut, maxCount, timeSpan); });
}

bool KeyMap::GetAnalogValues(FloatRingBufferItem* pOut, int maxCount, int count, VIDevice devices, int index)
{
    return Ask(Guard(devices, index), index, &KeyStateOf, false,
               [&](auto& state) { return state.GetAnalogValues(pOut, maxCount, count); });
}

// With an axis the value comes from the stick state; the overload without one reads the key state
// of the same binding.
float KeyMap::GetAnalogValue(VIAxis axis, VIDevice devices, int index)
{
    return Ask(Guard(devices, index), index, &StickStateOf, 0.0f,
               [&](auto& state) { return state.GetAnalogValue(axis); });
}

bool KeyMap::GetAnalogValuesFromTimeSpan(FloatRingBufferItem* pOut, int maxCount, float timeSpan, VIAxis axis,
                                         VIDevice devices, int index)
{
    return Ask(Guard(devices, index), index, &StickStateOf, false,
               [&](auto& state) { return state.GetAnalogValuesFromTimeSpan(pOut, maxCount, timeSpan, axis); });
}

bool KeyMap::GetAnalogValues(FloatRingBufferItem* pOut, int maxCount, int count, VIAxis axis, VIDevice devices,
                             int index)
{
    return Ask(Guard(devices, index), index, &StickStateOf, false,
               [&](auto& state) { return state.GetAnalogValues(pOut, maxCount, count, axis); });
}

VIDirection KeyMap::GetCurrentStickDirection(VIDevice devices, int index)
{
    return Ask(Guard(devices, index), index, &StickStateOf, VIDirection_Invalid,
               [&](auto& state) { return state.GetCurrentStickDirection(); });
}

bool KeyMap::GetStickDirectionsFromTimeSpan(VIDirectionRingBufferItem* pOut, int maxCount, float timeSpan,
                                            VIDevice devices, int index)
{
    return Ask(Guard(devices, index), index, &StickStateOf, false,
               [&](auto& state) { return state.GetStickDirectionsFromTimeSpan(pOut, maxCount, timeSpan); });
}

bool KeyMap::GetStickDirections(VIDirectionRingBufferItem* pOut, int maxCount, int count, VIDevice devices, int index)
{
    return Ask(Guard(devices, index), index, &StickStateOf, false,
               [&](auto& state) { return state.GetStickDirections(pOut, maxCount, count); });
}

// The matching is done by the stick state over its own record. False therefore means either no
// usable binding or no match.
bool KeyMap::WasGesturePerformed(const char* pPattern, float timeSpan, int exactMatch, int minSamples, VIDevice devices,
                                 int index)
{
    return Ask(Guard(devices, index), index, &StickStateOf, false,
               [&](auto& state) { return state.RecognizePattern(pPattern, timeSpan, exactMatch, minSamples); });
}

// Returns a copy of the sample, not a reference into the live state. Without a usable binding it
// is the shared error sample, so the caller gets no separate sign of failure.
VIMotionSensorData KeyMap::GetMotionSensorData(VIDevice devices, int index)
{
    return Ask(Guard(devices, index), index, &MotionStateOf, g_ErrorVIMotionSensorData,
               [&](auto& state) { return state.GetMotionSensorData(); });
}

bool KeyMap::GetMotionSensorDataFromTimeSpan(VIMotionSensorDataRingBufferItem* pOut, int maxCount, float timeSpan,
                                             VIDevice devices, int index)
{
    return Ask(Guard(devices, index), index, &MotionStateOf, false,
               [&](auto& state) { return state.GetMotionSensorDataFromTimeSpan(pOut, maxCount, timeSpan); });
}

bool KeyMap::GetMotionSensorData(VIMotionSensorDataRingBufferItem* pOut, int maxCount, int count, VIDevice devices,
                                 int index)
{
    return Ask(Guard(devices, index), index, &MotionStateOf, false,
               [&](auto& state) { return state.GetMotionSensorData(pOut, maxCount, count); });
}

VIGyroData KeyMap::GetGyroData(VIDevice devices, int index)
{
    return Ask(Guard(devices, index), index, &GyroStateOf, g_ErrorVIGyroData,
               [&](auto& state) { return state.GetGyroData(); });
}

bool KeyMap::GetGyroDataFromTimeSpan(VIGyroDataRingBufferItem* pOut, int maxCount, float timeSpan, VIDevice devices,
                                     int index)
{
    return Ask(Guard(devices, index), index, &GyroStateOf, false,
               [&](auto& state) { return state.GetGyroDataFromTimeSpan(pOut, maxCount, timeSpan); });
}

bool KeyMap::GetGyroData(VIGyroDataRingBufferItem* pOut, int maxCount, int count, VIDevice devices, int index)
{
    return Ask(Guard(devices, index), index, &GyroStateOf, false,
               [&](auto& state) { return state.GetGyroData(pOut, maxCount, count); });
}

// True says only that a usable binding was found. Without an input system the call still returns
// true and the position comes from the error state. On false, x and y keep the caller's values.
bool KeyMap::GetPointerScreenPos(float& x, float& y, VIDevice devices, int index)
{
    const DeviceData* pData = Guard(devices, index);
    if (!pData)
        return false;
    PointerStateOf(*pData, index)->GetPointerScreenPos(x, y);
    return true;
}

bool KeyMap::GetPointerScreenPosFromTimeSpan(Vector2RingBufferItem* pOut, int maxCount, float timeSpan,
                                             VIDevice devices, int index)
{
    return Ask(Guard(devices, index), index, &PointerStateOf, false,
               [&](auto& state) { return state.GetPointerScreenPosFromTimeSpan(pOut, maxCount, timeSpan); });
}

bool KeyMap::GetPointerScreenPos(Vector2RingBufferItem* pOut, int maxCount, int count, VIDevice devices, int index)
{
    return Ask(Guard(devices, index), index, &PointerStateOf, false,
               [&](auto& state) { return state.GetPointerScreenPos(pOut, maxCount, count); });
}

// Follows the same rule as the single screen position: the result reports the binding, not whether
// the remote delivered anything.
bool KeyMap::GetPointerHorizon(float& x, float& y, VIDevice devices, int index)
{
    const DeviceData* pData = Guard(devices, index);
    if (!pData)
        return false;
    PointerStateOf(*pData, index)->GetPointerHorizon(x, y);
    return true;
}

bool KeyMap::GetPointerHorizonsFromTimeSpan(Vector2RingBufferItem* pOut, int maxCount, float timeSpan, VIDevice devices,
                                            int index)
{
    return Ask(Guard(devices, index), index, &PointerStateOf, false,
               [&](auto& state) { return state.GetPointerHorizonsFromTimeSpan(pOut, maxCount, timeSpan); });
}

bool KeyMap::GetPointerHorizons(Vector2RingBufferItem* pOut, int maxCount, int count, VIDevice devices, int index)
{
    return Ask(Guard(devices, index), index, &PointerStateOf, false,
               [&](auto& state) { return state.GetPointerHorizons(pOut, maxCount, count); });
}

float KeyMap::GetPointerDistance(VIDevice devices, int index)
{
    return Ask(Guard(devices, index), index, &PointerStateOf, 0.0f,
               [&](auto& state) { return state.GetPointerDistance(); });
}

bool KeyMap::GetPointerDistancesFromTimeSpan(FloatRingBufferItem* pOut, int maxCount, float timeSpan, VIDevice devices,
                                             int index)
{
    return Ask(Guard(devices, index), index, &PointerStateOf, false,
               [&](auto& state) { return state.GetPointerDistancesFromTimeSpan(pOut, maxCount, timeSpan); });
}

bool KeyMap::GetPointerDistances(FloatRingBufferItem* pOut, int maxCount, int count, VIDevice devices, int index)
{
    return Ask(Guard(devices, index), index, &PointerStateOf, false,
               [&](auto& state) { return state.GetPointerDistances(pOut, maxCount, count); });
}

// The player forms ask only for the joystick kind, so a slot bound to another device answers with
// the failure value. Their unnamed int is ignored. A null player becomes index -1, which Guard
// refuses.
bool PlayerKeyMap::WasKeyPressed(Player* pPlayer, int)
{
    return WasKeyPressed(VIDevice_Joystick, RemoteOf(pPlayer));
}

bool PlayerKeyMap::WasKeyReleased(Player* pPlayer, int)
{
    return WasKeyReleased(VIDevice_Joystick, RemoteOf(pPlayer));
}

bool PlayerKeyMap::IsKeyDown(Player* pPlayer, int)
{
    return IsKeyDown(VIDevice_Joystick, RemoteOf(pPlayer));
}

float PlayerKeyMap::GetKeyDownTime(Player* pPlayer, int)
{
    return GetKeyDownTime(VIDevice_Joystick, RemoteOf(pPlayer));
}

float PlayerKeyMap::GetKeyUpTime(Player* pPlayer, int)
{
    return GetKeyUpTime(VIDevice_Joystick, RemoteOf(pPlayer));
}

float PlayerKeyMap::GetAnalogValue(VIAxis axis, Player* pPlayer, int)
{
    return GetAnalogValue(axis, VIDevice_Joystick, RemoteOf(pPlayer));
}

// Fills pOut from the record of the player's remote through the buffer overload, so false leaves
// it untouched.
bool PlayerKeyMap::GetPointerScreenPos(Player* pPlayer, Vector2RingBufferItem* pOut, int maxCount, int count, int)
{
    return GetPointerScreenPos(pOut, maxCount, count, VIDevice_Joystick, RemoteOf(pPlayer));
}

// The base constructor registers the map before the command line is copied. A null command line is
// stored as an empty one.
KeyMapCommand::KeyMapCommand(const char* pName, const char* pCommandLine)
    : KeyMap(pName), m_pCommandLine(CopyText(pCommandLine ? pCommandLine : ""))
{
}

// Frees only the command line; the base destructor runs afterwards, unregisters the map and frees
// the name.
KeyMapCommand::~KeyMapCommand()
{
    VQfree(m_pCommandLine);
}

// The old text is freed before the new one is copied, so the argument must not point into the
// current command line. Pointers taken to the old text end here.
void KeyMapCommand::SetCommandLine(const char* pCommandLine)
{
    VQfree(m_pCommandLine);
    m_pCommandLine = CopyText(pCommandLine ? pCommandLine : "");
}

// Ignores the binding and both arguments: a command map gives the error sample that a plain map
// gives when it is unbound. The gyro query below does the same.
VIMotionSensorData KeyMapCommand::GetMotionSensorData(VIDevice, int)
{
    return g_ErrorVIMotionSensorData;
}

VIGyroData KeyMapCommand::GetGyroData(VIDevice, int)
{
    return g_ErrorVIGyroData;
}
