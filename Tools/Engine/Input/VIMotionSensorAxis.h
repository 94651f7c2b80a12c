#pragma once
// Axis-indexed access to an accelerometer sample (0 x, 1 y, 2 z), for the code that runs the same
// rule on each axis.
#include "Tools/Engine/Input/VIRingBufferItems.h"

inline float& MotionAxisVector(VIMotionSensorData* pSample, int axis)
{
    return axis == 0 ? pSample->m_AccVectorX : axis == 1 ? pSample->m_AccVectorY : pSample->m_AccVectorZ;
}

inline float MotionAxisVector(const VIMotionSensorData& sample, int axis)
{
    return axis == 0 ? sample.m_AccVectorX : axis == 1 ? sample.m_AccVectorY : sample.m_AccVectorZ;
}

/// The acceleration on the axis, in g.
inline float MotionAxisAcc(const VIMotionSensorData& sample, int axis)
{
    return MotionAxisVector(sample, axis) * sample.m_Magnitude;
}
