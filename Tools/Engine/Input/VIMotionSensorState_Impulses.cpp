// Shake detection: a swing is a local extreme of one axis's acceleration reached from the opposite
// extreme within a few samples, by at least the threshold and by more than the other axes moved.
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Input/InputClock.h"
#include "Tools/Engine/Input/VIMotionSensorAxis.h"
#include "Tools/Engine/Input/VIMotionSensorState.h"

namespace
{
RegistryBool s_ShowInputDebugInfo("Input\\Debug", "ShowInputDebugInfo", false);

const float kFloatMax = 3.40282347e38f;

// The smallest start amplitude a swing needs per axis, fixed on the first detection of the run.
bool s_AmplitudesFixed = false;
float s_AmpLR = 0.0f;
float s_AmpUD = 0.0f;
float s_AmpIO = 0.0f;

struct AxisScan
{
    bool m_Active = true;
    float m_Previous = 0.0f;
    float m_Min = kFloatMax;
    float m_Max = -kFloatMax;
    int m_MinIndex = -2;
    int m_MaxIndex = -2;
    float m_Spread = 0.0f;
    float m_Swing = 0.0f;
    int m_Wait = -1;
};

struct AxisRule
{
    /// Set by a swing down to a minimum, and by a swing up to a maximum.
    VIDirection m_FallingBit;
    VIDirection m_RisingBit;
    /// Added to the start extreme before its amplitude is tested (y rests at -1 g).
    float m_RestOffset;
    const float* m_pAmplitude;
    const char* m_pMinMessage;
    const char* m_pMaxMessage;
};

const AxisRule s_AxisRules[3] = {
    {VIDirection_Right, VIDirection_Left, 0.0f, &s_AmpLR,
     "Hit local min on X - %f, diff from last max = %f - RIGHT! (y Diff = %f, z Diff = %f)\n",
     "Hit local max on X - %f, diff from last min = %f - LEFT! (y Diff = %f, z Diff = %f)\n"},
    {VIDirection_Down, VIDirection_Up, 1.0f, &s_AmpUD,
     "Hit local min on Y - %f, diff from last max = %f - DOWN! (x Diff = %f, z Diff = %f)\n",
     "Hit local max on Y - %f, diff from last min = %f - UP! (x Diff = %f, z Diff = %f)\n"},
    {VIDirection_Out, VIDirection_In, 0.0f, &s_AmpIO,
     "Hit local min on Z - %f, diff from last max = %f - OUT! (x Diff = %f, y Diff = %f)\n",
     "Hit local max on Z - %f, diff from last min = %f - IN! (x Diff = %f, yDiff = %f)\n"},
};

class ImpulseScan
{
public:
    explicit ImpulseScan(float threshold) : m_Threshold(threshold) {}

    /// One sample of one active axis, at history index `index`.
    void Step(int axis, float value, int index, VIImpulseData* pResult)
    {
        AxisScan& scan = m_Axes[axis];
        float previous = scan.m_Previous;
        if (value == previous)
        {
            if (value == scan.m_Min)
                scan.m_MinIndex = index;
            else if (value == scan.m_Max)
                scan.m_MaxIndex = index;
        }
        else if (value > previous)
        {
            if (previous == scan.m_Min)
            {
                // A local minimum just passed: the swing from the maximum down to it.
                if (scan.m_MaxIndex >= 0 && scan.m_MinIndex - scan.m_MaxIndex <= VIMotionSensorState::sampleWindow)
                    TestSwing(axis, scan.m_Max, scan.m_Min, s_AxisRules[axis].m_FallingBit,
                              s_AxisRules[axis].m_pMinMessage, pResult);
                scan.m_Max = value;
                scan.m_MaxIndex = index;
            }
            else if (value > scan.m_Max)
            {
                scan.m_Max = value;
                scan.m_MaxIndex = index;
            }
        }
        else
        {
            if (previous == scan.m_Max)
            {
                // A local maximum just passed: the swing from the minimum up to it.
                if (scan.m_MinIndex >= 0 && scan.m_MaxIndex - scan.m_MinIndex <= VIMotionSensorState::sampleWindow)
                    TestSwing(axis, scan.m_Min, scan.m_Max, s_AxisRules[axis].m_RisingBit,
                              s_AxisRules[axis].m_pMaxMessage, pResult);
                scan.m_Min = value;
                scan.m_MinIndex = index;
            }
            else if (value < scan.m_Min)
            {
                scan.m_Min = value;
                scan.m_MinIndex = index;
            }
        }
        scan.m_Spread = Math::Abs(scan.m_Max - scan.m_Min);
    }

    AxisScan m_Axes[3];

private:
    /// A swing from `start` to the extreme `end` just passed counts when it is large enough, larger
    /// than the other axes' spreads and starts far enough from rest.
    void TestSwing(int axis, float start, float end, VIDirection bit, const char* pMessage, VIImpulseData* pResult)
    {
        AxisScan& scan = m_Axes[axis];
        const AxisRule& rule = s_AxisRules[axis];
        const AxisScan& other1 = m_Axes[(axis + 1) % 3];
        const AxisScan& other2 = m_Axes[(axis + 2) % 3];
        // The messages list the other spreads in axis order.
        const AxisScan& lower = m_Axes[axis == 0 ? 1 : 0];
        const AxisScan& upper = m_Axes[axis == 2 ? 1 : 2];
        float swing = Math::Abs(scan.m_Max - scan.m_Min);
        if (swing < m_Threshold || !(swing > other1.m_Spread) || !(swing > other2.m_Spread))
            return;
        if (Math::Abs(rule.m_RestOffset + start) < *rule.m_pAmplitude)
            return;

        pResult->m_ImpulseDirection = static_cast<VIDirection>(pResult->m_ImpulseDirection | bit);
        pResult->m_ImpulseDetected = 1;
        scan.m_Swing = swing;
        scan.m_Active = false;
        bool nearlyMatched = other1.m_Spread / m_Threshold >= VIMotionSensorState::waitDiffThreshold ||
                             other2.m_Spread / m_Threshold >= VIMotionSensorState::waitDiffThreshold;
        if (swing / m_Threshold < VIMotionSensorState::waitOverrideThreshold && nearlyMatched)
            scan.m_Wait = VIMotionSensorState::waitSamples;
        if (s_ShowInputDebugInfo)
            StatusPrintf(SU_Engine, SI_Info, pMessage, end, swing, lower.m_Spread, upper.m_Spread);
    }

    float m_Threshold;
};

const int kAxisBits[3] = {
    VIDirection_Left | VIDirection_Right,
    VIDirection_Up | VIDirection_Down,
    VIDirection_In | VIDirection_Out,
};
} // namespace

void VIMotionSensorState::TestResetImpulseAmplitudes()
{
    s_AmplitudesFixed = false;
}

VIImpulseData VIMotionSensorState::GetImpulses(float timeSpan, float sensitivity, int ignoreX, int ignoreY, int ignoreZ)
{
    VIImpulseData result;
    float threshold = GetImpulseSensitivity(sensitivity);
    if (!s_AmplitudesFixed)
    {
        s_AmplitudesFixed = true;
        s_AmpLR = s_AmpUD = s_AmpIO = 0.35f * threshold;
    }

    // The window: from the oldest sample inside the span, for at most the span's length.
    const ContainerRingBuffer<VIMotionSensorDataRingBufferItem>& history = m_MotionSensorDataRingBuffer;
    int size = history.GetSize();
    if (size == 0)
        return result;
    float cutoff = GetInputTimestamp() - timeSpan;
    int older = size - 1;
    while (older >= 0 && !(history[older].m_Timestamp < cutoff))
        --older;
    if (older < 0 || older == size - 1)
        return result;
    int first = older + 1;
    float windowEnd = history[first].m_Timestamp + timeSpan;
    int last = first;
    while (last < size - 1 && !(history[last].m_Timestamp > windowEnd))
        ++last;
    if (last - first + 1 < 2)
        return result;

    const int ignored[3] = {ignoreX, ignoreY, ignoreZ};
    ImpulseScan scan(threshold);
    for (int index = first; index <= last; ++index)
    {
        float acc[3];
        MapInputToBaseData(history[index].m_Value, acc[0], acc[1], acc[2]);
        bool anyActive = false;
        for (int axis = 0; axis < 3; ++axis)
        {
            AxisScan& axisScan = scan.m_Axes[axis];
            if (ignored[axis] || !axisScan.m_Active)
            {
                if (axisScan.m_Wait > 0)
                    --axisScan.m_Wait;
            }
            else
            {
                scan.Step(axis, acc[axis], index, &result);
            }
        }
        for (int axis = 0; axis < 3; ++axis)
        {
            scan.m_Axes[axis].m_Previous = acc[axis];
            anyActive = anyActive || scan.m_Axes[axis].m_Active;
        }
        if (!anyActive)
            break;
    }

    if (!result.m_ImpulseDetected)
        return result;
    for (const AxisScan& axisScan : scan.m_Axes)
    {
        // A weak swing that another axis nearly matched waits for samples the window did not have.
        if (axisScan.m_Wait > 0)
            return VIImpulseData();
    }
    for (int axis = 0; axis < 3; ++axis)
    {
        const AxisScan& winner = scan.m_Axes[axis];
        const AxisScan& other1 = scan.m_Axes[(axis + 1) % 3];
        const AxisScan& other2 = scan.m_Axes[(axis + 2) % 3];
        if (!(winner.m_Swing > other1.m_Swing && winner.m_Swing > other2.m_Swing))
            continue;
        if (other1.m_Spread > winner.m_Swing || other2.m_Spread > winner.m_Swing)
            return VIImpulseData();
        result.m_ImpulseDirection = static_cast<VIDirection>(result.m_ImpulseDirection & kAxisBits[axis]);
        return result;
    }
    // No swing is strictly the largest: every direction found stays.
    return result;
}
