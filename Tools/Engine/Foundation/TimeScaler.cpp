#include "Tools/Engine/Foundation/TimeScaler.h"

TimeScaler::TimeScaler() : m_SetSceneManagerScale(0), m_TimeScaleValue(1.0f)
{
}

TimeScaler::~TimeScaler() = default;

void TimeScaler::SetTimeScaleValue(float value, int flag)
{
    m_SetSceneManagerScale = flag;
    m_TimeScaleValue = value;
}

void TimeScaler::Tick(float)
{
    // Only the engine ticks a scaler, and only its own: a scale set by the level is
    // re-applied unchanged, which clears the level's flag.
    if (m_SetSceneManagerScale)
        SetTimeScaleValue(m_TimeScaleValue, 0);
}
