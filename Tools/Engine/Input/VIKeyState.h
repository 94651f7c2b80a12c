#pragma once
#include "Tools/Engine/Foundation/ContainerRingBuffer.h"
#include "Tools/Engine/Input/VIRingBufferItems.h"
#include "Tools/Engine/Input/VIState.h"

/// One button or analog trigger.
class VIKeyState : public VIState
{
public:
    VIKeyState();

    /// Sets the tick's event; a real event (not None) also goes into the event history, stamped
    /// with the clock minus `age` seconds.
    void SendKeyEvent(VIEventType type, float age);
    void SetAnalogValue(float value, float age);

    void PrepareForTick() override;
    void Clear() override;

    float GetAnalogValue() const { return m_AnalogState; }
    /// The newest event of the history, or {None, 0} when it is empty.
    VIEventTypeRingBufferItem GetLastKeyEvent() const;

    bool GetEvents(VIEventTypeRingBufferItem* pOut, int maxCount, int count) const;
    bool GetEventsFromTimeSpan(VIEventTypeRingBufferItem* pOut, int maxCount, float timeSpan) const;
    bool GetAnalogValues(FloatRingBufferItem* pOut, int maxCount, int count) const;
    bool GetAnalogValuesFromTimeSpan(FloatRingBufferItem* pOut, int maxCount, float timeSpan) const;

    /// Seconds the input has been down or up; kept by the device.
    float m_TimeDown;
    float m_TimeUp;
    /// The event of the current tick.
    VIEventType m_EventType;
    /// 1.0 or 0.0 for a button, 0..1 for a trigger.
    float m_AnalogState;
    ContainerRingBuffer<VIEventTypeRingBufferItem> m_EventTypeRingBuffer;
    ContainerRingBuffer<FloatRingBufferItem> m_AnalogStateRingBuffer;
};
