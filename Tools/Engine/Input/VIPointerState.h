#pragma once
#include "Tools/Engine/Foundation/ContainerRingBuffer.h"
#include "Tools/Engine/Input/VIRingBufferItems.h"
#include "Tools/Engine/Input/VIState.h"

/// The infrared pointer. It keeps its last values from tick to tick.
class VIPointerState : public VIState
{
public:
    VIPointerState();

    /// Each setter takes x and y from `pValue[0]` and `pValue[1]`.
    void SetPointerScreenPos(const float* pValue, float age);
    /// The remote's horizon (roll) vector.
    void SetPointerHorizon(const float* pValue, float age);
    void SetPointerDistance(float distance, float age);

    /// Nothing: the pointer keeps its last values.
    void PrepareForTick() override {}
    void Clear() override;

    void GetPointerScreenPos(float& x, float& y) const;
    void GetPointerHorizon(float& x, float& y) const;
    float GetPointerDistance() const { return m_DistanceFromSensorBar; }

    bool GetPointerScreenPos(Vector2RingBufferItem* pOut, int maxCount, int count) const;
    bool GetPointerScreenPosFromTimeSpan(Vector2RingBufferItem* pOut, int maxCount, float timeSpan) const;
    bool GetPointerHorizons(Vector2RingBufferItem* pOut, int maxCount, int count) const;
    bool GetPointerHorizonsFromTimeSpan(Vector2RingBufferItem* pOut, int maxCount, float timeSpan) const;
    bool GetPointerDistances(FloatRingBufferItem* pOut, int maxCount, int count) const;
    bool GetPointerDistancesFromTimeSpan(FloatRingBufferItem* pOut, int maxCount, float timeSpan) const;

    float m_DistanceFromSensorBar;
    float m_PointerScreen[2];
    float m_PointerHorizon[2];
    ContainerRingBuffer<Vector2RingBufferItem> m_PointerScreenRingBuffer;
    ContainerRingBuffer<Vector2RingBufferItem> m_PointerHorizonRingBuffer;
    ContainerRingBuffer<FloatRingBufferItem> m_DistanceRingBuffer;
};
