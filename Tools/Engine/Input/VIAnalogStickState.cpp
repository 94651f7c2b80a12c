/*
 * Stores stick samples as current values and as timed histories, and derives a direction from each
 * sample. SetAnalogValue is the one writer of new samples; the readers copy from the histories and
 * RecognizePattern searches the direction history for gestures. PrepareForTick resets just the
 * current values, while Clear empties the histories as well.
 */
#include "Tools/Engine/Input/VIAnalogStickState.h"

#include "Tools/Engine/Input/VIDirection.h"
#include "Tools/Engine/Input/VIHistory.h"

VIAnalogStickState::VIAnalogStickState()
    : VIState(VIStateType_AnalogStick), m_AnalogStateXRingBuffer(InputConstants::RING_BUFFER_SIZE_CONTINUOUS),
      m_AnalogStateYRingBuffer(InputConstants::RING_BUFFER_SIZE_CONTINUOUS),
      m_StickDirectionRingBuffer(InputConstants::RING_BUFFER_SIZE_EVENT_BASED)
{
    // Sets the current values, which the initialiser list leaves out.
    Clear();
}

void VIAnalogStickState::SetAnalogValue(float x, float y, float age)
{
    // Taken once, so the x, y and direction items of one sample carry the same time.
    float timestamp = GetInputSampleTime(age);
    FloatRingBufferItem value;
    value.m_Timestamp = timestamp;
    m_AnalogStateX = x;
    value.m_Value = x;
    m_AnalogStateXRingBuffer.Push(value);
    m_AnalogStateY = y;
    value.m_Value = y;
    m_AnalogStateYRingBuffer.Push(value);

    m_StickDirection = ConvertAxisToDir(x, y);
    VIDirectionRingBufferItem newest;
    // Compares with the newest history item rather than the previous m_StickDirection, because
    // PrepareForTick sets that to Center: a stick held right would otherwise add an item after
    // each reset. An empty history makes Back fail, so the first sample is recorded whatever its
    // direction.
    if (!m_StickDirectionRingBuffer.Back(newest) || newest.m_Value != m_StickDirection)
    {
        VIDirectionRingBufferItem item;
        item.m_Value = m_StickDirection;
        item.m_Timestamp = timestamp;
        m_StickDirectionRingBuffer.Push(item);
    }
}

// A tick without a sample then reads as a stick at rest, but no Center item enters the history.
void VIAnalogStickState::PrepareForTick()
{
    m_AnalogStateX = 0.0f;
    m_AnalogStateY = 0.0f;
    m_StickDirection = VIDirection_Center;
}

void VIAnalogStickState::Clear()
{
    PrepareForTick();
    m_AnalogStateXRingBuffer.Clear(1);
    m_AnalogStateYRingBuffer.Clear(1);
    m_StickDirectionRingBuffer.Clear(1);
}

bool VIAnalogStickState::RecognizePattern(const char* pPattern, float timeSpan, int exactMatch, int minSamples)
{
    // The leading :: selects the free function; a plain call would find this member instead.
    return ::RecognizePattern(&m_StickDirectionRingBuffer, pPattern, timeSpan, exactMatch, minSamples);
}

const ContainerRingBuffer<FloatRingBufferItem>* VIAnalogStickState::GetAxisHistory(VIAxis axis) const
{
    if (axis == VIAxis_X)
        return &m_AnalogStateXRingBuffer;
    if (axis == VIAxis_Y)
        return &m_AnalogStateYRingBuffer;
    // The readers turn this null into a false result.
    return nullptr;
}

bool VIAnalogStickState::GetAnalogValues(FloatRingBufferItem* pOut, int maxCount, int count, VIAxis axis) const
{
    const ContainerRingBuffer<FloatRingBufferItem>* pHistory = GetAxisHistory(axis);
    return pHistory && ReadHistory(*pHistory, pOut, maxCount, count);
}

bool VIAnalogStickState::GetAnalogValuesFromTimeSpan(FloatRingBufferItem* pOut, int maxCount, float timeSpan,
                                                     VIAxis axis) const
{
    const ContainerRingBuffer<FloatRingBufferItem>* pHistory = GetAxisHistory(axis);
    return pHistory && ReadHistoryFromTimeSpan(*pHistory, pOut, maxCount, timeSpan);
}

bool VIAnalogStickState::GetStickDirections(VIDirectionRingBufferItem* pOut, int maxCount, int count) const
{
    return ReadHistory(m_StickDirectionRingBuffer, pOut, maxCount, count);
}

bool VIAnalogStickState::GetStickDirectionsFromTimeSpan(VIDirectionRingBufferItem* pOut, int maxCount,
                                                        float timeSpan) const
{
    return ReadHistoryFromTimeSpan(m_StickDirectionRingBuffer, pOut, maxCount, timeSpan);
}
