/*
 * Stores the pointer's screen position, horizon vector and sensor bar distance, each as a current
 * value plus a timestamped history. A setter writes both from the same input, so the current value
 * matches the sample pushed last. The getters with plain outputs read the current value, and those
 * that fill an array go through the shared history readers. Values last from tick to tick until
 * Clear resets them together.
 */
#include "Tools/Engine/Input/VIPointerState.h"

#include "Tools/Engine/Input/VIHistory.h"

namespace
{
// Shared by the screen position and the horizon, which differ only in their targets. pValue must
// point to two floats; age is converted to a time stamp, so the history holds times and not ages.
void SetVector2(float* pCurrent, ContainerRingBuffer<Vector2RingBufferItem>* pHistory, const float* pValue, float age)
{
    pCurrent[0] = pValue[0];
    pCurrent[1] = pValue[1];
    Vector2RingBufferItem item;
    item.m_Value[0] = pValue[0];
    item.m_Value[1] = pValue[1];
    item.m_Timestamp = GetInputSampleTime(age);
    pHistory->Push(item);
}
} // namespace

VIPointerState::VIPointerState()
    : VIState(VIStateType_Pointer), m_PointerScreenRingBuffer(InputConstants::RING_BUFFER_SIZE_CONTINUOUS),
      m_PointerHorizonRingBuffer(InputConstants::RING_BUFFER_SIZE_CONTINUOUS),
      m_DistanceRingBuffer(InputConstants::RING_BUFFER_SIZE_CONTINUOUS)
{
    // The current values have no initializers, so this call gives them their first value.
    Clear();
}

void VIPointerState::SetPointerScreenPos(const float* pValue, float age)
{
    SetVector2(m_PointerScreen, &m_PointerScreenRingBuffer, pValue, age);
}

void VIPointerState::SetPointerHorizon(const float* pValue, float age)
{
    SetVector2(m_PointerHorizon, &m_PointerHorizonRingBuffer, pValue, age);
}

void VIPointerState::SetPointerDistance(float distance, float age)
{
    m_DistanceFromSensorBar = distance;
    FloatRingBufferItem item;
    item.m_Value = distance;
    item.m_Timestamp = GetInputSampleTime(age);
    m_DistanceRingBuffer.Push(item);
}

void VIPointerState::Clear()
{
    m_DistanceFromSensorBar = 0.0f;
    m_PointerScreen[0] = m_PointerScreen[1] = 0.0f;
    m_PointerHorizon[0] = m_PointerHorizon[1] = 0.0f;
    // The histories go together with the current values; otherwise a reader could still get
    // samples from before the reset.
    m_PointerScreenRingBuffer.Clear(1);
    m_PointerHorizonRingBuffer.Clear(1);
    m_DistanceRingBuffer.Clear(1);
}

void VIPointerState::GetPointerScreenPos(float& x, float& y) const
{
    x = m_PointerScreen[0];
    y = m_PointerScreen[1];
}

void VIPointerState::GetPointerHorizon(float& x, float& y) const
{
    x = m_PointerHorizon[0];
    y = m_PointerHorizon[1];
}

bool VIPointerState::GetPointerScreenPos(Vector2RingBufferItem* pOut, int maxCount, int count) const
{
    // The reader's result is handed on unchanged, as in the other history getters below.
    return ReadHistory(m_PointerScreenRingBuffer, pOut, maxCount, count);
}

bool VIPointerState::GetPointerScreenPosFromTimeSpan(Vector2RingBufferItem* pOut, int maxCount, float timeSpan) const
{
    return ReadHistoryFromTimeSpan(m_PointerScreenRingBuffer, pOut, maxCount, timeSpan);
}

bool VIPointerState::GetPointerHorizons(Vector2RingBufferItem* pOut, int maxCount, int count) const
{
    return ReadHistory(m_PointerHorizonRingBuffer, pOut, maxCount, count);
}

bool VIPointerState::GetPointerHorizonsFromTimeSpan(Vector2RingBufferItem* pOut, int maxCount, float timeSpan) const
{
    return ReadHistoryFromTimeSpan(m_PointerHorizonRingBuffer, pOut, maxCount, timeSpan);
}

bool VIPointerState::GetPointerDistances(FloatRingBufferItem* pOut, int maxCount, int count) const
{
    return ReadHistory(m_DistanceRingBuffer, pOut, maxCount, count);
}

bool VIPointerState::GetPointerDistancesFromTimeSpan(FloatRingBufferItem* pOut, int maxCount, float timeSpan) const
{
    return ReadHistoryFromTimeSpan(m_DistanceRingBuffer, pOut, maxCount, timeSpan);
}
