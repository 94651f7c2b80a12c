/*
 * Records the events and analog values of one key, both as the current tick's state and as timed
 * histories. PrepareForTick clears the tick's state before new input is written, and the readers
 * work from the histories, which last until Clear.
 */
#include "Tools/Engine/Input/VIKeyState.h"

#include "Tools/Engine/Input/VIHistory.h"

VIKeyState::VIKeyState()
    : VIState(VIStateType_Key), m_EventTypeRingBuffer(InputConstants::RING_BUFFER_SIZE_EVENT_BASED),
      m_AnalogStateRingBuffer(InputConstants::RING_BUFFER_SIZE_CONTINUOUS)
{
    Clear();
}

void VIKeyState::SendKeyEvent(VIEventType type, float age)
{
    m_EventType = type;
    // None updates the current event but stays out of the history, so GetLastKeyEvent still finds
    // the last real event.
    if (type == VIEventType_None)
        return;
    VIEventTypeRingBufferItem item;
    item.m_Value = type;
    item.m_Timestamp = GetInputSampleTime(age);
    m_EventTypeRingBuffer.Push(item);
}

// Each call adds a sample, even when the value has not changed.
void VIKeyState::SetAnalogValue(float value, float age)
{
    m_AnalogState = value;
    FloatRingBufferItem item;
    item.m_Value = value;
    item.m_Timestamp = GetInputSampleTime(age);
    m_AnalogStateRingBuffer.Push(item);
}

// The down and up times are left alone here because they run across ticks; Clear resets them.
void VIKeyState::PrepareForTick()
{
    m_EventType = VIEventType_None;
    m_AnalogState = 0.0f;
}

void VIKeyState::Clear()
{
    m_TimeDown = 0.0f;
    m_TimeUp = 0.0f;
    m_EventType = VIEventType_None;
    m_AnalogState = 0.0f;
    m_EventTypeRingBuffer.Clear(1);
    m_AnalogStateRingBuffer.Clear(1);
}

VIEventTypeRingBufferItem VIKeyState::GetLastKeyEvent() const
{
    VIEventTypeRingBufferItem item;
    // The result of Back is not needed: with an empty history the item keeps its default values,
    // which are the answer then.
    m_EventTypeRingBuffer.Back(item);
    return item;
}

bool VIKeyState::GetEvents(VIEventTypeRingBufferItem* pOut, int maxCount, int count) const
{
    return ReadHistory(m_EventTypeRingBuffer, pOut, maxCount, count);
}

bool VIKeyState::GetEventsFromTimeSpan(VIEventTypeRingBufferItem* pOut, int maxCount, float timeSpan) const
{
    return ReadHistoryFromTimeSpan(m_EventTypeRingBuffer, pOut, maxCount, timeSpan);
}

bool VIKeyState::GetAnalogValues(FloatRingBufferItem* pOut, int maxCount, int count) const
{
    return ReadHistory(m_AnalogStateRingBuffer, pOut, maxCount, count);
}

bool VIKeyState::GetAnalogValuesFromTimeSpan(FloatRingBufferItem* pOut, int maxCount, float timeSpan) const
{
    return ReadHistoryFromTimeSpan(m_AnalogStateRingBuffer, pOut, maxCount, timeSpan);
}
