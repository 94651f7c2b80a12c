#pragma once
// Named actions ("MapKey_UI_Accept", "FlyCamera_Move") bound, separately for each of the four device
// indexes, to one input of one device kind. A query takes the device kinds the caller accepts and a
// device index; when the binding of that index passes the guard (bound, key mappings enabled, its
// kind accepted) the input system is asked about the bound input, otherwise the query answers its
// failure value. Main thread only.
#include "Tools/Engine/Input/VIRingBufferItems.h"
#include "Tools/Engine/Input/VirtualInput.h"

class Player;

/// Keyboard modifier bits stored with a binding; joystick and mouse bindings store 0.
enum VIMod
{
    VIKeyboardMod_Any = 0x1,
    VIKeyboardMod_None = 0x2,
    VIKeyboardMod_ShiftLeft = 0x4,
    VIKeyboardMod_ShiftRight = 0x8,
    VIKeyboardMod_Shift = 0xc,
    VIKeyboardMod_ControlLeft = 0x10,
    VIKeyboardMod_ControlRight = 0x20,
    VIKeyboardMod_Control = 0x30,
    VIKeyboardMod_AltLeft = 0x40,
    VIKeyboardMod_AltRight = 0x80,
    VIKeyboardMod_Alt = 0xc0,
    VIJoystickMod_Any = 0x1,
    VIJoystickMod_None = 0x2,
    VIMouseMod_Any = 0x1,
    VIMouseMod_None = 0x2,
};

class KeyMap
{
public:
    enum
    {
        NumDevicesSupported = 4,
    };

    struct DeviceData
    {
        VIDevice m_Device;
        VIInput m_Input;
        unsigned int m_Modifiers;
        int m_IsMapped;
    };

    /// Copies the name (current heap) and registers the action with KeyMappings, which refuses a
    /// second action of the same name.
    explicit KeyMap(const char* pName);
    /// Leaves the registry, so a key map that goes away is never found by name again.
    virtual ~KeyMap();
    KeyMap(const KeyMap&) = delete;
    KeyMap& operator=(const KeyMap&) = delete;

    /// Index -1 binds all four indexes. VIInput_Unused or an index outside 0 to 3 binds nothing
    /// (the latter asserts); a binding is never removed, only overwritten.
    bool Bind(VIDevice device, int deviceIndex, VIInput input, unsigned int modifiers);
    const char* GetEventName() const { return m_pEventName; }
    /// Test control: every index back to unbound.
    void TestUnbind();
    /// The binding of an index 0 to 3.
    const DeviceData& GetDeviceData(int deviceIndex) const { return m_DeviceData[deviceIndex]; }

    // Queries: `devices` are the accepted kinds (bits), `index` the device index 0 to 3. An index
    // outside that range answers the failure value. History readers follow the input states'
    // count and time-span rules.
    virtual bool WasKeyPressed(VIDevice devices, int index);
    virtual bool WasKeyReleased(VIDevice devices, int index);
    virtual bool IsKeyDown(VIDevice devices, int index);
    virtual bool IsKeyUp(VIDevice devices, int index);
    virtual bool IsKeyHeld(VIDevice devices, int index);
    /// Seconds; 0 on failure.
    virtual float GetKeyDownTime(VIDevice devices, int index);
    virtual float GetKeyUpTime(VIDevice devices, int index);
    virtual bool GetEventsFromTimeSpan(VIEventTypeRingBufferItem* pOut, int maxCount, float timeSpan, VIDevice devices,
                                       int index);
    virtual bool GetEvents(VIEventTypeRingBufferItem* pOut, int maxCount, int count, VIDevice devices, int index);
    virtual float GetAnalogValue(VIDevice devices, int index);
    virtual bool GetAnalogValuesFromTimeSpan(FloatRingBufferItem* pOut, int maxCount, float timeSpan, VIDevice devices,
                                             int index);
    virtual bool GetAnalogValues(FloatRingBufferItem* pOut, int maxCount, int count, VIDevice devices, int index);
    /// A stick axis, -1 to 1.
    virtual float GetAnalogValue(VIAxis axis, VIDevice devices, int index);
    virtual bool GetAnalogValuesFromTimeSpan(FloatRingBufferItem* pOut, int maxCount, float timeSpan, VIAxis axis,
                                             VIDevice devices, int index);
    virtual bool GetAnalogValues(FloatRingBufferItem* pOut, int maxCount, int count, VIAxis axis, VIDevice devices,
                                 int index);
    /// VIDirection_Invalid on failure (an unconnected but bound stick reads VIDirection_Center).
    virtual VIDirection GetCurrentStickDirection(VIDevice devices, int index);
    virtual bool GetStickDirectionsFromTimeSpan(VIDirectionRingBufferItem* pOut, int maxCount, float timeSpan,
                                                VIDevice devices, int index);
    virtual bool GetStickDirections(VIDirectionRingBufferItem* pOut, int maxCount, int count, VIDevice devices,
                                    int index);
    virtual bool WasGesturePerformed(const char* pPattern, float timeSpan, int exactMatch, int minSamples,
                                     VIDevice devices, int index);
    /// A copy of g_ErrorVIMotionSensorData on failure.
    virtual VIMotionSensorData GetMotionSensorData(VIDevice devices, int index);
    virtual bool GetMotionSensorDataFromTimeSpan(VIMotionSensorDataRingBufferItem* pOut, int maxCount, float timeSpan,
                                                 VIDevice devices, int index);
    virtual bool GetMotionSensorData(VIMotionSensorDataRingBufferItem* pOut, int maxCount, int count, VIDevice devices,
                                     int index);
    /// A copy of g_ErrorVIGyroData on failure.
    virtual VIGyroData GetGyroData(VIDevice devices, int index);
    virtual bool GetGyroDataFromTimeSpan(VIGyroDataRingBufferItem* pOut, int maxCount, float timeSpan, VIDevice devices,
                                         int index);
    virtual bool GetGyroData(VIGyroDataRingBufferItem* pOut, int maxCount, int count, VIDevice devices, int index);
    /// x and y as fractions of the screen; on failure false and x, y untouched.
    virtual bool GetPointerScreenPos(float& x, float& y, VIDevice devices, int index);
    virtual bool GetPointerScreenPosFromTimeSpan(Vector2RingBufferItem* pOut, int maxCount, float timeSpan,
                                                 VIDevice devices, int index);
    virtual bool GetPointerScreenPos(Vector2RingBufferItem* pOut, int maxCount, int count, VIDevice devices, int index);
    virtual bool GetPointerHorizon(float& x, float& y, VIDevice devices, int index);
    virtual bool GetPointerHorizonsFromTimeSpan(Vector2RingBufferItem* pOut, int maxCount, float timeSpan,
                                                VIDevice devices, int index);
    virtual bool GetPointerHorizons(Vector2RingBufferItem* pOut, int maxCount, int count, VIDevice devices, int index);
    virtual float GetPointerDistance(VIDevice devices, int index);
    virtual bool GetPointerDistancesFromTimeSpan(FloatRingBufferItem* pOut, int maxCount, float timeSpan,
                                                 VIDevice devices, int index);
    virtual bool GetPointerDistances(FloatRingBufferItem* pOut, int maxCount, int count, VIDevice devices, int index);

protected:
    /// The binding to ask about, or null when the query must answer its failure value. While key
    /// mappings are disabled only the edge queries of a back-quote binding get through.
    const DeviceData* Guard(VIDevice devices, int index, bool edgeQuery = false) const;

    char* m_pEventName;
    DeviceData m_DeviceData[NumDevicesSupported];
};

/// An action read for one player: the helpers ask for the player's remote (VIDevice_Joystick, the
/// player's joystick index). The flag is ignored.
class PlayerKeyMap : public KeyMap
{
public:
    explicit PlayerKeyMap(const char* pName) : KeyMap(pName) {}

    using KeyMap::GetAnalogValue;
    using KeyMap::GetKeyDownTime;
    using KeyMap::GetKeyUpTime;
    using KeyMap::GetPointerScreenPos;
    using KeyMap::IsKeyDown;
    using KeyMap::WasKeyPressed;
    using KeyMap::WasKeyReleased;

    bool WasKeyPressed(Player* pPlayer, int flag = 0);
    bool WasKeyReleased(Player* pPlayer, int flag = 0);
    bool IsKeyDown(Player* pPlayer, int flag = 0);
    float GetKeyDownTime(Player* pPlayer, int flag = 0);
    float GetKeyUpTime(Player* pPlayer, int flag = 0);
    float GetAnalogValue(VIAxis axis, Player* pPlayer, int flag = 0);
    bool GetPointerScreenPos(Player* pPlayer, Vector2RingBufferItem* pOut, int maxCount, int count, int flag = 0);
};

/// An action made by a command binding: carries its command text (never run: there is no debug
/// console). Only the press and release edges, gestures and the pointer histories answer.
class KeyMapCommand : public KeyMap
{
public:
    KeyMapCommand(const char* pName, const char* pCommandLine);
    ~KeyMapCommand() override;

    const char* GetCommandLine() const { return m_pCommandLine; }
    /// Replaces the command text.
    void SetCommandLine(const char* pCommandLine);

    bool IsKeyDown(VIDevice, int) override { return false; }
    bool IsKeyUp(VIDevice, int) override { return false; }
    bool IsKeyHeld(VIDevice, int) override { return false; }
    float GetKeyDownTime(VIDevice, int) override { return 0.0f; }
    float GetKeyUpTime(VIDevice, int) override { return 0.0f; }
    bool GetEventsFromTimeSpan(VIEventTypeRingBufferItem*, int, float, VIDevice, int) override { return false; }
    bool GetEvents(VIEventTypeRingBufferItem*, int, int, VIDevice, int) override { return false; }
    float GetAnalogValue(VIDevice, int) override { return 0.0f; }
    bool GetAnalogValuesFromTimeSpan(FloatRingBufferItem*, int, float, VIDevice, int) override { return false; }
    bool GetAnalogValues(FloatRingBufferItem*, int, int, VIDevice, int) override { return false; }
    float GetAnalogValue(VIAxis, VIDevice, int) override { return 0.0f; }
    bool GetAnalogValuesFromTimeSpan(FloatRingBufferItem*, int, float, VIAxis, VIDevice, int) override { return false; }
    bool GetAnalogValues(FloatRingBufferItem*, int, int, VIAxis, VIDevice, int) override { return false; }
    VIDirection GetCurrentStickDirection(VIDevice, int) override { return VIDirection_Invalid; }
    bool GetStickDirectionsFromTimeSpan(VIDirectionRingBufferItem*, int, float, VIDevice, int) override
    {
        return false;
    }
    bool GetStickDirections(VIDirectionRingBufferItem*, int, int, VIDevice, int) override { return false; }
    VIMotionSensorData GetMotionSensorData(VIDevice, int) override;
    bool GetMotionSensorDataFromTimeSpan(VIMotionSensorDataRingBufferItem*, int, float, VIDevice, int) override
    {
        return false;
    }
    bool GetMotionSensorData(VIMotionSensorDataRingBufferItem*, int, int, VIDevice, int) override { return false; }
    VIGyroData GetGyroData(VIDevice, int) override;
    bool GetGyroDataFromTimeSpan(VIGyroDataRingBufferItem*, int, float, VIDevice, int) override { return false; }
    bool GetGyroData(VIGyroDataRingBufferItem*, int, int, VIDevice, int) override { return false; }
    bool GetPointerScreenPos(float&, float&, VIDevice, int) override { return false; }
    bool GetPointerHorizon(float&, float&, VIDevice, int) override { return false; }
    float GetPointerDistance(VIDevice, int) override { return 0.0f; }

    // The pointer history is KeyMap's.
    using KeyMap::GetPointerScreenPos;

private:
    char* m_pCommandLine;
};
