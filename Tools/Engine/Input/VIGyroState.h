/*
 * Declares the input state that holds a gyro's current reading together with its recent history.
 */
#pragma once
#include "Tools/Engine/Foundation/ContainerRingBuffer.h"
#include "Tools/Engine/Input/VIRingBufferItems.h"
#include "Tools/Engine/Input/VIState.h"

/// The MotionPlus gyro.
class VIGyroState : public VIState
{
public:
    VIGyroState();

    // `age` is in seconds and dates the history item back from the clock.
    void SetGyroData(const VIGyroData& data, float age);

    void PrepareForTick() override;
    void Clear() override;

    VIGyroData GetGyroData() const { return m_GyroData; }
    // Reads the history, unlike the overload without arguments, which copies the current reading.
    bool GetGyroData(VIGyroDataRingBufferItem* pOut, int maxCount, int count) const;
    bool GetGyroDataFromTimeSpan(VIGyroDataRingBufferItem* pOut, int maxCount, float timeSpan) const;

    VIGyroData m_GyroData;
    ContainerRingBuffer<VIGyroDataRingBufferItem> m_GyroDataRingBuffer;
};
