#pragma once
#include "Tools/Engine/Foundation/ContainerRingBuffer.h"
#include "Tools/Engine/Input/VIRingBufferItems.h"
#include "Tools/Engine/Input/VIState.h"

/// An analog stick, stored raw (no dead zone removed). Its direction history records changes of
/// direction, not samples: holding a direction adds one item, returning to rest one Center item.
class VIAnalogStickState : public VIState
{
public:
    VIAnalogStickState();

    /// x and y in -1..1 (positive y up), `age` seconds old.
    void SetAnalogValue(float x, float y, float age);

    void PrepareForTick() override;
    void Clear() override;
    bool RecognizePattern(const char* pPattern, float timeSpan, int exactMatch, int minSamples) override;

    /// Y for any axis other than VIAxis_X.
    float GetAnalogValue(VIAxis axis) const { return axis != VIAxis_X ? m_AnalogStateY : m_AnalogStateX; }
    VIDirection GetCurrentStickDirection() const { return m_StickDirection; }

    /// The X or Y history; false for any other axis.
    bool GetAnalogValues(FloatRingBufferItem* pOut, int maxCount, int count, VIAxis axis) const;
    bool GetAnalogValuesFromTimeSpan(FloatRingBufferItem* pOut, int maxCount, float timeSpan, VIAxis axis) const;
    bool GetStickDirections(VIDirectionRingBufferItem* pOut, int maxCount, int count) const;
    bool GetStickDirectionsFromTimeSpan(VIDirectionRingBufferItem* pOut, int maxCount, float timeSpan) const;

    float m_AnalogStateX;
    float m_AnalogStateY;
    VIDirection m_StickDirection;
    ContainerRingBuffer<FloatRingBufferItem> m_AnalogStateXRingBuffer;
    ContainerRingBuffer<FloatRingBufferItem> m_AnalogStateYRingBuffer;
    ContainerRingBuffer<VIDirectionRingBufferItem> m_StickDirectionRingBuffer;

private:
    const ContainerRingBuffer<FloatRingBufferItem>* GetAxisHistory(VIAxis axis) const;
};
