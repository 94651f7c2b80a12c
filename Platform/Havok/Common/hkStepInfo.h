#pragma once
// The time span of one step, for the kit's integrators that the caller drives itself.
#include "Platform/Havok/Common/hkBaseTypes.h"

struct hkStepInfo
{
    hkStepInfo() = default;
    /// A step from `startTime` to `endTime` (seconds); the inverse is 0 for a step of no length.
    hkStepInfo(hkReal startTime, hkReal endTime)
        : m_startTime(startTime), m_endTime(endTime), m_deltaTime(endTime - startTime),
          m_invDeltaTime(endTime - startTime > 0.0f ? 1.0f / (endTime - startTime) : 0.0f)
    {
    }

    hkReal m_startTime = 0.0f;
    hkReal m_endTime = 0.0f;
    hkReal m_deltaTime = 0.0f;
    hkReal m_invDeltaTime = 0.0f;
};
