#pragma once

/// The engine's global time scale: the factor applied to each frame's delta seconds.
class TimeScaler
{
public:
    TimeScaler();
    virtual ~TimeScaler();

    float GetTimeScale() const { return m_TimeScaleValue; }
    /// `flag` marks a scale set by the level (1) rather than by the engine's settings (0).
    void SetTimeScaleValue(float value, int flag);
    /// Once per frame, by the engine on its own scaler.
    void Tick(float deltaSeconds);

private:
    int m_SetSceneManagerScale;
    float m_TimeScaleValue;
};
