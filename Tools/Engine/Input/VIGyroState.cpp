/*
 * Keeps the latest gyro reading and a timed history of the readings, which the two history readers
 * copy out.
 */
#include "Tools/Engine/Input/VIGyroState.h"

#include "Tools/Engine/Input/VIHistory.h"

VIGyroState::VIGyroState()
    : VIState(VIStateType_Gyro), m_GyroDataRingBuffer(InputConstants::RING_BUFFER_SIZE_CONTINUOUS)
{
    Clear();
}

// Each call adds an item, even when the reading is unchanged.
void VIGyroState::SetGyroData(const VIGyroData& data, float age)
{
    m_GyroData = data;
    VIGyroDataRingBufferItem item;
    item.m_Value = data;
    item.m_Timestamp = GetInputSampleTime(age);
    m_GyroDataRingBuffer.Push(item);
}

// Resets the current reading alone; the history survives from tick to tick, until Clear.
void VIGyroState::PrepareForTick()
{
    m_GyroData = VIGyroData();
}

void VIGyroState::Clear()
{
    m_GyroData = VIGyroData();
    m_GyroDataRingBuffer.Clear(1);
}

bool VIGyroState::GetGyroData(VIGyroDataRingBufferItem* pOut, int maxCount, int count) const
{
    return ReadHistory(m_GyroDataRingBuffer, pOut, maxCount, count);
}

bool VIGyroState::GetGyroDataFromTimeSpan(VIGyroDataRingBufferItem* pOut, int maxCount, float timeSpan) const
{
    return ReadHistoryFromTimeSpan(m_GyroDataRingBuffer, pOut, maxCount, timeSpan);
}
