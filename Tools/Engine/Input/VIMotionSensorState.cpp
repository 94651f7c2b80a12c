/*
 * Takes accelerometer readings one at a time, replaces axis values at or beyond the range limit
 * with an estimate extrapolated from earlier samples, and files the result. SetMotionSensorData
 * drives this path: the repaired sample becomes the current value and enters the sample history,
 * and if fast and strong enough it also enters the direction history that RecognizePattern
 * searches. The repair reads the sample history, so it must run before the push. PrepareForTick
 * drops the current value but keeps both histories, while Clear resets all three.
 */
#include "Tools/Engine/Input/VIMotionSensorState.h"

#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Input/VIDirection.h"
#include "Tools/Engine/Input/VIHistory.h"
#include "Tools/Engine/Input/VIMotionSensorAxis.h"

namespace
{
RegistryFloat s_ImpulseSensitivityMin("Input\\MotionSensor", "ImpulseSensitivityMin", 1.0f);
RegistryFloat s_ImpulseSensitivityMax("Input\\MotionSensor", "ImpulseSensitivityMax", 3.0f);

const float kMinRecordSpeed = 0.1f;
// A sensor at rest reads about 1 g, so this default keeps gravity alone out of the direction
// history.
const float kMinRecordMag = 1.1f;
const float kMaxResolution = 1.0f;
} // namespace

const float VIMotionSensorState::waitDiffThreshold = 0.75f;
const float VIMotionSensorState::waitOverrideThreshold = 2.0f;

int VIImpulseData::GetIndex(VIDirection value)
{
    // Unsigned, so that a negative value is out of range too; its sign bit makes it 31.
    unsigned int direction = static_cast<unsigned int>(value);
    VQASSERT(direction <= VIDirection_Out,
             "VIImpulseData::GetIndex() - can't get index of non-cardinal directions - trying to get %d.",
             static_cast<int>(value));
    int index = 0;
    // Counts shifts until no bit is left: Down (8) gives 3, and Right with Up (6) gives 2, the
    // higher bit's position.
    while (direction >>= 1)
        ++index;
    return index;
}

VIMotionSensorState::VIMotionSensorState() : VIMotionSensorState(InputConstants::RING_BUFFER_SIZE_CONTINUOUS) {}

VIMotionSensorState::VIMotionSensorState(int historyCapacity)
    : VIState(VIStateType_MotionSensor), m_MotionSensorDataRingBuffer(historyCapacity),
      m_DirectionRingBuffer(historyCapacity), m_MinRecordSpeed(kMinRecordSpeed), m_MinRecordMag(kMinRecordMag),
      m_MaxResolution(kMaxResolution), m_StillAcc{0.0f, 0.0f, 0.0f}
{
    Clear();
}

bool VIMotionSensorState::MakesDirectionItem(const VIMotionSensorData& sample) const
{
    return sample.m_Speed > m_MinRecordSpeed && sample.m_Magnitude >= m_MinRecordMag;
}

void VIMotionSensorState::SetMotionSensorData(VIMotionSensorData sample, float age)
{
    float timestamp = GetInputSampleTime(age);
    // Speed and magnitude stay as read, so the repair cannot change whether MakesDirectionItem
    // accepts the sample.
    PreprocessMotionSensorData(&sample);
    m_MotionSensorData = sample;
    VIMotionSensorDataRingBufferItem item;
    item.m_Value = sample;
    item.m_Timestamp = timestamp;
    m_MotionSensorDataRingBuffer.Push(item);

    float acc[3];
    MapInputToBaseData(sample, acc[0], acc[1], acc[2]);
    if (MakesDirectionItem(sample))
    {
        VIDirectionRingBufferItem direction;
        direction.m_Value = ConvertAccToDir(acc[0], acc[1], acc[2]);
        direction.m_Speed = sample.m_Speed;
        direction.m_Magnitude = sample.m_Magnitude;
        direction.m_Timestamp = timestamp;
        m_DirectionRingBuffer.Push(direction);
    }
    else
    {
        m_StillAcc[0] = acc[0];
        m_StillAcc[1] = acc[1];
        m_StillAcc[2] = acc[2];
    }
}

bool VIMotionSensorState::CreateDiagnosticDirItem(VIMotionSensorData sample, float age,
                                                  VIDirectionRingBufferItem& out) const
{
    if (!MakesDirectionItem(sample))
        return false;
    float x, y, z;
    MapInputToBaseData(sample, x, y, z);
    out.m_Value = ConvertAccToDir(x, y, z);
    out.m_Speed = sample.m_Speed;
    out.m_Magnitude = sample.m_Magnitude;
    out.m_Timestamp = GetInputSampleTime(age);
    return true;
}

void VIMotionSensorState::PreprocessMotionSensorData(VIMotionSensorData* pSample) const
{
    if (m_MotionSensorDataRingBuffer.GetSize() < 2)
        return;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (Math::Abs(MotionAxisAcc(*pSample, axis)) < m_MaxResolution)
            continue;
        float estimate = axis == 0   ? EstimateAccX(*pSample)
                         : axis == 1 ? EstimateAccY(*pSample)
                                     : EstimateAccZ(*pSample);
        // The magnitude is not adjusted, so a repaired vector can be longer than 1.
        MotionAxisVector(pSample, axis) = estimate;
    }
}

float VIMotionSensorState::EstimateAcc(int axis, const VIMotionSensorData& sample) const
{
    // Back from the newest stored sample over the clipped ones to the newest unclipped one.
    int end = m_MotionSensorDataRingBuffer.GetSize() - 1;
    int numClipped = 0;
    // Stored samples are already repaired, but an estimate at or past the limit still counts as
    // clipped here, which lets numClipped grow along a run.
    while (end > 2 && Math::Abs(MotionAxisAcc(m_MotionSensorDataRingBuffer[end].m_Value, axis)) >= m_MaxResolution)
    {
        ++numClipped;
        --end;
    }
    // The fit needs three samples from end downwards; with fewer than four stored, the reading
    // stays as it is.
    if (end <= 2)
        return MotionAxisVector(sample, axis);
    float a = MotionAxisAcc(m_MotionSensorDataRingBuffer[end].m_Value, axis);
    float b = MotionAxisAcc(m_MotionSensorDataRingBuffer[end - 1].m_Value, axis);
    float c = MotionAxisAcc(m_MotionSensorDataRingBuffer[end - 2].m_Value, axis);
    // Users of the sample multiply the vector by the magnitude, so the division makes that product
    // equal the estimate. With a positive limit the magnitude is not zero, since
    // PreprocessMotionSensorData asks only about axes that reached the limit.
    return InterpolateAccValue(a, b, c, numClipped) / sample.m_Magnitude;
}

float VIMotionSensorState::InterpolateAccValue(float a, float b, float c, int numClipped) const
{
    // The curve the last unclipped samples were on, carried past the limit: the peak lies beyond
    // it and the estimate rises towards the peak and back over numEstimatesToPerform samples.
    float d1 = a - b;
    float d2 = b - c;
    float step;
    float peak;
    if (d1 > 0.0f)
    {
        // d1 - d2 is the change of slope, and the root adds an overshoot that grows with the
        // slope. With a = 0.9, b = 0.65, c = 0.4 and a limit of 1, step is 0.5 and peak 1.4.
        step = (d1 - d2) + Math::Sqrt(d1);
        peak = Math::Max(a + step, m_MaxResolution);
    }
    else
    {
        step = (d1 - d2) - Math::Sqrt(Math::Abs(d1));
        peak = Math::Min(a + step, -m_MaxResolution);
    }
    // The first clipped reading has numClipped 0 and gets peak itself. Three earlier ones give s =
    // 0.5 and, in the example above, 1.4 + 0.75 * 0.5 = 1.775; from six on the estimate is back at
    // peak.
    float s = Math::Min(1.0f, static_cast<float>(numClipped) / static_cast<float>(numEstimatesToPerform));
    return InterpolateCubicBezier(s, peak, peak + step, peak + step, peak);
}

void VIMotionSensorState::PrepareForTick()
{
    // Until the next reading arrives, the getters of the current value report zeros.
    m_MotionSensorData = VIMotionSensorData();
}

void VIMotionSensorState::Clear()
{
    m_MotionSensorData = VIMotionSensorData();
    m_MotionSensorDataRingBuffer.Clear(1);
    m_DirectionRingBuffer.Clear(1);
}

bool VIMotionSensorState::RecognizePattern(const char* pPattern, float timeSpan, int exactMatch, int minSamples)
{
    // The leading :: is needed because this member's name hides the free function.
    return ::RecognizePattern(&m_DirectionRingBuffer, pPattern, timeSpan, exactMatch, minSamples);
}

void VIMotionSensorState::SetMotionSensorParams(float minSpeed, float minMagnitude)
{
    m_MinRecordSpeed = minSpeed;
    m_MinRecordMag = minMagnitude;
}

void VIMotionSensorState::SetMaxResolution(float maxResolution)
{
    m_MaxResolution = maxResolution;
    // Stored samples were repaired under the old limit and would be judged against the new one.
    Clear();
}

void VIMotionSensorState::GetMotionSensorData(float& x, float& y, float& z, float& speed, float& magnitude) const
{
    x = m_MotionSensorData.m_AccVectorX;
    y = m_MotionSensorData.m_AccVectorY;
    z = m_MotionSensorData.m_AccVectorZ;
    speed = m_MotionSensorData.m_Speed;
    magnitude = m_MotionSensorData.m_Magnitude;
}

void VIMotionSensorState::GetMotionSensorData(float* pVector, float& speed, float& magnitude) const
{
    GetMotionSensorData(pVector[0], pVector[1], pVector[2], speed, magnitude);
}

void VIMotionSensorState::MapInputToBaseData(const VIMotionSensorData& sample, float& x, float& y, float& z)
{
    x = sample.m_AccVectorX * sample.m_Magnitude;
    y = sample.m_AccVectorY * sample.m_Magnitude;
    z = sample.m_AccVectorZ * sample.m_Magnitude;
}

bool VIMotionSensorState::GetMotionSensorData(VIMotionSensorDataRingBufferItem* pOut, int maxCount, int count) const
{
    return ReadHistory(m_MotionSensorDataRingBuffer, pOut, maxCount, count);
}

bool VIMotionSensorState::GetMotionSensorDataFromTimeSpan(VIMotionSensorDataRingBufferItem* pOut, int maxCount,
                                                          float timeSpan) const
{
    return ReadHistoryFromTimeSpan(m_MotionSensorDataRingBuffer, pOut, maxCount, timeSpan);
}

VIDirection ConvertAccToDir(float x, float y, float z)
{
    if (x == 0.0f && y == 0.0f && z == 0.0f)
        return VIDirection_Center;
    float length = Math::Sqrt(x * x + y * y + z * z);
    x /= length;
    y /= length;
    z /= length;
    // The largest component of a unit vector is at least 0.577 in size, so a non-zero input sets
    // at least one bit. (1, 1, 0) scales to 0.707 on x and y and gives Right with Down; (0.3, -1,
    // 0) gives just Up.
    const float limit = 0.4f;
    int direction = VIDirection_Center;
    if (x > limit)
        direction |= VIDirection_Right;
    else if (x < -limit)
        direction |= VIDirection_Left;
    if (y > limit)
        direction |= VIDirection_Down;
    else if (y < -limit)
        direction |= VIDirection_Up;
    if (z > limit)
        direction |= VIDirection_Out;
    else if (z < -limit)
        direction |= VIDirection_In;
    return static_cast<VIDirection>(direction);
}

float GetImpulseSensitivity(float sensitivity)
{
    float minimum = s_ImpulseSensitivityMin;
    float maximum = s_ImpulseSensitivityMax;
    // Linear and not clamped: with the defaults 1 and 3, a sensitivity of 0.5 gives 2 g and 1.5
    // gives 4 g. A higher value thus asks for a stronger swing.
    return minimum + sensitivity * (maximum - minimum);
}
