/*
 * Moves a value toward a target by a fraction that depends on the time step, for one float or for
 * the three axes of a vector. Each Update starts from the value the last one stored, so an
 * instance belongs to one smoothed quantity and should be updated once per step. VectorFilter
 * hands its calls to three independent axis filters.
 */
#include "Tools/Engine/Foundation/Filter.h"

#include "Tools/Engine/Foundation/Assert.h"

#include <cfloat>

// Stores the arguments as given: FLT_MAX means "keep the current one" only in Reset.
Filter::Filter(float startValue, float timeConstant, float diffClamp)
    : m_OldValue(startValue), m_TimeConstantInSeconds(timeConstant), m_DiffClamp(diffClamp)
{
}

void Filter::Reset(float startValue, float timeConstant, float diffClamp)
{
    m_OldValue = startValue;
    if (timeConstant != FLT_MAX)
    {
        VQASSERT(timeConstant != 0.0f, "Illegal timeConstant for filter class!");
        m_TimeConstantInSeconds = timeConstant;
    }
    if (diffClamp != FLT_MAX)
        m_DiffClamp = diffClamp;
}

float Filter::Update(float target, float deltaSeconds)
{
    // Scripts set the look constant; 0 or less would divide by zero, so it means "no smoothing".
    float k = 1.0f;
    // The Min caps k at 1, so a long step cannot overshoot. With a time constant of 0.5 and a step
    // of 0.1, k is 0.2 and a value of 10 heading for 20 becomes 12.
    if (m_TimeConstantInSeconds > 0.0f)
        k = Math::Min(deltaSeconds, m_TimeConstantInSeconds) / m_TimeConstantInSeconds;
    m_OldValue = m_OldValue + k * (target - m_OldValue);
    return m_OldValue;
}

VectorFilter::VectorFilter(const Vector& startValue, float timeConstant, float diffClamp)
    : XFilter(startValue.GetX(), timeConstant, diffClamp), YFilter(startValue.GetY(), timeConstant, diffClamp),
      ZFilter(startValue.GetZ(), timeConstant, diffClamp)
{
}

VectorFilter::VectorFilter(const Vector& startValue, const Vector& timeConstants, const Vector& diffClamps)
    : XFilter(startValue.GetX(), timeConstants.GetX(), diffClamps.GetX()),
      YFilter(startValue.GetY(), timeConstants.GetY(), diffClamps.GetY()),
      ZFilter(startValue.GetZ(), timeConstants.GetZ(), diffClamps.GetZ())
{
}

void VectorFilter::Reset(const Vector& startValue, float timeConstant, float diffClamp)
{
    XFilter.Reset(startValue.GetX(), timeConstant, diffClamp);
    YFilter.Reset(startValue.GetY(), timeConstant, diffClamp);
    ZFilter.Reset(startValue.GetZ(), timeConstant, diffClamp);
}

Vector VectorFilter::Update(const Vector& target, float deltaSeconds)
{
    return Vector(XFilter.Update(target.GetX(), deltaSeconds), YFilter.Update(target.GetY(), deltaSeconds),
                  ZFilter.Update(target.GetZ(), deltaSeconds));
}

void VectorFilter::SetTimeConstant(float timeConstant)
{
    XFilter.SetTimeConstant(timeConstant);
    YFilter.SetTimeConstant(timeConstant);
    ZFilter.SetTimeConstant(timeConstant);
}

void VectorFilter::SetTimeConstant(const Vector& timeConstants)
{
    XFilter.SetTimeConstant(timeConstants.GetX());
    YFilter.SetTimeConstant(timeConstants.GetY());
    ZFilter.SetTimeConstant(timeConstants.GetZ());
}

// Compares exactly, with no tolerance: axes of 0.5, 0.5 and 0.25 give -1.
float VectorFilter::GetTimeConstant() const
{
    float x = XFilter.GetTimeConstant();
    if (x == YFilter.GetTimeConstant() && x == ZFilter.GetTimeConstant())
        return x;
    return -1.0f;
}
