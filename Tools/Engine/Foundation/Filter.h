#pragma once
// First-order smoothing toward a target: each update moves the value the fraction
// min(dt, timeConstant) / timeConstant of the way, so a step as long as the time constant lands on
// the target. Camera blends and the player's look direction use it.
#include "Tools/Engine/Foundation/VQMath.h"

class Filter
{
public:
    Filter(float startValue, float timeConstant, float diffClamp);

    /// FLT_MAX for the time constant or the clamp keeps the current one. A time constant of exactly 0
    /// asserts and is stored anyway.
    void Reset(float startValue, float timeConstant, float diffClamp);
    /// The new value. A time constant of 0 or less lands on the target at once. The difference clamp
    /// is kept with the filter but not applied.
    float Update(float target, float deltaSeconds);

    float GetValue() const { return m_OldValue; }
    float GetTimeConstant() const { return m_TimeConstantInSeconds; }
    void SetTimeConstant(float timeConstant) { m_TimeConstantInSeconds = timeConstant; }
    float GetDiffClamp() const { return m_DiffClamp; }

private:
    float m_OldValue;
    float m_TimeConstantInSeconds;
    float m_DiffClamp;
};

/// One `Filter` per axis of a `Vector`.
class VectorFilter
{
public:
    VectorFilter(const Vector& startValue, float timeConstant, float diffClamp);
    VectorFilter(const Vector& startValue, const Vector& timeConstants, const Vector& diffClamps);

    void Reset(const Vector& startValue, float timeConstant, float diffClamp);
    Vector Update(const Vector& target, float deltaSeconds);
    void SetTimeConstant(float timeConstant);
    void SetTimeConstant(const Vector& timeConstants);
    /// The common time constant, or -1 when the axes differ.
    float GetTimeConstant() const;

    Filter XFilter;
    Filter YFilter;
    Filter ZFilter;
};
